// The APC's, the artillery's and the mine layer's brains: reloading by itself, the drop short of
// the target, the supplier by route; deploying on arrival, undeploying to move, the attack window
// and the fire thresholds; the mine spiral, its refusals and the layer's wait for its weapon; a
// soldier going back to its APC; the weapon-mask selection.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/personprocess.h"
#include "ai/supportprocess.h"
#include "core/shake.h"
#include "fun3d/supportcraft.h"
#include "goto_fixture.h"
#include "platform/random.h"
#include "weapons/detonator.h"
#include "weapons/explosion.h"
#include "weapons/grenade.h"
#include "weapons/popper.h"
#include "weapons/weapon.h"

namespace {

// A craft kind with a deploy machine of its own (the requests only set the deploy control here).
class DeployingCraft : public Craft {
public:
    using Craft::Craft;
    bool IsDeployable() override { return true; }
};

// A weapon that keeps its trigger and can be told it is not loaded.
class HeldWeapon : public Weapon {
public:
    using Weapon::Weapon;
    bool IsLoaded() override { return loaded; }
    void PullTrigger() override { down = true; }
    void ReleaseTrigger() override { down = false; }
    bool IsTriggerDown() override { return down; }
    bool loaded = true;
    bool down = false;
};

void Voice(CraftClass& cls) {
    for (int i = 0; i < 10; ++i) std::snprintf(cls.textsA[i], kCraftTextSize, "v%02d", i);
    for (int i = 0; i < 12; ++i) std::snprintf(cls.textsB[i], kCraftTextSize, "v%02d", 10 + i);
    for (int i = 0; i < 4; ++i) std::snprintf(cls.textsD[i], kCraftTextSize, "v%02d", 22 + i);
}

class SupportProcessTest : public GotoFixture {
protected:
    void SetUp() override {
        GotoFixture::SetUp();
        Ai_InstallSupportProcesses();
        Random_FillTable();
        user_ = NewCraft(*cls_, 1, Vector{0, 0, 0}, true);
        apcClass_ = new APCClass("apc", Signature("APC"), kCategoryCraft);
        std::memcpy(apcClass_->defName, "apc", 3);
        apcClass_->soldierCount = 3;
        Voice(*apcClass_);
        classes_.push_back(apcClass_);
        Voice(*cls_);
        gun_ = new WeaponClass("gun", Signature("CANN"));
        weaponClasses_.push_back(gun_);
    }
    APC* NewApc(Vector at) {
        APC* apc = GameObject_New<APC>(NewRoot(1), apcClass_);
        apc->SetTeam(1);
        Place(apc, at);
        return apc;
    }
    Craft* NewDeploying(Vector at, int32_t team = 1) {
        Craft* craft = GameObject_New<DeployingCraft>(NewRoot(team), cls_);
        craft->SetTeam(team);
        Place(craft, at);
        return craft;
    }
    // A plain craft put into the team slot.
    Craft* InSlot(int32_t slot, Vector at) {
        Craft* craft = NewCraft(*cls_, 1, at);
        TeamRecord* team = TeamRecord::Get(1);
        team->SetSlot(craft->teamSlot, nullptr);
        team->SetSlot(slot, craft);
        Place(craft, at);
        return craft;
    }
    template <class P>
    P* Brain(GameObject* unit, const char* name) {
        auto* p = new P(name);
        p->Attach(nullptr, unit);
        brains_.emplace_back(p);
        return p;
    }
    static void Run(AiProcess* p, int frames = 1) {
        for (int i = 0; i < frames; ++i) p->Execute();
    }
    HeldWeapon* MountHeld(GameObject* object, int slot) {
        if (!object->hardpoints) object->hardpoints = new HardpointList(object);
        Entity* hardpoint = NewPart(object->entity, "hp", 0);
        auto* weapon = new HeldWeapon(NewPart(hardpoint, "gun", 0), gun_);
        weapons_.push_back(weapon);
        object->hardpoints->SetWeapon(slot, hardpoint, weapon);
        object->hardpoints->SetEnabled(object->hardpoints->present);
        return weapon;
    }
    // A gun on the craft's slot 0 pointing along the craft.
    Weapon* Gun(Craft* craft) {
        Weapon* weapon = MountHeld(craft, 0);
        weapon->entity->local = kIdentityMatrix;
        weapon->mountMatrix = craft->entity->local;
        craft->hardpoints->SetEnabled(craft->hardpoints->present);
        return weapon;
    }
    void TearDown() override {
        brains_.clear();
        GotoFixture::TearDown();
    }
    Craft* user_ = nullptr;
    APCClass* apcClass_ = nullptr;
    WeaponClass* gun_ = nullptr;
    std::vector<std::unique_ptr<AiProcess>> brains_;
};

// ---- APC ----------------------------------------------------------------------------------------

TEST_F(SupportProcessTest, AnEmptyApcOrderedToAttackFinishesAtOnceThenReloadsByItselfAfterASecond) {
    APC* apc = NewApc(Vector{100, 0, 100});
    Craft* recycler = InSlot(1, Vector{300, 0, 100});
    Craft* enemy = NewCraft(*cls_, 2, Vector{100, 0, 400});
    auto* p = Brain<APCProcess>(apc, "APCFriend");
    Run(p);
    ASSERT_EQ(p->curState, kUStateWait);
    apc->SetCommandObject(kCmdCodeAttack, enemy);
    Run(p);
    EXPECT_EQ(p->curState, kUStateAttack);
    for (int i = 0; i < 5 && p->curState == kUStateAttack; ++i) Run(p);
    EXPECT_EQ(p->curState, kUStateWait) << "nobody aboard: the attack is over at once";
    EXPECT_EQ(apc->curCmd.what, kCmdCodeNone) << "the attack order is cleared";
    const float waited = Clock_GetTime();
    Clock_SetTime(waited + 0.9f);
    Run(p, 3);
    EXPECT_EQ(p->curState, kUStateWait);
    Clock_SetTime(waited + 1.1f);
    Run(p, 2);
    EXPECT_EQ(p->curState, kUStateReload);
    EXPECT_EQ(apc->curCmd.what, kCmdCodeGetReload) << "it orders itself to reload";
    EXPECT_EQ(p->whoHandle, recycler->GetObjHandle());
    EXPECT_NE(dynamic_cast<GoNearAndSit*>(AiTasks_FindUnitTask(p->task)), nullptr);
    // Full again: the reload is over and its order cleared.
    apc->Reload();
    Run(p, 2);
    EXPECT_EQ(p->curState, kUStateWait);
    EXPECT_EQ(apc->curCmd.what, kCmdCodeNone);
}

// An empty APC told to follow keeps that order however long it lasts (a player's FOLLOW ME on
// an escort), where it used to drop it for a reload at once; left waiting afterwards, it goes
// for soldiers by itself again a second later.
TEST_F(SupportProcessTest, AnEmptyApcKeepsAFollowOrderPastItsReloadSecond) {
    APC* apc = NewApc(Vector{100, 0, 100});
    InSlot(1, Vector{300, 0, 100});
    auto* p = Brain<APCProcess>(apc, "APCFriend");
    Run(p);
    ASSERT_EQ(p->curState, kUStateWait);
    // Long past the reload second by the time the order comes, as in a mission's opening.
    Clock_SetTime(Clock_GetTime() + 30.0f);
    apc->SetCommandObject(kCmdCodeFollow, user_);
    Run(p);
    EXPECT_EQ(p->curState, kUStateFollow);
    const float ordered = Clock_GetTime();
    for (float t : {0.5f, 1.5f, 5.0f, 60.0f}) {
        Clock_SetTime(ordered + t);
        Run(p, 2);
        EXPECT_EQ(p->curState, kUStateFollow) << "at +" << t;
        EXPECT_EQ(apc->curCmd.what, kCmdCodeFollow) << "at +" << t;
    }
    apc->SetCommand(kCmdCodeStop);
    Run(p, 2);
    ASSERT_EQ(p->curState, kUStateWait);
    Clock_SetTime(Clock_GetTime() + 1.1f);
    Run(p, 2);
    EXPECT_EQ(p->curState, kUStateReload);
}

TEST_F(SupportProcessTest, TheApcLetsItsSoldiersOut75MetresShortOfTheTarget) {
    APC* apc = NewApc(Vector{100, 0, 100});
    Craft* enemy = NewCraft(*cls_, 2, Vector{100, 0, 300});
    apc->soldierCount = 3;
    auto* task = new APCAttack(apc, enemy);
    std::unique_ptr<APCAttack> owned(task);
    struct Step {
        float distance;
        int32_t state;
        int32_t deploy;
    } steps[] = {{200.0f, kTaskGoto, 0}, {76.0f, kTaskGoto, 0}, {74.0f, kTaskAttack, 1}};
    for (const Step& s : steps) {
        Place(apc, Vector{100, 0, 300 - s.distance});
        apc->controls.deploy = 0;
        for (int i = 0; i < 3; ++i) task->Update();
        EXPECT_EQ(task->curState, s.state) << s.distance;
        EXPECT_EQ(apc->controls.deploy, s.deploy) << s.distance;
    }
    apc->controls.throttle = 1.0f;
    task->Update();
    EXPECT_EQ(apc->controls.throttle, 0.0f) << "it stands while they leave";
    // The last soldier out: done, and the APC is asked to close up (state 2 to 3).
    apc->soldierCount = 0;
    apc->deployState = kApcEmpty;
    apc->controls.deploy = 0;
    task->Update();
    task->Update();
    EXPECT_EQ(task->curState, kTaskDone);
    EXPECT_EQ(apc->controls.deploy, 1);
}

// The reload takes over as soon as the last soldier is out, while the attack task still holds the
// APC open: the APC must still be closed up, or it would stay empty and open for ever (only a
// loaded APC takes soldiers aboard).
TEST_F(SupportProcessTest, AnApcEmptiedInItsAttackIsClosedUpWhenItsReloadTakesOver) {
    APC* apc = NewApc(Vector{100, 0, 100});
    InSlot(1, Vector{100, 0, 400});
    Craft* enemy = NewCraft(*cls_, 2, Vector{100, 0, 160});
    apc->soldierCount = 3;
    auto* p = Brain<APCProcess>(apc, "APCFriend");
    Run(p);
    apc->SetCommandObject(kCmdCodeAttack, enemy);
    Run(p, 3);
    ASSERT_EQ(p->task->curState, kTaskAttack);
    ASSERT_EQ(apc->controls.deploy, 1);
    // The drop: the APC opens and lets them all out.
    apc->controls.deploy = 0;
    apc->deployState = kApcEmpty;
    apc->soldierCount = 0;
    Clock_SetTime(Clock_GetTime() + 2.0f);
    Run(p);
    EXPECT_EQ(p->curState, kUStateReload);
    EXPECT_EQ(apc->controls.deploy, 1) << "asked to close up (empty to returning)";
}

TEST_F(SupportProcessTest, TheReloadPicksTheSupplierWithTheShortestRouteAndFallsBackWithoutOne) {
    // With no ground loaded a route is the straight line: each supplier stands its route's
    // length from the APC, the first north of it, the second east.
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, float>> suppliers;  // slot, route length
        int winner;                                        // index into suppliers, -1: none
    } cases[] = {
        {"none", {}, -1},
        {"a factory in slot 2 is no supplier", {{2, 10.0f}}, -1},
        {"barracks nearer by route", {{1, 100.0f}, {76, 80.0f}}, 1},
        {"a tie keeps the earlier", {{1, 100.0f}, {76, 100.0f}}, 0},
        {"two barracks", {{79, 60.0f}, {75, 60.0f}}, 1},
    };
    float x = 100.0f;
    for (const Case& c : cases) {
        const Vector at{x, 0, 100};
        APC* apc = NewApc(at);
        x += 50.0f;
        apc->soldierCount = 0;
        std::vector<Craft*> made;
        for (const auto& [slot, length] : c.suppliers) {
            const Vector there = made.empty() ? Vector{at.x, 0, at.z + length} : Vector{at.x + length, 0, at.z};
            made.push_back(InSlot(slot, there));
        }
        auto* p = Brain<APCProcess>(apc, "APCFriend");
        Run(p);
        apc->controls.throttle = 1.0f;
        apc->SetCommand(kCmdCodeGetReload);
        Run(p);
        if (c.winner < 0) {
            Run(p);
            EXPECT_EQ(p->curState, kUStateWait) << c.name;
        } else {
            EXPECT_EQ(p->curState, kUStateReload) << c.name;
            EXPECT_EQ(p->whoHandle, made[c.winner]->GetObjHandle()) << c.name;
        }
        EXPECT_EQ(apc->controls.throttle, 0.0f) << c.name;
        for (const auto& [slot, length] : c.suppliers) TeamRecord::Get(1)->SetSlot(slot, nullptr);
    }
}

