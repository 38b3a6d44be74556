/*
 * Runs a relic-hunt map one step at a time. Step reads the clock and the user's craft, runs
 * StartUp once, keeps the three geyser camera pods healthy, then calls Relic, Tugs, Waves and
 * Endings in that order, and rebuilds the objectives last when a refresh was asked for. All state
 * lives in the b, f, h and i arrays, and most stages are guarded by a flag that is set once. The
 * win needs the recycler at the relic and the enemy threat over. A loss comes from a dead
 * recycler, a dead relic, a stolen relic or an ignored relic.
 */
#include "missions/campaign1/misn04mission.h"

#include <cstdio>
#include <initializer_list>

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "missions/campaignhelp.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "platform/random.h"

namespace {

using M = Misn04Mission;

// Each wave's first craft slot and craft count.
struct Wave {
    // first is an offset from kWaveCraft into the wave craft slots; count is how many craft the
    // wave has.
    int first, count;
};
// The waves fill consecutive slots 0-1, 2-3, 4-6, 7-9 and 10-13, so 14 slots in all, which is the
// range Endings scans.
constexpr Wave kWaves[5] = {{0, 2}, {2, 2}, {4, 3}, {7, 3}, {10, 4}};
// One voice per wave, played once, when any living craft of that wave comes within 300 m of the
// recycler.
constexpr const char* kNearVoices[5] = {"misn0402.wav", "misn0404.wav", "misn0410.wav", "misn0412.wav",
                                        "misn0414.wav"};
// Played a step after waves 1 to 4 are found dead; wave 5 has no entry, because Endings handles
// the end of wave 5.
constexpr const char* kPendingVoices[4] = {"misn0403.wav", "misn0405.wav", "misn0411.wav", "misn0413.wav"};
// The delay from a wave found dead to the next wave.
constexpr float kNextWave[4] = {60.0f, 74.0f, 60.0f, 30.0f};

// The message id is returned as a float so it can be kept in the f array; VoiceEnded and StopVoice
// cast it back.
float Voice(const char* name) { return static_cast<float>(campaign::PlayVoice(name)); }

// A voice kept among the floats has ended; one never played (the unarmed value) counts as ended.
bool VoiceEnded(float id) {
    return id == kScriptNotArmed || Seam_Audio().audioMessageIsDone(static_cast<int>(id));
}

void StopVoice(float id) {
    if (id != kScriptNotArmed) Seam_Audio().audioMessageStop(static_cast<int>(id));
}

void Mark(uint32_t handle, const char* name) {
    SetObjectiveOn(handle);
    SetObjectiveName(handle, name);
}

// Takes the handle by reference and sends only living craft, so dead or never-built slots are
// skipped without error.
void RetreatIfAlive(uint32_t& handle, const char* path) {
    if (IsAlive(handle)) Retreat(handle, path, 1);
}

}  // namespace

Misn04Mission::Misn04Mission() {
    UseArrays(b, f, h, {}, i);
    Reset();
}

const FactoryReg* Misn04Mission::GetFactory() const { return Factory_Find("Misn04Mission"); }

// The start values after the defaults: the enemy tug, the nag, the relic scene's end and the
// turrets wait for times set later.
void Misn04Mission::Setup() {
    // Team 1 starts with 20 scrap.
    SetScrap(1, 20);
    // Stage 1 makes Waves build wave 1 first; the stage runs to 5, then 6 once wave 5 is dead.
    i[kWaveStage] = 1;
    f[kEnemyTugTime] = 1e12f;
    f[kNagTime] = 1e15f;
    f[kCinematicEnd] = 1e10f;
    // StartUp later resets these to 30, 45, 60 and 75 s after the start.
    for (int k = 0; k < 4; ++k) f[kTurret1Time + k] = 1e9f;
}

void Misn04Mission::AddObject(GameObject* object) {
    if (object) {
        const uint32_t handle = object->GetObjHandle();
        // Any team-1 "avhaul" becomes the user's tug, and a later one replaces the stored handle.
        if (IsOdf(handle, "avhaul") && GetTeamNum(handle) == 1) {
            b[kUserHasTug] = true;
            h[kUserTug] = handle;
        }
    }
    // The base class is called for every object, null included.
    ScriptMission::AddObject(object);
}

