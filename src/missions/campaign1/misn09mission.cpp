/*
 * Runs map 9 as a per-frame script over flag, time, handle and count arrays. Setup reads handles
 * by label, AddObject fills turret, fighter, hauler and silo slots as they appear, and Step
 * settles who holds the relic, runs the start-up on the first frame, then the convoy, camera
 * scenes, turrets, relic wave, chase, building and end checks in that order. The relic's state
 * lives in the kRelicFree, kTugHolds and kHaulerHolds flags, kept by Carrier and read by Chase and
 * Ends.
 */
#include "missions/campaign1/misn09mission.h"

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "missions/campaignhelp.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"

using namespace campaign;

Misn09Mission::Misn09Mission() {
    UseArrays(b, f, h, {}, i);
    Reset();
}

const FactoryReg* Misn09Mission::GetFactory() const { return Factory_Find("Misn09Mission"); }

// A start from the mission file: the handles by label and the two camera heights.
void Misn09Mission::Setup() {
    struct Named {
        int slot;
        const char* label;
    };
    static const Named kNamed[] = {
        {kCam1, "cam1"}, {kBuilding, "hbchar0_m4qbuilding"}, {kKeyScrap, "key_scrap"}, {kGeyser, "convoy_geyser"},
        {kArtillery, "artil1"}, {kArtillery + 1, "artil2"}, {kArtillery + 2, "artil3"}, {kArtillery + 3, "artil4"},
        {kArtillery + 4, "artil5"}, {kArtillery + 5, "artil6"}, {kEnemyRecycler, "svrecycle"},
        {kEnemyFactory, "svmuf"}, {kLaunchPad, "launchpad"}, {kFactory, "avmuf"}, {kScavenger, "scav1"},
        {kScavenger + 1, "scav2"}, {kScavenger + 2, "scav3"}, {kArmory, "avslf"}, {kRig, "rig"},
    };
    for (const Named& n : kNamed) h[n.slot] = GetHandle(n.label);
    // Starting heights of the two camera scenes: the artillery view rises 90 a frame from 950, the
    // chase view falls 10 a frame from 3000.
    i[kArtilleryHeight] = 950;
    i[kChaseHeight] = 3000;
    i[kScrapSeen] = 100;
}

void Misn09Mission::AddObject(GameObject* object) {
    if (object) {
        const uint32_t handle = object->GetObjHandle();
        // Stores the handle in the first zero slot of the range; when every slot is taken the
        // object is not recorded. Silos count only on team 1.
        auto fillFirstEmpty = [&](int first, int count) {
            for (int k = first; k < first + count; ++k) {
                if (h[k]) continue;
                h[k] = handle;
                return;
            }
        };
        if (IsClass(object, "svturr")) fillFirstEmpty(kTurret, 4);
        else if (IsClass(object, "svfigh")) fillFirstEmpty(kFighter, 2);
        else if (IsClass(object, "svhaul")) fillFirstEmpty(kHauler, 1);
        else if (IsClass(object, "absilo") && object->GetTeam() == 1) fillFirstEmpty(kSilo, 1);
    }
    ScriptMission::AddObject(object);
}

// Who holds the relic, and the hauler's orders for it.
void Misn09Mission::Carrier() {
    // A free relic picked up by a living tug is assigned to it: team 1 means the user's side holds
    // it, any other team the hauler.
    if (b[kRelicFree] && IsAlive(h[kRelic])) {
        uint32_t tug = GetTug(h[kRelic]);
        if (IsAlive(tug)) {
            b[kRelicFree] = false;
            h[kCarrier] = tug;
            if (GetTeamNum(tug) == 1) b[kTugHolds] = true;
            else b[kHaulerHolds] = true;
        }
    }
    // The user-side hold is checked through kCarrier, the hauler's hold through h[kHauler]; losing
    // the holder frees the relic and clears both orders so they are given again.
    const bool carrierLost = b[kTugHolds] && !IsAlive(h[kCarrier]);
    const bool haulerLost = b[kHaulerHolds] && !IsAlive(h[kHauler]);
    if (carrierLost || haulerLost) {
        // Free again: the hauler is told once more to fetch it.
        b[kTugHolds] = b[kHaulerHolds] = false;
        b[kRelicFree] = true;
        b[kPickupOrdered] = b[kDeliverOrdered] = false;
    }
    if (IsAlive(h[kRelic])) {
        // While the relic exists, a living hauler is told once per freeing to pick it up, and once
        // it holds it, to drop it off along soviet_path.
        if (IsAlive(h[kHauler]) && b[kRelicFree] && !b[kPickupOrdered]) {
            Pickup(h[kHauler], h[kRelic], 1);
            b[kPickupOrdered] = true;
        }
        if (b[kHaulerHolds] && !b[kDeliverOrdered]) {
            Dropoff(h[kHauler], "soviet_path", 1);
            b[kDeliverOrdered] = true;
        }
    }
    if (!IsAlive(h[kHauler])) b[kPickupOrdered] = b[kDeliverOrdered] = false;
}

