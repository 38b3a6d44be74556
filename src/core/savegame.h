// Saved games, mission files and save slots.
//
// A mission file (".qmn") and a saved game (".sav") are one format: a header of named fields,
// then the sections of the subsystems in a fixed order (game objects, team records, the current
// mission, areas of interest, named paths, for saved games the task list, the script state),
// all through the named-field archive. Reading and writing them is the conductor's
// (conductor/savegame.h), which calls the subsystems that own the sections; what lower folders
// need (the shared state, the slots, the dialogs, the loading bar) is here, and reaches the
// writer through the core seam.
//
// Writing goes to a temporary file beside the target, renamed over it only when every byte and
// the close succeeded: a failed save never damages the file it was meant to replace. Loading
// checks every value before use; a failed load takes back everything it built.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int32_t kSaveVersionFirstSavedGame = 1036;  // older saved games are refused
constexpr int kSaveSlotCount = 10;
constexpr size_t kSaveMissionNameSize = 16;
constexpr size_t kSaveTerrainNameSize = 100;
constexpr size_t kSaveDescriptionSize = 256;

struct SaveGameGlobals {
    char missionFile[kSaveMissionNameSize] = {};
    char terrainName[kSaveTerrainNameSize] = {};
    char description[kSaveDescriptionSize] = "NULL";
    int32_t version = 0;        // of the last file read
    bool missionSave = false;   // the mission-file flag
    int32_t runType = 0;
    uint32_t seqCount = 0;
    float startTime = 0.0f;
    // Mission progress: the campaign positions of the two sides and of training, the player's
    // side (1, 2 or 3), the mission status and the old mission mode.
    int32_t progress[6] = {};
    // A loaded saved game of run type 1 goes back to the shell: the load sets game state 2.
    bool returnToShellAfterMission = false;
    bool lastLoadFailed = false;
    // The game time at which the last mission file or saved game finished loading (a saved
    // game's own time, where its clock resumes); long ago until one has. Units hold some voice
    // replies back for a while after it.
    float loadFinishedTime = -1e30f;
};

SaveGameGlobals& SaveGame_Globals();
// Back to the start-up values (tests; the program starts with them).
void SaveGame_ResetGlobals();

// The mission-file flag: set while a mission file rather than a saved game is written or read.
bool SaveGame_IsMissionFile();
void SaveGame_SetMissionFile(bool mission);
// The path of the file being read or written, for warnings.
const char* SaveGame_CurrentPath();
// Moves the loading screen's bar to the percentage (each section of a file moves it through its
// share of the load as it reads); nothing without the shell.
void SaveGame_ShowProgress(int percent);

// The game time at which the last load of a mission file or saved game finished (units hold
// back their deployed and undeployed reports for a few seconds after it).
float Game_LoadFinishedTime();

// Slots 1 to 10: "save\gameN.sav" in the profile directory.
std::string SaveSlot_Path(int slot);
bool SaveSlot_Save(int32_t runType, int slot, const char* description);
bool SaveSlot_Load(int slot);
bool SaveSlot_Delete(int slot);
// The slot's description, read into its own buffers (the running game is not touched). False
// for a missing, short or corrupt file, and for an old one ("Old version save game").
bool SaveSlot_ReadDescription(int slot, char out[kSaveDescriptionSize]);
// Removes what a save cut short left in the profile's save folder: every "*.sav.new" there. Only
// one game writes a profile and its saves finish before it goes on, so none is being written.
// Returns how many were removed.
int SaveSlot_ClearStaleTemporaries();
// "save\autosave.sav", a saved game of run type 1.
bool SaveGame_Autosave();

// The file dialogs of the game keys and the editor.
void SaveGame_SaveDialog(int32_t runType);
void Mission_SaveDialog();
void Mission_ResaveIfOld();
void SaveGame_LoadDialog();

// The header of a saved game or mission file after its "version" field, as far as the fields
// go that the file holds for its version.
struct SaveHeader {
    int32_t version = 0;
    bool binary = false;
    char missionFile[kSaveMissionNameSize + 1] = {};  // one more: always terminated
    uint32_t seqCount = 0;
    bool missionSave = false;
    int32_t runType = 0;
    char description[kSaveDescriptionSize] = {};
    int32_t progress[6] = {};
    char terrainName[kSaveTerrainNameSize + 1] = {};
    float startTime = 0.0f;
};
// The fields after "version" up to the description (the slot list stops there), then the
// campaign position; false at the first failure.
bool SaveHeader_ReadStart(SaveHeader& h);
bool SaveHeader_ReadRest(SaveHeader& h);

// The loading screen's bar is drawn afresh from the next step on (a new load).
void SaveGame_ResetProgress();
void SaveGame_SetCurrentPath(const std::string& path);
