// The script camera on the instructional map, on a fixed frame step: path flights, the held
// view beside an object, taking the camera and giving it back, the space bar, and a scene that a
// saved game interrupted.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Terrain/terrheight.h"
#include "ai/aipath.h"
#include "ai/unitservices.h"
#include "core/inputsinks.h"
#include "fun3d/gameobject.h"
#include "interface/camera.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "missions/scriptstate.h"
#include "camera_world.h"
#include "support/exit_trap.h"
#include "support/trace_capture.h"

namespace {

constexpr uint32_t kStepMs = 100;

class ScriptCameraTest : public CameraWorldTest {
protected:
    void SetUp() override {
        CameraWorldTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Load("inst01.qmn")) << LastBox();
        CameraStack().failedRestores = 0;  // the load tried to empty the stack
        SettleStep(kStepMs);
        step_ = Clock_GetTimeStep();
        ASSERT_NEAR(step_, 0.1, 1e-6);
    }

    // A labelled path of the points (deleted with the map).
    static AiPath* MakePath(const char* label, std::vector<Vector2D> points) {
        AiPath* path = new AiPath(label, int32_t(points.size()));
        path->points = std::move(points);
        return path;
    }
    static Vector FrontOf(const Matrix& m) { return m.front; }

    double step_ = 0.0;
};

// ---- path flights -------------------------------------------------------------------------------

TEST_F(ScriptCameraTest, ATwoPointPathCompletesOnTheCallAfterTheFractionFirstExceedsOne) {
    // 10 m at 30 m/s: 0.3 of the segment a frame. The calls find the fraction at 0, 0.3, 0.6,
    // 0.9 and then 1.2: the fifth call completes.
    MakePath("two", {{3000.0f, 3000.0f}, {3000.0f, 3010.0f}});
    for (int call = 1; call <= 4; ++call) {
        EXPECT_FALSE(CameraPath("two", 3500, 3000)) << "call " << call;
        Tick(kStepMs);
    }
    const size_t placed = CameraStack().placements.size();
    EXPECT_TRUE(CameraPath("two", 3500, 3000));
    EXPECT_EQ(CameraStack().placements.size(), placed) << "the completing call moves nothing";
    EXPECT_EQ(ScriptCamera_State().path, nullptr);
    EXPECT_FALSE(CameraPathDone()) << "the report was read by the call";
    // The same call again starts the flight over.
    EXPECT_FALSE(CameraPath("two", 3500, 3000));
}

TEST_F(ScriptCameraTest, TheCameraTrailsThePathPointByThreeTenthsAFrameAlongAStraightPath) {
    // Along +x at 10 m/s, 35 m over the ground: the path point moves 1 m a frame, the camera
    // starts at the first point and closes 0.3 of its distance to the point each frame.
    MakePath("straight", {{3000.0f, 3000.0f}, {3100.0f, 3000.0f}});
    const double expectedX[] = {3000.0, 3000.0, 3000.3, 3000.81, 3001.467};
    for (double x : expectedX) {
        ASSERT_FALSE(CameraPath("straight", 3500, 1000));
        const Matrix& m = LastPlacement();
        EXPECT_NEAR(m.posit.x, x, 1e-3);
        EXPECT_NEAR(m.posit.z, 3000.0, 1e-9);
        EXPECT_NEAR(m.posit.y, Terrain_GetHeight(x, 3000.0) + 35.0, 1e-3);
        // Looking ahead at the segment's end, 35 m over the ground there.
        const double dy = Terrain_GetHeight(3100.0, 3000.0) + 35.0 - m.posit.y;
        const double dx = 3100.0 - m.posit.x;
        const double length = std::sqrt(dx * dx + dy * dy);
        EXPECT_NEAR(m.front.x, dx / length, 1e-5);
        EXPECT_NEAR(m.front.y, dy / length, 1e-5);
        EXPECT_NEAR(m.front.z, 0.0, 1e-6);
        Tick(kStepMs);
    }
}

