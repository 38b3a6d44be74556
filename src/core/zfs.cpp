/*
 * Reads and writes a single-file record archive through a FILE handle. ReadDirectory checks the
 * "ZFSF" header and walks a chain of fixed-size directory tables, each beginning with the next
 * table's offset. It collects the live entries into a vector sorted by name, which Zfs_Find
 * searches by binary search. Writes only append: Zfs_Add stores the data at the end of the file,
 * fills the next slot of the last table (chaining a fresh table when that one fills), then raises
 * the header's record count. Zfs_Replace appends new bytes and rewrites the entry in its slot, and
 * Zfs_Delete only flags the slot. Record bytes are XORed with the header's mask word and may be
 * LZO-compressed, and every failure leaves its message in one shared buffer.
 */
#include "core/zfs.h"

#include <lzo/lzo1x.h>
#include <lzo/lzo1y.h>
#include <lzo/lzoconf.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "core/app.h"
#include "core/bytes.h"
#include "core/helpers.h"
#include "platform/paths.h"

namespace {

// One buffer serves every archive and thread. Each error overwrites the last one, and vsnprintf
// cuts messages longer than 1023 characters.
char g_lastError[1024];

// Compares two record names on their first 16 characters, ignoring case.
int CompareNames(const char* a, const char* b) { return Text_CompareNoCaseN(a, b, kZfsNameLength); }

// The 16-byte stored form of a name: lower case, cut at 16, zero-padded.
void StoredName(const char* name, char out[kZfsNameLength]) {
    std::memset(out, 0, kZfsNameLength);
    for (uint32_t i = 0; i < kZfsNameLength && name[i]; ++i)
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
}

const char* BaseName(const std::string& path) {
    // Either slash counts as a separator; a path with no slash is its own base name.
    size_t cut = path.find_last_of("/\\");
    return path.c_str() + (cut == std::string::npos ? 0 : cut + 1);
}

bool SeekTo(FILE* file, uint64_t offset) { return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0; }

bool ReadAt(FILE* file, uint64_t offset, void* data, size_t length) {
    // A failed seek or a short read or write counts as failure.
    return SeekTo(file, offset) && std::fread(data, 1, length, file) == length;
}
bool WriteAt(FILE* file, uint64_t offset, const void* data, size_t length) {
    return SeekTo(file, offset) && std::fwrite(data, 1, length, file) == length;
}

void MaskWords(uint8_t* data, uint32_t length, uint32_t mask) {
    // Applying the same XOR mask again restores the bytes, so this one routine both applies and
    // removes the mask. Only whole words change: for 10 bytes, bytes 0 to 7 are masked and bytes 8
    // and 9 stay as they are. A zero mask skips the work.
    if (mask == 0) return;
    for (uint32_t i = 0; i + 4 <= length; i += 4) Bytes_SetU32(data + i, Bytes_U32(data + i) ^ mask);
}

void LzoError(int code) {
    // Codes outside the list keep "unknown error"; the number still appears in the message.
    const char* what = "unknown error";
    switch (code) {
        case LZO_E_ERROR: what = "error"; break;
        case LZO_E_OUT_OF_MEMORY: what = "out of memory"; break;
        case LZO_E_NOT_COMPRESSIBLE: what = "not compressible"; break;
        case LZO_E_INPUT_OVERRUN: what = "input overrun"; break;
        case LZO_E_OUTPUT_OVERRUN: what = "output overrun"; break;
        case LZO_E_LOOKBEHIND_OVERRUN: what = "lookbehind overrun"; break;
        case LZO_E_EOF_NOT_FOUND: what = "end of data not found"; break;
        case LZO_E_INPUT_NOT_CONSUMED: what = "input not consumed"; break;
        default: break;
    }
    Zfs_SetError("Error %d during compression library operation: %s", code, what);
}

// Decompresses src with the decompressor the flags choose; true only when exactly `length`
// bytes come out.
bool Unpack(uint32_t flags, const uint8_t* src, uint32_t srcLength, uint8_t* out, uint32_t length) {
    // lzo_init must have succeeded before any decompression; Zfs_LzoInit runs it once.
    if (!Zfs_LzoInit()) {
        LzoError(LZO_E_ERROR);
        return false;
    }
    // outLength goes in as the capacity of `out` and comes back as the bytes written, so data that
    // would overrun `out` fails with an error code.
    lzo_uint outLength = length;
    int code = (flags & kZfsFlagLzo1x) ? lzo1x_decompress_safe(src, srcLength, out, &outLength, nullptr)
                                       : lzo1y_decompress_safe(src, srcLength, out, &outLength, nullptr);
    if (code != LZO_E_OK) {
        LzoError(code);
        return false;
    }
    if (outLength != length) {
        // A short result reuses the "input not consumed" code only to word the message.
        LzoError(LZO_E_INPUT_NOT_CONSUMED);
        return false;
    }
    return true;
}

void SortEntries(ZfsArchive* archive) {
    // The sort is stable, so entries whose names compare equal keep their table order, which is
    // the order in which they were added.
    std::stable_sort(archive->entries.begin(), archive->entries.end(),
                     [](const ZfsEntry& a, const ZfsEntry& b) { return CompareNames(a.name, b.name) < 0; });
}

// The on-disk entry is 16 name bytes followed by five 32-bit words: offset, record number, stored
// length, user value and flags.
void ParseEntry(const uint8_t* p, ZfsEntry* entry) {
    std::memcpy(entry->name, p, kZfsNameLength);
    entry->offset = Bytes_U32(p + 16);
    entry->recordNumber = Bytes_U32(p + 20);
    entry->storedLength = Bytes_U32(p + 24);
    entry->userValue = Bytes_U32(p + 28);
    entry->flags = Bytes_U32(p + 32);
}
void WriteEntry(uint8_t* p, const ZfsEntry& entry) {
    std::memcpy(p, entry.name, kZfsNameLength);
    Bytes_SetU32(p + 16, entry.offset);
    Bytes_SetU32(p + 20, entry.recordNumber);
    Bytes_SetU32(p + 24, entry.storedLength);
    Bytes_SetU32(p + 28, entry.userValue);
    Bytes_SetU32(p + 32, entry.flags);
}

// Reads the header and the directory-table chain of the open file into the archive.
bool ReadDirectory(ZfsArchive* archive) {
    const char* path = archive->path.c_str();
    // Zfs_Reopen reuses the archive, so the previous directory is dropped before reading.
    archive->tableOffsets.clear();
    archive->entries.clear();
    archive->tableCount = archive->liveCount = archive->headerCount = archive->mask = 0;

    if (fseeko(archive->file, 0, SEEK_END) != 0) {
        Zfs_SetError("Could not read header of file \"%s\"", path);
        return false;
    }
    // The file size bounds every table and record offset checked later.
    archive->fileSize = static_cast<uint64_t>(ftello(archive->file));
    uint8_t header[kZfsHeaderSize];
    if (!ReadAt(archive->file, 0, header, sizeof header)) {
        Zfs_SetError("Could not read header of file \"%s\"", path);
        return false;
    }
    // The version, name length and records per table must equal the constants exactly; any other
    // layout is rejected.
    if (std::memcmp(header, "ZFSF", 4) != 0 || Bytes_U32(header + 4) != kZfsVersion ||
        Bytes_U32(header + 8) != kZfsNameLength || Bytes_U32(header + 12) != kZfsRecordsPerTable) {
        Zfs_SetError("Invalid header in file \"%s\"", path);
        return false;
    }
    archive->headerCount = Bytes_U32(header + 16);
    archive->mask = Bytes_U32(header + 20);
    // Zfs_Add chains a new empty table as soon as a table's last slot is used, so there is one
    // more table than there are full tables. Example with R slots per table: R records need two
    // tables, and R - 1 records need one.
    uint32_t expected = archive->headerCount / kZfsRecordsPerTable + 1;

    std::set<uint32_t> seen;
    std::vector<uint8_t> table(kZfsTableSize);
    uint32_t offset = Bytes_U32(header + 24);
    uint32_t index = 0;
    // A zero link ends the chain; Zfs_Create writes its first table with a zero link.
    while (offset != 0) {
        // Each table must lie wholly after the header and inside the file.
        if (offset < kZfsHeaderSize || uint64_t(offset) + kZfsTableSize > archive->fileSize ||
            !ReadAt(archive->file, offset, table.data(), kZfsTableSize)) {
            Zfs_SetError("Could not read dtable %u of file \"%s\"", index, path);
            return false;
        }
        // The set of visited offsets stops a chain that points back to an earlier table.
        if (!seen.insert(offset).second) {
            Zfs_SetError("Directory table chain loops at dtable %u of file \"%s\"", index, path);
            return false;
        }
        archive->tableOffsets.push_back(offset);
        for (uint32_t slot = 0; slot < kZfsRecordsPerTable; ++slot) {
            const uint8_t* p = table.data() + 4 + slot * kZfsEntrySize;
            if (p[0] == 0) break;  // an empty name ends the table's list
            ZfsEntry entry;
            ParseEntry(p, &entry);
            entry.table = index;
            entry.slot = slot;
            // Deleted entries are left out here but keep their slots, so headerCount and the slot
            // positions still count them.
            if (!(entry.flags & kZfsFlagDeleted)) archive->entries.push_back(entry);
        }
        // The first word of each table is the offset of the next table.
        offset = Bytes_U32(table.data());
        ++index;
    }
    // On a mismatch the partial directory is cleared, so no entries remain from the rejected file.
    if (index != expected) {
        Zfs_SetError("Header has %u dtables; actually %u dtables in file \"%s\"", expected, index, path);
        archive->tableOffsets.clear();
        archive->entries.clear();
        return false;
    }
    archive->tableCount = index;
    archive->liveCount = static_cast<uint32_t>(archive->entries.size());
    // Sorting comes last, and the table order serves as the stable sort's tie-break.
    SortEntries(archive);
    return true;
}

ZfsEntry* FindMutable(ZfsArchive* archive, const char* name) {
    return const_cast<ZfsEntry*>(Zfs_Find(archive, name));
}

// Checks that a record's stored bytes lie inside the file.
bool RecordFits(const ZfsArchive* archive, const ZfsEntry& entry) {
    // Checked in 64 bits so that offset plus length cannot wrap; data may not start inside the
    // header.
    if (uint64_t(entry.offset) + entry.storedLength > archive->fileSize || entry.offset < kZfsHeaderSize) {
        Zfs_SetError("Record %s lies outside file \"%s\"", entry.Name().c_str(), archive->path.c_str());
        return false;
    }
    return true;
}

bool CheckWritable(const ZfsArchive* archive) {
    // Archives opened read-only refuse every change with this message.
    if (archive->writable) return true;
    Zfs_SetError("Error writing to file \"%s\"", archive->path.c_str());
    return false;
}

// Appends bytes at the end of the file; returns their offset through `offset`.
bool AppendData(ZfsArchive* archive, const char* name, const uint8_t* data, uint32_t length, uint32_t* offset) {
    // Offsets are stored in 32 bits, so the file may not grow past 0xFFFFFFFF bytes.
    if (archive->fileSize + length > 0xFFFFFFFFull) {
        Zfs_SetError("Could not write data %s to file \"%s\"", name, archive->path.c_str());
        return false;
    }
    *offset = static_cast<uint32_t>(archive->fileSize);
    if (length > 0 && !WriteAt(archive->file, archive->fileSize, data, length)) {
        Zfs_SetError("Could not write data %s to file \"%s\"", name, archive->path.c_str());
        return false;
    }
    archive->fileSize += length;
    return true;
}

bool WriteTableEntry(ZfsArchive* archive, const ZfsEntry& entry) {
    uint8_t raw[kZfsEntrySize];
    WriteEntry(raw, entry);
    // The slot sits after the table's 4-byte link word, at table offset + 4 + slot * entry size.
    uint64_t at = uint64_t(archive->tableOffsets[entry.table]) + 4 + entry.slot * kZfsEntrySize;
    if (!WriteAt(archive->file, at, raw, sizeof raw)) {
        Zfs_SetError("Error writing to file \"%s\"", archive->path.c_str());
        return false;
    }
    return true;
}

// Prepares a record's stored form: masked, then compressed when asked and worth it.
std::vector<uint8_t> Pack(const ZfsArchive* archive, const void* data, uint32_t length, bool compress,
                          uint32_t* flags, bool* ok) {
    *ok = true;
    *flags = 0;
    // The mask goes on before compression, so Zfs_Read removes it after decompressing.
    std::vector<uint8_t> plain(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    MaskWords(plain.data(), length, archive->mask);
    // An empty record, one longer than kZfsMaxPackedLength, or a request without compression is
    // stored masked but uncompressed, with flags 0.
    if (!compress || length == 0 || length > kZfsMaxPackedLength) return plain;
    if (!Zfs_LzoInit()) {
        LzoError(LZO_E_ERROR);
        *ok = false;
        return {};
    }
    // LZO's documented worst case for incompressible input.
    size_t bound = size_t(length) + length / 16 + 64 + 3;
    std::vector<uint8_t> packX(bound), packY(bound);
    // The compressors' scratch memory (some 450 KB) needs no clearing, so one block serves every
    // record of the thread: a fresh, zero-filled one per record took a quarter of writing a world.
    constexpr size_t kWorkSize = std::max<size_t>(LZO1X_999_MEM_COMPRESS, LZO1Y_999_MEM_COMPRESS);
    thread_local const std::unique_ptr<lzo_align_t[]> work(
        new lzo_align_t[(kWorkSize + sizeof(lzo_align_t) - 1) / sizeof(lzo_align_t)]);
    lzo_uint lengthX = bound, lengthY = bound;
    // Both compressors run, the second only when the first succeeded.
    int code = lzo1x_999_compress(plain.data(), length, packX.data(), &lengthX, work.get());
    if (code == LZO_E_OK) code = lzo1y_999_compress(plain.data(), length, packY.data(), &lengthY, work.get());
    if (code != LZO_E_OK) {
        LzoError(code);
        *ok = false;
        return {};
    }
    std::vector<uint8_t> check(length);
    // The smaller result wins, lzo1x on a tie, and only when it is strictly shorter than the plain
    // bytes. Example: 1000 bytes that pack to 600 with lzo1x and 620 with lzo1y keep the lzo1x
    // form.
    if (lengthX <= lengthY && lengthX < length) {
        // The chosen form is decompressed and compared before use; if it does not match, the plain
        // bytes are stored and the other form is not tried.
        if (Unpack(kZfsFlagLzo1x, packX.data(), uint32_t(lengthX), check.data(), length) && check == plain) {
            packX.resize(lengthX);
            *flags = (length << 8) | kZfsFlagLzo1x;
            return packX;
        }
    } else if (lengthY < length) {
        if (Unpack(kZfsFlagLzo1y, packY.data(), uint32_t(lengthY), check.data(), length) && check == plain) {
            packY.resize(lengthY);
            *flags = (length << 8) | kZfsFlagLzo1y;
            return packY;
        }
    }
    return plain;
}

}  // namespace

// The stored name need not be terminated, so strnlen caps it at 16 bytes.
std::string ZfsEntry::Name() const { return std::string(name, strnlen(name, kZfsNameLength)); }

const char* Zfs_LastError() { return g_lastError; }

void Zfs_SetError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_lastError, sizeof g_lastError, format, args);
    va_end(args);
}

