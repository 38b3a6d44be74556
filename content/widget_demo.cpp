/*
 * Builds the shell widgets' demonstration screen and either renders it once into a pixel buffer or
 * runs it in a live window. WidgetDemoPpm turns the rendered pixels into a PPM, and
 * WriteWidgetDemo stores them. Both paths point the platform at the data directory, start the file
 * system, register the shell fonts, create a main window with a dialog over it and build a
 * DemoScreen on that dialog. DemoDialog passes the dialog's paint, mouse, clip and key messages to
 * the screen through g_screen, which is set only while the live window's loop runs. Each path then
 * destroys the window, closes the data and shuts the platform down; the headless path shuts it
 * down only if it started it.
 */
#include "widget_demo.h"

#include <cstring>
#include <fstream>
#include <memory>

#include "core/filesys.h"
#include "core/zfs.h"
#include "platform/dialog.h"
#include "platform/movie.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "render/shellfonts.h"
#include "shell/shellbitmap.h"
#include "shell/shellwidgets.h"
#include "shell_pictures.h"

namespace content {

namespace {

// The id the dialog template is registered under and the dialog is created from, shared by both
// entry points.
constexpr int kDemoTemplate = 9101;

const char* const kPanelText =
    "GRAVENHOLT FRONT END\n\n"
    "Every screen of the shell is drawn over one captured backdrop. Buttons are hand-drawn "
    "pictures with a highlighted and a pressed state. Hot zones leave the backdrop's art in "
    "view and only frame it while the pointer is over them.\n\n"
    "Option boxes cycle through their values, sliders step between their end arrows, and this "
    "panel scrolls its text within its frame.";

// The main window does nothing of its own; every message goes to the platform default and the
// dialog over it does the work.
LResult DemoMain(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    return Plat_DefWindowProc(window, message, wParam, lParam);
}

// The labels' format: right-aligned, vertically centred, one line, not clipped to the label's
// rectangle.
constexpr uint32_t kRightAligned = DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;

// The screen: its backdrop picture and every widget, laid out as the shell's screens lay theirs.
struct DemoScreen {
    // Members are initialised in declaration order, which this list follows, so dialog is set
    // before any widget; anim stays empty until a caller makes the clip button.
    explicit DemoScreen(WindowHandle d)
        : dialog(d),
          backdrop("bitmap\\backgrnd.bmp", 0, 0),
          back(d, nullptr, 259, 258, 260, 1, 0, 152, 34, true, "BACK"),
          options(d, nullptr, 199, 198, 200, 1, 445, 199, 34, true, "OPTIONS"),
          single(d, nullptr, 0, 209, 208, 73, 67, 198, 84, true, "SINGLE PLAYER"),
          multi(d, nullptr, 0, 204, 210, 371, 67, 198, 84, true, "MULTI PLAYER"),
          arrow(d, nullptr, 0, 159, 160, 380, 203, 57, 17, false, nullptr),
          scrollUp(d, nullptr, 2092, 2073, 2047, 436, 390, 19, 18, false, nullptr),
          scrollDown(d, nullptr, 2093, 2072, 2048, 436, 408, 19, 18, false, nullptr),
          detail(d, "TERRAIN DETAIL", 16, 200, 200, 24, kRightAligned),
          volume(d, "MUSIC VOLUME", 16, 250, 200, 24, kRightAligned),
          clipLabel(d, "DEMO CLIP", 16, 332, 200, 24, kRightAligned),
          box(d, 0, 230, 200, 150, 24),
          slider(d, nullptr, 270, 230, 243, 214, 38, 27, 0),
          panel(d, kPanelText, 462, 202, 152, 224) {
        // The four entries take their indices 0..3 as values, so SelectValue(2) picks "TEXTURED".
        const char* const names[] = {"FLAT", "SMOOTH", "TEXTURED", "HI RES"};
        for (int i = 0; i < 4; ++i) box.SetEntry(i, names[i], i);
        box.SelectValue(2);  // shown once the backdrop is there
        back.SetTextRect(47, 4, 88, 23);
        options.SetTextRect(47, 452, 88, 23);
    }
    // Pairs with the Shell_CaptureBackdrop in DrawAll and runs whenever a screen goes out of
    // scope, in either entry point.
    ~DemoScreen() { Shell_FreeBackdrop(); }

