// The combat display: status panel, target picking, aiming sight, sniper scope, markers and
// radar, each against a small world of hand-placed objects on a hand-made map (flat ground at 0,
// raised where a case needs the ground in the way) in the frame's object grid: a real user, the
// game clock, the camera's main view and the input sinks; the sounds and the warning voice's lines are heard
// at the audio seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Objkr/geometry.h"
#include "Objkr/rendersettings.h"
#include "Terrain/terramap.h"
#include "core/playerdef.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/inputsinks.h"
#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "core/seams/net.h"
#include "core/seams/shell.h"
#include "core/sysprobe.h"
#include "fun3d/craft.h"
#include "fun3d/craftservices.h"
#include "fun3d/framepasses.h"
#include "fun3d/gameobject.h"
#include "fun3d/hovercraft.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/teamrecord.h"
#include "fun3d/visibility.h"
#include "interface/bettyvoice.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/floatingnumbers.h"
#include "interface/gamekeys.h"
#include "interface/hud_fixture.h"
#include "interface/hudcolors.h"
#include "interface/objectivepanel.h"
#include "missions/scriptmission.h"
#include "platform/clock.h"
#include "render/d3d_fixture.h"
#include "render/display.h"
#include "render/graphicdriver.h"
#include "render/palette.h"
#include "render/renderqueue.h"
#include "render/billboard.h"
#include "render/sprite.h"
#include "support/world_reset.h"
#include "weapons/ordnance.h"
#include "weapons/radarlauncher.h"
#include "weapons/weapon.h"

namespace {

class PlainClass : public GameObjectClass {
public:
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<GameObject>(entity, this); }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

// A craft class of the category, for plain objects: its ranges are the cockpit's.
class ThingClass : public CraftClass {
public:
    explicit ThingClass(int32_t category) : CraftClass("thing", 'T' << 24 | 'H' << 16 | 'N' << 8 | 'G', category) {}
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<GameObject>(entity, this); }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

// A unit whose orders are the test's rule: select (1) an object of team 1, attack (4) any other,
// go (3) to a point.
class RuleUnit : public GameObject {
public:
    using GameObject::GameObject;
    int32_t GetCommandForTarget(GameObject* object) override { return object ? (object->team == 1 ? 1 : 4) : 0; }
    int32_t GetSelfCommand(const Vector&) override { return 3; }
};

// What the remaining fake services answer and what the display was seen to do.
struct World {
    std::vector<GameObject*> objects;
    float now = 10.0f;
    std::vector<std::string> spoken;
    std::vector<std::string> sounds;
};
World* g_world = nullptr;

// The hardware driver up on the recording device for the life of the object, a 640 x 480 screen,
// with the camera's main view and the display drawing into its screen; put down again after,
// the views back on the software screen they were on.
class HardwareDriver : public D3DFixture {
public:
    HardwareDriver() : software_(Camera_Current().view.buffer) {
        SetUp();
        up = ChooseHardware();
        if (!up) return;
        GraphicBuffer* screen = &g_graphicDriver.screen;
        Camera_Current().view.buffer = screen;
        Hud_Context().buffer = screen;
        ClearLog();
    }
    ~HardwareDriver() override {
        Camera_Current().view.buffer = software_;
        Hud_Context().buffer = software_;
        TearDown();
    }
    void TestBody() override {}

    bool up = false;

private:
    GraphicBuffer* software_;
};

// The blended quads waiting in the hardware batch: colour and inclusive corners.
std::vector<std::string> PendingFills() {
    const BatchBuffers& b = Batch_Buffers();
    std::vector<std::string> fills;
    for (uint32_t i = b.firstVertex; i + 3 < b.firstVertex + b.vertexCount; i += 4) {
        const GpuVertex* v = &b.vertexCopy[i];
        char text[64];
        std::snprintf(text, sizeof text, "fill %08X %d %d %d %d", v[0].diffuse, int(v[0].x), int(v[0].y), int(v[2].x) - 1,
                      int(v[2].y) - 1);
        fills.push_back(text);
    }
    return fills;
}

// A shot in flight that notes each view it is drawn in (the inset's world shows ordnance only
// through an ally's eye): whether the inset mark was set, the view's buffer height, window top and
// eye, and where the point (15, 2, 61) lies in the view.
struct InsetSeen {
    bool marked;
    int bufferHeight;
    float windowTop;
    DVector camera;
    Vector ahead;
};
class InsetProbe : public Ordnance {
public:
    using Ordnance::Ordnance;
    void Render(RenderView* view) override {
        Vector ahead{};
        View_TransformPoint(&ahead, view, 15.0, 2.0, 61.0);
        seen.push_back({Render_DrawingInset(), view->buffer->height, view->windowTop, view->cameraPosition, ahead});
        if (tuftColour) {
            // A flat sprite 5 m ahead of the view's camera, queued in the camera's space as the
            // grass tufts are.
            const RenderVertex v[4] = {{-1, 1, 5, 0, 0, {1.0f}}, {1, 1, 5, 0, 0, {1.0f}}, {1, -1, 5, 0, 0, {1.0f}},
                                       {-1, -1, 5, 0, 0, {1.0f}}};
            RenderQueue_AddPolygon(v, 4, uint32_t(tuftColour), 0, kRenderPrimitiveClipped, 5.0f);
        }
    }
    std::vector<InsetSeen> seen;
    int tuftColour = 0;  // queues a sprite of this colour when not 0
};

class CombatHudTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWorldForTest();
        GameObject_PoolInit();
        GameObject_ForgetUser();
        GameObject_SetSerialCounter(1);
        GameObject_List().clear();
        TeamRecord_CreateAll();
        SetPalette();
        HudColors_Init();
        HudWorld_SetClock(world_.now);
        Graphic_InitBuffer(&screen_, 640, 480, nullptr, 0);
        Graphic_Clear(&screen_, 0);
        View_Init(&view_, &screen_, 1.3962634f, 1.0f, 300.0f, 1.0f);
        Matrix eye{};
        eye.right = {1, 0, 0}, eye.up = {0, 1, 0}, eye.front = {0, 0, 1};
        View_SetCameraMatrix(&view_, eye);
        Camera_Current().flatReticle = 1;
        world_ = World{};
        g_world = &world_;
        Hud_Context().buffer = &screen_;
        Hud_Context().view = &view_;
        SetRange(100.0f);
        ASSERT_NO_FATAL_FAILURE(HudGround_Open(data_));
        ASSERT_NO_FATAL_FAILURE(HudFont_LoadReadable(data_.root));
        Install();
    }
    void TearDown() override {
        probe_.reset();
        ClearObjects();
        Entities_RemoveAll();
        for (Entity* e : roots_)
            if (e->state == kEntityAlive && e->id != 0 && !Entity_GetParent(e)) Entity_Release(e);
        EntityAlloc_FreeAll();
        TeamRecord_DestroyAll();
        GameObject_ForgetUser();
        // A test that drew through the queue leaves it open; the next one, in this suite or
        // another, must find it as a fresh process does.
        RenderQueue_Close();
        Graphic_FreeBuffer(&screen_);
        Hud_Context() = HudContext{};
        g_world = nullptr;
        CombatHud_Reset();
        Lang_Reset();
        GameObject_FreeGrid();
        data_.Close();
    }

    // n sprites of the test's own appended to the sprite table, each a 3 x 3 square of one
    // colour (the first `ink`, the next one more, ...); the first one's index, the rest after it.
    int Tiles(int n, int ink) {
        std::vector<uint8_t>& page = pages_.emplace_back(size_t(8 + 3 * n * 3));
        page[0] = uint8_t(3 * n), page[4] = 3;
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 3 * n; ++i) page[size_t(8 + row * 3 * n + i)] = uint8_t(ink + i / 3);
        int first = 0;
        for (int i = 0; i < n; ++i) {
            const int index = Sprite_Append(page.data(), 3 * i, 0, 3, 3);
            EXPECT_GT(index, 0);
            if (i == 0) first = index;
            EXPECT_EQ(index, first + i);
        }
        return first;
    }
    // The frame's object grid refilled with the objects where they stand now.
    static void Grid() { GameObject_UpdateGrid(); }
    // A ridge across the map whose face rises from the flat ground at z metres: the vertex line
    // 10 m on stands 50 m high, so a level line along +z at height 0 meets the ground at z.
    static void Ridge(float z) {
        const int k = int(std::lround(z / 10.0f)) + 1;
        HudGround_Set(-128, k, 128, k, 50.0f);
    }
    // The whole map flat at 0 again.
    static void Flatten() { HudGround_Set(-128, -128, 128, 128, 0.0f); }
    // Only `object` (none for nobody) has its concealment sensor on: a still object driven by a
    // process, with a concealment record whose threshold is above its speed, is creeping.
    static void SenseOnly(GameObject* object) {
        struct StillProcess : sObject {
            bool Load() override { return true; }
            bool Save(FILE*) override { return true; }
            const FactoryReg* GetFactory() const override { return nullptr; }
        };
        for (GameObject* o : GameObject_List()) {
            delete o->aiProcess;
            o->aiProcess = nullptr;
            delete o->conceal;
            o->conceal = nullptr;
        }
        if (!object) return;
        object->aiProcess = new StillProcess;
        object->conceal = new ConcealRecord(object, 1.0f);
        ASSERT_TRUE(ObjectSensor::IsActive(object->conceal));
    }

    static void SetPalette() {
        uint8_t rgb[768];
        for (int i = 0; i < 256; ++i) rgb[i * 3] = 255, rgb[i * 3 + 1] = 0, rgb[i * 3 + 2] = 255;
        const uint8_t set[12][3] = {{0, 0, 0},     {255, 255, 255}, {0, 255, 0},   {0, 0, 255},
                                    {255, 0, 0},   {153, 153, 153}, {0, 128, 0},   {128, 128, 0},
                                    {128, 0, 0},   {255, 255, 0},   {0, 0, 128},   {76, 76, 76}};
        std::memcpy(rgb, set, sizeof set);
        Palette_SetFloatColors(rgb);
    }

    static void Install() {
        // The player settings (all flags off) and what the display says and sounds.
        HudWorld_SetPlayerFlags(0);
        Seam_Audio().soundPlay = [](const char* name, Entity*, uint32_t, int) -> void* {
            g_world->sounds.push_back(name);
            return nullptr;
        };
        // Each line of the warning voice is over as soon as it starts.
        Seam_Audio().voicePlay = [](const char* name, void (*done)()) {
            g_world->spoken.push_back(name);
            done();
            return true;
        };
    }
    // Every object goes; the world starts again without a user.
    void ClearObjects() {
        std::vector<GameObject*> live = GameObject_List();
        for (GameObject* object : live) {
            if (object->entity) object->entity->classData = nullptr;
            delete object->hardpoints;
            object->hardpoints = nullptr;
            delete object;
        }
        world_.objects.clear();
    }

    // With a shape, the object's entity has one part showing it.
    GameObject* Object(Vector at, int team = 2, float radius = 2.0f, int category = 0, bool user = false,
                       Geometry* shape = nullptr) {
        Entity* e = Entity_New(nullptr);
        Entity_SetName(e, "thing");
        if (shape) {
            Entity* part = Entity_New(e);
            Entity_SetName(part, "body");
            part->geometry = shape;
            part->boundsRadius = 3.0f;
        }
        e->flags |= uint32_t(team) << kEntityTeamShift;
        if (user) e->flags |= kEntityUser;
        e->local = Matrix{};
        e->local.right = {1, 0, 0}, e->local.up = {0, 1, 0}, e->local.front = {0, 0, 1};
        e->local.posit = DVector{at.x, at.y, at.z};
        Entities_Add(e, 0, nullptr, nullptr);
        roots_.push_back(e);
        GameObject* object = GameObject_New<GameObject>(e, &craftClass_[category]);
        object->SetTeam(team);
        object->pos = at;
        object->radius = radius;
        object->perceivedTeam = team;
        object->healthRatio = 1.0f;
        object->illumination = 1.0f;
        world_.objects.push_back(object);
        return object;
    }
    // The cockpit's targeting and radar ranges of the user's craft.
    void SetRange(float range) {
        for (CraftClass* cls : {static_cast<CraftClass*>(&craftClass_[0]), static_cast<CraftClass*>(&hoverClass_)})
            cls->targetRange = cls->radarRange = range;
    }
    // The radar drawn once with every category's icon a square of its own: that icon.
    int DrawRadarWithSquareIcons() {
        Radar& radar = Radar_Instance();
        radar.Init();
        const int icon = Tiles(1, 100);
        std::fill(std::begin(radar.icons), std::end(radar.icons), icon);
        radar.Start();
        radar.Update(0.1f);
        radar.Draw();
        return icon;
    }
    // A clear screen and world a second on, the player's craft with a 100 m radar, and one
    // offensive unit of his team 40 m ahead.
    GameObject* FreshFriendlyUnit() {
        ClearObjects();
        Graphic_Clear(&screen_, 0);
        Plat_AdvanceVirtualClock(1000);
        Player();
        SetRange(100.0f);
        GameObject* unit = Object({0, 0, 40}, 1);
        unit->teamSlot = 6;
        return unit;
    }
    // Where an object's blip is on the radar.
    static HudScreenPoint OnRadar(const GameObject* o) {
        Radar& radar = Radar_Instance();
        return radar.Project(radar.ToRadar(DVector{o->pos.x, o->pos.y, o->pos.z}));
    }
    // A unit of team 1, far behind, selected in the command menu: what the sight and the picker
    // aim at is given its orders.
    GameObject* SelectedUnit() {
        Entity* e = Entity_New(nullptr);
        Entity_SetName(e, "unit");
        e->flags |= 1u << kEntityTeamShift;
        e->local.posit = DVector{0, 0, -5000};
        Entities_Add(e, 0, nullptr, nullptr);
        roots_.push_back(e);
        GameObject* unit = GameObject_New<RuleUnit>(e, &craftClass_[0]);
        unit->SetTeam(1);
        unit->pos = Vector{0, 0, -5000};
        CommandMenu& menu = CommandMenu_Instance();
        menu.selection[0] = unit->GetObjHandle();
        menu.selectionCount = 1;
        EXPECT_EQ(menu.SelectedObject(0), unit);
        return unit;
    }
    // The user's object on team 1.
    GameObject* Player(Vector at = {0, 0, 0}) {
        GameObject* p = Object(at, 1, 2.0f, 0, true);
        EXPECT_EQ(GameObject_GetUser(), p);
        return p;
    }
    // The user's hover craft at the position, heading along +x; its entity keeps its height.
    HoverCraft* HoverPlayer(Vector at) {
        Entity* e = Entity_New(nullptr);
        Entity_SetName(e, "hover");
        e->type = kTypeCraft;
        e->flags |= 0x20u | kEntityUser | (1u << kEntityTeamShift);
        e->local.right = {0, 0, -1}, e->local.up = {0, 1, 0}, e->local.front = {1, 0, 0};
        e->local.posit = DVector{at.x, at.y, at.z};
        Entities_Add(e, 0, nullptr, nullptr);
        roots_.push_back(e);
        hoverClass_.sensorRange = 0.0f;
        auto* craft = GameObject_New<HoverCraft>(e, &hoverClass_);
        craft->pos = at;
        world_.objects.push_back(craft);
        EXPECT_EQ(GameObject_GetUser(), craft);
        return craft;
    }

    GraphicBuffer screen_{};
    RenderView& view_ = Camera_Current().view;  // the camera's main view, over the screen
    World world_;
    ThingClass craftClass_[3] = {ThingClass(kCategoryCraft), ThingClass(kCategoryBuilding), ThingClass(3)};
    HoverCraftClass hoverClass_{"hover", uint32_t('H') << 24 | uint32_t('O') << 16 | uint32_t('V') << 8 | 'R',
                                kCategoryCraft};
    std::vector<Entity*> roots_;
    // A probe shot in flight far off (deleted with the fixture).
    InsetProbe& LaunchProbe() {
        Entity* e = Entity_New(nullptr);
        Entity_SetName(e, "probe");
        roots_.push_back(e);
        probe_ = std::make_unique<InsetProbe>(e, &probeClass_);
        Matrix at = kIdentityMatrix;
        at.posit = DVector{0, 500, 0};
        probe_->Launch(at, nullptr);
        return *probe_;
    }
    OrdnanceClass probeClass_{"ordnance", 0};
    std::unique_ptr<InsetProbe> probe_;
    ScratchDataRoot data_;
    std::deque<std::vector<uint8_t>> pages_;  // the test's own sprites' pages
};

