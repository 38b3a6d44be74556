// A picture of "turrets.qmn" once the fight has come to the guns: the deployed turret tank and the
// powered turret, their heads turned toward the team-2 tanks, seen from the player's craft held
// behind them. Pinned after looking at it (the picture is kept under the build directory); only
// the last frame draws the world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ai/turretprocess.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/turret.h"
#include "support/app_fixture.h"
#include "support/frame_fixture.h"
#include "support/game_run.h"

namespace {

// How far the head is turned from its hull's front (radians).
float HeadTurn(const Entity* head) { return std::fabs(std::atan2(head->local.front.x, head->local.front.z)); }

class TurretPicture : public AppFixture {};

TEST_F(TurretPicture, TheDeployedTankAndThePoweredTurretTurnTheirHeadsTowardTheTanks) {
    constexpr int kFrames = 600;  // 20 s: the team-2 tanks are within the guns' reach
    GameRunOptions options;
    options.commandLine = "-nointro turrets.qmn";
    options.frames = kFrames;
    options.draw = GameRun_DrawLast(kFrames);
    bool sawTank = false, sawTurret = false, tankFights = false, turretFights = false;
    int32_t tankState = -1;
    float headTurns = 0.0f;
    options.everyFrame = [&](const GameRunFrame&) {
        GameObject* user = GameObject_GetUser();
        TurretTank* tank = nullptr;
        Turret* turret = nullptr;
        for (GameObject* object : GameObject_List()) {
            if (auto* t = dynamic_cast<TurretTank*>(object)) tank = t;
            // The powered turret is the one beside the plant, at x 1700.
            if (auto* t = dynamic_cast<Turret*>(object); t && std::fabs(t->pos.x - 1700.0f) < 1.0f) turret = t;
        }
        if (tank) tankFights = tankFights || (dynamic_cast<TurretTankProcess*>(tank->aiProcess) &&
                                              static_cast<TurretTankProcess*>(tank->aiProcess)->curState == 15);
        if (turret) turretFights = turretFights || (dynamic_cast<GunTowerProcess*>(turret->aiProcess) &&
                                                    static_cast<GunTowerProcess*>(turret->aiProcess)->curState == 7);
        sawTank = sawTank || tank;
        sawTurret = sawTurret || turret;
        if (tank) tankState = tank->deployState;
        if (tank && turret && tank->parts.head && turret->parts.head)
            headTurns = HeadTurn(tank->parts.head) + HeadTurn(turret->parts.head);
        if (!user || !user->entity) return;
        // 45 m behind the guns and 4 m up, looking north past them.
        Matrix m = kIdentityMatrix;
        m.posit = DVector{1715.0, 34.0, 1950.0};
        user->SetMatrix(m);
        user->SetVelocity(Vector{0, 0, 0});
    };
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(sawTank) << "no turret tank in the mission";
    ASSERT_TRUE(sawTurret) << "no powered turret in the mission";
    EXPECT_EQ(tankState, kTankDeployed);
    EXPECT_TRUE(tankFights) << "the tank never engaged";
    EXPECT_TRUE(turretFights) << "the turret never attacked";
    EXPECT_GT(headTurns, 0.05f) << "the heads are not turned";
    ASSERT_EQ(run.lastFrame.width, 640);
    SavePicture(Picture{run.lastFrame.width, run.lastFrame.height, 3, run.lastFrame.rgb}, PicturePath("view_turrets.ppm"));
    // Re-pinned after looking once a hit's debris and smoke start where the round struck the
    // turned hull, and the hit spins it about its own axes.
    // Re-pinned after looking once the craft took their side's paint (fittings dark grey) and the
    // palette its dark greys.
    // Re-pinned after looking once the paints turned bright and the horizon pale (the craft a clear
    // azure, the horizon's backdrop a pale sand).
    EXPECT_EQ(Fnv1a64(run.lastFrame.rgb), 0xc9df2b0bb260b3f7ull) << "look at " << PicturePath("view_turrets.ppm");
}

}  // namespace
