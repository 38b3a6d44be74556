/*
 * A per-frame mission script for campaign map 15. On the first call, Step runs only StartUp, which
 * looks up the labelled objects, arms the timers, starts the opening voice and sends the escort
 * off. Each later call plays the intro and rescue cameras, checks the escort, geyser and building
 * goals, lets Aliens spawn and redirect raiders, and tests for loss and win. All state lives in
 * the b, f, h and i arrays handed to the base by UseArrays. Timers hold absolute clock times, and
 * a one-shot timer is set to kScriptNotArmed once it fires.
 */
#include "missions/campaign1/misn15mission.h"

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "missions/campaignhelp.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "platform/random.h"

using namespace campaign;

namespace {

// Maps an objective's completion flag to its colour: green once done, white before.
MissionColour Done(bool done) { return done ? MissionColour::Green : MissionColour::White; }

}  // namespace

Misn15Mission::Misn15Mission() {
    UseArrays(b, f, h, {}, i);
    KeepSlot(kOpeningVoice);
    Reset();
}

const FactoryReg* Misn15Mission::GetFactory() const { return Factory_Find("Misn15Mission"); }

void Misn15Mission::AddObject(GameObject* object) {
    // Only team-1 objects are examined; a null object goes straight to the base.
    if (object && GetTeamNum(object->GetObjHandle()) == 1) {
        if (IsClass(object, "avscav")) {
            b[kScavengerSeen] = true;
            // Raiders built after this attack the new scavenger instead of the recycler set at
            // start-up; raiders already out keep their attack.
            h[kAlienTarget] = object->GetObjHandle();
        } else if (IsClass(object, "absilo")) {
            // Silos are only ever counted up, never down, so Step marks the silo objective done as
            // soon as a second one has appeared, even if one is later lost.
            ++i[kSiloCount];
        }
    }
    ScriptMission::AddObject(object);
}

void Misn15Mission::RefreshObjectives() {
    // Rebuilds the objective list from the four flags; called at start-up and whenever one of
    // those flags is set.
    campaign::RefreshObjectives({{"misn1501.otf", Done(b[kEscortArrived])},
                                 {"misn1502.otf", Done(b[kGeyserReached])},
                                 {"misn1503.otf", Done(b[kSilosBuilt])},
                                 {"misn1504.otf", Done(b[kObjective4Done])}});
}

void Misn15Mission::StartUp(float now) {
    AddScrap(1, 10);
    RefreshObjectives();
    // Gates the two timed strike pairs in Aliens.
    b[kStrikeMap] = GetHandle("misn15b") != 0;
    struct Named {
        int slot;
        const char* label;
    };
    static const Named kNamed[] = {
        {kBuilding, "ubtart0_m4qbuilding"}, {kApc, "svapc0_apc"},           {kRecycler, "avrecy0_recycler"},
        {kPod, "apcamr0_camerapod"},        {kPod + 1, "apcamr1_camerapod"}, {kPod + 2, "apcamr2_camerapod"},
        {kPod + 3, "apcamr3_camerapod"},    {kPod + 4, "apcamr4_camerapod"}, {kPod + 5, "apcamr5_camerapod"},
        {kWingman0, "svtank0_wingman"},     {kWingman1, "svtank1_wingman"},
    };
    for (const Named& n : kNamed) h[n.slot] = GetHandle(n.label);
    // All timers are relative to the start time: reminder at 180 s, strikes at 300 and 400 s, the
    // first reorder sweep at 5 s, the second voice no earlier than 2 s, the first raider at 120 s.
    f[kGeyserReminder] = now + 180.0f;
    f[kFirstStrike] = now + 300.0f;
    f[kSecondStrike] = now + 400.0f;
    f[kReorder] = now + 5.0f;
    f[kSecondVoice] = now + 2.0f;
    f[kNextAlien] = now + 120.0f;
    static const char* const kPodNames[6] = {"Geyser Site", "NW Geyser", "NE Geyser", "Geyser Site", "Supply", "Nav Beta"};
    // Pods 0 to 5 take these names in order; pod 5, "Nav Beta", becomes the user's first target
    // below.
    for (int k = 0; k < 6; ++k) SetObjectiveName(h[kPod + k], kPodNames[k]);
    for (int slot : {kWingman0, kWingman1, kApc}) Goto(h[slot], "tank_path", 0);
    // The voice id is kept in a handle slot; Step casts it back to int32_t for VoiceDone.
    h[kOpeningVoice] = static_cast<uint32_t>(PlayVoice("misn1501.wav"));
    // Raiders go for the recycler until AddObject sees a team-1 scavenger.
    h[kAlienTarget] = h[kRecycler];
    // Set last; Step returns straight after StartUp, so nothing else runs on the first frame.
    b[kStarted] = true;
    SetUserTarget(h[kPod + 5]);
}

