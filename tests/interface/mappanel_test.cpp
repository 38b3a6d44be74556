// The map panel: its scale and placement, the terrain image, the dots and the links to the
// command menu's rows, the growl, and the bitmap files, over a hand-made land loaded as the game
// loads its maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Objkr/entity.h"
#include "Terrain/terraintex.h"
#include "Terrain/terramap.h"
#include "core/inputsinks.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/teamrecord.h"
#include "interface/commandcursor.h"
#include "interface/commandmenu.h"
#include "interface/gamekeys.h"
#include "interface/hud_fixture.h"
#include "interface/hudcolors.h"
#include "interface/mappanel.h"
#include "platform/paths.h"
#include "render/blit.h"
#include "render/graphicbuffer.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/terraindraw.h"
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

// The land: one zone of 128 x 128 cells whose squares of 2 x 2 cells take ground kinds 0..3 in a
// checker (kind = x / 2 odd + 2 (z / 2 odd)); kind k's texture is grey 40 (k + 1) all over, so its
// colour entry is that grey. The light of a cell comes from a 4 x 4 table repeated.
int LandKind(int x, int z) { return ((x >> 1) & 1) + 2 * ((z >> 1) & 1); }
constexpr uint8_t kShades[4][4] = {{0, 8, 16, 24}, {40, 80, 120, 160}, {200, 248, 255, 0}, {0, 0, 0, 0}};
uint8_t LandShade(int x, int z) { return kShades[z & 3][x & 3]; }
int LandGrey(int x, int z) { return 40 * (LandKind(x, z) + 1); }

std::vector<content::ArchiveRecord> LandRecords() {
    std::vector<std::vector<uint8_t>> texels;
    for (int k = 0; k < 4; ++k) texels.push_back(std::vector<uint8_t>(16, uint8_t(40 * (k + 1))));
    return HandLandRecords(LandKind, texels, 4);
}

struct Drawn {
    std::vector<std::string> sounds;
    GameObject* player = nullptr;  // the user's
    float now = 100.0f;            // the game time
};
Drawn* g_drawn = nullptr;

