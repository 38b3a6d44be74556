// The command view's mouse cursors on a page of their own ("cmdcur"; a page name holds 8
// characters): the cross, select, move, attack, follow, pick-up and drop-off pointers and the map
// panel's pointer.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "sprite_writer.h"

namespace content {

// Appends the records and the page; nearest(r, g, b) is the world palette's nearest index.
void AppendCommandSprites(std::vector<SpriteRecordSpec>& records, std::vector<NamedFile>& files,
                          const std::function<uint8_t(int, int, int)>& nearest);

}  // namespace content
