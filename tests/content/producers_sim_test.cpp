// "base.qmn" headless: team 1's recycler comes back deployed on its geyser with the scavenger it
// was building, finishes it within the build's time and goes idle; the factories, the armories
// and team 2's recycler take no job unless ordered; both teams can still pay for a tank and a
// scout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "conductor/savegame.h"
#include "core/savegame.h"
#include "fun3d/objectpool.h"
#include "fun3d/producer.h"
#include "fun3d/teamrecord.h"
#include "mission_writer.h"
#include "producers.h"
#include "simulation.h"
#include "support/sample_sim.h"
#include "support/sim_report.h"
#include "weapons/classrecord.h"
#include "weapons/weapon.h"
#include "weapons/weaponsinstall.h"

namespace {

int Second(const std::string& line) { return std::atoi(line.c_str() + 2); }

TEST(BaseProducers, TheRecyclerFinishesItsSavedScavengerAndTheOthersBuildNothingUnordered) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    content::SimOptions options;
    options.report = true;
    const std::vector<std::string> report = sim.Lines("base.qmn", 900, options);

    std::set<std::string> scavengersAtStart;
    int firstScavenger = -1, idleFrom = -1, building = 0, second = -1;
    int producerLines = 0;
    for (const std::string& line : report) {
        int team = 0, scrap = 0, scrapRoom = 0, pilots = 0, pilotRoom = 0;
        if (std::sscanf(line.c_str(), "team=%d scrap=%d/%d pilots=%d/%d", &team, &scrap, &scrapRoom, &pilots,
                        &pilotRoom) == 5 &&
            second == 1) {
            // A tank (6 scrap, 1 pilot) and a scout (4, 1) beyond the saved job.
            EXPECT_GE(scrap, 10) << line;
            EXPECT_GE(pilots, 2) << line;
        }
        if (line.rfind("t=", 0) != 0) continue;
        second = Second(line);
        const std::string cls = SimReport_Field(line, "class="), teamText = SimReport_Field(line, "team=");
        if (cls == "avscav" && teamText == "1") {
            if (second == 0) scavengersAtStart.insert(SimReport_Field(line, "obj="));
            else if (firstScavenger < 0 && !scavengersAtStart.count(SimReport_Field(line, "obj="))) firstScavenger = second;
        }
        if (cls != "avrecy" && cls != "abfact" && cls != "avarmo") continue;
        ++producerLines;
        const std::string state = SimReport_Field(line, " state="), job = SimReport_Field(line, " job=");
        ASSERT_FALSE(state.empty()) << "a producer's line names its state: " << line;
        ASSERT_FALSE(job.empty()) << line;
        if (cls == "avrecy" && teamText == "1") {
            // Saved deployed, it loads as deploying and is deployed again after its first frame.
            if (second == 0) EXPECT_EQ(state, "Deploying") << line;
            else EXPECT_EQ(state, "Deployed") << line;
            if (job == "avscav") ++building;
            else if (job == "-" && idleFrom < 0) idleFrom = second;
        } else {
            // Their brains deploy them, but nothing orders a build.
            EXPECT_EQ(job, "-") << line;
        }
    }
    EXPECT_EQ(producerLines, 31 * 5);
    EXPECT_GT(building, 0) << "the saved build goes on";
    ASSERT_GT(firstScavenger, 0) << "a new team-1 scavenger";
    EXPECT_LT(firstScavenger, 30);
    EXPECT_EQ(idleFrom, firstScavenger) << "the job ends when the scavenger leaves";
}

// The classes a deployed producer's menu offers (entries 1 to 9), by name, and whether each is on.
std::vector<std::string> Offered(Producer* producer, std::vector<bool>* on) {
    producer->FillCommandList();
    std::vector<std::string> names;
    for (int i = 1; i <= 9; ++i) {
        GameObjectClass* cls = GameObjectClass_FindById(producer->commands.codes[i]);
        if (!cls) continue;
        names.push_back(std::string(cls->defName, strnlen(cls->defName, sizeof cls->defName)));
        if (on) on->push_back(producer->commands.IsEnabled(i));
    }
    return names;
}

// Deployed, with the team's start in hand, each of team 1's producers offers what it builds, and
// the armory has the lobber it throws with; every name on the lists is a class of the world.
TEST(BaseProducers, EachDeployedProducerOffersItsListAndTheArmoryHasItsLobber) {
    SampleSim sim;
    ASSERT_TRUE(sim.ready()) << sim.error();
    content::HeadlessWorld world(sim.dir(), sim.dir());
    Weapons_InstallSeam();
    ASSERT_TRUE(SaveGame_Load("base.qmn"));
    content::CompleteLoadedDeploys();
    TeamRecord* team = TeamRecord::Get(1);
    ASSERT_NE(team, nullptr);
    Producer *recycler = nullptr, *factory = nullptr;
    Armory* armory = nullptr;
    for (GameObject* object : GameObject_List()) {
        auto* producer = dynamic_cast<Producer*>(object);
        if (!producer) continue;
        // Team 1 has no factory until the player builds one: team 2's shows the list.
        if (dynamic_cast<Factory*>(producer) && producer->team == 2) factory = producer;
        if (producer->team != 1) continue;
        if (dynamic_cast<Recycler*>(producer)) recycler = producer;
        else if (auto* found = dynamic_cast<Armory*>(producer)) armory = found;
    }
    ASSERT_TRUE(recycler && factory && armory);
    ASSERT_TRUE(recycler->CancelBuild()) << "the saved scavenger";
    team->AddScrap(100);
    for (Producer* p : {recycler, factory, static_cast<Producer*>(armory)}) p->deployState = kProducerDeployed;

    std::vector<bool> on;
    EXPECT_EQ(Offered(recycler, &on), (std::vector<std::string>{"avscav", "avtank", "avscout", "avcnst", "abfact"}));
    // The team's one rig already holds its slot; the factory's is free.
    EXPECT_EQ(on, (std::vector<bool>{true, true, true, false, true})) << "scrap " << team->GetScrap();
    EXPECT_EQ(Offered(factory, nullptr), (std::vector<std::string>{"avtank", "avscout", "avwing", "avlayer", "avttank"}));
    EXPECT_EQ(Offered(armory, nullptr), (std::vector<std::string>{"aprepa", "apammo", "apwcan", "apcamr"}));
    // Each of its four pages (codes 18 to 21) offers at least one class.
    for (int32_t code = 18; code <= 21; ++code) {
        armory->HandleCommand(code);
        EXPECT_FALSE(Offered(armory, nullptr).empty()) << "page code " << code;
    }
    armory->HandleCommand(22);
    ASSERT_NE(armory->hardpoints, nullptr);
    Weapon* lobber = armory->hardpoints->weapons[0];
    ASSERT_NE(lobber, nullptr) << "nothing on the armory's first hardpoint";
    ASSERT_NE(lobber->weaponClass, nullptr);
    char name[9];
    ClassName_Text(lobber->weaponClass->odfName, name);
    EXPECT_STREQ(name, "wlobber");
}

}  // namespace
