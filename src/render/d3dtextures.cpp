/*
 * Keeps a fixed table of device textures keyed by image address and sorted for binary search, so
 * that each draw can find or create the device copy of an image. Creation turns 8-bit palette
 * texels into 16-bit colours, and an 8-bit image holding the key colour becomes 4444 texels with
 * alpha; 16-bit images are copied as they are. When no slot or device texture can be had, the
 * least recently used texture with an identical size word is recycled if it was idle this frame
 * and the last one. Failing that, the preload flags are cleared and a texture reload is requested.
 * The preload ensures the terrain, sprite page, sky, cloud, star and listed map textures, and a
 * one-entry memo in front of the lookup remembers the last texture and whether it has alpha.
 */
#include "render/d3dtextures.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <tuple>

#include "Terrain/terraintex.h"
#include "core/clock.h"
#include "core/debug.h"
#include "core/filecache.h"
#include "render/d3ddevice.h"
#include "render/display.h"
#include "render/graphicdriver.h"
#include "render/sky.h"
#include "render/skyeffects.h"
#include "render/sprite.h"
#include "render/texcache.h"

namespace {

// Sorted by the image's address; g_count slots in use.
TexMgrSlot g_slots[kTexMgrSlots];
// Slots g_slots[0, g_count) are in use; every slot past them holds a default TexMgrSlot.
int g_count = 0;
TexMgrCounters g_counters;
// The one-entry memo of TexMgr_LookupCached; it holds a texture only when the lookup found a
// device texture, and ReleaseAll and ResetState clear it.
const TextureImage* g_cachedTexture = nullptr;
GpuTexture g_cachedD3D = 0;
bool g_cachedAlpha = false;  // whether g_cachedTexture's device texture carries alpha
// Images of an invalid size already warned about (address, width, height).
std::set<std::tuple<uintptr_t, int32_t, int32_t>> g_warnedInvalid;

// The size word holds the width in bits 0-11 and the height from bit 12. Bit 24 is set when the
// device was not up, bit 25 holds the device kind and bit 26 marks mips. A keyed 64x64 with mips
// is 64 | 64<<12 | 1<<25 | 1<<26, and recycling needs every one of these bits to match.
constexpr uint32_t kSizeNoDeviceFlag = 1u << 24;
constexpr uint32_t kSizeKindShift = 25;
constexpr uint8_t kKeyTexel = 255;  // the transparent colour of keyed images
constexpr uint32_t kSizeMips = 1u << 26;

// The address as an integer, so the table is ordered by pointer value.
uintptr_t Key(const TextureImage* texture) { return reinterpret_cast<uintptr_t>(texture); }

// The first slot whose key is not below the texture's.
int LowerBound(const TextureImage* texture) {
    const TexMgrSlot* begin = g_slots;
    // Binary search; correct only while g_slots[0, g_count) stays sorted by Key, which InsertSlot
    // and RemoveSlot keep.
    const TexMgrSlot* found = std::lower_bound(begin, begin + g_count, Key(texture), [](const TexMgrSlot& slot, uintptr_t key) {
        return Key(slot.texture) < key;
    });
    return static_cast<int>(found - g_slots);
}

int FindSlot(const TextureImage* texture) {
    int at = LowerBound(texture);
    // -1 when the image has no slot.
    return at < g_count && g_slots[at].texture == texture ? at : -1;
}

void InsertSlot(const TexMgrSlot& slot) {
    int at = LowerBound(slot.texture);
    // Shifts the tail up by one, so the caller must leave room. Create checks g_count before a new
    // insert, and the reuse path removes a slot before it inserts again.
    std::memmove(g_slots + at + 1, g_slots + at, sizeof(TexMgrSlot) * static_cast<size_t>(g_count - at));
    g_slots[at] = slot;
    ++g_count;
}

void RemoveSlot(int at) {
    std::memmove(g_slots + at, g_slots + at + 1, sizeof(TexMgrSlot) * static_cast<size_t>(g_count - at - 1));
    --g_count;
    // Resets the vacated last slot so slots past g_count stay default.
    g_slots[g_count] = TexMgrSlot{};
}

// The name of an image for traces (the file cache's name); empty when unknown.
const char* NameOf(const TextureImage* texture) {
    const char* name = Cache_GetItemName(texture);
    return name ? name : "";
}

// Where the preload finds the mission's textures: each appends to the list, and the preload
// skips null entries. The map's terrain texture list as it stands: the default first, then four
// levels per slot.
void TerrainList(std::vector<const TextureImage*>* out) {
    // Every entry is appended, null ones included, so the indices of the groups of four stay in
    // step with the terrain list.
    for (int i = 0; i < Terrain_TextureCount(); ++i) out->push_back(Terrain_TextureEntry(i).image);
}
// The sky plane and the backdrop of the map.
void SkyList(std::vector<const TextureImage*>* out) {
    out->push_back(Sky_GetTexture());
    out->push_back(Sky_GetBackdropTexture());
}
// The cloud and star textures of the map.
void CloudList(std::vector<const TextureImage*>* out) {
    // Stops at the first null cloud texture.
    for (int i = 0; const TextureImage* t = Clouds_GetTexture(i); ++i) out->push_back(t);
}
void StarList(std::vector<const TextureImage*>* out) {
    for (int i = 0; i < Stars_Count(); ++i)
        if (const TextureImage* t = Stars_GetTexture(i)) out->push_back(t);
}
// The pages of the sprite table, each once.
void SpriteTablePages(std::vector<const TextureImage*>* out) {
    for (int i = 0; i < SpriteCount; ++i) {
        const TextureImage* page = reinterpret_cast<const TextureImage*>(Sprite_Get(i).page);
        // A linear search drops pages already listed, so each page is ensured once.
        if (page && std::find(out->begin(), out->end(), page) == out->end()) out->push_back(page);
    }
}

struct ImageShape {
    int32_t kind;  // 0 8-bit palette, 1 16-bit with alpha
    int32_t width;
    int32_t height;
};

ImageShape ShapeOf(const TextureImage* image) {
    const int32_t kind = TextureImage_Format(image);
    const int32_t rowBytes = TextureImage_Width(image);
    // For 16-bit images the width reported is in bytes, two per texel, so it is halved: 128 bytes
    // make 64 texels.
    return ImageShape{kind, kind == 1 ? rowBytes >> 1 : rowBytes, TextureImage_Height(image)};
}

// An 8-bit image holding the key colour: uploaded with alpha (kind 1 on the device).
bool HoldsKey(const TextureImage* image, const ImageShape& shape) {
    if (shape.kind != 0) return false;
    const uint8_t* texels = TextureImage_Texels(image);
    const size_t count = static_cast<size_t>(shape.width) * static_cast<size_t>(shape.height);
    // Scans every texel, and a single 255 anywhere makes the whole image keyed.
    return std::memchr(texels, kKeyTexel, count) != nullptr;
}

uint16_t KeyedTexel(uint8_t index) {
    // The key texel becomes 0x0000, which is fully transparent.
    if (index == kKeyTexel) return 0;
    const uint32_t c = PaletteColors32[index];
    // Keeps the top four bits of each 8-bit channel and sets alpha to 0xF. For example, c =
    // 0x00FF8040 gives 0xF00 | 0x80 | 0x4 = 0xFF84.
    return static_cast<uint16_t>(0xF000u | ((c >> 12) & 0xF00u) | ((c >> 8) & 0xF0u) | ((c >> 4) & 0xFu));
}

// Only square images with sides of 16, 32, 64, 128 or 256 are accepted, and Create checks
// squareness separately.
bool ValidSide(int32_t side) { return side == 16 || side == 32 || side == 64 || side == 128 || side == 256; }

// One level: 8-bit texels through the colour table, 16-bit texels as they are.
bool UploadLevel(GpuDevice* device, GpuTexture texture, int32_t level, const TextureImage* image, bool dark,
                 bool keyed, GpuLockMode mode) {
    const ImageShape shape = ShapeOf(image);
    GpuLockedRect locked;
    // When the lock fails, nothing is written and false is returned; the callers shown ignore the
    // result.
    if (device->lockTexture(texture, level, mode, &locked) != GpuResult::Ok) return false;
    const uint8_t* texels = TextureImage_Texels(image);
    if (shape.kind == 0 && keyed) {
        const int32_t w = shape.width, h = shape.height;
        auto at = [&](int32_t x, int32_t y) {
            // Coordinates wrap, so a neighbour beyond an edge is read from the opposite edge, as a
            // tiling image would show it. For example, x = -1 reads column w-1.
            return texels[static_cast<size_t>((y + h) % h) * static_cast<size_t>(w) + static_cast<size_t>((x + w) % w)];
        };
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* out = locked.bits + static_cast<size_t>(y) * static_cast<size_t>(locked.pitch);
            for (int32_t x = 0; x < w; ++x) {
                uint16_t colour = KeyedTexel(at(x, y));
                // A clear texel takes the colour of an inked neighbour: the filtered edge of a
                // keyed image then fades out in the ink's colour rather than towards black.
                for (int k = 0; colour == 0 && k < 8; ++k) {
                    static constexpr int kStep[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
                    const uint8_t near = at(x + kStep[k][0], y + kStep[k][1]);
                    // The first inked neighbour wins, trying horizontal, then vertical, then
                    // diagonal steps. Its alpha is cleared, so the texel stays transparent but
                    // carries the neighbour's RGB.
                    if (near != kKeyTexel) colour = KeyedTexel(near) & 0x0FFFu;
                }
                // The 16-bit texel is written low byte first.
                out[x * 2] = static_cast<uint8_t>(colour);
                out[x * 2 + 1] = static_cast<uint8_t>(colour >> 8);
            }
        }
    } else if (shape.kind == 0) {
        // A single colour table serves the whole level, chosen by the dark flag of this upload.
        const uint16_t* colours = dark ? PaletteColorsDark16 : PaletteColors16;
        for (int32_t y = 0; y < shape.height; ++y) {
            const uint8_t* in = texels + static_cast<size_t>(y) * static_cast<size_t>(shape.width);
            uint8_t* out = locked.bits + static_cast<size_t>(y) * static_cast<size_t>(locked.pitch);
            for (int32_t x = 0; x < shape.width; ++x) {
                const uint16_t colour = colours[in[x]];
                out[x * 2] = static_cast<uint8_t>(colour);
                out[x * 2 + 1] = static_cast<uint8_t>(colour >> 8);
            }
        }
    } else {
        const size_t row = static_cast<size_t>(shape.width) * 2;
        // A single copy works when rows are packed; otherwise each row is copied at the device
        // pitch.
        if (static_cast<size_t>(locked.pitch) == row) {
            std::memcpy(locked.bits, texels, row * static_cast<size_t>(shape.height));
        } else {
            for (int32_t y = 0; y < shape.height; ++y)
                std::memcpy(locked.bits + static_cast<size_t>(y) * static_cast<size_t>(locked.pitch),
                            texels + static_cast<size_t>(y) * row, row);
        }
    }
    device->unlockTexture(texture, level);
    return true;
}

// Level 0 and, when given, the three mip images (one of the wrong size is skipped).
void UploadImage(GpuDevice* device, GpuTexture texture, int32_t levels, const TextureImage* image,
                 const TextureImage* const* mips, bool dark, bool keyed, GpuLockMode mode) {
    // Level 0 is always written; mip levels are written only when more than one level exists and
    // mips are given.
    UploadLevel(device, texture, 0, image, dark, keyed, mode);
    if (levels <= 1 || !mips) return;
    const ImageShape shape = ShapeOf(image);
    for (int32_t level = 1; level < levels; ++level) {
        const TextureImage* mip = mips[level - 1];
        if (!mip) continue;
        const ImageShape got = ShapeOf(mip);
        // Each level expects the base halved once per level; a 64x64 base wants 16x16 at level 2.
        const int32_t wantW = shape.width >> level, wantH = shape.height >> level;
        if (got.width != wantW || got.height != wantH || got.kind != shape.kind) {
            // A mismatched mip level is traced and left unwritten, and the other levels still
            // upload.
            D3D_Trace("Texture %s is %dx%d instead of %dx%d\n", NameOf(mip), got.width, got.height, wantW, wantH);
            continue;
        }
        UploadLevel(device, texture, level, mip, dark, keyed, mode);
    }
}

GpuTexture Create(const TextureImage* image, const TextureImage* const* mips, bool darkAllowed) {
    GpuDevice* device = D3D_State().device.get();
    // 0 means no texture; callers treat it as untextured.
    if (!device || !image) return 0;
    // 1
    const ImageShape shape = ShapeOf(image);
    // Only kinds 0 and 1 can be uploaded.
    if (shape.kind != 0 && shape.kind != 1) return 0;
    if (shape.width != shape.height || !ValidSide(shape.width)) {
        // One warning per image: each draw asks again, and the image stays untextured.
        if (g_warnedInvalid.insert({Key(image), shape.width, shape.height}).second)
            Error_Warning("Invalid size %dx%d for %s\n", shape.width, shape.height, NameOf(image));
        return 0;
    }
    // 2
    if (Graphic_TextureReloadPending()) return 0;
    const uint32_t frame = Clock_GetFrameCount();
    // Four levels need both the given mip images and the mip flag.
    const bool withMips = mips && (RenderFlags & kRenderMipMaps);
    const int32_t levels = withMips ? 4 : 1;
    const bool keyed = HoldsKey(image, shape);
    // A keyed 8-bit image goes to the device as kind 1 (ARGB4444).
    const int32_t deviceKind = keyed ? 1 : shape.kind;
    uint32_t sizeWord = static_cast<uint32_t>(shape.width) | (static_cast<uint32_t>(shape.height) << 12) |
                        (static_cast<uint32_t>(deviceKind) << kSizeKindShift);
    if (!(GraphicD3DFlags & kD3DDeviceUp)) sizeWord |= kSizeNoDeviceFlag;
    if (withMips) sizeWord |= kSizeMips;
    // The dark table holds for every level of this upload and ends with it.
    const bool dark = shape.kind == 0 && (RenderFlags & kRenderDarkColours) && darkAllowed &&
                      !(RenderFlags & kRenderDarkBlocked);
    // The flag is set only for this upload; the EndUpload guard below clears it on every return
    // from this point.
    if (dark) RenderFlags |= kRenderDarkThisUpload;
    struct EndUpload {
        ~EndUpload() { RenderFlags &= ~kRenderDarkThisUpload; }
    } endUpload;

    // 3
    GpuTexture texture = 0;
    // A new device texture is made only while a slot is free; otherwise creation falls through to
    // recycling.
    if (g_count < kTexMgrSlots) {
        const GpuFormat format = deviceKind == 0 ? GpuFormat::Rgb565 : GpuFormat::Argb4444;
        if (device->createTexture(shape.width, shape.height, levels, format, &texture) == GpuResult::Ok) {
            UploadImage(device, texture, levels, image, mips, dark, keyed, GpuLockMode::Normal);
            ++g_counters.uploadsThisFrame;
            // Counts level 0 only, at two bytes per texel.
            g_counters.bytesCreated += static_cast<uint32_t>(shape.width * shape.height * 2);
            InsertSlot(TexMgrSlot{image, sizeWord, frame, texture});
            return texture;
        }
    }
    // 4: reuse the oldest texture of the same size that was not used in this or the last frame.
    int oldest = -1;
    // Picks the slot with the same size word and the smallest lastUse.
    for (int i = 0; i < g_count; ++i)
        if (g_slots[i].sizeWord == sizeWord && (oldest < 0 || g_slots[i].lastUse < g_slots[oldest].lastUse))
            oldest = i;
    // It must have been idle in both this frame and the last. At frame 100, a lastUse of 98
    // qualifies but 99 does not.
    if (oldest >= 0 && g_slots[oldest].lastUse + 1 < frame) {
        TexMgrSlot slot = g_slots[oldest];
        // The slot is taken out and reinserted because its key changes to the new image and the
        // table must stay sorted.
        RemoveSlot(oldest);
        UploadImage(device, slot.d3dTexture, levels, image, mips, dark, keyed, GpuLockMode::Discard);
        slot.texture = image;
        slot.lastUse = frame;
        InsertSlot(slot);
        ++g_counters.reuses;
        return slot.d3dTexture;
    }
    // Nothing could be created or recycled, so preloading stops and a texture reload is requested.
    RenderFlags &= ~(kRenderPreload | kRenderLoadSprites);
    Graphic_SetTextureReload(true);
    return 0;
}

void PreloadList(const std::vector<const TextureImage*>& list) {
    for (const TextureImage* image : list)
        if (image) TexMgr_Ensure(image);
}

}  // namespace

