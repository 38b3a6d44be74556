/*
 * Defines four support craft: an APC, a howitzer, a mine layer and a wingman. Each has a class
 * object and an object it builds. SupportCraft_MakePrototype makes the prototype for a label.
 * Derive makes a named class whose values come from its definition file, with the prototype's
 * values as defaults, and BuildObject makes the craft from that class. The APC runs its drop
 * machine on deployState before the hover craft's update. Its save and network records carry the
 * soldier count and state ahead of the hover craft's record. The APC, howitzer and mine layer
 * share one menu builder, and the APC and howitzer share one target rule.
 */
#include "fun3d/supportcraft.h"

#include <algorithm>
#include <cstring>

#include "core/fieldarchive.h"
#include "core/helpers.h"
#include "core/mathlib.h"
#include "core/odf.h"
#include "core/registration.h"
#include "core/seams/ai.h"
#include "core/seams/audio.h"
#include "core/seams/net.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/hardpoints.h"
#include "fun3d/objectslot.h"
#include "fun3d/teamrecord.h"

namespace {

// Menu codes the kinds turn into orders, and the orders.
constexpr int32_t kRequestLayMines = 15;
constexpr int32_t kRequestHunt = 13;
constexpr int32_t kRequestFormation = 16;
// kCmdAttack is also the order each dropped soldier gets against the APC's goal, and the order
// SupportCommandForTarget returns for an enemy when attacks are allowed.
constexpr int32_t kCmdAttack = 4;
constexpr int32_t kCmdFormation = 6;
constexpr int32_t kCmdHunt = 20;
constexpr int32_t kCmdLayMines = 26;

// The rear face of the bounding box among the craft's six face centres.
constexpr int kRearFace = 3;

// Plays the class's sound number which on the object's entity. Nothing plays when the class is not
// a hover craft class or that sound's name has a zero first character.
void PlayHoverSound(GameObject& object, int which) {
    auto* cls = dynamic_cast<HoverCraftClass*>(object.objClass);
    if (cls && cls->sounds[which][0]) Seam_Audio().soundPlayOnObject(cls->sounds[which], object.entity);
}

Vector Add(const Vector& a, const Vector& b) { return Vector{a.x + b.x, a.y + b.y, a.z + b.z}; }

// Takes v from the matrix's frame to world axes: v.x, v.y and v.z weight the right, up and front
// axes, and no position is added. For example, (0, 5, 5) becomes 5·up + 5·front.
Vector Rotate(const Matrix& m, const Vector& v) {
    return Vector{v.x * m.right.x + v.y * m.up.x + v.z * m.front.x, v.x * m.right.y + v.y * m.up.y + v.z * m.front.y,
                  v.x * m.right.z + v.y * m.up.z + v.z * m.front.z};
}

// How each kind fills the shared rows of its menu.
enum class MenuKind { kApc, kHowitzer, kMineLayer };

// Fills menu rows 0 to 10. Each Set call gives a row, the menu code the craft handles and whether
// the row is enabled. Row 3's code 15 for the mine layer is the code its HandleRequest turns into
// laying mines.
void BuildSupportMenu(Craft& craft, MenuKind kind, bool soldiersAboard, bool apcFull) {
    TeamRecord* t = craft.teamRecord;
    // Both helpers work without a team record: slot then gives null and holds gives false. holds
    // is true when any slot from first to last, inclusive, is in use.
    auto slot = [t](int32_t s) -> GameObject* { return t ? t->GetSlot(s) : nullptr; };
    auto holds = [t](int32_t first, int32_t last) { return t && t->FindUsedSlot(first, last) >= 0; };
    CommandList& commands = craft.commands;
    // Only states 0 and 2 count here. With deployState 1 or 3 the craft is neither undeployed nor
    // deployed, so every row gated on either is off.
    const bool undeployed = craft.deployState == 0;
    const bool deployed = craft.deployState == 2;
    GameObject* armory = slot(3);
    // The object in team slot 3 decides whether repairs and supplies can be bought. It is passed
    // even when that slot is empty.
    const bool repairs = HoverCraft::CanAffordBuild(armory);
    const bool supplies = HoverCraft::CanAffordBuildAlt(armory);
    const bool damaged = craft.curHealth < craft.maxHealth;
    const bool ammoShort = craft.curAmmo < craft.maxAmmo;

    commands.Set(0, 1, true);
    commands.Set(1, 2, true);
    commands.Set(2, 10, true);
    switch (kind) {
        case MenuKind::kApc: commands.Set(3, 14, soldiersAboard); break;
        case MenuKind::kHowitzer: commands.Set(3, 14, deployed && craft.hardpoints != nullptr); break;
        case MenuKind::kMineLayer: commands.Set(3, 15, true); break;
    }
    GameObject* base0 = slot(0);
    commands.Set(4, 7, craft.pilotClass && base0 && base0->objClass->category == kCategoryPerson);
    if (kind == MenuKind::kHowitzer) {
        // For the howitzer, used slots 60..64 and 65..69 only help while it is undeployed. For
        // example, a damaged deployed howitzer that cannot afford repairs has row 5 off even when
        // slot 61 is used.
        commands.Set(5, 5, damaged && (repairs || (undeployed && holds(60, 64))));
        commands.Set(6, 6, ammoShort && (supplies || (undeployed && holds(65, 69))));
        commands.Set(7, 4, undeployed);
    } else {
        commands.Set(5, 5, damaged && (repairs || holds(60, 64)));
        // The APC's row 6 offers loading while it is not full and a soldier source slot exists.
        // Those are slot 1 or any of 75..79, the same slots FindSoldierSource searches.
        if (kind == MenuKind::kApc)
            commands.Set(6, 6, !apcFull && (slot(1) != nullptr || holds(75, 79)));
        else
            commands.Set(6, 6, ammoShort && (supplies || holds(65, 69)));
        // Row 7 is cleared for the APC and the mine layer; only an undeployed howitzer gets code 4
        // there.
        commands.Set(7, 0, false);
    }
    commands.Set(8, 0, false);
    commands.Set(9, 0, false);
    // Row 10 is on when slot 1 holds a deployed Craft, or when any of slots 70..74 is used. An
    // object in slot 1 that is not a Craft counts as not deployed.
    auto* carrierCraft = dynamic_cast<Craft*>(slot(1));
    commands.Set(10, 8, (carrierCraft && carrierCraft->IsDeployed()) || holds(70, 74));
}

// The APC's and the howitzer's rule: nothing for none, itself or while the menu's selected
// entry is not 1; nothing for scrap and geysers; pick up a power-up; an enemy is attacked only
// by a deployed howitzer; anything else goes by the craft's rule.
int32_t SupportCommandForTarget(Craft& craft, GameObject* other, bool attacksEnemies) {
    if (!other || other == &craft || craft.commands.Selected() != 1) return 0;
    // An object with no class gets signature 0. It passes both the scrap/geyser and power-up tests
    // and goes on to the enemy check.
    const uint32_t sig = other->objClass ? other->objClass->signature : 0;
    if (sig == Signature("SCRP") || sig == Signature("GEIZ")) return 0;
    if (other->objClass && other->objClass->category == kCategoryPowerUp) return 3;
    // Only objects on a team above 0, or held as cargo, are checked for enmity. A team-0 object
    // that is not cargo falls through to the craft's rule.
    if ((other->team > 0 || other->isCargo) && craft.IsEnemy(other)) return attacksEnemies ? kCmdAttack : 0;
    // Calls Craft's own version explicitly, bypassing the APC's and howitzer's overrides so this
    // rule does not call itself again.
    return craft.Craft::GetCommandForTarget(other);
}

}  // namespace