// The map's icons and cursor come from the sample art; its ground is the land above, its palette
// the grey one (entry i is (i, i, i)); the radar is switched off so that the map shows.
class MapPanelTest : public HudArtTest {
protected:
    void SetUp() override {
        ResetWorldForTest();
        HudArtTest::SetUp();
        ASSERT_TRUE(InstallArt(false, LandRecords()));
        ASSERT_NO_FATAL_FAILURE(HandLand_Load(LandShade));
        HudWorld_Begin();
        std::memcpy(savedPalette_, GamePalette, sizeof savedPalette_);
        for (int i = 0; i < 256; ++i) GamePalette[i * 3] = GamePalette[i * 3 + 1] = GamePalette[i * 3 + 2] = uint8_t(i);
        drawn_ = Drawn{};
        g_drawn = &drawn_;
        Palette_SetFloatColors(GamePalette);
        HudColors_Init();
        Graphic_InitBuffer(&screen_, 640, 480, nullptr, 0);
        View_Init(&view_, &screen_, 1.3962634f, 1.0f, 5000.0f, 1.0f);
        Hud_Context().buffer = &screen_;
        Hud_Context().view = &view_;
        InputSinks_Clear();
        GameKey_Reset();
        GameKey_Dispatch(kGameKeyRadarToggle);
        ASSERT_FALSE(GameKey_RadarShown());
        HudWorld_SetClock(drawn_.now);
        unit_.category = kCategoryCraft;
        Seam_Audio().soundPlay = [](const char* name, Entity*, uint32_t, int) -> void* {
            g_drawn->sounds.push_back(name);
            return nullptr;
        };
        CommandMenu_Instance().Init();
        map().Init();
    }
    void TearDown() override {
        map().End();
        HudWorld_End(GameObject_List(), roots_, &screen_);
        g_drawn = nullptr;
        GameKey_Reset();
        CommandCursor_Reset();
        MapPanel_Reset();
        Sprite_FreeTable();
        std::memcpy(GamePalette, savedPalette_, sizeof savedPalette_);
        if (!savedProfile_.empty()) Plat_SetProfileDir(savedProfile_);
        Terrain_FreeTextures();
        Terrain_FreeAll();
        HudArtTest::TearDown();
    }
    static MapPanel& map() { return MapPanel_Instance(); }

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
        return u;
    }
    GameObject* Player(float x, float z) { return drawn_.player = Make(1, x, z, -1, true); }
    // The screen's pixel, and the screen cleared for the next draw.
    int Ink(int x, int y) const { return screen_.pixels[size_t(y) * screen_.width + x]; }
    void Wipe() { Graphic_Clear(&screen_, 0); }
    bool Blank() const {
        for (int i = 0; i < screen_.width * screen_.height; ++i)
            if (screen_.pixels[i]) return false;
        return true;
    }
    // Whether the screen shows the icon centred on (x, y) in the colour: every pixel the icon
    // covers, drawn alone the way the map draws its icons, holds what the icon put there.
    bool IconAt(const char* name, int x, int y, int colour) const {
        const int sprite = Sprite_Find(name);
        if (sprite <= 0) return false;
        constexpr int kSide = 48, kUnset = 0xAB;
        GraphicBuffer alone{};
        Graphic_InitBuffer(&alone, kSide, kSide, nullptr, 0);
        std::memset(alone.pixels, kUnset, kSide * kSide);
        TextColour = colour;
        Sprite_Draw(&alone, sprite, kSide / 2, kSide / 2, 0x250005);
        int covered = 0, same = 0;
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                const int ink = alone.pixels[j * kSide + i];
                if (ink == kUnset) continue;
                ++covered;
                const int sx = x - kSide / 2 + i, sy = y - kSide / 2 + j;
                same += sx >= 0 && sy >= 0 && sx < screen_.width && sy < screen_.height && Ink(sx, sy) == ink;
            }
        Graphic_FreeBuffer(&alone);
        return covered > 0 && same == covered;
    }
    // Any of the map's icons centred on (x, y), in any state colour.
    bool AnyIconAt(int x, int y) const {
        std::vector<const char*> names;
        for (int row = 0; row < 10; ++row) names.push_back(MapPanel_DigitSpriteName(row));
        for (int row = 0; row < 8; ++row) names.push_back(MapPanel_RangeSpriteName(row));
        for (const char* name : names)
            for (int colour : map().stateColours)
                if (IconAt(name, x, y, colour)) return true;
        return false;
    }
    // The output directory of the bitmap files (the profile directory) for one test.
    void OutputTo(const std::string& dir) {
        savedProfile_ = Plat_ProfileDir();
        Plat_SetProfileDir(dir);
    }

    GraphicBuffer screen_{};
    RenderView view_{};
    Drawn drawn_;
    UnitClass unit_;
    std::vector<Entity*> roots_;
    uint8_t savedPalette_[768] = {};
    std::string savedProfile_;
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
    map().Start();
    EXPECT_EQ(map().scale, 0.1f);  // the land's 1280 metres into 128 pixels
    map().Layout(480);
    EXPECT_EQ(map().mapRect[0], 10);
    EXPECT_EQ(map().mapRect[1], 341);
    EXPECT_EQ(map().mapRect[2], 137);
    EXPECT_EQ(map().mapRect[3], 470);
    // The land's middle lies in the middle of the map.
    int x = 0, y = 0;
    MapPanel_WorldToMap(640, 640, &x, &y);
    EXPECT_EQ(x, 74);
    EXPECT_EQ(y, 406);
    // Far z is up.
    MapPanel_WorldToMap(640, 1040, &x, &y);
    EXPECT_EQ(y, 366);
}

