/*
 * Builds a font whose glyphs carry their character code as inked pixels in their first column,
 * writes it to a file, and reads drawn text back from a GraphicBuffer by testing those same
 * pixels.
 */
#include "support/readable_font.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "render/graphicbuffer.h"
#include "sprite_writer.h"

std::string ReadableFont_Bytes(const std::function<int(int code)>& width) {
    content::FontSpec spec;
    spec.height = kReadableHeight;
    for (int code = 0; code < 256; ++code) {
        content::GlyphSpec glyph;
        glyph.width = width ? width(code) : kReadableGlyphWidth;
        // The glyph starts blank, width times 9 bytes of 0xFF in rows of width bytes.
        glyph.rows.assign(size_t(glyph.width * kReadableHeight), '\xFF');
        for (int row = 0; row < kReadableHeight; ++row)
            if (glyph.width > 0 && (row == 0 || (code >> (row - 1)) & 1)) glyph.rows[size_t(row * glyph.width)] = '\1';
        spec.glyphs.push_back(glyph);
    }
    return content::FontFileBytes(spec);
}

void ReadableFont_Write(const std::string& dir, const std::string& name, const std::function<int(int code)>& width) {
    const std::string bytes = ReadableFont_Bytes(width);
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr) << dir << "/" << name;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    EXPECT_EQ(std::fclose(f), 0);
}

std::string ReadableFont_Read(const GraphicBuffer* buffer, int x, int y, int colour, int glyphWidth) {
    auto inked = [&](int px, int py) {
        // The clip origin is added before the bounds check, so x and y are relative to the clip
        // area.
        px += buffer->clipLeft, py += buffer->clipTop;
        return px >= 0 && py >= 0 && px < buffer->width && py < buffer->height &&
               buffer->pixels[size_t(py) * buffer->width + px] == colour;
    };
    std::string text;
    // Reading stops at the first position whose marker pixel is off the buffer or another colour;
    // code 0 still reads, since its marker is inked.
    for (int px = x; inked(px, y); px += glyphWidth) {
        int code = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (inked(px, y + 1 + bit)) code |= 1 << bit;
        text.push_back(char(code));
    }
    return text;
}
