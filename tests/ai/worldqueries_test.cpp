/*
 * Checks the AI world queries against small hand-built worlds. Each Scenario pairs a sentence with
 * a lambda. The lambda places craft and objects through the fixture, calls the queries and checks
 * their answers. The scenarios sit in one table, and the parameterized suite runs each one on a
 * fresh fixture. CaseName turns each sentence into the test's name, and PrintTo prints the
 * sentence when a case fails. Within a scenario, objects are placed first, and Refill is called
 * before the searches that look for nearby objects.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Terrain/terramap.h"
#include "ai/avoidance.h"
#include "ai/pathgrid.h"
#include "ai/unittask.h"
#include "ai/worldqueries.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "fun3d/framepasses.h"
#include "fun3d/fun3d_fixture.h"
#include "fun3d/hardpoints.h"
#include "pathgrid_fixture.h"
#include "world_fixture.h"
#include "weapons/explosion.h"
#include "weapons/ordnance.h"
#include "weapons/weapon.h"

namespace {

// Makes Fun3dFixture's Build, NewClass and NewRoot public, so the scenario lambdas can call them;
// those lambdas are not members and get only a QueryTest&.
class QueryTest : public WorldFixture {
public:
    using Fun3dFixture::Build;
    using Fun3dFixture::NewClass;
    using Fun3dFixture::NewRoot;
};

// One scenario of the world queries: what it shows, and its run on a fresh world.
struct Scenario {
    // Also the source of the test's name (see CaseName), so each sentence must still be unique
    // once its punctuation is dropped.
    const char* what;
    // Gets the fixture of the running test; everything it places lives in that fixture's world.
    std::function<void(QueryTest&)> run;
};

// One test case per entry; adding a scenario here is all it takes for the suite to run it.
const Scenario kScenarios[] = {
    {"hit recency weights", [](QueryTest&) {
         // The four checks pin the weight on each side of its steps: 100 at 2 s, 3 at 4 s, 2 at 14
         // s and 1 at 15 s. Later scenarios rely on the 100 at 2 s.
         EXPECT_EQ(AI_HitRecencyWeight(2.0f), 100.0f);
         EXPECT_EQ(AI_HitRecencyWeight(4.0f), 3.0f);
         EXPECT_EQ(AI_HitRecencyWeight(14.0f), 2.0f);
         EXPECT_EQ(AI_HitRecencyWeight(15.0f), 1.0f);
     }},
    {"a friend that hit the unit 2 s ago widens its own cone 100 times", [](QueryTest& t) {
         // As the positions in these scenarios show, the unit looks along +z, so "ahead" means
         // larger z.
         GameObject* unit = t.Craft(1, {500, 0, 500});
         // 100 m ahead and 12 m aside: sine 0.119, outside a 0.05 cone, inside 5.
         GameObject* buddy = t.Craft(1, {512, 0, 600});
         t.Refill();
         // The range is passed squared (150 m). The buddy, at sqrt(100² + 12²) = 100.7 m, is
         // within it, so only the cone decides.
         EXPECT_FALSE(AI_AllyInLineOfFire(unit, 150.0f * 150.0f, 0.05f));
         t.HitBy(unit, buddy, 2.0f);
         // A hit 2 s old has weight 100, which scales the 0.05 cone to 5; the buddy's 0.119 falls
         // inside it.
         EXPECT_TRUE(AI_AllyInLineOfFire(unit, 150.0f * 150.0f, 0.05f));
         t.HitBy(unit, buddy, 20.0f);  // long ago: weight 1
         EXPECT_FALSE(AI_AllyInLineOfFire(unit, 150.0f * 150.0f, 0.05f));
     }},
    {"after a recent friendly hit every radius counts 25.75 times", [](QueryTest& t) {
         GameObject* unit = t.Craft(1, {500, 0, 500});
         GameObject* shooter = t.Craft(1, {300, 0, 300});  // behind: never in the line
         GameObject* other = t.Craft(1, {550, 0, 600}, true);
         other->record->radius = 2.0f;  // 50 m aside: inside 51.5 m, outside 2 m
         t.Refill();
         // Before any hit, the other craft's 2 m radius is far short of its 50 m offset.
         EXPECT_FALSE(AI_AllyInLineOfFire(unit, 200.0f * 200.0f, 0.05f));
         t.HitBy(unit, shooter, 2.0f);
         // The shooter is behind, so it is not the one found. Instead the hit's weight scales the
         // other craft's radius: 2 x 25.75 = 51.5 m, which passes its 50 m offset.
         EXPECT_TRUE(AI_AllyInLineOfFire(unit, 200.0f * 200.0f, 0.05f));
         other->record->radius = 1.9f;  // 48.9 m: the wider radius no longer reaches
         EXPECT_FALSE(AI_AllyInLineOfFire(unit, 200.0f * 200.0f, 0.05f));
     }},
    {"an artillery piece of any team blocks the line of fire; a geyser never", [](QueryTest& t) {
         GameObject* unit = t.Craft(1, {500, 0, 500});
         // The fourth argument is the team. The artillery belongs to team 2, yet it still blocks
         // the team-1 unit's fire.
         GameObject* arti = t.Put("ARTI", 2, 2, 2, {500, 0, 560});
         t.Refill();
         EXPECT_TRUE(AI_LineOfFireBlocker(arti, unit));
         // It is 60 m ahead, inside the 100 m range, so it also counts in the line-of-fire check.
         EXPECT_TRUE(AI_AllyInLineOfFire(unit, 100.0f * 100.0f, 0.1f));
         GameObject* geyser = t.Put("GEIZ", 2, 2, 1, {500, 0, 540});
         EXPECT_FALSE(AI_LineOfFireBlocker(geyser, unit));
         GameObject* empty = t.Craft(1, {500, 0, 530}, false);
         EXPECT_FALSE(AI_LineOfFireBlocker(empty, unit));  // an empty craft takes no harm worth sparing
     }},
    {"a neutral craft is an enemy only as the current target", [](QueryTest& t) {
         GameObject* unit = t.Craft(1, {500, 0, 500});
         GameObject* neutral = t.Craft(0, {500, 0, 520});
         t.Refill();
         float r2 = 200.0f * 200.0f;
         // The neutral craft 20 m ahead is skipped while it is not the target, and a search that
         // finds nothing leaves r2 as it was.
         EXPECT_EQ(AI_FindNearestEnemyCraft(unit, &r2), nullptr);
         EXPECT_EQ(r2, 200.0f * 200.0f);
         unit->SetTarget(neutral);
         EXPECT_EQ(AI_FindNearestEnemyCraft(unit, &r2), neutral);
         // Once it is the target it is returned, and r2 is cut to its squared distance, 20 x 20 =
         // 400.
         EXPECT_FLOAT_EQ(r2, 400.0f);
     }},
    {"an enemy building 75 m ahead is skipped unless an ally hit it within 10 s", [](QueryTest& t) {
         GameObject* unit = t.Craft(1, {500, 0, 500});
         GameObject* ally = t.Craft(1, {400, 0, 400});
         // 65 m ahead; with this class flag it is found without any hit.
         GameObject* near = t.Put("BLDG", 4, 4, 2, {500, 0, 565});
         near->objClass->classFlags = 0x80;
         t.Refill();
         float r2 = 300.0f * 300.0f;
         EXPECT_EQ(AI_FindNearestEnemyCraft(unit, &r2), near);
         // Deleted so it cannot take the place of the buildings in the second half.
         delete near;
         // far is 75 m ahead, behind is 60 m behind, and plain is 50 m ahead.
         GameObject* far = t.Put("BLDG", 4, 4, 2, {500, 0, 575});
         GameObject* behind = t.Put("BLDG", 4, 4, 2, {500, 0, 440});
         far->objClass->classFlags = behind->objClass->classFlags = 0x80;
         GameObject* plain = t.Put("BLDG", 4, 4, 2, {500, 0, 550});  // not marked as a threat
         t.Refill();
         r2 = 300.0f * 300.0f;
         // Nothing is found. far has no recent hit, and behind is passed over too, though it is
         // flagged and only 60 m off.
         EXPECT_EQ(AI_FindNearestEnemyCraft(unit, &r2), nullptr);
         // An ally's hit 9 s ago is recent enough for far to count.
         t.HitBy(far, ally, 9.0f);
         r2 = 300.0f * 300.0f;
         EXPECT_EQ(AI_FindNearestEnemyCraft(unit, &r2), far);
         // r2 becomes far's squared distance, 75 x 75 = 5625.
         EXPECT_FLOAT_EQ(r2, 75.0f * 75.0f);
         // A hit 11 s ago no longer counts, so far drops out again; the cut-off lies between 9 and
         // 11 s.
         t.HitBy(far, ally, 11.0f);
         r2 = 300.0f * 300.0f;
         EXPECT_EQ(AI_FindNearestEnemyCraft(unit, &r2), nullptr);
         (void)plain;
     }},
    {"the enemy search prefers piloted craft, then threats, then empty craft", [](QueryTest& t) {
         GameObject* unit = t.Craft(1, {500, 0, 500});
         GameObject* empty = t.Craft(2, {500, 0, 510}, false);
         GameObject* building = t.Put("BLDG", 4, 4, 2, {500, 0, 520});
         // The building is the unit's target, which lets it beat the empty craft that is 10 m
         // nearer.
         unit->SetTarget(building);
         t.Refill();
         float r2 = 200.0f * 200.0f;
         EXPECT_EQ(AI_FindNearestEnemyCraft(unit, &r2), building);
         EXPECT_FLOAT_EQ(r2, 400.0f);
         GameObject* pilot = t.Craft(2, {500, 0, 600});
         t.Refill();
         r2 = 200.0f * 200.0f;
         // The piloted craft 100 m off beats both the target building and the empty craft; r2 is
         // 100 x 100 = 10000.
         EXPECT_EQ(AI_FindNearestEnemyCraft(unit, &r2), pilot);
         EXPECT_FLOAT_EQ(r2, 10000.0f);
         unit->SetTarget(nullptr);
         // With the target cleared and the pilot moved 400 m off, beyond the 200 m range, only the
         // empty craft at 10 m is left (r2 = 100).
         pilot->entity->local.posit.z = 900;
         t.Refill();
         r2 = 200.0f * 200.0f;
         EXPECT_EQ(AI_FindNearestEnemyCraft(unit, &r2), empty);
         EXPECT_FLOAT_EQ(r2, 100.0f);
     }},
    {"the scout's search counts enemy mines as craft", [](QueryTest& t) {
         GameObject* unit = t.Craft(1, {500, 0, 500});
         GameObject* empty = t.Craft(2, {500, 0, 505}, false);
         // The enemy mine is 30 m off. The empty enemy craft at 5 m is nearer, and the team-1 mine
         // at 2 m is nearer still.
         GameObject* mine = t.Put("PROX", 3, 4, 2, {500, 0, 530});
         GameObject* ownMine = t.Put("PROX", 3, 4, 1, {500, 0, 502});
         t.Refill();
         float r2 = 100.0f * 100.0f;
         // This variant returns the mine over the nearer empty craft and ignores the unit's own
         // team's mine.
         EXPECT_EQ(AI_FindNearestEnemyCraftOrMine(unit, &r2), mine);
         r2 = 100.0f * 100.0f;
         // The plain search does not count the mine, so it falls back on the empty craft.
         EXPECT_EQ(AI_FindNearestEnemyCraft(unit, &r2), empty);
         (void)ownMine;
     }},
    {"an inactive recycler makes the nearest silo at any distance the drop-off", [](QueryTest& t) {
         GameObject* unit = t.Craft(1, {500, 0, 500});
         GameObject* recycler = t.Put("RCYC", 1, 1, 1, {500, 0, 520});
         // The team has silos at 300 m and 450 m. The team-2 silo 1 m away is not considered.
         GameObject* silo = t.Put("SILO", 2, 2, 1, {500, 0, 800});
         t.Put("SILO", 2, 2, 1, {500, 0, 950});
         t.Put("SILO", 2, 2, 2, {500, 0, 501});  // another team's
         unit->teamRecord->SetSlot(1, recycler);
         // The recycler in slot 1 has no AI process, so the answer is the nearer of the team's
         // silos, however far.
         EXPECT_EQ(AiUtil_FindDropOff(unit), silo);
         recycler->SetAiProcess(new TestPilot);  // at work
         // With a process set, the recycler at 20 m is chosen.
         EXPECT_EQ(AiUtil_FindDropOff(unit), recycler);
         recycler->entity->local.posit.z = 999;  // now the silo lies nearer than the recycler
         EXPECT_EQ(AiUtil_FindDropOff(unit), silo);
         unit->teamRecord->SetSlot(1, nullptr);
         // With the slot empty there is no recycler, and the silo remains the answer.
         EXPECT_EQ(AiUtil_FindDropOff(unit), silo);
     }},
    {"of two mounts of equal reach the first wins; the reach ends 1 lower", [](QueryTest& t) {
         GameObject* unit = t.Craft(1, {500, 0, 500});
         // Hardpoint 1 reaches 100 x 2 = 200 m; hardpoint 3 reaches 50 x 4 = 200 m as well.
         Weapon* a = t.Mount(unit, 1, "CANN", t.Shot("BULL", 100.0f, 2.0f, t.Blast(4.0f)));
         t.Mount(unit, 3, "CANN", t.Shot("BULL", 50.0f, 4.0f, t.Blast(9.0f)));
         BestWeaponRange best;
         AI_BestWeaponRange(unit, &best);
         // The tie keeps the mount placed first; reach is 200 - 1 = 199, and blast radius and
         // lifetime come from that mount's shot.
         EXPECT_EQ(best.weapon, a);
         EXPECT_FLOAT_EQ(best.reach, 199.0f);
         EXPECT_FLOAT_EQ(best.blastRadius, 4.0f);
         EXPECT_FLOAT_EQ(best.lifetime, 2.0f);
     }},
    {"a dispenser never takes over from another weapon", [](QueryTest& t) {
         GameObject* unit = t.Craft(1, {500, 0, 500});
         Weapon* gun = t.Mount(unit, 0, "CANN", t.Shot("BULL", 10.0f, 2.0f));
         t.Mount(unit, 1, "DISP", t.Shot("TORP", 100.0f, 5.0f, t.Blast(7.0f)));
         BestWeaponRange best;
         AI_BestWeaponRange(unit, &best);
         // The gun's 10 x 2 = 20 m stays best even though the dispenser's torpedo reaches 500 m;
         // the reach reported is 20 - 1 = 19.
         EXPECT_EQ(best.weapon, gun);
         EXPECT_FLOAT_EQ(best.reach, 19.0f);
         // Alone, the dispenser's torpedo reaches speed x life.
         GameObject* layer = t.Craft(1, {600, 0, 500});
         Weapon* disp = t.Mount(layer, 0, "DISP", t.Shot("TORP", 100.0f, 5.0f, t.Blast(7.0f)));
         AI_BestWeaponRange(layer, &best);
         EXPECT_EQ(best.weapon, disp);
         // 100 x 5 = 500, less 1.
         EXPECT_FLOAT_EQ(best.reach, 499.0f);
         EXPECT_FLOAT_EQ(best.blastRadius, 7.0f);
         // No selected weapon: the defaults, one lower.
         layer->hardpoints->selected = 0;
         AI_BestWeaponRange(layer, &best);
         EXPECT_EQ(best.weapon, nullptr);
         // A reach of 9 and a lifetime of 1 are what is reported when no weapon is chosen.
         EXPECT_FLOAT_EQ(best.reach, 9.0f);
         EXPECT_FLOAT_EQ(best.lifetime, 1.0f);
     }},
    {"obstacles: nearest within 50 m, geysers, scrap, pick-ups and flagged objects left out", [](QueryTest& t) {
         GameObject* unit = t.Craft(1, {500, 0, 500});
         // These four all lie within 4 m, and each one is left out of the obstacle search.
         t.Put("GEIZ", 2, 2, 0, {500, 0, 501});
         t.Put("SCRP", 7, 3, 0, {500, 0, 502});
         t.Put("AMMO", 3, 3, 0, {500, 0, 503});
         GameObject* flagged = t.Craft(1, {500, 0, 504});
         flagged->notObstacle = 1;
         GameObject* rock = t.Put("ROCK", 0, 0, 0, {500, 0, 530});
         GameObject* far = t.Put("ROCK", 0, 0, 0, {500, 0, 551});
         t.Refill();
         // The rock at 30 m is the nearest object that remains.
         EXPECT_EQ(AI_FindNearestObstacle(unit, nullptr), rock);
         // Passing the rock as the second argument leaves it out, and far, at 51 m, is beyond the
         // 50 m reach.
         EXPECT_EQ(AI_FindNearestObstacle(unit, rock), nullptr);  // 51 m is beyond reach
         // Searched from a point instead of the unit, far lies only 9 m away and is found.
         EXPECT_EQ(AI_FindNearestSolid(unit, Vector{500, 0, 560}), far);
         (void)far;
     }},
    {"a site with one blocked cell is refused; rough and occupied ones too", [](QueryTest& t) {
         // Builds a 20 x 20 height field, flat at 4000, then the path grid from it.
         HandField::Install(20, 20, 4000);
         PathGrid_Build();
         Matrix at = kIdentityMatrix;
         at.posit = DVector{50, 0, 50};
         // Offsets around the site's centre at (50, 50), so the box spans 35 to 65 on each axis.
         const SiteFootprint site{-15.0f, -15.0f, 15.0f, 15.0f};
         t.Refill();
         EXPECT_TRUE(AI_BuildSiteClear(site, at));
         // One vertex 1 higher at the top of the height range stays flat.
         HandField::H(5, 5) = 4001;
         // Each height change is followed by a reclassify; without it the site check would see the
         // old grid.
         PathGrid_ClassifyAll();
         EXPECT_TRUE(AI_BuildSiteClear(site, at));
         // Rough: a vertex 60 higher (no cell blocked) lifts the variance above 100.
         HandField::H(5, 5) = 4060;
         PathGrid_ClassifyAll();
         EXPECT_FALSE(PathGrid_IsBlocked(5, 5));
         EXPECT_FALSE(AI_BuildSiteClear(site, at));
         // Blocked: a cliff far off the site's cells is harmless; on them it refuses.
         HandField::H(5, 5) = 4000;
         // A vertex at (15, 15) drops 3000 below the rest, well away from the site.
         HandField::H(15, 15) = 1000;
         PathGrid_ClassifyAll();
         EXPECT_TRUE(AI_BuildSiteClear(site, at));
         // 500 lower at (4, 4), which lies under the site.
         HandField::H(4, 4) = 3500;
         PathGrid_ClassifyAll();
         ASSERT_TRUE(PathGrid_IsBlocked(4, 4));
         EXPECT_FALSE(AI_BuildSiteClear(site, at));
         HandField::H(4, 4) = 4000;
         PathGrid_ClassifyAll();
         // A footprint larger than the whole grid, or not a number, is refused without a walk.
         EXPECT_FALSE(AI_BuildSiteClear(SiteFootprint{-1e30f, -1e30f, 1e30f, 1e30f}, at));
         EXPECT_FALSE(AI_BuildSiteClear(SiteFootprint{std::nanf(""), 0.0f, 1.0f, 1.0f}, at));
         // Occupied: a building whose radius reaches into the box; a craft never counts.
         t.Craft(1, {50, 0, 50});
         t.Refill();
         EXPECT_TRUE(AI_BuildSiteClear(site, at));
         // A radius of 6 at x = 70 reaches to x = 64, inside the box's edge at 50 + 15 = 65.
         t.Put("BLDG", 2, 4, 1, {70, 0, 50}, 6.0f);
         t.Refill();
         EXPECT_FALSE(AI_BuildSiteClear(site, at));
     }},
    {"labels, classes the team has seen, enemies of a team", [](QueryTest& t) {
         GameObject* unit = t.Craft(1, {500, 0, 500});
         GameObject* kit = t.Put("RKIT", 3, 3, 0, {500, 0, 520});
         GameObject* unseen = t.Put("RKIT", 3, 3, 0, {500, 0, 510});
         // Only kit is marked as seen by team 1; the unseen copy is nearer to the unit.
         kit->MarkSeenBy(1);
         kit->SetLabel("kit_1");
         EXPECT_EQ(AI_FindByLabel("kit_1"), kit);
         EXPECT_EQ(AI_FindEntityByLabel("kit_1"), kit->entity);
         // Label lookup is case-sensitive.
         EXPECT_EQ(AI_FindByLabel("Kit_1"), nullptr);
         // The nearer, unseen kit is passed over. With 2 as the third argument, nothing is found.
         EXPECT_EQ(AI_FindNearestOfClass(unit, Signature("RKIT"), -1, 1e6f), kit);
         EXPECT_EQ(AI_FindNearestOfClass(unit, Signature("RKIT"), 2, 1e6f), nullptr);
         (void)unseen;
         GameObject* enemy = t.Craft(2, {500, 0, 560});
         t.Craft(2, {500, 0, 540}, false);  // empty: not an enemy to fear
         float r2 = 1e6f;
         // The piloted enemy at 60 m is found, and r2 becomes 3600.
         EXPECT_EQ(AI_FindNearestEnemyOf(1, Vector{500, 0, 500}, &r2), enemy);
         EXPECT_FLOAT_EQ(r2, 3600.0f);
         GameObject* building = t.Put("BLDG", 4, 4, 2, {500, 0, 700});
         // An enemy building 200 m off is found within the 1e6 reach.
         EXPECT_EQ(AI_FindNearestEnemyBuilding(unit, 1e6f), building);
         // With this class flag it is skipped, unless it is the unit's target (checked next).
         building->objClass->classFlags = 0x04;
         EXPECT_EQ(AI_FindNearestEnemyBuilding(unit, 1e6f), nullptr);
         unit->SetTarget(building);
         EXPECT_EQ(AI_FindNearestEnemyBuilding(unit, 1e6f), building);
     }},
    {"the user's team may take a craft only into a free slot of its class's range", [](QueryTest& t) {
         // A user entity on team 1 makes team 1 the user's team.
         GameObject* user = t.Build(t.NewClass(), t.NewRoot(1, kEntityUser));
         user->SetTeam(1);
         TeamRecord* own = TeamRecord::Get(1);
         GameObject* spare = t.Craft(0, {500, 0, 500}, false);
         // The spare craft's class may fill team slots 5 and 6.
         spare->objClass->teamSlotFirst = 5;
         spare->objClass->teamSlotLast = 6;
         EXPECT_TRUE(Team_CanUseObject(own, spare));
         EXPECT_TRUE(Team_CanUseObject(TeamRecord::Get(2), spare));  // not the user's team
         GameObject* a = t.Put("CRFT", 1, 1, 0, {510, 0, 500});
         GameObject* b = t.Put("CRFT", 1, 1, 0, {520, 0, 500});
         own->SetSlot(5, a);
         own->SetSlot(6, b);
         // Slots 5 and 6 are held by a and b, so team 1 may not take the spare.
         EXPECT_FALSE(Team_CanUseObject(own, spare));
         spare->SetTeam(1);  // no free slot: it joins without one
         EXPECT_FALSE(Team_CanUseObject(own, spare));
         own->SetSlot(6, nullptr);
         spare->SetTeam(1);  // now it holds slot 6
         // With slot 6 freed, joining the team gives the spare slot 6.
         EXPECT_EQ(spare->teamSlot, 6);
         own->SetSlot(5, nullptr);
         own->SetSlot(5, a);
         // The spare already holds a slot in its range, so it may be used even with slot 5 taken
         // again.
         EXPECT_TRUE(Team_CanUseObject(own, spare));
         own->SetSlot(5, nullptr);
         own->SetSlot(6, nullptr);
         // Empties both slots and clears the user, leaving team 1's record as it began.
         GameObject_ForgetUser();
     }},
    {"objects not yet joined to their team count by their entity's team", [](QueryTest& t) {
         GameObject* unit = t.Craft(1, {500, 0, 500});
         GameObject* friendCraft = t.Craft(1, {500, 0, 510});
         GameObject* enemy = t.Craft(2, {500, 0, 560});
         // Each object leaves its team and loses both its team number and its record, so only the
         // entity's team is left to go by.
         for (GameObject* o : {unit, friendCraft, enemy}) {
             o->LeaveTeam();
             o->team = -1;
             o->teamRecord = nullptr;
         }
         t.Refill();
         float r2 = 1e4f;
         EXPECT_EQ(AI_FindNearestEnemyCraft(unit, &r2), enemy);
         EXPECT_TRUE(AI_AllyInLineOfFire(unit, 1e4f, 0.1f));  // the friend ahead
         EXPECT_EQ(AI_FindBestAttackTarget(unit), enemy);
     }},
    {"craft to board and the best target", [](QueryTest& t) {
         GameObject* pilot = t.Put("PERS", 4, 6, 1, {500, 0, 500});
         pilot->SetAiProcess(new TestPilot);
         GameObject* near = t.Craft(1, {500, 0, 510}, false);
         GameObject* next = t.Craft(1, {500, 0, 520}, false);
         t.Refill();
         float r2 = 1e4f;
         // near, at 10 m, is the nearest empty team-1 craft.
         EXPECT_EQ(AI_FindNearestFreeCraft(pilot, &r2, nullptr), near);
         near->inUse = 1;
         r2 = 1e4f;
         // While near is in use it is skipped, and next, at 20 m, is returned.
         EXPECT_EQ(AI_FindNearestFreeCraft(pilot, &r2, nullptr), next);
         // Bit 1 matches the pilot's team number; with it set, next is barred as well, so nothing
         // is found.
         next->boardExcludedTeams = 1u << 1;
         r2 = 1e4f;
         EXPECT_EQ(AI_FindNearestFreeCraft(pilot, &r2, nullptr), nullptr);
         // The best target: an armed enemy far off beats an unarmed one near by.
         GameObject* unit = t.Craft(1, {100, 0, 100});
         GameObject* armed = t.Craft(2, {100, 0, 300});
         t.Craft(2, {100, 0, 150});
         OrdnanceClass* shell = t.Shot("BULL", 100.0f, 1.0f);
         // AI_WeaponStrength reads the 600 from damage[0] of the mounted shot.
         shell->damage[0] = 600;
         t.Mount(armed, 0, "CANN", shell);
         EXPECT_FLOAT_EQ(AI_WeaponStrength(armed), 600.0f);
         // The armed craft 200 m away is chosen over the unarmed one 50 m away.
         EXPECT_EQ(AI_FindBestAttackTarget(unit), armed);
     }},
};

// A failing case names its scenario in words.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.what; }

// The scenario's words as a test name: "a neutral craft is ..." becomes ANeutralCraftIs...
std::string CaseName(const ::testing::TestParamInfo<Scenario>& info) {
    // Keeps letters and digits and upper-cases the first of each word; spaces, hyphens and other
    // marks only start a new word. For example, "a friend that hit the unit 2 s ago" gives
    // AFriendThatHitTheUnit2SAgo, and "drop-off" gives DropOff.
    std::string name;
    bool wordStart = true;
    for (const char* c = info.param.what; *c; ++c) {
        if (*c == '\'') continue;  // "the scout's" is TheScouts
        if (!std::isalnum(static_cast<unsigned char>(*c))) {
            wordStart = true;
            continue;
        }
        // A digit at a word start passes through toupper unchanged.
        name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        wordStart = false;
    }
    return name;
}

// Joins the query fixture with the Scenario parameter.
class WorldQueries : public QueryTest, public ::testing::WithParamInterface<Scenario> {};

// Runs the scenario's lambda on this test's own fixture.
TEST_P(WorldQueries, AnswerAsTheRulesSay) { GetParam().run(*this); }

// One test per table entry, named by CaseName; gtest requires these names to be unique and
// non-empty.
INSTANTIATE_TEST_SUITE_P(Scenarios, WorldQueries, ::testing::ValuesIn(kScenarios), CaseName);

}  // namespace
