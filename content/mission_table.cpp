/*
 * Turns the plain-text mission tables in the missions folder, and its classes.txt, into the files
 * a pack needs: parsed MissionTable values, class definitions derived from sample records, voice
 * waves, text and plan files, a sprite page of mark names, the procedural Vale terrain and one
 * .qmn map per table. WriteTableMissions drives the run: it loads and checks every table, writes
 * netmis.txt, then the named files, then each map. A map is built as objects and paths in a
 * headless world, saved, loaded back and saved again. For one map at a time the map writer sets
 * g_tableClass for SaveTableMission and swaps the AI seam's save and planner hooks, restoring both
 * before it returns.
 */
#include "mission_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "Objkr/entity.h"
#include "Terrain/terrheight.h"
#include "Terrain/terramap.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "core/fieldarchive.h"
#include "core/helpers.h"
#include "conductor/savegame.h"
#include "core/savegame.h"
#include "core/seams/ai.h"
#include "core/seams/world.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "mission_writer.h"
#include "models.h"
#include "lobby/lobbycontrols.h"
#include "odfkeys.h"
#include "sound_writer.h"
#include "terrain_writer.h"
#include "texture_writer.h"

namespace content {

namespace {

// Stores the message only when the caller gave a place for it, and always returns false, so
// callers can write "return Fail(...)" or "ok = step || Fail(...)".
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Splits on any run of whitespace by stream extraction; a blank line, or one of spaces only, gives
// an empty vector, which the parsers skip.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The rest of the line after its first n words, its ends trimmed.
std::string RestAfter(const std::string& line, int n) {
    // Each pass skips the blanks before a word and then the word itself, so inner spacing of what
    // is left survives: RestAfter("otf intro Hello  there ", 2) passes "otf" and "intro" and
    // returns "Hello  there". A line with fewer than n words gives "".
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos) return "";
    }
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) return "";
    // Trailing '\r' is trimmed with the blanks, so a table saved with CRLF line ends gives the
    // same text as one with LF.
    const size_t end = line.find_last_not_of(" \t\r");
    return line.substr(at, end + 1 - at);
}

// Accepts only a whole finite number of at most 1e6 in size: "12.5" and "1e3" pass, "3x" fails
// because the stream is not at its end, and the classic locale keeps '.' as the decimal mark
// whatever the global locale is.
bool Number(const std::string& text, float* out) {
    if (text.empty()) return false;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0.0;
    if (!(in >> value) || !in.eof() || !std::isfinite(value) || std::fabs(value) > 1e6) return false;
    *out = static_cast<float>(value);
    return true;
}

// Splits at the first comma, so "10,20,30" fails: its z part "20,30" is not a whole number.
bool Pair(const std::string& text, float* x, float* z) {
    const size_t comma = text.find(',');
    return comma != std::string::npos && Number(text.substr(0, comma), x) && Number(text.substr(comma + 1), z);
}

// Labels and names: letters, digits, '_' and '-', as the game's default labels are made.
bool IsName(const std::string& text, size_t longest) {
    // longest counts characters; a name of exactly longest characters passes, one more fails.
    if (text.empty() || text.size() > longest) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    return true;
}

// A path label may also hold an apostrophe, as a map's own labels do ("don'tgohere").
bool IsPathLabel(const std::string& text) {
    // Up to 39 characters; a leading apostrophe is refused even though apostrophes are allowed
    // elsewhere in the label.
    if (text.empty() || text.size() > 39 || text.front() == '\'') return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '\'') return false;
    return true;
}

// Adds the extension only when the name has no dot at all: "intro" becomes "intro.wav", while
// "intro.WAV" or "a.b" are left as they are.
std::string WithExtension(const std::string& name, const char* extension) {
    return name.find('.') == std::string::npos ? name + extension : name;
}

// "X,Z", "path:LABEL[:INDEX]" or "from:LABEL:DX,DZ".
bool ParsePoint(const std::string& text, TablePoint* point) {
    // "path:ridge:2" gives ref "ridge" and index 2; "path:ridge" gives index 0. The index must be
    // a whole number of at least 0, and whether the path exists or has that point is left to
    // TableObjectGround.
    if (text.rfind("path:", 0) == 0) {
        point->kind = TablePoint::kPathPoint;
        const std::string rest = text.substr(5);
        const size_t colon = rest.find(':');
        point->ref = rest.substr(0, colon);
        point->index = 0;
        if (colon != std::string::npos) {
            float index = 0.0f;
            if (!Number(rest.substr(colon + 1), &index) || index < 0.0f || index != std::floor(index)) return false;
            point->index = static_cast<int>(index);
        }
        return IsPathLabel(point->ref);
    }
    // "from:scout:5,-5" sets ref "scout" and the offset (5, -5); the referenced object is only
    // looked up when positions are resolved.
    if (text.rfind("from:", 0) == 0) {
        point->kind = TablePoint::kOffset;
        const std::string rest = text.substr(5);
        const size_t colon = rest.find(':');
        if (colon == std::string::npos) return false;
        point->ref = rest.substr(0, colon);
        return IsName(point->ref, 39) && Pair(rest.substr(colon + 1), &point->x, &point->z);
    }
    // Anything without a known prefix is read as plain ground coordinates X,Z.
    point->kind = TablePoint::kGround;
    return Pair(text, &point->x, &point->z);
}

// A file that cannot be opened leaves the stream failed and not at its end, so ok comes back
// false; a readable file, even an empty one, gives ok true.
std::string ReadFileText(const std::string& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    *ok = static_cast<bool>(in) || in.eof();
    return text.str();
}

}  // namespace

// ---- the table ----------------------------------------------------------------------------------

