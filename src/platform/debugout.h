// The debugger output: trace text a developer watches while the game runs. There is no debugger
// to hand it to here, so it goes to standard error, and only when asked for (GRAVENHOLT_TRACE set
// to anything but "0"), as a debugger would show it. Whatever the backend, the platform also keeps
// each text in a record while the record is on (off at start), for a test to read.
#pragma once
#include <string>
#include <vector>

void Plat_OutputDebugString(const char* text);

// The record: one entry per text, oldest first. Turning it off keeps what it holds.
void Plat_KeepDebugOutputRecord(bool keep);
const std::vector<std::string>& Plat_DebugOutputRecord();
void Plat_ClearDebugOutputRecord();
