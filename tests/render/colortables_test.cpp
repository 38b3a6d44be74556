#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "colortables.h"
#include "platform/temp_dir.h"
#include "render/palette.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WorldColorTables, WrittenFilesMatchWhatTheRendererBuilds) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(content::WriteColorTables(dir.path(), &error)) << error;
    const std::vector<uint8_t> palette = ReadAll(dir.path() + "/" + content::kPaletteFile);
    const std::vector<uint8_t> luma = ReadAll(dir.path() + "/" + content::kLumaFile);
    const std::vector<uint8_t> translucency = ReadAll(dir.path() + "/" + content::kTranslucencyFile);
    const std::vector<uint8_t> alpha = ReadAll(dir.path() + "/" + content::kAlphaFile);
    ASSERT_EQ(palette.size(), 768u);
    ASSERT_EQ(luma.size(), 65536u);
    ASSERT_EQ(translucency.size(), 65536u);
    ASSERT_EQ(alpha.size(), 65536u);
    EXPECT_EQ(palette, content::MakeWorldPalette());

    // The files are the game's own tables: luminance with its clamp rows, blends of each colour
    // with itself give the colour back, and the key colour is magenta.
    Palette_SetFloatColors(palette.data());
    const int fog = Palette_FindNearest(0.01f, 0.01f, 0.01f);
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(luma[31 * 256 + c], fog);
        EXPECT_EQ(luma[100 * 256 + c], luma[31 * 256 + c]);
        EXPECT_EQ(luma[200 * 256 + c], luma[c]);
    }
    // (An entry whose colour another entry repeats blends to the first of the two.)
    auto colour = [&](int index) {
        return std::vector<uint8_t>(palette.begin() + index * 3, palette.begin() + index * 3 + 3);
    };
    for (int p = 0; p < 255; ++p) {
        EXPECT_EQ(colour(translucency[p * 256 + p]), colour(p)) << p;
        EXPECT_EQ(colour(alpha[p * 256 + p]), colour(p)) << p;
    }
    EXPECT_EQ(palette[255 * 3], 255);
    EXPECT_EQ(palette[255 * 3 + 1], 0);
    for (uint8_t index : luma) EXPECT_NE(index, 255);
    for (uint8_t index : translucency) ASSERT_NE(index, 255);
    // Black over white: half grey for translucency, a quarter-lit grey for alpha (source black
    // at three quarters).
    const int black = 0, white = content::WorldCube(5, 5, 5);
    ASSERT_EQ(palette[white * 3], 255);
    int half = translucency[black * 256 + white];
    int quarter = alpha[black * 256 + white];
    EXPECT_NEAR(palette[half * 3], 128, 8);
    EXPECT_NEAR(palette[quarter * 3], 64, 8);
    EXPECT_EQ(palette[half * 3], palette[half * 3 + 1]);
}

// Full fog and the sky plane's far edge (light 1, row 0) are the sky's clear colour for every
// colour, so fogged ground and the sky meet the clear colour without a seam (the rows once ran
// on towards white, and the ground stopped in a pale edge over a band of clear blue); the rows a
// lit surface takes keep close to the colour; the clear colour's own column still brightens from
// the zenith's light to the horizon's.
TEST(WorldColorTables, TheLightRowsAboveFullLightFadeIntoTheSkysClearColour) {
    const std::vector<uint8_t> palette = content::MakeWorldPalette();
    const content::ColorTables tables = content::MakeColorTables(palette);
    const int clear = content::kSkyClearIndex;
    auto distance = [&](int a, int b) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d += std::abs(int(palette[a * 3 + c]) - int(palette[b * 3 + c]));
        return d;
    };
    auto luma = [&](int row, int column) { return int(tables.luma[size_t(row) * 256 + size_t(column)]); };
    for (int c = 0; c < 255; ++c) {
        EXPECT_EQ(luma(0, c), clear) << c;
        if (c == clear) continue;
        EXPECT_LE(distance(luma(3, c), clear), distance(c, clear) + 1) << c;  // no further off than the colour
        EXPECT_LE(distance(luma(6, c), c), 60) << c;
    }
    EXPECT_NE(luma(6, clear), clear);
    EXPECT_GT(distance(luma(6, clear), clear), 0);
}

}  // namespace

