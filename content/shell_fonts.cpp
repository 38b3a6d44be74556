#include "shell_fonts.h"

#include <fstream>
#include <vector>

namespace content {

const ShellFontFile kShellFontFiles[3] = {
    {"shell14.fnt", "Arial", 14},
    {"shell12.fnt", "Arial", 12},
    {"system.fnt", "System", 16},
};

FontSpec ShellFont(int height) {
    constexpr char kInk = 15;
    constexpr char kBackground = char(255);
    // The sample cell is 4 x 8 with the letter in rows 1 to 5; the letter rows and the gap
    // column are scaled by a whole factor and the rest of the height split above and below.
    const int scale = height >= 16 ? 3 : 2;
    const int top = (height - 5 * scale) / 2;
    FontSpec font;
    font.height = height;
    for (int code = 0; code < 256; ++code) {
        int w = 0, h = 0;
        const std::vector<uint8_t> bits = SampleGlyphBits(code, &w, &h);
        GlyphSpec glyph;
        glyph.width = w * scale;
        glyph.rows.assign(size_t(glyph.width) * size_t(height), kBackground);
        for (int y = 0; y < 5 * scale; ++y)
            for (int x = 0; x < glyph.width; ++x)
                if (bits[size_t((1 + y / scale) * w + x / scale)])
                    glyph.rows[size_t((top + y) * glyph.width + x)] = kInk;
        font.glyphs.push_back(glyph);
    }
    return font;
}

bool WriteShellFonts(const std::string& dir, std::string* error) {
    for (const ShellFontFile& file : kShellFontFiles) {
        const std::string path = dir + "/" + file.name;
        const std::string bytes = FontFileBytes(ShellFont(file.height));
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            if (error) *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace content
