// The first campaign map: a flight course, then target practice. The user flies four labelled
// paths point by point while the mission timer counts up; straying from the course draws radio
// warnings and five of them lose. At the end of the course two enemy turrets are marked, and
// destroying both wins. The script builds nothing and chooses no plan: the map holds it all.
#pragma once
#include <cstdint>
#include <vector>

#include "core/mathlib.h"
#include "missions/scriptmission.h"

class Misn01Mission : public ScriptMission {
public:
    Misn01Mission();
    const FactoryReg* GetFactory() const override;

    // "b_array".
    enum Flag : int {
        kStarted = 0,
        kStartedInOtherCraft = 1,  // the course start was reached in a craft other than the fighter
        kOnFootTold = 2,           // the screen said that the user is out of his craft, on foot
        kCourseDone = 5,           // all four paths flown, the first turret marked
        kSecondMarked = 6,
        kCourseStarted = 7,  // the timer runs
        kPath1Done = 8,
        kPath2Done = 9,
        kPath5Reached = 10,
        kSpeechGiven = 11,  // after "path_3": the course radius widened
        kTimerHidden = 12,  // the user came within 100 m of the first turret
        kWon = 13,
        kPath3Done = 14,
        kLost = 15,  // a course warning came with both turrets already down
        kFlagCount = 16
    };
    bool flags[kFlagCount] = {};
    // "f_array": the next warning (absolute seconds), the course radius (m), the speech's time.
    float floats[3] = {};
    float& warningTime = floats[0];
    float& courseRadius = floats[1];
    float& speechTime = floats[2];
    // "h_array": the fighter the course is flown in and the two turrets.
    uint32_t handles[3] = {};
    uint32_t& wingman = handles[0];
    uint32_t& turret1 = handles[1];
    uint32_t& turret2 = handles[2];
    // "p_array": "path_1", "path_2", "path_3" and "path_5".
    AiPath* paths[4] = {};
    // "i_array": the opening message's voice id, the warning count, the point being flown to.
    int32_t ints[3] = {};
    int32_t& openingVoice = ints[0];
    int32_t& warningCount = ints[1];
    int32_t& pointIndex = ints[2];

protected:
    void Setup() override;
    void Step() override;

private:
    void Begin();
    void CourseStart();
    // One step along the path: a warning when off the course, the next point when nearer to it;
    // true once its last point is reached.
    bool FlyPath(AiPath* path, const char* warningVoice, bool lossCheck);
    void Targets();
    void TooManyWarnings();
    // The path and point the script now measures the user against; false once the course is flown.
    bool CoursePoint(int* path, int* index) const;
    // The nav at the corner to fly to next carries the objective mark: the first corner at or after
    // the script's point, or the one after it once the user has come close to it.
    void MarkNextPoint();

    float now_ = 0.0f;
    // The user craft's ground position, kept from the last step it had a craft.
    Vector position_{};
    // The course's corners in order, each a path's point with a nav ("course1_4": path_1's point
    // 4), found in the first step; the one whose nav is marked (-1: none). Not saved: a loaded
    // game finds them again and marks the corner ahead of the script's point.
    struct Corner {
        int path, index;
        uint32_t nav;
    };
    std::vector<Corner> corners_;
    bool cornersFound_ = false;
    int marked_ = -1;
};

// Registers the script's create function; start-up.
void Missions_InstallMisn01();
