// The command menu: the row layout, the highlight, the selection and the ten groups, the pages
// and their orders, the build menus offered while paused and the saved groups, each against a
// small world of hand-made units behind the display's services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"
#include "core/inputsinks.h"
#include "core/game.h"
#include "core/odf.h"
#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "core/seams/shell.h"
#include "fun3d/craft.h"
#include "fun3d/craftservices.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/producer.h"
#include "fun3d/teamrecord.h"
#include "interface/bettyvoice.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/commandcursor.h"
#include "interface/commandmenu.h"
#include "interface/hudcolors.h"
#include "missions/scriptmission.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "render/graphicbuffer.h"
#include "render/palette.h"
#include "render/view.h"
#include "support/readable_font.h"
#include "fun3d/framepasses.h"
#include "interface/hud_fixture.h"
#include "odfkeys.h"
#include "support/data_root_fixture.h"
#include "support/field_stream.h"
#include "support/memory_files.h"
#include "support/world_reset.h"

namespace {

// A unit that answers orders as the test says and notes what reached it.
class Unit : public GameObject {
public:
    using GameObject::GameObject;
    bool HandleRequest(int32_t code) override {
        requests.push_back(code);
        return accept;
    }
    int32_t GetCommandForTarget(GameObject* object) override { return object && object->team == ruleTeam ? 4 : 0; }
    void OnNoticeA() override { ++selects; }
    void OnNoticeB() override { ++deselects; }
    void BuildCommandList() override {}

    std::vector<int32_t> requests;
    bool accept = true;
    int32_t ruleTeam = 2;
    int selects = 0, deselects = 0;
};

// A craft class: the user's tank's radar range is the cockpit's.
class UnitClass : public CraftClass {
public:
    UnitClass() : CraftClass("unit", 0, 0) {}
    // A loaded class of the definition name, found by name and by id as a mission's are.
    UnitClass(UnitClass& prototype, const char* name) : CraftClass(&prototype, name) {}
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<Unit>(entity, this); }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

// The recycler: a producer class with a build list, its units answering as the test says.
class RecyclerClass : public ProducerClass {
public:
    RecyclerClass() : ProducerClass("testrecycler", 0, kCategoryProducer) {}
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<Unit>(entity, this); }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

struct World {
    GameObject* player = nullptr;  // the user's
    std::vector<GameObject*> objects;
    float now = 100.0f;
    std::vector<std::string> sounds;
};
World* g_world = nullptr;

class CommandMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWorldForTest();
        // Flat ground over the map (its settings served beside the build menus), with the
        // frame's object grid over it.
        data_.Open();
        const std::vector<content::ArchiveRecord> ground = content::TerrainRecords(HudGround_Spec());
        data_.Install(ground, "terrain.zfs");
        for (const content::ArchiveRecord& file : ground) {
            std::string asked = file.name;  // the loader asks for "hud.TRN", "hud.HGT", ...
            for (size_t i = asked.rfind('.'); i < asked.size(); ++i) asked[i] = char(std::toupper(uint8_t(asked[i])));
            files_.Add(asked, file.data);
        }
        ASSERT_NO_FATAL_FAILURE(HudGround_Load());
        // The main font, one the test can read off the screen.
        files_.Add("kolta.fnt", ReadableFont_Bytes());
        ASSERT_NO_FATAL_FAILURE(HudFont_LoadReadable(data_.root));
        HudWorld_Begin();
        Field_SetHandleFinder(GameObject_HandleForSerial);
        TeamRecord::Get(1)->AddAlly(1);
        SetPalette();
        HudColors_Init();
        Graphic_InitBuffer(&screen_, 640, 480, nullptr, 0);
        View_Init(&view_, &screen_, 1.3962634f, 1.0f, 300.0f, 1.0f);
        Matrix eye{};
        eye.right = {1, 0, 0}, eye.up = {0, 1, 0}, eye.front = {0, 0, 1};
        View_SetCameraMatrix(&view_, eye);
        world_ = World{};
        g_world = &world_;
        HudWorld_SetClock(world_.now);
        HudWorld_SetPlayerFlags(0);
        Hud_Context().buffer = &screen_;
        Hud_Context().view = &view_;
        InputSinks_Clear();
        HudWorld_SetFrameTime(50, world_.now);
        ASSERT_FLOAT_EQ(Clock_GetTime(), world_.now);
        // Classes: a combat unit (offense slots), a beacon, a recycler, an enemy tank and a
        // building class the recycler can build.
        Kind(unit_, 5, 14, kCategoryCraft, "UNIT", 30);
        Kind(beacon_, 35, 44, kCategoryPowerUp, "NAVB", 31);
        Kind(recycler_, 1, 1, kCategoryProducer, "RCYC", 32);
        Kind(tank_, -1, -1, kCategoryCraft, "TANK", 33);
        tank_.radarRange = 200.0f;  // the user's tank
        Kind(factory_, 2, 2, kCategoryProducer, "FACT", 34);
        Kind(tower_, -1, -1, kCategoryBuilding, "TOWR", 35);
        Install();
        menu().Init();
        menu().Start();
    }
    void TearDown() override {
        menu().End();
        AimSight_Instance().groundPoint = nullptr;
        HudWorld_End(GameObject_List(), roots_, &screen_);
        g_world = nullptr;
        data_.Close();
    }

    static CommandMenu& menu() { return CommandMenu_Instance(); }

    // What a class costs and shows: its id less 25 in scrap, a pilot for a craft.
    static void Kind(GameObjectClass& cls, int first, int last, int32_t category, const char* sig, int32_t id) {
        cls.teamSlotFirst = first;
        cls.teamSlotLast = last;
        cls.category = category;
        cls.signature = uint32_t(sig[0]) << 24 | uint32_t(sig[1]) << 16 | uint32_t(sig[2]) << 8 | uint32_t(sig[3]);
        cls.classId = id;
        cls.spriteIndex = 500 + id;
        cls.scrapCost = id - 25;
        cls.pilotCost = category == kCategoryCraft ? 1 : 0;
    }

    static void SetPalette() {
        uint8_t rgb[768];
        for (int i = 0; i < 256; ++i) rgb[i * 3] = 255, rgb[i * 3 + 1] = 0, rgb[i * 3 + 2] = 255;
        const uint8_t set[12][3] = {{0, 0, 0},   {255, 255, 255}, {0, 255, 0}, {0, 0, 255},   {255, 0, 0},  {153, 153, 153},
                                    {0, 153, 0}, {153, 153, 0},   {153, 0, 0}, {255, 255, 0}, {0, 0, 153}, {76, 76, 76}};
        std::memcpy(rgb, set, sizeof set);
        Palette_SetFloatColors(rgb);
    }

    static void Install() {
        Seam_Audio().soundPlay = [](const char* name, Entity*, uint32_t, int) -> void* {
            g_world->sounds.push_back(name);
            return nullptr;
        };
    }

    // A unit with a brain of its own; the user's own object when user is set.
    Unit* Make(GameObjectClass& cls, int32_t team, Vector at = {0, 0, 50}, bool user = false) {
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
        u->pos = at;
        u->healthRatio = 1.0f;
        if (!user) u->SetAiProcess(new UnitBrain);
        world_.objects.push_back(u);
        return u;
    }
    GameObject* Player(Vector at = {0, 0, 0}) {
        world_.player = Make(tank_, 1, at, true);
        EXPECT_EQ(GameObject_GetUser(), world_.player);
        return world_.player;
    }
    // The build menu files the menu reads when it starts.
    void WriteBuildMenu(const char* file, const std::string& text) { files_.Add(file, text); }
    // One frame of the menu with the sinks the setter holds.
    template <class F>
    void Frame(F set) {
        InputSinks_Clear();
        set(InputSink);
        menu().Draw();
    }
    void Frame() {
        Frame([](InputSinks&) {});
    }
    void PressRow(int row) {
        Frame([row](InputSinks& in) {
            if (row < 10) in.mode_select[(row + 1) % 10] = 1;
            if (row == 10) in.menu_press = 1;
            if (row == 11) in.alt_press = 1;
            if (row == 12) in.menu_back = 1;
        });
    }
    static void Kill(GameObject* o) { o->entity->flags |= kEntityDead; }

    ScratchDataRoot data_;
    MemoryFiles files_;
    GraphicBuffer screen_{};
    RenderView& view_ = Camera_Current().view;  // the camera's main view, over the screen
    World world_;
    UnitClass prototype_;
    UnitClass unit_{prototype_, "unit"}, beacon_{prototype_, "beacon"}, tank_{prototype_, "tank"},
        factory_{prototype_, "factory"}, tower_{prototype_, "tower"};
    RecyclerClass recycler_;
    std::unique_ptr<GameObjectClass> producerClass_;  // outlives the objects TearDown deletes
    std::vector<Entity*> roots_;
};

