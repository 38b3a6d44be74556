/*
 * Runs the mission script one frame at a time: Step reads the clock and the player handle, runs
 * the one-time StartUp on its first call, and on later calls runs the phases in a fixed order:
 * opening radio, rendezvous with the waiting tanks, volcano scene, the ways the radar becomes the
 * objective, the radar compound, runners and patrol pairs, reinforcements after the radar falls,
 * then the end checks. All state lives in the flag, time, handle, path and int arrays handed to
 * the base in the constructor; timers hold absolute clock values compared with now. The mission is
 * won once the radar and the enemy recycler are both gone and lost if the recycler built after the
 * radar dies; kEnded keeps either end from firing twice.
 */
#include "missions/campaign1/misn07mission.h"

#include "ai/aipath.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "missions/campaignhelp.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"

using namespace campaign;

// Registers the five state arrays with the base script before Reset, so every method below reads
// and writes its state through b, f, h, p and i.
Misn07Mission::Misn07Mission() {
    UseArrays(b, f, h, p, i);
    Reset();
}

// Looks the factory up by the same class name that Missions_InstallMisn07 registers the create
// function under.
const FactoryReg* Misn07Mission::GetFactory() const { return Factory_Find("Misn07Mission"); }

// A start from the mission file: every timer unarmed (the defaults), the handles by label.
void Misn07Mission::Setup() {
    struct Named {
        int slot;
        const char* label;
    };
    // The three parked craft take consecutive slots from kParked1 because RadarPhase and
    // RadarMarking index them as kParked1 + k.
    static const Named kNamed[] = {
        {kVolcanoGeyser1, "volcano_geyz1"}, {kVolcanoGeyser2, "volcano_geyz2"}, {kTower1, "sgtower1"},
        {kTower2, "sgtower2"}, {kRadar, "radar_array"}, {kPower1, "power1"}, {kHut1, "hut1"}, {kHut2, "hut2"},
        {kCam3, "cam3"}, {kAvfigh1, "avfigh1"}, {kAvtank1, "avtank1"}, {kAvtank2, "avtank2"},
        {kAvtank3, "avtank3"}, {kAvturret1, "avturret1"}, {kAvturret2, "avturret2"}, {kAvslf, "avslf"},
        {kParkedApc, "parked_svapc"}, {kEnemyRecycler, "svrecycler"}, {kEnemyFactory, "svmuf"},
        {kBasePower1, "svbasepower1"}, {kBasePower2, "svbasepower2"}, {kSvfigh1, "svfigh1"},
        {kSvfigh2, "svfigh2"}, {kPair1a, "svpatrol1_1"}, {kPair1b, "svpatrol1_2"}, {kPair2a, "svpatrol2_1"},
        {kPair2b, "svpatrol2_2"}, {kPair3a, "svpatrol3_1"}, {kPair3b, "svpatrol3_2"}, {kPair4a, "svpatrol4_1"},
        {kPair4b, "svpatrol4_2"}, {kSvturret1, "svturret1"}, {kSvturret2, "svturret2"}, {kParked1, "parked1"},
        {kParked1 + 1, "parked2"}, {kParked1 + 2, "parked3"}, {kPturret1, "pturret1"}, {kPturret2, "pturret2"},
        {kRecycleGeyser, "recycle_spawn_geyz"}, {kRadarGeyser, "radar_geyser"}, {kCameraGeyser, "camera_geyser"},
        {kShowGeyser, "show_geyser"},
    };
    // Slots missing from this table (allies, beacons, hut pilots, rebuilt patrols) are filled
    // later by the methods that build those objects.
    for (const Named& n : kNamed) h[n.slot] = GetHandle(n.label);
}

// Gates the runner, alarm and runner-down voices, and the clearing of runner flags, on either tank
// built by Rendezvous still living.
bool Misn07Mission::AllyTankAlive() { return IsAlive(h[kAlly1]) || IsAlive(h[kAlly2]); }

