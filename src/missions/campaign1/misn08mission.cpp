/*
 * Runs map 8 as a per-frame script over flag, time, handle and count arrays indexed by the
 * header's named slots. Setup reads handles from mission-file labels, AddObject records the
 * factory, enemy APCs and the user's towers as they appear, and Step runs the start-up once, then
 * each frame the timed releases, the strike, the walker or geyser scene, the walker checks and
 * finally Ending. Most stages are one-shot flags guarding a poll time that is pushed forward each
 * time it is checked, so a condition is tested every few seconds rather than every frame.
 */
#include "missions/campaign1/misn08mission.h"

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "missions/campaignhelp.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"

using namespace campaign;

Misn08Mission::Misn08Mission() {
    UseArrays(b, f, h, {}, i);
    Reset();
}

const FactoryReg* Misn08Mission::GetFactory() const { return Factory_Find("Misn08Mission"); }

// A start from the mission file: the handles by label, and three deadlines at fixed game times.
void Misn08Mission::Setup() {
    struct Named {
        int slot;
        const char* label;
    };
    static const Named kNamed[] = {
        {kCam1, "cam1"}, {kCam2, "cam2"}, {kCam5, "cam5"}, {kWalker1, "sovgech1"}, {kWalker2, "sovgech2"},
        {kColorado, "colorado"}, {kEnemyRecycler, "svrecycle"}, {kEnemyFactory, "svmuf"},
        {kGeyser2, "giez_spawn2"}, {kGeyser3, "giez_spawn3"}, {kRecycler, "avrecycle"},
        {kStopGeyser2, "stop_geyser2"}, {kStopGeyser3, "stop_geyser3"}, {kPatrol1, "svpatrol1_1"},
        {kPatrol1 + 1, "svpatrol1_2"}, {kPatrol1 + 2, "svpatrol1_3"}, {kPatrol2, "svpatrol2_1"},
        {kPatrol2 + 1, "svpatrol2_2"}, {kPatrol2 + 2, "svpatrol2_3"}, {kRelic, "hbcerb1_m4qbuilding"},
    };
    for (const Named& n : kNamed) h[n.slot] = GetHandle(n.label);
    // These three times are absolute game seconds, not offsets from the start: voice 17 is due at
    // 200 s, and the patrol and relic polls begin at 45 s and 30 s of game time.
    f[kReinforceVoice] = 200.0f;
    f[kPatrolPoll] = 45.0f;
    f[kRelicPoll] = 30.0f;
}

// Only the first "avmu8" is kept, since later ones are ignored once the slot is non-zero; towers
// fill kTower1 then kTower2, and a third is not recorded. Every object, null included, still goes
// on to the base class.
void Misn08Mission::AddObject(GameObject* object) {
    if (object) {
        const uint32_t handle = object->GetObjHandle();
        if (IsClass(object, "avmu8") && !h[kFactory]) {
            h[kFactory] = handle;
        } else if (IsClass(object, "svapc")) {
            // Each new APC is the current one and gets its own target.
            h[kApc] = handle;
            // Clearing the flag makes Step choose a target for this APC on its next pass.
            b[kApcTargeted] = false;
        } else if (IsClass(object, "abtowe")) {
            if (!h[kTower1]) h[kTower1] = handle;
            else if (!h[kTower2]) h[kTower2] = handle;
        }
    }
    ScriptMission::AddObject(object);
}

