// The gun tower's and the turret tank's brains and their attack tasks: power and the tower's
// reach, deploying in WAIT and undeploying to move, when a tank engages, the search period, the
// group approach of the ordered attack and the friend in the narrow cone.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/turretprocess.h"
#include "core/shake.h"
#include "fun3d/turret.h"
#include "goto_fixture.h"
#include "square_world.h"
#include "weapons/ordnance.h"
#include "platform/random.h"
#include "weapons/weapon.h"

namespace {

template <class Base>
class Scripted : public Base {
public:
    using Base::Base;
    bool LineOfFireClear() override {
        this->targetDistSq = 400.0f;
        return clear;
    }
    bool clear = true;
};

class TurretProcessTest : public GotoFixture {
protected:
    void SetUp() override {
        GotoFixture::SetUp();
        Ai_InstallTurretProcesses();
        Random_FillTable();
        // A 4 km square, so that each case of a table stands out of the others' reach.
        SquareWorld_MakeOver(0.0f, 0.0f, 4000.0f, 4000.0f);
        Place(unit_, Vector{3900, 0, 3900});  // the fixture's unit, out of everyone's way
        gun_ = new WeaponClass("gun", Signature("CANN"));
        weaponClasses_.push_back(gun_);
        enemy_ = NewCraft(*cls_, 2, Vector{100, 0, 250});
        Place(enemy_, Vector{100, 0, 250});
        enemy_->radius = 2.0f;  // something to aim at
        enemy_->entity->type = kTypeCraft;
        Refill();
    }
    void TearDown() override {
        tasks_.clear();
        Avoidance_Reset();
        GotoFixture::TearDown();
    }
    static void Refill() { SquareWorld_Refill(); }
    // An armed enemy craft (team 2 unless named) at the point, for the searches to find.
    Craft* Hostile(Vector at, int32_t team = 2) {
        Craft* craft = Armed(team, at);
        craft->entity->type = kTypeCraft;
        Refill();
        return craft;
    }
    // A piloted friend of the team at the point, which a shot must not hit.
    Craft* Friend(Vector at, int32_t team = 1) {
        Craft* craft = NewCraft(*cls_, team, at);
        Place(craft, at);
        craft->entity->type = kTypeCraft;
        craft->radius = 0.5f;
        craft->SetAiProcess(new TestPilot);
        Refill();
        return craft;
    }
    void MoveTo(GameObject* object, Vector at) {
        Place(object, at);
        Refill();
    }
    // Whether the gun of the slot pulled its trigger since the last look.
    static bool Fired(GameObject* unit, int slot = 0) {
        Weapon* gun = unit->hardpoints ? unit->hardpoints->weapons[slot] : nullptr;
        if (!gun || gun->lastFireTime < 0.0f) return false;
        gun->lastFireTime = -1e30f;
        return true;
    }
    Craft* Armed(int32_t team, Vector at) {
        Craft* craft = NewCraft(*cls_, team, at);
        Place(craft, at);
        Mount(craft, 0, *gun_);
        craft->hardpoints->Select(craft->hardpoints->present);
        return craft;
    }
    Turret* NewTurret(Vector at) {
        Matrix m = kIdentityMatrix;
        m.posit = DVector{at.x, at.y, at.z};
        auto* turret = dynamic_cast<Turret*>(GameObjectClass::Build(GameObjectClass::Find("abturret"), m, 1, false, 0, nullptr));
        EXPECT_NE(turret, nullptr);
        if (!turret) return nullptr;
        turret->SetTeam(1);
        Place(turret, at);
        if (!turret->hardpoints || !turret->hardpoints->present) Mount(turret, 0, *gun_);
        turret->hardpoints->Select(turret->hardpoints->present);
        return turret;
    }
    template <class P>
    P* Brain(GameObject* unit, const char* name) {
        auto* p = new P(name);
        p->Attach(nullptr, unit);
        return p;
    }
    template <class T>
    T* Task(GameObject* unit, GameObject* target) {
        auto* task = new T(unit, target);
        tasks_.emplace_back(task);
        return task;
    }
    static void Run(AiProcess* p, int frames = 1) {
        for (int i = 0; i < frames; ++i) p->Execute();
    }
    WeaponClass* gun_ = nullptr;
    Craft* enemy_ = nullptr;
    std::vector<std::unique_ptr<UnitTask>> tasks_;
};

// ---- gun tower ------------------------------------------------------------------------------

TEST_F(TurretProcessTest, AnUnpoweredTowerNeitherSearchesNorFiresAndResumesOnPower) {
    Turret* tower = NewTurret(Vector{100, 0, 100});
    ASSERT_NE(tower, nullptr);
    auto* p = Brain<GunTowerProcess>(tower, "GunTowerFriend");
    tower->powerPlant = 0;
    Run(p, 3);
    EXPECT_EQ(p->curState, kUStateUser2) << "the enemy 150 m away is left alone without power";
    EXPECT_EQ(p->saveState, kUStateWait);
    EXPECT_FALSE(Fired(tower));
    tower->controls.steering = 0.7f;
    Run(p, 5);
    EXPECT_EQ(tower->controls.steering, 0.0f) << "the head holds still";
    EXPECT_EQ(p->task, nullptr);

    // Power comes back: what it was doing resumes, and the search finds the enemy 150 m away.
    tower->powerPlant = 0x12345;
    Run(p, 3);
    EXPECT_EQ(p->curState, kUStateAttack);
    EXPECT_EQ(p->whoHandle, enemy_->GetObjHandle());
    EXPECT_NE(dynamic_cast<GunTowerAttack*>(AiTasks_FindUnitTask(p->task)), nullptr);

    // Power lost in the attack: back to the remembered state, then idle.
    tower->powerPlant = 0;
    Run(p, 3);
    EXPECT_EQ(p->curState, kUStateUser2);
}

TEST_F(TurretProcessTest, TheTowersAttackLastsWhileTheTargetIsWithinTwoHundredMetres) {
    struct Case {
        const char* name;
        float z;  // the target's distance north of the tower
        bool dead;
        bool attacking;
    } cases[] = {
        {"within", 150.0f, false, true},
        {"on the bound", 200.0f, false, true},
        {"beyond", 200.5f, false, false},
        {"dead", 150.0f, true, false},
    };
    float x = 500.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 600.0f;
        Turret* tower = NewTurret(Vector{x, 0, 500});
        ASSERT_NE(tower, nullptr);
        tower->powerPlant = 0x12345;
        Craft* target = Hostile(Vector{x, 0, 600});
        auto* p = Brain<GunTowerProcess>(tower, "GunTowerEnemy");
        Run(p, 2);
        ASSERT_EQ(p->curState, kUStateAttack);
        MoveTo(target, Vector{x, 0, 500 + c.z});
        if (c.dead) Kill(target);
        Run(p, 3);
        EXPECT_EQ(p->curState, c.attacking ? kUStateAttack : kUStateWait);
        if (!c.attacking) {
            EXPECT_EQ(p->saveState, kUStateNone);
        }
    }
}

