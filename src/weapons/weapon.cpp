/*
 * Implements weapon class records read from definition files and the live weapons bound to type-50
 * entities. A derived record reads the base keys, and Build makes an entity under a parent,
 * creates the weapon through MakeObject and stores it as that entity's class data. Each weapon
 * joins a static live list when constructed and leaves it when destroyed, unless Weapon_Reset made
 * it forget its place. The per-frame passes and mission teardown walk that list, and the
 * entity-level functions find a class by entity name or delete a weapon through class data.
 */
#include "weapons/weapon.h"

#include <cstring>
#include <memory>

#include "Objkr/classfnc.h"
#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terrheight.h"
#include "core/clock.h"
#include "core/registration.h"
#include "core/seams/render.h"
#include "fun3d/gameobject.h"
#include "weapons/ordnance.h"
#include "platform/statereset.h"

namespace {

// Definition keys of the weapon base.
constexpr uint32_t kOdfOrdnanceName = 0x10e6fd23;
constexpr uint32_t kOdfSprite1 = 0xf429d8cf;
constexpr uint32_t kOdfFireSound = 0xcfde2fc0;
constexpr uint32_t kOdfSprite2 = 0x1a05f72c;
constexpr uint32_t kOdfSprite3 = 0x48dae6d8;
constexpr uint32_t kOdfIntParam = 0xd84e3a3c;
constexpr uint32_t kOdfWeaponKind = 0xf21ccf2c;

// Only these bits of the owner's flags pass to a built weapon's entity; with no owner the flags
// are 0.
constexpr uint32_t kWeaponOwnerFlags = 0x70010;

// Created on first call, so the list exists whenever any weapon is constructed or destroyed.
std::list<Weapon*>& LiveList() {
    static std::list<Weapon*> list;
    return list;
}

// An empty or absent name gives 0 without asking the renderer for a sprite.
int FindSprite(const OdfFile& odf, uint32_t key) {
    char name[32];
    odf.GetString(key, name, sizeof name, "");
    return name[0] ? Seam_Render().spriteFind(name) : 0;
}

}  // namespace

// Only the first four characters count, in any case: "rocket_x" gives kWeaponKindRocket, while
// null or any other text gives kWeaponKindOther.
int32_t WeaponKind_FromText(const char* text) {
    if (!text) return kWeaponKindOther;
    static const struct {
        const char* prefix;
        int32_t kind;
    } kKinds[] = {{"CANN", kWeaponKindCannon}, {"ROCK", kWeaponKindRocket}, {"MORT", kWeaponKindMortar},
                  {"SPEC", kWeaponKindSpecial}};
    for (const auto& k : kKinds)
        if (Text_CompareNoCaseN(text, k.prefix, 4) == 0) return k.kind;
    return kWeaponKindOther;
}

// ---- weapon classes -------------------------------------------------------------------------

WeaponClass::WeaponClass(const char* classLabel, uint32_t classSignature) {
    InitPrototype(this, classLabel, classSignature);
}

WeaponClass::WeaponClass(WeaponClass* from, const ClassName& name) {
    InitDerived(this, from, name);
    // Only the fire sound falls back to the prototype's value; intParam falls back to 0 and an
    // absent kind text to kWeaponKindOther.
    OdfFile odf(fileName);
    ordnanceClass = Odf_FindClass<OrdnanceClass>(odf, kOdfOrdnanceName);
    odf.GetString(kOdfFireSound, fireSound, sizeof fireSound, from->fireSound);
    sprite1 = FindSprite(odf, kOdfSprite1);
    sprite2 = FindSprite(odf, kOdfSprite2);
    sprite3 = FindSprite(odf, kOdfSprite3);
    odf.GetInt(kOdfIntParam, &intParam, 0);
    char kindText[8];
    odf.GetString(kOdfWeaponKind, kindText, sizeof kindText, "");
    weaponKind = WeaponKind_FromText(kindText);
}

WeaponClass::~WeaponClass() { Unlist(this); }

WeaponClass* WeaponClass::ReadOdf(const ClassName& name) { return new WeaponClass(this, name); }

Weapon* WeaponClass::MakeObject(Entity* entity) { return new Weapon(entity, this); }

Weapon* WeaponClass::Build(Entity* ownerEntity, Entity* parentEntity) {
    Entity* e = Entity_New(parentEntity);
    // The entity's name is the two 4-byte words of the class's definition name, 8 bytes in all.
    std::memcpy(e->name, &odfName.words[0], 4);
    std::memcpy(e->name + 4, &odfName.words[1], 4);
    e->flags = (ownerEntity ? ownerEntity->flags : 0) & kWeaponOwnerFlags;
    e->type = kTypeWeapon;
    Weapon* weapon = MakeObject(e);
    // Stored as class data so the entity's free function deletes the weapon along with the entity.
    e->classData = weapon;
    return weapon;
}

void WeaponClass::MakePrototypes() {
    for (const ClassLabel& row : Registration_WeaponClasses())
        AddPrototype(Weapon_MakePrototype(row.label, row.signature));
}

void WeaponClass_FreeAll() { WeaponClass::FreeAll(); }

