#include "support/fake_lobby_dp.h"

#include <cstring>
#include <deque>

#include "net/lobbyclient.h"
#include "net/nethandlers.h"

namespace fakedp {
namespace {

Script g_script;
Calls g_calls;
std::deque<std::function<void()>> g_pending;

void Later(std::function<void()> run) {
    if (g_script.deferred) g_pending.push_back(std::move(run));
    else run();
}

Desc Base(uint16_t key, int current, int max, uint8_t flags, const char* name) {
    Desc d{};
    d[15] = static_cast<uint8_t>(key & 0xFF);
    d[16] = static_cast<uint8_t>(key >> 8);
    d[17] = static_cast<uint8_t>(max & 0xFF);
    d[18] = static_cast<uint8_t>((max >> 8) & 0xFF);
    d[19] = static_cast<uint8_t>(current & 0xFF);
    d[20] = static_cast<uint8_t>((current >> 8) & 0xFF);
    d[21] = flags;
    std::strncpy(reinterpret_cast<char*>(d.data() + 23), name, 31);
    return d;
}

int EnumSessions(DpHandle*, const uint8_t*, int, uint32_t, DpSessionCallback callback, void* context) {
    ++g_calls.enumSessions;
    if (g_script.enumSessionsResult != kDpOk) return g_script.enumSessionsResult;
    const std::vector<Desc> sessions = g_script.sessions;
    Later([=] {
        for (const Desc& d : sessions) callback(context, d.data());
        callback(context, nullptr);
    });
    return kDpOk;
}

int Open(DpHandle*, const uint8_t* desc, DpSessionCallback callback, void* context) {
    ++g_calls.open;
    Desc d{};
    if (desc) std::memcpy(d.data(), desc, d.size());
    g_calls.opened.push_back(d);
    if (g_script.openResult != kDpOk) return g_script.openResult;
    const bool ok = g_script.openSucceeds;
    if (ok && desc && d[15] == 0 && d[16] == 0) {
        // A new session: the library gives it a key, and its searches report it from now on.
        d[15] = static_cast<uint8_t>(0x70 + g_calls.open);
        d[19] = 1;
        g_script.sessions.push_back(d);
    }
    Later([=] { callback(context, ok ? d.data() : nullptr); });
    return kDpOk;
}

int CreatePlayer(DpHandle*, DpPlayerIdCallback callback, void* context, const char*) {
    ++g_calls.createPlayer;
    if (g_script.createPlayerResult != kDpOk) return g_script.createPlayerResult;
    const uint16_t id = g_script.createdPlayer;
    Later([=] { callback(context, id); });
    return kDpOk;
}

int EnumPlayers(DpHandle*, const uint8_t* desc, DpPlayerCallback callback, void* context, uint32_t) {
    ++g_calls.enumPlayers;
    if (g_script.enumPlayersResult != kDpOk) return g_script.enumPlayersResult;
    const uint16_t key = static_cast<uint16_t>(desc[15] | desc[16] << 8);
    const std::vector<DpPlayerRecord> players = g_script.players[key];
    Later([=] {
        for (const DpPlayerRecord& p : players) callback(context, &p);
        const DpPlayerRecord end = Player(kDpNoPlayer, "");
        callback(context, &end);
    });
    return kDpOk;
}

int SessionDesc(DpHandle*, uint8_t* desc, uint32_t* size) {
    if (!g_script.haveSession || !size || *size < kDpDescSize) return kDpFailed;
    std::memcpy(desc, g_script.session.data(), kDpDescSize);
    *size = kDpDescSize;
    return kDpOk;
}

int SetSessionDesc(DpHandle*, const uint8_t* desc, int) {
    ++g_calls.setSessionDesc;
    if (!g_script.haveSession || !desc) return kDpFailed;
    std::memcpy(g_script.session.data(), desc, kDpDescSize);
    return kDpOk;
}

int Receive(DpHandle*, uint16_t*, uint16_t*, int, void*, uint32_t*) { return kDpNoMessage; }
int SetServer(DpHandle*, const char*, uint16_t) { return kDpOk; }
void Close() { ++g_calls.close; }

}  // namespace

Desc Room(uint16_t key, int current, int max, bool automatic, const char* name) {
    Desc d = Base(key, current, max, kDpLobbyRoom | kDpJoinable, name);
    d[0] = '_';
    d[79] = automatic ? 2 : 0;
    return d;
}

Desc Game(uint16_t key, int current, int max, uint8_t flags, const char* mission) {
    Desc d = Base(key, current, max, flags, "game");
    for (int i = 0; i < 10 && mission[i]; ++i) d[55 + i] = static_cast<uint8_t>(mission[i]);
    return d;
}

DpPlayerRecord Player(uint16_t id, const char* name) {
    DpPlayerRecord p{};
    p.id = id;
    std::strncpy(p.name, name, kDpMaxName);
    return p;
}

void Install() {
    g_script = Script{};
    g_calls = Calls{};
    g_pending.clear();
    LobbyDpCalls& c = Lobby_DpCalls();
    c.enumSessions = EnumSessions;
    c.open = Open;
    c.createPlayer = CreatePlayer;
    c.enumPlayersEx = EnumPlayers;
    c.setGameServerEx = SetServer;
    c.receive = Receive;
    c.closeSession = Close;
    c.getSessionDesc = SessionDesc;
    Net_LibCalls().getSessionDesc = SessionDesc;
    Net_LibCalls().setSessionDesc = SetSessionDesc;
}

Script& Current() { return g_script; }
Calls& Made() { return g_calls; }
int PendingCount() { return static_cast<int>(g_pending.size()); }

void RunPending() {
    std::deque<std::function<void()>> run;
    run.swap(g_pending);
    for (auto& f : run) f();
}

}  // namespace fakedp
