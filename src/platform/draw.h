// 2-D drawing for the front end: drawing contexts over 32-bit surfaces, bitmaps, pens, brushes,
// palettes and the game's own bitmap fonts.
//
// Colours are packed 0x00BBGGRR. A context draws into the bitmap selected into it (a memory
// context) or into a window's place on its top-level window's dialog canvas (a window context,
// clipped to the window). Monochrome bitmaps hold 0 (black) or 1 (white) per pixel; copies
// between kinds convert as the front end's transparent blit expects:
//   colour -> monochrome: a pixel of the source context's background colour becomes 1, any
//                         other 0;
//   monochrome -> colour: 1 becomes the target context's background colour, 0 its text colour.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

using PlatColour = uint32_t;  // 0x00BBGGRR
using PlatDC = uint32_t;      // 0 names no context
using PlatGdiObj = uint32_t;  // a bitmap, pen, brush, font or palette; 0 names none

constexpr PlatColour Plat_RGB(int r, int g, int b) {
    return PlatColour(r & 0xFF) | (PlatColour(g & 0xFF) << 8) | (PlatColour(b & 0xFF) << 16);
}

// Raster operations (the values the game code passes).
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCPAINT = 0x00EE0086;      // dest OR source
constexpr uint32_t SRCAND = 0x008800C6;        // dest AND source
constexpr uint32_t SRCINVERT = 0x00660046;     // dest XOR source
constexpr uint32_t SRCERASE = 0x00440328;      // source AND NOT dest
constexpr uint32_t NOTSRCCOPY = 0x00330008;    // NOT source
constexpr uint32_t NOTSRCERASE = 0x001100A6;   // NOT (dest OR source)
constexpr uint32_t MERGEPAINT = 0x00BB0226;    // NOT source OR dest
constexpr uint32_t PATCOPY = 0x00F00021;       // the brush
constexpr uint32_t PATINVERT = 0x005A0049;     // brush XOR dest
constexpr uint32_t DSTINVERT = 0x00550009;     // NOT dest
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_NULL = 5;

// Stock objects (never deleted).
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_PALETTE = 15;

// DrawText formats.
constexpr uint32_t DT_TOP = 0x0000;
constexpr uint32_t DT_LEFT = 0x0000;
constexpr uint32_t DT_CENTER = 0x0001;
constexpr uint32_t DT_RIGHT = 0x0002;
constexpr uint32_t DT_VCENTER = 0x0004;
constexpr uint32_t DT_BOTTOM = 0x0008;
constexpr uint32_t DT_WORDBREAK = 0x0010;
constexpr uint32_t DT_SINGLELINE = 0x0020;
constexpr uint32_t DT_EXPANDTABS = 0x0040;
constexpr uint32_t DT_TABSTOP = 0x0080;
constexpr uint32_t DT_NOCLIP = 0x0100;
constexpr uint32_t DT_CALCRECT = 0x0400;
constexpr uint32_t DT_NOPREFIX = 0x0800;
constexpr uint32_t DT_EDITCONTROL = 0x2000;

// DIB colour-table use.
constexpr int DIB_RGB_COLORS = 0;  // the table holds 4-byte blue, green, red, unused entries
constexpr int DIB_PAL_COLORS = 1;  // the table holds 16-bit indices into the context's palette

// The screen's resolution, for the font size conversions.
constexpr int kPlatScreenDpi = 96;

// ---- bitmaps -----------------------------------------------------------------------------
// A 32-bit bitmap, black; the context only says where it will be drawn.
PlatGdiObj Plat_CreateCompatibleBitmap(PlatDC dc, int width, int height);
// A monochrome bitmap; bits (or none: all black) are rows of whole 16-bit words, most
// significant bit leftmost, 1 white.
PlatGdiObj Plat_CreateBitmap(int width, int height, int planes, int bitCount, const void* bits);
bool Plat_GetBitmapSize(PlatGdiObj bitmap, int* width, int* height, int* bitCount);

