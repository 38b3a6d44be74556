// The lobby server list, stepped pass by pass over a scripted server search: servers age out when
// they stop answering, the stored server (else the fastest) is preselected, the wait grows once
// the list settles, and a broken receive stops the list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lobby/lobbyclient.h"
#include "lobby/lobbyservers.h"
#include "net/netglobals.h"

namespace {

// State shared by the fake network calls below, since they are free functions with no context of
// their own; SetUp resets it for each test, and each test scripts results by writing to it and
// checks the list's calls by reading it.
struct Search {
    DpServerCallback callback = nullptr;
    void* context = nullptr;
    std::vector<uint32_t> timeouts;  // one per search started
    int startResult = kDpOk;
    int stops = 0;
    std::vector<int> receiveResults;  // answered in turn, then "nothing waiting"
    int receives = 0;
    int connectResult = kDpOk;
    std::vector<std::string> connects;
    uint16_t species = 0;
};
Search g_search;

// Reads follow receiveResults in order and then answer kDpNoMessage forever; every call counts,
// even past the script, so tests can count the list's reads. With {kDpOk}, the first read gets
// kDpOk and the second gets kDpNoMessage.
int Receive(DpHandle*, uint16_t*, uint16_t*, int, void*, uint32_t* size) {
    *size = 0;
    const size_t at = size_t(g_search.receives++);
    return at < g_search.receiveResults.size() ? g_search.receiveResults[at] : kDpNoMessage;
}
// The timeout and species are recorded even when the start fails; on failure the callback keeps
// its previous value, which Pass left null.
int EnumServersEx(DpHandle*, uint32_t timeout, uint16_t species, DpServerCallback callback, void* context) {
    g_search.timeouts.push_back(timeout);
    g_search.species = species;
    if (g_search.startResult != kDpOk) return g_search.startResult;
    g_search.callback = callback;
    g_search.context = context;
    return kDpOk;
}
// This records a stop of the running search; the connect test expects exactly one before
// connecting.
int EnumServers(DpHandle*, uint32_t, DpServerCallback, void*) {
    ++g_search.stops;
    g_search.callback = nullptr;
    return kDpOk;
}
int SetGameServerEx(DpHandle*, const char* name, uint16_t) {
    g_search.connects.push_back(name);
    return g_search.connectResult;
}

// Rows are kept as plain text, and every row's data must be 0. selected starts at -2 so a test can
// tell "never told" from the -1 the list sends when nothing is chosen.
class RecordingBox : public LobbyListBox {
public:
    void Clear() override { rows.clear(); }
    void Add(const std::string& text, uint32_t data) override {
        rows.push_back(text);
        EXPECT_EQ(data, 0u);
    }
    void Select(int row) override { selected = row; }
    std::vector<std::string> rows;
    int selected = -2;
};

struct Server {
    std::string name;
    int ping, players;
};

class LobbyServerListTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_search = Search{};
        NetLibCalls& calls = NetLib();
        calls.receive = Receive;
        calls.enumServersEx = EnumServersEx;
        calls.enumServers = EnumServers;
        calls.setGameServerEx = SetGameServerEx;
        // The fake records this as the search's species; the first test expects 77.
        Net_Globals().gameType = 77;
        servers.message = [this](const std::string& text) { messages.push_back(text); };
        // Only the address matters: a non-null handle that the fakes ignore.
        servers.Create(&box, reinterpret_cast<DpHandle*>(&handleTag), now);
    }
    void TearDown() override {
        servers.Destroy();
        LobbyClient_Reset();
    }
    // One pass: the timer's tick starts the search, the servers answer, the search ends.
    void Pass(const std::vector<Server>& answers) {
        // Advancing a whole tick makes Tick start a search, which the assertion below requires.
        now += LobbyServerList::kTickMs;
        servers.Tick(now);
        ASSERT_NE(g_search.callback, nullptr) << "a search runs";
        for (const Server& s : answers) {
            DpServerInfo info{};
            snprintf(info.name, sizeof info.name, "%s", s.name.c_str());
            info.ping = s.ping;
            info.players = s.players;
            g_search.callback(g_search.context, &info);
        }
        // A null info ends the search. The callback is cleared before the call, so the next Pass's
        // assertion holds only if its own tick started a fresh search.
        DpServerCallback end = g_search.callback;
        g_search.callback = nullptr;
        end(g_search.context, nullptr);
        EXPECT_FALSE(servers.passRunning);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const ServerEntry& e : servers.entries) names.push_back(e.name);
        return names;
    }

    int handleTag = 0;
    uint32_t now = 5000;
    RecordingBox box;
    LobbyServerList servers;
    std::vector<std::string> messages;
};

