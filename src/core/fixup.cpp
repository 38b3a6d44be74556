/*
 * Keeps the save ids of one write and the fix-up state of one load. While writing, g_saveIds gives
 * each object a fresh id on first use. While loading, g_pointerMap collects (id, live object)
 * pairs as objects are re-created, and g_queue collects every pointer field read, each field
 * holding its raw id until a fix-up step. Both fix-up steps first run KindsAgree, which refuses
 * duplicate ids, kind mismatches and double owners before any field is written.
 * Field_ResolvePointers then rewrites the fields and frees all load state; a failed load calls
 * Field_ClearUnresolved and then Field_DiscardFixups.
 */
#include "core/fixup.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/fieldarchive.h"
#include "platform/statereset.h"

namespace {

// Object address to save id; numbering starts at 1 so that 0 stays free for null.
std::unordered_map<const void*, uint32_t> g_saveIds;
uint32_t g_nextSaveId = 1;

// One registration; section is the one current when it was registered, kept only for messages.
struct Pair {
    uint32_t saved;
    void* live;
    FixupKind kind;
    bool shared;
    const char* section;
};
// Searched linearly in registration order, so the first pair for an id is the one lookups find.
std::vector<Pair> g_pointerMap;

// One queued pointer field: where it is, its width (only pointer width is ever written), the id
// read, the kind it may hold, its message names and whether it owns its target.
struct FixupEntry {
    void* field;
    size_t width;
    uint32_t saved;
    FixupKind expected;
    const char* owner;
    const char* section;
    bool owns;
};
// Filled in read order, which Field_TruncateFixupQueue relies on to drop the tail of a failed
// object.
std::vector<FixupEntry> g_queue;
const char* g_section = "";
std::string g_error;

const Pair* FindPair(uint32_t saved) {
    // Id 0 never matches, even if a pair was registered under 0, so null fields stay null.
    if (saved == 0) return nullptr;
    for (const Pair& pair : g_pointerMap)
        if (pair.saved == saved) return &pair;
    return nullptr;
}

// Gives text such as "in the game object section, GameObject aiProcess"; an empty section reads
// "unnamed".
std::string Describe(const FixupEntry& entry) {
    return std::string("in the ") + (entry.section[0] ? entry.section : "unnamed") + " section, " +
           (entry.owner ? entry.owner : "a pointer field");
}

std::string SaveIdText(uint32_t saved) {
    char text[16];
    // Eight zero-padded hex digits: id 255 prints as 000000FF.
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(saved));
    return text;
}

// One save id names one object. A damaged file that gives two objects one id would have every
// field naming it take the first, while the second lives on unnamed and its holders keep what
// they held before (a weapon's owner that is no weapon's owner): such a load is refused.
bool IdsUnique() {
    std::unordered_map<uint32_t, const Pair*> seen;
    for (const Pair& pair : g_pointerMap) {
        if (pair.saved == 0) continue;
        // try_emplace keeps the first pair for an id, so the message can name both the earlier and
        // the later registration.
        const auto [it, first] = seen.try_emplace(pair.saved, &pair);
        if (first) continue;
        const Pair& earlier = *it->second;
        g_error = std::string("the save id ") + SaveIdText(pair.saved) + " is given to two objects, " +
                  FixupKind_Name(earlier.kind) + " in the " + (earlier.section[0] ? earlier.section : "unnamed") +
                  " section and " + FixupKind_Name(pair.kind) + " in the " +
                  (pair.section[0] ? pair.section : "unnamed") + " section";
        return false;
    }
    return true;
}

// Every queued field whose id has a pair must expect that pair's kind, and no object that is not
// shared may have two owning fields; the first field that breaks either is described in g_error.
bool KindsAgree() {
    // Cleared first so that a success leaves Field_FixupError empty.
    g_error.clear();
    if (!IdsUnique()) return false;
    std::unordered_map<uint32_t, const FixupEntry*> owners;
    for (const FixupEntry& entry : g_queue) {
        const Pair* pair = FindPair(entry.saved);
        // Fields with id 0 or an id with no pair are not checked; the final step writes null into
        // them.
        if (!pair) continue;
        if (!FixupKind_Accepts(entry.expected, pair->kind)) {
            g_error = Describe(entry) + " names " + FixupKind_Name(pair->kind) + " where " +
                      FixupKind_Name(entry.expected) + " belongs";
            return false;
        }
        // Only owning fields that name an unshared object are counted; the first owner of an id is
        // kept so the message can name it.
        if (!entry.owns || pair->shared) continue;
        const auto [it, first] = owners.try_emplace(entry.saved, &entry);
        if (first) continue;
        const FixupEntry& earlier = *it->second;
        g_error = Describe(entry) + " names " + FixupKind_Name(pair->kind) + " (id " + std::to_string(entry.saved) +
                  ") that " + (earlier.owner ? earlier.owner : "another field") + " " +
                  (earlier.section == entry.section ? std::string() : std::string("in the ") + earlier.section + " section ") +
                  "already owns";
        return false;
    }
    return true;
}

void StorePointer(const FixupEntry& entry, void* value) {
    // Fields of any other width are left untouched; memcpy writes the pointer without reading the
    // field as a void* lvalue.
    if (entry.width == sizeof(void*)) std::memcpy(entry.field, &value, sizeof value);
}

// Until the object pool installs its finder at start-up, no saved handle has an object.
uint32_t NoObjects(uint32_t) { return 0; }
// Replaced through Field_SetHandleFinder; a null finder puts NoObjects back.
FieldHandleFinder g_handleFinder = NoObjects;

// Only the low 23 bits of a saved handle, its serial, reach the finder.
constexpr uint32_t kHandleSerialMask = 0x7FFFFF;

}  // namespace