void Misn15Mission::Aliens(float now) {
    // At most 50 raiders are built over the whole mission, because the count never drops when one
    // dies. They come every 240 s from a random one of the two spawn points: at 120 s, 360 s, 600
    // s, and so on.
    if (now > f[kNextAlien] && i[kAlienCount] < kMaxAliens) {
        const uint32_t alien = BuildObject("hvsav", 2, Random_Next() % 2 ? "alien1" : "alien2");
        Attack(alien, h[kAlienTarget], 1);
        f[kNextAlien] = now + 240.0f;
        // The count is below 50 here, so the slot stays within kAlien's range of 16 to 65.
        h[kAlien + i[kAlienCount]] = alien;
        ++i[kAlienCount];
    }
    if (now > f[kReorder]) {
        // Raiders left without an order are sent along the raid path. One whose order is still
        // pending (a raider built this frame) has one: its attack is not overwritten.
        for (int k = 0; k < i[kAlienCount] && k < kMaxAliens; ++k) {
            if (!IsAlive(h[kAlien + k]) || GetCurrentCommand(h[kAlien + k]) != 0) continue;
            if (GameObject::FromHandle(h[kAlien + k])->nextCmd.what != 0) continue;
            Goto(h[kAlien + k], "alien_path", 1);
        }
        f[kReorder] = now + 5.0f;
    }
    if (!b[kStrikeMap]) return;
    const struct {
        int timer;
        const char* from;
        const char* route;
    } kStrikes[2] = {{kFirstStrike, "alien1", "deny1"}, {kSecondStrike, "alien2", "deny2"}};
    for (const auto& strike : kStrikes) {
        // Each strike fires once. Its two "hvsat" overwrite the kStrike slots that the earlier
        // strike used.
        if (now <= f[strike.timer]) continue;
        for (int k = 0; k < 2; ++k) {
            h[kStrike + k] = BuildObject("hvsat", 2, strike.from);
            Goto(h[kStrike + k], strike.route, 1);
        }
        f[strike.timer] = kScriptNotArmed;
    }
}

void Misn15Mission::Step() {
    const float now = Clock_GetTime();
    // The user's craft is re-read every frame, so a respawned craft is picked up.
    h[kUser] = GetPlayerHandle();
    if (!b[kStarted]) {
        StartUp(now);
        return;
    }
    // The second voice waits for the opening voice to finish and for at least 2 s to pass, then
    // starts an 8 s intro camera.
    if (VoiceDone(static_cast<int32_t>(h[kOpeningVoice])) && now > f[kSecondVoice]) {
        PlayVoice("misn1502.wav");
        CameraReady();
        b[kIntroCamera] = true;
        f[kIntroEnd] = now + 8.0f;
        f[kSecondVoice] = kScriptNotArmed;
    }
    if (b[kIntroCamera]) {
        // The camera is re-aimed at wingman 0 every frame until 8 s have passed or the user
        // cancels.
        CameraObject(h[kWingman0], 800, 600, 1200, h[kWingman0]);
        if (now > f[kIntroEnd] || CameraCancelled()) {
            b[kIntroCamera] = false;
            CameraFinish();
        }
    }
    // Wingman 0 coming within 100 of either pod 5 or pod 3 completes the escort goal.
    if (!b[kEscortArrived] &&
        (GetDistance(h[kWingman0], h[kPod + 5]) < 100.0f || GetDistance(h[kWingman0], h[kPod + 3]) < 100.0f)) {
        b[kEscortArrived] = true;
        PlayVoice("misn1503.wav");
        RefreshObjectives();
    }
    if (!b[kGeyserReached]) {
        // If the geyser is still not reached 180 s in, the user's target moves to pod 1, "NW
        // Geyser", with a reminder.
        if (now > f[kGeyserReminder]) {
            SetUserTarget(h[kPod + 1]);
            PlayVoice("misn1511.wav");
            f[kGeyserReminder] = kScriptNotArmed;
        }
        // Coming within 150 of pod 1 brings the team-1 scavenger, APC and turret once, then plays
        // a 3 s rescue look at the scavenger.
        if (GetDistance(h[kUser], h[kPod + 1]) < 150.0f) {
            PlayVoice("misn1518.wav");
            h[kScavenger] = BuildObject("avscav", 1, "scav3here");
            BuildObject("avapc", 1, "mufhere");
            BuildObject("avturr", 1, "turhere");
            b[kGeyserReached] = true;
            RefreshObjectives();
            b[kRescueCamera] = true;
            f[kRescueCameraEnd] = now + 3.0f;
            CameraReady();
        }
    }
    if (b[kRescueCamera]) {
        // This short look cannot be skipped.
        CameraPathObject("rescue_cam1", 1000, 0, h[kScavenger]);
        if (now > f[kRescueCameraEnd]) {
            b[kRescueCamera] = false;
            f[kRescueCameraEnd] = kScriptNotArmed;
            CameraFinish();
        }
    }
    // Both building voices are queued together, once.
    if (!b[kBuildingReached] && GetDistance(h[kUser], h[kBuilding]) < 150.0f) {
        b[kBuildingReached] = true;
        PlayVoice("misn1513.wav");
        PlayVoice("misn1514.wav");
    }
    Aliens(now);
    // Losing the recycler fails the mission 10 s later; the flag keeps the voice and failure from
    // repeating.
    if (!b[kLost] && !IsAlive(h[kRecycler])) {
        PlayVoice("misn1414.wav");
        b[kLost] = true;
        FailMission(now + 10.0f, "misn15l1.des");
    }
    if (i[kSiloCount] > 1 && !b[kSilosBuilt]) {
        b[kSilosBuilt] = true;
        RefreshObjectives();
    }
    // 75 team-1 scrap wins on its own: every objective is shown green, including objective 4,
    // which no earlier step sets.
    if (!b[kWon] && GetScrap(1) >= 75) {
        campaign::RefreshObjectives({{"misn1501.otf", MissionColour::Green},
                                     {"misn1502.otf", MissionColour::Green},
                                     {"misn1503.otf", MissionColour::Green},
                                     {"misn1504.otf", MissionColour::Green}});
        b[kWon] = true;
        PlayVoice("misn1510.wav");
        SucceedMission(now + 10.0f, "misn15w1.des");
    }
}

void Missions_InstallMisn15() {
    // The registered name matches the one GetFactory looks up.
    Registration_SetCreate("Misn15Mission", []() -> sObject* { return new Misn15Mission; });
}
