// The sample world's palette and its colour tables: luminance, translucency and alpha, made by
// the same code the game uses to build them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace content {

constexpr const char* kPaletteFile = "world.pal";
constexpr const char* kLumaFile = "world.lum";
constexpr const char* kTranslucencyFile = "world.trn";
constexpr const char* kAlphaFile = "world.alp";
constexpr float kTranslucencyOpacity = 0.5f;
constexpr float kAlphaOpacity = 0.25f;  // the destination's share: sources show at three quarters
// The colour the game clears the sky to; a sky blue of its own among the cube's entries.
constexpr int kSkyClearIndex = 223;
// Entries 1..21 are a grey ramp from dark to white: the paused banner cycles its text through
// them, and the fonts' default ink (15) and the statistics overlay (2) are drawn in them.
constexpr int kGreyRampFirst = 1;
constexpr int kGreyRampCount = 21;
constexpr int kCubeFirst = 22;
// After the cube: ramps of the world's own colours (dark greys, the grass's dark greens, the
// sky's blues and the haze between ground and sky), so shading and fog find them.
constexpr int kWorldRampFirst = 239;

struct ColorTables {
    std::vector<uint8_t> palette;       // 768 bytes, red, green, blue
    std::vector<uint8_t> luma;          // 65,536 bytes
    std::vector<uint8_t> translucency;  // 65,536 bytes
    std::vector<uint8_t> alpha;         // 65,536 bytes
};

// The world's palette: 0 black, 1..21 the grey ramp, 22..238 a 6 x 6 x 6 colour cube (stepping
// over the sky blue at kSkyClearIndex), 239..254 the world's ramps, 255 the see-through key
// colour (magenta; the cube's own magenta comes first, so the built tables never pick the key).
std::vector<uint8_t> MakeWorldPalette();
// The cube's entry for levels r, g, b (0..5 each, clamped).
uint8_t WorldCube(int r, int g, int b);
// The palette's grey nearest to value (0..255): the ramp's or the cube's (never entry 0).
uint8_t WorldGrey(int value);
// The palette's entry nearest to r, g, b (0..255 each; never the key, nor the sky's clear colour,
// whose entry fog and the sky plane share).
uint8_t WorldNearest(int r, int g, int b);
// Builds the tables from the palette. Uses (and leaves changed) the renderer's global tables.
ColorTables MakeColorTables(const std::vector<uint8_t>& palette);
// Writes the four files into dir.
bool WriteColorTables(const std::string& dir, std::string* error);

}  // namespace content