// Runs once, on the first Step; every time here is an offset from now except kFighters, which is
// the absolute game time 100, so a start after 100 s sends the fighters on the next frame.
void Misn08Mission::StartUp(float now) {
    PlayVoice("misn0800.wav");
    RefreshObjectives({{"misn0800.otf", MissionColour::White}, {"misn0801.otf", MissionColour::White}});
    AddPilot(1, 30);
    for (int slot : {kWalker1, kWalker2}) {
        Defend(h[slot], 1);
        SetWeaponMask(h[slot], 1);
    }
    f[kWalkerPaths] = now + 329.0f;
    f[kStrikeCheck] = now + 280.0f;
    f[kGeyserPoll] = now + 285.0f;
    f[kFighters] = 100.0f;
    f[kWalkerPoll] = now + 61.0f;
    f[kPatrol2Release] = now + 20.0f;
    f[kFactoryPoll] = now + 5.0f;
    SetLabelSprite(h[kCam1], "Drop Zone");
    SetLabelSprite(h[kCam5], "Colorado Base");
    SetLabelSprite(h[kCam2], "CCA Main Base");
    b[kStarted] = true;
}

// "Nav Alpha 1" at "cam2_spawn" or "Nav Alpha 2" at "cam3_spawn".
void Misn08Mission::NavAlpha(int which) {
    const int slot = which == 1 ? kNavAlpha1 : kNavAlpha2;
    h[slot] = BuildObject("apcamr", 1, which == 1 ? "cam2_spawn" : "cam3_spawn");
    SetLabelSprite(h[slot], which == 1 ? "Nav Alpha 1" : "Nav Alpha 2");
}

// Until the strike starts, two polls run; after that a chain of stages plays it out, each
// returning while its time has not come, so they run strictly in order. For a strike at time T:
// voice 03 after T+10, voices 02 and 04 after T+17, the Colorado damaged after T+27, its beacon
// removed after T+42, voice 05 after T+47 and voice 10 after T+77.
void Misn08Mission::Strike(float now) {
    // The strike launches only while the user is more than 400 from the Colorado beacon; otherwise
    // it is retried every 10 s.
    if (!b[kStrike] && now > f[kStrikeCheck]) {
        f[kStrikeCheck] = now + 10.0f;
        if (GetDistance(h[kUser], h[kCam5]) > 400.0f) {
            BuildObjectAtObject("svfigh", 2, h[kEnemyRecycler]);
            // The new light tank overwrites the second patrol-2 slot, so the loop below sends it
            // to the drop zone with the surviving patrol-2 units.
            h[kPatrol2 + 1] = BuildObjectAtObject("svltnk", 2, h[kEnemyRecycler]);
            h[kStrikeWalker] = BuildObject("svwalk", 2, "gech_spawn");
            SetWeaponMask(h[kStrikeWalker], 1);
            Attack(h[kStrikeWalker], h[kColorado], 1);
            PlayVoice("misn0801.wav");
            f[kStrikeVoice] = now + 10.0f;
            for (int k = 0; k < 3; ++k)
                if (IsAlive(h[kPatrol2 + k])) GotoObject(h[kPatrol2 + k], h[kCam1], 1);
            b[kStrike] = true;
        }
    }
    // While the user is within 700 of the Colorado beacon, every 32 s the next strike check is put
    // back to 10 s from now, patrol 1 attacks the user and patrol 2 the recycler.
    if (!b[kStrike] && now > f[kPatrolPoll]) {
        f[kPatrolPoll] = now + 32.0f;
        if (GetDistance(h[kUser], h[kCam5]) < 700.0f) {
            f[kStrikeCheck] = now + 10.0f;
            for (int k = 0; k < 3; ++k) {
                if (IsAlive(h[kPatrol1 + k])) Attack(h[kPatrol1 + k], h[kUser], 1);
                if (IsAlive(h[kPatrol2 + k])) Attack(h[kPatrol2 + k], h[kRecycler], 1);
            }
        }
    }
    if (!b[kStrike]) return;
    if (!b[kStrikeVoice1]) {
        if (now <= f[kStrikeVoice]) return;
        PlayVoice("misn0803.wav");
        b[kStrikeVoice1] = true;
        f[kStrikeVoice] = now + 7.0f;
    }
    if (!b[kStrikeVoice2]) {
        if (now <= f[kStrikeVoice]) return;
        PlayVoice("misn0802.wav");
        PlayVoice("misn0804.wav");
        b[kStrikeVoice2] = true;
        f[kStrikeVoice] = now + 10.0f;
    }
    if (!b[kStrikeVoicesDone]) {
        if (now <= f[kStrikeVoice]) return;
        b[kStrikeVoicesDone] = true;
    }
    if (!b[kColoradoDamaged]) {
        // The flag is set even when the Colorado is already dead, so the chain still moves on.
        if (IsAlive(h[kColorado])) Damage(h[kColorado], 20000.0f);
        b[kColoradoDamaged] = true;
        f[kStrikeStep] = now + 15.0f;
    }
    if (!b[kBeaconRemoved]) {
        if (now <= f[kStrikeStep]) return;
        RemoveObject(h[kCam5]);
        h[kCam5] = 0;
        b[kBeaconRemoved] = true;
        f[kStrikeStep] = now + 5.0f;
    }
    if (!b[kOffensiveVoice]) {
        if (now <= f[kStrikeStep]) return;
        PlayVoice("misn0805.wav");
        // Step waits on this flag to start the enemy offensive.
        b[kOffensiveVoice] = true;
        f[kStrikeStep] = now + 30.0f;
    }
    if (!b[kVoice10] && now > f[kStrikeStep]) {
        PlayVoice("misn0810.wav");
        b[kVoice10] = true;
    }
}

