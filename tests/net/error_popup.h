// The lobby's own error popup, shown for real over a headless main window: each frame of the
// shell's dialog runner the player reads the popup's text and clicks its OK button, so a test sees
// what the player was told and the game goes on as after his click.
#pragma once
#include <string>
#include <vector>

#include "lobby/lobbypopups.h"
#include "net/screen_window.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "shell/shelldriver.h"
#include "support/dialog_input.h"

namespace nettest {

// The texts of the popups answered so far, oldest first.
inline std::vector<std::string>& PopupsShown() {
    static std::vector<std::string> shown;
    return shown;
}

// The runner's frame: a popup that shows a text is read and its OK clicked (the error popup's one
// button, at (59, 65) 117 x 30).
inline void AnswerPopupFrame() {
    const WindowHandle popup = Shell_State().currentDialog;
    if (!popup || !Plat_GetDlgItem(popup, kControlPopupText)) return;
    PopupsShown().push_back(Plat_GetDlgItemText(popup, kControlPopupText));
    dialogtest::ClickAt(popup, 59 + 117 / 2, 65 + 30 / 2);
}

inline LResult PopupMainProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    return Plat_DefWindowProc(window, message, wParam, lParam);
}

// The main window the popups open over (the platform started headless on the virtual clock), with
// the runner's frame answering them; 0 when the window could not be made. ClosePopupWindow, last
// in the test's tear-down, closes it and stops the platform.
inline WindowHandle OpenPopupWindow() {
    PopupsShown().clear();
    const WindowHandle main = OpenScreenWindow("ErrorPopupMain", "popups", PopupMainProc);
    ShellDriver_Services().frame = AnswerPopupFrame;
    return main;
}

inline void ClosePopupWindow(WindowHandle main) {
    CloseScreenWindow(main);
    PopupsShown().clear();
    Plat_UseRealClock();
    Plat_Shutdown();
}

}  // namespace nettest
