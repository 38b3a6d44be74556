// The instructional fly-over on its map, frame by frame on a fixed step: two shots, the camera
// handed back once, user control left on, a map without the paths, and a game saved mid-flight.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/aimission.h"
#include "ai/aipath.h"
#include "core/inputsinks.h"
#include "fun3d/teamrecord.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "camera_world.h"

namespace {

// At 100 ms a step, ten frames make a second of game time, so the frame counts below read as
// tenths of a second.
constexpr uint32_t kStepMs = 100;

// Each test starts on inst01.qmn, loaded and with its clock settled, before the mission's first
// frame.
class Inst01Test : public CameraWorldTest {
protected:
    void SetUp() override {
        CameraWorldTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Load("inst01.qmn")) << LastBox();
        ASSERT_NE(dynamic_cast<Inst01Mission*>(AiMission::GetCurrent()), nullptr);
        // Zeroing it here makes the later checks count only the restores asked for during play.
        CameraStack().failedRestores = 0;  // the load tried to empty the stack
        // Until this runs, the clock stays paused and the frames below would not move mission time
        // at the fixed step.
        SettleStep(kStepMs);
    }
    // Returns the first Inst01Event among the mission's processes, or nullptr. The tests look it
    // up afresh each time, since a load replaces the processes.
    static Inst01Event* Event() {
        for (AiProcess* p : AiMission::GetCurrent()->Processes())
            if (auto* e = dynamic_cast<Inst01Event*>(p)) return e;
        return nullptr;
    }
    static void Frame() {
        Tick(kStepMs);
        Mission_Tick();
    }
    // Frames until the camera is handed back; the frames played (or limit when it never is).
    int PlayFlyOver(int limit) {
        for (int frame = 1; frame <= limit; ++frame) {
            Frame();
            // Once any frame finds user control off, the flag stays false for the rest of the
            // test, across later calls too.
            controlAlwaysOn_ = controlAlwaysOn_ && Input_IsUserControlEnabled();
            // The restore count only ever grows, so a call made after the camera was handed back
            // returns 1 on its first frame.
            if (CameraStack().restores > 0) return frame;
        }
        return limit;
    }
    bool controlAlwaysOn_ = true;
};

TEST_F(Inst01Test, TwoShotsInARowHandTheCameraBackOnceAndThenTheEventRests) {
    Frame();
    ASSERT_NE(Event(), nullptr);
    EXPECT_TRUE(Event()->started);
    EXPECT_TRUE(Event()->firstShot);
    EXPECT_EQ(CameraStack().saves, 1);
    EXPECT_NE(Event()->user, 0u);
    EXPECT_NE(Event()->geyser, 0u);
    EXPECT_NE(Event()->cameraPod1, 0u);
    EXPECT_NE(Event()->cameraPod2, 0u);

    // The first shot flies "camera1" at 5 m/s: about 32 m, some 6 s.
    int frames = 1;
    while (Event()->firstShot && frames < 200) Frame(), ++frames;
    // 55 to 80 frames is 5.5 to 8 s, which brackets the 6.4 s that 32 m takes at 5 m/s.
    EXPECT_GT(frames, 55);
    EXPECT_LT(frames, 80);
    EXPECT_TRUE(Event()->secondShot);
    EXPECT_EQ(CameraStack().restores, 0);

    // The total now spans both shots, so the bound below also limits the second shot's length.
    frames += PlayFlyOver(400);
    EXPECT_LT(frames, 250) << "the second shot is ten times as fast";
    EXPECT_FALSE(Event()->firstShot);
    EXPECT_FALSE(Event()->secondShot);
    EXPECT_EQ(CameraStack().restores, 1);
    EXPECT_EQ(CameraStack().depth, 0);
    EXPECT_TRUE(controlAlwaysOn_) << "the fly-over never takes the controls";
    // After the hand-back, 50 more frames must place the camera nowhere and push or pop nothing.
    const size_t placed = CameraStack().placements.size();
    for (int i = 0; i < 50; ++i) Frame();
    EXPECT_EQ(CameraStack().saves, 1);
    EXPECT_EQ(CameraStack().restores, 1);
    EXPECT_EQ(CameraStack().failedRestores, 0);
    EXPECT_EQ(CameraStack().placements.size(), placed);
    EXPECT_EQ(cameraEvents_, (std::vector<std::string>{"on", "off"}));
    EXPECT_FALSE(AiMission::GetCurrent()->done) << "the script never ends the mission";
}

TEST_F(Inst01Test, AMapWithoutTheCameraPathsEndsTheFlyOverAtOnce) {
    // Both paths go before the first frame, so the event starts and finds neither of them.
    delete AiPath_Find("camera1");
    delete AiPath_Find("camera2");
    Frame();
    EXPECT_EQ(CameraStack().saves, 1);
    EXPECT_EQ(CameraStack().restores, 1);
    // The camera is still saved and given back, once each, in that same frame, with no placement
    // made.
    EXPECT_TRUE(CameraStack().placements.empty());
    EXPECT_FALSE(Event()->firstShot || Event()->secondShot);
    EXPECT_TRUE(Input_IsUserControlEnabled());
}

TEST_F(Inst01Test, AGameSavedMidFlightRunsTheFlyOverAgainWithOnePush) {
    for (int i = 0; i < 20; ++i) Frame();
    ASSERT_TRUE(Event()->firstShot);
    Save("flight.sav", false, false);
    ASSERT_TRUE(Load(Path("flight.sav"))) << LastBox();
    ASSERT_EQ(AiMission::GetCurrent()->Processes().size(), 1u) << "the saved event, not a second one";
    EXPECT_EQ(CameraStack().depth, 0) << "the load gave the camera back";
    // Cleared after the load, so the counts that follow cover only the replayed flight.
    CameraStack() = CameraStackRecord{};
    const int saves = 0;
    SettleStep(kStepMs);
    Frame();
    EXPECT_TRUE(Event()->firstShot) << "from its first frame";
    EXPECT_EQ(CameraStack().saves, saves + 1);
    // The frame count is not needed here; only the stack being balanced afterwards matters.
    PlayFlyOver(400);
    EXPECT_EQ(CameraStack().saves, saves + 1);
    EXPECT_EQ(CameraStack().depth, 0);
    EXPECT_EQ(CameraStack().failedRestores, 0);
}

}  // namespace
