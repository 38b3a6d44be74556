// The unit brains' neighbour grid answers every search exactly as the full road does (the
// avoidance grid's cells handle by handle, or the walk of the whole object list): on a recorded
// battle, at sampled frames, each craft asks the nearest solid object, the nearest enemy craft and
// the avoidance pushes both ways, and the answers (objects by handle, squared ranges and forces to
// the bit) must agree, and so must whether an ally stands in each craft's line of fire (which the
// full road asks of the object grid's 256 m cells). Ties, a placement told after the fill, and the
// craft found from an entity are checked on the same battle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Terrain/terrheight.h"
#include "ai/avoidance.h"
#include "ai/neighbourgrid.h"
#include "ai/worldqueries.h"
#include "battle.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "core/seams/ai.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "support/sample_sim.h"

namespace {

// The squared ranges the enemy search is asked with, and the ranges of the avoidance pushes.
constexpr float kEnemyRanges2[] = {0.0f, 50.0f * 50.0f, 150.0f * 150.0f, 400.0f * 400.0f, 1e6f};
constexpr float kAvoidRanges[] = {40.0f, 120.0f};
// The squared ranges and cone sines the line-of-fire search is asked with (the brains ask 0.3 at
// their target's distance; a mine asks its own cone).
constexpr float kFireRanges2[] = {0.0f, 40.0f * 40.0f, 120.0f * 120.0f, 250.0f * 250.0f, 600.0f * 600.0f};
constexpr float kFireCones[] = {0.05f, 0.3f, 0.7f};
constexpr size_t kEnemyCount = std::size(kEnemyRanges2);
constexpr size_t kAvoidCount = std::size(kAvoidRanges);
constexpr size_t kFireCount = std::size(kFireRanges2) * std::size(kFireCones);

uint32_t HandleOf(const GameObject* object) { return object ? object->GetObjHandle() : 0u; }

struct Answers {
    uint32_t solidHere = 0, solidAhead = 0;
    uint32_t enemy[kEnemyCount] = {};
    float enemyRange2[kEnemyCount] = {};
    Vector push[kAvoidCount] = {};
    bool allyInLine[kFireCount] = {};
};

Answers Ask(GameObject* unit) {
    Answers a;
    const Vector at = AI_PositionOf(unit);
    const Vector front = unit->entity->local.front;
    const Vector ahead{at.x + 60.0f * front.x, at.y, at.z + 60.0f * front.z};
    a.solidHere = HandleOf(AI_FindNearestSolid(unit, at));
    a.solidAhead = HandleOf(AI_FindNearestSolid(unit, ahead));
    for (size_t i = 0; i < kEnemyCount; ++i) {
        a.enemyRange2[i] = kEnemyRanges2[i];
        a.enemy[i] = HandleOf(AI_FindNearestEnemyCraft(unit, &a.enemyRange2[i]));
    }
    const Vector goal{at.x + 100.0f * front.x, at.y, at.z + 100.0f * front.z};
    for (size_t i = 0; i < kAvoidCount; ++i) Avoidance_Steer(unit, nullptr, kAvoidRanges[i], goal, &a.push[i]);
    for (size_t i = 0; i < kFireCount; ++i)
        a.allyInLine[i] = AI_AllyInLineOfFire(unit, kFireRanges2[i / std::size(kFireCones)],
                                              kFireCones[i % std::size(kFireCones)]);
    return a;
}

struct Tally {
    int units = 0, solids = 0, enemies = 0, pushes = 0, blocked = 0;
};

// Every craft's answers with the grid closed (the full road) and open, compared; the avoidance
// grid and the neighbour grid are filled first, as the mission tick does.
void CompareAll(const char* when, Tally* tally) {
    Avoidance_RefillGrid();
    std::vector<GameObject*> units;
    for (GameObject* object : GameObject_List())
        if (dynamic_cast<Craft*>(object) && !(object->entity->flags & kEntityDead)) units.push_back(object);
    std::vector<Answers> full;
    for (GameObject* unit : units) full.push_back(Ask(unit));
    NeighbourGrid_Open();
    ASSERT_TRUE(NeighbourGrid_Usable()) << when;
    for (size_t u = 0; u < units.size(); ++u) {
        const Answers grid = Ask(units[u]);
        const Answers& road = full[u];
        const uint32_t id = HandleOf(units[u]);
        EXPECT_EQ(grid.solidHere, road.solidHere) << when << " unit " << id;
        EXPECT_EQ(grid.solidAhead, road.solidAhead) << when << " unit " << id;
        for (size_t i = 0; i < kEnemyCount; ++i) {
            EXPECT_EQ(grid.enemy[i], road.enemy[i]) << when << " unit " << id << " range2 " << kEnemyRanges2[i];
            EXPECT_EQ(grid.enemyRange2[i], road.enemyRange2[i]) << when << " unit " << id;
            if (road.enemy[i]) ++tally->enemies;
        }
        for (size_t i = 0; i < kAvoidCount; ++i) {
            EXPECT_EQ(grid.push[i].x, road.push[i].x) << when << " unit " << id << " range " << kAvoidRanges[i];
            EXPECT_EQ(grid.push[i].y, road.push[i].y) << when << " unit " << id;
            EXPECT_EQ(grid.push[i].z, road.push[i].z) << when << " unit " << id;
            if (road.push[i].x != 0.0f || road.push[i].z != 0.0f) ++tally->pushes;
        }
        for (size_t i = 0; i < kFireCount; ++i) {
            EXPECT_EQ(grid.allyInLine[i], road.allyInLine[i])
                << when << " unit " << id << " range2 " << kFireRanges2[i / std::size(kFireCones)] << " cone "
                << kFireCones[i % std::size(kFireCones)];
            if (road.allyInLine[i]) ++tally->blocked;
        }
        if (road.solidHere) ++tally->solids;
        ++tally->units;
    }
    NeighbourGrid_Close();
}

class BattleSearches : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.ready()) << sim_.error();
        profile_ = (std::filesystem::temp_directory_path() / "gv_battle_XXXXXX").string();
        ASSERT_NE(mkdtemp(profile_.data()), nullptr);
    }
    void TearDown() override {
        std::error_code ec;
        if (!profile_.empty()) std::filesystem::remove_all(profile_, ec);
    }

    SampleSim sim_;
    std::string profile_;
};

