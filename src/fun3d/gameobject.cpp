/*
 * Implements the base game object: construction takes a pool slot and a fresh serial, joins the
 * object list when its entity is a root, fills health and ammunition from the class and mounts
 * weapons on the named hardpoints. Objects name each other across frames by handles made of the
 * slot index and the low bits of the serial, and lookups refuse a handle whose serial no longer
 * matches the slot. Team membership goes through SetTeam and LeaveTeam, which claim and free a
 * slot in the team record and pick colours relative to the user's team, kept in file-level
 * globals. Orders are staged in nextCmd by the SetCommand family, and AcceptCommand moves them
 * into curCmd along with ownership of their path. TearDown and the destructor undo the list, team,
 * objective, weapon and path links.
 */
#include "fun3d/gameobject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Objkr/entitysvc.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/factory.h"
#include "core/helpers.h"
#include "core/phasehook.h"
#include "core/registration.h"
#include "core/seams/ai.h"
#include "core/seams/cockpit.h"
#include "core/seams/missions.h"
#include "core/seams/net.h"
#include "core/seams/weapons.h"
#include "fun3d/listedobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/placementcount.h"
#include "fun3d/teamrecord.h"
#include "fun3d/tugsav.h"
#include "fun3d/visibility.h"

namespace {

// Bits of the cockpit's cheat flags, tested through CheatOn.
constexpr uint32_t kCheatUnlimitedAmmo = 0x4;
constexpr uint32_t kCheatInvulnerable = 0x8;

GameObject* g_user = nullptr;
int32_t g_userTeam = 0;
// Bumped by every construction, every destruction and every UpdateSphere, so a reader comparing
// two values of GameObject_PlacementCount can tell that some object was added, removed or moved in
// between.
uint32_t g_placements = 0;
TeamRecord* g_userTeamRecord = nullptr;

// Indexed by TeamColourKind, one pair per kind; all zero until GameObject_SetColourPair fills
// them.
uint32_t g_colourPairs[5][2] = {};

// The team packed into the entity's flags; SetTeam writes the same field.
int32_t TeamBits(const Entity* e) { return static_cast<int32_t>((e->flags & kEntityTeamMask) >> kEntityTeamShift); }

// Cheats never apply in a network game, whatever flags the cockpit holds.
bool CheatOn(uint32_t bit) {
    if (Seam_Net().isNetworkGame()) return false;
    return (Seam_Cockpit().cheatFlags() & bit) != 0;
}

// Depth first, children before the next sibling: the first part whose name starts with the
// three characters of the hardpoint name, without regard to case.
Entity* FindHardpointPart(Entity* first, const char* name) {
    for (Entity* e = first; e; e = e->next) {
        // Only three characters are compared, so two hardpoint names that differ only in their
        // fourth character find the same part.
        if (Text_CompareNoCaseN(e->name, name, 3) == 0) return e;
        if (Entity* found = FindHardpointPart(e->child, name)) return found;
    }
    return nullptr;
}

// The hardpoint name as text (4 bytes, not always terminated).
void HardpointName(const GameObjectClass* cls, int slot, char out[5]) {
    std::memcpy(out, cls->hardpointNames[slot], 4);
    out[4] = '\0';
}

}  // namespace

uint32_t GameObject_PlacementCount() { return g_placements; }

// ---- colours ------------------------------------------------------------------------------

void GameObject_SetColourPair(TeamColourKind kind, uint32_t first, uint32_t second) {
    // Kinds outside neutral to power-up are ignored, which keeps the index within the five rows of
    // g_colourPairs.
    if (kind < kColoursNeutral || kind > kColoursPowerUp) return;
    g_colourPairs[kind][0] = first;
    g_colourPairs[kind][1] = second;
}

// ---- construction and destruction ---------------------------------------------------------

