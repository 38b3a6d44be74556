/*
 * Holds the software renderer's 8-bit colour state in global tables and derives them from the
 * driver's palette. The float colours feed the nearest-colour search, which in turn builds
 * luminance columns and blend tables. Palette_InstallWorld copies the world's colours in and loads
 * the luminance table, then the clamp rows are refilled so light rows 32..255 repeat the end rows.
 * ApplyCurve reads GammaCurves, so Palette_BuildGammaCurves must have run before any palette
 * reaches the display; curves only ever touch copies handed to the driver, so the stored palette
 * stays raw. Fades work from a saved copy and pace each step against the platform clock.
 */
#include "render/palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/playerdef.h"
#include "core/seams/shell.h"
#include "platform/clock.h"
#include "render/graphicdriver.h"

float FloatPalette[256][3];
uint8_t IdentityRow[256];
uint8_t RemapTable[256][256];
uint8_t LumaTable[256][256];
uint8_t TranslucencyTable[256][256];
uint8_t AlphaTable[256][256];
uint8_t GammaCurves[kGammaLevels][256];
uint8_t GamePalette[768];

namespace {

// The float nearest 1/255, multiplied in rather than dividing.
constexpr float kByteToFloat = 0.003921569f;
// The double nearest 1/255, for the curves.
constexpr double kByteToDouble = 0.00392156862745098;
// The exponent of each brightness level 1..10.
constexpr double kGammaExponents[kGammaLevels] = {0.8, 0.9, 1.0, 1.2, 1.4, 1.6, 1.8, 2.0, 2.2, 2.5};

constexpr int kClampDarkFirst = 32, kClampDarkLast = 143;      // repeat row 31
constexpr int kClampBrightFirst = 144, kClampBrightLast = 255;  // repeat row 0

// Level 0 or below means the player's option, which Palette_BrightnessLevel already checks; above
// 10 falls back to 3. The result is always 1..10, so level - 1 indexes GammaCurves safely.
int ResolveLevel(int level) {
    if (level < 1) return Palette_BrightnessLevel();
    if (level > kGammaLevels) return kDefaultGammaLevel;
    return level;
}

// Rewrites the first three bytes of each `stride`-byte entry from first to last - 1 through the
// curve; with stride 4 the fourth byte stays. The bounds are clamped to 0..256, so first >= last
// does nothing, and -5..300 covers all 256 entries.
void ApplyCurve(uint8_t* entries, int stride, int first, int last, int level) {
    const uint8_t* curve = GammaCurves[ResolveLevel(level) - 1];
    first = std::clamp(first, 0, 256);
    last = std::clamp(last, 0, 256);
    for (int i = first; i < last; ++i)
        for (int c = 0; c < 3; ++c) entries[i * stride + c] = curve[entries[i * stride + c]];
}

GraphicDriver* Driver() { return &g_graphicDriver; }

// A driver without ApplyPalette (or Present, below) quietly ignores the call.
void Apply(const uint8_t* palette) {
    GraphicDriver* driver = Driver();
    if (driver->ApplyPalette) driver->ApplyPalette(driver, palette);
}

void Present() {
    GraphicDriver* driver = Driver();
    if (driver->Present) driver->Present(driver);
}

// The signed difference of the wrapping millisecond counter stays correct across a wrap. The loop
// runs until the deadline has passed, so a sleep that ends early is topped up.
void SleepUntil(uint32_t deadline) {
    for (;;) {
        int32_t left = static_cast<int32_t>(deadline - Plat_Milliseconds());
        if (left <= 0) return;
        Plat_Sleep(static_cast<uint32_t>(left));
    }
}

}  // namespace

// ---- Brightness ----------------------------------------------------------------------------

void Palette_BuildGammaCurves() {
    // curve[i] = trunc((i/255)^(1/exponent) x 255). For example, level 10 (exponent 2.5) at i = 64
    // gives 0.251^0.4 ≈ 0.575, so 146. Entry 255 is set directly so that the rounding of 1/255
    // cannot leave it below 255. Level 3 (exponent 1.0) is the identity, except that truncation
    // can lose one.
    for (int level = 0; level < kGammaLevels; ++level) {
        double inverse = 1.0 / kGammaExponents[level];
        for (int i = 0; i < 255; ++i)
            GammaCurves[level][i] = static_cast<uint8_t>(std::trunc(std::pow(i * kByteToDouble, inverse) * 255.0));
        GammaCurves[level][255] = 255;
    }
}

