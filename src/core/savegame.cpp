/*
 * Keeps the shared state of saving and loading, reads the leading header fields of a saved game or
 * mission file according to its version, and drives slots, autosave and the file dialogs. Every
 * write goes through the core seam's saveGameWrite. The mission-file flag and the binary form are
 * set around that call and put back after it. Loading is not done here: slot loads and the load
 * dialog only store the path and switch the game to kStateLoadPath. Slot descriptions are read
 * from a private copy of the file, so the running game's archive settings survive.
 */
#include "core/savegame.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/cmdline.h"
#include "core/datafile.h"
#include "core/debug.h"
#include "core/fieldarchive.h"
#include "core/game.h"
#include "core/helpers.h"
#include "core/seams/cockpit.h"
#include "core/seams/core.h"
#include "core/seams/shell.h"
#include "platform/filedialog.h"
#include "platform/paths.h"
#include "platform/statereset.h"

namespace {

constexpr int32_t kVersionOldSlot = 1033;  // slots of this version or older show no description
const char* const kAutosavePath = "save\\autosave.sav";

SaveGameGlobals g_globals;
// Empty until a path is set; SaveGame_CurrentPath reads it.
std::string g_currentPath;
int g_progressShown = -1;  // the loading bar's last step drawn

// Fills the whole buffer with zeros, then copies at most N - 1 characters, so the result is always
// terminated. With N 256, a 300-character text keeps its first 255.
template <size_t N>
void CopyText(char (&out)[N], const std::string& text) {
    std::memset(out, 0, N);
    std::memcpy(out, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

SaveGameGlobals& SaveGame_Globals() { return g_globals; }

// A game started without the shell shows no loading screen. Each step draws and presents the
// bar: one that moves it nowhere (many objects to a percent) is not drawn again.
void SaveGame_ShowProgress(int percent) {
    // Without the shell the last step is not recorded either. Because the starting value is -1,
    // the first call after a reset draws even at 0 percent.
    if (App_Globals().noShell || percent == g_progressShown) return;
    g_progressShown = percent;
    Seam_Shell().loadingProgress(percent);
}
void SaveGame_ResetProgress() { g_progressShown = -1; }
float Game_LoadFinishedTime() { return g_globals.loadFinishedTime; }

// Also clears the path and the loading bar's step, and puts the archive back into text form.
void SaveGame_ResetGlobals() {
    g_globals = SaveGameGlobals{};
    g_currentPath.clear();
    g_progressShown = -1;
    Field_SetBinary(false);
}
GV_STATE_RESET(State, SaveGame_ResetGlobals);

bool SaveGame_IsMissionFile() { return g_globals.missionSave; }
void SaveGame_SetMissionFile(bool mission) { g_globals.missionSave = mission; }
const char* SaveGame_CurrentPath() { return g_currentPath.c_str(); }
void SaveGame_SetCurrentPath(const std::string& path) { g_currentPath = path; }

// The fields after "version" up to the description (the slot list stops there); false at the
// first failure.
bool SaveHeader_ReadStart(SaveHeader& h) {
    Field_SetVersion(h.version);
    // Each field exists only from some version on. A version 1031 saved game that is not a mission
    // file has binarySave, msn_filename, seq_count, missionSave and runType, but no saveGameDesc,
    // which starts after 1033. The binary flag read here switches the archive's form for every
    // later field.
    if (h.version > 1022) {
        if (!Field_ReadBool("binarySave", &h.binary)) return false;
        Field_SetBinary(h.binary);
    }
    if (h.version >= 1024 && !Field_ReadString("msn_filename", h.missionFile, kSaveMissionNameSize)) return false;
    if (!Field_ReadInt("seq_count", &h.seqCount, 4)) return false;
    if (h.version > 1015 && !Field_ReadBool("missionSave", &h.missionSave)) return false;
    // Mission files carry neither a run type nor a description, whatever their version.
    if (h.version > 1030 && !h.missionSave) {
        if (!Field_ReadInt("runType", &h.runType)) return false;
        if (h.version > 1033 && !Field_ReadBytes("saveGameDesc", h.description, sizeof h.description)) return false;
    }
    return true;
}

bool SaveHeader_ReadRest(SaveHeader& h) {
    if (h.version > 1030 && !h.missionSave) {
        static const char* const kNames[6] = {"nUsaMissionIndex", "nUssrMissionIndex", "nTrnMissionIndex",
                                              "nPlayerSide",      "nMissionStatus",    "nOldMissionMode"};
        // Files after version 1034 hold six progress values and older ones five. A version 1034
        // file fills progress[0] to progress[4] and leaves nOldMissionMode at its default of 0.
        const int count = h.version > 1034 ? 6 : 5;
        for (int i = 0; i < count; ++i)
            if (!Field_ReadInt(kNames[i], &h.progress[i])) return false;
    }
    return true;
}

// ---- slots ------------------------------------------------------------------------------------

std::string SaveSlot_Path(int slot) { return "save\\game" + std::to_string(slot) + ".sav"; }

namespace {
bool SlotInRange(int slot) { return slot >= 1 && slot <= kSaveSlotCount; }

bool MakeSaveDirectory() {
    const std::string dir = Plat_ProfilePath("save");
    // True when the folder already exists or could be created.
    return Plat_IsDirectory(dir) || Plat_CreateDirectories(dir);
}

// A saved game in the form the save setting asks for; the mission-file flag stays cleared.
bool WriteSavedGame(const std::string& path, int32_t runType) {
    // Cleared so the writer produces a saved game rather than a mission file; it is not put back
    // afterwards.
    g_globals.missionSave = false;
    // The command line picks binary or text for this write only. The form goes back to text once
    // the write returns, whether or not it succeeded.
    Field_SetBinary(CmdLine_Globals().binarySave);
    MakeSaveDirectory();
    // Leftovers of a save that was cut short are removed before a new one starts.
    SaveSlot_ClearStaleTemporaries();
    const bool ok = Seam_Core().saveGameWrite(path.c_str(), runType);
    Field_SetBinary(false);
    return ok;
}
}  // namespace

// A slot outside 1 to kSaveSlotCount writes nothing, and a null description is stored as empty
// text.
bool SaveSlot_Save(int32_t runType, int slot, const char* description) {
    if (!SlotInRange(slot)) return false;
    CopyText(g_globals.description, description ? description : "");
    return WriteSavedGame(SaveSlot_Path(slot), runType);
}

// The file is not checked here. The function only stores the slot's path and switches to
// kStateLoadPath, the same steps the load dialog takes.
bool SaveSlot_Load(int slot) {
    if (!SlotInRange(slot)) return false;
    CmdLine_Globals().loadPath = SaveSlot_Path(slot);
    CmdLine_Globals().loadRequested = false;
    App_Globals().loadRequestAside = true;
    Game_SetState(kStateLoadPath);
    return true;
}

bool SaveSlot_Delete(int slot) {
    if (!SlotInRange(slot)) return false;
    const bool removed = Plat_RemoveFile(Plat_ProfilePath(SaveSlot_Path(slot)));
    Plat_ForgetDirectoryCache();
    return removed;
}

int SaveSlot_ClearStaleTemporaries() {
    const std::string dir = Plat_ProfilePath("save");
    int removed = 0;
    for (const std::string& name : Plat_ListDirectory(dir)) {
        // Case is ignored, so "GAME1.SAV.NEW" counts too; plain ".sav" files are never touched.
        if (!Text_EndsWithNoCase(name.c_str(), ".sav.new")) continue;
        const std::string path = dir + "/" + name;
        // A cut-short save leaves a plain file; a link or anything else there is not the game's.
        if (Plat_IsPlainFile(path) && Plat_RemoveFile(path)) ++removed;
    }
    if (removed) Plat_ForgetDirectoryCache();
    return removed;
}

// The buffer is zeroed before anything else, so even a false return leaves terminated text. For
// versions up to 1033 that text is "Old version save game".
bool SaveSlot_ReadDescription(int slot, char out[kSaveDescriptionSize]) {
    std::memset(out, 0, kSaveDescriptionSize);
    if (!SlotInRange(slot)) return false;
    std::vector<char> bytes;
    if (!DataFile_ReadHostFile(Plat_ProfilePath(SaveSlot_Path(slot)).c_str(), &bytes)) return false;
    // The running game's read state, form and version are kept: only local buffers change.
    const bool binary = Field_IsBinary();
    const int32_t version = Field_Version();
    const bool reading = Field_IsReading();
    // Another read is under way: the function gives up before touching the archive.
    if (reading) return false;
    Field_BeginRead(bytes.data(), bytes.size());
    // The version field comes first and is read as text; the header's binarySave flag may switch
    // the form before the later fields.
    Field_SetBinary(false);
    SaveHeader h;
    bool ok = Field_ReadInt("version", &h.version);
    if (ok && h.version <= kVersionOldSlot) {
        std::strncpy(out, "Old version save game", kSaveDescriptionSize - 1);
        ok = false;
    } else if (ok) {
        // Refused are versions newer than kSaveVersionCurrent, headers cut short, and mission
        // files. Only kSaveDescriptionSize - 1 bytes are copied, so the last byte stays zero.
        ok = h.version <= kSaveVersionCurrent && SaveHeader_ReadStart(h) && !h.missionSave;
        if (ok) std::memcpy(out, h.description, kSaveDescriptionSize - 1);
    }
    // The running game's archive settings go back to what they were, whatever the result.
    Field_EndRead();
    Field_SetBinary(binary);
    Field_SetVersion(version);
    return ok;
}

bool SaveGame_Autosave() { return WriteSavedGame(kAutosavePath, 1); }

// ---- dialogs ----------------------------------------------------------------------------------

namespace {

constexpr uint32_t kSaveFlags = kFileDialogOverwritePrompt | kFileDialogHideReadOnly | kFileDialogNoChangeDir;
constexpr uint32_t kOpenFlags =
    kFileDialogFileMustExist | kFileDialogPathMustExist | kFileDialogHideReadOnly | kFileDialogNoChangeDir;

// Runs a dialog with the mouse released; true with the chosen path.
bool RunDialog(const FileDialogRequest& request, bool save, std::string* chosen) {
    // The mouse is freed for the dialog and taken back afterwards, whatever the outcome. A
    // cancelled dialog returns false without a warning; only Failed reports its error code.
    Seam_Cockpit().mouseRelease();
    uint32_t error = 0;
    const FileDialogResult result = Plat_FileDialog(request, chosen, &error);
    Seam_Cockpit().mouseCapture();
    if (result == FileDialogResult::Failed)
        Error_Warning(save ? "Save Dialog Failed (see cderr.h): 0x%4x" : "Load Dialog Failed (see cderr.h): 0x%4x",
                      static_cast<unsigned>(error));
    return result == FileDialogResult::Chosen;
}

}  // namespace

void SaveGame_SaveDialog(int32_t runType) {
    FileDialogRequest request{"Save Gravenholt Game", "Gravenholt Saved Games (*.SAV)", Plat_ProfilePath("save"), "sav",
                              kSaveFlags, ""};
    // Created beforehand so the dialog can open in the save folder even on a first run.
    MakeSaveDirectory();
    std::string chosen;
    if (RunDialog(request, true, &chosen)) WriteSavedGame(chosen, runType);
}

void Mission_SaveDialog() {
    // Mission files go to the add-on directory of the profile, never to the data root.
    const std::string addon = Plat_ProfilePath("addon");
    if (!Plat_IsDirectory(addon)) Plat_CreateDirectories(addon);
    FileDialogRequest request{"Save Gravenholt Misson", "Gravenholt Mission (*.QMN)", addon, "qmn", kSaveFlags,
                              CmdLine_Globals().loadPath};
    std::string chosen;
    if (!RunDialog(request, true, &chosen)) return;
    // The flag is set only for this write and then restored. The chosen path becomes loadPath,
    // which the load dialog and this dialog start from next time.
    const bool mission = g_globals.missionSave;
    g_globals.missionSave = true;
    Seam_Core().saveGameWrite(chosen.c_str(), 0);
    g_globals.missionSave = mission;
    CmdLine_Globals().loadPath = chosen;
}

// Runs only with the resave command-line option, and only when the last file read is older than
// kSaveVersionCurrent.
void Mission_ResaveIfOld() {
    if (CmdLine_Globals().resave && g_globals.version < kSaveVersionCurrent) Mission_SaveDialog();
}

// Stores the chosen path and hands loading to kStateLoadPath, clearing loadRequested and setting
// loadRequestAside exactly as SaveSlot_Load does. A cancelled dialog changes nothing.
void SaveGame_LoadDialog() {
    FileDialogRequest request{"Load Gravenholt Saved Game", "Gravenholt Saved Games (*.SAV)", Plat_ProfilePath("save"),
                              "sav", kOpenFlags, CmdLine_Globals().loadPath};
    std::string chosen;
    if (!RunDialog(request, false, &chosen)) return;
    CmdLine_Globals().loadPath = chosen;
    CmdLine_Globals().loadRequested = false;
    App_Globals().loadRequestAside = true;
    Game_SetState(kStateLoadPath);
}

