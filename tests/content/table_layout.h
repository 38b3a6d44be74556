// A map table read for its layout: each object's ground point, the paths' points and the
// distances between them, as the map tests check them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "mission_table.h"

struct Layout {
    content::MissionTable table;
    std::map<std::string, std::pair<float, float>> at;  // object label -> ground point
    std::map<std::string, const content::TableObject*> objects;

    explicit Layout(const std::string& stem) {
        std::string error;
        EXPECT_TRUE(content::LoadMissionTable(stem, &table, &error)) << error;
        for (size_t i = 0; i < table.objects.size(); ++i) {
            float x = 0.0f, z = 0.0f;
            EXPECT_TRUE(content::TableObjectGround(table, i, &x, &z, &error)) << error;
            at[table.objects[i].label] = {x, z};
            objects[table.objects[i].label] = &table.objects[i];
        }
    }
    const content::TablePath* Path(const std::string& label) const {
        for (const content::TablePath& p : table.paths)
            if (p.label == label) return &p;
        return nullptr;
    }
    std::pair<float, float> Point(const std::string& name, size_t index = 0) const {
        if (const content::TablePath* p = Path(name)) return p->points.at(index);
        auto found = at.find(name);
        EXPECT_NE(found, at.end()) << name;
        return found == at.end() ? std::pair<float, float>{0.0f, 0.0f} : found->second;
    }
    std::string User() const {
        for (const content::TableObject& o : table.objects)
            if (o.user) return o.label;
        return "";
    }
    float Distance(const std::string& a, const std::string& b) const {
        const auto p = Point(a), q = Point(b);
        return std::hypot(p.first - q.first, p.second - q.second);
    }
    // The nearest object (of the team, when one is given) to the point.
    float Nearest(const std::string& point, int team = -1) const {
        float best = 1e30f;
        for (const content::TableObject& o : table.objects)
            if (team < 0 || o.team == team) best = std::min(best, Distance(o.label, point));
        return best;
    }
    // The nearest a path comes to an object, over its points.
    float PathDistance(const std::string& path, const std::string& object) const {
        float best = 1e30f;
        for (const content::TablePath& p : table.paths)
            if (p.label == path)
                for (const auto& point : p.points)
                    best = std::min(best, std::hypot(point.first - Point(object).first, point.second - Point(object).second));
        return best;
    }
};