bool ParseMissionTable(const std::string& text, const std::string& source, MissionTable* table, std::string* error) {
    *table = MissionTable{};
    // table was reset to an empty MissionTable above, so a failed parse leaves whatever lines were
    // accepted before the bad one.
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool haveMap = false;
    // Object labels and path labels are checked in separate sets, so an object and a path may
    // share a label, but two objects or two paths may not.
    std::set<std::string> labels, pathLabels;
    // Messages name the source and line, e.g. "alpha.txt:12: the team is 0 to 7".
    auto bad = [&](const std::string& what) { return Fail(error, source + ":" + std::to_string(number) + ": " + what); };
    while (std::getline(in, line)) {
        ++number;
        // '#' starts a comment anywhere on a line, also inside otf, des, brief, netmis and mark
        // text, which RestAfter takes from the cut body.
        const size_t hash = line.find('#');
        const std::string body = hash == std::string::npos ? line : line.substr(0, hash);
        const std::vector<std::string> w = Words(body);
        if (w.empty()) continue;
        const std::string& kind = w[0];
        if (kind == "map") {
            if (haveMap) return bad("a second map line");
            // The stem and terrain are at most 8 characters and the script class at most 39.
            if (w.size() != 4 || !IsName(w[1], 8) || !IsName(w[2], 39) || !IsName(w[3], 8))
                return bad("expected: map STEM CLASS TERRAIN");
            table->stem = w[1];
            table->scriptClass = w[2];
            table->terrain = w[3];
            haveMap = true;
        } else if (kind == "object") {
            if (w.size() < 6) return bad("expected: object CLASS TEAM LABEL POINT HEADING [user] [brain]");
            TableObject o;
            o.line = number;
            o.cls = w[1];
            float team = 0.0f;
            if (!IsName(o.cls, 8)) return bad("a class is a name of at most 8 characters");
            // The team goes through Number, so "3.0" is accepted as team 3 while "3.5" and "8" are
            // refused.
            if (!Number(w[2], &team) || team < 0.0f || team > 7.0f || team != std::floor(team))
                return bad("the team is 0 to 7");
            o.team = static_cast<int>(team);
            o.label = w[3];
            if (!IsName(o.label, 39)) return bad("a label is a name of at most 39 characters");
            // insert's second member is false when the label was already seen on an earlier object
            // line.
            if (!labels.insert(o.label).second) return bad("the label " + o.label + " is given twice");
            if (!ParsePoint(w[4], &o.at)) return bad("a point is X,Z, path:LABEL[:INDEX] or from:LABEL:DX,DZ");
            if (!Number(w[5], &o.heading)) return bad("the heading is a number of degrees");
            // Flags follow the heading in any order; "user" is refused when an object already
            // stored in the table has it.
            for (size_t i = 6; i < w.size(); ++i) {
                if (w[i] == "user") {
                    for (const TableObject& other : table->objects)
                        if (other.user) return bad("a second user's craft");
                    o.user = true;
                } else if (w[i] == "brain") {
                    o.brain = true;
                } else {
                    return bad("unknown flag " + w[i]);
                }
            }
            table->objects.push_back(o);
        } else if (kind == "path") {
            // At least one point is required: "path LABEL loop" alone has only three words.
            if (w.size() < 4 || (w[2] != "loop" && w[2] != "line"))
                return bad("expected: path LABEL loop|line X,Z [X,Z]...");
            TablePath p;
            p.line = number;
            p.label = w[1];
            p.loop = w[2] == "loop";
            if (!IsPathLabel(p.label)) return bad("a path label is a name of at most 39 characters");
            if (!pathLabels.insert(p.label).second) return bad("the path " + p.label + " is given twice");
            for (size_t i = 3; i < w.size(); ++i) {
                float x = 0.0f, z = 0.0f;
                if (!Pair(w[i], &x, &z)) return bad("a path point is X,Z");
                p.points.emplace_back(x, z);
            }
            table->paths.push_back(p);
        } else if (kind == "voice") {
            if (w.size() < 2) return bad("expected: voice NAME...");
            for (size_t i = 1; i < w.size(); ++i) {
                // NAME or NAME:SECONDS, for a message a script waits for or that a scene lasts.
                std::string word = w[i];
                float seconds = 0.0f;
                if (const size_t colon = word.find(':'); colon != std::string::npos) {
                    if (!Number(word.substr(colon + 1), &seconds) || seconds < 1.0f || seconds > 60.0f)
                        return bad("a voice's length is 1 to 60 seconds: " + word);
                    word.resize(colon);
                }
                const std::string name = WithExtension(word, ".wav");
                // Only the part before the first dot is checked, so the stem must be a name of at
                // most 8 characters whatever extension was given.
                if (!IsName(name.substr(0, name.find('.')), 8)) return bad("a voice is a name of at most 8 characters");
                table->voices.push_back(name);
                if (seconds > 0.0f) table->voiceSeconds[name] = seconds;
            }
        } else if (kind == "otf" || kind == "des") {
            // The name is made before the word count is checked, with "" standing in when there is
            // no second word, so that w[1] is never read out of range.
            const std::string name = WithExtension(w.size() > 1 ? w[1] : "", kind == "otf" ? ".otf" : ".des");
            const std::string words = RestAfter(body, 2);
            if (w.size() < 3 || !IsName(name.substr(0, name.find('.')), 9)) return bad("expected: " + kind + " NAME TEXT");
            // '|' breaks the text into lines.
            std::string lines;
            for (char c : words) {
                if (c == '|') {
                    // des files get CRLF line ends, otf files LF; "Go north|Hold the pass" becomes
                    // two lines, and a final line end is always added.
                    lines += kind == "des" ? "\r\n" : "\n";
                } else {
                    lines += c;
                }
            }
            lines += kind == "des" ? "\r\n" : "\n";
            table->texts.push_back({name, lines});
        } else if (kind == "brief") {
            // What the campaign screen tells before the mission: '|' breaks it into lines.
            if (w.size() < 2) return bad("expected: brief TEXT");
            // The check runs before text is added, and the text always holds at least one word, so
            // a second brief line is always caught.
            if (!table->briefing.empty()) return bad("a second brief line");
            for (char c : RestAfter(body, 1)) {
                if (c == '|') table->briefing += "\r\n";
                else table->briefing += c;
            }
        } else if (kind == "vxt") {
            // The vehicles a network map allows, one class a line.
            const std::string name = WithExtension(w.size() > 1 ? w[1] : "", ".vxt");
            // Each class becomes its own CRLF-ended line, so "vxt net1 tank scout" gives
            // "tank\r\nscout\r\n" in net1.vxt.
            if (w.size() < 3 || !IsName(name.substr(0, name.find('.')), 10)) return bad("expected: vxt NAME CLASS...");
            std::string lines;
            for (size_t i = 2; i < w.size(); ++i) {
                if (!IsName(w[i], 8)) return bad("a vehicle is a class of at most 8 characters");
                lines += w[i] + "\r\n";
            }
            table->texts.push_back({name, lines});
        } else if (kind == "plan") {
            // Three words at least guarantee one node, which PlanFor relies on when it takes the
            // first node.
            if (w.size() < 3) return bad("expected: plan NAME CLASS:AMOUNT...");
            TablePlan plan;
            plan.line = number;
            plan.name = WithExtension(w[1], ".aip");
            for (size_t i = 2; i < w.size(); ++i) {
                const size_t colon = w[i].find(':');
                float amount = 0.0f;
                // A node is CLASS:AMOUNT with a whole amount from 1 to 20: "tank:3" passes,
                // "tank:0", "tank:2.5" and "tank" fail.
                if (colon == std::string::npos || !IsName(w[i].substr(0, colon), 8) ||
                    !Number(w[i].substr(colon + 1), &amount) || amount < 1.0f || amount > 20.0f || amount != std::floor(amount))
                    return bad("a plan's node is CLASS:AMOUNT (1 to 20)");
                plan.nodes.emplace_back(w[i].substr(0, colon), static_cast<int>(amount));
            }
            table->plans.push_back(plan);
        } else if (kind == "netmis") {
            // A network map: netmis MIN MAX TYPE TITLE (the counts 2 to 8).
            float low = 0.0f, high = 0.0f;
            // The title is everything after the fourth word, so it may hold spaces: "netmis 2 4 D
            // Dune Run" gives the title "Dune Run".
            const std::string title = RestAfter(body, 4);
            if (w.size() < 5 || !Number(w[1], &low) || !Number(w[2], &high) || low != std::floor(low) ||
                high != std::floor(high) || low < 2.0f || high > 8.0f || low > high ||
                (w[3] != "D" && w[3] != "K" && w[3] != "S") || title.empty())
                return bad("expected: netmis MIN MAX D|K|S TITLE (2 <= MIN <= MAX <= 8)");
            // A zero type marks that no netmis line was read yet; the check comes after the line's
            // own checks, so a malformed second line reports its format first.
            if (table->net.type) return bad("a second netmis line");
            table->net = {static_cast<int>(low), static_cast<int>(high), w[3][0], title};
        } else if (kind == "mark") {
            const std::string name = RestAfter(body, 1);
            // A mark is the rest of the line, spaces included ("CCA Base"), and at most 31
            // characters.
            if (name.empty() || name.size() > 31) return bad("expected: mark NAME (at most 31 characters)");
            table->marks.push_back(name);
        } else {
            return bad("unknown line " + kind);
        }
    }
    // This error has no line number since it concerns the whole file.
    if (!haveMap) return Fail(error, source + ": no map line");
    return true;
}

