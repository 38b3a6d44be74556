/*
 * Runs a command-line network client that joins, hosts or reaches a session through a game server
 * and prints what arrives, and a bare server that relays traffic on a port. ParseDpToolRequest
 * turns option pairs into a DpToolRequest. RunDpTool then creates a transport, opens the session
 * and creates a player. Each step is answered through a callback that writes into a shared
 * ToolState while the wait loop drains the receive queue. After that it optionally sends a
 * message, sets player data and kicks a player, then prints notices until the deadline passes or
 * the session is lost. ParseNetServerRequest and RunNetServer start a server and drain its queue
 * until SIGINT or SIGTERM.
 */
#include "dp_tool.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/sessiondesc.h"
#include "platform/clock.h"
#include "platform/netlib/netlib.h"

namespace content {

namespace {

// Shared between RunDpTool and the callbacks through their void* context. Each Answered flag
// records that its callback ran, apart from the result it brought: opened, id, or the end of
// enumeration.
struct ToolState {
    FILE* out = nullptr;
    std::string game;
    bool opened = false, openAnswered = false;
    uint8_t desc[kDpDescSize] = {};
    uint16_t id = kDpNoPlayer;
    bool idAnswered = false;
    std::vector<std::vector<uint8_t>> sessions;
    bool enumerated = false;
};

// A null desc means the open failed. openAnswered is set either way, so a wait on it ends.
void OnOpen(void* context, const uint8_t* desc) {
    auto* s = static_cast<ToolState*>(context);
    s->openAnswered = true;
    s->opened = desc != nullptr;
    if (desc) {
        std::memcpy(s->desc, desc, kDpDescSize);
        std::fprintf(s->out, "joined %s\n", s->game.c_str());
        std::fflush(s->out);
    }
}
void OnPlayer(void* context, uint16_t id) {
    auto* s = static_cast<ToolState*>(context);
    // idAnswered is set even for kDpNoPlayer, which RunDpTool then reports as "no session".
    s->idAnswered = true;
    s->id = id;
    // Printed here: the notices that follow the answer come out of the same read.
    if (id != kDpNoPlayer) {
        std::fprintf(s->out, "id %u\n", unsigned(id));
        std::fflush(s->out);
    }
}
void OnSession(void* context, const uint8_t* desc) {
    auto* s = static_cast<ToolState*>(context);
    // Each non-null desc is copied as kDpDescSize bytes. A null desc marks the end of the
    // enumeration.
    if (desc) s->sessions.emplace_back(desc, desc + kDpDescSize);
    else s->enumerated = true;
}

// The text of a message or a name field: up to its first NUL, unprintable bytes as '?'.
std::string Printable(const uint8_t* p, size_t size) {
    std::string text;
    for (size_t i = 0; i < size && p[i]; ++i) text.push_back(p[i] >= 32 && p[i] < 127 ? static_cast<char>(p[i]) : '?');
    return text;
}

}  // namespace

// Options come in pairs starting at argv[0], so a trailing option without a value fails. A
// repeated option overrides the earlier one, except the role, which may be given only once.
bool ParseDpToolRequest(int argc, char** argv, DpToolRequest* out, std::string* error) {
    DpToolRequest r;
    bool roleGiven = false, nameGiven = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            *error = "dp: " + arg + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        if (arg == "-host" || arg == "-join" || arg == "-server") {
            if (roleGiven) {
                *error = "dp: give only one of -host, -join and -server";
                return false;
            }
            r.host = arg == "-host";
            r.server = arg == "-server";
            r.game = value;
            roleGiven = true;
        } else if (arg == "-data") {
            const size_t eq = value.find('=');
            // With no '=' the key text is empty, so "abc" fails, and "=x" fails on the empty key.
            // "7=hi" gives key 7 and text "hi". A leading '-' is refused because strtoul would
            // accept a negated value and wrap it.
            const std::string keyText = value.substr(0, eq == std::string::npos ? 0 : eq);
            char* end = nullptr;
            const unsigned long key = std::strtoul(keyText.c_str(), &end, 10);
            if (eq == std::string::npos || keyText.empty() || *end != '\0' || keyText[0] == '-' || key > 65535) {
                *error = "dp: -data wants KEY=TEXT with a key of 0 to 65535, not \"" + value + "\"";
                return false;
            }
            r.dataGiven = true;
            r.dataKey = static_cast<uint16_t>(key);
            r.dataText = value.substr(eq + 1);
            if (r.dataText.size() > static_cast<size_t>(kDpMaxData)) {
                *error = "dp: -data takes at most 1014 characters";
                return false;
            }
        } else if (arg == "-kick") {
            char* end = nullptr;
            const unsigned long id = std::strtoul(value.c_str(), &end, 10);
            // 0 is refused because r.kick uses 0 for "no kick". Ids at or above kDpNoPlayer are
            // refused as well.
            if (value.empty() || *end != '\0' || id == 0 || id >= kDpNoPlayer) {
                *error = "dp: -kick wants a player id, not \"" + value + "\"";
                return false;
            }
            r.kick = static_cast<uint16_t>(id);
        } else if (arg == "-name") {
            r.name = value;
            nameGiven = true;
        } else if (arg == "-password") {
            if (value.size() > 10) {
                *error = "dp: -password takes at most 10 characters";
                return false;
            }
            r.password = value;
        } else if (arg == "-say") {
            r.say = value;
            r.sayGiven = true;
        } else if (arg == "-seconds") {
            char* end = nullptr;
            r.seconds = std::strtod(value.c_str(), &end);
            // !(seconds > 0) also rejects NaN, so the accepted range is above 0 and up to 86400.
            if (end == value.c_str() || *end != '\0' || !(r.seconds > 0) || r.seconds > 86400) {
                *error = "dp: -seconds wants a number of seconds, not \"" + value + "\"";
                return false;
            }
        } else {
            *error = "dp: unknown option " + arg;
            return false;
        }
    }
    if (!roleGiven || !nameGiven) {
        *error = "dp: give -host GAME, -join GAME or -server NAME, and -name NAME";
        return false;
    }
    if (r.server && !NetLib().validServerName(r.game.c_str())) {
        *error = "dp: a server name has 1 to 127 characters, no blanks";
        return false;
    }
    if (!r.server && (r.game.empty() || r.game.size() > 31)) {
        *error = "dp: the game name has 1 to 31 characters";
        return false;
    }
    if (r.name.empty() || r.name.size() > static_cast<size_t>(kDpMaxName)) {
        *error = "dp: the player name has 1 to 24 characters";
        return false;
    }
    if (r.say.size() > static_cast<size_t>(kDpMaxMessage)) {
        *error = "dp: -say takes at most 1024 characters";
        return false;
    }
    *out = r;
    return true;
}

