#include "Objkr/objload.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Objkr/animobj.h"
#include "Objkr/classfnc.h"
#include "Objkr/entitysvc.h"
#include "Objkr/geometry.h"
#include "Objkr/parentmemo.h"
#include "core/bytes.h"
#include "core/helpers.h"
#include "core/debug.h"
#include "core/filecache.h"
#include "platform/statereset.h"

namespace {

// ---- neighbours' stand-ins -----------------------------------------------------------------

// Until the object layer installs its own (GameObjects_InstallSeam): a part keeps its type.
int32_t StandInObjectClassType(const char*, int32_t type) { return type; }
// Until the renderer installs its light table (Light_InstallServices): lights off, no lights.
int StandInLightingSetting() { return 1; }
// Ignores the light, so no light exists until a renderer installs its own hook.
void StandInLightCreate(Entity*, int, float, float, const Vector&, const Vector&) {}

// Forwards to AnimObj_Add. ReadAnim treats a return of 0 as success.
int AddAnimation(const uint8_t* chunk, uint32_t size, Entity* owner) { return AnimObj_Add(chunk, size, owner); }

// Until the terrain installs its own (Terrain_InstallSeam): headlight masks join no list.
void StandInTerrainAddEntity(Entity*) {}

// This is aggregate initialisation, so the order must follow the field order of ObjLoadServices.
constexpr ObjLoadServices kDefaultServices = {StandInObjectClassType, StandInLightingSetting, StandInLightCreate,
                                              StandInTerrainAddEntity, AddAnimation};
// Installers replace fields through ObjLoad_Services, and ObjLoad_ResetServices copies the
// defaults back.
ObjLoadServices g_services = kDefaultServices;

// ---- bytes --------------------------------------------------------------------------------

size_t Available(const uint8_t* chunk, const uint8_t* end) { return end > chunk ? size_t(end - chunk) : 0; }

// A part or parent name: up to 8 characters with bit 7 cleared, zero-padded from the first zero.
void CleanName(char out[9], const uint8_t* bytes) {
    // Clearing bit 7 turns a byte 0xC1 into 'A'. The ninth byte always stays zero, so out is a C
    // string.
    std::memset(out, 0, 9);
    for (int i = 0; i < 8 && bytes[i]; ++i) out[i] = static_cast<char>(bytes[i] & 0x7F);
}
// Four name bytes as one word through Bytes_U32; words 0 and 1 together cover an 8-byte name.
uint32_t Word(const char* name8, int index) { return Bytes_U32(reinterpret_cast<const uint8_t*>(name8) + 4 * index); }

// The 9 rotation floats and 3 position floats from p.
Matrix ReadPlacement(const uint8_t* p) {
    // The rows are read at 0, 12 and 24 and the position at 36 to 47, widened to double.
    // Everything else keeps its identity values.
    Matrix m = kIdentityMatrix;
    m.right = Bytes_Vec(p);
    m.up = Bytes_Vec(p + 12);
    m.front = Bytes_Vec(p + 24);
    m.posit = DVector{Bytes_F32(p + 36), Bytes_F32(p + 40), Bytes_F32(p + 44)};
    return m;
}

// Stops at the first zero byte, so the tag 'R','E','V',0 reads "REV", and a byte 0x01 becomes the
// text \x01.
std::string TagText(const void* tagBytes) {
    const auto* tag = static_cast<const uint8_t*>(tagBytes);
    std::string text;
    // A damaged file's tag is shown as escapes, so that a message never carries raw bytes.
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < 4 && tag[i]; ++i) {
        if (tag[i] >= 0x20 && tag[i] < 0x7F) {
            text.push_back(static_cast<char>(tag[i]));
        } else {
            text += "\\x";
            text.push_back(kHex[tag[i] >> 4]);
            text.push_back(kHex[tag[i] & 15]);
        }
    }
    return text;
}

// classData is treated as a PhysBody only for these three types. Any other root gets null, and the
// handlers then skip their physics fields.
PhysBody* CraftBody(Entity* root) {
    // A person's entity carries the same physics record as a craft's.
    if (!root || !root->classData || (root->type != kTypeCraft && root->type != kTypeCraft6 && root->type != kTypePerson))
        return nullptr;
    return static_cast<PhysBody*>(root->classData);
}

