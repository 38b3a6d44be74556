/*
 * Gives a test a headless platform and its own temporary copy of the sample world, and runs the
 * simulation tool on a mission of it. The tool's report goes into a temporary file that is then
 * read back line by line.
 */
#include "support/sample_sim.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/msgbox.h"
#include "platform/system.h"
#include "support/sample_world.h"
#include "support/world_reset.h"

SampleSim::SampleSim() {
    ResetWorldForTest();
    Plat_Init(BackendKind::Headless);
    Plat_SetMessageBoxPolicy(nullptr);
    dir_ = (std::filesystem::temp_directory_path() / "gv_sim_XXXXXX").string();
    // On failure dir_ is cleared, so the destructor removes nothing, and ready_ stays false.
    if (!mkdtemp(dir_.data())) {
        error_ = "no temporary directory";
        dir_.clear();
        return;
    }
    ready_ = SampleWorld_CopyTo(dir_, &error_);
}

SampleSim::~SampleSim() {
    // The platform is shut down even when the copy failed, since the constructor always started
    // it.
    Plat_Shutdown();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> SampleSim::Lines(const char* mission, int frames, const content::SimOptions& options) {
    return SimLines(dir_, mission, frames, options);
}

std::vector<std::string> SimLines(const std::string& dir, const char* mission, int frames,
                                  const content::SimOptions& options) {
    std::vector<std::string> lines;
    std::FILE* out = std::tmpfile();
    if (!out) {
        ADD_FAILURE() << "no temporary file for the report";
        return lines;
    }
    std::string error;
    EXPECT_EQ(content::Simulation_Tool(dir, mission, frames, options, out, &error), 0) << mission << ": " << error;
    // The tool leaves the file position at the end of its report, so it must go back to the start
    // before reading.
    std::rewind(out);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out)) lines.emplace_back(buffer);
    std::fclose(out);
    return lines;
}
