// The camera: its stack, its modes and their set-ups, the per-frame steps on a virtual frame
// clock, and what it follows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terrheight.h"
#include "core/clock.h"
#include "core/inputsinks.h"
#include "fun3d/craftservices.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/proginput.h"
#include "fun3d/teamrecord.h"
#include "interface/camera.h"
#include "interface/commandcursor.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "render/graphicdriver.h"
#include "interface/bare_world.h"
#include "support/world_reset.h"

namespace {

// Each test runs in a bare world with a 320 x 240 screen, a virtual clock and a frame step settled
// at 100 ms. Objects are team-1 entities made through Object, and User also names one the user.
// Step runs whatever per-frame step the current camera record holds, so a test moves the camera
// one frame at a time and reads the eye back from the main view.
class CameraTest : public ::testing::Test {
protected:
    // ResetWorldForTest must come before StartBareWorld. SetFrameTime runs after the virtual clock
    // starts, so Clock_GetFrameTime gives a known step to the zoom and distance formulas below.
    void SetUp() override {
        ResetWorldForTest();
        StartBareWorld(cls_);
        Plat_UseVirtualClock(1000);
        SetFrameTime(100);
    }
    // The screen buffer made by StartBareWorld is freed and its record zeroed, so the next test
    // starts from an empty record.
    void TearDown() override {
        std::vector<GameObject*> live = GameObject_List();
        for (GameObject* object : live) {
            if (object->entity) object->entity->classData = nullptr;
            delete object;
        }
        Entities_RemoveAll();
        for (Entity* e : roots_)
            if (e->state == kEntityAlive && e->id != 0 && !Entity_GetParent(e)) Entity_Release(e);
        EntityAlloc_FreeAll();
        TeamRecord_DestroyAll();
        GameObject_ForgetUser();
        Graphic_FreeBuffer(&g_graphicDriver.screen);
        g_graphicDriver.screen = GraphicBuffer{};
        Plat_UseRealClock();
        Plat_Shutdown();
    }

    // The frame clock's smoothed step becomes ms.
    static void SetFrameTime(uint32_t ms) {
        for (int i = 0; i < 60; ++i) {
            Plat_AdvanceVirtualClock(ms);
            Clock_Tick();
        }
    }

    // An object at the position, facing along +z turned by yaw, with the radius.
    GameObject* Object(Vector at, float radius = 2.0f, float yaw = 0.0f, uint32_t flags = 0) {
        // The rotation is assigned before the position, because assigning the whole matrix from
        // Matrix_FromTwoAngles also replaces posit.
        Entity* e = Entity_New(nullptr);
        Entity_SetName(e, "thing");
        e->flags |= (1u << kEntityTeamShift) | flags;
        e->local = Matrix_FromTwoAngles(0.0f, yaw);
        e->local.posit = DVector{at.x, at.y, at.z};
        Entities_Add(e, 0, nullptr, nullptr);
        roots_.push_back(e);
        GameObject* object = GameObject_New<GameObject>(e, &cls_);
        object->radius = radius;
        return object;
    }
    GameObject* User(Vector at = {0, 10, 0}) {
        GameObject* object = Object(at);
        Entities_SetUser(object->record);
        return object;
    }

    // The eye as the main view places it, which is whatever the mode's step last set.
    static Vector EyePosition() {
        Vector p;
        View_GetCameraPosition(&p, Camera_MainView());
        return p;
    }
    // The view matrix maps the world to the camera; its inverse places the camera in the world, so
    // its front is the direction the camera looks.
    static Matrix CameraMatrix() {
        Matrix m;
        Matrix_Invert(m, Camera_Current().view.viewMatrix);
        return m;
    }
    // Reads program input and tests the control-mode bit; the mode table expects it held for the
    // three cockpit modes only.
    static bool ControlModeKeyDown() {
        int32_t analog[kInputAnalogValues] = {};
        uint32_t discrete[kInputDiscreteWords] = {};
        ProgramInput_Read(nullptr, analog, discrete);
        return (discrete[0] & kProgramKeyControlMode) != 0;
    }
    // A record with no step does nothing: a full reset with no user leaves step null.
    static void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            if (void (*step)() = Camera_Current().step) step();
    }

    PlainClass cls_;
    std::vector<Entity*> roots_;
};

