// The flag game in the whole game in this process, on the virtual clock, with a scripted peer of
// the session library as the other machine. As host: the flags stand at their goals, a lost flag
// is announced once (here and to every player), a round that times out in the frame a team's
// second flag falls scores nothing, a team that loses both flags gives the other a point and
// gets them back, and a lost tank comes back at its start as the player's. As a joiner handed
// team slot 3: it plays team 1 from "team1a", and of the "SS" messages only the host's 10-byte
// round end ('R') sends its tank back to the start and restarts the round's timer; the start-up
// handshake is still answered.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "Terrain/terrheight.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/userprocess.h"
#include "core/app.h"
#include "core/bytes.h"
#include "core/seams/cockpit.h"
#include "core/seams/net.h"
#include "fun3d/damageinfo.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "interface/hudbasic.h"
#include "missions/multiplayer/multgmission.h"
#include "missions/services.h"
#include "net/netchat.h"
#include "net/netglobals.h"
#include "net/netscore.h"
#include "platform/netlib/netlib.h"
#include "platform/window.h"
#include "support/game_run.h"
#include "support/net_fixture.h"

namespace {

std::string ClassOf(GameObject* o) {
    char cls[kClassNameSize + 1] = {};
    if (o->objClass) o->objClass->GetDefName(cls);
    return cls;
}

bool Live(GameObject* o) { return o && o->entity && !(o->entity->flags & kEntityDead) && o->GetObjHandle() != 0; }

void Destroy(uint32_t handle) {
    GameObject* o = GameObject::FromHandle(handle);
    if (!o) return;
    DamageInfo hit{};
    hit.playerId = kNoPlayer;
    hit.amount = 1e7f;
    o->TakeDamage(&hit, nullptr);
}

Vector2D PathPoint(const char* label) {
    const AiPath* path = AiPath_Find(label);
    return path && !path->points.empty() ? path->points.front() : Vector2D{-1e6f, -1e6f};
}

double GroundDistance(GameObject* o, const Vector2D& p) {
    const DVector at = o->entity->local.posit;
    return std::hypot(at.x - p.x, at.z - p.z);
}

// The live objects of the class within 3 m of the path's first point: their teams.
std::vector<int32_t> TeamsAt(const char* cls, const char* label) {
    std::vector<int32_t> teams;
    const Vector2D p = PathPoint(label);
    for (GameObject* o : GameObject_List())
        if (Live(o) && ClassOf(o) == cls && GroundDistance(o, p) < 3.0) teams.push_back(o->GetTeam());
    return teams;
}

int CountLive(const char* cls) {
    int n = 0;
    for (GameObject* o : GameObject_List())
        if (Live(o) && ClassOf(o) == cls) ++n;
    return n;
}

// The flag game's lines the game showed, in order (the kill notices left out).
std::vector<std::string> g_lines;
void OnLine(const char* text) {
    const std::string line = text;
    if (line.rfind("Team ", 0) == 0 || line.rfind("Time ", 0) == 0) g_lines.push_back(line);
}

int Count(const std::vector<std::string>& lines, const std::string& text, size_t from = 0) {
    int n = 0;
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == text) ++n;
    return n;
}

// The texts of the "PC" messages the peer received.
std::vector<std::string> Texts(const nettest::Node& peer) {
    std::vector<std::string> out;
    for (const auto& m : peer.Received("PC"))
        out.emplace_back(reinterpret_cast<const char*>(m.data() + 2), strnlen(reinterpret_cast<const char*>(m.data() + 2), m.size() - 2));
    return out;
}

void Close() { Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0); }

// The "SS" messages of 10 bytes the peer received (the start-up handshake's are 4).
std::vector<std::vector<uint8_t>> RoundEnds(const nettest::Node& peer) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& m : peer.Received("SS"))
        if (m.size() != 4) out.push_back(m);
    return out;
}

const std::vector<uint8_t> kRoundEnd = {'S', 'S', 'R', 0, 0, 0, 0, 0, 0, 0};

// ---- the event alone on a map without its goals ----------------------------------------------------

std::vector<std::string> g_said;
int g_sent = 0;

