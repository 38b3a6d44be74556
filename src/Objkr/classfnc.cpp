/*
 * Keeps the table that maps an entity type to its class functions, and the two lists that drive
 * those functions. Classfnc_SetClass gives an entity its type, builds its class record, takes a
 * reference and pushes a class-list node plus a pending node that points at that node.
 * Classfnc_ActivatePending activates each pending node once; a type with neither update nor
 * post-update then leaves the class list. Classfnc_UpdateAll and Classfnc_PostUpdateAll walk the
 * class list each frame and drop nodes whose entity only the list still holds. Game-object rows
 * forward to functions the object layer places in ClassfncOwners, and weapon-side rows to
 * functions the weapon layer places there.
 */
#include "Objkr/classfnc.h"

#include "Objkr/entitysvc.h"
#include "core/debug.h"
#include "platform/statereset.h"

namespace {

// Every owner stays null until filled, and Classfnc_ResetOwners empties them all again.
ClassfncOwners g_owners{};

// ---- game-object rows: forward to the owning object ---------------------------------------
// The object layer fills ClassfncOwners with its entity class functions at start-up; an empty
// entry does nothing.

void GO_Activate(Entity* e) {
    // Both craft types share craftActivate and the four building types share buildingActivate; any
    // other type gets nothing.
    void (*fn)(Entity*) = nullptr;
    switch (e->type) {
        case kTypeCraft:
        case kTypeCraft6:
            fn = g_owners.craftActivate;
            break;
        case kTypeBuilding:
        case kTypeBuilding5:
        case kTypeBuilding7:
        case kTypeBuilding10:
            fn = g_owners.buildingActivate;
            break;
        case kTypePowerUp:
            fn = g_owners.powerUpActivate;
            break;
        case kTypePerson:
            fn = g_owners.personActivate;
            break;
        default:
            break;
    }
    if (fn) fn(e);
}

void GO_Update(Entity* e) {
    if (g_owners.objectSimulate) g_owners.objectSimulate(e);
}

void GO_PostUpdate(Entity* e) {
    // Dead entities get no post step; live ones get it with the frame time.
    if (e->flags & kEntityDead) return;
    if (g_owners.objectPostStep) g_owners.objectPostStep(e, Objkr_Services().frameTime());
}

// A type without its own motion or dynamics is at rest: no velocity, no motion record, the
// dynamics of a body at rest.
void CallMotion(ClassMotionFn fn, Entity* e, Vector* velocity, void** motion) {
    if (fn) {
        fn(e, velocity, motion);
        return;
    }
    if (velocity) *velocity = Vector{0.0f, 0.0f, 0.0f};
    if (motion) *motion = nullptr;
}
// With no function and a null out, nothing happens.
void CallDynamics(ClassDynamicsFn fn, EntityDynamics* out, Entity* e) {
    if (fn)
        fn(out, e);
    else if (out)
        EntityDynamics_Init(*out);
}

void GO_Motion(Entity* e, Vector* velocity, void** motion) { CallMotion(g_owners.objectMotion, e, velocity, motion); }
void GO_Dynamics(EntityDynamics* out, Entity* e) { CallDynamics(g_owners.objectDynamics, out, e); }

int GO_Collide(Entity* e, Entity* other, CollisionBody* contact, CollisionBody* otherContact) {
    return g_owners.objectCollide ? g_owners.objectCollide(e, other, contact, otherContact) : 0;
}

int GO_Damage(Entity* e, DamageInfo* damage, Entity* source) {
    return g_owners.objectDamage ? g_owners.objectDamage(e, damage, source) : 0;
}

// A craft's class record is a physics body, made and freed here rather than through the owners.
void* Craft_NewBody() { return PhysBody_New(); }
int Craft_FreeBody(void* data) {
    PhysBody_Free(static_cast<PhysBody*>(data));
    return 0;
}

// The building's class record, which the object layer makes and frees.
void* Building_NewRecord() { return g_owners.buildingNew ? g_owners.buildingNew() : nullptr; }
int Building_FreeRecord(void* data) { return g_owners.buildingFree ? g_owners.buildingFree(data) : 0; }

// The power-up's class record: its vehicle record, which the object layer makes and frees.
void* PowerUp_NewRecord() { return g_owners.powerUpNew ? g_owners.powerUpNew() : nullptr; }
int PowerUp_FreeRecord(void* data) { return g_owners.powerUpFree ? g_owners.powerUpFree(data) : 0; }

// The person's class record: its physics record, which the object layer makes and frees.
void* Person_NewRecord() { return g_owners.personNew ? g_owners.personNew() : nullptr; }
int Person_FreeRecord(void* data) { return g_owners.personFree ? g_owners.personFree(data) : 0; }

// ---- weapon-side rows ---------------------------------------------------------------------

// Weapons (type 50) and explosions (type 52): Weapons_InstallSeam fills their owners.
void* Weapon_Create() { return g_owners.weaponCreate ? g_owners.weaponCreate() : nullptr; }
// Explosion_Create and Explosion_Free below forward the same way.
void Weapon_Activate(Entity* e) {
    if (g_owners.weaponActivate) g_owners.weaponActivate(e);
}
int Weapon_Free(void* data) { return g_owners.weaponFree ? g_owners.weaponFree(data) : 0; }

// Ordnance (type 51): Weapons_InstallSeam fills its owners.
void* Ordnance_Create() { return g_owners.ordnanceCreate ? g_owners.ordnanceCreate() : nullptr; }
void Ordnance_Motion(Entity* e, Vector* velocity, void** motion) {
    CallMotion(g_owners.ordnanceMotion, e, velocity, motion);
}
void Ordnance_Dynamics(EntityDynamics* out, Entity* e) { CallDynamics(g_owners.ordnanceDynamics, out, e); }
int Ordnance_Free(void* data) { return g_owners.ordnanceFree ? g_owners.ordnanceFree(data) : 0; }

void* Explosion_Create() { return g_owners.explosionCreate ? g_owners.explosionCreate() : nullptr; }
int Explosion_Free(void* data) { return g_owners.explosionFree ? g_owners.explosionFree(data) : 0; }

// ---- spinner ------------------------------------------------------------------------------

void Spinner_Activate(Entity*) {}
// The spinner reports no velocity although it turns; its turning appears through
// Spinner_GetDynamics.
void Spinner_Motion(Entity*, Vector* velocity, void** motion) {
    if (velocity) *velocity = Vector{0.0f, 0.0f, 0.0f};
    if (motion) *motion = nullptr;
}
int Spinner_Damage(Entity*, DamageInfo*, Entity*) { return 0; }
// Frees the SpinnerData that Spinner_New allocates.
int Spinner_Free(void* data) {
    delete static_cast<SpinnerData*>(data);
    return 0;
}

Entity* g_shadowList = nullptr;

// ---- the rows -----------------------------------------------------------------------------

constexpr ClassFunctions Row(int32_t type, ClassCreateFn create, ClassEntityFn activate, ClassEntityFn update,
                             ClassEntityFn postUpdate, ClassMotionFn motion, ClassDynamicsFn dynamics,
                             ClassCollideFn collide, ClassDamageFn damage, ClassFreeFn free) {
    // Row fills every slot except three, which it always leaves null.
    return ClassFunctions{type,     create,   activate, update, postUpdate, nullptr, nullptr,
                          motion,   dynamics, collide,  damage, nullptr,    free};
}

// Craft rows take every game-object function, post-update included; building rows leave
// post-update out.
constexpr ClassFunctions kCraftRow(int32_t type) {
    return Row(type, Craft_NewBody, GO_Activate, GO_Update, GO_PostUpdate, GO_Motion, GO_Dynamics, GO_Collide,
               GO_Damage, Craft_FreeBody);
}
constexpr ClassFunctions kBuildingRow(int32_t type) {
    return Row(type, Building_NewRecord, GO_Activate, GO_Update, nullptr, GO_Motion, GO_Dynamics, GO_Collide,
               GO_Damage, Building_FreeRecord);
}

// Row 0 is the sentinel FindRowMutable returns for an unknown type. The building-7, explosion,
// weapon, ordnance and shadow-group rows have no update or post-update, so Classfnc_Activate drops
// their nodes after activation.
constexpr ClassFunctions kRows[kClassRowCount] = {
    ClassFunctions{},
    kCraftRow(kTypeCraft),
    kBuildingRow(kTypeBuilding),
    kBuildingRow(kTypeBuilding10),
    Row(kTypePowerUp, PowerUp_NewRecord, GO_Activate, GO_Update, nullptr, GO_Motion, GO_Dynamics, GO_Collide,
        GO_Damage, PowerUp_FreeRecord),
    Row(kTypePerson, Person_NewRecord, GO_Activate, GO_Update, GO_PostUpdate, GO_Motion, GO_Dynamics, GO_Collide,
        GO_Damage, Person_FreeRecord),
    kBuildingRow(kTypeBuilding5),
    kCraftRow(kTypeCraft6),
    Row(kTypeBuilding7, Building_NewRecord, GO_Activate, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        Building_FreeRecord),
    Row(kTypeSpinner, Spinner_New, Spinner_Activate, Spinner_Update, nullptr, Spinner_Motion, Spinner_GetDynamics,
        Spinner_Collide, Spinner_Damage, Spinner_Free),
    Row(kTypeExplosion, Explosion_Create, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        Explosion_Free),
    Row(kTypeWeapon, Weapon_Create, Weapon_Activate, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        Weapon_Free),
    Row(kTypeOrdnance, Ordnance_Create, nullptr, nullptr, nullptr, Ordnance_Motion, Ordnance_Dynamics, nullptr,
        nullptr, Ordnance_Free),
    Row(kTypeShadowGroup, nullptr, ShadowGroup_Activate, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        ShadowGroup_Free),
};

// A mutable copy of kRows, so Classfnc_SetUpdate can change a row's update.
ClassFunctions g_rows[kClassRowCount] = {kRows[0],  kRows[1],  kRows[2],  kRows[3],  kRows[4],
                                         kRows[5],  kRows[6],  kRows[7],  kRows[8],  kRows[9],
                                         kRows[10], kRows[11], kRows[12], kRows[13]};

// When the row at index type carries that type it is used; otherwise the whole table is scanned. A
// lookup that lands on row 0 counts as no row for HasRow.
ClassFunctions* FindRowMutable(int32_t type) {
    if (type >= 0 && type < kClassRowCount && g_rows[type].type == type) return &g_rows[type];
    for (ClassFunctions& row : g_rows)
        if (row.type == type) return &row;
    return &g_rows[0];
}

bool HasRow(const ClassFunctions* row) { return row != &g_rows[0]; }

// ---- the lists ----------------------------------------------------------------------------

ClassNode* g_classHead = nullptr;
ClassNode* g_pendingHead = nullptr;
// While a walk runs, removed nodes stay linked (marked) so that the walk's next pointer stays
// valid whatever the called operations remove; they are freed when the outermost walk ends.
int g_walkDepth = 0;
bool g_sweepNeeded = false;

// The new node becomes the head, with its next set to the old head and no previous node.
ClassNode* PushFront(ClassNode*& head, void* data) {
    auto* node = new ClassNode{head, nullptr, data, false};
    if (head) head->prev = node;
    head = node;
    return node;
}

void UnlinkAndDelete(ClassNode*& head, ClassNode* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next) node->next->prev = node->prev;
    delete node;
}

