// The library's handles: transports, creation and destruction, the environment's settings, the
// sockets, the trace, the final standings and the fuzz target's doors.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/clock.h"
#include "platform/netlib/internal.h"
#include "platform/paths.h"
#include "platform/statereset.h"

using namespace netwire;

namespace netinternal {

void (*g_traceHook)(const char* line) = nullptr;
bool g_enetReady = false;
std::vector<DpHandle*> g_handles;


// Both run over UDP sockets: no port to choose, no speed, no time stamp.
const struct {
    const char* path;
    const char* description;
    uint16_t capabilities;
} kTransports[] = {
    {"dll\\wlan.dll", "TCP/IP LAN", 0},
    {"dll\\winet.dll", "Internet", 0},
};


}  // namespace netinternal

namespace netinternal {

__attribute__((format(printf, 1, 2))) void Trace(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (g_traceHook) {
        g_traceHook(line);
        return;
    }
    static const bool wanted = [] {
        const char* trace = std::getenv("GRAVENHOLT_TRACE");
        return trace && *trace && std::strcmp(trace, "0") != 0;
    }();
    if (!wanted) return;
    std::fputs(line, stderr);
    std::fflush(stderr);
}

uint32_t TimeoutFromEnvironment() {
    if (const char* text = std::getenv("GRAVENHOLT_NET_TIMEOUT_MS")) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value >= 100 && value <= 3600000) return static_cast<uint32_t>(value);
        std::fprintf(stderr, "net: GRAVENHOLT_NET_TIMEOUT_MS=%s is not 100..3600000 ms; using %u\n", text,
                     kDpDefaultTimeoutMs);
    }
    return kDpDefaultTimeoutMs;
}

// GRAVENHOLT_NET_SEARCH_MS: how long a search waits for another answer before its pass ends. A
// LAN's answers come within milliseconds, yet a slow network is given time; a run of many copies
// on one machine's loopback (tests) asks for less, as every lobby pass waits it out.
uint32_t SearchQuietFromEnvironment() {
    if (const char* text = std::getenv("GRAVENHOLT_NET_SEARCH_MS")) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value >= 50 && value <= 10000) return static_cast<uint32_t>(value);
        std::fprintf(stderr, "net: GRAVENHOLT_NET_SEARCH_MS=%s is not 50..10000 ms; using %u\n", text, kQuietEnumMs);
    }
    return kQuietEnumMs;
}

// GRAVENHOLT_NET_ADDRESS=IP binds the public socket to one IPv4 address of this machine (network
// order), which this machine's own searches then ask; 0 (any address) without it or when it does
// not parse. Copies bound to distinct loopback addresses meet as machines of a LAN would.
uint32_t BindAddressFromEnvironment() {
    const char* text = std::getenv("GRAVENHOLT_NET_ADDRESS");
    if (!text || !*text) return 0;
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) == 1) return a.s_addr;
    std::fprintf(stderr, "net: GRAVENHOLT_NET_ADDRESS=%s is not an IPv4 address; using any\n", text);
    return 0;
}

uint16_t PortBase() {
    if (const char* text = std::getenv("GRAVENHOLT_NET_PORT_BASE")) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value > 0 && value <= 65535 - kPortRange) return static_cast<uint16_t>(value);
        std::fprintf(stderr, "net: GRAVENHOLT_NET_PORT_BASE=%s is not a port number; using %u\n", text,
                     kDefaultPortBase);
    }
    return kDefaultPortBase;
}

int OpenUdp(uint32_t ip, uint16_t port, uint16_t* boundPort) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = ip;
    sa.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    socklen_t length = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    if (boundPort) *boundPort = ntohs(sa.sin_port);
    return fd;
}

void SendTo(int fd, const Addr& to, const uint8_t* data, size_t size) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = to.ip;
    sa.sin_port = htons(to.port);
    (void)sendto(fd, data, size, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

void NoteLinkRate(const DpHandle* h, const Link& link, const DatagramBudget::Window& window) {
    static FILE* const file = [] {
        const char* path = std::getenv("GRAVENHOLT_NET_RATES");
        return path && *path ? std::fopen(path, "a") : nullptr;
    }();
    if (!file) return;
    char from[INET_ADDRSTRLEN] = {};
    in_addr ip{};
    ip.s_addr = link.remote.ip;
    inet_ntop(AF_INET, &ip, from, sizeof from);
    // One write a line, so that the lines of the processes sharing the file stay whole.
    std::fprintf(file, "%d port %u from %s:%u: %u datagrams in a second, %u dropped\n", static_cast<int>(getpid()),
                 static_cast<unsigned>(h->port), from, static_cast<unsigned>(link.remote.port),
                 static_cast<unsigned>(window.arrived), static_cast<unsigned>(window.dropped));
    std::fflush(file);
}

std::string NormalisePath(const char* path) {
    std::string s = path ? path : "";
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '/') c = '\\';
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Transports and handles.

}  // namespace netinternal

