/*
 * Runs an inspection and escape mission as a chain of frame stages that share the b, f, h and i
 * arrays. Step runs StartUp on the first frame only. On later frames it heals three buildings,
 * then runs patrols, the opening, the recycler check and the stages Building, Buildings, Wingmen,
 * Briefing, Simulation, LaunchPad, Pickup and Platoon, calling Refresh before and after them.
 * Stages signal each other through flags, absolute times, voice handles kept in h and nag counters
 * in i; kNever and 1e12 mark times not yet set or no longer due. Lose only records the voices and
 * the debriefing number, and Step fails the mission once the last voice ends, after which the
 * stages stop.
 */
#include "missions/campaign1/misn06mission.h"

#include <cstdio>

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "core/sysprobe.h"
#include "fun3d/gameobject.h"
#include "missions/campaignhelp.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "platform/random.h"
#include "missions/scriptevents.h"

using namespace campaign;

namespace {

// The returned id is stored in h so that VoiceDone and StopVoice can be called on it later.
uint32_t Voice(const char* name) { return static_cast<uint32_t>(PlayVoice(name)); }
float Distance(uint32_t a, uint32_t b) { return GetDistance(a, b); }
// The nearest enemy of the object lies within the distance.
bool EnemyWithin(uint32_t handle, float distance) {
    // Returns false when there is no nearest enemy, which is a handle of 0.
    uint32_t enemy = GetNearestEnemy(handle);
    return enemy && Distance(enemy, handle) < distance;
}
void Heal(uint32_t handle, float amount) {
    // Does nothing for a handle that resolves to no object.
    if (GameObject* o = GameObject::FromHandle(handle)) o->AddHealth(amount);
}

// A far-off time used for stage timers that must not fire yet.
constexpr float kNever = 999999.0f;

}  // namespace

Misn06Mission::Misn06Mission() {
    UseArrays(b, f, h, {}, i);
    for (int k = kVoiceFirst; k <= kVoiceLast; ++k) KeepSlot(static_cast<size_t>(k));
    Reset();
}

const FactoryReg* Misn06Mission::GetFactory() const { return Factory_Find("Misn06Mission"); }

// Clears every time slot in the enum range from kApproachNag to kLateFighterTime. The random picks
// of patrol spawns and pickup site, each from 0 to 3, are made here and kept for the whole game.
void Misn06Mission::Setup() {
    b[kStarted] = false;
    b[kRefresh] = true;
    for (int k = kApproachNag; k <= kLateFighterTime; ++k) f[k] = kNever;
    i[kCameraHeight] = 800;
    for (int k = 0; k < 3; ++k) i[kPatrolChoice1 + k] = Random_Next() % 4;
    i[kPickupSite] = Random_Next() % 4;
}

// Step returns right after this call, so the stages first run on the next frame.
void Misn06Mission::StartUp(float now) {
    h[kOpeningVoice] = Voice("misn0601.wav");
    struct Named {
        int slot;
        const char* label;
    };
    static const Named kNamed[] = {
        {kGeyser, "eggeizr1-1_geyser"}, {kBuilding, "obheph0_m4qbuilding"}, {kRecycler, "avrecy-1_recycler"},
        {kEnemyRecycler, "svrecy-1_recycler"}, {kLaunchPad, "sblpad0_m4qbuilding"},
        {kWing1, "svfigh568_wingman"}, {kWing2, "svfigh566_wingman"}, {kTurret, "turret"},
        {kStp25, "obstp25_m4qbuilding"}, {kStp10, "obstp10_m4qbuilding"}, {kStp33, "obstp33_m4qbuilding"},
        {kTurretTank, "svturr649_turrettank"}, {kSvu1, "svu1"}, {kSvu1 + 1, "svu2"}, {kSvu1 + 2, "svu3"},
        {kSvu1 + 3, "svu4"}, {kPlatoon1, "avtank13_wingman"}, {kPlatoon1 + 1, "avtank11_wingman"},
        {kPlatoon1 + 2, "avtank12_wingman"}, {kPlatoon1 + 3, "avfigh7_wingman"},
        {kPlatoon1 + 4, "avfigh10_wingman"}, {kHowitzer, "svartl648_howitzer"},
    };
    for (const Named& n : kNamed) h[n.slot] = GetHandle(n.label);
    SetObjectiveOn(h[kGeyser]);
    SetLabelSprite(h[kGeyser], "5th Platoon");
    f[kPatrolCheck] = now + 30.0f;
    RefreshObjectives({{"misn0600.otf", MissionColour::White}});
    CameraReady();
    b[kOpening] = true;
    // The opening scene lasts 30 s with the Japanese language and 28 s otherwise, unless it is
    // cancelled.
    f[kOpeningEnd] = now + (Lang_IsJapanese() ? 30.0f : 28.0f);
    SetScrap(1, 5);
    Defend(h[kHowitzer], 1);
    f[kWingSearch] = now + 20.0f;
    b[kStarted] = true;
}

