/*
 * Serves weapon, ordnance and explosion definitions from memory to the data-file layer and tears
 * down everything the weapons code made during a test. SetUp runs the base fixture, empties the
 * static file map and load counter, points the data-file loader at Load and installs the weapons
 * seam. The Add helpers turn value records into definition text stored as "<name>.odf". Load
 * answers each request from that map and counts it. TearDown deletes live ordnance and explosions
 * before the base teardown, then reinstalls the seam, frees the class pools and unhooks the
 * loader. The two free functions find a prototype by label.
 */
#include "weapons_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Objkr/classfnc.h"
#include "core/datafile.h"
#include "weapons/explosion.h"
#include "weapons/ordnance.h"
#include "weapons/weapon.h"
#include "weapons/weaponsinstall.h"

void WeaponsFixture::SetUp() {
    Fun3dFixture::SetUp();
    files_.clear();
    loads_ = 0;
    // Load is static so that it can be handed over as a plain function, and the map and counter it
    // uses are static too. That is why they are reset here on every SetUp.
    DataFile_SetLoader(Load);
    Weapons_InstallSeam();
}

void WeaponsFixture::TearDown() {
    Ordnance_DeleteAll();
    Explosion_Manager().MissionEnd();
    Explosion_Manager().MissionCleanup();
    Fun3dFixture::TearDown();
    // The base put the entity rows back: the pools go with their classes through ours.
    Weapons_InstallSeam();
    ExplosionClass_FreeAll();
    Weapon_DeleteAll();
    OrdnanceClass_FreeAll();
    WeaponClass_FreeAll();
    Classfnc_ResetOwners();
    DataFile_SetLoader(nullptr);
    files_.clear();
}

void WeaponsFixture::AddFile(const std::string& name, const std::string& text) { files_[name] = text; }

void WeaponsFixture::AddExplosion(const std::string& name, const content::ExplosionValues& values) {
    std::string text, error;
    // A failed ASSERT only returns from this helper, so no file is added and the calling test goes
    // on unless it checks for a fatal failure.
    ASSERT_TRUE(content::ExplosionDefinitionText(values, &text, &error)) << error;
    AddFile(name + ".odf", text);
}

void WeaponsFixture::AddOrdnance(const std::string& name, const content::OrdnanceValues& values) {
    std::string text, error;
    ASSERT_TRUE(content::OrdnanceDefinitionText(values, &text, &error)) << error;
    AddFile(name + ".odf", text);
}

void WeaponsFixture::AddWeapon(const std::string& name, const content::WeaponValues& values) {
    std::string text, error;
    ASSERT_TRUE(content::WeaponDefinitionText(values, &text, &error)) << error;
    AddFile(name + ".odf", text);
}

int WeaponsFixture::Loads() { return loads_; }

bool WeaponsFixture::Load(const char* name, std::vector<char>* bytes) {
    // The count goes up before the lookup, so a request for a name that was never added still
    // counts toward Loads().
    ++loads_;
    // A null name is looked up under the empty key.
    auto it = files_.find(name ? name : "");
    if (it == files_.end()) return false;
    // Only the text's characters are copied, with no terminating NUL added.
    bytes->assign(it->second.begin(), it->second.end());
    return true;
}

OrdnanceClass* OrdnancePrototype(const char* label) {
    // The first prototype whose label matches wins, and the label passed in must not be null.
    for (OrdnanceClass* p : OrdnanceClass::Prototypes())
        if (std::strcmp(p->label, label) == 0) return p;
    return nullptr;
}

WeaponClass* WeaponPrototype(const char* label) {
    for (WeaponClass* p : WeaponClass::Prototypes())
        if (std::strcmp(p->label, label) == 0) return p;
    return nullptr;
}
