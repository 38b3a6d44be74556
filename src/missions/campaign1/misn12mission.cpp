/*
 * Drives the infiltration mission frame by frame. Step reads the clock and the user's craft, runs
 * the one-time start-up, then calls the per-topic routines in a fixed order. All of them read and
 * write the shared flag, timer and handle arrays b, f, h and i through the header's index names.
 * Timers hold absolute clock times that are compared with now, so most actions either repeat at a
 * period or fire once behind a flag. Once an alarm is raised, only the alarm, intro-camera and
 * patrol routines still run, and the mission fails 10 s later. Otherwise the shuttle, disguise
 * test, camera tour, inspection rules, scan cameras, cover-blown reactions, comm-tower download
 * and beacon uplink follow, and after the download only the drop-zone test decides the outcome.
 */
#include "missions/campaign1/misn12mission.h"

#include <initializer_list>

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "fun3d/gameobject.h"
#include "missions/campaignhelp.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "missions/scriptevents.h"

using namespace campaign;
using M = Misn12Mission;

namespace {

// Sets bit n of the mask for each flag index n, so Bits({7, 8}) is 0x180; only indices 0 to 63 fit
// in the mask.
constexpr uint64_t Bits(std::initializer_list<int> flags) {
    uint64_t mask = 0;
    for (int flag : flags) mask |= uint64_t{1} << flag;
    return mask;
}

// A rule with kClean among its clear bits holds only while no warning is pending and the cover is
// not blown, so once a warning fires, such rules stop matching.
constexpr uint64_t kClean = Bits({M::kWarned, M::kBlown});

// Site indexes the parallel slots kSiteA..kSiteT and kNearA..kNearT, so A is 0 and T is 3; the
// table's scan cameras use only A to C.
enum Site : int { A, B, C, T };
// Anywhere skips the place test, Near needs the site's 150-unit near flag, and At needs the user
// within 70 units of the site.
enum Place : int { Anywhere, At, Near };
// The first three arm the final or slow timers; BlowAfterFinal also makes the rule wait until the
// final time has passed, and then sets the blow time.
enum Extra : int { NoExtra, FinalIn20, SlowIn30, SlowIn100, BlowAfterFinal };

// One rule of the inspection: the flags it needs set and clear, where the user must be, and
// what it does. The rules are tried in this order every frame, each against the flags the rules
// before it left.
struct ScanRule {
    // Flag indices that must all be true for the rule to hold.
    uint64_t set;
    // Flag indices that must all be false; a rule whose raise flag is also in its clear mask can
    // fire only once.
    uint64_t clear;
    Place place;
    // A Site value, unused when place is Anywhere.
    int site;
    // Played after any warning voice, or nullptr for none.
    const char* voice;
    const char* line;  // the five objective lines: o open, d done, f failed, x the warning colour
    uint64_t raise;
    int scan;  // the site a scan camera looks at, -1 none
    // How long the scan camera runs, counted from the frame the rule fires.
    float scanSeconds;
    float warn;  // the cover is blown this long after the warning, 0 for no warning
    Extra extra;
};

// clang-format off
const ScanRule kRules[] = {
    {0, Bits({25, 24, 7}), At, A, "misn1207.wav", "ddooo", Bits({7}), A, 5.0f, 0.0f, NoExtra},
    {Bits({7}), Bits({25, 24, 8}), At, B, "misn1208.wav", "dddoo", Bits({8}), B, 6.0f, 0.0f, NoExtra},
    {Bits({8}), Bits({9, 25, 24}), At, C, "misn1209.wav", "ddddo", Bits({9}), C, 6.0f, 0.0f, NoExtra},
    {Bits({7}), Bits({8}) | kClean, Near, C, "misn1205.wav", "ddoxo", Bits({25}), -1, 0.0f, 0.0f, NoExtra},
    {Bits({7, 25}), Bits({9}) | kClean, At, B, "misn1210.wav", "ddddo", Bits({26, 9}), B, 6.0f, 0.0f, NoExtra},
    {Bits({7, 25}), Bits({9}) | kClean, Near, A, nullptr, "ddofo", 0, -1, 0.0f, 20.0f, NoExtra},
    {Bits({7, 25}), Bits({9}) | kClean, Near, T, nullptr, "ddoxf", 0, -1, 0.0f, 20.0f, NoExtra},
    {Bits({7}), Bits({8, 25}) | kClean, Near, T, nullptr, "ddoox", 0, -1, 0.0f, 20.0f, NoExtra},
    {Bits({8}), Bits({9, 25}) | kClean, Near, T, nullptr, "dddox", 0, -1, 0.0f, 20.0f, NoExtra},
    {0, Bits({7, 25, 26}) | kClean, Near, B, "misn1205.wav", "doxoo", Bits({25}), -1, 0.0f, 0.0f, NoExtra},
    {Bits({25}), Bits({7, 26, 24}), At, A, "misn1210.wav", "dddoo", Bits({26}), A, 7.0f, 0.0f, NoExtra},
    {Bits({26}), Bits({9}) | kClean, Near, B, nullptr, "ddfoo", 0, -1, 0.0f, 20.0f, NoExtra},
    {Bits({26}), Bits({9}) | kClean, Near, T, nullptr, "dddox", 0, -1, 0.0f, 20.0f, NoExtra},
    {Bits({25}), Bits({7, 26}) | kClean, Near, C, nullptr, "doxfo", Bits({27}), -1, 0.0f, 0.0f, NoExtra},
    {Bits({25}), Bits({26, 9}) | kClean, Near, T, nullptr, "doxof", Bits({27}), -1, 0.0f, 0.0f, NoExtra},
    {Bits({26}), Bits({9}) | kClean, At, C, "misn1209.wav", "ddddo", Bits({9}), C, 6.0f, 0.0f, NoExtra},
    {0, Bits({7, 25}) | kClean, Near, C, nullptr, "dooxo", 0, -1, 0.0f, 20.0f, NoExtra},
    {0, Bits({25, 7, 30}) | kClean, Near, T, nullptr, "dooox", Bits({30}), -1, 0.0f, 15.0f, NoExtra},
    {Bits({25, 9}), Bits({46}) | kClean, Near, T, "misn1214.wav", "ddddx", Bits({46}), -1, 0.0f, 0.0f, FinalIn20},
    {Bits({9}), Bits({25, 29}) | kClean, Near, T, "misn1205.wav", "ddddd", Bits({29}), -1, 0.0f, 0.0f, SlowIn30},
    {Bits({25}), Bits({26, 9, 24, 47}), Anywhere, A, nullptr, nullptr, Bits({47}), -1, 0.0f, 0.0f, SlowIn100},
    {Bits({46}), Bits({24}), Anywhere, A, "misn1206.wav", nullptr, Bits({24}), -1, 0.0f, 0.0f, BlowAfterFinal},
};
// clang-format on
static_assert(sizeof(kRules) / sizeof(kRules[0]) == 22);

// Any letter other than d, f or x gives white, and all five characters of colours are read, so it
// must hold at least five.
void PostLine(const char* colours) {
    static const char* const kNames[5] = {"misn1200.otf", "misn1201.otf", "misn1202.otf", "misn1203.otf",
                                          "misn1204.otf"};
    // Clearing first means each call shows exactly these five lines and drops any line added
    // elsewhere, such as misn1206.otf.
    ClearObjectives();
    for (int k = 0; k < 5; ++k) {
        const MissionColour colour = colours[k] == 'd'   ? MissionColour::Green
                                     : colours[k] == 'f' ? MissionColour::Red
                                     : colours[k] == 'x' ? MissionColour::Yellow
                                                         : MissionColour::White;
        AddObjective(kNames[k], Mission_Services().colour(colour), 8.0f);
    }
}

// Does nothing when the handle no longer resolves to an object.
void ChangeTeam(uint32_t handle, int32_t team) {
    if (GameObject* object = GameObject::FromHandle(handle)) object->ChangeTeam(team);
}

}  // namespace

