/*
 * Keeps two registries of object classes: one prototype per kind, and classes derived from
 * definition files on the first look-up of their 8-byte name. Find cleans the name and scans the
 * loaded list. Failing that, it opens "<name>.odf", picks a prototype by the file's class label
 * and asks it to derive; the derived constructor reads each key with the prototype's value as
 * fallback. Build makes a root entity for a class, reads its model, stores the class's bounds,
 * enters the entity in the table and lets the class make the object. The cost, side and box
 * helpers only read the finished class fields.
 */
#include "fun3d/gameobjectclass.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Objkr/classfnc.h"
#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Objkr/objload.h"
#include "core/datafile.h"
#include "core/debug.h"
#include "core/helpers.h"
#include "core/odf.h"
#include "core/registration.h"
#include "core/seams/cockpit.h"
#include "core/seams/missions.h"
#include "core/seams/net.h"
#include "core/seams/render.h"
#include "core/seams/weapons.h"
#include "fun3d/gameobject.h"
#include "platform/statereset.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"

namespace {

// The cheat bit CheatOn tests for free building; CheatOn reads every bit as off in a network game.
constexpr uint32_t kCheatFreeBuilding = 0x2;
// Class look-ups load classes that look up further classes (pilots, parts of models); a chain
// this deep means the definitions name each other without end.
constexpr int kFindDepthLimit = 16;

// Indexed by side number, so the order must match kSideUnknown..kSideAlien: SideByName returns the
// index and SideName indexes with the side.
const char* const kSideNames[4] = {"unknown", "american", "soviet", "alien"};

uint32_t g_debugFlags = 0;
// Count of Find calls currently inside Derive; Find raises it before Derive and lowers it after,
// so it is back to 0 when the outermost look-up ends.
int g_findDepth = 0;

// Both lists outlive every class (never destroyed), so a class may leave its list whenever it
// goes, program exit included.
std::vector<GameObjectClass*>& PrototypeList() {
    static auto* list = new std::vector<GameObjectClass*>;
    return *list;
}

std::vector<GameObjectClass*>& LoadedList() {
    static auto* list = new std::vector<GameObjectClass*>;
    return *list;
}

void Unlist(std::vector<GameObjectClass*>& list, GameObjectClass* cls) {
    // Erase-remove drops every entry equal to cls and changes nothing when cls is absent.
    list.erase(std::remove(list.begin(), list.end(), cls), list.end());
}

// An 8-byte definition name: at most 8 characters up to the first zero, bit 7 of every byte
// cleared, zero-padded.
void CleanName(char out[kClassNameSize], const char* name) {
    std::memset(out, 0, kClassNameSize);
    if (!name) return;
    // Stops at the first zero or after 8 bytes; e.g. "abc" gives a, b, c and five zeros, and a
    // 10-character name keeps only its first 8.
    for (int i = 0; i < kClassNameSize && name[i]; ++i) out[i] = static_cast<char>(name[i] & 0x7F);
}

// The name as text: up to the first zero of the 8 bytes.
std::string NameText(const char name[kClassNameSize]) {
    size_t n = 0;
    while (n < static_cast<size_t>(kClassNameSize) && name[n]) ++n;
    return std::string(name, n);
}

bool CheatOn(uint32_t bit) {
    if (Seam_Net().isNetworkGame()) return false;
    return (Seam_Cockpit().cheatFlags() & bit) != 0;
}

// The user's team and its allies (team numbers outside 0..7 are nobody's allies).
bool AlliedWithUser(int32_t team) {
    if (team < 0 || team >= kTeamCount) return false;
    const int32_t userTeam = GameObject_GetUserTeam();
    if (team == userTeam) return true;
    // Alliance is read from the user's team record; with no record, only the user's own team
    // counts.
    const TeamRecord* record = TeamRecord::Get(userTeam);
    return record && record->IsAlly(team);
}

// The model file read for an entity of the type code: 1 vehicle, 2 structure, 0 none.
int ModelKindOf(int32_t type) {
    // Vehicle codes read through ObjLoad_ReadVdf with the bare base name, structure codes through
    // ObjLoad_ReadSdf with ".sdf" appended; other codes read nothing.
    switch (type) {
        case 1: case 3: case 4: case 6:
            return 1;
        case 2: case 5: case 7: case 8: case 10: case 15:
            return 2;
        default:
            return 0;
    }
}

// Reads the class's model into root (whose type code chooses the file). Nonzero on success.
int ReadModel(const GameObjectClass* cls, Entity* root, ObjLoadResult* result) {
    const std::string base = NameText(cls->baseName);
    switch (ModelKindOf(root->type)) {
        case 1:
            return ObjLoad_ReadVdf(root, result, base.c_str());
        case 2:
            return ObjLoad_ReadSdf(root, result, (base + ".sdf").c_str());
        default:
            // A kind with no model file counts as a success, so Build gives no warning for it.
            return 1;
    }
}

// The root's extents, centre and radius into the class.
void StoreBounds(GameObjectClass* cls, const Entity* root) {
    Vector min{}, max{};
    Entity_ComputeExtents(root, min, max);
    // Each axis is checked on its own, so extents inverted on any single axis count as no
    // geometry.
    if (min.x > max.x || min.y > max.y || min.z > max.z) {
        // No geometry at all: a point at the origin.
        cls->boxMin = cls->boxMax = cls->sphereCentre = Vector{0.0f, 0.0f, 0.0f};
        cls->sphereRadius = 0.0f;
        return;
    }
    cls->boxMin = min;
    cls->boxMax = max;
    // The centre is the box midpoint; e.g. min (-2,0,-4) and max (2,6,4) give (0,3,0). The radius
    // is then measured by the entity about that point, not taken from the box.
    cls->sphereCentre = Vector{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f};
    cls->sphereRadius = Entity_ComputeRadius(root, cls->sphereCentre.x, cls->sphereCentre.y, cls->sphereCentre.z);
}

// Finds the weapon class named for a hardpoint, dropping those a network game forbids.
WeaponClass* HardpointWeapon(const char name[kClassNameSize]) {
    if (!name[0]) return nullptr;
    WeaponClass* weapon = Seam_Weapons().weaponClassFind(name);
    // Outside a network game every found weapon is kept; only network games apply the two rules
    // below.
    if (!weapon || !Seam_Net().isNetworkGame()) return weapon;
    NetSeam& net = Seam_Net();
    if (Seam_Weapons().weaponClassSignature(weapon) == Signature("SNIP") && !net.allowSniperWeapons()) return nullptr;
    // NameId needs a terminated string, so the 8 bytes go into a zeroed 9-byte buffer.
    char padded[kClassNameSize + 1] = {};
    std::memcpy(padded, name, kClassNameSize);
    // The splinter weapon is dropped only when the session disallows it and is not a deathmatch.
    if (NameId(padded) == DefName_Id(DefName::gsplint) && !net.allowSplinterWeapon() && !net.isDeathmatch())
        return nullptr;
    return weapon;
}

}  // namespace

