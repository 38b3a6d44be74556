// Saved unit groups are outside input: any stream must load whole or fail with nothing stored,
// and whatever loaded must resolve, be recalled and be forgotten without reading past a table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fieldarchive.h"
#include "fuzz_seeds.h"
#include "interface/commandmenu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> parts = content::FuzzUnframe(data, size, 2);
    const std::vector<char> stream(parts[1].begin(), parts[1].end());
    CommandMenu& menu = CommandMenu_Instance();
    menu.End();
    Field_SetBinary(!parts[0].empty() && (parts[0][0] & 1));
    Field_SetVersion(kSaveVersionCurrent);
    Field_BeginRead(stream.data(), stream.size());
    const bool loaded = menu.Load();
    Field_EndRead();
    Field_SetBinary(false);
    for (int g = 0; g < kMenuGroupCount; ++g)
        if (menu.groupCount[g] < 0 || menu.groupCount[g] > kMenuGroupMax) __builtin_trap();
    if (loaded) {
        for (int g = 0; g < kMenuGroupCount; ++g) menu.SelectGroup(g);
        if (menu.groupCount[0] > 0) menu.ForgetObject(menu.groups[0][0]);
    }
    menu.End();
    return 0;
}
