/*
 * A per-frame mission script for campaign map 17. Step runs StartUp on its first call, then each
 * frame it sends hunters after artillery, plays the opening flight, leaves geysers where factory
 * parts fell, places mines early if an enemy comes close, and calls Guards, Objectives, Spawns,
 * BaseDefence, the loss check, MineChain and Ending in that order. Objectives redraws only when
 * kRefresh is set, which happens at start-up, when all the towers are down, and on the win. The
 * opening flight and the mine scene share the camera: when the towers fall mid-opening, EndIntro
 * releases the camera before the mine scene claims it.
 */
#include "missions/campaign1/misn17mission.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "missions/campaignhelp.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"

using namespace campaign;

namespace {

// The opening flight: each step flies its path looking at its target, the next begins when it
// reports done.
struct IntroStep {
    const char* path;
    int32_t height;
    int32_t speed;
    // Handle slot of the object that this step's camera looks at.
    int target;  // a handle slot
};
// The steps run in array order, so the "cineractive5" and "cineractive6" flights come before
// "cineractive4".
constexpr IntroStep kIntro[7] = {
    {"cineractive1", 1000, 2000, Misn17Mission::kFactory1},
    {"cineractive2", 500, 2000, Misn17Mission::kTower1},
    {"cineractive3", 1000, 2000, Misn17Mission::kTower1 + 5},
    {"cineractive5", 1000, 2000, Misn17Mission::kTower1 + 2},
    {"cineractive6", 1000, 2000, Misn17Mission::kTower1 + 3},
    {"cineractive4", 1000, 2000, Misn17Mission::kTower1 + 4},
    {"cineractive7", 1000, 1700, Misn17Mission::kTower1 + 6},
};

// Where a geyser appears once each factory part is destroyed, indexed by part.
const char* const kPartGeysers[3] = {"part1geizer", "part2geizer", "part3geizer"};
// What each factory building sends out when its timer comes round.
const char* const kSpawnClass[4] = {"hvsat", "hvsav", "hvsat", "hvsat"};

// For example, Numbered("mine", 3) gives "mine3".
std::string Numbered(const char* stem, int n) { return stem + std::to_string(n); }

// The last time anything's shot struck the object (below 0: never).
float LastHitTime(const GameObject* o) { return std::max({o->playerShot, o->enemyShot, o->friendShot}); }

}  // namespace

Misn17Mission::Misn17Mission() {
    UseArrays(b, f, h, {}, i);
    KeepSlot(kIntroVoice);
    KeepSlot(kMineVoice);
    Reset();
}

const FactoryReg* Misn17Mission::GetFactory() const { return Factory_Find("Misn17Mission"); }

void Misn17Mission::Setup() {}

void Misn17Mission::AddObject(GameObject* object) {
    // The class test is made for an object of any team.
    if (IsClass(object, "avartl")) {
        // A slot is free once its piece is gone; a piece that finds none never gets one.
        for (int k = 0; k < kArtillery; ++k) {
            if (IsAlive(h[kArtillery1 + k])) continue;
            h[kArtillery1 + k] = object->GetObjHandle();
            // A hunter still out after its piece died goes for the new one.
            if (IsAlive(h[kHunter1 + k])) Attack(h[kHunter1 + k], h[kArtillery1 + k], 1);
            break;
        }
    }
    ScriptMission::AddObject(object);
}

void Misn17Mission::ThinScrap() {
    std::vector<GameObject*> scrap;
    // Only objects whose class signature is "SCRP" and whose handle still resolves are collected.
    for (GameObject* o : GameObject_List())
        if (o->objClass && o->objClass->signature == Signature("SCRP") && GameObject::FromHandle(o->GetObjHandle()))
            scrap.push_back(o);
    if (scrap.size() < 300) return;
    // Sorting by ascending sequence number puts the lowest-numbered pieces first, and those are
    // the ones removed.
    std::sort(scrap.begin(), scrap.end(), [](const GameObject* a, const GameObject* b) { return a->seqNo < b->seqNo; });
    std::vector<uint32_t> doomed;
    // Everything but the last 299 is doomed: with 320 pieces, k runs from 0 to 20, removing 21 and
    // leaving 299. Handles are gathered first so that no object is removed while the list is being
    // walked.
    for (size_t k = 0; k + 299 < scrap.size(); ++k) doomed.push_back(scrap[k]->GetObjHandle());
    for (uint32_t handle : doomed) RemoveObject(handle);
}

