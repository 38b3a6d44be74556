// The network game's files in the data root: "net.ini" with its [Net] settings at their defaults,
// each transport's own ".ini" ("dll\wlan.ini", "dll\winet.ini", "dll\wipxd.ini") and the player
// flag pictures "flag0001.bmp" to "flag0004.bmp" (64 x 32, one bit a pixel: 256 pixel bytes);
// each network map's layout picture "bitmap\<map>.bmp" for the staging room.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shell_pictures.h"
#include "terrain_writer.h"

namespace content {

struct MissionTable;

bool WriteNetWorld(const std::string& dir, std::string* error);
// The network vehicle list "netveh.odf" and its vehicles' description items, into the pack
// directory (runs before the archive is written).
bool WriteNetVehicleList(const std::string& dir, std::string* error);
// "netveh.odf" as written: the tank and the scout, each with a description item, then the
// wingman, whose item ("vehwing.txt") is not in the archive.
std::string NetVehicleListText();
// The description items of the list: (item name, text).
std::vector<std::pair<std::string, std::string>> NetVehicleDescriptions();
// The bytes of "flag000N.bmp", N from 1 to 4: a call sign in white letters (bit 1) on black.
std::vector<uint8_t> FlagPictureBytes(int n);

// A network map's layout as the staging room shows it (108 x 90): the ground seen from above,
// north up, in bands of 10 m of height, over the part of the terrain its spawn points and
// one-point paths span; each spawn point a white square, the flag game's bases and goals (paths
// "team1"/"goal1", "team2"/"goal2") blue and red, a king-of-the-hill zone ("king<radius>") a
// ring, every other one-point path (power-ups, caches) a yellow dot.
constexpr int kNetMapPictureWidth = 108, kNetMapPictureHeight = 90;
RgbPicture NetMapPicture(const MissionTable& table, const TerrainMapSpec& terrain);
// "bitmap\<map>.bmp" for every network map of the tables.
bool WriteNetMapPictures(const std::string& dir, std::string* error);

}  // namespace content
