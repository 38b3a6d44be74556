/*
 * Helpers for the HUD tests that build and tear down a small game world, lay test terrain, steer
 * the game clock, pause flag and language, and check a drawn sprite against a screen.
 * HudWorld_Begin runs before any object is made and HudWorld_End after the test, which frees the
 * objects, entities, teams, grid and HUD state that Begin and the test created. HudGround_Load
 * expects a "terrain.zfs" already installed in the data root; HudGround_Open installs it and then
 * loads it. HudArtTest::InstallArt must succeed before sprites are looked up by name or HUD
 * colours are used.
 */
#include "interface/hud_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Objkr/classfnc.h"
#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Terrain/terramap.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/game.h"
#include "core/seams/shell.h"
#include "core/inputsinks.h"
#include "core/playerdef.h"
#include "core/sysprobe.h"
#include "fun3d/framepasses.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "interface/combathud.h"
#include "interface/commandmenu.h"
#include "interface/hudcolors.h"
#include "colortables.h"
#include "sprite_writer.h"
#include "terrain_writer.h"
#include "texture_writer.h"
#include "Terrain/terraintex.h"
#include "Terrain/terramap.h"
#include "render/font.h"
#include "render/graphicbuffer.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "platform/clock.h"

// Resets the object pool, user, object list and serial counter (next serial 1) and rebuilds every
// team record, so each test starts from the same numbering.
void HudWorld_Begin() {
    GameObject_PoolInit();
    GameObject_ForgetUser();
    GameObject_SetSerialCounter(1);
    GameObject_List().clear();
    TeamRecord_CreateAll();
}

// Teardown order matters: objects go first, then class lists, then the entities and their
// allocator, then teams, grid and HUD state, ending back on the real clock.
void HudWorld_End(const std::vector<GameObject*>& objects, const std::vector<Entity*>& roots,
                  GraphicBuffer* screen) {
    // A copy: deleting an object takes it out of the live list the caller may have passed.
    const std::vector<GameObject*> doomed = objects;
    for (GameObject* object : doomed) {
        // The entity's classData is cleared before the delete, so the entity no longer refers to
        // the freed object.
        if (object->entity) object->entity->classData = nullptr;
        delete object;
    }
    // What the game built (a class's entity list holds a reference to each) goes as well.
    Classfnc_Clear();
    Entities_RemoveAll();
    for (Entity* e : roots)
        if (e->state == kEntityAlive && e->id != 0 && !Entity_GetParent(e)) Entity_Release(e);
    EntityAlloc_FreeAll();
    TeamRecord_DestroyAll();
    GameObject_ForgetUser();
    GameObject_FreeGrid();
    if (screen) Graphic_FreeBuffer(screen);
    Hud_Context() = HudContext{};
    InputSinks_Clear();
    CombatHud_Reset();
    CommandMenu_Reset();
    HudWorld_SetPaused(false);
    Plat_UseRealClock();
}

// A 1280 by 1280 map whose height word per vertex comes from the caller's function of its cell
// indices.
content::TerrainMapSpec HudGround_Spec(std::function<uint16_t(int i, int k)> height) {
    content::TerrainMapSpec spec;
    spec.name = "hud";
    spec.width = spec.depth = 1280;
    spec.height = std::move(height);
    return spec;
}

// Uses ASSERT in a void function, so a failure only returns from here; callers wrap it in
// ASSERT_NO_FATAL_FAILURE to stop the test.
void HudGround_Load() {
    Terrain_SetBaseHeight(0);
    Terrain_SetFileName("hud");
    ASSERT_EQ(Terrain_ReadZoneFiles(), 1);
    ASSERT_EQ(Terrain_LoadZone(nullptr), 1);
    Terrain_Init(0);
    GameObject_CreateGrid();
}

void HudGround_Open(ScratchDataRoot& scratch, std::function<uint16_t(int i, int k)> height) {
    scratch.Open();
    scratch.Install(content::TerrainRecords(HudGround_Spec(std::move(height))), "terrain.zfs");
    HudGround_Load();
}

