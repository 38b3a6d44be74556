// Campaign map 11 played from its mission file: the handles found in the first frame, the
// departure, the diversion and the defection with the first strike, transport 3 that cannot die
// before it, the checkpoint and the second strike, the attack on the first pad and its two
// outcomes, the final strike and the ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "ai/unitprocess.h"
#include "core/clock.h"
#include "missions/campaign1/misn11mission.h"
#include "missions/scripthelpers.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

using M = Misn11Mission;

class Misn11Script : public AppFixture {};

M* Script() { return CurrentScript<M>(); }

// Departure, diversion and defection (8 lines).
const char* const kToDefection =
    "step 200\nuntil voice misn1102.wav max 20\nwait 0\nmove avhaul2_tug apcamr3_camerapod\nwait 0.4\nwait 0\n"
    "until voice misn1105.wav max 17\nwait 0\n";
// Then the checkpoint and the blockade, and the user by the first pad (8 lines more).
const char* const kToPadAttack =
    "kill all:svfigh\nmove avhaul0_tug path:check2:1\nuntil voice misn1107.wav max 2\nkill all:svfigh\n"
    "kill second_blockade\nwait 0.4\nmove user launch_pad\nuntil voice misn1108.wav max 2\n";

// The walk's pieces in order (built by appending: GCC 12 sees a false overflow in a chain of +).
std::string Joined(std::initializer_list<const char*> parts) {
    std::string text;
    for (const char* part : parts) text += part;
    return text;
}

TEST_F(Misn11Script, MissionFileLeavesDefaultsAndTheFirstFrameFindsTheHandles) {
    bool loaded = false, started = false;
    const WalkResult r = PlayWalk("misn11.qmn", "step 200\nwait 0.2\nwait 0\n", [&](int line) {
        M* s = Script();
        ASSERT_NE(s, nullptr);
        if (line == 1) {
            loaded = true;
            ExpectNoFlagOrDeadline(*s);
            for (uint32_t handle : s->h) EXPECT_EQ(handle, 0u);
        }
        if (line == 3) {
            started = true;
            EXPECT_TRUE(s->b[M::kStarted]);
            EXPECT_EQ(s->h[M::kTransport3], GetHandle("avhaul2_tug"));
            EXPECT_EQ(s->h[M::kLaunchPad2], GetHandle("launch_pad2"));
            EXPECT_EQ(s->h[M::kBlockade], GetHandle("second_blockade"));
            for (int slot : {int(M::kTransport1), int(M::kTransport2), int(M::kTransport3)})
                EXPECT_TRUE(GameObject::FromHandle(s->h[slot])->isObjective) << slot;
            EXPECT_EQ(GetUserTarget(), s->h[M::kWaypoint1Pod]);
            EXPECT_EQ(GetScrap(1), 50);
            EXPECT_NEAR(s->f[M::kDepartureTime], 15.0f, 0.01f);
        }
    });
    EXPECT_TRUE(loaded && started) << WalkLog(r);
}

