/*
 * Scripts the third campaign map: hold a command tower and solar array against timed enemy waves,
 * then, once no enemy tanks or fighters remain near the user, show an enemy base, escort two
 * transports to a launch pad, and play a closing camera sequence that ends in success. Every piece
 * of state lives in the flags, floats and handles arrays, indexed by the class's enum slots. Step
 * refreshes the clock and the user's handle, then calls each phase in a fixed order. Each phase is
 * gated by flags, so a phase can act in the same step on what an earlier one set. Some handle
 * slots are reused: the enemy base's first three slots later hold the closing tanks.
 */
#include "missions/campaign1/misn03mission.h"

#include <initializer_list>

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "missions/scriptevents.h"

namespace {

// Seconds each posted objective line stays on the panel.
constexpr float kObjectiveSeconds = 8.0f;

void Post(const char* name, MissionColour colour) {
    AddObjective(name, Mission_Services().colour(colour), kObjectiveSeconds);
}

// Turns the objective marker on for the handle and gives it a display name.
void Mark(uint32_t handle, const char* name) {
    SetObjectiveOn(handle);
    SetObjectiveName(handle, name);
}

// Both helpers skip dead or missing objects, so they can sweep slots whose units may already be
// gone.
void RemoveIfAlive(uint32_t& handle) {
    if (IsAlive(handle)) RemoveObject(handle);
}

void DamageIfAlive(uint32_t& handle, float amount) {
    if (IsAlive(handle)) Damage(handle, amount);
}

// The map objects the script keeps, by label.
struct MapObject {
    int slot;
    const char* label;
};
// Setup copies each label's handle into its slot. The three crates fill consecutive slots starting
// at kCrate1, so the two slots after kCrate1 must be free for them.
constexpr MapObject kMapObjects[] = {
    {Misn03Mission::kRecycler, "avrec3-1_recycler"}, {Misn03Mission::kScav1, "scav1"},
    {Misn03Mission::kScav2, "scav2"},                {Misn03Mission::kFighter1, "svfigh1"},
    {Misn03Mission::kFighter2, "svfigh2"},           {Misn03Mission::kEnemyTurret1, "enemyturret_1"},
    {Misn03Mission::kEnemyTurret2, "enemyturret_2"}, {Misn03Mission::kEnemyTurret3, "enemyturret_3"},
    {Misn03Mission::kEnemyTurret4, "enemyturret_4"}, {Misn03Mission::kGeyser1, "geyser1"},
    {Misn03Mission::kTower, "solar1"},               {Misn03Mission::kArray, "solar2"},
    {Misn03Mission::kSolar3, "solar3"},              {Misn03Mission::kSolar4, "solar4"},
    {Misn03Mission::kLaunchPad, "launch_pad"},       {Misn03Mission::kBuild1, "build1"},
    {Misn03Mission::kBuild3, "build3"},              {Misn03Mission::kBuild4, "build4"},
    {Misn03Mission::kBuild5, "build5"},              {Misn03Mission::kHangar, "hanger"},
    {Misn03Mission::kCamGeyser, "cam_geyser"},       {Misn03Mission::kShotGeyser, "shot_geyser"},
    {Misn03Mission::kBox1, "box1"},                  {Misn03Mission::kCrate1, "crate1"},
    {Misn03Mission::kCrate1 + 1, "crate2"},          {Misn03Mission::kCrate1 + 2, "crate3"},
};

}  // namespace

Misn03Mission::Misn03Mission() {
    UseArrays(flags, floats, handles, {}, ints);
    Reset();
}

const FactoryReg* Misn03Mission::GetFactory() const { return Factory_Find("Misn03Mission"); }

// The closing camera starts high; one turret and one fighter counted; the map's objects, which a
// mission file loads ahead of the mission.
void Misn03Mission::Setup() {
    // Runs for a new mission loaded from a file. cameraHeight is the closing camera's starting
    // height and drops by 15 each step in Closing.
    cameraHeight = 4000;
    turretCount = 1;
    fighterCount = 1;
    for (const MapObject& o : kMapObjects) handles[o.slot] = GetHandle(o.label);
}

