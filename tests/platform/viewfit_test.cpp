// Where the game's pixels sit in a window larger (or smaller) than the game asked for, and where a
// pointer in that window lands in the game's pixels.
#include <gtest/gtest.h>

#include "platform/viewfit.h"

namespace {

TEST(ViewFitTest, OpeningScaleIsTheLargestWholeMultipleTheUsableAreaHoldsUnlessThePlayerChoseLess) {
    struct Case {
        int usableW, usableH, gameW, gameH, preferred, expected;
    } cases[] = {
        {1280, 1024, 640, 480, 0, 2},  // 1280 x 960 fits; 3x would need 1440 rows
        {1280, 1000, 640, 480, 0, 2},  // a panel takes rows: 960 still fits
        {1280, 950, 640, 480, 0, 1},   // ... and now it does not
        {1920, 1080, 640, 480, 0, 2},  // the height decides
        {2560, 1440, 640, 480, 0, 3},
        {3840, 2160, 640, 480, 0, 4},
        {800, 600, 640, 480, 0, 1},
        {600, 400, 640, 480, 0, 1},    // smaller than the game: never below 1
        {1024, 768, 1024, 768, 0, 1},  // a mission mode as large as the desktop
        {3840, 2160, 640, 480, 2, 2},  // the player's scale
        {1280, 1024, 640, 480, 5, 2},  // ... but never past the desktop
        {0, 0, 640, 480, 0, 1},        // a desktop that reports nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(Plat_OpeningScale(c.usableW, c.usableH, c.gameW, c.gameH, c.preferred), c.expected)
            << c.usableW << "x" << c.usableH << " preferring " << c.preferred;
}

TEST(ViewFitTest, FrameSitsAtAWholeMultipleCentredAndShrinksWithItsShapeWhenTheWindowIsSmaller) {
    struct Case {
        int windowW, windowH, frameW, frameH;
        PlatViewRect expected;
    } cases[] = {
        {640, 480, 640, 480, {0, 0, 640, 480}},
        {1280, 960, 640, 480, {0, 0, 1280, 960}},
        {1280, 1024, 640, 480, {0, 32, 1280, 960}},   // bars above and below
        {1000, 700, 640, 480, {180, 110, 640, 480}},  // between 1x and 2x: 1x, never a blurred 1.46x
        {2000, 960, 640, 480, {360, 0, 1280, 960}},   // bars left and right
        {320, 480, 640, 480, {0, 120, 320, 240}},     // narrower than the frame
        {640, 240, 640, 480, {160, 0, 320, 240}},     // lower than the frame
        {0, 480, 640, 480, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const PlatViewRect got = Plat_PlaceFrame(c.windowW, c.windowH, c.frameW, c.frameH);
        EXPECT_EQ(got.x, c.expected.x) << c.windowW << "x" << c.windowH;
        EXPECT_EQ(got.y, c.expected.y) << c.windowW << "x" << c.windowH;
        EXPECT_EQ(got.width, c.expected.width) << c.windowW << "x" << c.windowH;
        EXPECT_EQ(got.height, c.expected.height) << c.windowW << "x" << c.windowH;
    }
}

TEST(ViewFitTest, PointerLandsOnTheGamePixelItCoversAndABarLiesOutsideTheFrame) {
    // 640 x 480 at 2x in a 1280 x 1024 window: rows 32..991 show the frame.
    const PlatViewRect place = Plat_PlaceFrame(1280, 1024, 640, 480);
    struct Case {
        int wx, wy, fx, fy;
    } cases[] = {
        {0, 32, 0, 0},          // the frame's first pixel
        {1, 33, 0, 0},          // both window pixels of a scaled one
        {2, 34, 1, 1},
        {1279, 991, 639, 479},  // its last
        {640, 512, 320, 240},   // the middle
        {0, 31, 0, -1},         // the bar above: outside, not row 0
        {0, 0, 0, -16},
        {0, 992, 0, 480},       // the bar below
        {-3, 32, -2, 0},        // left of the window (a held button dragged out)
    };
    for (const Case& c : cases) {
        int fx = 99, fy = 99;
        Plat_WindowToFrame(place, 640, 480, c.wx, c.wy, &fx, &fy);
        EXPECT_EQ(fx, c.fx) << c.wx << "," << c.wy;
        EXPECT_EQ(fy, c.fy) << c.wx << "," << c.wy;
    }
}

TEST(ViewFitTest, GamePixelPlacedInTheWindowComesBackAsTheSamePixelAtEveryScale) {
    const struct {
        int windowW, windowH;
    } windows[] = {{640, 480}, {1280, 1024}, {1000, 700}, {1920, 1080}, {320, 300}};
    const int points[][2] = {{0, 0}, {639, 479}, {320, 240}, {17, 463}};
    for (const auto& w : windows) {
        const PlatViewRect place = Plat_PlaceFrame(w.windowW, w.windowH, 640, 480);
        for (const auto& p : points) {
            int wx = 0, wy = 0, fx = -1, fy = -1;
            Plat_FrameToWindow(place, 640, 480, p[0], p[1], &wx, &wy);
            EXPECT_GE(wx, place.x);
            EXPECT_LT(wx, place.x + place.width);
            Plat_WindowToFrame(place, 640, 480, wx, wy, &fx, &fy);
            // A shrunk frame shows fewer pixels than it has: the point comes back to its neighbour.
            const int slack = place.width < 640 ? 1 : 0;
            EXPECT_NEAR(fx, p[0], slack) << w.windowW << "x" << w.windowH;
            EXPECT_NEAR(fy, p[1], slack) << w.windowW << "x" << w.windowH;
        }
    }
}

}  // namespace
