/*
 * Gives the audio seam a table of silent defaults, so code below the sound layer can call any
 * entry before the audio library puts its own in. Seam_Audio hands out the one table, and a
 * registration under "AudioSeam" lists it with the other seams.
 */
#include "core/seams/audio.h"

#include "core/seams/registry.h"

namespace {

// Silent defaults until the audio library installs its entries at start-up: no sound, no music.
void Nothing() {}

// Every entry of AudioSeam is set below, so no caller meets a null function pointer in the default
// table.
AudioSeam MakeDefault() {
    AudioSeam seam{};
    seam.audioShutdown = Nothing;
    seam.cdRestoreVolume = Nothing;
    seam.cdSetTrack = [](int) {};
    seam.soundMemoryInUse = [] { return 0u; };
    seam.soundPlayOnObject = [](const char*, Entity*) -> void* { return nullptr; };
    seam.soundPlayAtObject = [](const char*, Entity*) -> void* { return nullptr; };
    seam.soundPlay = [](const char*, Entity*, uint32_t, int) -> void* { return nullptr; };
    seam.soundLoopStart = [](const char*, Entity*, float) -> void* { return nullptr; };
    seam.soundLoopSet = [](void*, float, float) {};
    seam.soundLoopStop = [](void*) {};
    seam.voicePlay = [](const char*, void (*)()) { return false; };
    seam.audioMessagePlaying = [] { return false; };
    seam.audioMessageRepeat = [] {};
    seam.audioMessagePlay = [](const char*) { return 0; };
    // Reporting every message as done means a caller that waits for a message to end sees it end
    // at once.
    seam.audioMessageIsDone = [](int) { return true; };
    seam.audioMessageStop = [](int) {};
    seam.radioVoiceQueue = [](const char*, Entity*, int) { return 0; };
    seam.radioVoiceRemoveSpeaker = [](Entity*) {};
    // The array is static, so the pointer returned stays valid after the call.
    seam.hoverEngineSettings = []() -> const float* {
        static const float kBuiltIn[9] = {11025.0f, 0.0f, -50.0f, 50.0f, 11025.0f, 5512.5f, 5.0f, 5.0f, 5.0f};
        return kBuiltIn;
    };
    seam.soundStopAttached = [](Entity*) { return false; };
    seam.soundSetPitchVolume = [](void*, int, int) {};
    return seam;
}

}  // namespace

AudioSeam& Seam_Audio() { return SeamTableInstance<AudioSeam, MakeDefault>(); }

namespace {
const SeamRegistration<AudioSeam, MakeDefault> kRegistration("AudioSeam");
}  // namespace
