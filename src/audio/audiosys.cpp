/*
 * Keeps every sound in one singly linked list ordered by falling priority, with a pool of 30 copy
 * slots that chains the live instances of each name so a name's copies can be capped. PlayInternal
 * checks and places a new instance but does not start it; AudioSys_Update walks the list each
 * frame, frees sounds whose owner changed or that ended, culls positional ones, starts pending
 * ones through Start and MakeBuffer and pushes changed parameters through Apply. A free during
 * that walk only marks the record, and ReapFreed unlinks the marked ones once the walk's depth
 * counter is back at zero. All state sits in one static AudioState and one static AudioConstants,
 * which AudioSys_Reset puts back to their start values.
 */
#include "audio/audiosys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Objkr/classfnc.h"
#include "Objkr/dynamics.h"
#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "audio/cdaudio.h"
#include "audio/radiovoice.h"
#include "audio/wave.h"
#include "core/cmdline.h"
#include "core/debug.h"
#include "core/filecache.h"
#include "core/helpers.h"
#include "core/seams/shell.h"
#include "core/playerdef.h"
#include "fun3d/gameobject.h"
#include "interface/camera.h"
#include "platform/random.h"
#include "platform/sound.h"
#include "platform/statereset.h"
#include "render/view.h"

namespace {

// The copy-slot pool: PlayInternal refuses any sound while no slot is free, so at most 30
// instances are held at once.
constexpr int kCopySlots = 30;
// Compared against squared distances, so no square root is taken.
constexpr float kCullDistanceSquared = 22500.0f;  // 150 units from the camera
// Start picks one entry by Random_Next() % 10 when the header's randomPitch is nonzero; entry 6
// (1.04) plays an 11025 Hz file at about 11466 Hz.
constexpr float kPitchFactors[10] = {0.80f, 0.84f, 0.88f, 0.92f, 0.96f, 1.00f, 1.04f, 1.08f, 1.12f, 1.16f};

// A node of the chains laid over the slot array: prev and next are slot indexes with -1 ending a
// chain, and free slots form a list through next starting at freeSlot.
struct CopySlot {
    int prev, next;
    // Recounted by each update, and only on a chain's head slot, as the number of that name's
    // positional copies kept this frame.
    int running;
    SoundInstance* instance;
};

// The layer's whole state; the levels cd, effects and voice run 0..10, and totalBytes sums the
// bufferBytes of every voice made.
struct AudioState {
    bool open = false;
    bool has3D = false;
    // The limit of positional sounds kept per update; AudioSys_Init takes it from the player
    // record, clamped to 1..8.
    int max3D = 8;
    int effects = 8;
    int voice = 10;
    int cd = 2;
    bool paused = false;
    uint32_t totalBytes = 0;
    SoundInstance* head = nullptr;
    CopySlot slots[kCopySlots];
    int freeSlot = 0;
    // The fewest free slots seen after any link, printed at shutdown.
    int minFree = kCopySlots;
    // Index is a level 0..100; AudioSys_Init fills it.
    int32_t volumeTable[101];
    // Above zero while AudioSys_Update walks the list; FreeInstance then only marks records, so
    // the walk's next pointers stay valid.
    int walking = 0;
    // Names Sound_PlayData's sounds; it wraps from 100 back to 0.
    int dataCounter = 0;
    DebugScreenPage* page = nullptr;
    int pageRows = 0;
};

// A function-local static, so the state exists on first use by any entry.
AudioState& A() {
    static AudioState state;
    return state;
}

// The start values that Audio_ResetConstants and AudioSys_Reset restore; in each pair [0] is for
// first-person views and [1] for the others.
AudioConstants DefaultConstants() {
    AudioConstants c{};
    c.distanceFactor[0] = c.distanceFactor[1] = 1.0f;
    c.rolloff[0] = c.rolloff[1] = 5.0f;
    c.doppler[0] = c.doppler[1] = 0.8f;
    c.minDistance = 10.0f;
    c.maxDistance = 400.0f;
    c.placeOnceMin = 100.0f;
    c.placeOnceMax = 400.0f;
    c.kind3Min = 50.0f;
    c.kind3VolumeFactor = 2.0f;
    c.primaryRate = 11025;
    const float hover[9] = {11025.0f, 0.0f, -50.0f, 50.0f, 11025.0f, 5512.5f, 5.0f, 5.0f, 5.0f};
    std::copy(hover, hover + 9, c.hoverEngine);
    return c;
}

// Built once from the defaults; Audio_Constants hands out this same object for tuning.
AudioConstants& Constants() {
    static AudioConstants c = DefaultConstants();
    return c;
}

// The camera's place: its main view's eye (false while there is none).
bool CameraPosition(float out[3]) {
    const RenderView* view = Camera_MainView();
    if (!view) return false;
    out[0] = float(view->cameraPosition.x), out[1] = float(view->cameraPosition.y), out[2] = float(view->cameraPosition.z);
    return true;
}
// The entity of the object the camera follows, or null.
Entity* FollowedEntity() {
    GameObject* target = Camera_GetTarget();
    return target ? target->entity : nullptr;
}

const uint8_t* PlayerDef() { return PlayerDef_Record(); }

// ---- copy slots ---------------------------------------------------------------------------

void ResetSlots() {
    AudioState& a = A();
    // Chains every slot into the free list 0, 1, ..., 29 with -1 after the last, and links none to
    // an instance.
    for (int i = 0; i < kCopySlots; ++i) a.slots[i] = CopySlot{-1, i + 1 < kCopySlots ? i + 1 : -1, 0, nullptr};
    a.freeSlot = 0;
    a.minFree = kCopySlots;
}

int FreeSlotCount() {
    int n = 0;
    // Walks the free list, so the cost grows with the number of free slots.
    for (int i = A().freeSlot; i >= 0; i = A().slots[i].next) ++n;
    return n;
}

// Follows prev links back to the chain's first slot, which the update uses as the key of a name's
// running count; slot must be 0 or more.
int ChainHead(int slot) {
    while (A().slots[slot].prev >= 0) slot = A().slots[slot].prev;
    return slot;
}

int ChainCount(int slot) {
    int n = 0;
    // Counts from the head, so any slot of a chain gives the chain's full length: each of three
    // copies of one name gives 3.
    for (int i = ChainHead(slot); i >= 0; i = A().slots[i].next) ++n;
    return n;
}

bool SameName(const SoundInstance* a, const SoundInstance* b) {
    // Case-insensitive over the whole 16-byte name field.
    return Text_CompareNoCaseN(a->params.name, b->params.name, sizeof a->params.name) == 0;
}

// The first other live instance of the same name that holds a slot.
int FindChain(const SoundInstance* instance) {
    // Skips records already marked freed, so a sound freed during the walk no longer counts as a
    // copy.
    for (SoundInstance* i = A().head; i; i = i->next)
        if (i != instance && !(i->state & kSoundStateFreed) && i->copySlot >= 0 && SameName(i, instance))
            return i->copySlot;
    return -1;
}

// Joins the slot's neighbours to each other (the next slot becomes the head when this one was
// first) and pushes the slot onto the free list; does nothing for an instance without a slot.
void UnlinkCopy(SoundInstance* instance) {
    AudioState& a = A();
    const int s = instance->copySlot;
    if (s < 0) return;
    CopySlot& slot = a.slots[s];
    if (slot.prev >= 0) a.slots[slot.prev].next = slot.next;
    if (slot.next >= 0) a.slots[slot.next].prev = slot.prev;
    slot = CopySlot{-1, a.freeSlot, 0, nullptr};
    a.freeSlot = s;
    instance->copySlot = -1;
}

// ---- data ---------------------------------------------------------------------------------

struct LoadedData {
    // cached marks data locked in the file cache, which ReleaseData unlocks; in-memory data stays
    // the caller's.
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool cached = false;
};

// In-memory instances hand back their own bytes; otherwise the cache item of the sound's name is
// locked, and a missing or unloadable item gives null data and size 0.
LoadedData LoadData(const SoundInstance* instance) {
    LoadedData d;
    if (instance->state & kSoundStateInMemory) {
        d.data = instance->data;
        d.size = instance->dataSize;
        return d;
    }
    const char* name = instance->params.name;
    if (!Cache_ItemExists(name)) return d;
    d.data = static_cast<const uint8_t*>(Cache_UseItem(name));
    d.size = d.data ? Cache_GetItemSize(name) : 0;
    d.cached = d.data != nullptr;
    return d;
}

void ReleaseData(const SoundInstance* instance, const LoadedData& d) {
    if (d.cached) Cache_UnlockItem(instance->params.name);
}

// ---- the list -----------------------------------------------------------------------------

bool Positional(const SoundInstance* i) { return i->owner && !(i->params.flags & kSoundNo3D); }

float DistanceSquaredToCamera(const SoundInstance* i);

// Multiplies the entity's local matrix by each parent's in turn, child first, so the translation
// of the product is the world position.
void WorldPlace(const Entity* entity, Vector* position) {
    Matrix world = entity->local;
    for (const Entity* parent = Entity_GetParent(entity); parent; parent = Entity_GetParent(parent)) {
        Matrix next;
        Matrix_Multiply(next, world, parent->local);
        world = next;
    }
    *position = Vector{float(world.posit.x), float(world.posit.y), float(world.posit.z)};
}

// Takes the dynamics of the topmost ancestor, not of the entity itself.
Vector RootVelocity(Entity* entity) {
    Entity* root = entity;
    while (Entity_GetParent(root)) root = Entity_GetParent(root);
    EntityDynamics d;
    EntityDynamics_Init(d);
    Classfnc_GetDynamics(&d, root);
    return d.velocity;
}

float DistanceSquaredToCamera(const SoundInstance* i) {
    float camera[3];
    // With no main view the distance is 0, so no positional sound is culled by distance.
    if (!CameraPosition(camera)) return 0.0f;
    Vector p;
    WorldPlace(i->owner, &p);
    const float dx = p.x - camera[0], dy = p.y - camera[1], dz = p.z - camera[2];
    return dx * dx + dy * dy + dz * dz;
}

// Releases the voice, returns the copy slot and clears Playing, but leaves the record linked;
// FreeInstance decides when it is unlinked.
void FreeNow(SoundInstance* instance) {
    AudioState& a = A();
    if (instance->voice) {
        PlatSound_Stop(instance->voice);
        PlatSound_Release(instance->voice);
        instance->voice = nullptr;
        // Clamped so the unsigned total cannot wrap below zero.
        a.totalBytes -= std::min(a.totalBytes, instance->bufferBytes);
        instance->bufferBytes = 0;
    }
    UnlinkCopy(instance);
    instance->state &= ~kSoundStatePlaying;
    // Cleared before the call, so a callback that frees the instance again does not reach itself a
    // second time.
    if (void (*told)(SoundInstance*) = instance->onFree) {
        instance->onFree = nullptr;
        told(instance);
    }
}

void Unlink(SoundInstance* instance) {
    // Walking a pointer to the link lets the head be removed like any other record; an instance
    // not in the list is left alone.
    for (SoundInstance** p = &A().head; *p; p = &(*p)->next) {
        if (*p == instance) {
            *p = instance->next;
            return;
        }
    }
}

void FreeInstance(SoundInstance* instance) {
    // A null instance and one already marked are ignored, so a second stop does nothing.
    if (!instance || (instance->state & kSoundStateFreed)) return;
    FreeNow(instance);
    // Inside the update's walk the record stays linked until the walk ends.
    if (A().walking > 0) {
        instance->state |= kSoundStateFreed;
        return;
    }
    // Outside a walk the record is unlinked and deleted at once, so the caller's pointer no longer
    // names a live instance.
    Unlink(instance);
    delete instance;
}

void ReapFreed() {
    // Deletes every marked record; the update calls it only when the outermost walk ends.
    for (SoundInstance** p = &A().head; *p;) {
        if ((*p)->state & kSoundStateFreed) {
            SoundInstance* dead = *p;
            *p = dead->next;
            delete dead;
        } else {
            p = &(*p)->next;
        }
    }
}

// Moves a new instance from the head to its place: after the first of equal priority, else
// before the first of lower priority, else to the end.
void PlaceByPriority(SoundInstance* instance) {
    // With priorities 80, 50, 50, 20, a new 50 lands between the two 50s, a new 60 before the
    // first 50 and a new 10 at the end.
    Unlink(instance);
    SoundInstance** p = &A().head;
    while (*p) {
        if ((*p)->header.priority == instance->header.priority) {
            p = &(*p)->next;
            break;
        }
        if ((*p)->header.priority < instance->header.priority) break;
        p = &(*p)->next;
    }
    instance->next = *p;
    *p = instance;
}

int ChannelVolume(const SoundInstance* i) {
    // The 0..10 level of the voice channel for voice sounds, else of the effects channel.
    return (i->params.flags & kSoundVoice) ? A().voice : A().effects;
}

// Per field the caller's value wins unless it is -1, then the file's, then the fallback; priority
// instead adds the caller's value to the file's, so file 60 and caller 10 give 70.
void MergeHeader(SoundHeader* merged, const SoundHeader& file, const SoundHeader* caller) {
    SoundHeader defaults;
    SoundHeader_Init(&defaults);
    auto pick = [](int32_t callerValue, int32_t fileValue, int32_t fallback) {
        if (callerValue != -1) return callerValue;
        if (fileValue != -1) return fileValue;
        return fallback;
    };
    const bool given = caller != nullptr;
    std::memcpy(merged->magic, "GAS0", 4);
    merged->priority = (file.priority == -1 ? 50 : file.priority) + (given && caller->priority != -1 ? caller->priority : 0);
    merged->maxCopies = pick(given ? caller->maxCopies : -1, file.maxCopies, 4);
    merged->mode = pick(given ? caller->mode : -1, file.mode, 0);
    merged->volume = pick(given ? caller->volume : -1, file.volume, 100);
    merged->randomPitch = pick(given ? caller->randomPitch : -1, file.randomPitch, 0);
    // The fallback comes from SoundHeader_Init; MakeBuffer later overwrites the rate with the
    // file's own.
    merged->sampleRate = pick(given ? caller->sampleRate : -1, file.sampleRate, defaults.sampleRate);
}

// ---- applying -----------------------------------------------------------------------------

void ListenerPlace(Vector* position, Vector* velocity, Vector* front, Vector* top) {
    *position = *velocity = Vector{0, 0, 0};
    *front = Vector{0, 0, 1};
    *top = Vector{0, 1, 0};
    // A followed entity gives the listener its world place, its root's velocity and the front and
    // up axes of its composed world matrix; otherwise the camera eye with the default axes, or the
    // origin with no view at all.
    Entity* followed = FollowedEntity();
    if (followed) {
        WorldPlace(followed, position);
        *velocity = RootVelocity(followed);
        Matrix world = followed->local;
        for (const Entity* parent = Entity_GetParent(followed); parent; parent = Entity_GetParent(parent)) {
            Matrix next;
            Matrix_Multiply(next, world, parent->local);
            world = next;
        }
        *front = world.front;
        *top = world.up;
        return;
    }
    float camera[3];
    if (CameraPosition(camera)) *position = Vector{camera[0], camera[1], camera[2]};
}

PlatSoundVec ToVec(const Vector& v) { return PlatSoundVec{v.x, v.y, v.z}; }

// Sends only the parameters flagged as changed to the voice, then clears the four flags.
void Apply(SoundInstance* i) {
    const AudioConstants& c = Constants();
    uint32_t& f = i->params.flags;
    PlatSoundVoice* voice = i->voice;
    // Only buffers made with frequency control take it; the value is kept at 1 Hz or more and
    // rounded.
    if ((f & kSoundFrequencyChanged) && (i->bufferFlags & kPlatSoundFrequency))
        PlatSound_SetFrequency(voice, uint32_t(std::lround(std::max(1.0f, i->params.frequency))));
    if (f & kSoundVolumeChanged) {
        // Channel level times volume percent times 0.1 gives the table index: effects 8 at volume
        // 100 gives 80, and level 10 at volume 150 gives 150, clamped to 100.
        const int level = std::clamp(int(std::lround(ChannelVolume(i) * i->params.volume * 0.1f)), 0, 100);
        PlatSound_SetVolume(voice, A().volumeTable[level]);
    }
    // Pan reaches only 2-D voices.
    if ((f & kSoundPanChanged) && !PlatSound_Is3D(voice)) PlatSound_SetPan(voice, int32_t(std::lround(i->params.pan)));
    if ((f & kSoundPositionChanged) && PlatSound_Is3D(voice) && i->owner) {
        Vector position, velocity;
        Entity* followed = FollowedEntity();
        // The followed object's own sound in first person, with zero pan, sits on the listener;
        // otherwise a nonzero pan moves the place ahead along the velocity by pan times 0.002, so
        // pan 500 adds one whole velocity.
        const bool listenerPlace = i->owner == followed && Camera_IsFirstPerson() && i->params.pan == 0.0f;
        if (listenerPlace) {
            Vector front, top;
            ListenerPlace(&position, &velocity, &front, &top);
        } else {
            WorldPlace(i->owner, &position);
            velocity = RootVelocity(i->owner);
            if (i->params.pan != 0.0f) {
                const float lead = i->params.pan * 0.002f;
                position = Vector{position.x + velocity.x * lead, position.y + velocity.y * lead, position.z + velocity.z * lead};
            }
        }
        PlatSound_SetPosition(voice, ToVec(position));
        PlatSound_SetVelocity(voice, ToVec(velocity));
        // Placed once, the owner is dropped and Detached set, so later updates no longer move or
        // cull it and AudioSys_ReleaseWorldSounds still frees it.
        if (f & kSoundPlaceOnce) {
            PlatSound_SetDistances(voice, c.placeOnceMin, c.placeOnceMax);
            i->owner = nullptr;
            i->state |= kSoundStateDetached;
        } else if (SoundKindOf(f) == 3) {
            PlatSound_SetDistances(voice, c.kind3Min, c.maxDistance);
        } else {
            PlatSound_SetDistances(voice, c.minDistance, c.maxDistance);
        }
    }
    f &= ~(kSoundFrequencyChanged | kSoundVolumeChanged | kSoundPanChanged | kSoundPositionChanged);
}

// A 3-D buffer with frequency and volume control is made for positional or detached sounds when
// 3-D is available; kind 4 gets frequency, pan and volume; all others only pan and volume, so
// Apply skips their frequency.
bool MakeBuffer(SoundInstance* i) {
    const LoadedData d = LoadData(i);
    WaveInfo wave;
    if (!d.data || !Wave_Parse(d.data, d.size, &wave)) {
        ReleaseData(i, d);
        return false;
    }
    uint32_t flags;
    const bool positional = (Positional(i) || (i->state & kSoundStateDetached)) && A().has3D;
    if (positional) flags = kPlatSound3D | kPlatSoundFrequency | kPlatSoundVolume;
    else if (SoundKindOf(i->params.flags) == 4) flags = kPlatSoundFrequency | kPlatSoundPan | kPlatSoundVolume;
    else flags = kPlatSoundPan | kPlatSoundVolume;
    i->voice = PlatSound_CreateBuffer(wave.format, wave.samples, wave.bytes, flags);
    ReleaseData(i, d);
    if (!i->voice) return false;
    i->bufferFlags = flags;
    i->bufferBytes = wave.bytes;
    A().totalBytes += wave.bytes;
    // The instance's rate and its header rate both become the file's rate, which the update's
    // frequency resets use.
    i->sampleRate = uint32_t(wave.format.rate);
    i->header.sampleRate = wave.format.rate;
    return true;
}

// false when the sound cannot start (it is freed by the caller).
bool Start(SoundInstance* i) {
    // A buffer is made only on the first start; in-memory sounds already have theirs from
    // PlayInternal.
    if (!i->voice && !MakeBuffer(i)) return false;
    i->params.volume = float(i->header.volume);
    i->params.frequency = float(i->sampleRate);
    if (i->header.randomPitch != 0) i->params.frequency *= kPitchFactors[Random_Next() % 10];
    // Short sounds play looped; restart = 1 lets the next update keep them, and an update that
    // finds restart at 0 stops them, so they sound on only while something sets restart again.
    if (i->header.mode == kSoundModeShort) i->restart = 1;
    // A start callback's 0 keeps the instance but unstarted, so the next update calls Start again
    // with the same buffer.
    if (i->params.start && !i->params.start(i, 1)) return true;
    i->params.flags |= kSoundFrequencyChanged | kSoundVolumeChanged | kSoundPanChanged | kSoundPositionChanged;
    Apply(i);
    PlatSound_Play(i->voice, i->header.mode == kSoundModeLoop || i->header.mode == kSoundModeShort);
    i->state |= kSoundStatePlaying;
    return true;
}

// Distance, rolloff and doppler factors take entry 0 in first-person views and entry 1 otherwise.
void UpdateListener(const AudioConstants& c) {
    PlatSoundListener l;
    Vector position, velocity, front, top;
    ListenerPlace(&position, &velocity, &front, &top);
    const int view = Camera_IsFirstPerson() ? 0 : 1;
    l.position = ToVec(position);
    l.velocity = ToVec(velocity);
    l.front = ToVec(front);
    l.top = ToVec(top);
    l.distanceFactor = c.distanceFactor[view];
    l.rolloffFactor = c.rolloff[view];
    l.dopplerFactor = c.doppler[view];
    PlatSound_SetListener(l);
}

// "null" without an owner, "NULL ID " when the entity's id no longer matches the one stored at
// play, else the first 8 characters of its name.
void OwnerName(const SoundInstance* i, char out[9]) {
    if (!i->owner) {
        std::snprintf(out, 9, "%s", "null");
    } else if (i->owner->id != i->ownerId) {
        std::snprintf(out, 9, "%s", "NULL ID ");
    } else {
        std::memcpy(out, i->owner->name, 8);
        out[8] = 0;
    }
}

// Three sections, so a sound can show more than once; Copies lists only the instances in chains of
// exactly two.
void DrawPage(DebugScreenPage* page) {
    if (!DebugScreen_IsPageShown(page)) return;
    DebugScreen_ClearPage(page);
    int row = 0;
    auto line = [&](const SoundInstance* i) {
        char owner[9], name[17];
        OwnerName(i, owner);
        std::memcpy(name, i->params.name, 16);
        name[16] = 0;
        DebugScreen_Printf(page, 0, row++, 7, "%16s %16s  %3d    %2d  go_flg(%4x) gc_flg(%4x)", name, owner,
                           int(i->header.priority), int(i->header.maxCopies), unsigned(i->state),
                           unsigned(i->params.flags));
    };
    DebugScreen_Write(page, "Playing Sounds", 0, row++, 7);
    for (SoundInstance* i = A().head; i; i = i->next)
        if (i->state & kSoundStatePlaying) line(i);
    DebugScreen_Write(page, "Copies", 0, row++, 7);
    for (SoundInstance* i = A().head; i; i = i->next)
        if (i->copySlot >= 0 && ChainCount(i->copySlot) == 2) line(i);
    DebugScreen_Write(page, "All Sounds", 0, row++, 7);
    for (SoundInstance* i = A().head; i; i = i->next) line(i);
    A().pageRows = row;
}

}  // namespace