TEST_F(SupportProcessTest, SelectingTheApcDuringItsAttackSaysWhetherSoldiersAreLeaving) {
    APC* apc = NewApc(Vector{100, 0, 100});
    Craft* enemy = NewCraft(*cls_, 2, Vector{100, 0, 400});
    apc->soldierCount = 3;
    auto* p = Brain<APCProcess>(apc, "APCFriend");
    Run(p);
    apc->SetCommandObject(kCmdCodeAttack, enemy);
    Run(p, 3);
    ASSERT_EQ(p->curState, kUStateAttack);
    Said().clear();
    apc->SetCommand(kCmdCodeSelect);
    Run(p);
    EXPECT_EQ(Said(), std::vector<std::string>{"v09"}) << "on its way";
    EXPECT_EQ(p->curState, kUStateAttack) << "the attack goes on";
    Place(apc, Vector{100, 0, 350});
    Run(p, 3);
    ASSERT_EQ(p->task->curState, kTaskAttack);
    Said().clear();
    apc->SetCommand(kCmdCodeSelect);
    Run(p);
    EXPECT_EQ(Said(), std::vector<std::string>{"v05"}) << "soldiers going out";
}

// ---- artillery ----------------------------------------------------------------------------------

TEST_F(SupportProcessTest, ArtilleryArrivingFastDeploysTenSecondsAfterItStopsASlowOneAtOnce) {
    struct Case {
        float speed;
        float deployAfter;
    } cases[] = {{12.0f, 10.0f}, {10.0f, 10.0f}, {9.5f, 0.0f}};
    float x = 100.0f;
    for (const Case& c : cases) {
        Craft* gun = NewDeploying(Vector{x, 0, 100});
        x += 50.0f;
        gun->euler.speed = c.speed;
        const float start = Clock_GetTime();
        auto* p = Brain<ArtilleryProcess>(gun, "ArtilleryFriend");
        float deployedAt = -1.0f;
        for (float t = 0.0f; t < 12.0f && deployedAt < 0.0f; t += 0.25f) {
            Clock_SetTime(start + t);
            gun->controls.throttle = 0.5f;
            Run(p);
            if (gun->controls.deploy) deployedAt = t;
            EXPECT_EQ(gun->controls.throttle, 0.0f) << "waiting, it holds still";
        }
        EXPECT_NEAR(deployedAt, c.deployAfter, 0.26f) << c.speed;
        Clock_SetTime(start);
    }
}

