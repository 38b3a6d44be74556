// What the game objects call of the strategic planner.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct AIP;

struct PlannerSeam {
    // The number of planner records kept beside every object and every object class.
    int (*slotCount)();
    // A team's scrap changed by change (the change actually made); the answer goes back to the
    // caller.
    int (*scrapChanged)(int team, int change);
    // A point to send a unit to: from the position, one strategic cell along the step (x and z
    // of -1, 0 or 1), for the team and the kind of goal. False when there is none.
    bool (*sendPoint)(const Vector& from, int stepX, int stepZ, int team, int goalKind, Vector* point);
    // A mission script's plan by file name (kept by the planner; null when it cannot be loaded),
    // and a team switched to a plan (null: no plan).
    AIP* (*loadPlan)(const char* name);
    void (*setTeamPlan)(int team, AIP* plan);
    // One integer setting of the team's current plan, by the plan file's key name: false when
    // the team has no plan or the key names no integer setting.
    bool (*setPlanSetting)(int team, const char* key, int32_t value);
};

PlannerSeam& Seam_Planner();
