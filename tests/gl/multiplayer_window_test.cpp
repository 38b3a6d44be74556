// Two copies of the real game on one display, each with a profile of its own and windowed, meet
// in a network game as two players would: clicks and keys through the X server (XTest) take each
// from the main menu through MULTI PLAYER, a new character typed in its popup, the connection
// set-up on TCP/IP LAN and NEXT into the lobby's room; one creates a game, picks the deathmatch map
// in its staging room and launches it once the other, who joined from the lobby's game list, shows
// ready. In play a chat line typed in the host's window starts the joiner's walkthrough, which
// destroys the joiner's craft as the host's shot would: both games print the kill message and
// both windows show it; the scoreboard key closes and opens the board of both players; Escape
// opens the host's in-game dialog; closing each window ends its game with exit code 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The content headers before X11's: its macros (None) clash with their names.
#include "content.h"
#include "menu_screens.h"
#include "shell_pictures.h"
#include "support/net_games.h"

#include "gl_support.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// The connection set-up screen of each player with its new character selected (the characters'
// list, the flag, the transports): looked at.
constexpr uint64_t kConnectionAnn = 0xe5a445dc28223394ull;
constexpr uint64_t kConnectionBob = 0x847a15dae6c0ea2cull;

// A bound for one stage on a loaded machine under the sanitizers; each wait ends on what it sees.
constexpr std::chrono::seconds kMultiplayerStage{120};

// One game's window on the screen, found by its owner process.
struct Player {
    Display* display = nullptr;
    Window window = 0;
    pid_t pid = 0;
    int index = -1;  // in the runner
    std::string name;
    int home = 0;  // where the test keeps the window: its left edge on the screen, at the top
    int x = 0, y = 0, width = 640, height = 480;

