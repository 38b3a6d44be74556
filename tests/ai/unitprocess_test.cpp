/*
 * Exercises the unit AI process, which turns a craft's pending command into a state and a task one
 * Execute step at a time. Each test builds crafts through the fixture, sets a command or a state
 * on the unit, runs one or more steps, and then checks the state, the task kind, whether the
 * command was cleared, and the voice replies recorded by Said(). Later tests cover the rules that
 * hold back replies in UnitProcess_Say, the debug dump, and saving and loading through the field
 * stream. For a load, pointer fix-ups must be registered and resolved between Load and PostLoad.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ai/aipath.h"
#include "ai/attacktask.h"
#include "ai/gototask.h"
#include "ai/rescuetask.h"
#include "ai/unittask.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/savegame.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "core/seams/audio.h"
#include "process_fixture.h"
#include "support/field_stream.h"

namespace {

// Every test gets a fresh craft class, the unit under test on team 1, and a user craft on the same
// team 500 m off on both ground axes. Several reply rules depend on that user craft being present.
class UnitProcessTest : public ProcessFixture {
public:
    void SetUp() override {
        ProcessFixture::SetUp();
        cls_ = &NewCraftClass();
        unit_ = NewCraft(*cls_, 1);
        // The final true makes this the user craft; the replies test rebuilds it whenever a case
        // has made the game forget it.
        user_ = NewCraft(*cls_, 1, Vector{500.0f, 0.0f, 500.0f}, true);
    }
    using ProcessFixture::NewCraftClass;
    CraftClass* cls_ = nullptr;
    Craft* unit_ = nullptr;
    Craft* user_ = nullptr;
};

// Gives a distinct pointer for each index, which the tests compare only by identity against where
// fields; n must stay below 8.
AiPath* FakePath(int n) {
    static int paths[8];
    return reinterpret_cast<AiPath*>(&paths[n]);
}

// One step with a pending command of each code: the state it leads to, the reply said, and
// whether the command was taken (pending emptied, current = the code).
TEST_F(UnitProcessTest, EveryCommandCodeHasItsBaseReaction) {
    // A new unit's first step leaves the "transition" it starts in: keep that reply out.
    SaveGame_Globals().loadFinishedTime = 0.0f;
    struct Case {
        int32_t code;
        int32_t state;
        const char* said;  // "" for none
        bool taken;
    } cases[] = {
        {0, kUStateWait, "", false},       {1, kUStateWait, "v00", false},     {2, kUStateWait, "v21", true},
        {3, kUStateGoto, "v10", true},     {4, kUStateAttack, "v14", true},    {5, kUStateFollow, "v12", true},
        {6, kUStateWait, "", true},        {7, kUStateSubAttack, "v21", true}, {8, kUStateWait, "", true},
        {9, kUStateWait, "", true},        {10, kUStateRepair, "v15", true},   {11, kUStateReload, "v16", true},
        {12, kUStateWait, "", true},       {13, kUStateWait, "", true},        {14, kUStateWait, "", true},
        {15, kUStateDefend, "v12", true},  {16, kUStateWait, "", true},        {17, kUStateRescue, "v17", true},
        {18, kUStateRecycle, "v18", true}, {19, kUStateWait, "", true},        {20, kUStateWait, "", true},
        {21, kUStateWait, "", true},       {22, kUStatePatrol, "v10", true},   {23, kUStateStage, "v10", true},
        {24, kUStateWait, "", true},       {25, kUStateWait, "", true},        {26, kUStateWait, "", true},
        {27, kUStateWait, "", true},       {-1, kUStateWait, "", true},
    };
    // A go, an attack or a follow with nothing to head for is over in its first step: the go
    // has a route far off, the others a craft there.
    Craft* far = NewCraft(*cls_, 2, Vector{400.0f, 0.0f, -400.0f});
    auto* route = new AiPath("road", 0);
    route->points = {{0, 0}, {400, -400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        UnitProcess_ResetSay();
        Said().clear();
        unit_->ClearCommand();
        TestUnit process(nullptr, unit_);
        // The current command is zeroed as well, so the check at the end shows only what this one
        // step made current.
        unit_->curCmd.what = 0;
        // SetCommand fills the pending slot (nextCmd); the step is expected to consume it whatever
        // the code.
        unit_->SetCommand(c.code);
        if (c.code == kCmdCodeGo) unit_->nextCmd.where = route;
        if (c.code == kCmdCodeAttack || c.code == kCmdCodeFollow) unit_->nextCmd.who = far->GetObjHandle();
        process.Execute();
        EXPECT_EQ(process.curState, c.state);
        // Only the first reply counts; a case with no reply compares against an empty string.
        EXPECT_EQ(Said().empty() ? std::string() : Said().front(), c.said);
        EXPECT_EQ(unit_->nextCmd.what, 0) << "the pending command is always used up";
        // STOP's WAIT clears the command it took; so do a pick-up of an undeployed unit and a
        // recycle without a drop-off, in their first step.
        const bool cleared = c.code == 2 || c.code == 7 || c.code == 18;
        // Worked: code 4 is taken and not cleared, so current is 4; code 1 is not taken and code
        // 18 is cleared, so both expect 0.
        const int32_t current = cleared || !c.taken ? 0 : c.code;
        EXPECT_EQ(unit_->curCmd.what, current);
        Said().clear();
    }
}

// Select only answers: the reply depends on the state, and for Goto on the deploy state, while
// nextState and the current command stay as they were. User1 shares Attack's reply.
TEST_F(UnitProcessTest, SelectRepliesByStateAndKeepsTheCurrentCommand) {
    struct Case {
        int32_t state;
        int32_t deploy;
        const char* said;
    } cases[] = {{kUStateWait, 0, "v00"},   {kUStateGoto, 0, "v01"},   {kUStateFollow, 0, "v02"},
                 {kUStateAttack, 0, "v03"}, {kUStateUser1, 0, "v03"},  {kUStateDefend, 0, "v09"},
                 {kUStateGoto, 1, "v06"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        UnitProcess_ResetSay();
        Said().clear();
        TestUnit process(nullptr, unit_);
        process.curState = c.state;
        // nextState starts at 0 so any state switch asked for by Select would show.
        process.nextState = 0;
        unit_->deployState = c.deploy;
        // A current command that Select must leave alone, so an overwrite would be caught.
        unit_->curCmd.what = kCmdCodeFollow;
        unit_->SetCommand(kCmdCodeSelect);
        EXPECT_FALSE(process.ProcessCommand(kCmdCodeSelect));
        EXPECT_EQ(process.nextState, 0);
        EXPECT_EQ(unit_->nextCmd.what, 0);
        EXPECT_EQ(unit_->curCmd.what, kCmdCodeFollow);
        ASSERT_EQ(Said().size(), 1u);
        EXPECT_EQ(Said()[0], c.said);
        unit_->deployState = 0;
        unit_->curCmd.what = 0;
    }
}

// UpdateFromCommand copies where and who from the current command only into states that use them,
// sets release to the opposite of taking where, and always clears saveState and saveWho. For Goto,
// param 1 gives exact and param 2 does not.
TEST_F(UnitProcessTest, UpdateFromCommandCopiesWhatEachStateUses) {
    struct Case {
        int32_t state;
        bool takesWhere, takesWho;
        int32_t param;
        bool exact;
    } cases[] = {{kUStateGoto, true, true, 1, true},     {kUStateGoto, true, true, 2, false},
                 {kUStatePatrol, true, false, 0, true},  {kUStateStage, true, true, 5, true},
                 {kUStateAttack, false, true, 0, true},  {kUStateFollow, false, true, 0, true},
                 {kUStateDefend, false, true, 0, true},  {kUStateRescue, false, true, 0, true},
                 {kUStateWait, false, false, 0, true},   {kUStateRepair, false, false, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " param " << c.param);
        TestUnit process(nullptr, unit_);
        // Every seed differs from the command's values (who 99, where FakePath(2)), so a copy, or
        // its absence, shows in the checks.
        process.release = true;
        process.saveState = kUStateDefend;
        process.saveWho = 77;
        process.whoHandle = 5;
        process.where = FakePath(1);
        unit_->curCmd = AiCmdInfo{0, kCmdCodeGo, 99, FakePath(2), 0.0f, c.param};
        process.nextState = c.state;
        process.UpdateFromCommand();
        EXPECT_EQ(process.where, c.takesWhere ? FakePath(2) : FakePath(1));
        EXPECT_EQ(process.whoHandle, c.takesWho ? 99u : 5u);
        EXPECT_EQ(process.exact, c.exact);
        EXPECT_EQ(process.release, !c.takesWhere);
        EXPECT_EQ(process.saveState, 0);
        EXPECT_EQ(process.saveWho, 0u);
        // Reset the shared unit and the process's pointers before the next case.
        unit_->curCmd = AiCmdInfo{};
        process.where = nullptr;
        process.release = false;
    }
}

// WAIT coasts only when upward speed is above 10: exactly 10.0 and -30 both sit, so the test is
// strictly greater-than.
TEST_F(UnitProcessTest, WaitCoastsWhileRisingFastElseSitsAndAlwaysHasATask) {
    // Driving ahead: a sitting unit brakes, a coasting one lets go of the throttle.
    for (float vy : {10.5f, 10.0f, -30.0f}) {
        SCOPED_TRACE(vy);
        unit_->SetVelocity(Vector{0.0f, vy, 10.0f});
        // Throttle starts at 0.5 so that both the sit's -1 and the coast's 0 prove the new task
        // has already stepped.
        unit_->controls.throttle = 0.5f;
        TestUnit process(nullptr, unit_);
        process.Execute();
        EXPECT_EQ(KindOf(process.task), vy > 10.0f ? "CoastTask" : "SitTask");
        EXPECT_FLOAT_EQ(unit_->controls.throttle, vy > 10.0f ? 0.0f : -1.0f) << "the task has had its step";
    }
    // A WAIT whose task went (another holder ended it, or a load dropped it) sits again.
    unit_->SetVelocity(Vector{0.0f, 0.0f, 10.0f});
    TestUnit process(nullptr, unit_);
    process.Execute();
    // Ending the task from outside leaves WAIT with no task; the next step must make a new sit.
    UnitAi_EndTask(process.task);
    unit_->controls.throttle = 0.5f;
    process.Execute();
    EXPECT_EQ(process.curState, kUStateWait);
    EXPECT_EQ(KindOf(process.task), "SitTask");
    EXPECT_FLOAT_EQ(unit_->controls.throttle, -1.0f);
}

TEST_F(UnitProcessTest, GotoFinishesIntoWaitAndClearsItsCommand) {
    TestUnit process(nullptr, unit_);
    // Nonzero controls show that entering GOTO zeroes steering and pitch.
    unit_->controls.steering = 0.7f;
    unit_->controls.pitch = -0.3f;
    // The first step ends the transition a new process starts in, so the command below is seen in
    // a plain WAIT.
    process.Execute();
    auto* route = new AiPath("road", 0);
    route->points = {{0, 0}, {300, 300}};
    unit_->nextCmd = AiCmdInfo{0, kCmdCodeGo, 0, route, 0.0f, 0};
    process.Execute();
    EXPECT_EQ(process.curState, kUStateGoto);
    EXPECT_EQ(unit_->controls.steering, 0.0f);
    EXPECT_EQ(unit_->controls.pitch, 0.0f);
    auto* go = dynamic_cast<GotoTask*>(process.task);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->path, route);
    EXPECT_TRUE(go->exact);
    EXPECT_TRUE(Stepped(go));
    EXPECT_TRUE(OnlyTaskListed(go)) << "WAIT's task goes with WAIT";
    // While the drive is unfinished, later steps keep the same task.
    process.Execute();
    EXPECT_EQ(process.task, go);
    // Forcing done stands for arrival; GOTO then asks for WAIT, and the switch happens on the
    // following step.
    go->curState = kTaskDone;  // arrived
    process.Execute();
    EXPECT_EQ(process.nextState, kUStateWait);
    EXPECT_EQ(unit_->curCmd.what, 0);
    process.Execute();
    EXPECT_EQ(process.curState, kUStateWait);
    EXPECT_EQ(KindOf(process.task), "SitTask");
    EXPECT_TRUE(OnlyTaskListed(process.task)) << "the drive went with GOTO";
    EXPECT_EQ(AiPath_Find("road"), route) << "the order's route stays";
}

// Going to an object chooses its task by the target's class: pickUp gets a GoGet, while pod and a
// plain craft get a GotoTask aimed at them.
TEST_F(UnitProcessTest, GotoAnObjectFetchesPickUpsButDrivesToCameraPods) {
    GameObjectClass& pickUp = NewClass();
    pickUp.category = kCategoryPowerUp;
    pickUp.signature = Signature("RKIT");
    GameObjectClass& pod = NewClass();
    pod.category = kCategoryPowerUp;
    pod.signature = Signature("CPOD");
    struct Case {
        GameObjectClass* cls;
        const char* kind;
    } cases[] = {{&pickUp, "GoGet"}, {&pod, "GotoTask"}, {cls_, "GotoTask"}};
    for (const Case& c : cases) {
        GameObject* target = Build(*c.cls);
        target->pos = Vector{300.0f, 0.0f, 100.0f};
        TestUnit process(nullptr, unit_);
        // Let the first step pass the transition before the command arrives.
        process.Execute();
        unit_->SetCommandObject(kCmdCodeGo, target);
        process.Execute();
        EXPECT_EQ(KindOf(process.task), c.kind);
        EXPECT_EQ(TargetOf(process.task), target);
    }
}

TEST_F(UnitProcessTest, StageWaitsForItsTimeThenOrdersTheAttack) {
    Craft* enemy = NewCraft(*cls_, 2);
    TestUnit process(nullptr, unit_);
    // The 5.0 in the command is the time STAGE waits for; who is the enemy to attack afterwards.
    unit_->nextCmd = AiCmdInfo{0, kCmdCodeStage, enemy->GetObjHandle(), nullptr, 5.0f, 0};
    process.Execute();
    EXPECT_EQ(process.curState, kUStateStage);
    auto* go = dynamic_cast<GotoTask*>(process.task);
    ASSERT_NE(go, nullptr);
    EXPECT_TRUE(go->exact) << "every unit goes all the way to the staging point";
    EXPECT_TRUE(Stepped(go));
    // Once the clock reaches 5 s, STAGE hands over by queueing an attack as the pending command,
    // not by switching to ATTACK itself.
    Clock_SetTime(5.0f);
    process.Execute();
    EXPECT_EQ(process.nextState, kUStateWait);
    EXPECT_EQ(unit_->nextCmd.what, kCmdCodeAttack);
    EXPECT_EQ(unit_->nextCmd.who, enemy->GetObjHandle());
}

// RESCUE falls back to WAIT on the first step after its target is deleted.
TEST_F(UnitProcessTest, RescueOfAGoneObjectWaits) {
    Craft* other = NewCraft(*cls_, 1);
    TestUnit process(nullptr, unit_);
    unit_->SetCommandObject(kCmdCodeRescue, other);
    process.Execute();
    EXPECT_EQ(process.curState, kUStateRescue);
    ASSERT_NE(dynamic_cast<RescueTask*>(process.task), nullptr);
    EXPECT_EQ(TargetOf(process.task), other);
    delete other;
    process.Execute();
    EXPECT_EQ(process.nextState, kUStateWait);
}

// The drop-off sits at (39, -39), about 55 m from the unit yet inside a square of half-side 40;
// moving to x = 41 puts it outside that square.
TEST_F(UnitProcessTest, RecycleHandsOverWithinTheSquareAroundTheDropOff) {
    // With no recycler at work, the team's silo is where scrap goes.
    CraftClass& siloClass = NewCraftClass();
    siloClass.signature = Signature("SILO");
    Craft* dropOff = NewCraft(siloClass, 1);
    for (float x : {39.0f, 41.0f}) {
        SCOPED_TRACE(x);
        unit_->recycleRequest = 0;
        dropOff->pos = Vector{x, 0.0f, -39.0f};  // a corner of the square, far outside a 40 m circle
        TestUnit process(nullptr, unit_);
        unit_->SetCommand(kCmdCodeRecycle);
        process.Execute();
        ASSERT_EQ(KindOf(process.task), "GotoTask");
        EXPECT_EQ(TargetOf(process.task), dropOff);
        // Forcing done ends the drive wherever the unit is, so only the square test decides the
        // hand-over.
        process.task->curState = kTaskDone;  // the drive ends here
        process.Execute();
        // The recycle request is raised only inside the square; either way the unit returns to
        // WAIT with no command.
        EXPECT_EQ(unit_->recycleRequest != 0, x < 40.0f);
        EXPECT_EQ(process.nextState, kUStateWait);
        EXPECT_EQ(unit_->curCmd.what, 0);
    }
}

// With no craft in the team slots used here, REPAIR goes straight back to WAIT. With both slots
// filled, it picks the nearer one (100 m against 300 m), takes it as who and moves on to DEFEND
// with a DefendTask on it.
TEST_F(UnitProcessTest, RepairGoesToTheNearestPadOrWaits) {
    TeamRecord* team = TeamRecord::Get(1);
    Craft* far = NewCraft(*cls_, 1, Vector{300.0f, 0.0f, 0.0f});
    Craft* near = NewCraft(*cls_, 1, Vector{100.0f, 0.0f, 0.0f});
    TestUnit process(nullptr, unit_);
    unit_->SetCommand(kCmdCodeGetRepair);
    process.Execute();
    EXPECT_EQ(process.curState, kUStateRepair);
    EXPECT_EQ(process.nextState, kUStateWait) << "no pad and no repairer";
    team->SetSlot(60, far);
    team->SetSlot(62, near);
    unit_->SetCommand(kCmdCodeGetRepair);
    process.Execute();
    EXPECT_EQ(process.curState, kUStateRepair);
    EXPECT_EQ(process.whoHandle, near->GetObjHandle());
    EXPECT_EQ(process.nextState, kUStateDefend);
    process.Execute();
    EXPECT_EQ(process.curState, kUStateDefend);
    ASSERT_NE(dynamic_cast<DefendTask*>(process.task), nullptr);
    EXPECT_EQ(TargetOf(process.task), near);
    // Empty the slots again so later tests do not find them.
    team->SetSlot(60, nullptr);
    team->SetSlot(62, nullptr);
}

// Deleting the process removes its task from the task list and detaches it from its owner craft.
TEST_F(UnitProcessTest, LeavingAStateDeletesItsTaskAndTheProcessLeavesItsOwner) {
    auto* process = new TestUnit(nullptr, unit_);
    process->Execute();
    ASSERT_EQ(KindOf(process->task), "SitTask");
    ASSERT_TRUE(OnlyTaskListed(process->task));
    EXPECT_EQ(unit_->aiProcess, process);
    delete process;
    EXPECT_TRUE(AiTasks().empty());
    EXPECT_EQ(unit_->aiProcess, nullptr);
}

// ---- voice replies ----

TEST_F(UnitProcessTest, VoiceRepliesAreHeldBackByTheRules) {
    // Each case arranges one condition, and the loop then undoes it. Indices 27 and -1 are out of
    // range, and 26 has no file. A pending order with priority blocks replies. A low index said
    // once is not said again. A high index waits a full second. Deploy replies wait 5 s after a
    // load: with the clock at 10, a load at 6 or 7.5 blocks them and a load at 5 allows them.
    struct Case {
        const char* why;
        int32_t index;
        bool said;
        void (*arrange)(UnitProcessTest*);
    } cases[] = {
        {"plain", 12, true, nullptr},
        {"index out of range", 27, false, nullptr},
        {"negative index", -1, false, nullptr},
        {"the last field has no file", 26, false, nullptr},
        {"other team", 12, false, [](UnitProcessTest* t) { t->unit_->team = 2; }},
        {"no user craft", 12, false, [](UnitProcessTest*) { GameObject_ForgetUser(); }},
        {"pending order with priority", 12, false,
         [](UnitProcessTest* t) { t->unit_->nextCmd = AiCmdInfo{1, kCmdCodeGo, 0, nullptr, 0.0f, 0}; }},
        {"pending order without priority", 12, true,
         [](UnitProcessTest* t) { t->unit_->nextCmd = AiCmdInfo{0, kCmdCodeGo, 0, nullptr, 0.0f, 0}; }},
        {"same low index again", 3, false, [](UnitProcessTest* t) { UnitProcess_Say(t->unit_, 3); }},
        {"same high index within a second", 12, false, [](UnitProcessTest* t) {
             // Said at 10.0 s, then tried again 0.9 s later.
             UnitProcess_Say(t->unit_, 12);
             Clock_SetTime(10.9f);
         }},
        {"same high index a second later", 12, true, [](UnitProcessTest* t) {
             // Exactly 1.0 s later is enough.
             UnitProcess_Say(t->unit_, 12);
             Clock_SetTime(11.0f);
         }},
        {"deployed soon after a load", kSayDeployed, false,
         [](UnitProcessTest*) { SaveGame_Globals().loadFinishedTime = 6.0f; }},
        {"deployed 5 s after a load", kSayDeployed, true,
         [](UnitProcessTest*) { SaveGame_Globals().loadFinishedTime = 5.0f; }},
        {"undeployed soon after the loader's own load", kSayUndeployed, false,
         [](UnitProcessTest*) { SaveGame_Globals().loadFinishedTime = 7.5f; }},
        {"message playing", 12, false,
         [](UnitProcessTest*) { Seam_Audio().audioMessagePlaying = [] { return true; }; }},
        {"scripted camera", 12, false,
         [](UnitProcessTest*) { UnitAi_Services().scriptedCameraActive = [] { return true; }; }},
        {"class without voices", 12, false, [](UnitProcessTest* t) { t->unit_->objClass = &t->NewCraftClass(1, false); }},
    };
    // Kept so that cases which replace the audio hooks can be undone.
    const AudioSeam audio = Seam_Audio();  // with the fixture's radio recorder
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        UnitProcess_ResetSay();
        // Every case starts from 10 s, the time the arrangements above measure against.
        Clock_SetTime(10.0f);
        // Kept so the voiceless-class case can be undone.
        GameObjectClass* cls = unit_->objClass;
        if (c.arrange) c.arrange(this);
        Said().clear();
        UnitProcess_Say(unit_, c.index);
        EXPECT_EQ(!Said().empty(), c.said);
        if (c.said) {
            char expected[8];
            // A reply's name is "v" and the two-digit index, so index 12 is expected as "v12".
            std::snprintf(expected, sizeof expected, "v%02d", c.index);
            EXPECT_EQ(Said().back(), expected);
        }
        // Undo whatever an arrangement may have changed, rebuilding the user craft if it was
        // forgotten.
        unit_->team = 1;
        unit_->objClass = cls;
        unit_->nextCmd = AiCmdInfo{};
        SaveGame_ResetGlobals();
        UnitAi_ResetServices();
        Seam_Audio() = audio;
        if (!GameObject_GetUser()) user_ = NewCraft(*cls_, 1, Vector{500.0f, 0.0f, 500.0f}, true);
    }
}

TEST_F(UnitProcessTest, LeavingATransitionSaysDeployedOrUndeployed) {
    TestUnit process(nullptr, unit_);
    process.Execute();  // starts in transition: the first step ends it
    Said().clear();
    UnitProcess_ResetSay();
    Clock_SetTime(20.0f);
    // Deploy state 1 keeps the unit in transition and says nothing. Reaching 2 says index 22; 3 is
    // silent; returning to 0 says index 23.
    unit_->deployState = 1;
    process.Execute();
    EXPECT_TRUE(Said().empty());
    EXPECT_TRUE(process.isInTransition);
    unit_->deployState = 2;
    process.Execute();
    ASSERT_EQ(Said().size(), 1u);
    EXPECT_EQ(Said()[0], "v22");
    unit_->deployState = 3;
    process.Execute();
    unit_->deployState = 0;
    process.Execute();
    ASSERT_EQ(Said().size(), 2u);
    EXPECT_EQ(Said()[1], "v23");
}

TEST_F(UnitProcessTest, DebugDumpNamesStatesAndPrintsOthersAsNumbers) {
    // Static so the capture-free lambda can append lines to it.
    static std::vector<std::string> lines;
    lines.clear();
    UnitAi_Services().debugPrint = [](const char* line) { lines.emplace_back(line); };
    TestUnit process(nullptr, unit_);
    // kUStateFree has no name (UnitState_Name(17) is null), so the dump prints it as a number,
    // like the unnamed saveState.
    process.curState = kUStateFree;
    process.saveState = 1234;
    unit_->controls.steering = 0.5f;
    unit_->controls.boost = 1;
    unit_->deployState = 2;
    process.DebugDump();
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[0], "UnitProcess");
    EXPECT_EQ(lines[1], "id(unit) seqno(" + std::to_string(unit_->seqNo) + ")");
    EXPECT_EQ(lines[3], "state(17)");
    EXPECT_EQ(lines[4], "saveState(1234)");
    EXPECT_EQ(lines[6], "deployed");
    EXPECT_EQ(lines[7], "steer(+0.50) braccel(+0.00)");
    EXPECT_EQ(lines[9], "turbo(on) jump(off)");
    EXPECT_EQ(lines[11], "who(none)");
    // Command names exist up to 26; 27 and -1 give null.
    EXPECT_STREQ(UnitCommand_Name(26), "LAY_MINES");
    EXPECT_EQ(UnitCommand_Name(27), nullptr);
    EXPECT_EQ(UnitCommand_Name(-1), nullptr);
    EXPECT_EQ(UnitState_Name(17), nullptr);
}

// ---- saving ----

TEST_F(UnitProcessTest, SaveAndLoadInBothFormsKeepTheFieldsAndDropExact) {
    Craft* target = NewCraft(*cls_, 2);
    // Lets the loader turn saved serials back into object handles for who and saveWho.
    Field_SetHandleFinder(GameObject_HandleForSerial);
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        TestCraftUnit saved(nullptr, unit_);
        saved.independence = 0;
        saved.curState = kUStateAttack;
        saved.nextState = kUStateFollow;
        saved.saveState = kUStateDefend;
        saved.saveWho = target->GetObjHandle();
        saved.whoHandle = target->GetObjHandle();
        saved.nextEnemyCheck = 12.5f;
        saved.release = true;
        saved.exact = true;
        saved.waitStart = 3.0f;
        saved.timeOut = 9.0f;
        saved.isFriend = false;
        saved.engageRange = 900.0f;
        saved.madTime = 4.0f;
        saved.attackUser = true;
        Field_ResetSaveIds();
        // The unit's save id is taken before saving, so the stream refers to the unit by it and
        // the same id can be mapped back below.
        const uint32_t meId = Field_SaveId(unit_);
        bool ok = false;
        const std::string bytes = CaptureFields(binary, [&](FILE* f) { return saved.Save(f); }, &ok);
        ASSERT_TRUE(ok);
        Field_ResetSaveIds();
        // Nothing to leave when the saved process is destroyed.
        saved.curState = kUStateNone;  // nothing to leave when it goes

        TestCraftUnit loaded;
        {
            FieldReadScope scope(bytes, binary);
            ASSERT_TRUE(loaded.Load());
            // The load must consume the whole stream.
            EXPECT_EQ(scope.Offset(), scope.Size());
        }
        // Map the saved id to the unit, and resolve so that me points at it before PostLoad.
        Field_RegisterPointer(meId, unit_, FixupKind::Object);
        Field_ResolvePointers();
        // PostLoad sets the owner from me and copies independence to it.
        ASSERT_TRUE(loaded.PostLoad());
        EXPECT_EQ(loaded.me, unit_);
        EXPECT_EQ(loaded.fOwner, unit_);
        EXPECT_EQ(loaded.independence, 0);
        EXPECT_EQ(unit_->independence, 0) << "copied to the owner";
        EXPECT_EQ(loaded.curState, kUStateAttack);
        EXPECT_EQ(loaded.nextState, kUStateFollow);
        EXPECT_EQ(loaded.saveState, kUStateDefend);
        EXPECT_EQ(loaded.saveWho, target->GetObjHandle());
        EXPECT_EQ(loaded.whoHandle, target->GetObjHandle());
        EXPECT_EQ(loaded.nextEnemyCheck, 12.5f);
        EXPECT_TRUE(loaded.release);
        EXPECT_FALSE(loaded.exact) << "a loaded unit never arrives exactly";
        EXPECT_EQ(loaded.waitStart, 3.0f);
        EXPECT_EQ(loaded.timeOut, 9.0f);
        EXPECT_FALSE(loaded.isFriend);
        EXPECT_EQ(loaded.engageRange, 900.0f);
        EXPECT_EQ(loaded.madTime, 4.0f);
        EXPECT_TRUE(loaded.attackUser);
        // The loaded copy is left in no state and with no owner, so its destruction touches
        // nothing. The saved one is made the unit's process again, and independence goes back to
        // 1.
        loaded.curState = kUStateNone;
        loaded.fOwner = nullptr;  // the saved one stays the owner's process
        unit_->SetAiProcess(&saved);
        unit_->independence = 1;
    }
}

TEST_F(UnitProcessTest, ASaveCutShortFailsTheLoad) {
    TestUnit saved(nullptr, unit_);
    const std::string bytes = CaptureFields(true, [&](FILE* f) { return saved.Save(f); });
    // Cuts at the start, early, in the middle and one byte short all have to fail the load.
    for (size_t cut : {size_t{0}, size_t{10}, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        TestUnit loaded;
        {
            FieldReadScope scope(bytes.substr(0, cut), true);
            EXPECT_FALSE(loaded.Load());
        }
        // Throw away the fix-ups and any fields the partial load may have set, so destruction
        // touches nothing.
        Field_ClearUnresolved();
        Field_DiscardFixups();
        loaded.me = nullptr;
        loaded.task = nullptr;
        loaded.where = nullptr;
        loaded.fOwner = nullptr;
        loaded.curState = kUStateNone;
    }
    // Clear the save ids for the tests that follow.
    Field_ResetSaveIds();
}

}  // namespace

namespace {

// A damaged saved game can name anything it registered (here another process) as the unit or
// its owner: the fix-up refuses the load, the field is cleared and the process drives nothing.
TEST_F(UnitProcessTest, ALoadedUnitNamingSomethingElseDrivesNothing) {
    // A process with no unit, registered below under the unit's id to give it the wrong kind.
    TestUnit stranger(nullptr, nullptr);
    TestUnit saved(nullptr, unit_);
    Field_ResetSaveIds();
    const uint32_t unitId = Field_SaveId(unit_);
    const std::string bytes = CaptureFields(false, [&](FILE* f) { return saved.Save(f); });
    Field_ResetSaveIds();
    TestUnit loaded;
    // The section name appears in the error message checked below.
    Field_SetFixupSection("mission");
    {
        FieldReadScope scope(bytes, false);
        ASSERT_TRUE(loaded.Load());
    }
    Field_RegisterPointer(unitId, &stranger, FixupKind::Process);  // the file's unit id now names a process
    // Resolving refuses a process where an object is needed and reports the section, class and
    // field.
    EXPECT_FALSE(Field_ResolvePointers());
    EXPECT_NE(Field_FixupError().find("mission section, UnitProcess me names an AI process where a game object"),
              std::string::npos)
        << Field_FixupError();
    Field_ClearUnresolved();
    Field_DiscardFixups();
    // The rejected field stays empty, and PostLoad still succeeds with no unit and no owner.
    EXPECT_EQ(loaded.me, nullptr);
    EXPECT_TRUE(loaded.PostLoad());
    EXPECT_EQ(loaded.me, nullptr);
    EXPECT_EQ(loaded.fOwner, nullptr);
    loaded.Execute();  // nothing to drive, nothing touched
    // The unit keeps its independence of 1, since the loaded process never reached it.
    EXPECT_EQ(unit_->independence, 1);
}

}  // namespace