// Every voice is started, but h[kLostVoice] keeps only the last one, which Step waits for. For
// example, debriefing 4 becomes "misn06l4.des".
void Misn06Mission::Lose(std::initializer_list<const char*> voices, int debriefing) {
    for (const char* v : voices) h[kLostVoice] = Voice(v);
    i[kLostDebriefing] = debriefing;
    b[kLost] = true;
}

void Misn06Mission::Patrols(float now) {
    static const char* const kSpawn[3][4] = {{"pat1sp1", "pat1sp2", "pat1sp3", "pat1sp4"},
                                             {"pat2sp1", "pat2sp2", "pat2sp3", "pat2sp4"},
                                             {"pat3sp1", "pat3sp2", "pat3sp3", "pat3sp4"}};
    static const char* const kPath[3] = {"patrol1", "patrol2", "patrol3"};
    // The three patrols appear once the turret is dead or has an enemy within 200 m.
    if (!b[kPatrols]) {
        if (!IsAlive(h[kTurret]) || EnemyWithin(h[kTurret], 200.0f)) {
            for (int k = 0; k < 3; ++k) {
                // Choice 2 gives a tank and the others give fighters, each at that patrol's spawn
                // for the choice.
                const int choice = i[kPatrolChoice1 + k] & 3;
                h[kPatrol1 + k] = BuildObject(choice == 2 ? "svtank" : "svfigh", 2, kSpawn[k][choice]);
                Patrol(h[kPatrol1 + k], kPath[k], 1);
            }
            b[kPatrols] = true;
        }
        return;
    }
    // Checks run every 2 s, starting 30 s after start-up.
    if (now < f[kPatrolCheck]) return;
    f[kPatrolCheck] = now + 2.0f;
    for (int k = 0; k < 3; ++k) {
        // Each patrol is reinforced only once, when it has an enemy within 450 m. Patrol 1 gets a
        // tank and the others get fighters, built at the patrol craft.
        if (b[kReinforced1 + k] || !IsAlive(h[kPatrol1 + k]) || !EnemyWithin(h[kPatrol1 + k], 450.0f)) continue;
        h[kReinforcement1 + k] = BuildObjectAtObject(k == 0 ? "svtank" : "svfigh", 2, h[kPatrol1 + k]);
        Patrol(h[kReinforcement1 + k], kPath[k], 1);
        b[kReinforced1 + k] = true;
    }
}

