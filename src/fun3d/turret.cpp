/*
 * Turret and turret-tank behaviour built on one shared step that pins a craft to the floor, levels
 * it with a damped spring, yaws it from the steering control and pitches its gun parts from the
 * pitch control. The fixed turret runs that step every frame. While a power plant reaches it, it
 * refills its ammunition and keeps its team's circle marked on the AI path grid. The turret tank
 * drives as a hover craft until a deploy request sends it through a four-state machine
 * (undeployed, deploying, deployed, undeploying) timed by deploy times, animations and head
 * centring. Only while deployed does it run the turret step, enable its weapons and mark the path
 * grid. Both write their own bytes ahead of the base craft's network record, and the tank also
 * saves its deploy state and timer.
 */
#include "fun3d/turret.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "collision/collision.h"
#include "collision/colshape.h"
#include "core/debug.h"
#include "core/fieldarchive.h"
#include "core/helpers.h"
#include "core/odf.h"
#include "core/registration.h"
#include "core/seams/ai.h"
#include "core/seams/audio.h"
#include "core/seams/shell.h"
#include "core/seams/weapons.h"
#include "fun3d/buildingkinds.h"
#include "fun3d/craftkit.h"
#include "fun3d/hovercraft.h"
#include "fun3d/netpack.h"
#include "fun3d/craftservices.h"
#include "fun3d/hardpoints.h"
#include "fun3d/objectslot.h"
#include "fun3d/person.h"
#include "fun3d/teamrecord.h"

namespace {

using namespace craftkit;

// Used in HoverStep both as the downward pull and as the base push of the hover spring, so that a
// craft sitting exactly at its target height is held still.
constexpr float kGravity = 9.8f;
// Within this height above the floor a deploying tank counts as settled.
constexpr float kSettled = 0.5f;
// The engine sounds of a settling tank play within this distance of the listener.
constexpr double kEngineSoundRange = 150.0;
// A centring head and its guns count as centred below these rates.
constexpr float kCentred = 0.01f;
// Bits tested against the entity's physics flags and against the global settings word; both only
// travel over the network as flags.
constexpr uint32_t kEntityLevelsWithWorld = 0x20;
constexpr uint32_t kSettingsLevelFlight = 0x10;
constexpr int32_t kCategoryTurret = 6;

// Bits of the turret's flag byte. kNetLevels and kNetPiloted are also used in the tank's first
// byte, whose low two bits hold its wire state.
constexpr uint8_t kNetJump = 0x01, kNetBoost = 0x02, kNetEject = 0x04, kNetLevelsFlag = 0x08, kNetLevels = 0x40;
constexpr uint8_t kNetPiloted = 0x80;

// True only for the user's own craft, and only while the level-flight setting bit is set.
bool UserLevels(const Craft& craft) {
    return (craft.entity->flags & kEntityUser) && (SettingsFlags() & kSettingsLevelFlight);
}

// Pitches a placement about its own x axis: a positive angle takes its up row toward its front
// row (a part's pitch, read from its up row as atan2(up.z, up.y), grows by the angle).
void PitchOwn(Matrix& m, float angle) {
    // The old up and front rows are copied first because each new row is built from both old ones.
    // For example, an angle of pi/2 makes the new up equal the old front and the new front equal
    // minus the old up.
    if (angle == 0.0f) return;
    const float c = std::cos(angle), s = std::sin(angle);
    const Vector up = m.up, front = m.front;
    m.up = Add(Scale(up, c), Scale(front, s));
    m.front = Vec3_Sub(Scale(front, c), Scale(up, s));
}

// Yaws a placement about its own y axis: a positive angle takes its front row toward its right
// row (its heading, atan2(front.x, front.z), grows by the angle).
void YawOwn(Matrix& m, float angle) {
    // Same pattern as PitchOwn, using the right row instead of the up row. At pi/2 the new front
    // equals the old right.
    if (angle == 0.0f) return;
    const float c = std::cos(angle), s = std::sin(angle);
    const Vector right = m.right, front = m.front;
    m.front = Add(Scale(front, c), Scale(right, s));
    m.right = Vec3_Sub(Scale(right, c), Scale(front, s));
}

// What a child placement becomes so that it keeps its place in the world while its parent yaws
// by the angle: its rows and position turned the other way in the parent's frame.
void KeepThroughParentYaw(Matrix& m, float angle) {
    // Turns each row and the position about y, opposite to YawOwn. For example, a child at
    // position (0,0,10) with an angle of 0.1 moves to about (-1.0, 0, 9.95).
    const float c = std::cos(angle), s = std::sin(angle);
    auto back = [c, s](Vector& v) {
        const float x = v.x, z = v.z;
        v.x = x * c - z * s;
        v.z = x * s + z * c;
    };
    back(m.right);
    back(m.up);
    back(m.front);
    const double x = m.posit.x, z = m.posit.z;
    m.posit.x = x * c - z * s;
    m.posit.z = x * s + z * c;
}

// Team 0 never touches the path grid, so a craft with no team leaves no circle behind. The add
// flag chooses between marking and clearing.
void Mark(float x, float z, float radius, int32_t team, bool add) {
    if (team != 0) Seam_Ai().pathGridMarkCircle(x, z, radius, team, add);
}

}  // namespace