TEST_F(MapPanelTest, WorldToMapAndMapToWorldInvertEachOther) {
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
    const int spritesBefore = SpriteCount;
    map().Start();
    // The image is a sprite of its own, appended to the table, over the panel's pixels.
    ASSERT_GT(map().imageSprite, 0);
    EXPECT_EQ(SpriteCount, spritesBefore + 1);
    int w = 0, h = 0;
    Sprite_GetSize(map().imageSprite, &w, &h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 128);
    EXPECT_EQ(Sprite_Get(map().imageSprite).page, map().image.data());
    const uint8_t* pixels = map().image.data() + 8;
    EXPECT_EQ(map().image[0], 128);
    EXPECT_EQ(map().image[4], 128);
    // The 1280 m land in a 128 x 128 image: a cell a pixel, the top rows showing the far cells
    // (the first row lies on the last vertex line and shows the last cell row).
    struct Case {
        int row, col, cx, cz;
    };
    const Case cases[] = {{0, 0, 0, 127}, {1, 0, 0, 127}, {0, 127, 127, 127}, {127, 0, 0, 1},
                          {127, 127, 127, 1}, {70, 60, 60, 58}, {70, 61, 61, 58}, {71, 62, 62, 57}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
        const int grey = LandGrey(c.cx, c.cz);
        const int j = LandShade(c.cx, c.cz) / 8;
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
    // No map loaded: no area.
    const TerrainBoundsInfo land = TerrainBounds;
    TerrainBounds = TerrainBoundsInfo{};
    int sprites = SpriteCount;
    map().Start();
    EXPECT_EQ(map().imageSprite, 0);
    EXPECT_EQ(SpriteCount, sprites);
    TerrainBounds = land;
    // A table with 2047 entries or full: no room kept for the image.
    static const uint8_t kPage[8 + 1] = {1, 0, 0, 0, 1, 0, 0, 0, 9};
    for (int limit : {2047, 2048}) {
        while (SpriteCount < limit) ASSERT_GT(Sprite_Append(kPage, 0, 0, 1, 1), 0);
        map().Start();
        EXPECT_EQ(map().imageSprite, 0) << limit;
        EXPECT_EQ(SpriteCount, limit);
    }
    // The map still draws its frame and dots, without the image.
    Player(640, 640);
    Wipe();
    map().Draw();
    int px = 0, py = 0;
    MapPanel_WorldToMap(640, 640, &px, &py);
    EXPECT_NE(Ink(px, py), 0) << "the craft's dot";
    EXPECT_EQ(Ink(map().mapRect[0] + 1, map().mapRect[1] + 1), 0) << "no image";
    EXPECT_EQ(Ink(map().mapRect[2] - 1, map().mapRect[3] - 1), 0) << "no image";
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
    Player(640, 640);
    GameObject* unit = Make(1, 320, 320, 5);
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
    Player(1216, 1216);
    GameObject* hurt = Make(1, 128, 128, 5);
    GameObject* lit = Make(1, 256, 256, 6);
    GameObject* chosen = Make(1, 384, 384, 7);
    GameObject* idle = Make(1, 512, 512, 8);
    GameObject* other = Make(1, 640, 640, 16);  // not in the open category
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
        EXPECT_TRUE(IconAt(c.icon, x, y, c.colour));
        // A vertical line from the link row down to the unit in the state colour.
        EXPECT_EQ(Ink(x, (map().linkY + y) / 2), c.colour);
        EXPECT_EQ(Ink(x, map().linkY + 1), c.colour);
    }
    int ox = 0, oy = 0;
    MapPanel_WorldToMap(other->pos.x, other->pos.z, &ox, &oy);
    EXPECT_FALSE(AnyIconAt(ox, oy));
    // The selected unit is ringed by a diamond of radius 6.
    int cx = 0, cy = 0;
    MapPanel_WorldToMap(chosen->pos.x, chosen->pos.z, &cx, &cy);
    for (auto [x, y] : {std::pair{cx + 3, cy - 3}, {cx + 3, cy + 3}, {cx - 3, cy + 3}, {cx - 3, cy - 3}})
        EXPECT_EQ(Ink(x, y), HudColors.yellow) << x - cx << "," << y - cy;
}

