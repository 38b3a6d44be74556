// The mission script framework: which script a map name gets, the script base's five state
// arrays in saved games and mission files (over the generated sample world), and how a script's
// step meets the end of the mission.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ai/aiinstall.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "audio/audiosys.h"
#include "array_script.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/game.h"
#include "core/registration.h"
#include "core/savegame.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "interface/camera.h"
#include "interface/hudbasic.h"
#include "interface/hudelement.h"
#include "mission_writer.h"
#include "missions/demo/demomission.h"
#include "missions/instant/inst03mission.h"
#include "missions/instant/inst4xmission.h"
#include "missions/instructional/inst01mission.h"
#include "missions/multiplayer/mult01mission.h"
#include "missions/multiplayer/multstmission.h"
#include "missions/multiplayer/multgmission.h"
#include "missions/multiplayer/mult02mission.h"
#include "missions/multiplayer/multdmmission.h"
#include "missions/scriptmission.h"
#include "missions/selectors.h"
#include "missions/services.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "script_world.h"
#include "support/sample_world.h"

namespace fs = std::filesystem;
using content::ArrayEvent;
using content::ArrayScript;

namespace {

// Tests the mission script framework: which mission class a map name gets, how a script's frame
// meets the mission's end, the services table that other systems fill as they install, and how the
// script base's state arrays travel through mission files and saved games. The selector fixture
// installs every mission family and then the selector rows. The ending fixture makes an
// ArrayScript through its own "arrays" selector and attaches one ArrayEvent to it. The arrays
// fixture opens the sample world and writes arrays.qmn from fight.qmn before each test. Each
// fixture's TearDown calls Mission_Reset, because creating a mission by name also makes it the
// current one.
const char* MadeClass(const AiMission* mission) {
    return mission && mission->GetFactory() ? mission->GetFactory()->name : "(none)";
}

// ---- the selector list ----------------------------------------------------------------------

class ScriptFrameworkSelectors : public ::testing::Test {
protected:
    // Registration_Init runs before the installers, and the selectors are installed last, after
    // every mission family that their rows name.
    void SetUp() override {
        Registration_Init();
        Ai_InstallSeam();
        Missions_InstallInstantAction();
        Missions_InstallInstructional();
        Missions_InstallMultiplayer();
        Missions_InstallMultST();
        Missions_InstallFlagGame();
        Missions_InstallMultiplayerBase();
        Missions_InstallMultDM();
        Missions_InstallDemo();
        Missions_InstallPlay();
        Missions_InstallSelectors();
    }
    void TearDown() override { Mission_Reset(); }
};

// Each selector's name must equal the registration stem at the same index, so a missing, extra or
// reordered row fails the vector comparison.
TEST_F(ScriptFrameworkSelectors, TheListHoldsOneRowPerStemInTheRegistrationTablesOrder) {
    std::vector<std::string> stems, listed;
    for (const char* stem : Registration_MissionStems()) stems.push_back(stem);
    for (const AiMissionSelector* selector : AiMission_Selectors()) listed.push_back(selector->name);
    EXPECT_EQ(listed, stems);
    // Installing again (a second start-up in one process) gives the same list.
    Missions_InstallSelectors();
    EXPECT_EQ(AiMission_Selectors().size(), stems.size());
}

// For each name, the first selector in list order that matches gives the row class.
// AiMission_CreateByName must then make the class in the made column. Matching is case sensitive:
// "mult01a" takes the Mult01Mission row, but "MULT01A" falls to a later MultDMMission row. "Demo"
// matches no row, so rowClass stays null and the mission made is EmptyMission.
TEST_F(ScriptFrameworkSelectors, EachNameGetsTheClassOfTheFirstRowThatTakesItBuiltOrNot) {
    struct Case {
        const char* name;
        const char* rowClass;  // the class the first matching row names; null: no row takes it
        const char* made;      // the class AiMission_CreateByName makes
    };
    const Case cases[] = {
        {"emptyworld", "EmptyMission", "EmptyMission"},
        {"EMPTY", "EmptyMission", "EmptyMission"},
        {"demo", "DemoMission", "DemoMission"},
        {"demo01", "DemoMission", "DemoMission"},
        {"Demo", nullptr, "EmptyMission"},  // the fallback walk with "empty"
        {"inst05", "Inst01Mission", "Inst01Mission"},
        {"test02", "Inst02Mission", "Inst02Mission"},
        {"test5", "AiMission", "AiMission"},
        {"Playground", "Inst03Mission", "Inst03Mission"},
        {"usrmsn01", "Inst4XMission", "Inst4XMission"},
        {"UsrMsn", "Inst4XMission", "Inst4XMission"},
        {"bowlmp", "AiMission", "AiMission"},
        {"Bowlmp", nullptr, "EmptyMission"},
        {"mult01a", "Mult01Mission", "Mult01Mission"},
        {"mult10", "Mult01Mission", "Mult01Mission"},
        {"MULT01A", "MultDMMission", "MultDMMission"},
        {"mult02x", "Mult02Mission", "Mult02Mission"},
        {"MULT02X", "MultSTMission", "MultSTMission"},
        {"mult03", "Mult03Mission", "Mult03Mission"},
        {"Mult04b", "MultSTMission", "MultSTMission"},
        {"multGx", "MultGMission", "MultGMission"},
        {"multdmX", "MultDMMission", "MultDMMission"},
        {"mult04x", "Mult04Mission", "Mult04Mission"},
        {"MULTst", "MultSTMission", "MultSTMission"},
        {"mult0", nullptr, "EmptyMission"},
        {"", nullptr, "EmptyMission"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // rowClass stays null when nothing matches, and EXPECT_STREQ then expects the case's null.
        const char* rowClass = nullptr;
        for (const AiMissionSelector* selector : AiMission_Selectors()) {
            if (!selector->Matches(c.name)) continue;
            // Every selector that matches is expected to be a row selector; a selector of any
            // other kind stops the test here.
            auto* row = dynamic_cast<const MissionRowSelector*>(selector);
            ASSERT_NE(row, nullptr);
            rowClass = row->row.className;
            break;
        }
        EXPECT_STREQ(rowClass, c.rowClass);
        AiMission* made = AiMission_CreateByName(c.name);
        EXPECT_STREQ(MadeClass(made), c.made);
        // Creation, including the fallback, also sets the current mission.
        EXPECT_EQ(AiMission::GetCurrent(), made);
    }
}

// A row makes whatever its class's owner registered: a script that lands takes its maps.
TEST_F(ScriptFrameworkSelectors, ARowMakesTheClassItsOwnerRegistered) {
    // ArrayScript is registered first, and MultGMission's create function is then replaced, so the
    // rows that name MultGMission now make an ArrayScript.
    content::ArrayScript_Register();
    Registration_SetCreate("MultGMission", []() -> sObject* { return new ArrayScript; });
    // The names are copied into strings before the flag game is installed again, so the checks
    // read the results from before the restore.
    const std::string byName = MadeClass(AiMission_CreateByName("multGame"));
    const std::string forMap = MadeClass(AiMission_CreateForMap("multGame1"));
    Missions_InstallFlagGame();  // the table outlives the test: the script's own goes back
    EXPECT_EQ(byName, "ArrayScript");
    // "multGame1" is checked against the stem by its first 8 characters, "multGame", so it finds
    // the same row as the name.
    EXPECT_EQ(forMap, "ArrayScript") << "the stem's 8 characters match";
}

// ---- the frame and the end ------------------------------------------------------------------

// Makes "arrays" names go to the test script.
class ArraySelector : public AiMissionSelector {
public:
    // A selector for the name "arrays" that makes an ArrayScript. The fixture holds one as a
    // member, so it exists before SetUp asks for "arrays".
    ArraySelector() : AiMissionSelector("arrays") {}
    AiMission* Create() const override { return new ArrayScript; }
};

class ScriptFrameworkEnding : public ::testing::Test {
protected:
    // The game is set running with the clock paused at 100 s. The script is made by name, and one
    // event process is attached to it with a null owner.
    void SetUp() override {
        Registration_Init();
        Ai_InstallSeam();
        content::ArrayScript_Register();
        Game_SetState(kStateRun);
        Clock_RestorePaused(100.0f);
        script_ = dynamic_cast<ArrayScript*>(AiMission_CreateByName("arrays"));
        ASSERT_NE(script_, nullptr);
        event_ = new ArrayEvent;
        // The event is attached before the first Execute, so that call already sees one event run.
        event_->Attach(script_, nullptr);
    }
    void TearDown() override { Mission_Reset(); }

    ArraySelector selector_;
    ArrayScript* script_ = nullptr;
    ArrayEvent* event_ = nullptr;
};

TEST_F(ScriptFrameworkEnding, TheBaseStepRunsFirstAndTheScriptsStepNotInTheFrameTheEndIsSet) {
    script_->Execute();
    EXPECT_EQ(script_->steps, 1);
    EXPECT_EQ(script_->eventsSeen, 1) << "the event process ran before the script's step";

    // The failure time is 5 s after the current time, 100 + 5 = 105 s. At 100 s the mission is
    // marked ended but has not yet reached its end.
    FailMission(Clock_GetTime() + 5.0f, nullptr);
    script_->Execute();  // ended, not yet torn down: everything runs
    EXPECT_EQ(script_->steps, 2);
    EXPECT_EQ(event_->count, 2);
    EXPECT_EQ(Game_GetState(), kStateRun);

    // At 105.5 s the end time of 105 s has passed. This Execute moves the game to the failed state
    // and skips the script's step and the event. Later calls skip them too, so steps stays 2.
    Clock_RestorePaused(105.5f);
    script_->Execute();
    EXPECT_EQ(Game_GetState(), kStateFailed);
    // A null debriefing name is reported as "nofile".
    EXPECT_STREQ(Mission_DebriefName(), "nofile") << "a null debriefing name";
    EXPECT_EQ(script_->steps, 2) << "the script's step does not run in the end frame";
    EXPECT_EQ(event_->count, 2);
    script_->Execute();
    EXPECT_EQ(script_->steps, 2);
}

TEST_F(ScriptFrameworkEnding, AWonMissionShowsItsDebriefing) {
    // The win falls at 100 + 10 = 110 s, and 110.5 s is past it. The very first Execute is the end
    // frame, so the script's step never runs and steps stays 0.
    SucceedMission(Clock_GetTime() + 10.0f, "misn01w1.des");
    Clock_RestorePaused(110.5f);
    script_->Execute();
    EXPECT_EQ(Game_GetState(), kStateWon);
    EXPECT_STREQ(Mission_DebriefName(), "misn01w1.des");
    EXPECT_EQ(script_->steps, 0);
}

// ---- the services table -----------------------------------------------------------------------

// The cockpit and the audio fill the scripts' services table as they install.
TEST(ScriptFrameworkServices, TheOwnersInstallersFillTheTable) {
    MissionServices& s = Mission_Services();
    // Before any owner installs, the table's camera restore already returns nonzero.
    EXPECT_NE(s.cameraRestore(), 0) << "the stand-in answers quietly";
    Camera_InstallSeam();
    Hud_InstallSeam();
    Audio_InstallSeam();

    // A save takes one level off the camera stack. One restore then succeeds, and a second finds
    // nothing saved and returns 0.
    const int depth = Camera_StackDepth();
    EXPECT_NE(s.cameraSave(), 0);
    EXPECT_EQ(Camera_StackDepth(), depth - 1);
    EXPECT_NE(s.cameraRestore(), 0);
    EXPECT_EQ(s.cameraRestore(), 0) << "nothing saved any more";

    MissionTimer& timer = MissionTimer_Instance();
    // Starting the timer with 30, 300 and 240 sets the timer to 30 and activates it, with
    // countdown 0. Stop, hide and show each flip a single flag.
    s.timerStartUp(30, 300, 240);
    EXPECT_EQ(timer.timer, 30);
    EXPECT_EQ(timer.countdown, 0) << "it counts up";
    EXPECT_EQ(timer.active, 1);
    s.timerStop();
    EXPECT_EQ(timer.active, 0);
    s.timerHide();
    EXPECT_EQ(timer.show, 0);
    s.timerShow();
    EXPECT_EQ(timer.show, 1);

    // A temporary file receives the audio queue; a file position past 0 shows that bytes were
    // written.
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(s.audioQueueSave(file));
    EXPECT_GT(std::ftell(file), 0L) << "the audio queue wrote its fields";
    std::fclose(file);
}

// ---- the state arrays over the sample world ---------------------------------------------------

class ScriptFrameworkArrays : public ScriptWorldTest {
protected:
    void SetUp() override {
        OpenWorld();
        if (HasFatalFailure()) return;
        std::string error;
        // The world is reset before arrays.qmn is written, so each test loads from the same start.
        world_->Reset();
        ASSERT_TRUE(content::WriteArrayScriptMission("fight.qmn", Path("arrays.qmn"), &error)) << error;
    }
    void TearDown() override { CloseWorld(); }

    static ArrayScript* Script() { return dynamic_cast<ArrayScript*>(AiMission::GetCurrent()); }
    // Every array holds its default after a load, except floats[1] at 40 and ints[0] at 1. Per the
    // message below, floats[1] is set by the script's own set-up after the defaults.
    static void ExpectDefaultsAndSetup(const ArrayScript& s) {
        for (bool flag : s.flags) EXPECT_FALSE(flag);
        EXPECT_FLOAT_EQ(s.floats[0], 99999.0f);
        EXPECT_FLOAT_EQ(s.floats[1], 40.0f) << "the script's own set-up after the defaults";
        EXPECT_FLOAT_EQ(s.floats[2], 99999.0f);
        for (uint32_t handle : s.handles) EXPECT_EQ(handle, 0u);
        for (AiPath* path : s.paths) EXPECT_EQ(path, nullptr);
        EXPECT_EQ(s.ints[0], 1);
        EXPECT_EQ(s.ints[1], 0);
    }
};

TEST_F(ScriptFrameworkArrays, AMissionFileCarriesOnlyTheBaseSectionAndLoadsTheDefaultsBeforeTheScriptsSetUp) {
    ASSERT_TRUE(Load(Path("arrays.qmn"))) << LastBox();
    ASSERT_NE(Script(), nullptr);
    ExpectDefaultsAndSetup(*Script());

    // Whatever the script holds, a mission file gets none of it.
    ArrayScript& s = *Script();
    s.flags[2] = true;
    s.floats[0] = 5.0f;
    s.ints[1] = 9;
    s.paths[0] = AiPath_Find("edge_path");
    // Each save here writes a mission file (second argument true), in text and in binary form.
    // Neither form may contain the flag or path array fields that the script was given above.
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        const std::string text = Save(binary ? "again.bin.qmn" : "again.qmn", true, binary);
        EXPECT_EQ(text.find("b_array"), std::string::npos);
        EXPECT_EQ(text.find("p_array"), std::string::npos);
        // The text form uses CRLF line endings, and the mission's sObject field follows its name
        // line.
        if (!binary) { EXPECT_NE(text.find("name = ArrayScript\r\nsObject = "), std::string::npos); }
        if (!binary) { EXPECT_NE(text.find("\r\n[AiMission]\r\n"), std::string::npos); }
    }
    // Loading the binary mission file restores the defaults, not the values the script held before
    // the save.
    ASSERT_TRUE(Load(Path("again.bin.qmn"))) << LastBox();
    ASSERT_NE(Script(), nullptr);
    ExpectDefaultsAndSetup(*Script());
}

TEST_F(ScriptFrameworkArrays, ASavedGameCarriesTheArraysAndComesBackWithLiveObjectsAndPaths) {
    // 12345 is not the handle of any object, so the fix-up pass would clear it anywhere except the
    // voice slot.
    constexpr uint32_t kVoiceId = 12345;  // names no object: a fix-up would clear it
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        ASSERT_TRUE(Load(Path("arrays.qmn"))) << LastBox();
        ArrayScript* s = Script();
        ASSERT_NE(s, nullptr);
        std::vector<GameObject*> objects = GameObject_List();
        ASSERT_GE(objects.size(), 3u);
        // objects[1] stays alive through the save, and objects[2] is torn down just before it.
        GameObject* kept = objects[1];
        GameObject* gone = objects[2];
        const std::string keptClass = kept->objClass->defName;
        const Vector keptAt = kept->GetPosition();
        AiPath* edge = AiPath_Find("edge_path");
        ASSERT_NE(edge, nullptr);
        const size_t edgePoints = edge->points.size();

        s->flags[0] = s->flags[3] = true;
        s->floats[0] = 12.5f;
        s->floats[2] = 1400.0f;
        s->handles[0] = kept->GetObjHandle();
        s->handles[1] = gone->GetObjHandle();
        s->handles[ArrayScript::kVoiceSlot] = kVoiceId;
        s->paths[0] = edge;
        s->ints[0] = 4;
        s->ints[1] = -7;
        auto* event = new ArrayEvent;
        event->Attach(s, nullptr);
        event->count = 5;
        gone->TearDown();  // destroyed before the save: its handle names nothing in the file

        // The second argument false writes a saved game, which carries the arrays, as against the
        // mission files above.
        const std::string saved = Save(binary ? "arrays.bin.sav" : "arrays.sav", false, binary);
        if (!binary) {
            // The arrays in their order, one pointer field per path, then the base section.
            const char* order[] = {"name = ArrayScript\r\n", "b_array [4] =\r\n", "f_array [3] =\r\n",
                                   "h_array [4] =\r\n",      "p_array = ",         "p_array = ",
                                   "i_array [2] =\r\n",      "[AiMission]\r\n",    "name = ArrayEvent\r\n"};
            // Each search starts one character past the previous match. The field names must
            // therefore appear in this order, and the two "p_array = " entries, one per path slot,
            // must be distinct occurrences.
            size_t at = 0;
            for (const char* field : order) {
                const size_t next = saved.find(field, at);
                ASSERT_NE(next, std::string::npos) << field << " after offset " << at;
                at = next + 1;
            }
        }

        ASSERT_TRUE(Load(Path(binary ? "arrays.bin.sav" : "arrays.sav"))) << LastBox();
        s = Script();
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->flags[0]);
        EXPECT_FALSE(s->flags[1]);
        EXPECT_FALSE(s->flags[2]);
        EXPECT_TRUE(s->flags[3]);
        EXPECT_FLOAT_EQ(s->floats[0], 12.5f);
        EXPECT_FLOAT_EQ(s->floats[1], 40.0f);
        EXPECT_FLOAT_EQ(s->floats[2], 1400.0f);
        EXPECT_EQ(s->ints[0], 4);
        EXPECT_EQ(s->ints[1], -7);
        // The kept object is identified after the load by its class name and its x and z position.
        GameObject* back = GameObject::FromHandle(s->handles[0]);
        ASSERT_NE(back, nullptr) << "a live object's handle comes back as its object";
        EXPECT_EQ(std::string(back->objClass->defName), keptClass);
        EXPECT_FLOAT_EQ(back->GetPosition().x, keptAt.x);
        EXPECT_FLOAT_EQ(back->GetPosition().z, keptAt.z);
        // The torn-down object and the never-set slot both read 0. The voice slot keeps 12345
        // because that slot is marked.
        EXPECT_EQ(s->handles[1], 0u) << "a destroyed object's handle comes back 0";
        EXPECT_EQ(s->handles[2], 0u);
        EXPECT_EQ(s->handles[ArrayScript::kVoiceSlot], kVoiceId) << "a marked slot keeps its value";
        // The path is the loaded one, alive (under the address sanitizer a dangling one fails here).
        ASSERT_NE(s->paths[0], nullptr);
        EXPECT_EQ(s->paths[0], AiPath_Find("edge_path"));
        EXPECT_EQ(s->paths[0]->points.size(), edgePoints);
        EXPECT_EQ(s->paths[1], nullptr);
        // The event process came back by its factory name, the mission's and nobody's.
        ArrayEvent* loadedEvent = nullptr;
        // The processes are scanned for the ArrayEvent; if there are several, the last one found
        // is kept.
        for (AiProcess* process : s->processes)
            if (auto* e = dynamic_cast<ArrayEvent*>(process)) loadedEvent = e;
        ASSERT_NE(loadedEvent, nullptr);
        EXPECT_EQ(loadedEvent->count, 5);
        EXPECT_EQ(loadedEvent->fMission, s);
        EXPECT_EQ(loadedEvent->fOwner, nullptr);
    }
}

