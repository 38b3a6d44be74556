/*
 * Provides the widgets the shell screens draw with: three-state picture buttons, text labels,
 * option boxes that cycle through entries, scrolling text panels, sliders and movie-driven
 * animated buttons. Every widget draws straight into its window's device context. The ones that
 * erase copy the pixels back from the shell backdrop, so most draw calls refuse with 0 or false
 * while Shell_Backdrop() gives nothing. WindowDraw holds the window context and, fetched on
 * demand, the backdrop context for a single draw, and releases both. Pictures come from
 * "res<id>.bmp" through ShellBitmap, and sounds come from the file cache.
 */
#include "shell/shellwidgets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/audiosys.h"
#include "core/debug.h"
#include "core/filecache.h"
#include "platform/movie.h"
#include "platform/paths.h"
#include "shell/shellbitmap.h"

namespace {

// A widget's sound, a wave file in the data, played once at volume 100. Its bytes stay locked in
// the file cache while it may play: the widgets keep one lock on each sound they played (a copy
// loaded again after the cache was emptied takes a new one).
void PlaySound(const char* name) {
    // A null or empty name plays nothing, and so does a name the cache cannot supply.
    if (!name || !*name) return;
    void* data = Cache_UseItem(name);
    if (!data) return;
    Sound_PlayData(data, Cache_GetItemSize(name), -1.0f, 100.0f, 0.0f);
    AudioSys_Update(0);
    // Using the item leaves a lock on it, so a second play of the same sound would stack locks.
    // When more than one lock is held, the new one is dropped. For example, playing "cornron.wav"
    // again raises the count to 2, and it falls back to 1 here.
    if (Cache_LockCount(name) > 1) Cache_UnlockItem(name);
}


// The "%s" format copies the text without reading it as a format and cuts it to size - 1 bytes,
// always terminated. A null text becomes an empty string.
void CopyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

int Width(const PlatRect& r) { return r.right - r.left; }
int Height(const PlatRect& r) { return r.bottom - r.top; }

// A blank 1-bit bitmap of the size, all white.
PlatGdiObj WhiteMask(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    // Each row is padded to whole 16-bit words. For example, width 20 gives (20 + 15) / 16 = 2
    // words, which is 4 bytes per row. Every bit is set, and a zero or negative size yields 0 with
    // no bitmap.
    const size_t stride = size_t((width + 15) / 16) * 2;
    std::string bits(stride * size_t(height), '\xFF');
    return Plat_CreateBitmap(width, height, 1, 1, bits.data());
}

// The window's context with the backdrop beside it, released together.
struct WindowDraw {
    // The context is 0 when the handle is no longer a window, and callers test dc or rely on
    // Backdrop() returning 0.
    explicit WindowDraw(WindowHandle w) : window(w), dc(Plat_IsWindow(w) ? Plat_GetDC(w) : 0) {}
    ~WindowDraw() {
        // The backdrop context was taken from dc, so it is released first. Copying is deleted so
        // that two destructors can never release the same contexts.
        if (backdrop) Shell_ReleaseBackdropDC(backdrop);
        if (dc) Plat_ReleaseDC(window, dc);
    }
    PlatDC Backdrop() {
        // The backdrop context is fetched only on first use and only with a valid window context,
        // so draws that never erase do not take it.
        if (!backdrop && dc) backdrop = Shell_BackdropDC(dc);
        return backdrop;
    }
    WindowDraw(const WindowDraw&) = delete;
    WindowDraw& operator=(const WindowDraw&) = delete;
    WindowHandle window;
    PlatDC dc;
    PlatDC backdrop = 0;
};

}  // namespace