void HudGround_Set(int i0, int k0, int i1, int k1, float metres) {
    // Metres become 0.1 m steps, e.g. 1.5 m gives word 15; the rectangle is inclusive on both
    // axes, and each cell keeps its bits outside kHeightMask.
    const auto word = static_cast<uint16_t>(std::lround(metres * 10.0f));
    for (int k = k0; k <= k1; ++k)
        for (int i = i0; i <= i1; ++i) {
            uint16_t* cell = Terrain_GetCell(i, k);
            *cell = uint16_t((*cell & ~kHeightMask) | (word & kHeightMask));
        }
}

// Writes the readable font as "kolta.fnt" into dir and reloads it as the main font.
void HudFont_LoadReadable(const std::string& dir) {
    ASSERT_NO_FATAL_FAILURE(ReadableFont_Write(dir, "kolta.fnt"));
    Font_FreeMain();
    Font_LoadMain();
    ASSERT_NE(Font_Main(), nullptr);
}

// Draws the sprite alone on a blank buffer of the same size and clip, then requires every nonzero
// pixel of it to match the screen; other screen pixels are ignored, and a sprite that inks nothing
// gives false.
bool HudSprite_Shows(const GraphicBuffer* buffer, int sprite, int x, int y, uint32_t flags, int colour) {
    GraphicBuffer alone{};
    Graphic_InitBuffer(&alone, buffer->width, buffer->height, nullptr, 0);
    Graphic_Clear(&alone, 0);
    alone.clipLeft = buffer->clipLeft, alone.clipTop = buffer->clipTop;
    alone.clipRight = buffer->clipRight, alone.clipBottom = buffer->clipBottom;
    CombatHud_DrawSprite(&alone, sprite, x, y, flags, colour);
    int inked = 0;
    bool same = true;
    for (size_t i = 0; i < size_t(buffer->width) * buffer->height; ++i) {
        if (!alone.pixels[i]) continue;
        ++inked;
        same = same && alone.pixels[i] == buffer->pixels[i];
    }
    Graphic_FreeBuffer(&alone);
    return inked > 0 && same;
}

void HudWorld_SetPaused(bool paused) {
    // Sets or clears bit 0 of the player record's flags word, leaving its other bits as they were.
    uint8_t* def = PlayerDef_Record();
    const uint32_t flags = Bytes_U32(def + kPlayerDefFlags);
    Bytes_SetU32(def + kPlayerDefFlags, paused ? flags | 1u : flags & ~1u);
}

void HudWorld_SetFrameTime(uint32_t ms, float seconds) {
    // Example: ms 16, seconds 100 gives span 961, a reset at 99039 ms, and after 60 steps of 16 ms
    // plus the reset's 1 ms the clock reads 100000 ms; a time shorter than the span starts at 0.
    constexpr int kSteps = 60;
    // The reset's own tick waits out one millisecond, then the steps: started that far back,
    // the clock ends at the time asked for.
    const uint32_t span = 1 + kSteps * ms;
    const auto at = uint32_t(std::lround(double(seconds) * 1000.0));
    Plat_UseVirtualClock(1000);
    Clock_Reset(at > span ? at - span : 0);
    for (int i = 0; i < kSteps; ++i) {
        Plat_AdvanceVirtualClock(ms);
        Clock_Tick();
    }
}

void HudWorld_SetJapanese(bool japanese) {
    if (!japanese) {
        Lang_Reset();
        return;
    }
    // The old value is copied because setenv may invalidate the pointer getenv returned; LC_ALL is
    // restored or unset after detection.
    const char* before = std::getenv("LC_ALL");
    const std::string kept = before ? before : "";
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    Lang_Detect();
    if (before) setenv("LC_ALL", kept.c_str(), 1);
    else unsetenv("LC_ALL");
}

void HudWorld_SetTime(float seconds) {
    // A saved game's way: exact to the millisecond, without the tick a plain set adds.
    Clock_RestorePaused(seconds);
    Clock_Resume();
}

void HudWorld_SetClock(float seconds, uint32_t ms) {
    // The virtual clock is chosen before Clock_Init so the clock starts from that source.
    Plat_UseVirtualClock(ms);
    Clock_Init();
    HudWorld_SetTime(seconds);
}

