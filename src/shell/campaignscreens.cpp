// The three campaign screens (templates 118, 119 and 120) and the mission archive (264).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/cmdline.h"
#include "platform/dialog.h"
#include "shell/hubmenus.h"
#include "shell/loading.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"

namespace {

// One world's description file, spinning clip with its frame count, the frame its loop restarts
// from, and the sound for arriving there.
struct World {
    const char* text;
    const char* clip;
    int frames;
    int loopFrom;
    const char* arrivalSound;
};
// By world number 1 to 7.
const World kWorlds[7] = {
    {"moon.txt", "anims\\emspin.avi", 154, 96, "emspin.wav"},     {"mars.txt", "anims\\mrspin.avi", 133, 76, "mspin.wav"},
    {"venus.txt", "anims\\vnspin.avi", 133, 76, "mspin.wav"},     {"io.txt", "anims\\jispin.avi", 154, 96, "emspin.wav"},
    {"europa.txt", "anims\\jespin.avi", 154, 96, "emspin.wav"},   {"titan.txt", "anims\\stspin.avi", 154, 96, "emspin.wav"},
    {"achilles.txt", "anims\\uraspin.avi", 154, 96, "emspin.wav"},
};

// side selects the shell-state position and mission table; length is the number of missions, and a
// position at or past it counts as complete.
struct Campaign {
    int side;
    int templateId;
    int listId;
    uint32_t screen;
    int length;
    const char* picture;
};
const Campaign kCampaigns[3] = {
    {1, kTemplateCampaign1, kControlCampaign1List, kScreenCampaign1, 17, "bitmap\\missbrf.bmp"},
    {2, kTemplateCampaign2, kControlCampaign2List, kScreenCampaign2, 8, "bitmap\\missbrf2.bmp"},
    {3, kTemplateTraining, kControlTrainingList, kScreenTraining, 4, "bitmap\\missbrf.bmp"},
};

// RunCampaign sets this before the dialog opens, because CampaignScreen's constructor reads it and
// ignores its LParam.
const Campaign* g_opening = &kCampaigns[0];  // the campaign whose screen is being made

// Any side other than 1 or 2 uses the training index. The reference lets callers read the
// shell-state field directly.
int32_t& Position(int side) {
    ShellState& s = Shell_State();
    return side == 1 ? s.usaIndex : side == 2 ? s.ussrIndex : s.trainingIndex;
}

// Styles for the two buttons beside the description panel that scroll it by kPageStep.
const ShellButtonStyle kScrollUp{2092, 2073, 2047, 376, 276, 19, 18, {}};
const ShellButtonStyle kScrollDown{2093, 2072, 2048, 376, 294, 19, 18, {}};

// A campaign's missions as the series lists them; empty for another side.
std::vector<const MissionEntry*> Missions(int side) {
    int count = 0;
    // The pointers point into the shell's table; a null table or a zero count gives an empty list.
    const MissionEntry* table = Shell_MissionTable(side, &count);
    std::vector<const MissionEntry*> out;
    for (int i = 0; table && i < count; ++i) out.push_back(&table[i]);
    return out;
}

// What the world animation of a campaign screen plays for the mission at the position: the clip
// from its loop frame, or from its first frame on arrival at a world (then with its sound), or a
// stand-in clip from its first frame, silent, for a world the campaign does not know.
struct WorldShow {
    const char* clip;
    int frames, loopFrom;
    bool fromStart;
    const char* sound;  // null: none
};
WorldShow ChooseWorld(int side, int position, int worldNumber) {
    const World& moon = kWorlds[0];
    if (side == 3) return WorldShow{moon.clip, moon.frames, moon.loopFrom, position == 0, position == 0 ? moon.arrivalSound : nullptr};
    static const int kArrival1[8] = {-1, 0, 2, 5, 8, 10, 12, 15};
    static const int kArrival2[8] = {-1, -1, -1, 0, 2, -1, 4, -1};
    const int* arrivals = side == 1 ? kArrival1 : kArrival2;
    const int arrival = worldNumber >= 1 && worldNumber <= 7 ? arrivals[worldNumber] : -1;
    if (arrival < 0) {
        const World& shown = side == 1 ? moon : kWorlds[2];
        return WorldShow{shown.clip, shown.frames, shown.loopFrom, true, nullptr};
    }
    const World& w = kWorlds[worldNumber - 1];
    return WorldShow{w.clip, w.frames, w.loopFrom, arrival == position, arrival == position ? w.arrivalSound : nullptr};
}

// The list box of a campaign screen or the archive: owner-drawn, green on black; the selected
// row white on its green bar, where green text would not be read.
void DrawListItem(const PlatDrawItem* item) {
    // A negative item id is the call for an empty list, so there is no row to draw.
    if (!item || item->itemId < 0) return;
    Shell_DrawRowGround(item);
    char text[256] = {};
    Plat_SendMessage(item->item, LB_GETTEXT, WParam(item->itemId), LParam(text));
    Plat_SetBkMode(item->dc, TRANSPARENT);
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    Plat_SetTextColor(item->dc, selected ? Plat_RGB(255, 255, 255) : kShellGreen);
    PlatRect r = item->rect;
    // The text is inset 5 pixels from the row's left edge.
    r.left += 5;
    Plat_DrawText(item->dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
}

void Launch(const char* file) {
    ShellState& s = Shell_State();
    // The mission file becomes the map name. nextScreen is cleared, so leaving the dialog does not
    // lead to another shell screen.
    CmdLine_Globals().mapName = file;
    Game_SetState(5);
    s.replayIntro = false;
    s.creditsMovie = false;
    s.nextScreen = kScreenNone;
}

// ---- campaign screen ----------------------------------------------------------------------------

class CampaignScreen : public ShellScreen {
public:
    CampaignScreen(WindowHandle d, LParam)
        : ShellScreen(d, g_opening->picture, "missions"), campaign(*g_opening), position(Position(campaign.side)) {
        missions = Missions(campaign.side);
        // An out-of-range position shows and selects the first mission; with no missions at all,
        // mission stays null and empty texts are used.
        const int at = position >= 0 && position < int(missions.size()) ? position : 0;
        const MissionEntry* mission = missions.empty() ? nullptr : missions[size_t(at)];
        const WorldShow show = ChooseWorld(campaign.side, position, mission ? mission->body : 0);
        // The clip covers the same rectangle that the hidden mission list is later moved to.
        world = AddClip(show.clip, show.frames, 41, 37, 320, 240, int(kAnimButtonNoPlay));
        world->restartFrame = show.loopFrom;
        world->notifyState = 3;
        // Arrival plays every frame; otherwise play starts at the loop frame.
        if (show.fromStart) {
            world->movie_play(0, show.frames - 1);
            if (show.sound) Shell_PlayMusicSample(show.sound);
        } else {
            world->movie_play(show.loopFrom, show.frames - 1);
        }
        AddButton(kBackButton, "back", "BACK", [this] { Leave(kScreenSinglePlayer); });
        AddButton(kLowerLeftButton, "options", "OPTIONS", [this] {
            Shell_StopMusicSample();
            RunSubScreen([] { Shell_RunOptionsMenu(0); });
        });
        AddButton(kTopRightButton, "launch", "LAUNCH", [this] { LaunchSelected(); });
        ShellButton* archive = AddButton(kBottomRightButton, "archives", "MISSION ARCHIVE", [this] { Leave(kScreenArchive); });
        // At position 0 the archive would list nothing for the first two campaigns, because it is
        // cut to the player's reached index.
        if (position == 0) archive->visible = false;
        AddButton(kMainMenuButton, "main_menu", "To Main Menu", [this] { Leave(kScreenMain); });
        scrollUp = AddButton(kScrollUp, nullptr, nullptr, [this] { panel->Scroll(-kPageStep); });
        scrollDown = AddButton(kScrollDown, nullptr, nullptr, [this] { panel->Scroll(kPageStep); });

        // The list is filled with mission file names and selected at the shown mission, then
        // hidden and disabled until the typed code reveals it.
        list = Plat_GetDlgItem(dialog, campaign.listId);
        Plat_SendMessage(list, LB_SETITEMHEIGHT, 0, 12);
        Plat_MoveWindow(list, 41, 37, 320, 240);
        for (const MissionEntry* m : missions) Plat_SendMessage(list, LB_ADDSTRING, 0, LParam(m->file));
        Plat_SendMessage(list, LB_SETCURSEL, WParam(at), 0);
        Plat_ShowWindow(list, SW_HIDE);
        Plat_EnableWindow(list, false);

        panel = std::make_unique<ShellTextPanel>(dialog, mission ? Shell_DescriptionText(mission->file).c_str() : "", 402, 53, 205, 372);
        char worldText[256] = {};
        Shell_GetBodyText(campaign.side, at, worldText);
        // The world text is fetched by side and shown position, not by the list's current
        // selection.
        worldPanel = std::make_unique<ShellTextPanel>(dialog, Shell_DescriptionText(worldText).c_str(), 52, 300, 282, 100);
        ShowScrollButtons();
        // The 16 usable characters start as spaces; the last byte stays zero as the terminator.
        std::memset(typed, ' ', sizeof typed - 1);
    }
    ~CampaignScreen() override {
        Shell_StopMusicSample();
        Shell_DrawBackground();
    }

    void ShowScrollButtons() {
        // A zero overflow means the whole text fits, so both scroll buttons are hidden.
        const bool fits = panel->MeasureOverflow() == 0;
        scrollUp->visible = !fits;
        scrollDown->visible = !fits;
    }
    void Leave(uint32_t screen) {
        Shell_State().nextScreen = screen;
        Close();
    }
    void LaunchSelected() {
        const LResult selected = Plat_SendMessage(list, LB_GETCURSEL, 0, 0);
        // LB_GETCURSEL gives a negative value when nothing is selected; only a row inside the
        // mission vector is launched.
        if (selected < 0 || selected >= LResult(missions.size())) return;
        Shell_State().missionIndex = int32_t(selected);
        Launch(missions[size_t(selected)]->file);
        Close();
    }
    const ShellTextPanel* TextPanel() const override { return panel.get(); }
    void Paint() override {
        ShellScreen::Paint();
        // Scroll(0) redraws each panel at its present offset over the freshly painted screen.
        panel->Scroll(0);
        worldPanel->Scroll(0);
    }
    bool Handle(uint32_t message, WParam wParam, LParam lParam) override {
        switch (message) {
            case WM_DRAWITEM: DrawListItem(reinterpret_cast<const PlatDrawItem*>(lParam)); return true;
            case WM_COMMAND:
                // The low word of wParam is the control id and the high word the notification.
                // Every WM_COMMAND is reported as handled, whatever its source.
                if ((wParam & 0xFFFF) == WParam(campaign.listId) && (wParam >> 16) == LBN_SELCHANGE) {
                    const LResult selected = Plat_SendMessage(list, LB_GETCURSEL, 0, 0);
                    if (selected >= 0 && selected < LResult(missions.size())) {
                        Shell_State().missionIndex = int32_t(selected);
                        panel->SetText(Shell_DescriptionText(missions[size_t(selected)]->file).c_str());
                        // A newly chosen mission's description starts again from its top.
                        panel->offset = 0;
                        panel->Scroll(0);
                        ShowScrollButtons();
                    }
                }
                return true;
            default: return ShellScreen::Handle(message, wParam, lParam);
        }
    }
    // The hidden mission list shows once its code has been typed (one key after it).
    void KeyDown(WParam key) override {
        // The buffer works as a sliding window: it shifts left by one and the new key goes into
        // the last of its 16 slots. Only the first 15 slots are compared.
        std::memmove(typed, typed + 1, sizeof typed - 2);
        typed[sizeof typed - 2] = Shell_KeyCharacter(key);
        if (std::strncmp(typed, "QUILTERSPONYBAG", 15) != 0) return;
        // Clearing the buffer stops the same sequence matching again on the next key.
        std::memset(typed, ' ', sizeof typed - 1);
        // The clip is stopped because the list takes its place on screen.
        world->movie_stop();
        Plat_EnableWindow(list, true);
        Plat_ShowWindow(list, SW_SHOW);
    }

    static constexpr int kPageStep = 360;
    // The reference points into kCampaigns, which outlives every screen.
    const Campaign& campaign;
    int32_t position;
    std::vector<const MissionEntry*> missions;
    AnimButton* world = nullptr;
    ShellButton* scrollUp = nullptr;
    ShellButton* scrollDown = nullptr;
    WindowHandle list = 0;
    std::unique_ptr<ShellTextPanel> panel;
    std::unique_ptr<ShellTextPanel> worldPanel;
    char typed[17] = {};
};

// Sets the side and mission status even when the campaign is already complete; in that case the
// archive is requested and no dialog runs.
int32_t RunCampaign(const Campaign& c) {
    ShellState& s = Shell_State();
    s.playerSide = c.side;
    s.missionStatus = 1;
    const int32_t p = Position(c.side);
    // A completed campaign opens the mission archive instead.
    if (p >= c.length) {
        s.nextScreen = kScreenArchive;
        return 1;
    }
    g_opening = &c;
    return Shell_RunDialog(nullptr, c.templateId, App_Globals().mainWindow, Shell_ScreenProc<CampaignScreen>, 0);
}

// ---- mission archive ----------------------------------------------------------------------------

class ArchiveScreen : public ShellScreen {
public:
    ArchiveScreen(WindowHandle d, LParam parameter)
        : ShellScreen(d, parameter == 2 ? "bitmap\\missbrf2.bmp" : "bitmap\\missbrf.bmp", "missions"), side(int(parameter)) {
        Shell_LoadMissionTitles();
        Shell_State().missionStatus = 1;
        AddButton(kBackButton, "back", "BACK", [this] { Back(); });
        AddButton(kOptionsButton, "options", "OPTIONS", [this] { RunSubScreen([] { Shell_RunOptionsMenu(0); }); });
        AddButton(kTopRightButton, "launch", "LAUNCH", [this] { LaunchSelected(); });
        missions = Missions(side);
        const ShellState& s = Shell_State();
        // Campaigns 1 and 2 list only the missions up to the player's index, clamped to 0..17 and
        // 0..8; other sides list all of them. For example, usaIndex 5 lists the first five
        // missions.
        const size_t reached = side == 1   ? size_t(std::max(0, std::min<int32_t>(s.usaIndex, 17)))
                               : side == 2 ? size_t(std::max(0, std::min<int32_t>(s.ussrIndex, 8)))
                                           : missions.size();
        if (missions.size() > reached) missions.resize(reached);
        list = Plat_GetDlgItem(dialog, kControlArchiveList);
        Plat_SendMessage(list, LB_SETITEMHEIGHT, 0, 14);
        Plat_MoveWindow(list, 41, 37, 320, 240);
        // Unlike the campaign screens, rows show mission titles and are 14 pixels high.
        for (const MissionEntry* m : missions) Plat_SendMessage(list, LB_ADDSTRING, 0, LParam(m->title));
        Plat_SendMessage(list, LB_SETCURSEL, 0, 0);
        Plat_ShowWindow(list, SW_SHOW);
        panel = std::make_unique<ShellTextPanel>(dialog, missions.empty() ? "" : Shell_DescriptionText(missions[0]->file).c_str(),
                                                 402, 53, 205, 372);
        if (side == 2) panel->SetColor(Plat_RGB(255, 0, 0), false);
    }
    ~ArchiveScreen() override { Shell_DrawBackground(); }
    const ShellTextPanel* TextPanel() const override { return panel.get(); }

    void Back() {
        const ShellState& s = Shell_State();
        uint32_t next = kScreenMain;
        // An unfinished campaign is returned to, and a finished one goes to the single-player
        // screen; an unknown side goes to the main menu. For side 1, an index of 16 or less is the
        // same test as "less than 17".
        if (side == 1) next = s.usaIndex <= 16 ? kScreenCampaign1 : kScreenSinglePlayer;
        else if (side == 2) next = s.ussrIndex < 8 ? kScreenCampaign2 : kScreenSinglePlayer;
        else if (side == 3) next = s.trainingIndex < 4 ? kScreenTraining : kScreenSinglePlayer;
        Shell_State().nextScreen = next;
        Close();
    }
    void LaunchSelected() {
        const LResult selected = Plat_SendMessage(list, LB_GETCURSEL, 0, 0);
        if (selected < 0 || selected >= LResult(missions.size())) return;
        // Launching from the archive sets oldMissionMode and leaves missionIndex as it was.
        Shell_State().oldMissionMode = 1;
        Launch(missions[size_t(selected)]->file);
        Close();
    }
    void Paint() override {
        ShellScreen::Paint();
        panel->Scroll(0);
    }
    bool Handle(uint32_t message, WParam wParam, LParam lParam) override {
        switch (message) {
            case WM_DRAWITEM: DrawListItem(reinterpret_cast<const PlatDrawItem*>(lParam)); return true;
            case WM_COMMAND:
                if ((wParam & 0xFFFF) == WParam(kControlArchiveList) && (wParam >> 16) == LBN_SELCHANGE) {
                    const LResult selected = Plat_SendMessage(list, LB_GETCURSEL, 0, 0);
                    if (selected >= 0 && selected < LResult(missions.size())) {
                        panel->SetText(Shell_DescriptionText(missions[size_t(selected)]->file).c_str());
                        panel->offset = 0;
                        panel->Scroll(0);
                    }
                }
                return true;
            default: return ShellScreen::Handle(message, wParam, lParam);
        }
    }

    int side = 0;
    std::vector<const MissionEntry*> missions;
    WindowHandle list = 0;
    std::unique_ptr<ShellTextPanel> panel;
};

}  // namespace

int32_t Shell_RunCampaign1() { return RunCampaign(kCampaigns[0]); }
int32_t Shell_RunCampaign2() { return RunCampaign(kCampaigns[1]); }
int32_t Shell_RunTraining() { return RunCampaign(kCampaigns[2]); }
// The side given here becomes the screen's LParam, which picks its picture, its mission table and,
// for side 2, red text.
int32_t Shell_RunMissionArchive(LParam side) {
    return Shell_RunDialog(nullptr, kTemplateArchive, App_Globals().mainWindow, Shell_ScreenProc<ArchiveScreen>, side);
}
