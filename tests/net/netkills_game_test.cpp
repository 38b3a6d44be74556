// The whole game in this process joins a deathmatch on "multDM01" as player "B"; a scripted host
// (player "A", a second library handle stepped whenever the game pumps its session) runs it, and
// both handles lose, duplicate and reorder datagrams (fixed seed). The host destroys the joiner's
// tank and then its pilot. Each kill reaches the host as its announcement ("MK") and its credit
// ("PK"): the host counts the credit and ends the game on its kill limit as soon as the credit is
// in, so the announcement must be there first, or the game's last kill is never shown there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/bytes.h"
#include "core/seams/net.h"
#include "fun3d/damageinfo.h"
#include "fun3d/gameobject.h"
#include "fun3d/person.h"
#include "net/netkills.h"
#include "net/netplayers.h"
#include "net/netsession.h"
#include "net/netwire.h"
#include "Objkr/entity.h"
#include "platform/netlib/netlib.h"
#include "platform/window.h"
#include "support/game_run.h"
#include "support/net_fixture.h"

namespace {

class NetKillsInGame : public nettest::HostedGameFixture {
protected:
    NetKillsInGame() : HostedGameFixture(13) {}
    void TearDown() override {
        unsetenv("GRAVENHOLT_NET_FAULTS");
        HostedGameFixture::TearDown();
    }
};

bool Live(const GameObject* o) { return o && o->entity && !(o->entity->flags & kEntityDead) && o->GetObjHandle() != 0; }

struct KillRun {
    enum Stage { kWaiting, kTankKilled, kPilotKilled, kDone };
    Stage stage = kWaiting;
    int frames = 0;
    std::string failure;
};
KillRun g_run;
nettest::PeerHost g_host;

// The host's kill messages from the joiner, in the order the host received them: "MK" with the
// text it shows, "PK" alone.
std::vector<std::string> HostHeard() {
    std::vector<std::string> heard;
    for (const auto& [from, m] : g_host.node->messages) {
        if (from != g_host.joinerId || m.size() < 2) continue;
        if (m[0] == 'P' && m[1] == 'K') heard.emplace_back("PK");
        if (m[0] == 'M' && m[1] == 'K' && m.size() == static_cast<size_t>(kMsgMKSize)) {
            std::string victim(reinterpret_cast<const char*>(m.data() + 2), 24);
            std::string killer(reinterpret_cast<const char*>(m.data() + 27), 24);
            victim.resize(victim.find('\0') == std::string::npos ? 24 : victim.find('\0'));
            killer.resize(killer.find('\0') == std::string::npos ? 24 : killer.find('\0'));
            heard.push_back("MK " + KillText_Compose(victim.c_str(), killer.c_str(), m[52], Bytes_U32(m.data() + 54) != 0,
                                                     Bytes_U32(m.data() + 58) != 0));
        }
    }
    return heard;
}

void KillByHost(GameObject* o) {
    DamageInfo hit{};
    hit.playerId = g_host.node->id;
    hit.amount = 1e7f;
    o->TakeDamage(&hit, nullptr);
}

void Step(const GameRunFrame& f) {
    KillRun& run = g_run;
    if (f.shell || run.stage == KillRun::kDone) return;
    auto finish = [&](const std::string& why) {
        run.failure = why;
        run.stage = KillRun::kDone;
        Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
    };
    if (++run.frames > 900) return finish("the run ended at stage " + std::to_string(run.stage));
    GameObject* user = GameObject_GetUser();
    switch (run.stage) {
    case KillRun::kWaiting:
        // In play on both sides: the joiner's tank, and a record of the host here.
        if (g_host.stage != nettest::PeerHost::kServing || Net_GetSessionState() != 6 || !Live(user) ||
            dynamic_cast<Person*>(user) || !Net_FindPlayer(g_host.node->id))
            return;
        KillByHost(user);
        run.stage = KillRun::kTankKilled;
        break;
    case KillRun::kTankKilled:
        // The pilot that ejected is the user now.
        if (!Live(user) || !dynamic_cast<Person*>(user)) return;
        KillByHost(user);
        run.stage = KillRun::kPilotKilled;
        break;
    case KillRun::kPilotKilled: {
        // The run goes on until the faulty wire has dropped something of the host's, so a short
        // run cannot pass with the faults never having struck.
        DpCounters counters;
        const bool lostSome = NetLib().getCounters(g_host.node->handle, &counters) == kDpOk && counters.faultsLost > 0;
        if (HostHeard().size() >= 4 && lostSome) finish("");
        break;
    }
    case KillRun::kDone: break;
    }
}

}  // namespace

TEST_F(NetKillsInGame, TheHostHearsEachKillsAnnouncementBeforeItsCreditOnAFaultyNetwork) {
    g_run = KillRun{};
    g_host = nettest::PeerHost{};
    g_host.game = "g13";
    g_host.spawn[0] = 1600.0f;  // one of the map's spawn points, above the ground
    g_host.spawn[1] = 60.0f;
    g_host.spawn[2] = 1600.0f;
    g_host.node = &peer;
    setenv("GRAVENHOLT_NET_FAULTS", "loss=20,dup=10,reorder=10,seed=13", 1);
    GameRunOptions options;
    options.commandLine = "-nointro -join g13 -name B multDM01.qmn";
    options.frames = 1200;
    options.forgetObjects = true;
    options.keepLastFrame = false;
    options.prepare = [] {
        nettest::StepPeerAsTheGameReads([] { g_host.Step(); });
    };
    options.everyFrame = Step;
    const GameRunResult result = GameRun_Play(options);
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(g_host.stage, nettest::PeerHost::kServing) << peer.Transcript();
    DpCounters counters;
    ASSERT_EQ(NetLib().getCounters(peer.handle, &counters), kDpOk);
    EXPECT_GT(counters.faultsLost, 0u) << "the host's handle lost nothing";
    EXPECT_EQ(g_run.failure, "") << peer.Transcript();
    const std::vector<std::string> expected{"MK B's ship destroyed by A", "PK", "MK B killed_by A", "PK"};
    EXPECT_EQ(HostHeard(), expected);
}