Misn12Mission::Misn12Mission() {
    UseArrays(b, f, h, {}, i);
    Reset();
}

// Looks up the factory under the same name that Missions_InstallMisn12 registers.
const FactoryReg* Misn12Mission::GetFactory() const { return Factory_Find("Misn12Mission"); }

// A start from the mission file: every timer unarmed but the comm tower's healing, which is due
// at once; the handles by label.
void Misn12Mission::Setup() {
    struct Named {
        int slot;
        const char* label;
    };
    static const Named kNamed[] = {
        {kCenter, "center"}, {kDropZone, "apcamr20_camerapod"}, {kSpawnGeyser, "spawn_geyser"},
        {kChokeGeyser, "choke_geyser"}, {kCheck2Geyser, "check2_geyser"}, {kCenterGeyser, "center_geyser"},
        {kCheckTower, "checktower1"}, {kSiteA, "svguntower2"}, {kSiteB, "svmuf"}, {kSiteC, "svsilo1"},
        {kSiteT, "svcom_tower"}, {kSilo2, "svsilo2"}, {kSilo2 + 1, "svsilo3"}, {kSilo2 + 2, "svsilo4"},
        {kSpawnGeyser1, "spawn_geyser1"}, {kSpawnGeyser2, "spawn_geyser2"}, {kPfighter2, "pfighter2"},
        {kPfighter1, "pfighter1"}, {kPtank1, "ptank1"}, {kPtank2, "ptank2"}, {kTurret6, "turret6"},
        {kTurret1, "turret1"}, {kTurret1 + 1, "turret2"}, {kTurret1 + 2, "turret3"}, {kTurret1 + 3, "turret4"},
        {kTurret5, "turret5"}, {kTurret6b, "turret6"}, {kPatrol, "svfigh1_1"}, {kPatrol + 1, "svfigh1_2"},
        {kPatrol + 2, "svfigh2_1"}, {kPatrol + 3, "svfigh2_2"}, {kPatrol + 4, "svfigh3_1"},
        {kPatrol + 5, "svfigh3_2"}, {kPatrol + 6, "svfigh4_1"}, {kPatrol + 7, "svfigh4_2"}, {kGtank1, "gtank1"},
        {kGtank2, "gtank2"}, {kFactory, "svmuf"},
    };
    // svmuf fills both kSiteB and kFactory, and turret6 fills both kTurret6 and kTurret6b, so each
    // pair names the same object.
    for (const Named& n : kNamed) h[n.slot] = GetHandle(n.label);
    f[kHealTime] = 0.0f;
}