// ---- APC --------------------------------------------------------------------------------------

APCClass::APCClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : HoverCraftClass(kindLabel, kindSignature, kindCategory) {
    teamSlotFirst = 5;
    teamSlotLast = 14;
}

// Each value is read under its key with the prototype's value as default, so a definition that
// leaves a key out inherits the prototype's value.
APCClass::APCClass(APCClass* p, const char* name) : HoverCraftClass(p, name) {
    OdfFile odf(fileName);
    odf.GetFloat(kOdfDeployTime, &deployTime, p->deployTime);
    odf.GetFloat(kOdfUndeployTime, &undeployTime, p->undeployTime);
    odf.GetInt(kOdfApcSoldierCount, &soldierCount, p->soldierCount);
    odf.GetFloat(kOdfApcDropInterval, &dropInterval, p->dropInterval);
    odf.GetNameText(kOdfApcSoldierClass, soldierName, p->soldierName);
    odf.GetFloat(kOdfApcPickupRange, &pickupRange, p->pickupRange);
    odf.GetFloat(kOdfApcReloadInterval, &reloadInterval, p->reloadInterval);
    odf.GetFloat(kOdfApcEmptyWait, &emptyWait, p->emptyWait);
    // The soldier class is looked up once, when the class is derived. An empty name leaves
    // soldierClass null, and DropSoldier then builds nothing.
    soldierClass = soldierName[0] ? GameObjectClass::Find(soldierName) : nullptr;
}