// ---- the display's own view of the objects --------------------------------------------------

TEST_F(CombatHudTest, TheDisplayReadsTheColourFieldAndHiddenFlagOfTheObject) {
    Player();
    GameObject* o = Object({0, 0, 30}, 2);
    o->teamColours[0] = 0x11;
    o->teamColours[1] = 0x22;
    EXPECT_EQ(CombatHud_ShownTeam(o), 0x11);
    craftClass_[0].classFlags = 0x200;  // its class picks the second field
    EXPECT_EQ(CombatHud_ShownTeam(o), 0x22);
    EXPECT_FALSE(CombatHud_IsHidden(o));
    o->entity->flags |= kEntityNotDrawn;
    EXPECT_TRUE(CombatHud_IsHidden(o));
    // An object that is no craft has no radar record and no aim pitch.
    EXPECT_FALSE(CombatHud_TakePingRequest(o));
    EXPECT_EQ(CombatHud_AimPitch(o), 0.0f);
}

// What the player cannot see, the sight cannot rest on: a hidden object on the aim line is
// passed over for a visible one a little off it.
TEST_F(CombatHudTest, TheSightPassesOverAHiddenObject) {
    GameObject* craft = Player();
    GameObject* onLine = Object({0, 0, 50}, 2);
    GameObject* offLine = Object({1, 0, 60}, 2);
    Grid();
    Matrix aim{};
    aim.right = {1, 0, 0}, aim.up = {0, 1, 0}, aim.front = {0, 0, 1};
    EXPECT_EQ(AimSight_BestObject(aim, craft, nullptr), onLine);
    onLine->entity->flags |= kEntityNotDrawn;
    EXPECT_EQ(AimSight_BestObject(aim, craft, nullptr), offLine);
}

// Without a weapon the sight aims along the craft's body from its centre, turned by the whole of
// the pitch its weapon aim took from the pitch input this frame, as a mounted gun would be.
TEST_F(CombatHudTest, TheCraftsAimPitchTiltsTheSight) {
    HoverCraft* craft = HoverPlayer({100, 20, 50});
    AimSight& sight = AimSight_Instance();
    sight.Simulate(0.1f);
    EXPECT_NEAR(sight.aim.front.x, 1.0f, 1e-6f) << "level: along the body";
    EXPECT_NEAR(sight.aim.front.y, 0.0f, 1e-6f);
    EXPECT_DOUBLE_EQ(sight.aim.posit.x, 100.0);
    EXPECT_DOUBLE_EQ(sight.aim.posit.y, 20.0);
    craft->controls.pitch = 0.8f;
    craft->UpdateWeaponAim(0.1f);
    ASSERT_FLOAT_EQ(craft->aimPitch, 0.4f);
    sight.Simulate(0.1f);
    EXPECT_NEAR(sight.aim.front.y, std::sin(0.4f), 1e-5f);
    EXPECT_NEAR(sight.aim.front.x, std::cos(0.4f), 1e-5f);
}

// With a weapon the sight is the line its rounds leave along: the muzzle on its mount (off the
// craft's centre), raised or lowered by the whole aim pitch, the very placement the weapon fires
// from once it has taken its mount's placement.
TEST_F(CombatHudTest, TheSightIsTheSelectedWeaponsMuzzleLine) {
    HoverCraft* craft = HoverPlayer({0, 0, 0});
    Entity* mount = Entity_New(craft->entity);
    mount->local.posit = DVector{0.5, 2.0, -1.0};  // up, and to the left of the body's front (+x)
    Entity* gunEntity = Entity_New(mount);
    Weapon gun(gunEntity, nullptr);
    Craft_Services().weaponLocalMatrix = [](Weapon* w) -> Matrix* { return &w->entity->local; };
    HardpointList list(craft);
    list.weapons[0] = &gun;
    list.selected = 1u;
    craft->hardpoints = &list;
    AimSight& sight = AimSight_Instance();
    for (float pitch : {0.8f, -0.6f}) {
        SCOPED_TRACE(pitch);
        craft->controls.pitch = pitch;
        craft->UpdateWeaponAim(0.1f);
        sight.Simulate(0.1f);
        const float a = craft->aimPitch;
        EXPECT_NEAR(sight.aim.front.y, std::sin(a), 1e-5f) << "the whole aim pitch";
        EXPECT_NEAR(sight.aim.front.x, std::cos(a), 1e-5f);
        // The body's right is -z and its front +x: the mount's x of 0.5 lies at world z -0.5, its
        // z of -1 at x -1.
        EXPECT_NEAR(sight.aim.posit.x, -1.0, 1e-6);
        EXPECT_NEAR(sight.aim.posit.y, 2.0, 1e-6);
        EXPECT_NEAR(sight.aim.posit.z, -0.5, 1e-6);
        gun.UpdateMount(0.1f);
        const Matrix muzzle = gun.MuzzleWhenDue(0.0f, nullptr);
        EXPECT_NEAR(muzzle.front.y, sight.aim.front.y, 1e-6f) << "what the weapon fires along";
        EXPECT_NEAR(muzzle.posit.x, sight.aim.posit.x, 1e-9);
    }
    craft->hardpoints = nullptr;
    Craft_ResetServices();
}