// Runs once, on the first Step; it copies the user's handle, which Step has just refreshed, into
// kFirstCraft so that Alarm can later test the starting craft's health and survival.
void Misn12Mission::StartUp(float now) {
    PlayVoice("misn1200.wav");
    h[kFirstCraft] = h[kUser];
    RefreshObjectives({{"misn1200.otf", MissionColour::White}});
    for (int slot : {int(kGtank1), int(kGtank2)}) Defend(h[slot], 1);
    for (int k = 0; k < 8; ++k) Defend(h[kPatrol + k], 1);
    ScriptEvents_StartTimer(1200, 300, 120);
    SetObjectiveOn(h[kCheckTower]);
    SetObjectiveName(h[kCheckTower], "Check Point");
    static const char* const kPods[6] = {"center_cam", "start_cam", "check2_cam", "check3_cam", "check4_cam", "goal_cam"};
    // The six pods fill slots kPodCenter to kPodGoal (3 to 8) in kPods order, on team 3; Uplink
    // switches them to team 1 and back to 3.
    for (int k = 0; k < 6; ++k) h[kPodCenter + k] = BuildObject("apcamr", 3, kPods[k]);
    // Shuttle repeats the class, team, weapon mask and path for each replacement it builds.
    h[kShuttle] = BuildObjectAtObject("svfi12", 2, h[kSpawnGeyser]);
    SetWeaponMask(h[kShuttle], 3);
    Goto(h[kShuttle], "first_path", 1);
    CameraReady();
    // Step keeps flying the intro path camera until this time or until a cancel.
    f[kIntroEnd] = now + 12.0f;
    SetLabelSprite(h[kDropZone], "Drop Zone");
    b[kStarted] = true;
}

// Found out before the disguise: the first craft hurt, the shuttle badly hurt, or the first craft
// right at the checkpoint. Waves follow every 120 s.
void Misn12Mission::Alarm(float now) {
    // Tested only until the first alarm and only before the disguise. The branches run in priority
    // order, so a first craft that is both hurt and near the checkpoint gets the hurt case,
    // without the red line.
    if (!b[kAlarm] && !b[kDisguised]) {
        const char* voice = nullptr;
        bool failedLine = false;
        if (IsAlive(h[kFirstCraft]) && GetHealth(h[kFirstCraft]) < 0.9f) {
            voice = "misn1213.wav";
        } else if (IsAlive(h[kShuttle]) && GetHealth(h[kShuttle]) < 0.5f) {
            voice = "misn1228.wav";
        } else if (IsAlive(h[kFirstCraft]) && GetDistance(h[kFirstCraft], h[kCheckTower]) < 75.0f) {
            voice = "misn1213.wav";
            failedLine = true;
        }
        if (voice) {
            PlayVoice(voice);
            if (failedLine) RefreshObjectives({{"misn1200.otf", MissionColour::Red}});
            b[kAlarm] = true;
            // The first wave comes 5 s after the alarm, then one every 120 s.
            f[kWaveTime] = now + 5.0f;
        }
    }
    if (!b[kAlarm]) return;
    // Waves keep spawning during the 10 s until the failure, because Step still calls Alarm after
    // the alarm.
    if (now > f[kWaveTime]) {
        f[kWaveTime] = now + 120.0f;
        static const char* const kWaveClasses[4] = {"svfigh", "svfigh", "svltnk", "svltnk"};
        for (int k = 0; k < 4; ++k) {
            // Each wave overwrites the four kWave handles, so earlier waves are no longer tracked.
            h[kWave + k] = BuildObjectAtObject(kWaveClasses[k], 2, h[kSpawnGeyser]);
            Attack(h[kWave + k], h[kUser], 1);
        }
    }
    // Once the starting craft is gone, the user's perceived team becomes 1 for good.
    if (!b[kFirstCraftLost] && !IsAlive(h[kFirstCraft])) {
        SetPerceivedTeam(h[kUser], 1);
        b[kFirstCraftLost] = true;
    }
}