TEST_F(ScriptCameraTest, AHeightBelowHalfAMetreFliesHalfAMetreOverTheGround) {
    MakePath("low", {{3000.0f, 3000.0f}, {3050.0f, 3000.0f}});
    const double ground = Terrain_GetHeight(3000.0, 3000.0);
    const struct {
        int32_t height;
        double metres;
    } cases[] = {{0, 0.5}, {10, 0.5}, {49, 0.5}, {50, 0.5}, {-300, 0.5}, {200, 2.0}};
    for (const auto& c : cases) {
        ScriptCamera_Reset();
        ASSERT_FALSE(CameraPath("low", c.height, 100));
        EXPECT_NEAR(LastPlacement().posit.y, ground + c.metres, 1e-4) << "height " << c.height;
    }
}

TEST_F(ScriptCameraTest, ChangingTheLabelMidFlightRestartsAtTheNewPathsFirstPoint) {
    MakePath("first", {{3000.0f, 3000.0f}, {3200.0f, 3000.0f}});
    MakePath("second", {{3300.0f, 3300.0f}, {3300.0f, 3500.0f}});
    for (int i = 0; i < 5; ++i, Tick(kStepMs)) ASSERT_FALSE(CameraPath("first", 3500, 2000));
    EXPECT_GT(LastPlacement().posit.x, 3001.0);
    ASSERT_FALSE(CameraPath("second", 3500, 2000));
    EXPECT_NEAR(LastPlacement().posit.x, 3300.0, 1e-9);
    EXPECT_NEAR(LastPlacement().posit.z, 3300.0, 1e-9);
    EXPECT_EQ(ScriptCamera_State().segment, 0);
    // Another routine on the same path restarts as well. (The camera leaves the first point on
    // the third call: it starts on the point, and the point moves after the call.)
    for (int i = 0; i < 2; ++i, Tick(kStepMs)) ASSERT_FALSE(CameraPath("second", 3500, 2000));
    ASSERT_FALSE(CameraPath("second", 3500, 2000));
    EXPECT_GT(LastPlacement().posit.z, 3300.0);
    ASSERT_FALSE(CameraPathObject("second", 3500, 2000, GetHandle("player-1_hover")));
    EXPECT_NEAR(LastPlacement().posit.z, 3300.0, 1e-9);
}

TEST_F(ScriptCameraTest, AMissingPathOrOneWithoutLengthIsFinishedAtOnceAndMovesNothing) {
    MakePath("still", {{3000.0f, 3000.0f}, {3000.0f, 3000.0f}, {3000.0f, 3000.0f}});
    MakePath("single", {{3000.0f, 3000.0f}});
    const uint32_t user = GetHandle("player-1_hover");
    for (const char* label : {"nowhere", "still", "single"}) {
        EXPECT_TRUE(CameraPath(label, 3500, 500)) << label;
        EXPECT_TRUE(CameraPathObject(label, 3500, 500, user)) << label;
        EXPECT_FALSE(CameraPathDone()) << label;
    }
    EXPECT_TRUE(CameraStack().placements.empty());
    // A repeated point inside a path is stepped over: the flight goes on to the next segment.
    MakePath("kinked", {{3000.0f, 3000.0f}, {3010.0f, 3000.0f}, {3010.0f, 3000.0f}, {3010.0f, 3020.0f}});
    int calls = 0;
    while (!CameraPath("kinked", 3500, 1000) && calls < 100) ++calls, Tick(kStepMs);
    EXPECT_LT(calls, 100);
    for (const Matrix& m : CameraStack().placements) {
        ASSERT_TRUE(std::isfinite(m.posit.x) && std::isfinite(m.posit.z) && std::isfinite(m.front.x));
    }
    EXPECT_GT(calls, 25);
    EXPECT_GT(LastPlacement().posit.z, 3010.0) << "the last segment was flown";
}

