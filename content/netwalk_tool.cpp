#include "netwalk_tool.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <iterator>
#include <memory>
#include <sstream>

#include "core/exitcodes.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "game_processes.h"
#include "mission_writer.h"
#include "net_forger.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/system.h"
#include "automation/walkthrough.h"

namespace content {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMaxPlayers = 8;
constexpr int kEndMs = 10000;  // SIGTERM to SIGKILL
constexpr int kJoinSeconds = 30;  // a joiner's start, search and join, on a busy machine
constexpr int kSearchQuietMs = 750;  // a search pass's end after its last news, as on a LAN

// The session's name, the run's own: two runs on one machine (parallel tests whose port ranges
// meet) never join each other's game.
const std::string& SessionName() {
    static const std::string name = "netwalk" + std::to_string(std::random_device{}() % 1000000u);
    return name;
}

// The caller's variables the runner sets itself, or that would change how a game runs (its clock,
// its input, where it writes, what it plays); the others (faults, checkpoints, trace, time-outs)
// pass through.
bool RunnersOwn(const std::string& key) {
    static const char* const kOwn[] = {
        "GRAVENHOLT_PROFILE",         "GRAVENHOLT_NET_PORT_BASE",  "GRAVENHOLT_WALKTHROUGH",
        "GRAVENHOLT_WALKTHROUGH_LIMIT", "GRAVENHOLT_HEADLESS",     "GRAVENHOLT_HEADLESS_DRAW",
        "GRAVENHOLT_HEADLESS_FRAMES", "GRAVENHOLT_HEADLESS_EVENTS", "GRAVENHOLT_HEADLESS_SHOT",
        "GRAVENHOLT_FRAME_MS",        "GRAVENHOLT_EVENTS",         "GRAVENHOLT_NET_PEERS",
        "GRAVENHOLT_NET_BROADCAST",   "GRAVENHOLT_HOLD_FRAME",     "GRAVENHOLT_FILE_DIALOG",
        "GRAVENHOLT_NET_EXPECT_PLAYERS", "GRAVENHOLT_NET_ADDRESS"};
    for (const char* own : kOwn)
        if (key == own) return true;
    return false;
}

std::vector<std::string> Words(const std::string& line) {
    std::string text = line;
    if (const size_t hash = text.find('#'); hash != std::string::npos) text.resize(hash);
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Whether the line is a walk's result line: "won NAME T FR", "lost NAME T FR", "exit CODE T FR",
// "running T FR" or "stuck LINE FR".
bool IsResult(const std::string& line) {
    const std::vector<std::string> w = Words(line);
    if (w.empty()) return false;
    auto number = [](const std::string& t) {
        if (t.empty()) return false;
        char* end = nullptr;
        std::strtod(t.c_str(), &end);
        return *end == '\0';
    };
    if (w[0] == "won" || w[0] == "lost" || w[0] == "exit") return w.size() == 4 && number(w[2]) && number(w[3]);
    if (w[0] == "running") return w.size() == 3 && number(w[1]) && number(w[2]);
    if (w[0] == "stuck") return w.size() == 3 && number(w[1]) && number(w[2]);
    return false;
}

// Whether the line is a walk's "F T crash": the process is about to end itself by SIGKILL.
bool IsCrash(const std::string& line) {
    const std::vector<std::string> w = Words(line);
    return w.size() == 3 && w[2] == "crash";
}

// The light cache a first load of the map computes, computed once in a world of this process in
// dir: its file, or empty with the reason.
std::string LightCache(const std::string& dataRoot, const std::string& map, const std::string& dir,
                       std::string* error) {
    Plat_SetMessageBoxPolicy(nullptr);
    bool loaded = false;
    {
        HeadlessWorld world(dataRoot, dir);
        if (!world.Ready()) {
            *error = "the data root " + dataRoot + " has no readable index";
            return "";
        }
        loaded = SaveGame_Load(map.c_str());
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir + "/Addon", ec))
        if (entry.path().extension() == ".LGT") return entry.path().string();
    *error = loaded ? "loading the map " + map + " left no light cache" : "the map " + map + " does not load from " + dataRoot;
    return "";
}

}  // namespace

