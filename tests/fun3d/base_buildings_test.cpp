// The base map's buildings built from their own definitions and models: the barracks' cadence,
// scrap pieces scattered round a point, the drop-off table's limit, spawn points in a network
// game, an unknown class name, the looping animations after a load, the temporary-building
// flag in mission files and saved games, and what the sample rounds take off a building.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Objkr/animobj.h"
#include "Objkr/classfnc.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terramap.h"
#include "Terrain/terrheight.h"
#include "class_fixture.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/fieldarchive.h"
#include "core/savegame.h"
#include "core/shake.h"
#include "core/seams/ai.h"
#include "core/seams/net.h"
#include "core/seams/objects.h"
#include "fun3d/building.h"
#include "fun3d/buildingkinds.h"
#include "fun3d/spawnlist.h"
#include "fun3d/framepasses.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectseam.h"
#include "fun3d/scrap.h"
#include "platform/random.h"
#include "support/field_stream.h"
#include "support/trace_capture.h"
#include "terrain_writer.h"
#include "support/flat_ground.h"
#include "weapons/explosion.h"
#include "weapons/ordnance.h"
#include "weapons/weaponsinstall.h"

namespace {

constexpr float kGround = 30.0f;

struct Calls {
    int missionObjects = 0;
    bool network = false;
    bool teamCanUse = true;
};
Calls g_calls;

class BaseBuildingsTest : public ClassFixture {
protected:
    void SetUp() override {
        ClassFixture::SetUp();
        InstallWorld(Terrain());
        ASSERT_NO_FATAL_FAILURE(LoadFlatGround());
        GameObject_InstallClassFunctions();
        // As the game starts: an entity entered in the table finds its model's animations.
        AnimObj_Init();
        Random_Seed(4242);
        Random_FillTable();
        Clock_SetTime(100.0f);
        g_calls = Calls{};
        Seam_Net().isNetworkGame = [] { return g_calls.network; };
        Seam_Net().registerObject = [](NetObject*) {};
        Seam_Ai().missionAddObject = [](GameObject*) { ++g_calls.missionObjects; };
        Seam_Ai().teamCanUseObject = [](int32_t, GameObject*) { return g_calls.teamCanUse; };
    }
    void TearDown() override {
        GameObject_FreeGrid();
        Scrap_Reset();
        ClassFixture::TearDown();
        Terrain_FreeAll();
        Terrain_ClearEntityList();
        Terrain_SetFileName("");
    }

    static std::vector<content::ArchiveRecord> Terrain() {
        return FlatGroundRecords(kGround);
    }
    // An object of the named class on the ground at (x, z).
    GameObject* Make(const char* name, int32_t team, double x = 640.0, double z = 640.0) {
        GameObjectClass* cls = GameObjectClass::Find(name);
        EXPECT_NE(cls, nullptr) << name;
        if (!cls) return nullptr;
        Matrix m = kIdentityMatrix;
        m.posit = DVector{x, kGround, z};
        GameObject* object = GameObjectClass::Build(cls, m, team, false, 0, nullptr);
        EXPECT_NE(object, nullptr) << name;
        // As a mission's objects join their team when it starts.
        if (object) object->SetTeam(team);
        return object;
    }
    static bool Listed(const GameObject* object) {
        const auto& list = GameObject_List();
        return std::find(list.begin(), list.end(), object) != list.end();
    }
    static int Count(const char* name) {
        int n = 0;
        for (GameObject* o : GameObject_List())
            if (o->objClass && std::string(o->objClass->defName, strnlen(o->objClass->defName, kClassNameSize)) == name) ++n;
        return n;
    }
};

// A barracks looks every 5 s for empty craft its team could man near it and sends a pilot out
// while fewer are on foot than there are such craft, as long as its team has a pilot.
TEST_F(BaseBuildingsTest, TheBarracksSendsAPilotAtMostEveryFiveSecondsWhileItsTeamHasOne) {
    auto* barracks = dynamic_cast<Barracks*>(Make("abbarr", 1));
    ASSERT_NE(barracks, nullptr);
    TeamRecord* team = TeamRecord::Get(1);
    ASSERT_EQ(team->GetPilots(), 10) << "the class's bonus on joining";
    // Two empty tanks within reach: room for two pilots on foot.
    GameObject* empty1 = Make("avtank", 1, 660.0, 640.0);
    GameObject* empty2 = Make("avtank", 1, 640.0, 670.0);
    ASSERT_TRUE(empty1 && empty2);
    GameObject_CreateGrid();
    const struct {
        float time;
        int32_t pilots;  // the team's pilots before the step
        bool usable;     // what the AI says of the craft
        int sent;        // pilots sent so far
    } steps[] = {
        {100.0f, 10, true, 1},   // the first look
        {101.0f, 10, true, 1},   // not again within 5 s
        {104.9f, 10, true, 1},
        {105.0f, 10, true, 2},   // 5 s on
        {110.0f, 0, true, 2},    // the team has no pilot left
        {115.0f, 10, false, 2},  // the craft are not the team's to use
        {120.0f, 10, true, 3},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.time);
        Clock_SetTime(s.time);
        team->AddPilots(s.pilots - team->GetPilots());
        ASSERT_EQ(team->GetPilots(), s.pilots);
        g_calls.teamCanUse = s.usable;
        barracks->Update(1.0f / 30.0f);
        EXPECT_EQ(g_calls.missionObjects, s.sent);
        EXPECT_EQ(Count("aspilo"), s.sent) << "an american barracks sends american pilots";
    }
}

