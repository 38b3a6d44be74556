// The mission result screens' data: the failed pictures by campaign and by the player's fate,
// the won backgrounds, the won pictures the campaign series name, and the typed codes' note
// files and small pictures.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "shell_pictures.h"

namespace content {

// "failed", "death", "svtlose", "svtdeath", "win", "svtwin": the 640 x 480 picture
// "bitmap\<name>.bmp"; any other name the won picture of that name (a landscape under a raised
// flag, its colours by the name).
RgbPicture ResultScreenPicture(const std::string& name);
// A typed code's small picture ("bitmap\plover.bmp", "bitmap\hedgehog.bmp").
RgbPicture CodePicture(const std::string& path);
// The typed codes' note files by name ("plover.des", ...).
std::vector<std::pair<std::string, std::string>> CodeNotes();

// The pictures under "bitmap" (the won pictures at the paths the series name), the note files
// into the archive's pack.
bool WriteResultScreens(const std::string& dir, std::string* error);

}  // namespace content
