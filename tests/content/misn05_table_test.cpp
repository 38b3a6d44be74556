// Map 5 as its table lays it out: every label and path its script names, mine points of two
// points each, every distance trigger unmet at the start, and the classes it needs.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "definitions.h"
#include "mission_table.h"

namespace {

using Point = std::pair<float, float>;

float Distance(const Point& a, const Point& b) { return std::hypot(a.first - b.first, a.second - b.second); }

TEST(Misn05Map, EveryNameIsThereAndEveryTriggerStartsUnmet) {
    content::MissionTable table;
    std::string error;
    ASSERT_TRUE(content::LoadMissionTable("misn05", &table, &error)) << error;
    EXPECT_EQ(table.scriptClass, "Misn05Mission");
    std::map<std::string, Point> at;
    std::map<std::string, std::string> classOf;
    std::string user;
    for (size_t i = 0; i < table.objects.size(); ++i) {
        float x = 0.0f, z = 0.0f;
        ASSERT_TRUE(content::TableObjectGround(table, i, &x, &z, &error)) << error;
        at[table.objects[i].label] = {x, z};
        classOf[table.objects[i].label] = table.objects[i].cls;
        if (table.objects[i].user) user = table.objects[i].label;
    }
    std::map<std::string, const content::TablePath*> paths;
    for (const content::TablePath& p : table.paths) paths[p.label] = &p;

    ASSERT_FALSE(user.empty());
    EXPECT_EQ(classOf["oblema110_m4qbuilding"], "oblema") << "the information panel matches the whole name";
    for (const char* label : {"avrecy-1_recycler", "svrecy-1_recycler", "cam1"}) EXPECT_EQ(at.count(label), 1u) << label;
    const Point building = at["oblema110_m4qbuilding"];
    EXPECT_GT(Distance(at[user], building), 600.0f) << "the approach voice starts unmet";

    for (const char* name : {"defendrim1", "defendrim2", "defendrim3", "defendrim4", "attackpatrol1", "destroy1",
                             "destroy2", "destroy3", "destroy4", "dest1", "dest2"})
        EXPECT_EQ(paths.count(name), 1u) << name;
    EXPECT_TRUE(paths["attackpatrol1"]->loop);
    // Each raid path ends where the raid check looks, by the building.
    for (int k = 1; k <= 4; ++k) {
        const content::TablePath* way = paths["destroy" + std::to_string(k)];
        const Point end = way->points.back();
        const float toDest = std::min(Distance(end, paths["dest1"]->points[0]), Distance(end, paths["dest2"]->points[0]));
        EXPECT_LT(toDest, 30.0f) << k;
    }
    // The mine points: two points each; at the start no craft is within 400 m of a first point.
    for (int n = 1; n <= 23; ++n) {
        const std::string name = "path_" + std::to_string(n);
        ASSERT_EQ(paths.count(name), 1u) << name;
        EXPECT_GE(paths[name]->points.size(), 2u) << name;
        for (const auto& [label, point] : at) {
            if (label == "oblema110_m4qbuilding" || label == "cam1") continue;  // no craft
            EXPECT_GT(Distance(paths[name]->points[0], point), 400.0f) << name << " " << label;
        }
    }

    // The mine points lay the long-lived mine the world defines beside the sample mine.
    std::vector<content::ArchiveRecord> records;
    ASSERT_TRUE(content::DefinitionRecords(&records, &error)) << error;
    bool mine = false;
    for (const content::ArchiveRecord& r : records)
        if (r.name == "boltmine.odf") mine = r.data.find("[MineClass]") != std::string::npos;
    EXPECT_TRUE(mine) << "the mine points' mine is a mine";
}

}  // namespace
