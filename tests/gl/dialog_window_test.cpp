// A dialog in a real window on the sdl backend: the window shows the gallery's pixels, a click
// sent through the X server reaches the button, typed keys land in the focused edit; on the
// software surface and on a window the OpenGL device draws alike.
#include <gtest/gtest.h>
// X11 defines macros (None, Bool, Status) that clash with gtest: include it after.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "gl_support.h"

#include <memory>
#include <string>
#include <vector>

#include "../platform/dialog_gallery.h"
#include "platform/dialog.h"
#include "platform/gpu.h"
#include "platform/surface.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

// Every WM_COMMAND the dialog receives, in arrival order; the click check scans it for the
// button's id.
std::vector<PlatMsg> g_commands;

// Records the command, then hands every message to the gallery's own procedure, so the dialog
// behaves as the gallery does and its result is returned unchanged.
LResult RecordingGallery(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam) {
    if (message == WM_COMMAND) g_commands.push_back(PlatMsg{dialog, message, wParam, lParam, 0});
    return gallery::Proc(dialog, message, wParam, lParam);
}

LResult MainProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    return Plat_DefWindowProc(window, message, wParam, lParam);
}

// Set by gallery::Open before the first Pump; Pump gives this dialog the first look at each
// message.
WindowHandle g_dialog = 0;

// Hands out messages as the front end's runner does and draws what changed.
void Pump() {
    PlatMsg msg;
    while (Plat_PeekMessage(&msg, true)) {
        // Only messages the dialog declines are translated and dispatched to their windows.
        if (!Plat_IsDialogMessage(g_dialog, &msg)) {
            Plat_TranslateMessage(&msg);
            Plat_DispatchMessage(&msg);
        }
    }
    // Draws what changed during the drain, so each poll in PumpUntil can see fresh pixels.
    Plat_DialogFlush();
}

