/*
 * Runs the second campaign's eighth map as a per-frame script: team 2's two constructors build up
 * and then keep a base, a factory travels to the centre, the enemy recycler flees when its base is
 * weak, and a hero tank then draws the user's tanks away. All state lives in the b, f, h and i
 * arrays that the constructor registers. AddObject files each new object into handle slots by
 * class. Step reads the clock and the player, then runs the stages in a fixed order, each guarded
 * by flags and absolute-time timers. The mission is won once the object in the kRecycler slot is
 * gone.
 */
#include "missions/campaign2/misns8mission.h"

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "missions/campaignhelp.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"

using namespace campaign;

namespace {

// Matches one class name to a run of count consecutive handle slots starting at the index first.
struct SlotKind {
    const char* cls;
    int first, count;
};
// The order in which a new object's class is tested: the first match takes the first empty slot.
const SlotKind kSlotKinds[] = {
    {"bvtur8", Misns8Mission::kTurret, 2},  {"bvra8", Misns8Mission::kRazor, 2},
    {"avcns8", Misns8Mission::kConstructor, 2}, {"bvtavk", Misns8Mission::kTavk, 3},
    {"abtowe", Misns8Mission::kTower1, 1},  {"abtowe", Misns8Mission::kTower2, 1},
    {"abwpow", Misns8Mission::kPower1, 1},  {"abwpow", Misns8Mission::kPower2, 1},
    {"abtowe", Misns8Mission::kTower3, 1},  {"abtowe", Misns8Mission::kTower4, 1},
    {"abwpow", Misns8Mission::kPower3, 1},  {"abwpow", Misns8Mission::kPower4, 1},
    {"absilo", Misns8Mission::kSilo, 2},    {"abtowe", Misns8Mission::kTower5, 1},
    {"abwpow", Misns8Mission::kPower5, 1},  {"sbwpow", Misns8Mission::kSovietPower, 2},
    {"bvtur8", Misns8Mission::kTurretB, 2}, {"bvhraz", Misns8Mission::kHeavy, 1},
    {"bvapc", Misns8Mission::kApc, 1},      {"savtnk", Misns8Mission::kSavTank, 6},
    {"bvwalk", Misns8Mission::kWalker, 1},
};

// Each constructor's area and where it places each kind (silo, power plant, tower).
struct Area {
    // An index into h, not a handle itself.
    int centre;
    float radius;
    // Indexed by kind in the same order as kKinds: silo, power plant, tower.
    const char* spots[3];
};
// Entry c belongs to the constructor in slot kConstructor + c.
const Area kAreas[2] = {
    {Misns8Mission::kTempGeyser, 900.0f, {"center_silo", "main_field2", "main_field1"}},
    {Misns8Mission::kLastGeyser, 400.0f, {"alt_silo", "alt_power", "alt_tower"}},
};
// The pending codes in Maintain are these indices plus one, so 0 can mean that nothing is pending.
const char* const kKinds[3] = {"absilo", "abwpow", "abtowe"};

// Does nothing when the handle has no object.
void Heal(uint32_t handle, float amount) {
    if (GameObject* object = GameObject::FromHandle(handle)) object->AddHealth(amount);
}

}  // namespace

Misns8Mission::Misns8Mission() {
    // The fourth array slot is left empty, and the arrays are handed over before Reset is called.
    UseArrays(b, f, h, {}, i);
    Reset();
}

const FactoryReg* Misns8Mission::GetFactory() const { return Factory_Find("Misns8Mission"); }

// A start from the mission file: the labelled objects.
void Misns8Mission::Setup() {
    static const char* const kLabels[20] = {
        "avmuf",        "avrecycle",  "svrecycle",  "svmuf",       "center_geyser", "first_geyser", "last_geyser",
        "sv_geyser",    "av_geyser",  "temp_geyser", "turret_geyser", "dis_geyser1", "dis_geyser2", "avmuf_geyser",
        "cam",          "basecam",    "powerplant1", "powerplant2", "basetower1",   "basetower2",
    };
    // The labels fill h[0] to h[19] in this order, so the first twenty handle slots must follow
    // it.
    for (int k = 0; k < 20; ++k) h[k] = GetHandle(kLabels[k]);
}

