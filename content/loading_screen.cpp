/*
 * Builds the loading screens' content and a tool that renders one. LoadingPicture paints a 640 x
 * 480 picture from one entry of kLooks in layers: the sky and ground gradient, the lit body, the
 * look's pattern, then the bottom band and the progress outline. BriefingWave synthesises the
 * chimes, and WriteLoadingScreens encodes the pictures and chimes into files under the data
 * directory. DrawLoadingScreen starts the platform and file system over a data directory, sets the
 * shell state from a LoadingRequest, lets the shell's loading code draw into a temporary window
 * and copies its canvas out. RunLoadingTool parses the command line into that request and writes
 * the pixels as a PPM.
 */
#include "loading_screen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "archive_writer.h"
#include "audio/audiosys.h"
#include "core/app.h"
#include "core/filesys.h"
#include "core/seams/net.h"
#include "core/zfs.h"
#include "platform/dialog.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "shell/loading.h"
#include "shell/shellservices.h"
#include "sound_writer.h"
#include "widget_demo.h"

namespace content {

namespace {

// The picture size matches the window DrawLoadingScreen opens and the number of words it copies
// from that window's canvas; the bottom band and outline coordinates below assume 480 rows.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
// The sample rate of the briefing waves; each chime lasts kRate / 3 samples.
constexpr int kRate = 22050;

// One world's look: sky from top to horizon, ground, the body hanging in the sky, and a
// pattern that tells the pictures apart at a glance.
enum class Pattern { Stars, Stripes, Craters, Dunes, Haze, Spots, Cracks, Rings, Rocks };
// Colours are 0xRRGGBB, and bodyX, bodyY is the disc's centre. horizon is the first row of ground:
// it must be above 0 for the star scatter's modulus, and below 440 for a look using Spots.
struct Look {
    const char* name;
    uint32_t skyTop, skyLow, ground, body;
    int bodyX, bodyY, bodyRadius;
    int horizon;
    Pattern pattern;
};

// The position in this array is the index LoadingPicture takes, and it also fixes the order of the
// names and files.
const Look kLooks[] = {
    {"amerload", 0x04081C, 0x203C78, 0x283038, 0x4C7CD0, 470, 130, 70, 330, Pattern::Stars},
    {"svtload", 0x1C0404, 0x782018, 0x382820, 0xD0A040, 160, 120, 60, 320, Pattern::Stripes},
    {"emload", 0x000000, 0x101018, 0x686868, 0x3C78C8, 500, 110, 56, 300, Pattern::Craters},
    {"mload", 0x301008, 0xB05828, 0x8C3C1C, 0xE0C8A0, 140, 90, 22, 310, Pattern::Dunes},
    {"vload", 0x584010, 0xD8B050, 0x907038, 0xFFF0C0, 320, 80, 40, 290, Pattern::Haze},
    {"iload", 0x080400, 0x302410, 0xB0A030, 0xD07020, 420, 140, 110, 340, Pattern::Spots},
    {"eload", 0x000410, 0x102040, 0xC8D8E8, 0xE08040, 180, 150, 100, 330, Pattern::Cracks},
    {"tload", 0x402008, 0xC07028, 0x604020, 0xE8D080, 470, 120, 80, 300, Pattern::Rings},
    {"aload", 0x000000, 0x080808, 0x302820, 0x9090A0, 240, 100, 50, 350, Pattern::Rocks},
};

// Multiplies each channel by level / 31 with truncation, so 31 keeps the colour and 0 gives black;
// a channel of 0xFF at level 12 becomes 255 * 12 / 31 = 98.
uint32_t Scale(uint32_t colour, int level) {  // level 0..31
    const auto c = [&](int shift) { return uint32_t(int((colour >> shift) & 0xFF) * level / 31) << shift; };
    return c(16) | c(8) | c(0);
}

// A per-channel linear blend that truncates toward a; with 0x04 in a and 0x20 in b, step 8 gives 4
// + 28 * 8 / 15 = 18.
uint32_t Mix(uint32_t a, uint32_t b, int step) {  // step 0..15 from a to b
    const auto c = [&](int shift) {
        const int x = int((a >> shift) & 0xFF), y = int((b >> shift) & 0xFF);
        return uint32_t(x + (y - x) * step / 15) << shift;
    };
    return c(16) | c(8) | c(0);
}

// A cheap repeatable hash for scattering stars, spots and rocks.
uint32_t Hash(uint32_t x) {
    // A pure function of x with no state, so the scattered features land in the same places on
    // every call and every run.
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x ^ (x >> 16);
}

}  // namespace

const std::vector<std::string>& LoadingPictureNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Look& look : kLooks) n.push_back(look.name);
        return n;
    }();
    return names;
}