    // Where the window is now. The game places its window anew when it changes the display mode
    // (into a mission, back to the shell): it goes back beside the other game's.
    void Locate() {
        for (int tries = 0; tries < 2; ++tries) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display, window, &attributes)) return;
            Window child = 0;
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
            width = attributes.width;
            height = attributes.height;
            if (x == home && y == 0) return;
            XMoveWindow(display, window, home, 0);
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // What the screen shows of the window (read from the root window).
    WindowPicture Shot() {
        Locate();
        WindowPicture picture;
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height), AllPlanes,
                                  ZPixmap);
        if (!image) return picture;
        auto channel = [](unsigned long pixel, unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1)) mask >>= 1, ++shift;
            return mask ? int(((pixel >> shift) & mask) * 255 / mask) : 0;
        };
        picture.width = width;
        picture.height = height;
        picture.pixels.reserve(size_t(width) * size_t(height));
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                const unsigned long p = XGetPixel(image, col, row);
                picture.pixels.push_back({channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)});
            }
        XDestroyImage(image);
        return picture;
    }
    content::GameProcesses* run = nullptr;  // the game's output, read for its activation

    // The keyboard's focus on this window (the other game's window goes inactive), once the game
    // has taken it in: a click that reaches the game with the focus change is dropped by the
    // window system's library, and keys before it go to the other game.
    void Focus() {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display, &focused, &revert);
        if (focused == window) return;
        const auto activations = [&] {
            int count = 0;
            for (const std::string& line : run->Lines(index)) count += line.rfind("WM_ACTIVATEAPP: hWnd(1) wParam(1)", 0) == 0;
            return count;
        };
        const int before = activations();
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        for (int waited = 0; waited < 600 && activations() == before && !run->Ended(index); ++waited) run->Read(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A click on a point of the 640 x 480 screen, wherever the window is. The window takes the
    // keyboard's focus first, as a window manager gives it to the window clicked on; the other
    // game, if it held the pointer for its craft, lets it go once it sees its focus gone (until
    // then it pulls the pointer back to its own window's middle), so the pointer is moved until
    // it stays where it was put.
    bool Click(int px, int py) {
        Focus();
        Locate();
        const int sx = x + (px * width + width / 2) / 640, sy = y + (py * height + height / 2) / 480;
        bool placed = false;
        for (int tries = 0; tries < 100 && !placed; ++tries) {
            XTestFakeMotionEvent(display, -1, sx, sy, CurrentTime);
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            Window root = 0, child = 0;
            int rx = -1, ry = -1, wx = 0, wy = 0;
            unsigned mask = 0;
            XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
            placed = rx == sx && ry == sy;
        }
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return placed;
    }
    void Key(KeySym key, bool down) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), down ? True : False, CurrentTime);
        XSync(display, False);
    }
    void Press(KeySym key, std::initializer_list<KeySym> held = {}) {
        for (KeySym h : held) Key(h, true);
        Key(key, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Key(key, false);
        for (KeySym h : held) Key(h, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    void Type(const std::string& letters) {
        for (char c : letters) Press(XStringToKeysym(std::string(1, c).c_str()));
    }
};

bool Near(const Rgb& a, uint32_t b, int tolerance) {
    return std::abs(a.r - int((b >> 16) & 255)) <= tolerance && std::abs(a.g - int((b >> 8) & 255)) <= tolerance &&
           std::abs(a.b - int(b & 255)) <= tolerance;
}

// The share of a grid of the picture's lit points (not near black) that the window shows, the
// rows of a band left out (the main menu's clip strip): a screen of the shell is recognised by
// its backdrop wherever no widget covers it.
double ShowsLit(const WindowPicture& shot, const content::RgbPicture& picture, int skipTop = 0, int skipBottom = 0) {
    if (shot.width <= 0 || picture.width != 640) return 0.0;
    int seen = 0, same = 0;
    for (int py = 6; py < 480; py += 12)
        for (int px = 6; px < 640; px += 12) {
            if (py >= skipTop && py < skipBottom) continue;
            const uint32_t p = picture.pixels[size_t(py) * 640 + size_t(px)];
            if (Near(Rgb{0, 0, 0}, p, 24)) continue;
            ++seen;
            const int sx = (px * shot.width + shot.width / 2) / 640, sy = (py * shot.height + shot.height / 2) / 480;
            same += Near(shot.At(sx, sy), p, 12);
        }
    return seen ? double(same) / seen : 0.0;
}

// Whether two shots of one size differ within a 640 x 480 rectangle.
bool Differs(const WindowPicture& a, const WindowPicture& b, int left, int top, int right, int bottom) {
    if (a.width != b.width || a.height != b.height || a.width <= 0) return a.width != b.width || a.height != b.height;
    for (int py = top; py < bottom; ++py)
        for (int px = left; px < right; ++px) {
            const int sx = px * a.width / 640, sy = py * a.height / 480;
            if (!(a.At(sx, sy) == b.At(sx, sy))) return true;
        }
    return false;
}

// Whether a 640 x 480 rectangle of the shot holds more than one colour (a list's row is drawn).
bool Drawn(const WindowPicture& shot, int left, int top, int right, int bottom) {
    if (shot.width <= 0) return false;
    const Rgb first = shot.At(left * shot.width / 640, top * shot.height / 480);
    for (int py = top; py < bottom; ++py)
        for (int px = left; px < right; ++px)
            if (!(shot.At(px * shot.width / 640, py * shot.height / 480) == first)) return true;
    return false;
}

// A mission frame: the sky in the view's top half and ground below the horizon, wherever the
// craft looks (the window shows the shell's dark screens otherwise).
bool MissionShows(const WindowPicture& shot) {
    if (shot.width <= 0) return false;
    int sky = 0;
    for (int px = 200; px < 600; px += 40) {
        const Rgb s = shot.At(px * shot.width / 640, 110 * shot.height / 480);
        sky += s.b > 150 && s.b >= s.r;
    }
    return sky >= 5;
}

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, value);
    return text;
}

}  // namespace

