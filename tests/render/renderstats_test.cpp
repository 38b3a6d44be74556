#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/debug.h"
#include "core/seams/cockpit.h"
#include "core/seams/registry.h"
#include "core/seams/render.h"
#include "platform/clock.h"
#include "render/d3dbatch.h"
#include "render/d3ddevice.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/graphicbuffer.h"
#include "render/graphicdriver.h"
#include "render/font.h"
#include "render/palette.h"
#include "render/renderstats.h"
#include "support/data_root_fixture.h"
#include "support/readable_font.h"
#include "support/state_reset.h"

namespace {

class RenderStatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramStateForTest();
        Plat_UseVirtualClock(1000);
        DebugScreen_Reset();
        Render_StatsBeginFrame();  // registers the pages on first use
        GraphicD3DFlags = 0;
    }
    void TearDown() override {
        if (data_.root.size()) {
            Graphic_FreeBuffer(&g_graphicDriver.screen);
            Font_FreeMain();
            data_.Close();
        }
        GraphicD3DFlags = 0;
        Seams_ResetAll();
        DebugScreen_Reset();
        Plat_UseRealClock();
        ResetProgramStateForTest();
    }
    // The main font one a test reads back, and a software screen of 640 x 480 to draw on.
    void OpenScreen() {
        data_.Open();
        ASSERT_NO_FATAL_FAILURE(ReadableFont_Write(data_.root, "kolta.fnt"));
        Font_FreeMain();
        Font_LoadMain();
        ASSERT_NE(Font_Main(), nullptr);
        Graphic_InitBuffer(&g_graphicDriver.screen, 640, 480, nullptr, 0);
    }
    // Ten frames of the given polygons each, the clock moving ms per frame; the screen holds the
    // last frame's drawing.
    static void TenFrames(uint32_t ms, int polygons = 0) {
        GraphicBuffer& screen = g_graphicDriver.screen;
        for (int i = 0; i < 10; ++i) {
            Render_StatsBeginFrame();
            PolygonCount = polygons;
            Plat_AdvanceVirtualClock(ms);
            if (screen.pixels) std::memset(screen.pixels, 0, size_t(screen.width) * size_t(screen.height));
            Render_DrawOverlays();
        }
    }
    // The text drawn in the overlay's colour from the point on.
    static std::string TextAt(int x, int y) { return ReadableFont_Read(&g_graphicDriver.screen, x, y, 2); }
    static std::string Row(int row) {
        const uint8_t* cells = DebugScreen_Cells() + row * kDebugScreenColumns * 2;
        std::string out;
        for (int c = 0; c < kDebugScreenColumns && cells[2 * c]; ++c) out += char(cells[2 * c]);
        return out;
    }
    ScratchDataRoot data_;
};

TEST_F(RenderStatsTest, TheRateWaitsOutFiveReportsThenShowsItsLowFromTheFirstRate) {
    ASSERT_TRUE(Render_ToggleStats());
    for (int report = 0; report < 5; ++report) {
        TenFrames(5);  // 200 frames a second
        EXPECT_EQ(RenderStats_State().fpsLine, std::string("FPS 0.0")) << report;
    }
    TenFrames(5);
    EXPECT_EQ(RenderStats_State().fpsLine, std::string("FPS 200.00 (Low 200.00 Avg 200.00)"));
    TenFrames(4);  // 250 a second: the low stays at 200
    EXPECT_EQ(RenderStats_State().fpsLine, std::string("FPS 250.00 (Low 200.00 Avg 225.00)"));
    // Switching off and on starts a new warm-up.
    EXPECT_FALSE(Render_ToggleStats());
    EXPECT_TRUE(Render_ToggleStats());
    EXPECT_TRUE(RenderStats_State().warmUp);
}

TEST_F(RenderStatsTest, AReportWithoutElapsedTimeChangesNothing) {
    Render_ToggleStats();
    for (int i = 0; i < 5; ++i) TenFrames(5);
    TenFrames(5);
    const std::string before = RenderStats_State().fpsLine;
    TenFrames(0);  // the timer did not move
    EXPECT_EQ(RenderStats_State().fpsLine, before);
    EXPECT_EQ(RenderStats_State().frames, 10);  // still counting
    TenFrames(5);  // 20 frames over 50 ms
    EXPECT_EQ(std::string(RenderStats_State().fpsLine).substr(0, 10), "FPS 400.00");
}

