#include "widget_demo.h"

#include <cstring>
#include <fstream>
#include <memory>

#include "core/filesys.h"
#include "core/zfs.h"
#include "platform/dialog.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "render/shellfonts.h"
#include "shell/shellbitmap.h"
#include "shell/shellwidgets.h"
#include "shell_pictures.h"

namespace content {

namespace {

constexpr int kDemoTemplate = 9101;

const char* const kPanelText =
    "GRAVENHOLT FRONT END\n\n"
    "Every screen of the shell is drawn over one captured backdrop. Buttons are hand-drawn "
    "pictures with a highlighted and a pressed state. Hot zones leave the backdrop's art in "
    "view and only frame it while the pointer is over them.\n\n"
    "Option boxes cycle through their values, sliders step between their end arrows, and this "
    "panel scrolls its text within its frame.";

LResult DemoMain(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    return Plat_DefWindowProc(window, message, wParam, lParam);
}

LResult DemoDialog(WindowHandle, uint32_t message, WParam, LParam) {
    if (message == WM_CTLCOLORDLG) return LResult(Plat_GetStockObject(BLACK_BRUSH));
    return 0;
}

// Draws every widget into the dialog, as a screen does after capturing its backdrop.
void DrawWidgets(WindowHandle dialog, std::vector<uint32_t>* pixels) {
    ShellBitmap backdrop("bitmap\\backgrnd.bmp", 0, 0);
    const PlatDC dc = Plat_GetDC(dialog);
    backdrop.Draw(dc);
    Plat_ReleaseDC(dialog, dc);
    Shell_CaptureBackdrop(dialog, &backdrop);

    ShellButton back(dialog, nullptr, 259, 258, 260, 1, 0, 152, 34, true, "BACK");
    back.SetTextRect(47, 4, 88, 23);
    back.Draw();
    back.SetState(2, false, false);

    ShellButton options(dialog, nullptr, 199, 198, 200, 1, 445, 199, 34, true, "OPTIONS");
    options.SetTextRect(47, 452, 88, 23);
    options.Draw();

    ShellButton single(dialog, nullptr, 0, 209, 208, 73, 67, 198, 84, true, "SINGLE PLAYER");
    single.Draw();
    single.SetState(1, false, false);
    ShellButton multi(dialog, nullptr, 0, 204, 210, 371, 67, 198, 84, true, "MULTI PLAYER");
    multi.Draw();

    const uint32_t rightAligned = DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;
    ShellText detail(dialog, "TERRAIN DETAIL", 16, 200, 200, 24, rightAligned);
    detail.Draw(nullptr, false);
    ShellOptionBox box(dialog, 0, 230, 200, 150, 24);
    const char* const names[] = {"FLAT", "SMOOTH", "TEXTURED", "HI RES"};
    for (int i = 0; i < 4; ++i) box.SetEntry(i, names[i], i);
    box.SelectValue(2);

    ShellText volume(dialog, "MUSIC VOLUME", 16, 250, 200, 24, rightAligned);
    volume.Draw(nullptr, false);
    ShellSlider slider(dialog, nullptr, 270, 230, 243, 214, 38, 27, 0);
    slider.Draw(6);

    ShellText clipLabel(dialog, "DEMO CLIP", 16, 332, 200, 24, rightAligned);
    clipLabel.Draw(nullptr, false);
    AnimButton anim(dialog, kShellButtonClip, kShellButtonClipFrames, 230, 320, 64, 48, 0);

    ShellTextPanel panel(dialog, kPanelText, 462, 202, 152, 224);
    panel.Scroll(30);

    const uint32_t* canvas = Plat_CanvasPixels(Plat_GetTopLevel(dialog));
    if (canvas) pixels->assign(canvas, canvas + size_t(kWidgetDemoWidth) * size_t(kWidgetDemoHeight));
    Shell_FreeBackdrop();
}

}  // namespace

bool DrawWidgetDemo(const std::string& dataDir, std::vector<uint32_t>* pixels, std::string* error) {
    const bool ownPlatform = !Plat_IsInitialised();
    if (ownPlatform) Plat_Init(BackendKind::Headless);
    Plat_SetDataRoot(dataDir);
    if (!FileSys_TryStart(0)) {
        if (error) *error = Zfs_LastError();
        if (ownPlatform) Plat_Shutdown();
        return false;
    }
    ShellFonts_Register();
    Plat_RegisterClass("WidgetDemoMain", DemoMain);
    const WindowHandle window = Plat_CreateWindow("WidgetDemoMain", "widgets", kWidgetDemoWidth, kWidgetDemoHeight);
    PlatDialogTemplate dialogTemplate;
    Plat_RegisterDialogTemplate(kDemoTemplate, dialogTemplate);
    const WindowHandle dialog = window ? Plat_CreateDialogParam(kDemoTemplate, window, DemoDialog, 0) : 0;
    pixels->clear();
    if (dialog) {
        Plat_ShowWindow(window, SW_SHOW);
        Plat_ShowWindow(dialog, SW_SHOW);
        Plat_DialogFlush();  // the dialog's own black first, then the widgets over it
        DrawWidgets(dialog, pixels);
    }
    if (window) Plat_DestroyWindow(window);
    Data_Close();
    if (ownPlatform) Plat_Shutdown();
    if (pixels->empty()) {
        if (error) *error = "no dialog canvas to draw the widgets on";
        return false;
    }
    return true;
}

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
    std::ofstream file(outPath, std::ios::binary | std::ios::trunc);
    file << WidgetDemoPpm(pixels);
    if (!file.flush()) {
        if (error) *error = "cannot write " + outPath;
        return false;
    }
    return true;
}

}  // namespace content
