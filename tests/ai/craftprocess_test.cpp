/*
 * Tests the craft unit process's state machine on hand-placed craft. The process reads the unit's
 * command into a state and searches for enemies once the clock passes nextEnemyCheck. When it
 * finds one within engage range, it saves its state and target, switches to USER1 with an attack
 * task, and comes back through WAIT. SetUp builds a square world with a team-1 friend 50 m east, a
 * team-2 enemy at kAway, and straight two-point routes. Tests bring the enemy in with EnemyNear
 * and zero nextEnemyCheck so the next Execute searches at once.
 */
#include <gtest/gtest.h>

#include "ai/aipath.h"
#include "ai/attacktask.h"
#include "ai/followtask.h"
#include "ai/unittask.h"
#include "core/clock.h"
#include "core/seams/ai.h"
#include "core/shake.h"
#include "missions/scripthelpers.h"
#include "process_fixture.h"
#include "square_world.h"

namespace {

// Where an enemy stands out of every unit's reach.
const Vector kAway{900.0f, 0.0f, 900.0f};

class CraftProcessTest : public ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        SquareWorld_Make();
        // An order to a point drives along a two-point route there.
        Seam_Ai().pathNew = [](const Vector2D& from, const Vector2D& to) -> AiPath* {
            // Each route goes straight from start to goal, and pathFree below is the matching
            // release for these unnamed paths.
            auto* path = new AiPath(nullptr, 2);
            path->points = {from, to};
            return path;
        };
        Seam_Ai().pathFree = AiPath_DeleteUnnamed;
        cls_ = &NewCraftClass();
        unit_ = NewCraft(*cls_, 1);
        // The cannon on hardpoint 0 makes the unit armed; AnUnarmedCraftNeverEngages empties that
        // hardpoint to show the search then saves nothing.
        WeaponClass* gun = new WeaponClass("cannon", Signature("CANN"));
        weaponClasses_.push_back(gun);
        Mount(unit_, 0, *gun);
        friend_ = NewCraft(*cls_, 1, Vector{50.0f, 0.0f, 0.0f});
        // The enemy starts at kAway, out of every unit's reach, so searches find nothing until a
        // test calls EnemyNear.
        enemy_ = NewCraft(*cls_, 2, kAway);
        enemy_->entity->type = kTypeCraft;
        SquareWorld_Refill();
    }
    void TearDown() override {
        Avoidance_Reset();
        ProcessFixture::TearDown();
    }
    static void MoveTo(GameObject* object, Vector at) {
        // Both the cached position and the entity matrix are moved and the grid refilled, since
        // the enemy search looks where the last refill put each object.
        object->pos = at;
        object->entity->local.posit = DVector{at.x, at.y, at.z};
        SquareWorld_Refill();
    }
    // The enemy comes within the unit's engage range: 100 m off, 10000 < 40000.
    void EnemyNear() { MoveTo(enemy_, Vector{100.0f, 0.0f, 0.0f}); }
    CraftClass* cls_ = nullptr;
    Craft* unit_ = nullptr;
    Craft* friend_ = nullptr;
    Craft* enemy_ = nullptr;
};

// Traced: DEFEND on friend_, then a search finds the enemy and schedules USER1 with DEFEND and
// friend_ saved; attackUser stays false because the enemy is not the user. Once the attack task is
// done the unit passes WAIT, where the saved state and target go back into nextState and whoHandle
// and saveState is cleared.
TEST_F(CraftProcessTest, AnInterruptAttacksThenReturnsThroughWaitToTheSavedStateAndTarget) {
    TestCraftUnit process(nullptr, unit_);
    unit_->SetCommandObject(kCmdCodeDefend, friend_);
    process.Execute();
    ASSERT_EQ(process.curState, kUStateDefend);
    EnemyNear();
    process.nextEnemyCheck = 0.0f;
    process.Execute();
    EXPECT_EQ(process.nextState, kUStateUser1);
    EXPECT_EQ(process.saveState, kUStateDefend);
    EXPECT_EQ(process.saveWho, friend_->GetObjHandle());
    EXPECT_EQ(process.whoHandle, enemy_->GetObjHandle());
    EXPECT_FALSE(process.attackUser);

    process.Execute();
    EXPECT_EQ(process.curState, kUStateUser1);
    auto* attack = dynamic_cast<AttackTask*>(process.task);
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(TargetOf(attack), enemy_);
    EXPECT_TRUE(OnlyTaskListed(attack)) << "the defend task went with DEFEND";
    EXPECT_TRUE(Stepped(attack));

    // Forcing the task done stands for the end of the fight without simulating it.
    attack->curState = kTaskDone;  // the attack is over
    process.Execute();
    EXPECT_EQ(process.nextState, kUStateWait);
    process.Execute();
    EXPECT_EQ(process.curState, kUStateWait) << "the unit passes WAIT";
    EXPECT_NE(dynamic_cast<SitTask*>(process.task), nullptr);
    EXPECT_TRUE(OnlyTaskListed(process.task)) << "the attack went with its state";
    EXPECT_EQ(process.nextState, kUStateDefend) << "and returns at this check";
    EXPECT_EQ(process.whoHandle, friend_->GetObjHandle());
    EXPECT_EQ(process.saveState, 0);
    process.Execute();
    EXPECT_EQ(process.curState, kUStateDefend);
    ASSERT_NE(dynamic_cast<DefendTask*>(process.task), nullptr);
    EXPECT_EQ(TargetOf(process.task), friend_);
}

