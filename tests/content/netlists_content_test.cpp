// The generated network lists: "netmis.txt" in the data root, whose every line the game's reader
// takes and whose every map loads with its description, and "netveh.odf" in the archive, whose
// vehicles have their description items but one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "mission_table.h"
#include "mission_writer.h"
#include "lobby/lobbycontrols.h"
#include "net_content.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "shell/shellbitmap.h"
#include "terrain_writer.h"
#include "support/sample_world.h"
#include "support/world_reset.h"

namespace {

class NetListsContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWorldForTest();
        Plat_Init(BackendKind::Headless);
        Plat_SetMessageBoxPolicy(nullptr);
        dir_ = SampleWorld_ProcessCopy("netlists");
        ASSERT_FALSE(dir_.empty());
        profile_ = (std::filesystem::temp_directory_path() / "gv_netlists_XXXXXX").string();
        ASSERT_NE(mkdtemp(profile_.data()), nullptr);
    }
    void TearDown() override {
        Plat_Shutdown();
        std::filesystem::remove_all(profile_);
    }
    static std::string FileText(const std::string& name) {
        std::vector<char> bytes;
        if (!DataFile_Load(name.c_str(), &bytes)) return "";
        return std::string(bytes.begin(), bytes.end());
    }
    std::string dir_, profile_;
};

using NetMissionListContent = NetListsContentTest;
using NetVehicleListContent = NetListsContentTest;

TEST_F(NetMissionListContent, EveryLineIsReadAndEveryMapLoadsWithItsDescription) {
    std::ifstream in(dir_ + "/netmis.txt", std::ios::binary);
    ASSERT_TRUE(in) << "written loose in the data root";
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    int bad = -1;
    std::string why;
    const std::vector<MapEntry> missions = MissionList_ParseText(text, &bad, &why);
    EXPECT_EQ(bad, 0) << why;
    ASSERT_FALSE(missions.empty());
    // Every network map's table has its line: the base-building and lives maps ('S'), the first
    // deathmatch map king of the hill ('K'), the rest deathmatch.
    std::vector<std::string> files;
    for (const MapEntry& mission : missions) {
        files.push_back(mission.file);
        const bool base = mission.file == "mult02" || mission.file == "mult04" || mission.file == "multST";
        EXPECT_EQ(mission.type, base ? 'S' : mission.file == "multDM01" ? 'K' : 'D') << mission.file;
    }
    EXPECT_EQ(files, (std::vector<std::string>{"mult01", "mult02", "mult03", "mult04", "multDM01", "multG01", "multST"}));
    for (const MapEntry& mission : missions) {
        SCOPED_TRACE(mission.file);
        EXPECT_GE(mission.minPlayers, 2);
        EXPECT_LE(mission.maxPlayers, 8);
        // The staging room's map list shows 16 capitals of the shell's font whole; a longer
        // title was cut mid-word ("RESPAWN: THIRTY CACH").
        EXPECT_LE(mission.name.size(), 16u) << mission.name;
        content::HeadlessWorld world(dir_, profile_);
        ASSERT_TRUE(world.Ready());
        EXPECT_TRUE(SaveGame_Load((mission.file + ".qmn").c_str()));
        EXPECT_FALSE(FileText(mission.file + ".des").empty());
    }
}

