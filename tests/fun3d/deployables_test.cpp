// Objects that weapons leave in the world: the mine, the flare, the magnet, the day wrecker and
// the dispenser that drops them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Objkr/classfnc.h"
#include "Objkr/entitysvc.h"
#include "Objkr/geometry.h"
#include "Terrain/terrheight.h"
#include "Terrain/terramap.h"
#include "class_fixture.h"
#include "sound_world.h"
#include "collision/collision.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/gamesettings.h"
#include "core/seams/ai.h"
#include "core/seams/audio.h"
#include "fun3d/hardpoints.h"
#include "fun3d/objectpool.h"
#include "core/shake.h"
#include "deployable_definitions.h"
#include "fun3d/craft.h"
#include "fun3d/framepasses.h"
#include "support/field_stream.h"
#include "support/mesh_faces.h"
#include "support/trace_capture.h"
#include "weapons/daywrecker.h"
#include "weapons/dispenser.h"
#include "weapons/explosion.h"
#include "weapons/mine.h"
#include "weapons/ordnance.h"
#include "weapons/proxmine.h"
#include "weapons/spriteeffects.h"
#include "weapons/weapon.h"
#include "weapons/weaponsinstall.h"

namespace {

// Height handed to SoundWorld_Make in SetUp. Test positions are written as offsets from it, and
// where no floor entity lies under a point, the expected settling height falls back to it.
constexpr float kGround = 4.0f;

// Collects what the seams installed in SetUp receive: sound names, objects registered on the
// network, objects added to the mission, and screen tint amounts. The network field is the answer
// the isNetworkGame hook returns.
struct Calls {
    std::vector<std::string> sounds;
    std::vector<NetObject*> registered;
    std::vector<GameObject*> joined;
    std::vector<float> tint;
    bool network = false;
};
// Kept global because the seam hooks are captureless lambdas and SoundWorld_RecordSounds takes it
// as a template argument. Both can reach it only through a name with static storage.
Calls g_calls;

// Euclidean length, taken as the root of the vector's dot product with itself; a zero vector gives
// 0.
float Length(const Vector& v) { return std::sqrt(Vec3_Dot(v, v)); }
// Narrows the entity's double-precision position to a float Vector, so it can be compared with
// GetPosition results and float offsets.
Vector PositionOf(const Entity* e) {
    return Vector{static_cast<float>(e->local.posit.x), static_cast<float>(e->local.posit.y),
                  static_cast<float>(e->local.posit.z)};
}

class DeployTest : public ClassFixture {
protected:
    void SetUp() override {
        ClassFixture::SetUp();
        // Reset before the hooks are installed, so nothing recorded in an earlier test leaks into
        // this test's counts.
        g_calls = Calls{};
        SoundWorld_Make(kGround);
        SoundWorld_RecordSounds<g_calls>();
        // Each test starts as a single-player game. Tests set g_calls.network to take the network
        // branches.
        Seam_Net().isNetworkGame = [] { return g_calls.network; };
        Seam_Net().registerObject = [](NetObject* object) { g_calls.registered.push_back(object); };
        Seam_Ai().missionAddObject = [](GameObject* object) { g_calls.joined.push_back(object); };
        Seam_Cockpit().screenTintAddLevel = [](float amount) { g_calls.tint.push_back(amount); };
    }

    void TearDown() override {
        // Order matters here. Live ordnance and explosions go first, while their classes still
        // exist. Floors are then detached and released, and the weapon seam is installed again
        // after ClassFixture::TearDown. Only then are the explosion, weapon and ordnance tables
        // freed.
        Ordnance_DeleteAll();
        Explosion_Manager().MissionEnd();
        Explosion_Manager().MissionCleanup();
        for (Entity* floor : floors_) {
            // The geometry belongs to geometries_, not to the entity. The pointer is cleared so
            // the entity no longer refers to memory the fixture is about to free.
            floor->geometry = nullptr;
            // A floor may already have left the entity table, so a record is removed only if one
            // is found; the entity is released either way.
            if (EntityTableRecord* record = Entities_FindRecord(floor)) Entities_Remove(record);
            Entity_Release(floor);
        }
        floors_.clear();
        ClassFixture::TearDown();
        Weapons_InstallSeam();
        ExplosionClass_FreeAll();
        Weapon_DeleteAll();
        OrdnanceClass_FreeAll();
        WeaponClass_FreeAll();
        Classfnc_ResetOwners();
        Collision_Shutdown();
        // Terrain state is global, so the base height goes back to 0 and the block tables are
        // rebuilt for it before the next test.
        Terrain_SetBaseHeight(0);
        Terrain_BuildBlockTables();
        GameSettings_Reset();
    }

    // The sample world plus the test's own definitions.
    void Install(const std::vector<std::pair<std::string, std::string>>& files = {}) {
        // Each test file becomes an archive record and is installed together with the sample
        // world. Its classes, such as tmine or tflare, can then be found by name beside the
        // built-in ones.
        std::vector<content::ArchiveRecord> more;
        for (const auto& [name, text] : files) more.push_back({name, text, true, 0});
        InstallWorld(more);
    }
    static std::string MineFile(const content::MineValues& values) {
        std::string text, error;
        // A failed conversion is reported as a non-fatal expectation with the converter's error
        // text, and the caller carries on with whatever text came back.
        EXPECT_TRUE(content::MineDefinitionText(values, &text, &error)) << error;
        return text;
    }

    // A walkable floor (entity type 10) over the rectangle, from height h0 at x0 to h1 at x1.
    void AddFloor(float x0, float z0, float x1, float z1, float h0, float h1) {
        // No parent is given, so the floor is a top-level entity.
        Entity* e = Entity_New(nullptr);
        Entity_SetName(e, "floor");
        e->type = kTypeBuilding10;
        // The points live on the heap and are kept in points_ because the Geometry holds only a
        // raw pointer to their data. The vector must stay put for as long as the floor exists.
        // Heights are h0 along x0 and h1 along x1, so unequal heights give a ramp that slopes
        // along x and is level along z.
        auto points = std::make_unique<std::vector<Vector>>(
            std::vector<Vector>{{x0, h0, z0}, {x0, h0, z1}, {x1, h1, z1}, {x1, h1, z0}});
        // A single four-sided face through the vertices in order 0, 1, 2, 3.
        auto faces = MeshFaces_Make(*points, {{0, 1, 2, 3}});
        auto g = std::make_unique<Geometry>();
        g->vertexCount = 4;
        g->normalCount = 4;
        g->vertices = points->data();
        g->firstFace = faces->First();
        // The entity only borrows the geometry; geometries_ keeps ownership.
        e->geometry = g.get();
        // Adding the floor to the entity table is what lets mines placed later find it below them.
        Entities_Add(e, 0, nullptr, nullptr);
        // All four owning vectors are filled together, so each index refers to the same floor in
        // every one of them and TearDown can release floors before their buffers go.
        floors_.push_back(e);
        geometries_.push_back(std::move(g));
        points_.push_back(std::move(points));
        faces_.push_back(std::move(faces));
    }

