/*
 * Loads BMP pictures for the shell from the data archive or the data path. It checks their headers
 * against the file size and widens 8-bit pictures to 24-bit rows. Each picture is kept as a
 * ShellBitmap with a platform palette, drawn whole, in steps, or as the opening that grows from
 * the centre. Two process-wide states sit beside it: one canvas-sized backdrop, made from a
 * picture or the window and lent out through memory contexts, and the font settings that
 * Shell_CreateFont fills by offering each listed font to Shell_FontEnumProc. ShellBitmap_Reset
 * sets both back.
 */
#include "shell/shellbitmap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/debug.h"
#include "core/helpers.h"
#include "core/zix.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/statereset.h"

namespace {

// A BMP starts with a 14-byte file header and a 40-byte info header; any colour table and the
// pixels follow.
constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
constexpr size_t kHeaders = kFileHeader + kInfoHeader;

struct Backdrop {
    PlatGdiObj bitmap = 0;
    WindowHandle window = 0;
};
Backdrop& TheBackdrop() {
    static Backdrop backdrop;
    return backdrop;
}

// Arial at sizes 14 and 12.
ShellFontState DefaultFontState() {
    ShellFontState state{};
    std::snprintf(state.face, sizeof state.face, "%s", "Arial");
    state.size1 = 14;
    state.size2 = 12;
    return state;
}

// Little-endian reads and writes; the bytes 10 00 00 00 read as 16.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using FileBytes = std::unique_ptr<uint8_t, FreeDeleter>;

// The file from the archive by its plain name, else from the path; null when neither has it.
FileBytes LoadFile(const char* path, uint64_t* size) {
    *size = 0;
    if (!path || !*path) return nullptr;
    const char* plain = path;
    // The plain name is everything after the last slash or backslash, so "bitmap\\saveload.bmp" is
    // looked up in the archive as "saveload.bmp".
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') plain = p + 1;
    if (*plain && Zix_FileExists(plain)) {
        uint32_t length = 0;
        FileBytes bytes(static_cast<uint8_t*>(Zix_LoadFile(plain, &length)));
        if (bytes) {
            *size = length;
            return bytes;
        }
    }
    // The disk is tried when the archive lacks the name or fails to load it.
    FILE* file = Plat_OpenFile(Plat_DataPath(path), "rb");
    if (!file) return nullptr;
    FileBytes bytes;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        if (length >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
            // One spare byte keeps the allocation non-zero for an empty file. Such a file then
            // reports size 0 and is refused by the parser.
            bytes.reset(static_cast<uint8_t*>(std::malloc(size_t(length) + 1)));
            // A short read drops the buffer, so the caller sees the file as missing.
            if (bytes && std::fread(bytes.get(), 1, size_t(length), file) == size_t(length)) *size = uint64_t(length);
            else bytes.reset();
        }
    }
    std::fclose(file);
    return bytes;
}

// The window a context draws for, and its top-level window (0 for a memory context).
WindowHandle TopLevelOf(PlatDC dc) {
    const WindowHandle window = Plat_WindowFromDC(dc);
    return window ? Plat_GetTopLevel(window) : 0;
}

}  // namespace

// Info-header offsets 4, 8 and 14 are file offsets 18, 22 and 28, where the parser reads the same
// fields.
int32_t ShellBitmapHeader::Width() const { return int32_t(Le32(info + 4)); }
int32_t ShellBitmapHeader::Height() const { return int32_t(Le32(info + 8)); }
int ShellBitmapHeader::BitCount() const { return info[14] | info[15] << 8; }

bool Read_Shell_Bitmap(const char* path, uint8_t palette[1024], ShellBitmapHeader* header, std::vector<uint8_t>* bits) {
    uint64_t size = 0;
    const FileBytes file = LoadFile(path, &size);
    return file && Shell_ParseBitmap(file.get(), size, palette, header, bits);
}

