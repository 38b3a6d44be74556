#include "conductor/savegame.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "Terrain/terramap.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/aoi.h"
#include "ai/unittask.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/cmdline.h"
#include "core/datafile.h"
#include "core/debug.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/game.h"
#include "core/helpers.h"
#include "core/savegame.h"
#include "core/seams/ai.h"
#include "core/seams/core.h"
#include "core/seams/world.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectnet.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "interface/commandmenu.h"
#include "missions/scriptstate.h"
#include "net/netglobals.h"
#include "net/netobjects.h"
#include "platform/clock.h"
#include "platform/durable.h"
#include "platform/paths.h"

namespace {

const char* const kSaveFailed = "Failed to save game\n";

// ---- names ------------------------------------------------------------------------------------

// The file-name part of a path (after the last '\' or '/').
std::string FileNamePart(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasDirectory(const std::string& path) { return path.find_first_of("\\/") != std::string::npos; }

// The file name without its extension (from the last '.').
std::string Stem(const std::string& path) {
    std::string name = FileNamePart(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

template <size_t N>
void CopyText(char (&out)[N], const std::string& text) {
    std::memset(out, 0, N);
    std::memcpy(out, text.data(), std::min(text.size(), N - 1));
}

// ---- writing ----------------------------------------------------------------------------------

// The header and the seven sections; false at the first refused write.
bool WriteStream(FILE* f, int32_t runType) {
    SaveGameGlobals& g = SaveGame_Globals();
    const bool binary = Field_IsBinary();
    const bool mission = g.missionSave;
    // The first two fields are text whatever the form, so that a reader can tell the form.
    Field_SetBinary(false);
    const int32_t version = kSaveVersionCurrent;
    bool ok = Field_WriteInt(f, version, "version") && Field_WriteBool(f, binary, "binarySave");
    Field_SetBinary(binary);
    const uint32_t seqCount = GameObject_GetSerialCounter();
    ok = ok && Field_WriteString(f, g.missionFile, sizeof g.missionFile, "msn_filename") &&
         Field_WriteInt(f, &seqCount, 4, "seq_count") && Field_WriteBool(f, mission, "missionSave");
    if (ok && !mission) {
        int32_t progress[6];
        std::copy(std::begin(g.progress), std::end(g.progress), progress);
        // A finished mission of a run that returns to the shell resumes at the next one.
        if (runType == 1 && progress[4] == 2 && progress[5] == 0 && progress[3] >= 1 && progress[3] <= 3)
            ++progress[progress[3] - 1];
        static const char* const kProgressNames[6] = {"nUsaMissionIndex", "nUssrMissionIndex", "nTrnMissionIndex",
                                                      "nPlayerSide",      "nMissionStatus",    "nOldMissionMode"};
        ok = Field_WriteInt(f, runType, "runType") &&
             Field_WriteBytes(f, g.description, sizeof g.description, "saveGameDesc");
        for (int i = 0; i < 6 && ok; ++i) ok = Field_WriteInt(f, progress[i], kProgressNames[i]);
    }
    ok = ok && Field_WriteString(f, g.terrainName, sizeof g.terrainName, "TerrainName");
    if (ok && !mission) ok = Field_WriteFloat(f, Clock_GetTime(), "start_time");
    ok = ok && GameObject_SaveAll(f) && TeamRecord_SaveAll(f) && Seam_Ai().missionSaveCurrent(f) && AOIs_Save(f) &&
         AiPaths_Save(f);
    if (ok && !mission) ok = AiTasks_Save(f);
    if (ok && !mission) ok = ScriptState_Save(f);
    return ok;
}

// ---- loading ----------------------------------------------------------------------------------

bool ReadFile(const std::string& path, std::vector<char>* bytes) {
    if (HasDirectory(path)) return DataFile_ReadHostFile(Plat_ProfilePath(path).c_str(), bytes);
    return DataFile_Load(path.c_str(), bytes);
}

bool LoadMap(const char* name) {
    if (!Seam_World().terrainLoadMap(name)) {
        Error_Warning("Failed to load the map \"%s\" of '%s'", name, SaveGame_CurrentPath());
        return false;
    }
    CommandMenu_Instance().Reset();
    SaveGame_ShowProgress(14);
    return true;
}

// A new mission on a bare terrain: one "player" object, the user's, at the map's centre.
bool StartFromTerrain(const std::string& path) {
    SaveGameGlobals& g = SaveGame_Globals();
    std::string name = FileNamePart(path);
    name = name.substr(0, name.find('.'));
    if (!LoadMap(name.c_str())) return false;
    Seam_Ai().pathPlannerInit();
    Vector centre = Terrain_MapCentre();
    centre.y += 2.0f;
    if (!GameObject_BuildStartPlayer(centre)) return false;
    std::string missionName = FileNamePart(path);
    if (missionName.find('.') == std::string::npos) missionName += ".qmn";
    CopyText(g.missionFile, missionName);
    CopyText(g.terrainName, name);
    AiMission_CreateByName(name.c_str());
    GameObject_StartUserObject();
    Mission_StartAfterLoad();
    if (!GameObject::PostLoadAll() || !TeamRecord_PostLoadAll()) {
        Error_Warning("Failed to start a game on the map '%s': its objects or teams do not start", name.c_str());
        return false;
    }
    if (!g.missionSave) AiTasks_PostLoad();
    return true;
}

// Takes back what a failed load built: fields still holding saved ids are cleared first, so
// that no teardown mistakes one for an object; then the mission with its processes, tasks, areas
// and paths, and the objects (each with a process of its own the mission did not list). The
// mission goes first: a process's link back to its mission may still be a cleared id, so one
// that its object deleted would stay listed in the mission and be deleted again.
void DiscardFailedLoad() {
    Field_ClearUnresolved();
    Mission_Shutdown();
    GameObject_DiscardLoaded();
    Field_DiscardFixups();
}

// A read that failed on a value out of its field's bounds names the field; any other says the
// section is malformed.
bool SectionFailed(const char* section) {
    if (!Field_ValueError().empty())
        Error_Warning("Failed to load '%s': in the %s section, %s", SaveGame_CurrentPath(), section,
                      Field_ValueError().c_str());
    else
        Error_Warning("Failed to load '%s': the %s section is cut short or malformed", SaveGame_CurrentPath(), section);
    return false;
}

bool FixupFailed() {
    Error_Warning("Failed to load '%s': %s", SaveGame_CurrentPath(), Field_FixupError().c_str());
    return false;
}

bool LoadSections(const SaveHeader& h) {
    Field_SetFixupSection("game object");
    if (!GameObject_LoadAll()) return false;  // it names the object itself
    Field_SetFixupSection("team");
    if (!TeamRecord_LoadAll()) return SectionFailed("team");
    Field_SetFixupSection("mission");
    if (!Mission_LoadSaved()) return SectionFailed("mission");
    Field_SetFixupSection("areas of interest");
    if (!AOIs_Load()) return SectionFailed("areas of interest");
    Field_SetFixupSection("paths");
    if (!AiPaths_Load()) return SectionFailed("paths");
    if (!Field_FixupEarly()) return FixupFailed();
    Field_SetFixupSection("task");
    if (!h.missionSave && !AiTasks_Load()) return SectionFailed("task");
    Field_SetFixupSection("script state");
    // A mission file holds no script state: its read only starts the state afresh.
    if (!ScriptState_Load()) return SectionFailed("script state");
    if (!Field_ResolvePointers()) return FixupFailed();
    return true;
}

bool LoadStream() {
    SaveGameGlobals& g = SaveGame_Globals();
    SaveHeader h;
    Field_SetBinary(false);
    if (Field_ReadInt("version", &h.version) && h.version > kSaveVersionCurrent) {
        Error_Warning("'%s' was saved by a newer version of the game (%d) and cannot be loaded", SaveGame_CurrentPath(),
                      static_cast<int>(h.version));
        return false;
    }
    if (h.version == 0 || !SaveHeader_ReadStart(h) || !SaveHeader_ReadRest(h)) {
        Error_Warning("Failed to load '%s': its header is cut short or malformed", SaveGame_CurrentPath());
        return false;
    }
    // The campaign values index the shell's series tables: a saved game whose values lie outside
    // them is refused whole.
    if (!h.missionSave && h.version > 1030) {
        static const int32_t kHighest[6] = {17, 8, 4, 3, 2, 1};
        for (int i = 0; i < 6; ++i)
            if (h.progress[i] < 0 || h.progress[i] > kHighest[i]) {
                Error_Warning("Failed to load '%s': its campaign position is out of range", SaveGame_CurrentPath());
                return false;
            }
    }
    g.version = h.version;
    g.missionSave = h.missionSave;
    g.seqCount = h.seqCount;
    if (h.missionFile[0]) CopyText(g.missionFile, h.missionFile);
    if (!h.missionSave && h.version > 1030) {
        g.runType = h.runType;
        if (h.version > 1033) std::memcpy(g.description, h.description, sizeof g.description);
        std::copy(std::begin(h.progress), std::end(h.progress), g.progress);
        g.returnToShellAfterMission = h.runType == 1;
    }
    if (!h.missionSave && h.version < kSaveVersionFirstSavedGame) {
        Error_Warning("Old Saved Games are not backwards compatible");
        return false;
    }
    if (h.version > 1006) {
        if (!Field_ReadString("TerrainName", h.terrainName, kSaveTerrainNameSize)) {
            Error_Warning("Failed to load '%s': its header is cut short or malformed", SaveGame_CurrentPath());
            return false;
        }
        if (h.terrainName[0]) CopyText(g.terrainName, h.terrainName);
    }
    if (!LoadMap(g.terrainName)) return false;
    Plat_KeepAlive();
    if (!h.missionSave && h.version > 1002 && !Field_ReadFloat("start_time", &h.startTime)) {
        if (!Field_ValueError().empty())
            Error_Warning("Failed to load '%s': in its header, %s", SaveGame_CurrentPath(), Field_ValueError().c_str());
        else
            Error_Warning("Failed to load '%s': its header is cut short or malformed", SaveGame_CurrentPath());
        return false;
    }
    g.startTime = h.missionSave ? 0.0f : h.startTime;
    // Outside a network game the clock is set to the game's own time (0 for a mission file)
    // before the objects load, so that what a loader takes from the clock (a producer in a
    // mission file counts its next repair from it) belongs to the game being loaded, not to
    // whatever ran before it.
    if (!Net_IsNetworkGame()) {
        Clock_RestorePaused(g.startTime);
    }
    Seam_Ai().pathPlannerInit();
    Plat_KeepAlive();
    if (!LoadSections(h)) return false;
    GameObject_SetSerialCounter(h.seqCount);
    Mission_StartAfterLoad();
    if (!GameObject::PostLoadAll() || !TeamRecord_PostLoadAll()) {
        Error_Warning("Failed to load '%s': its objects or teams do not take their saved state",
                      SaveGame_CurrentPath());
        return false;
    }
    if (!h.missionSave) AiTasks_PostLoad();
    ScriptState_PostLoad();
    g.loadFinishedTime = Clock_GetTime();
    return true;
}

}  // namespace

bool SaveGame_Write(const char* pathText, int32_t runType) {
    SaveGameGlobals& g = SaveGame_Globals();
    const std::string path = pathText ? pathText : "";
    SaveGame_SetCurrentPath(path);
    if (runType == 0 && Text_EndsWithNoCase(path.c_str(), ".TRN")) {
        CopyText(g.terrainName, Stem(path));
        return Terrain_SaveMap(path.c_str());
    }
    if (runType == 0 && Terrain_WasEdited()) {
        CopyText(g.terrainName, Stem(path));
        CopyText(g.missionFile, FileNamePart(path));
        Terrain_SaveMap(path.c_str());
    }
    const std::string host = Plat_ProfilePath(path);
    PlatWriteReason reason;
    // The bytes reach the disk before the rename, and the directory's new entry after it: a power
    // cut leaves the old file or the new one, never a renamed file without its bytes.
    const bool ok = Plat_ReplaceFile(
        host,
        [&](FILE* f) {
            Field_ResetSaveIds();
            const bool written = WriteStream(f, runType);
            Field_ResetSaveIds();
            return written;
        },
        reason);
    if (!ok) {
        // The player learns why, and that an earlier save in that place is still there.
        Error_Warning("%s%s: %s.\n%s", kSaveFailed, Plat_ResolvePath(host).c_str(), reason.Text().c_str(),
                      Plat_FileExists(host) ? "The game saved there before is kept." : "Nothing was written.");
        return false;
    }
    Plat_ForgetDirectoryCache();
    return true;
}

bool SaveGame_Load(const char* pathText) {
    SaveGameGlobals& g = SaveGame_Globals();
    const std::string path = pathText ? pathText : "";
    SaveGame_SetCurrentPath(path);
    NetObject_RestartMapIds();
    g.lastLoadFailed = true;
    g.returnToShellAfterMission = false;
    CopyText(g.missionFile, FileNamePart(path));
    CopyText(g.terrainName, FileNamePart(path).substr(0, FileNamePart(path).find('.')));
    SaveGame_ResetProgress();  // a new loading screen
    SaveGame_ShowProgress(1);

    std::vector<char> bytes;
    const bool terrainAsked = CmdLine_Globals().nobodyHome || Text_EndsWithNoCase(path.c_str(), ".TRN");
    const bool read = !terrainAsked && ReadFile(path, &bytes);
    bool ok;
    if (!terrainAsked && !read && HasDirectory(path)) {
        // A path names one file: when it cannot be read nothing else stands in for it (a bare
        // terrain of the same name would start a different game than the one asked for).
        const bool exists = Plat_FileExists(Plat_ProfilePath(path));
        Error_Warning("Failed to load '%s': %s", path.c_str(),
                      exists ? "the file cannot be read" : "there is no such file");
        ok = false;
    } else if (!read) {
        g.missionSave = true;
        ok = StartFromTerrain(path);
    } else {
        Field_BeginRead(bytes.data(), bytes.size());
        SaveGame_ShowProgress(5);
        ok = LoadStream();
        Field_EndRead();
    }
    Field_SetBinary(false);
    if (!ok) DiscardFailedLoad();
    g.lastLoadFailed = !ok;
    // A game saved between missions (run type 1) goes back to the shell instead of running the
    // mission it was saved after.
    if (ok && g.returnToShellAfterMission) Game_SetState(kStateShell);
    return ok;
}

void Net_RegisterLoadedObjects() {
    if (!Net_IsNetworkGame()) return;
    NetObject_RestartMapIds();
    GameObject_RegisterNetObjects(Net_IsHost());
}

void SaveGame_InstallSeam() {
    CoreSeam& s = Seam_Core();
    s.saveGameWrite = SaveGame_Write;
}
