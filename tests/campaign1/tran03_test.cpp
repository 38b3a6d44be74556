// The recycler training map as the player meets it: the craft the user is given against the
// raider that comes for the scavenger.
#include <gtest/gtest.h>

#include <string>

#include "fun3d/gameobject.h"
#include "missions/scripthelpers.h"
#include "missions/training/tran03mission.h"

#include "campaign_walk.h"

namespace {

class Tran03MapTest : public AppFixture {};

// The raider fires every gun it has at the scavenger; the player fires one at a time. The user's
// craft must bring the raider down well before the scavenger falls, and outlast the duel.
TEST_F(Tran03MapTest, Tran03TheUsersCraftDownsTheRaiderBeforeItDestroysTheScavenger) {
    float raiderDown = -1.0f, scavengerLasts = -1.0f, userLasts = -1.0f;
    const WalkResult r = CampaignWalk("tran03.qmn", "wait 0.2\n", false, [&] {
        const Tran03Mission* m = CampaignScript<Tran03Mission>();
        GameObject* raider = m ? GameObject::FromHandle(m->wingman) : nullptr;
        GameObject* user = GameObject_GetUser();
        GameObjectClass* scavenger = GameObjectClass::Find("avscav");
        if (!raider || !user || !scavenger || raiderDown >= 0.0f) return;
        const float raiderRate = WeaponRate(raider, true), userRate = WeaponRate(user, false);
        if (!(raiderRate > 0.0f) || !(userRate > 0.0f)) return;
        raiderDown = raider->maxHealth / userRate;
        scavengerLasts = static_cast<float>(GameObjectClass_GetMaxHealth(1, scavenger)) / raiderRate;
        userLasts = user->maxHealth / raiderRate;
    });
    const std::string log = CampaignLog(r);
    ASSERT_GT(raiderDown, 0.0f) << log;
    EXPECT_LT(raiderDown, 0.5f * scavengerLasts) << "the user needs " << raiderDown << " s of hits; the scavenger lasts "
                                                 << scavengerLasts << " s";
    EXPECT_GT(userLasts, 2.0f * raiderDown) << "the user outlasts the duel";
}

}  // namespace
