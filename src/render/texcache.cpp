/*
 * Decodes ".vqm" textures into heap images and shares each one by its ".vqm" name through a
 * 109-bucket hash table, with a reference count per entry. TexCache_Load has three outcomes: it
 * hits an existing entry, falls back to a plain file left locked in the file cache, or decodes a
 * new image, evicting released entries when allocation fails. TexCache_Release puts an entry whose
 * count reaches 0 on the purge list, and TexCache_EvictOne frees from that list's oldest end. The
 * hash table, the purge list, the statistics and the plain-file preference are file-wide state
 * shared by every call.
 */
#include "render/texcache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/bytes.h"
#include "core/debug.h"
#include "core/filecache.h"
#include "core/shake.h"
#include "render/d3dtextures.h"
#include "render/graphicdriver.h"
#include "platform/statereset.h"

namespace {

// Each entry sits in the chain of the bucket TexCache_Bucket gives for its name. Entries with no
// references are also on the purge list.
TexCacheEntry* g_buckets[kTexCacheBuckets] = {};
// The purge list is linked through older/newer and holds only entries flagged kTexOnPurgeList.
// Eviction starts at the tail.
TexCacheEntry* g_purgeHead = nullptr;  // newest release
TexCacheEntry* g_purgeTail = nullptr;  // oldest release
TexCacheStats g_stats = {};
// Set by TexCache_SetPreferPlainFiles. When true, a plain file of the exact requested name wins
// over a ".vqm" of its stem.
bool g_preferPlain = false;
// The number of following AllocImage calls that fail before malloc is used again. The state reset
// at the end clears it.
int g_failAllocations = 0;

// The ".vqm" name of a texture name: cut at the first '.', ".vqm" appended. False when either
// name is longer than its 15 significant characters.
bool CacheName(const char* name, char out[16]) {
    size_t length = std::strlen(name);
    if (length > kTextureNameLength) return false;
    const char* dot = std::strchr(name, '.');
    // A name without a dot keeps all of it, so "sky.map" and "sky" both give "sky.vqm".
    size_t stem = dot ? static_cast<size_t>(dot - name) : length;
    // A stem of at most 11 characters leaves room for ".vqm" and the terminator in 16 bytes.
    // "abcdefghijkl" (12 characters) is refused.
    if (stem + 4 > kTextureNameLength) return false;
    std::memcpy(out, name, stem);
    // Five bytes are copied, so the terminator comes too.
    std::memcpy(out + stem, ".vqm", 5);
    return true;
}

bool ValidName(const char* name) { return name && name[0]; }

uint8_t* AllocImage(size_t size) {
    // Each injected failure in TexCache_Load costs one eviction and a retry, or the whole load
    // when nothing is left to evict.
    if (g_failAllocations > 0) {
        --g_failAllocations;
        return nullptr;
    }
    return static_cast<uint8_t*>(std::malloc(size));
}

void PurgeUnlink(TexCacheEntry* e) {
    if (!(e->flags & kTexOnPurgeList)) return;
    // When e is the newest (or oldest) entry, the head (or tail) moves to its neighbour instead.
    if (e->newer) e->newer->older = e->older;
    else g_purgeHead = e->older;
    if (e->older) e->older->newer = e->newer;
    else g_purgeTail = e->newer;
    e->older = e->newer = nullptr;
    e->flags &= static_cast<uint8_t>(~kTexOnPurgeList);
}

// Puts e at the newest end. It must not already be on the list; TexCache_Release checks this
// through the flag.
void PurgePushHead(TexCacheEntry* e) {
    e->newer = nullptr;
    e->older = g_purgeHead;
    if (g_purgeHead) g_purgeHead->newer = e;
    g_purgeHead = e;
    if (!g_purgeTail) g_purgeTail = e;
    e->flags |= kTexOnPurgeList;
}

bool BucketUnlink(TexCacheEntry* e) {
    // Walks pointers to links, so the head of a chain is unlinked like any other entry.
    TexCacheEntry** link = &g_buckets[TexCache_Bucket(e->name)];
    while (*link && *link != e) link = &(*link)->next;
    // Returns false when e is not in its own bucket's chain, which TexCache_EvictOne treats as
    // fatal.
    if (!*link) return false;
    *link = e->next;
    e->next = nullptr;
    return true;
}

// Does not unlink. The entry must already be out of its chain and off the purge list, or be
// discarded together with all of them.
void FreeEntry(TexCacheEntry* e) {
    std::free(e->image);
    delete e;
}

// Referenced entries are freed too, so every image handed out earlier is gone. The purge list
// pointers are cleared because all of its entries were freed here.
void FreeEverything() {
    for (TexCacheEntry*& head : g_buckets) {
        while (head) {
            TexCacheEntry* e = head;
            head = e->next;
            FreeEntry(e);
        }
    }
    g_purgeHead = g_purgeTail = nullptr;
}

// A name of at most 16 bytes without its terminator, for printing.
std::string EntryName(const TexCacheEntry* e) { return std::string(e->name, strnlen(e->name, sizeof e->name)); }

// The plain file of a name from the file cache, checked as an image.
TextureImage* LoadPlain(const char* name) {
    // On success the item stays locked. TexCache_Release unlocks it by name when it finds no
    // entry.
    void* data = Cache_UseItem(name);
    if (!data) return nullptr;
    if (!TextureImage_Check(data, Cache_GetItemSize(name))) {
        Error_Warning("Error: texture %s is not a valid image", name);
        Cache_UnlockItem(name);
        return nullptr;
    }
    ++g_stats.plainLoads;
    return static_cast<TextureImage*>(data);
}

}  // namespace

