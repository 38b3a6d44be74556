/*
 * Keeps whole data files in memory as heap blocks, found through a 2048-chain hash table keyed by
 * the first 15 characters of the name, and loads them through the file index on first use. Each
 * use adds a lock. When an item's locks fall to zero it is appended to a doubly linked purge list,
 * and room for a new item is made by freeing that list's head, the item unlocked longest ago.
 * Items with locks are never on the purge list, so only unlocked items are ever purged. The file
 * also builds display-depth variant names, forwards texture locks to registered hooks, and
 * provides a fixed-size block pool.
 */
#include "core/filecache.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/cmdline.h"
#include "core/debug.h"
#include "core/helpers.h"
#include "core/playerdef.h"
#include "core/zfs.h"
#include "core/zix.h"
#include "platform/paths.h"

namespace {

// One heap block: this header, then the file's bytes, then one zero byte.
struct alignas(16) CacheItem {
    // Stored form of the name: at most 15 characters, zero-padded by strncpy and always
    // terminated.
    char name[kCacheNameLength + 1];
    uint32_t size;
    // Zero exactly when the item is on the purge list; new items start at 1.
    int16_t lockCount;
    CacheItem* chainNext;
    CacheItem* purgeNext;
    CacheItem* purgePrev;

    // alignas makes the header's size a multiple of 16, so the data right after it stays 16-byte
    // aligned. The block's last byte, zeroed by calloc, ends the data.
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct FileCache {
    CacheItem** chains = nullptr;
    int itemCount = 0;
    int itemLimit = kCacheItemLimit;
    CacheItem* purgeHead = nullptr;  // unlocked longest ago
    CacheItem* purgeTail = nullptr;
    // Only printed by DumpCache; nothing in this file limits memory by it.
    uint32_t nominalSize = kCacheNominalSize;
};

FileCache g_cache;
// Fault injection: the next this-many Allocate calls each return null.
int g_failAllocations = 0;

// Names are kept to 15 characters; hashing and comparing use that same stored form, so a longer
// name is found again.
void StoredName(const char* name, char out[kCacheNameLength + 1]) {
    // Two names that share their first 15 characters therefore name the same item.
    std::strncpy(out, name, kCacheNameLength);
    out[kCacheNameLength] = 0;
}

uint32_t Bucket(const char* stored) {
    uint32_t h = 0x811C9DC5u;
    for (const char* p = stored; *p; ++p) {
        // Letters are lowered before hashing, so the bucket does not depend on case.
        h ^= static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(*p)));
        h *= 16777619u;
    }
    // Folding the high bits down and masking with 0x7FF gives 0..2047, one index per chain in
    // kCacheChains.
    return (h ^ (h >> 11)) & 0x7FF;
}

bool EnsureChains() {
    if (g_cache.chains) return true;
    // calloc leaves every chain empty.
    g_cache.chains = static_cast<CacheItem**>(std::calloc(kCacheChains, sizeof(CacheItem*)));
    return g_cache.chains != nullptr;
}

CacheItem* FindItem(const char* stored) {
    if (!g_cache.chains) return nullptr;
    for (CacheItem* item = g_cache.chains[Bucket(stored)]; item; item = item->chainNext)
        if (std::strcmp(item->name, stored) == 0) return item;
    return nullptr;
}

void PurgeRemove(CacheItem* item) {
    // Handles an item in the middle, at either end, or alone. The head and tail checks keep an
    // item that is on no list from clearing them.
    if (item->purgePrev) item->purgePrev->purgeNext = item->purgeNext;
    else if (g_cache.purgeHead == item) g_cache.purgeHead = item->purgeNext;
    if (item->purgeNext) item->purgeNext->purgePrev = item->purgePrev;
    else if (g_cache.purgeTail == item) g_cache.purgeTail = item->purgePrev;
    item->purgeNext = item->purgePrev = nullptr;
}

// Appending at the tail keeps the list ordered from oldest to newest unlock.
void PurgeAppend(CacheItem* item) {
    item->purgeNext = nullptr;
    item->purgePrev = g_cache.purgeTail;
    if (g_cache.purgeTail) g_cache.purgeTail->purgeNext = item;
    else g_cache.purgeHead = item;
    g_cache.purgeTail = item;
}

