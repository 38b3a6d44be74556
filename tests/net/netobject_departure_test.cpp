// A player leaves a game of three: the game (this process's network layer on one library handle)
// and two scripted peers on loopback and the virtual clock. The leaver's map object must end with
// exactly one owner: the remaining player with the lowest id claims it and says so in "PO"; the
// others take that "PO" and keep their copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/game.h"
#include "fun3d/objectnet.h"
#include "net/net_layer_fixture.h"
#include "net/netglobals.h"
#include "net/netobjects.h"
#include "net/netplayers.h"
#include "net/netprotocol.h"
#include "net/netwire.h"
#include "platform/clock.h"
#include "platform/netlib/netlib.h"
#include "support/trace_capture.h"

namespace {

using nettest::Node;

std::vector<uint8_t> TakeOver(uint32_t id) {
    std::vector<uint8_t> po(kMsgPOSize, 0);
    po[0] = 'P';
    po[1] = 'O';
    po[6] = kNetStubSize;
    po[7] = kRecOpTakenOver;
    Bytes_SetU32(po.data() + 8, id);
    return po;
}
std::string Hex(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", id);
    return text;
}

class NetObjectDeparture : public nettest::NetLayerFixture {
protected:
    void TearDown() override {
        NetObject_Reset();
        delete map_;
        Game_Globals().missionRunning = false;
        NetLayerFixture::TearDown();
    }

    // Three members: the leaver hosts (40), then two join (44, 48); the game is the one at
    // position `self` of the joiners (0: 44, 1: 48).
    void Three(int self) {
        leaver_ = &Add();
        Host(*leaver_, "g", "L");
        Node* first = &Add();
        ASSERT_EQ(Join(*first, "g", "A"), "open ok");
        Node* second = &Add();
        ASSERT_EQ(Join(*second, "g", "B"), "open ok");
        ASSERT_TRUE(RunUntil([&] { return first->Heard("d1 48 B") && second->Heard("d1 44 A"); }));
        game_ = self == 0 ? first : second;
        other_ = self == 0 ? second : first;
        game_->silent = true;  // read by the game's own dispatch below, not by the fixture
        Net_SetSessionHandle(game_->handle);
        Net_SetLocalPlayerId(game_->id);
        NetObject_SetSession(game_->handle);
        NetObject_SetOwnerId(game_->id);
        Game_Globals().missionRunning = true;
        for (const auto& [id, name] : std::vector<std::pair<uint16_t, const char*>>{{40, "L"}, {44, "A"}, {48, "B"}})
            Net_AddPlayer(id, name);
        // The map's object, a copy of the leaver's (registered as the map loads, then updated by it).
        map_ = new NetGhost();
        map_->ownership = kNetOwnedRemote;
        NetObject_Register(map_);
        map_->playerId = leaver_->id;
        other_->messages.clear();
    }

    // A frame of the game: its receive loop (every queued message through the dispatch), then
    // the object-update sender with nothing to send.
    void PumpGame() {
        Receive();
        NetObject_SendUpdates(nullptr, 0);
    }
    // Plays game frames until done() holds; false when it never did.
    bool PlayUntil(const std::function<bool()>& done) {
        return RunUntil([&] {
            PumpGame();
            return done();
        });
    }
    // The leaver's machine goes away; the game plays until its player is gone.
    void LeaverGoes() {
        NetLib().destroy(leaver_->handle, 0);
        leaver_->handle = nullptr;
        ASSERT_TRUE(PlayUntil([] { return !Net_FindPlayer(40); }));
    }
    void Receive() {
        for (;;) {
            uint16_t from = 0, to = 0;
            uint8_t buffer[1024];
            uint32_t size = sizeof buffer;
            if (NetLib().receive(game_->handle, &from, &to, 0, buffer, &size) != kDpOk) return;
            Net_Dispatch(from, buffer, static_cast<int>(size));
        }
    }

