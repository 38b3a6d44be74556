// The campaign scripts played as the game plays them: headless, along a walkthrough, with the
// real start-up wiring. A test reads the log the runner writes and, through the hooks, the
// running script and the world between frames.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ai/aimission.h"
#include "mission_table.h"
#include "startup/startup.h"
#include "support/app_fixture.h"
#include "tools/walkthrough.h"

inline WalkResult CampaignWalk(const std::string& map, const std::string& text, bool save = false,
                               const std::function<void()>& everyFrame = {},
                               const std::function<void(int)>& beforeStep = {}) {
    WalkOptions options;
    options.map = map;
    options.walk = text;
    options.limit = 0.0;
    options.save = save;
    options.install = Startup_InstallAll;
    options.everyFrame = everyFrame;
    options.beforeStep = beforeStep;
    return Walk_Run(options);
}

inline std::string CampaignLog(const WalkResult& r) {
    std::string text;
    for (const std::string& line : r.log) text += line + "\n";
    return text;
}

// The game time of the first log line that ends with the text ("voice misn0101.wav"); -1 when
// none does.
inline float CampaignEventTime(const WalkResult& r, const std::string& what) {
    for (const std::string& line : r.log) {
        if (line.size() < what.size() || line.compare(line.size() - what.size(), what.size(), what) != 0) continue;
        unsigned frame = 0;
        float t = 0.0f;
        if (std::sscanf(line.c_str(), "%u %f", &frame, &t) == 2) return t;
    }
    return -1.0f;
}

// The same for the last such line.
inline float CampaignLastEventTime(const WalkResult& r, const std::string& what) {
    float last = -1.0f;
    for (const std::string& line : r.log) {
        if (line.size() < what.size() || line.compare(line.size() - what.size(), what.size(), what) != 0) continue;
        unsigned frame = 0;
        float t = 0.0f;
        if (std::sscanf(line.c_str(), "%u %f", &frame, &t) == 2) last = t;
    }
    return last;
}

inline bool CampaignHeard(const WalkResult& r, const std::string& what) { return CampaignEventTime(r, what) >= 0.0f; }

// The result line's name and time ("won misn01w1.des 20.05 63").
struct CampaignEnd {
    std::string kind, name;
    float time = -1.0f;
};
inline CampaignEnd CampaignResult(const WalkResult& r) {
    CampaignEnd end;
    if (r.log.empty()) return end;
    char kind[16] = {}, name[64] = {};
    float t = 0.0f;
    if (std::sscanf(r.log.back().c_str(), "%15s %63s %f", kind, name, &t) == 3) {
        end.kind = kind;
        end.name = name;
        end.time = t;
    }
    return end;
}

// The running script of the class, or null.
template <typename Script>
Script* CampaignScript() {
    return dynamic_cast<Script*>(AiMission::GetCurrent());
}

// A variant of a map's table written among the fixture data's add-on files as "<stem>.qmn".
inline void CampaignWriteVariant(const std::string& profileDir, const content::MissionTable& table) {
    std::string error;
    ASSERT_TRUE(content::WriteMissionTableMap(profileDir + "/data", profileDir + "/data/addon", table, &error)) << error;
}

inline std::string CampaignReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
