// The script-event sink: every listener hears each report as the log writes it; the acting
// helpers report what scripts call through the seams and hand each call to its owner, once; a
// walk's log shows what the running mission posted, after its "mission" line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "core/seams/planner.h"
#include "core/seams/render.h"
#include "missions/scriptevents.h"
#include "missions/scriptstate.h"
#include "missions/services.h"
#include "startup/startup.h"
#include "support/app_fixture.h"
#include "automation/walkthrough.h"

namespace {

std::vector<std::string> g_owner;  // the owners' entries the helpers handed calls to

int Palette(float r, float g, float b) { return static_cast<int>(r * 100 + g * 10 + b); }

TEST(WalkthroughEvents, ListenersHearEveryReportAsTheLogWritesIt) {
    Seam_Render().paletteFindNearest = Palette;
    std::vector<std::string> heard, second;
    const int id = ScriptEvents_Listen([&](const ScriptEvent& e) { heard.push_back(ScriptEvent_Text(e)); });
    ScriptEvents_Listen([&](const ScriptEvent& e) { second.push_back(ScriptEvent_Text(e)); });
    ScriptEvents_Voice("misn0101.wav");
    ScriptEvents_Objective("misn0101.otf", Palette(0, 1, 0));
    ScriptEvents_Objective("misn0102.otf", Palette(1, 1, 0));
    ScriptEvents_Objective("misn0103.otf", 7);  // no objective colour: its index
    ScriptEvents_Mark(0, true, "Recycler");
    ScriptEvents_Mark(0, false, nullptr);
    ScriptEvents_Camera(true);
    ScriptEvents_Camera(false);
    ScriptEvents_Timer(ScriptTimerAction::Start, 90.5f);
    ScriptEvents_Timer(ScriptTimerAction::Hide);
    ScriptEvents_Plan("misn01.aip");
    ScriptEvents_Build("avturr", 2);
    ScriptEvents_Unlisten(id);
    ScriptEvents_Voice("after.wav");
    const std::vector<std::string> expected = {
        "voice misn0101.wav",         "objective misn0101.otf green", "objective misn0102.otf yellow",
        "objective misn0103.otf 7",   "mark 00000000 on Recycler",    "mark 00000000 off",
        "camera on",                  "camera off",                   "timer start 90.5",
        "timer hide",                 "plan misn01.aip",              "build avturr 2"};
    EXPECT_EQ(heard, expected);
    ASSERT_EQ(second.size(), expected.size() + 1);
    EXPECT_EQ(second.back(), "voice after.wav");
}

// The display's own objective colours are named even where they are not the palette's nearest
// entry to the pure colour.
TEST(WalkthroughEvents, ObjectiveColoursAreNamedByTheDisplaysEntries) {
    Seam_Render().paletteFindNearest = Palette;
    Mission_Services().colour = [](MissionColour c) { return static_cast<int32_t>(200 + static_cast<int>(c)); };
    std::vector<std::string> heard;
    ScriptEvents_Listen([&](const ScriptEvent& e) { heard.push_back(ScriptEvent_Text(e)); });
    for (int32_t index : {200, 201, 202, 203, 111, 42}) ScriptEvents_Objective("x.otf", index);
    const std::vector<std::string> expected = {"objective x.otf white", "objective x.otf green",
                                               "objective x.otf red",   "objective x.otf yellow",
                                               "objective x.otf white", "objective x.otf 42"};
    EXPECT_EQ(heard, expected);
}

TEST(WalkthroughEvents, TheActingHelpersReportOnceAndHandEachCallToItsOwner) {
    g_owner.clear();
    Seam_Render().paletteFindNearest = Palette;
    Seam_Cockpit().objectiveAdd = [](const char* name, int32_t colour, float) {
        g_owner.push_back(std::string("objective ") + name + " " + std::to_string(colour));
    };
    Seam_Cockpit().missionTimerStart = [](int32_t seconds, int32_t, int32_t) {
        g_owner.push_back("timer " + std::to_string(seconds));
    };
    Seam_Audio().audioMessagePlay = [](const char* name) {
        g_owner.push_back(std::string("voice ") + name);
        return 41;
    };
    static int planA = 0, planB = 0;
    Seam_Planner().loadPlan = [](const char* name) {
        g_owner.push_back(std::string("load ") + name);
        return reinterpret_cast<AIP*>(std::string(name) == "a.aip" ? &planA : &planB);
    };
    Seam_Planner().setTeamPlan = [](int team, AIP*) { g_owner.push_back("team " + std::to_string(team)); };
    MissionServices& services = Mission_Services();
    services.timerStartUp = [](int32_t seconds, int32_t, int32_t) { g_owner.push_back("up " + std::to_string(seconds)); };
    services.timerStop = [] { g_owner.push_back("stop"); };
    services.timerShow = [] { g_owner.push_back("show"); };
    services.timerHide = [] { g_owner.push_back("hide"); };
    Script_State() = ScriptState{};
    std::vector<std::string> heard;
    ScriptEvents_Listen([&](const ScriptEvent& e) { heard.push_back(ScriptEvent_Text(e)); });

    ScriptEvents_PostObjective("tran0201.otf", Palette(1, 0, 0), 8.0f);
    ScriptEvents_StartTimer(300, 45, 15);
    EXPECT_EQ(ScriptEvents_PlayVoice("tran0201.wav"), 41);
    EXPECT_NE(SetAIP("a.aip"), nullptr);
    EXPECT_NE(SetAIP("b.aip"), nullptr);
    EXPECT_NE(SetAIP("a.aip"), nullptr);  // loaded once, chosen again: reported again
    EXPECT_EQ(SetAIP(nullptr), nullptr);  // no plan: no report
    ScriptEvents_StartTimerUp(60, 0, 0);
    ScriptEvents_StopTimer();
    ScriptEvents_ShowTimer();
    ScriptEvents_HideTimer();
    // A call straight to an owner's entry is no script event.
    Seam_Cockpit().objectiveAdd("direct.otf", 1, 1.0f);
    Seam_Audio().audioMessagePlay("direct.wav");

    const std::vector<std::string> expectedHeard = {
        "objective tran0201.otf red", "timer start 300", "voice tran0201.wav", "plan a.aip",  "plan b.aip",
        "plan a.aip",                 "timer start 60",  "timer stop",         "timer show",  "timer hide"};
    EXPECT_EQ(heard, expectedHeard);
    const std::vector<std::string> expectedOwner = {
        "objective tran0201.otf 100", "timer 300", "voice tran0201.wav", "load a.aip", "team 2", "load b.aip",
        "team 2",                     "team 2",    "team 2",             "up 60",      "stop",   "show",
        "hide",                       "objective direct.otf 1", "voice direct.wav"};
    EXPECT_EQ(g_owner, expectedOwner);
    Script_State() = ScriptState{};
}

class WalkthroughEventsRun : public AppFixture {};

// The base map's script chooses team 2's plan and posts its objective in its first frame: both
// follow the "mission" line, each with its frame and time.
TEST_F(WalkthroughEventsRun, AWalkLogsWhatTheMissionPostedAfterItsMissionLine) {
    WalkOptions options;
    options.map = "base.qmn";
    options.limit = 0.1;
    options.install = Startup_InstallAll;
    const WalkResult r = Walk_Run(options);
    ASSERT_GE(r.log.size(), 4u);
    EXPECT_EQ(r.log[0].rfind("mission ", 0), 0u);
    EXPECT_EQ(r.log[1], "1 0.00 plan base.aip");
    EXPECT_NE(std::find(r.log.begin(), r.log.end(), "1 0.00 objective base.otf white"), r.log.end());
    EXPECT_EQ(r.log.back().rfind("running ", 0), 0u);
}

}  // namespace