void Misn12Mission::Patrols(float now) {
    // Patrol movement begins only after the tour is done.
    if (!b[kTourDone]) return;
    uint32_t* const p = &h[kPatrol];  // 0 1_1, 1 1_2, 2 2_1, 3 2_2, 4 3_1, 5 3_2, 6 4_1, 7 4_2
    if (!b[kPatrolOut]) {
        Goto(p[0], "path1_to", 1);
        Goto(p[1], "path1_to", 1);
        b[kPatrolOut] = true;
    }
    // The two leaders turn back only when both are near the checkpoint (within 50 and 70 units),
    // so a slow second craft holds up the return.
    if (!b[kPatrolBack] && GetDistance(p[0], h[kCheckTower]) < 50.0f && GetDistance(p[1], h[kCheckTower]) < 70.0f) {
        Goto(p[0], "path1_from", 1);
        Goto(p[1], "path1_from", 1);
        b[kPatrolBack] = true;
    }
    // At the center geyser the patrol splits: craft 0 and 2 take single paths, and craft 1 loops
    // on path5 and is left out of the runner list below.
    if (b[kPatrolBack] && !b[kPatrolSplit] && GetDistance(p[0], h[kCenterGeyser]) < 50.0f &&
        GetDistance(p[1], h[kCenterGeyser]) < 50.0f) {
        Goto(p[0], "path2", 1);
        Patrol(p[1], "path5", 1);
        Goto(p[2], "path3", 1);
        b[kPatrolSplit] = true;
        f[kPatrolTime] = now + 10.0f;
    }
    if (!b[kPatrolSplit]) return;
    // Each later stage launches more craft once a craft already out comes within 400 units of a
    // landmark, so the patrol spreads out in a fixed order.
    if (!b[kPatrolStage2] && GetDistance(p[0], h[kCheck2Geyser]) < 400.0f) {
        Goto(p[3], "path2", 1);
        Goto(p[6], "path4", 1);
        b[kPatrolStage2] = true;
    }
    if (!b[kPatrolStage3] && GetDistance(p[2], h[kFactory]) < 400.0f) {
        Goto(p[4], "path4", 1);
        b[kPatrolStage3] = true;
    }
    if (!b[kPatrolStage4] && GetDistance(p[3], h[kFactory]) < 400.0f) {
        Goto(p[5], "path4", 1);
        b[kPatrolStage4] = true;
    }
    if (!b[kPatrolStage5] && GetDistance(p[4], h[kSiteC]) < 400.0f) {
        Goto(p[7], "path4", 1);
        b[kPatrolStage5] = true;
    }
    // Runners are tested every 10 s, not every frame, so a craft inside 50 units of the geyser
    // gets one new order per pass.
    if (now <= f[kPatrolTime]) return;
    f[kPatrolTime] = now + 10.0f;
    // The seven craft that run the paths, each once its stage has sent it out.
    const struct {
        int craft;
        bool out;
    } runners[7] = {{0, true},
                     {2, true},
                     {3, b[kPatrolStage2]},
                     {4, b[kPatrolStage3]},
                     {5, b[kPatrolStage4]},
                     {6, b[kPatrolStage2]},
                     {7, b[kPatrolStage5]}};
    // b[kAlternate + k] is indexed by the row k, not the craft number. A craft at the center
    // geyser alternates path3, path2, path3 and so on, starting with path3 because the flag starts
    // false; a craft near the factory is sent along path4.
    for (int k = 0; k < 7; ++k) {
        if (!runners[k].out) continue;
        uint32_t& craft = p[runners[k].craft];
        if (GetDistance(craft, h[kCenterGeyser]) < 50.0f) {
            Goto(craft, b[kAlternate + k] ? "path2" : "path3", 1);
            b[kAlternate + k] = !b[kAlternate + k];
        } else if (GetDistance(craft, h[kFactory]) < 70.0f) {
            Goto(craft, "path4", 1);
        }
    }
}

// The shuttle flies to the checkpoint, waits there 20 s and flies back; at the geyser it is
// replaced by a new one for the next round.
void Misn12Mission::Shuttle(float now) {
    // Returns once the user is disguised, so the current shuttle keeps its last orders and is no
    // longer replaced.
    if (b[kDisguised]) return;
    if (!b[kShuttleWaits] && GetDistance(h[kShuttle], h[kCheckTower]) < 80.0f) {
        Stop(h[kShuttle], 1);
        f[kShuttleWait] = now + 20.0f;
        b[kShuttleWaits] = true;
    }
    if (b[kShuttleWaits] && !b[kShuttleReturns] && now > f[kShuttleWait]) {
        Goto(h[kShuttle], "first_path", 1);
        f[kShuttleCheck] = now + 10.0f;
        b[kShuttleReturns] = true;
    }
    if (b[kShuttleReturns] && now > f[kShuttleCheck]) {
        f[kShuttleCheck] = now + 3.0f;
        // Tested every 3 s starting 10 s after the return order; within 100 units of the spawn
        // geyser the shuttle is swapped for a new one and both flags clear, so the round repeats.
        if (GetDistance(h[kShuttle], h[kSpawnGeyser]) < 100.0f) {
            RemoveObject(h[kShuttle]);
            h[kShuttle] = BuildObjectAtObject("svfi12", 2, h[kSpawnGeyser]);
            SetWeaponMask(h[kShuttle], 3);
            Goto(h[kShuttle], "first_path", 1);
            b[kShuttleWaits] = b[kShuttleReturns] = false;
        }
    }
}

