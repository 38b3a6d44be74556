// The instant-action script: each map's settings, the teams' start, team 2's plan, the timer and
// the four end rules in their order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ai/aimission.h"
#include "core/clock.h"
#include "core/seams/cockpit.h"
#include "core/seams/planner.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "interface/objectivepanel.h"
#include "missions/instant/inst4xmission.h"
#include "missions/scripthelpers.h"
#include "missions/scriptstate.h"
#include "script_world.h"

namespace {

// Its static members outlive each test, so Install clears them and swaps the planner and cockpit
// calls for recorders.
struct Watch {
    static inline std::vector<std::string> loaded;    // plans the planner was asked to load
    static inline std::vector<int32_t> timers;        // the seconds of each timer start
    static inline int32_t timeLeft = 100;             // what the timer says
    static void Install() {
        loaded.clear();
        timers.clear();
        timeLeft = 100;
        // Every load yields a null plan, so the tests see only the names asked for, and
        // setTeamPlan receives that null and ignores it.
        Seam_Planner().loadPlan = [](const char* name) {
            loaded.push_back(name);
            return static_cast<AIP*>(nullptr);
        };
        Seam_Planner().setTeamPlan = [](int, AIP*) {};
        // Only the first argument, the seconds, is kept; the other two are ignored.
        Seam_Cockpit().missionTimerStart = [](int32_t seconds, int32_t, int32_t) { timers.push_back(seconds); };
        // Lets a test say when the limit runs out: 0 means the time is up and 1 means it is not.
        Seam_Cockpit().missionTimerTime = [] { return timeLeft; };
    }
};

class Inst4XTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        // Copies are taken before anything replaces the seams; TearDown puts them back so later
        // tests get the real calls.
        planner_ = Seam_Planner();
        cockpit_ = Seam_Cockpit();
        OpenWorld();
        if (HasFatalFailure()) return;
        ScriptState_Reset();
        Watch::Install();
    }
    void TearDown() override {
        // The panel is one shared instance, so leftover objectives would show up in the next
        // test's Objectives().
        ObjectivePanel_Instance().objectives.clear();
        CloseWorld();
        ScriptState_Reset();
        // Start never clears the settings, so this reset is the only one between tests.
        InstantAction_Reset();
        Seam_Planner() = planner_;
        Seam_Cockpit() = cockpit_;
    }
    // The map loaded, its script not run yet.
    Inst4XMission* Start(const char* map) {
        // A loop may call Start several times in one test, so each map's records begin empty.
        Watch::loaded.clear();
        Watch::timers.clear();
        Watch::timeLeft = 100;
        // As the game names the map before it loads it.
        Mission_SetMapName(map);
        // Returns nullptr when the load fails or the mission is not an Inst4XMission.
        if (!Load(map)) return nullptr;
        return dynamic_cast<Inst4XMission*>(AiMission::GetCurrent());
    }
    static void Frame(float t) {
        // The paused clock is set to exactly t, and the mission is executed directly instead of
        // through a tick.
        Clock_RestorePaused(t);
        AiMission::GetCurrent()->Execute();
    }
    static std::vector<std::string> Objectives() {
        std::vector<std::string> names;
        for (const Objective& objective : ObjectivePanel_Instance().objectives) names.push_back(objective.name);
        return names;
    }
    static void Remove(const char* label) { RemoveObject(GetHandle(label)); }

    PlannerSeam planner_{};
    CockpitSeam cockpit_{};
};

TEST_F(Inst4XTest, AMapWithoutSettingsPlaysTheDefaultsAndFallsBackToMisn14) {
    Inst4XMission* mission = Start("UsrMsn02.qmn");
    ASSERT_NE(mission, nullptr) << LastBox();
    // The capacities below the amounts are raised to them.
    TeamRecord* two = TeamRecord::Get(2);
    // These set team 2's capacities to 10 scrap and 5 pilots, below the amounts the script will
    // hand out.
    two->AddMaxScrap(10 - two->GetMaxScrap());
    two->AddMaxPilots(5 - two->GetMaxPilots());
    const int32_t scrap1 = GetScrap(1), pilots1 = GetPilot(1), scrap2 = GetScrap(2), pilots2 = GetPilot(2);
    Frame(0.5f);
    // The defaults give team 1 30 scrap and no pilots, and team 2 45 scrap and 30 pilots. Team 2's
    // maximums end at least that high, so they were raised from 10 and 5.
    EXPECT_EQ(GetPilot(1), pilots1 + 0);
    EXPECT_EQ(GetScrap(1), scrap1 + 30);
    EXPECT_EQ(GetPilot(2), pilots2 + 30);
    EXPECT_EQ(GetScrap(2), scrap2 + 45);
    EXPECT_GE(GetMaxScrap(2), 45);
    EXPECT_GE(GetMaxPilot(2), 30);
    EXPECT_EQ(Watch::loaded, std::vector<std::string>{"misn14.aip"});
    EXPECT_TRUE(Watch::timers.empty()) << "no time limit, no timer";
    EXPECT_TRUE(Objectives().empty()) << "no objective named";
    EXPECT_FALSE(mission->ended);
    EXPECT_FALSE(mission->done);
}

