/*
 * Supplies the sound tests with wave files built in memory and a fixture that opens the sound
 * layer on the virtual clock. ToneWave and WithHeader build file bytes as strings, and Open
 * installs them and starts the layer. Update, ListNames, Playing and Levels then drive and inspect
 * the layer; Levels reads the mixer's recorded output. TearDown resets the layer before freeing
 * the entities made by MakeEntity, then restores the real clock.
 */
#include "audio_fixture.h"

#include <cmath>
#include <cstdlib>

#include "Objkr/entity.h"
#include "interface/camera.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "render/view.h"
#include "sound_writer.h"

std::string ToneWave(float seconds, float level, float hz, int rate, int channels) {
    // The sample count is seconds x rate, truncated: 0.01 s at 11025 Hz gives 110 samples. When hz
    // is 0, every sample holds level.
    std::vector<float> s(size_t(seconds * float(rate)), level);
    if (hz > 0.0f)
        for (size_t i = 0; i < s.size(); ++i) s[i] = level * float(std::sin(2.0 * 3.14159265358979 * hz * double(i) / rate));
    const std::vector<uint8_t> b = content::WaveBytes(s, rate, 16, channels);
    return std::string(b.begin(), b.end());
}

std::string WithHeader(const std::string& wave, int priority, int maxCopies, int mode, int volume, int randomPitch,
                       int rate) {
    const std::vector<uint8_t> in(wave.begin(), wave.end());
    const std::vector<uint8_t> b = content::WithSoundHeader(in, priority, maxCopies, mode, volume, randomPitch, rate);
    return std::string(b.begin(), b.end());
}

void AudioTest::SetUp() {
    DataRootTest::SetUp();
    // The virtual clock lets Update choose the length of each step.
    Plat_UseVirtualClock(1000);
    EntityAlloc_Reset();
}

void AudioTest::TearDown() {
    // The layer is reset first, so no sound still refers to an entity when the entities are
    // deleted; the camera then stops pointing at cameraScreen_.
    AudioSys_Reset();
    Camera_Current().view.buffer = nullptr;
    for (Entity* e : entities_) delete e;
    entities_.clear();
    Plat_UseRealClock();
    DataRootTest::TearDown();
}

void AudioTest::Open(const std::vector<SoundFile>& files) {
    std::vector<content::ArchiveRecord> records;
    for (const SoundFile& f : files) records.push_back({f.name, f.bytes});
    Install(records);
    // The camera at the origin, following nothing, not in the cockpit.
    RenderView& eye = Camera_Current().view;
    eye.buffer = &cameraScreen_;
    eye.cameraPosition = DVector{0, 0, 0};
    // A failed ASSERT here returns from Open, not from the calling test.
    ASSERT_EQ(AudioSys_Init(0), 1);
    ASSERT_EQ(PlatSound_Device(), PlatSoundDevice::Mixer);
    AudioSys_SetVolumes(-2, 10, 10);
    AudioSys_SetMax3DSounds(8);
    // Cleared so Levels measures only what is mixed after opening.
    PlatSound_ClearRecord();
}

Entity* AudioTest::MakeEntity(float x, float y, float z) {
    Entity* e = Entity_New(nullptr);
    e->local.posit = DVector{x, y, z};
    entities_.push_back(e);
    return e;
}

void AudioTest::Update(int count, int ms) {
    for (int i = 0; i < count; ++i) {
        Plat_AdvanceVirtualClock(uint32_t(ms));
        AudioSys_Update(1);
    }
}

std::vector<std::string> AudioTest::ListNames() const {
    std::vector<std::string> names;
    // Reads at most 16 characters, so a name field that fills all 16 needs no terminator.
    for (SoundInstance* i = AudioSys_First(); i; i = i->next) names.push_back(std::string(i->params.name, strnlen(i->params.name, 16)));
    return names;
}

int AudioTest::Playing() const {
    int n = 0;
    for (SoundInstance* i = AudioSys_First(); i; i = i->next)
        if (i->state & kSoundStatePlaying) ++n;
    return n;
}

void AudioTest::Levels(int frames, double* left, double* right) const {
    const std::vector<int16_t>& r = PlatSound_Record();
    // The record interleaves left and right, so frame i is r[2i] and r[2i+1]. Only the last n
    // frames are averaged, and dividing by 32768 puts full scale at 1; an empty record gives 0.
    const size_t n = std::min(r.size() / 2, size_t(frames));
    double l = 0, rr = 0;
    for (size_t i = r.size() / 2 - n; i < r.size() / 2; ++i) {
        l += std::abs(r[2 * i]);
        rr += std::abs(r[2 * i + 1]);
    }
    *left = n ? l / double(n) / 32768.0 : 0.0;
    *right = n ? rr / double(n) / 32768.0 : 0.0;
}