std::string MissionTableDirectory() { return std::string(GV_CONTENT_DIR) + "/missions"; }

// Takes every .txt file but classes.txt, which is the class table. The error_code form means a
// missing folder gives an empty list instead of throwing. Sorting makes the load order, and so
// which table is named first in a duplicate-file error, the same on every file system.
std::vector<std::string> MissionTableStems() {
    std::vector<std::string> stems;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(MissionTableDirectory(), ec)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() != ".txt" || path.stem() == "classes") continue;
        stems.push_back(path.stem().string());
    }
    std::sort(stems.begin(), stems.end());
    return stems;
}

// The file's name and its map line must agree: alpha.txt whose map line names "beta" is refused.
bool LoadMissionTable(const std::string& stem, MissionTable* table, std::string* error) {
    bool ok = false;
    const std::string path = MissionTableDirectory() + "/" + stem + ".txt";
    const std::string text = ReadFileText(path, &ok);
    if (!ok) return Fail(error, "cannot read " + path);
    if (!ParseMissionTable(text, stem + ".txt", table, error)) return false;
    if (table->stem != stem) return Fail(error, stem + ".txt: its map line names " + table->stem);
    return true;
}

// Stops at the first table that fails; tables before it stay in the vector.
bool LoadMissionTables(std::vector<MissionTable>* tables, std::string* error) {
    tables->clear();
    for (const std::string& stem : MissionTableStems()) {
        MissionTable table;
        if (!LoadMissionTable(stem, &table, error)) return false;
        tables->push_back(std::move(table));
    }
    return true;
}

// Adds into *x and *z rather than setting them, so the caller starts them at zero. Offsets sum as
// the walk climbs: with A at 100,200, B at from:A:5,-5 and C at from:B:1,1, C adds 1,1 and moves
// to B, B adds 5,-5 and moves to A, A adds 100,200, giving 106,196.
bool TableObjectGround(const MissionTable& table, size_t i, float* x, float* z, std::string* error) {
    // An offset may only name an object above it, so the walk ends.
    for (int depth = 0; i < table.objects.size() && depth <= static_cast<int>(table.objects.size()); ++depth) {
        const TableObject& o = table.objects[i];
        const TablePoint& at = o.at;
        if (at.kind == TablePoint::kGround) {
            *x += at.x;
            *z += at.z;
            return true;
        }
        if (at.kind == TablePoint::kPathPoint) {
            // The first path with the label is used; parsing has already kept path labels unique.
            for (const TablePath& path : table.paths) {
                if (path.label != at.ref) continue;
                if (at.index >= static_cast<int>(path.points.size()))
                    return Fail(error, o.label + ": the path " + at.ref + " has no point " + std::to_string(at.index));
                *x += path.points[at.index].first;
                *z += path.points[at.index].second;
                return true;
            }
            return Fail(error, o.label + ": no path " + at.ref);
        }
        // Only objects above i are searched, so each step moves strictly upward and the walk ends
        // within i steps; an object naming itself or a later one finds nothing and fails.
        size_t found = i;
        for (size_t k = 0; k < i; ++k)
            if (table.objects[k].label == at.ref) found = k;
        if (found == i) return Fail(error, o.label + ": no object " + at.ref + " above it");
        *x += at.x;
        *z += at.z;
        i = found;
    }
    // Reached when i is past the last object, or when the depth bound runs out.
    return Fail(error, "an object's position cannot be resolved");
}

// ---- the class table ----------------------------------------------------------------------------

bool ParseClassTable(const std::string& text, std::vector<TableClass>* classes, std::string* error) {
    // Each line is CLASS BASE SIDE KIND, then an optional comma-separated build list and an
    // optional health=N, which must be the last word.
    classes->clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::set<std::string> names;
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        const std::vector<std::string> w = Words(hash == std::string::npos ? line : line.substr(0, hash));
        if (w.empty()) continue;
        const std::string where = "classes.txt:" + std::to_string(number) + ": ";
        // Four to six words; the class and its base are at most 8 characters and the kind at most
        // 15. The side is checked further down.
        if (w.size() < 4 || w.size() > 6 || !IsName(w[0], 8) || !IsName(w[1], 8) || !IsName(w[3], 15))
            return Fail(error, where + "expected: CLASS BASE SIDE KIND [BUILD,...] [health=N]");
        // A class's own armour, in place of its base's.
        int health = -1;
        std::vector<std::string> rest(w.begin() + 4, w.end());
        // health=N is taken off first so that what remains can only be the build list; "health=5
        // a,b" in that order leaves two words and fails at the next check.
        if (!rest.empty() && rest.back().rfind("health=", 0) == 0) {
            const std::string value = rest.back().substr(7);
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            // end must reach the end of the text, so "12x" and "" fail, as do values below 1 or
            // above 1000000.
            if (value.empty() || *end != '\0' || n < 1 || n > 1000000)
                return Fail(error, where + "health=N holds 1 to 1000000 hit points");
            health = static_cast<int>(n);
            rest.pop_back();
        }
        if (rest.size() > 1) return Fail(error, where + "expected: CLASS BASE SIDE KIND [BUILD,...] [health=N]");
        // A producer's own list of what it builds, in place of its base's.
        std::vector<std::string> builds;
        if (rest.size() == 1) {
            std::istringstream list(rest[0]);
            // Each comma-separated item must be a class name of at most 8 characters; "a,,b" fails
            // on the empty item.
            for (std::string item; std::getline(list, item, ',');) {
                if (!IsName(item, 8)) return Fail(error, where + "a build list is CLASS,CLASS... of at most 8 characters each");
                builds.push_back(item);
            }
            if (builds.empty() || builds.size() > 9) return Fail(error, where + "a build list holds 1 to 9 classes");
        }
        // A side lookup of 0 means the name is no known side; "unknown" is let through by name.
        if (GameObjectClass_SideByName(w[2].c_str()) == 0 && w[2] != "unknown")
            return Fail(error, where + "the side is american, soviet, alien or unknown");
        if (!names.insert(w[0]).second) return Fail(error, where + "the class " + w[0] + " is given twice");
        classes->push_back({w[0], w[1], w[2], w[3], builds, health});
    }
    return true;
}