// which must be 0..8, an index into kLooks, and it is not checked.
RgbPicture LoadingPicture(int which) {
    const Look& look = kLooks[which];
    RgbPicture p;
    p.width = kWidth;
    p.height = kHeight;
    p.pixels.assign(size_t(kWidth) * kHeight, 0);
    // Clips every write to the canvas, so the body and the patterns may reach past the edges.
    const auto put = [&](int x, int y, uint32_t c) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) p.pixels[size_t(y) * kWidth + size_t(x)] = c;
    };
    // Sky in 16 bands, ground darkening towards the viewer in 8 levels.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t c;
            if (y < look.horizon) {
                // The step runs from 0 on the top row to 14 on the last sky row; for horizon 330,
                // y = 329 gives 329 * 15 / 330 = 14.
                c = Mix(look.skyTop, look.skyLow, y * 15 / look.horizon);
            } else {
                // depth runs 0..7 and the level 31..17; with horizon 330, y = 479 gives 149 * 8 /
                // 150 = 7 and level 17.
                const int depth = (y - look.horizon) * 8 / (kHeight - look.horizon);
                c = Scale(look.ground, 31 - depth * 2);
            }
            put(x, y, c);
        }
    }
    // The body: a lit disc, darker towards its lower left.
    for (int dy = -look.bodyRadius; dy <= look.bodyRadius; ++dy)
        for (int dx = -look.bodyRadius; dx <= look.bodyRadius; ++dx) {
            const int d2 = dx * dx + dy * dy;
            if (d2 > look.bodyRadius * look.bodyRadius) continue;
            // dy - dx runs -2r..2r, so the clamped term runs 0..20 and lit runs 31..11: the upper
            // right edge gets full colour, the centre level 21, and dx = -r, dy = r gives level
            // 11.
            const int lit = 31 - std::min(20, std::max(0, (dy - dx) * 10 / look.bodyRadius + 10));
            // Rows at or below the horizon are skipped, so a body placed low sinks behind the
            // ground.
            if (look.bodyY + dy < look.horizon) put(look.bodyX + dx, look.bodyY + dy, Scale(look.body, lit));
        }
    const uint32_t white = 0xF0F0F0;
    const uint32_t dark = Scale(look.ground, 12);
    switch (look.pattern) {
        case Pattern::Stars:
        case Pattern::Craters:
            for (uint32_t i = 0; i < 160; ++i) {
                // Stars fall only above the horizon, and those inside the body's disc are dropped,
                // so fewer than 160 may show.
                const int x = int(Hash(i * 2 + 1) % kWidth), y = int(Hash(i * 2 + 2) % uint32_t(look.horizon));
                const int dx = x - look.bodyX, dy = y - look.bodyY;
                if (dx * dx + dy * dy > look.bodyRadius * look.bodyRadius) put(x, y, white);
            }
            if (look.pattern == Pattern::Craters)
                for (uint32_t i = 0; i < 14; ++i) {
                    // Crater centres lie 20..119 rows below the horizon, with a radius of 6..21.
                    // The sine is halved, so each rim is an ellipse twice as wide as it is tall,
                    // drawn as 180 points.
                    const int cx = int(Hash(i + 500) % kWidth), cy = look.horizon + 20 + int(Hash(i + 900) % 100);
                    const int r = 6 + int(Hash(i + 1300) % 16);
                    for (int a = 0; a < 360; a += 2) {
                        const double t = a * 3.14159265 / 180.0;
                        put(cx + int(r * std::cos(t)), cy + int(r * std::sin(t) / 2), dark);
                    }
                }
            break;
        case Pattern::Stripes:
            for (int y = 0; y < look.horizon; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const int dx = x - look.bodyX, dy = y - look.bodyY;
                    // Diagonal bands 24 pixels wide, one in every four along x + y, are painted in
                    // the colour halfway between the two sky colours and kept off the body's disc.
                    if (((x + y) / 24) % 4 == 0 && dx * dx + dy * dy > look.bodyRadius * look.bodyRadius)
                        put(x, y, Mix(look.skyLow, look.skyTop, 8));
                }
            break;
        case Pattern::Dunes:
            for (int x = 0; x < kWidth; ++x)
                for (int k = 0; k < 6; ++k) {
                    // Six wavy lines are drawn 26 rows apart, starting 18 rows below the horizon.
                    // Each swings up to 8 rows, with a phase shift of 70 pixels per line; parts
                    // below row 443 are later covered by the bottom band.
                    const int y = look.horizon + 18 + k * 26 + int(8 * std::sin((x + k * 70) / 40.0));
                    for (int t = 0; t < 3; ++t) put(x, y + t, Scale(look.ground, 20));
                }
            break;
        case Pattern::Haze:
            // Every 12th row gets streaks in 40-pixel segments; a segment is kept when its hash is
            // divisible by 3, and it bends up to 4 rows along a sine.
            for (int y = 0; y < kHeight; y += 12)
                for (int x = 0; x < kWidth; ++x)
                    if (int(Hash(uint32_t(x / 40 + y * 17)) % 3) == 0) put(x, y + int(4 * std::sin(x / 25.0)), Mix(look.skyLow, white, 6));
            break;
        case Pattern::Spots:
            for (uint32_t i = 0; i < 40; ++i) {
                // Spot centres run from the horizon down to 41 rows above the bottom. Each spot is
                // an ellipse twice as wide as it is tall, with a half height of 4..13.
                const int cx = int(Hash(i + 77) % kWidth), cy = look.horizon + int(Hash(i + 99) % uint32_t(kHeight - look.horizon - 40));
                const int r = 4 + int(Hash(i + 123) % 10);
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r * 2; dx <= r * 2; ++dx)
                        if (dx * dx + 4 * dy * dy <= 4 * r * r) put(cx + dx, cy + dy, 0xC03010);
            }
            break;
        case Pattern::Cracks:
            for (uint32_t i = 0; i < 12; ++i) {
                // Each crack is a two-pixel-wide random walk. It starts 4 rows under the horizon,
                // stops at row 439 and moves at most one column left or right per row.
                int x = int(Hash(i + 31) % kWidth), y = look.horizon + 4;
                while (y < kHeight - 40) {
                    put(x, y, 0x804020);
                    put(x + 1, y, 0x804020);
                    x += int(Hash(uint32_t(x * 131 + y)) % 3) - 1;
                    ++y;
                }
            }
            break;
        case Pattern::Rings:
            for (int dx = -look.bodyRadius * 2; dx <= look.bodyRadius * 2; ++dx) {
                // The ring is a line tilted one row per five columns, 5 rows thick, reaching twice
                // the body's radius each side. The stretch within half a radius of the centre is
                // left out, so the disc shows there.
                const int y = look.bodyY + dx / 5;
                for (int t = -2; t <= 2; ++t)
                    if (std::abs(dx) > look.bodyRadius / 2) put(look.bodyX + dx, y + t, Mix(look.body, white, 8));
            }
            break;
        case Pattern::Rocks:
            for (uint32_t i = 0; i < 30; ++i) {
                // Thirty triangular rocks stand on bases 10..89 rows below the horizon, with a
                // height of 10..39. Each row's half width is (h - y) / 2, and the right half is
                // drawn at level 18 against 10 on the left.
                const int cx = int(Hash(i + 7) % kWidth), base = look.horizon + 10 + int(Hash(i + 11) % 80);
                const int h = 10 + int(Hash(i + 13) % 30);
                for (int y = 0; y < h; ++y)
                    for (int x = -(h - y) / 2; x <= (h - y) / 2; ++x) put(cx + x, base - y, Scale(look.body, 10 + (x > 0 ? 8 : 0)));
            }
            break;
    }
    // The frame the progress bar fills: a dark band and a grey outline round x 132..511, y 456..474.
    for (int y = 444; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) put(x, y, 0x101010);
    // The band is drawn after the patterns, so nothing shows from row 444 down. The outline leaves
    // a one-pixel gap around the area the bar fills.
    for (int x = 130; x <= 513; ++x) {
        put(x, 454, 0x707070);
        put(x, 476, 0x707070);
    }
    for (int y = 454; y <= 476; ++y) {
        put(130, y, 0x707070);
        put(513, y, 0x707070);
    }
    return p;
}