uint32_t& GameObjectClass_DebugFlags() { return g_debugFlags; }

// ---- construction -------------------------------------------------------------------------

GameObjectClass::GameObjectClass() : signature(Signature("GOBJ")), prototype(this) {
    PrototypeList().push_back(this);
}

// Joins the loaded list first, and defName is set before the pilot look-ups, so a nested Find of
// this same name returns this object instead of deriving it again.
GameObjectClass::GameObjectClass(GameObjectClass* p, const char* name) : prototype(p), derived_(true) {
    LoadedList().push_back(this);
    SizePlannerSlots();

    signature = p->signature;
    label = p->label;
    category = p->category;
    CleanName(defName, name);
    // The id depends only on the cleaned name, so a name gives the same id in every run.
    classId = GameObjectClass_IdOfName(defName);
    const std::string defText = NameText(defName);
    std::snprintf(fileName, sizeof fileName, "%s.odf", defText.c_str());
    OdfFile odf(fileName);

    // The geometry name defaults to the definition name itself, not to the prototype's.
    odf.GetName8(kOdfGeometryName, baseName, defName);
    odf.GetInt(kOdfScrapCost, &scrapCost, p->scrapCost);
    odf.GetInt(kOdfScrapValue, &scrapValue, p->scrapValue);
    odf.GetInt(kOdfPilotCost, &pilotCost, p->pilotCost);
    odf.GetFloat(kOdfBuildTime, &buildTime, p->buildTime);
    odf.GetInt(kOdfHealth, &health, p->health);
    odf.GetInt(kOdfAmmo, &ammo, p->ammo);
    char spriteName[32];
    odf.GetString(kOdfSpriteName, spriteName, sizeof spriteName, "");
    // An empty sprite key keeps the prototype's index; a given name is looked up through the
    // render seam.
    spriteIndex = spriteName[0] ? Seam_Render().spriteFind(spriteName) : p->spriteIndex;
    odf.GetString(kOdfFriendProcess, friendProcess, sizeof friendProcess, p->friendProcess);
    odf.GetString(kOdfEnemyProcess, enemyProcess, sizeof enemyProcess, p->enemyProcess);
    odf.GetInt(kOdfWeaponLink, &weaponLinkDigits, p->weaponLinkDigits);
    odf.GetFloat(kOdfDistance, &distance, p->distance);

    char sideName[32];
    // With no side key, the side is guessed from the file name's first letter; e.g. "sxyz.odf"
    // gives "soviet", which maps back to kSideSoviet.
    odf.GetString(kOdfSideName, sideName, sizeof sideName, GameObjectClass_SideName(GameObjectClass_GuessSide(fileName)));
    side = GameObjectClass_SideByName(sideName);

    // The pilot classes may lead back to this class: it is already listed under its name.
    if (pilotCost >= 1 && side == kSideAmerican) {
        pilotClass = Find("aspilo");
        userPilotClass = Find("asuser");
    } else if (pilotCost >= 1 && side == kSideSoviet) {
        pilotClass = Find("sspilo");
        userPilotClass = Find("ssuser");
    }

    for (int i = 0; i < 3; ++i) odf.GetFloat(kOdfScale[i], &scales[i], p->scales[i]);

    // Key number n fills index n-1; HardpointWeapon gives null for an empty weapon name.
    for (int n = 1; n <= kHardpointCount; ++n) {
        odf.GetString(Text_HashNumbered(kOdfHardpointPrefix, n), hardpointNames[n - 1], sizeof hardpointNames[0], "");
        char weaponName[kClassNameSize + 1];
        odf.GetNameText(Text_HashNumbered(kOdfWeaponPrefix, n), weaponName);
        weaponClasses[n - 1] = HardpointWeapon(weaponName);
    }

    // Bounds and team slots are inherited unmeasured; GetBoundingSphere measures the class once
    // its radius is found negative.
    boxMin = p->boxMin;
    boxMax = p->boxMax;
    sphereCentre = p->sphereCentre;
    sphereRadius = p->sphereRadius;
    teamSlotFirst = p->teamSlotFirst;
    teamSlotLast = p->teamSlotLast;

    const std::string infoName = defText + ".inf";
    std::vector<char> bytes;
    // A missing or empty ".inf" file leaves the info name itself, e.g. "xyz.inf", as the text, so
    // a derived class always gets an infoText.
    if (DataFile_Load(infoName.c_str(), &bytes) && !bytes.empty()) {
        infoText = new char[bytes.size() + 1];
        std::memcpy(infoText, bytes.data(), bytes.size());
        infoText[bytes.size()] = '\0';
    } else {
        infoText = new char[infoName.size() + 1];
        std::memcpy(infoText, infoName.c_str(), infoName.size() + 1);
    }

    // With the debug flag set, the model is read now instead of on the first bounding-sphere
    // request.
    if (g_debugFlags & kDebugMeasureClasses) ComputeBounds(this);
}