TEST_F(ScriptCameraTest, APathLookingAtAMissingTargetHoldsTheCamera) {
    MakePath("look", {{2900.0f, 2950.0f}, {2800.0f, 2950.0f}});
    uint32_t user = GetHandle("player-1_hover");
    ASSERT_FALSE(CameraPathObject("look", 3500, 1000, user));
    const DVector at = GameObject::FromHandle(user)->entity->local.posit;
    const Matrix& m = LastPlacement();
    const Vector to{float(at.x - m.posit.x), float(at.y - m.posit.y), float(at.z - m.posit.z)};
    const float length = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
    EXPECT_NEAR(m.front.x, to.x / length, 1e-5);
    EXPECT_NEAR(m.front.y, to.y / length, 1e-5);
    const double fraction = ScriptCamera_State().fraction;
    EXPECT_FALSE(CameraPathObject("look", 3500, 1000, 0x7fffffffu));
    EXPECT_EQ(CameraStack().placements.size(), 1u);
    EXPECT_EQ(ScriptCamera_State().fraction, fraction);
}

// ---- the held view ------------------------------------------------------------------------------

TEST_F(ScriptCameraTest, CameraObjectSitsAtTheOffsetInTheObjectsFrameLookingAtTheTarget) {
    const uint32_t user = GetHandle("player-1_hover");
    const uint32_t geyser = GetHandle("eggeizr139_geyser");
    GameObject* craft = GameObject::FromHandle(user);
    ASSERT_NE(craft, nullptr);
    // The craft turned to face +x: its "behind" (-z in its frame) is -x in the world.
    Matrix facing = Matrix_FromPositionDirection(craft->entity->local.posit, Vector{1.0f, 0.0f, 0.0f});
    craft->SetMatrix(facing);
    const DVector p = craft->entity->local.posit;
    EXPECT_FALSE(CameraObject(user, 0, 800, -1500, geyser));
    const Matrix& m = LastPlacement();
    EXPECT_NEAR(m.posit.x, p.x - 15.0, 1e-3);
    EXPECT_NEAR(m.posit.y, p.y + 8.0, 1e-3);
    EXPECT_NEAR(m.posit.z, p.z, 1e-3);
    const DVector g = GameObject::FromHandle(geyser)->entity->local.posit;
    const double dx = g.x - m.posit.x, dy = g.y - m.posit.y, dz = g.z - m.posit.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    EXPECT_NEAR(m.front.x, dx / length, 1e-5);
    EXPECT_NEAR(m.front.y, dy / length, 1e-5);
    EXPECT_NEAR(m.front.z, dz / length, 1e-5);
    EXPECT_NEAR(m.up.y > 0.0f ? 1.0 : -1.0, 1.0, 0.0) << "upright";

    // Either object missing: true, and the camera stays where it was.
    for (auto [from, at] : {std::pair{user, 0x7fffffffu}, std::pair{0x7fffffffu, geyser}}) {
        EXPECT_TRUE(CameraObject(from, 0, 800, -1500, at));
        EXPECT_EQ(CameraStack().placements.size(), 1u);
    }
}

