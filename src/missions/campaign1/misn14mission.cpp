/*
 * Runs a rescue mission script. Step calls StartUp once, then the intro cameras, the rescue sites,
 * the pickup camera, a barracks heal each second, the wave timer, the surrender and later-wave
 * steps and the ending checks, in that order. The sites come up one after another: Intro arms the
 * first, and each boarding arms the next 10 s later. A deadline in f that fires is set to
 * kScriptNotArmed so it fires only once. The wave count in i triggers the surrender after three
 * waves and the barracks objective after five.
 */
#include "missions/campaign1/misn14mission.h"

#include <vector>

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/savegame.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "missions/campaignhelp.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "platform/random.h"

using namespace campaign;

namespace {

bool CraftOrPerson(const GameObject* object) {
    // An object with no class counts as neither; only the craft, producer and person categories
    // pass.
    if (!object->objClass) return false;
    const int32_t c = object->objClass->category;
    return c == kCategoryCraft || c == kCategoryProducer || c == kCategoryPerson;
}

// The rescue sites: the beacon's path, the pilots' paths, the beacon's name.
struct Site {
    const char* beacon;
    const char* help[3];
    const char* name;
};
// The index is the site number used as the offset into kBeacon, kRescueTime, kBoardTime and
// kSite1Reached.
const Site kSites[3] = {
    {"rescue1", {"help1", "help2", "help3"}, "Rescue 1"},
    {"rescue2", {"help4", "help5", "help6"}, "Rescue 2"},
    {"rescue3", {"help7", "help8", "help9"}, "Rescue 3"},
};

// The three paths of each wave, by the draw.
const char* const kWavePaths[3][3] = {
    {"alien1", "alien2", "alien5"}, {"alien3", "alien4", "alien1"}, {"alien5", "alien6", "alien3"}};

}  // namespace

Misn14Mission::Misn14Mission() {
    UseArrays(b, f, h, {}, i);
    // kVoice holds a voice id rather than an object handle.
    KeepSlot(kVoice);
    Reset();
}

const FactoryReg* Misn14Mission::GetFactory() const { return Factory_Find("Misn14Mission"); }

// A start from the mission file: flags, handles and the wave count 0, every timer unarmed (the
// defaults); the handles are looked up in the first frame.
void Misn14Mission::Setup() {}

bool Misn14Mission::Load() {
    if (!ScriptMission::Load()) return false;
    if (!SaveGame_IsMissionFile())
        for (float& t : f)
            if (t == 9999.0f) t = kScriptNotArmed;
    return true;
}

void Misn14Mission::AddObject(GameObject* object) {
    // Each new team-1 avapc replaces the stored APC, so the newest one is tracked. kHaveApc is
    // never cleared.
    if (IsClass(object, "avapc") && GetTeamNum(object->GetObjHandle()) == 1) {
        h[kApc] = object->GetObjHandle();
        b[kHaveApc] = true;
    }
    ScriptMission::AddObject(object);
}

void Misn14Mission::StartUp(float now) {
    struct Named {
        int slot;
        const char* label;
    };
    static const Named kNamed[] = {
        {kRecycler, "avrecy-1_recycler"},     {kPod, "apcamr0_camerapod"},
        {kPod + 1, "apcamr1_camerapod"},      {kPod + 2, "apcamr2_camerapod"},
        {kPod + 3, "apcamr3_camerapod"},      {kEnemyRecycler, "svrecy-1_recycler"},
        {kBarracks, "sbbarr0_m4qbuilding"},   {kTower0, "sbtowe0_turret"},
        {kTower1, "sbtowe1_turret"},          {kTower55, "sbtowe55_turret"},
        {kTower56, "sbtowe56_turret"},        {kPower1, "sblpow1_powerplant"},
        {kPower55, "sblpow55_powerplant"},
    };
    for (const Named& n : kNamed) h[n.slot] = GetHandle(n.label);
    SetAIP("misn14.aip");
    AddPilot(2, 30);
    SetScrap(1, 30);
    SetScrap(2, 45);
    static const char* const kPodNames[4] = {"Foothill Geysers", "Canyon Geysers", "CCA Base", "Plateau Geysers"};
    for (int k = 0; k < 4; ++k) SetLabelSprite(h[kPod + k], kPodNames[k]);
    b[kStarted] = b[kIntro1] = true;
    CameraReady();
    f[kCameraEnd] = now + 12.0f;
    // Storing the id lets Intro cut the voice short when the second shot ends.
    h[kVoice] = static_cast<uint32_t>(PlayVoice("misn1401.wav"));
    // The raised ceiling works with the 5000 per second heal in Step.
    if (GameObject* barracks = GameObject::FromHandle(h[kBarracks])) barracks->SetMaxHealth(100000.0f);
    f[kHealTime] = now + 1.0f;
}

