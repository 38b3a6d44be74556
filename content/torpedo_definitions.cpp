/*
 * Writes the text of a torpedo's object definition and adds two files: the torpedo's blast
 * "xtorp.odf" and the torpedo "aptorp.odf". TorpedoDefinitionText fills a GameObjectClass section
 * and then a TorpedoClass section through one OdfWriter, and leaves out each field still at its
 * "unset" value. TorpedoDefinitions writes the blast first because the torpedo names it by its
 * class name.
 */
#include "torpedo_definitions.h"
#include "class_keys.h"

#include "textfiles.h"

namespace content {

namespace {

constexpr uint32_t kHoverHeight = 0x4F358485u;
constexpr uint32_t kLevelGain = 0x0B8ADD2Au;
constexpr uint32_t kSpinDamping = 0x473D5031u;
constexpr uint32_t kCruiseSpeed = 0x9410FCFFu;
constexpr uint32_t kMaxAccel = 0xE94C7C19u;
constexpr uint32_t kTurnRate = 0x4AD4B447u;
constexpr uint32_t kTurnTorque = 0x19B84820u;
constexpr uint32_t kLifetime = 0x7C7C544Bu;
constexpr uint32_t kBlastClass = 0xD61BC22Bu;
constexpr uint32_t kEngineSound = 0x48B2E796u;
// A float field at or below this value is left out of the text. Any real value is written,
// including 0.0f or a negative turn rate.
constexpr float kUnset = -1e29f;

void OptionalFloat(OdfWriter& w, uint32_t key, float value) {
    if (value > kUnset) w.Float(key, value);
}

}  // namespace

// On failure, returns false with the writer's message in error and leaves text untouched. A
// negative health, an empty string or an unset float writes no key.
bool TorpedoDefinitionText(const TorpedoValues& v, std::string* text, std::string* error) {
    OdfWriter w;
    w.Section("GameObjectClass").String(kClassLabel, "torpedo");
    if (!v.geometry.empty()) w.String(kGeometryName, v.geometry);
    if (v.health >= 0) w.Int(kHealth, v.health);
    // One process name fills both the friend and the enemy key, so the torpedo acts the same on
    // either team.
    if (!v.process.empty()) w.String(kFriendProcess, v.process).String(kEnemyProcess, v.process);
    w.Section("TorpedoClass");
    OptionalFloat(w, kHoverHeight, v.hoverHeight);
    OptionalFloat(w, kLevelGain, v.levelGain);
    OptionalFloat(w, kSpinDamping, v.spinDamping);
    OptionalFloat(w, kCruiseSpeed, v.cruiseSpeed);
    OptionalFloat(w, kMaxAccel, v.maxAccel);
    OptionalFloat(w, kTurnRate, v.turnRate);
    OptionalFloat(w, kTurnTorque, v.turnTorque);
    OptionalFloat(w, kLifetime, v.lifetime);
    if (!v.blast.empty()) w.String(kBlastClass, v.blast);
    if (!v.engineSound.empty()) w.String(kEngineSound, v.engineSound);
    if (!w.Ok(error)) return false;
    *text = w.Text();
    return true;
}

bool TorpedoDefinitions(std::vector<NamedDefinition>* out, std::string* error) {
    std::string text;
    ExplosionValues blast;
    blast.firstFrame = "lsmoke.12";
    blast.frameCount = 6;
    blast.secondsPerFrame = 0.07f;
    blast.innerRadius = 3.0f;
    blast.outerRadius = 12.0f;
    blast.damage[0] = 400;
    blast.writeDamage = true;
    blast.pushStrength = 4.0f;
    // The same text buffer is filled again for the torpedo further down, so this blast's text must
    // be pushed before that.
    if (!ExplosionDefinitionText(blast, &text, error)) return false;
    out->push_back({"xtorp.odf", text});
    // The torpedo skims 1.5 m over the ground at 30 m/s for 20 s.
    TorpedoValues torpedo;
    torpedo.geometry = "gvtorp";
    torpedo.health = 60;
    torpedo.hoverHeight = 1.5f;
    torpedo.cruiseSpeed = 30.0f;
    torpedo.maxAccel = 12.0f;
    torpedo.turnRate = 1.5f;
    torpedo.lifetime = 20.0f;
    // This is the class name of "xtorp.odf" written above, without its extension.
    torpedo.blast = "xtorp";
    torpedo.engineSound = "engthrst.wav";
    torpedo.process = "TorpedoProcess";
    if (!TorpedoDefinitionText(torpedo, &text, error)) return false;
    out->push_back({"aptorp.odf", text});
    return true;
}

}  // namespace content
