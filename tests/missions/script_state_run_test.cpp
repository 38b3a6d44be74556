// The script state in a saved game the player makes, on the game's own wiring: a base battle of
// instant action saved and loaded through the game's save and load comes back with team 2 on
// the plan the script chose, and with the unit group and the objectives it had.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Schedule/aip.h"
#include "Schedule/aiteamproc.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "interface/commandmenu.h"
#include "interface/objectivepanel.h"
#include "startup/startup.h"
#include "support/app_fixture.h"
#include "automation/walkthrough.h"

namespace {

class ScriptStateRun : public AppFixture {};

struct Seen {
    std::string plan;  // team 2's plan file ("" for none)
    std::vector<std::string> group;  // the labels of group 3's units
    std::vector<std::pair<std::string, int32_t>> objectives;
};

Seen Look() {
    Seen seen;
    if (AI_Team* team = AI_TeamOf(2); team && team->aip) seen.plan = team->aip->fileName;
    const CommandMenu& menu = CommandMenu_Instance();
    for (int i = 0; i < menu.groupCount[3]; ++i) {
        GameObject* unit = GameObject::FromHandle(menu.groups[3][i]);
        seen.group.push_back(unit && unit->label ? unit->label : "?");
    }
    for (const Objective& objective : ObjectivePanel_Instance().objectives)
        seen.objectives.emplace_back(objective.name, objective.colour);
    return seen;
}

TEST_F(ScriptStateRun, ASavedBaseBattleComesBackWithTeam2sPlanItsGroupAndItsObjectives) {
    WalkOptions options;
    options.map = "base.qmn";
    options.walk = "wait 1\nsave b1.sav\nwait 0.5\nload b1.sav\nwait 0.1\n";
    options.limit = 0.0;
    options.install = Startup_InstallAll;
    Seen atSave, afterLoad;
    options.beforeStep = [&](int line) {
        if (line == 2) {
            // Two of team 1's units in group 3.
            CommandMenu& menu = CommandMenu_Instance();
            menu.groupCount[3] = 0;
            for (GameObject* object : GameObject_List())
                if (object->team == 1 && object->label && menu.groupCount[3] < 2)
                    menu.groups[3][menu.groupCount[3]++] = object->GetObjHandle();
            atSave = Look();
        }
        if (line == 3) {
            // Changed after the save: the load brings back what was saved.
            CommandMenu_Instance().groupCount[3] = 0;
            ObjectivePanel_Instance().objectives.clear();
        }
        // The first step after the load runs before the loaded game's first script frame.
        if (line == 5) afterLoad = Look();
    };
    const WalkResult r = Walk_Run(options);
    ASSERT_GE(r.log.size(), 2u);
    EXPECT_EQ(r.log[1], "1 0.00 plan base.aip") << "the script chooses it in its first frame";
    EXPECT_EQ(atSave.plan, "base.aip");
    ASSERT_EQ(atSave.group.size(), 2u);
    ASSERT_FALSE(atSave.objectives.empty()) << "the base map posts its objective";
    EXPECT_EQ(afterLoad.plan, "base.aip");
    EXPECT_EQ(afterLoad.group, atSave.group);
    EXPECT_EQ(afterLoad.objectives, atSave.objectives);
}

}  // namespace