AudioConstants& Audio_Constants() { return Constants(); }
void Audio_ResetConstants() { Constants() = DefaultConstants(); }

// Zeroes the name, flags, pan and callbacks, then sets 11025 Hz and 100 percent.
void SoundParams_Init(SoundParams* params) {
    std::memset(params, 0, sizeof *params);
    params->frequency = 11025.0f;
    params->volume = 100.0f;
}

void SoundHeader_Init(SoundHeader* header) {
    std::memcpy(header->magic, "GAS0", 4);
    header->priority = 50;
    header->maxCopies = 4;
    header->mode = 0;
    header->volume = 100;
    header->randomPitch = -1;
    header->sampleRate = 11025;
}

// Levels outside 0..100 are clamped.
int32_t AudioSys_VolumeTable(int level) { return A().volumeTable[std::clamp(level, 0, 100)]; }

// Reopens when already open; returns 0 with open left false, so every play returns null, when
// sound is switched off or the device fails.
int AudioSys_Init(WindowHandle) {
    AudioState& a = A();
    if (a.open) AudioSys_Shutdown();
    const CmdLineGlobals& cmd = CmdLine_Globals();
    if (cmd.noDirectSound) return 0;
    if (!PlatSound_Open(!cmd.noDirectSound3D, Constants().primaryRate)) return 0;
    a.open = true;
    a.has3D = PlatSound_Has3D();
    a.paused = false;
    a.totalBytes = 0;
    a.volumeTable[0] = -10000;
    // Level i gives 100 * log2(i / 100), truncated, times 4: level 100 gives 0 and level 50 about
    // -400, while level 0 is fixed at -10000.
    for (int i = 1; i <= 100; ++i) a.volumeTable[i] = int32_t(std::trunc(100.0 / std::log(2.0) * std::log(i * 0.01))) * 4;
    const uint8_t* def = PlayerDef();
    a.max3D = def ? PlayerDef_ClampByteOf(def, kPlayerDefOffChannels, 1, 8) : 8;
    // -1 for each level takes the player's settings.
    AudioSys_SetVolumes(-1, -1, -1);
    CDAudio_Open();
    ResetSlots();
    // The debug page is added once; AudioSys_Reset keeps it.
    if (!a.page || a.page->draw != DrawPage) a.page = DebugScreen_AddPage(DrawPage);
    return 1;
}

