// What the core calls of unit AI: the mission driver and collision avoidance.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/mathlib.h"

class AiPath;
class GameObject;
class sObject;

struct AiSeam {
    void (*missionTick)();
    bool (*missionHasCurrent)();

    // Game objects.
    // A new user process bound to the current mission and the object (null when none is made).
    sObject* (*createUserProcess)(GameObject* object);
    // An unnamed two-point path, owned by the command that holds it.
    AiPath* (*pathNew)(const Vector2D& from, const Vector2D& to);
    void (*pathFree)(AiPath* path);
    // The path's first point; false for a path without points.
    bool (*pathFirstPoint)(const AiPath* path, Vector2D* out);
    // One step of the process that drives an object (the user's, while the game is paused).
    void (*processStep)(sObject* process);
    // The class's own process for an object loaded from a mission file (null when none is made).
    sObject* (*createObjectProcess)(GameObject* object);
    // The current mission takes a new object (its process from the object's class); nothing
    // without a mission.
    void (*missionAddObject)(GameObject* object);

    // Saved games and mission files: the path planner built for a loaded map, and the current
    // mission's section. The world writer of the content tool replaces both (a mission file
    // needs no planner; a table's mission is written under its own script's name) and the save
    // fuzz target keeps one planner per map.
    void (*pathPlannerInit)();
    bool (*missionSaveCurrent)(FILE* stream);
    // The current mission's queries of a pilot on foot: whether the landed user pilot of a
    // network game may be given a vehicle (false without a mission), and the notice that a
    // remote player's object died (its handle).
    bool (*missionMayContinue)();
    void (*missionRemotePlayerReset)(uint32_t handle);

    // Objects that guard an area: a circle of the team's path occupancy grid is marked (add) or
    // cleared, and whether a friendly object stands in the unit's fire cone within range2.
    void (*pathGridMarkCircle)(float x, float z, float radius, int team, bool add);
    bool (*allyInLineOfFire)(GameObject* unit, float range2, float coneSine);
    // A footprint rectangle (metres) of the path grid marked (add) or cleared.
    void (*pathGridMarkRect)(float x1, float z1, float x2, float z2, bool add);

    // Whether the team may use the object (an empty craft its pilots may board).
    bool (*teamCanUseObject)(int32_t team, GameObject* object);

    // The object's footprint in the path grid is recomputed (add) or removed: a producer that
    // covers or uncovers a geyser.
    void (*pathGridUpdateFootprint)(GameObject* object, bool add);

    // The team's drop-off for a scavenger: the nearest intact silo closer than the recycler,
    // else the recycler; null for none.
    GameObject* (*findDropOff)(GameObject* unit);
    // Whether the ground under the rectangle (min x, min z, max x, max z, in the frame of the
    // placement) is free for a building: no path-grid cell under it blocked or under a footprint.
    bool (*pathGridBoxFree)(const float rect[4], const Matrix& placement);
};

AiSeam& Seam_Ai();
