/*
 * Builds, once, a table of the parts a team can own: units and buildings from caller-owned
 * records, renumbered to dense ids from 1. Each part carries its direct prerequisites, its makers,
 * its group of interchangeable parts and its full prerequisite chain. Teams report copies through
 * PREREQ_AddPart and PREREQ_RemovePart. When a part gains its first copy or loses its last,
 * PREREQ_Update works out again, for that team, which parts have their prerequisites and a maker.
 * PREREQ_Done tears the table down so that PREREQ_Init can run again. Stamped references let
 * callers hold a record and check later that the table still has it, with the same serial.
 */
#include "Schedule/prereq.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Schedule/plannerlog.h"
#include "Schedule/teamdata.h"
#include "core/drdebug.h"
#include "platform/statereset.h"

#define DR_SOURCE_NAME "Schedule/prereq"

namespace {

constexpr uint8_t kKindUnit = 0;
constexpr uint8_t kKindBuilding = 1;

using IdSlots = std::array<uint16_t, kPrereqSlots + 1>;

// One part per dense id. reqs and makers hold dense ids and end at the first 0; they have one slot
// more than the record, so even a full list is terminated. allReqs starts as the bare terminator.
// source points at the caller's record, which the table does not own. The per-team arrays are
// indexed by team number.
struct Entry {
    uint8_t kind = kKindUnit;
    void* source = nullptr;
    int8_t side = 0;
    IdSlots reqs{};
    std::vector<uint16_t> allReqs{0};
    IdSlots makers{};
    int group = 0;  // index into the group lists; 0 none
    int count[kPrereqTeams] = {};
    uint8_t preq[kPrereqTeams] = {};
    uint8_t make[kPrereqTeams] = {};
    uint8_t plan[kPrereqTeams] = {};
    uint8_t enabled[kPrereqTeams] = {};
};

// built keeps PREREQ_Init from running again until PREREQ_Done. When raw types repeat, partCount
// is below table.size() - 1.
struct PrereqState {
    bool built = false;
    int partCount = 0;
    std::vector<Entry> table;                          // [0] holds no part
    std::vector<std::vector<PrereqGroupMember>> groups;  // [0] unused
};

PrereqState& State() {
    static PrereqState state;
    return state;
}

// Id 0 is the list terminator and is never valid.
bool ValidId(int id) { return id >= 1 && id <= State().partCount; }
static_assert(kPrereqTeams == kPlannerTeams);
bool ValidTeam(int team) { return team >= 0 && team < kPrereqTeams; }
Entry* EntryOf(int id) { return ValidId(id) ? &State().table[static_cast<size_t>(id)] : nullptr; }

// The team's side byte is read as signed, so a value above 127 comes out negative. A team out of
// range reads as side 0.
int TeamSide(int team) { return ValidTeam(team) ? int{static_cast<int8_t>(teamdata[team].side)} : 0; }

// Takes bits 2 to 9 of a building's flags, as PREREQ_BuildingFlags packs them. For example, flags
// 5132 give (5132 >> 2) & 0xFF = 3.
int8_t BuildingSide(uint32_t flags) { return static_cast<int8_t>(static_cast<uint8_t>((flags >> 2) & 0xFF)); }

// Appends r's prerequisites deepest first, then r; a part already visited is passed over, so a
// cycle ends and every part appears once.
void AppendClosure(int r, std::vector<uint8_t>& visited, std::vector<uint16_t>& out) {
    // For A needing B and B needing C, a call for B appends C, then B, so A's list becomes C, B,
    // 0.
    if (!ValidId(r) || visited[static_cast<size_t>(r)]) return;
    visited[static_cast<size_t>(r)] = 1;
    for (uint16_t a : State().table[static_cast<size_t>(r)].reqs) {
        if (a == 0) break;
        if (a != r) AppendClosure(a, visited, out);
    }
    out.push_back(static_cast<uint16_t>(r));
}

// Raw values through the type map into dense ids; an unknown value becomes 0.
void MapSlots(uint16_t (&raw)[kPrereqSlots], const std::vector<uint16_t>& typeMap, IdSlots& out) {
    for (int i = 0; i < kPrereqSlots; ++i) {
        // The mapped id is written back into the record, so afterwards the record's lists hold
        // dense ids too. A 0 ends every walk of these lists, so any slots after a value the map
        // does not know go unseen.
        const uint16_t id = raw[i] == 0 ? 0 : typeMap[raw[i]];
        raw[i] = id;
        out[static_cast<size_t>(i)] = id;
    }
    out[kPrereqSlots] = 0;
}

uint16_t MapGroup(uint16_t raw, std::vector<uint16_t>& groupMap, int& nextGroup) {
    // Raw group values get dense numbers from 1 in the order first seen: raw 700, 300, 700 become
    // 1, 2, 1. Raw 0 stays 0, meaning no group.
    if (raw == 0) return 0;
    if (groupMap[raw] == 0) groupMap[raw] = static_cast<uint16_t>(nextGroup++);
    return groupMap[raw];
}

}  // namespace

