// The command view: its camera, edge scrolling and zoom, clicks and bands turned into selections
// and orders, the order a click would give, and the paused placement tool, over a flat ground at
// height 0 and hand-made units behind the display's services.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "Objkr/entity.h"
#include "Terrain/terramap.h"
#include "core/clock.h"
#include "core/inputsinks.h"
#include "core/odf.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/teamrecord.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/commandcursor.h"
#include "interface/commandmenu.h"
#include "interface/gamekeys.h"
#include "interface/hud_fixture.h"
#include "interface/hudcolors.h"
#include "interface/mappanel.h"
#include "render/draw2d.h"
#include "render/graphicbuffer.h"
#include "render/sprite.h"
#include "render/view.h"
#include "support/world_reset.h"

namespace {

class Unit : public GameObject {
public:
    using GameObject::GameObject;
    int32_t GetCommandForTarget(GameObject* object) override { return object ? targetRule : 0; }
    int32_t GetSelfCommand(const Vector&) override { return pointRule; }
    void BuildCommandList() override {}
    int32_t targetRule = 4;
    int32_t pointRule = 3;
};

class UnitClass : public GameObjectClass {
public:
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<Unit>(entity, this); }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

struct World {
    GameObject* player = nullptr;
    std::vector<GameObject*> objects;
    GameObject* recycler = nullptr;
};
World* g_world = nullptr;

constexpr uint32_t Sig(const char* s) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// The middle of the test map (its ground covers 0..1280 m on both axes).
constexpr float kMid = 640.0f;

// The cursor's sprites come from the sample art.
class CommandCursorTest : public HudArtTest {
protected:
    void SetUp() override {
        ResetWorldForTest();
        HudArtTest::SetUp();
        // Flat ground at 0 over the whole map, then the art.
        DataRootTest::Install(content::TerrainRecords(HudGround_Spec()), "terrain.zfs");
        ASSERT_NO_FATAL_FAILURE(HudGround_Load());
        ASSERT_TRUE(InstallArt(false));
        HudWorld_Begin();
        HudWorld_SetFrameTime(100);
        bounds_ = TerrainBounds;
        PlayableBounds(-1000, -1000, 1000, 1000);
        TeamRecord::Get(1)->AddAlly(1);
        HudColors_Init();
        Graphic_InitBuffer(&screen_, 640, 480, nullptr, 0);
        View_Init(&view_, &screen_, 1.3962634f, 1.0f, 5000.0f, 1.0f);
        Camera_Current().viewKind = 3;  // the command view
        world_ = World{};
        g_world = &world_;
        Hud_Context().buffer = &screen_;
        Hud_Context().view = &view_;
        InputSinks_Clear();
        unit_.category = kCategoryCraft, unit_.teamSlotFirst = 5, unit_.teamSlotLast = 14;
        unit_.signature = Sig("UNIT");
        beacon_.category = kCategoryPowerUp, beacon_.teamSlotFirst = 35, beacon_.teamSlotLast = 44;
        beacon_.signature = Sig("NAVB");
        scrap_.category = 5, scrap_.signature = Sig("SCRP");
        cursor().Init();
    }
    void TearDown() override {
        HudWorld_End(GameObject_List(), roots_, &screen_);
        g_world = nullptr;
        CommandCursor_Reset();
        TerrainBounds = bounds_;
        if (!GameKey_RadarShown()) GameKey_Dispatch(kGameKeyRadarToggle);
        Sprite_FreeTable();
        HudArtTest::TearDown();
    }

    static CommandCursor& cursor() { return CommandCursor_Instance(); }
    static CommandMenu& menu() { return CommandMenu_Instance(); }

    // The terrain's playable bounds in metres: min x, min z, max x, max z.
    static void PlayableBounds(float minX, float minZ, float maxX, float maxZ) {
        TerrainBounds.minXm = minX, TerrainBounds.minZm = minZ;
        TerrainBounds.maxXm = maxX, TerrainBounds.maxZm = maxZ;
    }
    // The radar shows or hides by its key, as the player switches it.
    static void RadarShown(bool shown) {
        if (GameKey_RadarShown() != shown) GameKey_Dispatch(kGameKeyRadarToggle);
        ASSERT_EQ(GameKey_RadarShown(), shown);
    }

