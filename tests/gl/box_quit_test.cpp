// A quit signal ends the game while the system's message box is up, and nothing the game started
// for the box outlives it. The window library draws its X11 box from a child process of its own;
// killed outright, the game must not leave that child showing the box.
#include <gtest/gtest.h>
// X11 defines macros (None, Bool, Status) that clash with gtest: include it after.
#include "gl_support.h"

#include <dirent.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/exitcodes.h"
#include "support/sample_world.h"

namespace fs = std::filesystem;

namespace {

// The box asks the X server for a medium, normal-width font of 12 points. A bare Xvfb has none
// (only its built-in "fixed", which is semi-condensed), and then the box does not open at all. A
// font of hollow boxes, written here, stands in for the system's: its name is all the box asks.
class BoxFontOnTheServer {
public:
    BoxFontOnTheServer(Display* display, const std::string& dir) : display_(display) {
        const char* name = "-gravenholt-box-medium-r-normal--12-120-75-75-c-80-iso10646-1";
        fs::create_directories(dir);
        std::ofstream font(dir + "/box.bdf");
        font << "STARTFONT 2.1\nFONT " << name << "\nSIZE 12 75 75\nFONTBOUNDINGBOX 8 12 0 -2\n"
             << "STARTPROPERTIES 2\nFONT_ASCENT 10\nFONT_DESCENT 2\nENDPROPERTIES\nCHARS 95\n";
        for (int c = 32; c < 127; ++c) {
            font << "STARTCHAR c" << c << "\nENCODING " << c << "\nSWIDTH 666 0\nDWIDTH 8 0\nBBX 8 12 0 -2\nBITMAP\n";
            for (int row = 0; row < 12; ++row) font << (c == ' ' ? "00" : row == 0 || row == 11 ? "FF" : "81") << "\n";
            font << "ENDCHAR\n";
        }
        font << "ENDFONT\n";
        std::ofstream(dir + "/fonts.dir") << "1\nbox.bdf " << name << "\n";
        old_ = XGetFontPath(display_, &count_);
        std::vector<char*> path(old_, old_ + count_);
        const std::string added = dir + "/";
        path.push_back(const_cast<char*>(added.c_str()));
        XSetFontPath(display_, path.data(), static_cast<int>(path.size()));
        XSync(display_, False);
    }
    ~BoxFontOnTheServer() {
        XSetFontPath(display_, old_, count_);
        XSync(display_, False);
        XFreeFontPath(old_);
    }
    BoxFontOnTheServer(const BoxFontOnTheServer&) = delete;
    BoxFontOnTheServer& operator=(const BoxFontOnTheServer&) = delete;

private:
    Display* display_;
    char** old_ = nullptr;
    int count_ = 0;
};

// The field after the command's closing parenthesis in /proc/PID/stat: the state, then the parent.
bool ReadStat(pid_t pid, char* state, pid_t* parent) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    long ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", state, &ppid) != 2) return false;
    *parent = static_cast<pid_t>(ppid);
    return true;
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        char state = 0;
        pid_t parent = 0;
        if (*end == '\0' && id > 0 && ReadStat(static_cast<pid_t>(id), &state, &parent) && parent == pid)
            children.push_back(static_cast<pid_t>(id));
    }
    closedir(proc);
    return children;
}

// Gone, or dead and only waiting for whoever took it over to collect its status.
bool Ended(pid_t pid) {
    char state = 0;
    pid_t parent = 0;
    return !ReadStat(pid, &state, &parent) || state == 'Z' || state == 'X';
}

// The box in view: a window of the box's caption that is not the game's own window (which it
// makes, unmapped, before it looks for its files). The box carries the id of the process that
// draws it, if any. The display tests run one at a time.
Window FindBox(Display* display, pid_t game, const char* caption) {
    return FindWindow(display, DefaultRootWindow(display), [&](Window window) {
        XWindowAttributes attributes{};
        return WindowName(display, window) == caption && !WindowBelongsTo(display, window, game) &&
               XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    });
}