uint32_t PREREQ_BuildingFlags(int side, int buildingIndex) {
    // Packs the side at bit 2 and the building index at bit 10, one byte each. Side 3 and index 5
    // give 12 | 5120 = 5132. A side of -1 is stored as 255.
    return (static_cast<uint32_t>(static_cast<uint8_t>(side)) << 2) |
           (static_cast<uint32_t>(static_cast<uint8_t>(buildingIndex)) << 10);
}

bool PREREQ_Init(const std::vector<PrereqUnitType*>& units, const std::vector<PrereqBuildingType*>& buildings) {
    PrereqState& s = State();
    // A second call before PREREQ_Done leaves the table as it is and answers false.
    if (s.built) return false;
    std::vector<PrereqUnitType*> unitRecs;
    std::vector<PrereqBuildingType*> buildRecs;
    for (PrereqUnitType* u : units)
        if (u) unitRecs.push_back(u);
    for (PrereqBuildingType* b : buildings)
        if (b) buildRecs.push_back(b);

    // One entry per record, plus [0]. With repeated raw types, the entries past partCount stay
    // empty.
    s.table.assign(unitRecs.size() + buildRecs.size() + 1, Entry{});
    // 65536 entries cover every 16-bit raw value, so no lookup can run past the map.
    std::vector<uint16_t> typeMap(65536, 0);
    std::vector<uint16_t> groupMap(65536, 0);
    int nextId = 1;
    int nextGroup = 1;

    // Dense ids and groups. A repeated raw type shares the first id; its group goes through the
    // group map like any other, so every group stays within the group table.
    auto number = [&](auto* rec, const char* kind) {
        rec->group = MapGroup(rec->group, groupMap, nextGroup);
        // The duplicate takes the first id, so entering it later overwrites that same entry. The
        // entry ends up pointing at whichever of the records is entered last.
        if (rec->type != 0 && typeMap[rec->type] != 0) {
            PlannerLog_Printf(kPlannerLogSquadErrors, "Duplicate %s Prereqtype Found : %d", kind, rec->type);
            rec->type = typeMap[rec->type];
            return;
        }
        // A raw type of 0 still gets an id, but it is never put in the map, so no list can name
        // it.
        if (rec->type != 0) typeMap[rec->type] = static_cast<uint16_t>(nextId);
        rec->type = static_cast<uint16_t>(nextId++);
    };
    for (PrereqUnitType* u : unitRecs) number(u, "Unit");
    for (PrereqBuildingType* b : buildRecs) number(b, "Building");
    s.partCount = nextId - 1;

    // Group lists: each member pushed on the front, units then buildings.
    s.groups.assign(static_cast<size_t>(nextGroup), {});
    for (PrereqUnitType* u : unitRecs)
        if (u->group) s.groups[u->group].push_back({u->type, u->side});
    for (PrereqBuildingType* b : buildRecs)
        if (b->group) s.groups[b->group].push_back({b->type, BuildingSide(b->flags)});
    // For example, units u1 and u2 and building b1 in one group end up as b1, u2, u1.
    for (auto& members : s.groups) std::reverse(members.begin(), members.end());

    auto fill = [&](Entry& e) {
        for (int t = 0; t < kPrereqTeams; ++t) {
            e.count[t] = 0;
            e.make[t] = 0;
            e.enabled[t] = 0;
            // A part of any side, or a team of any side, may plan it.
            const bool side = e.side == kPrereqAnySide || TeamSide(t) == kPrereqAnySide || e.side == TeamSide(t);
            // plan starts on only for a part with at least one maker whose side fits the team. The
            // team's side is read from teamdata now, when the table is built.
            e.plan[t] = static_cast<uint8_t>(side && e.makers[0] != 0);
        }
    };
    // A building's side comes from its flags; a unit's comes from its own field.
    auto enter = [&](auto* rec, uint8_t kind, int8_t side) {
        Entry& e = s.table[rec->type];
        e.kind = kind;
        e.source = rec;
        e.side = side;
        e.group = rec->group;
        MapSlots(rec->reqs, typeMap, e.reqs);
        MapSlots(rec->makers, typeMap, e.makers);
        fill(e);
    };
    for (PrereqUnitType* u : unitRecs) enter(u, kKindUnit, u->side);
    for (PrereqBuildingType* b : buildRecs) enter(b, kKindBuilding, BuildingSide(b->flags));

    // Units that make something carry the maker mark.
    for (int id = 1; id <= s.partCount; ++id) {
        for (uint16_t m : s.table[static_cast<size_t>(id)].makers) {
            if (m == 0) break;
            Entry& maker = s.table[m];
            // Only unit records get the maker flag. A building named as a maker is left unmarked.
            if (maker.kind == kKindUnit && maker.source)
                static_cast<PrereqUnitType*>(maker.source)->flags |= kPrereqMakerFlag;
        }
    }

    // Every prerequisite, transitively, deepest first, each once.
    std::vector<uint8_t> visited(static_cast<size_t>(s.partCount) + 1);
    std::vector<uint16_t> scratch;
    scratch.reserve(static_cast<size_t>(s.partCount) + 1);
    for (int id = 1; id <= s.partCount; ++id) {
        // visited is cleared for each part, so every chain is found on its own. scratch is reused
        // to save allocations.
        std::fill(visited.begin(), visited.end(), uint8_t{0});
        scratch.clear();
        for (uint16_t r : s.table[static_cast<size_t>(id)].reqs) {
            if (r == 0) break;
            AppendClosure(r, visited, scratch);
        }
        // The terminating 0 lets callers of PREREQ_GetAllReqs walk the list without a length.
        scratch.push_back(0);
        s.table[static_cast<size_t>(id)].allReqs = scratch;
    }

    s.built = true;
    return true;
}

