// One cockpit frame of the combat display with the sample palette and sprites, over a hand-made
// map of rolling hills: status panel, radar with relief and blips, the target inset's frame, markers on a target and a selected
// unit, and the flat reticle. The picture is saved as "hud_demo.ppm" beside the test data and
// its checksum pinned; a change that moves it is checked by looking at the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "colortables.h"
#include "core/checksum.h"
#include "Terrain/terramap.h"
#include "fun3d/craft.h"
#include "fun3d/framepasses.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/teamrecord.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/hud_fixture.h"
#include "interface/hudcolors.h"
#include "render/font.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "sprite_writer.h"
#include "support/data_root_fixture.h"
#include "support/frame_fixture.h"

namespace {

// The craft stands in the middle of the map (cell kMidCell on both axes), and it and everything
// on the map this high, over ground 10 m either way of it.
constexpr int kMidCell = 64;
constexpr float kMid = kMidCell * 10.0f;
constexpr float kLevel = 10.0f;
constexpr uint16_t kLevelWord = uint16_t(kLevel * 10.0f);
// The hills the radar shows: their height over the craft's level at each even vertex, by the
// vertex's cells from the craft.
float Hills(int i, int k) { return 4.0f * std::sin(float(i) * 0.3f) + 3.0f * std::cos(float(k) * 0.2f); }
// The vertices the radar's relief does not read (an odd index) lie 3 m below the level, where the
// blips on them stand; along the sight's line ahead of the craft they take the lower of their
// even neighbours, so the ground there only falls away from the craft and never rises into the
// sight's reach.
uint16_t GroundWord(int x, int z) {
    const int i = x - kMidCell, k = z - kMidCell;
    auto below = [](int i, int k) { return uint16_t(std::floor((kLevel + Hills(i, k)) * 10.0f)); };
    if (i % 2 == 0 && k % 2 == 0) return uint16_t(std::lround((kLevel + Hills(i, k)) * 10.0f));
    if (i == 0) return std::min(below(0, k - 1), below(0, k + 1));
    return uint16_t(kLevelWord - 30);
}

// A craft class: the cockpit's radar shows 200 m around the user's.
class DemoClass : public CraftClass {
public:
    DemoClass() : CraftClass("demo", 0, kCategoryCraft) { radarRange = 200.0f; }
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<GameObject>(entity, this); }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

struct Demo {
    GameObject* player = nullptr;
    std::vector<GameObject*> objects;
};

class HudDemoTest : public HudArtTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        DataRootTest::Install(content::TerrainRecords(HudGround_Spec(GroundWord)), "terrain.zfs");
        ASSERT_NO_FATAL_FAILURE(HudGround_Load());
        ASSERT_TRUE(InstallArt(true));
        const content::ColorTables tables = content::MakeColorTables(palette_);
        std::memcpy(AlphaTable, tables.alpha.data(), sizeof AlphaTable);
        HudWorld_Begin();
        cls_.category = kCategoryCraft;
    }
    void TearDown() override {
        HudWorld_End(demo_.objects);  // the demo's entities were all added, so this frees them
        Sprite_FreeTable();
        DataRootTest::TearDown();
    }
    GameObject* Object(Vector at, int team, float radius, bool user = false) {
        Entity* e = Entity_New(nullptr);
        Entity_SetName(e, "thing");
        if (user) e->flags |= kEntityUser | uint32_t(team) << kEntityTeamShift;
        e->local = Matrix{};
        e->local.right = {1, 0, 0}, e->local.up = {0, 1, 0}, e->local.front = {0, 0, 1};
        e->local.posit = DVector{at.x, at.y, at.z};
        Entities_Add(e, 0, nullptr, nullptr);
        roots_.push_back(e);
        GameObject* object = GameObject_New<GameObject>(e, &cls_);
        object->SetTeam(team);
        object->pos = at;
        object->radius = radius;
        object->perceivedTeam = team;
        object->healthRatio = 1.0f;
        object->illumination = 1.0f;
        demo_.objects.push_back(object);
        return object;
    }

    // The camera's main view over the screen from 2 m above the craft's place, looking north,
    // the display drawing into the screen; game time 100 s.
    RenderView& CockpitView(GraphicBuffer* screen) {
        RenderView& view = Camera_Current().view;
        View_Init(&view, screen, 1.3962634f, 1.0f, 300.0f, 1.0f);
        Matrix eye{};
        eye.right = {1, 0, 0}, eye.up = {0, 1, 0}, eye.front = {0, 0, 1};
        eye.posit = {kMid, kLevel + 2.0f, kMid};
        View_SetCameraMatrix(&view, eye);
        Hud_Context().buffer = screen;
        Hud_Context().view = &view;
        HudWorld_SetClock(100.0f, 5000);
        return view;
    }

    Demo demo_;
    DemoClass cls_;
    std::vector<Entity*> roots_;
};

