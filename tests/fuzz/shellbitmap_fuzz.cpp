// Shell pictures are outside input: any file of 1, 8 or 24 bits must be read or refused without
// reading past the file, and a picture read has rows for its whole height. (Other bit counts
// end the program by design and are left out.)
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/shellbitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 30) {
        const int bitCount = data[28] | data[29] << 8;
        if (bitCount != 1 && bitCount != 8 && bitCount != 24) return 0;
    }
    const std::vector<uint8_t> file(data, data + size);  // exactly the file: the sanitizers see past it
    uint8_t palette[1024];
    ShellBitmapHeader header;
    std::vector<uint8_t> bits;
    if (!Shell_ParseBitmap(file.data(), file.size(), palette, &header, &bits)) return 0;
    const int64_t width = header.Width(), height = header.Height();
    if (width <= 0 || height <= 0 || width > kShellBitmapMaxSide || height > kShellBitmapMaxSide) __builtin_trap();
    const int64_t stride = header.BitCount() == 1 ? (width + 31) / 32 * 4 : (3 * width + 3) & ~int64_t(3);
    if (int64_t(bits.size()) != stride * height) __builtin_trap();
    return 0;
}