// Every network map has its layout picture, which the staging room's map list shows whole (108 x
// 90). On it each spawn point is a white square of 5 x 5; the flag game's bases and goals show in
// their teams' colours and the king-of-the-hill zone as a ring, on those maps alone.
TEST_F(NetMissionListContent, EveryMapShowsItsLayoutPictureInTheStagingRoom) {
    std::ifstream in(dir_ + "/netmis.txt", std::ios::binary);
    const std::vector<MapEntry> missions = MissionList_ParseText(std::string((std::istreambuf_iterator<char>(in)), {}));
    ASSERT_EQ(missions.size(), 7u);
    content::HeadlessWorld world(dir_, profile_);
    ASSERT_TRUE(world.Ready());
    std::set<std::vector<uint32_t>> distinct;
    for (const MapEntry& mission : missions) {
        SCOPED_TRACE(mission.file);
        MapList maps;
        maps.Add(mission);
        ASSERT_TRUE(maps.Select(mission.file.c_str()));
        ASSERT_TRUE(maps.picture) << "the staging room finds no picture";
        EXPECT_EQ(maps.picture->Width(), 108);
        EXPECT_EQ(maps.picture->Height(), 90);

        content::MissionTable table;
        std::string error;
        ASSERT_TRUE(content::LoadMissionTable(mission.file, &table, &error)) << error;
        const content::RgbPicture picture = content::NetMapPicture(table, content::SampleTerrain());
        const auto count = [&](uint32_t colour) { return std::count(picture.pixels.begin(), picture.pixels.end(), colour); };
        size_t spawns = 0;
        for (const content::TableObject& o : table.objects) spawns += o.cls == "mbspwn";
        EXPECT_EQ(spawns, 8u);
        EXPECT_EQ(count(0xFFFFFFu), long(25 * spawns));
        const bool flags = mission.file == "multG01";
        EXPECT_EQ(count(0x4080FFu) > 0, flags) << "team 1's base and goals";
        EXPECT_EQ(count(0xE04040u) > 0, flags) << "team 2's";
        distinct.insert(picture.pixels);
    }
    // No two maps look alike: they differ in their spawn points or in what their paths mark.
    EXPECT_EQ(distinct.size(), missions.size());
}

TEST_F(NetVehicleListContent, EveryListedVehicleHasItsOwnDescription) {
    content::HeadlessWorld world(dir_, profile_);
    ASSERT_TRUE(world.Ready());
    VehicleList vehicles;
    vehicles.pump = [] {};
    ASSERT_TRUE(vehicles.Load());
    ASSERT_EQ(vehicles.entries.size(), 3u);
    const auto descriptions = content::NetVehicleDescriptions();
    ASSERT_EQ(descriptions.size(), 3u);
    EXPECT_EQ(vehicles.entries[0].odf, "avtank");
    // A missing description would show as its file's name in the staging room.
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(vehicles.entries[k].description, descriptions[k].second) << k;
    for (const VehicleEntry& e : vehicles.entries) {
        EXPECT_FALSE(FileText(e.odf + ".odf").empty()) << e.odf << " is a class of the world";
        EXPECT_FALSE(e.name.empty());
    }
}

// Every network map allows every listed vehicle: the staging room's arrows step through all three
// and round again, either way, starting on the tank.
TEST_F(NetVehicleListContent, EveryMapsArrowsChooseAmongEveryListedVehicle) {
    std::ifstream in(dir_ + "/netmis.txt", std::ios::binary);
    const std::vector<MapEntry> missions = MissionList_ParseText(std::string((std::istreambuf_iterator<char>(in)), {}));
    ASSERT_EQ(missions.size(), 7u);
    content::HeadlessWorld world(dir_, profile_);
    ASSERT_TRUE(world.Ready());
    for (const MapEntry& mission : missions) {
        SCOPED_TRACE(mission.file);
        VehicleList vehicles;
        vehicles.pump = [] {};
        ASSERT_TRUE(vehicles.Load());
        MapList maps;
        maps.pump = [] {};
        maps.Attach(0, 0, &vehicles, nullptr);
        maps.Add(mission);
        ASSERT_TRUE(maps.Select(mission.file.c_str()));
        EXPECT_STREQ(vehicles.CurrentName(), "avtank");
        std::vector<std::string> forward, back;
        for (int i = 0; i < 3; ++i) {
            vehicles.Next();
            forward.push_back(vehicles.CurrentName());
        }
        for (int i = 0; i < 3; ++i) {
            vehicles.Previous();
            back.push_back(vehicles.CurrentName());
        }
        EXPECT_EQ(forward, (std::vector<std::string>{"avscout", "avwing", "avtank"}));
        EXPECT_EQ(back, (std::vector<std::string>{"avwing", "avscout", "avtank"}));
    }
}