namespace {

// The password's check text (of the password and the game's name) where a description keeps it;
// without a password a joiner gives none.
void SetPasswordCheck(uint8_t* desc, const DpToolRequest& request) {
    char check[16] = {};
    // The check is made only when there is a password, but the buffer is stored in the description
    // in both cases.
    if (!request.password.empty()) Net_MakePasswordCheck(request.password.c_str(), check, request.game.c_str());
    Desc_SetPasswordCheck(desc, check);
}

}  // namespace

int RunDpTool(const DpToolRequest& request, FILE* out) {
    DpHandle* handle = nullptr;
    // Server mode uses the winet transport. Hosting and joining use wlan.
    const char* transport = request.server ? "dll\\winet.dll" : "dll\\wlan.dll";
    if (const int result = NetLib().create(&handle, transport, nullptr, nullptr); result != kDpOk) {
        std::fprintf(stderr, "gvtool: dp: the network transport did not start (%d)\n", result);
        return 1;
    }
    const uint32_t start = Plat_Milliseconds();
    // The deadline lives on the wrapping millisecond counter. expired takes the signed difference,
    // so a wrap is handled: with end = 100 and a clock of 4294967290, the difference is -106,
    // which is not yet expired.
    const uint32_t end = start + static_cast<uint32_t>(request.seconds * 1000.0);
    ToolState state;
    state.out = out;
    state.game = request.game;
    auto expired = [&] { return static_cast<int32_t>(Plat_Milliseconds() - end) >= 0; };
    // Reads the queue, printing notices and messages.
    auto drain = [&] {
        for (;;) {
            uint16_t from = 0, to = 0;
            uint8_t buffer[kDpMaxMessage];
            uint32_t size = sizeof buffer;
            // drain returns the first non-OK receive result. That ends a pass when the queue is
            // empty, and it is how the main loop learns of a lost session.
            const int result = NetLib().receive(handle, &from, &to, 0, buffer, &size);
            if (result != kDpOk) return result;
            // A message from 0 that starts with 'd' is a notice. d1 and d2 print a little-endian
            // id from bytes 2 and 3, so bytes 05 01 print 261, followed by the name from byte 16.
            // d8 prints two 16-bit values from bytes 6 to 9 and the text after the header. Any
            // other notice prints its two-letter tag. A message from 0 that is not a notice is
            // dropped.
            if (from == 0 && size >= 2 && buffer[0] == 'd') {
                if (size >= 17 && (buffer[1] == '1' || buffer[1] == '2'))
                    std::fprintf(out, "d%c %u %s\n", buffer[1], unsigned(buffer[2] | (buffer[3] << 8)),
                                 Printable(buffer + 16, size - 16).c_str());
                else if (size >= kDpDataNoticeHeader && buffer[1] == '8')
                    std::fprintf(out, "d8 %u %u %s\n", unsigned(buffer[6] | (buffer[7] << 8)),
                                 unsigned(buffer[8] | (buffer[9] << 8)),
                                 Printable(buffer + kDpDataNoticeHeader, size - kDpDataNoticeHeader).c_str());
                else std::fprintf(out, "%s\n", Printable(buffer, 2).c_str());
            } else if (from != 0) {
                std::fprintf(out, "msg %u %s\n", unsigned(from), Printable(buffer, size).c_str());
            }
            std::fflush(out);
        }
    };
    // The flag is taken by reference so the callback's write is seen. The loop sleeps 2 ms only
    // while the flag is still unset, and it gives up at the deadline.
    auto wait = [&](const bool& answered) {
        while (!answered && !expired()) {
            drain();
            if (!answered) Plat_Sleep(2);
        }
        return answered;
    };

    std::vector<uint8_t> desc(kDpDescSize, 0);
    if (request.server) {
        if (NetLib().setGameServerEx(handle, request.game.c_str(), 0) != kDpOk) {
            std::fprintf(out, "no server %s\n", request.game.c_str());
            NetLib().destroy(handle, 0);
            return 1;
        }
        NetLib().open(handle, nullptr, OnOpen, &state);
        wait(state.openAnswered);
    } else if (request.host) {
        // The leading '_' matches the filter that joiners enumerate with. The game name goes at
        // offset 23, where joiners read 32 bytes to compare names, and the zeroed vector ends it.
        desc[0] = '_';
        desc[kDpDescLimit] = 8;
        desc[kDpDescFlags] = 65;
        std::memcpy(desc.data() + 23, request.game.data(), request.game.size());
        SetPasswordCheck(desc.data(), request);
    } else {
        std::vector<uint8_t> filter(kDpDescSize, 0);
        filter[0] = '_';
        NetLib().enumSessions(handle, filter.data(), 0, 0, OnSession, &state);
        wait(state.enumerated);
        // desc is emptied so that, when no session's name matches, the open is skipped and "no
        // session" is printed. If several sessions match, the last one wins.
        desc.clear();
        for (const auto& s : state.sessions)
            if (Printable(s.data() + 23, 32) == request.game) desc = s;
    }
    if (!request.server && !desc.empty()) {
        // A joiner writes its own password check into the found description before opening it. The
        // host wrote the check while building its description.
        if (!request.host) SetPasswordCheck(desc.data(), request);
        NetLib().open(handle, desc.data(), OnOpen, &state);
        wait(state.openAnswered);
    }
    // Only joiners ask why the open failed. Any reason outside the three listed falls through to
    // "no session".
    if (!state.opened && !request.host && !request.server) {
        const int why = NetLib().openFailure(handle);
        const char* reason = why == kDpBadPassword    ? "bad password"
                             : why == kDpOtherVersion ? "other version"
                             : why == kDpKickedOut    ? "kicked out"
                                                      : nullptr;
        if (reason) {
            std::fprintf(out, "%s %s\n", reason, request.game.c_str());
            NetLib().destroy(handle, 0);
            return 1;
        }
    }
    if (!state.opened) {
        std::fprintf(out, "no session %s\n", request.game.c_str());
        NetLib().destroy(handle, 0);
        return 1;
    }
    // A player is created only after the open has succeeded.
    NetLib().createPlayer(handle, OnPlayer, &state, request.name.c_str());
    wait(state.idAnswered);
    if (state.id == kDpNoPlayer) {
        std::fprintf(out, "no session %s\n", request.game.c_str());
        NetLib().destroy(handle, 0);
        return 1;
    }
    // An empty -say sends nothing.
    if (request.sayGiven && !request.say.empty())
        NetLib().send(handle, state.id, 0, 1, request.say.data(), static_cast<uint32_t>(request.say.size()));
    if (request.dataGiven)
        NetLib().setPlayerData(handle, state.id, request.dataKey, request.dataText.data(),
                        static_cast<uint32_t>(request.dataText.size()), 0);
    // A kick waits for its player to be there.
    bool kickPending = request.kick != 0;
    int code = 0;
    // Each pass tries the pending kick, drains the queue and sleeps 2 ms. The kick is attempted
    // once, as soon as getPlayerName finds the player, and is not retried after that.
    while (!expired()) {
        char name[kDpMaxName + 1];
        if (kickPending && NetLib().getPlayerName(handle, request.kick, name, sizeof name) == kDpOk) {
            kickPending = false;
            if (NetLib().destroyPlayer(handle, request.kick) != kDpOk)
                std::fprintf(stderr, "gvtool: dp: cannot kick %u: only the host may\n", unsigned(request.kick));
        }
        const int result = drain();
        // Only a lost session or a lost server ends the run early, with code 1. Other results end
        // just the drain pass.
        if (result == kDpSessionLost || result == kDpServerLost) {
            std::fprintf(out, "lost %d\n", result);
            std::fflush(out);
            code = 1;
            break;
        }
        Plat_Sleep(2);
    }
    NetLib().destroy(handle, 0);
    return code;
}