    // A unit with a brain of its own; the user's own object when user is set.
    Unit* Make(UnitClass& cls, int32_t team, Vector at, int32_t slot = -1, bool user = false) {
        Entity* e = Entity_New(nullptr);
        Entity_SetName(e, "unit");
        e->local = Matrix{};
        e->local.right = {1, 0, 0}, e->local.up = {0, 1, 0}, e->local.front = {0, 0, 1};
        e->local.posit = DVector{at.x, at.y, at.z};
        if (user) e->flags |= kEntityUser | uint32_t(team) << kEntityTeamShift;
        Entities_Add(e, 0, nullptr, nullptr);
        roots_.push_back(e);
        auto* u = static_cast<Unit*>(GameObject_New<Unit>(e, &cls));
        u->SetTeam(team);
        u->SetPerceivedTeam(team);
        u->teamSlot = slot;
        u->pos = at;
        u->radius = 5.0f;
        u->healthRatio = 1.0f;
        if (!user) u->SetAiProcess(new UnitBrain);
        world_.objects.push_back(u);
        return u;
    }
    GameObject* Player(Vector at, Vector front = {0, 0, 1}) {
        world_.player = Make(unit_, 1, at, -1, true);
        EXPECT_EQ(GameObject_GetUser(), world_.player);
        world_.player->entity->local.front = front;
        return world_.player;
    }
    // One frame at the pixel with the sinks the setter holds; the camera looks from the
    // cursor's placement as the command view's mode would make it.
    template <class F>
    void Frame(int x, int y, F set) {
        InputSinks_Clear();
        set(InputSink);
        View_SetCameraMatrix(&view_, CommandCursor_GetCameraMatrix());
        Hud_Context().cursorX = x, Hud_Context().cursorY = y;
        Hud_Context().cursorSprite = 0;
        Graphic_Clear(&screen_, 0);
        cursor().Update(Clock_GetFrameTime());
        cursor().Draw();
    }
    void Frame(int x, int y) {
        Frame(x, y, [](InputSinks&) {});
    }
    int Ink(int x, int y) const { return screen_.pixels[size_t(y) * screen_.width + x]; }
    // The pixel where the world point shows now.
    HudScreenPoint At(const Vector& p) {
        View_SetCameraMatrix(&view_, CommandCursor_GetCameraMatrix());
        return Hud_WorldToScreen(p, &view_, nullptr);
    }
    // The point at the offset from the middle of the map, where the ground lies all around.
    static Vector Mid(Vector offset) { return Vector{kMid + offset.x, offset.y, kMid + offset.z}; }
    void Centre(Vector at) {
        cursor().Start();
        cursor().centre = at;
        cursor().follow = 0;
    }

    GraphicBuffer screen_{};
    RenderView& view_ = Camera_Current().view;  // the camera's main view, over the screen
    World world_;
    UnitClass unit_, beacon_, scrap_;
    std::vector<Entity*> roots_;
    TerrainBoundsInfo bounds_{};
};

constexpr float kSin50 = 0.76604444f, kCos50 = 0.64278761f;

void ExpectNear(const Vector& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-3f);
    EXPECT_NEAR(v.y, y, 1e-3f);
    EXPECT_NEAR(v.z, z, 1e-3f);
}

// ---- camera ----------------------------------------------------------------------------------

TEST_F(CommandCursorTest, TheCameraLooksDownFiftyDegreesFromFiveHundredBack) {
    struct Case {
        Vector forward;
        Vector right, up, front;
    };
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, kCos50, kSin50}, {0, -kSin50, kCos50}},
        {{1, 0, 0}, {0, 0, -1}, {kSin50, kCos50, 0}, {kCos50, -kSin50, 0}},
    };
    for (const Case& c : cases) {
        cursor().forward = c.forward;
        cursor().centre = Vector{100, 20, -40};
        const Matrix m = CommandCursor_GetCameraMatrix();
        ExpectNear(m.right, c.right.x, c.right.y, c.right.z);
        ExpectNear(m.up, c.up.x, c.up.y, c.up.z);
        ExpectNear(m.front, c.front.x, c.front.y, c.front.z);
        EXPECT_NEAR(m.posit.x, 100 - 500 * c.front.x, 1e-2);
        EXPECT_NEAR(m.posit.y, 20 - 500 * c.front.y, 1e-2);
        EXPECT_NEAR(m.posit.z, -40 - 500 * c.front.z, 1e-2);
    }
}

