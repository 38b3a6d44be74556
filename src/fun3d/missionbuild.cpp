#include "fun3d/missionbuild.h"

#include "core/seams/ai.h"
#include "core/seams/net.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"

GameObject* Mission_BuildObject(GameObjectClass* cls, int32_t team, const Matrix& placement, bool user) {
    // The object the user had stops being the user's, as MakeUser would have it.
    GameObject* previous = user ? GameObject_GetUser() : nullptr;
    GameObject* made = GameObjectClass::Build(cls, placement, team, user, 0, nullptr);
    if (!made) return nullptr;
    if (previous && previous != made && GameObject_GetUser() == made) previous->ReleaseUser();
    // The entity carries the team; the object joins it (its team record and slot) here.
    if (made->team != team) made->SetTeam(team);
    if (Seam_Net().isNetworkGame()) Seam_Net().registerObject(made);
    Seam_Ai().missionAddObject(made);
    return made;
}