// ---- the stack ----------------------------------------------------------------------------

TEST_F(CameraTest, EightSavesFitAndTheNinthChangesNothing) {
    EXPECT_FALSE(Camera_HasSaved());
    for (int i = 0; i < 8; ++i) {
        Camera_Current().yaw = static_cast<float>(i);
        EXPECT_EQ(Camera_Save(), 1) << i;
        EXPECT_TRUE(Camera_HasSaved());
    }
    // The depth counts free slots: 8 with nothing saved, 0 once eight saves fill them.
    EXPECT_EQ(Camera_StackDepth(), 0);
    Camera_Current().yaw = 99.0f;
    EXPECT_EQ(Camera_Save(), 0);
    EXPECT_EQ(Camera_StackDepth(), 0);
    // Slot 7 holds the first record saved, slot 0 the last; the refused save wrote nowhere.
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(Camera_Saved(slot).yaw, static_cast<float>(7 - slot));

    // Restores come back in reverse order until nothing is saved.
    for (int i = 7; i >= 0; --i) {
        // Restore pops slot 0 first (yaw 7) and slot 7 last (yaw 0).
        EXPECT_EQ(Camera_Restore(), 1);
        EXPECT_EQ(Camera_Current().yaw, static_cast<float>(i));
    }
    EXPECT_FALSE(Camera_HasSaved());
}

TEST_F(CameraTest, ARestoreWithNothingSavedFailsAndKeepsTheCurrentRecord) {
    Camera_Current().yaw = 1.25f;
    Camera_Current().viewKind = kViewKindChase;
    // A failed restore copies nothing, so the yaw and view kind set above survive and all eight
    // slots stay free.
    EXPECT_EQ(Camera_Restore(), 0);
    EXPECT_EQ(Camera_Current().yaw, 1.25f);
    EXPECT_EQ(Camera_ViewKind(), kViewKindChase);
    EXPECT_EQ(Camera_StackDepth(), 8);
    EXPECT_FALSE(Camera_HasSaved());
}

TEST_F(CameraTest, ResetNeverChangesTheDepth) {
    // Two saves leave 6 free slots; neither kind of reset pops or pushes any.
    Camera_Save();
    Camera_Save();
    Camera_Reset(0);
    EXPECT_EQ(Camera_StackDepth(), 6);
    Camera_Reset(1);
    EXPECT_EQ(Camera_StackDepth(), 6);
    // Saved records keep their own projection when rebuilt.
    EXPECT_EQ(Camera_Saved(7).view.buffer, &g_graphicDriver.screen);
}

TEST_F(CameraTest, ReplacingAnObjectChangesTheCacheAndTheSavedRecordsOnly) {
    GameObject* a = Object({0, 0, 0});
    GameObject* b = Object({10, 0, 0});
    GameObject* c = Object({20, 0, 0});
    Camera_SetMode(a, kCameraChase);  // the cache and the current record follow a
    Camera_Save();                    // slot 7: a
    Camera_Save();                    // slot 6: a
    Camera_Restore();                 // slot 6 is free again, its copy left behind
    Camera_Current().followed = c;    // the current record's own field is not a reference
    ASSERT_EQ(Camera_StackDepth(), 7);

    // ReplaceObject rewrites the target cache and slot 7, the one saved record still in use. Slot
    // 6, freed by the restore, and the current record's own field keep their old values.
    Camera_ReplaceObject(a, b);
    EXPECT_EQ(Camera_GetTarget(), b);
    EXPECT_EQ(Camera_Saved(7).followed, b);
    EXPECT_EQ(Camera_Saved(6).followed, a);
    EXPECT_EQ(Camera_Current().followed, c);
    // "No object" is never replaced.
    Camera_ReplaceObject(nullptr, c);
    EXPECT_EQ(Camera_GetTarget(), b);
}

// ---- modes --------------------------------------------------------------------------------