bool Zfs_LzoInit() {
    // A function-local static runs lzo_init once, on first use, and keeps the answer; C++11 makes
    // that first initialization thread-safe.
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

bool Zfs_Create(const std::string& path) {
    // An existing file fails the creation instead of being overwritten.
    if (FILE* existing = Plat_OpenFile(path, "rb")) {
        std::fclose(existing);
        Zfs_SetError("File \"%s\" already exists", path.c_str());
        return false;
    }
    FILE* file = Plat_OpenFile(path, "wb");
    if (!file) {
        Zfs_SetError("Could not create file \"%s\"", path.c_str());
        return false;
    }
    // A new archive is the header followed directly by one zeroed table: record count 0, mask 0,
    // the first table at kZfsHeaderSize and its link 0. ReadDirectory accepts this as one table
    // for zero records.
    std::vector<uint8_t> bytes(kZfsHeaderSize + kZfsTableSize, 0);
    std::memcpy(bytes.data(), "ZFSF", 4);
    Bytes_SetU32(&bytes[4], kZfsVersion);
    Bytes_SetU32(&bytes[8], kZfsNameLength);
    Bytes_SetU32(&bytes[12], kZfsRecordsPerTable);
    Bytes_SetU32(&bytes[24], kZfsHeaderSize);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose can report a failed final write, so its result joins the fwrite check.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) {
        Zfs_SetError("Error writing to file \"%s\"", path.c_str());
        return false;
    }
    Plat_ForgetDirectoryCache();
    return true;
}

