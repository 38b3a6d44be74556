/*
 * Connects the game-object layer to the shared service tables. It points the objects seam's
 * team-record hooks and its building post-load hook, the craft scrap spawner, the loader's
 * class-type query and the entity owner-flag query at this layer's functions, and it installs the
 * class functions.
 */
#include "fun3d/objectseam.h"

#include "Objkr/entity.h"
#include "Objkr/objload.h"
#include "core/seams/objects.h"
#include "fun3d/buildingkinds.h"
#include "fun3d/craftservices.h"
#include "fun3d/framepasses.h"
#include "fun3d/scrap.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectnet.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"

namespace {

// The flag word of the object that owns an entity tree: its root entity's flags.
uint32_t OwnerFlags(void* owner) {
    const GameObject* object = static_cast<const GameObject*>(owner);
    // An owner that is null, or one with no root entity, reads as a flag word of 0.
    return object && object->entity ? object->entity->flags : 0u;
}

}  // namespace

void GameObjects_InstallSeam() {
    ObjectsSeam& s = Seam_Objects();
    s.teamRecordCreateAll = TeamRecord_CreateAll;
    s.teamRecordDestroyAll = TeamRecord_DestroyAll;
    s.animBuildingPostLoad = Building_RestartLoops;
    Craft_Services().scrapSpawn = [](const Vector& at, int32_t n) { Scrap_Spawn(at, n); };
    GameObject_InstallClassFunctions();
    ObjLoad_Services().objectClassType = GameObjectClass_EntityTypeOf;
    Objkr_Services().ownerFlags = OwnerFlags;
}
