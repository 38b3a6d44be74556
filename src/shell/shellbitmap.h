// The shell's drawing primitives: its own BMP reader and picture (ShellBitmap), the transparent
// blit that puts every widget over the screen's backdrop, the backdrop itself, the strict hit
// test and the choice of the shell's fonts among those the game registered.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/draw.h"
#include "platform/window.h"

// The 40-byte info header as the file has it (the bit count set to 24 once an 8-bit picture was
// widened), followed by the palette indices 0..255 that 1-bit pictures draw through.
struct ShellBitmapHeader {
    uint8_t info[40] = {};
    uint16_t indices[256] = {};

    int32_t Width() const;
    int32_t Height() const;
    int BitCount() const;
};

// Pictures larger than this either way are refused as damaged.
constexpr int32_t kShellBitmapMaxSide = 4096;

// Reads a 1-, 8- or 24-bit BMP: by its plain name from the data archive first, else from the
// path. The pixel data starts right behind the colour table the bit count implies. 8-bit
// pictures come out as 24-bit rows of blue, green, red. False when the file cannot be had, is
// shorter than its headers, has a width or height outside 1..4096 (a top-down picture included)
// or rows that reach past its end. Another bit count is a fatal error.
bool Read_Shell_Bitmap(const char* path, uint8_t palette[1024], ShellBitmapHeader* header, std::vector<uint8_t>* bits);
// The same over a file's bytes.
bool Shell_ParseBitmap(const uint8_t* data, uint64_t size, uint8_t palette[1024], ShellBitmapHeader* header,
                       std::vector<uint8_t>* bits);

class ShellBitmap {
public:
    // A picture that cannot be read is traced and replaced by a black 16 x 16 one.
    ShellBitmap(const char* path, int x, int y);
    ~ShellBitmap();
    ShellBitmap(const ShellBitmap&) = delete;
    ShellBitmap& operator=(const ShellBitmap&) = delete;

    // The whole picture at its place; 1-bit pictures through the context's palette.
    void Draw(PlatDC dc) const;
    // The opening effect: the centred part of the picture grows two lines a step until it is
    // whole. The window is shown after a step at most once per display refresh, so the opening
    // takes about half a second however tall the picture is.
    void DrawZoom(PlatDC dc) const;
    // One step of the opening: the centred part `lines` high.
    void DrawZoomStep(PlatDC dc, int lines) const;

    int Width() const { return header.Width(); }
    int Height() const { return header.Height(); }
    int BitCount() const { return header.BitCount(); }
    PlatDib Dib() const;
    int Usage() const { return BitCount() < 9 ? DIB_PAL_COLORS : DIB_RGB_COLORS; }

    PlatGdiObj palette = 0;
    ShellBitmapHeader header;
    std::vector<uint8_t> bits;
    int x = 0, y = 0, right = 0, bottom = 0;
};

// Strictly inside: a point on any edge is outside.
bool Shell_PointInRect(const PlatRect& rect, int x, int y);

// Draws the bitmap at (x, y) with the key colour's pixels transparent; what shows through comes
// from the backdrop context at (x, y) when one is given, else from the target itself.
void Shell_TransparentBlt(PlatDC dc, PlatGdiObj bitmap, int x, int y, PlatColour key, PlatDC backdrop);

// The backdrop of the current screen: 640 x 480, made from the picture or, without one, copied
// from the window's pixels. Replaces the one before.
void Shell_CaptureBackdrop(WindowHandle window, const ShellBitmap* picture);
void Shell_FreeBackdrop();
PlatGdiObj Shell_Backdrop();
// A memory context holding the backdrop (0 without one); free it with Shell_ReleaseBackdropDC.
PlatDC Shell_BackdropDC(PlatDC like);
void Shell_ReleaseBackdropDC(PlatDC dc);

// The shell's font settings: face and its two sizes, and the font the enumeration made last.
struct ShellFontState {
    char face[64];
    int size1;
    int size2;
    PlatGdiObj lastFont;
    int foundHeight;
};
ShellFontState& Shell_FontState();

// The enumeration callback: mode 0 takes the first font offered, mode 1 only the face
// "System", mode 2 only the requested face (case ignored) at the requested size. A font taken
// is created into the state's last font and the answer is 0 (stop); a font skipped sets the
// found height to -1 and answers 1 (go on).
int Shell_FontEnumProc(const PlatFontInfo& font, int mode, const char* face, int size);
// Offers every registered font to the callback; the font made, or 0 when none was taken.
PlatGdiObj Shell_CreateFont(const char* face, int size, int mode);

// The backdrop freed and the font settings back to their defaults (the shared test fixture).
void ShellBitmap_Reset();