void Misn14Mission::Intro(float now) {
    // Two camera shots of 12 s and 15 s, each of which can be cancelled. When the second ends, it
    // stops the opening voice, shows the objectives and arms the first wave at 720 s and the first
    // site at 15 s.
    if (b[kIntro1]) {
        CameraPathObject("cam_path1", 2000, 1000, h[kRecycler]);
        if (now > f[kCameraEnd] || CameraCancelled()) {
            b[kIntro1] = false;
            b[kIntro2] = true;
            f[kCameraEnd] = now + 15.0f;
        }
    }
    if (b[kIntro2]) {
        CameraPathObject("cam_path2", 2000, 500, h[kRecycler]);
        if (now > f[kCameraEnd] || CameraCancelled()) {
            StopVoice(static_cast<int32_t>(h[kVoice]));
            b[kIntro2] = false;
            CameraFinish();
            RefreshObjectives({{"misn1401.otf", MissionColour::White}});
            f[kNextWave] = now + 720.0f;
            f[kRescueTime] = now + 15.0f;
        }
    }
}

void Misn14Mission::SetUpSite(int site) {
    const Site& s = kSites[site];
    h[kBeacon + site] = BuildObject("apcamr", 1, s.beacon);
    for (int k = 0; k < 3; ++k) {
        // The pilot slots hold only the current site's three, so a new site overwrites them.
        h[kPilot + k] = BuildObject("aspilo", 1, s.help[k]);
        SetIndependence(h[kPilot + k], 0);
        Defend(h[kPilot + k], 1);
    }
    SetObjectiveName(h[kBeacon + site], s.name);
    SetObjectiveOn(h[kBeacon + site]);
}

void Misn14Mission::Rescues(float now) {
    for (int site = 0; site < 3; ++site) {
        // A site's timer is unarmed before the site is built, so the site is built once.
        if (now > f[kRescueTime + site]) {
            f[kRescueTime + site] = kScriptNotArmed;
            if (site == 0) PlayVoice("misn1416.wav");
            SetUpSite(site);
        }
        // Plays once, while site 1's beacon stands, when the user is within 200 of it and the APC
        // is more than 300 away.
        if (site == 0 && !b[kNearSite1] && Exists(h[kBeacon]) && GetDistance(h[kUser], h[kBeacon]) < 200.0f &&
            GetDistance(h[kApc], h[kBeacon]) > 300.0f) {
            PlayVoice("misn1415.wav");
            b[kNearSite1] = true;
        }
        // A pilot of a site the APC has not yet reached dies: the rescue has failed.
        if (!b[kLost] && Exists(h[kBeacon + site]) && !b[kSite1Reached + site]) {
            for (int k = 0; k < 3; ++k) {
                if (IsAlive(h[kPilot + k])) continue;
                PlayVoice("misn1421.wav");
                FailMission(now + 15.0f, "misn14l2.des");
                b[kLost] = true;
                break;
            }
        }
        // Once the APC is within 100, the pilots walk to the beacon and boarding follows 25 s
        // later. Reaching the site stops the failure test above, so pilots who die after this do
        // not fail the mission.
        if (!b[kSite1Reached + site] && Exists(h[kBeacon + site]) && GetDistance(h[kApc], h[kBeacon + site]) < 100.0f) {
            b[kSite1Reached + site] = true;
            for (int k = 0; k < 3; ++k) GotoObject(h[kPilot + k], h[kBeacon + site], 1);
            f[kBoardTime + site] = now + 25.0f;
            PlayVoice("misn1409.wav");
            if (site == 0) {
                CameraReady();
                f[kCameraEnd] = now + 3.0f;
                b[kPickupCamera1] = true;
            }
        }
        // Live pilots are removed as if boarded and the beacon is removed. Sites 1 and 2 then arm
        // the next site 10 s later.
        if (now > f[kBoardTime + site]) {
            f[kBoardTime + site] = kScriptNotArmed;
            for (int k = 0; k < 3; ++k) {
                if (IsAlive(h[kPilot + k])) RemoveObject(h[kPilot + k]);
                h[kPilot + k] = 0;
            }
            RemoveObject(h[kBeacon + site]);
            h[kBeacon + site] = 0;
            if (site == 0) {
                f[kRescueTime + 1] = now + 10.0f;
                CameraReady();
                PlayVoice("misn1417.wav");
                b[kPickupCamera2] = true;
                f[kCameraEnd] = now + 3.0f;
            } else if (site == 1) {
                PlayVoice("misn1418.wav");
                f[kRescueTime + 2] = now + 10.0f;
            } else {
                PlayVoice("misn1419.wav");
            }
        }
    }
}