int dpEnumTransports(const char* /*folder*/, DpTransportCallback callback, void* context) {
    if (!callback) return kDpFailed;
    for (const auto& t : kTransports) callback(context, t.path, t.description, true, t.capabilities);
    return kDpOk;
}

int dpEnumPorts(const char* /*path*/, DpPort* /*ports*/, int /*capacity*/, int* count) {
    if (count) *count = 0;
    return kDpOk;
}

int dpCreate(DpHandle** out, const char* driverPath, const uint8_t* params, const char* resume) {
    if (!out) return kDpFailed;
    *out = nullptr;
    if (resume) {
        // The lobby hands its live session to the game in the same process; nothing is written
        // to or read from a file.
        if (NormalisePath(resume) != "freeze.dat") return kDpFailed;
        for (auto it = g_handles.rbegin(); it != g_handles.rend(); ++it) {
            DpHandle* live = *it;
            if (live->role == Role::Master || live->role == Role::Member) {
                ++live->refs;
                *out = live;
                return kDpOk;
            }
        }
        std::fprintf(stderr, "net: \"freeze.dat\": no session of this process to resume\n");
        return kDpFailed;
    }
    const std::string normal = NormalisePath(driverPath);
    const char* description = nullptr;
    for (const auto& t : kTransports)
        if (normal == t.path) description = t.description;
    if (normal == "dll\\wipxd.dll") description = "TCP/IP LAN";
    if (!description) return kDpBadTransport;

    uint32_t wanted = 0;
    if (params) {
        Reader r(params + 8, 4);
        wanted = r.U32();
        if (wanted > 65535) return kDpFailed;
    }
    if (!g_enetReady) {
        if (enet_initialize() != 0) return kDpFailed;
        g_enetReady = true;
    }
    auto h = std::make_unique<DpHandle>();
    h->path = driverPath;
    h->description = description;
    h->base = PortBase();
    h->bindIp = BindAddressFromEnvironment();
    if (wanted) {
        h->fd = OpenUdp(h->bindIp, static_cast<uint16_t>(wanted), &h->port);
    } else {
        for (int i = 0; i < kPortRange && h->fd < 0; ++i)
            h->fd = OpenUdp(h->bindIp, static_cast<uint16_t>(h->base + i), &h->port);
    }
    if (h->fd < 0) {
        if (wanted) std::fprintf(stderr, "net: UDP port %u is taken\n", wanted);
        else std::fprintf(stderr, "net: no free UDP port in %u..%u\n", h->base, h->base + kPortRange - 1);
        return kDpFailed;
    }
    ENetAddress local = EnetAddressOf(0);
    h->host = enet_host_create(&local, kMaxPeers, 2, 0, 0);
    if (!h->host) {
        close(h->fd);
        return kDpFailed;
    }
    h->host->checksum = EnetCrc32;
    h->host->intercept = CheckEnetDatagram;
    ENetAddress bound;
    if (enet_socket_get_address(h->host->socket, &bound) != 0) bound = local;
    h->enetAddr = Addr{htonl(INADDR_LOOPBACK), bound.port};

    DpFaults faults;
    if (const char* text = std::getenv("GRAVENHOLT_NET_FAULTS")) {
        std::string error;
        if (!dpParseFaults(text, &faults, &error))
            std::fprintf(stderr, "net: GRAVENHOLT_NET_FAULTS: %s; no faults\n", error.c_str());
    }
    h->wire.Configure(h.get(), faults, h->port);
    h->timeoutMs = TimeoutFromEnvironment();
    h->quietMs = SearchQuietFromEnvironment();
    *out = h.release();
    g_handles.push_back(*out);
    return kDpOk;
}

int dpDestroy(DpHandle* h, int /*flags*/) {
    if (!h) return kDpFailed;
    if (std::find(g_handles.begin(), g_handles.end(), h) == g_handles.end()) return kDpFailed;
    if (--h->refs > 0) return kDpOk;  // a resumed handle's other holder still has it
    g_handles.erase(std::find(g_handles.begin(), g_handles.end(), h));
    dpClose(h);
    for (const Link& link : h->links) close(link.fd);
    enet_host_destroy(h->host);
    close(h->fd);
    delete h;
    return kDpOk;
}