// Three shots of the sites, each with its voice; the space bar skips a shot and cuts its voice.
void Misn12Mission::Tour(float now) {
    // The tour needs the disguise, the finished intro, and 10 s since the disguise (kTourTime, set
    // in Step).
    if (!b[kDisguised] || b[kTourDone]) return;
    if (!b[kTourStarted]) {
        // The opening flight gives the camera back first: the tour is a scene of its own.
        if (now <= f[kTourTime] || !b[kIntroDone]) return;
        CameraReady();
        i[kCameraVoice] = PlayVoice("misn1218.wav");
        f[kShotTime] = now + 6.0f;
        b[kTourStarted] = b[kShot1] = true;
    }
    struct Shot {
        int site;
        int32_t x, y, z;
    };
    static const Shot kShots[3] = {{kSiteA, 0, 1000, 6000}, {kSiteB, 3000, 3000, 3000}, {kSiteC, -1000, 1500, 4000}};
    static const char* const kNextVoice[2] = {"misn1219.wav", "misn1220.wav"};
    // All shot flags stay set, so the highest one picks the shot.
    int shot = b[kShot1 + 2] ? 2 : b[kShot1 + 1] ? 1 : 0;
    // The camera is re-aimed every frame while a shot lasts.
    CameraObject(h[kShots[shot].site], kShots[shot].x, kShots[shot].y, kShots[shot].z, h[kShots[shot].site]);
    const bool cancelled = CameraCancelled();
    // A shot ends after 6 s or at a cancel; for example, a tour starting at 100 shows A until 106,
    // B until 112 and C until 118, then finishes.
    if (!cancelled && now <= f[kShotTime]) return;
    // The running voice is cut on a cancel or at the end of the last shot; a shot that simply
    // times out lets its voice run on while the next one starts.
    if (cancelled || shot == 2) Seam_Audio().audioMessageStop(i[kCameraVoice]);
    if (shot < 2) {
        i[kCameraVoice] = PlayVoice(kNextVoice[shot]);
        f[kShotTime] = now + 6.0f;
        b[kShot1 + shot + 1] = true;
        return;
    }
    PlayVoice("misn1221.wav");
    PlayVoice("misn1222.wav");
    CameraFinish();
    b[kTourDone] = true;
}

// Only one scan camera runs at a time: any running scan is marked ended without CameraFinish, and
// CameraReady is called only when none was running, so the camera passes straight to the new scan.
void Misn12Mission::StartScan(int site, float seconds, float now) {
    // The tour holds the camera: the scan gives no shot of its own then.
    if (b[kTourStarted] && !b[kTourDone]) return;
    bool running = false;
    for (int k = 0; k < 3; ++k)
        if (b[kScanCamA + k] && !b[kScanCamAEnd + k]) {
            b[kScanCamAEnd + k] = true;
            running = true;
        }
    if (!running) CameraReady();
    b[kScanCamA + site] = true;
    b[kScanCamAEnd + site] = false;
    // All scans share one end time, so a new scan replaces the running scan's deadline.
    f[kScanEnd] = now + seconds;
}

// Each running scan frames the user's craft from the offset (0, 700, -1500) until kScanEnd, then
// finishes the camera and marks itself ended.
void Misn12Mission::ScanCamera(float now) {
    for (int k = 0; k < 3; ++k) {
        if (!b[kScanCamA + k] || b[kScanCamAEnd + k]) continue;
        if (now > f[kScanEnd]) {
            CameraFinish();
            b[kScanCamAEnd + k] = true;
        } else {
            CameraObject(h[kUser], 0, 700, -1500, h[kUser]);
        }
    }
}