// Runs on the first Step only; that Step returns right after it, so no phase sees an unset timer.
void Misn07Mission::StartUp(float now) {
    SetLabelSprite(h[kCam3], "Rendezvous Point");
    SetScrap(1, 10);
    SetObjectiveOff(h[kRadar]);
    Patrol(h[kSvfigh1], "patrol_path3", 1);
    Patrol(h[kSvfigh2], "patrol_path3", 1);
    Patrol(h[kPair3a], "patrol_path1", 1);
    Patrol(h[kPair3b], "patrol_path1", 1);
    Patrol(h[kPair4a], "patrol_path2", 1);
    Patrol(h[kPair4b], "patrol_path2", 1);
    // The two waiting tanks are held still, without independence and seen as team 1, until
    // Rendezvous swaps them for real team-1 tanks.
    for (int slot : {kAvtank2, kAvtank3}) {
        SetIndependence(h[slot], 0);
        Stop(h[slot], 1);
        SetPerceivedTeam(h[slot], 1);
    }
    Stop(h[kPair2a], 1);
    Stop(h[kPair2b], 1);
    // Worked example from a start at 0 s: opening voice after 9 s, pair 2 released to patrol after
    // 121 s, first turret-spot poll after 27 s.
    f[kRadio] = now + 9.0f;
    f[kPair2Release] = now + 121.0f;
    f[kTurretPoll] = now + 27.0f;
    // p[0] is the path whose first record Step measures the user and the allies against to raise
    // the radar objective.
    p[0] = AiPath_Find("turret1_spot");
    b[kStarted] = true;
}

// Each waiting tank becomes a new team-1 tank at its place.
void Misn07Mission::Rendezvous(float now) {
    // f[kRadio] is shared with the opening voice: when that voice plays Step sets it 15 s ahead,
    // so polling begins 15 s later and repeats every 3 s.
    if (b[kRadarDestroyed] || b[kRadarObjective] || b[kRendezvous] || now <= f[kRadio]) return;
    f[kRadio] = now + 3.0f;
    const bool near2 = IsAlive(h[kAvtank2]) && GetDistance(h[kAvtank2], h[kUser]) < 150.0f;
    const bool near3 = IsAlive(h[kAvtank3]) && GetDistance(h[kAvtank3], h[kUser]) < 150.0f;
    // The user within 150 of either waiting tank converts both living tanks at once, not just the
    // near one.
    if (!near2 && !near3) return;
    i[kVoiceId] = PlayVoice("misn0701.wav");
    const int waiting[2] = {kAvtank2, kAvtank3};
    const int allies[2] = {kAlly1, kAlly2};
    for (int k = 0; k < 2; ++k) {
        if (!IsAlive(h[waiting[k]])) continue;
        // The new tank is built at the old one's spot before the old one is removed; the zeroed
        // slot keeps later checks from treating it as present.
        h[allies[k]] = BuildObjectAtObject("avtank", 1, h[waiting[k]]);
        RemoveObject(h[waiting[k]]);
        h[waiting[k]] = 0;
    }
    RefreshObjectives({{"misn0700.otf", MissionColour::Green}, {"misn0701.otf", MissionColour::White}});
    // The pair 2 release moves to 60 s from now; after the rendezvous Step sends pair 2 to attack
    // the user rather than patrol.
    f[kVolcanoCheck] = now + 240.0f;
    f[kPair2Release] = now + 60.0f;
    h[kOutpostBeacon] = BuildObject("apcamr", 1, "cam1_spawn");
    SetLabelSprite(h[kOutpostBeacon], "CCA Outpost");
    b[kRendezvous] = true;
    f[kBeaconPoll] = now + 10.0f;
}

