// The host's statistics records over two real library handles on loopback (self hosts as 40
// "A", peer joins as 44 "B"): how the records are packed into "CS" messages, what the host
// tells everyone and when, and how a receiver stores what it reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "net/net_layer_fixture.h"
#include "net/netglobals.h"
#include "net/netplayers.h"
#include "net/netprotocol.h"
#include "net/netstats.h"
#include "platform/netlib/netlib.h"
#include "support/trace_capture.h"

namespace {

class NetStatTest : public nettest::NetLayerFixture {
protected:
    void SetUp() override {
        NetLayerFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(TwoMembers());
        NetStats_Clear();
    }
    void TearDown() override {
        Net_ResetPlayers();
        NetStats_Clear();
        NetLayerFixture::TearDown();
    }
    static std::vector<size_t> Sizes(const std::vector<std::string>& got) {
        std::vector<size_t> sizes;
        for (const auto& m : got) sizes.push_back(m.size());
        return sizes;
    }
    static NetStatRecord Record(uint16_t player, int kills, int deaths, float join, float score) {
        NetStatRecord r;
        r.player = player;
        r.kills = kills;
        r.deaths = deaths;
        r.joinTime = join;
        r.score = score;
        return r;
    }
    // A "CS" of whole records, with `extra` bytes of a following partial one.
    static std::vector<uint8_t> Cs(const std::vector<NetStatRecord>& records, int extra = 0) {
        std::vector<uint8_t> m = {'C', 'S'};
        for (const auto& r : records) {
            uint8_t bytes[kNetStatRecordSize];
            NetStats_Write(r, bytes);
            m.insert(m.end(), bytes, bytes + kNetStatRecordSize);
        }
        m.insert(m.end(), static_cast<size_t>(extra), uint8_t{0x7f});
        return m;
    }
    static NetStatRecord ReadAt(const std::string& message, size_t index) {
        return NetStats_Read(reinterpret_cast<const uint8_t*>(message.data()) + 2 + index * kNetStatRecordSize);
    }
};

}  // namespace

TEST_F(NetStatTest, TheWholeTablePacksFiveRecordsAMessageAndAnEmptyOneStillSendsItsCode) {
    // Nothing listed: one bare "CS".
    ASSERT_EQ(NetStats_Send(self_->handle, self_->id, peer_->id, 0), kDpOk);
    auto got = Sent();
    ASSERT_EQ(Sizes(got), (std::vector<size_t>{2}));
    EXPECT_EQ(got[0], "CS");

    // Seven records: 2 + 5 * 44 and 2 + 2 * 44, in list order.
    const std::vector<uint16_t> ids = {40, 44, 48, 52, 56, 60, 64};
    for (size_t i = 0; i < ids.size(); ++i) NetStats_CountKill(self_->handle, ids[i]);
    ASSERT_EQ(NetStats_Send(self_->handle, self_->id, peer_->id, 0), kDpOk);
    got = Sent();
    ASSERT_EQ(Sizes(got), (std::vector<size_t>{222, 90}));
    EXPECT_EQ(ReadAt(got[0], 0).player, 40);
    EXPECT_EQ(ReadAt(got[0], 4).player, 56);
    EXPECT_EQ(ReadAt(got[1], 1).player, 64);
    EXPECT_EQ(ReadAt(got[1], 1).kills, 1);

    // One player's record alone is 46 bytes; a player without one sends nothing.
    NetStats_Send(self_->handle, self_->id, peer_->id, 48);
    NetStats_Send(self_->handle, self_->id, peer_->id, 99);
    got = Sent();
    ASSERT_EQ(Sizes(got), (std::vector<size_t>{46}));
    EXPECT_EQ(ReadAt(got[0], 0).player, 48);
}

// A player who left and came back has a new id: the host still holds the record of the old one
// (52 here), which the joiner could not take. The whole table a joiner is sent holds only the
// session's players, so nothing of it is dropped there; without the choice every record goes.
TEST_F(NetStatTest, AJoinerIsSentOnlyTheRecordsOfTheSessionsPlayers) {
    Net_AddPlayer(44, "B");
    NetStats_Clear();
    for (uint16_t id : {40, 52, 44}) NetStats_CountKill(self_->handle, id);
    ASSERT_EQ(NetStats_Send(self_->handle, self_->id, peer_->id, 0, true), kDpOk);
    const auto got = Sent();
    ASSERT_EQ(Sizes(got), (std::vector<size_t>{2 + 2 * kNetStatRecordSize}));
    EXPECT_EQ(ReadAt(got[0], 0).player, 40);
    EXPECT_EQ(ReadAt(got[0], 1).player, 44);

    NetStats_Clear();
    TraceCapture trace;
    ASSERT_EQ(Net_Dispatch(44, reinterpret_cast<const uint8_t*>(got[0].data()), static_cast<int>(got[0].size())),
              kNetGoOn);
    EXPECT_EQ(NetStats_Records().size(), 2u);
    for (const auto& line : trace.Lines()) EXPECT_EQ(line.find("score record"), std::string::npos) << line;

    for (uint16_t id : {40, 52, 44}) NetStats_CountKill(self_->handle, id);
    ASSERT_EQ(NetStats_Send(self_->handle, self_->id, peer_->id, 0), kDpOk);
    EXPECT_EQ(Sizes(Sent()), (std::vector<size_t>{2 + 3 * kNetStatRecordSize}));
}

