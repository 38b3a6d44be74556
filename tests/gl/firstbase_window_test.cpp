// The base map in the real game's window, keys sent through the X server: the recycler's row key
// turns the menu's column to the recycler's commands, the command view's key (F10) turns the
// cockpit's view into the ground seen from above, and closing the window ends the game with 0.
// The three pictures are kept beside the test for a look.
#include <gtest/gtest.h>
// X11 defines macros (None, Bool, Status) that clash with gtest: include it after.
#include "gl_support.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <string>
#include <vector>

#include "content.h"
#include "support/sample_world.h"

namespace {

// The world's view right of the menu's column, above the radar and status panels, and its
// upper part (the sky in the cockpit's view).
constexpr WindowArea kWorld{300, 400, 1000, 700};
constexpr WindowArea kTop{300, 20, 1000, 300};

void PressKey(Display* display, Window window, KeySym key) {
    const KeyCode code = XKeysymToKeycode(display, key);
    ASSERT_NE(code, 0);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

TEST(GlFirstBase, TheRowKeyTheCommandViewKeyAndTheCloseOfTheWindow) {
    Display* display = OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs a display (run under xvfb-run)";
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor)) << "needs the X test extension";
    char pattern[] = "/tmp/gvgl-firstbase-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    std::string failure;
    ASSERT_TRUE(SampleWorld_CopyTo(dir, &failure)) << failure;
    const pid_t child = StartGravenholt(dir, {"-nointro", "-win", "-SW", "base.qmn"});
    Window window = WaitForGameWindow(
        display, child,
        [&](Window w) { return AreaIsDrawn(display, w, kMenuColumn); },
        std::chrono::seconds(90));
    ASSERT_NE(window, 0u) << "the game's window never showed the menu";
    const std::vector<uint32_t> column = ReadArea(display, window, kMenuColumn);
    SavePicture(ReadWindowPicture(display, window), (dir + "/cockpit.ppm").c_str());

    PressKey(display, window, XK_5);
    EXPECT_TRUE(Eventually([&] { return ReadArea(display, window, kMenuColumn) != column; }, std::chrono::seconds(60)))
        << "the recycler's row key left the column as it was";
    SavePicture(ReadWindowPicture(display, window), (dir + "/menu.ppm").c_str());

    // The cockpit's view shows sky above the horizon; the command view looks down on the ground
    // and shows none, and no lines on black either.
    auto skyShare = [&] {
        const std::vector<uint32_t> top = ReadArea(display, window, kTop);
        size_t sky = 0;
        for (uint32_t p : top) sky += int(p & 0xff) > int((p >> 16) & 0xff) + 100;
        return top.empty() ? 1.0 : double(sky) / double(top.size());
    };
    EXPECT_GT(skyShare(), 0.3) << "the cockpit's view shows the sky";
    PressKey(display, window, XK_F10);
    EXPECT_TRUE(Eventually([&] { return skyShare() < 0.02; }, std::chrono::seconds(60)))
        << "F10 did not turn the view down to the ground";
    const std::vector<uint32_t> above = ReadArea(display, window, kWorld);
    size_t black = 0;
    for (uint32_t p : above) black += (p & 0xffffffu) == 0;
    EXPECT_LT(black * 10, above.size()) << black << " of " << above.size() << " pixels black";
    SavePicture(ReadWindowPicture(display, window), (dir + "/commandview.ppm").c_str());
    std::printf("pictures in %s\n", dir.c_str());

    SendWindowClose(display, window);
    int status = 0;
    EXPECT_TRUE(WaitForExit(child, &status, std::chrono::seconds(60))) << "the game did not end when closed";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    XCloseDisplay(display);
}

}  // namespace
