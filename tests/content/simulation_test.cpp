#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Terrain/terrheight.h"
#include "ai/aipath.h"
#include "ai/attacktask.h"
#include "ai/pathgrid.h"
#include "ai/unitprocess.h"
#include "ai/worldqueries.h"
#include "ai/gototask.h"
#include "collision/collision.h"
#include "content.h"
#include "core/registration.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "core/seams/ai.h"
#include "fun3d/gameobject.h"
#include "fun3d/hovercraft.h"
#include "fun3d/objectpool.h"
#include "fun3d/scrap.h"
#include "mission_writer.h"
#include "simulation.h"
#include "terrain_writer.h"
#include "weapons/weaponsinstall.h"
#include "support/sample_sim.h"

namespace {

// The user's line of a run of `gvtool sim` on the sample world.
std::string UserLine(const std::string& dir, int frames, float throttle, float steering) {
    std::FILE* out = std::tmpfile();
    std::string error;
    EXPECT_EQ(content::Simulation_Tool(dir, "sample.qmn", frames, throttle, steering, out, &error), 0) << error;
    std::rewind(out);
    std::string line, user;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out))
        if (std::string(buffer).rfind("user", 0) == 0) user = buffer;
    std::fclose(out);
    return user;
}

float Field(const std::string& line, const std::string& name) {
    const size_t at = line.find(name + " ");
    if (at == std::string::npos) return -1e9f;
    return std::stof(line.substr(at + name.size() + 1));
}

// Every test runs on a fresh world with the headless platform, on its own copy of the sample
// world (`dir`) and with an empty scratch folder for a profile (`profile`, for the tests that run
// the world in place). Both folders go when the test ends.
class SimulationTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.ready()) << sim_.error();
        dir = sim_.dir();
        profile = (std::filesystem::temp_directory_path() / "gv_simprofile_XXXXXX").string();
        ASSERT_NE(mkdtemp(profile.data()), nullptr);
    }
    void TearDown() override {
        std::error_code ec;
        if (!profile.empty()) std::filesystem::remove_all(profile, ec);
    }

    std::string dir;
    std::string profile;

private:
    SampleSim sim_;
};

TEST_F(SimulationTool, TheUsersTankDrivesAtTopSpeedAndHovers) {
    const std::string driven = UserLine(dir, 150, 1.0f, 0.0f);
    ASSERT_FALSE(driven.empty());
    EXPECT_NEAR(Field(driven, "speed"), 20.0f, 1.0f) << driven;
    EXPECT_NEAR(Field(driven, "height"), 1.0f, 0.3f) << driven;
    const std::string idle = UserLine(dir, 30, 0.0f, 0.0f);
    EXPECT_NEAR(Field(idle, "speed"), 0.0f, 0.05f) << idle;
}

