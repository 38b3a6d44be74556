/*
 * Holds plain sound calls and the radio voice, a singly linked list of heap lines whose head is
 * the one playing. Each line plays with Advance as its end callback: when the head's sound ends it
 * is freed and the next line started, and lines that are stale or whose speaker carries the dead
 * flag are dropped on the way. Queue decides by line type whether a new line is dropped, clears
 * the queue, is appended or replaces the playing head. The list owns its lines; FreeLine deletes
 * them, stopping their sound when asked.
 */
#include "audio/radiovoice.h"

#include <cstring>

#include "Objkr/entity.h"
#include "audio/cdaudio.h"
#include "core/playerdef.h"
#include "core/helpers.h"
#include "core/seams/shell.h"
#include "platform/clock.h"
#include "platform/statereset.h"

namespace {

constexpr uint32_t kDeadFlag = 0x200;
// A type 4 line that waits longer than this before reaching the head is dropped.
constexpr uint32_t kStaleMs = 10000;

struct RadioLine {
    // Up to 16 characters plus the terminating zero left by value initialisation.
    char name[17];
    Entity* speaker;
    SoundInstance* instance;
    int type;
    uint32_t queuedMs;
    RadioLine* next;
};

struct RadioState {
    RadioLine* head = nullptr;
    // Off until RadioVoice_Enable; a "STOPCBXX" line switches it off again.
    bool enabled = false;
};

RadioState& R() {
    static RadioState state;
    return state;
}

Entity* UserEntity() {
    EntityTableRecord* record = Entities_GetUser();
    return record ? record->entity : nullptr;
}

// Declared ahead because PlayLine passes it as the end callback.
int Advance(SoundInstance* instance, int phase);

bool SpeakerDead(const RadioLine* line) { return line->speaker && (line->speaker->flags & kDeadFlag); }

// Plays the line; false when it cannot be played.
bool PlayLine(RadioLine* line) {
    // Unsigned subtraction keeps the age right across clock wrap.
    if (line->type == 4 && Plat_Milliseconds() - line->queuedMs > kStaleMs) return false;
    SoundParams params;
    SoundParams_Init(&params);
    params.flags |= kSoundSurvivesPause | kSoundVoice;
    params.end = Advance;
    SoundHeader header;
    std::memset(&header, 0xFF, sizeof header);
    header.priority = 10000;
    // The instance is kept so Advance can tell the head's sound from others.
    line->instance = Sound_Play(line->name, nullptr, &params, &header);
    return line->instance != nullptr;
}

void FreeLine(RadioLine* line, bool stop) {
    // A line that never played has a null instance, from value initialisation.
    if (stop && line->instance) Sound_Stop(line->instance);
    delete line;
}

// Plays the head, dropping lines that cannot play, until one plays or the queue is empty.
bool PlayHead() {
    RadioState& r = R();
    while (r.head) {
        // A line whose speaker is dead, or whose sound fails, is freed and the next one tried.
        if (!SpeakerDead(r.head) && PlayLine(r.head)) return true;
        RadioLine* dead = r.head;
        r.head = dead->next;
        FreeLine(dead, false);
    }
    return false;
}

int Advance(SoundInstance* instance, int) {
    RadioState& r = R();
    // Only the end of the head's own sound moves the queue on.
    if (r.head && r.head->instance == instance) {
        RadioLine* done = r.head;
        r.head = done->next;
        FreeLine(done, true);
        PlayHead();
        return 1;
    }
    // A line no longer owned by the queue plays out and is freed.
    Sound_Stop(instance);
    return 1;
}

}  // namespace

SoundInstance* Sound_PlayOnObject(const char* name, Entity* owner, const SoundParams* params) {
    // A null owner falls back to the user's entity; with none the sound is not played.
    if (!owner) owner = UserEntity();
    if (!owner || !name || !name[0]) return nullptr;
    return Sound_Play(name, owner, params, nullptr);
}

SoundInstance* Sound_PlayAtObject(const char* name, Entity* owner, const SoundParams* params) {
    SoundParams copy;
    // A copy, so the caller's parameters never gain kSoundPlaceOnce.
    if (params) copy = *params;
    else SoundParams_Init(&copy);
    copy.flags |= kSoundPlaceOnce;
    return Sound_PlayOnObject(name, owner, &copy);
}

void Sound_PlayEffectsSample(int level) {
    AudioSys_SetVolumes(-2, level, -2);
    SoundParams params;
    SoundParams_Init(&params);
    params.flags = 0x12;
    Sound_Play("ping.wav", nullptr, &params, nullptr);
}

