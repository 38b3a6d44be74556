// One dialog with every control in every state and text in each format, on a 640 x 480 canvas:
// the gallery picture the headless test pins and the display test reads back from a window.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dialog.h"
#include "shell_fonts.h"

namespace gallery {

// The id the template is registered under and then created from in Open.
constexpr int kTemplate = 300;
// Numbered one after another from 1001, so kRadioDisabled is 1021; Proc and Open find controls by
// these ids.
enum Ids {
    kStaticLeft = 1001, kStaticCentre, kStaticRight, kStaticDisabled,
    kButtonNormal, kButtonDefault, kButtonPressed, kButtonDisabled, kButtonOwner,
    kEditEmpty, kEditText, kEditFocused, kEditTransparent, kEditLong, kEditDisabled,
    kListPlain, kListOwner, kListEmpty,
    kRadioChecked, kRadioClear, kRadioDisabled,
};

// The content generator's shell fonts, registered as the game registers them.
inline void RegisterFonts() {
    // One font is registered for each shell font file, built from the spec for that file's height.
    for (const content::ShellFontFile& file : content::kShellFontFiles) {
        const content::FontSpec spec = content::ShellFont(file.height);
        PlatFontDesc desc;
        desc.face = file.face;
        desc.height = spec.height;
        for (const content::GlyphSpec& g : spec.glyphs) {
            PlatFontGlyph glyph;
            glyph.width = g.width;
            // Each character of a glyph row becomes one mask entry: 0 when its byte is 255,
            // otherwise 1.
            for (char c : g.rows) glyph.mask.push_back(static_cast<uint8_t>(c) != 255 ? 1 : 0);
            desc.glyphs.push_back(glyph);
        }
        Plat_RegisterFont(desc);
    }
}

inline PlatDialogTemplate Template() {
    using K = PlatControlKind;
    PlatDialogTemplate t;
    t.fontFace = "Arial";
    t.fontHeight = 14;
    // Every control ORs in this flag; the other flags pick the style or state each one shows.
    const uint32_t v = WS_VISIBLE;
    // Some states are not in these flags. "Pressed" is held down by Open, "Focused" gets the focus
    // in Open, and the transparent edit is drawn without a border and coloured by Proc.
    // kRadioDisabled carries WS_GROUP, which starts a new group so it can be checked apart from
    // the first two radios. kListEmpty is the only list Open leaves without items.
    t.controls = {
        {kStaticLeft, K::Static, {16, 16, 200, 36}, "Static, left", v | SS_LEFT},
        {kStaticCentre, K::Static, {16, 40, 200, 60}, "Static, centre", v | SS_CENTER},
        {kStaticRight, K::Static, {16, 64, 200, 84}, "Static, right", v | SS_RIGHT},
        {kStaticDisabled, K::Static, {16, 88, 200, 108}, "Static, disabled", v | WS_DISABLED},
        {kButtonNormal, K::Button, {220, 16, 320, 40}, "Button", v | BS_PUSHBUTTON},
        {kButtonDefault, K::Button, {220, 46, 320, 70}, "Default", v | BS_DEFPUSHBUTTON},
        {kButtonPressed, K::Button, {220, 76, 320, 100}, "Pressed", v | BS_PUSHBUTTON},
        {kButtonDisabled, K::Button, {220, 106, 320, 130}, "Disabled", v | WS_DISABLED},
        {kButtonOwner, K::Button, {220, 136, 320, 160}, "Owner", v | BS_OWNERDRAW},
        {kEditEmpty, K::Edit, {340, 16, 620, 36}, "", v | WS_BORDER},
        {kEditText, K::Edit, {340, 42, 620, 62}, "Edit text", v | WS_BORDER},
        {kEditFocused, K::Edit, {340, 68, 620, 88}, "Focused", v | WS_BORDER},
        {kEditTransparent, K::Edit, {340, 94, 620, 114}, "Transparent edit", v},
        {kEditLong, K::Edit, {340, 120, 440, 140}, "A long text shown from its start", v | WS_BORDER},
        {kEditDisabled, K::Edit, {460, 120, 620, 140}, "Disabled edit", v | WS_BORDER | WS_DISABLED},
        {kListPlain, K::ListBox, {16, 130, 200, 194}, "", v | LBS_NOTIFY},
        {kListOwner, K::ListBox, {16, 200, 200, 264}, "", v | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS},
        {kListEmpty, K::ListBox, {16, 270, 200, 300}, "", v},
        {kRadioChecked, K::Button, {16, 310, 200, 330}, "Radio, checked", v | BS_AUTORADIOBUTTON},
        {kRadioClear, K::Button, {16, 336, 200, 356}, "Radio, clear", v | BS_AUTORADIOBUTTON},
        {kRadioDisabled, K::Button, {16, 362, 200, 382}, "Radio, disabled", v | BS_AUTORADIOBUTTON | WS_GROUP | WS_DISABLED},
    };
    return t;
}

// One piece of text painted in WM_PAINT, framed by its rect and drawn with its DrawText format.
struct TextSample {
    const char* text;
    PlatRect rect;
    uint32_t format;
    // Any value other than 0 makes WM_PAINT pass a params block with this tab length.
    int tabLength;  // 0: none
};
// The same static array is returned on every call, with count set to its seven entries. The two
// "Right and wider" samples put the same text in 80-pixel boxes, one clipped and one with
// DT_NOCLIP, so both results appear side by side.
inline const TextSample* Samples(int* count) {
    static const TextSample samples[] = {
        {"Centred", {220, 180, 420, 210}, DT_CENTER | DT_VCENTER | DT_SINGLELINE, 0},
        {"Right", {220, 216, 420, 236}, DT_RIGHT | DT_SINGLELINE, 0},
        {"Word break wraps this sentence at the width of its box.", {220, 244, 420, 300}, DT_WORDBREAK, 0},
        {"Tab\tstop of 25", {220, 306, 620, 326}, DT_EXPANDTABS | DT_TABSTOP, 25},
        {"Right and wider than its box", {440, 180, 520, 200}, DT_RIGHT | DT_SINGLELINE, 0},
        {"Right and wider than its box", {540, 206, 620, 226}, DT_RIGHT | DT_SINGLELINE | DT_NOCLIP, 0},
        {"Edit-control wrapping cuts longwordsthatdonotfit", {440, 244, 620, 300}, DT_WORDBREAK | DT_EDITCONTROL, 0},
    };
    *count = int(sizeof samples / sizeof samples[0]);
    return samples;
}

// Dialog procedure for the gallery. It returns a brush for colour messages, 1 when it has drawn
// something, and 0 for any message it leaves to the default handling.
inline LResult Proc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam) {
    // Made on the first message and reused by every later call, including for other dialogs that
    // use this procedure.
    static PlatGdiObj back = 0, editBack = 0;
    if (!back) back = Plat_CreateSolidBrush(Plat_RGB(24, 40, 32));
    if (!editBack) editBack = Plat_CreateSolidBrush(Plat_RGB(0, 0, 0));
    switch (message) {
        case WM_CTLCOLORDLG: return LResult(back);
        case WM_CTLCOLOREDIT: {
            const PlatDC dc = PlatDC(wParam);
            const int id = Plat_GetDlgCtrlID(WindowHandle(lParam));
            // Yellow text over a null brush in transparent mode, so nothing is painted behind the
            // text and the dialog background shows through.
            if (id == kEditTransparent) {
                Plat_SetTextColor(dc, Plat_RGB(255, 255, 0));
                Plat_SetBkMode(dc, TRANSPARENT);
                return LResult(Plat_GetStockObject(NULL_BRUSH));
            }
            if (id == kEditFocused) {
                Plat_SetTextColor(dc, Plat_RGB(0, 255, 0));
                Plat_SetBkColor(dc, Plat_RGB(0, 0, 0));
                return LResult(editBack);
            }
            // All other edits keep the default colours.
            return 0;
        }
        // Every static control gets green text drawn over the dialog's own brush.
        case WM_CTLCOLORSTATIC: {
            const PlatDC dc = PlatDC(wParam);
            Plat_SetTextColor(dc, Plat_RGB(0, 255, 0));
            Plat_SetBkMode(dc, TRANSPARENT);
            return LResult(back);
        }
        // Serves both the owner-drawn button and the owner-drawn list. A list item's text comes
        // from the list itself, which works because kListOwner has LBS_HASSTRINGS.
        case WM_DRAWITEM: {
            const PlatDrawItem& item = *reinterpret_cast<const PlatDrawItem*>(lParam);
            const bool selected = (item.itemState & ODS_SELECTED) != 0;
            // The fill brush is made and deleted for each item drawn.
            PlatGdiObj fill = Plat_CreateSolidBrush(selected ? Plat_RGB(0, 128, 0) : Plat_RGB(16, 16, 16));
            Plat_FillRect(item.dc, item.rect, fill);
            Plat_DeleteObject(fill);
            std::string text = "Owner";
            if (item.ctlType == ODT_LISTBOX) {
                // 64 bytes is plenty for the six short item texts Open adds.
                char buffer[64] = {};
                Plat_SendMessage(item.item, LB_GETTEXT, WParam(item.itemId), LParam(buffer));
                text = buffer;
            }
            // The focused item is marked with a "> " prefix.
            if (item.itemState & ODS_FOCUS) text = "> " + text;
            Plat_SetBkMode(item.dc, TRANSPARENT);
            Plat_SetTextColor(item.dc, selected ? Plat_RGB(255, 255, 255) : Plat_RGB(0, 200, 0));
            PlatRect r = item.rect;
            Plat_DrawText(item.dc, text.c_str(), -1, &r, DT_VCENTER | DT_SINGLELINE | DT_CENTER);
            return 1;
        }
        case WM_PAINT: {
            PlatPaint paint;
            PlatDC dc = Plat_BeginPaint(dialog, &paint);
            PlatGdiObj small = Plat_CreateFont("Arial", 12);
            PlatGdiObj oldFont = Plat_SelectObject(dc, small);
            PlatGdiObj pen = Plat_CreatePen(PS_SOLID, 1, Plat_RGB(80, 80, 160));
            PlatGdiObj oldPen = Plat_SelectObject(dc, pen);
            // The null brush makes each Rectangle call draw only a frame and leave the inside
            // unfilled.
            PlatGdiObj oldBrush = Plat_SelectObject(dc, Plat_GetStockObject(NULL_BRUSH));
            Plat_SetBkMode(dc, TRANSPARENT);
            Plat_SetTextColor(dc, Plat_RGB(255, 255, 255));
            int count = 0;
            const TextSample* samples = Samples(&count);
            for (int i = 0; i < count; ++i) {
                const TextSample& s = samples[i];
                Plat_Rectangle(dc, s.rect.left, s.rect.top, s.rect.right, s.rect.bottom);
                PlatRect r = s.rect;
                PlatDrawTextParams params;
                params.tabLength = s.tabLength;
                // Only the tab sample has a nonzero tabLength, so it is the only one drawn with
                // params.
                Plat_DrawTextEx(dc, s.text, -1, &r, s.format, s.tabLength ? &params : nullptr);
            }
            // "Calculate the rectangle": the box drawn is the one the paragraph needs.
            const char* paragraph = "The rectangle this paragraph needs, as calculated.";
            PlatRect need{220, 340, 400, 340};
            // DT_CALCRECT measures without drawing. It grows need to the height the wrapped
            // paragraph takes within the width it was given, and the frame and text below use that
            // result.
            Plat_DrawText(dc, paragraph, -1, &need, DT_WORDBREAK | DT_CALCRECT);
            PlatGdiObj red = Plat_CreatePen(PS_SOLID, 1, Plat_RGB(200, 60, 60));
            Plat_SelectObject(dc, red);
            // The frame sits one pixel outside the calculated box so it does not touch the text.
            Plat_Rectangle(dc, need.left - 1, need.top - 1, need.right + 1, need.bottom + 1);
            Plat_DrawText(dc, paragraph, -1, &need, DT_WORDBREAK);
            // The System face and a wide pen.
            PlatGdiObj system = Plat_CreateFont("System", 16);
            Plat_SelectObject(dc, system);
            PlatRect title{16, 440, 624, 470};
            Plat_SetTextColor(dc, Plat_RGB(255, 200, 0));
            Plat_DrawText(dc, "System face, 16 pixels", -1, &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            PlatGdiObj wide = Plat_CreatePen(PS_SOLID, 4, Plat_RGB(0, 255, 0));
            Plat_SelectObject(dc, wide);
            Plat_MoveTo(dc, 16, 430);
            Plat_LineTo(dc, 624, 430);
            // Putting the original pen, brush and font back deselects every object made here,
            // which has to happen before the loop below deletes them.
            Plat_SelectObject(dc, oldPen);
            Plat_SelectObject(dc, oldBrush);
            Plat_SelectObject(dc, oldFont);
            for (PlatGdiObj o : {small, pen, red, system, wide}) Plat_DeleteObject(o);
            Plat_EndPaint(dialog, &paint);
            return 1;
        }
        default: return 0;
    }
}

// Opens the gallery on the window and puts every control in its state; returns the dialog.
inline WindowHandle Open(WindowHandle window, PlatDialogProc proc = Proc) {
    // The template is registered again on every call under the same id before the dialog is
    // created.
    Plat_RegisterDialogTemplate(kTemplate, Template());
    const WindowHandle dialog = Plat_CreateDialogParam(kTemplate, window, proc, 0);
    // If creation fails, 0 is returned and no control is set up.
    if (!dialog) return 0;
    Plat_ShowWindow(dialog, SW_SHOW);
    for (int list : {kListPlain, kListOwner}) {
        const WindowHandle box = Plat_GetDlgItem(dialog, list);
        // The height is set before the items are added. Each list is 64 pixels tall, which shows
        // four 16-pixel rows, so six items need scrolling.
        Plat_SendMessage(box, LB_SETITEMHEIGHT, 0, 16);
        for (const char* item : {"First", "Second", "Third", "Fourth", "Fifth", "Sixth"})
            Plat_SendMessage(box, LB_ADDSTRING, 0, LParam(item));
    }
    // The plain list scrolled to its fifth item, the owner-drawn one on its second.
    Plat_SendDlgItemMessage(dialog, kListPlain, LB_SETCURSEL, 4, 0);
    // Index 1 is the second item, which is already in view without scrolling.
    Plat_SendDlgItemMessage(dialog, kListOwner, LB_SETCURSEL, 1, 0);
    // Checks kRadioChecked and clears the rest of the range up to kRadioClear. kRadioDisabled lies
    // outside that range, so it is checked on its own on the next line.
    Plat_CheckRadioButton(dialog, kRadioChecked, kRadioClear, kRadioChecked);
    Plat_CheckDlgButton(dialog, kRadioDisabled, BST_CHECKED);
    // The pressed button is held down.
    Plat_SendMessage(Plat_GetDlgItem(dialog, kButtonPressed), WM_LBUTTONDOWN, 1, 0);
    // Focus is set last, on the edit that Proc colours green on black.
    Plat_SetFocus(Plat_GetDlgItem(dialog, kEditFocused));
    return dialog;
}

// FNV-1a over the canvas words.
inline uint32_t Checksum(const uint32_t* pixels) {
    // The FNV-1a offset basis. Each canvas word is fed low byte first, so a 640 x 480 canvas takes
    // 1,228,800 xor-and-multiply steps, and pixels must hold at least that many words.
    uint32_t hash = 0x811C9DC5u;
    for (int i = 0; i < kPlatCanvasWidth * kPlatCanvasHeight; ++i)
        for (int b = 0; b < 4; ++b) {
            hash ^= (pixels[i] >> (8 * b)) & 0xFF;
            hash *= 16777619u;
        }
    return hash;
}

}  // namespace gallery