// ---- images -----------------------------------------------------------------------------------

int32_t TextureImage_Width(const TextureImage* image) { return static_cast<int16_t>(Bytes_U16(image->header)); }
uint16_t TextureImage_Format(const TextureImage* image) { return Bytes_U16(image->header + 2); }
// Heights of 2^31 and above read as negative, and TextureImage_Check refuses them.
int32_t TextureImage_Height(const TextureImage* image) { return static_cast<int32_t>(Bytes_U32(image->header + 4)); }
const uint8_t* TextureImage_Texels(const TextureImage* image) { return image->header + kTextureHeaderSize; }

bool TextureImage_Check(const void* bytes, size_t size) {
    if (!bytes || size < kTextureHeaderSize) return false;
    const TextureImage* image = static_cast<const TextureImage*>(bytes);
    int64_t width = TextureImage_Width(image), height = TextureImage_Height(image);
    if (width < 0 || height < 0) return false;
    // The product is taken in 64 bits, so it cannot overflow. For 64 x 32, 2048 texels must follow
    // the 8-byte header: a 2056-byte file passes and a 2055-byte one fails.
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= size - kTextureHeaderSize;
}

size_t Vq_DecodedSize(const uint8_t* vqm, size_t vqmSize) {
    // The decoded image keeps its width in a signed 16-bit field: wider files cannot be shown.
    if (vqm && vqmSize >= 4 && Bytes_U16(vqm + 2) > 0x7FFF) return 0;
    size_t out = TileImage_OutputSize(vqm, vqmSize);
    if (out == 0) return 0;
    // Adds kVqmHeaderSize - kTextureHeaderSize = 16 bytes, the guard room. A 64 x 64 texture needs
    // 4096 + 24 = 4120 bytes.
    return out - kTextureHeaderSize + kVqmHeaderSize;
}

bool Vq_DecodeTexture(const uint8_t* vqm, size_t vqmSize, const uint8_t* codeBook, size_t codeBookSize,
                      uint8_t* target, size_t targetSize) {
    size_t need = Vq_DecodedSize(vqm, vqmSize);
    // The size is checked before decoding, so a null or short target is refused with nothing
    // written.
    if (need == 0 || !target || targetSize < need) return false;
    return TileImage_Decode(vqm, vqmSize, codeBook, codeBookSize, target, targetSize) == 1;
}

// ---- the cache --------------------------------------------------------------------------------

int TexCache_Bucket(const char* name) {
    // Masking with 0xDF clears bit 5, so ASCII letters hash alike in either case. Unsigned
    // arithmetic wraps. "a" gives h = 65, then (65 x 1741 + 2731) mod 109 = 115896 mod 109 = 29.
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        h = (static_cast<uint32_t>(*p) & 0xDFu) ^ (h * 2u);
    return static_cast<int>((h * 1741u + 2731u) % static_cast<uint32_t>(kTexCacheBuckets));
}

TexCacheEntry* TexCache_Find(const char* cacheName) {
    if (!ValidName(cacheName)) return nullptr;
    for (TexCacheEntry* e = g_buckets[TexCache_Bucket(cacheName)]; e; e = e->next)
        if (std::strncmp(e->name, cacheName, sizeof e->name) == 0) return e;
    return nullptr;
}

// Statistics and hardware textures are left untouched, unlike TexCache_PurgeAll.
void TexCache_Reset() { FreeEverything(); }

void TexCache_SetPreferPlainFiles(bool prefer) { g_preferPlain = prefer; }
void TexCache_FailNextAllocations(int count) { g_failAllocations = count; }
TexCacheStats TexCache_GetStats() { return g_stats; }
void TexCache_ResetStats() { g_stats = {}; }
GV_STATE_RESET(State, TexCache_ResetStats);

