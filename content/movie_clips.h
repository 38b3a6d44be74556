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

// The intro's length, and the colours of its sky's top row and of its ground's nearest rows: a
// viewer (and a display test) tells the intro on the screen by them.
constexpr int kIntroSeconds = 6;
constexpr int kIntroSkyTop[3] = {14, 22, 64};
constexpr int kIntroNearGround[3] = {22, 26, 20};

}  // namespace content
