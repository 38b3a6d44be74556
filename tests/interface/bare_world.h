// A world of bare game objects for the interface's tests: the object pool, the teams and a small
// screen, and a class whose objects are plain game objects.
#pragma once

#include "Objkr/entity.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "render/graphicdriver.h"

class PlainClass : public GameObjectClass {
public:
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<GameObject>(entity, this); }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

// Makes the pool, the teams and a 320 x 240 screen in an emptied world (ResetWorldForTest first);
// objects of cls are "thing"s of 100 health.
inline void StartBareWorld(PlainClass& cls) {
    GameObject_PoolInit();
    GameObject_ForgetUser();
    GameObject_SetSerialCounter(1);
    GameObject_List().clear();
    TeamRecord_CreateAll();
    Graphic_InitBuffer(&g_graphicDriver.screen, 320, 240, nullptr, 0);
    cls.label = "thing";
    cls.health = 100;
}
