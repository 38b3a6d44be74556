// The script camera: cut scenes. A script takes the camera from the player (CameraReady), calls
// one camera function once per frame with the same arguments (fly along a labelled path, or hold
// at an offset from an object looking at a target), lets the player skip the scene with the
// space bar (CameraCancelled) and gives the camera back (CameraFinish).
//
// One motion runs at a time: the module remembers the routine and the path in progress and its
// position on the path; calling another routine or another path starts again from that path's
// first point. The camera stack, the frozen view and the view's matrix belong to the cockpit
// interface and are reached through Mission_Services().
//
// Script distances are integers in centimetres and speeds centimetres per second.
//
// The script events hear "camera on" when the first level of the stack is saved and "camera off"
// when the last is restored (or when an abandoned scene is finished): one scene, however deep,
// and the instructional fly-over, which saves and restores without CameraReady, is heard too.
#pragma once
#include <cstdint>

#include "core/mathlib.h"

class AiPath;
struct Entity;

// ---- the calls scripts make --------------------------------------------------------------------
// Takes the camera: the call count 0, ready, not abandoned, the space bar cancels from 1.5 s on;
// the player's camera saved, the view frozen, user control off. Always true.
bool CameraReady();
// Flies along the labelled path at the height over the ground, looking ahead along the path.
// True once the path is completed (a missing path counts as completed), or when abandoned.
bool CameraPath(const char* path, int32_t height, int32_t speed);
// The same, looking at the target object; nothing moves while the target is missing.
bool CameraPathObject(const char* path, int32_t height, int32_t speed, uint32_t target);
// Holds the camera at the offset (x, y, z) in the object's own frame, looking at the target.
// False; true when abandoned or either object is missing (the camera then stays where it was).
bool CameraObject(uint32_t object, int32_t x, int32_t y, int32_t z, uint32_t target);
// True when abandoned or when the last path routine reported done (reading clears it).
bool CameraPathDone();
// The space bar: true once per press after the cancel time (then re-armed for 1.5 s); a press
// before it is discarded. False when no scene runs; true when abandoned.
bool CameraCancelled();
// Gives the camera back (every level still saved), user control on, the scene's state cleared.
// Always true. An abandoned scene restores nothing: the load emptied the stack.
bool CameraFinish();

// ---- the routines ------------------------------------------------------------------------------
// Saves the player's camera (a full stack is fatal) and freezes the view for the scene.
void ScriptCamera_Push();
// Gives the saved camera back (nothing saved: a warning) and forgets the motion in progress.
void fsm_pop_camera();
// Path following (height in cm over the ground, at least 50; speed in cm/s). A null path, or
// one with no segment of any length, is a finished one: done is set and nothing moves.
void CameraPath_Run(AiPath* path, int32_t height, int32_t speed);
// The same looking at the entity; a null entity moves nothing that frame.
void CameraPath_RunLookAt(AiPath* path, int32_t height, int32_t speed, const Entity* target);

// The camera at the point, looking at the entity's position; a null entity moves nothing.
void CameraPlace_LookAtEntity(const Entity* entity, const DVector& point);
// The camera at the point, looking at the path's point `index` at its terrain height plus the
// height (cm); a null path or an index outside it moves nothing.
void CameraPlace_LookAtPathPoint(int32_t height, const AiPath* path, const DVector& point, int32_t index);
// The camera at the offset (x, y, z, cm) in the object's own frame, looking at the target's
// position; a null object or target moves nothing.
void CameraOffset_LookAtEntity(const Entity* object, int32_t x, int32_t y, int32_t z, const Entity* target);

// ---- the state (tests) -------------------------------------------------------------------------
struct ScriptCameraState {
    int32_t done;
    AiPath* path;      // the path in progress, null for none
    int32_t routine;   // the routine in progress: 0 none, 1 CameraPath_Run, 2 CameraPath_RunLookAt
    int32_t segment;
    double fraction;
    double pointX, pointZ;  // the path point at the fraction
    double dirX, dirZ;      // the segment, unnormalised
    double inverseLength;
    double smoothX, smoothZ;  // where the camera is, trailing the path point
};
const ScriptCameraState& ScriptCamera_State();
// Everything back to idle (tests and a new mission).
void ScriptCamera_Reset();
