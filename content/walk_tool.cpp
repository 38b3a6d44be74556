/*
 * Runs the "walk" subcommand. It reads the data root, the map and the walkthrough path from
 * argv[2..4] and the flags from argv[5] onward. It checks the walkthrough, points the game's
 * profile at a private directory and runs the walk with sound recording off. The result is turned
 * into an exit code.
 */
#include "walk_tool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sound.h"
#include "startup/startup.h"
#include "automation/walkthrough.h"

namespace content {

int WalkTool(int argc, char** argv) {
    if (argc < 5) return kWalkUsage;
    WalkOptions options;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "-save") == 0) {
            options.save = true;
        } else if (std::strcmp(argv[i], "-play") == 0) {
            options.play = true;
        } else if (std::strcmp(argv[i], "-nofire") == 0) {
            options.nofire = true;
        } else if ((std::strcmp(argv[i], "-limit") == 0 || std::strcmp(argv[i], "-delay") == 0) && i + 1 < argc) {
            // The second character tells the two flags apart: 'l' selects limit and anything else
            // selects delay.
            double& seconds = argv[i][1] == 'l' ? options.limit : options.delay;
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            // The whole token must parse. A NaN fails the range test because every comparison with
            // it is false, so "-limit nan" is refused.
            if (*end != '\0' || !(seconds >= 0.0 && seconds <= 1e6)) return kWalkUsage;
        } else if (std::strcmp(argv[i], "-seed") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long long seed = std::strtoull(argv[++i], &end, 10);
            // strtoull would accept "-1" by wrapping it around, and on an empty token it sets end
            // to that token's terminator, so both are refused explicitly. For example, 4294967296
            // is over the 32-bit range and is refused.
            if (*end != '\0' || argv[i][0] == '-' || argv[i][0] == '\0' || seed > 0xFFFFFFFFull) return kWalkUsage;
            options.seed = static_cast<uint32_t>(seed);
        } else {
            return kWalkUsage;
        }
    }
    std::ifstream file(argv[4], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "gvtool: cannot read the walkthrough %s\n", argv[4]);
        return 2;
    }
    // Reads the whole file byte for byte, because binary mode leaves line endings unchanged.
    options.walk.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    std::string error;
    if (!Walk_Check(options.walk, &error, options.play)) {
        std::fprintf(stderr, "gvtool: %s: %s\n", argv[4], error.c_str());
        return 2;
    }
    options.map = argv[3];
    options.install = Startup_InstallAll;
    options.out = stdout;

    // What the game writes (settings, saved games, logs) goes to GRAVENHOLT_PROFILE when it is
    // set, else to a scratch directory of this run: two walks never see each other's files.
    std::string scratch;
    if (!std::getenv("GRAVENHOLT_PROFILE")) {
        scratch = (std::filesystem::temp_directory_path() / "gvtool-walk-XXXXXX").string();
        // mkdtemp overwrites the trailing XXXXXX in place, so it needs the string's writable
        // buffer.
        if (!mkdtemp(scratch.data())) {
            std::fprintf(stderr, "gvtool: cannot make a scratch directory\n");
            return 1;
        }
        Plat_SetProfileDir(scratch);
    }
    Plat_SetDataRoot(argv[2]);
    Plat_SetMessageBoxPolicy(nullptr);
    // Nobody hears a walk: its sounds play on (and end) without being mixed.
    PlatSound_KeepRecord(false);
    const WalkResult result = Walk_Run(options);
    PlatSound_KeepRecord(true);
    if (!scratch.empty()) {
        std::error_code ec;
        // This overload reports failure through ec instead of throwing, so a leftover directory
        // does not change the exit code.
        std::filesystem::remove_all(scratch, ec);
    }
    if (result.status == WalkStatus::Stuck || !result.started) return 1;
    return 0;
}

}  // namespace content
