/*
 * Generates the sample world's menu content: build menu definitions as text records, the command
 * menu's label sprite page and the menu's sound effects. BuildMenuRecords turns the fixed kMenus
 * table into one "[BuildMenu]" text per file, which WriteMenuWorld writes into the pack directory
 * together with six short faded sounds. AppendMenuSprites draws each label once onto a single 256
 * by 2048 page, adds one sprite record per label, and appends the page as a file. Labels come from
 * fixed command names, the menus' titles, kClassLabels and the loaded class table.
 */
#include "menu_content.h"

#include "mission_table.h"

#include <cmath>

#include "odfkeys.h"
#include "sound_writer.h"
#include "textfiles.h"

namespace content {

namespace {

constexpr uint32_t kMenuName = 0xcf7a27e8u, kMenuTeam = 0xcb5fbcaau, kMenuClassPrefix = 0xf1915444u;

// One build menu file: its title, the team number written as is, and its classes listed in order.
struct BuildMenu {
    const char* file;
    const char* name;
    int team;
    std::vector<const char*> classes;
};

// The sample world's build menus. "b_sosign.odf" is left out, and the raiders' list names a class
// nobody defines: the menu shows the one as an empty record and the other as an empty entry.
const BuildMenu kMenus[] = {
    {"b_amcmbt.odf", "Combat", 1, {"avtank", "avscout", "avwalk", "avdisp"}},
    {"b_amprod.odf", "Production", 1, {"avrecy", "abfact", "avscav", "avtug"}},
    {"b_ambldg.odf", "Buildings", 1, {"ablpow", "abcomm", "abbunk", "absupp"}},
    {"b_amsign.odf", "Supplies", 1, {"aprepa", "apammo", "apcamr", "apwcan"}},
    {"b_socmbt.odf", "Raiders", 2, {"avtank", "avscout", "svsav", "nosuch"}},
    {"b_soprod.odf", "Workshops", 2, {"avrecy", "abfact", "avscav"}},
    {"b_sobldg.odf", "Outposts", 2, {"ablpow", "abcomm"}},
    {"b_nebldg.odf", "Wilds", 0, {"npscr1", "npscr2", "npscr3"}},
};

// The label of every object class of the sample world, by its definition name: the command menu
// names build entries, category rows and the selected unit's title by it. ("scrap" has the
// counter's icon of that name.)
const std::pair<const char*, const char*> kClassLabels[] = {
    {"avtank", "Tank"},       {"avscout", "Scout"},    {"avwalk", "Walker"},     {"avdisp", "Minelayer"},
    {"avrecy", "Recycler"},   {"abfact", "Factory"},   {"avscav", "Scavenger"},  {"avtug", "Tug"},
    {"ablpow", "Power Plant"}, {"abcomm", "Comm Tower"}, {"abbunk", "Bunker"},   {"absupp", "Supply Depot"},
    {"aprepa", "Repair Kit"}, {"apammo", "Ammo Pack"}, {"apcamr", "Camera Pod"}, {"apwcan", "Cannon Pack"},
    {"svsav", "SAV"},         {"npscr1", "Scrap"},     {"npscr2", "Scrap"},      {"npscr3", "Scrap"},
    {"avturr", "Turret"},     {"abtowr", "Gun Tower"}, {"abbarr", "Barracks"},   {"absilo", "Silo"},
    {"abrepr", "Repair Depot"}, {"abplnt", "Power Plant"}, {"abshld", "Shield"}, {"spcamr", "Camera Pod"},
    {"avarmo", "Armory"},     {"avcnst", "Constructor"}, {"avwing", "Wingman"},   {"avlayer", "Mine Layer"},
    {"avttank", "Turret Tank"}, {"avapc", "APC"},      {"avhowtz", "Howitzer"},  {"abturret", "Turret"},
    {"apflare", "Flare"},     {"apmagnet", "Magnet"},  {"apmine", "Mine"},       {"approx", "Proximity Mine"},
    {"aprdpod", "Radar Pod"}, {"apspray", "Spray Bomb"}, {"aptorp", "Torpedo"},  {"apwmine", "Weapon Mine"},
    {"apwrck", "Daywrecker"}, {"aspilo", "Pilot"},     {"assold", "Soldier"},    {"asuser", "Pilot"},
    {"player", "Hover Tank"}, {"npscrf", "Scrap Field"}, {"npdrop", "Drop Off"},
    {"mbgeys", "Geyser"},     {"mbspwn", "Spawn Point"}, {"mbarti", "Artifact"}, {"mbanim", "Landmark"},
    {"boltmine", "Mine"},     {"proxmine", "Proximity Mine"}, {"avpturr", "Practice Turret"},
    {"svpturr", "Practice Turret"}, {"ablpad", "Launch Pad"},
};

std::vector<float> Fade(std::vector<float> s) {
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) s[i] *= float(n - i) / float(n);
    return s;
}

}  // namespace

// Keys come from KeyText on the constants above; class keys add a 1-based index, so the four
// Combat classes get suffixes 1 to 4. Title and classes are quoted, the team is not.
std::vector<ArchiveRecord> BuildMenuRecords() {
    std::vector<ArchiveRecord> out;
    for (const BuildMenu& menu : kMenus) {
        std::string text = "[BuildMenu]\n" + KeyText(kMenuName) + " = \"" + menu.name + "\"\n" + KeyText(kMenuTeam) +
                           " = " + std::to_string(menu.team) + "\n";
        for (size_t i = 0; i < menu.classes.size(); ++i)
            text += KeyText(kMenuClassPrefix) + std::to_string(i + 1) + " = \"" + menu.classes[i] + "\"\n";
        out.push_back({menu.file, text});
    }
    return out;
}