bool AudioSys_IsOpen() { return A().open; }

void AudioSys_Shutdown() {
    AudioState& a = A();
    if (!a.open) return;
    AudioSys_StopAll();
    Debug_Printf("AudioSys - minFreeCopies(%d)\n", a.minFree);
    CDAudio_Stop();
    CDAudio_Close();
    PlatSound_Close();
    a.open = false;
}

namespace {

// The new instance is first pushed at the head so every refusal can unlink it the same way; the
// checks run in order, and a sound that passes is moved into priority place and given a slot right
// after its name's chain.
SoundInstance* PlayInternal(const char* name, Entity* owner, const SoundParams* params, const SoundHeader* header,
                            const uint8_t* data, size_t size) {
    AudioState& a = A();
    if (!a.open) return nullptr;
    auto* i = new SoundInstance{};
    i->next = a.head;
    a.head = i;
    i->copySlot = -1;
    if (params) i->params = *params;
    else SoundParams_Init(&i->params);
    SoundHeader_Init(&i->header);
    i->owner = owner;
    i->ownerId = owner ? owner->id : 0;
    if (data) {
        i->state |= kSoundStateInMemory;
        i->data = data;
        i->dataSize = size;
    }
    // An owner with flag bit 0x10 makes the sound 2-D.
    if (owner && (owner->flags & 0x10)) i->params.flags |= kSoundNo3D;
    if (!a.has3D) i->params.flags |= kSoundNo3D;
    // Skipped for a null name or one that already is the instance's own field; otherwise copied
    // zero-padded.
    if (name && name != i->params.name) {
        std::memset(i->params.name, 0, sizeof i->params.name);
        Text_CopyFixed(i->params.name, sizeof i->params.name, name);
    }
    // A sound on neither channel goes on the effects channel.
    if (!(i->params.flags & (kSoundEffects | kSoundVoice))) i->params.flags |= kSoundEffects;
    auto refuse = [&]() -> SoundInstance* {
        Unlink(i);
        FreeNow(i);
        delete i;
        return nullptr;
    };
    if (i->params.name[0] == 0) return refuse();
    WaveInfo wave;
    const LoadedData d = LoadData(i);
    const bool parsed = d.data && Wave_Parse(d.data, d.size, &wave);
    ReleaseData(i, d);
    if (!parsed) return refuse();
    MergeHeader(&i->header, wave.header, header);
    if (SoundKindOf(i->params.flags) == 3)
        i->header.volume = int32_t(std::lround(float(i->header.volume) * Constants().kind3VolumeFactor));
    // Loops are not refused for distance here, so they can start once they come within range.
    if (Positional(i) && i->header.mode != kSoundModeLoop && DistanceSquaredToCamera(i) > kCullDistanceSquared)
        return refuse();
    // A channel at level 0 refuses its sounds outright.
    if (ChannelVolume(i) == 0) return refuse();
    if (a.freeSlot < 0) {
        Debug_Printf("LinkCopy out of copies\n");
        return refuse();
    }
    const int chain = FindChain(i);
    // Loops ignore the copy cap; with maxCopies 4 and four live copies of a name, a fifth one-shot
    // is refused.
    if (i->header.mode != kSoundModeLoop && chain >= 0 && ChainCount(chain) >= i->header.maxCopies) return refuse();
    // Only in-memory sounds get their buffer now; file sounds get theirs at first start.
    if ((i->state & kSoundStateInMemory) && !MakeBuffer(i)) return refuse();
    PlaceByPriority(i);
    // Link into the chain of its name.
    const int s = a.freeSlot;
    a.freeSlot = a.slots[s].next;
    a.slots[s] = CopySlot{-1, -1, 0, i};
    // Inserted directly after the found slot, so the chain's head stays where it was.
    if (chain >= 0) {
        a.slots[s].prev = chain;
        a.slots[s].next = a.slots[chain].next;
        if (a.slots[chain].next >= 0) a.slots[a.slots[chain].next].prev = s;
        a.slots[chain].next = s;
    }
    i->copySlot = s;
    a.minFree = std::min(a.minFree, FreeSlotCount());
    // A sound played while paused starts paused, and the update passes over it until
    // AudioSys_ResumeAll.
    if (a.paused) i->state |= kSoundStatePaused;
    return i;
}

}  // namespace