GameObject::GameObject(Entity* e, GameObjectClass* cls) : entity(e), objClass(cls) {
    // Selected stays -1 (no command chosen) until SetTeam builds the list and selects entry 0.
    commands.Clear();
    commands.selected = -1;
    // The back-pointer is what GameObject_FromEntity follows from an entity back to this object.
    entity->owner = this;
    slotIndex = GameObject_PoolSlotOf(this);

    std::vector<GameObject*>& list = GameObject_List();

    if (entity->flags & kEntityUser) {
        g_user = this;
        g_userTeam = TeamBits(entity);
        g_userTeamRecord = TeamRecord::Get(g_userTeam);
    }

    // A new serial on every construction, also stored in the pool slot, so FromHandleRaw refuses
    // handles to an earlier occupant of the same slot.
    seqNo = GameObject_TakeSerial();
    GameObject_PoolSetSerial(slotIndex, seqNo);
    // The shown team starts as the real one; NoteHit puts it back to the real team when this
    // object attacks.
    perceivedTeam = TeamBits(entity);

    ++g_placements;
    // Only objects on a root entity get an entity-table record and join the list; for one on a
    // child entity record stays null and UpdateSphere uses the entity's own bounds.
    if (!Entity_GetParent(entity)) {
        record = Entities_FindRecord(entity);
        list.push_back(this);
        GameObject_ListChanged();
        if (record) pos = record->localCentre;
    }

    spriteIndex = objClass->spriteIndex;

    maxHealth = curHealth = static_cast<float>(objClass->health);
    healthRatio = 1.0f;
    maxAmmo = curAmmo = objClass->ammo;
    // A class with no ammunition gets ratio 0 instead of dividing by a zero stock.
    ammoRatio = maxAmmo > 0 ? 1.0f : 0.0f;

    // Each decimal digit, lowest first, enables the hardpoint of its index when nonzero: digits
    // 101 set bits 0 and 2, a mask of 0x5.
    int32_t digits = objClass->weaponLinkDigits;
    for (int i = 0; i < kHardpointCount; ++i) {
        if (digits % 10 != 0) weaponLinkMask |= 1u << i;
        digits /= 10;
    }

    // A positive class distance overrides the radius; otherwise the record's radius, or the
    // entity's bounds radius when there is no record.
    if (objClass->distance > 0.0f)
        radius = objClass->distance;
    else
        radius = record ? record->radius : entity->boundsRadius;
    createTime = Clock_GetTimeMs();

    MountWeapons();

    SizePlannerSlots();
    EntityDynamics_Init(euler);
    // The sphere is placed before the phase hooks hear of the object, so pos is already set when
    // they are told.
    UpdateSphere();
    PhaseHook_ObjectAddedAll(this);
    smoothingMark = -1.0f;
}

void GameObject::MountWeapons() {
    for (int i = 0; i < kHardpointCount; ++i) {
        // A slot with an empty name is skipped, and the list is made only at the first named slot,
        // so a class naming none leaves hardpoints null.
        if (objClass->hardpointNames[i][0] == '\0') continue;
        if (!hardpoints) hardpoints = new HardpointList(this);
        char name[5];
        HardpointName(objClass, i, name);
        Entity* part = FindHardpointPart(entity->child, name);
        Weapon* weapon = nullptr;
        // A named slot without a weapon class still records its part; a missing part or a failed
        // build only warns, and the slot keeps a null weapon.
        if (WeaponClass* weaponClass = objClass->weaponClasses[i]) {
            if (!part) {
                Error_Warning("Object '%.8s' slot #%d: no hardpoint named '%s'", objClass->defName, i, name);
            } else {
                weapon = Seam_Weapons().weaponClassBuild(weaponClass, entity, part);
                if (!weapon) {
                    Error_Warning("Object '%.8s' slot #%d: couldn't add weapon '%.8s' to hardpoint '%s'",
                                  objClass->defName, i, Seam_Weapons().weaponClassName(weaponClass), name);
                }
            }
        }
        hardpoints->SetWeapon(i, part, weapon);
        // When several parts have the special type, the last such slot wins.
        if (part && part->type == kSpecialHardpointType) hardpoints->special = i;
    }
    // Every present hardpoint starts enabled.
    if (hardpoints) hardpoints->enabled = hardpoints->present;
}

