// The lobby servers of the Internet transport as a list without a screen: every server that
// answers the library's server search, with its round trip and player count, kept fresh by the
// list's own 100 ms timer; the last server used (else the fastest) is preselected, and the chosen
// one is connected to before the rooms and games lobby opens. The connection set-up screen draws
// the rows and passes the clock in.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lobby/lobbycontrols.h"
#include "lobby/lobbylistbox.h"
#include "platform/netlib/netlib.h"

class LobbyServerList {
public:
    static constexpr uint32_t kTickMs = 100;
    static constexpr uint32_t kFirstWaitMs = 2000;    // a pass's wait for answers at first
    static constexpr uint32_t kSettledWaitMs = 10000;  // once the list has settled
    static constexpr int kSettlePasses = 5;
    static constexpr int kAnsweredAge = 20;  // passes a server stays listed without answering, plus one

    LobbyServerList() = default;
    LobbyServerList(const LobbyServerList&) = delete;
    LobbyServerList& operator=(const LobbyServerList&) = delete;
    ~LobbyServerList();

    // Empties the rows and the flags and starts the 100 ms timer.
    void Create(LobbyListBox* box, DpHandle* handle, uint32_t now);
    // Stops the timer and the server search and forgets every server.
    void Destroy();
    // The timer: runs Tick once the 100 ms are up.
    void Timer(uint32_t now);
    // One step: drains the library (a receive failure shows "Problem with internet connection" and
    // stops the timer until the list is made again), starts a pass when none runs, restarts the
    // timer.
    void Tick(uint32_t now);
    bool HasSelection() const { return selected >= 0; }
    // Connects the transport to the selected row's server (the row's text up to its first blank):
    // false without a selection or a blank, and, after "Cannot connect to server", when the
    // server refused. The name becomes the stored server.
    bool ConnectSelected();
    // "%d" of the server's round trip or players; "" for a name not listed.
    std::string PingText(const std::string& name) const;
    std::string PlayersText(const std::string& name) const;
    // The top row one up (never above the first) or one down.
    void ScrollUp();
    void ScrollDown();
    // The user's choice of a row (-1: none).
    void Select(int row);

    // "NAME   PING ms".
    static std::string RowText(const ServerEntry& server);
    // The row's text up to its first blank; false when it has none.
    static bool RowName(const std::string& row, std::string* name);

    // A message box (the screen's); unset: nothing is shown.
    std::function<void(const std::string& text)> message;

    LobbyListBox* box = nullptr;
    DpHandle* handle = nullptr;
    std::vector<ServerEntry> entries;  // one row each, in this order
    int selected = -1;
    int top = 0;
    uint32_t enumTimeout = kFirstWaitMs;
    int settleCount = kSettlePasses;
    bool passRunning = false;
    bool answered = false;
    bool timerRunning = false;
    uint32_t due = 0;

private:
    static void OnServer(void* context, const DpServerInfo* server);
    void Report(const DpServerInfo& server);
    void EndPass();
    void Remove(size_t index);
    void Refill() const;
};
