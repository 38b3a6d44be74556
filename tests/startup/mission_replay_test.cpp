// A mission played a second time in the same process, from the same seed, plays the same frames
// as the first time: nothing a mission leaves behind in the program (a cursor, a cache, a record
// of the last battle) may steer the next one. The game runs missions one after another in one
// process (the campaign, a restart, a saved game loaded), and network peers that played other
// missions before must still agree on this one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/app_fixture.h"
#include "support/game_run.h"

namespace {

class MissionReplayTest : public AppFixture {};

// Every object's state that the AI and the simulation decide, frame by frame.
struct Snapshot {
    uint32_t frame = 0;
    std::vector<GameRunObject> objects;
};

std::vector<Snapshot> Play(const char* commandLine, int frames) {
    GameRunOptions options;
    options.commandLine = commandLine;
    options.frames = frames;
    options.keepObjects = true;
    options.keepLastFrame = false;
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.scriptError, "");
    std::vector<Snapshot> out;
    for (const GameRunFrame& f : run.frames)
        if (!f.objects.empty()) out.push_back(Snapshot{f.frame, f.objects});
    return out;
}

// The first difference between the runs, or "" when they agree.
std::string FirstDifference(const std::vector<Snapshot>& a, const std::vector<Snapshot>& b) {
    if (a.size() != b.size())
        return "the runs saw " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + " frames";
    for (size_t i = 0; i < a.size(); ++i) {
        const std::string at = "frame " + std::to_string(a[i].frame) + ": ";
        if (a[i].frame != b[i].frame) return at + "the second run was at frame " + std::to_string(b[i].frame);
        if (a[i].objects.size() != b[i].objects.size()) return at + "object counts differ";
        for (size_t k = 0; k < a[i].objects.size(); ++k) {
            const GameRunObject& x = a[i].objects[k];
            const GameRunObject& y = b[i].objects[k];
            const std::string who = at + x.cls + " " + std::to_string(x.handle) + " (team " + std::to_string(x.team) + ") ";
            if (x.handle != y.handle || x.cls != y.cls) return who + "is " + y.cls + " in the second run";
            if (x.position.x != y.position.x || x.position.y != y.position.y || x.position.z != y.position.z)
                return who + "stands elsewhere";
            if (x.speed != y.speed || x.health != y.health || x.ammo != y.ammo) return who + "moves or fares otherwise";
            if (x.state != y.state || x.task != y.task || x.target != y.target || x.command != y.command ||
                x.commandTarget != y.commandTarget)
                return who + "has other orders, state, task or target (" + x.task + " / " + y.task + ")";
        }
    }
    return "";
}

TEST_F(MissionReplayTest, TheSameMissionPlaysTheSameFramesASecondTimeInOneProcess) {
    // The base battle parts at once (its units' first orders); the scripted flythrough only when
    // an enemy craft looks for targets again, some seven seconds in.
    const struct {
        const char* commandLine;
        int frames;
    } cases[] = {{"-nointro base.qmn", 60}, {"-nointro demo01.qmn", 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        const std::vector<Snapshot> first = Play(c.commandLine, c.frames);
        const std::vector<Snapshot> second = Play(c.commandLine, c.frames);
        ASSERT_GT(first.size(), static_cast<size_t>(c.frames) / 2) << "the mission ran";
        EXPECT_EQ(FirstDifference(first, second), "");
    }
}

}  // namespace
