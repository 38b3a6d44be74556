// The walkthrough runner plays the real game headless along a walkthrough and ends with one
// result line: a map without the player's craft is lost by itself, a game saved and loaded again
// (by hand or at a savepoint) runs on with the objects it was saved with, a condition that never
// comes true sticks, and the frame step and the skip move game time as they say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "Terrain/terrheight.h"
#include "ai/aimission.h"
#include "ai/unitprocess.h"
#include "audio/audiosys.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/inputsinks.h"
#include "core/mathlib.h"
#include "core/seams/cockpit.h"
#include "fun3d/damageinfo.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/producer.h"
#include "fun3d/teamrecord.h"
#include "fun3d/visibility.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/commandmenu.h"
#include "interface/inputmap.h"
#include "interface/objectivepanel.h"
#include "missions/scripthelpers.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "shell/shelldriver.h"
#include "startup/startup.h"
#include "support/app_fixture.h"
#include "automation/headlessplay.h"
#include "automation/walkthrough.h"
#include "walk_tool.h"

namespace {

class WalkthroughRunner : public AppFixture {};

WalkResult Walk(const std::string& map, const std::string& text, double limit = 0.0, bool save = false,
                const std::function<void()>& everyFrame = {}, const std::function<void(int)>& beforeStep = {},
                bool play = false) {
    WalkOptions options;
    options.play = play;
    options.map = map;
    options.walk = text;
    options.limit = limit;
    options.save = save;
    options.install = Startup_InstallAll;
    options.everyFrame = everyFrame;
    options.beforeStep = beforeStep;
    return Walk_Run(options);
}

// The last line's words.
std::vector<std::string> LastWords(const WalkResult& r) {
    std::vector<std::string> words;
    if (r.log.empty()) return words;
    std::istringstream in(r.log.back());
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string LogText(const WalkResult& r) {
    std::string text;
    for (const std::string& line : r.log) text += line + "\n";
    return text;
}

// Every live object as text (class, team, label, place to the millimetre), sorted: equal text is
// the same objects, whatever pool slots they took.
std::vector<std::string> Objects() {
    std::vector<std::string> out;
    for (GameObject* o : GameObject_List()) {
        if (!o->entity || (o->entity->flags & kEntityDead)) continue;
        char cls[kClassNameSize + 1] = {};
        if (o->objClass) o->objClass->GetDefName(cls);
        char text[200];
        const DVector& p = o->entity->local.posit;
        std::snprintf(text, sizeof text, "%s team %d '%s' at %.3f %.3f %.3f", cls, static_cast<int>(o->team),
                      o->label ? o->label : "", p.x, p.y, p.z);
        out.push_back(text);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// gvtool walk in this process, its output kept; the profile stays the fixture's.
int Tool(const std::string& profile, const std::vector<std::string>& args, std::string* out) {
    std::vector<std::string> all = {"gvtool", "walk"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    setenv("GRAVENHOLT_PROFILE", profile.c_str(), 1);
    testing::internal::CaptureStdout();
    const int code = content::WalkTool(static_cast<int>(argv.size()), argv.data());
    *out = testing::internal::GetCapturedStdout();
    unsetenv("GRAVENHOLT_PROFILE");
    return code;
}

std::string WriteFile(const std::string& dir, const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// The handle of the newest live object of the class (the highest serial), 0 when none is left.
uint32_t NewestHandleOf(const std::string& className) {
    uint32_t newest = 0;
    for (GameObject* o : GameObject_List()) {
        char cls[kClassNameSize + 1] = {};
        o->objClass->GetDefName(cls);
        const uint32_t h = o->GetObjHandle();
        if (cls == className && (h & kHandleSerialMask) > (newest & kHandleSerialMask)) newest = h;
    }
    return newest;
}

TEST_F(WalkthroughRunner, AMapWithoutThePlayersCraftIsLostTenSecondsInWithTheToolExitingZero) {
    std::string out;
    const std::string empty = WriteFile(profileDir, "EMPTY", "");
    ASSERT_EQ(Tool(profileDir, {profileDir + "/data", "nocraft.qmn", empty}, &out), 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 2u) << out;
    // The running mission's class: the map names no script of its own.
    EXPECT_EQ(lines.front(), "mission EmptyMission");
    float t = 0.0f;
    unsigned frames = 0;
    char name[32] = {};
    ASSERT_EQ(std::sscanf(lines.back().c_str(), "lost %31s %f %u", name, &t, &frames), 3) << out;
    EXPECT_STREQ(name, "nofile");
    EXPECT_NEAR(t, 10.0f, 0.2f);
    // 1/30 s frames: about 300 of them.
    EXPECT_NEAR(static_cast<double>(frames), 300.0, 10.0);
}

TEST_F(WalkthroughRunner, AnUntilThatNeverComesTrueIsStuckOnItsLineAndTheToolExitsNonZero) {
    std::string out;
    const std::string walk = WriteFile(profileDir, "never.walk", "# waits for a time it never reaches\n\nuntil time 100 max 1\n");
    EXPECT_EQ(Tool(profileDir, {profileDir + "/data", "sample.qmn", walk}, &out), 1);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    unsigned line = 0, frames = 0;
    ASSERT_EQ(std::sscanf(lines.back().c_str(), "stuck %u %u", &line, &frames), 2) << out;
    EXPECT_EQ(line, 3u);
    EXPECT_NEAR(static_cast<double>(frames), 30.0, 2.0);  // one game second given up after
}

TEST_F(WalkthroughRunner, AnUnusableWalkthroughPlaysNothingAndTheToolSaysWhichLine) {
    std::string out;
    const std::string walk = WriteFile(profileDir, "bad.walk", "wait 1\nstep 500\n");
    EXPECT_EQ(Tool(profileDir, {profileDir + "/data", "sample.qmn", walk}, &out), 2);
    EXPECT_EQ(out, "");
    EXPECT_NE(Tool(profileDir, {profileDir + "/data", "sample.qmn", profileDir + "/missing.walk"}, &out), 0);
    // A map that does not load: the program's exit, and no walk ran.
    const std::string empty = WriteFile(profileDir, "EMPTY", "");
    EXPECT_EQ(Tool(profileDir, {profileDir + "/data", "nosuchmap.qmn", empty}, &out), 1);
    EXPECT_EQ(out, "exit 116 0.00 0\n");
}

// A game saved and loaded again through the game's own save and load runs on, and holds the
// objects it was saved with; a savepoint does the same under -save and nothing without it.
TEST_F(WalkthroughRunner, ASavedAndLoadedGameRunsOnWithTheSameObjects) {
    struct Case {
        const char* walk;
        bool save;
        int saveLine;  // the line at which the game is saved (0: none)
        int loadLine;  // the line after which the loaded game's first frame is looked at
    };
    const Case cases[] = {
        {"wait 1\nsave a.sav\nload a.sav\nwait 1\n", false, 2, 3},
        {"wait 1\nsavepoint\nwait 1\n", true, 2, 2},
        {"wait 1\nsavepoint\nwait 1\n", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.walk) + (c.save ? "(-save)" : ""));
        std::filesystem::remove(Plat_ProfilePath("save/walk-savepoint.sav"));
        std::vector<std::string> saved, loaded;
        bool loading = false;
        int firstFrameAfter = 0;
        int frame = 0;
        const WalkResult r = Walk(
            "sample.qmn", c.walk, 0.0, c.save,
            [&] {
                ++frame;
                if (loading) {
                    loaded = Objects();
                    loading = false;
                    firstFrameAfter = frame;
                }
            },
            [&](int line) {
                if (line == c.saveLine) saved = Objects();
                if (line == c.loadLine) loading = true;
            });
        const std::vector<std::string> last = LastWords(r);
        ASSERT_EQ(last.size(), 3u) << LogText(r);
        EXPECT_EQ(last[0], "running");
        EXPECT_EQ(r.status, WalkStatus::Ran);
        // Two seconds of game time were walked: the game resumed at the time it was saved.
        EXPECT_NEAR(std::atof(last[1].c_str()), 2.0, 0.1);
        const std::string file = Plat_ProfilePath("save/walk-savepoint.sav");
        if (c.saveLine) {
            ASSERT_FALSE(saved.empty());
            EXPECT_EQ(saved, loaded);
            EXPECT_GT(firstFrameAfter, 0);
        } else {
            EXPECT_EQ(firstFrameAfter, 0);
            EXPECT_FALSE(std::filesystem::exists(file)) << "a savepoint without -save saves nothing";
        }
    }
}

TEST_F(WalkthroughRunner, AFrameStepOf200PlaysAMinuteIn300Frames) {
    const WalkResult r = Walk("sample.qmn", "step 200\nwait 60\n");
    const std::vector<std::string> last = LastWords(r);
    ASSERT_EQ(last.size(), 3u) << LogText(r);
    EXPECT_EQ(last[0], "running");
    EXPECT_EQ(last[2], "300");
    EXPECT_NEAR(std::atof(last[1].c_str()), 60.0, 0.1);
}

TEST_F(WalkthroughRunner, ASkipMovesTheClocksWithoutAFrameAndADeadlineAheadHasPassedAfterIt) {
    const WalkResult plain = Walk("sample.qmn", "wait 1\n");
    const WalkResult skipped = Walk("sample.qmn", "wait 1\nskip 60\n");
    const std::vector<std::string> a = LastWords(plain), b = LastWords(skipped);
    ASSERT_EQ(a.size(), 3u) << LogText(plain);
    ASSERT_EQ(b.size(), 3u) << LogText(skipped);
    EXPECT_EQ(a[2], b[2]) << "the skip played no frame";
    EXPECT_NEAR(std::atof(b[1].c_str()) - std::atof(a[1].c_str()), 60.0, 0.01);

    // The mission's end set 30 s ahead in the first frame: after the skip it has passed, and the
    // frame after the skip ends the mission.
    bool set = false;
    const WalkResult ended = Walk("sample.qmn", "skip 60\nwait 5\n", 0.0, false, [&] {
        if (set) return;
        set = true;
        FailMission(Clock_GetTime() + 30.0f, "late");
    });
    const std::vector<std::string> last = LastWords(ended);
    ASSERT_EQ(last.size(), 4u) << LogText(ended);
    EXPECT_EQ(last[0], "lost");
    EXPECT_EQ(last[1], "late");
    EXPECT_GE(std::atof(last[2].c_str()), 60.0);
    EXPECT_LE(std::atoi(last[3].c_str()), 2);
}

// The steps on objects reach the game: an object built where the user is, the team's scrap,
// the selection, the information panel, an order, and "kill user", which leaves the user with no
// object at all (the pilot it ejects dies too).
TEST_F(WalkthroughRunner, StepsOnObjectsReachTheGame) {
    const std::string walk =
        "build avtank 1 user\n"            // 1
        "until alive new:avtank max 0\n"   // 2
        "scrap 1 7\n"                      // 3
        "wait 0.1\n"                       // 4
        "select new:avtank\n"              // 5
        "info new:avtank\n"                // 6
        "order new:avtank follow user\n"   // 7
        "wait 0.1\n"                       // 8
        "deselect all:avtank\n"            // 9
        "kill user\n"                      // 10
        "until dead user max 5\n"          // 11
        "wait 0.1\n";                      // 12
    uint32_t tank = 0;
    bool selected = false, deselected = false, followed = false;
    int32_t scrap = -1;
    uint32_t info = 0;
    const WalkResult r = Walk("sample.qmn", walk, 0.0, false, {}, [&](int line) {
        if (line == 3) {
            tank = NewestHandleOf("avtank");
        }
        GameObject* t = GameObject::FromHandle(tank);
        if (line == 6) selected = t && CommandMenu_Instance().IsSelected(t);
        if (line == 8) {
            scrap = TeamRecord::Get(1)->GetScrap();
            info = ObjectivePanel_Instance().infoObject;
        }
        if (line == 9) followed = t && (t->nextCmd.what == kCmdCodeFollow || t->curCmd.what == kCmdCodeFollow);
        if (line == 10) deselected = t && !CommandMenu_Instance().IsSelected(t);
    });
    const std::vector<std::string> last = LastWords(r);
    ASSERT_EQ(last.size(), 3u) << LogText(r);
    EXPECT_EQ(last[0], "running") << LogText(r);
    ASSERT_NE(tank, 0u);
    EXPECT_EQ(scrap, 7);
    EXPECT_TRUE(selected);
    EXPECT_EQ(info, tank);
    EXPECT_TRUE(followed);
    EXPECT_TRUE(deselected);
}

// A play walk's hands: drive turns the tank round through the mouse and thrusts with Q (the
// frame's input sinks carry both, as a player's would) until it stands within the distance of a
// point behind it to the right; aim then turns and pitches it until the reticle is drawn on a place
// on the ground and the guns point there; a drive that cannot get there in time is stuck on its
// line, saying so.
TEST_F(WalkthroughRunner, DriveAndAimMoveTheCraftThroughThePlayersControls) {
    const std::string walk =
        "play\n"                          // 1
        "drive at:1850,1900 15 max 90\n"  // 2
        "wait 0.1\n"                      // 3
        "aim at:1950,2050 max 20\n"       // 4
        "wait 0.1\n";                     // 5
    bool thrust = false, steered = false;
    double reached = 1e9, aimedOff = 1e9, drawnOff = 1e9;
    const WalkResult r = Walk(
        "sample.qmn", walk, 0.0, false,
        [&] {
            thrust = thrust || InputSink.throttle_up != 0;
            steered = steered || InputSink.steer != 0;
        },
        [&](int line) {
            GameObject* user = GameObject_GetUser();
            if (!user) return;
            const DVector p = user->entity->local.posit;
            if (line == 3) reached = std::hypot(p.x - 1850.0, p.z - 1900.0);
            if (line == 5) {
                const Matrix& aim = AimSight_Instance().aim;
                const double dx = 1950.0 - aim.posit.x, dz = 2050.0 - aim.posit.z;
                const double dy = Terrain_GetHeight(1950.0, 2050.0) - aim.posit.y;
                const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
                const double along = (dx * aim.front.x + dy * aim.front.y + dz * aim.front.z) / length;
                aimedOff = std::acos(std::clamp(along, -1.0, 1.0)) * 180.0 / M_PI;
            }
            if (line == 5) {
                // As the aim ends: the reticle's pixel against the place's.
                float x = 0.0f, y = 0.0f;
                const RenderView* view = Camera_MainView();
                if (view && AimSight_ScreenPoint(&x, &y)) {
                    const HudScreenPoint p = Hud_WorldToScreenD(
                        DVector{1950.0, Terrain_GetHeight(1950.0, 2050.0), 2050.0}, view, nullptr);
                    drawnOff = std::hypot(p.x - x, p.y - y);
                }
            }
        },
        true);
    const std::vector<std::string> last = LastWords(r);
    ASSERT_FALSE(last.empty()) << LogText(r);
    EXPECT_EQ(last[0], "running") << r.error << "\n" << LogText(r);
    EXPECT_TRUE(thrust);
    EXPECT_TRUE(steered);
    EXPECT_LE(reached, 15.0);
    EXPECT_LT(aimedOff, 2.0);
    EXPECT_LE(drawnOff, 3.0) << "pixels between the reticle and the place it was laid on";

    const WalkResult far = Walk("sample.qmn", "play\ndrive at:3000,3000 10 max 2\n", 0.0, false, {}, {}, true);
    ASSERT_FALSE(far.log.empty());
    EXPECT_EQ(LastWords(far)[0], "stuck") << LogText(far);
    EXPECT_EQ(far.error, "line 2: the drive did not come within 10.00 m of at:3000,3000 in 2.00 s");

    // A craft destroyed before the drive (or on the way) leaves nothing to drive to: the drive
    // ends at once and the walk goes on, as an aim does, rather than sticking on "no point". (The
    // map has no other craft of the class, so none takes its place as the newest.)
    double driveStart = -1.0, afterDrive = -1.0;
    const WalkResult gone = Walk(
        "sample.qmn",
        "build avhraz 2 at:3000,3000\nuntil alive new:avhraz:2 max 1\nkill new:avhraz:2\n"
        "drive new:avhraz:2 10 max 20\naim new:avhraz:2 max 20\nwait 0.1\n",
        0.0, false, {},
        [&](int line) {
            if (line == 4) driveStart = Clock_GetTime();
            if (line == 6) afterDrive = Clock_GetTime();
        });
    ASSERT_FALSE(gone.log.empty());
    EXPECT_EQ(LastWords(gone)[0], "running") << gone.error << "\n" << LogText(gone);
    ASSERT_GE(driveStart, 0.0);
    EXPECT_LT(afterDrive - driveStart, 0.5);
}

// steer goes where drive goes with the arrow keys alone, as a person taps them: the mouse's turn
// stays at nothing, each key is down a quarter second at most and let go between taps, and the
// tank still comes within the distance of the point behind it to the right.
TEST_F(WalkthroughRunner, SteerTapsTheArrowKeysAndLeavesTheMouseStill) {
    int run = 0, longest = 0, taps = 0, mouseTurns = 0;
    double reached = 1e9;
    const WalkResult r = Walk(
        "sample.qmn", "play\nsteer at:1850,1900 15 max 90\nwait 0.1\n", 0.0, false,
        [&] {
            const bool down = InputSink.steer_left != 0 || InputSink.steer_right != 0;
            if (down && run == 0) ++taps;
            run = down ? run + 1 : 0;
            longest = std::max(longest, run);
            mouseTurns += InputSink.steer != 0;
        },
        [&](int line) {
            GameObject* user = GameObject_GetUser();
            if (line == 3 && user) {
                const DVector p = user->entity->local.posit;
                reached = std::hypot(p.x - 1850.0, p.z - 1900.0);
            }
        },
        true);
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(LastWords(r)[0], "running") << r.error << "\n" << LogText(r);
    EXPECT_LE(reached, 15.0);
    EXPECT_GE(taps, 3);
    EXPECT_LE(longest * HeadlessPlay_FrameMs(), 250 + HeadlessPlay_FrameMs()) << "frames held at once: " << longest;
    EXPECT_EQ(mouseTurns, 0);

    const WalkResult far = Walk("sample.qmn", "play\nsteer at:3000,3000 10 max 2\n", 0.0, false, {}, {}, true);
    EXPECT_EQ(far.error, "line 2: the steer did not come within 10.00 m of at:3000,3000 in 2.00 s");
}

// A player's hand moves the mouse at most 400 pixels a second, whatever it does: a drive turning
// the craft about for the way it came, an aim at a place far to the side, a click across the
// command view. Each still gets there, only not in a flick.
TEST_F(WalkthroughRunner, EveryHandMovesTheMouseAtAHandsPace) {
    const std::string walk =
        "play\n"                                // 1
        "drive at:1850,1900 15 max 90\n"        // 2
        "drive at:1950,2050 15 max 90\n"        // 3
        "drive at:1850,1900 15 max 90\n"        // 4: about turn
        "aim at:2150,1700 max 20\n"             // 5: far to the side
        "key F10\n"                             // 6
        "wait 0.5\n"                            // 7
        "click at:1950,2050\n"                  // 8
        "wait 0.2\n";                           // 9
    WalkOptions options;
    options.play = true;
    options.map = "sample.qmn";
    options.walk = walk;
    options.limit = 0.0;
    options.install = Startup_InstallAll;
    double most = 0.0;
    int moves = 0;
    options.eachEvent = [&](const std::string& event) {
        std::istringstream in(event);
        std::string kind;
        int dx = 0, dy = 0;
        if (!(in >> kind >> dx >> dy) || kind != "mousemove") return;
        ++moves;
        most = std::max(most, std::hypot(dx, dy));
    };
    const WalkResult r = Walk_Run(options);
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(LastWords(r)[0], "running") << r.error << "\n" << LogText(r);
    EXPECT_GT(moves, 0);
    EXPECT_LE(most, 400.0 * 33 / 1000.0) << "mouse pixels in one frame of 33 ms";
}

// A play walk inspects as a player does: information mode (F8) names the craft the sight was
// turned onto, though nothing is drawn; without the key nothing is named. A decreed "info" is
// not undone by the frames after it.
TEST_F(WalkthroughRunner, PlayWalkInformationModeNamesWhatTheSightRestsOn) {
    struct Case {
        const char* name;
        std::string walk;
        bool play, named;
    };
    // The opening shot skipped, the user drives up to its recycler, the only craft near it.
    const std::string start = "wait 2\nkey Space\nuntil camera off max 2\n";
    const std::string look = "drive avrecy-1_recycler 30 max 30\naim avrecy-1_recycler max 10\nwait 0.5\nwait 0.1\n";
    const Case cases[] = {
        {"looked at in information mode", "play\n" + start + "key F8\n" + look, true, true},
        {"looked at only", "play\n" + start + look, true, false},
        {"decreed", start + "info avrecy-1_recycler\nwait 0.5\nwait 0.1\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int last = static_cast<int>(std::count(c.walk.begin(), c.walk.end(), '\n'));
        uint32_t shown = 0, craft = 0;
        const WalkResult r = Walk(
            "misn06.qmn", c.walk, 0.0, false, {},
            [&](int line) {
                if (line != last) return;
                GameObject* info = ObjectivePanel_Instance().GetInfoObject();
                shown = info ? info->GetObjHandle() : 0;
                craft = GetHandle("avrecy-1_recycler");
            },
            c.play);
        ASSERT_FALSE(r.log.empty());
        EXPECT_EQ(LastWords(r)[0], "running") << r.error << "\n" << LogText(r);
        ASSERT_NE(craft, 0u);
        EXPECT_EQ(shown == craft, c.named);
    }
}

// Clicks in the command view act with no display as in a window: the cursor picks what lies
// under it in the frame's step, not while the view is drawn. A left click on an own unit selects
// it, one on the player's craft then orders it to follow and ends the selection; a right click
// drops a selection; a click on a point off the screen does nothing.
TEST_F(WalkthroughRunner, HeadlessClicksInTheCommandViewSelectAndOrderAsInAWindow) {
    const std::string walk =
        "build avtank 1 user\n"              // 1
        "until alive new:avtank max 0\n"     // 2
        "key F10\n"                          // 3
        "wait 0.5\n"                         // 4
        "click new:avtank\n"                 // 5
        "wait 0.2\n"                         // 6
        "click user\n"                       // 7: the user's craft: the unit follows it
        "wait 0.2\n"                         // 8
        "click new:avtank\n"                 // 9
        "wait 0.2\n"                         // 10
        "rclick new:avtank\n"                // 11
        "wait 0.2\n"                         // 12
        "click at:100,100\n"                 // 13: far off the screen
        "wait 0.2\n";                        // 14
    uint32_t tank = 0;
    int viewState = -1;
    bool selectedByClick = false, orderedByClick = false, clearedAfterOrder = false, reselected = false,
         droppedByRightClick = false, offScreenSelects = true;
    const WalkResult r = Walk("sample.qmn", walk, 0.0, false, {}, [&](int line) {
        if (line == 3) {
            tank = NewestHandleOf("avtank");
            // Set apart from the user's craft, which the view centres on: the two are told apart
            // on the screen.
            GameObject* user = GameObject_GetUser();
            GameObject* built = GameObject::FromHandle(tank);
            if (user && built) {
                const Matrix& u = user->entity->local;
                const double x = u.posit.x + 60.0 * u.right.x, z = u.posit.z + 60.0 * u.right.z;
                const double y = Terrain_GetHeight(x, z) + 2.0;
                built->entity->local.posit = DVector{x, y, z};
                built->pos = Vector{float(x), float(y), float(z)};
            }
        }
        GameObject* t = GameObject::FromHandle(tank);
        if (line == 5) viewState = Seam_Cockpit().cameraViewState();
        if (line == 7) selectedByClick = t && CommandMenu_Instance().IsSelected(t);
        if (line == 9) {
            orderedByClick = t && (t->nextCmd.what == kCmdCodeFollow || t->curCmd.what == kCmdCodeFollow);
            clearedAfterOrder = CommandMenu_Instance().selectionCount == 0;
        }
        if (line == 11) reselected = t && CommandMenu_Instance().IsSelected(t);
        if (line == 13) droppedByRightClick = CommandMenu_Instance().selectionCount == 0;
        if (line == 14) offScreenSelects = CommandMenu_Instance().selectionCount != 0;
    });
    const std::vector<std::string> last = LastWords(r);
    ASSERT_FALSE(last.empty()) << LogText(r);
    EXPECT_EQ(last[0], "running") << r.error << "\n" << LogText(r);
    ASSERT_NE(tank, 0u);
    EXPECT_EQ(viewState, 3);
    EXPECT_TRUE(selectedByClick);
    EXPECT_TRUE(orderedByClick);
    EXPECT_TRUE(clearedAfterOrder);
    EXPECT_TRUE(reselected);
    EXPECT_TRUE(droppedByRightClick);
    EXPECT_FALSE(offScreenSelects);
}

// "camera off" waits for a camera scene that has run and ended: on a map whose opening scene
// starts at once it holds when that scene ends, not at the first frame before it; on a map with
// no scene it never holds, and the until is stuck on its line.
TEST_F(WalkthroughRunner, CameraOffWaitsForASceneThatHasRunAndEnded) {
    double heldAt = -1.0;
    const WalkResult opening = Walk("misn02b.qmn", "until camera off max 60\nwait 0\n", 0.0, false, {}, [&](int line) {
        if (line == 2) heldAt = Clock_GetTime();
    });
    ASSERT_FALSE(opening.log.empty()) << opening.error;
    EXPECT_EQ(LastWords(opening)[0], "running") << opening.error << "\n" << LogText(opening);
    double offAt = -1.0;
    for (const std::string& line : opening.log) {
        std::istringstream in(line);
        long frame = 0;
        double time = 0.0;
        std::string rest;
        if (in >> frame >> time && std::getline(in, rest) && rest == " camera off") {
            offAt = time;
            break;
        }
    }
    ASSERT_GT(offAt, 1.0) << LogText(opening);
    EXPECT_NEAR(heldAt, offAt, 0.1) << LogText(opening);

    const WalkResult none = Walk("sample.qmn", "until camera off max 1\n");
    ASSERT_FALSE(none.log.empty()) << none.error;
    EXPECT_EQ(LastWords(none)[0], "stuck") << LogText(none);
    EXPECT_EQ(none.error, "line 1: the condition did not come true");
}

// "move user at:X,Z" puts the craft on the ground at those map coordinates, wherever it was: a
// condition near the same place then holds at once.
TEST_F(WalkthroughRunner, MovingTheUserToAPlacePutsItOnTheGroundThere) {
    double x = 0.0, z = 0.0, start = 0.0;
    const WalkResult r = Walk("sample.qmn", "wait 0.1\nmove user at:1234.5,1666\nuntil near user at:1234.5,1666 2 max 0\nwait 0.1\n",
                              0.0, false, {}, [&](int line) {
                                  GameObject* user = GameObject_GetUser();
                                  if (!user) return;
                                  const DVector p = user->entity->local.posit;
                                  if (line == 2) start = std::hypot(p.x - 1234.5, p.z - 1666.0);
                                  if (line == 3) x = p.x, z = p.z;
                              });
    const std::vector<std::string> last = LastWords(r);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last[0], "running") << LogText(r);
    EXPECT_GT(start, 10.0) << "the craft began elsewhere";
    EXPECT_NEAR(x, 1234.5, 0.5);
    EXPECT_NEAR(z, 1666.0, 0.5);
}

// The player's craft destroyed by "kill user": its pilot ejects and takes the user's place, and
// dies in its turn, so no user is left (a script that waits for the player to be gone sees it).
TEST_F(WalkthroughRunner, KillingTheUserKillsThePilotItEjectsToo) {
    std::set<uint32_t> users;
    bool userLeft = true;
    const WalkResult r = Walk(
        "sample.qmn", "wait 0.1\nkill user\nwait 3\nuntil dead user max 0\n", 0.0, false,
        [&] {
            if (GameObject* user = GameObject_GetUser()) users.insert(user->GetObjHandle());
        },
        [&](int line) {
            if (line == 4) userLeft = GameObject_GetUser() != nullptr;
        });
    const std::vector<std::string> last = LastWords(r);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last[0], "running") << LogText(r);
    EXPECT_GE(users.size(), 2u) << "the pilot took the user's place";
    EXPECT_FALSE(userLeft);
}

// A mission the script wins ends the walk with the debriefing's name and the time the end came.
TEST_F(WalkthroughRunner, AWonMissionEndsTheWalkWithItsDebriefing) {
    bool set = false;
    const WalkResult r = Walk("sample.qmn", "until ended max 1\nwait 10\n", 0.0, false, [&] {
        if (set) return;
        set = true;
        SucceedMission(Clock_GetTime() + 0.5f, "samplew1.des");
    });
    const std::vector<std::string> last = LastWords(r);
    ASSERT_EQ(last.size(), 4u) << LogText(r);
    EXPECT_EQ(last[0], "won");
    EXPECT_EQ(last[1], "samplew1.des");
    EXPECT_NEAR(std::atof(last[2].c_str()), 0.5, 0.1);
    EXPECT_NEAR(std::atoi(last[3].c_str()), 16, 2);
}

// A walk that waits on a paused game never hangs: once it has played more frames than its whole
// walk could take, it is stuck on the line it waited on.
TEST_F(WalkthroughRunner, AWaitOnAPausedGameIsStuckRatherThanEndless) {
    const WalkResult r = Walk("sample.qmn", "key Pause\nwait 1\n");
    EXPECT_EQ(r.status, WalkStatus::Stuck);
    const std::vector<std::string> last = LastWords(r);
    ASSERT_EQ(last.size(), 3u) << LogText(r);
    EXPECT_EQ(last[0], "stuck");
    EXPECT_EQ(last[1], "2");
    EXPECT_NE(r.error.find("stood still"), std::string::npos) << r.error;
}

// A skip counts its seconds on the mission timer too (a frame counts at most one).
TEST_F(WalkthroughRunner, ASkipCountsDownTheMissionTimer) {
    bool set = false;
    int32_t left = -1;
    Walk("sample.qmn", "wait 0.2\nskip 30\nwait 0.2\nwait 0\n", 0.0, false, [&] {
        if (set) return;
        set = true;
        Seam_Cockpit().missionTimerStart(100, 30, 10);
    }, [&](int line) {
        if (line == 4) left = Seam_Cockpit().missionTimerTime();
    });
    EXPECT_NEAR(left, 70, 1);
}

// "board" makes a craft the user's; a building is no craft to board.
TEST_F(WalkthroughRunner, BoardTakesOverACraft) {
    uint32_t before = 0, built = 0, after = 0;
    const WalkResult r = Walk("sample.qmn", "build avtank 1 user\nwait 0.1\nboard new:avtank\nwait 0.1\nwait 0\n", 0.0, false,
                              {}, [&](int line) {
                                  if (line == 3) {
                                      before = GameObject_GetUser() ? GameObject_GetUser()->GetObjHandle() : 0;
                                      for (GameObject* o : GameObject_List()) {
                                          const uint32_t h = o->GetObjHandle();
                                          if (std::string(o->objClass->defName, 6) == "avtank" &&
                                              (h & kHandleSerialMask) > (built & kHandleSerialMask))
                                              built = h;
                                      }
                                  }
                                  if (line == 5) after = GameObject_GetUser() ? GameObject_GetUser()->GetObjHandle() : 0;
                              });
    EXPECT_EQ(LastWords(r)[0], "running") << LogText(r);
    EXPECT_NE(after, before) << "the user left its first craft";
    EXPECT_EQ(after, built);

    const WalkResult building = Walk("sample.qmn", "build abtowr 1 user\nwait 0.1\nboard new:abtowr\n");
    EXPECT_EQ(building.status, WalkStatus::Stuck) << LogText(building);
    EXPECT_NE(building.error.find("is not a craft"), std::string::npos) << building.error;
}

// Aimed at a producer on the move and fired on, a tank's cannon rounds strike it: a moving
// producer hovers low enough that its hull stands across the line of a tank's level rounds
// (floating at 3 m it let them pass beneath it on level ground, as at the first). Each producer
// is met about 60 m off, still mobile; its health falls.
TEST_F(WalkthroughRunner, RoundsAimedAtAProducerDamageIt) {
    struct Case {
        const char* map;
        const char* target;
        const char* from;
    };
    const Case cases[] = {
        {"misn05.qmn", "svrecy-1_recycler", "at:3960,4150"},
        {"misns1.qmn", "avmuf1_factory", "at:4200,3960"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " " + c.target);
        std::string walk = std::string("wait 1\nmove user ") + c.from + "\nwait 0.5\n";
        for (int i = 0; i < 4; ++i)
            walk += std::string("aim ") + c.target + " max 10\nkeydown Insert\nwait 0.3\nkeyup Insert\n";
        walk += "wait 0.5\n";
        const int last = static_cast<int>(std::count(walk.begin(), walk.end(), '\n'));
        float before = -1.0f, after = -1.0f;
        int state = -1;
        const WalkResult r = Walk(c.map, walk, 0.0, false, {}, [&](int line) {
            GameObject* target = GameObject::FromHandle(GetHandle(c.target));
            if (!target) return;
            if (line == 3) {
                before = target->healthRatio;
                if (auto* producer = dynamic_cast<Producer*>(target)) state = producer->State();
            }
            if (line == last) after = target->healthRatio;
        });
        ASSERT_FALSE(r.log.empty());
        EXPECT_EQ(LastWords(r)[0], "running") << r.error << "\n" << LogText(r);
        EXPECT_EQ(state, kProducerMobile) << "the producer is on the move";
        EXPECT_GT(before, 0.0f);
        EXPECT_GE(after, 0.0f);
        EXPECT_LT(after, before);
    }
}

// A map's load is long work that reads no network message: its long steps (the light map, the
// path grid and its sectors) call the keep-alive as they go, so a network game stays answered.
int g_keepAlives = 0;
TEST_F(WalkthroughRunner, AMapsLoadCallsTheKeepAliveAllAlongItsLongSteps) {
    g_keepAlives = 0;
    const KeepAliveHook saved = Plat_SetKeepAliveHook(nullptr);
    WalkOptions options;
    options.map = "sample.qmn";
    options.walk = "wait 0.1\n";
    options.limit = 0.0;
    // The start-up wiring installs the network's hook: the count replaces it.
    options.install = [] {
        Startup_InstallAll();
        Plat_SetKeepAliveHook([] { ++g_keepAlives; });
    };
    const WalkResult r = Walk_Run(options);
    Plat_SetKeepAliveHook(saved);
    EXPECT_EQ(LastWords(r)[0], "running") << LogText(r);
    EXPECT_GE(g_keepAlives, 50);
}

// nearest:CLASS:TEAM names the live one of that class and team nearest the user's craft, as a
// player turns on the closest attacker (team 5 has no craft on the sample map but these): killing it leaves the farther one, which is then the
// nearest; a team outside 0..7 is refused as the file is read, and a play walk may aim at it.
TEST_F(WalkthroughRunner, NearestNamesTheClosestOfItsClassAndTeamToTheUser) {
    const std::string walk =
        "build avtank 5 at:1600,1600\n"        // 1
        "build avtank 5 at:2600,2600\n"        // 2
        "build avtank 6 user\n"                // 3: another team's, nearer still
        "wait 0.1\n"                           // 4
        "kill nearest:avtank:5\n"              // 5
        "wait 0.1\n"                           // 6
        "until alive nearest:avtank:5 max 0\n" // 7
        "kill nearest:avtank:5\n"              // 8
        "wait 0.1\n"                           // 9
        "until dead nearest:avtank:5 max 0\n"  // 10
        "until alive nearest:avtank max 0\n";  // 11: any team's
    std::vector<std::pair<uint32_t, double>> tanks;  // team 5's, with their distance to the user
    std::vector<uint32_t> liveAfterFirst;
    const WalkResult r = Walk("sample.qmn", walk, 0.0, false, {}, [&](int line) {
        if (line != 5 && line != 7) return;
        GameObject* user = GameObject_GetUser();
        for (GameObject* o : GameObject_List()) {
            char cls[kClassNameSize + 1] = {};
            o->objClass->GetDefName(cls);
            if (std::string(cls) != "avtank" || o->GetTeam() != 5 || !o->entity || (o->entity->flags & kEntityDead)) continue;
            if (line == 7) {
                liveAfterFirst.push_back(o->GetObjHandle());
                continue;
            }
            const DVector p = o->entity->local.posit, u = user->entity->local.posit;
            tanks.push_back({o->GetObjHandle(), std::hypot(p.x - u.x, p.z - u.z)});
        }
    });
    const std::vector<std::string> last = LastWords(r);
    ASSERT_FALSE(last.empty()) << LogText(r);
    EXPECT_EQ(last[0], "running") << r.error << "\n" << LogText(r);
    ASSERT_EQ(tanks.size(), 2u);
    const uint32_t farther = tanks[0].second > tanks[1].second ? tanks[0].first : tanks[1].first;
    EXPECT_EQ(liveAfterFirst, std::vector<uint32_t>{farther});

    std::string error;
    EXPECT_FALSE(Walk_Check("kill nearest:avtank:9\n", &error));
    EXPECT_NE(error.find("nearest:avtank:9"), std::string::npos) << error;
    EXPECT_TRUE(Walk_Check("play\naim nearest:svfigh:2 max 5\n", &error, true)) << error;
}

TEST_F(WalkthroughRunner, AStepOnAnObjectThatIsNotThereIsStuckOnItsLine) {
    const WalkResult r = Walk("sample.qmn", "wait 0.1\nkill nosuchlabel\n");
    EXPECT_EQ(r.status, WalkStatus::Stuck);
    const std::vector<std::string> last = LastWords(r);
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0], "stuck");
    EXPECT_EQ(last[1], "2");
    EXPECT_NE(r.error.find("nosuchlabel"), std::string::npos);

    // A crash would take the process that plays the walk: here, the tool or a test.
    const WalkResult crash = Walk("sample.qmn", "wait 0.1\ncrash\n");
    EXPECT_EQ(crash.status, WalkStatus::Stuck) << LogText(crash);
    EXPECT_NE(crash.error.find("crash ends a game process only"), std::string::npos) << crash.error;
}

}  // namespace

namespace {

// A walk attached to the program's own run (as GRAVENHOLT_WALKTHROUGH does): it starts with the
// mission's first frame, ends at its end state, and the game's result screen still shows.
TEST_F(WalkthroughRunner, AnAttachedWalkPlaysOnTheRunningGameAndLeavesTheResultScreenToTheGame) {
    std::string error;
    EXPECT_FALSE(Walk_Attach("wait 1\nhover user\n", nullptr, &error));
    EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
    EXPECT_EQ(Walk_Attached(), nullptr) << "a walk that does not parse attaches nothing";

    HeadlessPlay play;
    play.commandLine = "-nointro nocraft.qmn";
    play.frames = 420;  // the loss comes about 300 frames in
    play.install = Startup_InstallAll;
    play.drawNothing = true;
    bool attached = false;
    std::string shownAtEnd;
    std::vector<std::string> log;
    play.prepare = [&] { attached = Walk_Attach("until ended max 20\n", nullptr, &error); };
    long framesAtEnd = 0;
    play.finish = [&] {
        if (const WalkResult* r = Walk_Attached()) log = r->log;
        shownAtEnd = App_Globals().showing;
        framesAtEnd = Plat_FrameTicks();
        Walk_Detach();
    };
    Shell_SetResultsUnattended(true);  // as the program sets it without a display or an event script
    testing::internal::CaptureStdout();
    const HeadlessPlayResult played = HeadlessPlay_Run(play);
    const std::string said = testing::internal::GetCapturedStdout();
    Shell_SetResultsUnattended(false);
    ASSERT_TRUE(attached) << error;
    EXPECT_EQ(played.exitCode, 0);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), "mission EmptyMission");
    char name[32] = {};
    float t = 0.0f;
    ASSERT_EQ(std::sscanf(log.back().c_str(), "lost %31s %f", name, &t), 2) << log.back();
    EXPECT_STREQ(name, "nofile");
    EXPECT_NEAR(t, 10.0f, 0.2f);
    // After the walk's last line the game ended by itself with its result: without a display and
    // with the map on the command line nobody could leave a failure screen.
    EXPECT_EQ(shownAtEnd.find("fail"), std::string::npos) << shownAtEnd;
    EXPECT_NE(said.find("the mission \"nocraft.qmn\" was lost"), std::string::npos) << said;
    EXPECT_LT(framesAtEnd, 400) << "ended before its frame limit";
    EXPECT_EQ(Walk_Attached(), nullptr);
}