// The kinds are tried in table order, and the first matching kind with an empty slot takes the
// handle. Several "abtowe" and "abwpow" kinds have one slot each, so the first tower goes to
// kTower1, the next to kTower2 while kTower1 stands, and so on. A third "bvtur8" lands in kTurretB
// once both kTurret slots are full.
void Misns8Mission::AddObject(GameObject* object) {
    if (object) {
        const uint32_t handle = object->GetObjHandle();
        bool placed = false;
        for (const SlotKind& kind : kSlotKinds) {
            // Once placed, every later kind is skipped, so a handle never fills two slots.
            if (placed || !IsOdf(handle, kind.cls)) continue;
            for (int k = 0; k < kind.count && !placed; ++k) {
                // A slot is free when it is zero or its object no longer exists, so a rebuilt
                // tower takes the earliest dead tower slot.
                if (h[kind.first + k] && GameObject::FromHandle(h[kind.first + k])) continue;
                h[kind.first + k] = handle;
                placed = true;
            }
        }
    }
    // The base class is called whether or not the object matched a slot.
    ScriptMission::AddObject(object);
}

void Misns8Mission::StartUp(float now) {
    SetScrap(1, 25);
    SetScrap(2, 40);
    SetPilot(1, 10);
    SetPilot(2, 60);
    PlayVoice("misns800.wav");
    RefreshObjectives({{"misns800.otf", MissionColour::White}});
    for (int k = 0; k < 3; ++k) h[kScav + k] = BuildObject("bvsca8", 2, "american_spawn");
    BuildObject("bvra8", 2, "american_spawn");
    SetLabelSprite(h[kCam], "Black Dog Base");
    SetLabelSprite(h[kBaseCam], "Drop Zone");
    // The first weakness check in Flight comes 60 s in, and the recycler healing in Step starts 1
    // s in.
    f[kWeakness] = now + 60.0f;
    f[kHeal] = now + 1.0f;
    SetAIP("misns8.aip");
    // This flag lets Step run BuildUp and Maintain.
    b[kBaseStage] = true;
    b[kStarted] = true;
}

