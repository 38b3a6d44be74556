// The base-building maps' scripts in the whole game in this process, on the virtual clock.
// Hosting: the player's tank stands at the spawn point with a recycler 50 m further in x and z
// and 20 scrap for the team (Mult04 also stocks its sixteen power-up paths); the pilot stays in
// the tank when told to get out or to bail out; the lost tank's pilot gets no new vehicle when
// it lands, and once it is lost too the lost-mission screen comes when the respawn delay has
// passed, not before. Joining a scripted host: Mult04's tank and recycler stand at the spawn
// point the host hands out, on the team it names, and the joiner builds no power-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/aimission.h"
#include "ai/aiprocess.h"
#include "ai/userprocess.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/game.h"
#include "core/seams/net.h"
#include "fun3d/damageinfo.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/person.h"
#include "fun3d/teamrecord.h"
#include "missions/multiplayer/mult02mission.h"
#include "net/netglobals.h"
#include "net/netscore.h"
#include "net/netsession.h"
#include "Objkr/entity.h"
#include "platform/window.h"
#include "shell/shelldriver.h"
#include "support/game_run.h"
#include "support/net_fixture.h"
#include "Terrain/terrheight.h"

namespace {

std::string ClassOf(GameObject* o) {
    char cls[kClassNameSize + 1] = {};
    if (o && o->objClass) o->objClass->GetDefName(cls);
    return cls;
}

bool Live(GameObject* o) { return o && o->entity && !(o->entity->flags & kEntityDead) && o->GetObjHandle() != 0; }

void Destroy(GameObject* o) {
    DamageInfo hit{};
    hit.playerId = kNoPlayer;
    hit.amount = 1e7f;
    o->TakeDamage(&hit, nullptr);
}

// The live objects of the class.
std::vector<GameObject*> AllOf(const char* cls) {
    std::vector<GameObject*> out;
    for (GameObject* o : GameObject_List())
        if (Live(o) && ClassOf(o) == cls) out.push_back(o);
    return out;
}

void Close() { Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0); }

// What the player's start looked like in the first frame that had it.
struct StartSeen {
    bool builtDuringLoad = false;  // a tank or a recycler right after the map loaded
    bool seen = false;
    std::string mission;
    Vector spawn{};
    int32_t localTeam = -1;
    uint32_t craft = 0;
    DVector craftAt{};
    int32_t craftTeam = -1;
    bool craftIsUsers = false;
    std::string recyclerClass;
    DVector recyclerAt{};
    float groundAtRecycler = 0.0f;
    int32_t recyclerTeam = -1;
    int recyclers = 0;
    int recyclerProcesses = 0;  // the mission's processes that drive the recycler
    bool recyclerDriven = false;
    int32_t scrap = -1, maxScrap = -1;
    int kits = 0, packs = 0;  // "aprepa" and "apammo", a few frames on
    bool scoreByTime = true, scoreByLives = true, deathmatch = true;
};

void LookAtLoad(StartSeen& s) {
    s.builtDuringLoad = !AllOf("avtank").empty() || !AllOf("avrecy").empty() || !AllOf("svrecy").empty();
}

