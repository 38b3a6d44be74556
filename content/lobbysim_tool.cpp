#include "lobbysim_tool.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/filesys.h"
#include "core/zfs.h"
#include "lobby/lobbyclient.h"
#include "lobby/lobbyservers.h"
#include "lobby/lobbysettings.h"
#include "net/netglobals.h"
#include "platform/clock.h"
#include "platform/netlib/netlib.h"
#include "platform/paths.h"

namespace content {

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

// A decimal number of the whole word; false for anything else.
bool Number(const std::string& word, long max, long* out) {
    if (word.empty() || word.size() > 9) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    *out = std::strtol(word.c_str(), nullptr, 10);
    return *out <= max;
}

// The text after the first blank that follows position at, blanks skipped.
std::string RestAfter(const std::string& line, size_t at) {
    at = line.find(' ', at);
    if (at == std::string::npos) return "";
    at = line.find_first_not_of(' ', at);
    return at == std::string::npos ? "" : line.substr(at);
}

}  // namespace

bool ParseLobbySimRequest(int argc, char** argv, LobbySimRequest* out, std::string* error) {
    *out = LobbySimRequest{};
    if (argc < 1 || argv[0][0] == '-') {
        *error = "lobbysim: DATA (the data root) comes first";
        return false;
    }
    out->data = argv[0];
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            *error = "lobbysim: " + option + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        if (option == "-name") out->name = value;
        else if (option == "-script") out->script = value;
        else if (option == "-transport" && (value == "lan" || value == "internet")) out->internet = value == "internet";
        else if (option == "-transport") {
            *error = "lobbysim: -transport is lan or internet";
            return false;
        } else {
            *error = "lobbysim: unknown option " + option;
            return false;
        }
    }
    if (out->name.empty()) {
        *error = "lobbysim: -name NAME is missing";
        return false;
    }
    return true;
}

bool ParseLobbySimScript(const std::string& text, std::vector<LobbySimAction>* out, std::string* error) {
    out->clear();
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '#') continue;
        line = line.substr(first);
        std::istringstream words(line);
        std::string head, verb, argument;
        words >> head >> verb;
        auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(number) + ": " + why + ": " + line;
            return false;
        };
        LobbySimAction action;
        long value = 0;
        if (head == "until") {
            const std::string rest = RestAfter(line, line.find(verb));
            if (verb == "players") {
                if (!Number(rest, 64, &value) || value < 1) return fail("until players takes a count of 1 to 64");
                action.kind = LobbySimAction::UntilPlayers;
                action.players = static_cast<int>(value);
            } else if (verb == "line") {
                if (rest.empty()) return fail("until line takes a text");
                action.kind = LobbySimAction::UntilLine;
                action.text = rest;
            } else {
                return fail("until takes players N or line TEXT");
            }
        } else if (Number(head, 24L * 3600 * 1000, &value)) {
            action.atMs = static_cast<uint32_t>(value);
            if (verb == "say") {
                // The text as typed, blanks inside it kept.
                action.kind = LobbySimAction::Say;
                action.text = RestAfter(line, line.find("say"));
                if (action.text.empty()) return fail("say takes a text");
            } else if (verb == "quit") {
                if (words >> argument) return fail("quit takes nothing more");
                action.kind = LobbySimAction::Quit;
            } else {
                return fail("a timed action is say TEXT or quit");
            }
        } else {
            return fail("an action starts with milliseconds or until");
        }
        out->push_back(action);
    }
    return true;
}

namespace {

// What the run has printed and what it waits for.
struct SimState {
    FILE* out = nullptr;
    std::vector<std::string> lines;  // every chat-window line so far
};
SimState* g_sim = nullptr;

// The chat window: each write may hold several lines, each ended by "\r\n".
void ChatWrite(const std::string& text) {
    if (!g_sim) return;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        const size_t next = end == std::string::npos ? text.size() : end + 2;
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        std::fprintf(g_sim->out, "%s\n", line.c_str());
        g_sim->lines.push_back(line);
        at = next;
    }
    std::fflush(g_sim->out);
}

// The joined room, when the lobby has one.
const SessionEntry* JoinedRoom() {
    LobbySessionList& rooms = Lobby_Rooms();
    return rooms.joinedKey ? rooms.Find(rooms.joinedKey) : nullptr;
}