// Writes prefix, site number 1 to 4, and suffix into the one member buffer. Each call overwrites
// the last, so the result must be used before the next call. With i[kSite] = 2,
// ("relicpatrolpath", "a") gives "relicpatrolpath3a".
const char* Misn04Mission::Site(const char* prefix, const char* suffix) {
    std::snprintf(siteName_, sizeof siteName_, "%s%d%s", prefix, i[kSite] + 1, suffix);
    return siteName_;
}

// Called from the first Step only; it ends by setting kStarted.
void Misn04Mission::StartUp() {
    // Wave 1 comes after 30 s; the relic guards come after 240 s if the user has not found the
    // relic first.
    f[kWave1Time] = now_ + 30.0f;
    f[kGuardTime] = now_ + 240.0f;
    campaign::PlayVoice("misn0401.wav");
    h[kRecycler] = GetHandle("avrecy-1_recycler");
    h[kEnemyRecycler] = GetHandle("svrecy-1_recycler");
    const char* const pods[4] = {"apcamr352_camerapod", "apcamr350_camerapod", "apcamr351_camerapod",
                                 "apcamr-1_camerapod"};
    const char* const podLabels[4] = {"SW Geyser", "NW Geyser", "NE Geyser", "CCA Base"};
    for (int k = 0; k < 4; ++k) {
        h[kPod1 + k] = GetHandle(pods[k]);
        campaign::SetLabelSprite(h[kPod1 + k], podLabels[k]);
    }
    const char* const patrol[4] = {"svfigh-1_wingman", "svfigh282_wingman", "svfigh279_wingman",
                                   "svfigh278_wingman"};
    for (int k = 0; k < 4; ++k) h[kPatrolCraft + k] = GetHandle(patrol[k]);
    h[kRelic] = BuildObject("obdata", 0, "relicstart1");
    Patrol(h[kPatrolCraft + 0], "innerpatrol", 1);
    Patrol(h[kPatrolCraft + 1], "innerpatrol", 1);
    Patrol(h[kPatrolCraft + 2], "outerpatrol", 1);
    Patrol(h[kPatrolCraft + 3], "scouting", 1);
    campaign::RefreshObjectives({{"misn0401.otf", MissionColour::White}, {"misn0400.otf", MissionColour::White}});
    // Picks one of four relic sites; every Site name uses this number from here on.
    i[kSite] = Random_Next() % 4;
    // The four enemy turrets are due at 30, 45, 60 and 75 s.
    for (int k = 0; k < 4; ++k) f[kTurret1Time + k] = now_ + 30.0f + 15.0f * static_cast<float>(k);
    f[kFirstCheck] = now_ + 3.0f;
    b[kStarted] = true;
}