// Paints an owner-drawn row: black when it is not selected, and selectedFill with a 1-pixel green
// outline when it is.
void Shell_DrawRowGround(const PlatDrawItem* item, PlatColour selectedFill) {
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const PlatGdiObj brush = Plat_CreateSolidBrush(selected ? selectedFill : Plat_RGB(0, 0, 0));
    Plat_FillRect(item->dc, item->rect, brush);
    Plat_DeleteObject(brush);
    if (!selected) return;
    const PlatGdiObj pen = Plat_CreatePen(PS_SOLID, 1, kShellGreen);
    const PlatGdiObj oldPen = Plat_SelectObject(item->dc, pen);
    // The hollow stock brush makes Rectangle draw only the outline over the fill just made. Both
    // old objects go back before the pen is deleted, so the pen is never deleted while still
    // selected.
    const PlatGdiObj oldBrush = Plat_SelectObject(item->dc, Plat_GetStockObject(NULL_BRUSH));
    Plat_Rectangle(item->dc, item->rect.left, item->rect.top, item->rect.right, item->rect.bottom);
    Plat_SelectObject(item->dc, oldBrush);
    Plat_SelectObject(item->dc, oldPen);
    Plat_DeleteObject(pen);
}

// Builds the file name from the id (id 12 gives "res12.bmp") and draws the picture into a new
// bitmap compatible with `like`, using a temporary memory context. The caller owns the returned
// bitmap.
PlatGdiObj Shell_LoadResourceBitmap(PlatDC like, int id) {
    char name[32];
    std::snprintf(name, sizeof name, "res%d.bmp", id);
    ShellBitmap picture(name, 0, 0);
    const PlatGdiObj bitmap = Plat_CreateCompatibleBitmap(like, picture.Width(), picture.Height());
    const PlatDC memory = Plat_CreateCompatibleDC(like);
    const PlatGdiObj old = Plat_SelectObject(memory, bitmap);
    picture.Draw(memory);
    Plat_SelectObject(memory, old);
    Plat_DeleteDC(memory);
    return bitmap;
}

// ---- ShellButton ----------------------------------------------------------------------------

// A hot zone's highlighted or pressed picture fitted to the zone: the screens share a few frame
// pictures among zones of every size, and a frame larger than its zone would be drawn past it,
// where going back to the normal state (the zone's own size) never erases it. The corners stay
// as drawn, the edges and the inside stretch; a picture of the zone's size is kept as it is.
PlatGdiObj FitToZone(PlatDC like, PlatGdiObj picture, int width, int height) {
    // The picture comes back unchanged when it is null, when its size cannot be read, or when it
    // already matches the zone. Otherwise the original is deleted (below) and only the fitted copy
    // is returned, so the caller never owns both.
    int w = 0, h = 0;
    if (!picture || !Plat_GetBitmapSize(picture, &w, &h, nullptr) || (w == width && h == height)) return picture;
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return picture;
    const PlatGdiObj fitted = Plat_CreateCompatibleBitmap(like, width, height);
    // If the new bitmap cannot be made, the unfitted picture is kept.
    if (!fitted) return picture;
    const PlatDC from = Plat_CreateCompatibleDC(like), to = Plat_CreateCompatibleDC(like);
    const PlatGdiObj oldFrom = Plat_SelectObject(from, picture), oldTo = Plat_SelectObject(to, fitted);
    // The corner is at most 6 pixels and at most half of every side, so the two corners of an axis
    // never overlap. Example: fitting a 40x20 picture into a 100x30 zone gives corner min(6, 20,
    // 10, 50, 15) = 6. The source middle column x 6..34 (28 wide) stretches to x 6..94 (88 wide),
    // the middle row y 6..14 (8 high) stretches to y 6..24 (18 high), and the 6x6 corners are
    // copied unscaled.
    const int corner = std::min({6, w / 2, h / 2, width / 2, height / 2});
    // Source and target cuts: corner, middle, corner along each axis.
    const int sx[3] = {0, corner, w - corner}, sw[3] = {corner, w - 2 * corner, corner};
    const int sy[3] = {0, corner, h - corner}, sh[3] = {corner, h - 2 * corner, corner};
    const int tx[3] = {0, corner, width - corner}, tw[3] = {corner, width - 2 * corner, corner};
    const int ty[3] = {0, corner, height - corner}, th[3] = {corner, height - 2 * corner, corner};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (sw[column] > 0 && sh[row] > 0 && tw[column] > 0 && th[row] > 0)
                Plat_StretchBlt(to, tx[column], ty[row], tw[column], th[row], from, sx[column], sy[row], sw[column],
                                sh[row], SRCCOPY);
    Plat_SelectObject(from, oldFrom);
    Plat_SelectObject(to, oldTo);
    Plat_DeleteDC(from);
    Plat_DeleteDC(to);
    Plat_DeleteObject(picture);
    return fitted;
}

