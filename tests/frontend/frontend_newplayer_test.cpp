// A new player's first command on a machine without a display: the game as ./run.sh starts it
// once built (scripts/play) runs headless, shows the intro and then the main menu, and ends by
// itself with exit code 0, its last frame the main menu.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "menu_screens.h"
#include "support/app_fixture.h"

namespace {

class FrontEndNewPlayerTest : public AppFixture {};

// A binary PPM ("P6", 8 bits a channel) as 0x00RRGGBB pixels; empty when it is not one.
std::vector<uint32_t> ReadPpm(const std::string& path, int* width, int* height) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    if (!(in >> magic >> *width >> *height >> max) || magic != "P6" || max != 255) return {};
    in.get();
    std::vector<uint32_t> pixels(size_t(*width) * size_t(*height));
    for (uint32_t& p : pixels) {
        unsigned char rgb[3];
        if (!in.read(reinterpret_cast<char*>(rgb), 3)) return {};
        p = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }
    return pixels;
}

TEST_F(FrontEndNewPlayerTest, WithoutADisplayThePlayScriptEndsByItselfOnTheMainMenu) {
    const std::string shot = profileDir + "/last.ppm";
    const pid_t child = fork();
    if (child == 0) {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) _exit(89);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet < 0 || dup2(quiet, 1) < 0) _exit(92);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("GRAVENHOLT_HEADLESS");
        // The script keeps a limit that is set (its own is 300): the intro and the menu's first
        // frames are enough here.
        setenv("GRAVENHOLT_HEADLESS_FRAMES", "120", 1);
        setenv("GRAVENHOLT_PROFILE", profileDir.c_str(), 1);
        setenv("GRAVENHOLT_HEADLESS_SHOT", shot.c_str(), 1);
        setenv("GRAVENHOLT_FRAME_MS", "33", 1);  // the virtual clock: the run takes no real 10 s
        setenv("GRAVENHOLT_SEED", "1", 1);
        const std::string script = GV_SOURCE_DIR "/scripts/play";
        const std::string data = profileDir + "/data";
        execl(script.c_str(), script.c_str(), GRAVENHOLT_EXE, data.c_str(), static_cast<char*>(nullptr));
        _exit(91);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    int width = 0, height = 0;
    const std::vector<uint32_t> last = ReadPpm(shot, &width, &height);
    ASSERT_EQ(width, 640) << "no last frame written";
    ASSERT_EQ(height, 480);
    // The menu's picture shows wherever its buttons and its strip's clip do not cover it.
    const content::RgbPicture menu = content::MenuScreenPicture("main");
    size_t compared = 0, same = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (y >= 203 && y < 278 && x >= 42 && x < 600) continue;
            const size_t i = size_t(y) * 640 + size_t(x);
            ++compared;
            same += last[i] == menu.pixels[i];
        }
    EXPECT_GT(double(same) / double(compared), 0.6) << same << " of " << compared;
}

}  // namespace
