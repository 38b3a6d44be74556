#include "lobby/lobbyclient.h"

#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/debug.h"
#include "core/filecache.h"
#include "lobby/lobbysettings.h"
#include "net/netchat.h"
#include "net/netglobals.h"
#include "platform/netlib/netlib.h"

namespace {

constexpr int kNoticeIdAt = 2, kNoticeNameAt = 16;
constexpr uint32_t kRoomAutomatic = 2;
constexpr int kDescNameAt = 23, kDescNameSize = 32, kDescAttributeAt = 79, kDescSpeciesAt = 13;

LobbyClientState g_state;
LobbyClientCalls g_calls;
LobbySessionList g_rooms{true}, g_games{false};
LobbyPlayerList g_roomPlayers, g_gamePlayers;

void Line(const std::string& text) {
    if (g_state.chat) g_state.chat(text + "\r\n");
}

// The listed name; a player the room's listing has not reached yet (it lags the library by up to
// two polls) is named by the library, so a newcomer's first line does not come without a name.
std::string NameOf(uint16_t id) {
    if (const PlayerEntry* e = g_roomPlayers.Find(id)) return e->name;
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

void CloseSession() {
    if (g_calls.closeSession) g_calls.closeSession();
    else Net_CloseNow();
}

void LeaveRoom() {
    CloseSession();
    g_rooms.Reset();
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
    if (NetLib().getSessionDesc(g_state.handle, desc, &size) != kDpOk) return false;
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
        g_state.roomLost = true;
        LeaveRoom();
    }
}

}  // namespace

LobbyClientState& Lobby_Client() { return g_state; }
LobbySessionList& Lobby_Rooms() { return g_rooms; }
LobbySessionList& Lobby_Games() { return g_games; }
LobbyPlayerList& Lobby_RoomPlayers() { return g_roomPlayers; }
LobbyPlayerList& Lobby_GamePlayers() { return g_gamePlayers; }

void Lobby_RoomMessage(uint16_t from, const uint8_t* data, int size) {
    if (!data) return;
    if (size < 2) return Dropped(data, size);
    if (from == 0) return Notice(data, size);
    const char a = static_cast<char>(data[0]), b = static_cast<char>(data[1]);
    // A kick, the game's start and the host's notices are the room's host's; a room nobody hosts
    // (an automatic or a server room) takes them from no one.
    if (HostsWord(a, b) && !(RoomHasAHost() && from == Lobby_LowestPlayer(g_state.handle, g_roomPlayers))) {
        Debug_Trace("lobby: a %c%c of %d bytes from %u dropped: only the room's host gives it\n", a, b, size,
                    static_cast<unsigned>(from));
        return;
    }
    const bool muted = g_roomPlayers.IsMuted(from);
    if (a == 'P' && b == 'C') {
        const std::string text = ChatText(data, size);
        if (Lobby_FileCheck(g_state.chat, NameOf(from).c_str(), text, Net_GetSessionHandle(), Net_GetLocalPlayerId())) return;
        if (!muted) Line(Bracketed("", NameOf(from).c_str(), text));
    } else if (a == 'p' && b == 'S') {
        if (!muted) Line(Bracketed((Net_Text("from_message", "From") + ": ").c_str(), NameOf(from).c_str(), ChatText(data, size)));
    } else if (a == 'A' && b == 'K') {
        Line(Net_Text("autokick_room", "You have been auto-kicked from the room"));
        LeaveRoom();
    } else if (a == 'K' && b == 'K') {
        Line(Net_Text("kick_room", "You have been kicked out of the room"));
        g_rooms.MarkKicked();
        LeaveRoom();
    } else if (a == 'G' && b == 'S') {
        g_state.gameStarted = true;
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
            if (g_rooms.roomState >= 5 && g_rooms.roomState <= 7) {
                Debug_Trace("lobby: the room went before this player was in it: searching again\n");
                LeaveRoom();
                return;
            }
            g_state.modemSilent = true;
            return;
        }
        if (result == kDpServerLost) {
            g_state.hostSilent = true;
            return;
        }
        if (result != kDpOk) {
            ++empty;  // ignored, but a library that keeps failing does not hold the poll
            continue;
        }
        empty = 0;
        Lobby_RoomMessage(from, buffer, static_cast<int>(size < sizeof buffer ? size : sizeof buffer));
        if (g_state.roomLost) return;
    }
}

void Lobby_ResetClientForTests() {
    g_state = LobbyClientState{};
    g_calls = LobbyClientCalls{};
    NetLib_Restore();
    g_rooms = LobbySessionList{true};  // a test's list box is gone with the test
    g_games = LobbySessionList{false};
    g_roomPlayers = LobbyPlayerList{};
    g_gamePlayers = LobbyPlayerList{};
}