// Reads classes.txt from the same folder whose other .txt files are the mission tables.
bool LoadClassTable(std::vector<TableClass>* classes, std::string* error) {
    bool ok = false;
    const std::string path = MissionTableDirectory() + "/classes.txt";
    const std::string text = ReadFileText(path, &ok);
    if (!ok) return Fail(error, "cannot read " + path);
    return ParseClassTable(text, classes, error);
}

// Makes one new .odf record per class in classes.txt by rewriting its base's sample text line by
// line. The key texts come from KeyText, and the whole step fails when any of the five has no text
// in the key dictionary.
bool TableClassRecords(const std::vector<ArchiveRecord>& sample, std::vector<ArchiveRecord>* out, std::string* error) {
    std::vector<TableClass> classes;
    if (!LoadClassTable(&classes, error)) return false;
    constexpr uint32_t kClassLabelKey = 0x92D04727u;
    constexpr uint32_t kSideKey = 0x3957BD3Au;
    constexpr uint32_t kBuildListKey = 0xF1915444u;  // numbered 1..9
    constexpr uint32_t kHealthKey = 0x19971F1Bu;
    constexpr uint32_t kGeometryKey = 0x0794B13Bu;
    const std::string& geometryKey = KeyText(kGeometryKey);
    const std::string& labelKey = KeyText(kClassLabelKey);
    const std::string& sideKey = KeyText(kSideKey);
    const std::string& buildKey = KeyText(kBuildListKey);
    const std::string& healthKey = KeyText(kHealthKey);
    if (labelKey.empty() || sideKey.empty() || buildKey.empty() || healthKey.empty() || geometryKey.empty())
        return Fail(error, "the class table's keys have no text in " + KeyDictionaryPath());
    // Matches a build key followed by at least one digit and then " =": key + "3 = ..." and key +
    // "10 = ..." match, key + " = ..." does not.
    auto isBuildLine = [&](const std::string& line) {
        if (line.rfind(buildKey, 0) != 0) return false;
        size_t i = buildKey.size();
        if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return false;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
        return line.compare(i, 2, " =") == 0;
    };
    std::set<std::string> present;
    // A table class may not take a name a sample class already has.
    for (const ArchiveRecord& record : sample) present.insert(record.name);
    for (const TableClass& c : classes) {
        if (present.count(c.name + ".odf")) return Fail(error, "classes.txt: " + c.name + " is a sample class already");
        const ArchiveRecord* base = nullptr;
        // If the sample held two records of the base's name, the later one is used.
        for (const ArchiveRecord& record : sample)
            if (record.name == c.base + ".odf") base = &record;
        if (!base) return Fail(error, "classes.txt: " + c.name + " is over " + c.base + ", which is no sample class");
        // The base's text, its class label and side lines replaced (the side added when it has
        // none).
        std::istringstream in(base->data);
        std::string text, line;
        bool sideWritten = false, buildsWritten = false, healthWritten = false;
        while (std::getline(in, line)) {
            // The health line is replaced only when the class gives its own health; otherwise it
            // falls through and is copied unchanged.
            if (c.health > 0 && line.rfind(healthKey + " =", 0) == 0) {
                text += healthKey + " = " + std::to_string(c.health) + "\n";
                healthWritten = true;
            } else if (line.rfind(geometryKey + " =", 0) == 0 && line.size() > geometryKey.size() + 4 &&
                       line.back() == '"') {
                // The side's own paint of the base's craft model.
                const size_t open = line.find('"');
                const std::string geometry = line.substr(open + 1, line.size() - open - 2);
                text += line.substr(0, open) + "\"" + SideGeometry(geometry, c.side) + "\"\n";
            } else if (line.rfind(labelKey + " =", 0) == 0) {
                // Each class label line takes the table's kind, and one side line goes right after
                // the first of them; sideWritten therefore also records that a label line was
                // seen.
                text += labelKey + " = \"" + c.kind + "\"\n";
                if (!sideWritten) text += sideKey + " = \"" + c.side + "\"\n";
                sideWritten = true;
            } else if (!c.builds.empty() && isBuildLine(line)) {
                // The base's list goes; the class's own takes its place.
                for (size_t i = 0; i < c.builds.size() && !buildsWritten; ++i)
                    text += buildKey + std::to_string(i + 1) + " = \"" + c.builds[i] + "\"\n";
                buildsWritten = true;
            } else if (line.rfind(sideKey + " =", 0) != 0) {
                text += line + "\n";
            }
        }
        // Each requested change must have found its line in the base, or the class is refused
        // rather than written half changed.
        if (!sideWritten) return Fail(error, "classes.txt: " + c.base + ".odf has no class label");
        if (!c.builds.empty() && !buildsWritten) return Fail(error, "classes.txt: " + c.base + ".odf builds nothing");
        if (c.health > 0 && !healthWritten) return Fail(error, "classes.txt: " + c.base + ".odf has no health");
        out->push_back({c.name + ".odf", text, true, 0});
    }
    return true;
}

// ---- the files a table names --------------------------------------------------------------------

