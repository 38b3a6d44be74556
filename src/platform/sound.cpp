// The sound service's common part: voice records, the deferred 3-D settings and the device
// choice.
#include "platform/sound.h"

#include <cstdio>

#include <algorithm>
#include <cmath>

#include "platform/sound_device.h"
#include "platform/system.h"

namespace {

// The one service state. A null device means the service is closed. voices owns each voice it
// lists, deleting them in Release or Close. listener holds the committed listener and nextListener
// the deferred one.
struct SoundState {
    std::unique_ptr<PlatSoundDeviceImpl> device;
    PlatSoundDevice kind = PlatSoundDevice::None;
    bool has3D = false;
    int primaryRate = 0;
    std::vector<PlatSoundVoice*> voices;
    PlatSoundListener listener, nextListener;
    std::vector<int16_t> record;
};

// A function-local static, built on first use and shared by every call below.
SoundState& S() {
    static SoundState state;
    return state;
}

// A voice counts as live whenever a device is open; whether it is still in the voices list is not
// checked here.
bool Live(const PlatSoundVoice* voice) { return voice && S().device; }

// Samples as interleaved 16-bit, stereo mixed down to mono when asked. Each format has its own
// loop: a shot's sound is converted when it starts, several times a second in a fight.
std::vector<int16_t> ToPcm16(const PlatSoundFormat& format, const uint8_t* data, uint32_t frames, bool mono) {
    const int ch = format.channels;
    const bool mixDown = mono && ch == 2;
    const size_t samples = size_t(frames) * size_t(ch);
    // Mixed down, the output has one sample per frame; otherwise it has frames times channels
    // samples, in the same order as the input.
    std::vector<int16_t> out(mixDown ? size_t(frames) : samples);
    int16_t* const to = out.data();
    if (format.bits == 8) {
        // 8-bit data is unsigned around 128 and is shifted into the 16-bit range: byte 0 gives
        // -32768, 128 gives 0 and 255 gives 32512.
        auto sample = [data](size_t index) { return (int(data[index]) - 128) * 256; };
        if (mixDown) {
            // Averages each frame's left and right samples, so 1000 and -3000 give -1000.
            for (size_t f = 0; f < frames; ++f) to[f] = int16_t((sample(2 * f) + sample(2 * f + 1)) / 2);
        } else {
            for (size_t i = 0; i < samples; ++i) to[i] = int16_t(sample(i));
        }
    } else {
        auto sample = [data](size_t index) {
            // Builds each sample little-endian from two bytes and reads it as signed, so bytes
            // 0x00 then 0x80 give -32768.
            return int(int16_t(uint16_t(data[2 * index] | data[2 * index + 1] << 8)));
        };
        if (mixDown) {
            for (size_t f = 0; f < frames; ++f) to[f] = int16_t((sample(2 * f) + sample(2 * f + 1)) / 2);
        } else {
            for (size_t i = 0; i < samples; ++i) to[i] = int16_t(sample(i));
        }
    }
    return out;
}

}  // namespace

float PlatSound_Gain(int32_t hundredthsDb) {
    // Any level at or below silence gives exactly 0 rather than the very small power of ten. A
    // positive level is capped at 0, so it gives gain 1. For example, -2000 gives 10^-1 = 0.1.
    if (hundredthsDb <= kPlatSoundSilence) return 0.0f;
    return static_cast<float>(std::pow(10.0, std::min(hundredthsDb, 0) / 2000.0));
}

float PlatSound_DistanceGain(float distance, float minDistance, float maxDistance, float rolloff) {
    // A minimum distance that is not positive, NaN included, turns attenuation off.
    if (!(minDistance > 0.0f)) return 1.0f;
    // A maximum below the minimum is raised to it. Example: min 1, max 100, rolloff 1, distance 5
    // gives d 5, denominator 1 + 4 = 5, gain 0.2. Distance 0.5 is clamped to 1, giving gain 1.
    const float d = std::clamp(distance, minDistance, std::max(minDistance, maxDistance));
    const float denominator = minDistance + rolloff * (d - minDistance);
    return denominator > 0.0f ? minDistance / denominator : 1.0f;
}

