/*
 * Keeps one source of the sample world per process, either the build's own or one written on first
 * use into a temporary directory, and copies it into directories tests name. Both sources live in
 * function-local statics set up once. Only the process that wrote a directory removes it at exit.
 */
#include "support/sample_world.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "content.h"

namespace {

// A folder this process made; removed when it ends (not by its forked children).
struct WrittenWorld {
    std::string dir;
    pid_t owner = 0;
    ~WrittenWorld() {
        if (dir.empty() || getpid() != owner) return;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const WrittenWorld& Written(std::string* error) {
    // Set up once: only the first call's error receives a failure message; later calls see the
    // empty dir with their error untouched, which is why SampleWorld_CopyTo supplies a message of
    // its own.
    static WrittenWorld world = [error] {
        WrittenWorld w;
#ifdef GV_SAMPLE_WORLD
        // The build writes the world once for every test process (tests/CMakeLists.txt); it is
        // only ever copied from, never changed, and stays when the process ends.
        if (std::filesystem::exists(GV_SAMPLE_WORLD "/written")) {
            // owner stays 0, so the destructor never removes the build's world.
            w.dir = GV_SAMPLE_WORLD "/world";
            return w;
        }
#endif
        std::string pattern = (std::filesystem::temp_directory_path() / "gvworld-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            *error = "no directory for the sample world";
            return w;
        }
        if (!content::WriteWorld(pattern, error)) {
            std::error_code ec;
            // A partly written world is removed and w.dir stays empty, marking the failure.
            std::filesystem::remove_all(pattern, ec);
            return w;
        }
        w.dir = pattern;
        w.owner = getpid();
        return w;
    }();
    return world;
}

}  // namespace

bool SampleWorld_CopyTo(const std::string& dir, std::string* error) {
    const WrittenWorld& world = Written(error);
    if (world.dir.empty()) {
        if (error->empty()) *error = "the sample world could not be written";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Files already in dir and also in the world are replaced; others already there stay.
    std::filesystem::copy(world.dir, dir,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          ec);
    if (ec) {
        *error = "copying the sample world to " + dir + ": " + ec.message();
        return false;
    }
    return true;
}

const std::string& SampleWorld_ProcessCopy(const char* tag) {
    // One copy per process: the tag names it only on the first call, and later calls return the
    // same directory whatever tag they pass.
    static WrittenWorld copy = [tag] {
        WrittenWorld w;
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(tag) + "_XXXXXX")).string();
        if (!mkdtemp(pattern.data())) {
            ADD_FAILURE() << "no directory for the sample world's copy";
            return w;
        }
        w.dir = pattern;
        w.owner = getpid();
        std::string error;
        // A copy that fails still returns its directory, with the test failure recorded.
        if (!SampleWorld_CopyTo(pattern, &error)) ADD_FAILURE() << error;
        return w;
    }();
    return copy.dir;
}