GameObjectClass::~GameObjectClass() {
    // Prototypes and derived classes sit in separate lists; the flag picks the one to leave.
    Unlist(derived_ ? LoadedList() : PrototypeList(), this);
    delete[] infoText;
    infoText = nullptr;
}

void GameObjectClass::GetDefName(char out[kClassNameSize + 1]) const {
    // Copies all 8 bytes with their padding zeros and terminates at index 8, so a full 8-character
    // name still reads as text.
    std::memcpy(out, defName, kClassNameSize);
    out[kClassNameSize] = '\0';
}

// ---- the registry -------------------------------------------------------------------------

const std::vector<GameObjectClass*>& GameObjectClass_Loaded() { return LoadedList(); }

int32_t GameObjectClass_IdOfName(const char* name) {
    char clean[kClassNameSize];
    CleanName(clean, name ? name : "");
    // A case-blind hash of the cleaned 8 bytes with the sign bit cleared, so it is never negative.
    const int32_t id = static_cast<int32_t>(Text_HashNoCaseN(clean, kClassNameSize) & 0x7FFFFFFFu);
    // Values 0..24 are lifted by 25; e.g. a hash of 7 gives id 32. FindById returns the first
    // loaded class carrying an id.
    return id < 25 ? id + 25 : id;
}

