// The glue between the planner and the game: strategic coordinates, random sequences, team data,
// the start on the sample world's maps (bounds, class lists, ids), the records beside units and
// producers, the frame step and the scrap notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Schedule/aip.h"
#include "Schedule/aiteamproc.h"
#include "Schedule/basebuild.h"
#include "Schedule/plannerlog.h"
#include "Schedule/prereq.h"
#include "Schedule/schedglue.h"
#include "Schedule/teamdata.h"
#include "Terrain/terramap.h"
#include "ai/aipath.h"
#include "core/datafile.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "core/seams/net.h"
#include "core/seams/planner.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/producer.h"
#include "fun3d/teamrecord.h"
#include "weapons/bullet.h"
#include "weapons/ordnance.h"
#include "weapons/weapon.h"
#include "mission_writer.h"
#include "support/sample_sim.h"
#include "support/trace_capture.h"
#include "weapons/weaponsinstall.h"

namespace {

// The lines the planner's log writes (with its trace on) when a unit joins or leaves a team it
// leads (the handle written as a signed number), and when the team gains credits.
std::string JoinLine(int team, uint32_t handle) {
    return "AI_UnitAdd Team " + std::to_string(team) + " ptr " + std::to_string(static_cast<int32_t>(handle)) + "\n";
}
std::string LeaveLine(int team, uint32_t handle) {
    return "AI_UnitRemove Team " + std::to_string(team) + " Unit " + std::to_string(static_cast<int32_t>(handle)) + "\n";
}
std::string CreditLine(int team, int32_t credits) {
    return "CreditAdd Team " + std::to_string(team) + " Credits " + std::to_string(credits) + "\n";
}

// How often the team's list of combat units holds the unit of this handle.
long Listed(const AI_Team* team, uint32_t handle) {
    int n = 0;
    for (const UnitRecord* u : LinklistItems<UnitRecord>(team->units)) n += u->handle == handle;
    return n;
}

std::string NameOf(const GameObjectClass* cls) { return std::string(cls->defName, strnlen(cls->defName, 8)); }

// ---- without a world ------------------------------------------------------------------------

TEST(PlannerCoordinates, PositionsRoundHalfToEvenClampAndDivideBy32) {
    ScheduleGlue_SetBounds({1000, 1512, 2000, 2256});
    struct Case {
        float x, z;
        int32_t ux, uz;
    };
    const Case cases[] = {
        {1031.0f, 2031.0f, 0, 0},   // 31 m from the minimum
        {1032.0f, 2032.0f, 1, 1},   // 32 m
        {1031.5f, 2032.5f, 1, 1},   // halves go to even: 1032
        {1032.5f, 2031.5f, 1, 1},   // 1032 and 2032
        {1030.5f, 2030.5f, 0, 0},   // 1030
        {900.0f, 1000.0f, 0, 0},    // below the minimum: the minimum
        {1512.0f, 2256.0f, 15, 7},  // at the maximum: maximum - 1
        {9999.0f, 9999.0f, 15, 7},
        {1511.4f, 2255.4f, 15, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScheduleGlue_ToStrategicX(c.x), c.ux) << c.x;
        EXPECT_EQ(ScheduleGlue_ToStrategicZ(c.z), c.uz) << c.z;
    }
    // A position no arithmetic should have made (NaN) names the minimum's unit, not an undefined one.
    EXPECT_EQ(ScheduleGlue_ToStrategicX(std::nanf("")), 0);
    EXPECT_EQ(ScheduleGlue_ToStrategicZ(-std::nanf("")), 0);
    EXPECT_EQ(ScheduleGlue_FromStrategicX(3), 1096.0f);
    EXPECT_EQ(ScheduleGlue_FromStrategicZ(2), 2064.0f);
    EXPECT_EQ(ScheduleGlue_MapWidth(), 512 >> 5);
    EXPECT_EQ(ScheduleGlue_MapHeight(), 256 >> 5);
}

TEST(PlannerRandom, TheTableStartsWithItsFixedNumbersAndEveryDrawAdvances) {
    for (int sequence : {0, 1}) {
        ScheduleGlue_SetRandomPosition(sequence, 0);
        std::vector<uint32_t> draws;
        for (int i = 0; i < 5; ++i) draws.push_back(ScheduleGlue_Random(sequence, 1000));
        EXPECT_EQ(draws, (std::vector<uint32_t>{111, 0, 110, 110, 0})) << sequence;
    }
    // The two sequences keep their own positions.
    ScheduleGlue_SetRandomPosition(1, 3);
    EXPECT_EQ(ScheduleGlue_RandomPosition(0), 5);
    // n not above 0 answers 0 without the table, and still moves on.
    for (int32_t n : {0, -7}) {
        const int32_t before = ScheduleGlue_RandomPosition(0);
        EXPECT_EQ(ScheduleGlue_Random(0, n), 0u);
        EXPECT_EQ(ScheduleGlue_RandomPosition(0), before + 1);
    }
    // A position outside the table starts again at 0.
    for (int32_t outside : {140, -1, 100000}) {
        ScheduleGlue_SetRandomPosition(0, outside);
        EXPECT_EQ(ScheduleGlue_Random(0, 1000), 111u) << outside;
        EXPECT_EQ(ScheduleGlue_RandomPosition(0), 1);
    }
    // The whole table stays below 2^30 and the last entry is reached before the wrap.
    ScheduleGlue_SetRandomPosition(0, 0);
    for (int i = 0; i < kPlannerRandomTable; ++i) EXPECT_LT(ScheduleGlue_Random(0, 1 << 30), 1u << 30);
    EXPECT_EQ(ScheduleGlue_RandomPosition(0), kPlannerRandomTable);
    EXPECT_EQ(ScheduleGlue_Random(0, 1000), 111u);
}

TEST(PlannerTeamData, RelationsAndScrap) {
    for (int t = 0; t < kPlannerTeams; ++t) TeamData_Setup(t);
    EXPECT_EQ(Team_Relation(2, 2), kRelationSelf);
    EXPECT_EQ(Team_Relation(2, 5), kRelationEnemy);
    EXPECT_EQ(teamdata[3].side, 255);
    Team_SetRelation(3, 3, 9);
    EXPECT_EQ(Team_Relation(3, 3), kRelationSelf) << "a team is always itself";
    Team_SetRelation(3, 4, 2);
    EXPECT_FALSE(Team_MutualRelation(3, 4, 2));
    Team_SetRelation(4, 3, 2);
    EXPECT_TRUE(Team_MutualRelation(3, 4, 2));
    EXPECT_EQ(Team_Relation(8, 1), 0);
    Team_SetScrap(1, -5);
    EXPECT_EQ(teamdata[1].credits, 0);
    Team_AddScrap(1, 30);
    Team_AddScrap(1, -50);
    EXPECT_EQ(teamdata[1].credits, 0);
    Team_CountKill(1, 2);
    Team_CountKill(2, 2);
    EXPECT_EQ(teamdata[1].kills, 1);
    EXPECT_EQ(teamdata[2].kills, 0);
    EXPECT_EQ(teamdata[2].losses, 2);
}

int g_formatted = 0;
TEST(PlannerLogCategories, ALineOfACategoryThatIsOffIsNeverFormatted) {
    g_formatted = 0;
    PlannerLog_SetSink([](uint32_t, const char*) { ++g_formatted; });
    PlannerLog_Set(kPlannerLogErrors);
    PlannerLog_Printf(kPlannerLogBuildOrders, "never %d", 1);
    EXPECT_EQ(g_formatted, 0);
    PlannerLog_Printf(kPlannerLogErrors, "once %d", 1);
    EXPECT_EQ(g_formatted, 1);
}

// The class file is looked for by the map's name; its numbered entries stop at the first gap.
std::vector<std::string> g_asked;
TEST(PlannerClassFile, TheShortNameIsTriedFirstThenTheMapNameAndEntriesStopAtAGap) {
    struct Case {
        const char* map;
        std::vector<std::string> files;  // what exists
        std::vector<std::string> asked;  // the class file names tried, in order
    };
    const Case cases[] = {
        {"longname1", {"b_longna.odf"}, {"b_longna.odf"}},
        {"longname1", {"longname.odf"}, {"b_longna.odf", "longname.odf"}},
        {"base", {}, {"b_base.odf", "base.odf"}},
    };
    static const std::vector<std::string>* present = nullptr;
    for (const Case& c : cases) {
        present = &c.files;
        g_asked.clear();
        DataFile_SetLoader([](const char* name, std::vector<char>* bytes) {
            g_asked.push_back(name);
            if (std::find(present->begin(), present->end(), name) == present->end()) return false;
            const std::string text = "1 = \"classa\"\n2 = \"classb\"\n4 = \"classd\"\n";
            bytes->assign(text.begin(), text.end());
            return true;
        });
        std::strcpy(SaveGame_Globals().terrainName, c.map);
        ScheduleGlue_StartMission();
        std::vector<std::string> classFiles, classes;
        for (const std::string& name : g_asked) {
            if (name.rfind("class", 0) == 0) classes.push_back(name);
            else if (name.find(".odf") != std::string::npos && (name == c.asked.front() || name == c.asked.back()))
                classFiles.push_back(name);
        }
        EXPECT_EQ(classFiles, c.asked) << c.map;
        EXPECT_EQ(ScheduleGlue_ClassFile(), c.files.empty() ? "" : c.files.front()) << c.map;
        if (!c.files.empty()) {
            EXPECT_EQ(classes, (std::vector<std::string>{"classa.odf", "classb.odf"})) << c.map;
        }
        ScheduleGlue_EndMission();
    }
    DataFile_SetLoader(nullptr);
}

// ---- on the sample world --------------------------------------------------------------------

class GlueWorldTest : public testing::Test {
protected:
    void SetUp() override {
        sim_ = std::make_unique<SampleSim>();
        ASSERT_TRUE(sim_->ready()) << sim_->error();
        world_ = std::make_unique<content::HeadlessWorld>(sim_->dir(), sim_->dir());
        ASSERT_TRUE(world_->Ready());
        Weapons_InstallSeam();
        ScheduleGlue_Install();
        ScheduleGlue_SetSlotIndex(0);
    }
    void TearDown() override {
        world_.reset();
        sim_.reset();
    }
    void Load(const char* mission) { ASSERT_TRUE(SaveGame_Load(mission)) << mission; }
    static std::vector<GameObject*> Objects(const char* cls, int team) {
        std::vector<GameObject*> out;
        for (GameObject* o : GameObject_List())
            if (o && NameOf(o->objClass) == cls && (team < 0 || o->team == team)) out.push_back(o);
        return out;
    }
    static int IndexOf(const std::vector<GameObjectClass*>& list, const char* name) {
        for (size_t i = 0; i < list.size(); ++i)
            if (NameOf(list[i]) == name) return static_cast<int>(i);
        return -1;
    }