// ---- chunk handlers -----------------------------------------------------------------------

int NoOp(const uint8_t*, void*, const uint8_t*) { return 1; }

// Chunk offsets count from the chunk tag, since none of these tables sets kChunkPassData. The
// extra bytes go to result->extra rather than extraData, and at least 48 bytes must be present.
int ReadSdfc(const uint8_t* chunk, void* argument, const uint8_t* end) {
    auto* result = static_cast<ObjLoadResult*>(argument);
    if (!result || Available(chunk, end) < 48) return 0;
    std::memcpy(result->extra, chunk + 28, kEntityExtraSize);
    result->extraGiven = 1;
    return 1;
}

int ReadVdfc(const uint8_t* chunk, void* argument, const uint8_t* end) {
    auto* result = static_cast<ObjLoadResult*>(argument);
    if (!result || Available(chunk, end) < 56) return 0;
    if (PhysBody* body = CraftBody(result->root)) {
        // Mass sits at 52. A NaN, infinite or negative value is reported and leaves the body's
        // mass alone.
        const float mass = Bytes_F32(chunk + 52);
        if (std::isfinite(mass) && mass >= 0.0f) {
            // Mass and inverse mass are set together so they never disagree.
            EntityDynamics& d = body->dynamics;
            EntityDynamics_SetMass(d, mass, d.factorK);
            // A mass of 2 gives an inverse of 0.5. Anything up to 0.0001, zero included, gets
            // 1e30.
            d.invMass = mass > 0.0001f ? 1.0f / mass : 1e30f;
        } else {
            Debug_Printf("vehicle mass %f ignored\n", double(mass));
        }
    }
    // ReadVdf points extraData at vehicleScratch, so a vehicle read lands there either way.
    uint8_t* target = result->extraData ? result->extraData : result->vehicleScratch;
    std::memcpy(target, chunk + 32, kEntityExtraSize);
    result->extraGiven = 1;
    return 1;
}

int ReadSobj(const uint8_t* chunk, void* argument, const uint8_t* end) {
    auto* result = static_cast<ObjLoadResult*>(argument);
    // The name at 8 becomes "<name>.geo". An empty or "null" name passes null, which clears the
    // root's current geometry at key (0,0).
    if (!result || !result->root || Available(chunk, end) < 16) return 0;
    char name[16];
    // The root's own geometry goes through its list, so freeing the list gives its use back.
    GeomList_Add(result->root, ObjLoad_MakeName(name, chunk + 8, ".geo") ? name : nullptr, 0, 0);
    return 1;
}

// Parts of type 38 or 40, or of 70 up to 74 for structures and 70 up to 77 for vehicles, become
// entities without geometry.
bool SkipsGeometry(int32_t type, bool structure) {
    if (type == 38 || type == 40) return true;
    return type >= 70 && type <= (structure ? 74 : 77);
}