ZfsArchive* Zfs_Open(const std::string& path, bool forWriting) {
    // Opening for writing first creates a missing archive; opening for reading never creates one.
    if (forWriting && !Plat_FileExists(path) && !Zfs_Create(path)) return nullptr;
    FILE* file = Plat_OpenFile(path, forWriting ? "rb+" : "rb");
    if (!file) {
        Zfs_SetError("Could not open file \"%s\"", path.c_str());
        return nullptr;
    }
    // Only read-only handles get a 64 KB buffer.
    if (!forWriting) std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    auto archive = std::make_unique<ZfsArchive>();
    archive->file = file;
    archive->path = path;
    archive->writable = forWriting;
    std::strncpy(archive->name, BaseName(path), sizeof archive->name - 1);
    // The FILE is closed here, and the unique_ptr frees the archive on this return.
    if (!ReadDirectory(archive.get())) {
        std::fclose(file);
        return nullptr;
    }
    return archive.release();
}

// Opening checks only the tables. This pass checks that each live record's bytes lie inside the
// file and stops at the first that does not.
bool Zfs_CheckRecords(const ZfsArchive* archive) {
    if (!archive) return false;
    for (const ZfsEntry& entry : archive->entries)
        if (!RecordFits(archive, entry)) return false;
    return true;
}