// A map without goal paths has no flags to lose: no round ends by them, frame after frame (only
// the timer ends one). A team that has its goal paths but whose flags cannot stand (no flag
// class here) loses them as the rules say.
TEST(ScriptFlagWithoutGoals, NoRoundEndsByFlagsOnAMapWithoutGoalPathsOnlyByATeamsMissingFlags) {
    MissionServices_Reset();
    AiPaths_DeleteAll();
    g_said.clear();
    g_sent = 0;
    Mission_Services().netIsHost = [] { return true; };
    Mission_Services().netAnnounce = [](const char* text) { g_said.emplace_back(text); };
    Seam_Net().sendMessage = [](uint16_t, const uint8_t*, int) {
        ++g_sent;
        return 0;
    };
    Seam_Cockpit().missionTimerTime = [] { return int32_t{300}; };
    {
        MultGMission mission;
        auto* event = new MultGEvent(&mission);
        for (int frame = 0; frame < 5; ++frame) event->Execute();
        EXPECT_TRUE(event->started);
        EXPECT_EQ(g_said, std::vector<std::string>{});
        EXPECT_EQ(g_sent, 0);

        for (const char* label : {"goal2a", "goal2b"}) {
            auto* path = new AiPath(label, 1);
            path->points[0] = Vector2D{100.0f, 200.0f};
        }
        event->Execute();
        EXPECT_EQ(g_said, (std::vector<std::string>{"Team 2 has lost flag 1", "Team 2 has lost flag 2",
                                                    "Team 2 has lost its flags, Score 1 for team 1"}));
        EXPECT_EQ(g_sent, 1) << "the round's end";
    }
    AiPaths_DeleteAll();
    MissionServices_Reset();
}

// ---- the game as host -------------------------------------------------------------------------

class ScriptFlagHost : public nettest::HostedGameFixture {
protected:
    ScriptFlagHost() : HostedGameFixture(6) {}
};

struct HostWatch {
    nettest::PeerJoin join{"gf"};
    enum Stage { kJoining, kFlagLost, kTimeOut, kTeam2Lost, kRespawn, kDone } stage = kJoining;
    int frames = 0;  // in the stage
    // As the round began.
    std::string mission;
    bool userIsTank = false, userDriven = false;
    int32_t userTeam = -1;
    double userFromStart = 1e9, userAboveGround = 1e9, startHeight = 0.0;
    std::vector<int32_t> goals[4];
    int ammo = 0, repair = 0;
    int32_t timerAtStart = 0;
    uint32_t flags[4] = {};
    // The frame the timer ran out and the second team 1 flag fell.
    size_t linesBeforeTimeOut = 0;
    bool secondFlagDeadAtOnce = false;
    std::vector<int32_t> goal1After[2];
    int32_t timerAfterTimeOut = 0;
    size_t roundEndsAfterTimeOut = 0;
    // Team 2's flags lost.
    size_t linesBeforeTeam2 = 0;
    std::vector<int32_t> goal2After[2];
    uint32_t team2Before[2] = {}, team2After[2] = {};
    // The tank lost (and the pilot it let out): the new one.
    uint32_t lostTank = 0;
    bool pilotKilled = false;
    bool newTank = false, newDriven = false;
    int32_t newTeam = -1;
    double newFromStart = 1e9, newAboveGround = 1e9;
};
HostWatch g_host;
nettest::Node* g_peer = nullptr;

