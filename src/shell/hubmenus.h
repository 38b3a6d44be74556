// The hub of the shell: the main menu (template 104), the single-player menu (115), the escape
// menu over a running mission (117) and the options menu every hub screen opens over itself
// (116). Each moves the player on by setting the next screen and the game state and closing
// itself with result 1.
//
// ShellScreen is what every screen is made of: its backdrop picture, bitmap buttons with an
// action each, labels and clips, the mouse handling (highlight on move, press, act on release)
// and the running of a sub-screen over it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/window.h"
#include "shell/shellbitmap.h"
#include "shell/shellwidgets.h"

// Button pictures of the screens' common kinds.
struct ShellButtonStyle {
    int normal, highlighted, pressed;
    int x, y, width, height;
    PlatRect caption;  // x, y, width, height of the caption rectangle; width 0: the button's own
};
extern const ShellButtonStyle kBackButton;     // top left
extern const ShellButtonStyle kOptionsButton;  // bottom left
extern const ShellButtonStyle kLowerLeftButton;    // bottom left, its caption two pixels lower
extern const ShellButtonStyle kTopRightButton;     // LAUNCH, NEXT MISSION, REPLAY MISSION
extern const ShellButtonStyle kBottomRightButton;  // MISSION ARCHIVE, LOAD GAME, "Mission Result"
extern const ShellButtonStyle kMainMenuButton;     // "To Main Menu", top middle
// A large menu button at x 226 and the given y.
ShellButtonStyle Shell_LargeButton(int y);

class ShellScreen {
public:
    // shownAs names the screen in the headless run's last line when its section's name would
    // not (the save and load screens read their texts from the campaign screens' section).
    ShellScreen(WindowHandle dialog, const char* picture, const char* section, const char* shownAs = nullptr);
    virtual ~ShellScreen();
    ShellScreen(const ShellScreen&) = delete;
    ShellScreen& operator=(const ShellScreen&) = delete;

    // The English caption, replaced by "label.map"'s entry of the screen's section and key (or
    // of another section).
    std::string Text(const char* key, const char* english) const;
    static std::string TextIn(const char* section, const char* key, const char* english);
    ShellButton* AddButton(const ShellButtonStyle& style, const char* key, const char* english,
                           std::function<void()> action);
    ShellText* AddLabel(const char* key, const char* english, int x, int y, int width, int height);
    AnimButton* AddClip(const char* clip, int frames, int x, int y, int width, int height, int mode);

    // The dialog's messages; true when handled.
    virtual bool Handle(uint32_t message, WParam wParam, LParam lParam);
    virtual void Paint();
    virtual void MouseMove(int x, int y);
    virtual void MouseDown(int x, int y);
    virtual void MouseUp(int x, int y);
    virtual void KeyDown(WParam) {}
    virtual void Timer() {}

    // The picture the screen shows and takes its backdrop from (at each paint and after a
    // sub-screen), and its drawing.
    virtual const ShellBitmap* Shown() const { return &picture; }
    virtual void DrawPicture(PlatDC dc) { Shown()->Draw(dc); }
    // The screen's main text panel (what the player reads), null for none.
    virtual const ShellTextPanel* TextPanel() const { return nullptr; }

    // Closes the screen with result 1.
    void Close();
    // Hides and disables this screen, runs the other, then takes this screen's backdrop again
    // and shows it.
    void RunSubScreen(const std::function<void()>& run);

    struct Button {
        std::unique_ptr<ShellButton> widget;
        std::string key;
        std::function<void()> action;
    };
    WindowHandle dialog = 0;
    ShellBitmap picture;
    std::string section;
    std::vector<Button> buttons;
    std::vector<std::unique_ptr<ShellText>> labels;
    std::vector<std::unique_ptr<AnimButton>> clips;
    bool pressing = false;  // a press on this screen waits for its release
    int busy = 0;           // messages being handled now
    bool closed = false;    // the dialog went while a message was handled
    std::string shownBefore;  // what App_Globals().showing named before this screen came
};

// A screen's dialog procedure: WM_INITDIALOG makes the Screen (the dialog and the init
// parameter), every later message goes to Shell_ScreenMessage, which hands it to the screen and
// frees the screen with its dialog.
LResult Shell_ScreenMessage(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam);
template <class Screen>
LResult Shell_ScreenProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam) {
    if (message == WM_INITDIALOG) {
        new Screen(dialog, lParam);
        return 1;
    }
    return Shell_ScreenMessage(dialog, message, wParam, lParam);
}

// The dialog procedures.
LResult Shell_MainMenuProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam);
LResult Shell_SinglePlayerProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam);
LResult Shell_EscapeMenuProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam);
LResult Shell_OptionsMenuProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam);

// The screen a dialog runs, null for none.
ShellScreen* Shell_ScreenOf(WindowHandle dialog);

// The character a key types in the menus' typed codes: letters (upper case), digits, the space
// and the dot; 0 for any other.
char Shell_KeyCharacter(WParam virtualKey);

// The ".des" text of a file (Shell_ReadDescription), "NO DESCRIPTION" when there is none.
std::string Shell_DescriptionText(const char* name);

// A file name typed into a fourteen-character buffer (the escape menu's, the failed screen's):
// each key shifts the buffer on; a space ends the run of letters, digits and dots before it,
// which is answered, and blanks the buffer. Empty for any other key or an empty run.
constexpr size_t kTypedNameBuffer = 15;
std::string Shell_TypeFileName(char (&typed)[kTypedNameBuffer], WParam key);

// The typed code's sound in the main menu, and the objective colour of an escape-menu file.
constexpr const char* kShellCodeSound = "shmcode.wav";
constexpr uint32_t kObjectiveColour = 0xFFFFFF;

// The single-player menu's posters: which campaign's frames they show (0 none) and how often
// their range was changed.
struct PosterState {
    int range = 0;
    int changes = 0;
};
PosterState Shell_PosterState();

void HubMenus_Reset();
