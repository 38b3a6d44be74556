// Message windows on a software screen put in as the graphics driver's, in a message font read
// from the data root whose glyphs spell their character codes (6 pixels wide unless a test widens
// one, 9 high), over a grey palette with one pure red, with the elapsed time moved on the
// platform's virtual clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "platform/clock.h"
#include "render/font.h"
#include "render/graphicbuffer.h"
#include "render/graphicdriver.h"
#include "render/palette.h"
#include "shell/messagewindow.h"
#include "support/data_root_fixture.h"
#include "support/readable_font.h"

namespace {

constexpr int kGlyph = 6, kLine = kReadableHeight;
constexpr int kRed = 200;        // the palette's one colour; every other entry is grey
constexpr int kBackground = 77;  // the screen's colour before a frame draws

struct Drawn {
    int y;
    std::string text;
    bool operator==(const Drawn&) const = default;
};

class MessageWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_.Open();
        ASSERT_NO_FATAL_FAILURE(UseFont(nullptr));
        std::memcpy(savedPalette_, FloatPalette, sizeof savedPalette_);
        uint8_t rgb[768];
        for (int i = 0; i < 256; ++i) rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = uint8_t(i);
        rgb[kRed * 3] = 255, rgb[kRed * 3 + 1] = rgb[kRed * 3 + 2] = 0;
        Palette_SetFloatColors(rgb);
        savedScreen_ = g_graphicDriver.screen;
        Screen(640, 480);
        // Elapsed time 0 on a clock that moves only when the test moves it.
        Plat_UseVirtualClock(1000);
        Clock_Init();
        Clock_RestorePaused(0.0f);
        Clock_Resume();
    }
    void TearDown() override {
        MessageWindow_Reset();
        Graphic_FreeBuffer(&g_graphicDriver.screen);
        g_graphicDriver.screen = savedScreen_;
        std::memcpy(FloatPalette, savedPalette_, sizeof savedPalette_);
        Plat_UseRealClock();
        data_.Close();
    }

    // The message font the next load reads: glyphs width(code) wide (kGlyph when not given).
    void UseFont(const std::function<int(int code)>& width) {
        ReadableFont_Write(data_.root, "base6x76.fnt", width ? width : [](int) { return kGlyph; });
    }
    static void Screen(int width, int height) {
        Graphic_FreeBuffer(&g_graphicDriver.screen);
        g_graphicDriver.screen = GraphicBuffer{};
        Graphic_InitBuffer(&g_graphicDriver.screen, width, height, nullptr, 0);
        Blank();
    }
    // The screen all background (a clear of the driver's screen is the driver's, which a test
    // has none of).
    static void Blank() {
        const GraphicBuffer& screen = g_graphicDriver.screen;
        std::memset(screen.pixels, kBackground, size_t(screen.width) * size_t(screen.height));
    }
    // The elapsed time moved on to `seconds` by one frame's tick.
    static void Elapse(float seconds) {
        Plat_AdvanceVirtualClock(uint32_t(seconds * 1000.0f + 0.5f) - Clock_GetElapsedMs());
        Clock_Tick();
        ASSERT_EQ(Clock_GetElapsed(), seconds);
    }

    // A scrolling window n lines high and `width` pixels wide, at (10, 200) in red.
    MessageWindow* Make(int lines, int width = 240, uint32_t flags = kMessageVisible, float lifetime = 15.0f) {
        if (!MessageWindow_Font()) MessageWindow_Init();
        MessageWindowDesc d;
        d.x = 10;
        d.y = 200;
        d.width = width;
        d.height = lines * kLine;
        d.colour = 0x0000FF;  // red
        d.lifetime = lifetime;
        d.flags = flags;
        return MessageWindow_Create(d);
    }
    // The texts of the slots from the head, n + 1 of them.
    static std::vector<std::string> Shown(const MessageWindow* w) {
        std::vector<std::string> out;
        for (int i = 0; i <= w->lineCount; ++i) out.push_back(w->lines[(w->head + i) % w->Slots()].text);
        return out;
    }
    // The lines stored so far, oldest first, from the ring.
    static std::vector<std::string> Stored(const MessageWindow* w) {
        std::vector<std::string> out;
        for (int i = 0; i < w->Slots(); ++i) {
            const char* t = w->lines[(w->head + i) % w->Slots()].text;
            if (*t) out.push_back(t);
        }
        return out;
    }
    // The screen's pixels a frame changed.
    static int Inked() {
        const GraphicBuffer& screen = g_graphicDriver.screen;
        int n = 0;
        for (size_t i = 0; i < size_t(screen.width) * size_t(screen.height); ++i) n += screen.pixels[i] != kBackground;
        return n;
    }
    // The pixels the text inks in the font: its top row and one per set bit of each code.
    static int InkOf(const std::string& text) {
        int n = 0;
        for (const char c : text) n += 1 + __builtin_popcount(uint8_t(c));
        return n;
    }
    // The lines a frame draws in red at column x, top down; drawn on a blank screen.
    static std::vector<Drawn> DrawFrame(int x = 10) {
        Blank();
        MessageWindow_DrawAll();
        std::vector<Drawn> out;
        // A glyph's top row is always inked, so the first red pixel down the column is the top
        // of a line's first glyph; the next line starts below its full height.
        for (int y = 0; y < g_graphicDriver.screen.height; ++y) {
            const std::string text = ReadableFont_Read(&g_graphicDriver.screen, x, y, kRed, kGlyph);
            if (text.empty()) continue;
            out.push_back({y, text});
            y += kLine - 1;
        }
        return out;
    }

    ScratchDataRoot data_;
    GraphicBuffer savedScreen_{};
    float savedPalette_[256][3] = {};
};