// After the tag and size comes the part count at 8, then records ordered by level, then state,
// then part. With 2 states and 3 parts, level 1, state 0, part 2 is record (1*2+0)*3+2 = 8. Only
// the level 0, state 0 records make entities; the other records add geometry to the same part
// entity by index.
int ReadGeoRecords(ObjLoadResult* result, const uint8_t* chunk, const uint8_t* end, int levels, int states,
                   size_t recordSize) {
    const bool structure = recordSize == kStructurePartSize;
    Entity* root = result ? result->root : nullptr;
    const size_t available = Available(chunk, end);
    if (!root || available < 12) return 0;
    const uint64_t parts = Bytes_U32(chunk + 8);
    // The whole record area is checked in 64 bits before the part slots are allocated, so an
    // oversized count fails here.
    const uint64_t need = 12 + uint64_t(levels) * uint64_t(states) * parts * recordSize;
    if (need > available) {
        Debug_Printf("%llu part records do not fit their chunk\n", static_cast<unsigned long long>(parts));
        return 0;
    }
    std::vector<Entity*> made(size_t(parts), nullptr);
    for (int level = 0; level < levels; ++level) {
        for (int state = 0; state < states; ++state) {
            for (size_t i = 0; i < made.size(); ++i) {
                const uint8_t* record = chunk + 12 + ((size_t(level) * size_t(states) + size_t(state)) * made.size() + i) * recordSize;
                if (level == 0 && state == 0) {
                    char parentName[9], partName[9];
                    CleanName(parentName, record + 56);
                    CleanName(partName, record);
                    Entity* parent = root;
                    // A parent named "world" or "null" (first 5 or 4 characters, any case) means
                    // the root. Other parents are searched in the tree built so far, so a parent
                    // part must come earlier in the records; a missing one draws a warning and the
                    // root is used.
                    if (Text_CompareNoCaseN(parentName, "world", 5) != 0 &&
                        Text_CompareNoCaseN(parentName, "null", 4) != 0) {
                        parent = ObjLoad_FindByName(root, Word(parentName, 0), Word(parentName, 1));
                        if (!parent) {
                            Error_Warning("Can't find parent %s for object %s", parentName, partName);
                            parent = root;
                        }
                    }
                    made[i] = ObjLoad_MakeEntity(parent, record, recordSize, nullptr, false);
                    // Stops at the first part that cannot be made. Parts already made stay
                    // attached to their parents.
                    if (!made[i]) return 0;
                }
                const int32_t type = Bytes_I32(record + 92);
                if (SkipsGeometry(type, structure)) continue;
                char name[16];
                const bool named = ObjLoad_MakeName(name, record, ".geo");
                // A structure record with an empty name gets no geometry at all. A vehicle record
                // without a usable name adds a null name instead, which clears the part's current
                // geometry only at key (0,0).
                if (structure && !record[0]) continue;
                GeomList_Add(made[i], named ? name : nullptr, state, level);
                // Weapon roots also file each vehicle part's level 2 geometry under level 3.
                if (!structure && level == 2 && root->type == kTypeWeapon)
                    GeomList_Add(made[i], named ? name : nullptr, state, 3);
            }
        }
    }
    return 1;
}

int ReadSgeo(const uint8_t* chunk, void* argument, const uint8_t* end) {
    return ReadGeoRecords(static_cast<ObjLoadResult*>(argument), chunk, end, kStructureLevels, kStructureStates,
                          kStructurePartSize);
}
int ReadVgeo(const uint8_t* chunk, void* argument, const uint8_t* end) {
    return ReadGeoRecords(static_cast<ObjLoadResult*>(argument), chunk, end, kVehicleLevels, kVehicleStates,
                          kVehiclePartSize);
}

// A vehicle part record holding only a name, a placement and a type code.
void LocatorRecord(uint8_t record[kVehiclePartSize], const char* name, const uint8_t* placement, int32_t type) {
    // The name is cut to 8 bytes, the placement is copied to bytes 8 through 55, and the type is
    // written low byte first at 92. Flags and bounds stay zero.
    std::memset(record, 0, kVehiclePartSize);
    Text_CopyFixed(reinterpret_cast<char*>(record), 8, name);
    std::memcpy(record + 8, placement, 48);
    for (int i = 0; i < 4; ++i) record[92 + i] = static_cast<uint8_t>(uint32_t(type) >> (8 * i));
}