TEST_F(TurretProcessTest, TheTowerFiresThroughItsAttackWhileNoFriendIsInTheWay) {
    Turret* tower = NewTurret(Vector{100, 0, 100});
    ASSERT_NE(tower, nullptr);
    Place(tower, Vector{100, 0, 100});
    auto* task = Task<Scripted<GunTowerAttack>>(tower, enemy_);
    ASSERT_EQ(task->curState, kTaskAttack);
    task->Update();
    EXPECT_TRUE(Fired(tower));
    Friend(Vector{100, 0, 110});  // 10 m ahead, on the way to the target
    task->Update();
    EXPECT_FALSE(Fired(tower)) << "a friend in the way holds the shot";
    Kill(enemy_);
    task->Update();
    task->Update();
    EXPECT_EQ(task->curState, kTaskDone);
}

// ---- turret tank process ----------------------------------------------------------------------

TEST_F(TurretProcessTest, ATankDeploysOnItsFirstWaitStepOrTenSecondsLaterWhenFalling) {
    Craft* tank = Armed(1, Vector{300, 0, 300});
    auto* p = Brain<TurretTankProcess>(tank, "TurretTankFriend");
    Run(p);
    EXPECT_EQ(p->curState, kUStateWait);
    EXPECT_EQ(tank->controls.deploy, 1);

    Craft* falling = Armed(1, Vector{400, 0, 400});
    falling->euler.velocity.y = -12.0f;
    auto* q = Brain<TurretTankProcess>(falling, "TurretTankEnemy");
    Run(q);
    EXPECT_EQ(falling->controls.deploy, 0);
    Clock_SetTime(59.9f);
    Run(q);
    EXPECT_EQ(falling->controls.deploy, 0);
    Clock_SetTime(60.1f);
    Run(q);
    EXPECT_EQ(falling->controls.deploy, 1);
}