bool Shell_ParseBitmap(const uint8_t* data, uint64_t size, uint8_t palette[1024], ShellBitmapHeader* header,
                       std::vector<uint8_t>* bits) {
    if (!data || size < kHeaders) return false;
    const int bitCount = data[28] | data[29] << 8;
    if (bitCount != 1 && bitCount != 8 && bitCount != 24) {
        Error_Fatal("Gravenholt (Read_Shell_Bitmap) illegal bpp Error!");
        return false;
    }
    const int32_t width = int32_t(Le32(data + 18));
    const int32_t height = int32_t(Le32(data + 22));
    // A damaged header must not send the reader past the end of the file: refuse sizes no
    // shell picture has and rows the file does not hold.
    if (width <= 0 || height <= 0 || width > kShellBitmapMaxSide || height > kShellBitmapMaxSide) return false;
    // The colour table is sized from the bit count alone: two 4-byte entries for 1-bit, 256 for
    // 8-bit, none for 24-bit. The pixels start at 54 plus that.
    const uint64_t tableBytes = bitCount == 1 ? 8 : bitCount == 8 ? 1024 : 0;
    const uint64_t start = kHeaders + tableBytes;
    // Rows are padded to 4 bytes. At width 101: 1-bit 16 bytes, 8-bit 104, 24-bit 304.
    const uint64_t sourceStride = bitCount == 1   ? (uint64_t(width) + 31) / 32 * 4
                                  : bitCount == 8 ? (uint64_t(width) + 3) & ~uint64_t(3)
                                                  : (3 * uint64_t(width) + 3) & ~uint64_t(3);
    // The check is written as a subtraction from the size so the product cannot overflow past it.
    if (start > size || sourceStride * uint64_t(height) > size - start) return false;

    // The whole table is zeroed first, so entries past those copied for 1- and 24-bit pictures
    // stay zero.
    std::memset(palette, 0, 1024);
    std::memcpy(palette, data + kHeaders, size_t(tableBytes));
    std::memcpy(header->info, data + kFileHeader, kInfoHeader);
    // Identity indices; 1-bit pictures draw through the first two.
    for (int i = 0; i < 256; ++i) header->indices[i] = uint16_t(i);
    const uint8_t* source = data + start;
    if (bitCount == 8) {
        const uint64_t outStride = (3 * uint64_t(width) + 3) & ~uint64_t(3);
        bits->assign(size_t(outStride * uint64_t(height)), 0);
        for (int32_t row = 0; row < height; ++row) {
            const uint8_t* in = source + uint64_t(row) * sourceStride;
            uint8_t* out = bits->data() + uint64_t(row) * outStride;
            for (int32_t x = 0; x < width; ++x) {
                // Each index selects a blue, green, red entry of the file's table. The output rows
                // are padded again at 3 bytes per pixel.
                const uint8_t* entry = palette + size_t(in[x]) * 4;
                out[3 * x] = entry[0];
                out[3 * x + 1] = entry[1];
                out[3 * x + 2] = entry[2];
            }
        }
        // After widening the header says 24 bits, so Usage reports RGB colours. Only 1-bit
        // pictures stay palette-relative.
        Put16(header->info + 14, 24);
    } else {
        // 1- and 24-bit rows are kept exactly as the file stores them.
        bits->assign(source, source + sourceStride * uint64_t(height));
    }
    return true;
}

