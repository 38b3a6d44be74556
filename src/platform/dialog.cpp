/*
 * Emulates dialog boxes and their controls (static text, push and radio buttons, edits, list
 * boxes) on top of the platform's child windows. Templates registered by id become a dialog window
 * plus one child per control; each window's state lives in maps keyed by handle inside one State.
 * A message router, installed when a dialog is created, sends key and mouse messages aimed at a
 * top-level window to the focused or hit control, in canvas coordinates. Painting is deferred:
 * changes mark windows invalid, and PaintTop, run from each Plat_DialogFlush, repaints them bottom
 * first. Plat_DialogBoxParam runs a modal loop on Plat_DialogWait, which also drives sound commits
 * and frame ticks at a fixed rate.
 */
#include "platform/dialog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "platform/viewfit.h"
#include "platform/statereset.h"

namespace {

constexpr PlatColour kFace = 0xC0C0C0;
constexpr PlatColour kShadow = 0x808080;
constexpr PlatColour kHighlight = 0xFFFFFF;
constexpr PlatColour kSelection = 0x800000;  // dark blue
constexpr int kDefaultItemHeight = 16;
// Default for the most characters an edit holds; EM_LIMITTEXT replaces it per control.
constexpr int kEditLimit = 30000;

// Per-dialog record: its procedure, whether Plat_EndDialog ended it and with what result, and the
// font made from its template, which is handed to its controls by WM_SETFONT.
struct Dialog {
    PlatDialogProc proc = nullptr;
    bool ended = false;
    LResult result = 0;
    PlatGdiObj font = 0;
};

struct ListItem {
    std::string text;
    intptr_t data = 0;
};

// One record shape for every control kind; each kind reads only its own fields. It is made in
// Plat_CreateDialogParam and erased on WM_DESTROY.
struct Control {
    PlatControlKind kind = PlatControlKind::Static;
    PlatGdiObj font = 0;
    // Push and radio button.
    bool pressed = false;
    // Set by a press on the button and cleared by the release. While it is set, pointer moves turn
    // pressed on and off as the pointer leaves and comes back.
    bool tracking = false;
    bool checked = false;
    // Edit.
    size_t caret = 0;
    size_t anchor = 0;  // the selection's other end (equal to the caret: none)
    // Edit length cap in bytes; typing past it sends EN_MAXTEXT, and WM_SETTEXT or EM_REPLACESEL
    // cut the text down to it.
    size_t limit = kEditLimit;
    // Single-line edit: pixels of text hidden to the left of the box, so the caret stays in view.
    int scroll = 0;
    int firstLine = 0;  // multi-line: the wrapped line at the top
    // List box.
    std::vector<ListItem> items;
    // Index of the selected item; -1 means none.
    int selection = -1;
    // Index of the item shown in the first row.
    int top = 0;
    int itemHeight = kDefaultItemHeight;
};

// A window waiting to repaint. MarkInvalid always sets rect to the whole client area. erase asks
// Plat_BeginPaint to send WM_ERASEBKGND first.
struct Invalid {
    bool erase = false;
    PlatRect rect;
};

// What a child looked like when last painted; a change (shown, hidden, moved, enabled) repaints.
struct Look {
    bool visible = false;
    bool enabled = false;
    PlatRect rect;
};

// All of the module's state in one object, so Plat_DialogReset can drop everything by assigning a
// fresh State.
struct State {
    std::map<int, PlatDialogTemplate> templates;
    std::map<WindowHandle, Dialog> dialogs;
    std::map<WindowHandle, Control> controls;
    std::map<WindowHandle, Invalid> invalid;
    std::map<WindowHandle, Look> looks;
    // The window a held button's press went to, and that button's press message: its release goes
    // there too, wherever the pointer is by then.
    WindowHandle mouseCapture = 0;
    uint32_t captureButton = 0;
    // Plat_DialogWait's tick schedule: tick n falls due at tickBase + n * 1000 /
    // kPlatDialogTicksPerSecond ms; waitStarted sets the base on the first wait.
    bool waitStarted = false;
    uint32_t tickBase = 0;
    uint64_t ticks = 0;
};

// Function-local static, built on first use.
State& S() {
    static State state;
    return state;
}

Dialog* DialogOf(WindowHandle window) {
    auto found = S().dialogs.find(window);
    return found == S().dialogs.end() ? nullptr : &found->second;
}

Control* ControlOf(WindowHandle window) {
    auto found = S().controls.find(window);
    return found == S().controls.end() ? nullptr : &found->second;
}

PlatRect ClientRect(WindowHandle window) {
    PlatRect rect;
    Plat_GetClientRect(window, &rect);
    return rect;
}

// The client size the window shows on the display: the client rectangle's, unless the display
// kept another (a full-screen window keeps the screen's size whatever mode the game asked for).
void ShownSize(WindowHandle window, int* width, int* height) {
    const PlatRect client = ClientRect(window);
    *width = client.right;
    *height = client.bottom;
    int w = 0, h = 0;
    // When the backend keeps no other size it answers false, and the client rectangle's size
    // stands.
    if (Plat_Backend()->shownSize(window, &w, &h)) *width = w, *height = h;
}

void Notify(WindowHandle control, uint32_t code) {
    const WindowHandle parent = Plat_GetParent(control);
    // WM_COMMAND packing: notification code in the high 16 bits, control id in the low 16. For
    // example, code 1 from id 1001 gives 0x000103E9.
    const WParam wParam = (WParam(code & 0xFFFF) << 16) | WParam(Plat_GetWindowId(control) & 0xFFFF);
    Plat_SendMessage(parent, WM_COMMAND, wParam, static_cast<LParam>(control));
}

// The dialogs of a top-level window, bottom first.
std::vector<WindowHandle> DialogsOf(WindowHandle top) {
    std::vector<WindowHandle> out;
    for (WindowHandle child : Plat_GetChildren(top))
        if (DialogOf(child)) out.push_back(child);
    return out;
}

bool AnyDialogShown(WindowHandle top) {
    for (WindowHandle dialog : DialogsOf(top))
        if (Plat_IsWindowVisible(dialog)) return true;
    return false;
}

// Walks from the window up through its child ancestors, and any disabled or hidden one makes it
// unusable. The top-level window is not checked for visibility or enabling, only that the handle
// still exists.
bool Usable(WindowHandle window) {
    for (WindowHandle w = window; w && Plat_IsChildWindow(w); w = Plat_GetParent(w))
        if (!Plat_IsWindowEnabled(w) || !Plat_IsWindowVisible(w)) return false;
    return Plat_IsWindow(window);
}

// Marks the whole client area. Once an erase is asked for it stays asked for until painted, so a
// later mark without erase cannot cancel it.
void MarkInvalid(WindowHandle window, bool erase) {
    Invalid& invalid = S().invalid[window];
    invalid.erase = invalid.erase || erase;
    invalid.rect = ClientRect(window);
}

// ---- painting of the controls ----------------------------------------------------------------

PlatGdiObj FontFor(WindowHandle control) {
    // The control's own font wins, then its dialog's; 0 leaves the DC's font as it is.
    Control* c = ControlOf(control);
    if (c && c->font) return c->font;
    Dialog* d = DialogOf(Plat_GetParent(control));
    return d ? d->font : 0;
}

// Asks the dialog for the control's colours; the defaults are set first, so a dialog that
// answers 0 gets them.
PlatGdiObj AskColours(WindowHandle control, PlatDC dc, uint32_t message, PlatColour text, PlatColour back,
                      int defaultBrush) {
    Plat_SetTextColor(dc, text);
    Plat_SetBkColor(dc, back);
    Plat_SetBkMode(dc, OPAQUE);
    // A nonzero reply is taken as a brush handle. The dialog may also change the DC's colours
    // while answering, overriding the defaults set above.
    const LResult brush = Plat_SendMessage(Plat_GetParent(control), message, dc, static_cast<LParam>(control));
    return brush ? static_cast<PlatGdiObj>(brush) : Plat_GetStockObject(defaultBrush);
}

// Draws a one-pixel bevel just inside r's right and bottom edges: left and top in topLeft, right
// and bottom in bottomRight. Swapping the two colours makes a raised frame look sunken. The pens
// are made and deleted on each call.
void Frame3D(PlatDC dc, const PlatRect& r, PlatColour topLeft, PlatColour bottomRight) {
    PlatGdiObj light = Plat_CreatePen(PS_SOLID, 1, topLeft);
    PlatGdiObj dark = Plat_CreatePen(PS_SOLID, 1, bottomRight);
    PlatGdiObj old = Plat_SelectObject(dc, light);
    Plat_MoveTo(dc, r.left, r.bottom - 1);
    Plat_LineTo(dc, r.left, r.top);
    Plat_LineTo(dc, r.right - 1, r.top);
    Plat_SelectObject(dc, dark);
    Plat_LineTo(dc, r.right - 1, r.bottom - 1);
    Plat_LineTo(dc, r.left, r.bottom - 1);
    Plat_SelectObject(dc, old);
    Plat_DeleteObject(light);
    Plat_DeleteObject(dark);
}

void PaintStatic(WindowHandle window, PlatDC dc) {
    PlatGdiObj brush = AskColours(window, dc, WM_CTLCOLORSTATIC, 0, kFace, LTGRAY_BRUSH);
    PlatRect rect = ClientRect(window);
    Plat_FillRect(dc, rect, brush);
    if (!Plat_IsWindowEnabled(window)) Plat_SetTextColor(dc, kShadow);
    // The low two style bits pick the alignment. SS_CENTER centres and SS_RIGHT right-aligns; any
    // other value draws the text from the left, word-wrapped.
    const uint32_t style = Plat_GetWindowStyle(window) & 3;
    const uint32_t format = DT_WORDBREAK | DT_EXPANDTABS | (style == SS_CENTER ? DT_CENTER : style == SS_RIGHT ? DT_RIGHT : 0);
    const std::string text = Plat_GetWindowText(window);
    Plat_DrawText(dc, text.c_str(), -1, &rect, format);
}

bool IsRadio(WindowHandle window) {
    const Control* c = ControlOf(window);
    // A button's type lives in the low four style bits.
    const uint32_t style = Plat_GetWindowStyle(window) & 0xF;
    return c && c->kind == PlatControlKind::Button && (style == BS_RADIOBUTTON || style == BS_AUTORADIOBUTTON);
}

// The radio mark: a sunken ring of 12 x 12 pixels (lit from the top left), white inside, with a
// dot when checked; a disabled one shows its face colour inside and a grey dot.
void PaintRadioMark(PlatDC dc, int left, int top, bool checked, bool enabled) {
    constexpr int kSize = 12;
    // For a 12-pixel box the centre is 5.5, between pixels. Each pixel is classed by its squared
    // distance d2 from that point.
    constexpr double kCentre = (kSize - 1) / 2.0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double dx = x - kCentre, dy = y - kCentre;
            const double d2 = dx * dx + dy * dy;
            const bool upperLeft = dx + dy < 0;
            PlatColour colour;
            // Rings by squared distance: beyond 6 px nothing is drawn, 5 to 6 px is the outer
            // bevel, 4 to 5 px the inner one, and under 2.1 px the dot when checked. For example,
            // pixel (0,5) has dx -5.5, dy -0.5 and d2 30.5, and lies upper left, so it takes the
            // shadow colour.
            if (d2 > 36.0) continue;
            if (d2 > 25.0) colour = upperLeft ? kShadow : kHighlight;
            else if (d2 > 16.0) colour = upperLeft ? 0 : kFace;
            else if (checked && d2 < 4.41) colour = enabled ? 0 : kShadow;
            else colour = enabled ? kHighlight : kFace;
            Plat_SetPixel(dc, left + x, top + y, colour);
        }
}

