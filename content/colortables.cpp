#include "colortables.h"

#include "archive_writer.h"

#include <filesystem>
#include <system_error>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "render/graphicdriver.h"
#include "render/palette.h"

namespace content {

namespace {

// The world's own colours that a plain cube lacks, so that the software driver's shade table
// keeps a shaded colour within the hardware driver's tolerance of the colour scaled by its light
// (a cube steps by 51): two dark greys (the craft's fittings and the dashboard a driver sees
// filling the lower screen are dark greys; without them they shaded to the nearest dark green),
// a grass green, each side's hull paint in the shade (two blues, a red-orange, a violet), the
// pale blue-grey haze of the horizon's ridge, the grass green (339900) shaded down, the sky's
// blues from the zenith's dim blue to the pale horizon, and a haze between grass and sky for the
// fogged far ground.
constexpr uint8_t kWorldRamps[16][3] = {
    {0x04, 0x04, 0x04}, {0x14, 0x14, 0x14}, {0x1E, 0x57, 0x1E}, {0x0C, 0x21, 0x35},
    {0x18, 0x45, 0x73}, {0xAF, 0xB4, 0xC8}, {0x54, 0x23, 0x02}, {0x4C, 0x27, 0x5E},
    {0x0D, 0x26, 0x00}, {0x17, 0x45, 0x00},
    {0x3C, 0x50, 0x80}, {0x5A, 0x78, 0xBF}, {0x8C, 0xB0, 0xFF}, {0xA5, 0xC3, 0xFF}, {0xBE, 0xD2, 0xFF},
    {0x68, 0x9E, 0xC0},
};
static_assert(kWorldRampFirst + 16 == 255, "the ramps fill the entries up to the key colour");

}  // namespace

uint8_t WorldCube(int r, int g, int b) {
    auto c = [](int v) { return v < 0 ? 0 : v > 5 ? 5 : v; };
    const int index = kCubeFirst + 36 * c(r) + 6 * c(g) + c(b);
    return static_cast<uint8_t>(index >= kSkyClearIndex ? index + 1 : index);
}

uint8_t WorldGrey(int value) {
    static const std::vector<uint8_t> palette = MakeWorldPalette();
    int best = 0, bestDistance = 256;
    for (int i = 1; i < 255; ++i) {  // not 0: the cube's black stands for it in pictures
        const uint8_t* rgb = &palette[size_t(i) * 3];
        if (rgb[0] != rgb[1] || rgb[1] != rgb[2]) continue;
        const int d = std::abs(int(rgb[0]) - value);
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return static_cast<uint8_t>(best);
}

uint8_t WorldNearest(int r, int g, int b) {
    static const std::vector<uint8_t> palette = MakeWorldPalette();
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < 255; ++i) {
        if (i == kSkyClearIndex) continue;
        const uint8_t* rgb = &palette[size_t(i) * 3];
        const int dr = rgb[0] - r, dg = rgb[1] - g, db = rgb[2] - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return static_cast<uint8_t>(best);
}

std::vector<uint8_t> MakeWorldPalette() {
    std::vector<uint8_t> palette(768, 0);
    auto set = [&](int index, int r, int g, int b) {
        palette[size_t(index) * 3 + 0] = static_cast<uint8_t>(r);
        palette[size_t(index) * 3 + 1] = static_cast<uint8_t>(g);
        palette[size_t(index) * 3 + 2] = static_cast<uint8_t>(b);
    };
    // The ramp runs from a dark grey to white, so a text drawn through it stays readable on
    // black for most of its cycle.
    for (int i = 0; i < kGreyRampCount; ++i) {
        const int grey = 48 + i * (255 - 48) / (kGreyRampCount - 1);
        set(kGreyRampFirst + i, grey, grey, grey);
    }
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) set(WorldCube(r, g, b), r * 51, g * 51, b * 51);
    for (int i = 0; i < 16; ++i) set(kWorldRampFirst + i, kWorldRamps[i][0], kWorldRamps[i][1], kWorldRamps[i][2]);
    // The sky is cleared to this entry wherever the sky plane does not reach (beyond its far edge,
    // and the whole sky at the plainest detail), so it takes a blue between the sky tile's two
    // blues. It is a colour of its own, so every entry blends back to itself.
    set(kSkyClearIndex, 120, 160, 255);
    set(255, 255, 0, 255);
    return palette;
}

namespace {

// The rows above a colour's own (full fog, and the sky plane's far edge, light 1) run from the
// colour into the sky's clear colour instead of on towards white, ending on it in row 0: fogged
// ground at the edge of the visibility range and the sky plane's far edge meet the clear colour
// that shows beyond them without a seam. The rows a lit surface takes keep nearly their colour
// (the share of haze grows with the cube of the step). The clear colour's own column, the colour
// sky's, runs from black to a darker sky blue at full light and on up to the clear colour, so
// the colour sky still pales from the zenith towards the horizon.
constexpr int kHazeRows = 8;  // rows 7..0: the built rows reach the colour at row 7
constexpr float kZenithShare = 0.75f;

void HazeTopRows(const std::vector<uint8_t>& palette) {
    float haze[3];
    for (int c = 0; c < 3; ++c) haze[c] = palette[kSkyClearIndex * 3 + c] / 255.0f;
    auto nearest = [](const float rgb[3]) { return static_cast<uint8_t>(Palette_FindNearest(rgb[0], rgb[1], rgb[2])); };
    for (int column = 0; column < 255; ++column) {
        float colour[3];
        for (int c = 0; c < 3; ++c) colour[c] = palette[column * 3 + c] / 255.0f;
        if (column == kSkyClearIndex) {
            for (int c = 0; c < 3; ++c) colour[c] *= kZenithShare;
            for (int row = kHazeRows; row < kLightLevels; ++row) {
                const float t = float(kLightLevels - 1 - row) / float(kLightLevels - 1 - kHazeRows);
                float mixed[3];
                for (int c = 0; c < 3; ++c) mixed[c] = 0.01f + (colour[c] - 0.01f) * t;
                LumaTable[row][column] = nearest(mixed);
            }
        }
        for (int row = 1; row < kHazeRows; ++row) {
            const float step = float(kHazeRows - row) / float(kHazeRows);
            const float t = step * step * step;
            float mixed[3];
            for (int c = 0; c < 3; ++c) mixed[c] = colour[c] + (haze[c] - colour[c]) * t;
            LumaTable[row][column] = nearest(mixed);
        }
        LumaTable[0][column] = static_cast<uint8_t>(kSkyClearIndex);
    }
    Palette_FillClampRows(-1);
}

}  // namespace

ColorTables MakeColorTables(const std::vector<uint8_t>& palette) {
    ColorTables tables;
    tables.palette = palette;
    GraphicDriver* driver = new GraphicDriver;
    std::memcpy(driver->palette, palette.data(), 768);

    Palette_Load(driver, nullptr);
    HazeTopRows(palette);
    tables.luma.assign(&LumaTable[0][0], &LumaTable[0][0] + 65536);

    Palette_BuildBlendTable(driver, kTranslucencyOpacity);
    tables.translucency.assign(&TranslucencyTable[0][0], &TranslucencyTable[0][0] + 65536);

    tables.alpha.assign(65536, 0);
    Palette_BuildBlendInto(reinterpret_cast<uint8_t(*)[256]>(tables.alpha.data()), driver, kAlphaOpacity);
    delete driver;
    return tables;
}

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

bool WriteColorTables(const std::string& dir, std::string* error) {
    ColorTables tables = MakeColorTables(MakeWorldPalette());
    // Loose beside the archive for the tools, and packed so the game finds them through its index.
    const std::string pack = dir + "/" + kPackDirectory;
    std::error_code ec;
    std::filesystem::create_directories(pack, ec);
    if (ec) {
        if (error) *error = "cannot create " + pack + ": " + ec.message();
        return false;
    }
    for (const std::string& where : {dir, pack})
        if (!WriteFile(where + "/" + kPaletteFile, tables.palette, error) ||
            !WriteFile(where + "/" + kLumaFile, tables.luma, error) ||
            !WriteFile(where + "/" + kTranslucencyFile, tables.translucency, error) ||
            !WriteFile(where + "/" + kAlphaFile, tables.alpha, error))
            return false;
    return true;
}

}  // namespace content
