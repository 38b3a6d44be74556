// The lobby's rooms and games lists as models without a screen: sessions the library's search
// reports are kept, aged out when they stop being reported, and (rooms only) scored as the best
// automatic room to merge into. A list opens a room on the lobby's handle; its popups (the
// password, the refusals) open over the lobby screen's window and a joined room empties the
// screen's chat box, both given to the list while the screen runs (without them nothing is shown
// and a password asked for is refused).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lobby/lobbylistbox.h"
#include "platform/window.h"

class ChatBox;

constexpr int kLobbyDescSize = 95;
// A row goes once this many passes of the search in a row have not reported its session: a pass
// asks again and again until its answers stop, so a session there answers in each, and a game that
// ended (or was taken off the lobby server's list) leaves the list within a few seconds rather than
// standing there, locked, for half a minute.
constexpr int kLobbyMissedPasses = 3;

struct SessionEntry {
    uint8_t desc[kLobbyDescSize] = {};
    int32_t age = kLobbyMissedPasses;  // passes it may still be missed
    bool kicked = false;

    uint16_t Key() const;
    int16_t MaxPlayers() const;
    int16_t CurrentPlayers() const;
    bool Automatic() const;  // a lobby room's attribute bit 1: no host, may be merged
    bool Joinable() const;   // flag 0x04
    bool Private() const;    // a password check text
    std::string Name() const;
};

// Whether a mission name may make a file name: 1 to 10 letters, digits or '_'.
bool Lobby_MissionNameSafe(const std::string& name);
// Whether this machine has a game's mission file ("NAME.qmn") in the data root's index; a name
// that could not be a file name (a peer's choice) is never looked up.
bool Lobby_MissionFileExists(const std::string& file);
// The text with every byte outside the printable ASCII range shown as '?'.
std::string Lobby_Printable(const std::string& text);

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

    // A refusal in the error popup over the screen's window (unprintable bytes as '?'); without a
    // screen a trace line.
    void Error(const std::string& text) const;

    WindowHandle screen = 0;  // the lobby screen's window, which the popups open over; 0: none
    ChatBox* chat = nullptr;  // the lobby screen's chat box, emptied as a room is joined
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