void HostStep(const GameRunFrame&) {
    HostWatch& w = g_host;
    nettest::Node& peer = *g_peer;
    Chat_SetLineHook(OnLine);
    // The round's timer as it first shows.
    if (w.timerAtStart == 0 && MultGEvent::Current()) w.timerAtStart = MissionTimer_Instance().timer;
    if (!w.join.Step(peer, Net_GetLocalPlayerId())) {
        if (w.join.stage == nettest::PeerJoin::kFailed) Close();
        return;
    }
    MultGEvent* event = MultGEvent::Current();
    if (!event || !event->started || w.stage == HostWatch::kDone) return;
    ++w.frames;
    switch (w.stage) {
        case HostWatch::kJoining: {
            AiMission* mission = AiMission::GetCurrent();
            w.mission = mission && mission->GetFactory() ? mission->GetFactory()->name : "";
            if (GameObject* user = GameObject_GetUser(); Live(user)) {
                w.userIsTank = ClassOf(user) == "avtank";
                w.userDriven = dynamic_cast<UserProcess*>(user->aiProcess) != nullptr;
                w.userTeam = user->GetTeam();
                const Vector2D start = PathPoint("team1a");
                w.userFromStart = GroundDistance(user, start);
                w.startHeight = Terrain_GetHeight(start.x, start.z);
                w.userAboveGround = user->entity->local.posit.y - w.startHeight;
            }
            const char* goals[4] = {"goal1a", "goal1b", "goal2a", "goal2b"};
            for (int i = 0; i < 4; ++i) w.goals[i] = TeamsAt("abstor", goals[i]);
            w.ammo = CountLive("apammo");
            w.repair = CountLive("aprepa");
            for (int i = 0; i < 4; ++i) w.flags[i] = event->flags[static_cast<size_t>(i)];
            // Team 1's first flag falls.
            Destroy(w.flags[0]);
            w.stage = HostWatch::kFlagLost;
            w.frames = 0;
            break;
        }
        case HostWatch::kFlagLost:
            // It stays gone a second: announced once all the same.
            if (w.frames < 30) break;
            // The round's timer runs out in the frame team 1's second flag falls.
            w.linesBeforeTimeOut = g_lines.size();
            MissionTimer_Instance().timer = 0;
            Destroy(w.flags[1]);
            w.secondFlagDeadAtOnce = !Live(GameObject::FromHandle(w.flags[1]));
            w.stage = HostWatch::kTimeOut;
            w.frames = 0;
            break;
        case HostWatch::kTimeOut:
            if (w.frames < 10) break;
            w.goal1After[0] = TeamsAt("abstor", "goal1a");
            w.goal1After[1] = TeamsAt("abstor", "goal1b");
            w.timerAfterTimeOut = MissionTimer_Instance().timer;
            w.roundEndsAfterTimeOut = RoundEnds(peer).size();
            // Both of team 2's flags fall.
            w.linesBeforeTeam2 = g_lines.size();
            w.team2Before[0] = event->flags[2];
            w.team2Before[1] = event->flags[3];
            Destroy(event->flags[2]);
            Destroy(event->flags[3]);
            w.stage = HostWatch::kTeam2Lost;
            w.frames = 0;
            break;
        case HostWatch::kTeam2Lost:
            // Until the peer has heard everything sent.
            if (w.frames < 30) break;
            w.goal2After[0] = TeamsAt("abstor", "goal2a");
            w.goal2After[1] = TeamsAt("abstor", "goal2b");
            w.team2After[0] = event->flags[2];
            w.team2After[1] = event->flags[3];
            // The host's tank is lost.
            if (GameObject* user = GameObject_GetUser(); Live(user)) {
                w.lostTank = user->GetObjHandle();
                Destroy(w.lostTank);
            }
            w.stage = HostWatch::kRespawn;
            w.frames = 0;
            break;
        case HostWatch::kRespawn: {
            GameObject* user = GameObject_GetUser();
            if (w.frames > 300 || !Live(user) || user->GetObjHandle() == w.lostTank) {
                if (w.frames > 300) Close();
                break;
            }
            if (ClassOf(user) != "avtank") {
                // The pilot it let out.
                if (!w.pilotKilled) Destroy(user->GetObjHandle());
                w.pilotKilled = true;
                break;
            }
            w.newTank = true;
            w.newDriven = dynamic_cast<UserProcess*>(user->aiProcess) != nullptr;
            w.newTeam = user->GetTeam();
            const Vector2D start = PathPoint("team1a");
            w.newFromStart = GroundDistance(user, start);
            w.newAboveGround = user->entity->local.posit.y - Terrain_GetHeight(start.x, start.z);
            w.stage = HostWatch::kDone;
            Close();
            break;
        }
        case HostWatch::kDone: break;
    }
}

