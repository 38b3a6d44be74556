// The mouse: four axis values sampled at most 60 times a second from the cursor's distance to
// the window's centre, and nine buttons (the wheel's four directions count as buttons).
#include <algorithm>
#include <cstring>

#include "core/playerdef.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/seams/shell.h"
#include "interface/inputdevices.h"
#include "platform/input.h"

namespace {

// Short names of the four analog channels, in the order MouseRead writes analog[0..3]: horizontal
// position, horizontal velocity, vertical position, vertical velocity. MouseDescribe hands out
// these arrays by pointer, so they must outlive every device record.
const char* const kAnalogShort[] = {"HorizPos", "HorizVel", "VertPos", "VertVel"};
const char* const kAnalogLong[] = {"Mouse Horizontal Position", "Mouse Horizontal Velocity",
                                   "Mouse Vertical Position", "Mouse Vertical Velocity"};
const char* const kButtonShort[] = {"LeftBtn", "MiddleBtn", "RightBtn", "X1Btn", "X2Btn",
                                    "WheelDown", "WheelUp", "WheelLeft", "WheelRight"};
const char* const kButtonLong[] = {"Left button", "Middle button", "Right button", "X1 button", "X2 button",
                                   "Wheel Down", "Wheel Up", "Wheel Left", "Wheel Right"};

// The factors of the sensitivity setting 0..6.
const int kSensitivity[] = {50, 65, 80, 100, 125, 160, 200};
// Byte offset into the PlayerDef_Record data; SensitivityFactor reads the single byte stored
// there.
constexpr int kSensitivityOffset = 96;  // in the player settings record
// About one sixtieth of a second. MouseRead adds frame times until they reach this, and only then
// takes a cursor sample.
constexpr float kSamplePeriod = 0.016666f;
// Bound on the two accumulated positions. For example, an xPos of 65000 plus a scaled offset of
// 1000 is stored as 65536.
constexpr int32_t kAxisLimit = 65536;

// Shared by HandleMouse, which sets button bits, and MouseRead, which reports and consumes them. A
// press and release that both land between two reads is still reported once.
struct MouseState {
    int32_t xPos = 0;
    int32_t xVel = 0;
    int32_t yPos = 0;
    int32_t yVel = 0;
    uint32_t pressed = 0;
    uint32_t released = 0;
    // Seconds of frame time since the last cursor sample. It is also the divisor for that sample's
    // velocity.
    float accumulated = 0.0f;
    bool captured = false;
    // Set by Mouse_RequestReset. It is acted on only by a focused MouseRead while captured, so a
    // request made before Mouse_Capture waits until after it.
    bool resetRequested = false;
};

MouseState g_mouse;

WindowHandle GameWindow() { return App_Globals().mainWindow; }
// False when the application has no main window (handle 0), whatever has focus.
bool HasFocus() { return GameWindow() != 0 && Plat_GetFocus() == GameWindow(); }

// Setting 3 is used when there is no record, and gives 100. Because the byte is unsigned, only the
// upper clamp can apply: a stored 9 reads as 6 and gives 200.
int SensitivityFactor() {
    const uint8_t* def = PlayerDef_Record();
    const int setting = def ? def[kSensitivityOffset] : 3;
    return kSensitivity[std::clamp(setting, 0, 6)];  // the settings file is not trusted
}

// Distance per second, clamped so the cast cannot overflow. Example: an offset of 500 over 0.02 s
// gives 25000. Callers pass at least kSamplePeriod, so the divisor is never zero.
int32_t Velocity(int64_t distance, float seconds) {
    const double perSecond = static_cast<double>(distance) / seconds;
    return static_cast<int32_t>(std::clamp(perSecond, -2147483647.0, 2147483647.0));
}

// Zeroes only the four axes; the button masks are left alone.
void ClearAxes() { g_mouse.xPos = g_mouse.xVel = g_mouse.yPos = g_mouse.yVel = 0; }

// Puts the cursor at the client centre, the point MouseRead measures from, so each sample is the
// movement since the previous one. Nothing moves if the client rectangle cannot be read.
void Centre() {
    PlatRect client;
    if (Plat_GetClientRect(GameWindow(), &client)) Plat_SetCursorPos(GameWindow(), client.right / 2, client.bottom / 2);
}

// Cancels any pending release of the same bits, so a release followed by a press before the next
// read leaves the button held.
void Press(uint32_t bits) {
    g_mouse.released &= ~bits;
    g_mouse.pressed |= bits;
}

// Both the X-button flags and the wheel delta are taken from wParam's high word for every message,
// but each is used only by its own cases. Double clicks count as presses.
void HandleMouse(uint32_t message, WParam wParam) {
    const WParam xButtons = (wParam >> 16) & 0xFFFF;
    const uint32_t xBits = ((xButtons & XBUTTON1) ? kMouseX1 : 0) | ((xButtons & XBUTTON2) ? kMouseX2 : 0);
    const int16_t delta = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
    switch (message) {
        case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: Press(kMouseLeft); break;
        case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: Press(kMouseMiddle); break;
        case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: Press(kMouseRight); break;
        case WM_XBUTTONDOWN: case WM_XBUTTONDBLCLK: Press(xBits); break;
        case WM_LBUTTONUP: g_mouse.released |= kMouseLeft; break;
        case WM_MBUTTONUP: g_mouse.released |= kMouseMiddle; break;
        case WM_RBUTTONUP: g_mouse.released |= kMouseRight; break;
        case WM_XBUTTONUP: g_mouse.released |= xBits; break;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: {
            // Pressed and released at once: reported for one read, however many notches came.
            uint32_t bit = 0;
            // A zero delta yields no bit, and OR-ing zero changes neither mask.
            if (message == WM_MOUSEWHEEL) bit = delta > 0 ? kMouseWheelUp : delta < 0 ? kMouseWheelDown : 0;
            else bit = delta > 0 ? kMouseWheelRight : delta < 0 ? kMouseWheelLeft : 0;
            // Setting both masks makes the next MouseRead report the bit once and then drop it
            // from pressed.
            g_mouse.pressed |= bit;
            g_mouse.released |= bit;
            break;
        }
        default: break;
    }
}

int MouseCount() { return 1; }

// With a null record it returns 1 and fills nothing. The void* that MouseResetChannel and
// MouseRead receive is ignored; both use g_mouse directly.
int MouseDescribe(int, InputDeviceRecord* record) {
    if (!record) return 1;
    std::memset(record, 0, sizeof *record);
    std::strcpy(record->name, "mouse");
    std::strcpy(record->displayName, "Mouse");
    std::strcpy(record->typeName, "mouse");
    record->analogCount = kMouseAnalogChannels;
    record->discreteCount = kMouseButtons;
    record->analogLongNames = kAnalogLong;
    record->analogShortNames = kAnalogShort;
    record->discreteLongNames = kButtonLong;
    record->discreteShortNames = kButtonShort;
    record->privateData = &g_mouse;
    return 0;
}

// Restarting the sample timer makes the first sample wait a full period.
int MouseOpen(InputDeviceRecord*) {
    g_mouse.accumulated = 0.0f;
    return 0;
}

// Unclips the cursor and raises the show count back to zero or above, however many hide calls have
// piled up.
void MouseClose(InputDeviceRecord*) {
    Plat_ClipCursor(0);
    g_mouse.captured = false;
    while (Plat_CursorShowCount() < 0) Plat_ShowCursor(true);
}

// Zeroes one axis. Channels outside the range are ignored, and 0 is returned either way.
int MouseResetChannel(void*, int channel) {
    int32_t* values[] = {&g_mouse.xPos, &g_mouse.xVel, &g_mouse.yPos, &g_mouse.yVel};
    if (channel >= 0 && channel < kMouseAnalogChannels) *values[channel] = 0;
    return 0;
}

// Without focus, the timer restarts and no buttons are reported. The pending masks are kept, and
// the analog array is left unwritten.
int MouseRead(void*, int32_t* analog, uint32_t* discrete) {
    if (!HasFocus()) {
        g_mouse.accumulated = 0.0f;
        if (discrete) discrete[0] = 0;
        return 0;
    }
    // Re-clips the cursor to the window and zeroes the axes; the button masks are untouched.
    if (g_mouse.resetRequested && g_mouse.captured) {
        Plat_ClipCursor(GameWindow());
        ClearAxes();
        g_mouse.resetRequested = false;
    }
    // Buttons are reported before released bits are cleared, so a click that came and went between
    // reads still shows for this one read.
    if (discrete) discrete[0] = g_mouse.pressed;
    g_mouse.pressed &= ~g_mouse.released;
    g_mouse.released = 0;

    // Example: with 0.01 s frames, the first read totals 0.01 and takes no sample. The second
    // totals 0.02, samples, and computes velocity over 0.02 s.
    g_mouse.accumulated += Clock_GetFrameTime();
    if (g_mouse.accumulated >= kSamplePeriod) {
        PlatRect client;
        int x = 0, y = 0;
        // If either query fails, the axes keep their values but the timer still restarts.
        if (Plat_GetClientRect(GameWindow(), &client) && Plat_GetCursorPos(GameWindow(), &x, &y)) {
            const int factor = SensitivityFactor();
            // Wide enough for any cursor distance; the velocity is kept to the 32-bit range.
            const int64_t dx = int64_t(x - client.right / 2) * factor;
            const int64_t dy = int64_t(y - client.bottom / 2) * factor;
            Centre();
            // Positions accumulate and are clamped; velocities reflect only this sample's offset.
            g_mouse.xPos = static_cast<int32_t>(std::clamp<int64_t>(g_mouse.xPos + dx, -kAxisLimit, kAxisLimit));
            g_mouse.yPos = static_cast<int32_t>(std::clamp<int64_t>(g_mouse.yPos + dy, -kAxisLimit, kAxisLimit));
            g_mouse.xVel = Velocity(dx, g_mouse.accumulated);
            g_mouse.yVel = Velocity(dy, g_mouse.accumulated);
        }
        g_mouse.accumulated = 0.0f;
    }
    // On reads that take no sample, the last values are repeated.
    if (analog) {
        analog[0] = g_mouse.xPos;
        analog[1] = g_mouse.xVel;
        analog[2] = g_mouse.yPos;
        analog[3] = g_mouse.yVel;
    }
    return 0;
}

}  // namespace