TEST_F(HudDemoTest, OneCockpitFrameIsPinned) {
    GraphicBuffer screen{};
    Graphic_InitBuffer(&screen, 640, 480, nullptr, 0);
    Graphic_Clear(&screen, 0);
    // The cockpit's flat reticle.
    CockpitView(&screen);
    Camera_Current().flatReticle = 1;
    HudWorld_SetPlayerFlags(0);

    demo_.player = Object({kMid, kLevel, kMid}, 1, 3.0f, true);
    ASSERT_EQ(GameObject_GetUser(), demo_.player);
    Entities_SetUser(demo_.player->record);
    demo_.player->healthRatio = 0.6f;
    demo_.player->ammoRatio = 0.8f;
    demo_.player->curAmmo = 80;
    demo_.player->maxAmmo = 100;
    GameObject* target = Object({kMid + 15, kLevel, kMid + 90}, 2, 4.0f);
    target->healthRatio = 0.3f;
    demo_.player->SetTarget(target);
    GameObject* unit = Object({kMid - 40, kLevel, kMid + 60}, 1, 3.0f);
    unit->isSelected = 1;
    Object({kMid + 60, kLevel, kMid - 50}, 2, 3.0f);
    Object({kMid, kLevel, kMid + 600}, 1, 3.0f);  // beyond the radar's range
    GameObject_UpdateGrid();

    Radar& radar = Radar_Instance();
    UnitMarkers& markers = UnitMarkers_Instance();
    StatusPanel& panel = StatusPanel_Instance();
    TargetView& inset = TargetView_Instance();
    AimSight& sight = AimSight_Instance();
    radar.Init();
    markers.Init();
    panel.Init();
    inset.Init();
    sight.Startup();
    radar.Start();
    markers.Start();
    sight.MissionSetup();
    radar.Update(0.016f);
    // A height word holds 0.1 m steps: of the two steps around each hill's height, the vertex
    // takes the one the radar shows on the same pixel as the hill itself.
    for (int k = -24; k <= 24; k += 2)
        for (int i = -24; i <= 24; i += 2) {
            const double x = kMid + i * 10.0, z = kMid + k * 10.0;
            const HudScreenPoint want = radar.Project(radar.ToRadar(DVector{x, double(kLevel) + Hills(i, k), z}));
            uint16_t* cell = Terrain_GetCell(kMidCell + i, kMidCell + k);
            for (const double step : {std::floor((kLevel + Hills(i, k)) * 10.0), std::ceil((kLevel + Hills(i, k)) * 10.0)}) {
                const HudScreenPoint got = radar.Project(radar.ToRadar(DVector{x, double(float(step) * 0.1f), z}));
                if (got.x == want.x && got.y == want.y) {
                    *cell = uint16_t((*cell & ~kHeightMask) | uint16_t(step));
                    break;
                }
            }
        }
    panel.Update(1.0f);
    inset.Update(0.016f);
    sight.Simulate(0.016f);

    Radar_DrawFrame();
    Radar_DrawSweep();
    markers.Draw();
    inset.Draw();
    panel.Draw();
    radar.Draw();
    sight.DrawOverlay();

    Picture picture;
    picture.width = 640, picture.height = 480;
    const std::vector<uint8_t> rgb = content::MakeWorldPalette();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint8_t index = screen.pixels[size_t(y) * screen.width + x];
            for (int c = 0; c < 3; ++c) picture.bytes.push_back(rgb[size_t(index) * 3 + c]);
        }
    const std::string path = PicturePath("hud_demo.ppm");
    ASSERT_TRUE(SavePicture(picture, path)) << path;
    // Spot checks: the inset's black frame, its cleared window, the blips' order.
    EXPECT_EQ(screen.pixels[size_t(8) * screen.width + 640 * 3 / 4 - 12], HudColors.black);
    EXPECT_EQ(screen.pixels[size_t(20) * screen.width + 640 * 3 / 4], 223);
    ASSERT_EQ(radar.drawn.size(), 5u);
    // The ground falls away ahead of the craft: the sight meets nothing within its reach.
    EXPECT_EQ(sight.groundPoint, nullptr);
    EXPECT_EQ(sight.aimDistance, AimSight::kFar);
    EXPECT_EQ(radar.chevrons, 1);
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", CRC32_Memory(screen.pixels, 640 * 480));
    EXPECT_STREQ(text, "0x31EDB2E1") << "see " << path;
    Graphic_FreeBuffer(&screen);
}