// A ping request in the craft's radar record sounds one ping; a request without a value none.
TEST_F(CombatHudTest, TheCraftsPingRequestPingsTheRadarOnce) {
    HoverCraft* craft = HoverPlayer({0, 0, 0});
    Radar& radar = Radar_Instance();
    radar.Init();
    radar.Start();
    craft->radarPing = 1;
    craft->radarPingValue = 3.0f;
    radar.Update(0.1f);
    EXPECT_EQ(world_.sounds, (std::vector<std::string>{"ping.wav"}));
    EXPECT_FLOAT_EQ(radar.ping, 12.0f);
    EXPECT_EQ(craft->radarPing, 0) << "the radar took the request";
    radar.Update(0.1f);
    EXPECT_EQ(world_.sounds.size(), 1u);
    craft->radarPing = 1;
    craft->radarPingValue = 0.0f;
    radar.Update(0.1f);
    EXPECT_EQ(world_.sounds.size(), 1u) << "no value, no ping";
}

// The game keys a class may block (flag 0x20) read the flag word of the user's class: the
// information key toggles the information mode for a user of a plain class, not for one of a
// class that blocks it.
TEST_F(CombatHudTest, TheGameKeysReadTheFlagWordOfTheUsersClass) {
    uint8_t& infoMode = ObjectivePanel_Instance().infoMode;
    infoMode = 0;
    GameKey_Dispatch(38);
    EXPECT_EQ(infoMode, 1) << "no user: nothing blocks it";
    Entity* e = Entity_New(nullptr);
    Entity_SetName(e, "user");
    e->flags |= kEntityUser;
    Entities_Add(e, 0, nullptr, nullptr);
    roots_.push_back(e);
    PlainClass blocked;
    blocked.classFlags = 0x20;
    GameObject_New<GameObject>(e, &blocked);
    ASSERT_NE(GameObject_GetUser(), nullptr);
    GameKey_Dispatch(38);
    EXPECT_EQ(infoMode, 1) << "the user's class blocks the key";
    blocked.classFlags = 0;
    GameKey_Dispatch(38);
    EXPECT_EQ(infoMode, 0);
    delete GameObject_GetUser();
}

// ---- status panel ---------------------------------------------------------------------------

TEST_F(CombatHudTest, HullColoursChangeAtTheirBoundaries) {
    const struct {
        float ratio;
        int colour;
    } cases[] = {{1.0f, HudColors.green}, {0.5f, HudColors.green}, {0.49f, HudColors.yellow}, {0.25f, HudColors.yellow},
                 {0.24f, HudColors.red},  {0.0f, HudColors.red},   {-0.01f, HudColors.black}};
    for (const auto& c : cases) EXPECT_EQ(StatusPanel_HullColour(c.ratio), c.colour) << c.ratio;
}