void Sound_PlayVoiceSample(int level) {
    AudioSys_SetVolumes(-2, -2, level);
    SoundParams params;
    SoundParams_Init(&params);
    params.flags = 0x14;
    Sound_Play("avconsv9.wav", nullptr, &params, nullptr);
}

void Audio_Suspend() {
    AudioSys_PauseAll();
    CDAudio_Pause();
}

void Audio_Resume() {
    AudioSys_ResumeAll();
    CDAudio_Resume();
}

namespace {

int Queue(const char* name, Entity* speaker, int type, bool checkSpeaker) {
    RadioState& r = R();
    if (!r.enabled || !name) return 0;
    if (Text_CompareNoCase(name, "STOPCBXX") == 0) {
        r.enabled = false;
        return 0;
    }
    if (checkSpeaker && speaker && (speaker->flags & kDeadFlag)) return 0;
    const uint8_t* def = PlayerDef_Record();
    // When either byte 82 or 83 of the record is zero the line is not queued, yet 1 is returned.
    if (def && (def[82] == 0 || def[83] == 0)) return 1;
    if (r.head) {
        const int playing = r.head->type;
        // Rules with a line playing: type 5 is dropped; type 6 is dropped under a head below type
        // 5; type 1, or a type below 5 under a head above 4, clears the queue first. Example: type
        // 3 arriving while a type 6 plays clears it and starts at once.
        if (type == 5) return 0;
        if (type == 6 && playing < 5) return 0;
        if (type == 1 || (type < 5 && playing > 4)) RadioVoice_Clear(0);
    }
    auto* line = new RadioLine{};
    std::strncpy(line->name, name, 16);
    line->speaker = speaker;
    line->type = type;
    line->queuedMs = Plat_Milliseconds();
    if (r.head) {
        // A line other than type 2 waits at the tail; 0 is returned though it was queued.
        if (type != 2) {
            RadioLine** tail = &r.head;
            while (*tail) tail = &(*tail)->next;
            *tail = line;
            return 0;
        }
        // A type 2 line replaces the head: the playing line is stopped and freed and the new one
        // plays before the rest.
        RadioLine* cut = r.head;
        line->next = cut->next;
        r.head = line;
        FreeLine(cut, true);
    } else {
        r.head = line;
    }
    return PlayHead() ? 1 : 0;
}

}  // namespace

int RadioVoice_Queue(const char* name, Entity* speaker, int type) { return Queue(name, speaker, type, true); }

void RadioVoice_RemoveSpeaker(Entity* speaker) {
    RadioState& r = R();
    if (!speaker || !r.head) return;
    // The speaker's playing line is kept while its later lines are removed, and is cut by the
    // click below.
    const bool playingIsSpeaker = r.head->speaker == speaker && r.head->instance;
    RadioLine** p = playingIsSpeaker ? &r.head->next : &r.head;
    while (*p) {
        if ((*p)->speaker == speaker) {
            RadioLine* dead = *p;
            *p = dead->next;
            FreeLine(dead, true);
        } else {
            p = &(*p)->next;
        }
    }
    // The dying speaker's line is cut by the click, which belongs to no speaker (the dead one
    // would be skipped).
    if (playingIsSpeaker) Queue("cmike.wav", nullptr, 2, false);
}

void RadioVoice_Clear(int keepPlaying) {
    RadioState& r = R();
    RadioLine* line = r.head;
    r.head = nullptr;
    bool first = true;
    while (line) {
        RadioLine* next = line->next;
        // With keepPlaying the first line is freed without stopping its sound, which plays out and
        // reaches Advance's second branch.
        FreeLine(line, !(first && keepPlaying));
        first = false;
        line = next;
    }
}

void RadioVoice_Enable(bool on) { R().enabled = on; }

int RadioVoice_Count() {
    int n = 0;
    for (RadioLine* l = R().head; l; l = l->next) ++n;
    return n;
}

const char* RadioVoice_NameAt(int index) {
    for (RadioLine* l = R().head; l; l = l->next)
        if (index-- == 0) return l->name;
    return nullptr;
}

SoundInstance* RadioVoice_Playing() { return R().head ? R().head->instance : nullptr; }


void RadioVoice_Reset() {
    RadioVoice_Clear(0);
    // The queue is emptied with every sound stopped before the voice is switched off.
    R() = RadioState{};
}
GV_STATE_RESET(SoundUsers, RadioVoice_Reset);
