// The gun emplacements of the sample world: the turret model "gvturret" and its class "abturret"
// (a gun tower fed by a power plant), the turret tank "gvttank" and its class "avttank" (a hover
// tank that settles into a turret) with its weaker practice class "avpturr", and "turrets.qmn", where both defend a power plant against
// two tanks.
#include "turrets.h"
#include "class_keys.h"
#include "model_parts.h"

#include <cmath>
#include <string>

#include "Objkr/entitysvc.h"
#include "Terrain/terrheight.h"
#include "ai/unitprocess.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "mission_writer.h"
#include "odfkeys.h"
#include "textfiles.h"
#include "placement.h"

namespace content {

namespace {

const GeoStyle kHull{70, 90, 140, "hovtank"};
const GeoStyle kDark{48, 52, 56, "hovturt"};
const GeoStyle kConcrete{150, 146, 136, "bunker"};




// The head (type 65, 'Y' seventh in its name) on the parent, its two guns ('X') and a cannon
// hardpoint at each muzzle.
void AddGunHead(std::map<std::string, GeoMesh>* meshes, std::vector<ModelPart>* parts, const std::string& parent,
                const Vector& at) {
    GeoMesh head = GeoBox("turhedY1", {-1.2f, 0.0f, -1.3f}, {1.2f, 1.1f, 1.3f}, kHull);
    GeoMerge(head, GeoBox("", {-0.8f, 1.1f, -0.6f}, {0.8f, 1.4f, 0.9f}, kDark), {0, 0, 0});
    parts->push_back(Part(meshes, head, parent, at, 65));
    const GeoMesh gun = GeoBox("turgunX1", {-0.14f, -0.14f, 0.0f}, {0.14f, 0.14f, 2.6f}, kDark);
    GeoMesh gun2 = gun;
    gun2.name = "turgunX2";
    parts->push_back(Part(meshes, gun, "turhedY1", {-0.55f, 0.6f, 1.2f}, 65));
    parts->push_back(Part(meshes, gun2, "turhedY1", {0.55f, 0.6f, 1.2f}, 65));
    parts->push_back(Point("hp1cann", "turgunX1", {0, 0, 2.7f}, 71));
    parts->push_back(Point("hp2cann", "turgunX2", {0, 0, 2.7f}, 71));
    // A mortar mount on the first gun, for the howitzer built on the tank.
    parts->push_back(Point("hp3mort", "turgunX1", {0, 0.2f, 2.0f}, 73));
}

ModelDef TurretModel(std::map<std::string, GeoMesh>* meshes) {
    ModelDef m;
    m.file = "gvturret.vdf";
    m.vehicle = true;
    m.mass = 20000;
    m.extra[0] = 4, m.extra[1] = 8, m.extra[2] = 16;
    m.parts.push_back(Part(meshes, GeoPrism("turbase", 8, 2.6f, 2.0f, 0.0f, 1.6f, kConcrete), "world", {0, 0, 0}));
    AddGunHead(meshes, &m.parts, "turbase", {0, 1.6f, 0});
    m.locators = {{'(', {0, 3.6f, 0.5f}}, {'*', {0, 3.0f, 0.0f}}, {'&', {0, 2.2f, 3.9f}}};
    CollisionBox(m, {-2.6f, 0.0f, -2.6f}, {2.6f, 3.0f, 2.6f});
    return m;
}

ModelDef TurretTankModel(std::map<std::string, GeoMesh>* meshes) {
    ModelDef m;
    m.file = "gvttank.vdf";
    m.vehicle = true;
    m.mass = 8000;
    m.extra[0] = 4, m.extra[1] = 8, m.extra[2] = 16;
    m.parts.push_back(Part(meshes, GeoBox("tthull", {-2.2f, 0.0f, -3.2f}, {2.2f, 1.1f, 3.2f}, kHull), "world", {0, 0.6f, 0}));
    // The landing pads swing out as it settles and back in as it lifts off.
    m.parts.push_back(Part(meshes, GeoBox("ttpadl", {-0.4f, -0.6f, -2.6f}, {0.2f, 0.0f, 2.6f}, kDark), "tthull",
                           {-2.0f, 0.1f, 0}));
    m.parts.push_back(Part(meshes, GeoBox("ttpadr", {-0.2f, -0.6f, -2.6f}, {0.4f, 0.0f, 2.6f}, kDark), "tthull",
                           {2.0f, 0.1f, 0}));
    AddGunHead(meshes, &m.parts, "tthull", {0, 1.1f, -0.4f});
    m.parts.push_back(Point("ttdust1", "tthull", {-1.2f, -0.6f, 0}, 77));
    m.parts.push_back(Point("ttdust2", "tthull", {1.2f, -0.6f, 0}, 77));
    m.locators = {{'(', {0, 3.6f, 1.2f}}, {'*', {0, 2.6f, 0.6f}}, {'&', {0, 2.0f, 3.6f}}, {'e', {0, 0.6f, -3.2f}}};
    // Sequence 0 deploys, 1 undeploys; each plays once.
    m.animation = AnimationData({"ttpadl", "ttpadr"},
                                {AnimSequence{0, 12, 1, 10.0f, 0.4f}, AnimSequence{1, 12, 1, 10.0f, -0.4f}});
    CollisionBox(m, {-2.2f, 0.0f, -3.2f}, {2.2f, 2.6f, 3.2f});
    return m;
}

constexpr uint32_t kTurnRate = 0x06D06FA2u;
constexpr uint32_t kFourthValue = 0xDD47602Du;

// The class head every object class writes, a cannon on each of the first `guns` hardpoints.
OdfWriter GunClass(const std::string& label, const std::string& geometry, int health, int pilots,
                   const std::string& brain, std::string* missing, int guns = 2) {
    OdfWriter w;
    w.Section("GameObjectClass").String(kClassLabel, label).String(kGeometryName, geometry);
    w.Int(kScrapCost, 5).Int(kScrapValue, 2).Int(kPilotCost, pilots).Float(kBuildTime, 10.0f);
    w.Int(kHealth, health).Int(kAmmo, 1500);
    w.String(kFriendProcess, brain + "Friend").String(kEnemyProcess, brain + "Enemy");
    const std::string& hp = KeyText(kHardpointPrefix);
    const std::string& weapon = KeyText(kWeaponPrefix);
    if ((hp.empty() || weapon.empty()) && missing) *missing = MissingKeyText(hp.empty() ? kHardpointPrefix : kWeaponPrefix);
    for (int n = 1; n <= guns; ++n) {
        w.String(hp + std::to_string(n), "hp" + std::to_string(n));
        w.String(weapon + std::to_string(n), "wcannon");
    }
    w.Section("CraftClass").Float(kSensorRange, 240.0f);
    return w;
}

}  // namespace

std::vector<ModelDef> TurretModels(std::map<std::string, GeoMesh>* meshes) {
    return {TurretModel(meshes), TurretTankModel(meshes)};
}

bool TurretDefinitions(std::vector<NamedDefinition>* out, std::string* error) {
    std::string missing;
    OdfWriter turret = GunClass("turret", "gvturret", 3000, 0, "GunTower", &missing);
    turret.Section("TurretClass").Float(kTurnRate, 2.0f).Float(kFourthValue, 0.2f);
    if (!turret.Ok(error)) return false;
    OdfWriter tank = GunClass("turrettank", "gvttank", 2500, 1, "TurretTank", &missing);
    // A tank left standing grips the ground, as the other sample hover craft do.
    tank.Section("HoverCraftClass").Float(kTractionRest, 40.0f).Float(kTractionTop, 20.0f);
    tank.Section("TurretTankClass").Float(kTurnRate, 2.0f).Float(kDeployTime, 5.0f).Float(kUndeployTime, 5.0f);
    if (!tank.Ok(error)) return false;
    // The practice turret tank of the training course: the same hull, a tenth of its armour and
    // one cannon, so that a newcomer's fighter that keeps it in the sight wins the duel.
    OdfWriter practice = GunClass("turrettank", "gvttank", 150, 1, "TurretTank", &missing, 1);
    practice.Section("HoverCraftClass").Float(kTractionRest, 40.0f).Float(kTractionTop, 20.0f);
    practice.Section("TurretTankClass").Float(kTurnRate, 2.0f).Float(kDeployTime, 5.0f).Float(kUndeployTime, 5.0f);
    if (!practice.Ok(error)) return false;
    if (!missing.empty()) {
        if (error) *error = missing;
        return false;
    }
    out->push_back({"abturret.odf", turret.Text()});
    out->push_back({"avttank.odf", tank.Text()});
    out->push_back({"avpturr.odf", practice.Text()});
    return true;
}

namespace {

GameObject* Place(const char* name, int32_t team, double x, double z, float degrees, bool user, std::string* error) {
    return PlaceOnGround("turrets", name, team, x, z, degrees, user, error);
}

}  // namespace

bool BuildTurretsWorld(std::string* error) {
    // On the flat ground east of the long wall: the player's tank 400 m south of the turrets,
    // facing them.
    GameObject* user = Place("player", 1, 1700.0, 1600.0, 0.0f, true, error);
    if (!user) return false;
    user->aiProcessPending = true;
    Entities_SetUser(user->record);
    user->pilotClass = GameObjectClass::Find("asuser");

    // A power plant, a turret 40 m from it (well inside its 100 m), a second turret 200 m from
    // it, and a turret tank beside the powered turret.
    if (!Place("ablpow", 1, 1700.0, 1960.0, 0.0f, false, error)) return false;
    GameObject* powered = Place("abturret", 1, 1700.0, 2000.0, 0.0f, false, error);
    if (!powered) return false;
    powered->aiProcessPending = true;
    GameObject* unpowered = Place("abturret", 1, 1500.0, 2000.0, 0.0f, false, error);
    if (!unpowered) return false;
    unpowered->aiProcessPending = true;
    GameObject* tank = Place("avttank", 1, 1730.0, 1995.0, 0.0f, false, error);
    if (!tank) return false;
    tank->aiProcessPending = true;
    tank->pilotClass = tank->objClass->pilotClass;

    // Two team-2 tanks 500 m north, sent at the powered turret.
    for (double x : {1690.0, 1715.0}) {
        GameObject* enemy = Place("avtank", 2, x, 2500.0, 180.0f, false, error);
        if (!enemy) return false;
        enemy->aiProcessPending = true;
        enemy->pilotClass = enemy->objClass->pilotClass;
        enemy->SetCommandObject(kCmdCodeAttack, powered);
    }
    return true;
}

}  // namespace content
