// Four real game processes, each bound to a loopback address of its own as the machines of a LAN
// are, play the first deathmatch map through the kept walk multDM01-net-newhost4.walk with
// checkpoints and a short liveness time-out: three play, the host crashes (SIGKILL), the lowest id
// left is elected host where its machine is, a fourth player joins the game under it, and the
// checkpoints of all four agree.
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

namespace {

namespace fs = std::filesystem;

// A variable of this test's, passed on to every game process; put back as it was at the end.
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

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

long Ending(const content::NetWalkResult& result, int process, const std::string& tail) {
    const std::string prefix = "[" + std::to_string(process) + "] ";
    return std::count_if(result.lines.begin(), result.lines.end(), [&](const std::string& l) {
        return l.rfind(prefix, 0) == 0 && l.size() > tail.size() &&
               l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
    });
}

TEST(MultiplayerNewHostLan, OnFourAddressesTheGameOutlivesItsHostAndANewcomerJoinsTheNewHost) {
    ScopedEnv checkpoint("GRAVENHOLT_NET_CHECKPOINT", "2");
    ScopedEnv timeout("GRAVENHOLT_NET_TIMEOUT_MS", "3000");
    std::string keep = (fs::temp_directory_path() / "gvnewhost-XXXXXX").string();
    ASSERT_NE(mkdtemp(keep.data()), nullptr);
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            std::error_code ec;
            if (!::testing::Test::HasFailure()) fs::remove_all(path, ec);
        }
    } cleanup{keep};

    content::NetWalkOptions options;
    options.program = GRAVENHOLT_EXE;
    options.dataRoot = SampleWorld_ProcessCopy("newhost");
    ASSERT_FALSE(options.dataRoot.empty());
    options.map = "multDM01.qmn";
    options.keepDir = keep;
    options.portBase = static_cast<uint16_t>(nettest::ProcessPortBase() + 3);
    std::ifstream in(GV_CONTENT_DIR "/walkthroughs/multDM01-net-newhost4.walk", std::ios::binary);
    ASSERT_TRUE(in);
    options.walk.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    options.boundSeconds = 180;
    const content::NetWalkResult result = content::NetWalk_Run(options);
    std::string all;
    for (const std::string& line : result.lines) all += line + "\n";

    ASSERT_EQ(result.exitCode, 0) << all;
    ASSERT_EQ(result.results.size(), 4u) << all;
    EXPECT_EQ(Ending(result, 0, " crash"), 1) << all;
    ASSERT_EQ(result.codes.size(), 4u) << all;
    EXPECT_EQ(result.codes[0], 128 + 9) << all;
    for (int k = 1; k < 4; ++k) {
        SCOPED_TRACE("process " + std::to_string(k));
        EXPECT_EQ(result.results[k].rfind("running ", 0), 0u) << all;
        EXPECT_EQ(result.codes[k], 0) << all;
        EXPECT_EQ(Ending(result, k, "mission MultDMMission"), 1) << all;
        EXPECT_EQ(Ending(result, k, " chat p3's ship destroyed by p1"), 1) << all;
    }
    // Process 1 alone was elected; the newcomer came after that, once, and was never started again.
    EXPECT_EQ(Ending(result, 1, " chat You have been elected host"), 1) << all;
    EXPECT_EQ(Ending(result, 2, " chat You have been elected host") + Ending(result, 3, " chat You have been elected host"), 0)
        << all;
    EXPECT_NE(all.find("netwalk: process 3 joins the new host"), std::string::npos) << all;
    EXPECT_EQ(all.find("started again"), std::string::npos) << all;

    std::vector<std::string> profiles;
    for (int k = 0; k < 4; ++k) profiles.push_back(keep + "/" + std::to_string(k));
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    content::RunNetCheck(profiles, out);
    std::fclose(out);
    const std::string report(text, size);
    std::free(text);
    EXPECT_EQ(report.find("cannot read"), std::string::npos) << report;
    EXPECT_EQ(report.find("checkpoints 0 "), std::string::npos) << report;
    EXPECT_NE(report.find("desyncs 0"), std::string::npos) << report << "profiles kept in " << keep << "\n" << all;
}

}  // namespace