// A repeat plays its lines that many times, nested ones within each pass; an until block plays
// its lines again until its condition holds (a pass that takes no frame goes round in the next
// frame rather than spinning), and sticks on its line when the most seconds pass first.
TEST_F(WalkthroughRunner, BlocksRepeatTheirLinesAndAnUntilBlockEndsOrSticks) {
    const std::string walk =
        "repeat 3\n"                     // 1
        "  wait 1\n"                     // 2
        "  repeat 2\n"                   // 3
        "    wait 0.5\n"                 // 4
        "  end\n"                        // 5
        "end\n"                          // 6
        "repeat until time 8 max 10\n"   // 7
        "  key A\n"                      // 8
        "end\n"                          // 9
        "wait 0\n";                      // 10
    int halves = 0;
    double untilStart = -1.0, after = -1.0;
    const WalkResult r = Walk("sample.qmn", walk, 0.0, false, {}, [&](int line) {
        if (line == 4) ++halves;
        if (line == 7 && untilStart < 0.0) untilStart = Clock_GetTime();
        if (line == 10) after = Clock_GetTime();
    });
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(LastWords(r)[0], "running") << r.error << "\n" << LogText(r);
    EXPECT_EQ(halves, 6);
    EXPECT_GE(untilStart, 6.0);
    EXPECT_LT(untilStart, 6.4);
    EXPECT_GE(after, 8.0);
    EXPECT_LT(after, 8.1);

    const WalkResult stuck = Walk("sample.qmn", "wait 0.1\nrepeat until time 100 max 3\n  wait 1\nend\n");
    EXPECT_EQ(stuck.status, WalkStatus::Stuck) << LogText(stuck);
    EXPECT_EQ(stuck.error, "line 2: the condition did not come true");
}

