// The map panel drawn with the sample palette and sprites over a hand-made land: the terrain
// image, dots of two teams, the player's heading, the command view's footprint and the links of
// the category page. The panel's corner is saved as "map_panel_demo.ppm" beside the test data and
// its checksum pinned; a change that moves it is checked by looking at the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "Terrain/terraintex.h"
#include "Terrain/terramap.h"
#include "colortables.h"
#include "core/checksum.h"
#include "core/inputsinks.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/teamrecord.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/commandcursor.h"
#include "interface/commandmenu.h"
#include "interface/hud_fixture.h"
#include "interface/gamekeys.h"
#include "interface/hudcolors.h"
#include "interface/mappanel.h"
#include "render/graphicbuffer.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/terraindraw.h"
#include "render/view.h"
#include "sprite_writer.h"
#include "support/data_root_fixture.h"
#include "support/frame_fixture.h"

namespace {

// A 1280-metre square land: a river valley running north, darker to the west. Its ground kind is
// held per square of 2 x 2 cells (the corner's), as the terrain holds its materials.
constexpr uint8_t kKinds[4][3] = {{70, 120, 50}, {140, 120, 80}, {60, 90, 160}, {150, 150, 140}};
constexpr int kTextureSide = 64;
int DemoKind(int x, int z) {
    x &= ~1, z &= ~1;
    const int river = 64 + int(20 * std::sin(z * 0.08));
    if (std::abs(x - river) < 3) return 2;
    if (std::abs(x - river) < 7) return 1;
    return (x * 7 + z * 3) % 97 < 6 ? 3 : 0;
}
uint8_t DemoShade(int x, int z) { return uint8_t(std::min(255, 120 + x + int(30 * std::cos(z * 0.2)))); }

// Texels whose palette colours average (rounded down, per channel) to the colour: each next
// texel is the entry that keeps the running sum nearest the colour's share so far.
std::vector<uint8_t> TexelsAveraging(const uint8_t rgb[3], const std::vector<uint8_t>& palette) {
    std::vector<uint8_t> texels;
    double sum[3] = {0, 0, 0};
    for (int n = 1; n <= kTextureSide * kTextureSide; ++n) {
        int best = 0;
        double bestDistance = 1e300;
        for (int i = 0; i < 255; ++i) {
            double d = 0;
            for (int c = 0; c < 3; ++c) {
                const double e = sum[c] + palette[size_t(i) * 3 + size_t(c)] - n * (rgb[c] + 0.5);
                d += e * e;
            }
            if (d < bestDistance) best = i, bestDistance = d;
        }
        texels.push_back(uint8_t(best));
        for (int c = 0; c < 3; ++c) sum[c] += palette[size_t(best) * 3 + size_t(c)];
    }
    return texels;
}

class DemoClass : public GameObjectClass {
public:
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<GameObject>(entity, this); }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

struct Demo {
    GameObject* player = nullptr;
    std::vector<GameObject*> objects;
};
Demo* g_demo = nullptr;

class MapPanelDemoTest : public HudArtTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        // The land's textures average to its four ground colours through the world palette, which
        // the terrain reads as the game wires it.
        const std::vector<uint8_t> palette = content::MakeWorldPalette();
        std::vector<std::vector<uint8_t>> texels;
        for (const auto& kind : kKinds) texels.push_back(TexelsAveraging(kind, palette));
        ASSERT_TRUE(InstallArt(false, HandLandRecords(DemoKind, texels, kTextureSide)));
        ASSERT_EQ(palette_, palette);
        std::memcpy(savedPalette_, GamePalette, sizeof savedPalette_);
        std::memcpy(GamePalette, palette_.data(), sizeof savedPalette_);
        Render_InstallTerrainDrawing();
        HudWorld_Begin();
        InputSinks_Clear();
        GameKey_Reset();
        GameKey_Dispatch(kGameKeyRadarToggle);  // the map shows in the radar's place
        g_demo = &demo_;
    }
    void TearDown() override {
        MapPanel_Instance().End();
        HudWorld_End(demo_.objects);
        GameKey_Reset();
        CommandCursor_Reset();
        MapPanel_Reset();
        g_demo = nullptr;
        Sprite_FreeTable();
        std::memcpy(GamePalette, savedPalette_, sizeof savedPalette_);
        Terrain_FreeTextures();
        Terrain_FreeAll();
        DataRootTest::TearDown();
    }
    // A unit with a brain of its own, or the user's craft without one (its entity carries no team:
    // the user's team is the neutral one, as the picture was drawn).
    GameObject* Object(DemoClass& cls, int team, float x, float z, int slot = -1, bool user = false) {
        Entity* e = Entity_New(nullptr);
        Entity_SetName(e, "thing");
        if (user) e->flags |= kEntityUser;
        e->local = Matrix{};
        e->local.right = {1, 0, 0}, e->local.up = {0, 1, 0}, e->local.front = {0, 0, 1};
        Entities_Add(e, 0, nullptr, nullptr);
        GameObject* object = GameObject_New<GameObject>(e, &cls);
        object->SetTeam(team);
        object->teamSlot = slot;
        object->pos = Vector{x, 0, z};
        object->healthRatio = 1.0f;
        if (!user) object->SetAiProcess(new UnitBrain);
        demo_.objects.push_back(object);
        return object;
    }

    Demo demo_;
    uint8_t savedPalette_[768] = {};
};

