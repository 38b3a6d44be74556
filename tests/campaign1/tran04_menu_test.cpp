// The craft training map played as the player plays it: the recycler deployed, selected, and its
// fighter built from the command menu's row key, paid from the 30 scrap the lesson gives.
#include <gtest/gtest.h>

#include <string>

#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "missions/scripthelpers.h"
#include "missions/training/tran04mission.h"

#include "campaign_walk.h"

namespace {

class Tran04MenuTest : public AppFixture {};

TEST_F(Tran04MenuTest, Tran04TheRecyclersMenuBuildsTheFighterAndTheFactoryFromTheLessonsScrap) {
    // Keys Three and Four press the recycler's rows of the factory and the fighter.
    const std::string walk =
        "wait 0.5\nselect avrecy-1_recycler\nwait 0.2\ndeploy avrecy-1_recycler\nuntil voice tran0424 max 1\n"
        "wait 6\nuntil voice tran0406 max 0.1\n"
        "select avrecy-1_recycler\nwait 0.1\nkey Four\nwait 0.2\nuntil alive new:avfigh max 20\n"
        "wait 0.2\nselect avrecy-1_recycler\nwait 0.1\nkey Three\nwait 0.2\nuntil alive new:avmuf max 20\nwait 0.2\n";
    int scrapAtStart = -1, scrapWithFighter = -1, scrapWithBoth = -1, fighterCost = -1, factoryCost = -1;
    bool fighterKept = false, factoryKept = false;
    const WalkResult r = CampaignWalk("tran04.qmn", walk, false, [&] {
        const Tran04Mission* m = CampaignScript<Tran04Mission>();
        if (!m || !m->recycler) return;
        if (scrapAtStart < 0) scrapAtStart = GetScrap(1);
        if (m->fighter && scrapWithFighter < 0) {
            scrapWithFighter = GetScrap(1);
            fighterKept = m->hasFighter && IsOdf(m->fighter, "avfigh") && GetTeamNum(m->fighter) == 1;
            fighterCost = GameObjectClass_GetScrapCost(1, GameObjectClass::Find("avfigh"));
        }
        if (m->factory && scrapWithBoth < 0) {
            scrapWithBoth = GetScrap(1);
            factoryKept = m->hasFactory && IsOdf(m->factory, "avmuf");
            factoryCost = GameObjectClass_GetScrapCost(1, GameObjectClass::Find("avmuf"));
        }
    });
    const std::string log = CampaignLog(r);
    EXPECT_EQ(scrapAtStart, 30) << log;
    ASSERT_GT(fighterCost, 0) << log;
    ASSERT_GT(factoryCost, 0) << log;
    EXPECT_TRUE(fighterKept) << "the fighter the menu built is the user's fighter\n" << log;
    EXPECT_TRUE(factoryKept) << "the factory the menu built is the user's factory\n" << log;
    EXPECT_EQ(scrapWithFighter, 30 - fighterCost) << log;
    EXPECT_EQ(scrapWithBoth, 30 - fighterCost - factoryCost) << log;
}

TEST_F(Tran04MenuTest, Tran04TheCameraPodIsABeaconTheNavBeaconsPageMakesTheTarget) {
    // The top page's fourth row opens the beacons; with nothing selected, a beacon's row targets it.
    const std::string walk = "wait 0.5\nkey Four\nwait 0.5\nkey One\nwait 0.5\n";
    int podSlot = -1;
    bool targeted = false;
    const WalkResult r = CampaignWalk("tran04.qmn", walk, false, [&] {
        const Tran04Mission* m = CampaignScript<Tran04Mission>();
        GameObject* pod = m ? GameObject::FromHandle(m->pod) : nullptr;
        GameObject* user = GameObject_GetUser();
        if (!pod || !user) return;
        podSlot = pod->teamSlot;
        targeted = targeted || user->target == pod->GetObjHandle();
    });
    const std::string log = CampaignLog(r);
    EXPECT_GE(podSlot, 35) << log;
    EXPECT_LE(podSlot, 44) << log;
    EXPECT_TRUE(targeted) << log;
    EXPECT_TRUE(CampaignHeard(r, "voice tran0409.wav")) << "the script hears the pod targeted\n" << log;
}

}  // namespace