void Misn06Mission::Opening(float now) {
    if (!b[kOpening]) return;
    // Called each frame of the opening, as are the heals of 50 per frame to the five platoon
    // craft.
    CameraPathObject("openingcampath", 1000, 500, h[kPlatoon1]);
    for (int k = 0; k < 5; ++k) Heal(h[kPlatoon1 + k], 50.0f);
    if (now > f[kOpeningEnd] || CameraCancelled()) {
        StopVoice(h[kOpeningVoice]);
        CameraFinish();
        // The scene's craft are removed and their handles zeroed, so later code finds no object in
        // those slots.
        for (int k = 0; k < 4; ++k) RemoveObject(h[kSvu1 + k]);
        for (int k = 0; k < 5; ++k) RemoveObject(h[kPlatoon1 + k]);
        for (int k = 0; k < 4; ++k) h[kSvu1 + k] = 0;
        for (int k = 0; k < 5; ++k) h[kPlatoon1 + k] = 0;
        b[kOpening] = false;
        b[kOpeningDone] = true;
    }
}

// Called twice per Step, so a change flagged by any stage is posted in the same frame. Later
// stages are posted first, with their earlier objectives shown in green.
void Misn06Mission::Refresh() {
    if (!b[kRefresh]) return;
    b[kRefresh] = false;
    ClearObjectives();
    auto post = [](const char* name, MissionColour colour) {
        AddObjective(name, Mission_Services().colour(colour), 8.0f);
    };
    const bool three = b[kStp1] && b[kStp8] && b[kStp3];
    if (b[kPad]) {
        post("misn0606.otf", MissionColour::White);
        post("misn0605.otf", MissionColour::Green);
        post("misn0604.otf", MissionColour::Green);
    }
    if (b[kCountdown] && !b[kPad]) {
        post("misn0605.otf", MissionColour::White);
        post("misn0604.otf", MissionColour::Green);
    }
    if (three && !b[kWingmenDown]) post("misn0604.otf", MissionColour::White);
    if (b[kBuildingBriefing] && !three) {
        post("misn0603.otf", MissionColour::White);
        post("misn0602.otf", MissionColour::Green);
        post("misn0601.otf", MissionColour::Green);
    }
    if ((b[kReached] || b[kInspected]) && !b[kBuildingBriefing]) {
        post("misn0602.otf", MissionColour::White);
        post("misn0601.otf", MissionColour::Green);
    }
    if (b[kApproach] && !b[kReached] && !b[kInspected]) post("misn0601.otf", MissionColour::White);
    // "misn0600.otf" is shown only until the building briefing starts.
    if (!b[kBuildingBriefing]) post("misn0600.otf", MissionColour::White);
}