void Misn09Mission::StartUp(float now) {
    CameraReady();
    Defend(h[kFactory], 1);
    SetScrap(2, 40);
    SetPilot(2, 40);
    // The rig and scavengers follow the factory and the armory follows the rig, so the convoy
    // moves together until Convoy stops them.
    for (int slot : {int(kRig), int(kScavenger), kScavenger + 1, kScavenger + 2}) Follow(h[slot], h[kFactory], 1);
    Follow(h[kArmory], h[kRig], 0);
    for (int k = 0; k < 6; ++k) Defend(h[kArtillery + k], 1);
    f[kFirstVoiceTime] = now + 6.0f;
    f[kConvoyPoll] = now + 3.0f;
    f[kVoice700Time] = now + 700.0f;
    f[kVoice1000Time] = now + 1000.0f;
    f[kRelicWaveTime] = now + 1300.0f;
    f[kEnemyCount] = now + 1360.0f;
    f[kArtilleryGuard] = now + 15.0f;
    f[kFactoryPoll] = now + 6.0f;
    f[kBuildingPoll] = now + 30.0f;
    f[kIntroEnd] = now + 22.0f;
    SetLabelSprite(h[kCam1], "Choke Point");
    b[kIntro] = true;
    b[kStarted] = true;
}

// The intro scene, the first voice, the convoy sent home and met, the artillery guard and the
// factory's deployment.
void Misn09Mission::Convoy(float now, bool cancelled) {
    // The intro camera circles the key scrap every frame while the scene runs; it ends after 22 s
    // or on a cancel.
    if (b[kIntro]) CameraPathObject("camera_circle", 375, 750, h[kKeyScrap]);
    if (b[kIntro] && !b[kIntroDone] && (now > f[kIntroEnd] || cancelled)) {
        CameraFinish();
        b[kIntro] = false;
        b[kIntroDone] = true;
    }
    // A cancel in any scene, on any frame, stops the first voice once it has started.
    if (cancelled && b[kFirstVoice]) Seam_Audio().audioMessageStop(i[kFirstVoiceId]);
    if (!b[kFirstVoice] && now > f[kFirstVoiceTime]) {
        i[kFirstVoiceId] = PlayVoice("misn0900.wav");
        RefreshObjectives({{"misn0900.otf", MissionColour::White}});
        b[kFirstVoice] = true;
    }
    if (b[kFirstVoice] && !b[kConvoyHome] && Seam_Audio().audioMessageIsDone(i[kFirstVoiceId])) {
        Goto(h[kFactory], "return_path", 1);
        b[kConvoyHome] = true;
    }
    if (b[kConvoyHome] && !b[kConvoyMet] && now > f[kConvoyPoll]) {
        f[kConvoyPoll] = now + 1.0f;
        // Polled every second: meeting the factory within 70 halts the convoy, gives team 1 scrap
        // and pilots, and schedules the artillery camera 7 s later.
        if (IsAlive(h[kFactory]) && GetDistance(h[kUser], h[kFactory]) < 70.0f) {
            Stop(h[kFactory], 0);
            Stop(h[kArmory], 0);
            Defend(h[kRig], 0);
            SetScrap(1, 20);
            SetPilot(1, 7);
            PlayVoice("misn0905.wav");
            b[kConvoyMet] = true;
            f[kArtilleryCameraTime] = now + 7.0f;
        }
    }
    if (!b[kArtilleryDestroyed] && now > f[kArtilleryGuard]) {
        f[kArtilleryGuard] = now + 15.0f;
        for (int k = 0; k < 6; ++k)
            if (IsAlive(h[kArtillery + k])) Defend(h[kArtillery + k], 1);
    }
    if (now > f[kFactoryPoll]) {
        f[kFactoryPoll] = now + 2.0f;
        if (IsAlive(h[kFactory]) && IsDeployed(h[kFactory])) b[kFactoryDeployed] = true;
    }
    // The scavengers stop following once the factory is deployed or a team 1 silo exists.
    if (!b[kScavengersReleased] && (b[kFactoryDeployed] || IsAlive(h[kSilo]))) {
        for (int k = 0; k < 3; ++k) Stop(h[kScavenger + k], 0);
        b[kScavengersReleased] = true;
    }
}