std::vector<uint8_t> TableVoiceBytes(int index, float seconds) {
    // Each index gets its own pair of tones: the first is 330 Hz raised index % 12 semitones, the
    // second 523 Hz raised (index / 12) % 12, and the gap grows by 0.05 s for each 144 indexes, up
    // to 0.35 s. Index 13 gives about 349.6 Hz and 554.1 Hz with no gap.
    constexpr int kRate = 11025;
    // Two tones, each a semitone step of its own scale, then a gap whose length counts on.
    const float first = 330.0f * std::pow(2.0f, static_cast<float>(index % 12) / 12.0f);
    const float second = 523.0f * std::pow(2.0f, static_cast<float>((index / 12) % 12) / 12.0f);
    const float gap = 0.05f * static_cast<float>((index / 144) % 8);
    std::vector<float> samples = Tone(first, 0.45f, kRate, 0.4f);
    samples.resize(samples.size() + static_cast<size_t>(gap * kRate), 0.0f);
    const std::vector<float> tail = Tone(second, 0.45f, kRate, 0.4f);
    samples.insert(samples.end(), tail.begin(), tail.end());
    // A longer message repeats its two tones with a pause after each pair.
    const std::vector<float> pair = samples;
    // For a message length, a quarter second of silence and the pair repeat until the length is
    // reached, then the sound is cut to exactly seconds * 11025 samples, which may end inside a
    // tone; with no length the plain pair is kept.
    while (static_cast<float>(samples.size()) < seconds * kRate) {
        samples.resize(samples.size() + kRate / 4, 0.0f);
        samples.insert(samples.end(), pair.begin(), pair.end());
    }
    if (seconds > 0.0f) samples.resize(static_cast<size_t>(seconds * kRate), 0.0f);
    // Soft edges: 10 ms in and out of every tone.
    const size_t edge = kRate / 100;
    for (size_t i = 0; i < edge && i < samples.size(); ++i) {
        const float g = static_cast<float>(i) / edge;
        samples[i] *= g;
        samples[samples.size() - 1 - i] *= g;
    }
    return WaveBytes(samples, kRate, 8);
}

namespace {

// The first node is the common account's (the planner builds it before it splits its scrap);
// the rest make one account that takes the whole budget.
std::string PlanFor(const TablePlan& plan) {
    // nodes is never empty, as a plan line needs a node. With nodes a:2, b:3 and c:1 the text has
    // two accounts, common[1] holding a with amount 2 and forces[2] holding b and c; with one node
    // there is only the common account and no forces array.
    const size_t rest = plan.nodes.size() - 1;
    std::string text = "// " + plan.name + ": the first node in the common account, the rest in one more.\n"
                       "int recompute_strategy_period = 40;\n"
                       "int max_exploration_force = 3;\n"
                       "int min_exploration_force = 1;\n"
                       "struct Account { char account_name[16]; int budget; int max_reserve; };\n"
                       "Account unit_construction_program[" +
                       std::to_string(rest ? 2 : 1) + "] = {\n  \"common\", 0, 0;\n";
    if (rest) text += "  \"forces\", 100, 20;\n";
    text += "} #END_DATA\n"
            "struct Node { char item_name[16]; int priority; int build_type; int build_amount; };\n";
    auto node = [](const std::pair<std::string, int>& n) {
        return "  \"" + n.first + "\", 5, 0, " + std::to_string(n.second) + ";\n";
    };
    text += "Node common[1] = {\n" + node(plan.nodes.front()) + "} #END_DATA\n";
    if (rest) {
        text += "Node forces[" + std::to_string(rest) + "] = {\n";
        for (size_t i = 1; i < plan.nodes.size(); ++i) text += node(plan.nodes[i]);
        text += "} #END_DATA\n";
    }
    return text;
}

}  // namespace

// Voices from all tables are merged by name into one sorted set, and a voice's sound is chosen by
// its place in that order, so adding a voice can change the sound of every voice sorted after it.
// A voice's length is the longest any table asks for.
bool TableFileRecords(const std::vector<MissionTable>& tables, std::vector<ArchiveRecord>* out, std::string* error) {
    std::map<std::string, std::string> files;  // name -> the table that wrote it first
    std::set<std::string> voices;
    std::map<std::string, float> seconds;
    for (const MissionTable& table : tables) {
        for (const std::string& voice : table.voices) voices.insert(voice);
        for (const auto& [voice, length] : table.voiceSeconds) seconds[voice] = std::max(seconds[voice], length);
    }
    int index = 0;
    for (const std::string& voice : voices) {
        // count is checked first so that a voice with no length is not added to the map.
        const std::vector<uint8_t> bytes = TableVoiceBytes(index++, seconds.count(voice) ? seconds[voice] : 0.0f);
        out->push_back({voice, std::string(bytes.begin(), bytes.end()), true, 0});
    }
    for (const MissionTable& table : tables) {
        for (const TableText& text : table.texts) {
            // Text and plan files share one set of names, so two tables writing the same file
            // fail; so does one table writing a name twice, and then the message names that table
            // twice.
            auto [at, fresh] = files.emplace(text.name, table.stem);
            if (!fresh) return Fail(error, table.stem + ".txt: " + text.name + " is written by " + at->second + ".txt too");
            out->push_back({text.name, text.text, true, 0});
        }
        for (const TablePlan& plan : table.plans) {
            auto [at, fresh] = files.emplace(plan.name, table.stem);
            if (!fresh) return Fail(error, table.stem + ".txt: " + plan.name + " is written by " + at->second + ".txt too");
            out->push_back({plan.name, PlanFor(plan), true, 0});
        }
    }
    return true;
}

// AppendMarkSprites adds these after the tables' own marks, so a table's spelling of a name wins
// over a case variant here.
const std::vector<std::string>& ScriptMarkNames() {
    // The display names the campaign and training scripts give their marked objects and their
    // labelled camera pods, so that each is drawn before the map that uses it has a table.
    static const std::vector<std::string> names = {
        "Alien HQ",        "Alien Relic",      "CCA Base",          "CCA Main Base",    "CCA Outpost",
        "CCA Tug",         "Canyon Geysers",   "Check Point",       "Check Point 1",    "Choke Point",
        "Colorado Base",   "Combat Training",  "Combat Training 2", "Command Tower",    "Drone 2",
        "Drop Zone",       "Dust Off",         "Foothill Geysers",  "Furies Factory",   "Fury Transport",
        "Geyser Site",     "Home Base",        "Investigate CCA",   "Launch Pad",       "Launch Pad 2",
        "Military Prison", "NE Geyser",        "NW Geyser",         "Nav Alpha 1",      "Nav Alpha 2",
        "Nav Beta",        "Plateau Geysers",  "Radar Array",       "Relic Site",       "Rendezvous Point",
        "Rescue 1",        "Rescue 2",         "Rescue 3",          "Rescue CCA",       "Runner",
        "SW Geyser",       "Solar Array",      "Starport",          "Supply",           "Target Range",
        "Tower 1",         "Tower 7",          "Transport 1",       "Transport 2",      "Transport 3",
        "Turret",          "Utah Rendezvous",  "Volcano",           "Volcano Peak",     "Waypoint 1",
        "Waypoint 2",
    };
    return names;
}