GpuTexture TexMgr_Lookup(const TextureImage* texture, bool darkAllowed) {
    if (!texture) return 0;
    // 1
    if (g_count == 0 && (RenderFlags & (kRenderPreload | kRenderMipMaps))) TexMgr_Preload();
    // 2
    const int at = FindSlot(texture);
    if (at >= 0) {
        ++g_counters.hits;
        // A hit refreshes lastUse, which keeps this texture from being recycled in this frame and
        // the next.
        g_slots[at].lastUse = Clock_GetFrameCount();
        return g_slots[at].d3dTexture;
    }
    // 3
    if (RenderFlags & kRenderPreload) {
        const ImageShape shape = ShapeOf(texture);
        D3D_Trace("Texture not preloaded: %s %dx%d\n", NameOf(texture), shape.width, shape.height);
    }
    // Textures not preloaded are created without mips.
    return Create(texture, nullptr, darkAllowed);
}

GpuTexture TexMgr_LookupCached(const TextureImage* texture, bool darkAllowed) {
    if (texture && texture == g_cachedTexture) return g_cachedD3D;
    const GpuTexture found = TexMgr_Lookup(texture, darkAllowed);
    // A failed lookup leaves the memo empty, so the next call tries again.
    g_cachedTexture = found ? texture : nullptr;
    g_cachedD3D = found;
    g_cachedAlpha = false;
    if (found) {
        const int at = FindSlot(texture);
        // Alpha comes from the device kind bit of the size word.
        g_cachedAlpha = at >= 0 && ((g_slots[at].sizeWord >> kSizeKindShift) & 1) != 0;
    }
    return found;
}