TEST_F(CommandCursorTest, StartFollowsTheCraftWithItsFrontFlattened) {
    Player({50, 10, 60}, Vector{0.6f, 0.64f, 0.48f});
    cursor().zoom = 7;
    cursor().Start();
    ExpectNear(cursor().centre, 50, 10, 60);
    ExpectNear(cursor().forward, 0.78f, 0.0f, 0.624f);
    EXPECT_EQ(cursor().zoom, 4.0f);
    EXPECT_EQ(cursor().follow, world_.player->GetObjHandle());
}

TEST_F(CommandCursorTest, WithoutACraftTheViewStartsMidBoundsFacingPlusZ) {
    PlayableBounds(100, 100, 500, 500);
    HudGround_Set(29, 29, 31, 31, 2.0f);  // the ground mid-bounds stands 2 m high
    cursor().forward = Vector{1, 0, 0};
    cursor().Start();
    ExpectNear(cursor().centre, 300, 2, 300);
    ExpectNear(cursor().forward, 0, 0, 1);
    EXPECT_EQ(cursor().zoom, 4.0f);
    EXPECT_EQ(cursor().follow, 0u);
}

TEST_F(CommandCursorTest, AFollowedObjectsRemovalStopsFollowing) {
    Unit* unit = Make(unit_, 1, {10, 0, 10});
    CommandCursor_Follow(unit);
    EXPECT_EQ(cursor().follow, unit->GetObjHandle());
    cursor().OnEntityRemoved(nullptr);  // another entity
    EXPECT_EQ(cursor().follow, unit->GetObjHandle());
    cursor().OnEntityRemoved(unit->record);
    EXPECT_EQ(cursor().follow, 0u);
    // The view stays where it was.
    unit->pos = Vector{500, 0, 500};
    Frame(320, 240);
    ExpectNear(cursor().centre, 10, 0, 10);
}

TEST_F(CommandCursorTest, JumpToStopsFollowingAndStandsOnTheGround) {
    Unit* unit = Make(unit_, 1, {10, 0, 10});
    CommandCursor_Follow(unit);
    HudGround_Set(19, 29, 21, 31, 7.0f);  // a mound 7 m high where the view jumps to
    CommandCursor_JumpTo(200, 300);
    ExpectNear(cursor().centre, 200, 7, 300);
    EXPECT_EQ(cursor().follow, 0u);
}

// ---- scrolling and zoom ----------------------------------------------------------------------

TEST_F(CommandCursorTest, EdgesScrollAtTheSpeedOfTheZoomInsideTheBounds) {
    struct Case {
        int x, y;
        float zoom;
        Vector start;
        float dx, dz;  // expected change of the centre (forward +z, right +x)
    };
    // dt 0.1 at zoom 4: 1250 / 4 x 0.1 = 31.25.
    const Case cases[] = {
        {9, 240, 4, {0, 0, 0}, -31.25f, 0},     // left edge
        {10, 240, 4, {0, 0, 0}, 0, 0},          // one pixel in
        {320, 9, 4, {0, 0, 0}, 0, 31.25f},      // top: forward
        {320, 10, 4, {0, 0, 0}, 0, 0},
        {630, 240, 4, {0, 0, 0}, 31.25f, 0},    // width - 10
        {629, 240, 4, {0, 0, 0}, 0, 0},
        {320, 470, 4, {0, 0, 0}, 0, -31.25f},   // height - 10
        {320, 469, 4, {0, 0, 0}, 0, 0},
        {0, 0, 2, {0, 0, 0}, -62.5f, 62.5f},    // a corner at zoom 2: both, twice as fast
        {639, 240, 4, {990, 0, 0}, 10, 0},      // clamped to the bounds
        {320, 479, 4, {0, 0, -980}, 0, -20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " zoom " << c.zoom);
        Centre(c.start);
        cursor().zoom = c.zoom;
        Frame(c.x, c.y);
        EXPECT_NEAR(cursor().centre.x, c.start.x + c.dx, 1e-3f);
        EXPECT_NEAR(cursor().centre.z, c.start.z + c.dz, 1e-3f);
    }
}