TEST_F(NetStatTest, TheHostTellsEveryoneOfJoinsKillsAndDeathsAndAClientKeepsQuiet) {
    // A client counts but sends nothing.
    Net_AddPlayer(40, "A");
    Net_AddPlayer(44, "B");
    Net_RecordKill(44, 40);
    EXPECT_TRUE(Sent().empty());
    ASSERT_NE(NetStats_Find(44), nullptr);
    EXPECT_EQ(NetStats_Find(44)->deaths, 1);
    EXPECT_EQ(NetStats_Find(40)->kills, 1);
    EXPECT_STREQ(NetStats_Find(44)->name, "B");  // from the library

    // The host: a new player record sends its statistics record; a kill sends the victim's and
    // the killer's; an unknown killer gets a zeroed record and its kill.
    Net_ResetPlayers();
    NetStats_Clear();
    Net_SetHost(true);
    Net_AddPlayer(40, "A");
    Net_AddPlayer(44, "B");
    Net_RecordKill(44, 40);
    Net_RecordKill(40, 52);
    std::vector<std::pair<uint16_t, int>> told;  // player, kills + 10 * deaths
    for (const auto& m : Sent()) {
        if (m.compare(0, 2, "CS") != 0) continue;  // the "PK" of the kills
        ASSERT_EQ(m.size(), 46u);
        const NetStatRecord r = ReadAt(m, 0);
        told.emplace_back(r.player, r.kills + 10 * r.deaths);
    }
    const std::vector<std::pair<uint16_t, int>> expected = {{40, 0}, {44, 0}, {44, 10}, {40, 1}, {40, 11}, {52, 1}};
    EXPECT_EQ(told, expected);
    ASSERT_EQ(NetStats_Records().size(), 3u);
    EXPECT_EQ(NetStats_Records()[2].player, 52);
    EXPECT_EQ(NetStats_Records()[2].deaths, 0);
}

TEST_F(NetStatTest, ScoresAddUpButTheHostSendsThemAtMostEveryTwoSeconds) {
    Net_SetHost(true);
    EXPECT_FALSE(NetStats_Scored());
    const uint32_t t = 100000;
    NetStats_AddScore(44, 1.5f, t);  // a new record starts at the amount and goes out
    NetStats_AddScore(44, 1.0f, t + 1000);
    NetStats_AddScore(44, 1.0f, t + 1999);
    NetStats_AddScore(44, 0.5f, t + 2000);  // due again: the sum so far
    EXPECT_TRUE(NetStats_Scored());
    auto got = Sent();
    ASSERT_EQ(Sizes(got), (std::vector<size_t>{46, 46}));
    EXPECT_EQ(ReadAt(got[0], 0).score, 1.5f);
    EXPECT_EQ(ReadAt(got[1], 0).score, 4.0f);

    // A next-send time far ahead (the system clock went back) is pulled back: no long silence.
    NetStats_AddScore(44, 1.0f, t - 50000);
    got = Sent();
    ASSERT_EQ(Sizes(got), (std::vector<size_t>{46}));
    EXPECT_EQ(ReadAt(got[0], 0).score, 5.0f);

    // Clearing forgets the records and the flag.
    NetStats_Clear();
    EXPECT_TRUE(NetStats_Records().empty());
    EXPECT_FALSE(NetStats_Scored());
}