// The joined room is the one whose players are listed, its last listing saw every listed player
// and the local player is one of them: the count is the room's, not a passing state.
int SettledPlayers() {
    LobbySessionList& rooms = Lobby_Rooms();
    const SessionEntry* joined = JoinedRoom();
    if (!joined || rooms.roomState != 0 || rooms.selected < 0 ||
        rooms.selected >= static_cast<int>(rooms.entries.size()) || rooms.entries[static_cast<size_t>(rooms.selected)].get() != joined)
        return -1;
    const LobbyPlayerList& players = Lobby_RoomPlayers();
    if (players.enumerating) return -1;
    bool local = false;
    for (const PlayerEntry& e : players.entries) {
        if (!e.seen) return -1;
        local = local || e.id == Net_GetLocalPlayerId();
    }
    return local ? static_cast<int>(players.entries.size()) : -1;
}

bool Met(const LobbySimAction& action) {
    if (action.kind == LobbySimAction::UntilPlayers) return SettledPlayers() == action.players;
    for (const std::string& line : g_sim->lines)
        if (line.find(action.text) != std::string::npos) return true;
    return false;
}

std::string Describe(const LobbySimAction& action) {
    return action.kind == LobbySimAction::UntilPlayers ? "until players " + std::to_string(action.players)
                                                        : "until line " + action.text;
}

// What the lobby holds, for a wait that gave up: each room (key, players, "joined", "selected"),
// the room state and countdown, and each listed player ("?" when the last listing missed it).
std::string LobbyState() {
    const LobbySessionList& rooms = Lobby_Rooms();
    std::string text = "rooms";
    for (size_t i = 0; i < rooms.entries.size(); ++i) {
        const SessionEntry& e = *rooms.entries[i];
        text += ' ';
        text += std::to_string(e.Key()) + ":" + std::to_string(e.CurrentPlayers()) + "/" +
                std::to_string(e.MaxPlayers()) + (e.Key() == rooms.joinedKey ? " joined" : "") +
                (static_cast<int>(i) == rooms.selected ? " selected" : "");
    }
    text += "; state " + std::to_string(rooms.roomState) + " countdown " + std::to_string(rooms.mergeCountdown) +
            "; players";
    for (const PlayerEntry& e : Lobby_RoomPlayers().entries) {
        text += ' ';
        text += std::to_string(e.id) + ":" + e.name + (e.seen ? "" : "?");
    }
    return text + "; local " + std::to_string(Net_GetLocalPlayerId());
}

// The server list's rows go nowhere: the tool prints the servers once one is chosen.
class NoListBox : public LobbyListBox {
public:
    void Clear() override {}
    void Add(const std::string&, uint32_t) override {}
    void Select(int) override {}
};

// The Internet transport before the lobby: the server list, stepped by the poll's clock, until a
// server is chosen (the stored one once it answers, else the fastest) and connected to.
struct ServerChoice {
    NoListBox box;
    LobbyServerList servers;
    bool failed = false;
    bool toldWaiting = false;

    uint32_t began = 0;

    void Begin(DpHandle* handle, uint32_t now) {
        began = now;
        servers.message = [](const std::string& text) { std::fprintf(stderr, "lobbysim: %s\n", text.c_str()); };
        servers.Create(&box, handle, now);
    }
    // One step; true once the lobby may open.
    bool Step(uint32_t now, FILE* out) {
        servers.Timer(now);
        if (!servers.timerRunning) {  // a broken receive stops the list for good
            failed = true;
            return false;
        }
        if (!servers.HasSelection()) {
            // Said once the first pass is over (a pass's end starts the next at once).
            const uint32_t firstPass = LobbyServerList::kFirstWaitMs + 2 * LobbyServerList::kTickMs;
            if (!toldWaiting && now - began >= firstPass && !servers.entries.empty() &&
                !Lobby_Client().serverName.empty()) {
                toldWaiting = true;
                std::fprintf(stderr, "lobbysim: waiting for the stored server %s to answer\n",
                             Lobby_Client().serverName.c_str());
            }
            return false;
        }
        for (const ServerEntry& e : servers.entries)
            std::fprintf(out, "server %s ping %ld players %ld\n", e.name, static_cast<long>(e.ping),
                         static_cast<long>(e.players));
        std::string name;
        LobbyServerList::RowName(LobbyServerList::RowText(servers.entries[size_t(servers.selected)]), &name);
        std::fprintf(out, "connect %s\n", name.c_str());
        std::fflush(out);
        const bool connected = servers.ConnectSelected();
        failed = !connected;
        servers.Destroy();
        return connected;
    }
};

}  // namespace