// The newest enemy scout of the sample fight and whether the user's team sees it now.
bool ScoutSeen() {
    const uint32_t scout = NewestHandleOf("avscout");
    const GameObject* o = GameObject::FromHandle(scout);
    return o && (o->isVisible & Visibility_TeamBit(GameObject_GetUserTeam())) != 0;
}

// The newest scout destroyed, as by a shot.
void KillScout() {
    GameObject* scout = GameObject::FromHandle(NewestHandleOf("avscout"));
    if (!scout) return;
    DamageInfo hit{};
    hit.amount = 1e7f;
    scout->TakeDamage(&hit, nullptr);
}

// A play walk's hands reach what the user's team sees: the aim at the enemy scout, out of sight
// as the fight begins, waits until it comes into view and only then lays the sight on it; a
// drive at it waits the same way, the thrust untouched, and sticks at its most seconds.
TEST_F(WalkthroughRunner, APlayWalksReferenceHoldsUntilTheUsersTeamSeesItsObject) {
    bool seenAtStart = true, seenAtEnd = false;
    double aimStart = -1.0, aimEnd = -1.0;
    const WalkResult r = Walk(
        "fight.qmn", "play\naim new:avscout:2 max 90\nwait 0\n", 0.0, false, {},
        [&](int line) {
            if (line == 2) seenAtStart = ScoutSeen(), aimStart = Clock_GetTime();
            if (line == 3) seenAtEnd = ScoutSeen(), aimEnd = Clock_GetTime();
        });
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(LastWords(r)[0], "running") << r.error << "\n" << LogText(r);
    EXPECT_FALSE(seenAtStart);
    EXPECT_TRUE(seenAtEnd);
    EXPECT_GT(aimEnd - aimStart, 1.0);

    bool thrust = false;
    const WalkResult drive = Walk(
        "fight.qmn", "play\ndrive new:avscout:2 10 max 1\n", 0.0, false,
        [&] { thrust = thrust || InputSink.throttle_up != 0; });
    EXPECT_EQ(drive.status, WalkStatus::Stuck) << LogText(drive);
    EXPECT_EQ(drive.error, "line 2: new:avscout:2 did not come into the user's team's sight in 1.00 s");
    EXPECT_FALSE(thrust);
}