// Four stages, each gated by a flag: the scene starts, the fighter becomes ready, the user meets
// it, its pilot leaves.
void Misn07Mission::Volcano(float now) {
    if (b[kRadarDestroyed] || b[kRadarObjective] || b[kGeyserMarked] || !b[kRendezvous]) return;
    if (!b[kVolcanoScene]) {
        // Due at the volcano check, or at once when the user reached the outpost beacon; then
        // every 5 s.
        const bool due = now > f[kVolcanoCheck] || (b[kBeaconReached] && f[kVolcanoCheck] > now + 5.0f);
        if (!due) return;
        // Re-armed before the conditions are tested, so a refused start is retried every 5 s.
        f[kVolcanoCheck] = now + 5.0f;
        i[kFightersNearUser] = CountUnitsNearObject(h[kUser], 200.0f, 2, "svfigh");
        // The scene waits until no svfigh is counted within 200 of the user and the user is more
        // than 400 from the volcano geyser.
        if (i[kFightersNearUser] != 0 || GetDistance(h[kUser], h[kVolcanoGeyser1]) <= 400.0f) return;
        PlayVoice("misn0702.wav");
        h[kVolcanoBeacon] = BuildObject("apcamr", 1, "jump_cam_spawn");
        h[kVolcanoFighterH] = BuildObjectAtObject("avfigh", 1, h[kVolcanoGeyser1]);
        Follow(h[kVolcanoFighterH], h[kVolcanoGeyser1], 1);
        b[kVolcanoScene] = true;
        f[kVolcanoStep] = now + 10.0f;
    }
    // Re-applied on every Step once the scene has started.
    SetLabelSprite(h[kVolcanoBeacon], "Volcano Peak");
    if (!b[kVolcanoFighter]) {
        // 10 s after the scene starts the fighter counts as ready, and polling for the user begins
        // 10 s after that.
        if (now > f[kVolcanoStep]) {
            b[kVolcanoFighter] = true;
            f[kVolcanoPoll] = now + 10.0f;
        }
        return;
    }
    if (!b[kFighterMet]) {
        if (now <= f[kVolcanoPoll]) return;
        f[kVolcanoPoll] = now + 3.0f;
        // Meeting means the fighter alive within 70 of the user; it then defends, and the pilot
        // stage comes 10 s later.
        if (IsAlive(h[kVolcanoFighterH]) && GetDistance(h[kVolcanoFighterH], h[kUser]) < 70.0f) {
            Defend(h[kVolcanoFighterH], 1);
            PlayVoice("misn0718.wav");
            b[kFighterMet] = true;
            f[kVolcanoStep] = now + 10.0f;
        }
        return;
    }
    // If the fighter is dead by then the stage still ends, only without the voice.
    if (!b[kVolcanoLast] && now > f[kVolcanoStep]) {
        // Its pilot steps out and leaves the craft standing for the user.
        if (IsAlive(h[kVolcanoFighterH])) {
            PlayVoice("misn0715.wav");
            FlagCraftControl(h[kVolcanoFighterH]);
        }
        b[kVolcanoLast] = true;
    }
}

