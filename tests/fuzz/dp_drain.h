// Reads every message a session handle holds, as the game's receive loop does; a size beyond the
// buffer means the library wrote past it.
#pragma once
#include <cstdint>

#include "platform/net.h"

inline void DpDrain(DpHandle* h) {
    uint8_t buffer[kDpMaxMessage];
    for (int i = 0; i < 10000; ++i) {
        uint16_t from = 0, to = 0;
        uint32_t size = sizeof buffer;
        if (dpReceive(h, &from, &to, 0, buffer, &size) != kDpOk) return;
        if (size > sizeof buffer) __builtin_trap();
    }
}
