// Eight game processes come through the screens and the LAN lobby into the deathmatch, where
// they play on a faulty loopback network: the kept walk "multDM01-net-lobby8.walk" played by the
// network walk runner, every process losing,
// duplicating, reordering and garbling a tenth of what it sends, with checkpoints every 5 s and a
// liveness time-out of a few seconds. One client crashes mid-game; the kill limit ends the game
// on the others, and the checkpoints show no desync.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "netcheck_tool.h"
#include "netwalk_tool.h"
#include "support/net_fixture.h"
#include "support/sample_world.h"

namespace {

constexpr int kPlayers = 8;
constexpr int kCrasher = 7;
constexpr int kLivenessMs = 5000;

// The caller's variables every game process takes, put back as they were at the end.
struct ScopedEnv {
    std::vector<std::pair<std::string, std::string>> saved;
    std::vector<std::string> unset;
    void Set(const char* key, const std::string& value) {
        if (const char* old = std::getenv(key)) saved.emplace_back(key, old);
        else unset.emplace_back(key);
        setenv(key, value.c_str(), 1);
    }
    ~ScopedEnv() {
        for (const auto& [key, value] : saved) setenv(key.c_str(), value.c_str(), 1);
        for (const std::string& key : unset) unsetenv(key.c_str());
    }
};

// A walk log line "[K] F T WHAT": K, T and WHAT; false for another line.
struct LogLine {
    int process = -1;
    double time = 0.0;
    std::string what;
};
bool ParseLine(const std::string& line, LogLine* out) {
    int process = -1, consumed = 0;
    unsigned frame = 0;
    double time = 0.0;
    if (std::sscanf(line.c_str(), "[%d] %u %lf %n", &process, &frame, &time, &consumed) != 3 || consumed == 0) return false;
    out->process = process;
    out->time = time;
    out->what = line.substr(static_cast<size_t>(consumed));
    return true;
}

std::vector<LogLine> Lines(const content::NetWalkResult& result, int process) {
    std::vector<LogLine> lines;
    for (const std::string& text : result.lines) {
        LogLine line;
        if (ParseLine(text, &line) && line.process == process) lines.push_back(line);
    }
    return lines;
}

// The first line of the process starting with the text, after the line given; null when none.
const LogLine* Find(const std::vector<LogLine>& lines, const std::string& start, const LogLine* after = nullptr) {
    bool past = after == nullptr;
    for (const LogLine& line : lines) {
        if (past && line.what.rfind(start, 0) == 0) return &line;
        if (&line == after) past = true;
    }
    return nullptr;
}

// Where the process's own craft stood on its spawn point ("net spawn X Z"); null when never.
const LogLine* Standing(const std::vector<LogLine>& lines) {
    for (const LogLine& line : lines)
        if (line.what.rfind("net spawn ", 0) == 0 && line.what.rfind("net spawn of ", 0) != 0) return &line;
    return nullptr;
}

// The kill announcements a process showed (a kill's text names its killer after "by"), in order.
std::vector<std::string> Kills(const std::vector<LogLine>& lines) {
    std::vector<std::string> kills;
    for (const LogLine& line : lines)
        if (line.what.rfind("chat ", 0) == 0 && line.what.find("by p0") != std::string::npos &&
            line.what.rfind("chat <", 0) != 0)
            kills.push_back(line.what.substr(5));
    return kills;
}

TEST(MultiplayerDeathmatchEight, EightProcessesComeThroughTheLobbyAndPlayToTheKillLimitThroughACrashWithoutDesync) {
    ScopedEnv env;
    env.Set("GRAVENHOLT_NET_FAULTS", "loss=10,dup=10,reorder=10,garbage=10,seed=132");
    env.Set("GRAVENHOLT_NET_CHECKPOINT", "5");
    env.Set("GRAVENHOLT_NET_TIMEOUT_MS", std::to_string(kLivenessMs));

    content::NetWalkOptions options;
    options.program = GRAVENHOLT_EXE;
    options.dataRoot = SampleWorld_ProcessCopy("netwalk");
    ASSERT_FALSE(options.dataRoot.empty());
    options.map = "multDM01.qmn";
    options.portBase = static_cast<uint16_t>(nettest::ProcessPortBase() + 2);
    std::ifstream in(GV_CONTENT_DIR "/walkthroughs/multDM01-net-lobby8.walk", std::ios::binary);
    ASSERT_TRUE(in);
    options.walk.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::string keep = (std::filesystem::temp_directory_path() / "gvmp8-XXXXXX").string();
    ASSERT_NE(mkdtemp(keep.data()), nullptr);
    // The profiles stay for a look when the test fails (their path is in the messages).
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            std::error_code ec;
            if (!::testing::Test::HasFailure()) std::filesystem::remove_all(path, ec);
        }
    } cleanup{keep};
    options.keepDir = keep;
    options.boundSeconds = 240;
    const content::NetWalkResult result = content::NetWalk_Run(options);
    std::string all;
    for (const std::string& line : result.lines) all += line + "\n";

    // Every walk to its end: the crasher by its crash, the others still running after the game's
    // end; no process but the crasher died (exit code 0 after the runner's SIGTERM).
    ASSERT_EQ(result.exitCode, 0) << all;
    ASSERT_EQ(result.results.size(), static_cast<size_t>(kPlayers)) << all;
    ASSERT_EQ(result.codes.size(), static_cast<size_t>(kPlayers)) << all;
    for (int k = 0; k < kPlayers; ++k) {
        SCOPED_TRACE("process " + std::to_string(k));
        if (k == kCrasher) {
            EXPECT_NE(result.results[k].find(" crash"), std::string::npos) << all;
            EXPECT_EQ(result.codes[k], 128 + 9) << all;
        } else {
            EXPECT_EQ(result.results[k].rfind("running ", 0), 0u) << all;
            EXPECT_EQ(result.codes[k], 0) << all;
        }
    }
    std::vector<std::vector<LogLine>> logs;
    for (int k = 0; k < kPlayers; ++k) logs.push_back(Lines(result, k));

    // Each through every screen in turn, into the game with the kill limit the host's staging
    // room set.
    const std::vector<std::string> hostWay = {"main menu", "connection", "room", "create game", "staging room", "ready", "launch"};
    const std::vector<std::string> joinerWay = {"main menu", "connection", "room", "join game", "staging room", "ready", "launch"};
    for (int k = 0; k < kPlayers; ++k) {
        SCOPED_TRACE("process " + std::to_string(k));
        // The stages are logged as "[K] lobby STAGE", the limit at the mission's start.
        const std::string process = "[" + std::to_string(k) + "] ";
        std::vector<std::string> stages;
        int limits = 0;
        for (const std::string& line : result.lines) {
            if (line.rfind(process + "lobby ", 0) == 0 && line.find("lobby kill limit") == std::string::npos)
                stages.push_back(line.substr(process.size() + 6));
            if (line.rfind(process, 0) == 0 && line.size() > 19 && line.compare(line.size() - 19, 19, "lobby kill limit 10") == 0)
                ++limits;
        }
        EXPECT_EQ(stages, k == 0 ? hostWay : joinerWay) << all;
        EXPECT_EQ(limits, 1) << all;
        EXPECT_EQ(result.stages[k], "play") << all;
    }

    // All eight in play, each craft on the point the host gave its player, no two on one point.
    std::set<std::string> points;
    for (int k = 0; k < kPlayers; ++k) {
        SCOPED_TRACE("process " + std::to_string(k));
        const LogLine* given = Find(logs[0], "net spawn of p" + std::to_string(k) + " ");
        const LogLine* standing = Standing(logs[k]);
        ASSERT_NE(given, nullptr) << all;
        ASSERT_NE(standing, nullptr) << all;
        // "net spawn of pK X Z": the place is its last two words.
        const std::string prefix = "net spawn of p" + std::to_string(k) + " ";
        const std::string at = given->what.substr(prefix.size());
        EXPECT_EQ(standing->what, "net spawn " + at) << all;
        points.insert(at);
        EXPECT_NE(Find(logs[k], "net players 8"), nullptr) << all;
    }
    EXPECT_EQ(points.size(), static_cast<size_t>(kPlayers)) << all;

    // p3's line reaches the seven others.
    for (int k = 0; k < kPlayers; ++k)
        if (k != 3) { EXPECT_NE(Find(logs[k], "chat <p3> hello from p3"), nullptr) << "process " << k << "\n" << all; }

    // The crash: every other process counts seven players within the liveness time-out of it (and
    // its walk saw p7's objects gone before going on); the crasher saw the first kill only.
    const LogLine* crash = Find(logs[kCrasher], "crash");
    ASSERT_NE(crash, nullptr) << all;
    for (int k = 0; k < kPlayers; ++k) {
        if (k == kCrasher) continue;
        const LogLine* seven = Find(logs[k], "net players 7", Find(logs[k], "net players 8"));
        ASSERT_NE(seven, nullptr) << "process " << k << "\n" << all;
        EXPECT_LE(seven->time - crash->time, kLivenessMs / 1000.0 + 2.0) << "process " << k << "\n" << all;
    }

    // Every kill's announcement, the same on every process still playing: ten kills by p0, the
    // first while all eight played.
    const std::vector<std::string> first = Kills(logs[0]);
    EXPECT_EQ(first.size(), 10u) << all;
    std::multiset<std::string> expected(first.begin(), first.end());
    for (int k = 1; k < kPlayers; ++k) {
        if (k == kCrasher) continue;
        const std::vector<std::string> kills = Kills(logs[k]);
        EXPECT_EQ(std::multiset<std::string>(kills.begin(), kills.end()), expected) << "process " << k << "\n" << all;
    }
    ASSERT_FALSE(first.empty()) << all;
    EXPECT_EQ(Kills(logs[kCrasher]), std::vector<std::string>{"p1's ship destroyed by p0"}) << all;

    // The kill limit ends the game on the seven, each with the same board: p0 first with its ten
    // kills, p7 gone from it.
    std::vector<std::string> board;
    for (int k = 0; k < kPlayers; ++k) {
        if (k == kCrasher) continue;
        SCOPED_TRACE("process " + std::to_string(k));
        EXPECT_NE(Find(logs[k], "net over"), nullptr) << all;
        std::vector<std::string> rows;
        for (const LogLine& line : logs[k])
            if (line.what.rfind("net score ", 0) == 0) rows.push_back(line.what);
        if (board.empty()) board = rows;
        EXPECT_EQ(rows, board) << all;
    }
    ASSERT_EQ(board.size(), static_cast<size_t>(kPlayers - 1)) << all;
    EXPECT_EQ(board[0], "net score 1 p0 10 0") << all;
    for (const std::string& row : board) EXPECT_EQ(row.find(" p7 "), std::string::npos) << all;

    // gvtool netcheck over the eight profiles.
    std::vector<std::string> profiles;
    for (int k = 0; k < kPlayers; ++k) profiles.push_back(keep + "/" + std::to_string(k));
    char report[16384] = {};
    FILE* out = fmemopen(report, sizeof report - 1, "w");
    const int verdict = content::RunNetCheck(profiles, out);
    std::fclose(out);
    EXPECT_EQ(verdict, 0) << report << "profiles kept in " << keep;
    const char* last = std::strstr(report, "checkpoints ");
    ASSERT_NE(last, nullptr) << report;
    int checkpoints = 0, desyncs = -1;
    ASSERT_EQ(std::sscanf(last, "checkpoints %d desyncs %d", &checkpoints, &desyncs), 2) << report;
    EXPECT_GE(checkpoints, 1) << report;
    EXPECT_EQ(desyncs, 0) << report;
}

}  // namespace
