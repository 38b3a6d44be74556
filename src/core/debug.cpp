/*
 * Reports fatal errors and warnings in message boxes, routes debug text by an output mode, writes
 * a log under the profile directory, and keeps an 80 x 25 debug text screen of character and
 * attribute byte pairs. The diagnostic settings live in a function-local DiagnosticsState and the
 * screen in g_screen; state-reset registrations return both to their start. Pages are fixed slots
 * whose draw callbacks run when a page is shown. Their writes land only while their page is the
 * shown one, and the rows they address are shifted by the scroll offset.
 */
#include "core/debug.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/seams/cockpit.h"
#include "core/seams/render.h"
#include "platform/debugout.h"
#include "platform/exit.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/statereset.h"

namespace {

constexpr size_t kMessageBytes = 1024;
constexpr size_t kCaptionChars = 80;
constexpr size_t kLogPathChars = 256;
constexpr size_t kScreenPrintfChars = 90;
constexpr int kScrollStep = 10;
constexpr int kMaxScroll = 1 << 24;  // far past any page; keeps the offset from overflowing

struct DiagnosticsState {
    int outputMode = kDebugOutNone;
    WindowHandle owner = 0;
    unsigned boxStyle = MB_ICONINFORMATION;
    std::string caption = "Gravenholt Error";
    std::string logPath = "debug.log";
    // The log stays open only from Debug_OpenLog to the next append, which closes it again.
    FILE* log = nullptr;
    // Set for the length of a fatal report so that a nested Error_Fatal returns at once.
    bool inFatal = false;
};

DiagnosticsState& State() {
    static DiagnosticsState state;
    return state;
}

struct DebugScreenState {
    // Cell (x, y) starts at byte (y * 80 + x) * 2, so column 3 of row 2 is byte 326 and its
    // attribute byte 327.
    uint8_t cells[kDebugScreenBytes] = {};
    DebugScreenPage pages[kDebugScreenMaxPages];
    int pageCount = 0;
    int selected = 0;
    // Null while no page is shown; selected means something only while pageCount is above 0.
    DebugScreenPage* shown = nullptr;
    // Page rows scrolled off the top; it only changes in steps of 10 and never drops below 0, so
    // it stays a multiple of 10.
    int scroll = 0;
};

DebugScreenState g_screen;

void ClearCells() {
    // Even bytes are characters, odd bytes attributes; the mask keeps only the low three attribute
    // bits, so 0x8F becomes 0x07.
    for (size_t i = 0; i < kDebugScreenBytes; i += 2) {
        g_screen.cells[i] = 0;
        g_screen.cells[i + 1] &= 0x07;
    }
}

void CloseLog() {
    DiagnosticsState& s = State();
    if (s.log) {
        std::fclose(s.log);
        s.log = nullptr;
    }
}

}  // namespace

// ---- Boxes and exits ------------------------------------------------------------------------

void Error_SetWindow(WindowHandle window) { State().owner = window; }
void Error_SetBoxStyle(unsigned flags) { State().boxStyle = flags; }
const char* Error_GetCaption() { return State().caption.c_str(); }

void Diagnostics_Reset() {
    CloseLog();
    // CloseLog runs first because assigning a fresh state would drop the FILE pointer without
    // closing it.
    State() = DiagnosticsState{};
}
GV_STATE_RESET(State, Diagnostics_Reset);

void Error_SetCaption(const char* format, ...) {
    char text[kCaptionChars + 1];
    va_list args;
    va_start(args, format);
    // Longer captions are cut to 80 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    State().caption = text;
}

