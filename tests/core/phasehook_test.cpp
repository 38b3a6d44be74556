/*
 * Tests the phase-hook registry: objects passed to PhaseHook_Register are called by the
 * PhaseHook_Run* and *All functions, ordered by a per-phase priority and gated by flag bits. Each
 * test registers logging Members through the fixture, runs one or more phases, and compares the
 * shared log against the expected call order. The fixture replaces the world and objects seam
 * callbacks with loggers, so team creation and the entity notices show up in the same log, and
 * puts the saved seams back afterwards. Sort order carries over from one phase to the next, so the
 * sequence of calls within a test matters.
 */
#include "core/phasehook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/seams/objects.h"
#include "core/seams/render.h"
#include "core/seams/world.h"

namespace {

// Every Member override and every stubbed seam callback appends here, so a test checks the whole
// cross-object call order as one vector; SetUp empties it.
std::vector<std::string> g_log;

class Member : public PhaseHook {
public:
    explicit Member(std::string name) : name_(std::move(name)) {}
    void Startup() override { g_log.push_back(name_ + ".startup"); }
    void Shutdown() override { g_log.push_back(name_ + ".shutdown"); }
    void MissionSetup() override { g_log.push_back(name_ + ".setup"); }
    void PostLoad() override { g_log.push_back(name_ + ".postload"); }
    void MissionEnd() override { g_log.push_back(name_ + ".end"); }
    void MissionCleanup() override { g_log.push_back(name_ + ".cleanup"); }
    void Frame() override { g_log.push_back(name_ + ".frame"); }
    // dt is logged in whole milliseconds, e.g. 0.025 gives "a.simulate25" and 0.0 gives
    // "simulate0".
    void Simulate(float dt) override { g_log.push_back(name_ + ".simulate" + std::to_string(int(dt * 1000))); }
    void Render(RenderView*) override { g_log.push_back(name_ + ".render"); }
    void DrawOverlay() override {
        g_log.push_back(name_ + ".overlay");
        // Each member raises the depth bias, so the overlay test can tell whether the broadcaster
        // restores it between members.
        Seam_Render().setDepthBias(Seam_Render().getDepthBias() + 0.1f);
    }
    void OnEntityAdded(EntityTableRecord*) override { g_log.push_back(name_ + ".entityAdded"); }
    void OnEntityRemoved(EntityTableRecord*) override { g_log.push_back(name_ + ".entityRemoved"); }
    void OnObjectAdded(GameObject*) override { g_log.push_back(name_ + ".objectAdded"); }
    void OnObjectRemoved(GameObject*) override { g_log.push_back(name_ + ".objectRemoved"); }

private:
    std::string name_;
};

// Collect the callbacks the hooks hand to the world seam, so a test can fire an entity notice
// later by calling them directly.
std::vector<EntityNotifyFn> g_addNotify, g_removeNotify;

class PhaseHookTest : public ::testing::Test {
protected:
    // The seams are copied before they are overwritten, so TearDown restores the real callbacks
    // rather than these stubs.
    void SetUp() override {
        PhaseHook_Clear();
        g_log.clear();
        g_addNotify.clear();
        g_removeNotify.clear();
        savedWorld_ = Seam_World();
        savedObjects_ = Seam_Objects();
        Seam_World().entitiesAddNotify = [](EntityNotifyFn fn) { g_addNotify.push_back(fn); };
        Seam_World().entitiesAddRemoveNotify = [](EntityNotifyFn fn) { g_removeNotify.push_back(fn); };
        Seam_Objects().teamRecordCreateAll = [] { g_log.push_back("teams.create"); };
        Seam_Objects().teamRecordDestroyAll = [] { g_log.push_back("teams.destroy"); };
        Seam_Objects().animBuildingPostLoad = [] { g_log.push_back("animBuildings"); };
    }
    // The registry is emptied before the Members owned by members_ are destroyed, so no registered
    // pointer outlives its object into the next test.
    void TearDown() override {
        PhaseHook_Clear();
        Seam_World() = savedWorld_;
        Seam_Objects() = savedObjects_;
    }
    // Members registered in table order a, b, c, ...
    Member& Add(const std::string& name) {
        // Each Member lives behind a unique_ptr, so the raw pointer given to the table keeps its
        // address while members_ grows.
        members_.push_back(std::make_unique<Member>(name));
        PhaseHook_Register(members_.back().get());
        return *members_.back();
    }
    std::vector<std::unique_ptr<Member>> members_;
    WorldSeam savedWorld_;
    ObjectsSeam savedObjects_;
};

TEST_F(PhaseHookTest, BaseConstructorDefaults) {
    Member m("m");
    EXPECT_EQ(m.flags, kPhaseFlagSimulate | kPhaseFlagRender | kPhaseFlagOverlay);
    EXPECT_EQ(m.word, 0u);
    for (int p = 0; p < kPhaseCount; ++p) EXPECT_EQ(m.priority[p], 0);
    EXPECT_EQ(PhaseHook_Count(), 0u);  // joining is the table's business, not the constructor's
}

// With a=0, b=20, c=0 and d=20, the two members at 20 run first in table order (b, d), followed by
// the members at 0 (a, c).
TEST_F(PhaseHookTest, EqualPrioritiesKeepTableOrderAndHigherRunsFirst) {
    Add("a");
    Add("b").priority[kPhaseStartup] = 20;
    Add("c");
    Add("d").priority[kPhaseStartup] = 20;
    PhaseHook_RunStartup();
    EXPECT_EQ(g_log, (std::vector<std::string>{"b.startup", "d.startup", "a.startup", "c.startup"}));

    // Another phase starts from the order the previous sort left (stable), not from table order.
    g_log.clear();
    PhaseHook_RunShutdown();
    EXPECT_EQ(g_log, (std::vector<std::string>{"b.shutdown", "d.shutdown", "a.shutdown", "c.shutdown"}));
}

// Priorities are signed: a at -5 sorts below b's default 0, so the order is c (3), b, a.
TEST_F(PhaseHookTest, NegativePrioritiesRunLast) {
    Add("a").priority[kPhaseMissionEnd] = -5;
    Add("b");
    Add("c").priority[kPhaseMissionEnd] = 3;
    PhaseHook_RunMissionEnd();
    EXPECT_EQ(g_log, (std::vector<std::string>{"c.end", "b.end", "a.end"}));
}

// Traced: a keeps simulate and overlay; b gains frame and keeps only frame and render, so each
// broadcast reaches exactly one member.
TEST_F(PhaseHookTest, FlagBitsGateTheFrameBroadcasts) {
    Member& a = Add("a");
    Member& b = Add("b");
    b.flags |= kPhaseFlagFrame;
    a.flags &= static_cast<uint8_t>(~kPhaseFlagRender);
    b.flags &= static_cast<uint8_t>(~(kPhaseFlagSimulate | kPhaseFlagOverlay));
    PhaseHook_FrameAll();
    PhaseHook_SimulateAll(0.025f);
    PhaseHook_RenderAll(nullptr);
    PhaseHook_OverlayAll();
    EXPECT_EQ(g_log, (std::vector<std::string>{"b.frame", "a.simulate25", "b.render", "a.overlay"}));
}

// Notices ignore flags: a has none set, yet every notice reaches it, in table order.
TEST_F(PhaseHookTest, NoticesReachEveryMemberWhateverItsFlags) {
    Add("a").flags = 0;
    Add("b");
    PhaseHook_EntityAddedAll(nullptr);
    PhaseHook_EntityRemovedAll(nullptr);
    PhaseHook_ObjectAddedAll(nullptr);
    // This call is the one that gives members their OnObjectRemoved.
    PhaseHook_NotifyAll(nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.entityAdded", "b.entityAdded", "a.entityRemoved", "b.entityRemoved",
                                               "a.objectAdded", "b.objectAdded", "a.objectRemoved", "b.objectRemoved"}));
}

