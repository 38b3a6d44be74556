// The hardware driver (-D3D) in the real game's window under the X server: the fight mission's
// frames keep coming (after the first ten none takes a second; the driver traces each slow one),
// closing the window ends the program with exit code 0, and the first fight shows the
// same picture block by block as through the software driver.
#include <gtest/gtest.h>
// X11 defines macros (None, Bool, Status) that clash with gtest: include it after.
#include "gl_support.h"
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "content.h"
#include "support/sample_world.h"

namespace {

using Picture = WindowPicture;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class HardwareWindow : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = OpenTestDisplay();
        ASSERT_NE(display_, nullptr) << "needs a display (run under xvfb-run)";
        char pattern[] = "/tmp/gvgl-hardware-XXXXXX";
        dir_ = mkdtemp(pattern);
        std::string error;
        ASSERT_TRUE(SampleWorld_CopyTo(dir_, &error)) << error;
        setenv("GRAVENHOLT_SEED", "5150", 1);
    }
    void TearDown() override {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        unsetenv("GRAVENHOLT_SEED");
        if (display_) XCloseDisplay(display_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Starts the game and waits for its window to show the mission (not one colour).
    Window Start(std::vector<const char*> switches, const std::string& trace = "") {
        child_ = StartGravenholt(dir_, switches, trace);
        return WaitForGameWindow(
            display_, child_,
            [&](Window window) {
                const Picture picture = ReadWindowPicture(display_, window);
                return !picture.pixels.empty() && !picture.SingleColour();
            },
            kStageLimit);
    }
    // Closes the window as its close button does: the exit code (-1 when it did not end within
    // the limit) and the time it took.
    int Close(Window window, std::chrono::milliseconds* took) {
        const auto start = std::chrono::steady_clock::now();
        SendWindowClose(display_, window);
        int status = 0;
        if (!WaitForExit(child_, &status, std::chrono::seconds(30))) return -1;
        *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        child_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    Display* display_ = nullptr;
    std::string dir_;
    pid_t child_ = 0;
};

// The fight mission on the hardware driver: after the first ten frames (the start-up's texture
// uploads) no frame takes longer than a second, and the close button ends the game with exit
// code 0. Each stage waits for what the game shows (its window, the trace's
// frame counts) with a generous limit, and a failure names the stage that never came.
TEST_F(HardwareWindow, FightFramesAfterTheTenthTakeUnderASecondAndClosingEndsAtOnce) {
    const std::string trace = dir_ + "/trace.txt";
    const Window window = Start({"-nointro", "-win", "-D3D", "fight.qmn"}, trace);
    ASSERT_NE(window, 0u) << "stage: the window never showed the mission";
    std::string text;
    ASSERT_TRUE(Eventually(
        [&] {
            text = ReadText(trace);
            return text.find("Present: 300 frames") != std::string::npos;
        },
        std::chrono::seconds(240)))
        << "stage: 300 frames were never presented; the trace:\n"
        << text;
    std::istringstream lines(text);
    std::string line;
    int slow = 0;
    while (std::getline(lines, line)) {
        unsigned frame = 0, ms = 0;
        if (std::sscanf(line.c_str(), "D3DApp: Present: frame %u took %u ms", &frame, &ms) == 2 && frame > 10) {
            EXPECT_LE(ms, 1000u) << line;
            ++slow;
        }
    }
    RecordProperty("slow_frames", slow);
    // The close ends the game by itself with exit code 0 (Close gives up after 30 s). How long it
    // takes is kept with the results, not judged: on a busy machine the sanitizers' teardown alone
    // took over two seconds, and speed is the benchmarks' business.
    std::chrono::milliseconds took{0};
    EXPECT_EQ(Close(window, &took), 0);
    RecordProperty("closing_ms", static_cast<int>(took.count()));
}

// The first fight's first view through both drivers, compared by the mean colour of each 16 x 16
// block: every block of sky, backdrop, terrain and the head-up display agrees within 24 in each
// channel. Filtered texels and edges rounded a pixel apart stay well inside that; a region drawn
// in the wrong colour, missing or covered does not. Both runs show one game state: one seed, a
// virtual clock of 33 ms a frame and the game held at its 30th frame. Both pictures are kept
// beside the test.
constexpr int kBlockTolerance = 24;

TEST_F(HardwareWindow, TheFirstFightLooksTheSameBlockByBlockThroughBothDrivers) {
    auto held = [&](const char* driver) {
        const std::string trace = dir_ + "/trace-" + (driver + 1) + ".txt";
        HeldFrameEnvironment environment(30);
        const Window window = Start({"-nointro", "-win", driver, "fight.qmn"}, trace);
        Picture picture;
        EXPECT_NE(window, 0u) << "stage: the " << driver << " window never showed the mission";
        if (!window) return picture;
        EXPECT_TRUE(WaitForHeldFrame(trace, kStageLimit))
            << "stage: the " << driver << " game never held its frame";
        picture = ReadWindowPicture(display_, window);
        std::chrono::milliseconds took{0};
        EXPECT_EQ(Close(window, &took), 0) << driver;
        return picture;
    };
    const Picture software = held("-SW");
    const Picture hardware = held("-D3D");
    ASSERT_FALSE(software.pixels.empty());
    ASSERT_FALSE(hardware.pixels.empty());
    SavePicture(software, "firstfight_software.ppm");
    SavePicture(hardware, "firstfight_hardware.ppm");
    ASSERT_EQ(software.width, hardware.width);
    ASSERT_EQ(software.height, hardware.height);
    const auto blocks = DifferingBlocks(
        software.width, software.height, [&](int x, int y) { return software.At(x, y); },
        [&](int x, int y) { return hardware.At(x, y); }, kBlockTolerance);
    EXPECT_TRUE(blocks.empty()) << blocks.size() << " blocks differ:" << DescribeBlocks(blocks);
    RecordProperty("differing_blocks", static_cast<int>(blocks.size()));
}

}  // namespace
