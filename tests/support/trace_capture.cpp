#include "support/trace_capture.h"

#include "platform/debugout.h"

// Wraps the platform's debug-output record: construction empties it and turns recording on,
// destruction turns it off but keeps the texts, and the queries read the record directly.
TraceCapture::TraceCapture() {
    Plat_ClearDebugOutputRecord();
    Plat_KeepDebugOutputRecord(true);
}

TraceCapture::~TraceCapture() { Plat_KeepDebugOutputRecord(false); }

const std::vector<std::string>& TraceCapture::Lines() const { return Plat_DebugOutputRecord(); }

std::string TraceCapture::All() const {
    std::string all;
    for (const std::string& line : Lines()) all += line;
    return all;
}

// Counts texts, not occurrences, so a text holding the fragment twice counts once.
int TraceCapture::Count(const std::string& fragment) const {
    int n = 0;
    for (const std::string& line : Lines())
        if (line.find(fragment) != std::string::npos) ++n;
    return n;
}

void TraceCapture::Clear() { Plat_ClearDebugOutputRecord(); }
