/*
 * Runs several real game processes in one network game, all sharing one copied data root, each
 * with its own profile directory under a scratch directory that goes with the object. Prepare must
 * succeed before Start; until then Start returns -1. Prepare fills the data root and gathers the
 * light cache of each terrain from LightCacheOf, which keeps one scratch directory and one map of
 * results for the whole process, shared by every NetGames. Start copies those caches into the
 * game's profile, merges the caller's environment into the runner's and hands the spec to
 * GameProcesses.
 */
#include "support/net_games.h"

#include <unistd.h>

#include <filesystem>
#include <map>

#include "core/seams/world.h"
#include "mission_writer.h"
#include "support/net_fixture.h"
#include "support/sample_world.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory of this process's that goes when the process ends (not with its children).
struct ScratchDir {
    std::string path;
    pid_t owner = 0;
    explicit ScratchDir(const char* stem) {
        std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data())) {
            path = pattern;
            owner = getpid();
        }
    }
    ~ScratchDir() {
        // A forked child inherits this static, so without the owner check its exit would delete
        // the parent's directory.
        if (path.empty() || getpid() != owner) return;
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The light cache a first load of the terrain computes, computed here once per test process (in a
// headless world of this process) and kept for every profile: the file, or empty.
std::string LightCacheOf(const std::string& dataRoot, const std::string& terrain, std::string* error) {
    static ScratchDir dir("gvlight");
    static std::map<std::string, std::string> made;
    // A terrain already computed returns its stored path without loading again; failures are not
    // stored, so a failing terrain is tried again on each call.
    if (const auto found = made.find(terrain); found != made.end()) return found->second;
    if (dir.path.empty()) {
        *error = "no directory for the light caches";
        return "";
    }
    const std::string profile = dir.path + "/" + terrain;
    {
        // The headless world is closed at the end of this block, before its Addon directory is
        // searched.
        content::HeadlessWorld world(dataRoot, profile);
        if (!world.Ready() || !Seam_World().terrainLoadMap(terrain.c_str())) {
            *error = "the terrain " + terrain + " does not load from " + dataRoot;
            return "";
        }
    }
    std::error_code ec;
    // A missing Addon directory sets ec and the loop does nothing, falling through to the error;
    // the first ".LGT" entry found is the one kept.
    for (const auto& entry : fs::directory_iterator(profile + "/Addon", ec))
        if (entry.path().extension() == ".LGT") return made[terrain] = entry.path().string();
    *error = "loading the terrain " + terrain + " left no light cache in " + profile + "/Addon";
    return "";
}

}  // namespace

NetGames::NetGames(std::string program) : program_(std::move(program)) {
    std::string pattern = (fs::temp_directory_path() / "gvnetgames-XXXXXX").string();
    // On failure scratch_ stays empty and dataRoot_ becomes "/data", but Prepare refuses before
    // either is used.
    if (mkdtemp(pattern.data())) scratch_ = pattern;
    dataRoot_ = scratch_ + "/data";
}

NetGames::~NetGames() {
    // processes_ is null until Prepare succeeds, and deleting null does nothing.
    delete processes_;  // ends whatever still runs
    if (scratch_.empty()) return;
    std::error_code ec;
    fs::remove_all(scratch_, ec);
}

bool NetGames::Prepare(const std::vector<std::string>& terrains, std::string* error) {
    if (scratch_.empty()) {
        *error = "no scratch directory";
        return false;
    }
    if (!SampleWorld_CopyTo(dataRoot_, error)) return false;
    for (const std::string& terrain : terrains) {
        const std::string cache = LightCacheOf(dataRoot_, terrain, error);
        // On failure processes_ stays null, so Start keeps returning -1.
        if (cache.empty()) return false;
        lightCaches_.push_back(cache);
    }
    processes_ = new content::GameProcesses(program_, dataRoot_, nettest::ProcessPortBase());
    return true;
}

int NetGames::Start(const std::string& name, const std::vector<std::string>& args, std::string* error,
                    const std::vector<std::pair<std::string, std::string>>& env) {
    if (!processes_) {
        *error = "not prepared";
        return -1;
    }
    const std::string profile = ProfileDir(name);
    std::error_code ec;
    fs::create_directories(profile + "/Addon", ec);
    // Existing files are overwritten, so a profile reused for the same name gets the current
    // caches.
    for (const std::string& cache : lightCaches_)
        fs::copy_file(cache, profile + "/Addon/" + fs::path(cache).filename().string(),
                      fs::copy_options::overwrite_existing, ec);
    if (ec) {
        *error = name + ": the light cache could not be copied: " + ec.message();
        return -1;
    }
    content::GameProcessSpec spec;
    spec.name = name;
    spec.args = args;
    // "-nointro" goes first, ahead of every caller argument.
    spec.args.insert(spec.args.begin(), "-nointro");
    spec.profileDir = profile;
    spec.env = {{"GRAVENHOLT_HEADLESS", "1"},
                {"GRAVENHOLT_HEADLESS_DRAW", "0"},
                {"GRAVENHOLT_TRACE", "1"}};
    // The caller's value of a variable replaces the runner's (a game on the display sets
    // GRAVENHOLT_HEADLESS=0): the environment keeps one entry a name.
    for (const auto& [key, value] : env) {
        bool replaced = false;
        for (auto& [k, v] : spec.env)
            if (k == key) v = value, replaced = true;
        if (!replaced) spec.env.emplace_back(key, value);
    }
    return processes_->Start(spec, error);
}
