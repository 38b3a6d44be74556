// The spawn list: claims, and the random, weighted and farthest choices among the points.
#include "fun3d/spawnlist.h"

#include <gtest/gtest.h>

#include <deque>

#include <memory>
#include <vector>

#include "core/factory.h"
#include "core/seams/net.h"
#include "fun3d/fun3d_fixture.h"
#include "fun3d/gameobject.h"
#include "platform/random.h"

namespace {

class Brain : public sObject {
public:
    bool Load() override { return true; }
    bool Save(FILE*) override { return true; }
    const FactoryReg* GetFactory() const override { return nullptr; }
};

bool g_deathmatch = false;

class SpawnListTest : public Fun3dFixture {
protected:
    void SetUp() override {
        Fun3dFixture::SetUp();
        SpawnList_Reset();
        g_deathmatch = false;
        Seam_Net().isDeathmatch = [] { return g_deathmatch; };
        Random_Seed(7);
    }
    void TearDown() override {
        for (auto& p : points_) SpawnList_Remove(p.get());
        points_.clear();
        SpawnList_Reset();
        Fun3dFixture::TearDown();
    }
    SpawnListPoint* Point(float x, float z) {
        points_.push_back(std::make_unique<SpawnListPoint>(x, 0.0f, z));
        return points_.back().get();
    }
    // An object of the team at (x, z): with a brain unless told otherwise, of the entity type.
    GameObject* Object(int team, float x, float z, bool brain = true, int type = kTypeCraft, uint32_t flags = 0) {
        GameObject* o = Build(NewClass(), team);
        o->SetTeam(team);
        o->entity->type = type;
        o->entity->flags |= flags;
        o->pos = Vector{x, 0.0f, z};
        if (brain) o->SetAiProcess(new Brain);
        return o;
    }
    // A player that claims points: kept by the fixture, since the points' removal in TearDown
    // lets go of their claimants' claims.
    SpawnClaimant& Claimant() { return claimants_.emplace_back(); }
    std::deque<SpawnClaimant> claimants_;
    std::vector<std::unique_ptr<SpawnListPoint>> points_;
};

}  // namespace

TEST_F(SpawnListTest, NoListOrNothingFreeGivesNoneExceptToTheRandomChoice) {
    EXPECT_EQ(SpawnList_PickRandom(), nullptr);
    EXPECT_EQ(SpawnList_PickWeighted(1), nullptr);
    EXPECT_EQ(SpawnList_PickFarthest(1), nullptr);

    SpawnClaimant& a = Claimant();
    SpawnClaimant& b = Claimant();
    Point(0, 0)->SetClaimant(&a);
    Point(500, 500)->SetClaimant(&b);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(SpawnList_PickWeighted(1), nullptr);
        EXPECT_EQ(SpawnList_PickFarthest(1), nullptr);
        EXPECT_NE(SpawnList_PickRandom(), nullptr);
    }
}

TEST_F(SpawnListTest, FarthestTakesTheOneFreePointWhateverTheEnemies) {
    SpawnClaimant& other = Claimant();
    Point(900, 900)->SetClaimant(&other);
    SpawnListPoint* free = Point(10, 10);
    for (int i = 0; i < 5; ++i) Object(2, 10.0f + i, 12.0f);
    EXPECT_EQ(SpawnList_PickFarthest(1), free);
}

TEST_F(SpawnListTest, FarthestKeepsAwayFromEnemiesAndClaimedPointsFirstInListOnTies) {
    SpawnListPoint* a = Point(0, 0);
    SpawnListPoint* b = Point(400, 0);
    SpawnListPoint* c = Point(800, 0);
    // Nothing around: the first point wins.
    EXPECT_EQ(SpawnList_PickFarthest(1), a);
    // An enemy at the first point.
    Object(2, 0, 10);
    EXPECT_EQ(SpawnList_PickFarthest(1), c);
    // A claim on the last makes the middle one closest to both.
    SpawnClaimant& holder = Claimant();
    c->SetClaimant(&holder);
    EXPECT_EQ(SpawnList_PickFarthest(1), b);
    EXPECT_EQ(holder.spawnPoint, c);
}