// ---- the shared turret step --------------------------------------------------------------------

TurretParts Turret_FindParts(Entity* root) {
    // Walks the whole child tree depth first in preorder. A null root gives empty parts with no
    // guns and no head.
    TurretParts parts;
    if (!root) return parts;
    std::vector<Entity*> stack;
    for (Entity* child = root->child; child; child = child->next) stack.push_back(child);
    // Reversed so that the first sibling is popped, and therefore visited, first.
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        Entity* e = stack.back();
        stack.pop_back();
        std::vector<Entity*> children;
        for (Entity* child = e->child; child; child = child->next) children.push_back(child);
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
        if (e->type != kEntityTypeTurretPart) continue;
        // The seventh character of the part's name picks its role. When several Y parts exist, the
        // last one visited becomes the head.
        const char letter = e->name[6];
        if (letter == 'X' || letter == 'x') {
            // The model has room for four guns; a fifth is left as it is.
            if (parts.gunCount < kTurretGunMax) parts.guns[parts.gunCount++] = e;
        } else if (letter == 'Y' || letter == 'y') {
            parts.head = e;
        } else {
            Debug_Trace("Invalid turret id \"%.8s\" in object \"%.8s\"", e->name, root->name);
        }
    }
    return parts;
}

// With no head, the whole model turns with the entity. With a head, each direct child is turned
// back so that it keeps its world placement, and then the head alone is turned by the angle on its
// own axis.
void Turret_Yaw(Entity* entity, Entity* head, float angle) {
    if (!entity || angle == 0.0f) return;
    YawOwn(entity->local, angle);
    if (!head) return;
    for (Entity* child = entity->child; child; child = child->next) KeepThroughParentYaw(child->local, angle);
    YawOwn(head->local, angle);
}

// Drives each gun toward a pitch of -0.5 times the pitch control. The term u.z*c - u.y*s is the
// sine of the gun's pitch minus that target. Example: control 1 gives a target of -0.5 rad; a
// level gun with dt 0.1 turns by -5*0.1*sin(0.5), about -0.24 rad. The result is the size of the
// last gun's turn, and 0 with no guns.
float Turret_PitchGuns(const TurretParts& parts, float pitchControl, float dt) {
    const float a = -0.5f * pitchControl;
    const float c = std::cos(a), s = std::sin(a);
    float turn = 0.0f;
    for (int i = 0; i < parts.gunCount; ++i) {
        Entity* gun = parts.guns[i];
        const Vector& u = gun->local.up;
        turn = -5.0f * dt * (u.z * c - u.y * s);
        PitchOwn(gun->local, turn);
    }
    return std::fabs(turn);
}

// Returns true when the head was yawed or a gun pitched this frame; the tank uses this to know
// that its head has left centre.
bool Turret_Step(Craft& craft, const TurretParts& parts, float& lastYawRate, const TurretStepValues& values, float dt) {
    Matrix& m = craft.entity->local;
    EntityDynamics& d = craft.euler;
    // The floor.
    float floor = 0.0f;
    Vector n{0.0f, 1.0f, 0.0f};
    Collision_GetFloorHeight(m.posit.x, m.posit.y, m.posit.z, &floor, &n);
    // A zero or invalid floor normal falls back to straight up.
    if (!(Vec3_Dot(n, n) > 0.0f)) n = Vector{0.0f, 1.0f, 0.0f};
    m.posit.y = floor;
    // Levelling toward the floor: a damped spring.
    Vector spin = Scale(d.angularVelocity, -values.levelDamping);
    // The target up lies between the floor normal and world up, weighted two to one toward world
    // up. On flat ground it is simply (0,1,0), so no tilt is needed.
    const Vector u = Vec3_Normalize(Add(n, Vector{0.0f, 2.0f, 0.0f}));
    spin.x -= Vec3_Dot(m.front, u) * values.levelStiffness;
    spin.z += Vec3_Dot(m.right, u) * values.levelStiffness;
    // Integration in two halves.
    d.angularVelocity = Add(d.angularVelocity, Scale(spin, dt / 2.0f));
    // Half of the spin is applied before the rotation and half after. With tiltOnly the physics
    // never yaws the body, because yaw comes only from Turret_Yaw below.
    Vector turn = d.angularVelocity;
    if (values.tiltOnly) turn.y = 0.0f;
    if (dt > 0.0f) Matrix_PreRotate(m, m, turn, dt);
    d.angularVelocity = Add(d.angularVelocity, Scale(spin, dt / 2.0f));
    // Yaw from the steering control. A frame of no time has no yaw acceleration.
    const float rate = craft.controls.steering * values.turnRate;
    // Adds the change of yaw rate per second as yaw acceleration. Example: steering 0.5 and
    // turnRate 2 give rate 1; if the last rate was 0 and dt is 0.05, spin.y gains (-1-0)/0.05 =
    // -20.
    if (dt > 0.0f) spin.y += (-rate - lastYawRate) / dt;
    lastYawRate = -rate;
    const float yaw = -dt * rate;
    Turret_Yaw(craft.entity, parts.head, yaw);
    // A yaw without a head still turns the entity but does not count as a move.
    bool moved = parts.head && yaw != 0.0f;
    // Gun pitch from the pitch control.
    if (parts.gunCount >= 1) moved = Turret_PitchGuns(parts, craft.controls.pitch, dt) > 0.0f || moved;
    d.angularAcceleration = spin;
    // It never drives.
    d.velocity = Vector{};
    d.speed = 0.0f;
    // A very large reciprocal that stands for a speed of zero.
    d.invSpeed = 1e30f;
    d.acceleration = Vector{};
    return moved;
}