// The relic's placement, its patrol or guards, its camera pod, the nag and the scene when user
// units first reach it.
void Misn04Mission::Relic() {
    uint32_t& relic = h[kRelic];
    // StartUp built the relic at "relicstart1" before the site was chosen, so the first call moves
    // it to the chosen site.
    if (!b[kRelicPlaced]) {
        TeleportToPath(relic, Site("relicstart"));
        b[kRelicPlaced] = true;
    }
    auto patrolAt = [&](int first, int count) {
        for (int k = 0; k < count; ++k) {
            uint32_t& craft = h[first + k];
            craft = BuildObjectAtObject("svfigh", 2, relic);
            // The first half along the site's "a" path, the rest along its "b" path.
            Patrol(craft, k < count / 2 ? Site("relicpatrolpath", "a") : Site("relicpatrolpath", "b"), 1);
            SetIndependence(craft, 1);
        }
    };
    // The user coming within 600 m of a living relic builds a six-craft patrol and makes the relic
    // found at once, because kFoundTime is now.
    if (!b[kRelicFound] && !b[kPatrolBuilt] && IsAlive(relic) && GetDistance(h[kUser], relic) < 600.0f) {
        patrolAt(kRelicPatrol, 6);
        b[kPatrolBuilt] = true;
        b[kRelicKnown] = true;
        f[kFoundTime] = now_;
    }
    // If the user has not come near by the guard time, two guards are built and the relic counts
    // as found 60 s later.
    if (!b[kRelicKnown] && now_ > f[kGuardTime]) {
        patrolAt(kGuard1, 2);
        b[kRelicKnown] = true;
        f[kFoundTime] = now_ + 60.0f;
    }
    for (int k = 0; k < 4; ++k) {
        // Each turret is handled once after its time. Its flag is set even when the enemy recycler
        // is dead, so that turret is never built.
        if (b[kTurret1 + k] || now_ <= f[kTurret1Time + k]) continue;
        b[kTurret1 + k] = true;
        if (!IsAlive(h[kEnemyRecycler])) continue;
        uint32_t& turret = h[kEnemyTurret1 + k];
        turret = BuildObjectAtObject("svturr", 2, h[kEnemyRecycler]);
        char path[24];
        // Turret k goes to the path "turret1" to "turret4".
        std::snprintf(path, sizeof path, "turret%d", k + 1);
        Goto(turret, path, 1);
    }
    // Once found: a voice plays, a team-1 camera pod is built at the site's "reliccam", and the
    // first nag is due 90 s later.
    if (b[kRelicKnown] && !b[kRelicFound] && now_ > f[kFoundTime]) {
        f[kV0406] = Voice("misn0406.wav");
        h[kRelicPod] = BuildObject("apcamr", 1, Site("reliccam"));
        f[kNagTime] = now_ + 90.0f;
        b[kRelicFound] = true;
    }
    // The pod's label waits until the discovery voice has ended.
    if (b[kRelicFound] && !b[kPodLabelled] && VoiceEnded(f[kV0406])) {
        campaign::SetLabelSprite(h[kRelicPod], "Investigate CCA");
        b[kRefresh] = true;
        b[kPodLabelled] = true;
    }
    // The recycler within 100 m of the living relic is half of the win condition in Endings.
    if (b[kRelicFound] && !b[kRecyclerReached] && IsAlive(relic) && GetDistance(h[kRecycler], relic) < 100.0f) {
        f[kV0420] = Voice("misn0420.wav");
        b[kRecyclerReached] = true;
        b[kRefresh] = true;
    }

    // The nag while the user stays away from a found relic.
    if (b[kRelicFound] && !b[kUnitsReached] && !b[kEnemyTugLoaded] && !b[kLost]) {
        // With the relic found at time T, the nags play at T+90, T+175, T+260 and T+345. The final
        // voice plays after T+430, and the mission fails once it ends.
        if (i[kNagCount] < 4) {
            if (now_ > f[kNagTime]) {
                campaign::PlayVoice("misn0429.wav");
                ++i[kNagCount];
                f[kNagTime] = now_ + 85.0f;
            }
        } else if (now_ > f[kNagTime]) {
            if (!b[kNagFinal]) {
                f[kV0694] = Voice("misn0694.wav");
                b[kNagFinal] = true;
            } else if (VoiceEnded(f[kV0694])) {
                FailMission(now_, "misn04l4.des");
                i[kNagCount] = 0;
                b[kLost] = true;
            }
        }
    }

    // User units at the relic, and the scene that shows it.
    if (!b[kUnitsReached] && now_ > f[kFirstCheck]) {
        int32_t count = CountUnitsNearObject(relic, 400.0f, 1, nullptr);
        // The relic pod is team 1, so a living pod is taken off the count and does not count as a
        // user unit.
        if (IsAlive(h[kRelicPod])) --count;
        i[kNearCount] = count;
        if (count > 0) {
            f[kV0408] = Voice("misn0408.wav");
            f[kV0409] = Voice("misn0409.wav");
            b[k0403Shown] = true;
            b[kRefresh] = true;
            // The enemy tug is due 200 s after user units reach the relic.
            f[kEnemyTugTime] = now_ + 200.0f;
            CameraReady();
            f[kCinematicEnd] = now_ + 23.0f;
            b[kUnitsReached] = true;
        }
    }
    // The scene ends when both voices end or the camera is cancelled. After 23 s the camera path
    // stops being driven, but the scene stays open until then.
    if (b[kUnitsReached] && !b[kCinematicEnded]) {
        if ((VoiceEnded(f[kV0408]) && VoiceEnded(f[kV0409])) || CameraCancelled()) {
            CameraFinish();
            StopVoice(f[kV0408]);
            StopVoice(f[kV0409]);
            b[kCinematicEnded] = true;
        } else if (now_ < f[kCinematicEnd]) {
            CameraPathObject(Site("reliccin"), 500, 400, relic);
        }
    }
}

