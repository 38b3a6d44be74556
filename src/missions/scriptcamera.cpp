/*
 * Runs the script camera for cut scenes. The calls scripts make each frame check the scene's
 * shared ScriptState (abandoned flag, call count, cancel time) and then hand the motion to the
 * routines. The routines keep one motion in g_camera: a flight walks the path's segments by a
 * fraction, moves a path point along them, and has the eye trail that point by smoothing. The view
 * matrix is set through Mission_Services(). CameraReady pushes the camera and turns user control
 * off, and CameraFinish pops every saved level and turns control back on. Push and pop report
 * camera on and off only at the outermost stack level.
 */
#include "missions/scriptcamera.h"

#include <algorithm>
#include <cmath>

#include "Objkr/entity.h"
#include "Terrain/terrheight.h"
#include "ai/aipath.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/inputsinks.h"
#include "core/mathlib.h"
#include "fun3d/gameobject.h"
#include "missions/scriptevents.h"
#include "missions/scriptstate.h"
#include "missions/services.h"
#include "platform/statereset.h"

namespace {

// Which path routine owns g_camera; FollowPath restarts the path whenever the routine asked for
// differs from the one stored.
constexpr int32_t kRoutineNone = 0;
constexpr int32_t kRoutineRun = 1;
constexpr int32_t kRoutineRunLookAt = 2;

constexpr float kCancelDelay = 1.5f;   // seconds before the space bar may skip a scene (again)
constexpr double kSmoothing = 0.3;     // of the way to the path point, each frame
constexpr double kMinHeight = 0.5;     // metres over the ground
constexpr double kCentimetres = 0.01;  // script units to metres
constexpr uint16_t kSpace = 32;
constexpr int kCameraStackLevels = 8;

ScriptCameraState g_camera{};

// Any t outside 0..1 jumps straight to b. With kSmoothing at 0.3 the smoothed point closes 30% of
// its gap each frame: from 0 toward 10 it goes to 3, then 5.1.
double Lerp(double a, double b, double t) { return t < 0.0 || t > 1.0 ? b : a + t * (b - a); }

bool SegmentHasLength(const AiPath* path, int32_t i) {
    const Vector2D& a = path->points[i];
    const Vector2D& b = path->points[i + 1];
    return a.x != b.x || a.z != b.z;
}

// The first segment from i on that has a length: two equal points would make the inverse length
// infinite. -1 when none is left.
int32_t SegmentFrom(const AiPath* path, int32_t i) {
    for (; i + 1 < path->PointCount(); ++i)
        if (SegmentHasLength(path, i)) return i;
    return -1;
}

// Makes segment i current, with the point the given fraction of the way along it. dir holds the
// whole segment vector, so adding dir times a step moves the point that share of the segment.
// Callers pass only segments that SegmentFrom found to have a length, so the inverse length is
// finite.
void SetUpSegment(int32_t i, double fraction) {
    const Vector2D& a = g_camera.path->points[i];
    const Vector2D& b = g_camera.path->points[i + 1];
    g_camera.segment = i;
    g_camera.fraction = fraction;
    g_camera.dirX = double(b.x) - a.x;
    g_camera.dirZ = double(b.z) - a.z;
    g_camera.pointX = a.x + fraction * g_camera.dirX;
    g_camera.pointZ = a.z + fraction * g_camera.dirZ;
    g_camera.inverseLength = 1.0 / std::sqrt(g_camera.dirX * g_camera.dirX + g_camera.dirZ * g_camera.dirZ);
}

// Clearing routine and path makes the next path call start from its first segment; done is raised
// for CameraPathDone to read once.
void Finished() {
    g_camera.path = nullptr;
    g_camera.routine = kRoutineNone;
    g_camera.done = 1;
}

DVector GroundPoint(double x, double z, double height) {
    return DVector{x, double(Terrain_GetHeight(x, z)) + height, z};
}

void LookFrom(const DVector& eye, double x, double y, double z) {
    const Vector direction{float(x - eye.x), float(y - eye.y), float(z - eye.z)};
    Mission_Services().cameraSetMatrix(Matrix_FromPositionDirection(eye, direction));
}

// Both path routines: the path point moves along the path at the speed, the camera trails it.
void FollowPath(int32_t routine, AiPath* path, int32_t height, int32_t speed, const Entity* target) {
    if (!path) {
        Finished();
        return;
    }
    // A new routine or path starts at the first segment with length. The smoothed eye starts on
    // the path point, so it does not glide in from the previous scene's position.
    if (g_camera.routine != routine || g_camera.path != path) {
        const int32_t first = SegmentFrom(path, 0);
        if (first < 0) {
            Finished();
            return;
        }
        g_camera.path = path;
        SetUpSegment(first, 0.0);
        g_camera.smoothX = g_camera.pointX;
        g_camera.smoothZ = g_camera.pointZ;
    }
    // Worked numbers: speed 500 and height 20 give 5 m/s and 0.5 m, because 0.2 m is raised to
    // kMinHeight. With a 0.02 s time step on a 10 m segment, step is 0.02 × 0.1 × 5 = 0.01 of the
    // segment.
    const double metresPerSecond = speed * kCentimetres;
    const double metres = std::max(height * kCentimetres, kMinHeight);
    const double step = double(Clock_GetTimeStep()) * g_camera.inverseLength * metresPerSecond;
    // The fraction passes 1 at the end of one frame and is only checked here on the next call, so
    // done comes a frame later. The overshoot carries into the next segment: 1.03 starts it at
    // 0.03.
    if (g_camera.fraction > 1.0) {
        const int32_t next = SegmentFrom(path, g_camera.segment + 1);
        if (next < 0) {
            Finished();
            return;
        }
        SetUpSegment(next, g_camera.fraction - 1.0);
    }
    g_camera.done = 0;
    g_camera.routine = routine;
    g_camera.path = path;

    // The eye is placed before the smoothing and stepping below, so this frame shows last frame's
    // trailing position. CameraPath_Run looks at the end of the current segment at the same height
    // over the ground; CameraPath_RunLookAt looks at the target.
    const DVector eye = GroundPoint(g_camera.smoothX, g_camera.smoothZ, metres);
    if (routine == kRoutineRun) {
        const Vector2D& ahead = path->points[g_camera.segment + 1];
        LookFrom(eye, ahead.x, Terrain_GetHeight(ahead.x, ahead.z) + metres, ahead.z);
    } else {
        const DVector& at = target->local.posit;
        LookFrom(eye, at.x, at.y, at.z);
    }

    g_camera.smoothX = Lerp(g_camera.smoothX, g_camera.pointX, kSmoothing);
    g_camera.smoothZ = Lerp(g_camera.smoothZ, g_camera.pointZ, kSmoothing);
    g_camera.fraction += step;
    g_camera.pointX += g_camera.dirX * step;
    g_camera.pointZ += g_camera.dirZ * step;
}

bool Abandoned() { return Script_State().cameraAbandoned != 0; }

// A camera call of the scene: counted unless the scene was abandoned.
bool Counted() {
    // An abandoned scene neither counts the call nor moves the camera, and the callers then answer
    // true so the script moves on.
    if (Abandoned()) return false;
    ++Script_State().cameraCallCount;
    return true;
}

const Entity* LiveEntity(uint32_t handle) {
    GameObject* object = GameObject::FromHandle(handle);
    return object ? object->entity : nullptr;
}

}  // namespace

