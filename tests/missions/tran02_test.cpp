// The turret training script: its reminders, the steps the turret's selection and orders take,
// and its ends.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ai/aimission.h"
#include "core/clock.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "missions/training/tran02mission.h"
#include "training_world.h"

namespace {

// Each test loads tran02.qmn and drives the Tran02Mission script frame by frame on a set clock.
class Tran02Test : public TrainingScriptTest<Tran02Mission> {
protected:
    void SetUp() override { OpenMap("tran02.qmn"); }
    // The handle is looked up on each call, so this returns null once the turret is removed.
    GameObject* Turret() const { return GameObject::FromHandle(mission_->turret); }
    // Through the briefing, the turret selected, let go, beside the range and selected again.
    void UpToTheMoveOrder() {
        Frame(0.1f);
        Frame(1.2f);
        Turret()->isSelected = 1;
        Frame(1.3f);
        Turret()->isSelected = 0;
        Frame(1.4f);
        uint32_t range = mission_->range;
        GameObject* site = GameObject::FromHandle(range);
        Vector at = site->GetPosition();
        // Moving the turret 50 units down z from the range building puts it beside the range for
        // the script's next check.
        at.z -= 50.0f;
        Turret()->SetPosition(at);
        Frame(1.5f);
        Turret()->isSelected = 1;
        Frame(1.6f);
        ASSERT_TRUE(mission_->selectedAgain);
    }

};

TEST_F(Tran02Test, TheMissionFileLeavesTheArraysAtTheirDefaultsWithTheHandlesByLabel) {
    for (bool flag : mission_->flags) EXPECT_FALSE(flag);
    EXPECT_EQ(mission_->briefingTime, 99999.0f);
    EXPECT_EQ(mission_->nextRemind, 99999.0f);
    EXPECT_EQ(mission_->remindKind, 0);
    EXPECT_EQ(mission_->turret, GetHandle("avturr-1_turrettank"));
    EXPECT_NE(mission_->turret, 0u);
    EXPECT_EQ(mission_->range, GetHandle("nparr-1_m4qbuilding"));
    EXPECT_EQ(mission_->drone, GetHandle("avhaul-1_tug"));
    // The fourth handle slot is filled from the label avhaul19_tug.
    EXPECT_EQ(mission_->handles[3], GetHandle("avhaul19_tug"));
}

TEST_F(Tran02Test, RemindPlaysItsKindsVoiceOnceItsTimeHasPassed) {
    const struct {
        int32_t kind;
        const char* voice;  // null: none
    } cases[] = {{1, "tran0202.wav"}, {2, "tran0203.wav"}, {3, "tran0204.wav"}, {4, "tran0211.wav"},
                 {5, "tran0206.wav"}, {6, "misn0109.wav"}, {7, "tran0207.wav"}, {8, "tran0208.wav"},
                 {0, nullptr},       {9, nullptr}};
    // With the clock at 50, Remind returns its time unchanged while that time is not before now
    // (60 and 50). Once the time is past (40), it plays the kind's voice and returns 50 + 15 = 65,
    // or 99999 for kind 8. Kinds 0 and 9 play nothing.
    Clock_RestorePaused(50.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Played().clear();
        EXPECT_EQ(mission_->Tran02_Remind(60.0f, c.kind), 60.0f) << "not yet";
        EXPECT_TRUE(Played().empty());
        EXPECT_EQ(mission_->Tran02_Remind(50.0f, c.kind), 50.0f) << "now is not past it";
        const float next = mission_->Tran02_Remind(40.0f, c.kind);
        EXPECT_EQ(next, c.kind == 8 ? 99999.0f : 65.0f);
        EXPECT_EQ(Voices(), c.voice ? std::vector<std::string>{c.voice} : std::vector<std::string>{});
    }
}

TEST_F(Tran02Test, SelectingThenDeselectingTheTurretGivesBothVoicesOnConsecutiveFrames) {
    Frame(0.1f);
    EXPECT_EQ(Voices(), std::vector<std::string>{"tran0201.wav"});
    // The first frame plays the briefing voice and marks the turret as the objective.
    EXPECT_EQ(Turret()->isObjective, 1);
    Frame(1.2f);
    EXPECT_EQ(Played().back().second, "tran0204.wav");
    Played().clear();
    Turret()->isSelected = 1;
    Frame(1.3f);
    Turret()->isSelected = 0;
    Frame(1.4f);
    ASSERT_EQ(Played().size(), 2u);
    EXPECT_EQ(Played()[0].second, "tran0206.wav");
    EXPECT_EQ(Played()[1].second, "misn0109.wav");
    // The deselect voice comes on the frame right after the select voice. The objective then moves
    // from the turret to the range, and the reminder kind becomes 6.
    EXPECT_EQ(Played()[1].first, Played()[0].first + 1);
    EXPECT_EQ(Turret()->isObjective, 0);
    EXPECT_EQ(GameObject::FromHandle(mission_->range)->isObjective, 1);
    EXPECT_EQ(mission_->remindKind, 6);
}

TEST_F(Tran02Test, TheRemindersStopAtTheMoveOrderAndTheDroneComes) {
    UpToTheMoveOrder();
    Played().clear();
    // Giving the turret command 3 after UpToTheMoveOrder is what the script takes as the move
    // order.
    Turret()->curCmd.what = 3;
    Frame(2.0f);
    EXPECT_EQ(Voices(), std::vector<std::string>{"tran0209.wav"});
    EXPECT_EQ(mission_->nextRemind, 99999.0f);
    GameObject* tug = GameObject::FromHandle(mission_->drone);
    ASSERT_NE(tug, nullptr);
    EXPECT_EQ(tug->nextCmd.what, 3) << "the tug heads for the turret";
    EXPECT_EQ(tug->nextCmd.who, mission_->turret);
    EXPECT_EQ(tug->isObjective, 1);
    Played().clear();
    // These frames are far past any reminder time, yet with nextRemind at 99999 no voice plays.
    for (float t : {40.0f, 80.0f, 120.0f}) Frame(t);
    EXPECT_TRUE(Played().empty()) << "no reminder after the move order";
    // The drone down: won 10 s later.
    RemoveObject(mission_->drone);
    Frame(121.0f);
    EXPECT_EQ(Voices(), std::vector<std::string>{"tran0210.wav"});
    EXPECT_TRUE(mission_->done);
    EXPECT_FALSE(mission_->failed);
    EXPECT_STREQ(mission_->resultName, "tran02w1.des");
    // The drone is found gone at 121, so shutdown is due at 121 + 10 = 131.
    EXPECT_FLOAT_EQ(mission_->shutdownTime, 131.0f);
}

TEST_F(Tran02Test, WithTheTugGoneAtTheMoveOrderTheMissionIsLostTwoSecondsLaterAndNotWon) {
    UpToTheMoveOrder();
    RemoveObject(mission_->drone);
    Turret()->curCmd.what = 3;
    Frame(2.0f);
    EXPECT_TRUE(mission_->done);
    EXPECT_TRUE(mission_->failed);
    EXPECT_STREQ(mission_->resultName, "tran02l1.des");
    // The missing tug is seen at the move order at 2.0, so shutdown is due at 2 + 2 = 4.
    EXPECT_FLOAT_EQ(mission_->shutdownTime, 4.0f);
    Frame(2.1f);
    EXPECT_TRUE(mission_->failed) << "the lost mission stays lost";
    EXPECT_FALSE(mission_->won);
}

TEST_F(Tran02Test, TheTurretDestroyedLosesFiveSecondsLater) {
    Frame(0.1f);
    RemoveObject(mission_->turret);
    Frame(3.0f);
    EXPECT_TRUE(mission_->done);
    EXPECT_TRUE(mission_->failed);
    EXPECT_STREQ(mission_->resultName, "tran02l1.des");
    // The missing turret is seen at 3.0, so shutdown is due at 3 + 5 = 8.
    EXPECT_FLOAT_EQ(mission_->shutdownTime, 8.0f);
}

TEST_F(Tran02Test, TheCommandMenusBuildListGivesItsVoicesBeforeAndBesideTheRange) {
    // Static so the captureless lambda in the services can read it, and the test can switch the
    // build list on and off between frames.
    static int32_t state;
    state = 0;
    Mission_Services().commandMenuState = [] { return state; };
    Frame(0.1f);
    Frame(1.2f);
    Played().clear();
    state = 1;
    Frame(1.3f);
    EXPECT_EQ(Voices(), std::vector<std::string>{"tran0205.wav"});
    // With the build list open before the turret is beside the range, the script plays tran0205
    // and sets reminder kind 4.
    EXPECT_EQ(mission_->remindKind, 4);
    state = 0;
    UpToTheMoveOrder();
    Played().clear();
    state = 1;
    Frame(1.7f);
    EXPECT_EQ(Voices(), std::vector<std::string>{"tran0211.wav"});
    // After the turret is selected again beside the range, the build list plays tran0211, and the
    // next reminder falls due at 1.7 + 20 = 21.7.
    EXPECT_FLOAT_EQ(mission_->nextRemind, 21.7f);
}

}  // namespace
