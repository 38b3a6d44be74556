// The objectives panel: adding and clearing on the game clock, showing and hiding, information
// mode's look at the object ahead, the rectangle, what the draw puts where, the saved fields, the
// Japanese glyph cache, and a demonstration frame drawn with the sample palette and font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "colortables.h"
#include "content.h"
#include "odfkeys.h"
#include "core/checksum.h"
#include "core/clock.h"
#include "core/fieldarchive.h"
#include "core/savegame.h"
#include "core/seams/cockpit.h"
#include "core/seams/net.h"
#include "core/text.h"
#include "fun3d/framepasses.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/gamekeys.h"
#include "interface/hud_fixture.h"
#include "interface/hudcolors.h"
#include "interface/objectivepanel.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/graphicbuffer.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/view.h"
#include "sprite_writer.h"
#include "support/data_root_fixture.h"
#include "support/field_stream.h"
#include "support/frame_fixture.h"
#include "support/trace_capture.h"

namespace {

// A bare class for test things: BuildObject makes a plain GameObject for the entity and Derive
// gives nothing. Object() makes one per thing, so each thing carries its own sphere radius and
// definition name.
class PanelClass : public GameObjectClass {
public:
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<GameObject>(entity, this); }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

// A font whose every glyph is a solid block of ink, 4 wide and 6 high: text shows as rectangles
// whose corners tell where it was drawn.
constexpr int kGlyphWidth = 4, kGlyphHeight = 6;
// Builds 128 glyphs, each 4 × 6 with every byte set to 1. A string of n characters is then 4n
// pixels wide: "Cross the river" has 15 characters, so it is 60 wide, the width the draw tests
// rely on.
std::string BlockFontBytes() {
    content::FontSpec spec;
    spec.height = kGlyphHeight;
    for (int g = 0; g < 128; ++g) {
        content::GlyphSpec glyph;
        glyph.width = kGlyphWidth;
        glyph.rows.assign(size_t(kGlyphWidth * kGlyphHeight), '\1');
        spec.glyphs.push_back(glyph);
    }
    return content::FontFileBytes(spec);
}

// The panel, the camera view, the HUD context, the object pool and the clock are all shared by the
// whole process. SetUp puts each into a known state and TearDown undoes what the test made, so the
// tests do not depend on their order.
class ObjectivePanelTest : public DataRootTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        // The objective files, and flat ground under the frame's object grid.
        std::vector<content::ArchiveRecord> files = content::TerrainRecords(HudGround_Spec());
        // hill.otf has carriage-return line ends and two lines, and empty.otf has no bytes. The
        // two long names differ by one character, 14 against 15, which marks where the name limit
        // falls.
        files.insert(files.end(), {{"hill.otf", "Take the hill\r\nHold it\r\n", false, 0},
                                   {"river.otf", "Cross the river", false, 0},
                                   {"empty.otf", "", false, 0},
                                   {"abcdefghij.otf", "Fourteen", false, 0},
                                   {"abcdefghijk.otf", "Fifteen", false, 0}});
        Install(files);
        ASSERT_NO_FATAL_FAILURE(HudGround_Load());
        const std::string fontBytes = BlockFontBytes();
        // The loader gets flags 0, so this is a single-byte font. The fixture owns it through
        // FontDeleter. TearDown resets Hud_Context before the fixture itself is destroyed, so the
        // context stops pointing at the font before the font is freed.
        font_.reset(Font_LoadBytes(reinterpret_cast<const uint8_t*>(fontBytes.data()), fontBytes.size(), 0));
        ASSERT_TRUE(font_);
        Hud_Context().textFont = font_.get();
        HudWorld_SetPlayerFlags(0);
        HudWorld_SetClock(0.0f);
        // With white at index 31 and black at 0, the draw tests can compare pixel indices directly
        // against HudColors.
        HudColors.white = 31;
        HudColors.black = 0;
        // The pool, the user object, the serial counter and the object list restart on every test,
        // so handles and object lookups see only this test's things.
        GameObject_PoolInit();
        GameObject_ForgetUser();
        GameObject_SetSerialCounter(1);
        GameObject_List().clear();
        // ObjectivePanel_Instance is a single shared panel, so the objectives, the display time
        // and the information state left by an earlier test are wiped here.
        panel_.ClearObjectives();
        panel_.displayUntil = 0;
        panel_.infoMode = 0;
        panel_.infoObject = 0;
    }
    void TearDown() override {
        // End runs first so the shared panel keeps nothing into the next test. Then each made
        // object is deleted: its entity's classData link is cleared before the object goes, and
        // only after that are the entities removed and freed.
        panel_.End();
        for (GameObject* object : made_) {
            if (object->entity) object->entity->classData = nullptr;
            delete object;
        }
        Entities_RemoveAll();
        EntityAlloc_FreeAll();
        GameObject_ForgetUser();
        Hud_Context() = HudContext{};
        GameObject_FreeGrid();
        DataRootTest::TearDown();
    }
    // A thing at the point; with user set, the user's object.
    GameObject* Object(Vector at, float classRadius = 2.0f, bool user = false) {
        // The class is kept in classes_, so the pointer handed to GameObject_New stays valid until
        // the fixture is destroyed, which is after TearDown has deleted the objects.
        auto cls = std::make_unique<PanelClass>();
        std::memcpy(cls->defName, "thing", 5);
        cls->sphereRadius = classRadius;
        Entity* e = Entity_New(nullptr);
        Entity_SetName(e, "thing");
        // The user flag marks the player's own craft, which FindObjectAhead must pass over.
        if (user) e->flags |= kEntityUser;
        e->local = Matrix{};
        // The entity gets an identity orientation at the point. The object's pos is also set, and
        // the grid is rebuilt, because the look-ahead searches the grid.
        e->local.right = {1, 0, 0}, e->local.up = {0, 1, 0}, e->local.front = {0, 0, 1};
        e->local.posit = DVector{at.x, at.y, at.z};
        Entities_Add(e, 0, nullptr, nullptr);
        GameObject* object = GameObject_New<GameObject>(e, cls.get());
        object->pos = at;
        classes_.push_back(std::move(cls));
        made_.push_back(object);
        GameObject_UpdateGrid();
        return object;
    }
    // A camera at eye looking along front (on the ground plane), into a screen of the size.
    // The camera's main view.
    void LookFrom(Vector eye, Vector front, GraphicBuffer* screen) {
        // Near plane 1 and far plane 1000. The matrix below keeps up fixed at +y, so front must be
        // a horizontal unit vector.
        View_Init(&view_, screen, kDefaultFieldOfView, 1.0f, 1000.0f, 1.0f);
        Matrix m{};
        m.front = front;
        m.up = {0, 1, 0};
        // Right is (front.z, 0, -front.x). Looking north (0,0,1) gives right (1,0,0); looking east
        // (1,0,0) gives right (0,0,-1).
        m.right = {front.z, 0, -front.x};
        m.posit = DVector{eye.x, eye.y, eye.z};
        View_SetCameraMatrix(&view_, m);
    }
    // Counts the objectives whose saved name equals name, which is how duplicates and leftovers
    // are detected.
    int Count(const char* name) {
        int n = 0;
        for (const Objective& o : panel_.objectives) n += std::strcmp(o.name, name) == 0;
        return n;
    }

    // These are references to process-wide objects, not copies: the panel singleton and the
    // current camera's view that LookFrom sets up.
    ObjectivePanel& panel_ = ObjectivePanel_Instance();
    RenderView& view_ = Camera_Current().view;
    std::vector<std::unique_ptr<PanelClass>> classes_;
    std::vector<GameObject*> made_;
    struct FontDeleter {
        void operator()(BitmapFont* f) const { Font_Free(f); }
    };
    std::unique_ptr<BitmapFont, FontDeleter> font_;
};