TEST_F(CameraTest, EachModeSetsItsViewKindAndSwitches) {
    // Per mode: its view kind, what it shows, whether it uses its own entity, whether the
    // control-mode key reads as held, and whether it sets a per-frame step.
    struct Row {
        int32_t mode;
        int32_t viewKind;
        bool firstPerson, cockpitDrawn, hudShown, ownEntity, controlModeKey;
        bool stepped;
    };
    // Only the cockpit draws the cockpit and owns its entity; the three cockpit modes differ only
    // in what they show, and every mode sets a step.
    const Row rows[] = {
        {kCameraCockpit, kViewKindCockpit, true, true, true, true, true, true},
        {kCameraNoCockpit, kViewKindCockpit, true, false, true, false, true, true},
        {kCameraNoHud, kViewKindCockpit, true, false, false, false, true, true},
        {kCameraChase, kViewKindChase, false, false, true, false, false, true},
        {kCameraTrack, kViewKindTrack, false, false, true, false, false, true},
        {kCameraFreeEye, kViewKindFreeEye, false, false, false, false, false, true},
    };
    GameObject* user = User();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        ASSERT_EQ(Camera_SetMode(user, row.mode), 1);
        EXPECT_EQ(Camera_ModeId(), row.mode);
        EXPECT_EQ(Camera_ViewKind(), row.viewKind);
        EXPECT_EQ(Camera_IsFirstPerson(), row.firstPerson);
        EXPECT_EQ(Camera_IsCockpitDrawn(), row.cockpitDrawn);
        EXPECT_EQ(Camera_IsHudShown(), row.hudShown);
        EXPECT_EQ(Camera_Current().ownEntity != 0, row.ownEntity);
        EXPECT_EQ(ControlModeKeyDown(), row.controlModeKey);
        EXPECT_EQ(Camera_ProducerBuildSwitch(), 1);
        EXPECT_EQ(Camera_Current().step != nullptr, row.stepped);
        EXPECT_FLOAT_EQ(Camera_MainView()->fieldOfView, kCameraFieldOfView);
    }
    // The free eye follows nothing; the others follow the object they were given.
    EXPECT_EQ(Camera_Current().followed, nullptr);
    Camera_SetMode(user, kCameraChase);
    EXPECT_EQ(Camera_Current().followed, user);
}

TEST_F(CameraTest, ChoosingTheCurrentModeAgainRerunsItsSetUpAndKeepsThePreviousMode) {
    GameObject* user = User();
    Camera_SetMode(user, kCameraCockpit);
    Camera_SetMode(user, kCameraChase);
    EXPECT_EQ(Camera_PreviousModeId(), kCameraCockpit);
    Camera_Current().pitch = 0.7f;
    Camera_Current().yawTarget = 2.0f;
    // Cockpit then chase makes cockpit the previous mode. Choosing chase again resets pitch and
    // yaw target to 0, but it does not make chase its own previous mode.
    EXPECT_EQ(Camera_SetMode(user, kCameraChase), 1);
    EXPECT_EQ(Camera_Current().pitch, 0.0f);  // the chase set-up ran again
    EXPECT_EQ(Camera_Current().yawTarget, 0.0f);
    EXPECT_EQ(Camera_ModeId(), kCameraChase);
    EXPECT_EQ(Camera_PreviousModeId(), kCameraCockpit);
}

TEST_F(CameraTest, RefusedModesChangeNothing) {
    GameObject* user = User();
    Camera_SetMode(user, kCameraChase);
    const int32_t previous = Camera_PreviousModeId();
    // Unknown ids, and the views whose editor this game does not have.
    for (int32_t mode : {0, 10, 40, 42, -1, kCameraTwoD, kCameraEditorToggle}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(Camera_SetMode(user, mode), 0);
        EXPECT_EQ(Camera_ModeId(), kCameraChase);
        EXPECT_EQ(Camera_PreviousModeId(), previous);
        EXPECT_EQ(Camera_ViewKind(), kViewKindChase);
    }
    // A scripted camera refuses every change, known modes included.
    Camera_Current().viewKind = kViewKindScripted;
    for (int32_t mode : {kCameraCockpit, kCameraChase, kCameraTrack, kCameraFreeEye}) {
        // Even the current mode, chase, is refused while the view kind is scripted.
        EXPECT_EQ(Camera_SetMode(user, mode), 0);
        EXPECT_EQ(Camera_ViewKind(), kViewKindScripted);
        EXPECT_EQ(Camera_ModeId(), kCameraChase);
    }
}