GameObjectClass* GameObjectClass_FindById(int32_t id) {
    // Ids below 25 never belong to a class, so they return null without a scan.
    if (id < 25) return nullptr;
    for (GameObjectClass* cls : LoadedList())
        if (cls->classId == id) return cls;
    return nullptr;
}

GameObjectClass* GameObjectClass_FindPrototype(const char* label) {
    if (!label) return nullptr;
    // Called for its effect: it makes the prototypes on first use, so a search before start-up
    // still finds them.
    GameObjectClass_Prototypes();
    for (GameObjectClass* p : PrototypeList())
        if (p->label && Text_CompareNoCase(p->label, label) == 0) return p;
    return nullptr;
}

void GameObjectClass_FreeAll() {
    std::vector<GameObjectClass*>& list = LoadedList();
    while (!list.empty()) delete list.back();  // the destructor unlists it
}
// A fresh process has loaded no class: a definition changed on disk is read again.
GV_STATE_RESET(State, GameObjectClass_FreeAll);

GameObjectClass* GameObjectClass::Find(const char* name) {
    char clean[kClassNameSize];
    CleanName(clean, name);
    // A null or empty name cleans to all zeros and returns null before any file is opened.
    if (std::all_of(clean, clean + kClassNameSize, [](char c) { return c == 0; })) return nullptr;
    for (GameObjectClass* cls : LoadedList())
        if (std::memcmp(cls->defName, clean, kClassNameSize) == 0) return cls;

    const std::string text = NameText(clean);
    if (text.empty()) return nullptr;
    OdfFile odf;
    if (!odf.Open((text + ".odf").c_str())) return nullptr;
    char classLabel[16];
    // A file with no class label gives "", which matches only a prototype whose label is empty.
    odf.GetString(kOdfClassLabel, classLabel, sizeof classLabel, "");
    GameObjectClass* p = GameObjectClass_FindPrototype(classLabel);
    if (!p) return nullptr;
    // Tested only after the file opens and a prototype is found, so only a look-up that would
    // derive counts; at depth 16 the class is refused with a warning.
    if (g_findDepth >= kFindDepthLimit) {
        Error_Warning("Object class '%s' not loaded: its definitions name classes %d deep", text.c_str(),
                      kFindDepthLimit);
        return nullptr;
    }
    ++g_findDepth;
    // Derive runs the derived constructor, which may call Find again for pilot classes; the
    // counter stays raised across that nesting.
    GameObjectClass* cls = p->Derive(clean);
    --g_findDepth;
    return cls;
}

// ---- building -----------------------------------------------------------------------------