TEST_F(ScriptFlagHost, LostFlagsAreAnnouncedOnceATimedOutRoundScoresNothingAndATeamWithoutFlagsGivesAPoint) {
    g_host = HostWatch{};
    g_lines.clear();
    g_peer = &peer;
    ScoreByTime = ScoreByLives = true;  // the flag game clears both
    GameRunOptions options;
    options.commandLine = "-nointro -host gf -name A multG01.qmn";
    options.frames = 1500;
    options.forgetObjects = true;
    options.keepLastFrame = false;
    options.everyFrame = HostStep;
    const GameRunResult result = GameRun_Play(options);
    Chat_SetLineHook(nullptr);
    const HostWatch& w = g_host;
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_TRUE(w.join.failure.empty()) << w.join.failure;
    ASSERT_GE(w.stage, HostWatch::kRespawn) << "stopped at " << w.stage << "; the peer heard:\n" << peer.Transcript();
    EXPECT_EQ(w.mission, "MultGMission");
    EXPECT_FALSE(ScoreByTime);
    EXPECT_FALSE(ScoreByLives);
    EXPECT_TRUE(Net_IsDeathmatch());
    // The host's player drives a tank of team 1 at its start, on the ground (which stands high
    // there).
    EXPECT_TRUE(w.userIsTank);
    EXPECT_TRUE(w.userDriven);
    EXPECT_EQ(w.userTeam, 1);
    EXPECT_LT(w.userFromStart, 1.0);
    EXPECT_GT(w.startHeight, 5.0);
    EXPECT_GT(w.userAboveGround, -1.0);
    EXPECT_LT(w.userAboveGround, 5.0);
    // One flag of its team at each goal, the power-ups at their paths, the round's timer.
    EXPECT_EQ(w.goals[0], std::vector<int32_t>{1});
    EXPECT_EQ(w.goals[1], std::vector<int32_t>{1});
    EXPECT_EQ(w.goals[2], std::vector<int32_t>{2});
    EXPECT_EQ(w.goals[3], std::vector<int32_t>{2});
    EXPECT_EQ(w.ammo, 15);
    EXPECT_EQ(w.repair, 15);
    EXPECT_EQ(w.timerAtStart, 540);

    // The first flag lost: once, here and to the peer.
    const std::vector<std::string> texts = Texts(peer);
    EXPECT_EQ(Count(g_lines, "Team 1 has lost flag 1"), 1);
    EXPECT_EQ(Count(texts, "Team 1 has lost flag 1"), 1);

    // The timer ran out as the second fell: the round ends on time alone and the flags are back.
    const std::vector<std::string> atTimeOut(g_lines.begin() + static_cast<long>(w.linesBeforeTimeOut),
                                             g_lines.begin() + static_cast<long>(w.linesBeforeTeam2));
    EXPECT_EQ(atTimeOut, (std::vector<std::string>{"Team 1 has lost flag 2", "Time Has Run Out"}))
        << "the flag was dead at once: " << w.secondFlagDeadAtOnce;
    EXPECT_EQ(Count(g_lines, "Team 1 has lost its flags, Score 1 for team 2"), 0);
    EXPECT_EQ(Count(texts, "Team 1 has lost its flags, Score 1 for team 2"), 0);
    EXPECT_EQ(w.goal1After[0], std::vector<int32_t>{1});
    EXPECT_EQ(w.goal1After[1], std::vector<int32_t>{1});
    EXPECT_EQ(w.timerAfterTimeOut, 540);
    EXPECT_EQ(w.roundEndsAfterTimeOut, 1u);

    // Team 2 without flags: team 1 scores, once, and team 2's flags stand again (new ones).
    const std::vector<std::string> atTeam2(g_lines.begin() + static_cast<long>(w.linesBeforeTeam2), g_lines.end());
    EXPECT_EQ(atTeam2, (std::vector<std::string>{"Team 2 has lost flag 1", "Team 2 has lost flag 2",
                                                 "Team 2 has lost its flags, Score 1 for team 1"}));
    EXPECT_EQ(Count(texts, "Team 2 has lost its flags, Score 1 for team 1"), 1);
    EXPECT_EQ(Count(texts, "Time Has Run Out"), 1);
    EXPECT_EQ(w.goal2After[0], std::vector<int32_t>{2});
    EXPECT_EQ(w.goal2After[1], std::vector<int32_t>{2});
    EXPECT_NE(w.team2After[0], w.team2Before[0]);
    EXPECT_NE(w.team2After[1], w.team2Before[1]);
    // The lost tank comes back at the start, on the ground, the user's and driven by the player.
    EXPECT_TRUE(w.newTank);
    EXPECT_TRUE(w.newDriven);
    EXPECT_EQ(w.newTeam, 1);
    EXPECT_LT(w.newFromStart, 1.0);
    EXPECT_GT(w.newAboveGround, -1.0);
    EXPECT_LT(w.newAboveGround, 5.0);
    // Each round's end went to the peer as the exact 10 bytes.
    const auto ends = RoundEnds(peer);
    ASSERT_EQ(ends.size(), 2u);
    for (const auto& m : ends) EXPECT_EQ(m, kRoundEnd);
}

// ---- the game as a joiner ----------------------------------------------------------------------

class ScriptFlagJoiner : public nettest::HostedGameFixture {
protected:
    ScriptFlagJoiner() : HostedGameFixture(14) {}
};