TEST_F(CommandCursorTest, ScrollingAlongATurnedViewMovesAlongItsAxes) {
    Centre({0, 0, 0});
    cursor().forward = Vector{1, 0, 0};  // facing +x: right is -z
    Frame(320, 0);
    ExpectNear(cursor().centre, 31.25f, 0, 0);
    Frame(639, 240);
    ExpectNear(cursor().centre, 31.25f, 0, -31.25f);
}

TEST_F(CommandCursorTest, ScrollingStopsFollowingAndStillnessFollows) {
    Unit* unit = Make(unit_, 1, {100, 0, 100});
    Centre({0, 0, 0});
    CommandCursor_Follow(unit);
    unit->pos = Vector{120, 0, 100};
    Frame(320, 240);
    ExpectNear(cursor().centre, 120, 0, 100);
    Frame(0, 240);
    EXPECT_EQ(cursor().follow, 0u);
    unit->pos = Vector{300, 0, 300};
    Frame(320, 240);
    ExpectNear(cursor().centre, 120 - 31.25f, 0, 100);
}

TEST_F(CommandCursorTest, ZoomStaysBetweenTwoAndEight) {
    struct Case {
        float start;
        bool plus, minus, reset;
        float expected;
    };
    const Case cases[] = {
        {4, true, false, false, 4.2f},          // x (1 + 0.1 / 2)
        {7.9f, true, false, false, 8.0f},       // capped
        {4, false, true, false, 3.8f},          // less zoom x 0.1 / 2
        {2.05f, false, true, false, 2.0f},      // floored
        {7, true, false, true, 4.0f},           // the reset wins over zoom-in
        {3, false, true, true, 4.0f},
        {4, true, true, false, 4.2f},           // in before out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << c.plus << c.minus << c.reset);
        Centre({0, 0, 0});
        cursor().zoom = c.start;
        Frame(320, 240, [&](InputSinks& in) {
            in.zoom_factor_plus = c.plus;
            in.zoom_factor_minus = c.minus;
            in.zoom_factor_reset = c.reset;
        });
        EXPECT_NEAR(CommandCursor_GetZoom(), c.expected, 1e-5f);
    }
}

// ---- the ground and the object under the mouse -------------------------------------------------

TEST_F(CommandCursorTest, TheScreenCentreShowsTheViewsCentreOnTheGround) {
    Centre(Mid({40, 0, -70}));
    Frame(320, 240);
    Vector point{};
    ASSERT_TRUE(CommandCursor_GroundPoint(&point));
    EXPECT_NEAR(point.x, kMid + 40, 0.5f);
    EXPECT_NEAR(point.z, kMid - 70, 0.5f);
}

// Above the horizon no ground lies under the mouse: no point, no order, and the last point is
// not handed on as if it were under the cursor.
TEST_F(CommandCursorTest, AMouseAboveTheHorizonLeavesNoGroundPointAndNoOrder) {
    Unit* unit = Make(unit_, 1, Mid({0, 0, 300}));
    Centre(Mid({0, 0, 0}));
    menu().SelectOnly(unit);
    Frame(320, 240);
    Vector point{};
    ASSERT_TRUE(CommandCursor_GroundPoint(&point));
    // The view moved off the map: under the mouse there is no ground, only the sky.
    cursor().centre = Vector{5000, 0, 5000};
    Frame(320, 240);
    EXPECT_FALSE(CommandCursor_GroundPoint(&point));
    EXPECT_EQ(cursor().context, 0);
    EXPECT_FALSE(CommandMenu_Primary().hasPoint);
    Frame(320, 240, [](InputSinks& in) { in.cmd_lhold = 1; });
    Frame(320, 240);
    EXPECT_EQ(unit->nextCmd.what, 0);
    EXPECT_EQ(menu().selectionCount, 1);
}