// Keeps the units the user builds so the closing can remove them. A new avturr takes the first of
// the 10 kUserTurret slots whose handle no longer resolves to an object, and an avscav takes the
// first of the 4 kUserScav slots. When every slot is taken the unit is not kept, but the base
// class still receives every object.
void Misn03Mission::AddObject(GameObject* object) {
    const uint32_t handle = object ? object->GetObjHandle() : 0;
    auto keep = [&](int first, int count) {
        for (int k = first; k < first + count; ++k)
            if (!GameObject::FromHandle(handles[k])) {
                handles[k] = handle;
                return;
            }
    };
    if (handle && IsOdf(handle, "avturr")) keep(kUserTurret, 10);
    else if (handle && IsOdf(handle, "avscav")) keep(kUserScav, 4);
    ScriptMission::AddObject(object);
}

// Keeps the id of the most recent voice, so the end of either camera scene can stop it.
void Misn03Mission::Voice(const char* name) { latestVoice = ScriptEvents_PlayVoice(name); }

// Runs on the first step and arms every timer from now. For example, the first wave comes at
// now+200 s, the third wave and the reinforcements both at now+430 s, and the enemy count starts
// at now+530 s.
void Misn03Mission::Begin() {
    SetScrap(1, 8);
    SetPilot(1, 10);
    Mark(handles[kTower], "Command Tower");
    Mark(handles[kArray], "Solar Array");
    Goto(handles[kRecycler], "recycle_point", 1);
    ClearObjectives();
    Post("misn0301.otf", MissionColour::White);
    floats[kWave1Time] = now_ + 200.0f;
    floats[kWave2Time] = now_ + 310.0f;
    floats[kWave3Time] = now_ + 430.0f;
    floats[kCountTime] = now_ + 530.0f;
    floats[kReinforceTime] = now_ + 430.0f;
    floats[kRepair] = now_ + 1.0f;
    floats[kTurretCountTime] = now_ + 60.0f;
    flags[kStarted] = true;
}

// The tower's repair, the opening, the two starting fighters and the turret count.
void Misn03Mission::Defence() {
    uint32_t& tower = handles[kTower];
    // While the tower stands and the closing attack has not begun, the tower regains 50 health
    // once a second. After kTowerAttack, the scripted damage is no longer undone.
    if (IsAlive(tower) && !flags[kTowerAttack] && now_ > floats[kRepair]) {
        if (GameObject* object = GameObject::FromHandle(tower)) object->AddHealth(50.0f);
        floats[kRepair] = now_ + 1.0f;
    }
    if (!flags[kOpeningVoice]) {
        Voice("misn0311.wav");
        flags[kOpeningVoice] = true;
    }
    // Measures to point 0 of recycle_point. Within 50 of it, the recycler is halted once.
    if (!flags[kRecyclerStopped] && GetDistanceToPath(handles[kRecycler], "recycle_point", 0) < 50.0f) {
        Stop(handles[kRecycler], 0);
        flags[kRecyclerStopped] = true;
    }
    uint32_t& fighter1 = handles[kFighter1];
    uint32_t& fighter2 = handles[kFighter2];
    if (!flags[kFightersSent]) {
        Attack(fighter1, tower, 1);
        Attack(fighter2, tower, 1);
        flags[kFightersSent] = true;
    }
    // Acts on whichever starting fighter dies first: the other retreats, and the follow-up message
    // waits 13 s (fighter1 lost) or 10 s (fighter2 lost). If both die in the same step, the
    // fighter1 branch is taken.
    if (!flags[kFighterLost]) {
        if (!IsAlive(fighter1)) {
            Retreat(fighter2, "retreat_path", 1);
            floats[kFollowUpTime] = now_ + 13.0f;
            flags[kFighterLost] = true;
        } else if (!IsAlive(fighter2)) {
            Retreat(fighter1, "retreat_path", 1);
            floats[kFollowUpTime] = now_ + 10.0f;
            flags[kFighterLost] = true;
        }
    }
    if (flags[kFighterLost] && !flags[kFollowUp] && now_ > floats[kFollowUpTime]) {
        Voice("misn0312.wav");
        ClearObjectives();
        Post("misn0302.otf", MissionColour::White);
        Post("misn0301.otf", MissionColour::White);
        flags[kFollowUp] = true;
    }
    // From 60 s on, every 5 s, counts team 1 avturr within 200 of the tower. Four or more mark the
    // turret objective done for good, and the count stops once the tower is gone.
    if (!flags[kTurretsStand] && IsAlive(tower) && now_ > floats[kTurretCountTime]) {
        floats[kTurretCountTime] = now_ + 5.0f;
        turretCount = CountUnitsNearObject(tower, 200.0f, 1, "avturr");
        if (turretCount > 3) {
            ClearObjectives();
            Post("misn0302.otf", MissionColour::Green);
            Post("misn0301.otf", MissionColour::White);
            flags[kTurretsStand] = true;
        }
    }
}

