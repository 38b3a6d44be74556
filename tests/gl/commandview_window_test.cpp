// The real game on the base map in a window, software and hardware: the command view's key
// (F10, from an event script at a fixed frame) turns the view down onto team 1's base, which is
// drawn whole (recycler building, scavengers, armory, the rig and the player's tank), not just
// the markers of its units. The held frames are pinned after looking at them. The same runs
// show the frames presented at most at the display's rate.
#include <gtest/gtest.h>
// X11 defines macros (None, Bool, Status) that clash with gtest: include it after.
#include "gl_support.h"
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "content.h"
#include "support/sample_world.h"

namespace {

struct HeldRun {
    WindowPicture picture;
    long presents = 0;
    double span = 0.0;
    int rate = 0;
};

// base.qmn in a window with the driver's switch, F10 at frame 40, held at frame 60.
HeldRun RunHeld(const char* driver) {
    HeldRun result;
    Display* display = OpenTestDisplay();
    EXPECT_NE(display, nullptr) << "needs a display (run under xvfb-run)";
    if (!display) return result;
    char pattern[] = "/tmp/gvgl-commandview-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    std::string error;
    EXPECT_TRUE(SampleWorld_CopyTo(dir, &error)) << error;
    std::ofstream(dir + "/events.txt") << "40 keydown F10\n41 keyup F10\n";
    const std::string trace = dir + "/trace.txt";
    pid_t child = 0;
    {
        HeldFrameEnvironment held(60);
        setenv("GRAVENHOLT_EVENTS", (dir + "/events.txt").c_str(), 1);
        child = StartGravenholt(dir, {"-nointro", "-win", driver, "base.qmn"}, trace);
        unsetenv("GRAVENHOLT_EVENTS");
    }
    const Window window = WaitForGameWindow(display, child, [](Window) { return true; });
    EXPECT_NE(window, 0u) << "the game's window never showed";
    const bool held = window && WaitForHeldFrame(trace, kStageLimit);
    EXPECT_TRUE(held) << "the game never held its frame";
    if (held) result.picture = ReadWindowPicture(display, window);
    if (window) SendWindowClose(display, window);
    int status = 0;
    if (!WaitForExit(child, &status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    XCloseDisplay(display);
    // "gravenholt: holding frame 60 (P presents in T ms, at most R a second)"
    if (FILE* in = std::fopen(trace.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, in)) {
            long frame = 0;
            if (std::sscanf(line, "gravenholt: holding frame %ld (%ld presents in %lf ms, at most %d a second)", &frame,
                            &result.presents, &result.span, &result.rate) == 4)
                break;
        }
        std::fclose(in);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return result;
}

// Many presents, none faster than the display's rate.
void ExpectPacedPresents(const HeldRun& run) {
    EXPECT_GE(run.presents, 60);
    EXPECT_GT(run.rate, 0);
    ASSERT_GT(run.span, 0.0);
    const double perSecond = double(run.presents - 1) * 1000.0 / run.span;
    EXPECT_LE(perSecond, run.rate * 1.02) << run.presents << " presents in " << run.span << " ms";
}

TEST(CommandViewWindow, TheSoftwareDriversCommandViewDrawsTeamOnesBase) {
    const HeldRun run = RunHeld("-SW");
    ASSERT_FALSE(run.picture.pixels.empty());
    ASSERT_EQ(run.picture.width, 640);
    ASSERT_EQ(run.picture.height, 480);
    SavePicture(run.picture, "commandview_software.ppm");
    ExpectPacedPresents(run);
    // Pinned after looking at it: the ground from above, the four geysers in a row across the top
    // with the recycler building on the second (its smoke and "0.33" over it), the armory on the
    // third, a scavenger driving out between them, the player's tank in the middle under the
    // cursor, the rig at the left edge, the radar at the bottom left and the menu's column; the
    // base site's dirt in its own brown and the grass green along the bottom edge; pinned again
    // when the start scrap came to a tenth (the counter at 25), and when the selected tank was
    // named over its marker ("HOVER TANK"), and when the craft took their side's paint (team
    // one's slate blue) and the palette its dark greys; and when the cockpit's dashboard became
    // a part of its own (the player's tank slate blue, no longer the dashboard's grey); and when
    // the american paint turned a clear azure (team one's craft lighter on the dirt).
    EXPECT_EQ(Fnv1a64(run.picture), 0x80c22f5cd9f308ecull) << "look at commandview_software.ppm";
}

TEST(CommandViewWindow, TheHardwareDriversCommandViewDrawsTeamOnesBase) {
    const HeldRun run = RunHeld("-D3D");
    ASSERT_FALSE(run.picture.pixels.empty());
    ASSERT_EQ(run.picture.width, 640);
    ASSERT_EQ(run.picture.height, 480);
    SavePicture(run.picture, "commandview_hardware.ppm");
    ExpectPacedPresents(run);
    // Pinned after looking at it: the same base through the hardware driver, the ground
    // textured (dirt, and the grass along the bottom edge), the smoke in dark puffs; pinned again
    // when the start scrap came to a tenth (the counter at 25), and when the selected tank was
    // named over its marker ("HOVER TANK"), and when the craft took their side's paint (team
    // one's slate blue), and when the cockpit's dashboard became a part of its own (the player's
    // tank slate blue, no longer the dashboard's grey), and when the american paint turned a
    // clear azure (team one's craft lighter on the dirt).
    EXPECT_EQ(Fnv1a64(run.picture), 0x7cadd4852f2f86f7ull) << "look at commandview_hardware.ppm";
}

}  // namespace