TEST_F(CommandCursorTest, TheNearestObjectWithinItsPickRadiusIsPicked) {
    Centre({0, 0, 0});
    Unit* a = Make(unit_, 2, {0, 0, 0});
    Unit* b = Make(unit_, 2, {0, 0, 0});
    const HudScreenPoint pa = At(a->pos);
    // Find a placement for b a few pixels right of a on the screen.
    b->pos = Vector{6, 0, 0};
    const HudScreenPoint pb = At(b->pos);
    float scale = 0;
    Hud_WorldToScreen(a->pos, &view_, &scale);
    const int reach = int(std::floor(a->radius * scale + 5.0f));
    struct Case {
        int x, y;
        GameObject* expected;
    };
    const Case cases[] = {
        {pa.x, pa.y, a},
        {pb.x, pb.y, b},
        {pa.x - reach, pa.y, a},              // on a's edge, beyond b's
        {pa.x - reach - 2, pa.y, nullptr},    // outside both
        {(pa.x + pb.x) / 2 + 1, pa.y, b},     // past the middle: b is nearer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(cursor().ObjectUnder(c.x, c.y), c.expected);
    }
    // A hidden object or one without collision is never picked.
    world_.objects[0]->entity->flags |= kEntityNotDrawn;
    EXPECT_EQ(cursor().ObjectUnder(pa.x - reach, pa.y), nullptr);
}

// ---- clicks ----------------------------------------------------------------------------------

TEST_F(CommandCursorTest, ABandSelectsOnlyAboveOneHundredSquarePixels) {
    Centre(Mid({0, 0, 0}));
    Unit* unit = Make(unit_, 1, Mid({0, 0, 0}));
    unit->radius = 1.0f;
    const HudScreenPoint p = At(unit->pos);
    struct Case {
        int w, h;
        bool selects;
    };
    const Case cases[] = {{10, 10, false}, {10, 11, true}, {11, 10, true}, {-10, -11, true}, {0, 200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        menu().SelectNone();
        // The band starts on open ground beside the unit, outside its pick radius, and ends one
        // pixel past it.
        const int sx = p.x - c.w + (c.w > 0) - (c.w < 0), sy = p.y - c.h + (c.h > 0) - (c.h < 0);
        Frame(sx, sy);
        Frame(sx, sy, [](InputSinks& in) { in.cmd_lhold = 1; });
        EXPECT_EQ(menu().selectionCount, 0);
        Frame(sx + c.w, sy + c.h, [](InputSinks& in) { in.cmd_lhold = 1; });
        EXPECT_EQ(cursor().bandShown, c.selects);
        EXPECT_EQ(menu().selectionCount, c.selects ? 1 : 0);
        if (c.selects) {
            EXPECT_EQ(cursor().context, 1);
            // Its outline in white, its inside left alone.
            const int* b = cursor().band;
            for (auto [x, y] : {std::pair{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]},
                                {(b[0] + b[2]) / 2, b[1]}, {(b[0] + b[2]) / 2, b[3]}, {b[0], (b[1] + b[3]) / 2}})
                EXPECT_EQ(Ink(x, y), HudColors.white) << x << "," << y;
            EXPECT_NE(Ink((b[0] + b[2]) / 2, (b[1] + b[3]) / 2), HudColors.white);
        }
        Frame(sx + c.w, sy + c.h);  // release
    }
}

TEST_F(CommandCursorTest, ReleasesOrderByTheContext) {
    Centre(Mid({0, 0, 0}));
    struct Case {
        int32_t pointRule;  // the selected unit's rule for a point
        int32_t expectedOrder;
        bool keepsSelection;
    };
    const Case cases[] = {
        {0, 0, true},   // context 0: no order
        {3, 3, false},  // move there; the selection is cleared
        {1, 1, true},   // select keeps the selection
        {9, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointRule);
        Unit* unit = Make(unit_, 1, Mid({0, 0, 400}));
        unit->pointRule = c.pointRule;
        menu().SelectOnly(unit);
        Frame(320, 300);
        Frame(320, 300, [](InputSinks& in) { in.cmd_lhold = 1; });
        Frame(320, 300);
        EXPECT_EQ(unit->nextCmd.what, c.expectedOrder);
        EXPECT_EQ(menu().selectionCount, c.keepsSelection ? 1 : 0);
        menu().SelectNone();
    }
}

TEST_F(CommandCursorTest, AReleaseOnAnObjectOrdersTheSelectionAtIt) {
    Centre({0, 0, 0});
    Unit* unit = Make(unit_, 1, {0, 0, 400});
    Unit* enemy = Make(unit_, 2, {0, 0, 0});
    menu().SelectOnly(unit);
    const HudScreenPoint p = At(enemy->pos);
    Frame(p.x, p.y);
    EXPECT_EQ(cursor().context, 4);
    EXPECT_EQ(CommandMenu_Primary().object, enemy);
    Frame(p.x, p.y, [](InputSinks& in) { in.cmd_lhold = 1; });
    Frame(p.x, p.y);
    EXPECT_EQ(unit->nextCmd.what, 4);
    EXPECT_EQ(unit->nextCmd.who, enemy->GetObjHandle());
    EXPECT_EQ(menu().selectionCount, 0);
}

