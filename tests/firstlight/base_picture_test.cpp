// The base map as the player first sees it: from the player's tank 2 s in, team 1's buildings
// stand beyond the geysers, the free geysers spout, the powered comm tower's antennas are up, and
// the recycler deployed on the geyser ahead puffs its build effect under the fraction left of its
// build.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "fun3d/buildingkinds.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "support/app_fixture.h"
#include "support/frame_fixture.h"
#include "support/game_run.h"

namespace {

class BasePicture : public AppFixture {};

TEST_F(BasePicture, TheBaseFromThePlayersTankWithItsGeysersSpoutingAndTheAntennasUp) {
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 62;
    // The geysers' plumes grow only in the frames drawn: every frame is drawn.
    options.draw = GameRun_DrawEvery();
    int towers = 0, antennasUp = 0, spouting = 0, buildings = 0;
    options.everyFrame = [&](const GameRunFrame&) {
        towers = antennasUp = spouting = buildings = 0;
        for (GameObject* object : GameObject_List()) {
            if (object->team == 1 && dynamic_cast<Building*>(object)) ++buildings;
            if (auto* geyser = dynamic_cast<Geyser*>(object)) spouting += geyser->active;
            auto* tower = dynamic_cast<CommTower*>(object);
            if (!tower || tower->team != 1) continue;
            ++towers;
            std::function<void(Entity*)> walk = [&](Entity* parent) {
                for (Entity* part = parent->child; part; part = part->next) {
                    if (part->type == kAntennaPartType && !(part->flags & kEntityDead)) ++antennasUp;
                    walk(part);
                }
            };
            walk(tower->entity);
        }
    };
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(towers, 1);
    EXPECT_GT(antennasUp, 0) << "the tower beside its plant is powered";
    EXPECT_EQ(spouting, 7) << "only the recycler's geyser is covered";
    EXPECT_GE(buildings, 7);
    ASSERT_EQ(run.lastFrame.width, 640);
    ASSERT_EQ(run.lastFrame.height, 480);
    SavePicture(Picture{run.lastFrame.width, run.lastFrame.height, 3, run.lastFrame.rgb}, PicturePath("view_base.ppm"));
    // Pinned again, after viewing it, when team 1's producers joined the base (the recycler
    // building ahead, its smoke and number in view) and the geysers' plumes showed; and when the
    // ground ahead, with nobody selected, offered no order ("No Action" beside the menu key); when
    // the scavengers came out to the field and the rig joined the menu's rows; and when the map's
    // objective showed at the right edge; when team 2 kept a second tank and its planner began
    // sending its squads (the smoke and the radar draw other numbers); and when team 1 lost its
    // factory to the player's building (the menu's factory row grey, the scrap at 25); when the
    // map's sun stopped lighting its ground into the hazed rows (the dirt and grass in their own
    // colours); when the objective grew to name what wins and loses; and when the radar showed
    // every object inside its range, sensed or not (one more grey blip ahead).
    // Re-pinned after looking once the sight was drawn where the selected weapon's rounds go,
    // not low on the craft's front.
    // Re-pinned after looking once the craft took their side's paint (fittings dark grey) and the
    // palette its dark greys.
    // Re-pinned after looking once the paints turned bright (the recycler a clear azure) and the
    // horizon's backdrop pale (a sand ridge behind the base).
    EXPECT_EQ(Fnv1a64(run.lastFrame.rgb), 0xe5c4265dec041f4bull) << "look at " << PicturePath("view_base.ppm");
}

}  // namespace
