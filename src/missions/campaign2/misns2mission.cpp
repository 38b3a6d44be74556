#include "missions/campaign2/misns2mission.h"

#include <string>

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "missions/campaignhelp.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"

using namespace campaign;

namespace {


}  // namespace

Misns2Mission::Misns2Mission() {
    UseArrays(b, f, h, {}, i);
    Reset();
}

const FactoryReg* Misns2Mission::GetFactory() const { return Factory_Find("Misns2Mission"); }

uint32_t Misns2Mission::Spawn(const char* cls, const char* path) { return BuildObject(cls, 2, path); }

bool Misns2Mission::AnyApcWithin(const char* path, float d) {
    for (int k = 0; k < 3; ++k)
        if (GetDistanceToPath(h[kApc1 + k], path, 0) < d) return true;
    return false;
}

// The craft from the slot on attack the APCs named (1 to 3), in order.
void Misns2Mission::AttackApcs(int first, std::initializer_list<int> apcs, bool independent) {
    int slot = first;
    for (int apc : apcs) {
        Attack(h[slot], h[kApc1 + apc - 1], 1);
        if (independent) SetIndependence(h[slot], 1);
        ++slot;
    }
}

void Misns2Mission::StartUp() {
    i[kIntroVoice] = PlayVoice("misns200.wav");
    static const char* const kApcs[3] = {"svapc0_apc", "svapc1_apc", "svapc2_apc"};
    for (int k = 0; k < 3; ++k) h[kApc1 + k] = GetHandle(kApcs[k]);
    h[kPad] = GetHandle("sblpad59_m4qbuilding");
    h[kWingman] = GetHandle("svtank0_wingman");
    h[kMarker] = GetHandle("cam1");
    static const char* const kOthers[8] = {"svfigh2_wingman", "svfigh3_wingman", "svfigh5_wingman",
                                           "svfigh6_wingman", "svtank5_wingman", "svtank4_wingman",
                                           "svtank12_wingman", "apcamr5_camerapod"};
    for (int k = 0; k < 8; ++k) h[kOtherWingmen + k] = GetHandle(kOthers[k]);
    RefreshObjectives({{"misns201.otf", MissionColour::White},
                       {"misns202.otf", MissionColour::White},
                       {"misns203.otf", MissionColour::White}});
    CameraReady();
    SetLabelSprite(h[kMarker], "Launch Pad");
    f[kAmbushATime] = Clock_GetTime() + 10.0f;
    b[kStarted] = true;
}

// One line per APC: failed when it is dead, done once it has arrived.
void Misns2Mission::Objectives() {
    static const char* const kLines[3] = {"misns201.otf", "misns202.otf", "misns203.otf"};
    MissionColour colours[3];
    for (int k = 0; k < 3; ++k)
        colours[k] = !IsAlive(h[kApc1 + k]) ? MissionColour::Red
                     : b[kArrived1 + k]    ? MissionColour::Green
                                           : MissionColour::White;
    RefreshObjectives({{kLines[0], colours[0]}, {kLines[1], colours[1]}, {kLines[2], colours[2]}});
    b[kRedraw] = false;
}

// Ambush C's second form: two artillery pieces and a tank on the APCs, with or without the
// mine field; 15 s later the artillery and ambush D's first two are marked.
void Misns2Mission::SendAmbushCMined(bool mines) {
    h[kGroupC] = Spawn("bvartl", "bdsp3");
    h[kGroupC + 1] = Spawn("bvartl", "bdsp3");
    h[kGroupC + 2] = Spawn("bvtank", "bdsp3");
    SetIndependence(h[kGroupC + 2], 1);
    if (mines) {
        for (int k = 0; k < 19; ++k) {
            const std::string path = "mine" + std::to_string(k + 1);
            h[kMines + k] = Spawn("proxmine", path.c_str());
        }
    }
    Attack(h[kGroupC], h[kApc1 + 2], 1);
    Attack(h[kGroupC + 1], h[kApc1 + 1], 1);
    Follow(h[kGroupC + 2], h[kGroupC], 1);
    f[kMineMarkTime] = Clock_GetTime() + 15.0f;
    b[kAmbushCMined] = true;
    b[kAmbushC] = true;
}

