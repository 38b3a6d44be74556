// The map panel: its scale and placement, the terrain image, the dots and the links to the
// command menu's rows, the growl, and the bitmap files, over a small hand-made terrain behind
// the map's services.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Objkr/entity.h"
#include "core/inputsinks.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/teamrecord.h"
#include "interface/combathud.h"
#include "interface/commandcursor.h"
#include "interface/commandmenu.h"
#include "interface/hud_fixture.h"
#include "interface/hudcolors.h"
#include "interface/mappanel.h"
#include "render/graphicbuffer.h"
#include "render/sprite.h"
#include "render/palette.h"
#include "render/view.h"
#include "support/world_reset.h"

namespace {

class Unit : public GameObject {
public:
    using GameObject::GameObject;
    void BuildCommandList() override {}
};
class UnitClass : public GameObjectClass {
public:
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<Unit>(entity, this); }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

// A terrain of cells (nx x nz) of 10 metres; cell colour entry x + 2z, shade from the table.
struct Land {
    int nx = 2, nz = 2;
    float bounds[4] = {0, 0, 20, 20};
    uint8_t shades[4][4] = {{0, 8, 16, 24}, {40, 80, 120, 160}, {200, 248, 255, 0}, {0, 0, 0, 0}};
    uint8_t palette[768] = {};
    int sprites = 10;
    std::vector<std::pair<int, int>> appended;
    bool radarShown = false, click = false;
    std::string dir, mission = "base.qmn";
};
Land* g_land = nullptr;

struct Drawn {
    std::vector<std::string> sounds;
    GameObject* player = nullptr;  // the user's
    std::vector<GameObject*> objects;
    float now = 100.0f;  // the game time
};
Drawn* g_drawn = nullptr;

// The map's icons and cursor come from the sample art.
class MapPanelTest : public HudArtTest {
protected:
    void SetUp() override {
        ResetWorldForTest();
        HudArtTest::SetUp();
        ASSERT_TRUE(InstallArt(false));
        HudWorld_Begin();
        land_ = Land{};
        // A grey palette: entry i is (i, i, i).
        for (int i = 0; i < 256; ++i) land_.palette[i * 3] = land_.palette[i * 3 + 1] = land_.palette[i * 3 + 2] = uint8_t(i);
        g_land = &land_;
        drawn_ = Drawn{};
        g_drawn = &drawn_;
        Palette_SetFloatColors(land_.palette);
        HudColors_Init();
        Graphic_InitBuffer(&screen_, 640, 480, nullptr, 0);
        View_Init(&view_, &screen_, 1.3962634f, 1.0f, 5000.0f, 1.0f);
        Hud_Context().buffer = &screen_;
        Hud_Context().view = &view_;
        InputSinks_Clear();
        HudWorld_SetClock(drawn_.now);
        unit_.category = kCategoryCraft;
        Install();
        CommandMenu_Instance().Init();
        map().Init();
    }
    void TearDown() override {
        map().End();
        HudWorld_End(GameObject_List(), roots_, &screen_);
        g_land = nullptr;
        g_drawn = nullptr;
        CommandCursor_Reset();
        MapPanel_Reset();
        Sprite_FreeTable();
        HudArtTest::TearDown();
    }
    static MapPanel& map() { return MapPanel_Instance(); }

    static void Install() {
        MapPanelServices& m = MapPanel_Services();
        m.bounds = [](float out[4]) { std::memcpy(out, g_land->bounds, sizeof g_land->bounds); };
        m.cellBounds = [](int out[4]) { out[0] = 0, out[1] = 0, out[2] = g_land->nx, out[3] = g_land->nz; };
        m.cellSize = [] { return 10.0f; };
        m.colourEntry = [](int e, uint8_t out[3]) { out[0] = out[1] = out[2] = uint8_t(std::min(255, 40 * (e + 1))); };
        m.cellColour = [](int x, int z) { return x + 2 * z; };
        m.cellShade = [](int x, int z) { return g_land->shades[z & 3][x & 3]; };
        m.cellTexel = [](int, int, float, float) { return -1; };
        m.palette = []() -> const uint8_t* { return g_land->palette; };
        m.spriteCount = [] { return g_land->sprites; };
        m.appendSprite = [](const uint8_t*, int w, int h) {
            g_land->appended.push_back({w, h});
            return 999;
        };
        m.radarShown = [] { return g_land->radarShown; };
        m.cursorClick = [] { return g_land->click; };
        m.outputDir = [] { return g_land->dir; };
        m.missionName = [] { return g_land->mission; };
        Seam_Audio().soundPlay = [](const char* name, Entity*, uint32_t, int) -> void* {
            g_drawn->sounds.push_back(name);
            return nullptr;
        };
    }