// The user's tug, the enemy tug and its theft.
void Misn04Mission::Tugs() {
    uint32_t& userTug = h[kUserTug];
    uint32_t& enemyTug = h[kEnemyTug];
    // The user's tug carrying cargo turns the relic objective off and sends any living enemy
    // escorts at the tug.
    if (b[kUserHasTug] && !b[kUserTugLoaded] && HasCargo(userTug)) {
        campaign::PlayVoice("misn0419.wav");
        SetObjectiveOff(h[kRelic]);
        for (int k = 0; k < 2; ++k)
            if (IsAlive(h[kEscort1 + k])) Attack(h[kEscort1 + k], userTug, 1);
        b[kUserTugLoaded] = true;
    }
    // Needs a living enemy recycler; if it is dead when the time comes, the tug is never built.
    if (!b[kEnemyTugBuilt] && now_ > f[kEnemyTugTime] && IsAlive(h[kEnemyRecycler])) {
        enemyTug = BuildObjectAtObject("svhaul", 2, h[kEnemyRecycler]);
        for (int k = 0; k < 2; ++k) h[kEscort1 + k] = BuildObjectAtObject("svfigh", 2, h[kEnemyRecycler]);
        Pickup(enemyTug, h[kRelic], 1);
        for (int k = 0; k < 2; ++k) Follow(h[kEscort1 + k], enemyTug, 1);
        b[kEnemyTugBuilt] = true;
    }
    // The enemy tug carrying cargo while the user's tug carries none means the relic was taken by
    // the enemy.
    if (b[kEnemyTugBuilt] && !b[kEnemyTugLoaded] && IsAlive(enemyTug) && HasCargo(enemyTug) && !HasCargo(userTug)) {
        Goto(enemyTug, "dropoff", 1);
        campaign::PlayVoice("misn0427.wav");
        Mark(enemyTug, "CCA Tug");
        b[kEnemyTugLoaded] = true;
    }
    // The enemy tug arriving within 60 m of the enemy recycler with the relic starts the loss
    // scene.
    if (b[kEnemyTugLoaded] && !b[kStealStarted] && HasCargo(enemyTug) && IsWithin(enemyTug, h[kEnemyRecycler], 60.0f)) {
        const char* const voices[4] = {"misn0431.wav", "misn0432.wav", "misn0433.wav", "misn0434.wav"};
        for (int k = 0; k < 4; ++k) f[kV0431 + k] = Voice(voices[k]);
        CameraReady();
        b[kStealStarted] = true;
    }
    if (b[kStealStarted] && !b[kStealEnded]) {
        CameraPathObject("ccareliccam", 3000, 1000, enemyTug);
        bool ended = true;
        // The && stops at the first unfinished voice; the result is the same as checking all four.
        for (int k = 0; k < 4; ++k) ended = ended && VoiceEnded(f[kV0431 + k]);
        if (ended || CameraCancelled()) {
            CameraFinish();
            for (int k = 0; k < 4; ++k) StopVoice(f[kV0431 + k]);
            FailMission(now_, "misn04l1.des");
            b[kStealEnded] = true;
            b[kLost] = true;
        }
    }
}