void Misn07Mission::RadarPhase(float now) {
    // Runs only between the radar becoming the objective and its destruction.
    if (!b[kRadarObjective] || b[kRadarDestroyed]) return;
    // The latch lets the near-radar voice repeat at most every 6 s while the user stays within
    // 170.
    if (b[kRadarLatch] && now > f[kRadarLatchTime]) b[kRadarLatch] = false;
    if (!b[kRadarLatch] && h[kRadar] && GetDistance(h[kUser], h[kRadar]) < 170.0f) {
        PlayVoice("misn0708.wav");
        b[kRadarLatch] = true;
        f[kRadarLatchTime] = now + 6.0f;
    }
    if (!b[kRadarDefence]) {
        SetObjectiveOn(h[kRadar]);
        SetObjectiveName(h[kRadar], "Radar Array");
        RetreatToObject(h[kSvturret1], h[kRadar], 1);
        RetreatToObject(h[kSvturret2], h[kRadar], 1);
        b[kRadarDefence] = true;
    }
    // Armed on the first pass, so the hut pilots come out 20 s after the radar became the
    // objective.
    if (!b[kHutTimer]) {
        f[kHutTime] = now + 20.0f;
        b[kHutTimer] = true;
    }
    // The five hut pilots live in consecutive handle slots starting at kHutFirst.
    uint32_t* const pilots = &h[kHutFirst];
    if (!b[kHutSpawned] && now > f[kHutTime]) {
        // Unalerted, five pilots leave and three head for the parked craft; alerted, two soldiers
        // attack the user while the pilots go to two craft and the first turret.
        if (!b[kAlerted]) {
            pilots[0] = BuildObject("sspilo", 2, "hut2_spawn");
            pilots[1] = BuildObject("sspilo", 2, "hut2_spawn");
            pilots[2] = BuildObject("sspilo", 2, "hut2_spawn");
            pilots[3] = BuildObject("sspilo", 2, "hut1_spawn");
            pilots[4] = BuildObject("sspilo", 2, "hut1_spawn");
            // A turret the user has taken over is left to the user.
            const int turrets[2] = {kPturret1, kPturret2};
            const int manned[2] = {kMannedTurret1, kMannedTurret2};
            for (int k = 0; k < 2; ++k) {
                // A turret whose handle equals the user's is the one the user occupies, so it is
                // not replaced by a manned one.
                if (!Exists(h[turrets[k]]) || h[turrets[k]] == h[kUser]) continue;
                h[manned[k]] = BuildObjectAtObject("svturr", 2, h[turrets[k]]);
                Defend(h[manned[k]], 1);
                RemoveObject(h[turrets[k]]);
                h[turrets[k]] = 0;
            }
            for (int k = 0; k < 3; ++k) RetreatToObject(pilots[k], h[kParked1 + k], 1);
        } else {
            pilots[0] = BuildObject("sspilo", 2, "hut2_spawn");
            pilots[1] = BuildObject("sspilo", 2, "hut2_spawn");
            pilots[3] = BuildObject("sspilo", 2, "hut1_spawn");
            pilots[2] = BuildObject("sssold", 2, "hut2_spawn");
            pilots[4] = BuildObject("sssold", 2, "hut1_spawn");
            Attack(pilots[2], h[kUser], 1);
            Attack(pilots[4], h[kUser], 1);
            RetreatToObject(pilots[0], h[kParked1], 1);
            RetreatToObject(pilots[1], h[kParked1 + 1], 1);
            RetreatToObject(pilots[3], h[kPturret1], 1);
        }
        b[kHutSpawned] = true;
    }
    if (b[kHutSpawned]) {
        if (!b[kAlerted]) {
            // A pilot no longer alive has climbed aboard: its craft goes for the user.
            for (int k = 0; k < 3; ++k) {
                // Each parked craft is sent after the user once, through its own flag at
                // kParked1Ordered + k, as soon as its pilot is no longer alive.
                if (b[kParked1Ordered + k] || IsAlive(pilots[k])) continue;
                Attack(h[kParked1 + k], h[kUser], 1);
                b[kParked1Ordered + k] = true;
            }
        } else {
            // In the alerted branch kParked1Ordered alone serves as the once-flag for sending both
            // parked craft to the radar.
            if (!b[kParked1Ordered]) {
                GotoObject(h[kParked1], h[kRadar], 1);
                GotoObject(h[kParked1 + 1], h[kRadar], 1);
                b[kParked1Ordered] = true;
            }
            if (!b[kTurret1Ordered] && !IsAlive(pilots[3])) {
                Retreat(h[kPturret1], "turret1_spot", 1);
                b[kTurret1Ordered] = true;
            }
        }
    }
    // Once, when the radar drops below half health, the three named patrol units still alive are
    // sent to it.
    if (!b[kRadarRecall] && IsAlive(h[kRadar]) && GetHealth(h[kRadar]) < 0.5f) {
        for (int slot : {kPair1b, kPair3a, kPair4a})
            if (IsAlive(h[slot])) GotoObject(h[slot], h[kRadar], 1);
        b[kRadarRecall] = true;
    }
}

// The third way to the radar: seen from the camera geyser, then the base hit.
void Misn07Mission::RadarMarking() {
    if (b[kRadarDestroyed] || b[kRadarObjective]) return;
    // Coming within 160 of the camera geyser marks the radar but does not yet make it the
    // objective.
    if (!b[kGeyserMarked] && GetDistance(h[kUser], h[kCameraGeyser]) < 160.0f) {
        SetObjectiveOn(h[kRadar]);
        SetObjectiveName(h[kRadar], "Radar Array");
        b[kGeyserMarked] = true;
    }
    if (!b[kGeyserMarked]) return;
    // Sticky: once seen in a Soviet craft after the marking, the user counts as disguised for the
    // rest of the mission.
    if (IsOdf(h[kUser], "svtank") || IsOdf(h[kUser], "svfigh") || IsOdf(h[kUser], "svturr")) b[kUserInSoviet] = true;
    if (!b[kBaseDamaged]) {
        // The compound's buildings and its parked craft (empty craft: present, not "alive").
        static const int kCompound[] = {kTower1, kTower2, kRadar, kPower1, kHut1, kHut2, kParked1, kParked1 + 1,
                                        kParked1 + 2, kPturret1, kPturret2};
        // Any compound object still present and below 0.95 health counts as an attack on the base.
        for (int slot : kCompound)
            if (Exists(h[slot]) && GetHealth(h[slot]) < 0.95f) b[kBaseDamaged] = true;
    }
    // Example: the user in an svtank damages a hut, so the objective is set without the alert and
    // RadarPhase takes its quiet branch.
    if (b[kBaseDamaged]) {
        b[kRadarObjective] = true;
        if (!b[kUserInSoviet]) b[kAlerted] = true;
    }
}