// The waits end as soon as the game and its children are gone (a twentieth of a second after the
// signal, over a second for a warning, whose game goes on to end its mission start first); the
// limit only says when a stuck run is given up, far above that on a busy machine.
constexpr std::chrono::seconds kGiveUp{30};

TEST(GlBoxQuit, AQuitSignalEndsTheGameAndTheBoxsChildWhileTheBoxIsUp) {
    Display* display = OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs a display (run under xvfb-run)";
    char pattern[] = "/tmp/gvglboxquit-XXXXXX";
    const std::string top = mkdtemp(pattern);
    // Taken off the server again before the display closes.
    auto font = std::make_unique<BoxFontOnTheServer>(display, top + "/font");
    // The sample world with a key map that names a device no machine has: the mission's start
    // warns of it in a box (OK goes on without the device, Cancel ends the mission).
    const std::string world = top + "/world";
    std::string error;
    ASSERT_TRUE(SampleWorld_CopyTo(world, &error)) << error;
    {
        std::ifstream in(world + "/input.map");
        std::string keys((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t block = keys.find("weapon_fire {");
        ASSERT_NE(block, std::string::npos);
        keys.insert(block + std::strlen("weapon_fire {"), "\n\t+ gamepad9 Button1");
        std::ofstream(world + "/input.map", std::ios::binary | std::ios::trunc) << keys;
    }

    const struct {
        const char* name;
        bool warning;  // the key map's warning; else the start's failure in an empty data root
        int signal;
        bool exits;  // false: killed by the signal itself
        int code;
    } cases[] = {
        // The start's failure: once its box is closed, the game ends with that failure's code.
        {"the start's failure, SIGTERM", false, SIGTERM, true, kExitDataFiles},
        {"the start's failure, SIGINT", false, SIGINT, true, kExitDataFiles},
        {"the start's failure, SIGKILL", false, SIGKILL, false, 0},
        // The warning's box gives OK, and the game goes on to end as the signal asks.
        {"the key map's warning, SIGTERM", true, SIGTERM, true, kExitNormal},
        {"the key map's warning, SIGKILL", true, SIGKILL, false, 0},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = top + "/run" + std::to_string(++run);
        if (c.warning) {
            fs::copy(world, dir, fs::copy_options::recursive);
        } else {
            fs::create_directories(dir);
        }
        const std::string err = dir + "/stderr.txt";
        std::vector<const char*> switches{"-nointro"};
        if (c.warning) switches.push_back("sample.qmn");
        const pid_t game = StartGravenholt(dir, switches, err);
        ASSERT_GT(game, 0);
        const char* caption = c.warning ? "Gravenholt Error" : "Gravenholt";
        ASSERT_TRUE(WaitForStage(game, std::string("the box captioned ") + caption,
                                 [&] { return FindBox(display, game, caption) != 0; }));
        const std::vector<pid_t> children = ChildrenOf(game);
        std::printf("note: %s: the game has %zu child process(es) while its box is up\n", c.name, children.size());

        const auto sent = std::chrono::steady_clock::now();
        kill(game, c.signal);
        int status = 0;
        const bool ended = WaitForExit(game, &status, kGiveUp);
        const bool childrenEnded = Eventually(
            [&] {
                for (pid_t child : children)
                    if (!Ended(child)) return false;
                return true;
            },
            kGiveUp);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        std::printf("note: %s: the game and its children ended %.2f s after the signal\n", c.name, seconds);
        if (!ended) {
            kill(game, SIGKILL);
            waitpid(game, &status, 0);
        }
        for (pid_t child : children)
            if (!Ended(child)) kill(child, SIGKILL);
        ASSERT_TRUE(ended) << "the signal did not end the game while its box was up";
        EXPECT_TRUE(childrenEnded) << "a child of the game outlived it";
        if (c.exits) {
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
            EXPECT_EQ(WEXITSTATUS(status), c.code & 0xFF);
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }
        // The box is gone from the screen with its process.
        EXPECT_TRUE(Eventually([&] { return FindBox(display, game, caption) == 0; },
                               kGiveUp));
    }
    font.reset();
    XCloseDisplay(display);
    fs::remove_all(top);
}

}  // namespace
