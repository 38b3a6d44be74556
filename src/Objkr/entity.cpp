#include "Objkr/entity.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Objkr/bspcache.h"
#include "Objkr/entitysvc.h"
#include "Objkr/geometry.h"
#include "Objkr/parentmemo.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/playerdef.h"
#include "platform/statereset.h"

namespace {

// ---- neighbours' stand-ins -----------------------------------------------------------------

// Nothing is bound before the renderer installs its texture binder (TexMgr_InstallServices).
void StandInUnbindTexture(Entity* entity) { entity->texture = nullptr; }
// Until the renderer installs its light table (Light_InstallServices) there is no light to forget.
void StandInRemoveLight(Entity*) {}
// Until the terrain installs its light map (Terrain_InstallSeam) there is no ground to darken.
void StandInDarken(Entity*) {}
// Until the camera installs its own (Camera_InstallSeam) no camera follows the user or has
// projections to rebuild.
void StandInCameraSetUser(EntityTableRecord*, EntityTableRecord*) {}
void StandInCameraReset(int) {}
// The two detail options the renderer keeps in the player settings: the first for dynamic
// entities, the second for the others.
bool PlayerDefDetailOption(int dynamic) {
    // A nonzero byte at the chosen offset of the player record means the option is on.
    return PlayerDef_Record()[dynamic ? kPlayerDefOffRenderOption : kPlayerDefOffRenderOption2] != 0;
}
// Until the object layer installs its own (GameObjects_InstallSeam): no owner carries a flag.
uint32_t StandInOwnerFlags(void*) { return 0; }
float FrameClockTime() { return Clock_GetFrameTime(); }
// Attached records are handed over as C-heap allocations.
void FreeAttachedWithHeap(void* attached) { std::free(attached); }

// Filled in the member order of EntityServices; Objkr_ResetServices copies it back, dropping every
// installed service.
constexpr EntityServices kDefaultServices = {
    Entity_ResetCache, BspCache_FreeRecord, GeomList_Free, StandInUnbindTexture,
    StandInRemoveLight, StandInDarken,          StandInCameraSetUser, StandInCameraReset,
    PlayerDefDetailOption, StandInOwnerFlags,     FrameClockTime,       FreeAttachedWithHeap,
};
EntityServices g_services = kDefaultServices;

// ---- allocator ----------------------------------------------------------------------------
Entity* g_freeList = nullptr;
// Entity ids are this counter shifted left by 11; it starts at 1, so the first id is 2048.
int g_freeCount = 0;
uint32_t g_counter = 1;
// While false, recycled entities are deleted instead of pooled.
bool g_allocOpen = false;
// The latest entity made with no parent; cleared when that entity is recycled.
Entity* g_currentRoot = nullptr;

// ---- table --------------------------------------------------------------------------------
EntityTableRecord g_records[kEntityTableSize];
// High-water mark: slots at or above it are unused; empty slots below it are reused first by
// Entities_Add.
int g_used = 0;
int g_cursor = 0;
EntityTableRecord* g_user = nullptr;
// First instance number Entities_NewInstanceNumber tries; it only grows.
int g_instanceCounter = 0;
EntityNotifyFn g_addList[kEntityNotifyMax];
int g_addCount = 0;
EntityNotifyFn g_removeList[kEntityNotifyMax];
int g_removeCount = 0;

void ClearFreeList() {
    while (g_freeList) {
        Entity* e = g_freeList;
        g_freeList = e->next;
        delete e;
    }
    g_freeCount = 0;
}

// Refuses with a warning once kEntityNotifyMax listeners are held; earlier registrations stay.
bool AppendNotify(EntityNotifyFn* list, int& count, EntityNotifyFn fn, const char* which) {
    if (count >= kEntityNotifyMax) {
        Error_Warning("Entity %s notification list is full (%d); registration refused", which, kEntityNotifyMax);
        return false;
    }
    list[count++] = fn;
    return true;
}

// Both 4-byte words of the 8-byte name must match.
bool NameMatches(const Entity* e, uint32_t word1, uint32_t word2) {
    return Entity_NameWord(e, 0) == word1 && Entity_NameWord(e, 1) == word2;
}

}  // namespace

EntityServices& Objkr_Services() { return g_services; }
void Objkr_ResetServices() { g_services = kDefaultServices; }
GV_STATE_RESET(Tables, Objkr_ResetServices);

// ---- allocator ----------------------------------------------------------------------------

