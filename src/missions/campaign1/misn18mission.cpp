/*
 * Runs campaign map 18's script, one Step per frame. Step reads the clock and the user's handle,
 * calls StartUp once, and then in a fixed order redraws objectives, drives the opening camera,
 * heals the transport and buildings, and sends spawn groups and timed raiders. It then detects the
 * buildings' fall, plays the late voices, and hands over to Found, Waves and Ending. All state
 * lives in the b, f, h and i arrays indexed by the header's enums, and one-shot flags keep each
 * event from repeating. b[kRefresh] is the shared request that the next Objectives call redraw the
 * list.
 */
#include "missions/campaign1/misn18mission.h"

#include <cmath>

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/cockpit.h"
#include "fun3d/gameobject.h"
#include "missions/campaignhelp.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "weapons/sceneeffects.h"
#include "missions/scriptevents.h"

using namespace campaign;

namespace {

// Adds health only when FromHandle yields an object; otherwise the call does nothing.
void Heal(uint32_t handle, float amount) {
    if (GameObject* o = GameObject::FromHandle(handle)) o->AddHealth(amount);
}

// The spawn groups: any of the four trigger paths (the user within 100 of the first two's
// point 0, within 200 of the last two's) sends two craft along their paths.
struct SpawnGroup {
    const char* triggers[4];
    const char* spawns[2];
    const char* routes[2];
};
// Row g's two craft go into h[kGroupCraft1 + 2 * g] and the slot after it, and b[kGroup1Sent + g]
// marks the row sent, so the rows' order must match those slot ranges.
constexpr SpawnGroup kGroups[3] = {
    {{"spawn1a", "spawnalt1a", "cheat1a", "cheatalt1a"}, {"spawn1b", "spawnalt1b"}, {"transport1", "transport2"}},
    {{"spawn2a", "spawnalt2a", "cheat2a", "cheatalt2a"}, {"spawn2b", "spawnalt2b"}, {"transport3", "transport4"}},
    {{"spawn3a", "spawnalt3a", "cheat3a", "cheatalt3a"}, {"spawn3b", "spawnalt3b"}, {"transport5", "transport6"}},
};

// Loaded in this order into h[kBuilding1] to h[kBuilding1 + 3]; the heal, fall and count loops in
// Step all walk the same four slots.
const char* const kBuildingLabels[4] = {"hbtrn20049_m4qbuilding", "hbtrn20050_m4qbuilding", "hbtrn20051_m4qbuilding",
                                        "hbtrn20052_m4qbuilding"};

}  // namespace

Misn18Mission::Misn18Mission() {
    UseArrays(b, f, h, {}, i);
    KeepSlot(kIntroVoice);
    Reset();
}

const FactoryReg* Misn18Mission::GetFactory() const { return Factory_Find("Misn18Mission"); }

void Misn18Mission::Setup() {
    // Starting heights for the two camera moves: the opening descent counts down from 6000, and
    // the escape shot climbs from 1500 in steps of 500.
    i[kIntroHeight] = 6000;
    i[kEscapeHeight] = 1500;
}

// Called once, from Step, while b[kStarted] is false; it arms every timer relative to the first
// frame's time.
void Misn18Mission::StartUp(float now) {
    h[kTransport] = GetHandle("hbtran0038_m4qbuilding");
    h[kRecycler] = GetHandle("avrecy2_recycler");
    for (int k = 0; k < 4; ++k) h[kBuilding1 + k] = GetHandle(kBuildingLabels[k]);
    h[kBaseNav] = GetHandle("basenav");
    h[kScrapCam] = GetHandle("scrapcam");
    h[kScrapCam2] = GetHandle("scrapcam2");
    // The voice id is kept in a handle slot and cast back to int32_t for VoiceDone and StopVoice.
    h[kIntroVoice] = static_cast<uint32_t>(PlayVoice("misn1801.wav"));
    SetScrap(1, 80);
    // Raider k leaves 150 + 80k seconds after the start: at 150, 230 and 310 s.
    f[kRaider7Time] = now + 150.0f;
    f[kRaider7Time + 1] = now + 230.0f;
    f[kRaider7Time + 2] = now + 310.0f;
    // Ending fails the mission if the transport has not been found within these 600 s.
    f[kFindDeadline] = now + 600.0f;
    SetLabelSprite(h[kBaseNav], "Home Base");
    Quake_Effect().Start(2.0f);
    // Recorded as 2 here and raised to 6 when the buildings fall.
    i[kQuakeMagnitude] = 2;
    b[kRefresh] = true;
    SetObjectiveOn(h[kTransport]);
    SetObjectiveName(h[kTransport], "Fury Transport");
    f[kHealTick] = now + 5.0f;
    f[kScanTime] = now + 3.0f;
    b[kStarted] = true;
}