// The category list ties a hurt own unit to its category's row in red and shows the range's
// icon; the command page draws its single line at the top when a unit of the open category is
// hurt or selected.
TEST_F(MapPanelTest, TheListAndCommandPagesMarkHurtUnits) {
    map().Start();
    Player(1216, 1216);
    GameObject* hurt = Make(1, 128, 128, 5);
    GameObject* well = Make(1, 384, 384, 15);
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
    EXPECT_TRUE(IconAt("circ_O", x, y, HudColors.red));
    EXPECT_FALSE(AnyIconAt(wx, wy));  // a unit not hurt keeps its dot

    menu.state = kMenuCommands;
    menu.openPage = 0;
    Wipe();
    map().Draw();
    EXPECT_EQ(Ink(10, 14), HudColors.red);
    EXPECT_EQ(Ink((10 + map().linkX) / 2, 14), HudColors.red);
}

TEST_F(MapPanelTest, TheHoverPagesTieListedUnitsByTheirIndex) {
    map().Start();
    Player(1216, 1216);
    GameObject* enemy = Make(2, 192, 192);
    GameObject* own = Make(1, 448, 448, 5);
    CommandMenu& menu = CommandMenu_Instance();
    menu.hover[0] = enemy->GetObjHandle();
    menu.hover[1] = own->GetObjHandle();
    menu.hoverCount = 2;
    menu.highlight = -1;
    struct Case {
        int page;
        GameObject* object;
        const char* icon;  // null: not tied
        int colour;
    };
    const Case cases[] = {
        {kMenuNearestEnemies, enemy, "circ_1", HudColors.red},
        {kMenuNearestEnemies, own, "circ_2", HudColors.green},
        {kMenuRecentlyHit, enemy, nullptr, -1},
        {kMenuRecentlyHit, own, "circ_2", HudColors.green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << " " << (c.icon ? c.icon : "none"));
        menu.state = c.page;
        Wipe();
        map().Draw();
        int x = 0, y = 0;
        MapPanel_WorldToMap(c.object->pos.x, c.object->pos.z, &x, &y);
        if (c.icon) EXPECT_TRUE(IconAt(c.icon, x, y, c.colour));
        else EXPECT_FALSE(AnyIconAt(x, y));
    }
}

TEST_F(MapPanelTest, AClickOnTheMapMovesTheCommandView) {
    map().Start();
    Player(640, 640);
    // 16 pixels right of and 8 above the land's middle (74, 406).
    Hud_Context().cursorX = 74 + 16, Hud_Context().cursorY = 406 - 8;
    InputSink.cmd_lclick = 1;
    map().Draw();
    EXPECT_NEAR(CommandCursor_Instance().centre.x, 800.0f, 1e-3f);
    EXPECT_NEAR(CommandCursor_Instance().centre.z, 720.0f, 1e-3f);
    EXPECT_EQ(CommandCursor_Instance().follow, 0u);
    EXPECT_EQ(InputSink.cmd_lclick, 0);  // consumed
    EXPECT_EQ(Hud_Context().cursorSprite, Sprite_Find("bignum_g.."));
}