ShellButton::ShellButton(WindowHandle w, void* inst, int normalId, int highlightedId, int pressedId, int x, int y,
                         int width, int height, bool withCaption, const char* text)
    : window(w), instance(inst), hasCaption(withCaption) {
    WindowDraw draw(window);
    // An id of 0 uses a white mask of the zone's size as the normal picture. Only in that case are
    // the highlighted and pressed pictures fitted to the zone.
    bitmaps[0] = normalId == 0 ? WhiteMask(width, height) : Shell_LoadResourceBitmap(draw.dc, normalId);
    bitmaps[1] = Shell_LoadResourceBitmap(draw.dc, highlightedId);
    bitmaps[2] = Shell_LoadResourceBitmap(draw.dc, pressedId);
    if (normalId == 0)
        for (int state : {1, 2}) bitmaps[state] = FitToZone(draw.dc, bitmaps[state], width, height);
    const ShellFontState& fonts = Shell_FontState();
    font = Shell_CreateFont(fonts.face, fonts.size1, 2);
    rect = PlatRect{x, y, x + width, y + height};
    captionRect = rect;
    // With no text the caption is "NULL", which DrawCaption treats as no caption at all. The
    // caption area starts as the button's own rectangle.
    CopyText(caption, sizeof caption, text ? text : "NULL");
}

ShellButton::~ShellButton() {
    if (font) Plat_DeleteObject(font);
    for (PlatGdiObj bitmap : bitmaps)
        if (bitmap) Plat_DeleteObject(bitmap);
}

// With overWindow the backdrop context is never taken, and 0 is passed in its place.
void ShellButton::Blit(int which, bool overWindow) {
    WindowDraw draw(window);
    if (!draw.dc) return;
    Shell_TransparentBlt(draw.dc, bitmaps[which], rect.left, rect.top, 0, overWindow ? 0 : draw.Backdrop());
}

void ShellButton::Draw() {
    if (!visible || !Plat_IsWindow(window)) return;
    {
        WindowDraw draw(window);
        // A state outside 0..2 falls back to the normal picture. The inner block releases its
        // context before DrawCaption opens its own.
        Shell_TransparentBlt(draw.dc, bitmaps[state < 0 || state > 2 ? 0 : state], rect.left, rect.top, 0, 0);
    }
    if (hasCaption) DrawCaption(nullptr);
}

// Refuses when the button is hidden, disabled or without a backdrop, when newState is outside
// 0..2, and when it is unchanged. Moving within the zone therefore never replays the roll-over
// sound.
bool ShellButton::SetState(int newState, bool playSound, bool overWindow) {
    if (!visible || !enabled || !Shell_Backdrop()) return false;
    if (newState < 0 || newState > 2 || newState == state) return false;
    Blit(newState, overWindow);
    if (hasCaption) DrawCaption(nullptr);
    state = newState;
    // State 1 (highlighted) plays the roll-over sound and state 2 (pressed) plays the click.
    // SetSounds replaces the default wave files.
    if (playSound && newState == 1) PlaySound(customSounds ? rollOverSound : "cornron.wav");
    if (playSound && newState == 2) PlaySound(customSounds ? clickSound : "cornrclk.wav");
    return true;
}

// A hidden or disabled button is never hit.
bool ShellButton::HitTest(int x, int y) const { return visible && enabled && Shell_PointInRect(rect, x, y); }

void ShellButton::Show(bool redraw) {
    visible = true;
    if (redraw) Draw();
}

// Clears only visibility and leaves the button enabled. Without a backdrop it returns 0, but the
// button stays marked hidden.
int ShellButton::RestoreBackground(bool redraw) {
    visible = false;
    if (!Shell_Backdrop()) return 0;
    if (redraw) Blit(0, false);
    return 1;
}