LobbyClientCalls& Lobby_ClientCalls() { return g_calls; }

namespace {

constexpr int kRoomMaxPlayers = 30;
constexpr uint8_t kRoomFlags = 0x51;

// Callbacks of the library; each may run from any later call, so each reads the state it finds.
void OnRoomJoined(void*, const uint8_t* desc) {
    if (desc) {
        g_rooms.roomState = 6;
        return;
    }
    g_rooms.Reset();
    // A private room's host refused the password, or the room runs another version: the player
    // is told; any other failure searches on as before.
    const int why = NetLib().openFailure ? NetLib().openFailure(g_state.handle) : 0;
    if ((why == kDpBadPassword || why == kDpOtherVersion) && g_rooms.hooks.error)
        g_rooms.hooks.error(Net_JoinFailureText(g_state.handle, "cannot_join", "Could not join"));
}

void OnRoomCreated(void*, const uint8_t* desc) {
    if (!desc) return g_rooms.Reset();
    g_rooms.roomState = 6;
    // The room is reported, selected and joined, and the chat starts empty.
    g_rooms.Report(desc);
    for (size_t i = 0; i < g_rooms.entries.size(); ++i)
        if (g_rooms.entries[i]->Key() == Bytes_U16(desc + kDpDescKey)) g_rooms.Select(static_cast<int>(i));
    g_rooms.joinedKey = Bytes_U16(desc + kDpDescKey);
    if (g_rooms.hooks.clearChat) g_rooms.hooks.clearChat();
    if ((Bytes_U32(desc + kDescAttributeAt) & kRoomAutomatic) != 0) {
        g_rooms.mergeCountdown = 1;
        g_rooms.bestKey = 0;
        g_rooms.bestDistance = 0x7FFF;
        g_rooms.pendingMerge = true;
    }
    if (desc[kDpDescFlags] & kDpServerRoom)
        Line(Net_Text("system_server", "<system> You are on server ") + ": " + g_state.serverName);
}

void OnPlayerCreated(void*, uint16_t id) {
    // An answer for a room this lobby has already left (its session closed with the creation
    // pending) belongs to no room: the session now open may be another's.
    if (g_rooms.roomState != 7) return;
    Net_SetLocalPlayerId(id);
    if (id != kDpNoPlayer) {
        g_rooms.roomState = 8;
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
    SessionEntry* joined = g_rooms.joinedKey ? g_rooms.Find(g_rooms.joinedKey) : nullptr;
    uint8_t desc[kDpDescSize] = {};
    uint32_t size = sizeof desc;
    if (!joined || NetLib().getSessionDesc(g_state.handle, desc, &size) != kDpOk || size < kDpDescSize ||
        Bytes_U16(desc + kDpDescKey) != g_rooms.joinedKey)
        return;
    std::memcpy(joined->desc, desc, kDpDescSize);
    g_rooms.Refill();
}

void OnSession(void*, const uint8_t* desc) {
    if (!desc) {
        RefreshJoinedRoom();
        g_games.EndPass();
        g_rooms.EndPass();
        g_state.sessionStep = kLobbySessionsDone;
        return;
    }
    if (desc[kDpDescFlags] & kDpLobbyRoom) g_rooms.Report(desc);
    else g_games.Report(desc);
}

void OnPlayer(void*, const DpPlayerRecord* player) {
    const bool room = g_state.playerStep == kLobbyPlayersInRoom;
    const bool game = g_state.playerStep == kLobbyPlayersInGame;
    if (!room && !game) return;  // an answer from an enumeration the lobby no longer waits for
    LobbyPlayerList& list = room ? g_roomPlayers : g_gamePlayers;
    if (player && player->id != kDpNoPlayer) return list.Report(*player);
    g_state.playerStep = room ? kLobbyRoomPlayersDone : kLobbyGamePlayersDone;
    list.EndPass();
}

// One step of the player enumeration: the selected room's players, then the selected game's.
void PlayerStep() {
    const int step = g_state.playerStep;
    if (step != kLobbyRoomPlayersDone && step != kLobbyGamePlayersDone) return;
    const bool game = step == kLobbyRoomPlayersDone;
    LobbySessionList& sessions = game ? g_games : g_rooms;
    LobbyPlayerList& players = game ? g_gamePlayers : g_roomPlayers;
    const int running = game ? kLobbyPlayersInGame : kLobbyPlayersInRoom;
    const int done = game ? kLobbyGamePlayersDone : kLobbyRoomPlayersDone;
    SessionEntry* selected = sessions.Selected();
    if (!selected) {
        g_state.playerStep = done;
        players.Clear();
        return;
    }
    g_state.playerStep = running;
    players.BeginPass();
    if (NetLib().enumPlayersEx(g_state.handle, selected->desc, OnPlayer, nullptr, 0) != kDpOk) {
        g_state.playerStep = done;
        players.EndPass();
        players.Clear();
    }
}

void OpenNewRoom() {
    CloseSession();
    g_rooms.roomState = 5;
    const uint16_t species = Net_Globals().gameType;
    int result;
    if (g_rooms.transport == 3) {
        if (NetLib().setGameServerEx(g_state.handle, g_state.serverName.c_str(), species) != kDpOk) {
            if (g_rooms.hooks.error) g_rooms.hooks.error(Net_ErrorText("cannot_connect_server", "Cannot connect to server"));
            g_rooms.Reset();
            return;
        }
        result = NetLib().open(g_state.handle, nullptr, OnRoomCreated, &g_rooms);
    } else {
        uint8_t desc[kDpDescSize] = {};
        desc[0] = '_';
        desc[kDescSpeciesAt] = static_cast<uint8_t>(species & 0xFF);
        desc[kDescSpeciesAt + 1] = static_cast<uint8_t>(species >> 8);
        desc[kDpDescLimit] = kRoomMaxPlayers;
        desc[kDpDescFlags] = kRoomFlags;
        std::strncpy(reinterpret_cast<char*>(desc + kDescNameAt), "Gravenholt", kDescNameSize - 1);
        desc[kDescAttributeAt] = kRoomAutomatic;
        result = NetLib().open(g_state.handle, desc, OnRoomCreated, &g_rooms);
    }
    if (result != kDpOk) g_rooms.Reset();
}

void SessionStep() {
    if (g_state.sessionStep != kLobbySessionsDone) return;
    if (g_rooms.createRequest) {
        g_rooms.createRequest = false;
        OpenNewRoom();
    }
    g_state.sessionStep = kLobbySessionsRunning;
    g_games.BeginPass();
    g_rooms.BeginPass();
    uint8_t filter[kDpDescSize] = {};
    filter[0] = '_';
    filter[kDescSpeciesAt] = static_cast<uint8_t>(Net_Globals().gameType & 0xFF);
    filter[kDescSpeciesAt + 1] = static_cast<uint8_t>(Net_Globals().gameType >> 8);
    // A search that fails at once ends its pass at once, so the next poll may start another.
    if (NetLib().enumSessions(g_state.handle, filter, 0, 0, OnSession, nullptr) != kDpOk) OnSession(nullptr, nullptr);
}

void RoomStep() {
    if (g_rooms.roomState == 6) {
        g_rooms.roomState = 7;
        if (NetLib().createPlayer(g_state.handle, OnPlayerCreated, nullptr, g_state.playerName.c_str()) != kDpOk)
            g_rooms.Reset();
    } else if (g_rooms.roomState == 8) {
        g_rooms.roomState = 0;
    }
}

}  // namespace

bool Lobby_SessionHost(const LobbyPlayerList& list, uint16_t id) {
    return RoomHasAHost() && list.LowestId(id);
}

void Lobby_Begin(DpHandle* handle, int transport, const char* playerName) {
    g_state.handle = handle;
    g_state.playerName = playerName ? playerName : "";
    g_state.playerStep = kLobbyGamePlayersDone;
    g_state.sessionStep = kLobbySessionsDone;
    g_rooms.transport = g_games.transport = transport;
    g_rooms.Clear();
    g_games.Clear();
    g_rooms.createRequest = false;
    g_roomPlayers.Clear();
    g_gamePlayers.Clear();
    g_roomPlayers.kind = LobbyPlayerList::Kind::Room;
    g_gamePlayers.kind = LobbyPlayerList::Kind::Game;
    g_roomPlayers.isHost = [](uint16_t id) { return Lobby_SessionHost(g_roomPlayers, id); };
    g_roomPlayers.pingAnswer = [](uint16_t sequence, uint32_t pingMs, uint32_t lossPercent) {
        g_roomPlayers.OnPing(sequence, pingMs, lossPercent);
    };
    g_roomPlayers.chat = g_state.chat;
    g_rooms.hooks.open = [](const uint8_t* desc) {
        CloseSession();
        return NetLib().open(g_state.handle, desc, OnRoomJoined, &g_rooms) == kDpOk;
    };
    g_rooms.hooks.chat = [](const std::string& line) { Line(line); };
    g_rooms.hooks.missionExists = g_games.hooks.missionExists = [](const std::string& mission) {
        return Cache_ItemExists(mission.c_str()) != 0;
    };
}

void Lobby_Poll(uint32_t now) {
    Lobby_PollMessages(g_state.handle);
    if (g_state.modemSilent || g_state.hostSilent || g_state.roomLost) return;
    PlayerStep();
    SessionStep();
    RoomStep();
    g_roomPlayers.PingOldest(g_state.handle, now);
}
