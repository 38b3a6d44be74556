// A hand-built bitmap font for pixel tests: 3 pixels high; every printable character but the
// space is a full-height bar in its first column; "i" is 1 pixel wide, "W" 3, the rest 2 (so the
// average width, that of "x", is 2).
#pragma once
#include "platform/draw.h"

inline PlatFontDesc TinyFont(const char* face = "Tiny", int height = 3) {
    PlatFontDesc font;
    font.face = face;
    font.height = height;
    font.glyphs.resize(128);
    for (int c = 32; c < 127; ++c) {
        PlatFontGlyph& glyph = font.glyphs[size_t(c)];
        glyph.width = c == 'i' ? 1 : c == 'W' ? 3 : 2;
        glyph.mask.assign(size_t(glyph.width) * size_t(height), 0);
        if (c != ' ')
            for (int y = 0; y < height; ++y) glyph.mask[size_t(y) * size_t(glyph.width)] = 1;
    }
    return font;
}
