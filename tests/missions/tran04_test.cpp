// The craft training script: the recycler's three steps, the camera pod and the fighter, and the
// ends by the drones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/aimission.h"
#include "core/clock.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "fun3d/producer.h"
#include "missions/scripthelpers.h"
#include "missions/training/tran04mission.h"
#include "training_world.h"

namespace {

// Fixture over the tran04 map, reopened by SetUp for each test.
class Tran04Test : public TrainingScriptTest<Tran04Mission> {
protected:
    void SetUp() override { OpenMap("tran04.qmn"); }
    GameObject* Recycler() const { return GameObject::FromHandle(mission_->recycler); }
    // Selected, deployed, selected again: the craft step.
    void ToTheCraftStep() {
        // Uses five frames: select, then deploy while deselecting, then select again (which sets
        // craftStep), then deselect. The deploy has to come between the two selections.
        Frame(0.1f);
        Recycler()->isSelected = 1;
        Frame(0.2f);
        dynamic_cast<Producer*>(Recycler())->deployState = kProducerDeployed;
        Recycler()->isSelected = 0;
        Frame(0.3f);
        Recycler()->isSelected = 1;
        Frame(0.4f);
        ASSERT_TRUE(mission_->craftStep);
        Recycler()->isSelected = 0;
        Frame(0.5f);
    }
    void TargetUser(uint32_t handle) { SetUserTarget(handle); }

};

TEST_F(Tran04Test, TheMissionFileLeavesTheArraysAtTheirDefaults) {
    // Before any frame every flag is false and every handle is 0; after the first frame
    // GetScrap(1) is 30 and the recycler, the pod and both drones have handles.
    for (bool flag : mission_->flags) EXPECT_FALSE(flag);
    for (uint32_t handle : mission_->handles) EXPECT_EQ(handle, 0u);
    Frame(0.1f);
    EXPECT_EQ(GetScrap(1), 30);
    EXPECT_NE(mission_->recycler, 0u);
    EXPECT_NE(mission_->pod, 0u);
    EXPECT_NE(mission_->drone1, 0u);
    EXPECT_NE(mission_->drone2, 0u);
}

TEST_F(Tran04Test, TargetingTheCameraPodWithoutAFighterLosesFiveSecondsLater) {
    ToTheCraftStep();
    // No fighter exists yet, so the frame at 1.0 loses with shutdownTime 6.0, 5 after it.
    TargetUser(mission_->pod);
    Frame(1.0f);
    EXPECT_TRUE(Heard("tran0409.wav"));
    EXPECT_TRUE(mission_->done);
    EXPECT_TRUE(mission_->failed);
    EXPECT_STREQ(mission_->resultName, "tran04l1.des");
    EXPECT_FLOAT_EQ(mission_->shutdownTime, 6.0f);
}

TEST_F(Tran04Test, ADroneDestroyedBeforeTheRecyclersSecondSelectionLoses) {
    // The first selection and the deploy, but not the second selection: recyclerDeployed is set
    // and craftStep is not yet.
    Frame(0.1f);
    Recycler()->isSelected = 1;
    Frame(0.2f);
    dynamic_cast<Producer*>(Recycler())->deployState = kProducerDeployed;
    Recycler()->isSelected = 0;
    Frame(0.3f);
    ASSERT_TRUE(mission_->recyclerDeployed);
    ASSERT_FALSE(mission_->craftStep);
    // Losing a drone at this point fails on the next frame; shutdownTime 5.4 is 5 after the frame
    // at 0.4.
    RemoveObject(mission_->drone2);
    Frame(0.4f);
    EXPECT_TRUE(mission_->failed);
    EXPECT_STREQ(mission_->resultName, "tran04l1.des");
    EXPECT_FLOAT_EQ(mission_->shutdownTime, 5.4f);
}

TEST_F(Tran04Test, BothDronesDestroyedInTheCraftStepWin) {
    ToTheCraftStep();
    // A fighter built for side 1 at the recycler becomes mission_->fighter, and its existence
    // keeps the pod targeting from losing.
    const uint32_t built = BuildObjectAtObject("avfigh", 1, mission_->recycler);
    ASSERT_NE(built, 0u);
    EXPECT_EQ(mission_->fighter, built) << "the new fighter is the user's";
    TargetUser(mission_->pod);
    Frame(1.0f);
    EXPECT_FALSE(mission_->done) << "a fighter exists";
    Frame(4.1f);
    EXPECT_TRUE(Heard("tran0410.wav"));
    // Once the first drone is removed, only drone2 remains; it is marked as an objective and the
    // script is not yet done.
    RemoveObject(mission_->drone1);
    Frame(4.2f);
    EXPECT_TRUE(Heard("tran0415.wav"));
    EXPECT_EQ(GameObject::FromHandle(mission_->drone2)->isObjective, 1) << "Drone 2 marked";
    EXPECT_FALSE(mission_->done);
    RemoveObject(mission_->drone2);
    // Removing the second drone wins, with shutdownTime 14.3, 10 after the frame at 4.3.
    Frame(4.3f);
    EXPECT_TRUE(Heard("tran0421.wav"));
    EXPECT_TRUE(mission_->done);
    EXPECT_FALSE(mission_->failed);
    EXPECT_STREQ(mission_->resultName, "tran04w1.des");
    EXPECT_FLOAT_EQ(mission_->shutdownTime, 14.3f);
}

}  // namespace
