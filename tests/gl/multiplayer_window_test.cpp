// Two copies of the real game on one display, each with a profile of its own and windowed, meet
// in a network game as two players would: clicks and keys through the X server (XTest) take each
// from the main menu through MULTI PLAYER, a new character typed in its popup, the connection
// set-up on TCP/IP LAN and NEXT into the lobby's room; one creates a game, picks the deathmatch map
// in its staging room and launches it once the other, who joined from the lobby's game list, shows
// ready. In play the joiner's walkthrough drives its craft up before the host's, whose window
// shows the joiner's name tag above it; a chat line typed in the host's window then has the
// walkthrough destroy the joiner's craft as the host's shot would: both games print the kill
// message and both windows show it; the scoreboard key closes and opens the board of both
// players. The joiner then leaves through his in-game dialog (Escape, LEAVE GAME) to the rooms and
// games lobby: the host, alone, is the last player standing, so her game ends by itself (her
// in-game dialog opens over it) and takes no one new: the joiner's JOIN GAME no longer brings
// him into it. The dialog's LEAVE GAME takes the host back to the lobby; closing each window
// ends its game with exit code 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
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

#include "screen_window.h"

namespace {

// The connection set-up screen of each player with its new character selected (the characters'
// list, the flag, the transports): looked at.
constexpr uint64_t kConnectionAnn = 0xd07bf4a1aa2861c4ull;
constexpr uint64_t kConnectionBob = 0xc0d5a88d3fc4901cull;

// A bound for one stage on a loaded machine under the sanitizers; each wait ends on what it sees.
constexpr std::chrono::seconds kMultiplayerStage{120};

// Where the host's craft enters (the spawn point the host's first pick gives it with the test's
// seed, facing north), and the place 60 m ahead of it where the joiner's walkthrough puts the
// joiner's craft: within the name tags' range, in the host's view.
// The trace line is "net: spawn X Y Z"; the height is the ground's.
constexpr const char* kHostSpawnX = "net: spawn 2200 ";
constexpr const char* kHostSpawnZ = " 1850";
constexpr const char* kBeforeTheHost = "at:2200,1880";

// One game's window on the screen, found by its owner process.
struct Player : ScreenWindow {
    pid_t pid = 0;
    int index = -1;  // in the runner
    std::string name;
    int home = 0;  // where the test keeps the window: its left edge on the screen, at the top
    content::GameProcesses* run = nullptr;  // the game's output, read for its activation

    Player() {
        // Keys in order reach the game in order: no longer pauses than the X server needs.
        keyHeld = std::chrono::milliseconds(30);
        keyPause = std::chrono::milliseconds(30);
    }

    // Where the window is now. The game places its window anew when it changes the display mode
    // (into a mission, back to the shell): it goes back beside the other game's.
    void Locate() override {
        for (int tries = 0; tries < 2; ++tries) {
            ScreenWindow::Locate();
            if (x == home && y == 0) return;
            XMoveWindow(display, window, home, 0);
            XSync(display, False);
            run->Read(50);
        }
    }