TEST_F(SupportProcessTest, EveryMoveUndeploysTheArtilleryFirstAndAPlainCraftNeverEngagesOnItsOwn) {
    Craft* gun = NewDeploying(Vector{100, 0, 100});
    Craft* mate = NewCraft(*cls_, 1, Vector{200, 0, 100});
    auto* p = Brain<ArtilleryProcess>(gun, "ArtilleryFriend");
    Run(p);
    struct Order {
        const char* name;
        int32_t code;
        GameObject* target;
        int32_t state;
    } orders[] = {
        {"go", kCmdCodeGo, mate, kUStateGoto},
        {"follow", kCmdCodeFollow, mate, kUStateFollow},
    };
    for (const Order& o : orders) {
        gun->deployState = 2;
        gun->controls.deploy = 0;
        gun->SetCommandObject(o.code, o.target);
        Run(p);
        EXPECT_EQ(p->curState, o.state) << o.name;
        EXPECT_EQ(gun->controls.deploy, 1) << o.name << ": undeploy asked";
        gun->SetCommand(kCmdCodeStop);
        Run(p, 2);
    }

    // An enemy within reach: the deployable piece keeps it in WAIT, a plain craft does not.
    Craft* plain = NewCraft(*cls_, 1, Vector{300, 0, 100});
    auto* q = Brain<ArtilleryProcess>(plain, "ArtilleryFriend");
    Run(q);
    Craft* enemy = NewCraft(*cls_, 2, Vector{100, 0, 150});
    q->enemy = enemy;
    p->enemy = enemy;
    EXPECT_TRUE(p->KeepTarget(kUStateWait));
    EXPECT_FALSE(q->KeepTarget(kUStateWait));
    EXPECT_FALSE(p->KeepTarget(kUStateAttack));
}

