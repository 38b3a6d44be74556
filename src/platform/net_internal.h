// Shared between the session library (net.cpp) and its fault-injecting wire (net_faults.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/net.h"

namespace netinternal {

// An IPv4 address (network byte order) and a port (host byte order).
struct Addr {
    uint32_t ip = 0;
    uint16_t port = 0;
    bool operator==(const Addr& o) const { return ip == o.ip && port == o.port; }
};

// Sends one datagram from the handle's public socket.
void RawSend(DpHandle* handle, const Addr& to, const uint8_t* data, size_t size);

// Every datagram a handle sends passes here: lost, duplicated, held back behind the next one,
// delayed, or preceded by garbage (random bytes, or a mutated copy of the datagram), as the
// handle's faults say. Without faults it is sent at once.
class FaultWire {
public:
    // Where the wire's datagrams go instead of the handle's socket (tests).
    using Sink = void (*)(void* context, const Addr& to, const uint8_t* data, size_t size);
    void Configure(DpHandle* handle, const DpFaults& faults, uint32_t salt);
    void SetSink(Sink sink, void* context) {
        m_sink = sink;
        m_sinkContext = context;
    }
    void Send(const Addr& to, std::vector<uint8_t> bytes, uint32_t now, DpCounters& counters);
    // Sends what is due (delayed datagrams; a held-back one after a while).
    void Flush(uint32_t now, DpCounters& counters);

private:
    struct Held {
        uint32_t due;
        Addr to;
        std::vector<uint8_t> bytes;
    };
    bool Roll(int percent);
    uint32_t Next();
    void Deliver(const Addr& to, std::vector<uint8_t> bytes, uint32_t now);
    void Emit(const Addr& to, const uint8_t* data, size_t size);
    std::vector<uint8_t> Garbage(const std::vector<uint8_t>& real, DpCounters& counters);

    DpHandle* m_handle = nullptr;
    DpFaults m_faults;
    uint64_t m_state = 1;
    std::deque<Held> m_delayed;  // in due order (one delay for all)
    bool m_holding = false;
    Held m_held;
    Sink m_sink = nullptr;
    void* m_sinkContext = nullptr;
};

}  // namespace netinternal