void PREREQ_Done() {
    PrereqState& s = State();
    // Only the table and the group lists are released. The caller's records keep the dense ids and
    // maker flags that PREREQ_Init wrote into them.
    s.table.clear();
    s.table.shrink_to_fit();
    s.groups.clear();
    s.groups.shrink_to_fit();
    s.partCount = 0;
    s.built = false;
}
GV_STATE_RESET(State, PREREQ_Done);

bool PREREQ_IsBuilt() { return State().built; }
int PREREQ_PartCount() { return State().partCount; }

namespace {

// One copy more (step 1) or less (step -1) of a part, and of the further parts a building
// stands for; the team's table is updated when a part appears (its first copy) or goes (its
// last).
void ChangePartCount(uint16_t id, int team, int step) {
    PrereqState& s = State();
    if (!s.built || !ValidId(id) || !ValidTeam(team)) return;
    // edge is the count that marks a change: 1 after an add (first copy) and 0 after a removal
    // (last copy gone). Removing from 2 leaves 1 and no update; removing from 1 leaves 0 and
    // updates.
    const int edge = step > 0 ? 1 : 0;
    Entry& e = s.table[id];
    bool changed = false;
    if (e.kind == kKindBuilding && e.source) {
        // furtherIds are taken as dense ids, and any outside the table are skipped.
        for (uint16_t extra : static_cast<PrereqBuildingType*>(e.source)->furtherIds) {
            if (!ValidId(extra)) continue;
            if ((s.table[extra].count[team] += step) == edge) changed = true;
        }
    }
    if ((e.count[team] += step) == edge) changed = true;
    if (changed) PREREQ_Update(team);
}

}  // namespace