// ---- placement, and adding on the game clock ----------------------------------------------

TEST_F(ObjectivePanelTest, ItDrawsInTheCockpitViewsLayersOnceEach) {
    // The panel must be registered in exactly layers 0, 1, 2 and 7, once in each, and in no other
    // layer.
    for (int layer = 0; layer < kHudLayerCount; ++layer) {
        const bool in = layer == 0 || layer == 1 || layer == 2 || layer == 7;
        EXPECT_EQ(HudElement_CountInDraw(&panel_, layer), in ? 1 : 0) << layer;
    }
}

// Each step sets the clock, adds or clears, and then checks the count and displayUntil. A failed
// read adds its time to displayUntil (0 + 8 = 8, then 8 + 4 = 12, later 18 + 3 = 21). A successful
// add sets it to now + 5 (10 + 5 = 15, then 13 + 5 = 18). A clear sets it to now.
TEST_F(ObjectivePanelTest, AddsAndClearsOnTheGameClock) {
    struct Step {
        float now;
        const char* name;  // null: clear
        float time;
        size_t count;
        float until;
    };
    const Step steps[] = {
        {10.0f, "gone.otf", 8.0f, 0, 8.0f},    // a missing file only moves the time on
        {10.0f, "empty.otf", 4.0f, 0, 12.0f},  // so does an empty one
        {10.0f, "hill.otf", 8.0f, 1, 15.0f},   // a text shows for 5 s, whatever time was given
        {13.0f, "river.otf", 8.0f, 2, 18.0f},  // 3 s later: 5 s after the second
        {14.0f, "gone.otf", 3.0f, 2, 21.0f},
        {20.0f, nullptr, 0.0f, 0, 20.0f},      // cleared: hidden at once
        {25.0f, "river.otf", 0.0f, 1, 30.0f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name ? step.name : "clear");
        HudWorld_SetTime(step.now);
        if (step.name)
            panel_.AddObjective(step.name, 40, step.time);
        else
            panel_.ClearObjectives();
        EXPECT_EQ(panel_.objectives.size(), step.count);
        EXPECT_FLOAT_EQ(panel_.displayUntil, step.until);
    }
    // Shown is true only strictly before displayUntil: at 29.9 it is shown, at exactly 30 it is
    // not.
    HudWorld_SetTime(29.9f);
    EXPECT_TRUE(panel_.Shown(Clock_GetTime()));
    EXPECT_FALSE(panel_.Shown(30.0f));
    // The text is the panel's own copy, its line ends without the carriage returns.
    panel_.AddObjective("hill.otf", 41, 8.0f);
    EXPECT_EQ(panel_.objectives.back().text, "Take the hill\nHold it\n");
    EXPECT_EQ(panel_.objectives.back().colour, 41);
    EXPECT_STREQ(panel_.objectives.back().name, "hill.otf");
}

