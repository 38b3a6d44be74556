/*
 * Provides the shared setup and teardown for the AI process tests, plus the helpers they use to
 * build craft classes, craft, mounted weapons, launched charges, hand-made terrain and footprint
 * marks on the path grid. SetUp installs the world and resets the unit AI services, the say state
 * and the input sinks. It then points the audio seam's radio voice queue at a file-local list,
 * which Said exposes. Weapons, charges and weapon classes made through the helpers are kept in the
 * fixture's vectors. TearDown releases them in a fixed order: tasks and registries first, then
 * weapons unhooked from every hardpoint, then charges, then the base fixture, and last the weapon
 * classes, with the services reset again.
 */
#include "process_fixture.h"

#include <cstdio>
#include <cmath>
#include <cstring>

#include "core/clock.h"
#include "core/inputsinks.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "Terrain/terramap.h"
#include "ai/attacktask.h"
#include "ai/followtask.h"
#include "ai/aipath.h"
#include "ai/pathgrid.h"
#include "ai/pathplanner.h"
#include "ai/unittask.h"
#include "support/flat_ground.h"
#include "terrain_writer.h"
#include "Objkr/entitysvc.h"

namespace {

// Wave names handed to the radio voice queue, in call order. SetUp clears the list and Said
// returns it.
std::vector<std::string> g_said;

// Factory entries that the two test process kinds return from GetFactory, one object per kind for
// the life of the program.
FactoryReg g_testUnit{"TestUnit"};
FactoryReg g_testCraft{"TestCraftUnit"};

}  // namespace

const FactoryReg* TestUnit::GetFactory() const { return &g_testUnit; }
const FactoryReg* TestCraftUnit::GetFactory() const { return &g_testCraft; }

std::vector<std::string>& ProcessFixture::Said() { return g_said; }

// A null task gives null. Otherwise the result is whatever FromHandle yields for the task's stored
// target handle.
GameObject* ProcessFixture::TargetOf(const UnitTask* task) { return task ? GameObject::FromHandle(task->himHandle) : nullptr; }

std::string ProcessFixture::KindOf(const UnitTask* task) {
    // Gives an empty string when there is no task, no factory entry, or an entry with a null name,
    // so a comparison against any kind name fails.
    const FactoryReg* reg = task ? task->GetFactory() : nullptr;
    return reg && reg->name ? reg->name : "";
}

// True only for a list of exactly one entry that is this task. An empty list, or any other task
// still listed, gives false.
bool ProcessFixture::OnlyTaskListed(const UnitTask* task) { return AiTasks().size() == 1 && AiTasks()[0] == task; }

bool ProcessFixture::Stepped(const UnitTask* task) {
    // A task counts as stepped once either its current or its next state has left the start state.
    // A null task never counts.
    return task && !(task->curState == kTaskStart && task->nextState == kTaskStart);
}

void ProcessFixture::SetUp() {
    ClassFixture::SetUp();
    InstallWorld();  // with the camera pods "apcamr" and "spcamr" the user's craft drops
    g_said.clear();
    UnitAi_ResetServices();
    UnitProcess_ResetSay();
    InputSinks_Clear();
    // The lambda captures nothing, so it writes into the file-local list. It returns 1 for every
    // wave.
    Seam_Audio().radioVoiceQueue = [](const char* wave, Entity*, int) {
        g_said.emplace_back(wave);
        return 1;
    };
}

void ProcessFixture::TearDown() {
    // Tasks a test left (a process it did not end) go before the objects they steer.
    AiTasks_Clear();
    // The registries and paths are reset right after the task list is emptied, and before any
    // weapon or object goes away.
    FollowRegistry_Reset();
    AttackRegistry_Reset();
    AiPaths_Reset();
    // Each weapon is first cleared from every hardpoint slot of every listed object that still
    // points at it, so no object is left holding a deleted weapon. The cost is weapons times
    // objects times kHardpointCount.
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
        // The entity pointer is read before the shot is deleted, so that it can still be released
        // afterwards.
        Entity_Release(entity);
    }
    charges_.clear();
    // Weapon classes are freed only after the base teardown, so they are still allocated while it
    // runs.
    ClassFixture::TearDown();
    for (WeaponClass* cls : weaponClasses_) delete cls;
    weaponClasses_.clear();
    // Reset once more after the base teardown, so the next test starts from the default services
    // whatever this test installed.
    UnitAi_ResetServices();
    UnitProcess_ResetSay();
    InputSinks_Clear();
}