void Misns2Mission::SendFighterStrike() {
    static const char* const kClasses[7] = {"bvtank", "bvtank", "bvtank", "bvtank", "bvraz", "bvraz", "bvraz"};
    for (int k = 0; k < 7; ++k) h[kStrike + k] = Spawn(kClasses[k], "bdspmain");
    AttackApcs(kStrike, {1, 1, 2, 2, 3, 3, 1}, true);
    b[kMainStrike] = true;
}

// The platoon shown under the camera once ambush A is down; two of its tanks stay.
void Misns2Mission::Platoon(float now) {
    if (!b[kPlatoonVoice]) {
        if (!b[kAmbushA] || IsAlive(h[kGroupA]) || IsAlive(h[kGroupA + 1])) return;
        PlayVoice("misns203.wav");
        f[kPlatoonWait] = now + 3.0f;
        b[kPlatoonVoice] = true;
    }
    if (!b[kPlatoonShown]) {
        if (!(now > f[kPlatoonWait])) return;
        i[kPlatoonVoice1] = PlayVoice("misns204.wav");
        i[kPlatoonVoice2] = PlayVoice("misns205.wav");
        CameraReady();
        for (int k = 0; k < 11; ++k) {
            const std::string path = std::to_string(100 + k);
            h[kPlatoon + k] = Spawn("bvtank", path.c_str());
        }
        b[kPlatoonShown] = true;
    }
    if (b[kPlatoonDone]) return;
    CameraPathObject("platooncam", 1000, 600, h[kPlatoon]);
    if (!(VoiceDone(i[kPlatoonVoice1]) && VoiceDone(i[kPlatoonVoice2])) && !CameraCancelled()) return;
    CameraFinish();
    StopVoice(i[kPlatoonVoice1]);
    StopVoice(i[kPlatoonVoice2]);
    PlayVoice("misns206.wav");
    Attack(h[kPlatoon + 3], h[kApc1 + 2], 1);
    Attack(h[kPlatoon + 4], h[kApc1 + 1], 1);
    for (int k = 0; k < 11; ++k) {
        if (k == 3 || k == 4) continue;
        RemoveObject(h[kPlatoon + k]);
        h[kPlatoon + k] = 0;
    }
    b[kPlatoonDone] = true;
}

// The opening flight over the first APC.
void Misns2Mission::Intro() {
    if (!b[kIntroDone]) {
        CameraPathObject("cinpath1", 500, 200, h[kApc1]);
        if (VoiceDone(i[kIntroVoice]) || CameraCancelled()) {
            CameraFinish();
            StopVoice(i[kIntroVoice]);
            PlayVoice("misns202.wav");
            b[kIntroDone] = true;
        }
    }
}

// Ambush A, 10 s in: a tank and a raider on the first and third APCs.
void Misns2Mission::AmbushA(float now) {
    if (!b[kAmbushA] && now > f[kAmbushATime]) {
        h[kGroupA] = Spawn("bvtank", "bdsp1");
        h[kGroupA + 1] = Spawn("bvraz", "bdsp1");
        AttackApcs(kGroupA, {1, 3}, true);
        b[kAmbushA] = true;
    }
}

// Ambush B: anyone's craft near its spawn, or an APC at the first nav point.
void Misns2Mission::AmbushB() {
    if (!b[kAmbushB]) {
        const uint32_t near = VehicleNearPath("bdsp2", 420.0f);
        const bool apc = !near && AnyApcWithin("nav1", 200.0f);
        if (near || apc) {
            h[kFound] = near;
            for (int k = 0; k < 3; ++k) h[kGroupB + k] = Spawn("bvraz", "bdsp2");
            h[kGroupB + 3] = Spawn("bvtank", "bdsp2");
            if (near) AttackApcs(kGroupB, {3, 1, 3, 2}, true);
            else AttackApcs(kGroupB, {1, 2, 2, 3}, true);
            b[kAmbushB] = true;
        }
    }
}

