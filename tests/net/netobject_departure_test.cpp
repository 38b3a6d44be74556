// A player leaves a game of three: the game (this process's network layer on one library handle)
// and two scripted peers on loopback and the virtual clock. The leaver's map object must end with
// exactly one owner: the remaining player with the lowest id claims it and says so in "PO"; the
// others take that "PO" and keep their copy.
#include <gtest/gtest.h>

#include <functional>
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
#include "platform/netlib/netlib.h"

namespace {

using nettest::Node;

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

}  // namespace
