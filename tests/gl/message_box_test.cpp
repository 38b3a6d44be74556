// An error that ends the program reaches the player even when the system's message box cannot
// open: on an X server without the core fonts the box fails (Xvfb as the tests run it), and the
// text must still stand on standard error before the program ends with its code. Where the box
// does open (a display with the fonts), it is answered as a player would, and the same holds.
#include <gtest/gtest.h>
// X11 defines macros (None, Bool, Status) that clash with gtest: include it after.
#include "gl_support.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "content.h"
#include "support/sample_world.h"
#include "core/exitcodes.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(GlMessageBox, AFatalErrorWhoseBoxCannotOpenStillPrintsItsTextAndEndsWithItsCode) {
    Display* display = OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs a display (run under xvfb-run)";
    char pattern[] = "/tmp/gvglbox-XXXXXX";
    const std::string top = mkdtemp(pattern);
    const std::string world = top + "/world";
    std::string error;
    ASSERT_TRUE(SampleWorld_CopyTo(world, &error)) << error;

    const struct {
        const char* name;
        const char* damaged;  // a file of the world written over with garbage, or none
        const char* mission;
        int code;
        const char* line;
    } cases[] = {
        {"a mission that is not there", nullptr, "nothere.qmn", kExitLoadFailed,
         "gravenholt: Gravenholt Error: Failed to load the map \"nothere\" of 'nothere.qmn'"},
        {"a damaged model: the fatal error box", "addon/gvtank.vdf", "sample.qmn", kExitFatal, "gvtank.vdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = top + "/case";
        fs::remove_all(dir);
        fs::copy(world, dir, fs::copy_options::recursive);
        if (c.damaged) std::ofstream(dir + "/" + c.damaged, std::ios::binary) << std::string(3000, '\x5a');
        const std::string err = dir + "/stderr.txt";
        const pid_t child = StartGravenholt(dir, {"-nointro", c.mission}, err);
        ASSERT_GT(child, 0);
        int status = 0;
        bool boxOpened = false;
        const bool ended = Eventually([&] {
            if (waitpid(child, &status, WNOHANG) == child) return true;
            // The box is found by its name alone: the window library may show it from a process
            // of its own, whose id the box then carries. The display tests run one at a time.
            if (Window box = FindByName(display, DefaultRootWindow(display), "Gravenholt Error")) {
                // Answered as a player answers it, with Enter on its default button: OK, for a
                // warning (whose Cancel would end the game as cancelled) as for an error.
                boxOpened = true;
                XRaiseWindow(display, box);
                XSetInputFocus(display, box, RevertToParent, CurrentTime);
                const KeyCode enter = XKeysymToKeycode(display, XK_Return);
                XTestFakeKeyEvent(display, enter, True, CurrentTime);
                XTestFakeKeyEvent(display, enter, False, CurrentTime);
                XFlush(display);
            }
            return false;
        });
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        ASSERT_TRUE(ended) << "the game did not end";
        std::printf("note: %s: the message box %s\n", c.name, boxOpened ? "opened and was closed" : "did not open");
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        const std::string text = ReadAll(err);
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        // Without a sound card (as under Xvfb here) the game says so once; the sound libraries'
        // own complaints stay off the terminal.
        EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
        EXPECT_EQ(text.find("AL lib:"), std::string::npos) << text;
        const size_t silent = text.find("the game runs silent");
        if (silent != std::string::npos) { EXPECT_EQ(text.find("the game runs silent", silent + 1), std::string::npos); }
    }
    XCloseDisplay(display);
    fs::remove_all(top);
}

}  // namespace