    // Index access to the seven buttons for i from 0 to 6, null at 7, so loops of the form "for (i
    // = 0; button = Buttons(i); ++i)" stop after the last button.
    ShellButton* Buttons(int i) {
        ShellButton* all[] = {&back, &options, &single, &multi, &arrow, &scrollUp, &scrollDown};
        return i < 7 ? all[i] : nullptr;
    }

    // The backdrop picture and every widget over it, as on opening the screen.
    void DrawAll() {
        // The backdrop is drawn straight onto the dialog's DC and captured before any widget is
        // drawn, so every widget after it paints over the backdrop.
        const PlatDC dc = Plat_GetDC(dialog);
        backdrop.Draw(dc);
        Plat_ReleaseDC(dialog, dc);
        Shell_CaptureBackdrop(dialog, &backdrop);
        for (int i = 0; ShellButton* button = Buttons(i); ++i) button->Draw();
        detail.Draw(nullptr, false);
        volume.Draw(nullptr, false);
        clipLabel.Draw(nullptr, false);
        box.Refresh();
        // The slider redraws at its own position, and a scroll of 0 redraws the panel without
        // moving it.
        slider.Draw(slider.position);
        panel.Scroll(0);
        // The clip is redrawn only when it has a device that reports a frame position of 0 or
        // more.
        if (anim && anim->device && PlatMovie_Position(anim->device) >= 0)
            PlatMovie_ShowFrame(anim->device, PlatMovie_Position(anim->device));
    }

    // For each button, a move sets 1 inside and 0 outside unless the button is held at 2. A press
    // inside sets 2. A release on a button at 2 drops it to 1 or 0, and Act runs only if the
    // pointer is still inside, so dragging off before release cancels.
    void Mouse(uint32_t message, int x, int y) {
        for (int i = 0; ShellButton* button = Buttons(i); ++i) {
            const bool inside = button->HitTest(x, y);
            if (message == WM_MOUSEMOVE && button->state != 2) button->SetState(inside ? 1 : 0, true, false);
            if (message == WM_LBUTTONDOWN && inside) button->SetState(2, true, false);
            if (message == WM_LBUTTONUP && button->state == 2) {
                button->SetState(inside ? 1 : 0, false, false);
                if (inside) Act(button);
            }
        }
        // The slider receives every press, whatever the buttons did with it.
        if (message == WM_LBUTTONDOWN) slider.Click(x, y);
        if (anim && message == WM_MOUSEMOVE) anim->Hover(anim->HitTest(x, y));
    }

    // BACK destroys the top-level window, which ends the live loop's Plat_IsWindow test. OPTIONS,
    // SINGLE PLAYER and MULTI PLAYER do nothing; the scroll arrows move the panel 12 either way.
    void Act(ShellButton* button) {
        if (button == &back) Plat_DestroyWindow(Plat_GetTopLevel(dialog));
        else if (button == &arrow) box.Next();
        else if (button == &scrollUp) panel.Scroll(-12);
        else if (button == &scrollDown) panel.Scroll(12);
    }