void AppendMarkSprites(std::vector<SpriteRecordSpec>& records, std::vector<NamedFile>& files,
                       const std::function<uint8_t(int, int, int)>& nearest) {
    std::vector<MissionTable> tables;
    std::string error;
    // A table that fails to load leaves no table marks, but the script names below are still
    // drawn.
    if (!LoadMissionTables(&tables, &error)) tables.clear();  // the maps' own writer reports the fault
    std::vector<std::string> marks;
    // The game finds a sprite by its first 32 characters in any case, the newest record first,
    // so a second record of a name would hide the first: a mark whose name is already taken in
    // any case ("CCA BASE" and "CCA Base") gets no record of its own, the first serves both.
    auto sameSprite = [](const std::string& a, const std::string& b) { return Text_CompareNoCaseN(a.c_str(), b.c_str(), 32) == 0; };
    // A mark is skipped when any earlier mark, or any record already in the list from any page,
    // matches it in its first 32 characters ignoring case.
    auto add = [&](const std::string& mark) {
        if (std::none_of(marks.begin(), marks.end(), [&](const std::string& m) { return sameSprite(m, mark); }) &&
            std::none_of(records.begin(), records.end(), [&](const SpriteRecordSpec& r) { return sameSprite(r.name, mark); }))
            marks.push_back(mark);
    };
    for (const MissionTable& table : tables)
        for (const std::string& mark : table.marks) add(mark);
    for (const std::string& mark : ScriptMarkNames()) add(mark);
    if (marks.empty()) return;
    // Two columns of 128 texels, a name every 16 rows, so that no name crosses the 256-row cuts
    // of a tall page; up to 128 names.
    constexpr int kW = 256, kColumn = 128, kRow = 16, kMaxNames = 128;
    constexpr uint8_t kKey = 255;
    const int count = std::min(static_cast<int>(marks.size()), kMaxNames);
    // Rows of two names 16 texels apart: 57 names need 29 rows, so the page is 256 x 464; names
    // past the 128th get neither pixels nor a record.
    const int height = std::max(16, (count + 1) / 2 * kRow);
    std::vector<uint8_t> px(size_t(kW) * height, kKey);
    const uint8_t ink = nearest(255, 255, 255);
    for (int n = 0; n < count; ++n) {
        // Name n sits in column n % 2 and row n / 2: the sixth name (n = 5) starts at x 128, y 32.
        const int x0 = (n % 2) * kColumn, y0 = (n / 2) * kRow;
        int x = x0;
        for (char c : marks[size_t(n)]) {
            int w = 0, h = 0;
            const std::vector<uint8_t> bits = SampleGlyphBits(static_cast<uint8_t>(c), &w, &h);
            // Each glyph is clipped to its row's 16 texels and to its column, so a long name is
            // cut at 128 texels rather than running into the next column.
            for (int j = 0; j < h && j < kRow; ++j)
                for (int i = 0; i < w && x + i < x0 + kColumn; ++i)
                    if (bits[size_t(j * w + i)]) px[size_t(y0 + j) * kW + x + i] = ink;
            x += w;
        }
        // The record's width is how far the glyphs advanced, held between 1 and 128, and its
        // height is 9 texels.
        records.push_back({marks[size_t(n)], "marks", x0, y0, std::clamp(x - x0, 1, kColumn), 9, 0});
    }
    files.push_back({"marks.MAP", SpritePageBytes(kW, height, px)});
}

// ---- the terrain --------------------------------------------------------------------------------

namespace {

// One terrain grid step in metres; ValeHeight and ValeMaterial turn grid indexes into metres with
// it.
constexpr double kCell = 10.0;

// A raised-cosine hill: full height at its centre, nothing at and beyond radius; for radius 300
// and height 350 a point 150 m out gets 175.
double ValeBump(double x, double z, double cx, double cz, double radius, double height) {
    const double d = std::hypot(x - cx, z - cz);
    if (d >= radius) return 0.0;
    return height * 0.5 * (1.0 + std::cos(3.14159265358979323846 * d / radius));
}

// The ground in 0.1 m at a point in metres: a wide plain at 30 m with a low ridge across its
// north, rolling hills round the edges and a long shallow valley in the south-east. The centre
// (2000 to 4400 m each way) stays open for courses and bases.
double ValeLand(double x, double z) {
    double h = 300.0;
    // The ridge: 40 m, along z = 4600 m, with a pass at x = 3200 m.
    const double ridge = std::max(0.0, 1.0 - std::fabs(z - 4600.0) / 220.0);
    const double pass = std::clamp((std::fabs(x - 3200.0) - 60.0) / 120.0, 0.0, 1.0);
    // 400 tenths is the ridge's 40 m: at z 4600 and x 3400 both factors are 1 and the ground is
    // 700 (70 m), while at x 3200 the pass leaves it at 300.
    h += 400.0 * ridge * ridge * (3.0 - 2.0 * ridge) * pass * pass * (3.0 - 2.0 * pass);
    h += ValeBump(x, z, 1700, 1700, 300, 350) + ValeBump(x, z, 4700, 1800, 260, 300) +
         ValeBump(x, z, 1650, 3600, 240, 250) + ValeBump(x, z, 4650, 3700, 280, 320) +
         ValeBump(x, z, 2600, 1550, 180, 150);
    // The valley: 12 m down, from (3600, 1500) to (4900, 2800).
    const double along = ((x - 3600.0) + (z - 1500.0)) / std::sqrt(2.0);
    const double across = ((x - 3600.0) - (z - 1500.0)) / std::sqrt(2.0);
    if (along > 0.0 && along < 1840.0 && std::fabs(across) < 150.0)
        h -= 120.0 * 0.5 * (1.0 + std::cos(3.14159265358979323846 * across / 150.0)) * std::sin(3.14159265358979323846 * along / 1840.0);
    return h;
}

uint16_t ValeHeight(int x, int z) {
    // Grid index times 10 m gives the point in metres; the height, in tenths of a metre, is
    // rounded and held between 0 and 4095.
    return static_cast<uint16_t>(std::lround(std::clamp(ValeLand(x * kCell, z * kCell), 0.0, 4095.0)));
}

uint16_t ValeMaterial(int x, int z) {
    enum { kGrass = 0, kDirt = 1, kRock = 2 };
    // A hash of the grid position picks one of four variants, so neighbouring cells of one
    // material vary without any stored state.
    const int variant = static_cast<int>((uint32_t(x) * 73856093u ^ uint32_t(z) * 19349663u) >> 7) & 3;
    const double mx = x * kCell, mz = z * kCell;
    const double h = ValeLand(mx, mz);
    // The rise over two cells toward +x or +z, in tenths of a metre, whichever is larger.
    const double slope =
        std::max(std::fabs(ValeLand(mx + 2 * kCell, mz) - h), std::fabs(ValeLand(mx, mz + 2 * kCell) - h));
    int type = kGrass;
    // More than 6 m of rise over 20 m gives rock; ground below 29 m, which only the valley
    // reaches, or a rise over 2.5 m gives dirt; the rest is grass.
    if (slope > 60.0) type = kRock;
    else if (h < 290.0 || slope > 25.0) type = kDirt;
    return MaterialWord(type, type, 0, variant);
}

// The base map's late-morning light and long view.
std::string ValeEnvironmentSections() {
    return "[World]\nMusicTrack = 3\n"
           "[NormalView]\nTime = 1000\nFogStart = 200\nFogEnd = 300\nFogBreak = 50\n"
           "VisibilityRange = 320\nFlatRange = 250\nIntensity = 64\nAmbient = 12\n"
           "ShadowLuma = 60\nTerrainShadowLuma = 50\ncarAmbient = 55\nFogDirection = 1\n"
           "[Color]\nPalette = world.pal\nLuma = world.lum\nTranslucency = world.trn\nAlpha = world.alp\n";
}

}  // namespace

