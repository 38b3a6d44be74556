/*
 * Builds mission objects from a class and placement, moves each onto the asked team when the built
 * entity did not already carry it, registers it with the network in a network game, and announces
 * it to the mission's AI.
 */
#include "fun3d/missionbuild.h"

#include "core/seams/ai.h"
#include "core/seams/net.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"

GameObject* Mission_BuildObject(GameObjectClass* cls, int32_t team, const Matrix& placement) {
    GameObject* made = GameObjectClass::Build(cls, placement, team, false, 0, nullptr);
    if (!made) return nullptr;
    // The entity carries the team; the object joins it (its team record and slot) here.
    if (made->team != team) made->SetTeam(team);
    if (Seam_Net().isNetworkGame()) Seam_Net().registerObject(made);
    Seam_Ai().missionAddObject(made);
    return made;
}

GameObject* Mission_BuildUserCraft(GameObjectClass* cls, int32_t team, const Matrix& placement) {
    GameObject* before = GameObject_GetUser();
    GameObject* made = GameObjectClass::Build(cls, placement, team, true, 0, nullptr);
    if (!made) return nullptr;
    if (made->team != team) made->SetTeam(team);
    if (Seam_Net().isNetworkGame()) Seam_Net().registerObject(made);
    Seam_Ai().missionAddObject(made);
    made->MakeUser();
    // The old user is released only after the new craft has taken over, and never when Build
    // returned that same object.
    if (before && before != made) before->ReleaseUser();
    return made;
}
