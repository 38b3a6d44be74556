/*
 * Binds entities to textures by name. A fixed table of records, one per texture or frame-list
 * name, lists each name's frames, and a binding on an entity selects one frame and holds a
 * texture-cache reference on it. TexMgr_BindEntity acquires the record, starts an animation when
 * the frame list asks for one, and loads the selected frame. Animations are nodes ticked by
 * TexAnim_UpdateAll; each advances its frame over time and switches the binding through
 * TexMgr_SetFrame, which releases the old frame before loading the new one. Records, bindings and
 * animations are file-wide state, and TexMgr_InstallServices connects unbinding and cache loads to
 * the rest of the program.
 */
#include "render/texmgr.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/filecache.h"
#include "core/helpers.h"
#include "core/seams/render.h"
#include "render/texcache.h"

namespace {

// ---- records ----------------------------------------------------------------------------------

TexMapRecord g_records[kTexMapRecords];
// Record lists are linked by index through next and end at -1. Both heads are -1 only before the
// first ResetRecords, since a full table still has used records.
int32_t g_usedHead = -1;
int32_t g_freeHead = -1;

// At most 15 characters, so the name and its terminator fit a 16-byte field.
bool NameFits(const char* name) { return name && name[0] && std::strlen(name) <= kTextureNameLength; }

bool HasMapExtension(const char* name) {
    // Only the last extension counts, in any case: "Sky.MAP" is a single image and "a.map.lst" is
    // not.
    const char* dot = std::strrchr(name, '.');
    return dot && Text_CompareNoCase(dot, ".map") == 0;
}

int32_t FrameCount(const TexMapRecord* r) {
    if (!r || r->dimensionCount < 1 || r->dimensionCount > 3) return 0;
    // The last product is the total frame count. An out-of-range dimension count gives 0 frames.
    return r->dimensionProducts[r->dimensionCount - 1];
}

void FreeFrameTable(TexMapRecord& r) {
    delete[] r.frameNames;
    r.frameNames = nullptr;
}

void ResetRecords() {
    for (int i = 0; i < kTexMapRecords; ++i) {
        // Frame tables are freed before the records are cleared, then records are chained 0, 1,
        // ... to -1 on the free list.
        FreeFrameTable(g_records[i]);
        g_records[i] = TexMapRecord{};
        g_records[i].next = i + 1 < kTexMapRecords ? i + 1 : -1;
    }
    g_freeHead = 0;
    g_usedHead = -1;
}

// Fills a record from its file; false (users -1) when the frame list cannot be had.
bool FillRecord(TexMapRecord& r, const char* name) {
    std::memcpy(r.name, name, std::strlen(name) + 1);
    // A ".map" name becomes a one-frame record showing itself, with rate and flags left at 0, so
    // it never animates.
    if (HasMapExtension(name)) {
        r.dimensionCount = 1;
        r.dimensionProducts[0] = r.dimensionProducts[1] = r.dimensionProducts[2] = 1;
        r.frameNames = new (std::nothrow) char[1][16]{};
        if (!r.frameNames) return false;
        std::memcpy(r.frameNames[0], name, std::strlen(name) + 1);
        r.users = 1;
        return true;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(Cache_UseItem(name));
    if (!bytes) return false;
    size_t size = Cache_GetItemSize(name);
    FrameList list{};
    // Read twice: first without names to learn the frame count, then to fill the table sized from
    // it.
    bool ok = FrameList_Read(bytes, size, &list, nullptr);
    if (ok) {
        r.frameNames = new (std::nothrow) char[static_cast<size_t>(list.frameCount)][16]{};
        ok = r.frameNames && FrameList_Read(bytes, size, &list, r.frameNames);
    } else {
        Error_Warning("Error: frame list %s is damaged", name);
    }
    // The list is unlocked on every path, successful or not.
    Cache_UnlockItem(name);
    if (!ok) {
        FreeFrameTable(r);
        return false;
    }
    r.dimensionCount = list.dimensionCount;
    std::memcpy(r.dimensionProducts, list.dimensionProducts, sizeof r.dimensionProducts);
    r.frameRate = list.frameRate;
    r.flags = list.flags;
    r.users = 1;
    return true;
}

// ---- entity bindings --------------------------------------------------------------------------

struct TexBinding {
    char name[16];
    // Points into g_records and is shared by every binding of the same name.
    TexMapRecord* record;
    uint32_t selector;  // low 16 bits: frame; high 16 bits: row
    // The name given to TexCache_Load, kept so the release uses the same name.
    char frameName[16];
    // A non-null image carries one cache reference on frameName.
    TextureImage* image;
};

TexBinding* BindingOf(const Entity* e) { return e ? static_cast<TexBinding*>(e->texture) : nullptr; }

// Loads the frame the selector names into the binding.
void LoadCurrentFrame(TexBinding* b) {
    // Cleared first, so a missing record, table or frame leaves no image. The caller must already
    // have released the previous frame. Only the low 16 bits pick the frame.
    b->image = nullptr;
    TexMapRecord* r = b->record;
    int32_t index = static_cast<int32_t>(b->selector & 0xFFFF);
    if (!r || !r->frameNames || index >= FrameCount(r)) return;
    std::memcpy(b->frameName, r->frameNames[index], sizeof b->frameName);
    b->image = TexCache_Load(b->frameName);
}

void ReleaseCurrentFrame(TexBinding* b) {
    if (b->image) TexCache_Release(b->frameName);
    b->image = nullptr;
}

// The end of a played-once texture animation releases its entity.
void ReleaseEntityAtEnd(Entity* entity, const char*) {
    // The entity's table record is reset through the services before the entity itself is
    // released.
    if (EntityTableRecord* record = Entities_FindRecord(entity)) Objkr_Services().resetCache(record);
    Entity_Release(entity);
}

// ---- animations -------------------------------------------------------------------------------

struct TexAnimState {
    // Clock time of the next step, advanced by period for each step taken.
    float nextTime;
    float period;
    int frames;
    int current;
    int start;
    int mode;
    // Called only by played-once animations, when they pass their last frame.
    TexAnimEndFn end;
    bool stopped;
};

// One running animation of an entity's named texture. It holds a reference on the entity, dropped
// when freed with dropReference.
struct TexAnimNode {
    Entity* entity;
    char name[16];
    void (*callback)(TexAnimNode* node);
    TexAnimState* data;
    TexAnimNode* prev;
    TexAnimNode* next;
};

TexAnimNode* g_animHead = nullptr;
TexAnimNode* g_walkNext = nullptr;  // the node a walk visits next, kept valid across removals

void FreeNode(TexAnimNode* node, bool dropReference) {
    // Moving the walk pointer past a freed node lets TexAnim_UpdateAll go on even when a tick
    // frees the node it would visit next.
    if (g_walkNext == node) g_walkNext = node->next;
    if (node->prev) node->prev->next = node->next;
    else g_animHead = node->next;
    if (node->next) node->next->prev = node->prev;
    // The entity is read before the node is deleted, so the unref can come last.
    Entity* entity = node->entity;
    delete node->data;
    delete node;
    if (dropReference) Entity_Unref(entity);
}

bool SameName(const char* a, const char* b) { return std::strncmp(a, b, 16) == 0; }

void TexAnimTick(TexAnimNode* node) {
    TexAnimState* s = node->data;
    if (!s || s->stopped) return;
    float now = Clock_GetElapsed();
    int steps = 0;
    // One frame step per elapsed period: period 0.1, nextTime 1.0 and now 1.25 take three steps
    // and leave nextTime at 1.3.
    while (now > s->nextTime) {
        // A long pause is not replayed frame by frame: the clock is caught up at once.
        if (++steps > 4096) {
            s->nextTime = now + s->period;
            break;
        }
        s->nextTime += s->period;
        if (s->mode == kTexAnimForward) {
            // Forward wraps from the last frame to 0, and backward from 0 to the last.
            s->current = s->current + 1 >= s->frames ? 0 : s->current + 1;
        } else if (s->mode == kTexAnimBackward) {
            s->current = s->current - 1 < 0 ? s->frames - 1 : s->current - 1;
        } else if (s->current + 1 < s->frames) {
            ++s->current;
        } else {
            // A played-once animation stops on its last frame. With an end callback, the node is
            // freed after the call and the frame is not set again.
            s->stopped = true;
            if (s->end) {
                // node->name may fill all 16 bytes and the node is freed right after, so the
                // callback gets a terminated copy.
                char name[17] = {};
                std::memcpy(name, node->name, 16);
                Entity* entity = node->entity;
                s->end(entity, name);
                FreeNode(node, true);
                return;
            }
            break;
        }
    }
    // Row 0 keeps the binding's row. An unchanged frame makes TexMgr_SetFrame do nothing.
    TexMgr_SetFrame(node->entity, node->name, 0, s->current, true);
}

void TexAnimAdd(Entity* entity, const char* name, TexAnimState* state) {
    // A new animation of the same entity and name replaces the old one.
    TexAnim_Remove(entity, name);
    Entity_AddRefTree(entity);
    TexAnimNode* node = new TexAnimNode{};
    node->entity = entity;
    Text_CopyFixed(node->name, sizeof node->name, name);
    node->callback = TexAnimTick;
    node->data = state;
    // New nodes go to the head, so one added during TexAnim_UpdateAll is first ticked on the next
    // walk.
    node->next = g_animHead;
    if (g_animHead) g_animHead->prev = node;
    g_animHead = node;
}

// Refuses frame counts below 1 and periods that are zero, negative, infinite or NaN.
bool UsableTiming(float period, int frames) { return frames > 0 && std::isfinite(period) && period > 0.0f; }

}  // namespace

// ---- frame lists ------------------------------------------------------------------------------

bool FrameList_Read(const uint8_t* bytes, size_t size, FrameList* out, char (*names)[16]) {
    if (!bytes || !out || size < kFrameListHeaderSize) return false;
    int32_t n = Bytes_I32(bytes + 20);
    if (n < 1 || n > 3) return false;
    int64_t dims[3];
    for (int i = 0; i < n; ++i) {
        dims[i] = Bytes_I32(bytes + 24 + 4 * i);
        if (dims[i] < 1 || dims[i] > kFrameListMaxFrames) return false;
    }
    FrameList list{};
    list.dimensionCount = n;
    int64_t product = 1;
    // dimensionProducts[i] is the product of the last i+1 sizes and stays at the total past the
    // dimension count. Sizes 3 and 4 give 4, 12, 12, so 12 frames.
    for (int i = 0; i < 3; ++i) {
        if (i < n) product *= dims[n - 1 - i];
        // Checked after each multiply, so the product stays within kFrameListMaxFrames and fits 32
        // bits.
        if (product > kFrameListMaxFrames) return false;
        list.dimensionProducts[i] = static_cast<int32_t>(product);
    }
    list.frameCount = list.dimensionProducts[n - 1];
    // Every frame's name slot must be inside the file.
    if (size - kFrameListHeaderSize < static_cast<size_t>(list.frameCount) * kFrameListNameSize) return false;
    uint32_t rateBits = static_cast<uint32_t>(Bytes_I32(bytes + 40));
    // The rate's 32 bits are copied into the float unchanged.
    std::memcpy(&list.frameRate, &rateBits, sizeof list.frameRate);
    list.flags = static_cast<uint32_t>(Bytes_I32(bytes + 44));
    if (names) {
        for (int32_t i = 0; i < list.frameCount; ++i) {
            const char* src = reinterpret_cast<const char*>(bytes + kFrameListHeaderSize + kFrameListNameSize * i);
            size_t length = strnlen(src, kFrameListNameSize);
            // Each name is zero-filled, cut at its first zero within kFrameListNameSize bytes,
            // then given ".map".
            std::memset(names[i], 0, 16);
            std::memcpy(names[i], src, length);
            std::memcpy(names[i] + length, ".map", 4);
        }
    }
    *out = list;
    return true;
}

// ---- records ----------------------------------------------------------------------------------

void TexMgr_Init() {
    // The cache is emptied before the records are reset.
    TexCache_Reset();
    ResetRecords();
}

void TexMap_FreeAll() {
    // Frame tables are freed while records keep their names and users, so bound entities then load
    // no frame. Every cache entry, bound or not, is freed afterwards.
    for (TexMapRecord& r : g_records) FreeFrameTable(r);
    TexCache_PurgeAll();
}

TexMapRecord* TexMap_Acquire(const char* name) {
    if (!name || !name[0]) return nullptr;
    if (!NameFits(name)) {
        Error_Warning("Error: texture name %s is too long", name);
        return nullptr;
    }
    if (g_freeHead < 0 && g_usedHead < 0) ResetRecords();  // first use before any mission start
    for (int32_t i = g_usedHead; i >= 0; i = g_records[i].next) {
        TexMapRecord& r = g_records[i];
        if (std::strncmp(r.name, name, sizeof r.name) != 0) continue;
        // A record whose fill failed keeps users -1 and refuses its name until the table is reset,
        // so a bad file is read only once.
        if (r.users < 0) return nullptr;
        ++r.users;
        return &r;
    }
    if (g_freeHead < 0) {
        Error_Warning("Error: texture map table full, %s not bound", name);
        return nullptr;
    }
    int32_t index = g_freeHead;
    TexMapRecord& r = g_records[index];
    g_freeHead = r.next;
    // The record moves from the free list to the used list even when filling fails, to remember
    // the failure. Nothing returns a record to the free list before a reset.
    r = TexMapRecord{};
    bool ok = FillRecord(r, name);
    if (!ok) r.users = -1;
    r.next = g_usedHead;
    g_usedHead = index;
    return ok ? &r : nullptr;
}

int TexMap_UsedCount() {
    int n = 0;
    for (int32_t i = g_usedHead; i >= 0; i = g_records[i].next) ++n;
    return n;
}

// ---- entities ---------------------------------------------------------------------------------

TextureImage* TexMgr_BindEntity(Entity* entity, const char* name) {
    if (!entity) return nullptr;
    TexBinding* b = BindingOf(entity);
    // A binding that already has an image returns it without taking another cache reference.
    if (b && b->image) return b->image;
    if (!b) {
        if (!name || !name[0]) return nullptr;
        if (!NameFits(name)) {
            Error_Warning("Error: texture name %s is too long", name);
            return nullptr;
        }
        b = new (std::nothrow) TexBinding{};
        if (!b) return nullptr;
        std::memcpy(b->name, name, std::strlen(name) + 1);
        entity->texture = b;
    }
    // Without a record (a new binding, or an earlier failed acquire), the record is acquired again
    // and the selector restarts at 0.
    if (!b->record) {
        TexMapRecord* r = TexMap_Acquire(b->name);
        if (!r) return nullptr;
        b->record = r;
        b->selector = 0;
        b->image = nullptr;
        if ((r->flags & kTexMapAnimated) && r->frameRate > 0.0f) {
            // A rate of 10 gives a period of 0.1 seconds. The animation covers
            // dimensionProducts[0] frames, the size of the last dimension. A non-cycling one
            // releases its entity when it ends.
            float period = 1.0f / r->frameRate;
            int frames = r->dimensionProducts[0];
            if (r->flags & kTexMapCycling)
                TexAnim_StartCycle(entity, b->name, period, 0, frames, true);
            else
                TexAnim_StartOnce(entity, b->name, period, 0, frames, ReleaseEntityAtEnd);
        }
    }
    LoadCurrentFrame(b);
    return b->image;
}

void TexMgr_UnbindEntity(Entity* entity) {
    TexBinding* b = BindingOf(entity);
    if (!b) return;
    ReleaseCurrentFrame(b);
    // Users drop only while positive, so a failed record stays at -1.
    if (b->record && b->record->users > 0) --b->record->users;
    delete b;
    entity->texture = nullptr;
}

void TexMgr_UnbindEntityHook(Entity* entity) { TexMgr_UnbindEntity(entity); }

void TexMgr_CopyBinding(const Entity* from, Entity* to) {
    if (!from || !to || from == to) return;
    TexMgr_UnbindEntity(to);
    const TexBinding* source = BindingOf(from);
    if (!source) return;
    // The copy shares the source's record pointer and counts as one more user.
    TexBinding* b = new (std::nothrow) TexBinding(*source);
    if (!b) return;
    if (b->record && b->record->users >= 0) ++b->record->users;
    // The copy holds its own reference on the frame it shows.
    if (source->image) b->image = TexCache_Load(b->frameName);
    to->texture = b;
}

void TexMgr_SetFrame(Entity* entity, const char*, int row, int frame, bool load) {
    TexBinding* b = BindingOf(entity);
    if (!b || !b->record) return;
    // Row 0 keeps the current row, and row n stores n - 1 in the high half. Row 2, frame 5 gives
    // 0x00010005.
    uint32_t upper = row != 0 ? (static_cast<uint32_t>(row - 1) & 0xFFFFu) << 16 : (b->selector & 0xFFFF0000u);
    uint32_t selector = upper | (static_cast<uint32_t>(frame) & 0xFFFFu);
    // An unchanged selector changes nothing, so the shown frame is not released and reloaded.
    if (selector == b->selector) return;
    ReleaseCurrentFrame(b);
    b->selector = selector;
    // With load false, no frame is held until TexMgr_BindEntity loads it.
    if (load) LoadCurrentFrame(b);
}

bool TexMgr_GetBinding(const Entity* entity, TexBindingInfo* out) {
    const TexBinding* b = BindingOf(entity);
    if (!b || !out) return false;
    *out = TexBindingInfo{b->record, b->selector, b->image, b->frameName};
    return true;
}

// ---- animations -------------------------------------------------------------------------------

void TexAnim_Init() {
    // Nodes left from an earlier mission point at entities that are gone: free them only.
    while (g_animHead) FreeNode(g_animHead, false);
}

namespace {
// A new animation's state: its first step one period from now, at the start frame (the first
// frame for a start out of range).
TexAnimState* NewAnimState(float period, int start, int frames, TexAnimMode mode) {
    TexAnimState* s = new TexAnimState{};
    s->nextTime = Clock_GetElapsed() + period;
    s->period = period;
    s->frames = frames;
    s->current = start >= 0 && start < frames ? start : 0;
    s->start = s->current;
    s->mode = mode;
    return s;
}
}  // namespace

void TexAnim_StartCycle(Entity* entity, const char* name, float period, int start, int frames, bool forward) {
    // Bad input starts nothing and leaves any existing animation in place.
    if (!entity || !NameFits(name) || !UsableTiming(period, frames)) return;
    TexAnimAdd(entity, name, NewAnimState(period, start, frames, forward ? kTexAnimForward : kTexAnimBackward));
}

void TexAnim_StartOnce(Entity* entity, const char* name, float period, int start, int frames,
                       TexAnimEndFn endCallback) {
    // A null end callback leaves the node stopped on its last frame.
    if (!entity || !NameFits(name) || !UsableTiming(period, frames)) return;
    TexAnimState* s = NewAnimState(period, start, frames, kTexAnimOnce);
    s->end = endCallback;
    TexAnimAdd(entity, name, s);
}

void TexAnim_Remove(Entity* entity, const char* name) {
    if (!name) return;
    for (TexAnimNode* node = g_animHead; node;) {
        // The next node is saved before freeing, because every match is removed.
        TexAnimNode* next = node->next;
        if (node->entity == entity && SameName(node->name, name)) FreeNode(node, true);
        node = next;
    }
}

// Unlike TexAnim_Init, this drops each node's entity reference.
void TexAnim_FreeAll() {
    while (g_animHead) FreeNode(g_animHead, true);
}

void TexAnim_UpdateAll() {
    // Advances through g_walkNext rather than node->next, because a tick may free its own node or
    // the next one.
    for (TexAnimNode* node = g_animHead; node; node = g_walkNext) {
        g_walkNext = node->next;
        if (!Entity_UnrefIfShared(node->entity)) {
            FreeNode(node, false);  // the entity was released; its reference is gone already
            continue;
        }
        node->callback(node);
    }
    g_walkNext = nullptr;
}

int TexAnim_Count() {
    int n = 0;
    for (TexAnimNode* node = g_animHead; node; node = node->next) ++n;
    return n;
}

int TexAnim_CurrentFrame(const Entity* entity, const char* name) {
    for (TexAnimNode* node = g_animHead; node; node = node->next)
        if (node->entity == entity && name && SameName(node->name, name)) return node->data->current;
    return -1;
}

// ---- installation -----------------------------------------------------------------------------

void TexMgr_InstallServices() {
    Objkr_Services().unbindTexture = TexMgr_UnbindEntityHook;
    // The load hook discards the returned image and keeps only the reference TexCache_Load takes.
    TexCache_SetHooks([](const char* name) { TexCache_Load(name); }, TexCache_Release);
}