void Misn12Mission::Rules(float now) {
    // The inspection, including the slow-time check below, stops once the data is downloaded.
    if (b[kDownloaded]) return;
    for (int k = 0; k < 4; ++k) {
        const float d = GetDistance(h[kUser], h[kSiteA + k]);
        // A distance of exactly 150 leaves the flag as it was.
        if (d < 150.0f) b[kNearA + k] = true;
        else if (d > 150.0f) b[kNearA + k] = false;
    }
    // Example: with nothing set and the user within 70 units of A, the first rule fires, raises 7
    // and scans A for 5 s. At B, with 7 set, the second rule raises 8; at C the third raises 9.
    // Going near C after A but before B matches the fourth rule instead and raises 25, the
    // out-of-order flag.
    for (const ScanRule& rule : kRules) {
        bool holds = true;
        // A rule holds only if every one of its set bits is true and every one of its clear bits
        // is false.
        for (int k = 0; k < 64 && holds; ++k) {
            const uint64_t bit = uint64_t{1} << k;
            if ((rule.set & bit) && !b[k]) holds = false;
            if ((rule.clear & bit) && b[k]) holds = false;
        }
        if (!holds) continue;
        // Near uses the near flag computed above, while At measures a fresh distance against the
        // stricter 70 units.
        if (rule.place == Near && !b[kNearA + rule.site]) continue;
        if (rule.place == At && !(GetDistance(h[kUser], h[kSiteA + rule.site]) < 70.0f)) continue;
        // Waits for the final warning time; the rule's set bit 46 and clear bit 24 make it fire
        // only once.
        if (rule.extra == BlowAfterFinal && now <= f[kFinalTime]) continue;
        if (rule.scan >= 0) StartScan(rule.scan, rule.scanSeconds, now);
        // Blown sets kBlown once now passes this time; for example, a 20 s warning at 300 blows
        // the cover after 320. kWarned also stops every later kClean rule from matching in this
        // same pass.
        if (rule.warn > 0.0f) {
            PlayVoice("misn1206.wav");
            b[kWarned] = true;
            f[kBlowTime] = now + rule.warn;
        }
        if (rule.voice) PlayVoice(rule.voice);
        if (rule.line) PostLine(rule.line);
        for (int k = 0; k < 64; ++k)
            if (rule.raise & (uint64_t{1} << k)) b[k] = true;
        switch (rule.extra) {
            case FinalIn20:
                f[kFinalTime] = now + 20.0f;
                break;
            case SlowIn30:
                f[kSlowTime] = now + 30.0f;
                break;
            case SlowIn100:
                f[kSlowTime] = now + 100.0f;
                break;
            case BlowAfterFinal:
                f[kBlowTime] = now + 10.0f;
                break;
            case NoExtra:
                break;
        }
    }
    // The slow time: at the tower after a clean inspection, or still not back on course long
    // after an out-of-order visit, the final warning comes.
    if (!b[kFinalWarned] && now > f[kSlowTime]) {
        // Example: the SlowIn30 rule firing at 100 arms the slow time for 130. Past 130, with
        // kTowerWarned1 set, the final voice plays and the final time becomes 150; after that the
        // BlowAfterFinal rule warns and sets the blow time 10 s later.
        const bool slowAtTower = b[kTowerWarned1];
        // Off course means the SlowIn100 rule has fired and neither kAAfterOutOfOrder nor
        // kScannedC has been raised since.
        const bool stillOff = b[kSlowStarted] && !b[kAAfterOutOfOrder] && !b[kScannedC];
        if (slowAtTower || stillOff) {
            PlayVoice("misn1214.wav");
            b[kFinalWarned] = true;
            f[kFinalTime] = now + (slowAtTower ? 20.0f : 40.0f);
        }
        // Disarmed after a single test, whether or not a warning came.
        f[kSlowTime] = kScriptNotArmed;
    }
}

void Misn12Mission::Blown(float now) {
    // While a warning is pending, the cover is blown at the blow time; until then the tower's
    // tanks are re-ordered only when kNearT changes, not every frame.
    if (b[kWarned] && !b[kBlown]) {
        if (now > f[kBlowTime]) {
            b[kBlown] = true;
        } else if (!b[kTanksOrdered] || b[kTanksFollow] != b[kNearT]) {
            // The tower's two tanks shadow the user near the tower, else hold at it.
            for (int slot : {int(kGtank1), int(kGtank2)}) {
                if (b[kNearT]) Follow(h[slot], h[kUser], 1);
                else GotoObject(h[slot], h[kSiteT], 1);
            }
            b[kTanksOrdered] = true;
            b[kTanksFollow] = b[kNearT];
        }
    }
    // Four tanks, two from each spawn geyser, each sent at the user; every call overwrites the
    // four kBlownTank handles.
    auto tanks = [&]() {
        h[kBlownTank] = BuildObjectAtObject("svtank", 2, h[kSpawnGeyser1]);
        h[kBlownTank + 1] = BuildObjectAtObject("svtank", 2, h[kSpawnGeyser1]);
        h[kBlownTank + 2] = BuildObjectAtObject("svtank", 2, h[kSpawnGeyser2]);
        h[kBlownTank + 3] = BuildObjectAtObject("svtank", 2, h[kSpawnGeyser2]);
        for (int k = 0; k < 4; ++k) Attack(h[kBlownTank + k], h[kUser], 1);
    };
    // Runs on the first frame after the cover is blown; kGarrison keeps it from repeating.
    // CommTower also sets kGarrison after the download, and then this block is skipped.
    if (b[kBlown] && !b[kGarrison]) {
        PlayVoice("misn1211.wav");
        if (!b[kDownloaded]) AddObjective("misn1206.otf", Mission_Services().colour(MissionColour::White), 8.0f);
        SetPerceivedTeam(h[kUser], 1);
        tanks();
        GotoObject(h[kPtank1], h[kSiteT], 1);
        GotoObject(h[kPtank2], h[kSiteT], 1);
        for (int k = 0; k < 4; ++k) Attack(h[kPatrol + k], h[kUser], 1);
        b[kGarrison] = true;
    } else if (b[kBlown] && !IsAlive(h[kBlownTank]) && !IsAlive(h[kBlownTank + 1]) && !IsAlive(h[kBlownTank + 2])) {
        tanks();
        if (!b[kReaction]) {
            Goto(h[kTurret1], "turret1_path", 1);
            Goto(h[kTurret6], "turret2_path", 1);
        }
    }
    // A one-time reaction to an out-of-order visit: the fighter spawns at 3spawn when the user is
    // nearer site B than site C, otherwise at 4spawn.
    if (b[kOutOfOrder] && !b[kReaction]) {
        Goto(h[kTurret1], "turret1_path", 1);
        Goto(h[kTurret6], "turret2_path", 1);
        const bool nearerB = GetDistance(h[kUser], h[kSiteB]) < GetDistance(h[kUser], h[kSiteC]);
        h[kReactionFighter] = BuildObject("svfigh", 2, nearerB ? "3spawn" : "4spawn");
        Follow(h[kReactionFighter], h[kUser], 1);
        b[kReaction] = true;
    }
}