bool PlatSound_OpenDevice(PlatSoundDevice device, bool want3D, int outputRate) {
    // Closing first releases and deletes every existing voice, so pointers the caller still holds
    // go stale even when the new device fails to open.
    PlatSound_Close();
    SoundState& s = S();
    switch (device) {
    case PlatSoundDevice::Mixer: s.device = Plat_MakeMixerSound(outputRate); break;
    case PlatSoundDevice::OpenAL: s.device = Plat_MakeOpenALSound(false, outputRate); break;
    case PlatSoundDevice::OpenALLoopback: s.device = Plat_MakeOpenALSound(true, outputRate); break;
    case PlatSoundDevice::None: break;
    }
    if (!s.device) return false;
    s.kind = device;
    s.has3D = want3D;
    s.primaryRate = outputRate;
    // Both the committed and the deferred listener start from the default listener.
    s.listener = s.nextListener = PlatSoundListener{};
    s.record.clear();
    // A device that sets no voice limit is given a large finite one.
    if (s.device->maxVoices == 0) s.device->maxVoices = 500000;
    if (s.device->max3DVoices == 0) s.device->max3DVoices = 500000;
    return true;
}

namespace {
// These sit outside SoundState, so PlatSound_Close leaves them as they were set.
bool g_preferMixer = false;
bool g_keepRecord = true;
}

void PlatSound_PreferMixer(bool mixer) { g_preferMixer = mixer; }
void PlatSound_KeepRecord(bool keep) { g_keepRecord = keep; }
bool PlatSound_KeepsRecord() { return g_keepRecord; }
bool PlatSound_PrefersMixer() { return g_preferMixer; }
std::vector<int16_t>& PlatSound_MutableRecord() { return S().record; }

bool PlatSound_Open(bool want3D, int primaryRate) {
    const bool mixer = g_preferMixer || Plat_IsHeadless();
    const bool ok = mixer ? PlatSound_OpenDevice(PlatSoundDevice::Mixer, want3D, 22050)
                          : PlatSound_OpenDevice(PlatSoundDevice::OpenAL, want3D, 44100);
    // The requested rate only overwrites the stored primaryRate; the device keeps mixing at 22050
    // or 44100.
    if (ok) S().primaryRate = primaryRate;
    // The sound library's own complaints stay off the terminal; the player hears of it once.
    static bool toldSilent = false;
    // The notice is printed only when OpenAL fails, and at most once per process, because the flag
    // is never reset.
    if (!ok && !mixer && !toldSilent) {
        toldSilent = true;
        std::fprintf(stderr, "gravenholt: no sound device could be opened; the game runs silent\n");
        std::fflush(stderr);
    }
    return ok;
}

void PlatSound_Close() {
    SoundState& s = S();
    for (PlatSoundVoice* voice : s.voices) {
        // Each voice goes back to the device before it is deleted; with no device, it is only
        // deleted.
        if (s.device) s.device->release(*voice);
        delete voice;
    }
    s.voices.clear();
    // The device goes only after the voices, because releasing them above calls into it.
    s.device.reset();
    s.kind = PlatSoundDevice::None;
    s.has3D = false;
}

PlatSoundDevice PlatSound_Device() { return S().kind; }
bool PlatSound_Has3D() { return S().device && S().has3D; }
int PlatSound_OutputRate() { return S().device ? S().device->outputRate : 0; }

PlatSoundVoice* PlatSound_CreateBuffer(const PlatSoundFormat& format, const void* samples, uint32_t bytes,
                                       uint32_t flags) {
    SoundState& s = S();
    if (!s.device || !samples) return nullptr;
    if ((format.channels != 1 && format.channels != 2) || (format.bits != 8 && format.bits != 16) ||
        format.rate <= 0)
        return nullptr;
    // A frame is 1 to 4 bytes. For stereo 16-bit, 10 bytes give 2 frames and the trailing 2 bytes
    // are dropped.
    const uint32_t frameBytes = uint32_t(format.channels * format.bits / 8);
    const uint32_t frames = bytes / frameBytes;
    if (frames == 0) return nullptr;
    auto* voice = new PlatSoundVoice;
    voice->flags = flags;
    // The 3-D flag only counts when the service was opened with 3-D. Otherwise the buffer plays as
    // 2-D and stereo data stays stereo.
    voice->positional = (flags & kPlatSound3D) && s.has3D;
    voice->samples = ToPcm16(format, static_cast<const uint8_t*>(samples), frames, voice->positional);
    // The stored format describes the converted samples: always 16-bit, and mono when positional.
    voice->format = PlatSoundFormat{voice->positional ? 1 : format.channels, 16, format.rate};
    voice->frames = frames;
    voice->frequency = uint32_t(format.rate);
    // A buffer the device refuses is deleted and never enters voices.
    if (!s.device->create(*voice)) {
        delete voice;
        return nullptr;
    }
    s.voices.push_back(voice);
    return voice;
}