// The command view follows the mode's object and looks from the command cursor's camera.
TEST_F(CameraTest, TheCommandViewLooksDownFromTheCommandCursor) {
    GameObject* user = User();
    // The overview makes the command cursor follow the user and centres it on the user's x and z.
    // The overview source then reports the cursor's camera matrix and zoom.
    EXPECT_EQ(Camera_SetMode(user, kCameraOverview), 1);
    EXPECT_EQ(Camera_ViewKind(), kViewKindOverview);
    EXPECT_EQ(CommandCursor_Instance().follow, user->GetObjHandle());
    const Vector at = user->GetPosition();
    EXPECT_NEAR(CommandCursor_Instance().centre.x, at.x, 1e-4f);
    EXPECT_NEAR(CommandCursor_Instance().centre.z, at.z, 1e-4f);
    const Matrix expected = CommandCursor_GetCameraMatrix();
    const Matrix m = Camera_OverviewSource().cameraMatrix();
    EXPECT_EQ(m.front.y, expected.front.y);
    EXPECT_EQ(m.posit.y, expected.posit.y);
    CommandCursor_SetZoom(6.0f);
    EXPECT_EQ(Camera_OverviewSource().zoom(), 6.0f);
    // The fixture's teardown does not touch the command cursor, so it is reset here.
    CommandCursor_Reset();
}

// Shift+F10 (the command view's toggle) goes back to the view before the command view, whether F10
// or Shift+F10 entered it, also after pressing both keys there, and again on the next visit.
TEST_F(CameraTest, TheCommandViewsToggleGoesBackToTheViewBeforeIt) {
    // Each of the five views is entered, then the overview is entered by each key sequence twice
    // in a row (F10 is kCameraOverview, Shift+F10 kCameraOverviewToggle). Each time the toggle
    // must land back on that view and its HUD state, so the view before the overview survives F10
    // pressed inside it and a second visit.
    struct View {
        int32_t mode, viewKind;
        bool hudShown;
    } const views[] = {
        {kCameraCockpit, kViewKindCockpit, true}, {kCameraNoHud, kViewKindCockpit, false},
        {kCameraChase, kViewKindChase, true},     {kCameraTrack, kViewKindTrack, true},
        {kCameraFreeEye, kViewKindFreeEye, false},
    };
    struct Entry {
        const char* keys;
        std::vector<int32_t> modes;
    } const entries[] = {
        {"F10", {kCameraOverview}},
        {"Shift+F10", {kCameraOverviewToggle}},
        {"F10, F10", {kCameraOverview, kCameraOverview}},
        {"Shift+F10, F10", {kCameraOverviewToggle, kCameraOverview}},
    };
    GameObject* user = User();
    for (const View& view : views) {
        for (const Entry& entry : entries) {
            SCOPED_TRACE(std::string("view ") + std::to_string(view.mode) + ", entered by " + entry.keys);
            ASSERT_EQ(Camera_SetMode(user, view.mode), 1);
            for (int visit = 0; visit < 2; ++visit) {
                for (int32_t mode : entry.modes) ASSERT_EQ(Camera_SetMode(user, mode), 1);
                ASSERT_EQ(Camera_ViewKind(), kViewKindOverview);
                ASSERT_EQ(Camera_SetMode(user, kCameraOverviewToggle), 1);
                EXPECT_EQ(Camera_ViewKind(), view.viewKind) << "visit " << visit;
                EXPECT_EQ(Camera_IsHudShown(), view.hudShown) << "visit " << visit;
            }
        }
    }
}

// With the current kind kViewKindRestoreFirst, the cockpit set-up first pops the saved chase
// record, so nothing stays saved.
TEST_F(CameraTest, ASetUpFromTheRestoreKindTakesTheSavedCameraBackFirst) {
    GameObject* user = User();
    Camera_SetMode(user, kCameraChase);
    Camera_Save();
    Camera_Current().viewKind = kViewKindRestoreFirst;
    EXPECT_EQ(Camera_SetMode(user, kCameraCockpit), 1);
    EXPECT_FALSE(Camera_HasSaved());
    EXPECT_EQ(Camera_ViewKind(), kViewKindCockpit);
}

