/*
 * Starts and stops the data-file layer. Starting picks the index file from the display flags,
 * resets the file cache, builds the file index and opens its archives; on failure the program ends
 * with a data-files exit code. Data_Close releases the cache, configuration and index, and unmaps
 * every file opened through MappedFile_Open, which registers each mapping for this purpose.
 */
#include "core/filesys.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/configfile.h"
#include "core/debug.h"
#include "core/exitcodes.h"
#include "core/filecache.h"
#include "core/zfs.h"
#include "core/zix.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"

namespace {
std::vector<MappedFile*> g_mapped;
}  // namespace

const char* FileSys_IndexFileName(uint32_t displayFlags) {
    if (!(displayFlags & kDisplayHardware)) return "kolta.zix";
    static const char* const kNames[] = {"kolta8s.zix", "kolta8l.zix", "kolta16s.zix", "kolta16l.zix"};
    // Bit1 selects the upper pair and Bit2 the second name of each pair, so with both bits set the
    // index is 3 and the last name is used.
    int index = ((displayFlags & kDisplayBit1) ? 2 : 0) + ((displayFlags & kDisplayBit2) ? 1 : 0);
    return kNames[index];
}

bool FileSys_TryStart(uint32_t displayFlags) {
    Cache_Init();
    Zfs_LzoInit();
    const char* indexFile = FileSys_IndexFileName(displayFlags);
    // A failed build or open frees whatever index was built, so a later try starts clean.
    if (!Zix_Build(indexFile) || !Zix_OpenArchives()) {
        Debug_Printf("%s\n", Zfs_LastError());
        Zix_Free();
        return false;
    }
    return true;
}

void FileSys_Start(uint32_t displayFlags) {
    if (FileSys_TryStart(displayFlags)) return;
    // Not a lack of memory: say which file is missing or damaged and end with a code that says so.
    const std::string reason = Zfs_LastError();
    const std::string text = std::string(App_Text("Sorry, unable to find required files to run. Please check your "
                                                  "working directory or reinstall the game.")) +
                             "\n" + reason;
    // Releases the cache and index before reporting the failure.
    Data_Close();
    App_StartFailure(text.c_str(), kExitDataFiles);
}

void Data_Close() {
    Cache_FreeAll();
    Cfg_Forget();  // the configuration file held came through the file system too
    Zix_Free();
    // Each mapping is unmapped and its record deleted here, so MappedFile pointers are invalid
    // after Data_Close.
    for (MappedFile* file : g_mapped) {
        Plat_UnmapFile(file->map);
        delete file;
    }
    g_mapped.clear();
}

MappedFile* MappedFile_Open(const char* dir, const char* name) {
    // Joins a non-empty directory and the name with a backslash; a null name counts as empty.
    std::string path = (dir && dir[0]) ? std::string(dir) + "\\" + (name ? name : "") : std::string(name ? name : "");
    PlatMappedFile* map = Plat_MapFile(Plat_DataPath(path));
    if (!map) {
        Error_Fatal("Can't open file %s", path.c_str());
        return nullptr;
    }
    auto* file = new MappedFile{map->data, map->size, map};
    // The record is owned here and deleted by Data_Close.
    g_mapped.push_back(file);
    return file;
}