// A play walk's step on an object none of which is in sight waits for one to come into view,
// the same whether one is there out of sight, one died there unseen or none ever was: its wait
// tells the walk nothing the screen does not. Each sticks on its line at its most seconds in the
// same frame. A step on the object the player saw die ends at once.
TEST_F(WalkthroughRunner, APlayWalksStepOnAnUnseenObjectWaitsAlikeWhetherOrNotOneIsThere) {
    struct Case {
        const char* ref;
        bool killUnseen;  // the scout destroyed out of sight before the step
    };
    const Case cases[] = {
        {"new:avscout:2", false},
        {"new:avscout:2", true},
        {"new:avscout:3", false},  // no scout on team 3 at all
    };
    for (const char* step : {"drive %s 10 max 1", "aim %s max 1", "click %s", "fight %s until dead all:avscout max 1"}) {
        std::string frames;
        for (const Case& c : cases) {
            char line[128];
            std::snprintf(line, sizeof line, step, c.ref);
            SCOPED_TRACE(std::string(line) + (c.killUnseen ? " (killed unseen)" : ""));
            const WalkResult r = Walk(
                "fight.qmn", std::string("play\n") + line + "\n", 0.0, false, {}, [&](int at) {
                    if (at != 2 || !c.killUnseen) return;
                    ASSERT_NE(NewestHandleOf("avscout"), 0u);
                    ASSERT_FALSE(ScoutSeen());
                    KillScout();
                });
            EXPECT_EQ(r.status, WalkStatus::Stuck) << LogText(r);
            const std::vector<std::string> last = LastWords(r);
            ASSERT_EQ(last.size(), 3u) << LogText(r);
            EXPECT_EQ(last[1], "2");
            if (frames.empty()) frames = last[2];
            EXPECT_EQ(last[2], frames) << "the wait differs by what is out of sight";
        }
    }

    // The aim lays the sight on the scout once it comes into view; the scout dies before the
    // player's eyes, and the next aim at it ends at once.
    double secondAim = -1.0, after = -1.0;
    const WalkResult seenDie = Walk(
        "fight.qmn", "play\naim new:avscout:2 max 90\naim new:avscout:2 max 30\nwait 0\n", 0.0, false, {},
        [&](int at) {
            if (at == 3) {
                ASSERT_TRUE(ScoutSeen());
                secondAim = Clock_GetTime();
                KillScout();
            }
            if (at == 4) after = Clock_GetTime();
        });
    EXPECT_EQ(LastWords(seenDie)[0], "running") << seenDie.error << "\n" << LogText(seenDie);
    ASSERT_GE(secondAim, 0.0);
    EXPECT_LT(after - secondAim, 0.2);
}

