/*
 * Keeps every text field in one doubly linked list headed by g_head, newest first. Each field's
 * position and width are given on a 640 by 480 virtual screen and scaled to the renderer's clip
 * rectangle whenever the field is measured or drawn. Key messages reach TextField_HandleKey, which
 * edits the buffer through TextField_OnKey and OnKeyDown and takes the focus away after Enter or
 * Esc. Each edit moves the caret and then calls ScrollToCaret or ScrollBack, so firstShown keeps
 * the caret visible. TextField_DrawAll then paints the fields from firstShown and clears their
 * changed flag.
 */
#include "core/textentry.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/seams/render.h"
#include "platform/statereset.h"

namespace {

constexpr int kVirtualWidth = 640;
constexpr int kVirtualHeight = 480;

TextField* g_head = nullptr;

// The clip rectangle is inclusive, hence the +1: left 0 and right 639 give 640.
int ClipWidth() {
    const PlatRect clip = Seam_Render().screenClip();
    return clip.right - clip.left + 1;
}
int ClipHeight() {
    const PlatRect clip = Seam_Render().screenClip();
    return clip.bottom - clip.top + 1;
}

// The width of the buffer characters from `from` to `to` - 1, measured by the renderer as one
// string.
int SpanWidth(const TextField* f, int from, int to) {
    if (to <= from) return 0;
    return Seam_Render().textWidth(std::string(f->text + from, static_cast<size_t>(to - from)).c_str());
}

// The width of the character at i, or of 'w' where the caret stands after the last one.
int CharWidth(const TextField* f, int i) {
    // A one-byte terminated string lets the renderer measure a single character.
    const char c[2] = {i < f->length ? f->text[i] : 'w', '\0'};
    return Seam_Render().textWidth(c);
}

// Example: width 320 on an 800-pixel clip gives 320 * 800 / 640 = 400 pixels; the integer division
// rounds down.
int PixelWidth(const TextField* f) { return f->width * ClipWidth() / kVirtualWidth; }

// The caret fits when the text from `first` up to the caret, plus the caret's own cell, stays
// within the field's pixel width.
bool CaretFits(const TextField* f, int first) {
    return SpanWidth(f, first, f->caret) + CharWidth(f, f->caret) <= PixelWidth(f);
}

// After a move to the right: drop characters at the left until the caret is visible.
void ScrollToCaret(TextField* f) {
    // Clamps firstShown to the caret first, then hides one more character at the left per step, so
    // at worst the loop stops at the caret.
    if (f->firstShown > f->caret) f->firstShown = f->caret;
    while (f->firstShown < f->caret && !CaretFits(f, f->firstShown)) ++f->firstShown;
}

// After a deletion: bring characters back at the left while they fit.
void ScrollBack(TextField* f) {
    // Scrolls back one character at a time and stops before the first one that would push the
    // caret cell out. After a deletion the field therefore shows as much text before the caret as
    // fits.
    ScrollToCaret(f);
    while (f->firstShown > 0 && CaretFits(f, f->firstShown - 1)) --f->firstShown;
}

void DeleteAt(TextField* f, int i) {
    // Moves the bytes after i one place left; the terminator is rewritten below, so the move
    // leaves it out.
    std::memmove(f->text + i, f->text + i + 1, static_cast<size_t>(f->length - i - 1));
    --f->length;
    f->text[f->length] = '\0';
}

void UpdateColour(TextField* f) {
    // The components are divided by 256, so 255 maps to just under 1.0.
    f->colour = Seam_Render().paletteFindNearest(f->red / 256.0f, f->green / 256.0f, f->blue / 256.0f);
}

// Works for head, middle and tail alike; g_head moves only when the field is the head.
void Unlink(TextField* f) {
    if (f->prev) f->prev->next = f->next;
    if (f->next) f->next->prev = f->prev;
    if (g_head == f) g_head = f->next;
    f->prev = f->next = nullptr;
}

int OnKeyDown(TextField* f, int key) {
    switch (key) {
        case VK_BACK:
            // Backspace never deletes into the prefix, and the changed flag is set even when
            // nothing was removed.
            if (f->caret > f->prefixLength) {
                DeleteAt(f, f->caret - 1);
                --f->caret;
                ScrollBack(f);
            }
            f->flags |= kTextFieldChanged;
            return 1;
        case VK_RETURN:
            f->flags |= kTextFieldChanged;
            // The callback may destroy the field, so nothing reads f after it; the answer 2
            // returns at once.
            if (f->onEnter) f->onEnter(f, f->text + f->prefixLength);
            return 2;
        case VK_ESCAPE:
            // Escape clears the prefix as well as the text.
            f->text[0] = '\0';
            f->length = f->prefixLength = f->caret = f->firstShown = 0;
            f->flags |= kTextFieldChanged;
            if (f->onEnter) f->onEnter(f, nullptr);
            return 2;
        case VK_END:
            // length never exceeds kTextFieldMaxLength, so this puts the caret at the end of the
            // text.
            f->caret = std::min(f->length, kTextFieldMaxLength);
            ScrollToCaret(f);
            return 1;
        case VK_HOME:
            // Resetting firstShown first lets ScrollToCaret scroll right only as far as the prefix
            // needs.
            f->caret = f->prefixLength;
            f->firstShown = 0;
            ScrollToCaret(f);
            return 1;
        case VK_LEFT:
            if (f->caret > f->prefixLength) --f->caret;
            // Moving left only needs to scroll when the caret passes firstShown; otherwise the
            // view stays where it was.
            if (f->firstShown > f->caret) f->firstShown = f->caret;
            return 1;
        case VK_RIGHT:
            if (f->caret < f->length) ++f->caret;
            ScrollToCaret(f);
            return 1;
        case VK_UP:
        case VK_DOWN:
            // The vertical arrows do not move the caret; they go to the callback, which gets 1 for
            // Up.
            if (f->onUpDown) f->onUpDown(f, key == VK_UP ? 1 : 0);
            return 1;
        case VK_DELETE:
            if (f->caret < f->length) {
                DeleteAt(f, f->caret);
                ScrollBack(f);
                f->flags |= kTextFieldChanged;
            }
            return 1;
        // Unhandled keys answer 0, leaving the message to the caller.
        default:
            return 0;
    }
}

}  // namespace

