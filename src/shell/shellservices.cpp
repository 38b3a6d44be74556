/*
 * Holds the shell's shared state and the helpers its screens call: the ShellState singleton,
 * dialog bookkeeping, the mission series tables and lookups, the key-binding model, pointer speed
 * and cursor kind, remembered voice and music samples, controller map names, the loading bar and
 * the startup warning texts. ResetAll copies the static default tables into mutable arrays, so the
 * label loaders can overwrite titles and texts in place. A static initialiser runs ResetAll at
 * start, and ShellServices_Reset runs it again. The current mission is found by comparing the
 * command line's map name with the tables' file names.
 */
#include "shell/shellservices.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <string>

#include "audio/audiosys.h"
#include "core/app.h"
#include "core/bytes.h"
#include "core/cmdline.h"
#include "core/debug.h"
#include "core/filecache.h"
#include "core/playerdef.h"
#include "core/savegame.h"
#include "core/sysprobe.h"
#include "interface/inputmap.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/ini.h"
#include "platform/mousespeed.h"
#include "shell/loading.h"
#include "shell/shellbitmap.h"
#include "platform/statereset.h"

// A joystick map index stored in the player record addresses g_joystickMaps, so the two counts are
// held equal at compile time.
static_assert(kPlayerDefJoystickMapCount == kJoystickMapCount, "a stored joystick map names an entry of the list");

