// The shell widgets drawn into a headless dialog over a backdrop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/audiosys.h"
#include "core/filecache.h"
#include "media_writer.h"
#include "sound_writer.h"
#include "platform/movie.h"
#include "platform/msgbox.h"
#include "widget_fixture.h"

namespace {

using namespace widgets_test;

constexpr PlatColour kBlue = Plat_RGB(0, 0, 255);
constexpr PlatColour kRed = Plat_RGB(255, 0, 0);
constexpr PlatColour kYellow = Plat_RGB(255, 255, 0);
constexpr PlatColour kGrey = Plat_RGB(128, 128, 128);
constexpr PlatColour kGreen = Plat_RGB(0, 255, 0);

// A w x h frame of the colour round a black (transparent) inside.
std::vector<uint32_t> Frame(int w, int h, uint32_t rgb) {
    // Every pixel starts at 0, which widgets treat as transparent, and only the outermost ring
    // gets the colour. A 20 x 10 frame thus has 2 * 20 + 2 * 8 = 56 coloured pixels.
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) pixels[size_t(y) * size_t(w) + size_t(x)] = rgb;
    return pixels;
}

class ShellWidgetsTest : public WidgetTest {
protected:
    // Each test gets the widget sounds on a headless mixer, and three pictures. 21 is the red
    // frame used as the highlighted picture, 22 the yellow frame used as the pressed one, and 23 a
    // solid grey normal picture of 200 pixels.
    void SetUp() override {
        WidgetTest::SetUp();
        // The widgets' sounds in the data, heard on the headless mixer.
        Install(WidgetSoundFiles());
        ASSERT_NO_FATAL_FAILURE(OpenAudio());
        WriteResource(21, 20, 10, Frame(20, 10, 0xFF0000));
        WriteResource(22, 20, 10, Frame(20, 10, 0xFFFF00));
        WriteResource(23, 20, 10, std::vector<uint32_t>(200, 0x808080));
    }
    // The 20 x 10 rectangle every button here occupies, 200 pixels in all.
    static constexpr PlatRect kButton{100, 100, 120, 110};
};

TEST_F(ShellWidgetsTest, HitTestsTreatEveryBorderAsOutside) {
    ShellButton button(dialog, nullptr, 23, 21, 22, 100, 100, 20, 10, false, nullptr);
    WriteResource(30, 60, 10, std::vector<uint32_t>(600, 0x808080));
    ShellSlider slider(dialog, nullptr, 30, 100, 200, 60, 10, 10, 0);
    SolidBackdrop(kBlue);
    struct Case {
        int x, y;
        bool inside;
    };
    // x 100 and 120 and y 100 and 110 are the button's edges and count as outside. The nearest
    // points inside, such as (101, 101) and (119, 109), count as inside.
    const Case onButton[] = {{100, 105, false}, {120, 105, false}, {110, 100, false}, {110, 110, false},
                             {101, 101, true},  {119, 109, true}};
    for (const Case& c : onButton) EXPECT_EQ(button.HitTest(c.x, c.y), c.inside) << c.x << "," << c.y;
    // The slider's end zones: a click on a zone's edge is no click on it.
    const Case onSlider[] = {{100, 205, false}, {110, 205, false}, {105, 200, false}, {105, 210, false},
                             {150, 205, false}, {160, 205, false}, {155, 200, false}, {155, 210, false}};
    for (const Case& c : onSlider) EXPECT_EQ(slider.Click(c.x, c.y), -1) << c.x << "," << c.y;
    EXPECT_TRUE(Heard().empty());
}