int ReadVloc(const uint8_t* chunk, void* argument, const uint8_t* end) {
    auto* result = static_cast<ObjLoadResult*>(argument);
    Entity* root = result ? result->root : nullptr;
    if (!root || Available(chunk, end) < 60) return 0;
    // The kind word at 8 picks the case, and the placement follows at 12, which is why 60 bytes
    // are needed.
    const int32_t kind = Bytes_I32(chunk + 8);
    PhysBody* body = CraftBody(root);
    uint8_t record[kVehiclePartSize];
    switch (kind) {
    case '&': {
        // Without a physics record (a scratch model for measuring) nothing would ever drop the
        // reference a mask holds on the vehicle: no mask then.
        if (g_services.lightingSetting() == 1 || !body) {
            if (body) body->headlightMask = nullptr;
            return 1;
        }
        LocatorRecord(record, "hdlt_msk", chunk + 12, kind);
        Entity* mask = ObjLoad_MakeEntity(nullptr, record, sizeof record, nullptr, false);
        if (!mask) return 0;
        // Placed through the vehicle but not one of its parts; the extra reference keeps the
        // vehicle's records alive while the mask points at them.
        mask->up = root;
        EntityParent_Forget(mask);
        Entity_AddRefTree(root);
        if (body) body->headlightMask = mask;
        g_services.terrainAddEntity(mask);
        // The mask's geometry is filed at state 0, level 4.
        GeomList_Add(mask, "hdlv_msk.geo", 0, 4);
        return 1;
    }
    case '(': {
        LocatorRecord(record, "", chunk + 12, kTypeCockpitPart);
        Entity* cockpit = ObjLoad_MakeEntity(root, record, sizeof record, nullptr, false);
        if (!cockpit) return 0;
        if (body) body->cockpitPart = cockpit;
        return 1;
    }
    case '*':
        // Offset 48 is the position part of the placement (12 + 36).
        if (body) body->locatorPoint = Bytes_Vec(chunk + 48);
        return 1;
    default:
        // Any other kind becomes a child of the root with the kind as its type.
        LocatorRecord(record, "", chunk + 12, kind);
        return ObjLoad_MakeEntity(root, record, sizeof record, nullptr, false) ? 1 : 0;
    }
}

int ReadLobj(const uint8_t* chunk, void* argument, const uint8_t* end) {
    auto* result = static_cast<ObjLoadResult*>(argument);
    if (!result || !result->root || Available(chunk, end) < 76) return 0;
    g_services.lightCreate(result->root, Bytes_I32(chunk + 8), Bytes_F32(chunk + 72), Bytes_F32(chunk + 68), Bytes_Vec(chunk + 36),
                           Bytes_Vec(chunk + 48));
    result->root->flags |= kEntityHasLight;
    return 1;
}

int ReadAnim(const uint8_t* chunk, void* argument, const uint8_t* end) {
    auto* result = static_cast<ObjLoadResult*>(argument);
    if (!result || !result->root) return 0;
    // The hook gets the whole chunk, header included, and its size. Only a return of 0 counts as
    // success.
    return g_services.animAdd(chunk, static_cast<uint32_t>(Available(chunk, end)), result->root) == 0;
}

int ReadColp(const uint8_t* chunk, void* argument, const uint8_t* end) {
    auto* result = static_cast<ObjLoadResult*>(argument);
    if (!result || !result->root || Available(chunk, end) < 56) return 0;
    // kTypeCraft6 roots keep no collision values, but the chunk still succeeds.
    if (result->root->type == kTypeCraft6) return 1;
    // Twelve floats from 8 to 55, kept in file order; ObjLoad_NewMatrix reorders them.
    for (int i = 0; i < 12; ++i) result->collision[i] = Bytes_F32(chunk + 8 + 4 * i);
    result->collisionGiven = 1;
    return 1;
}

// ---- revisions ----------------------------------------------------------------------------

struct RevisionEntry {
    const char* extension;
    int revision;
};
// The expected revision for each extension. An extension not listed skips the check with a
// warning.
constexpr RevisionEntry kRevisions[] = {
    {".msn", 2}, {".gdf", 7}, {".sdf", 8}, {".vcf", 3}, {".vdf", 7},
    {".vsf", 2}, {".vtf", 2}, {".wdf", 5}, {".xdf", 4}, {".cdf", 1},
};

// Keeps the file-cache lock for the length of a read, whatever way the read ends.
class CacheLock {
public:
    // data_ is null when the item is not available, and then the destructor unlocks nothing.
    explicit CacheLock(const char* name) : name_(name), data_(Cache_UseItem(name)) {}
    ~CacheLock() {
        if (data_) Cache_UnlockItem(name_);
    }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;
    const uint8_t* data() const { return static_cast<const uint8_t*>(data_); }

private:
    const char* name_;
    void* data_;
};

}  // namespace

