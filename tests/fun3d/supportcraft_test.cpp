// The support craft: the APC's drop machine, its reloading and its soldiers; the menus of the
// APC, howitzer and mine layer; the request mappings; the target commands; the howitzer's old
// saves; the APC's save and network record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Terrain/terramap.h"
#include "Terrain/terrheight.h"
#include "ai/aimission.h"
#include "class_fixture.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/registration.h"
#include "core/seams/ai.h"
#include "core/seams/audio.h"
#include "core/seams/net.h"
#include "core/seams/weapons.h"
#include "fun3d/craftservices.h"
#include "fun3d/framepasses.h"
#include "fun3d/hardpoints.h"
#include "fun3d/objectpool.h"
#include "fun3d/person.h"
#include "fun3d/supportcraft.h"
#include "fun3d/teamrecord.h"
#include "platform/random.h"
#include "support/field_stream.h"
#include "turret_fields.h"
#include "terrain_writer.h"
#include "support/flat_ground.h"

namespace {

// Tests the APC, howitzer, mine layer and wingman by building them on flat ground and checking
// their fields, menus, orders, saves and network records. SetUp loads flat ground at kGround and
// fixes the random seed and clock so that runs repeat. It also swaps the audio, AI, network,
// weapon and animation seams for lambdas that only record into g_calls. Place builds a named class
// two units above the ground and gives each craft a do-nothing DriverProcess. The tests step
// objects with Update at a fixed kDt and compare what g_calls collected, the object fields and the
// captured bytes with expected values.
constexpr float kGround = 30.0f;
// One frame at thirty frames per second; timed checks below allow one or one and a half kDt of
// slack, because events land on frame boundaries.
constexpr float kDt = 1.0f / 30.0f;

// Everything the replaced seams saw during one test: the names of sounds played, the objects
// handed to the mission (the APC's soldiers end up here), and a count of network registrations.
struct Calls {
    std::vector<std::string> sounds;
    std::vector<GameObject*> added;  // objects handed to the mission for their brains
    int registered = 0;
};
// Global so that the captureless lambdas installed in SetUp can reach it; SetUp clears it before
// every test.
Calls g_calls;

// Attached to each driven craft as its AI process; it does nothing, reports success on Load and
// Save without reading or writing, and has no factory.
class DriverProcess : public sObject {
public:
    bool Load() override { return true; }
    bool Save(FILE*) override { return true; }
    const FactoryReg* GetFactory() const override { return nullptr; }
};

class SupportCraftTest : public ClassFixture {
protected:
    void SetUp() override {
        ClassFixture::SetUp();
        // The world records are installed first, then any terrain left from an earlier test is
        // freed before the flat ground loads; ASSERT_NO_FATAL_FAILURE stops SetUp if loading
        // failed.
        InstallWorld(FlatGroundRecords(kGround));
        Terrain_FreeAll();
        ASSERT_NO_FATAL_FAILURE(LoadFlatGround());
        GameObject_InstallClassFunctions();
        // A fixed seed and start time keep random choices and timers identical on every run.
        Random_Seed(77);
        Clock_SetTime(100.0f);
        g_calls = Calls{};
        // Sounds are recorded by name only and no handle is returned, so callers receive null.
        Seam_Audio().soundPlayOnObject = [](const char* name, Entity*) -> void* {
            g_calls.sounds.push_back(name);
            return nullptr;
        };
        Seam_Ai().missionAddObject = [](GameObject* object) { g_calls.added.push_back(object); };
        Seam_Net().registerObject = [](NetObject*) { ++g_calls.registered; };
        Seam_Weapons().weaponDestroy = [](Weapon*) {};
        Seam_Weapons().weaponChanged = [](const Weapon*) { return false; };
        Person_Services().animStart = [](Entity*, int32_t) { return 0; };
        Person_Services().animStop = [](Entity*, int) {};
        Person_Services().animEnded = [](int) { return true; };
    }
    // Frees terrain, clears the entity list and file name and resets the mission, so the next test
    // starts with no terrain or mission objects.
    void TearDown() override {
        ClassFixture::TearDown();
        Terrain_FreeAll();
        Terrain_ClearEntityList();
        Terrain_SetFileName("");
        Mission_Reset();
    }