    // The game's changes of activation so far, and whether the last made it active: the game
    // traces each WM_ACTIVATEAPP as it handles it.
    int Activations(bool* active = nullptr) const {
        int count = 0;
        bool last = false;
        for (const std::string& line : run->Lines(index))
            if (line.rfind("WM_ACTIVATEAPP: hWnd(1) wParam(", 0) == 0) {
                ++count;
                last = line.rfind("WM_ACTIVATEAPP: hWnd(1) wParam(1)", 0) == 0;
            }
        if (active) *active = last;
        return count;
    }
    bool HasFocus() const {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display, &focused, &revert);
        return focused == window;
    }
    // The keyboard's focus on this window (the other game's window goes inactive), once the game
    // has taken it in: the window system's library drops a click that comes within a few
    // milliseconds of the focus change it handled, and keys sent before it go to the other game.
    // A game also moves the focus itself at times (a new window for a new display mode), so the
    // wait is on both: the X server's focus on this window and the game's last activation.
    ::testing::AssertionResult Focus() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool active = false;
        while (std::chrono::steady_clock::now() < end && !run->Ended(index)) {
            if (!HasFocus()) {
                XSetInputFocus(display, window, RevertToParent, CurrentTime);
                XSync(display, False);
            }
            run->Read(20);
            Activations(&active);
            if (active && HasFocus()) {
                // The activation is traced once the game handles it, after the library noted
                // the focus change: what comes from here on is well past that note.
                run->Read(30);
                return ::testing::AssertionSuccess();
            }
        }
        return ::testing::AssertionFailure() << name << "'s game never took the focus";
    }
    // A click on a point of the 640 x 480 screen, wherever the window is. The window takes the
    // keyboard's focus first, as a window manager gives it to the window clicked on, and is
    // raised: a game places its window anew as it opens or changes its display mode (in the
    // middle of the screen), where it may cover the other game's, and a click there went to the
    // wrong game. The pointer is moved until it stays where it was put, over this window. True
    // when the click reached the window with nothing in between (the focus where it was, the
    // game's activation unchanged): otherwise it may have been dropped.
    bool Click(int px, int py) {
        if (!Focus()) return false;
        Locate();
        const int sx = ScreenX(px), sy = ScreenY(py);
        const int activations = Activations();
        bool placed = false;
        for (int tries = 0; tries < 50 && !placed; ++tries) {
            XRaiseWindow(display, window);
            XTestFakeMotionEvent(display, -1, sx, sy, CurrentTime);
            XSync(display, False);
            run->Read(tries ? 100 : 20);
            Window root = 0, child = 0;
            int rx = -1, ry = -1, wx = 0, wy = 0;
            unsigned mask = 0;
            XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
            placed = rx == sx && ry == sy && child == window;
        }
        if (!placed) std::printf("%s: the pointer did not stay at %d,%d over the window\n", name.c_str(), sx, sy);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        run->Read(60);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        run->Read(60);
        return placed && HasFocus() && Activations() == activations;
    }
};

// Whether a 640 x 480 rectangle of the shot holds more than one colour (a list's row is drawn).
bool Drawn(const WindowPicture& shot, int left, int top, int right, int bottom) {
    if (shot.width <= 0) return false;
    const Rgb first = AtGame(shot, left, top);
    for (int py = top; py < bottom; ++py)
        for (int px = left; px < right; ++px)
            if (!(AtGame(shot, px, py) == first)) return true;
    return false;
}

// Whether two shots differ within a 640 x 480 rectangle, or in their size.
bool Changed(const WindowPicture& a, const WindowPicture& b, int left, int top, int right, int bottom) {
    return a.width != b.width || a.height != b.height || Differs(a, b, left, top, right, bottom);
}

// A mission frame: the sky in the view's top half and ground below the horizon, wherever the
// craft looks (the window shows the shell's dark screens otherwise).
bool MissionShows(const WindowPicture& shot) {
    if (shot.width <= 0) return false;
    int sky = 0;
    for (int px = 200; px < 600; px += 40) {
        const Rgb s = AtGame(shot, px, 110);
        sky += s.b > 150 && s.b >= s.r;
    }
    return sky >= 5;
}

// Whether the shell's popup (a name to type, on a teal ground, over the middle of the screen)
// shows: the screens beneath are green and black there.
bool PopupShows(const WindowPicture& shot) {
    if (shot.width <= 0) return false;
    int teal = 0;
    for (int py = 192; py < 282; py += 2)
        for (int px = 222; px < 456; px += 2) {
            const Rgb c = AtGame(shot, px, py);
            teal += c.b >= 40 && c.b + 15 >= c.g && c.b > c.r + 25;
        }
    return teal >= 400;
}

// Whether the game's chat entry is open: its white "To All: " at the left, below the chat window
// (no sky, ground or craft of the sample world is pure white there).
bool ChatEntryShows(const WindowPicture& shot) {
    if (shot.width <= 0) return false;
    int white = 0;
    for (int py = 298; py < 314; ++py)
        for (int px = 10; px < 130; ++px) {
            const Rgb c = AtGame(shot, px, py);
            white += c.r >= 230 && c.g >= 230 && c.b >= 230;
        }
    return white >= 20;
}

// The pixels within a 640 x 480 rectangle of the shot whose colour passes the test.
int CountPixels(const WindowPicture& shot, int left, int top, int right, int bottom, bool (*colour)(const Rgb&)) {
    if (shot.width <= 0) return 0;
    int count = 0;
    for (int py = top; py < bottom; ++py)
        for (int px = left; px < right; ++px) count += colour(AtGame(shot, px, py));
    return count;
}
// A lobby row's deathmatch mark (its "K" on purple).
bool DeathmatchMark(const Rgb& c) { return std::abs(c.r - 150) <= 20 && std::abs(c.g - 90) <= 20 && std::abs(c.b - 190) <= 20; }
// The dark green the lobby's selected row of an open game is drawn on.
bool SelectedOpenRow(const Rgb& c) { return c.g >= 80 && c.g <= 120 && c.r <= 30 && c.b <= 30; }
// The dark red ground of the lobby's notice (a join refused), over the middle of the screen.
bool NoticeGround(const Rgb& c) { return std::abs(c.r - 112) <= 12 && std::abs(c.g - 32) <= 12 && std::abs(c.b - 32) <= 12; }
// An enemy's name tag: pure red, which no terrain, sky or craft of the sample world shows.
bool EnemyTag(const Rgb& c) { return c.r >= 200 && c.g <= 40 && c.b <= 40; }

}  // namespace