// Ambush C: a team-1 craft near its spawn brings it unordered; an APC near the third nav
// point brings it on the APCs with the mine field.
void Misns2Mission::AmbushC(float now) {
    if (!b[kAmbushC]) {
        if (const uint32_t near = VehicleNearPath("bdsp3", 450.0f, true)) {
            h[kFound] = near;
            h[kGroupC] = Spawn("bvartl", "bdsp3");
            h[kGroupC + 1] = Spawn("bvartl", "bdsp3");
            h[kGroupC + 2] = Spawn("bvtank", "bdsp3");
            SetIndependence(h[kGroupC + 2], 1);
            b[kAmbushC] = true;
        } else if (AnyApcWithin("nav3", 400.0f)) {
            SendAmbushCMined(true);
        }
    }
    if (b[kAmbushCMined] && !b[kMinesMarked] && now > f[kMineMarkTime]) {
        for (int slot : {int(kGroupC), kGroupC + 1, int(kGroupD), kGroupD + 1}) SetObjectiveOn(h[slot]);
        PlayVoice("misns210.wav");
        b[kMinesMarked] = true;
    }
}

// Ambush D: a team-1 craft near its spawn brings it unordered; an APC near the third nav point
// brings it on the first two APCs.
void Misns2Mission::AmbushD() {
    if (!b[kAmbushD]) {
        if (const uint32_t near = VehicleNearPath("bdsp4", 450.0f, true)) {
            h[kFound] = near;
            h[kGroupD] = Spawn("bvartl", "bdsp4");
            h[kGroupD + 1] = Spawn("bvtank", "bdsp4");
            h[kGroupD + 2] = Spawn("bvtank", "bdsp4");
            SetIndependence(h[kGroupD + 2], 1);
            b[kAmbushD] = true;
        } else if (AnyApcWithin("nav3", 200.0f)) {
            h[kGroupD] = Spawn("bvartl", "bdsp4");
            h[kGroupD + 1] = Spawn("bvartl", "bdsp4");
            h[kGroupD + 2] = Spawn("bvtank", "bdsp4");
            AttackApcs(kGroupD, {1, 2}, false);
            Follow(h[kGroupD + 2], h[kGroupD], 1);
            SetIndependence(h[kGroupD + 2], 1);
            b[kAmbushD] = true;
        }
    }
}

// The main strike once C's artillery and D's first two are down.
void Misns2Mission::MainStrike() {
    if (!b[kMainStrike] && b[kAmbushC] && b[kAmbushD] && !IsAlive(h[kGroupC]) && !IsAlive(h[kGroupC + 1]) &&
        !IsAlive(h[kGroupD]) && !IsAlive(h[kGroupD + 1])) {
        for (int k = 0; k < 4; ++k) h[kStrike + k] = Spawn("bvtank", "bdspmain");
        AttackApcs(kStrike, {1, 1, 2, 2}, false);
        b[kMainStrike] = true;
    }
}

// Ambush E: three raiders on the APCs once the escort or an APC comes within 550 of the pad.
void Misns2Mission::AmbushE() {
    if (!b[kAmbushE]) {
        bool near = GetDistance(h[kWingman], h[kPad]) < 550.0f;
        for (int k = 0; k < 3 && !near; ++k) near = GetDistance(h[kApc1 + k], h[kPad]) < 550.0f;
        if (near) {
            for (int k = 0; k < 3; ++k) h[kGroupE + k] = Spawn("bvraz", "bdsp5");
            AttackApcs(kGroupE, {1, 2, 3}, false);
            b[kAmbushE] = true;
        }
    }
}