    // Builds with an identity orientation at (x, kGround + 2, z). A failed build records a test
    // failure naming the class and returns null, so callers must check the result. The team is set
    // again after Build, and driven = false leaves even a craft without a process.
    GameObject* Place(const char* cls, int32_t team, double x, double z, bool driven = true) {
        Matrix m = kIdentityMatrix;
        m.posit = DVector{x, kGround + 2.0, z};
        GameObject* object = GameObjectClass::Build(GameObjectClass::Find(cls), m, team, false, 0, nullptr);
        EXPECT_NE(object, nullptr) << cls;
        if (!object) return nullptr;
        object->SetTeam(team);
        // dynamic_cast yields null for anything that is not a Craft, so buildings, power-ups and
        // scrap never get a driver.
        if (driven && dynamic_cast<Craft*>(object)) object->aiProcess = new DriverProcess;
        return object;
    }
    APC* NewApc(int32_t team = 1, double x = 640.0, double z = 640.0) {
        return dynamic_cast<APC*>(Place("avapc", team, x, z));
    }
    // Steps the object the given number of frames at kDt each and returns that count.
    static int RunFrames(GameObject* object, int frames) {
        for (int i = 0; i < frames; ++i) object->Update(kDt);
        return frames;
    }
};

// ---- the APC's drop machine ------------------------------------------------------------------

TEST_F(SupportCraftTest, TheApcDropsOneSoldierPerIntervalFromItsRearThenEmptiesAndReturns) {
    APC* apc = NewApc();
    GameObject* enemy = Place("avtank", 2, 640.0, 900.0);
    ASSERT_TRUE(apc && enemy);
    const APCClass* cls = apc->Class();
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(cls->soldierClass, nullptr) << "the sample APC names its soldier";
    // Three soldiers aboard, so the drop loop below must see exactly three objects arrive.
    ASSERT_EQ(cls->soldierCount, 3);
    apc->Reload();
    EXPECT_TRUE(apc->IsFull());
    EXPECT_FLOAT_EQ(apc->LoadRatio(), 1.0f);
    // Order 4 with the enemy as its object; each soldier is expected to inherit both the order
    // code and the target handle.
    apc->SetCommandObject(4, enemy);
    apc->AcceptCommand();
    // Turned a quarter and moving: the soldiers leave with its velocity plus (0, 5, 5) in its frame.
    Matrix& m = apc->entity->local;
    // Right = -Z and front = +X turn the local z axis onto world +X, so the local kick (0, 5, 5)
    // becomes +5 on world y and +5 on world x, with nothing added to z.
    m.right = Vector{0, 0, -1};
    m.front = Vector{1, 0, 0};
    apc->euler.velocity = Vector{2.0f, 0.0f, 0.0f};

    // One frame with deploy set starts the drop and plays the deploy sound exactly once.
    apc->controls.deploy = 1;
    apc->Update(kDt);
    EXPECT_EQ(apc->deployState, kApcDropping);
    EXPECT_EQ(g_calls.sounds, std::vector<std::string>{cls->sounds[kHoverSoundDeploy]});

    // The drop timer starts at 0: the first soldier leaves on the first dropping frame, the next
    // ones a drop interval apart.
    std::vector<float> dropTimes;
    float t = 0.0f;
    // Capped at 200 frames so that the loop ends even if the state stays dropping.
    for (int i = 0; i < 200 && apc->deployState == kApcDropping; ++i) {
        const size_t before = g_calls.added.size();
        // The pose and velocity before the frame are kept, because the soldier is checked against
        // where the APC was when that frame began.
        const Matrix placed = apc->entity->local;
        const Vector velocity = apc->euler.velocity;
        apc->Update(kDt);
        t += kDt;
        // No new object in this frame, so no drop happened.
        if (g_calls.added.size() == before) continue;
        dropTimes.push_back(t);
        GameObject* soldier = g_calls.added.back();
        EXPECT_EQ(soldier->objClass, cls->soldierClass);
        EXPECT_EQ(soldier->team, 1);
        EXPECT_EQ(soldier->nextCmd.what, 4);
        EXPECT_EQ(soldier->nextCmd.who, enemy->GetObjHandle()) << "it attacks the APC's attack target";
        EXPECT_EQ(soldier->lastAttacker, apc->GetObjHandle());
        // boxFaceCentres[3] is a local point with negative z, behind the centre; moved by the
        // pre-frame pose it gives the world spot that the soldier must be within 0.5 of on x and
        // z.
        const DVector rear = Matrix_TransformPoint(apc->boxFaceCentres[3], placed);
        EXPECT_NEAR(soldier->entity->local.posit.x, rear.x, 0.5);
        EXPECT_NEAR(soldier->entity->local.posit.z, rear.z, 0.5);
        EXPECT_LT(apc->boxFaceCentres[3].z, 0.0f) << "the rear face";
        const Vector kick = soldier->euler.velocity;
        EXPECT_NEAR(kick.x, velocity.x + 5.0f, 1e-3f) << "(0, 5, 5) turned into the APC's frame";
        EXPECT_NEAR(kick.y, velocity.y + 5.0f, 1e-3f);
        EXPECT_NEAR(kick.z, velocity.z, 1e-3f);
    }
    ASSERT_EQ(dropTimes.size(), 3u);
    // Drops are counted in frames, so each gap may differ from dropInterval by up to one kDt.
    EXPECT_NEAR(dropTimes[1] - dropTimes[0], cls->dropInterval, kDt);
    EXPECT_NEAR(dropTimes[2] - dropTimes[1], cls->dropInterval, kDt);
    EXPECT_EQ(apc->deployState, kApcEmpty);
    EXPECT_EQ(apc->soldierCount, 0);
    EXPECT_FLOAT_EQ(apc->reloadTimer, cls->emptyWait);

    // Empty: it stays so until asked, then returns (with the second sound) and is loaded again.
    RunFrames(apc, 10);
    EXPECT_EQ(apc->deployState, kApcEmpty);
    g_calls.sounds.clear();
    // After the request, one frame moves it to returning and plays the undeploy sound, and the
    // next frame makes it loaded.
    apc->RequestUndeploy();
    apc->Update(kDt);
    EXPECT_EQ(apc->deployState, kApcReturning);
    EXPECT_EQ(g_calls.sounds, std::vector<std::string>{cls->sounds[kHoverSoundUndeploy]});
    apc->Update(kDt);
    EXPECT_EQ(apc->deployState, kApcLoaded);
}

TEST_F(SupportCraftTest, ADropWithoutATargetOrWhereNoSoldierCanBeBuiltStillEnds) {
    GameObject* aimedAt = Place("avtank", 2, 300.0, 600.0);
    ASSERT_NE(aimedAt, nullptr);
    struct Case {
        const char* name;
        bool remote;
        bool noClass;
        bool target;  // the APC has a target but no attack order
        int builtWanted;
    } cases[] = {
        {"owned here, no target: soldiers out, no order", false, false, false, 2},
        {"a target without an attack order: attacked", false, false, true, 2},
        {"another machine's APC builds none", true, false, false, 0},
        {"no soldier class builds none", false, true, false, 0},
    };
    // Each case gets a new APC placed 100 further along x.
    double x = 300.0;
    for (const Case& c : cases) {
        APC* apc = NewApc(1, x, 300.0);
        x += 100.0;
        ASSERT_NE(apc, nullptr);
        APCClass* cls = apc->Class();
        // The soldier class is cleared on the class object for one case and restored before the
        // checks, so later cases and APCs see it again.
        GameObjectClass* kept = cls->soldierClass;
        if (c.noClass) cls->soldierClass = nullptr;
        // A remotely owned APC still runs its drop down to empty, but no soldier reaches the
        // mission.
        if (c.remote) apc->ownership = kNetOwnedRemote;
        apc->soldierCount = 2;
        if (c.target) apc->SetTarget(aimedAt);
        g_calls.added.clear();
        apc->controls.deploy = 1;
        // Sixty frames, two seconds of game time, for the whole drop.
        RunFrames(apc, 60);
        cls->soldierClass = kept;
        EXPECT_EQ(static_cast<int>(g_calls.added.size()), c.builtWanted) << c.name;
        for (GameObject* soldier : g_calls.added) {
            // Without a target soldiers carry order 0 and handle 0; with a target they carry
            // attack order 4 on it, even though no order was given.
            EXPECT_EQ(soldier->nextCmd.what, c.target ? 4 : 0) << c.name;
            EXPECT_EQ(soldier->nextCmd.who, c.target ? aimedAt->GetObjHandle() : 0u) << c.name;
        }
        EXPECT_EQ(apc->soldierCount, 0) << c.name;
        EXPECT_EQ(apc->deployState, kApcEmpty) << c.name << ": the drop ends";
    }
}

TEST_F(SupportCraftTest, TheApcReloadsOnlyBesideItsTeamsSoldierSources) {
    struct Case {
        const char* name;
        int32_t slot;
        double distance;
        int wanted;  // soldiers aboard after 3.1 s (reload interval 1 s)
    } cases[] = {
        {"recycler in slot 1 within reach", 1, 30.0, 3},
        {"barracks in slot 77", 77, 30.0, 3},
        {"exactly at the pick-up range", 79, 50.0, 3},
        {"just outside it", 75, 50.5, 0},
        {"a factory in slot 2 is no source", 2, 10.0, 0},
        {"slot 80 is no source", 80, 10.0, 0},
    };
    // Slots 1, 77 and 79 act as soldier sources, while 2 and 80 do not. The pickup range is 50
    // (checked in the last test), and the check includes it: a source at exactly 50.0 loads, one
    // at 50.5 does not.
    for (const Case& c : cases) {
        APC* apc = NewApc();
        ASSERT_NE(apc, nullptr);
        // The source is a plain building c.distance along +x from the APC.
        GameObject* source = Place("ablpow", 1, 640.0 + c.distance, 640.0, false);
        ASSERT_NE(source, nullptr);
        TeamRecord* team = TeamRecord::Get(1);
        // Clears the slot the building took when it was built, then registers it only in the
        // case's slot.
        team->SetSlot(source->teamSlot, nullptr);
        team->SetSlot(c.slot, source);
        apc->soldierCount = 0;
        apc->reloadTimer = 0.0f;
        int counted = 0;
        float t = 0.0f;
        std::vector<float> loadedAt;
        while (t < 3.1f) {
            // Every frame puts the state back to loaded, holds the APC still and lifts the source
            // to its height, so the distance measured is the x offset alone.
            apc->deployState = kApcLoaded;
            apc->entity->local.posit.x = 640.0;
            apc->entity->local.posit.z = 640.0;
            source->entity->local.posit.y = apc->entity->local.posit.y;
            const int before = apc->soldierCount;
            apc->Update(kDt);
            t += kDt;
            if (apc->soldierCount > before) loadedAt.push_back(t);
            counted = apc->soldierCount;
        }
        EXPECT_EQ(counted, c.wanted) << c.name;
        if (c.wanted == 3) {
            ASSERT_EQ(loadedAt.size(), 3u);
            // Loads come one reload interval (1 s) apart, within one and a half frames.
            EXPECT_NEAR(loadedAt[1] - loadedAt[0], 1.0f, 1.5f * kDt) << "one soldier per reload interval";
            EXPECT_FLOAT_EQ(apc->reloadTimer, 0.0f) << "full";
        } else {
            // When nothing is in reach the timer is rearmed to a positive retry delay no longer
            // than kApcReloadRetry.
            EXPECT_GT(apc->reloadTimer, 0.0f) << c.name;
            EXPECT_LE(apc->reloadTimer, kApcReloadRetry) << c.name << ": it looks again in 0.2 s";
        }
        // Empties the case's slot so the next case starts with only its own source.
        team->SetSlot(c.slot, nullptr);
    }
}

// ---- menus, requests and target commands -----------------------------------------------------

TEST_F(SupportCraftTest, TheMenusOfTheThreeKindsFollowTheirTeamsBuildings) {
    APC* apc = NewApc(1, 500.0, 500.0);
    auto* howitzer = dynamic_cast<Howitzer*>(Place("avhowtz", 1, 560.0, 500.0));
    auto* layer = dynamic_cast<MineLayer*>(Place("avlayer", 1, 620.0, 500.0));
    ASSERT_TRUE(apc && howitzer && layer);
    TeamRecord* team = TeamRecord::Get(1);
    std::vector<GameObject*> fillers;
    // Four spare buildings with their own slots cleared, so each case can place them in any slots
    // it lists.
    for (int i = 0; i < 4; ++i) {
        GameObject* f = Place("ablpow", 1, 300.0 + 30.0 * i, 800.0, false);
        ASSERT_NE(f, nullptr);
        team->SetSlot(f->teamSlot, nullptr);
        fillers.push_back(f);
    }
    // Rebuilds the menu and writes entries 0 to 10 as their codes, '-' for a disabled entry,
    // separated by spaces.
    auto entries = [](Craft* craft) {
        craft->BuildCommandList();
        std::string out;
        for (int i = 0; i <= 10; ++i)
            out += (craft->commands.IsEnabled(i) ? std::to_string(craft->commands.codes[i]) : "-") + (i < 10 ? " " : "");
        return out;
    };
    struct Case {
        const char* name;
        std::vector<int32_t> slots;  // filled with a plain building
        bool damagedShort;          // hull and ammunition below their maxima, the APC empty
        bool deployed;
        bool noTeam;
        const char* apcMenu;
        const char* howitzerMenu;
        const char* layerMenu;
    } cases[] = {
        {"nothing", {}, false, false, false, "1 2 10 14 - - - - - - -", "1 2 10 - - - - 4 - - -",
         "1 2 10 15 - - - - - - -"},
        {"short, no buildings", {}, true, false, false, "1 2 10 - - - - - - - -", "1 2 10 - - - - 4 - - -",
         "1 2 10 15 - - - - - - -"},
        {"repair pad 62", {62}, true, false, false, "1 2 10 - - 5 - - - - -", "1 2 10 - - 5 - 4 - - -",
         "1 2 10 15 - 5 - - - - -"},
        {"repair pad 62, deployed", {62}, true, true, false, "1 2 10 - - 5 - - - - -", "1 2 10 14 - - - - - - -",
         "1 2 10 15 - 5 - - - - -"},
        {"supply pad 66", {66}, true, false, false, "1 2 10 - - - - - - - -", "1 2 10 - - - 6 4 - - -",
         "1 2 10 15 - - 6 - - - -"},
        {"supply pad 66, deployed", {66}, true, true, false, "1 2 10 - - - - - - - -", "1 2 10 14 - - - - - - -",
         "1 2 10 15 - - 6 - - - -"},
        {"barracks 78", {78}, true, false, false, "1 2 10 - - - 6 - - - -", "1 2 10 - - - - 4 - - -",
         "1 2 10 15 - - - - - - -"},
        {"recycler slot 1 (not deployed)", {1}, true, false, false, "1 2 10 - - - 6 - - - -",
         "1 2 10 - - - - 4 - - -", "1 2 10 15 - - - - - - -"},
        {"a full APC beside barracks", {78}, false, false, false, "1 2 10 14 - - - - - - -", "1 2 10 - - - - 4 - - -",
         "1 2 10 15 - - - - - - -"},
        {"factory pad 71", {71}, false, false, false, "1 2 10 14 - - - - - - 8", "1 2 10 - - - - 4 - - 8",
         "1 2 10 15 - - - - - - 8"},
        {"armory slot 3 that cannot serve", {3}, true, false, false, "1 2 10 - - - - - - - -",
         "1 2 10 - - - - 4 - - -", "1 2 10 15 - - - - - - -"},
        {"no team record", {62, 66, 78}, true, false, true, "1 2 10 - - - - - - - -", "1 2 10 - - - - 4 - - -",
         "1 2 10 15 - - - - - - -"},
    };
    // Entries 0-2 (codes 1, 2, 10) are always on. Entry 3 shows 14 for a full APC, 15 for the
    // layer, and 14 for the howitzer only when deployed. Entry 5 (code 5) needs a repair pad in
    // slot 62 and lost health. Entry 6 (code 6) needs a supply pad in 66 and short ammunition for
    // the howitzer or layer, or a soldier source in 78 or 1 for an empty APC. Entry 7 (code 4)
    // belongs to the undeployed howitzer. Entry 10 (code 8) needs a factory in 71. A deployed
    // howitzer loses 5, 6 and 7.
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.slots.size(); ++i) team->SetSlot(c.slots[i], fillers[i]);
        for (Craft* craft : std::initializer_list<Craft*>{apc, howitzer, layer}) {
            craft->maxHealth = 100.0f;
            craft->curHealth = c.damagedShort ? 50.0f : 100.0f;
            craft->maxAmmo = 100;
            craft->curAmmo = c.damagedShort ? 50 : 100;
            craft->deployState = c.deployed ? 2 : 0;
            if (c.noTeam) craft->teamRecord = nullptr;
        }
        // The APC's state is put back to 0 whatever the case says; its fullness comes from
        // soldierCount, 3 when undamaged and 0 when short.
        apc->deployState = 0;
        apc->soldierCount = c.damagedShort ? 0 : 3;
        EXPECT_EQ(entries(apc), c.apcMenu) << c.name;
        EXPECT_EQ(entries(howitzer), c.howitzerMenu) << c.name;
        EXPECT_EQ(entries(layer), c.layerMenu) << c.name;
        // Restores the team record and empties the case's slots, so no building carries over into
        // the next case.
        for (Craft* craft : std::initializer_list<Craft*>{apc, howitzer, layer}) craft->teamRecord = team;
        for (int32_t slot : c.slots) team->SetSlot(slot, nullptr);
    }
    // Entry 4 (get out) needs a pilot class and a person as the team's slot-0 object.
    GameObject* pilot = Place("aspilo", 1, 700.0, 700.0, false);
    ASSERT_NE(pilot, nullptr);
    team->SetSlot(pilot->teamSlot, nullptr);
    // The pilot leaves its own slot and takes slot 0; with a pilot class on a full, unhurt APC,
    // entry 4 turns on with code 7.
    team->SetSlot(0, pilot);
    apc->pilotClass = apc->objClass->pilotClass;
    ASSERT_NE(apc->pilotClass, nullptr);
    apc->curHealth = 100.0f;
    apc->soldierCount = 3;
    EXPECT_EQ(entries(apc), "1 2 10 14 7 - - - - - -");
    team->SetSlot(0, nullptr);
}

