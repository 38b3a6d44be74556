#include "lobby/lobbyclient.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/debug.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbysettings.h"
#include "net/netchat.h"
#include "net/netglobals.h"
#include "platform/netlib/netlib.h"
#include "platform/statereset.h"

namespace {

constexpr int kNoticeIdAt = 2, kNoticeNameAt = 16;
constexpr uint32_t kRoomAutomatic = 2;
constexpr int kDescNameAt = 23, kDescNameSize = 32, kDescAttributeAt = 79, kDescSpeciesAt = 13;

// Everything the lobby client holds, as the program starts.
struct LobbyClientModule {
    LobbyClientState state;
    LobbySessionList rooms{true}, games{false};
    LobbyPlayerList roomPlayers, gamePlayers;
};
LobbyClientModule g_client;

void Line(const std::string& text) {
    if (g_client.state.chat) g_client.state.chat(text + "\r\n");
}

// The listed name; a player the room's listing has not reached yet (it lags the library by up to
// two polls) is named by the library, so a newcomer's first line does not come without a name.
std::string NameOf(uint16_t id) {
    if (const PlayerEntry* e = g_client.roomPlayers.Find(id)) return e->name;
    char name[kDpMaxName + 1] = {};
    DpHandle* handle = Net_GetSessionHandle();  // the session the messages come from, as the file check's
    if (handle && NetLib().getPlayerName(handle, id, name, sizeof name) == kDpOk) return name;
    return "";
}

// A chat text of the message's length, whatever terminator it carries or lacks.
std::string ChatText(const uint8_t* data, int size) {
    return Chat_Printable(reinterpret_cast<const char*>(data + 2), size > 2 ? static_cast<size_t>(size - 2) : 0);
}

// "<" prefix name "> " text, built by appending.
std::string Bracketed(const char* prefix, const char* name, const std::string& text) {
    std::string line(1, '<');
    line.append(prefix).append(name).append("> ").append(text);
    return line;
}

// Bytes that are not printable show as '?': a zero would end the line early.
void Dropped(const uint8_t* data, int size) {
    auto shown = [&](int i) { return i < size && data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '?'; };
    Debug_Trace("lobby: a %c%c of %d bytes dropped\n", shown(0), shown(1), size);
}

void LeaveRoom() {
    Net_CloseNow();
    g_client.rooms.Reset();
}

// Orders only a room's host gives: a kick, the game's start, the host's notices.
bool HostsWord(char a, char b) {
    static constexpr const char* kHosts[] = {"KK", "AK", "GS", "KS", "AS", "LS", "US"};
    for (const char* code : kHosts)
        if (a == code[0] && b == code[1]) return true;
    return false;
}

bool RoomHasAHost() {
    uint8_t desc[kDpDescSize] = {};
    uint32_t size = sizeof desc;
    if (NetLib().getSessionDesc(g_client.state.handle, desc, &size) != kDpOk) return false;
    const bool automatic = (Bytes_U32(desc + kDescAttributeAt) & kRoomAutomatic) != 0;
    return !((desc[kDpDescFlags] & kDpLobbyRoom) && (automatic || (desc[kDpDescFlags] & kDpServerRoom)));
}

void Notice(const uint8_t* data, int size) {
    const char a = static_cast<char>(data[0]), b = static_cast<char>(data[1]);
    if (a != 'd') return;
    if (b == '1' || b == '2') {
        if (!Lobby_SystemMessagesShown()) return;
        // A player coming into a room hears of everyone already in it as the library lists them
        // to him, each as a "d1". Ids rise as players come: one below this player's own was
        // there first, and "enters" would be false. (Before this player has its id, nobody is
        // said to enter: it is not in the room yet.)
        if (b == '1' && size >= kNoticeIdAt + 2 && Bytes_U16(data + kNoticeIdAt) < Net_GetLocalPlayerId()) return;
        // The name only when the notice holds byte 16 and a terminator within it.
        if (size <= kNoticeNameAt) return Dropped(data, size);
        const char* name = reinterpret_cast<const char*>(data + kNoticeNameAt);
        const size_t room = static_cast<size_t>(size - kNoticeNameAt);
        if (strnlen(name, room) == room) return Dropped(data, size);
        Line(Net_Text("player_named", "<system>") + " " + name + " " +
             (b == '1' ? Net_Text("entered_room", "enters") : Net_Text("left_room", "leaves")));
    } else if (b == '7') {
        // The library names a new master whenever the old one leaves; in a room nobody hosts
        // (an automatic or a server room) that is no news for the player, who hosts nothing.
        if (RoomHasAHost()) Line(Net_Text("you_are_host", "<system> You are now the host"));
    } else if (b == '9') {
        // The library could keep the room under no one (its maker left, and whoever was chosen
        // next left too, as players go off to a game one after another): the room is gone, not
        // the link. Closed here, the lobby searches again and finds or makes a room; the lost
        // session the library reports next is then never read as a silent modem.
        g_client.state.roomLost = true;
        LeaveRoom();
    }
}

}  // namespace

