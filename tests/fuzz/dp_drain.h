// The session library's doors for the fuzz targets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/netlib/dp.h"
#include "platform/netlib/wire.h"

// Reads every message a session handle holds, as the game's receive loop does; a size beyond the
// buffer means the library wrote past it.
inline void DpDrain(DpHandle* h) {
    uint8_t buffer[kDpMaxMessage];
    for (int i = 0; i < 10000; ++i) {
        uint16_t from = 0, to = 0;
        uint32_t size = sizeof buffer;
        if (dpReceive(h, &from, &to, 0, buffer, &size) != kDpOk) return;
        if (size > sizeof buffer) __builtin_trap();
    }
}

// A datagram of our own kinds gets its checksum put right (unless bit 6 of the door byte asks for
// it as it came), so that changed bytes reach the readers behind the checksum.
inline void DpInjectDatagram(DpHandle* h, uint8_t door, const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (!(door & 0x40) && size >= netwire::kHeaderSize + netwire::kTrailerSize && data[3] != netwire::kWireEnet) {
        bytes.resize(size - netwire::kTrailerSize);
        netwire::WireSeal(&bytes);
    }
    dpInjectDatagram(h, 40000, bytes.data(), bytes.size());
}
