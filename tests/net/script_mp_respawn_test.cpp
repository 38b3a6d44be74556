// The respawn map's script in the whole game hosting a network game in this process (on the
// virtual clock): the host's user drives a tank from a spawn point; the host stocks "aprepa" at
// even and "apammo" at odd paths on team 2; a taken power-up comes back 10 s later at its path; a
// missing path builds nothing and is tried again every 10 s; the lost tank (and its pilot) gives
// a new tank at the same spawn point, which the player drives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/userprocess.h"
#include "core/app.h"
#include "core/clock.h"
#include "fun3d/damageinfo.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "interface/camera.h"
#include "missions/multiplayer/mult01mission.h"
#include "net/netglobals.h"
#include "net/netscore.h"
#include "net/netsession.h"
#include "Objkr/entity.h"
#include "platform/window.h"
#include "support/game_run.h"
#include "support/net_fixture.h"

namespace {

struct RespawnMap {
    const char* map;
    const char* mission;
    int even, odd;  // the power-ups of the first stock (path_7 hidden)
};

class ScriptMPRespawn : public nettest::HostedGameFixture {
protected:
    ScriptMPRespawn() : HostedGameFixture(2) {}
    void PlayAndCheck(const RespawnMap& map);
};

std::string ClassOf(GameObject* o) {
    char cls[kClassNameSize + 1] = {};
    if (o->objClass) o->objClass->GetDefName(cls);
    return cls;
}

bool Live(GameObject* o) { return o && o->entity && !(o->entity->flags & kEntityDead) && o->GetObjHandle() != 0; }

// The live object of the class within 3 m (in x and z) of the path's first point, or null.
GameObject* AtPath(const char* cls, const char* label, const Vector2D& point) {
    (void)label;
    for (GameObject* o : GameObject_List()) {
        if (!Live(o) || ClassOf(o) != cls) continue;
        const DVector p = o->entity->local.posit;
        if (std::hypot(p.x - point.x, p.z - point.z) < 3.0) return o;
    }
    return nullptr;
}

void Destroy(GameObject* o) {
    DamageInfo hit{};
    hit.playerId = kNoPlayer;
    hit.amount = 1e7f;
    o->TakeDamage(&hit, nullptr);
}

struct Watch {
    bool pathHidden = false;
    bool eventStartedEarly = false;
    Vector2D path7{};
    float startTime = -1.0f;  // the first frame the event had run
    // The first stock.
    int even = 0, odd = 0, wrongTeam = 0, atPath7 = 0;
    bool stockSeen = false;
    // The taken power-up.
    float takenAt = -1.0f, backAt = -1.0f;
    // path_7 restored a second after the start; the power-up it got.
    float path7BuiltAt = -1.0f;
    // The lost tank.
    uint32_t firstCraft = 0;
    Vector spawn{};
    float lostAt = -1.0f;
    bool pilotKilled = false;
    uint32_t secondCraft = 0;
    DVector secondAt{};
    bool secondIsUsers = false;
    int32_t firstTeam = -1, secondTeam = -1, localTeam = -1;
    bool cameraOnSecond = false;
    int32_t cameraMode = -1;
    int steerFrames = 0;
    double steered = 0.0;  // how far the new tank went with the thrust key held
    bool done = false;
    std::string mission;
};
Watch g_watch;

PowerUpEvent* EventOf(AiMission* mission) {
    for (AiProcess* p : mission->Processes())
        if (auto* e = dynamic_cast<PowerUpEvent*>(p)) return e;
    return nullptr;
}

void Step(const GameRunFrame&) {
    Watch& w = g_watch;
    AiMission* mission = AiMission::GetCurrent();
    if (w.done || !mission) return;
    PowerUpEvent* event = EventOf(mission);
    const float now = Clock_GetElapsed();
    // path_7 goes before the event's first stock.
    if (!w.pathHidden) {
        AiPath* path = AiPath_Find("path_7");
        if (!path || !event) return;
        if (event->started) w.eventStartedEarly = true;
        w.path7 = path->points[0];
        path->label = "path_7_hidden";
        w.pathHidden = true;
        return;
    }
    if (!event || !event->started) return;
    if (w.startTime < 0.0f) {
        w.startTime = now;
        const FactoryReg* reg = mission->GetFactory();
        w.mission = reg && reg->name ? reg->name : "";
    }
    GameObject* user = GameObject_GetUser();
    if (!w.stockSeen) {
        w.stockSeen = true;
        for (int i = 0; i < 30; ++i) {
            const std::string label = "path_" + std::to_string(i);
            const AiPath* path = AiPath_Find(label.c_str());
            if (!path) continue;
            GameObject* o = AtPath(i % 2 ? "apammo" : "aprepa", label.c_str(), path->points[0]);
            if (!o) continue;
            ++(i % 2 ? w.odd : w.even);
            if (o->GetTeam() != 2) ++w.wrongTeam;
        }
        w.atPath7 = AtPath("apammo", "path_7", w.path7) ? 1 : 0;
        // path_0's kit is taken; path_7 comes back.
        if (GameObject* kit = AtPath("aprepa", "path_0", AiPath_Find("path_0")->points[0])) {
            Destroy(kit);
            w.takenAt = now;
        }
        AiPath_Find("path_7_hidden")->label = "path_7";
        if (user) {
            w.firstCraft = user->GetObjHandle();
            w.firstTeam = user->GetTeam();
            w.localTeam = Net_GetTeamSlot();
            w.spawn = Net_GetSpawnPosition();
        }
        return;
    }
    if (w.backAt < 0.0f && AtPath("aprepa", "path_0", AiPath_Find("path_0")->points[0])) w.backAt = now;
    if (w.path7BuiltAt < 0.0f && AtPath("apammo", "path_7", w.path7)) w.path7BuiltAt = now;
    // The tank is lost once the power-ups are back, then the pilot it lets out.
    if (w.backAt >= 0.0f && w.path7BuiltAt >= 0.0f && w.lostAt < 0.0f && user) {
        Destroy(user);
        w.lostAt = now;
        return;
    }
    if (w.lostAt >= 0.0f && !w.pilotKilled && user && user->GetObjHandle() != w.firstCraft) {
        if (ClassOf(user) == "avtank") {
            w.pilotKilled = true;  // no pilot came out: the tank is back already
        } else if (Live(user)) {
            Destroy(user);
            w.pilotKilled = true;
            return;
        }
    }
    // The new tank: the player holds the thrust key in it, as in the first.
    if (w.secondCraft != 0) {
        if (++w.steerFrames < 80) return;
        GameObject* craft = GameObject::FromHandle(w.secondCraft);
        if (craft && craft->entity) {
            const DVector p = craft->entity->local.posit;
            w.steered = std::hypot(p.x - w.secondAt.x, p.z - w.secondAt.z);
        }
        w.done = true;
        Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
        return;
    }
    if (w.pilotKilled && user && Live(user) && ClassOf(user) == "avtank" && user->GetObjHandle() != w.firstCraft) {
        w.secondCraft = user->GetObjHandle();
        w.secondAt = user->entity->local.posit;
        w.secondIsUsers = dynamic_cast<UserProcess*>(user->aiProcess) != nullptr;
        w.secondTeam = user->GetTeam();
        w.cameraOnSecond = Camera_GetTarget() == user;
        w.cameraMode = Camera_ModeId();
        std::string events;
        for (int frame = 1; frame < 75; frame += 10) events += std::to_string(frame) + " keydown Q\n";
        events += "75 keyup Q\n";
        EXPECT_TRUE(GameRun_Queue(events));
    }
    if (now - w.startTime > 60.0f) Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
}

}  // namespace

