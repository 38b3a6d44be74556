#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Terrain/terramap.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/aoi.h"
#include "ai/gototask.h"
#include "ai/mission_fixture.h"
#include "ai/pathgrid.h"
#include "ai/pathgrid_fixture.h"
#include "ai/unitprocess.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/cmdline.h"
#include "core/game.h"
#include "core/inputsinks.h"
#include "interface/camera.h"
#include "core/playerdef.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "interface/combathud.h"
#include "interface/commandmenu.h"
#include "interface/hudcolors.h"
#include "platform/clock.h"
#include "render/palette.h"
#include "tools/editors.h"
#include "tools/debugvalues.h"
#include "tools/missioneditor.h"
#include "tools_fixture.h"

using namespace tools_test;

namespace {

// The screen part of the tools' fixture, used inside a fixture with objects and a mission.
class Screen : public ScreenFixture {
public:
    void TestBody() override {}
    void Up() { SetUp(); }
    void Down() { TearDown(); }
    using ScreenFixture::At;
    using ScreenFixture::Count;
};


// The frame's edit input put where the editor reads it: the sinks and the command cursor.
void PutInSinks(const EditInput& in) {
    InputSinks_Clear();
    Hud_Context().cursorX = in.cursorX;
    Hud_Context().cursorY = in.cursorY;
    InputSink.cmd_lclick = in.click;
    InputSink.cmd_rclick = in.secondClick;
    InputSink.cmd_lhold = in.held;
    InputSink.cmd_delete = in.del;
    InputSink.edit_shift = in.fast;
    for (int i = 0; i < 10; ++i) InputSink.mode_select[i] = in.digit[i];
    InputSink.menu_back = in.tab;
    InputSink.zoom_factor_plus = in.zoomIn;
    InputSink.zoom_factor_minus = in.zoomOut;
    InputSink.zoom_factor_reset = in.zoomReset;
    InputSink.steer = static_cast<int32_t>(in.steer * 65536.0f);
    InputSink.pitch = static_cast<int32_t>(in.pitch * 65536.0f);
}

// A platform clock that moves on by 7 ms each time it is read (the planning timer's reads).
uint32_t g_ms = 0;
const ClockSource kReadTicks{[] { return g_ms += 7; }, [](uint32_t ms) { g_ms += ms; }};

// The team an object was built on: its root entity's team bits.
int32_t BuiltTeam(const GameObject* o) {
    return static_cast<int32_t>((o->entity->flags & kEntityTeamMask) >> kEntityTeamShift);
}

// The objects of the class in the live list.
std::vector<GameObject*> ObjectsOf(const GameObjectClass& cls) {
    std::vector<GameObject*> found;
    for (GameObject* o : GameObject_List())
        if (o->objClass == &cls) found.push_back(o);
    return found;
}

// A unit process of the plainest kind, made by its factory name. Each one made carries a serial
// of its own, so a test tells a new process from a freed one without comparing addresses.
int g_routeSerials = 0;
class RouteProcess : public UnitProcess {
public:
    using UnitProcess::UnitProcess;
    const FactoryReg* GetFactory() const override;
    const int serial = ++g_routeSerials;
};
FactoryReg g_routeEntry{"RouteProcess", 0, []() -> sObject* { return new RouteProcess; }};
const FactoryReg* RouteProcess::GetFactory() const { return &g_routeEntry; }

// A 40 x 40 m world of 4 x 4 cells of 10 m from the origin, held in blocks of our own.
constexpr int kCells = 4;
constexpr int kBlock = 24 * kBlockTableSize + 24;  // the block of cells 0..127

class EditorTest : public MissionFixture {
protected:
    void SetUp() override {
        MissionFixture::SetUp();
        screen_.Up();
        HudColors_Init();
        savedHeight_ = HeightBlockTable[kBlock];
        savedMaterial_ = MaterialBlockTable[kBlock];
        heights_.assign(128 * 128, 0);
        materials_.assign(64 * 64, 0);
        HeightBlockTable[kBlock] = heights_.data();
        MaterialBlockTable[kBlock] = materials_.data();
        savedBounds_ = TerrainBounds;
        TerrainBounds.minX = TerrainBounds.minZ = 0;
        TerrainBounds.maxX = TerrainBounds.maxZ = kCells;
        TerrainBounds.minXm = TerrainBounds.minZm = 0.0f;
        TerrainBounds.maxXm = TerrainBounds.maxZm = 40.0f;
        savedCellSize_ = TerrainCellSize;
        TerrainCellSize = 10.0f;
        TerrainModified = 0;
        // Frames of 0.1 s: the smoothed frame time settles on the step.
        for (int i = 0; i < 40; ++i) {
            Plat_AdvanceVirtualClock(100);
            Clock_Tick();
        }
        ASSERT_FLOAT_EQ(Clock_GetFrameTime(), 0.1f);

        InputSinks_Clear();
        std::memset(PlayerDef_Record(), 0, kPlayerDefSize);
        editor_ = new MissionEditor;
        editor_->Start();
        Frame();  // the view takes its scale and screen centre
    }
    void TearDown() override {
        delete editor_;
        AOI_Reset();
        AiPaths_Reset();
        PathGrid_Reset();
        HeightBlockTable[kBlock] = savedHeight_;
        MaterialBlockTable[kBlock] = savedMaterial_;
        TerrainBounds = savedBounds_;
        TerrainCellSize = savedCellSize_;
        screen_.Down();
        MissionFixture::TearDown();
    }