int RunLobbySim(const LobbySimRequest& request, FILE* out) {
    std::vector<LobbySimAction> script;
    if (!request.script.empty()) {
        std::ifstream file(request.script);
        if (!file) {
            std::fprintf(stderr, "gvtool: lobbysim: cannot read the script %s\n", request.script.c_str());
            return 2;
        }
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        std::string error;
        if (!ParseLobbySimScript(text, &script, &error)) {
            std::fprintf(stderr, "gvtool: lobbysim: %s: %s\n", request.script.c_str(), error.c_str());
            return 2;
        }
    }
    Plat_SetDataRoot(request.data);
    if (!FileSys_TryStart(0)) {
        std::fprintf(stderr, "gvtool: lobbysim: %s\n", Zfs_LastError());
        return 2;
    }
    DpHandle* handle = nullptr;
    const char* transport = request.internet ? "dll\\winet.dll" : "dll\\wlan.dll";
    if (const int result = NetLib().create(&handle, transport, nullptr, nullptr); result != kDpOk) {
        std::fprintf(stderr, "gvtool: lobbysim: the network transport did not start (%d)\n", result);
        Data_Close();
        return 2;
    }
    SimState state;
    state.out = out;
    g_sim = &state;
    Net_SetSessionHandle(handle);
    Lobby_Client().chat = ChatWrite;
    auto beginLobby = [&](int transportNumber) {
        // With no lobby screen, what it would show in message boxes is traced and a password is
        // never typed, so a private room stays closed.
        Lobby_Begin(handle, transportNumber, request.name.c_str());
    };
    constexpr int kLan = 5, kInternet = 3;
    ServerChoice choice;
    const uint32_t start = Plat_Milliseconds();
    bool lobbyOpen = !request.internet;
    if (request.internet) {
        NetDef_Load();
        Lobby_Client().serverName = NetDef_Globals().gameServer;
        choice.Begin(handle, start);
    } else {
        beginLobby(kLan);
    }
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    int code = 0;
    uint32_t stepStart = start, nextPoll = start;
    size_t step = 0;
    bool leaving = false;
    while (!leaving && !g_stop) {
        const uint32_t now = Plat_Milliseconds();
        if (!lobbyOpen) {
            lobbyOpen = choice.Step(now, out);
            if (choice.failed) {
                code = 1;
                break;
            }
            if (lobbyOpen) beginLobby(kInternet);
        } else {
            Lobby_Poll(now);
        }
        LobbyClientState& client = Lobby_Client();
        if (client.roomLost) {
            // As the lobby's dialog does: the room went (its maker left as this copy came into it,
            // as rooms merge), which the chat says; the lobby is already seeking a room again.
            client.roomLost = false;
            ChatWrite(Net_Text("lost_room_connect", "Lost connection to current room.") + "\r\n");
        }
        if (client.hostSilent || client.modemSilent) {
            if (client.hostSilent) std::fprintf(stderr, "lobbysim: the server was lost (%d)\n", kDpServerLost);
            else std::fprintf(stderr, "lobbysim: the session was lost (%d)\n", kDpSessionLost);
            code = 1;
            break;
        }
        while (step < script.size() && !leaving) {
            const LobbySimAction& action = script[step];
            if (action.kind == LobbySimAction::UntilPlayers || action.kind == LobbySimAction::UntilLine) {
                if (!Met(action)) {
                    if (now - stepStart >= kLobbySimWaitMs) {
                        std::fprintf(stderr, "lobbysim: gave up waiting: %s; %s\n", Describe(action).c_str(),
                                     LobbyState().c_str());
                        code = 1;
                        leaving = true;
                    }
                    break;
                }
            } else {
                if (now - start < action.atMs) break;
                if (action.kind == LobbySimAction::Quit) {
                    leaving = true;
                } else {
                    std::string entry = action.text;
                    Lobby_ChatCommand(Lobby_Client().chat, entry, handle, Net_GetLocalPlayerId(), request.name.c_str(),
                                      Lobby_RoomPlayers());
                }
            }
            ++step;
            stepStart = now;
        }
        if (leaving) break;
        nextPoll += kLobbySimPollMs;
        const uint32_t after = Plat_Milliseconds();
        if (static_cast<int32_t>(nextPoll - after) > 0) Plat_Sleep(nextPoll - after);
        else nextPoll = after;  // a late poll does not make the next ones come faster
    }

    const SessionEntry* joined = JoinedRoom();
    std::fprintf(out, joined ? "room %s\n" : "room\n", joined ? joined->Name().c_str() : "");
    for (const PlayerEntry& e : Lobby_RoomPlayers().entries) std::fprintf(out, "player %s\n", e.name.c_str());
    std::fflush(out);
    Lobby_Client().chat = nullptr;
    g_sim = nullptr;
    choice.servers.Destroy();  // a search still running would call back after the handle is gone
    Net_CloseNow();
    Net_SetSessionHandle(nullptr);
    NetLib().destroy(handle, 0);
    Data_Close();
    return code;
}

}  // namespace content