TEST_F(BattleSearches, EveryCraftsSearchesAnswerThroughTheGridAsByTheFullRoad) {
    content::Battle battle(sim_.dir(), profile_, content::BattleOptions{.count = 96, .seed = 3});
    ASSERT_TRUE(battle.Ready());
    Tally tally;
    for (int frame = 1; frame <= 420; ++frame) {
        battle.Frame();
        if (frame % 30 == 0) {
            CompareAll(("frame " + std::to_string(frame)).c_str(), &tally);
            if (HasFatalFailure()) return;
        }
    }
    // The battle was fought: craft fell, and the searches found things to answer with.
    EXPECT_LT(battle.Alive(), 96);
    EXPECT_GT(tally.units, 14 * 40);
    EXPECT_GT(tally.solids, tally.units / 2);
    EXPECT_GT(tally.enemies, tally.units);
    EXPECT_GT(tally.pushes, tally.units / 4);
    EXPECT_GT(tally.blocked, tally.units);
    // A friend's recent hit widens the cone for that friend and every bounding sphere: each craft
    // is told the nearest ally hit it 4 s ago (3 times the cone), then 10 s ago (twice), and both
    // roads are asked again.
    for (float ago : {4.0f, 10.0f}) {
        for (GameObject* unit : GameObject_List()) {
            if (!dynamic_cast<Craft*>(unit) || (unit->entity->flags & kEntityDead)) continue;
            GameObject* ally = nullptr;
            float best = 1e30f;
            for (GameObject* other : GameObject_List()) {
                if (other == unit || other->team != unit->team || !dynamic_cast<Craft*>(other)) continue;
                const float d2 = Vec3_GroundDistSq(AI_PositionOf(unit), AI_PositionOf(other));
                if (d2 < best) best = d2, ally = other;
            }
            if (!ally) continue;
            unit->lastShooter = ally->GetObjHandle();
            unit->friendShot = unit->enemyShot = Clock_GetTime() - ago;
        }
        Tally widened;
        CompareAll(ago == 4.0f ? "hit 4 s ago" : "hit 10 s ago", &widened);
        if (HasFatalFailure()) return;
        EXPECT_GT(widened.blocked, 0);
    }
}