int Palette_BrightnessLevel() {
    int level = PlayerDef_Record()[kPlayerDefBrightness];
    return level >= 1 && level <= kGammaLevels ? level : kDefaultGammaLevel;
}

void Palette_ApplyGamma(uint8_t* rgb, int first, int last, int level) { ApplyCurve(rgb, 3, first, last, level); }

void Palette_ApplyGamma4(uint8_t* rgba, int first, int last, int level) { ApplyCurve(rgba, 4, first, last, level); }

// ---- Colour tables -------------------------------------------------------------------------

void Palette_SetFloatColors(const uint8_t* rgb) {
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) FloatPalette[i][c] = rgb[i * 3 + c] * kByteToFloat;
}

void Palette_GetFloatColor(int index, float* r, float* g, float* b) {
    // The mask maps any int into the table: 257 reads entry 1 and -1 reads entry 255.
    const float* colour = FloatPalette[index & 0xFF];
    *r = colour[0];
    *g = colour[1];
    *b = colour[2];
}

// The start value exceeds any distance between colours in 0..1, which is at most 3. Because the
// test is strict, the lowest index wins a tie. NaN input fails every comparison and yields 0.
int Palette_FindNearest(float r, float g, float b) {
    double best = 1000000.0;
    int found = 0;
    for (int i = 0; i < 256; ++i) {
        double dr = static_cast<double>(FloatPalette[i][0]) - r;
        double dg = static_cast<double>(FloatPalette[i][1]) - g;
        double db = static_cast<double>(FloatPalette[i][2]) - b;
        double distance = dr * dr + dg * dg + db * db;
        if (distance < best) {
            best = distance;
            found = i;
        }
    }
    return found;
}

float Palette_FullColourLight() {
    // For each of the 32 rows, counts the colours 1..254 it maps to themselves. The row with the
    // most wins, the earliest on a tie. For example, best row 8 gives 1 - 8/31 ≈ 0.742.
    int bestRow = 0, bestCount = -1;
    for (int row = 0; row < kLightLevels; ++row) {
        int count = 0;
        for (int c = 1; c < 255; ++c) count += LumaTable[row][c] == c;
        if (count > bestCount) bestRow = row, bestCount = count;
    }
    return 1.0f - static_cast<float>(bestRow) / static_cast<float>(kLightLevels - 1);
}

