// Words that change another player's score, record, spawn or alliances, sent over loopback by a
// member that has no say in them: a session of three real library handles (the scripted host A
// 40, the game's own handle B 44, a member C 48). Each word from C changes nothing on B and leaves
// one trace line naming C, the word and why; the same word from the machine whose word it is
// still acts (a kill counted and credited for a loss of the sender's own it announced). Names from
// another machine are shown without their control characters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/clock.h"
#include "core/seams/net.h"
#include "fun3d/teamrecord.h"
#include "net/net_layer_fixture.h"
#include "net/netglobals.h"
#include "net/netchat.h"
#include "net/netkills.h"
#include "net/netobjects.h"
#include "net/netplayers.h"
#include "net/netprotocol.h"
#include "net/netscore.h"
#include "net/netstats.h"
#include "net/netwire.h"
#include "platform/netlib/netlib.h"
#include "support/trace_capture.h"

namespace {

std::vector<std::string> g_printed;

class MemberWords : public nettest::NetLayerFixture {
protected:
    void SetUp() override {
        NetLayerFixture::SetUp();
        g_printed.clear();
        TeamRecord_CreateAll();
        host_ = &Add();
        self_ = &Add();
        member_ = &Add();
        Host(*host_, "words", "A");
        ASSERT_EQ(Join(*self_, "words", "B"), "open ok");
        ASSERT_EQ(Join(*member_, "words", "C"), "open ok");
        ASSERT_TRUE(RunUntil([&] { return self_->Heard("d1 48 C") && member_->Heard("d1 44 B"); }));
        Net_SetSessionHandle(self_->handle);
        Net_SetLocalPlayerId(self_->id);
        for (const auto& [id, name] : {std::pair<uint16_t, const char*>{40, "A"}, {44, "B"}, {48, "C"}})
            Net_AddPlayer(id, name)->status = 0;
        // In play (the session, none of the game's here, is in its game); the lines the chat
        // window shows are read.
        savedRunning_ = Game_Globals().missionRunning;
        Game_Globals().missionRunning = true;
        savedHook_ = Chat_SetLineHook([](const char* text) { g_printed.emplace_back(text); });
        self_->messages.clear();
    }
    void TearDown() override {
        Chat_SetLineHook(savedHook_);
        Game_Globals().missionRunning = savedRunning_;
        Net_ResetPlayers();
        NetLayerFixture::TearDown();
    }
    bool savedRunning_ = false;
    ChatLineHook savedHook_ = nullptr;

    // The message from the sender's handle to B's, through the library, then into B's dispatch.
    void Deliver(nettest::Node& from, const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(from.Send(self_->id, bytes), kDpOk);
        ASSERT_TRUE(RunUntil([&] { return !self_->messages.empty(); }));
        for (const auto& [sender, m] : self_->messages) Net_Dispatch(sender, m.data(), static_cast<int>(m.size()));
        self_->messages.clear();
    }
    // B's own kill counter as the session keeps it; -1 before any was written.
    int32_t Kills() const {
        uint8_t v[4] = {};
        uint32_t size = sizeof v;
        if (NetLib().getPlayerData(self_->handle, self_->id, kKeyKills, v, &size, 0) != kDpOk || size != 4) return -1;
        return Bytes_I32(v);
    }
    static std::vector<uint8_t> Ally(int32_t team, int32_t other) {
        std::vector<uint8_t> m{'l', 'a'};
        Bytes_AppendU32(m, static_cast<uint32_t>(team));
        Bytes_AppendU32(m, static_cast<uint32_t>(other));
        return m;
    }
    static std::vector<uint8_t> Spawn(float x, float y, float z) {
        std::vector<uint8_t> m{'P', 'S'};
        for (const float f : {x, y, z}) {
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            Bytes_AppendU32(m, bits);
        }
        Bytes_AppendU32(m, 2);
        return m;
    }
    // C's announcement of a death: victim and killer names as given.
    static std::vector<uint8_t> Death(const std::string& victim, const std::string& killer) {
        std::vector<uint8_t> m(kMsgMKSize, 0);
        m[0] = 'M';
        m[1] = 'K';
        std::memcpy(m.data() + kMsgMKVictimAt, victim.data(), std::min<size_t>(victim.size(), kKillNameSize - 1));
        std::memcpy(m.data() + kMsgMKKillerAt, killer.data(), std::min<size_t>(killer.size(), kKillNameSize - 1));
        m[52] = 'C';
        Bytes_SetU32(m.data() + kMsgMKKnownAt, 1);
        return m;
    }

