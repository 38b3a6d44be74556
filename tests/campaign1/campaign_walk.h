// The campaign scripts played as the game plays them: headless, along a walkthrough, with the
// real start-up wiring. A test reads the log the runner writes and, through the hooks, the
// running script and the world between frames.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ai/aimission.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "mission_table.h"
#include "startup/startup.h"
#include "support/app_fixture.h"
#include "automation/walkthrough.h"
#include "walkthrough/campaign_walk.h"
#include "weapons/bullet.h"
#include "weapons/launcher.h"
#include "weapons/ordnance.h"

inline WalkResult CampaignWalk(const std::string& map, const std::string& text, bool save = false,
                               const std::function<void()>& everyFrame = {},
                               const std::function<void(int)>& beforeStep = {}) {
    return PlayWalk(map, text, beforeStep, save, 0.0, everyFrame);
}

inline std::string CampaignLog(const WalkResult& r) { return WalkLog(r); }

// The game times of the log lines that end with the text ("voice misn0101.wav").
inline std::vector<float> CampaignEventTimes(const WalkResult& r, const std::string& what) {
    std::vector<float> times;
    for (const std::string& line : r.log) {
        if (line.size() < what.size() || line.compare(line.size() - what.size(), what.size(), what) != 0) continue;
        unsigned frame = 0;
        float t = 0.0f;
        if (std::sscanf(line.c_str(), "%u %f", &frame, &t) == 2) times.push_back(t);
    }
    return times;
}

// The first and the last such time; -1 when none.
inline float CampaignEventTime(const WalkResult& r, const std::string& what) {
    const std::vector<float> times = CampaignEventTimes(r, what);
    return times.empty() ? -1.0f : times.front();
}
inline float CampaignLastEventTime(const WalkResult& r, const std::string& what) {
    const std::vector<float> times = CampaignEventTimes(r, what);
    return times.empty() ? -1.0f : times.back();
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
    return CurrentScript<Script>();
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

// The damage a second the object's best single weapon deals, or all of them at once.
inline float WeaponRate(const GameObject* object, bool all) {
    float best = 0.0f, sum = 0.0f;
    for (WeaponClass* weapon : object->objClass->weaponClasses) {
        if (!weapon || !weapon->ordnanceClass) continue;
        float reload = 0.0f;
        if (auto* cannon = dynamic_cast<CannonClass*>(weapon)) reload = cannon->reloadTime;
        if (auto* launcher = dynamic_cast<LauncherClass*>(weapon)) reload = launcher->reloadTime;
        if (!(reload > 0.0f)) continue;
        const float rate = static_cast<float>(weapon->ordnanceClass->damage[0]) / reload;
        best = std::max(best, rate);
        sum += rate;
    }
    return all ? sum : best;
}