// The first build-up: a power plant and a tower, silos at the centre, then the second pair.
void Misns8Mission::BuildUp(float now) {
    // These are references, so a constructor that AddObject puts into an emptied slot is picked up
    // at once.
    uint32_t& c1 = h[kConstructor];
    uint32_t& c2 = h[kConstructor + 1];
    // Each stage runs once under its flag and returns while it waits, so later stages never start
    // early.
    if (!b[kBothBuilders]) {
        // Both constructor slots must hold live units before anything is ordered.
        if (!IsAlive(c1) || !IsAlive(c2)) return;
        BuildAt(c1, "abwpow", 1);
        BuildAt(c2, "abtowe", 1);
        SetAIP("misns8a.aip");
        f[kFirstDropTime] = now + 10.0f;
        b[kBothBuilders] = true;
    }
    if (!b[kFirstDrop]) {
        if (now <= f[kFirstDropTime]) return;
        // The 60 extra scrap pays for the first pair of drops ten seconds after the build orders.
        AddScrap(2, 60);
        Dropoff(c1, "rpower1", 1);
        Dropoff(c2, "rtower1", 1);
        b[kFirstDrop] = true;
    }
    if (!b[kFirstStand]) {
        if (!IsAlive(h[kTower1]) || !IsAlive(h[kPower1])) return;
        Goto(c1, "center_path", 1);
        Goto(c2, "center_path", 1);
        // The silos are ordered 90 s after the first tower and power plant both stand.
        f[kSiloTime] = now + 90.0f;
        b[kFirstStand] = true;
    }
    if (!b[kSilosOrdered]) {
        if (now <= f[kSiloTime]) return;
        BuildAt(c1, "absilo", 1);
        BuildAt(c2, "absilo", 1);
        h[kArtillery] = BuildObject("avart8", 2, "american_spawn");
        GotoObject(h[kArtillery], h[kTempGeyser], 1);
        f[kCenterCheck] = now + 5.0f;
        b[kSilosOrdered] = true;
    }
    // Polled every 5 s, and the stage always returns, so kFirstSilo is checked on a later step at
    // the earliest.
    if (!b[kCenterPlaced]) {
        if (now <= f[kCenterCheck]) return;
        f[kCenterCheck] = now + 5.0f;
        i[kScrapSeen] = GetScrap(2);
        // At 8 scrap the constructors keep waiting; at 9, c1 drops the silo if alive, otherwise c2
        // does. The defend order depends only on c1's distance to the geyser.
        if (i[kScrapSeen] > 8) {
            if (IsAlive(c1)) {
                Dropoff(c1, "center_silo", 1);
                Goto(c2, "center_silo", 1);
            } else {
                Dropoff(c2, "center_silo", 1);
            }
            b[kCenterPlaced] = true;
        } else if (GetDistance(c1, h[kTempGeyser]) < 100.0f) {
            Defend(c1, 1);
            Defend(c2, 1);
        } else {
            GotoObject(c1, h[kTempGeyser], 1);
            GotoObject(c2, h[kTempGeyser], 1);
        }
        return;
    }
    if (!b[kFirstSilo]) {
        // This waits on the first silo slot, which AddObject fills when the silo appears.
        if (!IsAlive(h[kSilo])) return;
        BuildAt(c1, "abwpow", 1);
        BuildAt(c2, "abtowe", 1);
        SetAIP("misns8b.aip");
        f[kFieldCheck] = now + 5.0f;
        b[kFirstSilo] = true;
    }
    if (!b[kFieldPlaced]) {
        if (now <= f[kFieldCheck]) return;
        f[kFieldCheck] = now + 5.0f;
        i[kScrapSeen] = GetScrap(2);
        // While waiting, team 2 gains 2 scrap per 5 s poll. Without other spending, 6 scrap
        // reaches 16 after five polls (25 s), which passes the test.
        if (i[kScrapSeen] > 14) {
            SetAIP("misns8g.aip");
            Dropoff(c1, "main_field2", 1);
            Dropoff(c2, "main_field1", 1);
            b[kFieldPlaced] = true;
        } else {
            for (uint32_t* c : {&c1, &c2})
                if (GetDistance(*c, h[kTempGeyser]) < 200.0f) Defend(*c, 1);
            AddScrap(2, 2);
        }
        return;
    }
    if (!b[kSecondStand]) {
        // Maintenance starts 20 s later for constructor 0 and 60 s later for constructor 1.
        if (!IsAlive(h[kTower2]) || !IsAlive(h[kPower2])) return;
        SetAIP("misns8b.aip");
        f[kMaintainTime] = now + 20.0f;
        f[kMaintainTime + 1] = now + 60.0f;
        b[kMaintain] = b[kMaintain + 1] = true;
        b[kSecondStand] = true;
    }
}

// A constructor keeps its area built: a silo, a power plant and a tower, each placed once scrap
// allows; a dead constructor's successor in the slot takes up what it had started.
void Misns8Mission::Maintain(int c, float now) {
    uint32_t& builder = h[kConstructor + c];
    const Area& area = kAreas[c];
    // 0 means no pending drop; otherwise it holds the kind index plus one.
    int32_t& pending = i[kPending + c];
    if (!IsAlive(builder)) return;
    // The drop is checked on every step, not only on the 10 s ticks. A silo needs more than 8
    // scrap; a power plant or tower needs more than 10.
    if (pending != 0) {
        const int kind = pending - 1;
        if (GetScrap(2) > (kind == 0 ? 8 : 10)) {
            Dropoff(builder, area.spots[kind], 1);
            // This flag keeps the kind from being ordered again while its count is still zero
            // during the drop.
            b[kPlaced + 3 * c + kind] = true;
            pending = 0;
        }
    }
    if (now <= f[kMaintainTime + c]) return;
    f[kMaintainTime + c] = now + 10.0f;
    // On the first tick, constructor 0 follows a standing silo instead of building one. Otherwise
    // a silo is ordered, and constructor 1 first heads along go_path.
    if (!b[kMaintainStart + c]) {
        b[kMaintainStart + c] = true;
        if (c == 0 && IsAlive(h[kSilo])) {
            Follow(builder, h[kSilo], 1);
        } else {
            if (c == 1) Goto(builder, "go_path", 1);
            BuildAt(builder, "absilo", 1);
            pending = 1;
        }
        return;
    }
    // Constructor 1 does nothing more until it is within 300 of the last geyser.
    if (c == 1 && !b[kNearLast]) {
        if (GetDistance(builder, h[kLastGeyser]) >= 300.0f) return;
        b[kNearLast] = true;
    }
    int32_t counts[3];
    for (int k = 0; k < 3; ++k) {
        counts[k] = CountUnitsNearObject(h[area.centre], area.radius, 2, kKinds[k]);
        // The placed flag is cleared once exactly one building of the kind is counted near the
        // area's centre.
        if (b[kPlaced + 3 * c + k] && counts[k] == 1) b[kPlaced + 3 * c + k] = false;
    }
    i[kSilos + c] = counts[0];
    i[kPowers + c] = counts[1];
    i[kTowers + c] = counts[2];
    // Only one build is in hand at a time.
    if (pending != 0) return;
    // The first missing kind in silo, power, tower order is built. For example, counts {1,0,0}
    // order an "abwpow" with pending 2, which is dropped at spots[1].
    for (int k = 0; k < 3; ++k) {
        if (counts[k] > 0 || b[kPlaced + 3 * c + k]) continue;
        BuildAt(builder, kKinds[k], 1);
        pending = k + 1;
        return;
    }
    // With all three kinds present the constructor defends. Constructor 1's first time also sends
    // the first scavenger along go_path.
    if (counts[0] > 0 && counts[1] > 0 && counts[2] > 0) {
        Defend(builder, 1);
        if (c == 1 && !b[kScavSent]) {
            Goto(h[kScav], "go_path", 1);
            b[kScavSent] = true;
        }
    }
}