Entity* Entity_New(Entity* parent) {
    // A pooled entity is reset to a default Entity before reuse, so nothing from its last life
    // remains.
    Entity* e;
    if (g_freeList) {
        e = g_freeList;
        g_freeList = e->next;
        --g_freeCount;
        *e = Entity{};
    } else {
        e = new Entity{};
    }
    // Example: with the counter at 3 the id is 6144, leaving the low 11 bits zero.
    e->id = g_counter << 11;
    ++g_counter;
    e->detail = -1;
    e->cacheWord = -1;
    e->local = kIdentityMatrix;
    EntityParent_Forget(e);
    // The new child goes to the front of the parent's list; the old first child's up then points
    // to it, so up is the previous sibling, or the parent for the first child.
    if (parent) {
        e->next = parent->child;
        if (parent->child) parent->child->up = e;
        parent->child = e;
        e->up = parent;
        // Children copy the parent's state and useCount; a root starts at useCount 1 and becomes
        // the current root.
        e->state = parent->state;
        e->useCount = parent->useCount;
    } else {
        g_currentRoot = e;
        e->useCount = 1;
    }
    return e;
}

Entity* Entity_GetCurrentRoot() { return g_currentRoot; }

// Opens pooling and restarts ids at 2048.
void EntityAlloc_Reset() {
    ClearFreeList();
    EntityParent_ForgetAll();
    g_counter = 1;
    g_allocOpen = true;
    g_currentRoot = nullptr;
}

// Closes pooling, so any later Recycle deletes.
void EntityAlloc_FreeAll() {
    ClearFreeList();
    EntityParent_ForgetAll();
    g_allocOpen = false;
    g_currentRoot = nullptr;
}

// Pooling reuses next as the free-list link, so the entity must already be off any sibling list.
void EntityAlloc_Recycle(Entity* entity) {
    if (!entity) return;
    if (entity == g_currentRoot) g_currentRoot = nullptr;
    EntityParent_Forget(entity);
    if (!g_allocOpen) {
        delete entity;
        return;
    }
    entity->next = g_freeList;
    g_freeList = entity;
    ++g_freeCount;
}

int EntityAlloc_FreeCount() { return g_freeCount; }
uint32_t EntityAlloc_Counter() { return g_counter; }

// Reads 4 bytes at offset 4*index through Bytes_U32; indexes 0 and 1 cover the whole name.
uint32_t Entity_NameWordOf(const char* name8, int index) {
    return Bytes_U32(reinterpret_cast<const uint8_t*>(name8) + 4 * index);
}

uint32_t Entity_NameWord(const Entity* entity, int index) { return Entity_NameWordOf(entity->name, index); }

// Zero-filling first pads short names, so word comparisons match; a name of 8 or more characters
// is cut to 8 with no terminator.
void Entity_SetName(Entity* entity, const char* name) {
    std::memset(entity->name, 0, sizeof entity->name);
    if (!name) return;
    for (size_t i = 0; i < sizeof entity->name && name[i]; ++i) entity->name[i] = name[i];
}

// ---- the table ----------------------------------------------------------------------------

EntityTableRecord* Entities_Add(Entity* entity, int instance, void* attached, const void* extra) {
    // The lowest empty slot below g_used is taken first; only then is a new slot appended.
    EntityTableRecord* rec = nullptr;
    for (int i = 0; i < g_used; ++i) {
        if (!g_records[i].entity) {
            rec = &g_records[i];
            break;
        }
    }
    if (!rec) {
        if (g_used >= kEntityTableSize) {
            Error_Fatal("You had exceeded the maximum number of entities allowed (%d). "
                        "Please reduce the size of this mission and try again",
                        kEntityTableSize);
            // Reached only if Error_Fatal returns.
            return nullptr;
        }
        rec = &g_records[g_used++];
    }

    rec->entity = entity;
    rec->instance = static_cast<int16_t>(instance);
    rec->attached = attached;
    // An attached record passed in is owned and freed by EntityRec_Clear through the freeAttached
    // service.
    rec->ownsAttached = attached ? 1 : 0;
    rec->shapeKind = attached ? 1 : 0;
    if (extra) {
        std::memcpy(rec->extra, extra, kEntityExtraSize);
        rec->extraGiven = 1;
    } else {
        std::memset(rec->extra, 0, kEntityExtraSize);
        rec->extraGiven = 0;
    }
    rec->cacheBlocks = nullptr;
    rec->cacheLevel = -1;
    rec->cacheStamp = 0;

    Entity_ComputeExtents(entity, rec->boxMin, rec->boxMax);
    // Example: box (-2,0,-4) to (2,6,4) gives the local centre (0,3,0).
    rec->localCentre = Vector{(rec->boxMin.x + rec->boxMax.x) * 0.5f, (rec->boxMin.y + rec->boxMax.y) * 0.5f,
                              (rec->boxMin.z + rec->boxMax.z) * 0.5f};
    rec->radius = Entity_ComputeRadius(entity, rec->localCentre.x, rec->localCentre.y, rec->localCentre.z);

    if (entity && (entity->flags & kEntityUser)) g_user = rec;

    // Listeners see the bounds and radius but not yet the world centre, footprint or cleared draw
    // links.
    Entities_CallAddNotify(rec);

    if (entity) {
        DVector w = Matrix_TransformPoint(rec->localCentre, entity->local);
        rec->worldCentre = Vector{float(w.x), float(w.y), float(w.z)};
        if (Entity_IsDynamic(entity->type)) EntityRec_SetFootprint(rec);
        // Only these types darken the ground beneath them.
        if (entity->type == kTypeBuilding || entity->type == kTypePowerUp || entity->type == kTypeBuilding10)
            g_services.darkenUnderObject(entity);
    }

    for (void*& link : rec->drawLinks) link = nullptr;
    rec->doubleRadius = 0;
    return rec;
}

