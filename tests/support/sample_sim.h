// A run of `gvtool sim` on a fresh copy of the sample world, for the tests that read its report.
#pragma once
#include <string>
#include <vector>

#include "simulation.h"

class SampleSim {
public:
    // Resets the world, starts the headless platform and copies the sample world; ready() says
    // whether the copy was made, error() why not.
    SampleSim();
    // Shuts the platform down and removes the copy.
    ~SampleSim();
    SampleSim(const SampleSim&) = delete;
    SampleSim& operator=(const SampleSim&) = delete;

    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }
    const std::string& dir() const { return dir_; }
    // The lines the tool printed running the mission for that many frames; a run that fails is a
    // test failure, with the tool's reason.
    std::vector<std::string> Lines(const char* mission, int frames, const content::SimOptions& options);

private:
    std::string dir_;
    std::string error_;
    bool ready_ = false;
};

// The lines of a run of `gvtool sim` on a mission of the data in dir.
std::vector<std::string> SimLines(const std::string& dir, const char* mission, int frames,
                                  const content::SimOptions& options);
