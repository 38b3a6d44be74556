/*
 * ResetWorldForTest starts the headless platform with debug output and message boxes quietened,
 * then resets the entity-layer services. TearDownWorldForTest frees a hand-made world in a fixed
 * order: objects first, then the grid, class lists and entities, and the test's classes, the teams
 * and the user last.
 */
#include "support/world_reset.h"

#include "Objkr/animobj.h"
#include "Objkr/bspcache.h"
#include "Objkr/classfnc.h"
#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Objkr/rendersettings.h"
#include "core/debug.h"
#include "fun3d/framepasses.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/teamrecord.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "render/drawpass.h"

void ResetWorldForTest() {
    Plat_Init(BackendKind::Headless);
    Debug_SetOutputMode(kDebugOutNone);
    Plat_SetMessageBoxPolicy({});
    Plat_ClearMessageBoxLog();
    Objkr_ResetServices();
    Classfnc_ResetOwners();
    Classfnc_ResetLists();
    AnimObj_Reset();
    BspCache_Reset();
    Entities_Reset();
    RenderSettings_Reset();
    Shadows_Reset();
    EntityPairs_Reset();
}

void TearDownWorldForTest(const std::vector<GameObject*>& objects, const std::vector<Entity*>& roots,
                          const std::vector<GameObjectClass*>& classes) {
    // A copy: deleting an object takes it out of the live list the caller may have passed.
    const std::vector<GameObject*> doomed = objects;
    for (GameObject* object : doomed)
        if (GameObject_PoolSlotOf(object) >= 0 && GameObject::FromHandleRaw(object->GetObjHandle()) == object)
            delete object;
    GameObject_FreeGrid();
    Classfnc_Clear();
    Entities_RemoveAll();
    for (Entity* e : roots)
        if (e->state == kEntityAlive && e->id != 0 && !Entity_GetParent(e)) Entity_Release(e);
    EntityAlloc_FreeAll();
    for (GameObjectClass* cls : classes) delete cls;
    TeamRecord_DestroyAll();
    GameObject_ForgetUser();
}
