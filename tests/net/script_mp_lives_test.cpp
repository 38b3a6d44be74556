// The lives map's script in the whole game hosting a network game in this process (on the virtual
// clock): the user's tank at the spawn point with its recycler 20 m further in x and z and 20
// scrap (no more than the team holds); lives scored; the shown mission timer counts the game's
// seconds; a noted object that is not a person starts no camera shot, a person does,
// for 2 s of the monotonic clock, and the space bar ends one early from 1.5 s on; the lost tank
// brings a pilot dropped from the sky near the spawn point, which the player steers; with no
// lives left the in-game shell opens instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "Terrain/terrheight.h"
#include "ai/aimission.h"
#include "ai/userprocess.h"
#include "core/clock.h"
#include "core/app.h"
#include "core/seams/ai.h"
#include "fun3d/damageinfo.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/missionbuild.h"
#include "fun3d/objectpool.h"
#include "fun3d/producer.h"
#include "fun3d/teamrecord.h"
#include "interface/camera.h"
#include "interface/hudbasic.h"
#include "missions/multiplayer/multstmission.h"
#include "missions/services.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "net/netscore.h"
#include "net/netsession.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "support/game_run.h"
#include "support/net_fixture.h"

namespace {

class ScriptMPLives : public nettest::HostedGameFixture {
protected:
    ScriptMPLives() : HostedGameFixture(3) {}
    void TearDown() override {
        Net_ResetHandlers();
        HostedGameFixture::TearDown();
    }
    // Plays the map hosting a game, with the step at the start of every frame; closes after
    // `frames` frames at most.
    static GameRunResult Play(void (*step)(const GameRunFrame&), int frames,
                              std::function<void(const char*)> afterLoad = {}) {
        GameRunOptions options;
        options.afterLoad = std::move(afterLoad);
        options.commandLine = "-nointro -host g7 -name A multST.qmn";
        options.frames = frames;
        options.forgetObjects = true;
        options.keepLastFrame = false;
        options.everyFrame = step;
        return GameRun_Play(options);
    }
};

std::string ClassOf(const GameObject* o) {
    char cls[kClassNameSize + 1] = {};
    if (o && o->objClass) o->objClass->GetDefName(cls);
    return cls;
}

bool Live(const GameObject* o) { return o && o->entity && !(o->entity->flags & kEntityDead) && o->GetObjHandle() != 0; }

GameObject* FirstLive(const char* cls) {
    for (GameObject* o : GameObject_List())
        if (Live(o) && ClassOf(o) == cls) return o;
    return nullptr;
}

void Destroy(GameObject* o) {
    DamageInfo hit{};
    hit.playerId = kNoPlayer;
    hit.amount = 1e7f;
    o->TakeDamage(&hit, nullptr);
}

void Close() { Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0); }

MultSTMission* Mission() { return dynamic_cast<MultSTMission*>(AiMission::GetCurrent()); }

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) out.push_back(field);
    return out;
}

// ---- the start and the camera shots ------------------------------------------------------------

struct StartWatch {
    bool seen = false;
    Vector spawn{};
    DVector craftAt{}, recyclerAt{};
    float recyclerGround = 0.0f;
    std::string recyclerClass;
    int32_t localTeam = -1, craftTeam = -1, userTeam = -1, recyclerTeam = -1;
    bool craftIsUsers = false, recyclerIsUser = true, mayContinue = true;
    int32_t scrap = -1, maxScrap = -1;
    std::vector<std::string> header, firstLine;
    int32_t lives = -1;
    // The shots: the recycler noted, then one person left to run its 2 s, then another whose
    // shot the space bar ends (a press at 0.5 s, too early, and one at 1.6 s).
    int stage = 0;
    int framesSinceRecycler = 0;
    bool shotForRecycler = false;
    uint32_t person1 = 0, person2 = 0;
    uint32_t start1 = 0, end1 = 0, start2 = 0, end2 = 0;
    bool restartedBySameNote = false;
    bool earlyPressed = false, latePressed = false;
    bool cameraHeldDuringShot = false, cameraBackAfter = false;
    // The mission timer, shown at the start: the whole seconds of the game clock, counting up.
    int32_t timerShows = -1, clockSeconds = -1;
    bool timerCountsUp = false;
    bool done = false;
};
StartWatch g_start;
int32_t g_recyclerBonus = -1;  // the class's own room, put back once the run has seen the start