// Runs only until the geyser scene begins, and Geysers stops once kWalkerSeen is set, so whichever
// scene starts first shuts out the other. Walker 1 is tested first, so a user within 400 of both
// counts as having seen walker 1.
void Misn08Mission::Walkers(float now) {
    // The walker scene: the user comes within 400 of a walker.
    if (!b[kWalkerSeen] && !b[kGeyserScene] && now > f[kWalkerPoll]) {
        f[kWalkerPoll] = now + 6.0f;
        bool seen = false;
        if (GetDistance(h[kUser], h[kWalker1]) < 400.0f) {
            b[kSeenWalker1] = true;
            f[kWalkerVoice] = now + 20.0f;
            f[kMeetPoll] = now + 10.0f;
            seen = true;
        } else if (GetDistance(h[kUser], h[kWalker2]) < 400.0f) {
            b[kSeenWalker2] = true;
            f[kWalkerVoice] = now + 5.0f;
            f[kMeetPoll] = now + 60.0f;
            seen = true;
        }
        if (seen) {
            PlayVoice("misn0806.wav");
            b[kWalkerSeen] = true;
            f[kBeaconPoll] = now + 13.0f;
            // These are absolute game times, not offsets, so Step's per-walker attack checks are
            // due as soon as the clock is past 100 and 105.
            f[kWalker1AttackPoll] = 100.0f;
            f[kWalker2AttackPoll] = 105.0f;
        }
    }
    if (b[kWalkerSeen] && !b[kVoice07] && now > f[kWalkerVoice]) {
        PlayVoice("misn0807.wav");
        b[kVoice07] = true;
    }
    // Meeting the other walker and that walker reaching its geyser are alternatives: both checks
    // stop once either kMetOther or kSecondBeacon is set.
    if (b[kWalkerSeen] && !b[kSecondBeacon] && !b[kMetOther] && now > f[kMeetPoll]) {
        f[kMeetPoll] = now + 21.0f;
        const int other = b[kSeenWalker1] ? kWalker2 : kWalker1;
        if (GetDistance(h[kUser], h[other]) < 100.0f) {
            PlayVoice("misn0813.wav");
            b[kMetOther] = true;
        }
    }
    if (b[kWalkerSeen] && !b[kMetOther] && !b[kSecondBeacon] && now > f[kBeaconPoll]) {
        f[kBeaconPoll] = now + 9.0f;
        // After seeing walker 1, walker 2 at geyser 2 raises Nav Alpha 1; after seeing walker 2,
        // walker 1 at geyser 3 raises Nav Alpha 2.
        if (b[kSeenWalker1] && GetDistance(h[kWalker2], h[kGeyser2]) < 100.0f) {
            PlayVoice("misn0815.wav");
            NavAlpha(1);
            b[kSecondBeacon] = true;
        } else if (b[kSeenWalker2] && GetDistance(h[kWalker1], h[kGeyser3]) < 100.0f) {
            PlayVoice("misn0814.wav");
            NavAlpha(2);
            b[kSecondBeacon] = true;
        }
    }
}