    std::unique_ptr<SampleSim> sim_;
    std::unique_ptr<content::HeadlessWorld> world_;
};

TEST_F(GlueWorldTest, StartOnTheBaseMapListsTheClassesGivesIdsAndLeadsEveryTeamButTheUsers) {
    Load("base.qmn");
    ASSERT_TRUE(ScheduleGlue_IsRunning());
    EXPECT_EQ(ScheduleGlue_ClassFile(), "b_base.odf");
    const auto& units = ScheduleGlue_UnitClasses();
    const auto& producers = ScheduleGlue_ProducerClasses();
    ASSERT_FALSE(producers.empty());
    // Both recyclers first, the soviet one ahead, whatever the map holds.
    ASSERT_GE(producers.size(), 2u);
    EXPECT_EQ(NameOf(producers[0]), "svrecy");
    EXPECT_EQ(NameOf(producers[1]), "avrecy");
    // Each class once; the recycler's products first, the class file's entries last, in order.
    for (const auto* list : {&units, &producers})
        for (GameObjectClass* cls : *list) EXPECT_EQ(std::count(units.begin(), units.end(), cls) +
                                                         std::count(producers.begin(), producers.end(), cls),
                                                     1) << NameOf(cls);
    // The soviet recycler's scavenger, then the american one's.
    EXPECT_EQ(IndexOf(units, "svscav"), 0);
    EXPECT_EQ(IndexOf(units, "avscav"), 1);
    const int camera = IndexOf(units, "apcamr");
    ASSERT_GE(camera, 0);
    ASSERT_GE(units.size(), 3u);
    // The turret tank and the wingman come with the factory's list; the class file's entries
    // that nothing else names end the list.
    EXPECT_GE(IndexOf(units, "avttank"), 0);
    EXPECT_LT(IndexOf(units, "avwing"), camera) << "named by the factory's list before the class file";
    EXPECT_EQ(NameOf(units[units.size() - 1]), "avhowtz");
    EXPECT_LT(camera, static_cast<int>(units.size()) - 1);
    EXPECT_GE(IndexOf(producers, "avcnst"), 0) << "the rig's list is read";

    // Raw ids from 1: the producers' records first, then the units'; in the table the units come
    // first.
    const auto& buildingTypes = ScheduleGlue_BuildingTypes();
    const auto& unitTypes = ScheduleGlue_UnitTypes();
    ASSERT_EQ(buildingTypes.size(), producers.size());
    ASSERT_EQ(unitTypes.size(), units.size());
    for (size_t i = 0; i < buildingTypes.size(); ++i) {
        EXPECT_EQ(buildingTypes[i]->rawId, i + 1);
        EXPECT_EQ(buildingTypes[i]->buildingIndex, static_cast<int>(i));
        EXPECT_EQ(buildingTypes[i]->producer, NameOf(buildingTypes[i]->cls) != "avcnst") << "a rig is no producer";
    }
    for (size_t i = 0; i < unitTypes.size(); ++i) {
        EXPECT_EQ(unitTypes[i]->rawId, buildingTypes.size() + i + 1);
        EXPECT_EQ(unitTypes[i]->prereq.type, i + 1) << "part id";
        EXPECT_TRUE(PREREQ_IsUnit(static_cast<uint16_t>(i + 1)));
    }
    EXPECT_EQ(PREREQ_PartCount(), static_cast<int>(units.size() + producers.size()));
    // Makers: the producers whose lists name the class.
    const uint16_t scav = PREREQ_FindByName("avscav"), tank = PREREQ_FindByName("avtank");
    const uint16_t recycler = PREREQ_FindByName("avrecy"), factory = PREREQ_FindByName("abfact");
    ASSERT_TRUE(scav && tank && recycler && factory);
    EXPECT_EQ(PREREQ_GetMakers(scav)[0], recycler);
    EXPECT_EQ(PREREQ_GetMakers(scav)[1], 0);
    EXPECT_EQ(PREREQ_GetMakers(tank)[0], recycler);
    EXPECT_EQ(PREREQ_GetMakers(tank)[1], factory);
    EXPECT_EQ(PREREQ_GetMakers(PREREQ_FindByName("avttank"))[0], factory);
    EXPECT_EQ(PREREQ_GetMakers(PREREQ_FindByName("avhowtz"))[0], 0) << "no producer builds it";
    EXPECT_TRUE(PREREQ_IsPlanned(tank, 2)) << "a team of any side may plan what a producer makes";
    EXPECT_EQ(unitTypes[static_cast<size_t>(scav - 1)]->mineralTransport, 3);

    EXPECT_EQ(ScheduleGlue_UserTeam(), 1);
    for (int team = 0; team < kPlannerTeams; ++team) EXPECT_EQ(teamdata[team].aicontrol, team != 1) << team;
    EXPECT_EQ(ScheduleGlue_RandomPosition(0), 0);
    EXPECT_EQ(ScheduleGlue_RandomPosition(1), 0);
    EXPECT_EQ(teamdata[2].credits, TeamRecord::Get(2)->GetScrap());
    // The start hands the two teams' scrap to the planner: a team it leads may spend all its own.
    // Team 1's shows once the user is on another team and the planner leads team 1.
    const int32_t scrap[3] = {0, 40, 70};
    for (int team : {1, 2}) {
        TeamRecord::Get(team)->AddMaxScrap(scrap[team]);
        TeamRecord::Get(team)->AddScrap(scrap[team] - TeamRecord::Get(team)->GetScrap());
        ASSERT_EQ(TeamRecord::Get(team)->GetScrap(), scrap[team]);
    }
    for (int user : {1, 3}) {
        GameObject_GetUser()->team = user;
        ScheduleGlue_StartMission();
        for (int team : {1, 2}) {
            EXPECT_EQ(teamdata[team].credits, scrap[team]) << team;
            if (team == user) {
                EXPECT_EQ(AI_TeamOf(team), nullptr) << "the user's team is not led";
                continue;
            }
            ASSERT_NE(AI_TeamOf(team), nullptr) << team;
            EXPECT_EQ(AI_TeamOf(team)->aibuild.credit[0], scrap[team]) << user << " " << team;
        }
    }
}

TEST_F(GlueWorldTest, BoundsFollowTheEdgePathRoundedTo256AndTheTerrainWithoutIt) {
    Load("base.qmn");
    const PlannerBounds b = ScheduleGlue_Bounds();
    const AiPath* edge = AiPath_Find("edge_path");
    ASSERT_NE(edge, nullptr);
    float minX = 1e30f, minZ = 1e30f;
    for (const Vector2D& p : edge->points) {
        minX = std::min(minX, p.x);
        minZ = std::min(minZ, p.z);
    }
    EXPECT_EQ(b.minX, std::max(static_cast<int32_t>(TerrainBounds.minXm), static_cast<int32_t>(minX)));
    EXPECT_EQ(b.minZ, std::max(static_cast<int32_t>(TerrainBounds.minZm), static_cast<int32_t>(minZ)));
    EXPECT_GT(b.minX, static_cast<int32_t>(TerrainBounds.minXm)) << "the path narrows the terrain";
    EXPECT_EQ((b.maxX - b.minX) % 256, 0);
    EXPECT_EQ((b.maxZ - b.minZ) % 256, 0);
    EXPECT_EQ(ScheduleGlue_MapWidth(), (b.maxX - b.minX) >> 5);
    EXPECT_EQ(ScheduleGlue_MapHeight(), (b.maxZ - b.minZ) >> 5);

    delete AiPath_Find("edge_path");
    const PlannerBounds terrain = ScheduleGlue_ComputeBounds();
    EXPECT_EQ(terrain.minX, static_cast<int32_t>(TerrainBounds.minXm));
    EXPECT_EQ(terrain.maxX, static_cast<int32_t>(TerrainBounds.maxXm));
    EXPECT_EQ(terrain.minZ, static_cast<int32_t>(TerrainBounds.minZm));
    EXPECT_EQ(terrain.maxZ, static_cast<int32_t>(TerrainBounds.maxZm));
}

TEST_F(GlueWorldTest, AMapWithoutAClassFileKnowsOnlyTheDefaultClasses) {
    Load("sample.qmn");
    EXPECT_EQ(ScheduleGlue_ClassFile(), "");
    const auto& units = ScheduleGlue_UnitClasses();
    EXPECT_GE(IndexOf(units, "apcamr"), 0);
    EXPECT_GE(IndexOf(units, "avwing"), 0) << "named by the factory's list";
    EXPECT_EQ(IndexOf(units, "avhowtz"), -1) << "named by the base map's class file alone";
}

TEST_F(GlueWorldTest, RecordsCountTheirPartsAndTellThePlannerWhenTheyGoOrTurnBusy) {
    Load("base.qmn");
    ScheduleGlue_Step(1.0f / 30.0f);
    const uint16_t scav = PREREQ_FindByName("avscav");
    const std::vector<GameObject*> scavengers = Objects("avscav", 1);
    ASSERT_FALSE(scavengers.empty());
    EXPECT_EQ(PREREQ_GetCount(scav, 1), static_cast<int>(scavengers.size()));
    int units = 0;
    for (GameObject* o : GameObject_List()) units += o && o->team == 1 && ScheduleGlue_IsUnit(o);
    EXPECT_EQ(teamdata[1].unitCount, units);
    // Every new unit that is not busy is finished: the led team's count of its type under
    // construction, raised as the record was made, is down again.
    ASSERT_FALSE(ScheduleGlue_Units(2).empty());
    for (UnitRecord* u : ScheduleGlue_Units(2))
        EXPECT_EQ(AIBuild_UnderConstruction(2, u->type->prereq.type), 0) << NameOf(u->object->objClass);

    UnitRecord* record = ScheduleGlue_UnitRecordOf(scavengers[0]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, kUnitKindOther);
    EXPECT_EQ(record->team, 1);
    EXPECT_EQ(record->x, ScheduleGlue_ToStrategicX(scavengers[0]->GetPosition().x));
    EXPECT_EQ(ScheduleGlue_UnitRecordOf(scavengers[0]), record) << "one record per unit";

    // The record's deletion counts it off; a busy unit's record, made again, counts it again.
    scavengers[0]->SetPlannerSlot(ScheduleGlue_SlotIndex(), nullptr);
    EXPECT_EQ(PREREQ_GetCount(scav, 1), static_cast<int>(scavengers.size()) - 1);
    EXPECT_EQ(teamdata[1].unitCount, units - 1);
    scavengers[0]->busyCount = 2;
    ASSERT_NE(ScheduleGlue_UnitRecordOf(scavengers[0]), nullptr);
    EXPECT_EQ(PREREQ_GetCount(scav, 1), static_cast<int>(scavengers.size()));
    scavengers[0]->SetPlannerSlot(ScheduleGlue_SlotIndex(), nullptr);
    EXPECT_EQ(PREREQ_GetCount(scav, 1), static_cast<int>(scavengers.size()) - 1);

    // What the planner is told shows on a team it leads: its list and its log.
    const std::vector<GameObject*> guards = Objects("avtank", 2);
    ASSERT_FALSE(guards.empty());
    GameObject* guard = guards[0];
    const uint32_t handle = guard->GetObjHandle();
    AI_Team* two = AI_TeamOf(2);
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(Listed(two, handle), 1);
    TraceCapture trace;
    PlannerLog_Set(kPlannerLogTrace);
    // Busy and back: removed, then added, once each.
    guard->busyCount = 1;
    ScheduleGlue_Step(1.0f / 30.0f);
    ScheduleGlue_Step(1.0f / 30.0f);
    EXPECT_EQ(trace.Count(LeaveLine(2, handle)), 1);
    EXPECT_EQ(Listed(two, handle), 0);
    guard->busyCount = 0;
    ScheduleGlue_Step(1.0f / 30.0f);
    ScheduleGlue_Step(1.0f / 30.0f);
    EXPECT_EQ(trace.Count(LeaveLine(2, handle)), 1);
    EXPECT_EQ(trace.Count(JoinLine(2, handle)), 1);
    EXPECT_EQ(Listed(two, handle), 1);

    // The record's deletion tells the planner; made again, not busy, it is finished and listed.
    trace.Clear();
    guard->SetPlannerSlot(ScheduleGlue_SlotIndex(), nullptr);
    EXPECT_EQ(trace.Count(LeaveLine(2, handle)), 1);
    EXPECT_EQ(Listed(two, handle), 0);
    ASSERT_NE(ScheduleGlue_UnitRecordOf(guard), nullptr);
    EXPECT_EQ(trace.Count(JoinLine(2, handle)), 1);
    EXPECT_EQ(Listed(two, handle), 1);
    guard->SetPlannerSlot(ScheduleGlue_SlotIndex(), nullptr);
    // A busy unit is neither finished when its record is made nor sent again when it goes.
    guard->busyCount = 2;
    trace.Clear();
    ASSERT_NE(ScheduleGlue_UnitRecordOf(guard), nullptr);
    EXPECT_EQ(Listed(two, handle), 0);
    guard->SetPlannerSlot(ScheduleGlue_SlotIndex(), nullptr);
    EXPECT_EQ(trace.Count(JoinLine(2, handle)), 0);
    EXPECT_EQ(trace.Count(LeaveLine(2, handle)), 0);

    // A producer's record counts its part and is counted off when the producer goes.
    const uint16_t factory = PREREQ_FindByName("abfact");
    const std::vector<GameObject*> factories = Objects("abfact", 2);
    ASSERT_EQ(factories.size(), 1u);
    PlannerBuildingRecord* building = ScheduleGlue_BuildingRecordOf(factories[0]);
    ASSERT_NE(building, nullptr);
    EXPECT_EQ(building->type, ScheduleGlue_BuildingTypeOf(factories[0]->objClass));
    EXPECT_EQ(PREREQ_GetCount(factory, 2), 1);
    factories[0]->SetPlannerSlot(ScheduleGlue_SlotIndex(), nullptr);
    EXPECT_EQ(PREREQ_GetCount(factory, 2), 0) << "a producer that is gone is not owned";
}

TEST_F(GlueWorldTest, KindSightAndTheIdOfAClassSeenLate) {
    Load("base.qmn");
    // Sight in strategic units from the class's range.
    auto* scout = dynamic_cast<CraftClass*>(GameObjectClass::Find("avscout"));
    auto* tank = dynamic_cast<CraftClass*>(GameObjectClass::Find("avtank"));
    ASSERT_TRUE(scout && tank);
    scout->sensorRange = 100.0f;
    tank->sensorRange = 9000.0f;
    ScheduleGlue_StartMission();
    EXPECT_EQ(ScheduleGlue_UnitTypeOf(scout)->sight, 3);
    EXPECT_EQ(ScheduleGlue_UnitTypeOf(tank)->sight, 255);

    // A tug is kind 2.
    GameObjectClass* tug = GameObjectClass::Find("avtug");
    ASSERT_NE(tug, nullptr);
    Matrix m = Matrix_RotationY(0.0f);
    m.posit = {2000.0, 40.0, 2000.0};
    GameObject* made = GameObjectClass::Build(tug, m, 1, false, 0, nullptr);
    ASSERT_NE(made, nullptr);
    made->SetTeam(1);
    ScheduleGlue_Step(1.0f);
    ASSERT_NE(ScheduleGlue_UnitRecordOf(made), nullptr);
    EXPECT_EQ(ScheduleGlue_UnitRecordOf(made)->kind, kUnitKindTug);

    // Once the planner ticks, a class met for the first time shares the camera pod's id.
    GameObjectClass* apc = GameObjectClass::Find("avapc");
    ASSERT_NE(apc, nullptr);
    ASSERT_EQ(IndexOf(ScheduleGlue_UnitClasses(), "avapc"), -1);
    ASSERT_GT(ScheduleGlue_Tick(), 0);
    UnitTypeRecord* late = ScheduleGlue_UnitTypeOf(apc);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->prereq.type, PREREQ_FindByName("apcamr"));
}