// True once the user's tank and its recycler are there (and then records them).
bool LookAtStart(StartSeen& s) {
    GameObject* user = GameObject_GetUser();
    const std::vector<GameObject*> recyclers = AllOf("avrecy");
    AiMission* mission = AiMission::GetCurrent();
    if (!mission || !Live(user) || ClassOf(user) != "avtank" || recyclers.empty()) return false;
    s.seen = true;
    const FactoryReg* reg = mission->GetFactory();
    s.mission = reg && reg->name ? reg->name : "";
    s.spawn = Net_GetSpawnPosition();
    s.localTeam = Net_GetTeamSlot();
    s.craft = user->GetObjHandle();
    s.craftAt = user->entity->local.posit;
    s.craftTeam = user->GetTeam();
    s.craftIsUsers = dynamic_cast<UserProcess*>(user->aiProcess) != nullptr;
    s.recyclers = static_cast<int>(recyclers.size());
    GameObject* recycler = recyclers.front();
    s.recyclerClass = ClassOf(recycler);
    s.recyclerAt = recycler->entity->local.posit;
    s.groundAtRecycler = Terrain_GetHeight(s.recyclerAt.x, s.recyclerAt.z);
    s.recyclerTeam = recycler->GetTeam();
    for (AiProcess* p : mission->Processes())
        if (p && p->fOwner == recycler) ++s.recyclerProcesses;
    s.recyclerDriven = recycler->aiProcess != nullptr;
    if (TeamRecord* team = TeamRecord::Get(s.craftTeam)) {
        s.scrap = team->GetScrap();
        s.maxScrap = team->GetMaxScrap();
    }
    s.scoreByTime = ScoreByTime;
    s.scoreByLives = ScoreByLives;
    s.deathmatch = Net_IsDeathmatch();
    return true;
}

// team: the local team expected (-1: whichever the session gave).
void CheckStart(const StartSeen& s, const char* mission, int32_t team) {
    EXPECT_FALSE(s.builtDuringLoad) << "built before the mission was current";
    ASSERT_TRUE(s.seen) << "no tank and recycler";
    EXPECT_EQ(s.mission, mission);
    if (team < 0) team = s.localTeam;
    EXPECT_GE(team, 1);
    EXPECT_EQ(s.localTeam, team);
    EXPECT_EQ(s.craftTeam, team);
    EXPECT_TRUE(s.craftIsUsers);
    EXPECT_NEAR(s.craftAt.x, s.spawn.x, 1.0);
    EXPECT_NEAR(s.craftAt.z, s.spawn.z, 1.0);
    EXPECT_EQ(s.recyclers, 1);
    EXPECT_EQ(s.recyclerClass, "avrecy");
    EXPECT_EQ(s.recyclerTeam, team);
    EXPECT_NEAR(s.recyclerAt.x, s.spawn.x + 50.0, 1.0);
    EXPECT_NEAR(s.recyclerAt.z, s.spawn.z + 50.0, 1.0);
    // Put 2 m over the ground; the craft's own set-up may bring it to its resting height, 1 m up
    // for a producer on the move.
    EXPECT_GT(s.recyclerAt.y, s.groundAtRecycler + 0.5);
    EXPECT_LT(s.recyclerAt.y, s.groundAtRecycler + 4.0);
    EXPECT_EQ(s.recyclerProcesses, 1) << "the recycler is driven by one process";
    EXPECT_TRUE(s.recyclerDriven);
    // 20 scrap, as far as the team has room.
    ASSERT_GT(s.maxScrap, 0);
    EXPECT_EQ(s.scrap, std::min(20, s.maxScrap));
    EXPECT_FALSE(s.scoreByTime);
    EXPECT_FALSE(s.scoreByLives);
    EXPECT_FALSE(s.deathmatch);
}

// ---- hosting -------------------------------------------------------------------------------------

struct HostWatch {
    StartSeen start;
    int frame = 0;
    int startFrame = -1;
    // Told to get out: H (hop out) a few frames after the start, B (bail out) later.
    bool stayedAboard = false;
    bool craftIntact = false;
    // The tank lost: its pilot, landed, and no new vehicle for it.
    bool lost = false;
    uint32_t pilot = 0;
    bool pilotIsPerson = false;
    int landedFrame = -1;
    bool vehicleAfterLanding = false;
    // The pilot lost too: the respawn timer, and when the lost screen came.
    float pilotLostAt = -1.0f;
    bool timerArmed = false;
    float respawnAt = -1.0f;
    float lastGameTime = -1.0f;
    int resultScreen = 0;
    bool done = false;
};
HostWatch g_host;

class ScriptMPBase : public nettest::HostedGameFixture {
protected:
    ScriptMPBase() : HostedGameFixture(3) {}
};