// The base guard: a team-1 craft near the main spawn brings seven craft there, in place of the
// main strike.
void Misns2Mission::BaseGuard() {
    if (!b[kMainStrike]) {
        if (const uint32_t near = VehicleNearPath("bdspmain", 420.0f, true)) {
            h[kFound] = near;
            static const char* const kGuard[7] = {"bvtank", "bvtank", "bvtank", "bvtank", "bvraz", "bvraz", "bvraz"};
            for (int k = 0; k < 7; ++k) h[kStrike + k] = Spawn(kGuard[k], "bdspmain");
            b[kMainStrike] = true;
        }
    }
}

// Net 4: the escort near it brings six craft on the APCs and a second form of ambush D, and
// the voice once an enemy comes near the first of the six.
void Misns2Mission::Net4() {
    if (!b[kNet4] && GetDistanceToPath(h[kWingman], "bdnet4", 0) < 550.0f) {
        static const char* const kNet[6] = {"bvtank", "bvtank", "bvraz", "bvraz", "bvraz", "bvraz"};
        for (int k = 0; k < 6; ++k) h[kNet4Group + k] = Spawn(kNet[k], "bdnet4");
        AttackApcs(kNet4Group, {1, 1, 2, 2, 3, 3}, true);
        h[kSecondD] = Spawn("bvartl", "bdsp4");
        h[kSecondD + 1] = Spawn("bvartl", "bdsp4");
        h[kSecondD + 2] = Spawn("bvtank", "bdsp4");
        Attack(h[kSecondD], h[kApc1 + 2], 1);
        Follow(h[kSecondD + 1], h[kSecondD], 1);
        Follow(h[kSecondD + 2], h[kSecondD], 1);
        b[kAmbushC] = true;
        b[kNet4] = true;
    }
    if (b[kNet4] && !b[kNetVoice] && IsAlive(h[kNet4Group])) {
        h[kNearEnemy] = GetNearestEnemy(h[kNet4Group]);
        if (GetDistance(h[kNearEnemy], h[kNet4Group]) < 400.0f) {
            PlayVoice("misns209.wav");
            b[kNetVoice] = true;
        }
    }
}

// The net cameras: the escort near the nets sets eight camera pods; a craft at a pod brings
// ambush C, and the first pod lost calls the fighters in 45 s.
void Misns2Mission::NetCameras(float now) {
    if (!b[kNetCameras] && (GetDistanceToPath(h[kWingman], "bdnet9", 0) < 410.0f ||
                            GetDistanceToPath(h[kWingman], "bdnet12", 0) < 410.0f)) {
        for (int k = 0; k < 8; ++k) {
            const std::string path = "bdnet" + std::to_string(7 + k);
            h[kNetPods + k] = BuildObject("apcamr", 2, path.c_str());
        }
        PlayVoice("misns207.wav");
        b[kNetCameras] = true;
    }
    if (b[kNetCameras]) {
        for (int k = 0; k < 8 && !b[kAmbushC]; ++k) {
            const std::string path = "bdnet" + std::to_string(7 + k);
            if (const uint32_t near = VehicleNearPath(path.c_str(), 20.0f)) {
                h[kFound] = near;
                SendAmbushCMined(false);
            }
        }
        if (!b[kNetCameraLost]) {
            for (int k = 0; k < 8; ++k) {
                if (Exists(h[kNetPods + k])) continue;
                f[kFighterTime] = now + 45.0f;
                PlayVoice("misns208.wav");
                b[kNetCameraLost] = true;
                break;
            }
        }
    }
}

