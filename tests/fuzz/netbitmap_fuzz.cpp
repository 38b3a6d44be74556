// Any file as a player's flag picture: the reader copies at most 256 bytes of its pixels and never
// reads past the file (the input sits in a block of exactly its size).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "net/netplayers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    auto block = std::make_unique<uint8_t[]>(size ? size : 1);
    if (size) std::memcpy(block.get(), data, size);
    uint8_t out[kPlayerBitmapSize];
    std::memset(out, 0xA5, sizeof out);
    const bool ok = Net_ReadPlayerBitmap(block.get(), size, out);
    // A rejected file leaves the bitmap alone.
    if (!ok)
        for (uint8_t b : out)
            if (b != 0xA5) __builtin_trap();
    return 0;
}