TEST_F(BaseBuildingsTest, TenScrapPiecesLandWithinTenRootTenOfTheCentre) {
    Scrap_FindClasses();
    for (int i = 0; i < 3; ++i) ASSERT_NE(Scrap_Class(i), nullptr) << i;
    const Vector centre{640.0f, kGround, 640.0f};
    EXPECT_EQ(Scrap_Spawn(centre, 10), 10);
    ASSERT_EQ(ScrapList().size(), 10u);
    const float reach = 10.0f * std::sqrt(10.0f);
    float widest = 0.0f;
    for (Scrap* piece : ScrapList()) {
        const Vector p = piece->GetPosition();
        EXPECT_LE(std::fabs(p.x - centre.x), reach);
        EXPECT_LE(std::fabs(p.z - centre.z), reach);
        EXPECT_NEAR(p.y, kGround, 0.5f) << "on the floor";
        widest = std::max({widest, std::fabs(p.x - centre.x), std::fabs(p.z - centre.z)});
    }
    EXPECT_GT(widest, 10.0f) << "scattered, not heaped";
}

TEST_F(BaseBuildingsTest, ScrapThatFindsNoSlotIsNotMadeAndThePiecesThatFitLand) {
    Scrap_FindClasses();
    Clock_SetTime(5.0f);
    std::vector<void*> filler;
    while (GameObject_PoolFreeCount() > 4) filler.push_back(GameObject_PoolAlloc(8));
    TraceCapture trace;
    const Vector centre{640.0f, kGround, 640.0f};
    EXPECT_EQ(Scrap_Spawn(centre, 10), 4);
    EXPECT_EQ(ScrapList().size(), 4u);
    EXPECT_EQ(GameObject_NotMadeCount(), 6);
    EXPECT_EQ(trace.Count("object pool full: npscr"), 1) << "one line for the six: " << trace.All();
    for (void* slot : filler) GameObject_PoolFree(slot);
}

TEST_F(BaseBuildingsTest, TheTwentyFirstDropoffIsNotEnteredInTheTable) {
    DropoffTable_Clear();
    std::vector<GameObject*> dropoffs;
    for (int i = 0; i < 21; ++i) dropoffs.push_back(Make("npdrop", 1, 600.0 + 2.0 * i, 640.0));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(DropoffTable_Get(i), dropoffs[size_t(i)]) << i;
        EXPECT_EQ(DropoffTable_FindIndex(dropoffs[size_t(i)]), i);
    }
    EXPECT_EQ(DropoffTable_FindIndex(dropoffs[20]), -1);
    // Releasing an entry tears its drop-off down; one destroyed before the release is not torn
    // down a second time (its entity would be freed twice; the sanitizer watches).
    DropoffTable_Release(3);
    dropoffs[7]->TearDown();
    DropoffTable_Release(7);
    Classfnc_Purge();
    EXPECT_FALSE(Listed(dropoffs[3]));
    EXPECT_FALSE(Listed(dropoffs[7]));
    EXPECT_EQ(DropoffTable_Get(3), nullptr);
    EXPECT_EQ(DropoffTable_Get(7), nullptr);
    // A freed entry takes the next drop-off made.
    GameObject* next = Make("npdrop", 1, 700.0, 700.0);
    EXPECT_EQ(DropoffTable_Get(3), next);
}

