// INI and message-table files are outside input: any bytes must read without harm.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_scratch.h"
#include "platform/ini.h"
#include "platform/strtable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The path is worked out once, and the same file is overwritten for every input.
    static const std::string path = FuzzScratchDir("ini") + "/fuzz.ini";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    // Both the INI reader and the string table read the same bytes, so every input reaches both
    // parsers. The defaults are simply returned for missing keys.
    Plat_IniGetInt("Debug", "TrackFPS", 7, path.c_str());
    Plat_IniGetString("World", "Name", "none", path.c_str());
    PlatStrTable* table = Plat_StrTableCreate(path.c_str());
    Plat_StrTableFind(table, "Not Enough Swap File Space");
    Plat_StrTableDestroy(table);
    return 0;
}