TextField* TextField_Create(const TextFieldDesc& desc) {
    // Fields are heap objects owned by the list until TextField_Destroy or TextField_DestroyAll
    // frees them.
    auto* f = new TextField;
    f->x = desc.x;
    f->y = desc.y;
    f->width = desc.width;
    // The height comes from the font in pixels, but TextField_DrawAll scales it like a
    // virtual-screen value.
    f->height = Seam_Render().fontHeight();
    f->flags = desc.flags | kTextFieldChanged;
    f->red = desc.red;
    f->green = desc.green;
    f->blue = desc.blue;
    UpdateColour(f);
    f->onEnter = desc.onEnter;
    f->onUpDown = desc.onUpDown;
    // The new field becomes the head, so drawing and the focus search reach it first.
    f->next = g_head;
    if (g_head) g_head->prev = f;
    g_head = f;
    return f;
}

void TextField_Destroy(TextField* field) {
    // A pointer that is not in the list, null included, is ignored.
    if (!TextField_IsListed(field)) return;
    Unlink(field);
    delete field;
}

// Each pass destroys the current head, so the loop ends when the list is empty.
void TextField_DestroyAll() {
    while (g_head) TextField_Destroy(g_head);
}
GV_STATE_RESET(State, TextField_DestroyAll);

// The fields stay allocated; only the head pointer is dropped.
void TextField_ClearList() { g_head = nullptr; }

bool TextField_IsListed(const TextField* field) {
    for (const TextField* f = g_head; f; f = f->next)
        if (f == field) return true;
    return false;
}

void TextField_SetEnabled(TextField* field, bool on) {
    if (!field) return;
    if (on)
        field->flags |= kTextFieldEnabled;
    else
        field->flags &= ~kTextFieldEnabled;
    UpdateColour(field);
}

void TextField_SetFocus(TextField* field, bool on) {
    if (!field) return;
    // Giving the focus clears every field's focus flag first, so while focus is set only through
    // here, at most one field holds it.
    if (on)
        for (TextField* f = g_head; f; f = f->next) f->flags &= ~kTextFieldFocused;
    if (on)
        field->flags |= kTextFieldFocused;
    else
        field->flags &= ~kTextFieldFocused;
    // Queued key and character messages are dropped, so keystrokes waiting from before the change
    // are never delivered to a field.
    Plat_RemoveMessages(WM_KEYDOWN);
    Plat_RemoveMessages(WM_CHAR);
}

TextField* TextField_GetFocused() {
    for (TextField* f = g_head; f; f = f->next)
        if (f->flags & kTextFieldFocused) return f;
    return nullptr;
}