    nettest::Node* host_ = nullptr;
    nettest::Node* member_ = nullptr;
};

TEST_F(MemberWords, AMembersWordOnAnothersScoreStatisticsSpawnOrAllianceChangesNothingAndIsTraced) {
    const int32_t ownTeam = Net_GetPlayerTeamSlot(48), othersTeam = Net_GetPlayerTeamSlot(40);
    ASSERT_NE(ownTeam, othersTeam);
    NetStatRecord forged;
    forged.player = 40;
    forged.kills = 999;
    forged.score = 1e6f;
    std::vector<uint8_t> cs{'C', 'S'};
    cs.resize(2 + kNetStatRecordSize);
    NetStats_Write(forged, cs.data() + 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        nettest::Node* from;
        std::vector<uint8_t> message;
        const char* why;
    } cases[] = {
        {"a kill credit no death of C's owes", member_, {'P', 'K', 44, 0}, "PK of 4 bytes from 48 dropped: no death"},
        {"a kill credit after C announced another's death", member_, {'P', 'K', 44, 0}, "PK of 4 bytes from 48"},
        {"a loss of A's announced by C", member_, Death("A", "B"), "MK of 62 bytes from 48 dropped: not the sender's own loss"},
        {"a loss of C's by a killer of no player's name", member_, Death("C", "Z"),
         "MK of 62 bytes from 48 dropped: no one player of the session has the killer's name"},
        {"A's statistics", member_, cs, "CS of 46 bytes from 48 dropped: only the host"},
        {"a spawn", member_, Spawn(nan, nan, nan), "PS of 18 bytes from 48 dropped: only the host"},
        {"a spawn from the host that is not finite", host_, Spawn(nan, 0, 0), "PS of 18 bytes from 40 dropped: its spawn"},
        {"A's team allied", member_, Ally(othersTeam, ownTeam), "la of 10 bytes from 48 dropped: not the sender's own"},
    };
    TraceCapture trace;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.message[0] == 'P' && c.message[1] == 'K' && std::string(c.what).find("another") != std::string::npos)
            Deliver(*member_, Death("A", "B"));
        trace.Clear();
        Deliver(*c.from, c.message);
        EXPECT_EQ(trace.Count("dropped"), 1) << trace.All();
        EXPECT_EQ(trace.Count(c.why), 1) << trace.All();
        EXPECT_EQ(Kills(), -1);
        EXPECT_TRUE(!NetStats_Find(40) || NetStats_Find(40)->kills == 0);
        EXPECT_EQ(NetStats_CountedKills(44), 0);
        EXPECT_FALSE(Net_SpawnState().received);
        EXPECT_FALSE(TeamRecord::Get(othersTeam)->IsAlly(ownTeam));
    }

    // Each from the machine whose word it is: C's own death by B owes B one kill, and only one.
    Deliver(*member_, Death("C", "B"));
    Deliver(*member_, {'P', 'K', 44, 0});
    EXPECT_EQ(Kills(), 1);
    trace.Clear();
    Deliver(*member_, {'P', 'K', 44, 0});
    EXPECT_EQ(Kills(), 1);
    EXPECT_EQ(trace.Count("PK of 4 bytes from 48 dropped"), 1);
    EXPECT_EQ(NetStats_CountedKills(44), 1);
    // Past 8 losses in 15 s that no copy of C's here backs, C's announcements wait for their
    // losses to show (AMembersKillsCountForEveryLossSeenHere): their credits wait with them, and
    // nothing is dropped yet.
    trace.Clear();
    for (int i = 0; i < 9; ++i) {
        Deliver(*member_, Death("C", "B"));
        Deliver(*member_, {'P', 'K', 44, 0});
    }
    EXPECT_EQ(Kills(), 8);
    EXPECT_EQ(NetStats_CountedKills(44), 8);
    EXPECT_EQ(trace.Count("dropped"), 0) << trace.All();
    Deliver(*host_, cs);
    ASSERT_NE(NetStats_Find(40), nullptr);
    EXPECT_EQ(NetStats_Find(40)->kills, 999);
    Deliver(*host_, Spawn(12.0f, 3.0f, -40.0f));
    EXPECT_TRUE(Net_SpawnState().received);
    EXPECT_EQ(Net_SpawnState().position.z, -40.0f);
    Deliver(*member_, Ally(ownTeam, othersTeam));
    EXPECT_TRUE(TeamRecord::Get(ownTeam)->IsAlly(othersTeam));
}