SoundInstance* Sound_Play(const char* name, Entity* owner, const SoundParams* params, const SoundHeader* header) {
    return PlayInternal(name, owner, params, header, nullptr, 0);
}

SoundInstance* Sound_PlayData(const void* data, size_t size, float frequency, float volume, float pan) {
    AudioState& a = A();
    if (!a.open || !data) return nullptr;
    SoundParams params;
    SoundParams_Init(&params);
    std::snprintf(params.name, sizeof params.name, "%d.wav", a.dataCounter);
    a.dataCounter = a.dataCounter >= 100 ? 0 : a.dataCounter + 1;
    params.frequency = frequency;
    params.volume = volume;
    params.pan = pan;
    // The start takes the header's volume, so the caller's volume goes there.
    SoundHeader header;
    // Every field at -1 takes the file's values, except priority, whose 0 adds nothing, and the
    // caller's volume.
    std::memset(&header, 0xFF, sizeof header);
    header.priority = 0;
    header.volume = int32_t(std::lround(volume));
    return PlayInternal(params.name, nullptr, &params, &header, static_cast<const uint8_t*>(data), size);
}

uint32_t Sound_FileMilliseconds(const char* name) {
    if (!name || !name[0] || !Cache_ItemExists(name)) return 0;
    const auto* data = static_cast<const uint8_t*>(Cache_UseItem(name));
    if (!data) return 0;
    WaveInfo wave;
    uint32_t ms = 0;
    if (Wave_Parse(data, Cache_GetItemSize(name), &wave)) {
        // For 16-bit mono at 22050 Hz, perSecond is 44100 bytes; 44101 bytes give (44101000 +
        // 44099) / 44100 = 1001 ms, rounded up.
        const uint64_t frameBytes = uint64_t(wave.format.channels) * uint64_t(wave.format.bits / 8);
        const uint64_t perSecond = frameBytes * uint64_t(wave.format.rate);
        if (perSecond > 0) ms = uint32_t((uint64_t(wave.bytes) * 1000u + perSecond - 1) / perSecond);  // never short
    }
    Cache_UnlockItem(name);
    return ms;
}

