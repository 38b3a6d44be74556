#include "supportcraft.h"
#include "class_keys.h"

#include "Objkr/entitysvc.h"
#include "ai/unitprocess.h"
#include "deployable_definitions.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/supportcraft.h"
#include "mission_writer.h"
#include "odfkeys.h"
#include "placement.h"
#include "textfiles.h"

namespace content {

namespace {

constexpr uint32_t kSoldierCount = 0x1EE0B4C4u;
constexpr uint32_t kDropInterval = 0xE28BF4C8u;
constexpr uint32_t kSoldierClass = 0x9C6F5EDDu;
constexpr uint32_t kPickupRange = 0x1D0683F1u;
constexpr uint32_t kReloadInterval = 0x282BD2CBu;
constexpr uint32_t kEmptyWait = 0xCAFC923Bu;
constexpr uint32_t kLayerValues[3] = {0x5CB1A709u, 0x341E56E4u, 0xFEA35BCAu};

struct Mount {
    const char* hardpoint;  // the first characters of the model's hardpoint part
    const char* weapon;
};

OdfWriter Head(const std::string& label, const std::string& geometry, int health, int ammo, int pilots,
               const std::string& brain, const std::vector<Mount>& mounts, std::string* missing) {
    OdfWriter w;
    w.Section("GameObjectClass").String(kClassLabel, label).String(kGeometryName, geometry);
    w.Int(kScrapCost, 4).Int(kScrapValue, 1).Int(kPilotCost, pilots).Float(kBuildTime, 8.0f);
    w.Int(kHealth, health).Int(kAmmo, ammo);
    w.String(kFriendProcess, brain + "Friend").String(kEnemyProcess, brain + "Enemy");
    const std::string& hp = KeyText(kHardpointPrefix);
    const std::string& weapon = KeyText(kWeaponPrefix);
    if ((hp.empty() || weapon.empty()) && missing) *missing = MissingKeyText(hp.empty() ? kHardpointPrefix : kWeaponPrefix);
    for (size_t i = 0; i < mounts.size(); ++i) {
        w.String(hp + std::to_string(i + 1), mounts[i].hardpoint);
        w.String(weapon + std::to_string(i + 1), mounts[i].weapon);
    }
    return w;
}

// Hover craft on the ground grip it as the other sample hover craft do.
void Grip(OdfWriter& w) { w.Section("HoverCraftClass").Float(kTractionRest, 40.0f).Float(kTractionTop, 20.0f); }

}  // namespace

bool SupportCraftDefinitions(std::vector<NamedDefinition>* out, std::string* error) {
    std::string missing;
    // The APC: three soldiers, let out half a second apart, and taken aboard again one a
    // second beside the recycler.
    OdfWriter apc = Head("apc", "gvtank", 3000, 0, 1, "APC", {}, &missing);
    apc.Section("CraftClass").Float(kSensorRange, 240.0f);
    Grip(apc);
    apc.Section("APCClass").Float(kDeployTime, 5.0f).Float(kUndeployTime, 5.0f).Int(kSoldierCount, 3);
    apc.Float(kDropInterval, 0.5f).String(kSoldierClass, "assold").Float(kPickupRange, 50.0f);
    apc.Float(kReloadInterval, 1.0f).Float(kEmptyWait, 5.0f);
    // The soldier: a pilot on foot with the machine gun.
    OdfWriter soldier = Head("person", "gvpilot", 200, 300, 1, "Soldier", {{"hp1", "wmgun"}}, &missing);
    // The howitzer: the turret tank with a mortar on its gun.
    OdfWriter howitzer = Head("howitzer", "gvttank", 2500, 1500, 1, "Artillery", {{"hp3", "wmortar"}}, &missing);
    howitzer.Section("CraftClass").Float(kSensorRange, 240.0f);
    Grip(howitzer);
    howitzer.Section("TurretTankClass").Float(kDeployTime, 3.0f).Float(kUndeployTime, 3.0f);
    // The mine layer drops proximity mines; its ammunition lays 40 of them.
    OdfWriter layer = Head("minelayer", "gvtank", 2500, 1000, 1, "MineLayer", {{"hp1", "wlayer"}}, &missing);
    layer.Section("CraftClass").Float(kSensorRange, 240.0f);
    Grip(layer);
    layer.Section("MineLayerClass");
    const float values[3] = {100.0f, 20.0f, 45.0f};
    for (int i = 0; i < 3; ++i) layer.Float(kLayerValues[i], values[i]);
    OdfWriter wing = Head("wingman", "gvtank", 2500, 1500, 1, "Tank", {{"hp1", "wcannon"}, {"hp2", "wrocket"}}, &missing);
    wing.Section("CraftClass").Float(kSensorRange, 240.0f);
    Grip(wing);
    for (OdfWriter* w : {&apc, &soldier, &howitzer, &layer, &wing})
        if (!w->Ok(error)) return false;
    if (!missing.empty()) {
        if (error) *error = missing;
        return false;
    }
    out->push_back({"avapc.odf", apc.Text()});
    out->push_back({"assold.odf", soldier.Text()});
    out->push_back({"avhowtz.odf", howitzer.Text()});
    out->push_back({"avlayer.odf", layer.Text()});
    out->push_back({"avwing.odf", wing.Text()});
    DispenserValues dispenser;
    dispenser.dispense = "approx";
    dispenser.reloadTime = 1.0f;
    std::string text;
    if (!DispenserDefinitionText(dispenser, &text, error)) return false;
    out->push_back({"wlayer.odf", text});
    return true;
}

namespace {

GameObject* Place(const char* name, int32_t team, double x, double z, float degrees, std::string* error) {
    return PlaceOnGround("support", name, team, x, z, degrees, false, error);
}

// A craft that runs its class's brain with its pilot aboard.
GameObject* Crewed(const char* name, int32_t team, double x, double z, float degrees, std::string* error) {
    GameObject* craft = Place(name, team, x, z, degrees, error);
    if (!craft) return nullptr;
    craft->aiProcessPending = true;
    craft->pilotClass = craft->objClass->pilotClass;
    return craft;
}

}  // namespace

bool BuildSupportWorld(std::string* error) {
    // Three groups on the flat ground east of the long wall, each at least 300 m from the others
    // and from the player's tank at the south end.
    GameObject* user = PlaceOnGround("support", "player", 1, 1700.0, 1400.0, 0.0f, true, error);
    if (!user) return false;
    user->aiProcessPending = true;
    Entities_SetUser(user->record);
    user->pilotClass = GameObjectClass::Find("asuser");

    // The APC beside its team's recycler (the soldier source), full, sent at a tank 400 m north.
    if (!Place("avrecy", 1, 1560.0, 2000.0, 0.0f, error)) return false;
    GameObject* apc = Crewed("avapc", 1, 1600.0, 2000.0, 0.0f, error);
    if (!apc) return false;
    if (auto* carrier = dynamic_cast<APC*>(apc)) carrier->Reload();
    GameObject* apcTarget = Place("avtank", 2, 1600.0, 2400.0, 180.0f, error);
    if (!apcTarget) return false;
    apc->SetCommandObject(kCmdCodeAttack, apcTarget);

    // The mine layer on open ground, told to lay its mines where it stands.
    GameObject* layer = Crewed("avlayer", 1, 1750.0, 2850.0, 0.0f, error);
    if (!layer) return false;
    layer->SetCommand(kCmdCodeLayMines);

    // The howitzer with a tank 100 m north of it, well within its mortar's reach.
    if (!Crewed("avhowtz", 1, 1700.0, 3300.0, 0.0f, error)) return false;
    if (!Place("avtank", 2, 1700.0, 3400.0, 180.0f, error)) return false;
    return true;
}

}  // namespace content

