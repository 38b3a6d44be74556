/*
 * Exercises the per-frame object passes against TestObject, a game object whose overrides record
 * each update step, post-step, contact, damage and teardown in the shared g_log and g_steps, and
 * whose behaviour sits in g_behaviour keyed by object. FramePassTest points the network, cockpit
 * and send seams at its static flags and buffer, so each test can switch network play and cheats
 * and capture outgoing state. The tests cover simulation stepping and smoothing, pool pressure,
 * network send selection, visibility masks, alliances and removal. SetUp clears every global, so
 * no test depends on another's order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Objkr/classfnc.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terramap.h"
#include "core/factory.h"
#include "core/registration.h"
#include "fun3d/framepasses.h"
#include "fun3d/visibility.h"
#include "fun3d_fixture.h"

namespace {

// Ordered text record of callbacks (post-steps, contacts, damage, teardowns, controller runs, unit
// display refreshes); several tests compare it whole.
std::vector<std::string> g_log;
// Each Update's dt, one entry per simulation step; its size is also the step count that dieAtStep
// is checked against.
std::vector<float> g_steps;

// Minimal AI process: attaching one makes an object AI-driven and lets the user step call the
// controller seam.
class Process : public sObject {
public:
    bool Load() override { return true; }
    bool Save(FILE*) override { return true; }
    const FactoryReg* GetFactory() const override { return nullptr; }
};

// What a test object does; kept beside the objects, which must fit a pool slot.
struct Behaviour {
    // 1-based step count at which Update marks the entity dead; 0 means never.
    int dieAtStep = 0;
    double moveX = 0.0;
    float turn = 0.0f;
    float priority = 1.0f;
    // Distance last passed to GetNetPriority; -1 until the send pass asks.
    float seenDistance = -1.0f;
    bool selfDeleting = false;
};
// Keyed by object address; operator[] creates a default entry on first use, so an object that sets
// nothing behaves with the defaults.
std::map<const GameObject*, Behaviour> g_behaviour;

// Records its steps; may die at a given step, move itself, turn itself, or answer a network
// priority.
class TestObject : public GameObject {
public:
    using GameObject::GameObject;
    Behaviour& Does() { return g_behaviour[this]; }
    void Update(float dt) override {
        g_steps.push_back(dt);
        // Moves along x on every step, so N steps move N * moveX.
        entity->local.posit.x += Does().moveX;
        if (Does().turn != 0.0f) {
            // The rotation replaces the whole matrix, so the position is saved first and put back
            // after.
            const DVector p = entity->local.posit;
            entity->local = Matrix_RotationY(Does().turn);
            entity->local.posit = p;
        }
        // Compares against the global step count, so tests clear g_steps before each case.
        if (Does().dieAtStep && static_cast<int>(g_steps.size()) == Does().dieAtStep) entity->flags |= kEntityDead;
    }
    void PostUpdate(float dt) override { g_log.push_back("post " + std::to_string(dt)); }
    float GetNetPriority(float, float distance) override {
        Does().seenDistance = distance;
        return Does().priority;
    }
    bool OnContact(Entity* other, CollisionBody*, void*) override {
        g_log.push_back(std::string("contact ") + (other ? "other" : "none"));
        return true;
    }
    bool TakeDamage(DamageInfo* damage, const Vector*) override {
        g_log.push_back("damage " + std::to_string(static_cast<int>(damage->amount)));
        // Reports the damage as taken only above 50; the class-row test expects 80 to give a
        // return of 1.
        return damage->amount > 50.0f;
    }
    void TearDown() override {
        g_log.push_back("teardown " + std::to_string(seqNo));
        // A self-deleting object frees itself instead of running the base teardown, and RemoveAll
        // must cope with that.
        if (Does().selfDeleting)
            delete this;
        else
            GameObject::TearDown();
    }
};

class FramePassTest : public Fun3dFixture {
protected:
    void SetUp() override {
        Fun3dFixture::SetUp();
        // Entities released by a teardown stay readable (as in a mission) until the fixture ends.
        EntityAlloc_Reset();
        g_log.clear();
        g_steps.clear();
        g_behaviour.clear();
        network_ = false;
        cheats_ = 0;
        sent_.clear();
        // The seams reach the static members through captureless lambdas; tests flip network_ and
        // cheats_ between frames.
        Seam_Net().isNetworkGame = [] { return network_; };
        Seam_Cockpit().cheatFlags = [] { return cheats_; };
        Seam_Cockpit().unitDisplayRefresh = [] { g_log.push_back("unit display"); };
        // Keeps a copy of the last send, replacing the one before.
        Seam_Net().sendObjectStates = [](const NetSendEntry* entries, int count) {
            sent_.assign(entries, entries + count);
        };
        // The grid must exist before Frame updates it.
        GameObject_CreateGrid();
    }

    // Builds an object on a fresh root entity with the given team and entity flags, then places it
    // at the point.
    TestObject* Make(GameObjectClass& cls, int32_t team = 1, Vector at = {0.0f, 0.0f, 0.0f}, uint32_t flags = 0) {
        auto* object = GameObject_New<TestObject>(NewRoot(team, flags), &cls);
        object->SetPosition(at);
        return object;
    }
    GameObjectClass& ClassWith(const char* signature, int32_t category = kCategoryBase) {
        GameObjectClass& cls = NewClass();
        cls.signature = Signature(signature);
        cls.category = category;
        return cls;
    }
    // One frame of the passes that matter here.
    void Frame(float dt) {
        GameObject_UpdateGrid();
        GameObject_UpdateVisibility(dt);
    }

    // Static so the captureless seam lambdas can reach them; SetUp resets them.
    static inline bool network_ = false;
    static inline uint32_t cheats_ = 0;
    static inline std::vector<NetSendEntry> sent_;
};

// ---- simulation -------------------------------------------------------------------------------

TEST_F(FramePassTest, NetworkSimulationStepsTheAccumulator) {
    network_ = true;
    struct Case {
        float start, frame;
        std::vector<float> steps;
        float left;
        int dieAtStep;
    };
    // Each row gives the start accumulator, frame time, expected step sizes, accumulator left and
    // the step at which the entity dies. 0.35 runs as three 0.1 steps plus a 0.05 tail, leaving 0.
    // 0.001 runs as one 0.002 step, leaving -0.001 owed. 1.0 stops after five steps with 0.5
    // unspent. A death in step 2 stops at 0.35 - 0.2 = 0.15.
    const Case cases[] = {
        {0.0f, 0.35f, {0.1f, 0.1f, 0.1f, 0.05f}, 0.0f, 0},
        {0.0f, 0.001f, {0.002f}, -0.001f, 0},
        {0.0f, 1.0f, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, 0.5f, 0},  // at most five steps
        {-0.01f, 0.005f, {}, -0.005f, 0},                        // nothing left to step
        {0.0f, 0.35f, {0.1f, 0.1f}, 0.15f, 2},                   // the entity dies in step 2
    };
    GameObjectClass& cls = NewClass();
    for (const Case& c : cases) {
        // A new object for each case, so an entity killed in one case does not affect the next.
        TestObject* object = Make(cls);
        object->Does().dieAtStep = c.dieAtStep;
        object->timeAccumulator = c.start;
        g_steps.clear();
        GameObject_SimulateObject(object, c.frame);
        ASSERT_EQ(g_steps.size(), c.steps.size()) << "frame " << c.frame;
        for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_NEAR(g_steps[i], c.steps[i], 1e-6f);
        EXPECT_NEAR(object->timeAccumulator, c.left, 1e-6f);
    }
}

// Outside network play, the frame time goes to one Update and the accumulator is emptied; a
// negative accumulator, -0.5 + 0.1 = -0.4, still skips the update.
TEST_F(FramePassTest, SinglePlayerRunsTheWholeAccumulationInOneUpdate) {
    TestObject* object = Make(NewClass());
    GameObject_SimulateObject(object, 0.35f);
    ASSERT_EQ(g_steps.size(), 1u);
    EXPECT_FLOAT_EQ(g_steps[0], 0.35f);
    EXPECT_EQ(object->timeAccumulator, 0.0f);
    object->timeAccumulator = -0.5f;
    GameObject_SimulateObject(object, 0.1f);
    EXPECT_EQ(g_steps.size(), 1u) << "no update while the accumulator is not above 0";
    EXPECT_FLOAT_EQ(object->timeAccumulator, -0.4f);
}

TEST_F(FramePassTest, RemoteObjectsAreSmoothedTowardTheSimulatedState) {
    network_ = true;
    GameObjectClass& cls = NewClass();
    TestObject* local = Make(cls);
    local->ownership = kNetOwnedHere;
    local->Does().moveX = 10.0;
    TestObject* remote = Make(cls);
    remote->ownership = kNetOwnedRemote;
    remote->Does().moveX = 10.0;
    TestObject* fromNetwork = Make(cls);
    fromNetwork->ownership = kNetOwnedRemote;
    fromNetwork->Does().moveX = 10.0;
    fromNetwork->smoothingMark = 0.0f;
    fromNetwork->networkMatrix = kIdentityMatrix;
    fromNetwork->networkMatrix.posit = DVector{100.0, 0.0, 0.0};

    // Each object moves 10 in its own step. The local one shows 10. The remote one is shown 30 %
    // of the way: 0.3 * 10 = 3. The third steps from its network matrix, 100 + 10 = 110, and its
    // shown place goes 30 % from 0 toward that, giving 33.
    for (TestObject* object : {local, remote, fromNetwork}) GameObject_SimulateObject(object, 0.05f);
    EXPECT_DOUBLE_EQ(local->entity->local.posit.x, 10.0) << "an object owned here is never smoothed";
    EXPECT_NEAR(remote->entity->local.posit.x, 3.0, 1e-5);
    EXPECT_NEAR(fromNetwork->entity->local.posit.x, 33.0, 1e-5) << "from the kept matrix 30 % toward 110";
    EXPECT_NEAR(remote->GetPosition().x, 3.0f, 1e-5f) << "the sphere follows";
}

TEST_F(FramePassTest, RemoteCopiesKeepMovingBetweenStateMessages) {
    // A copy that moves itself (falls, slides) goes on from where its own steps took it, frame
    // after frame, while no message comes: it must not fall back to the last message's place.
    network_ = true;
    TestObject* copy = Make(NewClass());
    copy->ownership = kNetOwnedRemote;
    copy->Does().moveX = 1.0;
    copy->smoothingMark = 0.0f;
    copy->networkMatrix = kIdentityMatrix;
    const int frames = 30;
    // The prediction advances from the network matrix by one unit a frame. The steady gap g
    // between shown and predicted satisfies g = 0.7 * (g + 1), so g = 7/3, and after 30 frames
    // 0.7^30 is well inside 0.01.
    for (int i = 0; i < frames; ++i) GameObject_SimulateObject(copy, 0.05f);
    EXPECT_NEAR(copy->networkMatrix.posit.x, static_cast<double>(frames), 1e-9) << "one step of 1 a frame";
    // Shown 30 % of the way each frame, it trails its prediction by a steady 7/3 of a frame's travel.
    EXPECT_NEAR(copy->entity->local.posit.x, frames - 7.0 / 3.0, 0.01);
}

TEST_F(FramePassTest, RemoteOrientationTakesTheShorterArcHalfway) {
    network_ = true;
    GameObjectClass& cls = NewClass();
    const float pi = 3.14159265f;
    struct Case {
        float turn, expected;
    };
    // A quarter turn is met halfway, at pi/4. A three-quarter turn is shorter the other way, at
    // -pi/2, so halfway is -pi/4. The front vector is checked as the sine and cosine of that angle
    // in x and z.
    for (const Case c : {Case{pi / 2, pi / 4}, Case{1.5f * pi, -pi / 4}}) {
        TestObject* object = Make(cls);
        object->ownership = kNetOwnedRemote;
        object->Does().turn = c.turn;
        GameObject_SimulateObject(object, 0.05f);
        const Vector front = object->entity->local.front;
        EXPECT_NEAR(front.x, std::sin(c.expected), 1e-3f) << "turned by " << c.turn;
        EXPECT_NEAR(front.z, std::cos(c.expected), 1e-3f) << "turned by " << c.turn;
    }
}

TEST_F(FramePassTest, ClassRowsReachTheObject) {
    GameObject_InstallClassFunctions();
    TestObject* object = Make(NewClass());
    object->SetVelocity(Vector{3.0f, 0.0f, 4.0f});
    Entity* e = object->entity;
    // Rows are found by entity type, so the entity is given the craft type.
    e->type = kTypeCraft;

    Vector velocity{};
    void* motion = nullptr;
    // Velocity (3, 0, 4) gives a speed of 5 in the motion record.
    Classfnc_GetMotion(e, &velocity, &motion);
    EXPECT_FLOAT_EQ(velocity.x, 3.0f);
    ASSERT_NE(motion, nullptr);
    EXPECT_FLOAT_EQ(static_cast<EntityDynamics*>(motion)->speed, 5.0f);
    EntityDynamics dynamics{};
    Classfnc_GetDynamics(&dynamics, e);
    EXPECT_FLOAT_EQ(dynamics.speed, 5.0f);

    Classfnc_FindRow(kTypeCraft)->update(e);
    EXPECT_EQ(g_steps.size(), 1u);
    // g_log[0] is this post-step's entry, so contact and damage land at indices 1 and 2.
    Classfnc_FindRow(kTypeCraft)->postUpdate(e);
    CollisionBody a{}, b{};
    // OnContact returns true, and the other entity is non-null, so it logs "contact other".
    EXPECT_EQ(Classfnc_Collide(e, NewRoot(), &a, &b), 1);
    DamageInfo damage{};
    damage.amount = 80.0f;
    // 80 > 50, so TakeDamage reports the damage as taken.
    EXPECT_EQ(Classfnc_Damage(e, &damage, nullptr), 1);
    e->flags |= kEntityDead;
    Classfnc_FindRow(kTypeCraft)->postUpdate(e);
    EXPECT_EQ(g_log.size(), 3u) << "no post-step for a dead entity";
    EXPECT_EQ(g_log[1], "contact other");
    EXPECT_EQ(g_log[2], "damage 80");

    // An entity with no object yields zero velocity and a null motion record.
    Entity* bare = NewRoot();
    bare->type = kTypeCraft;
    Classfnc_GetMotion(bare, &velocity, &motion);
    EXPECT_EQ(velocity.x, 0.0f);
    EXPECT_EQ(motion, nullptr);
    bare->type = 0;
    e->type = 0;
}

TEST_F(FramePassTest, PausedStepRunsTheUsersControllerThenItsSimulation) {
    Seam_Ai().processStep = [](sObject*) { g_log.push_back("controller"); };
    // Without a user the step does nothing. A user with no controller still simulates one step.
    // With a process attached, the controller seam runs and then the step.
    GameObject_StepUser(0.1f);
    EXPECT_TRUE(g_log.empty()) << "no user, nothing";
    TestObject* user = Make(NewClass(), 1, {}, kEntityUser);
    GameObject_StepUser(0.1f);
    EXPECT_TRUE(g_log.empty()) << "no controller";
    EXPECT_EQ(g_steps.size(), 1u);
    user->SetAiProcess(new Process);
    GameObject_StepUser(0.1f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"controller"}));
    EXPECT_EQ(g_steps.size(), 2u);
}

// ---- pool pressure ----------------------------------------------------------------------------

// Raw pool slots taken or given back until exactly `free` remain.
void LeaveFreeSlots(int free) {
    // Static across tests; a full free count means a new pool, whose old pointers must not be
    // freed.
    static std::vector<void*> taken;
    if (GameObject_PoolFreeCount() == kObjectPoolSize) taken.clear();  // a fresh pool
    while (GameObject_PoolFreeCount() > free) taken.push_back(GameObject_PoolAlloc(16));
    // Gives back only blocks this helper took, so it cannot raise the count above where it started
    // lowering it.
    while (GameObject_PoolFreeCount() < free && !taken.empty()) {
        GameObject_PoolFree(taken.back());
        taken.pop_back();
    }
}

TEST_F(FramePassTest, PoolPressureTakesTheOldestOfAGroupThatGrewTooLarge) {
    GameObjectClass& scrap = ClassWith("SCRP");
    Make(ClassWith("GOBJ"));
    std::vector<TestObject*> made;
    for (int i = 0; i < 30; ++i) made.push_back(Make(scrap));
    struct Case {
        int freeSlots, scrap;
        bool oldestGoes;
    };
    // 50 free slots with 30 scrap, and 51 free with 31 scrap, both keep the oldest. 50 free with
    // 31 scrap tears it down, which logs one teardown.
    for (const Case c : {Case{50, 30, false}, Case{51, 31, false}, Case{50, 31, true}}) {
        if (static_cast<int>(made.size()) < c.scrap) {
            // The 31st scrap object takes a slot, so one extra slot is left free first; the next
            // call then sets the exact count.
            LeaveFreeSlots(c.freeSlots + 1);
            made.push_back(Make(scrap));
        }
        LeaveFreeSlots(c.freeSlots);
        ASSERT_EQ(GameObject_PoolFreeCount(), c.freeSlots);
        g_log.clear();
        GameObject_PoolPressure();
        const bool gone = (made[0]->entity->flags & kEntityDead) != 0;
        EXPECT_EQ(gone, c.oldestGoes) << c.freeSlots << " free, " << c.scrap << " scrap";
        EXPECT_EQ(g_log.size(), c.oldestGoes ? 1u : 0u);
    }
}

TEST_F(FramePassTest, PoolPressureTakesOnePerGroupAndNeverATornDownObjectAgain) {
    GameObjectClass& scrap = ClassWith("SCRP");
    const char* mines[] = {"FLAR", "MGNT", "MINE", "PROX", "WPNM"};
    std::vector<TestObject*> scrapObjects, mineObjects;
    for (int i = 0; i < 33; ++i) scrapObjects.push_back(Make(scrap));
    // The five mine signatures count as one group of 31, which like the 33 scrap is over 30.
    for (int i = 0; i < 31; ++i) mineObjects.push_back(Make(ClassWith(mines[i % 5])));
    // 10 free slots puts the pool under pressure.
    LeaveFreeSlots(10);

    GameObject_PoolPressure();
    EXPECT_TRUE(scrapObjects[0]->entity->flags & kEntityDead);
    EXPECT_FALSE(scrapObjects[1]->entity->flags & kEntityDead) << "one per group per frame";
    EXPECT_TRUE(mineObjects[0]->entity->flags & kEntityDead);
    // Torn down yet still listed (a plain object's teardown leaves it in the list): skipped.
    GameObject_PoolPressure();
    EXPECT_TRUE(scrapObjects[1]->entity->flags & kEntityDead) << "33 - 1 is still over 30";
    EXPECT_FALSE(mineObjects[1]->entity->flags & kEntityDead) << "31 - 1 mines are not";
    // Three teardowns in all, two scrap and one mine: the first pass's victims stay listed but are
    // not torn down again.
    EXPECT_EQ(g_log.size(), 3u) << "no object torn down twice";
}

// ---- network sends ----------------------------------------------------------------------------

TEST_F(FramePassTest, NetworkSendKeepsTheHighestPrioritiesInOrder) {
    network_ = true;
    GameObjectClass& cls = NewClass();
    std::vector<TestObject*> objects;
    // Priorities for objects 0 to 5; each gets a distinct non-zero net id.
    for (float priority : {1.0f, 3.0f, 3.0f, -1.0f, 2.0f, 3.0f}) {
        TestObject* object = Make(cls);
        object->ownership = kNetOwnedHere;
        object->netId = 0x10000u + static_cast<uint32_t>(objects.size()) + 1;
        object->Does().priority = priority;
        objects.push_back(object);
    }
    // Never given a net id; the test expects it left out despite priority 9.
    TestObject* unregistered = Make(cls);
    unregistered->ownership = kNetOwnedHere;
    unregistered->Does().priority = 9.0f;
    GameObject_SendNetUpdates();
    ASSERT_EQ(sent_.size(), 5u);
    // Highest first, with equal priorities in creation order (objects 1, 2 and 5 at 3.0), then 2.0
    // and 1.0; the -1 object is not sent.
    const int order[] = {1, 2, 5, 4, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(sent_[i].object, objects[order[i]]) << "entry " << i;

    // Full: a later, higher entry pushes the lowest out; equal ones keep their order.
    for (int i = 0; i < 20; ++i) {
        TestObject* object = Make(cls);
        object->ownership = kNetOwnedHere;
        object->netId = 0x20000u + i + 1;
        object->Does().priority = 2.5f;
    }
    GameObject_SendNetUpdates();
    // Once the list is full, the 2.5 entries push out 2.0 and 1.0: the three 3.0 entries stay
    // first, and 2.5 fills from index 3 onward.
    ASSERT_EQ(sent_.size(), static_cast<size_t>(kNetSendMax));
    EXPECT_EQ(sent_[0].object, objects[1]);
    EXPECT_EQ(sent_[3].priority, 2.5f);
    EXPECT_EQ(sent_[19].priority, 2.5f);

    network_ = false;
    sent_.clear();
    GameObject_SendNetUpdates();
    EXPECT_TRUE(sent_.empty()) << "nothing outside network games";
}

TEST_F(FramePassTest, NetworkSendDistanceIsToTheNearestRemotePlayerCraft) {
    network_ = true;
    GameObjectClass& cls = NewClass();
    TestObject* mine = Make(cls);
    mine->ownership = kNetOwnedHere;
    mine->netId = 0x10001;
    // A remote object that is not a player craft does not count, so the distance stays at the cap.
    TestObject* remoteThing = Make(cls, 1, {5.0f, 0.0f, 0.0f});
    remoteThing->ownership = kNetOwnedRemote;
    GameObject_SendNetUpdates();
    EXPECT_EQ(mine->Does().seenDistance, kNetDistanceCap) << "no remote player craft";

    // kNetRemoteMax far player crafts fill the compared set before the near one is made, so the
    // near one is never looked at.
    for (int i = 0; i < kNetRemoteMax; ++i) {
        TestObject* far = Make(cls, 1, {1000.0f, 0.0f, 0.0f});
        far->ownership = kNetOwnedRemote;
        far->playerObject = 1;
    }
    TestObject* near = Make(cls, 1, {0.0f, 0.0f, 10.0f});
    near->ownership = kNetOwnedRemote;
    near->playerObject = 1;
    GameObject_SendNetUpdates();
    EXPECT_EQ(mine->Does().seenDistance, kNetDistanceCap) << "only 22 remote positions are compared";

    // List index 2 is the first far craft, after mine and remoteThing; dropping it lets the near
    // craft in, giving 10.
    static_cast<TestObject*>(GameObject_List()[2])->playerObject = 0;  // one far craft less
    GameObject_SendNetUpdates();
    EXPECT_FLOAT_EQ(mine->Does().seenDistance, 10.0f);
}

// ---- visibility -------------------------------------------------------------------------------

TEST_F(FramePassTest, VisibilityMasksFollowTeamsSensorsAndCargo) {
    GameObjectClass& thing = NewClass();
    GameObjectClass& building = ClassWith("BLDG", kCategoryBuilding);
    // The scout is on team 2 with a 100 m sensor; the others are team 1, at 50, 500, 10 and 150 m.
    TestObject* scout = Make(thing, 2, {0.0f, 0.0f, 0.0f});
    scout->sensor = new ObjectSensor(scout);
    scout->sensor->range = 100.0f;
    TestObject* house = Make(building, 1, {50.0f, 0.0f, 0.0f});
    TestObject* crate = Make(thing, 1, {500.0f, 0.0f, 0.0f});
    crate->isCargo = 1;
    TestObject* hidden = Make(thing, 1, {10.0f, 0.0f, 0.0f}, kEntityNotDrawn);
    TestObject* far = Make(thing, 1, {150.0f, 0.0f, 0.0f});

    Frame(0.1f);
    // An object carries its own team's bit, except the building and the hidden one; cargo is
    // marked for all teams.
    EXPECT_EQ(scout->isVisible, 1u << 2);
    EXPECT_EQ(house->isVisible, 1u << 2) << "a building has no own bit; the sensor adds its team";
    EXPECT_EQ(crate->isVisible, 0xFFFFFFFFu);
    EXPECT_EQ(hidden->isVisible, 0u) << "not drawn: seen by nobody";
    EXPECT_EQ(far->isVisible, 1u << 1) << "out of range";
    EXPECT_EQ(far->seen, 1u << 1);

    // Moving the scout away leaves the house marked, because a building keeps the teams that have
    // seen it.
    scout->SetPosition(Vector{1000.0f, 0.0f, 1000.0f});
    Frame(0.1f);
    EXPECT_EQ(house->isVisible, 1u << 2) << "a building seen once stays seen";
    EXPECT_EQ(house->seen, 1u << 2);
}

TEST_F(FramePassTest, ConcealedSlowAiCraftEscapeOtherSensors) {
    GameObjectClass& thing = NewClass();
    TestObject* scout = Make(thing, 2);
    scout->sensor = new ObjectSensor(scout);
    struct Case {
        float threshold, speed;
        bool ai, seen;
    };
    // Of the three cases, only the slow AI-driven one (speed 1 under threshold 5) stays hidden
    // from team 2; speed 10, or no AI, is seen.
    for (const Case c : {Case{5.0f, 1.0f, true, false}, Case{5.0f, 10.0f, true, true}, Case{5.0f, 1.0f, false, true}}) {
        TestObject* sneak = Make(thing, 1, {20.0f, 0.0f, 0.0f});
        sneak->conceal = new ConcealRecord(sneak, c.threshold);
        sneak->SetVelocity(Vector{c.speed, 0.0f, 0.0f});
        if (c.ai) sneak->SetAiProcess(new Process);
        Frame(0.1f);
        EXPECT_EQ((sneak->isVisible & (1u << 2)) != 0, c.seen) << "speed " << c.speed << " ai " << c.ai;
    }
    // The owner's target is marked whatever hides it.
    TestObject* target = Make(thing, 1, {20.0f, 0.0f, 0.0f});
    target->conceal = new ConcealRecord(target, 5.0f);
    target->SetAiProcess(new Process);
    scout->SetTarget(target);
    Frame(0.1f);
    EXPECT_TRUE(target->isVisible & (1u << 2));
}

TEST_F(FramePassTest, RevealCheatWorksOnlyOutsideNetworkGames) {
    GameObjectClass& thing = NewClass();
    Make(thing, 3, {}, kEntityUser);
    TestObject* enemy = Make(thing, 5);
    // With these cheat bits the enemy gains the user's team bit 3 besides its own 5; in a network
    // game only its own bit remains.
    cheats_ = 0x200;
    Frame(0.1f);
    EXPECT_EQ(enemy->isVisible, (1u << 5) | (1u << 3));
    network_ = true;
    Frame(0.1f);
    EXPECT_EQ(enemy->isVisible, 1u << 5);
}

// The frame's pass sweeps all sensors at once; each must mark what its own sweep would, over a
// seeded crowd spread across several grid cells and off the grid, with hidden, concealed and dead
// objects among them, frame after frame and after the grid is made again.
TEST_F(FramePassTest, WholePassMarksWhatEachSensorsOwnSweepMarks) {
    GameObjectClass& thing = NewClass();
    uint32_t seed = 5;
    // A linear congruential generator seeded at 5 keeps the crowd the same on every run; each draw
    // lies in [0, 1).
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>((seed >> 8) % 100000) / 100000.0f;
    };
    std::vector<TestObject*> crowd;
    for (int i = 0; i < 150; ++i) {
        const uint32_t flags = i % 17 == 3 ? kEntityNotDrawn : 0;
        TestObject* object =
            Make(thing, 1 + i % 4, {-400.0f + 2000.0f * next(), 40.0f * next(), -400.0f + 2000.0f * next()}, flags);
        // Every third object gets a sensor of 50 to 450 m; the modulo rules also make some objects
        // hidden, concealed AI craft or dead.
        if (i % 3 == 0) {
            object->sensor = new ObjectSensor(object);
            object->sensor->range = 50.0f + 400.0f * next();
        }
        if (i % 11 == 5) {
            object->conceal = new ConcealRecord(object, 5.0f);
            object->SetAiProcess(new Process);
        }
        if (i % 23 == 7) object->entity->flags |= kEntityDead;
        crowd.push_back(object);
    }
    int marked = 0;  // bits of other teams than the object's own
    for (int round = 0; round < 3; ++round) {
        // Round 1 keeps round 0's grid, so the moved objects are checked without a rebuild.
        if (round != 1) {
            // A grid of 256 m cells over 0..1280 m, then over 0..2560 m: a part of the crowd
            // stands off the first grid, in its border cells.
            const float side = round == 0 ? 1280.0f : 2560.0f;
            TerrainBounds.minXm = TerrainBounds.minZm = 0.0f;
            TerrainBounds.maxXm = TerrainBounds.maxZm = side;
            GameObject_FreeGrid();
            GameObject_CreateGrid();
        }
        Frame(0.1f);
        std::vector<uint32_t> pass;
        for (TestObject* object : crowd) pass.push_back(object->isVisible);
        // Reference result: the visibility reset followed by each sensor's own sweep must leave
        // the same masks the frame pass left.
        Visibility_Update();
        for (ObjectSensor* sensor : ObjectSensor_List()) sensor->Sweep(0.1f);
        for (size_t i = 0; i < crowd.size(); ++i) {
            EXPECT_EQ(pass[i], crowd[i]->isVisible) << "object " << i << " round " << round;
            // Counts only bits from other teams, so a crowd that sees only itself cannot pass.
            marked += __builtin_popcount(pass[i] & ~Visibility_TeamBit(crowd[i]->perceivedTeam));
        }
        for (TestObject* object : crowd) {
            const Vector p = object->GetPosition();
            // Each round shifts every object 35 m in x and -20 m in z, moving objects across
            // cells.
            object->SetPosition(Vector{p.x + 35.0f, p.y, p.z - 20.0f});
        }
    }
    EXPECT_GT(marked, 100) << "the sensors must see across teams";
}

TEST_F(FramePassTest, SensorWithAPeriodSweepsOnItsSchedule) {
    GameObjectClass& thing = NewClass();
    TestObject* scout = Make(thing, 2);
    scout->sensor = new ObjectSensor(scout);
    // A period of 0.5 s with 0.125 s frames gives one sweep every fourth frame, starting with the
    // first.
    scout->sensor->period = 0.5f;
    std::string pattern;
    for (int frame = 0; frame < 9; ++frame) {
        Frame(0.125f);
        pattern += scout->sensor->active ? 'S' : '.';
    }
    EXPECT_EQ(pattern, "S...S...S");
}

TEST_F(FramePassTest, IlluminationFadesUnseenAndReturnsWhenSeen) {
    GameObjectClass& thing = NewClass();
    TestObject* user = Make(thing, 1, {}, kEntityUser);
    TestObject* enemy = Make(thing, 2, {1000.0f, 0.0f, 0.0f});
    enemy->illumination = 1.0f;
    std::vector<float> seen;
    // No sensor sees the enemy, so its illumination falls by the frame time each frame: 0.7, 0.4,
    // 0.1, then it clamps at 0.
    for (int i = 0; i < 4; ++i) {
        Frame(0.3f);
        seen.push_back(enemy->illumination);
    }
    EXPECT_NEAR(seen[0], 0.7f, 1e-6f);
    EXPECT_NEAR(seen[2], 0.1f, 1e-6f);
    EXPECT_EQ(seen[3], 0.0f) << "never below 0";
    // A user sensor reaching past 1000 m lights the enemy fully at once, and the user itself as
    // well.
    user->sensor = new ObjectSensor(user);
    user->sensor->range = 2000.0f;
    Frame(0.3f);
    EXPECT_EQ(enemy->illumination, 1.0f);
    EXPECT_EQ(user->illumination, 1.0f);
}

TEST_F(FramePassTest, TeamsOutsideTheMaskChangeNothing) {
    TestObject* object = Make(NewClass());
    object->isVisible = object->seen = 0;
    // Teams outside 0 to 31 are ignored, including negatives and INT32_MIN.
    for (int32_t team : {-1, 32, 40, INT32_MIN}) object->MarkSeenBy(team);
    EXPECT_EQ(object->isVisible, 0u);
    EXPECT_EQ(object->seen, 0u);
    // A perceived team of 33 has no bit, so the frame marks nothing.
    object->perceivedTeam = 33;
    Frame(0.1f);
    EXPECT_EQ(object->isVisible, 0u);
}

TEST_F(FramePassTest, SensorsAreListedInCreationOrderAndLeaveWithTheirObject) {
    GameObjectClass& thing = NewClass();
    TestObject* a = Make(thing);
    TestObject* b = Make(thing);
    // b's sensor is made first, so it heads the list although a was made first.
    b->sensor = new ObjectSensor(b);
    a->sensor = new ObjectSensor(a);
    // A conceal record does not enter the sensor list.
    a->conceal = new ConcealRecord(a, 1.0f);
    ASSERT_EQ(ObjectSensor_List().size(), 2u);
    EXPECT_EQ(ObjectSensor_List()[0], b->sensor);
    // Deleting the object removes its sensor from the list.
    delete b;
    ASSERT_EQ(ObjectSensor_List().size(), 1u);
    EXPECT_EQ(ObjectSensor_List()[0], a->sensor);
}

TEST_F(FramePassTest, RevealAllLightsEverything) {
    TestObject* object = Make(NewClass());
    GameObject_RevealAll();
    EXPECT_EQ(object->illumination, 1.0f);
    EXPECT_EQ(object->isVisible, 0xFFFFFFFFu);
}

// ---- alliances and removal --------------------------------------------------------------------

TEST_F(FramePassTest, AllianceChangesRecolourTheTeamAndRefuseBadTeams) {
    // The ally colour pair is 11/12 and the enemy pair 21/22; the user is on team 1.
    GameObject_SetColourPair(kColoursAlly, 11, 12);
    GameObject_SetColourPair(kColoursEnemy, 21, 22);
    GameObjectClass& thing = NewClass();
    Make(thing, 1, {}, kEntityUser)->SetTeam(1);
    TestObject* other = Make(thing, 4);
    other->SetTeam(4);
    EXPECT_EQ(other->teamColours[0], 21u);
    // Allying with team 4 recolours its objects to the ally pair and refreshes the unit display
    // once; unallying reverses both.
    ASSERT_TRUE(GameObject_OnAlly(4));
    EXPECT_TRUE(GameObject_GetUserTeamRecord()->IsAlly(4));
    EXPECT_EQ(other->teamColours[0], 11u);
    ASSERT_TRUE(GameObject_OnUnally(4));
    EXPECT_EQ(other->teamColours[0], 21u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"unit display", "unit display"}));
    // Refused: out-of-range teams and the user's own team 1; no refresh follows a refusal.
    for (int32_t team : {-1, 8, 1, 1000}) {
        EXPECT_FALSE(GameObject_OnAlly(team)) << team;
        EXPECT_FALSE(GameObject_OnUnally(team)) << team;
    }
    EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(FramePassTest, RemoveAllEndsWhenATeardownLeavesItsObjectListed) {
    GameObjectClass& thing = NewClass();
    Make(thing);
    TestObject* deleting = Make(thing);
    deleting->Does().selfDeleting = true;
    TestObject* stays = Make(thing);
    stays->TearDown();  // already torn down before the mission ends
    g_log.clear();
    // Objects go last first. The self-deleting one frees itself, the one torn down before is
    // skipped, and the list still ends empty.
    GameObject_RemoveAll();
    EXPECT_TRUE(GameObject_List().empty());
    EXPECT_EQ(g_log, (std::vector<std::string>{"teardown 2", "teardown 1"}))
        << "last first; the one torn down already is not torn down again";
}

}  // namespace
