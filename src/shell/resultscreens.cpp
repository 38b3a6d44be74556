/*
 * Builds the two screens shown after a mission. ResultScreen holds what both share: the title
 * label, a debriefing panel that ShowText replaces, its two scroll buttons, SAVE GAME and "To Main
 * Menu". Each button ends the screen through End, which sets the game state and closes with no
 * follow-up screen; LOAD GAME instead routes to the load screen. FailedScreen picks its picture by
 * mission series and by whether the player's craft still exists, and sets mission status 1.
 * WonScreen sets status 2 and can open on a won picture that "Mission Result" swaps for the
 * debriefing; on both screens, typed keys can replace the panel's text.
 */
#include "shell/resultscreens.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "ai/aimission.h"
#include "core/app.h"
#include "core/filecache.h"
#include "fun3d/gameobject.h"
#include "platform/system.h"
#include "shell/hubmenus.h"
#include "shell/loading.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"

namespace {

// The player's own craft still exists: the failed screen tells a failed mission from a death.
bool PlayerAlive() { return GameObject_GetUser() != nullptr; }

// One login name and the failed-screen title that replaces "MISSION FAILED" for it.
struct LoginTitle {
    const char* login;
    const char* title;
};
// Searched in order by Shell_LoginTitle, so the first entry whose login matches wins.
const LoginTitle kLoginTitles[6] = {
    {"gravenholt", "THE FORTRESS FELL TODAY"},
    {"player", "PLAYER ONE IS DOWN"},
    {"gamer", "GAME OVER, GAMER"},
    {"tester", "TEST FAILED, AS EXPECTED"},
    {"guest", "GUESTS NEVER WIN"},
    {"pilot", "GROUNDED, PILOT"},
};

// Each entry's `compared` counts how many leading characters of the won screen's typed buffer must
// equal the code. For example, "PLOVERKIT" with 8 needs "PLOVERKI" in typed[0..7], which the ninth
// key puts there whatever that key is.
const TypedCode kTypedCodes[kTypedCodeCount] = {
    {"PLOVERKIT", 8, "THE PLOVER'S KIT", "plover.des", "bitmap\\plover.bmp", true},
    {"MUDSKATE", 8, "SKATING ON MUD", "mudskate.des", nullptr, true},
    {"THISTLE", 6, "A THISTLE IN THE TREADS", "thistle.des", nullptr, false},
    {"HEDGEHOG", 8, "THE HEDGEHOG'S ROUND", "hedgehog.des", "bitmap\\hedgehog.bmp", true},
    {"HOLLYOAK", 8, "UNDER THE HOLLY OAK", "hollyoak.des", nullptr, true},
    {"MARSHLAND", 8, "MARSH LIGHTS", "marsh.des", nullptr, true},
    {"CINDERBOX", 8, "THE CINDER BOX", "cinder.des", nullptr, true},
    {"TIDEPOOL", 8, "LOW TIDE", "tidepool.des", nullptr, true},
    {"QUARRYMAN", 8, "THE QUARRYMAN'S TALLY", "quarry.des", nullptr, true},
    {"WINDMILL", 8, "TILTING AT MILLS", "windmill.des", nullptr, true},
    {"SALTMARSH", 8, "SALT IN THE WOUND", "saltmarsh.des", nullptr, true},
    {"LAMPLIGHT", 8, "BY LAMPLIGHT", "lamplight.des", nullptr, true},
    {"COBBLERS", 8, "A LOAD OF COBBLERS", "cobblers.des", nullptr, false},
};

// Where both screens put their debriefing and its scroll buttons.
const ShellButtonStyle kScrollUp{2092, 2073, 2047, 590, 374, 19, 18, {}};
const ShellButtonStyle kScrollDown{2093, 2072, 2048, 590, 392, 19, 18, {}};
// The panel's x and width are fixed, while its y and height come from each screen: 165 and 226 for
// failed, 145 and 300 for won.
constexpr int kPanelX = 63, kPanelWidth = 514;
constexpr int kTitleX = 191, kTitleY = 107, kTitleWidth = 258, kTitleHeight = 28;

// What both screens share: the title, the debriefing panel with its scroll buttons, SAVE GAME
// and "To Main Menu".
class ResultScreen : public ShellScreen {
public:
    // The panel is created only by ShowText, so ShowScrollButtons, Paint and the scroll buttons
    // all need ShowText to have run first.
    ResultScreen(WindowHandle d, const char* picturePath, const char* sectionName, int panelY, int panelHeight)
        : ShellScreen(d, picturePath, sectionName), panelY(panelY), panelHeight(panelHeight) {}