// ---- layout ---------------------------------------------------------------------------------

TEST_F(CommandMenuTest, RowsLieWhereTheLanguageAndTheGapPutThem) {
    struct Case {
        bool japanese;
        int gap;
        int tops[13];
    };
    const Case cases[] = {
        {false, 2, {26, 37, 48, 59, 70, 81, 92, 103, 114, 125, 141, 157, 173}},
        {false, 4, {26, 37, 48, 59, 70, 81, 92, 103, 114, 125, 141, 157, 173}},  // the file is not read
        {true, 4, {28, 41, 54, 67, 80, 93, 106, 119, 132, 145, 163, 181, 199}},
    };
    // "lang.ini" lies in the game's own folder: the test runs from the scratch one.
    const std::filesystem::path folder = std::filesystem::current_path();
    std::filesystem::current_path(data_.root);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.japanese << " gap " << c.gap);
        HudWorld_SetJapanese(c.japanese);
        std::ofstream("lang.ini") << "[Config]\nMenuGap=" << c.gap << "\n";
        Plat_ForgetDirectoryCache();
        menu().Init();
        for (int i = 0; i < 13; ++i) {
            EXPECT_EQ(menu().rows[i].top, c.tops[i]) << i;
            EXPECT_EQ(menu().rows[i].bottom, c.tops[i] + 8);
            EXPECT_EQ(menu().rows[i].left, 10);
            EXPECT_EQ(menu().rows[i].right, 156);
        }
    }
    std::filesystem::current_path(folder);
}

TEST_F(CommandMenuTest, ARectangleHoldsItsFourEdges) {
    const MenuRect r{10, 20, 30, 40};
    const struct {
        int x, y;
        bool in;
    } cases[] = {{10, 20, true}, {30, 40, true}, {10, 40, true}, {30, 20, true}, {20, 30, true},
                 {9, 30, false}, {31, 30, false}, {20, 19, false}, {20, 41, false}};
    for (const auto& c : cases) EXPECT_EQ(Rect_ContainsPoint(c.x, c.y, r), c.in) << c.x << "," << c.y;
}

// A click inside a row's rectangle presses that row in the same frame; a pixel below it none.
TEST_F(CommandMenuTest, AClickInsideRowThreePressesItInTheSameFrame) {
    Player();
    Make(beacon_, 1);
    const MenuRect row3 = menu().rows[3];
    Hud_Context().cursorX = row3.right;
    Hud_Context().cursorY = row3.bottom + 1;
    Frame([](InputSinks& in) { in.cmd_lclick = 1; });
    EXPECT_EQ(menu().openPage, -1);
    Hud_Context().cursorY = row3.bottom;
    Frame([](InputSinks& in) { in.cmd_lclick = 1; });
    EXPECT_EQ(menu().openPage, 3) << "row 3 of the top page is the beacons";
    EXPECT_EQ(world_.sounds.back(), "mnu_next.wav");
}

// ---- highlight ------------------------------------------------------------------------------

TEST_F(CommandMenuTest, TheCycleKeyHighlightsRowZeroAndTwentyDownPressesStopAtRowTwelve) {
    Player();
    Frame([](InputSinks& in) { in.menu_cycle = 1; });
    EXPECT_EQ(menu().highlight, 0);
    for (int i = 0; i < 20; ++i)
        Frame([](InputSinks& in) {
            in.menu_cycle = 1;
            in.menu_down = 1;
        });
    EXPECT_EQ(menu().highlight, 12);
    EXPECT_EQ(menu().scroll, 0xcffff) << "clamped just below thirteen rows";
    Frame();
    EXPECT_EQ(menu().highlight, -1);
}

TEST_F(CommandMenuTest, TheMenuAxisMovesTwentyRowsASecondWithinTheClamp) {
    Player();
    HudWorld_SetFrameTime(50);  // one row a frame at full deflection
    ASSERT_FLOAT_EQ(Clock_GetFrameTime(), 0.05f);
    Frame([](InputSinks& in) { in.menu_cycle = 1; });
    for (int i = 0; i < 3; ++i)
        Frame([](InputSinks& in) {
            in.menu_cycle = 1;
            in.menu_pos = 65536;
        });
    EXPECT_EQ(menu().highlight, 3);
    EXPECT_EQ(menu().scroll, 0x30000);
    for (int i = 0; i < 30; ++i)
        Frame([](InputSinks& in) {
            in.menu_cycle = 1;
            in.menu_pos = 65536;
        });
    EXPECT_EQ(menu().scroll, 0xcffff) << "just below thirteen rows";
    EXPECT_EQ(menu().highlight, 12);
    for (int i = 0; i < 30; ++i)
        Frame([](InputSinks& in) {
            in.menu_cycle = 1;
            in.menu_pos = -65536;
        });
    EXPECT_EQ(menu().scroll, 0);
}

// Each change of the highlight says what the row holds: nothing, an enabled or a disabled entry.
TEST_F(CommandMenuTest, EachHighlightChangeSoundsTheRowsEntry) {
    Player();
    Unit* u = Make(unit_, 1);
    u->commands.Set(0, 3, true);
    u->commands.Set(1, 4, false);
    menu().SelectOnly(u);
    Frame([](InputSinks& in) { in.menu_cycle = 1; });
    const char* const expected[] = {"mnu_enab.wav", "mnu_disa.wav", "mnu_empt.wav"};
    EXPECT_EQ(world_.sounds.back(), expected[0]);
    for (int row = 1; row < 3; ++row) {
        Frame([](InputSinks& in) {
            in.menu_cycle = 1;
            in.menu_down = 1;
        });
        EXPECT_EQ(world_.sounds.back(), expected[row]) << row;
    }
    // Rows 10 to 12: a primary command, none secondary, something selected.
    CommandMenu_SetPrimary(3, nullptr, nullptr);
    CommandMenu_SetSecondary(0, nullptr, nullptr);
    const char* const special[] = {"mnu_enab.wav", "mnu_disa.wav", "mnu_enab.wav"};
    for (int i = 0; i < 7; ++i)
        Frame([](InputSinks& in) {
            in.menu_cycle = 1;
            in.menu_down = 1;
        });
    ASSERT_EQ(menu().highlight, 9);
    for (int row = 10; row <= 12; ++row) {
        Frame([](InputSinks& in) {
            in.menu_cycle = 1;
            in.menu_down = 1;
        });
        EXPECT_EQ(world_.sounds.back(), special[row - 10]) << row;
    }
}

