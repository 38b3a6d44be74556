// What a play walk knows of another network player's end and of a leaver's objects: only what the
// screen showed. His death is known once a kill line naming him is shown or his craft was seen
// to go; a leaver's objects are known gone only when none the team saw went out of its sight.
#include <gtest/gtest.h>

#include <string>

#include "automation/walkrun.h"
#include "net/netkills.h"

namespace {

using walk::Run;

// Every kill line the chat window shows of a player's loss tells of it; a building's, an
// ejection (the pilot lives on), a chat line and another player's kill line do not.
TEST(WalkKnowledge, AKillLineNamingThePlayerTellsOfHisDeathAndNoOtherLineDoes) {
    for (const int kind : {'P', 'S', 'D'})
        for (const bool own : {false, true})
            for (const bool known : {false, true}) {
                const std::string line = KillText_Compose("p1", "p0", kind, own, known);
                EXPECT_TRUE(walk::KillLineOf(line, "p1")) << line;
                EXPECT_FALSE(walk::KillLineOf(line, "p0")) << line;
                EXPECT_FALSE(walk::KillLineOf(line, "p")) << line;  // a name that only begins his
            }
    for (const std::string& line : {KillText_Compose("p1", "p0", 'B', false, true), KillText_Compose("p1", "", 'E', false, false),
                                     std::string("<p0> p1's ship destroyed by p0"), std::string("p1 joined")})
        EXPECT_FALSE(walk::KillLineOf(line, "p1")) << line;
}

// The craft's end as the player learns it, frame by frame: seen going, told by a kill line, or
// neither (dead 1.2 km off, out of sight, no line shown); a new craft forgets the last one's end.
TEST(WalkKnowledge, APlayersDeathIsKnownOnlyBySightOrByItsKillLine) {
    const std::string killLine = KillText_Compose("p1", "p0", 'D', false, true);
    struct Case {
        const char* what;
        bool seenLastFrame;    // his craft in the team's sight in its last frame
        const char* shown;     // a line shown after (nullptr: none)
        bool known;
    };
    const std::string other = KillText_Compose("p2", "p0", 'D', false, true);
    const Case cases[] = {
        {"seen to die", true, nullptr, true},
        {"died out of sight, no line", false, nullptr, false},
        {"died out of sight, its kill line shown", false, killLine.c_str(), true},
        {"died out of sight, another's kill line shown", false, other.c_str(), false},
        {"died out of sight, a chat line", false, "<p0> got him", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run::PlayerSight sight;
        sight.Frame(0x101, true);
        sight.Frame(0x101, c.seenLastFrame);
        EXPECT_FALSE(sight.KnownDead(true));
        sight.Frame(0, false);  // the craft no longer lives
        if (c.shown) sight.Shown(c.shown, "p1");
        EXPECT_EQ(sight.KnownDead(false), c.known);
        for (int frame = 0; frame < 3; ++frame) sight.Frame(0, false);
        EXPECT_EQ(sight.KnownDead(false), c.known) << "what is known stays known";
    }

    // A kill line shown before the craft goes here (the victim's machine told first): known as it goes.
    Run::PlayerSight early;
    early.Frame(0x101, false);
    early.Shown(killLine, "p1");
    EXPECT_FALSE(early.KnownDead(true));
    early.Frame(0, false);
    EXPECT_TRUE(early.KnownDead(false));
    // A new craft after it, then lost out of sight with no line: that end is not known.
    early.Frame(0x202, false);
    EXPECT_FALSE(early.KnownDead(true));
    early.Frame(0, false);
    EXPECT_FALSE(early.KnownDead(false));
}

// A leaver's objects are known gone when each the team saw went before its eyes; one lost from
// sight, living or dead, keeps the question open. Objects never seen count for nothing, and
// another player's objects do not count for him.
TEST(WalkKnowledge, ALeaversObjectsAreKnownGoneOnlyWhenTheirEndWasSeen) {
    auto seen = [](uint16_t player, bool inSight, bool known) {
        Run::Seen s;
        s.player = player;
        s.inSight = inSight;
        s.known = known;
        return s;
    };
    struct Case {
        const char* what;
        Run::Timeline timeline;
        bool gone;
    };
    Case cases[] = {
        {"nothing of his ever seen", {}, true},
        {"his object in sight", {}, false},
        {"his object seen, now out of sight", {}, false},
        {"his object never seen, alive out of sight", {}, true},
        {"his object seen to die", {}, true},
        {"his object died out of sight", {}, false},
        {"another player's object in sight", {}, true},
    };
    cases[1].timeline.seen[1] = seen(7, true, true);
    cases[2].timeline.seen[1] = seen(7, false, true);
    cases[3].timeline.seen[1] = seen(7, false, false);
    cases[4].timeline.diedInSight.push_back(seen(7, true, true));
    cases[5].timeline.diedUnseen.push_back(seen(7, false, true));
    cases[6].timeline.seen[1] = seen(8, true, true);
    for (const Case& c : cases) EXPECT_EQ(walk::LeaverKnownGone(c.timeline, 7), c.gone) << c.what;
}

}  // namespace
