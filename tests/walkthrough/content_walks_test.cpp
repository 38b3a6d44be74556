// Every walkthrough of the content ("content/walkthroughs/<map>-win.walk" and "<map>-lose.walk")
// played on its map by the runner: a loss straight through, ending "lost"; a win under -save (its
// savepoints save and load through the runner), ending "won". The wins of the three campaign
// lists are also played straight, launched from their campaign screens (CampaignWins), and three
// losses are played only there (CampaignLosses). One test per file, so that the folder's shards
// share them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "startup/startup.h"
#include "support/app_fixture.h"
#include "tools/walkthrough.h"

namespace {

struct ContentWalk {
    std::string file;  // the walkthrough's name
    std::string map;   // "<map>.qmn"
    bool win = false;
};

// The losses that their campaign screens play (CampaignLosses).
bool PlayedFromItsCampaignScreen(const std::string& file) {
    return file == "misn04-lose.walk" || file == "misns3-lose.walk" || file == "tran02-lose.walk";
}

std::vector<ContentWalk> ContentWalks() {
    std::vector<ContentWalk> walks;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(GV_CONTENT_DIR "/walkthroughs", ec)) {
        const std::string name = entry.path().filename().string();
        for (const char* kind : {"-win.walk", "-lose.walk"}) {
            const std::string suffix = kind;
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                !PlayedFromItsCampaignScreen(name))
                walks.push_back(ContentWalk{name, name.substr(0, name.size() - suffix.size()) + ".qmn", suffix == "-win.walk"});
        }
    }
    std::sort(walks.begin(), walks.end(), [](const ContentWalk& a, const ContentWalk& b) { return a.file < b.file; });
    return walks;
}

class WalkthroughContent : public AppFixture, public testing::WithParamInterface<ContentWalk> {};

TEST_P(WalkthroughContent, EndsAsItsNameSays) {
    const ContentWalk& walk = GetParam();
    std::ifstream in(std::string(GV_CONTENT_DIR "/walkthroughs/") + walk.file, std::ios::binary);
    ASSERT_TRUE(in) << walk.file;
    WalkOptions options;
    options.map = walk.map;
    options.walk.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    options.install = Startup_InstallAll;
    // A loss plays straight through; a win saved and loaded.
    options.save = walk.win;
    const WalkResult r = Walk_Run(options);
    std::string log;
    for (const std::string& line : r.log) log += line + "\n";
    ASSERT_FALSE(r.log.empty()) << r.error;
    EXPECT_EQ(r.log.back().rfind(walk.win ? "won " : "lost ", 0), 0u) << (walk.win ? "saved and loaded\n" : "straight\n") << log;
}

std::string WalkName(const testing::TestParamInfo<ContentWalk>& info) {
    std::string name = info.param.file.substr(0, info.param.file.size() - std::string(".walk").size());
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Walks, WalkthroughContent, testing::ValuesIn(ContentWalks()), WalkName);

}  // namespace