TEST(MultiplayerTwoWindows, TwoGamesMeetPlayAKillAndTheHostAloneWinsOnceTheJoinerLeaves) {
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
    // The joiner's walkthrough: once both play, its craft drives up before the host's (put there,
    // as the game's own walk steps put a craft); a chat line "fire" from the host then destroys
    // the joiner's craft as the host's shot would (aiming by mouse is no test's business).
    const std::string walk = games.ProfileDir("B") + "-walk.txt";
    std::ofstream(walk) << "until net players 2 max 600\n"
                           "until alive user max 600\n"
                        << "move user " << kBeforeTheHost << "\n"
                        << "until chat fire max 600\n"
                           "kill user by ann\n"
                           // Held here to the end: a walk's own end would quit the joiner's game.
                           "until chat never max 600\n";
    // The display libraries (X11, D-Bus, Mesa) keep allocations to the end of the process; our own
    // code's leaks are checked by the headless runs.
    const std::vector<std::pair<std::string, std::string>> display_env = {{"GRAVENHOLT_HEADLESS", "0"},
                                                                          {"GRAVENHOLT_SEED", "5150"},
                                                                          {"ALSOFT_DRIVERS", "null"},
                                                                          // side by side at 640 x 480
                                                                          {"GRAVENHOLT_WINDOW_SCALE", "1"},
                                                                          {"ASAN_OPTIONS", "detect_leaks=0"}};
    auto joinerEnv = display_env;
    joinerEnv.emplace_back("GRAVENHOLT_WALKTHROUGH", walk);
    // The host starts play once both players are in (the joiner is, from the staging room)
    // rather than after its fixed wait for late joiners, as the walk runner's hosts do.
    auto hostEnv = display_env;
    hostEnv.emplace_back("GRAVENHOLT_NET_EXPECT_PLAYERS", "2");
    // Windowed ("-win"), as two copies on one desktop run: a full-screen game minimises itself
    // when it loses the focus and shows nothing until it has it again.
    host.index = games.Start("A", {"-win"}, &failure, hostEnv);
    ASSERT_GE(host.index, 0) << failure;
    // Its move and kill are decrees, which a network game obeys only with the walk runner's switch.
    joiner.index = games.Start("B", {"-win", "-walkdecrees"}, &failure, joinerEnv);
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
    // A chat line typed in a player's window. The chat key opens the entry in one of the game's
    // next frames: keys typed before it shows go to the game as its own keys (the line lost its
    // first letters on a loaded machine), so the text waits for the entry. A chat key lost on
    // its way is pressed again once the entry has not come within a few seconds.
    auto say = [&](Player& p, const std::string& text) -> ::testing::AssertionResult {
        if (auto focused = p.Focus(); !focused) return focused;
        bool open = false;
        for (int tries = 0; tries < 3 && !open; ++tries) {
            p.Press(XK_slash);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            while (std::chrono::steady_clock::now() < end && !(open = ChatEntryShows(p.Shot()))) run.Read(50);
        }
        if (!open) {
            SavePicture(p.Shot(), ("multiplayer_no_chat_" + p.name + ".ppm").c_str());
            return ::testing::AssertionFailure() << "the chat entry never opened in " << p.name << "'s window";
        }
        SavePicture(p.Shot(), ("multiplayer_chat_" + p.name + ".ppm").c_str());
        p.Type(text);
        p.Press(XK_Return);
        return stage(p.name + "'s chat line " + text, [&] { return logged(p, "chat: <" + p.name + "> " + text); });
    };

    // A click on a button that leads on, until its effect shows. A click can be lost on its way
    // (one that meets a change of focus is dropped by the window system's library): while its
    // effect has not come and the screen still shows, unchanged, what it showed for the click
    // (`still`), it is made again, at most three times. Without `still` (a second click would act
    // on the next screen) only a click that met a change of focus is made again.
    auto clickUntil = [&](Player& p, int px, int py, const std::string& name, const std::function<bool()>& reached,
                          const std::function<bool()>& still = nullptr) -> ::testing::AssertionResult {
        for (int tries = 0; tries < 3; ++tries) {
            const bool clean = p.Click(px, py);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
            while (std::chrono::steady_clock::now() < end) {
                run.Read(20);
                if (reached()) return ::testing::AssertionSuccess();
            }
            if (clean && !(still && still())) break;
            std::printf("the click for %s did not take (%s): clicked again\n", name.c_str(),
                        clean ? "nothing it asks for showed" : "the focus changed");
        }
        return stage(name, reached);
    };

    const content::RgbPicture mainMenu = content::MenuScreenPicture("main");
    const content::RgbPicture connection = content::MultiplayerBackdrop("multip1");
    const content::RgbPicture lobby = content::MultiplayerBackdrop("multi2");
    const content::RgbPicture stagingHost = content::NetDialogBackdrop("multipc");
    const content::RgbPicture stagingJoiner = content::NetDialogBackdrop("multipj");
    const content::RgbPicture dialogHost = content::NetDialogBackdrop("multipeh");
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
        ASSERT_TRUE(clickUntil(*p, 470, 109, p->name + "'s connection set-up", [&] { return showing(*p, connection); },
                               [&] { return showing(*p, mainMenu); }));  // MULTI PLAYER
        const WindowPicture before = p->Shot();
        ASSERT_TRUE(clickUntil(*p, 183, 242, p->name + "'s player name popup", [&] { return PopupShows(p->Shot()); },
                               [&] { return !Changed(p->Shot(), before, 0, 0, 640, 480); }));  // New
        ASSERT_TRUE(p->Focus());
        p->Type(p->name);
        p->Press(XK_Return);
        ASSERT_TRUE(stage(p->name + "'s new character", [&] {
            const WindowPicture shot = p->Shot();
            return !PopupShows(shot) && ShowsLit(shot, connection) > 0.6 && Changed(shot, before, 145, 65, 286, 221);
        }));
        // The screen with the new character selected is the same every run: pinned.
        const WindowPicture chosen = p->Shot();
        SavePicture(chosen, ("multiplayer_connection_" + p->name + ".ppm").c_str());
        EXPECT_EQ(Hex(Fnv1a64(chosen)), Hex(p == &host ? kConnectionAnn : kConnectionBob))
            << "look at multiplayer_connection_" << p->name << ".ppm";
        // NEXT. The lobby takes no click until it is in its room: the room listed, the player in it.
        ASSERT_TRUE(clickUntil(*p, 564, 17, p->name + "'s lobby", [&] {
            const WindowPicture shot = p->Shot();
            return ShowsLit(shot, lobby) > 0.6 && Drawn(shot, 37, 59, 189, 75) && Drawn(shot, 37, 302, 189, 318);
        }));
    }

    // Both in the room: each lobby lists two players.
    for (Player* p : {&host, &joiner})
        ASSERT_TRUE(stage("both players in " + p->name + "'s room", [&] { return Drawn(p->Shot(), 37, 318, 189, 334); }));

    // The host's CREATE GAME, its name typed in the popup; the joiner's lobby lists the game.
    // The pointer's highlight on the button and the room's pings change the screen whatever the
    // click did: only the popup tells whether it took.
    ASSERT_TRUE(clickUntil(host, 564, 17, "the create game popup", [&] { return PopupShows(host.Shot()); },
                           [&] { return !PopupShows(host.Shot()); }));
    ASSERT_TRUE(host.Focus());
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
    // The game is listed in the joiner's lobby at once, with the host's first map; the row takes
    // the deathmatch's mark (a "K" on purple) once the host's choice has reached the lobby. A
    // joiner who joined before would play the other map.
    ASSERT_TRUE(clickUntil(host, 100, 63 + 16 * mapRow + 8, "the joiner's lobby listing the game on the deathmatch map",
                           [&] { return CountPixels(joiner.Shot(), 456, 60, 486, 74, DeathmatchMark) >= 20; },
                           [&] { return showing(host, stagingHost); }));
    SavePicture(joiner.Shot(), "multiplayer_lobby_joiner.ppm");
    const WindowPicture alone = host.Shot();
    // The game's row selected, then JOIN GAME. The host's choice of the map
    // redraws the row as it reaches the lobby, which may take the selection with it: while the
    // lobby shows no popup and the joiner is still there, the row is selected and JOIN GAME
    // clicked again.
    auto rowSelected = [&] { return CountPixels(joiner.Shot(), 456, 60, 604, 74, SelectedOpenRow) > 100; };
    auto joined = [&] { return showing(joiner, stagingJoiner); };
    auto join = [&](const std::string& when) -> ::testing::AssertionResult {
        for (int tries = 0; tries < 3 && !joined(); ++tries) {
            if (!rowSelected()) {
                if (auto selected = clickUntil(joiner, 530, 67, "the game's row selected in the joiner's lobby" + when,
                                               rowSelected);
                    !selected)
                    return selected;
            }
            joiner.Click(540, 462);  // JOIN GAME
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < end && !joined()) run.Read(50);
            if (!joined() && PopupShows(joiner.Shot())) break;  // a popup: the join is on its way
        }
        return stage("the joiner's staging room" + when, joined);
    };
    ASSERT_TRUE(join(""));
    // The joiner's row (the second) in the host's player list; then its ready mark changes.
    ASSERT_TRUE(stage("the joiner in the host's player list", [&] { return Changed(host.Shot(), alone, 14, 300, 214, 316); }));
    const WindowPicture unready = host.Shot();
    SavePicture(unready, "multiplayer_staging_host.ppm");
    SavePicture(joiner.Shot(), "multiplayer_staging_joiner.ppm");
    // LAUNCH: the joiner is ready (the mark after the name's field, from x 164).
    ASSERT_TRUE(clickUntil(joiner, 564, 17, "the joiner's ready mark in the host's list",
                           [&] { return Changed(host.Shot(), unready, 164, 300, 176, 316); }));
    SavePicture(host.Shot(), "multiplayer_staging_ready.ppm");
    ASSERT_TRUE(clickUntil(host, 564, 17, "both games in play",
                           [&] { return logged(host, "net: spawn ") && logged(joiner, "net: spawn "); },
                           [&] { return showing(host, stagingHost); }));  // LAUNCH
    const auto hostSpawned = [&] {
        for (const std::string& line : run.Lines(host.index))
            if (line.rfind(kHostSpawnX, 0) == 0 && line.size() > std::strlen(kHostSpawnZ) &&
                line.compare(line.size() - std::strlen(kHostSpawnZ), std::string::npos, kHostSpawnZ) == 0)
                return true;
        return false;
    };
    ASSERT_TRUE(hostSpawned()) << "the host's craft entered elsewhere: the joiner's walk puts its craft "
                                          << kBeforeTheHost << "\n" << run.Tail(host.index, 20);

    // Both in play: each window, given the focus, draws the mission (the game in the window
    // without it plays on undrawn).
    for (Player* p : {&host, &joiner}) {
        ASSERT_TRUE(p->Focus());
        ASSERT_TRUE(stage(p->name + "'s mission", [&] { return MissionShows(p->Shot()); }));
        SavePicture(p->Shot(), ("multiplayer_play_" + p->name + ".ppm").c_str());
    }

    // The joiner's craft before the host's: its name tag, in an enemy's red, above it in the
    // host's view (the tag's place moves with the craft's sway: a region is checked, not a pin).
    ASSERT_TRUE(host.Focus());
    ASSERT_TRUE(stage("bob's name tag in ann's view", [&] { return CountPixels(host.Shot(), 160, 110, 480, 300, EnemyTag) >= 6; }));
    SavePicture(host.Shot(), "multiplayer_tag_ann.ppm");

    // The chat line that starts the joiner's walkthrough: the chat key, the text, Enter. The
    // kill message then shows in both games' chat windows (left, below the middle).
    const WindowPicture beforeKill = host.Shot();
    ASSERT_TRUE(say(host, "fire"));
    const std::string killText = "bob's ship destroyed by ann";
    ASSERT_TRUE(stage("the kill message in both games", [&] { return logged(host, killText) && logged(joiner, killText); }));
    // The chat window's lines are drawn anew with each frame of the focused game: the picture
    // around them changes with the view, so the frames are looked at, not pinned.
    ASSERT_TRUE(stage("the kill message in the host's window", [&] { return Changed(host.Shot(), beforeKill, 0, 276, 160, 290); }));
    SavePicture(host.Shot(), "multiplayer_kill_ann.ppm");
    ASSERT_TRUE(joiner.Focus());
    const WindowPicture joinerAtKill = joiner.Shot();
    ASSERT_TRUE(stage("the kill message in the joiner's window", [&] { return Changed(joiner.Shot(), joinerAtKill, 0, 276, 160, 290); }));
    SavePicture(joiner.Shot(), "multiplayer_kill_bob.ppm");

    // The board of both players' rows (team, name, died, kill, time, ping, loss) at the top of
    // the view opens with the kill; the scoreboard key closes it and opens it again.
    ASSERT_TRUE(host.Focus());
    const WindowPicture boardShown = host.Shot();
    host.Press(XK_F3, {XK_Control_L, XK_Shift_L});
    ASSERT_TRUE(stage("the scoreboard key closing the board", [&] { return Changed(host.Shot(), boardShown, 166, 70, 460, 96); }));
    const WindowPicture boardHidden = host.Shot();
    host.Press(XK_F3, {XK_Control_L, XK_Shift_L});
    ASSERT_TRUE(stage("the scoreboard key opening the board", [&] { return Changed(host.Shot(), boardHidden, 166, 70, 460, 96); }));
    SavePicture(host.Shot(), "multiplayer_scoreboard_ann.ppm");

    // The joiner leaves: Escape opens his in-game dialog, its LEAVE GAME takes him to the rooms
    // and games lobby, where the game in play is listed still.
    const content::RgbPicture dialogJoiner = content::NetDialogBackdrop("multipe");
    ASSERT_TRUE(joiner.Focus());
    joiner.Press(XK_Escape);
    ASSERT_TRUE(stage("the joiner's in-game dialog", [&] { return showing(joiner, dialogJoiner); }));
    ASSERT_TRUE(clickUntil(joiner, 564, 17, "the joiner's lobby listing the game after LEAVE GAME",
                           [&] {
                               const WindowPicture shot = joiner.Shot();
                               return ShowsLit(shot, lobby) > 0.6 && Drawn(shot, 37, 59, 189, 75) &&
                                      CountPixels(shot, 456, 60, 486, 74, DeathmatchMark) >= 20;
                           },
                           [&] { return showing(joiner, dialogJoiner); }));
    SavePicture(joiner.Shot(), "multiplayer_left_bob.ppm");
    // The host, alone now, is the last player standing: her game ends by itself some seconds
    // on, its in-game dialog opening over it without a key, her row in its players' list.
    ASSERT_TRUE(host.Focus());
    ASSERT_TRUE(stage("the host's game ending by itself once she is alone", [&] { return showing(host, dialogHost); }));
    const WindowPicture dialogShot = host.Shot();
    SavePicture(dialogShot, "multiplayer_dialog_ann.ppm");
    EXPECT_TRUE(Drawn(dialogShot, 14, 284, 214, 300)) << "look at multiplayer_dialog_ann.ppm";
    EXPECT_FALSE(Drawn(dialogShot, 14, 316, 214, 332)) << "look at multiplayer_dialog_ann.ppm";
    // The ended game takes no one new: the joiner's JOIN GAME on its row brings the lobby's
    // notice of a locked game, not the staging room.
    const auto notice = [&] { return CountPixels(joiner.Shot(), 222, 192, 456, 282, NoticeGround) >= 1000; };
    // The row selected first: a click that met a change of focus may have been dropped.
    for (int tries = 0; tries < 3 && !joiner.Click(530, 67); ++tries) {
    }
    ASSERT_TRUE(clickUntil(joiner, 540, 462, "the joiner's lobby answering JOIN GAME on the ended game",
                           [&] { return notice() || joined(); }));
    SavePicture(joiner.Shot(), "multiplayer_refused_bob.ppm");
    EXPECT_TRUE(notice() && !joined()) << "look at multiplayer_refused_bob.ppm";

    // The dialog's LEAVE GAME takes the host back to the rooms and games lobby, in a room again.
    ASSERT_TRUE(clickUntil(host, 564, 17, "the host's lobby after LEAVE GAME",
                           [&] {
                               const WindowPicture shot = host.Shot();
                               return ShowsLit(shot, lobby) > 0.6 && Drawn(shot, 37, 59, 189, 75);
                           },
                           [&] { return showing(host, dialogHost); }));
    SavePicture(host.Shot(), "multiplayer_left_ann.ppm");

    // Closing each window ends its game normally.
    for (Player* p : {&host, &joiner}) SendWindowClose(display, p->window);
    const std::vector<int> codes = run.EndAll(60000);
    EXPECT_EQ(codes, (std::vector<int>{0, 0})) << run.Tail(host.index, 30) << run.Tail(joiner.index, 30);
    XCloseDisplay(display);
}