TEST_F(GlueWorldTest, TheStepRunsAtMostSixtyTimesASecond) {
    Load("base.qmn");
    ScheduleGlue_StartMission();
    // Each planner tick writes its begin line in the planner's log.
    TraceCapture trace;
    PlannerLog_Set(kPlannerLogTrace);
    const std::string processed = "AI::AI_Process Begins";
    for (int i = 0; i < 3; ++i) ScheduleGlue_Step(1.0f / 200.0f);
    EXPECT_EQ(ScheduleGlue_Tick(), 0);
    ScheduleGlue_Step(1.0f / 200.0f);
    EXPECT_EQ(ScheduleGlue_Tick(), 1);
    ScheduleGlue_Step(1.0f / 30.0f);
    EXPECT_EQ(ScheduleGlue_Tick(), 2);
    EXPECT_EQ(trace.Count(processed), 2);

    // The start clears the trace categories and keeps the others.
    PlannerLog_Set(0xFFFFFFFFu);
    ScheduleGlue_StartMission();
    EXPECT_EQ(PlannerLog_Mask(), 0xFFFFFFFFu & ~(512u | 2048u | 16384u | 32768u));
    EXPECT_EQ(ScheduleGlue_Tick(), 0);

    // A network game's start makes no type records and its step does nothing.
    Seam_Net().isNetworkGame = [] { return true; };
    ScheduleGlue_StartMission();
    EXPECT_TRUE(ScheduleGlue_UnitTypes().empty());
    EXPECT_TRUE(ScheduleGlue_BuildingTypes().empty());
    for (int team = 0; team < kPlannerTeams; ++team) EXPECT_EQ(teamdata[team].aicontrol, team != 1) << team;
    PlannerLog_Set(kPlannerLogTrace);
    ScheduleGlue_Step(1.0f);
    EXPECT_EQ(ScheduleGlue_Tick(), 0);
    EXPECT_EQ(trace.Count(processed), 2);
}