TextureImage* TexCache_Load(const char* name) {
    // Counted before any check, so refused names also count as requests.
    ++g_stats.requests;
    if (!ValidName(name)) return nullptr;
    // Zero-filled, so the name compared and stored is padded with zeros up to 16 bytes.
    char cacheName[16] = {};
    if (!CacheName(name, cacheName)) {
        Error_Warning("Error: texture name %s is too long", name);
        return nullptr;
    }
    if (TexCacheEntry* e = TexCache_Find(cacheName)) {
        // An entry being reused must leave the purge list so it cannot be evicted while
        // referenced.
        if (e->refs == 0) PurgeUnlink(e);
        // refs is 16 bits, so a 65536th reference is refused rather than wrapping to 0.
        if (e->refs == 0xFFFF) {
            Error_Warning("Error: too many uses of texture %s", name);
            return nullptr;
        }
        ++e->refs;
        ++g_stats.hits;
        return e->image;
    }

    // With the preference set, the plain file of the exact name is used if present, otherwise the
    // ".vqm". Without it, the ".vqm" is used if present, otherwise the plain file. Example: no
    // preference and no "sky.vqm" means "sky.map" is used as it is.
    bool haveVqm = Cache_ItemExists(cacheName) != 0;
    if (g_preferPlain) {
        if (Cache_ItemExists(name)) return LoadPlain(name);
        if (!haveVqm) {
            Error_Warning("Error:texture %s not found for !", name);
            return nullptr;
        }
    } else if (!haveVqm) {
        return LoadPlain(name);
    }

    // The ".vqm" stays locked until decoding ends, and every later exit unlocks it.
    const uint8_t* vqm = static_cast<const uint8_t*>(Cache_UseItem(cacheName));
    if (!vqm) return nullptr;
    size_t vqmSize = Cache_GetItemSize(cacheName);
    // Everything the decoder reads is checked against the file before anything is allocated.
    size_t need = Vq_DecodedSize(vqm, vqmSize);
    if (need == 0 || TileImage_InputSize(vqm, vqmSize) > vqmSize) {
        Error_Warning("Error: Could not decompress texture %s", name);
        Cache_UnlockItem(cacheName);
        return nullptr;
    }
    // The code-book name is the 16 bytes at offset 8. The 17th byte keeps the copy terminated, and
    // a name using all 16 bytes is refused.
    char bookName[17] = {};
    std::memcpy(bookName, vqm + 8, 16);
    if (std::strlen(bookName) > kTextureNameLength) {
        Error_Warning("Error: Codebook name of texture %s is too long", name);
        Cache_UnlockItem(cacheName);
        return nullptr;
    }
    // An empty code-book name counts as not found.
    const uint8_t* book = bookName[0] ? static_cast<const uint8_t*>(Cache_UseItem(bookName)) : nullptr;
    if (!book) {
        Error_Warning("Error: Codebook %s not found for texture %s!", bookName, name);
        Cache_UnlockItem(cacheName);
        return nullptr;
    }
    size_t bookSize = Cache_GetItemSize(bookName);
    auto unlockBoth = [&] {
        Cache_UnlockItem(bookName);
        Cache_UnlockItem(cacheName);
    };

    uint8_t* image = nullptr;
    int evicted = 0;
    // Each failed allocation evicts the oldest released entry and retries. Only when nothing can
    // be evicted does the load fail, writing out the cache's contents first.
    while (!(image = AllocImage(need))) {
        if (!TexCache_EvictOne()) {
            Error_Warning("Error: Texture cache overflow!");
            TexCache_Dump();
            unlockBoth();
            return nullptr;
        }
        ++evicted;
    }
    // A running average that weights this load by 0.1. From 0.5, a load with 2 evictions gives 0.2
    // + 0.45 = 0.65.
    g_stats.evictionsPerAllocation = 0.1f * static_cast<float>(evicted) + 0.9f * g_stats.evictionsPerAllocation;

    if (!Vq_DecodeTexture(vqm, vqmSize, book, bookSize, image, need)) {
        Error_Warning("Error: Could not decompress texture %s", name);
        std::free(image);
        unlockBoth();
        return nullptr;
    }
    // The guard bytes past the texels are defined (the rasteriser may read them).
    size_t texels = need - kVqmHeaderSize + kTextureHeaderSize;
    std::memset(image + texels, 0, need - texels);
    TexCacheEntry* e = new (std::nothrow) TexCacheEntry{};
    if (!e) {
        Error_Warning("Error: unable to add texture %s to cache", name);
        std::free(image);
        unlockBoth();
        return nullptr;
    }
    std::memcpy(e->name, cacheName, sizeof e->name);
    e->image = reinterpret_cast<TextureImage*>(image);
    // The entry starts with the caller's reference, off the purge list, at the head of its bucket
    // chain.
    e->refs = 1;
    int bucket = TexCache_Bucket(cacheName);
    e->next = g_buckets[bucket];
    g_buckets[bucket] = e;
    // The entry owns its decoded image, so neither file stays locked.
    unlockBoth();
    ++g_stats.decompressed;
    return e->image;
}