// Every kill of a member's losses counts, however many fall at once, as long as as many of its
// objects are seen lost here (a copy its owner removed) within 15 s, before or after the
// announcement: 8 count at once on no loss seen, the rest wait for theirs, and so do their
// credits. A claim whose loss never shows is dropped after 15 s with its credit, one line each;
// losses seen with no claim back the claims to come, and no more.
TEST_F(MemberWords, AMembersKillsCountForEveryLossSeenHere) {
    static float s_now = 100.0f;
    s_now = 100.0f;
    const auto at = [](float seconds) {
        s_now = seconds;
        Seam_Net().isNetworkGame = [] { return false; };
        Clock_SetTime(s_now);
        Seam_Net().isNetworkGame = [] { return true; };
    };
    at(100.0f);
    // What a copy here does as each of C's objects is removed by C: the loss noted, and any
    // credit of B's that came ahead of its claim counted.
    const auto lose = [](int count) {
        for (int i = 0; i < count; ++i)
            for (int due = NetStats_NoteLoss(48); due > 0; --due) Net_CountLocalKill();
    };
    TraceCapture trace;
    // Twelve units, the tank and its pilot fall at once: 14 announcements and credits come before
    // any of the losses' updates.
    for (int i = 0; i < 14; ++i) {
        Deliver(*member_, Death("C", "B"));
        Deliver(*member_, {'P', 'K', 44, 0});
    }
    EXPECT_EQ(Kills(), 8);
    EXPECT_EQ(NetStats_CountedKills(44), 8);
    at(100.5f);
    lose(14);
    EXPECT_EQ(Kills(), 14);
    EXPECT_EQ(NetStats_CountedKills(44), 14);
    EXPECT_EQ(trace.Count("dropped"), 0) << trace.All();

    // Twenty losses seen before their announcements: all twenty count at once, and so do 8 more
    // with no loss, while the 29th waits and, its loss never showing, is dropped with its credit.
    at(120.0f);
    lose(20);
    for (int i = 0; i < 29; ++i) {
        Deliver(*member_, Death("C", "B"));
        Deliver(*member_, {'P', 'K', 44, 0});
    }
    EXPECT_EQ(NetStats_CountedKills(44), 14 + 28);
    EXPECT_EQ(Kills(), 14 + 28);
    EXPECT_EQ(trace.Count("dropped"), 0) << trace.All();
    at(136.0f);
    Deliver(*member_, {'P', 'K', 44, 0});
    EXPECT_EQ(trace.Count("the kill of a MK from 48 dropped: no loss of the sender's showed here"), 1) << trace.All();
    EXPECT_EQ(trace.Count("a PK from 48 dropped: the kill it credits was never counted here"), 1) << trace.All();
    EXPECT_EQ(trace.Count("PK of 4 bytes from 48 dropped: no death"), 1) << trace.All();
    EXPECT_EQ(trace.Count("dropped"), 3) << trace.All();
    EXPECT_EQ(NetStats_CountedKills(44), 42);
    EXPECT_EQ(Kills(), 42);
}