ShellBitmap::ShellBitmap(const char* path, int px, int py) {
    uint8_t table[1024] = {};
    if (!Read_Shell_Bitmap(path, table, &header, &bits)) {
        Debug_Trace("Gravenholt (ShellBitmap Class) Bitmap Read Error!\n");
        std::memset(table, 0, sizeof table);
        // The fallback header: 16 x 16 at 24 bits, one plane. Its rows are 48 bytes, already a
        // multiple of 4, giving 768 zero bytes of black.
        header = ShellBitmapHeader{};
        Put32(header.info, 40);
        Put32(header.info + 4, 16);
        Put32(header.info + 8, 16);
        Put16(header.info + 12, 1);
        Put16(header.info + 14, 24);
        Put32(header.info + 24, 2834);
        Put32(header.info + 28, 2834);
        for (int i = 0; i < 256; ++i) header.indices[i] = uint16_t(i);
        bits.assign(16 * 48, 0);
    }
    PlatColour entries[256];
    // Table entries are stored blue, green, red, so byte 2 is red.
    for (int i = 0; i < 256; ++i) entries[i] = Plat_RGB(table[i * 4 + 2], table[i * 4 + 1], table[i * 4]);
    palette = Plat_CreatePalette(entries, 256);
    if (!palette) Error_Fatal("Gravenholt (ShellBitmap) Create Palette Error!");
    x = px;
    y = py;
    right = x + Width();
    bottom = y + Height();
}

ShellBitmap::~ShellBitmap() {
    if (palette) Plat_DeleteObject(palette);
}

PlatDib ShellBitmap::Dib() const {
    PlatDib dib;
    dib.width = Width();
    dib.height = Height();
    dib.bitCount = BitCount();
    if (dib.bitCount == 1) {
        dib.colourTable = reinterpret_cast<const uint8_t*>(header.indices);
        dib.colourCount = 2;
    }
    dib.bits = bits.data();
    dib.bitsSize = bits.size();
    return dib;
}

void ShellBitmap::Draw(PlatDC dc) const {
    // Palette-relative pictures draw through their own palette.
    const PlatGdiObj old = Usage() == DIB_PAL_COLORS ? Plat_SelectPalette(dc, palette) : 0;
    Plat_SetDIBitsToDevice(dc, x, y, Dib(), Usage());
    if (old) Plat_SelectPalette(dc, old);
}

void ShellBitmap::DrawZoomStep(PlatDC dc, int lines) const {
    const int w = Width(), h = Height();
    if (h <= 0 || lines <= 0) return;
    const int partWidth = int(int64_t(lines) * w / h);
    const int sx = w / 2 - int(int64_t(w) * (lines / 2) / h);
    const int sy = h / 2 - lines / 2;
    if (partWidth <= 0) return;
    Plat_StretchDIBits(dc, x + sx, y + sy, partWidth, lines, sx, sy, partWidth, lines, Dib(), Usage(), SRCCOPY);
}

void ShellBitmap::DrawZoom(PlatDC dc) const {
    constexpr int kShownSteps = 30;  // about half a second of display refreshes
    constexpr uint32_t kRefreshMs = 1000 / 60;
    const PlatGdiObj old = Plat_SelectPalette(dc, palette);
    Plat_RealizePalette(dc);
    const WindowHandle top = TopLevelOf(dc);
    // Step s draws 2 * s lines, so the last step covers the picture's height rounded down to even.
    const int steps = Height() / 2;
    const int shown = steps < kShownSteps ? steps : kShownSteps;
    const uint32_t start = Plat_Milliseconds();
    int next = 1;  // the next of the shown steps
    // Each step covers the one before it whole (it grows from the centre over the same pixels),
    // so only the steps that are shown, and the last, need drawing: the picture on the screen is
    // the same, at a fraction of the cost.
    for (int step = 1; step <= steps; ++step) {
        // Show the steps that reach the next share of the opening, one refresh apart.
        if (!top || int64_t(step) * shown < int64_t(next) * steps) {
            if (step == steps) DrawZoomStep(dc, 2 * step);
            continue;  // nothing to show on
        }
        DrawZoomStep(dc, 2 * step);
        Plat_CanvasPresent(top);
        // Step n is due n refreshes of 16 ms after the start. 30 shown steps take about 480 ms.
        const uint32_t due = start + uint32_t(next) * kRefreshMs;
        const uint32_t now = Plat_Milliseconds();
        // The signed difference survives millisecond wrap-around, and there is no sleep once the
        // step is late.
        if (int32_t(due - now) > 0) Plat_Sleep(due - now);
        ++next;
    }
    if (old) Plat_SelectPalette(dc, old);
}

