// "check.odf" is outside input: any list, names of any length and separators included, must
// checksum without harm. The checksum's line per file goes to the debugger output, which stays
// quiet unless GRAVENHOLT_TRACE asks for it.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "archive_writer.h"
#include "fuzz_scratch.h"
#include "core/checksum.h"
#include "core/zix.h"
#include "platform/paths.h"

namespace {
void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        const std::string made = FuzzScratchDir("checklist");
        std::filesystem::create_directories(made + "/addon");
        WriteFile(made + "/addon/check.odf", "");
        for (const char* name : {"a.odf", "a.vdf", "a.sdf", "b.sdf", "c.txt"}) WriteFile(made + "/addon/" + name, name);
        std::string error;
        content::WriteIndex(made + "/kolta.zix", content::IndexSpec{}, &error);
        Plat_SetDataRoot(made);
        Plat_SetProfileDir(made);
        Zix_Build("kolta.zix");
        return made;
    }();
    WriteFile(dir + "/addon/check.odf", std::string(reinterpret_cast<const char*>(data), size));
    CRC32_CheckList(0);
    return 0;
}