namespace {

// Copies with truncation and always writes a terminator. A null source gives an empty string.
template <size_t N>
void Copy(char (&out)[N], const char* text) {
    std::snprintf(out, N, "%s", text ? text : "");
}

// The singleton that Shell_State returns. Its constructor reads the saved game's progress array
// during static initialisation.
ShellState g_state;

// ---- mission series --------------------------------------------------------------------------

struct MissionDefault {
    const char* file;
    const char* title;
    const char* briefing;
    const char* picture;
    // Counted from 1 into kBodyTexts. The training and free-play rows use 0.
    int32_t body;
};

// Seventeen entries, the series-1 length that the shell driver also uses for its campaign
// continuation and end-of-series checks.
const MissionDefault kSeries1[] = {
    {"misn02b.qmn", "First Footing", "brief01.wav", "bitmap\\won02b.bmp", 1},
    {"misn03.qmn", "Dust Line", "brief02.wav", "NULL", 1},
    {"misn04.qmn", "Red Approach", "brief03.wav", "NULL", 2},
    {"misn05.qmn", "Canyon Watch", "brief04.wav", "NULL", 2},
    {"misn06.qmn", "Iron Harvest", "brief05.wav", "bitmap\\won06.bmp", 2},
    {"misn07.qmn", "Cloud Break", "brief06.wav", "NULL", 3},
    {"misn08.qmn", "Acid Rain", "brief07.wav", "NULL", 3},
    {"misn09.qmn", "The Furnace", "brief08.wav", "NULL", 3},
    {"misn10.qmn", "Sulphur Fields", "brief09.wav", "NULL", 4},
    {"misn11.qmn", "Vent Runner", "brief10.wav", "bitmap\\won11.bmp", 4},
    {"misn12.qmn", "Thin Ice", "brief11.wav", "NULL", 5},
    {"misn13.qmn", "Under the Shelf", "brief12.wav", "NULL", 5},
    {"misn14.qmn", "Amber Haze", "brief13.wav", "NULL", 6},
    {"misn15b.qmn", "Methane Sea", "brief14.wav", "NULL", 6},
    {"misn16b.qmn", "Long Night", "brief15.wav", "NULL", 6},
    {"misn17.qmn", "Far Rock", "brief16.wav", "NULL", 7},
    {"misn18.qmn", "Last Stand", "brief17.wav", "bitmap\\won18.bmp", 7},
};
const MissionDefault kSeries2[] = {
    {"misns1.qmn", "Cold Welcome", "NULL", "NULL", 3},
    {"misns2.qmn", "Hot Ground", "NULL", "NULL", 3},
    {"misns3.qmn", "Sulphur Trail", "NULL", "NULL", 4},
    {"misns4.qmn", "Broken Moon", "NULL", "NULL", 4},
    {"misns5.qmn", "Orange Sky", "NULL", "NULL", 6},
    {"misns6.qmn", "Deep Haze", "NULL", "NULL", 6},
    {"misns7.qmn", "Slow Tide", "NULL", "NULL", 6},
    {"misns8.qmn", "Final Word", "NULL", "bitmap\\wons8.bmp", 6},
};
const MissionDefault kTraining[] = {
    {"misn01.qmn", "Basic Driving", "NULL", "NULL", 0},
    {"tran02.qmn", "Weapons Drill", "NULL", "NULL", 0},
    {"tran03.qmn", "Building a Base", "NULL", "NULL", 0},
    {"tran04.qmn", "Commanding Units", "NULL", "NULL", 0},
};
const MissionDefault kFreePlay[] = {
    {"play01.qmn", "Free Play", "NULL", "NULL", 0},
};

// Mutable copies, each sized like its default table, since Fill requires both arrays to have the
// same N.
MissionEntry g_series1[17];
MissionEntry g_series2[8];
MissionEntry g_training[4];
MissionEntry g_freePlay[1];

template <size_t N>
void Fill(MissionEntry (&table)[N], const MissionDefault (&from)[N]) {
    for (size_t i = 0; i < N; ++i) {
        Copy(table[i].file, from[i].file);
        Copy(table[i].title, from[i].title);
        Copy(table[i].briefing, from[i].briefing);
        Copy(table[i].picture, from[i].picture);
        table[i].body = from[i].body;
    }
}

void FillMissionTables() {
    Fill(g_series1, kSeries1);
    Fill(g_series2, kSeries2);
    Fill(g_training, kTraining);
    Fill(g_freePlay, kFreePlay);
}

// Indexed by body - 1. Shell_GetBodyText falls back to the first entry.
const char* const kBodyTexts[] = {"moon.txt", "mars.txt", "venus.txt", "io.txt", "europa.txt", "titan.txt", "achilles.txt"};

// ---- option labels and controller profiles -------------------------------------------------

const char* const kOptionKeys[kOptionLabelCount][2] = {
    {"flat", "FLAT"}, {"full", "FULL"}, {"solid", "SOLID"}, {"smooth", "SMOOTH"}, {"textured", "TEXTURED"},
    {"low_res", "LOW RES"}, {"hi_res", "HI RES"}, {"mixed", "MIXED"}, {"off", "OFF"}, {"on", "ON"},
    {"veryeasy", "VERY EASY"}, {"easy", "EASY"}, {"med", "MEDIUM"}, {"hard", "HARD"}, {"veryhard", "VERY HARD"},
};
// Each key points into kOptionKeys. The texts are copies, so OptionBox_LoadLabels can overwrite
// them.
OptionLabel g_options[kOptionLabelCount];

const char* const kJoystickDefaults[kJoystickMapCount][2] = {
    {"NULL", "Disable Joystick"},
    {"joystick", "Default Joystick Map"},
    {"jsticka", "Standard 2 button 2 axis Joystick"},
    {"jstickb", "Standard 4 button 2 axis Joystick"},
    {"jstickc", "Standard 4 button 2 axis Joystick with Hat"},
    {"jstickd", "Standard 4 button 3 axis Joystick"},
    {"jsticke", "Standard 4 button 3 axis Joystick with Hat"},
    {"wingw", "Logitech Wingman Warrior"},
    {"wingwex", "Logitech Wingman Extreme"},
    {"sidew", "Microsoft Sidewinder"},
    {"sidewpro", "Microsoft Sidewinder Pro and Force Feedback Pro"},
    {"xbox", "Xbox 360 Controller"},
};
JoystickMapEntry g_joystickMaps[kJoystickMapCount];
// Holds the text "NULL" until Shell_CopyJoystickMapName copies a map's file name into it.
char g_joystickMapName[64] = "NULL";
bool g_joystickMapCopied = false;

void FillTexts() {
    for (int i = 0; i < kOptionLabelCount; ++i) {
        g_options[i].key = kOptionKeys[i][0];
        Copy(g_options[i].text, kOptionKeys[i][1]);
    }
    for (int i = 0; i < kJoystickMapCount; ++i) {
        g_joystickMaps[i].file = kJoystickDefaults[i][0];
        Copy(g_joystickMaps[i].text, kJoystickDefaults[i][1]);
    }
}

// ---- mouse, cursor, samples ----------------------------------------------------------------

const PlatMouseSpeed kMouseSpeeds[7] = {{0, 0, 0}, {10, 0, 1}, {7, 0, 1}, {2, 0, 1}, {4, 12, 2}, {4, 9, 2}, {4, 6, 2}};
PlatMouseSpeed g_savedMouse;
bool g_mouseSaved = false;
// -1 until Shell_SetMouseSpeed accepts a level.
int g_mouseLevel = -1;

int g_cursor = 1;       // the kind selected now
int g_savedCursor = 1;  // the one kind 0 selects again

// The samples the screens remember; their bytes are held by Shell_PlaySound until they end.
const void* g_voice = nullptr;
const void* g_music = nullptr;

// The old sample is released only when a different one replaces it, so remembering the same
// pointer twice keeps it. Passing null releases the old sample and empties the slot.
void Remember(const void*& slot, const void* data) {
    if (slot && slot != data) Shell_ReleaseSample(slot);
    slot = data;
}

// Returns 1 when a sample was released, and 0 when the slot was already empty.
int Stop(const void*& sample) {
    if (!sample) return 0;
    Shell_ReleaseSample(sample);
    sample = nullptr;
    return 1;
}

// ---- font settings -------------------------------------------------------------------------

bool g_fontSettingsRead = false;

// Restores every global of this file to its starting value. g_state.Reset also zeroes the saved
// game's progress array.
void ResetAll() {
    g_state.Reset();
    FillMissionTables();
    FillTexts();
    Copy(g_joystickMapName, "NULL");
    g_joystickMapCopied = false;
    g_savedMouse = PlatMouseSpeed{};
    g_mouseSaved = false;
    g_mouseLevel = -1;
    g_cursor = 1;
    g_savedCursor = 1;
    g_voice = nullptr;
    g_music = nullptr;
    g_fontSettingsRead = false;
}

// Runs ResetAll once during static initialisation. g_state is defined earlier in this file, so it
// is already constructed by then.
struct Init {
    Init() { ResetAll(); }
} g_init;

}  // namespace