// Three timed enemy waves come from spawn_scrap1, each built once when its time passes.
void Misn03Mission::Waves() {
    uint32_t& tower = handles[kTower];
    if (!flags[kWave1] && now_ > floats[kWave1Time]) {
        handles[kWave1A] = BuildObject("svfigh", 2, "spawn_scrap1");
        handles[kWave1B] = BuildObject("svfigh", 2, "spawn_scrap1");
        Attack(handles[kWave1A], tower, 1);
        GotoObject(handles[kWave1B], tower, 1);
        flags[kWave1] = true;
    }
    if (!flags[kWave2] && now_ > floats[kWave2Time]) {
        handles[kWave2A] = BuildObject("svfigh", 2, "spawn_scrap1");
        handles[kWave2B] = BuildObject("svfigh", 2, "spawn_scrap1");
        Attack(handles[kWave2A], tower, 1);
        Attack(handles[kWave2B], tower, 1);
        // Wave two also sends the surviving starting fighters at scav1, whether or not scav1 still
        // lives.
        for (int k : {kFighter1, kFighter2})
            if (IsAlive(handles[k])) Attack(handles[k], handles[kScav1], 1);
        flags[kFightersOnScavengers] = true;
        flags[kWave2] = true;
    }
    if (!flags[kWave3] && now_ > floats[kWave3Time]) {
        const uint32_t apc = handles[kWave3Apc] = BuildObject("svapc", 2, "spawn_scrap1");
        handles[kWave3Tank] = BuildObject("svtank", 2, "spawn_scrap1");
        const uint32_t fighter = handles[kWave3Fighter] = BuildObject("svfigh", 2, "spawn_scrap1");
        // The APC attacks the first of recycler, solar3 and solar4 still alive. If none lives, it
        // gets no order.
        for (int k : {kRecycler, kSolar3, kSolar4})
            if (IsAlive(handles[k])) {
                Attack(apc, handles[k], 1);
                break;
            }
        Attack(handles[kWave3Tank], handles[kArray], 1);
        // With both scavengers gone, the fighter gets no order.
        if (IsAlive(handles[kScav1])) Attack(fighter, handles[kScav1], 1);
        else if (IsAlive(handles[kScav2])) Attack(fighter, handles[kScav2], 1);
        flags[kWave3OnScavengers] = true;
        flags[kWave3] = true;
    }
}

// The reinforcements built at 430 s travel to the array. Each halts separately once within 75 of
// it.
void Misn03Mission::Reinforcements() {
    uint32_t& first = handles[kReinforcement1];
    uint32_t& second = handles[kReinforcement2];
    uint32_t& array = handles[kArray];
    if (!flags[kReinforcements] && now_ > floats[kReinforceTime]) {
        first = BuildObject("avfigh", 1, "spawn_scrap2");
        second = BuildObject("avtank", 1, "spawn_scrap2");
        Voice("misn0314.wav");
        GotoObject(first, array, 0);
        GotoObject(second, array, 0);
        flags[kReinforcements] = true;
    }
    if (!flags[kReinforcements]) return;
    if (!flags[kReinforcement1Stopped] && IsWithin(first, array, 75.0f)) {
        Stop(first, 0);
        flags[kReinforcement1Stopped] = true;
    }
    if (!flags[kReinforcement2Stopped] && IsWithin(second, array, 75.0f)) {
        Stop(second, 0);
        flags[kReinforcement2Stopped] = true;
    }
    // Runs once only: the first reinforcement found within 50 of the user is sent back toward the
    // array. The second is not checked in that step.
    if (!flags[kReinforcementResent]) {
        for (uint32_t* craft : {&first, &second})
            if (IsWithin(*craft, handles[kUser], 50.0f)) {
                GotoObject(*craft, array, 0);
                flags[kReinforcementResent] = true;
                break;
            }
    }
}