// Departure at 15 s; transport 3 at the first waypoint turns away, and 15 s later it is team 2's
// and the first strike comes. Until then it regains 300 health a frame.
TEST_F(Misn11Script, DepartureDiversionAndDefectionWithTheFirstStrike) {
    float diverted = 0.0f;
    bool departed = false, turned = false, defected = false;
    const WalkResult r = PlayWalk("misn11.qmn", kToDefection, [&](int line) {
        M* s = Script();
        if (line == 3) {
            departed = true;
            for (int slot : {int(M::kTransport1), int(M::kTransport2), int(M::kTransport3)})
                EXPECT_TRUE(HasOrder(s->h[slot], kCmdCodeGo, 0, "base1")) << slot;
        }
        if (line == 6) {
            turned = true;
            EXPECT_TRUE(s->b[M::kDiverted]);
            EXPECT_TRUE(HasOrder(s->h[M::kTransport3], kCmdCodeGo, 0, "openheimer"));
            diverted = Clock_GetTime();
            EXPECT_EQ(GameObject::FromHandle(s->h[M::kTransport3])->GetTeam(), 1);
        }
        if (line == 8) {
            defected = true;
            EXPECT_EQ(GameObject::FromHandle(s->h[M::kTransport3])->GetTeam(), 2);
            EXPECT_TRUE(s->b[M::kFirstStrike]);
            const auto fighters = LiveOf("svfigh");
            ASSERT_EQ(fighters.size(), 1u);
            EXPECT_TRUE(HasOrder(fighters[0], kCmdCodeGo, 0, "strike_path1"));
            EXPECT_TRUE(HasOrder(s->h[M::kTurret2], kCmdCodeDefend, 0));
        }
    });
    EXPECT_TRUE(departed && turned && defected) << WalkLog(r);
    EXPECT_NEAR(LogTime(r, "voice misn1102.wav"), 15.2, 0.05);
    EXPECT_NEAR(LogTime(r, "voice misn1105.wav") - diverted, 15.0, 0.5);
    EXPECT_EQ(LogTime(r, "voice misn1103.wav"), LogTime(r, "build svfigh 2"));
    // Brought down to 10, it has 300 more (or all its health) a frame later.
    bool healed = false;
    PlayWalk("misn11.qmn", "step 200\nwait 0.2\nwait 0.2\nwait 0\n", [&](int line) {
        GameObject* t3 = GameObject::FromHandle(Script()->h[M::kTransport3]);
        if (line == 3) t3->curHealth = 10.0f;
        if (line == 4) {
            healed = true;
            EXPECT_FLOAT_EQ(t3->curHealth, std::min(310.0f, t3->maxHealth));
            EXPECT_GT(t3->maxHealth, 10.0f);
        }
    });
    EXPECT_TRUE(healed);
}

TEST_F(Misn11Script, CheckpointTargetsTheLaunchPadAndSendsTheSecondStrike) {
    bool checked = false;
    const std::string walk = Joined({kToDefection, "move avhaul0_tug path:check2:1\nwait 0.2\nwait 0\n"});
    const WalkResult r = PlayWalk("misn11.qmn", walk, [&](int line) {
        M* s = Script();
        if (line != 11) return;
        checked = true;
        EXPECT_TRUE(s->b[M::kCheckpoint]);
        EXPECT_EQ(GetUserTarget(), s->h[M::kLaunchPadPod]);
        EXPECT_FALSE(GameObject::FromHandle(s->h[M::kTransport3])->isObjective);
        const auto fighters = LiveOf("svfigh");
        EXPECT_EQ(fighters.size(), 2u);
        for (uint32_t fighter : fighters) EXPECT_TRUE(HasOrder(fighter, kCmdCodeGo, 0, "strike_path2"));
    });
    EXPECT_TRUE(checked) << WalkLog(r);
    EXPECT_GT(LogTime(r, "voice misn1107.wav"), 0.0);
}