// Does nothing without hardpoints. With no guns, the weapons are aimed from the pitch control;
// otherwise each mount sits at identity under its gun, so it follows that gun's pitch.
void Turret_AimWeapons(Craft& craft, int gunCount) {
    if (!craft.hardpoints) return;
    if (gunCount <= 0) {
        Craft_AimWeaponsByPitch(craft);
        return;
    }
    // Each mount points straight along its gun.
    Craft_TurnWeaponMounts(craft, kIdentityMatrix);
}

// ---- turret class ---------------------------------------------------------------------------

TurretClass::TurretClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : CraftClass(kindLabel, kindSignature, kindCategory) {
    // The category is forced to the turret value, and the class takes team slots 80 through 89.
    category = kCategoryTurret;
    teamSlotFirst = 80;
    teamSlotLast = 89;
}

// Each tuning value comes from the derived kind's own definition file, falling back to the
// prototype's value.
TurretClass::TurretClass(TurretClass* p, const char* name) : CraftClass(p, name) {
    OdfFile odf(fileName);
    odf.GetFloat(kOdfTurretTurnRate, &turnRate, p->turnRate);
    odf.GetFloat(kOdfTurretLevelStiffness, &levelStiffness, p->levelStiffness);
    odf.GetFloat(kOdfTurretLevelDamping, &levelDamping, p->levelDamping);
    odf.GetFloat(kOdfTurretFourth, &fourthValue, p->fourthValue);
}

// BuildObject makes a Turret for the entity; Derive makes a named kind that inherits this
// prototype's values.
GameObject* TurretClass::BuildObject(Entity* e) { return GameObject_New<Turret>(e, this); }
GameObjectClass* TurretClass::Derive(const char* name) { return new TurretClass(this, name); }

// ---- turret ---------------------------------------------------------------------------------

Turret::Turret(Entity* e, GameObjectClass* cls) : Craft(e, cls) {
    // Without a TurretClass, the member defaults are kept.
    if (const TurretClass* own = Class()) {
        turnRate = own->turnRate;
        levelStiffness = own->levelStiffness;
        levelDamping = own->levelDamping;
        fourthValue = own->fourthValue;
    }
    // It stands on the floor, upright along the floor's normal.
    Matrix& m = entity->local;
    float floor = 0.0f;
    Vector n{0.0f, 1.0f, 0.0f};
    Collision_GetFloorHeight(m.posit.x, m.posit.y, m.posit.z, &floor, &n);
    // Only a usable normal rebuilds the rotation, from the normal and the current front row. The
    // position is saved and restored around the rebuild; the height is then set to the floor in
    // either case.
    if (Vec3_Dot(n, n) > 0.0f) {
        const DVector at = m.posit;
        m = Matrix_FromFrontUp(n, m.front);
        m.posit = at;
    }
    m.posit.y = floor;
    // The bounding sphere is refreshed after the move, and the parts are found from the finished
    // placement.
    UpdateSphere();
    parts = Turret_FindParts(entity);
    AiCmdInfo defend{};
    defend.priority = 1;
    defend.what = 15;
    curCmd = defend;
    deployState = 2;
}

Turret::~Turret() {
    // A turret that goes while powered takes its circle with it.
    Unmark();
}

TurretClass* Turret::Class() const { return dynamic_cast<TurretClass*>(objClass); }

// Clears the circle at the stored position with the stored team. markedTeam 0 means nothing is
// marked, so repeated calls are harmless.
void Turret::Unmark() {
    if (markedTeam != 0) Mark(markX, markZ, kTurretPowerRadius, markedTeam, false);
    markedTeam = 0;
}

// Unmarks before the base class changes the team, because the mark was made under the old team.
void Turret::LeaveTeam() {
    Unmark();
    Craft::LeaveTeam();
}

// Scales the class's values, or the fallbacks 2, 10 and 3 without a class, by the factor. Example:
// a class turn rate of 2 at factor 0.5 gives 1. The fourth value is not scaled.
void Turret::SetPerformance(float factor) {
    const TurretClass* own = Class();
    turnRate = (own ? own->turnRate : 2.0f) * factor;
    levelStiffness = (own ? own->levelStiffness : 10.0f) * factor;
    levelDamping = (own ? own->levelDamping : 3.0f) * factor;
}

// A result of 0 means no plant reaches the turret; Update treats it as a flag.
uint32_t Turret::FindPower() { return PowerPlant_Find(this, powerPlant); }

// Only entry 0 (command 1) is offered; every other entry is cleared and disabled.
void Turret::BuildCommandList() {
    commands.Set(0, 1, true);
    for (int i = 1; i < kCommandListSize; ++i) commands.Set(i, 0, false);
}