TEST_F(MapPanelDemoTest, TheMapWithItsDotsFootprintAndLinksIsPinned) {
    // The land (without colour tables of its own: their warnings are no part of the picture).
    ASSERT_NO_FATAL_FAILURE(HandLand_Load(DemoShade));
    // The land's ground colours are the four kinds'.
    for (int k = 0; k < 4; ++k) {
        uint8_t rgb[3] = {};
        Terrain_GetColorEntry(rgb, Terrain_MapColorEntry(k));
        EXPECT_EQ(std::vector<int>(rgb, rgb + 3), std::vector<int>(kKinds[k], kKinds[k] + 3)) << k;
    }

    DemoClass tank, offense, enemy, recycler;
    tank.category = kCategoryCraft;
    offense.category = kCategoryCraft;
    enemy.category = kCategoryCraft;
    recycler.category = kCategoryProducer;
    // The craft is nobody's brain: the menu ties only the units that have one.
    demo_.player = Object(tank, 1, 600, 500, -1, true);
    ASSERT_EQ(GameObject_GetUser(), demo_.player);
    demo_.player->entity->local.front = Vector{0.6f, 0, 0.8f};
    Object(recycler, 1, 560, 420, 1);
    GameObject* hurt = Object(offense, 1, 700, 620, 5);
    hurt->lastHitTime = 99.0f;
    Object(offense, 1, 420, 700, 6);
    GameObject* chosen = Object(offense, 1, 820, 760, 7);
    Object(offense, 1, 300, 300, 8)->healthRatio = 0.4f;
    for (int i = 0; i < 5; ++i) Object(enemy, 2, 900.0f + 40 * i, 1000.0f - 30 * i, -1)->healthRatio = 0.3f + 0.15f * i;

    GraphicBuffer screen{};
    Graphic_InitBuffer(&screen, 640, 480, nullptr, 0);
    Graphic_Clear(&screen, HudColors.darkBlue);
    // The camera's main view in the command view's state, game time 100 s.
    RenderView& view = Camera_Current().view;
    View_Init(&view, &screen, 1.3962634f, 1.0f, 5000.0f, 1.0f);
    Camera_Current().viewKind = 3;
    HudWorld_SetClock(100.0f);

    Hud_Context().buffer = &screen;
    Hud_Context().view = &view;
    CommandMenu& menu = CommandMenu_Instance();
    menu.Init();
    menu.Start();
    menu.state = kMenuCategory;
    menu.openPage = 0;
    menu.highlight = 1;
    menu.AddToSelection(chosen);
    CommandCursor_Instance().centre = Vector{640, 0, 640};
    CommandCursor_Instance().forward = Vector{0, 0, 1};
    CommandCursor_SetZoom(4.0f);
    View_SetZoom(&view, 4.0f);
    View_SetCameraMatrix(&view, CommandCursor_GetCameraMatrix());

    MapPanel& map = MapPanel_Instance();
    map.Init();
    map.Start();
    ASSERT_GT(map.imageSprite, 0);
    map.Draw();

    // The left side: the map and the links up to the menu's rows.
    const int left = 0, top = 0, width = 240, height = 480;
    Picture picture;
    picture.width = width, picture.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t index = screen.pixels[size_t(top + y) * screen.width + left + x];
            for (int ch = 0; ch < 3; ++ch) picture.bytes.push_back(palette_[size_t(index) * 3 + ch]);
        }
    const std::string path = PicturePath("map_panel_demo.ppm");
    ASSERT_TRUE(SavePicture(picture, path)) << path;
    // The frame is black; the player's square is drawn in its team's colour.
    EXPECT_EQ(screen.pixels[size_t(map.mapRect[1] - 1) * screen.width + 60], HudColors.black);
    int px = 0, py = 0;
    MapPanel_WorldToMap(600, 500, &px, &py);
    EXPECT_NE(screen.pixels[size_t(py) * screen.width + px], HudColors.darkBlue);
    const uint32_t crc = CRC32_Memory(screen.pixels, 640 * 480);
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", crc);
    // Re-pinned after looking once the palette gained its dark greys and each paint's shades
    // (the translucent boxes blend into them).
    EXPECT_STREQ(text, "0xFBF8DEF2") << "see " << path;
    Graphic_FreeBuffer(&screen);
}

// Every sprite the map and the cursor look up by name is in the sample table, on a page that
// loaded (a page name longer than the table holds would be looked for under a cut name).
TEST_F(MapPanelDemoTest, EverySpriteTheMapAndTheCursorNameIsInTheSampleTable) {
    std::vector<std::string> names = {"bignum_g.."};
    for (int row = 0; row < 27; ++row)
        if (const char* name = CommandCursor_SpriteName(row)) names.push_back(name);
    for (int row = 0; row < 10; ++row) names.push_back(MapPanel_DigitSpriteName(row));
    for (int row = 0; row < 8; ++row) names.push_back(MapPanel_RangeSpriteName(row));
    for (const std::string& name : names) {
        const int sprite = Sprite_Find(name.c_str());
        EXPECT_GT(sprite, 0) << name;
        EXPECT_NE(Sprite_Get(sprite).page, nullptr) << name;
    }
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
}

}  // namespace