TEST_F(CraftProcessTest, TheEnemySearchRunsAtMostOncePerSevenToTenSeconds) {
    TestCraftUnit process(nullptr, unit_);
    // A table of both signs, as the game fills it.
    Random_FillTableFrom([] {
        static int n = 0;
        return (n++ * 7919) % 32768;
    });
    RandomTable_SetIndex(0);
    // 401 frames 0.1 s apart cover 40 s; each change of nextEnemyCheck marks a search that found
    // nothing, since the enemy stays at kAway.
    std::vector<float> times;
    for (int frame = 0; frame <= 400; ++frame) {
        Clock_SetTime(frame * 0.1f);
        // A search that finds nothing sets the time of the next.
        const float before = process.nextEnemyCheck;
        process.Execute();
        if (process.nextEnemyCheck != before) times.push_back(Clock_GetTime());
    }
    ASSERT_GE(times.size(), 4u);
    EXPECT_LT(times[0], 0.01f) << "the first step searches";
    for (size_t i = 1; i < times.size(); ++i) {
        const float gap = times[i] - times[i - 1];
        // Gaps are at least 7 s; the upper bound of 10.1 allows one 0.1 s frame past 10 s because
        // searches only happen on frame times.
        EXPECT_GE(gap, 7.0f - 1e-4f);
        EXPECT_LE(gap, 10.1f);
    }
}

TEST_F(CraftProcessTest, IndependenceZeroNeverEngagesAndFriendsNeverBreakOffAGoto) {
    EnemyNear();
    {
        TestCraftUnit process(nullptr, unit_);
        process.independence = 0;
        for (int i = 0; i < 5; ++i) process.Execute();
        EXPECT_EQ(process.curState, kUStateWait);
        EXPECT_EQ(process.saveState, 0);
    }
    for (bool isFriend : {true, false}) {
        SCOPED_TRACE(isFriend);
        TestCraftUnit process(nullptr, unit_);
        MoveTo(enemy_, kAway);
        // This step searches with the enemy away and finds nothing. The Go command and isFriend
        // are set afterwards, and nextEnemyCheck is zeroed so the next step both enters GOTO and
        // searches with the enemy near.
        process.Execute();
        EnemyNear();
        unit_->SetCommandPosition(kCmdCodeGo, Vector{1000.0f, 0.0f, 0.0f}, 0);
        process.isFriend = isFriend;
        process.nextEnemyCheck = 0.0f;
        process.Execute();
        EXPECT_EQ(process.curState, kUStateGoto);
        EXPECT_EQ(process.nextState, isFriend ? 0 : kUStateUser1);
        EXPECT_EQ(process.saveState, isFriend ? 0 : kUStateGoto);
    }
}

// A mission script holds a unit to its orders, and frees it again, through the process that runs
// it: the script's word reaches a process already attached, as a retreat order's 0 must.
TEST_F(CraftProcessTest, AScriptsIndependenceReachesTheUnitsRunningProcess) {
    EnemyNear();
    TestCraftUnit process(nullptr, unit_);
    // Constructing the process attaches it to the unit, which is how SetIndependence reaches it
    // through the unit's handle.
    ASSERT_EQ(unit_->aiProcess, &process);
    SetIndependence(unit_->GetObjHandle(), 0);
    for (int i = 0; i < 5; ++i) {
        process.nextEnemyCheck = 0.0f;
        process.Execute();
    }
    EXPECT_EQ(process.curState, kUStateWait) << "held: the enemy 100 m off is left alone";
    SetIndependence(unit_->GetObjHandle(), 1);
    process.nextEnemyCheck = 0.0f;
    process.Execute();
    process.Execute();
    EXPECT_EQ(process.curState, kUStateUser1) << "free again: it turns on the enemy";
    EXPECT_EQ(process.whoHandle, enemy_->GetObjHandle());
}

TEST_F(CraftProcessTest, AnUnarmedCraftNeverEngages) {
    // Emptying hardpoint 0 leaves the craft with no weapon, so neither step saves a state or
    // leaves WAIT.
    unit_->hardpoints->SetWeapon(0, nullptr, nullptr);
    EnemyNear();
    TestCraftUnit process(nullptr, unit_);
    process.Execute();
    process.Execute();
    EXPECT_EQ(process.saveState, 0);
    EXPECT_EQ(process.curState, kUStateWait);
}