TEST_F(CommandCursorTest, PressesSelectAddOrTargetABeacon) {
    Player({0, 0, -300});  // whose target a beacon becomes
    Centre({0, 0, 0});
    Unit* a = Make(unit_, 1, {-60, 0, 0}, 5);
    Unit* b = Make(unit_, 1, {60, 0, 0}, 6);
    // With a selection its first unit's rule decides: these units select each other.
    a->targetRule = b->targetRule = 1;
    Unit* beacon = Make(beacon_, 1, {0, 0, 80}, 35);
    const HudScreenPoint pa = At(a->pos), pb = At(b->pos), pn = At(beacon->pos);
    auto click = [&](HudScreenPoint p, bool multi) {
        Frame(p.x, p.y);
        Frame(p.x, p.y, [&](InputSinks& in) { in.cmd_lhold = 1, in.cmd_multi = multi; });
        Frame(p.x, p.y);
    };
    click(pa, false);
    EXPECT_TRUE(menu().IsSelected(a));
    click(pb, false);
    EXPECT_FALSE(menu().IsSelected(a));
    EXPECT_TRUE(menu().IsSelected(b));
    menu().SelectNone();
    click(pa, false);
    click(pb, true);  // "cmd_multi" adds
    EXPECT_EQ(menu().selectionCount, 2);
    menu().SelectNone();
    click(pn, false);  // the beacon becomes the target, not the selection
    EXPECT_EQ(menu().selectionCount, 0);
    EXPECT_EQ(GameObject::FromHandle(GameObject_GetUser()->target), beacon);
    click(pa, false);
    Frame(320, 240, [](InputSinks& in) { in.cmd_rclick = 1; });
    EXPECT_EQ(menu().selectionCount, 0);
}

TEST_F(CommandCursorTest, TheMouseOverTheMapLeavesTheOrderEmptyWhileTheRadarIsHidden) {
    Centre(Mid({0, 0, 0}));
    // A unit on the ground under a pixel of the map panel's corner.
    int r[4];
    MapPanel_RectFor(480, r);
    const int mx = (r[0] + r[2]) / 2, my = (r[1] + r[3]) / 2;
    Frame(mx, my);
    Vector ground{};
    ASSERT_TRUE(CommandCursor_GroundPoint(&ground));
    Unit* own = Make(unit_, 1, ground, 5);
    ASSERT_NO_FATAL_FAILURE(RadarShown(true));
    Frame(mx, my);
    EXPECT_EQ(CommandMenu_Primary().kind, 1);  // the map is not on screen
    EXPECT_EQ(CommandMenu_Primary().object, own);
    ASSERT_NO_FATAL_FAILURE(RadarShown(false));
    Frame(mx, my);
    EXPECT_EQ(CommandMenu_Primary().kind, 0);
    EXPECT_EQ(CommandMenu_Primary().object, nullptr);
}

TEST_F(CommandCursorTest, TheCursorShowsTheSpriteOfTheContextsRow) {
    struct Case {
        int row;
        const char* name;
    };
    const Case cases[] = {{0, "c_cross"}, {1, "c_select"}, {2, nullptr}, {3, "c_move"}, {4, "c_attack"},
                          {5, "c_follow"}, {7, "c_pickup"}, {10, "c_dropof"}, {15, "c_follow"}, {18, "c_pickup"},
                          {26, nullptr}, {27, nullptr}, {-1, nullptr}};
    for (const Case& c : cases) {
        if (c.name) EXPECT_STREQ(CommandCursor_SpriteName(c.row), c.name) << c.row;
        else EXPECT_EQ(CommandCursor_SpriteName(c.row), nullptr) << c.row;
    }
    Centre(Mid({0, 0, 0}));
    Unit* unit = Make(unit_, 1, Mid({0, 0, 400}));
    menu().SelectOnly(unit);
    Frame(320, 300);
    EXPECT_EQ(Hud_Context().cursorSprite, Sprite_Find("c_move"));
    unit->pointRule = 2;  // a row without a sprite leaves none
    Frame(320, 300);
    EXPECT_EQ(Hud_Context().cursorSprite, 0);
}