void Misns8Mission::Convoy(float now) {
    if (!b[kConvoyStage]) {
        // The convoy waits for the base stage, the second tower-and-power pair, and a live third
        // tavk.
        if (!b[kBaseStage] || !b[kSecondStand] || !IsAlive(h[kTavk + 2])) return;
        b[kConvoyStage] = true;
        // Since this equals now, the first follow order goes out on a later step, then every 30 s.
        f[kFollowCheck] = now;
        f[kPackCheck] = now + 10.0f;
    }
    if (now > f[kFollowCheck]) {
        f[kFollowCheck] = now + 30.0f;
        Follow(h[kTavk + 1], h[kFactory], 1);
        Follow(h[kTavk], h[kFactory], 1);
    }
    if (!b[kPackedUp] && now > f[kPackCheck]) {
        f[kPackCheck] = now + 10.0f;
        i[kScrapSeen] = GetScrap(2);
        // With more than 11 scrap the factory packs up; it leaves 10 s later, escorted by both
        // razors.
        if (i[kScrapSeen] > 11) {
            Pickup(h[kFactory], 0, 1);
            f[kDepartTime] = now + 10.0f;
            b[kPackedUp] = true;
        }
    }
    if (b[kPackedUp] && !b[kDeparted] && now > f[kDepartTime]) {
        Goto(h[kFactory], "convoy_path", 1);
        SetAIP("misns8d.aip");
        Follow(h[kRazor], h[kFactory], 1);
        Follow(h[kRazor + 1], h[kFactory], 1);
        f[kChokeCheck] = now + 6.0f;
        f[kCenterPoll] = now + 5.0f;
        b[kDeparted] = true;
    }
    if (!b[kDeparted]) return;
    // Checked every 6 s until resolved. The user coming within 100 of the factory ends it
    // silently; the factory nearing dis_geyser1 first adds the Choke Point camera and the second
    // objective.
    if (!b[kChokeResolved] && now > f[kChokeCheck]) {
        f[kChokeCheck] = now + 6.0f;
        if (GetDistance(h[kUser], h[kFactory]) < 100.0f) {
            b[kChokeResolved] = true;
        } else if (GetDistance(h[kFactory], h[kDisGeyser1]) < 100.0f) {
            PlayVoice("misns801.wav");
            h[kChokeBeacon] = BuildObject("apcamr", 1, "cam_spawn");
            SetLabelSprite(h[kChokeBeacon], "Choke Point");
            RefreshObjectives({{"misns800.otf", MissionColour::White}, {"misns801.otf", MissionColour::White}});
            b[kChokeResolved] = true;
        }
    }
    if (!b[kCenterPlan] && now > f[kCenterPoll]) {
        f[kCenterPoll] = now + 5.0f;
        // Once the factory is within 100 of the centre geyser, it is ordered onto it, and the c
        // plan starts after it deploys.
        if (!b[kAtCenter] && GetDistance(h[kFactory], h[kCenterGeyser]) < 100.0f) {
            GotoObject(h[kFactory], h[kCenterGeyser], 1);
            b[kAtCenter] = true;
        }
        if (b[kAtCenter] && IsDeployed(h[kFactory])) {
            SetAIP("misns8c.aip");
            b[kCenterPlan] = true;
        }
    }
    // This runs once. Two tanks attack the object in kSvRecycle, and a new factory heads for the
    // avmuf geyser; AddObject cannot file it in the kFactory slot, so it is stored there directly.
    if (!b[kFactoryLost] && !IsAlive(h[kFactory])) {
        for (int k = 0; k < 2; ++k) {
            h[kPostTank + k] = BuildObject("bvtavk", 2, "t1post");
            Attack(h[kPostTank + k], h[kSvRecycle], 1);
        }
        h[kFactory] = BuildObject("bvmuf", 2, "american_spawn");
        GotoObject(h[kFactory], h[kAvmufGeyser], 1);
        b[kFactoryLost] = true;
    }
}

