// The script state of saved games: the chosen plan, the difficulty, the script camera, the
// earthquake, the mission timer, the objectives and the unit groups.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ai/aimission.h"
#include "array_script.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/inputsinks.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "core/seams/cockpit.h"
#include "core/seams/missions.h"
#include "core/seams/planner.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "interface/hudbasic.h"
#include "interface/objectivepanel.h"
#include "mission_writer.h"
#include "missions/scriptstate.h"
#include "missions/services.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "script_world.h"
#include "support/sample_world.h"
#include "support/trace_capture.h"
#include "weapons/sceneeffects.h"

namespace fs = std::filesystem;

namespace {

// A planner that hands out numbered plans and remembers what it was asked.
struct FakePlanner {
    // Static so the captureless lambdas that Install puts in the planner seam can reach it;
    // Install empties both vectors, so each test and each reload starts counting from zero.
    static inline std::vector<std::string> loaded;
    static inline std::vector<std::pair<int, AIP*>> switched;
    // Each n maps to its own non-null value, so the tests can tell plans apart by comparison
    // alone; for example, n = 1 gives 0x1010 and n = 2 gives 0x1020.
    static AIP* PlanFor(int n) { return reinterpret_cast<AIP*>(static_cast<uintptr_t>(0x1000 + n * 16)); }
    static void Install() {
        loaded.clear();
        switched.clear();
        // Each plan is numbered by the call count after the push, so the first name loaded since
        // Install gets PlanFor(1), the second PlanFor(2), and so on, even when a name repeats.
        Seam_Planner().loadPlan = [](const char* name) {
            loaded.push_back(name);
            return PlanFor(static_cast<int>(loaded.size()));
        };
        Seam_Planner().setTeamPlan = [](int team, AIP* plan) { switched.emplace_back(team, plan); };
    }
};

class ScriptStateTest : public ScriptWorldTest {
protected:
    void SetUp() override {
        // Taken before the fake is installed and put back last in TearDown, so the fake planner
        // never outlives this fixture.
        planner_ = Seam_Planner();
        OpenWorld();
        // A failed ASSERT inside OpenWorld only returns from OpenWorld, so SetUp must stop here
        // itself rather than go on without a world.
        if (HasFatalFailure()) return;
        ScriptState_Reset();
        FakePlanner::Install();
        std::string error;
        world_->Reset();
        // Each test's PlayAMission loads the arrays.qmn written here into the scratch profile; a
        // failed write stops the test with the writer's error.
        ASSERT_TRUE(content::WriteArrayScriptMission("fight.qmn", Path("arrays.qmn"), &error)) << error;
    }
    void TearDown() override {
        // These singletons outlive the world, so they are reset before CloseWorld; user control is
        // switched back on because the camera test leaves it off.
        Quake_Effect().Stop();
        Input_EnableUserControl();
        ObjectivePanel_Instance().objectives.clear();
        CloseWorld();
        ScriptState_Reset();
        Seam_Planner() = planner_;
    }

    // A mission under way: a plan chosen, a running timer, three objectives, an earthquake.
    void PlayAMission() {
        // Load resets the world first, so any earlier state in it is dropped.
        ASSERT_TRUE(Load(Path("arrays.qmn"))) << LastBox();
        SetAIP("base.aip");
        // A timer of 300 is what the save tests expect to come back after the load.
        MissionTimer_Start(300, 45, 15);
        ObjectivePanel& panel = ObjectivePanel_Instance();
        panel.objectives.clear();
        int32_t colour = 1;
        // The colours run 1, 2 and 3, so a reload that reorders or mixes the objectives would show
        // up.
        for (const char* name : {"first.otf", "second.otf", "third.otf"}) {
            Objective objective;
            std::strcpy(objective.name, name);
            objective.text = name;
            objective.colour = colour++;
            panel.objectives.push_back(objective);
        }
        Script_State().difficultySetting = 1;
        Quake_Effect().Start(2.5f);
    }

    PlannerSeam planner_{};
    TraceCapture trace_;  // the script's complaints on the debugger output
};

}  // namespace