void Misn04Mission::Waves() {
    uint32_t& recycler = h[kRecycler];
    // A wave's voice, pending since the step that found it dead.
    for (int k = 0; k < 4; ++k)
        if (b[kPending1 + k] && b[kWaveDead1 + k]) {
            campaign::PlayVoice(kPendingVoices[k]);
            b[kPending1 + k] = false;
        }
    const int stage = i[kWaveStage];
    if (stage >= 1 && stage <= 5) {
        const int w = stage - 1;
        const Wave& wave = kWaves[w];
        // Points at the wave's first slot; wave 3, for example, uses slots 4 to 6.
        uint32_t* craft = &h[kWaveCraft + wave.first];
        // Wave 1 is built regardless; later waves wait for a living enemy recycler, and the stage
        // does not advance while it is dead.
        if (!b[kWaveBuilt1 + w] && now_ > f[kWave1Time + w] && (w == 0 || IsAlive(h[kEnemyRecycler]))) {
            // Rows shorter than four leave null entries that the count never reaches.
            static const char* const kClasses[5][4] = {{"svfigh", "svfigh"},
                                                       {"svtank", "svfigh"},
                                                       {"svfigh", "svfigh", "svfigh"},
                                                       {"svtank", "svfigh", "svfigh"},
                                                       {"svtank", "svfigh", "svfigh", "svfigh"}};
            for (int k = 0; k < wave.count; ++k) {
                // Waves 1, 2 and 4 appear at fixed spawn paths; waves 3 and 5 appear at the enemy
                // recycler.
                switch (w) {
                    case 0: craft[k] = BuildObject(kClasses[w][k], 2, "wave1"); break;
                    case 1: craft[k] = BuildObject(kClasses[w][k], 2, "spawn2new"); break;
                    case 3: craft[k] = BuildObject(kClasses[w][k], 2, "spawnotherside"); break;
                    default: craft[k] = BuildObjectAtObject(kClasses[w][k], 2, h[kEnemyRecycler]); break;
                }
                SetIndependence(craft[k], 1);
                // Wave 1 attacks the recycler directly; later waves drive to it.
                if (w == 0) Attack(craft[k], recycler, 1);
                else GotoObject(craft[k], recycler, 1);
            }
            // Disarming the time keeps this wave from being built again.
            f[kWave1Time + w] = kScriptNotArmed;
            b[kWaveBuilt1 + w] = true;
        }
        if (b[kWaveBuilt1 + w] && !b[kWaveDead1 + w]) {
            bool dead = true;
            // A slot that was never filled counts as dead, so the wave is dead only when none of
            // its slots lives.
            for (int k = 0; k < wave.count; ++k) dead = !IsAlive(craft[k]) && dead;
            if (dead) {
                b[kWaveDead1 + w] = true;
                // Waves 1 to 4 set the next wave's time. For example, wave 2 found dead at 500 s
                // makes wave 3 due at 574 s.
                if (w < 4) {
                    b[kPending1 + w] = true;
                    f[kWave1Time + w + 1] = now_ + kNextWave[w];
                }
                // After wave 5 the stage becomes 6, which Endings watches for.
                i[kWaveStage] = stage + 1;
            }
        }
    }
    // The near-voices, each once.
    if (IsAlive(recycler))
        for (int w = 0; w < 5; ++w) {
            // All built waves are checked, not only the current one, so a late craft from an
            // earlier wave can still trigger its voice.
            if (b[kNearWave1 + w] || !b[kWaveBuilt1 + w]) continue;
            for (int k = 0; k < kWaves[w].count; ++k)
                if (IsAlive(h[kWaveCraft + kWaves[w].first + k]) &&
                    GetDistance(h[kWaveCraft + kWaves[w].first + k], recycler) < 300.0f) {
                    campaign::PlayVoice(kNearVoices[w]);
                    b[kNearWave1 + w] = true;
                    break;
                }
        }
    // A one-time voice when the user comes within 300 m of the living enemy recycler.
    if (!b[k0423Given] && IsAlive(h[kEnemyRecycler]) && GetDistance(h[kUser], h[kEnemyRecycler]) < 300.0f) {
        campaign::PlayVoice("misn0423.wav");
        b[k0423Given] = true;
    }
}

