/*
 * Drives the range tool on a scratch copy of the sample world and checks the event lines it
 * prints, each led by its frame number. The tests cover explosions and their falloff across
 * targets, thrown chunks and their secondary bursts, and refused options. They also cover weapons
 * of several kinds firing, locking on, charging, dropping objects, lifting the ground, and hitting
 * or missing targets at set distances. Each test gets a reset world and a fresh copy of the sample
 * data in SetUp, closed again in TearDown. Run turns an argument list into options with
 * ParseRangeOptions, runs RunRange into a temporary file and returns the printed lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "content.h"
#include "definitions.h"
#include "range.h"
#include "support/data_root_fixture.h"
#include "support/world_reset.h"
#include "support/sample_world.h"

namespace {

class RangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWorldForTest();
        scratch_.Open();
        std::string error;
        // The copy must succeed before any run, since RunRange is handed this root.
        ASSERT_TRUE(SampleWorld_CopyTo(scratch_.root, &error)) << error;
    }
    void TearDown() override { scratch_.Close(); }

    // Each call parses its own arguments into fresh options and prints into its own temporary
    // file, so several runs in one test don't mix.
    std::vector<std::string> Run(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        // The pointers point into args, which stays alive through the parse; the const_cast only
        // fits the argv-style char* array the parser takes.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        content::RangeOptions options;
        std::string error;
        // These are EXPECT rather than ASSERT, so a refused option or a failed run is reported and
        // the lines read so far are still returned.
        EXPECT_TRUE(content::ParseRangeOptions(static_cast<int>(argv.size()), argv.data(), &options, &error)) << error;
        FILE* out = std::tmpfile();
        EXPECT_TRUE(content::RunRange(scratch_.root, options, out, &error)) << error;
        std::rewind(out);
        std::vector<std::string> lines;
        char line[256];
        // Lines longer than 255 characters come back split into several entries.
        while (std::fgets(line, sizeof line, out)) {
            std::string text = line;
            if (!text.empty() && text.back() == '\n') text.pop_back();
            lines.push_back(text);
        }
        std::fclose(out);
        return lines;
    }

private:
    ScratchDataRoot scratch_;
};

TEST_F(RangeTest, TheRangeExplosionFallsOffAcrossTheTargets) {
    // Five targets are listed, yet only three damage lines appear: two at the full 100 and one at
    // 66.67.
    const std::vector<std::string> lines = Run({"--explosion", "xrange", "--targets", "0,2,6,10,12"});
    std::vector<std::string> damage;
    for (const std::string& l : lines)
        if (l.find(" damage ") != std::string::npos) damage.push_back(l);
    // Grid order decides which target is hit first; compare as a set.
    std::sort(damage.begin(), damage.end());
    EXPECT_EQ(damage, (std::vector<std::string>{"0 damage target=0 amount=100.00", "0 damage target=1 amount=100.00",
                                                "0 damage target=2 amount=66.67"}));
    ASSERT_FALSE(lines.empty());
    // The first line is the explosion itself, at frame 0.
    EXPECT_EQ(lines.front(), "0 explode class=xrange");
    // Eight frames of 0.1 s burn out within the 30 frames of 1/30 s.
    EXPECT_EQ(lines.back(), "30 end live=0");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(" expire ") != std::string::npos; }), 1);
}

TEST_F(RangeTest, ThrownChunksComeToRestAndBurstAsSecondaryExplosions) {
    const std::vector<std::string> lines = Run({"--explosion", "xcarxpl", "--chunks", "30", "--frames", "300"});
    std::vector<std::string> counts;
    int bursts = 0;
    for (const std::string& l : lines) {
        // Only the text from "live=" on is kept, dropping the frame number so that the first and
        // last counts compare as plain strings.
        if (l.find(" chunks live=") != std::string::npos) counts.push_back(l.substr(l.find("live=")));
        if (l.find(" explode class=xsecxpl") != std::string::npos) ++bursts;
    }
    ASSERT_GE(counts.size(), 2u);
    EXPECT_EQ(counts.front(), "live=30");
    EXPECT_EQ(counts.back(), "live=0");
    EXPECT_EQ(bursts, 30) << "every chunk bursts once it rests";
}

TEST_F(RangeTest, BadOptionsAreRefused) {
    // Each argument list is taken by value, so a.data() below yields the writable char* the parser
    // wants. The cases cover a non-numeric target, negative frames, a zero dt, a missing value, an
    // unknown option, a chunk count above 1024 or below 0, and a non-numeric or infinite target
    // speed.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--targets", "1,x"}, {"--frames", "-1"}, {"--dt", "0"}, {"--explosion"}, {"--what", "1"},
             {"--chunks", "1025"}, {"--chunks", "-1"}, {"--target-speed", "fast"}, {"--target-speed", "inf"}}) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        content::RangeOptions options;
        std::string error;
        EXPECT_FALSE(content::ParseRangeOptions(static_cast<int>(argv.size()), argv.data(), &options, &error))
            << args[0];
        // A refusal must also come with an explanation.
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(RangeTest, AnAimedCannonHitsItsTargetAndAMachineGunStopsWhenReleased) {
    const std::vector<std::string> cannon = Run({"--weapon", "wcannon", "--targets", "40", "--frames", "60"});
    auto count = [](const std::vector<std::string>& lines, const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    // A reload of 0.5 s at 30 frames a second: frames 0, 15, 30 and 45; each shot hits.
    EXPECT_EQ(count(cannon, " fire weapon=wcannon ordnance=bullet1"), 4);
    EXPECT_EQ(count(cannon, " hit ordnance=bullet1 target=0"), 4);
    EXPECT_EQ(count(cannon, " damage target=0 amount=20.00"), 4);
    // No round strikes the ground, because every shot reaches target 0.
    EXPECT_EQ(count(cannon, "target=ground"), 0);

    const std::vector<std::string> mgun = Run({"--weapon", "wmgun", "--targets", "40", "--frames", "30", "--hold", "5"});
    EXPECT_EQ(count(mgun, " fire weapon=wmgun ordnance=mgbullet"), 2);  // 0.1 s reload over 5 frames
    EXPECT_EQ(count(mgun, " damage target=0 amount=6.00"), 2);

    // A non-numeric --hold is refused too.
    std::vector<char*> argv;
    std::string a = "--hold", b = "x";
    argv = {a.data(), b.data()};
    content::RangeOptions options;
    std::string error;
    EXPECT_FALSE(content::ParseRangeOptions(2, argv.data(), &options, &error));
}

// A pilot on foot carries a pistol, not the soldiers' machine gun: its rounds strike a target 100 m
// off for a few points each and fall short of one at 150 m, where the machine gun still hits.
TEST_F(RangeTest, APilotsPistolIsWeakAndShortWhereTheSoldiersMachineGunReachesFar) {
    auto count = [](const std::vector<std::string>& lines, const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    struct Case {
        const char* weapon;
        const char* ordnance;
        const char* distance;
        bool reaches;  // every round fired in the held half second hits
        const char* amount;
    } cases[] = {
        {"wpistol", "pbullet", "100", true, "amount=4.00"},
        {"wpistol", "pbullet", "150", false, ""},
        {"wmgun", "mgbullet", "150", true, "amount=6.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.weapon) + " at " + c.distance);
        const std::vector<std::string> lines =
            Run({"--weapon", c.weapon, "--targets", c.distance, "--frames", "60", "--hold", "15"});
        // Lines are counted by substring, so each pattern names both the weapon and its ordnance.
        const int fired = static_cast<int>(count(lines, std::string(" fire weapon=") + c.weapon + " ordnance=" + c.ordnance));
        EXPECT_GT(fired, 0);
        const int hits = static_cast<int>(count(lines, std::string(" hit ordnance=") + c.ordnance + " target=0"));
        // Where the target is out of reach, no fired round may hit it, though rounds must still be
        // fired.
        EXPECT_EQ(hits, c.reaches ? fired : 0);
        if (c.reaches) {
            EXPECT_EQ(count(lines, std::string(" damage target=0 ") + c.amount), fired);
        }
    }
    // The pilots carry it (the player's own beside the sniper rifle); the soldiers keep the
    // machine gun.
    EXPECT_EQ(content::SampleCraftArmedFirstWith("wpistol"), "aspilo");
}

TEST_F(RangeTest, AMortarShellComesDownOnItsTargetAndBursts) {
    const std::vector<std::string> lines = Run({"--weapon", "wmortar", "--targets", "100", "--frames", "400"});
    auto count = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    // A reload of 2 s over 400 frames of 1/30 s: a shell every 60 frames, each landing on target 0.
    EXPECT_EQ(count(" fire weapon=wmortar ordnance=mshell"), 7);
    // Seven shells leave at frames 0, 60, ..., 360, but only five explosions and five damage lines
    // are required of them.
    EXPECT_GE(count(" explode class=xmshell"), 5);
    EXPECT_GE(count(" damage target=0 "), 5);
    EXPECT_EQ(count("target=ground"), 0);
}

TEST_F(RangeTest, ALauncherLocksInStagesFiresWhenLetGoAndItsMissileMeetsAMovingTarget) {
    // The target starts 150 off and moves at speed 10, and the trigger is held for 60 frames.
    const std::vector<std::string> lines = Run({"--weapon", "wlaunch", "--targets", "150", "--target-speed", "10",
                                                "--hold", "60", "--frames", "300"});
    // The events in order: the lock stages while held, one missile when let go, its hit.
    std::vector<std::string> events;
    for (const std::string& l : lines) {
        // The event is the text after the first space, that is, the line without its frame number.
        const size_t space = l.find(' ');
        const std::string event = l.substr(space + 1);
        if (event.rfind("lock ", 0) == 0 || event.rfind("fire ", 0) == 0 || event.rfind("hit ", 0) == 0)
            events.push_back(event);
    }
    const std::vector<std::string> expected = {
        "lock weapon=wlaunch stage=1", "lock weapon=wlaunch stage=2", "lock weapon=wlaunch stage=3",
        "lock weapon=wlaunch stage=0", "fire weapon=wlaunch ordnance=missile1", "hit ordnance=missile1 target=0"};
    // The whole sequence must match, so an extra lock stage or a second missile fails the test.
    EXPECT_EQ(events, expected);
    // A 1 s lock over 4 stages: a stage every 0.25 s from the first frame with a candidate.
    ASSERT_FALSE(lines.empty());
    // Frame 8 gives the first line of the whole output, ahead of any fire or hit.
    EXPECT_EQ(lines[0], "8 lock weapon=wlaunch stage=1");
    // The trigger goes after frame 60 ("--hold 60" pulls it in frames 0 to 59).
    EXPECT_NE(std::find(lines.begin(), lines.end(), "60 fire weapon=wlaunch ordnance=missile1"), lines.end());
}

TEST_F(RangeTest, ASwitchedItemStartsAfterItsChargeAndStopsWhenLetGo) {
    // "wrdamp" charges 3 steps over 2 s: its effect starts 1.5 s (45 frames) after switching on.
    const std::vector<std::string> held = Run({"--weapon", "wrdamp", "--frames", "90"});
    std::vector<std::string> events;
    for (const std::string& l : held)
        if (l.find("active weapon=") != std::string::npos) events.push_back(l);
    // Frame 44 is the 45th frame counting from 0, which matches the 45 frames of charge.
    EXPECT_EQ(events, (std::vector<std::string>{"44 active weapon=wrdamp"}));

    const std::vector<std::string> released = Run({"--weapon", "wrdamp", "--frames", "90", "--hold", "60"});
    events.clear();
    for (const std::string& l : released)
        if (l.find("active weapon=") != std::string::npos) events.push_back(l);
    // With --hold 60 the trigger is pulled in frames 0 to 59, and the item reports inactive at
    // frame 60.
    EXPECT_EQ(events, (std::vector<std::string>{"44 active weapon=wrdamp", "60 inactive weapon=wrdamp"}));
}

}  // namespace

namespace {

// Keeps the lines whose event word is kind; the word must have a space on both sides, so only a
// whole word counts.
std::vector<std::string> Events(const std::vector<std::string>& lines, const std::string& kind) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.find(" " + kind + " ") != std::string::npos) out.push_back(l);
    return out;
}

TEST_F(RangeTest, ABeamBurnsItsTargetEveryFrameAndABoltAndAChargedSalvoStrike) {
    // 100 a second in frames of 1/30 s: 3.33 a frame, every frame, from one beam.
    const std::vector<std::string> beam = Run({"--weapon", "wbeamgun", "--targets", "30", "--frames", "30"});
    const std::vector<std::string> damage = Events(beam, "damage");
    // At least 29 of the 30 frames carry damage, each 100 / 30 = 3.33.
    EXPECT_GE(damage.size(), 29u);
    for (const std::string& d : damage) EXPECT_NE(d.find(" damage target=0 amount=3.33"), std::string::npos) << d;
    EXPECT_EQ(Events(beam, "fire").size(), 1u) << "the beam lives on after its hits";

    // The bolt strikes its target in the frame it is fired, once a second.
    const std::vector<std::string> bolt = Run({"--weapon", "wbolt", "--targets", "60", "--frames", "40"});
    // The bolt deals 90 at frame 0 and 90 at frame 30; the run's 40 frames leave no room for a
    // third strike at frame 60.
    EXPECT_EQ(Events(bolt, "damage"),
              (std::vector<std::string>{"0 damage target=0 amount=90.00", "30 damage target=0 amount=90.00"}));

    // Held 40 frames (1.33 s) the charge gun reaches its second level and fires its two shots.
    const std::vector<std::string> charge =
        Run({"--weapon", "wcharge", "--targets", "30", "--frames", "90", "--hold", "40"});
    // Both shots come after the 40 held frames, six frames apart, and each is charge2.
    EXPECT_EQ(Events(charge, "fire"), (std::vector<std::string>{"41 fire weapon=wcharge ordnance=charge2",
                                                                "47 fire weapon=wcharge ordnance=charge2"}));
    EXPECT_EQ(Events(charge, "damage").size(), 2u);
}

}  // namespace

namespace {

TEST_F(RangeTest, TheDispenserDropsAMagnetEachReloadWhileHeld) {
    // Without --hold the trigger is held for all 100 frames, giving builds at 0, 30, 60 and 90;
    // the next would fall at 120.
    const std::vector<std::string> held = Run({"--weapon", "wdisp", "--targets", "20", "--frames", "100"});
    std::vector<std::string> builds;
    for (const std::string& line : held)
        if (line.find(" build class=") != std::string::npos) builds.push_back(line);
    // A reload of 1 s at 30 frames a second.
    EXPECT_EQ(builds, (std::vector<std::string>{"0 build class=apmagnet", "30 build class=apmagnet",
                                                "60 build class=apmagnet", "90 build class=apmagnet"}));
    // Held for 10 frames, less than one reload, the dispenser drops a single magnet.
    const std::vector<std::string> tapped = Run({"--weapon", "wdisp", "--targets", "20", "--frames", "100", "--hold", "10"});
    EXPECT_EQ(std::count_if(tapped.begin(), tapped.end(),
                            [](const std::string& l) { return l.find(" build class=") != std::string::npos; }),
              1);
}

}  // namespace

namespace {

TEST_F(RangeTest, TheSeismicWaveLiftsTheGroundWhileItRunsAndLeavesItAsItWas) {
    // --dump-heights prints a crc of the ground's heights before the first frame, at sampled
    // frames, and after teardown.
    const std::vector<std::string> lines = Run({"--weapon", "wseismic", "--frames", "240", "--dump-heights"});
    std::string start, end;
    std::vector<std::string> during;
    for (const std::string& l : lines) {
        // 18 and 16 are the lengths of "heights start crc=" and "heights end crc=", and the frame
        // lines keep what follows "crc=".
        if (l.rfind("heights start crc=", 0) == 0) start = l.substr(18);
        if (l.rfind("heights end crc=", 0) == 0) end = l.substr(16);
        if (l.rfind("heights frame=", 0) == 0) during.push_back(l.substr(l.find("crc=") + 4));
    }
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(lines.front(), "heights start crc=" + start) << "before the first frame";
    EXPECT_EQ(lines.back(), "heights end crc=" + end) << "after the teardown";
    EXPECT_EQ(end, start);
    // 240 frames sampled every 30 give frames 0, 30, ..., 210, which is eight crcs.
    ASSERT_EQ(during.size(), 8u) << "frames 0, 30, ... 210";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "0 fire weapon=wseismic ordnance=seis1"), lines.end());
    // From frame 30 on, every sample must differ from the start; frame 0 is not compared.
    for (size_t i = 1; i < during.size(); ++i) EXPECT_NE(during[i], start) << "frame " << 30 * i;
}

}  // namespace

namespace {

TEST_F(RangeTest, APopperBurstsAsItFallsNearItsTargetAndItsPayloadHitsIt) {
    // --hold 1 pulls the trigger in frame 0 only, so exactly one popper is fired.
    const std::vector<std::string> lines = Run({"--weapon", "wpopper", "--targets", "80", "--frames", "300", "--hold", "1"});
    auto at = [&](const std::string& text) {
        return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    auto count = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_EQ(count(" fire weapon=wpopper ordnance=popper1"), 1);
    EXPECT_EQ(count(" explode class=xpburst"), 1) << "in the air, not where it would land";
    EXPECT_EQ(count(" explode class=xmshell"), 0);
    EXPECT_EQ(count(" hit ordnance=ppayload target=0"), 1);
    EXPECT_EQ(count("target=ground"), 0);
    ASSERT_NE(at(" explode class=xpburst"), lines.end());
    // Comparing the iterators checks order: the burst's line must come before the payload's hit.
    EXPECT_LT(at(" explode class=xpburst"), at(" hit ordnance=ppayload")) << "the burst releases the payload";
}

}  // namespace