bool Shell_PointInRect(const PlatRect& rect, int x, int y) {
    return rect.left < x && x < rect.right && rect.top < y && y < rect.bottom;
}

void Shell_TransparentBlt(PlatDC dc, PlatGdiObj bitmap, int x, int y, PlatColour key, PlatDC backdrop) {
    int w = 0, h = 0;
    if (!Plat_GetBitmapSize(bitmap, &w, &h, nullptr) || w <= 0 || h <= 0) return;
    const PlatDC source = Plat_CreateCompatibleDC(dc);
    const PlatGdiObj oldSource = Plat_SelectObject(source, bitmap);
    const PlatDC maskDc = Plat_CreateCompatibleDC(dc), inverseDc = Plat_CreateCompatibleDC(dc);
    const PlatDC resultDc = Plat_CreateCompatibleDC(dc), saveDc = Plat_CreateCompatibleDC(dc);
    const PlatGdiObj mask = Plat_CreateBitmap(w, h, 1, 1, nullptr);
    const PlatGdiObj inverse = Plat_CreateBitmap(w, h, 1, 1, nullptr);
    const PlatGdiObj result = Plat_CreateCompatibleBitmap(dc, w, h);
    const PlatGdiObj save = Plat_CreateCompatibleBitmap(dc, w, h);
    const PlatGdiObj oldMask = Plat_SelectObject(maskDc, mask);
    const PlatGdiObj oldInverse = Plat_SelectObject(inverseDc, inverse);
    const PlatGdiObj oldResult = Plat_SelectObject(resultDc, result);
    const PlatGdiObj oldSave = Plat_SelectObject(saveDc, save);

    // The source bitmap is changed in place below, so its pixels are saved first and copied back
    // at the end.
    Plat_BitBlt(saveDc, 0, 0, w, h, source, 0, 0, SRCCOPY);
    const PlatColour oldBack = Plat_SetBkColor(source, key);
    // Copying colour to monochrome sets the pixels that match the background colour, here the key,
    // to 1.
    Plat_BitBlt(maskDc, 0, 0, w, h, source, 0, 0, SRCCOPY);  // key pixels become 1
    Plat_SetBkColor(source, oldBack);
    Plat_BitBlt(inverseDc, 0, 0, w, h, maskDc, 0, 0, NOTSRCCOPY);
    // What shows through is read before anything is written. Without a backdrop it comes from the
    // target's current pixels.
    Plat_BitBlt(resultDc, 0, 0, w, h, backdrop ? backdrop : dc, x, y, SRCCOPY);
    // Backdrop kept where the key was, black elsewhere. The source is then masked the opposite way
    // and ORed in, and the result goes to the target in one copy.
    Plat_BitBlt(resultDc, 0, 0, w, h, maskDc, 0, 0, SRCAND);
    Plat_BitBlt(source, 0, 0, w, h, inverseDc, 0, 0, SRCAND);
    Plat_BitBlt(resultDc, 0, 0, w, h, source, 0, 0, SRCPAINT);
    Plat_BitBlt(dc, x, y, w, h, resultDc, 0, 0, SRCCOPY);
    Plat_BitBlt(source, 0, 0, w, h, saveDc, 0, 0, SRCCOPY);

    Plat_SelectObject(maskDc, oldMask);
    Plat_SelectObject(inverseDc, oldInverse);
    Plat_SelectObject(resultDc, oldResult);
    Plat_SelectObject(saveDc, oldSave);
    Plat_SelectObject(source, oldSource);
    for (PlatGdiObj object : {mask, inverse, result, save}) Plat_DeleteObject(object);
    for (PlatDC context : {maskDc, inverseDc, resultDc, saveDc, source}) Plat_DeleteDC(context);
}

