/*
 * Runs the map-5 script one step at a time. Step reads the clock and the player, runs StartUp
 * once, runs the intro camera while its flag holds, then handles the timed spawns, the wave
 * schedule and the end tests. All progress lives in the b, f, h and i arrays, indexed by the
 * header's enums, and each one-shot event is guarded by its own flag. AddObject steers new team-2
 * units as they appear: the walker is recorded, and the wave tanks, raiders and fighters are sent
 * at the user's recycler.
 */
#include "missions/campaign2/misns5mission.h"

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

using namespace campaign;

namespace {

// A voice never played, stopped or missing counts as done.

}  // namespace

Misns5Mission::Misns5Mission() {
    UseArrays(b, f, h, {}, i);
    Reset();
}

const FactoryReg* Misns5Mission::GetFactory() const { return Factory_Find("Misns5Mission"); }

void Misns5Mission::AddObject(GameObject* object) {
    if (object) {
        const uint32_t handle = object->GetObjHandle();
        // Only team 2 is steered. The three classes are the ones Waves and Step spawn to attack,
        // so each of them heads for h[kRecycler] the moment it is built. The "bvtank" escorts
        // built in Step are not in this list, so they keep their Defend order.
        if (GetTeamNum(handle) == 2) {
            if (IsOdf(handle, "avwalk")) {
                h[kWalker] = handle;
            } else if (IsOdf(handle, "bvltnk") || IsOdf(handle, "bvhraz") || IsOdf(handle, "avfigh")) {
                GotoObject(handle, h[kRecycler], 1);
            }
        }
    }
    ScriptMission::AddObject(object);
}

void Misns5Mission::StartUp(float now) {
    struct Named {
        int slot;
        const char* label;
    };
    static const Named kNamed[] = {
        {kPower2, "sblpow2_powerplant"}, {kPower3, "sblpow3_powerplant"}, {kPower4, "sblpow4_powerplant"},
        {kRepairDepot, "sbhang0_repairdepot"}, {kGeyser11, "eggeizr11_geyser"}, {kGeyser12, "eggeizr12_geyser"},
        {kRecycler, "svrecy0_recycler"}, {kFactory, "svmuf0_factory"},
    };
    // Each label is looked up once at start, and these slots are not reassigned afterwards.
    for (const Named& n : kNamed) h[n.slot] = GetHandle(n.label);
    AddScrap(1, 10);
    b[kIntro] = true;
    f[kApcGroupTime] = now + 70.0f;
    h[kArtillery1] = BuildObject("avartl", 2, "spawn1");
    h[kArtillery2] = BuildObject("avartl", 2, "spawn2");
    CameraReady();
    // The voice id is kept so that Intro can chain the second voice after this one and wait on
    // whichever is playing.
    i[kIntroVoice] = PlayVoice("misns501.wav");
    b[kStarted] = true;
}

void Misns5Mission::Intro(float now) {
    CameraPathObject("campath", 5000, 2500, h[kRepairDepot]);
    if (!b[kIntroVoice2] && VoiceDone(i[kIntroVoice])) {
        i[kIntroVoice] = PlayVoice("misns503.wav");
        b[kIntroVoice2] = true;
    }
    // The intro keeps its camera running each step until the user cancels it or the voice now held
    // in i[kIntroVoice] is done. After the chain that voice is "misns503.wav", so both voices
    // normally play before the base starts moving.
    if (!CameraCancelled() && !VoiceDone(i[kIntroVoice])) return;
    f[kFighterTime] = now + 180.0f;
    GotoObject(h[kRecycler], h[kGeyser11], 1);
    GotoObject(h[kFactory], h[kGeyser12], 1);
    Attack(h[kArtillery1], h[kPower2], 1);
    Attack(h[kArtillery2], h[kPower3], 1);
    // Measured from the end of the intro, the walker comes at +10 s and the first fighter at +180
    // s.
    f[kWalkerTime] = now + 10.0f;
    CameraFinish();
    RefreshObjectives({{"misns501.otf", MissionColour::White}});
    // Stops the voice when the intro ended by a camera cancel in mid-speech.
    Seam_Audio().audioMessageStop(i[kIntroVoice]);
    b[kIntro] = false;
}

