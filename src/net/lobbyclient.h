// The lobby's network side: its lists (rooms, games, the players of the room, of the game and of
// the staging room) for the whole run, and the messages the rooms and games lobby reads each poll.
#pragma once
#include <cstdint>

#include "net/lobbycommands.h"
#include "net/lobbylists.h"

struct DpHandle;

struct LobbyClientState {
    bool modemSilent = false, hostSilent = false, roomLost = false, gameStarted = false;
    LobbyTextSink chat;  // the lobby's chat box
};
LobbyClientState& Lobby_Client();
LobbySessionList& Lobby_Rooms();
LobbySessionList& Lobby_Games();
LobbyPlayerList& Lobby_RoomPlayers();
LobbyPlayerList& Lobby_GamePlayers();

// One received message of the rooms and games lobby (sender 0: the library's notices). Every
// field is read within size; a message too short for what it carries is dropped with a trace line.
void Lobby_RoomMessage(uint16_t from, const uint8_t* data, int size);
// The receive part of the lobby's 50 ms step: reads until the library has had nothing three
// times running, or the link to the host or the server is lost.
void Lobby_PollMessages(DpHandle* handle);
void Lobby_ResetClientForTests();