// The approach, the building reached and its camera, the inspection.
void Misn06Mission::Building(float now) {
    // The approach voice plays once the user is within 1000 m. The first nag is due 60 s later.
    if (!b[kApproach] && Distance(h[kUser], h[kBuilding]) < 1000.0f) {
        h[kApproachVoice] = Voice("misn0602.wav");
        f[kApproachNag] = now + 60.0f;
        b[kApproach] = true;
    }
    if (b[kApproach] && !b[kMarked] && VoiceDone(h[kApproachVoice])) {
        SetObjectiveOn(h[kBuilding]);
        SetLabelSprite(h[kBuilding], "Object");
        b[kRefresh] = true;
        b[kMarked] = true;
    }
    // Two nags come 20 s apart, and the third one due loses instead. For example, an approach at
    // time t gives nags after t + 60 and t + 80 and a loss after t + 100, unless the building is
    // reached or inspected first.
    if (b[kApproach] && !b[kReached] && !b[kInspected] && now > f[kApproachNag]) {
        if (i[kApproachNags] < 2) {
            Voice("misn0690.wav");
            ++i[kApproachNags];
            f[kApproachNag] = now + 20.0f;
        } else {
            Lose({"misn0694.wav"}, 1);
            return;
        }
    }
    // Reaching also starts the building camera, which runs until both reach voices end.
    if (!b[kReached] && Distance(h[kUser], h[kBuilding]) < 125.0f) {
        h[kReachVoice1] = Voice("misn0603.wav");
        h[kReachVoice2] = Voice("misn0604.wav");
        SetObjectiveOff(h[kBuilding]);
        CameraReady();
        b[kBuildingCam] = true;
        f[kReachNag] = now + 20.0f;
        b[kReached] = true;
    }
    if (b[kBuildingCam]) {
        // The camera climbs by a fixed amount each frame, not each second.
        CameraPathObject("cam1path", i[kCameraHeight], 1000, h[kBuilding]);
        i[kCameraHeight] += 15;
        if ((VoiceDone(h[kReachVoice1]) && VoiceDone(h[kReachVoice2])) || CameraCancelled()) {
            CameraFinish();
            StopVoice(h[kReachVoice1]);
            StopVoice(h[kReachVoice2]);
            b[kRefresh] = true;
            b[kBuildingCam] = false;
        }
    }
    // The reach nags come 20 s after reaching, then 10 s later, and the third one due loses with
    // debriefing 2.
    if (b[kReached] && !b[kInspected] && now > f[kReachNag]) {
        if (i[kReachNags] < 2) {
            Voice("misn0691.wav");
            ++i[kReachNags];
            f[kReachNag] = now + 10.0f;
        } else {
            Lose({"misn0694.wav"}, 2);
            return;
        }
    }
    // The "obheph" information panel counts as inspection even if the building was never reached.
    if (!b[kInspected] && IsInfo("obheph")) {
        SetObjectiveOff(h[kBuilding]);
        b[kRefresh] = true;
        f[kBriefingDue] = now + 5.0f;
        b[kInspected] = true;
    }
    if (b[kInspected] && !b[kBuildingBriefing] && now > f[kBriefingDue]) {
        h[kBriefingVoice] = Voice("misn0605.wav");
        f[kBuildingsNag] = now + 80.0f;
        b[kBuildingBriefing] = true;
        b[kRefresh] = true;
    }
    // The starport marker appears only after the briefing voice ends.
    if (b[kBuildingBriefing] && !b[kStarport] && VoiceDone(h[kBriefingVoice])) {
        SetObjectiveOff(h[kGeyser]);
        h[kStarportH] = BuildObject("apcamr", 1, "cam1spawn");
        SetLabelSprite(h[kStarportH], "Starport");
        b[kStarport] = true;
    }
}

// The three buildings: their approach, the scan reminders, their inspection.
void Misn06Mission::Buildings(float now) {
    if (!b[kTurretWarned] && Distance(h[kUser], h[kTurretTank]) < 420.0f) {
        Voice("misn0636.wav");
        b[kTurretWarned] = true;
    }
    // Coming within 200 m of the third building starts the scan nags 20 s later.
    if (!b[kNearStp33] && Distance(h[kUser], h[kStp33]) < 200.0f) {
        Voice("misn0608.wav");
        f[kScanNag] = now + 20.0f;
        b[kNearStp33] = true;
    }
    if (!b[kStp1] && IsInfo("obstp1")) b[kStp1] = true;
    if (!b[kStp8] && IsInfo("obstp8")) b[kStp8] = true;
    if (!b[kStp3] && IsInfo("obstp3")) b[kStp3] = true;
    const bool three = b[kStp1] && b[kStp8] && b[kStp3];
    // A nag comes every 15 s. The count is tested before the time, so after the fourth nag the
    // loss comes on the very next frame if any scan is still missing.
    if (b[kNearStp33] && !three) {
        if (i[kScanNags] >= 4) {
            Lose({"misn0694.wav"}, 6);
            return;
        }
        if (now > f[kScanNag]) {
            Voice("misn0654.wav");
            ++i[kScanNags];
            f[kScanNag] = now + 15.0f;
        }
    }
    // While the user has not gone near the third building, nags come 80 s after the briefing and
    // then every 40 s. The fourth one due loses with debriefing 3.
    if (b[kBuildingBriefing] && !b[kNearStp33] && now > f[kBuildingsNag]) {
        if (i[kBuildingsNags] < 3) {
            Voice("misn0695.wav");
            ++i[kBuildingsNags];
            f[kBuildingsNag] = now + 40.0f;
        } else {
            Lose({"misn0694.wav"}, 3);
            return;
        }
    }
    if (three && !b[kThree]) {
        h[kThreeVoice1] = Voice("misn0650.wav");
        h[kThreeVoice1 + 1] = Voice("misn0606.wav");
        h[kThreeVoice1 + 2] = Voice("misn0607.wav");
        b[kThree] = true;
    }
    // The objectives refresh only after all three voices have ended.
    if (b[kThree] && !b[kThreeRefreshed] && VoiceDone(h[kThreeVoice1]) && VoiceDone(h[kThreeVoice1 + 1]) &&
        VoiceDone(h[kThreeVoice1 + 2])) {
        b[kRefresh] = true;
        b[kThreeRefreshed] = true;
    }
}

