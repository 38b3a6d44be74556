// A tug of the generated world, played headless as the game plays it: ordered to pick up the
// relic beside it, it drives up, lowers its hook and holds the relic within a bounded time.
#include <gtest/gtest.h>

#include <string>

#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/tugsav.h"
#include "missions/scripthelpers.h"

#include "campaign_walk.h"

namespace {

class TugPickUpTest : public AppFixture {};

// The newest live object of the class on the team, 0 when none.
uint32_t Newest(const char* odf, int team) {
    uint32_t found = 0;
    for (GameObject* o : GameObject_List()) {
        char name[kClassNameSize + 1] = {};
        o->objClass->GetDefName(name);
        if (GameObject::FromHandle(o->GetObjHandle()) && o->GetTeam() == team && std::string(name) == odf)
            found = o->GetObjHandle();
    }
    return found;
}

TEST_F(TugPickUpTest, AHaulerOrderedToPickUpTheRelicBesideItHoldsItWithinBoundedFrames) {
    // The hauler is built beside the relic; one order, then frames until the hook holds it.
    constexpr int kFrameBound = 300;  // 10 s at the runner's 33 ms step: drive up, lower, hook
    uint32_t tug = 0, relic = 0;
    int ordered = -1, frames = 0, loadedAt = -1, lowering = 0, heldAfter = 0;
    const WalkResult r = CampaignWalk(
        "misn04.qmn", "wait 0.2\nbuild avhaul 1 new:obdata\nwait 0.1\nuntil time 12 max 12\n", false, [&] {
            ++frames;
            if (!tug) {
                tug = Newest("avhaul", 1);
                relic = Newest("obdata", 0);
                if (!tug || !relic) return;
                Pickup(tug, relic, 1);
                ordered = frames;
                return;
            }
            auto* t = dynamic_cast<Tug*>(GameObject::FromHandle(tug));
            if (!t) return;
            if (loadedAt >= 0) {
                if (GetTug(relic) == tug) ++heldAfter;
                return;
            }
            if (t->deployState == kTugLowering) ++lowering;
            if (HasCargo(tug)) {
                loadedAt = frames;
                EXPECT_EQ(t->GetCargo(), relic);
                EXPECT_EQ(GetTug(relic), tug);
            }
        });
    ASSERT_GE(ordered, 0) << CampaignLog(r);
    ASSERT_GE(loadedAt, 0) << "the hook never held the relic; frames spent lowering: " << lowering << "\n"
                           << CampaignLog(r);
    EXPECT_LE(loadedAt - ordered, kFrameBound);
    // One lowering, over as soon as its time and its animation (a tenth of a second each) are.
    EXPECT_LE(lowering, 8);
    // The relic stays on the hook while the tug waits with it.
    EXPECT_EQ(heldAfter, frames - loadedAt);
}

}  // namespace
