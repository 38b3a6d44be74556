// The scrap and pilot counters of the user's team, drawn with the sample sprites and font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/teamrecord.h"
#include "interface/hud_fixture.h"
#include "interface/hudcolors.h"
#include "interface/resourcepanel.h"
#include "render/font.h"
#include "render/graphicbuffer.h"
#include "render/sprite.h"
#include "support/world_reset.h"

namespace {

// A game object class that builds a bare GameObject for any entity and derives nothing; User()
// gives it to the craft it makes.
class PlainClass : public GameObjectClass {
public:
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<GameObject>(entity, this); }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

// Every test screen is cleared to this index, and any pixel of another value counts as ink in the
// checks below.
constexpr int kBackdrop = 0;
constexpr int kHeight = 64;

// Right and bottom are exclusive, matching SpriteAt, which sets them to x + w and y + h.
struct Rect {
    int left, top, right, bottom;  // right and bottom exclusive
    bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

class ResourcePanelTest : public HudArtTest {
protected:
    // The world is reset before the HUD art fixture sets up. The test then stops unless the art
    // installs, the main font exists and Init gives all four sprites an index above zero.
    void SetUp() override {
        ResetWorldForTest();
        HudArtTest::SetUp();
        ASSERT_TRUE(InstallArt(true));
        ASSERT_NE(Font_Main(), nullptr);
        HudWorld_Begin();
        ResourcePanel& panel = ResourcePanel_Instance();
        panel.Init();
        for (int sprite : {panel.scrapIcon, panel.scrapPanel, panel.pilotIcon, panel.pilotPanel}) ASSERT_GT(sprite, 0);
    }
    void TearDown() override {
        // The entities that User() added are handed over as roots, so the HUD world ends with them
        // before the sprite table is freed.
        HudWorld_End(GameObject_List(), roots_);
        Sprite_FreeTable();
        HudArtTest::TearDown();
    }

    // The user's craft on team 1, whose record holds the counts.
    void User(int32_t scrap, int32_t maxScrap, int32_t pilots, int32_t maxPilots) {
        Entity* e = Entity_New(nullptr);
        Entity_SetName(e, "craft");
        // This marks the entity as the user's and puts team 1 in the team bits; the assertion
        // below checks that GameObject_GetUser then finds this craft.
        e->flags |= kEntityUser | 1u << kEntityTeamShift;
        Entities_Add(e, 0, nullptr, nullptr);
        roots_.push_back(e);
        GameObject* craft = GameObject_New<GameObject>(e, &class_);
        craft->SetTeam(1);
        ASSERT_EQ(GameObject_GetUser(), craft);
        TeamRecord* team = TeamRecord::Get(1);
        // For example, User(5, 40, 123, 1000) is expected to show as "05/40" and "123/1000", so
        // the scrap count is padded to two digits.
        team->curScrap = scrap, team->maxScrap = maxScrap, team->curPilots = pilots, team->maxPilots = maxPilots;
    }

    // What the panel draws on a screen of the width, over an even backdrop.
    static std::vector<uint8_t> Draw(int width) {
        return Screen(width, [] { ResourcePanel_Instance().Draw(); });
    }
    // The text alone, as the main font writes it there in the colour.
    static std::vector<uint8_t> Text(int width, int x, int y, const char* text, int colour) {
        return Screen(width, [&] {
            Font_SetColor(Font_Main(), colour);
            Font_DrawText(Font_Main(), Hud_Context().buffer, x, y, text);
        });
    }
    template <class F>
    static std::vector<uint8_t> Screen(int width, F draw) {
        // The HUD context points at the buffer only while draw runs. It is detached before the
        // buffer is freed, so the context keeps no pointer to freed pixels.
        GraphicBuffer buffer{};
        Graphic_InitBuffer(&buffer, width, kHeight, nullptr, kGraphicFormat8);
        Graphic_Clear(&buffer, kBackdrop);
        Hud_Context().buffer = &buffer;
        draw();
        // The pixels are stored row by row with a stride of width: at width 640, pixel (171, 21)
        // is index 21 * 640 + 171 = 13611.
        std::vector<uint8_t> pixels(buffer.pixels, buffer.pixels + size_t(width) * kHeight);
        Hud_Context().buffer = nullptr;
        Graphic_FreeBuffer(&buffer);
        return pixels;
    }
    static Rect SpriteAt(int sprite, int x, int y) {
        int w = 0, h = 0;
        // The size starts at zero, so a sprite that reports no size gives an empty rect.
        Sprite_GetSize(sprite, &w, &h);
        return {x, y, x + w, y + h};
    }