void PREREQ_AddPart(uint16_t id, int team) { ChangePartCount(id, team, 1); }

void PREREQ_RemovePart(uint16_t id, int team) { ChangePartCount(id, team, -1); }

void PREREQ_Update(int team) {
    // Works out every part again for the team, from the counts alone. preq is set when each direct
    // prerequisite has a copy, of itself or of a group member. make is set when preq holds and a
    // maker has a copy too. A part with no prerequisites always gets preq. The cost grows with
    // parts, slots and group sizes, so ChangePartCount calls this only at count edges.
    PrereqState& s = State();
    if (!s.built || !ValidTeam(team)) return;
    for (int id = 1; id <= s.partCount; ++id) {
        Entry& e = s.table[static_cast<size_t>(id)];
        e.make[team] = 0;
        e.preq[team] = 0;
        bool all = true;
        for (uint16_t r : e.reqs) {
            if (r == 0) break;
            if (!PREREQ_HasAny(r, team)) {
                all = false;
                break;
            }
        }
        if (!all) continue;
        e.preq[team] = 1;
        for (uint16_t m : e.makers) {
            if (m == 0) break;
            if (PREREQ_HasAny(m, team)) {
                e.make[team] = 1;
                break;
            }
        }
    }
}

void PREREQ_Enable(uint16_t id, int team) {
    Entry* e = EntryOf(id);
    if (!State().built || !e || !ValidTeam(team)) return;
    // If the part is already planned and enabled, nothing changes and the update is skipped.
    if (e->plan[team] && e->enabled[team]) return;
    e->plan[team] = 1;
    e->enabled[team] = 1;
    PREREQ_Update(team);
}

void PREREQ_Disable(uint16_t id, int team) {
    Entry* e = EntryOf(id);
    if (!State().built || !e || !ValidTeam(team)) return;
    // If the part is already neither planned nor enabled, the update is skipped.
    if (!e->plan[team] && !e->enabled[team]) return;
    e->plan[team] = 0;
    e->enabled[team] = 0;
    PREREQ_Update(team);
}

int PREREQ_IsValid(uint16_t id) { return ValidId(id) ? 1 : 0; }

int PREREQ_IsBuilding(uint16_t id) {
    DR_ASSERT(PREREQ_IsValid(id));
    const Entry* e = EntryOf(id);
    return e && e->kind == kKindBuilding ? 1 : 0;
}

int PREREQ_IsUnit(uint16_t id) {
    DR_Assert(PREREQ_IsValid(id), __LINE__, DR_SOURCE_NAME, "PREREQ_IsValid (id)");
    const Entry* e = EntryOf(id);
    return e && e->kind == kKindUnit ? 1 : 0;
}

PrereqBuildingType* PREREQ_GetBuilding(uint16_t id) {
    const int building = ValidId(id) && State().table[id].kind == kKindBuilding;
    DR_Assert(building, __LINE__, DR_SOURCE_NAME, "PREREQ_IsBuilding (id)");
    // A wrong kind answers null, so a caller that gets past the assertion never receives a record
    // cast to the other type.
    return building ? static_cast<PrereqBuildingType*>(State().table[id].source) : nullptr;
}

