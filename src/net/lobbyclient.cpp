/*
 * Handles incoming messages for the rooms-and-games lobby. Lobby_PollMessages drains the network
 * library into a fixed buffer and passes each message to Lobby_RoomMessage. That function routes
 * on the first two bytes: chat goes to the chat sink, and kicks and game starts close the
 * connection. Sender-0 notices go to Notice. The lobby's lists and flags live here for the whole
 * run, and the UI reads the flags set here: room lost, game started, and session or server silent.
 */
#include "net/lobbyclient.h"

#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/debug.h"
#include "net/lobbysettings.h"
#include "net/netglobals.h"
#include "platform/net.h"

namespace {

// Byte offsets in a message: the player id read from kick notices at 2, and the player name in a
// join or leave notice at 16.
constexpr int kNoticeIdAt = 2, kNoticeNameAt = 16;

LobbyClientState g_state;
LobbySessionList g_rooms{true}, g_games{false};
LobbyPlayerList g_roomPlayers, g_gamePlayers;

void Line(const std::string& text) {
    if (g_state.chat) g_state.chat(text + "\r\n");
}

const char* NameOf(uint16_t id) {
    const PlayerEntry* e = g_roomPlayers.Find(id);
    return e ? e->name.c_str() : "";
}

// A chat text of the message's length, whatever terminator it carries or lacks.
std::string ChatText(const uint8_t* data, int size) {
    // The text is everything after the two-letter tag, cut at the first NUL. For example, size 7
    // holding "PC", "hi", NUL and two more bytes gives length 5, and strnlen stops at 2, so the
    // text is "hi".
    const size_t length = size > 2 ? static_cast<size_t>(size - 2) : 0;
    const char* text = reinterpret_cast<const char*>(data + 2);
    return std::string(text, strnlen(text, length));
}

// "<" prefix name "> " text, built by appending.
std::string Bracketed(const char* prefix, const char* name, const std::string& text) {
    std::string line(1, '<');
    line.append(prefix).append(name).append("> ").append(text);
    return line;
}

// Traces the tag letters as '?' when the message is too short to have them.
void Dropped(const uint8_t* data, int size) {
    Debug_Trace("lobby: a %c%c of %d bytes dropped\n", size > 0 ? data[0] : '?', size > 1 ? data[1] : '?', size);
}

// Closes the connection at once and clears the room list, so the lobby returns to choosing a room.
void LeaveRoom() {
    Net_CloseNow();
    g_rooms.Reset();
}

void Notice(const uint8_t* data, int size) {
    const char a = static_cast<char>(data[0]), b = static_cast<char>(data[1]);
    // Only 'd' notices are handled. Notices '1' and '2' are joins and leaves, '7' makes the local
    // player host, and '9' marks the room lost, which stops the poll loop.
    if (a != 'd') return;
    if (b == '1' || b == '2') {
        if (!Lobby_SystemMessagesShown()) return;
        // The name only when the notice holds byte 16 and a terminator within it.
        if (size <= kNoticeNameAt) return Dropped(data, size);
        const char* name = reinterpret_cast<const char*>(data + kNoticeNameAt);
        const size_t room = static_cast<size_t>(size - kNoticeNameAt);
        // If strnlen reaches room, there is no terminator within the message. For example, size 20
        // leaves bytes 16..19, and one of them must be NUL.
        if (strnlen(name, room) == room) return Dropped(data, size);
        Line(Net_Text("player_named", "<system>") + " " + name + " " +
             (b == '1' ? Net_Text("entered_room", "enters") : Net_Text("left_room", "leaves")));
    } else if (b == '7') {
        Line(Net_Text("you_are_host", "<system> You are now the host"));
    } else if (b == '9') {
        g_state.roomLost = true;
    }
}

}  // namespace

LobbyClientState& Lobby_Client() { return g_state; }
LobbySessionList& Lobby_Rooms() { return g_rooms; }
LobbySessionList& Lobby_Games() { return g_games; }
LobbyPlayerList& Lobby_RoomPlayers() { return g_roomPlayers; }
LobbyPlayerList& Lobby_GamePlayers() { return g_gamePlayers; }

void Lobby_RoomMessage(uint16_t from, const uint8_t* data, int size) {
    if (!data || size < 2) return;
    if (from == 0) return Notice(data, size);
    const char a = static_cast<char>(data[0]), b = static_cast<char>(data[1]);
    const bool muted = g_roomPlayers.IsMuted(from);
    if (a == 'P' && b == 'C') {
        const std::string text = ChatText(data, size);
        // A chat line taken by Lobby_FileCheck is not shown.
        if (Lobby_FileCheck(g_state.chat, NameOf(from), text, Net_GetSessionHandle(), Net_GetLocalPlayerId())) return;
        if (!muted) Line(Bracketed("", NameOf(from), text));
    } else if (a == 'p' && b == 'S') {
        if (!muted) Line(Bracketed((Net_Text("from_message", "From") + ": ").c_str(), NameOf(from), ChatText(data, size)));
    } else if (a == 'A' && b == 'K') {
        Line(Net_Text("autokick_room", "You have been auto-kicked from the room"));
        LeaveRoom();
    } else if (a == 'K' && b == 'K') {
        Line(Net_Text("kick_room", "You have been kicked out of the room"));
        // Only a kick by the host marks the room list as kicked; an auto-kick just leaves.
        g_rooms.MarkKicked();
        LeaveRoom();
    } else if (a == 'G' && b == 'S') {
        g_state.gameStarted = true;
        LeaveRoom();
    } else if ((a == 'A' || a == 'K') && b == 'S') {
        if (!Lobby_SystemMessagesShown()) return;
        // Needs bytes 2 and 3 for the kicked player's id.
        if (size < 4) return Dropped(data, size);
        const char* kicked = NameOf(Bytes_U16(data + kNoticeIdAt));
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
    // empty counts non-delivering results in a row and resets on each delivered message. A session
    // or server loss stops the poll at once and sets its flag.
    for (int empty = 0; empty < 3;) {
        uint16_t from = 0, to = 0;
        uint32_t size = sizeof buffer;
        const int result = dpReceive(handle, &from, &to, 0, buffer, &size);
        if (result == kDpNoMessage) {
            ++empty;
            continue;
        }
        if (result == kDpSessionLost) {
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
        // The size is capped at the buffer so a reported size past 1024 never reads beyond it.
        Lobby_RoomMessage(from, buffer, static_cast<int>(size < sizeof buffer ? size : sizeof buffer));
        // Once a notice has marked the room lost, the remaining messages are not read.
        if (g_state.roomLost) return;
    }
}

void Lobby_ResetClientForTests() {
    g_state = LobbyClientState{};
    g_rooms.Clear();
    g_games.Clear();
    g_roomPlayers = LobbyPlayerList{};
    g_gamePlayers = LobbyPlayerList{};
}