LobbyClientState& Lobby_Client() { return g_client.state; }
LobbySessionList& Lobby_Rooms() { return g_client.rooms; }
LobbySessionList& Lobby_Games() { return g_client.games; }
LobbyPlayerList& Lobby_RoomPlayers() { return g_client.roomPlayers; }
LobbyPlayerList& Lobby_GamePlayers() { return g_client.gamePlayers; }

void Lobby_RoomMessage(uint16_t from, const uint8_t* data, int size) {
    if (!data) return;
    if (size < 2) return Dropped(data, size);
    if (from == 0) return Notice(data, size);
    const char a = static_cast<char>(data[0]), b = static_cast<char>(data[1]);
    // A kick, the game's start and the host's notices are the room's host's; a room nobody hosts
    // (an automatic or a server room) takes them from no one.
    if (HostsWord(a, b) && !(RoomHasAHost() && from == Lobby_LowestPlayer(g_client.state.handle, g_client.roomPlayers))) {
        Debug_Trace("lobby: a %c%c of %d bytes from %u dropped: only the room's host gives it\n", a, b, size,
                    static_cast<unsigned>(from));
        return;
    }
    const bool muted = g_client.roomPlayers.IsMuted(from);
    if (a == 'P' && b == 'C') {
        const std::string text = ChatText(data, size);
        if (Lobby_FileCheck(g_client.state.chat, NameOf(from).c_str(), text, Net_GetSessionHandle(), Net_GetLocalPlayerId())) return;
        if (!muted) Line(Bracketed("", NameOf(from).c_str(), text));
    } else if (a == 'p' && b == 'S') {
        if (!muted) Line(Bracketed((Net_Text("from_message", "From") + ": ").c_str(), NameOf(from).c_str(), ChatText(data, size)));
    } else if (a == 'A' && b == 'K') {
        Line(Net_Text("autokick_room", "You have been auto-kicked from the room"));
        LeaveRoom();
    } else if (a == 'K' && b == 'K') {
        Line(Net_Text("kick_room", "You have been kicked out of the room"));
        g_client.rooms.MarkKicked();
        LeaveRoom();
    } else if (a == 'G' && b == 'S') {
        g_client.state.gameStarted = true;
        LeaveRoom();
    } else if ((a == 'A' || a == 'K') && b == 'S') {
        if (!Lobby_SystemMessagesShown()) return;
        if (size < 4) return Dropped(data, size);
        const std::string kicked = NameOf(Bytes_U16(data + kNoticeIdAt));
        Line(a == 'A' ? Net_FillPattern(Net_Text("host_autokicked", "Host auto-kicked player %s"), kicked)
                      : Net_FillPattern(Net_Text("host_kicked", "Host kicked player %s"), kicked));
    } else if (a == 'L' && b == 'S') {
        if (Lobby_SystemMessagesShown()) Line(Net_Text("host_locked", "Host locked the game"));
    } else if (a == 'U' && b == 'S') {
        if (Lobby_SystemMessagesShown()) Line(Net_Text("host_unlocked", "Host unlocked the game"));
    }
}

