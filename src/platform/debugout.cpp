/*
 * Writes debug text to standard error when GRAVENHOLT_TRACE is set to something other than empty
 * or "0". While recording is on, it also appends each text to a process-wide list. The two state
 * resets clear that list and turn recording off.
 */
#include "platform/debugout.h"
#include "platform/statereset.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
struct DebugOutputRecord {
    bool keep = false;
    std::vector<std::string> lines;
};

DebugOutputRecord& Record() {
    static DebugOutputRecord record;
    return record;
}

// Read once: the switch is the developer's for the whole run.
bool TraceWanted() {
    static const bool wanted = [] {
        const char* trace = std::getenv("GRAVENHOLT_TRACE");
        return trace && *trace && std::strcmp(trace, "0") != 0;
    }();
    return wanted;
}
}  // namespace

void Plat_OutputDebugString(const char* text) {
    // A null text counts as empty, both in the record and on standard error.
    if (!text) text = "";
    if (Record().keep) Record().lines.emplace_back(text);
    if (!TraceWanted()) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void Plat_KeepDebugOutputRecord(bool keep) { Record().keep = keep; }
const std::vector<std::string>& Plat_DebugOutputRecord() { return Record().lines; }
void Plat_ClearDebugOutputRecord() { Record().lines.clear(); }
GV_STATE_RESET(State, Plat_ClearDebugOutputRecord);

namespace {
void DebugOutputRecordStart() { Plat_KeepDebugOutputRecord(false); }
}  // namespace
GV_STATE_RESET(State, DebugOutputRecordStart);