TEST_F(MapPanelTest, TheMapHidesWhileTheRadarShows) {
    map().Start();
    Player(640, 640);
    GameKey_Dispatch(kGameKeyRadarToggle);
    ASSERT_TRUE(GameKey_RadarShown());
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
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<uint8_t> bytes(size_t(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(MapPanelTest, TheSmallFileIsABottomUpTwentyFourBitBitmap) {
    const std::string dir = testing::TempDir() + "mappanel_small";
    std::filesystem::create_directories(dir);
    OutputTo(dir);
    ASSERT_TRUE(MapImage_WriteSmall("base.qmn"));
    const std::vector<uint8_t> b = ReadAll(dir + "/base.BMP");
    ASSERT_EQ(b.size(), 28890u);
    const uint8_t header[54] = {'B', 'M', 0xDA, 0x70, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,     // file header
                                40, 0, 0, 0, 108, 0, 0, 0, 89, 0, 0, 0, 1, 0, 24, 0,   // size, width, height, planes, bits
                                0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x0B, 0, 0, 0x12, 0x0B, 0, 0, // no compression, size 0, 2834 ppm
                                0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(b.data(), header, 54), 0);
    // The 1280 m land at a pitch of 1280/89 metres: the first row written is the near (z = 0)
    // edge, so its first pixel is cell (0, 0) and the last row's is cell (0, 126). Each channel
    // of the colour c at shade s is (64 c + c s) / 255, stored blue, green, red.
    auto channel = [](int c, int s) { return std::min(255, (c * 64 + c * s) / 255); };
    // Column 0 lies left of the land (x < 0) and is clamped to the first cell.
    EXPECT_EQ(b[54], channel(LandGrey(0, 0), LandShade(0, 0)));
    EXPECT_EQ(b[54 + 88 * 324], channel(LandGrey(0, 126), LandShade(0, 126)));
    // Kind 0's texture in a colour of its own (palette entry 40 made (200, 100, 50)), its average
    // taken through the world palette as the game wires it.
    GamePalette[120] = 200, GamePalette[121] = 100, GamePalette[122] = 50;
    Render_InstallTerrainDrawing();
    Terrain_FreeTextures();
    Terrain_LoadTextures();
    const std::vector<uint8_t> rgb = MapImage_Small();
    const std::vector<uint8_t> file = MapImage_Encode(108, 89, rgb);
    // Red in the third byte, blue in the first.
    EXPECT_EQ(file[54 + 0], channel(50, LandShade(0, 0)));
    EXPECT_EQ(file[54 + 2], channel(200, LandShade(0, 0)));
}

TEST_F(MapPanelTest, TheLargeFileHasEightPixelsACellAndPaddedRows) {
    const std::string dir = testing::TempDir() + "mappanel_large";
    std::filesystem::create_directories(dir);
    OutputTo(dir);
    // 8 pixels a cell and the last vertex lines: the width follows x, the height z. After the
    // land, a data root of a land two zones wide and one two zones deep (untextured: only the
    // file's size is read of them).
    struct Case {
        const char* land;
        int width, height, rowBytes;
    };
    const Case cases[] = {{"land", 1032, 1032, 3096}, {"wide", 2056, 1032, 6168}, {"deep", 1032, 2056, 3096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.land);
        if (std::string(c.land) == "wide") {
            map().End();
            Sprite_FreeTable();
            Terrain_FreeTextures();
            std::vector<content::ArchiveRecord> lands = HandLandRecords(LandKind, {}, 4, "wide", 2560, 1280);
            const std::vector<content::ArchiveRecord> deep = HandLandRecords(LandKind, {}, 4, "deep", 1280, 2560);
            lands.insert(lands.end(), deep.begin(), deep.end());
            Install(lands);
        }
        if (std::string(c.land) != "land") {
            ASSERT_NO_FATAL_FAILURE(HandLand_Load(LandShade, c.land));
        }
        ASSERT_TRUE(MapImage_WriteLarge("big"));
        const std::vector<uint8_t> b = ReadAll(dir + "/big.BMP");
        ASSERT_GE(b.size(), 54u);
        EXPECT_EQ(U32(b, 18), uint32_t(c.width));
        EXPECT_EQ(U32(b, 22), uint32_t(c.height));
        EXPECT_EQ(b.size(), 54u + size_t(c.rowBytes) * size_t(c.height));
        EXPECT_EQ(U32(b, 2), b.size());
    }
    // A width whose rows need padding: 5 pixels of 3 bytes become 16.
    const std::vector<uint8_t> odd = MapImage_Encode(5, 2, std::vector<uint8_t>(30, 7));
    EXPECT_EQ(odd.size(), 54u + 16u * 2u);
    EXPECT_EQ(odd[54 + 15], 0);
    EXPECT_EQ(odd[54 + 14], 7);
    // No map loaded: no file, and no division by zero.
    TerrainBounds = TerrainBoundsInfo{};
    std::filesystem::remove(dir + "/none.BMP");
    EXPECT_FALSE(MapImage_WriteLarge("none.qmn"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/none.BMP"));
}

TEST_F(MapPanelTest, AFileThatCannotBeOpenedIsSkipped) {
    const std::string dir = testing::TempDir() + "mappanel_missing/deeper";
    OutputTo(dir);
    EXPECT_FALSE(MapImage_WriteSmall("base.qmn"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/base.BMP"));
}

}  // namespace
