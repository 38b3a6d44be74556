// Playing a campaign map along a short walk while the test looks at its script: the script as
// its class, the orders its units hold, objects placed by hand and the times the log gives.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Terrain/terrheight.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "missions/scriptmission.h"
#include "startup/startup.h"
#include "automation/walkthrough.h"

template <class Script>
Script* CurrentScript() {
    return dynamic_cast<Script*>(AiMission::GetCurrent());
}

// A script straight after its mission file: no flag set and no deadline armed. (Its handles,
// numbers and paths differ by map: each test reads its own.)
template <class Script>
void ExpectNoFlagOrDeadline(const Script& s) {
    for (bool flag : s.b) EXPECT_FALSE(flag);
    for (float t : s.f) EXPECT_EQ(t, kScriptNotArmed);
}

// limit: game seconds played after the last step (an ended mission's end state comes some
// seconds after the script ends it).
inline WalkResult PlayWalk(const std::string& map, const std::string& text, const std::function<void(int)>& before = {},
                           bool save = false, double limit = 0.0, const std::function<void()>& everyFrame = {}) {
    WalkOptions options;
    options.map = map;
    options.walk = text;
    options.limit = limit;
    options.save = save;
    options.install = Startup_InstallAll;
    options.beforeStep = before;
    options.everyFrame = everyFrame;
    return Walk_Run(options);
}

inline std::string WalkLog(const WalkResult& r) {
    std::string text;
    for (const std::string& line : r.log) text += line + "\n";
    return text;
}

// The game time of the first log line that holds the text after its frame and time; -1 when none.
inline double LogTime(const WalkResult& r, const std::string& what) {
    for (const std::string& line : r.log) {
        std::istringstream in(line);
        long frame = 0;
        double time = 0.0;
        if (!(in >> frame >> time)) continue;
        std::string rest;
        std::getline(in, rest);
        if (rest.find(what) != std::string::npos) return time;
    }
    return -1.0;
}

inline int LogCount(const WalkResult& r, const std::string& what) {
    int n = 0;
    for (const std::string& line : r.log)
        if (line.find(what) != std::string::npos) ++n;
    return n;
}

// The object's order, pending or being carried out: its command code and its target or path.
inline bool HasOrder(uint32_t handle, int32_t code, uint32_t target, const char* path = nullptr) {
    GameObject* o = GameObject::FromHandle(handle);
    if (!o) return false;
    for (const AiCmdInfo* c : {&o->nextCmd, &o->curCmd}) {
        if (c->what != code) continue;
        if (target && c->who != target) continue;
        if (path && (!c->where || c->where->label != path)) continue;
        return true;
    }
    return false;
}

inline std::string ClassOf(uint32_t handle) {
    GameObject* o = GameObject::FromHandle(handle);
    char name[kClassNameSize + 1] = {};
    if (o && o->objClass) o->objClass->GetDefName(name);
    return name;
}

inline double GroundDistance(uint32_t handle, double x, double z) {
    GameObject* o = GameObject::FromHandle(handle);
    if (!o) return 1e30;
    const DVector& p = o->entity->local.posit;
    return std::hypot(p.x - x, p.z - z);
}

// The unit holds no order other than a stop (a stop is done as soon as it is taken).
inline bool HoldsStill(uint32_t handle) {
    GameObject* o = GameObject::FromHandle(handle);
    if (!o) return false;
    for (const AiCmdInfo* c : {&o->nextCmd, &o->curCmd})
        if (c->what != 0 && c->what != 2) return false;
    return true;
}

// Every live object of the class.
inline std::vector<uint32_t> LiveOf(const char* cls) {
    std::vector<uint32_t> out;
    for (GameObject* o : GameObject_List())
        if (GameObject::FromHandle(o->GetObjHandle()) && ClassOf(o->GetObjHandle()) == cls) out.push_back(o->GetObjHandle());
    return out;
}

// The object put on the ground at (x, z), still.
inline void PlaceAt(uint32_t handle, double x, double z) {
    GameObject* o = GameObject::FromHandle(handle);
    if (!o) return;
    Matrix m = o->entity->local;
    m.posit = DVector{x, Terrain_GetHeight(static_cast<float>(x), static_cast<float>(z)), z};
    o->SetMatrix(m);
    o->SetVelocity(Vector{0.0f, 0.0f, 0.0f});
}

inline void PlaceBeside(uint32_t handle, uint32_t other, double dx, double dz) {
    GameObject* o = GameObject::FromHandle(other);
    if (o) PlaceAt(handle, o->entity->local.posit.x + dx, o->entity->local.posit.z + dz);
}

// The game time of the result line (the log's last) when it starts with the text ("won
// misn07w1.des"), or, without a text, whatever it names; -1 otherwise.
inline double EndTime(const WalkResult& r, const char* line = nullptr) {
    double t = -1.0;
    if (r.log.empty()) return t;
    const std::string& last = r.log.back();
    if (!line) {
        std::sscanf(last.c_str(), "%*s %*s %lf", &t);
    } else if (last.rfind(line, 0) == 0) {
        std::sscanf(last.c_str() + std::strlen(line), "%lf", &t);
    }
    return t;
}

// A labelled path's point; the origin when the path or the point is missing.
inline Vector2D PathPoint(const char* label, int index = 0) {
    AiPath* path = AiPath_Find(label);
    if (!path || index >= path->PointCount()) return Vector2D{};
    return path->points[size_t(index)];
}

// How far the object stands from a labelled path's point; far away when either is missing.
inline double PathDistance(uint32_t handle, const char* label, int index = 0) {
    AiPath* path = AiPath_Find(label);
    if (!path || path->PointCount() <= index) return 1e30;
    return GroundDistance(handle, path->points[size_t(index)].x, path->points[size_t(index)].z);
}

// A queued voice by its id has ended (or was stopped, missing or never played).
inline bool VoiceDone(uint32_t id) { return Seam_Audio().audioMessageIsDone(static_cast<int32_t>(id)); }

// A walkthrough of the content folder, whole.
inline std::string WalkFile(const char* name) {
    std::ifstream in(std::string(GV_CONTENT_DIR "/walkthroughs/") + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