std::vector<float> BriefingWave(int index) {
    // Three rising chimes, pitched by the mission: about one second in all.
    std::vector<float> out;
    // The pitch rises in semitone steps above 330 Hz and wraps every 12 missions: index 0 gives
    // 330 Hz, index 3 about 392 Hz, and index 12 gives 330 Hz again.
    const float base = 330.0f * std::pow(2.0f, float(index % 12) / 12.0f);
    // The ratios 1, 1.25 and 1.5 give 330, 412.5 and 495 Hz for index 0.
    const float steps[3] = {1.0f, 1.25f, 1.5f};
    for (float step : steps) {
        // Each chime is 7350 samples, a third of a second, so the three together make 22050
        // samples, one second.
        const int n = kRate / 3;
        for (int i = 0; i < n; ++i) {
            const float t = float(i) / kRate;
            // t restarts at 0 for each chime, so each begins at amplitude 0.4 and decays to about
            // 0.105 by its end.
            const float envelope = std::exp(-4.0f * t) * 0.4f;
            out.push_back(envelope * std::sin(2.0f * 3.14159265f * base * step * t));
        }
    }
    return out;
}

bool WriteLoadingScreens(const std::string& dir, std::string* error) {
    // The first failure stops the whole write and leaves the files already written in place. A
    // directory that cannot be created shows up as the stream failing, and an empty encoding also
    // counts as a failure.
    const auto write = [&](const std::string& path, const std::vector<uint8_t>& bytes) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush() || bytes.empty()) {
            if (error) *error = "cannot write " + path;
            return false;
        }
        return true;
    };
    // The picture file names come from kLooks, so these files and LoadingPictureNames stay in
    // step.
    for (size_t i = 0; i < std::size(kLooks); ++i)
        if (!write(dir + "/bitmap/" + kLooks[i].name + ".bmp", BmpBytes(LoadingPicture(int(i)), 8))) return false;
    if (!write(dir + "/bitmap/backgrnd.bmp", BmpBytes(ShellBackdropPicture(), 8))) return false;
    const std::string pack = dir + "/" + kPackDirectory + "/";
    // Mission index i is written as number i + 1, so index 0 becomes brief01.wav and index 16
    // becomes brief17.wav.
    for (int i = 0; i < 17; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "brief%02d.wav", i + 1);
        if (!write(pack + name, WaveBytes(BriefingWave(i), kRate, 16))) return false;
    }
    return true;
}