    PlainClass class_;
    std::vector<Entity*> roots_;
};

// The counts are written as "current/capacity" in the text colours under icons drawn in the
// matching single colour; the panels behind them show only on screens wider than 400.
TEST_F(ResourcePanelTest, CountsWithPanelsOnWideScreens) {
    User(5, 40, 123, 1000);
    const ResourcePanel& panel = ResourcePanel_Instance();
    struct Line {
        const char* text;
        int x, y, colour;
        int icon, iconY, iconColour;
    };
    const Line lines[] = {{"05/40", 171, 21, HudTextColors.blue, panel.scrapIcon, 11, HudColors.blue},
                          {"123/1000", 171, 48, HudTextColors.green, panel.pilotIcon, 38, HudColors.green}};
    // 640 is wider than 400 and 400 is not, so the text and icons must match at both widths.
    for (int width : {640, 400}) {
        SCOPED_TRACE(width);
        const std::vector<uint8_t> drawn = Draw(width);
        for (const Line& line : lines) {
            SCOPED_TRACE(line.text);
            const std::vector<uint8_t> alone = Text(width, line.x, line.y, line.text, line.colour);
            int ink = 0;
            // Only the pixels the text alone inks are compared; where it leaves the backdrop, the
            // panel may draw anything.
            for (size_t i = 0; i < alone.size(); ++i)
                if (alone[i] != kBackdrop) {
                    ++ink;
                    ASSERT_EQ(drawn[i], alone[i]) << "pixel " << i % width << "," << i / width;
                }
            EXPECT_GT(ink, 0);
            const Rect icon = SpriteAt(line.icon, line.x, line.iconY);
            int iconInk = 0;
            // The icon's rect starts at the text's x and at the icon's own y, and only pixels in
            // exactly the icon colour are counted.
            for (int y = icon.top; y < icon.bottom; ++y)
                for (int x = icon.left; x < icon.right; ++x) iconInk += drawn[size_t(y) * width + x] == line.iconColour;
            EXPECT_GT(iconInk, 0) << "the icon in its single colour";
        }
    }
    // What the wide screen has beyond the narrow one's columns lies on the two panels only.
    const std::vector<uint8_t> wide = Draw(640), narrow = Draw(400);
    const Rect panels[] = {SpriteAt(panel.scrapPanel, 166, 0), SpriteAt(panel.pilotPanel, 166, 34)};
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < 400; ++x) {
            // The rows have different strides, so the same (x, y) is y * 640 + x on the wide
            // screen and y * 400 + x on the narrow one. Only the first 400 columns are compared.
            if (wide[size_t(y) * 640 + x] == narrow[size_t(y) * 400 + x]) continue;
            ++differing;
            EXPECT_TRUE(panels[0].Holds(x, y) || panels[1].Holds(x, y)) << x << "," << y;
        }
    EXPECT_GT(differing, 0) << "the panels are drawn";
}

TEST_F(ResourcePanelTest, WithoutAUserTeamNothingIsDrawn) {
    // User() is never called here, so no user team exists and the whole 640 by 64 screen must stay
    // backdrop.
    const std::vector<uint8_t> drawn = Draw(640);
    for (uint8_t pixel : drawn) ASSERT_EQ(pixel, kBackdrop);
}

TEST_F(ResourcePanelTest, StandsInTheViewsThatShowTheDisplay) {
    const ResourcePanel& panel = ResourcePanel_Instance();
    for (int layer = 0; layer < kHudLayerCount; ++layer) {
        // For example, layer 2 and layer 7 must each list the panel once, while layer 4 must not
        // list it at all.
        const bool listed = layer <= 3 || layer == 7;
        EXPECT_EQ(HudElement_CountInDraw(&panel, layer), listed ? 1 : 0) << layer;
    }
}

}  // namespace