// The fight mission's map data, and the user's craft put 20 m beyond the playable rectangle's
// east edge coming back inside.
TEST_F(SimulationTool, TheReportShowsTheMapsAiDataAndTheBoundsPushBack) {
    const auto run = [&](const content::SimOptions& options, int frames) {
        return SimLines(dir, "fight.qmn", frames, options);
    };
    content::SimOptions report;
    report.report = true;
    const std::vector<std::string> first = run(report, 0);
    ASSERT_GE(first.size(), 4u);
    float xMin = 0, xMax = 0, zMin = 0, zMax = 0;
    ASSERT_EQ(std::sscanf(first[0].c_str(), "bounds %f %f %f %f", &xMin, &xMax, &zMin, &zMax), 4) << first[0];
    EXPECT_LT(xMin, xMax);
    EXPECT_LT(zMin, zMax);
    int paths = 0, loops = 0, aois = 0, objects = 0;
    for (const std::string& line : first) {
        if (line.rfind("path edge_path kind=0 points=4", 0) == 0) ++paths;
        if (line.rfind("path ", 0) == 0 && line.find("kind=2") != std::string::npos) ++loops;
        if (line.rfind("aoi team=2 ", 0) == 0) ++aois;
        if (line.rfind("t=0 ", 0) == 0 && line.find("proc=UserProcess:-") != std::string::npos) ++objects;
    }
    EXPECT_EQ(paths, 1);
    EXPECT_EQ(loops, 1);
    EXPECT_EQ(aois, 1);
    EXPECT_EQ(objects, 1);

    content::SimOptions outside = report;
    outside.moveUser = true;
    outside.atX = xMax + 20.0f;
    outside.atZ = (zMin + zMax) / 2.0f;
    const std::vector<std::string> lines = run(outside, 180);
    std::vector<float> xs;
    for (const std::string& line : lines) {
        const size_t at = line.find(" pos=");
        if (line.rfind("t=", 0) == 0 && line.find("proc=UserProcess:-") != std::string::npos && at != std::string::npos)
            xs.push_back(std::stof(line.substr(at + 5)));
    }
    ASSERT_EQ(xs.size(), 7u);  // t = 0 .. 6
    EXPECT_NEAR(xs.front(), xMax + 20.0f, 0.1f);
    // Pushed back each second while outside; once inside, a gripping craft may stop there.
    for (size_t i = 1; i < xs.size(); ++i) {
        if (xs[i - 1] > xMax)
            EXPECT_LT(xs[i], xs[i - 1]) << "t=" << i;
        else
            EXPECT_LE(xs[i], xMax) << "t=" << i;
    }
    EXPECT_LE(xs.back(), xMax);
    // The supplies lie on flat ground: the repair kit and the ammunition pack have settled 1 unit
    // above it; a weapon power-up and a camera pod lie there too.
    for (const char* cls : {"aprepa", "apammo", "apwcan", "apcamr"}) {
        SCOPED_TRACE(cls);
        std::string last;
        for (const std::string& line : lines)
            if (line.rfind("t=6 ", 0) == 0 && line.find(std::string("class=") + cls + " ") != std::string::npos) last = line;
        ASSERT_FALSE(last.empty());
        EXPECT_NE(last.find(" alt=1.00 "), std::string::npos) << last;
    }
}

// The base map's first second: its scrap fields lay their pieces on the first frame and go, and
// both teams hold room for scrap and pilots from their silos and barracks.
TEST_F(SimulationTool, TheBaseMapsFieldsLayTheirScrapOnTheFirstFrameAndTheTeamsHaveRoom) {
    content::SimOptions report;
    report.report = true;
    struct Second {
        int scrap = -1, fields = -1;
        std::map<int, std::array<int, 4>> teams;  // scrap, capacity, pilots, capacity
        std::map<std::string, int> classes;
    };
    std::map<int, Second> seconds;
    int second = -1;
    for (const std::string& line : SimLines(dir, "base.qmn", 30, report)) {
        if (line.rfind("t=", 0) == 0) {
            second = std::atoi(line.c_str() + 2);
            const size_t at = line.find(" class=");
            if (at != std::string::npos) {
                const size_t from = at + 7;
                ++seconds[second].classes[line.substr(from, line.find(' ', from) - from)];
            }
            continue;
        }
        int t = 0, s = 0, c = 0, p = 0, q = 0;
        if (std::sscanf(line.c_str(), "team=%d scrap=%d/%d pilots=%d/%d", &t, &s, &c, &p, &q) == 5)
            seconds[second].teams[t] = {s, c, p, q};
        else if (std::sscanf(line.c_str(), "world scrap=%d fields=%d", &s, &c) == 2)
            seconds[second].scrap = s, seconds[second].fields = c;
    }
    ASSERT_EQ(seconds.count(0), 1u);
    ASSERT_EQ(seconds.count(1), 1u);
    const Second& start = seconds[0];
    const Second& after = seconds[1];
    EXPECT_GT(start.fields, 0);
    EXPECT_EQ(after.fields, 0);
    EXPECT_GT(after.scrap, start.scrap);
    // The buildings are listed with the craft, the scrap pieces are not.
    for (const char* building : {"abplnt", "abtowr", "absilo", "abbarr", "abrepr", "absupp"})
        EXPECT_EQ(after.classes.count(building) ? after.classes.at(building) : 0, 2) << building;
    EXPECT_EQ(after.classes.count("mbgeys") ? after.classes.at("mbgeys") : 0, 8);
    for (const char* piece : {"npscr1", "npscr2", "npscr3"}) EXPECT_EQ(after.classes.count(piece), 0u) << piece;
    for (int team : {1, 2}) {
        SCOPED_TRACE(team);
        ASSERT_EQ(after.teams.count(team), 1u);
        const auto& r = after.teams.at(team);
        EXPECT_GT(r[1], 0) << "scrap capacity";
        EXPECT_LT(r[0], r[1]) << "scrap below the capacity";
        EXPECT_GT(r[3], 0) << "pilot capacity";
        EXPECT_GT(r[2], 0) << "pilots";
    }
}