// The fighters down the nets: once they arrive (or meet an enemy on the way) the strike and
// ambush C come.
void Misns2Mission::Fighters(float now) {
    if (!b[kFighters] && now > f[kFighterTime]) {
        h[kFighter1] = BuildObject("svfigh", 2, "bdspmain");
        h[kFighter1 + 1] = BuildObject("svfigh", 2, "bdspmain");
        Goto(h[kFighter1], "bdnet9", 1);
        Goto(h[kFighter1 + 1], "bdnet12", 1);
        b[kFighters] = true;
    }
    if (b[kFighters]) {
        if (!b[kAmbushC] && IsAlive(h[kFighter1 + 1])) {
            h[kNearEnemy] = GetNearestEnemy(h[kFighter1 + 1]);
            if (h[kNearEnemy] && GetDistance(h[kNearEnemy], h[kFighter1]) < 50.0f) {
                SendAmbushCMined(true);
                Attack(h[kGroupC], h[kNearEnemy], 1);
                Attack(h[kGroupC + 1], h[kNearEnemy], 1);
            }
        }
        // Given once: an order repeated every frame would restart the craft's task each time.
        if (!b[kFighterArrived] && (GetDistanceToPath(h[kFighter1], "bdnet9", 0) < 20.0f ||
                                    GetDistanceToPath(h[kFighter1 + 1], "bdnet12", 0) < 20.0f)) {
            if (!b[kMainStrike]) SendFighterStrike();
            if (!b[kAmbushC]) SendAmbushCMined(true);
            Attack(h[kGroupC], h[kApc1 + 2], 1);
            Attack(h[kGroupC + 1], h[kApc1 + 1], 1);
            Follow(h[kGroupC + 2], h[kGroupC], 1);
            b[kFighterArrived] = true;
        }
    }
}

// An APC lost: the voice, then the failure once it has played.
void Misns2Mission::Loss(float now) {
    if (!b[kApcLost] && !b[kWin] && (!IsAlive(h[kApc1]) || !IsAlive(h[kApc1 + 1]) || !IsAlive(h[kApc1 + 2]))) {
        i[kLostVoice] = PlayVoice("misns212.wav");
        b[kApcLost] = true;
        Objectives();
    }
    if (b[kApcLost] && !b[kEndNamed] && VoiceDone(i[kLostVoice])) {
        FailMission(now, "misns2l1.des");
        b[kEndNamed] = true;
    }
}

// Each APC at the pad: its voice and its objective done.
void Misns2Mission::Arrivals() {
    static const char* const kArrivalVoices[3] = {"misns216.wav", "misns217.wav", "misns218.wav"};
    for (int k = 0; k < 3; ++k) {
        if (b[kArrived1 + k] || !IsAlive(h[kApc1 + k]) || !(GetDistance(h[kApc1 + k], h[kPad]) < 100.0f)) continue;
        PlayVoice(kArrivalVoices[k]);
        b[kArrived1 + k] = true;
        b[kRedraw] = true;
    }
}

// The win, once the loss has not come first.
void Misns2Mission::Win(float now) {
    if (!b[kWin] && !b[kApcLost] && b[kArrived1] && b[kArrived1 + 1] && b[kArrived1 + 2]) {
        i[kWinVoice1] = PlayVoice("misns213.wav");
        i[kWinVoice1 + 1] = PlayVoice("misns214.wav");
        i[kWinVoice1 + 2] = PlayVoice("misns215.wav");
        for (int slot = kGroupA; slot < kMines; ++slot) {
            if (slot >= kNetPods && slot < kNetPods + 8) continue;  // the pods stay where they watch
            if (IsAlive(h[slot])) Retreat(h[slot], "bdspmain", 1000);
        }
        b[kWin] = true;
    }
    if (b[kWin] && !b[kEndNamed] && VoiceDone(i[kWinVoice1]) && VoiceDone(i[kWinVoice1 + 1]) &&
        VoiceDone(i[kWinVoice1 + 2])) {
        SucceedMission(now, "misns2w1.des");
        b[kEndNamed] = true;
    }
}

void Misns2Mission::Step() {
    const float now = Clock_GetTime();
    if (!b[kStarted]) StartUp();
    if (b[kRedraw]) Objectives();
    Intro();
    AmbushA(now);
    Platoon(now);
    AmbushB();
    AmbushC(now);
    AmbushD();
    MainStrike();
    AmbushE();
    BaseGuard();
    Net4();
    NetCameras(now);
    Fighters(now);
    Loss(now);
    Arrivals();
    Win(now);
}

void Missions_InstallMisns2() {
    Registration_SetCreate("Misns2Mission", []() -> sObject* { return new Misns2Mission; });
}