void Shell_CaptureBackdrop(WindowHandle window, const ShellBitmap* picture) {
    // Any earlier backdrop is freed first. If the window has no context, no backdrop remains.
    Shell_FreeBackdrop();
    const PlatDC dc = Plat_GetDC(window);
    if (!dc) return;
    Backdrop& b = TheBackdrop();
    b.bitmap = Plat_CreateCompatibleBitmap(dc, kPlatCanvasWidth, kPlatCanvasHeight);
    b.window = window;
    const PlatDC memory = Plat_CreateCompatibleDC(dc);
    const PlatGdiObj old = Plat_SelectObject(memory, b.bitmap);
    if (picture) {
        const PlatGdiObj oldPalette = Plat_SelectPalette(memory, picture->palette);
        Plat_RealizePalette(memory);
        // The picture is drawn at the origin through its own palette.
        Plat_SetDIBitsToDevice(memory, 0, 0, picture->Dib(), picture->Usage());
        if (oldPalette) Plat_SelectPalette(memory, oldPalette);
    } else {
        Plat_BitBlt(memory, 0, 0, kPlatCanvasWidth, kPlatCanvasHeight, dc, 0, 0, SRCCOPY);
    }
    // The bitmap is deselected before the memory context goes, so it lives on as the backdrop.
    Plat_SelectObject(memory, old);
    Plat_DeleteDC(memory);
    Plat_ReleaseDC(window, dc);
}

void Shell_FreeBackdrop() {
    Backdrop& b = TheBackdrop();
    if (b.bitmap) Plat_DeleteObject(b.bitmap);
    b = Backdrop{};
}

PlatGdiObj Shell_Backdrop() { return TheBackdrop().bitmap; }

PlatDC Shell_BackdropDC(PlatDC like) {
    if (!TheBackdrop().bitmap) return 0;
    // Each call makes a new context that must be given back with Shell_ReleaseBackdropDC.
    const PlatDC dc = Plat_CreateCompatibleDC(like);
    Plat_SelectObject(dc, TheBackdrop().bitmap);
    return dc;
}

void Shell_ReleaseBackdropDC(PlatDC dc) {
    if (dc) Plat_DeleteDC(dc);  // deleting the context lets go of the backdrop it held
}

ShellFontState& Shell_FontState() {
    static ShellFontState state = DefaultFontState();
    return state;
}

int Shell_FontEnumProc(const PlatFontInfo& font, int mode, const char* face, int size) {
    ShellFontState& s = Shell_FontState();
    PlatGdiObj made = 0;
    if (mode == 0) {
        made = Plat_CreateFont(font.face.c_str(), font.height);
    } else if (mode == 1) {
        if (Text_CompareNoCase(font.face.c_str(), "System") == 0) made = Plat_CreateFont(font.face.c_str(), font.height);
    } else if (mode == 2 && face && Text_CompareNoCase(font.face.c_str(), face) == 0) {
        // Sizes are points at the screen's 96 dots per inch, one pixel each.
        made = Plat_CreateFont(font.face.c_str(), size);
    }
    if (!made) {
        s.foundHeight = -1;
        return 1;
    }
    s.lastFont = made;
    PlatFontInfo info;
    // Modes 0 and 1 use the listed height and mode 2 the requested size. The found height is the
    // made font's real height, or the requested size when it cannot be read.
    s.foundHeight = Plat_GetFontInfo(made, &info) ? info.height : size;
    return 0;
}

PlatGdiObj Shell_CreateFont(const char* face, int size, int mode) {
    ShellFontState& s = Shell_FontState();
    // Cleared so that no font left over from an earlier search is reported.
    s.lastFont = 0;
    for (const PlatFontInfo& font : Plat_ListFonts())
        if (Shell_FontEnumProc(font, mode, face, size) == 0) return s.lastFont;
    return 0;
}

void ShellBitmap_Reset() {
    TheBackdrop() = Backdrop{};  // the drawing objects went with the platform's own reset
    Shell_FontState() = DefaultFontState();
}
GV_STATE_RESET(State, ShellBitmap_Reset);