TerrainMapSpec ValeTerrain() {
    TerrainMapSpec spec;
    spec.name = kValeTerrain;
    spec.width = 3840;
    spec.depth = 3840;
    spec.minX = 1280;
    spec.minZ = 1280;
    spec.baseHeight = 30;
    spec.height = ValeHeight;
    spec.material = ValeMaterial;
    // The texture sections come first, then this map's light and view, then the sky sections, in
    // one text.
    spec.extraSections = SampleTerrainTextureSections() + ValeEnvironmentSections() + SampleSkySections();
    return spec;
}

bool WriteValeTerrain(const std::string& dir, std::string* error) {
    return WriteTerrainFiles(dir + "/" + kPackDirectory, ValeTerrain(), error);
}

// ---- the maps -----------------------------------------------------------------------------------

namespace {

// The class the map being written names. A class whose script is not built yet loads as the base
// mission; the file still names the table's class, so its script runs once it lands.
std::string g_tableClass;

// Stands in for the game's mission save: it writes the table's class name, zero padded and cut to
// the buffer, then a pointer, then the mission's own data. With no current mission it writes the
// address of a static byte and a bare section label, so the file still has every field.
bool SaveTableMission(FILE* stream) {
    static const char anchor = 0;
    AiMission* mission = AiMission::GetCurrent();
    char name[kFactoryNameLength] = {};
    std::strncpy(name, g_tableClass.c_str(), sizeof name - 1);
    return Field_WriteString(stream, name, sizeof name, "name") &&
           Field_WritePointer(stream, mission ? static_cast<const void*>(mission) : &anchor, "sObject") &&
           (mission ? mission->Save(stream) : Field_WriteLabel(stream, "[AiMission]"));
}

bool BuildTableWorld(const MissionTable& table, std::string* error) {
    const std::string where = table.stem + ".txt: ";
    for (size_t i = 0; i < table.objects.size(); ++i) {
        const TableObject& o = table.objects[i];
        float x = 0.0f, z = 0.0f;
        if (!TableObjectGround(table, i, &x, &z, error)) return Fail(error, where + *error);
        // The point must lie strictly inside the loaded terrain's bounds; a point exactly on an
        // edge is refused.
        if (!(x > TerrainBounds.minXm && x < TerrainBounds.maxXm && z > TerrainBounds.minZm && z < TerrainBounds.maxZm))
            return Fail(error, where + o.label + " lies off the terrain " + table.terrain);
        GameObjectClass* cls = GameObjectClass::Find(o.cls.c_str());
        if (!cls) return Fail(error, where + "no class " + o.cls);
        // Degrees become radians; heading 0 faces +z, and heading 90 gives front (1, 0, 0) and
        // right (0, 0, -1), facing +x.
        const float a = o.heading * 3.14159265358979323846f / 180.0f;
        Matrix m = kIdentityMatrix;
        m.front = Vector{std::sin(a), 0.0f, std::cos(a)};
        m.right = Vector{std::cos(a), 0.0f, -std::sin(a)};
        // The object stands on the ground: its height is the terrain's height under (x, z).
        m.posit = DVector{x, Terrain_GetHeight(x, z), z};
        GameObject* object = GameObjectClass::Build(cls, m, o.team, o.user, 0, o.label.c_str());
        if (!object) return Fail(error, where + o.label + " could not be built");
        // Only the user's craft and objects flagged brain are marked for AI processing and given a
        // pilot class.
        object->aiProcessPending = o.user || o.brain;
        if (o.user) {
            Entities_SetUser(object->record);
            // A class with no user pilot class of its own falls back to the "asuser" class.
            object->pilotClass = cls->userPilotClass ? cls->userPilotClass : GameObjectClass::Find("asuser");
        } else if (o.brain) {
            object->pilotClass = cls->pilotClass;
        }
    }
    for (const TablePath& p : table.paths) {
        auto* path = new AiPath(p.label.c_str(), 0);
        for (const auto& point : p.points) path->points.push_back(Vector2D{point.first, point.second});
        // 2 marks a loop and 0 a line, the same values ListLoadedMission reads back.
        path->pathType = p.loop ? 2 : 0;
    }
    return true;
}

// Marks the save as a mission file in text form before writing it; writing can fail only as a
// whole.
bool WriteMissionFile(const std::string& path, std::string* error) {
    SaveGame_SetMissionFile(true);
    Field_SetBinary(false);
    if (!SaveGame_Write(path.c_str(), 0)) return Fail(error, "cannot write " + path);
    return true;
}

bool WriteTableMap(const std::string& dirGiven, const std::string& packGiven, const MissionTable& table,
                   std::string* error) {
    // Both folders are made absolute up front, so the paths stay right whatever the headless world
    // does with its folders.
    const std::string dir = std::filesystem::absolute(dirGiven).string();
    const std::string out = std::filesystem::absolute(packGiven).string() + "/" + table.stem + ".qmn";
    const std::string work = dir + "/mission-work";
    std::error_code ec;
    // A scratch folder for the first save; it is removed at the end whether the map was written or
    // not.
    std::filesystem::create_directories(work, ec);
    if (ec) return Fail(error, "cannot create " + work + ": " + ec.message());
    const std::string file = table.stem + ".qmn";
    bool ok;
    {
        // The world lives only inside this block, so it is torn down before the scratch folder is
        // removed.
        HeadlessWorld world(dir, work);
        // From here each step runs only when the ones before it worked, and "|| Fail" records the
        // first error.
        ok = world.Ready() || Fail(error, "mission tables: the index of " + dir + " cannot be read");
        std::strncpy(SaveGame_Globals().missionFile, file.c_str(), sizeof SaveGame_Globals().missionFile - 1);
        std::strncpy(SaveGame_Globals().terrainName, table.terrain.c_str(), sizeof SaveGame_Globals().terrainName - 1);
        ok = ok && (Seam_World().terrainLoadMap(table.terrain.c_str()) ||
                    Fail(error, table.stem + ".txt: the terrain " + table.terrain + " does not load"));
        ok = ok && BuildTableWorld(table, error);
        // A mission object must exist before saving; the base "empty" mission is created once the
        // objects are built.
        if (ok) AiMission_CreateByName("empty");
        // Written once from the built world, loaded and written again: the file is then what the
        // game saves after loading it. Only the mission's name is the table's own while its
        // script is not built (the base mission runs in its place).
        auto& saveMission = Seam_Ai().missionSaveCurrent;
        // The game's save hook is kept so it can be put back; until then every mission save writes
        // the table's class name.
        const auto gameSave = saveMission;
        g_tableClass = table.scriptClass;
        saveMission = SaveTableMission;
        const std::string first = work + "/" + file;
        ok = ok && WriteMissionFile(first, error);
        if (ok) {
            world.Reset();
            // Nothing of the path planner goes into a mission file, and building it for every
            // map was a quarter of writing the world.
            auto& plannerInit = Seam_Ai().pathPlannerInit;
            const auto gamePlannerInit = plannerInit;
            // Path planning is set to do nothing for the reload and put back straight after,
            // whether the load worked or not.
            plannerInit = [] {};
            ok = SaveGame_Load(first.c_str()) || Fail(error, table.stem + ".txt: the written map does not load");
            plannerInit = gamePlannerInit;
        }
        AiMission* loaded = AiMission::GetCurrent();
        // When the loaded mission's factory is the table's own class, its script exists, so the
        // second write uses the game's save and stores the script's own state; otherwise
        // SaveTableMission stays so the file still names the table's class.
        if (ok && loaded && loaded->GetFactory() && table.scriptClass == loaded->GetFactory()->name)
            saveMission = gameSave;
        ok = ok && WriteMissionFile(out, error);
        // The game's hook is put back on every path, so later saves in the same process are not
        // affected.
        saveMission = gameSave;
    }
    std::filesystem::remove_all(work, ec);
    return ok;
}

}  // namespace