namespace {

// The hardware driver shows a texel at a light level as the texel's colour scaled by the light;
// the software driver shows the shade table's entry. For the colours the sample world is mostly
// made of (each side's hull paint and its seams, the fittings' dark greys, the grass), every lit
// row of the table stays within the drivers' comparison tolerance of that scaled colour: a
// palette without dark greens once shaded the green craft's dashboard to greys and olives, and
// one without dark greys shaded the grey dashboard to the greens the palette kept for it.
TEST(WorldColorTables, ShadedWorldColoursKeepTheirHueAtEveryLitRow) {
    const std::vector<uint8_t> palette = content::MakeWorldPalette();
    const content::ColorTables tables = content::MakeColorTables(palette);
    struct Case {
        const char* what;
        int column;
    };
    const Case cases[] = {{"american hull", content::WorldCube(1, 3, 5)}, {"american seam", content::WorldCube(0, 2, 4)},
                          {"soviet hull", content::WorldCube(5, 2, 0)},   {"soviet seam", content::WorldCube(4, 1, 0)},
                          {"alien hull", content::WorldCube(4, 2, 5)},    {"alien seam", content::WorldCube(3, 1, 4)},
                          {"fittings", content::WorldGrey(65)},           {"fittings seam", content::WorldGrey(38)},
                          {"rivet", content::WorldGrey(163)},
                          {"grass", content::WorldCube(0, 2, 0)},         {"grass", content::WorldCube(1, 3, 0)},
                          {"grass", content::WorldCube(1, 3, 1)},         {"grass", content::WorldCube(2, 4, 1)}};
    constexpr float kFog = 0.01f, kSteps = 24.8f;  // the built column runs from the fog colour
    auto spread = [&](int index) {
        const uint8_t* rgb = &palette[size_t(index) * 3];
        return std::max({rgb[0], rgb[1], rgb[2]}) - std::min({rgb[0], rgb[1], rgb[2]});
    };
    auto grey = [&](int index) { return spread(index) == 0; };
    for (const Case& c : cases) {
        for (int k = 0; k < 24; ++k) {
            const int row = 31 - k;
            const int entry = tables.luma[size_t(row) * 256 + size_t(c.column)];
            for (int ch = 0; ch < 3; ++ch) {
                const float colour = palette[size_t(c.column) * 3 + ch] / 255.0f;
                const float ideal = (kFog + k * (colour - kFog) / kSteps) * 255.0f;
                EXPECT_NEAR(palette[size_t(entry) * 3 + ch], ideal, 24.0f)
                    << c.what << " (entry " << c.column << ") row " << row << " channel " << ch;
            }
            // A grey stays a grey: the hardware shows it so, and a tint stands out on the screen
            // long before a channel is 24 off.
            if (grey(c.column)) EXPECT_LE(spread(entry), 8) << c.what << " row " << row << " entry " << entry;
        }
    }
}

// The paused banner cycles its text through entries 1..21 on a black box: every one of them
// stands clear of black, and the cycle brightens steadily to white.
TEST(WorldColorTables, ThePausedBannersColoursStandOutOnBlack) {
    const std::vector<uint8_t> palette = content::MakeWorldPalette();
    int previous = 0;
    for (int i = 1; i <= 21; ++i) {
        const int brightness = palette[size_t(i) * 3] + palette[size_t(i) * 3 + 1] + palette[size_t(i) * 3 + 2];
        EXPECT_GE(brightness, 3 * 40) << i;
        EXPECT_GT(brightness, previous) << i;
        previous = brightness;
    }
    EXPECT_EQ(previous, 3 * 255);
}

}  // namespace