namespace {
// Default handling only: the window serves as a surface for the shell's loading code to draw on.
LResult LoadingMain(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    return Plat_DefWindowProc(window, message, wParam, lParam);
}
}  // namespace

bool DrawLoadingScreen(const std::string& dataDir, const LoadingRequest& request, std::vector<uint32_t>* pixels,
                       std::string* picture, std::string* narration, std::string* error) {
    // Only a platform this call started is shut down again, so a caller that already runs it keeps
    // it.
    const bool ownPlatform = !Plat_IsInitialised();
    if (ownPlatform) Plat_Init(BackendKind::Headless);
    Plat_SetDataRoot(dataDir);
    if (!FileSys_TryStart(0)) {
        if (error) *error = Zfs_LastError();
        if (ownPlatform) Plat_Shutdown();
        return false;
    }
    Plat_RegisterClass("LoadingMain", LoadingMain);
    const WindowHandle window = Plat_CreateWindow("LoadingMain", "loading", kWidth, kHeight);
    // Cleared first, so an empty vector afterwards means nothing was copied; that is the failure
    // test below.
    pixels->clear();
    if (window) {
        Plat_ShowWindow(window, SW_SHOW);
        // The main window is swapped for this one while the shell draws, and the caller's is put
        // back before this window is destroyed.
        const WindowHandle keptMain = App_Globals().mainWindow;
        App_Globals().mainWindow = window;
        ShellState& state = Shell_State();
        state.playerSide = request.side;
        state.missionIndex = request.index;
        state.loadingSavedGame = request.saved;
        state.oldMissionMode = request.archive;
        // The tool plays nothing: the narration's choice is reported, its sound not started.
        Loading_ShowScreen();
        // A negative progress, the request's default, draws no bar.
        if (request.progress >= 0) Loading_DrawProgress(window, request.progress);
        if (picture) *picture = Loading_LastPicture();
        if (narration) *narration = Loading_LastNarration();
        Shell_StopVoice();
        const uint32_t* canvas = Plat_CanvasPixels(window);
        // Copies exactly 640 x 480 words; a null canvas leaves pixels empty, and the call then
        // fails.
        if (canvas) pixels->assign(canvas, canvas + size_t(kWidth) * size_t(kHeight));
        App_Globals().mainWindow = keptMain;
        Plat_DestroyWindow(window);
    }
    // Closes what FileSys_TryStart opened, whether or not a window was made.
    Data_Close();
    if (ownPlatform) Plat_Shutdown();
    if (pixels->empty()) {
        if (error) *error = "no window to draw the loading screen in";
        return false;
    }
    return true;
}