// A member writes its own kill counter, to any value: every copy's board (and so the host's end of
// the game at its kill limit) shows no more kills for it than the copy counted from the kills it
// judged; a kill rightly announced counts at once, and a member's own kills in its own hand
// (a loss of its own by itself) count none.
TEST_F(MemberWords, AMembersOwnKillCounterShowsNoMoreKillsThanThisCopyCounted) {
    std::vector<uint8_t> ninetyNine;
    Bytes_AppendU32(ninetyNine, 99);
    ASSERT_EQ(member_->SetData(kKeyKills, ninetyNine), kDpOk);
    ASSERT_TRUE(RunUntil([&] {
        uint8_t v[4] = {};
        uint32_t size = sizeof v;
        return NetLib().getPlayerData(self_->handle, member_->id, kKeyKills, v, &size, 0) == kDpOk && Bytes_I32(v) == 99;
    }));
    auto shownKills = [](uint16_t player) {
        for (const ScoreRow& row : Scoreboard_CollectRows())
            if (row.id == player) return row.kills;
        return -1;
    };
    Scoreboard_Refresh();
    EXPECT_EQ(shownKills(48), 0);
    EXPECT_EQ(Scoreboard_GetTopKills(), 0);
    TraceCapture trace;
    Deliver(*member_, Death("C", "C"));
    Scoreboard_Refresh();
    EXPECT_EQ(shownKills(48), 0);
    EXPECT_EQ(trace.Count("dropped"), 0) << trace.All();
    // A's loss by C, as A's machine tells it: one kill for C on the board.
    Deliver(*host_, Death("A", "C"));
    Scoreboard_Refresh();
    EXPECT_EQ(shownKills(48), 1);
    EXPECT_EQ(Scoreboard_GetTopKills(), 1);
    EXPECT_EQ(trace.Count("dropped"), 0) << trace.All();
}

// A loss announcement whose name carries a line break, the bell and a terminal escape prints them
// as blanks: no line that reads as another player's chat, nothing for a terminal to obey. (It
// names no killer: a line that credits a kill shows only for a kill this copy counts, and no
// player's name holds such characters.)
TEST_F(MemberWords, AKillAnnouncementShowsControlCharactersAsBlanks) {
    std::vector<uint8_t> m = Death("C\r\n<A> hi\a\x1b[2J", "");
    Bytes_SetU32(m.data() + kMsgMKKnownAt, 0);
    Deliver(*member_, m);
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0], "C  <A> hi  [2J's ship destroyed");
}

// A kill line shows where its kill counts, when it counts: of ten deaths of C's "by B" at once,
// the eight that count with no loss seen show at once, the ninth when a loss of C's shows here,
// and the tenth, whose loss never shows, never; a loss of another's announced by C shows nothing.
TEST_F(MemberWords, AKillLineShowsOnlyForAKillThisCopyCountsWhenItCounts) {
    const auto at = [](float seconds) {
        Seam_Net().isNetworkGame = [] { return false; };
        Clock_SetTime(seconds);
        Seam_Net().isNetworkGame = [] { return true; };
    };
    at(100.0f);
    TraceCapture trace;
    for (int i = 0; i < 10; ++i) Deliver(*member_, Death("C", "B"));
    EXPECT_EQ(g_printed.size(), 8u);
    EXPECT_EQ(NetStats_CountedKills(44), 8);
    at(101.0f);
    for (int due = NetStats_NoteLoss(48); due > 0; --due) Net_CountLocalKill();
    ASSERT_EQ(g_printed.size(), 9u);
    EXPECT_EQ(g_printed.back(), "C's ship destroyed by B");
    EXPECT_EQ(NetStats_CountedKills(44), 9);
    Deliver(*member_, Death("A", "B"));
    EXPECT_EQ(g_printed.size(), 9u);
    at(116.0f);
    Deliver(*member_, {'P', 'K', 44, 0});  // the ledger looks again: the tenth is dropped
    EXPECT_EQ(trace.Count("the kill of a MK from 48 dropped: no loss of the sender's showed here"), 1) << trace.All();
    EXPECT_EQ(g_printed.size(), 9u);
    EXPECT_EQ(NetStats_CountedKills(44), 9);
}

}  // namespace
