/*
 * Runs the third training map. AddObject watches arriving objects for the user's team-1 scavenger.
 * On its first call, Step takes the labelled handles, calls SetScrap(1, 7) and posts two white
 * objectives. It then advances a chain of one-shot flags, from selecting the recycler to deploying
 * it near the geyser. Team scrap is read once per Step and drives both the wingman's attack and
 * the win.
 */
#include "missions/training/tran03mission.h"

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

Tran03Mission::Tran03Mission() {
    UseArrays(flags, floats, handles, paths, ints);
    Reset();
}

const FactoryReg* Tran03Mission::GetFactory() const { return Factory_Find("Tran03Mission"); }

void Tran03Mission::AddObject(GameObject* object) {
    // Any team-1 avscav counts, and a later one replaces the stored handle. The base AddObject
    // runs for every object, matching or not.
    if (object && object->team == 1 && object->objClass) {
        char cls[kClassNameSize + 1] = {};
        object->objClass->GetDefName(cls);
        if (std::strcmp(cls, "avscav") == 0) {
            hasScavenger = true;
            scavenger = object->GetObjHandle();
        }
    }
    ScriptMission::AddObject(object);
}

void Tran03Mission::Step() {
    const float now = Clock_GetTime();
    const MissionServices& services = Mission_Services();
    if (!startupDone) {
        startupDone = true;
        PlayVoice("tran0301.wav");
        PlayVoice("tran0302.wav");
        // The handles are taken here on the first Step, not in a Setup override.
        wingman = GetHandle("svfigh-1_wingman");
        geyser = GetHandle("eggeizr111_geyser");
        recycler = GetHandle("avrecy-1_recycler");
        SetObjectiveOn(recycler);
        SetObjectiveName(recycler, "recycler");
        SetScrap(1, 7);
        ClearObjectives();
        AddObjective("tran0301.otf", services.colour(MissionColour::White), 8.0f);
        AddObjective("tran0302.otf", services.colour(MissionColour::White), 8.0f);
    }
    GameObject* recy = GameObject::FromHandle(recycler);
    const int32_t teamScrap = GetScrap(recy ? recy->team : 1);
    if (!recyclerSelected && recy && recy->isSelected) {
        recyclerSelected = true;
        PlayVoice("tran0303.wav");
        SetObjectiveOff(recycler);
        SetObjectiveOn(geyser);
        if (GameObject* vent = GameObject::FromHandle(geyser)) vent->SetObjectiveLabel("Check Point 1");
    }
    if (recyclerSelected && !undeployedSeen && recy && !IsDeployed(recycler)) {
        undeployedSeen = true;
        PlayVoice("tran0304.wav");
    }
    if (undeployedSeen && !nearGeyser) {
        uint32_t a = recycler, b = geyser;
        const float d = GetDistance(a, b);
        // Closer than 200 passes: at 150 units the square is 22500, under 40000.
        if (d < 1e29f && d * d < 40000.0f) {
            nearGeyser = true;
            PlayVoice("tran0305.wav");
        }
    }
    if (nearGeyser) {
        if (!selectedNearGeyser && IsSelected(recycler)) {
            selectedNearGeyser = true;
            PlayVoice("tran0306.wav");
        }
        // Deployment counts only after the recycler has come within 200 of the geyser. The first
        // objective then turns green and the second stays white.
        if (!deployed && IsDeployed(recycler)) {
            deployed = true;
            SetObjectiveOff(geyser);
            ClearObjectives();
            AddObjective("tran0301.otf", services.colour(MissionColour::Green), 8.0f);
            AddObjective("tran0302.otf", services.colour(MissionColour::White), 8.0f);
            PlayVoice("tran0307.wav");
        }
    }
    if (deployed && !selectedAfterDeploy && IsSelected(recycler)) {
        selectedAfterDeploy = true;
        PlayVoice("tran0309.wav");
    }
    // The wingman cannot be worn down before it comes.
    if (!attackStarted)
        if (GameObject* fighter = GameObject::FromHandle(wingman)) fighter->AddHealth(50.0f);
    // Starting from the 7 set at startup, the team's scrap must fall by at least 3, and a
    // scavenger must have been seen, before the wingman is sent.
    if (deployed && !attackStarted && teamScrap < 5 && hasScavenger) {
        attackStarted = true;
        PlayVoice("tran0308.wav");
        floats[0] = now + 5.0f;
        if (GameObject::FromHandle(wingman)) Attack(wingman, scavenger, 1);
    }
    // Runs before the win test, so a Step in which the scavenger and the wingman both go ends
    // lost, and the lost flag then blocks the win.
    if (!lost && (!recy || (attackStarted && !GameObject::FromHandle(scavenger)))) {
        lost = true;
        PlayVoice("tran0313.wav");
        FailMission(now + 10.0f, "tran03l1.des");
    }
    if (attackStarted && !wingmanDown && !GameObject::FromHandle(wingman)) {
        wingmanDown = true;
        PlayVoice("tran0314.wav");
    }
    // A lost mission is not won as well.
    if (wingmanDown && !won && !lost && teamScrap >= 2) {
        won = true;
        PlayVoice("tran0310.wav");
        PlayVoice("tran0315.wav");
        SucceedMission(now + 20.0f, "tran03w1.des");
    }
}

void Missions_InstallTran03() {
    Registration_SetCreate("Tran03Mission", []() -> sObject* { return new Tran03Mission; });
}
