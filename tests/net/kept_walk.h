// Real game processes playing a kept network walk (content/walkthroughs/*-net-*.walk) as the
// process-level tests run them: the variables they pass on to the games, the run with its
// profiles kept for a look when a test fails, one process's lines and the checkpoints' report.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "netcheck_tool.h"
#include "netwalk_tool.h"
#include "support/net_fixture.h"
#include "support/sample_world.h"

namespace keptwalk {

// A variable of the test's, passed on to every game process; put back as it was at the end.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

class KeptWalk {
public:
    KeptWalk() = default;
    KeptWalk(const KeptWalk&) = delete;
    KeptWalk& operator=(const KeptWalk&) = delete;
    // The profiles go unless a test failed (their folder is in the messages).
    ~KeptWalk() {
        std::error_code ec;
        if (!keep.empty() && !::testing::Test::HasFailure()) std::filesystem::remove_all(keep, ec);
    }

    // Plays content/walkthroughs/WALK on MAP with the sample world's copy TAG, the processes'
    // ports PORT_OFFSET above this test process's base; false (and a failure) when it cannot start.
    bool Play(const char* tag, const char* map, const char* walkFile, int portOffset, int boundSeconds) {
        keep = (std::filesystem::temp_directory_path() / (std::string("gv") + tag + "-XXXXXX")).string();
        if (!mkdtemp(keep.data())) {
            ADD_FAILURE() << "no scratch folder for the profiles";
            keep.clear();
            return false;
        }
        content::NetWalkOptions options;
        options.program = GRAVENHOLT_EXE;
        options.dataRoot = SampleWorld_ProcessCopy(tag);
        options.map = map;
        options.keepDir = keep;
        options.portBase = static_cast<uint16_t>(nettest::ProcessPortBase() + portOffset);
        options.boundSeconds = boundSeconds;
        std::ifstream in(std::string(GV_CONTENT_DIR "/walkthroughs/") + walkFile, std::ios::binary);
        if (options.dataRoot.empty() || !in) {
            ADD_FAILURE() << "no sample world or no walk " << walkFile;
            return false;
        }
        options.walk.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        result = content::NetWalk_Run(options);
        for (const std::string& line : result.lines) all += line + "\n";
        return true;
    }

    // How many of process K's lines end with the text.
    long Ending(int process, const std::string& tail) const {
        const std::string prefix = "[" + std::to_string(process) + "] ";
        return std::count_if(result.lines.begin(), result.lines.end(), [&](const std::string& l) {
            return l.rfind(prefix, 0) == 0 && l.size() > tail.size() &&
                   l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
        });
    }

    // The checkpoints of the first PROCESSES profiles compared, as gvtool netcheck reports them.
    std::string NetCheckReport(int processes) const {
        std::vector<std::string> profiles;
        for (int k = 0; k < processes; ++k) profiles.push_back(keep + "/" + std::to_string(k));
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        if (!out) return "cannot read: no memory stream";
        content::RunNetCheck(profiles, out);
        std::fclose(out);
        std::string report(text, size);
        std::free(text);
        return report;
    }

    std::string keep;               // the profiles' folder
    content::NetWalkResult result;  // what the runner gave back
    std::string all;                // every line, for the messages
};

}  // namespace keptwalk
