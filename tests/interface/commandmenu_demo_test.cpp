// The command menu drawn with the sample palette, sprites and font: the top page, then the
// recycler's command page with a build entry's cost and the highlight. The two pages are saved
// side by side as "command_menu_demo.ppm" beside the test data and their checksum pinned; a
// change that moves it is checked by looking at the picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "colortables.h"
#include "core/checksum.h"
#include "core/inputsinks.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/teamrecord.h"
#include "interface/combathud.h"
#include "interface/commandmenu.h"
#include "interface/hud_fixture.h"
#include "interface/hudcolors.h"
#include "render/font.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "core/odf.h"
#include "definitions.h"
#include "core/sysprobe.h"
#include "menu_content.h"
#include "sprite_writer.h"
#include "support/data_root_fixture.h"
#include "support/frame_fixture.h"

namespace {

class DemoClass : public GameObjectClass {
public:
    DemoClass() = default;
    // A loaded class of the definition name, found by id as a mission's are.
    DemoClass(DemoClass& prototype, const char* name) : GameObjectClass(&prototype, name) {}
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<GameObject>(entity, this); }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

struct Demo {
    GameObject* player = nullptr;
    std::vector<GameObject*> objects;
    DemoClass* scavenger = nullptr;
};
Demo* g_demo = nullptr;

class CommandMenuDemoTest : public HudArtTest {
protected:
    void SetUp() override {
        DataRootTest::SetUp();
        ASSERT_TRUE(InstallArt(true));
        HudWorld_Begin();
        InputSinks_Clear();
        g_demo = &demo_;
    }
    void TearDown() override {
        CommandMenu_Instance().End();
        HudWorld_End(demo_.objects);
        g_demo = nullptr;
        Sprite_FreeTable();
        DataRootTest::TearDown();
    }
    // A unit with a brain of its own, or the user's craft.
    GameObject* Object(DemoClass& cls, int team, bool user = false) {
        Entity* e = Entity_New(nullptr);
        Entity_SetName(e, "thing");
        e->local = Matrix{};
        e->local.right = {1, 0, 0}, e->local.up = {0, 1, 0}, e->local.front = {0, 0, 1};
        if (user) e->flags |= kEntityUser | uint32_t(team) << kEntityTeamShift;
        Entities_Add(e, 0, nullptr, nullptr);
        GameObject* object = GameObject_New<GameObject>(e, &cls);
        object->SetTeam(team);
        object->healthRatio = 1.0f;
        if (!user) object->SetAiProcess(new UnitBrain);
        demo_.objects.push_back(object);
        return object;
    }

    Demo demo_;
};

TEST_F(CommandMenuDemoTest, TheTopPageAndTheRecyclersCommandPageArePinned) {
    DemoClass tank, recycler, offense, prototype;
    DemoClass scavenger(prototype, "avscav");
    tank.category = kCategoryCraft;
    recycler.category = kCategoryProducer;
    recycler.teamSlotFirst = recycler.teamSlotLast = 1;
    std::memcpy(recycler.defName, "avrecy", 6);
    offense.category = kCategoryCraft;
    offense.teamSlotFirst = 5, offense.teamSlotLast = 14;
    scavenger.category = kCategoryCraft;
    scavenger.classId = 40;
    scavenger.scrapCost = 7;
    scavenger.pilotCost = 1;
    demo_.scavenger = &scavenger;
    demo_.player = Object(tank, 1, true);
    ASSERT_EQ(GameObject_GetUser(), demo_.player);
    GameObject* rec = Object(recycler, 1);
    rec->healthRatio = 0.7f;
    rec->ammoRatio = 0.4f;
    Object(offense, 1)->isSelected = 0;
    Object(offense, 1);

    // No main view, the cockpit's state, game time 100 s, a western language and the player
    // settings' flags all off: the program's start. No build menu file is in the sample art:
    // the build menus are empty.
    HudWorld_SetClock(100.0f);
    HudWorld_SetPlayerFlags(0);

    GraphicBuffer screen{};
    Graphic_InitBuffer(&screen, 640, 480, nullptr, 0);
    Graphic_Clear(&screen, 223);
    Hud_Context().buffer = &screen;
    CommandMenu& menu = CommandMenu_Instance();
    menu.Init();
    menu.Start();
    CommandMenu_SetPrimary(3, nullptr, nullptr);
    menu.Draw();
    EXPECT_EQ(menu.state, kMenuTop);
    std::vector<uint8_t> top(screen.pixels, screen.pixels + 640 * 480);

    // The recycler's command page: its build entry (the scavenger, enabled) and a highlight.
    rec->commands.Clear();
    rec->commands.Set(0, 10, true);
    rec->commands.Set(1, 40, true);
    rec->commands.Set(2, 3, false);
    menu.SelectOnly(rec);
    Graphic_Clear(&screen, 223);
    InputSink.menu_cycle = 1;
    menu.Draw();
    InputSink.menu_down = 1;
    menu.Draw();
    EXPECT_EQ(menu.state, kMenuCommands);
    EXPECT_EQ(menu.highlight, 1);

    // The left 200 columns of each page side by side.
    Picture picture;
    picture.width = 400, picture.height = 200;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) {
            const uint8_t index = x < 200 ? top[size_t(y) * 640 + x] : screen.pixels[size_t(y) * screen.width + x - 200];
            for (int c = 0; c < 3; ++c) picture.bytes.push_back(palette_[size_t(index) * 3 + c]);
        }
    const std::string path = PicturePath("command_menu_demo.ppm");
    ASSERT_TRUE(SavePicture(picture, path)) << path;
    // The highlight lies under row 1, the backdrop is black beside the rows.
    EXPECT_EQ(screen.pixels[size_t(menu.rows[1].top) * screen.width + 150], HudColors.grey3);
    EXPECT_EQ(screen.pixels[size_t(menu.rows[5].top) * screen.width + 150], HudColors.black);
    uint32_t crc = CRC32_Memory(top.data(), top.size());
    crc ^= CRC32_Memory(screen.pixels, 640 * 480);
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", crc);
    EXPECT_STREQ(text, "0x65F8A458") << "see " << path;
    Graphic_FreeBuffer(&screen);
}

}  // namespace