void Misn06Mission::Wingmen(float now) {
    // From 20 s after start-up, every 1.5 s, both wingmen take on the first enemy found within 410
    // m of wingman 1, and then the search stops.
    if (!b[kWingTarget] && now > f[kWingSearch]) {
        f[kWingSearch] = now + 1.5f;
        const uint32_t enemy = GetNearestEnemy(h[kWing1]);
        if (enemy && Distance(enemy, h[kWing1]) < 410.0f) {
            for (int k : {kWing1, kWing2}) {
                Attack(h[k], enemy, 1);
                SetIndependence(h[k], 1);
            }
            h[kWingTargetH] = enemy;
            b[kWingTarget] = true;
        }
    }
    // If the wingmen have not engaged by the time all three scans are done, they turn on the user.
    if (b[kThree] && !b[kWingTarget]) {
        for (int k : {kWing1, kWing2}) {
            Attack(h[k], h[kUser], 1);
            SetIndependence(h[k], 1);
        }
        h[kWingTargetH] = h[kUser];
        b[kWingTarget] = true;
    }
    // Waits for the third voice to end and for a wingman to be within 400 m of "cam1spawn"; until
    // then it is checked each frame.
    if (!b[kWingScene] && b[kThree] && VoiceDone(h[kThreeVoice1 + 2])) {
        bool near = false;
        for (int k : {kWing1, kWing2})
            if (IsAlive(h[k]) && GetDistanceToPath(h[k], "cam1spawn", 0) < 400.0f) near = true;
        if (near) {
            h[kWingVoice] = Voice("misn0611.wav");
            CameraReady();
            b[kWingCam] = true;
            b[kWingScene] = true;
        }
    }
    if (b[kWingCam]) {
        CameraObject(h[kWing1], 300, 100, -900, h[kWing1]);
        if (VoiceDone(h[kWingVoice]) || CameraCancelled()) {
            CameraFinish();
            b[kWingCam] = false;
        }
    }
    // Once both wingmen are dead after the scans, the pad briefing is set for 50 s and the three
    // waves for 60, 180 and 300 s later.
    if (b[kThree] && !b[kWingmenDown] && !IsAlive(h[kWing1]) && !IsAlive(h[kWing2])) {
        Voice("misn0612.wav");
        Voice("misn0613.wav");
        f[kPadBriefing] = now + 50.0f;
        f[kWave1Time] = now + 60.0f;
        f[kWave1Time + 1] = now + 180.0f;
        f[kWave1Time + 2] = now + 300.0f;
        b[kWingmenDown] = true;
    }
    for (int w = 0; w < 3; ++w) {
        if (b[kWave1 + w] || now <= f[kWave1Time + w]) continue;
        // The flag is set before the recycler test, so a wave due while the enemy recycler is dead
        // is skipped for good.
        b[kWave1 + w] = true;
        if (!IsAlive(h[kEnemyRecycler])) continue;
        static const char* const kWave[3] = {"svfigh", "svtank", "svfigh"};
        for (int k = 0; k < 3; ++k) {
            // Wave w uses three slots from kWave1First + 3w, so wave 2 fills slots 3 to 5.
            const int slot = kWave1First + 3 * w + k;
            h[slot] = BuildObjectAtObject(kWave[k], 2, h[kEnemyRecycler]);
            Attack(h[slot], h[kRecycler], 1);
            SetIndependence(h[slot], 1);
        }
    }
}

