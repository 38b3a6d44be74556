// The script walks of the content ("content/walkthroughs/<map>-win.walk" and "<map>-lose.walk")
// that no campaign screen plays, each played once on its map by the runner: a loss straight
// through, ending "lost"; a win under -save (its savepoints save and load through the runner),
// ending "won". The wins of the three campaign lists are played from their campaign screens,
// their savepoints through the escape menu and the load screen (CampaignWins), and so are three
// losses (CampaignLosses). The training wins are also played here straight through, without
// saving: a unit that behaved differently fresh and after a load once won a drill only when
// saved. The play walks of the first missions ("<map>-play.walk": only a player's keys, mouse and
// waits) are played straight through as play walks, each ending "won"; an empty one on the sample
// fight ends "lost". The longer play walks of the later missions are scripts/play-walks's, on the
// Release build: under the sanitizers they would take the suite's time.
// One test per file, so that the folder's shards share them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/shellservices.h"
#include "startup/startup.h"
#include "support/app_fixture.h"
#include "automation/walkthrough.h"

namespace {

struct ContentWalk {
    std::string file;  // the walkthrough's name
    std::string map;   // "<map>.qmn"
    bool win = false;
    bool save = false;  // played under -save
    bool play = false;  // a play walk
};

// The series (1, 2, 3 for training) whose list holds the map; 0 for none.
int SeriesOf(const std::string& map) {
    for (int series = 1; series <= 3; ++series) {
        int count = 0;
        const MissionEntry* table = Shell_MissionTable(series, &count);
        for (int i = 0; table && i < count; ++i)
            if (map == table[i].file) return series;
    }
    return 0;
}

// The maps whose play walks the suite plays: the sample fight, the training drill and the first
// missions of the two campaigns.
bool FirstMission(const std::string& map) {
    for (const char* first : {"fight.qmn", "misn01.qmn", "misn02b.qmn", "misns1.qmn", "tran02.qmn"})
        if (map == first) return true;
    return false;
}

std::vector<ContentWalk> ContentWalks() {
    std::vector<ContentWalk> walks;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(GV_CONTENT_DIR "/walkthroughs", ec)) {
        const std::string name = entry.path().filename().string();
        const std::string play = "-play.walk";
        if (name.size() > play.size() && name.compare(name.size() - play.size(), play.size(), play) == 0) {
            const std::string map = name.substr(0, name.size() - play.size()) + ".qmn";
            if (FirstMission(map)) walks.push_back(ContentWalk{name, map, true, false, true});
            continue;
        }
        for (const char* kind : {"-win.walk", "-lose.walk"}) {
            const std::string suffix = kind;
            if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const std::string map = name.substr(0, name.size() - suffix.size()) + ".qmn";
            const bool win = suffix == "-win.walk";
            const int series = SeriesOf(map);
            // The losses that their campaign screens play (CampaignLosses), and those their
            // missions' own tests play with sharper checks.
            if (name == "misn04-lose.walk" || name == "misns3-lose.walk" || name == "tran02-lose.walk" ||
                name == "misn14-lose.walk" || name == "misn15b-lose.walk" || name == "misn16b-lose.walk" ||
                name == "misn06-lose.walk" || name == "misn02b-lose.walk")
                continue;
            if (win && series == 3) walks.push_back(ContentWalk{name, map, true, false});
            else if (!win || series == 0) walks.push_back(ContentWalk{name, map, win, win});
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
    options.save = walk.save;
    options.play = walk.play;
    const WalkResult r = Walk_Run(options);
    std::string log;
    for (const std::string& line : r.log) log += line + "\n";
    ASSERT_FALSE(r.log.empty()) << r.error;
    EXPECT_EQ(r.log.back().rfind(walk.win ? "won " : "lost ", 0), 0u) << (walk.play ? "played\n" : walk.save ? "saved and loaded\n" : "straight\n") << log;
}

std::string WalkName(const testing::TestParamInfo<ContentWalk>& info) {
    std::string name = info.param.file.substr(0, info.param.file.size() - std::string(".walk").size());
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Walks, WalkthroughContent, testing::ValuesIn(ContentWalks()), WalkName);

// The sample fight is no fight if it plays itself: a player who does nothing loses it (its craft
// worn down by the three enemy craft, then the time limit), while "fight-play.walk" wins it.
class IdleFight : public AppFixture {};

TEST_F(IdleFight, AnEmptyPlayWalkLosesTheSampleFight) {
    WalkOptions options;
    options.map = "fight.qmn";
    options.walk = "play\n";
    options.install = Startup_InstallAll;
    options.play = true;
    // Past the fight's five-minute limit: the enemy hunts craft, not the pilot on foot.
    options.limit = 400.0;
    const WalkResult r = Walk_Run(options);
    std::string log;
    for (const std::string& line : r.log) log += line + "\n";
    ASSERT_FALSE(r.log.empty()) << r.error;
    EXPECT_EQ(r.log.back().rfind("lost ", 0), 0u) << log;
}

}  // namespace
