/*
 * Keeps a linked list of on-screen message windows sharing one bitmap font, each holding its text
 * in a ring of lineCount + 5 lines. AddColoredLine wraps text by glyph width and a 79-character
 * limit and passes each piece to Store. Store stamps the expiry time and palette colour, then
 * calls Advance to move the write slot. Scrolling windows add four quarter-lines of pending scroll
 * per line, and DrawAll uses that up frame by frame, moving head on at each whole line and drawing
 * lineCount + 1 rows with a drop shadow. Fill windows instead write slots downward from 0 until
 * full and never scroll.
 */
#include "shell/messagewindow.h"

#include <cstring>
#include <new>

#include "core/clock.h"
#include "core/sysprobe.h"
#include "render/font.h"
#include "render/graphicdriver.h"
#include "render/palette.h"
#include "platform/statereset.h"

namespace {

// Head of the singly linked window list, with the newest window first.
MessageWindow* g_windows = nullptr;
BitmapFont* g_font = nullptr;

void DrawMessageText(BitmapFont* font, int x, int y, const char* text, int colourIndex) {
    Font_SetColor(font, colourIndex);
    Font_DrawText(font, &g_graphicDriver.screen, x, y, text);
}

// The colour is 0x00BBGGRR, so red is the low byte. For example, 0x0000FF00 looks up red 0, green
// 1.0, blue 0.
int32_t NearestIndex(uint32_t colour) {
    return Palette_FindNearest(float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                               float((colour >> 16) & 0xFF) / 255.0f);
}

int GlyphWidth(char c) { return g_font ? Font_GetGlyphWidth(g_font, uint8_t(c)) : 0; }

// Only fill windows can be full: once lineCount + 1 lines are written, every visible row is used.
// Scrolling windows always accept lines.
bool Full(const MessageWindow* w) { return (w->flags & kMessageFill) && w->write >= w->lineCount + 1; }

// Scrolling windows move write around the ring. When it reaches head, the oldest line is dropped
// and one line of pending scroll goes with it. For example, with lineCount 3 there are 8 slots and
// write starts at 3.
void Advance(MessageWindow* w) {
    if (w->flags & kMessageFill) {
        ++w->write;
        return;
    }
    w->write = (w->write + 1) % w->Slots();
    if (w->write == w->head) {
        // The ring caught up with the oldest line: it goes at once, with its pending scroll.
        w->head = (w->head + 1) % w->Slots();
        // The test keeps the unsigned count from wrapping below zero when less than a line is
        // pending.
        if (w->pending > 3) w->pending -= 4;
    }
    w->pending += 4;
}

void Store(MessageWindow* w, const char* text, int length, int32_t colourIndex) {
    MessageLine& line = w->lines[w->write];
    // The slot holds 79 characters plus the terminator, so longer pieces are cut.
    if (length > kMessageLineChars) length = kMessageLineChars;
    std::memcpy(line.text, text, size_t(length));
    line.text[length] = 0;
    // The expiry is an absolute elapsed-seconds time: now plus the window's lifetime.
    line.expiry = Clock_GetElapsed() + w->lifetime;
    line.colourIndex = colourIndex;
    Advance(w);
    w->flags |= kMessageChanged;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

BitmapFont* MessageWindow_Font() { return g_font; }

void MessageWindow_Init() {
    // Mission set-up calls this again for every mission: the font stays, old windows go.
    MessageWindow_DestroyAll();
    // Loaded once; a start-up before the data was reachable tries again at the next call.
    if (!g_font) g_font = Font_Load(FontDescriptor{"base6x76.fnt", 0});
}

MessageWindow* MessageWindow_Create(const MessageWindowDesc& desc) {
    // The line height comes from the shared font, so a window made before the font loads is
    // refused.
    const int32_t lineHeight = g_font ? g_font->height : 0;
    // Without the message font there is no line height to count lines by.
    if (lineHeight <= 0) return nullptr;
    const bool single = (desc.flags & kMessageSingleLine) != 0;
    const int32_t height = single ? lineHeight : desc.height;
    // A window 50 high with a 12-pixel font gets 4 lines, showing 5 rows, in a 9-slot ring.
    const int32_t count = single ? 1 : height / lineHeight;
    if (count < 0) return nullptr;
    MessageWindow* w = new (std::nothrow) MessageWindow;
    if (!w) return nullptr;
    w->lines = new (std::nothrow) MessageLine[size_t(count) + 5];
    if (!w->lines) {
        delete w;
        return nullptr;
    }
    w->x = desc.x;
    w->y = desc.y;
    w->width = desc.width;
    w->height = height;
    w->lineCount = count;
    w->lineHeight = lineHeight;
    w->colour = desc.colour;
    w->lifetime = desc.lifetime;
    w->flags = desc.flags;
    // Scrolling windows start writing at slot count, the bottom visible row below head 0; fill
    // windows start at the top.
    w->write = (desc.flags & kMessageFill) ? 0 : count;
    for (int i = 0; i < w->Slots(); ++i) w->lines[i] = MessageLine{};
    // The new window is pushed onto the front of the list.
    w->next = g_windows;
    g_windows = w;
    return w;
}

void MessageWindow_SetFlags(MessageWindow* w, uint32_t mask, uint32_t bits) {
    // Only the bits inside mask are replaced; the others keep their value.
    if (w) w->flags = (bits & mask) | (w->flags & ~mask);
}

void MessageWindow_SetVisible(MessageWindow* w, bool on) {
    if (!w) return;
    if (on) w->flags |= kMessageVisible;
    else w->flags &= ~kMessageVisible;
    // The window's palette index is recomputed from its colour whenever visibility changes.
    w->colourIndex = NearestIndex(w->colour);
}

void MessageWindow_Clear(MessageWindow* w) {
    if (!w) return;
    for (int i = 0; i < w->Slots(); ++i) {
        w->lines[i] = MessageLine{};
        w->lines[i].expiry = 0.0f;
    }
    w->head = 0;
    // The write position returns to its starting slot, as in MessageWindow_Create.
    w->write = (w->flags & kMessageFill) ? 0 : w->lineCount;
    w->flags |= kMessageChanged;
}

void MessageWindow_AddLine(MessageWindow* w, const char* text) {
    if (w) MessageWindow_AddColoredLine(w, text, w->colour);
}

void MessageWindow_AddColoredLine(MessageWindow* w, const char* text, uint32_t colour) {
    // A full fill window drops new text without wrapping it.
    if (!w || Full(w)) return;
    const int32_t colourIndex = NearestIndex(colour);
    if (!text || !*text) return;
    int start = 0;
    int width = 0;
    int i = 0;
    while (text[i]) {
        width += GlyphWidth(text[i]);
        // A piece ends when 79 characters are already taken or the running pixel width passes the
        // window width.
        if (i - start >= kMessageLineChars || width > w->width) {
            // The line ends after the last blank before the current character, else just
            // before it; never before its first character, or a glyph wider than the window
            // would stop the wrap for good.
            int end = i;
            // On the character limit the current character would be the 80th, so the blank search
            // starts one before it. On the width limit it starts at the overflowing character. For
            // example, at width 30 with 6-pixel glyphs, "ab cd ef" overflows at the blank at index
            // 5, stores "ab cd " and then "ef".
            const int from = (i - start >= kMessageLineChars) ? i - 1 : i;
            for (int j = from; j >= start; --j) {
                if (IsSpace(text[j])) {
                    end = j + 1;
                    break;
                }
            }
            if (end <= start) end = start + 1;
            Store(w, text + start, end - start, colourIndex);
            if (Full(w)) return;
            start = end;
            // Scanning resumes at the break with the width reset, so characters after the break
            // are measured again for the next piece.
            i = end;
            width = 0;
            continue;
        }
        ++i;
    }
    if (i > start) Store(w, text + start, i - start, colourIndex);
}

void MessageWindow_DrawAll() {
    BitmapFont* font = g_font;
    // Japanese mode draws with the main font when one is loaded.
    if (Lang_IsJapanese() && Font_Main()) font = Font_Main();
    if (!font || !g_windows) return;
    Font_SetSourceRemap(font, 256);
    // Positions are laid out on 640 x 480 and scaled to the screen's clip rectangle.
    const GraphicBuffer& screen = g_graphicDriver.screen;
    // These are the clip rectangle's size in pixels, used to scale the 640 x 480 layout.
    const int screenWidth = screen.clipRight - screen.clipLeft + 1;
    const int screenHeight = screen.clipBottom - screen.clipTop + 1;
    const float now = Clock_GetElapsed();
    for (MessageWindow* w = g_windows; w; w = w->next) {
        if (!(w->flags & kMessageVisible)) continue;
        const int slots = w->Slots();
        if (w->pending) {
            // Fast scroll uses up a whole line per frame and normal scroll one quarter; the
            // subtraction never passes zero.
            const uint32_t step = (w->flags & kMessageFastScroll) ? 4u : 1u;
            w->pending -= step < w->pending ? step : w->pending;
            // Each time pending reaches a multiple of 4, a full line has left the top, so head
            // moves on and that slot is emptied. For example, with pending 4 and normal scroll,
            // head advances on the fourth frame.
            if (w->pending % 4 == 0) {
                const int left = w->head;
                w->head = (w->head + 1) % slots;
                w->lines[left] = MessageLine{};
            }
        }
        // The upward shift is (4 - pending mod 4) mod 4 quarters of a line. With a 12-pixel line,
        // pending 3 shifts 3 pixels and pending 1 shifts 9, so lines glide up until head advances
        // and the shift returns to 0.
        const int offset = int((0u - w->pending) & 3u) * w->lineHeight / 4;
        // Drawing runs over lineCount + 1 rows; the extra row carries the line scrolling in from
        // below.
        for (int i = 0; i <= w->lineCount; ++i) {
            MessageLine& line = w->lines[(w->head + i) % slots];
            if (w->flags & kMessageTimed) {
                // Expired lines are marked -1 and skipped. The first live expiry seen while
                // earliestExpiry is -1 is recorded there.
                if (now > line.expiry) line.expiry = -1.0f;
                else if (w->earliestExpiry == -1.0f) w->earliestExpiry = line.expiry;
                if (line.expiry < 0.0f) continue;
            }
            if (!line.text[0]) continue;
            if (w->tabCount > 0) Font_SetTabStops(w->tabCount, w->tabs);
            else Font_ResetTabStops();
            // For example, x 320 on an 800-pixel-wide clip rectangle draws at 400.
            const int x = screenWidth * w->x / 640;
            const int y = screenHeight * w->y / 480 + i * w->lineHeight - offset;
            // The shadow is drawn first, one pixel down and right in palette index 0, then the
            // text in the line's colour.
            DrawMessageText(font, x + 1, y + 1, line.text, 0);
            DrawMessageText(font, x, y, line.text, line.colourIndex);
        }
        // The changed flag clears only once no scroll is pending.
        if (!w->pending) w->flags &= ~kMessageChanged;
    }
}

void MessageWindow_Destroy(MessageWindow* w) {
    if (!w) return;
    // Walking links by address unlinks the window even when it is the head. The window is freed
    // whether or not it was found in the list.
    for (MessageWindow** link = &g_windows; *link; link = &(*link)->next) {
        if (*link == w) {
            *link = w->next;
            break;
        }
    }
    delete[] w->lines;
    delete w;
}

bool MessageWindow_IsListed(const MessageWindow* window) {
    for (const MessageWindow* w = g_windows; w; w = w->next)
        if (w == window) return true;
    return false;
}

void MessageWindow_DestroyAll() {
    while (g_windows) MessageWindow_Destroy(g_windows);
}

int MessageWindow_Count() {
    int n = 0;
    for (MessageWindow* w = g_windows; w; w = w->next) ++n;
    return n;
}

void MessageWindow_Reset() {
    MessageWindow_DestroyAll();
    Font_Free(g_font);
    g_font = nullptr;
}
GV_STATE_RESET(State, MessageWindow_Reset);
