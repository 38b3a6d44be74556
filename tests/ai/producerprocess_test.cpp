/*
 * Tests the recycler, factory and armory brains: their command replies, build handling, deploy and
 * geyser choices, movement, recycling, armory launches, the post-load sharing rules for tasks, and
 * save/load round trips. The fixture installs its own recycler, factory, armory and geyser
 * definitions, gives team 1 a user craft, 1000 scrap and 20 pilots, and replaces the lobber aim,
 * weapon fire and path creation seams. The whole weapon seam is copied first and put back in
 * TearDown. Brains are made by factory name, attached with no mission and deleted before the base
 * teardown unless a test Forgets them. Most tests take one Execute to enter WAIT before giving an
 * order, then read nextState after one step and curState after the next.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/gototask.h"
#include "ai/producerprocess.h"
#include "ai/scavprocess.h"
#include "ai/tugprocess.h"
#include "ai/unittask.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/seams/ai.h"
#include "core/seams/weapons.h"
#include "fun3d/buildingkinds.h"
#include "fun3d/objectpool.h"
#include "fun3d/producer.h"
#include "fun3d/teamrecord.h"
#include "odfkeys.h"
#include "weapons/weapon.h"
#include "process_fixture.h"
#include "support/field_stream.h"

namespace {

// Default coordinate on both axes for new producers. It is also the base of the single point every
// position order goes to: (kAt+100, kAt+50) = (600, 550).
constexpr float kAt = 500.0f;

// Holds whether the lobber aim seam was called, with the point and class it received. It is reset
// in every SetUp.
struct Aimed {
    bool called = false;
    Vector at{};
    GameObjectClass* cls = nullptr;
};
Aimed g_aimed;

// Builds one numbered definition line: the key text for the prefix, the number, then the value in
// quotes. With n = 2 and "apammo" the line ends in 2 = "apammo" followed by a newline.
std::string Numbered(uint32_t prefix, int n, const char* value) {
    return content::KeyText(prefix) + std::to_string(n) + " = \"" + value + "\"\n";
}

class ProducerProcessTest : public ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        // Producers of their own: a recycler and a factory that build the sample tank, an armory
        // with a repair kit and an ammunition pack, and a geyser.
        InstallWorld({{"trecy.odf", Definition("recycler", "gvrecy") + Numbered(kOdfBuildListPrefix, 1, "avtank")},
                      {"tfact.odf", Definition("factory", "gvrecy", {{kOdfScrapValue, "30"}, {kOdfPilotCost, "2"}}) + Numbered(kOdfBuildListPrefix, 1, "avtank")},
                      {"tarmr.odf", Definition("armory", "gvrecy", {{kOdfScrapValue, "20"}, {kOdfPilotCost, "1"}}) + Numbered(kOdfBuildListPrefix, 1, "aprepa") +
                                        Numbered(kOdfBuildListPrefix, 2, "apammo")},
                      {"tgeyser.odf", Definition("geyser", "gvgeys")}});
        // Called after the definitions are installed and before any producer or brain is made.
        Ai_InstallProducerProcesses();
        user_ = NewCraft(NewCraftClass(), 1, Vector{5.0f, 0.0f, 5.0f}, true);
        TeamRecord* team = TeamRecord::Get(1);
        // Each maximum is raised before its stock is added, giving team 1 1000 scrap and 20
        // pilots.
        team->AddMaxScrap(1000);
        team->AddScrap(1000);
        team->AddMaxPilots(20);
        team->AddPilots(20);
        g_aimed = Aimed{};
        // The whole weapon seam is copied before two of its hooks are replaced, so TearDown can
        // restore it in one assignment.
        weapons_ = Seam_Weapons();
        Seam_Weapons().lobberAim = [](Weapon*, const Vector* p, GameObjectClass* c) {
            g_aimed.called = true;
            g_aimed.at = *p;
            g_aimed.cls = c;
        };
        Seam_Weapons().weaponFire = [](Weapon*) {};
        // Every route is a straight two-point path from start to goal. A position order's route
        // therefore has the ordered point as its second point, which the launch test reads.
        Seam_Ai().pathNew = [](const Vector2D& from, const Vector2D& to) -> AiPath* {
            auto* path = new AiPath(nullptr, 2);
            path->points = {from, to};
            return path;
        };
        // Paths made by the hook above are freed through the unnamed-path delete.
        Seam_Ai().pathFree = AiPath_DeleteUnnamed;
    }
    void TearDown() override {
        // The brains are deleted before the base teardown clears tasks and objects.
        for (AiProcess* process : processes_) delete process;
        processes_.clear();
        Seam_Weapons() = weapons_;
        ProcessFixture::TearDown();
    }

    // A producer of the class on the team at (x, z), with voice files "vNN" for 0..25.
    Producer* NewProducer(const char* name, float x = kAt, float z = kAt, int32_t team = 1) {
        // A name that is not a producer class fails an expectation and gives null.
        auto* cls = dynamic_cast<ProducerClass*>(GameObjectClass::Find(name));
        EXPECT_NE(cls, nullptr) << name;
        if (!cls) return nullptr;
        // The voice names are written into the class found by name, so every producer of that
        // class, including ones made earlier, gets them.
        for (int i = 0; i < 10; ++i) std::snprintf(cls->textsA[i], kCraftTextSize, "v%02d", i);
        for (int i = 0; i < 12; ++i) std::snprintf(cls->textsB[i], kCraftTextSize, "v%02d", 10 + i);
        for (int i = 0; i < 4; ++i) std::snprintf(cls->textsD[i], kCraftTextSize, "v%02d", 22 + i);
        Matrix m = kIdentityMatrix;
        m.posit = DVector{x, 0.0, z};
        auto* made = dynamic_cast<Producer*>(GameObjectClass::Build(cls, m, 0, false, 0, nullptr));
        EXPECT_NE(made, nullptr) << name;
        if (made) {
            made->SetTeam(team);
            made->UpdateSphere();
        }
        return made;
    }
    Geyser* NewGeyser(float x, float z) {
        Matrix m = kIdentityMatrix;
        m.posit = DVector{x, 0.0, z};
        return dynamic_cast<Geyser*>(GameObjectClass::Build(GameObjectClass::Find("tgeyser"), m, 0, false, 0, nullptr));
    }
    // The registered brain of the name, attached to the object (deleted after the test unless
    // the test lets it go).
    template <class Brain = AiProcess>
    Brain* NewBrain(const char* name, GameObject* owner) {
        // Lookup failures are reported as expectations. The brain is then attached with no mission
        // and kept in processes_ for TearDown.
        const FactoryReg* entry = Registration_FactoryEntry(name);
        EXPECT_TRUE(entry && entry->create) << name;
        auto* brain = dynamic_cast<Brain*>(entry->create());
        EXPECT_NE(brain, nullptr) << name;
        brain->Attach(nullptr, owner);
        processes_.push_back(brain);
        return brain;
    }
    // Takes a brain off the delete list, for one the test deletes itself or that goes away with
    // its producer.
    void Forget(AiProcess* process) { std::erase(processes_, process); }
    // "-" stands for nothing said, which is the text the cases expect for a silent reply.
    std::string LastSaid() { return Said().empty() ? "-" : Said().back(); }
    // The task the producer's brain holds.
    static UnitTask* TaskOf(AiProcess* brain) {
        // A factory's brain is made as a RecyclerProcess in these tests, so the two casts cover
        // every producer brain used here.
        if (auto* r = dynamic_cast<RecyclerProcess*>(brain)) return r->task;
        if (auto* a = dynamic_cast<ArmoryProcess*>(brain)) return a->task;
        return nullptr;
    }
    void Quiet() {
        // Both the process say state and the wave log are reset, so each case reads only the lines
        // it produced.
        UnitProcess_ResetSay();
        Said().clear();
    }
    // A pending order of the code: to the point (a two-point route from the object), on the
    // target, or with the class's id as its parameter.
    static void Order(GameObject* object, int32_t code, GameObject* target = nullptr, const char* cls = nullptr) {
        // A target takes priority, then a class, then a position. A position order always goes to
        // (kAt+100, 0, kAt+50) = (600, 0, 550) with a two-point route from the seam.
        if (target) object->SetCommandObject(code, target);
        else if (cls) object->SetCommandParameter(code, GameObjectClass::Find(cls)->classId);
        else object->SetCommandPosition(code, Vector{kAt + 100.0f, 0.0f, kAt + 50.0f}, 0);
    }

    Craft* user_ = nullptr;
    WeaponsSeam weapons_{};
    std::vector<AiProcess*> processes_;
};

// ---- orders -------------------------------------------------------------------------------------

TEST_F(ProducerProcessTest, EveryCommandCodeGivesTheRecyclersReplyStateAndAnswer) {
    // The recycler is never deployed in this test, so Select (code 1) answers false with the
    // not-ready line v08.
    Producer* recycler = NewProducer("trecy");
    auto* brain = NewBrain<RecyclerProcess>("RecyclerFriend", recycler);
    struct Case {
        int32_t code;
        bool answer;
        int32_t next;
        const char* said;
    } cases[] = {
        {0, false, kProducerWait, "-"},          {1, false, kProducerWait, "v08"},  // not deployed: not ready
        {2, true, kProducerWait, "v21"},         {3, true, kProducerGoto, "v10"},
        {4, true, kProducerWait, "-"},           {5, true, kProducerFollow, "v12"},
        {6, true, kProducerWait, "-"},           {7, true, kProducerPickup, "v10"},
        {8, true, kProducerWait, "-"},           {9, true, kProducerWait, "-"},
        {10, true, kProducerWait, "-"},          {11, true, kProducerWait, "-"},
        {12, true, kProducerWait, "-"},          {13, true, kProducerWait, "-"},
        {14, true, kProducerWait, "-"},          {15, true, kProducerWait, "-"},
        {16, true, kProducerGotoGeyser, "-"},    {17, true, kProducerWait, "-"},
        {18, true, kProducerRecycle, "v18"},     {19, true, kProducerWait, "-"},
        {20, true, kProducerWait, "-"},          {21, true, kProducerBuild, "-"},
        {22, true, kProducerWait, "-"},          {23, true, kProducerWait, "-"},
        {24, true, kProducerWait, "-"},          {25, true, kProducerWait, "-"},
        {26, true, kProducerWait, "-"},          {27, true, kProducerWait, "-"},  // out of range
    };
    // Both states are reset to WAIT for each case, so one code's reply state cannot carry into the
    // next.
    for (const Case& c : cases) {
        Quiet();
        brain->curState = brain->nextState = kProducerWait;
        // The build code needs a class parameter. Every other code is set with no target or
        // position.
        if (c.code == kCmdCodeBuild) Order(recycler, c.code, nullptr, "avtank");
        else recycler->SetCommand(c.code);
        // CheckCommand is called directly, not through Execute, so each case checks only the
        // reply, the next state and the voice line.
        EXPECT_EQ(brain->CheckCommand(c.code), c.answer) << c.code;
        EXPECT_EQ(brain->nextState, c.next) << c.code;
        EXPECT_EQ(LastSaid(), c.said) << c.code;
        // Select and Build are the two codes that must leave no pending command behind.
        if (c.code == kCmdCodeSelect || c.code == kCmdCodeBuild) {
            EXPECT_EQ(recycler->nextCmd.what, kCmdCodeNone) << c.code << " is taken at once";
        }
    }
    // Only case 21 gives the build class, so after the loop classToBuild must still be avtank.
    EXPECT_EQ(brain->classToBuild, GameObjectClass::Find("avtank")) << "the build order's class, by its id";
}

TEST_F(ProducerProcessTest, EveryCommandCodeGivesTheArmorysReplyStateAndAnswer) {
    auto* armory = dynamic_cast<Armory*>(NewProducer("tarmr"));
    ASSERT_NE(armory, nullptr);
    // Both supply classes are needed, because the reload and repair cases expect them as buildCfg.
    ASSERT_NE(armory->repairClass, nullptr);
    ASSERT_NE(armory->ammoClass, nullptr);
    auto* brain = NewBrain<ArmoryProcess>("SLFFriend", armory);
    struct Case {
        int32_t code;
        bool answer;
        int32_t next;
        const char* said;
        GameObjectClass* supply;  // buildCfg afterwards
    } cases[] = {
        {0, false, kProducerWait, "-", nullptr},          {1, false, kProducerWait, "v08", nullptr},
        {2, true, kProducerWait, "v21", nullptr},         {3, true, kProducerGoto, "v10", nullptr},
        {4, true, kProducerWait, "-", nullptr},           {5, true, kProducerFollow, "v12", nullptr},
        {6, true, kProducerWait, "-", nullptr},           {7, true, kProducerPickup, "v10", nullptr},
        {8, true, kProducerWait, "-", nullptr},           {9, true, kProducerWait, "-", nullptr},
        {10, true, kArmoryLaunch, "v24", armory->repairClass},
        {11, true, kArmoryLaunch, "v16", armory->ammoClass},
        {12, true, kArmoryLaunch, "v17", nullptr},        {13, true, kArmoryLaunch, "v19", nullptr},
        {14, true, kArmoryLaunch, "v20", nullptr},        {15, true, kProducerWait, "-", nullptr},
        {16, true, kProducerGotoGeyser, "-", nullptr},    {17, true, kProducerWait, "-", nullptr},
        {18, true, kProducerRecycle, "v18", nullptr},     {19, true, kProducerWait, "-", nullptr},
        {20, true, kProducerWait, "-", nullptr},
        {21, false, kProducerWait, "v03", GameObjectClass::Find("apammo")},
        {22, true, kProducerWait, "-", nullptr},          {23, true, kProducerWait, "-", nullptr},
        {24, true, kProducerWait, "-", nullptr},          {25, true, kProducerWait, "-", nullptr},
        {26, true, kProducerWait, "-", nullptr},          {27, true, kProducerWait, "-", nullptr},
    };
    for (const Case& c : cases) {
        Quiet();
        brain->curState = brain->nextState = kProducerWait;
        // buildCfg is cleared for each case. Only codes 10 and 11 set a supply, while code 21
        // records apammo even though it answers false with v03.
        brain->buildCfg = nullptr;
        if (c.code == kCmdCodeBuild) Order(armory, c.code, nullptr, "apammo");
        else armory->SetCommand(c.code);
        EXPECT_EQ(brain->CheckCommand(c.code), c.answer) << c.code;
        EXPECT_EQ(brain->nextState, c.next) << c.code;
        EXPECT_EQ(LastSaid(), c.said) << c.code;
        EXPECT_EQ(brain->buildCfg, c.supply) << c.code;
    }
}

TEST_F(ProducerProcessTest, SelectAnswersByBuildStateAndReadiness) {
    Producer* recycler = NewProducer("trecy");
    auto* armory = NewProducer("tarmr", kAt + 50.0f);
    auto* rb = NewBrain<RecyclerProcess>("RecyclerFriend", recycler);
    auto* ab = NewBrain<ArmoryProcess>("SLFFriend", armory);
    struct Case {
        int32_t state;
        bool deployed;
        bool building;
        const char* said;
    } cases[] = {
        {kProducerWait, false, false, "v08"},  {kProducerDeploy, true, false, "v00"},
        {kProducerGoto, false, false, "v01"},  {kProducerGoto, true, true, "v07"},
        {kProducerDeploy, true, true, "v07"},
    };
    // Each case runs on both producers with the same expected line. Undeployed in WAIT says v08.
    // Deployed and idle in DEPLOY says v00. Undeployed in GOTO says v01. Deployed while building
    // says v07, whether in GOTO or DEPLOY.
    for (const Case& c : cases)
        for (Producer* p : {recycler, armory}) {
            Quiet();
            p->deployState = c.deployed ? kProducerDeployed : kProducerMobile;
            // A non-null job is what makes the producer building for this check. It is cleared
            // again after each producer.
            p->job = c.building ? GameObjectClass::Find("avtank") : nullptr;
            p->SetCommand(kCmdCodeSelect);
            if (p == recycler) {
                rb->curState = rb->nextState = c.state;
                // Select answers false in every case. Only the spoken line differs.
                EXPECT_FALSE(rb->CheckCommand(kCmdCodeSelect));
            } else {
                ab->curState = ab->nextState = c.state;
                EXPECT_FALSE(ab->CheckCommand(kCmdCodeSelect));
            }
            EXPECT_EQ(LastSaid(), c.said) << RecyclerProcess_StateName(c.state) << (p == armory ? " armory" : "");
            p->job = nullptr;
        }
}

TEST_F(ProducerProcessTest, OrdersToMoveUndeployAProducerOnlyFromDeploy) {
    for (const char* kind : {"RecyclerFriend", "SLFFriend"}) {
        for (int32_t code : {kCmdCodePickup, kCmdCodeGoToGeyser, kCmdCodeGo, kCmdCodeFollow}) {
            for (int32_t from : {kProducerDeploy, kProducerWait}) {
                // A fresh producer and brain for every brain, code and starting state, so nothing
                // carries over. All of them are left for TearDown.
                Producer* p = NewProducer(std::string(kind) == "SLFFriend" ? "tarmr" : "trecy");
                AiProcess* brain = NewBrain(kind, p);
                brain->Execute();  // enters WAIT
                if (auto* r = dynamic_cast<RecyclerProcess*>(brain)) r->curState = r->nextState = from;
                if (auto* a = dynamic_cast<ArmoryProcess*>(brain)) a->curState = a->nextState = from;
                // The producer is deployed with its deploy control at 0, so a 1 after the step can
                // only come from handling the order.
                p->deployState = kProducerDeployed;
                p->controls.deploy = 0;
                Order(p, code, code == kCmdCodeFollow ? user_ : nullptr);
                brain->Execute();
                // The deploy control becomes 1 only when the order arrives in DEPLOY. From WAIT it
                // stays 0.
                EXPECT_EQ(p->controls.deploy, from == kProducerDeploy ? 1 : 0)
                    << kind << " " << UnitCommand_Name(code) << " from " << RecyclerProcess_StateName(from);
            }
        }
    }
}

// ---- building -----------------------------------------------------------------------------------

TEST_F(ProducerProcessTest, StopWhileBuildingRefundsTheBuildAndWaits) {
    TeamRecord* team = TeamRecord::Get(1);
    Producer* factory = NewProducer("tfact");
    factory->deployState = kProducerDeployed;
    auto* brain = NewBrain<RecyclerProcess>("MUFFriend", factory);
    brain->Execute();
    // Stocks are read after the brain's first step and before the order, so the refund is compared
    // with the amounts before payment.
    const int32_t scrap = team->GetScrap(), pilots = team->GetPilots();
    Order(factory, kCmdCodeBuild, nullptr, "avtank");
    brain->Execute();
    ASSERT_EQ(brain->curState, kProducerBuild);
    ASSERT_TRUE(factory->IsBuilding());
    // The build must cost scrap, or the refund check below would prove nothing.
    ASSERT_LT(team->GetScrap(), scrap) << "the build is paid for";
    factory->SetCommand(kCmdCodeStop);
    brain->Execute();
    EXPECT_EQ(brain->curState, kProducerWait);
    EXPECT_FALSE(factory->IsBuilding());
    EXPECT_EQ(team->GetScrap(), scrap);
    EXPECT_EQ(team->GetPilots(), pilots);
    EXPECT_EQ(brain->classToBuild, nullptr);
}

TEST_F(ProducerProcessTest, ABuildOrderReportsItsStartAndItsEndButARefusedOneNeither) {
    struct Case {
        const char* name;
        int32_t scrap;  // the team's scrap before the order
        bool busy;      // the factory is building already
        std::vector<std::string> said;
    } cases[] = {
        {"accepted", 1000, false, {"v16"}},
        {"too poor", 0, false, {}},
        {"busy", 1000, true, {}},
    };
    for (const Case& c : cases) {
        TeamRecord* team = TeamRecord::Get(1);
        // The scrap is set to exactly c.scrap by first subtracting whatever the team holds, which
        // earlier cases may have changed.
        team->AddScrap(-team->GetScrap());
        team->AddScrap(c.scrap);
        Producer* factory = NewProducer("tfact");
        factory->deployState = kProducerDeployed;
        if (c.busy) {
            // The busy case starts a build before the brain exists, so the order finds the factory
            // already building.
            ASSERT_TRUE(factory->StartBuild(GameObjectClass::Find("avtank")));
        }
        auto* brain = NewBrain<RecyclerProcess>("MUFFriend", factory);
        brain->Execute();
        Quiet();
        Order(factory, kCmdCodeBuild, nullptr, "avtank");
        brain->Execute();
        // An accepted order says v16 at once. A refused one, for lack of scrap or a busy factory,
        // says nothing.
        EXPECT_EQ(Said(), c.said) << c.name;
        if (c.said.empty()) {
            // A refused order sends the brain to DEPLOY without entering BUILD.
            EXPECT_EQ(brain->nextState, kProducerDeploy) << c.name;
            brain->Execute();
            EXPECT_EQ(brain->curState, kProducerDeploy) << c.name;
            EXPECT_EQ(Said(), c.said) << c.name << ": no word of a build that never started";
        } else {
            brain->Execute();
            EXPECT_EQ(brain->curState, kProducerBuild) << c.name << " while the build runs";
            // Cancelling ends the build. The next step reports the end with v17, and the one after
            // returns to DEPLOY.
            factory->CancelBuild();
            brain->Execute();
            EXPECT_EQ(LastSaid(), "v17") << c.name;
            brain->Execute();
            EXPECT_EQ(brain->curState, kProducerDeploy) << c.name;
        }
        // Ends the build started before the brain in the busy case.
        if (c.busy) factory->CancelBuild();
    }
}

// ---- deploying and geysers ----------------------------------------------------------------------

TEST_F(ProducerProcessTest, WithoutAGeyserInReachAFriendWaitsAndAnEnemyGoesToFindOne) {
    struct Case {
        const char* brain;
        const char* cls;
        float geyserAt;  // ground distance of the only geyser
        int32_t state;   // after the second step
        const char* task;
    } cases[] = {
        {"RecyclerFriend", "trecy", 11.0f, kProducerWait, "SitTask"},
        {"RecyclerEnemy", "trecy", 11.0f, kProducerGotoGeyser, "GotoGeyser"},
        {"MUFFriend", "tfact", 11.0f, kProducerWait, "SitTask"},
        {"MUFEnemy", "tfact", 11.0f, kProducerGotoGeyser, "GotoGeyser"},
        {"SLFFriend", "tarmr", 11.0f, kProducerWait, "SitTask"},
        {"SLFEnemy", "tarmr", 11.0f, kProducerGotoGeyser, "GotoGeyser"},
        {"RecyclerFriend", "trecy", 9.0f, kProducerDeploy, "SitTask"},
        {"RecyclerEnemy", "trecy", 9.0f, kProducerDeploy, "SitTask"},
        {"MUFEnemy", "tfact", 9.0f, kProducerDeploy, "SitTask"},
        {"SLFEnemy", "tarmr", 9.0f, kProducerDeploy, "SitTask"},
    };
    // Each case uses its own row 100 m further along z, starting at z = 200, so producers left
    // from earlier cases sit 100 m apart from the new one.
    float z = 100.0f;
    for (const Case& c : cases) {
        z += 100.0f;
        Geyser* geyser = NewGeyser(kAt + c.geyserAt, z);
        Producer* p = NewProducer(c.cls, kAt, z, 2);
        AiProcess* brain = NewBrain(c.brain, p);
        // Two steps: the first enters WAIT, and the second chooses between deploying, waiting and
        // going to a geyser. At 9 m every brain deploys. At 11 m friends wait while enemies set
        // out.
        brain->Execute();
        brain->Execute();
        const auto* r = dynamic_cast<RecyclerProcess*>(brain);
        const auto* a = dynamic_cast<ArmoryProcess*>(brain);
        EXPECT_EQ(r ? r->curState : a->curState, c.state) << c.brain << " " << c.geyserAt;
        UnitTask* task = r ? r->task : a->task;
        ASSERT_NE(task, nullptr) << c.brain;
        EXPECT_EQ(KindOf(task), c.task) << c.brain << " " << c.geyserAt;
        EXPECT_EQ(p->controls.deploy, c.state == kProducerDeploy ? 1 : 0) << c.brain << " asks to deploy";
        if (c.state == kProducerGotoGeyser) {
            EXPECT_EQ(dynamic_cast<GotoGeyser*>(task)->oneGeyser, 0u) << "the task picks the nearest free one";
            EXPECT_EQ(TargetOf(task), geyser);
            // Once there, the producer waits and deploys on it.
            p->SetPosition(Vector{kAt + c.geyserAt, 0.0f, z});
            // The task is marked done by hand after the move. Three steps then take the brain out
            // of GOTO_GEYSER and into DEPLOY with the deploy control set.
            task->curState = kTaskDone;
            brain->Execute();
            brain->Execute();
            brain->Execute();
            EXPECT_EQ(r ? r->curState : a->curState, kProducerDeploy) << c.brain;
            EXPECT_EQ(p->controls.deploy, 1) << c.brain;
        }
        // Each case's geyser is released before the next case places its own.
        geyser->Release();
    }
}

TEST_F(ProducerProcessTest, ACraftRisingFastOnEnteringWaitCoasts) {
    struct Case {
        const char* brain;
        const char* cls;
        float vy;
        const char* task;
    } cases[] = {
        {"RecyclerFriend", "trecy", 10.0f, "SitTask"},  {"RecyclerFriend", "trecy", 10.5f, "CoastTask"},
        {"RecyclerEnemy", "trecy", 10.5f, "CoastTask"}, {"MUFFriend", "tfact", 10.5f, "CoastTask"},
        {"MUFFriend", "tfact", -30.0f, "SitTask"},      {"SLFFriend", "tarmr", 10.5f, "CoastTask"},
        {"SLFEnemy", "tarmr", 10.0f, "SitTask"},
    };
    for (const Case& c : cases) {
        Producer* p = NewProducer(c.cls, kAt, kAt, 1);
        // The threshold lies between 10 and 10.5 upward: 10.5 coasts, while 10 or a fall at -30
        // sits, for friend and enemy brains alike.
        p->euler.velocity.y = c.vy;
        AiProcess* brain = NewBrain(c.brain, p);
        // Tasks listed before the step are skipped, so the brain's new task is the first entry
        // after them.
        const size_t before = AiTasks().size();
        brain->Execute();
        ASSERT_GT(AiTasks().size(), before) << c.brain;
        EXPECT_EQ(KindOf(dynamic_cast<UnitTask*>(AiTasks()[before])), c.task) << c.brain << " vy " << c.vy;
    }
}

TEST_F(ProducerProcessTest, DeployVoicesSoundOnceWhenATransitionEnds) {
    for (const char* kind : {"RecyclerFriend", "SLFFriend"}) {
        Producer* p = NewProducer(std::string(kind) == "SLFFriend" ? "tarmr" : "trecy");
        AiProcess* brain = NewBrain(kind, p);
        p->deployState = kProducerDeployed;
        brain->Execute();  // a transition that ended before the first step is not reported here
        Quiet();
        // Each state is set 2 s after the previous one. Only the ends of transitions speak:
        // undeploying then mobile says v23, and deploying then deployed says v22. Repeated states
        // add nothing.
        const int32_t states[] = {kProducerDeployed, kProducerDeployed, kProducerUndeploying, kProducerUndeploying,
                                  kProducerMobile,   kProducerMobile,   kProducerDeploying,   kProducerDeployed,
                                  kProducerDeployed, kProducerDeployed};
        for (int32_t s : states) {
            Clock_SetTime(Clock_GetTime() + 2.0f);
            p->deployState = s;
            brain->Execute();
        }
        EXPECT_EQ(Said(), (std::vector<std::string>{"v23", "v22"})) << kind;
    }
}

// ---- moving, following, recycling ---------------------------------------------------------------

TEST_F(ProducerProcessTest, AMovingStateWithoutATaskFallsBackToWait) {
    Producer* recycler = NewProducer("trecy");
    auto* brain = NewBrain<RecyclerProcess>("RecyclerFriend", recycler);
    brain->Execute();
    // The leader is gone before the order is taken: no follow task can be made.
    Craft* leader = NewCraft(NewCraftClass(), 1, Vector{kAt + 30.0f, 0.0f, kAt});
    Order(recycler, kCmdCodeFollow, leader);
    // The dead flag is set while the order is still pending, so FOLLOW is entered with no leader
    // to build a task on.
    leader->entity->flags |= kEntityDead;
    brain->Execute();
    // FOLLOW is entered with no task. The next step drops back to WAIT.
    EXPECT_EQ(brain->curState, kProducerFollow);
    EXPECT_EQ(brain->task, nullptr);
    brain->Execute();
    EXPECT_EQ(brain->curState, kProducerWait);
}

TEST_F(ProducerProcessTest, AnUnknownOrderOnTheWayDropsTheDriveWithoutTouchingItsFreedRoute) {
    for (const char* kind : {"RecyclerFriend", "SLFFriend"}) {
        Producer* p = NewProducer(std::string(kind) == "SLFFriend" ? "tarmr" : "trecy");
        AiProcess* brain = NewBrain(kind, p);
        brain->Execute();
        Order(p, kCmdCodeGo);
        brain->Execute();
        auto* drive = dynamic_cast<GotoTask*>(TaskOf(brain));
        ASSERT_NE(drive, nullptr) << kind;
        // The drive uses the same route object as the current command, so when that route goes
        // with the command the drive must not touch it again.
        ASSERT_EQ(drive->path, p->curCmd.where) << kind << " drives along the order's route";
        p->SetCommand(kCmdCodeAttack);  // no meaning for a producer: the state is left and entered again
        brain->Execute();
        // One step after the unknown code, the brain no longer holds the drive. The following step
        // settles in WAIT.
        EXPECT_EQ(TaskOf(brain), nullptr) << kind << " lets go of the drive";
        brain->Execute();
        const auto* r = dynamic_cast<RecyclerProcess*>(brain);
        const auto* a = dynamic_cast<ArmoryProcess*>(brain);
        EXPECT_EQ(r ? r->curState : a->curState, kProducerWait) << kind;
        // where is also null, so the brain holds no pointer to the route after the drive is
        // dropped.
        EXPECT_EQ(r ? r->where : a->where, nullptr) << kind;
    }
}

TEST_F(ProducerProcessTest, ARecycleOrderRecyclesOnlyWithinFortyMetresOfTheDropOff) {
    // The team's recycler, driven, is where the others recycle.
    Producer* recycler = NewProducer("trecy", kAt, kAt);
    // The recycler's brain stays in processes_, and its producer is the drop-off that every
    // recycle drive targets.
    NewBrain("RecyclerFriend", recycler);
    struct Case {
        const char* brain;
        const char* cls;
        float endsAt;  // ground distance from the recycler when the drive ends
        bool recycled;
    } cases[] = {
        {"MUFFriend", "tfact", 39.0f, true},
        {"MUFFriend", "tfact", 41.0f, false},
        {"SLFFriend", "tarmr", 39.0f, true},
        {"SLFFriend", "tarmr", 41.0f, false},
    };
    for (const Case& c : cases) {
        // Each producer starts 200 m from the recycler, so the recycle order has to make a drive
        // whose target is the recycler.
        Producer* p = NewProducer(c.cls, kAt + 200.0f, kAt);
        AiProcess* brain = NewBrain(c.brain, p);
        brain->Execute();
        p->SetCommand(kCmdCodeRecycle);
        brain->Execute();
        auto* drive = dynamic_cast<GotoTask*>(TaskOf(brain));
        ASSERT_NE(drive, nullptr) << c.brain;
        EXPECT_EQ(TargetOf(drive), recycler) << c.brain;
        // The producer is moved to 39 m or 41 m along x before the drive ends by hand: 39 < 40
        // recycles, 41 does not.
        p->SetPosition(Vector{kAt + c.endsAt, 0.0f, kAt});
        drive->curState = kTaskDone;  // the drive ends here
        brain->Execute();
        EXPECT_EQ(p->IsRecycleRequested(), c.recycled) << c.brain << " " << c.endsAt;
        // Either way the recycle command is used up once the drive ends.
        EXPECT_EQ(p->curCmd.what, kCmdCodeNone) << c.brain;
        brain->Execute();
        const auto* r = dynamic_cast<RecyclerProcess*>(brain);
        const auto* a = dynamic_cast<ArmoryProcess*>(brain);
        EXPECT_EQ(r ? r->curState : a->curState, kProducerWait) << c.brain;
        if (c.recycled) {
            // The craft's own update hands it over: the team gets its value and its pilots back.
            TeamRecord* team = TeamRecord::Get(1);
            // Stocks are zeroed so that after the update they equal exactly the class's scrap
            // value and pilot cost: 30 and 2 for the factory, 20 and 1 for the armory.
            team->AddScrap(-team->GetScrap());
            team->AddPilots(-team->GetPilots());
            // The brain is taken off the delete list before the update removes its producer.
            Forget(brain);
            p->Update(0.1f);
            EXPECT_EQ(GameObject::FromHandle(p->GetObjHandle()), nullptr) << c.brain << " is gone";
            EXPECT_EQ(team->GetScrap(), GameObjectClass::Find(c.cls)->scrapValue) << c.brain;
            EXPECT_EQ(team->GetPilots(), GameObjectClass::Find(c.cls)->pilotCost) << c.brain;
        }
    }
}

// ---- the armory's launches ----------------------------------------------------------------------

TEST_F(ProducerProcessTest, AReloadOrderWaitsWhileASupplyBuildIsUnderWay) {
    auto* armory = dynamic_cast<Armory*>(NewProducer("tarmr"));
    auto* brain = NewBrain<ArmoryProcess>("SLFFriend", armory);
    armory->deployState = kProducerDeployed;
    // Two steps with the armory deployed before the build order is given.
    brain->Execute();
    brain->Execute();
    Order(armory, kCmdCodeBuild, nullptr, "apammo");
    brain->Execute();
    ASSERT_EQ(brain->buildCfg, armory->ammoClass);
    // A build is started directly, so the armory is busy when the reload order comes.
    ASSERT_TRUE(armory->StartBuild(armory->ammoClass));
    const int32_t state = brain->curState;
    Order(armory, kCmdCodeGetReload);
    brain->Execute();
    // While the build runs, the reload order neither changes the state nor is taken.
    EXPECT_EQ(brain->curState, state);
    EXPECT_EQ(armory->nextCmd.what, kCmdCodeGetReload) << "the order stays pending";
    armory->CancelBuild();
    brain->Execute();
    EXPECT_EQ(armory->nextCmd.what, kCmdCodeNone) << "taken once the build is over";
}

TEST_F(ProducerProcessTest, ALaunchAimsAtTheSecondPointOfTheRouteOnTheGround) {
    auto* armory = dynamic_cast<Armory*>(NewProducer("tarmr"));
    // The armory throws from the lobber on its first hardpoint.
    auto* lobber = new WeaponClass("lobber", Signature("LOBR"));
    weaponClasses_.push_back(lobber);
    Mount(armory, 0, *lobber);
    auto* brain = NewBrain<ArmoryProcess>("SLFFriend", armory);
    armory->deployState = kProducerDeployed;
    brain->Execute();
    brain->Execute();
    // The repair order's route from the seam runs from the armory to (600, 550). The launch must
    // aim at that second point.
    Order(armory, kCmdCodeGetRepair);
    brain->Execute();
    EXPECT_EQ(brain->nextState, kProducerDeploy);
    // pos holds the route's second point: x = kAt + 100 = 600 and z = kAt + 50 = 550.
    EXPECT_EQ(brain->pos.x, kAt + 100.0f);
    EXPECT_EQ(brain->pos.z, kAt + 50.0f);
    EXPECT_EQ(armory->job, armory->repairClass) << "the throw is under way";
    EXPECT_EQ(armory->targetPosition.x, kAt + 100.0f);
    EXPECT_EQ(brain->buildCfg, nullptr);
    brain->Execute();
    EXPECT_EQ(brain->curState, kProducerDeploy);
    EXPECT_EQ(brain->where, nullptr) << "the route went with the order";
}

TEST_F(ProducerProcessTest, ALaunchWithoutAClassOrASecondPointLaunchesNothing) {
    struct Case {
        const char* name;
        int32_t code;
        int points;  // of the order's route
    } cases[] = {
        {"a weapon pod names no class", kCmdCodeGetWeapon, 2},
        {"a camera pod names no class", kCmdCodeGetCamera, 2},
        {"a bomb names no class", kCmdCodeGetBomb, 2},
        {"a repair order without a route", kCmdCodeGetRepair, 0},
        {"a reload order with one point", kCmdCodeGetReload, 1},
    };
    for (const Case& c : cases) {
        auto* armory = dynamic_cast<Armory*>(NewProducer("tarmr"));
        auto* brain = NewBrain<ArmoryProcess>("SLFFriend", armory);
        armory->deployState = kProducerDeployed;
        brain->Execute();
        brain->Execute();
        armory->SetCommand(c.code);
        // Routes of one or two points are built by hand and set on the pending command. With 0
        // points no route is attached here.
        if (c.points > 0) {
            auto* route = new AiPath(nullptr, 2);
            for (int i = 0; i < c.points; ++i) route->points.push_back(Vector2D{kAt + 10.0f * i, kAt});
            armory->nextCmd.where = route;
        }
        brain->Execute();
        // No job is started: the weapon, camera and bomb orders name no class, and the repair and
        // reload orders lack a second point.
        EXPECT_EQ(armory->job, nullptr) << c.name;
        // Even with nothing launched, the brain moves on to DEPLOY just as it does after a real
        // launch.
        EXPECT_EQ(brain->nextState, kProducerDeploy) << c.name << " goes on as after a launch";
        brain->Execute();
        EXPECT_EQ(brain->curState, kProducerDeploy) << c.name;
    }
}

TEST_F(ProducerProcessTest, ATaskTwoLoadedProcessesNameStaysWithOneOfThem) {
    // A damaged saved game may give two processes the same task: both would delete it.
    UnitAi_ResetServices();
    // "unit", "tug" and "scav" are built directly. Every other name comes from the factory table.
    auto make = [](const std::string& kind) -> AiProcess* {
        if (kind == "unit") return new TestCraftUnit;
        if (kind == "tug") return new TugProcess("TugFriend");
        if (kind == "scav") return new ScavengerProcess;
        return static_cast<AiProcess*>(Registration_FactoryEntry(kind.c_str())->create());
    };
    // Returns the address of each kind's task field. The final cast treats any remaining process
    // as an armory brain.
    auto taskOf = [](AiProcess* process) -> UnitTask** {
        if (auto* unit = dynamic_cast<UnitProcess*>(process)) return &unit->task;
        if (auto* tug = dynamic_cast<TugProcess*>(process)) return &tug->task;
        if (auto* recycler = dynamic_cast<RecyclerProcess*>(process)) return &recycler->task;
        if (auto* scavenger = dynamic_cast<ScavengerProcess*>(process)) return &scavenger->task;
        return &dynamic_cast<ArmoryProcess*>(process)->task;
    };
    // Each pair attaches both processes to one mission, seats the same SitTask in both, then
    // post-loads them in order. Exactly one of them may keep the task.
    const char* const cases[][2] = {
        {"RecyclerFriend", "SLFEnemy"}, {"SLFFriend", "MUFFriend"}, {"MUFEnemy", "RecyclerEnemy"},
        {"unit", "RecyclerFriend"},     {"RecyclerFriend", "unit"}, {"SLFFriend", "unit"},
        {"tug", "MUFEnemy"},            {"MUFEnemy", "tug"},
        // Processes of two other kinds, and two tugs.
        {"unit", "tug"},                {"tug", "unit"},            {"tug", "tug"},
        {"scav", "unit"},               {"unit", "scav"},           {"scav", "tug"},
        {"RecyclerFriend", "scav"},     {"scav", "SLFFriend"},      {"scav", "scav"},
    };
    for (const auto& c : cases) {
        AiMission mission;
        Producer* first = NewProducer("trecy", kAt, kAt);
        Producer* second = NewProducer("tfact", kAt + 50.0f, kAt);
        AiProcess* a = make(c[0]);
        AiProcess* b = make(c[1]);
        a->Attach(&mission, first);
        b->Attach(&mission, second);
        UnitTask* shared = new SitTask(first);
        // A scavenger's load reads its task into the gathering slot; its post-load sorts it out.
        auto seat = [&](AiProcess* process) {
            if (auto* scavenger = dynamic_cast<ScavengerProcess*>(process)) scavenger->recycleTask = shared;
            else *taskOf(process) = shared;
        };
        seat(a);
        seat(b);
        ASSERT_TRUE(a->PostLoad());
        ASSERT_TRUE(b->PostLoad());
        // The sum of the two bools counts keepers. It must be 1, since 0 loses the task and 2
        // would have both delete it.
        EXPECT_EQ((*taskOf(a) == shared) + (*taskOf(b) == shared), 1) << c[0] << " then " << c[1];
        // Ends the task only when neither process kept it, which the expectation above has already
        // reported.
        if (*taskOf(a) != shared && *taskOf(b) != shared) UnitAi_EndTask(shared);
        delete b;
        delete a;
    }

    // A tug that lets go of its task while the field still holds a saved id (its load failed
    // after reading the field) deletes nothing at that address, whether it is deleted, leaves its
    // state or is attached again; the field is cleared.
    for (int how = 0; how < 3; ++how) {
        // how = 0 deletes the tug straight away, 1 makes it leave its state, and 2 attaches it
        // again. The field is checked as cleared only for 1 and 2.
        AiMission mission;
        auto* tug = new TugProcess("TugFriend");
        tug->task = reinterpret_cast<UnitTask*>(uintptr_t{0x2e});
        if (how == 1) tug->Leave(0);
        if (how == 2) tug->Attach(&mission, NewProducer("trecy", kAt, kAt));
        if (how != 0) {
            EXPECT_EQ(tug->task, nullptr) << how;
        }
        delete tug;
    }

    // A scavenger's gathering task takes its step task after every process: one that a process
    // holds stays with the process, and one an earlier gathering task holds stays with that one.
    for (bool heldByProcess : {true, false}) {
        AiMission* mission = AiMission_CreateByName("sample");  // the loaded game's mission
        Producer* first = NewProducer("trecy", kAt, kAt);
        auto* unit = new TestCraftUnit;
        unit->Attach(mission, first);
        UnitTask* shared = new SitTask(first);
        // The earlier gathering task exists only when the process does not hold the shared task.
        auto* earlier = heldByProcess ? nullptr : new RecycleTask;
        auto* later = new RecycleTask;
        if (heldByProcess) unit->task = shared;
        else earlier->subtask = shared;
        later->subtask = shared;
        // Post-load order: the process, then the earlier gathering task if any, then the later
        // one. The later one must give up the shared task in both rounds.
        ASSERT_TRUE(unit->PostLoad());
        if (earlier) {
            ASSERT_TRUE(earlier->PostLoad());
        }
        ASSERT_TRUE(later->PostLoad());
        EXPECT_EQ(later->subtask, nullptr) << (heldByProcess ? "a process" : "an earlier gathering task") << " holds it";
        EXPECT_EQ(heldByProcess ? unit->task : earlier->subtask, shared);
        delete later;
        delete earlier;  // deletes the shared task once
        delete unit;     // and so does this
        // Shuts down the mission created by name for this round.
        Mission_Shutdown();
    }
}

// ---- saving -------------------------------------------------------------------------------------

TEST_F(ProducerProcessTest, ASaveInEachStateLoadsBackAndSavesAgainTheSame) {
    UnitAi_ResetServices();  // real tasks, listed as a loaded task must be
    // Object handles in saved fields are resolved through the serial lookup for this test only,
    // and unset at the end.
    Field_SetHandleFinder(GameObject_HandleForSerial);
    struct Case {
        const char* brain;
        const char* cls;
        bool extra;  // the recycler's five fields
    } kinds[] = {{"RecyclerFriend", "trecy", true}, {"RecyclerEnemy", "trecy", true},
                 {"MUFFriend", "tfact", false},     {"MUFEnemy", "tfact", false},
                 {"SLFFriend", "tarmr", false},     {"SLFEnemy", "tarmr", false}};
    for (const Case& k : kinds) {
        // Every brain kind, every state, in both text and binary. The fields get distinct values
        // so that a dropped or swapped field shows up on load.
        for (int32_t state = 0; state < kProducerStateCount; ++state) {
            for (bool binary : {false, true}) {
                Producer* p = NewProducer(k.cls);
                AiProcess* brain = NewBrain(k.brain, p);
                auto* r = dynamic_cast<RecyclerProcess*>(brain);
                auto* a = dynamic_cast<ArmoryProcess*>(brain);
                UnitTask* task = new SitTask(p);
                auto* route = new AiPath(nullptr, 2);
                route->points = {Vector2D{1.0f, 2.0f}, Vector2D{3.0f, 4.0f}};
                if (r) {
                    r->curState = state;
                    // nextState is the following state, wrapping, so the last state's next is 0.
                    r->nextState = (state + 1) % kProducerStateCount;
                    r->task = task;
                    r->where = route;
                    r->release = true;
                    r->whoHandle = user_->GetObjHandle();
                    r->lastHit = 2.5f;
                    r->classToBuild = GameObjectClass::Find("avtank");
                    if (auto* rb = dynamic_cast<RecyclerBrain*>(r)) {
                        // Recycler-only fields for RecyclerBrain, each with a value that appears
                        // nowhere else in the save.
                        std::memcpy(rb->fWhat, "abcd", 4);
                        rb->lastHitCount = 7;
                        rb->attacked = 1.5f;
                        rb->waitToSetup = 3.25f;
                    }
                } else {
                    a->curState = state;
                    a->nextState = (state + 1) % kProducerStateCount;
                    a->task = task;
                    a->where = route;
                    a->release = true;
                    a->whoHandle = user_->GetObjHandle();
                    a->buildCfg = GameObjectClass::Find("apammo");
                    a->pos = Vector{1.0f, 2.0f, 3.0f};
                }
                // The save ids of producer, route and task are read inside the capture, before the
                // ids are reset, so the load can register the same pointers under them.
                uint32_t ids[3] = {};
                bool ok = false;
                const std::string bytes = CaptureFields(
                    binary,
                    [&](FILE* f) {
                        const bool written = brain->Save(f);
                        ids[0] = Field_SaveId(p);
                        ids[1] = Field_SaveId(route);
                        ids[2] = Field_SaveId(task);
                        return written;
                    },
                    &ok);
                Field_ResetSaveIds();
                ASSERT_TRUE(ok) << k.brain;
                if (!binary) {
                    // Text saves contain fWhat and undefptr only for the two recycler brains. The
                    // saved build class name appears for every kind.
                    EXPECT_EQ(bytes.find("fWhat") != std::string::npos, k.extra) << k.brain;
                    EXPECT_EQ(bytes.find("undefptr") != std::string::npos, k.extra) << k.brain;
                    // Armory brains save apammo as buildCfg. Recycler and factory brains save
                    // avtank as classToBuild.
                    EXPECT_NE(bytes.find(k.cls == std::string("tarmr") ? "apammo" : "avtank"), std::string::npos);
                }
                AiProcess* loaded = static_cast<AiProcess*>(Registration_FactoryEntry(k.brain)->create());
                {
                    FieldReadScope scope(bytes, binary);
                    ASSERT_TRUE(loaded->Load()) << k.brain << " " << state;
                    // The load must consume the capture exactly, leaving no bytes unread.
                    EXPECT_EQ(scope.Offset(), scope.Size()) << k.brain;
                }
                // The pointers are registered under their saved ids and resolved before PostLoad,
                // so the loaded brain's fields point at the live objects.
                Field_RegisterPointer(ids[0], p, FixupKind::Object);
                Field_RegisterPointer(ids[1], route, FixupKind::Path);
                Field_RegisterPointer(ids[2], task, FixupKind::UnitTask);
                Field_ResolvePointers();
                // The first brain lets go of its task and route, so that the loaded one owns them.
                if (r) {
                    // Cleared so that the first brain, deleted below, does not free the task and
                    // route the loaded brain now owns.
                    r->task = nullptr;
                    r->where = nullptr;
                } else {
                    a->task = nullptr;
                    a->where = nullptr;
                }
                ASSERT_TRUE(loaded->PostLoad()) << k.brain;
                if (auto* lr = dynamic_cast<RecyclerProcess*>(loaded)) {
                    EXPECT_EQ(lr->curState, state) << k.brain;
                    EXPECT_EQ(lr->nextState, (state + 1) % kProducerStateCount);
                    EXPECT_EQ(lr->task, task) << k.brain;
                    EXPECT_EQ(lr->craft, p);
                    EXPECT_EQ(lr->where, route);
                    EXPECT_EQ(lr->whoHandle, user_->GetObjHandle());
                    EXPECT_EQ(lr->lastHit, 2.5f);
                    EXPECT_EQ(lr->classToBuild, GameObjectClass::Find("avtank"));
                    if (auto* lb = dynamic_cast<RecyclerBrain*>(lr)) {
                        EXPECT_EQ(std::memcmp(lb->fWhat, "abcd", 4), 0);
                        EXPECT_EQ(lb->lastHitCount, 7) << "the integer named lastHit comes first";
                        EXPECT_EQ(lb->attacked, 1.5f);
                        EXPECT_EQ(lb->waitToSetup, 3.25f);
                    }
                } else {
                    auto* la = dynamic_cast<ArmoryProcess*>(loaded);
                    ASSERT_NE(la, nullptr);
                    EXPECT_EQ(la->curState, state) << k.brain;
                    EXPECT_EQ(la->task, task);
                    EXPECT_EQ(la->where, route);
                    EXPECT_EQ(la->buildCfg, GameObjectClass::Find("apammo"));
                    EXPECT_EQ(la->pos.z, 3.0f);
                }
                // Saving the loaded brain must give identical bytes, so every field read back is
                // also written back in the same form.
                const std::string again = CaptureFields(binary, [&](FILE* f) { return loaded->Save(f); });
                Field_ResetSaveIds();
                EXPECT_EQ(again, bytes) << k.brain << " " << state << (binary ? " binary" : " text");
                // The loaded brain now drives the producer.
                Forget(brain);
                // The first brain is deleted directly after being taken off the delete list.
                delete brain;
                // The loaded brain, which owns the task and route, is attached to the producer and
                // left for TearDown.
                loaded->Attach(nullptr, p);
                processes_.push_back(loaded);
            }
        }
    }
    // The handle lookup is unset so later tests resolve no handles through it.
    Field_SetHandleFinder(nullptr);
}

}  // namespace