// The enemy count, the enemy-base scene and its end: the transports.
void Misn03Mission::EnemyBase() {
    // From 530 s on, once a second, counts team 2 tanks and fighters within 500 of the user. Here
    // turretCount holds the tank count, overwriting Defence's turret figure. When both counts are
    // zero the area is clear, and the scene below starts in the same step.
    if (!flags[kClear] && now_ > floats[kCountTime]) {
        floats[kCountTime] = now_ + 1.0f;
        turretCount = CountUnitsNearObject(handles[kUser], 500.0f, 2, "svtank");
        fighterCount = CountUnitsNearObject(handles[kUser], 500.0f, 2, "svfigh");
        if (turretCount == 0 && fighterCount == 0) {
            Voice("misn0305.wav");
            flags[kClear] = true;
        }
    }
    // kBase and the four slots after it hold the enemy base. Closing later reuses the first three
    // for its own tanks.
    uint32_t* base = &handles[kBase];
    if (flags[kClear] && !flags[kEnemyBaseBuilt]) {
        CameraReady();
        floats[kBaseCameraEnd] = now_ + 14.5f;
        floats[kStrikeTime] = now_ + 7.5f;
        base[0] = BuildObject("svrecy", 2, "recy_spawn");
        base[1] = BuildObject("svmuf", 2, "muf_spawn");
        base[2] = BuildObject("svtank", 2, "tank1_spawn");
        base[3] = BuildObject("svtank", 2, "tank2_spawn");
        base[4] = BuildObject("svfigh", 2, "fighter1_spawn");
        // The four soldiers alternate between the two spawn points.
        const char* const guys[4] = {"guy1_spawn", "guy2_spawn", "guy1_spawn", "guy2_spawn"};
        for (int k = 0; k < 4; ++k) handles[kSoldier + k] = BuildObject("sssold", 2, guys[k]);
        Defend(base[0], 1);
        Goto(base[1], "tank1_spawn", 1);
        Goto(base[2], "that_path", 1);
        Goto(base[3], "cool_path", 1);
        Goto(base[4], "cool_path", 1);
        for (int k = 0; k < 4; ++k) Goto(handles[kSoldier + k], "guy_spot", 1);
        flags[kEnemyBaseBuilt] = true;
    }
    // Repeats the camera call on every step of the scene. At 7.5 s, two extra fighters appear
    // once.
    if (flags[kEnemyBaseBuilt] && !flags[kEnemyBaseDone]) {
        CameraPathObject("movie_path", 175, 850, base[0]);
        Defend(base[0], 1);
        flags[kEnemyBaseCamera] = true;
        if (now_ > floats[kStrikeTime]) {
            handles[kBaseFighterA] = BuildObject("svfigh", 2, "muf_spawn");
            handles[kBaseFighterB] = BuildObject("svfigh", 2, "muf_spawn");
            Goto(handles[kBaseFighterA], "tank2_spawn", 1);
            Goto(handles[kBaseFighterB], "fighter1_spawn", 1);
            floats[kStrikeTime] = kScriptNotArmed;
        }
    }
    // Ends on cancel or at 14.5 s. It stops the last voice, builds the transports, moves the
    // markers from the tower and array to the transports and pad, and arms the departure (28 s)
    // and the turret withdrawal (30 s).
    if (flags[kEnemyBaseCamera] && !flags[kEnemyBaseDone] && (CameraCancelled() || now_ > floats[kBaseCameraEnd])) {
        CameraFinish();
        Seam_Audio().audioMessageStop(latestVoice);
        handles[kTransport1] = BuildObject("avapc", 1, "apc1_spawn");
        handles[kTransport2] = BuildObject("avapc", 1, "apc2_spawn");
        floats[kDepartTime] = now_ + 28.0f;
        floats[kWithdrawTime] = now_ + 30.0f;
        SetObjectiveOff(handles[kTower]);
        SetObjectiveOff(handles[kArray]);
        Mark(handles[kTransport1], "Transport 1");
        Mark(handles[kTransport2], "Transport 2");
        Mark(handles[kLaunchPad], "Launch Pad");
        ClearObjectives();
        Post("misn0311.otf", MissionColour::Green);
        Post("misn0312.otf", MissionColour::Green);
        Post("misn0303.otf", MissionColour::White);
        flags[kEnemyBaseDone] = true;
    }
}

