// The lobby's players and what a user can do to them from a chat line: slash commands, chat to
// everyone listed, whispers, mute and unmute, kick, lock and unlock. The lists are models with no
// screen: the lobby's list boxes draw them, tests read them. Lines for the user go to a text
// sink (the lobby's chat box in the game).
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lobby/lobbylistbox.h"

struct DpHandle;
struct PlayerInfo;

// Where the lobby's lines go (each ends with "\r\n").
using LobbyTextSink = std::function<void(const std::string& line)>;

struct PlayerEntry {
    uint16_t id = 0;
    std::string name;
    bool muted = false;
    int lastSendResult = 0;  // the last chat send's result (3: the send queue was full)
    bool ready = false, inGame = false, launched = false;
    uint8_t blob[16] = {};  // the staging room's: team number, then the vehicle's name
    int32_t ping = 0, loss = 0;
    uint16_t pingSequence = 0;
    bool seen = false;
    uint32_t lastPingTime = 0;
    std::shared_ptr<const PlayerInfo> info;  // fetched on demand (FetchInfo)
};

struct DpPlayerRecord;

class LobbyPlayerList {
public:
    // The entry of the id, or null.
    PlayerEntry* Find(uint16_t id);
    // Adds the player when not listed; the entry either way.
    PlayerEntry* Add(uint16_t id, const char* name);
    bool Remove(uint16_t id);
    void Clear() {
        entries.clear();
        selected = -1;
        if (box) box->Clear();
    }

    // A flag changed only when it differs; true when it did.
    bool Mute(uint16_t id);
    bool Unmute(uint16_t id);
    bool IsMuted(uint16_t id);

    // The staging room's operations. SetReady ("NL"): a player whose vehicle the game does not
    // allow is kicked instead (no list: every vehicle is allowed).
    void SetReady(uint16_t id);
    void ClearReady(uint16_t id);
    void SetInGame(uint16_t id);
    void SetLaunched(uint16_t id);
    bool IsReady(uint16_t id);
    bool AllReady() const;  // true for an empty list
    void ClearAllReady();
    bool HostLaunched() const;  // the lowest id's launched flag; false for an empty list
    // The lowest team 1..7 that no listed player holds while in game or with a lower id than
    // the given one; 0 when none is free, -1 for 64001.
    int FreeTeam(uint16_t id) const;
    // "NL" (the local entry is ready) or "nn" to everyone, at most every 500 ms of now, and at
    // once after the clock went back by more than 2 s; true when sent.
    bool SendReadyState(DpHandle* handle, uint16_t local, uint32_t now);

    // A pass of the library's player enumeration: Report updates or appends a player and marks it
    // seen; EndPass removes the first player not seen, at most one a pass.
    void BeginPass();
    void Report(const DpPlayerRecord& player);
    void EndPass();
    // Counts the reports that changed another listed player's name or blob (team, vehicle): the
    // staging room's status line then says the room is waiting on the line-up. The local
    // player's own entry is left out: its blob is written here before the library reports it
    // back, so a report still on its way would count the player's own choice.
    uint32_t lineupChanges = 0;
    // Pings the player pinged longest ago, once that was more than 10000 ms before now; true
    // when a ping went out. The answer comes to OnPing by the ping's sequence number.
    bool PingOldest(DpHandle* handle, uint32_t now);
    void OnPing(uint16_t sequence, uint32_t ping, uint32_t loss);
    // The library's call, which tests replace.
    std::function<int(DpHandle*, uint16_t id, uint16_t sequence)> ping;
    // Where the library answers this list's pings. Its callbacks carry no context and every
    // list numbers its pings from 0, so each of the lobby's pinging lists (the room's players,
    // the staging room's) has an answer of its own: an answer still on its way from the room
    // left for a game would otherwise land on the staging player holding the same number.
    // Unset, the answer goes to the list that pinged last.
    void (*pingAnswer)(uint16_t sequence, uint32_t pingMs, uint32_t lossPercent) = nullptr;

    std::vector<PlayerEntry> entries;  // in list order
    bool vehicleListKnown = false;
    std::vector<std::string> allowedVehicles;
    bool readySent = false;
    uint32_t lastReadySend = 0;
    uint16_t pingCounter = 0;
    bool enumerating = false;

    // What a row shows: the room's players their ping and loss, the game's only names, the
    // staging room's team and vehicle too (none of them for the local player's own row).
    enum class Kind { Room, Game, Staging };
    Kind kind = Kind::Room;
    std::string RowText(const PlayerEntry& e, uint16_t local) const;
    // Redraws every row into the list box (when one is attached) and keeps the selection.
    void Refill(uint16_t local) const;
    // The host test: who may kick, lock and unlock. Unset, the session's own host flag answers.
    std::function<bool(uint16_t id)> isHost;
    bool IsHost(uint16_t id) const;
    // The lowest listed id: the host of a game (and of a room with a host).
    bool LowestId(uint16_t id) const;