void Misns8Mission::Flight(float now) {
    // Checked every 5 s. For example, a tower but no power plant within 200 and 9 scrap stop the
    // base and convoy stages and start the flight that Hero waits on.
    if (!b[kFlight] && now > f[kWeakness] && IsAlive(h[kRecycler])) {
        f[kWeakness] = now + 5.0f;
        const bool tower = CountUnitsNearObject(h[kRecycler], 200.0f, 2, "abtowe") > 0;
        const bool power = CountUnitsNearObject(h[kRecycler], 200.0f, 2, "abwpow") > 0;
        i[kScrapSeen] = GetScrap(2);
        if ((!tower || !power) && i[kScrapSeen] < 10) {
            b[kBaseStage] = b[kConvoyStage] = false;
            b[kFlight] = true;
        }
    }
    // The recycler packs once the hero has met the user or been hit by a replacement, and moves 10
    // s later.
    if (!b[kFled] && (b[kHeroMet] || b[kHitByReplacement])) {
        AddScrap(2, 20);
        SetAIP("misns8c.aip");
        Pickup(h[kRecycler], 0, 1);
        f[kFleeTime] = now + 10.0f;
        b[kFled] = true;
    }
    if (b[kFled] && !b[kFleeing] && now > f[kFleeTime]) {
        Goto(h[kRecycler], "escape_route", 1);
        // Treating these structures as team 1 for perception comes before the recycler moves.
        for (int slot : {kRecycler, kBaseTower1, kBaseTower2, kPowerPlant1, kPowerPlant2, kTower1, kPower1, kFactory})
            SetPerceivedTeam(h[slot], 1);
        f[kLastCheck] = now + 10.0f;
        b[kFleeing] = true;
    }
    if (!b[kFleeing] || now <= f[kLastCheck]) return;
    f[kLastCheck] = now + 10.0f;
    // Checked every 10 s. Near the last geyser the recycler is seen as team 2 again and moves onto
    // the geyser.
    if (!b[kAtLast] && GetDistance(h[kRecycler], h[kLastGeyser]) < 100.0f) {
        GotoObject(h[kRecycler], h[kLastGeyser], 1);
        SetPerceivedTeam(h[kRecycler], 2);
        b[kAtLast] = true;
    }
    if (b[kAtLast] && !b[kLastPlanA] && IsDeployed(h[kRecycler])) {
        SetAIP("misns8a.aip");
        b[kLastPlanA] = true;
    }
    // The f plan starts only when both turret slots hold live units.
    if (b[kAtLast] && !b[kLastPlanF] && IsAlive(h[kTurret]) && IsAlive(h[kTurret + 1])) {
        SetAIP("misns8f.aip");
        b[kLastPlanF] = true;
    }
}

