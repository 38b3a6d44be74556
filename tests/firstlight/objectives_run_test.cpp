// The objectives panel in the running game, headless on the base map: the map's objective shows
// at the right edge as the mission starts, F7 hides it, and F7 again shows it for good. Keys
// travel the whole input path through the event script; the frames looked at are kept as
// "objectives_run_N.ppm".
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "interface/objectivepanel.h"
#include "support/app_fixture.h"
#include "support/frame_fixture.h"
#include "support/game_run.h"

namespace {

class ObjectivesRun : public AppFixture {};

std::string Press(int frame, const char* key) {
    std::string events = std::to_string(frame);
    events.append(" keydown ").append(key).append("\n");
    events.append(std::to_string(frame + 1)).append(" keyup ").append(key).append("\n");
    return events;
}

// The panel's region on a 640 x 480 frame with the default settings: the backdrop round the
// rectangle (440, 190)..(619, 289).
constexpr int kLeft = 423, kTop = 188, kRight = 621, kBottom = 291;

int Bright(const std::vector<uint8_t>& rgb, int width) {
    int n = 0;
    for (int y = kTop; y <= kBottom; ++y)
        for (int x = kLeft; x <= kRight; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            n += p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
    return n;
}

int Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width) {
    int n = 0;
    for (int y = kTop; y <= kBottom; ++y)
        for (int x = kLeft; x <= kRight; ++x) {
            const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
            n += a[at] != b[at] || a[at + 1] != b[at + 1] || a[at + 2] != b[at + 2];
        }
    return n;
}

struct Seen {
    size_t count = 0;
    std::string text;
    float shownUntil = 0, hiddenUntil = -1, keptUntil = 0, lateNow = 0;
    bool lateShown = false;
};
Seen g_seen;

}  // namespace

TEST_F(ObjectivesRun, TheBaseMapsObjectiveShowsAtStartAndF7HidesAndKeepsIt) {
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 200;
    // Shown at the start (frame 12), hidden (42), shown for good (72), still there past the
    // five seconds an objective shows for (196).
    options.draw = [](int frame) { return frame == 12 || frame == 42 || frame == 72 || frame == 196; };
    options.events = Press(30, "F7") + Press(60, "F7");
    g_seen = Seen{};
    options.everyFrame = [](const GameRunFrame& frame) {
        const ObjectivePanel& panel = ObjectivePanel_Instance();
        if (frame.frame == 12) {
            g_seen.count = panel.objectives.size();
            if (!panel.objectives.empty()) g_seen.text = panel.objectives[0].text;
            g_seen.shownUntil = panel.displayUntil - frame.time;
        }
        if (frame.frame == 42) g_seen.hiddenUntil = panel.displayUntil;
        if (frame.frame == 72) g_seen.keptUntil = panel.displayUntil;
        if (frame.frame == 196) {
            g_seen.lateNow = frame.time;
            g_seen.lateShown = panel.Shown(frame.time);
        }
    };
    const GameRunResult run = GameRun_Play(options, true);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.scriptError.empty()) << run.scriptError;
    EXPECT_EQ(g_seen.count, 1u);
    EXPECT_NE(g_seen.text.find("enemy\nbase: its recycler"), std::string::npos) << g_seen.text;
    EXPECT_GT(g_seen.shownUntil, 4.0f);
    EXPECT_LE(g_seen.shownUntil, 5.0f);
    EXPECT_EQ(g_seen.hiddenUntil, 0.0f);
    EXPECT_EQ(g_seen.keptUntil, kObjectiveShowForGood);
    EXPECT_GT(g_seen.lateNow, 6.0f);
    EXPECT_TRUE(g_seen.lateShown);

    // The loading screen's frames come first; the four drawn frames last.
    ASSERT_GE(run.presented.size(), 4u);
    const int width = run.lastFrame.width;
    ASSERT_EQ(width, 640);
    const size_t first = run.presented.size() - 4;
    for (size_t i = 0; i < 4; ++i) {
        Picture picture;
        picture.width = width, picture.height = run.lastFrame.height;
        picture.bytes = run.presented[first + i];
        SavePicture(picture, PicturePath("objectives_run_" + std::to_string(i) + ".ppm"));
    }
    const std::vector<uint8_t>& start = run.presented[first];
    const std::vector<uint8_t>& hidden = run.presented[first + 1];
    const std::vector<uint8_t>& kept = run.presented[first + 2];
    const std::vector<uint8_t>& late = run.presented[first + 3];
    // The white text is there while shown and gone while hidden; the region changes each time.
    EXPECT_GT(Bright(start, width), 100);
    EXPECT_LT(Bright(hidden, width), Bright(start, width) / 4);
    EXPECT_GT(Bright(kept, width), 100);
    EXPECT_GT(Bright(late, width), 100);
    EXPECT_GT(Changed(start, hidden, width), 2000);
    EXPECT_GT(Changed(hidden, kept, width), 2000);
}