// The placements from a point: looking at an object, or at a path's point over the ground; a
// missing object, a missing path or an index outside the path places nothing.
TEST_F(ScriptCameraTest, APlacementAtAPointLooksAtTheObjectOrAtThePathPointOverTheGround) {
    GameObject* geyser = GameObject::FromHandle(GetHandle("eggeizr139_geyser"));
    ASSERT_NE(geyser, nullptr);
    const DVector g = geyser->entity->local.posit;
    auto expectLooksAt = [](const Matrix& m, const DVector& eye, double x, double y, double z) {
        EXPECT_NEAR(m.posit.x, eye.x, 1e-3);
        EXPECT_NEAR(m.posit.y, eye.y, 1e-3);
        EXPECT_NEAR(m.posit.z, eye.z, 1e-3);
        const double dx = x - eye.x, dy = y - eye.y, dz = z - eye.z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        EXPECT_NEAR(m.front.x, dx / length, 1e-5);
        EXPECT_NEAR(m.front.y, dy / length, 1e-5);
        EXPECT_NEAR(m.front.z, dz / length, 1e-5);
    };
    const DVector eye{g.x + 30.0, g.y + 12.0, g.z - 40.0};
    CameraPlace_LookAtEntity(geyser->entity, eye);
    ASSERT_EQ(CameraStack().placements.size(), 1u);
    expectLooksAt(LastPlacement(), eye, g.x, g.y, g.z);

    AiPath* path = MakePath("look_here", {{float(g.x) + 50.0f, float(g.z)}, {float(g.x) - 60.0f, float(g.z) + 25.0f}});
    CameraPlace_LookAtPathPoint(700, path, eye, 1);
    ASSERT_EQ(CameraStack().placements.size(), 2u);
    const Vector2D& at = path->points[1];
    expectLooksAt(LastPlacement(), eye, at.x, Terrain_GetHeight(at.x, at.z) + 7.0, at.z);

    CameraPlace_LookAtEntity(nullptr, eye);
    CameraPlace_LookAtPathPoint(700, nullptr, eye, 0);
    CameraPlace_LookAtPathPoint(700, path, eye, 2);
    CameraPlace_LookAtPathPoint(700, path, eye, -1);
    EXPECT_EQ(CameraStack().placements.size(), 2u);
}

// ---- taking the camera and giving it back -------------------------------------------------------

TEST_F(ScriptCameraTest, ReadyTakesTheViewAndControlAndFinishGivesBothBack) {
    Camera_InstallSeam();  // the real camera and its stack
    GameObject* user = GameObject::FromHandle(GetHandle("player-1_hover"));
    ASSERT_NE(user, nullptr);
    ASSERT_NE(Camera_SetMode(user, kCameraCockpit), 0);
    ASSERT_EQ(Camera_Current().ownEntity, 1);
    const int32_t kind = Camera_ViewKind();
    ASSERT_NE(kind, kViewKindScripted);
    ASSERT_TRUE(Input_IsUserControlEnabled());

    EXPECT_TRUE(CameraReady());
    EXPECT_FALSE(Input_IsUserControlEnabled());
    EXPECT_EQ(Camera_ViewKind(), kViewKindScripted);
    EXPECT_EQ(Camera_Current().ownEntity, 0) << "the user's craft is seen from outside";
    EXPECT_EQ(Camera_SetMode(user, kCameraCockpit), 0) << "mode changes are refused";
    EXPECT_EQ(Camera_ViewKind(), kViewKindScripted);
    // The units' and the warning voice's "scripted camera" tests see the scene.
    EXPECT_TRUE(UnitAi_Services().scriptedCameraActive());
    EXPECT_EQ(Camera_StackDepth(), 7);
    EXPECT_EQ(Script_State().cameraReady, 1);

    EXPECT_TRUE(CameraFinish());
    EXPECT_TRUE(Input_IsUserControlEnabled());
    EXPECT_EQ(Camera_ViewKind(), kind);
    EXPECT_FALSE(UnitAi_Services().scriptedCameraActive());
    EXPECT_EQ(Camera_StackDepth(), 8);
    EXPECT_EQ(Camera_Current().ownEntity, 1);
    EXPECT_EQ(Script_State().cameraReady, 0);
    EXPECT_NE(Camera_SetMode(user, kCameraChase), 0);
    EXPECT_EQ(cameraEvents_, (std::vector<std::string>{"on", "off"}));
}

TEST_F(ScriptCameraTest, FinishAfterExtraPushesLogsOneLinePerExtraLevel) {
    for (int extra : {0, 1, 3}) {
        SCOPED_TRACE(extra);
        TraceCapture traces;
        cameraEvents_.clear();
        CameraReady();
        for (int i = 0; i < extra; ++i) ScriptCamera_Push();
        EXPECT_EQ(CameraStack().depth, 1 + extra);
        CameraFinish();
        EXPECT_EQ(CameraStack().depth, 0);
        EXPECT_EQ(traces.Count("fsm_pop_camera called again\n"), extra);
        EXPECT_EQ(CameraStack().failedRestores, 0);
        EXPECT_EQ(cameraEvents_, (std::vector<std::string>{"on", "off"})) << "one scene, however deep";
    }
}