// The six campaign, side and status fields start from slots 0 to 5 of the saved game's progress
// array, in order.
ShellState::ShellState()
    : usaIndex(SaveGame_Globals().progress[0]),
      ussrIndex(SaveGame_Globals().progress[1]),
      trainingIndex(SaveGame_Globals().progress[2]),
      playerSide(SaveGame_Globals().progress[3]),
      missionStatus(SaveGame_Globals().progress[4]),
      oldMissionMode(SaveGame_Globals().progress[5]) {}

// Clears the dialog and screen fields, every flag and the whole progress array.
void ShellState::Reset() {
    currentDialog = 0;
    dialogResult = 0;
    nextScreen = 0;
    prevScreen = 0;
    missionIndex = 0;
    std::fill(std::begin(SaveGame_Globals().progress), std::end(SaveGame_Globals().progress), 0);
    loadingSavedGame = false;
    toMainMenu = false;
    toNetScreen = false;
    replayIntro = false;
    creditsMovie = false;
    keyCapture = false;
    inGameDialogOpen = false;
    kickedOrEnded = false;
}

ShellState& Shell_State() { return g_state; }

// ---- dialog bookkeeping --------------------------------------------------------------------

WindowHandle Shell_GetCurrentDialog() { return g_state.currentDialog; }

// The result is stored even when the window no longer exists. currentDialog is cleared only when
// the destroyed window is the current one, and that is what ends Shell_RunDialog's loop.
bool Shell_DestroyDialog(WindowHandle window, int32_t result) {
    const bool existed = Plat_IsWindow(window);
    if (existed) Plat_DestroyWindow(window);
    if (window == g_state.currentDialog) g_state.currentDialog = 0;
    g_state.dialogResult = result;
    return existed;
}