TEST_F(MessageWindowTest, LinesWrapAtTheLastBlankOrWhereTheyOverflow) {
    struct Case {
        const char* name;
        int width;
        std::string text;
        std::vector<std::string> lines;
    };
    const std::string seventyNine(79, 'a');
    const Case cases[] = {
        {"a word wider than the window is cut where it overflows", 60, "abcdefghijklmno",
         {"abcdefghij", "klmno"}},
        {"a blank before the overflow ends the line after it", 60, "abc defghij klm", {"abc ", "defghij ", "klm"}},
        {"79 characters fill one line", 1000, seventyNine, {seventyNine}},
        {"the 80th starts a second", 1000, seventyNine + "b", {seventyNine, "b"}},
    };
    for (const Case& c : cases) {
        MessageWindow* w = Make(10, c.width);
        ASSERT_NE(w, nullptr);
        MessageWindow_AddLine(w, c.text.c_str());
        EXPECT_EQ(Stored(w), c.lines) << c.name;
        MessageWindow_Destroy(w);
    }
}

TEST_F(MessageWindowTest, AGlyphWiderThanTheWindowStillAdvancesOneCharacterALine) {
    UseFont([](int code) { return code == 'W' ? 300 : kGlyph; });
    MessageWindow* w = Make(10, 100);
    ASSERT_NE(w, nullptr);
    MessageWindow_AddLine(w, "WWa");
    EXPECT_EQ(Stored(w), (std::vector<std::string>{"W", "W", "a"}));
}

TEST_F(MessageWindowTest, TwoLinesScrollInTwoFramesWithFastScrollAndEightWithout) {
    for (const bool fast : {true, false}) {
        MessageWindow* w = Make(3, 240, kMessageVisible | (fast ? kMessageFastScroll : 0));
        ASSERT_NE(w, nullptr);
        MessageWindow_AddLine(w, "one");
        MessageWindow_AddLine(w, "two");
        EXPECT_EQ(w->pending, 8u);
        int frames = 0;
        while (w->pending && frames < 100) {
            MessageWindow_DrawAll();
            ++frames;
        }
        EXPECT_EQ(frames, fast ? 2 : 8);
        // Both lines moved up into the visible block, the newest at the bottom of it.
        EXPECT_EQ(Shown(w), (std::vector<std::string>{"", "one", "two", ""}));
        EXPECT_EQ(w->flags & kMessageChanged, 0u);
        MessageWindow_Destroy(w);
    }
}

TEST_F(MessageWindowTest, AQuarterLineScrollShiftsTheLinesUpByAQuarterLineHeight) {
    MessageWindow* w = Make(3);
    MessageWindow_AddLine(w, "one");
    const std::vector<Drawn> first = DrawFrame();  // 3 quarter lines still pending
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].y, 200 + 3 * kLine - 2);
    const std::vector<Drawn> second = DrawFrame();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].y, 200 + 3 * kLine - 4);
}

TEST_F(MessageWindowTest, FastScrollTurnedOnMidLineNeverTakesMoreThanIsPending) {
    MessageWindow* w = Make(3);
    MessageWindow_AddLine(w, "one");
    MessageWindow_DrawAll();
    ASSERT_EQ(w->pending, 3u);
    MessageWindow_SetFlags(w, kMessageFastScroll, kMessageFastScroll);
    const std::vector<Drawn> drawn = DrawFrame();
    EXPECT_EQ(w->pending, 0u);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].y, 200 + 2 * kLine) << "settled one line up";
}

TEST_F(MessageWindowTest, AnExpiredLineIsSkippedAndTheOthersKeepTheirPlaces) {
    MessageWindow* w = Make(3, 240, kMessageVisible | kMessageTimed | kMessageFastScroll, 10.0f);
    MessageWindow_AddLine(w, "old");
    Elapse(5.0f);
    MessageWindow_AddLine(w, "new");
    DrawFrame();
    const std::vector<Drawn> before = DrawFrame();
    ASSERT_EQ(before.size(), 2u);
    Elapse(12.0f);  // "old" expired at 10, "new" lives until 15
    const std::vector<Drawn> after = DrawFrame();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].text, "new");
    EXPECT_EQ(after[0].y, before[1].y);
    EXPECT_EQ(w->earliestExpiry, 10.0f);
}

