// Saved pointer fix-up.
//
// Saved "addresses" are 32-bit save ids. While a stream is written, every object whose address
// or a pointer to it is saved gets an id (Field_SaveId, the same id for the same object, 0 for
// none). On load each re-created object registers the id it was saved under, every pointer field
// read with Field_ReadPointerFixup is queued, and once all sections are read the queued fields
// are rewritten with the live objects. Saved game-object handles are re-found by their serial.
//
// Ids are typed: each registration records what kind of object it is, each queued field the kind
// it holds. A saved file is outside input, so an id may name an object of another kind (a game
// object where a process belongs): the fix-up then refuses the load instead of writing the wrong
// object into the field.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// What a saved id names.
enum class FixupKind : uint8_t {
    Object,    // a game object
    Process,   // an AI process
    Task,      // an AI task of any kind: a field of this kind also takes a unit task
    UnitTask,  // a unit task
    Path,      // an AI path
    Mission,   // an AI mission
    Other,     // any other persistent object
};
// "game object", "AI process", ... for messages.
const char* FixupKind_Name(FixupKind kind);
// Whether a field that expects the one kind may hold an object registered as the other.
bool FixupKind_Accepts(FixupKind expected, FixupKind registered);

// ---- Save ids (writing) ----
// The id of object in the stream being written: 0 for null, else a number given on first use.
uint32_t Field_SaveId(const void* object);
// Forgets all ids; the save code calls it before and after each stream.
void Field_ResetSaveIds();

// ---- Pointer map (loading) ----
// Records that the saved id now names the live object of the kind. The first pair for an id wins
// a lookup, but either fix-up step refuses a load in which two objects registered one id.
// A shared object (a named path of the map) may have any number of owners; any other object
// has at most one (Field_ClaimOwnership).
void Field_RegisterPointer(uint32_t saved, void* live, FixupKind kind, bool shared = false);
// Drops the pair (saved, live), for an object whose load failed and which was destroyed.
void Field_UnregisterPointer(uint32_t saved, const void* live);
// The live object of the first pair with the saved id; null for 0 or an unknown id.
void* Field_LookupPointer(uint32_t saved);
size_t Field_PointerMapSize();

// ---- Fix-up queue ----
// Reads a pointer field like Field_ReadPointer, stores the saved id in the pointer field (as a
// number, until the fix-up) and queues the field with the kind it holds. owner names the field
// in messages ("GameObject aiProcess"); the section set last is kept with it.
bool Field_ReadPointerFixupRaw(const char* name, void* field, size_t fieldWidth, FixupKind expected,
                               const char* owner);
template <class T>
bool Field_ReadPointerFixup(const char* name, T** field, FixupKind expected, const char* owner = nullptr) {
    return Field_ReadPointerFixupRaw(name, static_cast<void*>(field), sizeof(T*), expected, owner);
}
// Marks the field queued last at this address as one that owns what it names: the holder frees
// it when it lets go. Two owning fields naming one object that is not shared would free it twice,
// or free it under the other, so either fix-up step refuses such a load.
void Field_ClaimOwnership(const void* field);
// The section whose fields are queued from now on, named in messages ("game object"); the
// loader sets it before each section.
void Field_SetFixupSection(const char* section);
size_t Field_FixupQueueSize();
// Drops the entries queued after the first count (those of an object whose load failed).
void Field_TruncateFixupQueue(size_t count);
// Early fix-up: every queued field with a non-zero id that has a pair gets its live object;
// unknown ids stay as they are; the queue is kept. False, with no field written, when two objects
// registered one id, when an id names an object of a kind its field does not hold, or when two
// owning fields name one object that is not shared (Field_FixupError says which).
bool Field_FixupEarly();
// Final fix-up: every queued field with a non-zero id gets its live object, or null when the id
// has no pair; then the queue and the pointer map are freed. False as the early step is, with no
// field written and the queue and map kept (the caller discards the load).
bool Field_ResolvePointers();
// Why the last fix-up refused: the section, the field and the two kinds (or the two owning
// fields); empty after success.
const std::string& Field_FixupError();
void Field_FreePointerMap();
// For a load that failed: drops the queue and the map without touching any field.
void Field_DiscardFixups();

// ---- Saved object handles ----
// The object pool answers with the handle of the first live object whose 23-bit serial is the
// given one, or 0.
using FieldHandleFinder = uint32_t (*)(uint32_t serial);
void Field_SetHandleFinder(FieldHandleFinder finder);  // null restores the stand-in
// 0 for 0; else the current handle of the live object with the saved handle's serial, or 0.
uint32_t Field_ResolveHandle(uint32_t saved);

// For a load that failed: every queued field that still holds its saved id (no live object
// took its place) is set to null, so that tearing the half-built objects down never mistakes an
// id for an object. Runs before Field_DiscardFixups.
void Field_ClearUnresolved();