uint32_t BuildPerson(const Vector& at) {
    Matrix m = kIdentityMatrix;
    m.posit = DVector{at.x, Terrain_GetHeight(at.x, at.z), at.z};
    GameObject* person = Mission_BuildObject(GameObjectClass::Find("aspilo"), 3, m);
    return person ? person->GetObjHandle() : 0;
}

void StartStep(const GameRunFrame&) {
    StartWatch& w = g_start;
    MultSTMission* mission = Mission();
    if (w.done || !mission) return;
    GameObject* user = GameObject_GetUser();
    const uint32_t now = Plat_Milliseconds();
    if (!w.seen) {
        GameObject* recycler = FirstLive("avrecy");
        if (!Live(user) || !recycler) return;
        w.seen = true;
        w.spawn = Net_GetSpawnPosition();
        w.craftAt = user->entity->local.posit;
        w.craftTeam = user->team;
        w.userTeam = GameObject_GetUserTeam();
        w.localTeam = Mission_Services().netLocalTeam();
        w.craftIsUsers = ClassOf(user) == "avtank" && dynamic_cast<UserProcess*>(user->aiProcess) != nullptr;
        w.recyclerClass = ClassOf(recycler);
        w.recyclerAt = recycler->entity->local.posit;
        w.recyclerGround = Terrain_GetHeight(static_cast<float>(w.recyclerAt.x), static_cast<float>(w.recyclerAt.z));
        w.recyclerTeam = recycler->team;
        w.recyclerIsUser = recycler == user;
        if (const TeamRecord* team = TeamRecord::Get(recycler->team)) {
            w.scrap = team->GetScrap();
            w.maxScrap = team->GetMaxScrap();
        }
        if (auto* kind = dynamic_cast<ProducerClass*>(recycler->objClass); kind && g_recyclerBonus >= 0) {
            kind->scrapCapacityBonus = g_recyclerBonus;
            g_recyclerBonus = -1;
        }
        w.mayContinue = mission->MayContinue();
        w.lives = Net_Globals().livesLeft;
        Scoreboard_Refresh();
        w.header = Fields(Scoreboard_Header());
        if (!Scoreboard_Lines().empty()) w.firstLine = Fields(Scoreboard_Lines()[0].text);
        // Not a person: no shot.
        Seam_Ai().missionRemotePlayerReset(recycler->GetObjHandle());
        Mission_Services().timerShow();
        return;
    }
    switch (w.stage) {
        case 0:
            if (mission->shotRunning || Mission_Services().cameraHasSaved()) w.shotForRecycler = true;
            if (++w.framesSinceRecycler < 10) return;
            {
                const MissionTimer& timer = MissionTimer_Instance();
                w.timerShows = timer.timer;
                w.clockSeconds = static_cast<int32_t>(Clock_GetTimeMs() / 1000);
                w.timerCountsUp = timer.active && !timer.countdown && timer.warn == INT32_MAX && timer.alert == INT32_MAX;
            }
            w.person1 = BuildPerson(Vector{w.spawn.x - 30.0f, 0.0f, w.spawn.z});
            Seam_Ai().missionRemotePlayerReset(w.person1);
            w.stage = 1;
            return;
        case 1:  // the first shot runs its whole time
            if (mission->shotRunning && w.start1 == 0) {
                w.start1 = mission->shotEndMs - MultSTMission::kShotMs;
                w.cameraHeldDuringShot = Mission_Services().cameraHasSaved();
                // Noted again while its shot runs: nothing new.
                Seam_Ai().missionRemotePlayerReset(w.person1);
                return;
            }
            if (w.start1 != 0 && mission->notedPending) w.restartedBySameNote = true;
            if (w.start1 == 0 || mission->shotRunning) return;
            w.end1 = now;
            w.cameraBackAfter = !Mission_Services().cameraHasSaved();
            w.person2 = BuildPerson(Vector{w.spawn.x - 40.0f, 0.0f, w.spawn.z});
            Seam_Ai().missionRemotePlayerReset(w.person2);
            w.stage = 2;
            return;
        case 2:  // the second is ended with the space bar
            if (!mission->shotRunning && w.start2 == 0) return;
            if (w.start2 == 0) w.start2 = mission->shotEndMs - MultSTMission::kShotMs;
            if (mission->shotRunning) {
                if (!w.earlyPressed && now - w.start2 >= 500) {
                    w.earlyPressed = true;
                    EXPECT_TRUE(GameRun_Queue("1 keydown Space\n2 keyup Space\n"));
                } else if (!w.latePressed && now - w.start2 >= 1600) {
                    w.latePressed = true;
                    EXPECT_TRUE(GameRun_Queue("1 keydown Space\n2 keyup Space\n"));
                }
                return;
            }
            w.end2 = now;
            w.done = true;
            Close();
            return;
        default: return;
    }
}