bool TexMgr_HasAlpha(const TextureImage* texture) {
    if (!texture) return false;
    // A 16-bit image always has alpha; an 8-bit one has alpha only when it was uploaded keyed.
    if (TextureImage_Format(texture) == 1) return true;
    if (texture == g_cachedTexture) return g_cachedAlpha;
    const int at = FindSlot(texture);
    return at >= 0 && ((g_slots[at].sizeWord >> kSizeKindShift) & 1) != 0;
}

GpuTexture TexMgr_Ensure(const TextureImage* texture, const TextureImage* const* mips) {
    if (!texture) return 0;
    const int at = FindSlot(texture);
    if (at >= 0) return g_slots[at].d3dTexture;
    // Dark colours are allowed for every texture ensured here.
    return Create(texture, mips, true);
}

bool TexMgr_HasDeviceTexture(const TextureImage* texture) { return FindSlot(texture) >= 0; }

void TexMgr_Preload() {
    // Remembers whether a reload was pending beforehand, so step 4 reacts only to a reload that
    // this preload triggered.
    const bool reloadBefore = Graphic_TextureReloadPending();
    // 1
    std::vector<const TextureImage*> list;
    TerrainList(&list);
    if (!(RenderFlags & kRenderMipMaps)) {
        // Without mips, every entry but the default at index 0 is ensured on its own, mip images
        // included.
        for (size_t i = 1; i < list.size(); ++i)
            if (list[i]) TexMgr_Ensure(list[i]);
    } else {
        // The list's first entry is the built-in default; the groups of four (an image and its
        // three mip images) follow it, as the levels of each slot do.
        for (size_t i = 1; i < list.size(); i += 4) {
            const TextureImage* image = list[i];
            if (!image) continue;
            const TextureImage* mips[3] = {};
            // Mips are used only when all three follow the image and each halves the previous one
            // in both sides (for example 64, 32, 16, 8). Otherwise the image is uploaded alone.
            bool halves = i + 3 < list.size();
            const TextureImage* previous = image;
            for (int m = 0; m < 3 && halves; ++m) {
                mips[m] = list[i + 1 + static_cast<size_t>(m)];
                halves = mips[m] && ShapeOf(mips[m]).width * 2 == ShapeOf(previous).width &&
                         ShapeOf(mips[m]).height * 2 == ShapeOf(previous).height;
                previous = mips[m];
            }
            TexMgr_Ensure(image, halves ? mips : nullptr);
        }
    }
    // 2
    if (RenderFlags & (kRenderPreload | kRenderLoadSprites)) {
        std::vector<const TextureImage*> pages;
        SpriteTablePages(&pages);
        for (const TextureImage* page : pages) {
            if (!page) continue;
            const ImageShape shape = ShapeOf(page);
            // Only sprite pages of 128x128 or 256x256 are preloaded.
            if ((shape.width == 128 && shape.height == 128) || (shape.width == 256 && shape.height == 256))
                TexMgr_Ensure(page);
        }
    }
    // 3
    if (RenderFlags & kRenderPreload) {
        std::vector<const TextureImage*> more;
        SkyList(&more);
        CloudList(&more);
        StarList(&more);
        PreloadList(more);
        // "shadow.map" is always loaded, ahead of the names the list adds.
        std::vector<std::string> names{"shadow.map"};
        // map.lst is optional; without it only the fixed name is loaded.
        const void* text = Cache_ItemExists("map.lst") ? Cache_UseItem("map.lst") : nullptr;
        if (text) {
            std::vector<std::string> listed =
                TexMgr_ParseMapList(static_cast<const char*>(text), Cache_GetItemSize("map.lst"));
            names.insert(names.end(), listed.begin(), listed.end());
            // The names are already copied into strings, so the item can be unlocked.
            Cache_UnlockItem("map.lst");
        }
        for (const std::string& name : names)
            if (TextureImage* image = TexCache_Load(name.c_str())) TexMgr_Ensure(image);
    }
    // 4
    if (!reloadBefore && Graphic_TextureReloadPending()) RenderFlags &= ~(kRenderPreload | kRenderLoadSprites);
    // The reload request is cleared in every case when the preload ends.
    Graphic_SetTextureReload(false);
}

