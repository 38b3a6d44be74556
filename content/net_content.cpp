#include "net_content.h"

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "archive_writer.h"
#include "shell_pictures.h"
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

// Four flags told apart by their pattern: stripes across, stripes down, a cross, a checker.
RgbPicture Flag(int kind) {
    RgbPicture flag = BlankPicture(64, 32, 0x000000u);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            bool on = false;
            switch (kind) {
            case 0: on = (y / 8) % 2 == 0; break;
            case 1: on = (x / 16) % 2 == 0; break;
            case 2: on = (x >= 24 && x < 40) || (y >= 12 && y < 20); break;
            default: on = ((x / 8) + (y / 8)) % 2 == 0; break;
            }
            if (on) flag.pixels[static_cast<size_t>(y * 64 + x)] = 0xFFFFFFu;
        }
    return flag;
}

// The deathmatch map's picture for the staging room's map panel: the ground seen from above, the
// plateau lighter, a spawn point a white square.
RgbPicture MapPicture() {
    RgbPicture picture = BlankPicture(108, 90, 0x3C6E2Eu);
    PictureFill(picture, 60, 0, 107, 89, 0x7A8C4Au);  // the plateau east of the ramp
    PictureFill(picture, 8, 0, 10, 60, 0x202020u);    // the wall
    const int spawns[4][2] = {{14, 72}, {14, 18}, {86, 64}, {86, 18}};
    for (const auto& at : spawns) PictureFill(picture, at[0] - 2, at[1] - 2, at[0] + 2, at[1] + 2, 0xFFFFFFu);
    return picture;
}

}  // namespace

std::string NetVehicleListText() {
    return "avtank   vehtank.txt   avtank.avi   Tank\r\n"
           "avscout  vehscout.txt  avscout.avi  Scout\r\n"
           "avwing   vehwing.txt   avwing.avi   Wingman\r\n";
}

std::vector<std::pair<std::string, std::string>> NetVehicleDescriptions() {
    return {
        {"vehtank.txt", "The tank: slow to turn, hard to stop.\r\nA cannon and a rocket pod.\r\n"},
        {"vehscout.txt", "The scout: first to the flag, first to burn.\r\nLight armour, quick cannon.\r\n"},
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
    // The deathmatch map's picture; its mission file, description and vehicle list come from its
    // map table.
    if (!WriteBytesFile(dir + "/bitmap/multDM01.bmp", BmpBytes(MapPicture(), 8), error)) return false;
    return true;
}

}  // namespace content
