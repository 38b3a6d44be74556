/*
 * Runs the fourth training map. AddObject records the team-1 factory and fighter as they arrive.
 * On its first call, Step takes the labelled handles, then walks through the recycler lesson, the
 * camera-pod targeting, the fighter lesson and the two drones using one-shot flags. voiceTime is
 * one shared delay: each stage that needs a timed voice rearms it, and it goes back to not armed
 * once that voice plays. The ended flag lets the drone check issue only one of win or fail.
 */
#include "missions/training/tran04mission.h"

#include <cstring>

#include "core/clock.h"
#include "core/factory.h"
#include "core/registration.h"
#include "fun3d/gameobject.h"
#include "missions/campaignhelp.h"
#include "missions/scripthelpers.h"
#include "missions/services.h"
#include "missions/scriptevents.h"

using namespace campaign;

namespace {

bool Lives(uint32_t handle) { return GameObject::FromHandle(handle) != nullptr; }

}  // namespace

Tran04Mission::Tran04Mission() {
    UseArrays(flags, floats, handles, paths, ints);
    Reset();
}

const FactoryReg* Tran04Mission::GetFactory() const { return Factory_Find("Tran04Mission"); }

void Tran04Mission::Setup() {}

// The last team-1 avmuf or avfigh to arrive owns its handle. The base AddObject always runs
// afterwards.
void Tran04Mission::AddObject(GameObject* object) {
    if (object && object->team == 1 && object->objClass) {
        char cls[kClassNameSize + 1] = {};
        object->objClass->GetDefName(cls);
        if (std::strcmp(cls, "avmuf") == 0) {
            hasFactory = true;
            factory = object->GetObjHandle();
        } else if (std::strcmp(cls, "avfigh") == 0) {
            hasFighter = true;
            fighter = object->GetObjHandle();
        }
    }
    ScriptMission::AddObject(object);
}

void Tran04Mission::Step() {
    const float now = Clock_GetTime();
    if (!startupDone) {
        startupDone = true;
        user = GetHandle("player-1_hover");
        drone1 = GetHandle("avturr12_turrettank");
        drone2 = GetHandle("avturr-1_turrettank");
        recycler = GetHandle("avrecy-1_recycler");
        pod = GetHandle("apcamr-1_camerapod");
        SetScrap(1, 30);
        PlayVoice("tran0401.wav");
        PlayVoice("tran0402.wav");
        PlayVoice("tran0424.wav");
        ClearObjectives();
        AddObjective("tran0401.otf", Mission_Services().colour(MissionColour::White), 8.0f);
    }
    // The recycler: selected, deployed, selected again (the craft step).
    if (!recyclerSelected) {
        // The else-if chain advances at most one recycler stage per Step, and the craft step needs
        // a fresh selection after deployment.
        if (IsSelected(recycler)) {
            recyclerSelected = true;
            PlayVoice("tran0425.wav");
        }
    } else if (!recyclerDeployed) {
        if (IsDeployed(recycler)) {
            recyclerDeployed = true;
            PlayVoice("tran0424.wav");
        }
    } else if (!craftStep && IsSelected(recycler)) {
        craftStep = true;
        PlayVoice("tran0406.wav");
    }
    if (craftStep && !recyclerDeselected && Lives(recycler) && !IsSelected(recycler)) {
        recyclerDeselected = true;
        PlayVoice("tran0407.wav");
        voiceTime = now + 5.0f;
    }
    // After tran0408 plays, voiceTime is not armed, so the voice plays once without needing a
    // flag. Targeting the pod within the 5 s skips it.
    if (recyclerDeselected && !podTargeted && now > voiceTime) {
        PlayVoice("tran0408.wav");
        voiceTime = kScriptNotArmed;
    }
    // The camera pod targeted: the fighter must exist from here on.
    if (!podTargeted && pod != 0 && GetUserTarget() == pod) {
        podTargeted = true;
        PlayVoice("tran0409.wav");
        voiceTime = now + 3.0f;
    }
    // The !ended test keeps a mission that the drone check has already won or failed from failing
    // here as well.
    if (podTargeted && !noFighterLost && !ended && !Lives(fighter)) {
        noFighterLost = true;
        FailMission(now + 5.0f, "tran04l1.des");
    }
    if (podTargeted && !fighterAnnounced && hasFighter && now > voiceTime) {
        fighterAnnounced = true;
        PlayVoice("tran0410.wav");
        voiceTime = kScriptNotArmed;
    }
    if (fighterAnnounced) {
        GameObject* craft = GameObject::FromHandle(fighter);
        if (!fighterSelected && craft && craft->isSelected) {
            fighterSelected = true;
            PlayVoice("tran0411.wav");
        } else if (fighterSelected && !idleVoice && craft) {
            // Once a deselection arms the 10 s count, reselecting does not reset it. For example,
            // deselected at 50 and reselected at 55, the voice still plays after 60.
            if (!craft->isSelected && voiceTime == kScriptNotArmed) voiceTime = now + 10.0f;
            if (now > voiceTime) {
                idleVoice = true;
                PlayVoice("tran0412.wav");
                voiceTime = kScriptNotArmed;
            }
        }
        // Hit by an enemy at least once (the time of that hit is "never" until then).
        if (fighterSelected && !hitVoice && craft && craft->enemyShot > 0.0f) {
            hitVoice = true;
            PlayVoice("tran0413.wav");
        }
    }
    if (!firstDroneDown && !Lives(drone1)) {
        firstDroneDown = true;
        PlayVoice("tran0415.wav");
        if (GameObject* second = GameObject::FromHandle(drone2)) {
            SetObjectiveOn(drone2);
            second->SetObjectiveLabel("Drone 2");
        }
    }
    if (firstDroneDown) {
        if (!nearSecond) {
            uint32_t a = user, b = drone2;
            // Uses the plain distance here, not the square: closer than 300 passes.
            if (Lives(user) && Lives(drone2) && GetDistance(a, b) < 300.0f) {
                nearSecond = true;
                PlayVoice("tran0416.wav");
                PlayVoice("tran0418.wav");
            }
        } else if (!secondTargeted) {
            if (drone2 != 0 && GetUserTarget() == drone2) {
                secondTargeted = true;
                PlayVoice("tran0410.wav");
            }
        } else if (!fighterSelectedAgain && IsSelected(fighter)) {
            fighterSelectedAgain = true;
            PlayVoice("tran0420.wav");
        }
    }
    if (!ended) {
        // Both drones down after the craft step wins 10 s later. Either drone down before the
        // craft step fails 5 s later, for example when both are killed before the recycler is
        // selected again after deploying.
        if (craftStep && !Lives(drone1) && !Lives(drone2)) {
            ended = true;
            // A mission already lost (the fighter gone) is not won as well.
            if (!done) {
                PlayVoice("tran0421.wav");
                SucceedMission(now + 10.0f, "tran04w1.des");
            }
        } else if (!craftStep && (!Lives(drone1) || !Lives(drone2))) {
            ended = true;
            FailMission(now + 5.0f, "tran04l1.des");
        }
    }
}

void Missions_InstallTran04() {
    Registration_SetCreate("Tran04Mission", []() -> sObject* { return new Tran04Mission; });
}
