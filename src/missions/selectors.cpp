/*
 * Picks the script for a map from the map's name. kRows pairs each stem with a matcher and a
 * script class name. Missions_InstallSelectors wraps the rows once in MissionRowSelector objects
 * and fills the AiMission selector list in the order of the registration table's stems, so that
 * order decides which matcher is asked first. A selector's Create makes its class through the
 * factory registry, or falls back to a plain mission. Missions_ScriptReadsNetLimits walks kRows
 * directly, in kRows order, to see whether a map lands on the deathmatch script.
 */
#include "missions/selectors.h"

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/debug.h"
#include "core/factory.h"
#include "core/registration.h"

namespace {

// Tests for a prefix, ignoring case: "PLAY7" begins with "play". A shorter name such as "pla"
// fails at its own NUL against 'y', so no byte past the end of the name is read.
bool BeginsNoCase(const char* name, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;  // a shorter name ends with a NUL that differs
    return true;
}

bool OneOf(const char* name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (std::strcmp(name, n) == 0) return true;
    return false;
}

// The first 6 characters, case-sensitive: a name of 6 or more beginning with one of them.
bool First6(const char* name, std::initializer_list<const char*> stems) {
    // strncmp stops at a NUL, so a name shorter than 6 such as "mult0" never matches. "mult05b"
    // matches the stem "mult05", but "MULT05B" matches no stem.
    for (const char* stem : stems)
        if (std::strncmp(name, stem, 6) == 0) return true;
    return false;
}

bool AnyBeginsNoCase(const char* name, std::initializer_list<const char*> prefixes) {
    for (const char* prefix : prefixes)
        if (BeginsNoCase(name, prefix)) return true;
    return false;
}

const MissionSelectorRow kRows[] = {
    {"empty", [](const char* n) { return BeginsNoCase(n, "empty"); }, "EmptyMission"},
    {"demo01", [](const char* n) { return OneOf(n, {"demo01", "demo"}); }, "DemoMission"},
    {"inst01",
     [](const char* n) { return OneOf(n, {"inst01", "inst02", "inst03", "inst04", "inst05", "inst06", "inst07", "inst08"}); },
     "Inst01Mission"},
    // Its "inst02" to "inst08" are taken by the row above: only the "test" names reach it.
    {"inst02",
     [](const char* n) {
         return OneOf(n, {"inst02", "inst03", "inst04", "inst05", "inst06", "inst07", "inst08", "test", "test01",
                          "test02", "test03"});
     },
     "Inst02Mission"},
    {"play", [](const char* n) { return BeginsNoCase(n, "play"); }, "Inst03Mission"},
    {"UsrMsn", [](const char* n) { return BeginsNoCase(n, "UsrMsn"); }, "Inst4XMission"},
    {"MP", [](const char* n) { return OneOf(n, {"MP", "mp", "bowlmp", "warmp", "test5"}); }, "AiMission"},
    {"mult01",
     [](const char* n) { return First6(n, {"mult01", "mult05", "mult06", "mult07", "mult08", "mult09", "mult10"}); },
     "Mult01Mission"},
    {"mult02", [](const char* n) { return First6(n, {"mult02"}); }, "Mult02Mission"},
    {"mult03", [](const char* n) { return First6(n, {"mult03"}); }, "Mult03Mission"},
    {"mult04", [](const char* n) { return First6(n, {"mult04"}); }, "Mult04Mission"},
    {"multDM", [](const char* n) { return AnyBeginsNoCase(n, {"multDM", "mult01", "mult03"}); }, "MultDMMission"},
    {"multG", [](const char* n) { return BeginsNoCase(n, "multG"); }, "MultGMission"},
    {"multST", [](const char* n) { return AnyBeginsNoCase(n, {"multST", "mult02", "mult04"}); }, "MultSTMission"},
};

// The row selectors, made once and never freed: the selector list refers to them until exit.
std::vector<MissionRowSelector*>& RowSelectors() {
    // Built on first use and kept, so the pointers pushed into the AiMission selector list stay
    // valid however often that list is rebuilt.
    static auto* selectors = new std::vector<MissionRowSelector*>;
    return *selectors;
}

}  // namespace

MissionRowSelector::MissionRowSelector(const MissionSelectorRow& r) : AiMissionSelector(r.stem), row(r) {}

// A null name matches no row, and the matcher is never called with it.
bool MissionRowSelector::Matches(const char* text) const { return text && row.matches(text); }

AiMission* MissionRowSelector::Create() const {
    const FactoryReg* reg = Factory_Find(row.className);
    // An object that is made but is not an AiMission is deleted, and the fallback below is used
    // instead.
    if (reg && reg->create) {
        sObject* made = reg->create();
        if (auto* mission = dynamic_cast<AiMission*>(made)) return mission;
        delete made;
    }
    if (std::strcmp(row.className, "AiMission") == 0) return new AiMission;
    return new EmptyMission;  // the script is not built yet
}

void Missions_InstallSelectors() {
    std::vector<MissionRowSelector*>& made = RowSelectors();
    // The selectors are made only on the first call. Later calls reuse them and only clear and
    // refill the list.
    if (made.empty())
        for (const MissionSelectorRow& row : kRows) made.push_back(new MissionRowSelector(row));
    std::vector<AiMissionSelector*>& list = AiMission_Selectors();
    list.clear();
    for (const char* stem : Registration_MissionStems()) {
        MissionRowSelector* found = nullptr;
        // Stems are compared with case. Each stem appears once in kRows, so at most one selector
        // is found.
        for (MissionRowSelector* selector : made)
            if (std::strcmp(selector->row.stem, stem) == 0) found = selector;
        if (!found) {
            Debug_Printf("Missions_InstallSelectors: no selector for the stem \"%s\"\n", stem);
            continue;
        }
        list.push_back(found);
    }
}

bool Missions_ScriptReadsNetLimits(const char* mapName) {
    if (!mapName) return false;
    std::string stem = mapName;
    // Everything from the first dot on is dropped, so "mult03.bzn" is matched as "mult03".
    if (const size_t dot = stem.find('.'); dot != std::string::npos) stem.erase(dot);
    // The first kRows row to match decides. "mult03" passes the mult03 row and yields false.
    // "MULT03" fails every case-sensitive First6 test and reaches the multDM row, so it yields
    // true.
    for (const MissionSelectorRow& row : kRows)
        if (row.matches(stem.c_str())) return std::strcmp(row.className, "MultDMMission") == 0;
    return false;
}