void Misns8Mission::Hero(float now) {
    if (!b[kFlight]) return;
    uint32_t& hero = h[kHero];
    // On the first call, the voice depends on whether any of the six user tank slots is alive.
    if (!b[kHeroOut]) {
        bool tanks = false;
        for (int k = 0; k < 6; ++k) tanks = tanks || IsAlive(h[kSavTank + k]);
        PlayVoice(tanks ? "misns816.wav" : "misns815.wav");
        hero = BuildObject("svtank", 1, "hero_spawn");
        for (int slot : {kRecycler, kBaseTower1, kBaseTower2, kPowerPlant1, kPowerPlant2, kTower1, kPower1, kFactory})
            SetPerceivedTeam(h[slot], 1);
        Follow(hero, h[kSvGeyser], 1);
        f[kMeetCheck] = now + 2.0f;
        f[kTurnCheck] = now + 10.0f;
        f[kHeroHeal] = now + 1.0f;
        b[kHeroOut] = true;
    }
    const bool heroAlive = IsAlive(hero);
    // The first hit: who struck him.
    GameObject* heroObject = GameObject::FromHandle(hero);
    // Only the first hit is classified. A hit from anyone other than the user or a replacement
    // just ends the healing.
    if (heroAlive && !b[kHeroHit] && heroObject && heroObject->lastShooter) {
        b[kHeroHit] = true;
        const uint32_t shooter = heroObject->lastShooter;
        bool replacement = false;
        for (int k = 0; k < 6; ++k) replacement = replacement || (h[kReplacement + k] && h[kReplacement + k] == shooter);
        if (shooter == h[kUser]) {
            b[kHitByUser] = true;
            PlayVoice("misns819.wav");
            Attack(hero, h[kUser], 1);
        } else if (replacement) {
            b[kHitByReplacement] = true;
            f[kHurtFrom] = now + 5.0f;
            f[kNearUserCheck] = now + 3.0f;
        }
    }
    // Until his first hit, the hero regains 300 health every second.
    if (heroAlive && !b[kHeroHit] && now > f[kHeroHeal]) {
        f[kHeroHeal] = now + 1.0f;
        Heal(hero, 300.0f);
    }
    if (heroAlive && !b[kHeroMet] && now > f[kMeetCheck]) {
        f[kMeetCheck] = now + 2.0f;
        // Checked every 2 s. Within 150 of the user he becomes an objective and attacks the
        // recycler unless a replacement has already hit him.
        if (GetDistance(hero, h[kUser]) < 150.0f) {
            SetObjectiveOn(hero);
            SetObjectiveName(hero, "Hero");
            if (!b[kHitByReplacement]) Attack(hero, h[kRecycler], 1);
            b[kHeroMet] = true;
        }
    }
    if (b[kHitByReplacement] && heroAlive) {
        // The hurt voice waits 5 s after the hit and needs health below 0.8.
        if (!b[kHurtVoice] && now > f[kHurtFrom] && GetHealth(hero) < 0.8f) {
            PlayVoice("misns817.wav");
            b[kHurtVoice] = true;
        }
        if (!b[kFollowUser] && now > f[kNearUserCheck]) {
            f[kNearUserCheck] = now + 3.0f;
            // Checked every 3 s; within 130 he follows the user.
            if (GetDistance(hero, h[kUser]) < 130.0f) {
                Follow(hero, h[kUser], 1);
                PlayVoice("misns810.wav");
                b[kFollowUser] = true;
            }
        }
    }
    // Below 0.1 health a voice plays, and 3 s later 1000 damage finishes him.
    if (heroAlive && !b[kDying] && GetHealth(hero) < 0.1f) {
        PlayVoice("misns812.wav");
        f[kBlowTime] = now + 3.0f;
        b[kDying] = true;
    }
    if (b[kDying] && !b[kDyingBlow] && now > f[kBlowTime]) {
        Damage(hero, 1000.0f);
        b[kDyingBlow] = true;
    }
    // The user's tanks follow him, and those near him turn on him.
    if (!b[kReplaced]) {
        // Each live tank follows the hero once per occupant of its slot, since Step clears
        // kHandled + k when the slot empties. The first follower triggers three voices.
        for (int k = 0; k < 6; ++k) {
            if (b[kHandled + k] || !IsAlive(h[kSavTank + k]) || !heroAlive) continue;
            Follow(h[kSavTank + k], hero, 1);
            b[kHandled + k] = true;
            if (!b[kFirstFollow]) {
                PlayVoice("misns807.wav");
                PlayVoice("misns805.wav");
                PlayVoice("misns818.wav");
                b[kFirstFollow] = b[kVoice805] = true;
            }
        }
        // Every 10 s, any following tank within 200 of the hero attacks him and sets kTurned.
        if (heroAlive && now > f[kTurnCheck]) {
            f[kTurnCheck] = now + 10.0f;
            for (int k = 0; k < 6; ++k) {
                if (!b[kHandled + k] || !IsAlive(h[kSavTank + k])) continue;
                if (GetDistance(h[kSavTank + k], hero) >= 200.0f) continue;
                Attack(h[kSavTank + k], hero, 1);
                b[kTurned] = true;
            }
        }
        // When the hero dies or any tank turns, each live tank is removed and a team-2 "savs8" is
        // built where it stood. The tank slot is zeroed, and the new unit attacks the hero if he
        // lives. This happens only once.
        if (!IsAlive(hero) || b[kTurned]) {
            for (int k = 0; k < 6; ++k) {
                uint32_t& tank = h[kSavTank + k];
                if (!IsAlive(tank)) continue;
                uint32_t& replacement = h[kReplacement + k];
                replacement = BuildObjectAtObject("savs8", 2, tank);
                SetIndependence(replacement, 1);
                RemoveObject(tank);
                tank = 0;
                if (IsAlive(hero)) Attack(replacement, hero, 1);
                if (!b[kVoice805]) {
                    PlayVoice("misns805.wav");
                    b[kVoice805] = true;
                }
            }
            b[kReplaced] = true;
        }
    }
}

