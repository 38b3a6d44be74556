// A radio line ends with its speaker: the player's craft dies while a unit's reply to it plays.
#include <gtest/gtest.h>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "audio/audiosys.h"
#include "audio/radiovoice.h"
#include "audio_fixture.h"
#include "core/seams/audio.h"
#include "fun3d/craft.h"
#include "fun3d/damageinfo.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "core/registration.h"
#include "fun3d/teamrecord.h"
#include "platform/sound.h"
#include "support/world_reset.h"

void Audio_InstallSeam();

namespace {

class RadioDeathTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        ResetWorldForTest();
        GameObject_PoolInit();
        GameObject_ForgetUser();
        GameObject_List().clear();
        TeamRecord_CreateAll();
        savedAudio_ = Seam_Audio();
        Audio_InstallSeam();
        // The reply is a long steady tone, the click a short one at another level, so the record
        // tells them apart.
        Open({{"reply.wav", ToneWave(2.0f, 0.25f)}, {"cmike.wav", ToneWave(0.1f, 0.75f)}});
        RadioVoice_Enable(true);
    }
    void TearDown() override {
        RadioVoice_Reset();
        for (GameObject* object : std::vector<GameObject*>(GameObject_List())) delete object;
        GameObject_List().clear();
        for (PhysBody* body : bodies_) PhysBody_Free(body);
        TeamRecord_DestroyAll();
        Seam_Audio() = savedAudio_;
        AudioTest::TearDown();
    }
    double Level(int ms) const {
        double left = 0.0, right = 0.0;
        Levels(ms * PlatSound_OutputRate() / 1000, &left, &right);
        return left + right;
    }
    AudioSeam savedAudio_{};
    std::vector<PhysBody*> bodies_;  // the craft's physics records, freed after their objects
};

TEST_F(RadioDeathTest, ThePlayersCraftDyingCutsAUnitsReplyToItWithTheClick) {
    CraftClass cls("craft", Signature("CRFT"), kCategoryCraft);
    cls.health = 100;
    Entity* root = MakeEntity(0, 0, 0);
    root->type = kTypeCraft;
    root->classData = PhysBody_New();
    bodies_.push_back(static_cast<PhysBody*>(root->classData));
    Craft* craft = GameObject_New<Craft>(root, &cls);
    craft->SetTeam(1);

    // A unit's reply names the player's craft as its speaker.
    ASSERT_EQ(Seam_Audio().radioVoiceQueue("reply.wav", craft->entity, 4), 1);
    Update(20);
    const double reply = Level(100);
    ASSERT_GT(reply, 0.0) << "the reply is heard";

    DamageInfo hit{};
    hit.amount = 1000.0f;
    ASSERT_TRUE(craft->TakeDamage(&hit, nullptr));
    craft->Update(0.1f);  // the death sequence starts
    ASSERT_NE(RadioVoice_Playing(), nullptr);
    EXPECT_STREQ(RadioVoice_Playing()->params.name, "cmike.wav") << "the click cuts the reply off";
    Update(5);
    EXPECT_GT(Level(40), reply * 2.0) << "the click's louder tone plays";
    Update(20);
    EXPECT_EQ(Level(100), 0.0) << "after the click nothing: the reply (2 s long) stopped";
    EXPECT_EQ(RadioVoice_Count(), 0);
}

}  // namespace
