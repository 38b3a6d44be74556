#include "process_fixture.h"

#include <cstdio>
#include <cmath>
#include <cstring>

#include "core/clock.h"
#include "core/inputsinks.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "Terrain/terramap.h"
#include "ai/pathgrid.h"
#include "ai/pathplanner.h"
#include "ai/unittask.h"
#include "support/flat_ground.h"
#include "terrain_writer.h"
#include "Objkr/entitysvc.h"

namespace {

std::vector<std::unique_ptr<FakeTask>> g_tasks;
std::vector<std::string> g_said;

UnitTask* Make(const char* kind, GameObject* target = nullptr, AiPath* path = nullptr, bool exact = false) {
    auto task = std::make_unique<FakeTask>();
    task->kind = kind;
    task->target = target;
    task->path = path;
    task->exact = exact;
    g_tasks.push_back(std::move(task));
    return reinterpret_cast<UnitTask*>(g_tasks.back().get());
}

FakeTask* Fake(UnitTask* task) { return reinterpret_cast<FakeTask*>(task); }

// One of the fixture's stand-in tasks, or null for a task a brain made itself (the rig's, the
// tug's and the scavenger's own tasks are real ones, and end the real way).
FakeTask* OwnFake(UnitTask* task) {
    for (const auto& fake : g_tasks)
        if (reinterpret_cast<UnitTask*>(fake.get()) == task) return fake.get();
    return nullptr;
}

FactoryReg g_testUnit{"TestUnit"};
FactoryReg g_testCraft{"TestCraftUnit"};

}  // namespace

const FactoryReg* TestUnit::GetFactory() const { return &g_testUnit; }
const FactoryReg* TestCraftUnit::GetFactory() const { return &g_testCraft; }

std::vector<std::unique_ptr<FakeTask>>& ProcessFixture::Tasks() { return g_tasks; }
std::vector<std::string>& ProcessFixture::Said() { return g_said; }

FakeTask* ProcessFixture::Last(const std::string& kind) {
    for (auto it = g_tasks.rbegin(); it != g_tasks.rend(); ++it)
        if ((*it)->kind == kind) return it->get();
    return nullptr;
}

void ProcessFixture::SetUp() {
    ClassFixture::SetUp();
    InstallWorld();  // with the camera pods "apcamr" and "spcamr" the user's craft drops
    g_tasks.clear();
    g_said.clear();
    UnitAi_ResetServices();
    UnitProcess_ResetSay();
    InputSinks_Clear();
    UnitAiServices& s = UnitAi_Services();
    s.sitTask = [](GameObject*) { return Make("sit"); };
    s.coastTask = [](GameObject*) { return Make("coast"); };
    s.sitSpinTask = [](GameObject*) { return Make("sitspin"); };
    s.gotoObject = [](GameObject*, GameObject* target) { return Make("goto", target); };
    s.gotoPath = [](GameObject*, AiPath* path, bool exact) { return Make("gotopath", nullptr, path, exact); };
    s.goGet = [](GameObject*, GameObject* target) { return Make("goget", target); };
    s.patrolTask = [](GameObject*, AiPath* path, int32_t type) {
        UnitTask* task = Make("patrol", nullptr, path);
        Fake(task)->patrolType = type;
        return task;
    };
    s.attackTask = [](GameObject*, GameObject* target) { return Make("attack", target); };
    s.followTask = [](GameObject*, GameObject* target) { return Make("follow", target); };
    s.defendTask = [](GameObject*, GameObject* target) { return Make("defend", target); };
    s.rescueTask = [](GameObject*, GameObject* target) { return Make("rescue", target); };
    s.gotoGeyser = [](GameObject*, GameObject* geyser) { return Make("geyser", geyser); };
    s.taskUpdate = [](UnitTask* task) { ++Fake(task)->updates; };
    s.taskIsDone = [](UnitTask* task) { return Fake(task)->done; };
    s.taskDelete = [](UnitTask* task) {
        if (FakeTask* fake = OwnFake(task)) fake->deleted = true;
        else delete AiTasks_FindUnitTask(task);
    };
    s.taskTarget = [](UnitTask* task) { return Fake(task)->target; };
    Seam_Audio().radioVoiceQueue = [](const char* wave, Entity*, int) {
        g_said.emplace_back(wave);
        return 1;
    };
}

