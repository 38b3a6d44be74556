// A new player's first command on a machine without a display: the game as ./run.sh starts it
// once built (scripts/play) runs headless, shows the intro and then the main menu, and ends by
// itself with exit code 0, its last frame the main menu.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    const std::string said = profileDir + "/stdout.txt";
    const pid_t child = fork();
    if (child == 0) {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) _exit(89);
        const int out = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 1) < 0) _exit(92);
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
    // The run says what it did, since nobody saw it.
    std::ifstream saidIn(said);
    const std::string line((std::istreambuf_iterator<char>(saidIn)), std::istreambuf_iterator<char>());
    EXPECT_EQ(line.rfind("gravenholt: ran 12", 0), 0u) << line;  // 120 frames and the closing one
    EXPECT_NE(line.find(" frames without a display and stopped on the main menu; to play in a window, "),
              std::string::npos)
        << line;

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

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs program with the arguments as a player's shell would, without a display and without
// GRAVENHOLT_PROFILE, its home's data directory under xdg; events (a file) drive it. The exit code.
int RunAsPlayer(const std::string& xdg, const std::string& events, const std::vector<std::string>& args) {
    const pid_t child = fork();
    if (child == 0) {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) _exit(89);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet < 0 || dup2(quiet, 1) < 0) _exit(92);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "GRAVENHOLT_HEADLESS", "GRAVENHOLT_PROFILE",
                                 "GRAVENHOLT_HEADLESS_SHOT", "GRAVENHOLT_HEADLESS_EVENTS"})
            unsetenv(name);
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
        setenv("GRAVENHOLT_HEADLESS_FRAMES", "150", 1);
        if (!events.empty()) setenv("GRAVENHOLT_HEADLESS_EVENTS", events.c_str(), 1);
        setenv("GRAVENHOLT_FRAME_MS", "33", 1);
        setenv("GRAVENHOLT_SEED", "1", 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(91);
    }
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// ./run.sh twice, a key rebound in the first run: the second run's fresh world does not take
// the player's binding away. The profile is the home's data directory, not the world.
TEST_F(FrontEndNewPlayerTest, AKeyReboundInOneRunIsKeptByTheNextRunOverAFreshWorld) {
    const std::string xdg = profileDir + "/xdg";
    const std::string data = profileDir + "/data";
    const std::string play = GV_SOURCE_DIR "/scripts/play";
    const std::string events = profileDir + "/rebind.txt";
    // OPTIONS, INPUT CONFIGURATION, TURN LEFT, the key O, then BACK, BACK and EXIT GAME.
    std::ofstream(events) << "10 mouseto 100 462\n11 mousedown left\n12 mouseup left\n"
                             "25 mouseto 320 358\n26 mousedown left\n27 mouseup left\n"
                             "40 mouseto 92 139\n41 mousedown left\n42 mouseup left\n"
                             "50 keydown O\n51 keyup O\n"
                             "60 mouseto 76 17\n61 mousedown left\n62 mouseup left\n"
                             "70 mouseto 76 17\n71 mousedown left\n72 mouseup left\n"
                             "80 mouseto 76 17\n81 mousedown left\n82 mouseup left\n";
    const std::string world = ReadAll(data + "/input.map");
    ASSERT_EQ(RunAsPlayer(xdg, events, {play, GRAVENHOLT_EXE, data, "-nointro"}), 0);
    const std::string profile = xdg + "/gravenholt";
    const std::string rebound = ReadAll(profile + "/input.map");
    ASSERT_NE(rebound.find("+ keyboard O"), std::string::npos) << rebound;
    EXPECT_EQ(ReadAll(data + "/input.map"), world) << "the world's key map changed";
    EXPECT_FALSE(std::filesystem::exists(data + "/QMPLYR.DEF")) << "the game wrote into the world";
    EXPECT_TRUE(std::filesystem::exists(profile + "/QMPLYR.DEF"));

    // What ./run.sh does before every start: the world written again.
    ASSERT_EQ(RunAsPlayer(xdg, "", {GVTOOL_EXE, "content", data}), 0);
    ASSERT_EQ(RunAsPlayer(xdg, "", {play, GRAVENHOLT_EXE, data, "-nointro"}), 0);
    EXPECT_EQ(ReadAll(profile + "/input.map"), rebound) << "the second run lost the rebinding";
    EXPECT_EQ(ReadAll(data + "/input.map"), world);
}

}  // namespace