// The player notices the camera going when the first level is saved and coming back when the
// last one is restored: a scene that pushes twice is still one scene.
void ScriptCamera_Push() {
    // first is read before saving, so only the save onto an empty stack reports camera on.
    MissionServices& services = Mission_Services();
    const bool first = !services.cameraHasSaved();
    if (!services.cameraSave()) Error_Fatal("Fsm error: Camera Stack Underfow");
    // Forgetting the motion makes a path call after the push start from the path's beginning.
    g_camera.done = 0;
    g_camera.path = nullptr;
    services.cameraTake();
    if (first) ScriptEvents_Camera(true);
}

void fsm_pop_camera() {
    MissionServices& services = Mission_Services();
    const bool restored = services.cameraRestore() != 0;
    if (!restored) Error_Warning("Fsm error: Camera Stack 0verfow");
    g_camera.done = 0;
    g_camera.path = nullptr;
    // Camera off is reported only when a restore worked and left the stack empty, so a pop on an
    // empty stack reports nothing.
    if (restored && !services.cameraHasSaved()) ScriptEvents_Camera(false);
}

void CameraPath_Run(AiPath* path, int32_t height, int32_t speed) {
    FollowPath(kRoutineRun, path, height, speed, nullptr);
}

void CameraPath_RunLookAt(AiPath* path, int32_t height, int32_t speed, const Entity* target) {
    // A missing target holds the camera (a missing path still finishes).
    if (!target && path) return;
    FollowPath(kRoutineRunLookAt, path, height, speed, target);
}

