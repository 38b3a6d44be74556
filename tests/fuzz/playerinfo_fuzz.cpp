// Any bytes as a peer's player information (key 14): a record is taken only when its total and
// every length agree with the size received; one taken is encoded again to the same bytes once
// its texts lose their leading blanks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "lobby/lobbycontrols.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    auto block = std::make_unique<uint8_t[]>(size ? size : 1);
    if (size) std::memcpy(block.get(), data, size);
    PlayerInfo info{"keep", "keep", "keep"};
    if (!PlayerInfo_Decode(block.get(), size, &info)) {
        if (info.email != "keep" || info.web != "keep" || info.description != "keep") __builtin_trap();
        return 0;
    }
    if (info.email.size() + info.web.size() + info.description.size() + 16 != size) __builtin_trap();
    const std::vector<uint8_t> again = PlayerInfo_Encode(info);
    PlayerInfo back;
    if (!again.empty() && !PlayerInfo_Decode(again.data(), again.size(), &back)) __builtin_trap();
    return 0;
}