TEST_F(LobbyServerListTest, ASilentServerGoesAtTheEndOfItsTwentyFirstSilentPassOneStaleServerAPass) {
    Pass({{"Alpha", 40, 1}, {"Beta", 30, 2}, {"Gamma", 50, 0}});
    EXPECT_EQ(box.rows, (std::vector<std::string>{"Alpha   40 ms", "Beta   30 ms", "Gamma   50 ms"}));
    // Alpha and Gamma stay silent for twenty passes and are both still listed.
    for (int pass = 1; pass <= 20; ++pass) Pass({{"Beta", 31, 2}});
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"})) << "twenty silent passes";
    // On the 21st pass only Alpha goes, because at most one stale server leaves per pass; Gamma
    // goes on the next.
    Pass({{"Beta", 31, 2}});
    EXPECT_EQ(Names(), (std::vector<std::string>{"Beta", "Gamma"})) << "the 21st";
    EXPECT_EQ(box.rows, (std::vector<std::string>{"Beta   31 ms", "Gamma   50 ms"}));
    Pass({{"Beta", 31, 2}});
    EXPECT_EQ(Names(), (std::vector<std::string>{"Beta"})) << "the other stale server a pass later";
    // A server that answers again is fresh again.
    Pass({{"Beta", 31, 2}, {"Gamma", 20, 3}});
    for (int pass = 1; pass <= 20; ++pass) Pass({{"Beta", 31, 2}});
    EXPECT_EQ(Names(), (std::vector<std::string>{"Beta", "Gamma"}));
    EXPECT_EQ(g_search.species, 77) << "the game's species";
}

TEST_F(LobbyServerListTest, TheStoredServerIsSelectedOnceItAnswersElseTheFastestWalked) {
    Lobby_Client().serverName = "Beta";
    // "Betamax" only begins with the stored name "Beta", so it must not count as a match.
    Pass({{"Alpha", 40, 1}, {"Betamax", 10, 1}});
    EXPECT_FALSE(servers.HasSelection()) << "another server's name only begins with it";
    EXPECT_EQ(box.selected, -1);
    // The rows are Alpha, Betamax and Beta, so Beta is row 2 although it is the slowest.
    Pass({{"Alpha", 40, 1}, {"Beta", 90, 2}});
    EXPECT_EQ(servers.selected, 2);
    EXPECT_EQ(box.selected, 2);
    // A selection stays while servers come and go before it.
    Pass({{"Beta", 90, 2}, {"Zeta", 5, 0}});
    EXPECT_EQ(box.rows[size_t(box.selected)], "Beta   90 ms");

    // Without a stored name: the fastest of the servers walked.
    servers.Destroy();
    Lobby_Client().serverName.clear();
    servers.Create(&box, reinterpret_cast<DpHandle*>(&handleTag), now);
    EXPECT_TRUE(box.rows.empty());
    // Beta's 30 ms is the least of 80, 30 and 50, so its row (1) is preselected.
    Pass({{"Alpha", 80, 1}, {"Beta", 30, 2}, {"Gamma", 50, 0}});
    EXPECT_EQ(box.rows[size_t(box.selected)], "Beta   30 ms");
    // A user's choice is kept.
    servers.Select(2);
    Pass({{"Alpha", 80, 1}, {"Beta", 30, 2}, {"Gamma", 50, 0}});
    EXPECT_EQ(servers.selected, 2);
}

TEST_F(LobbyServerListTest, PassesWaitTenSecondsOnceFivePassesHadAnswers) {
    Pass({});
    Pass({});
    // The failing start is still recorded, so it adds a 2000 to the timeouts.
    g_search.startResult = kDpFailed;  // a search that fails at once ends its pass at once
    now += LobbyServerList::kTickMs;
    servers.Tick(now);
    EXPECT_FALSE(servers.passRunning);
    g_search.startResult = kDpOk;
    for (int pass = 1; pass <= 5; ++pass) Pass({{"Alpha", 40, 1}});
    EXPECT_EQ(servers.settleCount, 0);
    Pass({});
    Pass({});
    // The first eight waits cover two silent passes, one failed pass and five answered ones. The
    // ninth belongs to the silent pass that settles the list, and only the tenth search waits
    // 10000.
    const std::vector<uint32_t> want = {2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 10000};
    EXPECT_EQ(g_search.timeouts, want) << "silent and failed passes do not count; the pass after the fifth "
                                          "answered one settles the list";
    EXPECT_EQ(servers.enumTimeout, 10000u);
    EXPECT_EQ(servers.settleCount, -1);
}

TEST_F(LobbyServerListTest, TheTimerTicksEveryHundredMillisecondsAndStartsNoPassWhileOneRuns) {
    // 99 ms is short of one tick, so no search starts yet.
    servers.Timer(now + 99);
    EXPECT_TRUE(g_search.timeouts.empty());
    servers.Timer(now + 100);
    ASSERT_EQ(g_search.timeouts.size(), 1u);
    servers.Timer(now + 199);
    servers.Timer(now + 200);
    servers.Timer(now + 300);
    EXPECT_EQ(g_search.timeouts.size(), 1u) << "one pass at a time";
    // The ticks at +100, +200 and +300 each read until three empty reads, which gives 3 × 3 = 9;
    // the last two ticks start no search because one is running.
    EXPECT_EQ(g_search.receives, 9) << "three empty reads a tick";
    // This ends the search; +350 is no tick boundary after +300, so the next search comes at +400.
    g_search.callback(g_search.context, nullptr);
    servers.Timer(now + 350);
    EXPECT_EQ(g_search.timeouts.size(), 1u);
    servers.Timer(now + 400);
    EXPECT_EQ(g_search.timeouts.size(), 2u);
}

