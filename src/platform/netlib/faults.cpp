// The fault-injecting wire beneath ENet, and the parser of GRAVENHOLT_NET_FAULTS.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/netlib/dp.h"
#include "platform/netlib/internal.h"

namespace netinternal {

namespace {
// A held-back datagram waits at most this long for the one it lets pass first.
constexpr uint32_t kReorderHoldMs = 20;
constexpr size_t kMaxGarbage = 600;
// A mutated copy changes at most this many bytes, or grows by at most this many.
constexpr uint32_t kMaxChangedBytes = 4;
constexpr uint32_t kMaxGrowth = 64;
}  // namespace

void FaultWire::Configure(DpHandle* handle, const DpFaults& faults, uint32_t salt) {
    m_handle = handle;
    m_faults = faults;
    m_state = (uint64_t(faults.seed) << 16) ^ salt ^ 0x9E3779B97F4A7C15ull;
    if (m_state == 0) m_state = 1;
}

uint32_t FaultWire::Next() {
    // xorshift64*: the same seed gives the same faults.
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    return static_cast<uint32_t>((m_state * 0x2545F4914F6CDD1Dull) >> 32);
}

bool FaultWire::Roll(int percent) { return percent > 0 && static_cast<int>(Next() % 100) < percent; }

void FaultWire::Emit(const Addr& to, const uint8_t* data, size_t size) {
    // A sink may hand the datagram to another handle: it counts as sent all the same.
    if (m_handle) CountPublicSend(m_handle);
    if (m_sink) m_sink(m_sinkContext, to, data, size);
    else RawSend(m_handle, to, data, size);
}

// Half the garbage is random bytes; the other half is a copy of the real datagram with a few bytes
// changed, cut short or grown, so that it passes the header check and reaches the readers behind
// it. When the datagram is one of ours, a change may fall on its kind byte, so that its body is
// read as another kind's.
std::vector<uint8_t> FaultWire::Garbage(const std::vector<uint8_t>& real, DpCounters& counters) {
    if (real.empty() || Next() % 2 == 0) {
        std::vector<uint8_t> junk(1 + Next() % kMaxGarbage);
        for (uint8_t& b : junk) b = static_cast<uint8_t>(Next());
        return junk;
    }
    ++counters.faultsMutated;
    std::vector<uint8_t> copy = real;
    switch (Next() % 3) {
    case 0: {
        const uint32_t changes = 1 + Next() % kMaxChangedBytes;
        for (uint32_t i = 0; i < changes; ++i) {
            const size_t at = (i == 0 && copy.size() > 4 && Next() % 4 == 0) ? 3 : Next() % copy.size();
            copy[at] = static_cast<uint8_t>(copy[at] ^ (1 + Next() % 255));
        }
        if (copy == real) copy[0] = static_cast<uint8_t>(~copy[0]);  // two changes undid each other
        break;
    }
    case 1: copy.resize(Next() % copy.size()); break;
    default: {
        const uint32_t growth = 1 + Next() % kMaxGrowth;
        for (uint32_t i = 0; i < growth; ++i) copy.push_back(static_cast<uint8_t>(Next()));
        break;
    }
    }
    return copy;
}

void FaultWire::Deliver(const Addr& to, std::vector<uint8_t> bytes, uint32_t now) {
    if (m_faults.delayMs) {
        m_delayed.push_back(Held{now + m_faults.delayMs, to, std::move(bytes)});
        return;
    }
    Emit(to, bytes.data(), bytes.size());
}

void FaultWire::Send(const Addr& to, std::vector<uint8_t> bytes, uint32_t now, DpCounters& counters) {
    if (!m_faults.Any()) {
        Emit(to, bytes.data(), bytes.size());
        return;
    }
    if (Roll(m_faults.garbage)) {
        const std::vector<uint8_t> junk = Garbage(bytes, counters);
        ++counters.faultsGarbage;
        Emit(to, junk.data(), junk.size());
    }
    if (Roll(m_faults.loss)) {
        ++counters.faultsLost;
        return;
    }
    const int copies = Roll(m_faults.dup) ? 2 : 1;
    if (copies == 2) ++counters.faultsDuplicated;
    for (int i = 0; i < copies; ++i) {
        if (!m_holding && Roll(m_faults.reorder)) {
            ++counters.faultsReordered;
            m_holding = true;
            m_held = Held{now + kReorderHoldMs, to, bytes};
            continue;
        }
        Deliver(to, bytes, now);
        if (m_holding) {
            m_holding = false;
            Deliver(m_held.to, std::move(m_held.bytes), now);
        }
    }
}

void FaultWire::Flush(uint32_t now, DpCounters& /*counters*/) {
    if (m_holding && static_cast<int32_t>(now - m_held.due) >= 0) {
        m_holding = false;
        Deliver(m_held.to, std::move(m_held.bytes), now);
    }
    while (!m_delayed.empty() && static_cast<int32_t>(now - m_delayed.front().due) >= 0) {
        Held held = std::move(m_delayed.front());
        m_delayed.pop_front();
        Emit(held.to, held.bytes.data(), held.bytes.size());
    }
}

}  // namespace netinternal

bool dpParseFaults(const char* text, DpFaults* faults, std::string* error) {
    DpFaults parsed;
    std::string list = text ? text : "";
    size_t at = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    while (at < list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        const std::string item = list.substr(at, comma - at);
        at = comma + 1;
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        if (eq == std::string::npos) return fail("\"" + item + "\" is not NAME=VALUE");
        const std::string name = item.substr(0, eq);
        const std::string value = item.substr(eq + 1);
        char* end = nullptr;
        const unsigned long number = std::strtoul(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || value[0] == '-') return fail("\"" + item + "\" has no number");
        const bool percent = name == "loss" || name == "dup" || name == "reorder" || name == "garbage";
        if (percent && number > 100) return fail("\"" + item + "\": a percentage is at most 100");
        if (name == "loss") parsed.loss = static_cast<int>(number);
        else if (name == "dup") parsed.dup = static_cast<int>(number);
        else if (name == "reorder") parsed.reorder = static_cast<int>(number);
        else if (name == "garbage") parsed.garbage = static_cast<int>(number);
        else if (name == "delay") {
            if (number > 60000) return fail("\"" + item + "\": the delay is at most 60000 ms");
            parsed.delayMs = static_cast<uint32_t>(number);
        } else if (name == "seed") parsed.seed = static_cast<uint32_t>(number);
        else return fail("unknown fault \"" + name + "\"");
    }
    if (faults) *faults = parsed;
    return true;
}
