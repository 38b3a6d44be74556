// Message windows: small lists of text lines drawn over the 3-D view in the message font
// ("base6x76.fnt"), for chat lines and notices. Lines enter at the bottom and scroll up in
// quarter-line steps, may expire after the window's lifetime, or fill a window top-down.
// The font is read from the data root; the windows draw on the graphics driver's screen (their
// 640 x 480 positions scaled to its clip rectangle), time their lines by the clock's elapsed
// seconds and draw each colour as its nearest palette entry.
#pragma once
#include <cstdint>

struct BitmapFont;

constexpr uint32_t kMessageTimed = 0x01;
constexpr uint32_t kMessageVisible = 0x02;
constexpr uint32_t kMessageFastScroll = 0x04;
constexpr uint32_t kMessageFill = 0x08;
constexpr uint32_t kMessageSingleLine = 0x10;
constexpr uint32_t kMessageChanged = 0x80000000u;

constexpr int kMessageLineChars = 79;

// What the creator fills: position and size in the 640 x 480 layout, colour 0x00BBGGRR,
// lifetime in seconds. The font name is kept for the record: every window draws in the message
// font.
struct MessageWindowDesc {
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0;
    char font[40] = {};
    uint32_t colour = 0;
    float lifetime = 0.0f;
    uint32_t flags = 0;
};

struct MessageLine {
    char text[kMessageLineChars + 1] = {};
    float expiry = -1.0f;  // elapsed seconds; -1 expired or empty
    int32_t colourIndex = 0;
};

struct MessageWindow {
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0;
    int32_t lineCount = 0;  // n: n + 1 slots show, n + 5 make the ring
    int32_t maxChars = kMessageLineChars;
    int32_t lineHeight = 0;
    int32_t head = 0;
    int32_t write = 0;
    uint32_t pending = 0;  // quarter lines waiting to scroll
    MessageLine* lines = nullptr;
    uint32_t colour = 0;
    int32_t colourIndex = -1;
    int32_t tabCount = -1;
    int32_t tabs[8] = {};
    float lifetime = 0.0f;
    float earliestExpiry = -1.0f;
    uint32_t flags = 0;
    MessageWindow* next = nullptr;

    int Slots() const { return lineCount + 5; }
};

// Loads the message font once and destroys every window left over; safe to call again.
void MessageWindow_Init();
// Null when the message font did not load (a line height of 0 gives no line count) or the
// window would have no room.
MessageWindow* MessageWindow_Create(const MessageWindowDesc& desc);
void MessageWindow_SetFlags(MessageWindow* window, uint32_t mask, uint32_t bits);
void MessageWindow_SetVisible(MessageWindow* window, bool on);
void MessageWindow_Clear(MessageWindow* window);
void MessageWindow_AddLine(MessageWindow* window, const char* text);
void MessageWindow_AddColoredLine(MessageWindow* window, const char* text, uint32_t colour);
// Scrolls, expires and draws every visible window; once a frame.
void MessageWindow_DrawAll();
void MessageWindow_Destroy(MessageWindow* window);
void MessageWindow_DestroyAll();

int MessageWindow_Count();
// Whether the window is still one of the live windows (not freed by a destroy-all).
bool MessageWindow_IsListed(const MessageWindow* window);

// The message font once loaded; null before or when it did not load.
BitmapFont* MessageWindow_Font();

// Windows and font gone (the shared test fixture).
void MessageWindow_Reset();
