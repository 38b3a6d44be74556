// The lobby's network side: its lists (rooms, games, the players of the room, of the game and of
// the staging room) for the whole run, and the messages the rooms and games lobby reads each poll.
#pragma once
#include <cstdint>
#include <string>

#include "lobby/lobbycommands.h"
#include "lobby/lobbylists.h"
#include "platform/netlib/netlib.h"

// The library calls the lobby's poll makes go through the door (NetLib()). Their callbacks run
// from a later call (normally receive), so every waiting state is set before the call; tests put
// a scripted fake library there. The lobby's session is the game's (Net_GetSessionHandle): it
// closes it with the session layer's own close.

constexpr int kLobbyPlayersInRoom = 1, kLobbyRoomPlayersDone = 2, kLobbyPlayersInGame = 3, kLobbyGamePlayersDone = 4;
constexpr int kLobbySessionsRunning = 200, kLobbySessionsDone = 201;

struct LobbyClientState {
    bool modemSilent = false, hostSilent = false, roomLost = false, gameStarted = false;
    LobbyTextSink chat;  // the lobby's chat box
    DpHandle* handle = nullptr;
    int playerStep = kLobbyGamePlayersDone;  // 1 to 4: whose players the next enumeration lists
    int sessionStep = kLobbySessionsDone;    // 200 while a search runs, 201 when the next may start
    uint32_t sessionSearch = 0;              // the number of the search last started
    std::string serverName;                  // the Internet transport's server
    // The name the lobby's player is created with: the character's, then the one the library
    // last gave him ("NAME (2)" when another had the name), so that he keeps it in every room and
    // game of this visit, whoever comes back to a room first.
    std::string playerName;
};
LobbyClientState& Lobby_Client();
LobbySessionList& Lobby_Rooms();
LobbySessionList& Lobby_Games();
LobbyPlayerList& Lobby_RoomPlayers();
LobbyPlayerList& Lobby_GamePlayers();

// A line into the lobby's chat text (its sink, the screen's chat box while the screen runs).
void Lobby_Line(const std::string& text);
// Joins a listed room: the game's session is closed and the room opened on the lobby's handle;
// the answer (from a later library call) sets the list's room state, or resets the list and, for
// a refused password or another version, tells the player. False when the library refused at once.
bool Lobby_OpenRoom(LobbySessionList& list, const uint8_t* desc);

// One received message of the rooms and games lobby (sender 0: the library's notices). Every
// field is read within size; a message too short for what it carries is dropped with a trace line.
void Lobby_RoomMessage(uint16_t from, const uint8_t* data, int size);
// The receive part of the lobby's 50 ms step: reads until the library has had nothing three
// times running, or the link to the host or the server is lost.
void Lobby_PollMessages(DpHandle* handle);
// The local player was made in the session: the name the library gave him is the one he asks
// for from now on (nothing is kept when it cannot be read).
void Lobby_KeepGivenName(DpHandle* handle, uint16_t id);
// The lobby client's state, its calls and its room, game and player lists back to their start.
void LobbyClient_Reset();

// Attaches the lobby to a library handle on a transport (1 Modem, 2 Null Modem, 3 Internet,
// 4 IPX, 5 TCP/IP LAN): empties both lists, and the first poll starts a search at once.
void Lobby_Begin(DpHandle* handle, int transport, const char* playerName);
// The rooms and games lobby's 50 ms step (now: milliseconds): messages, one player enumeration
// step, the session search with the room it creates when none fits, the player's creation in a
// joined room, and one ping.
void Lobby_Poll(uint32_t now);
// The host test of the room and staging lists: nobody in an automatic or server room, nor when
// the session cannot be read; otherwise the lowest listed id.
bool Lobby_SessionHost(const LobbyPlayerList& list, uint16_t id);
