/*
 * Tests the producer family (plain producer, recycler and armory) in a flat test world built from
 * in-memory class definitions. The areas covered are class keys, deploying onto geysers, paying
 * for and finishing builds, menus and commands, network state and priority, and saving and
 * loading. The fixture adds its own definition records, loads flat ground, and replaces the audio,
 * AI, cockpit, net and weapon seam members with lambdas that record into the global g_seen. It
 * also gives team 1 scrap and pilots. Tests move time by stepping the clock and calling Update in
 * fixed kDt frames, so every expected count or timing is a number of those frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Objkr/animobj.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terramap.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/odf.h"
#include "core/registration.h"
#include "core/savegame.h"
#include "core/seams/ai.h"
#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "core/seams/net.h"
#include "core/seams/weapons.h"
#include "core/shake.h"
#include "fun3d/buildingkinds.h"
#include "fun3d/framepasses.h"
#include "fun3d/objectpool.h"
#include "fun3d/particlebuffer.h"
#include "fun3d/powerup.h"
#include "fun3d/producer.h"
#include "fun3d/scrap.h"
#include "class_fixture.h"
#include "odfkeys.h"
#include "core/debug.h"
#include "support/field_stream.h"
#include "support/trace_capture.h"
#include "terrain_writer.h"
#include "support/flat_ground.h"

namespace {

// Height the helpers place producers and geysers at, and the height the flat ground records are
// built from. At 0.1 units per height step it is the raw cell height 500 that the flattening test
// expects next to a building.
constexpr float kGround = 50.0f;
// Fixed frame step. Run advances the clock and calls Update by this much, so one simulated second
// is ten frames.
constexpr float kDt = 0.1f;
// Default x and z for new producers. Geysers and other producers are placed at offsets from it: 4
// units away a geyser is in reach, while 10.5 or 11 units away it is not.
constexpr float kCentre = 640.0f;

// Everything the replaced seams observe. The seam lambdas capture nothing, so they write through
// the global g_seen, which SetUp resets for each test.
struct Seen {
    // Names passed to both the attached and the plain play seam, in call order. Tests read the
    // first, the last or a count of one name.
    std::vector<std::string> sounds;
    std::vector<GameObject*> joined;
    // Position and value of each floating number. The build test expects the last value to be the
    // fraction of build time left.
    std::vector<std::pair<Vector, float>> numbers;
    int footprints = 0;
    // Count of calls to the attached-sound stop seam, which always reports success.
    int stops = 0;
    // Returned by the isNetworkGame seam. Class build lists consult it when they are resolved.
    bool network = false;
    // One switch answering all three permission seams: barracks, comm towers and splinter
    // power-ups.
    bool allow = false;
    // One "fire" entry per weaponFire call. Only the count is tested.
    std::vector<std::string> fired;
    // The pointer lobberAim received. It is compared by address, to show the armory aims at its
    // own stored point.
    const Vector* aimedAt = nullptr;
    GameObjectClass* aimedClass = nullptr;
};
Seen g_seen;

// A numbered key's line: the prefix's text, the number, the quoted class name.
std::string Numbered(uint32_t prefix, int n, const char* value) {
    // Ends with a newline so several calls can be appended after a Definition's text to form one
    // record.
    return content::KeyText(prefix) + std::to_string(n) + " = \"" + value + "\"\n";
}

// Each test gets a world with the fixture's extra classes loaded, flat ground, recording seams and
// a stocked team 1.
class ProducerTest : public ClassFixture {
protected:
    // Order matters here. The world archive must be installed before any class is looked up, and
    // the audio seam must be copied before its members are replaced, so that TearDown can put it
    // back.
    void SetUp() override {
        ClassFixture::SetUp();
        // Clears the previous test's records, so sizes and counts start at zero.
        g_seen = Seen{};
        // The flat-ground records form the base archive, and the definitions below are appended to
        // it.
        std::vector<content::ArchiveRecord> more = FlatGroundRecords(kGround);
        // A producer class of its own: its keys and a build list of two craft, a building and a
        // power-up; list entry 5 names a class nobody has.
        more.push_back({"tprod.odf", Definition("producer", "gvrecy", {{kOdfDeployTime, "2.0"},
                                                 {kOdfUndeployTime, "1.0"},
                                                 {kOdfRepairInterval, "1.0"},
                                                 {kOdfSelfRepairAmount, "50"},
                                                 {kOdfScrapCapacityBonus, "10"},
                                                 {kOdfPilotBonus, "2"},
                                                 {kOdfBuildEffectSound, "\"bfx.wav\""},
                                                 {kOdfBuildCompleteSound, "\"bdone.wav\""}}) +
                                     Numbered(kOdfBuildListPrefix, 1, "avtank") +
                                     Numbered(kOdfBuildListPrefix, 2, "avscout") +
                                     Numbered(kOdfBuildListPrefix, 3, "ablpow") +
                                     Numbered(kOdfBuildListPrefix, 4, "aprepa") +
                                     Numbered(kOdfBuildListPrefix, 5, "nosuch") +
                                     Numbered(kOdfBuildListPrefix, 6, "abcomm")});
        // An armory: two ammunition classes in its main list (the later counts), a page list each.
        more.push_back({"tarmr.odf", Definition("armory", "gvrecy", {}) +
                                     Numbered(kOdfBuildListPrefix, 1, "aprepa") +
                                     Numbered(kOdfBuildListPrefix, 2, "apammo") +
                                     Numbered(kOdfBuildListPrefix, 3, "tammo2") +
                                     Numbered(kOdfArmoryListPrefix[0], 1, "apcamr") +
                                     Numbered(kOdfArmoryListPrefix[1], 1, "aprepa") +
                                     Numbered(kOdfArmoryListPrefix[2], 1, "apwcan") +
                                     Numbered(kOdfArmoryListPrefix[2], 2, "apspln") +
                                     Numbered(kOdfArmoryListPrefix[2], 3, "spspln") +
                                     Numbered(kOdfArmoryListPrefix[3], 1, "apammo")});
        // An ammunition class costing 50 scrap. The armory's main list names it after apammo, and
        // the supply test relies on its cost being above the repair kit's.
        more.push_back({"tammo2.odf", Definition("ammopack", "gvrepair", {{kOdfScrapCost, "50"}})});
        more.push_back({"apspln.odf", Definition("wpnpower", "gvrepair")});
        more.push_back({"spspln.odf", Definition("wpnpower", "gvrepair")});
        // A geyser class with an empty base name. NewGeyser builds it to give producers a power
        // source.
        more.push_back({"tgeyser.odf", Definition("geyser", "")});
        InstallWorld(more);
        ASSERT_NO_FATAL_FAILURE(LoadFlatGround());
        GameObject_InstallClassFunctions();
        audio_ = Seam_Audio();
        // Both play seams only record the name and return nullptr, so no sound handle ever exists
        // in these tests.
        Seam_Audio().soundPlayOnObject = [](const char* name, Entity*) -> void* {
            g_seen.sounds.push_back(name);
            return nullptr;
        };
        Seam_Audio().soundPlay = [](const char* name, Entity*, uint32_t, int) -> void* {
            g_seen.sounds.push_back(name);
            return nullptr;
        };
        Seam_Audio().soundStopAttached = [](Entity*) {
            ++g_seen.stops;
            return true;
        };
        // Records each object handed to the mission. Finished craft are expected here exactly
        // once.
        Seam_Ai().missionAddObject = [](GameObject* o) { g_seen.joined.push_back(o); };
        // Counts path-grid footprint updates, which covering a geyser is expected to cause.
        Seam_Ai().pathGridUpdateFootprint = [](GameObject*, bool) { ++g_seen.footprints; };
        Seam_Cockpit().floatingNumberAdd = [](const Vector& p, float v) { g_seen.numbers.push_back({p, v}); };
        Seam_Net().isNetworkGame = [] { return g_seen.network; };
        Seam_Net().allowBarracks = [] { return g_seen.allow; };
        Seam_Net().allowCommTowers = [] { return g_seen.allow; };
        Seam_Net().allowSplinterPowerups = [] { return g_seen.allow; };
        // Records the aim point and class without aiming. The armory test checks both after the
        // throw.
        Seam_Weapons().lobberAim = [](Weapon*, const Vector* p, GameObjectClass* c) {
            g_seen.aimedAt = p;
            g_seen.aimedClass = c;
        };
        Seam_Weapons().weaponFire = [](Weapon*) { g_seen.fired.push_back("fire"); };
        // Empties the particle buffer, so the build-effect test can count new particles from a
        // known start.
        ParticleBuffer_Clear();
        // Team 1 gets 100 scrap and 10 pilots, each within a raised cap. The "paid" build case
        // assumes 100 scrap covers a tank.
        TeamRecord* team = TeamRecord::Get(1);
        team->AddMaxScrap(100);
        team->AddScrap(100);
        team->AddMaxPilots(10);
        team->AddPilots(10);
    }
    // Frees the object grid before ClassFixture::TearDown. It then frees the terrain, clears its
    // entity list and file name, and restores the saved audio seam.
    void TearDown() override {
        GameObject_FreeGrid();
        Seam_Audio() = audio_;
        ParticleBuffer_Clear();
        ClassFixture::TearDown();
        Terrain_FreeAll();
        Terrain_ClearEntityList();
        Terrain_SetFileName("");
    }

    // Finds the class, builds it at (x, kGround, z) with identity orientation, and casts it to
    // Kind. It returns nullptr and records a test failure when the class is unknown or the object
    // is not a Kind. SetTeam is what applies the class's team bonuses, which the capacity test
    // measures.
    template <class Kind = Producer>
    Kind* NewProducer(const char* name = "tprod", float x = kCentre, float z = kCentre, int32_t team = 1) {
        GameObjectClass* cls = GameObjectClass::Find(name);
        EXPECT_NE(cls, nullptr) << name;
        if (!cls) return nullptr;
        Matrix m = kIdentityMatrix;
        m.posit = DVector{x, kGround, z};
        auto* made = dynamic_cast<Kind*>(GameObjectClass::Build(cls, m, 0, false, 0, nullptr));
        EXPECT_NE(made, nullptr) << name;
        if (made) made->SetTeam(team);
        return made;
    }
    // Builds a geyser on the ground at (x, z). The reach tests depend on its distance from a
    // producer.
    Geyser* NewGeyser(float x, float z) {
        GameObjectClass* cls = GameObjectClass::Find("tgeyser");
        EXPECT_NE(cls, nullptr);
        Matrix m = kIdentityMatrix;
        m.posit = DVector{x, kGround, z};
        return dynamic_cast<Geyser*>(GameObjectClass::Build(cls, m, 0, false, 0, nullptr));
    }
    // Steps in kDt frames until the given seconds are covered. The 1e-4 slack stops float
    // accumulation from adding a frame: Run(p, 1.0f) makes ten steps even if ten additions of 0.1f
    // land slightly under 1.0. The clock is set before each Update, so the object sees the new
    // time in that frame.
    static void Run(GameObject* o, float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += kDt) {
            Clock_SetTime(Clock_GetTime() + kDt);
            o->Update(kDt);
        }
    }
    // Deploys and waits out the deploy time.
    static void Deploy(Producer* p) {
        p->RequestDeploy();
        // Adds two frames to the deploy time. The first deploy test shows one frame is spent
        // turning the request into the deploying state; the other is a margin.
        Run(p, p->deployTime + 2 * kDt);
    }
    static GameObjectClass* Cls(const char* name) { return GameObjectClass::Find(name); }

    // Copy of the whole audio seam taken in SetUp. TearDown assigns it back.
    AudioSeam audio_{};
};

// Finding the class reads its keys and resolves its build list at the same moment. Index i holds
// list entry i + 1, so the unknown name in entry 5 leaves buildList[4] empty, and buildList[8],
// which no entry names, is empty too.
TEST_F(ProducerTest, TheClassReadsItsKeysAndResolvesItsListAtOnce) {
    auto* cls = dynamic_cast<ProducerClass*>(Cls("tprod"));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->deployTime, 2.0f);
    EXPECT_EQ(cls->undeployTime, 1.0f);
    EXPECT_EQ(cls->repairAmount, 50);
    EXPECT_EQ(cls->pilotBonus, 2);
    // No hover height key is in tprod's definition, so 3.0 is the class default.
    EXPECT_EQ(cls->handling.hoverHeight, 3.0f) << "producers hover higher unless told";
    EXPECT_STREQ(cls->buildEffectSound, "bfx.wav");
    EXPECT_EQ(cls->buildList[0], Cls("avtank"));
    EXPECT_EQ(cls->buildList[3], Cls("aprepa"));
    EXPECT_EQ(cls->buildList[4], nullptr) << "an unknown name is an empty entry";
    EXPECT_EQ(cls->buildList[5], Cls("abcomm")) << "outside network games nothing is dropped";
    EXPECT_EQ(cls->buildList[8], nullptr);
    EXPECT_GE(cls->classId, 25);
    EXPECT_EQ(GameObjectClass_FindById(cls->classId), cls);
    // An id looked up for a name no class has finds no class.
    EXPECT_EQ(GameObjectClass_FindById(GameObjectClass_IdOfName("nosuch")), nullptr);
    EXPECT_EQ(GameObjectClass_IdOfName("TPROD"), cls->classId) << "the id ignores case";
}

// With the network switch on and permissions off, the comm tower (entry 6) is dropped from the
// producer's list. On armory page 2 the weapon cannon stays, but both splinter power-ups become
// empty entries.
TEST_F(ProducerTest, ANetworkGameDropsCommTowersAndSplinterPowerUpsWithoutPermission) {
    g_seen.network = true;
    auto* cls = dynamic_cast<ProducerClass*>(Cls("tprod"));
    auto* armory = dynamic_cast<ArmoryClass*>(Cls("tarmr"));
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(armory, nullptr);
    EXPECT_EQ(cls->buildList[5], nullptr);
    EXPECT_EQ(cls->buildList[0], Cls("avtank"));
    EXPECT_EQ(armory->pages[2][0], Cls("apwcan"));
    EXPECT_EQ(armory->pages[2][1], nullptr);
    EXPECT_EQ(armory->pages[2][2], nullptr);
    // Lists are resolved when a class is read. Granting permission only takes effect after FreeAll
    // makes the next Find read the definitions again.
    GameObjectClass_FreeAll();
    g_seen.allow = true;
    armory = dynamic_cast<ArmoryClass*>(Cls("tarmr"));
    ASSERT_NE(armory, nullptr);
    EXPECT_EQ(armory->pages[2][1], Cls("apspln")) << "allowed";
    EXPECT_EQ(dynamic_cast<ProducerClass*>(Cls("tprod"))->buildList[5], Cls("abcomm"));
}

// tprod's definition gives a scrap capacity bonus of 10 and a pilot bonus of 2. Joining adds 10 to
// max scrap, 2 to max pilots and 2 pilots. Leaving takes both caps back.
TEST_F(ProducerTest, JoiningATeamRaisesItsCapacityAndLeavingTakesItBack) {
    TeamRecord* team = TeamRecord::Get(1);
    const int32_t scrapCap = team->GetMaxScrap(), pilotCap = team->GetMaxPilots(), pilots = team->GetPilots();
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(team->GetMaxScrap(), scrapCap + 10);
    EXPECT_EQ(team->GetMaxPilots(), pilotCap + 2);
    EXPECT_EQ(team->GetPilots(), pilots + 2);
    p->LeaveTeam();
    EXPECT_EQ(team->GetMaxScrap(), scrapCap);
    EXPECT_EQ(team->GetMaxPilots(), pilotCap);
}

// ---- deploying ----------------------------------------------------------------------------------

TEST_F(ProducerTest, WithoutAFreeGeyserAProducerDeploysAndUndeploysAtOnce) {
    NewGeyser(kCentre + 11.0f, kCentre);  // just out of reach
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    p->RequestDeploy();
    p->Update(kDt);
    EXPECT_EQ(p->State(), kProducerDeploying);
    EXPECT_EQ(g_seen.sounds.front(), "trdeploy.wav");
    // The frame after the request already ran, so the deploy time alone finishes deploying here.
    Run(p, p->deployTime);
    EXPECT_EQ(p->State(), kProducerDeployed);
    EXPECT_EQ(p->controls.deploy, 1) << "asks to undeploy";
    p->Update(kDt);
    EXPECT_EQ(p->State(), kProducerUndeploying);
    // One extra frame beyond the undeploy time lets the last state change happen.
    Run(p, p->undeployTime + kDt);
    EXPECT_EQ(p->State(), kProducerMobile);
}

// Both producers are 4 units from the geyser, within reach. Only the first to deploy may claim it.
TEST_F(ProducerTest, TheFirstToDeployClaimsTheGeyserAndCoversItUntilItUndeploys) {
    Geyser* g = NewGeyser(kCentre, kCentre);
    Producer* first = NewProducer("tprod", kCentre + 4.0f, kCentre);
    Producer* second = NewProducer("tprod", kCentre - 4.0f, kCentre);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Deploy(first);
    EXPECT_EQ(first->State(), kProducerDeployed);
    EXPECT_EQ(first->powerHandle, g->GetObjHandle());
    EXPECT_TRUE(g->claimed);
    EXPECT_EQ(g->entity->flags & kGeyserCovered, kGeyserCovered);
    EXPECT_GE(g_seen.footprints, 1) << "the path grid hears of the cover";
    // FindPowerSource skips a geyser that is already claimed.
    EXPECT_FALSE(second->FindPowerSource()) << "the second finds none";

    // The cover is expected to lift on the first undeploying frame. The claim and powerHandle only
    // go once the producer is mobile again.
    first->RequestUndeploy();
    first->Update(kDt);
    EXPECT_EQ(first->State(), kProducerUndeploying);
    EXPECT_EQ(g->entity->flags & kGeyserCovered, 0u) << "uncovered as it undeploys";
    Run(first, first->undeployTime + kDt);
    EXPECT_EQ(first->State(), kProducerMobile);
    EXPECT_FALSE(g->claimed);
    EXPECT_EQ(first->powerHandle, 0u);
    EXPECT_TRUE(second->FindPowerSource()) << "free again";
}

// After a move of 10.5 units the claimed geyser is out of reach. FindPowerSource must release it,
// clear the handle, and log once.
TEST_F(ProducerTest, AProducerPushedOffItsGeyserDropsIt) {
    Geyser* g = NewGeyser(kCentre, kCentre);
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    Deploy(p);
    ASSERT_TRUE(g->claimed);
    TraceCapture trace;
    // The debug output mode is switched for the call and restored afterward. The message is
    // expected among the lines the TraceCapture records.
    const int mode = Debug_SetOutputMode(kDebugOutDebugger);
    p->entity->local.posit.x += 10.5;
    EXPECT_FALSE(p->FindPowerSource());
    Debug_SetOutputMode(mode);
    EXPECT_EQ(trace.Count("powerSource is too far\n"), 1);
    EXPECT_FALSE(g->claimed);
    EXPECT_EQ(p->powerHandle, 0u);
}

// Run twice: once on a geyser and once 200 units off it. The geyser from the first pass remains,
// but it is far out of reach in the second.
TEST_F(ProducerTest, SelfRepairComesOnlyWithAGeyserEveryInterval) {
    for (bool withGeyser : {true, false}) {
        SCOPED_TRACE(withGeyser ? "on a geyser" : "no geyser");
        if (withGeyser) NewGeyser(kCentre, kCentre);
        Producer* p = NewProducer("tprod", kCentre, withGeyser ? kCentre : kCentre + 200.0f);
        ASSERT_NE(p, nullptr);
        p->deploysToWork = 0;  // stays deployed without a geyser
        Deploy(p);
        ASSERT_EQ(p->State(), kProducerDeployed);
        // A large maximum keeps 50-point repairs from filling health. The first repair falls due
        // 0.05 s in, on the first frame. With the 1.0 s interval, repairs land near 0.1, 1.1 and
        // 2.1 s, giving three within the 30 frames, and none without a geyser.
        p->maxHealth = 5000.0f;
        p->curHealth = 1000.0f;
        p->nextRepair = Clock_GetElapsed() + 0.05f;
        float last = p->curHealth;
        int repairs = 0;
        for (int i = 0; i < 30; ++i) {  // 3 s
            Clock_SetTime(Clock_GetTime() + kDt);
            p->Update(kDt);
            // Counts the frames in which health rose, so each repair counts once however much it
            // adds.
            if (p->curHealth > last) ++repairs;
            last = p->curHealth;
        }
        EXPECT_EQ(repairs, withGeyser ? 3 : 0);
    }
}

TEST_F(ProducerTest, WeaponsAreEnabledOnlyWhileDeployed) {
    NewGeyser(kCentre, kCentre);
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    // A hand-made hardpoint list with bit 0 present and enabled. The test expects the first mobile
    // update to clear the enabled bit, deploying to set it again, and the first undeploying frame
    // to clear it.
    p->hardpoints = new HardpointList(p);
    p->hardpoints->present = 1;
    p->hardpoints->enabled = 1;
    p->Update(kDt);
    EXPECT_EQ(p->hardpoints->enabled, 0u);
    Deploy(p);
    EXPECT_EQ(p->hardpoints->enabled, 1u);
    p->RequestUndeploy();
    p->Update(kDt);
    EXPECT_EQ(p->hardpoints->enabled, 0u);
    // The test created this list, so the test deletes it and clears the pointer.
    delete p->hardpoints;
    p->hardpoints = nullptr;
}

// ---- building -----------------------------------------------------------------------------------

TEST_F(ProducerTest, StartBuildRefusesWhenBusyOrShortAndChangesNothing) {
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    TeamRecord* team = TeamRecord::Get(1);
    GameObjectClass* tank = Cls("avtank");
    struct Case {
        const char* name;
        int32_t scrap;
        int32_t pilots;
        bool busy;
        bool started;
    } cases[] = {
        {"paid", 100, 10, false, true},
        {"busy", 100, 10, true, false},
        {"one scrap short", tank->scrapCost - 1, 10, false, false},
        {"no pilot", 100, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A busy producer holds a different job, so a refusal can be told apart from the tank
        // being set.
        p->job = c.busy ? Cls("avscout") : nullptr;
        team->curScrap = c.scrap;
        team->curPilots = c.pilots;
        EXPECT_EQ(p->StartBuild(tank), c.started);
        if (c.started) {
            EXPECT_EQ(team->GetScrap(), c.scrap - tank->scrapCost);
            EXPECT_EQ(team->GetPilots(), c.pilots - tank->pilotCost);
            EXPECT_EQ(p->job, tank);
            EXPECT_EQ(p->buildRemaining, tank->buildTime);
        } else {
            EXPECT_EQ(team->GetScrap(), c.scrap);
            EXPECT_EQ(team->GetPilots(), c.pilots);
            EXPECT_EQ(p->job, c.busy ? Cls("avscout") : nullptr);
        }
    }
    // Leaves the producer idle after the cases.
    p->job = nullptr;
}

// Progress only counts down while deployed. GetBuildProgress is 1 - remaining / buildTime, and the
// floating number shows the other part. For example, a build time of 10 with 7.5 left gives
// progress 0.25 and shows 0.75.
TEST_F(ProducerTest, ProgressComesOnlyWhileDeployedAndCancelOrDeathRefundsUpToCapacity) {
    NewGeyser(kCentre, kCentre);
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    TeamRecord* team = TeamRecord::Get(1);
    GameObjectClass* tank = Cls("avtank");
    EXPECT_EQ(p->GetBuildProgress(), 0.0f) << "idle";
    ASSERT_TRUE(p->StartBuild(tank));
    // One second while mobile must leave buildRemaining at the full build time.
    Run(p, 1.0f);
    EXPECT_EQ(p->buildRemaining, tank->buildTime) << "no progress while mobile";
    EXPECT_FALSE(p->IsBuilding());
    EXPECT_FALSE(p->IsReady());
    Deploy(p);
    EXPECT_TRUE(p->IsReady());
    EXPECT_TRUE(p->IsBuilding());
    const float remaining = p->buildRemaining;
    EXPECT_LT(remaining, tank->buildTime);
    EXPECT_NEAR(p->GetBuildProgress(), 1.0f - remaining / tank->buildTime, 1e-6f);
    EXPECT_NEAR(p->GetAmmoRatio(), p->GetBuildProgress(), 1e-6f) << "the gauge shows it";
    ASSERT_FALSE(g_seen.numbers.empty()) << "the remaining fraction floats at the spot";
    EXPECT_NEAR(g_seen.numbers.back().second, remaining / tank->buildTime, 1e-6f);

    // Cancelling refunds, capped by the capacity.
    const int32_t scrapBefore = team->GetScrap();
    EXPECT_TRUE(p->CancelBuild());
    EXPECT_EQ(team->GetScrap(), scrapBefore + tank->scrapCost);
    EXPECT_FALSE(p->CancelBuild()) << "idle";
    // Scrap is set to one below capacity before and after StartBuild. That way the refund on death
    // must be clipped: with a cap of 110, 109 plus any refund of at least 1 ends at 110.
    team->curScrap = team->GetMaxScrap() - 1;
    ASSERT_TRUE(p->StartBuild(Cls("avscout")));
    team->curScrap = team->GetMaxScrap() - 1;
    const int32_t pilots = team->GetPilots();
    p->entity->flags |= 0x200;  // dies while it builds
    p->Update(kDt);
    EXPECT_EQ(p->job, nullptr);
    EXPECT_EQ(team->GetScrap(), team->GetMaxScrap()) << "capped";
    // Pilots come back in full.
    EXPECT_EQ(team->GetPilots(), pilots + Cls("avscout")->pilotCost);
    // Clears the flag bit again so the producer is alive for the rest of the test.
    p->entity->flags &= ~0x200u;
}

TEST_F(ProducerTest, ACraftProductLeavesGs1AlongTheTurnedFrontJoinsItsTeamAndTheMission) {
    NewGeyser(kCentre, kCentre);
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    Deploy(p);
    GameObjectClass* tank = Cls("avtank");
    ASSERT_TRUE(p->StartBuild(tank));
    Matrix m;
    p->GetBuildMatrix(m);
    // Reads the two random values FinishBuild will draw, then rewinds the table index. The build
    // draws the same r1 and r2, so the expected launch direction can be rebuilt below.
    const uint8_t index = RandomTable_GetIndex();
    const float r1 = RandomTable_Next(), r2 = RandomTable_Next();
    RandomTable_SetIndex(index);
    // A negative remaining time marks the build as past due.
    p->buildRemaining = -1.0f;
    GameObject* product = p->FinishBuild();
    ASSERT_NE(product, nullptr);
    Matrix turned;
    // The expected direction is the build matrix turned by angles (0.25 * r2, r1). The product
    // should leave at speed 25 along that turned front.
    Matrix_Multiply(turned, Matrix_FromTwoAngles(0.25f * r2, r1), m);
    EXPECT_NEAR(product->euler.velocity.x, 25.0f * turned.front.x, 1e-3f);
    EXPECT_NEAR(product->euler.velocity.y, 25.0f * turned.front.y, 1e-3f);
    EXPECT_NEAR(product->euler.velocity.z, 25.0f * turned.front.z, 1e-3f);
    EXPECT_EQ(product->team, 1);
    // A slot of 0 or more shows the product took a team slot.
    EXPECT_GE(product->teamSlot, 0) << "slot taken";
    ASSERT_EQ(g_seen.joined.size(), 1u);
    EXPECT_EQ(g_seen.joined[0], product);
    EXPECT_EQ(g_seen.sounds.back(), "bdone.wav");
    EXPECT_EQ(p->job, nullptr);
    // The sample factory's model has no GS1: the one it is made points 60 degrees up and to the
    // side, and the product's placement follows it.
    Producer* factory = NewProducer("abfact", kCentre + 60.0f, kCentre);
    ASSERT_NE(factory, nullptr);
    ASSERT_NE(factory->spawnSpots[0], nullptr);
    EXPECT_EQ(factory->spawnSpots[0]->type, kEntityTypeSpawnSpot);
    factory->job = tank;
    factory->GetBuildMatrix(m);
    // 1.0471976 rad is the 60 degrees in the comment above, so the made spot's front rises by sin
    // 60°, about 0.866.
    EXPECT_NEAR(m.front.y, std::sin(1.0471976f), 1e-3f);
    factory->job = nullptr;
}

TEST_F(ProducerTest, APowerUpProductLeavesGs2WithItsThrownFlags) {
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    // A power-up job builds from spawnSpots[1]. The build matrix must take that spot's
    // orientation, not spawnSpots[0]'s.
    p->job = Cls("aprepa");
    Matrix m;
    p->GetBuildMatrix(m);
    Matrix gs2;
    Entity_GetTransformTo(gs2, p->spawnSpots[1], nullptr);
    EXPECT_NEAR(m.front.x, gs2.front.x, 1e-5f) << "GS2's orientation";
    auto* product = dynamic_cast<PowerUp*>(p->FinishBuild());
    ASSERT_NE(product, nullptr);
    ASSERT_NE(product->vehicle, nullptr);
    // The test requires both bits of 0xC on the product's vehicle flags.
    EXPECT_EQ(product->vehicle->flags & 0xCu, 0xCu);
}

TEST_F(ProducerTest, ABuildingProductIsSetDownAndFlattensTheCellsUnderItsCorners) {
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    GameObjectClass* plant = Cls("ablpow");
    struct Case {
        const char* name;
        double height;
        uint16_t code;
    } cases[] = {{"low", 30.0, 300}, {"above 409.5", 500.0, 4095}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The spot is put where the product's height is known.
        p->spawnSpots[0]->local = kIdentityMatrix;
        p->entity->local.posit.y = c.height;
        p->job = plant;
        Matrix m;
        p->GetBuildMatrix(m);
        GameObject* product = p->FinishBuild();
        ASSERT_NE(product, nullptr);
        EXPECT_EQ(product->entity->local.posit.y, m.posit.y);
        // Cells are 10 units wide, so x 640 falls in cell 64. floor keeps negative positions in
        // the lower cell.
        const int cx = static_cast<int>(std::floor(m.posit.x / 10.0)), cz = static_cast<int>(std::floor(m.posit.z / 10.0));
        EXPECT_EQ(*Terrain_GetCell(cx, cz) & kHeightMask, static_cast<uint16_t>(std::clamp(m.posit.y / 0.1, 0.0, 4095.0)));
        (void)c.code;
        // The last column reached is one past the cell holding the box's maximum x. The column
        // after it must keep the flat ground's 500 (kGround 50 over 0.1).
        const int maxX = static_cast<int>(std::floor((m.posit.x + plant->boxMax.x) / 10.0)) + 1;
        EXPECT_EQ(*Terrain_GetCell(maxX, cz) & kHeightMask, *Terrain_GetCell(cx, cz) & kHeightMask) << "one more column";
        EXPECT_EQ(*Terrain_GetCell(maxX + 1, cz) & kHeightMask, 500u) << "and no further";
    }
}

TEST_F(ProducerTest, FlatteningNearTheEdgeLeavesTheDefaultCellsAlone) {
    // At (2, 2) the building's corners reach negative cells. Reads there come from a default block
    // shared by all off-map cells, which flattening must not write into.
    Producer* p = NewProducer("tprod", 2.0f, 2.0f);
    ASSERT_NE(p, nullptr);
    p->spawnSpots[0]->local = kIdentityMatrix;
    const uint16_t outside = *Terrain_GetCell(-5, -5);
    const uint16_t farOutside = *Terrain_GetCell(-2000, 3000);
    p->job = Cls("ablpow");
    ASSERT_NE(p->FinishBuild(), nullptr);
    EXPECT_EQ(*Terrain_GetCell(-5, -5), outside);
    EXPECT_EQ(*Terrain_GetCell(-2000, 3000), farOutside) << "the shared default block is untouched";
}

TEST_F(ProducerTest, AProductThatCannotBeBuiltIsRefundedAndReturnsNothing) {
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    TeamRecord* team = TeamRecord::Get(1);
    GameObjectClass* tank = Cls("avtank");
    ASSERT_TRUE(p->StartBuild(tank));
    const int32_t scrap = team->GetScrap();
    const int32_t savedTeam = p->team;
    // A team number equal to kTeamCount is out of range, so the product cannot be built. The job
    // must be refunded in full and nothing handed to the mission.
    p->team = kTeamCount;  // the build is refused
    EXPECT_EQ(p->FinishBuild(), nullptr);
    p->team = savedTeam;
    EXPECT_EQ(p->job, nullptr);
    EXPECT_EQ(team->GetScrap(), scrap + tank->scrapCost);
    EXPECT_TRUE(g_seen.joined.empty());
}

// With every pool slot taken, a finished job stays paid for and waiting. It is made on the first
// frame after a slot frees up, with no refund, because the product now exists.
TEST_F(ProducerTest, WithThePoolFullAFinishedJobWaitsPaidForAndIsMadeOnceASlotIsFree) {
    NewGeyser(kCentre, kCentre);
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    Deploy(p);
    TeamRecord* team = TeamRecord::Get(1);
    GameObjectClass* tank = Cls("avtank");
    ASSERT_TRUE(p->StartBuild(tank));
    const int32_t scrap = team->GetScrap();
    std::vector<void*> filler;
    while (GameObject_PoolFreeCount() > 0) filler.push_back(GameObject_PoolAlloc(8));
    TraceCapture trace;
    Run(p, tank->buildTime + 2.0f);  // past its time, a second or two waiting
    EXPECT_EQ(p->job, tank) << "it waits";
    EXPECT_TRUE(p->IsBuilding());
    EXPECT_EQ(team->GetScrap(), scrap) << "no refund";
    EXPECT_NEAR(p->GetBuildProgress(), 1.0f, 1e-6f) << "the gauge stays full";
    EXPECT_TRUE(g_seen.joined.empty());
    // The test expects the log line about two to three seconds of waiting to appear between one
    // and three times, so it is limited to roughly once a second.
    const int lines = trace.Count("object pool full: avtank not made");
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, 3) << "once a second at most: " << trace.All();

    GameObject_PoolFree(filler.back());
    filler.pop_back();
    Run(p, kDt);
    EXPECT_EQ(p->job, nullptr);
    ASSERT_EQ(g_seen.joined.size(), 1u);
    EXPECT_EQ(g_seen.joined[0]->objClass, tank);
    EXPECT_EQ(g_seen.joined[0]->team, 1);
    EXPECT_EQ(team->GetScrap(), scrap);
    // Returns the remaining slots so later tests see the pool as it was.
    for (void* slot : filler) GameObject_PoolFree(slot);
}

TEST_F(ProducerTest, TheBuildEffectSpoutsFromItsSpotsWhileItBuilds) {
    NewGeyser(kCentre, kCentre);
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    // Adds a build-effect spot by hand, so the effect has somewhere to spout from.
    Entity* spot = Entity_New(p->entity);
    spot->type = kEntityTypeBuildEffectSpot;
    p->effectSpots[p->effectSpotCount++] = spot;
    Deploy(p);
    ASSERT_TRUE(p->StartBuild(Cls("avtank")));
    // The first 0.3 s starts the effect and its sound, so the count below measures steady output
    // only.
    Run(p, 0.3f);  // the effect and its sound start
    const int before = ParticleBuffer_Count();
    Run(p, 1.0f);
    // Over ten frames the expected number of new particles is five per spot. The effect sound must
    // have been started only once.
    EXPECT_EQ(ParticleBuffer_Count() - before, 5 * p->effectSpotCount) << "five a second from each spot";
    EXPECT_EQ(std::count(g_seen.sounds.begin(), g_seen.sounds.end(), "bfx.wav"), 1);
    p->CancelBuild();
    // After cancelling, 0.3 s must bring the effect state to 0 and stop the attached sound.
    Run(p, 0.3f);
    EXPECT_EQ(p->effectState, 0);
    EXPECT_GE(g_seen.stops, 1) << "the effect sound stops";
}

// ---- menus and commands -------------------------------------------------------------------------

TEST_F(ProducerTest, TheMenuByState) {
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    TeamRecord* team = TeamRecord::Get(1);
    const int32_t tank = Cls("avtank")->classId;
    // Mobile.
    p->FillCommandList();
    const int32_t mobile[4] = {1, 2, 10, 11};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p->commands.codes[i], mobile[i]);
        EXPECT_TRUE(p->commands.IsEnabled(i));
    }
    EXPECT_EQ(p->commands.codes[10], 8);
    EXPECT_FALSE(p->commands.IsEnabled(10)) << "no deployed recycler, no silo";
    // Filling team slot 72 is what enables index 10. Making the producer the team's slot 1 empties
    // that entry.
    team->SetSlot(72, p);  // a silo's slot occupied
    p->FillCommandList();
    EXPECT_TRUE(p->commands.IsEnabled(10));
    team->SetSlot(72, nullptr);
    team->SetSlot(1, p);  // the team's recycler itself
    p->FillCommandList();
    EXPECT_EQ(p->commands.codes[10], 0);
    team->SetSlot(1, nullptr);

    // Deploying: the list, off.
    p->deployState = kProducerDeploying;
    p->FillCommandList();
    EXPECT_EQ(p->commands.codes[1], tank);
    EXPECT_EQ(p->commands.enabledMask, 0u);
    EXPECT_EQ(p->commands.codes[10], 3);

    // Deployed: a class is on when it can be paid for and a slot is free.
    p->deployState = kProducerDeployed;
    p->FillCommandList();
    EXPECT_TRUE(p->commands.IsEnabled(1));
    // codes[5] maps to buildList[4], the unknown entry, which shows as code 0.
    EXPECT_EQ(p->commands.codes[5], 0) << "the unknown entry is empty";
    EXPECT_EQ(p->commands.codes[10], 3);
    EXPECT_TRUE(p->commands.IsEnabled(10));
    GameObjectClass* tankClass = Cls("avtank");
    ASSERT_GE(tankClass->teamSlotFirst, 0);
    // Fills only the free slots in the tank's range and remembers them, so the test restores
    // exactly those afterward.
    std::vector<int32_t> filled;
    for (int32_t s = tankClass->teamSlotFirst; s <= tankClass->teamSlotLast; ++s)
        if (!team->GetSlot(s)) {
            team->SetSlot(s, p);
            filled.push_back(s);
        }
    p->FillCommandList();
    EXPECT_FALSE(p->commands.IsEnabled(1)) << "its slot range is full";
    for (int32_t s : filled) team->SetSlot(s, nullptr);
    team->curScrap = 0;
    p->FillCommandList();
    EXPECT_FALSE(p->commands.IsEnabled(1)) << "too little scrap";
    team->curScrap = 100;
    // With a job running, index 10 becomes code 23 and the list entries are disabled.
    p->job = Cls("avscout");
    p->FillCommandList();
    EXPECT_EQ(p->commands.codes[10], 23) << "cancel while building";
    EXPECT_FALSE(p->commands.IsEnabled(1));
    p->job = nullptr;
    p->deployState = kProducerMobile;
}

// Each menu code leaves a pending order in nextCmd.what. A loaded class id becomes order 21 with
// the id as its parameter. An id with no loaded class is refused and leaves nextCmd empty.
TEST_F(ProducerTest, CommandCodesAndClassIds) {
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    struct Case {
        int32_t code;
        bool handled;
        int32_t pending;
    } cases[] = {{11, true, 16}, {3, true, 7}, {23, true, 2}};
    for (const Case& c : cases) {
        p->nextCmd = AiCmdInfo{};
        EXPECT_EQ(p->HandleCommand(c.code), c.handled) << c.code;
        EXPECT_EQ(p->nextCmd.what, c.pending) << c.code;
    }
    p->nextCmd = AiCmdInfo{};
    const int32_t tank = Cls("avtank")->classId;
    EXPECT_TRUE(p->HandleCommand(tank));
    EXPECT_EQ(p->nextCmd.what, 21);
    EXPECT_EQ(p->nextCmd.param, tank);
    p->nextCmd = AiCmdInfo{};
    EXPECT_FALSE(p->HandleCommand(GameObjectClass_IdOfName("nosuch"))) << "an id of no loaded class is no order";
    EXPECT_EQ(p->nextCmd.what, 0);
}

// With menu index 0 (code 1) selected, the action depends on the target. It is 3 for a free geyser
// or a power-up, 5 for a friendly craft, and 0 for nothing, itself or an enemy.
TEST_F(ProducerTest, TargetActions) {
    Producer* p = NewProducer();
    Producer* friendCraft = NewProducer("tprod", kCentre + 50.0f, kCentre);
    Producer* enemy = NewProducer("tprod", kCentre + 90.0f, kCentre, 2);
    Geyser* geyser = NewGeyser(kCentre + 200.0f, kCentre);
    GameObject* pod = GameObjectClass::Build(Cls("aprepa"), kIdentityMatrix, 0, false, 0, nullptr);
    ASSERT_TRUE(p && friendCraft && enemy && geyser && pod);
    // The enemy is built on team 2 and is also perceived as team 2.
    enemy->SetPerceivedTeam(2);
    p->FillCommandList();
    p->commands.selected = 0;  // code 1
    struct Case {
        const char* name;
        GameObject* target;
        int32_t action;
    } cases[] = {{"nothing", nullptr, 0},        {"itself", p, 0},      {"a free geyser", geyser, 3},
                 {"a power-up", pod, 3},         {"a friend", friendCraft, 5}, {"an enemy", enemy, 0}};
    for (const Case& c : cases) EXPECT_EQ(p->GetTargetAction(c.target), c.action) << c.name;
    // Once the geyser is claimed, it no longer offers an action.
    geyser->Claim();
    EXPECT_EQ(p->GetTargetAction(geyser), 0) << "a claimed geyser";
    p->commands.selected = 1;
    EXPECT_EQ(p->GetTargetAction(friendCraft), 0) << "only with code 1 selected";
}

// Pins GetNetPriority at time 10 for a set of health, state and distance inputs. The last send was
// at 9, and the health last sent was full. The deployed case at 250 units comes out at 0, the
// lowest value in the table.
TEST_F(ProducerTest, NetworkPriority) {
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    struct Case {
        const char* name;
        float health;
        int32_t state;
        float distance;
        float expected;
    } cases[] = {
        {"quiet", 1.0f, kProducerMobile, 250.0f, 1.0f},
        {"near", 1.0f, kProducerMobile, 200.0f, 2.0f},
        {"health changed near", 0.5f, kProducerMobile, 200.0f, 3.0f},
        {"dead", 0.0f, kProducerDeployed, 250.0f, 11.0f},
        {"deployed", 1.0f, kProducerDeployed, 0.0f, 1.0f},
        {"deployed, not below 0", 1.0f, kProducerDeployed, 250.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->healthRatio = c.health;
        p->lastSentHealthRatio = 1.0f;
        p->lastSendTime = 9.0f;
        p->deployState = c.state;
        EXPECT_NEAR(p->GetNetPriority(10.0f, c.distance), c.expected, 1e-4f);
    }
    p->deployState = kProducerMobile;
}

TEST_F(ProducerTest, TheStateRecordRoundTripsAndABadByteIsRefused) {
    Producer* from = NewProducer();
    Producer* to = NewProducer("tprod", kCentre + 40.0f, kCentre);
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    // Each of the four states is packed, and its byte leads the buffer. The receiver starts in a
    // different state, 0 for states 1 and 2 and 2 otherwise, so unpacking must ask to change by
    // setting its deploy control.
    for (int32_t state : {0, 1, 2, 3}) {
        SCOPED_TRACE(state);
        uint8_t buffer[128] = {};
        int32_t length = 0;
        from->deployState = state;
        from->PackNetState(buffer, length);
        EXPECT_EQ(buffer[0], state);
        to->deployState = (state == 1 || state == 2) ? 0 : 2;
        to->controls.deploy = 0;
        to->UnpackNetState(buffer, length);
        EXPECT_EQ(to->controls.deploy, 1) << "asks for the state it was sent";
        // State byte 4 is outside 0 to 3, so it is ignored.
        buffer[0] = 4;
        to->controls.deploy = 0;
        to->UnpackNetState(buffer, length);
        EXPECT_EQ(to->controls.deploy, 0) << "a bad byte changes nothing";
        buffer[0] = static_cast<uint8_t>(state);
        // A length of 1 + kHoverNetStateSize + 2 is refused as too short, so a valid record needs
        // more bytes than that.
        to->UnpackNetState(buffer, 1 + kHoverNetStateSize + 2);
        EXPECT_EQ(to->controls.deploy, 0) << "too short";
    }
    from->deployState = 0;
    to->deployState = 0;
}

// ---- saving -------------------------------------------------------------------------------------

TEST_F(ProducerTest, TheSaveRoundTripsByteForByte) {
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->StartBuild(Cls("avtank")));
    p->deployState = kProducerUndeploying;
    p->delayTimer = 0.5f;
    bool ok = false;
    const std::string first = CaptureFields(true, [p](FILE* f) { return p->Save(f); }, &ok);
    ASSERT_TRUE(ok);
    // Loaded back into a producer with the fields scrambled, it saves the same bytes again.
    p->job = nullptr;
    p->deployState = kProducerMobile;
    p->delayTimer = 9.0f;
    p->deployTime = 1.0f;
    {
        FieldReadScope scope(first, true);
        ASSERT_TRUE(p->Load());
        EXPECT_EQ(scope.Offset(), first.size());
    }
    EXPECT_EQ(p->job, Cls("avtank"));
    EXPECT_EQ(p->State(), kProducerUndeploying);
    const std::string second = CaptureFields(true, [p](FILE* f) { return p->Save(f); }, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(first, second);
    // Cancels the build so the job's cost goes back to the team.
    p->CancelBuild();
}

TEST_F(ProducerTest, ASavedDeployedProducerComesBackDeployingAndIsDeployedAfterOneFrame) {
    Geyser* g = NewGeyser(kCentre, kCentre);
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    Deploy(p);
    ASSERT_EQ(p->State(), kProducerDeployed);
    bool ok = false;
    // The geyser gets a save id before saving, so the producer's power handle is written as that
    // id. The ids are reset afterward so they don't leak into later saves.
    Field_ResetSaveIds();
    const uint32_t geyserId = Field_SaveId(g);
    const std::string bytes = CaptureFields(true, [p](FILE* f) { return p->Save(f); }, &ok);
    Field_ResetSaveIds();
    ASSERT_TRUE(ok);
    // The saved producer goes; its geyser is free and uncovered again.
    delete p;
    g->Release();
    g->Uncover();
    Producer* q = NewProducer();
    ASSERT_NE(q, nullptr);
    {
        FieldReadScope scope(bytes, true);
        ASSERT_TRUE(q->Load());
    }
    // A saved deployed producer loads as deploying with no delay left. It needs the geyser pointer
    // registered and resolved and PostLoad run before its next frame finishes deploying and covers
    // the geyser again.
    EXPECT_EQ(q->State(), kProducerDeploying);
    EXPECT_LE(q->delayTimer, 0.0f);
    Field_RegisterPointer(geyserId, g, FixupKind::Object);
    Field_ResolvePointers();
    ASSERT_TRUE(q->PostLoad());
    q->Update(kDt);
    EXPECT_EQ(q->State(), kProducerDeployed);
    EXPECT_EQ(g->entity->flags & kGeyserCovered, kGeyserCovered);
    EXPECT_TRUE(g->claimed);
}

// Builds the producer's fields of a stream by hand, version by version.
std::string HandStream(int32_t version, int32_t state, float delay, const char* job, bool legacy) {
    return CaptureFields(true, [&](FILE* f) {
        bool good = true;
        // A hover height comes first only for versions up to 1010. Next come deploy and undeploy
        // times of 3 and 4, a null pointer, the state, the delay, and a next repair time of 77.
        if (version <= 1010) good = good && Field_WriteFloat(f, 4.5f, "hover");
        good = good && Field_WriteFloat(f, 3.0f, "timeDeploy") && Field_WriteFloat(f, 4.0f, "timeUndeploy") &&
               Field_WritePointerValue(f, 0, kFieldUndefPtr) && Field_WriteBytes(f, &state, 4, "state") &&
               Field_WriteFloat(f, delay, "delayTimer") && Field_WriteFloat(f, 77.0f, "nextRepair");
        // From version 1006 on, an 8-byte class name and a build done time follow. In legacy
        // streams, four more values come after those.
        if (version >= 1006) {
            char name[8] = {};
            std::memcpy(name, job, std::min(std::strlen(job), sizeof name));  // unterminated when full
            good = good && Field_WriteId(f, name, 8, "buildClass") && Field_WriteFloat(f, 2.5f, "buildDoneTime");
            if (legacy)
                good = good && Field_WriteInt(f, 1, "") && Field_WriteFloat(f, 2.0f, "") && Field_WriteFloat(f, 3.0f, "") &&
                       Field_WriteInt(f, 4, "");
        }
        return good;
    });
}

// Each stream holds only the producer's fields, so Load fails at the missing craft fields yet must
// have read every byte. Version 1005 has a hover height but no job. Versions 1026 and 1027 have no
// hover height, so the preset 3.0 stays.
TEST_F(ProducerTest, OldStreamsLoadByVersion) {
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    struct Case {
        int32_t version;
        bool legacy;
        float hover;
        bool hasJob;
    } cases[] = {{1005, false, 4.5f, false}, {1010, true, 4.5f, true}, {1026, true, 3.0f, true}, {1027, false, 3.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string bytes = HandStream(c.version, kProducerMobile, -1.0f, "avtank", c.legacy);
        p->base.hoverHeight = 3.0f;
        p->job = nullptr;
        FieldReadScope scope(bytes, true, c.version);
        // The craft fields are missing: the load ends there, after the producer's own.
        EXPECT_FALSE(p->Load());
        EXPECT_EQ(scope.Offset(), bytes.size()) << "every producer field was read";
        EXPECT_EQ(p->base.hoverHeight, c.hover);
        EXPECT_EQ(p->deployTime, 3.0f);
        EXPECT_EQ(p->job, c.hasJob ? Cls("avtank") : nullptr);
    }
    p->job = nullptr;
}

// A state outside 0 to 3, or a delay that is NaN or infinite, fails the load before the job name
// is read. An unknown job name loads as no job with nothing remaining.
TEST_F(ProducerTest, BadValuesFailTheLoadAndAnUnknownJobLeavesItIdle) {
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::string bytes;
    } bad[] = {{"state 4", HandStream(1039, 4, 0.0f, "", false)},
               {"state -1", HandStream(1039, -1, 0.0f, "", false)},
               {"delay NaN", HandStream(1039, 0, nan, "", false)},
               {"delay infinite", HandStream(1039, 0, std::numeric_limits<float>::infinity(), "", false)}};
    for (const Case& c : bad) {
        FieldReadScope scope(c.bytes, true, 1039);
        EXPECT_FALSE(p->Load()) << c.name;
        EXPECT_LT(scope.Offset(), c.bytes.size()) << c.name << ": it stops before the job";
    }
    const std::string unknown = HandStream(1039, 0, 0.0f, "nosuch", false);
    FieldReadScope scope(unknown, true, 1039);
    // The result is not checked, because the stream lacks the craft fields and Load returns false
    // for that reason alone.
    p->Load();
    EXPECT_EQ(p->job, nullptr);
    EXPECT_EQ(p->buildRemaining, 0.0f);
}

// With the clock at 0, a mission file sets the next repair to elapsed time plus the repair
// interval. A save game keeps the stored 77.
TEST_F(ProducerTest, AMissionFileTakesTheNextRepairFromTheClock) {
    Producer* p = NewProducer();
    ASSERT_NE(p, nullptr);
    Clock_SetTime(0.0f);
    for (bool mission : {false, true}) {
        SaveGame_SetMissionFile(mission);
        const std::string bytes = HandStream(1039, 0, 0.0f, "", false);
        FieldReadScope scope(bytes, true, 1039);
        p->Load();
        EXPECT_EQ(p->nextRepair, mission ? Clock_GetElapsed() + p->repairInterval : 77.0f) << mission;
    }
    SaveGame_SetMissionFile(false);
}

// ---- recycler and armory --------------------------------------------------------------------------

TEST_F(ProducerTest, TheRecyclerLetsGoOfAHeldDropOff) {
    // A recycler holding drop-off index 0 must drop it to -1, both on a mobile update and when it
    // leaves its team.
    auto* r = NewProducer<Recycler>("avrecy");
    ASSERT_NE(r, nullptr);
    struct Case {
        const char* name;
        void (*act)(Recycler*);
    } cases[] = {{"while mobile", [](Recycler* x) { x->Update(kDt); }},
                 {"leaving its team", [](Recycler* x) {
                      x->LeaveTeam();
                      x->SetTeam(1);
                  }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropoffTable_Clear();
        GameObject* dropoff = GameObjectClass::Build(Cls("aprepa"), kIdentityMatrix, 0, false, 0, nullptr);
        ASSERT_NE(dropoff, nullptr);
        r->dropoffIndex = 0;
        c.act(r);
        EXPECT_EQ(r->dropoffIndex, -1);
    }
}

// The main list names apammo and then tammo2, and the later one becomes the ammunition class. With
// 20 scrap, the repair kit (10) is affordable but not tammo2 (50). Both checks also need the
// armory to be deployed and idle.
TEST_F(ProducerTest, TheLaterOfTwoAmmoClassesCountsForTheSupplyTest) {
    auto* a = NewProducer<Armory>("tarmr");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ammoClass, Cls("tammo2"));
    EXPECT_EQ(a->repairClass, Cls("aprepa"));
    EXPECT_FALSE(HoverCraft::CanAffordBuild(a)) << "not deployed";
    a->deployState = kProducerDeployed;
    TeamRecord* team = TeamRecord::Get(1);
    team->curScrap = 20;  // a repair kit (10), not the later ammunition (50)
    EXPECT_TRUE(HoverCraft::CanAffordBuild(a));
    EXPECT_FALSE(HoverCraft::CanAffordBuildAlt(a));
    team->curScrap = 50;
    EXPECT_TRUE(HoverCraft::CanAffordBuildAlt(a));
    a->job = Cls("aprepa");
    EXPECT_FALSE(HoverCraft::CanAffordBuild(a)) << "busy";
    a->job = nullptr;
    a->deployState = kProducerMobile;
}

TEST_F(ProducerTest, TheArmoryMenuByStateAndPage) {
    auto* a = NewProducer<Armory>("tarmr");
    ASSERT_NE(a, nullptr);
    // While mobile, the armory shows the producer's menu with its first four entries enabled.
    a->FillCommandList();
    EXPECT_EQ(a->commands.codes[0], 1) << "mobile: the producer's menu";
    EXPECT_EQ(a->commands.enabledMask & 0xFu, 0xFu);
    for (int32_t state : {kProducerDeploying, kProducerUndeploying}) {
        a->deployState = state;
        a->FillCommandList();
        EXPECT_EQ(a->commands.enabledMask, 0u) << state;
        EXPECT_EQ(a->commands.codes[6], 18);
    }
    // Deployed, the main list starts with aprepa. HandleCommand(18 + n) opens page n + 1, which
    // shows that page's first class in codes[1] and code 22 at index 10. Code 22 returns to the
    // main page.
    a->deployState = kProducerDeployed;
    a->FillCommandList();
    EXPECT_EQ(a->commands.codes[1], Cls("aprepa")->classId);
    EXPECT_TRUE(a->commands.IsEnabled(6));
    const GameObjectClass* firsts[4] = {Cls("apcamr"), Cls("aprepa"), Cls("apwcan"), Cls("apammo")};
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        a->HandleCommand(18 + page);
        EXPECT_EQ(a->page, page + 1);
        a->FillCommandList();
        EXPECT_EQ(a->commands.codes[1], firsts[page]->classId);
        EXPECT_EQ(a->commands.codes[10], 22);
        a->HandleCommand(22);
        EXPECT_EQ(a->page, kArmoryPageMain);
    }
    // OnNoticeB also returns the armory to the main page.
    a->page = kArmoryPage1;
    a->OnNoticeB();
    EXPECT_EQ(a->page, kArmoryPageMain);
    a->deployState = kProducerMobile;
}

TEST_F(ProducerTest, ArmoryClassAndTargetActions) {
    auto* a = NewProducer<Armory>("tarmr");
    Producer* damaged = NewProducer("tprod", kCentre + 40.0f, kCentre);
    GameObject* building = GameObjectClass::Build(Cls("ablpow"), kIdentityMatrix, 1, false, 0, nullptr);
    GameObject* pod = GameObjectClass::Build(Cls("apcamr"), kIdentityMatrix, 1, false, 0, nullptr);
    ASSERT_TRUE(a && damaged && building && pod);
    damaged->maxHealth = 1000.0f;
    damaged->curHealth = 500.0f;
    building->curHealth = building->maxHealth;
    // Puts a class's id into menu index 2 and selects it. This is how the armory picks which
    // power-up its actions are judged for.
    auto select = [a](const char* cls) {
        a->commands.codes[2] = Cls(cls)->classId;
        a->commands.selected = 2;
    };
    struct Case {
        const char* cls;
        int32_t classAction;
        int32_t onDamagedCraft;
        int32_t onBuilding;
        int32_t onPod;
    } cases[] = {{"aprepa", 10, 10, 0, 10}, {"apcamr", 13, 13, 0, 0}, {"apammo", 11, 0, 0, 11}, {"apwcan", 12, 0, 0, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        select(c.cls);
        EXPECT_EQ(a->GetClassAction(), c.classAction);
        EXPECT_EQ(a->GetTargetAction(damaged), c.onDamagedCraft);
        EXPECT_EQ(a->GetTargetAction(building), c.onBuilding);
        EXPECT_EQ(a->GetTargetAction(pod), c.onPod);
    }
    a->commands.codes[2] = 9;
    EXPECT_EQ(a->GetTargetAction(damaged), 0) << "code 9";
    // Code 1 falls back to the producer's own rules: 3 for the class and 5 for a friendly craft.
    a->commands.codes[2] = 1;
    EXPECT_EQ(a->GetClassAction(), 3);
    EXPECT_EQ(a->GetTargetAction(damaged), 5) << "code 1: the producer's rule";
    // A weapon power-up fits a target with a hardpoint of its kind.
    Seam_Weapons().weaponClassHardpointKind = [](const WeaponClass*) -> int32_t { return 71; };
    select("apwcan");
    damaged->hardpoints = new HardpointList(damaged);
    Entity* mount = Entity_New(damaged->entity);
    mount->type = 71;
    damaged->hardpoints->hardpoints[2] = mount;
    EXPECT_EQ(a->GetTargetAction(damaged), 12);
    mount->type = 72;
    EXPECT_EQ(a->GetTargetAction(damaged), 0);
    delete damaged->hardpoints;
    damaged->hardpoints = nullptr;
}

// SendTo needs an enabled weapon and a target point. It loads kArmorySendDelay as the remaining
// time, and the throw fires once that runs out.
TEST_F(ProducerTest, TheArmoryThrowsItsPodShortlyAfterTheOrderAndOnlyWhenDeployed) {
    NewGeyser(kCentre, kCentre);
    auto* a = NewProducer<Armory>("tarmr");
    ASSERT_NE(a, nullptr);
    const Vector target{kCentre + 60.0f, kGround, kCentre};
    a->hardpoints = new HardpointList(a);
    EXPECT_FALSE(a->SendTo(Cls("aprepa"), &target)) << "no enabled weapon: not deployed";
    Deploy(a);
    // Deploying with an empty hardpoint list still leaves no weapon enabled.
    EXPECT_FALSE(a->SendTo(Cls("aprepa"), &target)) << "an empty list enables nothing";
    // A weapon in hardpoint 0 (the seam stands in for it).
    a->hardpoints->weapons[0] = reinterpret_cast<Weapon*>(a);
    a->hardpoints->present = 1;
    // One frame lets the deployed armory enable the hardpoint it now has.
    a->Update(kDt);
    EXPECT_FALSE(a->SendTo(Cls("aprepa"), nullptr)) << "no position";
    ASSERT_TRUE(a->SendTo(Cls("aprepa"), &target));
    EXPECT_EQ(a->buildRemaining, kArmorySendDelay);
    // After 0.3 s nothing has fired. The next 0.1 s passes the delay and fires exactly once.
    Run(a, 0.3f);
    EXPECT_TRUE(g_seen.fired.empty());
    Run(a, 0.1f);
    ASSERT_EQ(g_seen.fired.size(), 1u) << "thrown 0.35 s after the order";
    EXPECT_EQ(g_seen.aimedAt, &a->targetPosition) << "the armory's own point outlives the throw";
    EXPECT_EQ(a->targetPosition.x, target.x);
    EXPECT_EQ(g_seen.aimedClass, Cls("aprepa"));
    EXPECT_EQ(a->job, nullptr);
    // Without a weapon the job is refunded and nothing is thrown.
    TeamRecord* team = TeamRecord::Get(1);
    // A second order is paid for. With the weapon removed, FinishBuild must refund it and throw
    // nothing.
    ASSERT_TRUE(a->SendTo(Cls("aprepa"), &target));
    const int32_t scrap = team->GetScrap();
    a->hardpoints->weapons[0] = nullptr;
    EXPECT_EQ(a->FinishBuild(), nullptr);
    EXPECT_EQ(team->GetScrap(), scrap + Cls("aprepa")->scrapCost);
    EXPECT_EQ(g_seen.fired.size(), 1u);
    delete a->hardpoints;
    a->hardpoints = nullptr;
}

}  // namespace