// Shown only while the last howitzer stands; a scene under way when it falls ends there, without
// the plan (the camera would otherwise stay taken for good).
void Misn09Mission::ArtilleryCamera(float now) {
    // While the sixth howitzer is dead nothing here starts, and a running scene closes without
    // setting kArtilleryCameraDone, so the objectives, rig release, plan and voice 13 tied to that
    // flag do not follow.
    if (!IsAlive(h[kArtillery + 5])) {
        if (b[kArtilleryCamera] && !b[kArtilleryCameraDone]) {
            CameraFinish();
            b[kArtilleryCamera] = false;
        }
        return;
    }
    if (b[kConvoyMet] && !b[kArtilleryCamera] && !b[kArtilleryCameraDone] && now > f[kArtilleryCameraTime]) {
        CameraReady();
        b[kArtilleryCamera] = true;
        f[kArtilleryCameraEnd] = now + 7.0f;
    }
    if (!b[kArtilleryCamera] || b[kArtilleryCameraDone]) return;
    CameraPathObject("camera_path", i[kArtilleryHeight], 300, h[kArtillery + 5]);
    // After 10 frames of the scene the height is 1850.
    i[kArtilleryHeight] += 90;
    if (now > f[kArtilleryCameraEnd]) {
        CameraFinish();
        RefreshObjectives({{"misn0900.otf", MissionColour::Green}, {"misn0901.otf", MissionColour::White}});
        Stop(h[kRig], 0);
        SetAIP("misn09.aip");
        b[kArtilleryCameraDone] = true;
        f[kVoiceTime] = now + 60.0f;
    }
}

// Each turret to its post once, then guarding there every 15 s from 10 s after.
void Misn09Mission::Turrets(float now) {
    // Slot k goes to post k+1; empty or dead slots are skipped each frame, so a turret recorded
    // later is sent when it appears.
    static const char* const kPosts[4] = {"post1", "post2", "post3", "post4"};
    for (int k = 0; k < 4; ++k) {
        uint32_t& turret = h[kTurret + k];
        if (!IsAlive(turret)) continue;
        if (!b[kTurretSent + k]) {
            Goto(turret, kPosts[k], 1);
            b[kTurretSent + k] = true;
            f[kTurretGuard + k] = now + 10.0f;
        } else if (now > f[kTurretGuard + k]) {
            f[kTurretGuard + k] = now + 15.0f;
            Defend(turret, 1);
        }
    }
}

void Misn09Mission::RelicWave(float now) {
    // From start+1300 s, checked every 11 s, the wave comes only while the user is more than 500
    // from the convoy geyser.
    if (b[kRelicWave] || now <= f[kRelicWaveTime]) return;
    f[kRelicWaveTime] = now + 11.0f;
    if (GetDistance(h[kUser], h[kGeyser]) <= 500.0f) return;
    h[kRelic] = BuildObjectAtObject("obdata", 3, h[kGeyser]);
    const uint32_t hauler = BuildObject("svhaul", 2, "spawn1");
    // The new hauler is stored only if the slot holds no living hauler.
    if (!IsAlive(h[kHauler])) h[kHauler] = hauler;
    struct Escort {
        const char* cls;
        const char* spawn;
    };
    static const Escort kEscortList[kEscorts] = {
        {"svfigh", "spawn2"}, {"svfigh", "spawn2"}, {"svfigh", "spawn2"}, {"svfigh", "spawn3"}, {"svtank", "spawn3"},
        {"svtank", "spawn3"}, {"svtank", "spawn4"}, {"svtank", "spawn4"}, {"svapc", "spawn4"},  {"svapc", "spawn4"},
    };
    for (int k = 0; k < kEscorts; ++k) {
        h[kEscort + k] = BuildObject(kEscortList[k].cls, 2, kEscortList[k].spawn);
        Defend(h[kEscort + k], 1);
    }
    if (!b[kArtilleryDestroyed])
        RefreshObjectives({{"misn0901.otf", MissionColour::Red},
                           {"misn0902.otf", MissionColour::White},
                           {"misn0903.otf", MissionColour::White}});
    f[kWinPoll] = now + 5.0f;
    SetAIP("misn09b.aip");
    // Freeing the relic lets Carrier order the pickup at the start of the next Step.
    b[kRelicFree] = true;
    b[kRelicWave] = true;
}