    Node* leaver_ = nullptr;
    Node* game_ = nullptr;
    Node* other_ = nullptr;
    NetGhost* map_ = nullptr;
};

TEST_F(NetObjectDeparture, TheLowestRemainingIdClaimsAndSaysSo) {
    Three(0);
    ASSERT_EQ(game_->id, 44);
    ASSERT_NO_FATAL_FAILURE(LeaverGoes());
    EXPECT_EQ(map_->ownership, kNetOwnedHere);
    EXPECT_EQ(NetObject_Find(map_->netId), map_);
    // The take-over waits while the session changes its master, then goes.
    ASSERT_TRUE(PlayUntil([&] { return !other_->Received("PO").empty(); }));
    const auto po = other_->Received("PO");
    ASSERT_EQ(po.size(), 1u);
    EXPECT_EQ(po[0][7] & kRecOpMask, kRecOpTakenOver);
    EXPECT_EQ(Bytes_U32(po[0].data() + 8), map_->netId);
}

TEST_F(NetObjectDeparture, AnotherLowestIdClaimsAndTheGameTakesItsPO) {
    Three(1);
    ASSERT_EQ(game_->id, 48);
    ASSERT_NO_FATAL_FAILURE(LeaverGoes());
    EXPECT_EQ(map_->ownership, kNetOwnedRemote) << "the game claims nothing";
    ASSERT_TRUE(PlayUntil([&] { return other_->Heard("d7"); }));
    // The peer (44) claims it and says so.
    std::vector<uint8_t> po(kMsgPOSize, 0);
    po[0] = 'P';
    po[1] = 'O';
    po[6] = kNetStubSize;
    po[7] = kRecOpTakenOver;
    Bytes_SetU32(po.data() + 8, map_->netId);
    other_->Send(0, po);
    ASSERT_TRUE(PlayUntil([&] { return map_->playerId == other_->id; }));
    EXPECT_EQ(map_->ownership, kNetOwnedRemote) << "owned by the peer alone";
    EXPECT_TRUE(other_->Received("PO").empty()) << "the game sent no take-over of its own";
}

// The member with the lowest id but the host's claims the host's objects only where this copy
// knows the host gone or silent past the session's liveness time-out, and never the objects of
// this copy's own player, which plays here.
TEST_F(NetObjectDeparture, ALiveHostsObjectsStayHisAndASilentHostsAreClaimed) {
    Three(1);
    ASSERT_EQ(game_->id, 48);
    TraceCapture trace;
    const std::vector<uint8_t> claim = TakeOver(map_->netId);
    // The host speaks (a keep-alive), then the lowest member claims its map object: refused.
    Net_FindPlayer(40)->lastHeardTime = 0;
    leaver_->Send(game_->id, {'K', 'A'});
    ASSERT_TRUE(PlayUntil([&] { return Net_FindPlayer(40)->lastHeardTime != 0; }));
    other_->Send(0, claim);
    const std::string refused = "take-over record from 44 for object " + Hex(map_->netId) + " dropped: its owner plays on here";
    ASSERT_TRUE(PlayUntil([&] { return trace.Count(refused) > 0; })) << trace.All();
    EXPECT_EQ(trace.Count(refused), 1);
    EXPECT_EQ(map_->playerId, 40);
    // Silent here past the liveness time-out (its record not yet given up): the claim counts.
    Net_FindPlayer(40)->lastHeardTime = Plat_Milliseconds() - NetLib().livenessMs() - 1;
    trace.Clear();
    other_->Send(0, claim);
    ASSERT_TRUE(PlayUntil([&] { return map_->playerId == other_->id; })) << trace.All();
    EXPECT_EQ(trace.Count("dropped"), 0) << trace.All();
}

TEST_F(NetObjectDeparture, NoClaimTakesAnObjectOfThisCopysOwnPlayer) {
    Three(0);
    ASSERT_EQ(game_->id, 44);
    NetGhost mine;
    NetObject_RegisterAsLocal(&mine);
    ASSERT_EQ(mine.netId >> 16, 44u);
    TraceCapture trace;
    // The host is the lowest id but this player's; silent or not, it claims nothing of this copy's.
    Net_FindPlayer(40)->lastHeardTime = Plat_Milliseconds() - NetLib().livenessMs() - 1;
    leaver_->Send(0, TakeOver(mine.netId));
    const std::string refused = "take-over record from 40 for object " + Hex(mine.netId) + " dropped: this machine's own object";
    ASSERT_TRUE(PlayUntil([&] { return trace.Count(refused) > 0; })) << trace.All();
    EXPECT_EQ(mine.ownership, kNetOwnedHere);
    NetObject_Forget(&mine);
}

}  // namespace
