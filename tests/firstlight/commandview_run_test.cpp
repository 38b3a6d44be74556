// The command view and the map image in the running game, headless on the base map.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "interface/camera.h"
#include "interface/commandcursor.h"
#include "interface/combathud.h"
#include "interface/commandmenu.h"
#include "interface/hudelement.h"
#include "interface/mappanel.h"
#include "platform/input.h"
#include "support/app_fixture.h"
#include "support/frame_fixture.h"
#include "support/game_run.h"

namespace {

class CommandViewRun : public AppFixture {};

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

// "shellmap" and "largemap" write the mission's terrain into the profile directory, named after
// the mission file, once the mission has loaded.
TEST_F(CommandViewRun, TheMapSwitchesWriteTheTerrainBesideTheProfile) {
    struct Case {
        const char* line;
        bool large;
    };
    const Case cases[] = {{"-nointro -shellmap base.qmn", false}, {"-nointro -largemap base.qmn", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string file = profileDir + "/base.BMP";
        std::filesystem::remove(file);
        GameRunOptions options;
        options.commandLine = c.line;
        options.frames = 3;
        const GameRunResult run = GameRun_Play(options);
        EXPECT_EQ(run.exitCode, 0);
        const std::vector<uint8_t> bytes = ReadAll(file);
        ASSERT_GE(bytes.size(), 54u) << "no " << file;
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(U32(bytes, 2), bytes.size());
        if (!c.large) {
            EXPECT_EQ(bytes.size(), 28890u);
            EXPECT_EQ(U32(bytes, 18), 108u);
            EXPECT_EQ(U32(bytes, 22), 89u);
        } else {
            const uint32_t w = U32(bytes, 18), h = U32(bytes, 22);
            EXPECT_EQ(w % 8, 0u);
            EXPECT_EQ(h % 8, 0u);
            EXPECT_GT(w, 108u);
            EXPECT_EQ(bytes.size(), 54u + ((w * 3 + 3) & ~3u) * h);
        }
        // A picture of the land, not an empty one: more than one colour.
        bool varied = false;
        for (size_t i = 57; i < bytes.size() && !varied; ++i) varied = bytes[i] != bytes[54 + (i - 54) % 3];
        EXPECT_TRUE(varied);
    }
}

// The command view's key, through the whole input path, turns the camera to look down on the
// player's craft from the command cursor's camera.
TEST_F(CommandViewRun, TheCommandViewKeyLooksDownOnThePlayersCraft) {
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 30;
    options.events = "20 keydown F10\n21 keyup F10\n";
    static int overviewFrames = 0;
    static bool followed = false;
    overviewFrames = 0;
    followed = false;
    options.everyFrame = [](const GameRunFrame& frame) {
        if (frame.cameraMode != kCameraOverview) return;
        ++overviewFrames;
        GameObject* user = GameObject_GetUser();
        followed = followed || (user && CommandCursor_Instance().follow == user->GetObjHandle());
    };
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.scriptError.empty()) << run.scriptError;
    EXPECT_GT(overviewFrames, 3);
    EXPECT_TRUE(followed);
}

// The command view's key, then a drag of the mouse from the player's craft up and right over the
// recycler and the armory, through the whole input path: the band selects the two. A click on
// the ground then sends neither there, since neither can drive, and keeps the selection.
TEST_F(CommandViewRun, ADragInTheCommandViewSelectsTheUnitsUnderTheBand) {
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 60;
    // The cursor moves about half the mouse's offset from the window's middle; the menu and the
    // cursor read their input as they draw, so every frame is drawn.
    options.draw = GameRun_DrawEvery();
    options.events = "20 keydown F10\n21 keyup F10\n30 mousedown left\n32 mouseto 504 51\n35 mouseto 504 51\n"
                     "38 mouseup left\n41 mouseto 238 375\n44 mouseto 238 375\n47 mousedown left\n50 mouseup left\n";
    struct Seen {
        int bandAt = -1;
        std::set<std::string> selected;
        int orders = 0;
        int selectionAfterClick = -1;
    };
    static Seen seen;
    seen = Seen{};
    options.everyFrame = [](const GameRunFrame& frame) {
        const CommandMenu& menu = CommandMenu_Instance();
        if (seen.bandAt < 0 && menu.selectionCount > 0) {
            seen.bandAt = int(frame.frame);
            for (int i = 0; i < menu.selectionCount; ++i)
                if (GameObject* o = menu.SelectedObject(i)) {
                    EXPECT_EQ(o->team, 1);
                    seen.selected.insert(o->objClass ? o->objClass->defName : "");
                }
        }
        for (int i = 0; i < menu.selectionCount; ++i)
            if (GameObject* o = menu.SelectedObject(i)) seen.orders += o->nextCmd.what == 3;
        if (frame.frame >= 55) seen.selectionAfterClick = menu.selectionCount;
    };
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.scriptError.empty()) << run.scriptError;
    EXPECT_GT(seen.bandAt, 32);
    EXPECT_TRUE(seen.selected.count("avrecy")) << "the recycler lies under the band";
    EXPECT_TRUE(seen.selected.count("avarmo")) << "the armory lies under the band";
    EXPECT_FALSE(seen.selected.count("abfact")) << "the factory lies left of it";
    EXPECT_EQ(seen.orders, 0);
    EXPECT_EQ(seen.selectionAfterClick, int(seen.selected.size()));
}