void Misn07Mission::Runners(float now) {
    // Stops for good once the radar is destroyed or the alarm has been raised.
    if (b[kRadarDestroyed] || b[kAlarm]) return;
    struct Pair {
        int a, b, outFlag, runA, runB;
    };
    static const Pair kPairs[2] = {{kPair1a, kPair1b, kRunner1Out, kRunner1a, kRunner1b},
                                   {kPair3a, kPair3b, kRunner3Out, kRunner3a, kRunner3b}};
    // Only one runner at a time: a pair whose survivor is within 50 of the user sends that
    // survivor fleeing to the enemy recycler, and the loop breaks after the first.
    if (b[kRendezvous] && IsAlive(h[kEnemyRecycler]) && !b[kRadarObjective] && !b[kRunner1Out] && !b[kRunner3Out]) {
        for (const Pair& pair : kPairs) {
            uint32_t runner = 0;
            if (!IsAlive(h[pair.a]) && IsAlive(h[pair.b]) && GetDistance(h[pair.b], h[kUser]) < 50.0f) runner = h[pair.b];
            else if (!IsAlive(h[pair.b]) && IsAlive(h[pair.a]) && GetDistance(h[pair.a], h[kUser]) < 50.0f)
                runner = h[pair.a];
            if (!runner) continue;
            RetreatToObject(runner, h[kEnemyRecycler], 1);
            SetObjectiveOn(runner);
            SetObjectiveName(runner, "Runner");
            b[pair.outFlag] = true;
            f[kRunnerVoice] = now + 3.0f;
            break;
        }
    }
    // The warning voice plays 3 s after a runner starts, and only while an ally tank lives.
    if ((b[kRunner1Out] || b[kRunner3Out]) && !b[kRunnerWarned] && now > f[kRunnerVoice] && AllyTankAlive()) {
        PlayVoice("misn0705.wav");
        b[kRunnerWarned] = true;
    }
    // Each living member of an out pair is flagged as running; when a flagged member dies and an
    // ally lives, the pair's flags clear so a new runner can be picked.
    for (const Pair& pair : kPairs) {
        if (b[pair.outFlag]) {
            if (IsAlive(h[pair.a])) b[pair.runA] = true;
            if (IsAlive(h[pair.b])) b[pair.runB] = true;
        }
        for (int k = 0; k < 2; ++k) {
            const int slot = k ? pair.b : pair.a;
            const int flag = k ? pair.runB : pair.runA;
            if (b[flag] && !IsAlive(h[slot]) && AllyTankAlive()) {
                PlayVoice("misn0706.wav");
                b[pair.outFlag] = false;
                b[flag] = false;
                b[kRunnerWarned] = false;
            }
        }
    }
}

