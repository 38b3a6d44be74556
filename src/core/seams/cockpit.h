// What the floors below the cockpit call of it: the input layer, the HUD's switch, the screen
// tint, the timer, the objectives, the view a saved game keeps, the camera and the warning voice.
#pragma once
#include <cstdio>

#include "core/mathlib.h"
#include "platform/window.h"

class GameObject;

struct CockpitSeam {
    void (*mouseCapture)();
    void (*mouseRelease)();
    void (*mouseRequestReset)();  // the mouse re-reads its state (after a display-mode change)
    void (*inputClose)();
    bool (*hudSwitch)();        // the "render.cfg" "Debug" "HUD" switch alone
    void (*hudSetOn)(bool on);  // sets that switch
    // The screen tint: a fading colour wash (amount, decay rate per second, colour) and the
    // one-frame white flash (explosions near the camera, glare).
    void (*screenTintFlash)(float amount, float rate, int red, int green, int blue);
    void (*screenTintAddLevel)(float amount);
    // Building placement's ground marker for this frame: rect (min x, min z, max x, max z) in
    // the building's frame, colour 0 green, 1 yellow, 2 red.
    void (*groundMarkerSet)(const float rect[4], const Matrix& placement, int colour);
    // The mission timer's fields in the mission script state; false at the first failed field.
    bool (*missionTimerSave)(FILE* stream);
    bool (*missionTimerLoad)();
    // The scripts' mission timer: a countdown from seconds (the two colour thresholds warn and
    // alert), and the whole seconds it shows.
    void (*missionTimerStart)(int32_t seconds, int32_t warn, int32_t alert);
    int32_t (*missionTimerTime)();
    // The objectives panel: appends the text of the ".otf" file named (colour a palette index,
    // seconds to show it while the file is missing), hides and forgets every objective, and the
    // objectives' fields in the mission script state (false at the first failed field).
    void (*objectiveAdd)(const char* name, int32_t colour, float time);
    void (*objectivesClear)();
    bool (*objectivesSave)(FILE* stream);
    bool (*objectivesLoad)();
    // The player's view beside the world (the camera's choice, the command view, the HUD's
    // toggles) in the mission script state: written whole, read and held until the mission
    // starts (false at the first failed field).
    bool (*viewSave)(FILE* stream);
    bool (*viewLoad)();
    void (*cameraReset)(int full);
    int (*cameraViewState)();
    bool (*cameraOwnEntitySwitch)();
    bool (*cameraInsideViewSwitch)();
    // The warning voice: a building of the user's team destroyed; the user's powered towers
    // went to none or came back.
    void (*voiceReportBuilding)(GameObject* building);
    void (*voiceReportTower)();
    // The world position of the object the camera follows; false when it follows none.
    bool (*cameraTargetPosition)(float out[3]);

    // Game objects.
    // The cheat bits (0x2 free building, 0x4 unlimited ammunition, 0x8 invulnerability, 0x200
    // every object visible); 0 in a network game.
    uint32_t (*cheatFlags)();
    void (*unitGroupsDropHandle)(uint32_t handle);
    // An object of the user's side was shot by an enemy.
    void (*reportUnderAttack)(GameObject* object);
    // Queues one of the warning voice's messages (10: the team's pilots reached 0).
    void (*queueWarning)(int message);
    // The unit display shows the user's allies anew (after an alliance change).
    void (*unitDisplayRefresh)();
    // The camera's world position; false while there is none.
    bool (*cameraPosition)(Vector* out);
    // The object the camera follows, or null.
    GameObject* (*cameraTarget)();
    // Where the user aims: the selected target's position, else the point the aiming sight
    // rests on; false when there is neither.
    bool (*userAimPoint)(Vector* out);
    // A number shown at a world point for one frame (a producer's build fraction).
    void (*floatingNumberAdd)(const Vector& point, float value);
};

CockpitSeam& Seam_Cockpit();