TEST_F(CombatHudTest, TheShotCostFollowsTheWeaponSignature) {
    auto sig = [](const char* t) {
        return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
    };
    const struct {
        const char* signature;
        bool ordnance;
        int32_t cost;
    } cases[] = {{"DISP", true, 30}, {"RDRL", true, 30}, {"RDRL", false, 0}, {"IREF", false, 20}, {"RDMP", true, 20},
                 {"TRXP", false, 20}, {"CANN", true, 10}, {"CANN", false, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(StatusPanel_ShotCost(sig(c.signature), c.ordnance, 30, 20, 10), c.cost) << c.signature << c.ordnance;
}

TEST_F(CombatHudTest, TheShotCostOfAClassComesFromItsOrdnance) {
    auto sig = [](const char* t) {
        return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
    };
    OrdnanceClass shell("ordnance", sig("ORDN"));
    shell.ordIntParam = 7;
    WeaponClass cannon("cannon", sig("CANN"));
    WeaponClass dispenser("dispenser", sig("DISP"));
    EXPECT_EQ(CombatHud_ShotCostOf(&cannon, &shell), 7);
    EXPECT_EQ(CombatHud_ShotCostOf(&cannon, nullptr), 0) << "no ordnance: no cost";
    EXPECT_EQ(CombatHud_ShotCostOf(&dispenser, &shell), 0) << "not the shell's cost";
    EXPECT_EQ(CombatHud_ShotCostOf(nullptr, &shell), 0);
    // A radar launcher's shot costs its pod, not the shell, and nothing without a pod class.
    RadarLauncherClass radar("radarlauncher", sig("RDRL"));
    radar.shotCost = 9;
    EXPECT_EQ(CombatHud_ShotCostOf(&radar, &shell), 0) << "no pod class";
    struct PodClass : GameObjectClass {
        GameObject* BuildObject(Entity*) override { return nullptr; }
        GameObjectClass* Derive(const char*) override { return nullptr; }
    } pod;
    radar.podClass = &pod;
    EXPECT_EQ(CombatHud_ShotCostOf(&radar, &shell), 9);
    EXPECT_EQ(CombatHud_ShotCostOf(&radar, nullptr), 9) << "needs no ordnance";
}

TEST_F(CombatHudTest, GaugesEaseAndALongFrameSnaps) {
    GameObject* p = Player();
    p->healthRatio = 1.0f;
    p->ammoRatio = 0.5f;
    StatusPanel& panel = StatusPanel_Instance();
    panel.Init();
    panel.Update(0.1f);
    EXPECT_FLOAT_EQ(panel.hullShown, 1.0f) << "the first craft shown is shown as it is, not from empty";
    EXPECT_FLOAT_EQ(panel.ammoShown, 0.5f);
    panel.hullShown = panel.ammoShown = 0.0f;
    panel.Update(0.1f);  // t = 0.2
    EXPECT_NEAR(panel.hullShown, 0.2f, 1e-6f);
    EXPECT_NEAR(panel.ammoShown, 0.1f, 1e-6f);
    panel.Update(0.6f);  // t = 1.2: straight to the real values
    EXPECT_FLOAT_EQ(panel.hullShown, 1.0f);
    EXPECT_FLOAT_EQ(panel.ammoShown, 0.5f);
}

TEST_F(CombatHudTest, MountsAreColouredByTheirMasksAndShortWeaponsWarnOnce) {
    GameObject* p = Player();
    p->hardpoints = new HardpointList(p);
    HardpointList& hp = *p->hardpoints;
    Entity* part = Entity_New(p->entity);  // a cannon hardpoint
    part->type = 71;
    // Cannons whose shells cost 10, 50 and 5.
    WeaponClass cannon("cannon", 'C' << 24 | 'A' << 16 | 'N' << 8 | 'N');
    cannon.sprite2 = 7;
    OrdnanceClass shell10("ordnance", 'O' << 24 | 'R' << 16 | 'D' << 8 | 'N'), shell50("ordnance", 0), shell5("ordnance", 0);
    shell10.ordIntParam = 10, shell50.ordIntParam = 50, shell5.ordIntParam = 5;
    Weapon w0(nullptr, &cannon), w1(nullptr, &cannon), w2(nullptr, &cannon);
    w0.ordnanceClass = &shell10, w1.ordnanceClass = &shell50, w2.ordnanceClass = &shell5;
    Weapon* const weapons[3] = {&w0, &w1, &w2};
    for (int i = 0; i < 3; ++i) {
        hp.hardpoints[i] = part;
        hp.weapons[i] = weapons[i];
    }
    hp.hardpoints[3] = part;  // a hardpoint without a weapon
    hp.present = 0x7;
    hp.enabled = 0x7;
    hp.selected = 0x9;  // mount 0 and the empty mount 3
    p->curAmmo = 20;
    p->maxAmmo = 100;
    p->healthRatio = 0.8f;
    StatusPanel& panel = StatusPanel_Instance();
    panel.Init();
    panel.Draw();
    EXPECT_EQ(panel.volleyCost, 10);  // the empty mount adds nothing
    EXPECT_EQ(panel.shortMask, 0x2u);
    EXPECT_EQ(panel.mountColour[0], HudColors.yellow);  // selected and ready
    EXPECT_EQ(panel.mountColour[1], HudColors.grey6);   // short
    EXPECT_EQ(panel.mountColour[2], HudColors.green);
    EXPECT_EQ(panel.mountColour[3], HudColors.white);   // selected, no weapon
    EXPECT_EQ(ReadableFont_Read(&screen_, 640 - 116, 480 - 93 + 7, HudColors.white), "   2");
    HudWorld_SetJapanese(true);
    ASSERT_TRUE(Lang_IsJapanese());
    Graphic_Clear(&screen_, 0);
    panel.Draw();
    EXPECT_EQ(ReadableFont_Read(&screen_, 640 - 116, 480 - 93 + 7, HudColors.white), "");
    EXPECT_EQ(ReadableFont_Read(&screen_, 640 - 116 + 22, 480 - 93 + 7 + 4, HudColors.white), "   2") << "moved for Japanese";
    HudWorld_SetJapanese(false);
    // The warning voice speaks the American lines; it says what was queued, a frame a line.
    const int side = p->objClass->side;
    p->objClass->side = kSideAmerican;
    BettyVoice_WorldStart();
    const auto speak = [] {
        for (int frame = 0; frame < 8; ++frame) BettyVoice_Play();
    };
    speak();
    EXPECT_TRUE(world_.spoken.empty());
    // Every enabled weapon short: the line sounds once, and again after a reload and a new
    // shortage. The hull line likewise.
    p->curAmmo = 1;
    p->healthRatio = 0.2f;
    panel.Draw();
    panel.Draw();
    speak();
    EXPECT_EQ(world_.spoken, (std::vector<std::string>{"abetty9.wav", "abetty7.wav"})) << "out of ammunition, hull critical";
    p->curAmmo = 100;
    p->healthRatio = 0.9f;
    panel.Draw();
    p->curAmmo = 0;
    p->healthRatio = 0.1f;
    panel.Draw();
    speak();
    EXPECT_EQ(world_.spoken.size(), 4u);
    p->objClass->side = side;
    p->hardpoints = nullptr;
    delete &hp;
}

TEST_F(CombatHudTest, ANarrowScreenDrawsNoPanelBackgroundOrStrips) {
    Player();
    StatusPanel& panel = StatusPanel_Instance();
    panel.Init();
    // The background's two plates, side by side from the panel's corner 181 left of the right
    // edge and 93 up from the bottom.
    panel.statusLeft = Tiles(2, 200), panel.statusRight = panel.statusLeft + 1;
    panel.Draw();
    EXPECT_TRUE(HudSprite_Shows(&screen_, panel.statusLeft, 640 - 181, 480 - 93, 1, -1));
    EXPECT_TRUE(HudSprite_Shows(&screen_, panel.statusRight, 640 - 181 + 3, 480 - 93, 1, -1));
    GraphicBuffer narrow{};
    Graphic_InitBuffer(&narrow, 400, 300, nullptr, 0);
    Graphic_Clear(&narrow, 0);
    Hud_Context().buffer = &narrow;
    panel.Draw();
    EXPECT_EQ(std::count(narrow.pixels, narrow.pixels + 400 * 300, uint8_t(200)), 0) << "no plates";
    EXPECT_EQ(std::count(narrow.pixels, narrow.pixels + 400 * 300, uint8_t(201)), 0);
    // The mount strips are black fills: nothing but the gauges and the wedge touched the row.
    int painted = 0;
    for (int x = 400 - 117; x <= 400 - 16; ++x) painted += narrow.pixels[size_t(300 - 93 + 25) * narrow.width + x] != 0;
    EXPECT_EQ(painted, 0);
    Graphic_FreeBuffer(&narrow);
}

// ---- target picking -------------------------------------------------------------------------

TEST_F(CombatHudTest, FrontalTargetPicksTheBestAheadAndClearsASetTarget) {
    GameObject* p = Player();
    Object({30, 0, 60}, 2, 2.0f, 0);                     // 26.6 degrees off, narrow
    GameObject* ahead = Object({2, 0, 80}, 2, 2.0f, 0);  // nearly on the axis
    Object({0, 0, -20}, 2, 10.0f, 0);                    // behind
    Object({0, 0, 50}, 2, 2.0f, 2);                      // category 3: not a target
    Object({0, 0, 150}, 2, 2.0f, 0);                     // beyond the range
    Grid();
    SelectedUnit();
    EXPECT_EQ(TargetPicker_BestAhead(p), ahead);
    InputSink.frontal_target = 1;
    TargetPicker& picker = TargetPicker_Instance();
    picker.Update(0.1f);
    EXPECT_EQ(p->target, ahead->GetObjHandle());
    EXPECT_EQ(CommandMenu_Secondary().kind, 4);
    EXPECT_EQ(CommandMenu_Secondary().object, ahead);
    // Pressed again with a target: none, though a better one is ahead.
    picker.Update(0.1f);
    EXPECT_EQ(p->target, 0u);
    EXPECT_EQ(CommandMenu_Secondary().object, nullptr);
    EXPECT_FALSE(CommandMenu_Secondary().hasPoint);
}

TEST_F(CombatHudTest, ABigObjectCloseToTheAxisCountsInsideItsRadius) {
    GameObject* p = Player();
    // 50 degrees off the axis is outside the 45 degree cone; a wide object near the axis is not.
    GameObject* wide = Object({12, 0, 10}, 2, 20.0f, 0);
    Grid();
    EXPECT_EQ(TargetPicker_BestAhead(p), wide);
    wide->radius = 2.0f;
    EXPECT_EQ(TargetPicker_BestAhead(p), nullptr);
}

TEST_F(CombatHudTest, ASensedEnemyBehindTheGroundIsSkipped) {
    GameObject* p = Player();
    GameObject* hidden = Object({0, 0, 60}, 2);        // on the axis, behind a hill
    GameObject* aside = Object({20, 0, 60}, 2);        // worse aimed, in plain view
    Grid();
    const struct {
        GameObject* sensedObject;
        bool groundHit;
        GameObject* expected;
    } cases[] = {
        {nullptr, true, hidden},  // no sensor running: the ground is not asked
        {hidden, true, aside},    // its sensor is on and the ground is in the way
        {hidden, false, hidden},  // a clear line
        {p, true, hidden},        // the sensing object is the craft itself, not the candidate
    };
    for (const auto& c : cases) {
        SenseOnly(c.sensedObject);
        // The ground rises halfway to the hidden object, or lies flat.
        Flatten();
        if (c.groundHit) Ridge(30.0f);
        EXPECT_EQ(TargetPicker_BestAhead(p), c.expected);
    }
    // An ally is never tested against the ground (the one aside is an ally too, or it would win
    // as the only enemy).
    hidden->perceivedTeam = 1, aside->perceivedTeam = 1;
    SenseOnly(hidden);
    Ridge(30.0f);
    EXPECT_EQ(TargetPicker_BestAhead(p), hidden);
}

// In a brawl the target ahead is the foe: any enemy that qualifies beats every friend and
// neutral, however much better aimed; among the rest the aim alone decides.
TEST_F(CombatHudTest, TargetAheadPicksAnEnemyBeforeAnyFriendOrNeutral) {
    GameObject* p = Player();
    GameObject* own = Object({}, 1);
    GameObject* ownToo = Object({}, 1);
    GameObject* neutral = Object({}, 0);
    GameObject* enemy = Object({}, 2);
    ASSERT_TRUE(p->IsAlly(own));
    ASSERT_FALSE(p->IsEnemy(neutral));
    ASSERT_TRUE(p->IsEnemy(enemy));
    const Vector away{0, 0, -400};  // behind and out of range: never a candidate
    const Vector dead{0, 0, 60};
    const Vector off30{34.64f, 0, 60};  // 30 degrees off the axis
    const Vector off40{50.35f, 0, 60};  // 40 degrees off, still inside the cone
    const struct {
        const char* what;
        Vector own, ownToo, neutral, enemy;
        bool enemyBehindHill;
        GameObject* expected;
    } cases[] = {
        {"friend dead ahead, enemy 30 degrees off", dead, away, away, off30, false, enemy},
        {"neutral dead ahead, enemy 40 degrees off", away, away, dead, off40, false, enemy},
        {"only friends ahead: the better aimed", off30, dead, away, away, false, ownToo},
        {"a neutral races the friends by aim alone", off30, away, dead, away, false, neutral},
        {"the enemy is behind the craft", off30, away, away, {0, 0, -30}, false, own},
        {"the enemy is beyond the range", off30, away, away, {0, 0, 150}, false, own},
        {"the enemy is outside the cone", off30, away, away, {60, 0, 20}, false, own},
        {"the sensed enemy is behind a hill", off30, away, away, dead, true, own},
        {"the same enemy in plain view", off30, away, away, dead, false, enemy},
    };
    SenseOnly(enemy);
    for (const auto& c : cases) {
        own->pos = c.own, ownToo->pos = c.ownToo, neutral->pos = c.neutral, enemy->pos = c.enemy;
        Grid();
        Flatten();
        if (c.enemyBehindHill) Ridge(30.0f);
        EXPECT_EQ(TargetPicker_BestAhead(p), c.expected) << c.what;
    }
    // The key itself: with an enemy and a better-aimed friend ahead, T targets the enemy.
    own->pos = dead, enemy->pos = off30;
    Flatten();
    Grid();
    SelectedUnit();
    InputSink.frontal_target = 1;
    TargetPicker_Instance().Update(0.1f);
    EXPECT_EQ(p->target, enemy->GetObjHandle());
}

TEST_F(CombatHudTest, CycleBeaconRunsThroughTheBeaconSlotsAndWraps) {
    GameObject* p = Player();
    SelectedUnit();
    GameObject* b35 = Object({0, 0, 10}, 1);
    GameObject* b40 = Object({0, 0, 20}, 1);
    GameObject* b44 = Object({0, 0, 30}, 1);
    b35->teamSlot = 35, b40->teamSlot = 40, b44->teamSlot = 44;
    TeamRecord* team = TeamRecord::Get(1);
    for (GameObject* beacon : {b35, b40, b44}) ASSERT_TRUE(team->SetSlot(beacon->teamSlot, beacon));
    InputSink.cycle_beacon = 1;
    TargetPicker& picker = TargetPicker_Instance();
    const GameObject* expected[] = {b35, b40, b44, b35};
    for (const GameObject* e : expected) {
        picker.Update(0.1f);
        EXPECT_EQ(p->target, e->GetObjHandle());
    }
    // Kind 1 (select, for an own object) counts as none in the secondary record.
    EXPECT_EQ(CommandMenu_Secondary().kind, 0);
    // With only the current beacon left, the search comes round to its own slot.
    team->SetSlot(35, nullptr), team->SetSlot(44, nullptr);
    p->SetTarget(b40);
    picker.Update(0.1f);
    EXPECT_EQ(p->target, b40->GetObjHandle());
}

TEST_F(CombatHudTest, AnAllyStaysTargetedBeyondTheRangeAndAnEnemyIsDropped) {
    GameObject* p = Player();
    GameObject* ally = Object({0, 0, 500}, 1);
    GameObject* enemy = Object({0, 0, 500}, 2);
    GameObject* nearEnemy = Object({0, 0, 50}, 2);
    TargetPicker& picker = TargetPicker_Instance();
    p->SetTarget(ally);
    picker.Update(0.1f);
    EXPECT_EQ(p->target, ally->GetObjHandle());
    p->SetTarget(enemy);
    picker.Update(0.1f);
    EXPECT_EQ(p->target, 0u);
    p->SetTarget(nearEnemy);
    picker.Update(0.1f);
    EXPECT_EQ(p->target, nearEnemy->GetObjHandle());
    nearEnemy->entity->flags |= 0x200u;  // dead
    picker.Update(0.1f);
    EXPECT_EQ(p->target, 0u);
}

// ---- aiming sight ---------------------------------------------------------------------------

TEST_F(CombatHudTest, AnUprightAimKeepsTheLastLevelFrame) {
    Matrix aim{};
    aim.front = {0.6f, 0.0f, 0.8f};
    Matrix level{};
    ASSERT_TRUE(AimSight_LevelFrame(aim, &level));
    EXPECT_FLOAT_EQ(level.right.x, 0.8f);
    EXPECT_FLOAT_EQ(level.right.z, -0.6f);
    aim.front = {0.0f, 1.0f, 0.0f};  // standing on its tail
    aim.posit = {5, 6, 7};
    EXPECT_FALSE(AimSight_LevelFrame(aim, &level));
    EXPECT_FLOAT_EQ(level.front.x, 0.6f);
    EXPECT_FLOAT_EQ(level.front.z, 0.8f);
    EXPECT_DOUBLE_EQ(level.posit.z, 7.0);
    EXPECT_FALSE(std::isnan(level.right.x));
}

TEST_F(CombatHudTest, TheSightAimsAtObjectsInsideThreeQuartersOfTheirRadius) {
    GameObject* craft = Player();
    Matrix aim{};
    aim.right = {1, 0, 0}, aim.up = {0, 1, 0}, aim.front = {0, 0, 1};
    GameObject* far = Object({0, 0, 250}, 2, 5.0f);
    Grid();
    EXPECT_EQ(AimSight_BestObject(aim, craft, nullptr), nullptr);
    far->objClass = &craftClass_[1];  // a building: aimed at from any distance
    EXPECT_EQ(AimSight_BestObject(aim, craft, nullptr), far);
    far->objClass = &craftClass_[0];
    GameObject* side = Object({10, 0, 50}, 2, 20.0f);
    Grid();
    EXPECT_EQ(AimSight_BestObject(aim, craft, nullptr), side);
    side->radius = 12.0f;  // 9 < 10 and outside the narrow cone at 50
    EXPECT_EQ(AimSight_BestObject(aim, craft, nullptr), nullptr);
    side->pos = {10, 0, 150};  // inside the cone: g <= 0.01 l
    Grid();
    EXPECT_EQ(AimSight_BestObject(aim, craft, nullptr), side);
}

TEST_F(CombatHudTest, TheSightHandsTheAimedThingToTheCommandMenu) {
    // The scene stands 100 m in from the map's west edge, where the ground's points are playable.
    GameObject* craft = Player({100, 0, 0});
    SelectedUnit();
    AimSight& sight = AimSight_Instance();
    sight.dotSprite = 3;
    GameObject* enemy = Object({100, 0, 40}, 2, 4.0f);
    Grid();
    sight.Simulate(0.1f);
    EXPECT_EQ(sight.aimObject, enemy);
    EXPECT_EQ(CommandMenu_Primary().kind, 4);
    EXPECT_EQ(CommandMenu_Primary().object, enemy);
    EXPECT_EQ(sight.reticle, 3);  // no weapon with a reticle of its own
    EXPECT_EQ(sight.ladderBase, 0);
    sight.OnObjectRemoved(enemy);
    EXPECT_EQ(sight.aimObject, nullptr);
    // The ground: a hit inside the bounds gives a point, outside none. The enemy has gone
    // behind, and a ridge rises halfway along the sight's reach.
    enemy->pos = {100, 0, -1000};
    Grid();
    Ridge(100.0f);
    sight.Simulate(0.1f);
    ASSERT_NE(sight.groundPoint, nullptr);
    EXPECT_NEAR(sight.groundPoint->z, 100.0f, 1e-3f);
    EXPECT_EQ(CommandMenu_Primary().kind, 3);
    EXPECT_TRUE(CommandMenu_Primary().hasPoint);
    const TerrainBoundsInfo bounds = TerrainBounds;
    TerrainBounds.maxZm = 50.0f;  // the playable part of the map ends before the ridge
    sight.Simulate(0.1f);
    EXPECT_EQ(sight.groundPoint, nullptr);
    EXPECT_FALSE(CommandMenu_Primary().hasPoint);
    // Outside the cockpit states nothing is aimed at.
    TerrainBounds = bounds;
    Camera_Current().viewKind = 3;
    sight.Simulate(0.1f);
    EXPECT_EQ(sight.groundPoint, nullptr);
    (void)craft;
}

TEST_F(CombatHudTest, TheUsersAimPointIsTheTargetElseWhatTheSightRestsOn) {
    Vector at{};
    EXPECT_FALSE(AimSight_UserAimPoint(&at)) << "no user";
    // The scene stands 100 m in from the map's west edge, where the ground's points are playable.
    GameObject* craft = Player({100, 0, 0});
    AimSight& sight = AimSight_Instance();
    GameObject* enemy = Object({100, 0, 40}, 2, 4.0f);
    GameObject* picked = Object({130, 0, 60}, 2, 4.0f);
    Grid();
    sight.Simulate(0.1f);
    ASSERT_EQ(sight.aimObject, enemy);
    craft->SetTarget(picked);
    ASSERT_TRUE(AimSight_UserAimPoint(&at));
    EXPECT_EQ(at.x, 130.0f) << "the selected target first";
    craft->SetTarget(nullptr);
    ASSERT_TRUE(AimSight_UserAimPoint(&at));
    EXPECT_EQ(at.z, 40.0f) << "then the object under the sight";
    enemy->pos = {100, 0, -1000};  // gone behind; the ground rises halfway along the sight's reach
    Grid();
    Ridge(100.0f);
    sight.Simulate(0.1f);
    ASSERT_TRUE(AimSight_UserAimPoint(&at));
    EXPECT_NEAR(at.z, 100.0f, 1e-3f) << "then the ground under it";
    Flatten();
    sight.Simulate(0.1f);
    EXPECT_FALSE(AimSight_UserAimPoint(&at)) << "aiming at nothing";
}

// In the 3-D sight (flat reticle off) the ground marker gets a white line 2 units up the aim's up
// axis, drawn translucent at the display's line alpha.
TEST_F(CombatHudTest, TheGroundMarkerHasATranslucentWhiteLineUpFromIt) {
    Player({100, 0, 0});  // in from the map's west edge, where the ground's points are playable
    Matrix eye{};  // the view beside it, looking along z
    eye.right = {1, 0, 0}, eye.up = {0, 1, 0}, eye.front = {0, 0, 1};
    eye.posit = {100, 0, 0};
    View_SetCameraMatrix(&view_, eye);
    SelectedUnit();  // a unit that can go to the point: the marker is drawn
    ASSERT_EQ(RenderQueue_Init(), 1);
    AimSight& sight = AimSight_Instance();
    Ridge(100.0f);
    Camera_Current().flatReticle = 0;
    sight.Simulate(0.1f);
    ASSERT_NE(sight.groundPoint, nullptr);
    ASSERT_NE(sight.context, 0);
    const Vector ground = *sight.groundPoint;
    sight.Render(&view_);
    std::vector<const RenderItem*> lines;
    for (int b = RenderQueue_LowestBucket(); b <= RenderQueue_HighestBucket(); ++b)
        for (uint32_t at = RenderQueue_Bucket(b).head; at != kNoRenderItem;) {
            const RenderItem* item = RenderQueue_Item(at);
            if (item->kind == kRenderColouredLine) lines.push_back(item);
            at = item->next;
        }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->ref, static_cast<uint32_t>(HudColors.white));
    EXPECT_TRUE(lines[0]->flags & kLineTranslucent);
    EXPECT_EQ((lines[0]->flags >> kLineAlphaShift) & 0xFF, HudLineAlpha);
    // The view looks along z from the craft: view space is world space moved 100 m along x.
    const RenderLinePayload line = RenderItem_GetPayload<RenderLinePayload>(lines[0]);
    const Vector& up = sight.aim.up;
    EXPECT_NEAR(line.from[2], ground.z, 1e-3f);
    EXPECT_NEAR(line.to[0] - line.from[0], 2.0f * up.x, 1e-3f);
    EXPECT_NEAR(line.to[1] - line.from[1], 2.0f * up.y, 1e-3f);
    EXPECT_NEAR(line.to[2] - line.from[2], 2.0f * up.z, 1e-3f);
    // With the flat reticle nothing of the 3-D sight is queued.
    RenderQueue_Reset();
    Camera_Current().flatReticle = 1;
    sight.Render(&view_);
    EXPECT_EQ(RenderQueue_BytesUsed(), 0u);
}

// The aim frame already carries the aim pitch and the level setting (the weapons' aim applies
// both): the sight takes it as it is, with the level bit set or not.
TEST_F(CombatHudTest, TheSightTakesTheAimFrameAsItIs) {
    GameObject* craft = Player();
    craft->entity->local.front = {0.0f, -0.6f, 0.8f};  // nose down
    craft->entity->local.up = {0.0f, 0.8f, 0.6f};
    AimSight& sight = AimSight_Instance();
    for (uint32_t flags : {0u, 0x10u}) {
        HudWorld_SetPlayerFlags(flags);
        sight.Simulate(0.1f);
        EXPECT_NEAR(sight.aim.front.y, -0.6f, 1e-6f) << flags;
        EXPECT_NEAR(sight.aim.front.z, 0.8f, 1e-6f) << flags;
    }
}

// ---- sniper scope ---------------------------------------------------------------------------

TEST_F(CombatHudTest, TheScopeRectanglesFollowTheLayoutAndTheScreen) {
    int r[4];
    ASSERT_TRUE(SniperScope_Rect(&view_, false, r));
    EXPECT_EQ((std::vector<int>{r[0], r[1], r[2], r[3]}), (std::vector<int>{446, 162, 573, 289}));
    ASSERT_TRUE(SniperScope_Rect(&view_, true, r));
    EXPECT_EQ((std::vector<int>{r[0], r[1], r[2], r[3]}), (std::vector<int>{421, 160, 548, 287}));
    GraphicBuffer big{};
    Graphic_InitBuffer(&big, 1024, 768, nullptr, 0);
    RenderView bigView{};
    View_Init(&bigView, &big, 1.3962634f, 1.0f, 300.0f, 1.0f);
    ASSERT_TRUE(SniperScope_Rect(&bigView, false, r));
    EXPECT_EQ((std::vector<int>{r[0], r[1], r[2], r[3]}), (std::vector<int>{714, 259, 917, 463}));
    // Zoomed in, the rectangle is clipped to the screen, and further in nothing is left.
    bigView.zoom = 2.0f;
    ASSERT_TRUE(SniperScope_Rect(&bigView, false, r));
    EXPECT_EQ(r[0], 915);
    EXPECT_EQ(r[2], 1023);
    bigView.zoom = 4.0f;
    EXPECT_FALSE(SniperScope_Rect(&bigView, false, r));
    Graphic_FreeBuffer(&big);
}

TEST_F(CombatHudTest, TheScopeOpensOnlyForAPersonAimingASniperWeapon) {
    GameObject* p = Player();
    PlainClass person;
    person.category = kCategoryPerson;
    p->hardpoints = new HardpointList(p);
    // Real weapons without a mount: the scope reads the chosen one's mount matrix.
    WeaponClass sniper("sniper", uint32_t('S') << 24 | uint32_t('N') << 16 | uint32_t('I') << 8 | uint32_t('P'));
    Weapon gunWeapon(nullptr, nullptr);
    Weapon rifleWeapon(nullptr, &sniper);
    p->hardpoints->weapons[0] = &gunWeapon;
    p->hardpoints->weapons[1] = &rifleWeapon;
    SniperScope& scope = SniperScope_Instance();
    const struct {
        bool isPerson;
        uint32_t selected;
        bool opens;
    } cases[] = {{true, 0x2, true}, {true, 0x1, false}, {false, 0x2, false}, {true, 0x3, true}, {true, 0x0, false}};
    for (const auto& c : cases) {
        p->objClass = c.isPerson ? static_cast<GameObjectClass*>(&person) : &craftClass_[0];
        p->hardpoints->selected = c.selected;
        scope.pending = 0;
        scope.Update(0.1f);
        EXPECT_EQ(scope.pending, c.opens ? 1 : 0) << c.isPerson << " " << c.selected;
    }
    // The layout follows the person's side: large for the soviet side only.
    p->objClass = &person;
    p->hardpoints->selected = 0x2;
    for (int32_t side : {kSideUnknown, kSideAmerican, kSideSoviet, kSideAlien}) {
        person.side = side;
        scope.Update(0.1f);
        EXPECT_EQ(scope.large, side == kSideSoviet ? 1 : 0) << side;
    }
    // On the hardware driver the scope draws through its own viewport and blends its rectangle.
    {
        HardwareDriver driver;
        ASSERT_TRUE(driver.up);
        scope.pending = 1;
        SniperScope_Render();
        // Put back as it was: none set, which the device takes as the whole screen.
        EXPECT_EQ(Gpu_RecordedCalls("setViewport"), (std::vector<std::string>{"setViewport 446 162 128 128",
                                                                              "setViewport 0 0 0 0"}));
        EXPECT_EQ(PendingFills(), (std::vector<std::string>{"fill 0100FF00 446 162 573 289"}));
        EXPECT_EQ(scope.pending, 0);
    }
    // A person whose readiness test fails opens no scope.
    struct Unready : GameObject {
        using GameObject::GameObject;
        bool IsReady() override { return false; }
    };
    Entity* e = Entity_New(nullptr);
    Entity_SetName(e, "unready");
    e->flags |= kEntityUser;
    Entities_Add(e, 0, nullptr, nullptr);
    roots_.push_back(e);
    GameObject* unready = GameObject_New<Unready>(e, &person);
    unready->hardpoints = p->hardpoints;
    ASSERT_EQ(GameObject_GetUser(), unready);
    scope.pending = 0;
    scope.Update(0.1f);
    EXPECT_EQ(scope.pending, 0);
    unready->hardpoints = nullptr;
    delete p->hardpoints;
    p->hardpoints = nullptr;
}

// ---- target view ----------------------------------------------------------------------------

// While the inset's world is drawn the renderer is marked as drawing an inset, and with the
// line-doubling option the inset draws on halved lines (its clear on the halved rows); both end
// with the inset.
TEST_F(CombatHudTest, TheTargetInsetIsMarkedAndDrawnLineDoubledWhenTheOptionIsOn) {
    GameObject* p = Player();
    p->SetTarget(Object({0, 0, 50}, 1, 3.0f));
    // An ally's inset shows the shots in flight: the probe sees how it is drawn.
    const std::vector<InsetSeen>& seen = LaunchProbe().seen;
    uint8_t* def = PlayerDef_Record();
    std::memset(def, 0, 116);
    const uint32_t savedFlags = GraphicD3DFlags;
    GraphicD3DFlags = 0;
    TargetView& tv = TargetView_Instance();
    for (int lineDouble : {0, 1}) {
        SCOPED_TRACE(lineDouble);
        def[kPlayerDefLineDouble] = static_cast<uint8_t>(lineDouble);
        Graphic_Clear(&screen_, 5);
        tv.Init();
        tv.Update(0.1f);
        EXPECT_FALSE(Render_DrawingInset());
        TargetView_Render();
        ASSERT_EQ(seen.size(), size_t(lineDouble + 1));
        EXPECT_TRUE(seen.back().marked) << "marked while the inset's world is drawn";
        EXPECT_FALSE(Render_DrawingInset()) << "and no longer after";
        EXPECT_EQ(seen.back().bufferHeight, lineDouble ? 240 : 480);
        EXPECT_EQ(seen.back().windowTop, lineDouble ? 5.0f : 10.0f);
        EXPECT_EQ(screen_.height, 480) << "the screen is whole again";
        EXPECT_FALSE(Render_LineDoublingActive());
        // The window's first row is cleared either way: on halved lines it is row 5 of the
        // doubled rows, the screen's row 10 (a halved row spans two rows of the screen's memory).
        EXPECT_EQ(screen_.pixels[size_t(10) * screen_.width + 470], 223);
        EXPECT_EQ(screen_.pixels[size_t(10) * screen_.width + 469], HudColors.black);
    }
    GraphicD3DFlags = savedFlags;
}

TEST_F(CombatHudTest, TheTargetInsetDrawsOncePerUpdateFromBehindOrThroughTheAllysEyes) {
    GameObject* p = Player();
    GameObject* enemy = Object({0, 0, 50}, 2, 3.0f);
    GameObject* ally = Object({5, 0, 60}, 1, 3.0f);
    // An ally's eye sees the shots in flight too: the probe sees each view it is drawn in.
    const std::vector<InsetSeen>& insets = LaunchProbe().seen;
    auto at = [&](int x, int y) { return int(screen_.pixels[size_t(y) * screen_.width + x]); };
    // Each draw clears the inset's window: a screen cleared again shows whether it drew.
    Graphic_Clear(&screen_, 5);
    TargetView& tv = TargetView_Instance();
    tv.Init();
    p->SetTarget(enemy);
    TargetView_Render();
    EXPECT_EQ(at(470, 10), 5) << "nothing before an update";
    tv.Update(0.1f);
    tv.Draw();
    EXPECT_EQ(at(470, 10), 223);
    Graphic_Clear(&screen_, 5);
    TargetView_Render();
    EXPECT_EQ(at(470, 10), 5) << "once per update, by whichever call comes first";
    tv.Update(0.1f);
    TargetView_Render();
    Graphic_Clear(&screen_, 5);
    tv.Draw();
    EXPECT_EQ(at(470, 10), 5);
    tv.Update(0.1f);
    tv.Draw();
    // The inset at 640 x 480: columns 470 to 629, rows 10 to 130, framed two pixels wide.
    EXPECT_EQ((std::vector<int>{tv.frameLeft, tv.frameTop, tv.frameRight, tv.frameBottom}),
              (std::vector<int>{470, 10, 629, 130}));
    EXPECT_EQ((std::vector<float>{tv.view.windowLeft, tv.view.windowTop, tv.view.windowRight, tv.view.windowBottom}),
              (std::vector<float>{470, 10, 630, 131}));
    const int black = HudColors.black;
    EXPECT_EQ(at(468, 8), black);
    EXPECT_EQ(at(631, 9), black);
    EXPECT_EQ(at(468, 70), black);
    EXPECT_EQ(at(631, 132), black);
    EXPECT_EQ(at(470, 10), 223) << "the window is cleared";
    EXPECT_EQ(at(629, 130), 223);
    EXPECT_EQ(at(467, 8), 5) << "nothing outside the frame";
    EXPECT_EQ(at(632, 133), 5);
    // An enemy is seen from two radii behind it on the line from the craft, without the shots.
    EXPECT_TRUE(insets.empty());
    EXPECT_DOUBLE_EQ(tv.view.cameraPosition.z, 44.0);
    EXPECT_NEAR(tv.view.cameraPosition.x, 0.0, 1e-9);
    // An ally through its own placement.
    p->SetTarget(ally);
    tv.Update(0.1f);
    tv.Draw();
    ASSERT_EQ(insets.size(), 1u);
    EXPECT_DOUBLE_EQ(insets[0].camera.x, 5.0);
    EXPECT_DOUBLE_EQ(insets[0].camera.z, 60.0);
    // The hardware driver draws the inset through a viewport of its own, put back after, and
    // blends a fill over the framed rectangle.
    {
        HardwareDriver driver;
        ASSERT_TRUE(driver.up);
        tv.Update(0.1f);
        tv.Draw();
        // Put back as it was: none set, which the device takes as the whole screen.
        EXPECT_EQ(Gpu_RecordedCalls("setViewport"), (std::vector<std::string>{"setViewport 470 10 160 121",
                                                                              "setViewport 0 0 0 0"}));
        EXPECT_EQ(PendingFills(), (std::vector<std::string>{"fill 0100FF00 468 8 631 132"}));
    }
    // Without a target nothing is drawn.
    ASSERT_EQ(insets.size(), 2u);
    p->SetTarget(nullptr);
    tv.Update(0.1f);
    tv.Draw();
    EXPECT_EQ(insets.size(), 2u);
    EXPECT_EQ(tv.target, nullptr);
}

// An allied target with an eye part (a part of type 40) is seen from that part: its placement in
// the world at each draw. A new object in the freed slot of the old target has an eye of its own.
TEST_F(CombatHudTest, AnAlliedTargetIsSeenThroughItsEyePart) {
    GameObject* p = Player();
    GameObject* ally = Object({5, 0, 60}, 1, 3.0f);
    Entity* body = Entity_New(ally->entity);  // an ordinary part before the eye in the walk
    body->type = 7;
    Entity* eye = Entity_New(body);
    eye->type = kTypeCockpitPart;
    eye->local.right = {0, 0, -1}, eye->local.up = {0, 1, 0}, eye->local.front = {1, 0, 0};  // looks along +x
    eye->local.posit = {0, 2, 1};
    // An ally's eye sees the shots in flight: the probe sees each view it is drawn in (its
    // "ahead" is the point 10 along world +x from (5, 2, 61)).
    const std::vector<InsetSeen>& seen = LaunchProbe().seen;
    TargetView& tv = TargetView_Instance();
    tv.Init();
    p->SetTarget(ally);
    tv.Update(0.1f);
    TargetView_Render();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(tv.eyePart, eye);
    EXPECT_DOUBLE_EQ(seen[0].camera.x, 5.0);
    EXPECT_DOUBLE_EQ(seen[0].camera.y, 2.0);
    EXPECT_DOUBLE_EQ(seen[0].camera.z, 61.0);
    EXPECT_NEAR(seen[0].ahead.x, 0.0f, 1e-4f);
    EXPECT_NEAR(seen[0].ahead.z, 10.0f, 1e-4f) << "the eye's own heading";
    // The target moves: the eye goes with it.
    ally->entity->local.posit = {8, 0, 60};
    tv.Update(0.1f);
    TargetView_Render();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_DOUBLE_EQ(seen[1].camera.x, 8.0);
    // The ally goes; a new object without an eye takes its slot and becomes the target.
    const uint32_t oldHandle = ally->GetObjHandle();
    world_.objects.erase(std::find(world_.objects.begin(), world_.objects.end(), ally));
    delete ally;
    GameObject* next = Object({-20, 0, 30}, 1, 3.0f);
    ASSERT_EQ(static_cast<void*>(next), static_cast<void*>(ally)) << "the same slot";
    ASSERT_NE(next->GetObjHandle(), oldHandle);
    p->SetTarget(next);
    tv.Update(0.1f);
    TargetView_Render();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(tv.eyePart, nullptr);
    EXPECT_DOUBLE_EQ(seen[2].camera.x, -20.0) << "its own placement, not the old eye";
    EXPECT_DOUBLE_EQ(seen[2].camera.y, 0.0);
}

// The inset draws what its own camera sees, and only inside its frame: an enemy's body seen from
// behind, and a sprite queued in an ally's eye view (as the grass tufts are) fill the inset's
// middle; none of it lands on the rest of the screen, where the main camera would have put it
// (over the cockpit and the radar ring).
TEST_F(CombatHudTest, TheTargetInsetShowsWhatItsCameraSeesAndNothingOutsideIt) {
    // Flat faces keep their colour: every light level maps a colour to itself, no textures.
    std::vector<uint8_t> savedLuma(&LumaTable[0][0], &LumaTable[0][0] + sizeof LumaTable);
    for (int row = 0; row < 256; ++row)
        for (int c = 0; c < 256; ++c) LumaTable[row][c] = uint8_t(c);
    for (uint32_t& f : Render_Settings().faceFlags) f = 0;
    ASSERT_TRUE(RenderQueue_Init());
    constexpr int kShown = 9;
    // A square of side 4 across the enemy's body, facing -z: the craft looks at it along +z.
    Geometry* square = Geom_AllocBlock(4, 1, 4);
    const Vector corners[4] = {{-2, -2, 0}, {-2, 2, 0}, {2, 2, 0}, {2, -2, 0}};
    for (int i = 0; i < 4; ++i) {
        square->vertices[i] = corners[i];
        square->normals[i] = Vector{0, 0, -1};
        square->refStore[i].vertex = i;
    }
    square->faceCount = 1;
    GeomFace& face = square->faceStore[0];
    face.vertexCount = 4;
    face.colourIndex = kShown;
    face.refs = square->refStore;
    face.centroid = Vector{0, 0, 0};
    face.plane = Geom_FacePlane(face, square->vertices);
    square->firstFace = &face;

    const uint32_t savedFlags = GraphicD3DFlags;
    GraphicD3DFlags = 0;
    GameObject* p = Player();
    GameObject* enemy = Object({0, 10, 50}, 2, 3.0f, 0, false, square);
    // The ally looks along +z from 10 m up, as the player does.
    GameObject* ally = Object({0, 10, 50}, 1, 3.0f);
    LaunchProbe().tuftColour = kShown;
    auto at = [&](int x, int y) { return int(screen_.pixels[size_t(y) * screen_.width + x]); };
    auto count = [&](int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) n += at(x, y) == kShown;
        return n;
    };
    TargetView& tv = TargetView_Instance();
    tv.Init();
    struct Case {
        const char* what;
        GameObject* target;
        int least;  // of the inset's pixels (columns 470 to 629, rows 10 to 130)
    };
    for (const Case& c : {Case{"an enemy's body from 6 m behind", enemy, 1000}, Case{"a sprite 5 m ahead of an ally's eye", ally, 100}}) {
        SCOPED_TRACE(c.what);
        p->SetTarget(c.target);
        Graphic_Clear(&screen_, 5);
        tv.Update(0.1f);
        tv.Draw();
        EXPECT_EQ(at(550, 70), kShown);
        EXPECT_GT(count(470, 10, 629, 130), c.least);
        EXPECT_EQ(count(0, 0, 639, 479) - count(470, 10, 629, 130), 0) << "nothing of the inset outside it";
    }

    GraphicD3DFlags = savedFlags;
    RenderQueue_Reset();
    enemy->entity->child->geometry = nullptr;
    Geom_Free(square);
    RenderSettings_Reset();
    std::memcpy(&LumaTable[0][0], savedLuma.data(), savedLuma.size());
}

