// A scratch folder of the target's own for the files it writes: made once under the temporary
// directory ($TMPDIR, else /tmp) and removed with everything in it when the run ends, so that
// no run leaves anything behind. A run cut short by a crash keeps it, beside the reproducer.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// The folder's path; `tag` names the target in it. Aborts when no folder can be made.
inline const std::string& FuzzScratchDir(const char* tag) {
    static const std::string dir = [tag] {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string pattern = (base / (std::string("gv-fuzz-") + tag + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) {
            std::fprintf(stderr, "%s: cannot make a scratch folder under %s\n", tag, base.string().c_str());
            std::abort();
        }
        return pattern;
    }();
    static const bool removed_at_exit = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(FuzzScratchDir(""), ec);
        });
        return true;
    }();
    (void)removed_at_exit;
    return dir;
}