// The checks run from won to fallen to found, so the latest stage reached picks the list.
void Misn18Mission::Objectives() {
    if (!b[kRefresh]) return;
    b[kRefresh] = false;
    if (b[kWon])
        RefreshObjectives({{"misn1803.otf", MissionColour::Green}, {"misn1802.otf", MissionColour::Green}});
    else if (b[kFallen])
        RefreshObjectives({{"misn1803.otf", MissionColour::White}, {"misn1802.otf", MissionColour::Green}});
    else if (b[kFound])
        RefreshObjectives({{"misn1802.otf", MissionColour::White}});
    else
        RefreshObjectives({{"misn1801.otf", MissionColour::White}});
}

// Plays three camera legs in turn (opencam3, then opencam1, then opencam2), moving on when
// CameraPathObject returns true. After the last leg the camera holds, and the opening ends only
// when the voice finishes or the user cancels, whichever leg is running.
void Misn18Mission::Intro() {
    if (b[kIntroFinished]) return;
    if (!b[kIntroBegun]) {
        CameraReady();
        b[kIntroBegun] = true;
        b[kOpenCam3] = true;
    }
    if (b[kOpenCam3]) {
        // The height falls with the frame time, so the descent takes the same game time at any
        // frame rate.
        i[kIntroHeight] -= static_cast<int32_t>(std::lround(300.0 * Clock_GetFrameTime()));
        // Example: at a frame time of 0.02 s the height drops by 6 a frame, 300 a second, so from
        // 6000 it falls by 3000 in 10 s.
        if (CameraPathObject("opencam3", i[kIntroHeight], 2000, h[kTransport])) {
            b[kOpenCam3] = false;
            b[kOpenCam1] = true;
        }
    } else if (b[kOpenCam1]) {
        if (CameraPathObject("opencam1", 1500, 8000, h[kScrapCam])) {
            b[kOpenCam1] = false;
            b[kOpenCam2] = true;
        }
    } else if (b[kOpenCam2]) {
        if (CameraPathObject("opencam2", 1500, 9000, h[kScrapCam2])) {
            b[kOpenCam2] = false;
            // The scrap cameras are needed only as targets of the last two legs.
            RemoveObject(h[kScrapCam]);
            RemoveObject(h[kScrapCam2]);
        }
    }
    if (VoiceDone(static_cast<int32_t>(h[kIntroVoice])) || CameraCancelled()) EndIntro();
}

// Clearing all three leg flags keeps Intro from moving the camera again. Called from Intro or from
// Ending's escape scene.
void Misn18Mission::EndIntro() {
    StopVoice(static_cast<int32_t>(h[kIntroVoice]));
    b[kOpenCam3] = b[kOpenCam1] = b[kOpenCam2] = false;
    CameraFinish();
    b[kIntroFinished] = true;
}

// Builds two "hvsat" on team 2 at the group's spawn paths and sends each along its route. Callers
// check b[kGroup1Sent + group] first, since a second call would overwrite the two handles.
void Misn18Mission::SendGroup(int group) {
    for (int k = 0; k < 2; ++k) {
        uint32_t& craft = h[kGroupCraft1 + 2 * group + k];
        craft = BuildObject("hvsat", 2, kGroups[group].spawns[k]);
        Goto(craft, kGroups[group].routes[k], 1);
        SetIndependence(craft, 1);
    }
    b[kGroup1Sent + group] = true;
}

// The transport counts as found when the user is within 100 of point 0 of "transfound", or when
// the enemy that Step last found nearest the transport is within 200 of it.
void Misn18Mission::Found(float now) {
    if (b[kFound]) return;
    const bool byUser = GetDistanceToPath(h[kUser], "transfound", 0) < 100.0f;
    // h[kTransportEnemy] stays 0 until Step's first scan, and the zero check skips the distance
    // test then.
    const bool byEnemy = h[kTransportEnemy] && GetDistance(h[kTransportEnemy], h[kTransport]) < 200.0f;
    if (!byUser && !byEnemy) return;
    PlayVoice("misn1816.wav");
    if (IsAlive(h[kTransport])) SetObjectiveOff(h[kTransport]);
    for (int k = 0; k < 4; ++k)
        if (IsAlive(h[kBuilding1 + k])) SetObjectiveOn(h[kBuilding1 + k]);
    b[kRefresh] = true;
    // The first wave comes 180 s after the find; any group not yet sent is sent now.
    f[kWaveTime] = now + 180.0f;
    for (int g = 0; g < 3; ++g)
        if (!b[kGroup1Sent + g]) SendGroup(g);
    b[kFound] = true;
}