// ---- markers and projection --------------------------------------------------------------------

TEST_F(CombatHudTest, WorldToScreenDividesOnlyBeyondDepthOne) {
    float scale = 0;
    const HudScreenPoint a = Hud_WorldToScreen({10, 0, 10}, &view_, &scale);
    EXPECT_EQ(a.x, int(std::lround(view_.centreX + 10 * view_.scaleX / 10)));
    EXPECT_FLOAT_EQ(scale, view_.scaleX / 10);
    const HudScreenPoint b = Hud_WorldToScreen({0.5f, 0, 0.5f}, &view_, &scale);
    EXPECT_EQ(b.x, int(std::lround(view_.centreX + 0.5f * view_.scaleX)));
    Hud_WorldToScreen({1, 0, 0}, &view_, &scale);
    EXPECT_EQ(scale, 1e30f);
}

TEST_F(CombatHudTest, AFarCornerObjectGetsTheUpCaretClampedToTheLeft) {
    int x = 0, y = 0;
    EXPECT_EQ(Markers_PlaceOffScreen(-5000, -300, 640, 480, false, &x, &y), kCaretUp);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(Markers_PlaceOffScreen(-200, 240, 640, 480, false, &x, &y), kCaretLeft);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(Markers_PlaceOffScreen(320, 900, 640, 480, false, &x, &y), kCaretDown);
    EXPECT_EQ(y, 479);
    EXPECT_EQ(Markers_PlaceOffScreen(300, 200, 640, 480, false, &x, &y), -1);
}

