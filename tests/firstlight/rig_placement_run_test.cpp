// The construction rig ordered by the player, headless on the base map: with the rig selected in
// the command menu, a building's row key picks the building, the command view's cursor over the
// ground moves the rig's placement and the ground marker along with it, and a click there sends
// the rig to build at the marker (or, where the marker refuses, keeps it waiting). Keys and the
// mouse travel the whole input path through the event script; the frames up to the click are
// drawn, since the menu and the cursor read their input as they draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "ai/rigprocess.h"
#include "fun3d/buildingkinds.h"
#include "fun3d/constructionrig.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "interface/commandcursor.h"
#include "interface/commandmenu.h"
#include "interface/groundmarker.h"
#include "support/app_fixture.h"
#include "support/frame_fixture.h"
#include "support/game_run.h"

namespace {

class RigPlacementRun : public AppFixture {};

ConstructionRig* TeamRig() {
    for (GameObject* object : GameObject_List())
        if (auto* rig = dynamic_cast<ConstructionRig*>(object); rig && rig->team == 1) return rig;
    return nullptr;
}

float Flat(const DVector& a, const Vector& b) { return float(std::hypot(a.x - b.x, a.z - b.z)); }

// The command view (F10), the rig selected at frame 25 (as a click on it would), the building's
// row key, then the cursor pulled down the screen onto open ground south of the player's tank,
// beyond the reach of team 1's power plant: the marker stands there by game frame 42.
std::string PlacementEvents(const char* rowKey) {
    return std::string("20 keydown F10\n21 keyup F10\n28 keydown ") + rowKey + "\n29 keyup " + rowKey +
           "\n32 mouseto 320 479\n34 mousemove 0 100\n";
}
constexpr int kSelectFrame = 25;
constexpr int kMarkerFrame = 42;
// The game's frame count runs a few frames behind the script's: a click scripted at 44 and 46
// has been handled by game frame 52.
constexpr int kAfterClickFrame = 56;

// What the frames show of the rig, the cursor and the marker.
struct Placement {
    bool selectedAfterKey = false;
    std::string dropClass;
    int32_t context = -1;
    Vector cursor{};
    DVector drop{};
    int marker = -1;
};

void SelectRigAndWatch(const GameRunFrame& frame, Placement* seen) {
    ConstructionRig* rig = TeamRig();
    if (!rig) return;
    if (int(frame.frame) == kSelectFrame) CommandMenu_Instance().SelectOnly(rig);
    if (int(frame.frame) != kMarkerFrame) return;
    seen->selectedAfterKey = CommandMenu_Instance().IsSelected(rig);
    seen->dropClass = rig->dropClass ? rig->dropClass->defName : "";
    seen->context = CommandCursor_Instance().context;
    seen->cursor = CommandCursor_Instance().cursorPoint;
    seen->drop = rig->dropMatrix.posit;
    // The marker the frame drew: the cursor's placement sets it in the frame's step, before the
    // world is drawn.
    seen->marker = GroundMarker_Instance().drawn;
}

float DistanceToNearestPlant(const Vector& point, int32_t team) {
    float best = 1e30f;
    for (GameObject* object : GameObject_List())
        if (dynamic_cast<PowerPlant*>(object) && object->team == team)
            best = std::fmin(best, Flat(object->entity->local.posit, point));
    return best;
}

}  // namespace

// A power plant needs no power: the marker is green, the click sends the rig there, it drives
// to the marker, deploys, raises the plant on that spot and folds up again.
TEST_F(RigPlacementRun, ThePlantsMarkerFollowsTheCursorAndAClickBuildsItThere) {
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 900;
    options.keepObjects = true;
    options.draw = [](int frame) { return frame <= kAfterClickFrame; };
    options.events = PlacementEvents("Four") + "44 mousedown left\n46 mouseup left\n";
    struct Seen {
        Placement placement;
        uint32_t rig = 0;
        int32_t scrapBefore = -1, scrapAfter = -1, cost = -1;
        bool selectedAfterClick = true;
        bool building = false;        // the rig took the build state after the click
        float closest = 1e30f;        // its nearest approach to the marker
        int plantsBefore = -1, plantsAtEnd = -1;
        bool plantStands = false;     // a team-1 plant within 30 m of the marker
        int32_t stateAtEnd = -1;
        bool deployedAtEnd = true;
    };
    static Seen seen;
    seen = Seen{};
    options.everyFrame = [](const GameRunFrame& frame) {
        SelectRigAndWatch(frame, &seen.placement);
        ConstructionRig* rig = TeamRig();
        if (!rig) return;
        seen.rig = rig->GetObjHandle();
        TeamRecord* team = TeamRecord::Get(1);
        int plants = 0;
        for (GameObject* object : GameObject_List()) {
            if (!dynamic_cast<PowerPlant*>(object) || object->team != 1) continue;
            ++plants;
            if (seen.plantsBefore >= 0 && Flat(object->entity->local.posit, seen.placement.cursor) < 30.0f)
                seen.plantStands = true;
        }
        seen.plantsAtEnd = plants;
        if (int(frame.frame) == kMarkerFrame) {
            seen.scrapBefore = team ? team->GetScrap() : -1;
            seen.plantsBefore = plants;
            seen.cost = GameObjectClass_GetScrapCost(1, GameObjectClass::Find("ablpow"));
        }
        if (int(frame.frame) == kAfterClickFrame) {
            seen.scrapAfter = team ? team->GetScrap() : -1;
            seen.selectedAfterClick = CommandMenu_Instance().IsSelected(rig);
        }
        if (frame.frame > 46) {
            if (const GameRunObject* o = frame.Find(seen.rig)) seen.building = seen.building || o->state == kRigStateBuild;
            seen.closest = std::fmin(seen.closest, Flat(rig->entity->local.posit, seen.placement.cursor));
        }
        if (const GameRunObject* o = frame.Find(seen.rig)) seen.stateAtEnd = o->state;
        seen.deployedAtEnd = rig->State() != kProducerMobile;
    };
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.scriptError.empty()) << run.scriptError;
    const Placement& p = seen.placement;
    EXPECT_TRUE(p.selectedAfterKey) << "picking the building keeps the rig selected for the site";
    EXPECT_EQ(p.dropClass, "ablpow");
    EXPECT_EQ(p.context, kRigPlaceAllowed);
    EXPECT_LT(Flat(p.drop, p.cursor), 0.01f) << "the placement stands under the cursor";
    EXPECT_GT(DistanceToNearestPlant(p.cursor, 1), 0.0f);
    EXPECT_EQ(p.marker, GroundMarker_Instance().sprites[kGroundMarkerGreen]);
    EXPECT_NE(p.marker, 0);
    EXPECT_FALSE(seen.selectedAfterClick) << "an order given clears the selection";
    EXPECT_GT(seen.cost, 0);
    EXPECT_EQ(seen.scrapBefore - seen.scrapAfter, seen.cost) << "the build is paid once, when ordered";
    EXPECT_TRUE(seen.building);
    EXPECT_LT(seen.closest, 60.0f) << "the rig drove to the marker";
    EXPECT_TRUE(seen.plantStands) << "no plant rose at the marker";
    EXPECT_EQ(seen.plantsAtEnd, seen.plantsBefore + 1);
    EXPECT_EQ(seen.stateAtEnd, kUStateWait) << "back waiting";
    EXPECT_FALSE(seen.deployedAtEnd);
}