// A hover tank sent across the western wall of the sample map drives round its northern end
// and arrives.
TEST_F(SimulationTool, AGoToTankDrivesRoundTheWallsNorthernEndAndArrives) {
    std::string error;

    content::SimOptions options;
    options.report = true;
    options.go = true;
    options.goClass = "avtank";
    options.goFromX = 1400.0f;
    options.goFromZ = 1600.0f;
    options.goToX = 1600.0f;
    options.goToZ = 1600.0f;
    std::FILE* out = std::tmpfile();
    // The sample map's mission never ends (the fight's is won long before the tank arrives, and
    // the run ends with it).
    ASSERT_EQ(content::Simulation_Tool(dir, "sample.qmn", 12000, options, out, &error), 0) << error;
    std::rewind(out);
    char buffer[512];
    std::string last, goer;
    float northmost = -1e9f;
    int taskLines = 0;
    while (std::fgets(buffer, sizeof buffer, out)) {
        const std::string line = buffer;
        if (line.rfind("go avtank ", 0) == 0) last = line;
        // The tool's craft is the avtank that starts without a process of its own (the mission
        // has others, and a craft that dies loses its process).
        if (line.rfind("t=", 0) != 0 || line.find("class=avtank") == std::string::npos) continue;
        const std::string handle = line.substr(line.find(" obj="), 14);
        if (goer.empty() && line.rfind("t=0 ", 0) == 0 && line.find(" proc=- ") != std::string::npos) goer = handle;
        if (handle != goer) continue;
        EXPECT_NE(line.find("task=GotoTask:"), std::string::npos) << line;
        ++taskLines;
        const size_t at = line.find(" pos=");
        northmost = std::max(northmost, std::stof(line.substr(line.find(',', at) + 1)));
    }
    std::fclose(out);
    EXPECT_EQ(taskLines, 401);
    EXPECT_GT(northmost, (content::kSampleWallZ1 + 1) * 10.0f);
    float finished = -1.0f, distance = -1.0f;
    ASSERT_EQ(std::sscanf(last.c_str(), "go avtank task=DONE finished=%f pos=%*f,%*f goal=%*f,%*f distance=%f", &finished,
                          &distance),
              2)
        << last;
    EXPECT_GT(finished, 0.0f);
    EXPECT_LT(distance, 15.0f);  // arrived within 5 m, then braked to a stop

    // An unknown class is an error, not a run.
    std::FILE* none = std::tmpfile();
    options.goClass = "nosuch";
    EXPECT_EQ(content::Simulation_Tool(dir, "fight.qmn", 10, options, none, &error), 1);
    EXPECT_NE(error.find("nosuch"), std::string::npos) << error;
    std::fclose(none);
}

