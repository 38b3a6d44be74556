/*
 * Draws markers above nearby objects from one file-level NameTags instance, which
 * NameTags_Instance and NameTags_Member both return. In a network game, Startup and MissionSetup
 * call MakePages, which allocates three pages and appends their 24 sprites; Shutdown frees the
 * pages. NameTags_Invalidate only sets dirty, and the next Render runs Rebuild, which numbers the
 * players' tag slots and paints each name into its rectangle. Render then takes objects from the
 * combat grid, filters and projects them, and draws either the owner's tag sprite or, when there
 * is no usable slot, a team-coloured box.
 */
#include "net/nametags.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <cstring>
#include <vector>

#include "Terrain/terrheight.h"
#include "core/bytes.h"
#include "core/playerdef.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "net/netglobals.h"
#include "net/netplayers.h"
#include "render/d3dtextures.h"
#include "render/draw2d.h"
#include "render/graphicdriver.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/view.h"

namespace {

NameTags g_tags;

constexpr int kTagsPerPage = 8;
constexpr int kSpriteTableRoom = 2024;  // fewer sprites than this leave room for the 24 tags
constexpr uint32_t kTagPlacement = kSpriteCentreX | kSpriteBottom | kSpriteClip;

// Only class categories 1, 2, 4 and 6 get a marker. For an object without a class, Render passes
// 0, which is refused here.
bool Shown(int32_t category) { return category == 1 || category == 6 || category == 4 || category == 2; }

// The tag's rectangle in its page: eight per page, two across, four down.
uint8_t* TagPixels(NameTags& t, int tag, int* pitch) {
    *pitch = kNameTagPageSide;
    // Example: tag 13 is slot 5 of page 1, in row 2 and column 1, so it starts 8 + 2 * 32 * 128 +
    // 64 = 8264 bytes in. This is the same grid that MakePages gives Sprite_Append.
    uint8_t* page = t.tagImages[tag / kTagsPerPage];
    const int i = tag % kTagsPerPage;
    return page + kNameTagPageHeader + (i / 2) * kNameTagHeight * kNameTagPageSide + (i % 2) * kNameTagWidth;
}

// One bit a pixel, most significant first, the picture's last row first.
void Expand(uint8_t* rect, int pitch, const uint8_t* bitmap, int colour) {
    // Bitmap row 0 lands on rectangle row 31, and each row is 64 bits (eight bytes). Clear bits
    // leave the pixel alone, so Rebuild zeroes the rectangle first.
    for (int row = 0; row < kNameTagHeight; ++row) {
        uint8_t* out = rect + (kNameTagHeight - 1 - row) * pitch;
        for (int x = 0; x < kNameTagWidth; ++x) {
            const int bit = row * kNameTagWidth + x;
            if (bitmap && (bitmap[bit / 8] & (0x80 >> (bit % 8)))) out[x] = static_cast<uint8_t>(colour);
        }
    }
}

}  // namespace

NameTags& NameTags_Instance() { return g_tags; }
PhaseHook& NameTags_Member() { return g_tags; }
void NameTags_Invalidate() { g_tags.dirty = 1; }

void NameTags::Startup() {
    dirty = 0;
    firstTagSprite = 0;
    if (!Net_IsNetworkGame()) return;
    MakePages();
}

void NameTags::MissionSetup() {
    if (!Net_IsNetworkGame()) return;
    // An index counts as ours while it is inside the table and still points at the expected page.
    // Checking the first tag on page 0 and firstTagSprite + 23 on page 2 detects a sprite table
    // reset that dropped them.
    const auto ours = [](int index, const uint8_t* page) {
        return index > 0 && index < SpriteCount && Sprite_Get(index).page == page;
    };
    if (firstTagSprite && ours(firstTagSprite, tagImages[0]) && ours(firstTagSprite + kNameTagCount - 1, tagImages[2]))
        return;
    firstTagSprite = 0;
    MakePages();
}

void NameTags::MakePages() {
    for (uint8_t*& image : tagImages)
        if (!image) image = new (std::nothrow) uint8_t[kNameTagPageBytes]();
    if (!tagImages[0] || !tagImages[1] || !tagImages[2] || SpriteCount >= kSpriteTableRoom) return;
    int first = 0;
    for (int p = 0; p < 3; ++p) {
        uint8_t* page = tagImages[p];
        Bytes_SetU32(page, kNameTagPageSide);  // row length 128, shift 0 (8-bit)
        Bytes_SetU32(page + 4, kNameTagPageSide);
        // Render and MissionSetup reach tag n as firstTagSprite + n, so the 24 appends are used as
        // one consecutive run.
        for (int i = 0; i < kTagsPerPage; ++i) {
            const int index = Sprite_Append(page, (i % 2) * kNameTagWidth, (i / 2) * kNameTagHeight, kNameTagWidth,
                                            kNameTagHeight);
            if (!index) return;  // the table filled up after all: no tags
            if (p == 0 && i == 0) first = index;
        }
    }
    // Set only after all 24 appends succeed; dirty makes the next Render paint names into the
    // fresh pages.
    firstTagSprite = first;
    dirty = 1;
}

void NameTags::Shutdown() {
    for (uint8_t*& image : tagImages) {
        delete[] image;
        image = nullptr;
    }
    firstTagSprite = 0;
}

