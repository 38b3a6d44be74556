/*
 * Loads each listed font file, copies up to its first 256 glyphs into a platform font description
 * under the file's face name, and registers that description with the platform.
 */
#include "render/shellfonts.h"

#include <memory>

#include "platform/draw.h"
#include "render/font.h"

namespace {

struct ShellFontFile {
    const char* name;
    const char* face;
};
constexpr ShellFontFile kFiles[] = {
    {"shell14.fnt", "Arial"},
    {"shell12.fnt", "Arial"},
    {"system.fnt", "System"},
};

}  // namespace

int ShellFonts_Register() {
    int registered = 0;
    for (const ShellFontFile& file : kFiles) {
        // The unique_ptr frees the loaded font once its glyphs are copied.
        std::unique_ptr<BitmapFont> font(Font_Load(FontDescriptor{file.name, 0}));
        // Failed loads and double-byte fonts are skipped.
        if (!font || (font->flags & kFontDoubleByte)) continue;
        PlatFontDesc desc;
        desc.face = file.face;
        desc.height = font->height;
        const int count = font->glyphCount < 256 ? font->glyphCount : 256;
        for (int code = 0; code < count; ++code) {
            const FontGlyph& glyph = font->glyphs[size_t(code)];
            PlatFontGlyph out;
            out.width = glyph.width;
            if (glyph.width > 0 && glyph.rows)
                out.mask.assign(glyph.rows, glyph.rows + size_t(glyph.width) * size_t(font->height));
            desc.glyphs.push_back(std::move(out));
        }
        if (Plat_RegisterFont(desc)) ++registered;
    }
    return registered;
}