// Also disables the button, so HitTest and SetState refuse afterwards. Copying the backdrop over
// both the button and the caption area erases the picture and a caption drawn outside the button.
void ShellButton::Hide() {
    visible = false;
    enabled = false;
    if (!Shell_Backdrop()) return;
    WindowDraw draw(window);
    if (!draw.dc || !draw.Backdrop()) return;
    for (const PlatRect& r : {rect, captionRect})
        Plat_BitBlt(draw.dc, r.left, r.top, Width(r), Height(r), draw.Backdrop(), r.left, r.top, SRCCOPY);
}

void ShellButton::SetSounds(const char* rollOver, const char* click) {
    CopyText(rollOverSound, sizeof rollOverSound, rollOver);
    CopyText(clickSound, sizeof clickSound, click);
    customSounds = true;
}

void ShellButton::SetCaption(const char* text) { CopyText(caption, sizeof caption, text); }

// A text argument is drawn in place of the stored caption, but only while the stored caption is
// not "NULL". With DT_NOCLIP the text can run past captionRect.
void ShellButton::DrawCaption(const char* text) {
    if (std::strcmp(caption, "NULL") == 0 || !Plat_IsWindow(window)) return;
    WindowDraw draw(window);
    const PlatGdiObj oldFont = font ? Plat_SelectObject(draw.dc, font) : 0;
    Plat_SetBkMode(draw.dc, TRANSPARENT);
    Plat_SetTextColor(draw.dc, colour);
    PlatRect r = captionRect;
    Plat_DrawText(draw.dc, text ? text : caption, -1, &r, DT_NOCLIP | DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    if (oldFont) Plat_SelectObject(draw.dc, oldFont);
}

// Ignored when the button has no caption. A width or height of 0 takes the button's own, and the
// caption is drawn at once in its new place.
void ShellButton::SetTextRect(int x, int y, int width, int height) {
    if (!hasCaption) return;
    if (width == 0) width = Width(rect);
    if (height == 0) height = Height(rect);
    captionRect = PlatRect{x, y, x + width, y + height};
    DrawCaption(nullptr);
}

// ---- ShellText ------------------------------------------------------------------------------

ShellText::ShellText(WindowHandle w, const char* t, int x, int y, int width, int height, uint32_t f)
    : window(w), format(f ? f : kDefaultFormat) {
    // A null text is stored as empty, and a zero format takes kDefaultFormat.
    CopyText(text, sizeof text, t);
    rect = PlatRect{x, y, x + width, y + height};
    mask = WhiteMask(width, height);
    const ShellFontState& fonts = Shell_FontState();
    font = Shell_CreateFont(fonts.face, fonts.size1, 2);
}

ShellText::~ShellText() {
    if (font) Plat_DeleteObject(font);
    if (mask) Plat_DeleteObject(mask);
}

void ShellText::SetText(const char* t) { CopyText(text, sizeof text, t); }

// If the new font cannot be made, the old one stays selected for drawing.
void ShellText::SetFont(const char* face, int size) {
    const PlatGdiObj made = Shell_CreateFont(face, size, 2);
    if (!made) return;
    if (font) Plat_DeleteObject(font);
    font = made;
}

// Unless overWindow is set, the label's area is first restored from the backdrop, so there is no
// redraw at all without one. A hidden label, or the text "NULL", only erases, which is how
// Hide(true) clears it.
int ShellText::Draw(const char* t, bool overWindow) {
    if (!Plat_IsWindow(window)) return 0;
    if (!overWindow && !Shell_Backdrop()) return 0;
    WindowDraw draw(window);
    if (!overWindow)
        Plat_BitBlt(draw.dc, rect.left, rect.top, Width(rect), Height(rect), draw.Backdrop(), rect.left, rect.top,
                    SRCCOPY);
    const char* shown = t ? t : text;
    if (visible && std::strcmp(shown, "NULL") != 0) {
        const PlatGdiObj oldFont = font ? Plat_SelectObject(draw.dc, font) : 0;
        Plat_SetBkMode(draw.dc, TRANSPARENT);
        Plat_SetTextColor(draw.dc, colour);
        PlatRect r = rect;
        Plat_DrawTextEx(draw.dc, shown, -1, &r, format, nullptr);
        if (oldFont) Plat_SelectObject(draw.dc, oldFont);
    }
    return 1;
}

void ShellText::Show(bool redraw) {
    visible = true;
    if (redraw) Draw(nullptr, false);
}

void ShellText::Hide(bool redraw) {
    visible = false;
    if (redraw) Draw(nullptr, false);
}

// ---- ShellOptionBox -------------------------------------------------------------------------

ShellOptionBox::ShellOptionBox(WindowHandle w, int n, int x, int y, int width, int height)
    : window(w), rect{x, y, x + width, y + height}, count(std::clamp(n, 0, kMaxEntries)) {
    // The label covers the whole box and shows the current entry's text.
    label = new ShellText(window, "NULL", x, y, width, height, 0);
}

ShellOptionBox::~ShellOptionBox() { delete label; }

int ShellOptionBox::SetEntry(int index, const char* text, int32_t value) {
    // An index may be at most count, so entries fill in order with no gaps, and writing at count
    // appends. For example, with count 2, index 2 stores the entry and count becomes 3, while
    // index 3 returns -1.
    if (index < 0 || index > count || index >= kMaxEntries) return -1;
    CopyText(entries[index].text, sizeof entries[index].text, text);
    entries[index].value = value;
    if (index == count) ++count;
    return 1;
}

// Every entry becomes "NULL" and 0, and with count 0 the getters and selectors answer -1.
void ShellOptionBox::Clear() {
    for (Entry& entry : entries) {
        CopyText(entry.text, sizeof entry.text, "NULL");
        entry.value = 0;
    }
    count = 0;
}

// Draws through the label with a backdrop erase, so a hidden label just clears the box.
void ShellOptionBox::ShowCurrent() {
    label->SetText(entries[current].text);
    label->Draw(nullptr, false);
}

int32_t ShellOptionBox::Select(int index) {
    if (count == 0 || index < 0 || index >= count) return -1;
    current = index;
    ShowCurrent();
    return entries[current].value;
}

// The first entry holding the value wins. With no match, the current entry stays and is redrawn.
int32_t ShellOptionBox::SelectValue(int32_t value) {
    if (count == 0) return -1;
    for (int i = 0; i < count && i < kMaxEntries; ++i)
        if (entries[i].value == value) {
            current = i;
            break;
        }
    ShowCurrent();
    return entries[current].value;
}

int32_t ShellOptionBox::Next() {
    if (count == 0) return -1;
    // Wraps from the last entry to the first. With count 3, current 2 becomes 0.
    current = current + 1 >= count ? 0 : current + 1;
    ShowCurrent();
    return entries[current].value;
}

// A disabled box returns 0, while an empty one returns -1.
int32_t ShellOptionBox::Refresh() {
    if (!enabled) return 0;
    if (count == 0) return -1;
    ShowCurrent();
    return entries[current].value;
}

int32_t ShellOptionBox::GetValue() const { return count == 0 ? -1 : entries[current].value; }
int ShellOptionBox::GetIndex() const { return count == 0 ? -1 : current; }

void ShellOptionBox::Enable(bool redraw) {
    enabled = true;
    label->visible = true;
    if (redraw) Refresh();
}

// The label is hidden and redrawn before enabled is cleared, because Refresh refuses a disabled
// box. In the other order the old text would stay on screen.
void ShellOptionBox::Disable(bool redraw) {
    label->visible = false;
    if (redraw) Refresh();
    enabled = false;
}

// ---- ShellTextPanel -------------------------------------------------------------------------

namespace {
// The standard 32-bit FNV-1a hash, using its offset basis and prime, computed over the text's
// bytes.
uint32_t Fnv1a(const std::string& text) {
    uint32_t hash = 0x811c9dc5u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}
std::string PanelText(const char* text) {
    std::string out = text ? text : "";
    // A null text becomes empty, and longer text is cut to kTextBytes - 1 bytes.
    if (out.size() > ShellTextPanel::kTextBytes - 1) out.resize(ShellTextPanel::kTextBytes - 1);
    return out;
}
}  // namespace

ShellTextPanel::ShellTextPanel(WindowHandle w, const char* t, int x, int y, int width, int height)
    : window(w), text(PanelText(t)), hash(Fnv1a(text)), rect{x, y, x + width, y + height} {
    mask = WhiteMask(width, height);
    const ShellFontState& fonts = Shell_FontState();
    font = Shell_CreateFont(fonts.face, fonts.size1, 2);
}

ShellTextPanel::~ShellTextPanel() {
    if (font) Plat_DeleteObject(font);
    if (mask) Plat_DeleteObject(mask);
}

// The mask is zeroed after deletion, so no later test of it can delete it again.
ShellLobbyTextPanel::~ShellLobbyTextPanel() {
    if (mask) Plat_DeleteObject(mask);
    mask = 0;
}

// Only the stored text changes, and the panel redraws on the next Scroll, Show, Hide or Draw.
void ShellTextPanel::SetText(const char* t) { text = PanelText(t); }

// Scroll(0) redraws at the current offset without moving it.
void ShellTextPanel::SetColor(PlatColour c, bool redraw) {
    colour = c;
    if (redraw) Scroll(0);
}

void ShellTextPanel::Show(bool redraw) {
    visible = true;
    if (redraw) Scroll(0);
}

void ShellTextPanel::Hide(bool redraw) {
    visible = false;
    if (redraw) Scroll(0);
}

// DT_CALCRECT lays the text out at the panel's width without drawing it, and grows the rectangle's
// bottom to fit. The result is how far the text's height exceeds the panel's. For example, 160
// pixels of text in a 100-pixel panel gives 60, and text that fits gives 0. Tab stops count only
// when the format has DT_TABSTOP.
int ShellTextPanel::MeasureOverflow() const {
    const PlatDC screen = Plat_CreateCompatibleDC(0);
    const PlatGdiObj oldFont = font ? Plat_SelectObject(screen, font) : 0;
    PlatRect r{0, 0, Width(rect), Height(rect)};
    PlatDrawTextParams params;
    params.tabLength = kTabLength;
    params.tabStops = tabStops.data();
    params.tabStopCount = int(tabStops.size());
    Plat_DrawTextEx(screen, text.c_str(), -1, &r, format | DT_CALCRECT, (format & DT_TABSTOP) ? &params : nullptr);
    if (oldFont) Plat_SelectObject(screen, oldFont);
    Plat_DeleteDC(screen);
    const int overflow = Height(r) - Height(rect);
    return overflow > 0 ? overflow : 0;
}

// The panel is composed off-screen: first the backdrop under it, then the text. The window then
// receives the finished panel in a single copy.
int ShellTextPanel::Render(bool tabs) {
    if (!Shell_Backdrop() || !Plat_IsWindow(window)) return 0;
    WindowDraw draw(window);
    const int w = Width(rect), h = Height(rect);
    if (w <= 0 || h <= 0) return 0;
    const PlatDC off = Plat_CreateCompatibleDC(draw.dc);
    const PlatGdiObj bitmap = Plat_CreateCompatibleBitmap(draw.dc, w, h);
    const PlatGdiObj oldBitmap = Plat_SelectObject(off, bitmap);
    Plat_BitBlt(off, 0, 0, w, h, draw.Backdrop(), rect.left, rect.top, SRCCOPY);
    if (visible) {
        const int overflow = MeasureOverflow();
        // Clamping keeps scrolling within the text. For example, an offset of 70 with an overflow
        // of 60 becomes 60, and a negative offset becomes 0. A hidden panel skips this, leaving
        // only the backdrop.
        offset = std::clamp(offset, 0, overflow);
        const PlatGdiObj oldFont = font ? Plat_SelectObject(off, font) : 0;
        Plat_SetBkMode(off, TRANSPARENT);
        Plat_SetTextColor(off, colour);
        // The text's top moves up by the offset; the panel's bottom still ends what shows.
        PlatRect r{0, -offset, w, h};
        PlatDrawTextParams params;
        params.tabLength = kTabLength;
        params.tabStops = tabStops.data();
        params.tabStopCount = int(tabStops.size());
        Plat_DrawTextEx(off, text.c_str(), -1, &r, format, tabs ? &params : nullptr);
        if (oldFont) Plat_SelectObject(off, oldFont);
    }
    Plat_BitBlt(draw.dc, rect.left, rect.top, w, h, off, 0, 0, SRCCOPY);
    Plat_SelectObject(off, oldBitmap);
    Plat_DeleteObject(bitmap);
    Plat_DeleteDC(off);
    return 1;
}

// The delta is added unchecked here, and Render clamps it when it draws a visible panel. Tab stops
// apply when the format asks for them.
int ShellTextPanel::Scroll(int delta) {
    if (!Shell_Backdrop()) return 0;
    offset += delta;
    return Render((format & DT_TABSTOP) != 0);
}

int ShellTextPanel::Draw() {
    // The format stays kTabFormat for every later Scroll as well.
    format = kTabFormat;
    return Render(true);
}

// ---- ShellSlider ----------------------------------------------------------------------------

ShellSlider::ShellSlider(WindowHandle w, void* inst, int bitmapId, int x, int y, int width, int height, int end,
                         int /*orientation: every screen's slider lies flat*/)
    : window(w), instance(inst), endWidth(end) {
    WindowDraw draw(window);
    bitmap = Shell_LoadResourceBitmap(draw.dc, bitmapId);
    rect = PlatRect{x, y, x + width, y + height};
    // The decrement zone is the leftmost `end` pixels and the increment zone the rightmost, with
    // the track between them. For example, width 200 and end 20 give a track of 160.
    decrementZone = PlatRect{x, y, x + end, y + height};
    incrementZone = PlatRect{x + width - end, y, x + width, y + height};
    mask = WhiteMask(width, height);
    trackLength = width - 2 * end;
    pixelsPerStep = trackLength / steps;
}

ShellSlider::~ShellSlider() {
    if (mask) Plat_DeleteObject(mask);
    if (bitmap) Plat_DeleteObject(bitmap);
}

// A step count of 0 or less is refused, which keeps the division defined. The division drops any
// remainder, so with a track of 160 and 7 steps, each step is 22 pixels and a full bar is 154.
bool ShellSlider::SetSteps(int n) {
    if (n <= 0) return false;
    steps = n;
    pixelsPerStep = trackLength / n;
    return true;
}

int ShellSlider::Draw(int newPosition) {
    if (!Shell_Backdrop() || !Plat_IsWindow(window)) return 0;
    WindowDraw draw(window);
    // Repainting the slider's picture over the backdrop first removes the old bar.
    Shell_TransparentBlt(draw.dc, bitmap, rect.left, rect.top, 0, draw.Backdrop());
    newPosition = std::clamp(newPosition, 0, steps);
    // The bar: 4 pixels high about the slider's middle, from the decrement zone's edge on.
    const int middle = rect.top + Height(rect) / 2;
    // The bar starts at the decrement zone's right edge. A position of 0 draws no bar, and a
    // position above steps is clamped to steps.
    const int length = newPosition * pixelsPerStep;
    if (length > 0) {
        const PlatGdiObj green = Plat_CreateSolidBrush(kShellGreen);
        Plat_FillRect(draw.dc, PlatRect{decrementZone.right, middle - 2, decrementZone.right + length, middle + 2}, green);
        Plat_DeleteObject(green);
    }
    position = newPosition;
    return 1;
}

// A point outside both zones returns -1 and plays no sound. Otherwise the position after the
// change is returned.
int ShellSlider::Click(int x, int y) {
    if (Shell_PointInRect(decrementZone, x, y)) Decrement();
    else if (Shell_PointInRect(incrementZone, x, y)) Increment();
    else return -1;
    if (clickSound) PlaySound("arrowclk.wav");
    return position;
}

// ---- AnimButton -----------------------------------------------------------------------------

AnimButton::AnimButton(WindowHandle w, const char* file, int frames, int x, int y, int width, int height, int m)
    : window(w), rect{x, y, x + width, y + height}, frameCount(frames), endFrame(frames - 1), mode(m) {
    CopyText(clip, sizeof clip, file);
    // The destination is set, and play possibly started, only when the clip opened.
    if (movie_open(clip)) movie_init(&rect);
}

AnimButton::~AnimButton() { movie_close(); }

int AnimButton::movie_open(const char* file) {
    std::string reason;
    // The clip is looked up under the data path. When opening fails, device stays 0 and every
    // later movie call returns 0.
    device = PlatMovie_Open(Plat_DataPath(file ? file : ""), window, &reason);
    if (!device) {
        Error_Warning("Gravenholt (AnimButton) movie_open error %s!", file ? file : "");
        return 0;
    }
    return 1;
}

int AnimButton::movie_init(const PlatRect* r) {
    // Without a rectangle the movie goes to 0,0 with width 639 and height 479, as Width and Height
    // subtract the edges.
    const PlatRect place = r ? *r : PlatRect{0, 0, 639, 479};
    bool ok = device && PlatMovie_SetDestination(device, place.left, place.top, Width(place), Height(place));
    // Mode kAnimButtonNoPlay only places the movie. Any other mode starts it from loopStart to the
    // last frame.
    if (ok && mode != int(kAnimButtonNoPlay)) {
        ok = PlatMovie_Play(device, loopStart, endFrame, window);
        if (ok) playing = true;
    }
    if (!ok) {
        Error_Warning("Gravenholt (AnimButton) movie_init error!");
        return 0;
    }
    return 1;
}

int AnimButton::movie_play(int from, int to) {
    if (!device || !PlatMovie_Play(device, from, to, window)) {
        Error_Warning("Gravenholt (AnimButton) movie_play error!");
        return 0;
    }
    playing = true;
    return 1;
}

int AnimButton::movie_stop() {
    if (!device) return 0;
    if (!PlatMovie_Stop(device)) {
        Error_Warning("Gravenholt (AnimButton) movie_stop error!");
        return 0;
    }
    return 1;
}

int AnimButton::movie_seek(int frame) {
    if (!device || !PlatMovie_Seek(device, frame)) {
        Error_Warning("Gravenholt (AnimButton) movie_seek error!");
        return 0;
    }
    return 1;
}

// The device and playing are cleared even when closing fails, so no later call touches a closed
// device.
int AnimButton::movie_close() {
    if (!device) return 0;
    const bool ok = PlatMovie_Close(device);
    device = 0;
    playing = false;
    if (!ok) {
        Error_Warning("Gravenholt (AnimButton) movie_close error!");
        return 0;
    }
    return 1;
}

bool AnimButton::HitTest(int x, int y) const { return Shell_PointInRect(rect, x, y); }

// Only code 1 is handled, and only while playing. A notification from another device is returned
// with its source unchanged, and 0 means this button handled or ignored it.
uint32_t AnimButton::OnNotify(uint32_t code, uint32_t from) {
    if (!playing || code != 1) return 0;
    if (from != device) return from;
    switch (notifyState) {
        // The first run's end switches to the button's mode, stops the movie and holds the last
        // frame.
        case 0:
            notifyState = mode;
            movie_stop();
            movie_seek(endFrame);
            break;
        case 2:
            movie_play(loopStart, endFrame);
            [[fallthrough]];
        // From here on, the loop restarts at restartFrame and runs to the last frame, staying in
        // state 2. Any other state just stops.
        case 3:
            loopStart = restartFrame;
            movie_play(loopStart, endFrame);
            notifyState = 2;
            break;
        default: movie_stop(); break;
    }
    return 0;
}

void AnimButton::Hover(bool inside) {
    // Ignored until the first run has ended. The hovering flag makes only entering and leaving
    // act: entering plays the loop, and leaving stops it and rewinds to loopStart.
    if (notifyState == 0) return;
    if (inside && !hovering) {
        movie_play(loopStart, endFrame);
        hovering = true;
    } else if (!inside && hovering) {
        movie_stop();
        movie_seek(loopStart);
        hovering = false;
    }
}

// Draw repaints the current picture and the caption in the new colour.
void ShellButton::SetColor(PlatColour newColour, bool redraw) {
    colour = newColour;
    if (redraw) Draw();
}
