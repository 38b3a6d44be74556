// Game keys: single keystrokes with modifiers that trigger game-wide commands (views, the
// in-game menu, pause, load and save, chat and alliances, debug screens, tuning), bound by
// "gamekey.map"; and the typed words that toggle hidden options.
#pragma once
#include <cstdint>
#include <cstdio>

class GameObject;

constexpr int kGameKeyMaxCode = 4096;

// Game-key ids.
constexpr int kGameKeyCockpitView = 1;
constexpr int kGameKeyTrackView = 5;
constexpr int kGameKeyTwoDView = 6;
constexpr int kGameKeyFreeEyeView = 9;
constexpr int kGameKeySaveScreen = 10;
constexpr int kGameKeyMainMenu = 11;
constexpr int kGameKeyLoadGame = 14;
constexpr int kGameKeySaveGame = 15;
constexpr int kGameKeyChatToggle = 16;
constexpr int kGameKeyAllieToggle = 18;
constexpr int kGameKeyScoreToggle = 20;
constexpr int kGameKeyRadarToggle = 21;
constexpr int kGameKeyPauseGame = 22;
constexpr int kGameKeyExitSimFail = 23;
constexpr int kGameKeyExitSimSucceed = 24;
constexpr int kGameKeyMonoDebugToggle = 25;
constexpr int kGameKeyAdvanceVar = 32;
constexpr int kGameKeyIncVar = 33;
constexpr int kGameKeyDecVar = 34;
constexpr int kGameKeyToggleFramerate = 35;
constexpr int kGameKeyToggleObjectives = 39;
constexpr int kGameKeyRepeatAudio = 40;
constexpr int kGameKeyToggleEditMode = 41;
constexpr int kGameKeyToggleArcadeMode = 42;
constexpr int kGameKeySkipLines = 44;
// The highest game-key id: a table by id has this plus one rows.
constexpr int kGameKeyLastId = kGameKeySkipLines;

// The typed words (besides the five of the cheat bits and the diagnostic switch).
constexpr const char* kTypedWordTimer = "time";   // shows or hides the mission timer
constexpr const char* kTypedWordWaves = "swell";  // switches the water's waves

// The player settings' cheat bits that the typed words toggle.
constexpr uint32_t kCheatFreeBuilding = 0x2;
constexpr uint32_t kCheatUnlimitedAmmo = 0x4;
constexpr uint32_t kCheatInvulnerable = 0x8;
constexpr uint32_t kCheatSatelliteView = 0x100;
constexpr uint32_t kCheatRevealAll = 0x200;

// Reads "gamekey.map" (Escape is MAIN_MENU before it); every problem is a warning and reading
// goes on. Entries are only added.
void GameKey_LoadMap();
// Reads the lines of an open "gamekey.map" into the table.
void GameKey_ReadMap(FILE* file);
// The key code of a "gamekey.map" key sequence such as "Control+s"; -1 when it has no part.
// Parts that are no key name add nothing and are counted in *badParts.
int64_t GameKey_SequenceCode(const char* sequence, int* badParts);
// Once per frame after the input update: the key event feeds the typed words and is
// dispatched; returns the dispatched id (0 when none).
int GameKey_Process();
int GameKey_Translate(int code);
void GameKey_Dispatch(int id);
int GameKey_Last();
// The typed-word buffer takes a key code (only Control+Shift codes count).
void GameKey_Type(uint16_t code);

// Flags the game keys own.
bool GameKey_RadarShown();
void GameKey_SetRadarShown(bool shown);
// What a saved game keeps of them: the radar toggle ("radarShown"). False at the first refused
// write or failed read.
bool GameKey_WriteKept(FILE* stream, bool radarShown);
bool GameKey_ReadKept(bool* radarShown);
bool GameKey_VerboseDiagnostics();
// The first typed word that toggles a hidden option (a cheat or the diagnostic switch) the text
// holds, in any case; null when it holds none.
const char* GameKey_TypedWordIn(const char* text);
// The cheat bits in force: the player settings' 0x2, 0x4, 0x8 and 0x200; none in a network game.
uint32_t GameKey_CheatFlags();

// What the game keys reach above the interface: the shell's in-game menu, and the network's
// chat, alliance, scoreboard and statistics keys and the session's time limit. A lower floor
// reaching up: the shell and the network layer fill their entries at start-up; until then (and
// outside a network game) they do nothing. What the keys reach at or below the interface (the
// camera, the screen tint, the mission timer, the information panel, the user's object) they
// call directly.
struct GameKeyActions {
    void (*inGameMenu)();
    void (*chatToggle)();
    void (*chatToAll)();
    void (*allyToggle)();
    void (*unallyToggle)();
    void (*scoreToggle)();
    void (*netDebugToggle)();
    int32_t (*firstGameSetting)();  // the network game's first setting (the time limit)
};
GameKeyActions& GameKey_Actions();
const GameKeyActions& GameKey_PendingActions();

// Table empty, typed words forgotten, radar shown, flags off, actions back to their defaults.
void GameKey_Reset();