// Falls back to the window's top-level ancestor when no main window is set. If the client
// rectangle cannot be read, the dialog stays where it is.
void Shell_PlaceDialog(WindowHandle window) {
    // A dialog lives in its main window's client area: covering it is the origin and its size.
    const WindowHandle main = App_Globals().mainWindow ? App_Globals().mainWindow : Plat_GetTopLevel(window);
    PlatRect client{};
    if (!Plat_GetClientRect(main, &client)) return;
    Plat_MoveWindow(window, 0, 0, client.right - client.left, client.bottom - client.top);
    Plat_InvalidateRect(window, nullptr, true);
}

// Translates and dispatches messages until Plat_PeekMessage reports none left.
void Shell_PumpMessages() {
    PlatMsg msg;
    while (Plat_PeekMessage(&msg, true)) {
        Plat_TranslateMessage(&msg);
        Plat_DispatchMessage(&msg);
    }
}

// ---- descriptions and texts ----------------------------------------------------------------

void Shell_ReadDescription(const char* missionName, char* buffer) {
    // The buffer must hold kShellDescriptionSize bytes. It is zeroed first, so a short text leaves
    // only zeros behind it.
    std::memset(buffer, 0, kShellDescriptionSize);
    std::string name = missionName ? missionName : "";
    // The name is cut at its first dot: "misn03.qmn" gives "misn03.des" and "a.b.qmn" gives
    // "a.des". A name without a dot just gains ".des".
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    name += ".des";
    uint32_t size = Cache_GetItemSize(name.c_str());
    // Clamped to one less than the buffer, so the terminator always fits and longer descriptions
    // are cut.
    if (size > kShellDescriptionSize - 1) size = kShellDescriptionSize - 1;
    const void* data = Cache_UseItem(name.c_str());
    if (!data) {
        std::strcpy(buffer, "NO DESCRIPTION");
        return;
    }
    std::memcpy(buffer, data, size);
    buffer[size] = 0;
    // Unlocked and freed only after the copy, and only when the item was found.
    Cache_UnlockItem(name.c_str());
    Cache_FreeItem(name.c_str());
}

void Shell_LoadFontSettings() {
    // The flag is set before the language test, so a run in any other language also skips the file
    // on every later call.
    if (g_fontSettingsRead) return;
    g_fontSettingsRead = true;
    ShellFontState& font = Shell_FontState();
    if (!Lang_IsJapanese()) return;
    // Face and both sizes come from lang.ini, with the defaults given when a key is absent.
    Copy(font.face, Plat_IniGetString("Config", "ShellFont", "Gothic", "lang.ini").c_str());
    font.size1 = Plat_IniGetInt("Config", "ShellFontSize1", 14, "lang.ini");
    font.size2 = Plat_IniGetInt("Config", "ShellFontSize2", 12, "lang.ini");
}

bool Shell_FontSettingsRead() { return g_fontSettingsRead; }

int Shell_GetScreenDpi() {
    // The platform draws every window at 96 dots per inch.
    return 96;
}

OptionLabel* OptionBox_Labels() { return g_options; }

void OptionBox_LoadLabels() {
    // Each label is looked up by its fixed key in the "option_box" section, and its text is
    // replaced in place.
    for (OptionLabel& label : g_options) LabelMap_GetLabel("option_box", label.key, label.text);
}

// ---- mission series ------------------------------------------------------------------------

MissionEntry* Shell_MissionTable(int series, int* count) {
    MissionEntry* table = nullptr;
    int n = 0;
    // Series 1 to 4 are the two campaigns, training and free play. Any other series gives null and
    // a count of 0.
    switch (series) {
        case 1: table = g_series1, n = 17; break;
        case 2: table = g_series2, n = 8; break;
        case 3: table = g_training, n = 4; break;
        case 4: table = g_freePlay, n = 1; break;
        default: break;
    }
    if (count) *count = n;
    return table;
}

void Shell_LoadMissionTitles() {
    for (int series = 1; series <= 4; ++series) {
        int count = 0;
        MissionEntry* table = Shell_MissionTable(series, &count);
        // Titles are replaced in place, keyed by each mission's file name.
        for (int i = 0; i < count; ++i) LabelMap_GetLabel("mission_title", table[i].file, table[i].title);
    }
}

