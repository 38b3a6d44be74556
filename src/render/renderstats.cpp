/*
 * Sums each frame's terrain, polygon, triangle and batch counts while the overlay is on, and every
 * ten frames turns them into per-frame averages and a frame rate, formatted into the fixed text
 * lines of one static state. Render_StatsBeginFrame re-registers the debug pages when needed and
 * zeroes the counters, and Render_DrawStats at the frame's end adds them, reports, then draws the
 * lines. The low and average rates start only after a warm-up that each toggle restarts.
 * Render_DrawDebugScreen paints the debug screen's character cells over the frame.
 */
#include "render/renderstats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/debug.h"
#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "core/seams/render.h"
#include "platform/clock.h"
#include "render/d3dbatch.h"
#include "render/d3ddevice.h"
#include "render/d3dtextures.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/graphicdriver.h"
#include "platform/statereset.h"
#include "render/palette.h"

int32_t TerrainPolygonCount = 0;

namespace {

constexpr int kReportFrames = 10;
constexpr int kWarmUpPeriods = 4;
constexpr int kOverlayColour = 2;
constexpr int kOverlayX = 220;

RenderStatsState g_stats;

double Seconds() { return static_cast<double>(Plat_Milliseconds()) / 1000.0; }

bool HardwareMode() { return GraphicD3DFlags != 0; }

void DrawStatsPage(DebugScreenPage* page) { DebugScreen_ClearPage(page); }

void DrawCameraPage(DebugScreenPage* page) {
    DebugScreen_ClearPage(page);
    DebugScreen_Write(page, "Camera Target Position (meters)", 0, 15, 0x07);
    DebugScreen_Write(page, "  x         y        z", 0, 16, 0x07);
}

// In warm-up, reports are only counted; on the fifth one, the rate figures and the time base start
// over. After that, rate is frames over elapsed seconds (10 frames in 0.25 s gives 40.00), and the
// average divides the sum of rates by the periods since the warm-up ended.
void Report(double now) {
    RenderStatsState& s = g_stats;
    ++s.periods;
    if (s.warmUp) {
        if (s.periods > kWarmUpPeriods) {
            s.warmUp = false;
            s.periods = 0;
            s.highest = 0;
            s.haveLowest = false;
            s.rateSum = 0;
            s.lastTime = now;
        }
    } else {
        const double rate = s.frames / (now - s.lastTime);
        if (rate > s.highest) s.highest = rate;
        if (!s.haveLowest || rate < s.lowest) s.lowest = rate;
        s.haveLowest = true;
        s.rateSum += rate;
        s.lastTime = now;
        std::snprintf(s.fpsLine, sizeof s.fpsLine, "FPS %6.2f (Low %6.2f Avg %6.2f)", rate, s.lowest,
                      s.rateSum / s.periods);
    }
    // frames is a multiple of ten here, more than ten when the timer had not moved at an earlier
    // tenth frame.
    const double frames = s.frames;
    const double terrain = s.sumTerrain / frames, polygons = s.sumPolygons / frames;
    if (HardwareMode()) {
        std::snprintf(s.triangleLine, sizeof s.triangleLine, "Triangles %5.0f (%5.0f batches)",
                      s.sumTriangles / frames, s.sumBatches / frames);
        TexMgrCounters& t = TexMgr_Counters();
        std::snprintf(s.textureLine, sizeof s.textureLine, "Texture: mem=%d(of %d) load=%d replace=%d flush=%d %c%c%d",
                      static_cast<int>(t.bytesCreated / 1024), static_cast<int>(D3D_State().textureMemory / 1024),
                      static_cast<int>(t.uploadsThisFrame), static_cast<int>(t.reuses), static_cast<int>(t.releases),
                      (RenderFlags & kRenderAlpha) ? 'A' : 'a', (RenderFlags & kRenderMipMaps) ? 'M' : 'm',
                      (RenderFlags & kRenderTexture16) ? 16 : 8);
        // Only the release count is cleared by the report; the other texture counters are not
        // reset here.
        t.releases = 0;
    }
    // The software drawer counts every polygon it draws, the terrain's among them (they come
    // through the render queue like the rest): its count is the total already.
    const double total = polygons;
    const double sound = static_cast<double>(Seam_Audio().soundMemoryInUse());
    std::snprintf(s.polygonLine, sizeof s.polygonLine, "TerrPoly %5.0f TotalPoly %5.0f Snd Mem %8.0f", terrain,
                  total, sound);
    // Zeroing the sums and the frame count starts the next period.
    s.sumTerrain = s.sumPolygons = s.sumTriangles = s.sumBatches = 0;
    s.frames = 0;
}

}  // namespace

RenderStatsState& RenderStats_State() { return g_stats; }

void Render_StatsInit() {
    RenderStatsState& s = g_stats;
    s.statsPage = DebugScreen_AddPage(DrawStatsPage);
    s.cameraPage = DebugScreen_AddPage(DrawCameraPage);
    s.lastTime = Seconds();
    s.frames = 0;
    std::snprintf(s.fpsLine, sizeof s.fpsLine, "FPS 0.0");
    std::snprintf(s.polygonLine, sizeof s.polygonLine, "Polygons 0.0");
    s.triangleLine[0] = s.textureLine[0] = '\0';
}