namespace {

// Every sprite the menu looks up by name is in the sample table, and so is the label of every
// class a sample build menu lists (a class without a sprite of its own is labelled by its name).
TEST_F(CommandMenuDemoTest, EverySpriteTheMenuNamesIsInTheSampleTable) {
    ASSERT_FALSE(Lang_IsJapanese());
    CommandMenu& menu = CommandMenu_Instance();
    menu.Init();
    for (int i = 0; i < 24; ++i) EXPECT_GT(menu.commandLabels[i], 0) << "command " << i;
    for (int kind : {0, 1, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18}) EXPECT_GT(menu.cursorLabels[kind], 0) << kind;
    for (int sprite : {menu.keyNew, menu.keyCancel, menu.keySpace, menu.keyAlt, menu.keyTab, menu.title})
        EXPECT_GT(sprite, 0);
    for (int i = 0; i < kMenuItemRows; ++i) EXPECT_GT(menu.keyRows[i], 0) << "key " << i;
    for (int i = 0; i < kMenuCategoryCount; ++i) EXPECT_GT(menu.categoryNames[i], 0) << kMenuCategories[i].name;
    int records = 0;
    for (const content::ArchiveRecord& file : content::BuildMenuRecords()) {
        ++records;
        OdfFile odf;
        odf.Parse(file.data.data(), file.data.size());
        std::vector<std::string> names;
        BuildMenuRecord record;
        static std::vector<std::string>* seen = nullptr;
        seen = &names;
        BuildMenu_Parse(odf, [](const char* name) -> GameObjectClass* {
            seen->push_back(name);
            return nullptr;
        }, &record);
        EXPECT_GT(Sprite_Find(record.name), 0) << file.name;
        EXPECT_FALSE(names.empty()) << file.name;
        for (const std::string& name : names) {
            if (name == "nosuch") continue;  // the class nobody defines
            EXPECT_GT(Sprite_Find(name.c_str()), 0) << file.name << " lists " << name;
        }
    }
    EXPECT_EQ(records, kBuildMenuCount - 1) << "one record's file is left out";
}

// Every object class the sample world defines has its label in the table: the menu names a build
// entry, a unit's row and the selected unit's title by it (the rig's page, the factory's wingman,
// mine layer and turret tank once showed nothing).
TEST_F(CommandMenuDemoTest, EveryObjectClassOfTheSampleWorldHasItsLabel) {
    std::vector<content::ArchiveRecord> records;
    std::string error;
    ASSERT_TRUE(content::DefinitionRecords(&records, &error)) << error;
    int classes = 0;
    for (const content::ArchiveRecord& record : records) {
        const std::string& name = record.name;
        if (name.size() < 5 || name.substr(name.size() - 4) != ".odf") continue;
        if (record.data.find("[GameObjectClass]") == std::string::npos) continue;
        ++classes;
        const std::string defName = name.substr(0, name.size() - 4);
        EXPECT_GT(Sprite_Find(defName.c_str()), 0) << defName << " has no label";
    }
    EXPECT_GT(classes, 40);
}

}  // namespace
