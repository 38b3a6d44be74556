/*
 * Keeps a registry of named object factories and saves and loads sObject instances by factory
 * name. A saved object starts with a fixed-length name field and its own address as the saved
 * pointer, followed by the object's own fields. Loading reads that head, finds the factory by name
 * and creates the object. It then registers the saved pointer against the new object so that later
 * fixups can resolve it.
 */
#include "core/factory.h"

#include <cstring>
#include <vector>

#include "core/debug.h"
#include "core/fieldarchive.h"
#include "core/fixup.h"

namespace {
// Registration order is lookup order.
std::vector<FactoryReg*>& Registry() {
    static std::vector<FactoryReg*> registry;
    return registry;
}
}  // namespace

void Factory_Register(FactoryReg* entry) {
    if (entry) Registry().push_back(entry);
}

const FactoryReg* Factory_Find(const char* name) {
    if (!name) return nullptr;
    // The first registered match wins, so a duplicate name registered later is never found.
    for (const FactoryReg* entry : Registry())
        if (entry->name && std::strcmp(entry->name, name) == 0) return entry;
    return nullptr;
}

size_t Factory_Count() { return Registry().size(); }

const FactoryReg* Factory_At(size_t index) { return index < Registry().size() ? Registry()[index] : nullptr; }

void Factory_Clear() { Registry().clear(); }

sObject::~sObject() = default;

bool sObject::PostLoad() { return true; }

bool sObject_Save(FILE* stream, sObject* object) {
    if (!object) return false;
    // Objects marked doNotSave count as saved but write nothing.
    if (object->doNotSave) return true;
    const FactoryReg* factory = object->GetFactory();
    if (!factory || !factory->name) return false;
    char name[kFactoryNameLength] = {};
    // The buffer is zeroed and strncpy leaves its last byte alone, so a name that fills it is cut
    // and still terminated.
    std::strncpy(name, factory->name, sizeof name - 1);
    return Field_WriteString(stream, name, sizeof name, "name") && Field_WritePointer(stream, object, "sObject") &&
           object->Save(stream);
}

bool sObject_ReadHead(char (&name)[kFactoryNameLength + 1], uint32_t* saved) {
    if (!Field_ReadString("name", name, kFactoryNameLength)) return false;
    // Before version 1002 the pointer was stored as four raw bytes, assembled below low byte
    // first.
    if (Field_Version() >= 1002) return Field_ReadPointer("sObject", saved);
    uint8_t bytes[4];
    if (!Field_ReadBytes("sObject", bytes, sizeof bytes)) return false;
    *saved = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
}

bool sObject_LoadFields(sObject* object, uint32_t saved, FixupKind kind) {
    // The queue size is taken first so that a failed Load can drop the fixups it queued. The
    // pointer registration is then undone and the object deleted, leaving the caller with nothing
    // to free.
    const size_t queued = Field_FixupQueueSize();
    Field_RegisterPointer(saved, object, kind);
    if (object->Load()) return true;
    Field_TruncateFixupQueue(queued);
    Field_UnregisterPointer(saved, object);
    delete object;
    return false;
}

sObject* sObject_Load() {
    char name[kFactoryNameLength + 1] = {};
    uint32_t saved = 0;
    if (!sObject_ReadHead(name, &saved)) return nullptr;
    const FactoryReg* factory = Factory_Find(name);
    if (!factory || !factory->create) {
        Debug_Printf("sObject_Load: no factory for \"%s\"\n", name);
        return nullptr;
    }
    sObject* object = factory->create();
    if (!object) return nullptr;
    return sObject_LoadFields(object, saved, FixupKind::Other) ? object : nullptr;
}