void PaintRadio(WindowHandle window, PlatDC dc, const Control& c) {
    PlatGdiObj brush = AskColours(window, dc, WM_CTLCOLORSTATIC, 0, kFace, LTGRAY_BRUSH);
    PlatRect rect = ClientRect(window);
    Plat_FillRect(dc, rect, brush);
    const bool enabled = Plat_IsWindowEnabled(window);
    // The mark sits at the left edge, centred vertically (12 px tall), and the caption starts 16
    // px in.
    PaintRadioMark(dc, rect.left, (rect.top + rect.bottom - 12) / 2, c.checked, enabled);
    if (!enabled) Plat_SetTextColor(dc, kShadow);
    PlatRect text{rect.left + 16, rect.top, rect.right, rect.bottom};
    const std::string caption = Plat_GetWindowText(window);
    Plat_DrawText(dc, caption.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER);
    if (Plat_GetFocus() != window) return;
    // The focus: a frame round the caption.
    PlatRect bound = text;
    // DT_CALCRECT only measures into bound, so the focus frame fits the caption. It is then
    // centred vertically with a pixel of margin each way, and clipped at the control's right edge.
    Plat_DrawText(dc, caption.c_str(), -1, &bound, DT_SINGLELINE | DT_VCENTER | DT_CALCRECT);
    const int height = bound.bottom - bound.top;
    bound.top = (rect.top + rect.bottom - height) / 2 - 1;
    bound.bottom = bound.top + height + 2;
    PlatGdiObj oldBrush = Plat_SelectObject(dc, Plat_GetStockObject(NULL_BRUSH));
    PlatGdiObj oldPen = Plat_SelectObject(dc, Plat_GetStockObject(BLACK_PEN));
    Plat_Rectangle(dc, bound.left - 1, bound.top, std::min(bound.right + 1, rect.right), bound.bottom);
    Plat_SelectObject(dc, oldBrush);
    Plat_SelectObject(dc, oldPen);
}