    // The ground rises half a metre a metre along x and a metre a metre along z (a height of
    // x / 2 + z), to well past the world's edge.
    static void Slope() {
        for (int i = 0; i <= 8; ++i)
            for (int k = 0; k <= 8; ++k) *Terrain_GetCell(i, k) = static_cast<uint16_t>(50 * i + 100 * k);
    }

    // One frame with the input; the clicks, digits and keys of it are spent afterwards.
    void Frame(const EditInput& in) {
        PutInSinks(in);
        editor_->Draw();
        InputSinks_Clear();
    }
    void Frame() { Frame(EditInput{}); }
    static EditInput ClickAt(int x, int y) {
        EditInput in;
        in.cursorX = x;
        in.cursorY = y;
        in.click = true;
        return in;
    }
    static EditInput Digit(int d) {
        EditInput in;
        in.digit[d] = true;
        return in;
    }
    EditInput ClickWorld(float x, float z) const {
        int sx = 0, sy = 0;
        editor_->WorldToScreen(x, z, &sx, &sy);
        return ClickAt(sx, sy);
    }
    void ChooseMode(int mode) {
        Frame(Digit(1));
        Frame(Digit(mode + 1));
        Frame();  // the request takes effect at the start of the next frame
        ASSERT_EQ(editor_->mode, mode);
    }
    // An object of the class kind at the point, entity type as the kind, of the radius.
    GameObject* Put(int32_t kind, Vector at, float radius, int32_t team = 1, const char* process = "") {
        GameObjectClass& cls = NewClass(process, process);
        cls.category = kind;
        GameObject* o = Build(cls, team);
        o->entity->type = kind;
        o->entity->local.posit = DVector{at.x, at.y, at.z};
        o->pos = at;
        o->radius = radius;
        return o;
    }
    Vector PositionOf(GameObject* o) const { return o->GetPosition(); }

    Screen screen_;
    MissionEditor* editor_ = nullptr;
    std::vector<uint16_t> heights_, materials_;
    uint16_t* savedHeight_ = nullptr;
    uint16_t* savedMaterial_ = nullptr;
    TerrainBoundsInfo savedBounds_{};
    float savedCellSize_ = 0.0f;
};

// The screen rectangle's middle pixel of cell (i, k): the 40 m world fits the 240 x 260 screen
// at 6 pixels a metre, centred on (120, 130).
int CellX(int i) { return 60 * i + 30; }
int CellY(int k) { return 250 - 60 * k - 30; }

}  // namespace

// ---- view ---------------------------------------------------------------------------------

TEST_F(EditorTest, ZoomStaysBetweenTheFitScaleAndTwoPixelsAMetre) {
    // A 400 m world: fit = min(240, 260) / 400 = 0.6.
    TerrainBounds.maxXm = TerrainBounds.maxZm = 400.0f;
    editor_->Start();
    struct Case {
        const char* name;
        bool in, out, reset;
        int frames;
        float expected;
    };
    const Case cases[] = {
        {"zooming in stops at 2", true, false, false, 200, 2.0f},
        {"zooming out stops at the fit", false, true, false, 400, 0.6f},
        {"reset goes back to the fit", false, false, true, 1, 0.6f},
    };
    editor_->scale = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.frames; ++i) {
            EditInput in;
            in.zoomIn = c.in;
            in.zoomOut = c.out;
            in.zoomReset = c.reset;
            Frame(in);
            ASSERT_LE(editor_->scale, 2.0f + 1e-6f);
            ASSERT_GE(editor_->scale, 0.6f - 1e-6f);
        }
        EXPECT_NEAR(editor_->scale, c.expected, 1e-5f);
    }
    // One step in from the fit: times (1 + 0.5 x 0.1).
    EditInput in;
    in.zoomIn = true;
    Frame(in);
    EXPECT_NEAR(editor_->scale, 0.6f * 1.05f, 1e-5f);
}

TEST_F(EditorTest, PanningStaysWithinTheWorldAndScreenPointsRoundTrip) {
    TerrainBounds.maxXm = TerrainBounds.maxZm = 400.0f;
    editor_->Start();
    EditInput in;
    in.zoomReset = true;
    Frame(in);
    in = EditInput{};
    in.steer = 1.0f;
    in.pitch = -1.0f;
    Frame(in);
    // 0.1 s x 1 / 0.6 x 51.2 metres.
    EXPECT_NEAR(editor_->centreX, 200.0f + 0.1f / 0.6f * 51.2f, 1e-3f);
    EXPECT_NEAR(editor_->centreZ, 200.0f - 0.1f / 0.6f * 51.2f, 1e-3f);
    for (int i = 0; i < 200; ++i) Frame(in);
    EXPECT_FLOAT_EQ(editor_->centreX, 400.0f);
    EXPECT_FLOAT_EQ(editor_->centreZ, 0.0f);

    for (float scale : {0.6f, 1.3f, 2.0f}) {
        editor_->scale = scale;
        for (int sx : {0, 17, 120, 239})
            for (int sy : {0, 99, 259}) {
                float x = 0, z = 0;
                editor_->ScreenToWorld(sx, sy, &x, &z);
                int bx = 0, by = 0;
                editor_->WorldToScreen(x, z, &bx, &by);
                EXPECT_LE(std::abs(bx - sx), 1) << scale << " " << sx;
                EXPECT_LE(std::abs(by - sy), 1) << scale << " " << sy;
            }
    }
}