void Misn06Mission::Briefing(float now) {
    if (!b[kBriefing] && now > f[kPadBriefing]) {
        h[kPadVoice1] = Voice("misn0614.wav");
        h[kPadVoice2] = Voice("misn0628.wav");
        // All times count from the pad briefing: reminders after 810, 1110 and 1260 s, the
        // time-out after 1410 s and the simulation after 390 s.
        f[kReminder1Time] = now + 810.0f;
        f[kReminder1Time + 1] = now + 1110.0f;
        f[kReminder1Time + 2] = now + 1260.0f;
        f[kTimeout] = now + 1410.0f;
        f[kSimTime] = now + 390.0f;
        b[kRefresh] = true;
        b[kBriefing] = true;
    }
    // The countdown starts only after both briefing voices have ended.
    if (b[kBriefing] && !b[kCountdown] && VoiceDone(h[kPadVoice1]) && VoiceDone(h[kPadVoice2])) {
        ScriptEvents_StartTimerUp(540, 362, 180);
        SetObjectiveOn(h[kLaunchPad]);
        b[kRefresh] = true;
        b[kCountdown] = true;
    }
}

void Misn06Mission::Simulation(float now) {
    // While an enemy is within 400 m of the user, the start is retried each frame.
    if (!b[kSimulation] && !b[kPad] && now > f[kSimTime]) {
        const uint32_t enemy = GetNearestEnemy(h[kUser]);
        if (!enemy || Distance(enemy, h[kUser]) > 400.0f) {
            char spawn[16];
            for (int k = 0; k < 10; ++k) {
                std::snprintf(spawn, sizeof spawn, "sim%d", k + 1);
                // Team 3 craft: sim1 to sim5 are tanks in slots 0 to 4, and sim6 to sim10 are
                // fighters in slots 5 to 9.
                h[kSim1 + k] = BuildObject(k < 5 ? "avtank" : "avfigh", 3, spawn);
                Goto(h[kSim1 + k], "simpoint5", 1);
            }
            CameraReady();
            static const char* const kVoices[5] = {"misn0631.wav", "misn0642.wav", "misn0643.wav", "misn0644.wav",
                                                   "misn0645.wav"};
            for (int k = 0; k < 5; ++k) h[kSimVoice1 + k] = Voice(kVoices[k]);
            ScriptEvents_HideTimer();
            b[kSimCam] = true;
            b[kSimulation] = true;
        }
    }
    if (!b[kSimCam]) return;
    CameraObject(h[kSim1 + 4], 0, 1000, -4000, h[kSim1 + 4]);
    // The craft regroup once the fourth voice has ended.
    if (!b[kSimResent] && VoiceDone(h[kSimVoice1 + 3])) {
        // Tanks 1 to 5 are slots 0 to 4, fighters 1 to 5 slots 5 to 9.
        for (int k : {0, 1, 3, 6}) Goto(h[kSim1 + k], "simpoint1", 1);
        for (int k : {2, 5, 9}) Goto(h[kSim1 + k], "simpoint3", 1);
        for (int k : {4, 7, 8}) Goto(h[kSim1 + k], "simpoint5", 1);
        b[kSimResent] = true;
    }
    bool allDone = true;
    for (int k = 0; k < 5; ++k) allDone = allDone && VoiceDone(h[kSimVoice1 + k]);
    // Ends when all five voices have finished or the scene is cancelled; the craft are then
    // removed and the timer is stopped and hidden.
    if (allDone || CameraCancelled()) {
        CameraFinish();
        for (int k = 0; k < 5; ++k) StopVoice(h[kSimVoice1 + k]);
        for (int k = 0; k < 10; ++k) {
            RemoveObject(h[kSim1 + k]);
            h[kSim1 + k] = 0;
        }
        ScriptEvents_StopTimer();
        ScriptEvents_HideTimer();
        b[kSimCam] = false;
    }
}