TEST_F(ScriptStateTest, ASavedGameCarriesTheScriptStateInTheFieldOrderAndBringsItBack) {
    // Each pass saves and reloads the same mission, first in the text format and then in the
    // binary one; the field order can only be checked by searching the text form.
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        PlayAMission();
        const std::string text = Save(binary ? "s.bin.sav" : "s.sav", false, binary);
        if (!binary) {
            // Each search starts where the last field was found and looks for the name at the
            // start of a line, so the list passes only if every field appears after the one before
            // it.
            size_t at = 0;
            for (const char* field : {"aip_name =", "difficultySetting", "cameraReady", "cameraCallCount", "quakeMag",
                                      "frac", "timer", "warn", "alert", "countdown", "active", "show",
                                      "objectiveCount", "objectiveLast", "groupNum", "groupList"}) {
                const size_t next = text.find(std::string("\n") + field, at);
                ASSERT_NE(next, std::string::npos) << field << " after position " << at;
                at = next;
            }
            EXPECT_NE(text.find("aip_name = base.aip"), std::string::npos);
            // A text field is written as its name, its count in brackets and "=" on one line, then
            // its value on the next, each ending in CRLF.
            EXPECT_NE(text.find("objectiveCount [1] =\r\n3\r\n"), std::string::npos);
        }
        // The running state is changed before the load and the fake planner is reinstalled, so
        // every value checked below must come from the saved game, and loaded counts only this
        // load.
        Quake_Effect().Stop();
        MissionTimer_Start(1, 1, 1);
        ObjectivePanel_Instance().objectives.clear();
        FakePlanner::Install();
        ASSERT_TRUE(Load(Path(binary ? "s.bin.sav" : "s.sav"))) << LastBox();

        // The plan file is loaded again and handed to team 2.
        ASSERT_EQ(FakePlanner::loaded, std::vector<std::string>{"base.aip"});
        ASSERT_FALSE(FakePlanner::switched.empty());
        // The reload loads base.aip as its first plan, so team 2 must receive PlanFor(1).
        EXPECT_EQ(FakePlanner::switched.back(), std::make_pair(2, FakePlanner::PlanFor(1)));
        EXPECT_EQ(Script_State().chosen, 0);
        EXPECT_EQ(Script_State().planCount, 1);
        EXPECT_EQ(Seam_Missions().difficulty(), 1);
        EXPECT_EQ(MissionTimer_Instance().timer, 300);
        EXPECT_EQ(MissionTimer_Instance().active, 1);
        // The running earthquake starts again.
        EXPECT_FLOAT_EQ(Quake_Effect().magnitude, 2.5f);
        // Stopped so the binary pass starts with no earthquake running.
        Quake_Effect().Stop();
    }
}

TEST_F(ScriptStateTest, AMissionFileHoldsNoScriptStateAndLoadsWithNone) {
    PlayAMission();
    // With mission set to true, the file is written as a mission file rather than a saved game.
    const std::string text = Save("m.qmn", true, false);
    EXPECT_EQ(text.find("aip_name"), std::string::npos);
    EXPECT_EQ(text.find("objectiveCount"), std::string::npos);
    Quake_Effect().Stop();
    FakePlanner::Install();
    ASSERT_TRUE(Load(Path("m.qmn"))) << LastBox();
    // A chosen index of -1 and no plans held means team 2 was given no plan.
    EXPECT_EQ(Script_State().chosen, -1);
    EXPECT_EQ(Script_State().planCount, 0);
    EXPECT_TRUE(FakePlanner::loaded.empty());
    EXPECT_FLOAT_EQ(Quake_Effect().magnitude, 0.0f);
}

TEST_F(ScriptStateTest, AScriptStateCutShortFailsTheLoadAndAppliesNothing) {
    PlayAMission();
    const std::string text = Save("s.sav", false, false);
    // The file is cut at objectiveCount, so every field written before it is still whole, and the
    // load must fail anyway.
    const size_t cut = text.find("objectiveCount");
    ASSERT_NE(cut, std::string::npos);
    ScriptWorld_WriteAll(Path("cut.sav"), text.substr(0, cut));
    Quake_Effect().Stop();
    FakePlanner::Install();
    EXPECT_FALSE(Load(Path("cut.sav")));
    EXPECT_NE(LastBox().find("script state"), std::string::npos) << LastBox();
    // Nothing is applied: no plan is loaded and the stopped earthquake stays at 0.
    EXPECT_TRUE(FakePlanner::loaded.empty()) << "no plan chosen from a failed load";
    EXPECT_EQ(Script_State().chosen, -1);
    EXPECT_FLOAT_EQ(Quake_Effect().magnitude, 0.0f);
}

TEST_F(ScriptStateTest, TheOldestSavedGameHasNoQuakeAndLoads) {
    PlayAMission();
    Quake_Effect().Stop();
    std::string text = Save("s.sav", false, false);
    const std::string head = "version [1] =\r\n";
    ASSERT_EQ(text.compare(0, head.size(), head), 0);
    // Replaces the version value, which runs from the end of the head line to the next CRLF, with
    // 1036.
    text.replace(head.size(), text.find("\r\n", head.size()) - head.size(), "1036");
    const size_t quake = text.find("quakeMag [1] =\r\n");
    ASSERT_NE(quake, std::string::npos);
    const size_t valueEnd = text.find("\r\n", quake + std::strlen("quakeMag [1] =\r\n"));
    // Erasing to valueEnd + 2 removes the quakeMag name line and its value line together with the
    // value's CRLF.
    text.erase(quake, valueEnd + 2 - quake);
    ScriptWorld_WriteAll(Path("old.sav"), text);
    FakePlanner::Install();
    ASSERT_TRUE(Load(Path("old.sav"))) << LastBox();
    EXPECT_EQ(FakePlanner::loaded, std::vector<std::string>{"base.aip"});
    EXPECT_EQ(MissionTimer_Instance().timer, 300);
}

