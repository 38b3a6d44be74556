/*
 * Runs the scavenger-escort mission as a per-frame script. Step reads the clock, refreshes the
 * user's handle, runs Begin once, then calls the opening shots, the fighter spawns, the fall-back,
 * the rescue and the ending in that order each frame. These parts share the flag, time and handle
 * arrays, and each part arms the next: the opening ends by setting the fighter timer, the scrap
 * flags enable the fall-back, and the rescue's second scavenger decides the win. AddObject orders
 * each enemy fighter as it appears, including those the enemy plan builds.
 */
#include "missions/training/tran05mission.h"

#include "ai/unitprocess.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "ai/aipath.h"
#include "core/seams/audio.h"
#include "fun3d/aicmdinfo.h"
#include "fun3d/gameobject.h"
#include "missions/campaignhelp.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "missions/scriptevents.h"

using namespace campaign;

namespace {

constexpr float kObjectiveSeconds = 8.0f;

// Shows an objective text in one of the mission's colours, always with the same kObjectiveSeconds
// time.
void Post(const char* name, MissionColour colour) {
    AddObjective(name, Mission_Services().colour(colour), kObjectiveSeconds);
}

}  // namespace

Tran05Mission::Tran05Mission() {
    UseArrays(flags, floats, handles, paths, ints);
    Reset();
}

const FactoryReg* Tran05Mission::GetFactory() const { return Factory_Find("Tran05Mission"); }

// Only the first team-1 "avscav" is recorded, so a later one never replaces it. The first team-2
// fighter patrols "patrol1" and is marked. Each later fighter attacks the scavenger while the
// scavenger is within 200 of the camera pod, and otherwise patrols "patrol2". The base class sees
// every object afterwards.
void Tran05Mission::AddObject(GameObject* object) {
    const uint32_t handle = object ? object->GetObjHandle() : 0;
    if (handle && object->team == 1 && IsOdf(handle, "avscav") && !flags[kHaveScavenger]) {
        handles[kScavenger] = handle;
        flags[kHaveScavenger] = true;
    } else if (handle && object->team == 2 && IsOdf(handle, "svfigh")) {
        // Every fighter of team 2, the ones its plan builds too.
        if (!flags[kFirstFighter]) {
            handles[kFirstEnemy] = handle;
            Patrol(handle, "patrol1", 0);
            SetObjectiveOn(handle);
            flags[kFirstFighter] = true;
        } else if (IsWithin(handles[kScavenger], handles[kCameraPod], 200.0f)) {
            Attack(handle, handles[kScavenger], 1);
        } else {
            Patrol(handle, "patrol2", 0);
        }
    }
    ScriptMission::AddObject(object);
}

// Runs once, on the first Step, because it sets kStarted at the end. It looks up the named map
// objects, starts the first shot under voice misn0230, and keeps that voice's id so the shots can
// end with it.
void Tran05Mission::Begin() {
    SetPilot(1, 2);
    SetScrap(1, 5);
    SetAIP("misn02.aip");
    handles[kRecycler] = GetHandle("avrecy-1_recycler");
    handles[kScrap1] = GetHandle("sscr_171_scrap");
    handles[kScrap2] = GetHandle("sscr_176_scrap");
    handles[kBuilding] = GetHandle("abcomm1_m4qbuilding");
    handles[kCameraPod] = GetHandle("apscrap-1_camerapod");
    handles[kWingman] = GetHandle("avland0_wingman");
    handles[kDecoy] = GetHandle("fake_player");
    SetUserTarget(handles[kCameraPod]);
    cameraTime = now_ + 30.0f;
    CameraReady();
    voice = PlayVoice("misn0230.wav");
    flags[kFirstShot] = true;
    flags[kStarted] = true;
}