void Turret::Update(float dt) {
    // Power: full ammunition and the team's circle while a plant reaches it.
    powerPlant = FindPower();
    if (powerPlant) {
        curAmmo = maxAmmo;
        // Marks only when first powered or after a team change. The position is stored so that
        // Unmark later clears the very same circle.
        if (team != markedTeam) {
            Unmark();
            markedTeam = team;
            markX = static_cast<float>(entity->local.posit.x);
            markZ = static_cast<float>(entity->local.posit.z);
            Mark(markX, markZ, kTurretPowerRadius, markedTeam, true);
        }
    } else {
        Unmark();
    }
    TurretStepValues values;
    values.levelStiffness = levelStiffness;
    values.levelDamping = levelDamping;
    values.turnRate = turnRate;
    // The turret step runs before the base update each frame, using this object's own
    // performance-scaled values.
    Turret_Step(*this, parts, lastYawRate, values, dt);
    Craft::Update(dt);
}

void Turret::UpdateWeaponAim(float) { Turret_AimWeapons(*this, parts.gunCount); }

// Nearer objects rank higher. Example: at distance 100 with 0.5 s since the last send, p =
// 150*0.02 + 0.5 = 3.5. A health change within 250 adds 1, and death adds 10.
float Turret::GetNetPriority(float time, float distance) {
    // Clamped so that a clock that went backwards never gives a negative elapsed time.
    if (lastSendTime > time) lastSendTime = time;
    float p = (250.0f - distance) * 0.004f * 5.0f + (time - lastSendTime);
    const float ratio = GetHealthRatio();
    if (ratio != lastSentHealthRatio && distance < 250.0f) p += 1.0f;
    if (ratio <= 0.0f) p += 10.0f;
    return p;
}

void Turret::PackNetState(uint8_t* buffer, int32_t& length) {
    // Writes at the current end of the buffer: bytes 0-5 angular velocity, 6 steering, 7 pitch, 8
    // flags and 9 padding. The base craft then appends its own part after kTurretNetStateSize
    // bytes.
    uint8_t* p = buffer + length;
    NetPack_EncodeFixed8Vec(euler.angularVelocity, p);
    p[6] = NetPack_EncodeUnit8(controls.steering);
    p[7] = NetPack_EncodeUnit8(controls.pitch);
    uint8_t flags = 0;
    if (controls.jump) flags |= kNetJump;
    if (controls.boost) flags |= kNetBoost;
    if (controls.eject) flags |= kNetEject;
    if (physFlags & kEntityLevelsWithWorld) flags |= kNetLevelsFlag;
    if (UserLevels(*this)) flags |= kNetLevels;
    p[8] = flags;
    p[9] = 0;  // the layout's pad byte
    length += kTurretNetStateSize;
    Craft::PackNetState(buffer, length);
}

void Turret::UnpackNetState(const uint8_t* data, int32_t length) {
    // A record too short for this part and the craft's three bytes changes nothing.
    if (!data || length < kTurretNetStateSize + 3) return;
    euler.angularVelocity = NetPack_DecodeFixed8Vec(data);
    controls.steering = NetPack_DecodeUnit8(data[6]);
    controls.pitch = NetPack_DecodeUnit8(data[7]);
    const uint8_t flags = data[8];
    controls.jump = (flags & kNetJump) ? 1 : 0;
    controls.boost = (flags & kNetBoost) ? 1 : 0;
    controls.eject = (flags & kNetEject) ? 1 : 0;
    // Two separate bits: kNetLevelsFlag restores the entity's level bit, and kNetLevels sets the
    // craft's level-to-world bit.
    physFlags = (flags & kNetLevelsFlag) ? (physFlags | kEntityLevelsWithWorld) : (physFlags & ~kEntityLevelsWithWorld);
    physFlags = (flags & kNetLevels) ? (physFlags | kCraftLevelsToWorld) : (physFlags & ~kCraftLevelsToWorld);
    // The physics body gets the decoded motion so that it agrees with euler.
    if (body) body->dynamics = euler;
    Craft::UnpackNetState(data + kTurretNetStateSize, length - kTurretNetStateSize);
}

// ---- turret tank class ----------------------------------------------------------------------

TurretTankClass::TurretTankClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : HoverCraftClass(kindLabel, kindSignature, kindCategory) {
    // The tank class takes team slots 15 through 24.
    teamSlotFirst = 15;
    teamSlotLast = 24;
}

// Turn rate and the two deploy times come from the derived kind's file, falling back to the
// prototype's values.
TurretTankClass::TurretTankClass(TurretTankClass* p, const char* name) : HoverCraftClass(p, name) {
    OdfFile odf(fileName);
    odf.GetFloat(kOdfTurretTurnRate, &turnRate, p->turnRate);
    odf.GetFloat(kOdfDeployTime, &deployTime, p->deployTime);
    odf.GetFloat(kOdfUndeployTime, &undeployTime, p->undeployTime);
}

GameObject* TurretTankClass::BuildObject(Entity* e) { return GameObject_New<TurretTank>(e, this); }
GameObjectClass* TurretTankClass::Derive(const char* name) { return new TurretTankClass(this, name); }

// ---- turret tank ----------------------------------------------------------------------------