// A mode change resets every entity's cache level to -1 and stamp to 0; 3 and 7 only show that the
// values changed.
TEST_F(CameraTest, AModeChangeMarksEveryEntityStale) {
    GameObject* user = User();
    EntityTableRecord* record = user->record;
    record->cacheLevel = 3;
    record->cacheStamp = 7;
    Camera_SetMode(user, kCameraTrack);
    EXPECT_EQ(record->cacheLevel, -1);
    EXPECT_EQ(record->cacheStamp, 0);
}

// ---- reset --------------------------------------------------------------------------------

TEST_F(CameraTest, AFullResetEntersTheCockpitOnTheUsersObjectWhenThereIsOne) {
    // The zoom, pitch, distance and cleared ownEntity are set only to show that a full reset puts
    // back the start values; with no user, no mode is entered and no step is set.
    Camera_SetZoomFactor(4.0f);
    Camera_Current().pitch = 1.0f;
    Camera_Current().distance = 9.0f;
    Camera_Current().ownEntity = 0;
    Camera_Reset(1);
    EXPECT_EQ(Camera_ViewKind(), kViewKindCockpit);
    EXPECT_EQ(Camera_Current().step, nullptr);
    EXPECT_EQ(Camera_Current().followed, nullptr);
    EXPECT_TRUE(Camera_IsFirstPerson());
    EXPECT_EQ(Camera_Current().ownEntity, 1);
    EXPECT_FLOAT_EQ(Camera_Current().pitch, kCameraStartPitch);
    EXPECT_FLOAT_EQ(Camera_Current().pitchTarget, kCameraStartPitch);
    EXPECT_EQ(Camera_Current().distance, kCameraStartDistance);
    EXPECT_EQ(Camera_ZoomFactor(), 1.0f);
    ASSERT_NE(Camera_MainView(), nullptr);
    EXPECT_FLOAT_EQ(Camera_MainView()->farDistance, kCameraFarDistance);
    EXPECT_EQ(Camera_MainView()->aspect, kCameraNearValue);
    EXPECT_EQ(Camera_ModeId(), 0);  // no user: no mode entered

    // Once a user exists, the same reset enters the cockpit on it, and one step puts the eye at
    // the user's x 5 and y 20.
    GameObject* user = User({5, 20, 5});
    Camera_Reset(1);
    EXPECT_EQ(Camera_ModeId(), kCameraCockpit);
    EXPECT_EQ(Camera_Current().followed, user);
    EXPECT_EQ(Camera_Current().step, &Camera_StepCockpit);
    EXPECT_TRUE(Camera_IsCockpitDrawn());
    Step();
    const Vector eye = EyePosition();
    EXPECT_NEAR(eye.x, 5.0f, 1e-4f);
    EXPECT_NEAR(eye.y, 20.0f, 1e-4f);
}

// The new 640 x 480 screen moves the view's centre to x 320, half its width, while the chase mode
// and the eye stay.
TEST_F(CameraTest, APartialResetRebuildsTheViewForTheNewScreenAndKeepsTheMode) {
    GameObject* user = User();
    Camera_Reset(1);
    Camera_SetMode(user, kCameraChase);
    Step();
    const Vector before = EyePosition();
    Graphic_FreeBuffer(&g_graphicDriver.screen);
    Graphic_InitBuffer(&g_graphicDriver.screen, 640, 480, nullptr, 0);
    Camera_Reset(0);
    EXPECT_EQ(Camera_ModeId(), kCameraChase);
    EXPECT_EQ(Camera_MainView()->centreX, 320.0f);
    const Vector after = EyePosition();  // still looking from the same place
    EXPECT_NEAR(after.x, before.x, 1e-3f);
    EXPECT_NEAR(after.y, before.y, 1e-3f);
    EXPECT_NEAR(after.z, before.z, 1e-3f);
}

// ---- per-frame steps ----------------------------------------------------------------------

