// The command menu in the running game, headless on the base map: once team 1's recycler has
// finished the scavenger it starts with, its row key and then its scavenger entry's key make it
// start the next one. Keys travel the whole input path through the event script; the frames are
// drawn, since the menu reads its keys as it draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fun3d/gameobject.h"
#include "fun3d/producer.h"
#include "fun3d/teamrecord.h"
#include "interface/combathud.h"
#include "interface/commandmenu.h"
#include "support/app_fixture.h"
#include "support/game_run.h"

namespace {

class CommandMenuRun : public AppFixture {};

std::string Press(int frame, const char* key) {
    return std::to_string(frame) + " keydown " + key + "\n" + std::to_string(frame + 1) + " keyup " + key + "\n";
}

struct Seen {
    int idleFrom = -1;       // the first frame the recycler stood idle, deployed
    int selectedAt = -1;     // the first frame the menu held the recycler
    int startedAt = -1;      // the first frame after the keys with a scavenger under way
    bool hadProcess = false;
};
Seen g_seen;
int g_frame = 0;

}  // namespace

TEST_F(CommandMenuRun, TheRecyclersRowKeyThenTheScavengerKeyStartAScavenger) {
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 260;
    options.draw = GameRun_DrawEvery();
    // The scavenger under way at the start is done within 5 s; the keys come at 7 s.
    options.events = Press(210, "Five") + Press(215, "Two");
    g_seen = Seen{};
    g_frame = 0;
    options.everyFrame = [](const GameRunFrame&) {
        ++g_frame;
        TeamRecord* team = TeamRecord::Get(1);
        auto* recycler = team ? dynamic_cast<Producer*>(team->GetSlot(1)) : nullptr;
        if (!recycler) return;
        g_seen.hadProcess = g_seen.hadProcess || recycler->aiProcess != nullptr;
        if (g_seen.idleFrom < 0 && recycler->job == nullptr && recycler->State() == kProducerDeployed)
            g_seen.idleFrom = g_frame;
        if (g_seen.selectedAt < 0 && CommandMenu_Instance().SelectedObject(0) == recycler) g_seen.selectedAt = g_frame;
        if (g_seen.startedAt < 0 && g_frame > 210 && recycler->job &&
            recycler->job == GameObjectClass::Find("avscav"))
            g_seen.startedAt = g_frame;
    };
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.scriptError.empty()) << run.scriptError;
    ASSERT_TRUE(g_seen.hadProcess) << "the recycler has no brain to take orders";
    ASSERT_GT(g_seen.idleFrom, 0) << "the first scavenger never finished";
    ASSERT_LT(g_seen.idleFrom, 210);
    EXPECT_GT(g_seen.selectedAt, 210) << "the row key selects the recycler";
    EXPECT_GT(g_seen.startedAt, 215) << "the entry's key starts a scavenger";
}

// The recycler's page and the rig's page as the player opens them by their row keys: every build
// entry the page lists is drawn with its name, and the selected unit's title names it; the
// factory's list (built later in play) resolves its names the same way.
TEST_F(CommandMenuRun, EveryBuildEntryAndThePagesTitleHaveTheirNames) {
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 60;
    options.draw = GameRun_DrawEvery();
    options.events = Press(20, "Five") + Press(35, "Tab") + Press(40, "Eight");
    struct Page {
        std::string unit;
        int entries = 0, named = 0;
        bool titled = false;
    };
    static std::vector<Page> pages;
    static int factoryListed, factoryNamed;
    pages.clear();
    factoryListed = factoryNamed = 0;
    options.everyFrame = [](const GameRunFrame& frame) {
        if (frame.frame != 30 && frame.frame != 55) return;
        const CommandMenu& menu = CommandMenu_Instance();
        GameObject* first = menu.SelectedObject(0);
        ASSERT_NE(first, nullptr) << "frame " << frame.frame;
        ASSERT_EQ(menu.state, kMenuCommands);
        Page page;
        page.unit = first->objClass ? first->objClass->defName : "";
        page.titled = CombatHud_ClassSprite(first->objClass) > 0;
        for (int i = 0; i < menu.pageEntries; ++i) {
            const CommandMenu::ItemRow& row = menu.items[i];
            if (!row.filled || row.entry <= 23) continue;
            ++page.entries;
            page.named += CombatHud_ClassSprite(GameObjectClass_FindById(row.entry)) > 0;
        }
        pages.push_back(page);
        if (frame.frame != 55) return;
        auto* factory = dynamic_cast<ProducerClass*>(GameObjectClass::Find("abfact"));
        ASSERT_NE(factory, nullptr);
        for (GameObjectClass* cls : factory->buildList)
            if (cls) {
                ++factoryListed;
                factoryNamed += CombatHud_ClassSprite(cls) > 0;
            }
    };
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.scriptError.empty()) << run.scriptError;
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].unit, "avrecy");
    EXPECT_EQ(pages[1].unit, "avcnst");
    for (const Page& page : pages) {
        SCOPED_TRACE(page.unit);
        EXPECT_TRUE(page.titled);
        EXPECT_GE(page.entries, 5);
        EXPECT_EQ(page.named, page.entries);
    }
    EXPECT_EQ(factoryListed, 5);
    EXPECT_EQ(factoryNamed, factoryListed);
}
