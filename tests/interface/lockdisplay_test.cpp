// The lock display: stage sounds and the icons on the locked object and the candidate of the
// launchers the user's craft carries, against hand-placed objects and a real user, drawn with the
// sample sprites onto a software screen; the sounds are heard at the audio seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/teamrecord.h"
#include "colortables.h"
#include "interface/combathud.h"
#include "interface/hud_fixture.h"
#include "interface/lockdisplay.h"
#include "render/graphicbuffer.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/view.h"
#include "support/world_reset.h"
#include "weapons/launcher.h"

namespace {

class PlainClass : public GameObjectClass {
public:
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<GameObject>(entity, this); }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

struct Seen {
    std::vector<std::string> sounds;
};
// How the icons are placed and blended.
constexpr uint32_t kIconFlags = 0x250004;
// The audio seam's sound hook is a lambda without captures, so it reaches the fixture's record
// through this pointer; SetUp points it at seen_ and TearDown clears it.
Seen* g_seen = nullptr;

class LockDisplayTest : public HudArtTest {
protected:
    // Resets the world before installing the art, then copies the alpha table built from the art's
    // palette into AlphaTable so the icons' blended drawing has a table to read.
    void SetUp() override {
        ResetWorldForTest();
        HudArtTest::SetUp();
        ASSERT_TRUE(InstallArt(false));
        const content::ColorTables tables = content::MakeColorTables(palette_);
        std::memcpy(AlphaTable, tables.alpha.data(), sizeof AlphaTable);
        GameObject_PoolInit();
        GameObject_ForgetUser();
        GameObject_SetSerialCounter(1);
        GameObject_List().clear();
        TeamRecord_CreateAll();
        // The 320 x 240 screen starts all 0, so Blank() reports any pixel a draw touches.
        Graphic_InitBuffer(&screen_, 320, 240, nullptr, 0);
        Graphic_Clear(&screen_, 0);
        View_Init(&view_, &screen_, 1.3962634f, 1.0f, 300.0f, 1.0f);
        Matrix eye{};
        // The camera sits at the origin looking along +z: objects at z = 50 are in front of it and
        // one at z = -50 is behind it.
        eye.right = {1, 0, 0}, eye.up = {0, 1, 0}, eye.front = {0, 0, 1};
        View_SetCameraMatrix(&view_, eye);
        Hud_Context().buffer = &screen_;
        Hud_Context().view = &view_;
        seen_ = Seen{};
        g_seen = &seen_;
        Seam_Audio().soundPlay = [](const char* name, Entity*, uint32_t, int) -> void* {
            g_seen->sounds.push_back(name);
            return nullptr;
        };
        // The launcher class: three stages with their icons and sounds.
        cls_.lockFrameCount = 3;
        // Frame i is the icon of lock stage i, so stage 1 shows circ_2.
        cls_.lockFrames = new int[3]{Sprite_Find("circ_1"), Sprite_Find("circ_2"), Sprite_Find("circ_3")};
        cls_.lockedIcon = Sprite_Find("circ_A");
        cls_.sprite2 = Sprite_Find("circ_B");
        std::snprintf(cls_.lockSound, sizeof cls_.lockSound, "%s", "stage.wav");
        std::snprintf(cls_.lockedSound, sizeof cls_.lockedSound, "%s", "locked.wav");
    }
    // Deletes the hardpoint list before the launcher and the objects. It iterates a copy of the
    // object list because deleting objects may change the list.
    void TearDown() override {
        if (player_) {
            delete player_->hardpoints;
            player_->hardpoints = nullptr;
        }
        delete launcher_;
        std::vector<GameObject*> live = GameObject_List();
        for (GameObject* object : live) delete object;
        Entities_RemoveAll();
        // Releases only root entities that are still alive, have a nonzero id and have no parent.
        for (Entity* e : roots_)
            if (e->state == kEntityAlive && e->id != 0 && !Entity_GetParent(e)) Entity_Release(e);
        EntityAlloc_FreeAll();
        TeamRecord_DestroyAll();
        GameObject_ForgetUser();
        Graphic_FreeBuffer(&screen_);
        Hud_Context() = HudContext{};
        g_seen = nullptr;
        CombatHud_Reset();
        Sprite_FreeTable();
        HudArtTest::TearDown();
    }
    // True when every one of the 320 x 240 pixels is still 0.
    bool Blank() const { return std::all_of(screen_.pixels, screen_.pixels + 320 * 240, [](uint8_t p) { return p == 0; }); }
    // Projects the object's world position through view_ and asks whether the sprite appears at
    // that point, drawn with kIconFlags in colour 0.
    bool Shows(int sprite, const GameObject* on) const {
        const HudScreenPoint at = Hud_WorldToScreen(on->pos, &view_, nullptr);
        return HudSprite_Shows(&screen_, sprite, at.x, at.y, kIconFlags, 0);
    }
    // Makes an entity facing +z at the point and records it in roots_ for release. The user flag
    // makes the object the one GameObject_GetUser returns.
    GameObject* Object(Vector at, bool user = false) {
        Entity* e = Entity_New(nullptr);
        Entity_SetName(e, "thing");
        if (user) e->flags |= kEntityUser;
        e->local = Matrix_FromPositionDirection(DVector{at.x, at.y, at.z}, Vector{0, 0, 1});
        Entities_Add(e, 0, nullptr, nullptr);
        roots_.push_back(e);
        GameObject* object = GameObject_New<GameObject>(e, &objectClass_);
        object->pos = at;
        return object;
    }
    // The user's craft with the launcher on mount 2.
    void Arm() {
        player_ = Object(Vector{0, 0, -5}, true);
        ASSERT_EQ(GameObject_GetUser(), player_);
        Entity* part = Entity_New(player_->entity);
        Entity_SetName(part, "hp_gun3");
        Entity* gunEntity = Entity_New(part);
        launcher_ = new Launcher(gunEntity, &cls_);
        player_->hardpoints = new HardpointList(player_);
        player_->hardpoints->SetWeapon(2, part, launcher_);
    }