void HostStep(const GameRunFrame& f) {
    HostWatch& w = g_host;
    if (f.shell) {
        if (!w.resultScreen && w.pilotLostAt >= 0.0f) {
            w.resultScreen = f.shellTemplate;
            GameRun_LeaveResultScreen(f.shellTemplate);
        }
        return;
    }
    if (w.done) return;
    ++w.frame;
    w.lastGameTime = f.time;
    if (w.frame > 2400) {  // a bound: the run has failed by then
        w.done = true;
        Close();
        return;
    }
    if (!w.start.seen) {
        if (LookAtStart(w.start)) {
            w.startFrame = w.frame;
            EXPECT_TRUE(GameRun_Queue("5 keydown H\n7 keyup H\n15 keydown B\n17 keyup B\n"));
        }
        return;
    }
    GameObject* user = GameObject_GetUser();
    const int since = w.frame - w.startFrame;
    if (since == 3) {
        for (GameObject* o : GameObject_List()) {
            if (!Live(o) || o->GetTeam() != 2) continue;
            if (ClassOf(o) == "aprepa") ++w.start.kits;
            if (ClassOf(o) == "apammo") ++w.start.packs;
        }
    }
    if (since < 30) return;
    if (!w.lost) {
        GameObject* craft = GameObject::FromHandle(w.start.craft);
        w.stayedAboard = user && user->GetObjHandle() == w.start.craft;
        w.craftIntact = Live(craft) && craft->pilotClass != nullptr;
        w.lost = true;
        if (craft) Destroy(craft);
        return;
    }
    // The pilot that got out of the lost tank, until it has stood on the ground for a while.
    if (w.pilotLostAt < 0.0f) {
        if (!w.pilot) {
            if (user && Live(user) && user->GetObjHandle() != w.start.craft) {
                w.pilot = user->GetObjHandle();
                w.pilotIsPerson = dynamic_cast<Person*>(user) != nullptr;
            }
            if (since > 200) {
                w.done = true;
                Close();
            }
            return;
        }
        auto* person = dynamic_cast<Person*>(GameObject::FromHandle(w.pilot));
        if (!person || !Live(person)) {
            w.done = true;
            Close();
            return;
        }
        if (w.landedFrame < 0 && (person->physFlags & kPersonOnGround)) w.landedFrame = w.frame;
        if (user && user != person) w.vehicleAfterLanding = true;
        for (GameObject* o : AllOf("avtank"))
            if (o->GetObjHandle() != w.start.craft && o->GetTeam() == w.start.craftTeam) w.vehicleAfterLanding = true;
        if (w.landedFrame >= 0 && w.frame - w.landedFrame >= 15) {
            Destroy(person);
            w.pilotLostAt = f.time;
        }
        return;
    }
    if (!w.timerArmed && Game_Globals().netTimeLimitArmed) {
        w.timerArmed = true;
        w.respawnAt = Game_Globals().netTimeLimit;
    }
}

struct BaseMap {
    const char* map;
    const char* mission;
    int kits, packs;
};

