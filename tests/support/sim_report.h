// The lines `gvtool sim -report` prints (content::Simulate with options.report), read back by the
// mission tests.
#pragma once
#include <string>
#include <vector>

// One object line: "t=T obj=ID class=C team=N proc=P task=K pos=X,Z alt=A hp=H ... fired=F
// hits=H deploy=S".
struct SimReportLine {
    int t = -1;
    std::string obj, cls, proc, task;
    int team = -1;
    double x = 0.0, z = 0.0;
    float alt = 0.0f, hp = 0.0f;
    int fired = 0, hits = 0;
    int deploy = -1;  // -1 when the line has none ("deploy=-")
};

// Reads an object line; false for any other line (the t= through hp= fields must all be there).
bool SimReport_Parse(const std::string& text, SimReportLine* out);
// The text after `name` (as " pos=" or "class=") up to the next space or line end; "" when the
// line lacks it.
std::string SimReport_Field(const std::string& line, const char* name);
// The report's object lines of one class and team (as printed: "2", not 2), in order.
std::vector<std::string> SimReport_LinesOf(const std::vector<std::string>& report, const char* cls, const char* team);