// Clears kCcaPlatoon so that Platoon can build a fresh platoon around this fighter, and sets
// kCcaFighterOut so that Platoon runs at all.
uint32_t Misn06Mission::CcaFighter() {
    h[kCcaFighter] = BuildObject("svfigh", 2, "ccaplatoonspawn");
    Attack(h[kCcaFighter], h[kRecycler], 1);
    b[kCcaPlatoon] = false;
    b[kCcaFighterOut] = true;
    return h[kCcaFighter];
}

void Misn06Mission::LaunchPad(float now) {
    if (b[kBriefing] && !b[kPad]) {
        for (int k = 0; k < 3; ++k) {
            // Each reminder plays once after its time, and never after the enemy recycler has been
            // visited.
            if (b[kRecyclerVisited] || b[kReminder1 + k] || now <= f[kReminder1Time + k]) continue;
            static const char* const kReminder[3] = {"misn0632.wav", "misn0633.wav", "misn0634.wav"};
            Voice(kReminder[k]);
            b[kReminder1 + k] = true;
        }
        // A visit means coming within 250 m of the enemy recycler.
        if (!b[kRecyclerVisited] && Distance(h[kUser], h[kEnemyRecycler]) < 250.0f) {
            Voice("misn0638.wav");
            f[kRecyclerCheck] = now + 120.0f;
            b[kRecyclerVisited] = true;
        }
        // The visit is checked once, 120 s after it.
        bool late = false;
        if (b[kRecyclerVisited] && now > f[kRecyclerCheck]) {
            late = Distance(h[kUser], h[kLaunchPad]) > 400.0f;
            // Moving the time far off makes this check run only once.
            f[kRecyclerCheck] = 1e12f;
        }
        // Loses with debriefing 4 if the user is more than 400 m from the pad 120 s after the
        // visit, or if the time-out passes with no visit.
        if (late || (!b[kRecyclerVisited] && now > f[kTimeout])) {
            Lose({"misn0635.wav", "misn0646.wav", "misn0651.wav"}, 4);
            return;
        }
    }
    // The "sblpad" information panel counts as inspecting the pad, and the pad briefing follows 2
    // s later.
    if (!b[kPad] && IsInfo("sblpad")) {
        ScriptEvents_HideTimer();
        SetObjectiveOff(h[kLaunchPad]);
        f[kPadDelay] = now + 2.0f;
        b[kPad] = true;
    }
    if (b[kPad] && !b[kPadBriefed] && b[kRecyclerVisited] && now > f[kTimeout] && !b[kNoPadFighter]) {
        // The time-out came inside the pad's delay: the late platoon fighter instead.
        Voice("misn0635.wav");
        Voice("misn0648.wav");
        CcaFighter();
        b[kNoPadFighter] = true;
    }
    if (b[kPad] && !b[kPadBriefed] && now > f[kPadDelay]) {
        Voice("misn0629.wav");
        Voice("misn0630.wav");
        if (!b[kNoPadFighter]) {
            // Before the third reminder's time, the fighter comes at once; after it, the fighter
            // comes 30 s later.
            if (now <= f[kReminder1Time + 2]) {
                CcaFighter();
                if (!b[kSimulation]) Voice("misn0647.wav");
            } else {
                f[kLateFighterTime] = now + 30.0f;
                b[kLateFighter] = true;
            }
        }
        // Sets every time in the enum range from the reminders to the time-out far off, so no
        // reminder or time-out fires after the pad briefing.
        for (int k = kReminder1Time; k <= kTimeout; ++k) f[k] = 1e12f;
        b[kRefresh] = true;
        b[kPadBriefed] = true;
        b[kPickup] = true;
    }
    if (b[kLateFighter] && now > f[kLateFighterTime]) {
        Voice("misn0635.wav");
        CcaFighter();
        b[kLateFighter] = false;
    }
}

