// The size of an object pool slot: that of the largest object kind. Each kind adds itself to
// the list below when it is added; building a kind checks that it fits.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "fun3d/constructionrig.h"
#include "fun3d/craft.h"
#include "fun3d/hovercraft.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/person.h"
#include "fun3d/powerup.h"
#include "fun3d/producer.h"
#include "fun3d/supportcraft.h"
#include "fun3d/tugsav.h"
#include "fun3d/turret.h"
#include "fun3d/walker.h"

constexpr size_t kObjectSlotSize = std::max({sizeof(GameObject), sizeof(Craft), sizeof(HoverCraft),
                                              sizeof(PowerUp), sizeof(CameraPod),
                                              sizeof(Person),
                                              sizeof(SAV), sizeof(Tug), sizeof(Walker),
                                              sizeof(Producer), sizeof(Recycler), sizeof(Armory), sizeof(ConstructionRig),
                                              sizeof(Turret), sizeof(TurretTank),
                                              sizeof(APC), sizeof(Howitzer), sizeof(MineLayer), sizeof(Wingman)});

// Builds an object of the kind in a fresh pool slot; null when the pool is exhausted, which the
// trace names by the class (the second argument of every kind's constructor).
template <class Kind, class... Args>
Kind* GameObject_New(Args&&... args) {
    static_assert(sizeof(Kind) <= kObjectSlotSize, "every object kind fits in one pool slot");
    static_assert(alignof(Kind) <= alignof(std::max_align_t));
    void* slot = GameObject_PoolAlloc(sizeof(Kind));
    if (!slot) {
        char name[kClassNameSize + 1] = {};
        if constexpr (sizeof...(Args) >= 2) {
            auto&& cls = std::get<1>(std::forward_as_tuple(args...));
            if constexpr (std::is_convertible_v<decltype(cls), const GameObjectClass*>)
                if (cls) std::memcpy(name, static_cast<const GameObjectClass*>(cls)->defName, kClassNameSize);
        }
        GameObject_TraceNotMade(name);
        return nullptr;
    }
    return ::new (slot) Kind(std::forward<Args>(args)...);
}