bool WriteMissionTableMap(const std::string& dir, const std::string& pack, const MissionTable& table,
                          std::string* error) {
    return WriteTableMap(dir, pack, table, error);
}

// Prints the loaded mission's factory name, or "none", then one line per object with its label,
// the first 8 characters of its class, its team from the entity flags and its position, then each
// labelled path with "loop" or "line" and its point count.
void ListLoadedMission(FILE* out) {
    const AiMission* mission = AiMission::GetCurrent();
    const FactoryReg* factory = mission ? mission->GetFactory() : nullptr;
    std::fprintf(out, "mission %s\n", factory && factory->name ? factory->name : "none");
    for (GameObject* object : GameObject_List()) {
        const Entity* e = object->entity;
        char cls[9] = {};
        // The class name is copied into a 9-byte zeroed buffer, so it ends with a terminator even
        // when all 8 characters are used.
        std::memcpy(cls, object->objClass->defName, 8);
        std::fprintf(out, "%-24s %-8s team %d at (%.2f, %.2f, %.2f)\n", object->label ? object->label : "", cls,
                     static_cast<int>((e->flags & kEntityTeamMask) >> kEntityTeamShift), e->local.posit.x,
                     e->local.posit.y, e->local.posit.z);
    }
    for (const AiPath* path : AiPaths())
        if (path->HasLabel())
            std::fprintf(out, "path %s %s %d\n", path->label.c_str(), path->pathType == 2 ? "loop" : "line",
                         path->PointCount());
}

// Each table with a netmis line becomes one CRLF line, e.g. "dune dune.qmn 2 4 0 D Dune Run";
// tables without one are skipped, so no network maps gives empty text.
bool NetMissionListText(const std::vector<MissionTable>& tables, std::string* text, std::string* error) {
    text->clear();
    for (const MissionTable& table : tables) {
        const TableNetMission& net = table.net;
        if (!net.type) continue;
        const bool described = std::any_of(table.texts.begin(), table.texts.end(),
                                           [&](const TableText& t) { return t.name == table.stem + ".des"; });
        // A network map is refused unless the same table writes a des text named after its stem.
        if (!described) return Fail(error, table.stem + ".txt: a network map needs its des line");
        // Fields 2 and 5 are not read: the mission's file and a zero.
        const std::string line = table.stem + " " + table.stem + ".qmn " + std::to_string(net.minPlayers) + " " +
                                 std::to_string(net.maxPlayers) + " 0 " + net.type + " " + net.title;
        // The length counts the CRLF that follows; MissionList_CheckLine returns an empty string
        // when the line is acceptable and a reason otherwise.
        const std::string why = line.size() + 2 > kMissionLineMax ? "the line is too long"
                                                                  : MissionList_CheckLine(line, nullptr);
        if (!why.empty()) return Fail(error, table.stem + ".txt: its netmis line would not be read: " + why);
        *text += line + "\r\n";
    }
    return true;
}

// Every table is loaded and the network list is checked before anything is written. After that,
// netmis.txt (truncated, even when empty), the voice, text and plan files in the pack and then
// each map are written in turn, and the first failure stops the run, leaving earlier files in
// place.
bool WriteTableMissions(const std::string& dir, const std::string& pack, std::string* error) {
    std::vector<MissionTable> tables;
    if (!LoadMissionTables(&tables, error)) return false;
    std::string netmis;
    if (!NetMissionListText(tables, &netmis, error)) return false;
    {
        // The stream is scoped so the file is closed before the pack's files are written.
        std::ofstream out(dir + "/netmis.txt", std::ios::binary | std::ios::trunc);
        out << netmis;
        if (!out.flush()) return Fail(error, "cannot write " + dir + "/netmis.txt");
    }
    std::vector<ArchiveRecord> files;
    if (!TableFileRecords(tables, &files, error)) return false;
    for (const ArchiveRecord& record : files) {
        std::ofstream outFile(pack + "/" + record.name, std::ios::binary | std::ios::trunc);
        outFile << record.data;
        if (!outFile.flush()) return Fail(error, "cannot write " + pack + "/" + record.name);
    }
    for (const MissionTable& table : tables)
        if (!WriteTableMap(dir, pack, table, error)) return false;
    return true;
}

}  // namespace content