void Misn09Mission::Chase(float now, bool cancelled) {
    // Starts once when the hauler takes the relic: the relic becomes an objective, the hauler
    // heads along soviet_path with the ten escorts following, and 7 s later the chase camera with
    // voice 03 runs for 18 s or until cancelled.
    if (b[kHaulerHolds] && !b[kChase]) {
        SetObjectiveOn(h[kRelic]);
        SetObjectiveName(h[kRelic], "Alien Relic");
        Goto(h[kHauler], "soviet_path", 1);
        for (int k = 0; k < kEscorts; ++k) Follow(h[kEscort + k], h[kHauler], 1);
        b[kChase] = true;
        f[kChaseCameraTime] = now + 7.0f;
    }
    if (b[kChase] && !b[kChaseCamera] && now > f[kChaseCameraTime]) {
        PlayVoice("misn0903.wav");
        CameraReady();
        b[kChaseCamera] = true;
        f[kChaseCameraEnd] = now + 18.0f;
    }
    if (!b[kChaseCamera] || b[kChaseCameraDone]) return;
    CameraPathObject("convoy_cam_path", i[kChaseHeight], 1150, h[kHauler]);
    i[kChaseHeight] -= 10;
    if (now > f[kChaseCameraEnd] || cancelled) {
        CameraFinish();
        b[kChaseCameraDone] = true;
    }
}

// The old building: reached, then shown on the information panel.
void Misn09Mission::Building(float now) {
    if (!IsAlive(h[kBuilding])) return;
    // From start+30 s, every 2 s; the building must be reached within 70 before its information
    // panel places the relic beacon.
    if (!b[kBuildingReached] && now > f[kBuildingPoll]) {
        f[kBuildingPoll] = now + 2.0f;
        if (GetDistance(h[kUser], h[kBuilding]) < 70.0f) {
            PlayVoice("misn0915.wav");
            b[kBuildingReached] = true;
        }
    }
    if (b[kBuildingReached] && !b[kRelicBeacon] && IsInfo("hbchar")) {
        PlayVoice("misn0916.wav");
        h[kBeacon] = BuildObject("apcamr", 1, "charon_spawn");
        SetLabelSprite(h[kBeacon], "Alien Relic");
        b[kRelicBeacon] = true;
    }
}

void Misn09Mission::Ends(float now) {
    // Losing all three scavengers fails the map only with scrap below 10 (9 fails, 10 does not),
    // after their release, before the artillery falls and before voice 01 at start+700 s.
    if (!b[kEnded] && b[kScavengersReleased] && !b[kArtilleryDestroyed] && !b[kVoice700]) {
        bool allLost = true;
        for (int k = 0; k < 3; ++k)
            if (IsAlive(h[kScavenger + k])) allLost = false;
        if (allLost) {
            i[kScrapSeen] = GetScrap(1);
            if (i[kScrapSeen] < 10) {
                FailMission(now + 6.0f, "misn09f4.des");
                b[kEnded] = true;
            }
        }
    }
    // The checks run in order and the first to fire sets kEnded, blocking the rest; the enemy
    // count below does not end the map.
    if (!b[kEnded] && b[kChase] && !IsAlive(h[kRelic])) {
        PlayVoice("misn0906.wav");
        FailMission(now + 15.0f, "misn09f1.des");
        b[kEnded] = true;
    }
    // The hauler bringing the relic within 100 of a living launch pad is a loss.
    if (!b[kEnded] && b[kHaulerHolds] && IsAlive(h[kLaunchPad]) && GetDistance(h[kHauler], h[kLaunchPad]) < 100.0f) {
        PlayVoice("misn0907.wav");
        FailMission(now + 15.0f, "misn09f2.des");
        b[kEnded] = true;
    }
    // From start+1360 s, every 10 s once the chase is on, team 2 units near the geyser are
    // counted; a count of zero plays voice 08 once.
    if (b[kChase] && !b[kAllDead] && now > f[kEnemyCount]) {
        f[kEnemyCount] = now + 10.0f;
        i[kEnemyUnits] = CountUnitsNearObject(h[kGeyser], 5000.0f, 2, "");
        if (i[kEnemyUnits] == 0) {
            PlayVoice("misn0908.wav");
            b[kAllDead] = true;
        }
    }
    if (!b[kEnded] && now > f[kWinPoll]) {
        f[kWinPoll] = now + 2.0f;
        // The win needs the relic alive and not in the hauler's hold, with the factory within 100
        // of it; the user's tug may still be holding it.
        if (IsAlive(h[kRelic]) && !b[kHaulerHolds] && IsAlive(h[kFactory]) &&
            GetDistance(h[kFactory], h[kRelic]) < 100.0f) {
            PlayVoice("misn0909.wav");
            SucceedMission(now + 15.0f, "misn09w1.des");
            b[kEnded] = true;
        }
    }
    if (!b[kEnded] && !IsAlive(h[kFactory])) {
        PlayVoice("misn0911.wav");
        FailMission(now + 15.0f, "misn09f3.des");
        b[kEnded] = true;
    }
    if (!b[kEnded] && !IsAlive(h[kLaunchPad])) {
        PlayVoice("misn0918.wav");
        FailMission(now + 15.0f, nullptr);
        b[kEnded] = true;
    }
}