void TextField_SetPrefix(TextField* field, const char* text) {
    if (!field) return;
    // The editable part is copied out first because the new prefix, longer or shorter, is written
    // over the same buffer.
    const std::string editable(field->text + field->prefixLength, field->text + field->length);
    const int prefix = std::min(static_cast<int>(text ? std::strlen(text) : 0), kTextFieldMaxLength);
    // Example: a 10-character prefix over 75 editable characters keeps 69 of them, filling all 79.
    const int kept = std::min(static_cast<int>(editable.size()), kTextFieldMaxLength - prefix);
    if (prefix > 0) std::memcpy(field->text, text, static_cast<size_t>(prefix));
    if (kept > 0) std::memcpy(field->text + prefix, editable.data(), static_cast<size_t>(kept));
    field->prefixLength = prefix;
    field->length = prefix + kept;
    field->text[field->length] = '\0';
    field->caret = prefix;
    field->firstShown = 0;
    field->flags |= kTextFieldChanged;
}

void TextField_SetText(TextField* field, const char* text) {
    if (!field) return;
    // Only the part after the prefix is replaced, cut to the room left: for example, 69 characters
    // after a 10-character prefix.
    const int room = kTextFieldMaxLength - field->prefixLength;
    const int n = std::min(static_cast<int>(text ? std::strlen(text) : 0), room);
    if (n > 0) std::memcpy(field->text + field->prefixLength, text, static_cast<size_t>(n));
    field->length = field->prefixLength + n;
    field->text[field->length] = '\0';
    field->caret = field->length;
    ScrollToCaret(field);
    field->flags |= kTextFieldChanged;
}

int TextField_OnKey(TextField* field, uint32_t message, WParam key) {
    if (!field || !(field->flags & kTextFieldFocused)) return 0;
    if (message == WM_CHAR) {
        // Only character codes 32 to 255 are typed; control characters and wider codes are left to
        // the caller.
        if (key < 32 || key > 255) return 0;
        // A full buffer swallows the character and answers 1, so it is not passed on.
        if (field->length >= kTextFieldMaxLength) return 1;
        // Moves the text from the caret one place right to open a gap; the terminator is rewritten
        // after the insert.
        std::memmove(field->text + field->caret + 1, field->text + field->caret,
                     static_cast<size_t>(field->length - field->caret));
        field->text[field->caret] = static_cast<char>(key);
        ++field->length;
        field->text[field->length] = '\0';
        ++field->caret;
        ScrollToCaret(field);
        field->flags |= kTextFieldChanged;
        return 1;
    }
    if (message == WM_KEYDOWN) return OnKeyDown(field, static_cast<int>(key));
    return 0;
}

int TextField_HandleKey(TextField* field, uint32_t message, WParam key) {
    const int answer = TextField_OnKey(field, message, key);
    // The listed check covers an Enter or Esc callback that destroyed the field; only a field
    // still in the list loses its focus.
    if (answer == 2 && TextField_IsListed(field)) TextField_SetFocus(field, false);
    return answer;
}

void TextField_DrawAll() {
    RenderSeam& render = Seam_Render();
    const int clipWidth = ClipWidth();
    const int clipHeight = ClipHeight();
    for (TextField* f = g_head; f; f = f->next) {
        if (!(f->flags & kTextFieldEnabled)) continue;
        // Example: x 320 on an 800 by 600 clip gives left 400. Vertical values use the 480 height,
        // so y 240 gives top 300.
        const int left = f->x * clipWidth / kVirtualWidth;
        const int top = f->y * clipHeight / kVirtualHeight;
        const int width = f->width * clipWidth / kVirtualWidth;
        const int height = f->height * clipHeight / kVirtualHeight;
        render.fillRect(left, top, left + width - 1, top + height - 1, 0);
        // The visible text: from the first shown character while it fits the field.
        int end = f->firstShown;
        while (end < f->length && SpanWidth(f, f->firstShown, end + 1) <= width) ++end;
        // end is the first character not drawn; when the first shown character is already wider
        // than the field, no text is drawn.
        if (end > f->firstShown)
            render.drawText(left, top, std::string(f->text + f->firstShown, f->text + end).c_str(), f->colour);
        if (f->flags & kTextFieldFocused) {
            // The caret is a one-pixel line on the field's bottom row, as wide as the character at
            // the caret and cut at the field's right edge.
            const int x = left + SpanWidth(f, f->firstShown, f->caret);
            const int w = CharWidth(f, f->caret);
            const int y = top + height - 1;
            render.fillRect(x, y, std::min(x + w, left + width) - 1, y, f->colour);
        }
        // The changed flag is cleared for every drawn field, so it marks edits since the last
        // frame; disabled fields keep it.
        f->flags &= ~kTextFieldChanged;
    }
}