TEST_F(SupportProcessTest, TheArtillerysAttackEndsWhenTheTargetGoesOrHitsStop) {
    Craft* gun = NewDeploying(Vector{100, 0, 100});
    Gun(gun);
    Craft* enemy = NewCraft(*cls_, 2, Vector{100, 0, 200});
    enemy->radius = 2.0f;
    auto* p = Brain<ArtilleryProcess>(gun, "ArtilleryFriend");
    Run(p);
    gun->SetCommandObject(kCmdCodeAttack, enemy);
    Run(p);
    ASSERT_EQ(p->curState, kUStateAttack);
    EXPECT_EQ(gun->controls.deploy, 1) << "it deploys to attack";
    const float start = Clock_GetTime();
    // Hits exchanged within 5 s renew the 30 s window.
    Clock_SetTime(start + 25.0f);
    enemy->lastHitTarget = gun->GetObjHandle();
    enemy->lastHitTime = start + 21.0f;
    Run(p);
    Clock_SetTime(start + 50.0f);
    Run(p);
    EXPECT_EQ(p->curState, kUStateAttack) << "renewed at 25 s";
    Said().clear();
    Clock_SetTime(start + 56.0f);
    Run(p, 2);
    EXPECT_EQ(p->curState, kUStateWait);
    EXPECT_EQ(Said(), std::vector<std::string>{"v19"});

    // A target that is gone: message 24, and the attack order is cleared.
    gun->SetCommandObject(kCmdCodeAttack, enemy);
    Run(p);
    ASSERT_EQ(p->curState, kUStateAttack);
    Kill(enemy);
    Said().clear();
    Run(p, 2);
    EXPECT_EQ(p->curState, kUStateWait);
    EXPECT_EQ(Said(), std::vector<std::string>{"v24"});
    EXPECT_EQ(gun->curCmd.what, kCmdCodeNone);
}

