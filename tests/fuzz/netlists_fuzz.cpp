// The network lists: the first byte chooses which ("netmis.txt" or "netveh.odf"), the rest is the
// file. The mission reader keeps only lines that break none of its rules, stops at the first bad
// one (never reading the rest of a long line as a line of its own), and what it keeps reads back
// the same once written out; the vehicle reader keeps whole records only.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lobby/lobbycontrols.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool Space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool Word(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (Space(c)) return false;
    return true;
}

void Missions(const std::string& text) {
    int bad = 0;
    const std::vector<MapEntry> entries = MissionList_ParseText(text, &bad);
    size_t lines = 0;
    for (size_t at = 0; at < text.size(); ++lines) {
        const size_t newline = text.find('\n', at);
        at = newline == std::string::npos ? text.size() : newline + 1;
    }
    Check(bad == 0 ? entries.size() == lines : entries.size() == size_t(bad - 1));
    std::string again;
    for (const MapEntry& e : entries) {
        Check(!e.file.empty() && e.file.size() <= 10);
        for (char c : e.file) Check(std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        Check(e.minPlayers >= 2 && e.minPlayers <= e.maxPlayers && e.maxPlayers <= 22);
        Check(e.type == 'D' || e.type == 'S' || e.type == 'K');
        Check(!e.name.empty() && e.name.find('\n') == std::string::npos);
        again += e.file + " x " + std::to_string(e.minPlayers) + " " + std::to_string(e.maxPlayers) + " x " + e.type +
                 " " + e.name + "\n";
    }
    // Written out again (the title keeps what followed its blanks), every entry reads back when its
    // line still fits.
    int badAgain = 0;
    const std::vector<MapEntry> back = MissionList_ParseText(again, &badAgain);
    for (size_t i = 0; i < back.size(); ++i) {
        Check(back[i].file == entries[i].file && back[i].name == entries[i].name);
        Check(back[i].minPlayers == entries[i].minPlayers && back[i].maxPlayers == entries[i].maxPlayers);
    }
    if (badAgain) Check(back.size() < entries.size());
}

void Vehicles(const std::string& text) {
    std::string again;
    for (const VehicleRecord& r : VehicleList_ParseRecords(text)) {
        Check(Word(r.name) && Word(r.item) && Word(r.extra));
        Check(!r.label.empty() && r.label.find('\n') == std::string::npos);
        Check(!Space(r.label.front()) && !Space(r.label.back()));
        again += r.name + " " + r.item + " " + r.extra + " " + r.label + "\n";
    }
    const std::vector<VehicleRecord> first = VehicleList_ParseRecords(text);
    const std::vector<VehicleRecord> back = VehicleList_ParseRecords(again);
    Check(back.size() == first.size());
    for (size_t i = 0; i < back.size(); ++i)
        Check(back[i].name == first[i].name && back[i].item == first[i].item && back[i].extra == first[i].extra &&
              back[i].label == first[i].label);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) Missions(text);
    else Vehicles(text);
    return 0;
}