    // The parts both screens make, in the order their buttons are listed.
    void AddSaveGame() {
        // The save screen runs as a sub-screen with save kind 1.
        save = AddButton(kLowerLeftButton, "save_game", "SAVE GAME", [this] { RunSubScreen([] { Shell_RunSaveGame(1); }); });
    }
    void AddScrollButtons() {
        // Each click moves by PageStep: 214 on the failed screen (226 - 12), 288 on the won screen
        // (300 - 12).
        scrollUp = AddButton(kScrollUp, nullptr, nullptr, [this] { panel->Scroll(-PageStep()); });
        scrollDown = AddButton(kScrollDown, nullptr, nullptr, [this] { panel->Scroll(PageStep()); });
    }
    void AddMainMenu() {
        // Flags the return to the main menu, then ends with game state 2.
        mainMenu = AddButton(kMainMenuButton, nullptr, TextIn("missions", "main_menu", "To Main Menu").c_str(), [this] {
            Shell_State().toMainMenu = true;
            End(2);
        });
    }
    void AddTitle(const char* english) { title = AddLabel("message", english, kTitleX, kTitleY, kTitleWidth, kTitleHeight); }
    // A new panel in the panel's place; the one before goes.
    void ShowText(const std::string& text) {
        // Assigning the unique_ptr destroys the previous panel, so its scroll offset and
        // visibility go with it; callers recompute the scroll buttons afterwards.
        panel = std::make_unique<ShellTextPanel>(dialog, text.c_str(), kPanelX, panelY, kPanelWidth, panelHeight);
    }

    const ShellTextPanel* TextPanel() const override { return panel.get(); }
    int PageStep() const { return panelHeight - 12; }
    void ShowScrollButtons(bool shown) {
        // The buttons appear only when asked for, when the panel is visible and when its text
        // overflows.
        const bool needed = shown && panel->visible && panel->MeasureOverflow() > 0;
        scrollUp->visible = needed;
        scrollDown->visible = needed;
    }
    // Clearing nextScreen means no further shell screen is queued after this one closes.
    void End(int32_t state) {
        Game_SetState(state);
        Shell_State().nextScreen = kScreenNone;
        Close();
    }
    void Paint() override {
        ShellScreen::Paint();
        // A zero scroll after the base paint leaves the panel at its current offset.
        panel->Scroll(0);
    }

    int panelY, panelHeight;
    ShellButton* save = nullptr;
    ShellButton* scrollUp = nullptr;
    ShellButton* scrollDown = nullptr;
    ShellButton* mainMenu = nullptr;
    ShellText* title = nullptr;
    std::unique_ptr<ShellTextPanel> panel;
};

// ---- mission failed (129) -----------------------------------------------------------------------

const char* FailedPicture() {
    // Series 1 and 2 have a separate death picture; any other series uses failed.bmp whether or
    // not the craft exists.
    const bool alive = PlayerAlive();
    switch (Shell_GetMissionSeries()) {
        case 1: return alive ? "bitmap\\failed.bmp" : "bitmap\\death.bmp";
        case 2: return alive ? "bitmap\\svtlose.bmp" : "bitmap\\svtdeath.bmp";
        default: return "bitmap\\failed.bmp";
    }
}

class FailedScreen : public ResultScreen {
public:
    FailedScreen(WindowHandle d, LParam) : ResultScreen(d, FailedPicture(), "fail_mission", 165, 226) {
        ShellState& s = Shell_State();
        s.missionStatus = 1;
        // A negative mission index is stored as 0.
        s.missionIndex = std::max(Shell_GetMissionIndex(), 0);
        AddButton(kBackButton, "end_mission", "END MISSION", [this] { End(2); });
        AddButton(kTopRightButton, "replay_mission", "REPLAY MISSION", [this] { End(7); });
        AddSaveGame();
        // Closes without calling Game_SetState, sending the shell to the load game screen with the
        // intro replay and credits movie flags cleared.
        AddButton(kBottomRightButton, "load_game", "LOAD GAME", [this] {
            ShellState& state = Shell_State();
            state.replayIntro = false;
            state.creditsMovie = false;
            state.nextScreen = kScreenLoadGame;
            Close();
        });
        AddMainMenu();
        AddScrollButtons();
        AddTitle("MISSION FAILED");
        // Replaces the title only when the login name is in kLoginTitles.
        if (const char* line = Shell_LoginTitle(Plat_UserLoginName())) title->SetText(line);

        std::string text = Shell_DescriptionText(Mission_DebriefName());
        // "NO DESCRIPTION" is the text that stands for a missing debriefing; it is replaced by a
        // line chosen by whether the craft survived.
        if (text == "NO DESCRIPTION")
            text = PlayerAlive() ? Text("failed", "The Mission was failed!")
                                            : Text("killed", "You were killed in action.");
        ShowText(text);
        ShowScrollButtons(true);
        // The last byte stays '\0' from the initializer, so the buffer is a string of underscores.
        std::memset(typed, '_', sizeof typed - 1);
    }
    ~FailedScreen() override { Shell_DrawBackground(); }