// Only series 1 and 2 carry bodies. For example, series 1 at index 4 has body 2, giving
// "mars.txt". Training, free play, an index out of range or body 0 give the first name. The result
// is always 1, and out must hold the longest name.
int Shell_GetBodyText(int series, int index, char* out) {
    int body = 0;
    int count = 0;
    const MissionEntry* table = (series == 1 || series == 2) ? Shell_MissionTable(series, &count) : nullptr;
    if (table && index >= 0 && index < count) body = table[index].body;
    std::strcpy(out, body >= 1 && body <= 7 ? kBodyTexts[body - 1] : kBodyTexts[0]);
    return 1;
}

namespace {
// The series (1..3) and index of the current mission file; 0 and -1 when it is in none.
void FindMission(int* series, int* index) {
    // An exact comparison with the command line's map name. Series 4 is not searched, so the
    // free-play map reports series 0 and index -1.
    const std::string& name = CmdLine_Globals().mapName;
    for (int s = 1; s <= 3; ++s) {
        int count = 0;
        const MissionEntry* table = Shell_MissionTable(s, &count);
        // The first matching file wins, in series order and then index order.
        for (int i = 0; i < count; ++i)
            if (name == table[i].file) {
                *series = s;
                *index = i;
                return;
            }
    }
    *series = 0;
    *index = -1;
}
}  // namespace

int Shell_GetMissionSeries() {
    int series = 0, index = -1;
    FindMission(&series, &index);
    return series;
}

int Shell_GetMissionIndex() {
    int series = 0, index = -1;
    FindMission(&series, &index);
    return index;
}

// Example: series 1 at index 16 in game state 1 counts 17, equal to the length 17, so the result
// is true. Index 15 counts 16 and gives false. A dialog result of 2 adds one the same way when
// useShellResult is set.
bool Shell_IsLastMission(int series, bool useShellResult) {
    int current = 0, index = -1;
    FindMission(&current, &index);
    if (series != current || current == 0) return false;
    int count = index < 0 ? 0 : index;
    if (Game_GetState() == 1 || (useShellResult && g_state.dialogResult == 2)) ++count;
    int length = 0;
    Shell_MissionTable(series, &length);
    return count == length;
}

// ---- key binding ---------------------------------------------------------------------------

namespace {
struct BindingDefault {
    const char* action;
    const char* key;
    int32_t locked;
};
// The keys the key-binding screen shows for a new player: the turning keys and the fire key are
// the arrow cluster's ("GreyLeftArrow", "GreyInsert"), as the generated "input.map" binds them
// first; the keypad's 4, 6 and 0 stay bound beside them in blocks of their own.
const BindingDefault kBindings[InputConfig::kRows] = {
    {"throttle_up", "Q", 0}, {"throttle_down", "S", 0}, {"strafe_left", "A", 0}, {"strafe_right", "D", 0},
    {"pitch_down", "F", 0}, {"pitch_up", "C", 0}, {"steer_left", "GreyLeftArrow", 0},
    {"steer_right", "GreyRightArrow", 0}, {"turbo", "W", 0}, {"jump", "E", 0}, {"weapon_fire", "GreyInsert", 0},
    {"weapon_cycle", "KeypadEnter", 0},
    {"menu_press", "Space", 1}, {"RESERVED", "LeftShift", 1}, {"RESERVED", "LeftControl", 1},
    {"RESERVED", "RightCtrl", 1}, {"alt_press", "Alt", 1},
    {"mode_select_1", "One", 1}, {"mode_select_2", "Two", 1}, {"mode_select_3", "Three", 1},
    {"mode_select_4", "Four", 1}, {"mode_select_5", "Five", 1}, {"mode_select_6", "Six", 1},
    {"mode_select_7", "Seven", 1}, {"mode_select_8", "Eight", 1}, {"mode_select_9", "Nine", 1},
    {"mode_select_0", "Zero", 1},
    {"frontal_target", "T", 1}, {"special2", "I", 1}, {"deploy", "K", 1}, {"eject", "B", 1}, {"abandon", "H", 1},
    {"RESERVED", "F1", 1}, {"RESERVED", "F2", 1}, {"RESERVED", "F3", 1}, {"RESERVED", "F4", 1},
    {"RESERVED", "F5", 1}, {"RESERVED", "F6", 1}, {"RESERVED", "F7", 1}, {"RESERVED", "F8", 1},
    {"RESERVED", "F9", 1}, {"RESERVED", "F10", 1}, {"RESERVED", "F11", 1}, {"RESERVED", "F12", 1},
    {"RESERVED", "F13", 1}, {"RESERVED", "F14", 1}, {"RESERVED", "F15", 1},
    {"RESERVED", "NUMLock", 1}, {"RESERVED", "ScrollLock", 1}, {"RESERVED", "CAPSLock", 1},
    {"RESERVED", "Backspace", 1}, {"RESERVED", "*Esc", 1}, {"RESERVED", "BackQuote", 1}, {"RESERVED", "N", 1},
    {"RESERVED", "P", 1}, {"RESERVED", "M", 1}, {"RESERVED", "Minus", 1}, {"RESERVED", "Equal", 1},
    {"RESERVED", "GreyMinus", 1}, {"RESERVED", "GreyPlus", 1}, {"RESERVED", "L", 1}, {"RESERVED", "R", 1},
};
}  // namespace