GameObject::~GameObject() {
    std::vector<GameObject*>& list = GameObject_List();
    // Removes every occurrence; for an object never listed (one on a child entity) nothing
    // changes.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    GameObject_ListChanged();
    ++g_placements;
    // Withdrawing the mark keeps the objective list from holding this object after it is gone.
    if (isObjective) SetObjective(0);
    // The slot is freed only when it still names this object.
    if (teamRecord && teamRecord->GetSlot(teamSlot) == this) teamRecord->SetSlot(teamSlot, nullptr);
    delete aiProcess;
    aiProcess = nullptr;
    delete[] label;
    label = nullptr;
    delete sensor;
    sensor = nullptr;
    delete conceal;
    conceal = nullptr;
    if (g_user == this) g_user = nullptr;
    // A tug never keeps a cargo that is gone.
    if (carrier) Tug_ForgetCargo(carrier, this);
    carrier = nullptr;
    // Both staged and current commands own their paths, so both are freed here.
    FreePath(curCmd.where);
    FreePath(nextCmd.where);
    if (hardpoints) {
        for (int i = 0; i < kHardpointCount; ++i)
            if (hardpoints->weapons[i]) Seam_Weapons().weaponDestroy(hardpoints->weapons[i]);
        delete hardpoints;
        hardpoints = nullptr;
    }
    // The back-pointer is cleared only if it still names this object.
    if (entity && entity->owner == this) entity->owner = nullptr;
}

// The memory belongs to the object pool, so it goes back to its slot rather than to the heap.
void GameObject::operator delete(void* slot) { GameObject_PoolFree(slot); }

// ---- teams --------------------------------------------------------------------------------

void GameObject::SetTeam(int32_t t) {
    // The team is shifted and masked into its flag bits, so a value too wide for the field is cut
    // to it instead of touching other flags.
    entity->flags = (entity->flags & ~kEntityTeamMask) | ((static_cast<uint32_t>(t) << kEntityTeamShift) & kEntityTeamMask);
    team = t;
    teamRecord = TeamRecord::Get(t);
    teamSlot = -1;
    // The user's object always takes slot 0; another takes a free slot in its class's range, none
    // when either bound is negative, and a -1 from FindFreeSlot leaves it without a slot.
    if (teamRecord) {
        if (this == g_user)
            teamSlot = 0;
        else if (objClass->teamSlotFirst >= 0 && objClass->teamSlotLast >= 0)
            teamSlot = teamRecord->FindFreeSlot(objClass->teamSlotFirst, objClass->teamSlotLast);
        if (teamSlot != -1) teamRecord->SetSlot(teamSlot, this);
    }
    // Colours and the command list depend on the new team, so both are rebuilt here and the first
    // command is selected.
    PickTeamColours();
    BuildCommandList();
    commands.selected = 0;
    Seam_Net().nameTagsInvalidate();
}

void GameObject::SetPlayerId(uint16_t id) {
    // Name tags are invalidated only when the id really changes.
    if (id != playerId) Seam_Net().nameTagsInvalidate();
    playerId = id;
}

void GameObject::LeaveTeam() {
    // Only the slot's own occupant frees it: the user's object may have taken slot 0 over.
    if (teamRecord && teamSlot != -1 && teamRecord->GetSlot(teamSlot) == this) teamRecord->SetSlot(teamSlot, nullptr);
    teamRecord = nullptr;
    team = -1;
    teamSlot = -1;
    // The object's handle is dropped from the cockpit's unit groups as it leaves.
    Seam_Cockpit().unitGroupsDropHandle(GetObjHandle());
}

void GameObject::PickTeamColours() {
    const uint32_t* pair;
    // Checked in order: an unslotted power-up, team 0, the user's team, allies of the user's team,
    // then enemy; a power-up holding a team slot is coloured by its team.
    if (teamSlot == -1 && entity->type == kTypePowerUp)
        pair = g_colourPairs[kColoursPowerUp];
    else if (team == 0)
        pair = g_colourPairs[kColoursNeutral];
    else if (team == g_userTeam)
        pair = g_colourPairs[kColoursOwn];
    else if (g_userTeamRecord && g_userTeamRecord->IsAlly(team))
        pair = g_colourPairs[kColoursAlly];
    else
        pair = g_colourPairs[kColoursEnemy];
    teamColours[0] = pair[0];
    teamColours[1] = pair[1];
}

