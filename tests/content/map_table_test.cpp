// Mission maps written from their tables: every table's map loads as the game loads it, with
// its objects where the table puts them and its paths; the table's reader refuses what would
// make a broken map; a map whose script is not built runs the base mission.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Schedule/aibuild.h"
#include "Schedule/aip.h"
#include "Terrain/terramap.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "core/datafile.h"
#include "core/factory.h"
#include "core/helpers.h"
#include "core/registration.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "mission_table.h"
#include "mission_writer.h"
#include "plans.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "support/sample_world.h"
#include "support/world_reset.h"
#include "world_copy_fixture.h"

namespace {

class MapTableTest : public WorldCopyTest {
protected:
    static std::string FileText(const std::string& name) {
        std::vector<char> bytes;
        if (!DataFile_Load(name.c_str(), &bytes)) return "";
        return std::string(bytes.begin(), bytes.end());
    }
};

GameObject* Labelled(const std::string& label) {
    for (GameObject* object : GameObject_List())
        if (object && object->label && label == object->label) return object;
    return nullptr;
}

// Whether the sprite table holds a record the game finds by this name (its first 32 characters,
// in any case).
bool TableNamesSprite(const std::string& table, const std::string& name) {
    for (size_t at = 0; at + 52 <= table.size(); at += 52)
        if (Text_CompareNoCaseN(table.c_str() + at, name.c_str(), 32) == 0) return true;
    return false;
}

std::string DefName(GameObject* object) {
    const char* name = object->GetClass()->defName;
    return std::string(name, strnlen(name, sizeof object->GetClass()->defName));
}

TEST_F(MapTableTest, EveryTablesMapLoadsWithItsObjectsWhereTheTablePutsThemAndItsPaths) {
    std::vector<content::MissionTable> tables;
    std::string error;
    ASSERT_TRUE(content::LoadMissionTables(&tables, &error)) << error;
    ASSERT_FALSE(tables.empty());
    for (const content::MissionTable& table : tables) {
        SCOPED_TRACE(table.stem);
        content::HeadlessWorld world(dir_, profile_);
        ASSERT_TRUE(world.Ready());
        ASSERT_TRUE(SaveGame_Load((table.stem + ".qmn").c_str()));
        EXPECT_EQ(table.terrain, std::string(SaveGame_Globals().terrainName));
        // The file names the table's class, whether its script is built or not.
        const std::string file = FileText(table.stem + ".qmn");
        EXPECT_NE(file.find("\nname = " + table.scriptClass + "\r\nsObject = "), std::string::npos);
        std::set<std::string> labels;
        for (GameObject* object : GameObject_List())
            if (object && object->label) { EXPECT_TRUE(labels.insert(object->label).second) << object->label; }
        EXPECT_EQ(GameObject_List().size(), table.objects.size());
        for (size_t i = 0; i < table.objects.size(); ++i) {
            const content::TableObject& o = table.objects[i];
            SCOPED_TRACE(o.label);
            GameObject* object = Labelled(o.label);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(DefName(object), o.cls);
            EXPECT_EQ(object->GetTeam(), o.team);
            EXPECT_EQ(object == GameObject_GetUser(), o.user);
            float x = 0.0f, z = 0.0f;
            ASSERT_TRUE(content::TableObjectGround(table, i, &x, &z, &error)) << error;
            const Vector at = object->GetPosition();
            EXPECT_NEAR(at.x, x, 1.0f);
            EXPECT_NEAR(at.z, z, 1.0f);
            EXPECT_GT(at.x, TerrainBounds.minXm);
            EXPECT_LT(at.x, TerrainBounds.maxXm);
            EXPECT_GT(at.z, TerrainBounds.minZm);
            EXPECT_LT(at.z, TerrainBounds.maxZm);
        }
        for (const content::TablePath& p : table.paths) {
            SCOPED_TRACE(p.label);
            const AiPath* path = AiPath_Find(p.label.c_str());
            ASSERT_NE(path, nullptr);
            ASSERT_GT(path->PointCount(), 0);
            EXPECT_EQ(path->PointCount(), static_cast<int>(p.points.size()));
            EXPECT_EQ(path->pathType, p.loop ? 2 : 0);
            EXPECT_FLOAT_EQ(path->points.back().x, p.points.back().first);
        }
        // The files the script names are in the world.
        for (const std::string& voice : table.voices) EXPECT_FALSE(FileText(voice).empty()) << voice;
        for (const content::TableText& text : table.texts) EXPECT_EQ(FileText(text.name), text.text);
        for (const content::TablePlan& plan : table.plans) EXPECT_FALSE(FileText(plan.name).empty()) << plan.name;
        // The marks' display names are sprites of the table, named by their text.
        const std::string sprites = FileText("sprite8.stb");
        for (const std::string& mark : table.marks) EXPECT_TRUE(TableNamesSprite(sprites, mark)) << mark;
    }
}

// Each class of the class table loads with its own side and kind, and its objects carry the
// kind in their default labels ("svturr0_turrettank").
TEST_F(MapTableTest, EveryClassOfTheClassTableLoadsWithItsSideAndKind) {
    std::vector<content::TableClass> classes;
    std::string error;
    ASSERT_TRUE(content::LoadClassTable(&classes, &error)) << error;
    content::HeadlessWorld world(dir_, profile_);
    ASSERT_TRUE(world.Ready());
    for (const content::TableClass& c : classes) {
        SCOPED_TRACE(c.name);
        GameObjectClass* cls = GameObjectClass::Find(c.name.c_str());
        ASSERT_NE(cls, nullptr);
        ASSERT_NE(cls->label, nullptr);
        EXPECT_STREQ(cls->label, c.kind.c_str());
        EXPECT_EQ(cls->side, GameObjectClass_SideByName(c.side.c_str()));
        // A class of its own armour loads with it; its base keeps its own.
        if (c.health > 0) {
            EXPECT_EQ(cls->health, c.health);
            GameObjectClass* base = GameObjectClass::Find(c.base.c_str());
            ASSERT_NE(base, nullptr);
            EXPECT_NE(base->health, c.health);
        }
    }
    // Each side's craft draw in their side's paint, so a friend and an enemy differ on the
    // screen: the soviet and alien craft have models of their own, the american ones keep the
    // first; a soviet building keeps its base's.
    auto model = [](const char* name) {
        GameObjectClass* cls = GameObjectClass::Find(name);
        EXPECT_NE(cls, nullptr) << name;
        return cls ? std::string(cls->baseName, strnlen(cls->baseName, 8)) : std::string();
    };
    EXPECT_EQ(model("avtank"), "gvtank");
    EXPECT_EQ(model("bvtank"), "gvtank");
    EXPECT_EQ(model("svtank"), "gstank");
    EXPECT_EQ(model("svapcc"), "gstank");
    EXPECT_EQ(model("svartl"), "gsttank");
    EXPECT_EQ(model("hvsat"), "ghscout");
    EXPECT_EQ(model("sbtowe"), model("abtowr"));
    // A soviet craft with a pilot finds the soviet pilots the table adds.
    GameObjectClass* fighter = GameObjectClass::Find("svfigh");
    ASSERT_NE(fighter, nullptr);
    ASSERT_NE(fighter->pilotClass, nullptr);
    EXPECT_EQ(std::string(fighter->pilotClass->defName, strnlen(fighter->pilotClass->defName, 8)), "sspilo");
}

// Every voice a table names is a clip of its own, about a second long.
TEST(MapTable, VoiceClipsDifferAndLastAboutASecond) {
    std::set<std::vector<uint8_t>> seen;
    for (int i = 0; i < 300; ++i) {
        const std::vector<uint8_t> bytes = content::TableVoiceBytes(i);
        ASSERT_GT(bytes.size(), 44u);
        // 8-bit mono at 11025 a second behind the 44-byte header.
        const double seconds = static_cast<double>(bytes.size() - 44) / 11025.0;
        EXPECT_GT(seconds, 0.85);
        EXPECT_LT(seconds, 1.4);
        EXPECT_TRUE(seen.insert(bytes).second) << i;
    }
}

// The reader names the line of every fault that would make a broken map.
TEST(MapTable, TheReaderRefusesBrokenTablesNamingTheLine) {
    const std::string head = "map tst01 Tst01Mission vale\n";
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"object avtank 1 a 3000,3000 0\nobject avtank 1 a 3100,3000 0\n", "t.txt:3: the label a is given twice"},
        {"object avtank 9 a 3000,3000 0\n", "t.txt:2: the team is 0 to 7"},
        {"object avtank 1 a 3000;3000 0\n", "t.txt:2: a point is"},
        {"object avtank 1 a 3000,3000 0 user\nobject avtank 1 b 3000,3000 0 user\n", "t.txt:3: a second user's craft"},
        {"object avtank 1 a 3000,3000 0 pilot\n", "t.txt:2: unknown flag pilot"},
        {"path p line\n", "t.txt:2: expected: path LABEL"},
        {"path p line 1,2\npath p loop 3,4\n", "t.txt:3: the path p is given twice"},
        {"voice toolongname\n", "t.txt:2: a voice is a name"},
        {"plan p avtank:0\n", "t.txt:2: a plan's node"},
        {"vxt m\n", "t.txt:2: expected: vxt NAME CLASS"},
        {"vxt m avtank toolongclass\n", "t.txt:2: a vehicle is a class"},
        {"map x Y vale\n", "t.txt:2: a second map line"},
        {"warp 1\n", "t.txt:2: unknown line warp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        content::MissionTable table;
        std::string error;
        EXPECT_FALSE(content::ParseMissionTable(head + c.text, "t.txt", &table, &error));
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    }
    content::MissionTable table;
    std::string error;
    EXPECT_FALSE(content::ParseMissionTable("object avtank 1 a 1,1 0\n", "t.txt", &table, &error));
    EXPECT_EQ(error, "t.txt: no map line");
}