// ---- common commands ------------------------------------------------------------------------

TEST_F(CommandMenuTest, CommonCommandsKeepWhatBothListsShare) {
    struct Case {
        const char* what;
        int32_t a[3], b[3];
        uint32_t maskA, maskB;
        int selA, selB;
        int32_t codes[3];
        uint32_t mask;
        int selected;
    };
    const Case cases[] = {
        {"equal entries stay, others become 0", {3, 4, 5}, {3, 9, 5}, 7, 7, 0, 0, {3, 0, 5}, 7, 0},
        {"the masks are ANDed", {3, 4, 5}, {3, 4, 5}, 5, 6, 1, 1, {3, 4, 5}, 4, 1},
        {"a different selected index drops it", {3, 4, 5}, {3, 4, 5}, 7, 7, 0, 2, {3, 4, 5}, 7, -1},
        {"the same index on a zeroed entry drops it", {3, 4, 5}, {3, 8, 5}, 7, 7, 1, 1, {3, 0, 5}, 7, -1},
        {"the same index on a zero entry drops it", {0, 4, 5}, {0, 4, 5}, 7, 7, 0, 0, {0, 4, 5}, 7, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandList a, b;
        for (int i = 0; i < 3; ++i) a.codes[i] = c.a[i], b.codes[i] = c.b[i];
        a.enabledMask = c.maskA, b.enabledMask = c.maskB;
        a.selected = c.selA, b.selected = c.selB;
        CommonCommands_Intersect(a, b);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a.codes[i], c.codes[i]) << i;
        EXPECT_EQ(a.enabledMask, c.mask);
        EXPECT_EQ(a.selected, c.selected);
    }
}

// ---- selection and groups -------------------------------------------------------------------

TEST_F(CommandMenuTest, GroupKeyStoresWithMultiAndRecallsWithout) {
    Player();
    Unit* a = Make(unit_, 1);
    Unit* b = Make(unit_, 1);
    menu().SelectOnly(a);
    menu().AddToSelection(b);
    Frame([](InputSinks& in) {
        in.cmd_multi = 1;
        in.group_select[3] = 1;
    });
    EXPECT_EQ(world_.sounds.back(), "mnu_clik.wav");
    EXPECT_EQ(menu().groupCount[3], 2);
    menu().SelectNone();
    EXPECT_EQ(a->isSelected, 0);
    Frame([](InputSinks& in) { in.group_select[3] = 1; });
    EXPECT_EQ(world_.sounds.back(), "mnu_next.wav");
    EXPECT_EQ(menu().selectionCount, 2);
    EXPECT_EQ(a->isSelected, 1);
    EXPECT_EQ(b->isSelected, 1);
    EXPECT_EQ(a->selects, 2) << "each change tells the unit";
    EXPECT_EQ(a->deselects, 1);
}

TEST_F(CommandMenuTest, AnEmptySelectionEmptiesAGroupAndRecallingItClearsTheSelection) {
    Player();
    Unit* a = Make(unit_, 1);
    menu().SelectOnly(a);
    menu().StoreGroup(5);
    ASSERT_EQ(menu().groupCount[5], 1);
    menu().SelectNone();
    menu().StoreGroup(5);
    EXPECT_EQ(menu().groupCount[5], 0);
    menu().SelectOnly(a);
    menu().SelectGroup(5);
    EXPECT_EQ(menu().selectionCount, 0);
    EXPECT_EQ(a->isSelected, 0);
}

TEST_F(CommandMenuTest, ADeadMemberIsSkippedButKeptInItsGroup) {
    Player();
    Unit* a = Make(unit_, 1);
    Unit* b = Make(unit_, 1);
    menu().SelectOnly(a);
    menu().AddToSelection(b);
    menu().StoreGroup(1);
    menu().SelectNone();
    Kill(a);
    menu().SelectGroup(1);
    EXPECT_EQ(menu().selectionCount, 1);
    EXPECT_EQ(a->isSelected, 0);
    EXPECT_EQ(b->isSelected, 1);
    EXPECT_EQ(menu().groupCount[1], 2);
}

TEST_F(CommandMenuTest, AForgottenObjectLeavesSelectionEveryGroupAndTheHoverList) {
    Player();
    Unit* a = Make(unit_, 1);
    Unit* b = Make(unit_, 1);
    menu().SelectOnly(a);
    menu().AddToSelection(b);
    menu().StoreGroup(0);
    menu().StoreGroup(9);
    menu().hover[0] = a->GetObjHandle();
    menu().hover[1] = b->GetObjHandle();
    menu().hoverCount = 2;
    menu().openPage = 0;
    menu().ForgetObject(a->GetObjHandle());
    EXPECT_EQ(menu().selectionCount, 1);
    EXPECT_EQ(menu().SelectedObject(0), b);
    for (int g : {0, 9}) {
        EXPECT_EQ(menu().groupCount[g], 1);
        EXPECT_EQ(menu().groups[g][0], b->GetObjHandle());
        EXPECT_EQ(menu().groups[g][1], 0u);
    }
    EXPECT_EQ(menu().hoverCount, 1);
    EXPECT_EQ(menu().hover[0], b->GetObjHandle());
    EXPECT_EQ(menu().openPage, -1) << "a selected object's removal closes the page";
    // Leaving the team goes the same way through the cockpit seam.
    CommandMenu_InstallSeam();
    b->LeaveTeam();
    EXPECT_EQ(menu().selectionCount, 0);
    EXPECT_EQ(b->isSelected, 0) << "it lives on, no longer selected";
    EXPECT_EQ(menu().groupCount[0], 0);
}

TEST_F(CommandMenuTest, TheSelectionTakesNinetyAndRefusesMore) {
    Player();
    std::vector<Unit*> units;
    for (int i = 0; i < 95; ++i) units.push_back(Make(tank_, 1, {float(i % 10) - 5, 0, 50}));
    for (Unit* u : units) menu().AddToSelection(u);
    EXPECT_EQ(menu().selectionCount, 90);
    EXPECT_EQ(units[90]->isSelected, 0);
    menu().StoreGroup(2);
    EXPECT_EQ(menu().groupCount[2], 90);
    menu().SelectInRect(MenuRect{0, 0, 639, 479});
    EXPECT_EQ(menu().selectionCount, 90);
    EXPECT_EQ(units[94]->isSelected, 0);
}

TEST_F(CommandMenuTest, GroupsRoundTripThroughTheArchiveAndResolveAtStart) {
    Player();
    Unit* a = Make(unit_, 1);
    Unit* b = Make(unit_, 1);
    const uint32_t handleB = b->GetObjHandle();
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        menu().SelectOnly(a);
        menu().AddToSelection(b);
        menu().StoreGroup(4);
        menu().SelectOnly(b);
        menu().StoreGroup(7);
        bool ok = false;
        const std::string bytes = CaptureFields(binary, [](FILE* f) { return CommandMenu_Instance().Save(f); }, &ok);
        ASSERT_TRUE(ok);
        menu().End();
        ASSERT_EQ(menu().groupCount[4], 0);
        {
            FieldReadScope read(bytes, binary);
            ASSERT_TRUE(menu().Load());
        }
        EXPECT_EQ(menu().groupCount[4], 2);
        EXPECT_EQ(menu().groupCount[7], 1);
        // A loaded game's objects stand in other pool slots: only the serial carries over.
        menu().groups[7][0] = handleB ^ (3u << kHandleSlotShift);
        menu().Start();
        EXPECT_EQ(menu().groups[7][0], handleB) << "the saved handle became the live one";
        menu().SelectGroup(7);
        EXPECT_EQ(menu().SelectedObject(0), b);
    }
    // A member that no longer lives stays a dead entry and is passed over.
    Kill(a);
    menu().SelectGroup(4);
    EXPECT_EQ(menu().groupCount[4], 2);
    EXPECT_EQ(menu().selectionCount, 1);
    EXPECT_EQ(menu().SelectedObject(0), b);
}