TurretTank::TurretTank(Entity* e, GameObjectClass* cls) : HoverCraft(e, cls) {
    if (const TurretTankClass* own = Class()) {
        turnRate = own->turnRate;
        deployTime = own->deployTime;
        undeployTime = own->undeployTime;
    }
    parts = Turret_FindParts(entity);
}

// The animation slot is released and both path-grid marks are cleared before the object goes away.
TurretTank::~TurretTank() {
    Person_Services().animStop(entity, animSlot);
    animSlot = -1;
    RemoveMarks();
}

TurretTankClass* TurretTank::Class() const { return dynamic_cast<TurretTankClass*>(objClass); }

// Only one animation runs at a time: the slot already playing is stopped before the new one
// starts.
void TurretTank::StartAnimation(int32_t key) {
    PersonServices& svc = Person_Services();
    if (animSlot >= 0) svc.animStop(entity, animSlot);
    animSlot = svc.animStart(entity, key);
}

// Does nothing if already marked for the current team. Otherwise it clears the old marks, stores
// the position and marks a circle plus a square of side 2*radius. Example: radius 5 at (100,200)
// marks x 95..105 and z 195..205.
void TurretTank::MarkDeployed() {
    if (team == markedTeam) return;
    RemoveMarks();
    markedTeam = team;
    markX = static_cast<float>(entity->local.posit.x);
    markZ = static_cast<float>(entity->local.posit.z);
    Mark(markX, markZ, kTurretTankMarkRadius, markedTeam, true);
    const float r = radius;
    if (markedTeam != 0) Seam_Ai().pathGridMarkRect(markX - r, markZ - r, markX + r, markZ + r, true);
}

// The square is cleared using the current radius; markedTeam 0 afterwards means nothing is marked.
void TurretTank::RemoveMarks() {
    if (markedTeam != 0) {
        Mark(markX, markZ, kTurretTankMarkRadius, markedTeam, false);
        const float r = radius;
        Seam_Ai().pathGridMarkRect(markX - r, markZ - r, markX + r, markZ + r, false);
    }
    markedTeam = 0;
}

void TurretTank::LeaveTeam() {
    RemoveMarks();
    HoverCraft::LeaveTeam();
}

// Only an undeployed tank with a pilot class counts as piloted.
bool TurretTank::HasPilot() { return deployState == kTankUndeployed && pilotClass != nullptr; }

bool TurretTank::HandleRequest(int32_t code) {
    if (code == 4) {
        SetCommand(8);
        return true;
    }
    return Craft::HandleRequest(code);
}

void TurretTank::SetPerformance(float factor) {
    HoverCraft::SetPerformance(factor);
    const TurretTankClass* own = Class();
    turnRate = (own ? own->turnRate : 2.0f) * factor;
}

// Checks run in order. The tank itself gives 0 unless command 1 is selected; SCRP and GEIZ kinds
// give 0; power-ups give 3; objects with no team record that are not cargo give 0. Friendly craft
// and turrets give 5, friendly persons 0 and other friendly objects 15; enemies give 0. A missing
// class counts as signature 0 and category -1.
int32_t TurretTank::GetCommandForTarget(GameObject* other) {
    if (!other) return 0;
    if (other == this && commands.Selected() != 1) return 0;
    const uint32_t sig = other->objClass ? other->objClass->signature : 0;
    if (sig == Signature("SCRP") || sig == Signature("GEIZ")) return 0;
    const int32_t category = other->objClass ? other->objClass->category : -1;
    if (category == kCategoryPowerUp) return 3;
    if (!other->teamRecord && !other->isCargo) return 0;
    if (!IsEnemy(other)) {
        if (category == kCategoryCraft || category == kCategoryTurret) return 5;
        if (category == kCategoryPerson) return 0;
        return 15;
    }
    return 0;
}

// Entry 4 needs a pilot class and a person in team slot 0. Repair (5) and reload (6) need a
// shortfall plus either a living object in slot 3, or an undeployed tank whose team holds a used
// slot in 60-64 or 65-69 respectively. Entry 10 needs a deployed craft in slot 1 or any used slot
// in 70-74.
void TurretTank::BuildCommandList() {
    TeamRecord* t = teamRecord;
    auto slot = [t](int32_t s) -> GameObject* { return t ? t->GetSlot(s) : nullptr; };
    auto holds = [t](int32_t first, int32_t last) { return t && t->FindUsedSlot(first, last) >= 0; };
    auto affords = [](GameObject* producer) { return producer && !(producer->entity->flags & kEntityDead); };
    const bool undeployed = deployState == kTankUndeployed;
    commands.Set(0, 1, true);
    commands.Set(1, 2, true);
    commands.Set(2, 10, true);
    commands.Set(3, 0, false);
    GameObject* base0 = slot(0);
    commands.Set(4, 7, pilotClass && base0 && base0->objClass->category == kCategoryPerson);
    GameObject* builder = slot(3);
    commands.Set(5, 5, curHealth < maxHealth && (affords(builder) || (undeployed && holds(60, 64))));
    commands.Set(6, 6, curAmmo < maxAmmo && (affords(builder) || (undeployed && holds(65, 69))));
    commands.Set(7, 4, undeployed);
    commands.Set(8, 0, false);
    commands.Set(9, 0, false);
    auto* carrierCraft = dynamic_cast<Craft*>(slot(1));
    commands.Set(10, 8, (carrierCraft && carrierCraft->IsDeployed()) || holds(70, 74));
}

