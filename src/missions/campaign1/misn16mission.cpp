/*
 * A per-frame mission script for campaign map 16. Setup seeds the raider interval and parks the
 * follow-up timer. On its first call Step runs StartUp and then carries on in the same frame,
 * playing the intro camera and driving Waves, Raiders, the one-time counter-attack and its
 * follow-up, and the win and loss checks. AddObject gives each team-1 combat or worker unit an
 * order against the alien headquarters or hangar and records it as the latest unit, which the wave
 * camera then follows. State lives in the arrays passed to UseArrays, with timers as absolute
 * clock times.
 */
#include "missions/campaign1/misn16mission.h"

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

// The reinforcement waves by kind (1 to 7): the voice, then each unit's path and class.
struct WaveUnit {
    // A null path marks an unused unit slot; wave kind 4 has only two units.
    const char* path;
    const char* cls;
};
struct Wave {
    const char* voice;
    WaveUnit units[3];
};
// Indexed by wave kind minus one.
const Wave kWaveTable[7] = {
    {"misn1603.wav", {{"starta", "svfigh"}, {"starta2", "svhaul"}, {"starta3", "svhaul"}}},
    {"misn1604.wav", {{"startb", "svscav"}, {"startb2", "svscav"}, {"startb3", "svfigh"}}},
    {"misn1605.wav", {{"starta", "svscav"}, {"starta2", "svturr"}, {"starta3", "svfigh"}}},
    {"misn1606.wav", {{"startb", "svfigh"}, {"startb2", "svfigh"}, {nullptr, nullptr}}},
    {"misn1607.wav", {{"starta", "svfigh"}, {"starta2", "svfigh"}, {"starta3", "svtank"}}},
    {"misn1607.wav", {{"startb", "svtank"}, {"startb2", "svtank"}, {"startb3", "svtank"}}},
    {"misn1608.wav", {{"starta", "svwalk"}, {"starta2", "svwalk"}, {"starta3", "svwalk"}}},
};

// Keeps the follow-up raid from firing until the counter-attack re-arms it 120 s ahead.
constexpr float kFollowUpNever = 999999.0f;

}  // namespace

Misn16Mission::Misn16Mission() {
    UseArrays(b, f, h, {}, i);
    KeepSlot(kVoice1);
    KeepSlot(kVoice2);
    Reset();
}

const FactoryReg* Misn16Mission::GetFactory() const { return Factory_Find("Misn16Mission"); }

// A fresh start: the raider interval starts at 150 s and the counter-attack's follow-up is far
// off; the rest keeps the defaults.
void Misn16Mission::Setup() {
    // The first raider gap is 150 s; Raiders shortens it by 5 s per raider, down to 60 s.
    f[kRaiderInterval] = 150.0f;
    f[kFollowUp] = kFollowUpNever;
}

void Misn16Mission::AddObject(GameObject* object) {
    if (object && GetTeamNum(object->GetObjHandle()) == 1) {
        const uint32_t handle = object->GetObjHandle();
        const bool combat = IsClass(object, "svtank") || IsClass(object, "svturr") || IsClass(object, "svfigh") ||
                            IsClass(object, "svwalk");
        const bool worker = IsClass(object, "svscav") || IsClass(object, "svhaul");
        if (combat || worker) {
            // One random draw per unit: even sends it to the headquarters, odd to the hangar.
            const uint32_t target = Random_Next() % 2 == 0 ? h[kHq] : h[kHangar];
            if (combat)
                Attack(handle, target, 0);
            else
                GotoObject(handle, target, 0);
            // The wave camera follows whichever qualifying unit joined last.
            h[kLatestUnit] = handle;
        }
    }
    ScriptMission::AddObject(object);
}