// A hot zone (normal id 0) shows the backdrop untouched, frames it when highlighted or pressed,
// and plays the shell's roll-over and click sounds.
TEST_F(ShellWidgetsTest, AHotZoneLeavesTheBackdropAndStillHighlightsWithSounds) {
    SolidBackdrop(kBlue);
    ShellButton zone(dialog, nullptr, 0, 21, 22, 100, 100, 20, 10, false, nullptr);
    zone.Draw();
    // Normal id 0 draws nothing, so all 200 pixels keep the blue backdrop.
    EXPECT_EQ(CountIn(kButton, kBlue), 200) << "nothing of the zone shows";

    EXPECT_TRUE(zone.SetState(1, true, false));
    EXPECT_EQ(Heard(), std::vector<std::string>{"cornron.wav"}) << "the roll-over sound";
    // Only the frame's 56 border pixels are drawn, so the frame's transparent inside leaves 144
    // backdrop pixels.
    EXPECT_EQ(CountIn(kButton, kRed), 56) << "the highlighted frame";
    EXPECT_EQ(CountIn(kButton, kBlue), 144) << "the backdrop inside it";
    EXPECT_TRUE(zone.SetState(2, true, false));
    EXPECT_EQ(CountIn(kButton, kYellow), 56) << "the pressed frame";
    EXPECT_TRUE(zone.SetState(0, true, false));
    EXPECT_EQ(CountIn(kButton, kBlue), 200) << "normal again: the backdrop";
    // Going back to normal plays no sound, so the only sounds heard are the roll-over sound and
    // the click sound.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"cornrclk.wav", "cornron.wav"})) << "and the click's; normal plays none";

    // Clears the heard list so that only the custom sounds are checked next.
    Quiet();
    zone.SetSounds("cfigon.wav", "cfigclk.wav");
    zone.SetState(1, true, false);
    EXPECT_EQ(Heard(), std::vector<std::string>{"cfigon.wav"});
    zone.SetState(2, true, false);
    zone.SetState(1, false, false);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"cfigclk.wav", "cfigon.wav"})) << "custom sounds replace both";

    zone.SetState(2, false, false);
    // Restoring answers 1, repaints the backdrop and hides the zone.
    EXPECT_EQ(zone.RestoreBackground(true), 1);
    EXPECT_EQ(CountIn(kButton, kBlue), 200) << "restored: the backdrop back";
    EXPECT_FALSE(zone.visible);
}

// A hot zone whose frame pictures are larger than the zone (the screens share a few of them
// among zones of every size) is framed within itself, and going back to normal leaves no line of
// the frame behind, within the zone or past it.
TEST_F(ShellWidgetsTest, AHotZoneSmallerThanItsFramePicturesDrawsAndErasesWithinItself) {
    // Frames of 60 x 30, three times the zone's size each way.
    WriteResource(24, 60, 30, Frame(60, 30, 0xFF0000));
    WriteResource(25, 60, 30, Frame(60, 30, 0xFFFF00));
    SolidBackdrop(kBlue);
    ShellButton zone(dialog, nullptr, 0, 24, 25, 100, 100, 20, 10, false, nullptr);
    zone.Draw();
    // The zone and the whole place the frame pictures would cover drawn from its corner.
    const PlatRect around{90, 90, 180, 150};
    // The rectangle around the zone is 90 x 60 = 5400 pixels. In each framed state only the zone's
    // 56 border pixels may leave blue.
    const int all = 90 * 60;
    struct Step {
        int state;
        PlatColour frame;
    } steps[] = {{1, kRed}, {2, kYellow}, {1, kRed}, {0, kBlue}};
    for (const Step& step : steps) {
        ASSERT_TRUE(zone.SetState(step.state, false, false)) << step.state;
        if (step.state == 0) {
            // The erase after a framed state must leave no part of the larger picture outside the
            // zone either.
            EXPECT_EQ(CountIn(around, kBlue), all) << "normal again: nothing of either frame stays";
            continue;
        }
        EXPECT_EQ(CountIn(kButton, step.frame), 56) << step.state << ": the frame round the zone's edge";
        EXPECT_EQ(CountIn(around, kBlue), all - 56) << step.state << ": nothing drawn past the zone";
    }
}

// By default the sounds come from the data and play through the sound layer, once, at
// volume 100.
TEST_F(ShellWidgetsTest, TheSoundsPlayOnceThroughTheSoundLayer) {
    // A short 800 Hz tone as 16-bit audio at 11025 Hz, so the data holds a real wave to play.
    const std::vector<uint8_t> wave = content::WaveBytes(content::Tone(800.0f, 0.05f, 11025), 11025, 16);
    // Clears what the fixture heard before the data is replaced with just this one sound.
    Quiet();
    Install({content::ArchiveRecord{"cornron.wav", std::string(wave.begin(), wave.end()), false, 0}});
    SolidBackdrop(kBlue);
    ShellButton zone(dialog, nullptr, 0, 21, 22, 100, 100, 20, 10, false, nullptr);
    zone.SetState(1, true, false);
    zone.SetState(2, true, false);  // "cornrclk.wav" is not in the data: nothing plays
    int count = 0;
    // Walks every playing instance, so the count also proves that the missing click sound started
    // nothing.
    for (SoundInstance* i = AudioSys_First(); i; i = i->next) {
        ++count;
        EXPECT_STREQ(Cache_GetItemName(i->data), "cornron.wav");
        EXPECT_EQ(i->header.volume, 100);
        EXPECT_EQ(i->owner, nullptr);
    }
    EXPECT_EQ(count, 1);
    // The cached sound stays locked while it may play. Playing it again does not add a second
    // lock.
    EXPECT_EQ(Cache_LockCount("cornron.wav"), 1) << "held while it may play";
    zone.SetState(0, false, false);
    zone.SetState(1, true, false);
    EXPECT_EQ(Cache_LockCount("cornron.wav"), 1) << "one lock however often it plays";
    // Stops the sounds so that no instance or lock carries into the next test.
    AudioSys_Reset();
}