GameObject* GameObjectClass::Build(GameObjectClass* cls, const Matrix& matrix, int32_t team, bool user,
                                   int32_t number, const char* label) {
    if (!cls) return nullptr;
    // The team goes into the entity flags, so only 0 to kTeamCount-1 is accepted.
    if (team < 0 || team >= kTeamCount) {
        Error_Warning("Object of class '%.8s' not built: team %d is not 0 to %d", cls->defName, team, kTeamCount - 1);
        return nullptr;
    }
    // No slot for it (in a network game, no room left in every machine's pool, where the copies
    // of its objects live, beyond what the players' own craft keep): nothing is made, and no
    // entity is set up only to be released again.
    {
        char name[kClassNameSize + 1] = {};
        std::memcpy(name, cls->defName, kClassNameSize);
        if (!GameObject_RoomFor(name, user)) {
            GameObject_TraceNotMade(name);
            return nullptr;
        }
    }
    // Without a number, the next instance number is taken from the first two name words of the
    // base name.
    if (number < 1) number = Entities_NewInstanceNumber(Entity_NameWordOf(cls->baseName, 0), Entity_NameWordOf(cls->baseName, 1));
    char defaultLabel[64];
    if (!label) {
        // "%.8s" bounds the unterminated definition name; e.g. class "abc", number 3 and label
        // "powerup" give "abc3_powerup".
        std::snprintf(defaultLabel, sizeof defaultLabel, "%.8s%d_%s", cls->defName, number, cls->label ? cls->label : "");
        label = defaultLabel;
    }

    Entity* root = Entity_New(nullptr);
    char name[kClassNameSize + 1];
    cls->GetDefName(name);
    Entity_SetName(root, name);
    root->local = matrix;
    root->flags = (static_cast<uint32_t>(team) << kEntityTeamShift) | (user ? kEntityUser : 0u) |
                  (cls->category == kCategoryPerson ? kEntityNotDrawn : 0u);
    Classfnc_SetClass(root, cls->category);

    ObjLoadResult result{};
    // A model that cannot be read only warns; the object is still built from whatever the root
    // holds.
    if (!ReadModel(cls, root, &result))
        Error_Warning("Object class '%.8s': its model '%.8s' could not be read", cls->defName, cls->baseName);
    // Every build measures the class again from this root, replacing its stored bounds.
    StoreBounds(cls, root);

    // A collision matrix is made only when the loader reported one; the extra data is passed only
    // when given.
    void* attached = result.collisionGiven ? ObjLoad_NewMatrix(result) : nullptr;
    EntityTableRecord* record = Entities_Add(root, number, attached, result.extraGiven ? result.extra : nullptr);
    GameObject* object = cls->BuildObject(root);
    // When the class makes no object, the table entry is removed before the root is released, the
    // reverse of their creation.
    if (!object) {
        if (record) Entities_Remove(record);
        Entity_Release(root);
        return nullptr;
    }
    object->SetLabel(label);
    return object;
}

void GameObjectClass::ComputeBounds(GameObjectClass* cls) {
    if (!cls) return;
    Entity* root = Entity_New(nullptr);
    char name[kClassNameSize + 1];
    cls->GetDefName(name);
    Entity_SetName(root, name);
    // The type code only chooses the model file: the scratch root gets no class of its own.
    root->type = cls->category;
    ObjLoadResult result{};
    ReadModel(cls, root, &result);
    StoreBounds(cls, root);
    root->type = 0;
    Entity_Release(root);
    // Parts that took a class (spinners) are dropped from the class lists now that they are
    // released; entities waiting for activation elsewhere stay where they are.
    Classfnc_Purge();
}

void GameObjectClass::GetBoundingSphere(GameObjectClass* cls, Vector* centre, float* radius) {
    if (!cls) return;
    // A negative radius means never measured; a measured empty model stores 0 and is not measured
    // again.
    if (cls->sphereRadius < 0.0f) ComputeBounds(cls);
    if (centre) *centre = cls->sphereCentre;
    if (radius) *radius = cls->sphereRadius;
}

// ---- costs --------------------------------------------------------------------------------

int32_t GameObjectClass_GetScrapCost(int32_t team, const GameObjectClass* cls) {
    // A null class costs kClassCostNever, so it is never affordable.
    if (!cls) return kClassCostNever;
    int32_t cost = cls->scrapCost;
    if (AlliedWithUser(team)) {
        // The cheat wins over difficulty: it returns 0 before the discount is looked at.
        if (CheatOn(kCheatFreeBuilding)) return 0;
        // Difficulty 1 takes one off; e.g. a cost of 5 becomes 4, and 0 stays 0. Teams not allied
        // with the user pay the full price.
        if (Seam_Missions().difficulty() == 1) cost = std::max(cost - 1, 0);
    }
    return cost;
}

