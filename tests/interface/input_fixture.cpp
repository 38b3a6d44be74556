/*
 * Test fixture that drives the input devices through a headless platform window. SetUp starts the
 * headless backend on a virtual clock at 1000 ms and registers a window procedure that hands
 * messages to the input devices first. It then focuses the window and makes it the app's main
 * window. Key and Post queue messages and pump them at once, while RawKey skips the queue.
 * TearDown undoes SetUp in reverse order.
 */
#include "interface/input_fixture.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/clock.h"
#include "core/playerdef.h"
#include "interface/inputdevices.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/system.h"

namespace {

LResult TestProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    // Messages the input devices take are answered with 0; every other message goes to the default
    // procedure.
    if (InputDevices_OnMessage(message, wParam, lParam)) return 0;
    return Plat_DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

void InputFixture::SetUp() {
    Plat_Init(BackendKind::Headless);
    Plat_ClearMessages();
    Plat_UseVirtualClock(1000);
    // Mirrors the virtual clock so that tests can read the elapsed time.
    clockMs = 1000;
    InputDevices_Reset();
    Plat_SetKeyNameResolver(Keyboard_KeyOfName);
    settings = PlayerDef_Record();
    std::memset(settings, 0, 116);
    settings[96] = 3;   // mouse sensitivity: factor 100
    settings[100] = 0;  // joystick curve 0
    Plat_RegisterClass("GvInputTest", TestProc);
    window = Plat_CreateWindow("GvInputTest", "input", 640, 480);
    App_Globals().mainWindow = window;
    Plat_SetFocus(window);
    Clock_Init();
}

void InputFixture::TearDown() {
    Plat_DestroyWindow(window);
    App_Globals().mainWindow = 0;
    InputDevices_Reset();
    Plat_ClearMessages();
    Plat_UseRealClock();
    Plat_Shutdown();
}

void InputFixture::Key(const char* name, bool down, bool repeat) {
    int scan = 0;
    bool extended = false;
    // A failed ASSERT returns from Key at once, so an unknown name posts nothing.
    ASSERT_TRUE(Keyboard_KeyOfName(name, &scan, &extended)) << name;
    PlatKey key;
    ASSERT_TRUE(Plat_KeyOfScanCode(scan, extended, &key)) << name;
    Plat_PostKey(window, key, down, repeat);
    App_PumpAllMessages();
}

void InputFixture::Tap(const char* name) {
    Key(name, true);
    Key(name, false);
}

void InputFixture::RawKey(int scanCode, bool extended, bool down, int virtualKey) {
    // Builds a standard keyboard message lParam: repeat count 1, the scan code in bits 16 to 23,
    // and the extended flag in bit 24.
    LParam lParam = 1 | static_cast<LParam>(scanCode) << 16 | (extended ? 1LL << 24 : 0);
    // A release also sets bit 30 (previously down) and bit 31 (transition).
    if (!down) lParam |= 3LL << 30;
    Keyboard_OnMessage(down ? WM_KEYDOWN : WM_KEYUP, static_cast<WParam>(virtualKey), lParam);
}

void InputFixture::Post(uint32_t message, WParam wParam, LParam lParam) {
    Plat_PostMessage(window, message, wParam, lParam);
    App_PumpAllMessages();
}

void InputFixture::SetFrameTime(uint32_t ms) {
    // The frame time is smoothed over the steps: enough equal steps make it the step.
    for (int i = 0; i < 40; ++i) {
        // For example, SetFrameTime(50) advances clockMs and the virtual clock by 40 × 50 = 2000
        // ms.
        clockMs += ms;
        Plat_AdvanceVirtualClock(ms);
        Clock_Tick();
    }
}

InputFixture::Reading InputFixture::ReadKeyboard() {
    Reading reading;
    KeyboardDevice.read(nullptr, reading.analog, reading.discrete);
    return reading;
}

std::string InputFixture::TypedKeys() {
    std::string out;
    for (uint16_t code = 0; KeyboardDevice.nextKey(&code), code != 0;) {
        char text[16];
        // Each code is written as four hex digits, and every code after the first gets a leading
        // space, as in "0x0061 0x0062".
        std::snprintf(text, sizeof text, "%s0x%04x", out.empty() ? "" : " ", code);
        out += text;
    }
    return out;
}