void Misn16Mission::StartUp(float now) {
    struct Named {
        int slot;
        const char* label;
    };
    static const Named kNamed[] = {
        {kHq, "alien_hq"},
        {kHangar, "alien_hangar"},
        {kRecycler, "avrecy0_recycler"},
        {kFactory, "avmuf26_factory"},
        {kPod12, "apcamr12_camerapod"},
        {kPod15, "apcamr15_camerapod"},
        {kPod13, "apcamr13_camerapod"},
        {kPod11, "apcamr11_camerapod"},
        {kEscort, "hvsat0_wingman"},
        {kEscort + 1, "hvsat1_wingman"},
        {kEscort + 2, "hvsat2_wingman"},
        {kTower, "sbtowe0_turret"},
        {kTower + 1, "sbtowe1_turret"},
        {kTower + 2, "sbtowe2_turret"},
        {kTower + 3, "sbtowe3_turret"},
    };
    for (const Named& n : kNamed) h[n.slot] = GetHandle(n.label);
    h[kVoice1] = static_cast<uint32_t>(PlayVoice("misn1601.wav"));
    // Both opening voices are started together, and their ids are kept for the intro's end check.
    h[kVoice2] = static_cast<uint32_t>(PlayVoice("misn1602.wav"));
    f[kNextWave] = now + 120.0f;
    // The first wave is kind 1 or 2; later waves draw from all seven.
    i[kNextKind] = 1 + Random_Next() % 2;
    b[kStarted] = true;
    SetScrap(1, 50);
    SetAIP("misn16.aip");
    RefreshObjectives({{"misn1601.otf", MissionColour::White}});
    // The first raider comes at 60 s and the first strike pair at 90 s.
    f[kNextRaider] = now + 60.0f;
    f[kNextStrike] = now + 90.0f;
    SetObjectiveName(h[kPod12], "NW Geyser");
    SetObjectiveName(h[kPod15], "Foothill Geysers");
    SetObjectiveName(h[kPod13], "Geyser Site");
    SetObjectiveName(h[kPod11], "Alien HQ");
    // Only escorts that are still alive are set to defend.
    for (int k = 0; k < 3; ++k)
        if (IsAlive(h[kEscort + k])) Defend(h[kEscort + k], 1);
    b[kIntroCamera] = true;
    f[kIntroEnd] = now + 20.0f;
    CameraReady();
}

void Misn16Mission::Waves(float now) {
    if (now > f[kNextWave]) {
        // Every expiry counts, so after kMaxWaves (9) expiries no more waves arrive, though the
        // timer keeps re-arming every 180 s.
        ++i[kWaves];
        const bool arrives = i[kWaves] <= kMaxWaves && i[kNextKind] >= 1 && i[kNextKind] <= 7;
        if (arrives) {
            const Wave& wave = kWaveTable[i[kNextKind] - 1];
            PlayVoice(wave.voice);
            for (const WaveUnit& unit : wave.units)
                if (unit.path) BuildObject(unit.cls, 1, unit.path);
        }
        i[kNextKind] = 1 + Random_Next() % 7;
        // Waves fall at 120 s, 300 s, 480 s, and so on; the ninth and last arrives at 1560 s.
        f[kNextWave] = now + 180.0f;
        // The look at the new wave, only when one came.
        if (arrives) f[kWaveCameraCheck] = now + 2.0f;
    }
    if (now > f[kWaveCameraCheck]) {
        f[kWaveCameraCheck] = kScriptNotArmed;
        uint32_t user = GetPlayerHandle();
        // The nearest enemy is only looked up while the user's craft is alive.
        uint32_t enemy = IsAlive(user) ? GetNearestEnemy(user) : 0;
        // Skipped while an enemy is within 150 of the user's craft.
        if (!user || !enemy || GetDistance(user, enemy) > 150.0f) {
            b[kWaveCamera] = true;
            f[kWaveCameraEnd] = now + 4.0f;
            CameraReady();
        }
    }
    if (b[kWaveCamera]) {
        // The camera tracks the latest team-1 unit recorded by AddObject, which may have joined
        // after the wave.
        CameraObject(h[kLatestUnit], 0, 2000, 3000, h[kLatestUnit]);
        if (now > f[kWaveCameraEnd] || CameraCancelled()) {
            b[kWaveCamera] = false;
            CameraFinish();
            f[kWaveCameraEnd] = kScriptNotArmed;
        }
    }
}

