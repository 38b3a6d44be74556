// The command menu's data: the nine build menu files offered while the game is paused, the
// menu's label sprites (commands, cursor kinds, keys, categories, build menus and the classes
// they list) on a page of their own ("cmdmenu"), and its sounds.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "sprite_writer.h"

namespace content {

// The build menu files (one of the nine is left out on purpose: the menu shows it empty).
std::vector<ArchiveRecord> BuildMenuRecords();
// Appends the records and the page; nearest(r, g, b) is the world palette's nearest index.
void AppendMenuSprites(std::vector<SpriteRecordSpec>& records, std::vector<NamedFile>& files,
                       const std::function<uint8_t(int, int, int)>& nearest);
// Writes the build menu files and the menu's sounds into the pack folder.
bool WriteMenuWorld(const std::string& dir, std::string* error);

}  // namespace content