// Next is read before the node can be deleted.
void Sweep(ClassNode*& head) {
    for (ClassNode* n = head; n;) {
        ClassNode* next = n->next;
        if (n->removed) UnlinkAndDelete(head, n);
        n = next;
    }
}

// A second call on the same node does nothing. Data is cleared so that data comparisons no longer
// match the node. Inside a walk the node stays linked and is only marked, so the walk's saved next
// pointer stays valid.
void DisposeNode(ClassNode*& head, ClassNode* node) {
    if (!node || node->removed) return;
    node->removed = true;
    node->data = nullptr;
    if (g_walkDepth > 0)
        g_sweepNeeded = true;
    else
        UnlinkAndDelete(head, node);
}

// Deletes every node, marked or not, without touching any entity reference.
void DeleteAll(ClassNode*& head) {
    while (head) {
        ClassNode* next = head->next;
        delete head;
        head = next;
    }
}

// Walks may nest; only the outermost guard's destructor sweeps both lists, and only if a disposal
// was deferred.
struct WalkGuard {
    WalkGuard() { ++g_walkDepth; }
    ~WalkGuard() {
        if (--g_walkDepth == 0 && g_sweepNeeded) {
            g_sweepNeeded = false;
            Sweep(g_pendingHead);
            Sweep(g_classHead);
        }
    }
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;
};