void PaintButton(WindowHandle window, PlatDC dc) {
    Control& c = *ControlOf(window);
    // Radio buttons paint their own way; every other style is painted below as a push, default or
    // owner-drawn button.
    if (IsRadio(window)) return PaintRadio(window, dc, c);
    const uint32_t style = Plat_GetWindowStyle(window) & 0xF;
    PlatRect rect = ClientRect(window);
    const bool focused = Plat_GetFocus() == window;
    // Owner-drawn: the dialog paints the whole button from WM_DRAWITEM. The item record lives on
    // this stack only while the send runs.
    if (style == BS_OWNERDRAW) {
        PlatDrawItem item;
        item.ctlType = ODT_BUTTON;
        item.ctlId = uint32_t(Plat_GetWindowId(window));
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = (c.pressed ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) |
                         (Plat_IsWindowEnabled(window) ? 0 : ODS_DISABLED);
        item.item = window;
        item.dc = dc;
        item.rect = rect;
        Plat_SendMessage(Plat_GetParent(window), WM_DRAWITEM, item.ctlId, reinterpret_cast<LParam>(&item));
        return;
    }
    // The returned brush is dropped and push buttons fill light grey. The call still lets the
    // dialog set the DC's colours.
    AskColours(window, dc, WM_CTLCOLORBTN, 0, kFace, LTGRAY_BRUSH);
    Plat_FillRect(dc, rect, Plat_GetStockObject(LTGRAY_BRUSH));
    PlatRect inner = rect;
    // Default and focused buttons get a black outer frame, and the bevel moves one pixel in.
    if (style == BS_DEFPUSHBUTTON || focused) {
        PlatGdiObj oldBrush = Plat_SelectObject(dc, Plat_GetStockObject(NULL_BRUSH));
        PlatGdiObj oldPen = Plat_SelectObject(dc, Plat_GetStockObject(BLACK_PEN));
        Plat_Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
        Plat_SelectObject(dc, oldBrush);
        Plat_SelectObject(dc, oldPen);
        inner = PlatRect{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    }
    // Pressed turns the bevel sunken and shifts the caption 2 px down and right.
    if (c.pressed) Frame3D(dc, inner, kShadow, kHighlight);
    else Frame3D(dc, inner, kHighlight, kShadow);
    Plat_SetBkMode(dc, TRANSPARENT);
    Plat_SetTextColor(dc, Plat_IsWindowEnabled(window) ? 0 : kShadow);
    PlatRect text = inner;
    if (c.pressed) text.left += 2, text.top += 2;
    const std::string caption = Plat_GetWindowText(window);
    Plat_DrawText(dc, caption.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// A count past the end of the text is clamped to its length.
int TextWidth(PlatDC dc, const std::string& text, size_t count) {
    int width = 0;
    Plat_GetTextExtent(dc, text.c_str(), int(std::min(count, text.size())), &width, nullptr);
    return width;
}

bool IsMultiLine(WindowHandle window) { return (Plat_GetWindowStyle(window) & ES_MULTILINE) != 0; }
bool IsReadOnly(WindowHandle window) { return (Plat_GetWindowStyle(window) & ES_READONLY) != 0; }

// The edit's text area: inside its border, one pixel left for the caret.
PlatRect EditInner(WindowHandle window) {
    PlatRect inner = ClientRect(window);
    if (Plat_GetWindowStyle(window) & WS_BORDER) inner = PlatRect{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
    inner.left += 1;
    return inner;
}

// One wrapped line of a multi-line edit: where it starts and how many characters it shows (its
// line break not counted).
struct EditLine {
    size_t start = 0;
    size_t length = 0;
};

// The wrapped lines of the text at the edit's width, and the height of one; measured with the
// edit's font. A line too long for the width breaks after its last blank that fits, else
// before the character that does not fit (at least one character a line). A text that ends
// with a line break has an empty last line, where the caret at the end stands.
std::vector<EditLine> EditLayout(WindowHandle window, const std::string& text, int* lineHeight) {
    // The width of every byte value is measured once per layout, so wrapping works byte by byte
    // with a table lookup.
    PlatDC dc = Plat_GetDC(window);
    if (PlatGdiObj font = FontFor(window)) Plat_SelectObject(dc, font);
    int widths[256];
    for (int ch = 0; ch < 256; ++ch) {
        const char one = char(ch);
        widths[ch] = 0;
        Plat_GetTextExtent(dc, &one, 1, &widths[ch], nullptr);
    }
    int height = 0;
    // An empty extent yields the font's line height; it is at least 1, so later divisions by it
    // are safe.
    Plat_GetTextExtent(dc, "", 0, nullptr, &height);
    Plat_ReleaseDC(window, dc);
    if (lineHeight) *lineHeight = std::max(1, height);
    const PlatRect inner = EditInner(window);
    // The wrap width is the inner width less a pixel, and at least 1.
    const int width = std::max(1, inner.right - inner.left - 1);
    // Without ES_AUTOHSCROLL the lines wrap; with it, each hard line stays one line however long.
    const bool wrap = !(Plat_GetWindowStyle(window) & ES_AUTOHSCROLL);
    std::vector<EditLine> lines;
    size_t at = 0;
    for (;;) {
        const size_t newline = text.find('\n', at);
        const size_t hardEnd = newline == std::string::npos ? text.size() : newline;
        // A CR just before the LF is left out of the line's length; a CR at the very end of the
        // text, with no LF after it, is kept.
        const size_t end = hardEnd > at && text[hardEnd - 1] == '\r' && newline != std::string::npos ? hardEnd - 1 : hardEnd;
        size_t start = at;
        while (true) {
            if (!wrap) {
                lines.push_back({start, end - start});
                break;
            }
            int x = 0;
            size_t i = start, blank = std::string::npos;
            while (i < end) {
                const int w = widths[static_cast<unsigned char>(text[i])];
                // The i > start test keeps at least one character on every line, even one wider
                // than the box.
                if (x + w > width && i > start) break;
                x += w;
                if (text[i] == ' ') blank = i;
                ++i;
            }
            if (i >= end) {
                lines.push_back({start, end - start});
                break;
            }
            // Worked case: width 30, text "ab cd", 10 px per character. 'a', 'b' and the blank fit
            // (x 30); 'c' would make 40, so the line breaks. The blank at 2 gives a cut at 3, so
            // the lines are "ab " and "cd", the blank staying at the end of the first.
            const size_t cut = blank != std::string::npos ? blank + 1 : i;
            lines.push_back({start, cut - start});
            start = cut;
        }
        // An empty text, or one ending in a line break, gets a final empty line from the last
        // pass.
        if (newline == std::string::npos) break;
        at = newline + 1;
    }
    return lines;
}

// The wrapped line the position stands on (the later one where a wrap puts it at both).
int EditLineOf(const std::vector<EditLine>& lines, size_t position) {
    int found = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].start <= position) found = int(i);
    return found;
}

int EditRows(WindowHandle window, int lineHeight) {
    const PlatRect inner = EditInner(window);
    // At least one row, even for a box shorter than a line.
    return std::max(1, (inner.bottom - inner.top) / std::max(1, lineHeight));
}

void EditScrollTo(WindowHandle window, Control& c, int line, int lineCount) {
    // Clamps into 0 .. lineCount - 1 and repaints only if the top line actually changes.
    const int clamped = std::clamp(line, 0, std::max(0, lineCount - 1));
    if (clamped != c.firstLine) MarkInvalid(window, true);
    c.firstLine = clamped;
}

// Scrolls a multi-line edit so that the caret's line shows.
void EditScrollCaret(WindowHandle window, Control& c) {
    int lineHeight = 1;
    const std::vector<EditLine> lines = EditLayout(window, Plat_GetWindowText(window), &lineHeight);
    const int line = EditLineOf(lines, c.caret);
    const int rows = EditRows(window, lineHeight);
    int first = c.firstLine;
    if (line < first) first = line;
    if (line >= first + rows) first = line - rows + 1;
    EditScrollTo(window, c, first, int(lines.size()));
}

void PaintMultiLineEdit(WindowHandle window, PlatDC dc, Control& c, const PlatRect& inner) {
    const std::string text = Plat_GetWindowText(window);
    int lineHeight = 1;
    const std::vector<EditLine> lines = EditLayout(window, text, &lineHeight);
    // The stored top is clamped here too, because the text may have shrunk since it was set.
    c.firstLine = std::clamp(c.firstLine, 0, std::max(0, int(lines.size()) - 1));
    const int rows = EditRows(window, lineHeight);
    const int caretLine = EditLineOf(lines, c.caret);
    // row <= rows draws one more, partial row at the bottom; DT_NOCLIP leaves the cutting to the
    // DC's clip set in PaintEdit.
    for (int row = 0; row <= rows && c.firstLine + row < int(lines.size()); ++row) {
        const EditLine& line = lines[size_t(c.firstLine + row)];
        PlatRect place{inner.left, inner.top + row * lineHeight, inner.right, inner.top + (row + 1) * lineHeight};
        Plat_DrawText(dc, text.c_str() + line.start, int(line.length), &place, DT_SINGLELINE | DT_NOCLIP);
    }
    // The caret is drawn only for a focused, writable edit whose caret line is on one of the full
    // rows.
    if (Plat_GetFocus() == window && !IsReadOnly(window) && caretLine >= c.firstLine && caretLine < c.firstLine + rows) {
        const EditLine& line = lines[size_t(caretLine)];
        // The caret's x is the width of the line's text before the caret.
        const std::string part = text.substr(line.start, c.caret - line.start);
        const int x = inner.left + TextWidth(dc, part, part.size());
        const int y = inner.top + (caretLine - c.firstLine) * lineHeight;
        PlatGdiObj pen = Plat_CreatePen(PS_SOLID, 1, Plat_GetTextColor(dc));
        PlatGdiObj old = Plat_SelectObject(dc, pen);
        Plat_MoveTo(dc, x, y);
        Plat_LineTo(dc, x, y + lineHeight);
        Plat_SelectObject(dc, old);
        Plat_DeleteObject(pen);
    }
}

void PaintEdit(WindowHandle window, PlatDC dc) {
    Control& c = *ControlOf(window);
    // Edits default to black on white, with the white stock brush.
    PlatGdiObj brush = AskColours(window, dc, WM_CTLCOLOREDIT, 0, 0xFFFFFF, WHITE_BRUSH);
    if (!Plat_IsWindowEnabled(window)) Plat_SetTextColor(dc, kShadow);
    PlatRect rect = ClientRect(window);
    Plat_FillRect(dc, rect, brush);
    PlatRect inner = rect;
    if (Plat_GetWindowStyle(window) & WS_BORDER) {
        PlatGdiObj oldBrush = Plat_SelectObject(dc, Plat_GetStockObject(NULL_BRUSH));
        PlatGdiObj oldPen = Plat_SelectObject(dc, Plat_GetStockObject(BLACK_PEN));
        Plat_Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
        Plat_SelectObject(dc, oldBrush);
        Plat_SelectObject(dc, oldPen);
        inner = PlatRect{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    }
    inner.left += 1;  // room for the caret at the start
    // The clip keeps the text inside the border, reaching one pixel left of inner so that a caret
    // at the start still shows.
    Plat_IntersectClipRect(dc, inner.left - 1, inner.top, inner.right, inner.bottom);
    if (IsMultiLine(window)) return PaintMultiLineEdit(window, dc, c, inner);
    std::string text = Plat_GetWindowText(window);
    // Password fields measure and draw asterisks, so the caret and scroll follow the asterisks'
    // widths.
    if (Plat_GetWindowStyle(window) & ES_PASSWORD) text.assign(text.size(), '*');
    // Keep the caret in view while the field is typed in; a field without the focus shows its
    // start (a text a little wider than its box lost its first letter to the caret at its end).
    const int caretX = TextWidth(dc, text, c.caret);
    const int width = inner.right - inner.left - 1;
    if (Plat_GetFocus() != window) c.scroll = 0;
    // For example, width 50, caret at 70 px and scroll 0: scroll becomes 20, putting the caret at
    // the right edge.
    if (caretX - c.scroll > width && Plat_GetFocus() == window) c.scroll = caretX - width;
    if (caretX < c.scroll) c.scroll = caretX;
    if (c.scroll < 0) c.scroll = 0;
    int lineHeight = 0;
    Plat_GetTextExtent(dc, "", 0, nullptr, &lineHeight);
    // The rectangle is shifted left by the scroll and made far wider than the box, so the drawn
    // text is cut only by the clip, never by the rectangle.
    PlatRect line{inner.left - c.scroll, inner.top, inner.right + 100000, inner.bottom};
    Plat_DrawText(dc, text.c_str(), -1, &line, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
    if (Plat_GetFocus() == window) {
        PlatGdiObj pen = Plat_CreatePen(PS_SOLID, 1, Plat_GetTextColor(dc));
        PlatGdiObj old = Plat_SelectObject(dc, pen);
        const int x = inner.left + caretX - c.scroll;
        // The caret is a line tall, centred vertically like the DT_VCENTER text.
        const int y = (inner.top + inner.bottom - lineHeight) / 2;
        Plat_MoveTo(dc, x, y);
        Plat_LineTo(dc, x, y + lineHeight);
        Plat_SelectObject(dc, old);
        Plat_DeleteObject(pen);
    }
}

int VisibleRows(WindowHandle window, const Control& c) {
    // Rows that fit whole in the client height, at least 1. For example, 70 px at 16 px rows gives
    // 4.
    return std::max(1, (ClientRect(window).bottom) / std::max(1, c.itemHeight));
}

void PaintListBox(WindowHandle window, PlatDC dc) {
    Control& c = *ControlOf(window);
    PlatGdiObj brush = AskColours(window, dc, WM_CTLCOLORLISTBOX, 0, 0xFFFFFF, WHITE_BRUSH);
    // The colours left by the dialog's answer are kept, so unselected rows can restore them after
    // a selected row changes them.
    const PlatColour text = Plat_GetTextColor(dc), back = Plat_GetBkColor(dc);
    PlatRect rect = ClientRect(window);
    Plat_FillRect(dc, rect, brush);
    // Owner-drawn rows go to the dialog as WM_DRAWITEM with the item's data; the list draws
    // nothing itself for them.
    const bool ownerDraw = (Plat_GetWindowStyle(window) & LBS_OWNERDRAWFIXED) != 0;
    const bool focused = Plat_GetFocus() == window;
    const int rows = VisibleRows(window, c);
    for (int row = 0; row < rows; ++row) {
        const int index = c.top + row;
        if (index >= int(c.items.size())) break;
        // Row rectangles count from the client top; the rows scrolled off are already skipped
        // through c.top.
        PlatRect item{0, row * c.itemHeight, rect.right, (row + 1) * c.itemHeight};
        const bool selected = index == c.selection;
        if (ownerDraw) {
            PlatDrawItem draw;
            draw.ctlType = ODT_LISTBOX;
            draw.ctlId = uint32_t(Plat_GetWindowId(window));
            draw.itemId = index;
            draw.itemAction = ODA_DRAWENTIRE;
            // The focus state appears only on the selected row, and only while the list holds the
            // focus.
            draw.itemState = (selected ? ODS_SELECTED : 0) | (selected && focused ? ODS_FOCUS : 0) |
                             (Plat_IsWindowEnabled(window) ? 0 : ODS_DISABLED);
            draw.item = window;
            draw.dc = dc;
            draw.rect = item;
            draw.itemData = c.items[size_t(index)].data;
            Plat_SendMessage(Plat_GetParent(window), WM_DRAWITEM, draw.ctlId, reinterpret_cast<LParam>(&draw));
            continue;
        }
        if (selected) {
            PlatGdiObj fill = Plat_CreateSolidBrush(kSelection);
            Plat_FillRect(dc, item, fill);
            Plat_DeleteObject(fill);
            Plat_SetTextColor(dc, 0xFFFFFF);
            Plat_SetBkColor(dc, kSelection);
        } else {
            Plat_SetTextColor(dc, text);
            Plat_SetBkColor(dc, back);
        }
        PlatRect label = item;
        label.left += 2;
        Plat_DrawText(dc, c.items[size_t(index)].text.c_str(), -1, &label, DT_SINGLELINE | DT_VCENTER);
    }
}

// Paints through the control's own DC with its font selected, then hands over to the painter for
// its kind.
void PaintControl(WindowHandle window) {
    Control* c = ControlOf(window);
    if (!c) return;
    PlatDC dc = Plat_GetDC(window);
    if (PlatGdiObj font = FontFor(window)) Plat_SelectObject(dc, font);
    switch (c->kind) {
        case PlatControlKind::Static: PaintStatic(window, dc); break;
        case PlatControlKind::Button: PaintButton(window, dc); break;
        case PlatControlKind::Edit: PaintEdit(window, dc); break;
        case PlatControlKind::ListBox: PaintListBox(window, dc); break;
    }
    Plat_ReleaseDC(window, dc);
}

// ---- control behaviour ----------------------------------------------------------------------

void SetSelection(WindowHandle window, Control& c, int index, bool notify) {
    // -1 clears the selection, and any other out-of-range index is ignored. The list scrolls as
    // little as needed to show a new selection. LBN_SELCHANGE goes out only for a real change,
    // when the caller asks for notice and LBS_NOTIFY is set.
    if (index < -1 || index >= int(c.items.size())) return;
    const bool changed = c.selection != index;
    c.selection = index;
    if (index >= 0) {
        const int rows = VisibleRows(window, c);
        if (index < c.top) c.top = index;
        if (index >= c.top + rows) c.top = index - rows + 1;
    }
    MarkInvalid(window, true);
    if (changed && notify && (Plat_GetWindowStyle(window) & LBS_NOTIFY)) Notify(window, LBN_SELCHANGE);
}

void ClampTop(WindowHandle window, Control& c) {
    const int rows = VisibleRows(window, c);
    // Keeps the last page full. For example, with 10 items and 4 rows, top is at most 6; fewer
    // items than rows force top to 0.
    c.top = std::clamp(c.top, 0, std::max(0, int(c.items.size()) - rows));
}

LResult ListBoxMessage(WindowHandle window, Control& c, uint32_t message, WParam wParam, LParam lParam) {
    const int count = int(c.items.size());
    // wParam is read as a signed index, so -1 stays -1.
    const int index = int(static_cast<int64_t>(wParam));
    switch (message) {
        case LB_ADDSTRING:
        case LB_INSERTSTRING: {
            const char* text = reinterpret_cast<const char*>(lParam);
            ListItem item{text ? text : "", 0};
            int at = count;
            // LB_INSERTSTRING with a negative index appends like LB_ADDSTRING. An index equal to
            // the count appends, and a larger one is an error.
            if (message == LB_INSERTSTRING && index >= 0) {
                if (index > count) return LB_ERR;
                at = index;
            }
            c.items.insert(c.items.begin() + at, item);
            // A selection at or after the insert point moves down with its item.
            if (c.selection >= at) ++c.selection;
            MarkInvalid(window, true);
            // Returns the new item's index.
            return at;
        }
        case LB_DELETESTRING:
            if (index < 0 || index >= count) return LB_ERR;
            c.items.erase(c.items.begin() + index);
            // Deleting the selected item clears the selection; a selection after it moves up one.
            if (c.selection == index) c.selection = -1;
            else if (c.selection > index) --c.selection;
            ClampTop(window, c);
            MarkInvalid(window, true);
            // Returns how many items remain.
            return count - 1;
        case LB_RESETCONTENT:
            c.items.clear();
            c.selection = -1;
            c.top = 0;
            MarkInvalid(window, true);
            return 0;
        case LB_SETCURSEL:
            // An out-of-range index clears the selection and returns LB_ERR. Index -1 clears it
            // and returns -1. Neither sends a notice.
            if (index < -1 || index >= count) {
                SetSelection(window, c, -1, false);
                return LB_ERR;
            }
            SetSelection(window, c, index, false);
            return index;
        case LB_GETCURSEL: return c.selection;
        case LB_GETCOUNT: return count;
        case LB_GETTEXT: {
            if (index < 0 || index >= count || !lParam) return LB_ERR;
            const std::string& text = c.items[size_t(index)].text;
            // Copies the text and its terminating zero into the caller's buffer; the return is the
            // length without the zero.
            std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
            return LResult(text.size());
        }
        case LB_GETTEXTLEN:
            if (index < 0 || index >= count) return LB_ERR;
            return LResult(c.items[size_t(index)].text.size());
        case LB_GETITEMDATA:
            if (index < 0 || index >= count) return LB_ERR;
            return c.items[size_t(index)].data;
        case LB_SETITEMDATA:
            if (index < 0 || index >= count) return LB_ERR;
            c.items[size_t(index)].data = static_cast<intptr_t>(lParam);
            return 1;
        case LB_GETTOPINDEX: return c.top;
        case LB_SETTOPINDEX:
            // An empty list accepts any non-negative top, and ClampTop then brings it to 0.
            if (index < 0 || (index >= count && count > 0)) return LB_ERR;
            c.top = index;
            ClampTop(window, c);
            MarkInvalid(window, true);
            return 0;
        case LB_SETITEMHEIGHT:
            // Heights 1 to 255 are accepted.
            if (lParam <= 0 || lParam > 255) return LB_ERR;
            c.itemHeight = int(lParam);
            ClampTop(window, c);
            MarkInvalid(window, true);
            return 0;
        case LB_GETITEMHEIGHT: return c.itemHeight;
        case LB_FINDSTRINGEXACT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            if (!text) return LB_ERR;
            for (int i = 0; i < count; ++i) {
                const std::string& item = c.items[size_t(i)].text;
                // Exact match with case ignored byte by byte through std::tolower; the first
                // matching index is returned.
                if (item.size() == std::strlen(text) &&
                    std::equal(item.begin(), item.end(), text, [](char a, char b) {
                        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                    }))
                    return i;
            }
            return LB_ERR;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            Plat_SetFocus(window);
            // The row comes from y, the signed high word of lParam in client pixels: top plus y
            // divided by the item height.
            const int y = int(int16_t((lParam >> 16) & 0xFFFF));
            const int hit = c.top + y / std::max(1, c.itemHeight);
            // Clicks below the last item select nothing, but the list has still taken the focus.
            if (y >= 0 && hit < count) {
                SetSelection(window, c, hit, true);
                if (message == WM_LBUTTONDBLCLK && (Plat_GetWindowStyle(window) & LBS_NOTIFY)) Notify(window, LBN_DBLCLK);
            }
            return 0;
        }
        case WM_CHAR:
            // A list finds no row by typing: what is typed goes to its dialog, which may give it
            // to a field (the in-game dialog's chat line).
            Plat_SendMessage(Plat_GetParent(window), WM_CHAR, wParam, lParam);
            return 0;
        case WM_MOUSEWHEEL: {
            // Each wheel step of 120 scrolls 3 rows, and a positive delta moves top back. For
            // example, 240 moves it back 6, while a delta under 120 does nothing.
            const int delta = int(int16_t((wParam >> 16) & 0xFFFF));
            c.top -= (delta / 120) * 3;
            ClampTop(window, c);
            MarkInvalid(window, true);
            return 0;
        }
        case WM_KEYDOWN: {
            // With no selection, Up, Down, Home and Page Up all land on item 0, and Page Down
            // lands on item rows.
            if (count == 0) return 0;
            const int rows = VisibleRows(window, c);
            int next = c.selection;
            switch (int(wParam)) {
                case VK_UP: next = std::max(0, c.selection - 1); break;
                case VK_DOWN: next = std::min(count - 1, c.selection + 1); break;
                case VK_HOME: next = 0; break;
                case VK_END: next = count - 1; break;
                case VK_PRIOR: next = std::max(0, c.selection - rows); break;
                case VK_NEXT: next = std::min(count - 1, std::max(0, c.selection) + rows); break;
                default: return 0;
            }
            SetSelection(window, c, next, true);
            return 0;
        }
        // -2 tells ControlProc the message is not one for this kind.
        default: return -2;  // not a list box message
    }
}

void EditChanged(WindowHandle window) {
    MarkInvalid(window, true);
    Notify(window, EN_CHANGE);
}

// After a change made by typing or by the program: a multi-line edit shows the caret.
void EditFollowCaret(WindowHandle window, Control& c) {
    if (IsMultiLine(window)) EditScrollCaret(window, c);
}

// Moves the caret of a multi-line edit by whole wrapped lines, keeping its column where the
// line is long enough.
void EditCaretLines(WindowHandle window, Control& c, int delta) {
    int lineHeight = 1;
    const std::vector<EditLine> lines = EditLayout(window, Plat_GetWindowText(window), &lineHeight);
    const int from = EditLineOf(lines, c.caret);
    const int to = std::clamp(from + delta, 0, int(lines.size()) - 1);
    const size_t column = c.caret - lines[size_t(from)].start;
    c.caret = lines[size_t(to)].start + std::min(column, lines[size_t(to)].length);
    c.anchor = c.caret;
}

LResult EditMessage(WindowHandle window, Control& c, uint32_t message, WParam wParam, LParam lParam) {
    // The text lives in the window caption. Caret and anchor are clamped to its length before any
    // message uses them.
    std::string text = Plat_GetWindowText(window);
    const bool multi = IsMultiLine(window);
    const bool readOnly = IsReadOnly(window);
    c.caret = std::min(c.caret, text.size());
    c.anchor = std::min(c.anchor, text.size());
    switch (message) {
        case WM_CHAR: {
            // A text that cannot be typed into hands what is typed to its dialog (as a list
            // does), which may give it to a field that can.
            if (readOnly) {
                Plat_SendMessage(Plat_GetParent(window), WM_CHAR, wParam, lParam);
                return 0;
            }
            const int ch = int(wParam & 0xFF);
            if (ch == VK_BACK) {
                if (c.anchor != c.caret) {
                    const size_t from = std::min(c.anchor, c.caret);
                    text.erase(from, std::max(c.anchor, c.caret) - from);
                    c.caret = c.anchor = from;
                    Plat_SetWindowCaption(window, text.c_str());
                    EditChanged(window);
                } else if (c.caret > 0) {
                    // A line break goes as a whole.
                    const size_t count = c.caret >= 2 && text[c.caret - 1] == '\n' && text[c.caret - 2] == '\r' ? 2 : 1;
                    text.erase(c.caret - count, count);
                    c.caret -= count;
                    c.anchor = c.caret;
                    Plat_SetWindowCaption(window, text.c_str());
                    EditChanged(window);
                }
                EditFollowCaret(window, c);
                return 0;
            }
            if (ch < 32 || ch == 127) return 0;  // Enter, Escape, Tab: the dialog's to act on
            // A typed character replaces the selection (a field shown selected is typed over).
            const bool erased = c.anchor != c.caret;
            if (erased) {
                const size_t from = std::min(c.anchor, c.caret);
                text.erase(from, std::max(c.anchor, c.caret) - from);
                c.caret = c.anchor = from;
            }
            // At the limit the typed character is dropped with EN_MAXTEXT, but a selection it
            // erased still counts as a change.
            if (text.size() >= c.limit) {
                if (erased) {
                    Plat_SetWindowCaption(window, text.c_str());
                    EditChanged(window);
                }
                Notify(window, EN_MAXTEXT);
                return 0;
            }
            text.insert(c.caret, 1, char(ch));
            ++c.caret;
            c.anchor = c.caret;
            Plat_SetWindowCaption(window, text.c_str());
            EditChanged(window);
            EditFollowCaret(window, c);
            return 0;
        }
        case WM_KEYDOWN:
            switch (int(wParam)) {
                // Arrow, Home and End keys move the caret and collapse any selection; no key here
                // extends a selection.
                case VK_LEFT: if (c.caret > 0) --c.caret; break;
                case VK_RIGHT: if (c.caret < text.size()) ++c.caret; break;
                case VK_HOME: c.caret = 0; break;
                case VK_END: c.caret = text.size(); break;
                case VK_UP:
                case VK_DOWN:
                    if (!multi) return 0;
                    EditCaretLines(window, c, int(wParam) == VK_UP ? -1 : 1);
                    break;
                case VK_DELETE:
                    // Delete removes one byte after the caret, so a CR LF pair takes two presses.
                    if (!readOnly && c.caret < text.size()) {
                        text.erase(c.caret, 1);
                        Plat_SetWindowCaption(window, text.c_str());
                        EditChanged(window);
                    }
                    c.anchor = c.caret;
                    return 0;
                default: return 0;
            }
            c.anchor = c.caret;
            EditFollowCaret(window, c);
            MarkInvalid(window, true);
            return 0;
        case WM_LBUTTONDOWN: Plat_SetFocus(window); return 0;
        case WM_MOUSEWHEEL: {
            if (!multi) return 0;
            int lineHeight = 1;
            const int count = int(EditLayout(window, text, &lineHeight).size());
            // The same wheel step as the list: 3 lines per 120.
            EditScrollTo(window, c, c.firstLine - (int(int16_t((wParam >> 16) & 0xFFFF)) / 120) * 3, count);
            return 0;
        }
        case EM_LIMITTEXT:
            // 0 lifts the limit to 0x7FFFFFFE.
            c.limit = wParam == 0 ? size_t(0x7FFFFFFE) : size_t(wParam);
            return 0;
        case EM_SETSEL: {
            const int64_t anchor = static_cast<int64_t>(wParam), end = static_cast<int64_t>(lParam);
            // A negative or too-large end puts the caret at the end of the text, and a negative
            // anchor collapses onto the caret. EM_SETSEL with 0 and -1 therefore selects
            // everything, with the caret at the end.
            c.caret = end < 0 || size_t(end) > text.size() ? text.size() : size_t(end);
            c.anchor = anchor < 0 ? c.caret : std::min(size_t(anchor), text.size());
            MarkInvalid(window, true);
            return 0;
        }
        case EM_GETSEL: {
            const size_t from = std::min(c.anchor, c.caret), to = std::max(c.anchor, c.caret);
            if (wParam) *reinterpret_cast<uint32_t*>(wParam) = uint32_t(from);
            if (lParam) *reinterpret_cast<uint32_t*>(lParam) = uint32_t(to);
            // The return packs start and end as 16-bit halves clamped at 0xFFFF; the pointers
            // receive the full values.
            return LResult(std::min<size_t>(from, 0xFFFF)) | (LResult(std::min<size_t>(to, 0xFFFF)) << 16);
        }
        case EM_REPLACESEL: {
            const char* with = reinterpret_cast<const char*>(lParam);
            std::string insert = with ? with : "";
            const size_t from = std::min(c.anchor, c.caret), to = std::max(c.anchor, c.caret);
            text.erase(from, to - from);
            // The inserted text is cut so the total stays within the limit. For example, with
            // limit 10, 8 bytes left after erasing and 5 to insert, only 2 go in.
            if (text.size() + insert.size() > c.limit) insert.resize(c.limit > text.size() ? c.limit - text.size() : 0);
            text.insert(from, insert);
            c.caret = c.anchor = from + insert.size();
            Plat_SetWindowCaption(window, text.c_str());
            EditChanged(window);
            EditFollowCaret(window, c);
            return 1;
        }
        case EM_SCROLLCARET:
            EditFollowCaret(window, c);
            return 1;
        case EM_SCROLL:
        case EM_LINESCROLL: {
            if (!multi) return 0;
            int lineHeight = 1;
            const int count = int(EditLayout(window, text, &lineHeight).size());
            int delta = 0;
            if (message == EM_LINESCROLL) delta = int(static_cast<int64_t>(lParam));
            else if (wParam == SB_LINEUP) delta = -1;
            else if (wParam == SB_LINEDOWN) delta = 1;
            else return 0;
            const int before = c.firstLine;
            EditScrollTo(window, c, c.firstLine + delta, count);
            // EM_SCROLL reports success in bit 31, with the number of lines actually moved in the
            // low bits.
            return message == EM_SCROLL ? LResult(1) << 31 | LResult(std::abs(c.firstLine - before)) : 1;
        }
        case EM_GETFIRSTVISIBLELINE: return multi ? c.firstLine : 0;
        case EM_GETLINECOUNT: {
            if (!multi) return 1;
            int lineHeight = 1;
            return LResult(EditLayout(window, text, &lineHeight).size());
        }
        case WM_SETFOCUS: MarkInvalid(window, true); Notify(window, EN_SETFOCUS); return 0;
        case WM_KILLFOCUS: MarkInvalid(window, true); Notify(window, EN_KILLFOCUS); return 0;
        default: return -2;
    }
}

void SetCheck(WindowHandle window, Control& c, bool checked) {
    if (c.checked == checked) return;
    c.checked = checked;
    MarkInvalid(window, true);
}

// The radio buttons of the window's group: its run of neighbouring radio buttons in the dialog,
// cut before any that starts a group of its own.
std::vector<WindowHandle> RadioGroup(WindowHandle window) {
    const std::vector<WindowHandle> siblings = Plat_GetChildren(Plat_GetParent(window));
    const auto at = std::find(siblings.begin(), siblings.end(), window);
    if (at == siblings.end()) return {window};
    auto first = at, last = at + 1;
    while (first != siblings.begin() && !(Plat_GetWindowStyle(*first) & WS_GROUP) && IsRadio(*(first - 1))) --first;
    while (last != siblings.end() && IsRadio(*last) && !(Plat_GetWindowStyle(*last) & WS_GROUP)) ++last;
    return std::vector<WindowHandle>(first, last);
}

// A click that ends on the button: an automatic radio button takes the check from its group.
void Clicked(WindowHandle window) {
    // Only automatic radio buttons change their check on a click: the clicked one is checked and
    // the rest of its group cleared. BN_CLICKED goes out for every button.
    if (IsRadio(window) && (Plat_GetWindowStyle(window) & 0xF) == BS_AUTORADIOBUTTON)
        for (WindowHandle other : RadioGroup(window))
            if (Control* o = ControlOf(other)) SetCheck(other, *o, other == window);
    Notify(window, BN_CLICKED);
}

LResult ButtonMessage(WindowHandle window, Control& c, uint32_t message, WParam wParam, LParam lParam) {
    const PlatRect rect = ClientRect(window);
    // Pointer coordinates are the signed low and high words of lParam, in client pixels.
    const int x = int(int16_t(lParam & 0xFFFF)), y = int(int16_t((lParam >> 16) & 0xFFFF));
    const bool inside = x >= 0 && y >= 0 && x < rect.right && y < rect.bottom;
    switch (message) {
        case BM_GETCHECK: return c.checked ? BST_CHECKED : BST_UNCHECKED;
        // Any state other than BST_CHECKED unchecks.
        case BM_SETCHECK: SetCheck(window, c, wParam == BST_CHECKED); return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // A press gives the focus to radio buttons but not to push buttons.
            if (IsRadio(window)) Plat_SetFocus(window);
            c.tracking = true;
            c.pressed = true;
            MarkInvalid(window, true);
            return 0;
        case WM_MOUSEMOVE:
            if (c.tracking && c.pressed != inside) {
                c.pressed = inside;
                MarkInvalid(window, true);
            }
            return 0;
        case WM_LBUTTONUP:
            if (!c.tracking) return 0;
            c.tracking = false;
            c.pressed = false;
            MarkInvalid(window, true);
            // A click counts only when the release lands inside; releasing outside cancels it.
            if (inside) Clicked(window);
            return 0;
        default: return -2;
    }
}

LResult ControlProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    Control* c = ControlOf(window);
    // A window with no control record falls back to the default procedure.
    if (!c) return Plat_DefWindowProc(window, message, wParam, lParam);
    switch (message) {
        case WM_PAINT:
            PaintControl(window);
            // Painting clears the control's invalid mark.
            S().invalid.erase(window);
            return 0;
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            Plat_SetWindowCaption(window, text ? text : "");
            if (c->kind == PlatControlKind::Edit) {
                std::string t = Plat_GetWindowText(window);
                // An edit's text past its limit is cut off.
                if (t.size() > c->limit) Plat_SetWindowCaption(window, t.substr(0, c->limit).c_str());
                // A single line shows its end; a multi-line edit its start.
                c->caret = IsMultiLine(window) ? 0 : Plat_GetWindowText(window).size();
                c->anchor = c->caret;
                c->scroll = 0;
                c->firstLine = 0;
            }
            MarkInvalid(window, true);
            return 1;
        }
        case WM_GETTEXT: {
            char* out = reinterpret_cast<char*>(lParam);
            if (!out || wParam == 0) return 0;
            const std::string text = Plat_GetWindowText(window);
            // Copies at most wParam - 1 bytes, adds the terminator, and returns the count copied.
            const size_t n = std::min(text.size(), size_t(wParam) - 1);
            std::memcpy(out, text.data(), n);
            out[n] = 0;
            return LResult(n);
        }
        case WM_GETTEXTLENGTH: return LResult(Plat_GetWindowText(window).size());
        case WM_SETFONT:
            c->font = static_cast<PlatGdiObj>(wParam);
            // A nonzero lParam asks for a repaint.
            if (lParam) MarkInvalid(window, true);
            return 0;
        case WM_GETFONT: return c->font;
        case WM_DESTROY:
            S().controls.erase(window);
            return 0;
        default: break;
    }
    LResult handled = -2;
    if (c->kind == PlatControlKind::ListBox) handled = ListBoxMessage(window, *c, message, wParam, lParam);
    else if (c->kind == PlatControlKind::Edit) handled = EditMessage(window, *c, message, wParam, lParam);
    else if (c->kind == PlatControlKind::Button) handled = ButtonMessage(window, *c, message, wParam, lParam);
    if (handled != -2) return handled;
    // Statics and unhandled messages end here; focus changes still repaint, for the focus frame or
    // caret.
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) MarkInvalid(window, true);
    return 0;
}