void Misn09Mission::Step() {
    const float now = Clock_GetTime();
    // Carrier runs first, even on the first frame, so Chase and Ends see this frame's holder.
    Carrier();
    h[kUser] = GetPlayerHandle();
    if (!b[kStarted]) StartUp(now);
    // One read of the space bar a frame serves whichever scene runs.
    const bool cancelled = CameraCancelled();
    Convoy(now, cancelled);
    ArtilleryCamera(now);
    if (b[kArtilleryCameraDone] && !b[kVoice13] && now > f[kVoiceTime]) {
        PlayVoice("misn0913.wav");
        b[kVoice13] = true;
        f[kFighterPoll] = now + 2.0f;
    }
    // Voice 14 comes once the user is within 100 of the choke point or 400 of either recorded
    // fighter, polled every 2 s.
    if (b[kVoice13] && !b[kVoice14] && now > f[kFighterPoll]) {
        f[kFighterPoll] = now + 2.0f;
        if (GetDistance(h[kUser], h[kCam1]) < 100.0f || GetDistance(h[kUser], h[kFighter]) < 400.0f ||
            GetDistance(h[kUser], h[kFighter + 1]) < 400.0f) {
            PlayVoice("misn0914.wav");
            b[kVoice14] = true;
        }
    }
    Turrets(now);
    if (!b[kArtilleryDestroyed]) {
        bool allDead = true;
        for (int k = 0; k < 6; ++k)
            if (IsAlive(h[kArtillery + k])) allDead = false;
        if (allDead) {
            PlayVoice("misn0904.wav");
            // With all six howitzers gone the scavengers are stopped, and the plan switches to
            // misn09a only if the relic wave has not already set misn09b.
            for (int k = 0; k < 3; ++k) Stop(h[kScavenger + k], 0);
            RefreshObjectives({{"misn0901.otf", MissionColour::Green},
                               {"misn0902.otf", MissionColour::White},
                               {"misn0903.otf", MissionColour::White}});
            if (!b[kRelicWave]) SetAIP("misn09a.aip");
            b[kArtilleryDestroyed] = true;
        }
    }
    if (!b[kVoice700] && now > f[kVoice700Time]) {
        PlayVoice("misn0901.wav");
        b[kVoice700] = true;
    }
    if (!b[kVoice1000] && now > f[kVoice1000Time]) {
        PlayVoice("misn0902.wav");
        b[kVoice1000] = true;
    }
    RelicWave(now);
    Chase(now, cancelled);
    Building(now);
    // After the artillery falls or the wave arrives, every 2 s, a deployed factory within 400 of
    // the geyser turns the setup objective green.
    if ((b[kArtilleryDestroyed] || b[kRelicWave]) && !b[kSetUp] && now > f[kSetUpPoll]) {
        f[kSetUpPoll] = now + 2.0f;
        if (IsAlive(h[kFactory]) && IsDeployed(h[kFactory]) && GetDistance(h[kFactory], h[kGeyser]) < 400.0f) {
            RefreshObjectives({{"misn0901.otf", b[kArtilleryDestroyed] ? MissionColour::Green : MissionColour::Red},
                               {"misn0902.otf", MissionColour::Green},
                               {"misn0903.otf", MissionColour::White}});
            b[kSetUp] = true;
        }
    }
    if (!b[kBaseDestroyed] && !IsAlive(h[kEnemyRecycler]) && !IsAlive(h[kEnemyFactory])) {
        PlayVoice("misn0908.wav");
        b[kBaseDestroyed] = true;
    }
    Ends(now);
}

void Missions_InstallMisn09() {
    Registration_SetCreate("Misn09Mission", []() -> sObject* { return new Misn09Mission; });
}