// Team 0 and negative teams are neither ally nor enemy, and without a team record there are no
// allies or enemies.
bool GameObject::IsAllyTeam(int32_t t) const { return t > 0 && teamRecord && teamRecord->IsAlly(t); }
bool GameObject::IsEnemyTeam(int32_t t) const { return t > 0 && teamRecord && teamRecord->IsEnemy(t); }
// Judged by the other's shown team, so a disguised object passes as the team it shows.
bool GameObject::IsAlly(const GameObject* other) const { return other && IsAllyTeam(other->perceivedTeam); }
bool GameObject::IsEnemy(const GameObject* other) const { return other && IsEnemyTeam(other->perceivedTeam); }

// ---- the user -----------------------------------------------------------------------------

sObject* GameObject::MakeUser() {
    // The process is dropped and the team left first, so the slot this object held is freed before
    // SetTeam gives it slot 0.
    delete aiProcess;
    aiProcess = nullptr;
    LeaveTeam();
    Entities_SetUser(record);
    // g_user is switched before the previous user is released, so that object's SetTeam no longer
    // sees itself as the user and looks for a class slot instead of slot 0.
    GameObject* previous = g_user;
    g_user = this;
    if (previous && previous != this) previous->ReleaseUser();
    SetTeam(g_userTeam);
    sObject* process = Seam_Ai().createUserProcess(this);
    // A null process leaves aiProcess null, since the old one was deleted above.
    if (process) aiProcess = process;
    return process;
}

void GameObject::ReleaseUser() {
    delete aiProcess;
    aiProcess = nullptr;
    LeaveTeam();
    // The entity flags hold whatever team SetTeam last wrote, so the released object keeps its
    // current team and only gives up slot 0.
    SetTeam(TeamBits(entity));
}

GameObject* GameObject_GetUser() { return g_user; }
int32_t GameObject_GetUserTeam() { return g_userTeam; }
// Looked up again each time: the team records are remade for every mission, and a record kept
// from the last one would be freed memory.
TeamRecord* GameObject_GetUserTeamRecord() { return g_userTeamRecord ? TeamRecord::Get(g_userTeam) : nullptr; }

void GameObject_ForgetUser() {
    g_user = nullptr;
    g_userTeam = 0;
    g_userTeamRecord = nullptr;
}

// ---- primary operations -------------------------------------------------------------------

bool GameObject::HasPilot() { return false; }

void GameObject::AddHealth(float amount) {
    // An object without positive maximum health is left unchanged. Health is capped at the maximum
    // but not floored: 30 of 100 with -50 added gives -20 and a ratio of -0.2.
    if (maxHealth <= 0.0f) return;
    if (this == g_user && amount <= 0.0f && CheatOn(kCheatInvulnerable)) return;
    curHealth += amount;
    if (curHealth > maxHealth) curHealth = maxHealth;
    healthRatio = curHealth / maxHealth;
}

void GameObject::SetMaxHealth(float value) {
    // Under invulnerability only non-positive values are refused for the user; raising the maximum
    // still works.
    if (this == g_user && value <= 0.0f && CheatOn(kCheatInvulnerable)) return;
    maxHealth = value;
}

int32_t GameObject::AddAmmo(int32_t amount) {
    // With no stock the call changes nothing and returns the stock itself; under unlimited
    // ammunition a spend by the user returns 1 and leaves the count alone.
    if (maxAmmo <= 0) return maxAmmo;
    if (this == g_user && amount <= 0 && CheatOn(kCheatUnlimitedAmmo)) return 1;
    // Summed in 64 bits: a spend far past the stock must not wrap round to a full magazine.
    int64_t sum = int64_t(curAmmo) + amount;
    if (sum > maxAmmo) sum = maxAmmo;
    // The lower clamp keeps the cast back to 32 bits in range; the count itself may go negative.
    if (sum < INT32_MIN) sum = INT32_MIN;
    curAmmo = static_cast<int32_t>(sum);
    ammoRatio = static_cast<float>(curAmmo) / static_cast<float>(maxAmmo);
    return curAmmo;
}