void AppendMenuSprites(std::vector<SpriteRecordSpec>& records, std::vector<NamedFile>& files,
                       const std::function<uint8_t(int, int, int)>& nearest) {
    constexpr int kW = 256, kH = 2048;  // cut into square pages of 256 rows; no label crosses a cut
    constexpr uint8_t kKey = 255;
    // Every pixel starts as the key index 255; only glyph bits are inked.
    std::vector<uint8_t> px(size_t(kW) * kH, kKey);
    // Labels are drawn in one colour: the ink is white and the menu tints it.
    const uint8_t ink = nearest(255, 255, 255);
    int column = 0, row = 0;
    std::vector<std::string> done;
    // Labels sit in two columns of 128 pixels and rows of 16, filled left then right, so the page
    // holds 256 of them. The first label given a name wins; later ones with that name are dropped,
    // whatever their text.
    auto label = [&](const std::string& name, const std::string& text) {
        for (const std::string& d : done)
            if (d == name) return;
        if (row * 16 + 16 > kH) return;  // the page is full: the label is left out (a test counts them)
        done.push_back(name);
        const int x0 = column * 128, y0 = row * 16;
        int x = x0;
        for (char c : text) {
            int w = 0, h = 0;
            const std::vector<uint8_t> bits = SampleGlyphBits(static_cast<uint8_t>(c), &w, &h);
            // Glyphs are cut to 9 rows and to 127 pixels of the column, so ink never reaches the
            // next column, though x keeps advancing past the cut.
            for (int j = 0; j < h && j < 9; ++j)
                for (int i = 0; i < w && x + i < x0 + 127; ++i)
                    if (bits[size_t(j * w + i)]) px[size_t(y0 + j) * kW + x + i] = ink;
            x += w;
        }
        // The width is how far x advanced, at least 1 for an empty text; the height is the 9 drawn
        // rows.
        records.push_back({name, "cmdmenu", x0, y0, std::max(1, x - x0), 9, 0});
        if (++column == 2) column = 0, ++row;
    };
    const char* const commands[24] = {
        "No Action", "Go To",  "Follow Me", "Pack Up", "Drop Off", "Get Repair", "Get Reload", "Pick Me Up",
        "Recycle",   "Build",  "Go To Nav", "Go To Geyser", "Scavenge", "Hunt",  "Attack",     "Lay Mines",
        "Follow Close", "Defend", "Cannons", "Rockets", "Mortars", "Specials", "Back", "Cancel",
    };
    // Order matters: once the page is full, labels later in this sequence are the ones left out.
    for (const char* c : commands) label(c, c);
    for (const char* c : {"Select", "Follow", "Pick Up", "Can't Drop Off", "Get Ammo", "Get Weapon", "Get Nav",
                          "Drop Bomb"})
        label(c, c);
    label("New Object", "New");
    label("key_SPC", "SPC");
    label("key_ALT", "ALT");
    label("key_TAB", "TAB");
    // Digit keys are named key_0 to key_9 and show the bare digit.
    for (int n = 0; n < 10; ++n) label("key_" + std::to_string(n), std::to_string(n));
    label("Unit Types", "Unit Types");
    for (const char* c : {"Offense", "Defense", "Utility", "Nav Beacons", "Recycler", "Factory", "Armory",
                          "Constructor", "Satellite"})
        label(c, c);
    for (const BuildMenu& menu : kMenus) label(menu.name, menu.name);
    for (const auto& [name, text] : kClassLabels) label(name, text);
    // The mission scripts' classes are named as the sample classes they are made over.
    std::vector<TableClass> scripted;
    std::string error;
    // When the class table does not load, no scripted labels are added; a scripted class whose
    // name is already on the page is skipped.
    if (LoadClassTable(&scripted, &error))
        for (const TableClass& c : scripted)
            for (const auto& [name, text] : kClassLabels)
                if (c.base == name) label(c.name, text);
    // One page for all labels; the records above locate each label on it.
    files.push_back({"cmdmenu.MAP", SpritePageBytes(kW, kH, px)});
}

bool WriteMenuWorld(const std::string& dir, std::string* error) {
    const std::string pack = dir + "/" + kPackDirectory + "/";
    for (const ArchiveRecord& record : BuildMenuRecords())
        if (!WriteTextFile(pack + record.name, record.data, error)) return false;
    // All six sounds are 11025 Hz; each is faded, turned into an 8-bit wave and passed to the text
    // writer as a string of its bytes.
    constexpr int r = 11025;
    const struct {
        const char* name;
        std::vector<float> samples;
    } sounds[] = {
        {"mnu_empt.wav", Fade(Tone(330, 0.05f, r, 0.3f))},
        {"mnu_enab.wav", Fade(Tone(880, 0.05f, r))},
        {"mnu_disa.wav", Fade(Tone(440, 0.05f, r))},
        {"mnu_clik.wav", Fade(NoiseBurst(0.04f, r, 71, 0.5f))},
        {"mnu_back.wav", Fade(Chirp(660, 330, 0.12f, r))},
        {"mnu_buzz.wav", Fade(Chirp(120, 100, 0.25f, r, 0.6f))},
    };
    // Writing stops at the first sound that fails, with the writer's error.
    for (const auto& sound : sounds) {
        const std::vector<uint8_t> bytes = WaveBytes(sound.samples, r, 8);
        if (!WriteTextFile(pack + sound.name, std::string(bytes.begin(), bytes.end()), error)) return false;
    }
    return true;
}

}  // namespace content