// ---- tables -------------------------------------------------------------------------------

const ObjLoadChunkEntry kObjLoadHeaderTable[2] = {
    {{'B', 'W', 'D', '2'}, 0, NoOp, kChunkFatal | kChunkMandatory},
    {{'R', 'E', 'V', 0}, 0, ObjLoad_CheckRevision, kChunkFailOnFail | kChunkArgFileName},
};

// Entries are matched in order. A chunk whose tag does not fit the current entry moves the reader
// on to later entries, so chunks must follow this order. EXIT ends the walk and receives the entry
// itself as its argument.
const ObjLoadChunkEntry kObjLoadStructureTable[7] = {
    {{'S', 'D', 'F', 'C'}, 0, ReadSdfc, kChunkArgResult},
    {{'S', 'O', 'B', 'J'}, 0, ReadSobj, kChunkArgResult},
    {{'S', 'G', 'E', 'O'}, 0, ReadSgeo, kChunkArgResult},
    {{'S', 'C', 'H', 'K'}, 0, NoOp, kChunkArgResult | kChunkRepeat},
    {{'L', 'O', 'B', 'J'}, 0, ReadLobj, kChunkArgResult | kChunkRepeat},
    {{'A', 'N', 'I', 'M'}, 0, ReadAnim, kChunkArgResult},
    {{'E', 'X', 'I', 'T'}, 0, nullptr, kChunkArgEntry},
};

// Entries with a null handler, such as VSHL and SPCS, count as read without a call. HLOC's
// kChunkCounted lets it sit inside a counted run without a warning.
const ObjLoadChunkEntry kObjLoadVehicleTable[14] = {
    {{'V', 'D', 'F', 'C'}, 0, ReadVdfc, kChunkArgResult},
    {{'S', 'O', 'B', 'J'}, 0, ReadSobj, kChunkArgResult},
    {{'V', 'S', 'H', 'L'}, 0, nullptr, kChunkSkipped},
    {{'V', 'L', 'O', 'C'}, 0, ReadVloc, kChunkArgResult | kChunkRepeat},
    {{'V', 'G', 'E', 'O'}, 0, ReadVgeo, kChunkArgResult},
    {{'A', 'N', 'I', 'M'}, 0, ReadAnim, kChunkArgResult},
    {{'V', 'C', 'H', 'K'}, 0, NoOp, kChunkArgResult | kChunkRepeat},
    {{'L', 'O', 'B', 'J'}, 0, ReadLobj, kChunkArgResult | kChunkRepeat},
    {{'C', 'O', 'L', 'P'}, 0, ReadColp, kChunkArgResult},
    {{'W', 'L', 'O', 'C'}, 0, NoOp, kChunkArgResult},
    {{'H', 'L', 'O', 'C'}, 0, NoOp, kChunkArgResult | kChunkCounted},
    {{'E', 'T', 'B', 'L'}, 0, NoOp, kChunkArgResult | kChunkRepeat},
    {{'S', 'P', 'C', 'S'}, 0, nullptr, kChunkSkipped},
    {{'E', 'X', 'I', 'T'}, 0, nullptr, kChunkArgEntry},
};

// Returns the live services so that installers can overwrite single hooks.
ObjLoadServices& ObjLoad_Services() { return g_services; }
void ObjLoad_ResetServices() { g_services = kDefaultServices; }
GV_STATE_RESET(Tables, ObjLoad_ResetServices);


// ---- the chunk reader ---------------------------------------------------------------------