TEST_F(LobbyServerListTest, ABrokenReceiveStopsTheListUntilItIsMadeAgain) {
    // A message read resets the run of empty reads. Ok, none, Ok, then three nones makes six reads
    // in all.
    g_search.receiveResults = {kDpOk, kDpNoMessage, kDpOk, kDpNoMessage, kDpNoMessage, kDpNoMessage};
    Pass({{"Alpha", 40, 1}});
    EXPECT_EQ(g_search.receives, 6) << "messages are read and dropped until three empty reads in a row";
    // The reads already used are replayed as kDpOk, so the very next read, at index 6, gets
    // kDpServerLost.
    g_search.receiveResults.assign(size_t(g_search.receives), kDpOk);
    g_search.receiveResults.push_back(kDpServerLost);
    now += LobbyServerList::kTickMs;
    servers.Tick(now);
    EXPECT_EQ(messages, (std::vector<std::string>{"Problem with internet connection"}));
    EXPECT_FALSE(servers.timerRunning);
    const size_t searches = g_search.timeouts.size();
    for (int i = 1; i <= 5; ++i) servers.Timer(now + 100u * uint32_t(i));
    EXPECT_EQ(g_search.timeouts.size(), searches) << "the timer stays stopped";
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha"}));
    // Creating the list again restarts the timer; until then the old entries stay listed.
    servers.Create(&box, reinterpret_cast<DpHandle*>(&handleTag), now);
    servers.Timer(now + LobbyServerList::kTickMs);
    EXPECT_EQ(g_search.timeouts.size(), searches + 1);
}

TEST_F(LobbyServerListTest, ConnectingTakesTheSelectedRowsNameAndStoresIt) {
    EXPECT_FALSE(servers.ConnectSelected()) << "nothing selected";
    EXPECT_TRUE(g_search.connects.empty());
    Pass({{"Alpha", 40, 1}, {"Beta", 30, 2}});
    servers.Select(0);
    now += LobbyServerList::kTickMs;
    // A search is running, so connecting must stop it first.
    servers.Tick(now);  // a search runs
    g_search.connectResult = kDpFailed;
    EXPECT_FALSE(servers.ConnectSelected());
    EXPECT_EQ(messages, (std::vector<std::string>{"Cannot connect to server"}));
    EXPECT_EQ(g_search.stops, 1) << "the search stops first";
    EXPECT_FALSE(servers.passRunning);
    // A failed connect stores no server name.
    EXPECT_EQ(Lobby_Client().serverName, "");
    g_search.connectResult = kDpOk;
    EXPECT_TRUE(servers.ConnectSelected());
    // Row 0 is Alpha, and both attempts ask for it.
    EXPECT_EQ(g_search.connects, (std::vector<std::string>{"Alpha", "Alpha"}));
    EXPECT_EQ(Lobby_Client().serverName, "Alpha");
    EXPECT_EQ(messages.size(), 1u);
    // A row's name is its text up to the first blank; a text without one names nothing.
    const struct {
        const char* row;
        bool named;
        const char* name;
    } rows[] = {{"Alpha   40 ms", true, "Alpha"}, {"Alpha", false, ""}, {"", false, ""}, {" x", true, ""}};
    for (const auto& r : rows) {
        std::string name;
        EXPECT_EQ(LobbyServerList::RowName(r.row, &name), r.named) << r.row;
        EXPECT_EQ(name, r.name) << r.row;
    }
}

TEST_F(LobbyServerListTest, TextsForTheDialogAndScrolling) {
    const std::string longName(200, 'n');
    // Beta's ping of -1 is printed as it is. The 200-character name is kept only in part, so below
    // it is found by its first 127 characters.
    Pass({{"Alpha", 40, 1}, {"Beta", -1, 12}, {longName, 7, 3}});
    EXPECT_EQ(servers.PingText("Alpha"), "40");
    EXPECT_EQ(servers.PlayersText("Beta"), "12");
    EXPECT_EQ(servers.PingText("Beta"), "-1");
    EXPECT_EQ(servers.PingText("Gamma"), "");
    EXPECT_EQ(servers.PlayersText("Gamma"), "");
    EXPECT_EQ(servers.PlayersText(std::string(127, 'n')), "3") << "a name is kept to 127 characters";
    // After the cut, the long name matches its existing entry and adds none.
    Pass({{longName, 8, 4}});
    EXPECT_EQ(servers.entries.size(), 3u) << "the long name answers as the same server";
    // Scrolling up from 0 stays at 0; with three entries, scrolling down stops at 2.
    servers.ScrollUp();
    EXPECT_EQ(servers.top, 0);
    servers.ScrollDown();
    servers.ScrollDown();
    servers.ScrollDown();
    EXPECT_EQ(servers.top, 2);
    servers.ScrollUp();
    EXPECT_EQ(servers.top, 1);
}

}  // namespace