// ---- the dialog's own procedure -----------------------------------------------------------------

LResult DialogWindowProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    Dialog* d = DialogOf(window);
    if (!d) return Plat_DefWindowProc(window, message, wParam, lParam);
    if (message == WM_CREATE) return 0;
    PlatDialogProc proc = d->proc;
    // The dialog's procedure sees each message first. A nonzero answer is returned as it is, and
    // WM_CTLCOLOR* answers are returned even when 0, so the askers fall back to their default
    // brushes.
    LResult answer = proc ? proc(window, message, wParam, lParam) : 0;
    if (message == WM_DESTROY) {
        // On WM_DESTROY the procedure has already seen the message; then the dialog's records and
        // any mouse capture it held are dropped.
        S().dialogs.erase(window);
        S().invalid.erase(window);
        S().looks.erase(window);
        if (S().mouseCapture == window) S().mouseCapture = 0;
        return 0;
    }
    if (answer || message == WM_CTLCOLORDLG || message == WM_CTLCOLOREDIT || message == WM_CTLCOLORSTATIC ||
        message == WM_CTLCOLORLISTBOX || message == WM_CTLCOLORBTN)
        return answer;
    switch (message) {
        case WM_PAINT: {
            PlatPaint paint;
            Plat_BeginPaint(window, &paint);
            // Begin and end paint the background through WM_ERASEBKGND and clear the invalid mark;
            // the controls paint themselves.
            Plat_EndPaint(window, &paint);
            return 0;
        }
        case WM_ERASEBKGND: {
            const PlatDC dc = static_cast<PlatDC>(wParam);
            Plat_SetBkColor(dc, kFace);
            Plat_SetTextColor(dc, 0);
            // The dialog may answer WM_CTLCOLORDLG with a brush; 0 means light grey.
            LResult brush = proc ? proc(window, WM_CTLCOLORDLG, dc, static_cast<LParam>(window)) : 0;
            Plat_FillRect(dc, ClientRect(window), brush ? static_cast<PlatGdiObj>(brush) : Plat_GetStockObject(LTGRAY_BRUSH));
            return 1;
        }
        case WM_CLOSE:
            // Closing the window acts as the dialog's Cancel command.
            Plat_SendMessage(window, WM_COMMAND, IDCANCEL, 0);
            return 0;
        default: return 0;
    }
}

