/*
 * Builds and queries an in-memory index that maps each lower-cased file name of up to 16 bytes to
 * the set of search paths holding it. A file is then read from the first of those paths, either as
 * a record of a .zfs archive or as a loose host file. Zix_Build fills three shared tables: search
 * paths (add-on directories first), volumes whose bases prefix non-directory paths, and the
 * name-sorted file list. The index text must be read in order (count, volumes, paths, file words)
 * because all its readers share one position. Lookups rely on the file list staying sorted by
 * name.
 */
#include "core/zix.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "core/debug.h"
#include "core/filecache.h"
#include "core/glob.h"
#include "core/helpers.h"
#include "platform/clock.h"
#include "core/zfs.h"
#include "platform/paths.h"

namespace {

// The index's paths own the archives they open. A fatal error ends the program from wherever it
// is, without closing the file system, so the list closes what is still open as it goes.
struct ZixPaths : std::vector<ZixPath> {
    ~ZixPaths() {
        for (ZixPath& path : *this) Zfs_Close(path.archive);
    }
};
// Position in this list is the path index stored in each file's path set; a lower index wins when
// a name is held by several paths.
ZixPaths g_paths;
std::vector<ZixVolume> g_volumes(kZixMaxVolumes);
std::vector<ZixFile> g_files;
// How many entries at the front of g_paths are add-on directories; index-file path numbers are
// shifted by it.
int g_addonPaths = 0;

// One name found while building, before same-named records are merged; path is an index into
// g_paths.
struct TempRecord {
    char name[16];
    int path;
};

// Lower-cases at most 16 bytes and zero-fills the rest, so names compare as fixed 16-byte keys; a
// name of 16 or more bytes is cut and keeps no terminator. Example: "Map.DAT" becomes "map.dat"
// followed by nine zero bytes.
void StoredName(const char* name, char out[16]) {
    std::memset(out, 0, 16);
    for (int i = 0; i < 16 && name[i]; ++i) out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Byte order over all 16 bytes, the same order Zix_Build sorts by and FindFile searches with.
bool NameLess(const char* a, const char* b) { return std::memcmp(a, b, 16) < 0; }

// The text of the index file, cut into lines, read by two kinds of readers.
class IndexText {
public:
    explicit IndexText(std::string text) : text_(std::move(text)) {}

    // The first line's number.
    bool ReadCount(long* count) {
        std::string line;
        if (!RawLine(&line)) return false;
        const char* p = line.c_str();
        char* end = nullptr;
        errno = 0;
        // Only the leading digits are needed, so trailing text on the line is accepted; a line
        // with no number or an out-of-range one fails.
        long value = std::strtol(p, &end, 10);
        if (end == p || errno != 0) return false;
        *count = value;
        return true;
    }

    // A section line: blank lines skipped, leading white space skipped, cut at '#', lower-cased
    // outside single quotes. False at the end of the text.
    bool SectionLine(std::string* out) {
        std::string line;
        while (RawLine(&line)) {
            size_t start = line.find_first_not_of(" \t\r\v\f");
            if (start == std::string::npos) continue;
            line.erase(0, start);
            size_t hash = line.find('#');
            if (hash != std::string::npos) line.erase(hash);
            while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
            if (line.empty()) continue;
            bool quoted = false;
            for (char& c : line) {
                if (c == '\'') quoted = !quoted;
                else if (!quoted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            *out = line;
            return true;
        }
        return false;
    }

    // The next white-space separated word of the file section.
    bool Word(std::string* out) {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        // Word continues from wherever the line readers stopped, so it is only meaningful after
        // both sections have been read; line breaks count as plain white space here.
        if (pos_ >= text_.size()) return false;
        size_t start = pos_;
        while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        *out = text_.substr(start, pos_ - start);
        return true;
    }

    size_t Size() const { return text_.size(); }

private:
    // Drops a trailing '\r' so CRLF text reads like LF text; past the last line pos_ sits beyond
    // the end and every reader then reports the end.
    bool RawLine(std::string* out) {
        if (pos_ >= text_.size()) return false;
        size_t end = text_.find('\n', pos_);
        if (end == std::string::npos) end = text_.size();
        *out = text_.substr(pos_, end - pos_);
        if (!out->empty() && out->back() == '\r') out->pop_back();
        pos_ = end + 1;
        return true;
    }

    std::string text_;
    size_t pos_ = 0;
};

bool AddPath(const std::string& text, int kind, int volume) {
    // Fails with an error once kZixMaxPaths paths are held; nothing is added in that case.
    if (g_paths.size() >= size_t(kZixMaxPaths)) {
        Zfs_SetError("More than %d zix paths specified", kZixMaxPaths);
        return false;
    }
    ZixPath path;
    path.text = text;
    path.kind = kind;
    path.volume = volume;
    g_paths.push_back(path);
    return true;
}

bool IsPlainFile(const std::string& dir, const std::string& name) {
    // Rejects names starting with a dot, which covers "." and "..", and anything that is a
    // directory.
    return !name.empty() && name[0] != '.' && !Plat_IsDirectory(Plat_DataPath(dir + "\\" + name));
}

// Appends dir's subdirectories depth first: each before its own subdirectories.
bool ScanAddons(const std::string& dir) {
    for (const std::string& name : Plat_ListDirectory(Plat_DataPath(dir))) {
        if (name == "." || name == "..") continue;
        std::string sub = dir + "\\" + Lower(name);
        if (!Plat_IsDirectory(Plat_DataPath(sub))) continue;
        // Each subdirectory becomes a directory path on volume 0; the first AddPath failure stops
        // the whole scan. Only the new name part is lower-cased, the parent part stays as given.
        if (!AddPath(sub, 1, 0) || !ScanAddons(sub)) return false;
    }
    return true;
}

void ClearIndex() {
    // Archives are closed before the list is emptied, since their handles live only on the paths.
    // Volumes are reset to kZixMaxVolumes empty entries so any volume number below the limit can
    // still be indexed.
    for (ZixPath& path : g_paths) Zfs_Close(path.archive);
    g_paths.clear();
    g_volumes.assign(kZixMaxVolumes, ZixVolume{});
    g_files.clear();
    g_addonPaths = 0;
}

bool ReadVolumes(IndexText& text, const char* file) {
    std::string line;
    int read = 0;
    while (true) {
        if (!text.SectionLine(&line)) {
            Zfs_SetError("Unexpected end of %s in the volume section", file);
            return false;
        }
        // A line starting with '-' ends the section; running out of lines first is an error.
        if (line[0] == '-') return true;
        if (read++ >= kZixMaxVolumes) continue;  // only the first 16 lines count
        int number = -1;
        char base[kZixPathLength] = {}, label[kZixPathLength] = {};
        // Malformed lines and volume numbers outside 0..kZixMaxVolumes-1 are skipped silently; a
        // repeated number overwrites the earlier entry.
        if (std::sscanf(line.c_str(), "%d %255s %255s", &number, base, label) != 3) continue;
        if (number < 0 || number >= kZixMaxVolumes) continue;
        ZixVolume& volume = g_volumes[size_t(number)];
        volume.defined = true;
        volume.base = base;
        volume.label = label;
        // The text runs from the first single quote to the end of the line, minus a closing quote:
        // "2 e: disk2 'Disc Two'" gives "Disc Two".
        size_t quote = line.find('\'');
        volume.text.clear();
        if (quote != std::string::npos) {
            volume.text = line.substr(quote + 1);
            if (!volume.text.empty() && volume.text.back() == '\'') volume.text.pop_back();
        }
    }
}

bool ReadSearchPaths(IndexText& text, const char* file) {
    std::string line;
    while (true) {
        if (!text.SectionLine(&line)) {
            Zfs_SetError("Unexpected end of %s in the path section", file);
            return false;
        }
        if (line[0] == '-') return true;
        char keyword[kZixPathLength] = {}, path[kZixPathLength + 1] = {};
        // path holds one byte more than a stored path so an over-long word is caught by its length
        // instead of being cut short.
        if (std::sscanf(line.c_str(), "%255s %256s", keyword, path) != 2 || std::strlen(path) >= kZixPathLength) {
            Zfs_SetError("Invalid path line in %s", file);
            return false;
        }
        int kind = 0, volume = 0;
        // "dir:" marks a host directory, "cdN" puts the path on volume N, and any other keyword
        // gives a volume-0 path. Only N's leading digits count, so "cd3x" is volume 3, while "cd"
        // alone or N outside the volume range fails.
        if (std::strcmp(keyword, "dir:") == 0) {
            kind = 1;
        } else if (std::strncmp(keyword, "cd", 2) == 0) {
            char* end = nullptr;
            long number = std::strtol(keyword + 2, &end, 10);
            if (end == keyword + 2 || number < 0 || number >= kZixMaxVolumes) {
                Zfs_SetError("Invalid path line in %s", file);
                return false;
            }
            volume = static_cast<int>(number);
        }
        if (!AddPath(path, kind, volume)) return false;
    }
}

// The path text of a search path, ready for Plat_DataPath.
std::string PathText(const ZixPath& path) {
    // Directory paths are used as given; others get their volume's base prefixed unless that
    // volume is undefined or has an empty base. Example: base "e:" and text "data.zfs" give
    // "e:\data.zfs".
    if (path.kind == 1) return path.text;
    const ZixVolume& volume = g_volumes[size_t(path.volume)];
    if (!volume.defined || volume.base.empty()) return path.text;
    return volume.base + "\\" + path.text;
}

const ZixFile* FindFile(const char* name) {
    char key[16];
    StoredName(name, key);
    // Binary search, so g_files must be sorted by NameLess; when the found neighbour's key
    // differs, the result is null.
    auto it = std::lower_bound(g_files.begin(), g_files.end(), key,
                               [](const ZixFile& f, const char* k) { return NameLess(f.name, k); });
    if (it == g_files.end() || std::memcmp(it->name, key, 16) != 0) return nullptr;
    return &*it;
}

// Where a name is read from: its search path (the lowest index holding it), with the archive opened.
struct Source {
    ZixPath* path = nullptr;
    ZfsArchive* archive = nullptr;
    std::string loose;  // the loose file's host path when not an archive
};

bool Locate(const char* name, Source* source) {
    if (!name || !name[0]) {
        Zfs_SetError("Couldn't find file \"%s\"", "");
        return false;
    }
    const ZixFile* file = FindFile(name);
    if (!file || file->paths.none()) {
        Zfs_SetError("Couldn't find file \"%s\"", name);
        return false;
    }
    // The lowest set index is the source: add-on directories before index paths, earlier index
    // paths before later ones.
    size_t index = file->paths._Find_first();
    if (index >= g_paths.size()) {
        Zfs_SetError("Couldn't find file \"%s\"", name);
        return false;
    }
    ZixPath& path = g_paths[index];
    source->path = &path;
    std::string text = PathText(path);
    // Any path text containing ".zfs", in any case, is an archive; it is opened on first use and
    // kept on the path for later lookups.
    if (Lower(text).find(".zfs") != std::string::npos) {
        if (!path.archive) path.archive = Zfs_Open(Plat_DataPath(text), false);
        if (!path.archive) return false;
        source->archive = path.archive;
    } else {
        // The loose path uses the name as passed, not its lower-cased key.
        source->loose = Plat_DataPath(text + "\\" + name);
    }
    return true;
}

}  // namespace

bool Zix_OpenArchives() {
    // Opens every archive path up front and checks its records, stopping at the first failure;
    // archives already open are reused.
    for (ZixPath& path : g_paths) {
        const std::string text = PathText(path);
        if (Lower(text).find(".zfs") == std::string::npos) continue;
        if (!path.archive) path.archive = Zfs_Open(Plat_DataPath(text), false);
        if (!path.archive || !Zfs_CheckRecords(path.archive)) return false;
    }
    return true;
}

std::string ZixFile::Name() const { return std::string(name, strnlen(name, 16)); }

bool Zix_Build(const std::string& indexFile) {
    // Clearing first means every failure below leaves an empty index, including the early returns
    // that don't go through fail.
    ClearIndex();
    const char* fileName = indexFile.c_str();
    std::string hostPath = Plat_DataPath(indexFile);
    FILE* file = Plat_OpenFile(hostPath, "r");
    if (!file) {
        Zfs_SetError("Couldn't open file \"%s\"", fileName);
        return false;
    }
    std::string content;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, got);
    std::fclose(file);
    IndexText text(std::move(content));

    long fileCount = 0;
    // Each file line takes several bytes, so a count larger than the whole text can't be matched
    // and is rejected before it sizes the record array.
    if (!text.ReadCount(&fileCount) || fileCount < 0 || size_t(fileCount) > text.Size()) {
        Zfs_SetError("Could not read number of files from %s", fileName);
        return false;
    }

    auto fail = [] {
        ClearIndex();
        return false;
    };

    // The add-on directories come first, so their files win over the index file's.
    if (Plat_IsDirectory(Plat_DataPath("addon"))) {
        if (!AddPath("addon", 1, 0) || !ScanAddons("addon")) return fail();
    }
    g_addonPaths = static_cast<int>(g_paths.size());
    // At this point g_paths holds only add-on paths, so addonFiles counts just their plain files.
    size_t addonFiles = 0;
    for (const ZixPath& path : g_paths)
        for (const std::string& name : Plat_ListDirectory(Plat_DataPath(path.text)))
            if (IsPlainFile(path.text, name)) ++addonFiles;
    size_t total = addonFiles + size_t(fileCount);

    if (!ReadVolumes(text, fileName) || !ReadSearchPaths(text, fileName)) return fail();
    int indexPaths = static_cast<int>(g_paths.size()) - g_addonPaths;

    // Add-on listings fill the first slots and index-file entries the slots from addonFiles on;
    // records has room for exactly total entries, and listing past it is fatal.
    std::vector<TempRecord> records(total);
    size_t listed = 0;
    for (size_t i = 0; i < g_paths.size(); ++i) {
        // Only directory paths are listed; archive and volume paths get their names from the file
        // section.
        if (g_paths[i].kind != 1) continue;
        std::string dir = g_paths[i].text;
        for (const std::string& name : Plat_ListDirectory(Plat_DataPath(dir))) {
            if (!IsPlainFile(dir, name)) continue;
            if (listed >= total) {
                Error_Fatal("ZIX record count overflow.  Try remaking ZIX files.");
                return fail();
            }
            StoredName(name.c_str(), records[listed].name);
            records[listed].path = static_cast<int>(i);
            ++listed;
        }
    }

    for (long i = 0; i < fileCount; ++i) {
        std::string number, name;
        char* end = nullptr;
        if (!text.Word(&number) || !text.Word(&name)) {
            Zfs_SetError("Invalid file line in %s", fileName);
            return fail();
        }
        errno = 0;
        long pathNumber = std::strtol(number.c_str(), &end, 10);
        // Path numbers in the file are 1-based over the index's own paths. With 3 add-on paths, "2
        // foo.bmp" gives path index 2 + 3 - 1 = 4.
        if (*end != 0 || errno != 0 || pathNumber < 1 || pathNumber > indexPaths) {
            Zfs_SetError("Invalid file line in %s", fileName);
            return fail();
        }
        TempRecord& record = records[addonFiles + size_t(i)];
        StoredName(name.c_str(), record.name);
        record.path = static_cast<int>(pathNumber) + g_addonPaths - 1;
    }

    // Sorting by name brings every copy of a name together, so the merge below makes one entry per
    // name with one bit per path holding it; repeats within one path set the same bit.
    std::sort(records.begin(), records.end(), [](const TempRecord& a, const TempRecord& b) {
        int c = std::memcmp(a.name, b.name, 16);
        return c != 0 ? c < 0 : a.path < b.path;
    });
    for (const TempRecord& record : records) {
        if (g_files.empty() || std::memcmp(g_files.back().name, record.name, 16) != 0) {
            g_files.emplace_back();
            std::memcpy(g_files.back().name, record.name, 16);
        }
        g_files.back().paths.set(size_t(record.path));
    }
    return true;
}

void Zix_Free() { ClearIndex(); }

bool Zix_FileExists(const char* name) { return name && name[0] && FindFile(name) != nullptr; }

uint32_t Zix_FileSize(const char* name) {
    Source source;
    // Zero is returned both for an empty file and for any failure; only the error text tells them
    // apart.
    if (!Locate(name, &source)) return 0;
    if (source.archive) {
        int64_t size = Zfs_RecordSize(source.archive, name);
        if (size < 0) {
            Zfs_SetError("Could not find record \"%s\" in file \"%s\"", name, source.archive->path.c_str());
            return 0;
        }
        return static_cast<uint32_t>(size);
    }
    FILE* file = Plat_OpenFile(source.loose, "rb");
    if (!file) {
        Zfs_SetError("Couldn't open file \"%s\"", source.loose.c_str());
        return 0;
    }
    off_t length = fseeko(file, 0, SEEK_END) == 0 ? ftello(file) : -1;
    std::fclose(file);
    // A size of 0xFFFFFFFF or more can't be returned as uint32_t and is reported as a read
    // failure.
    if (length < 0 || length >= 0xFFFFFFFF) {
        Zfs_SetError("Could not read file \"%s\"", source.loose.c_str());
        return 0;
    }
    return static_cast<uint32_t>(length);
}

void* Zix_LoadFile(const char* name, uint32_t* size) {
    // Zeroed first so a failed load never leaves a stale length.
    if (size) *size = 0;
    Source source;
    if (!Locate(name, &source)) return nullptr;
    uint32_t length = 0;
    void* data = nullptr;
    if (source.archive) data = Zfs_Read(source.archive, name, &length);
    else if (!File_LoadWhole(source.loose, &data, &length)) data = nullptr;
    if (data && size) *size = length;
    return data;
}

bool Zix_ReadFile(const char* name, void* buffer, uint32_t size) {
    // A load reads many files: a network session stays answered between them.
    Plat_KeepAlive();
    Source source;
    if (!Locate(name, &source)) return false;
    if (source.archive) {
        uint32_t length = 0;
        return Zfs_Read(source.archive, name, &length, buffer, size) != nullptr;
    }
    FILE* file = Plat_OpenFile(source.loose, "rb");
    if (!file) {
        Zfs_SetError("Couldn't open file \"%s\"", source.loose.c_str());
        return false;
    }
    // Exactly size bytes must be read: a shorter file fails, and a longer one is read only up to
    // size.
    bool ok = std::fread(buffer, 1, size, file) == size;
    std::fclose(file);
    if (!ok) Zfs_SetError("Could not read file \"%s\"", source.loose.c_str());
    return ok;
}

FILE* Zix_OpenStream(const char* name, uint32_t* length, bool* mustClose) {
    Plat_KeepAlive();
    if (length) *length = 0;
    // mustClose ends true only for a loose host file, which the caller then closes; archive
    // streams leave it false.
    if (mustClose) *mustClose = false;
    Source source;
    if (!Locate(name, &source)) return nullptr;
    if (source.archive) {
        FILE* stream = Zfs_Stream(source.archive, name, length);
        if (!stream) Zfs_SetError("Could not read record %s from file \"%s\"", name, source.archive->path.c_str());
        return stream;
    }
    FILE* file = Plat_OpenFile(source.loose, "rb");
    if (!file) {
        Zfs_SetError("Couldn't open file \"%s\"", source.loose.c_str());
        return nullptr;
    }
    off_t size = fseeko(file, 0, SEEK_END) == 0 ? ftello(file) : -1;
    // The file is measured by seeking to its end and then rewound, so the caller reads from the
    // start.
    if (size < 0 || size >= 0xFFFFFFFF || fseeko(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        Zfs_SetError("Could not read file \"%s\"", source.loose.c_str());
        return nullptr;
    }
    if (length) *length = static_cast<uint32_t>(size);
    if (mustClose) *mustClose = true;
    return file;
}

const ZixFile* Zix_FindNext(const char* pattern, int* cursor) {
    if (!pattern || !cursor || *cursor < 0) return nullptr;
    for (size_t i = size_t(*cursor); i < g_files.size(); ++i) {
        if (Glob_MatchName(g_files[i].Name().c_str(), pattern)) {
            *cursor = static_cast<int>(i + 1);
            return &g_files[i];
        }
    }
    *cursor = static_cast<int>(g_files.size());
    return nullptr;
}

bool Zix_RegisterFile(const char* directory, const char* name) {
    if (!directory || !name || !name[0]) return false;
    // Frees any cached item under this name before the index changes.
    Cache_FreeItem(name);
    size_t index = 0;
    while (index < g_paths.size() && Text_CompareNoCase(g_paths[index].text.c_str(), directory) != 0) ++index;
    if (index == g_paths.size() && !AddPath(directory, 1, 0)) return false;
    char key[16];
    StoredName(name, key);
    for (ZixFile& file : g_files) {
        if (std::memcmp(file.name, key, 16) == 0) {
            // Setting a bit does not change the source when a lower path already holds the name,
            // since Locate takes the lowest set index.
            file.paths.set(index);
            return true;
        }
    }
    ZixFile file;
    std::memcpy(file.name, key, 16);
    file.paths.set(index);
    g_files.push_back(file);
    // Re-sorted so FindFile's binary search stays valid after the append.
    std::sort(g_files.begin(), g_files.end(), [](const ZixFile& a, const ZixFile& b) { return NameLess(a.name, b.name); });
    return true;
}

const std::vector<ZixPath>& Zix_Paths() { return g_paths; }
const std::vector<ZixVolume>& Zix_Volumes() { return g_volumes; }
const std::vector<ZixFile>& Zix_Files() { return g_files; }
int Zix_AddonPathCount() { return g_addonPaths; }

int Zix_PathOf(const char* name) {
    const ZixFile* file = name ? FindFile(name) : nullptr;
    if (!file || file->paths.none()) return -1;
    // -1 for a null or unknown name, otherwise the same lowest index Locate reads from.
    return static_cast<int>(file->paths._Find_first());
}
