/*
 * Checks the texture manager above the cache. FrameList_Read parses .tmt frame lists: a header of
 * dimensions, frame rate and flags, then eight-byte names. TexMap_Acquire shares one record per
 * name and counts its users. TexMgr_BindEntity binds an entity to a record and holds one cache
 * reference for the frame shown, and TexMgr_SetFrame changes that frame through a selector.
 * TexAnim animations, stepped by TexAnim_UpdateAll against the fixture's clock, advance the frame
 * and hold a use of their entity until they end or are removed.
 */
#include <cstring>

#include "core/playerdef.h"
#include "core/seams/render.h"
#include "texture_fixture.h"

namespace {

using content::ArchiveRecord;

// Four frames f0..f3 as solid 4 x 4 textures of colours 10..13, and the code book they name.
std::vector<ArchiveRecord> Frames(const std::string& stem, int count) {
    std::vector<ArchiveRecord> records;
    for (int i = 0; i < count; ++i)
        records.push_back({stem + std::to_string(i) + ".vqm",
                           content::VqmBytes(0, 4, 4, "book.cbk", {static_cast<uint16_t>(0x8000 | (10 + i))}), true, 0});
    // Solid codes use no book entry, so an empty book serves.
    records.push_back({"book.cbk", content::CodeBookBytes({}), true, 0});
    return records;
}

// Names are given without an extension; the reader appends ".map".
std::vector<std::string> Names(const std::string& stem, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(stem + std::to_string(i));
    return names;
}

// -1 stands for a null image, so an empty frame is not mistaken for colour 0.
int Texel(const TextureImage* image) { return image ? TextureImage_Texels(image)[0] : -1; }

TEST(FrameList, DimensionsProductsAndNames) {
    // Dimensions 2 and 4 give products 4 and 8; the last product equals the frame count.
    std::string bytes = content::FrameListBytes({2, 4}, 12.5f, 3, Names("fr", 8));
    FrameList list{};
    char names[8][16];
    ASSERT_TRUE(FrameList_Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &list, names));
    EXPECT_EQ(list.dimensionCount, 2);
    EXPECT_EQ(list.dimensionProducts[0], 4);
    EXPECT_EQ(list.dimensionProducts[1], 8);
    EXPECT_EQ(list.frameCount, 8);
    EXPECT_EQ(list.frameRate, 12.5f);
    EXPECT_EQ(list.flags, 3u);
    EXPECT_STREQ(names[0], "fr0.map");
    EXPECT_STREQ(names[7], "fr7.map");
    // Eight-character names fill their field without a terminator.
    std::string full = content::FrameListBytes({1}, 1.0f, 0, {"abcdefgh"});
    char one[1][16];
    ASSERT_TRUE(FrameList_Read(reinterpret_cast<const uint8_t*>(full.data()), full.size(), &list, one));
    // Eight characters plus ".map" fit the 16-byte name slot.
    EXPECT_STREQ(one[0], "abcdefgh.map");
}

TEST(FrameList, RefusesBadFiles) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string good = content::FrameListBytes({3}, 5.0f, 1, Names("f", 3));
    std::string noDims = good;
    // Byte 20 holds the dimension count; counts of 0 and 4 are refused.
    noDims[20] = 0;
    std::string fourDims = good;
    fourDims[20] = 4;
    // 300 x 300 makes 90000 frames.
    const Case cases[] = {
        {"short header", good.substr(0, 63)},
        {"names cut short", good.substr(0, good.size() - 1)},
        {"no dimensions", noDims},
        {"four dimensions", fourDims},
        {"a zero dimension", content::FrameListBytes({2, 0}, 5.0f, 1, {})},
        {"negative dimension", content::FrameListBytes({-3}, 5.0f, 1, {})},
        {"more frames than a selector can name", content::FrameListBytes({300, 300}, 5.0f, 1, {})},
    };
    for (const Case& c : cases) {
        FrameList list{};
        EXPECT_FALSE(FrameList_Read(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &list, nullptr))
            << c.what;
    }
}

