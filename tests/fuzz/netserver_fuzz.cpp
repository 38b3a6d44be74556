// The lobby server answers anyone on the network: any datagram, and any session message from a
// client in its room, must leave it sound. The first byte picks the door (bit 0: 0 a datagram on
// the server's port, 1 a session message from a client of its room; bit 6: a datagram's checksum
// left as it came; bit 7: the unreliable channel); the rest is what arrives.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../support/test_ports.h"
#include "dp_drain.h"
#include "platform/netlib/dp.h"

namespace {

DpHandle* g_server = nullptr;

bool Ready() {
    if (g_server) return true;
    setenv("GRAVENHOLT_NET_PORT_BASE", std::to_string(testports::ProcessBlock()).c_str(), 1);
    unsetenv("GRAVENHOLT_NET_FAULTS");
    if (dpCreate(&g_server, "dll\\winet.dll", nullptr, nullptr) != kDpOk) return false;
    std::string error;
    return dpServe(g_server, "Fuzz", &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || !Ready()) return 0;
    const int channel = (data[0] & 0x80) ? 1 : 0;
    if (data[0] & 1) dpInjectMessage(g_server, 0, channel, data + 1, size - 1);
    else DpInjectDatagram(g_server, data[0], data + 1, size - 1);
    DpDrain(g_server);
    // The room's count and the server's own description stay within bounds.
    if (dpNumPlayers(g_server) > 64) __builtin_trap();
    uint8_t desc[kDpDescSize];
    uint32_t descSize = sizeof desc;
    if (dpGetSessionDesc(g_server, desc, &descSize) == kDpOk &&
        (desc[0] != '_' || !(desc[kDpDescFlags] & kDpServerRoom) || !(desc[kDpDescFlags] & kDpLobbyRoom)))
        __builtin_trap();
    return 0;
}