// A play walk's conditions look with the player's eyes: the enemy scout, out of the user's team's
// sight as the mission starts, is neither alive nor near for it, and when it dies there unseen
// its death is not known either; a script walk's conditions see each of them at once.
TEST_F(WalkthroughRunner, APlayWalksConditionOnAnUnseenEnemyDoesNotHold) {
    struct Case {
        const char* until;
        bool killUnseen;  // the scout destroyed out of sight before the step
    };
    const Case cases[] = {
        {"until alive new:avscout:2 max 1\n", false},
        {"until near new:avscout:2 user 100000 max 1\n", false},
        {"until dead new:avscout:2 max 1\n", true},
        {"until dead all:avscout:2 max 1\n", true},
    };
    for (const Case& c : cases) {
        for (const bool play : {true, false}) {
            bool unseen = false;
            const WalkResult r = Walk(
                "fight.qmn", std::string(play ? "play\n" : "wait 0\n") + c.until, 0.0, false, {},
                [&](int line) {
                    if (line != 2) return;
                    unseen = !ScoutSeen();
                    GameObject* scout = GameObject::FromHandle(NewestHandleOf("avscout"));
                    if (c.killUnseen && scout) {
                        DamageInfo hit{};
                        hit.amount = 1e7f;
                        scout->TakeDamage(&hit, nullptr);
                    }
                });
            EXPECT_TRUE(unseen) << c.until;
            if (play) {
                EXPECT_EQ(r.status, WalkStatus::Stuck) << c.until << LogText(r);
                EXPECT_EQ(r.error.rfind("line 2: ", 0), 0u) << c.until << r.error;
            } else {
                ASSERT_FALSE(r.log.empty()) << c.until;
                EXPECT_EQ(LastWords(r)[0], "running") << c.until << r.error << "\n" << LogText(r);
            }
        }
    }
}

