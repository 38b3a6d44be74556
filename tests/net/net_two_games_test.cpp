// Two real game processes on this machine become one network game on the generated deathmatch
// map: the host opens the session, the joiner finds it, both know each other, the joiner is
// handed a spawn point other than the host's, both play; SIGTERM ends both normally. Both write
// checkpoints every second of the network clock while the host's craft drives forward (the
// thrust key held), and their files agree; each shows the other's tank on the foes' team.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/playerdef.h"
#include "netcheck_tool.h"
#include "support/net_games.h"

namespace {

constexpr int kWaitMs = 60000;  // a bound for a loaded machine; the run takes seconds

// The spawn position a "net: spawn X Y Z" line names.
bool SpawnOf(const std::string& line, float* x, float* z) {
    float y = 0.0f;
    return std::sscanf(line.c_str(), "net: spawn %f %f %f", x, &y, z) == 3;
}

// The checkpoint time a "net: checkpoint T" line names, or -1.
double CheckpointOf(const std::string& line) {
    double t = -1.0;
    return std::sscanf(line.c_str(), "net: checkpoint %lf", &t) == 1 ? t : -1.0;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(NetTwoGames, HostAndJoinerMeetOnTheDeathmatchMapAndEndOnSIGTERM) {
    NetGames games(GRAVENHOLT_EXE);
    std::string error;
    ASSERT_TRUE(games.Prepare({"sample"}, &error)) << error;
    // The host's player plays on difficulty 0: the network game forces 2 while it runs, and the
    // player's own value is what its profile keeps afterwards.
    uint8_t def[kPlayerDefSize];
    PlayerDef_DefaultImage(def);
    Bytes_SetU32(def + kPlayerDefOffDifficulty, 0);
    std::filesystem::create_directories(games.ProfileDir("A"));
    std::ofstream(games.ProfileDir("A") + "/QMPLYR.DEF", std::ios::binary).write(reinterpret_cast<char*>(def), sizeof def);

    // The joiner looks for the game once it is open, so that its states run straight through (one
    // that looked before would search again until the game was listed).
    // The host's thrust key is held from the start (repeated, as a held key does).
    const std::string events = games.ProfileDir("A") + "/thrust.txt";
    {
        std::ofstream script(events);
        for (int frame = 1; frame < 20000; frame += 25) script << frame << " keydown Q\n";
    }
    const std::vector<std::pair<std::string, std::string>> checkpoints = {{"GRAVENHOLT_NET_CHECKPOINT", "1"}};
    auto hostEnv = checkpoints;
    hostEnv.emplace_back("GRAVENHOLT_HEADLESS_EVENTS", events);
    content::GameProcesses& run = games.Processes();
    const int host = games.Start("A", {"-host", "g4", "-name", "A", "multDM01.qmn"}, &error, hostEnv);
    ASSERT_GE(host, 0) << error;
    ASSERT_TRUE(run.WaitForLine(host, "net: state 6", kWaitMs, &error)) << error;
    // The joiner says hello in the chat with its game key (tests/net/chat-hello.events).
    auto joinerEnv = checkpoints;
    joinerEnv.emplace_back("GRAVENHOLT_HEADLESS_EVENTS", GV_SOURCE_DIR "/tests/net/chat-hello.events");
    const int joiner = games.Start("B", {"-join", "g4", "-name", "B", "multDM01.qmn"}, &error, joinerEnv);
    ASSERT_GE(joiner, 0) << error;

    std::string hostSpawn, joinerSpawn;
    ASSERT_TRUE(run.WaitForLine(joiner, "net: state 7", kWaitMs, &error)) << error;
    ASSERT_TRUE(run.WaitForLine(joiner, "net: state 6", kWaitMs, &error)) << error;
    ASSERT_TRUE(run.WaitForLine(host, "net: spawn ", kWaitMs, &error, &hostSpawn, true)) << error;
    ASSERT_TRUE(run.WaitForLine(joiner, "net: spawn ", kWaitMs, &error, &joinerSpawn, true)) << error;
    for (const int game : {host, joiner}) {
        ASSERT_TRUE(run.WaitForLine(game, "net: player 40 A", kWaitMs, &error)) << error;
        ASSERT_TRUE(run.WaitForLine(game, "net: player 44 B", kWaitMs, &error)) << error;
    }
    float hx = 0, hz = 0, jx = 0, jz = 0;
    ASSERT_TRUE(SpawnOf(hostSpawn, &hx, &hz)) << hostSpawn;
    ASSERT_TRUE(SpawnOf(joinerSpawn, &jx, &jz)) << joinerSpawn;
    EXPECT_TRUE(hx != jx || hz != jz) << hostSpawn << " / " << joinerSpawn;

    // The states in the order each went through them.
    auto states = [&](int game) {
        std::vector<int> seen;
        for (const std::string& line : run.Lines(game)) {
            int state = 0;
            if (std::sscanf(line.c_str(), "net: state %d", &state) == 1) seen.push_back(state);
        }
        return seen;
    };
    EXPECT_EQ(states(host), (std::vector<int>{0, 8, 5, 1, 4, 6}));
    EXPECT_EQ(states(joiner), (std::vector<int>{0, 2, 3, 8, 5, 1, 4, 7, 6}));

    // The host shows the joiner's chat line under the joiner's name.
    ASSERT_TRUE(run.WaitForLine(host, "chat: <B> hello", kWaitMs, &error)) << error << run.Tail(joiner);

    // Three checkpoints both wrote once the joiner counts the network's time.
    std::string firstLine;
    ASSERT_TRUE(run.WaitForLine(joiner, "net: checkpoint ", kWaitMs, &error, &firstLine, true)) << error;
    char target[64];
    std::snprintf(target, sizeof target, "net: checkpoint %.3f", CheckpointOf(firstLine) + 3.0);
    for (const int game : {host, joiner}) ASSERT_TRUE(run.WaitForLine(game, target, kWaitMs, &error)) << error;

    const std::vector<int> codes = run.EndAll(kWaitMs);
    EXPECT_EQ(codes, (std::vector<int>{0, 0})) << "A:\n" << run.Tail(host) << "B:\n" << run.Tail(joiner);

    // gvtool netcheck over both profiles: no desync over the checkpoints, and the host's craft
    // (its own object of its own id range) moved in them.
    char report[4096] = {};
    FILE* out = fmemopen(report, sizeof report - 1, "w");
    const int verdict = content::RunNetCheck({games.ProfileDir("A"), games.ProfileDir("B")}, out);
    std::fclose(out);
    auto fileText = [&](const char* name) {
        std::ifstream in(games.ProfileDir(name) + "/netcheck.txt");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    EXPECT_EQ(verdict, 0) << report << "A:\n" << fileText("A") << "B:\n" << fileText("B");
    int checkpointCount = 0, desyncs = -1;
    const char* last = std::strstr(report, "checkpoints ");
    ASSERT_NE(last, nullptr) << report;
    ASSERT_EQ(std::sscanf(last, "checkpoints %d desyncs %d", &checkpointCount, &desyncs), 2) << report;
    EXPECT_GE(checkpointCount, 3) << report;
    EXPECT_EQ(desyncs, 0) << report;
    std::ifstream hostFile(games.ProfileDir("A") + "/netcheck.txt");
    std::string text((std::istreambuf_iterator<char>(hostFile)), {});
    content::NetCheckFile parsed;
    ASSERT_TRUE(content::ParseNetCheck(text, &parsed, &error)) << error;
    double firstX = 0, firstZ = 0, moved = 0;
    bool seen = false;
    for (const content::NetCheckBlock& block : parsed.blocks) {
        for (const auto& [id, o] : block.objects) {
            if (o.state != 1 || (id >> 16) != 40) continue;
            if (!seen) {
                firstX = o.x;
                firstZ = o.z;
                seen = true;
            }
            moved = std::max(moved, std::hypot(o.x - firstX, o.z - firstZ));
            break;
        }
    }
    EXPECT_TRUE(seen) << text;
    EXPECT_GT(moved, 5.0) << "the host's craft drove forward\n" << text;

    // Each player's tank is team 1 on its own machine, and the deathmatch makes it a foe, team 2,
    // on the other's: the checkpoints keep the owner's team and end with the team shown there.
    auto tanks = [&](const char* name, unsigned player, int state) {
        content::NetCheckFile file;
        EXPECT_TRUE(content::ParseNetCheck(fileText(name), &file, &error)) << error;
        std::vector<std::pair<int, int>> teams;  // (owner's, shown) per block
        for (const content::NetCheckBlock& block : file.blocks)
            for (const auto& [id, o] : block.objects)
                if ((id >> 16) == player && o.state == state && o.cls == "avtank") teams.emplace_back(o.team, o.shownTeam);
        return teams;
    };
    const std::vector<std::pair<int, int>> own = tanks("A", 40, 1), copies = tanks("B", 40, 2), back = tanks("A", 44, 2);
    ASSERT_FALSE(own.empty() || copies.empty() || back.empty()) << fileText("A") << fileText("B");
    for (const auto& teams : {own, copies, back})
        for (const auto& [owners, shown] : teams) EXPECT_EQ(owners, 1) << fileText("A") << fileText("B");
    for (const auto& [owners, shown] : own) EXPECT_EQ(shown, 1);
    for (const auto& [owners, shown] : copies) EXPECT_EQ(shown, 2) << fileText("B");
    for (const auto& [owners, shown] : back) EXPECT_EQ(shown, 2) << fileText("A");
    const std::vector<uint8_t> kept = ReadFile(games.ProfileDir("A") + "/QMPLYR.DEF");
    ASSERT_EQ(kept.size(), static_cast<size_t>(kPlayerDefSize));
    EXPECT_EQ(Bytes_U32(kept.data() + kPlayerDefOffDifficulty), 0u);
}