BrightestRowFog Palette_BrightestRowFog() {
    BrightestRowFog fog;
    const float full = Palette_FullColourLight();
    // Turns the light back into its row index; rounding absorbs float error. Row 0 means the first
    // row is already full light, so there is no fog.
    const int fullRow = static_cast<int>(std::lround((1.0f - full) * static_cast<float>(kLightLevels - 1)));
    if (fullRow <= 0) return fog;
    const uint8_t* rgb = g_graphicDriver.palette;
    // The first row's colour as (1 - share) x the full-light colour + share x the fog colour, one
    // share for every colour, fitted by least squares: per channel the offset follows from the
    // means, the common slope from the covariances.
    double meanFrom[3] = {}, meanTo[3] = {};
    // Colours 0 and 255 are left out of the fit, giving 254 samples per channel.
    constexpr int kFirst = 1, kLast = 254, kCount = kLast - kFirst + 1;
    for (int c = kFirst; c <= kLast; ++c)
        for (int k = 0; k < 3; ++k) {
            meanFrom[k] += rgb[LumaTable[fullRow][c] * 3 + k];
            meanTo[k] += rgb[LumaTable[0][c] * 3 + k];
        }
    for (int k = 0; k < 3; ++k) meanFrom[k] /= kCount, meanTo[k] /= kCount;
    double covariance = 0.0, variance = 0.0;
    for (int c = kFirst; c <= kLast; ++c)
        for (int k = 0; k < 3; ++k) {
            const double from = rgb[LumaTable[fullRow][c] * 3 + k] - meanFrom[k];
            const double to = rgb[LumaTable[0][c] * 3 + k] - meanTo[k];
            covariance += from * to;
            variance += from * from;
        }
    // kept is the least-squares slope of the first row's colours against the full-light row's,
    // clamped to 0..1. A full-light row of one flat colour has no variance and counts as fully
    // kept. For example, a slope of 0.6 gives share 0.4 and a fog channel of (meanTo - 0.6 x
    // meanFrom) / 0.4.
    const double kept = variance > 0.0 ? std::clamp(covariance / variance, 0.0, 1.0) : 1.0;
    const double share = 1.0 - kept;
    // A share this small would divide by nearly zero below, so the result stays white with share
    // 0.
    if (share < 1e-3) return fog;
    fog.share = static_cast<float>(share);
    for (int k = 0; k < 3; ++k) {
        const double colour = (meanTo[k] - kept * meanFrom[k]) / share;
        fog.rgb[k] = static_cast<uint8_t>(std::lround(std::clamp(colour, 0.0, 255.0)));
    }
    // The rows between need not move at an even pace (a haze can grow with the cube of the
    // step): each row's share towards that colour is fitted on its own.
    fog.rowShare[0] = fog.share;
    // Each row's share is the projection of its change from the full-light row onto the direction
    // towards the fog colour (along / across), clamped to 0..1. Rows from fullRow down keep 0.
    for (int row = 1; row < fullRow; ++row) {
        double along = 0.0, across = 0.0;
        for (int c = kFirst; c <= kLast; ++c)
            for (int k = 0; k < 3; ++k) {
                const double from = rgb[LumaTable[fullRow][c] * 3 + k], to = rgb[LumaTable[row][c] * 3 + k];
                const double way = fog.rgb[k] - from;
                along += (to - from) * way;
                across += way * way;
            }
        fog.rowShare[row] = across > 0.0 ? static_cast<float>(std::clamp(along / across, 0.0, 1.0)) : 0.0f;
    }
    return fog;
}

float Palette_AlphaSourceShare() {
    const uint8_t* rgb = g_graphicDriver.palette;
    auto sum = [rgb](int i) { return rgb[i * 3] + rgb[i * 3 + 1] + rgb[i * 3 + 2]; };
    // dark is the entry of 0..254 with the lowest channel sum, the lowest index on a tie.
    int dark = 0;
    for (int i = 1; i < 255; ++i)
        if (sum(i) < sum(dark)) dark = i;
    double shares = 0.0;
    int counted = 0;
    // For every colour at least 300 brighter than dark, the share is (sum of p laid over dark -
    // dark) / (p - dark). For example, p = 600, dark = 0 and a blend of 300 give 0.5. The shares
    // are then averaged.
    for (int p = 0; p < 255; ++p) {
        const int span = sum(p) - sum(dark);
        if (span < 300) continue;  // too close to the dark colour to tell a share
        shares += static_cast<double>(sum(AlphaTable[p][dark]) - sum(dark)) / span;
        ++counted;
    }
    return counted ? static_cast<float>(std::clamp(shares / counted, 0.0, 1.0)) : 1.0f;
}

void Palette_FillClampRows(int column) {
    // A negative column fills all 256 columns; any other value is masked to 0..255.
    int first = column < 0 ? 0 : column & 0xFF;
    int last = column < 0 ? 255 : first;
    for (int c = first; c <= last; ++c) {
        for (int row = kClampDarkFirst; row <= kClampDarkLast; ++row) LumaTable[row][c] = LumaTable[kLightLevels - 1][c];
        for (int row = kClampBrightFirst; row <= kClampBrightLast; ++row) LumaTable[row][c] = LumaTable[0][c];
    }
}

void Palette_SetLightTable(const uint8_t* image) {
    // A null image keeps the current table but still refreshes its clamp rows.
    if (image) std::memcpy(LumaTable, image, sizeof LumaTable);
    Palette_FillClampRows(-1);
}

void Palette_SetLightRamp(int a, int b, int column) {
    column &= 0xFF;
    for (int i = 0; i < kLightLevels; ++i) {
        // Row i = (a + i(b - a)/32 + 0.5) in 16.16 fixed point. For example, with a = 0 and b = 64
        // the step is 2, and row 31 gives (32768 + 31 x 131072) / 65536 = 62.5, truncated to 62.
        int64_t value = (int64_t{a} * 65536 + 32768 + i * ((int64_t{b} - a) * 65536 / 32)) / 65536;
        LumaTable[i][column] = static_cast<uint8_t>(value);
    }
    Palette_FillClampRows(column);
}