TEST_F(CameraTest, TheCockpitZoomKeysScaleTheZoomWithinOneToTen) {
    // The zoom is multiplied each frame, by 1 + 0.5t while plus is held and by 1 - 0.5t while
    // minus is held. So one step from 1 gives 1 + 0.5t, and one step down from the ceiling of 10
    // gives 10 - 5t. The reset key sets 1 even with plus held, and the view's zoom follows.
    GameObject* user = User();
    Camera_Reset(1);
    const float t = Clock_GetFrameTime();
    InputSinks& keys = InputSink;

    keys.zoom_factor_plus = 1;
    Step();
    EXPECT_FLOAT_EQ(Camera_ZoomFactor(), t * 0.5f + 1.0f);
    EXPECT_FLOAT_EQ(Camera_MainView()->zoom, Camera_ZoomFactor());
    Step(200);
    EXPECT_EQ(Camera_ZoomFactor(), kCameraMaxZoom);

    keys.zoom_factor_plus = 0;
    keys.zoom_factor_minus = 1;
    Step();
    EXPECT_FLOAT_EQ(Camera_ZoomFactor(), 10.0f - t * 10.0f * 0.5f);
    Step(500);
    EXPECT_EQ(Camera_ZoomFactor(), 1.0f);

    keys = InputSinks{};
    Camera_SetZoomFactor(6.0f);
    keys.zoom_factor_reset = 1;
    keys.zoom_factor_plus = 1;  // reset wins
    Step();
    EXPECT_EQ(Camera_ZoomFactor(), 1.0f);
    EXPECT_EQ(Camera_MainView()->zoom, 1.0f);
    (void)user;
}

// The craft's body points at a cockpit node at (0, 2, 1) under the craft at (100, 50, 100), so the
// eye sits at (100, 52, 101); with no node the eye is the craft's own position.
TEST_F(CameraTest, TheCockpitLooksFromTheCraftsCockpitNodeElseFromTheObject) {
    GameObject* craft = User({100, 50, 100});
    Entity* node = Entity_New(craft->entity);
    Entity_SetName(node, "cockpit");
    node->type = kTypeCockpitPart;
    node->local.posit = DVector{0, 2, 1};
    PhysBody body{};
    body.cockpitPart = node;
    craft->entity->type = kTypeCraft;
    craft->entity->classData = &body;

    Camera_Reset(1);
    Step();
    Vector eye = EyePosition();
    EXPECT_NEAR(eye.x, 100.0f, 1e-3f);
    EXPECT_NEAR(eye.y, 52.0f, 1e-3f);
    EXPECT_NEAR(eye.z, 101.0f, 1e-3f);

    body.cockpitPart = nullptr;
    Step();
    eye = EyePosition();
    EXPECT_NEAR(eye.y, 50.0f, 1e-3f);
    EXPECT_NEAR(eye.z, 100.0f, 1e-3f);
    // body is a local, so the entity's pointer to it is cleared before the test ends.
    craft->entity->classData = nullptr;
}

// ReplaceObject moves the cockpit to the pilot at x 30 without leaving cockpit mode. Deleting the
// pilot makes the next step fall back to the user at x 0.
TEST_F(CameraTest, TheCockpitFollowsAReplacedTargetAndOutlivesADeletedOne) {
    GameObject* user = User({0, 10, 0});
    GameObject* pilot = Object({30, 12, 0});
    Camera_Reset(1);
    Step();
    Camera_ReplaceObject(user, pilot);
    Step();
    EXPECT_EQ(Camera_Current().followed, pilot);
    EXPECT_NEAR(EyePosition().x, 30.0f, 1e-3f);
    EXPECT_EQ(Camera_ModeId(), kCameraCockpit);

    // The followed object goes: the camera falls back to the user's object.
    delete pilot;
    Step();
    EXPECT_EQ(Camera_GetTarget(), user);
    EXPECT_NEAR(EyePosition().x, 0.0f, 1e-3f);
}

// In the chase, minus moves the camera away: the target distance grows from 5.5 by the factor 1 +
// 0.5t, and one step closes 2t of the gap to it. After 300 steps each way the target rests at a
// limit. The nearer eye has the larger z because the camera sits on the object's -z side.
TEST_F(CameraTest, TheChaseKeysMoveTheCameraAwayAndCloserWithinOneToTen) {
    GameObject* user = User({0, 100, 0});
    Camera_SetMode(user, kCameraChase);
    const float t = Clock_GetFrameTime();
    InputSinks& keys = InputSink;

    keys.zoom_factor_minus = 1;  // away
    Step();
    EXPECT_FLOAT_EQ(Camera_Current().distanceTarget, 5.5f * (t * 0.5f + 1.0f));
    EXPECT_FLOAT_EQ(Camera_Current().distance, 5.5f + 2.0f * t * (Camera_Current().distanceTarget - 5.5f));
    Step(300);
    EXPECT_EQ(Camera_Current().distanceTarget, kCameraMaxDistance);
    const float far = EyePosition().z;

    keys.zoom_factor_minus = 0;
    keys.zoom_factor_plus = 1;  // closer
    Step(300);
    EXPECT_EQ(Camera_Current().distanceTarget, kCameraMinDistance);
    EXPECT_GT(EyePosition().z, far);

    keys = InputSinks{};
    keys.zoom_factor_reset = 1;
    Step();
    EXPECT_EQ(Camera_Current().distanceTarget, kCameraStartDistance);
}

