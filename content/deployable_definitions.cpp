/*
 * Builds the text of mine, day-wrecker and dispenser definitions from value structs and collects
 * them as named definitions. Each builder opens an OdfWriter, writes a base section and then a
 * class section, and emits a field only when it is set: a non-empty string, a non-negative count,
 * or a float above kUnset. Finish then hands out the text or the writer's error.
 * DeployableDefinitions fills the structs with fixed numbers, calls the builders in order and
 * appends each result to out under its file name. Names that one definition refers to, such as
 * "flrshot" and "xwreck", are pushed just before the definition that uses them.
 */
#include "deployable_definitions.h"
#include "class_keys.h"

#include "textfiles.h"

namespace content {

namespace {

constexpr uint32_t kLifetime = 0x7C7C544Bu;
constexpr uint32_t kAmbientSound = 0xF1AAD7DCu;
constexpr uint32_t kFlareOrdnance = 0x19D3EBC6u;
constexpr uint32_t kSound = 0xCFDE2FC0u;
constexpr uint32_t kDelay = 0x682CD2B2u;
constexpr uint32_t kReloadTime = 0xD9356908u;
constexpr uint32_t kCone = 0x22C3372Eu;
constexpr uint32_t kRange = 0x66623DD5u;
constexpr uint32_t kCentreForce = 0x6CF48F7Fu;
constexpr uint32_t kEdgeForce = 0xA9B5F7E3u;
constexpr uint32_t kCraftDrag = 0x27970654u;
constexpr uint32_t kShotForce = 0xC829C5ADu;
constexpr uint32_t kShotForceGain = 0x1703FA09u;
constexpr uint32_t kShotDrag = 0x5B205972u;
constexpr uint32_t kWreckerExplosion = 0xD61BC22Bu;
constexpr uint32_t kWreckerValue = 0x1AA6522Fu;
constexpr uint32_t kDispenseClass = 0xFAB4528Au;
constexpr uint32_t kTriggerRange = 0xE3635FF7u;
constexpr uint32_t kSearchPeriod = 0x073A2DE0u;
constexpr uint32_t kDepthWeight = 0xCAAA3778u;
constexpr uint32_t kMineWeapon = 0xFBF47DBAu;
constexpr uint32_t kNeedClearShot = 0x0B30F7ACu;

constexpr float kUnset = -1e29f;

// A float is written only when it is strictly above kUnset, so kUnset itself, or anything lower,
// leaves the key out.
void OptionalFloat(OdfWriter& w, uint32_t key, float value) {
    if (value > kUnset) w.Float(key, value);
}

// The writer is checked before *text is touched, so on failure *text keeps what it held and *error
// carries the writer's message.
bool Finish(const OdfWriter& w, std::string* text, std::string* error) {
    if (!w.Ok(error)) return false;
    *text = w.Text();
    return true;
}

}  // namespace

bool MineDefinitionText(const MineValues& v, std::string* text, std::string* error) {
    OdfWriter w;
    // Section returns the writer, so the label is chained onto it. The label is written without a
    // set test, unlike every field after it.
    w.Section("GameObjectClass").String(kClassLabel, v.label);
    if (!v.geometry.empty()) w.String(kGeometryName, v.geometry);
    // Counts use >= 0 as their set test, so a negative count is left out and 0 is written.
    if (v.health >= 0) w.Int(kHealth, v.health);
    if (v.ammo >= 0) w.Int(kAmmo, v.ammo);
    if (!v.ambientSound.empty()) w.String(kAmbientSound, v.ambientSound);
    w.Section("MineClass");
    // Lifetime has its own test: a negative lifetime is dropped and 0 is written, a narrower cut
    // than kUnset.
    if (v.lifetime >= 0.0f) w.Float(kLifetime, v.lifetime);
    if (!v.ordnance.empty()) w.String(kFlareOrdnance, v.ordnance);
    if (!v.sound.empty()) w.String(kSound, v.sound);
    OptionalFloat(w, kDelay, v.delay);
    OptionalFloat(w, kReloadTime, v.reloadTime);
    OptionalFloat(w, kCone, v.cone);
    OptionalFloat(w, kRange, v.range);
    OptionalFloat(w, kCentreForce, v.centreForce);
    OptionalFloat(w, kEdgeForce, v.edgeForce);
    OptionalFloat(w, kCraftDrag, v.craftDrag);
    OptionalFloat(w, kShotForce, v.shotForce);
    OptionalFloat(w, kShotForceGain, v.shotForceGain);
    OptionalFloat(w, kShotDrag, v.shotDrag);
    OptionalFloat(w, kTriggerRange, v.triggerRange);
    OptionalFloat(w, kSearchPeriod, v.searchPeriod);
    OptionalFloat(w, kDepthWeight, v.depthWeight);
    if (!v.blast.empty()) w.String(kWreckerExplosion, v.blast);
    if (!v.weapon.empty()) w.String(kMineWeapon, v.weapon);
    if (v.needClearShot >= 0) w.Int(kNeedClearShot, v.needClearShot);
    return Finish(w, text, error);
}

bool DayWreckerDefinitionText(const DayWreckerValues& v, std::string* text, std::string* error) {
    OdfWriter w;
    w.Section("GameObjectClass").String(kClassLabel, "daywrecker");
    if (!v.geometry.empty()) w.String(kGeometryName, v.geometry);
    if (v.ammo >= 0) w.Int(kAmmo, v.ammo);
    w.Section("DayWreckerClass");
    if (!v.explosion.empty()) w.String(kWreckerExplosion, v.explosion);
    OptionalFloat(w, kWreckerValue, v.value);
    return Finish(w, text, error);
}

bool DispenserDefinitionText(const DispenserValues& v, std::string* text, std::string* error) {
    OdfWriter w;
    w.Section("WeaponClass").String(kClassLabel, "dispenser");
    if (!v.fireSound.empty()) w.String(kSound, v.fireSound);
    w.Section("DispenserClass");
    if (!v.dispense.empty()) w.String(kDispenseClass, v.dispense);
    OptionalFloat(w, kReloadTime, v.reloadTime);
    return Finish(w, text, error);
}

// out is appended to, never cleared. The first failing builder returns false and leaves earlier
// entries in place. The one text buffer is reused: each push_back copies it before the next
// builder overwrites it.
bool DeployableDefinitions(std::vector<NamedDefinition>* out, std::string* error) {
    std::string text;
    MineValues mine;
    mine.geometry = "gvscrap";
    mine.health = 120;
    mine.ammo = 20;
    mine.lifetime = 180.0f;
    // mine keeps its fields across both calls, so boltmine differs from apmine only in lifetime,
    // 180 s against 3600 s.
    if (!MineDefinitionText(mine, &text, error)) return false;
    out->push_back({"apmine.odf", text});
    // The mines a script lays round a base long before it sets them off, or keeps at its mine
    // points: they stay an hour.
    // Class names keep 8 characters, so the scripts' "boltmine2" is this file.
    mine.lifetime = 3600.0f;
    if (!MineDefinitionText(mine, &text, error)) return false;
    out->push_back({"boltmine.odf", text});

    // The flare throws slow, harmless sparks upward for half a minute.
    OrdnanceValues spark;
    // An ammo cost of 0 makes the spark free. At speed 25 over 1.5 s it covers about 37.5 units.
    spark.ammoCost = 0;
    spark.lifetime = 1.5f;
    spark.speed = 25.0f;
    if (!OrdnanceDefinitionText(spark, &text, error)) return false;
    out->push_back({"flrshot.odf", text});
    MineValues flare;
    flare.label = "flare";
    flare.geometry = "gvscrap";
    flare.ammo = 15;
    flare.lifetime = 30.0f;
    // "flrshot" names the ordnance definition pushed just above.
    flare.ordnance = "flrshot";
    flare.delay = 0.5f;
    flare.reloadTime = 0.2f;
    flare.cone = 0.6f;
    if (!MineDefinitionText(flare, &text, error)) return false;
    out->push_back({"apflare.odf", text});

    MineValues magnet;
    magnet.label = "magnet";
    magnet.geometry = "gvscrap";
    magnet.ammo = 10;
    magnet.lifetime = 40.0f;
    magnet.delay = 1.0f;
    magnet.range = 25.0f;
    magnet.centreForce = 40.0f;
    magnet.edgeForce = 4.0f;
    magnet.craftDrag = 0.3f;
    magnet.shotForce = 80.0f;
    magnet.shotForceGain = 8.0f;
    magnet.shotDrag = 0.5f;
    if (!MineDefinitionText(magnet, &text, error)) return false;
    out->push_back({"apmagnet.odf", text});

    ExplosionValues blast;
    blast.firstFrame = "lsmoke.12";
    blast.frameCount = 10;
    blast.secondsPerFrame = 0.1f;
    blast.innerRadius = 8.0f;
    blast.outerRadius = 40.0f;
    blast.damage[0] = 800;
    // Only damage[0] is set, and writeDamage makes the builder emit it.
    blast.writeDamage = true;
    blast.pushStrength = 10.0f;
    if (!ExplosionDefinitionText(blast, &text, error)) return false;
    out->push_back({"xwreck.odf", text});
    DayWreckerValues wrecker;
    wrecker.geometry = "gvrepair";
    wrecker.ammo = 60;
    // "xwreck" is the explosion definition pushed just above.
    wrecker.explosion = "xwreck";
    wrecker.value = 5.0f;
    if (!DayWreckerDefinitionText(wrecker, &text, error)) return false;
    out->push_back({"apwrck.odf", text});

    DispenserValues dispenser;
    // The dispenser hands out "apmagnet", the magnet mine defined earlier in this list.
    dispenser.dispense = "apmagnet";
    dispenser.reloadTime = 1.0f;
    if (!DispenserDefinitionText(dispenser, &text, error)) return false;
    out->push_back({"wdisp.odf", text});
    return true;
}

}  // namespace content