bool NetWalk_Split(const std::string& text, std::vector<std::string>* walks, std::string* error,
                   NetWalkHeader* header) {
    walks->clear();
    NetWalkHeader head;
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    int players = 0;
    int group = -2;  // -2: before "players", -1: @all, else the process
    std::vector<std::vector<std::string>> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        const std::vector<std::string> w = Words(lines[i]);
        for (auto& walk : out) walk.emplace_back();
        if (w.empty()) continue;
        if (players == 0) {
            char* end = nullptr;
            const long n = w.size() == 2 && w[0] == "players" ? std::strtol(w[1].c_str(), &end, 10) : 0;
            if (!end || *end != '\0' || n < 1 || n > kMaxPlayers) {
                *error = where + "the first line is \"players N\", N from 1 to " + std::to_string(kMaxPlayers);
                return false;
            }
            players = static_cast<int>(n);
            head.players = players;
            out.assign(static_cast<size_t>(players), std::vector<std::string>(i + 1));
            continue;
        }
        // The header's lines before the first group: the lobby, then the staging room's settings.
        if (group == -2 && w[0] == "lobby") {
            if (!head.lobby.empty() || w.size() != 2 || (w[1] != "lan" && w[1] != "internet")) {
                *error = where + (head.lobby.empty() ? "expected \"lobby lan\" or \"lobby internet\""
                                                     : "a second lobby line");
                return false;
            }
            head.lobby = w[1];
            head.lobbyLine = static_cast<int>(i + 1);
            continue;
        }
        if (group == -2 && w[0] == "limit") {
            char* end = nullptr;
            const long n = w.size() == 3 && w[1] == "kills" ? std::strtol(w[2].c_str(), &end, 10) : -1;
            if (head.lobby.empty()) {
                *error = where + "a staging room's setting comes after the lobby line";
                return false;
            }
            if (!end || *end != '\0' || n < 0 || n > 100 || n % 10 != 0) {
                *error = where + "expected \"limit kills N\", N 0 (off) or 10 to 100 in tens as the staging room offers";
                return false;
            }
            head.killLimit = static_cast<int>(n);
            continue;
        }
        if (group == -2 && (w[0] == "addresses" || w[0] == "newcomer" || w[0] == "forger")) {
            bool& flag = w[0] == "addresses" ? head.addresses : w[0] == "newcomer" ? head.newcomer : head.forger;
            if (w.size() != 1 || flag) {
                *error = where + "\"" + w[0] + "\" is a line of its own, once";
                return false;
            }
            if (w[0] == "newcomer" && (!head.lobby.empty() || players < 3 || !head.latecomer.empty())) {
                *error = where + "a newcomer joins without the screens, after at least two others";
                return false;
            }
            flag = true;
            continue;
        }
        if (group == -2 && w[0] == "latecomer") {
            if (w.size() < 2 || !head.latecomer.empty() || !head.lobby.empty() || head.newcomer || players < 3) {
                *error = where + "\"latecomer TEXT\" is a line of its own, once, without the screens or a newcomer, "
                                 "after at least two others";
                return false;
            }
            const size_t at = lines[i].find(w[1], lines[i].find("latecomer") + 9);
            head.latecomer = lines[i].substr(at);
            while (!head.latecomer.empty() && std::isspace(static_cast<unsigned char>(head.latecomer.back())))
                head.latecomer.pop_back();
            continue;
        }
        if (w[0][0] == '@') {
            if (w.size() != 1) {
                *error = where + "a group line is \"@K\" or \"@all\" alone";
                return false;
            }
            if (w[0] == "@all") {
                group = -1;
                continue;
            }
            char* end = nullptr;
            const long k = std::strtol(w[0].c_str() + 1, &end, 10);
            if (w[0].size() < 2 || *end != '\0' || k < 0 || k >= players) {
                *error = where + "no process " + w[0].substr(1) + " among " + std::to_string(players);
                return false;
            }
            group = static_cast<int>(k);
            continue;
        }
        if (group == -2) {
            *error = where + "a step before the first \"@K\" or \"@all\"";
            return false;
        }
        for (int k = 0; k < players; ++k)
            if (group == -1 || group == k) out[static_cast<size_t>(k)].back() = lines[i];
    }
    if (players == 0) {
        *error = "line 1: the first line is \"players N\"";
        return false;
    }
    for (int k = 0; k < players; ++k) {
        std::string walk;
        for (const std::string& line : out[static_cast<size_t>(k)]) walk += line + "\n";
        std::string why;
        if (!Walk_Check(walk, &why)) {
            *error = "process " + std::to_string(k) + ": " + why;
            return false;
        }
        walks->push_back(std::move(walk));
    }
    if (head.newcomer && !head.lobby.empty()) {
        *error = "a newcomer joins without the screens";
        return false;
    }
    if (!head.latecomer.empty() && !head.lobby.empty()) {
        *error = "a latecomer joins without the screens";
        return false;
    }
    if (head.forger && !head.lobby.empty()) {
        *error = "the forger joins without the screens";
        return false;
    }
    if (header) *header = head;
    return true;
}