void Error_Fatal(const char* format, ...) {
    DiagnosticsState& s = State();
    if (s.inFatal) return;
    s.inFatal = true;
    // The guard holds while the report is under way (a fatal error raised by the box's own
    // message loop returns at once). The exit never comes back to here; should it unwind
    // instead, as under a caller that intercepts exits, the next fatal error reports again.
    struct ClearGuard {
        ~ClearGuard() { State().inFatal = false; }
    } clearGuard;
    // The mouse is released and the display driver let go before the box, so the box can be seen
    // and used; input closes only after it is dismissed.
    Seam_Cockpit().mouseRelease();
    char text[kMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Seam_Render().driverRelease();
    Plat_MessageBox(s.owner, text, s.caption.c_str(), MB_ICONERROR);
    Seam_Cockpit().inputClose();
    // 112 is kExitFatal.
    Plat_Exit(112);
}

void Error_Warning(const char* format, ...) {
    DiagnosticsState& s = State();
    char text[kMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Seam_Cockpit().mouseRelease();
    Seam_Render().driverPause();
    // Cancel ends the program with 113 (kExitWarningCancelled); OK falls through to undo the mouse
    // release and driver pause made for the box.
    if (Plat_MessageBox(s.owner, text, s.caption.c_str(), MB_ICONWARNING | MB_OKCANCEL) == IDCANCEL) {
        Seam_Cockpit().inputClose();
        Seam_Render().driverRelease();
        Plat_Exit(113);
    }
    Seam_Cockpit().mouseCapture();
    Seam_Render().driverResume();
}

// ---- Debug text -----------------------------------------------------------------------------

int Debug_SetOutputMode(int mode) {
    // The accepted range is the DebugOutputMode enum, kDebugOutNone to kDebugOutLog.
    if (mode < kDebugOutNone || mode > kDebugOutLog) return 2;
    State().outputMode = mode;
    return 0;
}

int Debug_GetOutputMode() { return State().outputMode; }

void Debug_Printf(const char* format, ...) {
    DiagnosticsState& s = State();
    // Mode none returns before any formatting, so disabled debug text costs no vsnprintf.
    if (s.outputMode == kDebugOutNone) return;
    char text[kMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    switch (s.outputMode) {
        case kDebugOutScreenLines:
            DebugScreen_WriteLines(text);
            break;
        case kDebugOutDebugger:
            Plat_OutputDebugString(text);
            break;
        case kDebugOutMessageBox:
            // Message-box mode shows nothing until an owner window has been set.
            if (s.owner) Plat_MessageBox(s.owner, text, s.caption.c_str(), s.boxStyle);
            break;
        case kDebugOutLog:
            Debug_AppendLog(text);
            break;
        default:
            break;
    }
}

void Debug_Trace(const char* format, ...) {
    char text[kMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Plat_OutputDebugString(text);
}

// ---- The debug log --------------------------------------------------------------------------

void Debug_SetLogPath(const char* path) {
    std::string p = path ? path : "";
    // Longer paths are cut to 256 characters.
    if (p.size() > kLogPathChars) p.resize(kLogPathChars);
    State().logPath = p;
}

const char* Debug_GetLogPath() { return State().logPath.c_str(); }

int Debug_OpenLog() {
    CloseLog();  // a second open starts the file afresh instead of leaking the first handle
    DiagnosticsState& s = State();
    s.log = Plat_OpenFile(Plat_ProfilePath(s.logPath), "w");
    return s.log ? 1 : 0;
}

int Debug_AppendLog(const char* text) {
    DiagnosticsState& s = State();
    // With no log open the file is opened for append. Text after Debug_OpenLog therefore goes into
    // the truncated file, and later text is added to its end.
    if (!s.log) {
        s.log = Plat_OpenFile(Plat_ProfilePath(s.logPath), "a");
        if (!s.log) return 0;
    }
    if (text) std::fputs(text, s.log);
    std::fflush(s.log);
    // Closing after every write hands each message to the system at once, at the cost of reopening
    // the file on each append.
    CloseLog();
    return 1;
}

// ---- The debug text screen ------------------------------------------------------------------

void DebugScreen_Reset() {
    for (DebugScreenPage& page : g_screen.pages) page.draw = nullptr;
    g_screen.pageCount = 0;
    g_screen.selected = 0;
    g_screen.shown = nullptr;
    g_screen.scroll = 0;
    std::memset(g_screen.cells, 0, sizeof g_screen.cells);
}
GV_STATE_RESET(State, DebugScreen_Reset);

DebugScreenPage* DebugScreen_AddPage(DebugScreenDrawFn draw) {
    if (g_screen.pageCount >= kDebugScreenMaxPages) return nullptr;
    // Slots are handed out in order and are not reused before DebugScreen_Reset; the slot's
    // address serves as the page handle.
    DebugScreenPage* page = &g_screen.pages[g_screen.pageCount++];
    page->draw = draw;
    return page;
}

bool DebugScreen_IsPageShown(const DebugScreenPage* page) {
    return page != nullptr && page == g_screen.shown;
}

void DebugScreen_ClearPage(const DebugScreenPage* page) {
    if (DebugScreen_IsPageShown(page)) ClearCells();
}

void DebugScreen_Write(const DebugScreenPage* page, const char* text, int column, int row, uint8_t attribute) {
    if (!text || !DebugScreen_IsPageShown(page)) return;
    // Rows are page-relative: with scroll 10, row 12 lands on screen row 2 and rows 0..9 are
    // dropped. Pages never reach screen row 24.
    const long screenRow = static_cast<long>(row) - g_screen.scroll;
    if (screenRow < 0 || screenRow >= kDebugScreenPageRows) return;
    for (long i = 0; text[i] != '\0'; ++i) {
        const long x = static_cast<long>(column) + i;
        if (x >= kDebugScreenColumns) break;  // clipped at the end of the row
        // A negative column skips characters until the text reaches column 0, so "abcd" at column
        // -2 writes "cd" into columns 0 and 1.
        if (x < 0) continue;
        const size_t cell = static_cast<size_t>(screenRow * kDebugScreenColumns + x) * 2;
        g_screen.cells[cell] = static_cast<uint8_t>(text[i]);
        g_screen.cells[cell + 1] = attribute;
    }
}

void DebugScreen_Printf(const DebugScreenPage* page, int column, int row, uint8_t attribute, const char* format,
                        ...) {
    if (!DebugScreen_IsPageShown(page)) return;
    // Formatting is skipped for pages not shown; the text is cut to 90 characters here and clipped
    // at column 80 by DebugScreen_Write.
    char text[kScreenPrintfChars + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DebugScreen_Write(page, text, column, row, attribute);
}

void DebugScreen_Show(DebugScreenPage* page) {
    // shown is set before the draw callback runs, so the callback's DebugScreen_Write and
    // DebugScreen_ClearPage calls pass the shown-page check.
    g_screen.shown = page;
    if (page) {
        // Showing a page does not clear the cells; a draw callback that wants a blank page calls
        // DebugScreen_ClearPage itself.
        if (page->draw) page->draw(page);
    } else {
        ClearCells();
    }
}

void DebugScreen_Toggle() {
    if (g_screen.shown) {
        DebugScreen_Show(nullptr);
    } else {
        // Turning the screen on with no pages registered shows none and clears the cells.
        DebugScreen_Show(DebugScreen_SelectedPage());
    }
}

void DebugScreen_PrevPage() {
    if (g_screen.pageCount < 1) return;
    // Adding pageCount before subtracting keeps the modulo from going negative: with 3 pages,
    // selected 0 moves to 2.
    g_screen.selected = (g_screen.selected + g_screen.pageCount - 1) % g_screen.pageCount;
    if (g_screen.shown) DebugScreen_Show(DebugScreen_SelectedPage());
}

void DebugScreen_NextPage() {
    if (g_screen.pageCount < 1) return;
    g_screen.selected = (g_screen.selected + 1) % g_screen.pageCount;
    if (g_screen.shown) DebugScreen_Show(DebugScreen_SelectedPage());
}

void DebugScreen_ScrollUp() {
    // The shown page is redrawn so that its rows land at the new offset.
    g_screen.scroll = std::max(0, g_screen.scroll - kScrollStep);
    if (g_screen.shown) DebugScreen_Show(DebugScreen_SelectedPage());
}

void DebugScreen_ScrollDown() {
    // The bound keeps scroll from passing kMaxScroll, so neither the int nor the row arithmetic in
    // DebugScreen_Write can overflow.
    if (g_screen.scroll <= kMaxScroll - kScrollStep) g_screen.scroll += kScrollStep;
    if (g_screen.shown) DebugScreen_Show(DebugScreen_SelectedPage());
}

uint8_t* DebugScreen_Cells() { return g_screen.cells; }

void DebugScreen_WriteLines(const char* text) {
    if (!text) return;
    constexpr size_t kRow = kDebugScreenColumns * 2;
    const size_t length = std::strlen(text);
    // at == 0 makes an empty text run once, and the break below stops it there. A 170-character
    // text runs for at 0, 80 and 160, giving three rows, the last with 10 characters.
    for (size_t at = 0; at == 0 || at < length; at += kDebugScreenColumns) {
        // Every row moves up one; the bottom row keeps its attributes and gets the next 80 characters.
        std::memmove(g_screen.cells, g_screen.cells + kRow, kRow * (kDebugScreenRows - 1));
        uint8_t* bottom = g_screen.cells + kRow * (kDebugScreenRows - 1);
        for (int c = 0; c < kDebugScreenColumns; ++c) bottom[2 * c] = 0;
        // min(at, length) keeps the unsigned subtraction from wrapping; for an empty text n is 0
        // and the new bottom row stays blank.
        const size_t n = std::min<size_t>(kDebugScreenColumns, length - std::min(at, length));
        for (size_t c = 0; c < n; ++c) bottom[2 * c] = static_cast<uint8_t>(text[at + c]);
        if (length == 0) break;
    }
}
DebugScreenPage* DebugScreen_ShownPage() { return g_screen.shown; }
DebugScreenPage* DebugScreen_SelectedPage() {
    // selected stays below pageCount because it changes only modulo pageCount, reset sets it to 0,
    // and pageCount only grows between resets.
    return g_screen.pageCount > 0 ? &g_screen.pages[g_screen.selected] : nullptr;
}
int DebugScreen_PageCount() { return g_screen.pageCount; }
int DebugScreen_ScrollOffset() { return g_screen.scroll; }