// The strike-gated alternative to the walker scene: from start+285 s, every 19 s, the first walker
// found within 100 of its geyser opens the scene, and 20 s later that geyser's beacon is placed.
// Then the other walker within 75 of its own geyser (every 14 s) places the second beacon, or the
// user within 100 of the other walker (from 100 s after the first beacon, every 23 s) ends the
// scene without it.
void Misn08Mission::Geysers(float now) {
    if (b[kStrike] && !b[kGeyserScene] && !b[kWalkerSeen] && now > f[kGeyserPoll]) {
        f[kGeyserPoll] = now + 19.0f;
        bool seen = false;
        if (GetDistance(h[kWalker2], h[kGeyser2]) < 100.0f) {
            PlayVoice("misn0809.wav");
            b[kWalker2AtGeyser2] = true;
            seen = true;
        } else if (GetDistance(h[kWalker1], h[kGeyser3]) < 100.0f) {
            PlayVoice("misn0808.wav");
            b[kWalker1AtGeyser3] = true;
            seen = true;
        }
        if (seen) {
            b[kGeyserScene] = true;
            f[kBeaconTime] = now + 20.0f;
            f[kWalker1AttackPoll] = 100.0f;
            f[kWalker2AttackPoll] = 105.0f;
        }
    }
    if (b[kGeyserScene] && !b[kFirstBeacon] && now > f[kBeaconTime]) {
        if (b[kWalker2AtGeyser2]) {
            PlayVoice("misn0814.wav");
            NavAlpha(1);
        } else if (b[kWalker1AtGeyser3]) {
            PlayVoice("misn0815.wav");
            NavAlpha(2);
        }
        b[kFirstBeacon] = true;
        f[kSecondBeaconPoll] = now + 14.0f;
        f[kMeetPoll] = now + 100.0f;
    }
    // Returns before the first beacon and after either ending, so both polls below stop together.
    if (!b[kFirstBeacon] || b[kSecondBeacon] || b[kMetOtherLate]) return;
    if (now > f[kSecondBeaconPoll]) {
        f[kSecondBeaconPoll] = now + 14.0f;
        if (b[kWalker2AtGeyser2] && GetDistance(h[kWalker1], h[kGeyser3]) < 75.0f) {
            PlayVoice("misn0812.wav");
            NavAlpha(2);
            b[kSecondBeacon] = true;
        } else if (b[kWalker1AtGeyser3] && GetDistance(h[kWalker2], h[kGeyser2]) < 75.0f) {
            PlayVoice("misn0811.wav");
            NavAlpha(1);
            b[kSecondBeacon] = true;
        }
    }
    if (!b[kSecondBeacon] && now > f[kMeetPoll]) {
        f[kMeetPoll] = now + 23.0f;
        if ((b[kWalker2AtGeyser2] && GetDistance(h[kUser], h[kWalker1]) < 100.0f) ||
            (b[kWalker1AtGeyser3] && GetDistance(h[kUser], h[kWalker2]) < 100.0f)) {
            PlayVoice("misn0813.wav");
            b[kMetOtherLate] = true;
        }
    }
}

