// The network layer over real library handles on loopback and the virtual clock: the game's own
// handle is "self" (the session's master, player 40) and a second member "peer" (player 44)
// stands for another machine.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/game.h"
#include "interface/gamekeys.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "net/netsession.h"
#include "lobby/netinstall.h"
#include "platform/netlib/netlib.h"
#include "platform/paths.h"
#include "support/net_fixture.h"

namespace nettest {

// While it lives, the players a kick asks the session to remove are listed and kept in it: for a
// test that goes on talking to the kicked member.
class RemovalsKept {
public:
    RemovalsKept() : saved_(NetLib().destroyPlayer) {
        Removed().clear();
        NetLib().destroyPlayer = [](DpHandle*, uint16_t player) {
            Removed().push_back(player);
            return 0;
        };
    }
    ~RemovalsKept() { NetLib().destroyPlayer = saved_; }
    RemovalsKept(const RemovalsKept&) = delete;
    RemovalsKept& operator=(const RemovalsKept&) = delete;
    static std::vector<uint16_t>& Removed() {
        static std::vector<uint16_t> removed;
        return removed;
    }

private:
    int (*saved_)(DpHandle*, uint16_t);
};

// While it lives, the game's own session exists in the state given, for a test of what moves it
// on. It is made as a staging room's launch makes it, over no handle (so it asks the library for
// nothing and closes nothing of the test's); the local player id and the handle stay the test's,
// and the player file the session writes back at its end goes to a profile of its own.
class SessionInState {
public:
    explicit SessionInState(int state) {
        char pattern[] = "/tmp/gvsessionstate-XXXXXX";
        if (mkdtemp(pattern)) profile_ = pattern;
        savedProfile_ = Plat_ProfileDir();
        Plat_SetProfileDir(profile_);
        const uint16_t local = Net_GetLocalPlayerId();
        DpHandle* handle = Net_GetSessionHandle();
        Net_SetSessionHandle(nullptr);
        Net_Globals().lobbyLaunched = 1;
        Net_CreateSession();
        Net_SetSessionHandle(handle);
        Net_SetLocalPlayerId(local);
        Net_SetSessionState(state);
    }
    ~SessionInState() {
        DpHandle* handle = Net_GetSessionHandle();
        Net_SetSessionHandle(nullptr);
        Net_DestroySession();
        Net_SetSessionHandle(handle);
        Plat_SetProfileDir(savedProfile_);
        std::error_code ec;
        if (!profile_.empty()) std::filesystem::remove_all(profile_, ec);
    }
    SessionInState(const SessionInState&) = delete;
    SessionInState& operator=(const SessionInState&) = delete;

private:
    std::string profile_;
    std::string savedProfile_;
};

class NetLayerFixture : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        savedKeys_ = GameKey_Actions();
        savedGame_ = Game_Globals();
        Net_InstallSeam();
    }
    void TearDown() override {
        GameKey_Actions() = savedKeys_;
        Game_Globals().netTimeLimit = savedGame_.netTimeLimit;
        Game_Globals().netTimeLimitArmed = savedGame_.netTimeLimitArmed;
        Net_Reset();
        NetFixture::TearDown();
    }

    // A session of two: self hosts "g", peer joins; self's handle and id become the layer's.
    void TwoMembers() {
        self_ = &Add();
        peer_ = &Add();
        Host(*self_, "g", "A");
        ASSERT_EQ(Join(*peer_, "g", "B"), "open ok");
        ASSERT_TRUE(RunUntil([&] { return self_->Heard("d1 44 B") && peer_->Heard("d1 40 A"); }));
        Net_SetSessionHandle(self_->handle);
        Net_SetLocalPlayerId(self_->id);
        peer_->messages.clear();
    }

    // What the peer received from now on, as byte strings, once the marker it waits for arrived.
    std::vector<std::string> PeerReceivedUntil(const std::string& marker) {
        std::vector<std::string> out;
        EXPECT_TRUE(RunUntil([&] {
            for (const auto& m : peer_->messages)
                if (std::string(m.second.begin(), m.second.end()) == marker) return true;
            return false;
        }));
        for (const auto& m : peer_->messages) out.emplace_back(m.second.begin(), m.second.end());
        peer_->messages.clear();
        return out;
    }

    // Everything self sent the peer up to now: a reliable marker follows it and is left out.
    std::vector<std::string> Sent() {
        const uint8_t marker[2] = {'Z', 'Z'};
        EXPECT_EQ(Net_Send(self_->handle, self_->id, peer_->id, 1, marker, 2), kDpOk);
        auto got = PeerReceivedUntil("ZZ");
        EXPECT_FALSE(got.empty());
        if (!got.empty()) got.pop_back();
        return got;
    }

    Node* self_ = nullptr;
    Node* peer_ = nullptr;

private:
    GameKeyActions savedKeys_{};
    GameGlobals savedGame_{};
};

}  // namespace nettest