void PlayHosted(const BaseMap& map) {
    g_host = HostWatch{};
    ScoreByTime = ScoreByLives = true;  // the script clears both
    GameRunOptions options;
    options.commandLine = std::string("-nointro -host g7 -name A ") + map.map;
    options.frames = 3000;
    options.forgetObjects = true;
    options.keepLastFrame = false;
    options.afterLoad = [](const char*) { LookAtLoad(g_host.start); };
    options.everyFrame = HostStep;
    const GameRunResult result = GameRun_Play(options);
    const HostWatch& w = g_host;
    EXPECT_EQ(result.exitCode, 0);
    CheckStart(w.start, map.mission, -1);
    EXPECT_EQ(w.start.kits, map.kits);
    EXPECT_EQ(w.start.packs, map.packs);
    // Neither hopping out nor bailing out let the pilot leave.
    EXPECT_TRUE(w.stayedAboard);
    EXPECT_TRUE(w.craftIntact);
    // The lost tank's pilot landed and was given nothing to drive.
    ASSERT_NE(w.pilot, 0u) << "no pilot got out of the lost tank";
    EXPECT_TRUE(w.pilotIsPerson);
    ASSERT_GE(w.landedFrame, 0) << "the pilot never landed";
    EXPECT_FALSE(w.vehicleAfterLanding);
    // Lost too: the lost-mission screen once the respawn delay has passed, and not before.
    ASSERT_GE(w.pilotLostAt, 0.0f);
    ASSERT_TRUE(w.timerArmed);
    EXPECT_GE(w.respawnAt - w.pilotLostAt, 1.5f);
    EXPECT_EQ(w.resultScreen, kTemplateFailed);
    // The last frame played is the one in which the delay ran out (a frame is 1/30 s).
    EXPECT_GE(w.lastGameTime, w.respawnAt - 0.07f);
    EXPECT_LT(w.lastGameTime, w.respawnAt + 0.1f);
}

TEST_F(ScriptMPBase, HostStartsWithATankAndARecyclerKeepsThePilotAboardAndLosesAfterTheRespawnDelay) {
    const BaseMap maps[] = {
        {"mult02.qmn", "Mult02Mission", 0, 0},
        // Mult04 keeps path_0 to path_15 stocked as the respawn maps do.
        {"mult04.qmn", "Mult04Mission", 8, 8},
    };
    for (const BaseMap& map : maps) {
        SCOPED_TRACE(map.map);
        PlayHosted(map);
    }
}

// ---- joining a scripted host -----------------------------------------------------------------------

// The host of the session "g8", stepped by the game's own network pump: it hands the joiner
// the map's "spawn_s" (above the ground) and team 3.
nettest::PeerHost g_scriptedHost;

struct JoinWatch {
    StartSeen start;
    int frame = 0;
    int after = 0;
    int powerUps = 0;
    bool done = false;
};
JoinWatch g_join;

void JoinStep(const GameRunFrame& f) {
    JoinWatch& w = g_join;
    if (f.shell || w.done) return;
    if (++w.frame > 600) {
        w.done = true;
        Close();
        return;
    }
    if (!w.start.seen) {
        LookAtStart(w.start);
        return;
    }
    // The host's power-ups are not the joiner's to build.
    w.powerUps = static_cast<int>(AllOf("aprepa").size() + AllOf("apammo").size());
    if (++w.after >= 20) {
        w.done = true;
        Close();
    }
}

TEST_F(ScriptMPBase, Mult04JoinerBuildsItsTankAndRecyclerAtTheSpawnPointTheHostHandsOut) {
    g_join = JoinWatch{};
    g_scriptedHost = nettest::PeerHost{};
    g_scriptedHost.spawn[0] = 2050.0f;
    g_scriptedHost.spawn[1] = 60.0f;
    g_scriptedHost.spawn[2] = 1550.0f;
    g_scriptedHost.node = &peer;
    ScoreByTime = ScoreByLives = true;
    GameRunOptions options;
    options.commandLine = "-nointro -join g8 -name B mult04.qmn";
    options.frames = 900;
    options.forgetObjects = true;
    options.keepLastFrame = false;
    options.prepare = [] {
        nettest::StepPeerAsTheGameReads([] { g_scriptedHost.Step(); });
    };
    options.afterLoad = [](const char*) { LookAtLoad(g_join.start); };
    options.everyFrame = JoinStep;
    const GameRunResult result = GameRun_Play(options);
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(g_scriptedHost.stage, nettest::PeerHost::kServing) << peer.Transcript();
    CheckStart(g_join.start, "Mult04Mission", 3);
    EXPECT_FLOAT_EQ(g_join.start.spawn.x, 2050.0f);
    EXPECT_FLOAT_EQ(g_join.start.spawn.z, 1550.0f);
    EXPECT_EQ(g_join.powerUps, 0);
}

}  // namespace
