/*
 * Runs the second training map as a chain of one-shot steps inside Step. Each step is gated by a
 * flag, so each voice or marker change happens once and later steps wait for earlier ones. Setup
 * takes the labelled handles. A single reminder slot, remindKind with nextRemind, is rearmed by
 * Remind at each stage and fired through Tran02_Remind at each Step, so a newer stage's reminder
 * replaces the older one.
 */
#include "missions/training/tran02mission.h"

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "missions/scriptevents.h"

namespace {

void Play(const char* name) { ScriptEvents_PlayVoice(name); }

constexpr float kRemindEvery = 15.0f;
constexpr float kRemindAfter = 30.0f;

}  // namespace

Tran02Mission::Tran02Mission() {
    UseArrays(flags, floats, handles, paths, ints);
    Reset();
}

const FactoryReg* Tran02Mission::GetFactory() const { return Factory_Find("Tran02Mission"); }

void Tran02Mission::Setup() {
    handles[0] = GetHandle("avturr-1_turrettank");
    handles[1] = GetHandle("nparr-1_m4qbuilding");
    handles[2] = GetHandle("avhaul-1_tug");
    handles[3] = GetHandle("avhaul19_tug");
}

float Tran02Mission::Tran02_Remind(float time, int32_t kind) {
    const float now = Clock_GetTime();
    // A time that has not yet passed comes back unchanged, which is how the not-armed value keeps
    // the reminder silent.
    if (now <= time) return time;
    static const char* const kVoices[] = {nullptr,         "tran0202.wav", "tran0203.wav", "tran0204.wav", "tran0211.wav",
                                          "tran0206.wav", "misn0109.wav", "tran0207.wav", "tran0208.wav"};
    if (kind >= 1 && kind <= 8) Play(kVoices[kind]);
    // For example, kind 5 at now = 41 plays "tran0206.wav" and returns 56. Kind 0 plays nothing
    // but still rearms 15 s later.
    return kind == 8 ? kScriptNotArmed : now + kRemindEvery;
}

void Tran02Mission::Remind(int32_t kind, float after) {
    remindKind = kind;
    // Only arms the slot. The voice comes from the Tran02_Remind call in a later Step, once the
    // clock passes this time.
    nextRemind = Clock_GetTime() + after;
}

void Tran02Mission::Step() {
    const float now = Clock_GetTime();
    GameObject* gun = GameObject::FromHandle(turret);
    if (!gun) {
        // The flag makes the failure fire once. The early return on every later Step also stops
        // the reminders and all later stages.
        if (!turretLostEnd) {
            turretLostEnd = true;
            FailMission(now + 5.0f, "tran02l1.des");
        }
        return;
    }
    // Runs before the stage checks, so it fires whatever reminder an earlier Step armed.
    nextRemind = Tran02_Remind(nextRemind, remindKind);
    if (!startupDone) {
        startupDone = true;
        SetObjectiveOn(turret);
        SetObjectiveName(turret, "Turret");
        Play("tran0201.wav");
        briefingTime = now + 1.0f;
        ClearObjectives();
        AddObjective("tran0201.otf", Mission_Services().colour(MissionColour::Green), 8.0f);
    }
    if (!briefingGiven && now > briefingTime) {
        Play("tran0204.wav");
        briefingTime = kScriptNotArmed;
        Remind(3, kRemindAfter);
        briefingGiven = true;
    }
    if (!briefingGiven) return;
    const int32_t menuState = Mission_Services().commandMenuState();
    if (!menuVoice && menuState == 1) {
        menuVoice = true;
        Play("tran0205.wav");
        Remind(4, kRemindAfter);
    }
    if (!turretSelected && gun->isSelected) {
        turretSelected = true;
        Play("tran0206.wav");
        SetObjectiveOff(turret);
        SetObjectiveOn(range);
        SetObjectiveName(range, "Target Range");
        Remind(5, kRemindAfter);
    } else if (turretSelected && !leftTurretVoice && !gun->isSelected) {
        // Not in the frame that selected it: a selection and a deselection are two steps.
        leftTurretVoice = true;
        Play("misn0109.wav");
        Remind(6, kRemindAfter);
    }
    if (!turretSelected) return;
    if (!nearRange) {
        uint32_t a = turret, b = range;
        const float d = GetDistance(a, b);
        // A squared distance below 10000 means closer than 100: at 80 units, 6400 passes.
        if (d < 1e29f && d * d < 10000.0f) {
            nearRange = true;
            Play("tran0207.wav");
            Play("tran0212.wav");
            Remind(7, kRemindAfter);
        }
    }
    if (!nearRange) return;
    if (!menuVoiceAgain && menuState == 1) {
        menuVoiceAgain = true;
        Play("tran0211.wav");
        Remind(4, 20.0f);
    }
    // A turret that is still selected when it comes within range passes this in the same Step,
    // because nothing here waits for a fresh selection.
    if (!selectedAgain && gun->isSelected) {
        selectedAgain = true;
        Play("tran0208.wav");
        Remind(8, kRemindAfter);
    }
    if (!selectedAgain) return;
    // Command 3 ends the reminders for good by setting nextRemind to the not-armed time.
    if (!moveSeen && GetCurrentCommand(turret) == 3) {
        moveSeen = true;
        nextRemind = kScriptNotArmed;
        Play("tran0209.wav");
        if (GameObject::FromHandle(drone)) {
            GotoObject(drone, turret, 1);
            SetObjectiveOff(range);
            SetObjectiveOn(drone);
            SetObjectiveName(drone, "Target Drone");
        } else {
            FailMission(now + 2.0f, "tran02l1.des");
        }
    }
    // A mission already lost (no drone at the move order) is not won as well.
    if (moveSeen && !won && !done && !GameObject::FromHandle(drone)) {
        won = true;
        Play("tran0210.wav");
        SucceedMission(now + 10.0f, "tran02w1.des");
    }
}

void Missions_InstallTran02() {
    Registration_SetCreate("Tran02Mission", []() -> sObject* { return new Tran02Mission; });
}