// A device-independent picture: bitCount 1, 8 or 24 (24-bit pixels are blue, green, red bytes);
// rows padded to 4 bytes; a positive height is stored bottom-up, a negative one top-down.
struct PlatDib {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    const uint8_t* colourTable = nullptr;  // by the usage: 4-byte entries or 16-bit indices
    int colourCount = 0;                   // entries in the table (0: 1 << bitCount for 1 and 8)
    const uint8_t* bits = nullptr;
    size_t bitsSize = 0;  // bytes at bits; rows beyond it are not drawn
};
// Draws the picture's (sx, sy, sw, sh) into (x, y, w, h) of the context (stretched when the sizes
// differ), with the raster operation. Returns the rows drawn, 0 on bad input.
int Plat_StretchDIBits(PlatDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const PlatDib& dib,
                       int usage, uint32_t rop);
int Plat_SetDIBitsToDevice(PlatDC dc, int x, int y, const PlatDib& dib, int usage);

// ---- palettes, pens, brushes -------------------------------------------------------------
PlatGdiObj Plat_CreatePalette(const PlatColour* entries, int count);
PlatGdiObj Plat_SelectPalette(PlatDC dc, PlatGdiObj palette);  // returns the old one
int Plat_RealizePalette(PlatDC dc);                             // entries in the palette
PlatGdiObj Plat_CreateSolidBrush(PlatColour colour);
PlatGdiObj Plat_CreatePen(int style, int width, PlatColour colour);
PlatGdiObj Plat_GetStockObject(int which);
// Deletes a bitmap, pen, brush, font or palette; stock objects and objects selected into a
// context are refused (false).
bool Plat_DeleteObject(PlatGdiObj object);

// ---- contexts ----------------------------------------------------------------------------
// A memory context, holding a 1 x 1 monochrome bitmap until one is selected.
PlatDC Plat_CreateCompatibleDC(PlatDC like);
bool Plat_DeleteDC(PlatDC dc);
// The context of a window: a child window draws its place on the top-level window's dialog
// canvas, a top-level window the whole canvas.
PlatDC Plat_GetDC(WindowHandle window);
int Plat_ReleaseDC(WindowHandle window, PlatDC dc);
WindowHandle Plat_WindowFromDC(PlatDC dc);
// Selects a bitmap, pen, brush or font; returns the one it replaces (0 on failure). A bitmap is
// held by one context at a time, except the stock one a memory context starts with: selecting
// it back lets go of the bitmap the context held.
PlatGdiObj Plat_SelectObject(PlatDC dc, PlatGdiObj object);
PlatColour Plat_SetTextColor(PlatDC dc, PlatColour colour);  // return the old value
PlatColour Plat_SetBkColor(PlatDC dc, PlatColour colour);
PlatColour Plat_GetBkColor(PlatDC dc);
PlatColour Plat_GetTextColor(PlatDC dc);
int Plat_SetBkMode(PlatDC dc, int mode);
// Limits drawing to the rectangle (logical coordinates) within what the context may draw.
void Plat_IntersectClipRect(PlatDC dc, int left, int top, int right, int bottom);

// ---- drawing -----------------------------------------------------------------------------
bool Plat_BitBlt(PlatDC dst, int x, int y, int w, int h, PlatDC src, int sx, int sy, uint32_t rop);
bool Plat_StretchBlt(PlatDC dst, int x, int y, int w, int h, PlatDC src, int sx, int sy, int sw, int sh,
                     uint32_t rop);