float GameObject::GetAmmoRatio() { return ammoRatio; }
void GameObject::OnNoticeA() {}
void GameObject::OnNoticeB() {}
int32_t GameObject::GetEntityRef() { return entityRef; }
bool GameObject::HandleRequest(int32_t) { return true; }
int32_t GameObject::GetSelfCommand(const Vector&) { return 0; }
int32_t GameObject::GetCommandForTarget(GameObject*) { return 0; }

bool GameObject::CanTakeAiOrders() {
    // Not the user, not dead, driven by an AI process, and the current order has priority 0.
    return this != g_user && !(entity->flags & kEntityDead) && aiProcess && curCmd.priority == 0;
}

void GameObject::Update(float) {}
void GameObject::PostUpdate(float) {}
bool GameObject::IsWorldFixture() { return false; }
bool GameObject::OnContact(Entity*, CollisionBody*, void*) { return true; }

void GameObject::BuildCommandList() {}
bool GameObject::IsReady() { return true; }

// ---- network-identity operations ----------------------------------------------------------

GameObjectClass* GameObject::GetClass() { return objClass; }
int32_t GameObject::GetTeam() { return team; }

void GameObject::ChangeTeam(int32_t t) {
    // Leaving first frees the old team slot before the new team is claimed.
    LeaveTeam();
    SetTeam(t);
}

Vector GameObject::GetPosition() { return pos; }

void GameObject::DestroyWeapons() {
    if (!hardpoints) return;
    for (int i = 0; i < kHardpointCount; ++i) {
        if (!hardpoints->weapons[i]) continue;
        Seam_Weapons().weaponDestroy(hardpoints->weapons[i]);
        // Each slot's weapon is cleared in the list after it is destroyed, keeping its part,
        // before the list itself is freed.
        hardpoints->SetWeapon(i, hardpoints->hardpoints[i], nullptr);
    }
    delete hardpoints;
    hardpoints = nullptr;
}

void GameObject::TearDown() {
    PhaseHook_NotifyAll(this);
    // The dead flag is set across the whole tree before the state is published.
    Entity_SetFlagTree(entity, kEntityDead);
    Seam_Net().publishState(this);
    delete aiProcess;
    aiProcess = nullptr;
    DestroyWeapons();
    LeaveTeam();
    if (record) {
        Entities_Remove(record);
        record = nullptr;
    }
    // Releasing the tree runs the kind's free function, which destroys this object and returns
    // its slot: nothing of it may be touched after this.
    Entity_Release(entity);
}

bool GameObject::ExplodeOrTearDown() {
    // Remote objects are never exploded or torn down here; a destroy request is checked before the
    // dead flag.
    if (IsRemote()) return false;
    if (entity->flags & kEntityDestroyRequested) {
        Explode();
        return true;
    }
    if (entity->flags & kEntityDead) {
        TearDown();
        return true;
    }
    return false;
}

void GameObject::Explode() {
    pilotClass = nullptr;
    Entity_SetFlagTree(entity, 0x280);
    ownership = kNetUnowned;
    Seam_Net().forgetRemote(this);
    // Only a class with that signature is torn down at once; others keep their entity and slot
    // after this call.
    if (objClass->signature == Signature("SCRP")) TearDown();
}

// The publish defaults (first-seen time, must-publish byte, last publication) are with the
// other network operations in objectnet.cpp.

float GameObject::GetHealthRatio() { return healthRatio; }
bool GameObject::IsRecycleRequested() { return recycleRequest != 0; }
void GameObject::RequestRecycle() { recycleRequest = 1; }
void GameObject::OnNetNotice(int32_t) {}