// kObjectiveLimit adds succeed, and each sets displayUntil to 1 + 5 = 6. The refused add at time 2
// leaves that 6 in place, and the trace names the refused file once.
TEST_F(ObjectivePanelTest, RefusesTheSixtyFifthAndANameTooLongToSave) {
    HudWorld_SetTime(1.0f);
    for (int i = 0; i < kObjectiveLimit; ++i) ASSERT_TRUE(panel_.AddObjective("river.otf", 40, 8.0f)) << i;
    HudWorld_SetTime(2.0f);
    TraceCapture trace;
    EXPECT_FALSE(panel_.AddObjective("hill.otf", 40, 8.0f));
    EXPECT_EQ(panel_.objectives.size(), size_t(kObjectiveLimit));
    EXPECT_FLOAT_EQ(panel_.displayUntil, 6.0f) << "a refused add changes nothing";
    EXPECT_EQ(trace.Count("hill.otf"), 1);
    panel_.ClearObjectives();
    // A 15-character name is refused and traced once. The 14-character one is accepted, and the
    // count of 1 shows the refused add left nothing behind.
    EXPECT_FALSE(panel_.AddObjective("abcdefghijk.otf", 40, 8.0f));
    EXPECT_EQ(trace.Count("abcdefghijk.otf"), 1);
    EXPECT_TRUE(panel_.AddObjective("abcdefghij.otf", 40, 8.0f)) << "14 characters fit";
    EXPECT_EQ(panel_.objectives.size(), 1u);
}

// ---- showing ------------------------------------------------------------------------------

TEST_F(ObjectivePanelTest, ToggleShowHidesWhatShowsAndShowsWhatIsHiddenForGood) {
    // At time 10 the add shows the panel until 15, so the first toggle hides it (0). The second
    // toggle sets kObjectiveShowForGood, which is still shown at a clock of 1e6.
    HudWorld_SetTime(10.0f);
    panel_.AddObjective("hill.otf", 40, 8.0f);
    panel_.ToggleShow();
    EXPECT_EQ(panel_.displayUntil, 0.0f);
    panel_.ToggleShow();
    EXPECT_EQ(panel_.displayUntil, kObjectiveShowForGood);
    HudWorld_SetTime(1e6f);
    EXPECT_TRUE(panel_.Shown(Clock_GetTime()));
    // An add keeps its own five seconds even when the panel was open for good.
    panel_.AddObjective("river.otf", 40, 8.0f);
    EXPECT_FLOAT_EQ(panel_.displayUntil, 1e6f + 5.0f);
}