void Sound_Stop(SoundInstance* instance) {
    // The handle is checked against the list first, so a pointer no longer held is not freed
    // again.
    if (Sound_IsLive(instance)) FreeInstance(instance);
}

bool Sound_IsLive(const SoundInstance* instance) {
    if (!instance) return false;
    // Compares pointers only; a marked record counts as not live.
    for (SoundInstance* i = A().head; i; i = i->next)
        if (i == instance) return !(i->state & kSoundStateFreed);
    return false;
}

SoundInstance* Sound_Find(const char* name, Entity* owner) {
    for (SoundInstance* i = A().head; i; i = i->next) {
        // The owner must match exactly, null included; a null name matches any sound of that
        // owner, and the first in priority order is returned.
        if ((i->state & kSoundStateFreed) || i->owner != owner) continue;
        if (!name || Text_CompareNoCaseN(i->params.name, name, sizeof i->params.name) == 0) return i;
    }
    return nullptr;
}

void Sound_StopData(const void* data) {
    // Only the first live instance on that data is stopped.
    for (SoundInstance* i = A().head; i; i = i->next)
        if (!(i->state & kSoundStateFreed) && (i->state & kSoundStateInMemory) && i->data == data) {
            FreeInstance(i);
            return;
        }
}

bool Sound_IsPlayingData(const void* data) {
    for (SoundInstance* i = A().head; i; i = i->next)
        if (!(i->state & kSoundStateFreed) && (i->state & kSoundStateInMemory) && i->data == data) return true;
    return false;
}