// The software overlay: two lines a font's height and four pixels apart from (220, 10), in colour 2;
// nothing else on the screen. The hardware lines' texts follow (drawn there as sprites).
TEST_F(RenderStatsTest, SoftwareShowsTwoLinesAndHardwareFour) {
    ASSERT_NO_FATAL_FAILURE(OpenScreen());
    const int h = kReadableHeight;
    Render_ToggleStats();
    TenFrames(5, 30);
    EXPECT_EQ(TextAt(220, 10), RenderStats_State().fpsLine);
    EXPECT_EQ(TextAt(220, 10).rfind("FPS ", 0), 0u);
    EXPECT_EQ(TextAt(220, h + 14), "TerrPoly     0 TotalPoly    30 Snd Mem        0");
    EXPECT_EQ(TextAt(220, 2 * h + 18), "") << "no third line";
    EXPECT_EQ(TextAt(218, 10), "") << "nothing left of the column";
    GraphicD3DFlags = 1;
    const uint32_t flags = RenderFlags;
    RenderFlags = 0;
    TenFrames(5);
    const std::string triangles = RenderStats_State().triangleLine, texture = RenderStats_State().textureLine;
    EXPECT_EQ(triangles.rfind("Triangles ", 0), 0u);
    EXPECT_EQ(texture.rfind("Texture: mem=", 0), 0u);
    // Every value the texture line announces is there: the letters and the texture depth.
    EXPECT_EQ(texture.substr(texture.size() - 4), " am8");
    RenderFlags = kRenderAlpha | kRenderMipMaps | kRenderTexture16;
    TenFrames(5);
    const std::string sixteen = RenderStats_State().textureLine;
    EXPECT_EQ(sixteen.substr(sixteen.size() - 5), " AM16");
    RenderFlags = flags;
}

TEST_F(RenderStatsTest, TheDebugScreenTakesLinesOfEightyAndThePagesTheirRows) {
    const std::string text(200, 'x');
    DebugScreen_WriteLines(text.c_str());
    EXPECT_EQ(Row(22), std::string(80, 'x'));
    EXPECT_EQ(Row(23), std::string(80, 'x'));
    EXPECT_EQ(Row(24), std::string(40, 'x'));
    DebugScreen_WriteLines("next");
    EXPECT_EQ(Row(24), "next");
    EXPECT_EQ(Row(23), std::string(40, 'x'));

    // The camera page: its heading, and the followed object's position.
    DebugScreen_Reset();
    Render_StatsBeginFrame();
    Seam_Cockpit().cameraTargetPosition = [](float out[3]) {
        out[0] = 1.5f, out[1] = -2.25f, out[2] = 300.0f;
        return true;
    };
    DebugScreen_Show(RenderStats_State().cameraPage);
    Render_ShowCameraTarget();
    EXPECT_EQ(Row(15), "Camera Target Position (meters)");
    EXPECT_EQ(Row(16), "  x         y        z");
    EXPECT_EQ(Row(17), "   1.50    -2.25   300.00");
    // The statistics page mirrors the polygon line on row 7.
    DebugScreen_Show(RenderStats_State().statsPage);
    Render_ToggleStats();
    TenFrames(5, 3);
    EXPECT_EQ(Row(7).rfind("TerrPoly", 0), 0u);
}

// The debug text screen is drawn over the frame while a page is shown: the page's text where its
// cells are, on black across the rows that hold text, bright cells in white and the others grey;
// toggled off, the frame is left as it was drawn.
TEST_F(RenderStatsTest, TheShownDebugPageIsDrawnOverTheFrameUntilToggledOff) {
    ScratchDataRoot data;
    data.Open();
    ASSERT_NO_FATAL_FAILURE(ReadableFont_Write(data.root, "kolta.fnt"));
    Font_FreeMain();
    Font_LoadMain();
    ASSERT_NE(Font_Main(), nullptr);
    uint8_t grey[768];
    for (int i = 0; i < 256; ++i) grey[i * 3] = grey[i * 3 + 1] = grey[i * 3 + 2] = static_cast<uint8_t>(i);
    Palette_SetFloatColors(grey);
    const int white = Palette_FindNearest(1.0f, 1.0f, 1.0f), dim = Palette_FindNearest(0.7f, 0.7f, 0.7f);
    const int black = Palette_FindNearest(0.0f, 0.0f, 0.0f), ground = 40;
    ASSERT_NE(white, dim);

    DebugScreen_Reset();
    DebugScreen_AddPage([](DebugScreenPage* page) {
        DebugScreen_ClearPage(page);
        DebugScreen_Write(page, "BRIGHT", 10, 3, 0x0F);
        DebugScreen_Write(page, "plain", 0, 4, 0x07);
    });
    GraphicBuffer& screen = g_graphicDriver.screen;
    Graphic_InitBuffer(&screen, 640, 480, nullptr, 0);
    const auto frame = [&] {
        // No driver to clear the screen through: its pixels are set by hand.
        std::memset(screen.pixels, ground, 640 * 480);
        Render_DrawOverlays();
    };
    const auto untouched = [&] {
        for (int i = 0; i < 640 * 480; ++i)
            if (screen.pixels[i] != ground) return false;
        return true;
    };
    const int row = Font_Main()->height + 1;  // the rows' step
    const int cell = 640 / kDebugScreenColumns;

    frame();
    EXPECT_TRUE(untouched()) << "no page shown";
    DebugScreen_Toggle();
    frame();
    EXPECT_EQ(ReadableFont_Read(&screen, 10 * cell, 3 * row, white, cell), "BRIGHT");
    EXPECT_EQ(ReadableFont_Read(&screen, 0, 4 * row, dim, cell), "plain");
    EXPECT_EQ(screen.pixels[3 * row * 640 + 639], black) << "a row with text stands on black";
    EXPECT_EQ(screen.pixels[10 * row * 640 + 320], ground) << "a row without text is not covered";
    DebugScreen_Toggle();
    frame();
    EXPECT_TRUE(untouched()) << "toggled off";

    Graphic_FreeBuffer(&screen);
    Font_FreeMain();
    data.Close();
}

}  // namespace