// The host: the peer opens the game "gj", creates its player and hands the joiner a spawn point
// with team slot 3. It takes its turns as the joiner reads its session, from its first poll on (the joiner
// looks for the game before its mission loads).
struct ScriptedHost {
    enum Stage { kStart, kOpening, kCreating, kOpen, kHanded, kFailed } stage = kStart;
    uint16_t joiner = kDpNoPlayer;
};
ScriptedHost g_hostPeer;

void PumpHost() {
    ScriptedHost& h = g_hostPeer;
    nettest::Node& n = *g_peer;
    if (n.handle) nettest::Drain(n);
    switch (h.stage) {
        case ScriptedHost::kStart: {
            if (NetLib().create(&n.handle, "dll\\wlan.dll", nullptr, nullptr) != kDpOk) {
                h.stage = ScriptedHost::kFailed;
                break;
            }
            uint8_t d[kDpDescSize] = {'_'};
            d[13] = static_cast<uint8_t>(Net_Globals().gameType & 0xFF);
            d[14] = static_cast<uint8_t>(Net_Globals().gameType >> 8);
            d[kDpDescLimit] = 8;
            d[kDpDescFlags] = 65;
            std::strncpy(reinterpret_cast<char*>(d + 23), "gj", 31);
            NetLib().open(n.handle, d, nettest::OnOpen, &n);
            h.stage = ScriptedHost::kOpening;
            break;
        }
        case ScriptedHost::kOpening:
            if (n.Heard("open ok")) {
                NetLib().createPlayer(n.handle, nettest::OnPlayer, &n, "A");
                h.stage = ScriptedHost::kCreating;
            }
            break;
        case ScriptedHost::kCreating:
            if (n.id != kDpNoPlayer) h.stage = ScriptedHost::kOpen;
            break;
        case ScriptedHost::kOpen:
            for (const std::string& line : n.Lines("d1 ")) {
                h.joiner = static_cast<uint16_t>(std::stoi(line.substr(3)));
                std::vector<uint8_t> ps(kMsgPSSize, 0);
                ps[0] = 'P';
                ps[1] = 'S';
                const float at[3] = {2900.0f, 0.0f, 2150.0f};
                std::memcpy(ps.data() + 2, at, sizeof at);
                Bytes_SetU32(ps.data() + 14, 3);  // a team slot beyond the flag game's two: an odd one
                n.Send(h.joiner, ps);
                h.stage = ScriptedHost::kHanded;
                break;
            }
            break;
        case ScriptedHost::kHanded:
        case ScriptedHost::kFailed: break;
    }
}

// What the joiner does with each "SS" the host sends while its tank stands away from its start.
struct SsCase {
    const char* what;
    std::vector<uint8_t> bytes;
    bool answered;  // with "KA"
    bool reset;     // the tank back at "team1a", the timer at 540
};

struct JoinerWatch {
    enum Stage { kWaiting, kCase, kDone } stage = kWaiting;
    int frames = 0;
    size_t index = 0;
    // The start.
    std::string mission;
    int32_t userTeam = -1, teamSlot = -1;
    bool userDriven = false;
    double userFromStart = 1e9, userAboveGround = 1e9, startHeight = 0.0;
    int flags = -1, powerUps = -1;
    int32_t timerAtStart = 0;
    // Per case.
    size_t answersBefore = 0;
    std::vector<size_t> answers;
    std::vector<double> fromStart, aboveGround;
    std::vector<int32_t> timers;
};
JoinerWatch g_joiner;
std::vector<SsCase> g_cases;