// The first fight with a wingman ("duofight.qmn"): the team-2 craft come from the east round the
// short wall pieces, attack and wear the player's craft down with their guns, while the player's
// wingman follows the player and, when enemies come at it, blasts them rather than gathering a
// group of its own.
TEST_F(SimulationTool, TheFirstFightComesRoundTheWallPiecesAndHitsThePlayer) {
    std::string error;
    content::SimOptions options;
    options.report = true;
    std::FILE* out = std::tmpfile();
    ASSERT_EQ(content::Simulation_Tool(dir, "duofight.qmn", 3600, options, out, &error), 0) << error;
    std::rewind(out);
    char buffer[512];
    int attacking = 0, following = 0, throughPiece = 0, wingmanGrouping = 0, enemyProcesses = 0;
    int userHits = 0, enemyFired = 0;
    float userX = 0, userZ = 0, userHp = 1.0f, farthestBeforeFight = 0.0f;
    // The idle player's craft: its start, how far the hits ever carried it, and the seconds in
    // which they moved it at all.
    float startX = 0, startZ = 0, userFarthest = 0.0f;
    int userSeconds = 0, userMoved = 0;
    bool userAlive = false, fightStarted = false;
    int second = -1;
    // Wrecks leave scrap: the first second with a craft destroyed (it stays listed as a wreck,
    // its hull at 0 or below), and the scrap lying in the world each second.
    int firstLoss = -1;
    std::map<int, int> scrapAt;
    while (std::fgets(buffer, sizeof buffer, out)) {
        const std::string line = buffer;
        int scrap = 0, fields = 0;
        if (std::sscanf(line.c_str(), "world scrap=%d fields=%d", &scrap, &fields) == 2) scrapAt[second] = scrap;
        if (line.rfind("t=", 0) != 0) continue;
        // Each second's lines start with the player's while its craft lives.
        const int t = std::atoi(line.c_str() + 2);
        if (t != second) {
            second = t;
            userAlive = false;
        }
        float x = 0, z = 0, hp = 0;
        int fired = 0, hits = 0;
        const size_t at = line.find(" pos=");
        ASSERT_EQ(std::sscanf(line.c_str() + at, " pos=%f,%f", &x, &z), 2) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + line.find(" hp="), " hp=%f", &hp), 1) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + line.find(" fired="), " fired=%d hits=%d", &fired, &hits), 2) << line;
        const bool team2 = line.find(" team=2 ") != std::string::npos;
        if (hits > 0) fightStarted = true;
        for (const char* craft : {"class=player ", "class=avtank ", "class=avscout "})
            if (line.find(craft) != std::string::npos && hp <= 0.0f && firstLoss < 0) firstLoss = t;
        if (line.find("class=player") != std::string::npos) {
            if (userSeconds++ == 0) startX = x, startZ = z;
            else if (x != userX || z != userZ) ++userMoved;
            userFarthest = std::max(userFarthest, std::hypot(x - startX, z - startZ));
            userX = x;
            userZ = z;
            userHp = hp;
            userHits = hits;
            userAlive = hp > 0.0f;
        } else if (team2) {
            enemyFired = std::max(enemyFired, fired);
            // Team-2 craft run the enemy brains of their classes.
            if (line.find("Enemy:") != std::string::npos) ++enemyProcesses;
            if (line.find("task=AttackTask:") == std::string::npos) continue;
            ++attacking;
            // The east-west piece lies at z = 2050 m from x = 2820 to 2930 m.
            if (x > 2820.0f && x < 2930.0f && z > 2040.0f && z < 2060.0f) ++throughPiece;
        } else if (line.find("class=avtank") != std::string::npos && userAlive && hp > 0.0f) {
            if (line.find("task=FollowTask:FOLLOW") != std::string::npos) ++following;
            if (line.find("task=AttackTask:") != std::string::npos) ++wingmanGrouping;
            if (!fightStarted) farthestBeforeFight = std::max(farthestBeforeFight, std::hypot(x - userX, z - userZ));
        }
    }
    std::fclose(out);
    EXPECT_GT(enemyProcesses, 100);
    EXPECT_GT(attacking, 100);
    EXPECT_EQ(throughPiece, 0);
    // The player's craft is hit by their guns and wears down.
    EXPECT_GT(enemyFired, 0);
    EXPECT_GT(userHits, 0);
    EXPECT_LT(userHp, 1.0f);
    // Hits knock the idle craft about but do not carry it away: over the two minutes it stays
    // within 100 m of where it stood, and still moves in a good share of the seconds.
    EXPECT_LT(userFarthest, 100.0f) << "carried to " << userX << "," << userZ;
    EXPECT_GT(userMoved * 10, userSeconds) << userMoved << " of " << userSeconds << " seconds";
    EXPECT_GT(following, 10);
    EXPECT_EQ(wingmanGrouping, 0);
    EXPECT_LT(farthestBeforeFight, 150.0f);
    // No scrap lies about until a craft is destroyed; then its wreck's pieces do.
    int firstScrap = -1;
    for (const auto& [t, scrap] : scrapAt)
        if (firstScrap < 0 && scrap > 0) firstScrap = t;
    EXPECT_EQ(scrapAt[0], 0);
    ASSERT_GE(firstLoss, 0) << "no craft was destroyed";
    EXPECT_GE(firstScrap, firstLoss);
    EXPECT_GT(scrapAt.rbegin()->second, 0);
}