void Zfs_Close(ZfsArchive* archive) {
    if (!archive) return;
    // Closing also frees the archive, so the pointer must not be used afterwards.
    if (archive->file) std::fclose(archive->file);
    delete archive;
}

// Reads the directory again from the file already open, replacing the entries in memory.
bool Zfs_Reopen(ZfsArchive* archive) { return archive && archive->file && ReadDirectory(archive); }

const ZfsEntry* Zfs_Find(const ZfsArchive* archive, const char* name) {
    if (!archive || !name) return nullptr;
    // Binary search over the sorted entries. When several live records share a name, the first
    // one, which is the earliest added, is found.
    auto it = std::lower_bound(archive->entries.begin(), archive->entries.end(), name,
                               [](const ZfsEntry& e, const char* n) { return CompareNames(e.name, n) < 0; });
    if (it == archive->entries.end() || CompareNames(it->name, name) != 0) return nullptr;
    return &*it;
}

int32_t Zfs_RecordNumber(const ZfsArchive* archive, const char* name) {
    const ZfsEntry* entry = Zfs_Find(archive, name);
    return entry ? static_cast<int32_t>(entry->recordNumber) : -1;
}

int64_t Zfs_RecordSize(const ZfsArchive* archive, const char* name) {
    const ZfsEntry* entry = Zfs_Find(archive, name);
    return entry ? int64_t(entry->Length()) : -1;
}