// The enemy base cleared away, the transports' run to the pad under fire, the reminders and
// the tanks at the geyser.
void Misn03Mission::TransportRun() {
    uint32_t& transport1 = handles[kTransport1];
    uint32_t& transport2 = handles[kTransport2];
    // Runs in the same step the scene ends, because Step calls this after EnemyBase. Every unit
    // built for the scene is removed.
    if (flags[kEnemyBaseDone] && !flags[kEnemyBaseRemoved]) {
        Voice("misn0306.wav");
        for (int k = 0; k < 5; ++k) RemoveIfAlive(handles[kBase + k]);
        RemoveIfAlive(handles[kBaseFighterA]);
        RemoveIfAlive(handles[kBaseFighterB]);
        for (int k = 0; k < 4; ++k) RemoveIfAlive(handles[kSoldier + k]);
        flags[kEnemyBaseRemoved] = true;
    }
    if (!flags[kEnemyBaseRemoved]) return;
    // At 28 s after the scene, both transports head down rescue_path. The rescue strike is armed
    // 15 s after that.
    if (!flags[kTransportsAway] && now_ > floats[kDepartTime]) {
        Retreat(transport1, "rescue_path", 1);
        Retreat(transport2, "rescue_path", 1);
        floats[kRescueTime] = now_ + 15.0f;
        flags[kTransportsAway] = true;
    }
    // At 30 s, the four enemy turrets withdraw along their own paths.
    if (!flags[kTurretsAway] && now_ > floats[kWithdrawTime]) {
        Retreat(handles[kEnemyTurret1], "turret_path1", 1);
        Retreat(handles[kEnemyTurret2], "turret_path2", 1);
        Retreat(handles[kEnemyTurret3], "turret_path3", 1);
        Retreat(handles[kEnemyTurret4], "base", 1);
        flags[kTurretsAway] = true;
    }
    // Reissued on every step from here on: surviving starting fighters chase transport1, and wave
    // three's fighter chases transport2.
    for (int k : {kFighter1, kFighter2})
        if (IsAlive(handles[k])) Attack(handles[k], transport1, 1);
    if (IsAlive(handles[kWave3Fighter])) Attack(handles[kWave3Fighter], transport2, 1);

    // 15 s after the transports leave, one fighter and two tanks go for the array, the tower and
    // the base path.
    if (flags[kTransportsAway] && !flags[kRescueStrike] && now_ > floats[kRescueTime]) {
        Voice("misn0315.wav");
        uint32_t* strike = &handles[kRescueA];
        strike[0] = BuildObject("svfigh", 2, "spawn_scrap1");
        strike[1] = BuildObject("svtank", 2, "spawn_scrap1");
        strike[2] = BuildObject("svtank", 2, "spawn_scrap1");
        Attack(strike[0], handles[kArray], 1);
        Attack(strike[1], handles[kTower], 1);
        Goto(strike[2], "base", 1);
        flags[kRescueStrike] = true;
    }
    uint32_t& pad = handles[kLaunchPad];
    // Completes the run when both transports are within 100 of the pad and nothing has been lost
    // yet. Three more tanks head for base, and the 120 s reminder clock starts.
    if (!flags[kLost] && !flags[kTransportsAtPad] && IsWithin(transport1, pad, 100.0f) &&
        IsWithin(transport2, pad, 100.0f)) {
        Voice("misn0310.wav");
        SetObjectiveOff(transport1);
        SetObjectiveOff(transport2);
        ClearObjectives();
        Post("misn0313.otf", MissionColour::Green);
        Post("misn0304.otf", MissionColour::White);
        for (int k = 0; k < 3; ++k) {
            handles[kPadStrike + k] = BuildObject("svtank", 2, "spawn_scrap1");
            Goto(handles[kPadStrike + k], "base", 1);
        }
        floats[kReminderTime] = now_ + 120.0f;
        flags[kTransportsAtPad] = true;
    }
}