// Copies the whole 32-bit value in native byte order over the word at kPlayerDefOffFlags.
void HudWorld_SetPlayerFlags(uint32_t flags) { std::memcpy(PlayerDef_Record() + kPlayerDefOffFlags, &flags, sizeof flags); }

// Returns false only when the sprite table fails to load; on success the world palette is kept in
// palette_ and the HUD colours are derived from it.
bool HudArtTest::InstallArt(bool withFont, const std::vector<content::ArchiveRecord>& extra) {
    std::vector<content::ArchiveRecord> files;
    for (const content::NamedFile& f : content::SampleSpriteFiles()) files.push_back({f.name, f.bytes, false, 0});
    files.insert(files.end(), extra.begin(), extra.end());
    Install(files);
    if (withFont) {
        const std::string font = content::FontFileBytes(content::SampleFont());
        FILE* f = std::fopen((root + "/kolta.fnt").c_str(), "wb");
        std::fwrite(font.data(), 1, font.size(), f);
        std::fclose(f);
    }
    if (Sprite_LoadTable() != 1) return false;
    if (withFont) Font_LoadMain();
    palette_ = content::MakeWorldPalette();
    Palette_SetFloatColors(palette_.data());
    HudColors_Init();
    return true;
}

// Builds a flat land (height 0) whose material at each cell is the caller's kind.
std::vector<content::ArchiveRecord> HandLandRecords(const std::function<int(int x, int z)>& kind,
                                                    const std::vector<std::vector<uint8_t>>& kindTexels, int side,
                                                    const std::string& name, int width, int depth, int kinds) {
    content::TerrainMapSpec spec;
    spec.name = name;
    spec.width = width;
    spec.depth = depth;
    spec.height = [](int, int) { return uint16_t(0); };
    spec.material = [kind](int x, int z) {
        const int k = kind(x, z);
        return content::MaterialWord(k, k, 0, 0);
    };
    std::vector<content::ArchiveRecord> textures;
    // Every kind up to the larger of kinds and the texel count gets a texture section, but only
    // kinds with texels get an image: kinds 3 with 2 texel sets gives sections 0 to 2 and images
    // kind0.map and kind1.map.
    for (int k = 0; k < std::max(kinds, int(kindTexels.size())); ++k) {
        const std::string texture = "kind" + std::to_string(k);
        spec.extraSections += "[TextureType" + std::to_string(k) + "]\nSolidA0 = " + texture + ".map\n";
        if (size_t(k) >= kindTexels.size()) continue;
        content::TextureSpec image;
        image.name = texture;
        image.width = image.height = side;
        image.texels = kindTexels[size_t(k)];
        textures.push_back({texture + ".map", content::MapImageBytes(image), true, 0});
    }
    std::vector<content::ArchiveRecord> records = content::TerrainRecords(spec);
    records.insert(records.end(), textures.begin(), textures.end());
    // A light map shipped with the land (the default block's and each zone's bytes), so that the
    // load takes it instead of working one out from the sun: the test writes its own light.
    const int zones = (width / 1280) * (depth / 1280);
    // E.g. a 2560 by 1280 land has 2 zones, so 3 light blocks of zeros.
    records.push_back({name + ".LGT", std::string(size_t(1 + zones) * kLightBlockBytes, '\0'), true, 0});
    return records;
}

void HandLand_Load(const std::function<uint8_t(int x, int z)>& shade, const std::string& name) {
    Terrain_SetBaseHeight(0);
    ASSERT_EQ(Terrain_LoadMap((name + ".bzn").c_str(), 3), 1);
    ASSERT_TRUE(Terrain_TexturesLoaded());
    ASSERT_GT(TerrainBounds.maxX, TerrainBounds.minX);
    // Overwrites the light byte of every cell in the bounds, with maxX and maxZ exclusive, by the
    // caller's shade.
    for (int z = TerrainBounds.minZ; z < TerrainBounds.maxZ; ++z)
        for (int x = TerrainBounds.minX; x < TerrainBounds.maxX; ++x) *Terrain_GetLightByte(x, z) = shade(x, z);
}