TEST_F(CommandMenuTest, AGroupCountOfNinetyOneFailsTheLoadBeforeAnythingIsStored) {
    Player();
    Unit* a = Make(unit_, 1);
    menu().SelectOnly(a);
    menu().StoreGroup(0);
    std::string counts(40, '\0');
    counts[8] = 91;  // group 2
    std::string list(3600, '\x01');
    bool ok = false;
    const std::string bytes = CaptureFields(true, [&](FILE* f) {
        return Field_WriteBytes(f, counts.data(), counts.size(), "groupNum") &&
               Field_WriteBytes(f, list.data(), list.size(), "groupList");
    }, &ok);
    ASSERT_TRUE(ok);
    {
        FieldReadScope read(bytes, true);
        EXPECT_FALSE(menu().Load());
    }
    EXPECT_EQ(menu().groupCount[0], 1);
    EXPECT_EQ(menu().groupCount[2], 0);
    counts[8] = 90;
    const std::string good = CaptureFields(true, [&](FILE* f) {
        return Field_WriteBytes(f, counts.data(), counts.size(), "groupNum") &&
               Field_WriteBytes(f, list.data(), list.size(), "groupList");
    });
    FieldReadScope read(good, true);
    EXPECT_TRUE(menu().Load());
    EXPECT_EQ(menu().groupCount[2], 90);
}

TEST_F(CommandMenuTest, ARectangleSelectsExactlyTheCommandableUnitsProjectedInsideIt) {
    Player();
    Unit* centre = Make(unit_, 1, {0, 0, 50});      // the middle of the screen
    Unit* enemy = Make(tank_, 2, {0, 0, 50});       // inside, but not ours
    Unit* aside = Make(unit_, 1, {40, 0, 50});      // far right of the rectangle
    Unit* dead = Make(unit_, 1, {0, 1, 50});
    Kill(dead);
    const HudScreenPoint p = Hud_WorldToScreen(centre->pos, &view_, nullptr);
    menu().SelectInRect(MenuRect{p.x - 5, p.y - 5, p.x + 5, p.y + 5});
    EXPECT_EQ(menu().selectionCount, 1);
    EXPECT_EQ(menu().SelectedObject(0), centre);
    EXPECT_EQ(enemy->isSelected | aside->isSelected | dead->isSelected | world_.player->isSelected, 0);
}

// ---- pages ----------------------------------------------------------------------------------

TEST_F(CommandMenuTest, ThePageFollowsPauseOpenPageSelectionAndMulti) {
    Player();
    Unit* u = Make(unit_, 1);
    struct Case {
        bool paused;
        int build;  // open build menu
        int page;
        bool selected, multi;
        int32_t state;
    };
    const Case cases[] = {
        {true, -1, -1, false, false, 1},  {true, 0, -1, false, false, 0},  {false, -1, -1, false, false, 2},
        {false, -1, -1, true, true, 2},   {false, -1, 0, false, false, 3}, {false, -1, 0, true, true, 3},
        {false, -1, 0, true, false, 4},   {false, -1, -1, true, false, 4}, {false, -1, 3, true, false, 5},
        {false, -1, 9, false, false, 6},  {false, -1, 10, true, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paused << c.build << " page " << c.page << c.selected << c.multi);
        menu().SelectNone();
        if (c.selected) menu().SelectOnly(u);
        menu().openPage = c.page;
        menu().openBuildMenu = c.build;
        HudWorld_SetPaused(c.paused);
        const bool multi = c.multi;
        Frame([multi](InputSinks& in) { in.cmd_multi = multi; });
        EXPECT_EQ(menu().state, c.state);
        if (c.paused) {
            EXPECT_EQ(menu().selectionCount, 0) << "paused, the selection is cleared";
        }
    }
}

// Each page's rows in its colours: what is chosen, what can be pressed, what cannot.
TEST_F(CommandMenuTest, EachPageColoursItsRows) {
    GameObject* player = Player();
    Unit* a = Make(unit_, 1);
    Unit* b = Make(unit_, 1);
    Unit* c = Make(unit_, 2);  // an enemy's unit in no slot of ours
    // The category page: a selected unit, one that can be commanded, one that cannot.
    menu().SelectOnly(a);
    menu().openPage = 0;
    Frame([](InputSinks& in) { in.cmd_multi = 1; });
    ASSERT_EQ(menu().state, kMenuCategory);
    EXPECT_EQ(menu().items[0].colour, HudColors.yellow);
    EXPECT_EQ(menu().items[1].colour, HudColors.white);
    b->entity->flags |= kEntityDead;
    Frame([](InputSinks& in) { in.cmd_multi = 1; });
    EXPECT_EQ(menu().items[1].colour, HudColors.grey6) << "no longer to be commanded";
    b->entity->flags &= ~kEntityDead;
    // The command page: chosen and enabled, enabled, chosen but disabled, neither.
    a->commands.Clear();
    a->commands.Set(0, 3, true);
    a->commands.Set(1, 4, true);
    a->commands.Set(2, 5, false);
    a->commands.Set(3, 6, false);
    for (int chosen : {0, 2}) {
        a->commands.selected = chosen;
        Frame();
        ASSERT_EQ(menu().state, kMenuCommands);
        EXPECT_EQ(menu().items[chosen].colour, chosen == 0 ? HudColors.yellow : HudColors.white) << chosen;
        EXPECT_EQ(menu().items[1].colour, HudColors.green);
        EXPECT_EQ(menu().items[3].colour, HudColors.grey6);
    }
    // The nearest enemies: the player's target yellow, a hidden one grey, others white.
    menu().SelectNone();
    Unit* d = Make(tank_, 2, {0, 0, 20});
    Unit* e = Make(tank_, 2, {0, 0, 30});
    c->pos = {0, 0, 10};
    GameObject_UpdateGrid();
    player->SetTarget(d);
    e->entity->flags |= kEntityNotDrawn;
    menu().openPage = 9;
    menu().nearestPending = 1;
    Frame();
    ASSERT_EQ(menu().nearestCount, 2) << "the hidden one is not listed";
    EXPECT_EQ(menu().items[0].colour, HudColors.white);
    EXPECT_EQ(menu().items[1].colour, HudColors.yellow);
    e->entity->flags &= ~kEntityNotDrawn;
    // The navigation page: a hidden beacon is grey.
    Unit* beacon = Make(beacon_, 1);
    beacon->entity->flags |= kEntityNotDrawn;
    menu().openPage = 3;
    Frame();
    EXPECT_EQ(menu().items[0].colour, HudColors.grey6);
    // The build menus while paused: a record with classes green, an empty one grey.
    WriteBuildMenu(kBuildMenuFiles[0], "");
    menu().Init();
    menu().buildMenus[1].classes[3] = &unit_;
    HudWorld_SetPaused(true);
    Frame();
    EXPECT_EQ(menu().items[0].colour, HudColors.grey6);
    EXPECT_EQ(menu().items[1].colour, HudColors.green);
    menu().openBuildMenu = 1;
    Frame();
    EXPECT_EQ(menu().items[3].colour, HudColors.green);
    EXPECT_EQ(menu().items[0].colour, HudColors.grey6);
}