GameObject* APCClass::BuildObject(Entity* e) { return GameObject_New<APC>(e, this); }
GameObjectClass* APCClass::Derive(const char* name) { return new APCClass(this, name); }

APC::APC(Entity* e, GameObjectClass* cls) : HoverCraft(e, cls) {}

// Null when objClass is not an APCClass; every member below checks for that before using the
// class.
APCClass* APC::Class() const { return dynamic_cast<APCClass*>(objClass); }

void APC::Reload() {
    // Without an APC class the count aboard is left as it is.
    if (const APCClass* own = Class()) soldierCount = own->soldierCount;
}

bool APC::IsFull() const {
    const APCClass* own = Class();
    // Without a class the APC counts as full, which also turns off the menu's loading row.
    return !own || soldierCount >= own->soldierCount;
}

float APC::LoadRatio() const {
    const APCClass* own = Class();
    // For example, 3 aboard out of a class count of 4 gives 0.75.
    if (!own || own->soldierCount <= 0) return 0.0f;
    return static_cast<float>(soldierCount) / static_cast<float>(own->soldierCount);
}

// Unlike APC::IsFull, this gives false for a null or non-APC object.
bool APC_IsFull(const GameObject* object) {
    const auto* apc = dynamic_cast<const APC*>(object);
    return apc && apc->IsFull();
}

int32_t APC_SoldierCount(const GameObject* object) {
    const auto* apc = dynamic_cast<const APC*>(object);
    return apc ? apc->soldierCount : 0;
}

GameObject* APC::FindSoldierSource() const {
    const APCClass* own = Class();
    if (!teamRecord || !own) return nullptr;
    const float reach2 = own->pickupRange * own->pickupRange;
    auto inReach = [&](GameObject* source) {
        if (!source || source == this) return false;
        const double dx = double(source->entity->local.posit.x) - entity->local.posit.x;
        const double dy = double(source->entity->local.posit.y) - entity->local.posit.y;
        const double dz = double(source->entity->local.posit.z) - entity->local.posit.z;
        return dx * dx + dy * dy + dz * dz <= double(reach2);
    };
    // Slot 1 is tried first, then slots 75..79 in order; the first in reach wins, not the nearest.
    if (GameObject* recycler = teamRecord->GetSlot(1); inReach(recycler)) return recycler;
    for (int32_t s = 75; s <= 79; ++s)
        if (GameObject* barracks = teamRecord->GetSlot(s); inReach(barracks)) return barracks;
    return nullptr;
}

GameObject* APC::DropSoldier() {
    const APCClass* own = Class();
    // Another machine's APC: its owner builds the soldier and the others learn of it.
    if (IsRemote() || !own || !own->soldierClass) return nullptr;
    // The soldier takes the APC's orientation and is placed at the rear face centre, moved from
    // the APC's frame to world by its matrix.
    Matrix placement = entity->local;
    placement.posit = Matrix_TransformPoint(boxFaceCentres[kRearFace], entity->local);
    GameObject* soldier = GameObjectClass::Build(own->soldierClass, placement, team, false, 0, nullptr);
    if (!soldier) return nullptr;
    soldier->SetTeam(team);
    if (Seam_Net().isNetworkGame()) Seam_Net().registerObject(soldier);
    // For example, a level APC gives the soldier the APC's velocity plus 5 along its up axis and 5
    // along its front axis.
    soldier->SetVelocity(Add(euler.velocity, Rotate(entity->local, kApcDropKick)));
    Seam_Ai().missionAddObject(soldier);
    // The goal is the current attack order's target, else the object behind the target handle.
    // With neither, the soldier gets no order.
    GameObject* goal = curCmd.what == kCmdAttack ? GetCommandTarget() : nullptr;
    if (!goal) goal = FromHandle(target);
    if (goal) soldier->SetCommandObject(kCmdAttack, goal);
    soldier->SetLastAttacker(this);
    return soldier;
}