    // A unit with a brain of its own; the player's craft is the user's object.
    GameObject* Make(int32_t team, float x, float z, int32_t slot = -1, bool user = false) {
        Entity* e = Entity_New(nullptr);
        Entity_SetName(e, "unit");
        e->local = Matrix{};
        e->local.right = {1, 0, 0}, e->local.up = {0, 1, 0}, e->local.front = {0, 0, 1};
        e->local.posit = DVector{x, 0, z};
        if (user) e->flags |= kEntityUser | uint32_t(team) << kEntityTeamShift;
        Entities_Add(e, 0, nullptr, nullptr);
        roots_.push_back(e);
        GameObject* u = GameObject_New<Unit>(e, &unit_);
        u->SetTeam(team);
        u->teamSlot = slot;
        u->pos = Vector{x, 0, z};
        u->healthRatio = 1.0f;
        if (!user) u->SetAiProcess(new UnitBrain);
        drawn_.objects.push_back(u);
        return u;
    }
    GameObject* Player(float x, float z) { return Make(1, x, z, -1, true); }
    // The screen's pixel, and the screen cleared for the next draw.
    int Ink(int x, int y) const { return screen_.pixels[size_t(y) * screen_.width + x]; }
    void Wipe() { Graphic_Clear(&screen_, 0); }
    // The name of the row icon the screen shows on the point in the colour (any state's colour
    // for -1), as the map places icons; empty for none.
    std::string IconAt(int x, int y, int colour = -1) const {
        static const char* const kIcons[] = {"circ_O", "circ_D", "circ_U", "circ_B", "circ_R", "circ_F", "circ_A",
                                             "circ_C", "circ_1", "circ_2", "circ_3", "circ_4", "circ_5", "circ_6",
                                             "circ_7", "circ_8", "circ_9", "circ_0"};
        std::vector<int> colours;
        if (colour >= 0) colours.push_back(colour);
        else colours.assign(std::begin(map().stateColours), std::end(map().stateColours));
        for (const char* icon : kIcons)
            for (int c : colours)
                if (HudSprite_Shows(&screen_, Sprite_Find(icon), x, y, 0x250005, c)) return icon;
        return "";
    }
    bool Blank() const {
        for (int i = 0; i < screen_.width * screen_.height; ++i)
            if (screen_.pixels[i]) return false;
        return true;
    }

    void Bounds(std::array<float, 4> b) { std::copy(b.begin(), b.end(), land_.bounds); }

