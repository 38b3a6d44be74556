// The lobby's players and what a user can do to them from a chat line: slash commands, chat to
// everyone listed, whispers, mute and unmute, kick, lock and unlock. The lists are models with no
// screen: the lobby's list boxes draw them, tests read them. Lines for the user go to a text
// sink (the lobby's chat box in the game).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct DpHandle;

struct PlayerEntry {
    uint16_t id = 0;
    std::string name;
    bool muted = false;
    int lastSendResult = 0;  // the last chat send's result (3: the send queue was full)
    bool ready = false, inGame = false, launched = false;
};

class LobbyPlayerList {
public:
    // The entry of the id, or null.
    PlayerEntry* Find(uint16_t id);
    // Adds the player when not listed; the entry either way.
    PlayerEntry* Add(uint16_t id, const char* name);
    bool Remove(uint16_t id);
    void Clear() { entries.clear(); }

    // A flag changed only when it differs; true when it did.
    bool Mute(uint16_t id);
    bool Unmute(uint16_t id);
    bool IsMuted(uint16_t id);

    std::vector<PlayerEntry> entries;  // in list order
};

// Where the lobby's lines go (each ends with "\r\n").
using LobbyTextSink = std::function<void(const std::string& line)>;

// The player a line names at its start: "#n" is id n * 4 + 40 (listed or not; a number that
// would not fit the id names nobody), else the listed player whose whole name is the longest
// prefix. 64001 when none; rest is the text after the name and the blanks behind it.
uint16_t Lobby_ParsePlayer(const LobbyPlayerList& list, const char* text, const char** rest);

// Acts on a chat entry's line (at most 290 characters are read) and clears the entry.
void Lobby_ChatCommand(const LobbyTextSink& window, std::string& entry, DpHandle* handle, uint16_t local,
                       const char* ownName, LobbyPlayerList& list);

// The "/system" switch: whether the host, lock and kick notices are shown.
bool Lobby_SystemMessagesShown();
void Lobby_SetSystemMessages(bool on);

// The joined game's players (the staging room's list).
LobbyPlayerList& Lobby_StagingPlayers();
void Lobby_ResetForTests();