TEST_F(Inst4XTest, ATimeLimitBelowATenthOfASecondStartsNoTimer) {
    // 0.05 s starts nothing, while exactly 0.1 s starts a timer, so the boundary counts as a
    // limit.
    for (const auto& [limit, starts] : {std::pair{0.05f, false}, std::pair{0.1f, true}}) {
        SCOPED_TRACE(limit);
        Inst4XMission* mission = Start("UsrMsn02.qmn");
        ASSERT_NE(mission, nullptr);
        mission->timeLimit = limit;  // the map's file names none: the value stands
        Frame(0.5f);
        EXPECT_EQ(Watch::timers.size(), starts ? 1u : 0u);
        EXPECT_EQ(mission->timerStarted, starts);
    }
}

TEST_F(Inst4XTest, TheFourRulesDecideInTheirOrder) {
    // UsrMsn01's settings switch every rule on; the end of its time limit is a victory.
    struct Case {
        const char* name;
        std::vector<const char*> gone;
        int32_t timeLeft;
        int outcome;  // 0 none, 1 won, -1 lost
    };
    // With time left and both sides' bases gone, the game is won, so team 2's loss is checked
    // first. With the time up, a missing team 1 base loses before the time rule can win.
    const Case cases[] = {
        {"team 2 holds nothing at all, team 1 no base either", {"svmuf0_factory", "svfigh0_wingman", "svfigh1_wingman",
                                                                 "svturr0_turrettank", "avrecy0_recycler", "avmuf0_factory"},
         100, 1},
        {"team 2's base gone before team 1's", {"svmuf0_factory", "avrecy0_recycler", "avmuf0_factory"}, 0, 1},
        {"team 1's base gone before the time is up", {"avrecy0_recycler", "avmuf0_factory"}, 0, -1},
        {"the time is up", {}, 0, 1},
        {"the time is not up", {}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inst4XMission* mission = Start("UsrMsn01.qmn");
        ASSERT_NE(mission, nullptr);
        // The first frame starts the 600 s timer; the rules are judged only on the second frame,
        // at 1 s.
        Frame(0.5f);
        ASSERT_EQ(Watch::timers, std::vector<int32_t>{600});
        ASSERT_FALSE(mission->ended);
        for (const char* label : c.gone) Remove(label);
        Watch::timeLeft = c.timeLeft;
        Frame(1.0f);
        EXPECT_EQ(mission->ended, c.outcome != 0);
        EXPECT_EQ(mission->done, c.outcome != 0);
        if (c.outcome == 0) continue;
        EXPECT_EQ(mission->failed, c.outcome < 0);
        EXPECT_STREQ(mission->resultName, c.outcome > 0 ? "usrms01w1.des" : "usrms01l1.des");
        // Every ending, won or lost, asks for the same 6 s shutdown.
        EXPECT_FLOAT_EQ(mission->shutdownTime, 6.0f);
        EXPECT_EQ(Objectives(), std::vector<std::string>{"usrms0101.otf"}) << "the objective again, in its end colour";
    }
}

TEST_F(Inst4XTest, TwoMapsPlayedOneAfterTheOtherEachPlayByTheirOwnSettings) {
    // In the order 01, 02, 01, the bare map must not inherit 01's settings, and 01 must get its
    // own back. Start clears no settings, so the script has to.
    for (const char* map : {"UsrMsn01.qmn", "UsrMsn02.qmn", "UsrMsn01.qmn"}) {
        SCOPED_TRACE(map);
        const bool own = std::strcmp(map, "UsrMsn01.qmn") == 0;
        ASSERT_NE(Start(map), nullptr);
        Frame(0.5f);
        const InstantActionSettings& s = InstantAction_Settings();
        EXPECT_EQ(s.victoryWhenNoBase, own ? 1 : 0);
        EXPECT_EQ(s.defeatWhenNoBase, own ? 1 : 0);
        EXPECT_EQ(s.timeLimitMeansVictory, own ? 1 : 0);
        // A map without settings leaves both file names empty.
        EXPECT_STREQ(s.objective, own ? "usrms0101.otf" : "");
        EXPECT_STREQ(s.victoryDebrief, own ? "usrms01w1.des" : "");
        EXPECT_EQ(Watch::loaded, std::vector<std::string>{own ? "UsrMsn01.aip" : "misn14.aip"});
        EXPECT_EQ(Watch::timers, own ? std::vector<int32_t>{600} : std::vector<int32_t>{});
    }
}

TEST_F(Inst4XTest, TheBaseMapStartsWithItsObjectiveAndItsPlanChosenByTheScriptAlone) {
    Inst4XMission* mission = Start("base.qmn");
    ASSERT_NE(mission, nullptr) << LastBox();
    // Checked after the load but before any frame, which shows the plan is named only by the
    // script's first frame.
    EXPECT_TRUE(Watch::loaded.empty()) << "the load chooses no plan";
    Frame(0.5f);
    EXPECT_EQ(Watch::loaded, std::vector<std::string>{"base.aip"});
    EXPECT_EQ(Objectives(), std::vector<std::string>{"base.otf"});
    EXPECT_FALSE(mission->ended);
}

}  // namespace