void Misn17Mission::StartUp(float now) {
    f[kMineCheck] = now + 10.0f;
    h[kIntroVoice] = static_cast<uint32_t>(PlayVoice("misn1701.wav"));
    // Looks up the labels "savfactory1" to "savfactory4" and "factorypart1" to "factorypart3".
    for (int k = 0; k < 4; ++k) h[kFactory1 + k] = GetHandle(Numbered("savfactory", k + 1).c_str());
    for (int k = 0; k < 3; ++k) h[kPart1 + k] = GetHandle(Numbered("factorypart", k + 1).c_str());
    h[kFactoryNav] = GetHandle("factorynav");
    h[kBaseNav] = GetHandle("basenav");
    h[kRecycler] = GetHandle("avrecy18_recycler");
    for (int t = 0; t < kTowers; ++t) {
        // Each tower is built fresh on team 2 at "geizer1" to "geizer7", marked as an objective
        // and named "Tower 1" to "Tower 7".
        h[kTower1 + t] = BuildObject("hbptow", 2, Numbered("geizer", t + 1).c_str());
        SetObjectiveOn(h[kTower1 + t]);
        SetObjectiveName(h[kTower1 + t], Numbered("Tower ", t + 1).c_str());
    }
    SetLabelSprite(h[kFactoryNav], "Furies Factory");
    SetLabelSprite(h[kBaseNav], "Home Base");
    // Lets Objectives draw the first list in this same frame.
    b[kRefresh] = true;
    SetScrap(1, 40);
    // Each building first spawns at 10, 100, 220 or 340 s, then every 400 s after.
    f[kSpawn1] = now + 10.0f;
    f[kSpawn1 + 1] = now + 100.0f;
    f[kSpawn1 + 2] = now + 220.0f;
    f[kSpawn1 + 3] = now + 340.0f;
    SetAIP("misn17.aip");
    f[kBaseDefenceCheck] = now + 30.0f;
    // Every tower's guard check first comes due 3 s in.
    for (int t = 0; t < kTowers; ++t) f[kGuardCheck1 + t] = now + 3.0f;
    b[kStarted] = true;
}

// The opening's end: the flight gives the camera back (unless its last step already did) and its
// voice stops.
void Misn17Mission::EndIntro() {
    bool flying = false;
    // A step flag still set means the flight holds the camera. After the last step finishes it has
    // already called CameraFinish and cleared its own flag, so no second call is made.
    for (int k = 0; k < 7; ++k) {
        flying = flying || b[kIntroStep1 + k];
        b[kIntroStep1 + k] = false;
    }
    if (flying) CameraFinish();
    StopVoice(h[kIntroVoice]);
    b[kIntroFinished] = true;
}

void Misn17Mission::Intro() {
    if (b[kIntroFinished]) return;
    // The first call claims the camera and starts step one.
    if (!b[kIntroBegun]) {
        CameraReady();
        b[kIntroBegun] = true;
        b[kIntroStep1] = true;
    }
    // Only the first flagged step is flown each frame; the break stops the loop after it.
    for (int k = 0; k < 7; ++k) {
        if (!b[kIntroStep1 + k]) continue;
        const IntroStep& s = kIntro[k];
        // When a step reports done it passes to the next one; the seventh releases the camera
        // itself.
        if (CameraPathObject(s.path, s.height, s.speed, h[s.target])) {
            b[kIntroStep1 + k] = false;
            if (k + 1 < 7) b[kIntroStep1 + k + 1] = true;
            else CameraFinish();
        }
        break;
    }
    // The voice ending or a cancel ends the whole opening, whichever step is flying.
    if (VoiceDone(h[kIntroVoice]) || CameraCancelled()) EndIntro();
}

void Misn17Mission::PlaceMines() {
    // Fills slots 58 to 110 with mines "mine1" to "mine53" on team 2.
    for (int k = 0; k < kMines; ++k) h[kMine1 + k] = BuildObject("boltmine2", 2, Numbered("mine", k + 1).c_str());
    b[kMinesPlaced] = true;
}