const uint8_t* ObjLoad_ReadChunks(const uint8_t* at, const uint8_t* end, ObjLoadChunkEntry* table, int entries,
                                  void* argument, const char* fileName) {
    // Each chunk has its tag at 0 and its total size, header included, at 4. The result is the
    // first unread byte, or null after a bad size, a fatal or fail-on-fail handler error, or a
    // missing mandatory chunk.
    if (!at || !end || !table || entries <= 0) return nullptr;
    const char* file = fileName ? fileName : "";
    const bool passData = (table[0].flags & kChunkPassData) != 0;
    bool failed = false;
    bool inCountedRun = false;
    int entry = 0;
    while (entry < entries && at < end) {
        // A size below the header or beyond the buffer ends the walk: that chunk and everything
        // after it stay unread, and the result is null.
        const uint32_t size = Available(at, end) >= kChunkHeaderSize ? Bytes_U32(at + 4) : 0;
        if (size < kChunkHeaderSize || size > Available(at, end)) {
            const std::string tag = Available(at, end) >= 4 ? TagText(at) : std::string("cut");
            Error_Warning("Warning - %s chunk of %s has a bad size (%u)", tag.c_str(), file, unsigned(size));
            failed = true;
            break;
        }
        ObjLoadChunkEntry& e = table[entry];
        if (std::memcmp(at, e.tag, 4) != 0) {
            // A tag that fits no entry up to the last one ends the walk, leaving at on that chunk.
            // With entries VDFC, SOBJ, VSHL, VLOC, VGEO, a VGEO right after VDFC skips three
            // entries to reach its match.
            if (entry == entries - 1) break;
            ++entry;
            continue;
        }
        // The seen flag is set on the table passed in, which is why ObjLoad_ReadFile passes
        // copies.
        e.flags |= kChunkSeen;
        // A count chunk opens a run. A later chunk without kChunkCounted closes the run with a
        // warning, and a second count chunk inside a run also warns.
        if (e.flags & kChunkCount) {
            if (inCountedRun) Error_Warning("Warning - too many count chunks found");
            inCountedRun = true;
        } else if (inCountedRun && !(e.flags & kChunkCounted)) {
            Error_Warning("Warning - expected count chunk");
            inCountedRun = false;
        }
        const uint32_t sources = e.flags & (kChunkArgResult | kChunkArgEntry | kChunkArgFileName);
        // sources & (sources - 1) is non-zero when more than one argument flag is set; result,
        // then entry, then file name then wins.
        if (sources & (sources - 1)) Error_Warning("Warning - attempt made to pass too many variables");
        void* handlerArgument = nullptr;
        if (e.flags & kChunkArgResult) handlerArgument = argument;
        else if (e.flags & kChunkArgEntry) handlerArgument = &e;
        else if (e.flags & kChunkArgFileName) handlerArgument = const_cast<char*>(file);

        // A null handler counts as success. With kChunkPassData on the first entry, handlers get
        // the bytes after the header instead of the tag; end is always the chunk's end.
        const bool ok = !e.handler || e.handler(passData ? at + kChunkHeaderSize : at, handlerArgument, at + size);
        if (!ok) {
            const std::string tag = TagText(e.tag);
            if (e.flags & kChunkFatal) {
                Error_Fatal("Error - reading of %s chunk failed\nin %s", tag.c_str(), file);
                return nullptr;
            }
            if (e.flags & kChunkWarn) Error_Warning("Error - reading of %s chunk failed\nin %s", tag.c_str(), file);
            // StopOnFail returns the failing chunk's start so that the caller can resume there.
            // Without StopOnFail or FailOnFail, a failure is only reported and the walk goes on.
            if (e.flags & kChunkStopOnFail) return at;
            if (e.flags & kChunkFailOnFail) return nullptr;
        }
        at += size;
        // Repeat entries stay current, so a run of chunks with that tag all reach one handler.
        if (!(e.flags & kChunkRepeat)) ++entry;
    }
    // The mandatory check runs even after a bad size.
    for (int i = 0; i < entries; ++i) {
        if ((table[i].flags & kChunkMandatory) && !(table[i].flags & kChunkSeen)) {
            Error_Fatal("Error - mandatory %s chunk not found\nin %s", TagText(table[i].tag).c_str(), file);
            return nullptr;
        }
    }
    return failed ? nullptr : at;
}