TEST_F(GlueWorldTest, ScrapGainsOfLedTeamsReachThePlannerWithTheChangeMade) {
    Load("base.qmn");
    ASSERT_NE(AI_map, nullptr);
    AI_Team* led = AI_TeamOf(2);
    ASSERT_NE(led, nullptr);
    TraceCapture trace;
    PlannerLog_Set(kPlannerLogTrace);
    const int32_t before = teamdata[2].credits;
    struct Case {
        int team;
        int32_t amount;
        bool passed;
    };
    const Case cases[] = {{2, 7, true}, {2, 0, true}, {2, -3, false}, {1, 5, false}, {9, 5, false}};
    for (const Case& c : cases) {
        trace.Clear();
        const int32_t spendable = led->aibuild.credit[0];
        EXPECT_EQ(AI_ScrapChanged(c.team, c.amount), c.amount);
        EXPECT_EQ(trace.Count("CreditAdd "), c.passed ? 1 : 0) << c.team << " " << c.amount;
        EXPECT_EQ(trace.Count(CreditLine(c.team, c.amount)), c.passed ? 1 : 0) << c.team << " " << c.amount;
        EXPECT_EQ(led->aibuild.credit[0], spendable + (c.passed ? c.amount : 0)) << c.team << " " << c.amount;
    }
    EXPECT_EQ(teamdata[2].credits, before + 7);

    // The team records' setters pass on the change actually made, capped by the room.
    TeamRecord* two = TeamRecord::Get(2);
    const int32_t room = two->GetMaxScrap() - two->GetScrap();
    ASSERT_GT(room, 0);
    trace.Clear();
    const int32_t spendable = led->aibuild.credit[0];
    two->AddScrap(room + 50);
    EXPECT_EQ(trace.Count("CreditAdd "), 1);
    EXPECT_EQ(trace.Count(CreditLine(2, room)), 1);
    EXPECT_EQ(led->aibuild.credit[0], spendable + room);

    // Without the strategic map nothing reaches the planner.
    AI::AI_Close();
    trace.Clear();
    EXPECT_EQ(AI_ScrapChanged(2, 4), 4);
    EXPECT_EQ(trace.Count("CreditAdd "), 0);
}