InputConfig::InputConfig() { LoadDefaults(); }

// Overwrites every row with the default table, locks included.
void InputConfig::LoadDefaults() {
    for (int i = 0; i < kRows; ++i) {
        Copy(rows[i].key, kBindings[i].key);
        Copy(rows[i].action, kBindings[i].action);
        rows[i].locked = kBindings[i].locked;
    }
}

// A linear search that returns the first match. Several rows share "RESERVED", so Find("RESERVED")
// reaches only the first of them. A null action gives -1.
int InputConfig::Find(const char* action) const {
    if (!action) return -1;
    for (int i = 0; i < kRows; ++i)
        if (std::strcmp(rows[i].action, action) == 0) return i;
    return -1;
}

// An unknown action is fatal. The result is the row number, not a key code, or -1 when the row's
// key is the text "NULL".
int InputConfig::get_key(const char* action) const {
    const int row = Find(action);
    if (row < 0) Error_Fatal("Gravenholt (input_config) get_key Error!");
    if (std::strcmp(rows[row].key, "NULL") == 0) return -1;
    return row;
}

// Writes the text "NULL" as the key. The lock is not checked here, so locked rows can be unbound
// too.
int InputConfig::Unbind(const char* action) {
    const int row = Find(action);
    if (row < 0) return 0;
    Copy(rows[row].key, "NULL");
    return 1;
}

// Returns 0 for a null key, a key already held by any row (the action's own included), an unknown
// action or a locked row. Binding "Q" to throttle_up again therefore returns 0.
int InputConfig::Bind(const char* action, const char* key) {
    if (!key) return 0;
    for (const Row& r : rows)
        if (std::strcmp(r.key, key) == 0) return 0;
    const int row = Find(action);
    if (row < 0 || rows[row].locked) return 0;
    Copy(rows[row].key, key);
    return 1;
}

int InputConfig::Apply(const char* action) const {
    const int row = Find(action);
    // Only a row with a key other than "NULL" is written to the input map.
    if (row < 0 || std::strcmp(rows[row].key, "NULL") == 0) return 0;
    InputMap_SaveBinding(rows[row].action, rows[row].key);
    return 1;
}

// ---- mouse, cursor, samples ----------------------------------------------------------------

int Shell_SetMouseSpeed(int level) {
    // Levels 0 to 6 index kMouseSpeeds. Any other level changes nothing and returns 0.
    if (level < 0 || level > 6) return 0;
    g_mouseLevel = level;
    Plat_SetMouseSpeed(kMouseSpeeds[level]);
    return 1;
}

void Shell_RestoreMouseSettings() {
    // Acts only after a save, so a run that never called Shell_SaveMouseSettings leaves the system
    // speed alone.
    if (g_mouseSaved) Plat_SetMouseSpeed(g_savedMouse);
}

