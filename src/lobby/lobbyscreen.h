// The rooms and games lobby (screen 14, template 103): the player sits in a lobby room and chats,
// sees the room's players with their ping and loss, browses the games with their state, mission
// type and player counts, sees who is in the selected game, looks up a player's information,
// creates a room or a game and joins a game, which leads to the staging room.
//
// The screen draws the lobby's models (lobbyclient.h: the lists and Lobby_Poll, lobbycommands.h:
// the chat line and the selected player's actions) and drives them from a 50 ms timer. It works
// on the library handle the connection screen opened (the session handle) and keeps it across
// everything it runs over itself; leaving it (BACK, or a host or modem that went silent) closes
// and destroys that handle, forgets it everywhere and makes the connection screen (13) next.
#pragma once
#include <cstdint>
#include <string>

struct SessionEntry;
class MapList;

// Runs the screen over the main window: 1 when a game was launched from the staging room (the
// shell then ends: next screen 0), 0 after the way out (next screen 13). Without an open
// transport (no session handle) the screen does not open: 0, next screen 13.
int32_t LobbyScreen_Run();

// The session's mission name: its ten characters with bit 7 cleared, up to a zero or a '.'.
std::string LobbyScreen_MissionName(const uint8_t* desc);

// How a games-list row shows a game, in the order the checks are made.
enum class LobbyGameState { Missing, Locked, Full, Open };
struct LobbyGameRow {
    LobbyGameState state = LobbyGameState::Open;
    uint32_t text = 0, selectedFill = 0;  // 0x00RRGGBB
    char type = 0;                        // the mission list's type letter, 0 when not listed
    int current = 0, maximum = 0;         // the maximum lowered to the listed mission's
    bool isPrivate = false;
};
// The row of a game: its mission missing here (unsafe names count as missing), locked
// (not joinable), full (current at the shown maximum) or open.
LobbyGameRow LobbyScreen_GameRow(const SessionEntry& game, const MapList& missions, bool missionExists);