TEST_F(ObjectivePanelTest, TheGameKeysToggleThePanelInSinglePlayerAndInformationModeAlways) {
    // network is static so the lambda can read it without a capture. Each case changes it before
    // its key is sent.
    static bool network = false;
    Seam_Net().isNetworkGame = [] { return network; };
    // Makes the user's craft before any key is sent.
    Object({0, 0, -50}, 2.0f, true);
    HudWorld_SetTime(10.0f);
    panel_.AddObjective("hill.otf", 40, 8.0f);
    struct Case {
        bool network;
        int key;
        float until;
        uint8_t info;
    };
    // The objectives key hides the panel, then shows it for good, and does nothing in a network
    // game. Key 38 switches infoMode from 0 to 1 and back whether or not the game is networked,
    // and leaves displayUntil alone.
    const Case cases[] = {
        {false, kGameKeyToggleObjectives, 0.0f, 0},
        {false, kGameKeyToggleObjectives, kObjectiveShowForGood, 0},
        {true, kGameKeyToggleObjectives, kObjectiveShowForGood, 0},  // not in a network game
        {true, 38, kObjectiveShowForGood, 1},
        {false, 38, kObjectiveShowForGood, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        network = c.network;
        GameKey_Dispatch(c.key);
        EXPECT_EQ(panel_.displayUntil, c.until);
        EXPECT_EQ(panel_.infoMode, c.info);
    }
}

TEST_F(ObjectivePanelTest, TheInformationObjectAnswersOnlyInInformationModeOrWithThePlayersFlag) {
    GameObject* thing = Object({0, 0, 20});
    panel_.infoObject = thing->GetObjHandle();
    const struct {
        uint8_t mode;
        uint32_t flags;
        bool answers;
    } cases[] = {{0, 0, false}, {1, 0, true}, {0, kPlayerFlagInfoAlways, true}, {0, 0x7f, false}};
    for (const auto& c : cases) {
        panel_.infoMode = c.mode;
        HudWorld_SetPlayerFlags(c.flags);
        EXPECT_EQ(panel_.GetInfoObject(), c.answers ? thing : nullptr) << int(c.mode) << " " << c.flags;
    }
}

// ---- looking at an object -----------------------------------------------------------------

TEST_F(ObjectivePanelTest, FindsTheObjectAheadAndSkipsWhatItCannotName) {
    // Each case puts one new thing at an offset given in the camera's frame and checks whether
    // FindObjectAhead returns it. The depth limit is 100 (99.5 is found, 101 is not), and the
    // off-axis cases are judged against the thing's radius and its distance.
    GraphicBuffer screen{};
    Graphic_InitBuffer(&screen, 640, 480, nullptr, 0);
    struct Case {
        const char* what;
        Vector eye, front;
        Vector at;  // relative to the eye, in the camera's frame (x right, z ahead)
        float radius;
        uint32_t flags;
        bool player;
        bool found;
    };
    const Vector north{0, 0, 1}, east{1, 0, 0}, slant{0.6f, 0, 0.8f};
    const Case cases[] = {
        {"dead ahead", {100, 10, 100}, north, {0, 0, 20}, 2, 0, false, true},
        {"ahead, looking east", {100, 10, 100}, east, {0, 0, 90}, 2, 0, false, true},
        {"the player's own craft", {100, 10, 100}, north, {0, 0, 20}, 2, 0, true, false},
        {"dead", {100, 10, 100}, north, {0, 0, 20}, 2, kEntityDead, false, false},
        {"hidden", {100, 10, 100}, north, {0, 0, 20}, 2, kEntityNotDrawn, false, false},
        {"behind", {100, 10, 100}, north, {0, 0, -10}, 2, 0, false, false},
        // Looking slantwise the grid's square reaches past 100 ahead: the depth decides.
        {"at 100", {100, 10, 100}, slant, {0, 0, 99.5f}, 2, 0, false, true},
        {"beyond 100", {100, 10, 100}, slant, {0, 0, 101}, 2, 0, false, false},
        {"off the axis, outside its radius", {100, 10, 100}, north, {5, 0, 20}, 2, 0, false, false},
        {"off the axis, inside its radius", {100, 10, 100}, north, {1, 0, 5}, 2, 0, false, true},
        {"off by little for its distance", {100, 10, 100}, north, {1, 0, 20}, 0, 0, false, true},
        {"above the axis, outside its radius", {100, 10, 100}, east, {0, 6, 30}, 2, 0, false, false},
        {"at the camera's own point", {100, 10, 100}, north, {0, 0, 0}, 2, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The earlier cases' things go off to a far corner of the map.
        for (GameObject* earlier : made_) earlier->pos = Vector{-1200, 0, -1200};
        LookFrom(c.eye, c.front, &screen);
        const Vector right{c.front.z, 0, -c.front.x};
        // For "ahead, looking east", the eye is (100,10,100), right is (0,0,-1) and the offset is
        // 90 ahead, so the thing sits at (190, 10, 100).
        const Vector at{c.eye.x + right.x * c.at.x + c.front.x * c.at.z, c.eye.y + c.at.y,
                        c.eye.z + right.z * c.at.x + c.front.z * c.at.z};
        GameObject* object = Object(at, c.radius, c.player);
        object->entity->flags |= c.flags;
        // Only the player's-own-craft case keeps a remembered user object; every other case
        // forgets it.
        if (!c.player) GameObject_ForgetUser();
        EXPECT_EQ(panel_.FindObjectAhead(), c.found ? object : nullptr);
    }
    Graphic_FreeBuffer(&screen);
}

// The nearer thing is 0.5 off at 20, about 0.025 of its distance; the aligned one is 0.2 off at
// 30, about 0.007, so the aligned one wins. Moved to 0.9 off at 30, about 0.03, it loses to the
// nearer one.
TEST_F(ObjectivePanelTest, OfTwoCandidatesTheBetterAlignedWins) {
    GraphicBuffer screen{};
    Graphic_InitBuffer(&screen, 640, 480, nullptr, 0);
    LookFrom({0, 0, 0}, {0, 0, 1}, &screen);
    // Near and a little off, or far and almost on the axis: the angle decides, not the distance.
    GameObject* nearer = Object({0.5f, 0, 20});
    GameObject* aligned = Object({0.2f, 0, 30});
    EXPECT_EQ(panel_.FindObjectAhead(), aligned);
    aligned->pos = Vector{0.9f, 0, 30};
    // The grid is rebuilt so the search sees the moved position.
    GameObject_UpdateGrid();
    EXPECT_EQ(panel_.FindObjectAhead(), nearer);
    Graphic_FreeBuffer(&screen);
}

// ---- geometry -----------------------------------------------------------------------------

TEST_F(ObjectivePanelTest, TheRectangleSitsAtTheRightEdgeAndGrowsToItsContent) {
    struct Case {
        const char* what;
        int width, height, contentWidth, contentHeight;
        int rect[4];
    };
    // The default rectangle is 180 × 100, centred vertically, with its right edge at width − 21:
    // 640 gives 440..619 and 240 − 50 = 190..289. Content 131 high adds 31 rows: 15 above (175)
    // and 16 below (305).
    const Case cases[] = {
        {"defaults on 640", 640, 480, 0, 0, {440, 190, 619, 289}},
        {"content that fits", 640, 480, 180, 100, {440, 190, 619, 289}},
        {"wider content moves the left edge", 640, 480, 230, 10, {390, 190, 619, 289}},
        {"taller content grows both ways, the odd pixel down", 640, 480, 0, 131, {440, 175, 619, 305}},
        {"a clip rectangle of 800 x 600", 800, 600, 0, 0, {600, 250, 779, 349}},
    };
    for (const Case& c : cases) {
        int rect[4];
        panel_.Rect(c.width, c.height, c.contentWidth, c.contentHeight, rect);
        EXPECT_EQ(std::vector<int>(rect, rect + 4), std::vector<int>(c.rect, c.rect + 4)) << c.what;
    }
}

TEST_F(ObjectivePanelTest, TheLanguageSettingsReplaceTheDefaults) {
    const std::filesystem::path cwd = std::filesystem::current_path();
    // Init reads lang.ini from the current directory, so the directory is switched to the data
    // root while Init runs.
    std::filesystem::current_path(root);
    {
        std::ofstream ini("lang.ini");
        ini << "[Config]\nInfoWidth=100\nInfoHeight=50\nInfoRightOffset=10\n";
    }
    panel_.Init();
    std::filesystem::current_path(cwd);
    int rect[4];
    panel_.Rect(640, 480, 0, 0, rect);
    // From the file: right edge 640 − 10 − 1 = 629, left 629 − 99 = 530, top 240 − 25 = 215,
    // bottom 264. The defaults therefore match an offset of 20, a width of 180 and a height of
    // 100.
    EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int>{530, 215, 629, 264}));
    std::filesystem::remove(std::filesystem::path(root) / "lang.ini");
    std::filesystem::current_path(root);
    // After the file is removed, a second Init brings the defaults back, so Init does not keep
    // values from an earlier read.
    panel_.Init();
    std::filesystem::current_path(cwd);
    panel_.Rect(640, 480, 0, 0, rect);
    EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int>{440, 190, 619, 289})) << "none: the defaults";
}

