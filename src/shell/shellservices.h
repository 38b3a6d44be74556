// The services the shell screens share: the current dialog and its result, mission
// descriptions and titles, the mission series, the key-binding table of the key configuration
// screen, the mouse-speed table, cursors, the narration and music samples, the controller
// profile list, the loading progress bar and the start-up warning's texts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/draw.h"
#include "platform/window.h"

// ---- shell state ---------------------------------------------------------------------------
// What the screens, the loading screen, the outer loop and the saved games share about the
// campaign. The six values a saved game stores are not copies: they name the saved-game record's
// own (SaveGame_Globals().progress), so a load restores the shell's campaign position and a save
// stores it, and the two can never disagree.
struct ShellState {
    ShellState();
    ShellState(const ShellState&) = delete;
    ShellState& operator=(const ShellState&) = delete;
    // Everything back as at start, the stored campaign position included.
    void Reset();

    WindowHandle currentDialog = 0;
    int32_t dialogResult = 0;   // of the last dialog closed
    uint32_t nextScreen = 0;    // ShellNextScreen: the screen to open next; 0 ends the shell
    uint32_t prevScreen = 0;    // ShellPrevScreen: the screen run when the current one was chosen
    int32_t missionIndex = 0;   // CurrentMissionIndex, within the side's series
    int32_t& usaIndex;          // nUsaMissionIndex: the next mission of campaign 1 (17 completed)
    int32_t& ussrIndex;         // nUssrMissionIndex: campaign 2 (8 completed)
    int32_t& trainingIndex;     // nTrnMissionIndex: training (4 completed)
    int32_t& playerSide;        // nPlayerSide: 1 first campaign, 2 second, 3 training, 0 none
    int32_t& missionStatus;     // nMissionStatus: 0 none under way, 1 entered or failed, 2 won
    int32_t& oldMissionMode;    // nOldMissionMode: an archive replay
    bool loadingSavedGame = false;  // chooses the loading picture
    bool toMainMenu = false;        // ShellToMainMenu: the next continuation opens the main menu
    bool toNetScreen = false;       // ShellToNetScreen: the next shell run opens the lobby
    bool replayIntro = false;       // ReplayIntroRequested
    bool creditsMovie = false;      // CreditsMovieRequested
    bool keyCapture = false;        // the key-binding screen waits for a key
    bool inGameDialogOpen = false;  // the in-game multiplayer dialog runs
    bool kickedOrEnded = false;     // kicked out of a network game, or it ended for this machine
};
ShellState& Shell_State();

// ---- dialog bookkeeping --------------------------------------------------------------------
WindowHandle Shell_GetCurrentDialog();
// Destroys the window, forgets it when it is the current dialog and keeps the result.
bool Shell_DestroyDialog(WindowHandle window, int32_t result);
// Moves the dialog over the main window's client area exactly.
void Shell_PlaceDialog(WindowHandle window);
void Shell_PumpMessages();

// ---- descriptions and texts ----------------------------------------------------------------
constexpr size_t kShellDescriptionSize = 128000;
// The mission's ".des" file (the name up to its first "." and ".des") into the buffer of
// kShellDescriptionSize bytes, cut to fit and terminated; "NO DESCRIPTION" when there is none.
void Shell_ReadDescription(const char* missionName, char* buffer);
// The shell font's face and sizes; read from "lang.ini" [Config] once, in Japanese mode only.
void Shell_LoadFontSettings();
bool Shell_FontSettingsRead();
int Shell_GetScreenDpi();

constexpr int kOptionLabelCount = 15;
struct OptionLabel {
    const char* key;
    char text[256];
};
OptionLabel* OptionBox_Labels();  // kOptionLabelCount entries
void OptionBox_LoadLabels();

// ---- mission series ------------------------------------------------------------------------
struct MissionEntry {
    char file[256];
    char title[256];
    char briefing[256];  // wave file, "NULL" for none
    char picture[256];   // won picture, "NULL" for none
    int32_t body;        // celestial body id (series 1 and 2)
};
// Series 1, 2, 3 (training) and 4 (free play); null for any other.
MissionEntry* Shell_MissionTable(int series, int* count);
void Shell_LoadMissionTitles();
// The body description file of the series' entry ("moon.txt" for any other); returns 1.
int Shell_GetBodyText(int series, int index, char* out);
// The series and index of the current mission file name (exact names); 0 and -1 for none.
int Shell_GetMissionSeries();
int Shell_GetMissionIndex();
bool Shell_IsLastMission(int series, bool useShellResult);

// ---- key binding ---------------------------------------------------------------------------
class InputConfig {
public:
    static constexpr int kRows = 62;
    struct Row {
        char key[256];
        char action[256];
        int32_t locked;
    };

    InputConfig();
    void LoadDefaults();
    // The action's row, -1 when it is unbound; an unknown action is a fatal error.
    int get_key(const char* action) const;
    int Unbind(const char* action);
    // 0 when another row holds the key, the row is locked or the action unknown.
    int Bind(const char* action, const char* key);
    // Writes the action's key into the key map; 0 when unknown or unbound.
    int Apply(const char* action) const;

    Row rows[kRows];

private:
    int Find(const char* action) const;
};

// ---- mouse, cursor, samples ----------------------------------------------------------------
// Levels 0..6 take the row of the mouse-speed table; other levels are refused with 0.
int Shell_SetMouseSpeed(int level);
void Shell_RestoreMouseSettings();
// Remembers the pointer settings found at start and applies the player's mouse sensitivity.
void Shell_SaveMouseSettings();
// 0 re-selects the remembered cursor, 2 and 3 select and remember those, any other the
// default; returns the previous cursor kind.
int Shell_SetCursor(int kind);
int Shell_CurrentCursor();

// Whether the narration the loading screen started still plays; forgets it once it ended.
bool Shell_IsSoundPlaying();
int Shell_StopVoice();
int Shell_StopMusicSample();
// The samples as Shell_PlaySound answered them (null when none).
void Shell_RememberVoice(const void* sample);
void Shell_RememberMusic(const void* sample);
const void* Shell_Voice();

// ---- the rest ------------------------------------------------------------------------------
struct JoystickMapEntry {
    const char* file;
    char text[256];
};
constexpr int kJoystickMapCount = 12;
JoystickMapEntry* Shell_JoystickMaps();
// The controller profile of the player settings becomes the input map's profile name.
void Shell_CopyJoystickMapName();

// The progress bar over the loading picture: x 132 to 132 + min(percent, 100) x 38 / 10,
// y 456 to 475, green 150.
void Loading_DrawProgress(WindowHandle window, int percent);

// The start-up warning's keyed texts (section "hardware"), English where "label.map" has none.
void Shell_StartupWarningTexts(std::string* message, std::string* software, std::string* hardware, std::string* title);

// Everything back as at start (the shared test fixture).
void ShellServices_Reset();