TEST_F(ScriptMPLives, TheTankAndRecyclerStandAtTheSpawnLivesAreScoredAndOnlyAPersonGetsAShortShot) {
    g_start = StartWatch{};
    ScoreByTime = true;  // the script clears it
    // The recycler lends its team room for 12 scrap in this run: the 20 are cut to 12.
    const GameRunResult result = Play(StartStep, 900, [](const char*) {
        auto* recycler = dynamic_cast<ProducerClass*>(GameObjectClass::Find("avrecy"));
        ASSERT_NE(recycler, nullptr);
        g_recyclerBonus = recycler->scrapCapacityBonus;
        recycler->scrapCapacityBonus = 12;
    });
    const StartWatch& w = g_start;
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_TRUE(w.seen);
    // The user's tank at the spawn point, on the local team, driven by the player.
    EXPECT_TRUE(w.craftIsUsers);
    EXPECT_NEAR(w.craftAt.x, w.spawn.x, 1.0);
    EXPECT_NEAR(w.craftAt.z, w.spawn.z, 1.0);
    EXPECT_GE(w.localTeam, 1);
    EXPECT_EQ(w.craftTeam, w.localTeam);
    EXPECT_EQ(w.userTeam, w.localTeam);
    // The recycler 20 m further in x and z, about 2 m over the ground, the local team's, not the
    // user's; its 20 scrap no more than the team holds.
    EXPECT_EQ(w.recyclerClass, "avrecy");
    EXPECT_NEAR(w.recyclerAt.x - w.spawn.x, 20.0, 0.5);
    EXPECT_NEAR(w.recyclerAt.z - w.spawn.z, 20.0, 0.5);
    EXPECT_NEAR(w.recyclerAt.y - w.recyclerGround, 2.0, 1.5);  // seen after a frame of its own motion
    EXPECT_EQ(w.recyclerTeam, w.localTeam);
    EXPECT_FALSE(w.recyclerIsUser);
    EXPECT_EQ(w.maxScrap, 12);
    EXPECT_EQ(w.scrap, 12);
    // Lives, no deathmatch, and a pilot may not leave.
    EXPECT_FALSE(w.mayContinue);
    EXPECT_TRUE(ScoreByLives);
    EXPECT_FALSE(ScoreByTime);
    EXPECT_FALSE(Net_IsDeathmatch());
    EXPECT_EQ(w.lives, kNetDefaultLives);
    ASSERT_GE(w.header.size(), 5u);
    EXPECT_EQ(w.header[4], "Life");
    ASSERT_GE(w.firstLine.size(), 5u);
    EXPECT_EQ(w.firstLine[4], std::to_string(kNetDefaultLives));
    // The shown timer counts the game's whole seconds up, with no colour thresholds.
    EXPECT_TRUE(w.timerCountsUp);
    EXPECT_NEAR(w.timerShows, w.clockSeconds, 1);
    // The recycler noted: no shot. A person: a shot of 2 s (seen at the next frame's start).
    EXPECT_FALSE(w.shotForRecycler);
    ASSERT_NE(w.start1, 0u);
    EXPECT_TRUE(w.cameraHeldDuringShot);
    EXPECT_FALSE(w.restartedBySameNote);
    ASSERT_NE(w.end1, 0u);
    EXPECT_GE(w.end1 - w.start1, MultSTMission::kShotMs);
    EXPECT_LE(w.end1 - w.start1, MultSTMission::kShotMs + 100);
    EXPECT_TRUE(w.cameraBackAfter);
    // The space bar: ignored at 0.5 s, ends the shot at 1.6 s.
    ASSERT_TRUE(w.done);
    EXPECT_TRUE(w.earlyPressed);
    EXPECT_TRUE(w.latePressed);
    EXPECT_GE(w.end2 - w.start2, 1600u);
    EXPECT_LT(w.end2 - w.start2, 1800u);
}