// SetClass makes one pending node per class node, so the first live match is the only one.
void RemovePendingFor(const ClassNode* classNode) {
    for (ClassNode* p = g_pendingHead; p; p = p->next) {
        if (!p->removed && p->data == classNode) {
            DisposeNode(g_pendingHead, p);
            return;
        }
    }
}

// Drops the list's reference of a node's entity: Entity_Unref on an alive one, and on a
// released one too, so that its record is freed once nothing else holds it.
void DropListReference(Entity* e) {
    if (!e) return;
    Entity_Unref(e);
}

// Next is read before fn runs, and removed nodes stay linked until the guard ends, so fn may
// remove any node. Nodes pushed at the head during the walk are not visited.
template <typename Fn>
void WalkClassList(Fn&& fn) {
    WalkGuard guard;
    for (ClassNode* n = g_classHead; n;) {
        ClassNode* next = n->next;
        if (!n->removed) fn(n);
        n = next;
    }
}

// The entity of a class-list node while another holder keeps it; an entity the list alone holds
// goes, with its node, and the result is null.
Entity* HeldEntity(ClassNode* node) {
    Entity* e = Entity_UnrefIfShared(static_cast<Entity*>(node->data));
    if (!e) Classfnc_RemoveNode(node);
    return e;
}

}  // namespace