    WindowHandle dialog;
    ShellBitmap backdrop;
    ShellButton back, options, single, multi, arrow, scrollUp, scrollDown;
    ShellText detail, volume, clipLabel;
    ShellOptionBox box;
    ShellSlider slider;
    ShellTextPanel panel;
    std::unique_ptr<AnimButton> anim;
};

// Set only by RunWidgetDemoWindow while its screen lives; while it is null DemoDialog ignores
// everything but the background, so the headless path draws only through DrawWidgets.
DemoScreen* g_screen = nullptr;

LResult DemoDialog(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam) {
    // The black background brush is answered before the null check, so the dialog is black even
    // without a screen.
    if (message == WM_CTLCOLORDLG) return LResult(Plat_GetStockObject(BLACK_BRUSH));
    if (!g_screen) return 0;
    // The pointer position is taken from the low and high 16 bits of lParam, each sign-extended
    // through int16_t so that points left of or above the dialog stay negative. For example,
    // 0xFFFF0010 gives x 16, y -1.
    const int x = int(int16_t(lParam & 0xFFFF)), y = int(int16_t((lParam >> 16) & 0xFFFF));
    switch (message) {
        // Begin and end paint only validate the region; the whole screen is then redrawn through
        // DrawAll.
        case WM_PAINT: {
            PlatPaint paint;
            Plat_BeginPaint(dialog, &paint);
            Plat_EndPaint(dialog, &paint);
            g_screen->DrawAll();
            return 1;
        }
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP: g_screen->Mouse(message, x, y); return 1;
        case MM_MCINOTIFY:
            if (g_screen->anim) g_screen->anim->OnNotify(uint32_t(wParam), uint32_t(lParam));
            return 1;
        // Escape ends the window as BACK does. Returning 1 marks a message handled, and 0 leaves
        // it to default handling.
        case WM_KEYDOWN:
            if (wParam == WParam(VK_ESCAPE)) Plat_DestroyWindow(Plat_GetTopLevel(dialog));
            return 1;
        default: return 0;
    }
}

// The demonstration's states: the single-player zone highlighted, the back button held down,
// the slider at 6 of 10, the panel scrolled and the clip on its first frame.
void DrawWidgets(WindowHandle dialog, std::vector<uint32_t>* pixels) {
    // A local screen, not g_screen, so nothing but this function draws it. States are set after
    // the full draw, and the clip button is made afterwards. If the top-level window has no
    // canvas, pixels stay empty.
    DemoScreen screen(dialog);
    screen.DrawAll();
    screen.back.SetState(2, false, false);
    screen.single.SetState(1, false, false);
    screen.slider.Draw(6);
    screen.anim = std::make_unique<AnimButton>(dialog, kShellButtonClip, kShellButtonClipFrames, 230, 320, 64, 48, 0);
    screen.panel.Scroll(30);
    const uint32_t* canvas = Plat_CanvasPixels(Plat_GetTopLevel(dialog));
    // Copies 640 x 480 words from the canvas, row by row.
    if (canvas) pixels->assign(canvas, canvas + size_t(kWidgetDemoWidth) * size_t(kWidgetDemoHeight));
}

}  // namespace

// Remembers whether the platform was already up, so it shuts down only a platform it started
// itself.
bool DrawWidgetDemo(const std::string& dataDir, std::vector<uint32_t>* pixels, std::string* error) {
    const bool ownPlatform = !Plat_IsInitialised();
    if (ownPlatform) Plat_Init(BackendKind::Headless);
    Plat_SetDataRoot(dataDir);
    if (!FileSys_TryStart(0)) {
        // The file system's own last error is reported when the data directory cannot be opened.
        if (error) *error = Zfs_LastError();
        if (ownPlatform) Plat_Shutdown();
        return false;
    }
    ShellFonts_Register();
    Plat_RegisterClass("WidgetDemoMain", DemoMain);
    const WindowHandle window = Plat_CreateWindow("WidgetDemoMain", "widgets", kWidgetDemoWidth, kWidgetDemoHeight);
    PlatDialogTemplate dialogTemplate;
    Plat_RegisterDialogTemplate(kDemoTemplate, dialogTemplate);
    // A dialog is created only when the main window was.
    const WindowHandle dialog = window ? Plat_CreateDialogParam(kDemoTemplate, window, DemoDialog, 0) : 0;
    // Cleared before drawing, so an empty buffer afterwards means either no dialog or no canvas;
    // one message covers both.
    pixels->clear();
    if (dialog) {
        Plat_ShowWindow(window, SW_SHOW);
        Plat_ShowWindow(dialog, SW_SHOW);
        Plat_DialogFlush();  // the dialog's own black first, then the widgets over it
        DrawWidgets(dialog, pixels);
    }
    if (window) Plat_DestroyWindow(window);
    // Reached on every path once FileSys_TryStart succeeded, so the data is always closed.
    Data_Close();
    if (ownPlatform) Plat_Shutdown();
    if (pixels->empty()) {
        if (error) *error = "no dialog canvas to draw the widgets on";
        return false;
    }
    return true;
}

// Always starts and shuts down its own platform on the chosen backend; it returns 1 on failure and
// 0 once the window has closed.
int RunWidgetDemoWindow(const std::string& dataDir, std::string* error) {
    Plat_Init(Plat_ChooseBackend());
    Plat_SetDataRoot(dataDir);
    if (!FileSys_TryStart(0)) {
        if (error) *error = Zfs_LastError();
        Plat_Shutdown();
        return 1;
    }
    ShellFonts_Register();
    Plat_RegisterClass("WidgetDemoMain", DemoMain);
    const WindowHandle window = Plat_CreateWindow("WidgetDemoMain", "Gravenholt widgets", kWidgetDemoWidth,
                                                  kWidgetDemoHeight);
    Plat_RegisterDialogTemplate(kDemoTemplate, PlatDialogTemplate{});
    const WindowHandle dialog = window ? Plat_CreateDialogParam(kDemoTemplate, window, DemoDialog, 0) : 0;
    if (!dialog) {
        if (error) *error = "cannot open the demonstration window";
        Data_Close();
        Plat_Shutdown();
        return 1;
    }
    {
        // The screen lives in this block so its destructor runs before the window is destroyed and
        // the platform shut down. g_screen is cleared inside the block, so DemoDialog never sees a
        // destroyed screen.
        DemoScreen screen(dialog);
        g_screen = &screen;
        Plat_ShowWindow(window, SW_SHOW);
        Plat_ShowWindow(dialog, SW_SHOW);
        Plat_SetFocus(dialog);
        Plat_DialogFlush();
        // The clip plays its first run at once, then loops while the pointer is over it.
        screen.anim = std::make_unique<AnimButton>(dialog, kShellButtonClip, kShellButtonClipFrames, 230, 320, 64, 48, 2);
        // Runs while the main window exists; BACK or Escape destroys it. A wait that yields no
        // message loops again, and WM_QUIT ends the loop. Dialog messages are handled by the
        // dialog first, and others are translated and dispatched.
        while (Plat_IsWindow(window)) {
            PlatMsg msg;
            if (!Plat_DialogWait(&msg)) continue;
            if (msg.message == WM_QUIT) break;
            if (!Plat_IsDialogMessage(dialog, &msg)) {
                Plat_TranslateMessage(&msg);
                Plat_DispatchMessage(&msg);
            }
        }
        // The clip goes first, while the dialog and screen still exist.
        screen.anim.reset();
        g_screen = nullptr;
    }
    // The window may already be gone through BACK or Escape.
    if (Plat_IsWindow(window)) Plat_DestroyWindow(window);
    Data_Close();
    Plat_Shutdown();
    return 0;
}

// The header always uses 640 x 480, not pixels.size(). Each pixel gives three bytes: red from bits
// 0..7, green from 8..15 and blue from 16..23, with the top byte dropped. For example, 0x00336699
// gives 0x99, 0x66, 0x33.
std::string WidgetDemoPpm(const std::vector<uint32_t>& pixels) {
    std::string ppm = "P6\n" + std::to_string(kWidgetDemoWidth) + " " + std::to_string(kWidgetDemoHeight) + "\n255\n";
    ppm.reserve(ppm.size() + pixels.size() * 3);
    for (uint32_t p : pixels) {
        ppm.push_back(char(p & 0xFF));
        ppm.push_back(char((p >> 8) & 0xFF));
        ppm.push_back(char((p >> 16) & 0xFF));
    }
    return ppm;
}

bool WriteWidgetDemo(const std::string& dataDir, const std::string& outPath, std::string* error) {
    std::vector<uint32_t> pixels;
    if (!DrawWidgetDemo(dataDir, &pixels, error)) return false;
    // A file that failed to open leaves the stream failed, so the flush check below reports that
    // case too.
    std::ofstream file(outPath, std::ios::binary | std::ios::trunc);
    file << WidgetDemoPpm(pixels);
    if (!file.flush()) {
        if (error) *error = "cannot write " + outPath;
        return false;
    }
    return true;
}

}  // namespace content
