// The recycler training script: the wingman kept whole until it attacks, the attack's two
// conditions, the win's two and the losses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/aimission.h"
#include "core/clock.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "fun3d/producer.h"
#include "missions/scripthelpers.h"
#include "missions/training/tran03mission.h"
#include "training_world.h"

namespace {

// Fixture over the tran03 map, reopened by SetUp for each test; the tests read the script's fields
// straight from mission_.
class Tran03Test : public TrainingScriptTest<Tran03Mission> {
protected:
    void SetUp() override { OpenMap("tran03.qmn"); }
    // The start, the recycler deployed at the geyser: the attack may come from here on.
    void Deploy() {
        // Each change gets its own frame, with times rising from 0.1 to 0.5: the selection, the
        // deselection with the move onto the geyser, and then the deploy state. The script
        // therefore sees every step on a separate frame before deployed is checked. A failed
        // ASSERT here returns only from Deploy, so the calling test carries on.
        Frame(0.1f);
        GameObject* recycler = GameObject::FromHandle(mission_->recycler);
        ASSERT_NE(recycler, nullptr);
        recycler->isSelected = 1;
        Frame(0.2f);
        recycler->isSelected = 0;
        // The recycler is set exactly on the geyser's position instead of being driven there.
        recycler->SetPosition(GameObject::FromHandle(mission_->geyser)->GetPosition());
        Frame(0.3f);
        Frame(0.4f);
        // Only the Producer view carries deployState, so the cast has to succeed for the
        // recycler's handle.
        auto* producer = dynamic_cast<Producer*>(recycler);
        ASSERT_NE(producer, nullptr);
        producer->deployState = kProducerDeployed;
        Frame(0.5f);
        ASSERT_TRUE(mission_->deployed);
    }
    GameObject* Wingman() const { return GameObject::FromHandle(mission_->wingman); }

};

TEST_F(Tran03Test, TheMissionFileLeavesTheArraysAtTheirDefaults) {
    // The flags are all false and floats[0] is 99999 before any frame; the scrap and the three
    // handles are read after the first frame.
    for (bool flag : mission_->flags) EXPECT_FALSE(flag);
    EXPECT_EQ(mission_->floats[0], 99999.0f);
    Frame(0.1f);
    EXPECT_EQ(GetScrap(1), 7);
    EXPECT_NE(mission_->recycler, 0u);
    EXPECT_NE(mission_->wingman, 0u);
    EXPECT_NE(mission_->geyser, 0u);
}

TEST_F(Tran03Test, TheWingmanGains50HealthAStepUntilTheAttackWhichWaitsForLowScrapAndAScavenger) {
    Deploy();
    GameObject* fighter = Wingman();
    ASSERT_NE(fighter, nullptr);
    // The hull is set 120 below full, and one frame later it is 70 below, so each step gives back
    // 50.
    fighter->SetHull(fighter->maxHealth - 120.0f);
    Frame(1.0f);
    EXPECT_FLOAT_EQ(fighter->curHealth, fighter->maxHealth - 70.0f);
    // Scrap below 5 without a scavenger: no attack.
    SetScrap(1, 4);
    Frame(1.1f);
    EXPECT_FALSE(mission_->attackStarted);
    // A scavenger with scrap at 5: no attack either.
    SetScrap(1, 5);
    // The scavenger is built for side 1 at the recycler and shows up as mission_->scavenger with
    // no extra frame.
    const uint32_t scav = BuildObjectAtObject("avscav", 1, mission_->recycler);
    ASSERT_NE(scav, 0u);
    EXPECT_EQ(mission_->scavenger, scav) << "the new scavenger is the user's";
    Frame(1.2f);
    EXPECT_FALSE(mission_->attackStarted);
    // Scrap 4 with the scavenger present is the first state that meets both conditions, and the
    // attack starts on this frame.
    SetScrap(1, 4);
    Frame(1.3f);
    EXPECT_TRUE(mission_->attackStarted);
    EXPECT_TRUE(Heard("tran0308.wav"));
    EXPECT_EQ(fighter->nextCmd.what, 4) << "the wingman goes for the scavenger";
    EXPECT_EQ(fighter->nextCmd.who, scav);
    // The hull is dropped to 200 below full and has to stay there, because the 50-a-step restore
    // stops once attackStarted is set.
    const float health = fighter->curHealth = fighter->maxHealth - 200.0f;
    Frame(1.4f);
    EXPECT_FLOAT_EQ(fighter->curHealth, health) << "no more health once it attacks";
}

TEST_F(Tran03Test, TheWinNeedsTheWingmanDownAndTwoScrap) {
    Deploy();
    // A scavenger and scrap of 1 meet both attack conditions, so a single frame starts the attack.
    ASSERT_NE(BuildObjectAtObject("avscav", 1, mission_->recycler), 0u);
    SetScrap(1, 1);
    Frame(1.0f);
    ASSERT_TRUE(mission_->attackStarted);
    RemoveObject(mission_->wingman);
    Frame(1.1f);
    EXPECT_TRUE(Heard("tran0314.wav"));
    EXPECT_FALSE(mission_->done) << "1 scrap is not enough";
    // With the wingman already gone, scrap of 2 completes the win on the frame at 1.2, and
    // shutdownTime is 21.2, 20 after that frame.
    SetScrap(1, 2);
    Frame(1.2f);
    EXPECT_TRUE(mission_->done);
    EXPECT_FALSE(mission_->failed);
    EXPECT_STREQ(mission_->resultName, "tran03w1.des");
    EXPECT_FLOAT_EQ(mission_->shutdownTime, 21.2f);
}

TEST_F(Tran03Test, TheRecyclerOrTheAttackedScavengerDestroyedLoses) {
    // Runs twice and reloads the map each time. The recycler pass removes the recycler; the
    // scavenger pass removes one scavenger before the attack and a second one after it. Both
    // passes must end in the same loss.
    for (bool recycler : {true, false}) {
        SCOPED_TRACE(recycler ? "recycler" : "scavenger");
        ASSERT_TRUE(Load("tran03.qmn"));
        // Loading replaces the mission, so mission_ is fetched again and the played-sound log is
        // cleared, which limits Heard to this pass.
        mission_ = dynamic_cast<Tran03Mission*>(AiMission::GetCurrent());
        ASSERT_NE(mission_, nullptr);
        Played().clear();
        Deploy();
        const uint32_t scav = BuildObjectAtObject("avscav", 1, mission_->recycler);
        if (!recycler) {
            // Destroyed before the attack it costs nothing; once attacked it loses.
            RemoveObject(scav);
            Frame(0.6f);
            EXPECT_FALSE(mission_->done);
            const uint32_t second = BuildObjectAtObject("avscav", 1, mission_->recycler);
            SetScrap(1, 1);
            Frame(0.7f);
            ASSERT_TRUE(mission_->attackStarted);
            RemoveObject(second);
        } else {
            RemoveObject(mission_->recycler);
        }
        // The loss lands on the frame at 1.0 with shutdownTime 11.0, 10 after it.
        Frame(1.0f);
        EXPECT_TRUE(mission_->done);
        EXPECT_TRUE(mission_->failed);
        EXPECT_STREQ(mission_->resultName, "tran03l1.des");
        EXPECT_FLOAT_EQ(mission_->shutdownTime, 11.0f);
        EXPECT_TRUE(Heard("tran0313.wav"));
    }
}

}  // namespace