void GameObject::LoseControl() {
    delete aiProcess;
    aiProcess = nullptr;
}
EntityTableRecord* GameObject::GetEntityRecord() { return record; }
Entity* GameObject::GetEntity() { return entity; }
int32_t GameObject::NetQuery() { return 0; }
bool GameObject::TakeDamage(DamageInfo*, const Vector*) { return false; }
void GameObject::PackNetState(uint8_t*, int32_t&) {}
void GameObject::UnpackNetState(const uint8_t*, int32_t) {}
void GameObject::PackNetExtra(uint8_t*, int32_t&) {}
void GameObject::UnpackNetExtra(const uint8_t*, int32_t) {}

// ---- handles ------------------------------------------------------------------------------

uint32_t GameObject::GetObjHandle(const GameObject* object) {
    // The slot goes above bit 23 and the serial's low 23 bits below: slot 3 with serial 0x800005
    // gives 0x1800005.
    if (!object || object->seqNo == 0 || object->slotIndex < 0) return 0;
    return static_cast<uint32_t>(object->slotIndex) << kHandleSlotShift | (object->seqNo & kHandleSerialMask);
}

GameObject* GameObject::FromHandleRaw(uint32_t handle) {
    // Handle 0 is the null handle, and a pool serial of 0 is refused below.
    if (handle == 0) return nullptr;
    const int slot = static_cast<int>(handle >> kHandleSlotShift);
    const uint32_t serial = GameObject_PoolSerial(slot);
    // Both sides keep 23 bits: the running serial outgrows the handle's field.
    if (serial == 0 || (serial & kHandleSerialMask) != (handle & kHandleSerialMask)) return nullptr;
    return GameObject_PoolObject(slot);
}

GameObject* GameObject::FromHandle(uint32_t handle) {
    GameObject* object = FromHandleRaw(handle);
    // The dead flag is read on the object's root entity only.
    if (object && (object->entity->flags & kEntityDead)) return nullptr;
    return object;
}

// ---- small setters ------------------------------------------------------------------------

void GameObject::SetLabel(const char* text) {
    // The copy is made before the old label is freed, so the text may be the current label itself;
    // null text restores the default.
    char* copy = nullptr;
    if (text) {
        const size_t n = std::strlen(text);
        copy = new char[n + 1];
        std::memcpy(copy, text, n + 1);
    }
    delete[] label;
    label = copy;
}

void GameObject::SetTarget(const GameObject* object) { target = GetObjHandle(object); }

void GameObject::SetLastAttacker(const GameObject* object) {
    lastAttacker = GetObjHandle(object);
    // Without an object the player becomes kNoPlayer and the handle 0.
    lastAttackerPlayer = object ? object->GetPlayerId() : kNoPlayer;
}

void GameObject::SetVelocity(const Vector& v) {
    euler.velocity = v;
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    euler.speed = length;
    // A zero velocity gets a very large inverse speed instead of a division by zero.
    euler.invSpeed = length > 0.0f ? 1.0f / length : 1e30f;
}

void GameObject::SetMatrix(const Matrix& m) {
    entity->local = m;
    UpdateSphere();
}

void GameObject::SetPosition(const Vector& p) {
    // The position is stored in double precision on the entity; the sphere then follows it.
    entity->local.posit = DVector{p.x, p.y, p.z};
    UpdateSphere();
}

void GameObject::UpdateSphere() {
    // Counts as a placement change for GameObject_PlacementCount.
    ++g_placements;
    Matrix world;
    Entity_GetTransformTo(world, entity, nullptr);
    const Vector local = record ? record->localCentre : entity->boundsCentre;
    const DVector centre = Matrix_TransformPoint(local, world);
    pos = Vector{static_cast<float>(centre.x), static_cast<float>(centre.y), static_cast<float>(centre.z)};
    // The record's box is a cube of side twice the radius around pos: pos (10, 0, 5) with radius 2
    // gives (8, -2, 3) to (12, 2, 7).
    if (record) {
        const float r = record->radius;
        record->boxMin = Vector{pos.x - r, pos.y - r, pos.z - r};
        record->boxMax = Vector{pos.x + r, pos.y + r, pos.z + r};
    }
}

// ---- commands -----------------------------------------------------------------------------