// ---- layers -------------------------------------------------------------------------------

TEST_F(EditorTest, SlabSurfaceAndHeightLayersPaintEachCell) {
    // Heights 0, 1100, 2079 (low byte 31) and 3000 along x, row 1 at 3300 (the highest), the
    // rest 0; flatness flags on two of them change nothing. Twelve slabs from 0 to 3300: the
    // lowest (table entry 4), the fourth (entry 10), the eighth (entry 9), the eleventh (entry 2)
    // and the highest (entry 3).
    const int height[4] = {0xC000, 1100, 0x8000 | 2079, 3000};
    for (int i = 0; i < kCells; ++i) {
        heights_[size_t(i)] = uint16_t(height[i]);
        heights_[size_t(128 + i)] = uint16_t(3300);
    }
    // Materials (per 2 x 2 cells) 15 at the origin's tile, 0 elsewhere.
    materials_[0] = 15 << 12;
    Frame();
    const int* c = editor_->colours;
    const int expected[4] = {c[4], c[10], c[9], c[2]};
    for (int i = 0; i < kCells; ++i) EXPECT_EQ(screen_.At(CellX(i), CellY(0)), expected[i]) << i;
    EXPECT_EQ(screen_.At(CellX(1), CellY(1)), c[3]);
    // The cell's rectangle is filled to its edges and no further.
    ASSERT_NE(expected[0], expected[1]);
    EXPECT_EQ(screen_.At(60, 249), expected[1]);
    EXPECT_EQ(screen_.At(59, 249), expected[0]);

    editor_->layers = kLayerSurface | kLayerHeight;  // Surface comes first
    Frame();
    EXPECT_EQ(screen_.At(CellX(0), CellY(0)), kGrey);   // material 15: light sand
    EXPECT_EQ(screen_.At(CellX(1), CellY(1)), kGrey);   // the same 2 x 2 tile
    EXPECT_EQ(screen_.At(CellX(2), CellY(0)), kBlack);  // material 0: dark earth

    editor_->layers = kLayerHeight;
    Frame();
    EXPECT_EQ(screen_.At(CellX(2), CellY(0)), kGreen);  // low byte 31: the ramp's brightest
    EXPECT_EQ(screen_.At(CellX(0), CellY(0)), kBlack);  // 0: its darkest
}

// The slab map is the relief: heights in twelve equal bands between the lowest and the highest
// painted cell, whatever flag bits the height words carry (the flatness flags alternate along x
// and once painted the map as vertical stripes).
TEST_F(EditorTest, TheSlabPainterHandsOutRunsOfOneColourWithinTheRectangle) {
    // Row 0: heights 0 0 1100 1100 with flatness flags set on alternate cells; row 1: 2200 3300
    // 3300 2200; rows 2 and 3: 0.
    const int rows[2][4] = {{0xC000, 0x8000, 0xC000 | 1100, 1100}, {2200, 3300, 3300, 2200}};
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < kCells; ++i) heights_[size_t(128 * k + i)] = uint16_t(rows[k][i]);
    int table[kSlabMapColours];
    for (int c = 0; c < kSlabMapColours; ++c) table[c] = 100 + c;
    struct Run {
        float x0, z0, x1, z1;
        int colour;
    };
    std::vector<Run> runs;
    auto record = [](void* context, float x0, float z0, float x1, float z1, int colour) {
        static_cast<std::vector<Run>*>(context)->push_back({x0, z0, x1, z1, colour});
    };
    const float rect[4] = {0.0f, 0.0f, 19.0f, 40.0f};  // rows 0..3, columns 0 and 1
    Terrain_DrawSlabMap(rect, table, record, &runs);
    // In the rectangle the heights run from 0 to 3300: 0 is the lowest slab (table entry 4),
    // 2200 the eighth (entry 9), 3300 the highest (entry 3).
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].colour, 104);
    EXPECT_FLOAT_EQ(runs[0].x0, 0.0f);
    EXPECT_FLOAT_EQ(runs[0].x1, 20.0f);
    EXPECT_FLOAT_EQ(runs[0].z0, 0.0f);
    EXPECT_FLOAT_EQ(runs[0].z1, 10.0f);
    EXPECT_EQ(runs[1].colour, 109);
    EXPECT_FLOAT_EQ(runs[1].x1, 10.0f);
    EXPECT_EQ(runs[2].colour, 103);
    EXPECT_FLOAT_EQ(runs[2].x0, 10.0f);
    EXPECT_FLOAT_EQ(runs[2].z0, 10.0f);
    EXPECT_EQ(runs[3].colour, 104);  // rows 2 and 3: the lowest slab, one run each
    EXPECT_FLOAT_EQ(runs[4].z1, 40.0f);
    // Nothing outside the map's cells, and nothing for an empty rectangle.
    runs.clear();
    const float outside[4] = {-100.0f, -100.0f, -1.0f, 500.0f};
    Terrain_DrawSlabMap(outside, table, record, &runs);
    EXPECT_TRUE(runs.empty());
}