// A class line takes a build list, its own hit points or both, and names the line of a fault.
TEST(MapTable, TheClassTableReadsBuildListsAndHitPoints) {
    std::vector<content::TableClass> classes;
    std::string error;
    ASSERT_TRUE(content::ParseClassTable("a abtowr american commtower health=15000\n"
                                         "b avrecy american recycler avscav,avturr health=9000\n"
                                         "c avrecy american recycler avscav\n",
                                         &classes, &error))
        << error;
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0].health, 15000);
    EXPECT_TRUE(classes[0].builds.empty());
    EXPECT_EQ(classes[1].health, 9000);
    EXPECT_EQ(classes[1].builds, (std::vector<std::string>{"avscav", "avturr"}));
    EXPECT_EQ(classes[2].health, -1);
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"a abtowr american commtower health=0\n", "classes.txt:1: health=N holds 1 to 1000000"},
        {"a abtowr american commtower health=12x\n", "classes.txt:1: health=N holds 1 to 1000000"},
        {"a abtowr american commtower health=\n", "classes.txt:1: health=N holds 1 to 1000000"},
        {"a abtowr american commtower health=10 x\n", "classes.txt:1: expected: CLASS BASE SIDE KIND"},
        {"a avrecy american recycler avscav health=10 extra\n", "classes.txt:1: expected: CLASS BASE SIDE KIND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(content::ParseClassTable(c.text, &classes, &error));
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    }
}