// ---- painting of a top-level window's dialogs ----------------------------------------------------

bool SameRect(const PlatRect& a, const PlatRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A child shown, hidden, moved, enabled or disabled since it was last painted repaints, and a
// dialog's change repaints every dialog of its window (what lay beneath shows again).
void NoticeChanges(WindowHandle top) {
    bool dialogChanged = false;
    for (WindowHandle dialog : DialogsOf(top)) {
        std::vector<WindowHandle> windows{dialog};
        for (WindowHandle child : Plat_GetChildren(dialog)) windows.push_back(child);
        for (WindowHandle w : windows) {
            // A window seen for the first time counts as changed, so every new dialog and control
            // is painted once.
            Look now{Plat_IsWindowVisible(w), Plat_IsWindowEnabled(w), {}};
            Plat_GetChildPlacement(w, &now.rect);
            auto found = S().looks.find(w);
            const bool changed = found == S().looks.end() || found->second.visible != now.visible ||
                                 found->second.enabled != now.enabled || !SameRect(found->second.rect, now.rect);
            if (!changed) continue;
            S().looks[w] = now;
            if (w == dialog) dialogChanged = true;
            else MarkInvalid(dialog, true);  // the dialog repaints behind the control
        }
    }
    // A dialog shown, hidden, moved or enabled invalidates every dialog of the window, so what lay
    // under it shows again.
    if (dialogChanged)
        for (WindowHandle dialog : DialogsOf(top)) MarkInvalid(dialog, true);
}

// Dialogs paint bottom first. Whatever a lower dialog paints (a list that took a line) lands on
// the canvas over the dialogs above it, so each of those paints again over it: a popup stays above
// the lists of the screen beneath.
void PaintTop(WindowHandle top) {
    NoticeChanges(top);
    bool paintedBelow = false;
    for (WindowHandle dialog : DialogsOf(top)) {
        if (!Plat_IsWindowVisible(dialog)) continue;
        // Once a lower dialog has painted anything, every visible dialog above it repaints whole.
        if (paintedBelow) MarkInvalid(dialog, true);
        bool painted = false;
        if (S().invalid.count(dialog)) {
            Plat_SendMessage(dialog, WM_PAINT, 0, 0);
            S().invalid.erase(dialog);
            painted = true;
            // Repainting the dialog covered its children, so all of them are marked to paint again
            // in the loop below.
            for (WindowHandle child : Plat_GetChildren(dialog)) MarkInvalid(child, true);
        }
        for (WindowHandle child : Plat_GetChildren(dialog)) {
            if (!Plat_IsWindowVisible(child) || !S().invalid.count(child)) continue;
            Plat_SendMessage(child, WM_PAINT, 0, 0);
            S().invalid.erase(child);
            painted = true;
        }
        paintedBelow = paintedBelow || painted;
    }
}

std::vector<WindowHandle> TopsWithDialogs() {
    std::vector<WindowHandle> tops;
    for (auto& [handle, dialog] : S().dialogs) {
        // Each top-level window is listed once, in the order of the first of its dialogs' handles
        // in the map.
        WindowHandle top = Plat_GetTopLevel(handle);
        if (top && std::find(tops.begin(), tops.end(), top) == tops.end()) tops.push_back(top);
    }
    return tops;
}

// ---- input routing ------------------------------------------------------------------------------

bool IsKeyMessage(uint32_t m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }
bool IsMouseMessage(uint32_t m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }

// A mouse button's messages.
struct ButtonMessages {
    uint32_t press, release, doubleClick;
};
constexpr ButtonMessages kButtons[] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
                                       {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
                                       {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK}};

// Packs x and y as the low and high 16-bit words, the layout the mouse messages' lParam uses.
LParam Pack(int x, int y) { return static_cast<LParam>((x & 0xFFFF) | ((y & 0xFFFF) << 16)); }

// The window's offset on the canvas.
void CanvasOffset(WindowHandle window, int* x, int* y) {
    *x = *y = 0;
    PlatRect place;
    // Sums the child placements up the parent chain, stopping at the first window with no child
    // placement.
    for (WindowHandle w = window; Plat_GetChildPlacement(w, &place); w = Plat_GetParent(w)) {
        *x += place.left;
        *y += place.top;
    }
}

bool Contains(WindowHandle window, int cx, int cy) {
    int x = 0, y = 0;
    CanvasOffset(window, &x, &y);
    PlatRect client = ClientRect(window);
    // The client rectangle starts at 0,0, so its right and bottom are the width and height.
    return cx >= x && cy >= y && cx < x + client.right && cy < y + client.bottom;
}

// The deepest usable window under the canvas point: a control of the topmost visible, enabled
// dialog there, or the dialog itself.
WindowHandle HitTest(WindowHandle top, int cx, int cy) {
    std::vector<WindowHandle> dialogs = DialogsOf(top);
    // Topmost first: dialogs are scanned from the last back, and within one, controls from the
    // last back. The first usable dialog holding the point takes the hit even when none of its
    // controls does.
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
        if (!Usable(*it) || !Contains(*it, cx, cy)) continue;
        std::vector<WindowHandle> children = Plat_GetChildren(*it);
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            if (Usable(*c) && Contains(*c, cx, cy)) return *c;
        return *it;
    }
    return 0;
}