TEST_F(SupportProcessTest, TheArtilleryFiresOnlyWhenAimedWithinItsThreshold) {
    // A deployable target is lobbed at (tolerance: its radius over its distance), a plain one is
    // shot at directly (0.001).
    struct Case {
        const char* name;
        bool deployableTarget;
        float sideways;  // metres off the gun's line at 100 m
        bool fires;
    } cases[] = {
        {"lobbed, on the line", true, 0.0f, true},
        {"lobbed, 1 m off (0.01 < 2/100)", true, 1.0f, true},
        {"lobbed, 3 m off", true, 3.0f, false},
        {"direct, on the line", false, 0.0f, true},
        {"direct, 1 m off", false, 1.0f, false},
    };
    float x = 100.0f;
    for (const Case& c : cases) {
        Craft* gun = NewDeploying(Vector{x, 0, 100});
        Weapon* weapon = Gun(gun);
        Craft* target = c.deployableTarget ? NewDeploying(Vector{x + c.sideways, 0, 200}, 2)
                                           : NewCraft(*cls_, 2, Vector{x + c.sideways, 0, 200});
        Place(target, Vector{x + c.sideways, 0, 200});
        target->radius = 2.0f;
        target->entity->type = kTypeCraft;
        x += 50.0f;
        auto* p = Brain<ArtilleryProcess>(gun, "ArtilleryFriend");
        p->whoHandle = target->GetObjHandle();
        p->attackUntil = Clock_GetTime() + 30.0f;
        p->AttackStep();
        EXPECT_EQ(weapon->IsTriggerDown(), c.fires) << c.name;
        if (c.sideways > 0.0f) {
            EXPECT_LT(gun->controls.steering, 0.0f) << c.name << ": turning toward it";
        }
    }
}