void TurretTank::UpdateWeaponAim(float) { Turret_AimWeapons(*this, parts.gunCount); }

void TurretTank::Update(float dt) {
    PersonServices& svc = Person_Services();
    const bool dead = (entity->flags & kEntityDead) != 0;
    // 1. A finished animation lets its slot go.
    if (animSlot >= 0 && (dead || svc.animEnded(animSlot))) {
        svc.animStop(entity, animSlot);
        animSlot = -1;
    }
    // 2. Death, and the deploy request.
    if (dead) {
        if (deployState != kTankUndeployed) {
            deployState = kTankUndeployed;
            // -1e30 marks an unset timer; only then is it set to 5.
            if (deathTimer == -1e30f) deathTimer = 5.0f;
            RemoveMarks();
        }
    } else {
        // The control is consumed into deployRequest, which stays set until the machine acts on
        // it.
        if (controls.deploy) {
            controls.deploy = 0;
            deployRequest = 1;
        }
        // A request made once the animation has ended finishes the transition in progress. The
        // request stays set, so the switch below reverses the tank in the same frame: deploying
        // becomes deployed and immediately starts undeploying.
        if (deployRequest && animSlot == -1) {
            if (deployState == kTankDeploying) deployState = kTankDeployed;
            else if (deployState == kTankUndeploying) deployState = kTankUndeployed;
        }
    }
    // 3. The deploy machine.
    const HoverCraftClass* hover = dynamic_cast<HoverCraftClass*>(objClass);
    // Zeroed so that the tank does not drive during a transition.
    auto quiet = [this] { controls.steering = controls.pitch = controls.strafe = controls.throttle = 0.0f; };
    if (!dead) switch (deployState) {
        case kTankUndeployed:
            if (deployRequest) {
                deployRequest = 0;
                deployState = kTankDeploying;
                if (hover) Seam_Audio().soundPlayOnObject(hover->sounds[kHoverSoundDeploy], entity);
                StartAnimation(0);
                deployTimer = deployTime;
                quiet();
                // Seeds the yaw rate that Turret_Step compares against with the current spin.
                lastYawRate = euler.angularVelocity.y;
            }
            break;
        case kTankDeploying: {
            const Matrix& m = entity->local;
            float floor = 0.0f;
            Collision_GetFloorHeight(m.posit.x, m.posit.y, m.posit.z, &floor, nullptr);
            // The timer runs only while within kSettled of the floor. Example: at floor 10, a
            // height of 10.4 counts but 10.6 does not.
            if (double(floor) + kSettled > m.posit.y) deployTimer -= dt;
            if (deployTimer <= 0.0f) {
                deployState = kTankDeployed;
                commands.selected = 0;
                MarkDeployed();
            }
            break;
        }
        case kTankDeployed:
            if (deployRequest) {
                deployRequest = 0;
                deployState = kTankUndeploying;
                if (hover) Seam_Audio().soundPlayOnObject(hover->sounds[kHoverSoundUndeploy], entity);
                deployTimer = undeployTime;
                quiet();
                // If the head is not yet centred, CentreHead starts this animation once it is, and
                // the undeploy timer waits for that.
                if (headCentred) StartAnimation(1);
                RemoveMarks();
            }
            break;
        case kTankUndeploying:
            if (headCentred) deployTimer -= dt;
            if (deployTimer <= 0.0f) {
                deployState = kTankUndeployed;
                commands.selected = 0;
            }
            break;
        default:
            break;
    }
    // 4. Only a deployed tank's weapons are usable.
    if (hardpoints) hardpoints->enabled = deployState == kTankDeployed ? hardpoints->present : 0u;
    // 5. Motion.
    if (deployState == kTankUndeployed) {
        // The plain hover update handles the whole frame, so the sound and base update below are
        // skipped.
        HoverCraft::Update(dt);
        return;
    }
    if (deployState == kTankDeployed) {
        TurretStepValues values;
        values.levelStiffness = handling.levelStiffness;
        values.levelDamping = handling.angularDamping;
        values.turnRate = turnRate;
        values.tiltOnly = true;
        // Any head yaw or gun pitch makes the next undeploy centre the head first.
        if (Turret_Step(*this, parts, lastYawRate, values, dt)) headCentred = 0;
        engineEffort = -0.5f;
    } else {
        HoverStep(dt);
        if (deployState == kTankUndeploying && !headCentred) CentreHead(dt);
    }
    // 6. Engine sounds near the listener.
    if (!dead) {
        Vector camera;
        // The distance check runs only when a camera position is available and is strict. Example:
        // an offset of (100,100,50) gives exactly 150 squared, so the tank counts as not near.
        const bool near = HoverCraft_CameraPosition(&camera) && [&] {
            const double dx = double(pos.x) - camera.x, dy = double(pos.y) - camera.y, dz = double(pos.z) - camera.z;
            return dx * dx + dy * dy + dz * dz < kEngineSoundRange * kEngineSoundRange;
        }();
        if (near) UpdateSoundLoops(dt);
        else StopSoundLoops();
    }
    // 7.
    Craft::Update(dt);
}