// Two shots under the opening message; each ends when its path is flown, when the message ends
// or on the cancel key.
void Tran05Mission::OpeningShots() {
    // The first shot circles the wingman. When it ends, the decoy is sent along "player_path" and
    // the second shot is armed, so the two shots never run together.
    if (flags[kFirstShot]) {
        const bool done = CameraPathObject("fixcam", 1200, 250, handles[kWingman]);
        if (done || CameraCancelled() || VoiceDone(voice)) {
            flags[kFirstShot] = false;
            cameraTime = now_ + 10.0f;
            Goto(handles[kDecoy], "player_path", 1);
            cameraTime = now_ + 25.0f;
            flags[kSecondShot] = true;
        }
    } else if (flags[kSecondShot]) {
        // When the second shot ends, the camera is released, the decoy removed and the opening
        // voice cut off. The first objective is posted, and the fighter timer is set 30 s ahead.
        const bool done = CameraPathObject("zoomcam", 1200, 800, handles[kDecoy]);
        if (done || VoiceDone(voice) || CameraCancelled()) {
            flags[kSecondShot] = false;
            cameraTime = kScriptNotArmed;
            CameraFinish();
            RemoveObject(handles[kDecoy]);
            Seam_Audio().audioMessageStop(voice);
            PlayVoice("misn0224.wav");
            fighterTime = now_ + 30.0f;
            Post("misn02b1.otf", MissionColour::White);
        }
    }
}

void Tran05Mission::Fighters() {
    uint32_t& scavenger = handles[kScavenger];
    // Spawns one fighter the first time the scavenger comes within 75 of the first scrap field.
    // The flag keeps it from firing again.
    if (!flags[kFirstScrap] && flags[kHaveScavenger] && IsWithin(scavenger, handles[kScrap1], 75.0f)) {
        BuildObject("svfigh", 2, "spawn1");
        PlayVoice("misn0233.wav");
        flags[kFirstScrap] = true;
    }
    // The second field is watched only after the first enemy fighter has appeared, which AddObject
    // flags.
    if (flags[kFirstFighter]) flags[kSecondFieldWatched] = true;
    if (flags[kSecondFieldWatched] && !flags[kSecondScrap] && IsWithin(scavenger, handles[kScrap2], 200.0f)) {
        BuildObject("svfigh", 2, "spawn2");
        fighterTime = now_ + 30.0f;
        flags[kSecondScrap] = true;
    }
    // From the second field on, a fighter whenever its time comes, for the rest of the mission.
    if (flags[kSecondScrap] && now_ > fighterTime) {
        BuildObject("svfigh", 2, "spawn2");
        fighterTime = now_ + 45.0f;
    }
}

void Tran05Mission::FallBack() {
    // Runs once, and only after both scrap spawns. It waits while the scavenger lives and has not
    // been shot.
    if (flags[kFellBack] || !flags[kFirstScrap] || !flags[kSecondScrap]) return;
    uint32_t& scavenger = handles[kScavenger];
    GameObject* object = GameObject::FromHandle(scavenger);
    const bool alive = IsAlive(scavenger);
    // Reaching here means the scavenger was hit, or is dead or gone.
    if (alive && object && object->enemyShot <= 0.0f) return;
    flags[kFirstAttack] = true;
    // Home to the building, an order it may drop: following it, along a path there.
    GameObject* building = GameObject::FromHandle(handles[kBuilding]);
    if (alive && object && building) {
        const Vector from = object->GetPosition(), to = building->GetPosition();
        AiCmdInfo order{};
        order.priority = 0;
        order.what = kCmdCodeFollow;
        order.who = handles[kBuilding];
        // The path runs from the scavenger's x,z to the building's x,z; height is dropped.
        order.where = AiPath_NewStraight(Vector2D{from.x, from.z}, Vector2D{to.x, to.z});
        object->SetNextCmdInfo(order);
    }
    ClearObjectives();
    Post("misn02b2.otf", MissionColour::White);
    PlayVoice("misn0225.wav");
    SetUserTarget(GetHandle("apbase-1_camerapod"));
    flags[kFellBack] = true;
}

