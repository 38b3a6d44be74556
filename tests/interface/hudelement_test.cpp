// The display elements' base: layer order, view states, the display switch, the cursor sprite,
// the notices, the fill bar and the raw-image reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "core/filecache.h"
#include "core/inputsinks.h"
#include "core/seams/cockpit.h"
#include "interface/camera.h"
#include "interface/hudelement.h"
#include "platform/msgbox.h"
#include "render/graphicbuffer.h"
#include "render/sprite.h"
#include "render/view.h"

namespace {

std::vector<std::string> g_log;

class Probe : public HudElement {
public:
    explicit Probe(std::string name, int cursor = 0) : name_(std::move(name)), cursor_(cursor) {}
    void Init() override { g_log.push_back(name_ + ".init"); }
    void Update(float) override { g_log.push_back(name_ + ".update"); }
    void Draw() override {
        g_log.push_back(name_);
        if (cursor_) Hud_Context().cursorSprite = cursor_;
    }
    void OnEntityRemoved(EntityTableRecord*) override { g_log.push_back(name_ + ".removed"); }

private:
    std::string name_;
    int cursor_;
};

// The display runs in the camera's main view over a small buffer; the camera's view state picks
// the layer, and the entity layer's notice lists start empty.
class HudElementTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        Entities_Reset();
        Graphic_InitBuffer(&buffer_, 16, 8, nullptr, kGraphicFormat8);
        Camera_Current().view.buffer = &buffer_;
        SetViewState(0);
        InputSink.cmd_x = InputSink.cmd_y = 0;
        // A 3 x 3 cursor of ink 7, for the cursor drawn at the top-left corner.
        cursor_ = Sprite_Append(kCursorPage, 0, 0, 3, 3);
        ASSERT_GT(cursor_, 0);
    }
    void TearDown() override {
        Camera_ResetAll();
        Entities_Reset();
        Graphic_FreeBuffer(&buffer_);
    }
    static void SetViewState(int state) { Camera_Current().viewKind = state; }
    // The camera's mode hides the display (the free eye) or shows it (the start state, kept on
    // the test's buffer).
    void CameraShowsHud(bool shows) {
        if (shows) {
            Camera_ResetAll();
            Camera_Current().view.buffer = &buffer_;
        } else {
            ASSERT_EQ(Camera_SetMode(nullptr, kCameraFreeEye), 1);
        }
        ASSERT_EQ(Camera_IsHudShown(), shows);
    }
    // The cursor's ink on the buffer, which is cleared for the next look.
    int CursorInk() {
        int ink = 0;
        for (int i = 0; i < buffer_.width * buffer_.height; ++i) ink += buffer_.pixels[i] == 7;
        Graphic_Clear(&buffer_, 0);
        return ink;
    }

    static inline const uint8_t kCursorPage[8 + 9] = {3, 0, 0, 0, 3, 0, 0, 0, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    GraphicBuffer buffer_{};
    int cursor_ = 0;
};

TEST_F(HudElementTest, LayerOrderFollowsPriority) {
    Probe a("a"), b("b"), c("c"), last("last");
    a.AddToLayer(0, 2);
    b.AddToLayer(0, 0);
    c.AddToLayer(0, 2);
    last.AddToLayer(0, -40000);  // below -32768: after every entry, larger priorities too
    HudElement_DrawLayer();
    EXPECT_EQ(g_log, (std::vector<std::string>{"b", "a", "c", "last"}));
}

TEST_F(HudElementTest, ElementsRunOnlyInTheirViewStates) {
    Probe p("p");
    for (int layer : {0, 1, 2, 3, 7}) p.SetLayer(layer, 0);
    for (int state = -1; state <= 12; ++state) {
        g_log.clear();
        SetViewState(state);
        HudElement_DrawLayer();
        HudElement_UpdateLayer(state, 0.1f);
        const bool listed = state == 0 || state == 1 || state == 2 || state == 3 || state == 7;
        EXPECT_EQ(g_log.size(), listed ? 2u : 0u) << "view state " << state;
    }
    // Layers outside 0..11 are refused.
    p.AddToLayer(12, 0);
    p.AddToLayer(-1, 0);
    EXPECT_EQ(HudElement_CountInDraw(&p, 12), 0);
}