void Route(PlatMsg* msg) {
    // Only key and mouse messages for a top-level window are rerouted, and only while one of its
    // dialogs is shown.
    if (!msg->window || Plat_IsChildWindow(msg->window)) return;
    if (!IsKeyMessage(msg->message) && !IsMouseMessage(msg->message)) return;
    const WindowHandle top = msg->window;
    if (!AnyDialogShown(top)) return;
    if (IsKeyMessage(msg->message)) {
        // Keys go to the focused child when it belongs to this top-level window; otherwise the
        // top-level keeps them.
        const WindowHandle focus = Plat_GetFocus();
        if (focus && Plat_IsChildWindow(focus) && Plat_GetTopLevel(focus) == top)
            msg->window = Usable(focus) ? focus : 0;  // a hidden or disabled one hears nothing
        return;
    }
    // Window pixels to canvas pixels, through the canvas's place in the window as presenting puts
    // it (a whole multiple, centred): a full-screen window keeps the screen's size when the game
    // asks for a smaller mode.
    const auto toCanvas = [top](int wx, int wy, int* cx, int* cy) {
        int shownWidth = 0, shownHeight = 0;
        ShownSize(top, &shownWidth, &shownHeight);
        // A size of 0 from the window falls back to the canvas size.
        const int width = shownWidth > 0 ? shownWidth : kPlatCanvasWidth;
        const int height = shownHeight > 0 ? shownHeight : kPlatCanvasHeight;
        Plat_WindowToFrame(Plat_PlaceFrame(width, height, kPlatCanvasWidth, kPlatCanvasHeight), kPlatCanvasWidth,
                           kPlatCanvasHeight, wx, wy, cx, cy);
    };
    if (msg->message == WM_MOUSEWHEEL || msg->message == WM_MOUSEHWHEEL) {
        // The wheel turns the list or text under the cursor; elsewhere the control with the focus
        // (the chat entry of a screen whose lists it could not reach).
        int wx = 0, wy = 0, cx = 0, cy = 0;
        // The wheel's target is found from the cursor position asked of the window, not from the
        // message's lParam.
        if (Plat_GetCursorPos(top, &wx, &wy)) {
            toCanvas(wx, wy, &cx, &cy);
            const WindowHandle under = HitTest(top, cx, cy);
            const Control* c = under ? ControlOf(under) : nullptr;
            if (c && (c->kind == PlatControlKind::ListBox || (c->kind == PlatControlKind::Edit && IsMultiLine(under)))) {
                msg->window = under;
                return;
            }
        }
        const WindowHandle focus = Plat_GetFocus();
        if (focus && Plat_IsChildWindow(focus) && Plat_GetTopLevel(focus) == top && Usable(focus)) msg->window = focus;
        return;
    }
    const int wx = int(int16_t(msg->lParam & 0xFFFF)), wy = int(int16_t((msg->lParam >> 16) & 0xFFFF));
    int cx = 0, cy = 0;
    toCanvas(wx, wy, &cx, &cy);
    uint32_t button = 0;  // the button's press message
    bool down = false, up = false;
    // Finds the button the message belongs to. button stays 0 for moves, and down is true for
    // presses and double-clicks.
    for (const ButtonMessages& b : kButtons) {
        if (msg->message != b.press && msg->message != b.release && msg->message != b.doubleClick) continue;
        button = b.press;
        up = msg->message == b.release;
        down = !up;  // a double-click is the second press
    }
    // A press of the button that holds the capture means its release never came here (the
    // window system gave it to another window): the new press goes where it lands, not to the
    // window of the old one (a list would take a click meant for a button beside it).
    if (down && S().captureButton == button) S().mouseCapture = 0;
    // A live, usable capture window takes every mouse message, moves included; without one, the
    // hit test picks the target.
    WindowHandle target = S().mouseCapture && Plat_IsWindow(S().mouseCapture) && Usable(S().mouseCapture)
                              ? S().mouseCapture
                              : HitTest(top, cx, cy);
    // The button is up, whether a window takes its release or not.
    if (up && S().captureButton == button) S().mouseCapture = 0;
    if (!target) return;  // over no dialog: the window's own
    // A press makes its target the capture until that button's release or its next press.
    if (down) {
        S().mouseCapture = target;
        S().captureButton = button;
    }
    int ox = 0, oy = 0;
    CanvasOffset(target, &ox, &oy);
    msg->window = target;
    // Coordinates are rewritten into the target's client space: the canvas point less the target's
    // canvas offset.
    msg->lParam = Pack(cx - ox, cy - oy);
}