TEST_F(SpawnListTest, OnlyBrainedEnemiesThatAreNotPlainPeopleCount) {
    Point(0, 0);
    Point(600, 0);
    const struct {
        const char* what;
        int team;
        bool brain;
        int type;
        uint32_t flags;
        bool deathmatch;
        bool counts;
    } cases[] = {
        {"enemy craft", 2, true, kTypeCraft, 0, false, true},
        {"own team", 1, true, kTypeCraft, 0, false, false},
        {"own team in deathmatch", 1, true, kTypeCraft, 0, true, true},
        {"without a brain", 2, false, kTypeCraft, 0, false, false},
        {"plain person", 2, true, kTypePerson, 0, false, false},
        {"person flagged 0x10", 2, true, kTypePerson, 0x10, false, true},
        {"person flagged 0x20", 2, true, kTypePerson, 0x20, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_deathmatch = c.deathmatch;
        GameObject* o = Object(c.team, 5, 0, c.brain, c.type, c.flags);
        EXPECT_EQ(SpawnList_NearestEnemyDistSq(Vector{0, 0, 0}, 1, 1e30f), c.counts ? 25.0f : 1e30f);
        delete o;
    }
}

// A player handed a point keeps off whatever craft or person stands at a free one, of any team,
// with a brain or none: a tank its pilot hopped out of stands at its owner's released point, the
// pilot beside it. A building or a power-up there leaves the point free.
TEST_F(SpawnListTest, FarthestKeepsOffEveryCraftAndPersonStandingAtAPoint) {
    Point(0, 0);
    SpawnListPoint* far = Point(600, 0);
    const struct {
        const char* what;
        int team;
        bool brain;
        int type;
        bool counts;
    } cases[] = {
        {"empty craft of another team", 2, false, kTypeCraft, true},
        {"empty craft of the own team", 1, false, kTypeCraft, true},
        {"second craft kind", 2, false, kTypeCraft6, true},
        {"plain person", 2, true, kTypePerson, true},
        {"pilot without a brain", 1, false, kTypePerson, true},
        {"building", 2, false, kTypeBuilding, false},
        {"power-up", 2, false, kTypePowerUp, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* o = Object(c.team, 5, 0, c.brain, c.type);
        EXPECT_EQ(SpawnList_NearestStandingDistSq(Vector{0, 0, 0}, 1e30f), c.counts ? 25.0f : 1e30f);
        EXPECT_EQ(SpawnList_PickFarthest(1) == far, c.counts);
        delete o;
    }
}

TEST_F(SpawnListTest, WeightedFavoursRoomUpTo300Units) {
    SpawnListPoint* near = Point(0, 0);
    SpawnListPoint* far = Point(2000, 0);
    SpawnListPoint* farther = Point(4000, 0);
    Object(2, 100, 0);  // 100 units from the first point: weight 10000 against 90000 for each other
    int counts[3] = {};
    for (int i = 0; i < 3000; ++i) {
        SpawnListPoint* p = SpawnList_PickWeighted(1);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p == near || p == far || p == farther);
        ++counts[p == near ? 0 : p == far ? 1 : 2];
    }
    // Expected shares 1/19, 9/19 and 9/19 of 3000: about 158, 1421, 1421.
    EXPECT_GT(counts[0], 100);
    EXPECT_LT(counts[0], 220);
    EXPECT_GT(counts[1], 1300);
    EXPECT_GT(counts[2], 1300);
    // A claimed point weighs nothing.
    SpawnClaimant& holder = Claimant();
    far->SetClaimant(&holder);
    for (int i = 0; i < 200; ++i) EXPECT_NE(SpawnList_PickWeighted(1), far);
}

TEST_F(SpawnListTest, RandomCoversEveryPointInRange) {
    SpawnListPoint* p[3] = {Point(0, 0), Point(1, 0), Point(2, 0)};
    int seen[3] = {};
    for (int i = 0; i < 300; ++i) {
        SpawnListPoint* got = SpawnList_PickRandom();
        for (int k = 0; k < 3; ++k) seen[k] += got == p[k];
    }
    EXPECT_EQ(seen[0] + seen[1] + seen[2], 300);
    for (int k = 0; k < 3; ++k) EXPECT_GT(seen[k], 50);
}

TEST_F(SpawnListTest, ClaimsAndRemovalKeepBothLinksTrue) {
    SpawnListPoint* a = Point(0, 0);
    SpawnListPoint* b = Point(10, 0);
    SpawnListPoint* c = Point(20, 0);
    SpawnClaimant& player = Claimant();
    a->SetClaimant(&player);
    EXPECT_EQ(player.spawnPoint, a);
    // A second claim lets go of the first.
    b->SetClaimant(&player);
    EXPECT_EQ(a->claimant, nullptr);
    EXPECT_EQ(player.spawnPoint, b);
    // Removing the claimed point leaves the player without one; the rest keep their order.
    SpawnList_Remove(b);
    EXPECT_EQ(player.spawnPoint, nullptr);
    EXPECT_EQ(b->claimant, nullptr);
    ASSERT_EQ(SpawnList_Count(), 2);
    EXPECT_EQ(SpawnList_At(0), a);
    EXPECT_EQ(SpawnList_At(1), c);
    // Release by the player.
    c->SetClaimant(&player);
    SpawnList_Release(&player);
    EXPECT_EQ(c->claimant, nullptr);
    EXPECT_EQ(player.spawnPoint, nullptr);
}
