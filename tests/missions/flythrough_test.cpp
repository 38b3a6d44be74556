// The benchmark flythrough on its map, frame by frame on a fixed 100 ms step: the runs and
// their ends, the views and the battle's start, the power station's damage and the report.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ai/aimission.h"
#include "Objkr/entity.h"
#include "fun3d/gameobject.h"
#include "missions/scripthelpers.h"
#include "camera_world.h"
#include "platform/paths.h"
#include "support/exit_trap.h"

namespace {

constexpr uint32_t kStepMs = 100;

class FlythroughTest : public CameraWorldTest {
protected:
    void SetUp() override {
        CameraWorldTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Load("demo01.qmn")) << LastBox();
        ASSERT_NE(Demo(), nullptr);
        SettleStep(kStepMs);
    }
    static DemoMission* Demo() { return dynamic_cast<DemoMission*>(AiMission::GetCurrent()); }
    static void Frame() {
        Tick(kStepMs);
        Mission_Tick();
    }
    // Keeps the first foe far away, so that the approach goes on.
    static void HoldFoeBack() {
        if (GameObject* foe = GameObject::FromHandle(Demo()->foe)) {
            const Vector at = GameObject::FromHandle(Demo()->demo)->GetPosition();
            foe->SetPosition(Vector{at.x, at.y, at.z + 600.0f});
        }
    }
    std::string Report() const { return ScriptWorld_ReadAll(Plat_ProfilePath(kBenchmarkReport)); }
};

TEST_F(FlythroughTest, ARunEndsAfter55SecondsWhenTheDemoCraftSurvivesAndAtOnceWhenItDies) {
    Frame();
    DemoMission& d = *Demo();
    ASSERT_TRUE(d.runSetUp);
    EXPECT_TRUE(d.phaseOne);
    EXPECT_EQ(CameraStack().saves, 1) << "the camera is taken once, by the first run";
    const uint32_t demo = d.demo, foe = d.foe, power = d.powerStation;
    for (uint32_t h : {demo, foe, d.lightTank1, d.lightTank2, d.rocketTank, d.friendly, d.artillery, d.command, power,
                       d.hangar, d.handles[12], d.handles[16]})
        EXPECT_NE(GameObject::FromHandle(h), nullptr);
    EXPECT_EQ(GetCurrentCommand(demo), 0) << "orders are pending until the unit takes them";

    const float start = d.runStart;
    int frames = 1;
    while (d.runCount == 0 && frames < 700) {
        GameObject* craft = GameObject::FromHandle(d.demo);
        if (craft) craft->SetHull(craft->maxHealth);  // survives whatever the battle does
        Frame(), ++frames;
    }
    EXPECT_EQ(d.runCount, 1);
    EXPECT_NEAR(Clock_GetTime() - start, 55.0f, 0.05f);
    EXPECT_FALSE(d.runSetUp);
    // Everything the run built went; the user's craft stays.
    for (uint32_t h : {demo, foe, power}) {
        GameObject* gone = GameObject::FromHandleRaw(h);
        EXPECT_TRUE(!gone || gone->GetTeam() == 3 || gone->entity->state == kEntityReleased);
        EXPECT_EQ(GameObject::FromHandle(h), nullptr);
    }
    EXPECT_NE(GetPlayerHandle(), 0u);

    // The second run is built the next frame; its demo craft dies and the run ends that frame.
    Frame();
    ASSERT_TRUE(d.runSetUp);
    EXPECT_NE(d.demo, demo);
    GameObject::FromHandle(d.demo)->TearDown();
    Frame();
    EXPECT_EQ(d.runCount, 2);
    EXPECT_FALSE(d.runSetUp);
    EXPECT_EQ(CameraStack().saves, 1);
}

TEST_F(FlythroughTest, TheViewsChangeEverySevenSecondsAndTheBattleStartsWithin200Metres) {
    Frame();
    DemoMission& d = *Demo();
    EXPECT_EQ(d.view, 0) << "a fresh mission switches at once, from past the last view";
    std::vector<int> views{d.view};
    for (int i = 0; i < 230; ++i) {
        HoldFoeBack();
        Frame();
        if (d.view != views.back()) views.push_back(d.view);
    }
    EXPECT_EQ(views, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_TRUE(d.phaseOne);
    EXPECT_FALSE(d.phaseTwo);
    // The view is held behind the demo craft, 8 m up, looking at it.
    const size_t placed = CameraStack().placements.size();
    Frame();
    EXPECT_EQ(CameraStack().placements.size(), placed + 1);

    // The first foe 150 m away: the battle starts and the artillery goes for it.
    GameObject* craft = GameObject::FromHandle(d.demo);
    const Vector at = craft->GetPosition();
    GameObject::FromHandle(d.foe)->SetPosition(Vector{at.x, at.y, at.z + 150.0f});
    Frame();
    EXPECT_FALSE(d.phaseOne);
    EXPECT_TRUE(d.phaseTwo);
    GameObject* artillery = GameObject::FromHandle(d.artillery);
    ASSERT_NE(artillery, nullptr);
    EXPECT_TRUE(artillery->nextCmd.who == d.foe || artillery->curCmd.who == d.foe) << "ordered to attack the foe";

    // The battle's two views alternate every 7 s.
    views = {d.view};
    for (int i = 0; i < 200; ++i) {
        Frame();
        if (d.view != views.back()) views.push_back(d.view);
    }
    ASSERT_GE(views.size(), 3u);
    for (size_t i = 1; i < views.size(); ++i) EXPECT_EQ(views[i], 1 - views[i - 1]);
}

TEST_F(FlythroughTest, ThePowerStationTakes50DamageAFrameInTheBattle) {
    Frame();
    DemoMission& d = *Demo();
    GameObject* power = GameObject::FromHandle(d.powerStation);
    ASSERT_NE(power, nullptr);
    const float full = power->curHealth;
    ASSERT_GT(full, 200.0f);
    Frame();
    EXPECT_EQ(power->curHealth, full) << "not in the approach";
    d.phaseOne = false;
    d.phaseTwo = true;
    Frame();
    EXPECT_FLOAT_EQ(power->curHealth, full - 50.0f);
    Frame();
    EXPECT_FLOAT_EQ(power->curHealth, full - 100.0f);
}

TEST_F(FlythroughTest, TheReportIsWrittenOnceAfterTheFifthRunEvenWhenFramesFollow) {
    ExitTrap trap;
    ASSERT_EQ(RunForExit([] { Frame(); }), -1);
    DemoMission& d = *Demo();
    // Four runs done; the fifth ends when its demo craft dies, 20.1 s after the first frame: the
    // 201 frames since it.
    d.runCount = 4;
    for (int i = 0; i < 200; ++i) ASSERT_EQ(RunForExit([] { Frame(); }), -1);
    GameObject::FromHandle(d.demo)->TearDown();
    EXPECT_EQ(RunForExit([] { Frame(); }), 666);
    EXPECT_EQ(d.runCount, 5);
    const std::string report = Report();
    EXPECT_EQ(report,
              "Gravenholt Benchmark Test \n\n"
              "Total time : 20.100000 \n"
              "Average frame rate : 10.000000 \n\n");
    // Frames after the exit do not write it again.
    std::filesystem::remove(Plat_ProfilePath(kBenchmarkReport));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(RunForExit([] { Frame(); }), -1);
    EXPECT_FALSE(std::filesystem::exists(Plat_ProfilePath(kBenchmarkReport)));
}

}  // namespace