TEST_F(EditorTest, CellTypeLayerShowsTheMovementClass) {
    HandField::Install(kCells, kCells, 1000);
    HandField::Raise(2, 2, 2, 2, 3000);  // a spike: the cells around vertex (2, 2) are blocked
    PathGrid_Build();
    editor_->layers = kLayerCellType;
    Frame();
    const int blocked = Palette_FindNearest(0.8f, 0.8f, 0.6f);  // the last entry: class 12
    EXPECT_EQ(screen_.At(CellX(1), CellY(1)), blocked);
    EXPECT_EQ(screen_.At(CellX(2), CellY(2)), blocked);
    EXPECT_EQ(screen_.At(CellX(0), CellY(0)), kBlack);  // open ground, class 0
    EXPECT_EQ(screen_.At(CellX(3), CellY(0)), kBlack);
}

TEST_F(EditorTest, GoalsPrioritiesAndPathsLayers) {
    // Without a computer team's map there is nothing to draw but the notice.
    editor_->layers = kLayerGoals;
    Frame();
    EXPECT_EQ(DebugText_LastLine(), "No Goals");
    EXPECT_EQ(screen_.At(CellX(1), CellY(1)), kBlack);
    editor_->layers = kLayerPriorities;
    Frame();
    EXPECT_EQ(DebugText_LastLine(), "No Priorities");

    auto* path = new AiPath("road", 0);
    path->points = {Vector2D{5.0f, 5.0f}, Vector2D{35.0f, 5.0f}};
    editor_->layers = kLayerPaths;
    Frame();
    // (5, 5) is pixel (30, 220), (35, 5) pixel (210, 220): a line with a 7 x 7 box at each end.
    EXPECT_EQ(screen_.At(120, 220), kWhite);
    EXPECT_EQ(screen_.At(27, 217), kWhite);
    EXPECT_EQ(screen_.At(33, 223), kWhite);
    EXPECT_EQ(screen_.At(213, 217), kWhite);
    EXPECT_EQ(screen_.At(30, 217), kWhite);
    EXPECT_EQ(screen_.At(120, 221), kBlack);
}

// ---- pages --------------------------------------------------------------------------------

TEST_F(EditorTest, DigitsOpenPagesAndPagesAct) {
    struct Case {
        int open;  // digit that opens
        int page;
    };
    // Digit 3 opens the pause switch (page 4) and digit 4 the resources (page 3).
    const Case opens[] = {{1, kPageEditMode}, {2, kPageDrawMode}, {3, kPagePause}, {4, kPageResources},
                          {5, kPageNewObject}, {6, kPageBuildTeam}, {7, kPageNone}, {0, kPageNone}};
    for (const Case& c : opens) {
        SCOPED_TRACE(c.open);
        Frame(Digit(c.open));
        EXPECT_EQ(editor_->page, c.page);
        EditInput tab;
        tab.tab = true;
        Frame(tab);
        EXPECT_EQ(editor_->page, kPageNone);
    }

    struct Act {
        int open, digit;
        int pageAfter;
        const char* name;
    };
    const Act acts[] = {{1, 3, kPageNone, "edit mode: 3 asks for Edit Task"},
                        {2, 6, kPageNone, "draw mode: 6 toggles Height"},
                        {3, 1, kPageNone, "pause: on"},
                        {6, 4, kPageNone, "build team 4"},
                        {6, 0, kPageNone, "build team neutral"},
                        {4, 1, kPageResources, "resources stay open"}};
    for (const Act& a : acts) {
        SCOPED_TRACE(a.name);
        Frame(Digit(a.open));
        Frame(Digit(a.digit));
        EXPECT_EQ(editor_->page, a.pageAfter);
    }
    EXPECT_EQ(editor_->requestedMode, -1);  // applied at the start of the next frame
    EXPECT_EQ(editor_->mode, kModeEditTask);
    EXPECT_EQ(editor_->layers, kLayerSlabs | kLayerHeight);
    EXPECT_EQ(Bytes_U32(PlayerDef_Record() + kPlayerDefFlags) & 1u, 1u);
    EXPECT_EQ(editor_->buildTeam, 0);
    Frame(Digit(9));
    EXPECT_EQ(editor_->page, kPageResources) << "9 means nothing on the resources page";

    // Pause off, build team default.
    EditInput tab;
    tab.tab = true;
    Frame(tab);
    Frame(Digit(3));
    Frame(Digit(2));
    EXPECT_EQ(Bytes_U32(PlayerDef_Record() + kPlayerDefFlags) & 1u, 0u);
    Frame(Digit(6));
    Frame(Digit(9));
    EXPECT_EQ(editor_->buildTeam, -1);
}

TEST_F(EditorTest, ResourcesStepByOneOrTenWithinTheCapacity) {
    TeamRecord* american = TeamRecord::Get(1);
    TeamRecord* soviet = TeamRecord::Get(2);
    ASSERT_TRUE(american && soviet);
    american->AddMaxScrap(25 - american->GetMaxScrap());
    american->AddScrap(-american->GetScrap());
    soviet->AddMaxPilots(12 - soviet->GetMaxPilots());
    soviet->AddPilots(5 - soviet->GetPilots());
    Frame(Digit(4));
    struct Step {
        int digit;
        bool fast;
        int32_t scrap, pilots;  // American scrap, Soviet pilots after the step
    };
    const Step steps[] = {{1, false, 1, 5}, {1, true, 11, 5}, {1, true, 21, 5}, {1, true, 25, 5},
                          {2, false, 24, 5}, {2, true, 14, 5}, {7, false, 14, 6}, {7, true, 14, 12},
                          {8, true, 14, 2}, {8, true, 14, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.digit << (s.fast ? " fast" : ""));
        EditInput in = Digit(s.digit);
        in.fast = s.fast;
        Frame(in);
        EXPECT_EQ(american->GetScrap(), s.scrap);
        EXPECT_EQ(soviet->GetPilots(), s.pilots);
    }
    EXPECT_EQ(editor_->page, kPageResources);
}

