/*
 * Plays one named sound through the game's audio system and saves the mixer's output as a 16-bit
 * stereo WAV file. It sets the data root and file system, prefers the mixer, switches to a virtual
 * clock and points the cockpit's camera seam at the origin. It then starts the sound, optionally
 * from an entity placed at (x, 0, z), and advances the clock in 20 ms steps while the sound lives.
 * The teardown after the play runs on every path once the file system has started, restoring the
 * camera seam and the real clock.
 */
#include "sound_tool.h"

#include <cstdint>
#include <fstream>
#include <vector>

#include "Objkr/entity.h"
#include "audio/audiosys.h"
#include "core/datafile.h"
#include "core/filesys.h"
#include "core/seams/cockpit.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/sound.h"

namespace content {

namespace {

constexpr int kStepMs = 20;
constexpr int kLongestMs = 10000;  // a loop is heard this long

// The listener: at the origin (the tool has no user object for the camera to follow).
bool CameraAtOrigin(Vector* out) {
    *out = Vector{0, 0, 0};
    return true;
}

// Appends the low `bytes` bytes of v, least significant first, as RIFF wants.
void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Each element of `frames` is one 16-bit sample, so the data chunk holds two bytes per element;
// the header fixes PCM, 2 channels, a byte rate of rate*4 and a block of 4 bytes per stereo frame.
std::vector<uint8_t> StereoWave(const std::vector<int16_t>& frames, int rate) {
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    const uint32_t data = uint32_t(frames.size() * 2);
    Put(out, 36 + data, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(out, 16, 4);
    Put(out, 1, 2);
    Put(out, 2, 2);
    Put(out, uint32_t(rate), 4);
    Put(out, uint32_t(rate * 4), 4);
    Put(out, 4, 2);
    Put(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put(out, data, 4);
    for (int16_t s : frames) Put(out, uint16_t(s), 2);
    return out;
}

}  // namespace

bool RenderSound(const std::string& dataDir, const std::string& name, const std::string& outPath, bool placed,
                 float x, float z, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    Plat_SetDataRoot(dataDir.c_str());
    if (!FileSys_TryStart(0)) return fail("cannot open the data in " + dataDir);
    PlatSound_PreferMixer(true);
    Plat_UseVirtualClock(0);
    auto& cameraPosition = Seam_Cockpit().cameraPosition;
    // Kept so the seam is put back at the end whatever happens.
    const auto saved = cameraPosition;
    cameraPosition = CameraAtOrigin;
    EntityAlloc_Reset();
    bool ok = false;
    std::string why;
    Entity* source = nullptr;
    // The recording comes from PlatSound_Record, so an audio system that starts on some other
    // device counts as a failure.
    if (!AudioSys_Init(0) || PlatSound_Device() != PlatSoundDevice::Mixer) {
        why = "no sound mixer";
    } else {
        AudioSys_SetVolumes(-2, 10, 10);
        AudioSys_SetMax3DSounds(8);
        if (placed) {
            source = Entity_New(nullptr);
            source->local.posit = DVector{x, 0.0, z};
        }
        SoundInstance* sound = Sound_Play(name.c_str(), source, nullptr, nullptr);
        if (!sound) {
            why = "cannot play " + name;
        } else {
            // Cleared right before stepping so the file holds only what this sound's run mixes.
            PlatSound_ClearRecord();
            // At most kLongestMs / kStepMs = 500 steps, which cuts a looping sound off at 10 s.
            for (int t = 0; t < kLongestMs && Sound_IsLive(sound); t += kStepMs) {
                Plat_AdvanceVirtualClock(kStepMs);
                AudioSys_Update(1);
            }
            const std::vector<uint8_t> bytes = StereoWave(PlatSound_Record(), PlatSound_OutputRate());
            std::ofstream out(outPath, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            ok = bool(out);
            if (!ok) why = "cannot write " + outPath;
        }
    }
    AudioSys_Shutdown();
    PlatSound_PreferMixer(false);
    // Done only after AudioSys_Shutdown; `source` is nullptr when not placed, and deleting it then
    // does nothing.
    delete source;
    EntityAlloc_FreeAll();
    cameraPosition = saved;
    Plat_UseRealClock();
    Data_Close();
    return ok ? true : fail(why);
}

}  // namespace content