void Misn17Mission::Guards(float now) {
    for (int t = 0; t < kTowers; ++t) {
        // A tower is skipped once it has been guarded, while its 2 s check is not yet due, or
        // after it is destroyed.
        if (b[kGuarded1 + t] || now <= f[kGuardCheck1 + t] || !IsAlive(h[kTower1 + t])) continue;
        f[kGuardCheck1 + t] = now + 2.0f;
        h[kTowerEnemy1 + t] = GetNearestEnemy(h[kTower1 + t]);
        // Guards come only when the tower's nearest enemy is within 400.
        if (!h[kTowerEnemy1 + t] || GetDistance(h[kTowerEnemy1 + t], h[kTower1 + t]) >= 400.0f) continue;
        for (int g = 0; g < 2; ++g) {
            // Tower t's pair is built at the tower and set to defend it.
            uint32_t& guard = h[kGuard1 + 2 * t + g];
            guard = BuildObjectAtObject("hvsat", 2, h[kTower1 + t]);
            DefendObject(guard, h[kTower1 + t], 1000);
        }
        b[kGuarded1 + t] = true;
    }
    // A guard that was hit turns on whoever hit it last.
    for (int g = 0; g < 2 * kTowers; ++g) {
        uint32_t& guard = h[kGuard1 + g];
        // Only guards still on command 15 are considered.
        if (!IsAlive(guard) || GetCurrentCommand(guard) != 15) continue;
        GameObject* o = GameObject::FromHandle(guard);
        // A last-hit time of 0 or below counts as never hit.
        if (!o || LastHitTime(o) <= 0.0f) continue;
        h[kGuardShooter1 + g] = o->lastShooter;
        // The order is issued again on every frame that the guard is still on command 15.
        Attack(guard, h[kGuardShooter1 + g], 1);
    }
    for (int t = 0; t < kTowers; ++t) {
        // A destroyed tower leaves a team-0 geyser at its spot, once.
        if (b[kTowerGeyser1 + t] || IsAlive(h[kTower1 + t])) continue;
        BuildObject("eggeizr1", 0, Numbered("geizer", t + 1).c_str());
        b[kTowerGeyser1 + t] = true;
    }
}

void Misn17Mission::Objectives() {
    if (!b[kRefresh]) return;
    // Cleared first, so each request draws the list exactly once.
    b[kRefresh] = false;
    if (b[kWon])
        RefreshObjectives({{"misn1701.otf", MissionColour::Green}, {"misn1702.otf", MissionColour::Green}});
    else if (b[kTowersDown])
        RefreshObjectives({{"misn1701.otf", MissionColour::Green}, {"misn1702.otf", MissionColour::White}});
    else
        RefreshObjectives({{"misn1701.otf", MissionColour::White}});
}

void Misn17Mission::Spawns(float now) {
    for (int k = 0; k < 4; ++k) {
        if (now <= f[kSpawn1 + k]) continue;
        BuildObjectAtObject(kSpawnClass[k], 2, h[kFactory1 + k]);
        f[kSpawn1 + k] = now + 400.0f;
    }
}

void Misn17Mission::BaseDefence(float now) {
    if (b[kBaseDefence] || now <= f[kBaseDefenceCheck]) return;
    f[kBaseDefenceCheck] = now + 5.0f;
    h[kDefenceEnemy] = GetNearestEnemy(h[kFactory1]);
    // Defenders come once, when the enemy nearest factory building 1 is within 450 of the
    // "savspawn" path; the check repeats every 5 s until then.
    if (!h[kDefenceEnemy] || GetDistanceToPath(h[kDefenceEnemy], "savspawn", 1) >= 450.0f) return;
    struct Defender {
        const char* cls;
        int building;
    };
    // The numbers index the factory buildings from kFactory1: two "hvsat" from buildings 2 and 3,
    // two "hvsav" from buildings 4 and 1.
    static const Defender kDefenders[4] = {{"hvsat", 1}, {"hvsat", 2}, {"hvsav", 3}, {"hvsav", 0}};
    for (int k = 0; k < 4; ++k) {
        h[kDefender1 + k] = BuildObjectAtObject(kDefenders[k].cls, 2, h[kFactory1 + kDefenders[k].building]);
        DefendObject(h[kDefender1 + k], h[kFactory1 + kDefenders[k].building], 1);
    }
    b[kBaseDefence] = true;
}

