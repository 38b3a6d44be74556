/*
 * Holds the process-wide AppGlobals and a game-state integer, and gives the rest of the program
 * the message pump, translated texts and the two ways a run ends at once. Both ending paths call
 * App_CloseDisplay before they show an error box and exit, so input, audio, the render driver and
 * the window are released first. The work buffers, message table and instance lock are freed
 * through App_ReleaseResources.
 */
#include "core/app.h"

#include "core/seams/audio.h"
#include "core/seams/cockpit.h"
#include "core/seams/render.h"
#include "core/seams/shell.h"
#include "platform/exit.h"
#include "platform/instance.h"
#include "platform/msgbox.h"
#include "platform/statereset.h"
#include "platform/system.h"

namespace {

AppGlobals g_app;
int32_t g_gameState = 0;
constexpr const char* kOutOfMemoryText =
    "Sorry, there is not enough memory to continue.\n"
    "Please make sure that you have at least 50MB free on your hard drive and that virtual memory is not disabled.";

// Handed to GV_STATE_RESET under the name State, as Clock_Clear and CmdLine_ResetGlobals are.
void GameState_Reset() { g_gameState = 0; }
GV_STATE_RESET(State, GameState_Reset);

}  // namespace

AppGlobals& App_Globals() { return g_app; }

void App_ReleaseWorkBuffers() {
    Plat_FreePages(g_app.smallWorkBuffer, kSmallWorkBufferSize);
    Plat_FreePages(g_app.workBuffer, kWorkBufferSize);
    // The pointers are cleared after freeing, so later code sees the buffers as gone.
    g_app.smallWorkBuffer = nullptr;
    g_app.workBuffer = nullptr;
}

void App_ReleaseResources() {
    App_ReleaseWorkBuffers();
    Plat_StrTableDestroy(g_app.messageTable);
    // Cleared so that App_Text falls back to returning the English text.
    g_app.messageTable = nullptr;
    Plat_ReleaseInstanceLock();
}

int32_t Game_GetState() { return g_gameState; }
void Game_SetState(int32_t state) { g_gameState = state; }

const char* App_Text(const char* english) {
    return g_app.messageTable ? Plat_StrTableFind(g_app.messageTable, english) : english;
}

int App_PumpMessage() {
    if (g_app.quit) return 0;
    PlatMsg msg;
    if (!Plat_PeekMessage(&msg, true)) return 0;
    // Only a quit addressed to a window ends the pump: it records the exit code from wParam and is
    // not dispatched, and every later call returns 0 at once.
    if (msg.message == WM_QUIT && msg.window != 0) {
        g_app.quit = true;
        g_app.exitCode = static_cast<int32_t>(msg.wParam);
        return 1;
    }
    Plat_TranslateMessage(&msg);
    Plat_DispatchMessage(&msg);
    return 1;
}

void App_PumpAllMessages() {
    PlatMsg msg;
    while (Plat_PeekMessage(&msg, true)) {
        Plat_TranslateMessage(&msg);
        Plat_DispatchMessage(&msg);
    }
}

void App_OutOfMemory(const char* text) {
    App_CloseDisplay();
    Plat_MessageBox(0, text ? text : kOutOfMemoryText, "Gravenholt", MB_ICONERROR);
    Plat_Exit(107);
}

void App_StartFailure(const char* text, int exitCode) {
    App_CloseDisplay();
    Plat_MessageBox(0, text ? text : "", "Gravenholt", MB_ICONERROR);
    Plat_Exit(exitCode);
}

void App_CloseDisplay() {
    Seam_Cockpit().inputClose();
    Seam_Audio().audioShutdown();
    // Input and audio shut down on every call; the driver, window, mouse and volume steps run only
    // while a main window exists.
    if (g_app.mainWindow) {
        Seam_Render().driverRelease();
        WindowHandle window = g_app.mainWindow;
        // Cleared before the window is destroyed, so a repeated call skips this block.
        g_app.mainWindow = 0;
        Plat_DestroyWindow(window);
        Seam_Shell().restoreMouseSettings();
        Seam_Audio().cdRestoreVolume();
    }
}

void App_ResetDriverMode(int value) {
    Seam_Render().driverSetMode(value);
    Seam_Render().driverPresent();
}