// Used only while deploying or undeploying. A zero or negative dt leaves the motion untouched.
void TurretTank::HoverStep(float dt) {
    if (!(dt > 0.0f)) return;
    Matrix& m = entity->local;
    Vector& v = euler.velocity;
    float floor = 0.0f;
    Vector n{0.0f, 1.0f, 0.0f};
    Collision_GetFloorHeight(m.posit.x, m.posit.y, m.posit.z, &floor, &n);
    if (!(Vec3_Dot(n, n) > 0.0f)) n = Vector{0.0f, 1.0f, 0.0f};
    Vector a{0.0f, -kGravity, 0.0f};
    // The height above the target: the floor itself while deploying, and the floor plus the hover
    // height while undeploying.
    float e = static_cast<float>(m.posit.y - floor);
    if (deployState == kTankUndeploying) e -= handling.hoverHeight;
    // Spring push along the normal. On a flat floor with no velocity: e=0 gives s=9.8, which
    // cancels gravity; e=0.5 gives s=0, a free fall; e=-0.5 gives s=19.6, a net push upward. A
    // negative s is dropped, so the spring never pulls down.
    const float s = kGravity - 19.6f * n.y * e - 6.86f * Vec3_Dot(v, n);
    if (s > 0.0f) a = Add(a, Scale(n, s));
    Vector w = Add(v, Scale(a, dt));
    // The predicted velocity's vertical part is cut to a tenth, so the drag acts mostly sideways.
    w.y *= 0.1f;
    const float wLength = Length(w);
    // The drag is capped at 1/dt, so it can at most cancel the predicted velocity in one step.
    if (wLength > 0.0f) a = Vec3_Sub(a, Scale(w, std::min(1.0f / dt, wLength * kHoverDrag)));
    Vector spin = Scale(euler.angularVelocity, -handling.angularDamping);
    const Vector u = Vec3_Normalize(Add(n, Vector{0.0f, 2.0f, 0.0f}));
    spin.x -= Vec3_Dot(m.front, u) * handling.levelStiffness;
    spin.z += Vec3_Dot(m.right, u) * handling.levelStiffness;
    force = a;
    torque = spin;
    euler.velocity = Add(euler.velocity, Scale(a, dt / 2.0f));
    euler.angularVelocity = Add(euler.angularVelocity, Scale(spin, dt / 2.0f));
    // The second half-step of velocity is added only when Integrate reports false.
    if (!Integrate(dt)) {
        euler.velocity = Add(euler.velocity, Scale(a, dt / 2.0f));
        euler.angularVelocity = Add(euler.angularVelocity, Scale(spin, dt / 2.0f));
    }
    SetSpeedOf(euler);
    engineEffort = deployState == kTankDeploying ? -0.5f : 0.0f;
    airborneFactor = 0.0f;
}

void TurretTank::CentreHead(float dt) {
    // A frame of no time turns nothing (a rate of 0), and so cannot tell that the head is centred.
    if (!(dt > 0.0f)) return;
    float rate = 0.0f;
    if (parts.head) {
        const Vector& f = parts.head->local.front;
        // When facing forward, the head aims to cancel f.x in one frame, within plus or minus
        // turnRate. Example: f.x 0.02, dt 0.05 and turnRate 2 give a rate of 0.4, a turn of -0.02.
        // When facing backward, it turns at the full rate.
        if (f.z > 0.0f) rate = std::clamp(f.x / dt, -turnRate, turnRate);
        else rate = f.x < 0.0f ? -turnRate : turnRate;
        Turret_Yaw(entity, parts.head, -dt * rate);
    }
    lastGunTurn = 0.0f;
    for (int i = 0; i < parts.gunCount; ++i) {
        Entity* gun = parts.guns[i];
        // Each gun is pulled toward a level up row, with up.z driven to 0.
        lastGunTurn = -5.0f * dt * gun->local.up.z;
        PitchOwn(gun->local, lastGunTurn);
    }
    // lastGunTurn holds only the last gun's turn. With no head the rate stays 0, so the guns alone
    // decide whether the head is centred.
    if (std::fabs(rate) < kCentred && std::fabs(lastGunTurn) < kCentred) {
        headCentred = 1;
        StartAnimation(1);
    }
}

// ---- network state ----------------------------------------------------------------------------

float TurretTank::GetNetPriority(float time, float distance) {
    if (lastSendTime > time) lastSendTime = time;
    float p = (250.0f - distance) * 0.004f * 5.0f + (time - lastSendTime);
    const float ratio = GetHealthRatio();
    if (ratio != lastSentHealthRatio && distance < 250.0f) p += 1.0f;
    if (ratio <= 0.0f) p += 10.0f;
    // A living deployed tank beyond 250 loses 5, but never drops below 0. Non-user tanks gain 0.2,
    // and the first changed weapon adds 0.1.
    if (ratio > 0.0f && deployState == kTankDeployed && distance >= 250.0f) p = std::max(0.0f, p - 5.0f);
    if (!(entity->flags & kEntityUser)) p += 0.2f;
    if (hardpoints)
        for (Weapon* weapon : hardpoints->weapons)
            if (weapon && Seam_Weapons().weaponChanged(weapon)) {
                p += 0.1f;
                break;
            }
    AddControlsPriority(p, controls, sentControls, sentFlags);
    return p;
}