// A path label may hold an apostrophe (not as its first character), and a point may name it.
TEST(MapTable, APathLabelMayHoldAnApostrophe) {
    const std::string head = "map tst01 Tst01Mission vale\n";
    content::MissionTable table;
    std::string error;
    ASSERT_TRUE(content::ParseMissionTable(head + "path don'tgohere line 3000,3000 3010,3000\n"
                                                  "object avtank 1 a path:don'tgohere:1 0\n",
                                           "t.txt", &table, &error))
        << error;
    ASSERT_EQ(table.paths.size(), 1u);
    EXPECT_EQ(table.paths[0].label, "don'tgohere");
    float x = 0.0f, z = 0.0f;
    ASSERT_TRUE(content::TableObjectGround(table, 0, &x, &z, &error)) << error;
    EXPECT_FLOAT_EQ(x, 3010.0f);
    for (const char* bad : {"path 'quoted line 1,2\n", "path a\"b line 1,2\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(content::ParseMissionTable(head + bad, "t.txt", &table, &error));
        EXPECT_EQ(error.rfind("t.txt:2: a path label", 0), 0u) << error;
    }
}

// Positions: a point, a path's point, an offset from an object above (offsets chain); an offset
// from an object below or a missing path point is an error.
TEST(MapTable, PositionsResolveThroughPathsAndEarlierObjects) {
    content::MissionTable table;
    std::string error;
    ASSERT_TRUE(content::ParseMissionTable("map tst01 Tst01Mission vale  # a comment\n"
                                           "path p line 10,20 30,40\n"
                                           "object avtank 1 a path:p:1 0\n"
                                           "object avtank 1 b from:a:5,-5 90\n"
                                           "object avtank 1 c from:b:1,1 0 brain\n"
                                           "object avtank 1 d from:e:1,1 0\n"
                                           "object avtank 1 e path:p:2 0\n"
                                           "otf tst0101 One|two\n",
                                           "t.txt", &table, &error))
        << error;
    const float want[3][2] = {{30, 40}, {35, 35}, {36, 36}};
    for (size_t i = 0; i < 3; ++i) {
        float x = 0.0f, z = 0.0f;
        ASSERT_TRUE(content::TableObjectGround(table, i, &x, &z, &error)) << error;
        EXPECT_FLOAT_EQ(x, want[i][0]);
        EXPECT_FLOAT_EQ(z, want[i][1]);
    }
    EXPECT_TRUE(table.objects[2].brain);
    EXPECT_FLOAT_EQ(table.objects[1].heading, 90.0f);
    float x = 0.0f, z = 0.0f;
    EXPECT_FALSE(content::TableObjectGround(table, 3, &x, &z, &error));
    EXPECT_EQ(error, "d: no object e above it");
    EXPECT_FALSE(content::TableObjectGround(table, 4, &x, &z, &error));
    EXPECT_EQ(error, "e: the path p has no point 2");
    ASSERT_EQ(table.texts.size(), 1u);
    EXPECT_EQ(table.texts[0].name, "tst0101.otf");
    EXPECT_EQ(table.texts[0].text, "One\ntwo\n");
}

// A table's plan is read by the game's plan reader: the common account and one more with the
// whole budget.
TEST(MapTable, ATablesPlanReadsAsAPlanOfOneAccount) {
    content::MissionTable table;
    std::string error;
    ASSERT_TRUE(content::ParseMissionTable("map tst01 Tst01Mission vale\nplan tst01 svscav:2 svtank:3\n", "t.txt",
                                           &table, &error))
        << error;
    std::vector<content::ArchiveRecord> records;
    ASSERT_TRUE(content::TableFileRecords({table}, &records, &error)) << error;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "tst01.aip");
    const std::string path = (std::filesystem::temp_directory_path() / "gv_maptable_plan.aip").string();
    std::ofstream(path, std::ios::binary) << records[0].data;
    AIP* plan = AIP_Parse(path.c_str());
    std::filesystem::remove(path);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->budgets[1], 100);
    EXPECT_EQ(plan->maxReserves[1], 20);
    EXPECT_EQ(plan->recomputeStrategyPeriod, 40);
    AIP_Delete(plan);
    // Two tables writing one file is a fault of the tables.
    EXPECT_FALSE(content::TableFileRecords({table, table}, &records, &error));
    EXPECT_EQ(error, "tst01.txt: tst01.aip is written by tst01.txt too");
}

