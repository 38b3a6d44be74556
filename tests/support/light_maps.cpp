#include "support/light_maps.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool g_kept = false;

// The folder of the kept maps; one this process made is removed when it ends (not by forked
// children).
struct KeptFolder {
    std::string dir;
    pid_t owner = 0;
    ~KeptFolder() {
        if (dir.empty() || getpid() != owner) return;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const std::string& Folder() {
    static KeptFolder folder = [] {
        KeptFolder f;
#ifdef GV_SAMPLE_WORLD
        // Beside the world the build wrote, shared by every test process of the build: the build
        // removes it whenever it writes the world again (tests/CMakeLists.txt).
        if (fs::exists(GV_SAMPLE_WORLD "/written")) {
            std::error_code ec;
            fs::create_directories(GV_SAMPLE_WORLD "/light-maps", ec);
            if (!ec) {
                f.dir = GV_SAMPLE_WORLD "/light-maps";
                return f;
            }
        }
#endif
        std::string pattern = (fs::temp_directory_path() / "gvlight-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return f;
        f.dir = pattern;
        f.owner = getpid();
        return f;
    }();
    return folder.dir;
}

bool IsLightMap(const fs::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".LGT";
}

}  // namespace

bool LightMaps_KeepAcrossTests() {
    g_kept = true;
    return true;
}

bool LightMaps_Kept() { return g_kept; }

void LightMaps_Seed(const std::string& profileDir) {
    const std::string& kept = Folder();
    std::error_code ec;
    if (kept.empty() || fs::is_empty(kept, ec)) return;
    const fs::path addon = fs::path(profileDir) / "Addon";
    fs::create_directories(addon, ec);
    for (const fs::directory_entry& entry : fs::directory_iterator(kept, ec))
        if (IsLightMap(entry.path()))
            fs::copy_file(entry.path(), addon / entry.path().filename(), fs::copy_options::skip_existing, ec);
}

void LightMaps_Keep(const std::string& profileDir) {
    const std::string& kept = Folder();
    if (kept.empty()) return;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(profileDir) / "Addon", ec)) {
        if (!entry.is_regular_file(ec) || !IsLightMap(entry.path())) continue;
        // Written to a scratch name and renamed, so a kept map is never seen half written.
        const fs::path to = fs::path(kept) / entry.path().filename();
        if (fs::exists(to, ec)) continue;
        const fs::path scratch =
            fs::path(kept) / (entry.path().filename().string() + "." + std::to_string(getpid()) + ".part");
        if (fs::copy_file(entry.path(), scratch, fs::copy_options::overwrite_existing, ec)) fs::rename(scratch, to, ec);
        if (ec) fs::remove(scratch, ec);
    }
}