// A craft whose class has no sprite of its own is named by the sample label of its definition,
// in its side's colour: in the target inset's corner and above its marker when targeted or
// selected, so that friend and foe read apart on the screen and not by colour alone.
TEST_F(HudDemoTest, ATargetOrSelectedCraftIsNamedInItsSidesColour) {
    GraphicBuffer screen{};
    Graphic_InitBuffer(&screen, 640, 480, nullptr, 0);
    RenderView& view = CockpitView(&screen);
    demo_.player = Object({kMid, kLevel, kMid}, 1, 3.0f, true);
    Entities_SetUser(demo_.player->record);
    DemoClass tank;  // a class as the definition "avtank" names it
    std::memcpy(tank.defName, "avtank", 6);
    const int name = Sprite_Find("avtank");
    ASSERT_GT(name, 0) << "the sample table labels the tank";
    ASSERT_EQ(tank.spriteIndex, 0u) << "a class without a sprite of its own";
    GameObject* enemy = Object({kMid + 15, kLevel, kMid + 90}, 2, 4.0f);
    GameObject* friendly = Object({kMid - 20, kLevel, kMid + 70}, 1, 4.0f);
    for (GameObject* craft : {enemy, friendly}) craft->objClass = &tank;
    GameObject_UpdateGrid();
    TargetView& inset = TargetView_Instance();
    UnitMarkers& markers = UnitMarkers_Instance();
    inset.Init();
    markers.Init();
    markers.Start();
    const struct {
        GameObject* craft;
        bool target;
        int colour;
    } cases[] = {{enemy, true, HudColors.red}, {friendly, true, HudColors.green}, {friendly, false, HudColors.green}};
    for (const auto& c : cases) {
        Graphic_Clear(&screen, 0);
        demo_.player->SetTarget(c.target ? c.craft : nullptr);
        c.craft->isSelected = !c.target;
        inset.Update(0.016f);
        inset.Draw();
        markers.Draw();
        const HudScreenPoint at = Hud_WorldToScreen(c.craft->pos, &view, nullptr);
        EXPECT_TRUE(HudSprite_Shows(&screen, name, at.x, at.y - 37, 0x290005, c.colour)) << c.colour;
        if (c.target) {
            EXPECT_TRUE(HudSprite_Shows(&screen, name, inset.frameLeft + 2, 11, 5, c.colour)) << c.colour;
        }
        c.craft->isSelected = 0;
    }
    Graphic_FreeBuffer(&screen);
}

// Every sprite the combat display and the sample weapons look up by name is in the sample
// table, and each marker base is followed by its green, yellow, red and blue variants.
TEST_F(HudDemoTest, EverySpriteTheDisplayNamesIsInTheSampleTable) {
    std::vector<std::string> names = {"status_left", "status_right", "hull", "hull_bar", "ammo", "ammo_bar", "weapon_*",
                                      "weapon_C", "weapon_R", "weapon_M", "weapon_S", "dot", "ground.G", "sight",
                                      "particle.0", "grnbar", "yelbar", "redbar", "radar_left", "radar_right", "radar5",
                                      "radar6", "reticle_gun", "icon_gun", "icon_cannon", "icon_mgun"};
    for (const char* c : {"O", "D", "U", "B", "R", "F", "A", "C", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0"})
        names.push_back(std::string("circ_") + c);
    for (int i = 0; i < 14; ++i) names.push_back("ping." + std::to_string(i));
    for (int i = 0; i < 4; ++i) names.push_back("ladder." + std::to_string(i));
    for (const char* c : {"E", "N", "W", "S"}) names.push_back(std::string("compas_") + c);
    for (const std::string& name : names) EXPECT_GT(Sprite_Find(name.c_str()), 0) << name;
    for (const char* base : {"object", "select", "target", "caret_u", "caret_l", "caret_r", "caret_d"}) {
        const int white = Sprite_Find((std::string(base) + ".W").c_str());
        ASSERT_GT(white, 0) << base;
        const char* const variants[4] = {"G", "Y", "R", "B"};
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(Sprite_Find((std::string(base) + "." + variants[v]).c_str()), white + 1 + v) << base << variants[v];
    }
}

}  // namespace