// A fight set up by hand on the bare map: two enemy craft built near the parked player's craft
// find it, enter their attack tasks, fire, and the player's hull falls from their hits.
TEST_F(SimulationTool, EnemyCraftBuiltNearAParkedCraftAttackItAndWearItDownWithGunfire) {
    {
        content::HeadlessWorld world(dir, profile);
        ASSERT_TRUE(world.Ready());
        Weapons_InstallSeam();  // the craft carry the guns their classes name
        content::Simulation_Prepare();
        ASSERT_TRUE(SaveGame_Load("sample"));  // the bare map: only the player's craft
        content::Simulation_Begin();
        Mission_SetupBounds();
        GameObject* user = GameObject_GetUser();
        ASSERT_NE(user, nullptr);
        content::Simulation_Drive(dynamic_cast<HoverCraft*>(user), 0.0f, 0.0f);
        // One frame first: the world's object grid, which the scouts search, is filled each frame.
        content::Simulation_MissionFrame();
        const DVector home = user->entity->local.posit;
        // Two enemies of team 2 within their search range of the player, on open ground.
        const struct {
            const char* cls;
            float dx, dz;
        } placements[] = {{"avtank", 110.0f, 70.0f}, {"avscout", -60.0f, 140.0f}};
        std::vector<uint32_t> attackers;
        for (const auto& at : placements) {
            GameObjectClass* cls = GameObjectClass::Find(at.cls);
            ASSERT_NE(cls, nullptr) << at.cls;
            const double x = home.x + at.dx, z = home.z + at.dz;
            ASSERT_FALSE(PathMap_IsImpassableAt(static_cast<float>(x), static_cast<float>(z)));
            Matrix m = kIdentityMatrix;
            m.posit = DVector{x, Terrain_GetHeight(x, z) + 2.0, z};
            GameObject* craft = GameObjectClass::Build(cls, m, 2, false, 0, nullptr);
            ASSERT_NE(craft, nullptr);
            craft->SetTeam(2);
            Seam_Ai().missionAddObject(craft);
            ASSERT_NE(craft->aiProcess, nullptr);
            EXPECT_NE(std::string(craft->aiProcess->GetFactory()->name).find("Enemy"), std::string::npos);
            attackers.push_back(craft->GetObjHandle());
        }
        std::vector<bool> attacked(attackers.size(), false);
        bool hitByThem = false;
        float struck = user->enemyShot, hull = user->healthRatio;
        const uint32_t userHandle = user->GetObjHandle();
        for (int frame = 0; frame < 30 * 40; ++frame) {
            content::Simulation_MissionFrame();
            user = GameObject::FromHandle(userHandle);
            if (!user) {
                hull = 0.0f;  // destroyed
                break;
            }
            hull = user->healthRatio;
            for (size_t i = 0; i < attackers.size(); ++i) {
                GameObject* craft = GameObject::FromHandle(attackers[i]);
                const auto* process = craft ? dynamic_cast<const UnitProcess*>(craft->aiProcess) : nullptr;
                if (process && dynamic_cast<const AttackTask*>(process->task)) attacked[i] = true;
            }
            if (user->enemyShot > struck) {
                struck = user->enemyShot;
                if (std::find(attackers.begin(), attackers.end(), user->lastShooter) != attackers.end())
                    hitByThem = true;
            }
        }
        for (size_t i = 0; i < attacked.size(); ++i) EXPECT_TRUE(attacked[i]) << placements[i].cls;
        EXPECT_TRUE(hitByThem);
        EXPECT_LT(hull, 0.9f);
        content::Simulation_End();
    }
}