TEST_F(GlueWorldTest, APlanSettingIsSetByItsKeyNameOnlyWhileTheTeamHasAPlan) {
    Load("base.qmn");
    AI_Team* team = AI_TeamOf(2);
    ASSERT_NE(team, nullptr);
    PlannerSeam& seam = Seam_Planner();
    EXPECT_FALSE(seam.setPlanSetting(2, "escort_priority", 0)) << "no plan yet";
    seam.setTeamPlan(2, seam.loadPlan("base.aip"));
    ScheduleGlue_Step(1.0f / 30.0f);
    ASSERT_NE(team->aip, nullptr);
    const struct {
        const char* key;
        int32_t AIP::*field;
        int32_t value;
    } cases[] = {
        {"defend_buildings_priority", &AIP::defendBuildingsPriority, 0},
        {"perimeter_priority", &AIP::perimeterPriority, 0},
        {"escort_priority", &AIP::escortPriority, 0},
        {"min_escort_force", &AIP::minEscortForce, 100},
        {"max_escort_force", &AIP::maxEscortForce, 100},
        {"min_perimeter_force", &AIP::minPerimeterForce, 100},
        {"max_perimeter_force", &AIP::maxPerimeterForce, 100},
        {"max_building_defense_force", &AIP::maxBuildingDefenseForce, 100},
        {"min_building_defense_force", &AIP::minBuildingDefenseForce, 100},
    };
    for (const auto& c : cases) {
        team->aip->*c.field = 7;
        EXPECT_TRUE(seam.setPlanSetting(2, c.key, c.value)) << c.key;
        EXPECT_EQ(team->aip->*c.field, c.value) << c.key;
    }
    const AIP before = *team->aip;
    EXPECT_FALSE(seam.setPlanSetting(2, "no_such_key", 5));
    EXPECT_FALSE(seam.setPlanSetting(2, nullptr, 5));
    EXPECT_FALSE(seam.setPlanSetting(1, "escort_priority", 5)) << "the user's team has no plan";
    EXPECT_EQ(team->aip->escortPriority, before.escortPriority);
    EXPECT_EQ(team->aip->verbosity, before.verbosity);
}