TEST_F(HudElementTest, SwitchOffDrawsNothingAndKeepsTheCursorPending) {
    Probe p("p", cursor_);
    p.SetLayer(0, 0);
    HudElement_UpdateLayer(0, 0.1f);
    HudElement_DrawLayer();
    EXPECT_GT(CursorInk(), 0);  // once, after the layer
    EXPECT_EQ(Hud_Context().cursorSprite, 0);
    HudElement_DrawLayer();
    EXPECT_GT(CursorInk(), 0);

    g_log.clear();
    Hud_Context().cursorSprite = cursor_;
    for (int way = 0; way < 2; ++way) {
        Hud_SetSwitch(way != 0);
        ASSERT_NO_FATAL_FAILURE(CameraShowsHud(way == 0));
        EXPECT_FALSE(Hud_IsOn());
        HudElement_DrawLayer();
        HudElement_UpdateLayer(0, 0.1f);
    }
    EXPECT_EQ(g_log, (std::vector<std::string>{"p.update", "p.update"}));
    EXPECT_EQ(Hud_Context().cursorSprite, cursor_);
    EXPECT_EQ(CursorInk(), 0);
}

TEST_F(HudElementTest, DestroyedElementLeavesNoEntry) {
    const int before = HudElement_Count();
    auto* p = new Probe("p");
    p->SetLayer(4, 1);
    p->AddToLayer(4, 1);
    p->AddToUpdateLayer(9, 3);
    EXPECT_EQ(HudElement_CountInDraw(p, 4), 2);
    EXPECT_EQ(HudElement_Count(), before + 1);
    delete p;
    EXPECT_EQ(HudElement_Count(), before);
    // The freed element's address is never looked at again: running its layers shows that no
    // dangling entry is reached.
    SetViewState(4);
    HudElement_DrawLayer();
    HudElement_UpdateLayer(4, 0.1f);
    HudElement_UpdateLayer(9, 0.1f);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(HudElementTest, EachMissionRegistersTheNoticesAgain) {
    Probe p("p");
    HudElement_InitAll();
    EXPECT_EQ(Entities_AddNotifyCount(), 1);
    Entities_Reset();  // the next mission's world reset empties the entity layer's notice lists
    ASSERT_EQ(Entities_RemoveNotifyCount(), 0);
    HudElement_InitAll();
    EXPECT_EQ(Entities_AddNotifyCount(), 1);
    ASSERT_EQ(Entities_RemoveNotifyCount(), 1);
    g_log.clear();
    Entities_CallRemoveNotify(nullptr);
    EXPECT_EQ(g_log, std::vector<std::string>{"p.removed"});
}

TEST_F(HudElementTest, CursorPositionFollowsTheCommandCursor) {
    Graphic_SetClipRect(&buffer_, 0, 0, 9, 3);  // 10 x 4
    InputSink.cmd_x = 0x8000;  // half
    InputSink.cmd_y = 0xC000;  // three quarters
    HudElement_UpdateLayer(0, 0.0f);
    EXPECT_EQ(Hud_Context().cursorX, 5);
    EXPECT_EQ(Hud_Context().cursorY, 3);
    EXPECT_EQ(Hud_Context().buffer, &buffer_);
}

std::string Rows(const GraphicBuffer& b, int rows) {
    std::string out;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < b.width; ++x) out += char('0' + b.pixels[y * b.width + x]);
        out += '\n';
    }
    return out;
}