int ObjLoad_ReadFile(const char* name, const ObjLoadChunkEntry* table, int entries, void* argument) {
    if (!name || !table || entries <= 0) return 0;
    // The lock lives to the end of the function, keeping the cached bytes valid for both walks.
    CacheLock lock(name);
    if (!lock.data()) return 0;
    const uint8_t* end = lock.data() + Cache_GetItemSize(name);
    // The header entries and the body table are copied so that kChunkSeen from this read never
    // sticks to the shared tables.
    ObjLoadChunkEntry header[2] = {kObjLoadHeaderTable[0], kObjLoadHeaderTable[1]};
    const uint8_t* at = ObjLoad_ReadChunks(lock.data(), end, header, 2, argument, name);
    // The body walk starts where the header walk stopped.
    if (!at) return 0;
    std::vector<ObjLoadChunkEntry> body(table, table + entries);
    return ObjLoad_ReadChunks(at, end, body.data(), entries, argument, name) ? 1 : 0;
}

int ObjLoad_ExpectedRevision(const char* extension) {
    if (!extension) return -1;
    // Extensions are compared without case, so ".SDF" matches. The result is -1 for null or an
    // unlisted extension.
    for (const RevisionEntry& entry : kRevisions)
        if (Text_CompareNoCase(entry.extension, extension) == 0) return entry.revision;
    return -1;
}

int ObjLoad_CheckRevision(const uint8_t* chunk, void* fileName, const uint8_t* end) {
    const char* name = fileName ? static_cast<const char*>(fileName) : "";
    if (Available(chunk, end) < 12) return 0;
    // The revision word sits at 8. The extension is taken from the last dot of the file name, so a
    // name without a dot is an unknown type and passes with a warning.
    const char* dot = std::strrchr(name, '.');
    const int expected = ObjLoad_ExpectedRevision(dot);
    if (expected < 0) {
        Error_Warning("Unknown file type found: %s", name);
        return 1;
    }
    // A mismatch returns 0, and the REV entry's kChunkFailOnFail then makes the whole read fail.
    if (Bytes_U32(chunk + 8) != uint32_t(expected)) {
        Error_Warning("Bad BWD revision for file %s", name);
        return 0;
    }
    return 1;
}

// ---- the readers --------------------------------------------------------------------------

int ObjLoad_ReadSdf(Entity* root, ObjLoadResult* result, const char* fileName) {
    // A missing name, or one beginning with "null", counts as success with nothing read.
    if (!fileName || Text_CompareNoCaseN(fileName, "null", 4) == 0) return 1;
    if (!result) return 0;
    result->root = root;
    // Without a buffer from the caller, the extra bytes land in result->extra.
    if (!result->extraData) result->extraData = result->extra;
    return ObjLoad_ReadFile(fileName, kObjLoadStructureTable, 7, result);
}

int ObjLoad_ReadVdf(Entity* root, ObjLoadResult* result, const char* path) {
    if (!path || Text_CompareNoCaseN(path, "null", 4) == 0) return 1;
    if (!result) return 0;
    // The directory and everything from the first dot are dropped, then ".vdf" is appended:
    // "models\\hover.x.y" reads "hover.vdf".
    std::string name = path;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name.erase(dot);
    if (name.empty() || Text_CompareNoCaseN(name.c_str(), "null", 4) == 0) return 1;
    name += ".vdf";
    result->root = root;
    // A vehicle's extra bytes are kept apart: the table record gets the caller's own.
    result->extraData = result->vehicleScratch;
    return ObjLoad_ReadFile(name.c_str(), kObjLoadVehicleTable, 14, result);
}

// ---- names, entities, look-ups ------------------------------------------------------------

bool ObjLoad_MakeName(char* out, const uint8_t* name, const char* extension) {
    // out must hold 8 characters plus the extension and a NUL, or 9 bytes when there is no
    // extension. A missing, empty or "null" name returns false and leaves out empty.
    out[0] = 0;
    if (!name) return false;
    char clean[9];
    CleanName(clean, name);
    if (!clean[0] || Text_CompareNoCaseN(clean, "null", 4) == 0) return false;
    size_t n = std::strlen(clean);
    std::memcpy(out, clean, n);
    if (extension && extension[0]) {
        std::strcpy(out + n, extension);
    } else {
        // Without an extension the rest of the 9 bytes is zeroed, so the name stays
        // NUL-terminated.
        std::memset(out + n, 0, 9 - n);
    }
    return true;
}