TEST_F(ShellWidgetsTest, SetStateAnswersWhetherTheStateChanged) {
    ShellButton button(dialog, nullptr, 23, 21, 22, 100, 100, 20, 10, false, nullptr);
    // Before any backdrop is set, SetState refuses the change and the state stays 0.
    EXPECT_FALSE(button.SetState(1, true, false)) << "no backdrop yet";
    EXPECT_EQ(button.state, 0);
    SolidBackdrop(kBlue);
    button.Draw();
    EXPECT_EQ(CountIn(kButton, kGrey), 200);

    struct Case {
        const char* what;
        bool visible, enabled;
        int from, to;
        bool changed;
    };
    const Case cases[] = {
        {"normal to highlighted", true, true, 0, 1, true},
        {"highlighted to pressed", true, true, 1, 2, true},
        {"pressed to normal", true, true, 2, 0, true},
        {"already highlighted", true, true, 1, 1, false},
        {"hidden", false, true, 0, 1, false},
        {"disabled", true, false, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both flags are set back to true before each case's own values are applied, so one case's
        // hidden or disabled button does not carry into the next.
        button.visible = true;
        button.enabled = true;
        button.state = c.from;
        button.visible = c.visible;
        c.enabled ? button.Enable() : button.Disable();
        // Painting green over the button means any redraw replaces the green. All 200 pixels green
        // afterwards therefore proves nothing was drawn.
        Paint(kButton, kGreen);
        Quiet();
        EXPECT_EQ(button.SetState(c.to, true, false), c.changed);
        EXPECT_EQ(button.state, c.changed ? c.to : c.from);
        EXPECT_EQ(CountIn(kButton, kGreen), c.changed ? 0 : 200) << "drawn only when changed";
        // A sound is heard only for an accepted change to a state other than normal.
        EXPECT_EQ(Heard().empty(), !c.changed || c.to == 0);
    }
}

TEST_F(ShellWidgetsTest, ACaptionIsDrawnInItsRectangleAndKeptShort) {
    SolidBackdrop(kBlue);
    ShellButton button(dialog, nullptr, 23, 21, 22, 100, 100, 40, 10, true, "GO");
    button.Draw();
    EXPECT_GT(CountIn(PlatRect{100, 100, 140, 110}, kGreen), 0) << "the caption in the button's green";
    const std::string longText(100, 'a');
    button.SetCaption(longText.c_str());
    // Captions keep at most 63 characters, both through SetCaption and through the constructor.
    EXPECT_EQ(std::string(button.caption), longText.substr(0, 63));
    ShellButton built(dialog, nullptr, 23, 21, 22, 100, 100, 40, 10, true, longText.c_str());
    EXPECT_EQ(std::strlen(built.caption), 63u);

    ShellButton none(dialog, nullptr, 23, 21, 22, 200, 100, 40, 10, false, nullptr);
    // With no caption the field holds the literal text "NULL", and drawing shows no caption ink.
    EXPECT_STREQ(none.caption, "NULL");
    none.Draw();
    EXPECT_EQ(CountIn(PlatRect{200, 100, 240, 110}, kGreen), 0) << "no caption drawn";
}

class OptionBoxTest : public ShellWidgetsTest {
protected:
    // The 60 x 10 box at (300, 40), 600 pixels.
    static constexpr PlatRect kBox{300, 40, 360, 50};
    void Fill(ShellOptionBox& box, int n) {
        // Entry i gets the text "entryi" and the value 100 + i, so each answer below points to its
        // entry.
        for (int i = 0; i < n; ++i) ASSERT_EQ(box.SetEntry(i, ("entry" + std::to_string(i)).c_str(), 100 + i), 1);
    }
};

TEST_F(OptionBoxTest, NextWrapsToTheFirstEntryAndAnEmptyBoxAnswersMinusOne) {
    SolidBackdrop(kBlue);
    ShellOptionBox box(dialog, 0, 300, 40, 60, 10);
    // With no entries, every selection and query answers -1 and nothing is drawn.
    EXPECT_EQ(box.Next(), -1);
    EXPECT_EQ(box.Select(0), -1);
    EXPECT_EQ(box.SelectValue(100), -1);
    EXPECT_EQ(box.Refresh(), -1);
    EXPECT_EQ(box.GetValue(), -1);
    EXPECT_EQ(box.GetIndex(), -1);
    EXPECT_EQ(CountIn(kBox, kGreen), 0) << "nothing shown";

    Fill(box, 3);
    EXPECT_EQ(box.Select(2), 102);
    // Next from the last index wraps to entry 0, whose value is 100.
    EXPECT_EQ(box.Next(), 100);
    EXPECT_EQ(box.GetIndex(), 0);
    EXPECT_EQ(box.Next(), 101);
    EXPECT_GT(CountIn(kBox, kGreen), 0) << "the entry's text shown";
    EXPECT_EQ(box.Select(3), -1) << "past the last entry";
    EXPECT_EQ(box.Select(-1), -1);
    // The index stays 1, the one Next set, after both refused Selects.
    EXPECT_EQ(box.GetIndex(), 1) << "a refused index changes nothing";
}

TEST_F(OptionBoxTest, SetEntryAppendsAtTheCountAndRefusesOutsideIt) {
    ShellOptionBox box(dialog, 0, 300, 40, 60, 10);
    struct Case {
        int index;
        int answer;
        int countAfter;
    };
    const Case cases[] = {
        {0, 1, 1}, {1, 1, 2}, {0, 1, 2},    // append, append, overwrite
        {3, -1, 2}, {-1, -1, 2},            // past the count, negative
        {2, 1, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box.SetEntry(c.index, "x", c.index), c.answer) << c.index;
        EXPECT_EQ(box.count, c.countAfter) << c.index;
    }
    for (int i = 3; i < 50; ++i) ASSERT_EQ(box.SetEntry(i, "x", i), 1) << i;
    EXPECT_EQ(box.count, 50);
    // 50 is the capacity, so index 50 is refused even though it equals the count.
    EXPECT_EQ(box.SetEntry(50, "x", 50), -1) << "50 entries at most";
    EXPECT_EQ(box.count, 50);

    const std::string longText(300, 'q');
    box.SetEntry(0, longText.c_str(), 7);
    // Entry texts are cut to 255 characters.
    EXPECT_EQ(std::string(box.entries[0].text), longText.substr(0, 255));
    box.Clear();
    EXPECT_EQ(box.count, 0);
    // Clear resets the count and puts the literal "NULL" back into every text, up to the last slot
    // (49).
    EXPECT_STREQ(box.entries[49].text, "NULL");
}

TEST_F(OptionBoxTest, SelectValueKeepsTheCurrentEntryWhenNoValueMatches) {
    SolidBackdrop(kBlue);
    ShellOptionBox box(dialog, 0, 300, 40, 60, 10);
    Fill(box, 4);
    EXPECT_EQ(box.SelectValue(102), 102);
    EXPECT_EQ(box.GetIndex(), 2);
    // A value that matches no entry answers the current entry's value, 102, and keeps index 2.
    EXPECT_EQ(box.SelectValue(999), 102);
    EXPECT_EQ(box.GetIndex(), 2);
}

TEST_F(OptionBoxTest, DisableWithRedrawErasesTheLabel) {
    SolidBackdrop(kBlue);
    ShellOptionBox box(dialog, 0, 300, 40, 60, 10);
    Fill(box, 2);
    box.Select(1);
    ASSERT_GT(CountIn(kBox, kGreen), 0);
    box.Disable(true);
    // Disabling with redraw repaints the whole box with the backdrop, all 600 pixels.
    EXPECT_EQ(CountIn(kBox, kBlue), 600) << "the backdrop where the label was";
    // A disabled box answers 0 rather than the -1 of an empty box.
    EXPECT_EQ(box.Refresh(), 0) << "a disabled box shows nothing";
    box.Enable(true);
    EXPECT_GT(CountIn(kBox, kGreen), 0) << "enabled again, the entry shows";
}

class SliderTest : public ShellWidgetsTest {
protected:
    void SetUp() override {
        ShellWidgetsTest::SetUp();
        // Picture 30 is a solid grey 60 x 10 slider picture.
        WriteResource(30, 60, 10, std::vector<uint32_t>(600, 0x808080));
    }
    // 60 x 10 at (100, 200) with end zones 10 wide: a track of 40 pixels, 4 a step.
    static constexpr PlatRect kSlider{100, 200, 160, 210};
};

TEST_F(SliderTest, ClicksStayWithinTheEndsAndTickOnlyWithTheClickSound) {
    SolidBackdrop(kBlue);
    ShellSlider slider(dialog, nullptr, 30, 100, 200, 60, 10, 10, 0);
    // A click on the left end zone at position 0 stays at 0 and still answers the position.
    EXPECT_EQ(slider.Click(105, 205), 0) << "below 0 stays at 0";
    for (int i = 0; i < 12; ++i) slider.Click(155, 205);
    EXPECT_EQ(slider.position, 10) << "above the step count stays at the end";
    EXPECT_EQ(slider.Click(155, 205), 10);
    // One click at 0, twelve to the right end and one more at the end give 14 clicks, each with
    // the click sound.
    EXPECT_EQ(Heard(), std::vector<std::string>(14, "arrowclk.wav")) << "every click ticks, at the ends too";
    EXPECT_EQ(slider.Click(130, 205), -1) << "the track is no zone";

    Quiet();
    slider.clickSound = false;
    // The left zone still moves the slider down a step (10 to 9) with the sound turned off.
    EXPECT_EQ(slider.Click(105, 205), 9);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(SliderTest, TheGreenBarIsFourPixelsHighAndPositionStepsLong) {
    SolidBackdrop(kBlue);
    ShellSlider slider(dialog, nullptr, 30, 100, 200, 60, 10, 10, 0);
    struct Case {
        int steps, position, length;
    };
    // The track of 40 pixels is divided by the step count, rounding down. 10 steps give 4 pixels a
    // step, so position 6 is 24 long. 6 steps give 40 / 6 = 6 pixels, so position 5 is 30 long.
    // Position 14 clamps to the full 40, and -2 to 0.
    const Case cases[] = {{10, 6, 24}, {10, 10, 40}, {10, 0, 0}, {6, 5, 30}, {10, 14, 40}, {10, -2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.steps << " steps at " << c.position);
        ASSERT_TRUE(slider.SetSteps(c.steps));
        EXPECT_EQ(slider.Draw(c.position), 1);
        EXPECT_EQ(CountIn(kSlider, kGreen), 4 * c.length);
        // All the green sits in rows 203 to 206, starting right after the 10-pixel left zone at x
        // 110.
        EXPECT_EQ(CountIn(PlatRect{110, 203, 110 + c.length, 207}, kGreen), 4 * c.length);
        EXPECT_EQ(CountIn(kSlider, kGrey), 600 - 4 * c.length) << "the rest is the slider's picture";
    }
    // Zero and negative step counts are refused and keep the previous 10.
    EXPECT_FALSE(slider.SetSteps(0));
    EXPECT_FALSE(slider.SetSteps(-3));
    EXPECT_EQ(slider.steps, 10);
}

TEST_F(SliderTest, NothingMovesWithoutABackdrop) {
    ShellSlider slider(dialog, nullptr, 30, 100, 200, 60, 10, 10, 0);
    // Without a backdrop, Draw and Increment both answer 0 and the position stays 0.
    EXPECT_EQ(slider.Draw(5), 0);
    EXPECT_EQ(slider.Increment(), 0);
    EXPECT_EQ(slider.position, 0);
}

class TextPanelTest : public ShellWidgetsTest {
protected:
    // The lowest row of the panel's rectangle that has green ink, -1 when none.
    int LowestInk(const PlatRect& r) const {
        // Scans upward one row at a time from the bottom, so the first row with ink found is the
        // lowest.
        for (int y = r.bottom - 1; y >= r.top; --y)
            if (CountIn(PlatRect{r.left, y, r.right, y + 1}, kGreen) > 0) return y;
        return -1;
    }
};

TEST_F(TextPanelTest, ScrollingStaysWithinTheOverflow) {
    SolidBackdrop(kBlue);
    // The tiny font: 3 pixels a line, 2 a character. A panel of 40 x 9 holds three lines.
    ShellTextPanel fits(dialog, "aa bb cc", 100, 100, 40, 9);
    // Three short words fit in three 3-pixel lines, so nothing overflows.
    EXPECT_EQ(fits.MeasureOverflow(), 0);
    EXPECT_EQ(fits.Scroll(50), 1);
    EXPECT_EQ(fits.offset, 0) << "a text that fits cannot be scrolled";

    std::string words;
    for (int i = 0; i < 40; ++i) words += "word ";
    ShellTextPanel longer(dialog, words.c_str(), 200, 100, 40, 9);
    const int overflow = longer.MeasureOverflow();
    ASSERT_GT(overflow, 0);
    // A scroll far past the end stops at the overflow, and the last line then sits on the panel's
    // bottom row, 108.
    longer.Scroll(1000);
    EXPECT_EQ(longer.offset, overflow);
    EXPECT_EQ(LowestInk(PlatRect{200, 100, 240, 109}), 108) << "the last line at the panel's bottom";
    // A scroll far before the start stops at offset 0.
    longer.Scroll(-5000);
    EXPECT_EQ(longer.offset, 0);

    // The measure agrees with the height the text takes when drawn whole.
    ShellTextPanel tall(dialog, words.c_str(), 300, 20, 40, 400);
    tall.Scroll(0);
    // In a panel tall enough for the whole text, the ink runs from the top to row overflow + 9.
    // This ties the overflow to the drawn height minus the 9-pixel panel.
    EXPECT_EQ(LowestInk(PlatRect{300, 20, 340, 420}) - 20 + 1, overflow + 9);
}

TEST_F(TextPanelTest, DrawSwitchesToTabsTwentyFiveCharactersApart) {
    SolidBackdrop(kBlue);
    ShellTextPanel panel(dialog, "ab\tcd", 100, 100, 200, 9);
    EXPECT_EQ(panel.format, ShellTextPanel::kDefaultFormat);
    EXPECT_EQ(panel.Draw(), 1);
    // The first Draw replaces the default format with tab expansion at a set tab stop.
    EXPECT_EQ(panel.format, uint32_t(DT_EXPANDTABS | DT_TABSTOP));
    // The tab stop: 25 average widths (that of "x", 2 pixels) from the left.
    EXPECT_EQ(At(150, 100), kGreen) << "\"c\" at the tab stop";
    // "ab" ends before x 104, and the tab leaves the gap up to 150 empty.
    EXPECT_EQ(CountIn(PlatRect{104, 100, 150, 103}, kGreen), 0);
    panel.Scroll(0);
    EXPECT_EQ(panel.format, uint32_t(DT_EXPANDTABS | DT_TABSTOP)) << "kept for good";
    EXPECT_EQ(At(150, 100), kGreen);
}

TEST_F(TextPanelTest, TextsAreKeptWithinTheirSizes) {
    const std::string huge(200000, 'z');
    ShellTextPanel panel(dialog, huge.c_str(), 0, 0, 10, 10);
    // A panel keeps 127999 characters of the text.
    EXPECT_EQ(panel.text.size(), 127999u);
    panel.SetText("short");
    EXPECT_EQ(panel.text, "short");
    // With no backdrop, Scroll draws nothing and answers 0.
    EXPECT_EQ(panel.Scroll(0), 0) << "no backdrop: nothing drawn";
    ShellText label(dialog, huge.c_str(), 0, 0, 10, 10, 0);
    // A plain text label keeps 255 characters and starts with its default format.
    EXPECT_EQ(std::strlen(label.text), 255u);
    EXPECT_EQ(label.format, ShellText::kDefaultFormat);
}

// ---- AnimButton -------------------------------------------------------------------------

AnimButton* g_anim = nullptr;
// A dialog procedure takes no captures, so the test hands it the button and gathers the notices
// through these globals.
std::vector<uint32_t> g_notices;

LResult ForwardingDialog(WindowHandle, uint32_t message, WParam wParam, LParam lParam) {
    // A black dialog background, so the dialog's own pixels read 0 around the clip.
    if (message == WM_CTLCOLORDLG) return LResult(Plat_GetStockObject(BLACK_BRUSH));
    if (message == MM_MCINOTIFY && g_anim) {
        // lParam carries the device the notice is for, and it is recorded before being forwarded.
        g_notices.push_back(uint32_t(lParam));
        g_anim->OnNotify(uint32_t(wParam), uint32_t(lParam));
        return 1;
    }
    return 0;
}

class AnimButtonTest : public ShellWidgetsTest {
protected:
    void SetUp() override {
        ShellWidgetsTest::SetUp();
        // Six frames of 4 x 2, frame i all of palette entry i + 1.
        content::AviPicture clip;
        clip.width = 4;
        clip.height = 2;
        clip.framesPerSecond = 10;
        clip.runLength = false;
        // Only the first byte of each palette entry is set, the red one, so entry i is red 40 * i.
        // Frame 3 shows entry 4 as red 160.
        for (int i = 1; i <= 6; ++i) clip.palette[i * 3] = uint8_t(40 * i);
        for (int f = 0; f < 6; ++f) clip.frames.push_back(std::vector<uint8_t>(8, uint8_t(f + 1)));
        WriteFile("clip.avi", content::AviBytes(clip));
        // Cleared here and in TearDown, so the forwarding dialog never reaches a button from
        // another test.
        g_anim = nullptr;
        g_notices.clear();
    }
    void TearDown() override {
        g_anim = nullptr;
        ShellWidgetsTest::TearDown();
    }
};

TEST_F(AnimButtonTest, TheNotifyStates) {
    struct Case {
        const char* what;
        int state;
        int mode;
        int loopStart, restart;
        int stateAfter, loopStartAfter;
        bool playingAfter;
        int frameAfter;  // the frame shown
    };
    const Case cases[] = {
        {"idle: takes the mode, stops on the end frame", 0, 2, 0, 0, 2, 0, false, 5},
        {"looping: plays again, then as restart", 2, 2, 1, 3, 2, 3, true, 3},
        {"restart: moves the loop start and plays", 3, 2, 1, 4, 2, 4, true, 4},
        {"anything else stops", 7, 2, 1, 4, 7, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimButton anim(dialog, "clip.avi", 6, 300, 300, 8, 4, c.mode);
        ASSERT_NE(anim.device, 0u);
        EXPECT_TRUE(anim.playing);
        EXPECT_EQ(PlatMovie_Position(anim.device), 0) << "the first frame at once";
        anim.notifyState = c.state;
        anim.loopStart = c.loopStart;
        anim.restartFrame = c.restart;
        // A success notice (1) for the button's own device answers 0.
        EXPECT_EQ(anim.OnNotify(1, anim.device), 0u);
        EXPECT_EQ(anim.notifyState, c.stateAfter);
        EXPECT_EQ(anim.loopStart, c.loopStartAfter);
        EXPECT_EQ(PlatMovie_IsPlaying(anim.device), c.playingAfter);
        EXPECT_EQ(PlatMovie_Position(anim.device), c.frameAfter);
    }
    EXPECT_TRUE(Plat_MessageBoxLog().empty());
}

TEST_F(AnimButtonTest, NoticesThatAreNotForItChangeNothing) {
    AnimButton anim(dialog, "clip.avi", 6, 300, 300, 8, 4, 2);
    AnimButton other(dialog, "clip.avi", 6, 320, 300, 8, 4, 2);
    // A notice for another device is not handled and answers that device. A wParam of 2 is not a
    // success and leaves the button as it was.
    EXPECT_EQ(anim.OnNotify(1, other.device), other.device) << "another device's notice answers that device";
    EXPECT_EQ(anim.OnNotify(2, anim.device), 0u) << "not a success";
    EXPECT_EQ(anim.notifyState, 0);
    EXPECT_TRUE(PlatMovie_IsPlaying(anim.device));
    AnimButton still(dialog, "clip.avi", 6, 340, 300, 8, 4, int(kAnimButtonNoPlay));
    EXPECT_FALSE(still.playing);
    // With mode kAnimButtonNoPlay the device is opened but never started, so no frame has been
    // shown (-1) and notices change nothing.
    EXPECT_EQ(PlatMovie_Position(still.device), -1) << "mode 4 does not start";
    EXPECT_EQ(still.OnNotify(1, still.device), 0u);
    EXPECT_EQ(still.notifyState, 0) << "a button that never played ignores notices";
}

TEST_F(AnimButtonTest, TheEndNoticeArrivesThroughTheDialogAndTheClipLoops) {
    // A real dialog whose procedure forwards the movie notices to the button, so the end notice
    // arrives through message dispatch.
    const WindowHandle forwarding = Plat_CreateDialogParam(700, main, ForwardingDialog, 0);
    ASSERT_NE(forwarding, 0u);
    AnimButton anim(forwarding, "clip.avi", 6, 300, 300, 8, 4, 2);
    g_anim = &anim;
    anim.restartFrame = 2;
    auto runUntilNotices = [](size_t count) {
        // Advances the virtual clock 1 ms at a time, up to 2 seconds, dispatching messages until
        // enough notices have arrived. Six frames at 10 a second take 600 ms.
        for (int ms = 0; ms < 2000 && g_notices.size() < count; ++ms) {
            Plat_AdvanceVirtualClock(1);
            PlatMsg msg;
            while (Plat_PeekMessage(&msg, true)) Plat_DispatchMessage(&msg);
        }
    };
    // The first run (six frames at 10 a second) ends idle on the end frame, in the mode.
    runUntilNotices(1);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0], anim.device);
    EXPECT_EQ(anim.notifyState, 2);
    EXPECT_FALSE(PlatMovie_IsPlaying(anim.device));
    EXPECT_EQ(PlatMovie_Position(anim.device), 5);
    // Hovering plays it; its end loops it from the restart frame.
    anim.Hover(true);
    runUntilNotices(2);
    ASSERT_EQ(g_notices.size(), 2u);
    EXPECT_EQ(anim.notifyState, 2);
    EXPECT_EQ(anim.loopStart, 2);
    EXPECT_TRUE(PlatMovie_IsPlaying(anim.device));
    // The frame shows in the dialog, among the dialog's own pixels.
    EXPECT_NE(At(301, 301), 0u);
    EXPECT_EQ(At(299, 301), 0u);
}

TEST_F(AnimButtonTest, HoveringPlaysAndLeavingRewinds) {
    AnimButton anim(dialog, "clip.avi", 6, 300, 300, 8, 4, 2);
    // With the state still 0 (idle), Hover does nothing.
    anim.Hover(true);
    EXPECT_FALSE(anim.hovering) << "nothing while idle";
    anim.notifyState = 2;
    anim.loopStart = 1;
    PlatMovie_Stop(anim.device);
    anim.Hover(true);
    EXPECT_TRUE(anim.hovering);
    EXPECT_TRUE(PlatMovie_IsPlaying(anim.device));
    EXPECT_EQ(PlatMovie_Position(anim.device), 1);
    // 250 ms at 10 frames a second moves two frames from the loop start 1, to frame 3. The
    // messages are drained but not dispatched.
    for (int ms = 0; ms < 250; ++ms) {  // on to the third frame
        Plat_AdvanceVirtualClock(1);
        PlatMsg msg;
        while (Plat_PeekMessage(&msg, true)) {
        }
    }
    ASSERT_EQ(PlatMovie_Position(anim.device), 3);
    EXPECT_EQ(At(301, 301), Plat_RGB(160, 0, 0));
    anim.Hover(false);
    EXPECT_FALSE(anim.hovering);
    EXPECT_FALSE(PlatMovie_IsPlaying(anim.device));
    // Leaving stops the clip and seeks back to loop start 1, showing frame 1's red 80.
    EXPECT_EQ(PlatMovie_Position(anim.device), 1) << "rewound to the loop start";
    EXPECT_EQ(At(301, 301), Plat_RGB(80, 0, 0)) << "and showing it";
    EXPECT_TRUE(anim.HitTest(304, 302));
    // The left edge x 300 counts as outside, like the borders of the other widgets.
    EXPECT_FALSE(anim.HitTest(300, 302));
}

TEST_F(AnimButtonTest, AClipThatCannotBeOpenedWarnsAndStaysStill) {
    // A file holding only a bare RIFF tag and two zero bytes, which cannot be opened as a clip.
    WriteFile("broken.avi", std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0});
    for (const char* name : {"missing.avi", "broken.avi"}) {
        Plat_ClearMessageBoxLog();
        AnimButton anim(dialog, name, 6, 300, 300, 8, 4, 2);
        ASSERT_EQ(Plat_MessageBoxLog().size(), 1u) << name;
        // Each failing open shows exactly one warning box naming the file, and leaves device 0.
        EXPECT_EQ(Plat_MessageBoxLog()[0].text, "Gravenholt (AnimButton) movie_open error " + std::string(name) + "!");
        EXPECT_EQ(anim.device, 0u);
        EXPECT_FALSE(anim.playing);
        anim.notifyState = 2;
        // Even in state 2, Hover starts nothing without a device.
        anim.Hover(true);
        EXPECT_FALSE(anim.playing) << "still";
    }
}

}  // namespace