void JoinerStep(const GameRunFrame&) {
    JoinerWatch& w = g_joiner;
    nettest::Node& host = *g_peer;
    GameObject* user = GameObject_GetUser();
    MultGEvent* event = MultGEvent::Current();
    if (g_hostPeer.stage == ScriptedHost::kFailed) Close();
    if (w.timerAtStart == 0 && event) w.timerAtStart = MissionTimer_Instance().timer;
    if (w.stage == JoinerWatch::kDone || !event || !Live(user) || g_hostPeer.stage != ScriptedHost::kHanded) return;
    const Vector2D start = PathPoint("team1a");
    // Away from the start, the timer counting down from 300.
    auto leave = [&] {
        Matrix m = user->entity->local;
        m.posit = DVector{start.x - 80.0f, Terrain_GetHeight(start.x - 80.0f, start.z) + 1.0f, start.z};
        user->SetMatrix(m);
        MissionTimer_Instance().timer = 300;
        w.answersBefore = host.Received("KA").size();
        host.Send(g_hostPeer.joiner, g_cases[w.index].bytes);
        w.frames = 0;
    };
    ++w.frames;
    switch (w.stage) {
        case JoinerWatch::kWaiting: {
            // The round's timer has started.
            if (w.timerAtStart == 0 || w.frames < 5) break;
            AiMission* mission = AiMission::GetCurrent();
            w.mission = mission && mission->GetFactory() ? mission->GetFactory()->name : "";
            w.userTeam = user->GetTeam();
            w.teamSlot = Net_GetTeamSlot();
            w.userDriven = dynamic_cast<UserProcess*>(user->aiProcess) != nullptr;
            w.userFromStart = GroundDistance(user, start);
            w.startHeight = Terrain_GetHeight(start.x, start.z);
            w.userAboveGround = user->entity->local.posit.y - w.startHeight;
            w.flags = CountLive("abstor");
            w.powerUps = CountLive("apammo") + CountLive("aprepa");
            w.stage = JoinerWatch::kCase;
            leave();
            break;
        }
        case JoinerWatch::kCase:
            if (w.frames < 20) break;
            w.answers.push_back(host.Received("KA").size() - w.answersBefore);
            w.fromStart.push_back(GroundDistance(user, start));
            w.aboveGround.push_back(user->entity->local.posit.y - Terrain_GetHeight(start.x, start.z));
            w.timers.push_back(MissionTimer_Instance().timer);
            if (++w.index == g_cases.size()) {
                w.stage = JoinerWatch::kDone;
                Close();
                break;
            }
            leave();
            break;
        case JoinerWatch::kDone: break;
    }
}

TEST_F(ScriptFlagJoiner, TeamSlotThreePlaysTeamOneAndOnlyTheTenByteRoundEndSendsTheTankHomeWhileHandshakesAreAnswered) {
    g_joiner = JoinerWatch{};
    g_hostPeer = ScriptedHost{};
    g_peer = &peer;
    g_cases = {
        {"the start-up handshake", {'S', 'S', 0, 0}, true, false},
        {"ten bytes, another third byte", {'S', 'S', 'X', 0, 0, 0, 0, 0, 0, 0}, true, false},
        {"two bytes", {'S', 'S'}, false, false},
        {"the round end", kRoundEnd, false, true},
        {"nine bytes with 'R'", {'S', 'S', 'R', 0, 0, 0, 0, 0, 0}, true, false},
    };
    GameRunOptions options;
    options.commandLine = "-nointro -join gj -name B multG01.qmn";
    options.frames = 900;
    options.forgetObjects = true;
    options.keepLastFrame = false;
    options.prepare = [] {
        nettest::StepPeerAsTheGameReads(PumpHost);
    };
    options.everyFrame = JoinerStep;
    const GameRunResult result = GameRun_Play(options);
    const JoinerWatch& w = g_joiner;
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(w.stage, JoinerWatch::kDone) << "the host at " << g_hostPeer.stage << ", the joiner at " << w.stage
                                           << "; the host heard:\n"
                                           << peer.Transcript();
    EXPECT_EQ(w.mission, "MultGMission");
    // Team slot 3 plays as team 1, from team 1's start on the ground; the joiner builds no flag nor
    // power-up (the host's come through the network), and its round's timer runs.
    EXPECT_EQ(w.teamSlot, 1);
    EXPECT_EQ(w.userTeam, 1);
    EXPECT_TRUE(w.userDriven);
    EXPECT_LT(w.userFromStart, 1.0);
    EXPECT_GT(w.startHeight, 5.0);
    EXPECT_GT(w.userAboveGround, -1.0);
    EXPECT_LT(w.userAboveGround, 5.0);
    EXPECT_EQ(w.flags, 0);
    EXPECT_EQ(w.powerUps, 0);
    EXPECT_EQ(w.timerAtStart, 540);
    ASSERT_EQ(w.answers.size(), g_cases.size());
    for (size_t i = 0; i < g_cases.size(); ++i) {
        const SsCase& c = g_cases[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(w.answers[i], c.answered ? 1u : 0u) << peer.Transcript();
        if (c.reset) {
            EXPECT_LT(w.fromStart[i], 1.0);
            EXPECT_GT(w.aboveGround[i], -1.0);
            EXPECT_LT(w.aboveGround[i], 5.0);
            EXPECT_EQ(w.timers[i], 540);
        } else {
            EXPECT_GT(w.fromStart[i], 70.0);
            EXPECT_LE(w.timers[i], 300);
        }
    }
}

}  // namespace