    // A file name typed and ended by a space shows that file's description in a new panel.
    void KeyDown(WParam key) override {
        // An empty name means no name is complete yet; a finished name that is not in the file
        // cache leaves the panel as it is.
        const std::string name = Shell_TypeFileName(typed, key);
        if (name.empty() || !Cache_ItemExists(name.c_str())) return;
        ShowText(Shell_DescriptionText(name.c_str()));
        ShowScrollButtons(true);
        // Repaints the whole dialog so the new panel shows.
        Plat_InvalidateRect(dialog, nullptr, false);
    }

    char typed[kTypedNameBuffer] = {};
};

// ---- mission won (130) --------------------------------------------------------------------------

class WonScreen : public ResultScreen {
public:
    WonScreen(WindowHandle d, LParam)
        : ResultScreen(d, Shell_GetMissionSeries() == 2 ? "bitmap\\svtwin.bmp" : "bitmap\\win.bmp", "win_mission", 145, 300) {
        ShellState& s = Shell_State();
        const int side = Shell_GetMissionSeries();
        const int index = Shell_GetMissionIndex();
        s.missionIndex = std::max(index, 0);
        s.missionStatus = 2;
        int count = 0;
        // Only sides 1 to 3 have a mission table; count is filled with its length.
        const MissionEntry* table = side >= 1 && side <= 3 ? Shell_MissionTable(side, &count) : nullptr;
        // A won picture needs the new mission mode, an index inside the table and a picture entry
        // other than "NULL".
        if (table && !s.oldMissionMode && index >= 0 && index < count && std::strcmp(table[index].picture, "NULL") != 0)
            wonPicture = std::make_unique<ShellBitmap>(table[index].picture, 0, 0);
        // Any of these missions, or the old mission mode, labels the top-right button END MISSION;
        // either label ends with state 2.
        const bool last = (side == 1 && index == 16) || (side == 2 && index == 7) || (side == 3 && index == 3) ||
                          s.oldMissionMode;
        const bool completed = side == 1 && index == 16;

        next = AddButton(kTopRightButton, last ? "end_mission" : "next_mission", last ? "END MISSION" : "NEXT MISSION",
                         [this] { End(2); });
        result = AddButton(kBottomRightButton, "mission_result", "Mission Result", [this] { ShowResult(); });
        AddSaveGame();
        AddScrollButtons();
        AddMainMenu();
        AddTitle("MISSION COMPLETED");
        ShowText(Shell_DescriptionText(Mission_DebriefName()));

        // There are three layouts. For side 1 mission 16, NEXT and SAVE stay while the rest is
        // hidden. With a won picture, only "Mission Result" shows until ShowResult runs. Otherwise
        // the debriefing shows at once and "Mission Result" is hidden.
        if (completed) {
            for (ShellButton* b : {result, mainMenu}) b->visible = false;
            title->visible = false;
            panel->visible = false;
            ShowScrollButtons(false);
        } else if (wonPicture) {
            for (ShellButton* b : {next, save, mainMenu}) b->visible = false;
            title->visible = false;
            panel->visible = false;
            ShowScrollButtons(false);
        } else {
            result->visible = false;
            ShowScrollButtons(true);
        }
        // Nine spaces with typed[9] left as '\0', so no code can match before nine keys arrive.
        std::memset(typed, ' ', sizeof typed - 1);
    }
    ~WonScreen() override { Shell_DrawBackground(); }