    GraphicBuffer screen_{};
    RenderView view_{};
    Land land_;
    Drawn drawn_;
    UnitClass unit_;
    std::vector<Entity*> roots_;
};

// ---- placement -----------------------------------------------------------------------------------

TEST_F(MapPanelTest, TheScaleFitsTheLongerSideIntoOneHundredTwentyEightPixels) {
    struct Case {
        float b[4];
        float scale;
    };
    const Case cases[] = {
        {{-512, -512, 512, 512}, 0.125f},
        {{0, 0, 2048, 512}, 0.0625f},
        {{0, 0, 256, 1024}, 0.125f},
        {{5, 5, 5, 5}, 0.0f},  // no extent: no scale, and no division by zero
        {{10, 10, 0, 0}, 0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(MapPanel_ScaleFor(c.b), c.scale) << c.b[2] - c.b[0];
}

TEST_F(MapPanelTest, TheRectangleAndTheOriginFollowTheScreenHeight) {
    Bounds({-512, -512, 512, 512});
    map().Start();
    map().Layout(480);
    EXPECT_EQ(map().mapRect[0], 10);
    EXPECT_EQ(map().mapRect[1], 341);
    EXPECT_EQ(map().mapRect[2], 137);
    EXPECT_EQ(map().mapRect[3], 470);
    // The world's middle lies in the middle of the map.
    int x = 0, y = 0;
    MapPanel_WorldToMap(0, 0, &x, &y);
    EXPECT_EQ(x, 74);
    EXPECT_EQ(y, 406);
    // Far z is up.
    MapPanel_WorldToMap(0, 400, &x, &y);
    EXPECT_EQ(y, 356);
}

TEST_F(MapPanelTest, WorldToMapAndMapToWorldInvertEachOther) {
    Bounds({100, -300, 1380, 980});
    map().Start();
    map().Layout(600);
    for (int px : {10, 57, 137})
        for (int py : {461, 500, 590}) {
            float x = 0, z = 0;
            MapPanel_MapToWorld(px, py, &x, &z);
            int bx = 0, by = 0;
            MapPanel_WorldToMap(x, z, &bx, &by);
            EXPECT_EQ(bx, px);
            EXPECT_EQ(by, py);
        }
}

// ---- the terrain image -----------------------------------------------------------------------------

TEST_F(MapPanelTest, EachPixelIsTheRampOfItsCellsEntryAtItsShade) {
    map().Start();
    ASSERT_EQ(map().imageSprite, 999);
    ASSERT_EQ(land_.appended.size(), 1u);
    EXPECT_EQ(land_.appended[0], std::make_pair(128, 128));
    const uint8_t* pixels = map().image.data() + 8;
    EXPECT_EQ(map().image[0], 128);
    EXPECT_EQ(map().image[4], 128);
    // The 20 x 20 area in a 128 x 128 image: the top rows show the far cells (z = 1).
    struct Case {
        int row, col, cx, cz;
    };
    const Case cases[] = {{0, 0, 0, 1}, {0, 127, 1, 1}, {127, 0, 0, 0}, {127, 127, 1, 0}, {70, 60, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
        const int grey = 40 * (c.cx + 2 * c.cz + 1);
        const int j = land_.shades[c.cz][c.cx] / 8;
        EXPECT_EQ(pixels[c.row * 128 + c.col], (grey * (9 + j) + 8) / 32);
    }
}

TEST_F(MapPanelTest, TheNearestColourKeepsTheFirstOfEqualEntries) {
    const uint8_t palette[] = {10, 10, 10, 50, 50, 50, 30, 30, 30, 50, 50, 50, 30, 30, 30};
    struct Case {
        int count, r, g, b, expected;
    };
    const Case cases[] = {
        {5, 50, 50, 50, 1},  // entries 1 and 3 are equal: the first
        {5, 30, 30, 30, 2},
        {5, 20, 20, 20, 0},  // 0 and 2 equally far: the first
        {5, 255, 0, 0, 1},
        {1, 255, 255, 255, 0},
        {0, 10, 10, 10, -1},  // an empty palette
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapPanel_FindNearestColour(palette, c.count, c.r, c.g, c.b), c.expected) << c.count << " " << c.r;
    // A ramp over an empty palette stores entry 0, never -1.
    uint8_t ramp[32];
    std::memset(ramp, 0x55, sizeof ramp);
    const uint8_t grey[3] = {100, 100, 100};
    MapPanel_BuildRamp(grey, palette, 0, ramp);
    for (uint8_t v : ramp) EXPECT_EQ(v, 0);
}

TEST_F(MapPanelTest, NoImageWithoutAreaOrWithAFullSpriteTable) {
    struct Case {
        float b[4];
        int sprites;
    };
    const Case cases[] = {{{0, 0, 0, 0}, 10}, {{0, 0, 20, 20}, 2047}, {{0, 0, 20, 20}, 2048}};
    for (const Case& c : cases) {
        std::memcpy(land_.bounds, c.b, sizeof c.b);
        land_.sprites = c.sprites;
        land_.appended.clear();
        map().Start();
        EXPECT_EQ(map().imageSprite, 0);
        EXPECT_TRUE(land_.appended.empty());
    }
    // The map still draws its frame and dots, without the image.
    drawn_.player = Player(10, 10);
    Wipe();
    map().Draw();
    int px = 0, py = 0;
    MapPanel_WorldToMap(10, 10, &px, &py);
    EXPECT_NE(Ink(px, py), 0) << "the craft's dot";
    EXPECT_EQ(Ink(map().mapRect[0], map().mapRect[1]), 0) << "no image in the frame";
    EXPECT_EQ(IconAt(px, py), "");
}

// ---- icons and the growl ----------------------------------------------------------------------------

TEST_F(MapPanelTest, SlotsAndRowsShowTheirIcons) {
    struct Case {
        int slot;
        const char* name;
    };
    const Case slots[] = {{1, "circ_R"}, {2, "circ_F"}, {4, "circ_C"}, {5, "circ_O"}, {14, "circ_O"},
                          {24, "circ_D"}, {35, "circ_B"}, {44, "circ_B"}, {45, nullptr}, {0, nullptr}, {-1, nullptr}};
    for (const Case& c : slots) {
        const char* got = MapPanel_RangeSpriteName(MapPanel_RangeRow(c.slot));
        if (c.name) EXPECT_STREQ(got, c.name) << c.slot;
        else EXPECT_EQ(got, nullptr) << c.slot;
    }
    EXPECT_STREQ(MapPanel_DigitSpriteName(0), "circ_1");
    EXPECT_STREQ(MapPanel_DigitSpriteName(8), "circ_9");
    EXPECT_STREQ(MapPanel_DigitSpriteName(9), "circ_0");
    EXPECT_EQ(MapPanel_DigitSpriteName(10), nullptr);
}

TEST_F(MapPanelTest, ASecondGrowlWaitsASecondAfterTheLastHit) {
    float next = -1e30f;
    struct Step {
        float hit;
        bool sounds;
        float next;
    };
    const Step steps[] = {
        {-1e30f, false, -1e30f},  // never hit
        {10.0f, true, 11.0f},
        {10.5f, false, 11.0f},
        {10.999f, false, 11.0f},
        {11.0f, true, 12.0f},
        {20.0f, true, 21.0f},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(MapPanel_GrowlDue(s.hit, &next), s.sounds) << s.hit;
        EXPECT_EQ(next, s.next) << s.hit;
    }
}

TEST_F(MapPanelTest, AHitOwnUnitGrowlsOnceOnTheMap) {
    map().Start();
    drawn_.player = Player(10, 10);
    GameObject* unit = Make(1, 5, 5, 5);
    unit->lastHitTime = 99.5f;
    map().Draw();
    map().Draw();
    ASSERT_EQ(drawn_.sounds.size(), 1u);
    EXPECT_EQ(drawn_.sounds[0], "cgrowl.wav");
    drawn_.player->lastHitTime = 99.9f;  // the craft's own hits are heard elsewhere
    map().Draw();
    EXPECT_EQ(drawn_.sounds.size(), 1u);
}

// ---- links -------------------------------------------------------------------------------------------

TEST_F(MapPanelTest, TheCategoryPageTiesItsUnitsToTheirRowsInTheStateColours) {
    map().Start();
    drawn_.player = Player(19, 19);
    GameObject* hurt = Make(1, 2, 2, 5);
    GameObject* lit = Make(1, 4, 4, 6);
    GameObject* chosen = Make(1, 6, 6, 7);
    GameObject* idle = Make(1, 8, 8, 8);
    GameObject* other = Make(1, 10, 10, 16);  // not in the open category
    hurt->lastHitTime = drawn_.now - 1.0f;
    CommandMenu& menu = CommandMenu_Instance();
    menu.state = kMenuCategory;
    menu.openPage = 0;  // slots 5 to 14
    menu.highlight = 1;
    menu.AddToSelection(chosen);
    Wipe();
    map().Draw();
    struct Case {
        GameObject* object;
        const char* icon;
        int colour;
    };
    const Case cases[] = {{hurt, "circ_1", HudColors.red},
                          {lit, "circ_2", HudColors.white},
                          {chosen, "circ_3", HudColors.yellow},
                          {idle, "circ_4", HudColors.green}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        int x = 0, y = 0;
        MapPanel_WorldToMap(c.object->pos.x, c.object->pos.z, &x, &y);
        EXPECT_EQ(IconAt(x, y, c.colour), c.icon);
        // A vertical line from the link row down to the unit in the state colour.
        EXPECT_EQ(Ink(x, (map().linkY + y) / 2), c.colour);
        EXPECT_EQ(Ink(x, map().linkY + 1), c.colour);
    }
    int ox = 0, oy = 0;
    MapPanel_WorldToMap(other->pos.x, other->pos.z, &ox, &oy);
    EXPECT_EQ(IconAt(ox, oy), "");
    // The selected unit is ringed by a diamond of radius 6.
    int cx = 0, cy = 0;
    MapPanel_WorldToMap(chosen->pos.x, chosen->pos.z, &cx, &cy);
    for (auto [x, y] : {std::pair{cx + 3, cy - 3}, {cx + 3, cy + 3}, {cx - 3, cy + 3}, {cx - 3, cy - 3}})
        EXPECT_NE(Ink(x, y), 0) << x - cx << "," << y - cy;
}

// The category list ties a hurt own unit to its category's row in red and shows the range's
// icon; the command page draws its single line at the top when a unit of the open category is
// hurt or selected.
TEST_F(MapPanelTest, TheListAndCommandPagesMarkHurtUnits) {
    map().Start();
    drawn_.player = Player(19, 19);
    GameObject* hurt = Make(1, 2, 2, 5);
    GameObject* well = Make(1, 6, 6, 15);
    hurt->lastHitTime = drawn_.now - 1.0f;
    CommandMenu& menu = CommandMenu_Instance();
    menu.state = kMenuTop;
    Wipe();
    map().Draw();
    const MenuRect& row = menu.rows[0];
    const int mid = (row.top + row.bottom) / 2;
    EXPECT_EQ(Ink(row.left, mid), HudColors.red);
    EXPECT_EQ(Ink((row.left + map().linkX) / 2, mid), HudColors.red);
    int x = 0, y = 0, wx = 0, wy = 0;
    MapPanel_WorldToMap(hurt->pos.x, hurt->pos.z, &x, &y);
    MapPanel_WorldToMap(well->pos.x, well->pos.z, &wx, &wy);
    EXPECT_EQ(IconAt(x, y, HudColors.red), "circ_O");
    EXPECT_EQ(IconAt(wx, wy), "");  // a unit not hurt keeps its dot

    menu.state = kMenuCommands;
    menu.openPage = 0;
    Wipe();
    map().Draw();
    EXPECT_EQ(Ink(10, 14), HudColors.red);
    EXPECT_EQ(Ink((10 + map().linkX) / 2, 14), HudColors.red);
}

TEST_F(MapPanelTest, TheHoverPagesTieListedUnitsByTheirIndex) {
    map().Start();
    drawn_.player = Player(19, 19);
    GameObject* enemy = Make(2, 3, 3);
    GameObject* own = Make(1, 7, 7, 5);
    CommandMenu& menu = CommandMenu_Instance();
    menu.hover[0] = enemy->GetObjHandle();
    menu.hover[1] = own->GetObjHandle();
    menu.hoverCount = 2;
    menu.highlight = -1;
    struct Case {
        int page;
        GameObject* object;
        const char* icon;
        int colour;  // -1: not tied
    };
    const Case cases[] = {
        {kMenuNearestEnemies, enemy, "circ_1", HudColors.red},
        {kMenuNearestEnemies, own, "circ_2", HudColors.green},
        {kMenuRecentlyHit, enemy, nullptr, -1},
        {kMenuRecentlyHit, own, "circ_2", HudColors.green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << " " << c.icon);
        menu.state = c.page;
        Wipe();
        map().Draw();
        int x = 0, y = 0;
        MapPanel_WorldToMap(c.object->pos.x, c.object->pos.z, &x, &y);
        EXPECT_EQ(IconAt(x, y, c.colour), c.icon ? c.icon : "");
    }
}

TEST_F(MapPanelTest, AClickOnTheMapMovesTheCommandView) {
    Bounds({-512, -512, 512, 512});
    map().Start();
    drawn_.player = Player(0, 0);
    Hud_Context().cursorX = 74 + 16, Hud_Context().cursorY = 406 - 8;
    land_.click = true;
    InputSink.cmd_lclick = 1;
    map().Draw();
    EXPECT_NEAR(CommandCursor_Instance().centre.x, 128.0f, 1e-3f);
    EXPECT_NEAR(CommandCursor_Instance().centre.z, 64.0f, 1e-3f);
    EXPECT_EQ(CommandCursor_Instance().follow, 0u);
    EXPECT_EQ(InputSink.cmd_lclick, 0);  // consumed
    EXPECT_EQ(Hud_Context().cursorSprite, Sprite_Find("bignum_g.."));
}

TEST_F(MapPanelTest, TheMapHidesWhileTheRadarShows) {
    map().Start();
    drawn_.player = Player(10, 10);
    land_.radarShown = true;
    Wipe();
    map().Draw();
    EXPECT_TRUE(Blank());
}

// ---- the bitmap files ----------------------------------------------------------------------------------

TEST_F(MapPanelTest, TheFileNameReplacesTheTextFromTheLastDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"base.qmn", "base.BMP"}, {"my.base.qmn", "my.base.BMP"}, {"base", "base.BMP"},
        {"dir/base.qmn", "base.BMP"}, {"base.", "base.BMP"}, {".qmn", ".BMP"},
    };
    for (const auto& c : cases) EXPECT_EQ(MapImage_FileName(c.first), c.second) << c.first;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(MapPanelTest, TheSmallFileIsABottomUpTwentyFourBitBitmap) {
    const std::string dir = testing::TempDir() + "mappanel_small";
    std::filesystem::create_directories(dir);
    land_.dir = dir;
    ASSERT_TRUE(MapImage_WriteSmall("base.qmn"));
    const std::vector<uint8_t> b = ReadAll(dir + "/base.BMP");
    ASSERT_EQ(b.size(), 28890u);
    const uint8_t header[54] = {'B', 'M', 0xDA, 0x70, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,     // file header
                                40, 0, 0, 0, 108, 0, 0, 0, 89, 0, 0, 0, 1, 0, 24, 0,   // size, width, height, planes, bits
                                0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x0B, 0, 0, 0x12, 0x0B, 0, 0, // no compression, size 0, 2834 ppm
                                0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(b.data(), header, 54), 0);
    // The 20 x 20 area at a pitch of 20/89 metres: the first row written is the near (z = 0)
    // edge, so its first pixel is cell (0, 0) and the last row's is cell (0, 1). Each channel of
    // the colour c at shade s is (64 c + c s) / 255, stored blue, green, red.
    const int shade00 = land_.shades[0][0], shade01 = land_.shades[1][0];
    const int c00 = (40 * 64 + 40 * shade00) / 255, c01 = (120 * 64 + 120 * shade01) / 255;
    // Column 0 lies left of the area (x < 0) and is clamped to the first cell.
    EXPECT_EQ(b[54], c00);
    EXPECT_EQ(b[54 + 88 * 324], std::min(255, c01));
    MapPanel_Services().colourEntry = [](int, uint8_t out[3]) { out[0] = 200, out[1] = 100, out[2] = 50; };
    const std::vector<uint8_t> rgb = MapImage_Small();
    const std::vector<uint8_t> file = MapImage_Encode(108, 89, rgb);
    // Red in the third byte, blue in the first.
    EXPECT_EQ(file[54 + 0], (50 * 64 + 50 * shade00) / 255);
    EXPECT_EQ(file[54 + 2], std::min(255, (200 * 64 + 200 * shade00) / 255));
}

TEST_F(MapPanelTest, TheLargeFileHasEightPixelsACellAndPaddedRows) {
    const std::string dir = testing::TempDir() + "mappanel_large";
    std::filesystem::create_directories(dir);
    land_.dir = dir;
    struct Case {
        int nx, nz, width, height, rowBytes;
    };
    const Case cases[] = {{2, 2, 24, 24, 72}, {3, 1, 32, 16, 96}, {1, 2, 16, 24, 48}};
    for (const Case& c : cases) {
        land_.nx = c.nx, land_.nz = c.nz;
        ASSERT_TRUE(MapImage_WriteLarge("big"));
        const std::vector<uint8_t> b = ReadAll(dir + "/big.BMP");
        ASSERT_GE(b.size(), 54u);
        EXPECT_EQ(U32(b, 18), uint32_t(c.width));
        EXPECT_EQ(U32(b, 22), uint32_t(c.height));
        EXPECT_EQ(b.size(), 54u + size_t(c.rowBytes) * c.height);
        EXPECT_EQ(U32(b, 2), b.size());
    }
    // A width whose rows need padding: 5 pixels of 3 bytes become 16.
    const std::vector<uint8_t> odd = MapImage_Encode(5, 2, std::vector<uint8_t>(30, 7));
    EXPECT_EQ(odd.size(), 54u + 16u * 2u);
    EXPECT_EQ(odd[54 + 15], 0);
    EXPECT_EQ(odd[54 + 14], 7);
    // No area: no file, and no division by zero.
    land_.nx = 0;
    std::filesystem::remove(dir + "/none.BMP");
    EXPECT_FALSE(MapImage_WriteLarge("none.qmn"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/none.BMP"));
}

TEST_F(MapPanelTest, AFileThatCannotBeOpenedIsSkipped) {
    land_.dir = testing::TempDir() + "mappanel_missing/deeper";
    EXPECT_FALSE(MapImage_WriteSmall("base.qmn"));
    EXPECT_FALSE(std::filesystem::exists(land_.dir + "/base.BMP"));
}

}  // namespace