// ---- the lost tank, the dropped pilot and the last life ----------------------------------------

struct LossWatch {
    int outOfLivesAtDrop = -1, outOfLivesAtShell = -1;  // the session's flag then
    uint32_t craft = 0;
    Vector spawn{};
    int32_t localTeam = -1;
    bool craftLost = false;
    uint32_t ejected = 0;  // the pilot the tank let out, if it did
    bool ejectedGone = false, ejectedLanded = false, vehicleForEjected = false;
    int ejectedGroundFrames = 0;
    // The dropped pilot as first seen.
    uint32_t dropped = 0;
    DVector droppedAt{};
    std::string droppedClass;
    bool droppedIsUsers = false, cameraOnDropped = false;
    int32_t cameraMode = -1, droppedTeam = -1, livesAtDrop = -1;
    // Once on the ground the player holds the thrust key.
    bool landed = false;
    DVector landedAt{};
    int steerFrames = 0;
    double steered = 0.0;
    int vehiclesBuilt = 0;
    // Then the last life goes.
    bool lastLifeLost = false;
    int shellRuns = 0;
    int32_t livesAtShell = -1;
    int framesAfterShell = 0;
    bool pilotAfterLastLife = false;
    bool done = false;
};
LossWatch g_loss;

int g_shellRuns = 0;

void LossStep(const GameRunFrame&) {
    LossWatch& w = g_loss;
    MultSTMission* mission = Mission();
    if (w.done || !mission) return;
    GameObject* user = GameObject_GetUser();
    if (w.craft == 0) {
        if (!Live(user) || ClassOf(user) != "avtank") return;
        w.craft = user->GetObjHandle();
        w.spawn = Net_GetSpawnPosition();
        w.localTeam = Mission_Services().netLocalTeam();
        // The in-game shell is watched, not run.
        Net_Handlers().runInGameMenu = [] { return ++g_shellRuns; };
        Net_Handlers().shellActive = [] { return false; };
        Destroy(user);
        w.craftLost = true;
        return;
    }
    // A pilot the lost tank let out is put down away from it: landed, it is given no vehicle; then
    // it goes too.
    if (w.dropped == 0 && w.ejected == 0 && Live(user) && user->GetObjHandle() != w.craft) {
        w.ejected = user->GetObjHandle();
        Matrix m = user->entity->local;
        m.posit.x += 40.0;  // out of the wreck's blast
        m.posit.y = Terrain_GetHeight(static_cast<float>(m.posit.x), static_cast<float>(m.posit.z)) + 1.0;
        user->SetMatrix(m);
        user->SetVelocity(Vector{0.0f, 0.0f, 0.0f});
        return;
    }
    if (w.dropped == 0 && w.ejected != 0 && !w.ejectedGone) {
        GameObject* pilot = GameObject::FromHandle(w.ejected);
        if (!pilot || !pilot->entity) {
            w.ejectedGone = true;
            return;
        }
        const DVector p = pilot->entity->local.posit;
        if (p.y - Terrain_GetHeight(static_cast<float>(p.x), static_cast<float>(p.z)) > 0.3) return;
        if (++w.ejectedGroundFrames < 5) return;
        w.ejectedLanded = true;
        w.vehicleForEjected = Net_GetPendingVehicle() != 0 || FirstLive("avtank") != nullptr;
        Destroy(pilot);
        w.ejectedGone = true;
        return;
    }
    if (w.dropped == 0) {
        if (!Live(user) || user->GetObjHandle() == w.craft || user->GetObjHandle() == w.ejected) return;
        w.dropped = user->GetObjHandle();
        w.droppedAt = user->entity->local.posit;
        w.droppedClass = ClassOf(user);
        w.droppedIsUsers = dynamic_cast<UserProcess*>(user->aiProcess) != nullptr;
        w.droppedTeam = user->team;
        w.cameraOnDropped = Camera_GetTarget() == user;
        w.cameraMode = Camera_ModeId();
        w.livesAtDrop = Net_Globals().livesLeft;
        w.outOfLivesAtDrop = Net_Globals().outOfLives;
        return;
    }
    if (!w.lastLifeLost) {
        GameObject* pilot = GameObject::FromHandle(w.dropped);
        if (!pilot || !pilot->entity) return;
        const DVector p = pilot->entity->local.posit;
        if (!w.landed) {
            const float ground = Terrain_GetHeight(static_cast<float>(p.x), static_cast<float>(p.z));
            if (p.y - ground > 0.5) return;
            w.landed = true;
            w.landedAt = p;
            std::string events;
            for (int frame = 1; frame < 60; frame += 10) events += std::to_string(frame) + " keydown Q\n";
            events += "60 keyup Q\n";
            EXPECT_TRUE(GameRun_Queue(events));
            return;
        }
        if (++w.steerFrames < 65) return;
        w.steered = std::hypot(p.x - w.landedAt.x, p.z - w.landedAt.z);
        for (GameObject* o : GameObject_List())
            if (Live(o) && ClassOf(o) == "avtank") ++w.vehiclesBuilt;
        // The last life: the pilot goes with none left.
        Net_Globals().livesLeft = 1;
        Destroy(pilot);
        w.lastLifeLost = true;
        return;
    }
    w.shellRuns = g_shellRuns;
    if (g_shellRuns > 0 && w.livesAtShell < 0) {
        w.livesAtShell = Net_Globals().livesLeft;
        w.outOfLivesAtShell = Net_Globals().outOfLives;
    }
    if (Live(user) && user->GetObjHandle() != w.dropped) w.pilotAfterLastLife = true;
    if (g_shellRuns > 0 && ++w.framesAfterShell >= 30) {
        w.done = true;
        Close();
    }
}

