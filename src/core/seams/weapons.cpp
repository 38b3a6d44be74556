#include "core/seams/weapons.h"

#include "core/seams/registry.h"

namespace {

WeaponsSeam MakeDefault() {
    // Weapons_InstallSeam fills the weapon, ordnance and explosion entries at start-up.
    WeaponsSeam s{};
    s.weaponClassBuild = [](WeaponClass*, Entity*, Entity*) -> Weapon* { return nullptr; };
    s.weaponDestroy = [](Weapon*) {};
    s.weaponClassName = [](const WeaponClass*) { return ""; };
    s.weaponClassFind = [](const char*) -> WeaponClass* { return nullptr; };
    s.weaponClassSignature = [](const WeaponClass*) -> uint32_t { return 0; };
    s.weaponClassOf = [](const Weapon*) -> const WeaponClass* { return nullptr; };
    s.weaponChanged = [](const Weapon*) { return false; };
    s.effectsOn = [] { return true; };  // Weapons_InstallSeam: the effects' add guard
    s.engineFlameAdd = [](int, const Matrix&, float) {};  // Weapons_InstallSeam: the flame and splash buffers
    s.ordnanceForEachLive = [](void (*)(void*, Entity*, EntityDynamics*), void*) {};  // filled by Weapons_InstallSeam
    s.lobberAim = [](Weapon*, const Vector*, GameObjectClass*) {};  // filled by Weapons_InstallSeam
    s.weaponFire = [](Weapon*) {};
    s.weaponClassHardpointKind = [](const WeaponClass*) -> int32_t { return 0; };
    return s;
}

}  // namespace

WeaponsSeam& Seam_Weapons() { return SeamTableInstance<WeaponsSeam, MakeDefault>(); }

namespace {
const SeamRegistration<WeaponsSeam, MakeDefault> kRegistration("WeaponsSeam");
}  // namespace