bool Zfs_Add(ZfsArchive* archive, const char* name, const void* data, uint32_t length, uint32_t userValue,
             bool compress) {
    if (!archive || !CheckWritable(archive)) return false;
    const char* path = archive->path.c_str();
    if (!name || !name[0]) {
        Zfs_SetError("Could not write data %s to file \"%s\"", "(no name)", path);
        return false;
    }
    // headerCount counts every record ever added, deleted ones included, so it names the next
    // unused slot. With R slots per table, record number R + 3 goes to table 1, slot 3.
    uint32_t tableIndex = archive->headerCount / kZfsRecordsPerTable;
    uint32_t slot = archive->headerCount % kZfsRecordsPerTable;
    // This fails only when the directory in memory has fewer tables than the count needs.
    if (tableIndex >= archive->tableOffsets.size()) {
        Zfs_SetError("Could not read dtable %u of file \"%s\"", tableIndex, path);
        return false;
    }
    uint32_t flags = 0;
    bool packed = false;
    std::vector<uint8_t> stored = Pack(archive, data, length, compress, &flags, &packed);
    // Pack reports failure through `packed`, and its message is already set.
    if (!packed) return false;

    ZfsEntry entry;
    StoredName(name, entry.name);
    // The record number is the record's position in the order of adds.
    entry.recordNumber = archive->headerCount;
    entry.storedLength = static_cast<uint32_t>(stored.size());
    entry.userValue = userValue;
    entry.flags = flags;
    entry.table = tableIndex;
    entry.slot = slot;
    // The data is written first, and the entry that points at it only after.
    if (!AppendData(archive, name, stored.data(), entry.storedLength, &entry.offset)) return false;

    std::vector<uint8_t> table(kZfsTableSize);
    uint32_t tableOffset = archive->tableOffsets[tableIndex];
    // The whole table is read, patched and written back, so the new entry and any new link go out
    // in a single write.
    if (!ReadAt(archive->file, tableOffset, table.data(), kZfsTableSize)) {
        Zfs_SetError("Could not read dtable %u of file \"%s\"", tableIndex, path);
        return false;
    }
    WriteEntry(table.data() + 4 + slot * kZfsEntrySize, entry);
    uint32_t newTable = 0;
    // Filling the last slot chains a fresh zeroed table at the end of the file. The next Add then
    // always finds a slot, and ReadDirectory's expected table count holds.
    if (slot == kZfsRecordsPerTable - 1) {
        // The table is full: a zeroed one follows at the end of the file.
        std::vector<uint8_t> empty(kZfsTableSize, 0);
        if (archive->fileSize + kZfsTableSize > 0xFFFFFFFFull ||
            !WriteAt(archive->file, archive->fileSize, empty.data(), kZfsTableSize)) {
            Zfs_SetError("Could not write dtable to file \"%s\"", path);
            return false;
        }
        newTable = static_cast<uint32_t>(archive->fileSize);
        archive->fileSize += kZfsTableSize;
        Bytes_SetU32(table.data(), newTable);
    }
    if (!WriteAt(archive->file, tableOffset, table.data(), kZfsTableSize)) {
        Zfs_SetError("Error writing to file \"%s\"", path);
        return false;
    }
    uint8_t header[kZfsHeaderSize];
    if (!ReadAt(archive->file, 0, header, sizeof header)) {
        Zfs_SetError("Could not read header of file \"%s\"", path);
        return false;
    }
    // The header's count rises only after the data and the table are written.
    Bytes_SetU32(header + 16, archive->headerCount + 1);
    // The flush pushes the header to the operating system before the call returns.
    if (!WriteAt(archive->file, 0, header, sizeof header) || std::fflush(archive->file) != 0) {
        Zfs_SetError("Could not write header of file \"%s\"", path);
        return false;
    }
    // Memory is updated last, and only when every write succeeded.
    archive->headerCount++;
    if (newTable) {
        archive->tableOffsets.push_back(newTable);
        archive->tableCount++;
    }
    // upper_bound places the new entry after any live entry with the same name, so an Add does not
    // change which record Zfs_Find returns for that name.
    auto at = std::upper_bound(archive->entries.begin(), archive->entries.end(), entry,
                               [](const ZfsEntry& a, const ZfsEntry& b) { return CompareNames(a.name, b.name) < 0; });
    archive->entries.insert(at, entry);
    archive->liveCount++;
    return true;
}

