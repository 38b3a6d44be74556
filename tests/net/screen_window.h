// The main window a network screen runs over, headless on the virtual clock: its dialogs draw
// with a tiny "Arial" and find the window as the program's main window.
#pragma once
#include "core/app.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/system.h"
#include "platform/tiny_font.h"
#include "platform/window.h"
#include "shell/shellservices.h"

namespace nettest {

// Starts the platform and shows a 640 x 480 window of a class registered with the procedure;
// 0 when any step fails.
inline WindowHandle OpenScreenWindow(const char* className, const char* title, WindowProc proc) {
    Plat_Init(BackendKind::Headless);
    Plat_UseVirtualClock(100000);
    if (!Plat_RegisterFont(TinyFont("Arial", 3)) || !Plat_RegisterClass(className, proc)) return 0;
    const WindowHandle window = Plat_CreateWindow(className, title, 640, 480);
    if (!window) return 0;
    Plat_ShowWindow(window, SW_SHOW);
    App_Globals().mainWindow = window;
    return window;
}

// Forgets the screen and the window, drops what is queued and puts the dialogs and the drawing
// back; the platform itself stays up for the caller's own teardown.
inline void CloseScreenWindow(WindowHandle window) {
    Shell_State().currentDialog = 0;
    App_Globals().mainWindow = 0;
    if (Plat_IsWindow(window)) Plat_DestroyWindow(window);
    Plat_ClearMessages();
    Plat_DialogReset();
    Plat_DrawReset();
}

}  // namespace nettest