    // The selected row's actions; nothing happens without a selection.
    PlayerEntry* SelectedPlayer();
    // Sends the entry's text (at most 243 characters) privately to the selected player.
    void WhisperSelected(std::string& entry, DpHandle* handle, uint16_t local);
    void KickSelected(uint16_t local);
    void ToggleMuteSelected();
    // Reads the selected player's information record (once); false without a selection or when
    // the library has none for it.
    bool FetchInfo(DpHandle* handle);
    const char* InfoEmail();
    const char* InfoWebPage();
    const char* InfoDescription();

    int selected = -1;             // the selected row (= entry index), -1 none
    LobbyListBox* box = nullptr;   // where the rows are drawn, if anywhere
    LobbyTextSink chat;            // where its actions print
    // The library's player-data read, which tests replace.
    std::function<int(DpHandle*, uint16_t id, uint16_t key, void* buffer, uint32_t* size)> getData;
};

// What the staging room's pump keeps.
struct LobbyStagingState {
    bool active = false;       // a staging room runs: only then does the pump read messages
    uint32_t status = 0;       // 1 after "KK", 2 after "AK"
    bool gameStart = false;    // "GS"
    bool sessionLost = false;  // "d7" or "d9"
    bool modemSilent = false, hostSilent = false;
    uint32_t lastLaunchValue = 0;  // "SL"
    float lastPacketValue = 0.0f;  // "PO" or a game packet
    LobbyTextSink chat;            // the staging room's chat box
    // The game this room leads to is under way (launched, or its traffic heard): from then on
    // what the room does not take itself is kept for the game, in order.
    bool gameBegun = false;
    struct Kept {
        uint16_t from = 0, to = 0;
        std::vector<uint8_t> data;
    };
    std::deque<Kept> kept;
};
LobbyStagingState& Lobby_Staging();
// The most messages kept for the game: a player who sits in the room of a game long under way
// keeps the newest (the oldest go, with a trace line).
constexpr size_t kLobbyKeptMax = 1024;
// Reads every waiting message for the staging room (only while one is active). It is called from
// inside long work (file checksums, list loading) and may be reached again from what it runs: a
// nested call returns at once. Once the game has begun, a message the room has no use for (a
// quicker player's start-up handshake, pings, spawn points, player data) is kept for the game's
// poll rather than used up here.
void Lobby_PumpMessages();
// The oldest message kept for the game, as dpReceive gives one (cut to *size); false when none.
bool Lobby_TakeKept(uint16_t* from, uint16_t* to, void* buffer, uint32_t* size);
// The kept messages dropped: their room closed without a game, or the game ended.
void Lobby_ForgetKept();
// One message for the staging room (sender 0: the library's notices), read within its size.
// The host's orders (a kick, the game's start and end, the host's notices) and the game's
// settings record are taken from the host alone; from anyone else they are dropped with a trace
// line. The launch's value and the game clock count only from the host too; anyone's "SL", "PO"
// or game traffic still marks its sender.
void Lobby_StagingMessage(uint16_t from, const uint8_t* data, int size);
// The session's lowest player id: its host, since a newcomer always gets a higher id and, when
// the host leaves, the lowest remaining player takes over. As the library's records say at once,
// else as the list (filled from them pass by pass) holds them; 64001 for none.
uint16_t Lobby_LowestPlayer(DpHandle* handle, const LobbyPlayerList& listed);
// The staging room's host: the lowest player of the session the room is on.
uint16_t Lobby_StagingHost();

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

// A chat text that is a file check: "#_)(" NAME CRC asks for this machine's checksum of the data
// file (answered with "__)(" NAME CRC to everyone), "__)(" is an answer. A difference is printed.
// Only a bare data-file name the data root's index holds is read: anything else (a path, "..",
// a leading '.') computes nothing and sends nothing, as does a name whose reply would pass 42
// bytes. True when the text was a file check (it is then not chat).
bool Lobby_FileCheck(const LobbyTextSink& window, const char* sender, const std::string& text, DpHandle* handle,
                     uint16_t local);

// The in-game multiplayer dialog's chat box: while installed, the session's chat lines ("%.*s"
// from the library, "<name> text" from a player) and whispers ("<From name> text") go there
// instead of the game's chat, each read within its length; a muted player's lines are dropped.
void Lobby_InstallGameChat(LobbyTextSink window);
void Lobby_RemoveGameChat();

// The joined game's players (the staging room's list).
LobbyPlayerList& Lobby_StagingPlayers();
// The staging list and state, the pump and the game chat back to their start.
void LobbyCommands_Reset();

// The joined game's mute flags, kept in the lobby's staging list: the game's players are
// listed there first. The game's chat reaches them through Net_Handlers() (isMuted, mute, unmute).
bool Net_IsMuted(uint16_t player);
void Net_Mute(uint16_t player);
void Net_Unmute(uint16_t player);
