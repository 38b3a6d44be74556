// The deathmatch script. Its reading of the map's paths and its silence without a session, on
// the script alone; the time broadcast's arrival on a client, through the dispatch; and the whole
// game hosting a network game on "multDM01" in this process (virtual clock) with a scripted peer:
// the power-ups and their delays, the zone's time, the respawned tank, the time limit's timer and
// broadcasts, and the kill limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "Terrain/terrheight.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/userprocess.h"
#include "core/app.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/seams/cockpit.h"
#include "fun3d/craft.h"
#include "fun3d/damageinfo.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/spawnlist.h"
#include "interface/hudbasic.h"
#include "interface/missiontimer.h"
#include "missions/multiplayer/multdmmission.h"
#include "missions/services.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "lobby/netinstall.h"
#include "net/netkills.h"
#include "net/netplayers.h"
#include "net/netprotocol.h"
#include "net/netscore.h"
#include "net/netsession.h"
#include "net/netstats.h"
#include "net/netwire.h"
#include "platform/clock.h"
#include "platform/netlib/netlib.h"
#include "platform/window.h"
#include "support/game_run.h"
#include "net/net_layer_fixture.h"
#include "support/net_fixture.h"

namespace {

// ---- the script alone ---------------------------------------------------------------------------

class ScriptDMScript : public ::testing::Test {
protected:
    void SetUp() override {
        MissionServices_Reset();
        AiPaths_DeleteAll();
    }
    void TearDown() override {
        mission_.reset();
        AiPaths_DeleteAll();
        MissionServices_Reset();
    }
    static void AddPath(const char* label) {
        auto* path = new AiPath(label, 1);
        path->points[0] = Vector2D{100.0f, 200.0f};
    }
    MultDMEvent* MakeEvent() {
        mission_ = std::make_unique<MultDMMission>();
        return new MultDMEvent(mission_.get());
    }
    std::unique_ptr<MultDMMission> mission_;
};

struct ScoringSeen {
    int calls = 0;
    bool byTime = false, byLives = true;
};
ScoringSeen g_scoring;

TEST_F(ScriptDMScript, EachLabelMakesAZoneAPowerUpWithItsDelayOrNothing) {
    const struct {
        const char* label;
        int radius2;        // 0: no zone
        const char* cls;    // null: no power-up
        float delay;
    } cases[] = {
        {"king25", 625, nullptr, 0.0f},
        {"king", 1, nullptr, 0.0f},
        {"king0", 1, nullptr, 0.0f},
        {"king-4", 1, nullptr, 0.0f},
        {"king99999999", 46340 * 46340, nullptr, 0.0f},
        {"apammo_0_1", 0, "apammo", 10.0f},
        {"apammo_30_1", 0, "apammo", 30.0f},
        {"aprepa_0_2", 0, "aprepa", 10.0f},
        {"aprepa", 0, "aprepa", 10.0f},
        {"apammo_x_1", 0, "apammo", 10.0f},
        {"aprepa_20_9_northwestcrnr", 0, "aprepa", 20.0f},  // 25 characters, kept whole
        {"longclassname_5", 0, "longclas", 5.0f},
        {"Path_3", 0, nullptr, 0.0f},
        {"PATH_12", 0, nullptr, 0.0f},
        {"path_0", 0, nullptr, 0.0f},
        {"edge_path", 0, nullptr, 0.0f},
        {"EDGE_PATH", 0, nullptr, 0.0f},
        {"King7", 0, "King7", 10.0f},  // the zone's prefix is case-sensitive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        AiPaths_DeleteAll();
        AddPath(c.label);
        g_scoring = ScoringSeen{};
        Mission_Services().netSetScoring = [](bool byTime, bool byLives) {
            ++g_scoring.calls;
            g_scoring.byTime = byTime;
            g_scoring.byLives = byLives;
        };
        MultDMEvent* event = MakeEvent();
        EXPECT_EQ(event->kingZone, c.radius2 != 0);
        EXPECT_EQ(event->zoneRadius2, c.radius2);
        // The board scores by time exactly on a map with a zone; never by lives.
        EXPECT_EQ(g_scoring.calls, 1);
        EXPECT_EQ(g_scoring.byTime, c.radius2 != 0);
        EXPECT_FALSE(g_scoring.byLives);
        if (c.radius2 != 0) {
            EXPECT_FLOAT_EQ(event->zoneX, 100.0f);
            EXPECT_FLOAT_EQ(event->zoneZ, 200.0f);
        }
        if (!c.cls) {
            EXPECT_TRUE(event->spawns.empty());
            continue;
        }
        ASSERT_EQ(event->spawns.size(), 1u);
        EXPECT_EQ(event->spawns[0].cls, c.cls);
        EXPECT_EQ(event->spawns[0].path, c.label);
        EXPECT_FLOAT_EQ(event->spawns[0].delay, c.delay);
    }
}

TEST_F(ScriptDMScript, AtMostAHundredPowerUpsAreKept) {
    for (int i = 0; i < 120; ++i) AddPath(("apammo_" + std::to_string(i) + "_1").c_str());
    AddPath("king9");
    MultDMEvent* event = MakeEvent();
    ASSERT_EQ(event->spawns.size(), 100u);
    EXPECT_EQ(event->spawns.back().path, "apammo_99_1");
    EXPECT_EQ(event->zoneRadius2, 81);
}

struct StartSeen {
    int deathmatch = 0, spawnTaken = 0;
};
StartSeen g_start;

// Without a network session the script makes nothing and sets nothing.
TEST_F(ScriptDMScript, WithoutANetworkSessionTheScriptDoesNothing) {
    g_start = StartSeen{};
    AddPath("king25");
    AddPath("apammo_0_1");
    MissionServices& net = Mission_Services();
    net.netSetDeathmatch = [](int) { ++g_start.deathmatch; };
    net.netSetScoring = [](bool, bool) { ++g_start.deathmatch; };
    net.netHostTakeSpawnPoint = [] { ++g_start.spawnTaken; };
    net.netIsNetworkGame = [] { return true; };
    const size_t objects = GameObject_List().size();
    MultDMMission mission;
    mission.StartNetworkPlayer();
    mission.RespawnUser();
    EXPECT_TRUE(mission.Processes().empty());
    EXPECT_EQ(g_start.deathmatch, 0);
    EXPECT_EQ(g_start.spawnTaken, 0);
    EXPECT_EQ(GameObject_List().size(), objects);
}

// The time broadcast is "PT", the seconds (signed 32-bit), four zero bytes.
TEST_F(ScriptDMScript, TheTimeMessageIsTenBytes) {
    EXPECT_EQ(MultDMEvent::TimeMessage(300), (std::vector<uint8_t>{'P', 'T', 0x2C, 0x01, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(MultDMEvent::TimeMessage(-2), (std::vector<uint8_t>{'P', 'T', 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
}

std::vector<int32_t> g_shown;

// Without a time limit a shown timer counts the game's whole seconds up (on every machine); a
// clock set back by 2 s or less changes nothing, by more it counts from there.
TEST_F(ScriptDMScript, WithoutATimeLimitAShownTimerFollowsTheGamesSeconds) {
    g_shown.clear();
    MissionServices& net = Mission_Services();
    net.netIsHost = [] { return false; };
    net.timerShown = [] { return true; };
    net.timerShowElapsed = [](int32_t seconds) { g_shown.push_back(seconds); };
    MultDMEvent* event = MakeEvent();
    for (float t : {12.3f, 12.9f, 13.1f, 11.5f, 9.0f, 9.5f, 10.2f}) {
        Clock_SetTime(t);
        event->Execute();
    }
    EXPECT_EQ(g_shown, (std::vector<int32_t>{12, 13, 9, 10}));
    // A time limit's countdown, or a hidden timer, is left alone.
    g_shown.clear();
    net.netTimeLimit = [] { return int32_t{5}; };
    Clock_SetTime(20.0f);
    event->Execute();
    net.netTimeLimit = [] { return int32_t{0}; };
    net.timerShown = [] { return false; };
    Clock_SetTime(21.0f);
    event->Execute();
    EXPECT_TRUE(g_shown.empty());
    Clock_SetTime(0.0f);
}

// The first host starts the countdown at the whole limit; a host elected after it fell keeps the
// time its timer counts down from the first one's messages, and broadcasts that.
TEST_F(ScriptDMScript, ANewHostKeepsTheTimeLeftTheFirstOneStartsTheWholeLimit) {
    static std::vector<int32_t> sent;
    Seam_Cockpit().missionTimerStart = MissionTimer_Start;
    Seam_Cockpit().missionTimerTime = MissionTimer_GetTime;
    MissionServices& net = Mission_Services();
    net.netIsHost = [] { return true; };
    net.netTimeLimit = [] { return int32_t{5}; };
    net.netBroadcast = [](const uint8_t* data, int size) {
        if (size >= 6) sent.push_back(Bytes_I32(data + 2));
    };
    struct Case {
        const char* who;
        int32_t heard;  // the seconds the first host's last message set (0: none came)
        int32_t kept;
    };
    for (const Case& c : {Case{"the first host", 0, 300}, Case{"a host elected later", 137, 137}}) {
        SCOPED_TRACE(c.who);
        sent.clear();
        MissionTimer& timer = MissionTimer_Instance();
        MissionTimer_InitCountUp(timer, 0, INT32_MIN, INT32_MIN);
        timer.active = 0;
        if (c.heard > 0) MissionTimer_Start(c.heard, 120, 60);
        MultDMEvent* event = MakeEvent();
        event->started = true;  // its power-ups made: the limits' pass comes next
        event->Execute();
        EXPECT_EQ(timer.timer, c.kept);
        EXPECT_EQ(timer.countdown, 1);
        EXPECT_EQ(sent, std::vector<int32_t>{c.kept});
    }
    MissionTimer_Hide();
}

// ---- a client --------------------------------------------------------------------------------

// The host's ten bytes, as they arrive on a client: its timer counts down from the seconds, warns
// at 120 and alerts at 60, each message setting it again.
TEST(ScriptDMClientTimer, TheHostsTenBytesSetAClientsTimerAsTheyCome) {
    Net_Reset();
    Net_AddPlayer(40, "A");
    Net_AddPlayer(44, "B");
    Net_SetLocalPlayerId(44);
    MissionTimer& timer = MissionTimer_Instance();
    for (int32_t seconds : {290, 280, 270}) {
        const std::vector<uint8_t> bytes = MultDMEvent::TimeMessage(seconds);
        auto block = std::make_unique<uint8_t[]>(bytes.size());
        std::memcpy(block.get(), bytes.data(), bytes.size());
        Net_Dispatch(40, block.get(), static_cast<int>(bytes.size()));
        EXPECT_EQ(timer.timer, seconds);
        EXPECT_EQ(timer.warn, 120);
        EXPECT_EQ(timer.alert, 60);
        EXPECT_EQ(timer.countdown, 1);
        EXPECT_EQ(timer.active, 1);
    }
    MissionTimer_Hide();
    MissionTimer_InitCountUp(timer, 0, INT32_MIN, INT32_MIN);
    timer.active = 0;
    Net_Reset();
}

// ---- the zone's time through the network layer -----------------------------------------------

class ScriptDMZoneTime : public nettest::NetLayerFixture {
protected:
    void TearDown() override {
        MissionServices_Reset();
        NetLayerFixture::TearDown();
    }
    static float Stored(DpHandle* handle, uint16_t player) {
        uint8_t v[4] = {};
        uint32_t size = sizeof v;
        return NetLib().getPlayerData(handle, player, kKeyScoreTime, v, &size, 0) == kDpOk && size == 4 ? Bytes_F32(v) : -1.0f;
    }
};

// The script's time goes into the local player's item 18 and the host's totals; a time outside
// 0..99999.9 is none. A peer's item 18 is read with the same bound.
TEST_F(ScriptDMZoneTime, TimesOutsideTheBoundAreIgnoredAndAPeersTotalIsReadWithinIt) {
    ASSERT_NO_FATAL_FAILURE(TwoMembers());
    MissionServices& net = Mission_Services();
    net.netAddLocalZoneTime(2.5f);
    for (float wrong : {-1.0f, 100000.0f, std::nanf("")}) net.netAddLocalZoneTime(wrong);
    net.netAddLocalZoneTime(1.0f);
    EXPECT_FLOAT_EQ(Stored(self_->handle, self_->id), 3.5f);
    net.netAddPlayerZoneTime(44, 1.5f);
    net.netAddPlayerZoneTime(44, -4.0f);
    net.netAddPlayerZoneTime(44, 1e9f);
    ASSERT_NE(NetStats_Find(44), nullptr);
    EXPECT_FLOAT_EQ(NetStats_Find(44)->score, 1.5f);

    const struct {
        float stored, shown;
    } peers[] = {{99999.5f, 99999.5f}, {99999.0f, 99999.0f}, {100000.5f, 0.0f}, {-2.0f, 0.0f}};
    for (const auto& c : peers) {
        SCOPED_TRACE(c.stored);
        std::vector<uint8_t> v(4);
        std::memcpy(v.data(), &c.stored, 4);
        ASSERT_EQ(peer_->SetData(kKeyScoreTime, v), kDpOk);
        ASSERT_TRUE(RunUntil([&] { return Stored(self_->handle, peer_->id) == c.stored; }));
        bool seen = false;
        for (const ScoreRow& row : Scoreboard_CollectRows())
            if (row.id == peer_->id) {
                seen = true;
                EXPECT_FLOAT_EQ(row.scoreTime, c.shown);
            }
        EXPECT_TRUE(seen);
    }
}

// ---- the whole game hosting ------------------------------------------------------------------

class ScriptDMHosted : public nettest::HostedGameFixture {
protected:
    ScriptDMHosted() : HostedGameFixture(12) {}
};

std::string ClassOf(const GameObject* o) {
    char cls[kClassNameSize + 1] = {};
    if (o->objClass) o->objClass->GetDefName(cls);
    return cls;
}

bool Live(const GameObject* o) { return o && o->entity && !(o->entity->flags & kEntityDead) && o->GetObjHandle() != 0; }

// The live object of the class within 3 m (in x and z) of the path's first point, or null.
GameObject* AtPath(const char* cls, const char* label) {
    const AiPath* path = AiPath_Find(label);
    if (!path) return nullptr;
    const Vector2D point = path->points[0];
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

MultDMEvent* EventOf(AiMission* mission) {
    for (AiProcess* p : mission->Processes())
        if (auto* e = dynamic_cast<MultDMEvent*>(p)) return e;
    return nullptr;
}

// The host's game settings, as the staging room publishes them: minutes, kills.
void Limits(int32_t minutes, int32_t kills) {
    uint8_t record[kSettingsSize] = {};
    Bytes_SetU32(record + kSettingsTimeLimitAt, static_cast<uint32_t>(minutes));
    Bytes_SetU32(record + kSettingsKillLimitAt, static_cast<uint32_t>(kills));
    Net_ApplyGameSettings(record, kSettingsSize);
}

nettest::Node* g_peerNode = nullptr;

// The peer's player "B" loses its craft to the host's "A": its machine announces the loss and
// then credits A, as every machine does for its own losses.
void PeerLossByA() {
    std::vector<uint8_t> m(kMsgMKSize, 0);
    m[0] = 'M';
    m[1] = 'K';
    std::memcpy(m.data() + kMsgMKVictimAt, "B", 1);
    std::memcpy(m.data() + kMsgMKKillerAt, "A", 1);
    m[52] = 'C';
    Bytes_SetU32(m.data() + kMsgMKKnownAt, 1);
    const uint16_t host = Net_GetLocalPlayerId();
    g_peerNode->Send(host, m);
    g_peerNode->Send(host, {'P', 'K', static_cast<uint8_t>(host), static_cast<uint8_t>(host >> 8)});
}

int32_t PeerKillCounter() {
    uint8_t v[4] = {};
    uint32_t size = sizeof v;
    if (NetLib().getPlayerData(Net_GetSessionHandle(), g_peerNode->id, kKeyKills, v, &size, 0) != 0 || size != 4) return -1;
    return Bytes_I32(v);
}

float LocalZoneTime() {
    uint8_t v[4] = {};
    uint32_t size = sizeof v;
    if (NetLib().getPlayerData(Net_GetSessionHandle(), Net_GetLocalPlayerId(), kKeyScoreTime, v, &size, 0) != 0 ||
        size != 4)
        return 0.0f;
    return Bytes_F32(v);
}

float HostZoneTotal() {
    const NetStatRecord* record = NetStats_Find(Net_GetLocalPlayerId());
    return record ? record->score : 0.0f;
}

struct HostWatch {
    nettest::PeerJoin join{"g9"};
    int phase = 0;
    // The start.
    std::string mission;
    std::string userPilot;  // the class of the pilot the player's craft carries
    int radius2 = 0;
    std::vector<std::string> labels;
    std::vector<float> delays;
    std::vector<std::string> stocked;  // the labels whose power-up stood at its path, on team 0
    float t0 = -1.0f;                  // the two ammo packs taken, the user put in the zone
    // The ammo packs back.
    float back10 = -1.0f, back30 = -1.0f;
    // The timer, the first frame after the limits came.
    bool timerSeen = false;
    int32_t timerStart = 0, warn = 0, alert = 0;
    uint8_t countdown = 0;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> times;  // "PT" as the peer got them
    // The zone, after 10 s in it.
    float inZone = 0.0f, item18 = 0.0f, hostTotal = 0.0f;
    // The lost tank and the new one.
    uint32_t firstCraft = 0;
    bool pilotKilled = false;
    uint32_t secondCraft = 0;
    bool secondIsUsers = false;
    int secondTeam = -1;
    double secondFromSpawnPoint = 1e9;
    // The kill limit.
    int menuCalls = 0;
    bool overWithLimit0 = false, overBeforeThird = false;
    int32_t peerCounter = -1, hostKills = -1;  // as the host had them before the third kill
    float limit3At = -1.0f, thirdKillAt = -1.0f, overAt = -1.0f;
    bool done = false;
};
HostWatch* g_host = nullptr;

void HostStep(const GameRunFrame&) {
    HostWatch& w = *g_host;
    AiMission* mission = AiMission::GetCurrent();
    if (w.done || !mission) return;
    const float now = Clock_GetElapsed();
    if (w.phase > 0) {
        nettest::Drain(*g_peerNode);
        for (auto& m : g_peerNode->messages)
            if (m.second.size() >= 2 && m.second[0] == 'P' && m.second[1] == 'T') w.times.emplace_back(Plat_Milliseconds(), m.second);
        g_peerNode->messages.clear();
    }
    MultDMEvent* event = EventOf(mission);
    GameObject* user = GameObject_GetUser();
    if (w.phase == 0) {
        if (!w.join.Step(*g_peerNode, Net_GetLocalPlayerId()) || !event || !event->started || !Live(user)) return;
        g_peerNode->messages.clear();
        const FactoryReg* reg = mission->GetFactory();
        w.mission = reg && reg->name ? reg->name : "";
        if (const auto* craft = dynamic_cast<const Craft*>(user); craft && craft->pilotClass) {
            char name[16] = {};
            craft->pilotClass->GetDefName(name);
            w.userPilot = name;
        }
        w.radius2 = event->zoneRadius2;
        for (const MultDMEvent::Spawn& s : event->spawns) {
            w.labels.push_back(s.path);
            w.delays.push_back(s.delay);
            if (GameObject* o = AtPath(s.cls.c_str(), s.path.c_str()); o && o->GetTeam() == 0) w.stocked.push_back(s.path);
        }
        // The game's end is watched, not shown.
        Net_Handlers().runInGameMenu = [] {
            ++g_host->menuCalls;
            return 5;
        };
        if (GameObject* a = AtPath("apammo", "apammo_0_1")) Destroy(a);
        if (GameObject* a = AtPath("apammo", "apammo_30_1")) Destroy(a);
        const AiPath* king = AiPath_Find("king25");
        Matrix m = user->entity->local;
        m.posit = DVector{king->points[0].x, Terrain_GetHeight(king->points[0].x, king->points[0].z), king->points[0].z};
        user->SetMatrix(m);
        user->SetVelocity(Vector{0.0f, 0.0f, 0.0f});
        w.firstCraft = user->GetObjHandle();
        Limits(5, 0);
        PeerLossByA();
        PeerLossByA();
        w.t0 = now;
        w.phase = 1;
        return;
    }
    if (w.back10 < 0.0f && AtPath("apammo", "apammo_0_1")) w.back10 = now;
    if (w.back30 < 0.0f && AtPath("apammo", "apammo_30_1")) w.back30 = now;
    if (!w.timerSeen) {
        const MissionTimer& t = MissionTimer_Instance();
        w.timerSeen = true;
        w.timerStart = t.timer;
        w.warn = t.warn;
        w.alert = t.alert;
        w.countdown = t.countdown;
    }
    if (w.phase == 1) {
        if (now - w.t0 < 10.0f) return;
        w.inZone = now - w.t0;
        w.item18 = LocalZoneTime();
        w.hostTotal = HostZoneTotal();
        Destroy(user);
        w.phase = 2;
        return;
    }
    if (w.phase == 2) {
        if (user && user->GetObjHandle() != w.firstCraft && !w.pilotKilled) {
            w.pilotKilled = true;
            if (ClassOf(user) != "avtank" && Live(user)) {
                Destroy(user);
                return;
            }
        }
        if (w.secondCraft == 0 && w.pilotKilled && Live(user) && ClassOf(user) == "avtank" &&
            user->GetObjHandle() != w.firstCraft) {
            w.secondCraft = user->GetObjHandle();
            w.secondIsUsers = dynamic_cast<UserProcess*>(user->aiProcess) != nullptr;
            w.secondTeam = user->GetTeam();
            const DVector p = user->entity->local.posit;
            for (int i = 0; i < SpawnList_Count(); ++i) {
                const Vector at = SpawnList_At(i)->GetPosition();
                w.secondFromSpawnPoint = std::min(w.secondFromSpawnPoint, std::hypot(p.x - at.x, p.z - at.z));
            }
        }
        if (w.secondCraft == 0 || w.back30 < 0.0f) {
            if (now - w.t0 > 60.0f) w.phase = 5;
            return;
        }
        w.overWithLimit0 = Net_Globals().gameOver != 0 || w.menuCalls != 0;
        Limits(5, 3);
        // The peer writes itself 50 kills: its own word, which the board takes for no more than
        // the kills the host counted for it (none).
        std::vector<uint8_t> fifty;
        Bytes_AppendU32(fifty, 50);
        g_peerNode->SetData(kKeyKills, fifty);
        w.limit3At = now;
        w.phase = 3;
        return;
    }
    if (w.phase == 3) {
        if (now - w.limit3At < 2.0f) return;
        w.overBeforeThird = Net_Globals().gameOver != 0 || w.menuCalls != 0;
        w.peerCounter = PeerKillCounter();
        w.hostKills = Scoreboard_GetTopKills();
        PeerLossByA();
        w.thirdKillAt = now;
        w.phase = 4;
        return;
    }
    if (w.phase == 4 && !Net_Globals().gameOver && now - w.thirdKillAt < 5.0f) return;
    if (Net_Globals().gameOver) w.overAt = now;
    w.done = true;
    Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
}

TEST_F(ScriptDMHosted, PowerUpsZoneRespawnTimerAndKillLimitOnTheHost) {
    // The peer answers no pings: no auto-kick while the test runs.
    std::ofstream(profileDir + "/data/net.ini") << "[Net]\nAutoKickStart=600000\nAutoKickTime=600000\n";
    HostWatch w;
    g_host = &w;
    g_peerNode = &peer;
    GameRunOptions options;
    options.commandLine = "-nointro -host g9 -name A multDM01.qmn";
    options.frames = 2400;
    options.forgetObjects = true;
    options.keepLastFrame = false;
    options.everyFrame = HostStep;
    const GameRunResult result = GameRun_Play(options);
    g_host = nullptr;
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_GE(w.phase, 1) << "the peer: " << w.join.failure;
    EXPECT_EQ(w.mission, "MultDMMission");
    // The player's own pilot, which carries the sniper rifle where the host allows it, as on the
    // other maps (not the plain pilot of the tank's class).
    EXPECT_EQ(w.userPilot, "asuser");
    // The zone and the four power-ups; "Path_3" and "edge_path" make none. The 25-character
    // label's kit is built at its path.
    EXPECT_EQ(w.radius2, 625);
    EXPECT_TRUE(ScoreByTime);
    const std::vector<std::string> labels{"apammo_30_1", "apammo_0_1", "aprepa_0_2", "aprepa_20_9_northwestcrnr"};
    EXPECT_EQ(w.labels, labels);
    EXPECT_EQ(w.delays, (std::vector<float>{30.0f, 10.0f, 10.0f, 20.0f}));
    EXPECT_EQ(w.stocked, labels);
    // Taken at t0: back 10 s and 30 s later.
    EXPECT_NEAR(w.back10 - w.t0, 10.0f, 0.2f);
    EXPECT_NEAR(w.back30 - w.t0, 30.0f, 0.2f);
    // Five minutes: 300 s, warned at 120, alerted at 60.
    EXPECT_TRUE(w.timerSeen);
    EXPECT_EQ(w.timerStart, 300);
    EXPECT_EQ(w.warn, 120);
    EXPECT_EQ(w.alert, 60);
    EXPECT_EQ(w.countdown, 1);
    // "PT" every 10 s of the platform clock, ten bytes each: the seconds left, four zero bytes.
    ASSERT_GE(w.times.size(), 3u);
    for (size_t i = 0; i < w.times.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t>& m = w.times[i].second;
        ASSERT_EQ(m.size(), 10u);
        EXPECT_EQ(std::vector<uint8_t>(m.begin() + 6, m.end()), std::vector<uint8_t>(4, 0));
        const int32_t seconds = Bytes_I32(m.data() + 2);
        EXPECT_NEAR(seconds, 300 - 10 * static_cast<int>(i), 1);
        if (i > 0) { EXPECT_NEAR(static_cast<double>(w.times[i].first - w.times[i - 1].first), 10000.0, 100.0); }
    }
    // Standing in the zone: about a second a second, published (in whole seconds or more) and in
    // the host's total.
    EXPECT_GE(w.inZone, 10.0f);
    EXPECT_NEAR(w.item18, w.inZone - 0.5f, 0.6f);
    EXPECT_NEAR(w.hostTotal, w.inZone, 0.5f);
    // The lost tank: a new one at a spawn point, on team 1, the user's to drive.
    EXPECT_NE(w.secondCraft, 0u);
    EXPECT_TRUE(w.secondIsUsers);
    EXPECT_EQ(w.secondTeam, 1);
    EXPECT_LT(w.secondFromSpawnPoint, 2.0);
    // Two kills (the peer's losses, announced and credited) and no limit: on and on; a limit of 3:
    // not before the third kill, then over (the board is read once a second), the in-game dialog
    // opened once.
    EXPECT_FALSE(w.overWithLimit0);
    EXPECT_FALSE(w.overBeforeThird);
    // The peer's own counter of 50 was there, and did not end the game: the top of the board was
    // the host's two kills.
    EXPECT_EQ(w.peerCounter, 50);
    EXPECT_EQ(w.hostKills, 2);
    ASSERT_GE(w.overAt, 0.0f);
    EXPECT_LE(w.overAt - w.thirdKillAt, 1.2f);
    EXPECT_EQ(w.menuCalls, 1);
}

}  // namespace