int dpGetCurrentTransportInfo(DpHandle* h, char* file, size_t fileSize, char* description, size_t descriptionSize) {
    if (!h) return kDpFailed;
    if (file && fileSize) std::snprintf(file, fileSize, "%s", h->path.c_str());
    if (description && descriptionSize) std::snprintf(description, descriptionSize, "%s", h->description.c_str());
    return kDpOk;
}

int dpSetFaults(DpHandle* h, const DpFaults& faults) {
    if (!h) return kDpFailed;
    h->quiet.valid = false;
    h->wire.Configure(h, faults, h->port);
    h->lossIn = std::clamp(faults.lossIn, 0, 100);
    return kDpOk;
}

int dpGetCounters(DpHandle* h, DpCounters* counters) {
    if (!h || !counters) return kDpFailed;
    *counters = h->counters;
    counters->relayLinks = static_cast<uint32_t>(h->links.size());
    return kDpOk;
}

int dpLocalPort(DpHandle* h) { return h ? h->port : 0; }

uint16_t dpLocalPlayer(DpHandle* h) { return h ? h->localPlayer : kDpNoPlayer; }

void dpSetRelayJudge(DpHandle* h, DpRelayJudge judge, void* context) {
    // A stand-in library's handle may reach here: only a live handle of ours is written.
    if (!h || std::find(g_handles.begin(), g_handles.end(), h) == g_handles.end()) return;
    h->relayJudge = judge;
    h->relayJudgeContext = context;
}

int dpOpenFailure(DpHandle* h) {
    // A stand-in library's handle may reach here: only a live handle of ours is read.
    if (!h || std::find(g_handles.begin(), g_handles.end(), h) == g_handles.end()) return 0;
    return h->openFailure;
}

// ---------------------------------------------------------------------------------------------
// Final standings.

namespace netinternal {

int AppendResult(const std::string& line) {
    FILE* file = Plat_OpenFile(Plat_ProfilePath("netresult.log"), "a");
    if (!file) return kDpFailed;
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
    return kDpOk;
}

}  // namespace netinternal

int _dax7(DpHandle* h, int /*flags*/) { return h ? AppendResult("start") : kDpFailed; }

int _dax8(DpHandle* h, uint16_t id, int code, int32_t value) {
    if (!h || code < 4355 || code > 4358) return kDpFailed;
    return AppendResult(std::to_string(id) + " " + std::to_string(code) + " " + std::to_string(value));
}

int _dax9(DpHandle* h) { return h ? AppendResult("end") : kDpFailed; }

int _daoot(DpHandle* h) {
    if (!h) return kDpFailed;
    std::fprintf(stderr, "net: no modem or dial-up links on this system; nothing to do after a link opens\n");
    return kDpOk;
}

void dpSetTraceHook(void (*hook)(const char* line)) { g_traceHook = hook; }

// ---------------------------------------------------------------------------------------------
// The fuzz target's doors.

void dpInjectDatagram(DpHandle* h, uint16_t fromPort, const uint8_t* data, size_t size) {
    if (!h) return;
    HandleDatagram(h, Addr{htonl(INADDR_LOOPBACK), fromPort}, data, size);
    dpPump(h);
}

void dpInjectMessage(DpHandle* h, int member, int channel, const uint8_t* data, size_t size) {
    if (!h) return;
    h->quiet.valid = false;
    Member* m = nullptr;
    if (h->role == Role::Master) {
        if (member >= 0 && member < static_cast<int>(h->members.size())) m = h->members[member].get();
        if (!m) {
            // A negative member is a machine linked but not yet joined.
            auto phantom = std::make_unique<Member>();
            phantom->joined = member >= 0;
            m = phantom.get();
            h->members.push_back(std::move(phantom));
        }
    } else {
        if (h->role == Role::None) {
            // A phantom session with a phantom master, so that a member's reader is reached.
            auto phantom = std::make_unique<Member>();
            h->master = phantom.get();
            h->members.push_back(std::move(phantom));
            h->role = Role::Member;
        }
        m = h->master;
        if (member < 0) {
            // A negative member is a machine linked to this one that is not its master.
            auto phantom = std::make_unique<Member>();
            m = phantom.get();
            h->members.push_back(std::move(phantom));
        }
    }
    HandleMessage(h, m, channel, data, size);
}

namespace {
void NetTraceHookStart() { dpSetTraceHook(nullptr); }
}  // namespace
GV_STATE_RESET(Tables, NetTraceHookStart);