// Entries are in the InputDevice member order. This device has no key queue to step through or
// flush.
const InputDevice MouseDevice = {
    MouseCount, MouseDescribe, MouseOpen, MouseClose, MouseResetChannel, MouseRead, InputDevice_NoNextKey, InputDevice_NoFlush,
};

// Handles this message, then feeds every other queued mouse-range message through the same
// handler, so one call can drain a burst of clicks and wheel notches. Cursor position is not taken
// from messages; MouseRead samples it.
void Mouse_OnMessage(uint32_t message, WParam wParam, LParam) {
    HandleMouse(message, wParam);
    PlatMsg msg;
    while (Plat_PeekMessageRange(&msg, WM_MOUSEFIRST, WM_MOUSELAST, true)) {
        Plat_TranslateMessage(&msg);
        HandleMouse(msg.message, msg.wParam);
    }
}

// Clears buttons and axes before marking the mouse captured, then hides the cursor until its show
// count is negative.
void Mouse_Capture() {
    Plat_ClipCursor(GameWindow());
    g_mouse.pressed = g_mouse.released = 0;
    ClearAxes();
    g_mouse.captured = true;
    if (HasFocus()) Centre();
    while (Plat_CursorShowCount() >= 0) Plat_ShowCursor(false);
}

// Unlike Mouse_Capture, this keeps pending button bits; only the axes are cleared.
void Mouse_Release() {
    Plat_ClipCursor(0);
    g_mouse.captured = false;
    ClearAxes();
    if (HasFocus()) Centre();
    while (Plat_CursorShowCount() < 0) Plat_ShowCursor(true);
}

void Mouse_RequestReset() { g_mouse.resetRequested = true; }

// Returns every field to its default, including captured. It does not touch the cursor clip or the
// cursor's visibility.
void Mouse_Reset() { g_mouse = MouseState{}; }