void TexCache_Release(const char* name) {
    if (!ValidName(name)) return;
    char cacheName[16] = {};
    // Names too long to have a cache name are ignored without a warning.
    if (!CacheName(name, cacheName)) return;
    TexCacheEntry* e = TexCache_Find(cacheName);
    if (!e) {
        // No entry means the image came from LoadPlain, whose file-cache lock is dropped here
        // under the plain name.
        Cache_UnlockItem(name);
        return;
    }
    // A release with no references left is ignored, so refs never wraps.
    if (e->refs == 0) return;
    if (--e->refs != 0) return;
    // At 0 the entry joins the newest end of the purge list and becomes evictable.
    if (!(e->flags & kTexOnPurgeList)) PurgePushHead(e);
    // The flag lets eviction prefer entries without a device copy while GraphicD3DFlags is set.
    if (TexMgr_HasDeviceTexture(e->image)) e->flags |= kTexHasDeviceCopy;
}

int TexCache_EvictOne() {
    if (!g_purgeTail) return 0;
    TexCacheEntry* victim = g_purgeTail;
    // Takes the oldest released entry without kTexHasDeviceCopy. If every released entry has one,
    // all hardware textures are released, the flags cleared, and the oldest entry taken.
    if (GraphicD3DFlags != 0) {
        victim = nullptr;
        for (TexCacheEntry* e = g_purgeTail; e; e = e->newer)
            if (!(e->flags & kTexHasDeviceCopy)) {
                victim = e;
                break;
            }
        if (!victim) {
            TexMgr_ReleaseAll();
            TexCache_ForgetDeviceCopies();
            victim = g_purgeTail;
        }
    }
    PurgeUnlink(victim);
    // If Error_Fatal returns, nothing is freed and 0 is reported.
    if (!BucketUnlink(victim)) {
        Error_Fatal("Error: texture %s from purge list not found in hash table!", EntryName(victim).c_str());
        return 0;
    }
    FreeEntry(victim);
    ++g_stats.evictions;
    return 1;
}

void TexCache_ForgetDeviceCopies() {
    // Clears the flag on every entry, referenced or not.
    for (TexCacheEntry* head : g_buckets)
        for (TexCacheEntry* e = head; e; e = e->next) e->flags &= static_cast<uint8_t>(~kTexHasDeviceCopy);
}

void TexCache_PurgeAll() {
    // Hardware textures are released before the images they came from are freed.
    TexMgr_ReleaseAll();
    FreeEverything();
}

void TexCache_Dump() {
    // The output mode and log path are saved so later debug text goes where it went before.
    const int mode = Debug_GetOutputMode();
    const std::string path = Debug_GetLogPath();
    Debug_SetLogPath("texcache.txt");
    Debug_OpenLog();
    Debug_SetOutputMode(kDebugOutLog);
    Debug_Printf("Contents of texture cache:\n\n");
    long long total = 0;
    for (TexCacheEntry* head : g_buckets)
        for (TexCacheEntry* e = head; e; e = e->next) {
            // Counts header plus texels only, without the 16 guard bytes.
            long long size = static_cast<long long>(TextureImage_Width(e->image)) * TextureImage_Height(e->image) + 8;
            total += size;
            Debug_Printf("Name: %30s Addr: %x Size: %7lld\n", EntryName(e).c_str(),
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(e->image)), size);
        }
    Debug_Printf("\nTotal allocated: %lld\n", total);
    // Later debug text goes where it went before.
    Debug_SetOutputMode(mode);
    Debug_SetLogPath(path.c_str());
}

int TexCache_EntryCount() {
    int n = 0;
    for (TexCacheEntry* head : g_buckets)
        for (TexCacheEntry* e = head; e; e = e->next) ++n;
    return n;
}

int TexCache_PurgeOrder(const char** names, int capacity) {
    int n = 0;
    // The full list length is returned even past capacity, so a null names array just counts. The
    // pointers stay valid until their entries are freed.
    for (TexCacheEntry* e = g_purgeHead; e; e = e->older) {
        if (names && n < capacity) names[n] = e->name;
        ++n;
    }
    return n;
}

namespace {
// Fault injection is switched off on each state reset.
void TexCacheFaultsStart() { TexCache_FailNextAllocations(0); }
}  // namespace
GV_STATE_RESET(State, TexCacheFaultsStart);