TEST_F(BaseBuildingsTest, ASpawnPointLeavesTheLiveListOnlyInANetworkGame) {
    const struct {
        bool network;
        bool listed;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.network);
        g_calls.network = c.network;
        SpawnList_Reset();
        GameObject* point = Make("mbspwn", 0, 300.0, 420.0);
        ASSERT_NE(point, nullptr);
        EXPECT_NE(dynamic_cast<SpawnPoint*>(point), nullptr);
        EXPECT_EQ(Listed(point), c.listed);
        // A network game's point is a place in the spawn list at the object, until it goes.
        ASSERT_EQ(SpawnList_Count(), c.network ? 1 : 0);
        if (c.network) {
            EXPECT_FLOAT_EQ(SpawnList_At(0)->GetPosition().x, 300.0f);
            EXPECT_FLOAT_EQ(SpawnList_At(0)->GetPosition().z, 420.0f);
            SpawnClaimant player;
            SpawnList_At(0)->SetClaimant(&player);
            delete point;
            EXPECT_EQ(SpawnList_Count(), 0);
            EXPECT_EQ(player.spawnPoint, nullptr);
        }
    }
}

TEST_F(BaseBuildingsTest, AnUnknownClassNameGivesAPlainBuildingAndSaysSo) {
    TraceCapture trace;
    Debug_SetOutputMode(kDebugOutDebugger);
    Entity* root = NewRoot(1);
    root->type = kTypeBuilding;
    root->classData = Building_NewEntityRecord();
    std::memcpy(root->name, "nosuchbd", 8);
    Building::Init(root);
    auto* building = dynamic_cast<Building*>(static_cast<GameObject*>(root->owner));
    ASSERT_NE(building, nullptr);
    EXPECT_EQ(building->objClass, GameObjectClass_FindPrototype("m4qbuilding"));
    EXPECT_EQ(trace.Count("Building::Init - bad building class (nosuchbd)"), 1) << trace.All();
    // A known one is built from its class, without a word.
    Entity* known = NewRoot(1);
    known->type = kTypeBuilding;
    known->classData = Building_NewEntityRecord();
    std::memcpy(known->name, "absilo\0\0", 8);
    Building::Init(known);
    EXPECT_NE(dynamic_cast<ScrapSilo*>(static_cast<GameObject*>(known->owner)), nullptr);
    EXPECT_EQ(trace.Count("bad building class"), 1);
}

// After a load every power plant and animated building has its looping animation 4 running
// again; one still playing keeps its slot.
TEST_F(BaseBuildingsTest, AfterALoadThePlantsAndAnimatedBuildingsLoopAgain) {
    auto* plant = dynamic_cast<PowerPlant*>(Make("abplnt", 1, 600.0, 600.0));
    auto* pump = dynamic_cast<AnimBuilding*>(Make("mbanim", 0, 700.0, 700.0));
    auto* kept = dynamic_cast<AnimBuilding*>(Make("mbanim", 0, 700.0, 600.0));
    ASSERT_TRUE(plant && pump && kept);
    auto playing = [](int slot) {
        AnimObjSlot* active = nullptr;
        return slot >= 0 && AnimObj_GetActive(slot, &active) == 0 && active && active->state == kAnimPlaying &&
               active->loopsLeft < 0;
    };
    ASSERT_TRUE(playing(plant->animSlot)) << "started as it was built";
    ASSERT_TRUE(playing(pump->animSlot));
    // A load brings the objects back without their animation slots.
    AnimObj_Stop(plant->animSlot);
    plant->animSlot = -1;
    AnimObj_Stop(pump->animSlot);
    const int keptSlot = kept->animSlot;
    ASSERT_FALSE(playing(pump->animSlot));
    GameObjects_InstallSeam();
    ASSERT_NE(Seam_Objects().animBuildingPostLoad, nullptr);
    Seam_Objects().animBuildingPostLoad();
    EXPECT_TRUE(playing(plant->animSlot));
    EXPECT_TRUE(playing(pump->animSlot));
    EXPECT_EQ(kept->animSlot, keptSlot) << "a running loop is left alone";
    EXPECT_TRUE(playing(kept->animSlot));
}