// ---- drawing ------------------------------------------------------------------------------

class ObjectivePanelDrawTest : public ObjectivePanelTest {
protected:
    void SetUp() override {
        ObjectivePanelTest::SetUp();
        // TranslucencyTable is a process-wide 256 × 256 table, so it is saved here and restored in
        // TearDown.
        std::memcpy(kept_, TranslucencyTable, sizeof kept_);
        // Black backdrop drawn translucently: every colour darkens to its index minus 1.
        for (int c = 0; c < 256; ++c)
            for (int p = 0; p < 256; ++p) TranslucencyTable[c][p] = uint8_t(p > 0 ? p - 1 : 0);
    }
    // Besides making the buffer, this points the HUD at it and looks straight down +z from the
    // origin. It is cleared to kGround, so the backdrop shows as kGround − 1.
    void Screen(int width, int height) {
        Graphic_InitBuffer(&screen_, width, height, nullptr, 0);
        Graphic_Clear(&screen_, kGround);
        Hud_Context().buffer = &screen_;
        LookFrom({0, 0, 0}, {0, 0, 1}, &screen_);
    }
    void TearDown() override {
        Graphic_FreeBuffer(&screen_);
        std::memcpy(TranslucencyTable, kept_, sizeof kept_);
        ObjectivePanelTest::TearDown();
    }
    // Reads the pixel index row by row: y × width + x.
    int At(int x, int y) const { return screen_.pixels[size_t(y) * size_t(screen_.width) + size_t(x)]; }

    static constexpr int kGround = 100;
    GraphicBuffer screen_{};
    uint8_t kept_[256][256];
};

// The clock is at 0 from SetUp, so both adds show until 5 and this Draw comes before that.
TEST_F(ObjectivePanelDrawTest, TextsAreDrawnFromTheTopEachInItsColourOverTheBackdrop) {
    Screen(640, 480);
    panel_.AddObjective("river.otf", 40, 8.0f);
    panel_.AddObjective("hill.otf", 41, 8.0f);
    panel_.Draw();
    // "Cross the river" 60 wide, one line of 6; "Take the hill" and "Hold it" two lines: 14 high.
    // Content 60 x (6 + 10 + 14 + 10) fits the default 180 x 100 at (440, 190)..(619, 289).
    EXPECT_EQ(At(440, 190), 40);
    // The first text covers x 440..499 (60 wide) and y 190..195 (6 high).
    EXPECT_EQ(At(499, 195), 40);
    EXPECT_EQ(At(500, 190), kGround - 1) << "past the first text: the backdrop";
    EXPECT_EQ(At(440, 205), kGround - 1) << "the 10-pixel gap";
    // The second text starts at 190 + 6 + 10 = 206, and its second line at 214, so lines are 8
    // apart.
    EXPECT_EQ(At(440, 206), 41) << "the second text starts at its height plus 10";
    EXPECT_EQ(At(440, 214), 41) << "its second line";
    // The backdrop from (left - 17, top - 2) to (right + 2, bottom + 2), and nothing beyond.
    EXPECT_EQ(At(423, 188), kGround - 1);
    EXPECT_EQ(At(621, 291), kGround - 1);
    EXPECT_EQ(At(422, 188), kGround);
    EXPECT_EQ(At(622, 291), kGround);
    EXPECT_EQ(At(423, 292), kGround);
    // Past the display-until time nothing is drawn.
    Graphic_Clear(&screen_, kGround);
    // At time 5 the panel is no longer shown, since Shown needs the clock before displayUntil.
    HudWorld_SetTime(5.0f);
    panel_.Draw();
    EXPECT_EQ(At(440, 190), kGround);
    EXPECT_EQ(At(423, 188), kGround);
}

TEST_F(ObjectivePanelDrawTest, ScreensOfFourHundredOrLessGetNoBackdrop) {
    // A width of 400 gets no backdrop and 401 does. The text is drawn either way at the
    // rectangle's corner, found here by calling Rect with the text's 60 × 16 content.
    for (int width : {400, 401}) {
        SCOPED_TRACE(width);
        Screen(width, 300);
        panel_.AddObjective("river.otf", 40, 8.0f);
        panel_.Draw();
        int rect[4];
        panel_.Rect(width, 300, 60, 16, rect);
        EXPECT_EQ(At(rect[0], rect[1]), 40);
        EXPECT_EQ(At(rect[0] - 17, rect[1] - 2), width > 400 ? kGround - 1 : kGround);
        panel_.ClearObjectives();
        Graphic_FreeBuffer(&screen_);
    }
}

