#include "core/checksum.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/debug.h"
#include "core/seams/net.h"
#include "core/zix.h"
#include "platform/clock.h"
#include "platform/mapped_file.h"
#include "platform/paths.h"
#include "platform/system.h"

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7u;
constexpr char kCheckListName[] = "check.odf";
constexpr char kCheckListSeparators[] = ", \t\r\n";
constexpr size_t kDiskPiece = size_t{1} << 20;

// Table k gives a byte's effect on the value when k more bytes follow it in the same step, so that
// eight bytes go through in one step of eight look-ups (the program file, tens of megabytes, is
// checksummed by every player at each launch).
using Crc32Tables = std::array<std::array<uint32_t, 256>, 8>;
constexpr Crc32Tables MakeTables() {
    Crc32Tables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t entry = i << 24;
        for (int step = 0; step < 8; ++step) entry = (entry & 0x80000000u) ? (entry << 1) ^ kPolynomial : entry << 1;
        tables[0][i] = entry;
    }
    for (size_t k = 1; k < tables.size(); ++k)
        for (uint32_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] << 8) ^ tables[0][tables[k - 1][i] >> 24];
    return tables;
}
constexpr Crc32Tables kTables = MakeTables();
static_assert(kTables[0][1] == kPolynomial);

// The file's bytes through the index, continued into value; the bytes are kept when asked for.
uint32_t ContinueOverFile(const char* name, uint32_t value, std::vector<char>* keep) {
    Seam_Net().signalGameStart();
    Debug_Trace("%s %08x ", name, value);
    uint32_t size = 0;
    void* data = Zix_LoadFile(name, &size);
    if (!data) {
        Debug_Trace("\"%s\" not found\n", name);
        return value;
    }
    value = CRC32_Update(data, size, value);
    if (keep) keep->assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    std::free(data);
    Debug_Trace("%08x\n", value);
    return value;
}

bool EndsWithNoCase(const std::string& text, const char* ending) {
    size_t n = std::strlen(ending);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ending[i]) return false;
    }
    return true;
}

// The mission name up to its first '.'.
std::string MissionStem(const char* missionName) {
    std::string stem = missionName ? missionName : "";
    size_t dot = stem.find('.');
    if (dot != std::string::npos) stem.resize(dot);
    return stem;
}

}  // namespace

uint32_t CRC32_Update(const void* bytes, size_t length, uint32_t value) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    const uint32_t* const t = kTables[0].data();
    auto table = [](size_t k) { return kTables[k].data(); };
    const uint32_t *t1 = table(1), *t2 = table(2), *t3 = table(3), *t4 = table(4), *t5 = table(5), *t6 = table(6),
                   *t7 = table(7);
    for (; length >= 8; p += 8, length -= 8) {
        uint64_t word = 0;
        std::memcpy(&word, p, sizeof word);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        const uint32_t high = value ^ static_cast<uint32_t>(word >> 32), low = static_cast<uint32_t>(word);
        value = t7[high >> 24] ^ t6[(high >> 16) & 0xFF] ^ t5[(high >> 8) & 0xFF] ^ t4[high & 0xFF] ^ t3[low >> 24] ^
                t2[(low >> 16) & 0xFF] ^ t1[(low >> 8) & 0xFF] ^ t[low & 0xFF];
    }
    for (; length > 0; ++p, --length) value = (value << 8) ^ t[(value >> 24) ^ *p];
    return ~value;
}

uint32_t CRC32_Memory(const void* bytes, size_t length) { return CRC32_Update(bytes, length, 0xFFFFFFFFu); }

uint32_t CRC32_DiskFile(const char* path, uint32_t value) {
    if (!path || !*path) return value;
    PlatMappedFile* file = Plat_MapFileReadOnly(Plat_ResolvePath(path));
    if (!file) return value;
    // The program itself is tens of megabytes: taken a piece at a time with the keep-alive
    // between pieces, so that a network session stays answered while a slow machine works
    // through it (a joiner does at its launch). The pieces chain to the value of the whole.
    const auto* bytes = static_cast<const unsigned char*>(file->data);
    for (size_t at = 0; at < file->size;) {
        const size_t piece = std::min<size_t>(kDiskPiece, file->size - at);
        if (at > 0) {
            Plat_KeepAlive();
            value = ~value;  // each call ends complemented: the next one carries on from its state
        }
        value = CRC32_Update(bytes + at, piece, value);
        at += piece;
    }
    Plat_UnmapFile(file);
    return value;
}

uint32_t CRC32_File(const char* name, uint32_t value) {
    if (!name || !*name) return value;
    return ContinueOverFile(name, value, nullptr);
}

uint32_t CRC32_CheckList(uint32_t value) {
    std::vector<char> list;
    value = ContinueOverFile(kCheckListName, value, &list);
    // The list is text: it ends at a zero byte.
    list.erase(std::find(list.begin(), list.end(), '\0'), list.end());
    size_t at = 0;
    while (at < list.size()) {
        size_t end = at;
        while (end < list.size() && !std::strchr(kCheckListSeparators, list[end])) ++end;
        if (end > at) {
            std::string name(list.data() + at, end - at);
            value = CRC32_File(name.c_str(), value);
            if (EndsWithNoCase(name, ".odf")) {
                std::string stem = name.substr(0, name.size() - 4);
                for (const char* ending : {".vdf", ".sdf"}) {
                    std::string companion = stem + ending;
                    if (Zix_FileExists(companion.c_str())) value = CRC32_File(companion.c_str(), value);
                }
            }
        }
        at = end + 1;
    }
    return value;
}

uint32_t CRC32_GameContent(const char* missionName) {
    uint32_t value = CRC32_Update(kChecksumSeedText, sizeof kChecksumSeedText - 1, 0);
    // The running program's file cannot change under it: read once (tens of megabytes), though the
    // checksum is taken at every map the host picks and at each join and launch.
    static struct {
        std::string path;
        uint32_t start = 0, value = 0;
    } program;
    const std::string& path = Plat_ExecutablePath();
    if (program.path.empty() || program.path != path || program.start != value) {
        program.path = path;
        program.start = value;
        program.value = CRC32_DiskFile(path.c_str(), value);
    }
    value = program.value;
    value = CRC32_CheckList(value);
    const std::string stem = MissionStem(missionName);
    for (const char* extension : kChecksumMissionExtensions) {
        std::string name = stem + "." + extension;
        value = CRC32_File(name.c_str(), value);
    }
    return value;
}

uint32_t Mission_GetQmnSize(const char* missionName) {
    std::string name = MissionStem(missionName) + ".qmn";
    return Zix_FileSize(name.c_str());
}