PrereqUnitType* PREREQ_GetUnit(uint16_t id) {
    const int unit = ValidId(id) && State().table[id].kind == kKindUnit;
    DR_Assert(unit, __LINE__, DR_SOURCE_NAME, "PREREQ_IsUnit (id)");
    return unit ? static_cast<PrereqUnitType*>(State().table[id].source) : nullptr;
}

int PREREQ_GetSide(uint16_t id) {
    const Entry* e = EntryOf(id);
    return e ? e->side : 0;
}

int PREREQ_GetCount(uint16_t id, int team) {
    const Entry* e = EntryOf(id);
    return e && ValidTeam(team) ? e->count[team] : 0;
}

int PREREQ_GetGroupCount(uint16_t id, int team) {
    const Entry* e = EntryOf(id);
    if (!e || !ValidTeam(team)) return 0;
    // Without a group, only the part's own copies count. With a group, the part is a member of it,
    // so its copies are in the sum once: own 2 plus a variant's 3 give 5.
    if (!e->group) return e->count[team];
    int sum = 0;
    for (const PrereqGroupMember& m : State().groups[static_cast<size_t>(e->group)]) sum += PREREQ_GetCount(m.id, team);
    return sum;
}

int PREREQ_CanMake(uint16_t id, int team) {
    const Entry* e = EntryOf(id);
    return e && ValidTeam(team) ? e->make[team] : 0;
}

int PREREQ_HasPrereqs(uint16_t id, int team) {
    const Entry* e = EntryOf(id);
    return e && ValidTeam(team) ? e->preq[team] : 0;
}

int PREREQ_IsPlanned(uint16_t id, int team) {
    const Entry* e = EntryOf(id);
    return e && ValidTeam(team) ? e->plan[team] : 0;
}

int PREREQ_IsEnabled(uint16_t id, int team) {
    const Entry* e = EntryOf(id);
    return e && ValidTeam(team) ? e->enabled[team] : 0;
}

const uint16_t* PREREQ_GetReqs(uint16_t id) {
    const Entry* e = EntryOf(id);
    return e ? e->reqs.data() : nullptr;
}

const uint16_t* PREREQ_GetAllReqs(uint16_t id) {
    const Entry* e = EntryOf(id);
    return e ? e->allReqs.data() : nullptr;
}

const uint16_t* PREREQ_GetMakers(uint16_t id) {
    const Entry* e = EntryOf(id);
    return e ? e->makers.data() : nullptr;
}

const std::vector<PrereqGroupMember>* PREREQ_GetGroup(uint16_t id) {
    const Entry* e = EntryOf(id);
    return e && e->group ? &State().groups[static_cast<size_t>(e->group)] : nullptr;
}

int PREREQ_HasAny(uint16_t id, int team) {
    const Entry* e = EntryOf(id);
    if (!e || !ValidTeam(team)) return 0;
    // A copy of the part itself, or of any member of its group, is enough.
    if (e->count[team] > 0) return 1;
    if (const auto* group = PREREQ_GetGroup(id))
        for (const PrereqGroupMember& m : *group)
            if (PREREQ_GetCount(m.id, team) > 0) return 1;
    return 0;
}

int PREREQ_InGroup(uint16_t id, uint16_t other) {
    if (id == other) return 1;
    if (const auto* group = PREREQ_GetGroup(id))
        for (const PrereqGroupMember& m : *group)
            if (m.id == other) return 1;
    return 0;
}

int PREREQ_IsMaker(uint16_t maker, uint16_t id) {
    const Entry* e = EntryOf(id);
    if (!e) return 0;
    for (uint16_t m : e->makers) {
        if (m == 0) break;
        // A maker from the same group as a listed maker counts too.
        if (PREREQ_InGroup(m, maker)) return 1;
    }
    return 0;
}