TEST_F(GlueWorldTest, AProducerOrderPaysForTheBuildAndABusyProducerRefunds) {
    Load("base.qmn");
    AI_Team* team = AI_TeamOf(2);
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->aip, nullptr) << "no plan before the script chooses one";
    // As the base map's script chooses it in its first frame.
    Seam_Planner().setTeamPlan(2, Seam_Planner().loadPlan("base.aip"));
    ScheduleGlue_Step(1.0f / 30.0f);
    ASSERT_NE(team->aip, nullptr);
    EXPECT_EQ(team->aip->fileName, "base.aip");
    std::vector<GameObject*> factories = Objects("abfact", 2);
    ASSERT_EQ(factories.size(), 1u);
    auto* factory = dynamic_cast<Producer*>(factories[0]);
    ASSERT_NE(factory, nullptr);
    factory->deployState = kProducerDeployed;
    factory->job = nullptr;
    TeamRecord::Get(2)->AddScrap(200);
    PlannerBuildingRecord* building = ScheduleGlue_BuildingRecordOf(factory);
    ASSERT_NE(building, nullptr);
    const uint16_t tank = PREREQ_FindByName("avtank");
    GameObjectClass* tankClass = GameObjectClass::Find("avtank");
    const int32_t cost = tankClass->scrapCost;
    // As the request choice leaves it: counted, paid from the account, prespent.
    const int32_t counted = AIBuild_UnderConstruction(2, tank);  // the planner's own orders so far
    AIBuild_CountUp(2, tank);
    AIBuild_Spend(team, 0, cost);
    team->aibuild.prespentCredits += cost;
    building->account = 0;
    building->refundable = cost;
    const int32_t credits = teamdata[2].credits, credit0 = team->aibuild.credit[0];
    EXPECT_TRUE(AIBuild_CheckInvariants(team));

    ASSERT_TRUE(Build_ConstructUnit(building, tank));
    EXPECT_EQ(factory->nextCmd.what, 21);
    EXPECT_EQ(factory->nextCmd.param, tankClass->classId);
    EXPECT_EQ(teamdata[2].credits, credits - cost);
    EXPECT_EQ(team->aibuild.prespentCredits, 0);
    EXPECT_EQ(building->refundable, 0);
    EXPECT_EQ(building->state, 3);
    EXPECT_EQ(AIBuild_UnderConstruction(2, tank), counted + 1);
    EXPECT_TRUE(AIBuild_CheckInvariants(team));

    // The order is still pending: the producer is busy, the job comes back.
    AIBuild_CountUp(2, tank);
    AIBuild_Spend(team, 0, cost);
    team->aibuild.prespentCredits += cost;
    building->refundable = cost;
    EXPECT_FALSE(Build_ConstructUnit(building, tank));
    EXPECT_EQ(building->state, 1);
    EXPECT_EQ(team->aibuild.prespentCredits, 0);
    EXPECT_EQ(team->aibuild.credit[0], credit0);
    EXPECT_EQ(AIBuild_UnderConstruction(2, tank), counted + 1);
    EXPECT_TRUE(AIBuild_CheckInvariants(team));

    // A unit the order produced takes the count down when its record is made.
    Matrix m = Matrix_RotationY(0.0f);
    m.posit = {3300.0, 40.0, 2000.0};
    GameObject* made = GameObjectClass::Build(tankClass, m, 2, false, 0, nullptr);
    ASSERT_NE(made, nullptr);
    made->SetTeam(2);
    ASSERT_NE(ScheduleGlue_UnitRecordOf(made), nullptr);
    EXPECT_EQ(AIBuild_UnderConstruction(2, tank), counted);
    EXPECT_TRUE(Linklist_Contains(&team->units, ScheduleGlue_UnitRecordOf(made)));
}

