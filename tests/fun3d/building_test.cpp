/*
 * Exercises the building kinds through the fixture. Each test makes a class prototype with
 * Prototype or Kind, places instances with Place, then drives them through damage, explosion,
 * network packing, per-frame updates and teardown. SetUp saves the craft services and the audio
 * seam, then replaces them and the net and cockpit seams with stubs that either record into the
 * shared g_calls or answer from it. TearDown puts the saved services and audio back. Tests set
 * g_calls inputs such as network, deathmatch and camera before acting, then compare what the stubs
 * recorded with the expected kinds, counts and names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Objkr/classfnc.h"
#include "Objkr/dynamics.h"
#include "Objkr/entitysvc.h"
#include "core/helpers.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "core/seams/net.h"
#include "fun3d/buildingkinds.h"
#include "fun3d/craftservices.h"
#include "fun3d/framepasses.h"
#include "fun3d/particlebuffer.h"
#include "Objkr/bucketgrid.h"
#include "Terrain/terramap.h"
#include "fun3d/scrap.h"
#include "fun3d/visibility.h"
#include "fun3d_fixture.h"

namespace {

// Shared between the captureless stubs and the tests. The vectors and counters record what the
// stubs were asked to do; network, deathmatch, cameraKnown and camera are what the stubs answer
// with.
struct Calls {
    // Explosion kinds in the order explosionBuild was called, so a test can check both which
    // blasts happened and their order.
    std::vector<int> explosions;
    int smoke = 0;
    int chunks = 0;
    // One entry per scrapSpawn call, holding the piece count asked for; an empty vector means no
    // scrap was requested.
    std::vector<int32_t> scrap;
    int towerReports = 0;
    std::vector<std::string> sounds;
    int stops = 0;
    bool network = false;
    bool deathmatch = false;
    // True by default, so cameraPosition reports a usable camera unless a test clears it.
    bool cameraKnown = true;
    Vector camera{};
};
Calls g_calls;

class BuildingTest : public Fun3dFixture {
protected:
    // The fixture's SetUp runs first, then class functions are installed before any prototype is
    // made. The saved copies of the services and audio seam are taken before the stubs overwrite
    // them.
    void SetUp() override {
        Fun3dFixture::SetUp();
        GameObject_InstallClassFunctions();
        // Reset here because g_calls outlives each test; counts from an earlier test would
        // otherwise add up.
        g_calls = Calls{};
        services_ = Craft_Services();
        audio_ = Seam_Audio();
        CraftServices& s = Craft_Services();
        // Records the kind and returns true, so the building sees every blast as built.
        s.explosionBuild = [](const GameObjectClass*, int kind, const Matrix&) {
            g_calls.explosions.push_back(kind);
            return true;
        };
        s.particleEffectAdd = [](int effect, const Vector&, const Vector&) {
            // Only smoke effects are counted; other particle effects are accepted and ignored.
            if (effect == kCraftParticleSmoke) ++g_calls.smoke;
        };
        s.chunkSpawn = [](const Vector&, const Vector&) { ++g_calls.chunks; };
        s.effectsOn = [] { return true; };
        // No sphere is ever in view, so nothing here depends on what the camera can see.
        s.sphereInView = [](const Vector&, float, float*) { return false; };
        s.scrapSpawn = [](const Vector&, int32_t n) { g_calls.scrap.push_back(n); };
        Seam_Net().isNetworkGame = [] { return g_calls.network; };
        Seam_Net().isDeathmatch = [] { return g_calls.deathmatch; };
        Seam_Cockpit().voiceReportTower = [] { ++g_calls.towerReports; };
        Seam_Cockpit().voiceReportBuilding = [](GameObject*) {};
        Seam_Cockpit().cameraPosition = [](Vector* out) {
            *out = g_calls.camera;
            return g_calls.cameraKnown;
        };
        // Returns a non-null handle, while soundPlayOnObject below returns null. Both append the
        // sound name, so g_calls.sounds counts starts from either path.
        Seam_Audio().soundPlay = [](const char* name, Entity*, uint32_t, int) -> void* {
            g_calls.sounds.push_back(name);
            return &g_calls;
        };
        Seam_Audio().soundStopAttached = [](Entity*) {
            ++g_calls.stops;
            return true;
        };
        Seam_Audio().soundPlayOnObject = [](const char* name, Entity*) -> void* {
            g_calls.sounds.push_back(name);
            return nullptr;
        };
    }
    // Restores only the craft services and the audio seam saved in SetUp, so the stubs do not
    // carry over to other tests.
    void TearDown() override {
        Fun3dFixture::TearDown();
        Craft_Services() = services_;
        Seam_Audio() = audio_;
    }

    template <class Cls>
    Cls& Prototype(const char* label, int32_t category = kCategoryBuilding) {
        // The prototype is chosen by label. The dynamic_cast checks that the label yields the
        // expected class type.
        GameObjectClass* made = Building_MakePrototype(label, Signature("TEST"), category);
        auto* cls = dynamic_cast<Cls*>(made);
        EXPECT_NE(cls, nullptr) << label;
        // On a mismatch, the EXPECT above already fails the test. A directly constructed class of
        // the wanted type is used instead, so the test continues rather than dereferencing null.
        if (!cls) {
            delete made;
            cls = new Cls(label, Signature("TEST"), category);
        }
        // Health is fixed at 1000 so that damage amounts in the tests can be read against it; for
        // example, a hit of 400 leaves the building standing and a hit of 2000 destroys it.
        cls->health = 1000;
        classes_.push_back(cls);
        return *cls;
    }
    // The prototype of a kind whose class record is the kind's own.
    GameObjectClass& Kind(const char* label) {
        // Unlike Prototype, no cast is made: the caller takes the kind's own class record as it
        // comes.
        GameObjectClass* made = Building_MakePrototype(label, Signature("TEST"), kCategoryBuilding);
        EXPECT_NE(made, nullptr) << label;
        made->health = 1000;
        classes_.push_back(made);
        return *made;
    }
    // A building of the kind on a building entity at the point, on the team.
    template <class Kind>
    Kind* Place(GameObjectClass& cls, const Vector& at, int32_t team = 1, float radius = 4.0f) {
        // The root entity is typed as a building and given a fresh building record before the
        // object is created. Its position and table radius are set first, so that UpdateSphere
        // below sees them.
        Entity* root = NewRoot(team);
        root->type = kTypeBuilding;
        root->classData = Building_NewEntityRecord();
        root->local.posit = DVector{at.x, at.y, at.z};
        // The radius drives the blast size in the explosion test. It is set only when the entity
        // has a table record.
        if (EntityTableRecord* record = Entities_FindRecord(root)) record->radius = radius;
        auto* b = GameObject_New<Kind>(root, &cls);
        b->UpdateSphere();
        b->SetTeam(team);
        return b;
    }

    CraftServices services_{};
    AudioSeam audio_{};
};

// Each case uses a fresh building with 1000 health. Hits of 10 and 40 throw no chunks, 48 throws
// one, and 400 and 2000 both throw ten. Only the 2000 hit, which exceeds the health, reports death
// and sets every destroy flag.
TEST_F(BuildingTest, AnOrdnanceHitThrowsChunksByItsAmountAndOnlyBelowZeroKills) {
    auto& cls = Prototype<BuildingClass>("m4qbuilding");
    const struct {
        float amount;
        int chunks;
        bool dead;
    } cases[] = {{10.0f, 0, false}, {40.0f, 0, false}, {48.0f, 1, false}, {400.0f, 10, false}, {2000.0f, 10, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        g_calls.chunks = 0;
        Building* b = Place<Building>(cls, {100, 0, 100});
        Entity* shot = NewRoot(2, 0, false);
        shot->type = kTypeOrdnance;
        DamageInfo hit;
        hit.source = shot;
        hit.carrier = shot;
        hit.amount = c.amount;
        EXPECT_EQ(b->TakeDamage(&hit, nullptr), c.dead);
        EXPECT_EQ(g_calls.chunks, c.chunks);
        // Death is checked through the full kBuildingDestroyFlags mask, not through any single bit
        // of it.
        EXPECT_EQ((b->entity->flags & kBuildingDestroyFlags) == kBuildingDestroyFlags, c.dead);
        shot->type = 0;
    }
}

// In these three cases the smoke puffs come to ten per unit of radius. The explosion kinds change
// with size: 6 gives large plus ground, 5 gives medium and 2 gives small.
TEST_F(BuildingTest, TheBlastSmokeAndScrapFollowTheSizeAndTheGame) {
    auto& cls = Prototype<BuildingClass>("m4qbuilding");
    cls.scrapValue = 7;
    cls.scrapCost = 9;
    const struct {
        float radius;
        std::vector<int> explosions;
        int smoke;
    } sizes[] = {
        {6.0f, {kBuildingExplosionLarge, kBuildingExplosionGround}, 60},
        {5.0f, {kBuildingExplosionMedium}, 50},
        {2.0f, {kBuildingExplosionSmall}, 20},
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.radius);
        g_calls = Calls{};
        Building* b = Place<Building>(cls, {100, 0, 100}, 1, c.radius);
        const uint32_t handle = b->GetObjHandle();
        b->Explode();
        EXPECT_EQ(g_calls.explosions, c.explosions);
        EXPECT_EQ(g_calls.smoke, c.smoke);
        // The handle no longer resolves after Explode, so the object is gone once the explosion
        // returns.
        EXPECT_EQ(GameObject::FromHandleRaw(handle), nullptr) << "torn down with its record";
    }
    // Scrap: the value alone; in a network game at most half the cost (rounded up); none in a
    // deathmatch or with flag 0x80.
    const struct {
        bool network, deathmatch;
        uint32_t flags;
        std::vector<int32_t> scrap;
    } games[] = {
        {false, false, 0, {7}}, {true, false, 0, {5}}, {true, true, 0, {}}, {false, false, kBuildingNoScrap, {}}};
    for (const auto& g : games) {
        g_calls = Calls{};
        g_calls.network = g.network;
        g_calls.deathmatch = g.deathmatch;
        Building* b = Place<Building>(cls, {100, 0, 100});
        // Ownership is set to kNetOwnedHere so this machine is the one that decides the scrap
        // drop.
        b->ownership = kNetOwnedHere;
        b->entity->flags |= g.flags;
        b->Explode();
        EXPECT_EQ(g_calls.scrap, g.scrap) << g.network << g.deathmatch << g.flags;
    }
}

// A player's building destroyed in a network game: the kill is announced and then credited to the
// attacker, once. The credit must not go out first: the host counts it (and may end the game on
// its kill limit) as soon as it arrives, before an announcement behind it could be shown.
TEST_F(BuildingTest, APlayersBuildingDestroyedInANetworkGameIsAnnouncedThenCreditedOnce) {
    // Static so the captureless stubs below can append to it. It is cleared at the start of each
    // run.
    static std::vector<std::string> said;
    said.clear();
    Seam_Net().reportKill = [](uint16_t victim, uint16_t killer) {
        said.push_back("credit " + std::to_string(victim) + " by " + std::to_string(killer));
    };
    // The kind is written as a single character; the expected entry shows 'B' for this building.
    Craft_Services().netSendKillMessage = [](uint16_t killer, GameObject* victim, int kind, bool) {
        said.push_back("announce " + std::string(1, static_cast<char>(kind)) + " " + std::to_string(victim->playerId) +
                       " by " + std::to_string(killer));
    };
    g_calls.network = true;
    auto& cls = Prototype<BuildingClass>("m4qbuilding");
    Building* b = Place<Building>(cls, {100, 0, 100});
    b->ownership = kNetOwnedHere;
    b->SetPlayerId(44);
    DamageInfo hit;
    hit.amount = 2000.0f;
    hit.playerId = 40;
    EXPECT_TRUE(b->TakeDamage(&hit, nullptr));
    // The second identical hit returns false and adds nothing to said, so the announcement and the
    // credit each appear exactly once.
    EXPECT_FALSE(b->TakeDamage(&hit, nullptr)) << "a dead building takes no more hits";
    EXPECT_EQ(said, (std::vector<std::string>{"announce B 44 by 40", "credit 44 by 40"}));
}

TEST_F(BuildingTest, TheHealthRecordRoundTripsAndAShortOrBrokenOneChangesNothing) {
    auto& cls = Prototype<BuildingClass>("m4qbuilding");
    Building* from = Place<Building>(cls, {0, 0, 0});
    Building* to = Place<Building>(cls, {10, 0, 0});
    from->healthRatio = 0.375f;
    // The buffer has room for 8 bytes, but the health record takes only 4: the ratio as one float.
    uint8_t buffer[8] = {};
    int32_t length = 0;
    from->PackNetState(buffer, length);
    EXPECT_EQ(length, 4);
    EXPECT_TRUE(to->UnpackHealth(buffer, length));
    EXPECT_EQ(to->healthRatio, 0.375f);
    // Every length shorter than the 4-byte record is refused, including 0.
    for (int32_t shortLength : {0, 1, 3}) EXPECT_FALSE(to->UnpackHealth(buffer, shortLength));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and both infinities are copied in bit for bit, and each one is refused even at full
    // length.
    for (float bad : {nan, inf, -inf}) {
        uint8_t record[4];
        std::memcpy(record, &bad, 4);
        EXPECT_FALSE(to->UnpackHealth(record, 4));
    }
    EXPECT_EQ(to->healthRatio, 0.375f) << "nothing refused changed it";
    // The unpacking also leaves this mask of the entity's flags clear.
    EXPECT_EQ(to->entity->flags & 0x1000080u, 0u);
}

// The full state a building publishes for later joiners: its health ratio, without counting as
// sent (a damaged building still goes out in the next update), read back by the copy. Without
// it a building built in play (the flag game's flags) reached no other machine. Packing its
// state for an update does not count as sent either: the packet may be over the frame's budget
// and never leave, and the change would then never be sent again (far ones included).
TEST_F(BuildingTest, TheFullStateCarriesTheHealthWithoutCountingItAsSent) {
    auto& cls = Prototype<BuildingClass>("m4qbuilding");
    Building* from = Place<Building>(cls, {0, 0, 0});
    Building* to = Place<Building>(cls, {10, 0, 0});
    from->healthRatio = 0.625f;
    from->lastSentHealthRatio = 1.0f;
    uint8_t buffer[8] = {};
    // Starting at 2 checks that PackNetExtra appends at the current length and does not overwrite
    // from zero; 2 + 4 gives the expected 6.
    int32_t length = 2;
    from->PackNetExtra(buffer, length);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(from->lastSentHealthRatio, 1.0f);
    EXPECT_GT(from->GetNetPriority(1.0f, 10.0f), 0.0f);
    // The copy reads from the offset where the 4 bytes were appended.
    to->UnpackNetExtra(buffer + 2, 4);
    EXPECT_EQ(to->healthRatio, 0.625f);
    // Both near (10) and far (300) are checked after a plain state pack. The priority stays
    // positive because the change is still not counted as sent.
    for (float distance : {10.0f, 300.0f}) {
        length = 0;
        from->PackNetState(buffer, length);
        EXPECT_GT(from->GetNetPriority(5.0f, distance), 0.0f) << distance;
    }
}

TEST_F(BuildingTest, TheNetworkPriorityFollowsChangeDistanceAndDeath) {
    auto& cls = Prototype<BuildingClass>("m4qbuilding");
    Building* b = Place<Building>(cls, {0, 0, 0});
    const struct {
        float ratio, sent, time, distance, priority;
    } cases[] = {
        {0.5f, 1.0f, 10.0f, 100.0f, 15.0f},   // changed and near
        {0.5f, 1.0f, 10.0f, 300.0f, 15.0f},   // changed but far: ranked as near, once a second
        {0.5f, 1.0f, 1.0f, 300.0f, 6.0f},
        {0.5f, 1.0f, 0.5f, 300.0f, -1.0f},    // changed, far, sent within the last second
        {0.5f, 0.5f, 10.0f, 100.0f, -1.0f},   // unchanged
        {-0.5f, -0.5f, 10.0f, 300.0f, 20.0f}, // dead is always sent
    };
    for (const auto& c : cases) {
        b->healthRatio = c.ratio;
        b->lastSentHealthRatio = c.sent;
        // lastSendTime is reset for each case, so the time argument is also the time elapsed since
        // the last send.
        b->lastSendTime = 0.0f;
        EXPECT_FLOAT_EQ(b->GetNetPriority(c.time, c.distance), c.priority) << c.ratio << " " << c.distance;
    }
    // A lastSendTime later than the time passed in is pulled back to that time: 50 becomes 20.
    b->lastSendTime = 50.0f;
    b->GetNetPriority(20.0f, 0.0f);
    EXPECT_EQ(b->lastSendTime, 20.0f) << "the earliest time seen is kept";
}

TEST_F(BuildingTest, TheAmbientSoundStartsOnceNearAndStopsFar) {
    auto& cls = Prototype<BuildingClass>("m4qbuilding");
    std::strcpy(cls.ambientSound, "hum.wav");
    Building* b = Place<Building>(cls, {0, 0, 0});
    const struct {
        float x;
        size_t started;
        int stopped;
    } steps[] = {{60.0f, 0, 0}, {49.0f, 1, 0}, {10.0f, 1, 0}, {51.0f, 1, 1}, {70.0f, 1, 1}, {5.0f, 2, 1}};
    for (const auto& s : steps) {
        g_calls.camera = Vector{s.x + b->pos.x, b->pos.y, b->pos.z};
        b->Update(0.1f);
        EXPECT_EQ(g_calls.sounds.size(), s.started) << s.x;
        EXPECT_EQ(g_calls.stops, s.stopped) << s.x;
    }
}

TEST_F(BuildingTest, AHitOnAnArtifactsPartIsNeverForwardedBackToItself) {
    // Kind is used because an artifact's class record is its own, not a BuildingClass.
    auto& cls = Kind("artifact");
    Artifact* a = Place<Artifact>(cls, {0, 0, 0});
    Entity* part = NewPart(a->entity, "arm", 0);
    Entity* stray = NewRoot(0);
    stray->owner = a;  // an entity naming the artifact without being its own
    DamageInfo hit;
    hit.amount = 100.0f;
    const float before = a->curHealth;
    // The stray entity names the artifact as its owner but is not in its entity tree, so the hit
    // is not taken and health stays at 1000.
    EXPECT_FALSE(a->TakeDamageOn(stray, &hit));
    EXPECT_EQ(a->curHealth, before);
    EXPECT_FALSE(a->TakeDamageOn(part, &hit)) << "its own tree takes the hit";
    // Both calls return false; only the hit on the part reduces health, by the 100 dealt.
    EXPECT_EQ(a->curHealth, before - 100.0f);
    stray->owner = nullptr;
}

TEST_F(BuildingTest, ACommTowerSensesOnlyWhilePoweredAndTheVoiceHearsTheCountChange) {
    auto& towerClass = Prototype<CommTowerClass>("commtower");
    auto& plantClass = Prototype<PowerPlantClass>("powerplant");
    GameObject* user = Build(NewClass(), 1, kEntityUser);
    // This pins the user's team to the tower's team 1, which the voice-report counts below are
    // checked against.
    ASSERT_EQ(GameObject_GetUserTeam(), 1);
    (void)user;
    CommTower* tower = Place<CommTower>(towerClass, {0, 0, 0});
    Entity* antenna = NewPart(tower->entity, "ant", kAntennaPartType);
    // Antennas start hidden. Powering the tower clears kEntityDead on them, and losing power sets
    // it again.
    tower->HideAntennas();
    tower->Update(0.1f);
    EXPECT_FALSE(tower->Powered());
    EXPECT_NE(antenna->flags & kEntityDead, 0u) << "hidden while unpowered";
    const auto& sensors = ObjectSensor_List();
    // While unpowered, the idle sensor is absent from the sensor list. When powered, the tower's
    // sensor is present in it.
    EXPECT_TRUE(std::find(sensors.begin(), sensors.end(), tower->idleSensor) == sensors.end()) << "never swept";
    EXPECT_EQ(PoweredTowerCount(), 0);
    // A plant 150 away does not power the tower, but one 60 away does. The far plant is kept
    // placed, to show that it adds nothing once the near one exists.
    PowerPlant* far = Place<PowerPlant>(plantClass, {150, 0, 0});
    tower->Update(0.1f);
    EXPECT_FALSE(tower->Powered()) << "a plant out of range powers nothing";
    PowerPlant* plant = Place<PowerPlant>(plantClass, {60, 0, 0});
    tower->Update(0.1f);
    EXPECT_TRUE(tower->Powered());
    EXPECT_EQ(antenna->flags & kEntityDead, 0u);
    EXPECT_TRUE(std::find(sensors.begin(), sensors.end(), tower->sensor) != sensors.end());
    EXPECT_EQ(PoweredTowerCount(), 1);
    // The report fires when the powered-tower count changes: once for 0 to 1 and once for 1 to 0.
    // It does not fire again on an update with no change.
    EXPECT_EQ(g_calls.towerReports, 1);
    tower->Update(0.1f);
    EXPECT_EQ(g_calls.towerReports, 1) << "told once";
    plant->TearDown();
    far->TearDown();
    tower->Update(0.1f);
    EXPECT_FALSE(tower->Powered());
    EXPECT_NE(antenna->flags & kEntityDead, 0u);
    EXPECT_EQ(PoweredTowerCount(), 0);
    EXPECT_EQ(g_calls.towerReports, 2);
    tower->TearDown();  // its sensor goes exactly once (the sanitizer watches)
}

TEST_F(BuildingTest, BarracksAndSilosGiveTheirTeamRoomAndTakeItBack) {
    auto& barracksClass = Prototype<BarracksClass>("barracks");
    auto& siloClass = Prototype<ScrapSiloClass>("scrapsilo");
    // The silo's bonus is the only scrap room the team has here, so the maximum reads exactly 30.
    siloClass.capacityBonus = 30;
    TeamRecord* team = TeamRecord::Get(1);
    Barracks* barracks = Place<Barracks>(barracksClass, {0, 0, 0});
    // A single barracks gives team 1 ten pilot slots and fills them. Tearing it down takes the
    // slots back to 0.
    EXPECT_EQ(team->GetMaxPilots(), 10);
    EXPECT_EQ(team->GetPilots(), 10);
    EXPECT_EQ(barracks->SpawnPilot(), nullptr) << "a barracks of no side has no pilot class";
    ScrapSilo* silo = Place<ScrapSilo>(siloClass, {50, 0, 0});
    EXPECT_EQ(team->GetMaxScrap(), 30);
    team->AddScrap(25);
    barracks->TearDown();
    EXPECT_EQ(team->GetMaxPilots(), 0);
    // Losing the silo: 30 + 25 - 30 = 25 pieces spill, and the team's scrap is cut to nothing.
    silo->Explode();
    EXPECT_EQ(g_calls.scrap, std::vector<int32_t>{25}) << "the silo's class leaves no scrap of its own";
    EXPECT_EQ(team->GetScrap(), 0);
    EXPECT_EQ(team->GetMaxScrap(), 0);
}

TEST_F(BuildingTest, AGeyserSpoutsTenParticlesASecondUntilCovered) {
    auto& cls = Kind("geyser");
    ParticleBuffer_Clear();
    Geyser* g = Place<Geyser>(cls, {0, 0, 0});
    ASSERT_EQ(GeyserList().size(), 1u);
    // Ten updates of 0.1 seconds make one second. NEAR with a tolerance of 1 allows for the time
    // adding up to just under or over one emission.
    for (int i = 0; i < 10; ++i) g->Update(0.1f);
    EXPECT_NEAR(ParticleBuffer_Count(), 10, 1);
    ParticleBuffer_Clear();
    // The geyser is claimed before it is covered. Uncovering clears the covered flag, but claimed
    // stays at 1.
    g->Claim();
    g->Cover();
    for (int i = 0; i < 10; ++i) g->Update(0.1f);
    EXPECT_EQ(ParticleBuffer_Count(), 0);
    EXPECT_EQ(g->entity->flags & kGeyserCovered, kGeyserCovered);
    g->Uncover();
    EXPECT_EQ(g->entity->flags & kGeyserCovered, 0u);
    EXPECT_EQ(g->claimed, 1);
    g->TearDown();
    // Teardown removes the geyser from GeyserList, which held it from the moment it was placed.
    EXPECT_TRUE(GeyserList().empty());
}

TEST_F(BuildingTest, ScrapBudgetAndTheDropoffTableRefuseWhatIsOutOfRange) {
    const struct {
        int64_t live;
        int32_t budget;
    } budgets[] = {{512, 0}, {500, 9}, {0, 384}, {600, -66}};
    for (const auto& b : budgets) EXPECT_EQ(Scrap_Budget(b.live), b.budget) << b.live;
    // Without scrap classes nothing is made and nothing breaks; a budget of 0 makes nothing.
    EXPECT_EQ(Scrap_Spawn(Vector{0, 0, 0}, 10), 0);
    EXPECT_EQ(Scrap_Spawn(Vector{0, 0, 0}, -5), 0);
    DropoffTable_Clear();
    // Indices -1, 20 and 1020 all return null. Releasing them is accepted and changes nothing.
    for (int32_t i : {-1, 20, 1020}) {
        EXPECT_EQ(DropoffTable_Get(i), nullptr);
        DropoffTable_Release(i);
    }
    // Releasing index 3 of the cleared table leaves its count at 0, not -1.
    DropoffTable_Release(3);
    EXPECT_EQ(DropoffTable_Count(3), 0) << "never below 0";
    EXPECT_EQ(DropoffTable_FindIndex(nullptr), -1);
}

TEST_F(BuildingTest, TheScrapGridAnswersAsSoonAsItIsMadeAndSkipsPiecesGoneBeforeTheRefill) {
    GameObjectClass* made = Scrap_MakePrototype("scrap", Signature("SCRP"), kCategoryScrap);
    ASSERT_NE(made, nullptr);
    classes_.push_back(made);
    std::vector<uint32_t> handles;
    // Three pieces along x at 10, 20 and 30, all at z 10, each placed through the same Place
    // helper as the buildings.
    for (float x : {10.0f, 20.0f, 30.0f}) handles.push_back(Place<Scrap>(*made, {x, 0, 10})->GetObjHandle());
    EXPECT_EQ(ScrapList().size(), 3u);
    Scrap_CreateGrid();
    // Counts all grid entries the query returns, and separately those whose handle still resolves
    // to a live object. A difference between the two counts shows stale entries.
    auto resolved = [] {
        int live = 0, entries = 0;
        BucketGridQuery q;
        Scrap_Grid()->Query(20.0, 10.0, 50.0, &q);
        const BucketGridEntry* e = nullptr;
        while (q.Next(&e)) {
            ++entries;
            if (GameObject::FromHandle(e->value)) ++live;
        }
        return std::make_pair(entries, live);
    };
    EXPECT_EQ(resolved(), std::make_pair(3, 3)) << "filled as it is made, before any frame";
    // After tearing down the middle piece, the grid is marked dirty but still holds its entry.
    // Scrap_RefreshGrid then drops it, giving 2 entries, all live.
    GameObject::FromHandle(handles[1])->TearDown();
    EXPECT_EQ(ScrapList().size(), 2u);
    EXPECT_TRUE(Scrap_GridDirty());
    EXPECT_EQ(resolved(), std::make_pair(3, 2)) << "the gone piece stays until the refill, unresolved";
    Scrap_RefreshGrid();
    EXPECT_FALSE(Scrap_GridDirty());
    EXPECT_EQ(resolved(), std::make_pair(2, 2));
    Scrap_FreeGrid();
}

TEST_F(BuildingTest, AScrapFieldLaysItsPiecesOnceAndGoes) {
    GameObjectClass* fieldClass = Scrap_MakePrototype("scrapfield", Signature("SFLD"), kCategoryBuilding);
    classes_.push_back(fieldClass);
    fieldClass->scrapValue = 10;
    // Placed on team 0. With scrapValue set to 10, the field has pieces to lay on its first
    // update.
    auto* field = Place<ScrapField>(*fieldClass, {100, 0, 100}, 0);
    const uint32_t handle = field->GetObjHandle();
    field->Update(0.1f);
    EXPECT_EQ(GameObject::FromHandleRaw(handle), nullptr) << "gone after its first frame";
    // Without scrap classes no piece could be made; the field still goes and nothing breaks.
    EXPECT_TRUE(ScrapList().empty());
}

TEST_F(BuildingTest, ADepotServesOnlyTheNearestNeedyNonEnemyEachPeriodWithItsSound) {
    // Terrain bounds of 0..1000 on both axes enclose every placement here, all around 500.
    TerrainBounds.minXm = TerrainBounds.minZm = 0.0f;
    TerrainBounds.maxXm = TerrainBounds.maxZm = 1000.0f;
    // Makes team 1 its own ally, so the depot treats the team-1 craft as non-enemy.
    TeamRecord::Get(1)->AddAlly(1);
    for (bool supply : {false, true}) {
        SCOPED_TRACE(supply ? "supply" : "repair");
        g_calls.sounds.clear();
        auto& cls = Kind(supply ? "supplydepot" : "repairdepot");
        ServiceDepot* depot = Place<ServiceDepot>(cls, {500, 0, 500});
        // Each needy craft is set to 400 health and 400 ammo. Serving raises the chosen one to 500
        // in whichever measure the depot serves.
        GameObjectClass& craftClass = NewClass(1000, 1000);
        auto needy = [&](float x, int32_t team) {
            Entity* root = NewRoot(team);
            root->local.posit = DVector{x, 0.0, 500.0};
            GameObject* o = Build(craftClass, root);
            o->UpdateSphere();
            o->SetTeam(team);
            o->curHealth = 400.0f;
            o->curAmmo = 400;
            return o;
        };
        GameObject* enemy = needy(502.0f, 2);  // nearest of all, but an enemy
        GameObject* nearer = needy(510.0f, 1);
        GameObject* farther = needy(520.0f, 1);
        GameObject* outside = needy(540.0f, 1);  // beyond the 30-unit range
        GameObject_CreateGrid();
        // After 0.5 seconds nothing has happened. The second update brings the total to 1.1, at
        // which point exactly one craft is served and exactly one sound plays.
        depot->Update(0.5f);
        EXPECT_TRUE(g_calls.sounds.empty()) << "not before a whole period";
        depot->Update(0.6f);
        auto level = [&](GameObject* o) { return supply ? static_cast<float>(o->curAmmo) : o->curHealth; };
        EXPECT_EQ(level(nearer), 500.0f);
        EXPECT_EQ(level(farther), 400.0f);
        EXPECT_EQ(level(enemy), 400.0f);
        EXPECT_EQ(level(outside), 400.0f);
        EXPECT_EQ(g_calls.sounds, std::vector<std::string>{supply ? "weapon.wav" : "repair.wav"});
        GameObject_FreeGrid();
        for (GameObject* o : {enemy, nearer, farther, outside}) o->TearDown();
        depot->TearDown();
    }
}

TEST_F(BuildingTest, APoweredShieldTowerPushesFriendAndFoeStrictlyInsideItsBoxAlongItsFront) {
    TerrainBounds.minXm = TerrainBounds.minZm = 0.0f;
    TerrainBounds.maxXm = TerrainBounds.maxZm = 1000.0f;
    auto& towerClass = Prototype<ShieldTowerClass>("shieldtower");
    auto& plantClass = Prototype<PowerPlantClass>("powerplant");
    ShieldTower* tower = Place<ShieldTower>(towerClass, {500, 0, 500});
    // The box reaches 50 either side along x, 0..10 up and 5 either side along the front (z).
    const struct {
        Vector offset;
        bool inside;
    } points[] = {{{0, 5, 0}, true},    {{49, 1, 4}, true},   {{-49, 9, -4}, true}, {{50, 5, 0}, false},
                  {{0, 10, 0}, false},  {{0, 0, 0}, false},   {{0, 5, 5}, false},   {{0, 5, -6}, false}};
    for (const auto& p : points)
        EXPECT_EQ(tower->InsideBox(Vector{500 + p.offset.x, p.offset.y, 500 + p.offset.z}), p.inside)
            << p.offset.x << " " << p.offset.y << " " << p.offset.z;
    GameObjectClass& craftClass = NewClass(1000, 0);
    auto craft = [&](float x, float y, int32_t team) {
        Entity* root = NewRoot(team);
        root->local.posit = DVector{x, y, 500.0};
        GameObject* o = Build(craftClass, root);
        o->UpdateSphere();
        o->SetTeam(team);
        return o;
    };
    // The foe at +10 and the friend at -10 on x are both inside the box. The edge craft at +50 is
    // on the boundary and is left alone.
    GameObject* foe = craft(510.0f, 5.0f, 2);
    GameObject* friendly = craft(490.0f, 5.0f, 1);
    GameObject* edge = craft(550.0f, 5.0f, 2);  // on the boundary: left alone
    GameObject_CreateGrid();
    tower->Update(0.1f);
    // Before a plant is placed the tower is unpowered, and no craft's velocity changes.
    EXPECT_EQ(foe->euler.velocity.z, 0.0f) << "no power, no push";
    Place<PowerPlant>(plantClass, {520, 0, 520});
    tower->Update(0.1f);
    // dt x (push 100 x front - damping 1 x velocity 0) = 10 along the front (+z).
    EXPECT_FLOAT_EQ(foe->euler.velocity.z, 10.0f);
    EXPECT_FLOAT_EQ(friendly->euler.velocity.z, 10.0f);
    EXPECT_EQ(edge->euler.velocity.z, 0.0f);
    GameObject_FreeGrid();
}

// Live shots: one strictly inside the powered box, one on its boundary and one outside, each
// flying across the tower's front (-x) at 30.
struct Shot {
    // The entity and its motion are kept together, so the walk can hand both pointers to the
    // tower's callback.
    Entity entity{};
    EntityDynamics motion{};
};
// The captureless walk stub below reaches the shots through this global. It is cleared before and
// after use so no stale pointers remain.
std::vector<Shot*> g_shots;

TEST_F(BuildingTest, APoweredShieldTowerPushesShotsInsideItsBoxAlongItsFrontAndRefreshesTheirSpeed) {
    TerrainBounds.minXm = TerrainBounds.minZm = 0.0f;
    TerrainBounds.maxXm = TerrainBounds.maxZm = 1000.0f;
    auto& towerClass = Prototype<ShieldTowerClass>("shieldtower");
    auto& plantClass = Prototype<PowerPlantClass>("powerplant");
    ShieldTower* tower = Place<ShieldTower>(towerClass, {500, 0, 500});
    const struct {
        Vector at;
        bool pushed;
    } cases[] = {{{510, 5, 502}, true}, {{500, 5, 505}, false}, {{500, 12, 500}, false}, {{600, 5, 500}, false}};
    std::vector<Shot> shots(std::size(cases));
    g_shots.clear();
    for (size_t i = 0; i < shots.size(); ++i) {
        shots[i].entity.local = kIdentityMatrix;
        shots[i].entity.local.posit = DVector{cases[i].at.x, cases[i].at.y, cases[i].at.z};
        shots[i].motion.velocity = Vector{-30.0f, 0.0f, 0.0f};
        shots[i].motion.speed = 30.0f;
        // invSpeed is set to match speed, so the unpushed shots can be checked as left exactly as
        // they were.
        shots[i].motion.invSpeed = 1.0f / 30.0f;
        g_shots.push_back(&shots[i]);
    }
    Seam_Weapons().ordnanceForEachLive = [](void (*fn)(void*, Entity*, EntityDynamics*), void* context) {
        for (Shot* shot : g_shots) fn(context, &shot->entity, &shot->motion);
    };
    GameObject_CreateGrid();
    tower->Update(0.1f);
    for (const Shot& shot : shots) EXPECT_EQ(shot.motion.velocity.z, 0.0f) << "no power, no push";
    Place<PowerPlant>(plantClass, {520, 0, 520});
    tower->Update(0.1f);
    for (size_t i = 0; i < shots.size(); ++i) {
        SCOPED_TRACE(i);
        const EntityDynamics& m = shots[i].motion;
        if (cases[i].pushed) {
            // dt x (push 200 x front - damping 3 x velocity) = (9, 0, 20).
            EXPECT_FLOAT_EQ(m.velocity.x, -21.0f);
            EXPECT_FLOAT_EQ(m.velocity.z, 20.0f);
            // The recomputed speed is sqrt(441 + 400) = sqrt(841) = 29. invSpeed is refreshed to
            // 1/29 along with it.
            EXPECT_FLOAT_EQ(m.speed, std::sqrt(21.0f * 21.0f + 20.0f * 20.0f));
            EXPECT_FLOAT_EQ(m.invSpeed, 1.0f / m.speed);
        } else {
            EXPECT_EQ(m.velocity.x, -30.0f);
            EXPECT_EQ(m.velocity.z, 0.0f);
            EXPECT_EQ(m.speed, 30.0f);
        }
    }
    // The shots vector is local and is destroyed at the end of the test, so the global pointers to
    // it are dropped first.
    g_shots.clear();
    GameObject_FreeGrid();
}

}  // namespace