void Lobby_PollMessages(DpHandle* handle) {
    if (!handle) return;
    uint8_t buffer[1024];
    for (int empty = 0; empty < 3;) {
        uint16_t from = 0, to = 0;
        uint32_t size = sizeof buffer;
        const int result = NetLib().receive(handle, &from, &to, 0, buffer, &size);
        if (result == kDpNoMessage) {
            ++empty;
            continue;
        }
        if (result == kDpSessionLost) {
            // The room went while this machine was still coming into it (its maker left it, or
            // merged into another room, as many players arrived at once): the next search finds
            // or makes the room again. Once in, a lost session is the link's.
            if (g_client.rooms.roomState >= 5 && g_client.rooms.roomState <= 7) {
                Debug_Trace("lobby: the room went before this player was in it: searching again\n");
                LeaveRoom();
                return;
            }
            g_client.state.modemSilent = true;
            return;
        }
        if (result == kDpServerLost) {
            g_client.state.hostSilent = true;
            return;
        }
        if (result != kDpOk) {
            ++empty;  // ignored, but a library that keeps failing does not hold the poll
            continue;
        }
        empty = 0;
        Lobby_RoomMessage(from, buffer, static_cast<int>(size < sizeof buffer ? size : sizeof buffer));
        if (g_client.state.roomLost) return;
    }
}

void LobbyClient_Reset() {
    g_client = LobbyClientModule{};  // the lists forget any list box they fed
    NetLib_Restore();
}
GV_STATE_RESET(State, LobbyClient_Reset);