    // While the won picture exists it is what shows; after ShowResult it is the captured backdrop.
    const ShellBitmap* Shown() const override { return wonPicture ? wonPicture.get() : &picture; }
    // The won picture opens from its centre the first time it shows; a code's small picture
    // lies over whatever shows.
    void DrawPicture(PlatDC dc) override {
        // The zoom plays only on the first draw, because opened is set after any draw.
        if (wonPicture && !opened) wonPicture->DrawZoom(dc);
        else Shown()->Draw(dc);
        opened = true;
        if (codePicture) codePicture->Draw(dc);
    }

    // The debriefing over the background, the won picture gone.
    void ShowResult() {
        // The backdrop is captured into picture before the won picture is dropped, so Shown has
        // something to return at once.
        Shell_CaptureBackdrop(dialog, &picture);
        wonPicture.reset();
        result->visible = false;
        for (ShellButton* b : {next, save, mainMenu}) b->visible = true;
        title->visible = true;
        panel->visible = true;
        ShowScrollButtons(true);
        Plat_InvalidateRect(dialog, nullptr, false);
    }

    // Each key shifts the nine-character buffer on; a code matches the buffer's first
    // characters, so a nine-letter code fires with its ninth letter and a shorter one later.
    void KeyDown(WParam key) override {
        // Moves bytes 1..8 down to 0..7 and writes the new key at index 8; index 9 stays the
        // terminator.
        std::memmove(typed, typed + 1, sizeof typed - 2);
        typed[sizeof typed - 2] = Shell_KeyCharacter(key);
        for (const TypedCode& code : kTypedCodes)
            if (std::memcmp(typed, code.code, size_t(code.compared)) == 0) {
                Reveal(code);
                break;
            }
    }
    void Reveal(const TypedCode& code) {
        title->SetText(code.caption);
        panel->SetText(Shell_DescriptionText(code.note).c_str());
        // The new text is shown from its start.
        panel->offset = 0;
        if (code.ping) Shell_PlaySound("ping.wav", 100, 0, 0);
        title->visible = true;
        panel->visible = true;
        ShowScrollButtons(true);
        // A code without a picture keeps any picture an earlier code put up.
        if (code.picture) codePicture = std::make_unique<ShellBitmap>(code.picture, kCodePictureX, kCodePictureY);
        // After any reveal, matching starts over from nine spaces.
        std::memset(typed, ' ', sizeof typed - 1);
        Plat_InvalidateRect(dialog, nullptr, false);
    }

    std::unique_ptr<ShellBitmap> wonPicture;
    std::unique_ptr<ShellBitmap> codePicture;
    bool opened = false;
    ShellButton* next = nullptr;
    ShellButton* result = nullptr;
    char typed[10] = {};
};

}  // namespace

const char* Shell_LoginTitle(const std::string& login) {
    for (const LoginTitle& entry : kLoginTitles) {
        const std::string name = entry.login;
        // The lengths must be equal before the case-folded comparison of each character.
        if (name.size() == login.size() &&
            std::equal(name.begin(), name.end(), login.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return entry.title;
    }
    return nullptr;
}

// Points to the kTypedCodeCount entries, in the order KeyDown tries them.
const TypedCode* Shell_TypedCodes() { return kTypedCodes; }

int32_t Shell_RunFailedScreen() {
    // Both screens run as dialogs owned by the main window, with a zero parameter.
    return Shell_RunDialog(nullptr, kTemplateFailed, App_Globals().mainWindow, Shell_ScreenProc<FailedScreen>, 0);
}

int32_t Shell_RunWonScreen() {
    return Shell_RunDialog(nullptr, kTemplateWon, App_Globals().mainWindow, Shell_ScreenProc<WonScreen>, 0);
}