namespace {
// The signal handler touches only this volatile sig_atomic_t flag.
volatile std::sig_atomic_t g_stop = 0;
void OnStopSignal(int) { g_stop = 1; }
}  // namespace

bool ParseNetServerRequest(int argc, char** argv, NetServerRequest* out, std::string* error) {
    NetServerRequest r;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            *error = "netserver: " + arg + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        if (arg == "-name") {
            r.name = value;
        } else if (arg == "-port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port < 1 || port > 65535) {
                *error = "netserver: -port wants a port number, not \"" + value + "\"";
                return false;
            }
            r.port = static_cast<int>(port);
        } else {
            *error = "netserver: unknown option " + arg;
            return false;
        }
    }
    // The name is checked after the loop, so a missing -name fails here on r.name's default.
    if (!NetLib().validServerName(r.name.c_str())) {
        *error = "netserver: the server name \"" + r.name + "\" is not 1 to 127 characters without blanks";
        return false;
    }
    *out = r;
    return true;
}

int RunNetServer(const NetServerRequest& request, FILE* out) {
    uint8_t params[kDpParamSize] = {};
    // The port is stored little-endian in bytes 8 and 9: port 2300, hex 08FC, gives FC then 08.
    params[8] = static_cast<uint8_t>(request.port & 0xFF);
    params[9] = static_cast<uint8_t>(request.port >> 8);
    DpHandle* handle = nullptr;
    if (const int result = NetLib().create(&handle, "dll\\winet.dll", params, nullptr); result != kDpOk) {
        std::fprintf(stderr, "gvtool: netserver: the network transport did not start (%d)\n", result);
        return 1;
    }
    std::string error;
    if (!NetLib().serve(handle, request.name.c_str(), &error)) {
        std::fprintf(stderr, "gvtool: netserver: %s\n", error.c_str());
        NetLib().destroy(handle, 0);
        // Returns 2 so that a failed serve can be told apart from a failed transport, which
        // returns 1.
        return 2;
    }
    // The stop handlers are installed only once serving has started.
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    std::fprintf(out, "server %s port %d\n", request.name.c_str(), NetLib().localPort(handle));
    std::fflush(out);
    while (!g_stop) {
        uint8_t buffer[kDpMaxMessage];
        for (;;) {  // the room's own traffic goes past the server; nothing is kept
            uint16_t from = 0, to = 0;
            uint32_t size = sizeof buffer;
            if (NetLib().receive(handle, &from, &to, 0, buffer, &size) != kDpOk) break;
        }
        // The stop flag is checked once per outer pass, after each full drain and a 5 ms sleep.
        Plat_Sleep(5);
    }
    NetLib().destroy(handle, 0);
    return 0;
}

}  // namespace content