int RunLoadingTool(int argc, char** argv) {
    // gvtool loading DATA OUT.ppm [options]
    if (argc < 4) return 2;
    // Exit code 2 means bad usage, and 1 means a failed draw or write. argv[2] is DATA, argv[3] is
    // the output file, and the options start at argv[4].
    LoadingRequest request;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        // Consumes the next argument as the value, which must parse as a whole decimal number in
        // -1000..1000; a missing value fails.
        const auto number = [&](int* out) {
            if (i + 1 >= argc) return false;
            char* end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            if (!end || *end || v < -1000 || v > 1000) return false;
            *out = int(v);
            return true;
        };
        bool ok = true;
        // -saved and -archive are flags that take no value, and any unrecognised option fails.
        if (option == "-side") ok = number(&request.side);
        else if (option == "-index") ok = number(&request.index);
        else if (option == "-progress") ok = number(&request.progress);
        else if (option == "-saved") request.saved = true;
        else if (option == "-archive") request.archive = true;
        else ok = false;
        if (!ok) {
            std::fprintf(stderr, "gvtool loading: bad option %s\n", option.c_str());
            return 2;
        }
    }
    std::vector<uint32_t> pixels;
    std::string picture, narration, error;
    if (!DrawLoadingScreen(argv[2], request, &pixels, &picture, &narration, &error)) {
        std::fprintf(stderr, "gvtool loading: %s\n", error.c_str());
        return 1;
    }
    std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
    file << WidgetDemoPpm(pixels);
    if (!file.flush()) {
        std::fprintf(stderr, "gvtool loading: cannot write %s\n", argv[3]);
        return 1;
    }
    // Printed only on success, naming the picture and narration the shell chose.
    std::printf("picture %s narration %s\n", picture.c_str(), narration.c_str());
    return 0;
}

}  // namespace content