TEST_F(CameraTest, TheChaseCameraSitsBehindTheObjectAboveTheGround) {
    // Facing +z, radius 2, distance 5.5: 11 behind the look-at point 5 above the object.
    GameObject* user = User({0, 100, 0});
    Camera_SetMode(user, kCameraChase);
    Step();
    Vector eye = EyePosition();
    EXPECT_NEAR(eye.x, 0.0f, 1e-3f);
    EXPECT_NEAR(eye.y, 105.0f, 1e-3f);
    // 11 is the radius 2 times the distance 5.5; for the radius of 1000 the same product is capped
    // at 150.
    EXPECT_NEAR(eye.z, -11.0f, 1e-3f);
    EXPECT_NEAR(CameraMatrix().front.z, 1.0f, 1e-4f);

    // A huge object: never more than 150 behind.
    user->radius = 1000.0f;
    Step();
    eye = EyePosition();
    EXPECT_NEAR(eye.z, -150.0f, 1e-2f);

    // Below the ground (the flat ground is at 0 here): raised to 0.5 above it.
    user->radius = 2.0f;
    user->entity->local.posit = DVector{0, -40, 0};
    Step();
    eye = EyePosition();
    // The eye is raised to the ground height at its own x and z plus kCameraGroundClearance.
    EXPECT_NEAR(eye.y, Terrain_GetHeight(eye.x, eye.z) + kCameraGroundClearance, 1e-4f);
    EXPECT_GT(eye.y, -35.0f);
}

// After a quarter turn right, one step leaves the camera's front partly +x and partly +z; after
// 100 more it faces +x.
TEST_F(CameraTest, TheChaseHeadingTurnsSmoothlyAfterTheObject) {
    GameObject* user = User({0, 100, 0});
    Camera_SetMode(user, kCameraChase);
    Step();
    // The object turns a quarter right: the camera follows part of the way each frame.
    user->entity->local = Matrix_FromTwoAngles(0.0f, 1.5707963f);
    user->entity->local.posit = DVector{0, 100, 0};
    Step();
    const Vector front = CameraMatrix().front;
    EXPECT_GT(front.x, 0.1f);
    EXPECT_GT(front.z, 0.1f);
    Step(100);
    EXPECT_NEAR(CameraMatrix().front.x, 1.0f, 1e-3f);
}

// A delta of 10 for 100 frames pins both the target and the pitch at the upper limit; -10 pins the
// target at the lower one.
TEST_F(CameraTest, TheTrackPitchStaysBetweenOneAndNinetyDegrees) {
    GameObject* user = User({0, 100, 0});
    Camera_SetMode(user, kCameraTrack);
    InputSinks& keys = InputSink;
    keys.track_pitch_delta = 10;
    Step(100);
    EXPECT_FLOAT_EQ(Camera_Current().pitchTarget, kCameraMaxTrackPitch);
    EXPECT_NEAR(Camera_Current().pitch, kCameraMaxTrackPitch, 1e-4f);
    keys.track_pitch_delta = -10;
    Step(100);
    EXPECT_FLOAT_EQ(Camera_Current().pitchTarget, kCameraMinTrackPitch);
    // Pitch and yaw follow their targets with factor 2t.
    keys = InputSinks{};
    keys.track_yaw_delta = 1;
    const float t = Clock_GetFrameTime();
    const float yaw = Camera_Current().yaw;
    Step();
    EXPECT_FLOAT_EQ(Camera_Current().yaw, yaw + 2.0f * t * (Camera_Current().yawTarget - yaw));
}