// Two hover tanks sent head-on along one road steer round each other and both arrive: without
// collision avoidance they meet nose to nose and stay there.
TEST_F(SimulationTool, TwoTanksSentHeadOnAlongOneRoadPassEachOtherAndBothArrive) {
    {
        content::HeadlessWorld world(dir, profile);
        ASSERT_TRUE(world.Ready());
        content::Simulation_Prepare();
        ASSERT_TRUE(SaveGame_Load("fight.qmn"));
        content::Simulation_Begin();
        Mission_SetupBounds();
        // The road's two ends.
        const AiPath* road = AiPath_Find("west_road");
        ASSERT_NE(road, nullptr);
        const Vector west{road->points.front().x, 0.0f, road->points.front().z};
        const Vector east{road->points.back().x, 0.0f, road->points.back().z};
        GameObjectClass* cls = GameObjectClass::Find("avtank");
        ASSERT_NE(cls, nullptr);
        const auto build = [&](const Vector& at, float heading) {
            Matrix m = kIdentityMatrix;
            m.front = Vector{std::sin(heading), 0.0f, std::cos(heading)};
            m.right = Vector{std::cos(heading), 0.0f, -std::sin(heading)};
            m.posit = DVector{at.x, Terrain_GetHeight(at.x, at.z) + 2.0, at.z};
            GameObject* object = GameObjectClass::Build(cls, m, 1, false, 0, nullptr);
            content::Simulation_Drive(dynamic_cast<HoverCraft*>(object), 0.0f, 0.0f);
            return object;
        };
        const float eastward = std::atan2(east.x - west.x, east.z - west.z);
        GameObject* a = build(west, eastward);
        GameObject* b = build(east, eastward + 3.14159265f);
        ASSERT_TRUE(a && b);
        GotoTask toEast(a, east), toWest(b, west);
        float closest = 1e9f;
        int frame = 0;
        for (; frame < 30 * 240 && !(toEast.IsDone() && toWest.IsDone()); ++frame) {
            content::Simulation_MissionFrame([&] {
                toEast.Update();
                toWest.Update();
            });
            const DVector& pa = a->entity->local.posit;
            const DVector& pb = b->entity->local.posit;
            closest = std::min(closest, static_cast<float>(std::hypot(pa.x - pb.x, pa.z - pb.z)));
        }
        EXPECT_TRUE(toEast.IsDone());
        EXPECT_TRUE(toWest.IsDone());
        // They passed without touching.
        EXPECT_GT(closest, a->radius + b->radius) << "closest " << closest << " after " << frame << " frames";
        content::Simulation_End();
    }
    Collision_Shutdown();
}

// A scrap field lays its pieces on its first frame and goes: the ground its building footprint
// marked must be open again, or every piece it laid lies on ground the scavengers refuse and
// they come home with one piece instead of a full hold.
TEST_F(SimulationTool, AScrapFieldsFootprintGoesWithItAndItsPiecesLieOnOpenGround) {
    {
        content::HeadlessWorld world(dir, profile);
        ASSERT_TRUE(world.Ready());
        content::Simulation_Prepare();
        ASSERT_TRUE(SaveGame_Load("base.qmn"));
        content::Simulation_Begin();
        Mission_SetupBounds();
        const auto fieldCount = [] {
            return std::count_if(GameObject_List().begin(), GameObject_List().end(), [](GameObject* o) {
                return o->objClass->signature == Signature("SFLD") && o->entity && !(o->entity->flags & kEntityDead);
            });
        };
        std::vector<Vector> fields;
        for (GameObject* o : GameObject_List())
            if (o->objClass->signature == Signature("SFLD")) fields.push_back(AI_PositionOf(o));
        ASSERT_FALSE(fields.empty());
        // While a field stands its footprint closes the ground under it.
        for (const Vector& at : fields) EXPECT_FALSE(PathGrid_CellAllowed(at.x, at.z, 0)) << at.x << "," << at.z;
        for (int frame = 0; frame < 10 && fieldCount() > 0; ++frame) content::Simulation_MissionFrame();
        ASSERT_EQ(fieldCount(), 0) << "the fields run once and go";
        for (const Vector& at : fields) EXPECT_TRUE(PathGrid_CellAllowed(at.x, at.z, 0)) << at.x << "," << at.z;
        int refused = 0;
        ASSERT_FALSE(ScrapList().empty());
        for (Scrap* piece : ScrapList()) {
            const Vector at = AI_PositionOf(piece);
            if (!PathGrid_CellAllowed(at.x, at.z, 0)) ++refused;
        }
        EXPECT_EQ(refused, 0) << "of " << ScrapList().size() << " pieces";
        content::Simulation_End();
    }
}