// A stand-in for a script class that has been built: the file's class is made by its factory.
class BuiltScript : public AiMission {
public:
    const FactoryReg* GetFactory() const override { return Factory_Find("Misn01Mission"); }
};
sObject* CreateBuiltScript() { return new BuiltScript; }

// "misn01.qmn" names a class whose script is not built (the headless world registers every
// script: its create function is taken away here): the base mission runs it, and once the class
// can be made the same file runs it.
TEST_F(MapTableTest, AMapNamingAnUnbuiltScriptRunsTheBaseMissionAndABuiltOneItsOwn) {
    {
        content::HeadlessWorld world(dir_, profile_);
        ASSERT_TRUE(world.Ready());
        Registration_SetCreate("Misn01Mission", nullptr);
        ASSERT_TRUE(SaveGame_Load("misn01.qmn"));
        ASSERT_NE(AiMission::GetCurrent(), nullptr);
        EXPECT_STREQ(AiMission::GetCurrent()->GetFactory()->name, "EmptyMission");
    }
    {
        content::HeadlessWorld world(dir_, profile_);
        ASSERT_TRUE(world.Ready());
        Registration_SetCreate("Misn01Mission", CreateBuiltScript);
        const bool loaded = SaveGame_Load("misn01.qmn");
        const bool built = dynamic_cast<BuiltScript*>(AiMission::GetCurrent()) != nullptr;
        Registration_SetCreate("Misn01Mission", nullptr);
        EXPECT_TRUE(loaded);
        EXPECT_TRUE(built);
    }
}