TEST_F(MessageWindowTest, AFillWindowOfThreeLinesTakesFourThenNothingUntilCleared) {
    MessageWindow* w = Make(3, 240, kMessageVisible | kMessageFill);
    for (const char* t : {"1", "2", "3", "4", "5", "6"}) MessageWindow_AddLine(w, t);
    EXPECT_EQ(Shown(w), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(w->pending, 0u);
    const std::vector<Drawn> drawn = DrawFrame();
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[3].y, 200 + 3 * kLine);

    MessageWindow_Clear(w);
    MessageWindow_AddLine(w, "again");
    EXPECT_EQ(Shown(w)[0], "again");
}

TEST_F(MessageWindowTest, AWrappedLineStopsWhenTheFillWindowBecomesFull) {
    MessageWindow* w = Make(1, 12, kMessageVisible | kMessageFill);  // 2 characters a line, 2 lines
    MessageWindow_AddLine(w, "aabbccdd");
    EXPECT_EQ(Stored(w), (std::vector<std::string>{"aa", "bb"}));
}

TEST_F(MessageWindowTest, TheRingDropsTheOldestLineWhenItWrapsOntoTheHead) {
    MessageWindow* w = Make(1, 240);  // 6 slots
    for (int i = 0; i < 9; ++i) MessageWindow_AddLine(w, std::to_string(i).c_str());
    // Five lines are kept: "4" is the oldest at the head, "8" the newest before the write slot.
    EXPECT_STREQ(w->lines[w->head].text, "4");
    EXPECT_STREQ(w->lines[(w->write + w->Slots() - 1) % w->Slots()].text, "8");
    EXPECT_EQ(w->pending, 16u);  // the dropped lines took their scroll with them
}

TEST_F(MessageWindowTest, WithoutTheMessageFontNoWindowIsMadeAndNothingDraws) {
    ASSERT_EQ(std::remove((data_.root + "/base6x76.fnt").c_str()), 0);
    EXPECT_EQ(Make(3), nullptr);
    EXPECT_EQ(MessageWindow_Count(), 0);
    MessageWindow_DrawAll();
    EXPECT_EQ(Inked(), 0);
}

TEST_F(MessageWindowTest, PositionsScaleToTheScreenWithAShadowInColourZero) {
    Screen(800, 600);
    MessageWindow* w = Make(3, 240, kMessageVisible | kMessageFastScroll);
    MessageWindow_AddLine(w, "hello");
    MessageWindow_DrawAll();
    Blank();
    MessageWindow_DrawAll();
    const GraphicBuffer* screen = &g_graphicDriver.screen;
    const int y = 600 * 200 / 480 + 2 * kLine;
    EXPECT_EQ(ReadableFont_Read(screen, 13, y + 1, 0, kGlyph), "hello");
    EXPECT_EQ(ReadableFont_Read(screen, 12, y, kRed, kGlyph), "hello") << "in the nearest colour to pure red";
    EXPECT_EQ(Inked(), 2 * InkOf("hello")) << "the line and its shadow, nothing else";
}

TEST_F(MessageWindowTest, HiddenWindowsNeitherDrawNorScroll) {
    MessageWindow* w = Make(3, 240, 0);
    MessageWindow_AddLine(w, "quiet");
    MessageWindow_DrawAll();
    EXPECT_EQ(Inked(), 0);
    EXPECT_EQ(w->pending, 4u);
    MessageWindow_SetVisible(w, true);
    EXPECT_EQ(DrawFrame(), (std::vector<Drawn>{{200 + 3 * kLine - 2, "quiet"}}));
    EXPECT_EQ(Inked(), 2 * InkOf("quiet")) << "the line and its shadow";
}

TEST_F(MessageWindowTest, SingleLineWindowsTakeTheirHeightFromTheFont) {
    MessageWindow* w = Make(10, 240, kMessageVisible | kMessageSingleLine);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->lineCount, 1);
    EXPECT_EQ(w->height, kLine);
}

TEST_F(MessageWindowTest, InitAgainKeepsTheFontAndDestroysWindowsLeftOver) {
    Make(3);
    Make(2);
    const BitmapFont* font = MessageWindow_Font();
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(MessageWindow_Count(), 2);
    MessageWindow_Init();
    EXPECT_EQ(MessageWindow_Count(), 0);
    EXPECT_EQ(MessageWindow_Font(), font);
}

TEST_F(MessageWindowTest, SetFlagsChangesOnlyTheMaskedBits) {
    MessageWindow* w = Make(3, 240, kMessageVisible | kMessageTimed);
    MessageWindow_SetFlags(w, kMessageTimed | kMessageFastScroll, kMessageFastScroll | kMessageFill);
    EXPECT_EQ(w->flags, kMessageVisible | kMessageFastScroll);
}

}  // namespace