TEST_F(SupportCraftTest, RequestsTheKindsTurnIntoOrders) {
    GameObject* user = Place("avtank", 1, 400.0, 400.0);
    ASSERT_NE(user, nullptr);
    // The tank becomes the user, and its handle is the object of the wingman's hunt and formation
    // orders.
    user->MakeUser();
    user->SetAiProcess(new DriverProcess);
    auto* layer = dynamic_cast<MineLayer*>(Place("avlayer", 1, 460.0, 400.0));
    auto* wing = dynamic_cast<Wingman*>(Place("avwing", 1, 520.0, 400.0));
    APC* apc = NewApc(1, 580.0, 400.0);
    ASSERT_TRUE(layer && wing && apc);
    struct Case {
        const char* name;
        Craft* craft;
        int32_t code;
        int32_t command;  // the pending order; -1: the craft's own handler's
        bool onUser;
    } cases[] = {
        {"mine layer: lay mines", layer, 15, 26, false},
        {"mine layer: 13 is the craft's", layer, 13, 0, false},
        {"wingman: hunt", wing, 13, 20, true},
        {"wingman: formation", wing, 16, 6, true},
        {"wingman: 15 is the craft's", wing, 15, 0, false},
        {"wingman: 5 is the craft's repair", wing, 5, 10, false},
        {"APC: 15 is the craft's", apc, 15, 0, false},
    };
    // The pending order is cleared first, so a leftover order cannot pass. Every code here is
    // accepted; codes the kind does not map fall to the craft's own handler, which leaves order 0
    // except for the wingman's 5, which becomes 10.
    for (const Case& c : cases) {
        c.craft->nextCmd = AiCmdInfo{};
        EXPECT_TRUE(c.craft->HandleRequest(c.code)) << c.name;
        EXPECT_EQ(c.craft->nextCmd.what, c.command) << c.name;
        EXPECT_EQ(c.craft->nextCmd.who, c.onUser ? user->GetObjHandle() : 0u) << c.name;
    }
    EXPECT_FALSE(wing->HandleRequest(1)) << "code 1 stays the craft's refusal";
}