TEST_F(ScriptMPLives, TheLostTankDropsAPilotNearTheSpawnThePlayerSteersAndTheLastLifeOpensTheShell) {
    g_loss = LossWatch{};
    g_shellRuns = 0;
    const GameRunResult result = Play(LossStep, 1500);
    const LossWatch& w = g_loss;
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_TRUE(w.craftLost);
    // A pilot the tank let out (if it let one out) landed and was given no vehicle.
    if (w.ejected != 0) {
        EXPECT_TRUE(w.ejectedLanded);
        EXPECT_FALSE(w.vehicleForEjected);
    }
    // The pilot of the tank's class, up to 40 m aside and 50 m over the spawn point (seen a
    // frame after it was made), the user's, the camera on it in its first mode; a life used.
    ASSERT_NE(w.dropped, 0u) << "ejected " << w.ejected;
    EXPECT_EQ(w.droppedClass, "aspilo");
    EXPECT_LE(std::fabs(w.droppedAt.x - w.spawn.x), 40.0);
    EXPECT_LE(std::fabs(w.droppedAt.z - w.spawn.z), 40.0);
    EXPECT_NEAR(w.droppedAt.y - w.spawn.y, 50.0, 1.0);
    EXPECT_TRUE(w.droppedIsUsers);
    EXPECT_EQ(w.droppedTeam, w.localTeam);
    EXPECT_TRUE(w.cameraOnDropped);
    EXPECT_EQ(w.cameraMode, 1);
    EXPECT_EQ(w.livesAtDrop, kNetDefaultLives - 1);
    // It lands, the player walks it, and no vehicle comes for it.
    ASSERT_TRUE(w.landed);
    EXPECT_GT(w.steered, 2.0);
    EXPECT_EQ(w.vehiclesBuilt, 0);
    // The last life lost: the in-game shell, once, and no pilot.
    ASSERT_TRUE(w.done) << "shell runs " << w.shellRuns;
    EXPECT_EQ(w.shellRuns, 1);
    EXPECT_FALSE(w.pilotAfterLastLife);
    EXPECT_EQ(w.livesAtShell, 0);
    // The session's out-of-lives flag: clear while lives were left, set with the last.
    EXPECT_EQ(w.outOfLivesAtDrop, 0);
    EXPECT_EQ(w.outOfLivesAtShell, 1);
}

}  // namespace
