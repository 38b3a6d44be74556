// The network game's files in the data root: "net.ini" with its [Net] settings at their defaults,
// each transport's own ".ini" ("dll\wlan.ini", "dll\winet.ini", "dll\wipxd.ini") and the player
// flag pictures "flag0001.bmp" to "flag0004.bmp" (64 x 32, one bit a pixel: 256 pixel bytes);
// the deathmatch map "multDM01"'s picture "bitmap\multDM01.bmp".
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace content {

bool WriteNetWorld(const std::string& dir, std::string* error);
// The network vehicle list "netveh.odf" and its vehicles' description items, into the pack
// directory (runs before the archive is written).
bool WriteNetVehicleList(const std::string& dir, std::string* error);
// "netveh.odf" as written: the tank and the scout, each with a description item, then the
// wingman, whose item ("vehwing.txt") is not in the archive.
std::string NetVehicleListText();
// The description items of the list: (item name, text).
std::vector<std::pair<std::string, std::string>> NetVehicleDescriptions();
// The bytes of "flag000N.bmp", N from 1 to 4.
std::vector<uint8_t> FlagPictureBytes(int n);

}  // namespace content
