// The flat set of functions mission scripts act through. Scripts hold object handles, never
// pointers: every function that takes a handle resolves it first and, for a handle naming no
// live object, does nothing and returns 0, false or 1e30.
#pragma once
#include <cstdint>

#include "missions/scriptstate.h"

class AiPath;

// ---- team resources (team 0..7): each returns the team's value after the change -----------------
int32_t AddScrap(int32_t team, int32_t n);
int32_t SetScrap(int32_t team, int32_t n);
int32_t GetScrap(int32_t team);
int32_t GetMaxScrap(int32_t team);
int32_t AddPilot(int32_t team, int32_t n);
int32_t SetPilot(int32_t team, int32_t n);
int32_t GetPilot(int32_t team);
int32_t GetMaxPilot(int32_t team);

// ---- objects ----------------------------------------------------------------------------------
// True when the handle names a live object and, for a craft, one that still has its AI process;
// otherwise the caller's handle becomes 0.
bool IsAlive(uint32_t& handle);
// As IsAlive; a craft that still has its process answers whether a pilot is aboard (its handle
// stays).
bool IsAliveAndPilot(uint32_t& handle);
// The whole 8-byte class name, zero-padded.
bool IsOdf(uint32_t handle, const char* className);
int32_t GetTeamNum(uint32_t handle);
void SetPerceivedTeam(uint32_t handle, int32_t team);
float GetHealth(uint32_t handle);
// The first object whose label is the text exactly; 0 when none.
uint32_t GetHandle(const char* label);
// The craft-control record's request: the hop-out (the pilot steps out, the craft stays abandoned);
// nothing for anything but a craft.
void FlagCraftControl(uint32_t handle);
// The object leaves the world (its entity is torn down).
void RemoveObject(uint32_t handle);

// ---- distances and searches (ground plane) ----------------------------------------------------
float GetDistance(uint32_t& a, uint32_t& b);
bool IsWithin(uint32_t& a, uint32_t& b, float d);
uint32_t GetNearestObject(uint32_t handle);
uint32_t GetNearestVehicle(uint32_t handle);
// The nearest other live object of a kind that stands still (class kinds 2, 5, 7 and 10).
uint32_t GetNearestBuilding(uint32_t handle);
// Among the objects the object grid holds in the square of half side 450 around the object: the
// nearest live craft or person of a team other than 0 whose team and perceived team are both
// not allied with the object's team; 0 when none.
uint32_t GetNearestEnemy(uint32_t handle);
int32_t CountUnitsNearObject(uint32_t handle, float distance, int32_t team, const char* className);

// ---- objectives ---------------------------------------------------------------------------------
// colour: a palette index (Mission_Services().colour gives the display colours).
void AddObjective(const char* name, int32_t colour, float seconds);
void ClearObjectives();
void SetObjectiveOn(uint32_t handle);
void SetObjectiveOff(uint32_t handle);
// The sprite named by the text (0 when none) becomes the object's objective name.
void SetObjectiveName(uint32_t handle, const char* text);

// Two functions that do nothing.
bool ScriptStub_FalseA();

// ---- paths and unit orders: the last argument is the order's priority ---------------------------
// Sets the kind word of a labelled path (2: units run it as a loop); the path, or null.
AiPath* SetPathType(const char* label, int32_t kind);
void Stop(uint32_t handle, int32_t priority);
void Goto(uint32_t handle, const char* path, int32_t priority);
void GotoObject(uint32_t handle, uint32_t target, int32_t priority);
void Attack(uint32_t handle, uint32_t target, int32_t priority);
void Follow(uint32_t handle, uint32_t target, int32_t priority);
void Pickup(uint32_t handle, uint32_t target, int32_t priority);
// A null path: a two-point path from the unit to itself. A construction rig first takes the
// path's last point, on the ground, as its build placement, facing the way it faces.
void Dropoff(uint32_t handle, const char* path, int32_t priority);
void Defend(uint32_t handle, int32_t priority);
void DefendObject(uint32_t handle, uint32_t target, int32_t priority);
// Nothing happens for an unknown class.
void BuildAt(uint32_t handle, const char* className, int32_t priority);
void GetIn(uint32_t handle, uint32_t target, int32_t priority);
void Mine(uint32_t handle, const char* path, int32_t priority);
void Patrol(uint32_t handle, const char* path, int32_t priority);
void Retreat(uint32_t handle, const char* path, int32_t priority);
void RetreatToObject(uint32_t handle, uint32_t target, int32_t priority);
// 1 lets the unit pick its own targets, 0 keeps it to its orders.
void SetIndependence(uint32_t handle, int32_t level);

// ---- building: the new object's handle, 0 for an unknown class or a missing reference -----------
// At the path's first point, at terrain height.
uint32_t BuildObject(const char* className, int32_t team, const char* path);
// At the reference's position; craft and buildings are moved along its front by the placement
// distance the reference took from its class.
uint32_t BuildObjectAtObject(const char* className, int32_t team, uint32_t reference);
// At the record's first point, at terrain height.
uint32_t BuildObjectAtPathRecord(const char* className, int32_t team, AiPath* path);

// ---- more queries -------------------------------------------------------------------------------
// The command being carried out (0 none).
int32_t GetCurrentCommand(uint32_t handle);
// The user's craft, 0 when none (the handle is kept while the user stays the same object);
// its target, and setting it.
uint32_t GetPlayerHandle();
uint32_t GetUserTarget();
void SetUserTarget(uint32_t handle);
// True when the information panel shows an object of the class (the whole 8-byte name).
bool IsInfo(const char* className);
// Distance to a path point, the index clamped to the path; 1e30 when either is missing.
float GetDistanceToPath(uint32_t& handle, const char* path, int32_t index);
float GetDistanceToPathRecord(uint32_t& handle, const AiPath* path, int32_t index);
// The nearest live craft to a path point (index clamped); 0 when none.
uint32_t GetNearestVehicleToPath(const char* path, int32_t index);
// Moves the object to the path's first point at terrain height.
void TeleportToPath(uint32_t handle, const char* path);

// ---- weapons and damage -------------------------------------------------------------------------
// Which weapon groups the object fires.
void SetWeaponMask(uint32_t handle, uint32_t mask);
// Selects the slots by the weapon mask, fires the selected and ready ones once, then targets.
void FireAt(uint32_t handle, uint32_t target);
// Damage of the amount from no player (an impact-free kind with bit 0 set).
void Damage(uint32_t handle, float amount);
// True when a tug carries an object; the tug carrying this object (0 when none).
bool HasCargo(uint32_t handle);
uint32_t GetTug(uint32_t handle);