// The attack: two tanks, the pad 0.9 down. The pad destroyed: the escape 40 s later; both tanks
// destroyed first: the pad removed and the escape 10 s later.
TEST_F(Misn11Script, LaunchPadAttackEndsInTheEscapeAfterFortyOrTenSeconds) {
    struct Way {
        const char* name;
        const char* walk;
        bool removed;
        double delay;
    };
    const Way ways[] = {
        {"pad destroyed", "kill launch_pad\nuntil voice misn1110.wav max 45\nwait 0\n", false, 40.0},
        {"tanks destroyed", "kill all:svtank\nuntil voice misn1110.wav max 15\nwait 0\n", true, 10.0},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const std::string walk = Joined({kToDefection, kToPadAttack, way.walk});
        uint32_t pad = 0;
        double gone = -1.0;
        bool attacked = false, escaped = false;
        const WalkResult r = PlayWalk("misn11.qmn", walk, [&](int line) {
            M* s = Script();
            if (line == 17) {
                attacked = true;
                pad = s->h[M::kLaunchPad];
                GameObject* p = GameObject::FromHandle(pad);
                ASSERT_NE(p, nullptr);
                EXPECT_NEAR(p->curHealth, p->maxHealth - 0.9f, 0.01f);
                const auto tanks = LiveOf("svtank");
                EXPECT_EQ(tanks.size(), 2u);
                for (uint32_t tank : tanks) EXPECT_TRUE(HasOrder(tank, kCmdCodeAttack, pad));
            }
            if (line == 18) gone = Clock_GetTime();
            if (line == 19) {
                escaped = true;
                EXPECT_TRUE(s->b[M::kEscape]);
                if (way.removed) { EXPECT_EQ(GameObject::FromHandle(pad), nullptr); }
                EXPECT_TRUE(HasOrder(s->h[M::kTransport1], kCmdCodeGo, 0, "escape"));
                EXPECT_TRUE(HasOrder(s->h[M::kTransport2], kCmdCodeGo, 0, "escape"));
            }
        });
        EXPECT_TRUE(attacked && escaped) << WalkLog(r);
        EXPECT_NEAR(LogTime(r, "voice misn1110.wav") - gone, way.delay, 0.5) << WalkLog(r);
        EXPECT_EQ(LogCount(r, "voice misn1109.wav"), way.removed ? 0 : 1);
    }
}

// Won once, after the final strike, each of the user and the two transports has been by the
// second pad (one after the other will do); lost when transport 1 or 2 dies, or transport 3
// before its diversion (not after it).
TEST_F(Misn11Script, Ends) {
    const std::string toFinal = std::string(kToDefection) + kToPadAttack +
                                "kill all:svtank\nuntil voice misn1110.wav max 12\nwait 15.4\nkill all:svfigh\n";
    struct End {
        const char* name;
        std::string walk;
        const char* result;
        const char* voice;
    };
    const End ends[] = {
        {"each by the second pad in turn",
         toFinal + "move user launch_pad2\nwait 0.4\nmove user avhaul0_tug\nmove avhaul0_tug launch_pad2\nwait 0.4\n"
                   "move avhaul0_tug path:escape:1\nmove avhaul1_tug launch_pad2\nuntil ended max 20\n",
         "won misn11w1.des", "misn1113.wav"},
        {"transport 1 lost", "step 200\nwait 1\nkill avhaul0_tug\nuntil ended max 20\n", "lost misn11l1.des",
         "misn1111.wav"},
        {"transport 2 lost after the defection", std::string(kToDefection) + "kill avhaul1_tug\nuntil ended max 20\n",
         "lost misn11l1.des", "misn1111.wav"},
        {"transport 3 lost before its diversion", "step 200\nwait 1\nkill avhaul2_tug\nuntil ended max 20\n",
         "lost misn11l1.des", "misn1111.wav"},
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.name);
        const WalkResult r = PlayWalk("misn11.qmn", end.walk, {}, false, 20.0);
        ASSERT_FALSE(r.log.empty());
        const std::string& last = r.log.back();
        EXPECT_EQ(last.rfind(end.result, 0), 0u) << WalkLog(r);
        const double decided = LogTime(r, std::string("voice ") + end.voice);
        ASSERT_GT(decided, 0.0) << WalkLog(r);
        EXPECT_NEAR(std::stod(last.substr(std::string(end.result).size() + 1)) - decided, 15.0, 0.5);
    }
    // Transport 3 destroyed after it defected ends nothing.
    const WalkResult r = PlayWalk("misn11.qmn", std::string(kToDefection) + "kill avhaul2_tug\nwait 3\n", {}, false, 0.0);
    EXPECT_EQ(LogCount(r, "misn1111.wav"), 0) << WalkLog(r);
    EXPECT_EQ(r.log.back().rfind("running", 0), 0u) << WalkLog(r);
}

}  // namespace