void NameTags::Rebuild() {
    dirty = 0;
    const uint16_t self = Net_GetLocalPlayerId();
    const bool tags = firstTagSprite != 0 && tagImages[0] && tagImages[1] && tagImages[2];
    const int green = tags ? Palette_FindNearest(0.0f, 1.0f, 0.0f) : 0;
    const int blue = tags ? Palette_FindNearest(0.0f, 0.5f, 1.0f) : 0;
    const int red = tags ? Palette_FindNearest(1.0f, 0.0f, 0.0f) : 0;
    int number = 0;
    // Ids are gathered before any Net_FindPlayer lookup, and a player the lookup misses takes no
    // slot. Slots past 23 are still numbered, so Render gives those owners the box.
    std::vector<uint16_t> ids;
    for (uint16_t id = Net_FirstPlayer(nullptr, nullptr, nullptr, nullptr); id != kNetNoPlayer;
         id = Net_NextPlayer(nullptr, nullptr, nullptr, nullptr))
        ids.push_back(id);
    for (uint16_t id : ids) {
        NetPlayer* player = Net_FindPlayer(id);
        if (!player) continue;
        const int tag = number++;
        player->tagSlot = tag;
        // 24 tags exist; a session may list more players, whose objects get the box.
        if (!tags || tag >= kNameTagCount) continue;
        int pitch = 0;
        uint8_t* rect = TagPixels(*this, tag, &pitch);
        for (int row = 0; row < kNameTagHeight; ++row) std::memset(rect + row * pitch, 0, kNameTagWidth);
        // A name picture that cannot be had leaves the tag empty.
        const uint8_t* bitmap = Net_GetPlayerBitmap(id);
        if (!bitmap) continue;
        const int colour = id == self ? green : Net_IsAllyPlayer(id) ? blue : red;
        Expand(rect, pitch, bitmap, colour);
    }
    // The hardware device keeps its own copies of the pages: they are sent again.
    if (tags && GraphicD3DFlags) TexMgr_ReleaseAll();
}

void NameTags::Render(RenderView* view) {
    if (!view || !view->buffer) return;
    const int state = Camera_ViewKind();
    if (state == 9 || state == 10) return;
    const uint8_t* def = PlayerDef_Record();
    const bool network = Net_IsNetworkGame();
    // Outside a network game, an object-detail setting of 2 or more turns every marker off.
    if (!network && def[kPlayerDefOffObjectDetail] >= 2) return;
    if (dirty) Rebuild();
    GameObject* craft = GameObject_GetUser();
    if (!craft) return;
    Vector camera{};
    View_GetCameraPosition(&camera, view);
    std::vector<GameObject*> near;
    // The grid query covers a 200-unit square on x and z, and the distance test below cuts it to a
    // sphere of radius 100. An object 80 off on both x and z (about 113 away) is dropped.
    CombatHud_GridQuery(camera.x - kNameTagRange, camera.z - kNameTagRange, camera.x + kNameTagRange,
                        camera.z + kNameTagRange, &near);
    const DVector origin{camera.x, camera.y, camera.z};
    for (GameObject* object : near) {
        if (!object || object == craft || !object->entity) continue;
        if (object->entity->flags & 0x600u) continue;
        if (object->team == 0 || !Shown(object->objClass ? object->objClass->category : 0)) continue;
        const Vector d{float(object->pos.x - camera.x), float(object->pos.y - camera.y), float(object->pos.z - camera.z)};
        if (d.x * d.x + d.y * d.y + d.z * d.z > kNameTagRange * kNameTagRange) continue;
        Vector c{};
        View_TransformPoint(&c, view, object->pos.x, object->pos.y, object->pos.z);
        if (!(c.z > kViewNear) || View_CullSphere(view, c, object->radius) == 1) continue;
        float t = 1.0f;
        // With t starting at 1, the ray spans the whole camera-to-object segment, and any terrain
        // hit hides the marker.
        if (Terrain_RayCast(origin.x, origin.y, origin.z, d.x, d.y, d.z, &t, nullptr) != 0) continue;
        const float p = 1.0f / c.z;
        const int x = static_cast<int>(std::lround(view->centreX + c.x * p * view->scaleX));
        const int y = static_cast<int>(std::lround(view->centreY + c.y * p * view->scaleY));
        const float sx = std::fabs(view->scaleX), sy = std::fabs(view->scaleY);
        const int r = static_cast<int>(object->radius * p * sx);
        const NetPlayer* owner = Net_FindPlayer(object->GetPlayerId());
        if (firstTagSprite && owner && owner->tagSlot >= 0 && owner->tagSlot < kNameTagCount) {
            // The tag is 2 by 1 world units at the object's depth, matching its 64 by 32 picture.
            // At c.z 20 with both scales 320, p is 0.05 and the tag is 32 by 16 pixels, its bottom
            // r pixels above the centre.
            Sprite_DrawScaled(view, firstTagSprite + owner->tagSlot, x, y - r, std::max(1, static_cast<int>(c.z)),
                              static_cast<int>(2.0f * p * sx), static_cast<int>(p * sy), kTagPlacement);
            continue;
        }
        // The box is 0.5 by 0.25 world units, which is 8 by 4 pixels in the same example, with its
        // bottom on y - r.
        const int half = static_cast<int>(0.25f * p * sx), height = static_cast<int>(0.25f * p * sy);
        Graphic_FillRect(view->buffer, x - half, y - r - height, x + half, y - r, CombatHud_ShownTeam(object), 0);
    }
}