TEST_F(CombatHudTest, MarkersShowFlaggedObjectsWithRangeAndHealth) {
    GameObject* p = Player();
    UnitMarkers& markers = UnitMarkers_Instance();
    markers.Start();
    // Marks and carets of their own, each of its own colour, let through as they are by an alpha
    // table that shows the source.
    std::vector<uint8_t> savedAlpha(&AlphaTable[0][0], &AlphaTable[0][0] + sizeof AlphaTable);
    for (int source = 0; source < 256; ++source)
        for (int under = 0; under < 256; ++under) AlphaTable[source][under] = uint8_t(source);
    const int marks = Tiles(35, 100);
    for (int i = 0; i < 7; ++i) markers.bases[i] = marks + i * 5;
    // A 4 x 20 bar of its own, inked 240.
    static uint8_t page[8 + 4 * 20] = {4, 0, 0, 0, 20, 0, 0, 0};
    std::fill(page + 8, page + sizeof page, uint8_t(240));
    const int yellowBar = Sprite_Append(page, 0, 0, 4, 20);
    ASSERT_GT(yellowBar, 0);
    markers.bars[0] = markers.bars[2] = Tiles(1, 250);
    markers.bars[1] = yellowBar;
    GameObject* enemyOff = Object({-500, 0, 10}, 2);  // off screen, unflagged
    (void)enemyOff;
    GameObject* target = Object({0, 0, 1234}, 2);
    target->healthRatio = 0.3f;
    p->SetTarget(target);
    markers.Draw();
    // The distance, right-aligned 32 right of the target and 37 below it, in its colour.
    const HudScreenPoint at = Hud_WorldToScreen(target->pos, &view_, nullptr);
    EXPECT_EQ(ReadableFont_Read(&screen_, at.x + 32 - 5 * kReadableGlyphWidth, at.y + 37, CombatHud_ShownTeam(target)),
              "1234m");
    const int red = markers.colourClass[HudColors.red];
    EXPECT_EQ(red, 3);
    auto inked = [&](int colour) { return std::count(screen_.pixels, screen_.pixels + 640 * 480, uint8_t(colour)); };
    // The target's mark in red on it; no caret for the unflagged enemy (a mark's colour is 100
    // plus its index from the first).
    EXPECT_TRUE(HudSprite_Shows(&screen_, markers.bases[kMarkTarget] + red, at.x, at.y, 0x250004, -1));
    EXPECT_EQ(inked(100 + kCaretLeft * 5 + red), 0);
    // The health bar is 20 rows centred on the point: its upper 70 percent are cut away, the
    // lower 6 rows of its 4 columns shown from 14 rows below its top.
    EXPECT_EQ(inked(240), 4 * 6);
    int top = 480;
    for (int y = 0; y < 480 && top == 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (screen_.pixels[size_t(y) * 640 + x] == 240) top = y;
    EXPECT_EQ(top, at.y - 10 + 14);
    std::memcpy(&AlphaTable[0][0], savedAlpha.data(), savedAlpha.size());
}

// In a network game a flagged object carries its owner's name above its icon; an object only just
// hit shows the name alone.
TEST_F(CombatHudTest, MarkersNameTheOwningPlayerInANetworkGame) {
    const NetSeam savedNet = Seam_Net();
    Seam_Net().isNetworkGame = [] { return true; };
    Seam_Net().playerName = [](uint16_t id) -> const char* { return id == 44 ? "B" : nullptr; };
    GameObject* p = Player();
    UnitMarkers& markers = UnitMarkers_Instance();
    markers.Start();
    GameObject* target = Object({0, 0, 1234}, 2);
    target->playerId = 44;
    GameObject* hit = Object({30, 0, 500}, 2);
    hit->playerId = 44;
    hit->playerShot = world_.now - 1.0f;
    GameObject* nobody = Object({-30, 0, 500}, 2);  // hit, but no player owns it
    nobody->playerShot = world_.now - 1.0f;
    p->SetTarget(target);
    markers.Draw();
    // The name centred above each owned one (these have no icon), the target's distance below it.
    auto read = [&](GameObject* o, int dx, int dy) {
        const HudScreenPoint at = Hud_WorldToScreen(o->pos, &view_, nullptr);
        return ReadableFont_Read(&screen_, at.x + dx, at.y + dy, CombatHud_ShownTeam(o));
    };
    const int above = -37 - kReadableHeight;
    EXPECT_EQ(read(target, -kReadableGlyphWidth / 2, above), "B");
    EXPECT_EQ(read(hit, -kReadableGlyphWidth / 2, above), "B");
    EXPECT_EQ(read(nobody, -kReadableGlyphWidth / 2, above), "");
    EXPECT_EQ(read(target, 32 - 5 * kReadableGlyphWidth, 37), "1234m");
    EXPECT_EQ(read(hit, 32 - 3 * kReadableGlyphWidth, 37), "") << "no distance but the target's";
    Seam_Net() = savedNet;
}

// ---- floating numbers ---------------------------------------------------------------------------

// Numbers added through the cockpit seam are drawn once, each at its point's place on the screen,
// and the list is empty after the draw; a point behind the eye is dropped without a mirrored
// draw, and a frame without a view still empties the list.
TEST_F(CombatHudTest, FloatingNumbersAreDrawnOnceAtTheirPointsAndThenGone) {
    CombatHud_InstallSeam();
    struct Case {
        Vector point;
        float value;
        const char* shown;  // null: not drawn
    };
    const Case cases[] = {
        {{10, 5, 100}, 0.25f, "0.25"},
        {{-40, 0, 60}, 1.0f, "1.00"},
        {{0, 0, -50}, 0.5f, nullptr},  // behind the eye
        {{3, 0, 0.5f}, 0.75f, nullptr},  // nearer than depth 1
    };
    for (const Case& c : cases) Seam_Cockpit().floatingNumberAdd(c.point, c.value);
    ASSERT_EQ(FloatingNumbers().size(), std::size(cases));
    EXPECT_FLOAT_EQ(FloatingNumbers()[0].value, 0.25f);

    UnitMarkers_Instance().Draw();
    // Each shown number centred on its point's place, standing on it.
    for (const Case& c : cases) {
        if (!c.shown) continue;
        const HudScreenPoint p = Hud_WorldToScreen(c.point, &view_, nullptr);
        const int width = int(std::strlen(c.shown)) * kReadableGlyphWidth;
        EXPECT_EQ(ReadableFont_Read(&screen_, p.x - width / 2, p.y - kReadableHeight, HudColors.white), c.shown);
    }
    EXPECT_TRUE(FloatingNumbers().empty());
    auto whitePixels = [&] { return std::count(screen_.pixels, screen_.pixels + 640 * 480, uint8_t(HudColors.white)); };

    Graphic_Clear(&screen_, 0);
    UnitMarkers_Instance().Draw();
    EXPECT_EQ(whitePixels(), 0) << "drawn once";

    view_.buffer = nullptr;  // the camera has no main view
    ASSERT_EQ(Camera_MainView(), nullptr);
    Seam_Cockpit().floatingNumberAdd({0, 0, 100}, 0.5f);
    UnitMarkers_Instance().Draw();
    EXPECT_EQ(whitePixels(), 0);
    EXPECT_TRUE(FloatingNumbers().empty()) << "emptied without a view";
}

// A display that never draws (hidden, paused) does not let a building producer's numbers pile up.
TEST_F(CombatHudTest, FloatingNumbersOfFramesNeverDrawnStayBounded) {
    CombatHud_InstallSeam();
    for (size_t i = 0; i < kFloatingNumberMax * 3; ++i) Seam_Cockpit().floatingNumberAdd({0, 0, 100}, 0.1f);
    EXPECT_EQ(FloatingNumbers().size(), kFloatingNumberMax);
    CombatHud_Reset();
    EXPECT_TRUE(FloatingNumbers().empty()) << "a new mission starts with none";
}

// ---- radar -------------------------------------------------------------------------------------

TEST_F(CombatHudTest, RadarGeometryAndRefreshInterval) {
    Radar& radar = Radar_Instance();
    radar.Layout(480);
    EXPECT_EQ(radar.radius, 110);
    EXPECT_EQ(radar.centreX, 120);
    EXPECT_EQ(radar.centreY, 400);
    radar.Layout(768);
    EXPECT_EQ(radar.radius, 110);
    EXPECT_EQ(radar.centreY, 688);
    EXPECT_EQ(Radar_IntervalFor(60.0f, 0), 200u);
    EXPECT_EQ(Radar_IntervalFor(50.0f, 200), 200u);
    EXPECT_EQ(Radar_IntervalFor(50.0f, 0), 0u);
    EXPECT_EQ(Radar_IntervalFor(35.0f, 200), 0u);
}

TEST_F(CombatHudTest, RadarPingsBlipsAndChevrons) {
    // The user's hover craft, heading along +z like a plain object, with a ping asked for.
    HoverCraft* p = HoverPlayer({0, 0, 0});
    p->entity->local.right = {1, 0, 0}, p->entity->local.front = {0, 0, 1};
    p->SetTeam(1);
    p->healthRatio = 1.0f;
    p->radarPing = 1;
    p->radarPingValue = 3.0f;
    SetRange(100.0f);
    GameObject* ownFar = Object({0, 0, 400}, 1);
    GameObject* enemyFarHidden = Object({400, 0, 0}, 2);
    enemyFarHidden->illumination = 0.0f;
    GameObject* nearEnemy = Object({0, 0, 20}, 2);
    GameObject* farEnemy = Object({0, 0, 80}, 2);
    ownFar->enemyShot = 9.5f;
    Radar& radar = Radar_Instance();
    radar.Init();
    radar.Start();
    radar.Update(0.1f);
    EXPECT_EQ(world_.sounds, (std::vector<std::string>{"ping.wav"}));
    EXPECT_FLOAT_EQ(radar.ping, 12.0f);
    EXPECT_TRUE(radar.reliefPending);
    EXPECT_FALSE(radar.Relief().empty());
    world_.now = 11.0f;
    HudWorld_SetTime(world_.now);
    for (int i = 0; i < 6; ++i) radar.Update(0.1f);
    EXPECT_NEAR(radar.ping, 0.0f, 1e-5f);
    radar.Draw();
    // Far to near; the hidden enemy beyond the range is absent, the own one a chevron.
    EXPECT_EQ(radar.drawn, (std::vector<GameObject*>{ownFar, farEnemy, nearEnemy, p}));
    EXPECT_EQ(radar.chevrons, 1);
    // The growl once for the hit, not again within its second.
    EXPECT_EQ(std::count(world_.sounds.begin(), world_.sounds.end(), "cgrowl.wav"), 1);
    radar.Draw();
    EXPECT_EQ(std::count(world_.sounds.begin(), world_.sounds.end(), "cgrowl.wav"), 1);
    // A craft without a positive range shows nothing.
    SetRange(0.0f);
    Plat_AdvanceVirtualClock(1000);
    radar.Update(0.1f);
    EXPECT_TRUE(radar.Relief().empty());
    radar.Draw();
    EXPECT_TRUE(radar.drawn.empty());
}

// An enemy inside the radar's range is on it whether or not a sensor of the team sees it (an enemy
// player's craft no sensor saw vanished once it had faded); beyond the range an unseen one is not.
TEST_F(CombatHudTest, AnEnemyInsideTheRangeIsShownSensedOrNot) {
    const struct {
        Vector at;
        float illumination;
        bool shown;
    } cases[] = {{{0, 0, 60}, 0.0f, true}, {{0, 0, 60}, 1.0f, true}, {{300, 0, 0}, 0.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.z << " lit " << c.illumination);
        ClearObjects();
        Plat_AdvanceVirtualClock(1000);  // a relief refresh each time
        GameObject* p = Player();
        SetRange(100.0f);
        GameObject* enemy = Object(c.at, 2);
        enemy->illumination = c.illumination;
        Radar& radar = Radar_Instance();
        radar.Init();
        radar.Start();
        radar.Update(0.1f);
        radar.Draw();
        EXPECT_EQ(std::count(radar.drawn.begin(), radar.drawn.end(), enemy), c.shown ? 1 : 0);
        EXPECT_EQ(std::count(radar.drawn.begin(), radar.drawn.end(), p), 1);
    }
}

// The own units' category icons are green, or grey while the mission's flag asks for it; one an
// enemy hit lately is red either way.
TEST_F(CombatHudTest, OwnUnitIconsAreGreenOrGreyByTheMissionsFlagAndRedWhenHit) {
    const struct {
        uint32_t flag;
        bool hit;
        int colour;
    } cases[] = {{0, false, HudColors.green}, {1, false, HudColors.grey6}, {0x80, false, HudColors.grey6},
                 {0, true, HudColors.red},    {1, true, HudColors.red}};
    ASSERT_NE(HudColors.green, HudColors.grey6);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << (c.hit ? ", hit" : ""));
        Mission_RadarGreyFlag = c.flag;
        GameObject* unit = FreshFriendlyUnit();
        unit->enemyShot = c.hit ? world_.now - 1.0f : -1e30f;
        const int icon = DrawRadarWithSquareIcons();
        // The icon on the unit's blip, painted in its colour and in no other.
        const HudScreenPoint q = OnRadar(unit);
        for (int colour : {HudColors.green, HudColors.grey6, HudColors.red})
            EXPECT_EQ(HudSprite_Shows(&screen_, icon, q.x, q.y, 0x250005, colour), colour == c.colour) << colour;
    }
    Mission_RadarGreyFlag = 0;
}