void Misn03Mission::Closing() {
    if (!flags[kUserAtPad]) {
        // Gives up to two reminders, each 120 s after the previous one, with the break allowing at
        // most one per step. Losses fails the mission 120 s after the second reminder if the user
        // has still not reached the pad.
        for (int reminder : {kReminder1, kReminder2}) {
            if (flags[reminder] || now_ <= floats[kReminderTime]) continue;
            flags[reminder] = true;
            floats[kReminderTime] = now_ + 120.0f;
            ClearObjectives();
            Post("misn0313.otf", MissionColour::Green);
            Post("misn0304.otf", MissionColour::White);
            Voice("misn0310.wav");
            break;
        }
        // Tanks keep coming to the geyser while the user stays away from the pad. Without
        // "geyser1" the count is always 0: the map must hold it.
        if (flags[kTransportsAtPad] && CountUnitsNearObject(handles[kGeyser1], 5000.0f, 2, "svtank") < 5) {
            // Two tanks are added in each step the count is below 5, so the count can overshoot:
            // with 4 present it becomes 6.
            handles[kGeyserTankA] = BuildObject("svtank", 2, "spawn_scrap1");
            handles[kGeyserTankB] = BuildObject("svtank", 2, "spawn_scrap1");
            Goto(handles[kGeyserTankA], "base", 1);
            Goto(handles[kGeyserTankB], "base", 1);
        }
        // The user coming within 100 of the pad ends this phase. It needs the transports there
        // first and no loss.
        if (flags[kTransportsAtPad] && !flags[kLost] && IsWithin(handles[kUser], handles[kLaunchPad], 100.0f))
            flags[kUserAtPad] = true;
    }

    // Reuses the enemy base's first three slots, emptied in TransportRun.
    uint32_t* tanks = &handles[kBase];  // the three closing tanks
    // Clears both sides' units from the field, including the user's turrets and scavengers kept by
    // AddObject. The three closing tanks then hold for 2 s, and the in-base camera takes over at
    // 18.5 s.
    if (flags[kUserAtPad] && !flags[kClosing]) {
        for (int k : {kRecycler, kScav1, kScav2}) RemoveIfAlive(handles[k]);
        for (int k = 0; k < 4; ++k) RemoveIfAlive(handles[kUserScav + k]);
        for (int k = 0; k < 10; ++k) RemoveIfAlive(handles[kUserTurret + k]);
        for (int k : {kReinforcement1, kReinforcement2, kWave3Apc, kWave3Tank, kGeyserTankA, kGeyserTankB, kEnemyTurret1,
                      kEnemyTurret2, kEnemyTurret3, kEnemyTurret4})
            RemoveIfAlive(handles[k]);
        for (int k = 0; k < 3; ++k) {
            RemoveIfAlive(handles[kRescueA + k]);
            RemoveIfAlive(handles[kPadStrike + k]);
        }
        floats[kStepTime] = now_ + 14.0f;
        floats[kSwitchTime] = now_ + 18.5f;
        floats[kStrikeTime] = now_ + 2.0f;
        Voice("misn0316.wav");
        tanks[0] = BuildObject("svtank", 2, "spawna");
        tanks[1] = BuildObject("svtank", 2, "spawnb");
        tanks[2] = BuildObject("svtank", 2, "spawnc");
        CameraReady();
        flags[kClosing] = true;
    }
    if (!flags[kClosing]) return;

    // The descent depends on the frame rate: 15 height units a frame, down to the floor.
    if (!flags[kInBaseCamera]) {
        CameraPathObject("camera_path", cameraHeight, 3500, handles[kCamGeyser]);
        // For example, starting from 4000, 100 steps leave 2500. The descent stops once
        // kInBaseCamera is set.
        cameraHeight -= 15;
        flags[kClosingCamera] = true;
    }
    if (!flags[kClosingTanksSent]) {
        // For the first 2 s the tanks are told to defend on every step. After that they are sent
        // to their lines once.
        if (now_ < floats[kStrikeTime]) {
            for (int k = 0; k < 3; ++k) Defend(tanks[k], 1);
        } else {
            Goto(tanks[0], "line1", 1);
            Goto(tanks[1], "line2", 1);
            Goto(tanks[2], "line3", 1);
            flags[kClosingTanksSent] = true;
        }
    }
    // From 18.5 s, the camera follows tanks[0] along inbase_path on every step until the win.
    if (!flags[kWon] && now_ > floats[kSwitchTime]) {
        CameraPathObject("inbase_path", 160, 90, tanks[0]);
        flags[kInBaseCamera] = true;
    }
    if (!flags[kInBaseCamera]) return;

    uint32_t& tower = handles[kTower];
    if (!flags[kClosingVoice]) {
        Voice("misn0317.wav");
        flags[kClosingVoice] = true;
    }
    // Starts when tanks[0] nears shot_geyser. The solar buildings take 20000 damage at once, and
    // the tower takes 25000 seven seconds later. Losses no longer checks the tower or array after
    // kClear, which was set long before, so this does not fail the mission.
    if (!flags[kTowerAttack] && IsWithin(tanks[0], handles[kShotGeyser], 20.0f) && IsAlive(tower)) {
        Attack(tanks[0], tower, 1);
        Attack(tanks[1], tower, 1);
        for (int k : {kArray, kSolar3, kSolar4}) DamageIfAlive(handles[k], 20000.0f);
        floats[kTowerTime] = now_ + 7.0f;
        flags[kTowerAttack] = true;
    }
    if (flags[kTowerAttack] && !flags[kTowerDestroyed] && now_ > floats[kTowerTime]) {
        DamageIfAlive(tower, 25000.0f);
        flags[kTowerDestroyed] = true;
    }
    // Once the tower falls, the tanks withdraw and a 6 s timer starts for the geyser tank.
    if (flags[kTowerDestroyed] && !flags[kTanksWithdrawn]) {
        Retreat(tanks[0], "climax_path1", 1);
        Retreat(tanks[1], "spawn_scrap1", 1);
        Retreat(tanks[2], "spawn_scrap1", 1);
        floats[kStepTime] = now_ + 6.0f;
        Voice("misn0318.wav");
        flags[kTanksWithdrawn] = true;
    }
    if (!flags[kTanksWithdrawn]) return;
    // The geyser tank reuses the kBaseFighterA slot, which was emptied when the base fighters were
    // removed.
    uint32_t& geyserTank = handles[kBaseFighterA];
    if (!flags[kGeyserTank] && now_ > floats[kStepTime]) {
        DamageIfAlive(handles[kBuild3], 20000.0f);
        geyserTank = BuildObjectAtObject("svtank", 2, handles[kCamGeyser]);
        Retreat(geyserTank, "climax_path2", 1);
        flags[kGeyserTank] = true;
    }
    // Fires when tanks[0] comes within 100 of cam_geyser. It turns onto climax_path2, two fighters
    // fly camera_pass, the hangar takes 20000 damage, and the remaining buildings follow 3 s
    // later.
    if (!flags[kHangarStep] && IsWithin(tanks[0], handles[kCamGeyser], 100.0f)) {
        Retreat(tanks[0], "climax_path2", 1);
        handles[kBaseFighterB] = BuildObject("svfigh", 2, "solar_spot");
        handles[kClosingFighter] = BuildObject("svfigh", 2, "solar_spot");
        Retreat(handles[kBaseFighterB], "camera_pass", 1);
        Retreat(handles[kClosingFighter], "camera_pass", 1);
        DamageIfAlive(handles[kHangar], 20000.0f);
        floats[kStepTime] = now_ + 3.0f;
        flags[kHangarStep] = true;
    }
    if (flags[kHangarStep] && !flags[kSuckerBuilt] && now_ > floats[kStepTime]) {
        for (int k : {int(kBox1), int(kBuild1), int(kCrate1), kCrate1 + 1, kCrate1 + 2}) DamageIfAlive(handles[k], 20000.0f);
        Retreat(tanks[1], "solar_spot", 1);
        Retreat(geyserTank, "spawn_scrap1", 1);
        handles[kSucker] = BuildObject("abwpow", 1, "sucker_spot");
        flags[kSuckerBuilt] = true;
    }
    // tanks[0] attacks the team 1 abwpow once within 65 of it. The closing camera ends 1.5 s
    // later.
    if (flags[kSuckerBuilt] && !flags[kLastAttack] && IsWithin(tanks[0], handles[kSucker], 65.0f)) {
        Attack(tanks[0], handles[kSucker], 1);
        floats[kCameraEnd] = now_ + 1.5f;
        flags[kLastAttack] = true;
    }
}