TEST_F(TextureTest, RecordsAreSharedByName) {
    auto records = Frames("s", 1);
    records.push_back({"two.tmt", content::FrameListBytes({2, 4}, 8.0f, 0, Names("s", 8)), true, 0});
    records.push_back({"bad.tmt", std::string(10, 'x'), true, 0});
    Install(records);
    // A plain .map name makes a one-frame record whose frame is the name itself.
    TexMapRecord* single = TexMap_Acquire("s0.map");
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->users, 1);
    EXPECT_STREQ(single->frameNames[0], "s0.map");
    // The same name returns the same record and adds a user.
    EXPECT_EQ(TexMap_Acquire("s0.map"), single);
    EXPECT_EQ(single->users, 2);
    TexMapRecord* list = TexMap_Acquire("two.tmt");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->dimensionProducts[1], 8);
    EXPECT_STREQ(list->frameNames[5], "s5.map");
    EXPECT_EQ(Cache_LockCount("two.tmt"), 0) << "the frame list is locked only while read";
    // A missing frame list leaves a failed record: null now and later, no second read.
    EXPECT_EQ(TexMap_Acquire("gone.tmt"), nullptr);
    EXPECT_EQ(TexMap_Acquire("gone.tmt"), nullptr);
    // s0.map, two.tmt and the failed gone.tmt each take a slot.
    EXPECT_EQ(TexMap_UsedCount(), 3);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(TexMap_Acquire("bad.tmt"), nullptr);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Error: frame list bad.tmt is damaged");
}

TEST_F(TextureTest, TheHundredAndFirstRecordIsRefused) {
    Install(Frames("s", 1));
    // Single-frame names get a record without their file being read, so every rN succeeds although
    // only s0 exists.
    for (int i = 0; i < kTexMapRecords; ++i)
        ASSERT_NE(TexMap_Acquire(("r" + std::to_string(i) + ".map").c_str()), nullptr) << i;
    EXPECT_EQ(TexMap_Acquire("r100.map"), nullptr);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Error: texture map table full, r100.map not bound");
    // A full table still returns records it already holds.
    EXPECT_NE(TexMap_Acquire("r7.map"), nullptr) << "known names are still found";
    // A new mission starts with an empty table.
    TexMgr_Init();
    EXPECT_EQ(TexMap_UsedCount(), 0);
    EXPECT_NE(TexMap_Acquire("r100.map"), nullptr);
}

TEST_F(TextureTest, EntityBindingHoldsOneReference) {
    Install(Frames("s", 1));
    Entity* e = NewRoot();
    // Binding takes one record user and one cache reference; colour 10 is frame s0.
    TextureImage* image = TexMgr_BindEntity(e, "s0.map");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Texel(image), 10);
    // The same name again, or null, returns the current image without adding references.
    EXPECT_EQ(TexMgr_BindEntity(e, "s0.map"), image);
    EXPECT_EQ(TexMgr_BindEntity(e, nullptr), image);
    EXPECT_EQ(Refs("s0.vqm"), 1);
    TexBindingInfo info{};
    ASSERT_TRUE(TexMgr_GetBinding(e, &info));
    EXPECT_EQ(info.record->users, 1);
    EXPECT_STREQ(info.frameName, "s0.map");

    // A debris copy holds its own reference; each unbind gives one back.
    Entity* debris = NewRoot();
    // The copy adds a cache reference and a record user.
    TexMgr_CopyBinding(e, debris);
    EXPECT_EQ(TexMgr_BindEntity(debris, nullptr), image);
    EXPECT_EQ(Refs("s0.vqm"), 2);
    EXPECT_EQ(info.record->users, 2);
    TexMgr_UnbindEntity(debris);
    EXPECT_EQ(debris->texture, nullptr);
    EXPECT_EQ(Refs("s0.vqm"), 1);

    // Releasing the entity unbinds it through the entity layer's hook.
    Entity_Release(e);
    EXPECT_EQ(Refs("s0.vqm"), 0);
    EXPECT_EQ(info.record->users, 0);
    // With no references left, the entry goes onto the purge list.
    EXPECT_EQ(TexCache_PurgeOrder(nullptr, 0), 1);
    // An entity without a binding and a missing texture: null, nothing else.
    Entity* other = NewRoot();
    TexMgr_UnbindEntity(other);
    // A missing texture gives null with no box, on each try.
    EXPECT_EQ(TexMgr_BindEntity(other, "none.map"), nullptr);
    EXPECT_EQ(TexMgr_BindEntity(other, "none.map"), nullptr);
    EXPECT_TRUE(BoxTexts().empty());
    // The stem of this name is too long, so this one warns.
    EXPECT_EQ(TexMgr_BindEntity(NewRoot(), "a_long_texture_name.map"), nullptr);
    EXPECT_EQ(BoxTexts().size(), 1u);
}