void ScriptMPRespawn::PlayAndCheck(const RespawnMap& map) {
    g_watch = Watch{};
    ScoreByTime = ScoreByLives = true;  // the script clears both
    GameRunOptions options;
    options.commandLine = std::string("-nointro -host g6 -name A ") + map.map;
    options.frames = 3000;
    options.forgetObjects = true;
    options.keepLastFrame = false;
    options.everyFrame = Step;
    const GameRunResult result = GameRun_Play(options);
    const Watch& w = g_watch;
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_TRUE(w.pathHidden);
    EXPECT_FALSE(w.eventStartedEarly);
    ASSERT_TRUE(w.stockSeen);
    EXPECT_STREQ(w.mission.c_str(), map.mission);
    EXPECT_FALSE(ScoreByTime);
    EXPECT_FALSE(ScoreByLives);
    EXPECT_TRUE(Net_IsDeathmatch());
    // Kits at the even paths, packs at the odd ones but path_7, all on team 2.
    EXPECT_EQ(w.even, map.even);
    EXPECT_EQ(w.odd, map.odd);
    EXPECT_EQ(w.wrongTeam, 0);
    EXPECT_EQ(w.atPath7, 0);
    // The taken kit 10 s later; the missing path's pack at the next try, 10 s after the first.
    ASSERT_GE(w.backAt, 0.0f);
    EXPECT_NEAR(w.backAt - w.takenAt, 10.0f, 0.2f);
    ASSERT_GE(w.path7BuiltAt, 0.0f);
    EXPECT_NEAR(w.path7BuiltAt - w.startTime, 10.0f, 0.2f);
    // A new tank at the same spawn point, the user's with its user process.
    ASSERT_TRUE(w.done) << "lost at " << w.lostAt << ", pilot killed " << w.pilotKilled;
    EXPECT_NE(w.firstCraft, 0u);
    EXPECT_NE(w.secondCraft, w.firstCraft);
    EXPECT_NEAR(w.secondAt.x, w.spawn.x, 1.0);
    EXPECT_NEAR(w.secondAt.z, w.spawn.z, 1.0);
    EXPECT_TRUE(w.secondIsUsers);
    // Both tanks on the local player's team.
    EXPECT_GE(w.localTeam, 1);
    EXPECT_EQ(w.firstTeam, w.localTeam);
    EXPECT_EQ(w.secondTeam, w.localTeam);
    EXPECT_GT(w.steered, 2.0);
    EXPECT_TRUE(w.cameraOnSecond);
    EXPECT_EQ(w.cameraMode, 1);
}

// Thirty paths on "mult01", sixteen on "mult03".
TEST_F(ScriptMPRespawn, Mult01StocksAndRestocksThePowerUpsAndTheLostTankComesBackAtItsSpawnPointDriven) {
    PlayAndCheck({"mult01.qmn", "Mult01Mission", 15, 14});
}

TEST_F(ScriptMPRespawn, Mult03StocksSixteenPathsAndRespawnsAsMult01) { PlayAndCheck({"mult03.qmn", "Mult03Mission", 8, 7}); }
