// A game window on the sdl backend that loses the keyboard's focus to another program's window,
// as a player's second copy of the game takes it: the game no longer takes itself for focused,
// and its mouse, let go (as in the shell's screens), leaves the pointer where the player put it.
#include <gtest/gtest.h>
// X11 defines macros (None, Bool, Status) that clash with gtest: include it after.
#include <X11/Xlib.h>

#include "gl_support.h"

#include "core/app.h"
#include "core/clock.h"
#include "interface/inputdevices.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

int g_activations[2];  // WM_ACTIVATEAPP lost, gained

LResult ActivationProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    if (message == WM_ACTIVATEAPP) ++g_activations[wParam != 0 ? 1 : 0];
    return Plat_DefWindowProc(window, message, wParam, lParam);
}

void Pump() {
    PlatMsg msg;
    while (Plat_PeekMessage(&msg, true)) Plat_DispatchMessage(&msg);
}

}  // namespace

TEST(GlActivation, AGameWindowThatLosesTheFocusLetsThePointerBe) {
    Display* display = OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs a display (run under xvfb-run)";
    const Window root = DefaultRootWindow(display);
    g_activations[0] = g_activations[1] = 0;
    ASSERT_TRUE(Plat_Init(BackendKind::Sdl));
    Plat_UseVirtualClock(1000);
    Clock_Init();
    ASSERT_TRUE(Plat_RegisterClass("GvActivation", ActivationProc));
    const WindowHandle game = Plat_CreateWindow("GvActivation", "GvActivation", 320, 240);
    ASSERT_NE(game, 0u);
    Plat_ShowWindow(game, SW_SHOW);
    App_Globals().mainWindow = game;
    Plat_SetFocus(game);  // as the game gives its window the focus in play
    // Another program's window beside it.
    const Window other = XCreateSimpleWindow(display, root, 400, 0, 200, 200, 0, 0, 0);
    XMapWindow(display, other);
    XSync(display, False);

    Window native = 0;
    ASSERT_TRUE(Eventually([&] {
        Pump();
        native = FindByName(display, root, "GvActivation");
        XWindowAttributes attributes{};
        return native && XGetWindowAttributes(display, native, &attributes) && attributes.map_state == IsViewable;
    }));
    XSetInputFocus(display, native, RevertToParent, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(Eventually([&] {
        Pump();
        return g_activations[1] > 0;
    })) << "the game's window never became active";
    EXPECT_EQ(Plat_GetFocus(), game);

    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(Eventually([&] {
        Pump();
        return g_activations[0] > 0;
    })) << "the game's window never lost the activation";
    EXPECT_NE(Plat_GetFocus(), game);

    // The mouse let go, read frame after frame as the game's loop reads it while the player works
    // in the other window: the pointer stays where the player put it.
    Mouse_Release();
    XWarpPointer(display, 0, other, 0, 0, 0, 0, 100, 100);
    XSync(display, False);
    for (int frame = 0; frame < 20; ++frame) {
        Pump();
        Plat_AdvanceVirtualClock(33);
        Clock_Tick();
        int32_t analog[kInputAnalogValues] = {};
        uint32_t discrete[kInputDiscreteWords] = {};
        MouseDevice.read(nullptr, analog, discrete);
    }
    Pump();
    XSync(display, False);
    Window rootReturn = 0, child = 0;
    int rx = -1, ry = -1, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
    EXPECT_EQ(rx, 500);
    EXPECT_EQ(ry, 100);

    App_Globals().mainWindow = 0;
    Plat_DestroyWindow(game);
    Plat_UseRealClock();
    Plat_Shutdown();
    XDestroyWindow(display, other);
    XCloseDisplay(display);
}