void FreeItem(CacheItem* item) {
    // Walks a pointer to the link rather than to the item, so the item can be unlinked without
    // tracking its predecessor.
    CacheItem** link = &g_cache.chains[Bucket(item->name)];
    while (*link && *link != item) link = &(*link)->chainNext;
    // An item not found in its chain is left allocated and counted.
    if (!*link) {
        Error_Warning("Freeing bad item \"%s\"\n", item->name);
        return;
    }
    // Only unlocked items are on the purge list, so locked ones need no unlinking.
    if (item->lockCount == 0) PurgeRemove(item);
    item->lockCount = 0;
    *link = item->chainNext;
    std::free(item);
    g_cache.itemCount--;
}

bool PurgeOldest() {
    // False when every cached item is locked, so nothing can be freed.
    if (!g_cache.purgeHead) return false;
    FreeItem(g_cache.purgeHead);
    return true;
}

void* Allocate(size_t bytes) {
    if (g_failAllocations > 0) {
        --g_failAllocations;
        return nullptr;
    }
    // Zeroed memory supplies the terminating byte after the file's data.
    return std::calloc(1, bytes);
}

// Written when memory runs out: every item in chain order. The debug output stays on that log.
void DumpCache() {
    Debug_SetOutputMode(kDebugOutLog);
    Debug_SetLogPath("prjcache.txt");
    Debug_OpenLog();
    Debug_Printf("Size: %d Items: %d\n\n", static_cast<int>(g_cache.nominalSize), g_cache.itemCount);
    Debug_Printf("Contents of project file cache:\n\n");
    // Sums the file sizes only, without headers.
    long long total = 0;
    for (int chain = 0; g_cache.chains && chain < kCacheChains; ++chain) {
        for (CacheItem* item = g_cache.chains[chain]; item; item = item->chainNext) {
            Debug_Printf("Name: %30s Size: %7d\n", item->name, static_cast<int>(item->size));
            total += item->size;
        }
    }
    Debug_Printf("\nTotal allocated: %d\n", static_cast<int>(total));
}

void ReportMissing() {
    // The reason is the file layer's last failure, so this must run right after the failing size
    // or read call.
    const char* reason = Zfs_LastError();
    if (FILE* log = Plat_OpenFile(Plat_ProfilePath("symlog.txt"), "a")) {
        std::fprintf(log, "%s\n", reason);
        std::fclose(log);
    }
    if (!CmdLine_Globals().quietMissingFiles) Error_Warning("%s\n", reason);
}

}  // namespace

void Cache_Init() {
    Cache_FreeAll();
    // Resetting the struct also restores the item limit and nominal size to their defaults.
    g_cache = FileCache{};
    EnsureChains();
    Plat_RemoveFile(Plat_ProfilePath("symlog.txt"));
}

void* Cache_UseItem(const char* name) {
    // Only four characters are compared, so any name starting with null in any case, such as
    // NullTex, yields null.
    if (!name || !name[0] || Text_CompareNoCaseN(name, "null", 4) == 0) return nullptr;
    if (!EnsureChains()) return nullptr;
    char stored[kCacheNameLength + 1];
    StoredName(name, stored);
    // A hit on an unlocked item takes it off the purge list before locking it, keeping locked
    // items off that list.
    if (CacheItem* item = FindItem(stored)) {
        if (item->lockCount == 0) PurgeRemove(item);
        item->lockCount++;
        return item->Data();
    }

    // At the item limit one unlocked item is freed. If none can be, only a warning is given and
    // loading goes on past the limit.
    if (g_cache.itemCount >= g_cache.itemLimit && !PurgeOldest())
        Error_Warning("Gravenholt Memory running low (2)");

    uint32_t size = Zix_FileSize(name);
    // A size of 0 covers both unknown and empty files, and both are reported as missing.
    if (size > 0) {
        CacheItem* item;
        // The block holds the header, the data and one terminating byte; a 1000-byte file needs
        // sizeof(CacheItem)+1001 bytes. Each failed allocation frees the oldest unlocked item and
        // retries, giving up only when none is left.
        while (!(item = static_cast<CacheItem*>(Allocate(sizeof(CacheItem) + size_t(size) + 1)))) {
            if (!PurgeOldest()) {
                DumpCache();
                Error_Warning("Gravenholt Memory running low (1)");
                return nullptr;
            }
        }
        // The item is linked only after a successful read, so a failed read leaves the table
        // unchanged.
        if (Zix_ReadFile(name, item->Data(), size)) {
            std::memcpy(item->name, stored, sizeof stored);
            item->size = size;
            item->lockCount = 1;
            uint32_t bucket = Bucket(stored);
            // New items go to the front of their chain.
            item->chainNext = g_cache.chains[bucket];
            g_cache.chains[bucket] = item;
            g_cache.itemCount++;
            return item->Data();
        }
        // A failed read frees the block and falls through to the same missing-file report.
        std::free(item);
    }
    ReportMissing();
    return nullptr;
}

