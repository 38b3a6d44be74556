/*
 * Runs the repair and cash-out states of a unit brain through free functions sharing one
 * ScavStepFields bundle: the craft, a slot owning its current task, and a slot holding the handle
 * of what it heads for. Each Enter function deletes the task in the slot and may put a new one
 * there; each Step function updates that task and returns true while the state goes on.
 */
#include "ai/scavsteps.h"

#include <algorithm>

#include "ai/gototask.h"
#include "ai/unitprocess.h"
#include "ai/unitservices.h"
#include "ai/unittask.h"
#include "ai/worldqueries.h"
#include "core/registration.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "fun3d/hovercraft.h"
#include "fun3d/teamrecord.h"

namespace {

constexpr int32_t kServerSlot = 3;
constexpr int32_t kPadFirst = 60;
constexpr int32_t kPadLast = 64;
constexpr float kRepairKitReach2 = 30.0f;
constexpr float kDropReach2 = 1600.0f;

void DeleteTask(UnitTask** task) {
    delete *task;
    *task = nullptr;
}

Craft* AsCraft(GameObject* object) { return object ? Craft_FromEntity(object->entity) : nullptr; }

bool ServerWorks(GameObject* server) {
    return server && (HoverCraft::CanAffordBuild(server) || UnitAi_IsProducing(server));
}

}  // namespace

bool ScavSteps_RepairEnter(const ScavStepFields& f) {
    GameObject* craft = f.craft;
    if (!craft) return false;
    TeamRecord* team = TeamRecord::Get(craft->team);
    GameObject* server = team ? team->GetSlot(kServerSlot) : nullptr;
    // The server is set aside when the order carries a positive param, or when it can neither
    // afford a build nor is producing.
    if (server && (craft->curCmd.param > 0 || !ServerWorks(server))) server = nullptr;
    Craft* self = AsCraft(craft);
    GameObject* destination = craft->GetCommandTarget();
    // Choice order: the command target, then the server only for a deployed craft, then the pad in
    // slots 60..64 nearest by route.
    if (!destination && server && self && self->IsDeployed()) destination = server;
    if (!destination && team) destination = UnitProcess_NearestPadByRoute(craft, kPadFirst, kPadLast);
    DeleteTask(f.task);
    if (destination) {
        if (self && self->IsDeployed()) self->RequestUndeploy();
        // E.g. a destination sphere radius of 10 plus a craft radius of 3 makes the craft sit
        // within 13.
        const float near = destination->objClass->sphereRadius + craft->radius;
        *f.task = new GoNearAndSit(craft, destination, near);
    } else if (!server) {
        *f.whoHandle = 0;
        return false;
    } else {
        *f.task = new SitSpinTask(craft);
        destination = server;
    }
    *f.whoHandle = destination->GetObjHandle();
    return true;
}

bool ScavSteps_RepairStep(const ScavStepFields& f) {
    GameObject* craft = f.craft;
    if (!craft || !*f.task) return false;
    if (*f.whoHandle) {
        GameObject* who = GameObject::FromHandle(*f.whoHandle);
        if (!who) return false;
        const int32_t slot = who->teamSlot;
        // Pads end the state at full health; other non-server targets end when the task is done;
        // an idle server that can afford a build is ordered to repair the craft, then the handle
        // clears so a kit can be sought.
        if (slot >= kPadFirst && slot <= kPadLast) {
            if (craft->healthRatio >= 1.0f) return false;
        } else if (slot != kServerSlot) {
            if ((*f.task)->IsDone()) return false;
        } else if (HoverCraft::CanAffordBuild(who) && who->curCmd.what == kCmdCodeNone) {
            who->SetCommandObject(kCmdCodeGetRepair, craft);
            *f.whoHandle = 0;
        } else if (!ServerWorks(who)) {
            return false;
        }
    } else if (GameObject* kit = AI_FindNearestOfClass(craft, Signature("RKIT"), -1, kRepairKitReach2)) {
        *f.whoHandle = kit->GetObjHandle();
        DeleteTask(f.task);
        *f.task = new GoGet(craft, kit);
    }
    if (*f.task && !(*f.task)->IsDone()) (*f.task)->Update();
    return true;
}

void ScavSteps_CashOutEnter(const ScavStepFields& f) {
    DeleteTask(f.task);
    if (GameObject* drop = f.craft ? AiUtil_FindDropOff(f.craft) : nullptr)
        *f.task = new GotoTask(f.craft, drop);
}

bool ScavSteps_CashOutStep(const ScavStepFields& f) {
    GameObject* craft = f.craft;
    if (!craft) return false;
    if (*f.task && !(*f.task)->IsDone()) {
        (*f.task)->Update();
        return true;
    }
    // After the go-to ends, recycling happens only within 40 m (1600 squared) of a drop-off; a
    // pending recycle order is cleared either way.
    if (GameObject* drop = AiUtil_FindDropOff(craft); drop && UnitAi_Distance2(craft, drop) < kDropReach2)
        craft->RequestRecycle();
    if (craft->curCmd.what == kCmdCodeRecycle) craft->ClearCommand();
    return false;
}
