// The world's "input.map" and a player's of the same name: the generator replaces only its own
// earlier file and leaves a player's key bindings byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "keymaps.h"

namespace fs = std::filesystem;

namespace {

// Reads the file as raw bytes. A missing file gives an empty string, because the failed stream
// yields an empty iterator range.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Opening in binary mode truncates any earlier contents, so each case starts from exactly these
// bytes.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each case runs in its own temporary directory. In every case WriteKeyMaps must succeed and must
// leave "input.map.generated" holding the fresh text.
TEST(WorldKeyMaps, OnlyTheToolsOwnEarlierInputMapIsReplaced) {
    const std::string fresh = content::InputMapText();
    const std::string player = "steer_left\n\t+ keyboard O\nEND\n";
    const std::string olderWorld = "# an earlier version's defaults\nsteer_left\n\t+ keyboard LeftArrow\nEND\n";
    const struct {
        const char* name;
        const char* present;    // "input.map" before, null for none
        const char* generated;  // "input.map.generated" before, null for none
        bool readOnly;
        bool kept;              // true: the file keeps its bytes; false: it becomes the new text
    } cases[] = {
        {"no file: written", nullptr, nullptr, false, false},
        {"the tool's earlier file: replaced", olderWorld.c_str(), olderWorld.c_str(), false, false},
        {"a player's file: kept", player.c_str(), olderWorld.c_str(), false, true},
        {"a player's file and no copy of the tool's (an earlier version's data): kept", player.c_str(), nullptr,
         false, true},
        {"the new text already, written read-only by the game: left alone", fresh.c_str(), olderWorld.c_str(), true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // mkdtemp fills in the six X's in place, so the pattern must be a writable array, declared
        // anew on each pass.
        char pattern[] = "/tmp/gvkeymaps-XXXXXX";
        const std::string dir = mkdtemp(pattern);
        const std::string map = dir + "/input.map";
        if (c.present) WriteAll(map, c.present);
        if (c.generated) WriteAll(dir + "/" + content::kGeneratedInputMap, c.generated);
        // A read-only file that already holds the new text must neither fail the write nor produce
        // a warning.
        if (c.readOnly) chmod(map.c_str(), 0444);
        // Capturing stderr lets the case check for the warning about a kept file, and check for
        // silence in every other case.
        testing::internal::CaptureStderr();
        std::string error;
        const bool ok = content::WriteKeyMaps(dir, &error);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ok) << error;
        // A kept file must still hold exactly what was present. Any other file must hold the fresh
        // text, which the read-only case had already.
        EXPECT_EQ(ReadAll(map), c.kept ? std::string(c.present) : fresh);
        // The generated copy is refreshed even when the player's file is kept.
        EXPECT_EQ(ReadAll(dir + "/" + content::kGeneratedInputMap), fresh);
        if (c.kept)
            EXPECT_NE(err.find(map + " is not the key map this tool wrote"), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
        // Restoring write permission first lets remove_all delete the read-only case's file.
        fs::permissions(map, fs::perms::owner_write, fs::perm_options::add);
        fs::remove_all(dir);
    }
}

}  // namespace