// The thing is 40 ahead and slightly off the axis, so the Draw in information mode picks it. Draw
// stores its handle and definition name, and shows the name in place of the objectives.
TEST_F(ObjectivePanelDrawTest, InformationModeNamesTheObjectAheadWithALeaderToIt) {
    Screen(640, 480);
    panel_.AddObjective("river.otf", 40, 8.0f);
    GameObject* thing = Object({1, -0.5f, 40});
    panel_.ToggleInfoMode();
    panel_.Draw();
    EXPECT_EQ(panel_.infoObject, thing->GetObjHandle());
    EXPECT_EQ(panel_.infoText, "thing");
    // "thing" is 20 x 6: the default rectangle. The name in white, not the objectives.
    EXPECT_EQ(At(440, 190), HudColors.white);
    EXPECT_EQ(At(459, 195), HudColors.white);
    EXPECT_EQ(At(440, 206), kGround - 1) << "no objective under the name";
    // The leader: a box at (left - 10, middle), a line to (left - 50), on to the object, a box.
    const int middle = (190 + 289) / 2;
    EXPECT_EQ(At(428, middle), HudColors.white);
    EXPECT_EQ(At(415, middle), HudColors.white);
    EXPECT_EQ(At(391, middle), HudColors.white);
    // The far end of the leader is a box around the thing's projected screen point.
    const HudScreenPoint p = Hud_WorldToScreen(thing->pos, &view_, nullptr);
    EXPECT_EQ(At(p.x - 2, p.y), HudColors.white);
    EXPECT_EQ(At(p.x + 2, p.y + 2), HudColors.white);

    // Out of information mode the objectives come back.
    Graphic_Clear(&screen_, kGround);
    panel_.ToggleInfoMode();
    panel_.Draw();
    EXPECT_EQ(At(440, 190), 40);
    // With information mode off, x 415 is left of the backdrop's 423, so it shows plain ground: no
    // leader is drawn.
    EXPECT_EQ(At(415, middle), kGround);
}

TEST_F(ObjectivePanelDrawTest, AnObjectOffScreenGetsItsNameAndNoLeader) {
    Screen(640, 480);
    // Inside the look-ahead (radius 30, 9 m off the axis at 6 m) but outside the view's sides.
    Object({9, 0, 6}, 40.0f);
    HudWorld_SetPlayerFlags(kPlayerFlagInfoAlways);
    panel_.Draw();
    ASSERT_NE(panel_.GetInfoObject(), nullptr);
    EXPECT_EQ(At(440, 190), HudColors.white);
    const int middle = (190 + 289) / 2;
    // x 428 shows backdrop rather than white, so there is no box; x 415 shows ground, so there is
    // no line.
    EXPECT_EQ(At(428, middle), kGround - 1);
    EXPECT_EQ(At(415, middle), kGround);
}

// ---- saving -------------------------------------------------------------------------------

TEST_F(ObjectivePanelTest, SavesCountNamesColoursAndTheTimeInThatOrder) {
    HudWorld_SetTime(3.0f);
    panel_.AddObjective("hill.otf", 40, 8.0f);
    panel_.AddObjective("river.otf", 41, 8.0f);
    panel_.AddObjective("abcdefghij.otf", 42, 8.0f);
    // displayUntil is set to 9.5 directly, so the saved time cannot be mistaken for one worked out
    // from the clock.
    panel_.displayUntil = 9.5f;
    bool ok = false;
    const std::string text = CaptureFields(false, [&](FILE* f) { return panel_.Save(f); }, &ok);
    ASSERT_TRUE(ok);
    std::vector<std::string> names;
    // Splits the text stream at CRLF and keeps each line's field name, the part before the first
    // space or '['.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        const size_t cut = line.find_first_of(" [");
        if (line.find('=') != std::string::npos) names.push_back(line.substr(0, cut));
        at = end + 2;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"objectiveCount", "name", "color", "name", "color", "name", "color",
                                               "objectiveLast"}));
    EXPECT_NE(text.find("name = abcdefghij.otf\r\n"), std::string::npos) << text;

    // Loading reads each text from its file again and restores the time.
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        const std::string stream = CaptureFields(binary, [&](FILE* f) { return panel_.Save(f); });
        // loaded is the same singleton, just under a second name.
        ObjectivePanel& loaded = panel_;
        const std::vector<Objective> saved = panel_.objectives;
        panel_.ClearObjectives();
        // The clock moves to 4, where an add would give 9. The load must still restore 9.5 from
        // the stream.
        HudWorld_SetTime(4.0f);
        FieldReadScope read(stream, binary);
        ASSERT_TRUE(loaded.Load());
        ASSERT_EQ(loaded.objectives.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_STREQ(loaded.objectives[i].name, saved[i].name);
            EXPECT_EQ(loaded.objectives[i].text, saved[i].text);
            EXPECT_EQ(loaded.objectives[i].colour, saved[i].colour);
        }
        EXPECT_FLOAT_EQ(loaded.displayUntil, 9.5f);
    }
}

