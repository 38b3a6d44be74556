// A game window on the sdl backend that moves under a still pointer, as it does when the game
// places it anew for another display mode or a window manager moves it: no motion comes, and a
// click that follows lands where the pointer now points on the window, not where the window last
// heard of it.
#include <gtest/gtest.h>
// X11 defines macros (None, Bool, Status) that clash with gtest: include it after.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <vector>

#include "gl_support.h"

#include "platform/system.h"
#include "platform/window.h"

namespace {

struct MouseMessage {
    uint32_t message;
    int x, y;
};
std::vector<MouseMessage> g_mouse;

LResult PointerProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)
        g_mouse.push_back({message, int(int16_t(lParam & 0xFFFF)), int(int16_t((lParam >> 16) & 0xFFFF))});
    return Plat_DefWindowProc(window, message, wParam, lParam);
}

void Pump() {
    PlatMsg msg;
    while (Plat_PeekMessage(&msg, true)) Plat_DispatchMessage(&msg);
}

bool Heard(uint32_t message, const std::function<bool(const MouseMessage&)>& which = nullptr) {
    for (const MouseMessage& m : g_mouse)
        if (m.message == message && (!which || which(m))) return true;
    return false;
}

}  // namespace

TEST(GlPointer, AClickAfterTheWindowMovedUnderAStillPointerLandsWhereItPoints) {
    Display* display = OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs a display (run under xvfb-run)";
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor)) << "needs the X test extension";
    const Window root = DefaultRootWindow(display);
    g_mouse.clear();
    // A click meeting the focus change of the window's first showing is not dropped: the
    // clicks here are about where they land, not when.
    setenv("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1", 1);
    ASSERT_TRUE(Plat_Init(BackendKind::Sdl));
    ASSERT_TRUE(Plat_RegisterClass("GvPointer", PointerProc));
    const WindowHandle game = Plat_CreateWindow("GvPointer", "GvPointer", 320, 240);
    ASSERT_NE(game, 0u);
    Plat_ShowWindow(game, SW_SHOW);

    Window native = 0;
    ASSERT_TRUE(Eventually([&] {
        Pump();
        native = FindByName(display, root, "GvPointer");
        XWindowAttributes attributes{};
        return native && XGetWindowAttributes(display, native, &attributes) && attributes.map_state == IsViewable;
    }));
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(display, native, root, 0, 0, &left, &top, &child);
    auto moveTo = [&](int x, int y) {
        XTestFakeMotionEvent(display, -1, left + x, top + y, CurrentTime);
        XSync(display, False);
    };

    // The pointer in the window, moved within it: the window hears where it is.
    moveTo(40, 40);
    moveTo(41, 40);
    ASSERT_TRUE(Eventually([&] {
        Pump();
        return Heard(WM_MOUSEMOVE, [](const MouseMessage& m) { return m.x == 41 && m.y == 40; });
    })) << "the window never heard the pointer move within it";
    // The window moves under the still pointer, which now points at another place of it: no
    // motion comes, then a click there.
    XMoveWindow(display, native, left + 41 - 200, top + 40 - 150);
    XSync(display, False);
    ASSERT_TRUE(Eventually([&] {
        Pump();
        int x = 0, y = 0;
        XTranslateCoordinates(display, native, root, 0, 0, &x, &y, &child);
        return x == left + 41 - 200 && y == top + 40 - 150;
    })) << "the window never moved";
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(Eventually([&] {
        Pump();
        return Heard(WM_LBUTTONUP);
    })) << "the click never reached the window";
    for (const MouseMessage& m : g_mouse)
        if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP) {
            EXPECT_EQ(m.x, 200) << (m.message == WM_LBUTTONDOWN ? "press" : "release");
            EXPECT_EQ(m.y, 150) << (m.message == WM_LBUTTONDOWN ? "press" : "release");
        }
    EXPECT_TRUE(Heard(WM_LBUTTONDOWN));

    Plat_DestroyWindow(game);
    Plat_Shutdown();
    unsetenv("SDL_MOUSE_FOCUS_CLICKTHROUGH");
    XCloseDisplay(display);
}

// A game busy with what a click asked for (a map to load, a list to fill) reads the click's
// release only later: meanwhile the pointer is the player's, and clicks on other windows go there.
TEST(GlPointer, AGameThatHasNotReadAClicksReleaseHoldsNoGrabOnThePointer) {
    Display* display = OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs a display (run under xvfb-run)";
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor)) << "needs the X test extension";
    const Window root = DefaultRootWindow(display);
    g_mouse.clear();
    setenv("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1", 1);  // as above: the click is not the focus's
    ASSERT_TRUE(Plat_Init(BackendKind::Sdl));
    ASSERT_TRUE(Plat_RegisterClass("GvGrab", PointerProc));
    const WindowHandle game = Plat_CreateWindow("GvGrab", "GvGrab", 320, 240);
    ASSERT_NE(game, 0u);
    Plat_ShowWindow(game, SW_SHOW);
    Window native = 0;
    ASSERT_TRUE(Eventually([&] {
        Pump();
        native = FindByName(display, root, "GvGrab");
        XWindowAttributes attributes{};
        return native && XGetWindowAttributes(display, native, &attributes) && attributes.map_state == IsViewable;
    }));
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(display, native, root, 0, 0, &left, &top, &child);

    // The press, read by the game; the release comes while the game is busy (not reading).
    XTestFakeMotionEvent(display, -1, left + 100, top + 100, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(Eventually([&] {
        Pump();
        return Heard(WM_LBUTTONDOWN);
    })) << "the press never reached the window";
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    // Another program can take the pointer now (as the window system does to deliver a click to
    // another window): nobody holds it.
    const int grab = XGrabPointer(display, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
    if (grab == GrabSuccess) XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    EXPECT_EQ(grab, GrabSuccess) << "the game's window holds the pointer (" << grab << ")";

    ASSERT_TRUE(Eventually([&] {
        Pump();
        return Heard(WM_LBUTTONUP);
    })) << "the release never reached the window";
    Plat_DestroyWindow(game);
    Plat_Shutdown();
    unsetenv("SDL_MOUSE_FOCUS_CLICKTHROUGH");
    XCloseDisplay(display);
}