void Palette_BuildLightColumn(GraphicDriver* driver, int column, float fogR, float fogG, float fogB, float fraction) {
    column &= 0xFF;
    double colour[3];
    for (int c = 0; c < 3; ++c) colour[c] = driver->palette[column * 3 + c] * kByteToFloat;
    double current[3] = {fogR, fogG, fogB};
    // The part of the 32 rows that runs from the fog up to the colour.
    double span = std::clamp(static_cast<double>(fraction), 0.0, 1.0) * 31.0;
    int steps = static_cast<int>(std::trunc(span));
    int row = kLightLevels - 1;
    if (steps > 0) {
        double step[3];
        for (int c = 0; c < 3; ++c) step[c] = (colour[c] - current[c]) / span;
        for (int k = 0; k < steps; ++k, --row) {
            LumaTable[row][column] = static_cast<uint8_t>(Palette_FindNearest(
                static_cast<float>(current[0]), static_cast<float>(current[1]), static_cast<float>(current[2])));
            for (int c = 0; c < 3; ++c) current[c] += step[c];
        }
    }
    // The rest runs on towards white.
    double step[3];
    for (int c = 0; c < 3; ++c) step[c] = (1.0 - current[c]) / (42.0 - span);
    for (; row >= 0; --row) {
        LumaTable[row][column] = static_cast<uint8_t>(Palette_FindNearest(
            static_cast<float>(current[0]), static_cast<float>(current[1]), static_cast<float>(current[2])));
        for (int c = 0; c < 3; ++c) current[c] += step[c];
    }
}

// Refreshes the float colours first, because Palette_BuildLightColumn matches against them.
void Palette_Load(GraphicDriver* driver, const uint8_t* lumaImage) {
    Palette_SetFloatColors(driver->palette);
    if (lumaImage) {
        std::memcpy(LumaTable, lumaImage, sizeof LumaTable);
    } else {
        for (int column = 0; column < 256; ++column)
            Palette_BuildLightColumn(driver, column, 0.01f, 0.01f, 0.01f, 0.8f);
    }
    Palette_FillClampRows(-1);
}

void Palette_ResetTables() {
    for (int i = 0; i < 256; ++i) {
        IdentityRow[i] = static_cast<uint8_t>(i);
        // Every entry of row r is r, so remapping through row r draws the texel's own colour,
        // whatever lies beneath.
        std::memset(RemapTable[i], i, 256);
    }
}

void Palette_ClearRemap(int colour) {
    if (colour < 0 || colour > 255) return;
    for (int i = 0; i < 256; ++i) {
        RemapTable[colour][i] = static_cast<uint8_t>(i);
        TranslucencyTable[colour][i] = static_cast<uint8_t>(i);
    }
    for (int row = 0; row < 255; ++row) TranslucencyTable[row][colour] = static_cast<uint8_t>(row);
}

void Palette_SetRemapSolid(int row, int colour) {
    if (row < 0 || row > 255) return;
    std::memset(RemapTable[row], static_cast<uint8_t>(colour), 256);
}

void Palette_BuildBlendInto(uint8_t (*table)[256], GraphicDriver* driver, float opacity) {
    Palette_SetFloatColors(driver->palette);
    // Opacity is clamped to 0..1, and negatives or NaN give 0. At 0 every entry is the nearest
    // colour to p; at 1, the nearest to q. The table costs 65,536 nearest-colour searches.
    double x = opacity > 0.0f ? std::min(static_cast<double>(opacity), 1.0) : 0.0;  // NaN gives 0
    for (int p = 0; p < 256; ++p) {
        for (int q = 0; q < 256; ++q) {
            float mixed[3];
            for (int c = 0; c < 3; ++c)
                mixed[c] = static_cast<float>(FloatPalette[q][c] * x + FloatPalette[p][c] * (1.0 - x));
            table[p][q] = static_cast<uint8_t>(Palette_FindNearest(mixed[0], mixed[1], mixed[2]));
        }
    }
}