void GameObject::FreePath(AiPath*& path) {
    // The pointer is cleared even when it was already null.
    if (path) Seam_Ai().pathFree(path);
    path = nullptr;
}

AiPath* GameObject::PathTo(const Vector& point) const {
    // Paths are planar: y is dropped, running from the current x and z to the point's.
    return Seam_Ai().pathNew(Vector2D{pos.x, pos.z}, Vector2D{point.x, point.z});
}

void GameObject::SetNextCmdInfo(const AiCmdInfo& info) {
    // nextCmd takes ownership of info.where, so the old path is freed unless it is that same path.
    if (nextCmd.where != info.where) FreePath(nextCmd.where);
    nextCmd = info;
}

void GameObject::SetCommand(int32_t code) {
    // The staged path is freed and left null; the float value is not touched.
    FreePath(nextCmd.where);
    nextCmd.priority = 0;
    nextCmd.what = code;
    nextCmd.who = 0;
    nextCmd.param = 0;
}

void GameObject::SetCommandObject(int32_t code, GameObject* object) {
    if (!object) {
        SetCommand(code);
        return;
    }
    FreePath(nextCmd.where);
    nextCmd.priority = 0;
    nextCmd.what = code;
    nextCmd.who = GetObjHandle(object);
    // The path leads to where the target is now, and that same point goes out with the remote
    // order.
    nextCmd.where = PathTo(object->GetPosition());
    nextCmd.param = 0;
    const Vector at = object->GetPosition();
    SendRemoteCommand(code, nextCmd, &at);
}

void GameObject::SetCommandPosition(int32_t code, const Vector& point, int32_t parameter) {
    FreePath(nextCmd.where);
    nextCmd.priority = 0;
    nextCmd.what = code;
    nextCmd.who = 0;
    nextCmd.where = PathTo(point);
    nextCmd.param = parameter;
    SendRemoteCommand(code, nextCmd, &point);
}

void GameObject::SetCommandObjectPosition(int32_t code, GameObject* object, const Vector& point, float value) {
    FreePath(nextCmd.where);
    nextCmd.priority = 0;
    nextCmd.what = code;
    // A null object gives a target handle of 0.
    nextCmd.who = GetObjHandle(object);
    nextCmd.where = PathTo(point);
    nextCmd.value = value;
    nextCmd.param = 0;
    SendRemoteCommand(code, nextCmd, &point);
}

void GameObject::SetCommandParameter(int32_t code, int32_t parameter) {
    // No path and no remote send for a parameter order.
    FreePath(nextCmd.where);
    nextCmd.priority = 0;
    nextCmd.what = code;
    nextCmd.who = 0;
    nextCmd.param = parameter;
}

int32_t GameObject::AcceptCommand() {
    // The consumed marker is cleared and reported without touching the current command.
    if (nextCmd.what == kCmdConsumed) {
        nextCmd.what = kCmdNone;
        return kCmdConsumed;
    }
    // The previous current command's path is freed before the staged command replaces it.
    FreePath(curCmd.where);
    curCmd = nextCmd;
    // The path now belongs to the current command; the float value stays behind.
    nextCmd.priority = 0;
    nextCmd.what = 0;
    nextCmd.who = 0;
    nextCmd.where = nullptr;
    nextCmd.param = 0;
    return curCmd.what;
}

void GameObject::ClearCommand() {
    FreePath(curCmd.where);
    // Resets every field, value included.
    curCmd = AiCmdInfo{};
}

// A target that has died since the order was given yields null.
GameObject* GameObject::GetCommandTarget() const { return FromHandle(curCmd.who); }

Vector GameObject::GetCommandPoint() const {
    Vector2D first{0.0f, 0.0f};
    // The first point of the path as x and z with y 0; no path, or no point on it, gives the
    // origin.
    if (curCmd.where && Seam_Ai().pathFirstPoint(curCmd.where, &first)) return Vector{first.x, 0.0f, first.z};
    return Vector{0.0f, 0.0f, 0.0f};
}


// ---- hits ---------------------------------------------------------------------------------