Entity* ObjLoad_MakeEntity(Entity* parent, const uint8_t* record, size_t recordSize, const char* name8,
                           bool classOnly) {
    // Records shorter than a vehicle part are refused. The name comes from name8 when given,
    // otherwise from the record's first 8 bytes.
    if (!record || recordSize < kVehiclePartSize) return nullptr;
    char name[9];
    CleanName(name, name8 ? reinterpret_cast<const uint8_t*>(name8) : record);
    Entity* e = Entity_New(parent);
    Entity_SetName(e, name);
    e->local = ReadPlacement(record + 8);
    // A "null" part whose first rotation row is all zero gets the identity matrix instead, and its
    // position is reset along with it.
    if (Text_CompareNoCase(name, "null") == 0 && Bytes_F32(record + 8) == 0.0f && Bytes_F32(record + 12) == 0.0f &&
        Bytes_F32(record + 16) == 0.0f)
        e->local = kIdentityMatrix;
    e->flags = Bytes_U32(record + 96);
    int32_t type = Bytes_I32(record + 92);
    if (type == kTypeCraft || type == kTypePowerUp || type == kTypeCraft6) type = g_services.objectClassType(name, type);
    Classfnc_SetClass(e, type);
    // classOnly leaves the bounds and spinner values unset.
    if (!classOnly) {
        const Vector centre = Bytes_Vec(record + 64);
        const Vector half = Bytes_Vec(record + 80);
        e->boundsCentre = centre;
        e->boundsRadius = Bytes_F32(record + 76);
        // A centre of (0,2,0) and half size of (1,1,1) give a box from (-1,1,-1) to (1,3,1). The
        // radius at 76 is stored as it is.
        e->boxMin = Vector{centre.x - half.x, centre.y - half.y, centre.z - half.z};
        e->boxMax = Vector{centre.x + half.x, centre.y + half.y, centre.z + half.z};
        // Spinner fields at 100 to 115 exist only in records at least as long as a structure part.
        if (type == kTypeSpinner && recordSize >= kStructurePartSize) {
            Spinner_SetRate(e, Bytes_F32(record + 104), Bytes_F32(record + 108), Bytes_F32(record + 112));
            Spinner_SetValues(e, Bytes_F32(record + 100));
        }
    }
    return e;
}

Entity* ObjLoad_FindByName(Entity* root, uint32_t word1, uint32_t word2) {
    // Depth-first with an explicit stack, returning the first entity whose two name words match.
    // The root's own siblings are not searched, but every descendant and its siblings are.
    std::vector<Entity*> stack;
    if (root) stack.push_back(root);
    while (!stack.empty()) {
        Entity* e = stack.back();
        stack.pop_back();
        if (Entity_NameWord(e, 0) == word1 && Entity_NameWord(e, 1) == word2) return e;
        if (e->next && e != root) stack.push_back(e->next);
        if (e->child) stack.push_back(e->child);
    }
    return nullptr;
}

Entity* ObjLoad_FindByName(Entity* root, const char* name) {
    char name8[8] = {};
    // Copies the name into 8 zeroed bytes so that it is keyed like a part name.
    Text_CopyFixed(name8, 8, name);
    return ObjLoad_FindByName(root, Word(name8, 0), Word(name8, 1));
}

ObjLoadCollision* ObjLoad_NewMatrix(const ObjLoadResult& result) {
    // Zeroed by calloc, and the caller owns the record.
    auto* record = static_cast<ObjLoadCollision*>(std::calloc(1, sizeof(ObjLoadCollision)));
    if (!record) return nullptr;
    record->counts[0] = record->counts[1] = record->counts[2] = 4;
    // The values come in groups of four: collision 7..4, then 11..8, then 3..0. That is the
    // second, third and first groups in turn, each one reversed.
    static constexpr int kOrder[12] = {7, 6, 5, 4, 11, 10, 9, 8, 3, 2, 1, 0};
    for (int i = 0; i < 12; ++i) record->values[i] = result.collision[kOrder[i]];
    return record;
}
