// The campaigns through their screens, headless: each mission of the three lists launched from
// its campaign screen (the position set as a saved game sets it), played by its script walk on
// the running game (it moves, kills and builds as the script's checks need: no player's play), then the result screen read and left. A win shows the mission's debriefing
// and opens the campaign screen at the next mission (its savepoints saved and loaded through the
// escape menu and the load screen on the way); a loss shows its debriefing and opens the
// same mission again. One test per mission, so that the folder's shards share them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/cmdline.h"
#include "core/datafile.h"
#include "core/seams/audio.h"
#include "platform/dialog.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "shell/hubmenus.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "shell/shellwidgets.h"
#include "support/app_fixture.h"
#include "support/game_run.h"
#include "automation/walkthrough.h"

namespace {

struct CampaignMission {
    int series;  // 1, 2, 3 (training)
    int index;   // within the series
    const char* file;
    const char* script;  // the class its file names
};
void PrintTo(const CampaignMission& m, std::ostream* out) { *out << m.file; }

// The three lists, in their order, with the script each mission runs.
const CampaignMission kMissions[] = {
    {1, 0, "misn02b", "Tran05Mission"}, {1, 1, "misn03", "Misn03Mission"},   {1, 2, "misn04", "Misn04Mission"},
    {1, 3, "misn05", "Misn05Mission"},  {1, 4, "misn06", "Misn06Mission"},   {1, 5, "misn07", "Misn07Mission"},
    {1, 6, "misn08", "Misn08Mission"},  {1, 7, "misn09", "Misn09Mission"},   {1, 8, "misn10", "Misn10Mission"},
    {1, 9, "misn11", "Misn11Mission"},  {1, 10, "misn12", "Misn12Mission"},  {1, 11, "misn13", "Misn13Mission"},
    {1, 12, "misn14", "Misn14Mission"}, {1, 13, "misn15b", "Misn15Mission"}, {1, 14, "misn16b", "Misn16Mission"},
    {1, 15, "misn17", "Misn17Mission"}, {1, 16, "misn18", "Misn18Mission"},  {2, 0, "misns1", "Misns1Mission"},
    {2, 1, "misns2", "Misns2Mission"},  {2, 2, "misns3", "Misns3Mission"},   {2, 3, "misns4", "Misns4Mission"},
    {2, 4, "misns5", "Misns5Mission"},  {2, 5, "misns6", "Misns6Mission"},   {2, 6, "misns7", "Misns7Mission"},
    {2, 7, "misns8", "Misns8Mission"},  {3, 0, "misn01", "Misn01Mission"},   {3, 1, "tran02", "Tran02Mission"},
    {3, 2, "tran03", "Tran03Mission"},  {3, 3, "tran04", "Tran04Mission"},
};

struct Campaign {
    const char* click;  // where the single-player menu shows it
    uint32_t screen;
    int list;  // its screen's (hidden) mission list
};
const Campaign& CampaignOf(int series) {
    static const Campaign kCampaigns[3] = {
        {"120 150", kScreenCampaign1, kControlCampaign1List},
        {"520 150", kScreenCampaign2, kControlCampaign2List},
        {"110 340", kScreenTraining, kControlTrainingList},
    };
    return kCampaigns[series - 1];
}

int32_t& Position(int series) {
    ShellState& s = Shell_State();
    return series == 1 ? s.usaIndex : series == 2 ? s.ussrIndex : s.trainingIndex;
}

std::string WalkText(const std::string& name) {
    std::ifstream in(std::string(GV_CONTENT_DIR "/walkthroughs/") + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A description file's text as the world holds it ("NAME.des" for a name up to its first dot);
// empty when there is none.
std::string DescriptionFile(const std::string& name) {
    std::vector<char> bytes;
    if (!DataFile_Load((name.substr(0, name.find('.')) + ".des").c_str(), &bytes)) return std::string();
    return std::string(bytes.begin(), bytes.end());
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// What one launch from a campaign screen showed.
struct CampaignPlay {
    GameRunResult run;
    std::string launched;  // the map the mission frames ran
    // The result screen: its template, the top-right button's caption, the debriefing panel's
    // text and whether it shows, and the debriefing file the walk saw the mission end with.
    int resultTemplate = 0;
    std::string resultButton, resultText;
    bool resultShown = false;
    std::string debrief, debriefFile;
    // The campaign screen that opened after it: its mission list's selection, the description it
    // shows, and the campaign's position then.
    bool reopened = false;
    std::string selected, description, selectedFile;
    int32_t position = -1;
};

// Launches the mission at `index` of `series` from its campaign screen and plays the walk on it;
// on its result screen reads the debriefing, then (when `goOn`) leaves the screen and reads the
// campaign screen that opens. With a save slot the walk's savepoints save into it through the
// escape menu and load it again through the load screen.
CampaignPlay PlayFromCampaignScreen(int series, int index, const std::string& walk, bool goOn, int saveSlot = 0) {
    CampaignPlay p;
    const Campaign& campaign = CampaignOf(series);
    bool placed = false, pressedResult = false, read = false, closed = false;
    const auto Close = [&closed] {
        if (closed) return;
        closed = true;
        Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
    };
    GameRunOptions run;
    run.commandLine = "-nointro";
    // Far more than any walk plays: a run that reaches it has hung somewhere.
    run.frames = 20000;
    run.walk = walk;
    run.walkSaveSlot = saveSlot;
    // Only the screens' widgets and texts are looked at: no picture, no frame kept.
    run.keepLastFrame = false;
    run.forgetFrames = true;
    run.events = std::string("3 mouseto 170 110\n4 mousedown left\n5 mouseup left\n") +  // SINGLE PLAYER
                 "8 mouseto " + campaign.click + "\n9 mousedown left\n10 mouseup left\n" +  // the campaign
                 "13 mouseto 560 17\n14 mousedown left\n15 mouseup left\n";               // LAUNCH
    run.everyFrame = [&](const GameRunFrame& f) {
        if (!placed) {
            placed = true;
            Position(series) = index;
            Shell_State().playerSide = series;
        }
        if (!f.shell) p.launched = CmdLine_Globals().mapName;
        // A walk that stuck, or ran out with the mission still going, ends the run there.
        const WalkResult* walked = Walk_Attached();
        if (walked && (walked->status == WalkStatus::Stuck ||
                       (!walked->log.empty() && walked->log.back().rfind("running ", 0) == 0)))
            Close();
        if (!f.shell || closed) return;
        if (!read && (f.shellTemplate == kTemplateWon || f.shellTemplate == kTemplateFailed)) {
            // A won picture first shows alone, with "Mission Result" over it.
            for (const GameRunWidget& w : f.widgets)
                if (w.caption == "Mission Result") {
                    if (!pressedResult) GameRun_Queue("1 mouseto 540 462\n2 mousedown left\n3 mouseup left\n");
                    pressedResult = true;
                    return;
                }
            read = true;
            p.resultTemplate = f.shellTemplate;
            for (const GameRunWidget& w : f.widgets)
                if (!w.label && w.left == 488 && w.top == 0) p.resultButton = w.caption;
            if (const ShellScreen* screen = Shell_ScreenOf(Shell_GetCurrentDialog()))
                if (const ShellTextPanel* panel = screen->TextPanel()) {
                    p.resultText = panel->text;
                    p.resultShown = panel->visible;
                }
            // The walk's last line names the debriefing the mission ended with.
            if (walked && !walked->log.empty()) {
                char word[16] = {}, name[64] = {};
                if (std::sscanf(walked->log.back().c_str(), "%15s %63s", word, name) == 2) {
                    p.debrief = name;
                    p.debriefFile = DescriptionFile(name);
                }
            }
            if (goOn) GameRun_LeaveResultScreen(f.shellTemplate);
            else Close();
            return;
        }
        if (read && f.shellScreen == campaign.screen) {
            p.reopened = true;
            const WindowHandle list = Plat_GetDlgItem(Shell_GetCurrentDialog(), campaign.list);
            const LResult at = Plat_SendMessage(list, LB_GETCURSEL, 0, 0);
            char text[256] = {};
            if (at >= 0) Plat_SendMessage(list, LB_GETTEXT, WParam(at), LParam(text));
            p.selected = text;
            p.description = f.panelText;
            p.selectedFile = DescriptionFile(text);
            p.position = Position(series);
            Close();
        }
    };
    // The movies a campaign's end plays are CampaignEnds's to watch: here the data holds none.
    for (const char* name : {"outro.avi", "credits.avi"}) std::filesystem::remove(Plat_DataRoot() + "/movie/" + name);
    Plat_ForgetDirectoryCache();
    p.run = GameRun_Play(run);
    return p;
}

class CampaignWins : public AppFixture, public testing::WithParamInterface<CampaignMission> {};

// The mission launched from its campaign screen runs the script its file names, is won by its
// walkthrough, shows its debriefing on the won screen, and NEXT MISSION opens the campaign
// screen at the next mission. After the last of a list the won screen is enough here: where it
// leads (the movies, the main menu, the archive) is CampaignEnds's.
TEST_P(CampaignWins, LaunchedFromItsScreenItIsWonShowsItsDebriefingAndTheNextMissionOpens) {
    const CampaignMission& m = GetParam();
    int count = 0;
    const MissionEntry* table = Shell_MissionTable(m.series, &count);
    ASSERT_TRUE(table != nullptr && m.index < count);
    ASSERT_EQ(std::string(table[m.index].file), std::string(m.file) + ".qmn");
    const std::string walk = WalkText(std::string(m.file) + "-win.walk");
    ASSERT_FALSE(walk.empty());
    const bool last = m.index == count - 1;

    // The walk's savepoints go the player's way: the escape menu saves into a slot and the load
    // screen loads it, and the mission goes on from there (the mid-mission saves of a campaign).
    const int kSlot = 10;
    const CampaignPlay p = PlayFromCampaignScreen(m.series, m.index, walk, !last, kSlot);
    ASSERT_EQ(p.run.scriptError, "");
    ASSERT_EQ(p.run.walkError, "");
    EXPECT_EQ(p.run.exitCode, 0);
    if (walk.find("savepoint") != std::string::npos) {
        EXPECT_TRUE(std::filesystem::exists(profileDir + "/save/game" + std::to_string(kSlot) + ".sav"));
    }
    EXPECT_EQ(p.launched, std::string(m.file) + ".qmn");
    const std::string log = Joined(p.run.walkLog);
    ASSERT_GE(p.run.walkLog.size(), 2u) << log;
    EXPECT_EQ(p.run.walkLog.front(), std::string("mission ") + m.script);
    EXPECT_EQ(p.run.walkLog.back().rfind("won ", 0), 0u) << log;

    EXPECT_EQ(p.resultTemplate, kTemplateWon);
    EXPECT_EQ(p.resultButton, last ? "END MISSION" : "NEXT MISSION");
    // The debriefing the mission named, from the world's file; misn18 names none.
    if (std::string(m.file) == "misn18") {
        EXPECT_EQ(p.debriefFile, "") << p.debrief;
        EXPECT_EQ(p.resultText, "NO DESCRIPTION");
        // The completed campaign keeps its won picture, the debriefing under it.
        EXPECT_FALSE(p.resultShown);
    } else {
        ASSERT_NE(p.debriefFile, "") << p.debrief << " is no debriefing of the world";
        EXPECT_EQ(p.resultText, p.debriefFile) << p.debrief;
        EXPECT_TRUE(p.resultShown);
    }
    if (!last) {
        ASSERT_TRUE(p.reopened) << "the campaign screen did not open after the won screen";
        EXPECT_EQ(p.selected, table[m.index + 1].file);
        EXPECT_EQ(p.position, m.index + 1);
        EXPECT_EQ(p.description, p.selectedFile);
    }
}

class CampaignLosses : public AppFixture {};

// One mission of each campaign, launched from its screen and lost by its walkthrough: the failed
// screen shows the debriefing the mission ended with, and END MISSION opens the same campaign
// screen at the same mission, the position unchanged.
TEST_F(CampaignLosses, ALostMissionShowsItsDebriefingAndOpensAgain) {
    for (const char* file : {"misn04", "misns3", "tran02"}) {
        const CampaignMission* m = std::find_if(std::begin(kMissions), std::end(kMissions),
                                                [file](const CampaignMission& c) { return std::string(c.file) == file; });
        ASSERT_NE(m, std::end(kMissions));
        SCOPED_TRACE(m->file);
        Shell_State().Reset();
        const CampaignPlay p = PlayFromCampaignScreen(m->series, m->index, WalkText(std::string(m->file) + "-lose.walk"), true);
        ASSERT_EQ(p.run.scriptError, "");
        ASSERT_EQ(p.run.walkError, "");
        EXPECT_EQ(p.run.exitCode, 0);
        EXPECT_EQ(p.launched, std::string(m->file) + ".qmn");
        const std::string log = Joined(p.run.walkLog);
        ASSERT_GE(p.run.walkLog.size(), 2u) << log;
        EXPECT_EQ(p.run.walkLog.front(), std::string("mission ") + m->script);
        EXPECT_EQ(p.run.walkLog.back().rfind("lost ", 0), 0u) << log;

        EXPECT_EQ(p.resultTemplate, kTemplateFailed);
        EXPECT_EQ(p.resultButton, "REPLAY MISSION");
        ASSERT_NE(p.debriefFile, "") << p.debrief << " is no debriefing of the world";
        EXPECT_EQ(p.resultText, p.debriefFile) << p.debrief;
        EXPECT_TRUE(p.resultShown);

        ASSERT_TRUE(p.reopened) << "the campaign screen did not open after the failed screen";
        EXPECT_EQ(p.selected, std::string(m->file) + ".qmn");
        EXPECT_EQ(p.position, m->index);
        EXPECT_EQ(p.description, p.selectedFile);
    }
}

std::string MissionName(const testing::TestParamInfo<CampaignMission>& info) { return info.param.file; }

INSTANTIATE_TEST_SUITE_P(, CampaignWins, testing::ValuesIn(kMissions), MissionName);

}  // namespace