void PlatSound_Release(PlatSoundVoice* voice) {
    SoundState& s = S();
    // Pointers not in the list are ignored, so a second release of the same voice does nothing.
    auto it = std::find(s.voices.begin(), s.voices.end(), voice);
    if (it == s.voices.end()) return;
    s.voices.erase(it);
    if (s.device) s.device->release(*voice);
    delete voice;
}

void PlatSound_SetVolume(PlatSoundVoice* voice, int32_t hundredthsDb) {
    if (!Live(voice)) return;
    voice->volume = std::clamp(hundredthsDb, kPlatSoundSilence, 0);
    S().device->applyVolume(*voice);
}

void PlatSound_SetPan(PlatSoundVoice* voice, int32_t hundredthsDb) {
    if (!Live(voice) || voice->positional) return;
    voice->pan = std::clamp(hundredthsDb, -10000, 10000);
    S().device->applyPan(*voice);
}

void PlatSound_SetFrequency(PlatSoundVoice* voice, uint32_t hz) {
    if (!Live(voice)) return;
    // Clamped to 100..200000 Hz, so 300000 is stored as 200000.
    voice->frequency = std::clamp<uint32_t>(hz, 100, 200000);
    S().device->applyFrequency(*voice);
}

// Returns the stored frequency even when the service is closed.
uint32_t PlatSound_Frequency(const PlatSoundVoice* voice) { return voice ? voice->frequency : 0; }

void PlatSound_Play(PlatSoundVoice* voice, bool looped) {
    if (!Live(voice)) return;
    voice->looped = looped;
    S().device->play(*voice);
}

void PlatSound_Stop(PlatSoundVoice* voice) {
    if (!Live(voice)) return;
    S().device->stop(*voice);
}

bool PlatSound_IsPlaying(const PlatSoundVoice* voice) { return Live(voice) && S().device->isPlaying(*voice); }
bool PlatSound_Is3D(const PlatSoundVoice* voice) { return voice && voice->positional; }

void PlatSound_SetPosition(PlatSoundVoice* voice, const PlatSoundVec& position) {
    // The deferred setters only fill the next* fields; the device sees nothing until
    // PlatSound_Commit.
    if (Live(voice)) voice->nextPosition = position;
}
void PlatSound_SetVelocity(PlatSoundVoice* voice, const PlatSoundVec& velocity) {
    if (Live(voice)) voice->nextVelocity = velocity;
}
void PlatSound_SetDistances(PlatSoundVoice* voice, float minDistance, float maxDistance) {
    if (!Live(voice)) return;
    voice->nextMin = minDistance;
    voice->nextMax = maxDistance;
}
// Accepted even while closed; the next commit of an open service applies it.
void PlatSound_SetListener(const PlatSoundListener& listener) { S().nextListener = listener; }

void PlatSound_Commit() {
    SoundState& s = S();
    if (!s.device) return;
    auto take = [](PlatSoundVoice* voice) {
        voice->position = voice->nextPosition;
        voice->velocity = voice->nextVelocity;
        voice->minDistance = voice->nextMin;
        voice->maxDistance = voice->nextMax;
        voice->committed = true;
    };
    // The time that passed is mixed with the settings it was heard with; a voice new since the
    // last commit is heard with its first ones.
    for (PlatSoundVoice* voice : s.voices)
        if (!voice->committed) take(voice);
    // The elapsed time is mixed with the old committed settings and the old listener before the
    // new ones are taken. The base advanceClock does nothing.
    s.device->advanceClock(s.voices, s.listener, s.record);
    for (PlatSoundVoice* voice : s.voices) take(voice);
    s.listener = s.nextListener;
    // The device receives the voices after every one has taken its deferred settings.
    s.device->commit(s.voices, s.listener);
}

void PlatSound_Render(int frames) {
    SoundState& s = S();
    // A non-positive frame count renders nothing.
    if (!s.device || frames <= 0) return;
    s.device->render(frames, s.voices, s.listener, s.record);
}

const std::vector<int16_t>& PlatSound_Record() { return S().record; }
void PlatSound_ClearRecord() { S().record.clear(); }