    GraphicBuffer screen_{};
    RenderView view_{};
    Seen seen_;
    PlainClass objectClass_;
    LauncherClass cls_{"launcher", Signature("LNCH")};
    GameObject* player_ = nullptr;
    Launcher* launcher_ = nullptr;
    std::vector<Entity*> roots_;
};

// Sounds accumulate across steps. Stage 1 adds stage.wav, and repeating it adds nothing. Stage 2,
// the last of three frames, adds both stage.wav and locked.wav. Falling to 0 adds nothing, and
// rising to 1 again adds stage.wav once more.
TEST_F(LockDisplayTest, EachNewStageSoundsOnceAndTheFinalOneSoundsLocked) {
    Arm();
    LockDisplay& display = LockDisplay_Instance();
    display.Start();
    struct Step {
        int32_t stage;
        std::vector<std::string> sounds;
    } steps[] = {
        {0, {}}, {1, {"stage.wav"}}, {1, {"stage.wav"}}, {2, {"stage.wav", "locked.wav"}},
        // Dropping back is silent; rising again sounds again.
        {0, {"stage.wav", "locked.wav"}}, {1, {"stage.wav", "locked.wav", "stage.wav"}},
    };
    for (const Step& s : steps) {
        launcher_->lockStage = s.stage;
        display.Update(0.1f);
        EXPECT_EQ(seen_.sounds, s.sounds) << "stage " << s.stage;
    }
    // Mount 2 ends on stage 1, the stage of the last step.
    EXPECT_EQ(display.shownStage[2], 1);
}

TEST_F(LockDisplayTest, TheLockedIconSitsOnTheLockedObjectAndTheStageIconOnAnotherCandidate) {
    Arm();
    // The locked object lies straight ahead and the candidate 10 m to its right, both 50 m in
    // front of the camera. The third object lies 50 m behind it.
    GameObject* locked = Object(Vector{0, 0, 50});
    GameObject* candidate = Object(Vector{10, 0, 50});
    GameObject* behind = Object(Vector{0, 0, -50});
    LockDisplay& display = LockDisplay_Instance();
    launcher_->locked = locked->GetObjHandle();
    launcher_->candidate = candidate->GetObjHandle();
    launcher_->lockStage = 1;
    // Draw reads the launcher's handles and stage directly; no Update call is needed for the
    // icons.
    display.Draw();
    EXPECT_TRUE(Shows(cls_.lockedIcon, locked));
    EXPECT_TRUE(Shows(cls_.lockFrames[1], candidate)) << "the icon of stage 1";
    EXPECT_FALSE(Shows(cls_.lockFrames[0], candidate));
    EXPECT_FALSE(Shows(cls_.lockFrames[1], locked));

    // The candidate that is the locked object gets no second icon; nothing behind the viewer.
    Graphic_Clear(&screen_, 0);
    // With the candidate equal to the locked handle, only the locked icon is expected.
    launcher_->candidate = launcher_->locked;
    display.Draw();
    EXPECT_TRUE(Shows(cls_.lockedIcon, locked));
    EXPECT_FALSE(Shows(cls_.lockFrames[1], locked));
    Graphic_Clear(&screen_, 0);
    launcher_->locked = behind->GetObjHandle();
    // A candidate of 0 stands for none, so the only icon left belongs to an object behind the
    // viewer, and the screen must stay blank.
    launcher_->candidate = 0;
    display.Draw();
    EXPECT_TRUE(Blank());
    // Without a craft of the user's nothing is drawn.
    GameObject_ForgetUser();
    display.Update(0.1f);
    display.Draw();
    EXPECT_TRUE(Blank());
}

}  // namespace