bool Zfs_Replace(ZfsArchive* archive, const char* name, const void* data, uint32_t length, uint32_t userValue) {
    if (!archive || !CheckWritable(archive)) return false;
    ZfsEntry* entry = FindMutable(archive, name);
    if (!entry) {
        Zfs_SetError("Could not find old record \"%s\" in file \"%s\"", name ? name : "", archive->path.c_str());
        return false;
    }
    uint32_t flags = 0;
    bool packed = false;
    // Replacement data is masked but never compressed.
    std::vector<uint8_t> stored = Pack(archive, data, length, false, &flags, &packed);
    if (!packed) return false;
    ZfsEntry updated = *entry;
    // The old bytes stay in the file unused; the entry now points at the appended copy.
    if (!AppendData(archive, name, stored.data(), length, &updated.offset)) return false;
    updated.storedLength = length;
    updated.userValue = userValue;
    // Only the deleted bit survives from the old flags, so the compression bits and packed length
    // are cleared and the new bytes read as uncompressed.
    updated.flags = entry->flags & kZfsFlagDeleted;
    // The slot on disk is rewritten and flushed before the copy in memory changes.
    if (!WriteTableEntry(archive, updated) || std::fflush(archive->file) != 0) return false;
    *entry = updated;
    return true;
}

bool Zfs_Delete(ZfsArchive* archive, const char* name) {
    if (!archive || !CheckWritable(archive)) return false;
    ZfsEntry* entry = FindMutable(archive, name);
    if (!entry) {
        Zfs_SetError("Could not find record \"%s\" in file \"%s\"", name ? name : "", archive->path.c_str());
        return false;
    }
    ZfsEntry updated = *entry;
    // Deletion only sets the flag in the record's slot: neither the data nor the slot is
    // reclaimed, and headerCount does not change.
    updated.flags |= kZfsFlagDeleted;
    if (!WriteTableEntry(archive, updated) || std::fflush(archive->file) != 0) return false;
    // The entry pointer points into the vector, so its distance from data() gives the position to
    // erase.
    archive->entries.erase(archive->entries.begin() + (entry - archive->entries.data()));
    archive->liveCount--;
    return true;
}