TEST_F(EditorTest, NewObjectPageBuildsAtTheCursorOnTheChosenTeam) {
    Slope();
    GameObjectClass& tank = NewClass();
    GameObjectClass& scout = NewClass();
    BuildMenuRecord* menus = CommandMenu_Instance().buildMenus;
    const BuildMenuRecord saved = menus[2];
    std::strcpy(menus[2].name, "Tanks");
    menus[2].team = 2;
    std::fill(std::begin(menus[2].classes), std::end(menus[2].classes), nullptr);
    menus[2].classes[0] = &tank;
    menus[2].classes[9] = &scout;

    Frame(Digit(5));
    Frame(Digit(3));  // the third category
    EXPECT_EQ(editor_->category, 2);
    EditInput in = Digit(1);
    in.cursorX = 180;  // world (30, 10)
    in.cursorY = 190;
    Frame(in);
    in.digit[1] = false;
    in.digit[0] = true;  // the tenth class
    Frame(in);
    const std::vector<GameObject*> tanks = ObjectsOf(tank);
    ASSERT_EQ(tanks.size(), 1u);
    ASSERT_EQ(ObjectsOf(scout).size(), 1u);
    const Vector at = tanks[0]->GetPosition();
    EXPECT_FLOAT_EQ(at.x, 30.0f);
    EXPECT_FLOAT_EQ(at.z, 10.0f);
    EXPECT_FLOAT_EQ(at.y, 25.0f);  // the terrain there
    EXPECT_EQ(BuiltTeam(tanks[0]), 2) << "the default team is the category's";

    EditInput tab;
    tab.tab = true;
    Frame(tab);
    EXPECT_EQ(editor_->category, -1);
    EXPECT_EQ(editor_->page, kPageNewObject) << "Tab goes back to the categories";
    Frame(tab);
    Frame(Digit(6));
    Frame(Digit(5));
    Frame(Digit(5));
    Frame(Digit(3));
    in.digit[0] = false;
    in.digit[1] = true;
    Frame(in);
    const std::vector<GameObject*> both = ObjectsOf(tank);
    ASSERT_EQ(both.size(), 2u);
    GameObject* second = both[0] == tanks[0] ? both[1] : both[0];
    EXPECT_EQ(BuiltTeam(second), 5) << "a chosen build team wins";
    menus[2] = saved;
}

// ---- Find Path ----------------------------------------------------------------------------

TEST_F(EditorTest, FindPathPlansFromAToBAndShowsTheTime) {
    Plat_SetClockSource(&kReadTicks);
    Frame(ClickWorld(5.0f, 5.0f));
    EXPECT_FLOAT_EQ(editor_->pointA[0], 5.0f);
    EXPECT_EQ(editor_->planned, nullptr);
    // A's 7 x 7 outline.
    EXPECT_EQ(screen_.At(27, 217), kYellow);
    Frame(ClickWorld(35.0f, 25.0f));
    ASSERT_NE(editor_->planned, nullptr);
    ASSERT_GE(editor_->planned->PointCount(), 2);
    EXPECT_NEAR(editor_->planned->points.front().x, 5.0f, 0.5f);
    EXPECT_NEAR(editor_->planned->points.back().z, 25.0f, 0.5f);
    EXPECT_GE(editor_->planMilliseconds, 7) << "the clock moved on while it planned";
    EXPECT_EQ(editor_->pointA[0], kPointUnset);
    EXPECT_EQ(editor_->pointB[0], kPointUnset);
    Frame();
    // "time: 7" at the last point (210, 100), in the highlight colour.
    EXPECT_EQ(screen_.At(210, 100), kYellow);
    // A new plan replaces the old one; leaving the mode drops it.
    const size_t paths = AiPaths().size();
    Frame(ClickWorld(5.0f, 5.0f));
    Frame(ClickWorld(15.0f, 5.0f));
    EXPECT_EQ(AiPaths().size(), paths);
    ChooseMode(kModeEditObjects);
    EXPECT_EQ(editor_->planned, nullptr);
    EXPECT_EQ(AiPaths().size(), paths - 1);
}

// ---- Edit Path ----------------------------------------------------------------------------

