// Datagrams and session messages come from the network: any bytes must leave a listening handle
// sound. The first byte picks the door (bits 0-1: 0 a datagram on the master's port, 1 a session
// message to the master from a member, 2 a session message to a member from its master; bit 6: a
// datagram's checksum left as it came; bit 7: the unreliable channel); the rest is what arrives.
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

DpHandle* g_master = nullptr;
DpHandle* g_member = nullptr;

bool Ready() {
    if (g_master) return true;
    setenv("GRAVENHOLT_NET_PORT_BASE", std::to_string(testports::ProcessBlock()).c_str(), 1);
    unsetenv("GRAVENHOLT_NET_FAULTS");
    if (dpCreate(&g_master, "dll\\wlan.dll", nullptr, nullptr) != kDpOk) return false;
    if (dpCreate(&g_member, "dll\\wlan.dll", nullptr, nullptr) != kDpOk) return false;
    std::vector<uint8_t> desc(kDpDescSize, 0);
    desc[0] = '_';
    desc[kDpDescLimit] = 8;
    desc[23] = 'f';
    dpOpen(g_master, desc.data(), [](void*, const uint8_t*) {}, nullptr);
    DpDrain(g_master);
    dpCreatePlayer(g_master, [](void*, uint16_t) {}, nullptr, "Fuzz");
    DpDrain(g_master);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || !Ready()) return 0;
    const int door = data[0] & 3;
    const int channel = (data[0] & 0x80) ? 1 : 0;
    switch (door) {
    case 0:
        DpInjectDatagram(g_master, data[0], data + 1, size - 1);
        break;
    case 1:
        dpInjectMessage(g_master, 0, channel, data + 1, size - 1);
        break;
    case 2:
        dpInjectMessage(g_member, 0, channel, data + 1, size - 1);
        break;
    default:
        break;
    }
    DpDrain(g_master);
    DpDrain(g_member);
    // A player count beyond what the session can hold means a check gave way.
    if (dpNumPlayers(g_master) > 64 || dpNumPlayers(g_member) > 64) __builtin_trap();
    return 0;
}