namespace {

constexpr int kRoomMaxPlayers = 30;
constexpr uint8_t kRoomFlags = 0x51;

// Callbacks of the library; each may run from any later call, so each reads the state it finds.
void OnRoomJoined(void* context, const uint8_t* desc) {
    LobbySessionList& rooms = *static_cast<LobbySessionList*>(context);
    if (desc) {
        rooms.roomState = 6;
        return;
    }
    rooms.Reset();
    // A private room's host refused the password, or the room runs another version: the player
    // is told; any other failure searches on as before.
    const int why = NetLib().openFailure ? NetLib().openFailure(g_client.state.handle) : 0;
    if (why == kDpBadPassword || why == kDpOtherVersion || why == kDpKickedOut)
        rooms.Error(Net_JoinFailureText(g_client.state.handle, "cannot_join", "Could not join"));
}

void OnRoomCreated(void*, const uint8_t* desc) {
    if (!desc) return g_client.rooms.Reset();
    g_client.rooms.roomState = 6;
    // The room is reported, selected and joined, and the chat starts empty.
    g_client.rooms.Report(desc);
    for (size_t i = 0; i < g_client.rooms.entries.size(); ++i)
        if (g_client.rooms.entries[i]->Key() == Bytes_U16(desc + kDpDescKey)) g_client.rooms.Select(static_cast<int>(i));
    g_client.rooms.joinedKey = Bytes_U16(desc + kDpDescKey);
    if (g_client.rooms.chat) g_client.rooms.chat->Clear();
    if ((Bytes_U32(desc + kDescAttributeAt) & kRoomAutomatic) != 0) {
        g_client.rooms.mergeCountdown = 1;
        g_client.rooms.bestKey = 0;
        g_client.rooms.bestDistance = 0x7FFF;
        g_client.rooms.pendingMerge = true;
    }
    if (desc[kDpDescFlags] & kDpServerRoom)
        Line(Net_Text("system_server", "<system> You are on server ") + ": " + g_client.state.serverName);
}

void OnPlayerCreated(void*, uint16_t id) {
    // An answer for a room this lobby has already left (its session closed with the creation
    // pending) belongs to no room: the session now open may be another's.
    if (g_client.rooms.roomState != 7) return;
    Net_SetLocalPlayerId(id);
    Lobby_OnPlayerCreated(id);
    if (id != kDpNoPlayer) {
        Lobby_KeepGivenName(g_client.state.handle, id);
        g_client.rooms.roomState = 8;
        return;
    }
    // The room joined has no place for this player, or went while it was being made there (its
    // maker left to create a game): without a player the room is no room. The session is left,
    // so that its loss, which the library reports next, is not taken for the link's.
    Debug_Trace("lobby: no player was made in the room joined: searching again\n");
    LeaveRoom();
}

// The joined room as the library holds it now: its report came at the start of the pass, and a
// player may have joined since.
void RefreshJoinedRoom() {
    SessionEntry* joined = g_client.rooms.joinedKey ? g_client.rooms.Find(g_client.rooms.joinedKey) : nullptr;
    uint8_t desc[kDpDescSize] = {};
    uint32_t size = sizeof desc;
    if (!joined || NetLib().getSessionDesc(g_client.state.handle, desc, &size) != kDpOk || size < kDpDescSize ||
        Bytes_U16(desc + kDpDescKey) != g_client.rooms.joinedKey)
        return;
    std::memcpy(joined->desc, desc, kDpDescSize);
    g_client.rooms.Refill();
}

// Only the search the lobby waits for is read. A search still running as the player goes to a
// game (its answers are run by the staging room's reads of the handle) or one the lobby gave up
// would otherwise end a pass of lists the lobby has cleared: the room left for the game, reported
// once more, scores as the room to go back to, and joining it closes the game just made or joined.
void OnSession(void* context, const uint8_t* desc) {
    if (g_client.state.sessionStep != kLobbySessionsRunning ||
        reinterpret_cast<uintptr_t>(context) != g_client.state.sessionSearch)
        return;
    if (!desc) {
        RefreshJoinedRoom();
        g_client.games.EndPass();
        g_client.rooms.EndPass();
        g_client.state.sessionStep = kLobbySessionsDone;
        return;
    }
    if (desc[kDpDescFlags] & kDpLobbyRoom) g_client.rooms.Report(desc);
    else g_client.games.Report(desc);
}

void OnPlayer(void*, const DpPlayerRecord* player) {
    const bool room = g_client.state.playerStep == kLobbyPlayersInRoom;
    const bool game = g_client.state.playerStep == kLobbyPlayersInGame;
    if (!room && !game) return;  // an answer from an enumeration the lobby no longer waits for
    LobbyPlayerList& list = room ? g_client.roomPlayers : g_client.gamePlayers;
    if (player && player->id != kDpNoPlayer) return list.Report(*player);
    g_client.state.playerStep = room ? kLobbyRoomPlayersDone : kLobbyGamePlayersDone;
    list.EndPass();
}

// One step of the player enumeration: the selected room's players, then the selected game's.
void PlayerStep() {
    const int step = g_client.state.playerStep;
    if (step != kLobbyRoomPlayersDone && step != kLobbyGamePlayersDone) return;
    const bool game = step == kLobbyRoomPlayersDone;
    LobbySessionList& sessions = game ? g_client.games : g_client.rooms;
    LobbyPlayerList& players = game ? g_client.gamePlayers : g_client.roomPlayers;
    const int running = game ? kLobbyPlayersInGame : kLobbyPlayersInRoom;
    const int done = game ? kLobbyGamePlayersDone : kLobbyRoomPlayersDone;
    SessionEntry* selected = sessions.Selected();
    if (!selected) {
        g_client.state.playerStep = done;
        players.Clear();
        return;
    }
    g_client.state.playerStep = running;
    players.BeginPass();
    if (NetLib().enumPlayersEx(g_client.state.handle, selected->desc, OnPlayer, nullptr, 0) != kDpOk) {
        g_client.state.playerStep = done;
        players.EndPass();
        players.Clear();
    }
}

void OpenNewRoom() {
    Net_CloseNow();
    g_client.rooms.roomState = 5;
    const uint16_t species = Net_Globals().gameType;
    int result;
    if (g_client.rooms.transport == 3) {
        if (NetLib().setGameServerEx(g_client.state.handle, g_client.state.serverName.c_str(), species) != kDpOk) {
            g_client.rooms.Error(Net_ErrorText("cannot_connect_server", "Cannot connect to server"));
            g_client.rooms.Reset();
            return;
        }
        result = NetLib().open(g_client.state.handle, nullptr, OnRoomCreated, &g_client.rooms);
    } else {
        uint8_t desc[kDpDescSize] = {};
        desc[0] = '_';
        desc[kDescSpeciesAt] = static_cast<uint8_t>(species & 0xFF);
        desc[kDescSpeciesAt + 1] = static_cast<uint8_t>(species >> 8);
        desc[kDpDescLimit] = kRoomMaxPlayers;
        desc[kDpDescFlags] = kRoomFlags;
        std::strncpy(reinterpret_cast<char*>(desc + kDescNameAt), "Gravenholt", kDescNameSize - 1);
        desc[kDescAttributeAt] = kRoomAutomatic;
        result = NetLib().open(g_client.state.handle, desc, OnRoomCreated, &g_client.rooms);
    }
    if (result != kDpOk) g_client.rooms.Reset();
}

void SessionStep() {
    if (g_client.state.sessionStep != kLobbySessionsDone) return;
    if (g_client.rooms.createRequest) {
        g_client.rooms.createRequest = false;
        OpenNewRoom();
    }
    g_client.state.sessionStep = kLobbySessionsRunning;
    g_client.games.BeginPass();
    g_client.rooms.BeginPass();
    uint8_t filter[kDpDescSize] = {};
    filter[0] = '_';
    filter[kDescSpeciesAt] = static_cast<uint8_t>(Net_Globals().gameType & 0xFF);
    filter[kDescSpeciesAt + 1] = static_cast<uint8_t>(Net_Globals().gameType >> 8);
    // A search that fails at once ends its pass at once, so the next poll may start another.
    void* search = reinterpret_cast<void*>(static_cast<uintptr_t>(++g_client.state.sessionSearch));
    if (NetLib().enumSessions(g_client.state.handle, filter, 0, 0, OnSession, search) != kDpOk) OnSession(search, nullptr);
}

void RoomStep() {
    if (g_client.rooms.roomState == 6) {
        g_client.rooms.roomState = 7;
        if (NetLib().createPlayer(g_client.state.handle, OnPlayerCreated, nullptr, g_client.state.playerName.c_str()) != kDpOk)
            g_client.rooms.Reset();
    } else if (g_client.rooms.roomState == 8) {
        g_client.rooms.roomState = 0;
    }
}

}  // namespace