void Misn04Mission::Endings() {
    auto anyWaveCraft = [&] {
        bool any = false;
        // IsAlive is called on every slot; dead or empty slots simply add nothing.
        for (int k = 0; k < 14; ++k) any = IsAlive(h[kWaveCraft + k]) || any;
        return any;
    };
    // The enemy recycler's death is noticed once. A second voice follows only if wave craft are
    // still alive.
    if (!b[kWonState] && !b[kEnemyRecyclerDead] && !IsAlive(h[kEnemyRecycler])) {
        campaign::PlayVoice("misn0417.wav");
        if (anyWaveCraft()) {
            campaign::PlayVoice("misn0418.wav");
            b[kVoice0418Given] = true;
        }
        b[kEnemyRecyclerDead] = true;
        b[kBaseDestroyed] = true;
    }
    // The threat ends when the enemy recycler is dead and no wave craft remain.
    if (!b[kThreatEnded] && !IsAlive(h[kEnemyRecycler]) && !anyWaveCraft()) {
        b[kThreatEnded] = true;
        b[kRefresh] = true;
    }
    // Once wave 5 is dead: a living enemy recycler sends every remaining enemy craft to retreat
    // points and the threat ends anyway. A destroyed base instead gets its own voice.
    if (i[kWaveStage] == 6 && !b[kThreatEndedByRetreat] && !b[kAfterWave5]) {
        if (IsAlive(h[kEnemyRecycler])) {
            RetreatIfAlive(h[kEscort1], "retreatpoint");
            RetreatIfAlive(h[kEscort1 + 1], "retreatpoint28");
            const char* const patrol[4] = {"retreatpoint27", "retreatpoint25", "retreatpoint22", "retreatpoint20"};
            for (int k = 0; k < 4; ++k) RetreatIfAlive(h[kPatrolCraft + k], patrol[k]);
            char path[24];
            for (int k = 0; k < 6; ++k) {
                // The six relic patrol craft go to retreatpoint19 down to retreatpoint14.
                std::snprintf(path, sizeof path, "retreatpoint%d", 19 - k);
                RetreatIfAlive(h[kRelicPatrol + k], path);
            }
            RetreatIfAlive(h[kGuard1], "retreatpoint9");
            RetreatIfAlive(h[kGuard1 + 1], "retreatpoint8");
            for (int k = 0; k < 4; ++k) {
                // The four turrets go to retreatpoint2 to retreatpoint5.
                std::snprintf(path, sizeof path, "retreatpoint%d", 2 + k);
                RetreatIfAlive(h[kEnemyTurret1 + k], path);
            }
            f[kV0415] = Voice("misn0415.wav");
            f[kV0416] = Voice("misn0416.wav");
            b[kThreatEndedByRetreat] = true;
            b[kThreatEnded] = true;
            b[kRefresh] = true;
            b[kAfterWave5] = true;
        } else if (b[kBaseDestroyed]) {
            f[kV0425] = Voice("misn0425.wav");
            b[kThreatEnded] = true;
            b[kRefresh] = true;
            b[kAfterWave5] = true;
        }
    }
    if (b[kRecyclerReached] && b[kThreatEnded]) b[kWonState] = true;
    // Success waits for every ending voice; one that was never played still holds kScriptNotArmed
    // and counts as ended.
    if (b[kWonState] && !b[kSucceeded] && VoiceEnded(f[kV0425]) && VoiceEnded(f[kV0415]) &&
        VoiceEnded(f[kV0416]) && VoiceEnded(f[kV0420])) {
        SucceedMission(now_, "misn04w1.des");
        b[kSucceeded] = true;
    }
    // Once lost, no further loss is checked.
    if (b[kLost]) return;
    // The recycler dying before the win state fails the mission 20 s later.
    if (!b[kWonState] && !IsAlive(h[kRecycler])) {
        campaign::PlayVoice("misn0421.wav");
        campaign::PlayVoice("misn0422.wav");
        FailMission(now_ + 20.0f, "misn04l3.des");
        b[kLost] = true;
    } else if (!IsAlive(h[kRelic])) {
        FailMission(now_ + 20.0f, "misn04l2.des");
        const char* const voices[4] = {"misn0431.wav", "misn0432.wav", "misn0433.wav", "misn0434.wav"};
        for (int k = 0; k < 4; ++k) f[kV0431 + k] = Voice(voices[k]);
        b[kLost] = true;
    }
}

// Rebuilds the whole list: green marks a finished objective, and an objective not yet revealed is
// left off.
void Misn04Mission::Refresh() {
    ClearObjectives();
    auto post = [](const char* name, MissionColour colour) {
        AddObjective(name, Mission_Services().colour(colour), 8.0f);
    };
    post("misn0401.otf", b[kThreatEnded] ? MissionColour::Green : MissionColour::White);
    if (b[kRecyclerReached]) post("misn0403.otf", MissionColour::Green);
    else if (b[k0403Shown]) post("misn0403.otf", MissionColour::White);
    if (b[kUnitsReached]) post("misn0405.otf", MissionColour::Green);
    else if (b[kRelicFound]) post("misn0405.otf", MissionColour::White);
    // Clears the request so the list is rebuilt only when a stage sets kRefresh again.
    b[kRefresh] = false;
}

void Misn04Mission::Step() {
    now_ = Clock_GetTime();
    // Read every step, so the handle follows whichever craft the player is in.
    h[kUser] = GetPlayerHandle();
    if (!b[kStarted]) StartUp();
    // The geyser pods cannot fall in practice; the base's pod can.
    for (int k = 0; k < 3; ++k)
        if (IsAlive(h[kPod1 + k]))
            if (GameObject* pod = GameObject::FromHandle(h[kPod1 + k])) pod->AddHealth(100.0f);
    // Endings runs after Waves, so stage 6 is acted on in the same step it is reached.
    Relic();
    Tugs();
    Waves();
    Endings();
    // Runs last, so flags set anywhere in this step show at once.
    if (b[kRefresh]) Refresh();
}

void Missions_InstallMisn04() {
    // Registers under the same name GetFactory looks up.
    Registration_SetCreate("Misn04Mission", []() -> sObject* { return new Misn04Mission; });
}
