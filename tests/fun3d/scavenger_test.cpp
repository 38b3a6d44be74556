/*
 * Tests the scavenger's scrap hold, its scoop cycle of lowering, holding and raising, scrap
 * pick-up and delivery, target actions and menu, steering and speed, and saving and loading the
 * hold. Each test builds scavengers, scrap, silos and recyclers on flat ground at kGround. SetUp
 * swaps the audio, AI drop-off and network-removal seams for lambdas that write to the globals
 * below, so each test can check which sounds played, which drop-off was offered and how many
 * removals were sent. TearDown puts back the saved audio seam and frees the scrap grid and the
 * terrain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Terrain/terrheight.h"
#include "Terrain/terramap.h"
#include "core/fieldarchive.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "fun3d/objectslot.h"
#include "fun3d/scavenger.h"
#include "fun3d/scrap.h"
#include "fun3d/teamrecord.h"
#include "fun3d_fixture.h"
#include "support/data_root_fixture.h"
#include "support/field_stream.h"
#include "terrain_writer.h"
#include "support/flat_ground.h"

namespace {

// Ground height used for the flat map and for every placement, so each object starts on the
// ground.
constexpr float kGround = 50.0f;
// One frame at 30 per second; the one-second hold of the scoop is about 30 of these.
constexpr float kDt = 1.0f / 30.0f;

// Names of the sounds played on objects, in order, as recorded by the audio seam; cleared in SetUp
// and before each scoop case.
std::vector<std::string> g_sounds;
// What the AI seam hands back as the drop-off for any scavenger; null means there is none.
GameObject* g_dropOff = nullptr;
// How many removal messages were sent through the network seam.
int g_removedSent = 0;

class ScavengerTest : public Fun3dFixture {
protected:
    void SetUp() override {
        Fun3dFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenFlatGround(scratch_, kGround));
        g_sounds.clear();
        g_dropOff = nullptr;
        g_removedSent = 0;
        // The audio seam is copied before being overridden, so TearDown can restore it.
        audio_ = Seam_Audio();
        Seam_Audio().soundPlayOnObject = [](const char* name, Entity*) -> void* {
            g_sounds.push_back(name);
            return nullptr;
        };
        Seam_Ai().findDropOff = [](GameObject*) { return g_dropOff; };
        Seam_Net().sendRemoved = [](NetObject*) { ++g_removedSent; };
        // Both teams get room for far more scrap than the most any case delivers, which is 6.
        TeamRecord::Get(1)->maxScrap = 100;
        TeamRecord::Get(2)->maxScrap = 100;

        scavClass_ = new ScavengerClass("scavenger", Signature("SCAV"), kCategoryCraft);
        Shape(*scavClass_);
        // The deploy and undeploy sounds are named so the cycle test can check that they play in
        // order.
        std::strcpy(scavClass_->sounds[kHoverSoundDeploy], "lower.wav");
        std::strcpy(scavClass_->sounds[kHoverSoundUndeploy], "raise.wav");
        classes_.push_back(scavClass_);
        scrapClass_ = Scrap_MakePrototype("scrap", Signature("SCRP"), kCategoryScrap);
        // Each piece of scrap is worth 2, so a single pick-up into an empty hold of 3 leaves 2.
        scrapClass_->scrapValue = 2;
        classes_.push_back(scrapClass_);
    }
    void TearDown() override {
        // Frees the grid that Scrap_CreateGrid builds in the nearest-scrap test.
        Scrap_FreeGrid();
        Seam_Audio() = audio_;
        Fun3dFixture::TearDown();
        Terrain_FreeAll();
        Terrain_ClearEntityList();
        Terrain_SetFileName("");
        scratch_.Close();
    }
    // One box, 4 by 1 by 6 with a 4-unit sphere and 1000 health, shared by the scavenger and
    // recycler classes.
    static void Shape(GameObjectClass& cls) {
        cls.health = 1000;
        cls.boxMin = Vector{-2.0f, 0.0f, -3.0f};
        cls.boxMax = Vector{2.0f, 1.0f, 3.0f};
        cls.sphereRadius = 4.0f;
    }
    // The capacity is written to the shared class before the object is made, so the scavenger
    // starts with this call's capacity. The default spot (640, 640) is the one that scrap
    // distances are measured from. user marks the root as the user's entity; driven attaches a
    // DriverProcess.
    Scavenger* NewScavenger(int32_t capacity = 3, float x = 640.0f, float z = 640.0f, bool user = false,
                            bool driven = true) {
        scavClass_->scrapCapacity = capacity;
        Entity* root = NewRoot(1, user ? kEntityUser : 0u);
        root->local.posit = DVector{x, kGround, z};
        auto* scav = GameObject_New<Scavenger>(root, scavClass_);
        scav->SetTeam(1);
        if (driven) scav->SetAiProcess(new DriverProcess);
        return scav;
    }
    GameObject* NewScrap(float x, float z) {
        Entity* root = NewRoot(0);
        root->local.posit = DVector{x, kGround, z};
        return GameObject_New<Scrap>(root, scrapClass_);
    }
    // A recycler: a craft of the recycler's signature, deployed or not.
    Craft* NewRecycler(bool deployed, float x, float z) {
        // The recycler class is made once, on the first call, and reused by later calls in the
        // same test.
        if (!recyclerClass_) {
            recyclerClass_ = new CraftClass("recycler", Signature("RCYC"), kCategoryProducer);
            Shape(*recyclerClass_);
            classes_.push_back(recyclerClass_);
        }
        Entity* root = NewRoot(1);
        root->local.posit = DVector{x, kGround, z};
        auto* recycler = GameObject_New<Craft>(root, recyclerClass_);
        recycler->team = 1;
        // The deployed flag is stored as deployState 2, and an undeployed recycler as 0.
        recycler->deployState = deployed ? 2 : 0;
        return recycler;
    }
    // A team-1 building with the silo's signature, placed at the given spot.
    GameObject* NewSilo(float x, float z) {
        GameObjectClass& cls = NewClass();
        cls.signature = Signature("SILO");
        cls.category = kCategoryBuilding;
        GameObject* silo = Build(cls, 1);
        silo->team = 1;
        silo->entity->local.posit = DVector{x, kGround, z};
        return silo;
    }
    // One scoop: lowered, at the bottom for its hold, raised again.
    static void Scoop(Scavenger* scav) {
        scav->RequestDeploy();
        // The first Update always runs, because deployState is still idle before the request takes
        // effect. After that the loop runs until the cycle is idle again. The 60-frame cap of two
        // seconds covers the one-second hold plus its short phases, and it stops a cycle that
        // never ends.
        for (int i = 0; i < 60 && (i == 0 || scav->deployState != kScoopIdle); ++i) scav->Update(kDt);
    }

    AudioSeam audio_{};
    ScavengerClass* scavClass_ = nullptr;
    GameObjectClass* scrapClass_ = nullptr;
    CraftClass* recyclerClass_ = nullptr;
    ScratchDataRoot scratch_;
};

// Each case sets the hold, then adds or removes an amount. The result is cut to 0..3. For example,
// 2 + 5 gives 3; 1 - 4 gives 0; removing -2 from 0 adds 2; adding -9 to 2 gives 0; adding
// INT32_MAX to 0 stops at 3; and removing INT32_MIN from a full hold leaves 3.
TEST_F(ScavengerTest, TheHoldIsCutAtNothingAndAtTheCapacity) {
    Scavenger* scav = NewScavenger(3);
    struct Case {
        int32_t start;
        bool add;
        int32_t amount;
        int32_t held;
    } cases[] = {
        {0, true, 2, 2},  {2, true, 5, 3},    {3, true, 1, 3},   {1, false, 1, 0},
        {1, false, 4, 0}, {0, false, -2, 2},  {2, true, -9, 0},  {0, true, 2147483647, 3},
        {3, false, -2147483647 - 1, 3},
    };
    for (const Case& c : cases) {
        scav->scrapHeld = c.start;
        const int32_t got = c.add ? scav->AddScrap(c.amount) : scav->RemoveScrap(c.amount);
        EXPECT_EQ(got, c.held) << c.start << (c.add ? " + " : " - ") << c.amount;
        EXPECT_EQ(scav->scrapHeld, c.held);
    }
    scav->scrapHeld = 2;
    // The gauge is held over capacity: 2 of 3.
    EXPECT_FLOAT_EQ(scav->GetAmmoRatio(), 2.0f / 3.0f) << "the gauge shows the load";
}

// Scrap sits that many units along +x from the scavenger, the silo 30 units away and the recycler
// 20. Reach is strictly under 5 units. A hold that is full, even beside scrap, unloads instead of
// picking up. A recycler accepts the load only when it is deployed. Three held in a network game
// arrive as 6.
TEST_F(ScavengerTest, TheScoopTakesAPieceInReachOrElseUnloadsAtAnAcceptingDropOff) {
    enum Drop { kNone, kSilo, kRecyclerUp, kRecyclerDown };
    struct Case {
        const char* what;
        int32_t held;
        float scrapDistance;  // < 0: no scrap
        Drop drop;
        bool network;
        int32_t heldAfter;
        int32_t teamScrap;
        bool scrapTaken;
    } cases[] = {
        {"a piece within reach is sucked up", 0, 4.9f, kSilo, false, 2, 0, true},
        {"a piece exactly 5 units away is out of reach", 0, 5.0f, kNone, false, 0, 0, false},
        {"a piece beyond 5 units is out of reach", 1, 5.5f, kNone, false, 1, 0, false},
        {"a full hold beside scrap and a silo unloads", 3, 2.0f, kSilo, false, 0, 3, false},
        {"an undeployed recycler and no silo: the load stays", 2, -1.0f, kRecyclerUp, false, 2, 0, false},
        {"a deployed recycler takes the load", 2, -1.0f, kRecyclerDown, false, 0, 2, false},
        {"a network game doubles the delivery", 3, -1.0f, kRecyclerDown, true, 0, 6, false},
        {"nothing to deliver", 0, -1.0f, kSilo, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scavenger* scav = NewScavenger(3);
        scav->scrapHeld = c.held;
        TeamRecord::Get(1)->curScrap = 0;
        // Set per case and reset to false at the end of the loop, so one network case does not
        // leak into the next.
        Seam_Net().isNetworkGame = c.network ? [] { return true; } : [] { return false; };
        GameObject* piece = c.scrapDistance >= 0.0f ? NewScrap(640.0f + c.scrapDistance, 640.0f) : nullptr;
        // The piece is made the command target, because a scavenger that is not the user's takes
        // only its target.
        if (piece) scav->curCmd.who = piece->GetObjHandle();
        switch (c.drop) {
            case kNone: g_dropOff = nullptr; break;
            case kSilo: g_dropOff = NewSilo(670.0f, 640.0f); break;
            case kRecyclerUp: g_dropOff = NewRecycler(false, 660.0f, 640.0f); break;
            case kRecyclerDown: g_dropOff = NewRecycler(true, 660.0f, 640.0f); break;
        }
        // The handle is taken before the scoop, since a taken piece is gone afterwards and
        // FromHandle then returns null.
        const uint32_t pieceHandle = piece ? piece->GetObjHandle() : 0;
        g_sounds.clear();
        Scoop(scav);
        EXPECT_EQ(scav->deployState, kScoopIdle) << "the cycle ends";
        EXPECT_EQ(scav->scrapHeld, c.heldAfter);
        EXPECT_EQ(TeamRecord::Get(1)->curScrap, c.teamScrap);
        if (piece) {
            EXPECT_EQ(GameObject::FromHandle(pieceHandle) == nullptr, c.scrapTaken);
        }
        const bool sucked = std::find(g_sounds.begin(), g_sounds.end(), "suck.wav") != g_sounds.end();
        EXPECT_EQ(sucked, c.scrapTaken) << "the pick-up sound plays only for a pick-up";
        Seam_Net().isNetworkGame = [] { return false; };
    }
}

// Lowering, holding, raising, then idle. With no scoop animation, scoopSlot stays -1 and lowering
// and raising each last a single frame.
TEST_F(ScavengerTest, TheScoopCycleRunsWithoutAnimationsAndHoldsForOneSecond) {
    Scavenger* scav = NewScavenger();
    scav->RequestDeploy();
    scav->Update(kDt);
    EXPECT_EQ(scav->deployState, kScoopLowering);
    EXPECT_EQ(scav->scoopSlot, -1) << "the test model has no scoop animation";
    scav->Update(kDt);
    EXPECT_EQ(scav->deployState, kScoopHolding) << "a missing animation counts as ended";
    int frames = 0;
    while (scav->deployState == kScoopHolding && frames < 100) {
        scav->Update(kDt);
        ++frames;
    }
    // A tolerance of 1.5 frames allows the hold to end one frame either side of 30.
    EXPECT_NEAR(frames * kDt, 1.0f, 1.5f * kDt) << "held for one second";
    EXPECT_EQ(scav->deployState, kScoopRaising);
    scav->Update(kDt);
    EXPECT_EQ(scav->deployState, kScoopIdle);
    // No scrap is in reach, so only the lower and raise sounds play, with no pick-up sound.
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"lower.wav", "raise.wav"}));
}

// A piece owned by another machine is counted into the hold, one removal message is sent, and it
// disappears from this machine straight away.
TEST_F(ScavengerTest, ScrapOfAnotherMachineIsWithdrawnThroughTheNetworkAndGoneHereAtOnce) {
    Seam_Net().isNetworkGame = [] { return true; };
    Scavenger* scav = NewScavenger();
    GameObject* piece = NewScrap(642.0f, 640.0f);
    piece->ownership = kNetOwnedRemote;
    const uint32_t handle = piece->GetObjHandle();
    scav->curCmd.who = handle;
    Scoop(scav);
    // One piece's value of 2.
    EXPECT_EQ(scav->scrapHeld, 2);
    EXPECT_EQ(g_removedSent, 1);
    EXPECT_EQ(GameObject::FromHandle(handle), nullptr) << "a second taker finds it gone";
}

// The user's scavenger searches the scrap grid for the nearest piece in reach. Here near is 3
// units away, nearest 2, one piece sits at exactly 5, and beside is 2 units from the unit at (900,
// 900).
TEST_F(ScavengerTest, TheUsersScavengerTakesTheNearestLiveScrapOfTheGridAnyOtherItsTarget) {
    Scavenger* user = NewScavenger(3, 640.0f, 640.0f, true);
    ASSERT_EQ(GameObject_GetUser(), user);
    Scavenger* unit = NewScavenger(3, 900.0f, 900.0f);
    GameObject* near = NewScrap(643.0f, 640.0f);
    GameObject* nearest = NewScrap(640.0f, 638.0f);
    NewScrap(645.0f, 640.0f);  // exactly 5 units: out of reach
    GameObject* beside = NewScrap(902.0f, 900.0f);
    // The grid is built after every piece is placed, so it holds all of them.
    Scrap_CreateGrid();
    EXPECT_EQ(user->FindScrapInReach(), nearest);
    nearest->TearDown();
    EXPECT_EQ(user->FindScrapInReach(), near) << "a piece gone before the refill is skipped";
    // The unit has no command target yet.
    EXPECT_EQ(unit->FindScrapInReach(), nullptr) << "a unit takes only its command target";
    unit->curCmd.who = beside->GetObjHandle();
    EXPECT_EQ(unit->FindScrapInReach(), beside);
    unit->curCmd.who = near->GetObjHandle();
    // near is about 370 units from the unit, far out of reach.
    EXPECT_EQ(unit->FindScrapInReach(), nullptr) << "its target far away";
}

// Action codes are given only while menu entry 0 is selected; with entry 1 selected even scrap
// with room gives 0. Scrap gives an action only while the hold has room. A geyser-signature
// building, enemies, team-0 buildings, spawn points, the scavenger itself and null all give 0.
// Cargo on team 0 gets the same code as a friend.
TEST_F(ScavengerTest, TargetActionsAndTheCommandMenu) {
    Scavenger* scav = NewScavenger(3);
    GameObject* piece = NewScrap(700.0f, 700.0f);
    GameObjectClass& geyserClass = NewClass();
    geyserClass.signature = Signature("GEIZ");
    geyserClass.category = kCategoryBuilding;
    GameObject* geyser = Build(geyserClass, 0);
    GameObjectClass& powerClass = NewClass();
    powerClass.category = kCategoryPowerUp;
    GameObject* powerUp = Build(powerClass, 0);
    GameObjectClass& buildingClass = NewClass();
    buildingClass.category = kCategoryBuilding;
    GameObject* friendly = Build(buildingClass, 1);
    friendly->team = 1;
    GameObject* enemy = Build(buildingClass, 2);
    enemy->team = 2;
    GameObject* neutral = Build(buildingClass, 0);
    neutral->team = 0;
    GameObject* cargo = Build(buildingClass, 0);
    cargo->team = 0;
    cargo->isCargo = 1;
    GameObjectClass& spawnClass = NewClass();
    spawnClass.category = kCategorySpawnPoint;
    GameObject* spawn = Build(spawnClass, 1);
    spawn->team = 1;

    scav->FillCommandList();
    // Menu entry 3 carries the scavenge code and is enabled.
    EXPECT_EQ(scav->commands.codes[3], kScavengerMenuScavenge);
    EXPECT_TRUE(scav->commands.IsEnabled(3));
    scav->commands.selected = 0;
    ASSERT_EQ(scav->commands.Selected(), 1);
    struct Case {
        const char* what;
        GameObject* object;
        int32_t held;
        int32_t action;
    } cases[] = {
        {"scrap with room", piece, 2, 7},  {"scrap when full", piece, 3, 0}, {"a geyser", geyser, 0, 0},
        {"a power-up", powerUp, 0, 3},     {"a friend", friendly, 0, 5},    {"an enemy", enemy, 0, 0},
        {"team 0", neutral, 0, 0},         {"cargo", cargo, 0, 5},          {"a spawn point", spawn, 0, 0},
        {"itself", scav, 0, 0},            {"nothing", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        scav->scrapHeld = c.held;
        EXPECT_EQ(scav->GetCommandForTarget(c.object), c.action) << c.what;
    }
    scav->commands.selected = 1;  // another entry: no action
    scav->scrapHeld = 0;
    EXPECT_EQ(scav->GetCommandForTarget(piece), 0);
}

// Health is 10 of 100, so repair would be wanted. Menu entry 5 stays disabled until team slot 60
// holds a pad; the slot is cleared afterwards. The scavenge menu code sets a scavenge order with
// no target. Code 5 is passed on to the craft's handling.
TEST_F(ScavengerTest, TheMenuAsksTheArmoryForRepairAndMenuCode12OrdersTheScavenge) {
    Scavenger* scav = NewScavenger();
    scav->curHealth = 10.0f;
    scav->maxHealth = 100.0f;
    scav->FillCommandList();
    EXPECT_EQ(scav->commands.codes[5], 5);
    EXPECT_FALSE(scav->commands.IsEnabled(5)) << "no armory, no repair pad";
    EXPECT_FALSE(scav->commands.IsEnabled(6));
    GameObjectClass& padClass = NewClass();
    GameObject* pad = Build(padClass, 1);
    TeamRecord::Get(1)->SetSlot(60, pad);
    scav->FillCommandList();
    EXPECT_TRUE(scav->commands.IsEnabled(5)) << "a repair pad serves";
    TeamRecord::Get(1)->SetSlot(60, nullptr);

    EXPECT_TRUE(scav->HandleRequest(kScavengerMenuScavenge));
    EXPECT_EQ(scav->nextCmd.what, kScavengerOrderScavenge);
    EXPECT_EQ(scav->nextCmd.who, 0u);
    EXPECT_TRUE(scav->HandleRequest(5));
    EXPECT_EQ(scav->nextCmd.what, 10) << "other codes are the craft's";
}

TEST_F(ScavengerTest, SteeringAndSpeed) {
    Scavenger* scav = NewScavenger();
    // Facing +z. A wanted direction ahead steers by 3 x cross less the damped spin; one behind
    // turns at full lock toward its side.
    struct Case {
        float s, c, spin, steer;
    } cases[] = {
        {0.1f, 0.995f, 0.0f, -0.3f},  // ahead, a little to +x
        {0.1f, 0.995f, 0.4f, -0.5f},  // spin damped
        {-0.2f, 0.98f, 0.0f, 0.6f},
        {0.5f, -0.866f, 0.0f, -1.0f},  // behind, +x side
        {-0.5f, -0.866f, 0.0f, 1.0f},  // behind, -x side
        {1.0f, 0.0f, 0.0f, -1.0f},     // square to the side: not ahead
    };
    for (const Case& c : cases) {
        scav->euler.angularVelocity.y = c.spin;
        scav->SetHeading(c.s, c.c);
        EXPECT_NEAR(scav->controls.steering, c.steer, 1e-5f) << c.s << ", " << c.c << " spin " << c.spin;
    }
    // A forward speed of 5 against a wanted 10 gives a throttle of 0.45, and strafe is cleared. A
    // wanted 40 saturates at 1.
    scav->euler.velocity = Vector{0.0f, 0.0f, 5.0f};
    scav->controls.strafe = 0.7f;
    scav->SetSpeed(10.0f);
    EXPECT_NEAR(scav->controls.throttle, 0.45f, 1e-5f);
    EXPECT_EQ(scav->controls.strafe, 0.0f);
    scav->SetSpeed(40.0f);
    EXPECT_EQ(scav->controls.throttle, 1.0f);
    // Once the entity is flagged dead, SetSpeed leaves the throttle at its last value.
    scav->entity->flags |= kEntityDead;
    scav->SetSpeed(0.0f);
    EXPECT_EQ(scav->controls.throttle, 1.0f) << "a dead scavenger drives no more";
}

// The full save starts with scrapHeld. The HoverCraft-only save lacks it, so a version-1038 load
// keeps the preset hold of 1, while 1039 reads the saved 2. In both cases the load must consume
// the stream exactly.
TEST_F(ScavengerTest, TheHoldIsSavedAndReadOnlyFromSavesAfterVersion1038) {
    // Undriven: the saved process pointer is null, so a load links nothing.
    Scavenger* scav = NewScavenger(3, 640.0f, 640.0f, false, false);
    scav->scrapHeld = 2;
    bool ok = false;
    const std::string full = CaptureFields(false, [scav](FILE* f) { return scav->Save(f); }, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(full.rfind("scrapHeld", 0), 0u) << "the hold is the first field";
    const std::string old = CaptureFields(false, [scav](FILE* f) { return scav->HoverCraft::Save(f); }, &ok);
    ASSERT_TRUE(ok);
    struct Case {
        const std::string* bytes;
        int32_t version;
        int32_t held;
    } cases[] = {{&full, 1039, 2}, {&old, 1038, 1}};
    for (const Case& c : cases) {
        Scavenger* loaded = NewScavenger(3, 700.0f, 700.0f, false, false);
        loaded->scrapHeld = 1;
        FieldReadScope scope(*c.bytes, false, c.version);
        EXPECT_TRUE(loaded->Load()) << c.version;
        EXPECT_EQ(loaded->scrapHeld, c.held) << c.version;
        EXPECT_EQ(scope.Offset(), scope.Size()) << "every field read, none left over";
    }
    // A hold beyond the capacity is cut as any change to it is.
    scav->scrapHeld = 2;
    // Capacity is raised on the saving object alone, so it can hold 9. The receiving scavenger has
    // capacity 3 and cuts the loaded 9 to 3.
    scav->scrapCapacity = 9;
    scav->scrapHeld = 9;
    const std::string big = CaptureFields(false, [scav](FILE* f) { return scav->Save(f); }, &ok);
    Scavenger* small = NewScavenger(3, 720.0f, 720.0f, false, false);
    FieldReadScope scope(big, false, 1039);
    EXPECT_TRUE(small->Load());
    EXPECT_EQ(small->scrapHeld, 3);
}

}  // namespace