void Palette_BuildBlendTable(GraphicDriver* driver, float opacity) {
    // Also resets the identity row and the remap table before the blend is built.
    Palette_ResetTables();
    Palette_BuildBlendInto(TranslucencyTable, driver, opacity);
}

void Palette_InstallWorld(const uint8_t* rgb, const uint8_t* luma) {
    // A null rgb leaves everything unchanged. Entry 0 is blackened before the float colours and
    // luminance table are derived, so both see the black entry.
    if (!rgb) return;
    GraphicDriver& driver = g_graphicDriver;
    std::memcpy(GamePalette, rgb, sizeof GamePalette);
    GamePalette[0] = GamePalette[1] = GamePalette[2] = 0;
    std::memcpy(driver.palette, GamePalette, sizeof driver.palette);
    Palette_SetFloatColors(GamePalette);
    Palette_Load(&driver, luma);
}

// ---- The display ---------------------------------------------------------------------------

void Graphic_SetPalette(int first, int last) {
    // Works on a copy, so the brightness curve never reaches the stored palette.
    uint8_t shown[768];
    std::memcpy(shown, g_graphicDriver.palette, sizeof shown);
    Palette_ApplyGamma(shown, first, last, 0);
    Apply(shown);
}

void Palette_SetBlack() {
    static const uint8_t black[768] = {};
    Apply(black);
}

void Graphic_BlankScreen() {
    // Clears to colour 0 before the black palette goes up, then presents so the blank frame shows.
    Graphic_Clear(&g_graphicDriver.screen, 0);
    Palette_SetBlack();
    Present();
}

void Palette_Fade(bool fadeOut, float stepSeconds, int steps, int r, int g, int b) {
    GraphicDriver* driver = Driver();
    // Fades ignore the colour and step arguments on the hardware driver.
    if (driver->driverKind == kDriverHardware) {
        // The hardware display has no palette to fade: it only goes dark.
        Graphic_Clear(&driver->screen, 0);
        Present();
        return;
    }
    // A step longer than an hour is taken as an hour: a bad argument must not hang the game.
    double ms = std::isfinite(stepSeconds) && stepSeconds > 0.0f ? stepSeconds * 1000.0 : 0.0;
    // Rounded to the nearest millisecond: 0.01 s as a float is a hair under 10 ms.
    uint32_t stepMs = static_cast<uint32_t>(std::lround(std::min(ms, 3600000.0)));
    const int target[3] = {r, g, b};
    uint8_t base[768];
    std::memcpy(base, driver->palette, sizeof base);
    // stepMs is stepSeconds rounded to whole milliseconds: 0.02 gives 20, while NaN or a
    // non-positive value gives 0 (no wait). If steps is 0 or below the loop is skipped and only
    // the end state is set.
    for (int k = 0; k < steps; ++k) {
        // The deadline is taken before the step's work, so drawing time counts towards the step.
        uint32_t deadline = Plat_Milliseconds() + stepMs;
        // Fading out runs t = 0, 1/steps, ... up to (steps - 1)/steps, and fading in runs the
        // reverse, so neither loop shows the end state; the calls after the loop set it. For
        // example, 4 steps out give t = 0, .25, .5, .75 and then black.
        double t = fadeOut ? static_cast<double>(k) / steps : 1.0 - static_cast<double>(k) / steps;
        uint8_t shown[768];
        for (int i = 0; i < 768; ++i) {
            int from = base[i];
            // The truncation goes towards zero. For example, from 200 towards 0 at t = .25 gives
            // 150.
            int value = from + static_cast<int>(std::trunc((target[i % 3] - from) * t));
            shown[i] = static_cast<uint8_t>(std::clamp(value, 0, 255));
        }
        // The curve goes onto each blended step, as Graphic_SetPalette applies it to the final
        // palette.
        Palette_ApplyGamma(shown, 0, 256, 0);
        Apply(shown);
        Present();
        SleepUntil(deadline);
    }
    if (fadeOut) Palette_SetBlack();
    else Graphic_SetPalette(0, 256);
}

void Palette_FadeOut(float stepSeconds, int steps, int r, int g, int b) { Palette_Fade(true, stepSeconds, steps, r, g, b); }

void Palette_FadeIn(float stepSeconds, int steps, int r, int g, int b) { Palette_Fade(false, stepSeconds, steps, r, g, b); }
