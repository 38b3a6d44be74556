/*
 * Connects the interface's input code to the rest of the program. It fills the cockpit seam with
 * the mouse, input-close and cheat-flag functions and gives the platform its key-name lookup. It
 * sends window messages to the keyboard or mouse handler by message range. On a state reset it
 * closes input and resets every input device in turn.
 */
#include "core/seams/cockpit.h"
#include "core/inputsinks.h"
#include "interface/gamekeys.h"
#include "interface/hudbasic.h"
#include "interface/inputdevices.h"
#include "interface/inputmap.h"
#include "platform/input.h"
#include "platform/statereset.h"

void Interface_InstallSeam() {
    CockpitSeam& seam = Seam_Cockpit();
    seam.mouseCapture = Mouse_Capture;
    seam.mouseRelease = Mouse_Release;
    seam.mouseRequestReset = Mouse_RequestReset;
    seam.inputClose = Input_Close;
    seam.cheatFlags = GameKey_CheatFlags;
    Plat_SetKeyNameResolver(Keyboard_KeyOfName);
}

bool InputDevices_OnMessage(uint32_t message, WParam wParam, LParam lParam) {
    // Returns true only when the keyboard or the mouse handler took the message; any message
    // outside both ranges returns false with no handler called.
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST) {
        Keyboard_OnMessage(message, wParam, lParam);
        return true;
    }
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
        Mouse_OnMessage(message, wParam, lParam);
        return true;
    }
    return false;
}

void InputDevices_Reset() {
    Input_Close();
    GameKey_Reset();
    Keyboard_Reset();
    Mouse_Reset();
    Joystick_Reset();
    ForceFeedback_Reset();
}
GV_STATE_RESET(State, InputDevices_Reset);