// A comm tower needs an allied plant in range, and the ground south of the tank lies beyond
// team 1's: the marker turns yellow, and a click there is refused, the rig staying selected and
// put. The frame is the player's view of it.
TEST_F(RigPlacementRun, ACommTowerOutOfPowerRangeShowsTheYellowMarkerAndIsRefused) {
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 56;
    options.keepObjects = true;
    options.draw = GameRun_DrawEvery();
    options.events = PlacementEvents("Five") + "48 mousedown left\n50 mouseup left\n";
    struct Seen {
        Placement placement;
        std::vector<uint8_t> picture;
        int width = 0, height = 0;
        bool selectedAtEnd = false;
        int32_t stateAtEnd = -1;
        int32_t scrapBefore = -1, scrapAtEnd = -2;
    };
    static Seen seen;
    seen = Seen{};
    options.everyFrame = [](const GameRunFrame& frame) {
        SelectRigAndWatch(frame, &seen.placement);
        ConstructionRig* rig = TeamRig();
        TeamRecord* team = TeamRecord::Get(1);
        if (!rig || !team) return;
        if (int(frame.frame) == kMarkerFrame) seen.scrapBefore = team->GetScrap();
        seen.scrapAtEnd = team->GetScrap();
        seen.selectedAtEnd = CommandMenu_Instance().IsSelected(rig);
        if (const GameRunObject* o = frame.Find(rig->GetObjHandle())) seen.stateAtEnd = o->state;
    };
    const GameRunResult run = GameRun_Play(options, true);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.scriptError.empty()) << run.scriptError;
    const Placement& p = seen.placement;
    EXPECT_EQ(p.dropClass, "abcomm");
    EXPECT_EQ(p.context, kRigPlaceRefused);
    EXPECT_GT(DistanceToNearestPlant(p.cursor, 1), 200.0f) << "the point lies beyond the plant's range";
    EXPECT_LT(Flat(p.drop, p.cursor), 0.01f);
    EXPECT_EQ(p.marker, GroundMarker_Instance().sprites[kGroundMarkerYellow]);
    EXPECT_NE(p.marker, 0);
    EXPECT_TRUE(seen.selectedAtEnd) << "a refused site keeps the selection";
    EXPECT_NE(seen.stateAtEnd, kRigStateBuild);
    EXPECT_EQ(seen.scrapAtEnd, seen.scrapBefore) << "nothing charged";

    // A frame presented while the marker stood, before the click. Pinned after viewing it: the
    // command view looking down past team 1's buildings, the rig's rows in the menu with the comm
    // tower's highlighted and "can't drop off" offered, and the yellow marker under the cursor;
    // pinned again when team 2 kept a second tank and its planner began sending its squads.
    ASSERT_GT(run.presented.size(), 44u);
    const std::vector<uint8_t>& rgb = run.presented[43];
    ASSERT_EQ(rgb.size(), size_t(640 * 480 * 3));
    SavePicture(Picture{640, 480, 3, rgb}, PicturePath("rig_comm_marker.ppm"));
    // Pinned again after looking once the command view drew the ground under the marker, and
    // once it drew team 1's base (recycler, armory, scavengers, the tank, the rig) with the rig's
    // page titled "Constructor"; once the map's ground kept its dirt and grass colours; and once
    // the buildings cost a tenth ("04", "06" on the rows).
    // Re-pinned after looking once the sight was drawn where the selected weapon's rounds go,
    // not low on the craft's front; and once the selected tank and the rig were named over
    // their markers ("HOVER TANK", "CONSTRUCTOR") in their side's colour.
    // Re-pinned after looking once the craft took their side's paint (fittings dark grey) and the
    // palette its dark greys.
    // Re-pinned after looking once the cockpit's dashboard became a part of its own: the
    // selected tank seen from above shows its slate-blue hull, no longer the dashboard's grey.
    // Re-pinned after looking once the paints turned bright and the horizon pale (the craft a clear
    // azure).
    EXPECT_EQ(Fnv1a64(rgb), 0xa3fe481c88c73bb4ull) << "look at " << PicturePath("rig_comm_marker.ppm");
}