const char* FixupKind_Name(FixupKind kind) {
    switch (kind) {
        case FixupKind::Object: return "a game object";
        case FixupKind::Process: return "an AI process";
        case FixupKind::Task: return "an AI task";
        case FixupKind::UnitTask: return "a unit task";
        case FixupKind::Path: return "a path";
        case FixupKind::Mission: return "a mission";
        case FixupKind::Other: break;
    }
    return "another saved object";
}

bool FixupKind_Accepts(FixupKind expected, FixupKind registered) {
    // Equal kinds match; beyond that only a Task field takes a UnitTask object, never the reverse.
    return expected == registered || (expected == FixupKind::Task && registered == FixupKind::UnitTask);
}

uint32_t Field_SaveId(const void* object) {
    if (!object) return 0;
    // The counter moves only when a new object is inserted: three distinct objects get 1, 2 and 3,
    // and a repeat gets its old id.
    auto [it, added] = g_saveIds.try_emplace(object, g_nextSaveId);
    if (added) ++g_nextSaveId;
    return it->second;
}

void Field_ResetSaveIds() {
    g_saveIds.clear();
    g_nextSaveId = 1;
}
GV_STATE_RESET(State, Field_ResetSaveIds);

void Field_RegisterPointer(uint32_t saved, void* live, FixupKind kind, bool shared) {
    // Duplicate ids are not rejected here; IdsUnique finds them when a fix-up step runs.
    g_pointerMap.push_back(Pair{saved, live, kind, shared, g_section});
}

void Field_UnregisterPointer(uint32_t saved, const void* live) {
    // Removes only the first pair matching both id and address, so another object registered under
    // the same id stays.
    for (auto it = g_pointerMap.begin(); it != g_pointerMap.end(); ++it)
        if (it->saved == saved && it->live == live) {
            g_pointerMap.erase(it);
            return;
        }
}

void* Field_LookupPointer(uint32_t saved) {
    const Pair* pair = FindPair(saved);
    return pair ? pair->live : nullptr;
}

size_t Field_PointerMapSize() { return g_pointerMap.size(); }

bool Field_ReadPointerFixupRaw(const char* name, void* field, size_t fieldWidth, FixupKind expected,
                               const char* owner) {
    // A null field or one that is not pointer-sized is refused before anything is read.
    if (!field || fieldWidth != sizeof(void*)) return false;
    uint32_t saved = 0;
    if (!Field_ReadPointer(name, &saved)) return false;
    // Entries start as not owning; Field_ClaimOwnership sets the flag afterwards.
    FixupEntry entry{field, fieldWidth, saved, expected, owner, g_section, false};
    // Until the fix-up the field holds the saved id as a number.
    StorePointer(entry, reinterpret_cast<void*>(static_cast<uintptr_t>(saved)));
    g_queue.push_back(entry);
    return true;
}

void Field_ClaimOwnership(const void* field) {
    // An address that was never queued leaves the queue unchanged.
    for (auto it = g_queue.rbegin(); it != g_queue.rend(); ++it)
        if (it->field == field) {
            it->owns = true;
            return;
        }
}

void Field_SetFixupSection(const char* section) { g_section = section ? section : ""; }

size_t Field_FixupQueueSize() { return g_queue.size(); }

void Field_TruncateFixupQueue(size_t count) {
    // A count at or above the current size changes nothing.
    if (count < g_queue.size()) g_queue.resize(count);
}

bool Field_FixupEarly() {
    if (!KindsAgree()) return false;
    for (const FixupEntry& entry : g_queue) {
        // Ids with no pair keep their raw number, so Field_ResolvePointers can still resolve pairs
        // that are registered after this step.
        if (entry.saved == 0) continue;
        if (void* live = Field_LookupPointer(entry.saved)) StorePointer(entry, live);
    }
    return true;
}

bool Field_ResolvePointers() {
    if (!KindsAgree()) return false;
    for (const FixupEntry& entry : g_queue)
        if (entry.saved != 0) StorePointer(entry, Field_LookupPointer(entry.saved));
    // shrink_to_fit releases the vectors' storage as well as their contents.
    g_queue.clear();
    g_queue.shrink_to_fit();
    Field_FreePointerMap();
    // Resetting the section keeps the next load's fields from being labelled with this load's last
    // section.
    g_section = "";
    return true;
}

const std::string& Field_FixupError() { return g_error; }

void Field_FreePointerMap() {
    g_pointerMap.clear();
    g_pointerMap.shrink_to_fit();
}

void Field_DiscardFixups() {
    g_queue.clear();
    g_queue.shrink_to_fit();
    Field_FreePointerMap();
    g_section = "";
    g_error.clear();
}
GV_STATE_RESET(State, Field_DiscardFixups);

void Field_SetHandleFinder(FieldHandleFinder finder) { g_handleFinder = finder ? finder : NoObjects; }

uint32_t Field_ResolveHandle(uint32_t saved) {
    // 0 never reaches the finder.
    if (saved == 0) return 0;
    return g_handleFinder(saved & kHandleSerialMask);
}

void Field_ClearUnresolved() {
    for (const FixupEntry& entry : g_queue) {
        if (entry.width != sizeof(void*)) continue;
        void* current = nullptr;
        std::memcpy(&current, entry.field, sizeof current);
        // A field that still equals its own id as a number was never written by an early fix-up,
        // so it is nulled; fields already holding live objects stay.
        if (current == reinterpret_cast<void*>(static_cast<uintptr_t>(entry.saved))) StorePointer(entry, nullptr);
    }
}

namespace {
// Passing null installs NoObjects, so after this reset every saved handle resolves to 0 until the
// pool installs its finder again.
void HandleFinderStart() { Field_SetHandleFinder(nullptr); }
}  // namespace
GV_STATE_RESET(Tables, HandleFinderStart);
