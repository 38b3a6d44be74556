// Three copies of the lobby without a screen ("gvtool lobbysim"), each with a profile directory
// of its own, find each other on loopback: all end in the one automatic room "Gravenholt", chat
// reaches the others, a muted player's chat does not, and nobody may kick in an automatic room.
// The scripts wait for what the others say, so no step depends on how long another took.
// All three start together: each may make a room of its own, and the rooms merge into one; two
// copies that move in the same search pass can leave a room as another joins it, so the room's
// ids and its master follow no order. A copy coming into a room as its maker leaves it is told
// the room was lost and finds the merged one; one that leaves a room on its way back to the
// machine elected after its maker left, and joins that room again, is listed there once. The
// master may be the first to leave, and the machine it chose next may leave before the last one
// is back with it (or before it read the master's goodbye): the last one keeps the room at once,
// not at the liveness time-out.
#include <gtest/gtest.h>

#include <array>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game_processes.h"
#include "lobbysim_tool.h"
#include "lobby/lobbysettings.h"
#include "platform/netlib/netlib.h"
#include "support/net_fixture.h"
#include "support/sample_world.h"

namespace {

namespace fs = std::filesystem;

// The whole run's bound on a loaded machine; it takes seconds.
constexpr int kRunMs = 90000;

struct ScratchDir {
    std::string path;
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "gvlobbysim-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// The lines of process i that start with prefix, the prefix cut off.
std::vector<std::string> After(const content::GameProcesses& run, int i, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : run.Lines(i))
        if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line.substr(prefix.size()));
    return found;
}

bool Contains(const content::GameProcesses& run, int i, const std::string& text) {
    const auto& lines = run.Lines(i);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

using Names = std::vector<std::string>;

}  // namespace

TEST(LobbyClientThreeProcesses, MeetInOneRoomChatMuteAndNobodyKicksInAnAutomaticRoom) {
    const auto began = std::chrono::steady_clock::now();
    const std::string& data = SampleWorld_ProcessCopy("lobbysim");
    ASSERT_FALSE(data.empty());
    ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    // Each says when it lists all three, A speaks
    // once both did, C mutes A and says so, A speaks again, B answers that it heard it (after
    // A's line on every path through the room's master), then C refuses itself a kick, says
    // goodbye and leaves first; B leaves on C's goodbye, A last, once the room it keeps lists it.
    const struct {
        const char* name;
        const char* script;
    } copies[] = {
        {"A",
         "until players 3\n"
         "until line ready-B\n"
         "until line ready-C\n"
         "0 say hello-from-A\n"
         "until line muted-by-C\n"
         "0 say second-from-A\n"
         "until line B leaves\n"
         "until players 1\n"
         "0 quit\n"},
        {"B",
         "until players 3\n"
         "0 say ready-B\n"
         "until line second-from-A\n"
         "0 say got-second-B\n"
         "until line bye-from-C\n"
         "0 quit\n"},
        {"C",
         "until players 3\n"
         "0 say ready-C\n"
         "until line hello-from-A\n"
         "0 say /players\n"
         "0 say /mute A\n"
         "0 say muted-by-C\n"
         "until line got-second-B\n"
         "0 say /kick B\n"
         "0 say bye-from-C\n"
         "0 quit\n"},
    };
    content::GameProcesses run(GVTOOL_EXE, data, nettest::ProcessPortBase());
    auto start = [&](const char* name, const char* text) {
        const std::string script = scratch.path + "/" + name + ".txt";
        std::ofstream(script) << text;
        content::GameProcessSpec spec;
        spec.name = name;
        spec.args = {"lobbysim", data, "-name", name, "-script", script};
        spec.profileDir = scratch.path + "/profile-" + name;
        std::string error;
        const int index = run.Start(spec, &error);
        EXPECT_GE(index, 0) << error;
        return index;
    };
    auto left = [&] {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        return std::max(0, kRunMs - static_cast<int>(spent.count()));
    };
    std::string error;
    const int a = start(copies[0].name, copies[0].script);
    const int b = start(copies[1].name, copies[1].script), c = start(copies[2].name, copies[2].script);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    ASSERT_EQ(c, 2);
    // Progress as each copy prints it: C's leaving line comes last of all it prints.
    for (const auto& [copy, line] : std::vector<std::pair<int, std::string>>{{b, "<A> hello-from-A"},
                                                                             {c, "<A> hello-from-A"},
                                                                             {c, "Muted A"},
                                                                             {b, "<A> second-from-A"},
                                                                             {c, "Only the host can kick"},
                                                                             {c, "room Gravenholt"},
                                                                             {b, "room Gravenholt"}})
        ASSERT_TRUE(run.WaitForLine(copy, line, left(), &error))
            << error << "A:\n" << run.Tail(a, 40) << "B:\n" << run.Tail(b, 40) << "C:\n" << run.Tail(c, 40);
    // B's goodbye reached A whatever link A had to it at the time, so A lists itself alone and
    // leaves well before the library's liveness time-out, which it would otherwise wait out.
    const int aloneBound = std::min(left(), static_cast<int>(kDpDefaultTimeoutMs / 2));
    ASSERT_TRUE(run.WaitForLine(a, "room Gravenholt", aloneBound, &error)) << error << "A:\n" << run.Tail(a, 40);
    for (const int i : {a, b, c}) EXPECT_EQ(run.WaitForExit(i, left()), 0) << run.Tail(i, 40);

    // "/players" on C numbers the three (in list order) by their ids, each its own: which ids
    // the merges of the rooms used up first is the run's.
    const Names numbered = After(run, c, "#");
    ASSERT_EQ(numbered.size(), 3u) << run.Tail(c, 40);
    Names numbers, names;
    for (const std::string& line : numbered) {
        const size_t colon = line.find(": ");
        ASSERT_NE(colon, std::string::npos) << line;
        numbers.push_back(line.substr(0, colon));
        names.push_back(line.substr(colon + 2));
    }
    std::sort(numbers.begin(), numbers.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(numbers.begin(), numbers.end()), numbers.end()) << run.Tail(c, 40);
    EXPECT_EQ(names, (Names{"A", "B", "C"}));
    // Muted on C, A's second line reached B only.
    EXPECT_FALSE(Contains(run, c, "second-from-A")) << run.Tail(c, 40);
    // C left first: its room still listed all three. The others list at least themselves, and
    // nobody twice (a copy that came back in the rooms' merging is not beside its old self).
    Names players = After(run, c, "player ");
    std::sort(players.begin(), players.end());
    EXPECT_EQ(players, (Names{"A", "B", "C"}));
    for (const int i : {a, b}) {
        Names own = After(run, i, "player ");
        EXPECT_NE(std::find(own.begin(), own.end(), copies[i].name), own.end()) << run.Tail(i, 40);
        std::sort(own.begin(), own.end());
        EXPECT_EQ(std::adjacent_find(own.begin(), own.end()), own.end()) << run.Tail(i, 40);
    }
}