void TurretTank::PackNetState(uint8_t* buffer, int32_t& length) {
    // The state is clamped into the table's four entries before it is mapped to wire bits.
    const int32_t state = std::clamp(deployState, 0, 3);
    uint8_t flags = kTurretTankWireState[state];
    if (UserLevels(*this)) flags |= kNetLevels;
    if (pilotClass || aiProcess) flags |= kNetPiloted;
    const float ratio = std::min(healthRatio, 1.0f);
    buffer[length] = flags;
    // Health is sent as 1..255 rounded up, and 0 only when the ratio is at or below zero. Example:
    // 0.5 gives ceil(127.5) = 128.
    buffer[length + 1] = ratio > 0.0f ? static_cast<uint8_t>(std::ceil(255.0f * ratio)) : 0;
    length += kTurretTankNetStateSize;
    // Only an undeployed tank appends the hover craft's record, because only then does it move as
    // a hover craft.
    if (state == kTankUndeployed) HoverCraft::PackNetState(buffer, length);
}

void TurretTank::UnpackNetState(const uint8_t* data, int32_t length) {
    // Refused whole when shorter than its own bytes, or than the hover craft's record (with the
    // craft's three bytes) that an undeployed tank's carries.
    if (!data || length < kTurretTankNetStateSize) return;
    int32_t state = 0;
    // The last table entry matching the low two bits wins; if none matches, the state stays 0.
    for (int32_t s = 0; s < 4; ++s)
        if (kTurretTankWireState[s] == (data[0] & 0x3)) state = s;
    if (state == kTankUndeployed && length < kTurretTankNetStateSize + kHoverNetStateSize + 3) return;
    deployState = state;
    physFlags = (data[0] & kNetLevels) ? (physFlags | kCraftLevelsToWorld) : (physFlags & ~kCraftLevelsToWorld);
    healthRatio = data[1] / 255.0f;
    // Example: byte 128 gives a ratio of about 0.502; with maxHealth 1000, curHealth is 501.
    curHealth = std::trunc(healthRatio * maxHealth);
    if (state == kTankUndeployed)
        HoverCraft::UnpackNetState(data + kTurretTankNetStateSize, length - kTurretTankNetStateSize);
}

// ---- saving -----------------------------------------------------------------------------------

bool TurretTank::Save(FILE* stream) {
    // Seven fields are written in the order that Load reads them. The && chain stops at the first
    // failed write.
    const float spare = 0.0f;
    const bool unused = false;
    return Field_WriteFloat(stream, turnRate, "undeffloat") && Field_WriteFloat(stream, spare, "undeffloat") &&
           Field_WriteFloat(stream, deployTime, "undeffloat") && Field_WriteFloat(stream, undeployTime, "undeffloat") &&
           Field_WriteBytes(stream, &deployState, sizeof deployState, "undefraw") &&
           Field_WriteFloat(stream, deployTimer, "undeffloat") && Field_WriteBool(stream, unused, "undefbool") &&
           HoverCraft::Save(stream);
}

bool TurretTank::Load() {
    // Only files newer than kTurretTankOldSave carry these fields; older ones keep the current
    // deploy state and timer.
    if (Field_Version() > kTurretTankOldSave) {
        float spare = 0.0f;
        bool unused = false;
        int32_t state = 0;
        float readTurn = 0.0f, readDeploy = 0.0f, readUndeploy = 0.0f, timer = 0.0f;
        if (!(Field_ReadFloat("undeffloat", &readTurn) && Field_ReadFloat("undeffloat", &spare) &&
              Field_ReadFloat("undeffloat", &readDeploy) && Field_ReadFloat("undeffloat", &readUndeploy) &&
              Field_ReadBytes("undefraw", &state, sizeof state) && Field_ReadFloat("undeffloat", &timer) &&
              Field_ReadBool("undefbool", &unused)))
            return false;
        // A state outside the four the machine knows fails the load.
        if (state < kTankUndeployed || state > kTankUndeploying) return false;
        deployState = state;
        deployTimer = timer;
    }
    // The class's values hold whatever an older file said.
    if (const TurretTankClass* own = Class()) {
        turnRate = own->turnRate;
        deployTime = own->deployTime;
        undeployTime = own->undeployTime;
    }
    if (!HoverCraft::Load()) return false;
    // Restarts the animation that matches the loaded state: 0 for deploying or deployed, 1 for
    // undeploying.
    if (deployState == kTankDeploying || deployState == kTankDeployed) StartAnimation(0);
    else if (deployState == kTankUndeploying) StartAnimation(1);
    // The path-grid marks are not saved, so they are made again for a deployed tank.
    if (deployState == kTankDeployed) MarkDeployed();
    return true;
}

// ---- prototypes -------------------------------------------------------------------------------

GameObjectClass* Turret_MakePrototype(const char* label, uint32_t signature, int32_t category) {
    // Labels are compared without case; an unknown label gives nullptr.
    if (Text_CompareNoCase(label, "turret") == 0) return new TurretClass(label, signature, category);
    if (Text_CompareNoCase(label, "turrettank") == 0) return new TurretTankClass(label, signature, category);
    return nullptr;
}