void APC::Update(float dt) {
    const APCClass* own = Class();
    switch (deployState) {
        case kApcLoaded:
            // A deploy request starts the drop at once, even when fewer than the full count are
            // aboard. The break skips reloading in that frame.
            if (controls.deploy) {
                controls.deploy = 0;
                deployState = kApcDropping;
                PlayHoverSound(*this, kHoverSoundDeploy);
                break;
            }
            // reloadTimer counts down across frames. When it runs out with a source in reach, one
            // soldier boards and the timer is set to the reload interval, or to 0 once full. For
            // example, with interval 2 and 1 of 3 aboard, a soldier boards every 2 seconds while
            // in reach; with the default interval 0, one boards each frame.
            if (own && soldierCount < own->soldierCount) {
                reloadTimer -= dt;
                if (reloadTimer <= 0.0f) {
                    if (FindSoldierSource()) {
                        ++soldierCount;
                        reloadTimer = soldierCount < own->soldierCount ? own->reloadInterval : 0.0f;
                    } else {
                        reloadTimer = kApcReloadRetry;
                    }
                }
            }
            break;
        case kApcDropping:
            // dropTimer keeps its remainder, so one long frame can drop several. With interval
            // 0.2, a timer at 0 and dt 0.5, the timer goes -0.5, -0.3, -0.1, 0.1: three soldiers.
            if (soldierCount > 0) {
                dropTimer -= dt;
                const float interval = own ? own->dropInterval : 0.0f;
                while (soldierCount > 0 && dropTimer <= 0.0f) {
                    // Whether or not a soldier could be built, the count falls, so the drop ends.
                    DropSoldier();
                    --soldierCount;
                    // The negated test also catches a NaN interval.
                    if (!(interval > 0.0f)) {
                        // No interval: one soldier a frame.
                        dropTimer = 0.0f;
                        break;
                    }
                    dropTimer += interval;
                }
            }
            // Also reached when the drop starts with nobody aboard: the APC goes straight to
            // empty.
            if (soldierCount <= 0) {
                soldierCount = 0;
                // emptyWait is left in reloadTimer and the empty state does not count it down.
                // After the APC returns to loaded, its first reload waits that long.
                reloadTimer = own ? own->emptyWait : 0.0f;
                deployState = kApcEmpty;
            }
            break;
        case kApcEmpty:
            if (controls.deploy) {
                controls.deploy = 0;
                deployState = kApcReturning;
                PlayHoverSound(*this, kHoverSoundUndeploy);
            }
            break;
        case kApcReturning:
            // Returning lasts exactly one update before the APC is loaded again.
            deployState = kApcLoaded;
            break;
        default:
            break;
    }
    // The hover craft's update runs every frame, after the state step.
    HoverCraft::Update(dt);
}

// Row 3 (code 14) is enabled while any soldier is aboard, and IsFull turns the loading row off.
void APC::BuildCommandList() { BuildSupportMenu(*this, MenuKind::kApc, soldierCount > 0, IsFull()); }

// Attacks are never allowed, so an APC's target rule gives 0 for an enemy.
int32_t APC::GetCommandForTarget(GameObject* other) { return SupportCommandForTarget(*this, other, false); }

bool APC::Save(FILE* stream) {
    // The order is count, then state, then the hover craft's record; Load reads the fields in the
    // same order.
    return Field_WriteInt(stream, &soldierCount, 4, "soldierCount") &&
           Field_WriteBytes(stream, &deployState, sizeof deployState, "state") && HoverCraft::Save(stream);
}

bool APC::Load() {
    int32_t count = 0, state = 0;
    // Both values are read into locals, so a rejected record leaves the APC's fields unchanged.
    if (!Field_ReadInt("soldierCount", &count, 4) || !Field_ReadBytes("state", &state, sizeof state)) return false;
    // A state the drop machine does not know, or fewer than no soldiers, is a damaged file.
    if (state < kApcLoaded || state > kApcReturning || count < 0) return false;
    soldierCount = count;
    deployState = state;
    return HoverCraft::Load();
}

void APC::PackNetState(uint8_t* buffer, int32_t& length) {
    // The state is clamped into 0..3 to fit one byte. The caller's buffer must have room at length
    // for this byte and for what the hover craft packs after it.
    buffer[length] = static_cast<uint8_t>(std::clamp(deployState, 0, 3));
    length += kApcNetStateSize;
    HoverCraft::PackNetState(buffer, length);
}

void APC::UnpackNetState(const uint8_t* data, int32_t length) {
    // Refused whole when too short for the state byte, the hover craft's record and the craft's.
    if (!data || length < kApcNetStateSize + kHoverNetStateSize + 3) return;
    // The peer's state is not written into deployState. Dropping or empty becomes a deploy request
    // and any other byte an undeploy request.
    if (data[0] == kApcDropping || data[0] == kApcEmpty)
        RequestDeploy();
    else
        RequestUndeploy();
    // The state byte is skipped before the hover craft reads the rest.
    HoverCraft::UnpackNetState(data + kApcNetStateSize, length - kApcNetStateSize);
}

// ---- howitzer ---------------------------------------------------------------------------------

HowitzerClass::HowitzerClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : TurretTankClass(kindLabel, kindSignature, kindCategory) {
    teamSlotFirst = 15;
    teamSlotLast = 24;
}