// The short look at the APC when the first site's pilots board.
void Misn14Mission::PickupCamera(float now) {
    // Both pickup flags lead to the same APC shot, for the site-1 arrival and the site-1 boarding.
    if (!b[kPickupCamera1] && !b[kPickupCamera2]) return;
    CameraObject(h[kApc], 1000, 1000, 1000, h[kApc]);
    if (now > f[kCameraEnd] || CameraCancelled()) {
        CameraFinish();
        b[kPickupCamera1] = b[kPickupCamera2] = false;
    }
}

void Misn14Mission::Waves(float now) {
    // The first wave comes 720 s after the intro and each later one 180 s after the last. The draw
    // r picks one of three path triples, and one team-3 hvsav is built on each path.
    if (now > f[kNextWave]) {
        ++i[kWaves];
        b[kWaveCame] = true;
        const int r = Random_Next() % 3;
        for (const char* path : kWavePaths[r]) BuildObject("hvsav", 3, path);
        f[kNextWave] = now + 180.0f;
    }
    if (b[kWaveCame] && !b[kFirstWaveVoice]) {
        PlayVoice("misn1403.wav");
        b[kFirstWaveVoice] = true;
    }
}

// The enemy gives up: its craft and people turn neutral (the combat craft flee) and its
// buildings join the user. The list is taken whole before any team changes.
void Misn14Mission::Surrender() {
    PlayVoice("misn1404.wav");
    PlayVoice("misn1405.wav");
    std::vector<uint32_t> enemies;
    for (GameObject* o : GameObject_List()) {
        const uint32_t handle = o->GetObjHandle();
        // The pointer is checked again through the handle; only team-2 craft, producers and people
        // are taken.
        if (!GameObject::FromHandle(handle) || !CraftOrPerson(o) || GetTeamNum(handle) != 2) continue;
        enemies.push_back(handle);
    }
    for (uint32_t handle : enemies) {
        GameObject* o = GameObject::FromHandle(handle);
        if (!o) continue;
        o->ChangeTeam(0);
        // Only svtank, svturr and svfigh flee along escape; the others just turn neutral.
        if (IsOdf(handle, "svtank") || IsOdf(handle, "svturr") || IsOdf(handle, "svfigh")) Retreat(handle, "escape", 1);
    }
    // Only the listed buildings that are still alive change to team 1.
    for (int slot : {kBarracks, kPower1, kPower55, kTower0, kTower1, kTower55, kTower56})
        if (IsAlive(h[slot])) GameObject::FromHandle(h[slot])->ChangeTeam(1);
}