TEST_F(SupportCraftTest, TargetCommandsOfTheApcAndTheHowitzer) {
    APC* apc = NewApc(1, 500.0, 500.0);
    auto* howitzer = dynamic_cast<Howitzer*>(Place("avhowtz", 1, 560.0, 500.0));
    GameObject* enemy = Place("avtank", 2, 620.0, 500.0);
    GameObject* friendTank = Place("avtank", 1, 680.0, 500.0);
    GameObject* plant = Place("ablpow", 1, 740.0, 500.0, false);
    GameObject* ammo = Place("apammo", 0, 800.0, 500.0, false);
    GameObject* scrap = Place("scrap", 0, 860.0, 500.0, false);
    ASSERT_TRUE(apc && howitzer && enemy && friendTank && plant && ammo && scrap);
    struct Case {
        const char* name;
        GameObject* other;
        int32_t apc;
        int32_t undeployed;  // the howitzer's
        int32_t deployed;
    } cases[] = {
        {"none", nullptr, 0, 0, 0},
        {"itself", nullptr, 0, 0, 0},
        {"scrap", scrap, 0, 0, 0},
        {"a power-up", ammo, 3, 3, 3},
        {"an enemy", enemy, 0, 0, 4},
        {"a friendly craft", friendTank, 5, 5, 5},
        {"a friendly building", plant, 0, 0, 0},
    };
    // Menus are built with entry 0 (code 1) selected; target commands come only while that entry
    // is selected, as the last check shows.
    for (Craft* craft : std::initializer_list<Craft*>{apc, howitzer}) {
        craft->BuildCommandList();
        craft->commands.selected = 0;
    }
    for (const Case& c : cases) {
        // The "itself" case passes the craft as its own target instead of the table's null.
        const bool self = std::string(c.name) == "itself";
        EXPECT_EQ(apc->GetCommandForTarget(self ? apc : c.other), c.apc) << c.name;
        howitzer->deployState = 0;
        EXPECT_EQ(howitzer->GetCommandForTarget(self ? howitzer : c.other), c.undeployed) << c.name;
        // Deploying changes the howitzer's menu, so it is rebuilt and entry 0 selected again. Only
        // then does an enemy give attack order 4; power-ups and friendly craft give the same 3 and
        // 5 either way.
        howitzer->deployState = 2;
        howitzer->BuildCommandList();
        howitzer->commands.selected = 0;
        EXPECT_EQ(howitzer->GetCommandForTarget(self ? howitzer : c.other), c.deployed) << c.name << " (deployed)";
    }
    apc->commands.selected = 1;  // an entry other than 1
    EXPECT_EQ(apc->GetCommandForTarget(ammo), 0) << "only while entry 1 is selected";
}