// Per frame: the listener is refreshed if asked and 3-D is on, running counts are cleared, then
// the walk handles each live instance once.
void AudioSys_Update(int updateListener) {
    AudioState& a = A();
    CDAudio_Recheck();
    if (!a.open) return;
    const AudioConstants& c = Constants();
    const bool listener = updateListener && a.has3D;
    if (listener) UpdateListener(c);
    for (CopySlot& s : a.slots) s.running = 0;
    bool applied = false;
    int kept3D = 0;
    ++a.walking;
    for (SoundInstance* i = a.head; i; i = i->next) {
        if (i->state & kSoundStateFreed) continue;
        // An owner whose id changed since the play frees its sound.
        if (i->owner && i->owner->id != i->ownerId) {
            FreeInstance(i);
            continue;
        }
        if (i->state & kSoundStatePaused) continue;
        if (Positional(i)) {
            // Kept copies are counted per name through the chain head; the list's priority order
            // decides which ones stay, so with maxCopies 2 and three copies in range the third in
            // list order is culled.
            int& running = a.slots[ChainHead(i->copySlot)].running;
            const bool culled = DistanceSquaredToCamera(i) > kCullDistanceSquared || kept3D >= a.max3D ||
                                running >= i->header.maxCopies;
            if (culled) {
                if (i->state & kSoundStatePlaying) {
                    PlatSound_Stop(i->voice);
                    i->state &= ~kSoundStatePlaying;
                }
                // Culled loops are stopped but kept, and Start restarts them on a later update
                // once they are not culled.
                if (i->header.mode != kSoundModeLoop) FreeInstance(i);
                continue;
            }
            ++kept3D;
            ++running;
        }
        if (!(i->state & kSoundStatePlaying)) {
            // A failed start frees the instance.
            if (!Start(i)) FreeInstance(i);
            else applied = true;
            continue;
        }
        if (i->header.mode == kSoundModeShort) {
            if (i->restart) i->restart = 0;
            else PlatSound_Stop(i->voice);
        }
        if (!PlatSound_IsPlaying(i->voice)) {
            if (i->params.end) {
                // An end callback's 0 leaves the instance as it is; one that freed it is skipped.
                if (!i->params.end(i, 3)) continue;
                if (i->state & kSoundStateFreed) continue;
            }
            // An ended loop only loses Playing, so the next update starts it again.
            if (i->header.mode == kSoundModeLoop) {
                i->state &= ~kSoundStatePlaying;
            } else {
                FreeInstance(i);
            }
            continue;
        }
        if (i->owner) i->params.flags |= kSoundPositionChanged;
        // Volume goes back to the header's each update and frequency to the file rate unless
        // randomPitch is 1; the update callback may change them before Apply.
        i->params.volume = float(i->header.volume);
        if (i->header.randomPitch != 1) i->params.frequency = float(i->sampleRate);
        i->params.flags |= kSoundVolumeChanged | kSoundFrequencyChanged;
        if (i->params.update && !i->params.update(i, 2)) continue;
        Apply(i);
        applied = true;
    }
    --a.walking;
    // Only the outermost walk reaps, so an update reached from a callback leaves the list intact.
    if (a.walking == 0) ReapFreed();
    // The mixer hears the clock at every update; OpenAL gets the 3-D batch.
    (void)applied;
    PlatSound_Commit();
    if (a.page) DrawPage(a.page);
}

