// A game window on the sdl backend that moves under a still pointer, as it does when the game
// places it anew for another display mode or a window manager moves it: no motion comes, and a
// click that follows lands where the pointer now points on the window, not where the window last
// heard of it; and a window the player moved is placed where it stands.
#include <gtest/gtest.h>
// X11 defines macros (None, Bool, Status) that clash with gtest: include it after.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <vector>

#include "gl_support.h"

#include "platform/input.h"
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

// A window of the sdl backend under the class name, shown, viewable on the test's display, and
// where it stands there. Clicks meeting the focus change of its first showing are not dropped
// (the library's click-through): the clicks here are about where they land, not when.
struct ShownWindow {
    Display* display = nullptr;
    Window root = 0;
    WindowHandle game = 0;
    Window native = 0;
    int left = 0, top = 0;
};

::testing::AssertionResult Show(const char* name, ShownWindow* shown) {
    shown->display = OpenTestDisplay();
    if (!shown->display) return ::testing::AssertionFailure() << "needs a display (run under xvfb-run)";
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(shown->display, &event, &error, &major, &minor))
        return ::testing::AssertionFailure() << "needs the X test extension";
    shown->root = DefaultRootWindow(shown->display);
    g_mouse.clear();
    setenv("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1", 1);
    if (!Plat_Init(BackendKind::Sdl) || !Plat_RegisterClass(name, PointerProc))
        return ::testing::AssertionFailure() << "the sdl backend did not start";
    shown->game = Plat_CreateWindow(name, name, 320, 240);
    if (!shown->game) return ::testing::AssertionFailure() << "no window made";
    Plat_ShowWindow(shown->game, SW_SHOW);
    if (!Eventually([&] {
            Pump();
            shown->native = FindByName(shown->display, shown->root, name);
            XWindowAttributes attributes{};
            return shown->native && XGetWindowAttributes(shown->display, shown->native, &attributes) &&
                   attributes.map_state == IsViewable;
        }))
        return ::testing::AssertionFailure() << "the window never showed";
    Window child = 0;
    XTranslateCoordinates(shown->display, shown->native, shown->root, 0, 0, &shown->left, &shown->top, &child);
    return ::testing::AssertionSuccess();
}

void Close(ShownWindow& shown) {
    Plat_DestroyWindow(shown.game);
    Plat_Shutdown();
    unsetenv("SDL_MOUSE_FOCUS_CLICKTHROUGH");
    if (shown.display) XCloseDisplay(shown.display);
}

}  // namespace

TEST(GlPointer, AClickAfterTheWindowMovedUnderAStillPointerLandsWhereItPoints) {
    ShownWindow shown;
    ASSERT_TRUE(Show("GvPointer", &shown));
    Display* display = shown.display;
    const Window root = shown.root, native = shown.native;
    const int left = shown.left, top = shown.top;
    Window child = 0;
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

    Close(shown);
}

// The player moves the window on the desktop (through a window manager, or as xdotool does): the
// game's record of where it stands follows, so that placing it anew for a display mode of its
// size (the switch between the menus and a mission) leaves it there instead of putting it back
// where the game last put it.
TEST(GlPointer, AWindowMovedOnTheDesktopStaysThereWhenTheGamePlacesItForAModeOfItsSize) {
    ShownWindow shown;
    ASSERT_TRUE(Show("GvPlace", &shown));
    Display* display = shown.display;
    Window child = 0;
    const auto nativeAt = [&](int* x, int* y) {
        XTranslateCoordinates(display, shown.native, shown.root, 0, 0, x, y, &child);
    };
    const int wantX = shown.left > 200 ? shown.left - 170 : shown.left + 170;
    const int wantY = shown.top > 200 ? shown.top - 130 : shown.top + 130;
    XMoveWindow(display, shown.native, wantX, wantY);
    XSync(display, False);
    ASSERT_TRUE(Eventually([&] {
        Pump();
        int x = 0, y = 0;
        nativeAt(&x, &y);
        return x == wantX && y == wantY;
    })) << "the window never moved";
    // The window system's word of the move comes with the next events the game reads.
    PlatRect rect{};
    ASSERT_TRUE(Eventually(
        [&] {
            Pump();
            return Plat_GetWindowRect(shown.game, &rect) && rect.left == wantX && rect.top == wantY;
        },
        std::chrono::seconds(30)))
        << "the game's record says " << rect.left << "," << rect.top << ", the window stands at " << wantX << "," << wantY;
    // The game's own placement for a mode of the same size, from where it knows the window stands.
    Plat_SetWindowSize(shown.game, rect.right - rect.left, rect.bottom - rect.top);
    Plat_SetWindowPosition(shown.game, rect.left, rect.top);
    XSync(display, False);
    for (int i = 0; i < 5; ++i) Pump();
    int x = 0, y = 0;
    nativeAt(&x, &y);
    EXPECT_EQ(x, wantX);
    EXPECT_EQ(y, wantY);
    Close(shown);
}

