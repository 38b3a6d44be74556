/*
 * Hands out slots for game objects from one static block, each aligned for max_align_t. Free slots
 * are linked through g_nextFree, and side arrays hold each slot's serial and used flag, so a
 * slot's state is known without reading its memory. GameObject_PoolObject yields an object only
 * while its slot is used and holds a nonzero serial. The live-object vector is separate;
 * GameObject_IsListed caches a mark per slot and rebuilds the marks when the list version, size or
 * storage changes. The phase hook re-initialises the pool each mission and calls
 * GameObject_PoolPressure every frame.
 */
#include "fun3d/objectpool.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "core/app.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/fixup.h"
#include "core/phasehook.h"
#include "core/seams/net.h"
#include "fun3d/framepasses.h"
#include "fun3d/listedobject.h"
#include "fun3d/objectslot.h"
#include "platform/exit.h"
#include "platform/msgbox.h"
#include "platform/statereset.h"

namespace {

// Rounds the slot size up to a multiple of max_align_t's alignment so every slot starts aligned: a
// 1000-byte object with alignment 16 gives a 1008-byte stride.
constexpr size_t kSlotStride = (kObjectSlotSize + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                               alignof(std::max_align_t);

alignas(std::max_align_t) unsigned char g_slots[kObjectPoolSize][kSlotStride];

// Per slot: the serial of its occupant (0 while free) and the next free slot (-1 ends the list).
// Kept beside the slots so that nothing is read from a slot that holds no object.
uint32_t g_serial[kObjectPoolSize];
int32_t g_nextFree[kObjectPoolSize];
bool g_used[kObjectPoolSize];
int32_t g_freeHead = -1;
int g_freeCount = 0;
bool g_initialised = false;

// The listed marks: per slot, whether an object at its start is listed, as of the list's
// version, size and storage when they were made.
bool g_listed[kObjectPoolSize];
// The list version starts at 1 and the marks version at 0, so the first IsListed call always
// builds the marks.
uint32_t g_listVersion = 1;
uint32_t g_marksVersion = 0;
size_t g_marksSize = 0;
const void* g_marksData = nullptr;

uint32_t g_serialCounter = 1;
ObjectNewHandler g_newHandler = nullptr;

// The trace of objects not made: the game time of the last line (negative: none yet), the
// refusals since it and in all.
float g_lastNotMadeLine = -1.0f;
int g_notMadeSince = 0;
int g_notMadeTotal = 0;
int g_playersOwnDepth = 0;  // PlayersOwnBuild scopes open

// A lazy initialisation, so allocating or counting before mission set-up still finds a linked free
// list.
void EnsureInitialised() {
    if (!g_initialised) GameObject_PoolInit();
}

void OnHeapExhausted() { GameObject_OutOfMemory(); }

class GameObjectPoolHook final : public PhaseHook {
public:
    // Setting the frame flag is what makes Frame run.
    GameObjectPoolHook() { flags |= kPhaseFlagFrame; }
    void Startup() override {
        // A battle that fills the pool goes on: each maker copes with getting no object.
        GameObject_SetNewHandler(nullptr);
        std::set_new_handler(OnHeapExhausted);
        Field_SetHandleFinder(GameObject_HandleForSerial);
    }
    void MissionSetup() override {
        // Marks every slot free. Clearing the list keeps it from pointing into slots that can be
        // reused, and ListChanged makes the cached marks rebuild.
        GameObject_PoolInit();
        // The slots are free again: no listed object survives into the next mission's load.
        GameObject_List().clear();
        GameObject_ListChanged();
        GameObject_ForgetUser();
        Objective_ResetList();
    }
    void Frame() override {
        GameObject_PoolPressure();
    }
};

}  // namespace

void GameObject_PoolInit() {
    for (int i = 0; i < kObjectPoolSize; ++i) {
        g_serial[i] = 0;
        // Each slot links to the one below it and slot 0 ends the list, so allocation hands out
        // 511, 510 and so on downward.
        g_nextFree[i] = i - 1;
        g_used[i] = false;
    }
    g_freeHead = kObjectPoolSize - 1;
    g_freeCount = kObjectPoolSize;
    g_initialised = true;
}

void* GameObject_PoolAlloc(size_t size) {
    EnsureInitialised();
    if (size > kSlotStride) {
        Error_Fatal("An object of %zu bytes does not fit in a pool slot of %zu bytes", size, kSlotStride);
        return nullptr;
    }
    if (g_freeHead < 0) {
        // The handler gets the size and its result is ignored; the caller still receives null.
        if (g_newHandler) g_newHandler(size);
        return nullptr;
    }
    const int32_t slot = g_freeHead;
    g_freeHead = g_nextFree[slot];
    g_nextFree[slot] = -1;
    g_used[slot] = true;
    --g_freeCount;
    return g_slots[slot];
}

void GameObject_PoolFree(void* object) {
    const int slot = GameObject_PoolSlotOf(object);
    // Rejects pointers outside the pool and slots that are already free, so a double free never
    // links a slot twice.
    if (slot < 0 || !g_used[slot]) {
        Error_Warning("GameObject_PoolFree: %p is not an object in the pool", object);
        return;
    }
    // A zero serial makes handles to the old occupant stop resolving through
    // GameObject_PoolObject.
    g_serial[slot] = 0;
    g_used[slot] = false;
    // The freed slot goes to the front, so it is the next one handed out.
    g_nextFree[slot] = g_freeHead;
    g_freeHead = slot;
    ++g_freeCount;
}

int GameObject_PoolFreeCount() {
    EnsureInitialised();
    return g_freeCount;
}

int GameObject_PoolSlotOf(const void* object) {
    const auto* p = static_cast<const unsigned char*>(object);
    const auto* base = &g_slots[0][0];
    // The range check comes before the subtraction. With a stride of 1008, offset 2016 gives slot
    // 2, while 2020 fails at the next line because it is not at a slot's start.
    if (!p || p < base || p >= base + sizeof(g_slots)) return -1;
    const auto offset = static_cast<size_t>(p - base);
    if (offset % kSlotStride != 0) return -1;
    return static_cast<int>(offset / kSlotStride);
}

uint32_t GameObject_PoolSerial(int slot) {
    return slot >= 0 && slot < kObjectPoolSize ? g_serial[slot] : 0;
}

void GameObject_PoolSetSerial(int slot, uint32_t serial) {
    if (slot >= 0 && slot < kObjectPoolSize) g_serial[slot] = serial;
}

GameObject* GameObject_PoolObject(int slot) {
    // A used slot whose serial is still 0 also yields null.
    if (slot < 0 || slot >= kObjectPoolSize || !g_used[slot] || g_serial[slot] == 0) return nullptr;
    // launder is needed because the object was constructed in the slot's raw storage.
    return std::launder(reinterpret_cast<GameObject*>(g_slots[slot]));
}

ObjectNewHandler GameObject_SetNewHandler(ObjectNewHandler handler) {
    ObjectNewHandler old = g_newHandler;
    g_newHandler = handler;
    return old;
}

uint32_t GameObject_GetSerialCounter() { return g_serialCounter; }
void GameObject_SetSerialCounter(uint32_t value) { g_serialCounter = value; }

uint32_t GameObject_TakeSerial() {
    // A serial whose low 23 bits are 0 would give slot 0 the handle 0 and match no handle.
    while ((g_serialCounter & kHandleSerialMask) == 0) ++g_serialCounter;
    return g_serialCounter++;
}

std::vector<GameObject*>& GameObject_List() {
    static std::vector<GameObject*> list = [] {
        std::vector<GameObject*> v;
        v.reserve(kObjectListReserve);
        return v;
    }();
    return list;
}

void GameObject_ListChanged() { ++g_listVersion; }
GV_STATE_RESET(State, GameObject_ListChanged);

bool GameObject_IsListed(const GameObject* object) {
    if (!object) return false;
    const std::vector<GameObject*>& list = GameObject_List();
    const int slot = GameObject_PoolSlotOf(object);
    if (slot < 0) return std::find(list.begin(), list.end(), object) != list.end();
    // Marks are rebuilt when the version was bumped, or when the vector's size or buffer changed,
    // for example after a push_back that reallocated.
    if (g_marksVersion != g_listVersion || g_marksSize != list.size() || g_marksData != list.data()) {
        std::fill(std::begin(g_listed), std::end(g_listed), false);
        for (const GameObject* listed : list) {
            const int at = GameObject_PoolSlotOf(listed);
            if (at >= 0) g_listed[at] = true;
        }
        g_marksVersion = g_listVersion;
        g_marksSize = list.size();
        g_marksData = list.data();
    }
    return g_listed[slot];
}

uint32_t GameObject_HandleForSerial(uint32_t serial) {
    serial &= kHandleSerialMask;
    if (serial == 0) return 0;
    // A linear scan where the first match wins; serials equal in their low 23 bits count as the
    // same.
    for (GameObject* object : GameObject_List())
        if ((object->seqNo & kHandleSerialMask) == serial) return GameObject::GetObjHandle(object);
    return 0;
}

void GameObject_OutOfMemory() {
    App_CloseDisplay();
    Plat_MessageBox(0, App_Text("Out of Memory"), "Gravenholt", MB_ICONERROR);
    Plat_Exit(152);
}

// Matches the ObjectNewHandler signature and never returns, since GameObject_OutOfMemory is
// noreturn.
int GameObject_OutOfMemoryHandler(size_t) { GameObject_OutOfMemory(); }

void GameObject_TraceNotMade(const char* name) {
    ++g_notMadeTotal;
    const float now = Clock_GetTime();
    // A clock set back (a new mission, a loaded game) starts the second again.
    const bool due = g_lastNotMadeLine < 0.0f || now < g_lastNotMadeLine || now - g_lastNotMadeLine >= 1.0f;
    if (!due) {
        ++g_notMadeSince;
        return;
    }
    // %.16s prints at most 16 characters of the name, and a null or empty name prints as "an
    // object".
    if (g_notMadeSince > 0)
        Debug_Trace("object pool full: %.16s not made, %d more not made since\n", name && *name ? name : "an object",
                    g_notMadeSince);
    else
        Debug_Trace("object pool full: %.16s not made\n", name && *name ? name : "an object");
    g_lastNotMadeLine = now;
    g_notMadeSince = 0;
}

int GameObject_NotMadeCount() { return g_notMadeTotal; }

bool GameObject_RoomFor(const char* name, bool playersOwn) {
    // A free slot is checked first. An open PlayersOwnBuild scope counts as playersOwn for the
    // seam's check.
    return GameObject_PoolFreeCount() > 0 && Seam_Net().roomForOwnObject(name, playersOwn || PlayersOwnBuild::Active());
}

PlayersOwnBuild::PlayersOwnBuild() { ++g_playersOwnDepth; }
PlayersOwnBuild::~PlayersOwnBuild() { --g_playersOwnDepth; }
// Scopes may nest; the build counts as the player's own while any is open.
bool PlayersOwnBuild::Active() { return g_playersOwnDepth > 0; }

void GameObject_NotMadeReset() {
    g_lastNotMadeLine = -1.0f;
    g_notMadeSince = 0;
    g_notMadeTotal = 0;
}
GV_STATE_RESET(State, GameObject_NotMadeReset);

PhaseHook& GameObjectPool_Member() {
    static GameObjectPoolHook member;
    return member;
}