void Cache_UnlockItem(const char* name) {
    if (!name || !name[0]) return;
    char stored[kCacheNameLength + 1];
    StoredName(name, stored);
    CacheItem* item = FindItem(stored);
    // Unlocks past zero are ignored, so an item is never appended to the purge list twice.
    if (!item || item->lockCount <= 0) return;
    if (--item->lockCount == 0) PurgeAppend(item);
}

void Cache_FreeItem(const char* name) {
    if (!name || !name[0]) return;
    char stored[kCacheNameLength + 1];
    StoredName(name, stored);
    // Data pointers returned earlier for this item are no longer valid afterwards.
    if (CacheItem* item = FindItem(stored)) FreeItem(item);
}

void Cache_FreeAll() {
    if (g_cache.chains) {
        for (int chain = 0; chain < kCacheChains; ++chain) {
            CacheItem* item = g_cache.chains[chain];
            while (item) {
                // next is read before the free because the link lives inside the freed block. The
                // purge list is reset below instead of unlinked item by item.
                CacheItem* next = item->chainNext;
                std::free(item);
                item = next;
            }
        }
        std::free(g_cache.chains);
    }
    g_cache.chains = nullptr;
    g_cache.itemCount = 0;
    g_cache.purgeHead = g_cache.purgeTail = nullptr;
}

int Cache_ItemExists(const char* name) { return Zix_FileExists(name) ? 1 : 0; }

uint32_t Cache_GetItemSize(const char* name) {
    if (!name || !name[0]) return 0;
    char stored[kCacheNameLength + 1];
    StoredName(name, stored);
    if (CacheItem* item = FindItem(stored)) return item->size;
    // Uncached names fall back to the index's size without loading the file.
    return Zix_FileSize(name);
}

const char* Cache_GetItemName(const void* data) {
    for (int chain = 0; data && g_cache.chains && chain < kCacheChains; ++chain)
        for (CacheItem* item = g_cache.chains[chain]; item; item = item->chainNext)
            if (item->Data() == data) return item->name;
    return "???";
}

int Cache_ItemCount() { return g_cache.itemCount; }

int Cache_LockCount(const char* name) {
    if (!name) return -1;
    char stored[kCacheNameLength + 1];
    StoredName(name, stored);
    CacheItem* item = FindItem(stored);
    return item ? item->lockCount : -1;
}

std::vector<std::string> Cache_PurgeOrder() {
    std::vector<std::string> names;
    for (CacheItem* item = g_cache.purgeHead; item; item = item->purgeNext) names.emplace_back(item->name);
    return names;
}

void Cache_FailNextAllocations(int count) { g_failAllocations = count; }

// ---- display-depth variants ----

namespace {
// The display mode is the player settings' resolution index.
int PlayerDefDisplayMode() { return PlayerDef_Record()[kPlayerDefOffResolution]; }
// Both hooks start null, so texture calls do nothing until TexCache_SetHooks.
TexCacheHook g_texUse = nullptr;
TexCacheHook g_texRelease = nullptr;

char VariantLetter(int displayMode) {
    // Display modes 1 to 5 share one letter and 6 to 8 another; any other mode gives ?.
    if (displayMode >= 1 && displayMode <= 5) return '6';
    if (displayMode >= 6 && displayMode <= 8) return '3';
    return '?';
}
}  // namespace

