#include "missions/campaign1/misn01mission.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ai/aipath.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "Objkr/entitysvc.h"
#include "fun3d/gameobject.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "missions/scriptevents.h"

namespace {

constexpr const char* kPathLabels[4] = {"path_1", "path_2", "path_3", "path_5"};
enum { kPath1, kPath2, kPath3, kPath5 };

constexpr float kStartRadius = 40.0f;
constexpr float kObjectiveSeconds = 8.0f;

int32_t Voice(const char* name) { return ScriptEvents_PlayVoice(name); }

void Post(const char* name, MissionColour colour) {
    AddObjective(name, Mission_Services().colour(colour), kObjectiveSeconds);
}

float GroundDistance(const Vector& p, const Vector2D& q) { return std::hypot(p.x - q.x, p.z - q.z); }

}  // namespace

Misn01Mission::Misn01Mission() {
    UseArrays(flags, floats, handles, paths, ints);
    Reset();
}

const FactoryReg* Misn01Mission::GetFactory() const { return Factory_Find("Misn01Mission"); }

// A mission file starts the course from nothing: no warning due, the narrow radius.
void Misn01Mission::Setup() {
    warningTime = 0.0f;
    courseRadius = kStartRadius;
    warningCount = 0;
}

void Misn01Mission::Begin() {
    wingman = GetHandle("avfigh0_wingman");
    turret1 = GetHandle("svturr0_turrettank");
    turret2 = GetHandle("svturr1_turrettank");
    for (int k = 0; k < 4; ++k) paths[k] = AiPath_Find(kPathLabels[k]);
    openingVoice = Voice("misn0101.wav");
    flags[kStarted] = true;
    warningTime = now_ + 30.0f;
    ClearObjectives();
    Post("misn0101.otf", MissionColour::White);
    Post("misn0103.otf", MissionColour::White);
    warningCount = 0;
}

void Misn01Mission::CourseStart() {
    if (now_ > warningTime) {
        // The reminder shows the objective as still to do: white, as it first came (green is
        // for a done one).
        warningTime = now_ + 20.0f;
        ClearObjectives();
        Post("misn0101.otf", MissionColour::White);
        ++warningCount;
    }
    const AiPath* first = paths[kPath1];
    if (!first || first->PointCount() == 0 || GroundDistance(position_, first->points[0]) >= courseRadius) return;
    if (GetPlayerHandle() == wingman || flags[kStartedInOtherCraft]) {
        ClearObjectives();
        Post("misn0101.otf", MissionColour::Green);
        Post("misn0103.otf", MissionColour::White);
    } else {
        flags[kStartedInOtherCraft] = true;
        Seam_Audio().audioMessageStop(openingVoice);
        Voice("misn0122.wav");
    }
    // The thresholds go as they are: counting up, the timer is green and then red.
    ScriptEvents_StartTimerUp(0, 300, 240);
    warningTime = 0.0f;
    warningCount = 0;
    flags[kCourseStarted] = true;
    pointIndex = 0;
}

bool Misn01Mission::FlyPath(AiPath* path, const char* warningVoice, bool lossCheck) {
    // A map without the path has no course to fly there.
    if (!path || path->PointCount() == 0) return true;
    const int32_t last = path->PointCount() - 1;
    if (pointIndex < 0 || pointIndex > last) pointIndex = 0;
    const float toCurrent = GroundDistance(position_, path->points[static_cast<size_t>(pointIndex)]);
    if (toCurrent > courseRadius && now_ > warningTime) {
        Voice(warningVoice);
        // As written: with both turrets already down a course warning fails the mission.
        if (lossCheck && !IsAlive(turret1) && !IsAlive(turret2) && !flags[kLost]) {
            flags[kLost] = true;
            FailMission(now_ + 5.0f, "misn01l1.des");
        }
        ++warningCount;
        warningTime = now_ + 15.0f;
    }
    if (pointIndex < last &&
        GroundDistance(position_, path->points[static_cast<size_t>(pointIndex) + 1]) < toCurrent)
        ++pointIndex;
    return pointIndex >= last;
}

void Misn01Mission::Targets() {
    if (flags[kCourseDone] && !flags[kTimerHidden] && IsAlive(turret1)) {
        GameObject* user = GameObject::FromHandle(GetPlayerHandle());
        GameObject* target = GameObject::FromHandle(turret1);
        if (user && target) {
            const Vector a = user->GetPosition(), b = target->GetPosition();
            const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
            if (dx * dx + dy * dy + dz * dz < 10000.0f) {
                ScriptEvents_HideTimer();
                Voice("misn0111.wav");
                flags[kTimerHidden] = true;
            }
        }
    }
    if (!flags[kSecondMarked] && !IsAlive(turret1) && IsAlive(turret2)) {
        SetObjectiveOn(turret2);
        SetObjectiveName(turret2, "Combat Training 2");
        Voice("misn0113.wav");
        flags[kSecondMarked] = true;
    }
    if (!flags[kWon] && !IsAlive(turret1) && !IsAlive(turret2)) {
        Voice("misn0121.wav");
        flags[kWon] = true;
        SucceedMission(now_ + 10.0f, "misn01w1.des");
    }
}

void Misn01Mission::TooManyWarnings() {
    if (warningCount < 5 || flags[kLost]) return;
    warningTime = kScriptNotArmed;
    ClearObjectives();
    Post("misn0102.otf", MissionColour::Red);
    Voice("misn0123.wav");
    FailMission(now_ + 10.0f, "misn01l1.des");
    warningCount = 0;
}