void Misn03Mission::Losses() {
    // Succeeds once the closing camera is cancelled or kCameraEnd has passed.
    if (flags[kClosingCamera] && !flags[kWon] && (CameraCancelled() || now_ > floats[kCameraEnd])) {
        flags[kClosing] = false;
        CameraFinish();
        Seam_Audio().audioMessageStop(latestVoice);
        // As written: an absolute time already past, so the end comes in the next frame.
        SucceedMission(0.1f, "misn03w1.des");
        flags[kWon] = true;
    }
    // The second reminder's 120 s running out without the user at the pad fails the mission.
    if (flags[kReminder2] && now_ > floats[kReminderTime] && !flags[kUserAtPad] && !flags[kLost]) {
        FailMission(now_ + 1.0f, "misn03f5.des");
        flags[kLost] = true;
    }
    // Losing the tower fails the mission only before kClear and the closing attack. The debriefing
    // depends on whether four turrets stood.
    if (!IsAlive(handles[kTower]) && !flags[kLostTower] && !flags[kTowerAttack] && !flags[kClear]) {
        Voice("misn0302.wav");
        ClearObjectives();
        Post("misn0311.otf", MissionColour::Red);
        Post("misn0312.otf", MissionColour::White);
        FailMission(now_ + 10.0f, flags[kTurretsStand] ? "misn03f2.des" : "misn03f1.des");
        flags[kLostTower] = true;
        flags[kLost] = true;
    }
    // The array check also stops once the closing tanks are sent, because the closing damages the
    // array on purpose.
    if (!IsAlive(handles[kArray]) && !flags[kLostArray] && !flags[kClosingTanksSent] && !flags[kClear]) {
        Voice("misn0303.wav");
        ClearObjectives();
        Post("misn0311.otf", MissionColour::Red);
        Post("misn0312.otf", MissionColour::White);
        FailMission(now_ + 10.0f, "misn03f3.des");
        flags[kLostArray] = true;
        flags[kLost] = true;
    }
    // Losing either transport between the scene's end and both reaching the pad fails the mission.
    if (flags[kEnemyBaseDone] && !flags[kLostTransport] && !flags[kTransportsAtPad] &&
        (!IsAlive(handles[kTransport1]) || !IsAlive(handles[kTransport2]))) {
        Voice("misn0304.wav");
        ClearObjectives();
        Post("misn0311.otf", MissionColour::Green);
        Post("misn0312.otf", MissionColour::Green);
        Post("misn0303.otf", MissionColour::Red);
        FailMission(now_ + 10.0f, "misn03f4.des");
        flags[kLostTransport] = true;
        flags[kLost] = true;
    }
    // As written: no debriefing, so the end screen names none.
    if (!IsAlive(handles[kLaunchPad]) && !flags[kLost]) {
        FailMission(now_ + 1.0f, nullptr);
        flags[kLost] = true;
    }
}

// Phases run in this fixed order on every step, and each reads flags set by earlier phases in the
// same step. For example, TransportRun removes the scene's units in the step where EnemyBase ends
// the scene.
void Misn03Mission::Step() {
    now_ = Clock_GetTime();
    handles[kUser] = GetPlayerHandle();
    if (!flags[kStarted]) Begin();
    Defence();
    Waves();
    Reinforcements();
    EnemyBase();
    TransportRun();
    Closing();
    Losses();
}

void Missions_InstallMisn03() {
    Registration_SetCreate("Misn03Mission", []() -> sObject* { return new Misn03Mission; });
}