// Toggling either way clears the rate figures and restarts the warm-up; the sums and frame count
// are kept.
bool Render_ToggleStats() {
    RenderStatsState& s = g_stats;
    s.on = !s.on;
    s.highest = 0;
    s.haveLowest = false;
    s.periods = 0;
    s.rateSum = 0;
    s.warmUp = true;
    return s.on;
}

// The counts Render_DrawStats adds at the frame's end are those made since this call.
void Render_StatsResetFrame() {
    PolygonCount = 0;
    TerrainPolygonCount = 0;
    Batch_Buffers().triangles = 0;
    Batch_Buffers().batches = 0;
    Batch_Buffers().sceneFirstBatch = 0;
}

void Render_DrawStats() {
    RenderStatsState& s = g_stats;
    if (!s.on) return;
    ++s.frames;
    s.sumTerrain += TerrainPolygonCount;
    s.sumPolygons += PolygonCount;
    s.sumTriangles += Batch_Buffers().triangles;
    s.sumBatches += Batch_Buffers().batches;
    if (s.frames % kReportFrames == 0) {
        const double now = Seconds();
        // No time has passed on the timer: keep counting until some has.
        if (s.warmUp || now > s.lastTime) Report(now);
    }
    BitmapFont* font = Font_Main();
    // Each line sits the font height plus 4 pixels below the last; with a 12-pixel font, rows fall
    // at 10, 26, 42 and 58. Without a font, h is 0.
    const int h = font ? font->height : 0;
    const auto line = [font](int y, const char* text) {
        Font_SetColor(font, kOverlayColour);
        Font_DrawText(font, &g_graphicDriver.screen, kOverlayX, y, text);
    };
    line(10, s.fpsLine);
    line(h + 14, s.polygonLine);
    if (HardwareMode()) {
        line(2 * h + 18, s.triangleLine);
        line(3 * h + 22, s.textureLine);
    }
    // The polygon and triangle lines are mirrored on rows 7 and 8 of the statistics page, only
    // while it is shown.
    if (s.statsPage && DebugScreen_IsPageShown(s.statsPage)) {
        DebugScreen_Write(s.statsPage, s.polygonLine, 0, 7, 0x07);
        if (HardwareMode()) DebugScreen_Write(s.statsPage, s.triangleLine, 0, 8, 0x07);
    }
}

void Render_ShowCameraTarget() {
    RenderStatsState& s = g_stats;
    if (!s.cameraPage || !DebugScreen_IsPageShown(s.cameraPage)) return;
    float p[3] = {0, 0, 0};
    // Nothing is written when the cockpit reports no target.
    if (!Seam_Cockpit().cameraTargetPosition(p)) return;
    DebugScreen_Printf(s.cameraPage, 0, 17, 0x07, "%7.2f  %7.2f  %7.2f", static_cast<double>(p[0]),
                       static_cast<double>(p[1]), static_cast<double>(p[2]));
}

void Render_DrawDebugScreen() {
    if (!DebugScreen_ShownPage()) return;
    BitmapFont* font = Font_Main();
    GraphicBuffer* screen = &g_graphicDriver.screen;
    if (!font || screen->valid != 1) return;
    const int width = screen->clipRight - screen->clipLeft + 1;
    // Cells are the clip width over the column count, at least 1 pixel; a 640-pixel width over 80
    // columns gives 8-pixel cells.
    const int cell = std::max(1, width / kDebugScreenColumns);
    const int rowHeight = font->height + 1;
    const int black = Palette_FindNearest(0.0f, 0.0f, 0.0f);
    const int white = Palette_FindNearest(1.0f, 1.0f, 1.0f);
    const int grey = Palette_FindNearest(0.7f, 0.7f, 0.7f);
    const uint8_t* cells = DebugScreen_Cells();
    for (int row = 0; row < kDebugScreenRows; ++row) {
        // Each cell is two bytes, the character then its attribute.
        const uint8_t* line = cells + row * kDebugScreenColumns * 2;
        bool text = false;
        for (int c = 0; c < kDebugScreenColumns && !text; ++c) text = line[2 * c] != 0;
        // Rows without text are skipped so the frame shows through them.
        if (!text) continue;
        const int y = row * rowHeight;
        Graphic_FillRect(screen, 0, y, cell * kDebugScreenColumns - 1, y + rowHeight - 1, black, 0);
        for (int c = 0; c < kDebugScreenColumns; ++c) {
            const char glyph[2] = {static_cast<char>(line[2 * c]), '\0'};
            // Blanks and spaces are not drawn; the black band already covers them.
            if (glyph[0] == '\0' || glyph[0] == ' ') continue;
            Font_SetColor(font, (line[2 * c + 1] & 0x08) ? white : grey);
            Font_DrawText(font, screen, c * cell, y, glyph);
        }
    }
}

void Render_StatsReset() {
    g_stats = RenderStatsState{};
    TerrainPolygonCount = 0;
}
GV_STATE_RESET(State, Render_StatsReset);

void Render_StatsBeginFrame() {
    // The pages are registered once per debug screen (it forgets them when it is reset).
    RenderStatsState& s = g_stats;
    // Re-registers when either page pointer is null or its draw callback is no longer this
    // module's.
    if (!s.statsPage || s.statsPage->draw != DrawStatsPage || !s.cameraPage || s.cameraPage->draw != DrawCameraPage)
        Render_StatsInit();
    Render_StatsResetFrame();
}

void Render_DrawOverlays() {
    Render_DrawStats();
    Render_DrawDebugScreen();
}