// The rescue starts once the user is alive and the scavenger is within 300 of the building after
// both field stages. It spawns the second scavenger, sends it along "retreat" and marks it. It
// also arms a hunter 10 s later and a health top-up every second, and pushes the fighter timer 45
// s ahead.
void Tran05Mission::Rescue() {
    uint32_t& scavenger = handles[kScavenger];
    if (!flags[kRescue] && IsAlive(handles[kUser]) && flags[kFirstScrap] && flags[kSecondFieldWatched] &&
        IsWithin(scavenger, handles[kBuilding], 300.0f)) {
        Follow(scavenger, handles[kBuilding], 1);
        fighterTime = now_ + 45.0f;
        const uint32_t second = BuildObject("avscav", 1, "spawn3");
        handles[kSecondScavenger] = second;
        Retreat(second, "retreat", 1);
        SetObjectiveOn(second);
        PlayVoice("misn0228.wav");
        hunterTime = now_ + 10.0f;
        topUpTime = now_ + 1.0f;
        flags[kRescue] = true;
    }
    if (!flags[kRescue]) return;
    // Adds 200 health to the first scavenger each second while it lives, for the rest of the
    // mission.
    if (now_ > topUpTime) {
        if (GameObject* object = GameObject::FromHandle(scavenger); object && IsAlive(scavenger))
            object->AddHealth(200.0f);
        topUpTime = now_ + 1.0f;
    }
    // The hunter is built once against the second scavenger. Disarming its time stops a repeat.
    if (now_ > hunterTime) {
        const uint32_t hunter = BuildObject("svfigh", 2, "spawn4");
        Attack(hunter, handles[kSecondScavenger], 1);
        hunterTime = kScriptNotArmed;
    }
}

void Tran05Mission::Ending() {
    uint32_t& second = handles[kSecondScavenger];
    // The win needs the second scavenger within 200 of the building after the rescue. Both
    // scavengers are healed so neither dies while the win message plays.
    if (flags[kRescue] && !flags[kWinVoice] && !flags[kLossVoice] && IsWithin(second, handles[kBuilding], 200.0f)) {
        ClearObjectives();
        Post("misn02b3.otf", MissionColour::Green);
        for (uint32_t h : {handles[kScavenger], second})
            if (GameObject* object = GameObject::FromHandle(h)) object->AddHealth(1000.0f);
        voice = PlayVoice("misn0234.wav");
        flags[kWinVoice] = true;
    }
    if (!flags[kWinVoice] && !flags[kLossVoice]) {
        // The building and recycler must always stand. The user and scavenger count only once a
        // scavenger is known, and the second scavenger counts only after the rescue. The loss
        // check is skipped once the win voice has started.
        bool stands = IsAlive(handles[kBuilding]) && IsAlive(handles[kRecycler]);
        if (flags[kHaveScavenger])
            stands = stands && IsAlive(handles[kUser]) && IsAlive(handles[kScavenger]) &&
                     (!flags[kRescue] || IsAlive(second));
        if (!stands) {
            ClearObjectives();
            Post("misn02b4.otf", MissionColour::Red);
            voice = PlayVoice("misn0227.wav");
            flags[kLossVoice] = true;
        }
    }
    // The end waits for its message.
    if (!flags[kEnded] && (flags[kWinVoice] || flags[kLossVoice]) && VoiceDone(voice)) {
        flags[kEnded] = true;
        if (flags[kWinVoice]) SucceedMission(now_, "misn02w1.des");
        else FailMission(now_, "misn02l1.des");
    }
}

void Tran05Mission::Step() {
    now_ = Clock_GetTime();
    // The user's handle is read fresh each frame because the player's craft can change.
    handles[kUser] = GetPlayerHandle();
    if (!flags[kStarted]) Begin();
    OpeningShots();
    Fighters();
    FallBack();
    Rescue();
    Ending();
}

void Missions_InstallTran05() {
    // Registers under the same name that GetFactory looks up.
    Registration_SetCreate("Tran05Mission", []() -> sObject* { return new Tran05Mission; });
}