ClassfncOwners& Classfnc_Owners() { return g_owners; }
void Classfnc_ResetOwners() { g_owners = ClassfncOwners{}; }
GV_STATE_RESET(Tables, Classfnc_ResetOwners);

const ClassFunctions* Classfnc_FindRow(int32_t type) { return FindRowMutable(type); }

// Indexes the table by position, not by type; out of range gives null.
const ClassFunctions* Classfnc_Row(int index) {
    if (index < 0 || index >= kClassRowCount) return nullptr;
    return &g_rows[index];
}

// The row is shared by every entity of the type. A row that gains or loses an update also changes
// whether later activations keep their nodes.
bool Classfnc_SetUpdate(int32_t type, ClassEntityFn fn) {
    ClassFunctions* row = FindRowMutable(type);
    if (!HasRow(row)) {
        Debug_Printf("warning: no class row for type %d; update not set\n", type);
        return false;
    }
    row->update = fn;
    return true;
}

// The type is set even when there is no row; the entity then gets no record, reference or node.
// The pending node's data is the class node, not the entity.
void Classfnc_SetClass(Entity* entity, int32_t type) {
    if (!entity) return;
    entity->type = type;
    const ClassFunctions* row = FindRowMutable(type);
    if (!HasRow(row)) return;
    if (row->create) entity->classData = row->create();
    Entity_AddRefTree(entity);
    ClassNode* node = PushFront(g_classHead, entity);
    PushFront(g_pendingHead, node);
}

// Each pending node is disposed before its activation, so it activates once. Nodes that activation
// pushes onto the pending list sit ahead of the walk and wait for the next call.
void Classfnc_ActivatePending() {
    WalkGuard guard;
    for (ClassNode* p = g_pendingHead; p;) {
        ClassNode* next = p->next;
        if (!p->removed) {
            auto* classNode = static_cast<ClassNode*>(p->data);
            DisposeNode(g_pendingHead, p);
            Classfnc_Activate(classNode);
        }
        p = next;
    }
}

// Activation itself may remove the node; once that happens, nothing more is done here.
void Classfnc_Activate(ClassNode* node) {
    if (!node || node->removed) return;
    Entity* e = HeldEntity(node);
    if (!e) return;
    const ClassFunctions* row = FindRowMutable(e->type);
    if (row->activate) row->activate(e);
    if (node->removed) return;
    // With no per-frame function the node is removed and the list's reference dropped here.
    if (!row->update && !row->postUpdate) {
        Classfnc_RemoveNode(node);
        Entity_Unref(e);
    }
}