// PostLoad runs the animated-building seam first, then members by PostLoad priority (a 9, c 5, b
// 0). It then re-sorts by the frame-order priority (c 7, b 1, a 0), and that order governs the
// later Frame and Simulate broadcasts.
TEST_F(PhaseHookTest, PostLoadResortsByFrameOrderForTheBroadcasts) {
    Member& a = Add("a");
    Member& b = Add("b");
    Member& c = Add("c");
    for (Member* m : {&a, &b, &c}) m->flags |= kPhaseFlagFrame;
    a.priority[kPhasePostLoad] = 9;
    c.priority[kPhasePostLoad] = 5;
    c.priority[kPhaseFrameOrder] = 7;
    b.priority[kPhaseFrameOrder] = 1;
    PhaseHook_RunPostLoad();
    EXPECT_EQ(g_log, (std::vector<std::string>{"animBuildings", "a.postload", "c.postload", "b.postload"}));
    g_log.clear();
    PhaseHook_FrameAll();
    PhaseHook_SimulateAll(0.0f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"c.frame", "b.frame", "a.frame", "c.simulate0", "b.simulate0",
                                               "a.simulate0"}));
}

// Setup creates the teams before any member runs, and registers exactly one add callback and one
// remove callback; firing them forwards to the members.
TEST_F(PhaseHookTest, MissionSetupCreatesTeamsFirstAndInstallsTheEntityNotices) {
    Add("a");
    PhaseHook_RunMissionSetup();
    EXPECT_EQ(g_log, (std::vector<std::string>{"teams.create", "a.setup"}));
    ASSERT_EQ(g_addNotify.size(), 1u);
    ASSERT_EQ(g_removeNotify.size(), 1u);
    g_log.clear();
    g_addNotify[0](nullptr);
    g_removeNotify[0](nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.entityAdded", "a.entityRemoved"}));
}

// Team destruction comes first even though b's priority of 100 would otherwise put b at the front.
TEST_F(PhaseHookTest, CleanupDestroysTeamsBeforeAnyMember) {
    Add("a");
    Add("b").priority[kPhaseCleanup] = 100;
    PhaseHook_RunCleanup();
    EXPECT_EQ(g_log, (std::vector<std::string>{"teams.destroy", "b.cleanup", "a.cleanup"}));
}

TEST_F(PhaseHookTest, OverlayPutsTheDepthBiasBackAfterEachMember) {
    Add("a");
    Add("b");
    Seam_Render().setDepthBias(0.5f);
    std::vector<float> seen;
    static std::vector<float>* s_seen;
    s_seen = &seen;
    // A local class cannot use the enclosing function's locals, so the probe reaches `seen`
    // through the static pointer. Registered after a and b, it sees 0.5, which shows each of their
    // 0.1 raises was undone.
    class Probe : public PhaseHook {
        void DrawOverlay() override { s_seen->push_back(Seam_Render().getDepthBias()); }
    } probe;
    PhaseHook_Register(&probe);
    PhaseHook_OverlayAll();
    EXPECT_EQ(seen, std::vector<float>{0.5f});
    EXPECT_FLOAT_EQ(Seam_Render().getDepthBias(), 0.5f);
    // TearDown does not restore the render seam, so the bias is reset here.
    Seam_Render().setDepthBias(0.0f);
}

}  // namespace
