// The whole game in this process hosts a network game on the deathmatch map "multDM01" and a
// scripted peer (a second library handle, driven frame by frame) joins it as player "B" and
// publishes its flag under key 13. A craft of the peer's stands in front of the host's camera:
// the frame shows the peer's name tag over it, in red; the peer's "PC" shows in the chat window
// in its colour; the craft's destruction sends "MK" and shows the kill text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "core/bytes.h"
#include "core/seams/render.h"
#include "fun3d/gameobject.h"
#include "missions/scripthelpers.h"
#include "net/netchat.h"
#include "net/netglobals.h"
#include "net/netplayers.h"
#include "net/netwire.h"
#include "platform/netlib/netlib.h"
#include "platform/window.h"
#include "shell/messagewindow.h"
#include "support/frame_fixture.h"
#include "support/game_run.h"
#include "support/net_fixture.h"

namespace {

class NameTagInGame : public nettest::HostedGameFixture {
protected:
    NameTagInGame() : HostedGameFixture(8) {}
};

// The peer's flag: a frame round a cross, one bit a pixel, 64 x 32, the last row first.
std::vector<uint8_t> Flag() {
    std::vector<uint8_t> bits(kPlayerBitmapSize, 0);
    auto set = [&](int x, int y) { bits[(y * 64 + x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); };
    for (int x = 0; x < 64; ++x) set(x, 0), set(x, 31), set(x, 15), set(x, 16);
    for (int y = 0; y < 32; ++y) set(0, y), set(63, y), set(31, y), set(32, y);
    return bits;
}

struct PeerRun {
    // In, with its flag published as its player appears.
    nettest::PeerJoin join{"g5", [](nettest::Node& peer) { peer.SetData(kKeyNameBitmap, Flag()); }};
    enum Stage { kJoining, kPlace, kShown, kKill, kDone };
    Stage stage = kJoining;
    int waited = 0;
    uint32_t craft = 0;
    bool drawNext = false;
    std::vector<std::pair<std::string, uint32_t>> chat;  // the chat window's lines as the run ends
    int red = -1;                                          // the palette's red then
    std::string failure;
};

PeerRun g_run;
nettest::Node* g_peer = nullptr;

std::vector<std::pair<std::string, uint32_t>> ChatLines() {
    std::vector<std::pair<std::string, uint32_t>> out;
    const MessageWindow* w = Chat_Window();
    if (!w) return out;
    for (int i = 0, slot = w->head; i < w->Slots(); ++i, slot = (slot + 1) % w->Slots()) {
        if (slot == w->write) break;
        if (w->lines[slot].text[0]) out.emplace_back(w->lines[slot].text, static_cast<uint32_t>(w->lines[slot].colourIndex));
    }
    return out;
}

void StepPeer(const GameRunFrame& frame) {
    nettest::Node& peer = *g_peer;
    PeerRun& run = g_run;
    if (!run.join.Step(peer, Net_GetLocalPlayerId())) return;
    switch (run.stage) {
    case PeerRun::kJoining:
        if (frame.hasUser && Net_FindPlayer(peer.id)) run.stage = PeerRun::kPlace;
        break;
    case PeerRun::kPlace: {
        // The peer's craft, 12 units ahead of the user's, on the enemy team.
        GameObject* user = GameObject_GetUser();
        run.craft = BuildObjectAtObject(user->objClass->defName, 2, user->GetObjHandle());
        GameObject* craft = GameObject::FromHandle(run.craft);
        if (!craft) {
            run.failure = "no craft built";
            run.stage = PeerRun::kDone;
            return;
        }
        const Vector f = user->entity->local.front;
        craft->SetPosition(Vector{float(frame.position.x + f.x * 12.0), float(frame.position.y + 1.0),
                                  float(frame.position.z + f.z * 12.0)});
        craft->SetPlayerId(peer.id);
        peer.Send(Net_GetLocalPlayerId(), {'P', 'C', 'h', 'e', 'l', 'l', 'o', 0});
        run.stage = PeerRun::kShown;
        run.waited = 0;
        break;
    }
    case PeerRun::kShown:
        // A few frames for the chat line to arrive, then the frame is drawn.
        if (++run.waited == 10) {
            run.drawNext = true;  // the next frame is the one drawn
        } else if (run.waited > 10) {
            run.drawNext = false;
            run.stage = PeerRun::kKill;
        }
        break;
    case PeerRun::kKill:
        if (run.craft) {
            Damage(run.craft, 1e6f);
            run.craft = 0;
        }
        if (!peer.Received("MK").empty()) {
            run.chat = ChatLines();
            run.red = Seam_Render().paletteFindNearest(1.0f, 0.0f, 0.0f);
            run.stage = PeerRun::kDone;
            Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
        }
        break;
    case PeerRun::kDone: break;
    }
}

}  // namespace

TEST_F(NameTagInGame, ThePeersCraftCarriesItsRedTagItsChatShowsAndItsKillIsAnnounced) {
    g_run = PeerRun{};
    g_peer = &peer;
    GameRunOptions options = nettest::HostingOptions("g5", 600, StepPeer);
    options.draw = [](int) { return g_run.drawNext; };
    const GameRunResult result = GameRun_Play(options);
    ASSERT_TRUE(g_run.join.failure.empty()) << g_run.join.failure;
    ASSERT_TRUE(g_run.failure.empty()) << g_run.failure;
    ASSERT_EQ(g_run.stage, PeerRun::kDone) << "the peer stopped at step " << g_run.join.stage << "/" << g_run.stage;

    // "MK": the peer's ship destroyed (by no player: the damage came from the script).
    const auto mk = peer.Received("MK");
    ASSERT_EQ(mk.size(), 1u);
    ASSERT_EQ(mk.front().size(), size_t(kMsgMKSize));
    EXPECT_STREQ(reinterpret_cast<const char*>(mk.front().data() + 2), "B");
    EXPECT_EQ(mk.front()[52], 'C');
    // The chat window: the peer's line in the enemy's colour, then the kill text.
    auto colourOf = [&](const std::string& text) {
        for (const auto& line : g_run.chat)
            if (line.first == text) return static_cast<int>(line.second);
        return -1;
    };
    EXPECT_EQ(colourOf("<B> hello"), g_run.red) << ::testing::PrintToString(g_run.chat);
    EXPECT_NE(colourOf("B's ship destroyed"), -1) << ::testing::PrintToString(g_run.chat);

    // The frame with the peer's craft ahead: its tag over it.
    ASSERT_EQ(result.lastFrame.rgb.size(), size_t(640 * 480 * 3));
    SavePicture(Picture{640, 480, 3, result.lastFrame.rgb}, PicturePath("net_name_tag.ppm"));
    int red = 0;
    for (size_t i = 0; i + 2 < result.lastFrame.rgb.size(); i += 3)
        red += result.lastFrame.rgb[i] > 200 && result.lastFrame.rgb[i + 1] < 60 && result.lastFrame.rgb[i + 2] < 60;
    EXPECT_GT(red, 20);
    // Pinned after looking: the peer's flag (a red frame round a cross) over its craft ahead, the
    // sight's reticle on that craft where the guns' rounds meet it, the scoreboard's two lines at
    // the top (with the zone's time: the map has a hill) and the join notice in the chat window.
    // Re-pinned after looking once the craft took their side's paint (the peer's slate blue, the
    // fittings dark grey) and the palette its dark greys.
    // Re-pinned after looking once the paints turned bright (the peer's craft a clear azure) and
    // the horizon's backdrop pale (a sand ridge).
    EXPECT_EQ(Fnv1a64(result.lastFrame.rgb), 0x189f56c9a5d36b83ull) << "look at " << PicturePath("net_name_tag.ppm");
}