void Classfnc_UpdateOne(ClassNode* node) {
    if (!node || node->removed) return;
    Entity* e = HeldEntity(node);
    if (!e) return;
    const ClassFunctions* row = FindRowMutable(e->type);
    if (row->update) row->update(e);
}

void Classfnc_PostUpdateOne(ClassNode* node) {
    if (!node || node->removed) return;
    Entity* e = HeldEntity(node);
    if (!e) return;
    const ClassFunctions* row = FindRowMutable(e->type);
    if (row->postUpdate) row->postUpdate(e);
}

void Classfnc_UpdateAll() { WalkClassList(Classfnc_UpdateOne); }
void Classfnc_PostUpdateAll() { WalkClassList(Classfnc_PostUpdateOne); }

// Applies HeldEntity's holder test without calling any class function.
void Classfnc_PurgeNode(ClassNode* node) {
    if (!node || node->removed) return;
    if (!Entity_UnrefIfShared(static_cast<Entity*>(node->data))) Classfnc_RemoveNode(node);
}

void Classfnc_Purge() { WalkClassList(Classfnc_PurgeNode); }

// The pending partner goes first, so an entity removed before activation is never activated. The
// entity reference is not dropped here; callers drop it.
void Classfnc_RemoveNode(ClassNode* node) {
    if (!node || node->removed) return;
    RemovePendingFor(node);
    DisposeNode(g_classHead, node);
}

// For a live entity, its type is used to free the record before both are reset; a released entity
// keeps them. An entity on the class list loses its node and the list's reference, and the result
// is null. Otherwise the entity is returned unchanged.
Entity* Classfnc_Remove(Entity* entity) {
    if (!entity) return nullptr;
    const bool alive = entity->state != kEntityReleased;
    if (alive) {
        Classfnc_FreeData(entity->type, entity->classData);
        entity->type = 0;
        entity->classData = nullptr;
    }
    ClassNode* node = Classfnc_FindNode(entity);
    if (!node) return entity;
    Classfnc_RemoveNode(node);
    DropListReference(entity);
    return nullptr;
}

int Classfnc_FreeData(int32_t type, void* data) {
    if (!data) return 0;
    const ClassFunctions* row = FindRowMutable(type);
    return row->free ? row->free(data) : 0;
}

void Classfnc_GetMotion(Entity* entity, Vector* velocity, void** motion) {
    const ClassFunctions* row = entity ? FindRowMutable(entity->type) : &g_rows[0];
    CallMotion(row->motion, entity, velocity, motion);
}

void Classfnc_GetDynamics(EntityDynamics* out, Entity* entity) {
    const ClassFunctions* row = entity ? FindRowMutable(entity->type) : &g_rows[0];
    CallDynamics(row->dynamics, out, entity);
}

// Each side is called with itself first. Example: if a returns 3 and b has no function, the result
// is 3; if b's function returns 0, the result is 1.
int Classfnc_Collide(Entity* a, Entity* b, CollisionBody* contactA, CollisionBody* contactB) {
    if (!a || !b) return 0;
    const ClassFunctions* rowA = FindRowMutable(a->type);
    const ClassFunctions* rowB = FindRowMutable(b->type);
    int result = rowA->collide ? rowA->collide(a, b, contactA, contactB) : 0;
    if (rowB->collide) return (rowB->collide(b, a, contactB, contactA) != 0 || result != 0) ? 1 : 0;
    return result;
}

int Classfnc_Damage(Entity* entity, DamageInfo* damage, Entity* source) {
    if (!entity) return 0;
    const ClassFunctions* row = FindRowMutable(entity->type);
    return row->damage ? row->damage(entity, damage, source) : 0;
}

// Inside a walk, each pending node is marked for the deferred sweep; outside one, all are deleted
// at once.
void Classfnc_DropPending() {
    if (g_walkDepth > 0) {
        for (ClassNode* p = g_pendingHead; p; p = p->next) DisposeNode(g_pendingHead, p);
        return;
    }
    DeleteAll(g_pendingHead);
}

