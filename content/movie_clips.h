// The game's own movie clips: the intro (the title over a dawn flight), the outro that marks a
// campaign's end, and the credits, a scroll of the game's names and parts; each with a tune of
// its own. Text is drawn with the front end's fonts.
#pragma once
#include <string>
#include <vector>

#include "media_writer.h"

namespace content {

// The credits' lines from the top: headings, lines under them and blank lines.
struct CreditLine {
    enum Kind { Title, Heading, Line, Gap } kind;
    const char* text;
};
const std::vector<CreditLine>& CreditLines();

// The credits scroll by this many pixels a frame; the last line then holds in the middle.
constexpr int kCreditsScrollStep = 4;

}  // namespace content
