/*
 * Loads named data into a caller's byte vector through a replaceable loader, and reads host files
 * straight into one. DataFile_Load clears the output, refuses a null or empty name and calls the
 * current loader, clearing again on failure so partial bytes never come back. The loader starts as
 * the file-cache reader and returns to it whenever null is set or the state reset runs.
 */
#include "core/datafile.h"

#include <cstdio>

#include "core/filecache.h"
#include "platform/paths.h"
#include "platform/statereset.h"

namespace {

// Through the file cache (archives and loose files by plain name); the cache keeps its copy,
// the caller gets its own.
bool LoadFromCache(const char* name, std::vector<char>* bytes) {
    const char* data = static_cast<const char*>(Cache_UseItem(name));
    if (!data) return false;
    // The item is unlocked only after assign has copied its size in bytes.
    bytes->assign(data, data + Cache_GetItemSize(name));
    Cache_UnlockItem(name);
    return true;
}

DataFileLoader g_loader = LoadFromCache;

}  // namespace

void DataFile_SetLoader(DataFileLoader loader) { g_loader = loader ? loader : LoadFromCache; }
DataFileLoader DataFile_GetLoader() { return g_loader; }

bool DataFile_Load(const char* name, std::vector<char>* bytes) {
    bytes->clear();
    if (!name || !*name) return false;
    if (g_loader(name, bytes)) return true;
    bytes->clear();
    return false;
}

bool DataFile_ReadHostFile(const char* path, std::vector<char>* bytes) {
    bytes->clear();
    if (!path || !*path) return false;
    FILE* file = Plat_OpenFile(path, "rb");
    if (!file) return false;
    char chunk[16384];
    bool ok = true;
    for (;;) {
        size_t got = std::fread(chunk, 1, sizeof chunk, file);
        bytes->insert(bytes->end(), chunk, chunk + got);
        // A short read means end of file or an error; ferror tells them apart, and on an error the
        // bytes read so far are cleared below.
        if (got < sizeof chunk) {
            ok = !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    if (!ok) bytes->clear();
    return ok;
}

namespace {
void DataFileLoaderStart() { DataFile_SetLoader(nullptr); }
}  // namespace
GV_STATE_RESET(Tables, DataFileLoaderStart);