TEST_F(TextureTest, SetFrameSelectsRowsAndFrames) {
    auto records = Frames("s", 4);
    records.push_back({"grid.tmt", content::FrameListBytes({2, 2}, 4.0f, 0, Names("s", 4)), true, 0});
    Install(records);
    Entity* e = NewRoot();
    ASSERT_EQ(Texel(TexMgr_BindEntity(e, "grid.tmt")), 10);
    TexBindingInfo info{};
    // On the 2 x 2 grid, setting row 0 to 2 gives selector 2 and frame s2; s0's reference is given
    // back.
    TexMgr_SetFrame(e, "grid.tmt", 0, 2, true);
    TexMgr_GetBinding(e, &info);
    EXPECT_EQ(info.selector, 2u);
    EXPECT_EQ(Texel(info.image), 12);
    EXPECT_EQ(Refs("s0.vqm"), 0);
    EXPECT_EQ(Refs("s2.vqm"), 1);
    // Row 2 stores 1 in the upper half; row 0 keeps it.
    TexMgr_SetFrame(e, "grid.tmt", 2, 3, true);
    TexMgr_SetFrame(e, "grid.tmt", 0, 1, true);
    TexMgr_GetBinding(e, &info);
    EXPECT_EQ(info.selector, 0x10001u);
    EXPECT_EQ(Texel(info.image), 11);
    // The same selector again changes nothing.
    uint32_t requests = TexCache_GetStats().requests;
    // Row 2 set to 1 gives the same selector that 3 gave, so no cache request is made.
    TexMgr_SetFrame(e, "grid.tmt", 2, 1, true);
    EXPECT_EQ(TexCache_GetStats().requests, requests);
    // Without load the old frame is released and nothing is loaded until the next bind.
    TexMgr_SetFrame(e, "grid.tmt", 0, 3, false);
    EXPECT_EQ(Refs("s1.vqm"), 0);
    TexMgr_GetBinding(e, &info);
    EXPECT_EQ(info.image, nullptr);
    // The next bind loads the pending frame, s3.
    EXPECT_EQ(Texel(TexMgr_BindEntity(e, nullptr)), 13);
    // A frame past the table shows nothing.
    TexMgr_SetFrame(e, "grid.tmt", 0, 9, true);
    TexMgr_GetBinding(e, &info);
    EXPECT_EQ(info.image, nullptr);
    EXPECT_EQ(Refs("s3.vqm"), 0);
}

TEST_F(TextureTest, CyclingAnimationWrapsOverTheLastDimension) {
    auto records = Frames("s", 8);
    records.push_back({"cyc.tmt", content::FrameListBytes({2, 4}, 10.0f, 3, Names("s", 8)), true, 0});
    Install(records);
    SetTime(0);
    Entity* e = NewRoot();
    ASSERT_EQ(Texel(TexMgr_BindEntity(e, "cyc.tmt")), 10);
    // Flags 3 make binding start a cycling animation.
    EXPECT_EQ(TexAnim_Count(), 1);
    EXPECT_EQ(e->useCount, 2) << "the animation holds the entity";
    std::vector<int> shown;
    // A rate of 10 means 100 ms a frame, so each step below advances one frame.
    for (uint32_t ms = 150; ms <= 650; ms += 100) {
        SetTime(ms);
        TexAnim_UpdateAll();
        TexBindingInfo info{};
        TexMgr_GetBinding(e, &info);
        shown.push_back(Texel(info.image) - 10);
    }
    // Steps wrap over the four values of the last dimension.
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 0, 1, 2}));
    EXPECT_EQ(Refs("s1.vqm"), 0);
    EXPECT_EQ(Refs("s2.vqm"), 1);
    // A jump of several periods takes every step at once.
    SetTime(950);
    TexAnim_UpdateAll();
    // From 650 to 950 the clock passes 700, 800 and 900: 2 + 3 = 5, and 5 mod 4 = 1.
    EXPECT_EQ(TexAnim_CurrentFrame(e, "cyc.tmt"), 1);
    TexAnim_FreeAll();
    // Freeing the animations gives back their use of the entity.
    EXPECT_EQ(e->useCount, 1);
}