void Misn16Mission::Raiders(float now) {
    if (now > f[kNextRaider]) {
        // Nothing comes from a hangar that is gone.
        BuildObjectAtObject("hvsav", 2, h[kHangar]);
        // The next raider comes after the current interval, which then shrinks 150, 145, … down to
        // 60 and stays there.
        f[kNextRaider] = now + f[kRaiderInterval];
        if (f[kRaiderInterval] > 60.0f) f[kRaiderInterval] -= 5.0f;
    }
    if (now > f[kNextStrike]) {
        Goto(BuildObject("hvsat", 2, "sat1"), "strike1", 1);
        Goto(BuildObject("hvsat", 2, "sat2"), "strike2", 1);
        // Strike pairs follow 90 s after the next raider is due. For example, the raider at 60 s
        // sets the next one to 210 s, so the strike at 90 s sets the next strike to 300 s.
        f[kNextStrike] = f[kNextRaider] + 90.0f;
    }
}

void Misn16Mission::Step() {
    const float now = Clock_GetTime();
    // Unlike a plain one-frame start, the rest of Step also runs on the start-up frame.
    if (!b[kStarted]) StartUp(now);
    if (b[kIntroCamera]) {
        CameraPathObject("camera_path1", 4000, 500, h[kHangar]);
        // The intro ends on a cancel, after 20 s, or when the second opening voice finishes,
        // whichever comes first.
        if (CameraCancelled() || now > f[kIntroEnd] || VoiceDone(static_cast<int32_t>(h[kVoice2]))) {
            b[kIntroCamera] = false;
            CameraFinish();
        }
    }
    Waves(now);
    Raiders(now);
    if (!b[kWon] && !b[kLost] && !b[kCounterAttack]) {
        const bool pair01 = !IsAlive(h[kTower]) && !IsAlive(h[kTower + 1]);
        const bool pair23 = !IsAlive(h[kTower + 2]) && !IsAlive(h[kTower + 3]);
        // The counter-attack fires once, when towers 0 and 1 are both down, towers 2 and 3 are
        // both down, or the headquarters or hangar is lost.
        if (pair01 || pair23 || !IsAlive(h[kHq]) || !IsAlive(h[kHangar])) {
            for (int k = 0; k < 2; ++k) Attack(BuildObjectAtObject("hvsav", 2, h[kHangar]), h[kFactory], 1);
            b[kCounterAttack] = true;
            // Two raiders go for the factory now; the follow-up sends two more at the recycler 120
            // s later.
            f[kFollowUp] = now + 120.0f;
        }
    }
    if (now > f[kFollowUp]) {
        for (int k = 0; k < 2; ++k) Attack(BuildObjectAtObject("hvsav", 2, h[kHangar]), h[kRecycler], 1);
        f[kFollowUp] = kScriptNotArmed;
    }
    // Winning needs both the headquarters and the hangar destroyed; success is declared 15 s
    // later.
    if (!b[kWon] && !IsAlive(h[kHq]) && !IsAlive(h[kHangar])) {
        PlayVoice("misn1613.wav");
        b[kWon] = true;
        SucceedMission(now + 15.0f, "misn16w1.des");
    }
    if (!b[kLost] && !IsAlive(h[kRecycler])) {
        PlayVoice("misn1612.wav");
        b[kLost] = true;
        FailMission(now + 15.0f, "misn16l1.des");
    }
}

void Missions_InstallMisn16() {
    Registration_SetCreate("Misn16Mission", []() -> sObject* { return new Misn16Mission; });
}
