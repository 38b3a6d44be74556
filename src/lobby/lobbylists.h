// The lobby's rooms and games lists as models without a screen: sessions the library's search
// reports are kept, aged out when they stop being reported, and (rooms only) scored as the best
// automatic room to merge into. What a list does outside itself (opening a room, the password
// popup, message boxes, the chat box) goes through its hooks.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lobby/lobbylistbox.h"

constexpr int kLobbyDescSize = 95;
constexpr int kLobbyAgeNew = 100;
constexpr int kLobbyAgeSeen = 40;

struct SessionEntry {
    uint8_t desc[kLobbyDescSize] = {};
    int32_t age = kLobbyAgeNew;
    bool kicked = false;

    uint16_t Key() const;
    int16_t MaxPlayers() const;
    int16_t CurrentPlayers() const;
    bool Automatic() const;  // a lobby room's attribute bit 1: no host, may be merged
    bool Joinable() const;   // flag 0x04
    bool Private() const;    // a password check text
    std::string Name() const;
};

struct LobbyListHooks {
    // Closes the current session and opens this one; false when that failed at once.
    std::function<bool(const uint8_t* desc)> open;
    // The password popup: false when cancelled.
    std::function<bool(std::string* password)> askPassword;
    std::function<void(const std::string& text)> error;  // a message box
    std::function<void(const std::string& line)> chat;   // a line into the lobby's chat box
    std::function<void()> clearChat;
    std::function<bool(const std::string& mission)> missionExists;  // through the data root's index
};

class LobbySessionList {
public:
    explicit LobbySessionList(bool rooms) : rooms_(rooms) {}

    // transport: 1 Modem, 2 Null Modem, 3 Internet, 4 IPX, 5 TCP/IP LAN (0 none).
    void Reset();
    void Clear();
    void BeginPass();
    void Report(const uint8_t desc[kLobbyDescSize]);
    void EndPass();
    // The selected entry; with nothing selected the first row is selected first.
    SessionEntry* Selected();
    SessionEntry* Find(uint16_t key);
    void Select(int row) {
        selected = row;
        Refill();
    }
    void Deselect() { Select(-1); }
    // A row: rooms "P name current max" (a blank for a public one), games with an "S" (or a
    // blank) for a synchronised start after the "P".
    std::string RowText(const SessionEntry& entry) const;
    // Redraws every row (item data: the session key) and the selection into the list box.
    void Refill() const;
    LobbyListBox* box = nullptr;
    void MarkKicked();
    // Joins the selected room (false when nothing was opened).
    bool JoinSelected();
    // The selected game when it may be joined, else null after the reason in a message box.
    SessionEntry* CheckJoinGame();

    LobbyListHooks hooks;
    int transport = 5;
    std::vector<std::unique_ptr<SessionEntry>> entries;
    int selected = -1;
    uint16_t bestKey = 0, joinedKey = 0;
    // The room the player left for a game: the first room the lobby joins when it is still
    // reported, public and not full (0: none). Reset and Clear keep it; a join forgets it.
    uint16_t returnKey = 0;
    int32_t bestDistance = 0x7FFF;
    int32_t mergeCountdown = 0;
    bool pendingMerge = false;
    bool passSawJoined = false;
    bool createRequest = false;  // no automatic room was found: the lobby makes one
    int roomState = 0;           // 0 idle, 5 opening a room, 6 opened, 7 creating the player, 8 created

private:
    bool PasswordMatches(SessionEntry& entry);
    bool rooms_;
};