TEST_F(CommandMenuTest, ARecyclerThatCanBuildAFactoryOffersTheFactoryRow) {
    Player();
    GameObject* recycler = Make(recycler_, 1);
    ASSERT_EQ(recycler->teamSlot, 1);
    menu().Start();
    EXPECT_EQ(menu().producerMask, 0x1fu) << "recycler row, no factory row";
    recycler_.buildList[4] = &factory_;
    menu().Start();
    EXPECT_EQ(menu().producerMask, 0x3fu);
    Frame();
    ASSERT_EQ(menu().pageEntries, 6);
    EXPECT_EQ(menu().items[5].entry, 5);
    EXPECT_EQ(menu().items[5].colour, HudColors.grey6) << "offered, not present";
    EXPECT_EQ(menu().items[4].colour, HudColors.green);
}

TEST_F(CommandMenuTest, PressingTheRecyclerRowSelectsItOrdersSelectAndOpensItsCategory) {
    Player();
    Unit* recycler = Make(recycler_, 1);
    menu().Start();
    PressRow(4);
    EXPECT_EQ(world_.sounds.back(), "mnu_next.wav");
    EXPECT_EQ(menu().SelectedObject(0), recycler);
    EXPECT_EQ(recycler->nextCmd.what, 1);
    EXPECT_EQ(menu().openPage, 4);
    Frame();
    EXPECT_EQ(menu().state, kMenuCommands);
}

