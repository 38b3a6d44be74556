// What the fixtures of the weapons' objects (deployables, launched rounds) set up alike: flat
// ground and collisions, the objects' class functions and the weapons' seam, and the sounds the
// objects start written down as "name/flags".
#pragma once
#include <string>

#include "Terrain/terramap.h"
#include "collision/collision.h"
#include "core/seams/audio.h"
#include "fun3d/framepasses.h"
#include "weapons/weaponsinstall.h"

inline void SoundWorld_Make(int ground) {
    Terrain_SetBaseHeight(ground);
    Terrain_BuildBlockTables();
    Collision_Init();
    GameObject_InstallClassFunctions();
    Weapons_InstallSeam();
}

// calls: the fixture's record, with a `sounds` list; a started sound's handle is its address.
template <auto& calls>
void SoundWorld_RecordSounds() {
    Seam_Audio().soundPlay = [](const char* name, Entity*, uint32_t flags, int) -> void* {
        calls.sounds.push_back(std::string(name) + "/" + std::to_string(flags));
        return &calls;
    };
    Seam_Audio().soundStopAttached = [](Entity*) { return false; };
}