::testing::AssertionResult PumpUntil(const std::string& stage, const std::function<bool()>& check) {
    // Pumping inside every poll lets messages from the X server reach the dialog while the check
    // waits.
    if (Eventually([&] {
            Pump();
            return check();
        }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited " << kStageLimit.count() << " s for " << stage;
}

// Pixels of the window that differ from the canvas.
int Mismatches(Display* display, Window window, const uint32_t* canvas) {
    // Reads the same 640 x 480 area the window was created with; -1 when no image comes back, so a
    // check for zero keeps waiting.
    XImage* image = XGetImage(display, window, 0, 0, 640, 480, AllPlanes, ZPixmap);
    if (!image) return -1;
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const uint32_t c = canvas[y * 640 + x];  // 0x00BBGGRR
            // Swaps the canvas's red and blue to lay it out like the low 24 bits of the X pixel,
            // for example 0x00336699 becomes 0x00996633.
            const uint32_t want = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
            if ((pixel & 0xFFFFFF) != want) ++wrong;
        }
    XDestroyImage(image);
    return wrong;
}

// The parameter chooses the drawing path: true for the OpenGL device, false for the software
// surface.
class DialogWindow : public ::testing::TestWithParam<bool> {};

TEST_P(DialogWindow, ShowsTheGalleryTakesAClickAndTypedKeys) {
    const bool openGl = GetParam();
    Display* display = OpenTestDisplay();
    ASSERT_NE(display, nullptr) << "needs a display (run under xvfb-run)";
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
    ASSERT_TRUE(Plat_Init(BackendKind::Sdl));
    gallery::RegisterFonts();
    ASSERT_TRUE(Plat_RegisterClass("GvDialogWindow", MainProc));
    const std::string caption = openGl ? "GvDialogOnGl" : "GvDialogOnSurface";
    const WindowHandle window = Plat_CreateWindow("GvDialogWindow", caption.c_str(), 640, 480);
    ASSERT_NE(window, 0u);
    Plat_ShowWindow(window, SW_SHOW);
    std::unique_ptr<GpuSystem> system;
    std::unique_ptr<GpuDevice> device;
    if (openGl) {
        GpuResult result = GpuResult::Ok;
        system = Gpu_CreateSystem(&result);
        ASSERT_TRUE(system) << Gpu_ResultName(result);
        GpuPresentParams params;
        params.width = 640;
        params.height = 480;
        params.backFormat = GpuFormat::Xrgb8888;
        params.window = window;
        // The device is made on the game window itself, then cleared and presented once, so the
        // window already holds a frame before the dialog draws.
        ASSERT_EQ(system->createDevice(window, GpuVertexProcessing::Hardware, params, &device), GpuResult::Ok);
        device->clear(kGpuClearTarget, 0xFFFF00FFu, 1.0f, 0);
        device->present();
    } else {
        // The software path draws through the window's surface instead of a device.
        ASSERT_TRUE(Plat_SurfaceOpen(window));
    }
    // The gallery's own procedure, with its commands recorded.
    g_dialog = gallery::Open(window, RecordingGallery);
    ASSERT_NE(g_dialog, 0u);
    const WindowHandle edit = Plat_GetDlgItem(g_dialog, gallery::kEditFocused);
    // The edit takes the focus before the first Pump, so the keys typed later land in it.
    Plat_SetFocus(edit);
    Pump();
    // Taken after the first Pump, when the dialog has drawn; it is the picture both paths must
    // show.
    const uint32_t* canvas = Plat_CanvasPixels(window);
    ASSERT_NE(canvas, nullptr);

    Window target = 0;
    ASSERT_TRUE(PumpUntil("the window on the display", [&] {
        // The window may not be mapped yet, so it is searched for by caption and this process's
        // pid on every poll.
        target = FindByName(display, DefaultRootWindow(display), caption.c_str(), getpid());
        return target != 0;
    }));
    ASSERT_TRUE(PumpUntil("the dialog's pixels in the window", [&] {
        Plat_InvalidateRect(g_dialog, nullptr, true);  // presented again until the window shows it
        Pump();
        return Mismatches(display, target, canvas) == 0;
    })) << Mismatches(display, target, canvas) << " pixels differ";

    // A click on the first button, through the X server.
    int rootX = 0, rootY = 0;
    Window child = 0;
    // (270, 28) in the window is over the first button; XTestFakeMotionEvent with screen -1 wants
    // root coordinates, hence the translation.
    XTranslateCoordinates(display, target, DefaultRootWindow(display), 270, 28, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    // Flushes the fake events to the server before pumping starts.
    XSync(display, False);
    ASSERT_TRUE(PumpUntil("the button's command", [&] {
        for (const PlatMsg& msg : g_commands)
            if ((msg.wParam & 0xFFFF) == WParam(gallery::kButtonNormal)) return true;
        return false;
    }));

    // Keys typed into the focused edit.
    Plat_SetFocus(edit);
    XSetInputFocus(display, target, RevertToParent, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(PumpUntil("the keyboard focus on the window", [&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        // Keys sent before the server gives the window the focus would go elsewhere.
        return focus == target;
    }));
    // Set again so the edit holds the focus when the keys arrive, whatever the focus events pumped
    // meanwhile did.
    Plat_SetFocus(edit);
    for (KeySym sym : {XK_x, XK_y}) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
    }
    XSync(display, False);
    // The edit starts as "Focused", and the two keys append "xy".
    ASSERT_TRUE(PumpUntil("the typed text in the edit", [&] { return Plat_GetWindowText(edit) == "Focusedxy"; }))
        << Plat_GetWindowText(edit);

    // The device goes before its system, both before the window; on the software path both are
    // empty and the resets do nothing.
    device.reset();
    system.reset();
    Plat_DestroyWindow(window);
    Plat_DialogReset();
    Plat_DrawReset();
    Plat_Shutdown();
    XCloseDisplay(display);
}

// Runs the test once per path, named Software and OpenGl.
INSTANTIATE_TEST_SUITE_P(Surfaces, DialogWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "OpenGl" : "Software"; });

}  // namespace