// On the top page the radar ties a unit to its category's row (a red connector and its letter)
// only while an enemy's shot at it is fresh: the red tie says "yours, under fire", never an enemy.
TEST_F(CommandMenuTest, TheTopPageTiesAUnitToItsRowOnlyWhileAnEnemysShotIsFresh) {
    Player();
    Unit* u = Make(unit_, 1);  // offense, the top page's first row
    const struct {
        const char* what;
        float GameObject::*when;
        float ago;
        bool tied;
    } cases[] = {{"untouched", nullptr, 0.0f, false},
                 {"shot by a friend", &GameObject::friendShot, 1.0f, false},
                 {"rammed by an enemy", &GameObject::enemyCollide, 1.0f, false},
                 {"shot by an enemy 2 s ago", &GameObject::enemyShot, 2.0f, false},
                 {"shot by an enemy 1 s ago", &GameObject::enemyShot, 1.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        u->friendShot = u->enemyCollide = u->enemyShot = -1e30f;
        if (c.when) u->*c.when = world_.now - c.ago;
        Frame();
        ASSERT_EQ(menu().state, kMenuTop);
        int colour = -1;
        EXPECT_EQ(menu().RowOf(u, &colour), c.tied ? 0 : -1);
        if (c.tied) EXPECT_EQ(colour, HudColors.red);
    }
}

TEST_F(CommandMenuTest, TopPageRowColoursShowHitSelectedPresentAndAbsent) {
    Player();
    Unit* u = Make(unit_, 1);       // offense
    Unit* beacon = Make(beacon_, 1);  // nav beacons
    beacon->enemyShot = world_.now - 1.0f;
    Frame();
    EXPECT_EQ(menu().items[0].colour, HudColors.green);
    EXPECT_EQ(menu().items[1].colour, HudColors.grey6);
    EXPECT_EQ(menu().items[3].colour, HudColors.red) << "hit less than 2 s ago";
    beacon->enemyShot = world_.now - 2.0f;
    menu().SelectOnly(u);
    Frame([](InputSinks& in) { in.cmd_multi = 1; });
    EXPECT_EQ(menu().items[0].colour, HudColors.yellow);
    EXPECT_EQ(menu().items[3].colour, HudColors.green) << "2 s is no longer recent";
}

TEST_F(CommandMenuTest, AnEnabledCommandGoesToEverySelectedUnitAndClearsWhenAllAccept) {
    Player();
    Unit* a = Make(unit_, 1);
    Unit* b = Make(unit_, 1);
    for (Unit* u : {a, b}) {
        u->commands.Clear();
        u->commands.Set(0, 3, true);
        u->commands.Set(1, 16, true);
        u->commands.Set(2, 12, true);
    }
    b->commands.Set(2, 12, false);
    menu().SelectOnly(a);
    menu().AddToSelection(b);
    PressRow(2);  // disabled for b: nothing
    EXPECT_TRUE(a->requests.empty());
    b->accept = false;
    PressRow(1);
    EXPECT_EQ(world_.sounds.back(), "mnu_clik.wav");
    EXPECT_EQ(a->requests, std::vector<int32_t>{16});
    EXPECT_EQ(b->requests, std::vector<int32_t>{16});
    EXPECT_EQ(menu().selectionCount, 2) << "one refused: the selection stays";
    EXPECT_EQ(menu().common.selected, 1);
    b->accept = true;
    PressRow(0);
    EXPECT_EQ(menu().selectionCount, 0);
}

TEST_F(CommandMenuTest, CommandEntriesTenFourteenAndSeventeenOpenTheirPages) {
    Player();
    Unit* a = Make(unit_, 1);
    a->commands.Clear();
    a->commands.Set(0, 10, true);
    a->commands.Set(1, 14, true);
    a->commands.Set(2, 17, true);
    const struct {
        int row, page;
        int32_t state;
    } cases[] = {{0, 3, kMenuNavigation}, {1, 9, kMenuNearestEnemies}, {2, 10, kMenuRecentlyHit}};
    for (const auto& c : cases) {
        menu().SelectOnly(a);
        PressRow(c.row);
        EXPECT_EQ(menu().openPage, c.page) << c.row;
        EXPECT_EQ(world_.sounds.back(), "mnu_next.wav");
        Frame();
        EXPECT_EQ(menu().state, c.state);
        EXPECT_TRUE(a->requests.empty()) << "no order is handed on";
    }
}

TEST_F(CommandMenuTest, ABuildEntryShowsItsCostAndThePilotLetter) {
    Player();
    Unit* a = Make(recycler_, 1);
    a->commands.Clear();
    a->commands.Set(1, unit_.classId, true);   // cost 5, a pilot
    a->commands.Set(2, tower_.classId, true);  // cost 10, none
    menu().SelectOnly(a);
    Frame();
    // Each build entry's row shows its cost, and a "P" after it when the class takes a pilot.
    std::vector<std::string> costs, pilots;
    for (const auto& row : menu().rows) {
        const std::string cost = ReadableFont_Read(&screen_, 112, row.top, HudColors.blue);
        if (cost.empty()) continue;
        costs.push_back(cost);
        pilots.push_back(ReadableFont_Read(&screen_, 128, row.top, HudColors.green));
    }
    EXPECT_EQ(costs, (std::vector<std::string>{"05", "10"}));
    EXPECT_EQ(pilots, (std::vector<std::string>{"P", ""}));
}

TEST_F(CommandMenuTest, TheNearestEnemiesAreTheTenClosestVisibleEnemyUnitsNearestFirst) {
    Player({0, 0, 0});
    tank_.radarRange = 100.0f;
    std::vector<GameObject*> far;
    // Twelve enemy craft at growing distances, two of them equal; a hidden one, an ally, a
    // power-up and one out of range. The grid lists what was made last first: the twin, made
    // first, comes after far[1].
    GameObject* twin = Make(tank_, 2, {0, 0, 15});  // as far as far[1]
    for (int i = 0; i < 12; ++i) far.push_back(Make(tank_, 2, {float(10 + 5 * i), 0, 0}));
    GameObject* hidden = Make(tank_, 2, {1, 0, 0});
    hidden->entity->flags |= kEntityNotDrawn;
    Make(tank_, 1, {2, 0, 0});
    Make(beacon_, 2, {3, 0, 0});
    Make(tank_, 2, {0, 0, 101});
    GameObject* building = Make(tower_, 2, {0, 0, 12});
    GameObject_UpdateGrid();
    menu().openPage = 9;
    menu().nearestPending = 1;
    Frame();
    ASSERT_EQ(menu().nearestCount, 10);
    const GameObject* expected[10] = {far[0], building, far[1], twin, far[2], far[3], far[4], far[5], far[6], far[7]};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(GameObject::FromHandle(menu().nearest[i]), expected[i]) << i;
    (void)far;
    // With a selection a press orders an attack and clears it; without, it targets.
    Unit* u = Make(unit_, 1);
    menu().SelectOnly(u);
    menu().openPage = 9;
    PressRow(2);
    EXPECT_EQ(u->nextCmd.what, 4);
    EXPECT_EQ(u->nextCmd.who, far[1]->GetObjHandle());
    EXPECT_EQ(menu().selectionCount, 0);
    menu().openPage = 9;
    PressRow(0);
    EXPECT_EQ(GameObject::FromHandle(GameObject_GetUser()->target), far[0]);
}

TEST_F(CommandMenuTest, ABeaconPressOrdersGoToOrTargetsIt) {
    Player();
    Unit* beacon = Make(beacon_, 1);
    Unit* u = Make(unit_, 1);
    menu().SelectOnly(u);
    menu().openPage = 3;
    PressRow(0);
    EXPECT_EQ(world_.sounds.back(), "mnu_clik.wav");
    EXPECT_EQ(u->nextCmd.what, 3);
    EXPECT_EQ(u->nextCmd.who, beacon->GetObjHandle());
    EXPECT_EQ(menu().selectionCount, 0);
    menu().openPage = 3;
    PressRow(0);
    EXPECT_EQ(GameObject::FromHandle(GameObject_GetUser()->target), beacon);
}

TEST_F(CommandMenuTest, TheRecentlyHitPageListsOwnHitUnitsMostRecentFirstAndDefendsThem) {
    Player();
    Unit* old = Make(unit_, 1);
    Unit* fresh = Make(unit_, 1);
    Unit* calm = Make(unit_, 1);
    old->enemyShot = world_.now - 8.0f;
    fresh->enemyShot = world_.now - 1.0f;
    calm->enemyShot = world_.now - 11.0f;
    Unit* u = Make(unit_, 1);
    menu().SelectOnly(u);
    menu().openPage = 10;
    Frame();
    ASSERT_EQ(menu().hoverCount, 2);
    EXPECT_EQ(menu().hover[0], fresh->GetObjHandle());
    EXPECT_EQ(menu().hover[1], old->GetObjHandle());
    PressRow(1);
    EXPECT_EQ(u->nextCmd.what, 15);
    EXPECT_EQ(u->nextCmd.who, old->GetObjHandle());
}

TEST_F(CommandMenuTest, TheSatelliteRowSwitchesTheViewAndLeavesWhenItIsTakenAway) {
    GameObject* player = Player();
    Make(factory_, 1);
    // A constructor offers the satellite row; a producer in slot 4 stands for it here.
    UnitClass constructor;
    Kind(constructor, 4, 4, kCategoryProducer, "CNST", 40);
    Make(constructor, 1);
    Mission_SatelliteFlag = 1;
    ASSERT_EQ(Camera_SetMode(player, kCameraCockpit), 1);
    menu().Start();
    Frame();
    int row = -1;
    for (int i = 0; i < menu().pageEntries; ++i)
        if (menu().items[i].entry == 8) row = i;
    ASSERT_GE(row, 0);
    ASSERT_EQ(BettyVoice_Waiting(), 0);
    PressRow(row);
    EXPECT_EQ(world_.sounds.back(), "mnu_next.wav");
    EXPECT_EQ(Camera_ViewKind(), kViewKindOverview) << "the view from above";
    EXPECT_EQ(CommandCursor_Instance().follow, player->GetObjHandle());
    EXPECT_EQ(BettyVoice_Waiting(), 1) << "the warning voice names the view";
    PressRow(row);
    EXPECT_EQ(world_.sounds.back(), "mnu_back.wav");
    EXPECT_EQ(Camera_ViewKind(), kViewKindCockpit) << "back to the view it came from";
    EXPECT_EQ(BettyVoice_Waiting(), 1) << "nothing said on the way back";
    // The mission takes the view away while it is up: the menu leaves it.
    ASSERT_EQ(Camera_SetMode(player, kCameraOverviewToggle), 1);
    ASSERT_EQ(Camera_ViewKind(), kViewKindOverview);
    Mission_SatelliteFlag = 0;
    Frame();
    EXPECT_EQ(world_.sounds.back(), "mnu_back.wav");
    EXPECT_EQ(Camera_ViewKind(), kViewKindCockpit);
}

// The menu reads the mission scripts' satellite flag itself: a script that sets it offers the
// satellite row; no script of ours sets it, so it stays away.
class ScriptFrameworkSatellite : public CommandMenuTest {
protected:
    bool SatelliteOffered() {
        Frame();
        for (int i = 0; i < menu().pageEntries; ++i)
            if (menu().items[i].entry == 8) return menu().items[i].enabled;
        return false;
    }
};

TEST_F(ScriptFrameworkSatellite, SettingTheFlagShowsTheSatelliteRow) {
    Player();
    Make(factory_, 1);
    UnitClass constructor;
    Kind(constructor, 4, 4, kCategoryProducer, "CNST", 40);
    Make(constructor, 1);
    menu().Start();
    EXPECT_FALSE(SatelliteOffered());
    Mission_SatelliteFlag = 1;
    EXPECT_TRUE(SatelliteOffered());
    Mission_SatelliteFlag = 0;
    EXPECT_FALSE(SatelliteOffered());
}

// ---- command records ------------------------------------------------------------------------

TEST_F(CommandMenuTest, RowTenSelectsTheRecordsObjectOrTargetsABeacon) {
    Player();
    Unit* u = Make(unit_, 1);
    Unit* beacon = Make(beacon_, 1);
    CommandMenu_SetPrimary(1, u, nullptr);
    PressRow(10);
    EXPECT_EQ(world_.sounds.back(), "mnu_next.wav");
    EXPECT_EQ(menu().SelectedObject(0), u);
    EXPECT_EQ(u->nextCmd.what, 1);
    CommandMenu_SetPrimary(1, beacon, nullptr);
    PressRow(10);
    EXPECT_EQ(world_.sounds.back(), "mnu_clik.wav");
    EXPECT_EQ(GameObject::FromHandle(GameObject_GetUser()->target), beacon);
    EXPECT_EQ(menu().SelectedObject(0), u) << "a beacon is not selected";
}

TEST_F(CommandMenuTest, RecordKindsNineAndOthersHandTheCommandToTheSelection) {
    Player();
    Unit* u = Make(unit_, 1);
    const Vector point{5, 0, 7};
    struct Case {
        int row;
        int32_t kind;
        const char* sound;
        bool cleared;
    };
    const Case cases[] = {{10, 9, "mnu_buzz.wav", false}, {10, 3, "mnu_clik.wav", true}, {11, 5, "mnu_clik.wav", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        menu().SelectOnly(u);
        if (c.row == 10)
            CommandMenu_SetPrimary(c.kind, nullptr, &point);
        else
            CommandMenu_SetSecondary(c.kind, nullptr, &point);
        PressRow(c.row);
        EXPECT_EQ(world_.sounds.back(), c.sound);
        EXPECT_EQ(u->nextCmd.what, c.kind);
        EXPECT_EQ(menu().selectionCount == 0, c.cleared);
    }
    menu().SelectOnly(u);
    menu().openPage = 0;
    PressRow(12);
    EXPECT_EQ(world_.sounds.back(), "mnu_back.wav");
    EXPECT_EQ(menu().selectionCount, 0);
    EXPECT_EQ(menu().openPage, -1);
}

// Orders that cannot be carried out are refused where the player sees it, with the buzz and the
// reason under the menu: a unit the mission's script holds (its row greyed), an order aimed at the
// sky, a build entry of a producer that is busy or short of scrap. An attack page with no enemy in
// range says how else the order is given.
TEST_F(CommandMenuTest, OrdersThatCannotBeCarriedOutAreRefusedAndSayWhy) {
    GameObject* player = Player();
    auto refusalShown = [&] {
        Graphic_FillClip(&screen_, HudColors.grey3);  // what the last frame drew goes
        Frame();
        return ReadableFont_Read(&screen_, menu().rows[12].left, menu().rows[12].bottom + 4, HudColors.red);
    };
    // A unit under a script's order: grey, and pressing it selects nothing.
    Unit* held = Make(unit_, 1);
    held->curCmd.priority = 1;
    menu().openPage = 0;
    Frame();
    ASSERT_EQ(menu().state, kMenuCategory);
    EXPECT_EQ(menu().items[0].colour, HudColors.grey6);
    PressRow(0);
    EXPECT_EQ(world_.sounds.back(), "mnu_buzz.wav");
    EXPECT_EQ(menu().selectionCount, 0);
    EXPECT_EQ(refusalShown(), "On mission orders");
    held->curCmd.priority = 0;
    Frame();
    EXPECT_EQ(menu().items[0].colour, HudColors.white) << "free again, it looks it";

    // Go To with no ground under the sight: no order, the selection kept.
    menu().SelectOnly(held);
    CommandMenu_SetPrimary(3, nullptr, nullptr);
    PressRow(10);
    EXPECT_EQ(world_.sounds.back(), "mnu_buzz.wav");
    EXPECT_EQ(held->nextCmd.what, 0);
    EXPECT_EQ(menu().selectionCount, 1);
    EXPECT_EQ(refusalShown(), "No ground in sight");
    // Some seconds later the line is gone.
    HudWorld_SetFrameTime(50, world_.now + 4.0f);
    EXPECT_EQ(refusalShown(), "");
    menu().SelectNone();

    // A deployed recycler's build entry.
    producerClass_.reset(Producer_MakePrototype("producer", uint32_t('R') << 24, kCategoryProducer));
    GameObjectClass* recyclerClass = producerClass_.get();
    Entity* e = Entity_New(nullptr);
    e->local = Matrix{};
    e->local.right = {1, 0, 0}, e->local.up = {0, 1, 0}, e->local.front = {0, 0, 1};
    Entities_Add(e, 0, nullptr, nullptr);
    roots_.push_back(e);
    auto* recycler = GameObject_New<Producer>(e, recyclerClass);
    recycler->SetTeam(1);
    recycler->SetAiProcess(new UnitBrain);
    static GameObjectClass* list[kBuildListSize] = {};
    list[0] = &tower_;  // ten scrap, no pilot
    recycler->buildList = list;
    recycler->deployState = kProducerDeployed;
    TeamRecord* team = TeamRecord::Get(1);
    team->AddMaxScrap(100);
    team->AddScrap(100 - team->GetScrap());
    struct Case {
        const char* what;
        GameObjectClass* job;
        int32_t scrap;
        const char* reason;
    };
    for (const Case& c : {Case{"busy", &unit_, 100, "Busy building"}, Case{"short of scrap", nullptr, 4, "Not enough scrap"}}) {
        SCOPED_TRACE(c.what);
        recycler->job = c.job;
        team->AddScrap(c.scrap - team->GetScrap());
        menu().SelectOnly(recycler);
        Frame();
        ASSERT_EQ(menu().state, kMenuCommands);
        ASSERT_EQ(menu().items[1].entry, tower_.classId);
        EXPECT_FALSE(menu().items[1].enabled);
        world_.sounds.clear();
        PressRow(1);
        ASSERT_FALSE(world_.sounds.empty());
        EXPECT_EQ(world_.sounds.back(), "mnu_buzz.wav");
        EXPECT_NE(recycler->nextCmd.what, kProducerPendingBuild);
        EXPECT_EQ(refusalShown(), c.reason);
    }
    recycler->job = nullptr;
    menu().SelectNone();

    // The attack page with no enemy in radar range.
    menu().openPage = 9;
    menu().nearestPending = 1;
    Frame();
    ASSERT_EQ(menu().state, kMenuNearestEnemies);
    ASSERT_EQ(menu().nearestCount, 0);
    EXPECT_EQ(ReadableFont_Read(&screen_, 40, menu().rows[0].top, HudColors.white), "None in range:");
    EXPECT_EQ(ReadableFont_Read(&screen_, 40, menu().rows[1].top, HudColors.white), "aim, then Space");
    (void)player;
}

// ---- build menus while paused ---------------------------------------------------------------

// A build menu file: its name and team keys, and numbered classes.
std::string BuildMenuText(const char* name, const char* team, const std::vector<std::pair<int, const char*>>& classes) {
    std::string text = content::KeyText(kOdfBuildMenuName) + " = \"" + name + "\"\n" +
                       content::KeyText(kOdfBuildMenuTeam) + " = " + team + "\n";
    for (const auto& [n, cls] : classes)
        text += content::KeyText(kOdfBuildMenuClassPrefix) + std::to_string(n) + " = \"" + cls + "\"\n";
    return text;
}

TEST_F(CommandMenuTest, ABuildMenuRecordReadsNameTeamAndNumberedClasses) {
    const std::string text = BuildMenuText("Towers", "3", {{1, "tower"}, {2, "nosuch"}, {10, "unit"}});
    OdfFile odf;
    odf.Parse(text.data(), text.size());
    BuildMenuRecord record;
    BuildMenu_Parse(odf, GameObjectClass::Find, &record);
    EXPECT_STREQ(record.name, "Towers");
    EXPECT_EQ(record.team, 3);
    EXPECT_EQ(record.classes[0], &tower_);
    EXPECT_EQ(record.classes[1], nullptr) << "a class nobody has is an empty entry";
    EXPECT_EQ(record.classes[2], nullptr);
    EXPECT_EQ(record.classes[9], &unit_);
}

TEST_F(CommandMenuTest, WhilePausedARecordOpensAndAClassIsBuiltUnderTheCursorForItsTeam) {
    GameObject* player = Player();
    // Heading a quarter turn: the player faces +x.
    player->entity->local.front = {1, 0, 0};
    player->entity->local.right = {0, 0, -1};
    WriteBuildMenu(kBuildMenuFiles[0], BuildMenuText("Combat", "2", {{1, "unit"}, {2, "tower"}}));
    WriteBuildMenu(kBuildMenuFiles[1], BuildMenuText("Nobody", "9", {{1, "tower"}}));
    // What the presses put into the world.
    auto built = [] {
        std::vector<GameObject*> towers;
        for (GameObject* o : GameObject_List())
            if (o->objClass && o->objClass->classId == 35) towers.push_back(o);
        return towers;
    };
    menu().Init();  // b_ambldg.odf and the rest are missing: empty records
    EXPECT_STREQ(menu().buildMenus[2].name, "");
    for (GameObjectClass* cls : menu().buildMenus[2].classes) EXPECT_EQ(cls, nullptr);
    HudWorld_SetPaused(true);
    Frame();
    EXPECT_EQ(menu().state, kMenuBuildList);
    PressRow(0);
    EXPECT_EQ(world_.sounds.back(), "mnu_next.wav");
    EXPECT_EQ(menu().openBuildMenu, 0);
    Frame();
    EXPECT_EQ(menu().state, kMenuBuildRecord);
    PressRow(1);  // no ground under the cursor: nothing
    EXPECT_EQ(world_.sounds.back(), "mnu_clik.wav");
    EXPECT_TRUE(built().empty());
    Vector ground{100, 5, 200};
    AimSight_Instance().groundPoint = &ground;
    PressRow(1);
    ASSERT_EQ(built().size(), 1u);
    GameObject* tower = built()[0];
    EXPECT_EQ(tower->objClass, &tower_);
    EXPECT_EQ(tower->team, 2);
    EXPECT_EQ(tower->entity->local.posit.x, 100.0);
    EXPECT_EQ(tower->entity->local.posit.z, 200.0);
    EXPECT_NEAR(std::atan2(tower->entity->local.front.x, tower->entity->local.front.z), 1.5707964f, 1e-5f);
    PressRow(12);
    EXPECT_EQ(world_.sounds.back(), "mnu_back.wav");
    EXPECT_EQ(menu().openBuildMenu, -1);
    // A team that is none of the game's builds nothing.
    PressRow(1);
    Frame();
    PressRow(0);
    EXPECT_EQ(built().size(), 1u);
}

// ---- cockpit calls ----------------------------------------------------------------------------

// The map load's reset keeps the groups a loaded game brought; the cockpit reset of a craft the
// user leaves drops the selection and the page; an alliance change rebuilds the producer rows on
// the next frame.
TEST_F(CommandMenuTest, TheCockpitCallsClearWhatTheyOwnAndKeepTheGroups) {
    Player();
    Unit* a = Make(unit_, 1);
    CommandMenu_InstallSeam();
    const struct {
        const char* what;
        void (*call)();
    } cases[] = {
        {"map load and mission start", [] { CommandMenu_Instance().Reset(); }},
        {"the user leaves the craft", [] { Craft_Services().cockpitReset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        menu().SelectOnly(a);
        menu().StoreGroup(6);
        menu().openPage = 0;
        c.call();
        EXPECT_EQ(menu().selectionCount, 0);
        EXPECT_EQ(a->isSelected, 0);
        EXPECT_EQ(menu().openPage, -1);
        EXPECT_EQ(menu().groupCount[6], 1) << "the groups stay";
    }
    EXPECT_EQ(menu().producerMask, 15u);
    Make(recycler_, 1);
    Frame();
    EXPECT_EQ(menu().producerMask, 0x1fu) << "a recycler that joins the team gets its row";
    menu().producerMask = 15;
    Seam_Cockpit().unitDisplayRefresh();
    Frame();
    EXPECT_EQ(menu().producerMask, 0x1fu);
    Craft_ResetServices();
}

// ---- the combat display -----------------------------------------------------------------------

TEST_F(CommandMenuTest, TheSightsFilterIsTheSelectedUnitsTargetRule) {
    Player();
    Unit* u = Make(unit_, 1);
    // Two tanks on the sight's line, the friendly one first in the grid (made last: the grid
    // lists what was made last first).
    Unit* enemy = Make(tank_, 2, {0, 0, 60});
    Unit* friendly = Make(tank_, 1, {0, 0, 60});
    friendly->radius = enemy->radius = 2.0f;
    GameObject_UpdateGrid();
    AimSight& sight = AimSight_Instance();
    sight.Simulate(0.1f);
    EXPECT_EQ(sight.aimObject, friendly) << "nothing selected: no filter";
    menu().SelectOnly(u);
    Frame();
    ASSERT_EQ(menu().state, kMenuCommands);
    ASSERT_LT(menu().highlight, 0);
    sight.Simulate(0.1f);
    EXPECT_EQ(sight.aimObject, enemy) << "the selected unit's rule gives the friendly tank kind 0";
    Frame([](InputSinks& in) { in.menu_cycle = 1; });
    ASSERT_GE(menu().highlight, 0);
    sight.Simulate(0.1f);
    EXPECT_EQ(sight.aimObject, friendly) << "while the player works the menu the sight does not filter";
}

TEST_F(CommandMenuTest, TheRadarTiesTheOpenCategorysUnitsToTheirRows) {
    Player();
    Unit* a = Make(unit_, 1);
    Unit* b = Make(unit_, 1);
    Unit* other = Make(beacon_, 1);
    menu().openPage = 0;
    Frame([](InputSinks& in) { in.cmd_multi = 1; });
    ASSERT_EQ(menu().state, kMenuCategory);
    int colour = -1;
    EXPECT_EQ(menu().RowOf(a, &colour), 0);
    EXPECT_EQ(colour, HudColors.white);
    EXPECT_EQ(menu().RowOf(other, &colour), -1);
    menu().AddToSelection(b);
    Frame([](InputSinks& in) {
        in.cmd_multi = 1;
        in.menu_cycle = 1;
    });
    EXPECT_EQ(menu().RowOf(a, &colour), 0);
    EXPECT_EQ(colour, HudColors.white) << "the highlighted row";
    EXPECT_EQ(menu().RowOf(b, &colour), 1);
    EXPECT_EQ(colour, HudColors.yellow) << "a selected unit";
}

// A producer handed to the team in the middle of a mission (a script turns an abandoned recycler
// and factory into the user's) gets its row on the top page the next frame, so its page opens and
// it can be sent to a geyser and build; a producer lost takes its row away again.
TEST_F(CommandMenuTest, AProducerThatJoinsOrLeavesTheTeamLaterChangesTheTopPage) {
    Player();
    menu().Start();
    Frame();
    ASSERT_EQ(menu().producerMask, 15u);
    EXPECT_EQ(menu().pageEntries, 4);
    GameObject* recycler = Make(recycler_, 1);
    ASSERT_EQ(recycler->teamSlot, 1);
    Frame();
    EXPECT_EQ(menu().producerMask, 0x1fu);
    EXPECT_EQ(menu().pageEntries, 5);
    EXPECT_EQ(menu().items[4].entry, 4);
    GameObject* factory = Make(factory_, 1);
    ASSERT_EQ(factory->teamSlot, 2);
    Frame();
    EXPECT_EQ(menu().producerMask, 0x3fu);
    EXPECT_EQ(menu().pageEntries, 6);
    EXPECT_EQ(menu().items[5].entry, 5);
    TeamRecord::Get(1)->SetSlot(2, nullptr);
    Frame();
    EXPECT_EQ(menu().producerMask, 0x1fu) << "the lost factory's row goes";
}

}  // namespace