// Fills left..right-1, top..bottom-1 with the brush (a hollow brush fills nothing).
int Plat_FillRect(PlatDC dc, const PlatRect& rect, PlatGdiObj brush);
// The outline with the pen, the inside with the brush.
bool Plat_Rectangle(PlatDC dc, int left, int top, int right, int bottom);
bool Plat_MoveTo(PlatDC dc, int x, int y);
// A line with the pen from the current position up to (not including) (x, y), which becomes
// the current position.
bool Plat_LineTo(PlatDC dc, int x, int y);
PlatColour Plat_SetPixel(PlatDC dc, int x, int y, PlatColour colour);
// The pixel's colour; 0xFFFFFFFF outside what the context can read.
PlatColour Plat_GetPixel(PlatDC dc, int x, int y);

// ---- fonts and text ------------------------------------------------------------------------
struct PlatFontGlyph {
    int width = 0;              // advance and mask width in pixels
    std::vector<uint8_t> mask;  // width x height, row by row, non-zero = ink
};
struct PlatFontDesc {
    std::string face;
    int height = 0;  // pixel height of every glyph
    std::vector<PlatFontGlyph> glyphs;  // by character code, up to 256
};
// The game hands its fonts to the platform at start-up. A face and height registered again
// replace the earlier one. False on an empty face, a height outside 1..255 or a glyph whose mask
// does not match its width.
bool Plat_RegisterFont(const PlatFontDesc& font);
void Plat_ClearFonts();
struct PlatFontInfo {
    std::string face;
    int height = 0;
    int averageWidth = 0;
};
// Every registered font, in registration order; with a face, only that face (case ignored).
std::vector<PlatFontInfo> Plat_ListFonts(const char* face = nullptr);
// The registered font of that face (case ignored) and height; the nearest height of the face
// when that height is missing; 0 when the face is not registered.
PlatGdiObj Plat_CreateFont(const char* face, int height);
bool Plat_GetFontInfo(PlatGdiObj font, PlatFontInfo* info);
bool Plat_GetTextExtent(PlatDC dc, const char* text, int length, int* width, int* height);

struct PlatDrawTextParams {
    int tabLength = 8;  // in average character widths
    // Tab stops of their own, in average character widths from the line's start, ascending; a tab
    // past the last stop goes on by tabLength from it. None: a stop every tabLength.
    const int* tabStops = nullptr;
    int tabStopCount = 0;
    int leftMargin = 0;
    int rightMargin = 0;
    int lengthDrawn = 0;  // out
};
// Lays out and draws text in the rectangle (logical coordinates) with the context's font, text
// colour and background mode. Returns the height of the text (with DT_VCENTER or DT_BOTTOM on a
// single line, the offset of its bottom from the rectangle's top); with DT_CALCRECT nothing is
// drawn and the rectangle is set to bound the text. A length of -1 takes the whole string.
int Plat_DrawTextEx(PlatDC dc, const char* text, int length, PlatRect* rect, uint32_t format,
                    PlatDrawTextParams* params);
int Plat_DrawText(PlatDC dc, const char* text, int length, PlatRect* rect, uint32_t format);
bool Plat_TextOut(PlatDC dc, int x, int y, const char* text, int length);

// ---- dialog canvases -----------------------------------------------------------------------
// The 640 x 480 picture a top-level window's dialogs are drawn into (made on first use, black).
constexpr int kPlatCanvasWidth = 640;
constexpr int kPlatCanvasHeight = 480;
// The canvas as 0x00BBGGRR words, row by row; null when the window has none.
const uint32_t* Plat_CanvasPixels(WindowHandle topLevel);
// Whether anything drew into the canvas since it was last presented.
bool Plat_CanvasDirty(WindowHandle topLevel);
// Shows the canvas through the window's 32-bit present (scaled to the window); clears dirty.
bool Plat_CanvasPresent(WindowHandle topLevel);
// Off: a present only takes the canvas as shown (a run nobody watches, whose screens still paint
// into their canvases as ever); on again with Plat_DrawReset.
void Plat_SetCanvasPresents(bool presents);
void Plat_CanvasForget(WindowHandle topLevel);

// Everything above back to nothing (tests).
void Plat_DrawReset();