// Listeners run first, while the record is intact. g_used drops only when the last slot is freed:
// with slots 0..4 in use, removing 4 leaves 4, then removing 2 leaves a hole and g_used stays 4.
void Entities_Remove(EntityTableRecord* record) {
    if (!record) return;
    Entities_CallRemoveNotify(record);
    if (record->entity && (record->entity->flags & kEntityUser)) g_user = nullptr;
    if (g_user == record) g_user = nullptr;
    EntityRec_Clear(record);
    if (Entities_Index(record) == g_used - 1) --g_used;
}

void EntityRec_Clear(EntityTableRecord* record) {
    if (!record) return;
    // The attached record is freed only when the record owns it; the cache is reset before the
    // record is zeroed.
    if (record->ownsAttached && record->attached) g_services.freeAttached(record->attached);
    g_services.resetCache(record);
    *record = EntityTableRecord{};
}

bool Entities_AddNotify(EntityNotifyFn fn) { return AppendNotify(g_addList, g_addCount, fn, "add"); }
bool Entities_AddRemoveNotify(EntityNotifyFn fn) { return AppendNotify(g_removeList, g_removeCount, fn, "remove"); }

void Entities_CallAddNotify(EntityTableRecord* record) {
    for (int i = 0; i < g_addCount; ++i) g_addList[i](record);
}

void Entities_CallRemoveNotify(EntityTableRecord* record) {
    for (int i = 0; i < g_removeCount; ++i) g_removeList[i](record);
}

int Entities_AddNotifyCount() { return g_addCount; }
int Entities_RemoveNotifyCount() { return g_removeCount; }

EntityTableRecord* Entities_GetUser() { return g_user; }

void Entities_SetUser(EntityTableRecord* record) {
    if (g_user && g_user->entity) Entity_ClearFlagTree(g_user->entity, kEntityUser);
    // The camera hears of the change before g_user moves, so it gets the old and new user.
    g_services.cameraSetUser(g_user, record);
    g_user = record;
    if (record && record->entity) Entity_SetFlagTree(record->entity, kEntityUser);
}

int Entities_UserIsFlagged() {
    if (!g_user || !g_user->entity || !g_user->entity->owner) return 0;
    // Returns 1 when the owner's flags have bit 0x20 set; any missing link gives 0.
    return (g_services.ownerFlags(g_user->entity->owner) & 0x20) ? 1 : 0;
}

EntityTableRecord* Entities_FindRecord(const Entity* entity) {
    if (!entity) return nullptr;
    // Only roots sit in the table, so a child is found through its root.
    const Entity* root = Entity_GetRoot(entity);
    for (int i = 0; i < g_used; ++i)
        if (g_records[i].entity == root) return &g_records[i];
    return nullptr;
}

EntityTableRecord* Entities_FindByName(uint32_t word1, uint32_t word2, int instance) {
    for (int i = 0; i < g_used; ++i) {
        EntityTableRecord& r = g_records[i];
        if (r.entity && NameMatches(r.entity, word1, word2) && r.instance == static_cast<int16_t>(instance))
            return &r;
    }
    return nullptr;
}

// Skips numbers already held by this name; example: counter 5 with 5 and 6 taken returns 7 and
// stores 7.
int Entities_NewInstanceNumber(uint32_t word1, uint32_t word2) {
    int n = g_instanceCounter;
    // At most 768 records can hold the name, so this ends.
    while (Entities_FindByName(word1, word2, n)) ++n;
    if (n != g_instanceCounter) g_instanceCounter = n;
    // Masked to 16 bits to match the int16_t instance field.
    return n & 0xFFFF;
}