// "not COND" looks with the same eyes as COND: to a play walk the enemy scout out of sight is not
// alive and not near, as the radar shows none, while a script walk sees it live. And once the
// scout was seen, then lost from sight and destroyed there, the player cannot know it dead, but
// his radar is clear of it: "not alive" goes on where "dead" waits for ever.
TEST_F(WalkthroughRunner, APlayWalksNotConditionHoldsOnWhatTheRadarShows) {
    for (const char* until : {"until not alive new:avscout:2 max 1\n", "until not near all:avscout:2 user 100000 max 1\n"}) {
        for (const bool play : {true, false}) {
            SCOPED_TRACE(std::string(until) + (play ? " (play)" : " (script)"));
            bool unseen = false;
            const WalkResult r = Walk("fight.qmn", std::string(play ? "play\n" : "wait 0\n") + until, 0.0, false, {},
                                      [&](int line) {
                                          if (line == 2) unseen = NewestHandleOf("avscout") != 0 && !ScoutSeen();
                                      });
            EXPECT_TRUE(unseen);
            if (play) {
                EXPECT_EQ(LastWords(r)[0], "running") << r.error << "\n" << LogText(r);
            } else {
                EXPECT_EQ(r.status, WalkStatus::Stuck) << LogText(r);
                EXPECT_EQ(r.error.rfind("line 2: ", 0), 0u) << r.error;
            }
        }
    }

    for (const char* until : {"until not alive all:avscout:2 max 5\n", "until dead all:avscout:2 max 5\n"}) {
        SCOPED_TRACE(until);
        DVector start{};
        bool seen = false, lost = false;
        const WalkResult r = Walk(
            "fight.qmn", std::string("play\naim new:avscout:2 max 90\nwait 3\n") + until, 0.0, false, {},
            [&](int line) {
                GameObject* scout = GameObject::FromHandle(NewestHandleOf("avscout"));
                ASSERT_NE(scout, nullptr);
                if (line == 2) start = scout->entity->local.posit;
                if (line == 3) {
                    // In sight now: put back where it stood unseen, still.
                    seen = ScoutSeen();
                    Matrix m = scout->entity->local;
                    m.posit = DVector{start.x, Terrain_GetHeight(start.x, start.z), start.z};
                    scout->SetMatrix(m);
                    scout->SetVelocity(Vector{0.0f, 0.0f, 0.0f});
                }
                if (line == 4) {
                    lost = !ScoutSeen();
                    KillScout();
                }
            });
        ASSERT_TRUE(seen);
        ASSERT_TRUE(lost);
        if (std::string(until).rfind("until not", 0) == 0) {
            EXPECT_EQ(LastWords(r)[0], "running") << r.error << "\n" << LogText(r);
        } else {
            EXPECT_EQ(r.status, WalkStatus::Stuck) << LogText(r);
            EXPECT_EQ(r.error.rfind("line 4: ", 0), 0u) << r.error;
        }
    }
}

// A fight aims at the nearest enemy tank in sight, holds the fire key while it is under the
// sight and picks the next as each falls, until none is left. With -nofire every fire input is
// dropped: the same fight aims but no round leaves, and it sticks on its line.
TEST_F(WalkthroughRunner, AFightShootsItsTargetsDownUnlessFireIsDropped) {
    const std::string walk = "play\nfight nearest:avtank:2 until dead all:avtank:2 max 120\n";
    bool fired = false;
    WalkOptions options;
    options.map = "fight.qmn";
    options.walk = walk;
    options.limit = 0.0;
    options.install = Startup_InstallAll;
    options.everyFrame = [&] { fired = fired || InputSink.weapon_fire != 0; };
    const WalkResult won = Walk_Run(options);
    ASSERT_FALSE(won.log.empty());
    EXPECT_EQ(LastWords(won)[0], "running") << won.error << "\n" << LogText(won);
    EXPECT_TRUE(fired);

    fired = false;
    options.nofire = true;
    const WalkResult dry = Walk_Run(options);
    EXPECT_EQ(dry.status, WalkStatus::Stuck) << LogText(dry);
    // The tanks outlive the fight: it runs out of time, or the tanks wear the user's craft down.
    EXPECT_EQ(dry.error.rfind("line 2: ", 0), 0u) << dry.error;
    EXPECT_FALSE(fired);
}

// The hands go on when the player's craft is destroyed under him: in the frame the wreck is still
// the user nothing is stuck, and once the pilot is out a fight lays his own weapon's sight on the
// enemy and fires, and a drive walks him on to its point, as a person who bails out goes on; a
// pilot who holds the sniper rifle (he kneels with it, and a kneeling pilot does not walk) takes
// the pistol again first.
TEST_F(WalkthroughRunner, HandsWhoseCraftIsDestroyedGoOnWithThePilotOnFoot) {
    struct Case {
        const char* walk;
        bool fight;  // else a drive toward (2350, 2000)
        bool rifle;  // the pilot takes the sniper rifle up as he comes down
    };
    for (const Case& c : {Case{"play\nfight nearest:avtank:2 until dead all:avtank:2 max 60\n", true, false},
                          Case{"play\ndrive at:2350,2000 5 max 60\n", false, false},
                          Case{"play\nwait 3\nkey KeypadEnter\ndrive at:2350,2000 5 max 60\n", false, true}}) {
        SCOPED_TRACE(std::string(c.walk) + (c.rifle ? " (the rifle in hand)" : ""));
        uint32_t craft = 0;
        bool wreckSeen = false, pilotFired = false, rifleSeen = false;
        double pilotFirst = -1.0, pilotNearest = 1e9;
        WalkOptions options;
        options.map = "fight.qmn";
        options.walk = c.walk;
        options.limit = 0.0;
        options.install = Startup_InstallAll;
        options.everyFrame = [&] {
            GameObject* user = GameObject_GetUser();
            if (!user || !user->entity || !user->objClass) return;
            const bool onFoot = user->objClass->category == kCategoryPerson;
            // The craft is shot to pieces, its pilot left alive: in a fight once its sight is on a
            // tank, in a drive once it is on its way.
            if (!craft && !onFoot && (c.fight ? InputSink.weapon_fire != 0 : Clock_GetTime() > 2.0f)) {
                craft = user->GetObjHandle();
                DamageInfo hit{};
                hit.amount = 1e7f;
                user->TakeDamage(&hit, nullptr);
            }
            if (craft && user->GetObjHandle() == craft && (user->entity->flags & kEntityDead)) wreckSeen = true;
            if (!craft || !onFoot) return;
            if (InputSink.weapon_fire != 0) pilotFired = true;
            const Vector p = user->GetPosition();
            const double away = std::hypot(p.x - 2350.0, p.z - 2000.0);
            if (pilotFirst < 0.0) pilotFirst = away;
            // The pilot's second weapon is the sniper rifle (keypad Enter takes it up in the air).
            if (user->hardpoints && (user->hardpoints->selected & 2u)) rifleSeen = true;
            pilotNearest = std::min(pilotNearest, away);
        };
        const WalkResult r = Walk_Run(options);
        ASSERT_FALSE(r.log.empty());
        ASSERT_NE(craft, 0u) << "the craft was never destroyed";
        EXPECT_TRUE(wreckSeen) << "the walk met no frame with the wreck as the user";
        EXPECT_EQ(r.error.find("the user has nothing"), std::string::npos) << r.error;
        ASSERT_GE(pilotFirst, 0.0) << "no pilot got out";
        if (!c.fight) EXPECT_EQ(rifleSeen, c.rifle);
        if (c.fight) EXPECT_TRUE(pilotFired) << r.error << "\n" << LogText(r);
        else EXPECT_LT(pilotNearest, pilotFirst - 5.0) << r.error << "\n" << LogText(r);
        // The drive walks him all the way to its point.
        if (!c.fight) EXPECT_NE(r.status, WalkStatus::Stuck) << r.error << "\n" << LogText(r);
    }
}

// An empty tank of the player's side 60 m west of him (behind, away from the enemy and the
// drives' points), then his own craft shot to pieces.
void LoseCraftBesideAnEmptyTank(GameObject* user, uint32_t* spare, uint32_t* lost) {
    const Vector at = user->GetPosition();
    Matrix m = kIdentityMatrix;
    m.posit = DVector{at.x - 60.0, Terrain_GetHeight(at.x - 60.0, at.z) + 1.0, double(at.z)};
    GameObject* craft = GameObjectClass::Build(GameObjectClass::Find("avtank"), m, 1, false, 0, nullptr);
    ASSERT_NE(craft, nullptr);
    ASSERT_FALSE(craft->HasPilot());
    *spare = craft->GetObjHandle();
    *lost = user->GetObjHandle();
    DamageInfo hit{};
    hit.amount = 1e7f;
    user->TakeDamage(&hit, nullptr);
}

// A pilot whose craft is destroyed in a fight with armour does not take the tanks on with his
// pistol: he walks into the empty craft of his side that stands behind him, and the fight goes on
// from that craft, its sight laid and its guns fired.
TEST_F(WalkthroughRunner, PilotWhoseCraftIsDestroyedInAFightGetsIntoAnEmptyCraftAndFightsOn) {
    uint32_t lost = 0, spare = 0;
    bool boarded = false, firedAfter = false, walked = false;
    double spareFirst = -1.0;
    WalkOptions options;
    options.map = "fight.qmn";
    // A script walk: its fight reaches the tanks that, idle since their quarry died, stand still
    // and so hide from the sensors.
    options.walk = "fight nearest:avtank:2 until dead all:avtank:2 max 120\n";
    options.limit = 0.0;
    options.install = Startup_InstallAll;
    options.everyFrame = [&] {
        GameObject* user = GameObject_GetUser();
        if (!user || !user->entity || !user->objClass) return;
        const bool onFoot = user->objClass->category == kCategoryPerson;
        if (!lost && !onFoot && InputSink.weapon_fire != 0) {
            LoseCraftBesideAnEmptyTank(user, &spare, &lost);
            return;
        }
        if (!lost) return;
        GameObject* craft = GameObject::FromHandle(spare);
        if (onFoot && craft) {
            const Vector p = user->GetPosition(), q = craft->GetPosition();
            const double away = std::hypot(p.x - q.x, p.z - q.z);
            if (spareFirst < 0.0) spareFirst = away;
            walked = walked || away < spareFirst - 20.0;
        }
        // The pilot is gone into a tank that is not the one he lost: the spare.
        if (!onFoot && !(user->entity->flags & kEntityDead) && user->GetObjHandle() != lost) {
            char cls[kClassNameSize + 1] = {};
            user->objClass->GetDefName(cls);
            if (std::string(cls) == "avtank" && user->team == 1) boarded = true;
            if (boarded && InputSink.weapon_fire != 0) firedAfter = true;
        }
    };
    const WalkResult r = Walk_Run(options);
    ASSERT_FALSE(r.log.empty());
    ASSERT_NE(lost, 0u) << "the craft was never destroyed";
    EXPECT_TRUE(walked) << "the pilot did not make for the empty tank\n" << LogText(r);
    EXPECT_TRUE(boarded) << "the pilot never got into the empty tank\n" << r.error << "\n" << LogText(r);
    EXPECT_TRUE(firedAfter) << "the fight did not go on from the tank\n" << r.error << "\n" << LogText(r);
}