const char* File_ModeVariantName(const char* name, const char* suffix, int mode, int position) {
    // Shared by every call, so each call overwrites the previous result. snprintf cuts results to
    // 255 characters.
    static char buffer[256];
    if (!name) return nullptr;
    std::string out = name;
    char letter = VariantLetter(PlayerDefDisplayMode());
    // Negative positions count as 0.
    size_t at = position < 0 ? 0 : size_t(position);
    // Insertion clamps to the end, so a position past the name appends the letter, while overwrite
    // ignores such a position. Example: name abc.tga, display mode 2, mode 0, position 3 gives
    // abc6.tga.
    if (mode == 0) out.insert(std::min(at, out.size()), 1, letter);
    else if (mode == 1 && at < out.size()) out[at] = letter;
    if (suffix) out += suffix;
    std::snprintf(buffer, sizeof buffer, "%s", out.c_str());
    return buffer;
}

void TexCache_SetHooks(TexCacheHook use, TexCacheHook release) {
    g_texUse = use;
    g_texRelease = release;
}

void TexCache_UseModeVariant(const char* name, int mode, int position) {
    const char* variant = File_ModeVariantName(name, nullptr, mode, position);
    if (variant && g_texUse) g_texUse(variant);
}

void TexCache_ReleaseModeVariant(const char* name, int mode, int position) {
    const char* variant = File_ModeVariantName(name, nullptr, mode, position);
    if (variant && g_texRelease) g_texRelease(variant);
}

// ---- BlockPool ----

namespace {
// Each chunk begins with 16 header bytes, and the first pointer there links to the previously
// allocated chunk.
constexpr size_t kChunkHeader = 16;
void*& Link(void* block) { return *static_cast<void**>(block); }
}  // namespace

void BlockPool::Init(size_t blockSize, int initialBlocks, int growCount) {
    Destroy();
    // A free block stores the next-free link in its first bytes, so a block is at least
    // pointer-sized, rounded up to pointer alignment. With 8-byte pointers, 13 becomes 16 and 4
    // becomes 8.
    blockSize_ = blockSize < sizeof(void*) ? sizeof(void*) : blockSize;
    blockSize_ = (blockSize_ + alignof(void*) - 1) & ~(alignof(void*) - 1);
    growCount_ = growCount < 0 ? 0 : growCount;
    // Init destroys any earlier chunks first, so re-initialising invalidates every block handed
    // out before.
    if (initialBlocks > 0) Grow(initialBlocks);
}

bool BlockPool::Grow(int count) {
    if (count <= 0 || blockSize_ == 0) return false;
    // Example: 4 blocks of 16 bytes take 4*16+16 = 80 bytes.
    size_t bytes = size_t(count) * blockSize_ + kChunkHeader;
    auto* chunk = static_cast<uint8_t*>(std::malloc(bytes));
    if (!chunk) return false;
    Link(chunk) = chunks_;
    chunks_ = chunk;
    // Fills everything after the chunk link with 0xFF; the links written next overwrite each
    // block's first bytes.
    std::memset(chunk + sizeof(void*), 0xFF, bytes - sizeof(void*));
    uint8_t* first = chunk + kChunkHeader;
    for (int i = 0; i < count; ++i) {
        uint8_t* block = first + size_t(i) * blockSize_;
        // Blocks are threaded in address order and the last one points to the old free list, so
        // new blocks are handed out first.
        Link(block) = (i + 1 < count) ? static_cast<void*>(block + blockSize_) : freeList_;
    }
    freeList_ = first;
    return true;
}

void* BlockPool::Alloc() {
    // An empty list grows by growCount blocks. A grow count of 0 or a failed malloc gives null.
    if (!freeList_ && (growCount_ == 0 || !Grow(growCount_))) return nullptr;
    void* block = freeList_;
    freeList_ = Link(block);
    return block;
}

void BlockPool::Free(void* block) {
    if (!block) return;
    // Freed blocks are pushed on the front and reused first.
    Link(block) = freeList_;
    freeList_ = block;
}

void BlockPool::Destroy() {
    while (chunks_) {
        // The chunk link is read before the free. blockSize_ and growCount_ survive, so Alloc can
        // still grow afterwards.
        void* previous = Link(chunks_);
        std::free(chunks_);
        chunks_ = previous;
    }
    freeList_ = nullptr;
}