// Pending nodes go first so that nothing activates later. The entity is read before RemoveNode
// because disposal clears the node's data.
void Classfnc_Clear() {
    Classfnc_DropPending();
    WalkClassList([](ClassNode* node) {
        auto* e = static_cast<Entity*>(node->data);
        Classfnc_RemoveNode(node);
        DropListReference(e);
    });
}

void Classfnc_CallSlot11() {
    WalkClassList([](ClassNode* node) {
        Entity* e = HeldEntity(node);
        if (!e) return;
        const ClassFunctions* row = FindRowMutable(e->type);
        if (row->slot11) row->slot11(e);
    });
}

void Classfnc_ResetLists() {
    // The nodes themselves are no one else's; their references are left as they are.
    DeleteAll(g_pendingHead);
    DeleteAll(g_classHead);
    g_sweepNeeded = false;
}
GV_STATE_RESET(State, Classfnc_ResetLists);

// A linear search that skips nodes already marked removed.
ClassNode* Classfnc_FindNode(const Entity* entity) {
    for (ClassNode* n = g_classHead; n; n = n->next)
        if (!n->removed && n->data == entity) return n;
    return nullptr;
}

int Classfnc_ClassListCount() {
    int count = 0;
    for (ClassNode* n = g_classHead; n; n = n->next)
        if (!n->removed) ++count;
    return count;
}

int Classfnc_PendingCount() {
    int count = 0;
    for (ClassNode* n = g_pendingHead; n; n = n->next)
        if (!n->removed) ++count;
    return count;
}

// ---- spinner ------------------------------------------------------------------------------

void* Spinner_New() {
    // The default rate is π/4 about y, scaled by frame time in Spinner_Update; Spinner_SetValues
    // later sets both values together.
    auto* data = new SpinnerData{};
    data->rate = Vector{0.0f, 0.78539816f, 0.0f};
    data->value1 = 400.0f;
    data->value2 = 400.0f;
    return data;
}

void Spinner_Update(Entity* entity) {
    if (!entity || (entity->flags & kEntityDead) || !entity->classData) return;
    const auto* data = static_cast<const SpinnerData*>(entity->classData);
    float dt = Objkr_Services().frameTime();
    // The turn uses the negated rate times the frame time, and Spinner_GetDynamics reports the
    // same negated rate as angular velocity.
    Matrix turn = Matrix_FromEuler(-(data->rate.x * dt), -(data->rate.y * dt), -(data->rate.z * dt), 0.0, 0.0, 0.0);
    Matrix_Multiply(entity->local, turn, entity->local);
}

void Spinner_GetDynamics(EntityDynamics* out, Entity* entity) {
    if (!out) return;
    EntityDynamics_Init(*out);
    if (entity && entity->classData && !(entity->flags & kEntityDead)) {
        const auto* data = static_cast<const SpinnerData*>(entity->classData);
        out->angularVelocity = Vector{-data->rate.x, -data->rate.y, -data->rate.z};
    }
}

int Spinner_Collide(Entity*, Entity*, CollisionBody*, CollisionBody*) { return 0; }

void Spinner_SetRate(Entity* entity, float x, float y, float z) {
    // The type check keeps another class's record from being written as a SpinnerData.
    if (!entity || entity->type != kTypeSpinner || !entity->classData) return;
    static_cast<SpinnerData*>(entity->classData)->rate = Vector{x, y, z};
}

void Spinner_SetValues(Entity* entity, float value) {
    if (!entity || entity->type != kTypeSpinner || !entity->classData) return;
    auto* data = static_cast<SpinnerData*>(entity->classData);
    data->value1 = value;
    data->value2 = value;
}

// ---- shadow group -------------------------------------------------------------------------

void ShadowGroup_Activate(Entity* entity) {
    // The record points at the entity itself. Each direct child is marked as a shadow part and
    // given the group type. The global list becomes the first child, so a later group's activation
    // replaces it; ShadowGroup_Free clears it whichever group is freed.
    if (!entity) return;
    entity->classData = entity;
    for (Entity* c = entity->child; c; c = c->next) {
        c->flags |= kEntityShadowPart;
        c->type = kTypeShadowGroup;
    }
    g_shadowList = entity->child;
}

int ShadowGroup_Free(void*) {
    g_shadowList = nullptr;
    return 0;
}

Entity* ShadowGroup_List() { return g_shadowList; }