void CameraPlace_LookAtEntity(const Entity* entity, const DVector& point) {
    if (!entity) return;
    LookFrom(point, entity->local.posit.x, entity->local.posit.y, entity->local.posit.z);
}

void CameraPlace_LookAtPathPoint(int32_t height, const AiPath* path, const DVector& point, int32_t index) {
    if (!path || index < 0 || index >= path->PointCount()) return;
    const Vector2D& at = path->points[index];
    LookFrom(point, at.x, Terrain_GetHeight(at.x, at.z) + height * kCentimetres, at.z);
}

void CameraOffset_LookAtEntity(const Entity* object, int32_t x, int32_t y, int32_t z, const Entity* target) {
    if (!object || !target) return;
    // The offset is centimetres in the object's own frame; it is turned into metres, then into a
    // world point by the object's local matrix, and that point becomes the eye.
    const Vector offset{float(x * kCentimetres), float(y * kCentimetres), float(z * kCentimetres)};
    CameraPlace_LookAtEntity(target, Matrix_TransformPoint(offset, object->local));
}

bool CameraReady() {
    ScriptState& s = Script_State();
    s.cameraCallCount = 0;
    s.cameraReady = 1;
    s.cameraAbandoned = 0;
    // The space bar is ignored for kCancelDelay after the scene starts, so a press meant for the
    // game does not skip it at once.
    s.cameraCancelTime = Clock_GetTime() + kCancelDelay;
    ScriptCamera_Push();
    Input_DisableUserControl();
    return true;
}

bool CameraPath(const char* path, int32_t height, int32_t speed) {
    if (!Counted()) return true;
    CameraPath_Run(AiPath_Find(path), height, speed);
    return CameraPathDone();
}

bool CameraPathObject(const char* path, int32_t height, int32_t speed, uint32_t target) {
    if (!Counted()) return true;
    CameraPath_RunLookAt(AiPath_Find(path), height, speed, LiveEntity(target));
    return CameraPathDone();
}

bool CameraObject(uint32_t object, int32_t x, int32_t y, int32_t z, uint32_t target) {
    if (!Counted()) return true;
    const Entity* from = LiveEntity(object);
    const Entity* at = LiveEntity(target);
    if (!from || !at) return true;
    CameraOffset_LookAtEntity(from, x, y, z, at);
    // False keeps the script calling every frame, which holds the camera in place.
    return false;
}

bool CameraPathDone() {
    if (Abandoned()) return true;
    const bool done = g_camera.done != 0;
    g_camera.done = 0;
    return done;
}

bool CameraCancelled() {
    ScriptState& s = Script_State();
    // The count is reset on every check, so Counted counts camera calls since the last cancel
    // check.
    s.cameraCallCount = 0;
    if (Abandoned()) return true;
    if (!s.cameraReady) return false;
    // Before the cancel time the key event is consumed, so an early press cannot cancel later.
    // After it, only the space bar's code counts, and a cancel re-arms the delay.
    if (Clock_GetTime() < s.cameraCancelTime) {
        InputKeyEvent = 0;
        return false;
    }
    if (InputKeyEvent != kSpace) return false;
    s.cameraCancelTime = Clock_GetTime() + kCancelDelay;
    InputKeyEvent = 0;
    return true;
}

bool CameraFinish() {
    ScriptState& s = Script_State();
    MissionServices& services = Mission_Services();
    if (!Abandoned()) {
        fsm_pop_camera();
        // The stack holds at most 8 levels: never more pops than that.
        for (int level = 1; level < kCameraStackLevels && services.cameraHasSaved(); ++level) {
            Debug_Trace("fsm_pop_camera called again\n");
            fsm_pop_camera();
        }
    } else {
        // The load took the camera back without a word: the scene ends here.
        ScriptEvents_Camera(false);
    }
    Input_EnableUserControl();
    s.cameraCallCount = 0;
    s.cameraReady = 0;
    s.cameraAbandoned = 0;
    return true;
}

const ScriptCameraState& ScriptCamera_State() { return g_camera; }

void ScriptCamera_Reset() { g_camera = ScriptCameraState{}; }
GV_STATE_RESET(State, ScriptCamera_Reset);