// The first wave needs the find, no fall yet and the wave time passed. After that, a new wave is
// built whenever all four of the last wave's craft are dead, and the fall does not stop this.
void Misn18Mission::Waves(float now) {
    auto wave = [&]() {
        static const char* const kSpawns[4] = {"spawnrand", "spawnrand", "spawnrand2", "spawnrand2"};
        for (int k = 0; k < 4; ++k) {
            h[kWave1 + k] = BuildObject("hvsav", 2, kSpawns[k]);
            Attack(h[kWave1 + k], h[kRecycler], 1);
        }
    };
    if (!b[kWavesStarted]) {
        // Only before the fall: a wave under way when it comes keeps its successors coming.
        if (b[kFound] && !b[kFallen] && now > f[kWaveTime]) {
            wave();
            b[kWavesStarted] = true;
        }
        return;
    }
    for (int k = 0; k < 4; ++k)
        if (IsAlive(h[kWave1 + k])) return;
    wave();
}

// Ending checks three losses (the missed deadline, straying after the fall when the cockpit timer
// is at or below zero, and the dead recycler) and one win, each under its own one-shot flag.
void Misn18Mission::Ending(float now) {
    if (!b[kFound] && !b[kLostDeadline] && now > f[kFindDeadline]) {
        FailMission(now + 5.0f, "misn18l1.des");
        PlayVoice("misn1806.wav");
        b[kLostDeadline] = true;
    }
    // Straying means being more than 400 from the recycler.
    if (b[kFallen] && !b[kEscapeLost] && GetDistance(h[kUser], h[kRecycler]) > 400.0f &&
        Seam_Cockpit().missionTimerTime() <= 0) {
        // The escape scene takes the camera over from an opening still under way.
        if (b[kIntroBegun] && !b[kIntroFinished]) EndIntro();
        CameraReady();
        FailMission(now + 7.0f, "misn18l2.des");
        PlayVoice("misn1807.wav");
        b[kEscapeCamera] = true;
        b[kEscapeLost] = true;
    }
    if (!b[kLostRecycler] && !IsAlive(h[kRecycler])) {
        FailMission(now + 7.0f, "misn18l3.des");
        PlayVoice("misn1704.wav");
        b[kLostRecycler] = true;
    }
    if (b[kEscapeCamera]) {
        // Climbs 500 a frame: 2000, 2500, 3000 and on, with the user as both anchor and target.
        i[kEscapeHeight] += 500;
        CameraObject(h[kUser], 1, i[kEscapeHeight], 1000, h[kUser]);
    }
    // After the fall, the user within 100 of point 0 of either return path builds one "hvsat" at
    // "spawnreturn", once.
    if (b[kFallen] && !b[kReturnStrike] &&
        (GetDistanceToPath(h[kUser], "return1", 0) < 100.0f || GetDistanceToPath(h[kUser], "return2", 0) < 100.0f)) {
        h[kReturnCraft] = BuildObject("hvsat", 2, "spawnreturn");
        b[kReturnStrike] = true;
    }
    if (b[kFallen] && !b[kWon] && GetDistance(h[kUser], h[kRecycler]) < 200.0f) {
        PlayVoice("misn1808.wav");
        SucceedMission(now + 12.0f, nullptr);
        // Setting kEscapeLost on the win keeps the escape loss from firing afterwards; the two
        // tests cannot both pass in one frame, since one needs more than 400 and the other less
        // than 200.
        b[kEscapeLost] = true;
        b[kWon] = true;
        b[kRefresh] = true;
    }
}