void* Zfs_Read(ZfsArchive* archive, const char* name, uint32_t* outLength, void* buffer, uint32_t bufferSize) {
    // outLength is zeroed first, so every failure reports 0 bytes.
    if (outLength) *outLength = 0;
    if (!archive) return nullptr;
    const ZfsEntry* entry = Zfs_Find(archive, name);
    if (!entry) {
        Zfs_SetError("Could not find record \"%s\" in file \"%s\"", name ? name : "", archive->path.c_str());
        return nullptr;
    }
    if (!RecordFits(archive, *entry)) return nullptr;
    uint32_t length = entry->Length();
    // A caller's buffer must hold the whole unpacked record; one that is too small fails before
    // any read.
    if (buffer && bufferSize < length) {
        Zfs_SetError("Could not read record %s from file \"%s\"", entry->Name().c_str(), archive->path.c_str());
        return nullptr;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    bool owned = false;
    if (!out) {
        // Without a buffer, the record gets a malloc'd block one byte longer and zero-terminated,
        // so text records work as strings; the caller frees it with free.
        out = static_cast<uint8_t*>(std::malloc(size_t(length) + 1));
        if (!out) App_OutOfMemory(nullptr);
        out[length] = 0;
        owned = true;
    }
    bool ok;
    if (entry->Compressed()) {
        // The packed bytes go to a temporary block because the unpacked form is written into
        // `out`.
        std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[size_t(entry->storedLength) + 1]);
        if (!packed) App_OutOfMemory(nullptr);
        ok = ReadAt(archive->file, entry->offset, packed.get(), entry->storedLength);
        if (!ok)
            Zfs_SetError("Could not read record %s from file \"%s\"", entry->Name().c_str(), archive->path.c_str());
        else if (!(ok = Unpack(entry->flags, packed.get(), entry->storedLength, out, length))) {
            // The library's reason alone does not say which record of which file is damaged.
            const std::string reason = Zfs_LastError();
            // The reason is copied out before the new message is formatted, because both live in
            // g_lastError.
            Zfs_SetError("Could not unpack record %s from file \"%s\" (%s)", entry->Name().c_str(),
                         archive->path.c_str(), reason.c_str());
        }
    } else {
        ok = ReadAt(archive->file, entry->offset, out, length);
        if (!ok)
            Zfs_SetError("Could not read record %s from file \"%s\"", entry->Name().c_str(), archive->path.c_str());
    }
    if (!ok) {
        // Only a block allocated here is freed; a caller's buffer keeps whatever the failed read
        // left in it.
        if (owned) std::free(out);
        return nullptr;
    }
    // The mask comes off last, after decompression, reversing the order Pack used.
    MaskWords(out, length, archive->mask);
    if (outLength) *outLength = length;
    return out;
}