TEST_F(EditorTest, EditPathMakesNamedPathsAndClosesLoops) {
    ChooseMode(kModeEditPath);
    Frame(ClickWorld(5.0f, 15.0f));
    ASSERT_NE(editor_->edited, nullptr);
    AiPath* path = editor_->edited;
    EXPECT_EQ(path->label, "path_1");
    EXPECT_GE(path->points.capacity(), 200u);
    EXPECT_EQ(AiPath_Find("path_1"), path);
    Frame(ClickWorld(35.0f, 15.0f));
    Frame(ClickWorld(35.0f, 35.0f));
    ASSERT_EQ(path->PointCount(), 3);
    EXPECT_EQ(editor_->selectedPoint, 2);

    // The middle point within 3 pixels selects it; the first point then only selects too.
    int sx = 0, sy = 0;
    editor_->WorldToScreen(35.0f, 15.0f, &sx, &sy);
    Frame(ClickAt(sx + 3, sy - 3));
    EXPECT_EQ(editor_->selectedPoint, 1);
    Frame(ClickWorld(5.0f, 15.0f));
    EXPECT_EQ(editor_->selectedPoint, 0);
    EXPECT_EQ(path->PointCount(), 3);
    EXPECT_EQ(editor_->edited, path);

    // Dragging moves the selected point.
    EditInput drag;
    drag.held = true;
    editor_->WorldToScreen(10.0f, 20.0f, &drag.cursorX, &drag.cursorY);
    Frame(drag);
    EXPECT_NEAR(path->points[0].x, 10.0f, 0.2f);
    EXPECT_NEAR(path->points[0].z, 20.0f, 0.2f);

    // With the last point selected, the first point closes the loop and ends editing.
    Frame(ClickWorld(35.0f, 35.0f));
    EXPECT_EQ(editor_->selectedPoint, 2);
    Frame(ClickWorld(10.0f, 20.0f));
    EXPECT_EQ(editor_->edited, nullptr);
    ASSERT_EQ(path->PointCount(), 4);
    EXPECT_FLOAT_EQ(path->points[3].x, path->points[0].x);
    EXPECT_FLOAT_EQ(path->points[3].z, path->points[0].z);

    // A click near a point of a named path edits that path again; elsewhere a new one begins.
    Frame(ClickWorld(35.0f, 15.0f));
    EXPECT_EQ(editor_->edited, path);
    EXPECT_EQ(editor_->selectedPoint, 1);
    EditInput second;
    second.secondClick = true;
    Frame(second);
    EXPECT_EQ(editor_->edited, nullptr);
    Frame(ClickWorld(20.0f, 30.0f));
    ASSERT_NE(editor_->edited, nullptr);
    EXPECT_EQ(editor_->edited->label, "path_2");
}

TEST_F(EditorTest, DeleteTakesPointsOffAndALastPointTakesThePathAndItsArea) {
    ChooseMode(kModeEditPath);
    Frame(ClickWorld(5.0f, 15.0f));
    Frame(ClickWorld(25.0f, 15.0f));
    AiPath* path = editor_->edited;
    new AOI(path, 2, true, true, 5, 30);
    // A click in the panel at the bottom opens the path's options (cancelled here): no point.
    Frame(ClickAt(150, 230));
    EXPECT_EQ(path->PointCount(), 2);
    EditInput del;
    del.del = true;
    Frame(del);
    EXPECT_EQ(path->PointCount(), 1);
    EXPECT_EQ(editor_->selectedPoint, 0);
    ASSERT_NE(AOI_FindByOwner(path), nullptr);
    Frame(del);
    EXPECT_EQ(AiPath_Find("path_1"), nullptr);
    EXPECT_TRUE(AOIs().empty());
    EXPECT_EQ(editor_->edited, nullptr);
    Frame(del);  // nothing left to delete
}

TEST_F(EditorTest, DeletingAPathAUnitFollowsLeavesNoHolderOfIt) {
    // A unit ordered along the path, with a process going along it, and the editor's own
    // target path: after the delete nothing reads it (the sanitizers watch).
    AiMission* mission = AiMission_CreateByName("sample");
    ASSERT_NE(mission, nullptr);
    ChooseMode(kModeEditPath);
    Frame(ClickWorld(5.0f, 15.0f));
    AiPath* path = editor_->edited;
    GameObject* unit = Put(1, Vector{20.0f, 0.0f, 20.0f}, 1.0f, 1, "ProbeProcess");
    AiMission::CreateObjectProcess(mission, unit);
    ASSERT_NE(unit->aiProcess, nullptr);
    AiCmdInfo order{};
    order.priority = 1;
    order.what = 3;
    order.where = path;
    unit->SetNextCmdInfo(order);
    unit->AcceptCommand();
    unit->SetNextCmdInfo(order);
    editor_->targetPath = path;
    EditInput del;
    del.del = true;
    Frame(del);
    EXPECT_TRUE(AiPaths().empty());
    EXPECT_EQ(unit->curCmd.where, nullptr);
    EXPECT_EQ(unit->nextCmd.where, nullptr);
    EXPECT_EQ(unit->curCmd.what, 3) << "the order itself stays";
    EXPECT_EQ(editor_->targetPath, nullptr);
    unit->AcceptCommand();
    unit->ClearCommand();
}

TEST_F(EditorTest, AUnitProcessAlongTheDeletedPathIsMadeAfresh) {
    AiMission* mission = AiMission_CreateByName("sample");
    ASSERT_NE(mission, nullptr);
    auto* path = new AiPath("route", 0);
    path->points = {Vector2D{5.0f, 5.0f}};
    Factory_Register(&g_routeEntry);
    GameObject* unit = Put(1, Vector{20.0f, 0.0f, 20.0f}, 1.0f, 1, "RouteProcess");
    auto* process = new RouteProcess(mission, unit);
    process->where = path;
    ASSERT_EQ(unit->aiProcess, process);
    const int oldSerial = process->serial;  // the process is freed below
    AiPath_DeleteHeld(path);
    EXPECT_TRUE(AiPaths().empty());
    ASSERT_NE(unit->aiProcess, nullptr);
    auto* fresh = dynamic_cast<RouteProcess*>(unit->aiProcess);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->serial, oldSerial) << "a process made afresh, not the old one kept";
    EXPECT_EQ(fresh->where, nullptr);
}

