// The real game binary on the sample mission in a window on the X server: keys sent through the X
// test extension drive the tank and switch the view, the frames read back from the window change
// as it moves and are never a single colour, the close button ends the program with exit code 0,
// and the hardware driver shows the same scene as the software one.
#include <gtest/gtest.h>
// X11 defines macros (None, Bool, Status) that clash with gtest: include it after.
#include "gl_support.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "content.h"
#include "support/sample_world.h"

namespace {

using WindowFrame = WindowPicture;

// The share of pixels further apart than the tolerance in any channel, over rows first..last-1
// (the whole frame by default).
double ShareDiffering(const WindowFrame& a, const WindowFrame& b, int tolerance, double first = 0.0, double last = 1.0) {
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1.0;
    size_t differing = 0;
    const size_t begin = size_t(a.height * first) * a.width, end = size_t(a.height * last) * a.width;
    for (size_t i = begin; i < end; ++i)
        if (std::abs(a.pixels[i].r - b.pixels[i].r) > tolerance || std::abs(a.pixels[i].g - b.pixels[i].g) > tolerance ||
            std::abs(a.pixels[i].b - b.pixels[i].b) > tolerance)
            ++differing;
    return double(differing) / double(end - begin);
}

// The row where the grass starts (the horizon over the ground), as the median over the columns of
// the first green pixel below 40% of the height; -1 when no column has one.
int GroundTop(const WindowFrame& frame) {
    std::vector<int> rows;
    for (int x = 0; x < frame.width; x += 4)
        for (int y = frame.height * 2 / 5; y < frame.height * 7 / 10; ++y) {
            const Rgb& p = frame.pixels[size_t(y) * frame.width + x];
            if (p.g > p.r + 20 && p.g > p.b + 20) {
                rows.push_back(y);
                break;
            }
        }
    if (rows.empty()) return -1;
    std::nth_element(rows.begin(), rows.begin() + rows.size() / 2, rows.end());
    return rows[rows.size() / 2];
}

// The share of green pixels (grass) in rows first..last-1 of the frame (fractions of its height).
double ShareGreen(const WindowFrame& frame, double first, double last) {
    size_t green = 0, all = 0;
    for (int y = int(frame.height * first); y < int(frame.height * last); ++y)
        for (int x = 0; x < frame.width; ++x, ++all) {
            const Rgb& p = frame.pixels[size_t(y) * frame.width + x];
            green += p.g > p.r + 20 && p.g > p.b + 20;
        }
    return all ? double(green) / double(all) : 0.0;
}

class FirstLightWindow : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = OpenTestDisplay();
        ASSERT_NE(display_, nullptr) << "needs a display (run under xvfb-run)";
        char pattern[] = "/tmp/gvgl-firstlight-XXXXXX";
        dir_ = mkdtemp(pattern);
        std::string error;
        ASSERT_TRUE(SampleWorld_CopyTo(dir_, &error)) << error;
    }
    void TearDown() override {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (display_) XCloseDisplay(display_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Starts the game and waits for its window to show the mission: not one colour, and grass
    // below the horizon (a window just mapped can still show what lay under it on the screen).
    Window Start(std::vector<const char*> switches, const std::string& trace = "") {
        child_ = StartGravenholt(dir_, switches, trace);
        return WaitForGameWindow(
            display_, child_,
            [&](Window window) {
                const WindowFrame frame = ReadWindowPicture(display_, window);
                return !frame.pixels.empty() && !frame.SingleColour() && ShareGreen(frame, 0.55, 0.7) > 0.5;
            },
            kStageLimit);
    }
    // The picture the game holds at a frame of its virtual clock through one driver (the window
    // closed again after), or an empty one with the stage that failed.
    WindowFrame HeldPicture(const char* driver, long frame, std::string* failed) {
        const std::string trace = dir_ + "/trace-" + (driver + 1) + ".txt";
        HeldFrameEnvironment held(frame);
        const Window window = Start({"-nointro", "-win", driver, "sample.qmn"}, trace);
        if (!window) return *failed = std::string(driver) + ": the window never showed the mission", WindowFrame{};
        if (!WaitForHeldFrame(trace, kStageLimit))
            return *failed = std::string(driver) + ": the game never held its frame", WindowFrame{};
        const WindowFrame picture = ReadWindowPicture(display_, window);
        if (Close(window) != 0) return *failed = std::string(driver) + ": closing did not end with 0", WindowFrame{};
        return picture;
    }
    // Closes the window as its close button does; the exit code, or -1 when it did not end.
    int Close(Window window) {
        SendWindowClose(display_, window);
        int status = 0;
        if (!WaitForExit(child_, &status)) return -1;
        child_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Holds the key down until the game shows what it does (`shows` holds), up to the stage
    // limit; whether it showed.
    ::testing::AssertionResult HoldUntil(Window window, KeySym sym, const std::string& stage,
                                         const std::function<bool()>& shows) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        const KeyCode code = XKeysymToKeycode(display_, sym);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XSync(display_, False);
        ::testing::AssertionResult shown = WaitForStage(child_, stage, shows);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XSync(display_, False);
        return shown;
    }
    // Waits until the game has run its first 20 frames and then shown `pictures` new ones in the
    // window (the sky and the clouds move on, and the hovering craft bobs).
    ::testing::AssertionResult RunOn(Window window, int pictures) {
        ::testing::AssertionResult ran = WaitForStage(child_, "the 20th frame", [&] { return PassedFrame20(dir_); });
        if (!ran) return ran;
        WindowFrame last = ReadWindowPicture(display_, window);
        int seen = 0;
        return WaitForStage(child_, std::to_string(pictures) + " new pictures in the window", [&] {
            WindowFrame now = ReadWindowPicture(display_, window);
            if (now.pixels != last.pixels) ++seen, last = std::move(now);
            return seen >= pictures;
        });
    }

    Display* display_ = nullptr;
    std::string dir_;
    pid_t child_ = 0;
};

TEST_F(FirstLightWindow, KeysReachTheRunningGameItsFramesChangeAndClosingEndsWithZero) {
    const Window window = Start({"-nointro", "-win", "-SW", "sample.qmn"});
    ASSERT_NE(window, 0u) << "the game's window never showed the mission";
    WindowFrame before = ReadWindowPicture(display_, window);
    ASSERT_FALSE(before.SingleColour());
    // Standing still, the ground below the horizon stays nearly as it is (the hovering craft
    // bobs a little).
    ASSERT_TRUE(RunOn(window, 5));
    const double still = ShareDiffering(before, ReadWindowPicture(display_, window), 16, 0.55, 0.7);
    EXPECT_LT(still, 0.08);
    RecordProperty("still", std::to_string(still));
    // The thrust key drives the tank ahead: the textured ground below the horizon slides by.
    WindowFrame driven;
    EXPECT_TRUE(HoldUntil(window, XK_q, "the ground below the horizon to slide by with the thrust key held", [&] {
        driven = ReadWindowPicture(display_, window);
        return ShareDiffering(before, driven, 16, 0.55, 0.7) > 0.2;
    })) << "the ground did not move: " << ShareDiffering(before, driven, 16, 0.55, 0.7);
    EXPECT_FALSE(driven.SingleColour());
    SavePicture(driven, "firstlight_driven.ppm");
    // The chase-view key moves the camera behind the tank: the picture changes.
    before = ReadWindowPicture(display_, window);
    WindowFrame after;
    EXPECT_TRUE(HoldUntil(window, XK_F4, "the picture to change with the chase-view key", [&] {
        after = ReadWindowPicture(display_, window);
        return ShareDiffering(before, after, 16) > 0.05;
    }));
    EXPECT_FALSE(after.SingleColour());
    EXPECT_EQ(Close(window), 0);
}

// The hardware driver's first view of the mission shows the same scene as the software driver's,
// compared by the mean colour of each 16 x 16 block: every block of sky, clouds, backdrop,
// terrain and the head-up display agrees within 24 in each channel. Filtered texels, colours at
// four or five bits a channel and edges rounded a pixel apart on the hardware stay well inside
// that; a region in the wrong colour (hills in the sky's blue, dimmed display text), a missing
// one (grass tufts) or dark fringes round keyed images do not. The ground also meets the sky on
// the same row (within 2% of the height) and the band below the horizon (rows 55% to 70%) is
// grass in both, nine pixels in ten. Both runs show one game state (one seed, a virtual clock,
// the game held at the same frame), so clouds and craft stand where they stood in the other.
// Both pictures are saved beside the test.
constexpr int kBlockTolerance = 24;

TEST_F(FirstLightWindow, TheHardwareDriverShowsTheSameSceneAsTheSoftwareDriver) {
    std::string failed;
    const WindowFrame software = HeldPicture("-SW", 60, &failed);
    ASSERT_FALSE(software.pixels.empty()) << failed;
    const WindowFrame hardware = HeldPicture("-D3D", 60, &failed);
    ASSERT_FALSE(hardware.pixels.empty()) << failed;
    SavePicture(software, "firstlight_software.ppm");
    SavePicture(hardware, "firstlight_hardware.ppm");
    ASSERT_EQ(software.width, hardware.width);
    ASSERT_EQ(software.height, hardware.height);
    const int softwareTop = GroundTop(software), hardwareTop = GroundTop(hardware);
    ASSERT_GT(softwareTop, 0);
    EXPECT_LE(std::abs(softwareTop - hardwareTop), software.height / 50) << softwareTop << " " << hardwareTop;
    EXPECT_GT(ShareGreen(software, 0.55, 0.7), 0.9);
    EXPECT_GT(ShareGreen(hardware, 0.55, 0.7), 0.9);
    const auto blocks = DifferingBlocks(
        software.width, software.height, [&](int x, int y) { return software.pixels[size_t(y) * software.width + x]; },
        [&](int x, int y) { return hardware.pixels[size_t(y) * hardware.width + x]; }, kBlockTolerance);
    EXPECT_TRUE(blocks.empty()) << blocks.size() << " blocks differ:" << DescribeBlocks(blocks);
    RecordProperty("differing_blocks", static_cast<int>(blocks.size()));
}

}  // namespace