// Sounds flagged to survive a pause are stopped and marked Paused; all others are freed.
void AudioSys_PauseAll() {
    AudioState& a = A();
    if (!a.open || a.paused) return;
    a.paused = true;
    for (SoundInstance* i = a.head; i;) {
        SoundInstance* next = i->next;
        if (!(i->state & kSoundStateFreed)) {
            if (i->params.flags & kSoundSurvivesPause) {
                if (i->voice) PlatSound_Stop(i->voice);
                i->state = (i->state & ~kSoundStatePlaying) | kSoundStatePaused;
            } else {
                FreeInstance(i);
            }
        }
        i = next;
    }
}

void AudioSys_ResumeAll() {
    AudioState& a = A();
    if (!a.open) return;
    a.paused = false;
    // Clearing Paused leaves them not playing, so the next update starts them again through Start.
    for (SoundInstance* i = a.head; i; i = i->next) i->state &= ~kSoundStatePaused;
}

void AudioSys_StopAll() {
    AudioState& a = A();
    RadioVoice_Clear(0);
    // next is read before each free, since outside a walk the record is deleted.
    for (SoundInstance* i = a.head; i;) {
        SoundInstance* next = i->next;
        FreeInstance(i);
        i = next;
    }
    a.totalBytes = 0;
    a.paused = false;
}

