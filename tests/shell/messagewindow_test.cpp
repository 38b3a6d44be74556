// Message windows over a hand-made font (every glyph 6 pixels wide and 8 high unless a test
// widens one) with the drawing recorded and the elapsed time set by the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/font.h"
#include "shell/messagewindow.h"

namespace {

struct Drawn {
    int x, y;
    std::string text;
    int colour;
};

std::vector<Drawn> g_drawn;
float g_now = 0.0f;
int g_screenWidth = 640, g_screenHeight = 480;
int g_glyphWidth = 6;
int g_wideGlyphWidth = 6;  // the width of 'W'
bool g_noFont = false;

BitmapFont* TestFont() {
    if (g_noFont) return nullptr;
    auto* font = new BitmapFont;
    font->glyphCount = 256;
    font->height = 8;
    font->glyphs.resize(256);
    for (FontGlyph& g : font->glyphs) g.width = g_glyphWidth;
    font->glyphs['W'].width = g_wideGlyphWidth;
    return font;
}

class MessageWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_drawn.clear();
        g_now = 0.0f;
        g_screenWidth = 640;
        g_screenHeight = 480;
        g_glyphWidth = 6;
        g_wideGlyphWidth = 6;
        g_noFont = false;
        MessageWindowServices& s = MessageWindow_Services();
        s.loadFont = TestFont;
        s.drawText = [](BitmapFont*, int x, int y, const char* text, int colour) {
            g_drawn.push_back({x, y, text, colour});
        };
        s.screenSize = [](int* w, int* h) {
            *w = g_screenWidth;
            *h = g_screenHeight;
        };
        s.elapsed = [] { return g_now; };
        s.nearestColour = [](float r, float g, float b) { return int(r * 10) * 100 + int(g * 10) * 10 + int(b * 10); };
    }
    void TearDown() override { MessageWindow_Reset(); }

    // A scrolling window n lines high (8 pixels a line) and `width` pixels wide.
    MessageWindow* Make(int lines, int width = 240, uint32_t flags = kMessageVisible, float lifetime = 15.0f) {
        if (!MessageWindow_Font()) MessageWindow_Init();
        MessageWindowDesc d;
        d.x = 10;
        d.y = 200;
        d.width = width;
        d.height = lines * 8;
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
    // What one frame draws in the slot colour (the shadows left out).
    static std::vector<Drawn> DrawFrame() {
        g_drawn.clear();
        MessageWindow_DrawAll();
        std::vector<Drawn> out;
        for (size_t i = 1; i < g_drawn.size(); i += 2) out.push_back(g_drawn[i]);
        return out;
    }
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
    g_wideGlyphWidth = 300;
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
    EXPECT_EQ(first[0].y, 200 + 3 * 8 - 2);
    const std::vector<Drawn> second = DrawFrame();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].y, 200 + 3 * 8 - 4);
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
    EXPECT_EQ(drawn[0].y, 200 + 2 * 8) << "settled one line up";
}

TEST_F(MessageWindowTest, AnExpiredLineIsSkippedAndTheOthersKeepTheirPlaces) {
    MessageWindow* w = Make(3, 240, kMessageVisible | kMessageTimed | kMessageFastScroll, 10.0f);
    MessageWindow_AddLine(w, "old");
    g_now = 5.0f;
    MessageWindow_AddLine(w, "new");
    DrawFrame();
    const std::vector<Drawn> before = DrawFrame();
    ASSERT_EQ(before.size(), 2u);
    g_now = 12.0f;  // "old" expired at 10, "new" lives until 15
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
    EXPECT_EQ(drawn[3].y, 200 + 3 * 8);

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
    g_noFont = true;
    EXPECT_EQ(Make(3), nullptr);
    EXPECT_EQ(MessageWindow_Count(), 0);
    MessageWindow_DrawAll();
    EXPECT_TRUE(g_drawn.empty());
}

TEST_F(MessageWindowTest, PositionsScaleToTheScreenWithAShadowInColourZero) {
    g_screenWidth = 800;
    g_screenHeight = 600;
    MessageWindow* w = Make(3, 240, kMessageVisible | kMessageFastScroll);
    MessageWindow_AddLine(w, "hello");
    MessageWindow_DrawAll();
    g_drawn.clear();
    MessageWindow_DrawAll();
    ASSERT_EQ(g_drawn.size(), 2u);
    const int y = 600 * 200 / 480 + 2 * 8;
    EXPECT_EQ(g_drawn[0].x, 13);
    EXPECT_EQ(g_drawn[0].y, y + 1);
    EXPECT_EQ(g_drawn[0].colour, 0);
    EXPECT_EQ(g_drawn[1].x, 12);
    EXPECT_EQ(g_drawn[1].y, y);
    EXPECT_EQ(g_drawn[1].colour, 1000);  // the nearest colour to pure red
}

TEST_F(MessageWindowTest, HiddenWindowsNeitherDrawNorScroll) {
    MessageWindow* w = Make(3, 240, 0);
    MessageWindow_AddLine(w, "quiet");
    MessageWindow_DrawAll();
    EXPECT_TRUE(g_drawn.empty());
    EXPECT_EQ(w->pending, 4u);
    MessageWindow_SetVisible(w, true);
    MessageWindow_DrawAll();
    EXPECT_EQ(g_drawn.size(), 2u);
}

TEST_F(MessageWindowTest, SingleLineWindowsTakeTheirHeightFromTheFont) {
    MessageWindow* w = Make(10, 240, kMessageVisible | kMessageSingleLine);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->lineCount, 1);
    EXPECT_EQ(w->height, 8);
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
