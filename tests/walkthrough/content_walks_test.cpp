// Every walkthrough of the content ("content/walkthroughs/<map>-win.walk" and "<map>-lose.walk")
// played once on its map: a win under -save (its savepoints save and load) ends "won", a loss
// ends "lost". The training wins, short ones, are also played straight through without saving:
// a unit that behaved differently fresh and after a load once won the drill only when saved.
// (Every win also wins so with gvtool walk; playing them all twice here adds some 40 s to the
// folder.) One test per file, so that the folder's shards share them out.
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

std::vector<ContentWalk> ContentWalks() {
    std::vector<ContentWalk> walks;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(GV_CONTENT_DIR "/walkthroughs", ec)) {
        const std::string name = entry.path().filename().string();
        for (const char* kind : {"-win.walk", "-lose.walk"}) {
            const std::string suffix = kind;
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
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
    // A loss plays straight through; a win saved and loaded, a training win straight as well.
    std::vector<bool> plays{walk.win};
    if (walk.win && walk.map.rfind("tran", 0) == 0) plays.push_back(false);
    for (const bool save : plays) {
        options.save = save;
        const WalkResult r = Walk_Run(options);
        std::string log;
        for (const std::string& line : r.log) log += line + "\n";
        ASSERT_FALSE(r.log.empty()) << r.error;
        EXPECT_EQ(r.log.back().rfind(walk.win ? "won " : "lost ", 0), 0u) << (save ? "saved and loaded\n" : "straight\n") << log;
    }
}

std::string WalkName(const testing::TestParamInfo<ContentWalk>& info) {
    std::string name = info.param.file.substr(0, info.param.file.size() - std::string(".walk").size());
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Walks, WalkthroughContent, testing::ValuesIn(ContentWalks()), WalkName);

}  // namespace
