// The front end's bitmap fonts: the shell's face at its two sizes and a "System" face, drawn
// from the sample font's own letter design at larger scales.
#pragma once
#include <string>

#include "sprite_writer.h"

namespace content {

struct ShellFontFile {
    const char* name;  // the ".fnt" file in the data root
    const char* face;  // the face the game registers it under
    int height;
};
// "shell14.fnt" and "shell12.fnt" (the shell's face at its default sizes 1 and 2) and
// "system.fnt".
extern const ShellFontFile kShellFontFiles[3];
// The font of that pixel height: the 3 x 5 letters scaled up, centred in the cell.
FontSpec ShellFont(int height);
bool WriteShellFonts(const std::string& dir, std::string* error);

}  // namespace content
