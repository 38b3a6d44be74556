// The staging room's logic without its screen: what the dialog's 100 ms timer does each pass
// (the lobby pumped, the end conditions, the host's settings published and its launch, a
// joiner's settings taken from the host and its start, the team and blob, the game clock), what
// LAUNCH and Cancel do. The dialog (stagingdialog.cpp) draws the model and shows what it reports;
// tests drive it alone.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct DpHandle;
class MapList;
class LobbyPlayerList;

// The settings the option boxes hold (their current values).
struct StagingSettings {
    int timeLimit = 0;     // minutes, 0 off
    int killLimit = 0;     // 0 off
    int flagLimit = 0;     // 0 off
    int lives = 3;         // 1..5
    int sniper = 1;
    int playerLimit = 22;  // 22 is "OFF"
    int syncStart = 0;
    int commSat = 1, barracks = 1, splinter = 1;
    bool operator==(const StagingSettings&) const = default;
};

// The room leaves the game's session (LEAVE GAME, a refused player, a kick, another mission).
void Staging_LeaveSession();

// "Player Status      Game Time 01:02:05": the elapsed game time as hours, minutes, seconds;
// empty outside 0..216000 seconds.
std::string Staging_GameTimeText(const std::string& status, const std::string& gameTime, float seconds);

// The colour a player row draws a ping (red above 1000 ms, yellow above 500) and a loss
// percentage (red above 50, yellow above 25) in, as 0x00RRGGBB; green otherwise.
constexpr uint32_t kRowGreen = 0x00FF00, kRowYellow = 0xFFFF00, kRowRed = 0xFF0000;
uint32_t Staging_PingColour(int32_t ping);
uint32_t Staging_LossColour(int32_t loss);

// FNV-1a over the bytes of the text, offset basis 0x811c9dc5.
uint32_t Staging_Hash(const std::string& text);

// How a pass left the dialog.
enum class StagingEnd {
    None,     // the dialog stays (the timer runs again)
    Started,  // the game starts: result 1
    Closed,   // back to the shell: result 0
};

class StagingModel {
public:
    // host: this machine created the game; setupSwitch: started with "gamesetup" (may ready at once).
    void Open(bool host, bool setupSwitch);
    // One timer pass.
    StagingEnd Pass();
    // LAUNCH: the local player ready; the host without synchronous start asks for the launch,
    // everyone else waits (READY TO LAUNCH and Cancel shown).
    void PressLaunch();
    // Cancel: the local ready flag cleared, READY TO LAUNCH and Cancel hidden.
    void CancelReady();

    // The selected map's file name ("" for none), type letter and player maximum.
    std::string Mission() const;
    char MapType() const;
    // Whether the selected map offers the time and kill limits: not a strategy map, and one whose
    // script ends the game on them (all stand as set while no map is chosen).
    bool OffersLimits() const;

    bool host = false;
    bool setupSwitch = false;
    bool launchRequested = false;
    bool readyShown = false;       // READY TO LAUNCH and Cancel
    // LAUNCH was pressed before the room's listing had this machine's player: its entry is made
    // ready as soon as it is listed (else READY TO LAUNCH waited for a flag nobody set).
    bool readyPending = false;
    bool syncAtLaunch = false;     // the synchronous start the host launched with
    StagingSettings settings;
    std::string vehicle = "avtank";
    MapList* maps = nullptr;       // the map list (its selection is the mission)
    LobbyPlayerList* players = nullptr;  // the staging players (ready flags); null: the lobby's
    // The status label: the game clock's line, shown as its text changes (each second of a game
    // under way), and "Waiting" once another player's name, team or vehicle changed, until the
    // clock's line changes again.
    std::string statusText;
    std::string shownClock;        // the clock's line last shown
    uint32_t lineupSeen = 0;       // the players list's line-up changes already shown
    uint32_t shownMissionHash = 0; // of the mission name last shown (joiner)
    int teamShown = 0;
    std::string blobVehicle;       // what the blob was last written with
    int blobTeam = -1;
    uint8_t publishedSettings[20] = {};
    bool settingsPublished = false;
    StagingEnd end = StagingEnd::None;

    // What the model shows: the error popup, chat lines (each already ending with "\r\n" or the
    // joining dots), the map changed on a joiner.
    std::function<void(const std::string& text)> error;
    std::function<void(const std::string& text)> chat;
    std::function<void()> mapChanged;

private:
    LobbyPlayerList& List() const;
    StagingEnd Close(const std::string& text, StagingEnd how);
    void Launch(DpHandle* handle);
    StagingEnd StartJoined(DpHandle* handle);
    void HostSettings(DpHandle* handle);
    void TakeHostSettings(DpHandle* handle);
    void TeamAndBlob(DpHandle* handle);
};

// One step of the session's player enumeration into the staging players (its answers come
// from a later library call).
void Staging_EnumeratePlayers();

// The local player of a game just created or joined: "Creating Player ." in the lobby's chat and
// the library's creation, answered by Staging_OnPlayerCreated; a refused call raises the
// creation failure, which the room's next pass reports.
void Staging_CreatePlayer();
// No enumeration of the staging players running.
void Staging_Reset();