// The command view's key, then a drag of the mouse from above the recycler down and right over
// team 1's two scavengers, then the cursor moved onto open ground west of the player's tank and
// a click there, all through the whole input path: the band selects the two, the cursor offers
// "move" over the ground, and the release orders both there and empties the selection. They
// find their way round the recycler and stop near the point.
TEST_F(CommandViewRun, AReleaseOnOpenGroundSendsTheSelectedUnitsThere) {
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 650;
    options.keepObjects = true;
    // The cursor moves by the mouse's motion, half a pixel for each across and a third down, and
    // the mouse is taken back to the window's middle as it is read: long moves come in steps.
    // The menu and the cursor read their input as they draw, so the frames up to the click are
    // drawn; the drive that follows is not.
    options.draw = [](int frame) { return frame <= 60; };
    options.events = "20 keydown F10\n21 keyup F10\n24 mousemove 0 -200\n26 mousemove 0 -200\n"
                     "28 mousemove 0 -160\n31 mousedown left\n34 mousemove 200 0\n36 mousemove 87 164\n"
                     "40 mouseup left\n43 mousemove -215 212\n45 mousemove -215 211\n50 mousedown left\n"
                     "52 mouseup left\n";
    struct Seen {
        std::set<std::string> selected;
        std::set<uint32_t> units;
        int32_t groundContext = -1;
        Vector point{};
        int selectionAfterClick = -1;
        std::map<uint32_t, int32_t> orders;      // the command each selected unit took after the click
        std::map<uint32_t, float> closest;       // its nearest approach to the point
    };
    static Seen seen;
    seen = Seen{};
    options.everyFrame = [](const GameRunFrame& frame) {
        const CommandMenu& menu = CommandMenu_Instance();
        if (seen.units.empty() && menu.selectionCount > 0 && CommandCursor_Instance().dragging == 0) {
            for (int i = 0; i < menu.selectionCount; ++i)
                if (GameObject* o = menu.SelectedObject(i)) {
                    EXPECT_EQ(o->team, 1);
                    seen.selected.insert(o->objClass ? o->objClass->defName : "");
                    seen.units.insert(o->GetObjHandle());
                }
        }
        if (frame.frame == 50) {
            seen.groundContext = CommandCursor_Instance().context;
            seen.point = CommandCursor_Instance().cursorPoint;
        }
        if (frame.frame == 60) seen.selectionAfterClick = menu.selectionCount;
        if (frame.frame < 52) return;
        for (uint32_t handle : seen.units) {
            const GameRunObject* o = frame.Find(handle);
            if (!o) continue;
            if (frame.frame < 60 && o->command != 0) seen.orders[handle] = o->command;
            const float d = float(std::hypot(o->position.x - seen.point.x, o->position.z - seen.point.z));
            seen.closest[handle] = seen.closest.count(handle) ? std::fmin(seen.closest[handle], d) : d;
        }
    };
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.scriptError.empty()) << run.scriptError;
    EXPECT_EQ(seen.selected, std::set<std::string>{"avscav"}) << "only the scavengers lie under the band";
    ASSERT_EQ(seen.units.size(), 2u);
    EXPECT_EQ(seen.groundContext, 3) << "the cursor offers a move over open ground";
    EXPECT_EQ(seen.selectionAfterClick, 0) << "a move order empties the selection";
    for (uint32_t handle : seen.units) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(seen.orders[handle], 3) << "ordered to go to the point";
        EXPECT_LT(seen.closest[handle], 30.0f) << "it drove there";
    }
}

