/*
 * Lets the player bind twelve game actions to keyboard keys. Each action is a button: clicking it
 * unbinds the action in the screen's InputConfig table and waits for a key. The next key press
 * names a key channel, which is bound in the table and saved to the input map if no other action
 * holds it; a refused key leaves the wait open. Losing focus gives the action its previous key
 * back. Shell_BeginKeyCapture and Shell_KeyPressed let code outside the dialog drive the same
 * capture on the current dialog's screen.
 */
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/playerdef.h"
#include "interface/inputdevices.h"
#include "interface/inputmap.h"
#include "platform/dialog.h"
#include "shell/hubmenus.h"
#include "shell/optionscreens.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"

namespace {

// The twelve actions the player binds: the caption, its pictures, where the button, its caption
// and its key label lie, and the input-map action it binds. Every caption says what its key does
// in the game: the forward and back keys thrust, the turbo key boosts, the pitch keys raise and
// lower the nose. In every box the caption stands above the key.
struct ActionButton {
    const char* key;
    const char* english;
    int highlighted, pressed;
    int x, y, width, height;
    PlatRect caption;  // x, y, width, height
    PlatRect label;    // x, y, width, height
    const char* action;
};
// kActions, keyLabels and every loop over actions rely on this count.
constexpr int kActionCount = 12;
const ActionButton kActions[kActionCount] = {
    {"forward", "Forward", 246, 252, 259, 24, 118, 90, {266, 31, 108, 30}, {266, 62, 108, 25}, "throttle_up"},
    {"turbo", "Turbo", 235, 250, 106, 377, 111, 70, {113, 380, 102, 28}, {113, 409, 102, 31}, "turbo"},
    {"back", "Back", 237, 236, 259, 384, 118, 90, {266, 391, 108, 25}, {266, 417, 108, 30}, "throttle_down"},
    {"strafe_left", "Strafe Left", 242, 241, 27, 202, 149, 71, {34, 209, 86, 30}, {34, 240, 86, 28}, "strafe_left"},
    {"strafe_right", "Strafe Right", 243, 251, 464, 202, 149, 71, {520, 209, 86, 30}, {520, 240, 86, 28}, "strafe_right"},
    {"jump", "Jump", 239, 238, 423, 377, 111, 70, {425, 380, 102, 28}, {425, 409, 102, 31}, "jump"},
    {"pitch_up", "Pitch Up", 245, 244, 106, 32, 111, 70, {113, 39, 102, 31}, {113, 71, 102, 28}, "pitch_up"},
    {"pitch_down", "Pitch Down", 248, 247, 423, 32, 111, 70, {425, 39, 102, 31}, {425, 71, 102, 28}, "pitch_down"},
    {"turn_left", "Turn Left", 245, 244, 37, 104, 111, 70, {44, 111, 102, 31}, {44, 143, 102, 28}, "steer_left"},
    {"turn_right", "Turn Right", 248, 247, 492, 104, 111, 70, {494, 111, 102, 31}, {494, 143, 102, 28}, "steer_right"},
    {"fire", "Fire", 235, 250, 37, 305, 111, 70, {44, 308, 102, 28}, {44, 337, 102, 31}, "weapon_fire"},
    {"shift_weapon", "Shift Weapon", 239, 238, 492, 305, 111, 70, {494, 308, 102, 28}, {494, 337, 102, 31},
     "weapon_cycle"},
};

// The screen reads and writes keyboard bindings only; joystick options run as a separate screen.
class InputConfigScreen : public ShellScreen {
public:
    InputConfigScreen(WindowHandle d, LParam) : ShellScreen(d, "bitmap\\coptions.bmp", "input_config") {
        AddButton(kBackButton, "back_exit", "BACK", [this] {
            // The player definition is written on leaving, so binding changes persist.
            PlayerDef_Write();
            Close();
        });
        AddButton({0, 261, 262, 238, 4, 166, 15, {282, 6, 81, 12}}, "default_settings", "Default Settings",
                  [this] { DefaultSettings(); })
            ->SetSounds(kOptionRollOverSound, kOptionClickSound);
        AddButton({196, 195, 197, 441, 445, 199, 34, {507, 452, 88, 23}}, "joystick", "JOYSTICK", [this] {
            RunSubScreen([] { Shell_RunJoystickOptions(); });
            // The screen closes with result 1 once the joystick screen returns.
            Close();
        });
        for (int i = 0; i < kActionCount; ++i) {
            const ActionButton& a = kActions[i];
            AddButton({0, a.highlighted, a.pressed, a.x, a.y, a.width, a.height, a.caption}, a.key, a.english,
                      [this, i] { BeginKeyCapture(i); })
                ->SetSounds(kOptionRollOverSound, kOptionClickSound);
            // Each key label starts as "NULL" with no label-map key and is filled by ReadBindings
            // below.
            keyLabels[i] = AddLabel("", "NULL", a.label.left, a.label.top, a.label.right, a.label.bottom);
        }
        hitKey = AddLabel("message_one", "Hit the key you wish to set...", 250, 210, 140, 30);
        alreadySet = AddLabel("message_two", "That key already set, choose another...", 210, 240, 240, 30);
        // Both messages start hidden without a repaint, since nothing has been drawn yet.
        hitKey->Hide(false);
        alreadySet->Hide(false);
        // A capture flag left over from another screen must not block the first click here.
        Shell_State().keyCapture = false;
        ReadBindings();
    }
    // The shared flag is cleared so no capture outlives the screen.
    ~InputConfigScreen() override { Shell_State().keyCapture = false; }