void Misn06Mission::Pickup(float now) {
    if (!b[kPickup] || b[kWon]) return;
    // A dead or missing pickup marker is rebuilt at the same site chosen in Setup.
    if (!IsAlive(h[kDustOff])) {
        static const char* const kSites[4] = {"bugout1", "bugout2", "bugout3", "bugout4"};
        h[kDustOff] = BuildObject("apcamr", 1, kSites[i[kPickupSite] & 3]);
        SetLabelSprite(h[kDustOff], "Dust Off");
    }
    // Both the recycler and the user must be within 100 m of the marker. Success follows 5 s
    // later.
    if (Distance(h[kRecycler], h[kDustOff]) < 100.0f && Distance(h[kUser], h[kDustOff]) < 100.0f) {
        Voice("misn0649.wav");
        SucceedMission(now + 5.0f, "misn06w1.des");
        b[kRefresh] = true;
        b[kWon] = true;
    }
}

void Misn06Mission::Platoon() {
    if (!b[kCcaFighterOut]) return;
    uint32_t* const platoon = &h[kCcaFirst];
    // A platoon of four fighters and four tanks is built at the fighter once it comes within 410 m
    // of an enemy.
    if (!b[kCcaPlatoon] && IsAlive(h[kCcaFighter]) && EnemyWithin(h[kCcaFighter], 410.0f)) {
        for (int k = 0; k < 8; ++k) {
            platoon[k] = BuildObjectAtObject(k < 4 ? "svfigh" : "svtank", 2, h[kCcaFighter]);
            Attack(platoon[k], h[kRecycler], 1);
            SetIndependence(platoon[k], 1);
        }
        b[kCcaPlatoon] = true;
    }
    // Once the fighter and all eight platoon craft are dead, one more fighter is sent, and only
    // once. Because CcaFighter clears kCcaPlatoon, that fighter can bring a second platoon.
    if (!b[kCcaPlatoon] || b[kCcaRebuilt] || IsAlive(h[kCcaFighter])) return;
    for (int k = 0; k < 8; ++k)
        if (IsAlive(platoon[k])) return;
    CcaFighter();
    b[kCcaRebuilt] = true;
}

void Misn06Mission::Step() {
    const float now = Clock_GetTime();
    h[kUser] = GetPlayerHandle();
    if (!b[kStarted]) {
        StartUp(now);
        return;
    }
    // After a loss, no stage but the opening runs again. The debriefing is named from the number
    // Lose stored, once the last loss voice ends.
    if (b[kLost]) {
        // A loss waits for its last voice; an opening under way still ends as it would.
        Opening(now);
        if (!b[kEnded] && VoiceDone(h[kLostVoice])) {
            char name[16];
            std::snprintf(name, sizeof name, "misn06l%d.des", i[kLostDebriefing]);
            FailMission(now, name);
            b[kEnded] = true;
        }
        return;
    }
    // Healed by 10000 every frame.
    for (int k : {kStp25, kStp10, kStp33}) Heal(h[k], 10000.0f);
    Patrols(now);
    Opening(now);
    // Checked before the stages, so a dead recycler ends the frame with debriefing 5.
    if (!b[kRecyclerDead] && !IsAlive(h[kRecycler])) {
        b[kRecyclerDead] = true;
        Lose({"misn0653.wav", "misn0651.wav"}, 5);
        return;
    }
    Refresh();
    Building(now);
    // Each check stops the rest of the frame as soon as a stage has called Lose.
    if (b[kLost]) return;
    Buildings(now);
    if (b[kLost]) return;
    Wingmen(now);
    Briefing(now);
    Simulation(now);
    LaunchPad(now);
    if (b[kLost]) return;
    Pickup(now);
    Platoon();
    Refresh();
}

// Registered under the same name GetFactory looks up.
void Missions_InstallMisn06() {
    Registration_SetCreate("Misn06Mission", []() -> sObject* { return new Misn06Mission; });
}