// ---- saves and network records -----------------------------------------------------------------

TEST_F(SupportCraftTest, TheHowitzerReadsOldSavesAsAHoverCraftAndHasAPilotOnlyUndeployed) {
    auto* from = dynamic_cast<Howitzer*>(Place("avhowtz", 1, 500.0, 500.0));
    ASSERT_NE(from, nullptr);
    from->pilotClass = from->objClass->pilotClass;
    ASSERT_NE(from->pilotClass, nullptr);
    // A pilot class alone gives a pilot while undeployed; once deployed, HasPilot turns false with
    // the class still set.
    EXPECT_TRUE(from->HasPilot());
    from->deployState = kTankDeployed;
    EXPECT_FALSE(from->HasPilot());
    bool ok = false;
    // The full save of a deployed howitzer, read back below as a version 1039 stream.
    const std::string turretForm = CaptureFields(true, [&](FILE* f) { return from->Save(f); }, &ok);
    ASSERT_TRUE(ok);
    // The turret tank's own fields alone: a stream of 1020 or later reads them (and then ends
    // before the craft's), an older one takes them for a hover craft's and sets no state.
    const std::string turretFields =
        CaptureFields(true, [&](FILE* f) { return WriteTurretTankFields(f, kTankDeployed); }, &ok);
    ASSERT_TRUE(ok);
    struct Case {
        int32_t version;
        const std::string* bytes;
        bool loads;
        int32_t state;
    } cases[] = {
        {1039, &turretForm, true, kTankDeployed},
        {1020, &turretFields, false, kTankDeployed},
        {1019, &turretFields, false, kTankUndeployed},
    };
    double x = 560.0;
    // Each case reads into a fresh howitzer, and the driver is put back after Load so the craft
    // keeps its test AI process whatever Load did to it. Load fails for the turret fields alone,
    // yet 1020 still restores deployed and 1019 leaves undeployed.
    for (const Case& c : cases) {
        auto* to = dynamic_cast<Howitzer*>(Place("avhowtz", 1, x, 500.0));
        x += 40.0;
        ASSERT_NE(to, nullptr);
        sObject* driver = to->aiProcess;
        // Makes the captured bytes the source for Load, tagged with the case's stream version.
        FieldReadScope scope(*c.bytes, true, c.version);
        EXPECT_EQ(to->Load(), c.loads) << c.version;
        to->aiProcess = driver;
        EXPECT_EQ(to->deployState, c.state) << c.version;
    }
}

