// A saved game comes back in the view its player left it in: the camera's view (cockpit, chase,
// track, command view, free eye, the view without HUD) with its zooms and angles, the command
// view's place, and the head-up display's toggles (radar or map, information mode, objectives
// panel). A game saved by the version before these were kept loads in the cockpit with its HUD.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/fieldarchive.h"
#include "core/savegame.h"
#include "interface/camera.h"
#include "interface/commandcursor.h"
#include "interface/gamekeys.h"
#include "interface/hudelement.h"
#include "interface/objectivepanel.h"
#include "platform/filedialog.h"
#include "support/app_fixture.h"
#include "support/game_run.h"

namespace {

class SavedViewTest : public AppFixture {};

// What the player sees of the view, read from the running game.
struct View {
    int32_t mode = 0, back = 0, viewKind = 0;
    float zoom = 0, distance = 0, pitch = 0, yaw = 0;
    DVector eye{};
    bool hudOn = false, radar = false, objectives = false;
    int info = 0;
    Vector cursorCentre{};
    float cursorZoom = 0;
};

View Look() {
    View v;
    const CameraState& c = Camera_Current();
    v.mode = Camera_ModeId();
    v.back = Camera_PreviousModeId();
    v.viewKind = Camera_ViewKind();
    v.zoom = Camera_ZoomFactor();
    v.distance = c.distanceTarget;
    v.pitch = c.pitchTarget;
    v.yaw = c.yawTarget;
    v.eye = c.eye.posit;
    v.hudOn = Hud_IsOn();
    v.radar = GameKey_RadarShown();
    const ObjectivePanel& panel = ObjectivePanel_Instance();
    v.objectives = panel.displayUntil > 1e29f;  // shown for good (F7)
    v.info = panel.infoMode;
    v.cursorCentre = CommandCursor_Instance().centre;
    v.cursorZoom = CommandCursor_Instance().zoom;
    return v;
}

void ExpectSame(const View& before, const View& after) {
    EXPECT_EQ(after.mode, before.mode) << "the view";
    EXPECT_EQ(after.back, before.back) << "the view the toggles go back to";
    EXPECT_EQ(after.viewKind, before.viewKind);
    EXPECT_EQ(after.zoom, before.zoom) << "the cockpit zoom";
    EXPECT_EQ(after.distance, before.distance) << "the chase distance";
    EXPECT_EQ(after.pitch, before.pitch);
    EXPECT_EQ(after.yaw, before.yaw);
    if (before.mode == kCameraFreeEye) {
        EXPECT_EQ(after.eye.x, before.eye.x) << "the free eye's place";
        EXPECT_EQ(after.eye.z, before.eye.z);
    }
    EXPECT_EQ(after.hudOn, before.hudOn) << "the HUD";
    EXPECT_EQ(after.radar, before.radar) << "the radar toggle";
    EXPECT_EQ(after.objectives, before.objectives) << "the objectives panel";
    EXPECT_EQ(after.info, before.info) << "information mode";
    EXPECT_EQ(after.cursorZoom, before.cursorZoom) << "the command view's zoom";
    if (before.mode == kCameraOverview) {
        EXPECT_NEAR(after.cursorCentre.x, before.cursorCentre.x, 0.01f) << "the command view's place";
        EXPECT_NEAR(after.cursorCentre.z, before.cursorCentre.z, 0.01f);
    }
}

std::string Keys(const std::vector<const char*>& keys) {
    std::string events;
    int tick = 1;
    for (const char* key : keys) {
        events += std::to_string(tick) + " keydown " + key + "\n" + std::to_string(tick + 1) + " keyup " + key + "\n";
        tick += 3;
    }
    return events;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One mission of the run: the keys pressed in it and what the test sets besides (values the
// keys only move over many frames), before it is saved and the save loaded.
struct Leg {
    const char* what;
    std::vector<const char*> keys;
    void (*tweak)();
};

// Plays base.qmn, saves and loads once per leg (the file in the binary form the game saves in,
// whose numbers come back bit for bit, or in the text form), and hands the view before each save
// and in the first frame of each loaded game to `compare`. `rewrite` may change the saved file
// before its load.
void PlayLegs(const std::vector<Leg>& legs, const std::string& save, bool binary,
              const std::function<void(const Leg&, const View&, const View&)>& compare,
              const std::function<void(const std::string&)>& rewrite = nullptr) {
    constexpr int kKeys = 5;    // the mission frame the leg's keys are pressed
    constexpr int kSaved = 30;  // the frame it is saved and the save loaded
    size_t leg = 0;
    int missionFrame = 0;
    bool loadedSeen = false;
    View before;
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 80 + 50 * static_cast<int>(legs.size());
    options.forgetFrames = true;
    options.keepLastFrame = false;
    options.afterLoad = [&](const char*) {
        missionFrame = 0;
        loadedSeen = true;
    };
    options.everyFrame = [&](const GameRunFrame& f) {
        if (f.shell || !f.hasUser || !loadedSeen || leg > legs.size()) return;
        ++missionFrame;
        if (missionFrame == 1 && leg > 0) {
            SCOPED_TRACE(legs[leg - 1].what);
            compare(legs[leg - 1], before, Look());
        }
        if (leg == legs.size()) {
            ++leg;
            return;
        }
        if (missionFrame == kKeys) {
            ASSERT_TRUE(GameRun_Queue(Keys(legs[leg].keys)));
        }
        if (missionFrame != kSaved) return;
        if (legs[leg].tweak) legs[leg].tweak();
        before = Look();
        ++leg;
        CmdLine_Globals().binarySave = binary;
        Plat_SetFileDialogAnswer(save);
        SaveGame_SaveDialog(0);
        if (rewrite) rewrite(save);
        Plat_SetFileDialogAnswer(save);
        SaveGame_LoadDialog();
    };
    const GameRunResult run = GameRun_Play(options);
    ASSERT_EQ(run.scriptError, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(leg, legs.size() + 1) << "every leg's save was loaded and looked at";
}

TEST_F(SavedViewTest, ALoadedGameComesBackInTheViewAndHudItWasSavedIn) {
    const std::vector<Leg> legs = {
        {"the track view, the map instead of the radar, information mode",
         {"F5", "F12", "F8"},
         [] {
             Camera_Current().pitchTarget = 0.7f;
             Camera_Current().yawTarget = -2.5f;
             Camera_Current().distanceTarget = 8.25f;
         }},
        {"the command view entered from the chase view, moved and zoomed",
         {"F4", "F10"},
         [] {
             CommandCursor_JumpTo(CommandCursor_Instance().centre.x + 40.0f, CommandCursor_Instance().centre.z - 25.0f);
             CommandCursor_SetZoom(6.5f);
         }},
        {"the cockpit zoomed in, the objectives panel held open, the radar back", {"F1", "F12", "F8"},
         [] {
             Camera_SetZoomFactor(3.75f);
             ObjectivePanel_Instance().displayUntil = kObjectiveShowForGood;
         }},
        {"the view without HUD", {"F3"}, nullptr},
        {"the free eye", {"F9"}, nullptr},
    };
    PlayLegs(legs, profileDir + "/save/view.sav", true, [](const Leg& leg, const View& before, const View& after) {
        ExpectSame(before, after);
        // What each leg chose, so that an equal pair of defaults cannot pass for it.
        const std::string what = leg.what;
        if (what.find("track") != std::string::npos) {
            EXPECT_EQ(after.mode, kCameraTrack);
            EXPECT_FALSE(after.radar);
            EXPECT_EQ(after.info, 1);
        } else if (what.find("command") != std::string::npos) {
            EXPECT_EQ(after.mode, kCameraOverview);
            EXPECT_EQ(after.back, kCameraChase);
            EXPECT_EQ(after.viewKind, kViewKindOverview);
        } else if (what.find("without HUD") != std::string::npos) {
            EXPECT_EQ(after.mode, kCameraNoHud);
            EXPECT_FALSE(after.hudOn);
        } else if (what.find("free eye") != std::string::npos) {
            EXPECT_EQ(after.viewKind, kViewKindFreeEye);
        } else {
            EXPECT_EQ(after.mode, kCameraCockpit);
            EXPECT_EQ(after.zoom, 3.75f);
            EXPECT_TRUE(after.objectives);
        }
    });
}

// The file the version before wrote: the same game without the view's block at the end and with
// its version number. It loads, in the cockpit with its HUD and the mission's start views.
TEST_F(SavedViewTest, AGameSavedBeforeTheViewWasKeptLoadsInTheCockpitWithItsHud) {
    const std::vector<Leg> legs = {{"the track view and information mode", {"F5", "F8"}, nullptr}};
    bool rewritten = false;
    PlayLegs(
        legs, profileDir + "/save/old.sav", false,
        [](const Leg&, const View& before, const View& after) {
            EXPECT_EQ(before.mode, kCameraTrack);
            EXPECT_EQ(after.mode, kCameraCockpit);
            EXPECT_EQ(after.viewKind, kViewKindCockpit);
            EXPECT_TRUE(after.hudOn);
            EXPECT_EQ(after.info, 0);
        },
        [&](const std::string& path) {
            std::string text = ReadAll(path);
            const std::string version = "version [1] =\r\n" + std::to_string(kSaveVersionCurrent) + "\r\n";
            ASSERT_EQ(text.rfind(version, 0), 0u) << "a text save of this version";
            const size_t block = text.find("cameraMode [1] =");
            ASSERT_NE(block, std::string::npos);
            text.erase(block);
            text.replace(0, version.size(), "version [1] =\r\n1039\r\n");
            std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
            rewritten = true;
        });
    EXPECT_TRUE(rewritten);
}

}  // namespace