int32_t GameObjectClass_GetPilotCost(int32_t team, const GameObjectClass* cls) {
    if (!cls) return 0;
    // Unlike the scrap cost, the pilot cost gets no difficulty discount.
    if (AlliedWithUser(team) && CheatOn(kCheatFreeBuilding)) return 0;
    return cls->pilotCost;
}

int32_t GameObjectClass_GetMaxHealth(int32_t, const GameObjectClass* cls) { return cls ? cls->health : 0; }

// ---- sides --------------------------------------------------------------------------------

int32_t GameObjectClass_SideByName(const char* name) {
    if (!name) return kSideUnknown;
    for (int32_t i = 0; i < 4; ++i)
        if (Text_CompareNoCase(name, kSideNames[i]) == 0) return i;
    return kSideUnknown;
}

const char* GameObjectClass_SideName(int32_t side) {
    // Any side outside 0..3 reads as "unknown".
    return side >= 0 && side < 4 ? kSideNames[side] : kSideNames[0];
}

int32_t GameObjectClass_GuessSide(const char* fileName) {
    if (!fileName) return kSideUnknown;
    switch (fileName[0]) {
        case 'H': case 'h': case 'O': case 'o':
            return kSideAlien;
        case 'A': case 'a': case 'B': case 'b':
            return kSideAmerican;
        case 'S': case 's':
            return kSideSoviet;
        case 'P': case 'p':
            // Among names starting with P, only "player.odf" counts as American.
            return Text_CompareNoCase(fileName, "player.odf") == 0 ? kSideAmerican : kSideUnknown;
        default:
            return kSideUnknown;
    }
}

int32_t GameObjectClass_EntityTypeOf(const char name[8], int32_t type) {
    char text[kClassNameSize + 1] = {};
    // Copied into a terminated 9-byte buffer; a null name leaves it empty, so Find returns null
    // and the part's own type stands.
    if (name) std::memcpy(text, name, kClassNameSize);
    const GameObjectClass* cls = GameObjectClass::Find(text);
    return cls ? cls->category : type;
}

void GameObjectClass_Box(const GameObjectClass* cls, const Entity* entity, Vector* lo, Vector* hi) {
    *lo = cls->boxMin;
    *hi = cls->boxMax;
    // Falls back to a cube of side 2r about the entity's bounds centre; e.g. centre (1,0,0) and
    // radius 2 give corners (-1,-2,-2) and (3,2,2).
    if (cls->sphereRadius == kClassRadiusUnknown || (lo->x == hi->x && lo->y == hi->y && lo->z == hi->z)) {
        const Vector c = entity->boundsCentre;
        const float r = entity->boundsRadius;
        *lo = Vector{c.x - r, c.y - r, c.z - r};
        *hi = Vector{c.x + r, c.y + r, c.z + r};
    }
}

void GameObjectClass_BoxFaceCentres(const GameObjectClass* cls, const Entity* entity, Vector out[6]) {
    Vector lo, hi;
    GameObjectClass_Box(cls, entity, &lo, &hi);
    // Each face centre is this midpoint with one axis replaced by the box's low or high bound.
    const Vector mid{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    out[0] = Vector{mid.x, mid.y, hi.z};
    out[1] = Vector{lo.x, mid.y, mid.z};
    out[2] = Vector{hi.x, mid.y, mid.z};
    out[3] = Vector{mid.x, mid.y, lo.z};
    out[4] = Vector{mid.x, lo.y, mid.z};
    out[5] = Vector{mid.x, hi.y, mid.z};
}

bool ObjectClass_IsKindGroup(int32_t kind) { return kind == 2 || kind == 5 || kind == 7 || kind == 10; }

bool ObjectClass_IsKindGroup(const GameObjectClass* cls) { return cls && ObjectClass_IsKindGroup(cls->category); }