// ---- weapons --------------------------------------------------------------------------------

Weapon::Weapon(Entity* e, WeaponClass* cls)
    : weaponClass(cls),
      ordnanceClass(cls ? cls->ordnanceClass : nullptr),
      entity(e),
      mount(e ? Entity_GetParent(e) : nullptr),
      root(mount ? Entity_GetRoot(mount) : nullptr),
      sprite2(cls ? cls->sprite2 : 0) {
    // The kept iterator lets the destructor erase this entry directly, and appending at the end
    // keeps construction order.
    listPosition_ = LiveList().insert(LiveList().end(), this);
    Entity_GetTransformTo(mountMatrix, mount, nullptr);
    Matrix_Invert(inverseMount, mountMatrix);
}

Weapon::~Weapon() {
    // After Weapon_Reset has cleared the list the iterator is stale, so listed_ guards the erase.
    if (listed_) LiveList().erase(listPosition_);
    // Clearing class data keeps the entity from pointing at a deleted weapon.
    if (entity && entity->classData == this) entity->classData = nullptr;
}

bool Weapon::CanFire() { return true; }
void Weapon::PullTrigger() {
    lastFireTime = Clock_GetTime();
    changed = 1;
}
void Weapon::ReleaseTrigger() {}
bool Weapon::IsTriggerDown() { return false; }

void Weapon::UpdateMount(float) {
    Entity_GetTransformTo(mountMatrix, mount, nullptr);
    Matrix_Invert(inverseMount, mountMatrix);
}

void Weapon::Update(float) {}
void Weapon::UserTriggerDown() {}
void Weapon::UserTriggerUp() {}
float Weapon::GetParamA(float, float) { return 0.0f; }
float Weapon::GetParamB(int32_t) { return 0.0f; }

Vector* Weapon::GetAimPoint(Vector* result, GameObject* target) {
    if (result && target) *result = target->GetPosition();
    return result;
}

bool Weapon::IsLoaded() { return true; }

bool Weapon::IsMuzzleAboveGround() const {
    Matrix muzzle;
    Matrix_Multiply(muzzle, entity->local, mountMatrix);
    const double ground = Terrain_GetHeight(muzzle.posit.x, muzzle.posit.z);
    // Example: with ground at 10.0 the muzzle must be above 10.1.
    return ground + 0.1 < muzzle.posit.y;
}

Matrix Weapon::MuzzleWhenDue(float overdue, const GameObject* owner) const {
    Matrix muzzle;
    Matrix_Multiply(muzzle, entity->local, mountMatrix);
    if (owner) {
        const Vector& v = owner->euler.velocity;
        // Example: overdue 0.1 with owner velocity (20, 0, 0) moves the muzzle back 2 along x.
        muzzle.posit.x -= overdue * v.x;
        muzzle.posit.y -= overdue * v.y;
        muzzle.posit.z -= overdue * v.z;
    }
    return muzzle;
}

void Weapon::DeleteEntity(Weapon* weapon) {
    if (!weapon) return;
    Entity* e = weapon->entity;
    // A weapon without an entity has nothing to release, so it is deleted directly.
    if (!e) {
        delete weapon;
        return;
    }
    Classfnc_Remove(e);  // deletes the weapon through the type-50 free function
    Entity_Release(e);
}

const std::list<Weapon*>& Weapon_LiveList() { return LiveList(); }

void Weapon_Reset() {
    // Each weapon forgets its iterator first, so a later destructor won't erase from the emptied
    // list.
    for (Weapon* w : LiveList()) w->ForgetListing();
    LiveList().clear();
    WeaponClass::Loaded().clear();
}
GV_STATE_RESET(State, Weapon_Reset);

void Weapon_UpdateMountAll(float frameTime) {
    auto& list = LiveList();
    for (auto it = list.begin(); it != list.end();) {
        // The iterator moves on before the call, so an update that removes this weapon from the
        // list leaves the loop valid.
        Weapon* w = *it++;
        if (w->entity && w->entity->state == 0) w->UpdateMount(frameTime);
    }
}

void Weapon_UpdateAll(float frameTime) {
    auto& list = LiveList();
    for (auto it = list.begin(); it != list.end();) {
        Weapon* w = *it++;
        if (w->entity && w->entity->state == 0) w->Update(frameTime);
    }
}

void Weapon_DeleteAll() {
    // Each delete erases the front entry in the destructor, which is what shrinks the list and
    // ends the loop.
    auto& list = LiveList();
    while (!list.empty()) delete list.front();
}

// ---- entity-level operations ----------------------------------------------------------------

void* Weapon_CreateClassData() { return nullptr; }

Weapon* Weapon_BuildForEntity(Entity* entity) {
    if (!entity) return nullptr;
    // The weapon is returned but not stored as the entity's class data here.
    WeaponClass* cls = WeaponClass::Find(entity->name);
    return cls ? cls->MakeObject(entity) : nullptr;
}

int Weapon_DeleteObject(void* classData) {
    delete static_cast<Weapon*>(classData);
    return 0;
}

Weapon* Weapon_FromEntity(Entity* entity) { return entity ? static_cast<Weapon*>(entity->classData) : nullptr; }