// Set on every dialog creation; Plat_DialogReset removes it.
void Install() { Plat_SetMessageRouter(Route); }

}  // namespace

// ---- templates ----------------------------------------------------------------------------------

bool Plat_RegisterDialogTemplate(int id, const PlatDialogTemplate& dialog) {
    // A template with an empty or inverted rectangle is refused. Registering an id again replaces
    // the old template.
    if (dialog.rect.right <= dialog.rect.left || dialog.rect.bottom <= dialog.rect.top) return false;
    S().templates[id] = dialog;
    return true;
}

bool Plat_HasDialogTemplate(int id) { return S().templates.count(id) != 0; }

// ---- dialogs ------------------------------------------------------------------------------------

WindowHandle Plat_CreateDialogParam(int templateId, WindowHandle owner, PlatDialogProc proc, LParam param) {
    auto found = S().templates.find(templateId);
    const WindowHandle top = Plat_GetTopLevel(owner);
    // Needs a known template and an owner with a top-level window. The dialog becomes a child of
    // that top-level window, not of the owner.
    if (found == S().templates.end() || !top) return 0;
    const PlatDialogTemplate tmpl = found->second;  // a copy: the procedure may register more
    Install();
    const WindowHandle dialog = Plat_CreateChildWindow(top, DialogWindowProc, "#32770", "", tmpl.rect, tmpl.style, 0);
    if (!dialog) return 0;
    Dialog& d = S().dialogs[dialog];
    d.proc = proc;
    if (!tmpl.fontFace.empty()) d.font = Plat_CreateFont(tmpl.fontFace.c_str(), tmpl.fontHeight);
    WindowHandle first = 0;
    for (const PlatControlTemplate& control : tmpl.controls) {
        Control c;
        c.kind = control.kind;
        const WindowHandle handle =
            Plat_CreateChildWindow(dialog, ControlProc, "control", control.text.c_str(), control.rect, control.style, control.id);
        if (!handle) continue;
        S().controls[handle] = c;
        // An edit starts with its caret and anchor at the end of its template text.
        if (control.kind == PlatControlKind::Edit) S().controls[handle].caret = S().controls[handle].anchor = control.text.size();
        // Each control's visibility and enabled state come from its template style.
        Plat_ShowWindow(handle, (control.style & WS_VISIBLE) ? SW_SHOW : SW_HIDE);
        if (control.style & WS_DISABLED) Plat_EnableWindow(handle, false);
        // The first control created goes to WM_INITDIALOG as its wParam.
        if (!first) first = handle;
        if (control.kind == PlatControlKind::ListBox && (control.style & LBS_OWNERDRAWFIXED)) {
            PlatMeasureItem measure;
            measure.ctlType = ODT_LISTBOX;
            measure.ctlId = uint32_t(control.id);
            measure.itemHeight = kDefaultItemHeight;
            // Owner-drawn lists ask the dialog for their row height; an answer outside 1 to 255
            // keeps 16.
            Plat_SendMessage(dialog, WM_MEASUREITEM, measure.ctlId, reinterpret_cast<LParam>(&measure));
            if (measure.itemHeight > 0 && measure.itemHeight < 256) S().controls[handle].itemHeight = measure.itemHeight;
        }
    }
    if (d.font) {
        // The template font goes to the dialog and each child; lParam 0 means the children take it
        // without a repaint.
        Plat_SendMessage(dialog, WM_SETFONT, d.font, 0);
        for (WindowHandle child : Plat_GetChildren(dialog)) Plat_SendMessage(child, WM_SETFONT, d.font, 0);
    }
    if (tmpl.style & WS_DISABLED) Plat_EnableWindow(dialog, false);
    Plat_SendMessage(dialog, WM_INITDIALOG, first, param);
    // The dialog may destroy itself in WM_INITDIALOG; creation then returns 0.
    if (!Plat_IsWindow(dialog)) return 0;
    if (tmpl.style & WS_VISIBLE) Plat_ShowWindow(dialog, SW_SHOW);
    // The new dialog is marked for its first paint.
    MarkInvalid(dialog, true);
    return dialog;
}

bool Plat_EndDialog(WindowHandle dialog, LResult result) {
    Dialog* d = DialogOf(dialog);
    if (!d) return false;
    // Ending only hides the dialog and records the result. Plat_DialogBoxParam's loop sees the
    // flag and destroys the window.
    d->ended = true;
    d->result = result;
    Plat_ShowWindow(dialog, SW_HIDE);
    return true;
}

bool Plat_IsDialog(WindowHandle window) { return DialogOf(window) != nullptr; }

LResult Plat_DialogBoxParam(int templateId, WindowHandle owner, PlatDialogProc proc, LParam param) {
    // The focus is restored to this window afterwards, if it still exists.
    const WindowHandle previousFocus = Plat_GetFocus();
    const WindowHandle dialog = Plat_CreateDialogParam(templateId, owner, proc, param);
    if (!dialog) return -1;
    // The owner dialog waits, disabled, until this one ends.
    const bool ownerIsDialog = Plat_IsDialog(owner);
    const bool ownerWasEnabled = ownerIsDialog && Plat_IsWindowEnabled(owner);
    if (ownerIsDialog) Plat_EnableWindow(owner, false);
    Plat_ShowWindow(dialog, SW_SHOW);
    Plat_SetFocus(dialog);
    // The loop ends when the dialog is ended, destroyed or gone from the records, or on WM_QUIT.
    while (Plat_IsWindow(dialog) && DialogOf(dialog) && !DialogOf(dialog)->ended) {
        PlatMsg msg;
        // A false wait is a tick with no message, so the loop goes round to check the dialog
        // again.
        if (!Plat_DialogWait(&msg)) continue;
        if (msg.message == WM_QUIT) {
            // The quit belongs to the outermost loop.
            Plat_PostQuitMessage(int(static_cast<int64_t>(msg.wParam)));
            break;
        }
        // Enter and Escape, wherever the focus is, answer for the OK and Cancel buttons.
        const bool enterOrEscape = msg.message == WM_CHAR && (msg.wParam == 13 || msg.wParam == 27);
        if (enterOrEscape && msg.window && Plat_GetTopLevel(msg.window) == Plat_GetTopLevel(dialog)) {
            Plat_SendMessage(dialog, WM_COMMAND, msg.wParam == 13 ? IDOK : IDCANCEL, 0);
            continue;
        }
        // Messages for windows outside this dialog are dispatched the ordinary way, so those
        // windows keep working during the modal loop.
        if (!Plat_IsDialogMessage(dialog, &msg)) {
            Plat_TranslateMessage(&msg);
            Plat_DispatchMessage(&msg);
        }
    }
    LResult result = 0;
    if (Dialog* d = DialogOf(dialog)) result = d->result;
    if (Plat_IsWindow(dialog)) Plat_DestroyWindow(dialog);
    if (ownerIsDialog && Plat_IsWindow(owner)) {
        // The owner gets back the enabled state it had before, not simply enabled.
        Plat_EnableWindow(owner, ownerWasEnabled);
        MarkInvalid(owner, true);
    }
    if (previousFocus && Plat_IsWindow(previousFocus)) Plat_SetFocus(previousFocus);
    return result;
}