TEST_F(SupportCraftTest, TheApcSaveRoundTripsAndADamagedOneFails) {
    APC* from = NewApc();
    ASSERT_NE(from, nullptr);
    from->soldierCount = 2;
    from->deployState = kApcEmpty;
    bool ok = false;
    // Two soldiers and the empty state, so a round trip must carry values other than a new APC's.
    const std::string bytes = CaptureFields(true, [&](FILE* f) { return from->Save(f); }, &ok);
    ASSERT_TRUE(ok);
    APC* to = NewApc(1, 700.0, 700.0);
    ASSERT_NE(to, nullptr);
    {
        sObject* driver = to->aiProcess;
        // No version is given here, so the bytes are read as the scope's default version.
        FieldReadScope scope(bytes, true);
        EXPECT_TRUE(to->Load());
        to->aiProcess = driver;
    }
    EXPECT_EQ(to->soldierCount, 2);
    EXPECT_EQ(to->deployState, kApcEmpty);

    struct Case {
        const char* name;
        int32_t count;
        int32_t state;
    } cases[] = {{"state 4", 1, 4}, {"state -1", 1, -1}, {"negative count", -1, 0}};
    for (const Case& c : cases) {
        // A hand-built record with the soldier count and state as four-byte fields, followed by
        // the hover craft's own save, so only the APC's two values are bad.
        const std::string bad = CaptureFields(true, [&](FILE* f) {
            return Field_WriteInt(f, &c.count, 4, "soldierCount") && Field_WriteBytes(f, &c.state, 4, "state") &&
                   from->HoverCraft::Save(f);
        }, &ok);
        ASSERT_TRUE(ok);
        APC* broken = NewApc(1, 760.0, 760.0);
        ASSERT_NE(broken, nullptr);
        sObject* driver = broken->aiProcess;
        FieldReadScope scope(bad, true);
        // A failed load leaves the state loaded and the count 0, as a new APC has them.
        EXPECT_FALSE(broken->Load()) << c.name;
        broken->aiProcess = driver;
        EXPECT_EQ(broken->deployState, kApcLoaded) << c.name;
        EXPECT_EQ(broken->soldierCount, 0) << c.name;
    }
}