void Misns5Mission::Waves(float now) {
    // When the walker dies, the next wave is pulled to 120 s away. This happens only once, because
    // of kWalkerDead.
    if (b[kSecondPhase] && !b[kWalkerDead] && !IsAlive(h[kWalker])) {
        f[kWaveTime] = now + 120.0f;
        b[kWalkerDead] = true;
    }
    if (now <= f[kWaveTime]) return;
    // Example: count 1 builds three "bvhraz" at "spawn6", and counts 2 and up build three "bvltnk"
    // at "spawn5". Only a count of exactly 3 opens the recycler phase, so later waves keep coming
    // every 180 s without repeating that block.
    ++i[kWaveCount];
    f[kWaveTime] = now + 180.0f;
    PlayVoice("misns505.wav");
    for (int k = 0; k < 3; ++k) {
        if (i[kWaveCount] == 1) BuildObject("bvhraz", 2, "spawn6");
        else BuildObject("bvltnk", 2, "spawn5");
    }
    if (i[kWaveCount] == 3) {
        b[kRecyclerPhase] = true;
        BuildObject("avscav", 2, "spawn7");
        BuildObject("avscav", 2, "spawn7");
        BuildObject("spcamr", 1, "camera1");
        SetObjectiveOn(h[kEnemyRecycler]);
        AddObjective("misns502.otf", Mission_Services().colour(MissionColour::White), 8.0f);
        PlayVoice("misns506.wav");
        SetAIP("misns5.aip");
    }
}

void Misns5Mission::Step() {
    const float now = Clock_GetTime();
    h[kUser] = GetPlayerHandle();
    if (!b[kStarted]) StartUp(now);
    if (b[kIntro]) Intro(now);
    if (b[kSecondPhase]) {
        // Each artillery piece is retargeted once, as soon as its first power plant is gone: the
        // first moves to power plant 4, the second to the repair depot.
        if (!b[kArtillery1Retargeted] && !IsAlive(h[kPower2])) {
            Attack(h[kArtillery1], h[kPower4], 1);
            b[kArtillery1Retargeted] = true;
        }
        if (!b[kArtillery2Retargeted] && !IsAlive(h[kPower3])) {
            Attack(h[kArtillery2], h[kRepairDepot], 1);
            b[kArtillery2Retargeted] = true;
        }
    }
    // The walker's arrival opens the second phase. Everything else inside the kSecondPhase blocks
    // waits for it.
    if (!b[kSecondPhase] && now > f[kWalkerTime]) {
        BuildObject("avwalk", 2, "spawn3");
        SetPilot(2, 30);
        b[kSecondPhase] = true;
    }
    if (b[kSecondPhase]) {
        if (!b[kArtilleryDownVoice] && !IsAlive(h[kArtillery1]) && !IsAlive(h[kArtillery2])) {
            PlayVoice("misns504.wav");
            b[kArtilleryDownVoice] = true;
        }
        if (!b[kApcVoice] && ((IsAlive(h[kApc1]) && GetDistance(h[kApc1], h[kFactory]) < 100.0f) ||
                              (IsAlive(h[kApc2]) && GetDistance(h[kApc2], h[kFactory]) < 100.0f))) {
            PlayVoice("misns505.wav");
            b[kApcVoice] = true;
        }
    }
    if (now > f[kFighterTime]) {
        BuildObject("avfigh", 2, "spawn5");
        // Random_Next() % 4 gives 0 to 3, so the next fighter comes 50, 60, 70 or 80 s later.
        f[kFighterTime] = now + 10.0f * static_cast<float>(Random_Next() % 4) + 50.0f;
    }
    if (!b[kApcGroup] && now > f[kApcGroupTime]) {
        for (int slot : {kApc1, kApc2}) {
            h[slot] = BuildObject("avapc", 2, "spawn6");
            Attack(h[slot], h[kFactory], 1);
        }
        // The enemy recycler is built here, long before wave 3 marks it as the objective. The win
        // test only looks at it once kRecyclerPhase is set.
        h[kEnemyRecycler] = BuildObject("avrecy", 2, "spawn7");
        for (int k = 0; k < 2; ++k) Defend(BuildObject("bvtank", 2, "spawn7"), 1);
        b[kApcGroup] = true;
    }
    Waves(now);
    // The win is tested before the loss in the same step. kWon and kLost each block the other, so
    // at most one ending is ever issued.
    if (b[kRecyclerPhase] && !b[kWon] && !b[kLost] && !IsAlive(h[kEnemyRecycler])) {
        PlayVoice("misns508.wav");
        SucceedMission(now + 10.0f, "misns5w1.des");
        b[kWon] = true;
    }
    if (!b[kWon] && !b[kLost] && !IsAlive(h[kRecycler])) {
        PlayVoice("misns507.wav");
        FailMission(now + 10.0f, "misns5l1.des");
        b[kLost] = true;
    }
}

void Missions_InstallMisns5() {
    Registration_SetCreate("Misns5Mission", []() -> sObject* { return new Misns5Mission; });
}