// ---- the order a click would give --------------------------------------------------------------

TEST_F(CommandCursorTest, CommandKindsFollowTheSelectionThePageAndThePause) {
    Player({0, 0, -500});
    Unit* own = Make(unit_, 1, {0, 0, 0}, 5);
    Unit* beacon = Make(beacon_, 1, {0, 0, 0}, 35);
    Unit* noSlot = Make(unit_, 1, {0, 0, 0});
    Unit* enemy = Make(unit_, 2, {0, 0, 0}, 5);
    Unit* powerUp = Make(beacon_, 0, {0, 0, 0});
    Unit* scrap = Make(scrap_, 0, {0, 0, 0});
    Unit* selected = Make(unit_, 1, {0, 0, 0}, 7);
    selected->targetRule = 15;
    selected->pointRule = 3;
    struct Case {
        bool selection, paused, multi;
        int state;
        GameObject* object;
        int32_t forObject, forPoint;
    };
    const Case cases[] = {
        // Playing: every page points to select own units and beacons; the ground gives nothing.
        {false, false, false, kMenuTop, own, 1, 0},
        {false, false, false, kMenuCategory, own, 1, 0},
        {false, false, false, kMenuRecentlyHit, beacon, 1, 0},
        {false, false, false, kMenuCommands, noSlot, 0, 0},
        {false, false, false, kMenuTop, enemy, 0, 0},
        {false, false, false, kMenuTop, world_.player, 0, 0},  // not commandable
        {false, false, false, kMenuTop, nullptr, 0, 0},
        // Paused: the build list orders for nobody; a build menu selects.
        {false, true, false, kMenuBuildList, powerUp, 3, 3},
        {false, true, false, kMenuBuildList, enemy, 4, 3},
        {false, true, false, kMenuBuildList, own, 5, 3},
        {false, true, false, kMenuBuildList, scrap, 0, 3},
        {false, true, true, kMenuBuildList, own, 1, 0},  // "cmd_multi" reads state 0
        {false, true, false, kMenuBuildRecord, own, 1, 0},
        {false, true, false, kMenuBuildRecord, enemy, 0, 0},
        {false, true, false, kMenuTop, own, 0, 0},
        // A selection: its first unit decides.
        {true, false, false, kMenuTop, enemy, 15, 3},
        {true, true, false, kMenuBuildList, enemy, 15, 3},
        {true, false, false, kMenuTop, nullptr, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sel " << c.selection << " paused " << c.paused << " multi " << c.multi
                                        << " state " << c.state << " object " << c.object);
        menu().SelectNone();
        if (c.selection) menu().SelectOnly(selected);
        HudWorld_SetPaused(c.paused);
        menu().state = c.state;
        InputSink.cmd_multi = c.multi;
        EXPECT_EQ(CommandKind_ForObject(c.object), c.forObject);
        EXPECT_EQ(CommandKind_ForPoint(Vector{1, 0, 1}), c.forPoint);
    }
    InputSink.cmd_multi = 0;
}

TEST_F(CommandCursorTest, PointingAtAnOwnUnitInTheGamesMenuSelectsIt) {
    Centre({0, 0, 0});
    Unit* own = Make(unit_, 1, {0, 0, 0}, 5);
    menu().state = kMenuTop;
    const HudScreenPoint p = At(own->pos);
    Frame(p.x, p.y);
    EXPECT_EQ(cursor().context, 1);
    EXPECT_EQ(Hud_Context().cursorSprite, Sprite_Find("c_select"));
    Frame(p.x, p.y, [](InputSinks& in) { in.cmd_lhold = 1; });
    EXPECT_TRUE(menu().IsSelected(own));
}

// ---- the placement tool ------------------------------------------------------------------------