TEST_F(NetStatTest, AReceiverStoresWholeRecordsAndAppendsUnknownPlayersUnderItsOwnName) {
    Net_AddPlayer(44, "B");
    NetStats_Clear();
    NetStats_CountDeath(self_->handle, 40);
    NetStatRecord named = Record(44, 7, 3, 12.5f, 99.0f);
    std::snprintf(named.name, sizeof named.name, "%s", "someone else");
    // Through the dispatch: 40 is updated in place, 44 appended with the received values and
    // the name the local library gives; the partial record behind them is not read.
    for (int extra : {0, 43}) {
        NetStats_Clear();
        NetStats_CountDeath(self_->handle, 40);
        const auto cs = Cs({Record(40, 2, 5, 1.0f, 0.25f), named}, extra);
        ASSERT_EQ(Net_Dispatch(44, cs.data(), static_cast<int>(cs.size())), kNetGoOn);
        ASSERT_EQ(NetStats_Records().size(), 2u) << extra;
        const NetStatRecord want[] = {Record(40, 2, 5, 1.0f, 0.25f), Record(44, 7, 3, 12.5f, 99.0f)};
        for (size_t i = 0; i < 2; ++i) {
            const NetStatRecord& got = NetStats_Records()[i];
            EXPECT_EQ(got.player, want[i].player) << extra << " " << i;
            EXPECT_EQ(got.kills, want[i].kills) << extra << " " << i;
            EXPECT_EQ(got.deaths, want[i].deaths) << extra << " " << i;
            EXPECT_EQ(got.joinTime, want[i].joinTime) << extra << " " << i;
            EXPECT_EQ(got.score, want[i].score) << extra << " " << i;
        }
        EXPECT_STREQ(NetStats_Records()[1].name, "B");
    }
    // A bare code and a lone partial record change nothing.
    NetStats_Clear();
    for (int size : {2, 2 + kNetStatRecordSize - 1}) {
        const auto cs = Cs({}, size - 2);
        Net_Dispatch(44, cs.data(), size);
    }
    EXPECT_TRUE(NetStats_Records().empty());
}

TEST_F(NetStatTest, ARecordForAPlayerTheSessionDoesNotHaveIsDroppedWithATraceLine) {
    // A peer naming ids of its choosing must not grow the table: 40 and 44 are in the session,
    // the others are not (the library hands out 40, 44, 48 ... so 48 is merely unused yet).
    Net_AddPlayer(44, "B");  // the sender
    NetStats_Clear();
    TraceCapture trace;
    std::vector<NetStatRecord> records;
    for (uint16_t id : {40, 48, 44, 0, 0xFFFF, 41}) records.push_back(Record(id, 1, 2, 3.0f, 4.0f));
    for (int round = 0; round < 2; ++round) {  // a repeat adds nothing either
        for (size_t at = 0; at < records.size(); at += 5) {
            const std::vector<NetStatRecord> part(records.begin() + static_cast<long>(at),
                                                  records.begin() + static_cast<long>(std::min(at + 5, records.size())));
            const auto cs = Cs(part);
            ASSERT_EQ(Net_Dispatch(44, cs.data(), static_cast<int>(cs.size())), kNetGoOn);
        }
    }
    ASSERT_EQ(NetStats_Records().size(), 2u);
    EXPECT_EQ(NetStats_Records()[0].player, 40);
    EXPECT_EQ(NetStats_Records()[1].player, 44);
    EXPECT_EQ(NetStats_Records()[1].deaths, 2);
    const std::vector<std::string> want = {
        "net: a score record for player 48 dropped: no such player in the session\n",
        "net: a score record for player 0 dropped: no such player in the session\n",
        "net: a score record for player 65535 dropped: no such player in the session\n",
        "net: a score record for player 41 dropped: no such player in the session\n"};
    std::vector<std::string> got;
    for (const auto& line : trace.Lines())
        if (line.find("score record") != std::string::npos) got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{want[0], want[1], want[2], want[3], want[0], want[1], want[2], want[3]}));

    // A record already held is still updated though the library does not know its player
    // (one counted here for a killer that has left).
    NetStats_CountKill(self_->handle, 52);
    const auto later = Cs({Record(52, 9, 9, 3.0f, 4.0f)});
    Net_Dispatch(44, later.data(), static_cast<int>(later.size()));
    ASSERT_NE(NetStats_Find(52), nullptr);
    EXPECT_EQ(NetStats_Find(52)->kills, 9);
    EXPECT_EQ(NetStats_Records().size(), 3u);
}

TEST_F(NetStatTest, ARecordIsFortyFourLittleEndianBytesWithATerminatedName) {
    NetStatRecord r = Record(0x1234, -2, 70000, 3.0f, -1.5f);
    std::memset(r.name, 'x', sizeof r.name);  // no terminator in memory
    uint8_t b[kNetStatRecordSize];
    NetStats_Write(r, b);
    EXPECT_EQ(b[24], 0);
    EXPECT_EQ(b[25], 0);
    EXPECT_EQ(Bytes_U16(b + 26), 0x1234);
    EXPECT_EQ(Bytes_I32(b + 28), -2);
    EXPECT_EQ(Bytes_I32(b + 32), 70000);
    EXPECT_EQ(Bytes_F32(b + 36), 3.0f);
    EXPECT_EQ(Bytes_F32(b + 40), -1.5f);
    std::memset(b, 'y', 25);  // a sender's name without its terminator
    EXPECT_EQ(std::string(NetStats_Read(b).name), std::string(24, 'y'));
}
