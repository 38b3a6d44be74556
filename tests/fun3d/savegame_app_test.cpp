// The whole program loads a saved game and runs its frames.
#include <gtest/gtest.h>

#include "Objkr/entity.h"
#include "Terrain/terramap.h"
#include "ai/aiinstall.h"
#include "audio/audiomessage.h"
#include "conductor/app.h"
#include "conductor/game.h"
#include "core/cmdline.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "core/seams/core.h"
#include "core/seams/objects.h"
#include "core/seams/world.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectseam.h"
#include "interface/commandmenu.h"
#include "interface/hudbasic.h"
#include "interface/objectivepanel.h"
#include "mission_writer.h"
#include "missions/services.h"
#include "platform/window.h"
#include "support/app_fixture.h"

namespace {

class SavedGameProgramTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        world_ = Seam_World();
        objects_ = Seam_Objects();
        core_ = Seam_Core();
    }
    void TearDown() override {
        Seam_World() = world_;
        Seam_Objects() = objects_;
        Seam_Core() = core_;
        CmdLine_ResetGlobals();
        SaveGame_ResetGlobals();
        AppFixture::TearDown();
    }

private:
    WorldSeam world_{};
    ObjectsSeam objects_{};
    CoreSeam core_{};
};

int g_frames = 0;

// A saved game of run type 1 (the autosave) goes back to the shell as it loads: the mission runs
// no frame, and a program started on it without a shell to go back to ends.
TEST_F(SavedGameProgramTest, ALoadedAutosaveRunsNoFrameOfItsMission) {
    {
        content::HeadlessWorld world(profileDir + "/data", profileDir);
        ASSERT_TRUE(SaveGame_Load("sample.qmn"));
        ASSERT_TRUE(SaveGame_Autosave());
    }
    Objkr_InstallWorldSeam();
    Terrain_InstallSeam();
    GameObjects_InstallSeam();
    SaveGame_InstallSeam();
    Ai_InstallSeam();  // the file's mission section
    // The file's script state: its timer, objectives, unit groups and audio messages.
    Seam_Cockpit().missionTimerLoad = MissionTimer_Load;
    ObjectivePanel_InstallSeam();
    Mission_Services().unitGroupsLoad = [] { return CommandMenu_Instance().Load(); };
    Mission_Services().audioQueueLoad = AudioMessage_Load;
    g_frames = 0;
    FrameObserver watch;
    watch.frameStart = [] {
        if (++g_frames == 5) Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
    };
    Game_SetFrameObserver(watch);
    EXPECT_EQ(App_Main("-nointro save\\autosave.sav"), 0);
    EXPECT_EQ(g_frames, 0);
    EXPECT_FALSE(SaveGame_Globals().lastLoadFailed);
    EXPECT_TRUE(SaveGame_Globals().returnToShellAfterMission);
}

}  // namespace