// Held back: a click that arrives with a window's change of focus is sometimes dropped, and one
// run in three waited out its stage on the first MULTI PLAYER. Run it with
// --gtest_also_run_disabled_tests.
TEST(MultiplayerTwoWindows, DISABLED_TwoGamesMeetInTheLobbyPlayAKillAndEndWithZero) {
    Display* display = OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs a display (run under xvfb-run)";
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor)) << "needs the X test extension";

    NetGames games(GRAVENHOLT_EXE);
    std::string failure;
    ASSERT_TRUE(games.Prepare({"sample"}, &failure)) << failure;
    content::GameProcesses& run = games.Processes();

    Player host, joiner;
    host.name = "ann";
    joiner.name = "bob";
    // The joiner's walkthrough: once both play, a chat line "fire" from the host destroys the
    // joiner's craft as the host's shot would (aiming by mouse is no test's business).
    const std::string walk = games.ProfileDir("B") + "-walk.txt";
    std::ofstream(walk) << "until net players 2 max 600\n"
                           "until alive user max 600\n"
                           "until chat fire max 600\n"
                           "kill user by ann\n";
    const std::vector<std::pair<std::string, std::string>> display_env = {
        {"GRAVENHOLT_HEADLESS", "0"}, {"GRAVENHOLT_SEED", "5150"}, {"ALSOFT_DRIVERS", "null"}};
    auto joinerEnv = display_env;
    joinerEnv.emplace_back("GRAVENHOLT_WALKTHROUGH", walk);
    // Windowed ("-win"), as two copies on one desktop run: a full-screen game minimises itself
    // when it loses the focus and shows nothing until it has it again.
    host.index = games.Start("A", {"-win"}, &failure, display_env);
    ASSERT_GE(host.index, 0) << failure;
    joiner.index = games.Start("B", {"-win"}, &failure, joinerEnv);
    ASSERT_GE(joiner.index, 0) << failure;
    for (Player* p : {&host, &joiner}) {
        p->display = display;
        p->pid = run.Pid(p->index);
        p->run = &run;
    }

    // Each wait reads both games' output (a full pipe would stop a game) and names its stage when
    // it gives up or a game ended.
    auto stage = [&](const std::string& name, const std::function<bool()>& reached) -> ::testing::AssertionResult {
        const auto end = std::chrono::steady_clock::now() + kMultiplayerStage;
        while (std::chrono::steady_clock::now() < end) {
            run.Read(20);
            if (reached()) return ::testing::AssertionSuccess();
            for (const Player* p : {&host, &joiner})
                if (run.Ended(p->index))
                    return ::testing::AssertionFailure() << p->name << " ended while the test waited for " << name
                                                         << ":\n" << run.Tail(p->index, 30);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        // Kept beside the test (in the build directory) to look at.
        std::string where;
        for (Player* p : {&host, &joiner}) {
            std::ofstream log("multiplayer_" + p->name + ".log");
            for (const std::string& line : run.Lines(p->index)) log << line << "\n";
        }
        for (Player* p : {&host, &joiner})
            if (p->window) {
                SavePicture(p->Shot(), ("multiplayer_stuck_" + p->name + ".ppm").c_str());
                where += " " + p->name + "'s window at " + std::to_string(p->x) + "," + std::to_string(p->y);
            }
        return ::testing::AssertionFailure() << "waited " << kMultiplayerStage.count() << " s for " << name << where
                                             << "; " << host.name << ":\n" << run.Tail(host.index, 20) << joiner.name
                                             << ":\n" << run.Tail(joiner.index, 20);
    };
    auto logged = [&](const Player& p, const std::string& text) {
        for (const std::string& line : run.Lines(p.index))
            if (line.find(text) != std::string::npos) return true;
        return false;
    };

    // A click on a button that leads to another screen, until the screen shows: a click that
    // the window system's library takes for the one that gave the window its focus is dropped
    // (it comes within a few milliseconds of the focus change when the game is slow to read
    // its events), so a button that did not act is clicked again, at most three times.
    auto clickUntil = [&](Player& p, int px, int py, const std::string& name,
                          const std::function<bool()>& reached) -> ::testing::AssertionResult {
        for (int tries = 0; tries < 3; ++tries) {
            p.Click(px, py);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < end) {
                run.Read(20);
                if (reached()) return ::testing::AssertionSuccess();
            }
        }
        return stage(name, reached);
    };

    const content::RgbPicture mainMenu = content::MenuScreenPicture("main");
    const content::RgbPicture connection = content::MultiplayerBackdrop("multip1");
    const content::RgbPicture lobby = content::MultiplayerBackdrop("multi2");
    const content::RgbPicture stagingHost = content::NetDialogBackdrop("multipc");
    const content::RgbPicture stagingJoiner = content::NetDialogBackdrop("multipj");
    const content::RgbPicture dialogHost = content::NetDialogBackdrop("multipeh");
    const content::RgbPicture dialogJoiner = content::NetDialogBackdrop("multipe");
    auto showing = [&](Player& p, const content::RgbPicture& picture) {
        return ShowsLit(p.Shot(), picture, &picture == &mainMenu ? 203 : 0, &picture == &mainMenu ? 278 : 0) > 0.6;
    };

    // The windows, side by side: wherever the games opened them, the joiner's goes to the right.
    for (Player* p : {&host, &joiner}) {
        ASSERT_TRUE(stage(p->name + "'s window", [&] {
            p->window = FindByName(display, DefaultRootWindow(display), "Gravenholt", p->pid);
            XWindowAttributes attributes{};
            return p->window && XGetWindowAttributes(display, p->window, &attributes) &&
                   attributes.map_state == IsViewable && attributes.width >= 400;
        }));
    }
    // The game may still place its window as it opens: it is moved until it stays.
    joiner.home = 640;
    for (Player* p : {&host, &joiner}) {
        ASSERT_TRUE(stage(p->name + "'s main menu", [&] {
            p->Locate();
            return p->x == p->home && p->y == 0 && showing(*p, mainMenu);
        }));
    }

    // MULTI PLAYER, a new character of the player's name, NEXT on TCP/IP LAN.
    for (Player* p : {&host, &joiner}) {
        ASSERT_TRUE(clickUntil(*p, 470, 109, p->name + "'s connection set-up", [&] { return showing(*p, connection); }));  // MULTI PLAYER
        const WindowPicture before = p->Shot();
        p->Click(183, 242);  // New
        ASSERT_TRUE(stage(p->name + "'s player name popup", [&] { return ShowsLit(p->Shot(), connection) < 0.95; }));
        p->Focus();
        p->Type(p->name);
        p->Press(XK_Return);
        ASSERT_TRUE(stage(p->name + "'s new character", [&] {
            const WindowPicture shot = p->Shot();
            return ShowsLit(shot, connection) > 0.6 && Differs(shot, before, 145, 65, 286, 221);
        }));
        // The screen with the new character selected is the same every run: pinned.
        const WindowPicture chosen = p->Shot();
        SavePicture(chosen, ("multiplayer_connection_" + p->name + ".ppm").c_str());
        EXPECT_EQ(Hex(Fnv1a64(chosen)), Hex(p == &host ? kConnectionAnn : kConnectionBob))
            << "look at multiplayer_connection_" << p->name << ".ppm";
        p->Click(564, 17);  // NEXT
        // The lobby takes no click until it is in its room: the room listed, the player in it.
        ASSERT_TRUE(stage(p->name + "'s lobby", [&] {
            const WindowPicture shot = p->Shot();
            return ShowsLit(shot, lobby) > 0.6 && Drawn(shot, 37, 59, 189, 75) && Drawn(shot, 37, 302, 189, 318);
        }));
    }

    // Both in the room: each lobby lists two players.
    for (Player* p : {&host, &joiner})
        ASSERT_TRUE(stage("both players in " + p->name + "'s room", [&] { return Drawn(p->Shot(), 37, 318, 189, 334); }));

    // The host's CREATE GAME, its name typed in the popup; the joiner's lobby lists the game.
    const WindowPicture noGames = joiner.Shot();
    host.Click(564, 17);  // CREATE GAME
    ASSERT_TRUE(stage("the create game popup", [&] { return ShowsLit(host.Shot(), lobby) < 0.95; }));
    host.Focus();
    for (int i = 0; i < 12; ++i) host.Press(XK_BackSpace);  // the name the popup offers
    host.Type("duel");
    host.Press(XK_Return);
    ASSERT_TRUE(stage("the host's staging room", [&] { return showing(host, stagingHost); }));
    // The deathmatch map's row in the map list (16 pixels a row from y 63, in the list's order).
    int mapRow = -1;
    {
        std::ifstream list(games.DataRoot() + "/netmis.txt");
        std::string line;
        for (int row = 0; std::getline(list, line) && mapRow < 0; ++row)
            if (line.rfind("multDM01 ", 0) == 0) mapRow = row;
    }
    ASSERT_GE(mapRow, 0) << "multDM01 is not in netmis.txt";
    ASSERT_LT(mapRow, 8) << "the map list shows eight rows";
    host.Click(100, 63 + 16 * mapRow + 8);
    ASSERT_TRUE(stage("the joiner's lobby listing the game", [&] { return Differs(joiner.Shot(), noGames, 454, 59, 606, 75); }));
    SavePicture(joiner.Shot(), "multiplayer_lobby_joiner.ppm");
    const WindowPicture alone = host.Shot();
    joiner.Click(530, 67);   // the game's row
    joiner.Click(540, 462);  // JOIN GAME
    ASSERT_TRUE(stage("the joiner's staging room", [&] { return showing(joiner, stagingJoiner); }));
    // The joiner's row (the second) in the host's player list; then its ready mark changes.
    ASSERT_TRUE(stage("the joiner in the host's player list", [&] { return Differs(host.Shot(), alone, 14, 284, 214, 300); }));
    const WindowPicture unready = host.Shot();
    SavePicture(unready, "multiplayer_staging_host.ppm");
    SavePicture(joiner.Shot(), "multiplayer_staging_joiner.ppm");
    joiner.Click(564, 17);  // LAUNCH: the joiner is ready
    ASSERT_TRUE(stage("the joiner's ready mark in the host's list", [&] { return Differs(host.Shot(), unready, 111, 284, 124, 300); }));
    SavePicture(host.Shot(), "multiplayer_staging_ready.ppm");
    host.Click(564, 17);  // LAUNCH

    // Both in play: each window, given the focus, draws the mission (the game in the window
    // without it plays on undrawn).
    ASSERT_TRUE(stage("both games in play", [&] { return logged(host, "net: spawn ") && logged(joiner, "net: spawn "); }));
    for (Player* p : {&host, &joiner}) {
        p->Focus();
        ASSERT_TRUE(stage(p->name + "'s mission", [&] { return MissionShows(p->Shot()); }));
        SavePicture(p->Shot(), ("multiplayer_play_" + p->name + ".ppm").c_str());
    }

    // The chat line that starts the joiner's walkthrough: the chat key, the text, Enter. The
    // kill message then shows in both games' chat windows (left, below the middle).
    host.Focus();
    const WindowPicture beforeKill = host.Shot();
    host.Press(XK_slash);
    host.Type("fire");
    host.Press(XK_Return);
    const std::string killText = "bob's ship destroyed by ann";
    ASSERT_TRUE(stage("the kill message in both games", [&] { return logged(host, killText) && logged(joiner, killText); }));
    // The chat window's lines are drawn anew with each frame of the focused game: the picture
    // around them changes with the view, so the frames are looked at, not pinned.
    ASSERT_TRUE(stage("the kill message in the host's window", [&] { return Differs(host.Shot(), beforeKill, 0, 276, 160, 290); }));
    SavePicture(host.Shot(), "multiplayer_kill_ann.ppm");
    joiner.Focus();
    const WindowPicture joinerAtKill = joiner.Shot();
    ASSERT_TRUE(stage("the kill message in the joiner's window", [&] { return Differs(joiner.Shot(), joinerAtKill, 0, 276, 160, 290); }));
    SavePicture(joiner.Shot(), "multiplayer_kill_bob.ppm");

    // The board of both players' rows (team, name, died, kill, time, ping, loss) at the top of
    // the view opens with the kill; the scoreboard key closes it and opens it again.
    host.Focus();
    const WindowPicture boardShown = host.Shot();
    host.Press(XK_F3, {XK_Control_L, XK_Shift_L});
    ASSERT_TRUE(stage("the scoreboard key closing the board", [&] { return Differs(host.Shot(), boardShown, 166, 70, 460, 96); }));
    const WindowPicture boardHidden = host.Shot();
    host.Press(XK_F3, {XK_Control_L, XK_Shift_L});
    ASSERT_TRUE(stage("the scoreboard key opening the board", [&] { return Differs(host.Shot(), boardHidden, 166, 70, 460, 96); }));
    SavePicture(host.Shot(), "multiplayer_scoreboard_ann.ppm");

    // Escape opens the in-game dialog over the host's game, with both players' stats.
    host.Press(XK_Escape);
    ASSERT_TRUE(stage("the host's in-game dialog", [&] { return showing(host, dialogHost); }));
    SavePicture(host.Shot(), "multiplayer_dialog_ann.ppm");
    (void)dialogJoiner;

    // Closing each window ends its game normally.
    for (Player* p : {&host, &joiner}) SendWindowClose(display, p->window);
    const std::vector<int> codes = run.EndAll(60000);
    EXPECT_EQ(codes, (std::vector<int>{0, 0})) << run.Tail(host.index, 30) << run.Tail(joiner.index, 30);
    XCloseDisplay(display);
}
