// The lobby's files: the first byte chooses which ("network.def", "netnam2.txt", "netpho.txt", a
// map's ".des" or ".vxt"), the rest is the file. Each reader keeps its fields terminated and
// within their limits whatever the file holds; a map's files are read from a scratch data root.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzz_scratch.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbysettings.h"
#include "platform/paths.h"

namespace {

// Trapping makes the fuzzer record a broken limit as a crash.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Taking the array by reference makes N its full size, so a field counts as terminated only if a
// NUL lies within its own bytes.
template <size_t N>
bool Terminated(const char (&field)[N]) {
    return std::memchr(field, 0, N) != nullptr;
}

void WriteScratch(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream(FuzzScratchDir("lobbyfiles") + "/" + name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    // The directory cache is dropped so that the next lookup sees the file just written.
    Plat_ForgetDirectoryCache();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs over 65536 bytes are skipped.
    if (size < 1 || size > 1 << 16) return 0;
    // For example, a first byte of 7 gives kind 2, the phone list. Kinds 3 and 4 are a map's .des
    // and .vxt files.
    const uint8_t kind = data[0] % 5;
    const uint8_t* file = data + 1;
    const size_t length = size - 1;
    const std::string text(reinterpret_cast<const char*>(file), length);
    switch (kind) {
        case 0: {
            NetDef def = NetDef_Defaults();
            const bool taken = NetDef_FromBytes(file, length, &def);
            // The file is taken exactly when its length equals sizeof(NetDef), and any other
            // length must be refused.
            Check(taken == (length == sizeof(NetDef)));
            Check(Terminated(def.playerName) && Terminated(def.vehicle) && Terminated(def.gameName) &&
                  Terminated(def.password) && Terminated(def.gameServer) && Terminated(def.connectionText));
            break;
        }
        case 1: {
            const std::vector<NameEntry> entries = NameList_Parse(text);
            for (const NameEntry& e : entries) {
                // Each field is capped at 100 characters, and the description at 506 (2 × 253).
                Check(e.name.size() <= 100 && e.email.size() <= 100 && e.web.size() <= 100 && e.flag.size() <= 100);
                Check(e.description.size() <= 2 * 253);
            }
            // Saved and read again, the same number of profiles with the same names.
            const std::vector<NameEntry> again = NameList_Parse(NameList_Format(entries));
            Check(again.size() == entries.size());
            for (size_t i = 0; i < entries.size(); ++i)
                Check(again[i].name == entries[i].name.substr(0, entries[i].name.find_first_of("\r\n")));
            break;
        }
        case 2: {
            const std::vector<PhoneEntry> entries = PhoneList_Parse(text);
            for (const PhoneEntry& e : entries) Check(e.name.size() <= 99 && e.number.size() <= 99);
            break;
        }
        default: {
            // The data and profile roots point at the scratch folder, set once on the first map
            // input.
            static const bool rooted = [] {
                Plat_SetDataRoot(FuzzScratchDir("lobbyfiles"));
                Plat_SetProfileDir(FuzzScratchDir("lobbyfiles"));  // and the log of missing names
                return true;
            }();
            (void)rooted;
            WriteScratch(kind == 3 ? "fuzzmap.des" : "fuzzmap.vxt", file, length);
            VehicleList vehicles;
            // Three vehicles, the last with an empty class, so the list's position has somewhere
            // to wrap.
            vehicles.entries = {{"avtank", "", "Tank", ""}, {"avscout", "", "Scout", ""}, {"", "", "None", ""}};
            MapList maps;
            maps.Attach(0, 0, &vehicles, nullptr);
            maps.Add({"fuzzmap.qmn", 2, "Fuzz", 'D'});
            Check(maps.Select("fuzzmap"));
            // The current vehicle must stay in range after loading the map and again after
            // stepping forward and back.
            Check(vehicles.current < vehicles.entries.size());
            vehicles.Next();
            vehicles.Previous();
            Check(vehicles.current < vehicles.entries.size());
            // A .des file's text must come back byte for byte.
            if (kind == 3) Check(maps.descriptionText == text);
            // The file is removed so that the next input starts without it.
            std::remove((FuzzScratchDir("lobbyfiles") + (kind == 3 ? "/fuzzmap.des" : "/fuzzmap.vxt")).c_str());
            break;
        }
    }
    return 0;
}
