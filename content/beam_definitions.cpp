/*
 * Builds the ODF texts for the sample's shots and weapons and appends them to a list of named
 * definitions. Each text is a base head from OrdnanceDefinitionText or WeaponDefinitionText,
 * followed by extra keys collected in an OdfWriter. A field is written only when it holds a set
 * value, and per-level keys of the charge gun are named by appending the level number to a base
 * key's text. Any failure stops at once with error set, keeping the entries already appended.
 */
#include "beam_definitions.h"

#include <cstdio>
#include <utility>

#include "odfkeys.h"
#include "textfiles.h"

namespace content {

namespace {

constexpr uint32_t kBeamWidth = 0x74a4cc84u, kSegmentLength = 0x97bf6bf2u, kJitter = 0xc01fedb1u,
                   kBeamSprite = 0xe30fe0e9u, kShowTime = 0xdee99d9cu;
constexpr uint32_t kPuffSize = 0x278d7166u, kFrameTime = 0xc7dc5ce9u, kFirstFrame = 0xb051e2dbu,
                   kFrameCount = 0x5d27cabau;
constexpr uint32_t kBasePitch = 0x2e2012e5u, kPitchPerSecond = 0xb9782373u, kBaseVolume = 0xbc8f5a39u,
                   kVolumePerSecond = 0xedfcc3cbu, kLevelCount = 0x7e82425cu;
// The level keys' bases; a level's key is the base's text followed by the level's number.
constexpr uint32_t kChargeTime = 0xd9356908u, kSalvoCount = 0x9260ea63u, kSalvoInterval = 0xd76f37dbu,
                   kLevelSound = 0xcfde2fc0u, kLevelOrdnance = 0x10e6fd23u, kLevelIcon = 0x1a05f72cu;

// Turns a base key into its per-level key, so level 2 yields the base's text followed by "2". If
// KeyText has no text for base, this fails with MissingKeyText's message and leaves key unchanged.
bool Numbered(uint32_t base, size_t level, std::string* key, std::string* error) {
    const std::string& prefix = KeyText(base);
    if (prefix.empty()) {
        *error = MissingKeyText(base);
        return false;
    }
    *key = prefix + std::to_string(level);
    return true;
}

}  // namespace

// Each key is skipped while its field reads as unset: floats at or below -1e29, ints at or below
// -1000, negative widths and sizes, and empty strings. The beam sprite is the exception, since
// writeBeamSprite forces it out even when empty. Keys come out in the order written here.
bool StreakOrdnanceText(const OrdnanceValues& base, const StreakValues& s, const FlameValues& f, std::string* text,
                        std::string* error) {
    std::string head;
    if (!OrdnanceDefinitionText(base, &head, error)) return false;
    OdfWriter w;
    if (s.beamWidth >= 0.0f) w.Float(kBeamWidth, s.beamWidth);
    if (s.segmentLength > -1e29f) w.Float(kSegmentLength, s.segmentLength);
    if (s.jitter > -1e29f) w.Float(kJitter, s.jitter);
    if (s.writeBeamSprite || !s.beamSprite.empty()) w.String(kBeamSprite, s.beamSprite);
    if (s.showTime > -1e29f) w.Float(kShowTime, s.showTime);
    if (f.puffSize >= 0.0f) w.Float(kPuffSize, f.puffSize);
    if (f.frameTime > -1e29f) w.Float(kFrameTime, f.frameTime);
    if (!f.firstFrame.empty()) w.String(kFirstFrame, f.firstFrame);
    if (f.frameCount > -1000) w.Int(kFrameCount, f.frameCount);
    // The writer's status is checked only after every key is written. On failure, text is left
    // untouched rather than set to a partial definition.
    if (!w.Ok(error)) return false;
    *text = head + w.Text();
    return true;
}

bool ChargeGunText(const WeaponValues& base, const ChargeValues& c, std::string* text, std::string* error) {
    std::string head;
    if (!WeaponDefinitionText(base, &head, error)) return false;
    OdfWriter w;
    if (c.basePitch > -1e29f) w.Float(kBasePitch, c.basePitch);
    if (c.pitchPerSecond > -1e29f) w.Float(kPitchPerSecond, c.pitchPerSecond);
    if (c.baseVolume > -1e29f) w.Float(kBaseVolume, c.baseVolume);
    if (c.volumePerSecond > -1e29f) w.Float(kVolumePerSecond, c.volumePerSecond);
    if (c.levelCount > -1000) w.Int(kLevelCount, c.levelCount);
    // Levels are numbered from 1 in their vector order. levelCount is written on its own and is
    // not checked against levels.size().
    for (size_t i = 0; i < c.levels.size(); ++i) {
        const ChargeLevelValues& l = c.levels[i];
        std::string key;
        const size_t level = i + 1;
        if (l.chargeTime > -1e29f) {
            if (!Numbered(kChargeTime, level, &key, error)) return false;
            w.Float(key, l.chargeTime);
        }
        if (l.salvoCount > -1000) {
            if (!Numbered(kSalvoCount, level, &key, error)) return false;
            w.Int(key, l.salvoCount);
        }
        if (l.salvoInterval > -1e29f) {
            if (!Numbered(kSalvoInterval, level, &key, error)) return false;
            w.Float(key, l.salvoInterval);
        }
        // Pairs each per-level string key with the level's field, so the three strings share one
        // skip-if-empty path.
        const std::pair<uint32_t, const std::string*> texts[] = {
            {kLevelSound, &l.sound}, {kLevelOrdnance, &l.ordnance}, {kLevelIcon, &l.icon}};
        for (const auto& [base, value] : texts) {
            if (value->empty()) continue;
            if (!Numbered(base, level, &key, error)) return false;
            w.String(key, *value);
        }
    }
    if (!w.Ok(error)) return false;
    *text = head + w.Text();
    return true;
}

// One buffer, text, is reused for every definition. Each push copies its current contents before
// the next build overwrites it. Ten entries are appended in order: three streak or flame shots,
// three charge shots, three plain guns and the charge gun.
bool BeamDefinitions(std::vector<NamedDefinition>* out, std::string* error) {
    std::string text;
    // The beam: 100 damage a second and 10 rounds a second while it is held; no explosions.
    OrdnanceValues beam;
    beam.label = "beam";
    beam.ammoCost = 10;
    beam.damage[0] = 100;
    beam.writeDamage = true;
    StreakValues beamLook;
    beamLook.beamWidth = 0.15f;
    beamLook.segmentLength = 2.0f;
    beamLook.jitter = 0.2f;
    beamLook.beamSprite = "beam.0";

    // The bolt strikes across 150 m at once and shows for 0.3 s.
    OrdnanceValues bolt;
    bolt.label = "bolt";
    bolt.explosionGround = "xbulgnd";
    // A bolt striking a craft or a building flashes in its own small blast, not the blast of a
    // craft or a building dying.
    bolt.explosionVehicle = "xbltxpl";
    bolt.explosionBuilding = "xbltxpl";
    bolt.ammoCost = 15;
    // 200 m/s for 0.75 s covers 150 m, the reach the comment above gives.
    bolt.lifetime = 0.75f;
    bolt.speed = 200.0f;
    bolt.damage[0] = 90;
    bolt.writeDamage = true;
    StreakValues boltLook;
    boltLook.beamWidth = 0.4f;
    boltLook.segmentLength = 3.0f;
    boltLook.jitter = 0.6f;
    boltLook.beamSprite = "bolt.0";
    boltLook.showTime = 0.3f;

    // Flame puffs: short-lived, slow, growing through eight frames.
    OrdnanceValues flame;
    flame.label = "flamepuff";
    flame.ammoCost = 1;
    flame.lifetime = 1.0f;
    flame.speed = 40.0f;
    flame.damage[0] = 4;
    flame.writeDamage = true;
    FlameValues flameLook;
    flameLook.puffSize = 1.2f;
    flameLook.frameTime = 0.125f;
    flameLook.firstFrame = "flame.0";
    flameLook.frameCount = 8;

    const struct {
        const char* file;
        const OrdnanceValues* base;
        const StreakValues* streak;
        const FlameValues* flame;
    } shots[] = {
        {"beam.odf", &beam, &beamLook, nullptr},
        {"bolt.odf", &bolt, &boltLook, nullptr},
        {"flame.odf", &flame, nullptr, &flameLook},
    };
    // A shot without a streak or flame look gets a default-constructed one, so only the fields its
    // defaults let through are written.
    for (const auto& s : shots) {
        if (!StreakOrdnanceText(*s.base, s.streak ? *s.streak : StreakValues{}, s.flame ? *s.flame : FlameValues{},
                                &text, error))
            return false;
        out->push_back({s.file, text});
    }

    // The charge gun's shots: plain bullets, heavier and dearer level by level.
    const struct {
        const char* file;
        int cost, damage;
        float speed;
    } charges[] = {{"charge1.odf", 5, 40, 150.0f}, {"charge2.odf", 10, 100, 170.0f}, {"charge3.odf", 20, 250, 190.0f}};
    // A charge shot flies for 2 s, so the second level at 170 m/s reaches about 340 m.
    for (const auto& c : charges) {
        OrdnanceValues shot;
        shot.explosionGround = "xbulgnd";
        // A bullet's strikes on a craft and on a building.
        shot.explosionVehicle = "xbulcar";
        shot.explosionBuilding = "xbulbld";
        shot.ammoCost = c.cost;
        shot.lifetime = 2.0f;
        shot.speed = c.speed;
        shot.damage[0] = c.damage;
        shot.writeDamage = true;
        if (!OrdnanceDefinitionText(shot, &text, error)) return false;
        out->push_back({c.file, text});
    }

    WeaponValues beamGun;
    beamGun.label = "beamgun";
    beamGun.ordnance = "beam";
    beamGun.kind = "cannon";
    beamGun.sprites[1] = "icon_cannon";
    // The bolt and flame guns copy the beam gun, so they keep its kind "cannon" and its
    // icon_cannon sprite. Only the label, ordnance and reload time change.
    WeaponValues boltGun = beamGun;
    boltGun.label = "cannon";
    boltGun.ordnance = "bolt";
    boltGun.reloadTime = 1.0f;
    WeaponValues flameGun = beamGun;
    flameGun.label = "machinegun";
    flameGun.ordnance = "flame";
    flameGun.reloadTime = 0.05f;
    for (const auto& [file, values] : {std::pair{"wbeamgun.odf", &beamGun}, std::pair{"wbolt.odf", &boltGun},
                                       std::pair{"wflame.odf", &flameGun}}) {
        if (!WeaponDefinitionText(*values, &text, error)) return false;
        out->push_back({file, text});
    }

    // The charge gun: three levels, 0.5 s apart, of one, two and three shots.
    WeaponValues chargeGun = beamGun;
    chargeGun.label = "chargegun";
    // The ordnance is cleared because each level names its own shot through the numbered ordnance
    // keys (charge1 to charge3).
    chargeGun.ordnance = "";
    chargeGun.sprites[1] = "chargelevel.0";
    ChargeValues levels;
    levels.basePitch = 8000.0f;
    levels.pitchPerSecond = 4000.0f;
    levels.baseVolume = 60.0f;
    levels.volumePerSecond = 25.0f;
    levels.levelCount = 3;
    for (int i = 1; i <= 3; ++i) {
        ChargeLevelValues l;
        // Levels 1 to 3 charge for 0.5, 1.0 and 1.5 s and fire 1, 2 and 3 shots. The last level's
        // three shots, 0.2 s apart, span 0.4 s.
        l.chargeTime = 0.5f * static_cast<float>(i);
        l.salvoCount = i;
        l.salvoInterval = 0.2f;
        l.sound = "h45ch.wav";
        l.ordnance = "charge" + std::to_string(i);
        l.icon = "chargelevel." + std::to_string(i);
        levels.levels.push_back(l);
    }
    if (!ChargeGunText(chargeGun, levels, &text, error)) return false;
    out->push_back({"wcharge.odf", text});
    return true;
}

}  // namespace content