TEST_F(ScriptStateTest, AGameSavedDuringACameraSceneComesBackAbandonedWithoutUserControl) {
    PlayAMission();
    Script_State().cameraReady = 1;
    Script_State().cameraCallCount = 7;
    Save("s.sav", false, false);
    // Cleared before the load, so the 1 expected afterwards has to come from the file.
    Script_State().cameraReady = 0;
    // Two camera levels left on the stack by the scene: the load pops both.
    int depth = 2;
    // A captureless lambda cannot capture depth, so it reaches depth through this static pointer.
    static int* levels;
    levels = &depth;
    // While levels remain, the lambda takes one off and returns 1; once none are left it returns
    // 0. The test expects depth to reach 0.
    Mission_Services().cameraRestore = [] { return *levels > 0 ? (--*levels, 1) : 0; };
    trace_.Clear();
    ASSERT_TRUE(Load(Path("s.sav"))) << LastBox();
    const std::string err = trace_.All();
    EXPECT_EQ(depth, 0);
    EXPECT_NE(err.find("fsm_pop_camera called again\n"), std::string::npos);
    EXPECT_EQ(Script_State().cameraReady, 1);
    EXPECT_EQ(Script_State().cameraAbandoned, 1);
    EXPECT_EQ(Script_State().cameraCallCount, 7);
    // The load leaves user control off; TearDown switches it back on.
    EXPECT_FALSE(Input_IsUserControlEnabled());
}

// ---- choosing team 2's plan -----------------------------------------------------------------

TEST_F(ScriptStateTest, SetAIPHoldsFivePlansAndChoosesAHeldOneWithoutLoadingIt) {
    for (const char* name : {"a.aip", "b.aip", "c.aip", "d.aip", "e.aip"}) EXPECT_NE(SetAIP(name), nullptr);
    EXPECT_EQ(Script_State().planCount, 5);
    // A held name: chosen again, not loaded again.
    EXPECT_EQ(SetAIP("b.aip"), FakePlanner::PlanFor(2));
    EXPECT_EQ(FakePlanner::loaded.size(), 5u);
    EXPECT_EQ(Script_State().chosen, 1);
    // A sixth name takes the fifth entry.
    EXPECT_EQ(SetAIP("f.aip"), FakePlanner::PlanFor(6));
    EXPECT_EQ(Script_State().planCount, 5);
    EXPECT_EQ(Script_State().chosen, 4);
    EXPECT_STREQ(Script_State().plans[4].name, "f.aip");
    EXPECT_EQ(FakePlanner::switched.back(), std::make_pair(2, FakePlanner::PlanFor(6)));
    // Null: no plan for team 2.
    EXPECT_EQ(SetAIP(nullptr), nullptr);
    EXPECT_EQ(Script_State().chosen, -1);
    EXPECT_EQ(FakePlanner::switched.back(), std::make_pair(2, static_cast<AIP*>(nullptr)));
    // A name the save could not hold whole changes nothing.
    const size_t switches = FakePlanner::switched.size();
    trace_.Clear();
    // This name is 14 characters long. It is turned down with a trace that names SetAIP, so there
    // is no load, no switch, and the chosen index stays at -1.
    EXPECT_EQ(SetAIP("fourteen_c.aip"), nullptr);
    EXPECT_NE(trace_.All().find("SetAIP"), std::string::npos);
    EXPECT_EQ(FakePlanner::switched.size(), switches);
    EXPECT_EQ(FakePlanner::loaded.size(), 6u);
    EXPECT_EQ(Script_State().chosen, -1);
    // Thirteen characters still fit.
    EXPECT_NE(SetAIP("thirteen_.aip"), nullptr);
}

TEST_F(ScriptStateTest, AGameWithCraftProcessesCutInItsScriptStateLeavesNothingBehind) {
    // The base map's craft carry processes of their own: the failed load takes them all back.
    world_->Reset();
    ASSERT_TRUE(SaveGame_Load("base.qmn")) << LastBox();
    // Checks that the map really has craft with their own processes, so the cut-load cases below
    // involve them.
    size_t withProcess = 0;
    for (GameObject* object : GameObject_List())
        if (object->aiProcess) ++withProcess;
    ASSERT_GT(withProcess, 0u);
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        world_->Reset();
        ASSERT_TRUE(SaveGame_Load("base.qmn")) << LastBox();
        const std::string text = Save("b.sav", false, binary);
        // The binary copy loses its last 40 bytes; the text copy is cut at objectiveCount.
        const size_t cut = binary ? text.size() - 40 : text.find("objectiveCount");
        ASSERT_NE(cut, std::string::npos);
        ScriptWorld_WriteAll(Path("cut.sav"), text.substr(0, cut));
        EXPECT_FALSE(Load(Path("cut.sav")));
        // After the failed load, no objects and no current mission remain.
        EXPECT_TRUE(GameObject_List().empty());
        EXPECT_EQ(AiMission::GetCurrent(), nullptr);
    }
}
