/*
 * Plays the first instructional map's opening camera fly-over and keeps a loaded saved game from
 * holding two copies of its event. Inst01Event's Execute takes the map's handles, scrap and AI
 * plan on its first frame, then drives the script camera along one path per shot. The second shot
 * starts when CameraPathDone reports the first finished, and the camera is popped after the
 * second. Inst01Mission's constructor makes the event; Load drops it when a saved game is loaded.
 */
#include "missions/instructional/inst01mission.h"

#include "ai/aipath.h"
#include "core/factory.h"
#include "core/registration.h"
#include "core/savegame.h"
#include "fun3d/gameobject.h"
#include "missions/scriptcamera.h"
#include "missions/scripthelpers.h"
#include "missions/scriptstate.h"

namespace {

constexpr int32_t kHeight = 3500;       // 35 m over the ground
constexpr int32_t kFirstSpeed = 500;    // 5 m/s
constexpr int32_t kSecondSpeed = 5000;  // 50 m/s

// A handle that no longer names an object gives a null entity, which is passed on as the look-at
// target.
const Entity* EntityOf(uint32_t handle) {
    GameObject* object = GameObject::FromHandle(handle);
    return object ? object->entity : nullptr;
}

}  // namespace

const FactoryReg* Inst01Event::GetFactory() const { return Factory_Find("Inst01Event"); }

void Inst01Event::Execute() {
    // The set-up runs once: started keeps it from running again. ScriptCamera_Push here is matched
    // by fsm_pop_camera when the second shot ends.
    if (!started) {
        SetScrap(1, 5);
        SetScrap(2, 40);
        SetAIP("inst01.aip");
        cameraPod1 = GetHandle("apdrop196_camerapod");
        cameraPod2 = GetHandle("apcamr-1_camerapod");
        user = GetHandle("player-1_hover");
        geyser = GetHandle("eggeizr139_geyser");
        path = AiPath_Find("camera1");
        started = true;
        firstShot = true;
        ScriptCamera_Push();
    }
    if (firstShot) {
        CameraPath_RunLookAt(path, kHeight, kFirstSpeed, EntityOf(user));
        if (CameraPathDone()) {
            firstShot = false;
            path = AiPath_Find("camera2");
            secondShot = true;
        }
    }
    // Checked after the first shot in the same call, so the frame that ends the first shot already
    // runs the second along "camera2".
    if (secondShot) {
        CameraPath_RunLookAt(path, kHeight, kSecondSpeed, EntityOf(geyser));
        if (CameraPathDone()) {
            secondShot = false;
            fsm_pop_camera();
        }
    }
}

Inst01Mission::Inst01Mission() { new Inst01Event(this); }

const FactoryReg* Inst01Mission::GetFactory() const { return Factory_Find("Inst01Mission"); }

bool Inst01Mission::Load() {
    if (!SaveGame_IsMissionFile()) {
        // The loop walks a copy, so it does not depend on processes staying unchanged while each
        // process is deleted.
        const std::vector<AiProcess*> own = processes;
        for (AiProcess* process : own) delete process;
        processes.clear();
    }
    // The base load then brings back the saved game's own processes.
    return AiMission::Load();
}

const FactoryReg* Inst02Mission::GetFactory() const { return Factory_Find("Inst02Mission"); }

void Missions_InstallInstructional() {
    Registration_SetCreate("Inst01Event", []() -> sObject* { return new Inst01Event; });
    Registration_SetCreate("Inst01Mission", []() -> sObject* { return new Inst01Mission; });
    Registration_SetCreate("Inst02Mission", []() -> sObject* { return new Inst02Mission; });
}
