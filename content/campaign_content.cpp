/*
 * Builds the campaign screens' files and writes them under a data directory. These are three 640 x
 * 480 backdrop pictures, one spinning-globe clip per WorldClipTable entry, two chirp sounds, and
 * description texts. Each mission of series 1..4 and each world gets a description.
 * WriteCampaignScreens drives the whole set and returns false at the first write that fails, with
 * error handed to WriteBytesFile. Mission descriptions read each mission's table through
 * LoadMissionTable, so their text changes with those tables.
 */
#include "campaign_content.h"

#include <algorithm>
#include <cmath>

#include "archive_writer.h"
#include "media_writer.h"
#include "mission_table.h"
#include "mission_writer.h"
#include "shell/shellservices.h"
#include "sound_writer.h"

namespace content {

namespace {

// kWorldNames and kWorldTexts pair by index; entry w of the two makes "<name>.des".
const char* const kWorldNames[7] = {"moon", "mars", "venus", "io", "europa", "titan", "achilles"};
// Every campaign map is the green vale, so each world's text tells of the vale on it.
const char* const kWorldTexts[7] = {
    ("The first colony's vale: grass under the great dome, low hills and the old landing pads. Scrap lies where "
     "the first convoys broke down."),
    "A terraformed valley of grass and low hills. Red dust still blows in over the northern ridge.",
    "Under the cloud roof the valley is green and warm; hover fields run smooth over the wet grass.",
    "A green plain between the vents. The ground still trembles under the hills now and then.",
    "A sheltered vale of grass below the ice cliffs, warmed by the geysers that feed it.",
    "Grassland under an orange haze; the ringed giant hangs low over the ridge to the north.",
    "A captured rock made green long ago. Nobody knows who planted the vale, or who built what stands on it.",
};

}  // namespace

RgbPicture CampaignScreenPicture(const std::string& name) {
    RgbPicture p = BlankPicture(640, 480, 0);
    // "missbrf2" gets a red gradient, "saveload" a grey-blue one, and any other name, "missbrf"
    // included, a blue one.
    const bool red = name == "missbrf2";
    const bool save = name == "saveload";
    for (int y = 0; y < 480; ++y) {
        // The gradient changes every 24 rows, in 20 steps: at y = 479 the step is 19, so the blue
        // ends at 60 - 38 = 22.
        const int step = y / 24;
        const uint32_t c = save  ? PictureRgb(20 + step, 30 + step, 40 + step)
                           : red ? PictureRgb(60 - step * 2, 18, 16)
                                 : PictureRgb(16, 24, 60 - step * 2);
        PictureFill(p, 0, y, 640, y + 1, c);
    }
    // The top and bottom 36-row bars are drawn over the gradient.
    PictureFill(p, 0, 0, 640, 36, PictureRgb(26, 34, 28));
    PictureFill(p, 0, 444, 640, 480, PictureRgb(26, 34, 28));
    if (save) {
        PictureFill(p, 56, 76, 220, 384, PictureRgb(10, 14, 18));  // behind the ten slots
        PictureFill(p, 370, 150, 600, 300, PictureRgb(10, 14, 18));
    } else {
        PictureFill(p, 39, 35, 363, 279, PictureRgb(4, 4, 8));       // the world's window
        PictureFill(p, 50, 298, 336, 402, PictureRgb(8, 10, 12));    // the world's text
        PictureFill(p, 400, 51, 609, 427, PictureRgb(8, 10, 12));    // the briefing
    }
    return p;
}

const std::vector<WorldClipSpec>& WorldClipTable() {
    // The table is built once on first call and returned by reference.
    static const std::vector<WorldClipSpec> table = {
        {"anims/emspin.avi", 154, PictureRgb(150, 150, 150), PictureRgb(90, 90, 96)},
        {"anims/mrspin.avi", 133, PictureRgb(190, 90, 50), PictureRgb(120, 50, 30)},
        {"anims/vnspin.avi", 133, PictureRgb(220, 190, 110), PictureRgb(170, 140, 70)},
        {"anims/jispin.avi", 154, PictureRgb(220, 210, 80), PictureRgb(160, 110, 40)},
        {"anims/jespin.avi", 154, PictureRgb(210, 220, 230), PictureRgb(140, 110, 90)},
        {"anims/stspin.avi", 154, PictureRgb(210, 140, 50), PictureRgb(150, 100, 40)},
        {"anims/uraspin.avi", 154, PictureRgb(120, 200, 210), PictureRgb(60, 120, 140)},
    };
    return table;
}

std::vector<uint8_t> WorldClipBytes(const WorldClipSpec& spec) {
    AviPicture clip;
    clip.width = 80;
    clip.height = 60;
    clip.framesPerSecond = 15;
    // 1: star white; 2..17 land shades; 18..33 sea shades.
    clip.palette[3] = clip.palette[4] = clip.palette[5] = 230;
    for (int i = 0; i < 16; ++i) {
        // Each of the 16 shades scales the colour from 0.25 (i = 0) to 1.0 (i = 15): a land red of
        // 150 becomes lround(37.5) = 38 at i = 0.
        const double light = 0.25 + 0.75 * i / 15.0;
        for (int c = 0; c < 3; ++c) {
            const int shift = 16 - 8 * c;
            clip.palette[(2 + i) * 3 + c] = uint8_t(std::lround(((spec.land >> shift) & 0xFF) * light));
            clip.palette[(18 + i) * 3 + c] = uint8_t(std::lround(((spec.sea >> shift) & 0xFF) * light));
        }
    }
    for (int f = 0; f < spec.frames; ++f) {
        std::vector<uint8_t> frame(size_t(clip.width) * size_t(clip.height), 0);
        // Twelve stars sit at fixed pixels, the same on every frame; globe pixels drawn afterwards
        // cover any that fall on the disc.
        for (int s = 0; s < 12; ++s) frame[size_t((s * 37) % 60) * 80 + size_t((s * 53) % 80)] = 1;
        // A globe lit from the left, its surface pattern turning one step a frame.
        const double turn = f * 2.0 * 3.14159265358979 / spec.frames;
        for (int y = 0; y < clip.height; ++y)
            for (int x = 0; x < clip.width; ++x) {
                // The globe has a 24-pixel radius and is centred on (40, 30); pixels outside it
                // stay background.
                const double nx = (x - 40) / 24.0, ny = (y - 30) / 24.0;
                const double r2 = nx * nx + ny * ny;
                if (r2 > 1.0) continue;
                const double nz = std::sqrt(1.0 - r2);
                const double longitude = std::atan2(nx, nz) + turn;
                // Land is where sin(3 * longitude) * cos(2 * latitude) exceeds 0.1, giving bands
                // that move with turn.
                const bool land = std::sin(longitude * 3.0) * std::cos(std::asin(ny) * 2.0) > 0.1;
                // Brighter to the left and facing the viewer: at the centre (nx 0, nz 1) the shade
                // is lround(13.5) = 14. The clamped 0..15 selects entry 2..17 for land or 18..33
                // for sea.
                const int shade = std::clamp(int(std::lround((0.6 - 0.5 * nx + 0.3 * nz) * 15.0)), 0, 15);
                frame[size_t(y) * 80 + size_t(x)] = uint8_t((land ? 2 : 18) + shade);
            }
        clip.frames.push_back(std::move(frame));
    }
    return AviBytes(clip);
}

std::vector<std::pair<std::string, std::string>> CampaignDescriptions() {
    std::vector<std::pair<std::string, std::string>> out;
    // Entry 0 is unused, so series 1..4 index the names directly.
    static const char* const kCampaignNames[5] = {"", "Stars and Stripes", "The Red Brigade", "Combat Exercises", "Free play"};
    for (int series = 1; series <= 4; ++series) {
        int count = 0;
        const MissionEntry* table = Shell_MissionTable(series, &count);
        for (int i = 0; table && i < count; ++i) {
            std::string stem = table[i].file;
            // Keeps the name up to its first '.', or the whole name if there is none.
            stem = stem.substr(0, stem.find('.'));
            // Each mission's own briefing, from its table; one without a table or a briefing says
            // only its title rather than another mission's orders.
            MissionTable mission;
            std::string error;
            // A table that fails to load leaves the briefing empty, and the text then holds only
            // the title line.
            const std::string briefing = LoadMissionTable(stem, &mission, &error) ? mission.briefing : "";
            std::string text = std::string(kCampaignNames[series]) + ", mission " + std::to_string(i + 1) + ": " +
                               table[i].title + "\r\n";
            if (!briefing.empty()) text += "\r\nBRIEFING\r\n" + briefing + "\r\n";
            out.emplace_back(stem + ".des", text);
        }
    }
    for (int w = 0; w < 7; ++w) out.emplace_back(std::string(kWorldNames[w]) + ".des", kWorldTexts[w]);
    return out;
}

bool WriteCampaignScreens(const std::string& dir, std::string* error) {
    for (const char* name : {"missbrf", "missbrf2", "saveload"})
        if (!WriteBytesFile(dir + "/bitmap/" + name + ".bmp", BmpBytes(CampaignScreenPicture(name), 8), error)) return false;
    for (const WorldClipSpec& clip : WorldClipTable())
        if (!WriteBytesFile(dir + "/" + clip.path, WorldClipBytes(clip), error)) return false;
    const std::string pack = dir + "/" + kPackDirectory + "/";
    // One rate goes to both Chirp and WaveBytes so the samples play at the pitch they were made
    // for.
    constexpr int kRate = 22050;
    // The second sound is written only if the first succeeded.
    if (!WriteBytesFile(pack + "emspin.wav", WaveBytes(Chirp(120.0f, 480.0f, 1.2f, kRate, 0.35f), kRate, 16), error) ||
        !WriteBytesFile(pack + "mspin.wav", WaveBytes(Chirp(90.0f, 360.0f, 1.0f, kRate, 0.35f), kRate, 16), error))
        return false;
    // Each text is written as its raw bytes, with no terminator.
    for (const auto& [name, text] : CampaignDescriptions())
        if (!WriteBytesFile(pack + name, std::vector<uint8_t>(text.begin(), text.end()), error)) return false;
    return true;
}

}  // namespace content