void TexMgr_ReleaseAll() {
    GpuDevice* device = D3D_State().device.get();
    // Device textures are released only while a device exists; the slots are cleared either way.
    for (int i = 0; i < g_count; ++i)
        if (device && g_slots[i].d3dTexture) device->releaseTexture(g_slots[i].d3dTexture);
    std::fill(g_slots, g_slots + kTexMgrSlots, TexMgrSlot{});
    g_count = 0;
    TexCache_ForgetDeviceCopies();
    g_cachedTexture = nullptr;
    g_cachedD3D = 0;
    // The release count survives the reset of the counters and grows by one per call.
    const uint32_t releases = g_counters.releases + 1;
    g_counters = TexMgrCounters{};
    g_counters.releases = releases;
}

int TexMgr_SlotCount() { return g_count; }
const TexMgrSlot* TexMgr_Slots() { return g_slots; }
TexMgrCounters& TexMgr_Counters() { return g_counters; }

// Clears the table without releasing any device texture, and also forgets the warned images and
// the release count.
void TexMgr_ResetState() {
    std::fill(g_slots, g_slots + kTexMgrSlots, TexMgrSlot{});
    g_count = 0;
    g_counters = TexMgrCounters{};
    g_cachedTexture = nullptr;
    g_cachedD3D = 0;
    g_warnedInvalid.clear();
}