void GameObject::NoteHit(const DamageInfo& damage) {
    const float now = Clock_GetTime();
    hitWord = 0;
    // A hit without a source counts as a ground collision.
    if (!damage.source) {
        groundCollide = now;
        return;
    }
    const bool fromUser = (damage.kind & kDamageUserSide) != 0;
    const int32_t ownerTeam = TeamBits(damage.source);
    // A hit whose source is also its carrier counts as a collision, not a shot.
    if (damage.source == damage.carrier) {
        if (fromUser) playerCollide = now;
        // Anything not an enemy team, neutral and own teams included, counts as friendly.
        if (IsEnemyTeam(ownerTeam))
            enemyCollide = now;
        else
            friendCollide = now;
        return;
    }
    if (fromUser) playerShot = now;
    if (IsEnemyTeam(ownerTeam)) {
        enemyShot = now;
        // Only enemy shots are reported to the cockpit as an attack.
        Seam_Cockpit().reportUnderAttack(this);
    } else {
        friendShot = now;
    }
    GameObject* shooter = GameObject_FromEntity(damage.source);
    // A self-inflicted hit records no shooter.
    if (shooter && shooter != this) {
        lastShooter = GetObjHandle(shooter);
        shooter->lastHitTarget = GetObjHandle();
        shooter->lastHitTime = now;
        // Attacking reveals a disguise.
        shooter->perceivedTeam = shooter->team;
    }
}

void GameObject::ScaleDamage(DamageInfo& damage) const {
    // Single-player only, and only below difficulty 2, with negative levels treated as 0.
    if (Seam_Net().isNetworkGame()) return;
    const int d = Seam_Missions().difficulty();
    if (d >= 2) return;
    const float level = static_cast<float>(std::max(d, 0));
    const bool allied = damage.source && IsAllyTeam(TeamBits(damage.source));
    float factor;
    // The user's object takes 0 and 0.5 from allies at levels 0 and 1, else 0.5 and 0.75; other
    // objects scale only user-side damage, 0 and 0.5 from allies, else 1.5 and 1.25.
    if (entity->flags & kEntityUser) {
        factor = allied ? 0.5f * level : 0.25f * level + 0.5f;
    } else {
        if (!(damage.kind & kDamageUserSide)) return;
        factor = allied ? 0.5f * level : 1.5f - 0.25f * level;
    }
    damage.amount *= factor;
}

void DamageInfo::SetSourceEntity(Entity* e) {
    *this = DamageInfo{};
    source = e;
    carrier = e;
    kind = kDamageImpact;
    playerId = kNoPlayer;
    // A null entity leaves an impact with no player and no user-side kind.
    if (!e) return;
    if (e->flags & (kEntityUser | 0x20)) kind |= kDamageUserSide;
    if (e->flags & 0x20) kind |= kDamageExtraKind;
    if (const GameObject* object = GameObject_FromEntity(e)) playerId = object->GetPlayerId();
}

// ---- small accessors ----------------------------------------------------------------------

GameObject* GameObject_FromEntity(const Entity* e) {
    if (!e) return nullptr;
    // The entity's own owner first, else its root's, so any part of a tree maps to the object at
    // its root.
    if (e->owner) return static_cast<GameObject*>(e->owner);
    const Entity* root = Entity_GetRoot(e);
    return root ? static_cast<GameObject*>(root->owner) : nullptr;
}

Entity* GameObject_EntityFromHandle(uint32_t handle) {
    GameObject* object = GameObject::FromHandle(handle);
    return object ? object->GetEntity() : nullptr;
}

GameObject* GameObject_TargetOfEntity(const Entity* e) {
    const GameObject* object = GameObject_FromEntity(e);
    // A raw lookup, so a dead target is still returned.
    return object ? GameObject::FromHandleRaw(object->target) : nullptr;
}

uint32_t GameObject_HandleOfEntity(const Entity* e) { return GameObject::GetObjHandle(GameObject_FromEntity(e)); }

bool GameObject_EntityIsLit(const Entity* e) {
    const GameObject* object = GameObject_FromEntity(e);
    // Lit only when illumination is above zero.
    return object && object->illumination > 0.0f;
}
