// A bitmap font a test can read back off the screen: each glyph is 9 pixels high, its first
// column inked on row 0 and on row 1 + b for each set bit b of its character code, its other
// columns blank. Drawn with the background left as it was, a text reads back glyph by glyph.
#pragma once
#include <functional>
#include <string>

struct GraphicBuffer;

constexpr int kReadableGlyphWidth = 2, kReadableHeight = 9;

// The font file's bytes; each glyph width(code) pixels wide (kReadableGlyphWidth when no width is
// given).
std::string ReadableFont_Bytes(const std::function<int(int code)>& width = nullptr);
// Writes the font as the file `name` into the directory; a failure is a test failure.
void ReadableFont_Write(const std::string& dir, const std::string& name,
                        const std::function<int(int code)>& width = nullptr);
// The text whose first glyph's top-left pixel is (x, y) of the buffer (its clip origin added),
// inked in the colour: glyph after glyph, glyphWidth apart, while row 0 is inked.
std::string ReadableFont_Read(const GraphicBuffer* buffer, int x, int y, int colour,
                              int glyphWidth = kReadableGlyphWidth);
