/*
 * Stands in for the network library's session calls. Install saves the library's table and points
 * it at fakes that answer from the script in g_script and record every call in g_calls. Results
 * reach the caller through callbacks, either at once or, when the script defers them, from a queue
 * that RunPending or a Receive call drains. Fake handles are addresses inside a small array, so a
 * call naming any other non-null handle goes on to the saved library table. Tests set the script
 * through Current and read the calls through Made.
 */
#include "support/fake_lobby_dp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "core/app.h"
#include "lobby/lobbyclient.h"
#include "net/nethandlers.h"

namespace fakedp {
namespace {

// The test's script: Install resets it to defaults, and Open adds each new session it makes to its
// session list.
Script g_script;
Calls g_calls;
// Callbacks held back while the script defers them; RunHeld runs them in the order they were
// queued.
std::deque<std::function<void()>> g_pending;
char g_handles[64];  // the fake handles are addresses in here, one per dpCreate
// The library's own calls, for what the fake leaves to it: a resumed handle ("freeze.dat") and
// the real handles the tests open besides the fake ones.
NetLibCalls g_library{};

// A null handle is not fake, and callers test for null separately, so a null handle takes the fake
// path.
bool IsFake(const DpHandle* handle) {
    const char* at = reinterpret_cast<const char*>(handle);
    return at >= g_handles && at < g_handles + sizeof g_handles;
}

// A call that names a handle: one that was destroyed counts.
void Touch(DpHandle* handle) {
    // Only handles passed to Destroy count here; a handle passed to CloseHandle alone is not
    // checked.
    if (handle && std::find(g_calls.destroyed.begin(), g_calls.destroyed.end(), handle) != g_calls.destroyed.end())
        ++g_calls.usedAfterDestroy;
}

void Later(std::function<void()> run) {
    // A deferred callback waits in g_pending; otherwise it runs inside the caller's call, before
    // that call returns.
    if (g_script.deferred) g_pending.push_back(std::move(run));
    else run();
}

// Lays out a session description: key in bytes 15 and 16, max in 17 and 18, current in 19 and 20,
// each low byte first, flags in 21, and the name from byte 23. For example, key 0x1234 gives byte
// 15 = 0x34 and byte 16 = 0x12. The name is copied for at most 31 bytes, so byte 54 stays zero.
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

int EnumSessions(DpHandle* handle, const uint8_t*, int, uint32_t, DpSessionCallback callback, void* context) {
    Touch(handle);
    ++g_calls.enumSessions;
    if (g_script.enumSessionsResult != kDpOk) return g_script.enumSessionsResult;
    // Copied by value, so a later change to the script does not alter what a deferred callback
    // reports; a null description ends the list.
    const std::vector<Desc> sessions = g_script.sessions;
    Later([=] {
        for (const Desc& d : sessions) callback(context, d.data());
        callback(context, nullptr);
    });
    return kDpOk;
}

int Open(DpHandle* handle, const uint8_t* desc, DpSessionCallback callback, void* context) {
    Touch(handle);
    ++g_calls.open;
    Desc d{};
    if (desc) std::memcpy(d.data(), desc, d.size());
    g_calls.opened.push_back(d);
    // A failing result still logs the description in opened, but no callback follows.
    if (g_script.openResult != kDpOk) return g_script.openResult;
    const bool ok = g_script.openSucceeds;
    // Zero in both key bytes asks for a new session. Because open is counted first, the second
    // Open gives key byte 0x72 (0x70 + 2), with a current count of 1.
    if (ok && desc && d[15] == 0 && d[16] == 0) {
        // A new session: the library gives it a key, and its searches report it from now on.
        d[15] = static_cast<uint8_t>(0x70 + g_calls.open);
        d[19] = 1;
        g_script.sessions.push_back(d);
    }
    // The callback gets the lambda's copy of the description, or null when openSucceeds is false.
    Later([=] { callback(context, ok ? d.data() : nullptr); });
    return kDpOk;
}

int CreatePlayer(DpHandle* handle, DpPlayerIdCallback callback, void* context, const char* name) {
    Touch(handle);
    ++g_calls.createPlayer;
    g_calls.namesAsked.emplace_back(name ? name : "");
    if (g_script.createPlayerResult != kDpOk) return g_script.createPlayerResult;
    // Every created player gets the script's single id.
    const uint16_t id = g_script.createdPlayer;
    Later([=] { callback(context, id); });
    return kDpOk;
}

// The created player's name on a fake handle: the script's, else the last one asked for; a real
// handle's players are the library's.
int PlayerName(DpHandle* handle, uint16_t id, char* buffer, size_t size) {
    if (handle && !IsFake(handle)) return g_library.getPlayerName(handle, id, buffer, size);
    Touch(handle);
    // Fails for any id other than createdPlayer, and before the first CreatePlayer.
    if (id != g_script.createdPlayer || g_calls.namesAsked.empty() || !buffer || size == 0) return kDpFailed;
    const std::string& name = g_script.givenName.empty() ? g_calls.namesAsked.back() : g_script.givenName;
    std::snprintf(buffer, size, "%s", name.c_str());
    return kDpOk;
}

int EnumPlayers(DpHandle* handle, const uint8_t* desc, DpPlayerCallback callback, void* context, uint32_t) {
    Touch(handle);
    ++g_calls.enumPlayers;
    if (g_script.enumPlayersResult != kDpOk) return g_script.enumPlayersResult;
    // The key is read low byte first from bytes 15 and 16, the way Base wrote it.
    const uint16_t key = static_cast<uint16_t>(desc[15] | desc[16] << 8);
    const std::vector<DpPlayerRecord> players = g_script.players[key];
    Later([=] {
        for (const DpPlayerRecord& p : players) callback(context, &p);
        // The list ends with a record whose id is kDpNoPlayer.
        const DpPlayerRecord end = Player(kDpNoPlayer, "");
        callback(context, &end);
    });
    return kDpOk;
}

int PingUser(DpHandle* handle, uint16_t id, uint16_t sequence, DpPingCallback callback) {
    Touch(handle);
    if (!callback) return kDpFailed;
    // Every ping is logged, but only ids listed in pingAnswers are answered, with the scripted
    // time and loss.
    g_calls.pings.emplace_back(id, sequence);
    const auto answer = g_script.pingAnswers.find(id);
    if (answer == g_script.pingAnswers.end()) return kDpOk;
    const uint32_t ms = answer->second.first, loss = answer->second.second;
    Later([=] { callback(sequence, ms, loss); });
    return kDpOk;
}

int SessionDesc(DpHandle* handle, uint8_t* desc, uint32_t* size) {
    Touch(handle);
    // The caller's size must be at least kDpDescSize; on success it is set to exactly that.
    if (!g_script.haveSession || !size || *size < kDpDescSize) return kDpFailed;
    std::memcpy(desc, g_script.session.data(), kDpDescSize);
    *size = kDpDescSize;
    return kDpOk;
}

int SetSessionDesc(DpHandle* handle, const uint8_t* desc, int) {
    Touch(handle);
    ++g_calls.setSessionDesc;
    g_calls.log.push_back("desc");
    if (!g_script.haveSession || !desc) return kDpFailed;
    std::memcpy(g_script.session.data(), desc, kDpDescSize);
    return kDpOk;
}

void RunHeld();

int Receive(DpHandle* handle, uint16_t*, uint16_t*, int, void*, uint32_t*) {
    Touch(handle);
    // Never delivers a message; with receiveRunsPending set, it is where held callbacks run, as
    // the game's polling would meet them.
    if (g_script.receiveRunsPending) RunHeld();
    return kDpNoMessage;
}
int SetServer(DpHandle* handle, const char*, uint16_t) {
    Touch(handle);
    return kDpOk;
}
int EnumServers(DpHandle* handle, uint32_t, DpServerCallback, void*) {
    Touch(handle);
    return kDpOk;
}
int EnumServersEx(DpHandle* handle, uint32_t, uint16_t, DpServerCallback, void*) {
    Touch(handle);
    return kDpOk;
}

int EnumTransports(const char*, DpTransportCallback callback, void* context) {
    for (const ConnectTransport& t : g_script.transports) callback(context, t.path.c_str(), t.name.c_str(), t.usable, t.flags);
    return kDpOk;
}

int EnumPorts(const char* path, DpPort* ports, int capacity, int* count) {
    const std::vector<DpPort>& listed = g_script.ports[path ? path : ""];
    const int n = std::min(capacity, int(listed.size()));
    for (int i = 0; i < n; ++i) ports[i] = listed[size_t(i)];
    if (count) *count = n;
    return kDpOk;
}

// Runs on the transport worker for Dial and Answer: it reads the script, which the test leaves
// alone while the worker runs.
int Create(DpHandle** out, const char* path, const uint8_t* params, const char* resume) {
    // A resumed handle is opened by the saved library, not faked.
    if (resume) return g_library.create(out, path, params, resume);
    *out = nullptr;
    const std::string name = path ? path : "";
    const auto answer = g_script.createResult.find(name);
    // Paths missing from createResult succeed.
    const int result = answer == g_script.createResult.end() ? kDpOk : answer->second;
    Calls::Created made;
    made.path = name;
    if (params) std::memcpy(made.params.data(), params, kDpParamSize);
    if (result == kDpOk) {
        // The byte index is the count of earlier creations mod 64, so the first handle is
        // g_handles[0]. Failed creations are logged too, so they still move the index on for the
        // next one.
        made.handle = reinterpret_cast<DpHandle*>(&g_handles[g_calls.created.size() % sizeof g_handles]);
        *out = made.handle;
    }
    g_calls.created.push_back(made);
    return result;
}

int CloseHandle(DpHandle* handle) {
    // Counted for real and fake handles alike.
    ++g_calls.close;
    if (handle && !IsFake(handle)) return g_library.close(handle);
    Touch(handle);
    g_calls.closed.push_back(handle);
    g_calls.log.push_back("close");
    return kDpOk;
}

// A closing session waits for what it still sends: a fake handle sends nothing.
int ReadyToFreeze(DpHandle* handle) {
    if (handle && !IsFake(handle)) return g_library.readyToFreeze(handle);
    Touch(handle);
    return kDpOk;
}

// The staging room's calls: a fake handle's are logged, a real one's reach the library.
int Send(DpHandle* handle, uint16_t from, uint16_t to, int flags, const void* data, uint32_t size) {
    if (handle && !IsFake(handle)) return g_library.send(handle, from, to, flags, data, size);
    Touch(handle);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    g_calls.sent.emplace_back(bytes, bytes + size);
    // The log keeps at most the first two payload bytes as text; a payload starting "ab" logs
    // "send ab".
    g_calls.log.push_back("send " + std::string(reinterpret_cast<const char*>(bytes), std::min<uint32_t>(size, 2)));
    return kDpOk;
}

int SetLoading(DpHandle* handle, int loading) {
    if (handle && !IsFake(handle)) return g_library.setLoading(handle, loading);
    Touch(handle);
    g_calls.log.push_back("loading " + std::to_string(loading));
    return kDpOk;
}

int EnableNewPlayers(DpHandle* handle, int enable) {
    if (handle && !IsFake(handle)) return g_library.enableNewPlayers(handle, enable);
    Touch(handle);
    g_calls.log.push_back("enable " + std::to_string(enable));
    return kDpOk;
}

int MarkOutput(DpHandle* handle, DpOutputMark* mark) {
    if (handle && !IsFake(handle)) return g_library.markOutput(handle, mark);
    Touch(handle);
    g_calls.log.push_back("freeze");
    // Keeps the game state at the moment the freeze mark is taken, for tests to check.
    g_calls.stateAtFreeze = Game_GetState();
    return kDpOk;
}

// A fake handle has sent everything at once.
int ReadyToFreezeSince(DpHandle* handle, const DpOutputMark& mark) {
    if (handle && !IsFake(handle)) return g_library.readyToFreezeSince(handle, mark);
    Touch(handle);
    return kDpOk;
}

int SetPlayerBlob(DpHandle* handle, uint16_t id, const uint8_t* blob, uint32_t size) {
    if (handle && !IsFake(handle)) return g_library.setPlayerBlob(handle, id, blob, size);
    Touch(handle);
    // Only the latest blob per player id is kept.
    g_calls.blobs[id].assign(blob, blob + size);
    return kDpOk;
}

int SetPlayerData(DpHandle* handle, uint16_t id, uint16_t key, const void* data, uint32_t size, int flags) {
    if (handle && !IsFake(handle)) return g_library.setPlayerData(handle, id, key, data, size, flags);
    Touch(handle);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Stored under the data key alone, not the player id, so the latest write to a key wins.
    g_calls.data[key].assign(bytes, bytes + size);
    return kDpOk;
}

int Destroy(DpHandle* handle, int flags) {
    if (handle && !IsFake(handle)) return g_library.destroy(handle, flags);
    Touch(handle);
    g_calls.destroyed.push_back(handle);
    return kDpOk;
}

// The queue is swapped out first, so a callback that defers more work adds it to the emptied
// g_pending for the next run instead of this one.
void RunHeld() {
    std::deque<std::function<void()>> run;
    run.swap(g_pending);
    for (auto& f : run) f();
}

}  // namespace

// A room has '_' as its first byte and the lobby-room and joinable flags; byte 79 is 2 for an
// automatic room.
Desc Room(uint16_t key, int current, int max, bool automatic, const char* name) {
    Desc d = Base(key, current, max, kDpLobbyRoom | kDpJoinable, name);
    d[0] = '_';
    d[79] = automatic ? 2 : 0;
    return d;
}

Desc Game(uint16_t key, int current, int max, uint8_t flags, const char* mission) {
    Desc d = Base(key, current, max, flags, "game");
    // Copies up to 10 mission characters into bytes 55 to 64 and stops at the string's end.
    for (int i = 0; i < 10 && mission[i]; ++i) d[55 + i] = static_cast<uint8_t>(mission[i]);
    return d;
}

ConnectTransport Driver(const char* name) {
    const std::string n = name;
    // Modem and Null Modem get their own driver paths and flags; any other name maps to
    // "dll\<name>.dll" with no flags.
    if (n == "Modem") return {"dll\\modem.dll", n, true, kTransportTimeStamp | kTransportNeedsPort | kTransportModemPorts};
    if (n == "Null Modem") return {"dll\\serial.dll", n, true, kTransportNeedsPort | kTransportFixedBaud};
    return {"dll\\" + n + ".dll", n, true, 0};
}

DpPlayerRecord Player(uint16_t id, const char* name) {
    DpPlayerRecord p{};
    p.id = id;
    std::strncpy(p.name, name, kDpMaxName);
    return p;
}

void Install() {
    // Each install starts from an empty script, call record and queue.
    g_script = Script{};
    g_calls = Calls{};
    g_pending.clear();
    // The table is saved only while create is not this file's Create, so once InstallTransports
    // has run, a later Install keeps the library it saved before.
    if (NetLib().create != Create) g_library = NetLib();  // installed twice: the library is kept
    NetLibCalls& c = NetLib();
    c.enumSessions = EnumSessions;
    c.open = Open;
    c.createPlayer = CreatePlayer;
    c.getPlayerName = PlayerName;
    c.enumPlayersEx = EnumPlayers;
    c.pingUser = PingUser;
    c.setGameServerEx = SetServer;
    c.receive = Receive;
    c.getSessionDesc = SessionDesc;
    c.setSessionDesc = SetSessionDesc;
    c.enumServers = EnumServers;
    c.enumServersEx = EnumServersEx;
    c.close = CloseHandle;
    c.readyToFreeze = ReadyToFreeze;
    c.send = Send;
    c.setLoading = SetLoading;
    // Reports 0 for every player.
    c.playerLoading = [](DpHandle*, uint16_t) { return 0; };
    c.enableNewPlayers = EnableNewPlayers;
    c.markOutput = MarkOutput;
    c.readyToFreezeSince = ReadyToFreezeSince;
    c.setPlayerBlob = SetPlayerBlob;
    c.setPlayerData = SetPlayerData;
}

// Needs Install first: after this sets create to Create, Install no longer saves the library's
// table.
void InstallTransports() {
    NetLibCalls& c = NetLib();
    c.enumPorts = EnumPorts;
    c.create = Create;
    c.close = CloseHandle;
    c.destroy = Destroy;
    c.enumTransports = EnumTransports;
}

Script& Current() { return g_script; }
// The last byte of g_handles, which Create hands out only as its 64th handle.
DpHandle* Handle() { return reinterpret_cast<DpHandle*>(&g_handles[sizeof g_handles - 1]); }
Calls& Made() { return g_calls; }
int PendingCount() { return static_cast<int>(g_pending.size()); }

void RunPending() { RunHeld(); }

}  // namespace fakedp