    // The table mirrors "input.map": the twelve actions are let go first, so a key one of them
    // held by default cannot refuse another action the file gives it to.
    void ReadBindings() {
        for (const ActionButton& a : kActions) table.Unbind(a.action);
        for (int i = 0; i < kActionCount; ++i) {
            // The buffer starts as "NULL", so an action with no keyboard binding is bound and
            // shown as "NULL".
            char key[kLabelMaxChars + 1] = "NULL";
            InputMap_GetKeyboardBinding(kActions[i].action, key, sizeof key);
            table.Bind(kActions[i].action, key);
            ShowKey(i, key);
        }
    }
    void ShowKey(int i, const char* keyName) {
        char text[kLabelMaxChars + 1] = {};
        // The key name is copied truncated to kLabelMaxChars into a zeroed buffer, so the
        // label-map lookup can only replace it.
        std::memcpy(text, keyName, strnlen(keyName, kLabelMaxChars));
        LabelMap_GetLabel("keyboard", keyName, text);
        keyLabels[i]->SetText(text);
        keyLabels[i]->Draw(nullptr, false);
    }

    void BeginKeyCapture(int i) {
        ShellState& s = Shell_State();
        // A second click during a capture is ignored, so the first action's previous key is not
        // overwritten.
        if (s.keyCapture) return;
        waiting = i;
        // get_key returns a row index, or a negative value when the action has no key; that case
        // is remembered as "NULL".
        const int row = table.get_key(kActions[i].action);
        previousKey = row >= 0 ? table.rows[row].key : "NULL";
        keyLabels[i]->SetText("_");
        keyLabels[i]->Draw(nullptr, false);
        hitKey->Show(true);
        // The action's own key is freed, so the player can pick the same key again without it
        // being refused.
        table.Unbind(kActions[i].action);
        s.keyCapture = true;
    }

    bool KeyPressed(const char* keyName) {
        if (!Shell_State().keyCapture || waiting < 0) return false;
        const char* action = kActions[waiting].action;
        // A refused key shows the second message and keeps the capture open for another key.
        if (!table.Bind(action, keyName)) {
            alreadySet->Show(true);
            return false;
        }
        HideMessages();
        ShowKey(waiting, keyName);
        // The new label is painted now rather than waiting for the repaint that HideMessages asked
        // for.
        Plat_UpdateWindow(dialog);
        InputMap_SaveBinding(action, keyName);
        EndCapture();
        return true;
    }

    // Leaving the wait without an accepted key gives the action its key back; the file never
    // changed.
    void AbandonCapture() {
        if (!Shell_State().keyCapture || waiting < 0) return;
        table.Bind(kActions[waiting].action, previousKey.c_str());
        ShowKey(waiting, previousKey.c_str());
        HideMessages();
        EndCapture();
    }
    void EndCapture() {
        Shell_State().keyCapture = false;
        waiting = -1;
    }
    // The messages are wider than their labels: the whole screen is drawn again without them.
    void HideMessages() {
        hitKey->Hide(true);
        alreadySet->Hide(true);
        Plat_InvalidateRect(dialog, nullptr, false);
    }

    void DefaultSettings() {
        table.LoadDefaults();
        // Each action's default is applied before reading, so the labels come from the same
        // bindings the input map now holds.
        for (const ActionButton& a : kActions) table.Apply(a.action);
        ReadBindings();
    }

    bool Handle(uint32_t message, WParam wParam, LParam lParam) override {
        switch (message) {
            case WM_KEYDOWN: {
                // Without a capture, key presses are swallowed here and never reach KeyDown.
                if (!Shell_State().keyCapture) return true;
                // In the key message's lParam, bits 16–23 hold the scan code and bit 24 marks an
                // extended key.
                const int scanCode = int((lParam >> 16) & 0xFF);
                const bool extended = ((lParam >> 24) & 1) != 0;
                char name[64] = {};
                Keyboard_GetKeyName(Keyboard_ChannelOf(scanCode, extended), name, sizeof name);
                if (name[0]) KeyPressed(name);  // a key without a channel cannot be bound
                return true;
            }
            // Losing focus mid-capture restores the previous key instead of leaving the action
            // unbound.
            case WM_KILLFOCUS: AbandonCapture(); return true;
            case WM_MOUSEMOVE:
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
            case WM_LBUTTONUP:
                // During a capture, mouse input is swallowed, so no other button highlights or
                // starts a capture.
                if (Shell_State().keyCapture) return true;
                break;
            default: break;
        }
        return ShellScreen::Handle(message, wParam, lParam);
    }

    InputConfig table;
    ShellText* keyLabels[kActionCount] = {};
    ShellText* hitKey = nullptr;
    ShellText* alreadySet = nullptr;
    int waiting = -1;
    std::string previousKey;
};

InputConfigScreen* CurrentInputConfig() {
    // The result is null when the current dialog is not an input configuration screen.
    return dynamic_cast<InputConfigScreen*>(Shell_ScreenOf(Shell_GetCurrentDialog()));
}

}  // namespace

LResult Shell_InputConfigProc(WindowHandle d, uint32_t m, WParam w, LParam l) {
    return Shell_ScreenProc<InputConfigScreen>(d, m, w, l);
}

int32_t Shell_RunInputConfig() {
    return Shell_RunDialog(nullptr, kTemplateInputConfig, App_Globals().mainWindow, Shell_InputConfigProc, 0);
}

void Shell_BeginKeyCapture(const char* captionKey) {
    InputConfigScreen* screen = CurrentInputConfig();
    if (!screen) return;
    for (int i = 0; i < kActionCount; ++i)
        if (std::strcmp(kActions[i].key, captionKey) == 0) screen->BeginKeyCapture(i);
}

bool Shell_KeyPressed(const char* keyName) {
    InputConfigScreen* screen = CurrentInputConfig();
    // The result is false when no input configuration screen is current, when no capture is
    // waiting, or when the key was refused.
    return screen && screen->KeyPressed(keyName);
}