HowitzerClass::HowitzerClass(HowitzerClass* p, const char* name) : TurretTankClass(p, name) {}

GameObject* HowitzerClass::BuildObject(Entity* e) { return GameObject_New<Howitzer>(e, this); }
GameObjectClass* HowitzerClass::Derive(const char* name) { return new HowitzerClass(this, name); }

Howitzer::Howitzer(Entity* e, GameObjectClass* cls) : TurretTank(e, cls) {}

int32_t Howitzer::GetCommandForTarget(GameObject* other) {
    return SupportCommandForTarget(*this, other, deployState == kTankDeployed);
}

// From kHowitzerTurretSave on, the turret tank's loader runs. Older saves go straight to the hover
// craft's loader, skipping TurretTank::Load.
bool Howitzer::Load() { return Field_Version() >= kHowitzerTurretSave ? TurretTank::Load() : HoverCraft::Load(); }

// The last two arguments only matter on the APC's branch of the menu builder.
void Howitzer::BuildCommandList() { BuildSupportMenu(*this, MenuKind::kHowitzer, false, true); }

// ---- mine layer -------------------------------------------------------------------------------

MineLayerClass::MineLayerClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : HoverCraftClass(kindLabel, kindSignature, kindCategory) {
    teamSlotFirst = 15;
    teamSlotLast = 24;
}

MineLayerClass::MineLayerClass(MineLayerClass* p, const char* name) : HoverCraftClass(p, name) {
    OdfFile odf(fileName);
    // The three values are read in order under their three keys, each defaulting to the
    // prototype's.
    for (int i = 0; i < 3; ++i) odf.GetFloat(kOdfMineLayerValues[i], &values[i], p->values[i]);
}

GameObject* MineLayerClass::BuildObject(Entity* e) { return GameObject_New<MineLayer>(e, this); }
GameObjectClass* MineLayerClass::Derive(const char* name) { return new MineLayerClass(this, name); }

MineLayer::MineLayer(Entity* e, GameObjectClass* cls) : HoverCraft(e, cls) {
    // The values are copied from the class when the craft is built. A class that is not a
    // MineLayerClass leaves the defaults.
    if (const auto* own = dynamic_cast<MineLayerClass*>(cls))
        for (int i = 0; i < 3; ++i) values[i] = own->values[i];
}

bool MineLayer::HandleRequest(int32_t code) {
    if (code == kRequestLayMines) {
        SetCommand(kCmdLayMines);
        return true;
    }
    // Other codes go to Craft's handler directly, not HoverCraft's.
    return Craft::HandleRequest(code);
}

void MineLayer::BuildCommandList() { BuildSupportMenu(*this, MenuKind::kMineLayer, false, true); }

// ---- wingman ----------------------------------------------------------------------------------

WingmanClass::WingmanClass(const char* kindLabel, uint32_t kindSignature, int32_t kindCategory)
    : HoverCraftClass(kindLabel, kindSignature, kindCategory) {
    teamSlotFirst = 5;
    teamSlotLast = 14;
}

WingmanClass::WingmanClass(WingmanClass* p, const char* name) : HoverCraftClass(p, name) {}

GameObject* WingmanClass::BuildObject(Entity* e) { return GameObject_New<Wingman>(e, this); }
GameObjectClass* WingmanClass::Derive(const char* name) { return new WingmanClass(this, name); }

Wingman::Wingman(Entity* e, GameObjectClass* cls) : HoverCraft(e, cls) {}

bool Wingman::HandleRequest(int32_t code) {
    if (code == kRequestHunt) {
        SetCommandObject(kCmdHunt, GameObject_GetUser());
        return true;
    }
    if (code == kRequestFormation) {
        SetCommandObject(kCmdFormation, GameObject_GetUser());
        return true;
    }
    // As with the mine layer, other codes skip HoverCraft's handler and go to Craft's.
    return Craft::HandleRequest(code);
}

// ---- prototypes -------------------------------------------------------------------------------

GameObjectClass* SupportCraft_MakePrototype(const char* label, uint32_t signature, int32_t category) {
    // Labels are compared without regard to case, so "APC" also matches.
    if (Text_CompareNoCase(label, "apc") == 0) return new APCClass(label, signature, category);
    if (Text_CompareNoCase(label, "howitzer") == 0) return new HowitzerClass(label, signature, category);
    if (Text_CompareNoCase(label, "minelayer") == 0) return new MineLayerClass(label, signature, category);
    if (Text_CompareNoCase(label, "wingman") == 0) return new WingmanClass(label, signature, category);
    return nullptr;
}