void Misn14Mission::Ending(float now) {
    // Needs the barracks voice from Step; the APC within 200 of the barracks counts as reaching
    // it.
    if (b[kBarracksVoice] && !b[kBarracksReached] && GetDistance(h[kApc], h[kBarracks]) < 200.0f) {
        b[kBarracksReached] = true;
        f[kBarracksVoiceTime] = now + 15.0f;
        PlayVoice("misn1409.wav");
    }
    if (now > f[kBarracksVoiceTime]) {
        f[kBarracksVoiceTime] = kScriptNotArmed;
        PlayVoice("misn1410.wav");
    }
    // After the barracks is reached, losing the APC fails the mission.
    if (b[kBarracksReached] && !b[kLost] && !IsAlive(h[kApc])) {
        PlayVoice("misn1412.wav");
        PlayVoice("misn1413.wav");
        FailMission(now + 10.0f, "misn14l3.des");
        b[kLost] = true;
    }
    // The win needs the APC within 300 of the user's recycler after it has reached the barracks.
    if (!b[kWon] && b[kBarracksReached] && GetDistance(h[kApc], h[kRecycler]) < 300.0f) {
        b[kWon] = true;
        SucceedMission(now + 10.0f, "misn14w1.des");
        PlayVoice("misn1411.wav");
    }
    // Losing the recycler fails the mission at any time unless it has already failed.
    if (!b[kLost] && !IsAlive(h[kRecycler])) {
        PlayVoice("misn1414.wav");
        FailMission(now + 10.0f, "misn14l1.des");
        b[kLost] = true;
    }
}

void Misn14Mission::Step() {
    const float now = Clock_GetTime();
    h[kUser] = GetPlayerHandle();
    if (!b[kStarted]) StartUp(now);
    Intro(now);
    Rescues(now);
    PickupCamera(now);
    // The barracks gains 5000 health each second while it is alive.
    if (IsAlive(h[kBarracks]) && now > f[kHealTime]) {
        if (GameObject* barracks = GameObject::FromHandle(h[kBarracks])) barracks->AddHealth(5000.0f);
        f[kHealTime] = now + 1.0f;
    }
    Waves(now);
    // More than two waves means the third wave has come; the surrender runs once.
    if (i[kWaves] > 2 && !b[kSurrendered]) {
        b[kSurrendered] = true;
        Surrender();
    }
    // Needs the third site reached as well. It empties team 2's scrap, and the barracks camera
    // runs only when no enemy is within 150 of the user.
    if (i[kWaves] > 3 && b[kSite1Reached + 2] && !b[kWave4]) {
        b[kWave4] = true;
        SetScrap(2, 0);
        h[kVoice] = static_cast<uint32_t>(PlayVoice("misn1406.wav"));
        uint32_t enemy = GetNearestEnemy(h[kUser]);
        if (!enemy || GetDistance(enemy, h[kUser]) > 150.0f) {
            CameraReady();
            f[kCameraEnd] = now + 20.0f;
            b[kWave4Camera] = true;
        }
    }
    if (b[kWave4Camera]) {
        CameraPathObject("camera_path", 2500, 300, h[kBarracks]);
        if (now > f[kCameraEnd] || CameraCancelled()) {
            StopVoice(static_cast<int32_t>(h[kVoice]));
            CameraFinish();
            b[kWave4Camera] = false;
        }
    }
    // After the fifth wave with the third site reached, the barracks becomes the objective. The
    // barracks voice waits until some APC has been seen.
    if (i[kWaves] > 4 && b[kSite1Reached + 2]) {
        if (!b[kWave5]) {
            b[kWave5] = true;
            SetScrap(2, 0);
            PlayVoice("misn1407.wav");
            if (IsAlive(h[kBarracks])) {
                SetObjectiveOn(h[kBarracks]);
                SetObjectiveName(h[kBarracks], "Rescue CCA");
            } else {
                // Game time 5 has long passed: the mission ends in the next frame.
                FailMission(5.0f, "misn14l.des");
            }
        }
        if (b[kHaveApc] && !b[kBarracksVoice]) {
            PlayVoice("misn1408.wav");
            b[kBarracksVoice] = true;
        }
    }
    Ending(now);
}

void Missions_InstallMisn14() {
    Registration_SetCreate("Misn14Mission", []() -> sObject* { return new Misn14Mission; });
}