// A game busy with what a click asked for (a map to load, a list to fill) reads the click's
// release only later: meanwhile the pointer is the player's, and clicks on other windows go there.
TEST(GlPointer, AGameThatHasNotReadAClicksReleaseHoldsNoGrabOnThePointer) {
    ShownWindow shown;
    ASSERT_TRUE(Show("GvGrab", &shown));
    Display* display = shown.display;
    const Window root = shown.root;
    const int left = shown.left, top = shown.top;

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
    Close(shown);
}

// A window opened at twice the game's size, then resized by the player to a size that is no whole
// multiple: the game keeps its own client size, and a click lands on the game pixel the picture
// shows under the pointer (the picture sits at 2x, centred between bars).
TEST(GlPointer, AClickOnAScaledWindowLandsOnTheGamePixelUnderThePointer) {
    setenv("GRAVENHOLT_WINDOW_SCALE", "2", 1);
    ShownWindow shown;
    const ::testing::AssertionResult showed = Show("GvScaled", &shown);
    setenv("GRAVENHOLT_WINDOW_SCALE", "1", 1);
    ASSERT_TRUE(showed);
    Display* display = shown.display;
    Window child = 0;
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, shown.native, &attributes));
    EXPECT_EQ(attributes.width, 640);
    EXPECT_EQ(attributes.height, 480);
    PlatRect client{};
    ASSERT_TRUE(Plat_GetClientRect(shown.game, &client));
    EXPECT_EQ(client.right, 320) << "the game keeps its own size";
    EXPECT_EQ(client.bottom, 240);

    const auto clickAt = [&](int x, int y) {
        int left = 0, top = 0;
        XTranslateCoordinates(display, shown.native, shown.root, 0, 0, &left, &top, &child);
        g_mouse.clear();
        XTestFakeMotionEvent(display, -1, left + x, top + y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        return Eventually([&] {
            Pump();
            return Heard(WM_LBUTTONUP);
        });
    };
    const auto pressedAt = [&](int x, int y) {
        return Heard(WM_LBUTTONDOWN, [x, y](const MouseMessage& m) { return m.x == x && m.y == y; });
    };
    // Both window pixels of a doubled game pixel are that pixel.
    ASSERT_TRUE(clickAt(201, 101)) << "the click never reached the window";
    EXPECT_TRUE(pressedAt(100, 50));
    int x = 0, y = 0;
    ASSERT_TRUE(Plat_GetCursorPos(shown.game, &x, &y));
    EXPECT_EQ(x, 100) << "the pointer's place is read in game pixels too";
    EXPECT_EQ(y, 50);

    // 1000 x 600: 2x still fits, at (180, 60).
    XResizeWindow(display, shown.native, 1000, 600);
    XSync(display, False);
    ASSERT_TRUE(Eventually([&] {
        Pump();
        return XGetWindowAttributes(display, shown.native, &attributes) && attributes.width == 1000 &&
               attributes.height == 600;
    })) << "the window was never resized";
    ASSERT_TRUE(clickAt(180 + 2 * 100, 60 + 2 * 50));
    EXPECT_TRUE(pressedAt(100, 50));
    // The last game pixel, and the bar left of the picture (outside the game's pixels).
    ASSERT_TRUE(clickAt(180 + 639, 60 + 479));
    EXPECT_TRUE(pressedAt(319, 239));
    ASSERT_TRUE(clickAt(90, 60));
    EXPECT_TRUE(Heard(WM_LBUTTONDOWN, [](const MouseMessage& m) { return m.x < 0 && m.y == 0; }));
    Close(shown);
}