const std::vector<ZfsEntry>& Zfs_Entries(const ZfsArchive* archive) { return archive->entries; }

FILE* Zfs_Stream(ZfsArchive* archive, const char* name, uint32_t* outLength) {
    if (outLength) *outLength = 0;
    // Streaming hands out raw file bytes, so it needs an unmasked archive and an uncompressed
    // record.
    if (!archive || archive->mask != 0) return nullptr;
    const ZfsEntry* entry = Zfs_Find(archive, name);
    if (!entry || entry->Compressed() || !RecordFits(archive, *entry)) return nullptr;
    if (!SeekTo(archive->file, entry->offset)) return nullptr;
    if (outLength) *outLength = entry->storedLength;
    // The returned handle is the archive's own, positioned at the record. The caller must not
    // close it, and later reads or writes on the archive move its position.
    return archive->file;
}

bool File_LoadWhole(const std::string& path, void** data, uint32_t* size) {
    *data = nullptr;
    *size = 0;
    FILE* file = Plat_OpenFile(path, "rb");
    if (!file) {
        Zfs_SetError("Couldn't open file \"%s\"", path.c_str());
        return false;
    }
    bool ok = fseeko(file, 0, SEEK_END) == 0;
    off_t length = ok ? ftello(file) : -1;
    // Files of 0xFFFFFFFF bytes or more are rejected, so the size fits the 32-bit result along
    // with the extra terminator byte.
    ok = ok && length >= 0 && length < 0xFFFFFFFF && fseeko(file, 0, SEEK_SET) == 0;
    uint8_t* block = nullptr;
    if (ok) {
        // One byte more for the terminator, which is set only after a full read.
        block = static_cast<uint8_t*>(std::malloc(size_t(length) + 1));
        if (!block) {
            std::fclose(file);
            App_OutOfMemory(nullptr);
        }
        ok = std::fread(block, 1, size_t(length), file) == size_t(length);
    }
    std::fclose(file);
    if (!ok) {
        std::free(block);
        Zfs_SetError("Could not read file \"%s\"", path.c_str());
        return false;
    }
    // The terminator lets a text file be used as one string; the returned size leaves it out.
    block[length] = 0;
    *data = block;
    *size = static_cast<uint32_t>(length);
    return true;
}