bool Misn01Mission::CoursePoint(int* path, int* index) const {
    *path = 0;
    *index = 0;
    if (!flags[kCourseStarted]) return true;
    if (flags[kPath5Reached]) {
        *path = kPath5;
        *index = pointIndex;
        return !flags[kCourseDone];
    }
    *path = !flags[kPath1Done] ? kPath1 : !flags[kPath2Done] ? kPath2 : !flags[kPath3Done] ? kPath3 : kPath5;
    if (*path != kPath5) *index = pointIndex;
    return true;
}

void Misn01Mission::MarkNextPoint() {
    if (!cornersFound_) {
        // The navs are named after their path's number and the point's index ("course1_4").
        cornersFound_ = true;
        for (int k = 0; k < 4; ++k) {
            if (!paths[k]) continue;
            for (int i = 0; i < paths[k]->PointCount(); ++i) {
                const std::string label = std::string("course") + (kPathLabels[k] + 5) + "_" + std::to_string(i);
                if (const uint32_t nav = GetHandle(label.c_str())) corners_.push_back(Corner{k, i, nav});
            }
        }
        // A loaded game may carry a mark saved with it: only the one chosen below stays.
        for (const Corner& c : corners_)
            if (const GameObject* nav = GameObject::FromHandle(c.nav); nav && nav->isObjective) SetObjectiveOff(c.nav);
    }
    const int count = static_cast<int>(corners_.size());
    int wanted = -1;
    int path = 0, index = 0;
    if (CoursePoint(&path, &index)) {
        // The first corner at or after the point the script measures against, or a later one
        // already marked.
        int first = 0;
        while (first < count && (corners_[first].path < path || (corners_[first].path == path && corners_[first].index < index)))
            ++first;
        wanted = std::max(marked_, first);
        if (wanted >= count) {
            wanted = -1;
        } else if (wanted + 1 < count) {
            // Come within half the course radius of the marked corner: the mark goes on to the next.
            const Corner& c = corners_[wanted];
            if (GroundDistance(position_, paths[c.path]->points[static_cast<size_t>(c.index)]) < 0.5f * courseRadius) ++wanted;
        }
    }
    if (wanted == marked_) return;
    if (marked_ >= 0) SetObjectiveOff(corners_[marked_].nav);
    marked_ = wanted;
    if (wanted < 0) return;
    SetObjectiveOn(corners_[wanted].nav);
    SetObjectiveName(corners_[wanted].nav, wanted == 0 ? "Course Start" : "Course");
}

void Misn01Mission::Step() {
    now_ = Clock_GetTime();
    GameObject* user = GameObject::FromHandle(GetPlayerHandle());
    if (user) position_ = user->GetPosition();
    // A craft the turrets destroy leaves its pilot on foot, as slow as a walk: say so once, or the
    // player sees only the cockpit gone and the craft crawling.
    if (user && user->entity && !Entity_IsCraft(user->entity->type) && flags[kStarted] && !flags[kOnFootTold]) {
        flags[kOnFootTold] = true;
        Post("misn0105.otf", MissionColour::Red);
    }

    if (!flags[kStarted]) Begin();
    if (!flags[kCourseStarted]) CourseStart();

    // One path at a time. Once the start of "path_5" is reached it is the one flown, and the
    // paths before it are skipped for good: they neither warn nor advance any more.
    if (flags[kPath5Reached]) {
        if (!flags[kCourseDone] && FlyPath(paths[kPath5], "misn0108.wav", false)) {
            ScriptEvents_StopTimer();
            flags[kCourseDone] = true;
            SetObjectiveOn(turret1);
            SetObjectiveName(turret1, "Combat Training");
            Voice("misn0109.wav");
            // The voice is not all a player hears or reads: the screen says the course is over,
            // why the timer stands still and that the turrets now shoot back.
            ClearObjectives();
            Post("misn0101.otf", MissionColour::Green);
            Post("misn0104.otf", MissionColour::White);
        }
    } else if (flags[kCourseStarted] && !flags[kPath1Done] && GetPlayerHandle() == wingman) {
        if (FlyPath(paths[kPath1], "misn0103.wav", true)) {
            flags[kPath1Done] = true;
            pointIndex = 0;
        }
    } else if (flags[kPath1Done] && !flags[kPath2Done]) {
        if (FlyPath(paths[kPath2], "misn0103.wav", true)) {
            flags[kPath2Done] = true;
            Voice("misn0104.wav");
            pointIndex = 0;
        }
    } else if (flags[kPath2Done] && !flags[kPath3Done]) {
        if (FlyPath(paths[kPath3], "misn0103.wav", true)) {
            flags[kPath3Done] = true;
            speechTime = now_ + 8.0f;
        }
    }

    if (flags[kPath3Done] && !flags[kSpeechGiven] && now_ > speechTime) {
        warningTime = now_ + 45.0f;
        Voice("misn0105.wav");
        courseRadius *= 1.5f;
        Voice("misn0107.wav");
        flags[kSpeechGiven] = true;
    }

    // Whatever the other flags say: going straight there skips the rest of the course.
    if (!flags[kPath5Reached] && paths[kPath5] && paths[kPath5]->PointCount() > 0 &&
        GroundDistance(position_, paths[kPath5]->points[0]) < courseRadius) {
        warningCount = 0;
        warningTime = 0.0f;
        pointIndex = 0;
        flags[kPath5Reached] = true;
        if (GetPlayerHandle() != wingman) Voice("misn0122.wav");
    }

    MarkNextPoint();
    Targets();
    TooManyWarnings();
}

void Missions_InstallMisn01() {
    Registration_SetCreate("Misn01Mission", []() -> sObject* { return new Misn01Mission; });
}