// The command view as a player finds his way in it, through the whole input path: F10, then the
// mouse moves the cursor onto one of team 1's scavengers and a click selects it; F12 turns the
// radar into the map panel, and a click on the map at team 2's recycler moves the view there,
// where team 2's recycler and armory are drawn. The mouse is steered frame by frame towards
// where each target shows (the cursor follows the mouse's motion at a scale of its own).
TEST_F(CommandViewRun, AClickSelectsAScavengerAndAClickOnTheMapMovesTheViewToTheEnemyBase) {
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 130;
    options.draw = GameRun_DrawEvery();
    options.events = "20 keydown F10\n21 keyup F10\n22 keydown F12\n23 keyup F12\n";
    struct Seen {
        int phase = 0;  // 0 to the scavenger, 1 clicked it, 2 to the map, 3 clicked the map
        int clickAt = 0;
        uint32_t scavenger = 0;
        bool selected = false;
        Vector centre{};
        HudScreenPoint recycler{-1, -1}, armory{-1, -1};
    };
    static Seen seen;
    seen = Seen{};
    options.everyFrame = [](const GameRunFrame& frame) {
        if (frame.tick < 26) return;
        const HudContext& hud = Hud_Context();
        auto find = [](const char* name, int team) -> GameObject* {
            for (GameObject* o : GameObject_List())
                if (o && o->objClass && o->team == team && std::string(o->objClass->defName) == name) return o;
            return nullptr;
        };
        const RenderView* view = &Camera_Current().view;
        // Steers the mouse towards (x, y); true once the cursor stands within 2 pixels of it.
        auto steer = [&](int x, int y) {
            const int dx = x - hud.cursorX, dy = y - hud.cursorY;
            if (std::abs(dx) <= 2 && std::abs(dy) <= 2) return true;
            std::string error;
            const std::string move = std::to_string(frame.tick + 1) + " mousemove " + std::to_string(int(dx * 2.0)) +
                                     " " + std::to_string(int(dy * 2.7)) + "\n";
            EXPECT_TRUE(Plat_ParseEventScript(move, &error)) << error;
            return false;
        };
        auto click = [&] {
            std::string error;
            const std::string text = std::to_string(frame.tick + 1) + " mousedown left\n" +
                                     std::to_string(frame.tick + 3) + " mouseup left\n";
            EXPECT_TRUE(Plat_ParseEventScript(text, &error)) << error;
        };
        if (seen.phase == 0 && frame.tick % 3 == 0) {
            GameObject* scav = find("avscav", 1);
            if (!scav) return;
            seen.scavenger = scav->GetObjHandle();
            const HudScreenPoint p = Hud_WorldToScreen(scav->GetPosition(), view, nullptr);
            if (steer(p.x, p.y)) {
                click();
                seen.phase = 1;
                seen.clickAt = int(frame.tick);
            }
        } else if (seen.phase == 1 && int(frame.tick) > seen.clickAt + 6) {
            const CommandMenu& menu = CommandMenu_Instance();
            for (int i = 0; i < menu.selectionCount; ++i)
                seen.selected = seen.selected || menu.selection[i] == seen.scavenger;
            seen.phase = 2;
        } else if (seen.phase == 2 && frame.tick % 3 == 0) {
            GameObject* recycler = find("avrecy", 2);
            if (!recycler) return;
            const Vector p = recycler->GetPosition();
            int mx = 0, my = 0;
            MapPanel_WorldToMap(p.x, p.z, &mx, &my);
            if (steer(mx, my)) {
                click();
                seen.phase = 3;
                seen.clickAt = int(frame.tick);
            }
        } else if (seen.phase == 3 && int(frame.tick) > seen.clickAt + 10) {
            seen.centre = CommandCursor_Instance().centre;
            if (GameObject* r = find("avrecy", 2)) seen.recycler = Hud_WorldToScreen(r->GetPosition(), view, nullptr);
            if (GameObject* f = find("avarmo", 2)) seen.armory = Hud_WorldToScreen(f->GetPosition(), view, nullptr);
            seen.phase = 4;
        }
    };
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.scriptError.empty()) << run.scriptError;
    ASSERT_GE(seen.phase, 2) << "the cursor never reached the scavenger";
    EXPECT_TRUE(seen.selected) << "the click on the scavenger selects it";
    ASSERT_EQ(seen.phase, 4) << "the cursor never reached team 2's base on the map";
    // One pixel of the map is about 18 m of the field.
    EXPECT_NEAR(seen.centre.x, 3260.0f, 60.0f);
    EXPECT_NEAR(seen.centre.z, 2415.0f, 60.0f);
    for (const HudScreenPoint& p : {seen.recycler, seen.armory}) {
        EXPECT_GT(p.x, 160);  // right of the menu's column
        EXPECT_LT(p.x, 640);
        EXPECT_GT(p.y, 0);
        EXPECT_LT(p.y, 340);  // above the map panel
    }
    ASSERT_EQ(run.lastFrame.width, 640);
    SavePicture(Picture{run.lastFrame.width, run.lastFrame.height, 3, run.lastFrame.rgb},
                PicturePath("commandview_enemy_base.ppm"));
    // Kept for a look (the menu on the scavenger's commands, the view over team 2's base with its
    // recycler, armory, power plant, turret, tanks and scavengers drawn in their red marker
    // boxes, the map panel with the view's footprint on team 2). Not pinned: the cursor's steps
    // follow the mouse's speed, which other tests of the process may have changed, so the last
    // pixel of the cursor's path differs; the window tests pin the command view's pictures.
}
