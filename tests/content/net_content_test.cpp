// The network game's generated files: net.ini and the transports' settings at their defaults, and
// four one-bit flag pictures the player-bitmap reader takes whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "net/netplayers.h"
#include "net_content.h"
#include "platform/ini.h"
#include "shell_fonts.h"

TEST(NetContent, SettingsFilesAndFlags) {
    const std::string dir = ::testing::TempDir() + "net_content";
    std::filesystem::remove_all(dir);
    std::string error;
    ASSERT_TRUE(content::WriteNetWorld(dir, &error)) << error;

    const std::string netIni = dir + "/net.ini";
    const struct {
        const char* key;
        int value;
    } net[] = {{"MaxPing", 700},           {"UpCount", 7},          {"MinBandwidth", 1000},
               {"MaxBandwidth", 4000},     {"UseCompression", 0},   {"RemovePlayerOnKick", 0},
               {"AutoKickStart", 10000},   {"AutoKickPing", 1000},  {"AutoKickLoss", 50},
               {"AutoKickTime", 10000},    {"ConnectPortLAN", 0},   {"ConnectPortInternet", 0}};
    for (const auto& k : net) EXPECT_EQ(Plat_IniGetInt("Net", k.key, -12345, netIni.c_str()), k.value) << k.key;
    for (const char* transport : {"wlan", "winet", "wipxd"}) {
        const std::string ini = dir + "/dll/" + transport + ".ini";
        EXPECT_EQ(Plat_IniGetInt("Net", "LimitLowNPPI", -1, ini.c_str()), 50) << transport;
        EXPECT_EQ(Plat_IniGetInt("Net", "LimitHiNPPI", -1, ini.c_str()), 333) << transport;
        EXPECT_EQ(Plat_IniGetInt("Net", "DivisorMPPI2NPPI", -1, ini.c_str()), 3) << transport;
        EXPECT_EQ(Plat_IniGetInt("Net", "DivisorPing2NPPI", -1, ini.c_str()), 3) << transport;
    }

    std::set<std::vector<uint8_t>> distinct;
    for (const char* name : {"flag0001.bmp", "flag0002.bmp", "flag0003.bmp", "flag0004.bmp"}) {
        SCOPED_TRACE(name);
        std::ifstream in(dir + "/" + name, std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(file.size(), 62u + 256u);
        uint8_t bitmap[kPlayerBitmapSize];
        ASSERT_TRUE(Net_ReadPlayerBitmap(file.data(), file.size(), bitmap));
        distinct.insert(std::vector<uint8_t>(bitmap, bitmap + kPlayerBitmapSize));
    }
    EXPECT_EQ(distinct.size(), 4u);
    std::filesystem::remove_all(dir);
}

// The up arrows of the lobby's lists are captioned "^": the shell font draws it as an arrowhead
// of its own, not as the box of a character without a design (which read as a "0").
TEST(NetContent, TheListArrowsCaptionHasAGlyphOfItsOwn) {
    const content::FontSpec font = content::ShellFont(14);
    const auto ink = [&](unsigned char c) {
        std::string rows;
        for (char pixel : font.glyphs[c].rows) rows += static_cast<uint8_t>(pixel) != 255 ? '#' : '.';
        return rows;
    };
    const std::string up = ink('^');
    EXPECT_NE(up, ink('~')) << "no design: a box";
    EXPECT_NE(up, ink('0'));
    EXPECT_NE(up, ink('v'));
    // An arrowhead: ink in the upper half only, the same on both sides.
    const int width = font.glyphs['^'].width, height = font.height;
    int inked = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool on = up[size_t(y * width + x)] == '#';
            inked += on;
            if (on) {
                EXPECT_LT(y, height / 2) << x << "," << y;
            }
        }
    EXPECT_GT(inked, 0);
    // The glyph's last column is the gap between letters; the rest mirrors.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width - 2; ++x)
            EXPECT_EQ(up[size_t(y * width + x)], up[size_t(y * width + (width - 3 - x))]) << x << "," << y;
}

// Players type "@" in chat: it has a design of its own, like every other character it could be
// mistaken for (not the box of a character without one).
TEST(NetContent, TheAtSignHasAGlyphOfItsOwn) {
    for (int height : {12, 14, 16}) {
        SCOPED_TRACE(height);
        const content::FontSpec font = content::ShellFont(height);
        const auto ink = [&](unsigned char c) {
            std::string rows;
            for (char pixel : font.glyphs[c].rows) rows += static_cast<uint8_t>(pixel) != 255 ? '#' : '.';
            return rows;
        };
        const std::string at = ink('@');
        EXPECT_NE(at, ink('~')) << "no design: a box";
        EXPECT_EQ(font.glyphs['@'].width, font.glyphs['A'].width);
        for (int c = 33; c < 127; ++c) {
            if (c == '@' || (c >= 'a' && c <= 'z')) continue;  // lower case draws the capitals
            EXPECT_NE(at, ink(static_cast<unsigned char>(c))) << char(c);
        }
    }
}
