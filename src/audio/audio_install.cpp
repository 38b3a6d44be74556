// The audio seam's entries of the sound layer, the front-end and the radio voice.
#include <cmath>
#include <cstring>

#include "audio/audiomessage.h"
#include "audio/audiosys.h"
#include "audio/cdaudio.h"
#include "audio/radiovoice.h"
#include "core/seams/audio.h"
#include "missions/services.h"

namespace {

constexpr uint32_t kLoopFlags = 0x2001;  // survives a pause; kind 4 (frequency control in 2-D too)

// The loop's volume and pitch, set by the owner each frame, replace the defaults of the update.
int LoopUpdate(SoundInstance* instance, int) {
    // The owner's values replace the layer's defaults on every update; the frequency is the file's
    // sample rate scaled by the pitch, so a 22050 Hz file at pitch 1.5 plays at 33075 Hz. Returns
    // 1.
    instance->params.volume = instance->loopVolume;
    instance->params.frequency = float(instance->sampleRate) * instance->loopPitch;
    return 1;
}

int LoopStart(SoundInstance* instance, int) {
    // Applies the owner's volume and pitch as the loop starts, so the first frame already uses
    // them; the mode argument is not read.
    LoopUpdate(instance, 2);
    return 1;
}

// A sound given its frequency and volume outright (the charge gun's): they hold through the
// layer's updates until the owner sets new ones. loopPitch holds the frequency in Hz here.
int HeldUpdate(SoundInstance* instance, int) {
    instance->params.volume = instance->loopVolume;
    instance->params.frequency = instance->loopPitch;
    return 1;
}

// Only one pending callback is held: each successful voicePlay replaces it, and it runs at most
// once.
void (*g_voiceDone)() = nullptr;

void VoiceFreed(SoundInstance*) {
    // Cleared before the call, so the callback may start another voice and store a new callback
    // without it being wiped.
    void (*done)() = g_voiceDone;
    g_voiceDone = nullptr;
    if (done) done();
}

}  // namespace

void Audio_InstallSeam() {
    Mission_Services().audioQueueSave = AudioMessage_Save;
    Mission_Services().audioQueueLoad = AudioMessage_Load;

    AudioSeam& seam = Seam_Audio();
    seam.audioShutdown = AudioSys_Shutdown;
    seam.soundMemoryInUse = AudioSys_TotalBytes;
    seam.soundStopAttached = [](Entity* owner) {
        // A null owner stops nothing.
        if (!owner) return false;
        // Only the first live sound of the owner is stopped and reported; any others attached to
        // it keep playing.
        for (SoundInstance* i = AudioSys_First(); i; i = i->next)
            if (i->owner == owner && Sound_IsLive(i)) {
                Sound_Stop(i);
                return true;
            }
        return false;
    };
    seam.soundPlayOnObject = [](const char* name, Entity* owner) -> void* {
        return Sound_PlayOnObject(name, owner, nullptr);
    };
    seam.soundPlayAtObject = [](const char* name, Entity* owner) -> void* {
        return Sound_PlayAtObject(name, owner, nullptr);
    };
    seam.soundPlay = [](const char* name, Entity* owner, uint32_t flags, int headerValue) -> void* {
        SoundParams params;
        SoundParams_Init(&params);
        params.flags = flags;
        SoundHeader header;
        SoundHeader_Init(&header);
        // The caller's value sets the priority; the other header fields are set to -1.
        header.priority = headerValue;
        header.maxCopies = header.mode = header.volume = header.randomPitch = header.sampleRate = -1;
        return Sound_Play(name, owner, &params, &header);
    };
    seam.soundLoopStart = [](const char* name, Entity* owner, float volume) -> void* {
        // A null or empty name starts no loop and answers null.
        if (!name || !name[0]) return nullptr;
        SoundParams params;
        SoundParams_Init(&params);
        params.flags = kLoopFlags;
        params.start = LoopStart;
        params.update = LoopUpdate;
        SoundHeader header;
        SoundHeader_Init(&header);
        header.priority = 0;
        header.mode = kSoundModeLoop;
        header.maxCopies = header.volume = header.randomPitch = header.sampleRate = -1;
        SoundInstance* instance = Sound_Play(name, owner, &params, &header);
        if (instance) {
            instance->loopVolume = volume;
            // Pitch starts at 1, so the loop plays at the file's own sample rate until the owner
            // sets a pitch.
            instance->loopPitch = 1.0f;
        }
        return instance;
    };
    // Handles kept by the craft are checked: the layer may have freed the sound (its owner died).
    seam.soundLoopSet = [](void* loop, float volume, float pitch) {
        auto* instance = static_cast<SoundInstance*>(loop);
        if (!Sound_IsLive(instance)) return;
        instance->loopVolume = volume;
        // A pitch of zero or below falls back to 1, so the frequency never drops to zero or goes
        // negative.
        instance->loopPitch = pitch > 0.0f ? pitch : 1.0f;
    };
    seam.soundLoopStop = [](void* loop) { Sound_Stop(static_cast<SoundInstance*>(loop)); };
    seam.soundSetPitchVolume = [](void* sound, int frequency, int volume) {
        auto* instance = static_cast<SoundInstance*>(sound);
        if (!Sound_IsLive(instance)) return;
        instance->loopVolume = float(volume);
        instance->loopPitch = float(frequency);
        // From here the sound's updates write the absolute frequency instead of scaling by the
        // sample rate, so the values hold until set again.
        instance->params.start = HeldUpdate;
        instance->params.update = HeldUpdate;
        // Applies the values at once, and the flags mark both as changed for the layer.
        HeldUpdate(instance, 2);
        instance->params.flags |= kSoundFrequencyChanged | kSoundVolumeChanged;
    };
    seam.voicePlay = [](const char* name, void (*done)()) {
        SoundParams params;
        SoundParams_Init(&params);
        params.flags = kSoundSurvivesPause | kSoundVoice;
        SoundHeader header;
        // Every header field starts with all bits set; only priority and volume are given values.
        std::memset(&header, 0xFF, sizeof header);
        header.priority = 0;
        header.volume = 100;
        SoundInstance* instance = Sound_Play(name, nullptr, &params, &header);
        // The callback is stored only when the sound started; if it fails, the caller learns it by
        // the false result and done is never called.
        if (!instance) return false;
        g_voiceDone = done;
        instance->onFree = VoiceFreed;
        return true;
    };
    seam.audioMessagePlaying = AudioMessage_IsPlaying;
    seam.audioMessageRepeat = AudioMessage_Repeat;
    seam.audioMessagePlay = AudioMessage_Play;
    seam.audioMessageIsDone = AudioMessage_IsDone;
    seam.audioMessageStop = AudioMessage_Stop;
    seam.radioVoiceQueue = RadioVoice_Queue;
    seam.radioVoiceRemoveSpeaker = RadioVoice_RemoveSpeaker;
    // Hands out the nine hover-engine values read from the audio settings.
    seam.hoverEngineSettings = []() -> const float* { return Audio_Constants().hoverEngine; };

    // Music from the disc.
    seam.cdSetTrack = CDAudio_SetTrack;
    seam.cdRestoreVolume = [] { CDAudio_SetVolume(kCdVolumeRestore); };
}