    // Builds the named class at a point with identity orientation for the given team, then casts
    // the result. If the built object is of a different kind, dynamic_cast yields nullptr, which
    // callers check with ASSERT_NE.
    template <class Kind>
    Kind* BuildAt(const char* name, const Vector& at, int32_t team = 1) {
        Matrix m = kIdentityMatrix;
        // The float coordinates widen exactly into the double-precision position.
        m.posit = DVector{at.x, at.y, at.z};
        return dynamic_cast<Kind*>(GameObjectClass::Build(GameObjectClass::Find(name), m, team, false, 0, nullptr));
    }

private:
    // Floors kept in creation order, parallel to the geometry, point and face buffers below.
    std::vector<Entity*> floors_;
    std::vector<std::unique_ptr<Geometry>> geometries_;
    std::vector<std::unique_ptr<std::vector<Vector>>> points_;
    std::vector<std::unique_ptr<MeshFaces>> faces_;
};

// ---- the mine -------------------------------------------------------------------------------

TEST_F(DeployTest, TheWeaponsKindsReplaceTheStandInPrototypes) {
    // Only the sample world, with no test definitions added.
    Install();
    struct Case {
        const char* label;
        int32_t category;
        bool mine;
    } cases[] = {{"mine", 5, true}, {"flare", 5, true}, {"magnet", 5, true}, {"daywrecker", 3, false}};
    for (const Case& c : cases) {
        GameObjectClass* p = GameObjectClass_FindPrototype(c.label);
        ASSERT_NE(p, nullptr) << c.label;
        EXPECT_EQ(p->category, c.category) << c.label;
        // The cast is compared as a boolean, so both directions are checked: the three mine kinds
        // must cast and the wrecker must not.
        EXPECT_EQ(dynamic_cast<MineClass*>(p) != nullptr, c.mine) << c.label;
    }
    EXPECT_NE(dynamic_cast<DayWreckerClass*>(GameObjectClass_FindPrototype("daywrecker")), nullptr);
    const auto* mine = dynamic_cast<MineClass*>(GameObjectClass_FindPrototype("mine"));
    // Health and lifetimes are the values the mine, flare and magnet prototypes carry in the
    // sample world.
    EXPECT_EQ(mine->health, 150);
    EXPECT_FLOAT_EQ(mine->lifetime, 300.0f);
    EXPECT_FLOAT_EQ(dynamic_cast<MineClass*>(GameObjectClass_FindPrototype("flare"))->lifetime, 60.0f);
    EXPECT_FLOAT_EQ(dynamic_cast<MineClass*>(GameObjectClass_FindPrototype("magnet"))->lifetime, 60.0f);
}

TEST_F(DeployTest, AMineSettlesOnTheHighestFloorUnderIt) {
    Install();
    // A flat roof six above the ground.
    const float roof = kGround + 6.0f;
    AddFloor(-10, -10, 10, 10, roof, roof);
    // The ramp runs from x=30 at kGround+1 to x=50 at kGround+3. At its midpoint x=40 it stands at
    // kGround+2, as the last case expects.
    AddFloor(30, -10, 50, 10, kGround + 1.0f, kGround + 3.0f);  // a ramp rising toward +x
    // The cases show the rule: the mine takes the highest floor below it or at most about 1 above
    // it. At 0.5 under the roof it rises onto the roof. At kGround+0.5, which is 5.5 under the
    // roof, it drops to the ground. At x=20 it lies between the two floors and reaches the ground.
    struct Case {
        const char* what;
        Vector at;
        float floor;
    } cases[] = {
        {"above the roof", {0, roof + 3.0f, 0}, roof},
        {"beside the building", {20, roof + 3.0f, 0}, kGround},
        {"inside, more than 1 under the roof", {0, kGround + 0.5f, 0}, kGround},
        {"just under the roof", {0, roof - 0.5f, 0}, roof},
        {"above the ramp", {40, kGround + 10.0f, 0}, kGround + 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds a fresh mine. Mines from earlier cases stay alive until TearDown, but
        // they have no collision node, as checked below.
        Mine* mine = BuildAt<Mine>("apmine", c.at);
        ASSERT_NE(mine, nullptr);
        const Matrix& m = mine->entity->local;
        EXPECT_NEAR(m.posit.y, c.floor, 1e-4);
        // Settling changes only the height; x and z are exactly those given.
        EXPECT_DOUBLE_EQ(m.posit.x, c.at.x);
        EXPECT_DOUBLE_EQ(m.posit.z, c.at.z);
        EXPECT_EQ(mine->record->collisionNode, nullptr) << "a mine is no obstacle";
        // The front stays as it was (the slopes here run along x).
        EXPECT_NEAR(m.front.z, 1.0f, 1e-4f);
        // Only the ramp case stands on a tilted floor.
        if (c.at.x == 40) {
            // A surface rising toward +x has a normal that leans toward -x, so the mine's up gets
            // a negative x component.
            EXPECT_LT(m.up.x, -0.05f) << "the up axis follows the ramp's normal";
            EXPECT_NEAR(Length(m.up), 1.0f, 1e-4f);
            // The tilted up stays unit length and orthogonal to the unchanged front.
            EXPECT_NEAR(Vec3_Dot(m.up, m.front), 0.0f, 1e-4f);
        } else {
            EXPECT_NEAR(m.up.y, 1.0f, 1e-4f);
        }
    }
}

TEST_F(DeployTest, AMineRunsOutOfLifeDiesAndGoes) {
    content::MineValues v;
    v.geometry = "gvscrap";
    // A two-second life, so an update of 1.5 followed by one of 1.0 crosses zero.
    v.lifetime = 2.0f;
    Install({{"tmine.odf", MineFile(v)}});
    struct Case {
        bool network;
        bool remote;
        size_t registered;
    } cases[] = {{false, false, 0}, {true, false, 1}, {true, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.network << c.remote);
        // Reset for each case, so the registration count belongs to this case alone.
        g_calls = Calls{};
        g_calls.network = c.network;
        Mine* mine = BuildAt<Mine>("tmine", {0, kGround + 1, 0});
        ASSERT_NE(mine, nullptr);
        // Set after the build, so only the death path sees the remote ownership.
        if (c.remote) mine->ownership = kNetOwnedRemote;
        // The timer starts at the class lifetime.
        EXPECT_FLOAT_EQ(mine->lifeTimer, 2.0f);
        mine->Update(1.5f);
        EXPECT_FLOAT_EQ(mine->lifeTimer, 0.5f);
        EXPECT_EQ(mine->entity->flags & kMineDeadFlags, 0u);
        // 0.5 minus 1.0 would be -0.5; the timer is clamped at 0 and the mine dies on this update.
        mine->Update(1.0f);
        EXPECT_EQ(mine->lifeTimer, 0.0f) << "never below 0";
        EXPECT_EQ(mine->entity->flags & kMineDeadFlags, kMineDeadFlags);
        EXPECT_EQ(g_calls.registered.size(), c.registered);
        // The handle is taken now because the object is gone after the next update and the pointer
        // can no longer be used.
        const uint32_t handle = mine->GetObjHandle();
        const size_t listed = GameObject_List().size();
        // Removal happens on the update after the death flags are set, not on the update that sets
        // them.
        mine->Update(0.1f);
        EXPECT_EQ(GameObject::FromHandleRaw(handle), nullptr) << "a dead mine goes at its next update";
        EXPECT_EQ(GameObject_List().size(), listed - 1);
    }
}

TEST_F(DeployTest, TheLifeTimerIsSavedFirstAndReadFromVersion1038) {
    content::MineValues v;
    v.geometry = "gvscrap";
    v.lifetime = 50.0f;
    Install({{"tmine.odf", MineFile(v)}});
    Mine* saved = BuildAt<Mine>("tmine", {0, kGround + 1, 0});
    ASSERT_NE(saved, nullptr);
    // 12.25 differs from the class lifetime of 50, so a correct load is distinguishable from a
    // reset.
    saved->lifeTimer = 12.25f;
    bool ok = false;
    // The lambda writes through Save, and the third argument collects whether the save succeeded.
    const std::string bytes = CaptureFields(false, [&](FILE* f) { return saved->Save(f); }, &ok);
    ASSERT_TRUE(ok);
    // The timer field sits at offset 0, ahead of every GameObject field.
    EXPECT_EQ(bytes.find("lifeTimer"), 0u) << "before the object's fields";
    // The GameObject fields alone, which is the layout of a save made without the timer.
    const std::string objectOnly = CaptureFields(false, [&](FILE* f) { return saved->GameObject::Save(f); });

    // A second mine at another position, so only the load can give it the saved values.
    Mine* loaded = BuildAt<Mine>("tmine", {5, kGround + 1, 0});
    ASSERT_NE(loaded, nullptr);
    {
        // The read version goes to the scope; at 1038 the timer is expected first.
        FieldReadScope scope(bytes, false, 1038);
        EXPECT_TRUE(loaded->Load());
        // Offset equal to size means the load consumed exactly the bytes that were written, with
        // nothing left over and nothing read past the end.
        EXPECT_EQ(scope.Offset(), scope.Size()) << "every field read";
    }
    EXPECT_FLOAT_EQ(loaded->lifeTimer, 12.25f);
    // Set to a value that is neither 12.25 nor 50, so the check below proves the older load reset
    // the timer instead of leaving it.
    loaded->lifeTimer = 3.0f;
    {
        // At 1037 no timer is read; only the GameObject fields are consumed.
        FieldReadScope scope(objectOnly, false, 1037);
        loaded->Load();
    }
    // 50 comes from v.lifetime in the test definition.
    EXPECT_FLOAT_EQ(loaded->lifeTimer, 50.0f) << "an older save starts the class lifetime";
    // A timer that is no time at all fails the load.
    const std::string bad = CaptureFields(false, [&](FILE* f) { return Field_WriteFloat(f, -1.0f, "lifeTimer"); });
    // At 1039 the timer is read again. A value of -1 in front of valid object fields makes Load
    // return false.
    FieldReadScope scope(bad + objectOnly, false, 1039);
    EXPECT_FALSE(loaded->Load());
}

// ---- the flare ------------------------------------------------------------------------------

class FlareTest : public DeployTest {
protected:
    // Builds and installs a one-off flare class on every call: reload is the interval between
    // shots, delay holds back the first shot, cone sets the spread and ordnance names the shot
    // class. The flare is placed one above the ground.
    Flare* NewFlare(float reload, float delay, const std::string& ordnance = "flrshot", float cone = 0.0f) {
        content::MineValues v;
        v.label = "flare";
        v.geometry = "gvscrap";
        v.lifetime = 100.0f;
        v.ordnance = ordnance;
        v.reloadTime = reload;
        v.delay = delay;
        v.cone = cone;
        v.sound = "flare.wav";
        Install({{"tflare.odf", MineFile(v)}});
        return BuildAt<Flare>("tflare", {0, kGround + 1, 0});
    }
    static std::vector<Ordnance*> Shots() {
        // Newest first on the live list: oldest first here.
        return std::vector<Ordnance*>(Ordnance_LiveList().rbegin(), Ordnance_LiveList().rend());
    }
};

TEST_F(FlareTest, AFlareFasterThanTheFrameFiresSeveralShotsEachWithItsCatchUp) {
    // A 0.125 interval with no delay, so the clock starts at 0 and a shot is due at once.
    Flare* flare = NewFlare(0.125f, 0.0f);
    ASSERT_NE(flare, nullptr);
    // One 0.5 update walks the due times 0.5, 0.375, 0.25, 0.125 and 0 in interval steps, which
    // gives five shots. The clock ends one interval past zero, at -0.125.
    flare->Update(0.5f);
    const std::vector<Ordnance*> shots = Shots();
    ASSERT_EQ(shots.size(), 5u) << "0.5, 0.375, 0.25, 0.125 and 0 are all due";
    for (size_t i = 0; i < shots.size(); ++i) {
        // The i-th oldest shot carries a catch-up of -0.125 times i: 0, -0.125, -0.25, -0.375,
        // -0.5.
        EXPECT_FLOAT_EQ(shots[i]->catchUp, -0.125f * static_cast<float>(i)) << i;
        EXPECT_EQ(shots[i]->netState, kOrdnanceNotSent) << "each machine runs its own flare";
    }
    // Left one interval below zero, waiting for the next shot.
    EXPECT_FLOAT_EQ(flare->fireClock, -0.125f);
    // The looped sound starts once for the whole burst, not once per shot.
    EXPECT_EQ(g_calls.sounds, std::vector<std::string>{"flare.wav/2049"}) << "one looped sound";
    // -0.125 + 0.1 = -0.025, still below zero.
    flare->Update(0.1f);
    EXPECT_EQ(Shots().size(), 5u) << "not due yet";
    // -0.025 + 0.025 = 0, and a shot due at exactly 0 fires.
    flare->Update(0.025f);
    EXPECT_EQ(Shots().size(), 6u) << "due at exactly 0";
}

TEST_F(FlareTest, TheStartDelayHoldsTheFirstShot) {
    Flare* flare = NewFlare(0.25f, 1.0f);
    ASSERT_NE(flare, nullptr);
    // A one-second delay shows up as the clock starting at -1.
    EXPECT_FLOAT_EQ(flare->fireClock, -1.0f);
    // -1 + 0.75 = -0.25, so nothing is due.
    flare->Update(0.75f);
    EXPECT_TRUE(Shots().empty());
    // -0.25 + 0.375 = 0.125 gives one shot, and the clock then drops by the 0.25 interval to
    // -0.125.
    flare->Update(0.375f);
    EXPECT_EQ(Shots().size(), 1u);
    EXPECT_FLOAT_EQ(flare->fireClock, -0.125f);
}

TEST_F(FlareTest, WithoutAConeTheShotLeavesAlongTheFlaresOwnUpAxis) {
    Flare* flare = NewFlare(1.0f, 0.0f);
    ASSERT_NE(flare, nullptr);
    // Tipped over: the flare's up axis is no longer the world's.
    const DVector posit = flare->entity->local.posit;
    // A rotation about z by 0.5 radians tilts up into the x-y plane. Assigning the matrix also
    // overwrote the position, so the saved position is put back.
    flare->entity->local = Matrix_RotationZ(0.5f);
    flare->entity->local.posit = posit;
    // A reference to the flare's own matrix, read after the update.
    const Matrix& m = flare->entity->local;
    flare->Update(0.25f);
    ASSERT_EQ(Shots().size(), 1u);
    const Matrix& shot = Shots()[0]->entity->local;
    // With no cone, the shot's front is exactly the flare's up.
    EXPECT_NEAR(Vec3_Dot(shot.front, m.up), 1.0f, 1e-5f);
    // The shot starts half a unit out along the flare's up from the flare's position.
    EXPECT_NEAR(shot.posit.x, posit.x + 0.5 * m.up.x, 1e-4);
    EXPECT_NEAR(shot.posit.y, posit.y + 0.5 * m.up.y, 1e-4);
    // The cone's frame in the flare's axes.
    const Matrix frame = Flare_LaunchFrame(0.0f, 0.0f);
    EXPECT_EQ(frame.front.y, 1.0f);
    EXPECT_EQ(frame.up.z, -1.0f);
    EXPECT_EQ(frame.right.x, 1.0f);
    // With non-zero angles the frame stays orthogonal, and the second angle tilts front away from
    // local y, leaving cos(0.2) of it on y.
    const Matrix tilted = Flare_LaunchFrame(0.3f, 0.2f);
    EXPECT_NEAR(Vec3_Dot(tilted.front, tilted.up), 0.0f, 1e-6f);
    EXPECT_NEAR(Vec3_Dot(tilted.front, tilted.right), 0.0f, 1e-6f);
    EXPECT_NEAR(tilted.front.y, std::cos(0.2f), 1e-6f);
}

TEST_F(FlareTest, NoOrdnanceAndNoIntervalStayBounded) {
    // Each case checks one bound. A missing ordnance name fires nothing, yet the clock still
    // advances as if shots fired: 1.0 at a 0.25 interval ends at -0.25. A zero or negative
    // interval fires once per update and leaves the clock at 0. A tiny interval fires at most
    // kFlareMostShotsPerUpdate shots, and the rest of the backlog is dropped, leaving the clock at
    // 0.
    struct Case {
        const char* what;
        std::string ordnance;
        float reload;
        float dt;
        size_t shots;
        float clock;
    } cases[] = {
        {"no ordnance: nothing fires, the clock runs", "", 0.25f, 1.0f, 0, -0.25f},
        {"zero interval: once an update", "flrshot", 0.0f, 1.0f, 1, 0.0f},
        {"negative interval: once an update", "flrshot", -1.0f, 1.0f, 1, 0.0f},
        {"a backlog past the cap is dropped", "flrshot", 1e-6f, 1.0f, kFlareMostShotsPerUpdate, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Shots from the previous case are removed so every count starts at zero.
        Ordnance_DeleteAll();
        Flare* flare = NewFlare(c.reload, 0.0f, c.ordnance);
        ASSERT_NE(flare, nullptr);
        flare->Update(c.dt);
        EXPECT_EQ(Shots().size(), c.shots);
        EXPECT_NEAR(flare->fireClock, c.clock, 1e-6f);
        flare->Update(c.dt);
        // A second update at most doubles the count. The cap is per update, and no backlog from
        // the first update carries into it. Without ordnance both counts stay 0.
        EXPECT_EQ(Shots().size(), std::min<size_t>(2 * c.shots, 2 * kFlareMostShotsPerUpdate));
        // The classes are freed so the next NewFlare installs tflare again with that case's
        // values.
        GameObjectClass_FreeAll();
    }
}

// ---- the magnet -----------------------------------------------------------------------------

class MagnetTest : public DeployTest {
protected:
    // A magnet with a two-second arm delay and a range of 20. Its force falls from 30 at the
    // centre to 3 at the edge, with no craft drag, and shots feel a force of 100 plus a gain of
    // 10. It sits on the ground.
    Magnet* NewMagnet() {
        content::MineValues v;
        v.label = "magnet";
        v.geometry = "gvscrap";
        v.lifetime = 60.0f;
        v.delay = 2.0f;
        v.range = 20.0f;
        v.centreForce = 30.0f;
        v.edgeForce = 3.0f;
        v.craftDrag = 0.0f;
        v.shotForce = 100.0f;
        v.shotForceGain = 10.0f;
        v.shotDrag = 1.0f;
        v.ambientSound = "hum.wav";
        Install({{"tmagnet.odf", MineFile(v)}});
        return BuildAt<Magnet>("tmagnet", {0, kGround, 0});
    }
    // A sample tank at rest at the point, its swept box current.
    Craft* TankAt(const Vector& at) {
        auto* tank = BuildAt<Craft>("avtank", at);
        if (!tank) return nullptr;
        // Position and velocity are set outright, so the tank starts exactly at the point and at
        // rest whatever the build did.
        tank->SetPosition(at);
        tank->SetVelocity(Vector{});
        // Refreshed after the move, so the tank's collision record reflects its new position
        // before any magnet update.
        Collision_UpdateSweptBox(tank->record);
        return tank;
    }
};

TEST_F(MagnetTest, NothingHappensDuringTheArmDelay) {
    Magnet* magnet = NewMagnet();
    ASSERT_NE(magnet, nullptr);
    Craft* tank = TankAt({5, kGround + 1, 0});
    ASSERT_NE(tank, nullptr);
    // The time since placement is taken as an update starts: the third starts at exactly the
    // delay, still unarmed.
    for (float dt : {1.0f, 1.0f, 0.1f}) magnet->Update(dt);
    // After updates starting at 0, 1 and 2 seconds, the tank is untouched and no hum has played.
    EXPECT_EQ(Length(tank->euler.velocity), 0.0f);
    EXPECT_TRUE(g_calls.sounds.empty());
    // The tank's box is refreshed again before the update that starts at 2.1 seconds and finds the
    // magnet armed.
    Collision_UpdateSweptBox(tank->record);
    magnet->Update(0.1f);
    // The tank lies on +x of the magnet, so being pushed away means +x velocity.
    EXPECT_GT(tank->euler.velocity.x, 0.0f) << "armed: pushed away";
    // The hum starts when the magnet arms.
    EXPECT_EQ(g_calls.sounds, std::vector<std::string>{"hum.wav/2049"});
}

TEST_F(MagnetTest, ThePushFallsLinearlyFromTheCentreForceToTheEdgeForce) {
    Magnet* magnet = NewMagnet();
    ASSERT_NE(magnet, nullptr);
    // 10 of the 60 seconds are used, well past the two-second arm delay.
    magnet->lifeTimer = 50.0f;  // armed
    const Vector centre = PositionOf(magnet->entity);
    const float distances[] = {0.5f, 5.0f, 10.0f, 15.0f, 19.5f, 21.0f};
    std::vector<Craft*> tanks;
    // Rows are 60 apart along z, more than the range of 20, so each tank is alone beside its own
    // magnet position. The x offsets probe the interior, the edge and a point past it. The z
    // offset uses the size before push_back, so the first tank is at row 0.
    for (float d : distances) tanks.push_back(TankAt(Vector{centre.x + d, centre.y, centre.z + 60.0f * tanks.size()}));
    // Each tank alone in range of its own magnet position: move the magnet along.
    for (size_t i = 0; i < tanks.size(); ++i) {
        SCOPED_TRACE(distances[i]);
        ASSERT_NE(tanks[i], nullptr);
        Matrix& m = magnet->entity->local;
        // The magnet moves to the i-th tank's row.
        m.posit.z = centre.z + 60.0 * i;
        for (Craft* t : tanks) {
            // Every tank is stopped and its box refreshed each round, so only this update's push
            // shows in the velocities.
            t->SetVelocity(Vector{});
            Collision_UpdateSweptBox(t->record);
        }
        // A small step, so velocity divided by dt reads back the force applied from rest.
        const float dt = 0.01f;
        magnet->Update(dt);
        const float push = Length(tanks[i]->euler.velocity) / dt;
        const float r = Length(Vec3_Sub(tanks[i]->GetPosition(), PositionOf(magnet->entity)));
        if (r > 20.0f) {
            EXPECT_EQ(push, 0.0f) << "beyond the range";
        } else {
            // Linear in distance: at r=10 the push is 30 - 27 × 0.5 = 16.5, and at r=19.5 it is 30
            // - 26.325 = 3.675. r is measured from the actual positions rather than from the
            // listed offsets.
            const float expected = 30.0f + (3.0f - 30.0f) * r / 20.0f;
            EXPECT_NEAR(push, expected, 0.01f);
            EXPECT_GT(tanks[i]->euler.velocity.x, 0.0f) << "positive forces push away";
        }
    }
}

TEST_F(MagnetTest, LiveShotsInRangeAreBentAndTheirSpeedRecomputed) {
    Magnet* magnet = NewMagnet();
    ASSERT_NE(magnet, nullptr);
    magnet->lifeTimer = 50.0f;
    // The sample world's flare shot class supplies the live ordnance.
    OrdnanceClass* cls = OrdnanceClass::Find("flrshot");
    ASSERT_NE(cls, nullptr);
    const Vector at = PositionOf(magnet->entity);
    struct Case {
        Vector offset;
        bool bent;
    } cases[] = {{{6, 0, 0}, true}, {{0, 8, 0}, true}, {{25, 0, 0}, false}};
    for (const Case& c : cases) {
        Matrix m = kIdentityMatrix;
        m.posit = DVector{at.x + c.offset.x, at.y + c.offset.y, at.z + c.offset.z};
        // Built with no owner.
        Ordnance* shot = cls->Build(m, nullptr);
        ASSERT_NE(shot, nullptr);
        const Vector before = shot->motion.velocity;
        const float dt = 0.05f;
        magnet->Update(dt);
        const Vector v = shot->motion.velocity;
        if (!c.bent) {
            // Out of range, x and z keep their values.
            EXPECT_EQ(v.z, before.z);
            EXPECT_EQ(v.x, before.x);
            continue;
        }
        // The gain is shotForce over distance plus shotForceGain, with 0.0001 under the root to
        // guard d=0. For d=6: 100/6 + 10 ≈ 26.67, which makes the x target 26.67 × 6 = 160.
        const float d = Length(c.offset);
        const float k = 100.0f / std::sqrt(d * d + 0.0001f) + 10.0f;
        // Velocity moves a dt fraction of the way from its old value toward the gain times the
        // offset, at the shotDrag rate of 1. The z target is 0 because no case is offset in z.
        EXPECT_NEAR(v.x, before.x + (k * c.offset.x - before.x) * dt, 1e-3f);
        EXPECT_NEAR(v.y, before.y + (k * c.offset.y - before.y) * dt, 1e-3f);
        EXPECT_NEAR(v.z, before.z + (-before.z) * dt, 1e-3f);
        // Speed and its inverse are recomputed to match the new velocity.
        EXPECT_FLOAT_EQ(shot->motion.speed, Length(v));
        EXPECT_FLOAT_EQ(shot->motion.invSpeed, 1.0f / Length(v));
        // Removed so the next case's update sees only its own shot.
        shot->Remove();
    }
}

// ---- the day wrecker ------------------------------------------------------------------------

TEST_F(DeployTest, TheLaunchersContactIsIgnoredWhileRisingAndAnyOtherBringsItDown) {
    Install();
    // The launcher at x=30 and the other tank at x=60, both apart from the wrecker at the origin.
    GameObject* launcher = BuildAt<GameObject>("avtank", {30, kGround + 1, 0});
    GameObject* other = BuildAt<GameObject>("avtank", {60, kGround + 1, 0});
    ASSERT_NE(launcher, nullptr);
    ASSERT_NE(other, nullptr);
    // While rising, contact from the launcher is refused and the wrecker stays in flight. Contact
    // from anyone else, or from the launcher once no longer rising, is accepted and clears the
    // in-flight flag.
    struct Case {
        uint32_t flags;
        bool fromLauncher;
        bool accepted;
        bool stillUp;
    } cases[] = {
        {kPowerUpInFlight | kPowerUpRising, true, false, true},
        {kPowerUpInFlight | kPowerUpRising, false, true, false},
        {kPowerUpInFlight, true, true, false},
        {kPowerUpInFlight, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << c.fromLauncher);
        auto* wrecker = BuildAt<DayWrecker>("apwrck", {0, kGround + 5, 0});
        ASSERT_NE(wrecker, nullptr);
        // The flags are set directly to pick the phase of flight.
        wrecker->vehicle->flags = c.flags;
        // The launcher is known only as the wrecker's last attacker.
        wrecker->SetLastAttacker(launcher);
        // A zero contact body; only the return value and the flags are checked.
        CollisionBody contact{};
        GameObject* touching = c.fromLauncher ? launcher : other;
        EXPECT_EQ(wrecker->OnContact(touching->entity, &contact, nullptr), c.accepted);
        EXPECT_EQ((wrecker->vehicle->flags & kPowerUpInFlight) != 0, c.stillUp);
    }
}

TEST_F(DeployTest, OnceDownTheWreckerScorchesExplodesAndGoes) {
    Install();
    auto* wrecker = BuildAt<DayWrecker>("apwrck", {0, kGround + 1, 0});
    ASSERT_NE(wrecker, nullptr);
    // In flight and no longer rising.
    wrecker->vehicle->flags = kPowerUpInFlight;
    const uint32_t handle = wrecker->GetObjHandle();
    // While in flight, an update leaves the wrecker in place.
    wrecker->Update(0.01f);
    EXPECT_EQ(GameObject::FromHandleRaw(handle), wrecker) << "in flight it is a power-up";
    EXPECT_TRUE(Explosion_LiveList().empty());
    // Cleared flags mean it has come down.
    wrecker->vehicle->flags = 0;
    const size_t listed = GameObject_List().size();
    wrecker->Update(0.01f);
    // The update releases the entity, but the object is gone only after the purge, so the handle
    // check comes after it.
    Classfnc_Purge();  // the released entity's record goes, and the wrecker with it
    EXPECT_EQ(GameObject::FromHandleRaw(handle), nullptr);
    EXPECT_EQ(GameObject_List().size(), listed - 1);
    ASSERT_EQ(Explosion_LiveList().size(), 1u);
    // Coming down uses the class's own xwreck explosion.
    EXPECT_STREQ(Explosion_LiveList().front()->explosionClass->nameText, "xwreck");
}

TEST_F(DeployTest, AWreckerShotDownFlashesByNearnessAndThrowsSparks) {
    Install();
    // The mission setup is paired with MissionEnd and MissionCleanup in TearDown.
    Explosion_Manager().MissionSetup();
    // The spark count below is checked with this setting on.
    Game_Settings().flags = kSettingsRichExplosions;
    // Any non-null address works as the view: the hooks only pass it along and never read through
    // it.
    static RenderView* const kView = reinterpret_cast<RenderView*>(&g_calls);
    Seam_Render().mainView = [] { return kView; };
    // The depth is 40 minus the sphere centre's x. With the wrecker at x=0 that gives 40.
    Seam_Render().sphereViewDepth = [](const RenderView*, const float c[3], float, float* depth) {
        *depth = 40.0f - c[0];
        return true;
    };
    auto* wrecker = BuildAt<DayWrecker>("apwrck", {0, kGround + 1, 0});
    ASSERT_NE(wrecker, nullptr);
    wrecker->vehicle->flags = kPowerUpInFlight;
    const float r = wrecker->radius;
    const int sparksBefore = Particle_Effect().Count();
    wrecker->Explode();
    ASSERT_EQ(g_calls.tint.size(), 1u);
    // The tint is the square of 3r over the depth. For example, r=2 at depth 40 gives 0.15² =
    // 0.0225.
    const float k = 3.0f * r / 40.0f;
    EXPECT_FLOAT_EQ(g_calls.tint[0], k * k);
    // Ten sparks per unit of radius, truncated to an integer.
    EXPECT_EQ(Particle_Effect().Count() - sparksBefore, static_cast<int>(r * 10.0f));
    ASSERT_EQ(Explosion_LiveList().size(), 1u);
    // Shot down while still in flight, it uses the standard building explosion rather than xwreck.
    EXPECT_EQ(Explosion_LiveList().front()->explosionClass, Explosion_Manager().stdExplosionBld);
}

// ---- the dispenser --------------------------------------------------------------------------

class DispenserTest : public DeployTest {
protected:
    // Installs a dispenser of the named kind with a 0.5-second reload. It hangs the gun on a tank
    // hardpoint one up and two ahead, and mounts it once with zero time so the owner is known
    // before any pull.
    void Arm(const char* dispensed) {
        std::string text, error;
        content::DispenserValues v;
        v.dispense = dispensed;
        v.reloadTime = 0.5f;
        ASSERT_TRUE(content::DispenserDefinitionText(v, &text, &error)) << error;
        Install({{"tdisp.odf", text}});
        owner = BuildAt<GameObject>("avtank", {0, kGround + 3, 0});
        ASSERT_NE(owner, nullptr);
        // An empty tank has left its team, so it is put back on team 1, and made objects can
        // inherit it.
        owner->SetTeam(1);  // an empty craft has left its team
        // The hardpoint is a child of the tank's entity.
        Entity* hardpoint = Entity_New(owner->entity);
        Entity_SetName(hardpoint, "hp_test");
        hardpoint->local.posit = DVector{0.0, 1.0, 2.0};
        auto* cls = dynamic_cast<DispenserClass*>(WeaponClass::Find("tdisp"));
        ASSERT_NE(cls, nullptr);
        gun = dynamic_cast<Dispenser*>(cls->Build(owner->entity, hardpoint));
        ASSERT_NE(gun, nullptr);
        gun->UpdateMount(0.0f);
        ASSERT_EQ(gun->owner, owner);
    }
    // One trigger pull and one frame, mounting before updating. It returns the newest listed
    // object if the list grew, or null if it did not, because new objects are appended at the
    // back.
    GameObject* Pull(float dt = 0.1f) {
        const size_t before = GameObject_List().size();
        gun->PullTrigger();
        gun->UpdateMount(dt);
        gun->Update(dt);
        return GameObject_List().size() > before ? GameObject_List().back() : nullptr;
    }
    GameObject* owner = nullptr;
    Dispenser* gun = nullptr;
};

TEST_F(DispenserTest, StandingKindsGoExactlyAtTheMuzzleOthersAheadWithTheOwnersSpeed) {
    Arm("apmagnet");
    // A plain cast is enough because Arm already checked the type.
    auto* cls = static_cast<DispenserClass*>(gun->weaponClass);
    struct Case {
        const char* cls;
        bool standing;
        // Standing kinds appear exactly at the muzzle and at rest. Others appear one unit ahead
        // along the muzzle's front, moving with the owner's velocity of (3,0,4), whose length is
        // 5.
        bool keepsHeight;  // mines settle on the floor, craft hover over it
    } cases[] = {{"abbunk", true, true},
                 {"scrap", true, true},
                 {"apmagnet", true, false},
                 {"aprepa", false, true},
                 {"avscout", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        // Changing dispenseClass on the class changes what the same gun makes.
        cls->dispenseClass = GameObjectClass::Find(c.cls);
        ASSERT_NE(cls->dispenseClass, nullptr);
        // With the clock at 0 the pull can fire at once.
        gun->shotClock = 0.0;
        // Ammunition is refilled each case, so the cost is measured from full.
        owner->SetAmmo(owner->maxAmmo);
        owner->SetVelocity(Vector{3, 0, 4});
        // An arbitrary handle, checked for being copied to the made object.
        owner->target = 0x1234;
        Matrix muzzle;
        // The muzzle is the gun's local matrix times its mount matrix, taken before the pull.
        Matrix_Multiply(muzzle, gun->entity->local, gun->mountMatrix);
        GameObject* made = Pull();
        ASSERT_NE(made, nullptr);
        const Matrix& at = made->entity->local;
        const double ahead = c.standing ? 0.0 : 1.0;
        EXPECT_NEAR(at.posit.x, muzzle.posit.x + ahead * muzzle.front.x, 1e-4);
        EXPECT_NEAR(at.posit.z, muzzle.posit.z + ahead * muzzle.front.z, 1e-4);
        if (c.keepsHeight) {
            EXPECT_NEAR(at.posit.y, muzzle.posit.y + ahead * muzzle.front.y, 1e-4);
        }
        EXPECT_EQ(Length(made->euler.velocity), c.standing ? 0.0f : 5.0f);
        EXPECT_EQ(made->team, owner->team);
        EXPECT_EQ(made->target, 0x1234u);
        // The owner is recorded as the made object's last attacker.
        EXPECT_EQ(made->lastAttacker, owner->GetObjHandle());
        EXPECT_EQ(g_calls.joined.back(), made) << "joins the mission";
        EXPECT_EQ(g_calls.sounds.back(), "wwgpl.wav/2048");
        EXPECT_EQ(owner->curAmmo, owner->maxAmmo - Dispenser_CostOf(cls->dispenseClass));
        // A negative clock after a shot means the gun is reloading.
        EXPECT_LT(gun->shotClock, 0.0) << "reloading";
    }
}

TEST_F(DispenserTest, AFullSlotRangeOrTooLittleAmmunitionBuildsNothingAndKeepsTheClock) {
    Arm("apmagnet");
    GameObjectClass* magnet = GameObjectClass::Find("apmagnet");
    const int32_t cost = Dispenser_CostOf(magnet);
    ASSERT_GT(cost, 0);

    // Enough ammunition: one magnet and its cost taken.
    owner->SetAmmo(cost * 2);
    // Twice the cost minus one cost leaves exactly one cost.
    ASSERT_NE(Pull(), nullptr);
    EXPECT_EQ(owner->curAmmo, cost);
    // Too little ammunition.
    owner->SetAmmo(cost - 1);
    // Starting at 0, a refused pull shows as the clock rising by dt instead of going negative.
    gun->shotClock = 0.0;
    EXPECT_EQ(Pull(0.1f), nullptr);
    EXPECT_DOUBLE_EQ(gun->shotClock, 0.1f) << "the clock keeps its value";
    EXPECT_EQ(owner->curAmmo, cost - 1);
    // A class with team slots, all taken.
    owner->SetAmmo(cost * 4);
    // Slots 80 and 81 are made the class's whole range, and both are filled with the owner.
    magnet->teamSlotFirst = 80;
    magnet->teamSlotLast = 81;
    TeamRecord* team = TeamRecord::Get(owner->team);
    ASSERT_NE(team, nullptr) << owner->team;
    team->SetSlot(80, owner);
    team->SetSlot(81, owner);
    EXPECT_EQ(Pull(0.1f), nullptr);
    // A second refusal keeps counting up: 0.1 becomes 0.2.
    EXPECT_NEAR(gun->shotClock, 0.2, 1e-6);
    team->SetSlot(81, nullptr);
    // Freeing one slot in the range is enough to build.
    EXPECT_NE(Pull(0.1f), nullptr) << "a free slot";
    team->SetSlot(80, nullptr);
    // Both ends set to -1 before the clock checks below.
    magnet->teamSlotFirst = magnet->teamSlotLast = -1;
    // Released, a positive clock drops to 0; a reloading one keeps counting.
    gun->shotClock = 0.3;
    // Without a trigger pull, Update alone drops a positive 0.3 to 0 instead of raising it to 0.4.
    gun->Update(0.1f);
    EXPECT_EQ(gun->shotClock, 0.0);
    gun->shotClock = -0.3;
    gun->Update(0.1f);
    // -0.3 + 0.1 = -0.2, still reloading.
    EXPECT_NEAR(gun->shotClock, -0.2, 1e-6);
    EXPECT_FALSE(gun->IsLoaded());
}

TEST_F(DispenserTest, WithThePoolFullNoRoundIsMadeNothingIsSpentAndTheClockWaits) {
    Arm("apmagnet");
    const int32_t cost = Dispenser_CostOf(GameObjectClass::Find("apmagnet"));
    ASSERT_GT(cost, 0);
    owner->SetAmmo(cost * 2);
    Clock_SetTime(3.0f);
    std::vector<void*> filler;
    while (GameObject_PoolFreeCount() > 0) filler.push_back(GameObject_PoolAlloc(8));
    // Capture starts after the pool is filled, so only the refused pull's message is counted.
    TraceCapture trace;
    gun->shotClock = 0.0;
    EXPECT_EQ(Pull(0.1f), nullptr);
    // Nothing is spent when nothing is made.
    EXPECT_EQ(owner->curAmmo, cost * 2);
    EXPECT_NEAR(gun->shotClock, 0.1, 1e-6) << "the clock keeps its value";
    // Exactly one message, naming the class that could not be made.
    EXPECT_EQ(trace.Count("object pool full: apmagnet not made"), 1) << trace.All();
    // A single freed slot is enough for one magnet.
    GameObject_PoolFree(filler.back());
    filler.pop_back();
    EXPECT_NE(Pull(0.1f), nullptr) << "made once a slot is free";
    EXPECT_EQ(owner->curAmmo, cost);
    // The remaining allocations are returned before TearDown.
    for (void* slot : filler) GameObject_PoolFree(slot);
}

TEST_F(DispenserTest, InANetworkGameOnlyTheOwnersMachineBuildsAndRegisters) {
    Arm("apmagnet");
    // A network game with the owner local: the object is made and registered.
    g_calls.network = true;
    GameObject* made = Pull();
    ASSERT_NE(made, nullptr);
    ASSERT_FALSE(g_calls.registered.empty());
    EXPECT_EQ(g_calls.registered.back(), made);
    // With a remote owner this machine makes nothing, yet the clock still goes into reload.
    owner->ownership = kNetOwnedRemote;
    gun->shotClock = 0.0;
    EXPECT_EQ(Pull(), nullptr);
    EXPECT_LT(gun->shotClock, 0.0) << "the owner's machine builds it; this one reloads";
}

// ---- mines that guard an area ---------------------------------------------------------------

struct MarkedCircle {
    // One pathGridMarkCircle call: centre x and z, radius, team, and whether it marks or clears.
    float x, z, radius;
    int team;
    bool add;
};
// Globals because the hooks installed in SetUp are captureless lambdas.
std::vector<MarkedCircle> g_circles;
// The answer the allyInLineOfFire hook gives.
bool g_allyInFireCone = false;
// The squared-range argument of each allyInLineOfFire call, so tests can count the calls.
std::vector<float> g_lineOfFireRanges;

class GuardMineTest : public DeployTest {
protected:
    void SetUp() override {
        DeployTest::SetUp();
        g_circles.clear();
        g_allyInFireCone = false;
        g_lineOfFireRanges.clear();
        Seam_Ai().pathGridMarkCircle = [](float x, float z, float r, int team, bool add) {
            g_circles.push_back({x, z, r, team, add});
        };
        // Every call is counted; the third argument is ignored.
        Seam_Ai().allyInLineOfFire = [](GameObject*, float range2, float) {
            g_lineOfFireRanges.push_back(range2);
            return g_allyInFireCone;
        };
    }
    // Installs three classes. The proximity mine has a trigger range of 10, a half-second search
    // period and the xprox blast. The weapon mine has a range of 30, a depth weight of 10 and a
    // cannon. A plain mine serves as passer-by and target. needClearShot of -1 keeps the default
    // and 0 turns it off.
    void InstallGuards(int needClearShot = -1) {
        content::MineValues prox;
        prox.label = "proximity";
        prox.geometry = "gvscrap";
        prox.triggerRange = 10.0f;
        prox.searchPeriod = 0.5f;
        prox.blast = "xprox";
        content::MineValues wmine;
        wmine.label = "weaponmine";
        wmine.geometry = "gvscrap";
        wmine.triggerRange = 30.0f;
        wmine.depthWeight = 10.0f;
        wmine.weapon = "wcannon";
        wmine.needClearShot = needClearShot;
        content::MineValues plain;
        plain.geometry = "gvscrap";
        Install({{"tprox.odf", MineFile(prox)}, {"twmine.odf", MineFile(wmine)}, {"tmine.odf", MineFile(plain)}});
    }
    // A mine placed in the world joins its team as the placing code makes it.
    template <class Kind>
    Kind* Placed(const char* name, const Vector& at, int32_t team) {
        // The team is set again after the build, and this join is what marks the trigger circle.
        Kind* m = BuildAt<Kind>(name, at, team);
        if (m) m->SetTeam(team);
        return m;
    }
    // A passer-by: a plain mine of the team at the spot, moving with the velocity.
    Mine* Passer(const Vector& at, const Vector& velocity, int32_t team) {
        Mine* m = Placed<Mine>("tmine", at, team);
        // A plain mine does not move on its own here; the velocity only tells the proximity mine
        // which way it is heading.
        if (m) m->euler.velocity = velocity;
        return m;
    }
};

TEST_F(GuardMineTest, TheKindsAreGuardingMinesThatNeverExpire) {
    InstallGuards();
    auto* prox = dynamic_cast<ProximityMineClass*>(GameObjectClass_FindPrototype("proximity"));
    auto* wmine = dynamic_cast<WeaponMineClass*>(GameObjectClass_FindPrototype("weaponmine"));
    ASSERT_NE(prox, nullptr);
    ASSERT_NE(wmine, nullptr);
    EXPECT_EQ(prox->health, 150);
    EXPECT_EQ(wmine->health, 1000);
    // Guarding mines carry a lifetime of at least 1e29, which they never reach.
    EXPECT_GE(prox->lifetime, 1e29f);
    EXPECT_GE(wmine->lifetime, 1e29f);
    auto* tprox = dynamic_cast<ProximityMineClass*>(GameObjectClass::Find("tprox"));
    ASSERT_NE(tprox, nullptr);
    EXPECT_FLOAT_EQ(tprox->triggerRange, 10.0f);
    EXPECT_FLOAT_EQ(tprox->searchPeriod, 0.5f);
    EXPECT_NE(tprox->blastClass, nullptr);
    auto* twmine = dynamic_cast<WeaponMineClass*>(GameObjectClass::Find("twmine"));
    ASSERT_NE(twmine, nullptr);
    EXPECT_NE(twmine->mineWeapon, nullptr);
    // -1 kept the default, which is true for a cannon.
    EXPECT_TRUE(twmine->needClearShot) << "a cannon needs a clear shot unless told otherwise";
}

TEST_F(GuardMineTest, AProximityMineGoesOffOnlyForSomeoneLeavingWithNoAllyNear) {
    InstallGuards();
    struct Passing {
        Vector at, velocity;
        int32_t team;
    };
    // The rule the cases trace: an enemy within the trigger range of 10 whose velocity points away
    // sets the mine off. Approaching or standing still does not, and at 12 it is out of range. An
    // ally 4 away holds the mine; one 15 away does not.
    struct Case {
        const char* name;
        std::vector<Passing> passers;
        bool triggers;
    } cases[] = {
        {"nobody near", {}, false},
        {"an enemy leaving", {{{5, kGround, 0}, {3, 0, 0}, 2}}, true},
        {"an enemy approaching", {{{5, kGround, 0}, {-3, 0, 0}, 2}}, false},
        {"an enemy standing", {{{5, kGround, 0}, {0, 0, 0}, 2}}, false},
        {"an enemy leaving out of range", {{{12, kGround, 0}, {3, 0, 0}, 2}}, false},
        {"an ally near holds it while an enemy leaves",
         {{{5, kGround, 0}, {3, 0, 0}, 2}, {{0, kGround, 4}, {0, 0, 0}, 1}}, false},
        {"an ally out of range does not", {{{5, kGround, 0}, {3, 0, 0}, 2}, {{0, kGround, 15}, {0, 0, 0}, 1}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mine is on team 1 at the origin.
        ProximityMine* mine = Placed<ProximityMine>("tprox", {0, kGround + 1, 0}, 1);
        ASSERT_NE(mine, nullptr);
        std::vector<Mine*> passers;
        for (const Passing& p : c.passers) passers.push_back(Passer(p.at, p.velocity, p.team));
        // Within the first period nothing is searched.
        mine->Update(0.4f);
        EXPECT_EQ(mine->entity->flags & kMineDeadFlags, 0u);
        // SearchTriggers answers directly, without waiting for the timer.
        EXPECT_EQ(mine->SearchTriggers(), c.triggers) << "the mine on its own team does not hold itself";
        // 0.6 seconds in all passes the period. The timer goes from 0.1 to -0.1, the search runs,
        // and a period is added to give 0.4.
        mine->Update(0.2f);
        EXPECT_NEAR(mine->searchTimer, 0.4f, 1e-5f) << "the next search is a period on";
        EXPECT_EQ((mine->entity->flags & kMineDeadFlags) == kMineDeadFlags, c.triggers);
        if (c.triggers) {
            // A triggered mine sits at the terrain height under the origin.
            EXPECT_FLOAT_EQ(static_cast<float>(mine->entity->local.posit.y), Terrain_GetHeight(0, 0));
            mine->Update(0.1f);  // a dead mine goes
        } else {
            // A mine that did not go off is torn down directly.
            mine->TearDown();
        }
        // Passers are removed so the next case sees only its own.
        for (Mine* p : passers) p->TearDown();
    }
}

TEST_F(GuardMineTest, ATriggeredMineIsRegisteredInANetworkGame) {
    InstallGuards();
    for (bool network : {false, true}) {
        g_calls.registered.clear();
        g_calls.network = network;
        ProximityMine* mine = Placed<ProximityMine>("tprox", {0, kGround + 1, 0}, 1);
        // An enemy leaving, though Trigger is called directly anyway.
        Mine* enemy = Passer({3, kGround, 0}, {2, 0, 0}, 2);
        ASSERT_NE(mine, nullptr);
        mine->Trigger();
        EXPECT_EQ(mine->entity->flags & kMineDeadFlags, kMineDeadFlags);
        // Registered once, and only in a network game.
        EXPECT_EQ(g_calls.registered.size(), network ? 1u : 0u);
        mine->TearDown();
        enemy->TearDown();
    }
}

TEST_F(GuardMineTest, TheSearchTimerIsSavedFirstAndOlderLoadsStaggerIt) {
    InstallGuards();
    ProximityMine* saved = Placed<ProximityMine>("tprox", {0, kGround + 1, 0}, 1);
    ASSERT_NE(saved, nullptr);
    saved->searchTimer = 0.125f;
    bool ok = false;
    const std::string bytes = CaptureFields(false, [&](FILE* f) { return saved->Save(f); }, &ok);
    ASSERT_TRUE(ok);
    // The search timer comes first, ahead of the Mine fields that begin with lifeTimer.
    EXPECT_EQ(bytes.find("searchTimer"), 0u) << "before the mine's fields";
    EXPECT_LT(bytes.find("searchTimer"), bytes.find("lifeTimer"));
    {
        FieldReadScope scope(bytes, false, 1038);
        ProximityMine* loaded = Placed<ProximityMine>("tprox", {5, kGround + 1, 0}, 1);
        EXPECT_TRUE(loaded->Load());
        EXPECT_EQ(scope.Offset(), scope.Size()) << "every field read";
        EXPECT_FLOAT_EQ(loaded->searchTimer, 0.125f);
        loaded->TearDown();
    }
    // The Building fields alone, without either timer: the layout of an older save.
    const std::string mineOnly = CaptureFields(false, [&](FILE* f) { return saved->Building::Save(f); });
    for (bool network : {true, false}) {
        SCOPED_TRACE(network ? "network game" : "single game");
        g_calls.network = network;
        // Twenty mines, so handles vary across loads.
        for (int i = 0; i < 20; ++i) {
            ProximityMine* loaded = Placed<ProximityMine>("tprox", {5, kGround + 1, 0}, 1);
            // Set to a value no load should leave, so every check proves the load set it.
            loaded->searchTimer = -7.0f;
            FieldReadScope scope(mineOnly, false, 1037);
            EXPECT_TRUE(loaded->Load());
            if (network) {
                // In a network game the timer comes from the handle, (handle mod 16) times the
                // period over 15, so every machine gets the same value. Handle mod 16 of 3, for
                // example, gives 0.1.
                EXPECT_FLOAT_EQ(loaded->searchTimer, static_cast<float>(loaded->GetObjHandle() % 16) * 0.5f / 15.0f);
            } else {
                // In a single game any value within one period is accepted.
                EXPECT_GE(loaded->searchTimer, 0.0f);
                EXPECT_LE(loaded->searchTimer, 0.5f);
            }
            loaded->TearDown();
        }
    }
    saved->TearDown();
}

TEST_F(GuardMineTest, JoiningATeamMarksTheTriggerCircleAndLeavingClearsIt) {
    InstallGuards();
    for (const char* name : {"tprox", "twmine"}) {
        SCOPED_TRACE(name);
        g_circles.clear();
        // A team-2 mine at (7, -3).
        Mine* mine = Placed<Mine>(name, {7, kGround + 1, -3}, 2);
        ASSERT_NE(mine, nullptr);
        ASSERT_EQ(g_circles.size(), 1u);
        // The circle's radius is the trigger range of each kind.
        const float range = std::string(name) == "tprox" ? 10.0f : 30.0f;
        EXPECT_FLOAT_EQ(g_circles[0].x, 7.0f);
        EXPECT_FLOAT_EQ(g_circles[0].z, -3.0f);
        EXPECT_FLOAT_EQ(g_circles[0].radius, range);
        EXPECT_EQ(g_circles[0].team, 2);
        EXPECT_TRUE(g_circles[0].add);
        // Leaving the team clears a circle with the same radius and team.
        mine->LeaveTeam();
        ASSERT_EQ(g_circles.size(), 2u);
        EXPECT_FLOAT_EQ(g_circles[1].radius, range);
        EXPECT_EQ(g_circles[1].team, 2);
        EXPECT_FALSE(g_circles[1].add);
        mine->TearDown();
    }
}

TEST_F(GuardMineTest, DepthCountsTenfoldSoTheMineReachesOneInRootTenAsFarAlongZ) {
    const float range = 30.0f;
    // 30 / √10 ≈ 9.487.
    const float along = range / std::sqrt(10.0f);
    // x and y count at weight 1, while z is scaled: 10 × 9.487² ≈ 900, the same as 30².
    EXPECT_NEAR(WeaponMine::WeightedDistanceSq({range, 0, 0}, 10.0f), range * range, 1e-3f);
    EXPECT_NEAR(WeaponMine::WeightedDistanceSq({0, range, 0}, 10.0f), range * range, 1e-3f);
    EXPECT_NEAR(WeaponMine::WeightedDistanceSq({0, 0, along}, 10.0f), range * range, 1e-2f);
    // At weight 1 it is the plain square: 1 + 4 + 9 = 14.
    EXPECT_NEAR(WeaponMine::WeightedDistanceSq({1, 2, 3}, 1.0f), 14.0f, 1e-5f);
}

TEST_F(GuardMineTest, AWeaponMineAimsAtTheNearestEnemyItMayShoot) {
    struct Case {
        const char* name;
        Vector enemyAt;
        int32_t enemyTeam;
        int needClearShot;
        bool allyInCone;
        // Along z the weighted square is 10 × 9² = 810, inside 900, but 10 × 12² = 1440 falls
        // outside.
        bool targets, fires;
    } cases[] = {
        {"an enemy within range along x", {25, kGround + 1, 0}, 2, -1, false, true, true},
        {"along z it reaches a tenth of the square", {0, kGround + 1, 9}, 2, -1, false, true, true},
        {"too far along z", {0, kGround + 1, 12}, 2, -1, false, false, false},
        {"an ally is never a target", {10, kGround + 1, 0}, 1, -1, false, false, false},
        {"a friend in the fire cone holds the trigger", {25, kGround + 1, 0}, 2, -1, true, true, false},
        {"without a clear shot the fire cone is not asked", {25, kGround + 1, 0}, 2, 0, true, true, true},
        // Below the surface the ray to it meets the ground first.
        {"the ground between rejects it under a clear shot", {25, kGround - 5, 0}, 2, -1, false, false, false},
        {"without a clear shot the ground does not matter", {25, kGround - 5, 0}, 2, 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The world is rebuilt for each case because InstallGuards takes that case's
        // needClearShot.
        TearDown();
        SetUp();
        InstallGuards(c.needClearShot);
        g_allyInFireCone = c.allyInCone;
        // The rays walk the cells of a 1280 m map.
        TerrainBounds.minX = TerrainBounds.minZ = 0;
        TerrainBounds.maxX = TerrainBounds.maxZ = 127;
        // Away from the map's corner, where the terrain has no surface.
        const float bx = 200.0f, bz = 200.0f;
        WeaponMine* mine = Placed<WeaponMine>("twmine", {bx, kGround + 1, bz}, 1);
        ASSERT_NE(mine, nullptr);
        ASSERT_NE(mine->weapon, nullptr);
        ASSERT_NE(mine->hardpoints, nullptr);
        EXPECT_EQ(mine->hardpoints->weapons[0], mine->weapon);
        EXPECT_EQ(mine->hardpoints->selected & 1u, 1u);
        // Built at the origin and then moved, because building would settle it onto a floor.
        Mine* other = Placed<Mine>("tmine", {0, 0, 0}, c.enemyTeam);
        ASSERT_NE(other, nullptr);
        // The passer stands where the case puts it, floor or not.
        other->SetPosition(Vector{bx + c.enemyAt.x, c.enemyAt.y, bz + c.enemyAt.z});
        // The weapon draws on the mine's ammunition.
        EXPECT_FALSE(mine->weapon->CanFire()) << "no ammunition yet";
        mine->curAmmo = 1000;
        ASSERT_TRUE(mine->weapon->CanFire());
        // One update searches, picks a target and sets the trigger.
        mine->Update(0.01f);
        EXPECT_EQ(mine->target != 0, c.targets);
        if (c.targets) {
            EXPECT_EQ(mine->target, other->GetObjHandle());
        }
        EXPECT_EQ(mine->weapon->IsTriggerDown(), c.fires);
        // allyInLineOfFire is asked once, and only when a target is found and a clear shot is
        // required.
        EXPECT_EQ(g_lineOfFireRanges.size(), (c.targets && c.needClearShot != 0) ? 1u : 0u);
        other->TearDown();
        // Its death is a building's: the weapon goes first, then the mine is torn down with it.
        const uint32_t handle = mine->GetObjHandle();
        // After Explode the handle no longer resolves.
        mine->Explode();
        EXPECT_EQ(GameObject::FromHandle(handle), nullptr);
    }
}

}  // namespace