void AudioSys_ReleaseWorldSounds() {
    for (SoundInstance* i = A().head; i;) {
        SoundInstance* next = i->next;
        // Owned and place-once sounds go; plain 2-D sounds stay.
        if (i->owner || (i->state & kSoundStateDetached)) FreeInstance(i);
        i = next;
    }
}

void AudioSys_SetVolumes(int cd, int effects, int voice) {
    AudioState& a = A();
    const uint8_t* def = PlayerDef();
    // -2 keeps the level, -1 reads the player record's byte at 80, 81 or 82 (or keeps the level
    // without a record), and every result is clamped to 0..10.
    auto level = [&](int value, int offset, int& slot) {
        if (value == -2) return;
        if (value == -1) value = def ? def[offset] : slot;
        slot = std::clamp(value, 0, 10);
    };
    level(cd, 80, a.cd);
    if (cd != -2) CDAudio_SetVolume(uint32_t(a.cd));
    level(effects, 81, a.effects);
    level(voice, 82, a.voice);
}

// Negatives become 0, which culls every positional sound.
void AudioSys_SetMax3DSounds(int count) { A().max3D = std::max(0, count); }
int AudioSys_Max3DSounds() { return A().max3D; }
int AudioSys_CdVolume() { return A().cd; }
int AudioSys_EffectsVolume() { return A().effects; }
int AudioSys_VoiceVolume() { return A().voice; }
uint32_t AudioSys_TotalBytes() { return A().totalBytes; }
SoundInstance* AudioSys_First() { return A().head; }

// Deletes every instance directly without marking, closes the device and puts all state back to
// its start values except the debug page.
void AudioSys_Reset() {
    AudioState& a = A();
    a.walking = 0;
    for (SoundInstance* i = a.head; i;) {
        SoundInstance* next = i->next;
        FreeNow(i);
        delete i;
        i = next;
    }
    a.head = nullptr;
    PlatSound_Close();
    DebugScreenPage* page = a.page;
    a = AudioState{};
    a.page = page;
    Audio_ResetConstants();
}
GV_STATE_RESET(Sound, AudioSys_Reset);