std::string NetWalk_LobbyStep(const NetWalkHeader& header, int k, const std::string& session, const std::string& map,
                              double stageSeconds) {
    std::string stem = fs::path(map).stem().string();
    std::string step = "lobby " + std::string(k == 0 ? "host" : "join") + " p" + std::to_string(k) + " " + header.lobby +
                       " " + session + " " + stem + " " + std::to_string(header.players);
    if (header.lobby == "internet") step += " server " + session;
    if (header.killLimit >= 0) step += " kills " + std::to_string(header.killLimit);
    if (k > 0) step += " after " + std::to_string(k);  // its turn: the host and the joiners before it
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", stageSeconds);
    return step + " max " + seconds;
}

NetWalkResult NetWalk_Run(const NetWalkOptions& options) {
    NetWalkResult result;
    auto say = [&](const std::string& line) {
        result.lines.push_back(line);
        if (options.out) {
            std::fprintf(options.out, "%s\n", line.c_str());
            std::fflush(options.out);
        }
    };
    auto fail = [&](const std::string& why) {
        if (result.error.empty()) result.error = why;
        say("netwalk: " + why);
        result.exitCode = 1;
    };
    std::vector<std::string> walks;
    NetWalkHeader header;
    if (!NetWalk_Split(options.walk, &walks, &result.error, &header)) {
        say("netwalk: " + result.error);
        result.exitCode = 2;
        return result;
    }
    const int players = static_cast<int>(walks.size());
    const bool lobby = !header.lobby.empty();
    result.results.assign(walks.size(), "");
    result.stages.assign(walks.size(), "");
    // Through the screens: each process's walk begins with its way into the game, on the lobby
    // line.
    if (lobby) {
        for (int k = 0; k < players; ++k) {
            std::string& walk = walks[static_cast<size_t>(k)];
            size_t at = 0;
            for (int line = 1; line < header.lobbyLine; ++line) at = walk.find('\n', at) + 1;
            walk.replace(at, walk.find('\n', at) - at,
                         NetWalk_LobbyStep(header, k, SessionName(), options.map, options.stageSeconds));
            std::string why;
            if (!Walk_Check(walk, &why)) {
                say("netwalk: process " + std::to_string(k) + ": " + why);
                result.error = why;
                result.exitCode = 2;
                return result;
            }
        }
    }

    // Where the profiles live: the kept directory, else a scratch one of this run.
    std::string scratch = (fs::temp_directory_path() / "gvnetwalk-XXXXXX").string();
    if (!mkdtemp(scratch.data())) {
        fail("no scratch directory");
        return result;
    }
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } cleanup{scratch};
    const std::string profiles = options.keepDir.empty() ? scratch : options.keepDir;

    std::string error;
    const std::string cache = LightCache(options.dataRoot, options.map, scratch + "/light", &error);
    if (cache.empty()) {
        fail("cannot start: " + error);
        return result;
    }

    uint16_t portBase = options.portBase;
    if (portBase == 0) {
        const char* base = std::getenv("GRAVENHOLT_NET_PORT_BASE");
        const long b = base ? std::strtol(base, nullptr, 10) : 0;
        portBase = b > 0 && b < 65000 ? static_cast<uint16_t>(b)
                                       : static_cast<uint16_t>(21000 + (std::random_device{}() % 600) * 16);
    }
    std::vector<std::pair<std::string, std::string>> passed;
    for (const std::string& entry : Plat_Environment()) {
        const size_t eq = entry.find('=');
        const std::string key = entry.substr(0, eq);
        if (key.compare(0, 11, "GRAVENHOLT_") == 0 && !RunnersOwn(key) && eq != std::string::npos)
            passed.emplace_back(key, entry.substr(eq + 1));
    }
    // On loopback every answer to a search comes within milliseconds, yet a shorter pass than a
    // LAN's is not taken: a search answer carries no check of its own, so under injected garbage a
    // mutated copy (a game's key or player count changed) stands in the games list until the next
    // pass, and shorter passes read several times as many of them (a joiner refused for a wrong key,
    // or waiting behind thousands of players). A caller's own value goes through.
    if (std::none_of(passed.begin(), passed.end(), [](const auto& kv) { return kv.first == "GRAVENHOLT_NET_SEARCH_MS"; }))
        passed.emplace_back("GRAVENHOLT_NET_SEARCH_MS", std::to_string(kSearchQuietMs));

    // The lobby server of an Internet lobby, on the port range the games search.
    std::vector<std::pair<std::string, std::string>> lobbyEnv;
    std::unique_ptr<GameProcesses> server;
    if (header.lobby == "internet") {
        const std::string tool =
            !options.tool.empty() ? options.tool : (fs::path(options.program).parent_path() / "gvtool").string();
        server = std::make_unique<GameProcesses>(tool, options.dataRoot, portBase);
        GameProcessSpec spec;
        spec.name = "the lobby server";
        spec.args = {"netserver", "-name", SessionName()};
        spec.profileDir = scratch + "/server";
        spec.env = passed;  // the faults, the trace and the searches as the games have them
        std::string why, found;
        say("netwalk: waiting for the lobby server " + SessionName());
        if (server->Start(spec, &why) != 0 || !server->WaitForLine(0, "server ", 30000, &why, &found, true)) {
            fail("the lobby server did not start: " + why);
            return result;
        }
        const size_t port = found.rfind(" port ");
        const std::string number = port == std::string::npos ? "" : found.substr(port + 6);
        say("netwalk: lobby server " + SessionName() + " on port " + number);
        lobbyEnv.emplace_back("GRAVENHOLT_NET_PEERS", "127.0.0.1:" + number);
    }

    GameProcesses run(options.program, options.dataRoot, portBase);
    // Through the screens every process starts at once and goes through its menus alongside the
    // others; joiner K presses JOIN GAME once the game shows K players (its lobby step's "after"),
    // so that process K holds the K-th player id (and the team slot the host hands out with it) and
    // a walk can name them. Two players without the screens start at once too: the joiner starts
    // while the host does and searches until the host's game is listed, and the host starts play
    // as soon as both are in. More players without the screens join one at a time, each once the
    // host counts the one before. A joiner that finds no game fails the run.
    const bool together = !lobby && players <= 2;
    // The run's processes in start order: which walk each plays, and how many of its lines are
    // printed; current[K] is walk K's process.
    std::vector<int> walkOf, current;
    std::vector<size_t> printed;
    auto start = [&](int k) {
        const std::string profile = profiles + "/" + std::to_string(k);
        std::error_code ec;
        fs::create_directories(profile + "/Addon", ec);
        if (!ec)
            fs::copy_file(cache, profile + "/Addon/" + fs::path(cache).filename().string(),
                          fs::copy_options::overwrite_existing, ec);
        const std::string walkFile = profile + "/netwalk.walk";
        std::ofstream(walkFile, std::ios::binary) << walks[static_cast<size_t>(k)];
        if (ec || !fs::exists(walkFile)) {
            fail("process " + std::to_string(k) + " cannot start: its profile " + profile + " cannot be written");
            return false;
        }
        GameProcessSpec spec;
        spec.name = "process " + std::to_string(k);
        spec.args = {"-nointro", k == 0 ? "-host" : "-join", SessionName(), "-name", "p" + std::to_string(k), options.map};
        if (lobby) spec.args = {"-nointro"};  // the main menu
        // Only this runner's copies obey a walk's decrees in a network game; the switch is one
        // that only a game built with the automation library takes.
        spec.args.push_back("-walkdecrees");
        spec.profileDir = profile;
        spec.env = passed;
        spec.errorsApart = true;
        if (header.addresses) {
            // The others' machines (its own it searches anyway), and the lobby server's.
            std::string peers;
            for (int other = 0; other < players; ++other)
                if (other != k) peers += (peers.empty() ? "" : ",") + std::string("127.0.0.") + std::to_string(other + 2);
            for (const auto& kv : lobbyEnv)
                if (kv.first == "GRAVENHOLT_NET_PEERS") peers += "," + kv.second;
            spec.env.emplace_back("GRAVENHOLT_NET_ADDRESS", "127.0.0." + std::to_string(k + 2));
            spec.env.emplace_back("GRAVENHOLT_NET_PEERS", peers);
        } else {
            spec.env.insert(spec.env.end(), lobbyEnv.begin(), lobbyEnv.end());
        }
        spec.env.insert(spec.env.end(), {{"GRAVENHOLT_HEADLESS", "1"},
                                         {"GRAVENHOLT_HEADLESS_DRAW", "0"},
                                         {"GRAVENHOLT_WALKTHROUGH", fs::absolute(walkFile).string()},
                                         {"GRAVENHOLT_WALKTHROUGH_LIMIT", "0"}});
        // Through the screens every player is in the host's session at its launch: it plays at once.
        if ((together || lobby) && k == 0) spec.env.emplace_back("GRAVENHOLT_NET_EXPECT_PLAYERS", std::to_string(players));
        std::string why;
        const int index = run.Start(spec, &why);
        if (index < 0) {
            fail("process " + std::to_string(k) + " cannot start: " + why);
            return false;
        }
        walkOf.push_back(k);
        printed.push_back(0);
        if (current.size() <= static_cast<size_t>(k)) current.resize(static_cast<size_t>(k) + 1, -1);
        current[static_cast<size_t>(k)] = index;
        return true;
    };

    auto pump = [&](int waitMs) {
        run.Read(waitMs);
        for (size_t i = 0; i < printed.size(); ++i) {
            const auto& lines = run.Lines(static_cast<int>(i));
            const size_t k = static_cast<size_t>(walkOf[i]);
            for (; printed[i] < lines.size(); ++printed[i]) {
                const std::string& line = lines[printed[i]];
                // Standard error (a trace, a sanitizer's report) is marked apart: a trace repeats
                // words of the log, which must not count as the log's, nor stand for its result.
                const bool fromErrors = run.FromErrors(static_cast<int>(i), printed[i]);
                std::string marked(1, '[');
                marked += std::to_string(k);
                marked += fromErrors ? " stderr] " : "] ";
                marked += line;
                say(marked);
                // A game built without the walk runner refuses the walk at once (and ends): the
                // run's answer is that, whatever its early end was already taken for.
                if (fromErrors && line.find("has no walk runner") != std::string::npos) {
                    result.error.clear();
                    fail(line);
                }
                if (fromErrors) continue;
                if (result.results[k].empty() && (IsResult(line) || IsCrash(line))) result.results[k] = line;
                if (lobby && line.rfind("lobby ", 0) == 0 && line.rfind("lobby kill limit ", 0) != 0 &&
                    result.stages[k] != "play")
                    result.stages[k] = line.substr(6);
                if (lobby && line.rfind("mission ", 0) == 0) result.stages[k] = "play";
            }
        }
    };
    const auto deadline = Clock::now() + std::chrono::seconds(options.boundSeconds);
    auto timeLeft = [&] { return Clock::now() < deadline; };

    // The host first: without the screens the others once its session is in play (two players
    // together, see above); through the screens all of them at once.
    if (!start(0)) return result;
    // Whether a log line of process i (its standard error left out) passes the test; the search
    // stops at the first that does.
    auto findInLog = [&](int i, const std::function<bool(const std::string&)>& test) {
        const auto& lines = run.Lines(i);
        for (size_t n = 0; n < lines.size(); ++n)
            if (!run.FromErrors(i, n) && test(lines[n])) return true;
        return false;
    };
    auto hostThere = [&] {
        return findInLog(current[0], [](const std::string& line) {
            return line.size() > 12 && line.compare(line.size() - 12, 12, " net state 6") == 0;
        });
    };
    bool started = true;
    if (lobby) {
        for (int k = 1; started && k < players; ++k) started = start(k);
        if (started && players > 1) say("netwalk: all " + std::to_string(players) + " processes started at the main menu");
    } else if (!together) {
        while (!hostThere() && result.results[0].empty() && !run.Ended(current[0]) && timeLeft()) pump(50);
        started = hostThere();
        if (!started)
            fail(!result.results[0].empty() ? "process 0's walk ended before its session in play"
                 : run.Ended(current[0])     ? "process 0 ended before its session in play"
                                             : "process 0 did not reach its session in play in " +
                                                   std::to_string(options.boundSeconds) + " s");
    }
    // The host's player count as last logged (its own player among them).
    auto hostCounts = [&] {
        int count = 0;
        const std::string tail = " net players ";
        findInLog(current[0], [&](const std::string& line) {
            if (const size_t at = line.rfind(tail); at != std::string::npos && line.find(' ') < at)
                count = std::atoi(line.c_str() + at + tail.size());
            return false;  // the last one counts
        });
        return count;
    };
    // The newcomer and the latecomer come later (below).
    const int firstPlayers = header.newcomer || !header.latecomer.empty() ? players - 1 : players;
    for (int k = 1; started && !lobby && k < firstPlayers; ++k) {
        if (!start(k)) {
            started = false;
            break;
        }
        // One at a time: the next joiner once the host counts this one. One that never gets in
        // holds the others up no longer than a join may take.
        const auto joinBy = Clock::now() + std::chrono::seconds(kJoinSeconds);
        while (!together && k + 1 < firstPlayers && hostCounts() < k + 1 && !run.Ended(current[0]) &&
               timeLeft() && Clock::now() < joinBy) {
            pump(50);
            if (run.Ended(current[static_cast<size_t>(k)])) break;
        }
    }
    // Every started walk to its result.
    bool newcomerDue = started && header.newcomer;
    bool latecomerDue = started && !header.latecomer.empty();
    auto waiting = [&] {
        if (newcomerDue || latecomerDue) return true;
        for (size_t k = 0; k < current.size(); ++k)
            if (result.results[k].empty() && !run.Ended(current[k])) return true;
        return false;
    };
    bool hostPlays = !together;
    // The forger: the runner's own member, once every first process is in.
    std::unique_ptr<NetForger> forger;
    bool forgerSaid = false;
    // Once the host kicked it, a second forger, from a new port of its machine, asks in again.
    std::unique_ptr<NetForger> rejoin;
    bool rejoinAnswered = false;
    if (started && header.forger) {
        setenv("GRAVENHOLT_NET_PORT_BASE", std::to_string(portBase).c_str(), 1);
        if (header.addresses) {
            // A machine of its own beside the processes', which it searches.
            std::string peers;
            for (int k = 0; k < players; ++k) peers += (k ? "," : "") + std::string("127.0.0.") + std::to_string(k + 2);
            const std::string own = "127.0.0." + std::to_string(players + 2);
            setenv("GRAVENHOLT_NET_ADDRESS", own.c_str(), 1);
            setenv("GRAVENHOLT_NET_PEERS", peers.c_str(), 1);
            say("netwalk: the forger plays from " + own);
        }
        forger = std::make_unique<NetForger>();
    }
    while (started && timeLeft()) {
        pump(50);
        if (forger && forger->Step(SessionName()) && forger->Rounds() == 1 && !forgerSaid) {
            forgerSaid = true;
            say("netwalk: the forger is in the game");
        }
        // The kicked forger's handle stays open meanwhile, so that the second one takes another port.
        if (forger && forger->Out() && !rejoin && !rejoinAnswered) {
            say("netwalk: the forger is out of the game; a new copy of it asks in again");
            rejoin = std::make_unique<NetForger>();
        }
        if (rejoin && !rejoinAnswered) {
            rejoin->Step(SessionName());
            if (rejoin->Joined()) {
                rejoinAnswered = true;
                rejoin.reset();  // it forges nothing
                fail("the forger's new copy was let in again after it was out");
            } else if (!rejoin->Failure().empty()) {
                rejoinAnswered = true;
                say("netwalk: the forger's new copy was refused: " + rejoin->Failure());
            }
        }
        if (newcomerDue && IsCrash(result.results[0]) &&
            findInLog(current[1], [](const std::string& l) { return l.find(" chat You have been elected host") != std::string::npos; })) {
            newcomerDue = false;
            say("netwalk: process " + std::to_string(players - 1) + " joins the new host");
            if (!start(players - 1)) {
                started = false;
                break;
            }
        }
        if (latecomerDue && findInLog(current[0], [&](const std::string& l) {
                const size_t chat = l.find(" chat ");
                return chat != std::string::npos && l.find(header.latecomer, chat) != std::string::npos;
            })) {
            latecomerDue = false;
            say("netwalk: process " + std::to_string(players - 1) + " comes late");
            if (!start(players - 1)) {
                started = false;
                break;
            }
        }
        if (!hostPlays) hostPlays = hostThere();
        if (!waiting()) break;
    }
    pump(0);
    if (forger) {
        if (!forger->Joined()) fail("the forger did not join: " + (forger->Failure().empty() ? std::string("no time") : forger->Failure()));
        else say("netwalk: the forger sent " + std::to_string(forger->Sent()) + " forgeries in " + std::to_string(forger->Rounds()) + " rounds");
        if (forger->Out() && !rejoinAnswered) fail("the forger's new copy had no answer before the walks ended");
        rejoin.reset();
        forger.reset();
    }
    if (started && latecomerDue)
        fail("process " + std::to_string(players - 1) + " never came: process 0 showed no chat line holding " +
             header.latecomer);
    if (started && newcomerDue)
        fail("process " + std::to_string(players - 1) + " never joined: process 0 did not crash or process 1 was not elected host");
    if (started && !hostPlays && result.results[0].empty())
        fail(run.Ended(current[0]) ? "process 0 ended before its session was in play"
                                   : "process 0 had no session in play after " + std::to_string(options.boundSeconds) + " s");
    std::vector<bool> endedFirst;  // ended before the runner ended it
    for (size_t i = 0; i < printed.size(); ++i) endedFirst.push_back(run.Ended(static_cast<int>(i)));
    const std::vector<int> codes = run.EndAll(kEndMs);
    // Each walk's process: its latest start.
    for (size_t k = 0; k < current.size(); ++k) result.codes.push_back(codes[static_cast<size_t>(current[k])]);
    pump(0);
    if (server) {
        const std::vector<int> serverCodes = server->EndAll(kEndMs);
        for (const std::string& line : server->Lines(0)) say("[server] " + line);
        if (serverCodes.empty() || serverCodes[0] != 0)
            fail("the lobby server ended with code " + std::to_string(serverCodes.empty() ? -1 : serverCodes[0]));
    }

    for (size_t k = 0; k < current.size(); ++k) {
        const std::string name = "process " + std::to_string(k);
        const std::string& r = result.results[k];
        const size_t i = static_cast<size_t>(current[k]);
        const int code = codes[i];
        // Short of play, the stage of the screens it gave up at.
        const std::string stage = lobby && result.stages[k] != "play"
                                      ? " at the lobby stage \"" + (result.stages[k].empty() ? std::string("start") : result.stages[k]) + "\""
                                      : "";
        if (r.rfind("stuck", 0) == 0) {
            fail(name + " stuck" + stage + ": " + r);
        } else if (r.empty()) {
            fail(name + " has no result" + stage +
                 (endedFirst[i] ? " (it ended with code " + std::to_string(code) + ")" : std::string()));
        } else if (k > 0 && (code == kExitJoinFailed || r.rfind("exit " + std::to_string(kExitJoinFailed) + " ", 0) == 0)) {
            // By its code, or by its result when the runner ended it before it was reaped.
            fail(name + " found no game to join: " + r);
        }
        // A signal it was not sent: any before the runner ended it, or the SIGKILL of one that did
        // not end on SIGTERM. A walk's crash step is the one SIGKILL asked for.
        const bool crashed = IsCrash(r);
        if (crashed && code != 128 + SIGKILL)
            fail(name + " was to crash but ended with code " + std::to_string(code));
        else if (!crashed && code > 128 && (endedFirst[i] || code != 128 + SIGTERM))
            fail(name + " ended by signal " + std::to_string(code - 128));
    }
    if (result.error.empty()) result.exitCode = 0;
    return result;
}

int NetWalkTool(int argc, char** argv) {
    if (argc < 5) return kNetWalkUsage;
    NetWalkOptions options;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "-keep") == 0 && i + 1 < argc) {
            options.keepDir = argv[++i];
        } else if (std::strcmp(argv[i], "-game") == 0 && i + 1 < argc) {
            options.program = argv[++i];

        } else {
            return kNetWalkUsage;
        }
    }
    std::ifstream file(argv[4], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "gvtool: cannot read the walkthrough %s\n", argv[4]);
        return 2;
    }
    options.walk.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    options.dataRoot = fs::absolute(argv[2]).string();
    options.map = argv[3];
    if (options.program.empty()) options.program = (fs::path(Plat_ExecutablePath()).parent_path() / "gravenholt").string();
    options.tool = Plat_ExecutablePath();  // this tool serves the lobby
    options.out = stdout;
    return NetWalk_Run(options).exitCode;
}

}  // namespace content
