// The command menu in the real game's window on the sample mission: the recycler's row key,
// sent through the X server, selects the recycler and turns the menu's column from the unit
// categories to the recycler's commands. The column is compared before and after; both pictures
// are kept beside the test for a look.
#include <gtest/gtest.h>
// X11 defines macros (None, Bool, Status) that clash with gtest: include it after.
#include "gl_support.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "content.h"
#include "support/sample_world.h"

namespace {

TEST(GlCommandMenu, TheRecyclersRowKeyChangesTheMenuColumn) {
    Display* display = OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs a display (run under xvfb-run)";
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor)) << "needs the X test extension";
    char pattern[] = "/tmp/gvgl-cmdmenu-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    std::string failure;
    ASSERT_TRUE(SampleWorld_CopyTo(dir, &failure)) << failure;
    const pid_t child = StartGravenholt(dir, {"-nointro", "-win", "-SW", "sample.qmn"});
    Window window = WaitForGameWindow(
        display, child,
        [&](Window w) { return AreaIsDrawn(display, w, kMenuColumn); },
        std::chrono::seconds(90));
    ASSERT_NE(window, 0u) << "the game's window never showed the menu";
    const std::vector<uint32_t> before = ReadArea(display, window, kMenuColumn);
    SavePicture(ReadWindowPicture(display, window), (dir + "/before.ppm").c_str());

    const KeyCode five = XKeysymToKeycode(display, XK_5);
    ASSERT_NE(five, 0);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XTestFakeKeyEvent(display, five, True, CurrentTime);
    XTestFakeKeyEvent(display, five, False, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(Eventually([&] { return ReadArea(display, window, kMenuColumn) != before; }, std::chrono::seconds(60)))
        << "the column stayed as it was";
    SavePicture(ReadWindowPicture(display, window), (dir + "/after.ppm").c_str());
    std::printf("pictures in %s\n", dir.c_str());

    SendWindowClose(display, window);
    int status = 0;
    EXPECT_TRUE(WaitForExit(child, &status, std::chrono::seconds(60))) << "the game did not end when closed";
    XCloseDisplay(display);
}

}  // namespace