void ProcessFixture::TearDown() {
    for (Weapon* weapon : weapons_) {
        for (GameObject* object : GameObject_List())
            if (object->hardpoints)
                for (int i = 0; i < kHardpointCount; ++i)
                    if (object->hardpoints->weapons[i] == weapon) object->hardpoints->SetWeapon(i, nullptr, nullptr);
        delete weapon;
    }
    weapons_.clear();
    // The charges go after the detonators, which set off what they still have out. Their classes
    // were the tests' own and are gone: a shot leaves the live list as it is deleted, which
    // reads nothing of its class.
    for (Ordnance* shot : charges_) {
        Entity* entity = shot->entity;
        delete shot;
        Entity_Release(entity);
    }
    charges_.clear();
    ClassFixture::TearDown();
    for (WeaponClass* cls : weaponClasses_) delete cls;
    weaponClasses_.clear();
    UnitAi_ResetServices();
    UnitProcess_ResetSay();
    InputSinks_Clear();
    g_tasks.clear();
}

void ProcessFixture::LoadTaskGround(const std::function<float(int x, int z)>& metres, bool planner) {
    content::TerrainMapSpec spec;
    spec.name = "taskground";
    spec.width = 1280;
    spec.depth = 1280;
    spec.height = [metres](int x, int z) { return static_cast<uint16_t>(std::lround(metres(x, z) * 10.0f)); };
    InstallWorld(content::TerrainRecords(spec));
    Terrain_SetBaseHeight(0);
    ASSERT_NO_FATAL_FAILURE(LoadGround(spec.name));
    if (planner)
        PathPlanner_Init();
    else
        PathGrid_Build();
    ASSERT_TRUE(PathGrid_Exists());
}

namespace {
// The footprint's rectangle a metre inside the cells' edges, so that no neighbour's centre comes
// within the half cell a footprint reaches past its edge.
void MarkFootprint(int cx0, int cz0, int cx1, int cz1, bool add) {
    const float mpc = PathGrid_MetresPerCell();
    const float x0 = cx0 * mpc + 1.0f, z0 = cz0 * mpc + 1.0f, x1 = (cx1 + 1) * mpc - 1.0f, z1 = (cz1 + 1) * mpc - 1.0f;
    const Vector corners[4] = {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
    PathGrid_SetAreaPolygon(corners, 4);
    PathGrid_MarkArea(x0, z0, x1, z1, add);
}
}  // namespace

void ProcessFixture::PutFootprint(int cx0, int cz0, int cx1, int cz1) { MarkFootprint(cx0, cz0, cx1, cz1, true); }
void ProcessFixture::TakeFootprint(int cx0, int cz0, int cx1, int cz1) { MarkFootprint(cx0, cz0, cx1, cz1, false); }

Ordnance* ProcessFixture::LaunchCharge(Detonator* gun, OrdnanceClass& charge, Vector at, Vector velocity) {
    Matrix m = kIdentityMatrix;
    m.posit = DVector{at.x, at.y, at.z};
    Ordnance* shot = charge.Build(m, nullptr);
    shot->motion.velocity = velocity;
    gun->charges[0] = Detonator::Slot{shot, shot->launches};
    charges_.push_back(shot);
    return shot;
}

CraftClass& ProcessFixture::NewCraftClass(int32_t side, bool voiced) {
    auto* cls = new CraftClass("craft", Signature("CRFT"), kCategoryCraft);
    std::memcpy(cls->defName, "unit", 4);
    cls->health = 1000;
    cls->ammo = 100;
    cls->side = side;
    if (voiced) {
        for (int i = 0; i < 10; ++i) std::snprintf(cls->textsA[i], kCraftTextSize, "v%02d", i);
        for (int i = 0; i < 12; ++i) std::snprintf(cls->textsB[i], kCraftTextSize, "v%02d", 10 + i);
        for (int i = 0; i < 4; ++i) std::snprintf(cls->textsD[i], kCraftTextSize, "v%02d", 22 + i);
    }
    classes_.push_back(cls);
    return *cls;
}

Craft* ProcessFixture::NewCraft(CraftClass& cls, int32_t team, Vector position, bool user) {
    Craft* craft = GameObject_New<Craft>(NewRoot(team, user ? kEntityUser : 0u), &cls);
    if (craft) {
        craft->SetTeam(team);
        craft->pos = position;
        craft->entity->local.posit = DVector{position.x, position.y, position.z};
    }
    return craft;
}

Weapon* ProcessFixture::Mount(GameObject* object, int slot, WeaponClass& cls, int32_t hardpointType) {
    return MountMade(object, slot, hardpointType, [&](Entity* gun) { return new Weapon(gun, &cls); });
}

Weapon* ProcessFixture::MountMade(GameObject* object, int slot, int32_t hardpointType,
                                  const std::function<Weapon*(Entity*)>& make) {
    if (!object->hardpoints) object->hardpoints = new HardpointList(object);
    Entity* hardpoint = NewPart(object->entity, "hp", hardpointType);
    Entity* gun = NewPart(hardpoint, "gun", 0);
    Weapon* weapon = make(gun);
    weapons_.push_back(weapon);
    object->hardpoints->SetWeapon(slot, hardpoint, weapon);
    object->hardpoints->SetEnabled(object->hardpoints->present);
    return weapon;
}