// A unit of the player's own shows on the radar as its category's letter, never as the square an
// enemy shows as; it turns red only while an enemy's shot at it is less than 2 seconds old, not
// for a friend's shot, a ram or an older shot.
TEST_F(CombatHudTest, AFriendsRadarMarkIsRedOnlyWhileAnEnemysShotIsFresh) {
    const struct {
        const char* what;
        float GameObject::*when;
        float ago;
        bool red;
    } cases[] = {{"untouched", nullptr, 0.0f, false},
                 {"shot by a friend", &GameObject::friendShot, 1.0f, false},
                 {"rammed by an enemy", &GameObject::enemyCollide, 1.0f, false},
                 {"shot by an enemy 2.5 s ago", &GameObject::enemyShot, 2.5f, false},
                 {"shot by an enemy 1 s ago", &GameObject::enemyShot, 1.0f, true}};
    auto countColour = [&](int colour) { return int(std::count(screen_.pixels, screen_.pixels + 640 * 480, uint8_t(colour))); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* unit = FreshFriendlyUnit();
        if (c.when) unit->*c.when = world_.now - c.ago;
        GameObject* enemy = Object({20, 0, 40}, 2);
        const int icon = DrawRadarWithSquareIcons();
        const HudScreenPoint q = OnRadar(unit);
        const int colour = c.red ? HudColors.red : HudColors.green;
        EXPECT_TRUE(HudSprite_Shows(&screen_, icon, q.x, q.y, 0x250005, colour)) << "its letter";
        // The enemy's square: 5 x 5 in its own colour, the only other red on the radar.
        const HudScreenPoint e = OnRadar(enemy);
        const int enemyColour = int(screen_.pixels[size_t(e.y) * 640 + size_t(e.x)]);
        EXPECT_EQ(enemyColour, HudShadeTable[15][CombatHud_ShownTeam(enemy) & 0xFF]);
        EXPECT_EQ(countColour(HudColors.red) - (enemyColour == HudColors.red ? 25 : 0), c.red ? 9 : 0)
            << "red only on the friend's letter, and only when shot by an enemy lately";
    }
}