void Misn12Mission::CommTower(float now) {
    // The download needs 45 s in range. It starts inside 60 units, warns every 5 s between 75 and
    // 85 units, and aborts beyond 85, after which coming back inside 60 units starts the full 45 s
    // again.
    if (!b[kDownloaded]) {
        const float d = GetDistance(h[kUser], h[kSiteT]);
        if (!b[kDownloading] && d < 60.0f) {
            PlayVoice("misn1201.wav");
            f[kDownloadEnd] = now + 45.0f;
            f[kDownloadVoice] = now + 3.0f;
            // Setting this to now lets a range warning come as early as the next frame.
            f[kRangeVoice] = now;
            b[kDownloading] = true;
        }
        if (b[kDownloading]) {
            if (now > f[kDownloadVoice]) {
                PlayVoice("misn1212.wav");
                f[kDownloadVoice] = now + 3.0f;
            }
            if (d > 85.0f) {
                PlayVoice("misn1203.wav");
                b[kDownloading] = false;
            } else if (d > 75.0f && now > f[kRangeVoice]) {
                PlayVoice("misn1202.wav");
                f[kRangeVoice] = now + 5.0f;
            }
        }
        if (b[kDownloading] && now > f[kDownloadEnd]) {
            PlayVoice("misn1204.wav");
            RefreshObjectives({{"misn1205.otf", MissionColour::White}});
            // The drop-zone test in Step begins 120 s after the download and then repeats every 5
            // s.
            f[kCheckTime] = now + 120.0f;
            // From now on Step returns before its countdown test, so the timeout can no longer
            // fail the mission.
            ScriptEvents_StopTimer();
            ScriptEvents_HideTimer();
            PlayVoice("misn1223.wav");
            b[kDownloaded] = true;
        }
    }
    // Sets every surviving patrol craft and tower tank on the user once, unless Blown has already
    // done its garrison step.
    if (b[kDownloaded] && !b[kGarrison]) {
        for (int k = 0; k < 8; ++k)
            if (IsAlive(h[kPatrol + k])) Attack(h[kPatrol + k], h[kUser], 1);
        for (int slot : {int(kGtank1), int(kGtank2)})
            if (IsAlive(h[slot])) Attack(h[slot], h[kUser], 1);
        b[kGarrison] = true;
    }
}

// With the information panel on the enemy headquarters, the user near "center" or the
// checkpoint turns the beacons there to the user's side; far enough away they turn back.
void Misn12Mission::Uplink(float now) {
    // A link needs the disguise and one of the two headquarters info panels; the block is skipped
    // while both links are up.
    if (b[kDisguised] && (IsInfo("sbhqt1") || IsInfo("sbhqt2")) && !(b[kUplinkCenter] && b[kUplinkCheck])) {
        bool made = false;
        if (!b[kUplinkCenter] && GetDistance(h[kUser], h[kCenter]) < 100.0f) {
            // Near the center, the five pods from start to goal (slots 4 to 8) join team 1, and
            // all of them except the goal pod get the Check Point label.
            for (int k = kPodStart; k <= kPodGoal; ++k) ChangeTeam(h[k], 1);
            for (int k = kPodStart; k < kPodGoal; ++k) SetLabelSprite(h[k], "Check Point");
            b[kUplinkCenter] = made = true;
        }
        if (!b[kUplinkCheck] && GetDistance(h[kUser], h[kCheckTower]) < 100.0f) {
            ChangeTeam(h[kPodCenter], 1);
            b[kUplinkCheck] = made = true;
        }
        if (made) {
            // A new link puts off the switch-back test by 1 s; the voice plays only once until a
            // switch-back resets kUplinkVoice.
            f[kUplinkTime] = now + 1.0f;
            b[kUplinkReverted] = false;
            if (!b[kUplinkVoice]) PlayVoice("misn1229.wav");
            b[kUplinkVoice] = true;
        }
    }
    // Switch-back is tested every second while a link is up. Moving more than 300 units from
    // center or the checkpoint returns those pods to team 3, their team from StartUp, and ends
    // that link so it can be made again.
    if (!(b[kUplinkCenter] || b[kUplinkCheck]) || now <= f[kUplinkTime]) return;
    f[kUplinkTime] = now + 1.0f;
    const bool leftCenter = b[kUplinkCenter] && GetDistance(h[kUser], h[kCenter]) > 300.0f;
    const bool leftCheck = b[kUplinkCheck] && GetDistance(h[kUser], h[kCheckTower]) > 300.0f;
    if (!leftCenter && !leftCheck) return;
    PlayVoice("misn1230.wav");
    if (leftCenter) {
        for (int k = kPodStart; k <= kPodGoal; ++k) ChangeTeam(h[k], 3);
        b[kUplinkCenter] = false;
    }
    if (leftCheck) {
        ChangeTeam(h[kPodCenter], 3);
        b[kUplinkCheck] = false;
    }
    b[kUplinkVoice] = false;
    b[kUplinkReverted] = true;
}

