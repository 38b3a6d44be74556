/*
 * Reads an "editterrain" command line into an EditTerrainRequest and then runs it against the
 * terrain editor's shared instance. RunEditTerrain loads the map and converts the world point to a
 * cell. It snapshots every zone's heights, configures the editor's brush from the request, presses
 * the tool the requested number of times, may undo, and snapshots again. It prints the centre
 * cell's height before and after and the count of differing cells. The map is unloaded on every
 * path after it has loaded.
 */
#include "editterrain_tool.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Terrain/terramap.h"
#include "pathplan_tool.h"
#include "tools/editterrain.h"

namespace content {

namespace {
// The whole text must parse, with no trailing characters and no range error, and the value must
// lie in [low, high]. "3x" and "1e7" fail against a bound of 1e6, and NaN fails because both
// comparisons are false.
bool Number(const char* text, double low, double high, double* out) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (end == text || *end || errno || !(v >= low && v <= high)) return false;
    *out = v;
    return true;
}

// A code counts as valid only when some button of the height panel carries it.
bool HeightPanelTool(int code) {
    int count = 0;
    const EditButton* panel = EditTerrain_HeightPanel(&count);
    for (int k = 0; k < count; ++k)
        if (panel[k].tool == code) return true;
    return false;
}

// The 12-bit heights of every zone, zone by zone.
std::vector<uint16_t> Heights() {
    // Zones with a null block are skipped, so the indices of two snapshots line up only while the
    // same zones have blocks. The mask drops any bits above the height.
    std::vector<uint16_t> all;
    for (int zone = 0; zone < Terrain_ZoneCount(); ++zone)
        if (const uint16_t* block = Terrain_ZonePointer(zone))
            for (int i = 0; i < kZoneCells * kZoneCells; ++i) all.push_back(block[i] & kHeightMask);
    return all;
}
}  // namespace

bool ParseEditTerrainRequest(int argc, char** argv, EditTerrainRequest* out, std::string* error) {
    const char* usage = "usage: gvtool editterrain DATA MAP X Z TOOL [-width N] [-depth N] [-incr F] [-height F] "
                        "[-times N] [-undo]";
    if (argc < 5) {
        *error = usage;
        return false;
    }
    out->dataDir = argv[0];
    out->map = argv[1];
    double v = 0;
    // All three numbers are checked before any is stored, so the error names the first one that is
    // bad.
    for (int k = 2; k < 5; ++k)
        if (!Number(argv[k], -1e6, 1e6, &v)) {
            *error = std::string("not a number: ") + argv[k];
            return false;
        }
    Number(argv[2], -1e6, 1e6, &v);
    out->x = static_cast<float>(v);
    Number(argv[3], -1e6, 1e6, &v);
    out->z = static_cast<float>(v);
    Number(argv[4], -1e6, 1e6, &v);
    out->tool = static_cast<int>(v);
    // The cast truncates first, so a code such as 3.5 is caught here because v differs from its
    // floor.
    if (v != std::floor(v) || !HeightPanelTool(out->tool)) {
        *error = std::string("not a tool code of the height panel: ") + argv[4];
        return false;
    }
    for (int k = 5; k < argc; ++k) {
        const std::string option = argv[k];
        if (option == "-undo") {
            out->undo = true;
            continue;
        }
        struct Option {
            const char* name;
            double low, high;
            bool whole;
        };
        static const Option kOptions[] = {{"-width", 0, kEditBrushMax, true},  {"-depth", 0, kEditBrushMax, true},
                                          {"-incr", 0, 409.5, false},          {"-height", 0, 409.5, false},
                                          {"-times", 0, 100000, true}};
        const Option* found = nullptr;
        for (const Option& o : kOptions)
            if (option == o.name) found = &o;
        // A known option given as the last argument reports a missing value, and any other word
        // reports an unknown option.
        if (!found || k + 1 >= argc) {
            *error = found ? "missing value after " + option : "unknown option: " + option;
            return false;
        }
        // Options marked whole reject fractions, for example "-width 2.5".
        if (!Number(argv[k + 1], found->low, found->high, &v) || (found->whole && v != std::floor(v))) {
            *error = "bad value for " + option + ": " + argv[k + 1];
            return false;
        }
        ++k;
        if (option == "-width") out->width = static_cast<int>(v);
        if (option == "-depth") out->depth = static_cast<int>(v);
        if (option == "-incr") out->incr = static_cast<float>(v);
        // The flag records an explicit -height even when its value is 0, so RunEditTerrain can
        // tell it apart from the default.
        if (option == "-height") out->height = static_cast<float>(v), out->heightGiven = true;
        if (option == "-times") out->times = static_cast<int>(v);
    }
    return true;
}

bool RunEditTerrain(const EditTerrainRequest& request, FILE* out, std::string* error) {
    if (!LoadMapForPlanning(request.dataDir, request.map, error)) return false;
    // One cell spans 10 world units, and lround rounds halves away from zero, so X 125 gives 12.5
    // and then cell 13.
    const int cx = static_cast<int>(std::lround(request.x * 0.1)), cz = static_cast<int>(std::lround(request.z * 0.1));
    if (!Terrain_IsZoneCell(cx, cz)) {
        *error = "the point lies outside the map's zones";
        UnloadMapForPlanning();
        return false;
    }
    const std::vector<uint16_t> start = Heights();
    const int before = *Terrain_GetCell(cx, cz) & kHeightMask;

    EditTerrain& editor = EditTerrain_Instance();
    editor.SetHeightMode(true);
    editor.toolCode = request.tool;
    editor.brushWidth = request.width;
    editor.brushDepth = request.depth;
    editor.brushIncr = request.incr;
    if (request.heightGiven) {
        editor.brushHeight = request.height;
        // The picked height is kept in tenths: -height 12.34 gives lround(123.4) = 123.
        editor.pickedHeight = static_cast<int>(std::lround(request.height * 10.0));
    }
    // With -times 0 no press happens, and the counts reflect only an undo.
    for (int k = 0; k < request.times; ++k) editor.ApplyTool(cx, cz, 1, true);
    // Runs once, after all the presses, so it takes back only the last one.
    if (request.undo) editor.Undo();

    const std::vector<uint16_t> end = Heights();
    int changed = 0;
    // Compares up to the shorter snapshot, so zones present in only one snapshot are not counted.
    for (size_t i = 0; i < start.size() && i < end.size(); ++i) changed += start[i] != end[i];
    const int after = *Terrain_GetCell(cx, cz) & kHeightMask;
    // Heights are stored in tenths of a metre, so 123 prints as 12.3.
    std::fprintf(out, "before %.1f after %.1f changed %d\n", before * 0.1, after * 0.1, changed);
    UnloadMapForPlanning();
    return true;
}

}  // namespace content