uint16_t PREREQ_TeamVariant(uint16_t id, int team) {
    const auto* group = PREREQ_GetGroup(id);
    // Prefers another group member of the team's side, then another member planned for the team,
    // and otherwise id. Even when id already fits the team's side, a same-side member is returned
    // first if the group has one.
    if (!group || !ValidTeam(team)) return id;
    const int side = TeamSide(team);
    for (const PrereqGroupMember& m : *group)
        if (m.id != id && m.side == side) return m.id;
    for (const PrereqGroupMember& m : *group)
        if (m.id != id && PREREQ_IsPlanned(m.id, team)) return m.id;
    return id;
}

uint16_t PREREQ_FindByName(const char* name) {
    if (!name) return 0;
    PrereqState& s = State();
    for (int id = 1; id <= s.partCount; ++id) {
        const Entry& e = s.table[static_cast<size_t>(id)];
        if (!e.source) continue;
        const std::string& own = e.kind == kKindUnit ? static_cast<PrereqUnitType*>(e.source)->name
                                                     : static_cast<PrereqBuildingType*>(e.source)->name;
        // Matches the record's name field over at most kPrereqNameChars characters and answers the
        // lowest id that matches. PREREQ_GetName answers the label field instead.
        if (std::strncmp(own.c_str(), name, kPrereqNameChars) == 0) return static_cast<uint16_t>(id);
    }
    return 0;
}

const char* PREREQ_GetName(uint16_t id) {
    const Entry* e = EntryOf(id);
    if (!e || !e->source) return nullptr;
    return e->kind == kKindUnit ? static_cast<PrereqUnitType*>(e->source)->label.c_str()
                                : static_cast<PrereqBuildingType*>(e->source)->label.c_str();
}

uint32_t PREREQ_GetSerial(uint16_t id) {
    const Entry* e = EntryOf(id);
    if (!e || !e->source) return 0;
    return e->kind == kKindUnit ? static_cast<PrereqUnitType*>(e->source)->serial
                                : static_cast<PrereqBuildingType*>(e->source)->serial;
}

int PREREQ_GetBuildingIndex(uint16_t id) {
    const Entry* e = EntryOf(id);
    if (!e || e->kind != kKindBuilding || !e->source) return -1;
    const uint32_t flags = static_cast<PrereqBuildingType*>(e->source)->flags;
    // For example, flags 5132 give (5132 >> 10) & 0xFF = 5, and a stored 255 reads as -1.
    return static_cast<int8_t>(static_cast<uint8_t>((flags >> 10) & 0xFF));
}

void PREREQ_MissingNames(uint16_t id, int team, std::vector<std::string>& names, int* missingReqs,
                         int* missingMakers) {
    int reqs = 0;
    int makers = 0;
    auto note = [&](uint16_t part, int& counter) {
        const uint16_t variant = PREREQ_TeamVariant(part, team);
        // Only the variant's own count is checked, so a part for which only some other group
        // member has a copy is still counted as missing.
        if (PREREQ_GetCount(variant, team) != 0) return;
        const char* name = PREREQ_GetName(variant);
        // names is appended to, not cleared. A part without a record adds an empty name.
        names.emplace_back(name ? name : "");
        ++counter;
    };
    // The full prerequisite chain is checked, but only the direct makers.
    if (const uint16_t* all = PREREQ_GetAllReqs(id))
        for (; *all; ++all) note(*all, reqs);
    if (const uint16_t* makerList = PREREQ_GetMakers(id))
        for (; *makerList; ++makerList) note(*makerList, makers);
    if (missingReqs) *missingReqs = reqs;
    if (missingMakers) *missingMakers = makers;
}

void PREREQ_Dump(uint16_t id, int team) {
    const Entry* e = EntryOf(id);
    if (!e) return;
    // A team out of range falls back to team 0 instead of skipping the line.
    if (!ValidTeam(team)) team = 0;
    // Only the first four requirement slots and the first four maker slots are printed.
    PlannerLog_Printf(kPlannerLogPartDump,
                      "TYPE: %d #: %d SIDE: %d PREQ: %d MAKE: %d PLAN: %d REQS: %d %d %d %d MAKERS: %d %d %d %d ",
                      id, e->count[team], e->side, e->preq[team], e->make[team], e->plan[team], e->reqs[0],
                      e->reqs[1], e->reqs[2], e->reqs[3], e->makers[0], e->makers[1], e->makers[2], e->makers[3]);
}