// A remote charge in flight goes off only once it is past the target along its flight and not
// within its blast radius of it; without a charge the aim decides. The piece carries a real
// detonator and the charge is the detonator's own, its blast reaching 10 m.
TEST_F(SupportProcessTest, TheArtillerysRemoteChargeGoesOffOnlyPastTheTarget) {
    struct Charge {
        bool live;
        Vector at;
        Vector velocity;
    };
    ExplosionClass blast("blast", Signature("XPLO"));
    blast.outerRadius = 10.0f;
    OrdnanceClass charge("charge", Signature("RCHG"));
    charge.explosionDefault = &blast;
    DetonatorClass remote("remote", Signature("RDET"));
    struct Case {
        const char* name;
        Charge charge;
        bool fires;
    } cases[] = {
        {"short of the target", {true, {100, 0, 150}, {0, 0, 30}}, false},
        {"past it, outside the blast", {true, {100, 0, 215}, {0, 0, 30}}, true},
        {"past it, within the blast", {true, {100, 0, 205}, {0, 0, 30}}, false},
        {"no charge: aimed at it", {false, {}, {}}, true},
    };
    for (const Case& c : cases) {
        Craft* gun = NewDeploying(Vector{100, 0, 100});
        Detonator* weapon = MountKind<Detonator>(gun, 0, remote);
        weapon->entity->local = kIdentityMatrix;
        weapon->mountMatrix = gun->entity->local;
        if (c.charge.live) LaunchCharge(weapon, charge, c.charge.at, c.charge.velocity);
        Craft* target = NewCraft(*cls_, 2, Vector{100, 0, 200});
        target->radius = 2.0f;
        target->entity->type = kTypeCraft;
        auto* p = Brain<ArtilleryProcess>(gun, "ArtilleryFriend");
        p->whoHandle = target->GetObjHandle();
        p->attackUntil = Clock_GetTime() + 30.0f;
        p->AttackStep();
        EXPECT_EQ(weapon->IsTriggerDown(), c.fires) << c.name;
        Kill(gun);
        Kill(target);
    }
}

// A popper shell is fired only at a target within its class's seek range, however the gun aims.
TEST_F(SupportProcessTest, TheArtilleryFiresPoppersOnlyWithinTheirSeekRange) {
    auto popper = std::make_unique<PopperClass>("popper", Signature("POPR"));
    popper->seekRange = 60.0f;
    struct Case {
        float distance;
        float sideways;
        bool fires;
    } cases[] = {{50.0f, 0.0f, true}, {50.0f, 5.0f, true}, {59.9f, 0.0f, true}, {70.0f, 0.0f, false}};
    float x = 100.0f;
    for (const Case& c : cases) {
        Craft* gun = NewDeploying(Vector{x, 0, 100});
        Weapon* weapon = Gun(gun);
        weapon->ordnanceClass = popper.get();
        Craft* target = NewCraft(*cls_, 2, Vector{x + c.sideways, 0, 100 + c.distance});
        Place(target, Vector{x + c.sideways, 0, 100 + c.distance});
        target->entity->type = kTypeCraft;
        x += 200.0f;
        auto* p = Brain<ArtilleryProcess>(gun, "ArtilleryFriend");
        p->whoHandle = target->GetObjHandle();
        p->attackUntil = Clock_GetTime() + 30.0f;
        p->AttackStep();
        EXPECT_EQ(weapon->IsTriggerDown(), c.fires) << c.distance << " m, " << c.sideways << " m off";
        weapon->ordnanceClass = nullptr;
    }
}

// A mortar aims by its ballistic solver: a target its shell can reach is fired at once the gun
// points at the solution; one out of its reach ends the attack with message 19.
TEST_F(SupportProcessTest, AMortarOutOfReachEndsTheAttackWithMessage19) {
    auto shell = std::make_unique<GrenadeClass>("grenade", Signature("GREN"));
    auto* mortar = new WeaponClass("mortar", Signature("MORT"));
    weaponClasses_.push_back(mortar);
    struct Case {
        float speed;
        bool inReach;
    } cases[] = {{60.0f, true}, {20.0f, false}};
    float x = 100.0f;
    for (const Case& c : cases) {
        shell->ordFloatParam = c.speed;
        Craft* gun = NewDeploying(Vector{x, 0, 100});
        Weapon* weapon = Gun(gun);
        weapon->weaponClass = mortar;
        weapon->ordnanceClass = shell.get();
        Craft* target = NewCraft(*cls_, 2, Vector{x, 0, 200});
        Place(target, Vector{x, 0, 200});
        target->radius = 2.0f;
        target->entity->type = kTypeCraft;
        x += 200.0f;
        auto* p = Brain<ArtilleryProcess>(gun, "ArtilleryFriend");
        Run(p);
        Said().clear();
        gun->SetCommandObject(kCmdCodeAttack, target);
        Run(p);
        ASSERT_EQ(p->curState, kUStateAttack);
        Run(p, 2);
        EXPECT_EQ(p->curState, c.inReach ? kUStateAttack : kUStateWait) << c.speed;
        // The order's reply (14), then 19 when the shell cannot reach.
        const std::vector<std::string> said = c.inReach ? std::vector<std::string>{"v14"}
                                                        : std::vector<std::string>{"v14", "v19"};
        EXPECT_EQ(Said(), said) << c.speed;
        if (c.inReach) {
            EXPECT_GT(gun->controls.pitch, 0.0f) << "the guns rise toward the solution";
        }
        weapon->ordnanceClass = nullptr;
    }
}