// The alarm and the patrol pairs that come back from the enemy recycler.
void Misn07Mission::Patrols() {
    if (b[kRadarDestroyed]) return;
    // Each runner flag paired with the handle slot it watches.
    const int runners[4][2] = {{kRunner1a, kPair1a}, {kRunner1b, kPair1b}, {kRunner3a, kPair3a}, {kRunner3b, kPair3b}};
    for (const auto& r : runners) {
        // A flagged runner alive within 100 of the enemy recycler raises the alarm, unless the
        // radar is already the objective.
        if (b[kAlarm] || b[kRadarObjective] || !b[r[0]]) continue;
        if (IsAlive(h[r[1]]) && IsAlive(h[kEnemyRecycler]) && GetDistance(h[r[1]], h[kEnemyRecycler]) < 100.0f) {
            SetObjectiveOff(h[r[1]]);
            b[kAlarm] = true;
        }
    }
    auto newPair = [&](int a, int bb, const char* cls, const char* path) {
        h[a] = BuildObjectAtObject(cls, 2, h[kEnemyRecycler]);
        h[bb] = BuildObjectAtObject(cls, 2, h[kEnemyRecycler]);
        Patrol(h[a], path, 1);
        Patrol(h[bb], path, 1);
    };
    auto pairDead = [&](int a, int bb) {
        const bool deadA = !IsAlive(h[a]);
        const bool deadB = !IsAlive(h[bb]);
        return deadA && deadB;
    };
    // Under the alarm, dead pairs 1 and 3 return as svtank; the svfigh checks below then find them
    // alive and skip them.
    if (b[kAlarm]) {
        if (!b[kAlarmVoice] && AllyTankAlive()) {
            PlayVoice("misn0707.wav");
            b[kAlarmVoice] = true;
        }
        if (pairDead(kPair1a, kPair1b) && IsAlive(h[kEnemyRecycler])) newPair(kPair1a, kPair1b, "svtank", "patrol_path1");
        if (pairDead(kPair3a, kPair3b) && IsAlive(h[kEnemyRecycler])) newPair(kPair3a, kPair3b, "svtank", "patrol_path1");
    }
    // Without the alarm a dead pair returns as svfigh and its runner flags reset, so Runners can
    // pick a new runner from it.
    if (pairDead(kPair1a, kPair1b) && IsAlive(h[kEnemyRecycler])) {
        newPair(kPair1a, kPair1b, "svfigh", "patrol_path1");
        b[kRunner1Out] = b[kRunner1a] = b[kRunner1b] = b[kRunnerWarned] = false;
    }
    if (pairDead(kPair3a, kPair3b) && IsAlive(h[kEnemyRecycler])) {
        newPair(kPair3a, kPair3b, "svfigh", "patrol_path1");
        b[kRunner3Out] = b[kRunner3a] = b[kRunner3b] = b[kRunnerWarned] = false;
    }
    // Pair 4 always returns as svfigh on patrol_path2; pair 2 is never rebuilt.
    if (pairDead(kPair4a, kPair4b) && IsAlive(h[kEnemyRecycler])) newPair(kPair4a, kPair4b, "svfigh", "patrol_path2");
}

void Misn07Mission::Reinforcements(float now) {
    // The radar's death is latched once, and the reinforcements are due 7.5 s later.
    if (!IsAlive(h[kRadar]) && !b[kRadarDestroyed]) {
        i[kVoiceId] = PlayVoice("misn0714.wav");
        b[kRadarDestroyed] = true;
        f[kReinforceTime] = now + 7.5f;
    }
    // Runs once: builds the team-1 recycler and factory, the two beacons, scrap and pilots for
    // both teams, the enemy plan and a tower, then refreshes the objectives.
    if (b[kRadarDestroyed] && !b[kReinforced] && now > f[kReinforceTime]) {
        h[kRecycler] = BuildObject("avrec7", 1, "recycle_spawn");
        h[kFactory] = BuildObject("avmu7", 1, "muf_spawn");
        Goto(h[kRecycler], "recycle_path", 0);
        Goto(h[kFactory], "muf_path", 0);
        h[kUtahBeacon] = BuildObject("apcamr", 1, "recycle_cam_spawn");
        SetLabelSprite(h[kUtahBeacon], "Utah Rendezvous");
        h[kBaseBeacon] = BuildObject("apcamr", 1, "recy_cam_spawn");
        SetLabelSprite(h[kBaseBeacon], "CCA BASE");
        AddScrap(1, 30);
        SetPilot(1, 20);
        AddScrap(2, 60);
        SetPilot(2, 40);
        SetAIP("misn07.aip");
        h[kEnemyTower] = BuildObject("sbtowe", 2, "base_tower1_spawn");
        RefreshObjectives({{"misn0701.otf", MissionColour::Green},
                           {"misn0703.otf", MissionColour::White},
                           {"misn0702.otf", MissionColour::White}});
        b[kReinforced] = true;
    }
    if (!b[kReinforced]) return;
    // Latched once set, so the win check in Step still sees it afterwards.
    if (!IsAlive(h[kEnemyRecycler])) b[kRecyclerDestroyed] = true;
    if (!b[kRecyclerDeployed] && IsAlive(h[kRecycler]) && IsDeployed(h[kRecycler])) {
        RefreshObjectives({{"misn0703.otf", MissionColour::Green}, {"misn0702.otf", MissionColour::White}});
        b[kRecyclerDeployed] = true;
    }
}

