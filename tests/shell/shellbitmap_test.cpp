// The shell's BMP reader and picture, the strict hit test, the transparent blit and the choice
// of fonts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "support/exit_trap.h"
#include "support/trace_capture.h"
#include "widget_fixture.h"

namespace {

using namespace widgets_test;

// The fixture adds nothing to WidgetTest, whose helpers (WriteFile, BmpHeaders, Bmp24, At, dialog,
// root) the tests below use.
class ShellBitmapTest : public WidgetTest {};

// The exact trace line each failed read writes; the damaged-file cases count it to be sure it
// appears once per file.
constexpr const char* kReadError = "Gravenholt (ShellBitmap Class) Bitmap Read Error!\n";

// An 8-bit picture 3 pixels wide: each source row is 4 bytes, each output row 12 (9 of colour,
// 3 of padding), each index turned into its table entry's blue, green, red.
TEST_F(ShellBitmapTest, EightBitPictureWidensToPaddedBlueGreenRedRows) {
    // Headers for 3 x 2 at 8 bits, then a 1024-byte table (256 entries of blue, green, red,
    // unused) and 8 pixel bytes: two rows of 3 indices each padded to 4 with 0xEE.
    std::vector<uint8_t> file = BmpHeaders(3, 2, 8);
    std::vector<uint8_t> table(1024, 0);
    const uint8_t entries[3][4] = {{1, 2, 3, 0}, {10, 20, 30, 0}, {40, 50, 60, 0}};
    std::memcpy(table.data(), entries, sizeof entries);
    file.insert(file.end(), table.begin(), table.end());
    const uint8_t rows[8] = {0, 1, 2, 0xEE, 2, 2, 1, 0xEE};  // stored bottom row first
    file.insert(file.end(), rows, rows + 8);
    WriteFile("eight.bmp", file);

    uint8_t palette[1024];
    ShellBitmapHeader header;
    std::vector<uint8_t> bits;
    ASSERT_TRUE(Read_Shell_Bitmap("eight.bmp", palette, &header, &bits));
    EXPECT_EQ(header.BitCount(), 24) << "the copy of the header says 24 bits";
    EXPECT_EQ(header.Width(), 3);
    EXPECT_EQ(std::memcmp(palette, table.data(), 1024), 0);
    // The first stored row, indices 0, 1, 2, becomes the three table entries in turn plus 3 zero
    // bytes; the second, 2, 2, 1, becomes entries 2, 2, 1; rows keep their stored order and the
    // 0xEE padding is dropped.
    const std::vector<uint8_t> expected = {1, 2, 3, 10, 20, 30, 40, 50, 60, 0, 0, 0,
                                           40, 50, 60, 40, 50, 60, 10, 20, 30, 0, 0, 0};
    EXPECT_EQ(bits, expected);
}

// A 1-bit picture keeps its two colours and draws through the palette indices 0 and 1.
TEST_F(ShellBitmapTest, OneBitPictureKeepsItsTwoEntries) {
    std::vector<uint8_t> file = BmpHeaders(5, 2, 1);
    // Table entries are blue, green, red, unused, so the first entry is red 200 and the second
    // green 255.
    const uint8_t table[8] = {0, 0, 200, 0, 0, 255, 0, 0};  // red, green
    file.insert(file.end(), table, table + 8);
    // Each row is 4 bytes with the pixels in the high bits: 0xA8 is 10101 for the 5 pixels, 0x50
    // is 01010.
    const uint8_t rows[8] = {0xA8, 0, 0, 0, 0x50, 0, 0, 0};  // bottom 1.1.1, top .1.1.
    file.insert(file.end(), rows, rows + 8);
    WriteFile("one.bmp", file);

    uint8_t palette[1024];
    ShellBitmapHeader header;
    std::vector<uint8_t> bits;
    ASSERT_TRUE(Read_Shell_Bitmap("one.bmp", palette, &header, &bits));
    EXPECT_EQ(std::memcmp(palette, table, 8), 0);
    for (int i = 8; i < 1024; ++i) ASSERT_EQ(palette[i], 0) << i;
    EXPECT_EQ(header.indices[0], 0);
    EXPECT_EQ(header.indices[1], 1);
    EXPECT_EQ(header.BitCount(), 1);
    // A 1-bit picture is not widened: its bits stay the 8 packed bytes of the file, two rows of 4.
    EXPECT_EQ(bits.size(), 8u);

    ShellBitmap picture("one.bmp", 10, 20);
    const PlatDC dc = Plat_GetDC(dialog);
    picture.Draw(dc);
    Plat_ReleaseDC(dialog, dc);
    // The top row drawn is the second stored row, .1.1., so its first pixel takes entry 0 (red)
    // and the one below it, from the bottom row 1.1.1, takes entry 1 (green).
    EXPECT_EQ(At(10, 20), Plat_RGB(200, 0, 0));
    EXPECT_EQ(At(11, 20), Plat_RGB(0, 255, 0));
    EXPECT_EQ(At(10, 21), Plat_RGB(0, 255, 0));
    EXPECT_EQ(At(11, 21), Plat_RGB(200, 0, 0));
}

// Damaged files never take the reader past the buffer (the sanitizers watch): each one is
// traced and replaced by the black 16 x 16 placeholder.
TEST_F(ShellBitmapTest, DamagedFilesGiveThePlaceholderAndTheTrace) {
    // good24 is a whole 4 x 3 picture at 24 bits, good8 a whole 4 x 2 picture at 8 bits with its
    // 1024-byte table and 8 pixel bytes, all 7; the cases below cut or bend these.
    const std::vector<uint8_t> good24 = Bmp24(4, 3, std::vector<uint32_t>(12, 0x336699));
    std::vector<uint8_t> good8 = BmpHeaders(4, 2, 8);
    good8.resize(good8.size() + 1024 + 8, 7);
    auto truncated = [](std::vector<uint8_t> bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // Builds headers for the given sides and bit count followed by payload bytes of 0x55, so only
    // the header values make the file bad.
    auto with = [](int32_t width, int32_t height, int bits, size_t payload) {
        std::vector<uint8_t> bytes = BmpHeaders(width, height, bits);
        bytes.resize(bytes.size() + payload, 0x55);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty file", {}},
        {"cut inside the file header", truncated(good24, 10)},
        {"one byte short of the headers", truncated(good24, 53)},
        {"24 bits, cut in the last row", truncated(good24, good24.size() - 1)},
        {"8 bits, cut inside the colour table", truncated(good8, 54 + 500)},
        {"8 bits, cut in the pixels", truncated(good8, good8.size() - 1)},
        {"1 bit, no colour table", with(8, 1, 1, 4)},
        {"width 0", with(0, 4, 24, 64)},
        {"negative (top-down) height", with(4, -3, 24, 64)},
        {"negative width", with(-4, 3, 24, 64)},
        {"width past 4096", with(4097, 1, 8, 1024 + 4100)},
        {"height past 4096", with(1, 4097, 24, 64)},
        {"huge sides whose row bytes overflow 32 bits", with(0x7FFFFFFF, 0x7FFFFFFF, 24, 64)},
        {"4096 x 4096 claimed by a small file", with(4096, 4096, 24, 4096)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("bad.bmp", c.bytes);
        TraceCapture trace;
        ShellBitmap picture("bad.bmp", 5, 6);
        // Whatever the damage, one trace line is written and the picture becomes 16 x 16 at 24
        // bits: 16 rows of 48 zero bytes, with right and bottom at the position plus 16 (5 + 16 =
        // 21, 6 + 16 = 22).
        EXPECT_EQ(trace.Count(kReadError), 1);
        EXPECT_EQ(picture.Width(), 16);
        EXPECT_EQ(picture.Height(), 16);
        EXPECT_EQ(picture.BitCount(), 24);
        EXPECT_EQ(picture.bits, std::vector<uint8_t>(16 * 48, 0));
        EXPECT_EQ(picture.right, 21);
        EXPECT_EQ(picture.bottom, 22);
    }
    TraceCapture trace;
    ShellBitmap missing("nowhere.bmp", 0, 0);
    EXPECT_EQ(trace.Count(kReadError), 1) << "a file that is not there";
    EXPECT_EQ(missing.Width(), 16);
}

// A 4-bit picture is not traced and replaced like damaged files: RunForExit catches the program
// ending with code 112 after a message box naming the bad bit count.
TEST_F(ShellBitmapTest, AnUnsupportedBitCountIsFatal) {
    std::vector<uint8_t> file = BmpHeaders(4, 4, 4);
    file.resize(file.size() + 64 + 8, 0);
    WriteFile("four.bmp", file);
    const int code = RunForExit([] { ShellBitmap picture("four.bmp", 0, 0); });
    EXPECT_EQ(code, 112);
    ASSERT_FALSE(Plat_MessageBoxLog().empty());
    EXPECT_EQ(Plat_MessageBoxLog().back().text, "Gravenholt (Read_Shell_Bitmap) illegal bpp Error!");
}

// The archive is asked first, by the name after the last backslash; the path only when it
// does not hold the file.
TEST_F(ShellBitmapTest, TheArchiveComesBeforeThePath) {
    // pic.bmp is both in the archive (2 wide) and on the path (3 wide), and the 2 shows the
    // archive wins; loose.bmp is only on the path, so it is read from there.
    const std::vector<uint8_t> packed = Bmp24(2, 1, {0xFF0000, 0xFF0000});
    Install({content::ArchiveRecord{"pic.bmp", std::string(packed.begin(), packed.end()), false, 0}});
    std::filesystem::create_directories(root + "/bitmap");
    WriteFile("bitmap/pic.bmp", Bmp24(3, 1, {0x00FF00, 0x00FF00, 0x00FF00}));
    WriteFile("bitmap/loose.bmp", Bmp24(3, 1, {0x00FF00, 0x00FF00, 0x00FF00}));
    ShellBitmap fromArchive("bitmap\\pic.bmp", 0, 0);
    EXPECT_EQ(fromArchive.Width(), 2);
    ShellBitmap fromPath("bitmap\\loose.bmp", 0, 0);
    EXPECT_EQ(fromPath.Width(), 3);
}

// The 8 x 4 picture sits at (100, 50); step 2 of the opening draws only its centred middle part,
// checked over a margin of two pixels around it, where everything else must stay black.
TEST_F(ShellBitmapTest, AStepOfTheOpeningDrawsTheCentredPartAtItsOffsets) {
    // 8 x 4, each row its own colour.
    const uint32_t rowColours[4] = {0x100000, 0x200000, 0x300000, 0x400000};
    std::vector<uint32_t> pixels;
    for (uint32_t c : rowColours) pixels.insert(pixels.end(), 8, c);
    WriteFile("zoom.bmp", Bmp24(8, 4, pixels));
    ShellBitmap picture("zoom.bmp", 100, 50);

    const PlatDC dc = Plat_GetDC(dialog);
    picture.DrawZoomStep(dc, 2);
    Plat_ReleaseDC(dialog, dc);
    // Two lines high and 2 x 8 / 4 = 4 wide: source x = 4 - 8 x 1 / 4 = 2, source y = 2 - 1 = 1.
    for (int y = 48; y < 56; ++y)
        for (int x = 98; x < 110; ++x) {
            const bool inside = x >= 102 && x < 106 && y >= 51 && y < 53;
            // Inside the drawn part, screen row y shows picture row y - 50, so rows 51 and 52 are
            // picture rows 1 and 2, drawn at their own places and not stretched.
            EXPECT_EQ(At(x, y), inside ? Colour(rowColours[y - 50]) : 0u) << x << "," << y;
        }

    const PlatDC again = Plat_GetDC(dialog);
    // The full opening ends with every pixel of the picture at its own place.
    picture.DrawZoom(again);
    Plat_ReleaseDC(dialog, again);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(At(100 + x, 50 + y), Colour(rowColours[y])) << "whole after the last step";
}

// However tall the picture, the opening is shown at most once a display refresh: about half a
// second of the (virtual) clock.
TEST_F(ShellBitmapTest, TheOpeningTakesAboutHalfASecondWhateverTheHeight) {
    struct Case {
        int height;
        uint32_t minMs, maxMs;
    };
    // A 4-row picture finishes within 40 ms of sleep, while 60 and 480 rows both take 450 to 510
    // ms, so the time no longer grows with the height.
    const Case cases[] = {{4, 1, 40}, {60, 450, 510}, {480, 450, 510}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        WriteFile("tall.bmp", Bmp24(2, c.height, std::vector<uint32_t>(size_t(2 * c.height), 0x808080)));
        ShellBitmap picture("tall.bmp", 0, 0);
        // The virtual clock is set for each case after loading, so the sleep total counts what
        // DrawZoom waits; the last row is then checked to be drawn grey.
        Plat_UseVirtualClock(1000);
        const PlatDC dc = Plat_GetDC(dialog);
        picture.DrawZoom(dc);
        Plat_ReleaseDC(dialog, dc);
        EXPECT_GE(Plat_VirtualSleepTotal(), c.minMs);
        EXPECT_LE(Plat_VirtualSleepTotal(), c.maxMs);
        EXPECT_EQ(At(1, c.height - 1), Plat_RGB(128, 128, 128));
    }
}

TEST(ShellPointInRect, APointOnAnyEdgeIsOutside) {
    // Left 10, top 20, right 30, bottom 40: a point counts as inside only when strictly between
    // both pairs, 11 to 29 across and 21 to 39 down.
    const PlatRect r{10, 20, 30, 40};
    struct Case {
        int x, y;
        bool inside;
    };
    const Case cases[] = {
        {10, 30, false}, {30, 30, false}, {20, 20, false}, {20, 40, false},  // the four edges
        {10, 20, false}, {30, 40, false},                                  // corners
        {11, 21, true},  {29, 39, true},  {20, 30, true},
        {9, 30, false},  {31, 30, false}, {20, 19, false}, {20, 41, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Shell_PointInRect(r, c.x, c.y), c.inside) << c.x << "," << c.y;
}

// Black pixels of the picture show what lies behind, others replace it; behind is the
// backdrop's pixels when a backdrop context is given, else the window's own.
TEST_F(ShellBitmapTest, TransparentBlitShowsTheBackgroundThroughBlack) {
    // The backdrop is blue, the window green, and resource 11 is a 3 x 1 picture of black, red,
    // black.
    SolidBackdrop(Plat_RGB(0, 0, 255));
    Paint(PlatRect{0, 0, 640, 480}, Plat_RGB(0, 128, 0));  // the window now differs from the backdrop
    WriteResource(11, 3, 1, {0x000000, 0xFF0000, 0x000000});
    const PlatDC dc = Plat_GetDC(dialog);
    const PlatGdiObj bitmap = Shell_LoadResourceBitmap(dc, 11);
    const PlatDC backdrop = Shell_BackdropDC(dc);
    Shell_TransparentBlt(dc, bitmap, 100, 100, 0, backdrop);
    Shell_TransparentBlt(dc, bitmap, 200, 100, 0, 0);
    Shell_ReleaseBackdropDC(backdrop);
    Plat_ReleaseDC(dialog, dc);
    Plat_DeleteObject(bitmap);
    struct Case {
        int x;
        PlatColour colour;
    };
    // At 100 to 102 black shows the blue backdrop and red replaces it; at 200 to 202, with no
    // backdrop context, black shows the window's green; 103 lies past the picture and keeps the
    // green.
    const Case cases[] = {
        {100, Plat_RGB(0, 0, 255)}, {101, Plat_RGB(255, 0, 0)}, {102, Plat_RGB(0, 0, 255)}, {103, Plat_RGB(0, 128, 0)},
        {200, Plat_RGB(0, 128, 0)}, {201, Plat_RGB(255, 0, 0)}, {202, Plat_RGB(0, 128, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(At(c.x, 100), c.colour) << c.x;
}

// Mode 2 matches the face in any case at the size asked, mode 1 takes only a face named SYSTEM,
// and mode 0 takes the first font registered; each font made is recorded as lastFont.
TEST_F(ShellBitmapTest, FontChoiceByMode) {
    Plat_ClearFonts();
    ASSERT_TRUE(Plat_RegisterFont(TinyFont("Other", 10)));
    ASSERT_TRUE(Plat_RegisterFont(TinyFont("Arial", 14)));
    ASSERT_TRUE(Plat_RegisterFont(TinyFont("Arial", 12)));
    ASSERT_TRUE(Plat_RegisterFont(TinyFont("SYSTEM", 16)));
    struct Case {
        int mode;
        const char* face;
        int size;
        const char* faceMade;
        int heightMade;
    };
    const Case cases[] = {
        {2, "arial", 12, "Arial", 12},   // the face without regard to case, at the size asked
        {2, "ARIAL", 14, "Arial", 14},
        {1, "Arial", 14, "SYSTEM", 16},  // only the System face
        {0, "Arial", 14, "Other", 10},   // the first offered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const PlatGdiObj font = Shell_CreateFont(c.face, c.size, c.mode);
        PlatFontInfo info;
        ASSERT_TRUE(Plat_GetFontInfo(font, &info));
        EXPECT_EQ(info.face, c.faceMade);
        EXPECT_EQ(info.height, c.heightMade);
        EXPECT_EQ(Shell_FontState().lastFont, font);
        Plat_DeleteObject(font);
    }
    // No registered face matches, so no font is made and foundHeight is left at -1.
    EXPECT_EQ(Shell_CreateFont("Courier", 12, 2), 0u) << "a face nobody registered";
    EXPECT_EQ(Shell_FontState().foundHeight, -1);
    Plat_ClearFonts();
    ASSERT_TRUE(Plat_RegisterFont(TinyFont("Arial", 14)));
    // With only Arial registered, mode 1 finds no System face and makes no font, though Arial 14
    // matches the face and size asked.
    EXPECT_EQ(Shell_CreateFont("Arial", 14, 1), 0u) << "mode 1 takes nothing but System";
}

}  // namespace