TEST_F(SupportCraftTest, TheApcsRecordCarriesItsStateAheadOfTheHoverRecord) {
    APC* from = NewApc();
    APC* to = NewApc(1, 700.0, 700.0);
    ASSERT_TRUE(from && to);
    struct Case {
        int32_t sent;     // the sender's state
        int32_t mine;     // the receiver's state
        int32_t request;  // the receiver's deploy request afterwards
    } cases[] = {
        {kApcDropping, kApcLoaded, 1}, {kApcEmpty, kApcLoaded, 1}, {kApcLoaded, kApcLoaded, 0},
        {kApcReturning, kApcEmpty, 1}, {kApcLoaded, kApcEmpty, 1}, {kApcDropping, kApcEmpty, 0},
    };
    // The receiver raises its deploy request when the sender is ahead of it. A loaded receiver
    // does so for a dropping or empty sender, and an empty receiver for a returning or loaded one.
    // Matching states, or a dropping sender seen by an empty receiver, leave the request at 0.
    for (const Case& c : cases) {
        from->deployState = c.sent;
        uint8_t buffer[96] = {};
        int32_t length = 0;
        from->PackNetState(buffer, length);
        // The record is the APC part, then the hover part, then three more bytes, and its first
        // byte is the sender's state.
        ASSERT_EQ(length, kApcNetStateSize + kHoverNetStateSize + 3);
        EXPECT_EQ(buffer[0], c.sent);
        to->deployState = c.mine;
        to->controls.deploy = 0;
        // One byte short: the record is ignored entirely and the request stays 0.
        to->UnpackNetState(buffer, length - 1);
        EXPECT_EQ(to->controls.deploy, 0) << "a short record changes nothing";
        to->UnpackNetState(buffer, length);
        EXPECT_EQ(to->controls.deploy, c.request) << c.sent << " onto " << c.mine;
    }
}

