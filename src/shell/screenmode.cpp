/*
 * Keeps the app's screen mode together with two file-scope values: the mode a pause returns to and
 * the screenshot counter. Pause_Toggle flips between pause and the mode before it. It stops or
 * restarts mouse capture, sound, CD audio, the game clock and force feedback only when the game
 * view itself is left or re-entered. Screen_CaptureToPcx writes each screenshot under the next
 * free SCR number in the profile directory. Shell_InstallScreenModes hands pause and screenshot to
 * the shell seam, and ScreenModes_Reset clears both file-scope values.
 */
#include "shell/screenmode.h"

#include <cstdio>

#include "core/app.h"
#include "core/clock.h"
#include "core/inputsinks.h"
#include "audio/cdaudio.h"
#include "interface/inputdevices.h"
#include "audio/audiosys.h"
#include "core/seams/shell.h"
#include "interface/gamekeys.h"
#include "platform/paths.h"
#include "render/graphicdriver.h"
#include "render/picture.h"
#include "platform/statereset.h"

namespace {

// The mode that was active when the pause began; the pause returns to it.
int32_t g_returnMode = kScreenModeGame;
int32_t g_shotCounter = 0;

// The sound layer stops every sound (keeping those that survive a pause) and starts them again.
void SuspendSounds(bool suspend) {
    if (suspend) AudioSys_PauseAll();
    else AudioSys_ResumeAll();
}

}  // namespace

int Screen_ToggleMode(int mode) {
    AppGlobals& app = App_Globals();
    const int previous = app.screenMode;
    // Asking for the mode already active falls back to mode 1. For example, from 1, asking for 2
    // sets 2 and returns 1; asking for 2 again sets 1 and returns 2.
    app.screenMode = mode == previous ? kScreenModeGame : mode;
    return previous;
}

void Screen_ResetMode() {
    App_Globals().screenMode = kScreenModeGame;
    g_returnMode = kScreenModeGame;
}

int Screen_ReturnMode() { return g_returnMode; }

void Pause_Toggle() {
    if (App_Globals().screenMode == kScreenModePaused) {
        // The paused subsystems restart only when the pause ends back in the game view.
        if (g_returnMode == kScreenModeGame) {
            Mouse_Capture();
            SuspendSounds(false);
            CDAudio_Resume();
            Clock_Resume();
            ForceFeedback_Enable(1);
        }
        // The current mode is pause and the return mode never is, so this toggle always lands on
        // the return mode.
        Screen_ToggleMode(g_returnMode);
        return;
    }
    // Only the game view holds the mouse and the forces; another view has let them go already.
    if (App_Globals().screenMode == kScreenModeGame) {
        Mouse_Release();
        SuspendSounds(true);
        CDAudio_Pause();
        Clock_Pause();
        ForceFeedback_Disable();
    }
    // The mode before the pause is saved so that the next toggle can go back to it.
    g_returnMode = Screen_ToggleMode(kScreenModePaused);
}

int Pause_HandleKey() {
    const uint16_t code = InputKeyEvent;
    if (!code) return 0;
    if (GameKey_Translate(code) == kGameKeyPauseGame) {
        Pause_Toggle();
        // The pause key is consumed so nothing later handles it a second time.
        InputKeyEvent = 0;
        return 0;
    }
    return code;
}

void Screen_HandleModeKeys() {
    switch (App_Globals().screenMode) {
        case kScreenModePaused: Pause_HandleKey(); break;
        // Views 4 and 8 pass pending keys to the game-key handler. Other modes ignore keys here.
        case 4:
        case 8:
            if (InputKeyEvent) GameKey_Process();
            break;
        default: break;
    }
}

std::string Screen_CaptureToPcx(const GraphicBuffer* screen, const uint8_t palette[768]) {
    if (!screen || !screen->pixels) return {};
    // Numbers already taken (by this run or an earlier one) are skipped, so nothing is lost.
    std::string path;
    for (;;) {
        char name[32];
        std::snprintf(name, sizeof name, "SCR%04d.pcx", static_cast<int>(g_shotCounter));
        path = Plat_ProfilePath(name);
        // The search stops at INT32_MAX even if that file exists, so the counter cannot overflow.
        if (!Plat_FileExists(path) || g_shotCounter == INT32_MAX) break;
        ++g_shotCounter;
    }
    // The counter moves past the number used. For example, with the counter at 3 and SCR0003 and
    // SCR0004 present, SCR0005 is written and the counter becomes 6.
    if (g_shotCounter < INT32_MAX) ++g_shotCounter;
    const bool written = Picture_Write(path.c_str(), screen, palette) == 1;
    // The directory now holds a new file, so the cached directory contents are dropped.
    Plat_ForgetDirectoryCache();
    return written ? path : std::string();
}

// The picture is the frame as the window shows it, edges mended.
void Screen_SaveScreenshot() {
    // The edges are mended in the screen buffer itself before it is captured.
    Graphic_MendEdges(g_graphicDriver.screen);
    Screen_CaptureToPcx(&g_graphicDriver.screen, g_graphicDriver.palette);
}

void Screen_SetShotCounter(int32_t counter) { g_shotCounter = counter; }
int32_t Screen_ShotCounter() { return g_shotCounter; }

void Screen_EnterGame() {
    App_Globals().inGame = true;
    Screen_ResetMode();
}

void Shell_InstallScreenModes() {
    ShellSeam& seam = Seam_Shell();
    seam.pauseToggle = Pause_Toggle;
    seam.saveScreenshot = Screen_SaveScreenshot;
}

void ScreenModes_Reset() {
    g_returnMode = kScreenModeGame;
    g_shotCounter = 0;
}
GV_STATE_RESET(State, ScreenModes_Reset);
