// The terrain editor's icons on a page of their own ("edterr"): the tool buttons of its two
// panels, the pointer arrow and the button frame, all 16 x 16.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "sprite_writer.h"

namespace content {

// Appends the records and the page; nearest(r, g, b) is the world palette's nearest index.
void AppendTerrainEditorSprites(std::vector<SpriteRecordSpec>& records, std::vector<NamedFile>& files,
                                const std::function<uint8_t(int, int, int)>& nearest);

}  // namespace content