void Misns8Mission::Win(float now) {
    // Victory needs only the kRecycler slot to hold no live unit.
    if (b[kWon] || IsAlive(h[kRecycler])) return;
    for (int k = 0; k < 6; ++k)
        if (IsAlive(h[kReplacement + k])) GotoObject(h[kReplacement + k], h[kFirstGeyser], 1);
    if (IsAlive(h[kHero])) {
        PlayVoice("misns803.wav");
        PlayVoice("misns808.wav");
        // The success delay is 35 s with the hero alive and 25 s without him.
        SucceedMission(now + 35.0f, "misns8w1.des");
    } else {
        PlayVoice("misns814.wav");
        SucceedMission(now + 25.0f, "misns8w1.des");
    }
    b[kWon] = true;
}

void Misns8Mission::Step() {
    const float now = Clock_GetTime();
    h[kUser] = GetPlayerHandle();
    // A dead unit's slot is handled again when a new one takes it.
    static const int kHandledSlots[9] = {kSavTank, kSavTank + 1, kSavTank + 2, kSavTank + 3, kSavTank + 4,
                                         kSavTank + 5, kHeavy, kApc, kWalker};
    for (int k = 0; k < 9; ++k)
        if (!GameObject::FromHandle(h[kHandledSlots[k]])) b[kHandled + k] = false;
    if (!b[kStarted]) StartUp(now);
    // The recycler regains 200 health every second until it starts fleeing.
    if (!b[kFleeing] && now > f[kHeal]) {
        f[kHeal] = now + 1.0f;
        Heal(h[kRecycler], 200.0f);
    }
    if (b[kBaseStage]) {
        BuildUp(now);
        for (int c = 0; c < 2; ++c)
            if (b[kMaintain + c]) Maintain(c, now);
    }
    Convoy(now);
    // New heavy tanks and APCs go for the user's recycler, a walker with less haste.
    for (int k = 6; k < 9; ++k) {
        uint32_t& unit = h[kHandledSlots[k]];
        if (b[kHandled + k] || !IsAlive(unit)) continue;
        // The walker is ordered with 0 as the last argument; the heavy tank and APC use 1.
        Attack(unit, h[kSvRecycle], k == 8 ? 0 : 1);
        b[kHandled + k] = true;
    }
    // Flight runs before Hero, so the hero appears on the same step the flight starts, and Win
    // runs last.
    Flight(now);
    Hero(now);
    Win(now);
}

void Missions_InstallMisns8() {
    // The create function is registered under the same name that GetFactory looks up.
    Registration_SetCreate("Misns8Mission", []() -> sObject* { return new Misns8Mission; });
}
