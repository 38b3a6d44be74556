/*
 * Reads back the object lines of a simulation report. SimReport_Parse fills a struct from one line
 * through a fixed sscanf format, while SimReport_Field and SimReport_LinesOf pick fields out of
 * the raw text by name.
 */
#include "sim_report.h"

#include <cstdio>

bool SimReport_Parse(const std::string& text, SimReportLine* out) {
    if (text.rfind("t=", 0) != 0) return false;
    char obj[32] = {}, cls[32] = {}, proc[64] = {}, task[64] = {};
    // The widths 31 and 63 keep each %s within its buffer; %s stops at a space, so a name ends at
    // the first one.
    const int n = std::sscanf(text.c_str(), "t=%d obj=%31s class=%31s team=%d proc=%63s task=%63s pos=%lf,%lf alt=%f hp=%f",
                              &out->t, obj, cls, &out->team, proc, task, &out->x, &out->z, &out->alt, &out->hp);
    if (n != 10) return false;
    out->obj = obj;
    out->cls = cls;
    out->proc = proc;
    out->task = task;
    const size_t firedAt = text.find(" fired=");
    if (firedAt != std::string::npos) std::sscanf(text.c_str() + firedAt, " fired=%d hits=%d", &out->fired, &out->hits);
    const size_t deployAt = text.find(" deploy=");
    // "deploy=-" fails %d, so it gives -1 just as a missing field does. A line without " fired="
    // leaves fired and hits as the caller had them.
    if (deployAt == std::string::npos || std::sscanf(text.c_str() + deployAt, " deploy=%d", &out->deploy) != 1)
        out->deploy = -1;
    return true;
}

std::string SimReport_Field(const std::string& line, const char* name) {
    const size_t at = line.find(name);
    if (at == std::string::npos) return "";
    const size_t from = at + std::string(name).size();
    // With no space or newline after the value, find_first_of gives npos and substr takes the rest
    // of the line.
    return line.substr(from, line.find_first_of(" \n", from) - from);
}

std::vector<std::string> SimReport_LinesOf(const std::vector<std::string>& report, const char* cls, const char* team) {
    std::vector<std::string> lines;
    for (const std::string& line : report)
        if (line.rfind("t=", 0) == 0 && SimReport_Field(line, "class=") == cls && SimReport_Field(line, "team=") == team)
            lines.push_back(line);
    return lines;
}