TEST_F(CombatHudTest, RadarStalksOnlyBeyondTwoPixels) {
    Player();
    SetRange(100.0f);
    GameObject* blip = Object({0, 0, 30}, 2);
    Radar& radar = Radar_Instance();
    radar.Init();
    radar.Start();
    radar.Update(0.1f);
    auto whites = [&] {
        int n = 0;
        for (size_t i = 0; i < size_t(screen_.width) * size_t(screen_.height); ++i) n += screen_.pixels[i] == HudColors.white;
        return n;
    };
    // Heights above the ground and whether a stalk joins blip and ground (a unit of height is
    // about 0.95 pixels here: 110 pixels for 100 units, tilted 30 degrees).
    const struct {
        float height;
        bool stalk;
    } cases[] = {{0.0f, false}, {1.5f, false}, {3.5f, true}, {30.0f, true}, {-30.0f, true}};
    for (const auto& c : cases) {
        blip->pos.y = c.height;
        Graphic_Clear(&screen_, 0);
        radar.Draw();
        EXPECT_EQ(whites() > 0, c.stalk) << c.height;
    }
}

TEST_F(CombatHudTest, TheRadarReliefStopsAtItsLimit) {
    Player();
    SetRange(3000.0f);
    Radar& radar = Radar_Instance();
    radar.Init();
    radar.Start();
    radar.Update(0.016f);
    EXPECT_EQ(radar.Relief().size(), size_t(kRadarReliefMax));
}

// A frame nobody draws (a headless run) reads no terrain for the radar: its relief is worked out
// when first asked for after a refresh, once, and shows where the craft was at that refresh.
TEST_F(CombatHudTest, TheRadarReliefIsWorkedOutOnlyWhenAskedForAndFromItsRefresh) {
    // The ground the relief would show changes between refreshes and asks: what the relief shows
    // tells when it read the map.
    GameObject* p = Player();
    SetRange(100.0f);
    Radar& radar = Radar_Instance();
    radar.Init();
    radar.Start();
    auto refreshAt = [&](double x) {
        p->pos.x = x;
        Plat_AdvanceVirtualClock(1000);
        radar.Update(0.1f);
    };
    auto same = [](const std::vector<Radar::Point>& a, const std::vector<Radar::Point>& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](const Radar::Point& u, const Radar::Point& v) {
                   return u.x == v.x && u.y == v.y;
               });
    };
    refreshAt(0.0);
    const std::vector<Radar::Point> flat = radar.Relief();
    ASSERT_FALSE(flat.empty());
    // Refreshed over flat ground, then a hill raised before anyone asks: the relief asked for
    // afterwards shows the hill, so the refreshes themselves read nothing.
    for (int i = 0; i < 5; ++i) refreshAt(0.0);
    EXPECT_TRUE(radar.reliefPending);
    HudGround_Set(-2, -2, 2, 2, 30.0f);
    const std::vector<Radar::Point> hill = radar.Relief();
    EXPECT_FALSE(same(flat, hill));
    // Asked again after the hill went: not worked out again.
    Flatten();
    EXPECT_TRUE(same(radar.Relief(), hill));

    refreshAt(0.0);
    p->pos.x = 15.0;  // moved after the refresh: the relief is still the refresh's
    const std::vector<Radar::Point> atZero = radar.Relief();
    EXPECT_TRUE(same(atZero, flat));
    refreshAt(15.0);
    const std::vector<Radar::Point> atFifteen = radar.Relief();
    refreshAt(0.0);
    const std::vector<Radar::Point> again = radar.Relief();
    EXPECT_TRUE(same(atZero, again));
    EXPECT_FALSE(same(atZero, atFifteen));
}
}  // namespace
