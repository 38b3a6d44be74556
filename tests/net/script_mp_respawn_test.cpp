// The respawn map's script in the whole game hosting a network game in this process (on the
// virtual clock): the host's user drives a tank from a spawn point; the host stocks "aprepa" at
// even and "apammo" at odd paths on team 2; a taken power-up comes back 10 s later at its path; a
// missing path builds nothing and is tried again every 10 s; the lost tank (and its pilot) gives
// a new tank at the same spawn point, which the player drives. Joining a scripted host: the
// client builds no power-ups of its own and shows the host's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/userprocess.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/seams/net.h"
#include "fun3d/damageinfo.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/netobject.h"
#include "fun3d/netpack.h"
#include "fun3d/objectpool.h"
#include "interface/camera.h"
#include "missions/multiplayer/mult01mission.h"
#include "net/netglobals.h"
#include "net/netobjects.h"
#include "net/netscore.h"
#include "net/netsession.h"
#include "Objkr/entity.h"
#include "platform/window.h"
#include "support/game_run.h"
#include "support/net_fixture.h"
#include "Terrain/terrheight.h"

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

namespace {

// ---- joining a scripted host ------------------------------------------------------------------

// What the host of "g9" has built: a kit at path_0 and a pack at path_1 of "mult01", team 2.
struct HostPowerUp {
    const char* cls;
    float x, z;
    uint32_t id = 0;  // the host's identity for it
};
HostPowerUp g_hostKits[] = {{"aprepa", 1700.0f, 1750.0f}, {"apammo", 1900.0f, 1750.0f}};

nettest::PeerHost g_respawnHost;

// The host's power-ups as it announces them: each one's state record in its player data (the key
// of its slot), as the host's objects publish theirs once built. Placed on the ground of the map,
// so only once this machine has it loaded (positions travel relative to the world's box).
void AnnounceHostPowerUps() {
    nettest::Node& host = *g_respawnHost.node;
    for (size_t i = 0; i < std::size(g_hostKits); ++i) {
        HostPowerUp& kit = g_hostKits[i];
        kit.id = static_cast<uint32_t>(host.id) << 16 | static_cast<uint32_t>(i + 1);
        std::vector<uint8_t> record(kNetRecordNamed, 0);
        record[0] = static_cast<uint8_t>(kNetRecordNamed);
        record[1] = static_cast<uint8_t>(2 << 2 | kRecRegistered);  // team 2, a whole state
        std::memcpy(record.data() + 2, &kit.id, 4);
        Matrix m{};
        m.right = {1.0f, 0.0f, 0.0f};
        m.up = {0.0f, 1.0f, 0.0f};
        m.front = {0.0f, 0.0f, 1.0f};
        m.posit = {kit.x, Terrain_GetHeight(kit.x, kit.z) + 1.0, kit.z};
        NetPack_PackTransform(record.data() + 6, m);
        // The record's class name fills its 8 bytes with no terminator when it is that long.
        std::memcpy(record.data() + 20, kit.cls, std::min<size_t>(std::strlen(kit.cls), 8));
        EXPECT_EQ(host.SetData(static_cast<uint16_t>(kNetKeyBySlot + 100 + i), record), kDpOk);
    }
}

struct ClientWatch {
    bool started = false;
    std::string mission;
    std::string userClass;
    int after = 0;  // frames since both copies were first there
    // Over those frames: the copies of the host's two, and any other power-up.
    int copiesSeen = 0, others = 0;
    bool copiesRemote = true, copiesOnTeam2 = true, copiesAtTheirPaths = true;
    bool done = false;
};
ClientWatch g_client;

void ClientStep(const GameRunFrame& f) {
    ClientWatch& w = g_client;
    if (f.shell || w.done) return;
    if (f.frame > 600) {  // a bound: the run has failed by then
        w.done = true;
        Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
        return;
    }
    AiMission* mission = AiMission::GetCurrent();
    GameObject* user = GameObject_GetUser();
    if (!w.started) {
        if (!mission || !Live(user)) return;
        w.started = true;
        const FactoryReg* reg = mission->GetFactory();
        w.mission = reg && reg->name ? reg->name : "";
        w.userClass = ClassOf(user);
    }
    int copies = 0, others = 0;
    for (GameObject* o : GameObject_List()) {
        if (!Live(o)) continue;
        const std::string cls = ClassOf(o);
        if (cls != "aprepa" && cls != "apammo") continue;
        const HostPowerUp* kit = nullptr;
        for (const HostPowerUp& k : g_hostKits)
            if (o->netId == k.id && cls == k.cls) kit = &k;
        if (!kit) {
            ++others;
            continue;
        }
        ++copies;
        if (o->ownership != kNetOwnedRemote || o->playerId != g_respawnHost.node->id) w.copiesRemote = false;
        if (o->GetTeam() != 2) w.copiesOnTeam2 = false;
        const DVector p = o->entity->local.posit;
        if (std::hypot(p.x - kit->x, p.z - kit->z) > 1.0) w.copiesAtTheirPaths = false;
    }
    w.others = std::max(w.others, others);
    if (copies < 2 && w.after == 0) return;
    w.copiesSeen = w.after == 0 ? copies : std::min(w.copiesSeen, copies);
    // Long enough for a client that stocked the paths itself to have done it (the host's stock
    // comes in its first frame).
    if (++w.after >= 60) {
        w.done = true;
        Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
    }
}

}  // namespace

TEST_F(ScriptMPRespawn, Mult01ClientBuildsNoPowerUpsAndShowsTheHosts) {
    g_client = ClientWatch{};
    g_respawnHost = nettest::PeerHost{};
    g_respawnHost.game = "g9";
    g_respawnHost.spawn[0] = 2200.0f;  // the map's "spawn_s", above the ground
    g_respawnHost.spawn[1] = 60.0f;
    g_respawnHost.spawn[2] = 1550.0f;
    g_respawnHost.team = 3;
    g_respawnHost.node = &peer;
    GameRunOptions options;
    options.commandLine = "-nointro -join g9 -name B mult01.qmn";
    options.frames = 900;
    options.forgetObjects = true;
    options.keepLastFrame = false;
    options.prepare = [] {
        nettest::StepPeerAsTheGameReads([] { g_respawnHost.Step(); });
    };
    options.afterLoad = [](const char*) { AnnounceHostPowerUps(); };
    options.everyFrame = ClientStep;
    const GameRunResult result = GameRun_Play(options);
    const ClientWatch& w = g_client;
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(g_respawnHost.stage, nettest::PeerHost::kServing) << peer.Transcript();
    ASSERT_TRUE(w.started) << "the client never had its tank";
    EXPECT_EQ(w.mission, "Mult01Mission");
    EXPECT_EQ(w.userClass, "avtank");
    // The host's kit and pack, as copies of the host's objects where it put them, on team 2, for
    // sixty frames; and not one power-up of the client's own.
    ASSERT_GT(w.after, 0) << "the host's power-ups never came";
    EXPECT_EQ(w.copiesSeen, 2);
    EXPECT_TRUE(w.copiesRemote);
    EXPECT_TRUE(w.copiesOnTeam2);
    EXPECT_TRUE(w.copiesAtTheirPaths);
    EXPECT_EQ(w.others, 0);
}