EntityTableRecord* Entities_First() {
    Entities_Rewind();
    return Entities_NextRecord();
}

EntityTableRecord* Entities_NextRecord() {
    // Skips empty slots; the cursor stays past the record returned.
    while (g_cursor < g_used) {
        EntityTableRecord* r = &g_records[g_cursor++];
        if (r->entity) return r;
    }
    return nullptr;
}

void Entities_Rewind() { g_cursor = 0; }

// Any slot up to the table size is returned, even an empty one or one past g_used.
EntityTableRecord* Entities_Record(int index) {
    if (index < 0 || index >= kEntityTableSize) return nullptr;
    return &g_records[index];
}

int Entities_Index(const EntityTableRecord* record) {
    // A pointer outside the array gives -1, which never equals g_used - 1 in Entities_Remove while
    // slots are in use.
    if (record < g_records || record >= g_records + kEntityTableSize) return -1;
    return static_cast<int>(record - g_records);
}

int Entities_UsedCount() { return g_used; }

void EntityRec_GetWorldPos(float out[4], const EntityTableRecord* record) {
    DVector w = Matrix_TransformPoint(record->localCentre, record->entity->local);
    out[0] = float(w.x);
    out[1] = float(w.y);
    out[2] = float(w.z);
    out[3] = record->radius;
}

void EntityRec_GetGroundPos(float out[3], const EntityTableRecord* record) {
    float p[4];
    EntityRec_GetWorldPos(p, record);
    // The ground position keeps x and z and drops y: out holds x, z and radius.
    out[0] = p[0];
    out[1] = p[2];
    out[2] = p[3];
}

void EntityRec_GetCentreAndRadius(float out[4], const Entity* entity) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (!entity) return;
    const Entity* root = Entity_GetRoot(entity);
    const EntityTableRecord* rec = Entities_FindRecord(root);
    if (!rec) return;
    Matrix m;
    // A composite root uses the entity's full transform (null target); otherwise the root's local
    // matrix alone.
    if (root->flags & kEntityComposite)
        Entity_GetTransformTo(m, entity, nullptr);
    else
        m = root->local;
    DVector w = Matrix_TransformPoint(rec->localCentre, m);
    out[0] = float(w.x);
    out[1] = float(w.y);
    out[2] = float(w.z);
    out[3] = rec->radius;
}

void EntityRec_SetFootprint(EntityTableRecord* record) {
    const Vector& a = record->boxMin;
    const Vector& b = record->boxMax;
    // Four x/z corners at mid height, in the order (min,min), (max,min), (max,max), (min,max).
    float midY = (a.y + b.y) * 0.5f;
    record->footprint[0] = Vector{a.x, midY, a.z};
    record->footprint[1] = Vector{b.x, midY, a.z};
    record->footprint[2] = Vector{b.x, midY, b.z};
    record->footprint[3] = Vector{a.x, midY, b.z};
}

void Entities_ResetDetail() {
    for (int i = 0; i < g_used; ++i) {
        Entity* e = g_records[i].entity;
        if (!e) continue;
        bool set = g_services.detailOption(Entity_IsDynamic(e->type) ? 1 : 0);
        // Option on gives -1, the value Entity_New sets; off gives -21.
        Entity_SetDetailTree(e, set ? -1 : -21);
    }
}

void Entity_SetDetailTree(Entity* entity, int32_t value) {
    // Follows next, so the entity's later siblings are set too, not just its subtree.
    for (Entity* e = entity; e; e = e->next) {
        e->detail = value;
        if (e->child) Entity_SetDetailTree(e->child, value);
    }
}

// Listener lists are emptied too, so listeners must register again.
void Entities_Reset() {
    for (EntityTableRecord& r : g_records) r = EntityTableRecord{};
    EntityAlloc_Reset();
    g_addCount = 0;
    g_removeCount = 0;
    g_user = nullptr;
    g_used = 0;
    g_cursor = 0;
}

void Entities_RemoveAll() {
    // Walks every slot from the top down, not just up to g_used, releasing each entity before
    // clearing its record.
    for (int i = kEntityTableSize - 1; i >= 0; --i) {
        EntityTableRecord& r = g_records[i];
        if (!r.entity) continue;
        Entities_CallRemoveNotify(&r);
        Entity_Release(r.entity);
        if (g_user == &r) g_user = nullptr;
        EntityRec_Clear(&r);
    }
    g_used = 0;
}

void Entities_FreeAllCaches() {
    Entities_Rewind();
    // Uses the shared cursor and leaves it at the end of the table.
    while (EntityTableRecord* r = Entities_NextRecord()) {
        g_services.freeCacheBlocks(r);
        r->cacheBlocks = nullptr;
    }
}