// A network game leaves no prerequisite table behind: the next mission's parts get their dense
// ids again (units first) and every unit's strength is found in the table of its type. Before,
// the table the network game built was never freed, so the next one was not made and units kept
// ids past the strength table (an assertion per unit, and the wrong type's strength).
TEST_F(GlueWorldTest, AMissionAfterANetworkGameNumbersItsPartsAfresh) {
    Load("base.qmn");
    const auto network = Seam_Net().isNetworkGame;
    Seam_Net().isNetworkGame = [] { return true; };
    ScheduleGlue_StartMission();
    EXPECT_FALSE(PREREQ_IsBuilt());
    for (int team = 0; team < kPlannerTeams; ++team) EXPECT_EQ(teamdata[team].aicontrol, team != 1) << team;
    ScheduleGlue_EndMission();
    Seam_Net().isNetworkGame = network;
    testing::internal::CaptureStdout();
    ScheduleGlue_StartMission();
    ASSERT_TRUE(PREREQ_IsBuilt());
    const auto& unitTypes = ScheduleGlue_UnitTypes();
    ASSERT_FALSE(unitTypes.empty());
    ASSERT_FALSE(ScheduleGlue_BuildingTypes().empty());
    for (size_t i = 0; i < unitTypes.size(); ++i) EXPECT_EQ(unitTypes[i]->prereq.type, i + 1) << "part id";
    EXPECT_EQ(PREREQ_PartCount(), static_cast<int>(unitTypes.size() + ScheduleGlue_BuildingTypes().size()));
    ScheduleGlue_Step(1.0f / 30.0f);
    for (GameObject* o : GameObject_List()) {
        UnitRecord* unit = ScheduleGlue_UnitRecordOf(o);
        if (unit && AI_TeamOf(unit->team)) {
            EXPECT_GE(AI_Match_Get_Unit_Strength(unit, AI_TeamOf(unit->team)), 1);
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("ASSERTION FAILED"), std::string::npos);
}

TEST_F(GlueWorldTest, BaseStrengthIsTheFirstWeaponsDamageOverItsShotDelayTimesThePlansMultiplier) {
    Load("base.qmn");
    GameObjectClass* tankClass = GameObjectClass::Find("avtank");
    ASSERT_NE(tankClass, nullptr);
    CannonClass* cannon = nullptr;
    for (WeaponClass* w : tankClass->weaponClasses)
        if (w && !cannon) cannon = dynamic_cast<CannonClass*>(w);
    ASSERT_NE(cannon, nullptr) << "the tank's first weapon is a cannon";
    ASSERT_NE(cannon->ordnanceClass, nullptr);
    cannon->ordnanceClass->damage[0] = -20;
    cannon->reloadTime = 0.5f;
    ScheduleGlue_StartMission();
    const uint16_t tank = PREREQ_FindByName("avtank"), camera = PREREQ_FindByName("apcamr");
    EXPECT_FLOAT_EQ(AI_Match_BaseStrength(tank - 1), 40.0f);
    EXPECT_FLOAT_EQ(AI_Match_BaseStrength(camera - 1), 0.0f) << "no weapons";
    AIP plan;
    std::fill(std::begin(plan.unitMultipliers), std::end(plan.unitMultipliers), 1.0f);
    plan.unitMultipliers[tank - 1] = 1.5f;
    plan.constructionProgram = AIBuild_ProgramNew();
    AIPSwitch(2, &plan);
    ScheduleGlue_Step(1.0f / 30.0f);
    std::vector<GameObject*> tanks = Objects("avtank", 2);
    ASSERT_FALSE(tanks.empty());
    UnitRecord* unit = ScheduleGlue_UnitRecordOf(tanks[0]);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(AI_Match_Get_Unit_Strength(unit, AI_TeamOf(2)), 60);
    tanks[0]->strengthFactor = 0.01f;
    EXPECT_EQ(AI_Match_Get_Unit_Strength(ScheduleGlue_UnitRecordOf(tanks[0]), AI_TeamOf(2)), 1) << "at least 1";
    AIPSwitch(2, nullptr);
    AIBuild_ProgramFree(plan.constructionProgram);
}

TEST_F(GlueWorldTest, AProducerThatStandsIsNoLongerUnderConstructionAndOneLostCanBeOrderedAgain) {
    Load("base.qmn");
    ScheduleGlue_Step(1.0f / 30.0f);
    const uint16_t factory = PREREQ_FindByName("abfact");
    const int owned = PREREQ_GetCount(factory, 2);
    AIBuild_CountUp(2, factory);
    ASSERT_EQ(AIBuild_UnderConstruction(2, factory), 1);
    ASSERT_EQ(AIBuild_FacilitiesUnderConstruction(2), 1);
    Matrix m = Matrix_RotationY(0.0f);
    m.posit = {3300.0, 40.0, 2300.0};
    GameObject* made = GameObjectClass::Build(GameObjectClass::Find("abfact"), m, 2, false, 0, nullptr);
    ASSERT_NE(made, nullptr);
    made->SetTeam(2);
    ASSERT_NE(ScheduleGlue_BuildingRecordOf(made), nullptr);
    EXPECT_EQ(AIBuild_UnderConstruction(2, factory), 0);
    EXPECT_EQ(AIBuild_FacilitiesUnderConstruction(2), 0);
    EXPECT_EQ(PREREQ_GetCount(factory, 2), owned + 1);
    // Gone: neither owned nor under construction, so a plan that keeps one orders it again.
    made->SetPlannerSlot(ScheduleGlue_SlotIndex(), nullptr);
    EXPECT_EQ(PREREQ_GetCount(factory, 2), owned);
    EXPECT_EQ(AIBuild_UnderConstruction(2, factory), 0);
}

}  // namespace