TEST_F(SupportCraftTest, TheClassesReadTheirValues) {
    APC* apc = NewApc();
    auto* layer = dynamic_cast<MineLayer*>(Place("avlayer", 1, 700.0, 700.0));
    auto* wing = dynamic_cast<Wingman*>(Place("avwing", 1, 760.0, 700.0));
    ASSERT_TRUE(apc && layer && wing);
    const APCClass* cls = apc->Class();
    // Values read from the sample classes: the APC uses team slots 5 to 14, soldier class "assold"
    // and a pickup range of 50.
    EXPECT_EQ(cls->signature, Signature("APC"));
    EXPECT_EQ(cls->teamSlotFirst, 5);
    EXPECT_EQ(cls->teamSlotLast, 14);
    EXPECT_STREQ(cls->soldierName, "assold");
    EXPECT_FLOAT_EQ(cls->pickupRange, 50.0f);
    EXPECT_EQ(layer->objClass->teamSlotFirst, 15);
    EXPECT_FLOAT_EQ(layer->values[1], 20.0f);
    EXPECT_EQ(wing->objClass->teamSlotLast, 14);
    // Neither the APC nor the wingman reports itself deployable, and APC_IsFull is false for a
    // craft that is not an APC.
    EXPECT_FALSE(apc->IsDeployable());
    EXPECT_FALSE(wing->IsDeployable());
    EXPECT_FALSE(APC_IsFull(wing));
}

}  // namespace
