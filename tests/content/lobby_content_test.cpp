// The lobby's generated files: two saved profiles and two phone entries the lobby's readers take
// whole, the popups' pictures at their sizes, and no "network.def" (a first run writes that).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lobby_content.h"
#include "lobby/lobbycontrols.h"
#include "shell/shellbitmap.h"

namespace {

// Reads the file as bytes into a string. The lobby's parsers take the whole text, and a missing
// file gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LobbyContent, ProfilesPhonesAndPopupPictures) {
    // Removing the directory first keeps files left by an earlier run from passing for freshly
    // written ones.
    const std::string dir = ::testing::TempDir() + "lobby_content";
    std::filesystem::remove_all(dir);
    std::string error;
    ASSERT_TRUE(content::WriteLobbyWorld(dir, &error)) << error;
    // Exactly two profiles must parse from the written name list; the first carries a flag picture
    // and a two-line description joined by CRLF.
    const std::vector<NameEntry> names = NameList_Parse(ReadAll(dir + "/netnam2.txt"));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].flag, "flag0001.bmp");
    EXPECT_EQ(names[0].description, "Tank driver\r\nLikes the hills");
    EXPECT_EQ(names[1].email, " ") << "a profile made in the game: blanks for its texts";
    EXPECT_EQ(PhoneList_Parse(ReadAll(dir + "/netpho.txt")).size(), 2u);
    const struct {
        const char* name;
        int width, height;
    } pictures[] = {{"popup", 237, 94},  {"popup2", 237, 94}, {"popup3", 237, 94},
                    {"popup4", 237, 94}, {"popup5", 237, 94}, {"filterdn", 100, 180}};
    for (const auto& p : pictures) {
        const std::string bytes = ReadAll(dir + "/bitmap/" + p.name + ".bmp");
        uint8_t palette[1024];
        ShellBitmapHeader header;
        std::vector<uint8_t> bits;
        // Shell_ParseBitmap takes unsigned bytes, so the string's buffer is viewed as uint8_t
        // without copying it.
        ASSERT_TRUE(Shell_ParseBitmap(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), palette, &header,
                                      &bits))
            << p.name;
        EXPECT_EQ(header.Width(), p.width) << p.name;
        EXPECT_EQ(header.Height(), p.height) << p.name;
    }
    // The generator must not write this file, so that a first run of the lobby creates it.
    EXPECT_FALSE(std::filesystem::exists(dir + "/network.def"));
    // Cleaning up afterwards leaves the shared temporary directory as it was found.
    std::filesystem::remove_all(dir);
}

}  // namespace