bool Plat_IsDialogMessage(WindowHandle dialog, PlatMsg* msg) {
    if (!msg || !DialogOf(dialog) || !msg->window) return false;
    WindowHandle w = msg->window;
    while (w && w != dialog) w = Plat_GetParent(w);
    if (w != dialog) return false;
    // In a field, Escape is still the dialog's key (a popup's cancel) and Tab moves to the next
    // field that takes typing, round the dialog's fields.
    const Control* typed = msg->window != dialog ? ControlOf(msg->window) : nullptr;
    if (msg->message == WM_KEYDOWN && typed && typed->kind == PlatControlKind::Edit) {
        if (msg->wParam == WParam(VK_ESCAPE)) {
            Plat_SendMessage(dialog, WM_KEYDOWN, msg->wParam, msg->lParam);
            return true;
        }
        if (msg->wParam == WParam(VK_TAB)) {
            std::vector<WindowHandle> fields;
            for (WindowHandle child : Plat_GetChildren(dialog)) {
                const Control* c = ControlOf(child);
                if (c && c->kind == PlatControlKind::Edit && !IsReadOnly(child) && Plat_IsWindowVisible(child) &&
                    Plat_IsWindowEnabled(child))
                    fields.push_back(child);
            }
            const auto at = std::find(fields.begin(), fields.end(), msg->window);
            // Tab from a field not on the list (read-only, hidden or disabled), or with a single
            // field, moves nothing but is still consumed.
            if (at != fields.end() && fields.size() > 1) {
                // Wraps from the last field back to the first.
                const WindowHandle next = std::next(at) == fields.end() ? fields.front() : *std::next(at);
                Plat_SetFocus(next);
                // The next field's text comes up selected, to be typed over.
                Plat_SendMessage(next, EM_SETSEL, 0, LParam(-1));
            }
            return true;
        }
    }
    Plat_TranslateMessage(msg);
    // Every other message for the dialog is dispatched here and reported as handled.
    Plat_DispatchMessage(msg);
    return true;
}

WindowHandle Plat_GetDlgItem(WindowHandle dialog, int id) {
    // The first child with the id, or 0 when there is none.
    for (WindowHandle child : Plat_GetChildren(dialog))
        if (Plat_GetWindowId(child) == id) return child;
    return 0;
}

int Plat_GetDlgCtrlID(WindowHandle control) { return Plat_GetWindowId(control); }

LResult Plat_SendDlgItemMessage(WindowHandle dialog, int id, uint32_t message, WParam wParam, LParam lParam) {
    const WindowHandle control = Plat_GetDlgItem(dialog, id);
    // A missing item answers 0 without any send.
    return control ? Plat_SendMessage(control, message, wParam, lParam) : 0;
}

bool Plat_SetWindowText(WindowHandle window, const char* text) {
    if (!Plat_IsWindow(window)) return false;
    // Controls go through WM_SETTEXT so that an edit's limit and caret rules apply; a null text
    // sets an empty one.
    if (ControlOf(window)) return Plat_SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LParam>(text ? text : "")) != 0;
    Plat_SetWindowCaption(window, text);
    // Other child windows, such as a dialog, are marked for repaint; a top-level window only
    // changes its caption.
    if (Plat_IsChildWindow(window)) MarkInvalid(window, true);
    return true;
}

std::string Plat_GetWindowText(WindowHandle window) { return Plat_GetWindowCaption(window); }

bool Plat_SetDlgItemText(WindowHandle dialog, int id, const char* text) {
    const WindowHandle control = Plat_GetDlgItem(dialog, id);
    return control && Plat_SetWindowText(control, text);
}

std::string Plat_GetDlgItemText(WindowHandle dialog, int id) { return Plat_GetWindowText(Plat_GetDlgItem(dialog, id)); }

// Sends BM_SETCHECK to every child whose id lies in first..last, checking only check's. It works
// by id range, not by radio group.
bool Plat_CheckRadioButton(WindowHandle dialog, int first, int last, int check) {
    if (!DialogOf(dialog)) return false;
    for (WindowHandle child : Plat_GetChildren(dialog)) {
        const int id = Plat_GetWindowId(child);
        if (id < first || id > last) continue;
        Plat_SendMessage(child, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return true;
}

bool Plat_CheckDlgButton(WindowHandle dialog, int id, uint32_t state) {
    const WindowHandle control = Plat_GetDlgItem(dialog, id);
    if (!control) return false;
    Plat_SendMessage(control, BM_SETCHECK, state, 0);
    return true;
}

uint32_t Plat_IsDlgButtonChecked(WindowHandle dialog, int id) {
    const WindowHandle control = Plat_GetDlgItem(dialog, id);
    const Control* c = ControlOf(control);
    // A missing control or a non-button reads as unchecked.
    return c && c->kind == PlatControlKind::Button && c->checked ? BST_CHECKED : BST_UNCHECKED;
}

// ---- painting -----------------------------------------------------------------------------------

bool Plat_InvalidateRect(WindowHandle window, const PlatRect*, bool erase) {
    // The rectangle argument is ignored: the whole client area and every child are marked.
    if (!Plat_IsWindow(window)) return false;
    MarkInvalid(window, erase);
    for (WindowHandle child : Plat_GetChildren(window)) MarkInvalid(child, true);
    return true;
}

bool Plat_UpdateWindow(WindowHandle window) {
    const WindowHandle top = Plat_GetTopLevel(window);
    if (!top) return false;
    // Repaints every dialog of the window's top-level window, not only this window.
    PaintTop(top);
    return true;
}

PlatDC Plat_BeginPaint(WindowHandle window, PlatPaint* paint) {
    if (!Plat_IsWindow(window)) return 0;
    PlatDC dc = Plat_GetDC(window);
    auto found = S().invalid.find(window);
    // A window with no invalid mark is erased too. A mark's erase flag is used once and then
    // cleared.
    const bool erase = found == S().invalid.end() || found->second.erase;
    if (erase) Plat_SendMessage(window, WM_ERASEBKGND, dc, 0);
    if (found != S().invalid.end()) found->second.erase = false;
    if (paint) {
        paint->dc = dc;
        paint->erase = erase;
        paint->paint = ClientRect(window);
    }
    return dc;
}

bool Plat_EndPaint(WindowHandle window, const PlatPaint* paint) {
    S().invalid.erase(window);
    if (paint && paint->dc) Plat_ReleaseDC(window, paint->dc);
    return true;
}

// ---- waiting ------------------------------------------------------------------------------------

void Plat_DialogFlush() {
    for (WindowHandle top : TopsWithDialogs()) {
        if (!AnyDialogShown(top)) continue;
        // Repaints what changed, and presents the canvas only when painting dirtied it.
        PaintTop(top);
        if (Plat_CanvasDirty(top)) Plat_CanvasPresent(top);
    }
}

bool Plat_DialogWait(PlatMsg* msg) {
    State& s = S();
    if (!s.waitStarted) {
        s.waitStarted = true;
        s.tickBase = Plat_Milliseconds();
        s.ticks = 0;
    }
    while (true) {
        Plat_DialogFlush();
        PlatMsg local;
        if (Plat_PeekMessage(&local, true)) {
            if (msg) *msg = local;
            return true;
        }
        const uint32_t now = Plat_Milliseconds();
        // Tick n + 1 is due at tickBase + (n + 1) * 1000 / rate, computed from the base each time
        // so rounding does not build up. For example, at 20 ticks a second they fall at 50, 100
        // and 150 ms past the base.
        const uint32_t next = s.tickBase + uint32_t(((s.ticks + 1) * 1000) / kPlatDialogTicksPerSecond);
        // The signed difference keeps the comparison right across the 32-bit millisecond wrap.
        if (static_cast<int32_t>(now - next) >= 0) {
            ++s.ticks;
            // A wait that was away long does not catch up tick by tick.
            const uint32_t behind = now - next;
            // More than a second behind, the schedule restarts from now instead of firing every
            // missed tick.
            if (behind > 1000) {
                s.tickBase = now;
                s.ticks = 0;
            }
            // No game frame commits the sound while a screen waits: the time that passed is heard
            // here, as a device playing on its own hears it (the headless mixer mixes only then).
            PlatSound_Commit();
            Plat_FrameTick();
            // A tick returns false: there is no message, but the caller's loop gets a turn.
            return false;
        }
        // Waits in the backend until an event arrives or the next tick is due.
        Plat_Backend()->waitEvents(next - now);
    }
}

void Plat_DialogReset() {
    // Drops every dialog, control and invalid mark, the capture and the tick schedule, then
    // removes the router.
    S() = State{};
    Plat_SetMessageRouter(nullptr);
}
GV_STATE_RESET(State, Plat_DialogReset);