void ProcessFixture::LoadTaskGround(const std::function<float(int x, int z)>& metres, bool planner) {
    content::TerrainMapSpec spec;
    spec.name = "taskground";
    spec.width = 1280;
    spec.depth = 1280;
    // Heights are stored in tenths of a metre, rounded to nearest; for example, 12.34 m gives
    // lround(123.4) = 123. The result is cast to an unsigned 16-bit value, so the callback is
    // expected to stay between 0 and 6553.5 m.
    spec.height = [metres](int x, int z) { return static_cast<uint16_t>(std::lround(metres(x, z) * 10.0f)); };
    InstallWorld(content::TerrainRecords(spec));
    // The base height is set to 0 after the records are installed and before the ground loads.
    Terrain_SetBaseHeight(0);
    // A fatal assertion inside a void helper only returns from this helper. On a failed load the
    // grid steps below are skipped.
    ASSERT_NO_FATAL_FAILURE(LoadGround(spec.name));
    // Either path is expected to leave a path grid behind, and the final assertion checks that one
    // exists.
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
    // Cells cx0..cx1 are inclusive. With 10 m cells, cells 2..3 give x from 2*10+1 = 21 to 4*10-1
    // = 39.
    const float mpc = PathGrid_MetresPerCell();
    const float x0 = cx0 * mpc + 1.0f, z0 = cz0 * mpc + 1.0f, x1 = (cx1 + 1) * mpc - 1.0f, z1 = (cz1 + 1) * mpc - 1.0f;
    const Vector corners[4] = {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
    // The same rectangle is passed first as a four-corner polygon and then as bounds to the mark.
    PathGrid_SetAreaPolygon(corners, 4);
    PathGrid_MarkArea(x0, z0, x1, z1, add);
}
}  // namespace

// Putting and taking a footprint differ only in the add flag given to the same marking.
void ProcessFixture::PutFootprint(int cx0, int cz0, int cx1, int cz1) { MarkFootprint(cx0, cz0, cx1, cz1, true); }
void ProcessFixture::TakeFootprint(int cx0, int cz0, int cx1, int cz1) { MarkFootprint(cx0, cz0, cx1, cz1, false); }

Ordnance* ProcessFixture::LaunchCharge(Detonator* gun, OrdnanceClass& charge, Vector at, Vector velocity) {
    Matrix m = kIdentityMatrix;
    m.posit = DVector{at.x, at.y, at.z};
    // The charge is built with no owner, at identity orientation, placed at the given point. Its
    // velocity is set afterwards.
    Ordnance* shot = charge.Build(m, nullptr);
    shot->motion.velocity = velocity;
    // The detonator's first slot records this shot together with the shot's launches value at this
    // moment.
    gun->charges[0] = Detonator::Slot{shot, shot->launches};
    // Kept in charges_ so that TearDown frees it after the weapons.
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
        // The three tables get consecutive names: textsA v00..v09, textsB v10..v21, textsD
        // v22..v25. For example, textsB[2] is "v12" and textsD[0] is "v22".
        for (int i = 0; i < 10; ++i) std::snprintf(cls->textsA[i], kCraftTextSize, "v%02d", i);
        for (int i = 0; i < 12; ++i) std::snprintf(cls->textsB[i], kCraftTextSize, "v%02d", 10 + i);
        for (int i = 0; i < 4; ++i) std::snprintf(cls->textsD[i], kCraftTextSize, "v%02d", 22 + i);
    }
    classes_.push_back(cls);
    return *cls;
}

Craft* ProcessFixture::NewCraft(CraftClass& cls, int32_t team, Vector position, bool user) {
    // The user flag only chooses the root's entity flags. If GameObject_New gives null, no fields
    // are set and null is returned.
    Craft* craft = GameObject_New<Craft>(NewRoot(team, user ? kEntityUser : 0u), &cls);
    if (craft) {
        craft->SetTeam(team);
        craft->pos = position;
        // Both the object's pos and its entity's local position are set to the same point.
        craft->entity->local.posit = DVector{position.x, position.y, position.z};
    }
    return craft;
}

Weapon* ProcessFixture::Mount(GameObject* object, int slot, WeaponClass& cls, int32_t hardpointType) {
    // Mount is MountMade with a plain Weapon of the given class built on the gun part.
    return MountMade(object, slot, hardpointType, [&](Entity* gun) { return new Weapon(gun, &cls); });
}

Weapon* ProcessFixture::MountMade(GameObject* object, int slot, int32_t hardpointType,
                                  const std::function<Weapon*(Entity*)>& make) {
    // The hardpoint list is made on the first mount and reused for every later slot.
    if (!object->hardpoints) object->hardpoints = new HardpointList(object);
    // Each mount adds a new hardpoint part under the object's entity and a gun part under that.
    // The weapon is built on the gun part.
    Entity* hardpoint = NewPart(object->entity, "hp", hardpointType);
    Entity* gun = NewPart(hardpoint, "gun", 0);
    Weapon* weapon = make(gun);
    // Recorded so that TearDown unhooks it from every hardpoint and deletes it.
    weapons_.push_back(weapon);
    object->hardpoints->SetWeapon(slot, hardpoint, weapon);
    // After each mount, the enabled set is set to the list's present value.
    object->hardpoints->SetEnabled(object->hardpoints->present);
    return weapon;
}
