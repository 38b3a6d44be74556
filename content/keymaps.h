// The key maps of the sample world: "input.map" and the device defaults in "tovak" (sinks bound
// to keys, mouse and stick), "gamekey.map" (the game keys) and "label.map" (screen texts).
#pragma once
#include <string>

namespace content {

std::string InputMapText();
std::string KeyboardDefaultsText();
std::string MouseDefaultsText();
std::string JoystickDefaultsText();
std::string GameKeyMapText();
std::string LabelMapText();

// The copy of the world's "input.map" the tool keeps beside it, to know its own file from a
// player's key bindings of the same name on the next run.
constexpr const char* kGeneratedInputMap = "input.map.generated";

// Writes the five key-map files into dir. An "input.map" there that is neither this tool's last
// one nor the new one is a player's: it is left as it is, with a line on standard error.
bool WriteKeyMaps(const std::string& dir, std::string* error);

}  // namespace content