// Two players on the deathmatch map meet: whichever two spawn points they are given, no more than
// 500 m lie between them, which a tank at its top speed (20 m/s) covers in 25 s, and which two
// tanks driving towards each other bring within their radar's 250 m in about 6 s. Each point faces
// the middle of the ring, where the other players are.
TEST(NetDeathmatchMap, EverySpawnPointIsWithinAMeetingOfEveryOther) {
    content::MissionTable table;
    std::string error;
    ASSERT_TRUE(content::LoadMissionTable("multDM01", &table, &error)) << error;
    struct Point {
        std::string label;
        float x, z, heading;
    };
    std::vector<Point> points;
    for (size_t i = 0; i < table.objects.size(); ++i) {
        if (table.objects[i].cls != "mbspwn") continue;
        float x = 0.0f, z = 0.0f;
        ASSERT_TRUE(content::TableObjectGround(table, i, &x, &z, &error)) << error;
        points.push_back({table.objects[i].label, x, z, table.objects[i].heading});
    }
    ASSERT_EQ(points.size(), 8u);
    float cx = 0.0f, cz = 0.0f;
    for (const Point& p : points) cx += p.x / 8.0f, cz += p.z / 8.0f;
    for (const Point& a : points) {
        for (const Point& b : points)
            EXPECT_LE(std::hypot(a.x - b.x, a.z - b.z), 500.0f) << a.label << " to " << b.label;
        const float a0 = a.heading * 3.14159265f / 180.0f;
        const float toMiddle = (std::sin(a0) * (cx - a.x) + std::cos(a0) * (cz - a.z)) / std::hypot(cx - a.x, cz - a.z);
        EXPECT_GT(toMiddle, 0.99f) << a.label << " faces away from the middle";
    }
}

// A table's "netmis" line: refused where the game would not read it, and written as it reads it.
TEST(NetMissionListTable, ANetworkMapsLineIsWrittenOnlyAsTheGameReadsIt) {
    const std::string head = "map multt1 MultDMMission sample\n";
    const std::string des = "des multt1 Two hills.\n";
    const struct {
        const char* line;
        const char* says;
    } refused[] = {
        {"netmis 1 8 D Low\n", "t.txt:2: expected: netmis"},
        {"netmis 2 9 D High\n", "t.txt:2: expected: netmis"},
        {"netmis 4 3 D Upside\n", "t.txt:2: expected: netmis"},
        {"netmis 2 8 C Chicken\n", "t.txt:2: expected: netmis"},
        {"netmis 2 8 D\n", "t.txt:2: expected: netmis"},
        {"netmis 2 8 D A\nnetmis 2 4 K B\n", "t.txt:3: a second netmis line"},
    };
    for (const auto& r : refused) {
        content::MissionTable table;
        std::string error;
        EXPECT_FALSE(content::ParseMissionTable(head + r.line, "t.txt", &table, &error)) << r.line;
        EXPECT_EQ(error.rfind(r.says, 0), 0u) << error;
    }
    const auto listText = [&](const std::string& body, std::string* text, std::string* error) {
        content::MissionTable table;
        EXPECT_TRUE(content::ParseMissionTable(head + body, "t.txt", &table, error)) << *error;
        return content::NetMissionListText({table}, text, error);
    };
    std::string text, error;
    EXPECT_FALSE(listText("netmis 2 8 K Hills\n", &text, &error));
    EXPECT_EQ(error, "multt1.txt: a network map needs its des line");
    EXPECT_FALSE(listText(des + "netmis 2 8 K " + std::string(190, 'h') + "\n", &text, &error));
    EXPECT_NE(error.find("would not be read"), std::string::npos) << error;
    ASSERT_TRUE(listText(des + "netmis 3 6 K King of the  hills\n", &text, &error)) << error;
    EXPECT_EQ(text, "multt1 multt1.qmn 3 6 0 K King of the  hills\r\n");
    ASSERT_TRUE(listText(des, &text, &error)) << error;
    EXPECT_EQ(text, "") << "not a network map";
}

}  // namespace