// Two lobby servers ("gvtool netserver") on loopback and three copies of the lobby on the
// Internet transport, started together. X and Y store "Alpha" in their "network.def": both
// connect there whatever the round trips say and meet in its room, where nobody is host. Z stores
// no server: it connects to the fastest and leaves. Alpha is then killed (no goodbye): X and Y
// report the server lost (16) once its silence outlasts the liveness time, set low here.
TEST(LobbyServerListProcesses, ListBothMeetOnTheStoredOneOrTheFastestAndReportItLost) {
    const auto began = std::chrono::steady_clock::now();
    const std::string& data = SampleWorld_ProcessCopy("lobbyservers");
    ASSERT_FALSE(data.empty());
    ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    auto left = [&] {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        return std::max(0, kRunMs - static_cast<int>(spent.count()));
    };
    constexpr int kLivenessMs = 1500;
    content::GameProcesses run(GVTOOL_EXE, data, nettest::ProcessPortBase());
    auto start = [&](const std::string& name, std::vector<std::string> args) {
        content::GameProcessSpec spec;
        spec.name = name;
        spec.args = std::move(args);
        spec.profileDir = scratch.path + "/profile-" + name;
        spec.env = {{"GRAVENHOLT_NET_TIMEOUT_MS", std::to_string(kLivenessMs)}};
        std::string error;
        const int index = run.Start(spec, &error);
        EXPECT_GE(index, 0) << error;
        return index;
    };
    auto client = [&](const std::string& name, const std::string& stored, const std::string& script) {
        if (!stored.empty()) {
            NetDef def = NetDef_Defaults();
            std::snprintf(def.gameServer, sizeof def.gameServer, "%s", stored.c_str());
            fs::create_directories(scratch.path + "/profile-" + name);
            const std::array<uint8_t, kNetDefSize> bytes = NetDef_ToBytes(def);
            std::ofstream(scratch.path + "/profile-" + name + "/network.def", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        const std::string path = scratch.path + "/" + name + ".txt";
        std::ofstream(path) << script;
        return start(name, {"lobbysim", data, "-name", name, "-script", path, "-transport", "internet"});
    };
    std::string error;
    const int alpha = start("Alpha", {"netserver", "-name", "Alpha"});
    const int beta = start("Beta", {"netserver", "-name", "Beta"});
    ASSERT_EQ(alpha, 0);
    ASSERT_EQ(beta, 1);
    ASSERT_TRUE(run.WaitForLine(alpha, "server Alpha port ", left(), &error, nullptr, true)) << error;
    ASSERT_TRUE(run.WaitForLine(beta, "server Beta port ", left(), &error, nullptr, true)) << error;

    // X and Y wait for each other in the room, try a kick and say they are ready; neither quits.
    const int x = client("X", "Alpha", "until players 2\n0 say /players\n0 say /kick Y\n0 say ready-X\n");
    const int y = client("Y", "Alpha", "until players 2\n0 say /kick X\n0 say ready-Y\n");
    const int z = client("Z", "", "until line You are on server\n0 quit\n");
    ASSERT_EQ(z, 4);
    std::string fastest;
    ASSERT_TRUE(run.WaitForLine(z, "connect ", left(), &error, &fastest, true)) << error;
    fastest = fastest.substr(8);
    for (const auto& [copy, line] : std::vector<std::pair<int, std::string>>{
             {z, "<system> You are on server : " + fastest},
             {x, "connect Alpha"},
             {y, "connect Alpha"},
             {x, "<system> You are on server : Alpha"},
             {y, "<system> You are on server : Alpha"},
             {x, "Only the host can kick"},
             {y, "Only the host can kick"},
             {x, "<Y> ready-Y"},
             {y, "<X> ready-X"}})
        ASSERT_TRUE(run.WaitForLine(copy, line, left(), &error))
            << error << "X:\n" << run.Tail(x, 40) << "Y:\n" << run.Tail(y, 40) << "Z:\n" << run.Tail(z, 40);
    EXPECT_EQ(run.WaitForExit(z, left()), 0) << run.Tail(z, 40);
    // Each listed both servers before its choice; Z's was the fastest it listed.
    for (const int i : {x, y, z}) {
        long least = LONG_MAX, chosen = -1;
        Names listed;
        for (const std::string& line : After(run, i, "server ")) {
            char name[64] = {};
            long ping = 0, players = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%63s ping %ld players %ld", name, &ping, &players), 3) << line;
            listed.push_back(name);
            least = std::min(least, ping);
            if (name == (i == z ? fastest : "Alpha")) chosen = ping;
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (Names{"Alpha", "Beta"})) << run.Tail(i, 20);
        if (i == z) {
            EXPECT_EQ(chosen, least) << run.Tail(z, 20);
        }
    }
    // X's "/players" numbered both; nobody became the host.
    Names numbered;
    for (const std::string& line : After(run, x, "#")) numbered.push_back(line.substr(line.find(": ") + 2));
    std::sort(numbered.begin(), numbered.end());
    EXPECT_EQ(numbered, (Names{"X", "Y"})) << run.Tail(x, 40);
    for (const int i : {x, y}) EXPECT_FALSE(Contains(run, i, "You are now the host")) << run.Tail(i, 40);

    // Alpha stops without a word; its clients hear its silence. The wait's bound is far below the
    // library's default liveness, so only the low one set here can meet it.
    ASSERT_TRUE(run.Signal(alpha, SIGKILL));
    const int lostBound = std::min(left(), static_cast<int>(kDpDefaultTimeoutMs / 2));
    for (const int i : {x, y}) {
        ASSERT_TRUE(run.WaitForLine(i, "lobbysim: the server was lost (16)", lostBound, &error)) << error;
        EXPECT_EQ(run.WaitForExit(i, left()), 1) << run.Tail(i, 40);
    }
    // Beta went on: it ends normally.
    EXPECT_EQ(run.EndAll(std::max(1000, left()))[size_t(beta)], 0);
}

TEST(LobbyClientSimRequest, TheTransportIsLanUnlessInternetIsAskedForAndNothingElseIsTaken) {
    const struct {
        std::vector<std::string> args;
        bool ok, internet;
    } cases[] = {
        {{"data", "-name", "A"}, true, false},
        {{"data", "-name", "A", "-transport", "lan"}, true, false},
        {{"data", "-transport", "internet", "-name", "A"}, true, true},
        {{"data", "-name", "A", "-transport", "modem"}, false, false},
        {{"data", "-name", "A", "-transport"}, false, false},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        content::LobbySimRequest request;
        std::string error;
        EXPECT_EQ(content::ParseLobbySimRequest(int(argv.size()), argv.data(), &request, &error), c.ok) << c.args.back();
        if (c.ok) {
            EXPECT_EQ(request.internet, c.internet) << c.args.back();
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(LobbyClientSimScript, ActionsParseAndAMalformedLineIsRefusedByNumber) {
    std::vector<content::LobbySimAction> actions;
    std::string error;
    ASSERT_TRUE(content::ParseLobbySimScript("# a comment\n\n250 say hello  there\r\nuntil players 3\n"
                                             "until line <B> hi\n1000 quit\n",
                                             &actions, &error))
        << error;
    ASSERT_EQ(actions.size(), 4u);
    EXPECT_EQ(actions[0].kind, content::LobbySimAction::Say);
    EXPECT_EQ(actions[0].atMs, 250u);
    EXPECT_EQ(actions[0].text, "hello  there");
    EXPECT_EQ(actions[1].kind, content::LobbySimAction::UntilPlayers);
    EXPECT_EQ(actions[1].players, 3);
    EXPECT_EQ(actions[2].kind, content::LobbySimAction::UntilLine);
    EXPECT_EQ(actions[2].text, "<B> hi");
    EXPECT_EQ(actions[3].kind, content::LobbySimAction::Quit);
    EXPECT_EQ(actions[3].atMs, 1000u);

    for (const char* bad : {"say hi", "100 say", "100 shout hi", "100 quit now", "-5 quit", "until players",
                            "until players 0", "until players x", "until line", "until ever"}) {
        EXPECT_FALSE(content::ParseLobbySimScript(std::string("0 quit\n") + bad + "\n", &actions, &error)) << bad;
        EXPECT_EQ(error.compare(0, 7, "line 2:"), 0) << error;
    }
}