void Misn12Mission::Step() {
    const float now = Clock_GetTime();
    // Refreshed every frame, so a change of craft, such as boarding the shuttle, shows up in the
    // odf tests below.
    h[kUser] = GetPlayerHandle();
    if (!b[kStarted]) StartUp(now);
    // The comm tower gains 200 health every second.
    if (now > f[kHealTime]) {
        if (GameObject* tower = GameObject::FromHandle(h[kSiteT])) tower->AddHealth(200.0f);
        f[kHealTime] = now + 1.0f;
    }
    Alarm(now);
    // The intro camera flies start_camera_path looking at the comm tower until kIntroEnd or a
    // cancel.
    if (!b[kIntroDone]) {
        CameraPathObject("start_camera_path", 4000, 900, h[kSiteT]);
        if (CameraCancelled() || now > f[kIntroEnd]) {
            CameraFinish();
            b[kIntroDone] = true;
        }
    }
    Patrols(now);
    // An alarm fails the mission 10 s later and skips every later routine; Alarm, the intro camera
    // and the patrols keep running until then.
    if (b[kAlarm]) {
        if (!b[kLost]) {
            FailMission(now + 10.0f, nullptr);
            b[kLost] = true;
        }
        return;
    }
    Shuttle(now);
    // Taking over a craft of the shuttle's class is the disguise: it adds ammo, marks the first
    // objective done and schedules the tour 10 s later.
    if (!b[kDisguised] && IsOdf(h[kUser], "svfi12")) {
        if (GameObject* craft = GameObject::FromHandle(h[kUser])) craft->AddAmmo(2000);
        PostLine("doooo");
        PlayVoice("misn1217.wav");
        f[kTourTime] = now + 10.0f;
        SetObjectiveOff(h[kCheckTower]);
        b[kDisguised] = true;
    }
    // Switching to an svfigh or svtank after the disguise unmasks the user for good. From then on
    // the patrols and tower tanks are set on the user every 180 s, and the extra line is added
    // once if the download is not done.
    if (b[kDisguised] && (IsOdf(h[kUser], "svfigh") || IsOdf(h[kUser], "svtank"))) b[kUnmasked] = true;
    if (b[kUnmasked]) {
        if (b[kUnmaskedCooling] && now > f[kUnmaskedTime]) b[kUnmaskedCooling] = false;
        if (!b[kUnmaskedCooling]) {
            for (int k = 0; k < 8; ++k)
                if (IsAlive(h[kPatrol + k])) Attack(h[kPatrol + k], h[kUser], 1);
            for (int slot : {int(kGtank1), int(kGtank2)})
                if (IsAlive(h[slot])) Attack(h[slot], h[kUser], 1);
            if (!b[kDownloaded] && !b[kUnmaskedLine]) {
                AddObjective("misn1206.otf", Mission_Services().colour(MissionColour::White), 8.0f);
                b[kUnmaskedLine] = true;
            }
            b[kUnmaskedCooling] = true;
            f[kUnmaskedTime] = now + 180.0f;
        }
    }
    // Order matters here: a scan started by Rules is aimed by ScanCamera in the same frame, and
    // Blown can set kGarrison before CommTower tests it.
    Tour(now);
    Rules(now);
    ScanCamera(now);
    Blown(now);
    CommTower(now);
    Uplink(now);
    if (b[kDownloaded]) {
        if (now > f[kCheckTime]) {
            f[kCheckTime] = now + 5.0f;
            // Within 75 units of the drop zone the win is declared 7 s later; kWon keeps it from
            // repeating.
            if (!b[kWon] && GetDistance(h[kUser], h[kDropZone]) < 75.0f) {
                PlayVoice("misn1216.wav");
                SucceedMission(now + 7.0f, "misn12w1.des");
                b[kWon] = true;
            }
        }
        return;
    }
    // Before the download, a countdown at or below zero fails the mission 15 s later, once.
    if (!b[kLost] && Seam_Cockpit().missionTimerTime() <= 0) {
        PlayVoice("misn1215.wav");
        FailMission(now + 15.0f, "misn12f1.des");
        b[kLost] = true;
    }
}

// Registers under the name GetFactory looks up; each create call returns a new Misn12Mission.
void Missions_InstallMisn12() {
    Registration_SetCreate("Misn12Mission", []() -> sObject* { return new Misn12Mission; });
}