TEST_F(BattleSearches, TiesAndToldPlacementsAnswerAsTheFullRoad) {
    content::Battle battle(sim_.dir(), profile_, content::BattleOptions{.count = 32, .seed = 9});
    ASSERT_TRUE(battle.Ready());
    for (int frame = 0; frame < 60; ++frame) battle.Frame();
    // Two enemy tanks standing on the very same spot 30 m in front of a unit: every search has
    // equals to choose from, and both roads must choose the same one.
    GameObject* unit = GameObject::FromHandle(battle.Tanks()[0]);
    ASSERT_NE(unit, nullptr);
    const Vector at = AI_PositionOf(unit);
    const Vector front = unit->entity->local.front;
    Matrix m = kIdentityMatrix;
    const double x = at.x + 30.0 * front.x, z = at.z + 30.0 * front.z;
    m.posit = DVector{x, Terrain_GetHeight(float(x), float(z)), z};
    GameObjectClass* tank = GameObjectClass::Find("avtank");
    ASSERT_NE(tank, nullptr);
    GameObject* first = GameObjectClass::Build(tank, m, 2, false, 0, nullptr);
    GameObject* second = GameObjectClass::Build(tank, m, 2, false, 0, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Piloted, so that they are what the enemy search prefers.
    first->aiProcess = Seam_Ai().createObjectProcess(first);
    second->aiProcess = Seam_Ai().createObjectProcess(second);
    Tally tally;
    CompareAll("twins", &tally);
    if (HasFatalFailure()) return;
    // The list's earlier twin is the nearest solid object to the twins' spot.
    Avoidance_RefillGrid();
    NeighbourGrid_Open();
    EXPECT_EQ(HandleOf(AI_FindNearestSolid(unit, AI_PositionOf(first))), HandleOf(first));
    // A placement told after the fill: the grid no longer answers, and the full road does.
    first->SetPosition(Vector{at.x + 300.0f, at.y, at.z});
    EXPECT_FALSE(NeighbourGrid_Usable());
    EXPECT_EQ(HandleOf(AI_FindNearestSolid(unit, AI_PositionOf(first))), HandleOf(first));
    EXPECT_EQ(HandleOf(AI_FindNearestSolid(unit, AI_PositionOf(second))), HandleOf(second));
    NeighbourGrid_Close();
}

// The craft of an entity is the object itself for every craft and none for anything else, found
// by the object's slot.
TEST_F(BattleSearches, TheCraftOfAnEntityIsItsObjectWhenItIsACraft) {
    content::Battle battle(sim_.dir(), profile_, content::BattleOptions{.count = 16, .seed = 4});
    ASSERT_TRUE(battle.Ready());
    for (int frame = 0; frame < 30; ++frame) battle.Frame();
    int crafts = 0, others = 0;
    for (GameObject* object : GameObject_List()) {
        Craft* craft = Craft_FromEntity(object->entity);
        EXPECT_EQ(craft, dynamic_cast<Craft*>(object)) << object->objClass->defName;
        (craft ? crafts : others) += 1;
    }
    EXPECT_GE(crafts, 16);
    EXPECT_GE(others, 1);  // the mission's supplies
    EXPECT_EQ(Craft_FromEntity(nullptr), nullptr);
}

}  // namespace
