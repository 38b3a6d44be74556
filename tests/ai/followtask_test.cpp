/*
 * Tests FollowTask's formation bookkeeping and driving. Followers of one leader share a
 * FollowGroup kept in FollowRegistry, and a join or leave marks the others changed. Each follower
 * recomputes followDx and followDz only when it next enters FOLLOW. Other tests cover the
 * distances that switch between FOLLOW and GOTO, shooting at a nearby enemy in formation, and
 * rebuilding the group after a save and load. The fixture's leader stands at (100, 0, 200); tasks_
 * owns the followers, so deleting one removes it from its group.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "goto_fixture.h"
#include "square_world.h"
#include "weapons/ordnance.h"
#include "support/field_stream.h"
#include "weapons/weapon.h"

namespace {

class FollowTest : public GotoFixture {
protected:
    void SetUp() override {
        GotoFixture::SetUp();
        leader_ = NewCraft(*cls_, 1, Vector{100, 0, 200});
        Place(leader_, Vector{100, 0, 200});
    }
    void TearDown() override {
        tasks_.clear();  // before the task list is cleared
        GotoFixture::TearDown();
    }
    // A follower of the leader, started into FOLLOW.
    FollowTask* Follower() {
        // Every follower starts 30 m south of the leader, at (100, 0, 170).
        Craft* unit = NewCraft(*cls_, 1, Vector{100, 0, 170});
        Place(unit, Vector{100, 0, 170});
        auto* task = new FollowTask(unit, leader_);
        tasks_.emplace_back(task);
        return task;
    }
    static void Enter(FollowTask* task) {
        // Setting nextState and updating makes the task enter FOLLOW again, the point where its
        // offset is recomputed.
        task->nextState = kTaskFollow;
        task->Update();
    }
    Craft* leader_ = nullptr;
    std::vector<std::unique_ptr<FollowTask>> tasks_;
};

struct Offset {
    float dx, dz;
};

TEST_F(FollowTest, EachFollowerTakesItsPlaceAtItsNextFollowEntry) {
    // A lone follower.
    FollowTask* first = Follower();
    EXPECT_FLOAT_EQ(first->followDz, -20.0f);  // before any entry
    first->Update();  // START entered
    first->Update();  // FOLLOW entered
    EXPECT_EQ(first->curState, kTaskFollow);
    EXPECT_FLOAT_EQ(first->followDx, 3.0f);
    EXPECT_FLOAT_EQ(first->followDz, -30.0f);

    // A second joins: each takes its place only when it next enters FOLLOW.
    FollowTask* second = Follower();
    // The join marks the first follower changed, but its offset stays (3, -30) until it re-enters.
    EXPECT_TRUE(first->group->IsChanged(first->me));
    Enter(second);
    EXPECT_FLOAT_EQ(second->followDx, -3.0f);
    EXPECT_FLOAT_EQ(second->followDz, -60.0f);
    Enter(first);
    EXPECT_FLOAT_EQ(first->followDx, 3.0f);
    EXPECT_FLOAT_EQ(first->followDz, -30.0f);
    EXPECT_FALSE(first->group->IsChanged(first->me));

    // Groups of three to six.
    struct Case {
        int32_t size;
        std::vector<Offset> offsets;
    } cases[] = {
        {3, {{-10, -20}, {10, -20}, {0, -40}}},
        {4, {{-10, -20}, {10, -20}, {-10, -40}, {10, -40}}},
        {5, {{0, -20}, {0, -40}, {0, -60}, {0, -80}, {0, -100}}},
        {6, {{0, -20}, {0, -40}, {0, -60}, {0, -80}, {0, -100}, {0, -120}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        while (static_cast<int32_t>(tasks_.size()) < c.size) Follower();
        // Followers are added up to each size and all re-entered. Three and four stand in rows of
        // two 20 m apart; five and six stand in a single file.
        for (auto& task : tasks_) Enter(task.get());
        for (size_t k = 0; k < tasks_.size(); ++k) {
            EXPECT_FLOAT_EQ(tasks_[k]->followDx, c.offsets[k].dx);
            EXPECT_FLOAT_EQ(tasks_[k]->followDz, c.offsets[k].dz);
        }
    }
    ASSERT_EQ(FollowRegistry().size(), 1u);
    EXPECT_EQ(FollowRegistry()[0]->Count(), 6);

    // Leavers: the rest are marked; the last one deletes the group.
    tasks_.erase(tasks_.begin());
    // Erasing the first follower deletes its task: the others are marked changed and the old
    // second moves to index 0.
    EXPECT_TRUE(tasks_[0]->group->IsChanged(tasks_[0]->me));
    EXPECT_EQ(tasks_[0]->group->IndexOf(tasks_[0]->me), 0);
    while (tasks_.size() > 1) tasks_.pop_back();
    // With one follower left the group remains; clearing the last follower deletes it.
    EXPECT_EQ(FollowRegistry().size(), 1u);
    tasks_.clear();
    EXPECT_TRUE(FollowRegistry().empty());

    // No leader: born finished, no group.
    FollowTask none(unit_, nullptr);
    // A task with no leader is done at construction and neither joins nor makes a group.
    EXPECT_TRUE(none.IsDone());
    EXPECT_EQ(none.group, nullptr);
    EXPECT_TRUE(FollowRegistry().empty());
}

TEST_F(FollowTest, AFollowerWhoseLeaderDiesFinishesOnTheNextFrame) {
    FollowTask* task = Follower();
    task->Update();
    task->Update();
    // Kill only sets the dead flag; the next update schedules DONE and the one after finishes.
    Kill(leader_);
    task->Update();
    EXPECT_EQ(task->nextState, kTaskDone);
    task->Update();
    EXPECT_TRUE(task->IsDone());
}

TEST_F(FollowTest, TheFiftyHundredAndFifteenMetreThresholds) {
    struct Case {
        const char* what;
        int32_t state;
        float leaderFromUnit;  // north of the unit
        float goalFromLeader;  // the goal this far south of the leader
        float unitFromGoal;    // the unit this far south of the goal
        int32_t next;
        bool newGoal;  // the goal is the leader's position again
    } cases[] = {
        {"follow: leader at 100 m stays", kTaskFollow, 100.0f, 0.0f, 0.0f, -1, false},
        {"follow: leader beyond 100 m: after it", kTaskFollow, 100.5f, 0.0f, 0.0f, kTaskGoto, true},
        {"goto: leader within 50 m: follow", kTaskGoto, 49.5f, 0.0f, 49.5f, kTaskFollow, false},
        {"goto: on toward the goal", kTaskGoto, 80.0f, 60.0f, 20.0f, -1, false},
        {"goto: leader 100 m from the goal still counts", kTaskGoto, 120.0f, 100.0f, 20.0f, -1, false},
        {"goto: leader moved on beyond 100 m: a new goal", kTaskGoto, 120.0f, 100.5f, 19.5f, kTaskGoto, true},
        {"goto: within 15 m of the goal: a new goal", kTaskGoto, 80.0f, 66.0f, 14.0f, kTaskGoto, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FollowTask* task = Follower();
        // The unit stands at z = 0, the leader at leaderFromUnit, and the goal goalFromLeader
        // south of the leader, all on x = 100. For example, in the last case the goal lies at 80 -
        // 66 = 14, so the unit is 14 m short of it, inside 15, and gets a new goal at the leader.
        Place(task->me, Vector{100, 0, 0});
        Place(leader_, Vector{100, 0, c.leaderFromUnit});
        task->curState = c.state;
        task->nextState = -1;
        task->nextStuck = Clock_GetTime();  // no stuck test due
        task->gotoPoint = Vector{100, 0, c.leaderFromUnit - c.goalFromLeader};
        // A GOTO case needs a plan to drive along: a straight two points from the unit to the
        // goal.
        if (c.state == kTaskGoto) {
            task->plan = new AiPath(nullptr, 0);
            task->plan->points = {{100, 0}, {100, c.leaderFromUnit - c.goalFromLeader}};
        }
        task->Update();
        EXPECT_EQ(task->nextState, c.next);
        if (c.newGoal) {
            EXPECT_FLOAT_EQ(task->gotoPoint.z, c.leaderFromUnit);
        }
        // Each case's follower is deleted, and its group with it, before the next case.
        tasks_.clear();
    }
}

TEST_F(FollowTest, InFormationAFollowerShootsTheNearestEnemyButNeverWithADispenser) {
    SquareWorld_MakeOver(0.0f, 0.0f, 2000.0f, 1000.0f);
    // An empty craft is no friend to spare: the leader in the line of fire does not hold the shot.
    leader_->entity->type = kTypeCraft;
    // The gun's rounds fly 151 m/s for 1 s: it reaches 150 m (a metre short of their flight).
    OrdnanceClass round("round", Signature("SHEL"));
    round.ordFloatParam = 151.0f;
    round.lifetime = 1.0f;
    struct Case {
        const char* what;
        const char* signature;
        float enemyAhead;  // metres; 0: no enemy
        bool fired;
    } cases[] = {
        {"a gun at an enemy ahead", "CANN", 60.0f, true},
        {"a gun with no enemy", "CANN", 0.0f, false},
        {"a gun at an enemy beyond its reach", "CANN", 151.0f, false},
        {"a dispenser", "DISP", 60.0f, false},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x += 400.0f;  // each case out of the others' reach
        auto* gun = new WeaponClass("gun", Signature(c.signature));
        gun->ordnanceClass = &round;
        weaponClasses_.push_back(gun);
        // In formation on the leader, the enemy straight ahead.
        Place(leader_, Vector{x, 0, 330});
        Craft* unit = NewCraft(*cls_, 1, Vector{x, 0, 300});
        Place(unit, Vector{x, 0, 300});
        Weapon* weapon = Mount(unit, 0, *gun);
        unit->hardpoints->Select(1u);
        if (c.enemyAhead > 0.0f) {
            Craft* foe = NewCraft(*cls_, 2, Vector{x, 0, 300 + c.enemyAhead});
            Place(foe, Vector{x, 0, 300 + c.enemyAhead});
            foe->entity->type = kTypeCraft;
            foe->radius = 5.0f;
        }
        SquareWorld_Refill();
        // By the second update the task has passed START and is in FOLLOW, having fired or held.
        FollowTask task(unit, leader_);
        task.Update();
        task.Update();
        ASSERT_EQ(task.curState, kTaskFollow);
        // A shot stamps lastFireTime with the clock, so equality tells whether this frame fired.
        // At 60 m the gun reaches the enemy, at 151 m it does not, and a DISP weapon never fires.
        EXPECT_EQ(weapon->lastFireTime == Clock_GetTime(), c.fired);
        EXPECT_EQ(task.him, nullptr);  // the cached target is put back
    }
}

TEST_F(FollowTest, TheGroupIsBuiltAgainAfterALoad) {
    Field_SetHandleFinder(GameObject_HandleForSerial);
    Follower();
    Follower();
    for (auto& task : tasks_) {
        task->Update();
        task->Update();
    }
    // Save ids are reset before the capture so the ids read after it belong to this save only;
    // they are reset again before the load.
    Field_ResetSaveIds();
    bool ok = false;
    const std::string bytes = CaptureFields(false, [&](FILE* f) { return AiTasks_Save(f); }, &ok);
    ASSERT_TRUE(ok);
    const uint32_t a = Field_SaveId(tasks_[0]->me), b = Field_SaveId(tasks_[1]->me);
    GameObject* first = tasks_[0]->me;
    GameObject* second = tasks_[1]->me;
    Field_ResetSaveIds();
    tasks_.clear();
    ASSERT_TRUE(FollowRegistry().empty());
    {
        FieldReadScope scope(bytes, false);
        // The saved ids are mapped onto the existing craft so that resolving pointers ties the
        // loaded tasks back to them.
        Field_RegisterPointer(a, first, FixupKind::Object);
        Field_RegisterPointer(b, second, FixupKind::Object);
        ASSERT_TRUE(AiTasks_Load());
        Field_ResolvePointers();
    }
    // PostLoad rebuilds the group from the loaded tasks in their saved order, and the first
    // follower's offset is 3 again, as it was before the save.
    ASSERT_TRUE(AiTasks_PostLoad());
    ASSERT_EQ(FollowRegistry().size(), 1u);
    FollowGroup* group = FollowRegistry()[0];
    EXPECT_EQ(group->leaderHandle, leader_->GetObjHandle());
    ASSERT_EQ(group->Count(), 2);
    EXPECT_EQ(group->entries[0].follower, first);
    EXPECT_EQ(group->entries[1].follower, second);
    auto* loaded = dynamic_cast<FollowTask*>(AiTasks()[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->group, group);
    EXPECT_FLOAT_EQ(loaded->followDx, 3.0f);
    // A second pass joins nobody twice.
    ASSERT_TRUE(AiTasks_PostLoad());
    EXPECT_EQ(group->Count(), 2);
    // Clearing the task list deletes both followers, and the empty group goes with them.
    AiTasks_Clear();
    EXPECT_TRUE(FollowRegistry().empty());
    Field_SetHandleFinder(nullptr);
}

}  // namespace