// ---- mine layer ---------------------------------------------------------------------------------

TEST_F(SupportProcessTest, TheMineSpiralWidensRingByRingAtAboutTheFirstRingsSpacing) {
    LayMines_AreaAllowed() = [](float, float) { return true; };
    LayMinesTask task(unit_);
    std::vector<Vector> points;
    Vector p{};
    for (int i = 0; i < 8 && task.NextPoint(&p); ++i) points.push_back(p);
    ASSERT_EQ(points.size(), 8u);
    for (int i = 0; i < 5; ++i) {
        const float a = 72.0f * i * 3.14159265f / 180.0f;
        EXPECT_NEAR(points[i].x, 100.0f + 30.0f * std::cos(a), 1e-3f) << i;
        EXPECT_NEAR(points[i].z, 100.0f + 30.0f * std::sin(a), 1e-3f) << i;
    }
    EXPECT_NEAR(points[5].x, 160.0f, 1e-3f) << "the second ring starts at 60 m, angle 0";
    EXPECT_NEAR(points[5].z, 100.0f, 1e-3f);
    EXPECT_NEAR(task.radius * task.angleInc, 37.7f, 0.05f) << "the arc between second-ring mines";
    const float chord = std::hypot(points[6].x - points[5].x, points[6].z - points[5].z);
    EXPECT_NEAR(chord, 2.0f * 60.0f * std::sin(0.31415927f), 1e-2f);
}

TEST_F(SupportProcessTest, RefusedSpiralPointsAreSkippedAndSixtyFourInARowEndTheTask) {
    // The first point (angle 0, east of the centre) lies on ground the layer may not enter.
    LayMines_AreaAllowed() = [](float x, float) { return x < 120.0f; };
    LayMinesTask task(unit_);
    Vector p{};
    ASSERT_TRUE(task.NextPoint(&p));
    EXPECT_NEAR(std::atan2(p.z - 100.0f, p.x - 100.0f), 1.2566371f, 1e-4f) << "the 72-degree point";
    EXPECT_EQ(task.mine, 1);

    LayMines_AreaAllowed() = [](float, float) { return false; };
    LayMinesTask refused(unit_);
    EXPECT_FALSE(refused.NextPoint(&p));
    // 64 tries went round the spiral: 5 in the first ring, 10 in the second, ...
    EXPECT_GT(refused.radius, 90.0f);
}