void Misn17Mission::MineChain(float now) {
    (void)now;
    if (!b[kTowersDown]) {
        bool standing = false;
        for (int t = 0; t < kTowers; ++t) standing = standing || IsAlive(h[kTower1 + t]);
        if (!standing) {
            // The early proximity check in Step may already have placed the mines; otherwise scrap
            // is thinned before the 53 mines are added.
            if (!b[kMinesPlaced]) {
                ThinScrap();
                PlaceMines();
            }
            // The mine scene takes the camera over from an opening still under way (one scene on
            // the camera stack, and the opening's voice does not hold up the scene's).
            if (b[kIntroBegun] && !b[kIntroFinished]) EndIntro();
            CameraReady();
            b[kRefresh] = true;
            b[kDetonating] = true;
            // Detonation starts again from the first mine.
            i[kNextMine] = 0;
            b[kMineCamera] = true;
            h[kMineVoice] = static_cast<uint32_t>(PlayVoice("misn1730.wav"));
            b[kTowersDown] = true;
        }
    }
    if (b[kDetonating] && b[kMinesPlaced]) {
        // One mine goes off per frame, so all 53 take 53 frames.
        if (i[kNextMine] >= 0 && i[kNextMine] < kMines) Damage(h[kMine1 + i[kNextMine]], 10000.0f);
        if (++i[kNextMine] >= kMines) b[kDetonating] = false;
        // The mine camera path is re-aimed only while mines remain and the scene has not ended.
        if (b[kDetonating] && !b[kMineCameraDone]) CameraPathObject("minecin", 1000, 500, h[kFactory1 + 1]);
    }
    // The scene ends on the voice finishing or a cancel, even if detonation is still under way.
    if (b[kMineCamera] && !b[kMineCameraDone] && (VoiceDone(h[kMineVoice]) || CameraCancelled())) {
        CameraFinish();
        b[kMineCameraDone] = true;
        StopVoice(h[kMineVoice]);
    }
}

void Misn17Mission::Ending(float now) {
    // The win needs all three factory parts destroyed; success is declared 4 s later.
    if (!b[kWon] && !IsAlive(h[kPart1]) && !IsAlive(h[kPart1 + 1]) && !IsAlive(h[kPart1 + 2])) {
        PlayVoice("misn1703.wav");
        b[kWon] = true;
        b[kRefresh] = true;
        SucceedMission(now + 4.0f, "misn17w1.des");
        CameraReady();
        h[kVictoryGeyser] = BuildObject("eggeizr1", 3, "cinscrap");
        // Shows a team-3 geyser built at "cinscrap", looking at factory building 1.
        CameraObject(h[kVictoryGeyser], 1000, 8000, 1000, h[kFactory1]);
        f[kDemolish2] = now + 1.0f;
        f[kDemolish2 + 1] = now + 3.2f;
        // Buildings 2, 4 and 3 are demolished, in that order, at 1.0, 2.5 and 3.2 s after the win.
        f[kDemolish2 + 2] = now + 2.5f;
    }
    for (int k = 0; k < 3; ++k) {
        if (b[kDemolished2 + k] || now <= f[kDemolish2 + k]) continue;
        Damage(h[kFactory1 + 1 + k], 200000.0f);
        b[kDemolished2 + k] = true;
    }
}

void Misn17Mission::Step() {
    const float now = Clock_GetTime();
    if (!b[kStarted]) StartUp(now);
    // Each occupied artillery slot without a living hunter gets a new "hvsav" from "counter" sent
    // after that piece.
    for (int k = 0; k < kArtillery; ++k) {
        if (!IsAlive(h[kArtillery1 + k]) || IsAlive(h[kHunter1 + k])) continue;
        h[kHunter1 + k] = BuildObject("hvsav", 2, "counter");
        Attack(h[kHunter1 + k], h[kArtillery1 + k], 1);
    }
    Intro();
    // A destroyed factory part leaves a team-3 geyser at its spot, once.
    for (int k = 0; k < 3; ++k) {
        if (b[kPartGeyser1 + k] || IsAlive(h[kPart1 + k])) continue;
        BuildObject("eggiezr1", 3, kPartGeysers[k]);
        b[kPartGeyser1 + k] = true;
    }
    // Until the mines are placed, every 3 s an enemy nearest building 2 that is within 610 of path
    // "pt1", "pt2" or "pt3" places them early.
    if (!b[kMinesPlaced] && now > f[kMineCheck]) {
        f[kMineCheck] = now + 3.0f;
        h[kMineEnemy] = GetNearestEnemy(h[kFactory1 + 1]);
        if (h[kMineEnemy]) {
            for (const char* path : {"pt1", "pt2", "pt3"}) {
                if (GetDistanceToPath(h[kMineEnemy], path, 0) >= 610.0f) continue;
                PlaceMines();
                break;
            }
        }
    }
    Guards(now);
    Objectives();
    Spawns(now);
    BaseDefence(now);
    // Losing the recycler fails the mission 20 s later, once.
    if (!b[kLost] && !IsAlive(h[kRecycler])) {
        FailMission(now + 20.0f, "misn17l1.des");
        PlayVoice("misn1704.wav");
        b[kLost] = true;
    }
    MineChain(now);
    Ending(now);
}

void Missions_InstallMisn17() {
    // The registered name matches the one GetFactory looks up.
    Registration_SetCreate("Misn17Mission", []() -> sObject* { return new Misn17Mission; });
}
