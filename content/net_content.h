// The network game's files in the data root: "net.ini" with its [Net] settings at their defaults,
// each transport's own ".ini" ("dll\wlan.ini", "dll\winet.ini", "dll\wipxd.ini") and the player
// flag pictures "flag0001.bmp" to "flag0004.bmp" (64 x 32, one bit a pixel: 256 pixel bytes);
// the deathmatch map "multDM01"'s picture "bitmap\multDM01.bmp".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace content {

bool WriteNetWorld(const std::string& dir, std::string* error);
// The bytes of "flag000N.bmp", N from 1 to 4.
std::vector<uint8_t> FlagPictureBytes(int n);

}  // namespace content