bool Lobby_SessionHost(const LobbyPlayerList& list, uint16_t id) {
    return RoomHasAHost() && list.LowestId(id);
}

void Lobby_Begin(DpHandle* handle, int transport, const char* playerName) {
    g_client.state.handle = handle;
    g_client.state.playerName = playerName ? playerName : "";
    g_client.state.playerStep = kLobbyGamePlayersDone;
    g_client.state.sessionStep = kLobbySessionsDone;
    g_client.rooms.transport = g_client.games.transport = transport;
    g_client.rooms.Clear();
    g_client.games.Clear();
    g_client.rooms.createRequest = false;
    g_client.roomPlayers.Clear();
    g_client.gamePlayers.Clear();
    g_client.roomPlayers.kind = LobbyPlayerList::Kind::Room;
    g_client.gamePlayers.kind = LobbyPlayerList::Kind::Game;
    g_client.roomPlayers.isHost = [](uint16_t id) { return Lobby_SessionHost(g_client.roomPlayers, id); };
    g_client.roomPlayers.pingAnswer = [](uint16_t sequence, uint32_t pingMs, uint32_t lossPercent) {
        g_client.roomPlayers.OnPing(sequence, pingMs, lossPercent);
    };
    g_client.roomPlayers.chat = g_client.state.chat;
}

void Lobby_Line(const std::string& text) { Line(text); }

void Lobby_KeepGivenName(DpHandle* handle, uint16_t id) {
    char name[kDpMaxName + 1] = {};
    if (NetLib().getPlayerName(handle, id, name, sizeof name) != kDpOk) return;
    const std::string given(name, strnlen(name, kDpMaxName));
    if (given.empty()) return;
    if (given != g_client.state.playerName)
        Debug_Trace("lobby: this player goes by \"%s\" from now on\n", given.c_str());
    g_client.state.playerName = given;
}

bool Lobby_OpenRoom(LobbySessionList& list, const uint8_t* desc) {
    Net_CloseNow();
    return NetLib().open(g_client.state.handle, desc, OnRoomJoined, &list) == kDpOk;
}

void Lobby_Poll(uint32_t now) {
    Lobby_PollMessages(g_client.state.handle);
    if (g_client.state.modemSilent || g_client.state.hostSilent || g_client.state.roomLost) return;
    PlayerStep();
    SessionStep();
    RoomStep();
    g_client.roomPlayers.PingOldest(g_client.state.handle, now);
}