TEST_F(ObjectivePanelTest, LoadsRefuseABadCountAndSkipATextThatHasGone) {
    // Writes a binary record by hand: the count, then a name and colour for each given name, then
    // objectiveLast = 7 when withLast is set. Names are copied into a zeroed field of
    // kObjectiveNameSize bytes.
    const auto record = [](int32_t count, std::vector<const char*> names, bool withLast) {
        return CaptureFields(true, [&](FILE* f) {
            bool ok = Field_WriteInt(f, &count, sizeof count, "objectiveCount");
            for (const char* name : names) {
                char field[kObjectiveNameSize] = {};
                std::memcpy(field, name, std::min(std::strlen(name), sizeof field));
                const int32_t colour = 40;
                ok = ok && Field_WriteString(f, field, sizeof field, "name") &&
                     Field_WriteInt(f, &colour, sizeof colour, "color");
            }
            const float last = 7.0f;
            return ok && (!withLast || Field_WriteFloat(f, &last, sizeof last, "objectiveLast"));
        });
    };
    struct Case {
        const char* what;
        std::string stream;
        bool ok;
        size_t count;
    };
    const std::vector<const char*> sixtyFive(65, "river.otf");
    // The first two cases fail with nothing loaded. A gone file is skipped while the others load.
    // Streams that end early return false but keep what was read before the end.
    const Case cases[] = {
        {"65 fails before anything is added", record(65, sixtyFive, true), false, 0},
        {"below 0 fails", record(-1, {}, true), false, 0},
        {"none", record(0, {}, true), true, 0},
        {"a text that has gone adds nothing; the rest load", record(3, {"hill.otf", "gone.otf", "river.otf"}, true),
         true, 2},
        {"cut short after two: stops there", record(3, {"hill.otf", "river.otf"}, false), false, 2},
        {"no time at the end", record(1, {"hill.otf"}, false), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // After each load the count of this name must be 0, which shows the load cleared the panel
        // before reading.
        panel_.AddObjective("abcdefghij.otf", 40, 8.0f);  // what a load starts by clearing
        FieldReadScope read(c.stream, true);
        EXPECT_EQ(panel_.Load(), c.ok);
        EXPECT_EQ(panel_.objectives.size(), c.count);
        EXPECT_EQ(Count("abcdefghij.otf"), 0);
        // Only successful loads are checked for the restored time of 7.
        if (c.ok) {
            EXPECT_FLOAT_EQ(panel_.displayUntil, 7.0f);
        }
    }
}

// In binary the stream must hold FieldRecord's string record of the bare 14-character name. Both
// formats must load back the name and re-read its text from the file.
TEST_F(ObjectivePanelTest, AFourteenCharacterNameRoundTripsWithoutItsTerminator) {
    panel_.AddObjective("abcdefghij.otf", 40, 8.0f);
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        const std::string stream = CaptureFields(binary, [&](FILE* f) { return panel_.Save(f); });
        if (binary) {
            EXPECT_NE(stream.find(FieldRecord(kFieldTagString, "abcdefghij.otf")), std::string::npos);
        }
        FieldReadScope read(stream, binary);
        ASSERT_TRUE(panel_.Load());
        ASSERT_EQ(panel_.objectives.size(), 1u);
        EXPECT_STREQ(panel_.objectives[0].name, "abcdefghij.otf");
        EXPECT_EQ(panel_.objectives[0].text, "Fourteen");
    }
}

TEST_F(ObjectivePanelTest, TheCockpitSeamReachesThePanel) {
    // Installing the seam routes the cockpit seam's add, save, clear and load calls to the panel
    // singleton, which each check below sees.
    ObjectivePanel_InstallSeam();
    HudWorld_SetTime(1.0f);
    CockpitSeam& seam = Seam_Cockpit();
    seam.objectiveAdd("hill.otf", 40, 8.0f);
    EXPECT_EQ(panel_.objectives.size(), 1u);
    const std::string stream = CaptureFields(false, [&](FILE* f) { return seam.objectivesSave(f); });
    seam.objectivesClear();
    EXPECT_TRUE(panel_.objectives.empty());
    FieldReadScope read(stream, false);
    EXPECT_TRUE(seam.objectivesLoad());
    EXPECT_EQ(Count("hill.otf"), 1);
}

// ---- the Japanese glyph cache -------------------------------------------------------------

// A double-byte font of 300 glyphs: the single-byte characters, then from 128 the row of lead
// byte 0x81.
std::string DoubleByteFontBytes() {
    // Each glyph is 9 wide and 2 rows high, with 2 bytes per row. Only row 0 has a bit set, in
    // column g % 9: for g = 10 that is column 1, bit 0x40 of byte 0; for g = 8 it is column 8, bit
    // 0x80 of byte 1.
    content::FontSpec spec;
    spec.height = 2;
    spec.doubleByte = true;
    for (int g = 0; g < 300; ++g) {
        content::GlyphSpec glyph;
        glyph.width = 9;
        const int column = g % 9;
        uint8_t row[2] = {0, 0};
        row[column / 8] = uint8_t(0x80 >> (column % 8));
        glyph.rows.assign(reinterpret_cast<char*>(row), 2);
        glyph.rows.append(2, '\0');
        spec.glyphs.push_back(glyph);
    }
    return content::FontFileBytes(spec);
}