// The map is won once the enemy base has fallen and the relic site is reached, in either order:
// whichever happens second plays the win voices and schedules success 30 s later. A recycler lost
// before that fails it.
void Misn08Mission::Ending(float now) {
    if (!b[kRelicReached] && !b[kRelicVoice] && (IsInfo("hbblde") || IsInfo("hbbldf"))) {
        PlayVoice(b[kBaseDestroyed] ? "misn0821.wav" : "misn0822.wav");
        b[kRelicVoice] = true;
    }
    if (!b[kRelicReached] && now > f[kRelicPoll]) {
        f[kRelicPoll] = now + 3.0f;
        if (GetDistance(h[kUser], h[kRelic]) < 70.0f) {
            if (b[kBaseDestroyed]) {
                PlayVoice("misn0818.wav");
                PlayVoice("misn0826.wav");
                SucceedMission(now + 30.0f, "misn08w1.des");
            } else {
                PlayVoice("misn0819.wav");
            }
            b[kRelicReached] = true;
        }
    }
    // The base counts as fallen only when both the enemy recycler and factory are dead; before the
    // relic is reached this turns on the relic objective instead.
    if (!b[kBaseDestroyed] && !IsAlive(h[kEnemyRecycler]) && !IsAlive(h[kEnemyFactory])) {
        if (!b[kRelicReached]) {
            RefreshObjectives({{"misn0801.otf", MissionColour::Green}, {"misn0802.otf", MissionColour::White}});
            PlayVoice("misn0820.wav");
            SetObjectiveOn(h[kRelic]);
            SetObjectiveName(h[kRelic], "Relic Site");
        } else {
            PlayVoice("misn0818.wav");
            PlayVoice("misn0826.wav");
            SucceedMission(now + 30.0f, "misn08w1.des");
        }
        b[kBaseDestroyed] = true;
    }
    // Once the base has fallen and the relic is reached the mission is won: a recycler lost while
    // the debriefing is on its way no longer turns it into a loss.
    if (!b[kLost] && !(b[kRelicReached] && b[kBaseDestroyed]) && !IsAlive(h[kRecycler])) {
        PlayVoice("misn0421.wav");
        FailMission(now + 15.0f, "misn08f1.des");
        b[kLost] = true;
    }
}

