// The real game on the base map in a window: two seconds in, the frame it holds shows team 1's
// recycler deployed on the geyser ahead of the player's tank, building, its build-effect smoke
// rising from its vents and the fraction left of its build floating over its door.
#include <gtest/gtest.h>
// X11 defines macros (None, Bool, Status) that clash with gtest: include it after.
#include "gl_support.h"
#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "content.h"
#include "support/sample_world.h"

namespace {

// The share of pixels in the box (fractions of the picture) that are a mid grey, as the smoke's
// puffs are and the grass, the dirt, the recycler's hull and the objective panel's dark
// translucent box over the backdrop (a grey of 48) are not.
double ShareGrey(const WindowPicture& picture, double x0, double y0, double x1, double y1) {
    size_t grey = 0, all = 0;
    for (int y = int(picture.height * y0); y < int(picture.height * y1); ++y)
        for (int x = int(picture.width * x0); x < int(picture.width * x1); ++x, ++all) {
            const Rgb p = picture.At(x, y);
            grey += std::abs(p.r - p.g) < 12 && std::abs(p.g - p.b) < 12 && p.r > 56 && p.r < 200;
        }
    return all ? double(grey) / double(all) : 0.0;
}

TEST(BaseProducersWindow, TheRecyclerBuildingAheadShowsItsSmokeAndItsFraction) {
    Display* display = OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs a display (run under xvfb-run)";
    char pattern[] = "/tmp/gvgl-producers-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    std::string error;
    ASSERT_TRUE(SampleWorld_CopyTo(dir, &error)) << error;

    const std::string trace = dir + "/trace.txt";
    WindowPicture picture;
    pid_t child = 0;
    {
        HeldFrameEnvironment held(60);
        child = StartGravenholt(dir, {"-nointro", "-win", "-SW", "base.qmn"}, trace);
    }
    ASSERT_GT(child, 0);
    const Window window = WaitForGameWindow(display, child, [](Window) { return true; });
    EXPECT_NE(window, 0u) << "the game's window never showed";
    const bool held = window && WaitForHeldFrame(trace, kStageLimit);
    EXPECT_TRUE(held) << "the game never held its frame";
    if (held) picture = ReadWindowPicture(display, window);
    if (window) SendWindowClose(display, window);
    int status = 0;
    if (!WaitForExit(child, &status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    XCloseDisplay(display);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    ASSERT_FALSE(picture.pixels.empty());
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    SavePicture(picture, "base_producers.ppm");

    // The smoke stands over the recycler in the middle of the view, not in the sky to its right
    // at the same height (above the objective's box, which covers the backdrop there and blends
    // to a grey over the pale horizon).
    EXPECT_GT(ShareGrey(picture, 0.53, 0.30, 0.64, 0.48), 0.3) << "the build effect's smoke";
    EXPECT_LT(ShareGrey(picture, 0.72, 0.30, 0.95, 0.36), 0.05) << "the sky to the right";
    // Pinned after viewing it: the recycler, two columns of smoke over its vents, "0.33" below it,
    // the command menu's column at the top left; pinned again when the ground ahead, with nobody
    // selected, offered no order; when the scavengers came out to the field and the rig joined
    // the menu's rows; when the map's objective showed at the right edge; when team 2 kept a
    // second tank and its planner began sending its squads; and when team 1 lost its factory to
    // the player's building (the menu's factory row grey, the scrap at 25); when the map's
    // ground kept its dirt and grass colours under the high sun; when the objective grew to
    // name what wins and loses; and when the hull and ammunition gauges showed the craft's values
    // from the first frame.
    // Re-pinned after looking once the sight was drawn where the selected weapon's rounds go,
    // not low on the craft's front; and when the craft took their side's paint (the recycler
    // slate blue) and the palette its dark greys; and when the sides' paints turned bright (the
    // recycler a clear azure) and the horizon's backdrop pale (a sand ridge).
    EXPECT_EQ(Fnv1a64(picture), 0xef5c4cf7e733a01bull) << "look at base_producers.ppm";
}

}  // namespace