TEST_F(SupportProcessTest, TheLayerWaitsForItsMineWeaponAndDropsOneAtEachPoint) {
    LayMinesTask bare(unit_);
    EXPECT_TRUE(bare.AtPoint()) << "a unit without weapons moves on";

    Craft* layer = NewCraft(*cls_, 1, Vector{100, 0, 100});
    HeldWeapon* weapon = MountHeld(layer, 0);
    LayMinesTask task(layer);
    weapon->loaded = false;
    EXPECT_FALSE(task.AtPoint());
    EXPECT_FALSE(weapon->IsTriggerDown());
    weapon->loaded = true;
    EXPECT_TRUE(task.AtPoint());
    EXPECT_EQ(layer->hardpoints->selected, 1u);
    EXPECT_TRUE(weapon->IsTriggerDown()) << "the mine is dropped";
    weapon->down = false;
    EXPECT_TRUE(task.AtPoint()) << "asked again at the same point";
    EXPECT_FALSE(weapon->IsTriggerDown()) << "no second mine there";
    LayMines_AreaAllowed() = [](float, float) { return true; };
    Vector next{};
    weapon->down = true;
    ASSERT_TRUE(task.NextPoint(&next));
    EXPECT_FALSE(weapon->IsTriggerDown()) << "one mine a point: a held trigger would drop another on reloading";

    // A plan more than twice the straight line is refused, as is the planner's fallback.
    struct Case {
        std::vector<Vector2D> points;
        int32_t kind;
        bool kept;
    } cases[] = {
        {{{0, 0}, {100, 0}}, 0, true},
        {{{0, 0}, {50, 40}, {100, 0}}, 0, true},
        {{{0, 0}, {0, 150}, {100, 0}}, 0, false},
        {{{0, 0}, {100, 0}}, 3, false},
    };
    for (const Case& c : cases) {
        AiPath* plan = new AiPath(nullptr, 0);
        plan->points = c.points;
        plan->pathType = c.kind;
        AiPath* before = task.plan;
        task.plan = plan;
        EXPECT_EQ(task.KeepPlan(), c.kept) << c.points.size() << " points, kind " << c.kind;
        task.plan = before;
        AiPath_DeleteUnnamed(plan);
    }
}

TEST_F(SupportProcessTest, AfterItsMinesTheLayerClearsItsOrderAndWaits) {
    LayMines_AreaAllowed() = [](float, float) { return true; };
    auto* p = Brain<MineLayerProcess>(unit_, "MineLayerFriend");
    Run(p);
    unit_->SetCommand(kCmdCodeLayMines);
    Run(p);
    ASSERT_EQ(p->curState, kUStateUser2);
    auto* task = dynamic_cast<LayMinesTask*>(AiTasks_FindUnitTask(p->task));
    ASSERT_NE(task, nullptr);
    EXPECT_NEAR(task->center.x, 100.0f, 1e-3f);
    task->mine = task->mineCount;  // every mine laid
    task->ReleaseRoute();
    task->nextState = kTaskWait;
    for (int i = 0; i < 6 && p->curState == kUStateUser2; ++i) Run(p);
    EXPECT_EQ(p->curState, kUStateWait);
    EXPECT_EQ(unit_->curCmd.what, kCmdCodeNone);
}

// ---- soldiers and weapon masks --------------------------------------------------------------------

TEST_F(SupportProcessTest, ASoldierToldToGetInWithoutATargetGoesBackToItsApc) {
    APC* apc = NewApc(Vector{300, 0, 300});
    Craft* soldier = NewCraft(*cls_, 1, Vector{100, 0, 100});
    soldier->SetLastAttacker(apc);
    auto* p = Brain<SoldierProcess>(soldier, "SoldierFriend");
    Run(p);
    soldier->SetCommand(kCmdCodeGetIn);
    Run(p, 2);
    ASSERT_EQ(p->curState, kUStateFree);
    auto* back = dynamic_cast<SoldierReturn*>(AiTasks_FindUnitTask(p->task));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->himHandle, apc->GetObjHandle());
}

TEST_F(SupportProcessTest, AWeaponLeavingTheSelectionLetsGoOfItsTrigger) {
    Craft* craft = NewCraft(*cls_, 1, Vector{100, 0, 100});
    Weapon* a = MountHeld(craft, 0);
    Weapon* b = MountHeld(craft, 2);
    HardpointList* list = craft->hardpoints;
    list->SetEnabled(list->present);
    WeaponMask_Select(list, 0x1Fu);
    EXPECT_EQ(list->selected, 0x5u) << "only mounted slots";
    WeaponMask_Fire(list, list->selected);
    EXPECT_TRUE(a->IsTriggerDown());
    EXPECT_TRUE(b->IsTriggerDown());
    WeaponMask_Select(list, 0x1u);
    EXPECT_TRUE(a->IsTriggerDown());
    EXPECT_FALSE(b->IsTriggerDown());
    list->SetEnabled(0x0u);
    a->ReleaseTrigger();
    WeaponMask_Fire(list, list->selected);
    EXPECT_FALSE(a->IsTriggerDown()) << "not ready";
}

}  // namespace