// A drive whose craft is destroyed far from its point: the pilot does not walk the rest of the
// way but walks into the empty tank behind him and drives on in it to the point. A
// pilot who hops out a short way from the point walks there (the walk's own business on foot).
TEST_F(WalkthroughRunner, PilotWhoseCraftIsDestroyedOnAFarDriveGetsAnotherCraftAndDrivesOn) {
    uint32_t lost = 0, spare = 0;
    bool walked = false;
    double spareFirst = -1.0, reached = 1e9;
    bool inSpare = false;
    const WalkResult r = Walk(
        "sample.qmn", "play\ndrive at:1850,1900 15 max 150\nwait 0.1\n", 0.0, false,
        [&] {
            GameObject* user = GameObject_GetUser();
            if (!user || !user->entity || !user->objClass) return;
            const bool onFoot = user->objClass->category == kCategoryPerson;
            const Vector at = user->GetPosition();
            if (!lost && !onFoot) {
                // As the drive sets out, some 270 m short of the point (the craft still slow, so
                // its pilot comes down near it): an empty tank 60 m west of him, away from the
                // point, then his own craft shot to pieces.
                LoseCraftBesideAnEmptyTank(user, &spare, &lost);
                return;
            }
            GameObject* craft = GameObject::FromHandle(spare);
            if (lost && onFoot && craft) {
                const Vector q = craft->GetPosition();
                const double away = std::hypot(at.x - q.x, at.z - q.z);
                if (spareFirst < 0.0) spareFirst = away;
                walked = walked || away < spareFirst - 20.0;
            }
        },
        [&](int line) {
            GameObject* user = GameObject_GetUser();
            if (line != 3 || !user) return;
            const DVector p = user->entity->local.posit;
            reached = std::hypot(p.x - 1850.0, p.z - 1900.0);
            inSpare = user->GetObjHandle() == spare;
        },
        true);
    ASSERT_FALSE(r.log.empty());
    ASSERT_NE(lost, 0u) << "the craft was never destroyed";
    EXPECT_EQ(LastWords(r)[0], "running") << r.error << "\n" << LogText(r);
    EXPECT_TRUE(walked) << "the pilot did not make for the empty tank\n" << LogText(r);
    EXPECT_TRUE(inSpare) << "the pilot did not end the drive in the empty tank\n" << LogText(r);
    EXPECT_LE(reached, 15.0);

    // Hopped out of a craft left standing, the pilot walks to a point beyond the same reach
    // rather than turn back to the craft he left.
    bool hopped = false, boardedAgain = false;
    double hopFirst = -1.0, hopLast = -1.0;
    const WalkResult hop = Walk(
        "sample.qmn", "play\nkey H\nwait 3\ndrive at:1600,2200 3 max 8\n", 0.0, false,
        [&] {
            GameObject* user = GameObject_GetUser();
            if (!user || !user->objClass) return;
            if (user->objClass->category != kCategoryPerson) {
                boardedAgain = boardedAgain || hopped;
                return;
            }
            hopped = true;
            const Vector at = user->GetPosition();
            const double d = std::hypot(at.x - 1600.0, at.z - 2200.0);
            if (hopFirst < 0.0) hopFirst = d;
            hopLast = d;
        },
        {}, true);
    ASSERT_FALSE(hop.log.empty());
    ASSERT_TRUE(hopped) << "the pilot never hopped out\n" << LogText(hop);
    EXPECT_FALSE(boardedAgain) << LogText(hop);
    EXPECT_LT(hopLast, hopFirst - 10.0) << "the pilot on foot did not walk toward the point";
}

// With -nofire no fire input of the walk reaches the game, the special weapon's neither: the fire
// key held, the keys the profile binds to firing and to the special weapon, and both mouse
// buttons (the right one fires the special weapon); the keys and moves besides still go in.
TEST_F(WalkthroughRunner, NoFireDropsEveryFireInputTheSpecialWeaponsToo) {
    ASSERT_TRUE(InputMap_SaveBinding("weapon_special", "J"));
    const std::string walk =
        "build avtank 1 user\n"
        "until alive new:avtank max 0\n"
        "keydown Insert\n"
        "wait 0.2\n"
        "keyup Insert\n"
        "key J\n"
        "wait 0.2\n"
        "key F10\n"
        "wait 0.5\n"
        "click new:avtank\n"
        "wait 0.2\n"
        "rclick new:avtank\n"
        "wait 0.2\n";
    for (const bool nofire : {false, true}) {
        SCOPED_TRACE(nofire ? "-nofire" : "with fire");
        std::set<std::string> played;
        bool moved = false, fired = false, special = false;
        WalkOptions options;
        options.map = "sample.qmn";
        options.walk = walk;
        options.limit = 0.0;
        options.nofire = nofire;
        options.install = Startup_InstallAll;
        options.eachEvent = [&](const std::string& event) {
            played.insert(event);
            moved = moved || event.rfind("mousemove ", 0) == 0;
        };
        options.everyFrame = [&] {
            fired = fired || InputSink.weapon_fire != 0;
            special = special || InputSink.weapon_special != 0;
        };
        options.beforeStep = [](int line) {
            // The tank set apart from the user's craft, where the command view shows it.
            if (line != 3) return;
            GameObject* user = GameObject_GetUser();
            GameObject* built = GameObject::FromHandle(NewestHandleOf("avtank"));
            if (!user || !built) return;
            const Matrix& u = user->entity->local;
            const double x = u.posit.x + 60.0 * u.right.x, z = u.posit.z + 60.0 * u.right.z;
            const double y = Terrain_GetHeight(x, z) + 2.0;
            built->entity->local.posit = DVector{x, y, z};
            built->pos = Vector{float(x), float(y), float(z)};
        };
        const WalkResult r = Walk_Run(options);
        ASSERT_FALSE(r.log.empty());
        EXPECT_EQ(LastWords(r)[0], "running") << r.error << "\n" << LogText(r);
        for (const char* input : {"keydown Insert", "keydown J", "mousedown left", "mousedown right"})
            EXPECT_EQ(played.count(input), nofire ? 0u : 1u) << input;
        EXPECT_EQ(played.count("keydown F10"), 1u);
        EXPECT_TRUE(moved);
        EXPECT_EQ(fired, !nofire);
        EXPECT_EQ(special, !nofire);
    }
}

// A play walk's keys go in at a person's pace: the forty presses a block plays at once come one
// after another, each at least a tenth of a second after the last (no finger is faster), and a
// key held and let go is held for a moment too.
TEST_F(WalkthroughRunner, APlayWalksKeysGoInAtAPersonsPace) {
    std::vector<std::pair<std::string, uint32_t>> keys;
    WalkOptions options;
    options.map = "sample.qmn";
    options.walk = "play\nrepeat 40\nkey Tab\nend\nkeydown LeftShift\nkeyup LeftShift\nwait 0\n";
    options.limit = 0.0;
    options.install = Startup_InstallAll;
    options.eachEvent = [&](const std::string& event) {
        if (event.rfind("keydown ", 0) == 0 || event.rfind("keyup LeftShift", 0) == 0) keys.emplace_back(event, Plat_Milliseconds());
    };
    const WalkResult r = Walk_Run(options);
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(LastWords(r)[0], "running") << r.error << "\n" << LogText(r);
    ASSERT_EQ(keys.size(), 42u);
    for (size_t i = 0; i < 40; ++i) EXPECT_EQ(keys[i].first, "keydown Tab") << i;
    EXPECT_EQ(keys[40].first, "keydown LeftShift");
    EXPECT_EQ(keys[41].first, "keyup LeftShift");
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_GE(keys[i].second - keys[i - 1].second, 100u) << keys[i].first << " " << i;
}

