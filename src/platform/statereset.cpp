/*
 * Collects each reset function that a static registration hands in into one registry, which is
 * built on first use. StateResets_RunAll sorts the entries, but only after a new registration, by
 * stage, then by file path, then by line, and calls each one in that order.
 */
#include "platform/statereset.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Entry {
    ResetStage stage;
    const char* file;
    int line;
    void (*reset)();
};

struct Registry {
    std::vector<Entry> entries;
    bool sorted = true;
};

Registry& R() {
    static Registry registry;
    return registry;
}

}  // namespace

// Runs during static initialisation, so it reaches the registry through R() and does not rely on
// initialisation order across translation units.
StateResetRegistration::StateResetRegistration(ResetStage stage, const char* file, int line, void (*reset)()) {
    R().entries.push_back({stage, file, line, reset});
    R().sorted = false;
}

void StateResets_RunAll() {
    Registry& r = R();
    if (!r.sorted) {
        // Stable sort: two entries with the same stage, file and line keep the order in which they
        // registered.
        std::stable_sort(r.entries.begin(), r.entries.end(), [](const Entry& a, const Entry& b) {
            if (a.stage != b.stage) return a.stage < b.stage;
            if (int c = std::strcmp(a.file, b.file)) return c < 0;
            return a.line < b.line;
        });
        r.sorted = true;
    }
    // A reset may register nothing new; the copy guards the walk all the same.
    const std::vector<Entry> entries = r.entries;
    for (const Entry& e : entries) e.reset();
}

size_t StateResets_Count() { return R().entries.size(); }