// The base battle with the player idle in the enemy's way, 840 m east of its base (at home its
// turret tanks hold the attackers off for good): the run ends where the game leaves the mission
// (the player's pilot is lost about 430 s in), and up to then every unit of both teams stays
// inside the playable rectangle, and a scavenger with a full hold is no farther from its team's
// nearest silo or deployed recycler than when it filled up. Frames run past the mission's end
// showed every unit driving on with its last controls off the map.
TEST_F(SimulationTool, TheBaseBattleEndsWithTheMissionAndKeepsEveryUnitInside) {
    content::SimOptions options;
    options.report = true;
    options.planner = true;
    options.moveUser = true;
    options.atX = 2650.0f;
    options.atZ = 2550.0f;
    const std::vector<std::string> lines = SimLines(dir, "base.qmn", 13500, options);
    ASSERT_FALSE(lines.empty());
    float xMin = 0, xMax = 0, zMin = 0, zMax = 0;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "bounds %f %f %f %f", &xMin, &xMax, &zMin, &zMax), 4) << lines[0];
    struct Seen {
        int t = 0, team = 0;
        std::string cls, line;
        float x = 0, z = 0, hp = 0;
        int held = -1, capacity = 0;
        bool deployed = false;
    };
    std::map<int, std::vector<Seen>> bySecond;
    int endedAt = -1;
    for (const std::string& line : lines) {
        int frame = 0;
        if (std::sscanf(line.c_str(), "mission lost frame=%d", &frame) == 1) endedAt = frame;
        if (line.rfind("t=", 0) != 0) continue;
        Seen s;
        char cls[16] = {};
        if (std::sscanf(line.c_str(), "t=%d obj=%*s class=%15s team=%d", &s.t, cls, &s.team) != 3) continue;
        s.cls = cls;
        s.line = line;
        std::sscanf(line.c_str() + line.find(" pos="), " pos=%f,%f", &s.x, &s.z);
        std::sscanf(line.c_str() + line.find(" hp="), " hp=%f", &s.hp);
        if (const size_t at = line.find(" held="); at != std::string::npos)
            std::sscanf(line.c_str() + at, " held=%d/%d", &s.held, &s.capacity);
        s.deployed = line.find("state=Deployed") != std::string::npos;
        bySecond[s.t].push_back(s);
    }
    ASSERT_GT(endedAt, 9000) << "the idle player's battle ends when its pilot is lost";
    ASSERT_LT(endedAt, 13500);
    const auto& last = bySecond.rbegin()->second;
    EXPECT_EQ(bySecond.rbegin()->first, endedAt / 30) << "no frame runs past the mission's end";
    // The team's scrap drop-offs in a second: its silos and its deployed recycler.
    const auto nearestDrop = [&](int t, int team, float x, float z) {
        float best = 1e9f;
        for (const Seen& o : bySecond[t])
            if (o.team == team && (o.cls == "absilo" || (o.cls == "avrecy" && o.deployed)))
                best = std::min(best, std::hypot(o.x - x, o.z - z));
        return best;
    };
    int inside = 0;
    for (const Seen& o : last) {
        if ((o.team != 1 && o.team != 2) || o.hp <= 0.0f) continue;
        const bool in = o.x >= xMin && o.x <= xMax && o.z >= zMin && o.z <= zMax;
        EXPECT_TRUE(in) << o.line;
        inside += in;
    }
    EXPECT_GT(inside, 20);
    // Each scavenger's distance home when it last filled up, against its distance at the end.
    std::map<std::string, float> filledAt;
    int fills = 0;
    for (const auto& [t, objects] : bySecond)
        for (const Seen& o : objects) {
            if (o.cls != "avscav" || o.held < 0) continue;
            const std::string id = o.line.substr(o.line.find(" obj="), 14);
            if (o.held == 0) filledAt.erase(id);
            else if (o.held >= o.capacity && !filledAt.count(id)) {
                filledAt[id] = nearestDrop(t, o.team, o.x, o.z);
                ++fills;
            }
        }
    EXPECT_GT(fills, 2) << "the scavengers fill up and go home";
    for (const Seen& o : last) {
        if (o.cls != "avscav") continue;
        const std::string id = o.line.substr(o.line.find(" obj="), 14);
        if (const auto it = filledAt.find(id); it != filledAt.end()) {
            EXPECT_LE(nearestDrop(o.t, o.team, o.x, o.z), it->second + 1.0f) << o.line;
        }
    }
}

}  // namespace