TEST_F(CommandCursorTest, WhilePausedAPickedObjectFollowsTurnsReturnsAndIsDeleted) {
    HudWorld_SetPaused(true);
    Player(Mid({0, 0, -300}));
    Centre(Mid({0, 0, 0}));
    Unit* unit = Make(unit_, 1, Mid({0, 0, 0}));
    const HudScreenPoint p = At(unit->pos);
    Frame(p.x, p.y, [](InputSinks& in) { in.cmd_lclick = 1, in.cmd_lhold = 1; });
    EXPECT_EQ(cursor().held, unit->GetObjHandle());
    EXPECT_EQ(cursor().context, 1);
    // Held with the left button: it follows the cursor.
    Frame(p.x + 60, p.y, [](InputSinks& in) { in.cmd_lhold = 1; });
    Vector ground{};
    ASSERT_TRUE(CommandCursor_GroundPoint(&ground));
    EXPECT_NEAR(unit->pos.x, ground.x, 1e-3f);
    EXPECT_GT(unit->pos.x, kMid + 10.0f);
    // The right button only: it turns to face the cursor, and a white line ties them.
    Frame(p.x + 60, p.y - 80, [](InputSinks& in) { in.cmd_rhold = 1; });
    ASSERT_TRUE(CommandCursor_GroundPoint(&ground));
    const Vector f = unit->entity->local.front;
    const float dx = ground.x - unit->pos.x, dz = ground.z - unit->pos.z, len = std::sqrt(dx * dx + dz * dz);
    EXPECT_NEAR(f.x, dx / len, 1e-3f);
    EXPECT_NEAR(f.z, dz / len, 1e-3f);
    EXPECT_NEAR(unit->entity->local.up.y, 1.0f, 1e-3f);
    // The line from the object to the cursor.
    const HudScreenPoint from = At(unit->pos);
    EXPECT_EQ(Ink(from.x, from.y), HudColors.white);
    EXPECT_EQ(Ink(p.x + 60, p.y - 80), HudColors.white);
    // Both buttons: back where it was picked, and dropped.
    Frame(p.x + 60, p.y, [](InputSinks& in) { in.cmd_lhold = 1, in.cmd_rhold = 1; });
    ExpectNear(unit->pos, kMid, 0, kMid);
    EXPECT_EQ(unit->entity->local.front.z, 1.0f);
    EXPECT_EQ(cursor().held, 0u);
    // Picked again and deleted.
    Frame(p.x, p.y, [](InputSinks& in) { in.cmd_rclick = 1; });
    EXPECT_EQ(cursor().held, unit->GetObjHandle());
    const uint32_t handle = unit->GetObjHandle();
    Frame(p.x, p.y, [](InputSinks& in) { in.cmd_delete = 1; });
    EXPECT_EQ(GameObject::FromHandle(handle), nullptr) << "taken out of the world";
    std::erase(world_.objects, unit);
    EXPECT_EQ(cursor().held, 0u);
    // Neither button: the held object is let go.
    Frame(p.x, p.y, [](InputSinks& in) { in.cmd_lclick = 1; });
    Frame(p.x, p.y);
    EXPECT_EQ(cursor().held, 0u);
}

TEST_F(CommandCursorTest, ThePlacementToolNeverTakesThePlayersCraft) {
    HudWorld_SetPaused(true);
    Centre({0, 0, 0});
    GameObject* craft = Player({0, 0, 0});
    const HudScreenPoint p = At(craft->pos);
    Frame(p.x, p.y, [](InputSinks& in) { in.cmd_lclick = 1, in.cmd_lhold = 1; });
    EXPECT_EQ(cursor().held, 0u);
    Frame(p.x, p.y, [](InputSinks& in) { in.cmd_delete = 1; });
    EXPECT_EQ(GameObject::FromHandle(craft->GetObjHandle()), craft) << "still in the world";
}

TEST_F(CommandCursorTest, TheCentreKeysFollowTheCraftOrTheRecycler) {
    Player({100, 0, 0});
    world_.recycler = Make(unit_, 1, {-200, 0, 50}, 1);
    ASSERT_TRUE(TeamRecord::Get(1)->SetSlot(1, world_.recycler));  // the team's recycler slot
    Centre({0, 0, 0});
    Frame(320, 240, [](InputSinks& in) { in.center_recycler = 1; });
    EXPECT_EQ(cursor().follow, world_.recycler->GetObjHandle());
    Frame(320, 240);
    ExpectNear(cursor().centre, -200, 0, 50);
    Frame(320, 240, [](InputSinks& in) { in.center_player = 1; });
    EXPECT_EQ(cursor().follow, world_.player->GetObjHandle());
}

}  // namespace