// The user's handle is refreshed first, because nearly every check below measures from it.
void Misn18Mission::Step() {
    const float now = Clock_GetTime();
    h[kUser] = GetPlayerHandle();
    if (!b[kStarted]) StartUp(now);
    // Until the find, the transport's nearest enemy is looked up every 3 s rather than every
    // frame.
    if (!b[kFound] && now > f[kScanTime]) {
        f[kScanTime] = now + 3.0f;
        if (IsAlive(h[kTransport])) h[kTransportEnemy] = GetNearestEnemy(h[kTransport]);
    }
    Objectives();
    Intro();
    // Before the find, each tick heals the transport by 100 and each standing building by 50, and
    // the next tick comes 1 s later.
    if (!b[kFallen] && now > f[kHealTick]) {
        Heal(h[kTransport], 100.0f);
        if (!b[kFound]) {
            for (int k = 0; k < 4; ++k)
                if (IsAlive(h[kBuilding1 + k])) Heal(h[kBuilding1 + k], 50.0f);
            f[kHealTick] = now + 1.0f;
        }
    }
    // After the fall, the transport is given 1e9 damage once.
    if (b[kFallen] && !b[kTransportDestroyed]) {
        Damage(h[kTransport], 1000000000.0f);
        b[kTransportDestroyed] = true;
    }
    // Example: the user 150 from point 0 of "cheat1a" sends group 0, while 150 from "spawn1a" does
    // not, since the first two triggers need under 100.
    for (int g = 0; g < 3; ++g) {
        if (b[kGroup1Sent + g]) continue;
        bool near = false;
        for (int k = 0; k < 4 && !near; ++k)
            near = GetDistanceToPath(h[kUser], kGroups[g].triggers[k], 0) < (k < 2 ? 100.0f : 200.0f);
        if (near) SendGroup(g);
    }
    static const char* const kRaidRoutes[3] = {"transport7", "transport8", "transport9"};
    for (int k = 0; k < 3; ++k) {
        // Each raider is built once, after its own time, and goes along its own route.
        if (b[kRaider7 + k] || now <= f[kRaider7Time + k]) continue;
        h[kRaider1 + k] = BuildObject("hvsav", 2, "spawnrand");
        Goto(h[kRaider1 + k], kRaidRoutes[k], 1);
        SetIndependence(h[kRaider1 + k], 1);
        b[kRaider7 + k] = true;
    }
    if (b[kFallen]) {
        // After the fall, the warning plays once within 50 of "dontgo". Only after it can each of
        // the three dontgo paths, within 100, build its pair of ambush craft once.
        if (!b[kDontGoWarned] && GetDistanceToPath(h[kUser], "dontgo", 0) < 50.0f) {
            PlayVoice("misn1805.wav");
            b[kDontGoWarned] = true;
        }
        static const char* const kDontGo[3] = {"dontgo1", "dontgo2", "dontgo3"};
        static const char* const kAmbushAt[3] = {"dgs1", "dgs2", "dgs3"};
        for (int k = 0; b[kDontGoWarned] && k < 3; ++k) {
            if (b[kAmbush1 + k] || GetDistanceToPath(h[kUser], kDontGo[k], 0) >= 100.0f) continue;
            h[kAmbushCraft1 + 2 * k] = BuildObject("hvsat", 2, kAmbushAt[k]);
            h[kAmbushCraft1 + 2 * k + 1] = BuildObject("hvsav", 2, "spawn1");
            b[kAmbush1 + k] = true;
        }
    }
    // All four buildings gone marks the fall: the objectives are redrawn, four late voices are
    // timed 60, 85, 115 and 140 s on, and ScriptEvents_StartTimer is started.
    if (!b[kFallen]) {
        bool standing = false;
        for (int k = 0; k < 4; ++k) standing = standing || IsAlive(h[kBuilding1 + k]);
        if (!standing) {
            PlayVoice("misn1804.wav");
            b[kFallen] = true;
            b[kRefresh] = true;
            f[kVoiceTime1] = now + 60.0f;
            f[kVoiceTime1 + 1] = now + 85.0f;
            f[kVoiceTime1 + 2] = now + 115.0f;
            f[kVoiceTime1 + 3] = now + 140.0f;
            i[kQuakeMagnitude] = 6;
            ScriptEvents_StartTimer(180, 120, 30);
        }
    }
    static const char* const kLateVoices[4] = {"misn1809.wav", "misn1810.wav", "misn1811.wav", "misn1812.wav"};
    // The loop stops once the mission is won, and each slot is set to kScriptNotArmed after its
    // voice plays.
    for (int k = 0; k < 4 && !b[kWon]; ++k) {
        if (now <= f[kVoiceTime1 + k]) continue;
        PlayVoice(kLateVoices[k]);
        f[kVoiceTime1 + k] = kScriptNotArmed;
    }
    // These run after the fall check, so they see a fall detected this frame.
    Found(now);
    Waves(now);
    Ending(now);
    static const char* const kCountVoices[3] = {"misn1813.wav", "misn1814.wav", "misn1815.wav"};
    // Each dead building is counted once, and the running count picks a voice for the first three.
    // Example: when the first building dies down becomes 1 and "misn1813.wav" plays; the fourth
    // death has no count voice.
    for (int k = 0; k < 4; ++k) {
        if (b[kBuildingCounted1 + k] || IsAlive(h[kBuilding1 + k])) continue;
        b[kBuildingCounted1 + k] = true;
        const int down = ++i[kBuildingsDown];
        if (down <= 3 && !b[kVoice13 + down - 1]) {
            PlayVoice(kCountVoices[down - 1]);
            b[kVoice13 + down - 1] = true;
        }
    }
}

// Registers a factory that returns a new Misn18Mission under the name "Misn18Mission".
void Missions_InstallMisn18() {
    Registration_SetCreate("Misn18Mission", []() -> sObject* { return new Misn18Mission; });
}
