#include "net_content.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "archive_writer.h"
#include "mission_table.h"
#include "shell_pictures.h"
#include "sprite_writer.h"
#include "textfiles.h"

namespace content {

namespace {

const char kNetIni[] =
    "[Net]\n"
    "MaxPing=700\n"
    "UpCount=7\n"
    "MinBandwidth=1000\n"
    "MaxBandwidth=4000\n"
    "UseCompression=0\n"
    "RemovePlayerOnKick=0\n"
    "AutoKickStart=10000\n"
    "AutoKickPing=1000\n"
    "AutoKickLoss=50\n"
    "AutoKickTime=10000\n"
    "ConnectPortLAN=0\n"
    "ConnectPortInternet=0\n";

const char kTransportIni[] =
    "[Net]\n"
    "LimitLowNPPI=50\n"
    "LimitHiNPPI=333\n"
    "DivisorMPPI2NPPI=3\n"
    "DivisorPing2NPPI=3\n";

// Four flags, each a short call sign in big white letters (the sample font's 3 x 5 design at
// four times its size) on black. A flag is what a player's name tag shows over its craft, so
// the letters must still read when the tag is drawn a few dozen pixels wide.
const char* const kFlagWords[4] = {"FOX", "ELK", "JAY", "CAT"};

RgbPicture Flag(int kind) {
    constexpr int kWidth = 64, kHeight = 32, kScale = 4, kGap = 4;
    RgbPicture flag = BlankPicture(kWidth, kHeight, 0x000000u);
    const std::string word = kFlagWords[kind & 3];
    const int letters = static_cast<int>(word.size());
    const int left = (kWidth - (letters * 3 * kScale + (letters - 1) * kGap)) / 2;
    const int top = (kHeight - 5 * kScale) / 2;
    for (int i = 0; i < letters; ++i) {
        int w = 0, h = 0;
        const std::vector<uint8_t> glyph = SampleGlyphBits(static_cast<unsigned char>(word[size_t(i)]), &w, &h);
        // The letter's ink sits in rows 1 to 5 and columns 0 to 2 of its cell.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x) {
                if (!glyph[static_cast<size_t>((y + 1) * w + x)]) continue;
                const int px = left + i * (3 * kScale + kGap) + x * kScale, py = top + y * kScale;
                for (int dy = 0; dy < kScale; ++dy)
                    for (int dx = 0; dx < kScale; ++dx)
                        flag.pixels[static_cast<size_t>((py + dy) * kWidth + px + dx)] = 0xFFFFFFu;
            }
    }
    return flag;
}

// What a network map's picture marks at a path of one point, by its label: the flag game's
// bases and goals in their team's colour, a king-of-the-hill zone as a ring, anything else (a
// power-up's or a cache's place) as a small dot. Paths of more points (edges, routes) are not
// drawn.
constexpr uint32_t kSpawnMark = 0xFFFFFFu, kTeam1Mark = 0x4080FFu, kTeam2Mark = 0xE04040u, kItemMark = 0xF0D040u;

bool Begins(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// The ground's colour for a height (0.1 m): bands of 10 m from a dark green up to a pale khaki.
uint32_t GroundColour(int tenthsOfMetres) {
    const int band = std::clamp(tenthsOfMetres / 100, 0, 15);
    const auto mix = [band](int low, int high) { return low + (high - low) * band / 15; };
    return PictureRgb(mix(0x30, 0xC8), mix(0x60, 0xC0), mix(0x28, 0x90));
}

}  // namespace

RgbPicture NetMapPicture(const MissionTable& table, const TerrainMapSpec& terrain) {
    RgbPicture picture = BlankPicture(kNetMapPictureWidth, kNetMapPictureHeight, GroundColour(0));
    // The ground the map plays on: every spawn point and one-point path, with a margin, widened
    // to the picture's shape.
    std::vector<std::pair<float, float>> spawns;
    for (size_t i = 0; i < table.objects.size(); ++i) {
        float x = 0.0f, z = 0.0f;
        if (table.objects[i].cls == "mbspwn" && TableObjectGround(table, i, &x, &z, nullptr)) spawns.emplace_back(x, z);
    }
    float x0 = 1e9f, z0 = 1e9f, x1 = -1e9f, z1 = -1e9f;
    const auto take = [&](float x, float z) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), z0 = std::min(z0, z), z1 = std::max(z1, z);
    };
    for (const auto& [x, z] : spawns) take(x, z);
    for (const TablePath& path : table.paths)
        if (path.points.size() == 1) take(path.points[0].first, path.points[0].second);
    if (x0 > x1) return picture;  // nothing to place: plain ground
    constexpr float kMargin = 150.0f;
    const float metresPerPixel = std::max((x1 - x0 + 2 * kMargin) / kNetMapPictureWidth, (z1 - z0 + 2 * kMargin) / kNetMapPictureHeight);
    const float left = (x0 + x1) / 2 - metresPerPixel * kNetMapPictureWidth / 2;
    const float top = (z0 + z1) / 2 + metresPerPixel * kNetMapPictureHeight / 2;  // north is up
    // Each pixel takes the highest vertex under it, so a wall one cell wide still shows.
    constexpr int kCell = 10;  // metres
    for (int py = 0; py < kNetMapPictureHeight; ++py)
        for (int px = 0; px < kNetMapPictureWidth; ++px) {
            const int cx0 = int(std::floor((left + px * metresPerPixel) / kCell));
            const int cx1 = int(std::floor((left + (px + 1) * metresPerPixel) / kCell));
            const int cz0 = int(std::floor((top - (py + 1) * metresPerPixel) / kCell));
            const int cz1 = int(std::floor((top - py * metresPerPixel) / kCell));
            int highest = terrain.baseHeight * 10;
            if (terrain.height)
                for (int cz = cz0; cz <= cz1; ++cz)
                    for (int cx = cx0; cx <= cx1; ++cx) {
                        const bool inside = cx * kCell >= terrain.minX && cx * kCell <= terrain.minX + terrain.width &&
                                            cz * kCell >= terrain.minZ && cz * kCell <= terrain.minZ + terrain.depth;
                        if (inside) highest = std::max(highest, int(terrain.height(cx, cz)));
                    }
            picture.pixels[size_t(py) * kNetMapPictureWidth + size_t(px)] = GroundColour(highest);
        }
    const auto pixel = [&](float x, float z, int* px, int* py) {
        *px = int(std::floor((x - left) / metresPerPixel));
        *py = int(std::floor((top - z) / metresPerPixel));
    };
    const auto mark = [&](float x, float z, int half, uint32_t colour) {
        int px = 0, py = 0;
        pixel(x, z, &px, &py);
        PictureFill(picture, px - half, py - half, px + half + 1, py + half + 1, colour);
    };
    for (const TablePath& path : table.paths) {
        if (path.points.size() != 1) continue;
        const auto [x, z] = path.points[0];
        if (Begins(path.label, "team1") || Begins(path.label, "goal1")) {
            mark(x, z, 2, kTeam1Mark);
        } else if (Begins(path.label, "team2") || Begins(path.label, "goal2")) {
            mark(x, z, 2, kTeam2Mark);
        } else if (Begins(path.label, "king")) {
            // The zone's ring, at least a few pixels across.
            const float radius = std::max(3.0f, std::strtof(path.label.c_str() + 4, nullptr) / metresPerPixel);
            int cx = 0, cy = 0;
            pixel(x, z, &cx, &cy);
            for (int step = 0; step < 64; ++step) {
                const double a = step * (6.283185307179586 / 64);
                const int px = cx + int(std::lround(radius * std::cos(a))), py = cy + int(std::lround(radius * std::sin(a)));
                PictureFill(picture, px, py, px + 1, py + 1, kItemMark);
            }
        } else {
            mark(x, z, 0, kItemMark);
        }
    }
    for (const auto& [x, z] : spawns) mark(x, z, 2, kSpawnMark);
    return picture;
}

