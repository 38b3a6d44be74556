/*
 * Drives the scavenger's AI process and its gathering task through orders, replies, scrap
 * searches, deliveries, stuck escapes and save/load, checking states, sounds and claims after each
 * step. The fixture swaps audio playback for a recorder of sound names and route planning for a
 * straight two-point path. It sets the clock to 100 s and builds the scavenger, scrap and recycler
 * classes plus a user craft on team 1. Each test builds objects with NewScav, NewScrap or
 * NewRecycler and attaches a process with Brain. It then advances the process with Execute, or a
 * task with Update, moving the clock by hand; several cases need two or three frames before a
 * state change shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ai/aipath.h"
#include "ai/gototask.h"
#include "ai/scavprocess.h"
#include "ai/unittask.h"
#include "ai/worldqueries.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/seams/audio.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/producer.h"
#include "fun3d/scavenger.h"
#include "fun3d/scrap.h"
#include "process_fixture.h"
#include "support/field_stream.h"

namespace {

// Objects a test drives by hand: a process that does nothing marks them as piloted.
class Driver : public sObject {
public:
    // Every override reports success and names no factory, so the process keeps no state of its
    // own; installing it on an object is its whole use here.
    bool Load() override { return true; }
    bool Save(FILE*) override { return true; }
    const FactoryReg* GetFactory() const override { return nullptr; }
};

// Names handed to the audio seam's play hook, in order; cleared in each SetUp and compared whole
// by the sound test.
std::vector<std::string> g_played;

// Height callback for LoadTaskGround that puts every cell at height 0, giving flat ground.
float FlatGround(int, int) { return 0.0f; }

class ScavProcessTest : public ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        // The clock starts at 100 s so tests can move it by exact amounts; for example, 104.9 s is
        // 4.9 s after the start.
        Clock_SetTime(100.0f);
        g_played.clear();
        // Records each requested sound name and plays nothing, handing back a null handle.
        Seam_Audio().soundPlay = [](const char* name, Entity*, uint32_t, int) -> void* {
            g_played.emplace_back(name);
            return nullptr;
        };
        // Every route becomes a path of just its two end points, so where this seam is kept a
        // route never fails or bends.
        Seam_Ai().pathNew = [](const Vector2D& from, const Vector2D& to) -> AiPath* {
            auto* path = new AiPath(nullptr, 2);
            path->points = {from, to};
            return path;
        };
        Seam_Ai().pathFree = AiPath_DeleteUnnamed;
        // A 2000 x 2000 m play area; the user's craft at (1900, 1900) and every test object lie
        // inside it.
        Mission_SetPlayBounds(MapBounds{0.0f, 2000.0f, 0.0f, 2000.0f});
        // Lets saved handles be turned back into objects by serial during a load; TearDown resets
        // it to null.
        Field_SetHandleFinder(GameObject_HandleForSerial);

        scavClass_ = new ScavengerClass("scavenger", Signature("SCAV"), kCategoryCraft);
        std::memcpy(scavClass_->defName, "scav", 4);
        scavClass_->health = 1000;
        scavClass_->side = kSideAmerican;
        // textsA[0..9] get v00..v09 and textsB[0..11] get v10..v21, so a reply's name shows which
        // slot was spoken: textsA[4] is v04 and textsB[11] is v21.
        for (int i = 0; i < 10; ++i) std::snprintf(scavClass_->textsA[i], kCraftTextSize, "v%02d", i);
        for (int i = 0; i < 12; ++i) std::snprintf(scavClass_->textsB[i], kCraftTextSize, "v%02d", 10 + i);
        classes_.push_back(scavClass_);
        scrapClass_ = Scrap_MakePrototype("scrap", Signature("SCRP"), kCategoryScrap);
        // Each piece is worth 1, so taking one raises scrapHeld from 0 to 1.
        scrapClass_->scrapValue = 1;
        classes_.push_back(scrapClass_);
        recyclerClass_ = &NewCraftClass();
        recyclerClass_->signature = Signature("RCYC");
        craftClass_ = &NewCraftClass();
        // The user's craft on team 1: its team hears the units' replies and the team's sounds.
        NewCraft(*craftClass_, 1, Vector{1900.0f, 0.0f, 1900.0f}, true);
        // Both teams start with room for 50 scrap and none stored; the full-store test raises
        // curScrap to 50 to reach that cap.
        for (int t = 1; t <= 2; ++t) {
            TeamRecord::Get(t)->maxScrap = 50;
            TeamRecord::Get(t)->curScrap = 0;
        }
    }
    void TearDown() override {
        // Processes are deleted before the task registry is cleared, the global hooks are reset
        // and the base fixture tears down the objects they point at.
        for (ScavengerProcess* p : processes_) delete p;
        AiTasks_Clear();
        Field_SetHandleFinder(nullptr);
        Mission_SetPlayBounds(MapBounds{});
        ProcessFixture::TearDown();
    }
    // Places a scavenger of the fixture class at (x, 0, z) on the given team; UpdateSphere is
    // called after each move, here and in Place.
    Scavenger* NewScav(float x, float z, int32_t team = 1) {
        auto* scav = GameObject_New<Scavenger>(NewRoot(team), scavClass_);
        scav->SetTeam(team);
        scav->entity->local.posit = DVector{x, 0.0, z};
        scav->UpdateSphere();
        return scav;
    }
    ScavengerProcess* Brain(Scavenger* scav) {
        // Each process is recorded for deletion in TearDown; a test that deletes one itself must
        // also erase it from processes_, as the hit test does.
        auto* process = new ScavengerProcess("ScavengerFriend");
        process->Attach(nullptr, scav);
        processes_.push_back(process);
        return process;
    }
    // seenBy holds one bit per team, bit t for team t: the default 0x6 sets bits 1 and 2 so both
    // teams see the piece, while 0x4 is team 2 alone.
    Scrap* NewScrap(float x, float z, uint32_t seenBy = 0x6) {
        auto* piece = GameObject_New<Scrap>(NewRoot(0), scrapClass_);
        piece->entity->local.posit = DVector{x, 0.0, z};
        piece->seen = seenBy;
        return piece;
    }
    // The team's recycler in slot 1 (piloted, so that it counts as the drop-off).
    Craft* NewRecycler(float x, float z, bool deployed, int32_t team = 1) {
        Craft* recycler = NewCraft(*recyclerClass_, team, Vector{x, 0.0f, z});
        recycler->SetAiProcess(new Driver);
        // The bool maps to deployState 2 when deployed and 0 when not; the delivery test compares
        // both.
        recycler->deployState = deployed ? 2 : 0;
        // Clearing slot 1 with nullptr removes this drop-off again, as the hit test does between
        // cases.
        TeamRecord::Get(team)->SetSlot(1, recycler);
        return recycler;
    }
    static void Place(GameObject* object, float x, float z) {
        object->entity->local.posit = DVector{x, 0.0, z};
        object->UpdateSphere();
    }
    static void Frames(ScavengerProcess* p, int n) {
        // Runs exactly n process frames, whatever state is reached on the way.
        for (int i = 0; i < n; ++i) p->Execute();
    }
    static void Steps(UnitTask* task, int n) {
        // Updates a task at most n times and stops early once it reports done, so no update runs
        // on a finished task.
        for (int i = 0; i < n && !task->IsDone(); ++i) task->Update();
    }
    // Null when the process holds no task or its task is not a RecycleTask, as while a falling
    // scavenger waits.
    static RecycleTask* Gathering(ScavengerProcess* p) { return dynamic_cast<RecycleTask*>(p->recycleTask); }
    // The most recent reply in the fixture's Said list, or an empty string when nothing has been
    // said.
    std::string LastSaid() { return Said().empty() ? "" : Said().back(); }

    ScavengerClass* scavClass_ = nullptr;
    GameObjectClass* scrapClass_ = nullptr;
    CraftClass* recyclerClass_ = nullptr;
    CraftClass* craftClass_ = nullptr;
    std::vector<ScavengerProcess*> processes_;
};

// ---- the process -------------------------------------------------------------------------------

TEST_F(ScavProcessTest, OrdersGiveTheirStatesAndReplies) {
    Scavenger* scav = NewScav(100.0f, 100.0f);
    Craft* other = NewCraft(*craftClass_, 1, Vector{150.0f, 0.0f, 100.0f});
    ScavengerProcess* p = Brain(scav);
    p->Execute();
    ASSERT_EQ(p->curState, kScavRecycle) << "START moves on to gathering at once";
    struct Case {
        int32_t code;
        bool onTarget;
        int32_t state;
        const char* reply;
    } cases[] = {
        {kCmdCodeStop, false, kScavWait, "v21"},      {kCmdCodeGo, false, kScavGoto, "v10"},
        {kCmdCodePickup, true, kScavGoto, "v10"},     {kCmdCodeFollow, true, kScavFollow, "v12"},
        {kCmdCodeRescue, true, kScavRescue, "v17"},   {kCmdCodeRecycle, false, kScavCashOut, "v18"},
        {kCmdCodeScavenge, false, kScavRecycle, "v10"},
    };
    // Cases run in order on one process, each starting from the state the last one left. A target
    // order points at the other craft 50 m away, a position order at (200, 0, 200).
    for (const Case& c : cases) {
        Clock_SetTime(Clock_GetTime() + 2.0f);  // a reply is not repeated within a second
        if (c.onTarget) scav->SetCommandObject(c.code, other);
        else scav->SetCommandPosition(c.code, Vector{200.0f, 0.0f, 200.0f}, 0);
        p->Execute();
        EXPECT_EQ(p->curState, c.state) << UnitCommand_Name(c.code);
        EXPECT_EQ(LastSaid(), c.reply) << UnitCommand_Name(c.code);
        // The Pickup case ends in Goto, so whoHandle is checked only for Follow and Rescue.
        if (c.onTarget && c.state != kScavGoto) {
            EXPECT_EQ(p->whoHandle, other->GetObjHandle()) << UnitCommand_Name(c.code);
        }
    }
    // Any other order leaves the state and enters it again, silently.
    Said().clear();
    scav->SetCommandObject(kCmdCodeAttack, other);
    // The old task is marked, so a fresh one tells itself apart by what it holds (the old one is
    // freed and its address may come back).
    ASSERT_NE(p->recycleTask, nullptr);
    // doNotSave serves only as a marker here, set on the old task so a replacement can be told
    // apart.
    p->recycleTask->doNotSave = true;
    p->Execute();
    EXPECT_EQ(p->curState, kScavRecycle);
    ASSERT_NE(p->recycleTask, nullptr);
    EXPECT_FALSE(p->recycleTask->doNotSave) << "a fresh gathering task";
    EXPECT_TRUE(Said().empty());
    // Repair without any service: the scavenger waits.
    Clock_SetTime(Clock_GetTime() + 2.0f);
    // This test has no armory or depot, so the order has nothing to use: v15 is said in the first
    // frame and Wait shows in the next.
    scav->SetCommand(kCmdCodeGetRepair);
    p->Execute();
    EXPECT_EQ(LastSaid(), "v15");
    p->Execute();
    EXPECT_EQ(p->curState, kScavWait);
}

TEST_F(ScavProcessTest, SelectAnswersByWhatTheScavengerIsDoingAndKeepsTheState) {
    Scavenger* scav = NewScav(100.0f, 100.0f);
    NewRecycler(300.0f, 100.0f, true);
    ScavengerProcess* p = Brain(scav);
    struct Case {
        const char* what;
        int32_t held;   // 3 = full: off to the recycler
        bool scrap;     // a piece to fetch
        const char* reply;
    } cases[] = {
        {"fetching scrap", 0, true, "v04"},
        {"delivering", 3, false, "v05"},
        {"nothing to do", 0, false, "v09"},
    };
    for (const Case& c : cases) {
        // Each case restarts gathering, lets three frames pass so the task picks its step, then
        // asks for selection; the piece is torn down afterwards so the next case finds no scrap.
        Scrap* piece = c.scrap ? NewScrap(120.0f, 100.0f) : nullptr;
        scav->scrapHeld = c.held;
        scav->SetCommand(kCmdCodeScavenge);
        p->Execute();
        p->Execute();
        p->Execute();
        scav->SetCommand(kCmdCodeSelect);
        p->Execute();
        EXPECT_EQ(LastSaid(), c.reply) << c.what;
        EXPECT_EQ(scav->nextCmd.what, kCmdCodeNone) << "accepted at once";
        if (piece) piece->TearDown();
    }
    // Outside gathering the reply comes from the Goto state instead (v01), and Select leaves that
    // state unchanged.
    scav->SetCommandPosition(kCmdCodeGo, Vector{500.0f, 0.0f, 500.0f}, 0);
    p->Execute();
    scav->SetCommand(kCmdCodeSelect);
    p->Execute();
    EXPECT_EQ(LastSaid(), "v01");
    EXPECT_EQ(p->curState, kScavGoto);
}

TEST_F(ScavProcessTest, StartGathersOrWaitsFiveSecondsWhileFalling) {
    Scavenger* grounded = NewScav(100.0f, 100.0f);
    ScavengerProcess* a = Brain(grounded);
    a->Execute();
    EXPECT_EQ(a->curState, kScavRecycle);
    ASSERT_NE(Gathering(a), nullptr);

    Scavenger* falling = NewScav(200.0f, 100.0f);
    // An upward speed of 6 makes START hold the scavenger in Wait with no gathering task.
    falling->euler.velocity.y = 6.0f;
    ScavengerProcess* b = Brain(falling);
    b->Execute();
    EXPECT_EQ(b->curState, kScavWait);
    EXPECT_EQ(Gathering(b), nullptr);
    // 104.9 s is 4.9 s after START at 100 s, short of 5 s; 105.1 s is past it, and two more frames
    // reach gathering.
    Clock_SetTime(104.9f);
    b->Execute();
    EXPECT_EQ(b->curState, kScavWait);
    Clock_SetTime(105.1f);
    b->Execute();
    b->Execute();
    EXPECT_EQ(b->curState, kScavRecycle);
}

TEST_F(ScavProcessTest, AHitFarFromHomeAfterTheFirstTenSecondsSendsItHome) {
    struct Case {
        const char* what;
        float hitAt;      // seconds after RECYCLE began
        float checkAt;
        float homeDistance;
        bool retreats;
    } cases[] = {
        {"a hit in the first 10 s", 5.0f, 9.0f, 200.0f, false},
        {"a hit in the first 10 s, checked later", 5.0f, 10.5f, 200.0f, false},  // 5.5 s old by then
        {"a later hit far away", 12.0f, 12.5f, 200.0f, true},
        {"a later hit within 75 m of home", 12.0f, 12.5f, 74.0f, false},
        {"a later hit just beyond 75 m", 12.0f, 12.5f, 76.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clock_SetTime(100.0f);
        // Each case uses a fresh scavenger at (1000, 1000) with an undeployed recycler
        // homeDistance metres east. The clock restarts at 100 s, so hitAt and checkAt count from
        // the start of gathering.
        Scavenger* scav = NewScav(1000.0f, 1000.0f);
        NewRecycler(1000.0f + c.homeDistance, 1000.0f, false);
        ScavengerProcess* p = Brain(scav);
        p->Execute();
        ASSERT_EQ(p->curState, kScavRecycle);
        // enemyShot holds the time of the hit; for the later hits it is 100 + 12 = 112 s, checked
        // at 112.5 s. The 74 m and 76 m cases fall on either side of 75 m.
        scav->enemyShot = 100.0f + c.hitAt;
        Clock_SetTime(100.0f + c.checkAt);
        p->Execute();
        p->Execute();
        EXPECT_EQ(p->curState == kScavRetreat, c.retreats);
        if (c.retreats) {
            // Home reached: within 40 m the retreat ends.
            Place(scav, 1000.0f + c.homeDistance - 41.0f, 1000.0f);
            p->Execute();
            EXPECT_EQ(p->curState, kScavRetreat);
            Place(scav, 1000.0f + c.homeDistance - 39.0f, 1000.0f);
            p->Execute();
            p->Execute();
            EXPECT_EQ(p->curState, kScavWait);
        }
        // Deleted and erased here so TearDown does not delete it a second time; slot 1 is cleared
        // before the next case fills it.
        delete p;
        processes_.erase(std::find(processes_.begin(), processes_.end(), p));
        TeamRecord::Get(1)->SetSlot(1, nullptr);
    }
}

TEST_F(ScavProcessTest, CashingOutRecyclesTheScavengerOnlyBesideTheDropOff) {
    // 39 m lies inside the 40 m at which recycling is requested and 45 m outside; either way the
    // process then falls back to Wait.
    for (float distance : {39.0f, 45.0f}) {
        Scavenger* scav = NewScav(100.0f, 100.0f);
        NewRecycler(100.0f + distance, 100.0f, true);
        ScavengerProcess* p = Brain(scav);
        p->Execute();
        // The recycle order names the scavenger itself as its target.
        scav->SetCommandObject(kCmdCodeRecycle, scav);
        p->Execute();
        ASSERT_EQ(p->curState, kScavCashOut);
        // The drive there is over.
        p->task->curState = kTaskDone;
        p->Execute();
        EXPECT_EQ(scav->IsRecycleRequested(), distance < 40.0f) << distance;
        p->Execute();
        EXPECT_EQ(p->curState, kScavWait);
    }
}

// On flat ground with the route planner, a wall of footprints over x 120-140 m from z 0 to 610 m
// stands between the scavenger and the nearer depot.
TEST_F(ScavProcessTest, RepairOrdersTheArmoryOrDrivesToTheDepotWithTheShortestRoute) {
    ASSERT_NO_FATAL_FAILURE(LoadTaskGround(FlatGround, true));
    // With 10 m cells, columns 12 to 13 and rows 0 to 60 make the wall over x 120-140 m and z
    // 0-610 m.
    PutFootprint(12, 0, 13, 60);
    Scavenger* scav = NewScav(100.0f, 100.0f);
    scav->healthRatio = 0.3f;
    // A deployed armory with a repair kit of 10 scrap on its list, and the scrap for it.
    GameObjectClass* armoryClass = Producer_MakePrototype("armory", Signature("ARMR"), kCategoryCraft);
    classes_.push_back(armoryClass);
    auto* armory = GameObject_New<Armory>(NewRoot(1), armoryClass);
    armory->SetTeam(1);
    Place(armory, 300.0f, 100.0f);
    GameObjectClass& kit = NewClass();
    kit.scrapCost = 10;
    armory->repairClass = &kit;
    armory->deployState = kProducerDeployed;
    TeamRecord::Get(1)->SetSlot(3, armory);
    armory->teamSlot = 3;
    // A kit cost of 10 against 10 stored scrap lets the armory build one; setting curScrap to 0
    // later takes that away.
    TeamRecord::Get(1)->curScrap = 10;
    ScavengerProcess* p = Brain(scav);
    p->Execute();
    // The scavenger stands deployed (its scoop down): the armory serves it where it is.
    scav->deployState = kScoopHolding;
    scav->SetCommand(kCmdCodeGetRepair);
    p->Execute();
    ASSERT_EQ(p->curState, kScavRepair);
    EXPECT_EQ(armory->nextCmd.what, kCmdCodeGetRepair) << "the armory is asked at once";
    EXPECT_EQ(armory->nextCmd.who, scav->GetObjHandle());
    // Served in place: no object is set as a target to drive to.
    EXPECT_EQ(p->whoHandle, 0u);

    // No armory that can serve (no scrap for a kit, nothing building): the depot whose route is
    // shortest, not the nearest one.
    TeamRecord::Get(1)->curScrap = 0;
    scav->deployState = kScoopIdle;
    GameObjectClass& depotClass = NewClass();
    depotClass.signature = Signature("RDEP");
    // The near depot is 50 m off in a straight line but behind the wall, the far one 300 m off in
    // the open. Expecting the far one shows that route lengths are compared, not straight
    // distances.
    GameObject* near = Build(depotClass, 1);
    Place(near, 150.0f, 100.0f);  // 50 m off, behind the wall
    GameObject* far = Build(depotClass, 1);
    Place(far, 100.0f, 400.0f);  // 300 m off, on the scavenger's side
    // Depots sit in team slots 60 and 61, and each object's teamSlot is set to match its slot.
    TeamRecord::Get(1)->SetSlot(60, near);
    TeamRecord::Get(1)->SetSlot(61, far);
    near->teamSlot = 60;
    far->teamSlot = 61;
    scav->SetCommand(kCmdCodeGetRepair);
    p->Execute();
    ASSERT_EQ(p->curState, kScavRepair);
    EXPECT_EQ(p->whoHandle, far->GetObjHandle());
    // The drive to the chosen depot is a GoNearAndSit task.
    ASSERT_NE(dynamic_cast<GoNearAndSit*>(p->task), nullptr);
}

TEST_F(ScavProcessTest, AGoOnATargetResumesGatheringAPointStaysAndNoRouteWaits) {
    Scavenger* scav = NewScav(100.0f, 100.0f);
    Craft* other = NewCraft(*craftClass_, 1, Vector{300.0f, 0.0f, 100.0f});
    ScavengerProcess* p = Brain(scav);
    p->Execute();

    // A Go with a target object leaves gathering for Goto; once the task is forced done, two
    // frames bring it back to gathering.
    scav->SetCommandObject(kCmdCodeGo, other);
    p->Execute();
    ASSERT_EQ(p->curState, kScavGoto);
    p->task->curState = kTaskDone;
    p->Execute();
    p->Execute();
    EXPECT_EQ(p->curState, kScavRecycle) << "a target: back to gathering";

    scav->SetCommandPosition(kCmdCodeGo, Vector{500.0f, 0.0f, 500.0f}, 0);
    p->Execute();
    ASSERT_EQ(p->curState, kScavGoto);
    // The ordered point is kept in where.
    EXPECT_FLOAT_EQ(p->where.x, 500.0f);
    p->task->curState = kTaskDone;
    p->Execute();
    p->Execute();
    ASSERT_EQ(p->curState, kScavWait);
    // Even 900 s later, the wait after a Go to a point does not end by itself.
    Clock_SetTime(1000.0f);
    p->Execute();
    p->Execute();
    EXPECT_EQ(p->curState, kScavWait) << "stays until ordered";

    // An order without a route: nowhere to go.
    scav->SetCommand(kCmdCodeGo);
    p->Execute();
    EXPECT_EQ(p->curState, kScavWait);
    Clock_SetTime(1006.0f);
    p->Execute();
    p->Execute();
    EXPECT_EQ(p->curState, kScavRecycle) << "an ordinary wait ends after 5 s";
}

// ---- the gathering task ------------------------------------------------------------------------

TEST_F(ScavProcessTest, TeamMatesNeverFetchOnePieceTheClaimGoesWhenTheFetcherLeaves) {
    Scavenger* a = NewScav(100.0f, 100.0f);
    Scavenger* b = NewScav(100.0f, 110.0f);
    // The rival is on team 2, so its claim sets a different bit in the same piece's mask.
    Scavenger* rival = NewScav(100.0f, 120.0f, 2);
    Scrap* first = NewScrap(130.0f, 100.0f);
    Scrap* second = NewScrap(200.0f, 100.0f);
    ScavengerProcess* pa = Brain(a);
    ScavengerProcess* pb = Brain(b);
    ScavengerProcess* pr = Brain(rival);
    // Three rounds in the order a, b, rival: a claims first, so b passes over that piece for the
    // farther one, while the rival, on another team, still takes the nearer piece.
    for (int i = 0; i < 3; ++i) {
        pa->Execute();
        pb->Execute();
        pr->Execute();
    }
    ASSERT_EQ(Gathering(pa)->curState, kRecycleGotoScrap);
    EXPECT_EQ(Gathering(pa)->scrapHandle, first->GetObjHandle());
    EXPECT_EQ(Gathering(pb)->scrapHandle, second->GetObjHandle()) << "the nearer piece is claimed";
    EXPECT_EQ(Gathering(pr)->scrapHandle, first->GetObjHandle()) << "another team's claim does not count";
    // 0x2 from a for team 1 plus 0x4 from the rival for team 2; once a stops, only 0x4 remains.
    EXPECT_EQ(first->claimMask, 0x6);

    // Ordered away: the claim goes with the task.
    a->SetCommand(kCmdCodeStop);
    pa->Execute();
    EXPECT_EQ(first->claimMask, 0x4);
    // A saved game keeps no claims: the loaded task claims its piece again, and lets go later.
    first->claimMask = 0;
    RecycleTask* task = Gathering(pr);
    ASSERT_TRUE(task->PostLoad());
    EXPECT_EQ(first->claimMask, 0x4) << "claimed again after a load";
    rival->SetCommand(kCmdCodeStop);
    pr->Execute();
    // Stopping the rival releases the last bit, leaving the mask at 0.
    EXPECT_EQ(first->claimMask, 0);
}

// On flat ground with the route planner, one piece lies in cell (15, 10), walled round by
// buildings' footprints over the cells about it: no route reaches it.
TEST_F(ScavProcessTest, TheSearchSkipsUnseenClaimedAndUnreachableScrap) {
    ASSERT_NO_FATAL_FAILURE(LoadTaskGround(FlatGround, true));
    // Cells 14 to 16 by 9 to 11 are filled and the middle one opened again, so cell (15, 10) is
    // free but ringed round.
    PutFootprint(14, 9, 16, 11);
    TakeFootprint(15, 10, 15, 10);
    Scavenger* scav = NewScav(100.0f, 100.0f);
    Scrap* unseen = NewScrap(130.0f, 100.0f, 0x4);  // seen by team 2 only
    Scrap* claimed = NewScrap(135.0f, 100.0f);
    // 0x2 is team 1's bit, the scavenger's own team, so a teammate already holds this piece.
    claimed->claimMask = 0x2;
    // With 10 m cells, (155, 105) falls in cell (15, 10), inside the ring.
    Scrap* walledIn = NewScrap(155.0f, 105.0f);  // no route to it
    Scrap* wanted = NewScrap(200.0f, 100.0f);
    ScavengerProcess* p = Brain(scav);
    p->Execute();
    p->Execute();
    p->Execute();
    ASSERT_EQ(Gathering(p)->curState, kRecycleGotoScrap);
    EXPECT_EQ(Gathering(p)->scrapHandle, wanted->GetObjHandle());
    EXPECT_EQ(walledIn->tried, 1) << "the unreachable piece was planned and marked tried";
    EXPECT_EQ(unseen->tried, 0) << "skipped without a plan";
    EXPECT_EQ(claimed->tried, 0) << "skipped without a plan";
    EXPECT_EQ(wanted->tried, 0);
}

TEST_F(ScavProcessTest, RunningOutOfScrapOrDropOffsSoundsOncePerTeamForTheUsersTeamOnly) {
    ASSERT_EQ(GameObject_GetUserTeam(), 1);
    // Three frames give a new process its first gathering search.
    auto gatherOnce = [this](Scavenger* scav) {
        ScavengerProcess* p = Brain(scav);
        p->Execute();
        p->Execute();
        p->Execute();
        return p;
    };
    // Two team 1 scavengers and one of team 2 find no scrap; the shortage sound plays once, for
    // team 1, the user's team.
    gatherOnce(NewScav(100.0f, 100.0f));
    gatherOnce(NewScav(110.0f, 100.0f));
    gatherOnce(NewScav(120.0f, 100.0f, 2));
    EXPECT_EQ(g_played, (std::vector<std::string>{"avscavh.wav"})) << "once for the user's team; team 2 unheard";
    // After a shortage the found flag is false for each team.
    EXPECT_FALSE(Scavenge_ScrapFound(1));
    EXPECT_FALSE(Scavenge_ScrapFound(2));
    // A claim sets the flag again: the next shortage is heard again.
    Scrap* piece = NewScrap(140.0f, 100.0f);
    gatherOnce(NewScav(130.0f, 100.0f));
    EXPECT_TRUE(Scavenge_ScrapFound(1));
    piece->TearDown();
    gatherOnce(NewScav(150.0f, 100.0f));
    EXPECT_EQ(g_played.size(), 2u);

    // Full holds and no drop-off anywhere: the no-drop-off sound, once.
    g_played.clear();
    // Two full scavengers of team 1 and no recycler anywhere; the no-drop-off sound plays once for
    // both.
    for (float x : {300.0f, 310.0f}) {
        Scavenger* full = NewScav(x, 100.0f);
        full->scrapHeld = full->scrapCapacity;
        gatherOnce(full);
    }
    EXPECT_EQ(g_played, (std::vector<std::string>{"avscavi.wav"}));
}

TEST_F(ScavProcessTest, AnUndeployedRecyclerRefusesTheDeliveryADeployedOneTakesIt) {
    // Each pass starts with no scrap stored and a scavenger holding 3, with the recycler 20 m
    // away.
    for (bool deployed : {false, true}) {
        SCOPED_TRACE(deployed ? "deployed" : "undeployed");
        TeamRecord::Get(1)->curScrap = 0;
        Scavenger* scav = NewScav(100.0f, 100.0f);
        scav->scrapHeld = 3;
        Craft* recycler = NewRecycler(120.0f, 100.0f, deployed);
        ScavengerProcess* p = Brain(scav);
        p->Execute();
        p->Execute();
        p->Execute();
        RecycleTask* task = Gathering(p);
        ASSERT_EQ(task->curState, kRecycleGotoRecycler);
        ASSERT_NE(task->subtask, nullptr);
        Steps(task->subtask, 5);  // within its reach: the near hook
        EXPECT_TRUE(task->subtask->IsDone());
        Frames(p, 2);
        EXPECT_EQ(task->curState, kRecycleGotoRepair) << "on to a repair check, hold kept or emptied";
        // Deployed, all 3 move to the team store (0 held, 3 stored); undeployed, they stay held
        // and the store stays at 0.
        EXPECT_EQ(scav->scrapHeld, deployed ? 0 : 3);
        EXPECT_EQ(TeamRecord::Get(1)->curScrap, deployed ? 3 : 0);
        // Removes this pass's recycler so the next pass meets only its own.
        recycler->TearDown();
    }
}

TEST_F(ScavProcessTest, AFullStoreEndsGatheringAndALostDropOffMakesTheTaskSearchAgain) {
    // curScrap at the 50 cap leaves no room to store more.
    TeamRecord::Get(1)->curScrap = 50;
    Scavenger* empty = NewScav(100.0f, 100.0f);
    NewScrap(120.0f, 100.0f);
    ScavengerProcess* a = Brain(empty);
    // Four frames: the empty scavenger ends gathering even with a piece 20 m off.
    Frames(a, 4);
    EXPECT_EQ(Gathering(a)->curState, kRecycleDone) << "empty, and nowhere to put more";
    a->Execute();
    EXPECT_EQ(a->curState, kScavWait);

    Scavenger* loaded = NewScav(300.0f, 100.0f);
    loaded->scrapHeld = 3;
    // Even with a deployed recycler present, a loaded scavenger ends the task while the store is
    // full.
    NewRecycler(900.0f, 100.0f, true);
    ScavengerProcess* b = Brain(loaded);
    Frames(b, 5);
    EXPECT_EQ(Gathering(b)->curState, kRecycleDone) << "a loaded one does not deliver either";

    // With room again, a loaded carrier at 500 m heads for the recycler at 900 m.
    TeamRecord::Get(1)->curScrap = 0;
    Scavenger* carrier = NewScav(500.0f, 100.0f);
    carrier->scrapHeld = 3;
    ScavengerProcess* c = Brain(carrier);
    c->Execute();
    c->Execute();
    c->Execute();
    RecycleTask* task = Gathering(c);
    ASSERT_EQ(task->curState, kRecycleGotoRecycler);
    GameObject* first = GameObject::FromHandle(task->dropHandle);
    // A nearer silo appears and the recycler is destroyed on the way.
    GameObjectClass& siloClass = NewClass();
    siloClass.signature = Signature("SILO");
    // The silo at 600 m is 100 m from the carrier, nearer than the recycler's 400 m; its team is
    // set to 1 directly.
    GameObject* silo = Build(siloClass, 1);
    silo->team = 1;
    Place(silo, 600.0f, 100.0f);
    // After the recycler is torn down, the task's dropHandle no longer leads to it. Two frames
    // later the task has found the silo and still heads for a drop-off.
    first->TearDown();
    c->Execute();
    c->Execute();
    EXPECT_EQ(task->curState, kRecycleGotoRecycler);
    EXPECT_EQ(task->dropHandle, silo->GetObjHandle()) << "searched again";
}

// The scavenger stands at the middle of cell (10, 10) facing +z, inside a building's footprint
// over the cells 5 to 15 each way. One cell cut out of it two cells off in a direction is the
// only open ground within the 50 m the escape looks: that direction is chosen.
TEST_F(ScavProcessTest, TheStuckEscapeDrivesTheChosenDirectionDownhillOrBackOnOpenGround) {
    ASSERT_NO_FATAL_FAILURE(LoadTaskGround(FlatGround));
    // (105, 105) is the middle of cell (10, 10), inside the footprint laid over cells 5 to 15.
    Scavenger* scav = NewScav(105.0f, 105.0f);
    struct Case {
        int32_t direction;  // 1..8
        float throttle, strafe;
        int32_t boost;
    } cases[] = {
        {1, 1, 0, 1}, {2, 1, 1, 1}, {3, 0, 1, 0}, {4, -1, 1, 0}, {5, -1, 0, 0}, {6, -1, -1, 0}, {7, 0, -1, 0}, {8, 1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        // The direction's way ahead and to the craft's right (its matrix's right row).
        const int side = scav->entity->local.right.x > 0.0f ? 1 : -1;
        // For example, with right pointing along +x, direction 2 (throttle 1, strafe 1) opens cell
        // (12, 12), and direction 5 (throttle -1, strafe 0) opens cell (10, 8).
        const int openX = 10 + 2 * side * static_cast<int>(c.strafe), openZ = 10 + 2 * static_cast<int>(c.throttle);
        PutFootprint(5, 5, 15, 15);
        TakeFootprint(openX, openZ, openX, openZ);
        // A bare RecycleTask started directly in the stuck state, without a process.
        RecycleTask task(scav);
        task.nextState = kRecycleStuck;
        task.Update();  // enters STUCK and chooses
        EXPECT_EQ(task.stuckState, c.direction);
        task.Update();
        EXPECT_EQ(scav->controls.throttle, c.throttle);
        EXPECT_EQ(scav->controls.strafe, c.strafe);
        // Boost is expected only in the three directions with forward throttle: 1, 2 and 8.
        EXPECT_EQ(scav->controls.boost, c.boost);
        // Lifting the whole footprint puts the scavenger on good ground before the next update.
        TakeFootprint(5, 5, 15, 15);
        task.Update();
        EXPECT_EQ(task.nextState, kRecycleStart) << "off the bad ground: done";
    }
    // Nothing passable within reach on a slope (falling 0.75 m a metre eastward): downhill.
    ASSERT_NO_FATAL_FAILURE(LoadTaskGround([](int x, int) { return 7.5f * static_cast<float>(128 - x); }));
    Place(scav, 105.0f, 105.0f);
    // Puts the scavenger on the slope surface: 0.75 * (1280 - 105) = 881.25 m at x = 105 m.
    scav->entity->local.posit.y = 0.75 * (1280.0 - 105.0);
    PutFootprint(5, 5, 15, 15);
    {
        RecycleTask task(scav);
        task.nextState = kRecycleStuck;
        task.Update();
        // Stuck state 9, past the eight directions, is the downhill choice.
        EXPECT_EQ(task.stuckState, 9);
    }
    // Not on bad ground at all: full reverse for 2 s, then the search again.
    ASSERT_NO_FATAL_FAILURE(LoadTaskGround(FlatGround));
    Place(scav, 105.0f, 105.0f);
    {
        RecycleTask task(scav);
        task.nextState = kRecycleStuck;
        task.Update();
        // State 10 is the reverse choice; 2.5 s later the 2 s reverse has run out and the task
        // returns to START.
        EXPECT_EQ(task.stuckState, 10);
        task.Update();
        EXPECT_EQ(scav->controls.throttle, -1.0f);
        Clock_SetTime(Clock_GetTime() + 2.5f);
        task.Update();
        EXPECT_EQ(task.nextState, kRecycleStart);
    }
}

TEST_F(ScavProcessTest, TheScrapRunForcesArrivalNearScrapOnBadGroundOrAfterThirtySeconds) {
    struct Case {
        const char* what;
        float distance;
        bool badGround;
        float wait;  // seconds after arming
        bool taken;
    } cases[] = {
        {"near scrap on bad ground", 14.0f, true, 0.0f, true},
        {"farther from scrap on bad ground", 16.0f, true, 0.0f, false},
        {"near scrap on good ground", 14.0f, false, 0.0f, false},
        {"the 30 s run out", 40.0f, false, 31.0f, true},
        {"not yet run out", 40.0f, false, 29.0f, false},
    };
    // Flat ground; bad ground is a building's footprint over the piece's cell.
    ASSERT_NO_FATAL_FAILURE(LoadTaskGround(FlatGround));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clock_SetTime(100.0f);
        // Each case starts at 100 s with a piece distance metres east of a scavenger at (100,
        // 100).
        Scavenger* scav = NewScav(100.0f, 100.0f);
        Scrap* piece = NewScrap(100.0f + c.distance, 100.0f);
        const uint32_t handle = piece->GetObjHandle();
        ScavGotoScrap run(scav, piece);
        Steps(&run, 3);  // arms the run within 50 m
        EXPECT_TRUE(run.armed);
        // The piece's column with 10 m cells: 114 m and 116 m both give cell 11, and z 100 is row
        // 10.
        const int cx = static_cast<int>((100.0f + c.distance) / 10.0f);
        if (c.badGround) PutFootprint(cx, 10, cx, 10);
        // The 29 s and 31 s waits fall on either side of the 30 s limit; the bad-ground cases
        // check at once, at 14 m and 16 m.
        Clock_SetTime(100.0f + c.wait);
        run.Update();
        // A piece the run takes is destroyed, so its handle no longer resolves, and the hold gains
        // one.
        EXPECT_EQ(GameObject::FromHandle(handle) == nullptr, c.taken);
        EXPECT_EQ(scav->scrapHeld, c.taken ? 1 : 0);
        if (c.badGround) TakeFootprint(cx, 10, cx, 10);
        // Any piece left over is removed before the next case.
        if (GameObject* left = GameObject::FromHandle(handle)) left->TearDown();
    }
}

TEST_F(ScavProcessTest, APieceTheScoopTookIsNotTakenAgainByTheRun) {
    Scavenger* scav = NewScav(100.0f, 100.0f);
    // 3 m away, close enough to reach the scoop step within three updates.
    Scrap* piece = NewScrap(103.0f, 100.0f);
    ScavGotoScrap run(scav, piece);
    Steps(&run, 3);
    ASSERT_TRUE(run.wasNear);
    EXPECT_EQ(scav->curCmd.who, piece->GetObjHandle()) << "the scoop's target";
    EXPECT_NE(scav->controls.deploy, 0) << "the scoop is lowered";
    // The scoop's pick-up is applied by hand: the hold rises to 1 and the piece is destroyed.
    scav->AddScrap(piece->objClass->scrapValue);  // what the scoop does
    piece->TearDown();
    // Six seconds on, the run updates again; the hold staying at 1 shows the run did not add the
    // gone piece a second time.
    Clock_SetTime(Clock_GetTime() + 6.0f);
    Steps(&run, 3);
    EXPECT_EQ(scav->scrapHeld, 1) << "taken once";
    EXPECT_TRUE(run.IsDone());
}

TEST_F(ScavProcessTest, ASavedGameMidCycleLoadsBackIntoTheSameCycle) {
    Scavenger* scav = NewScav(100.0f, 100.0f);
    Scrap* piece = NewScrap(160.0f, 100.0f);
    ScavengerProcess* p = Brain(scav);
    p->Execute();
    p->Execute();
    p->Execute();
    RecycleTask* task = Gathering(p);
    ASSERT_EQ(task->curState, kRecycleGotoScrap);
    bool ok = false;
    // Saves the task and the process into separate byte strings; ok reports whether each save
    // succeeded.
    const std::string taskBytes = CaptureFields(false, [task](FILE* f) { return task->Save(f); }, &ok);
    ASSERT_TRUE(ok);
    const std::string procBytes = CaptureFields(false, [p](FILE* f) { return p->Save(f); }, &ok);
    ASSERT_TRUE(ok);

    RecycleTask loadedTask;
    {
        FieldReadScope scope(taskBytes, false);
        ASSERT_TRUE(loadedTask.Load());
        // Offset equal to Size shows the load consumed exactly the bytes the save wrote.
        EXPECT_EQ(scope.Offset(), scope.Size());
    }
    ScavengerProcess loaded("ScavengerFriend");
    {
        FieldReadScope scope(procBytes, false);
        ASSERT_TRUE(loaded.Load());
        EXPECT_EQ(scope.Offset(), scope.Size());
    }
    EXPECT_EQ(loadedTask.curState, kRecycleGotoScrap);
    EXPECT_EQ(loadedTask.scrapHandle, piece->GetObjHandle());
    EXPECT_FLOAT_EQ(loadedTask.lastScrap.x, 160.0f);
    EXPECT_EQ(loaded.curState, kScavRecycle);
    EXPECT_EQ(loaded.recycle, p->recycle);
    EXPECT_EQ(loaded.team, 1);
    // The process's task id waits in the process itself (not in a slot gone once its Load has
    // returned) until the fix-up puts the loaded gathering task there.
    Field_RegisterPointer(Field_SaveId(task), &loadedTask, FixupKind::Task);
    Field_RegisterPointer(Field_SaveId(scav), scav, FixupKind::Object);
    ASSERT_TRUE(Field_ResolvePointers()) << Field_FixupError();
    EXPECT_EQ(loaded.recycleTask, &loadedTask);
    EXPECT_EQ(loaded.craft, scav);
    // The loaded copies live on the stack, so their links are cleared before they leave scope, and
    // their destruction meets only null links instead of the objects the live process also holds.
    loaded.craft = nullptr;
    loaded.task = nullptr;
    loaded.recycleTask = nullptr;
    loaded.fMission = nullptr;
    loaded.fOwner = nullptr;
    loadedTask.me = nullptr;
    loadedTask.subtask = nullptr;
}

TEST_F(ScavProcessTest, AGatheringTaskFromAFailedLoadGoesWithoutReadingItsSavedIds) {
    Scavenger* scav = NewScav(100.0f, 100.0f);
    NewScrap(160.0f, 100.0f);
    ScavengerProcess* p = Brain(scav);
    Frames(p, 3);
    RecycleTask* task = Gathering(p);
    ASSERT_EQ(task->curState, kRecycleGotoScrap);
    bool ok = false;
    const std::string bytes = CaptureFields(false, [task](FILE* f) { return task->Save(f); }, &ok);
    ASSERT_TRUE(ok);
    // The file ends before the task's last field: the load fails with "me" still a saved id.
    const std::string cut = bytes.substr(0, bytes.rfind("stuckState"));
    auto* loaded = new RecycleTask;
    {
        FieldReadScope scope(cut, false);
        // The load fails, yet curState was read before the cut and keeps its saved value.
        EXPECT_FALSE(loaded->Load());
    }
    EXPECT_EQ(loaded->curState, kRecycleGotoScrap);
    // Drops the pointer fixups the failed load left pending, so none of them refers to the task
    // deleted next.
    Field_DiscardFixups();
    delete loaded;  // must not follow the saved id to release a claim
}

TEST_F(ScavProcessTest, TheEscortListKeepsOnlyUnitsStillFollowing) {
    Scavenger* scav = NewScav(100.0f, 100.0f, 2);
    ScavengerProcess* p = Brain(scav);
    Craft* follows = NewCraft(*craftClass_, 2, Vector{120.0f, 0.0f, 100.0f});
    Craft* ordered = NewCraft(*craftClass_, 2, Vector{130.0f, 0.0f, 100.0f});
    Craft* idle = NewCraft(*craftClass_, 2, Vector{140.0f, 0.0f, 100.0f});
    // follows gets a current Follow of the scavenger set by hand, ordered gets a Follow only
    // through SetCommandObject, and idle gets none.
    follows->curCmd.what = kCmdCodeFollow;
    follows->curCmd.who = scav->GetObjHandle();
    ordered->SetCommandObject(kCmdCodeFollow, scav);
    for (Craft* c : {follows, ordered, idle}) p->AddEscort(c->GetObjHandle());
    p->AddEscort(0x12345u);  // gone
    p->RefreshEscorts();
    // Two are kept: the refresh drops idle and the unknown handle.
    EXPECT_EQ(p->EscortCount(), 2);
    // Once follows drops its order, one frame of the process leaves a single escort.
    follows->curCmd.what = kCmdCodeNone;
    p->Execute();
    EXPECT_EQ(p->EscortCount(), 1);
}

}  // namespace
