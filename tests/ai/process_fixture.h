// Unit and player processes over the object layer: craft classes with voice files and weapons,
// the real unit tasks the states make (gone with the test), and the process services put back
// after each test.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/unitprocess.h"
#include "ai/unitservices.h"
#include "core/registration.h"
#include "fun3d/class_fixture.h"
#include "fun3d/craft.h"
#include "weapons/detonator.h"
#include "weapons/ordnance.h"
#include "weapons/weapon.h"

// Concrete processes for tests (the unit kinds give the real ones their factory names).
class TestUnit : public UnitProcess {
public:
    using UnitProcess::UnitProcess;
    const FactoryReg* GetFactory() const override;
};
class TestCraftUnit : public CraftProcess {
public:
    using CraftProcess::CraftProcess;
    const FactoryReg* GetFactory() const override;
};

class ProcessFixture : public ClassFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A craft class of the side; voice files "vNN" for indexes 0..25 when voiced.
    CraftClass& NewCraftClass(int32_t side = kSideAmerican, bool voiced = true);
    // A craft on the team (the user's craft when user is set).
    Craft* NewCraft(CraftClass& cls, int32_t team = 1, Vector position = {}, bool user = false);
    // A weapon of the class in the slot, on a hardpoint part of the type code.
    Weapon* Mount(GameObject* object, int slot, WeaponClass& cls, int32_t hardpointType = 0);
    // The same with a weapon of the class's own kind (a charge gun, a launcher ...).
    template <class W, class C>
    W* MountKind(GameObject* object, int slot, C& cls) {
        W* made = nullptr;
        MountMade(object, slot, 0, [&](Entity* gun) -> Weapon* { return made = new W(gun, &cls); });
        return made;
    }
    Weapon* MountMade(GameObject* object, int slot, int32_t hardpointType, const std::function<Weapon*(Entity*)>& make);
    // A hand-built map loaded the way the game loads one: 1280 m square, vertex (x, z) every 10 m
    // at metres(x, z) above the ground's base; the path grid classified from it, and the route
    // planner on it when asked. Wrap the call in ASSERT_NO_FATAL_FAILURE to stop on a failed load.
    void LoadTaskGround(const std::function<float(int x, int z)>& metres, bool planner = false);
    // A building's footprint put up over the grid cells [cx0, cx1] x [cz0, cz1]: its cells become
    // ground no unit crosses, as a building's footprint marks them. Taken down, they read the
    // ground's own shape again.
    static void PutFootprint(int cx0, int cz0, int cx1, int cz1);
    static void TakeFootprint(int cx0, int cz0, int cx1, int cz1);
    // A charge of the class launched at the point and flying with the velocity, kept by the
    // detonator as the one it has out; freed after the test.
    Ordnance* LaunchCharge(Detonator* gun, OrdnanceClass& charge, Vector at, Vector velocity);

    // The object a task heads for, or null (none, or gone).
    static GameObject* TargetOf(const UnitTask* task);
    // The task's kind, by the name its saves carry ("" for none).
    static std::string KindOf(const UnitTask* task);
    // Whether the task is the one task listed: every task made before it is gone.
    static bool OnlyTaskListed(const UnitTask* task);
    // Whether the task has had a step: a new go-to, attack or follow asks for its START, which
    // its first step enters.
    static bool Stepped(const UnitTask* task);
    // Voice lines queued, by wave name.
    static std::vector<std::string>& Said();

    std::vector<Weapon*> weapons_;
    std::vector<WeaponClass*> weaponClasses_;
    std::vector<Ordnance*> charges_;
};