void Misn07Mission::Step() {
    const float now = Clock_GetTime();
    h[kUser] = GetPlayerHandle();
    if (!b[kStarted]) {
        StartUp(now);
        return;
    }
    // First fires 9 s after the start, and pushes f[kRadio] 15 s on for Rendezvous.
    if (!b[kOpening] && now > f[kRadio]) {
        f[kRadio] = now + 15.0f;
        PlayVoice("misn0700.wav");
        RefreshObjectives({{"misn0700.otf", MissionColour::White}});
        b[kOpening] = true;
    }
    // Before the rendezvous, pair 2 starts patrolling at its release time, but only when both
    // members live.
    if (!b[kPair2Out] && !b[kRendezvous] && now > f[kPair2Release] && IsAlive(h[kPair2a]) && IsAlive(h[kPair2b])) {
        Patrol(h[kPair2a], "patrol_path1", 1);
        Patrol(h[kPair2b], "patrol_path1", 1);
        b[kPair2Out] = true;
    }
    Rendezvous(now);
    // After the rendezvous, pair 2 attacks the user instead, unless it was already released to
    // patrol.
    if (b[kRendezvous] && !b[kPair2Out] && now > f[kPair2Release]) {
        Attack(h[kPair2a], h[kUser], 1);
        Attack(h[kPair2b], h[kUser], 1);
        b[kPair2Out] = true;
    }
    // The outpost beacon is checked every 4 s; reaching within 90 of it also pulls the volcano
    // check forward.
    if (IsAlive(h[kOutpostBeacon]) && now > f[kBeaconPoll]) {
        f[kBeaconPoll] = now + 4.0f;
        if (!b[kBeaconReached] && GetDistance(h[kUser], h[kOutpostBeacon]) < 90.0f) {
            PlayVoice("misn0716.wav");
            b[kBeaconReached] = true;
        }
    }
    Volcano(now);
    // From 27 s on and every 5 s: the user within 70 of the turret-spot path's first record makes
    // the radar the objective, unless the camera geyser already marked it.
    if (!b[kRadarObjective] && now > f[kTurretPoll]) {
        f[kTurretPoll] = now + 5.0f;
        if (!b[kGeyserMarked] && GetDistanceToPathRecord(h[kUser], p[0], 0) < 70.0f) {
            PlayVoice("misn0710.wav");
            SetObjectiveOn(h[kRadar]);
            SetObjectiveName(h[kRadar], "Radar Array");
            b[kRadarObjective] = true;
        }
    }
    RadarPhase(now);
    RadarMarking();
    // An ally unit within 100 of that path point makes the radar the objective too, with its own
    // voice.
    if (!b[kRadarObjective] && !b[kGeyserMarked]) {
        for (int slot : {kAvfigh1, kAvtank1, kAlly1, kAlly2}) {
            if (!IsAlive(h[slot]) || GetDistanceToPathRecord(h[slot], p[0], 0) >= 100.0f) continue;
            PlayVoice("misn0709.wav");
            b[kRadarObjective] = true;
            break;
        }
    }
    Runners(now);
    Patrols();
    Reinforcements(now);
    // Losing the recycler built by Reinforcements fails the mission 15 s later; its objective
    // turns red only if it had not yet deployed.
    if (!b[kEnded] && b[kReinforced] && !IsAlive(h[kRecycler])) {
        PlayVoice("misn0712.wav");
        if (!b[kRecyclerDeployed])
            RefreshObjectives({{"misn0701.otf", MissionColour::Green},
                               {"misn0703.otf", MissionColour::Red},
                               {"misn0702.otf", MissionColour::White}});
        FailMission(now + 15.0f, "misn07f1.des");
        b[kEnded] = true;
    }
    // Both targets gone wins the mission 15 s later.
    if (!b[kEnded] && b[kRadarDestroyed] && b[kRecyclerDestroyed]) {
        PlayVoice("misn0713.wav");
        SucceedMission(now + 15.0f, "misn07w1.des");
        b[kEnded] = true;
    }
}

// Registers the create function under the same name that GetFactory looks up.
void Missions_InstallMisn07() {
    Registration_SetCreate("Misn07Mission", []() -> sObject* { return new Misn07Mission; });
}
