/*
 * Keeps a list of game servers found by repeated searches through the network library, with each
 * server's ping and player count, and mirrors it into a list box. Create arms a timer that Timer
 * checks. Each Tick drains the handle's incoming messages and, when no search is running, ages
 * every entry and starts one. That search's OnServer callback feeds Report once per server and
 * EndPass at its end. A server that stops answering keeps ageing until EndPass drops it, and after
 * enough answered passes the searches wait longer. ConnectSelected ends searching and sets the
 * library's server by the selected row's name.
 */
#include "lobby/lobbyservers.h"

#include <algorithm>
#include <cstdio>

#include "lobby/lobbyclient.h"
#include "lobby/lobbysettings.h"
#include "net/netglobals.h"

namespace {

constexpr uint32_t kReceiveBuffer = 300;
// Draining stops after three reads in a row find no message; any message read resets the count.
constexpr int kEmptyReadsToStop = 3;

}  // namespace

LobbyServerList::~LobbyServerList() {
    // A search still running would call back into a list that is gone.
    if (passRunning) Destroy();
}

void LobbyServerList::Create(LobbyListBox* listBox, DpHandle* library, uint32_t now) {
    box = listBox;
    handle = library;
    entries.clear();
    selected = -1;
    top = 0;
    enumTimeout = kFirstWaitMs;
    settleCount = kSettlePasses;
    passRunning = answered = false;
    timerRunning = true;
    due = now + kTickMs;
    Refill();
}

void LobbyServerList::Destroy() {
    timerRunning = false;
    if (handle) NetLib().enumServers(handle, 0, nullptr, nullptr);
    passRunning = false;
    entries.clear();
    selected = -1;
    top = 0;
    Refill();
}

void LobbyServerList::Timer(uint32_t now) {
    // The signed difference keeps the check right across counter wrap: with due 0xFFFFFFF0 and now
    // 0x10 the difference is 0x20, so the tick runs.
    if (timerRunning && static_cast<int32_t>(now - due) >= 0) Tick(now);
}

void LobbyServerList::Tick(uint32_t now) {
    // The timer stays off until the end of the tick, so a receive error returns with no further
    // ticks armed.
    timerRunning = false;
    const NetLibCalls& calls = NetLib();
    // What the library holds for this handle is of no use here; the server answers come through
    // the search's callback, which these reads run.
    for (int empty = 0; empty < kEmptyReadsToStop;) {
        uint8_t buffer[kReceiveBuffer];
        uint16_t from = 0, to = 0;
        uint32_t size = sizeof buffer;
        const int result = calls.receive(handle, &from, &to, 0, buffer, &size);
        if (result == kDpNoMessage) {
            ++empty;
        } else if (result == kDpOk) {
            empty = 0;
        } else {
            if (message) message(Net_ErrorText("problem_internet", "Problem with internet connection"));
            return;
        }
    }
    if (!passRunning) {
        for (ServerEntry& entry : entries) --entry.age;
        passRunning = true;
        answered = false;
        // A search that fails to start ends its pass at once, so selection and settling still run.
        if (calls.enumServersEx(handle, enumTimeout, Net_Globals().gameType, OnServer, this) != kDpOk) EndPass();
    }
    timerRunning = true;
    due = now + kTickMs;
}

void LobbyServerList::OnServer(void* context, const DpServerInfo* server) {
    auto* list = static_cast<LobbyServerList*>(context);
    if (server) list->Report(*server);
    else list->EndPass();
}

void LobbyServerList::Report(const DpServerInfo& server) {
    // The name as a row keeps it: at most 127 characters.
    const ServerEntry row = LobbyRow_Server(server.name, server.ping, server.players);
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const ServerEntry& e) { return std::string(e.name) == row.name; });
    if (it == entries.end()) {
        entries.push_back(row);
    } else {
        it->ping = row.ping;
        it->players = row.players;
        // An answering server's age is reset, so it survives the decrements of later passes.
        it->age = kAnsweredAge;
    }
    answered = true;
    Refill();
}

void LobbyServerList::EndPass() {
    // One stale server goes a pass; the fastest of those walked before it is the best.
    int best = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Only the first entry with a negative age is removed in a pass, and the walk stops there.
        if (entries[i].age < 0) {
            Remove(i);
            break;
        }
        if (best < 0 || entries[i].ping < entries[size_t(best)].ping) best = int(i);
    }
    if (selected < 0) {
        const std::string& stored = Lobby_Client().serverName;
        if (!stored.empty()) {
            for (size_t i = 0; i < entries.size() && selected < 0; ++i)
                if (RowText(entries[i]).rfind(stored + " ", 0) == 0) selected = int(i);
        } else {
            selected = best;
        }
    }
    // This check runs before the decrement, so the longer wait starts on the pass after the count
    // reaches zero. Setting -1 keeps both branches from running again.
    if (settleCount == 0) {
        settleCount = -1;
        enumTimeout = kSettledWaitMs;
    }
    if (settleCount > 0 && answered) --settleCount;
    passRunning = false;
    Refill();
}

void LobbyServerList::Remove(size_t index) {
    entries.erase(entries.begin() + std::ptrdiff_t(index));
    if (selected == int(index)) selected = -1;
    else if (selected > int(index)) --selected;
    // Keeps the first shown row inside the shortened list; an empty list gives 0.
    top = std::clamp(top, 0, std::max(0, int(entries.size()) - 1));
}

bool LobbyServerList::ConnectSelected() {
    if (selected < 0 || size_t(selected) >= entries.size()) return false;
    std::string name;
    if (!RowName(RowText(entries[size_t(selected)]), &name)) return false;
    const NetLibCalls& calls = NetLib();
    // The search call with no callback and the EndPass come before the server is set, so the list
    // has left its pass by then.
    calls.enumServers(handle, 0, nullptr, nullptr);
    EndPass();
    if (calls.setGameServerEx(handle, name.c_str(), Net_Globals().gameType) != kDpOk) {
        if (message) message(Net_ErrorText("cannot_connect_server", "Cannot connect to server"));
        return false;
    }
    // The name is kept only on success; EndPass uses it to preselect this server in later lists.
    Lobby_Client().serverName = name;
    return true;
}

std::string LobbyServerList::PingText(const std::string& name) const {
    for (const ServerEntry& e : entries)
        if (name == e.name) return std::to_string(e.ping);
    return "";
}

std::string LobbyServerList::PlayersText(const std::string& name) const {
    for (const ServerEntry& e : entries)
        if (name == e.name) return std::to_string(e.players);
    return "";
}

void LobbyServerList::ScrollUp() {
    top = std::max(0, top - 1);
    Refill();
}

void LobbyServerList::ScrollDown() {
    top = std::min(top + 1, std::max(0, int(entries.size()) - 1));
    Refill();
}

void LobbyServerList::Select(int row) {
    // Any row outside the entries clears the selection.
    selected = row >= 0 && size_t(row) < entries.size() ? row : -1;
    Refill();
}

std::string LobbyServerList::RowText(const ServerEntry& server) {
    char text[sizeof server.name + 32];
    // RowName later takes the text up to the first blank as the server name.
    std::snprintf(text, sizeof text, "%s   %ld ms", server.name, static_cast<long>(server.ping));
    return text;
}

bool LobbyServerList::RowName(const std::string& row, std::string* name) {
    const size_t blank = row.find(' ');
    if (blank == std::string::npos) return false;
    *name = row.substr(0, blank);
    return true;
}

void LobbyServerList::Refill() const {
    if (!box) return;
    box->Clear();
    for (const ServerEntry& e : entries) box->Add(RowText(e), 0);
    box->Select(selected);
}