TEST_F(TextureTest, BackwardCycle) {
    Install(Frames("s", 3));
    SetTime(0);
    Entity* e = NewRoot();
    TexMgr_BindEntity(e, "s0.map");
    // 0.1 s a frame over three frames, counting down, so from 0 it wraps to 2.
    TexAnim_StartCycle(e, "s0.map", 0.1f, 0, 3, false);
    std::vector<int> frames;
    for (uint32_t ms = 150; ms <= 450; ms += 100) {
        SetTime(ms);
        TexAnim_UpdateAll();
        frames.push_back(TexAnim_CurrentFrame(e, "s0.map"));
    }
    EXPECT_EQ(frames, (std::vector<int>{2, 1, 0, 2}));
    // Starting again replaces the running animation of that entity and name.
    TexAnim_StartCycle(e, "s0.map", 0.1f, 1, 3, true);
    EXPECT_EQ(TexAnim_Count(), 1);
    EXPECT_EQ(e->useCount, 2);
    TexAnim_Remove(e, "s0.map");
    EXPECT_EQ(TexAnim_Count(), 0);
    EXPECT_EQ(e->useCount, 1);
}

TEST_F(TextureTest, PlayOnceAnimationEndsWithItsCallback) {
    auto records = Frames("s", 4);
    // Flags 1 play the four frames once.
    records.push_back({"once.tmt", content::FrameListBytes({4}, 10.0f, 1, Names("s", 4)), true, 0});
    Install(records);
    SetTime(0);
    Entity* e = NewRoot();
    ASSERT_EQ(Texel(TexMgr_BindEntity(e, "once.tmt")), 10);
    std::vector<int> shown = {0};
    for (uint32_t ms = 150; ms <= 350; ms += 100) {
        SetTime(ms);
        TexAnim_UpdateAll();
        shown.push_back(TexAnim_CurrentFrame(e, "once.tmt"));
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Refs("s3.vqm"), 1);
    // The step past the last frame ends it: the entity is released and its texture with it.
    SetTime(450);
    TexAnim_UpdateAll();
    EXPECT_EQ(TexAnim_Count(), 0);
    EXPECT_EQ(Refs("s3.vqm"), 0);
    EXPECT_NE(e->state, kEntityAlive);
    roots.clear();
}

std::vector<std::string> g_ended;

TEST_F(TextureTest, PlayOnceWithOwnCallbackAndReleasedEntities) {
    Install(Frames("s", 4));
    SetTime(0);
    Entity* e = NewRoot();
    TexMgr_BindEntity(e, "s0.map");
    g_ended.clear();
    // 0.25 s a frame from frame 2 of 4: by 300 ms it has reached frame 3.
    TexAnim_StartOnce(e, "s0.map", 0.25f, 2, 4, [](Entity*, const char* name) { g_ended.push_back(name); });
    SetTime(300);
    TexAnim_UpdateAll();
    EXPECT_EQ(TexAnim_CurrentFrame(e, "s0.map"), 3);
    EXPECT_TRUE(g_ended.empty());
    SetTime(2000);
    TexAnim_UpdateAll();
    // The callback runs once with the name; the entity is not released, only its animation use is
    // given back.
    EXPECT_EQ(g_ended, (std::vector<std::string>{"s0.map"}));
    EXPECT_EQ(TexAnim_Count(), 0);
    EXPECT_EQ(e->useCount, 1);

    // An animation whose entity was released elsewhere is dropped on the next update, and the
    // entity goes with it.
    Entity* gone = NewRoot();
    TexAnim_StartCycle(gone, "s0.map", 0.1f, 0, 4, true);
    // The entity is released before any update; the next update drops the animation.
    Entity_Release(gone);
    EXPECT_EQ(gone->state, kEntityReleased);
    TexAnim_UpdateAll();
    EXPECT_EQ(TexAnim_Count(), 0);
    roots.pop_back();
}

TEST_F(TextureTest, InstallFillsTheHooks) {
    TexMgr_InstallServices();
    // Installing the services fills the entity layer's unbind hook.
    EXPECT_EQ(Objkr_Services().unbindTexture, TexMgr_UnbindEntityHook);
    // The file cache's display-variant locks reach the texture cache.
    auto records = Frames("s", 1);
    records.push_back({"6s0.vqm", records[0].data, true, 0});
    Install(records);
    // With the resolution field set to 1, the variant "6s0.vqm" is loaded in place of "s0.vqm",
    // which gets no entry.
    PlayerDef_Record()[kPlayerDefOffResolution] = 1;
    TexCache_UseModeVariant("s0.map", 0, 0);
    EXPECT_EQ(Refs("6s0.vqm"), 1);
    EXPECT_EQ(Refs("s0.vqm"), -1);
    TexCache_ReleaseModeVariant("s0.map", 0, 0);
    EXPECT_EQ(Refs("6s0.vqm"), 0);
    // Clearing the hooks keeps them from reaching later tests.
    TexCache_SetHooks(nullptr, nullptr);
}

}  // namespace