bool WriteNetMapPictures(const std::string& dir, std::string* error) {
    std::vector<MissionTable> tables;
    if (!LoadMissionTables(&tables, error)) return false;
    for (const MissionTable& table : tables) {
        if (!table.net.type) continue;
        const TerrainMapSpec terrain = table.terrain == kValeTerrain ? ValeTerrain() : SampleTerrain();
        const std::vector<uint8_t> bytes = BmpBytes(NetMapPicture(table, terrain), 8);
        if (bytes.empty()) {
            if (error) *error = "cannot make the picture of " + table.stem;
            return false;
        }
        if (!WriteBytesFile(dir + "/bitmap/" + table.stem + ".bmp", bytes, error)) return false;
    }
    return true;
}

std::string NetVehicleListText() {
    return "avtank   vehtank.txt   avtank.avi   Tank\r\n"
           "avscout  vehscout.txt  avscout.avi  Scout\r\n"
           "avwing   vehwing.txt   avwing.avi   Wingman\r\n";
}

std::vector<std::pair<std::string, std::string>> NetVehicleDescriptions() {
    return {
        {"vehtank.txt", "The tank: slow to turn, hard to stop.\r\nA cannon and a rocket pod.\r\n"},
        {"vehscout.txt", "The scout: first to the flag, first to burn.\r\nLight armour, quick cannon.\r\n"},
        {"vehwing.txt", "The wingman: the tank's light cousin.\r\nTwin guns, a quick turn, thin plates.\r\n"},
    };
}

bool WriteNetVehicleList(const std::string& dir, std::string* error) {
    const std::string pack = dir + "/" + kPackDirectory + "/";
    if (!WriteTextFile(pack + "netveh.odf", NetVehicleListText(), error)) return false;
    for (const auto& [name, text] : NetVehicleDescriptions())
        if (!WriteTextFile(pack + name, text, error)) return false;
    // Each listed vehicle's preview is a still of its class, named for its clip.
    for (const auto& [stem, caption] : {std::pair{"avtank", "TANK"}, {"avscout", "SCOUT"}, {"avwing", "WINGMAN"}})
        if (!WriteBytesFile(pack + stem + ".bmp", BmpBytes(VehiclePreviewPicture(caption), 8), error)) return false;
    return true;
}

// The game publishes a flag's pixel bits as they stand and draws each set bit in the player's
// colour, whatever the file's colour table says, so the white ink must be bit 1. The writer
// numbers colours in the order it meets them from the top-left pixel, which is ground: black
// becomes colour 0.
std::vector<uint8_t> FlagPictureBytes(int n) { return BmpBytes(Flag(n - 1), 1); }

bool WriteNetWorld(const std::string& dir, std::string* error) {
    if (!WriteTextFile(dir + "/net.ini", kNetIni, error)) return false;
    for (const char* name : {"wlan", "winet", "wipxd"})
        if (!WriteTextFile(dir + "/dll/" + name + ".ini", kTransportIni, error)) return false;
    for (int i = 0; i < 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/flag%04d.bmp", i + 1);
        const std::vector<uint8_t> bytes = FlagPictureBytes(i + 1);
        if (bytes.empty()) {
            if (error) *error = std::string("cannot write ") + name;
            return false;
        }
        if (!WriteBytesFile(dir + name, bytes, error)) return false;
    }
    // Each network map's layout for the staging room; its mission file, description and vehicle
    // list come from its map table.
    return WriteNetMapPictures(dir, error);
}

}  // namespace content