// A saved game cut between the paths and the counters is refused: the path field read so far
// is taken back and nothing is left.
TEST_F(ScriptFrameworkArrays, ASavedGameCutInsideTheArraysIsRefused) {
    // The text save is cut just before the counter array, so the file ends after the path fields.
    // The failed load must leave no objects and an empty fix-up queue.
    ASSERT_TRUE(Load(Path("arrays.qmn"))) << LastBox();
    Script()->paths[0] = AiPath_Find("edge_path");
    std::string saved = Save("whole.sav", false, false);
    const size_t at = saved.find("i_array [2] =");
    ASSERT_NE(at, std::string::npos);
    saved.resize(at);
    std::ofstream(Path("cut.sav"), std::ios::binary) << saved;
    EXPECT_FALSE(Load(Path("cut.sav")));
    EXPECT_TRUE(GameObject_List().empty());
    EXPECT_EQ(Field_FixupQueueSize(), 0u);
}

TEST_F(ScriptFrameworkArrays, TheInstantActionScriptStillRoundTrips) {
    // The map is first loaded under ArrayScript; its text is then reread and only the class name
    // is changed to Inst4XMission.
    ASSERT_TRUE(Load(Path("arrays.qmn"))) << LastBox();
    // The same map under the instant-action script.
    std::string mission = ScriptWorld_ReadAll(Path("arrays.qmn"));
    const size_t at = mission.find("name = ArrayScript\r\n");
    ASSERT_NE(at, std::string::npos);
    mission.replace(at, std::strlen("name = ArrayScript"), "name = Inst4XMission");
    std::ofstream(Path("usrmsn.qmn"), std::ios::binary) << mission;
    ASSERT_TRUE(Load(Path("usrmsn.qmn"))) << LastBox();
    auto* inst = dynamic_cast<Inst4XMission*>(AiMission::GetCurrent());
    ASSERT_NE(inst, nullptr);
    // A freshly loaded mission file has firstFrame set and a time limit of 0. The test changes
    // three fields and checks that each comes back from a saved game.
    EXPECT_TRUE(inst->firstFrame) << "a mission file starts before the first frame";
    EXPECT_FLOAT_EQ(inst->timeLimit, 0.0f);
    inst->firstFrame = false;
    inst->timerStarted = true;
    inst->timeLimit = 300.0f;
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        const std::string saved = Save("usrmsn.sav", false, binary);
        if (!binary) {
            // The text form holds three flags, then two floats, and no path field, because this
            // script has no paths.
            EXPECT_NE(saved.find("b_array [3] =\r\nfalse\r\nfalse\r\ntrue\r\nf_array [2] =\r\n"), std::string::npos);
            EXPECT_EQ(saved.find("p_array"), std::string::npos) << "no paths, no pointer field";
        }
        ASSERT_TRUE(Load(Path("usrmsn.sav"))) << LastBox();
        inst = dynamic_cast<Inst4XMission*>(AiMission::GetCurrent());
        ASSERT_NE(inst, nullptr);
        // The loaded game must keep firstFrame false and ended false, not reset them as a new
        // mission file would.
        EXPECT_FALSE(inst->firstFrame);
        EXPECT_FALSE(inst->ended);
        EXPECT_TRUE(inst->timerStarted);
        EXPECT_FLOAT_EQ(inst->timeLimit, 300.0f);
    }
}

}  // namespace