// The first call only runs StartUp and returns, so timed checks begin on the second frame. Strike
// runs before the offensive block that reads its kOffensiveVoice flag, and Ending runs last so it
// sees this frame's changes.
void Misn08Mission::Step() {
    const float now = Clock_GetTime();
    h[kUser] = GetPlayerHandle();
    if (!b[kStarted]) {
        StartUp(now);
        return;
    }
    if (!b[kWalkersSent] && now > f[kWalkerPaths]) {
        Goto(h[kWalker1], "gech_path1", 1);
        Goto(h[kWalker2], "gech_path2", 1);
        b[kWalkersSent] = true;
    }
    if (!b[kPatrol2Sent] && now > f[kPatrol2Release]) {
        GotoObject(h[kPatrol2 + 1], h[kRecycler], 1);
        GotoObject(h[kPatrol2 + 2], h[kRecycler], 1);
        b[kPatrol2Sent] = true;
    }
    // The fighters and voice 17 are dropped for good if the strike has begun by their time, since
    // their flags are then never set.
    if (!b[kFightersSent] && !b[kStrike] && now > f[kFighters]) {
        for (int k = 0; k < 3; ++k) {
            h[kFighter + k] = BuildObjectAtObject("svfigh", 2, h[kEnemyRecycler]);
            Goto(h[kFighter + k], "gech_path2", 1);
        }
        b[kFightersSent] = true;
    }
    if (!b[kVoice17] && !b[kStrike] && now > f[kReinforceVoice]) {
        PlayVoice("misn0817.wav");
        b[kVoice17] = true;
    }
    Strike(now);
    // Starts the enemy offensive once, after voice 05: a new plan, pilots and scrap for team 2,
    // and the first plan review 420 s later.
    if (b[kOffensiveVoice] && !b[kOffensive]) {
        SetAIP("misn08.aip");
        AddPilot(2, 40);
        AddScrap(2, 40);
        f[kPlanTime] = now + 420.0f;
        Goto(h[kStrikeWalker], "gech_path2", 1);
        for (int k = 0; k < 3; ++k)
            if (IsAlive(h[kPatrol1 + k])) Goto(h[kPatrol1 + k], "cam3_spawn", 1);
        b[kOffensive] = true;
    }
    Walkers(now);
    if (!b[kFactoryDeployed] && now > f[kFactoryPoll]) {
        f[kFactoryPoll] = now + 2.0f;
        if (IsAlive(h[kFactory]) && IsDeployed(h[kFactory])) {
            RefreshObjectives({{"misn0800.otf", MissionColour::Green}, {"misn0801.otf", MissionColour::White}});
            b[kFactoryDeployed] = true;
        }
    }
    Geysers(now);
    // Per walker, every 30 s after its poll time: a living walker within 100 of stop_geyser3 is
    // sent once at the recycler, or at the factory if the recycler is dead, and an already
    // weakened walker gets weapon mask 5 with the order.
    if (b[kWalkerSeen] || b[kGeyserScene]) {
        const int walkers[2] = {kWalker1, kWalker2};
        const int polls[2] = {kWalker1AttackPoll, kWalker2AttackPoll};
        const int sent[2] = {kWalker1Attacks, kWalker2Attacks};
        const int weak[2] = {kWalker1Weak, kWalker2Weak};
        for (int k = 0; k < 2; ++k) {
            if (b[sent[k]] || now <= f[polls[k]]) continue;
            f[polls[k]] = now + 30.0f;
            if (!IsAlive(h[walkers[k]]) || GetDistance(h[walkers[k]], h[kStopGeyser3]) >= 100.0f) continue;
            Attack(h[walkers[k]], IsAlive(h[kRecycler]) ? h[kRecycler] : h[kFactory], 1);
            if (b[weak[k]]) SetWeaponMask(h[walkers[k]], 5);
            b[sent[k]] = true;
        }
    }
    // Every 420 s the plan is re-chosen from team 1's fighters and tanks within 5000 of
    // stop_geyser2: 3 fighters and 2 tanks pick misn08b, 2 and 2 pick misn08a.
    if (b[kOffensive] && now > f[kPlanTime]) {
        f[kPlanTime] = now + 420.0f;
        i[kFighterCount] = CountUnitsNearObject(h[kStopGeyser2], 5000.0f, 1, "avfigh");
        i[kTankCount] = CountUnitsNearObject(h[kStopGeyser2], 5000.0f, 1, "avtank");
        SetAIP(i[kTankCount] < i[kFighterCount] ? "misn08b.aip" : "misn08a.aip");
    }
    if (IsAlive(h[kApc])) {
        if (!b[kApcTargeted]) {
            // The first living target in the order tower 1, tower 2, factory, recycler is
            // attacked; the flag is set even when none lives, so this APC is not retried.
            for (int slot : {kTower1, kTower2, kFactory, kRecycler}) {
                if (!IsAlive(h[slot])) continue;
                Attack(h[kApc], h[slot], 1);
                break;
            }
            b[kApcTargeted] = true;
        }
    } else {
        b[kApcTargeted] = false;
    }
    if (!b[kVoice16] && now > f[kDamageVoice]) {
        PlayVoice("misn0816.wav");
        b[kVoice16] = true;
    }
    // A walker below 0.25 health gets weapon mask 4 once, and the one-shot voice 16 above is
    // rescheduled for 6 s later.
    const int walkers[3] = {kWalker1, kWalker2, kStrikeWalker};
    const int weak[3] = {kWalker1Weak, kWalker2Weak, kStrikeWalkerWeak};
    for (int k = 0; k < 3; ++k) {
        if (b[weak[k]] || !IsAlive(h[walkers[k]]) || GetHealth(h[walkers[k]]) >= 0.25f) continue;
        SetWeaponMask(h[walkers[k]], 4);
        b[weak[k]] = true;
        f[kDamageVoice] = now + 6.0f;
    }
    Ending(now);
}

void Missions_InstallMisn08() {
    Registration_SetCreate("Misn08Mission", []() -> sObject* { return new Misn08Mission; });
}