std::vector<std::string> TexMgr_ParseMapList(const char* text, size_t size) {
    std::vector<std::string> names;
    size_t i = 0;
    // Control characters, space and DEL separate tokens.
    auto separator = [](unsigned char c) { return c <= ' ' || c == 0x7F; };
    while (i < size) {
        while (i < size && separator(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= size) break;
        // A comment runs to the end of the line.
        if (text[i] == ';' || (text[i] == '/' && i + 1 < size && text[i + 1] == '/')) {
            while (i < size && text[i] != '\n' && text[i] != '\r') ++i;
            continue;
        }
        std::string token;
        while (i < size && !separator(static_cast<unsigned char>(text[i]))) {
            if (text[i] == ';' || (text[i] == '/' && i + 1 < size && text[i + 1] == '/')) break;
            // Names are lowercased as they are read.
            token += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
            ++i;
        }
        const size_t dot = token.find('.');
        // The stem is cut at the first dot and at eight characters, then ".map" is added. For
        // example, "Desert_Night.PCX" becomes "desert_n.map".
        std::string stem = token.substr(0, std::min<size_t>(dot == std::string::npos ? token.size() : dot, 8));
        // A token that starts with a dot gives an empty stem and is skipped.
        if (stem.empty()) continue;
        names.push_back(stem + ".map");
    }
    return names;
}