TEST_F(ScriptCameraTest, AFullStackIsFatalAndAnEmptyOneWarns) {
    CameraStack().depth = 8;
    {
        ExitTrap trap;
        EXPECT_EQ(RunForExit([] { ScriptCamera_Push(); }), 112);
    }
    EXPECT_NE(LastBox().find("Fsm error: Camera Stack Underfow"), std::string::npos) << LastBox();
    CameraStack().depth = 0;
    fsm_pop_camera();
    EXPECT_EQ(LastBox(), "Fsm error: Camera Stack 0verfow");
    EXPECT_EQ(CameraStack().failedRestores, 1);
}

TEST_F(ScriptCameraTest, SpaceIsIgnoredForASecondAndAHalfThenCancelsOnceAndReArms) {
    InputKeyEvent = ' ';
    EXPECT_FALSE(CameraCancelled()) << "no scene";
    CameraReady();
    // 0.0 .. 1.4 s: every press is thrown away.
    for (int i = 0; i < 15; ++i, Tick(kStepMs)) {
        InputKeyEvent = ' ';
        EXPECT_FALSE(CameraCancelled()) << i;
        EXPECT_EQ(InputKeyEvent, 0) << "discarded";
    }
    // 1.5 s: another key does nothing, a space cancels once.
    InputKeyEvent = 'a';
    EXPECT_FALSE(CameraCancelled());
    InputKeyEvent = ' ';
    EXPECT_TRUE(CameraCancelled());
    EXPECT_EQ(InputKeyEvent, 0);
    // Re-armed for 1.5 s from the press.
    InputKeyEvent = ' ';
    EXPECT_FALSE(CameraCancelled());
    for (int i = 0; i < 15; ++i) Tick(kStepMs);
    InputKeyEvent = ' ';
    EXPECT_TRUE(CameraCancelled());
    CameraPath("camera1", 3500, 500);
    CameraCancelled();
    EXPECT_EQ(Script_State().cameraCallCount, 0) << "asking resets the call count";
}

TEST_F(ScriptCameraTest, ASceneInASavedGameComesBackAbandonedAndFinishesWithoutAPop) {
    CameraReady();
    for (int i = 0; i < 3; ++i, Tick(kStepMs)) CameraPath("camera1", 3500, 500);
    EXPECT_EQ(Script_State().cameraCallCount, 3);
    Save("scene.sav", false, false);
    ASSERT_TRUE(Load(Path("scene.sav"))) << LastBox();
    // The load emptied the stack itself.
    EXPECT_EQ(CameraStack().depth, 0);
    CameraStack().failedRestores = 0;
    const int restores = CameraStack().restores;
    CameraStack().placements.clear();
    EXPECT_EQ(Script_State().cameraAbandoned, 1);
    EXPECT_FALSE(Input_IsUserControlEnabled());

    const uint32_t user = GetHandle("player-1_hover");
    EXPECT_TRUE(CameraPath("camera1", 3500, 500));
    EXPECT_TRUE(CameraPathObject("camera1", 3500, 500, user));
    EXPECT_TRUE(CameraObject(user, 0, 800, -1500, user));
    EXPECT_TRUE(CameraPathDone());
    EXPECT_TRUE(CameraCancelled());
    EXPECT_TRUE(CameraStack().placements.empty()) << "nothing moves";
    EXPECT_FALSE(Input_IsUserControlEnabled()) << "until the scene is finished";

    cameraEvents_.clear();
    EXPECT_TRUE(CameraFinish());
    EXPECT_EQ(CameraStack().restores, restores) << "no pop";
    EXPECT_EQ(CameraStack().failedRestores, 0);
    EXPECT_TRUE(Input_IsUserControlEnabled());
    EXPECT_EQ(Script_State().cameraAbandoned, 0);
    EXPECT_EQ(cameraEvents_, std::vector<std::string>{"off"});
}

}  // namespace
