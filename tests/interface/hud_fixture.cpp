#include "interface/hud_fixture.h"

#include <cstdio>
#include <string>

#include "Objkr/classfnc.h"
#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/game.h"
#include "core/seams/shell.h"
#include "core/inputsinks.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "interface/combathud.h"
#include "interface/commandmenu.h"
#include "interface/hudcolors.h"
#include "colortables.h"
#include "sprite_writer.h"
#include "render/font.h"
#include "render/graphicbuffer.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "platform/clock.h"

void HudWorld_Begin() {
    GameObject_PoolInit();
    GameObject_ForgetUser();
    GameObject_SetSerialCounter(1);
    GameObject_List().clear();
    TeamRecord_CreateAll();
}

void HudWorld_End(const std::vector<GameObject*>& objects, const std::vector<Entity*>& roots,
                  GraphicBuffer* screen) {
    // A copy: deleting an object takes it out of the live list the caller may have passed.
    const std::vector<GameObject*> doomed = objects;
    for (GameObject* object : doomed) {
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
    if (screen) Graphic_FreeBuffer(screen);
    Hud_Context() = HudContext{};
    InputSinks_Clear();
    CombatHud_Reset();
    CommandMenu_Reset();
    HudWorld_SetPaused(false);
    Plat_UseRealClock();
}

void HudWorld_SetPaused(bool paused) {
    uint8_t* def = Seam_Shell().playerDef();
    const uint32_t flags = Bytes_U32(def + kPlayerDefFlags);
    Bytes_SetU32(def + kPlayerDefFlags, paused ? flags | 1u : flags & ~1u);
}

void HudWorld_SetFrameTime(uint32_t ms) {
    Plat_UseVirtualClock(1000);
    Clock_Reset(0);
    for (int i = 0; i < 60; ++i) {
        Plat_AdvanceVirtualClock(ms);
        Clock_Tick();
    }
}

bool HudArtTest::InstallArt(bool withFont) {
    std::vector<content::ArchiveRecord> files;
    for (const content::NamedFile& f : content::SampleSpriteFiles()) files.push_back({f.name, f.bytes, false, 0});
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