TEST_F(ObjectivePanelTest, InJapaneseStartWarmsTheCacheWithClassNamesAndTheMissionsTextsAndEndReleasesIt) {
    // The two files whose names start like the mission's are read at Start; other.otf is not. The
    // class file defines class kx, and the letters of that class name are also cached.
    Install({{"jpmiss01.otf", "\x81\x05\x81\x07" "A", false, 0},
             {"jpmiss02.otf", "\x81\x0b", false, 0},
             {"other.otf", "\x81\x09", false, 0},
             {"kx.odf", "[GameObjectClass]\n" + content::KeyText(kOdfClassLabel) + " = \"scrap\"\n", false, 0}});
    const std::string bytes = DoubleByteFontBytes();
    std::unique_ptr<BitmapFont, FontDeleter> font(
        Font_LoadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kFontDoubleByte));
    ASSERT_TRUE(font);
    Hud_Context().textFont = font.get();
    HudWorld_SetJapanese(true);
    // Lead byte 0x81 maps to glyph 128, so the pair 0x81 0x05 is glyph 133, written 128 + 5 below.
    DbcsLeadTable[0x81] = 128;
    Text_SetLanguage(true, nullptr);
    std::strcpy(SaveGame_Globals().missionFile, "jpmiss.qmn");
    ASSERT_NE(GameObjectClass::Find("kx"), nullptr);

    // Init takes up the Japanese setting and uses the HUD text font as the glyph font.
    panel_.Init();
    EXPECT_TRUE(TextJapanese);
    EXPECT_EQ(Text_GlyphFont(), font.get());
    panel_.Start();
    std::set<int> cached;
    // Collects every glyph that some cache cell holds, across all pages.
    for (int cell = 0; cell < kGlyphCachePages * kGlyphCacheCellsPerPage; ++cell)
        if (Text_GlyphCacheOwner(cell) >= 0) cached.insert(Text_GlyphCacheOwner(cell));
    EXPECT_EQ(cached, (std::set<int>{'k', 'x', 128 + 5, 128 + 7, 'A', 128 + 11})) << "not other.otf's";

    // The panel draws with the cache's font.
    GraphicBuffer screen{};
    // The Draw here has no pixel checks. The buffer is taken off the context before it is freed.
    Graphic_InitBuffer(&screen, 640, 480, nullptr, 0);
    Hud_Context().buffer = &screen;
    panel_.AddObjective("jpmiss01.otf", 40, 8.0f);
    panel_.Draw();
    Hud_Context().buffer = nullptr;
    Graphic_FreeBuffer(&screen);

    // End empties the objectives, drops the glyph font and frees every cache cell.
    panel_.End();
    EXPECT_TRUE(panel_.objectives.empty());
    EXPECT_EQ(Text_GlyphFont(), nullptr);
    for (int cell = 0; cell < kGlyphCachePages * kGlyphCacheCellsPerPage; ++cell)
        ASSERT_EQ(Text_GlyphCacheOwner(cell), -1) << cell;
    // Frees the class loaded from kx.odf.
    GameObjectClass_FreeAll();
}

// ---- the demonstration frame ----------------------------------------------------------------

// The panel with the sample palette, colour tables and font over a field of colour bands: two
// objectives in two colours, then, in a second frame, information mode naming a unit ahead with
// its leader. Both frames are saved, one above the other, as "objectives_demo.ppm" beside the
// test data and their checksums pinned; a change that moves them is checked by looking at the
// picture.
TEST_F(ObjectivePanelDrawTest, TwoObjectivesThenInformationModeArePinned) {
    Install({{"demo1.otf", "Escort the convoy to\nthe northern depot.\n", false, 0},
             {"demo2.otf", "Keep the recycler alive.\n", false, 0}});
    const std::string fontBytes = content::FontFileBytes(content::SampleFont());
    // The sample font is written to kolta.fnt under the data root before Font_LoadMain, and
    // Font_Main is then used as the HUD text font.
    FILE* f = std::fopen((root + "/kolta.fnt").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(fontBytes.data(), 1, fontBytes.size(), f);
    std::fclose(f);
    Font_LoadMain();
    Hud_Context().textFont = Font_Main();
    const std::vector<uint8_t> palette = content::MakeWorldPalette();
    const content::ColorTables tables = content::MakeColorTables(palette);
    // The translucency table is overwritten with the sample one; the draw fixture's saved copy
    // restores it in TearDown.
    std::memcpy(TranslucencyTable, tables.translucency.data(), sizeof TranslucencyTable);
    Palette_SetFloatColors(palette.data());
    // HudColors_Init runs after the palette is set, so green and yellow are the sample palette's
    // entries.
    HudColors_Init();
    Screen(640, 480);
    GameObject* tank = Object({-8, -3, 40}, 12.0f);
    // The definition name is set to "avtank", which information mode shows as the name.
    std::memcpy(tank->objClass->defName, "avtank", 6);
    // At 100 the adds show until 105, so both frames are drawn while the panel is shown.
    HudWorld_SetTime(100.0f);

    panel_.AddObjective("demo1.otf", HudColors.green, 8.0f);
    panel_.AddObjective("demo2.otf", HudColors.yellow, 8.0f);
    Picture picture;
    // The two 640 × 480 frames are stacked one above the other, each pixel expanded through the
    // palette to three bytes.
    picture.width = 640, picture.height = 960;
    uint32_t crcs[2] = {};
    for (int frame = 0; frame < 2; ++frame) {
        // Twelve bands, each 40 rows high, in colours 22, 39, … 209.
        for (int band = 0; band < 12; ++band)
            Graphic_FillRect(&screen_, 0, band * 40, 639, band * 40 + 39, 22 + band * 17, 0);
        if (frame == 1) panel_.ToggleInfoMode();
        panel_.Draw();
        // The checksum covers the frame's 640 × 480 palette indices, before they are expanded to
        // RGB.
        crcs[frame] = CRC32_Memory(screen_.pixels, 640 * 480);
        for (int i = 0; i < 640 * 480; ++i)
            for (int c = 0; c < 3; ++c) picture.bytes.push_back(palette[size_t(screen_.pixels[i]) * 3 + size_t(c)]);
    }
    EXPECT_EQ(panel_.infoText, "avtank");
    const std::string path = PicturePath("objectives_demo.ppm");
    ASSERT_TRUE(SavePicture(picture, path)) << path;
    char text[2][16];
    // The checksums are formatted as hex text, so a mismatch prints readable values.
    for (int frame = 0; frame < 2; ++frame) std::snprintf(text[frame], sizeof text[frame], "0x%08X", crcs[frame]);
    // Re-pinned after looking once the palette gained its dark greys and each paint's shades
    // (the translucent boxes blend into them); and again, after looking, when the paints' shades
    // became those of the brighter paints and the horizon's blue-grey joined them.
    EXPECT_STREQ(text[0], "0x56D39180") << "see " << path;
    EXPECT_STREQ(text[1], "0xD09F3D64") << "see " << path;
}

}  // namespace