// ---- Stamped references ---------------------------------------------------------------------

namespace {

// The three kinds of stamped reference share one set of steps; a null reference reads as
// cleared (each entry point asserts on it under its own parameter's name).
template <typename Ref>
void RefClear(Ref* ref) {
    if (!ref) return;
    ref->target = nullptr;
    // -1 is the stamp of no target.
    ref->stamp = -1;
}

template <typename Ref, typename Target>
void RefSet(Ref* ref, Target* target) {
    if (!ref) return;
    ref->target = target;
    // The stamp is the target's serial at the moment it is set, so a later change of serial makes
    // the reference invalid.
    ref->stamp = target ? static_cast<int32_t>(target->serial) : -1;
}

constexpr uint8_t KindOf(const PrereqUnitType*) { return kKindUnit; }
constexpr uint8_t KindOf(const PrereqBuildingType*) { return kKindBuilding; }

// Whether the table holds the record now. A reference is only read through once the table
// vouches for its target: a record the glue has let go of (with the table torn down first) is
// never touched.
template <typename Target>
bool TableHolds(const Target* target) {
    const PrereqState& s = State();
    if (!s.built || !target) return false;
    // The scan is linear in the part count on every check. A table that was torn down holds
    // nothing, so every reference then reads as invalid.
    for (int id = 1; id <= s.partCount; ++id) {
        const Entry& e = s.table[static_cast<size_t>(id)];
        if (e.source == target && e.kind == KindOf(target)) return true;
    }
    return false;
}

template <typename Ref>
int RefValid(Ref* ref) {
    if (!ref) return 0;
    if (TableHolds(ref->target) && static_cast<int32_t>(ref->target->serial) == ref->stamp) return 1;
    // Set while the serial was 7, with the record's serial now 8, the check fails and the
    // reference is cleared here. Later checks then see a null target and answer at once, without a
    // scan.
    RefClear(ref);
    return 0;
}

template <typename Ref>
auto RefTarget(Ref* ref) -> decltype(ref->target) {
    return RefValid(ref) ? ref->target : nullptr;
}

template <typename Ref>
int32_t RefStamp(Ref* ref) {
    return RefValid(ref) ? ref->stamp : -1;
}

}  // namespace

void PartId_Set(PartId* pid, PrereqUnitType* target) { DR_ASSERT(pid); RefSet(pid, target); }
int PartId_IsValid(PartId* pid) { DR_ASSERT(pid); return RefValid(pid); }
PrereqUnitType* PartId_GetTarget(PartId* pid) { DR_ASSERT(pid); return RefTarget(pid); }
int32_t PartId_GetStamp(PartId* pid) { DR_ASSERT(pid); return RefStamp(pid); }

void UnitId_Clear(UnitId* uid) { DR_ASSERT(uid); RefClear(uid); }
void UnitId_Set(UnitId* uid, PrereqUnitType* target) { DR_ASSERT(uid); RefSet(uid, target); }
int UnitId_IsValid(UnitId* uid) { DR_ASSERT(uid); return RefValid(uid); }
int32_t UnitId_GetStamp(UnitId* uid) { DR_ASSERT(uid); return RefStamp(uid); }

void BuildId_Set(BuildId* bid, PrereqBuildingType* target) { DR_ASSERT(bid); RefSet(bid, target); }
int BuildId_IsValid(BuildId* bid) { DR_ASSERT(bid); return RefValid(bid); }
PrereqBuildingType* BuildId_GetTarget(BuildId* bid) { DR_ASSERT(bid); return RefTarget(bid); }