// "multDM01", the deathmatch map: eight spawn points on a ring round its middle, apart from each
// other, and no user object (the script builds each player's tank), the zone and power-up paths,
// its description, its vehicle list (the tank, the scout, the wingman) and its picture. (The game's network runs, NetTwoGames and
// NetSessionInGame, play on it.)
TEST_F(MapTableTest, TheDeathmatchMapHasEightSpreadSpawnPointsItsPathsAndItsFiles) {
    content::HeadlessWorld world(dir_, profile_);
    ASSERT_TRUE(world.Ready());
    ASSERT_TRUE(SaveGame_Load("multDM01.qmn"));
    std::vector<Vector> spawns;
    for (GameObject* object : GameObject_List()) {
        if (object->objClass->signature == Signature("SPWN")) {
            EXPECT_STREQ(object->objClass->label, "spawnpnt");
            spawns.push_back(object->GetPosition());
        }
    }
    EXPECT_EQ(GameObject_GetUser(), nullptr);
    ASSERT_EQ(spawns.size(), 8u);
    for (size_t i = 0; i < spawns.size(); ++i)
        for (size_t j = i + 1; j < spawns.size(); ++j)
            EXPECT_GE(std::hypot(spawns[i].x - spawns[j].x, spawns[i].z - spawns[j].z), 150.0f) << i << " " << j;
    for (const char* label : {"king25", "apammo_30_1", "aprepa_0_2", "Path_3", "edge_path"})
        EXPECT_NE(AiPath_Find(label), nullptr) << label;
    // One power-up path's label is 25 characters long.
    int longLabels = 0;
    for (const AiPath* path : AiPaths())
        if (path->label.size() == 25) ++longLabels;
    EXPECT_EQ(longLabels, 1);
    EXPECT_NE(FileText("multDM01.des").find("Deathmatch"), std::string::npos);
    EXPECT_EQ(FileText("multDM01.vxt"), "avtank\r\navscout\r\navwing\r\n");
    // The picture is loose in the data root, where the staging room reads it.
    std::ifstream picture(dir_ + "/bitmap/multDM01.bmp", std::ios::binary);
    char magic[2] = {};
    EXPECT_TRUE(picture.read(magic, 2));
    EXPECT_EQ(std::string(magic, 2), "BM");
}

}  // namespace

// Every plan a campaign or training script chooses is in the world and reads as a plan of
// scavengers and forces; the fight map's plan has no account and makes no goal of any kind; a
// table's plan of the same name is written in place of the default one. Every display name the
// scripts give an object is a sprite.
TEST_F(MapTableTest, EveryPlanAndDisplayNameTheScriptsUseIsInTheWorld) {
    content::HeadlessWorld world(dir_, profile_);
    ASSERT_TRUE(world.Ready());
    const std::string scratch = (std::filesystem::temp_directory_path() / "gv_maptable_script.aip").string();
    auto parse = [&](const std::string& text) {
        std::ofstream(scratch, std::ios::binary) << text;
        AIP* plan = AIP_Parse(scratch.c_str());
        std::filesystem::remove(scratch);
        return plan;
    };
    std::vector<std::string> names = content::ScriptPlanNames();
    ASSERT_NE(std::find(names.begin(), names.end(), "misn14.aip"), names.end()) << "instant action's fallback";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string text = FileText(name);
        ASSERT_FALSE(text.empty());
        EXPECT_LE(name.size(), 13u) << "the saved game's plan name holds 13 characters";
        AIP* plan = parse(text);
        ASSERT_NE(plan, nullptr);
        ASSERT_NE(plan->constructionProgram, nullptr);
        EXPECT_EQ(plan->budgets[1], 100);
        AIP_Delete(plan);
    }
    AIP* fight = parse(FileText("fight.aip"));
    ASSERT_NE(fight, nullptr);
    if (fight->constructionProgram) {
        for (AiBuildAccount* account : fight->constructionProgram->accounts) EXPECT_EQ(account, nullptr) << "no account";
    }
    for (int kind = 1; kind < kAipGoalKinds; ++kind) EXPECT_EQ(fight->goalLimits[kind], 0) << kAipGoalLimitKeys[kind];
    AIP_Delete(fight);

    // A table naming one of them writes its own.
    std::vector<content::MissionTable> tables;
    std::string error;
    ASSERT_TRUE(content::LoadMissionTables(&tables, &error)) << error;
    for (const content::MissionTable& table : tables)
        for (const content::TablePlan& plan : table.plans) {
            std::vector<content::ArchiveRecord> own;
            ASSERT_TRUE(content::TableFileRecords({table}, &own, &error)) << error;
            for (const content::ArchiveRecord& record : own)
                if (record.name == plan.name) { EXPECT_EQ(FileText(plan.name), record.data) << plan.name; }
        }

    const std::string sprites = FileText("sprite8.stb");
    for (const std::string& mark : content::ScriptMarkNames()) EXPECT_TRUE(TableNamesSprite(sprites, mark)) << mark;
}