TEST_F(HudElementTest, FillBarSplitsAndClips) {
    struct Case {
        float fraction;
        int rect[4];
        const char* rows;
    } cases[] = {
        {0.0f, {2, 0, 9, 1}, "0011111111000000\n0011111111000000\n0000000000000000\n"},
        {1.0f, {2, 0, 9, 1}, "0022222222000000\n0022222222000000\n0000000000000000\n"},
        {0.75f, {-4, 1, 3, 1}, "0000000000000000\n2211000000000000\n0000000000000000\n"},
        {0.5f, {20, 0, 30, 2}, "0000000000000000\n0000000000000000\n0000000000000000\n"},
    };
    for (const Case& c : cases) {
        Graphic_Clear(&buffer_, 0);
        Hud_DrawFillBar(&buffer_, c.fraction, c.rect, 2, 1);
        EXPECT_EQ(Rows(buffer_, 3), c.rows) << c.fraction << " " << c.rect[0];
    }
}

TEST_F(HudElementTest, RawImageIsCheckedAndCopied) {
    const std::string good("\x03\0\0\0\x02\0\0\0abcdef", 14);
    GraphicBuffer out{};
    {
        std::string bytes = good;
        ASSERT_EQ(Hud_ReadRawImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &out), 0);
        bytes.assign(bytes.size(), 'x');  // the image keeps pixels of its own
    }
    EXPECT_EQ(out.width, 3);
    EXPECT_EQ(out.height, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.pixels), 6), "abcdef");
    Graphic_FreeBuffer(&out);
    const std::string bad[] = {good.substr(0, 13), good + "g", std::string("\xff\xff\xff\x7f\xff\xff\xff\x7f", 8),
                               std::string("\xfd\xff\xff\xff\xfe\xff\xff\xff\0\0\0\0\0\0", 14), "abc"};
    for (const std::string& bytes : bad) {
        EXPECT_EQ(Hud_ReadRawImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &out), 1);
        EXPECT_EQ(out.valid, 0);
        EXPECT_EQ(out.pixels, nullptr);
    }
    Plat_ClearMessageBoxLog();
    EXPECT_EQ(Hud_LoadBitmap("missing.raw", &out), 1);
    EXPECT_EQ(out.pixels, nullptr);
    ASSERT_EQ(Plat_MessageBoxLog().size(), 1u);
    EXPECT_NE(Plat_MessageBoxLog()[0].text.find("Could not open file \"missing.raw\"."), std::string::npos)
        << Plat_MessageBoxLog()[0].text;
}

TEST(HudClamp, Bounds) {
    EXPECT_EQ(Hud_Clamp(-3, 0, 10), 0);
    EXPECT_EQ(Hud_Clamp(4, 0, 10), 4);
    EXPECT_EQ(Hud_Clamp(12, 0, 10), 10);
}

}  // namespace

namespace {

TEST_F(HudElementTest, SeamSwitchFollowsTheRenderFileAndTheCamera) {
    Hud_InstallSeam();
    CockpitSeam& seam = Seam_Cockpit();
    struct Case {
        bool file, camera, on;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
    for (const Case& c : cases) {
        seam.hudSetOn(c.file);
        ASSERT_NO_FATAL_FAILURE(CameraShowsHud(c.camera));
        EXPECT_EQ(Hud_IsOn(), c.on) << c.file << c.camera;
    }
}

}  // namespace

namespace {

// A mission starts with its HUD whatever view the last one ended in: the free eye or the view
// without HUD hide it only while they are chosen, also in a mission without a craft for the player.
TEST_F(HudElementTest, AMissionStartShowsTheHudAfterAViewWithoutIt) {
    Hud_InstallSeam();
    CockpitSeam& seam = Seam_Cockpit();
    for (int32_t mode : {kCameraFreeEye, kCameraNoHud}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(Camera_SetMode(nullptr, mode), 1);
        ASSERT_FALSE(Hud_IsOn());
        EXPECT_TRUE(seam.hudSwitch()) << "the render file's switch is not the view's";
        Camera_Reset(1);
        EXPECT_TRUE(Hud_IsOn());
    }
}

}  // namespace