TEST_F(TurretProcessTest, EveryMoveOrderUndeploysAndAnAttackOrderDeploys) {
    struct Case {
        const char* name;
        int32_t command;
        int32_t state;
        int32_t deployWord;
    } cases[] = {
        {"go", kCmdCodeGo, kUStateGoto, 1},       {"follow", kCmdCodeFollow, kUStateFollow, 1},
        {"rescue", kCmdCodeRescue, kUStateRescue, 1}, {"recycle", kCmdCodeRecycle, kUStateRecycle, 1},
        {"attack", kCmdCodeAttack, kUStateAttack, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Craft* tank = Armed(1, Vector{300, 0, 300});
        auto* p = Brain<TurretTankProcess>(tank, "TurretTankFriend");
        Run(p);
        tank->deployState = 2;
        tank->controls.deploy = 0;
        if (c.command == kCmdCodeGo)
            tank->SetCommandPosition(c.command, Vector{600, 0, 600}, 0);
        else
            tank->SetCommandObject(c.command, c.command == kCmdCodeAttack ? enemy_ : tank);
        Run(p);
        EXPECT_EQ(p->curState, c.state);
        EXPECT_EQ(tank->controls.deploy, c.deployWord) << "a deployed tank's word toggles it";
    }
}

TEST_F(TurretProcessTest, WhenATankEngagesAnEnemy) {
    GameObject* user = NewCraft(*cls_, 1, Vector{0, 0, 0}, true);
    user->MakeUser();
    struct Case {
        const char* name;
        int32_t team;
        int32_t independence;
        bool deployed;
        float enemyDistance;
        float hitAgo;  // seconds since the last enemy hit (negative: never)
        bool sniper;
        bool engages;
    } cases[] = {
        {"player side, deployed, in reach", 1, 1, true, 100.0f, -1.0f, false, true},
        {"player side, beyond reach, though hit", 1, 1, true, 400.0f, 1.0f, false, false},
        {"player side, undeployed", 1, 1, false, 100.0f, -1.0f, false, false},
        {"computer side, undeployed, hit 14 s ago", 2, 1, false, 100.0f, 14.0f, false, true},
        {"computer side, undeployed, hit 16 s ago", 2, 1, false, 100.0f, 16.0f, false, false},
        {"a sniper that hit it", 1, 1, false, 400.0f, 1.0f, true, true},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clock_SetTime(50.0f);
        x += 600.0f;
        Craft* tank = Armed(c.team, Vector{x, 0, 1000});
        Craft* enemy = Hostile(Vector{x, 0, 1000 + c.enemyDistance}, c.team == 1 ? 2 : 1);
        tank->deployState = c.deployed ? 2 : 0;
        tank->enemyShot = c.hitAgo >= 0.0f ? 50.0f - c.hitAgo : -1e30f;
        auto* p = Brain<TurretTankProcess>(tank, "TurretTankFriend");
        p->maxRangeSq = 150.0f * 150.0f;
        // The last hit was a sniper shell of the enemy's, or no hit was.
        tank->lastHitOrdnanceSignature = c.sniper ? Signature("SNIP") : 0;
        tank->lastShooter = c.sniper ? enemy->GetObjHandle() : 0;
        Run(p, 2);
        EXPECT_EQ(p->curState == kUStateUser1, c.engages);
        if (c.engages) {
            EXPECT_NE(dynamic_cast<TurretBlastAttack*>(AiTasks_FindUnitTask(p->task)), nullptr);
        }
    }
}

TEST_F(TurretProcessTest, WithIndependenceZeroATankEngagesOnlyInWait) {
    Craft* tank = Armed(2, Vector{1000, 0, 1000});
    Craft* enemy = Hostile(Vector{1000, 0, 1100}, 1);
    tank->deployState = 2;
    tank->independence = 0;
    auto* p = Brain<TurretTankProcess>(tank, "TurretTankEnemy");
    p->maxRangeSq = 150.0f * 150.0f;
    Craft* far = Armed(2, Vector{3000, 0, 3000});
    tank->SetCommandObject(kCmdCodeGo, far);
    Run(p, 3);
    EXPECT_EQ(p->curState, kUStateGoto) << "moving on orders, it does not turn aside";
    Craft* resting = Armed(2, Vector{1200, 0, 1000});
    resting->deployState = 2;
    resting->independence = 0;
    auto* q = Brain<TurretTankProcess>(resting, "TurretTankEnemy");
    q->maxRangeSq = 150.0f * 150.0f;
    MoveTo(enemy, Vector{1200, 0, 1100});
    Run(q, 2);
    EXPECT_EQ(q->curState, kUStateUser1) << "waiting, it fights";
}

TEST_F(TurretProcessTest, AfterASearchThatFindsNothingTheNextWaitsSevenToTenSeconds) {
    for (int seed : {1, 2, 3}) {
        SCOPED_TRACE(seed);
        Random_Seed(static_cast<uint32_t>(seed));
        Random_FillTable();
        Clock_SetTime(50.0f);
        const Vector at{1000.0f * static_cast<float>(seed), 0, 2000};
        Craft* tank = Armed(1, at);
        auto* p = Brain<TurretTankProcess>(tank, "TurretTankFriend");
        p->maxRangeSq = 150.0f * 150.0f;
        Run(p);
        tank->deployState = 2;  // deployed on its first wait step
        EXPECT_GE(p->nextEnemyCheck, 57.0f);
        EXPECT_LE(p->nextEnemyCheck, 60.0f);
        // An enemy that comes within reach now is first seen at that time.
        Hostile(Vector{at.x, 0, at.z + 100.0f});
        Run(p, 2);
        EXPECT_NE(p->curState, kUStateUser1) << "no search before then";
        Clock_SetTime(p->nextEnemyCheck);
        Run(p, 2);
        EXPECT_EQ(p->curState, kUStateUser1) << "the next search finds it";
    }
}

// The ratios are the best gun's reach over its round's life (the reach a metre short of the
// round's flight); a gun whose round reaches under 10 m counts 9 m over 1 s, and a tank with no
// gun selected the 150 m default.
TEST_F(TurretProcessTest, TheRatiosAreTheBestGunsReachOverItsRoundsLife) {
    Craft* tank = Armed(1, Vector{300, 0, 300});
    auto* p = Brain<TurretTankProcess>(tank, "TurretTankFriend");
    OrdnanceClass round("round", Signature("SHEL"));
    Weapon* gun = tank->hardpoints->weapons[0];
    struct Case {
        const char* what;
        float speed, lifetime;
        bool selected;
        float reach, ratio, inverse;
        uint32_t mask;
    } cases[] = {
        {"a gun reaching 100 m in 2 s", 50.5f, 2.0f, true, 100.0f, 50.0f, 0.02f, 1u},
        {"a gun reaching nowhere", 0.0f, 2.0f, true, 9.0f, 9.0f, 1.0f / 9.0f, 1u},
        {"no gun selected", 50.5f, 2.0f, false, 150.0f, 150.0f, 1.0f / 150.0f, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        round.ordFloatParam = c.speed;
        round.lifetime = c.lifetime;
        gun->ordnanceClass = &round;
        tank->hardpoints->Select(c.selected ? 1u : 0u);
        p->FillRanges();
        EXPECT_FLOAT_EQ(p->rangeRatio, c.ratio);
        EXPECT_FLOAT_EQ(p->rangeRatioInv, c.inverse);
        EXPECT_FLOAT_EQ(p->maxRangeSq, c.reach * c.reach);
        EXPECT_EQ(p->weaponMask, c.mask);
    }
    gun->ordnanceClass = nullptr;
}

// A new tank selects its guns as it gets its brain; its ranges must be those of the selected
// guns, as a loaded tank's are, not the default of a tank without a weapon.
TEST_F(TurretProcessTest, ANewTankMeasuresItsRangesFromTheGunsItSelects) {
    // The gun's rounds fly 200 m/s for 2 s: it reaches 399 m, once selected (only a selected
    // gun counts).
    OrdnanceClass round("round", Signature("SHEL"));
    round.ordFloatParam = 200.0f;
    round.lifetime = 2.0f;
    gun_->ordnanceClass = &round;
    Craft* tank = NewCraft(*cls_, 1, Vector{300, 0, 300});
    Place(tank, Vector{300, 0, 300});
    Mount(tank, 0, *gun_);
    gun_->ordnanceClass = nullptr;
    ASSERT_EQ(tank->hardpoints->selected, 0u);
    auto* fresh = Brain<TurretTankProcess>(tank, "TurretTankFriend");
    EXPECT_EQ(tank->hardpoints->selected, tank->hardpoints->present);
    EXPECT_FLOAT_EQ(fresh->maxRangeSq, 399.0f * 399.0f);
    EXPECT_EQ(fresh->weaponMask, 1u);
    // The same tank after a load measures the same.
    const float attached = fresh->maxRangeSq;
    fresh->PostLoad();
    EXPECT_FLOAT_EQ(fresh->maxRangeSq, attached);
}

// ---- the ordered attack -----------------------------------------------------------------------

TEST_F(TurretProcessTest, ALeaderWithinOneHundredFiftyMetresIsFollowedAndWaitsForItsFollowers) {
    Craft* target = Armed(2, Vector{100, 0, 1000});
    Craft* a = Armed(1, Vector{100, 0, 100});
    Craft* b = Armed(1, Vector{100, 0, -40});  // 140 m behind a
    Craft* far = Armed(1, Vector{400, 0, 100});  // 300 m from a
    auto* lead = Task<TurretAttack>(a, target);
    auto* pa = new TestCraftUnit(nullptr, a);
    pa->task = lead;
    lead->Update();
    lead->Update();
    ASSERT_EQ(lead->curState, kTaskLead);
    auto* follow = Task<TurretAttack>(b, target);
    follow->nextStuck = 1e9f;
    follow->Update();
    follow->Update();
    EXPECT_EQ(follow->curState, kTaskFollow);
    EXPECT_EQ(follow->himHandle, a->GetObjHandle());
    auto* alone = Task<TurretAttack>(far, target);
    alone->Update();
    alone->Update();
    EXPECT_EQ(alone->curState, kTaskLead) << "too far from the leader: it leads";

    // The leader within 370 m of its goal waits until its follower is within 50 m.
    Place(a, Vector{100, 0, 700});
    lead->nextStuck = 1e9f;
    lead->Update();
    lead->Update();
    EXPECT_EQ(lead->curState, kTaskWait);
    lead->Update();
    lead->Update();
    EXPECT_EQ(lead->curState, kTaskWait) << "the follower is 740 m away";
    Place(b, Vector{100, 0, 660});
    lead->Update();
    lead->Update();
    EXPECT_EQ(lead->curState, kTaskGoto);
    pa->task = nullptr;
}

TEST_F(TurretProcessTest, FollowersTakeTheFormationSlotsByTheirCount) {
    Craft* target = Armed(2, Vector{100, 0, 2000});
    Craft* leader = Armed(1, Vector{100, 0, 100});
    auto* lead = Task<TurretAttack>(leader, target);
    struct Slot {
        float x, z;
    };
    const std::vector<std::vector<Slot>> expected = {
        {{3, -30}},
        {{3, -30}, {-3, -60}},
        {{-10, -20}, {10, -20}, {0, -40}},
        {{-10, -20}, {10, -20}, {-10, -40}, {10, -40}},
        {{0, -20}, {0, -40}, {0, -60}, {0, -80}, {0, -100}},
    };
    std::vector<TurretAttack*> followers;
    for (size_t n = 1; n <= expected.size(); ++n) {
        SCOPED_TRACE(n);
        Craft* unit = Armed(1, Vector{100.0f + 2.0f * static_cast<float>(n), 0, 80});
        auto* task = Task<TurretAttack>(unit, target);
        task->himHandle = leader->GetObjHandle();
        task->curState = kTaskFollow;
        followers.push_back(task);
        for (size_t k = 0; k < followers.size(); ++k) {
            followers[k]->TakeFormationSlot();
            EXPECT_FLOAT_EQ(followers[k]->followDx, expected[n - 1][k].x) << k;
            EXPECT_FLOAT_EQ(followers[k]->followDz, expected[n - 1][k].z) << k;
        }
    }
    // A vanished leader: the first place.
    Kill(leader);
    followers[0]->TakeFormationSlot();
    EXPECT_FLOAT_EQ(followers[0]->followDx, 3.0f);
    EXPECT_FLOAT_EQ(followers[0]->followDz, -30.0f);
    (void)lead;
}

TEST_F(TurretProcessTest, TheBlastAttackHoldsItsFireWhileAFriendIsInItsNarrowCone) {
    Craft* tank = Armed(1, Vector{100, 0, 100});
    tank->deployState = 2;
    Place(tank, Vector{100, 0, 100});
    auto* task = Task<Scripted<TurretBlastAttack>>(tank, enemy_);
    ASSERT_EQ(task->curState, kTaskAttack);
    // Straight ahead the friend is in the cone; 0.4 m aside at 10 m it is outside a
    // cone of sine 0.02 but inside the common one of 0.3.
    Craft* ally = Friend(Vector{100, 0, 110});
    ally->radius = 0.1f;
    task->Update();
    EXPECT_FALSE(Fired(tank));
    MoveTo(ally, Vector{100.4f, 0, 110});
    task->Update();
    EXPECT_TRUE(Fired(tank)) << "the narrow cone passes a friend the common one would spare";
    enemy_->SetTeam(1);
    enemy_->perceivedTeam = 1;
    TeamRecord::Get(1)->AddAlly(1);
    task->Update();
    task->Update();
    EXPECT_EQ(task->curState, kTaskDone) << "an allied target ends it";
}

}  // namespace