// The yaw and its target start just under the limit of the fold, and one step with a delta of 10
// carries the target past it. Both are folded together into [0, 6.2832), so the gap between them
// stays small and the view turns only slightly.
TEST_F(CameraTest, AYawBeyondTheLimitIsFoldedWithoutAJump) {
    GameObject* user = User({0, 100, 0});
    for (int sign : {1, -1}) {
        SCOPED_TRACE(sign);
        Camera_SetMode(user, kCameraTrack);
        CameraState& c = Camera_Current();
        c.yawTarget = sign * 6282.0f;
        c.yaw = sign * 6281.9f;
        InputSinks& keys = InputSink;
        keys.track_yaw_delta = sign * 10;
        Step();
        const Vector before = CameraMatrix().front;
        const float gap = c.yawTarget - c.yaw;
        Step();  // the target passes the limit here
        EXPECT_GE(c.yawTarget, 0.0f);
        EXPECT_LT(c.yawTarget, 6.2832f);
        EXPECT_LT(std::fabs(c.yawTarget - c.yaw), std::fabs(gap) + 2.0f);  // no turn between them
        const Vector after = CameraMatrix().front;
        EXPECT_GT(Vec3_Dot(before, after), 0.9f);  // the view turned a little, not around
    }
}

// The free eye keeps the place chosen near x 40 after the object moves to x 400.
TEST_F(CameraTest, TheFreeEyeStaysWhereTheObjectWasWhenChosen) {
    GameObject* user = User({40, 100, 0});
    Camera_SetMode(user, kCameraFreeEye);
    Step(30);
    const Vector eye = EyePosition();
    user->entity->local.posit = DVector{400, 100, 0};
    Step(30);
    const Vector still = EyePosition();
    EXPECT_NEAR(still.x, eye.x, 1e-3f);
    EXPECT_NEAR(still.z, eye.z, 1e-3f);
    EXPECT_NEAR(eye.x, 40.0f, 1e-2f);
}

// Outside 0..1, and for NaN, the result is the end b: -0.5 gives 6, not 2. Inside, 0.25 gives 2 +
// 0.25 x 4 = 3.
TEST_F(CameraTest, TheClampedLerpGivesTheEndOutsideZeroToOne) {
    struct Case {
        float a, b, t, expected;
    };
    const Case cases[] = {
        {2, 6, 0, 2}, {2, 6, 0.25f, 3}, {2, 6, 1, 6}, {2, 6, 1.5f, 6}, {2, 6, -0.5f, 6}, {2, 6, NAN, 6},
    };
    for (const Case& c : cases) EXPECT_EQ(Math_LerpClamped(c.a, c.b, c.t), c.expected) << c.t;
}

// What a craft asks of the camera: whether a sphere is in the main view (and how large it looks
// there), and the free eye on its wreck.
TEST_F(CameraTest, TheCraftsViewTestAndWreckCameraGoThroughTheCamera) {
    // Before any mode is set there is no view, so no sphere is in it. In the cockpit at (0, 10,
    // 0), a sphere of radius 2 lying 50 ahead is in view with size near 2 / 50 = 0.04. Following a
    // wreck pops the one saved camera and enters the free eye.
    GameObject* user = User({0, 10, 0});
    Camera_InstallSeam();
    CraftServices& svc = Craft_Services();
    float size = 0.0f;
    EXPECT_FALSE(svc.sphereInView(Vector{0, 10, 50}, 2.0f, &size)) << "no view before the first set-up";
    Camera_SetMode(user, kCameraCockpit);
    Step();
    EXPECT_TRUE(svc.sphereInView(Vector{0, 10, 50}, 2.0f, &size));
    EXPECT_NEAR(size, 2.0f / 50.0f, 0.005f);
    EXPECT_FALSE(svc.sphereInView(Vector{0, 10, -50}, 2.0f, &size)) << "behind the eye";

    Camera_Save();
    svc.cameraFollowWreck(user);
    EXPECT_FALSE(Camera_HasSaved()) << "one saved camera popped";
    EXPECT_EQ(Camera_ModeId(), kCameraFreeEye);
    // The craft services hold the camera's seam from Camera_InstallSeam, so they are reset before
    // the next test.
    Craft_ResetServices();
}

}  // namespace
