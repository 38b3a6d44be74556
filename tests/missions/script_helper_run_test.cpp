// The script helpers on the game's own wiring. A picture of an objective mark with its display
// name: the base map's command tower of team 1, marked and named "Command Tower", seen from the
// player's craft held in front of it, pinned after looking at it (the picture is kept under the
// build directory; only the last frame is drawn). FireAt with the player's armed craft; objective
// lines in the display's colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/clock.h"
#include "fun3d/gameobject.h"
#include "fun3d/hardpoints.h"
#include "interface/hudcolors.h"
#include "interface/objectivepanel.h"
#include "missions/services.h"
#include "fun3d/objectpool.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "support/frame_fixture.h"
#include "support/game_run.h"
#include "weapons/weapon.h"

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
    // Re-pinned after looking once the hull and ammunition gauges show the craft's values from
    // the first frame instead of rising from empty.
    // Re-pinned after looking once the sight was drawn where the selected weapon's rounds go,
    // not low on the craft's front.
    // Re-pinned after looking once the craft took their side's paint (fittings dark grey) and the
    // palette its dark greys.
    // Re-pinned after looking once the horizon's backdrop turned pale (a sand ridge behind the
    // tower).
    EXPECT_EQ(Fnv1a64(run.lastFrame.rgb), 0x443e0e738cc18cf2ull) << "look at " << PicturePath("script_mark_name.ppm");
}

class ScriptHelperRun : public AppFixture {};

// Only the masked slot that holds a weapon fires, once, and the craft targets the object.
TEST_F(ScriptHelperRun, FireAtFiresTheMaskedSlotsOnceAndTargets) {
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 3;
    bool done = false, armed = false;
    uint32_t selected = 0, expectedSelected = 0, target = 0, wanted = 0;
    std::vector<std::pair<float, float>> fired;  // each slot's fire time and the time it should be
    options.everyFrame = [&](const GameRunFrame&) {
        GameObject* user = GameObject_GetUser();
        if (done || !user || !user->hardpoints) return;
        done = true;
        HardpointList* list = user->hardpoints;
        armed = list->present != 0;
        if (!armed) return;
        int first = 0;
        while (!((list->present >> first) & 1u)) ++first;
        list->SetEnabled(list->present);
        for (Weapon* weapon : list->weapons)
            if (weapon) weapon->lastFireTime = -1e30f;
        GameObject* other = nullptr;
        for (GameObject* object : GameObject_List())
            if (object != user && !other) other = object;
        wanted = other ? other->GetObjHandle() : 0;
        const uint32_t handle = user->GetObjHandle();
        SetWeaponMask(handle, (1u << first) | 0x80000000u);
        FireAt(handle, wanted);
        selected = list->selected;
        expectedSelected = 1u << first;
        target = user->target;
        const float now = Clock_GetTime();
        for (int i = 0; i < kHardpointCount; ++i)
            if (Weapon* weapon = list->weapons[i]) fired.emplace_back(weapon->lastFireTime, i == first ? now : -1e30f);
        FireAt(0, wanted);  // no object: nothing
    };
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(done);
    ASSERT_TRUE(armed) << "the player's craft has no weapon";
    EXPECT_EQ(selected, expectedSelected) << "the mask within the mounted slots";
    for (const auto& [got, want] : fired) EXPECT_EQ(got, want);
    EXPECT_NE(wanted, 0u);
    EXPECT_EQ(target, wanted);
}

// The open, done and failed lines reach the objectives panel in the display's white, green
// and red; clearing empties it.
TEST_F(ScriptHelperRun, ObjectiveLinesReachThePanelInTheirColours) {
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 2;
    bool done = false;
    std::vector<std::pair<std::string, int32_t>> lines;
    size_t afterClear = 99;
    options.everyFrame = [&](const GameRunFrame&) {
        if (done) return;
        done = true;
        ClearObjectives();
        for (MissionColour colour : {MissionColour::White, MissionColour::Green, MissionColour::Red})
            AddObjective("base.otf", Mission_Services().colour(colour), 8.0f);
        for (const Objective& objective : ObjectivePanel_Instance().objectives)
            lines.emplace_back(objective.name, objective.colour);
        ClearObjectives();
        afterClear = ObjectivePanel_Instance().objectives.size();
    };
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(done);
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"base.otf", HudColors.white}, {"base.otf", HudColors.green}, {"base.otf", HudColors.red}};
    EXPECT_EQ(lines, expected);
    EXPECT_NE(HudColors.white, HudColors.green);
    EXPECT_NE(HudColors.green, HudColors.red);
    EXPECT_EQ(afterClear, 0u);
}

}  // namespace