// A play walk acts on what it saw no sooner than a person can: the step after a condition
// comes a reaction time (0.3 s) after the frame the condition was first seen to hold, after an
// until, an until block and a fight alike (the fight fights on meanwhile), even past the step's
// most seconds when it held within them; a script walk goes on in the frame it holds.
TEST_F(WalkthroughRunner, APlayWalksFirstActionAfterAConditionComesAReactionTimeLater) {
    struct Case {
        const char* walk;  // after the first line; line 2 on, the action's line given
        int action;
    };
    const Case cases[] = {
        {"until time 2 max 10\nkey Tab\n", 3},
        // Seen to hold before its most seconds: no stuck while the player reacts past them.
        {"until time 2 max 2.1\nkey Tab\n", 3},
        {"repeat until time 2 max 10\n  wait 0.5\nend\nkey Tab\n", 5},
        {"fight nearest:avtank:2 until time 2 max 10\nkey Tab\n", 3},
        // Conditions joined by "or": the reaction runs from the frame the one that came true did.
        {"until ended or time 2 max 10\nkey Tab\n", 3},
        {"fight nearest:avtank:2 until ammo below 0 or time 2 max 10\nkey Tab\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walk);
        double played = -1.0, scripted = -1.0;
        for (const bool play : {true, false}) {
            SCOPED_TRACE(play ? "play walk" : "script walk");
            double acted = -1.0;
            const WalkResult r = Walk("fight.qmn", std::string(play ? "play\n" : "wait 0\n") + c.walk, 0.0, false, {},
                                      [&](int line) {
                                          if (line == c.action && acted < 0.0) acted = Clock_GetTime();
                                      });
            ASSERT_FALSE(r.log.empty());
            EXPECT_EQ(LastWords(r)[0], "running") << r.error << "\n" << LogText(r);
            (play ? played : scripted) = acted;
        }
        // The same frames up to the condition; then the player's reaction, to the frame.
        EXPECT_GE(scripted, 2.0);
        EXPECT_LT(scripted, 2.2);
        EXPECT_GE(played - scripted, 0.29);
        EXPECT_LT(played - scripted, 0.35);
    }
}

// "hull below F" and "ammo below F" read the status panel's gauges of the player's own craft: a
// hit that leaves the hull at 40 % (or a volley's worth of rounds spent down to 40 %) lets an
// until on below half go on, while one on below a third, or the other gauge, sticks; "not hull
// below" is the walk's "mended", holding once the gauge is back up; with "or" either gauge does.
TEST_F(WalkthroughRunner, APlayWalksGaugeConditionsReadThePlayersOwnHullAndAmmunition) {
    struct Case {
        const char* until;
        bool hull;  // the hull is worn down, else the ammunition
        bool holds;
    };
    const Case cases[] = {
        {"until hull below 0.5 max 3\n", true, true},
        {"until hull below 0.3 max 3\n", true, false},
        {"until ammo below 0.5 max 3\n", true, false},
        {"until ammo below 0.5 max 3\n", false, true},
        {"until hull below 0.5 max 3\n", false, false},
        {"until not hull below 0.5 max 3\n", false, true},
        {"until not hull below 0.5 max 3\n", true, false},
        // Either of two: the clock far off, the gauge watched beside it; a "not" is its own side's.
        {"until time 100 or ammo below 0.5 max 3\n", false, true},
        {"until time 100 or ammo below 0.5 max 3\n", true, false},
        {"until ammo below 0.5 or hull below 0.5 max 3\n", true, true},
        {"until ammo below 0.5 or hull below 0.5 max 3\n", false, true},
        {"until not hull below 0.5 or ammo below 0.3 max 3\n", true, false},
        {"until not hull below 0.5 or ammo below 0.3 max 3\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.until) + (c.hull ? " (hull worn)" : " (rounds spent)"));
        float hull = -1.0f, ammo = -1.0f;
        const WalkResult r = Walk("fight.qmn", std::string("play\nwait 0.5\n") + c.until, 0.0, false, {},
                                  [&](int line) {
                                      GameObject* user = GameObject_GetUser();
                                      ASSERT_NE(user, nullptr);
                                      if (line != 3) return;
                                      if (c.hull) user->AddHealth(-0.6f * user->maxHealth);
                                      else user->AddAmmo(-(user->maxAmmo * 3 / 5));
                                      hull = user->GetHealthRatio();
                                      ammo = user->GetAmmoRatio();
                                  });
        // The fixture's craft starts full on both gauges, and only the one worn drops.
        EXPECT_NEAR(c.hull ? hull : ammo, 0.4f, 0.02f);
        EXPECT_GT(c.hull ? ammo : hull, 0.95f);
        if (c.holds) {
            EXPECT_EQ(LastWords(r)[0], "running") << r.error << "\n" << LogText(r);
        } else {
            EXPECT_EQ(r.status, WalkStatus::Stuck) << LogText(r);
            EXPECT_EQ(r.error.rfind("line 3: ", 0), 0u) << r.error;
        }
    }
}

// A voice counts for a play walk once it plays, as the player hears it: the drill's third voice,
// queued with two others as it starts, holds only after those two have played out; a script
// walk's condition holds as the script queues it.
TEST_F(WalkthroughRunner, APlayWalksVoiceHoldsWhenItIsHeardNotWhenItIsQueued) {
    double queued = -1.0, heard = -1.0, before = 0.0;
    for (const bool play : {false, true}) {
        double& at = play ? heard : queued;
        const WalkResult r = Walk("tran04.qmn", std::string(play ? "play\n" : "wait 0\n") + "until voice tran0424 max 60\nwait 0\n",
                                  0.0, false, {}, [&](int line) {
                                      // The two voices ahead of it, read while the map's files are open.
                                      if (line == 2)
                                          before = (Sound_FileMilliseconds("tran0401.wav") + Sound_FileMilliseconds("tran0402.wav")) / 1000.0;
                                      if (line == 3) at = Clock_GetTime();
                                  });
        ASSERT_FALSE(r.log.empty());
        EXPECT_EQ(LastWords(r)[0], "running") << r.error << "\n" << LogText(r);
    }
    ASSERT_GT(before, 0.5) << "the voices ahead must take time for the case to show anything";
    EXPECT_LT(queued, 0.2);
    EXPECT_GE(heard, before + 0.3);
    EXPECT_LT(heard, before + 0.6);
}

// A loaded game's conditions hold on its own past only: a voice or an objective heard, or a death
// seen, in the game left behind holds nothing after the load of a game saved before it, while
// what was heard before the save still holds.
TEST_F(WalkthroughRunner, ALoadedGamesConditionsComeFromItsOwnPast) {
    struct Case {
        const char* map;
        const char* walk;
        int stuck;  // the line it sticks on (0: it runs to its end)
    };
    const Case cases[] = {
        {"misn01.qmn", "wait 1\nsave a.sav\nuntil voice misn0123 max 115\nload a.sav\nuntil voice misn0123 max 1\n", 5},
        {"misn01.qmn", "wait 1\nsave a.sav\nuntil objective misn0102 max 115\nload a.sav\nuntil objective misn0102 max 1\n",
         5},
        {"misn01.qmn",
         "wait 1\nsave a.sav\nuntil voice misn0123 max 115\nload a.sav\nuntil voice misn0101 max 0\n"
         "until objective misn0103 max 0\n",
         0},
        {"fight.qmn",
         "play\nsave a.sav\nfight nearest:avtank:2 until dead all:avtank:2 max 120\nload a.sav\n"
         "until dead all:avtank:2 max 1\n",
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walk);
        const WalkResult r = Walk(c.map, c.walk);
        ASSERT_FALSE(r.log.empty());
        const std::vector<std::string> last = LastWords(r);
        ASSERT_EQ(last.size(), 3u) << LogText(r);
        EXPECT_EQ(last[0], c.stuck ? "stuck" : "running") << r.error << "\n" << LogText(r);
        if (c.stuck) {
            EXPECT_EQ(last[1], std::to_string(c.stuck)) << r.error;
        }
    }
}

// A fight on the nearest turns on an enemy that comes close rather than keep chasing the one it
// picked further off: with both enemy tanks in sight, the one the fight did not pick is put 40 m
// in front of the player's craft, and it falls first.
TEST_F(WalkthroughRunner, AFightOnTheNearestTurnsOnTheOneThatComesClose) {
    const uint32_t seen = Visibility_TeamBit(1);
    uint32_t moved = 0, firstDead = 0;
    double bothSeenAt = -1.0;
    std::vector<uint32_t> tanks;
    WalkOptions options;
    options.map = "fight.qmn";
    options.walk = "play\nfight nearest:avtank:2 until dead all:avtank:2 max 200\n";
    options.limit = 0.0;
    options.install = Startup_InstallAll;
    options.everyFrame = [&] {
        GameObject* user = GameObject_GetUser();
        if (tanks.empty())
            for (GameObject* o : GameObject_List())
                if (o->team == 2 && o->objClass) {
                    char cls[kClassNameSize + 1] = {};
                    o->objClass->GetDefName(cls);
                    if (std::string(cls) == "avtank") tanks.push_back(o->GetObjHandle());
                }
        if (tanks.size() != 2 || !user) return;
        GameObject* a = GameObject::FromHandle(tanks[0]);
        GameObject* b = GameObject::FromHandle(tanks[1]);
        if (!firstDead && (!a || !b)) firstDead = a ? tanks[1] : tanks[0];
        if (moved || !a || !b || !(a->isVisible & seen) || !(b->isVisible & seen)) return;
        if (bothSeenAt < 0.0) bothSeenAt = Clock_GetTime();
        if (Clock_GetTime() - bothSeenAt < 1.0) return;
        // The fight has picked the nearer of the two; the other comes up in front of the craft.
        const Vector u = user->GetPosition();
        auto groundSq = [&](GameObject* o) {
            const Vector p = o->GetPosition();
            return (p.x - u.x) * (p.x - u.x) + (p.z - u.z) * (p.z - u.z);
        };
        GameObject* far = groundSq(a) > groundSq(b) ? a : b;
        const Vector front = user->entity->local.front;
        const float x = u.x + 40.0f * front.x, z = u.z + 40.0f * front.z;
        far->SetPosition(Vector{x, Terrain_GetHeight(x, z) + 1.0f, z});
        far->pos = far->GetPosition();
        moved = far->GetObjHandle();
    };
    const WalkResult r = Walk_Run(options);
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(LastWords(r)[0], "running") << r.error << "\n" << LogText(r);
    ASSERT_NE(moved, 0u);
    EXPECT_EQ(firstDead, moved);
}

// -delay holds the player's first step back that many game seconds; gvtool walk takes -seed,
// -delay and -nofire and refuses them malformed.
TEST_F(WalkthroughRunner, TheFirstStepComesLateByTheDelayAndTheToolReadsItsSwitches) {
    WalkOptions options;
    options.map = "sample.qmn";
    options.walk = "play\nwait 0\n";
    options.limit = 0.0;
    options.delay = 2.5;
    options.install = Startup_InstallAll;
    double first = -1.0;
    options.beforeStep = [&](int line) {
        if (line == 2) first = Clock_GetTime();
    };
    const WalkResult r = Walk_Run(options);
    EXPECT_EQ(LastWords(r)[0], "running") << r.error;
    EXPECT_GE(first, 2.5);
    EXPECT_LT(first, 2.6);

    std::string out;
    const std::string walk = WriteFile(profileDir, "WAIT", "play\nwait 1\n");
    const std::string data = profileDir + "/data";
    EXPECT_EQ(Tool(profileDir, {data, "sample.qmn", walk, "-seed", "7", "-delay", "0.5", "-nofire", "-limit", "0"}, &out), 0)
        << out;
    EXPECT_EQ(out.rfind("mission ", 0), 0u) << out;
    const std::vector<std::vector<std::string>> bad = {
        {"-seed"}, {"-seed", "x"}, {"-seed", "-1"}, {"-seed", "4294967296"}, {"-delay", "-1"}, {"-delay", "soon"},
    };
    for (const std::vector<std::string>& switches : bad) {
        std::vector<std::string> args = {data, "sample.qmn", walk};
        args.insert(args.end(), switches.begin(), switches.end());
        EXPECT_EQ(Tool(profileDir, args, &out), content::kWalkUsage) << switches[0];
    }
}

}  // namespace
