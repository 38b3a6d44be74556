// A picture of an objective mark with its display name: the base map's command tower of team 1,
// marked and named "Command Tower" by the script helpers, seen from the player's craft held in
// front of it. Pinned after looking at it (the picture is kept under the build directory); only
// the last frame is drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "support/frame_fixture.h"
#include "support/game_run.h"

namespace {

class ScriptHelperPicture : public AppFixture {};

GameObject* TeamOneTower() {
    for (GameObject* object : GameObject_List()) {
        char cls[kClassNameSize + 1] = {};
        object->objClass->GetDefName(cls);
        if (std::strcmp(cls, "abtowr") == 0 && object->team == 1) return object;
    }
    return nullptr;
}

TEST_F(ScriptHelperPicture, AMarkedObjectShowsItsNameSpriteBesideItsMarker) {
    constexpr int kFrames = 8;
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = kFrames;
    options.draw = GameRun_DrawLast(kFrames);
    uint32_t tower = 0;
    int32_t label = 0;
    options.everyFrame = [&](const GameRunFrame&) {
        GameObject* object = tower ? GameObject::FromHandle(tower) : TeamOneTower();
        if (!object) return;
        if (!tower) {
            tower = object->GetObjHandle();
            SetObjectiveOn(tower);
            SetObjectiveName(tower, "Command Tower");
            label = object->spriteIndex;
        }
        GameObject* user = GameObject_GetUser();
        if (!user || !user->entity) return;
        // 60 m south of the tower and 8 m above its foot, looking north at it.
        Matrix m = kIdentityMatrix;
        m.posit = DVector{object->pos.x, object->pos.y + 8.0, object->pos.z - 60.0};
        user->SetMatrix(m);
        user->SetVelocity(Vector{0, 0, 0});
    };
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_NE(tower, 0u) << "no command tower of team 1 on the base map";
    EXPECT_NE(label, 0) << "no sprite is named \"Command Tower\"";
    ASSERT_EQ(run.lastFrame.width, 640);
    SavePicture(Picture{run.lastFrame.width, run.lastFrame.height, 3, run.lastFrame.rgb},
                PicturePath("script_mark_name.ppm"));
    EXPECT_EQ(Fnv1a64(run.lastFrame.rgb), 0xdf174b1cacf05161ull) << "look at " << PicturePath("script_mark_name.ppm");
}

}  // namespace
