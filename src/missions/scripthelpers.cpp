/*
 * Helpers that scripts call on game objects. Each takes a handle, label, class name or team,
 * resolves it through GameObject::FromHandle, AiPath_Find, GameObjectClass::Find or
 * TeamRecord::Get, and does nothing or returns 0, false or kFar when that fails. Searches scan
 * GameObject_List or the bucket grid and keep the nearest object by ground distance. Every unit
 * order replaces the unit's next command through one Order routine. Building goes through
 * Mission_BuildObject and reports each success to the script events, as objective marks do, so
 * listeners see what the player sees.
 */
#include "missions/scripthelpers.h"

#include <cmath>
#include <cstring>

#include "core/debug.h"
#include "ai/aipath.h"
#include "ai/supportprocess.h"
#include "ai/unitprocess.h"
#include "core/seams/cockpit.h"
#include "Objkr/bucketgrid.h"
#include "core/registration.h"
#include "fun3d/constructionrig.h"
#include "fun3d/craft.h"
#include "fun3d/damageinfo.h"
#include "fun3d/framepasses.h"
#include "fun3d/gameobject.h"
#include "Terrain/terrheight.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/missionbuild.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "fun3d/tugsav.h"
#include "missions/scriptevents.h"
#include "missions/services.h"

namespace {

// The distance returned when an object or point is missing, and the starting best in nearest
// searches, so anything real is closer.
constexpr float kFar = 1e30f;
// The whole map: a count this wide needs no reference object.
constexpr float kWholeMap = 10000.0f;

// An object without an entity counts as dead, so searches skip it.
bool IsDead(const GameObject* object) { return !object->entity || (object->entity->flags & kEntityDead) != 0; }

bool IsCraft(const GameObject* object) {
    return object->entity && (object->entity->type == 1 || object->entity->type == 6);
}

// Ground distance only: y is ignored, so an object directly above another is at 0. It stays
// squared for comparisons, and callers take the root when they return a distance.
float GroundDistanceSquared(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// Craft (entity kinds 1 and 6) and people on foot (4): what an enemy search takes.
bool IsCraftOrPerson(const GameObject* object) { return IsCraft(object) || (object->entity && object->entity->type == 4); }

// How far around an object GetNearestEnemy looks (half the side of the square).
constexpr double kEnemySearchHalfSide = 450.0;

// The class name as the 8 bytes a class stores, zero-padded.
void ClassField(const char* name, char out[kClassNameSize]) {
    // A longer name is cut to kClassNameSize bytes; a shorter one such as "abc" fills three bytes
    // and zeroes the rest.
    std::memset(out, 0, kClassNameSize);
    if (name) std::memcpy(out, name, strnlen(name, kClassNameSize));
}

bool ClassIs(const GameObject* object, const char field[kClassNameSize]) {
    // All kClassNameSize bytes are compared, padding included, so only an exact name matches; an
    // object without a class never matches.
    return object->objClass && std::memcmp(object->objClass->defName, field, kClassNameSize) == 0;
}

// Nearest other live object the filter takes: the first found wins a tie.
template <typename Filter>
uint32_t Nearest(const GameObject* reference, const Vector& from, Filter filter) {
    // The reference is skipped (it may be null, and then nothing is skipped), and so are dead
    // objects. The strict < keeps the first object in list order on a tie; the result is 0 when
    // nothing passes.
    float best = kFar;
    GameObject* found = nullptr;
    for (GameObject* object : GameObject_List()) {
        if (object == reference || IsDead(object) || !filter(object)) continue;
        const float d = GroundDistanceSquared(object->GetPosition(), from);
        if (d < best) {
            best = d;
            found = object;
        }
    }
    return found ? found->GetObjHandle() : 0;
}

}  // namespace

// ---- team resources -----------------------------------------------------------------------------

int32_t AddScrap(int32_t team, int32_t n) {
    // The total is read back after adding, so whatever the record does with the addition is what
    // the script sees. An unknown team gives 0.
    TeamRecord* record = TeamRecord::Get(team);
    if (!record) return 0;
    record->AddScrap(n);
    return record->GetScrap();
}

int32_t SetScrap(int32_t team, int32_t n) {
    TeamRecord* record = TeamRecord::Get(team);
    // Sets by adding the difference: scrap 30 and n 50 adds 20, so setting goes through the same
    // path as adding.
    return record ? AddScrap(team, n - record->GetScrap()) : 0;
}

int32_t GetScrap(int32_t team) {
    const TeamRecord* record = TeamRecord::Get(team);
    return record ? record->GetScrap() : 0;
}

int32_t GetMaxScrap(int32_t team) {
    const TeamRecord* record = TeamRecord::Get(team);
    return record ? record->GetMaxScrap() : 0;
}

int32_t AddPilot(int32_t team, int32_t n) {
    TeamRecord* record = TeamRecord::Get(team);
    if (!record) return 0;
    record->AddPilots(n);
    return record->GetPilots();
}

int32_t SetPilot(int32_t team, int32_t n) {
    TeamRecord* record = TeamRecord::Get(team);
    return record ? AddPilot(team, n - record->GetPilots()) : 0;
}

int32_t GetPilot(int32_t team) {
    const TeamRecord* record = TeamRecord::Get(team);
    return record ? record->GetPilots() : 0;
}

int32_t GetMaxPilot(int32_t team) {
    const TeamRecord* record = TeamRecord::Get(team);
    return record ? record->GetMaxPilots() : 0;
}

// ---- objects ------------------------------------------------------------------------------------

bool IsAlive(uint32_t& handle) {
    // A craft counts as alive only while it has an AI process; any other object only needs its
    // handle to resolve. On failure the caller's handle is set to 0.
    GameObject* object = GameObject::FromHandle(handle);
    if (object && (!IsCraft(object) || object->aiProcess)) return true;
    handle = 0;
    return false;
}

bool IsOdf(uint32_t handle, const char* className) {
    GameObject* object = GameObject::FromHandle(handle);
    if (!object) return false;
    char field[kClassNameSize];
    ClassField(className, field);
    return ClassIs(object, field);
}

int32_t GetTeamNum(uint32_t handle) {
    GameObject* object = GameObject::FromHandle(handle);
    // The perceived team, which SetPerceivedTeam changes, not the object's team field.
    return object ? object->perceivedTeam : 0;
}

void SetPerceivedTeam(uint32_t handle, int32_t team) {
    if (GameObject* object = GameObject::FromHandle(handle)) object->SetPerceivedTeam(team);
}

float GetHealth(uint32_t handle) {
    GameObject* object = GameObject::FromHandle(handle);
    return object ? object->GetHealthRatio() : 0.0f;
}

bool IsAliveAndPilot(uint32_t& handle) {
    // IsAlive may zero handle first; anything that is not a craft counts as piloted.
    if (!IsAlive(handle)) return false;
    GameObject* object = GameObject::FromHandle(handle);
    return !IsCraft(object) || object->HasPilot();
}

void FlagCraftControl(uint32_t handle) {
    // The craft-control record's request is the hop-out: the craft's own step lets the pilot
    // out and the craft stays, abandoned.
    if (auto* craft = dynamic_cast<Craft*>(GameObject::FromHandle(handle))) craft->controls.hopOut = 1;
}

void RemoveObject(uint32_t handle) {
    if (GameObject* object = GameObject::FromHandle(handle)) object->TearDown();
}

// Exact label match, first in GameObject_List order; a null label or no match gives 0.
uint32_t GetHandle(const char* label) {
    if (!label) return 0;
    for (GameObject* object : GameObject_List())
        if (object->label && std::strcmp(object->label, label) == 0) return object->GetObjHandle();
    return 0;
}

// ---- distances and searches ---------------------------------------------------------------------

float GetDistance(uint32_t& a, uint32_t& b) {
    GameObject* first = GameObject::FromHandle(a);
    GameObject* second = GameObject::FromHandle(b);
    // Either handle not resolving gives kFar, which IsWithin treats as not within.
    if (!first || !second) return kFar;
    return std::sqrt(GroundDistanceSquared(first->GetPosition(), second->GetPosition()));
}

bool IsWithin(uint32_t& a, uint32_t& b, float d) {
    // Measured as GetDistance measures, so that an object exactly GetDistance away is not within.
    const float distance = GetDistance(a, b);
    return distance < kFar && distance < d;
}

uint32_t GetNearestObject(uint32_t handle) {
    GameObject* reference = GameObject::FromHandle(handle);
    if (!reference) return 0;
    return Nearest(reference, reference->GetPosition(), [](const GameObject*) { return true; });
}

uint32_t GetNearestVehicle(uint32_t handle) {
    GameObject* reference = GameObject::FromHandle(handle);
    if (!reference) return 0;
    return Nearest(reference, reference->GetPosition(), IsCraft);
}

uint32_t GetNearestBuilding(uint32_t handle) {
    GameObject* reference = GameObject::FromHandle(handle);
    if (!reference) return 0;
    return Nearest(reference, reference->GetPosition(),
                   [](const GameObject* object) { return object->objClass && ObjectClass_IsKindGroup(object->objClass); });
}

uint32_t GetNearestEnemy(uint32_t handle) {
    GameObject* reference = GameObject::FromHandle(handle);
    const BucketGrid* grid = GameObject_Grid();
    if (!reference || !grid) return 0;
    const Vector at = reference->GetPosition();
    BucketGridQuery query;
    // The grid is asked for the square of half side kEnemySearchHalfSide around the reference. Its
    // entries are then filtered, and the nearest is kept by ground distance, with the first found
    // winning ties.
    grid->Query(at.x, at.z, kEnemySearchHalfSide, &query);
    float best = kFar;
    GameObject* found = nullptr;
    const BucketGridEntry* entry = nullptr;
    while (query.Next(&entry)) {
        GameObject* object = GameObject::FromHandleRaw(entry->value);
        if (!object || object == reference || IsDead(object) || !IsCraftOrPerson(object)) continue;
        // Team 0 is never an enemy, and an object allied with the reference by either its real or
        // its perceived team is skipped.
        if (object->team == 0 || reference->IsAllyTeam(object->team) || reference->IsAllyTeam(object->perceivedTeam))
            continue;
        const float d = GroundDistanceSquared(object->GetPosition(), at);
        if (d < best) {
            best = d;
            found = object;
        }
    }
    return found ? found->GetObjHandle() : 0;
}

int32_t CountUnitsNearObject(uint32_t handle, float distance, int32_t team, const char* className) {
    GameObject* reference = GameObject::FromHandle(handle);
    float limit = -1.0f;
    // A distance of kWholeMap or more counts everywhere and needs no reference, and limit stays -1
    // to mean no limit. Otherwise the distance is squared to compare with squared ground distance:
    // 100 gives 10000.
    if (distance < kWholeMap) {
        if (!reference) {
            Debug_Trace("CountUnitsNearObject passed dead object\n");
            return 0;
        }
        limit = distance * distance;
    }
    char field[kClassNameSize];
    ClassField(className, field);
    // A null or empty class name counts every class. A negative team counts every team; a team is
    // matched against the perceived team.
    const bool anyClass = !className || !className[0];
    int32_t count = 0;
    for (GameObject* object : GameObject_List()) {
        if (IsDead(object)) continue;
        if (team >= 0 && object->perceivedTeam != team) continue;
        if (!anyClass && !ClassIs(object, field)) continue;
        // reference is non-null here, because limit is only set after it was checked.
        if (limit >= 0.0f && GroundDistanceSquared(object->GetPosition(), reference->GetPosition()) > limit) continue;
        ++count;
    }
    return count;
}

// ---- objectives ---------------------------------------------------------------------------------

void AddObjective(const char* name, int32_t colour, float seconds) { ScriptEvents_PostObjective(name, colour, seconds); }

void ClearObjectives() { Seam_Cockpit().objectivesClear(); }

void SetObjectiveOn(uint32_t handle) {
    if (GameObject* object = GameObject::FromHandle(handle)) {
        // The mark is reported after it is set, with no display name. SetObjectiveName changes the
        // label without a report.
        object->SetObjective(1);
        ScriptEvents_Mark(handle, true, nullptr);
    }
}

void SetObjectiveOff(uint32_t handle) {
    if (GameObject* object = GameObject::FromHandle(handle)) {
        object->SetObjective(0);
        ScriptEvents_Mark(handle, false, nullptr);
    }
}

void SetObjectiveName(uint32_t handle, const char* text) {
    if (GameObject* object = GameObject::FromHandle(handle)) object->SetObjectiveLabel(text);
}

bool ScriptStub_FalseA() { return false; }

// ---- paths and unit orders ----------------------------------------------------------------------

namespace {

// Replaces the unit's pending command (the one it held, path and all, goes).
void Order(GameObject* unit, int32_t code, uint32_t target, AiPath* path, int32_t priority, int32_t param = 0) {
    // Zero-initialised, so fields not set here are 0. param carries the class id for BuildAt and
    // is 0 for every other order.
    AiCmdInfo info{};
    info.priority = priority;
    info.what = code;
    info.who = target;
    info.where = path;
    info.param = param;
    unit->SetNextCmdInfo(info);
}

// A new two-point path from the unit to the point.
AiPath* PathFrom(GameObject* unit, const Vector& to) {
    // Only x and z of both ends are used, since paths are two-dimensional.
    const Vector from = unit->GetPosition();
    return AiPath_NewStraight(Vector2D{from.x, from.z}, Vector2D{to.x, to.z});
}

void OrderToObject(uint32_t handle, int32_t code, uint32_t target, int32_t priority) {
    GameObject* unit = GameObject::FromHandle(handle);
    GameObject* other = GameObject::FromHandle(target);
    if (!unit || !other) return;
    // The path ends at the target's position at the time of the order; the target's handle goes
    // into the order too.
    Order(unit, code, target, PathFrom(unit, other->GetPosition()), priority);
}

void OrderOnPath(uint32_t handle, int32_t code, const char* label, int32_t priority) {
    GameObject* unit = GameObject::FromHandle(handle);
    AiPath* path = label ? AiPath_Find(label) : nullptr;
    // An unknown label or handle gives no order, and the unit's pending command stays.
    if (!unit || !path) return;
    Order(unit, code, 0, path, priority);
}

void OrderAtTarget(uint32_t handle, int32_t code, uint32_t target, int32_t priority) {
    GameObject* unit = GameObject::FromHandle(handle);
    if (!unit) return;
    Order(unit, code, target, nullptr, priority);
}

}  // namespace

// Returns the path or null, which Patrol uses as its check that the label exists.
AiPath* SetPathType(const char* label, int32_t kind) {
    AiPath* path = label ? AiPath_Find(label) : nullptr;
    if (path) path->pathType = kind;
    return path;
}

void Stop(uint32_t handle, int32_t priority) { OrderAtTarget(handle, kCmdCodeStop, 0, priority); }
void Goto(uint32_t handle, const char* path, int32_t priority) { OrderOnPath(handle, kCmdCodeGo, path, priority); }
void GotoObject(uint32_t handle, uint32_t target, int32_t priority) {
    OrderToObject(handle, kCmdCodeGo, target, priority);
}
void Attack(uint32_t handle, uint32_t target, int32_t priority) {
    OrderAtTarget(handle, kCmdCodeAttack, target, priority);
}
void Follow(uint32_t handle, uint32_t target, int32_t priority) {
    OrderAtTarget(handle, kCmdCodeFollow, target, priority);
}
void Pickup(uint32_t handle, uint32_t target, int32_t priority) {
    OrderAtTarget(handle, kCmdCodePickup, target, priority);
}

void Dropoff(uint32_t handle, const char* label, int32_t priority) {
    GameObject* unit = GameObject::FromHandle(handle);
    if (!unit) return;
    AiPath* path = nullptr;
    if (label) {
        path = AiPath_Find(label);
        if (!path) return;
    } else {
        // With no label the path starts and ends at the unit's own position, so it drops where it
        // stands.
        path = PathFrom(unit, unit->GetPosition());
    }
    // A rig raises its building where the path ends, on the ground, facing as the rig faces.
    if (unit->objClass && unit->objClass->signature == Signature("CNST") && !path->points.empty()) {
        if (auto* rig = dynamic_cast<ConstructionRig*>(unit)) {
            const Vector2D& end = path->points.back();
            rig->SetDropMatrix(Vector{end.x, Terrain_GetHeight(end.x, end.z), end.z},
                              unit->entity ? unit->entity->local.front : Vector{0.0f, 0.0f, 1.0f});
        }
    }
    Order(unit, kCmdCodeDropoff, 0, path, priority);
}

void Defend(uint32_t handle, int32_t priority) { OrderAtTarget(handle, kCmdCodeDefend, 0, priority); }
void DefendObject(uint32_t handle, uint32_t target, int32_t priority) {
    OrderAtTarget(handle, kCmdCodeDefend, target, priority);
}

void BuildAt(uint32_t handle, const char* className, int32_t priority) {
    GameObject* unit = GameObject::FromHandle(handle);
    GameObjectClass* cls = className ? GameObjectClass::Find(className) : nullptr;
    if (!unit || !cls) return;
    Order(unit, kCmdCodeBuild, 0, nullptr, priority, cls->classId);
}

void GetIn(uint32_t handle, uint32_t target, int32_t priority) { OrderToObject(handle, kCmdCodeGetIn, target, priority); }
void Mine(uint32_t handle, const char* path, int32_t priority) {
    OrderOnPath(handle, kCmdCodeLayMines, path, priority);
}

void Patrol(uint32_t handle, const char* path, int32_t priority) {
    // Patrol marks the path as type 2 before ordering and sets independence 1. Retreat and
    // RetreatToObject set 0 and then issue a plain go order.
    if (!GameObject::FromHandle(handle) || !SetPathType(path, 2)) return;
    SetIndependence(handle, 1);
    Goto(handle, path, priority);
}

void Retreat(uint32_t handle, const char* path, int32_t priority) {
    if (!path || !AiPath_Find(path)) return;
    SetIndependence(handle, 0);
    Goto(handle, path, priority);
}

void RetreatToObject(uint32_t handle, uint32_t target, int32_t priority) {
    if (!GameObject::FromHandle(target)) return;
    SetIndependence(handle, 0);
    GotoObject(handle, target, priority);
}

void SetIndependence(uint32_t handle, int32_t level) {
    GameObject* unit = GameObject::FromHandle(handle);
    if (!unit) return;
    // The unit's process decides whether it picks its own fights; the object's word is what a
    // process takes when it attaches (and what a saved game gives back), so both change.
    unit->independence = level;
    if (auto* process = dynamic_cast<UnitProcess*>(unit->aiProcess)) process->independence = level;
}

// ---- building -----------------------------------------------------------------------------------

namespace {

uint32_t BuildAtPoint(const char* className, int32_t team, const Vector& at, const Matrix* facing) {
    GameObjectClass* cls = className ? GameObjectClass::Find(className) : nullptr;
    if (!cls) return 0;
    // No facing gives the identity orientation; the position always comes from at.
    Matrix m = facing ? *facing : kIdentityMatrix;
    m.posit = DVector{at.x, at.y, at.z};
    GameObject* made = Mission_BuildObject(cls, team, m);
    if (!made) return 0;
    // Reported only for an object actually made, under the class name the script passed.
    ScriptEvents_Build(className, team);
    return made->GetObjHandle();
}

uint32_t BuildAtFirstPoint(const char* className, int32_t team, const AiPath* path) {
    if (!path || path->points.empty()) return 0;
    const Vector2D& p = path->points.front();
    // At the path's first point, at terrain height, with no rotation.
    const Vector at{p.x, Terrain_GetHeight(p.x, p.z), p.z};
    return BuildAtPoint(className, team, at, nullptr);
}

}  // namespace

uint32_t BuildObject(const char* className, int32_t team, const char* path) {
    return BuildAtFirstPoint(className, team, path ? AiPath_Find(path) : nullptr);
}

uint32_t BuildObjectAtPathRecord(const char* className, int32_t team, AiPath* path) {
    // At terrain height, as BuildObject builds: height 0 would bury it under raised ground.
    return BuildAtFirstPoint(className, team, path);
}

uint32_t BuildObjectAtObject(const char* className, int32_t team, uint32_t reference) {
    GameObject* ref = GameObject::FromHandle(reference);
    GameObjectClass* cls = className ? GameObjectClass::Find(className) : nullptr;
    // Needs a resolving reference with an entity: its local matrix gives the new object's
    // orientation.
    if (!ref || !cls || !ref->entity) return 0;
    const Matrix& placement = ref->entity->local;
    Vector at = ref->GetPosition();
    char name[kClassNameSize];
    std::memcpy(name, cls->defName, kClassNameSize);
    const int32_t kind = GameObjectClass_EntityTypeOf(name, 0);
    // Kinds 1, 2 and 6 are placed in front of the reference by its radius: radius 5 facing +z puts
    // the new object 5 further along z. Other kinds appear at the reference's own position.
    if (kind == 1 || kind == 2 || kind == 6) {
        at.x += placement.front.x * ref->radius;
        at.y += placement.front.y * ref->radius;
        at.z += placement.front.z * ref->radius;
    }
    return BuildAtPoint(className, team, at, &placement);
}

// ---- more queries -------------------------------------------------------------------------------

int32_t GetCurrentCommand(uint32_t handle) {
    GameObject* object = GameObject::FromHandle(handle);
    // 0 when the handle does not resolve.
    return object ? object->curCmd.what : 0;
}

uint32_t GetPlayerHandle() {
    // Scripts ask every frame: the handle is worked out again only when the user's object changes.
    static uint32_t cached = 0;
    GameObject* user = GameObject_GetUser();
    if (!user) return 0;
    if (GameObject::FromHandleRaw(cached) != user) cached = user->GetObjHandle();
    return cached;
}

uint32_t GetUserTarget() {
    GameObject* user = GameObject_GetUser();
    // The user's target as stored on the user object; 0 with no user.
    return user ? user->target : 0;
}

void SetUserTarget(uint32_t handle) {
    if (GameObject* user = GameObject_GetUser()) user->SetTarget(GameObject::FromHandle(handle));
}

bool IsInfo(const char* className) {
    // Tests the class of the object the mission services report as the info object; false when
    // there is none.
    GameObject* shown = Mission_Services().infoObject();
    if (!shown) return false;
    char field[kClassNameSize];
    ClassField(className, field);
    return ClassIs(shown, field);
}

namespace {

// The path point, the index clamped to the path; false for a path without points.
bool PathPoint(const AiPath* path, int32_t index, Vector* out) {
    if (!path || path->points.empty()) return false;
    const int32_t last = path->PointCount() - 1;
    // Clamped: with 3 points, index 7 reads point 2 and -1 reads point 0. y is left 0, since only
    // ground distance reads this point.
    const Vector2D& p = path->points[static_cast<size_t>(index < 0 ? 0 : index > last ? last : index)];
    *out = Vector{p.x, 0.0f, p.z};
    return true;
}

}  // namespace

float GetDistanceToPathRecord(uint32_t& handle, const AiPath* path, int32_t index) {
    GameObject* object = GameObject::FromHandle(handle);
    Vector point{};
    // kFar for a missing object, a missing path or a path without points.
    if (!object || !PathPoint(path, index, &point)) return kFar;
    return std::sqrt(GroundDistanceSquared(object->GetPosition(), point));
}

float GetDistanceToPath(uint32_t& handle, const char* path, int32_t index) {
    return GetDistanceToPathRecord(handle, path ? AiPath_Find(path) : nullptr, index);
}

uint32_t GetNearestVehicleToPath(const char* path, int32_t index) {
    Vector point{};
    if (!PathPoint(path ? AiPath_Find(path) : nullptr, index, &point)) return 0;
    // With no reference no object is excluded, and only craft are considered.
    return Nearest(nullptr, point, IsCraft);
}

void TeleportToPath(uint32_t handle, const char* label) {
    GameObject* object = GameObject::FromHandle(handle);
    const AiPath* path = label ? AiPath_Find(label) : nullptr;
    if (!object || !path || path->points.empty()) return;
    const Vector2D& p = path->points.front();
    // Puts the object on the terrain at the path's first point.
    object->SetPosition(Vector{p.x, Terrain_GetHeight(p.x, p.z), p.z});
}

// ---- weapons and damage -------------------------------------------------------------------------

void SetWeaponMask(uint32_t handle, uint32_t mask) {
    if (GameObject* object = GameObject::FromHandle(handle)) object->SetWeaponMaskField(mask);
}

void FireAt(uint32_t handle, uint32_t target) {
    GameObject* object = GameObject::FromHandle(handle);
    if (!object) return;
    // Objects without hardpoints skip firing but still get the target. Firing uses the object's
    // weaponLinkMask and comes before the target is set.
    if (object->hardpoints) {
        WeaponMask_Select(object->hardpoints, object->weaponLinkMask);
        WeaponMask_Fire(object->hardpoints, object->weaponLinkMask);
    }
    object->SetTarget(GameObject::FromHandle(target));
}

void Damage(uint32_t handle, float amount) {
    GameObject* object = GameObject::FromHandle(handle);
    if (!object) return;
    // Kind 1, no player, and null for TakeDamage's second argument.
    DamageInfo info;
    info.kind = 1;
    info.playerId = kNoPlayer;
    info.amount = amount;
    object->TakeDamage(&info, nullptr);
}

bool HasCargo(uint32_t handle) {
    // Only Tug objects are asked for cargo; anything else, or a handle that does not resolve,
    // gives false.
    const auto* tug = dynamic_cast<const Tug*>(GameObject::FromHandle(handle));
    return tug && tug->GetCargo() != 0;
}

uint32_t GetTug(uint32_t handle) {
    GameObject* object = GameObject::FromHandle(handle);
    // The carrier the object records, or 0 when it has none.
    return object && object->carrier ? object->carrier->GetObjHandle() : 0;
}