// Saves the platform speed first, then applies the player's sensitivity level. A stored level
// outside 0 to 6 is refused by Shell_SetMouseSpeed, and the system speed stays.
void Shell_SaveMouseSettings() {
    g_savedMouse = Plat_GetMouseSpeed();
    g_mouseSaved = true;
    Shell_SetMouseSpeed(int(Bytes_I32(PlayerDef_Record() + kPlayerDefOffMouseSensitivity)));
}

// Kind 0 returns to the last kind 2 or 3 chosen, or 1 at start. Kinds 2 and 3 are selected and
// remembered. Any other kind selects 1 without touching the remembered one. Returns the kind
// selected before the call.
int Shell_SetCursor(int kind) {
    const int previous = g_cursor;
    if (kind == 0) {
        g_cursor = g_savedCursor;
    } else if (kind == 2 || kind == 3) {
        g_cursor = kind;
        g_savedCursor = kind;
    } else {
        g_cursor = 1;
    }
    return previous;
}

int Shell_CurrentCursor() { return g_cursor; }

// A voice that has finished is released and forgotten here, so later calls return false at once.
bool Shell_IsSoundPlaying() {
    if (!g_voice) return false;
    if (Sound_IsPlayingData(g_voice)) return true;
    Shell_ReleaseSample(g_voice);
    g_voice = nullptr;
    return false;
}

int Shell_StopVoice() { return Stop(g_voice); }
int Shell_StopMusicSample() { return Stop(g_music); }

void Shell_RememberVoice(const void* sample) { Remember(g_voice, sample); }
void Shell_RememberMusic(const void* sample) { Remember(g_music, sample); }
const void* Shell_Voice() { return g_voice; }

// ---- the rest ------------------------------------------------------------------------------

JoystickMapEntry* Shell_JoystickMaps() { return g_joystickMaps; }

void Shell_CopyJoystickMapName() {
    int32_t index = Bytes_I32(PlayerDef_Record() + kPlayerDefOffJoystickMap);
    // A damaged settings file must not index past the list.
    if (index < 0 || index >= kJoystickMapCount) index = 0;
    Copy(g_joystickMapName, g_joystickMaps[index].file);
    g_joystickMapCopied = true;
    // The chosen map's file name, possibly "NULL", becomes the input layer's controller profile.
    Input_SetControllerProfileName(g_joystickMapName);
}

// Values above 100 are clamped, and zero or below draws nothing. The width is percent * 38 / 10:
// 50 gives 190 and right edge 322, while 100 gives 380 and right edge 512.
void Loading_DrawProgress(WindowHandle window, int percent) {
    if (percent > 100) percent = 100;
    if (percent <= 0) return;
    const PlatDC dc = Plat_GetDC(window);
    if (!dc) return;
    const PlatGdiObj brush = Plat_CreateSolidBrush(0x009600);
    // As every filled rectangle, the right and bottom edges are outside: x 132..511 when full.
    Plat_FillRect(dc, PlatRect{132, 456, 132 + percent * 38 / 10, 475}, brush);
    Plat_DeleteObject(brush);
    Plat_ReleaseDC(window, dc);
    // The top-level window's canvas is presented at once, so the bar shows during loading.
    Plat_CanvasPresent(Plat_GetTopLevel(window));
}

// Each non-null output first gets the English text. LabelMap_GetLabel then looks up its key in the
// "hardware" section with that text in the buffer. The 256-byte buffer caps each text at 255
// characters.
void Shell_StartupWarningTexts(std::string* message, std::string* software, std::string* hardware, std::string* title) {
    const auto keyed = [](std::string* out, const char* key, const char* english) {
        if (!out) return;
        char text[256];
        Copy(text, english);
        LabelMap_GetLabel("hardware", key, text);
        *out = text;
    };
    keyed(message, "message",
          "The game was not closed properly. Do you wish to run regular Software mode or Hardware accelerated mode?");
    keyed(software, "software", "Software");
    keyed(hardware, "hardware", "Hardware");
    keyed(title, "title", "Gravenholt Warning");
}

// Beyond ResetAll, the platform's mouse speed and the controller profile name return to their
// starting values.
void ShellServices_Reset() {
    ResetAll();
    Plat_ResetMouseSpeed();
    Input_SetControllerProfileName("NULL");
}
GV_STATE_RESET(State, ShellServices_Reset);