// ---- Edit Task ----------------------------------------------------------------------------

TEST_F(EditorTest, EditTaskOrdersTheSubjectWithAPriorityOneRecord) {
    GameObject* unit = Put(1, Vector{10.0f, 0.0f, 10.0f}, 1.0f);
    GameObject* other = Put(1, Vector{30.0f, 0.0f, 20.0f}, 1.0f);
    ChooseMode(kModeEditTask);
    Frame(ClickWorld(10.0f, 10.0f));
    EXPECT_EQ(editor_->subject, unit->GetObjHandle());

    struct Case {
        const char* name;
        int32_t command;
        bool targetObject;
        int32_t given;
    };
    const Case cases[] = {{"follow a position becomes go", 5, false, 3},
                          {"attack a position becomes go", 4, false, 3},
                          {"follow an object stays", 5, true, 5},
                          {"patrol a position stays", 22, false, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor_->command = c.command;
        Frame(c.targetObject ? ClickWorld(30.0f, 20.0f) : ClickWorld(35.0f, 5.0f));
        EditInput go;
        go.secondClick = true;
        Frame(go);
        EXPECT_EQ(unit->nextCmd.what, c.given);
        EXPECT_EQ(unit->nextCmd.priority, 1);
        EXPECT_EQ(unit->nextCmd.who, c.targetObject ? other->GetObjHandle() : 0u);
        ASSERT_NE(unit->nextCmd.where, nullptr);
        EXPECT_FALSE(unit->nextCmd.where->HasLabel());
        ASSERT_EQ(unit->nextCmd.where->PointCount(), 2);
        EXPECT_FLOAT_EQ(unit->nextCmd.where->points[0].x, 10.0f);
        EXPECT_NEAR(unit->nextCmd.where->points[1].x, c.targetObject ? 30.0f : 35.0f, 0.2f);
        EXPECT_EQ(editor_->command, 0);
        EXPECT_EQ(editor_->targetPos[1], -1.0f);
    }

    // A named path near the click is the target, given as it is.
    auto* road = new AiPath("road", 0);
    road->points = {Vector2D{35.0f, 35.0f}, Vector2D{35.0f, 15.0f}};
    editor_->command = 3;
    Frame(ClickWorld(35.0f, 15.0f));
    EXPECT_EQ(editor_->targetPath, road);
    EditInput go;
    go.secondClick = true;
    Frame(go);
    EXPECT_EQ(unit->nextCmd.where, road);
    unit->SetCommand(0);
    EXPECT_EQ(AiPath_Find("road"), road) << "a named path outlives the order";
}

TEST_F(EditorTest, DeleteGivesTheSubjectANewProcessAndKeepsASelectOrder) {
    AiMission* mission = AiMission_CreateByName("sample");
    ASSERT_NE(mission, nullptr);
    GameObject* unit = Put(1, Vector{10.0f, 0.0f, 10.0f}, 1.0f, 1, "ProbeProcess");
    GameObject* other = Put(1, Vector{30.0f, 0.0f, 30.0f}, 1.0f);
    AiMission::CreateObjectProcess(mission, unit);
    sObject* old = unit->aiProcess;
    ASSERT_NE(old, nullptr);
    // A current select order on the other unit (code 1 never passes through the pending one).
    unit->curCmd.priority = 1;
    unit->curCmd.what = 1;
    unit->curCmd.who = other->GetObjHandle();
    ChooseMode(kModeEditTask);
    Frame(ClickWorld(10.0f, 10.0f));
    EditInput del;
    del.del = true;
    Frame(del);
    ASSERT_EQ(ProbeProcess::Deleted().size(), 1u);
    EXPECT_EQ(ProbeProcess::Deleted()[0], old);
    ASSERT_NE(unit->aiProcess, nullptr);
    EXPECT_NE(dynamic_cast<ProbeProcess*>(unit->aiProcess), nullptr);
    EXPECT_EQ(unit->curCmd.what, 0);
    EXPECT_EQ(unit->nextCmd.what, 1) << "the select order comes again as the next";
    EXPECT_EQ(unit->nextCmd.who, other->GetObjHandle());
}

// ---- picking and objects ------------------------------------------------------------------

TEST_F(EditorTest, PickingTakesTheNearestBoxCentreAndTheFirstOnATie) {
    GameObject* big = Put(1, Vector{20.0f, 0.0f, 20.0f}, 5.0f);
    GameObject* small = Put(1, Vector{24.0f, 0.0f, 20.0f}, 2.0f);
    int sx = 0, sy = 0;
    editor_->WorldToScreen(23.0f, 20.0f, &sx, &sy);  // in both boxes, nearer the small one
    EXPECT_EQ(editor_->PickObject(sx, sy), small);
    editor_->WorldToScreen(21.0f, 20.0f, &sx, &sy);  // only in the big one
    EXPECT_EQ(editor_->PickObject(sx, sy), big);
    // A twin over the big one: equally near, the first found wins.
    Put(1, Vector{20.0f, 0.0f, 20.0f}, 5.0f);
    EXPECT_EQ(editor_->PickObject(sx, sy), big);
    EXPECT_EQ(editor_->PickObject(2, 2), nullptr);
    // The box's edge counts: the big box spans 15..25 m, pixels 90..150.
    editor_->WorldToScreen(15.0f, 20.0f, &sx, &sy);
    EXPECT_EQ(editor_->PickObject(sx, sy), big);
    EXPECT_EQ(editor_->PickObject(sx - 1, sy), nullptr);
}

TEST_F(EditorTest, DraggingObjectsSetsHeightsAndTheTerrainMark) {
    Slope();
    GameObject* craft = Put(1, Vector{10.0f, 0.0f, 10.0f}, 1.0f);
    GameObject* building = Put(2, Vector{30.0f, 0.0f, 30.0f}, 1.0f);
    GameObject* thing = Put(3, Vector{10.0f, 0.0f, 30.0f}, 1.0f);
    ChooseMode(kModeEditObjects);
    struct Case {
        GameObject* object;
        Vector from;
        float x, z;
        float y;  // the terrain is x / 2 + z
        bool terrainMark;
    };
    const Case cases[] = {
        {craft, {10, 0, 10}, 20.0f, 20.0f, 12.5f + 25.0f + 10.0f, false},  // highest at (x+5, z+5), plus 10
        {thing, {10, 0, 30}, 20.0f, 10.0f, 20.0f, false},                 // on the ground
        {building, {30, 0, 30}, 30.0f, 20.0f, 35.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object->objClass->category);
        TerrainModified = 0;
        Frame(ClickWorld(c.from.x, c.from.z));
        EXPECT_EQ(editor_->selected, c.object->GetObjHandle());
        EditInput drag;
        drag.held = true;
        // Cursor pixels land on whole multiples of 1/6 m: pick points that are exact.
        editor_->WorldToScreen(c.x, c.z, &drag.cursorX, &drag.cursorY);
        Frame(drag);
        const Vector p = c.object->GetPosition();
        EXPECT_NEAR(p.x, c.x, 0.01f);
        EXPECT_NEAR(p.z, c.z, 0.01f);
        EXPECT_NEAR(p.y, c.y, 0.01f);
        EXPECT_EQ(TerrainModified != 0, c.terrainMark);
    }
}

TEST_F(EditorTest, DeletingTheSelectionLetsGoOfIt) {
    GameObject* craft = Put(1, Vector{10.0f, 0.0f, 10.0f}, 1.0f);
    const uint32_t handle = craft->GetObjHandle();
    ChooseMode(kModeEditObjects);
    Frame(ClickWorld(10.0f, 10.0f));
    editor_->subject = handle;
    EditInput del;
    del.del = true;
    Frame(del);
    EXPECT_EQ(editor_->selected, 0u);
    EXPECT_EQ(editor_->subject, 0u);
    EXPECT_EQ(GameObject::FromHandle(handle), nullptr);
    Frame(del);  // nothing selected: nothing happens
    Frame(ClickWorld(10.0f, 10.0f));
    EXPECT_EQ(editor_->selected, 0u);
}

TEST_F(EditorTest, LabelsAndDebugText) {
    EXPECT_EQ(MissionEditor_ObjectLabel(nullptr), "NULL");
    GameObject* o = Put(1, Vector{10.0f, 0.0f, 10.0f}, 1.0f);
    EXPECT_EQ(MissionEditor_ObjectLabel(o), "label(NULL) odf(thing)");
    o->SetLabel("alpha");
    EXPECT_EQ(MissionEditor_ObjectLabel(o), "alpha");

    DebugText_SetCursor(5, 100);
    MissionEditor_ObjectDebugText(nullptr);
    EXPECT_EQ(DebugText_LastLine(), "Empty");
    MissionEditor_ObjectDebugText(o);
    EXPECT_EQ(DebugText_LastLine(), "obj->flags(0x" + [&] {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", unsigned(o->entity->flags));
        return std::string(hex);
    }() + ") curHealth(" + std::to_string(int(o->curHealth)) + ")");
    // "Empty" and four lines of the object, each 2 pixels below the last.
    EXPECT_EQ(Hud_Context().textY, 100 + 5 * (kFontHeight + 2));
}

// ---- the editor in the game -----------------------------------------------------------------

TEST(MissionEditorSwitches, TheViewAndTheEditorSwitchNeedEditAndTheEditor) {
    MissionEditor_InstallSeam();
    MissionEditor* editor = MissionEditor_Make();
    ASSERT_EQ(MissionEditor_Instance(), editor);
    CmdLine_Globals().editor = false;
    EXPECT_FALSE(Camera_TwoDViewAvailable());
    EXPECT_FALSE(Editors_IsOn());
    CmdLine_Globals().editor = true;
    EXPECT_TRUE(Camera_TwoDViewAvailable());
    EXPECT_TRUE(Editors_IsOn());

    // Leaving (the end of a mission) lets go of everything the editor holds.
    auto* planned = new AiPath(nullptr, 0);
    auto* named = new AiPath("kept", 0);
    editor->planned = planned;
    editor->edited = named;
    editor->selectedPoint = 0;
    editor->subject = 7;
    editor->page = kPagePause;
    Editors_Leave();
    EXPECT_EQ(editor->planned, nullptr);
    EXPECT_EQ(AiPaths().size(), 1u) << "the planned path is freed, the map's stays";
    EXPECT_EQ(editor->edited, nullptr);
    EXPECT_EQ(editor->subject, 0u);
    EXPECT_EQ(editor->page, kPageNone);
    delete named;
}