TEST_F(CraftProcessTest, KeepTargetByState) {
    Craft* far = NewCraft(*cls_, 2, Vector{300.0f, 0.0f, 0.0f});  // 90000: outside 40000
    struct Case {
        const char* why;
        int32_t state;
        Craft* enemy;
        Craft* commandTarget;
        bool isFriend;
        float hitAgo;
        bool keep;
    } cases[] = {
        {"wait, near", kUStateWait, enemy_, nullptr, true, 1e9f, true},
        {"wait, far", kUStateWait, far, nullptr, true, 1e9f, false},
        {"defend, near", kUStateDefend, enemy_, nullptr, true, 1e9f, true},
        {"goto, friend", kUStateGoto, enemy_, nullptr, true, 1e9f, false},
        {"goto, not friend", kUStateGoto, enemy_, nullptr, false, 1e9f, true},
        {"goto, not friend, far", kUStateGoto, far, nullptr, false, 1e9f, false},
        {"attack, target far, hit lately", kUStateAttack, enemy_, far, true, 10.0f, true},
        {"attack, hit long ago", kUStateAttack, enemy_, far, true, 31.0f, false},
        {"attack, target in weapon range", kUStateAttack, enemy_, friend_, true, 10.0f, false},
        {"attack, enemy is the target", kUStateAttack, far, far, true, 10.0f, false},
        {"attack, no target", kUStateAttack, enemy_, nullptr, true, 10.0f, false},
        {"follow, leader near", kUStateFollow, enemy_, friend_, true, 1e9f, true},
        {"follow, leader far", kUStateFollow, enemy_, far, true, 1e9f, false},
        {"follow, no leader", kUStateFollow, enemy_, nullptr, true, 1e9f, false},
        {"patrol", kUStatePatrol, enemy_, nullptr, false, 1e9f, false},
        {"repair", kUStateRepair, enemy_, nullptr, false, 1e9f, false},
    };
    // With the clock at 100 and EnemyNear, enemy_ is 100 m off (10000 < 40000), so each case
    // decides distance by choosing enemy_ or far.
    EnemyNear();
    Clock_SetTime(100.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TestCraftUnit process(nullptr, unit_);
        process.enemy = c.enemy;
        process.commandTarget = c.commandTarget;
        process.isFriend = c.isFriend;
        // enemyShot is the clock time of the last hit, so hitAgo 10 gives 90. ATTACK keeps a near
        // enemy after a hit 10 s ago but not 31 s ago, and only while a command target exists, is
        // beyond weapon reach and is not the enemy. FOLLOW keeps it while the leader is near;
        // PATROL and REPAIR never do.
        unit_->enemyShot = 100.0f - c.hitAgo;
        EXPECT_EQ(process.KeepTarget(c.state), c.keep);
    }
}

TEST_F(CraftProcessTest, FormationIsAFollowThatNeverBreaksOff) {
    TestCraftUnit process(nullptr, unit_);
    unit_->SetCommandObject(kCmdCodeFormation, friend_);
    // A FORMATION command enters FOLLOW on friend_ with followRange 0. A search with the enemy
    // near then saves nothing. A FOLLOW command afterwards sets the range to 15625, which is 125 m
    // squared.
    process.Execute();
    EXPECT_EQ(process.curState, kUStateFollow);
    EXPECT_EQ(process.followRange, 0.0f);
    ASSERT_NE(dynamic_cast<FollowTask*>(process.task), nullptr);
    EXPECT_EQ(TargetOf(process.task), friend_);
    EnemyNear();
    process.nextEnemyCheck = 0.0f;
    process.Execute();
    EXPECT_EQ(process.saveState, 0);
    unit_->SetCommandObject(kCmdCodeFollow, friend_);
    process.Execute();
    EXPECT_EQ(process.followRange, 15625.0f);
}

TEST_F(CraftProcessTest, AttackOnTheUserEndsWhenTheUserLeavesRange) {
    MoveTo(enemy_, kAway);
    // The old enemy is parked at kAway and a new team-2 craft, made with the last argument true,
    // replaces it; attackUser turning true shows the search took it for the user.
    enemy_ = NewCraft(*cls_, 2, kAway, true);
    enemy_->entity->type = kTypeCraft;
    EnemyNear();
    TestCraftUnit process(nullptr, unit_);
    process.Execute();
    EXPECT_EQ(process.nextState, kUStateUser1);
    EXPECT_TRUE(process.attackUser);
    process.Execute();
    EXPECT_EQ(process.curState, kUStateUser1);
    // At 1000 m the distance squared is 1000000, beyond 40000, so the attack ends and the unit
    // goes back to WAIT with nothing saved.
    MoveTo(enemy_, Vector{1000.0f, 0.0f, 0.0f});
    process.Execute();
    EXPECT_EQ(process.nextState, kUStateWait) << "out of engage range: back to the saved state";
    EXPECT_EQ(process.saveState, 0);
}

}  // namespace