// "tempBuilding" is never written into a mission file (a mission's buildings are permanent) and
// comes back from a saved game.
TEST_F(BaseBuildingsTest, TheTemporaryFlagRoundTripsInSavedGamesAndStaysOutOfMissionFiles) {
    const struct {
        bool missionFile;
        bool written;
        uint8_t loaded;
    } cases[] = {{false, true, 1}, {true, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missionFile);
        auto* from = dynamic_cast<Building*>(Make("absilo", 1, 600.0, 600.0));
        auto* to = dynamic_cast<Building*>(Make("absilo", 1, 700.0, 700.0));
        ASSERT_TRUE(from && to);
        from->tempBuilding = 1;
        to->tempBuilding = c.loaded ? 0 : 1;
        SaveGame_SetMissionFile(c.missionFile);
        bool ok = false;
        const std::string text = CaptureFields(false, [&](FILE* f) { return from->Save(f); }, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(text.find("tempBuilding") != std::string::npos, c.written) << text.substr(0, 200);
        {
            FieldReadScope scope(text, false);
            EXPECT_TRUE(to->Load());
        }
        EXPECT_EQ(to->tempBuilding, c.loaded);
        SaveGame_SetMissionFile(false);
    }
}

// A round that strikes a building bursts in a strike of its own, not in the blast of a building
// dying: each takes off about its own damage and the little its strike adds, so a wave of
// rocket craft wears a base down over minutes instead of razing its tower in seconds.
TEST_F(BaseBuildingsTest, ASampleRoundStrikingABuildingTakesOffAboutItsOwnDamage) {
    Weapons_InstallSeam();
    const char* rounds[] = {"rocket", "rocket3", "missile1", "tracer", "bolt", "charge3", "bullet1"};
    double z = 300.0;
    for (const char* name : rounds) {
        SCOPED_TRACE(name);
        OrdnanceClass* round = OrdnanceClass::Find(name);
        ASSERT_NE(round, nullptr);
        float own = 0.0f;
        for (int32_t d : round->damage) own += static_cast<float>(d);
        ASSERT_GT(own, 0.0f);
        // A tower of its own for each round, well apart from the others.
        GameObject* tower = Make("abcomm", 2, 640.0, z += 80.0);
        ASSERT_NE(tower, nullptr);
        GameObject_CreateGrid();
        const float before = tower->curHealth;
        ASSERT_GT(before, 1000.0f);
        const Vector at = tower->GetPosition();
        // Fired from 30 m west at the tower's middle; no owner, so no difficulty scaling applies.
        round->Build(Matrix_FromPositionDirection(DVector{at.x - 30.0, at.y + 3.0, at.z}, Vector{1.0f, 0.0f, 0.0f}),
                     nullptr);
        for (int frame = 0; frame < 90 && !Ordnance_LiveList().empty(); ++frame) {
            Ordnance_StepAll(1.0f / 30.0f);
            Ordnance_UpdateAll(1.0f / 30.0f);
        }
        EXPECT_TRUE(Ordnance_LiveList().empty());
        const float lost = before - tower->curHealth;
        EXPECT_GE(lost, own) << "the round struck the tower";
        EXPECT_LE(lost, own * 1.5f) << "a strike adds a little, not a dying building's blast";
    }
    Ordnance_DeleteAll();
    Explosion_Manager().MissionEnd();
    Explosion_Manager().MissionCleanup();
    ExplosionClass_FreeAll();
    OrdnanceClass_FreeAll();
}

}  // namespace
