// Player name tags: the tag pictures built from the players' published name bitmaps (numbered in
// player order, coloured by who they are), and the frame's tags and boxes over hand-placed objects
// seen from the origin along +z, drawn in software into a small buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "core/playerdef.h"
#include "fun3d/framepasses.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/objectslot.h"
#include "fun3d/teamrecord.h"
#include "net/nametags.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "net/netplayers.h"
#include "net/netwire.h"
#include "net_content.h"
#include "platform/netlib/netlib.h"
#include "render/graphicbuffer.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/view.h"
#include "shell/shellbitmap.h"
#include "support/flat_ground.h"
#include "support/world_reset.h"

namespace {

constexpr int kGreen = 2, kBlue = 3, kRed = 4, kBox = 9;
// The eye and the objects stand this far into the flat map, the ground 10 m below them.
constexpr float kCentre = 640.0f, kEyeHeight = 20.0f, kGround = kEyeHeight - 10.0f;

class PlainClass : public GameObjectClass {
public:
    GameObject* BuildObject(Entity* entity) override { return GameObject_New<GameObject>(entity, this); }
    GameObjectClass* Derive(const char*) override { return nullptr; }
};

std::map<uint16_t, std::vector<uint8_t>> g_bitmaps;  // key 13 by player

class NameTagTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWorldForTest();
        savedLib_ = NetLib();
        GameObject_PoolInit();
        GameObject_ForgetUser();
        GameObject_List().clear();
        TeamRecord_CreateAll();
        Sprite_Reset();
        g_bitmaps.clear();
        Net_SetNetworkGame(true);
        PlayerDef_Record()[kPlayerDefOffObjectDetail] = 3;
        // A palette of grey but for the tags' three colours, each at its own index.
        std::memcpy(savedPalette_, FloatPalette, sizeof FloatPalette);
        uint8_t rgb[768];
        std::memset(rgb, 128, sizeof rgb);
        const uint8_t tagColours[][3] = {{0, 255, 0}, {0, 128, 255}, {255, 0, 0}};
        const int tagIndex[] = {kGreen, kBlue, kRed};
        for (int i = 0; i < 3; ++i) std::memcpy(rgb + tagIndex[i] * 3, tagColours[i], 3);
        Palette_SetFloatColors(rgb);
        Graphic_InitBuffer(&screen_, 320, 240, nullptr, 0);
        Graphic_Clear(&screen_, 0);
        View_Init(&view_, &screen_, 1.3962634f, 1.0f, 300.0f, 1.0f);
        Matrix eye{};
        eye.right = {1, 0, 0}, eye.up = {0, 1, 0}, eye.front = {0, 0, 1};
        eye.posit = DVector{kCentre, kEyeHeight, kCentre};
        View_SetCameraMatrix(&view_, eye);
        klass_.category = 1;

        NetLib().getPlayerData = [](DpHandle*, uint16_t player, uint16_t key, void* data, uint32_t* size, int) {
            const auto it = g_bitmaps.find(player);
            if (key != kKeyNameBitmap || it == g_bitmaps.end() || *size < it->second.size()) return int{kDpFailed};
            std::memcpy(data, it->second.data(), it->second.size());
            *size = static_cast<uint32_t>(it->second.size());
            return int{kDpOk};
        };
        Net_SetLocalPlayerId(40);
        // The scene stands on flat ground in the middle of the map, below the eye's height, and
        // the frame's bucket grid covers the map.
        ASSERT_NO_FATAL_FAILURE(OpenFlatGround(data_, kGround));
        GameObject_CreateGrid();
        Object({0, 0, 0}, 1, 40, kEntityUser);
    }
    void TearDown() override {
        NameTags_Instance().Shutdown();
        for (GameObject* object : std::vector<GameObject*>(GameObject_List())) {
            if (object->entity) object->entity->classData = nullptr;
            delete object;
        }
        Entities_RemoveAll();
        for (Entity* e : roots_)
            if (e->state == kEntityAlive && e->id != 0 && !Entity_GetParent(e)) Entity_Release(e);
        EntityAlloc_FreeAll();
        TeamRecord_DestroyAll();
        GameObject_ForgetUser();
        Graphic_FreeBuffer(&screen_);
        Net_ResetPlayers();
        Net_ResetGlobals();
        Sprite_Reset();
        GameObject_FreeGrid();
        data_.Close();
        NetLib() = savedLib_;
        std::memcpy(FloatPalette, savedPalette_, sizeof FloatPalette);
    }

    // An object at a place relative to the eye; its team's colour pair is the box colour.
    GameObject* Object(Vector offset, int team, uint16_t owner, uint32_t flags = 0) {
        const Vector at{kCentre + offset.x, kEyeHeight + offset.y, kCentre + offset.z};
        Entity* e = Entity_New(nullptr);
        Entity_SetName(e, "thing");
        e->flags |= uint32_t(team) << kEntityTeamShift | flags;
        e->local = Matrix{};
        e->local.right = {1, 0, 0}, e->local.up = {0, 1, 0}, e->local.front = {0, 0, 1};
        e->local.posit = DVector{at.x, at.y, at.z};
        Entities_Add(e, 0, nullptr, nullptr);
        roots_.push_back(e);
        GameObject* object = GameObject_New<GameObject>(e, &klass_);
        object->SetTeam(team);
        object->teamColours[0] = kBox;
        object->pos = at;
        object->radius = 1.0f;
        object->SetPlayerId(owner);
        return object;
    }
    // A name picture with every bit set, or only the first one (the bottom row's left pixel).
    static void Publish(uint16_t player, bool full) {
        std::vector<uint8_t> bits(kPlayerBitmapSize, full ? 0xFF : 0);
        if (!full) bits[0] = 0x80;
        g_bitmaps[player] = bits;
    }
    // A pixel of tag n (0..23) in its page.
    static uint8_t TagPixel(int tag, int x, int y) {
        const uint8_t* page = NameTags_Instance().tagImages[tag / 8];
        const int i = tag % 8;
        return page[kNameTagPageHeader + ((i / 2) * kNameTagHeight + y) * kNameTagPageSide + (i % 2) * kNameTagWidth + x];
    }
    int Count(int colour) const {
        int n = 0;
        for (int i = 0; i < screen_.width * screen_.height; ++i) n += screen_.pixels[i] == colour;
        return n;
    }
    void Frame() {
        GameObject_UpdateGrid();
        Graphic_Clear(&screen_, 0);
        NameTags_Instance().Render(&view_);
    }

    GraphicBuffer screen_{};
    RenderView view_{};
    PlainClass klass_;
    std::vector<Entity*> roots_;
    ScratchDataRoot data_;
    NetLibCalls savedLib_{};
    float savedPalette_[256][3] = {};
};

}  // namespace

TEST_F(NameTagTest, TagsAreNumberedInPlayerOrderColouredAndRenumberedWhenAPlayerJoins) {
    NameTags& tags = NameTags_Instance();
    tags.Startup();
    ASSERT_NE(tags.firstTagSprite, 0);
    Net_AddPlayer(40, "A");
    Net_AddPlayer(44, "B");
    Publish(40, false);
    Publish(44, false);
    Frame();
    EXPECT_EQ(Net_FindPlayer(40)->tagSlot, 0);
    EXPECT_EQ(Net_FindPlayer(44)->tagSlot, 1);
    // The picture's first bit lands in the tag's bottom-left pixel, in the player's colour.
    EXPECT_EQ(TagPixel(0, 0, kNameTagHeight - 1), kGreen);
    EXPECT_EQ(TagPixel(1, 0, kNameTagHeight - 1), kRed);
    EXPECT_EQ(TagPixel(1, 1, kNameTagHeight - 1), 0);
    EXPECT_EQ(TagPixel(1, 0, 0), 0);

    // A player joining between 40 and 44 (no picture) takes tag 1; the peer moves to tag 2 on the
    // next frame, and tag 1 is empty.
    Net_AddPlayer(42, "C");
    EXPECT_EQ(Net_FindPlayer(44)->tagSlot, 1);
    Frame();
    EXPECT_EQ(Net_FindPlayer(42)->tagSlot, 1);
    EXPECT_EQ(Net_FindPlayer(44)->tagSlot, 2);
    EXPECT_EQ(TagPixel(1, 0, kNameTagHeight - 1), 0);
    EXPECT_EQ(TagPixel(2, 0, kNameTagHeight - 1), kRed);

    // The peer leaving renumbers again.
    Net_RemovePlayer(42);
    Frame();
    EXPECT_EQ(Net_FindPlayer(44)->tagSlot, 1);
    EXPECT_EQ(TagPixel(1, 0, kNameTagHeight - 1), kRed);
}

// The flags a player picks in the lobby are what its tag shows: the tag has the player's colour
// exactly where the lobby shows the flag's picture white, and the dark ground elsewhere. The tag
// takes the file's bits as they stand, so a flag whose colour table lists white first would come
// out inverted.
TEST_F(NameTagTest, AGeneratedFlagShowsInTheTagAsTheLobbyShowsItsPicture) {
    NameTags& tags = NameTags_Instance();
    tags.Startup();
    ASSERT_NE(tags.firstTagSprite, 0);
    Net_AddPlayer(40, "A");
    Net_AddPlayer(44, "B");
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> file = content::FlagPictureBytes(n);
        uint8_t palette[1024];
        ShellBitmapHeader header;
        std::vector<uint8_t> rows;
        ASSERT_TRUE(Shell_ParseBitmap(file.data(), file.size(), palette, &header, &rows));
        ASSERT_EQ(header.Width(), kNameTagWidth);
        ASSERT_EQ(header.Height(), kNameTagHeight);
        uint8_t bitmap[kPlayerBitmapSize];
        ASSERT_TRUE(Net_ReadPlayerBitmap(file.data(), file.size(), bitmap));
        g_bitmaps[44] = std::vector<uint8_t>(bitmap, bitmap + kPlayerBitmapSize);
        Net_FindPlayer(44)->bitmapFetched = 0;
        NameTags_Invalidate();
        Frame();
        int ink = 0, wrong = 0;
        for (int y = 0; y < kNameTagHeight; ++y)
            for (int x = 0; x < kNameTagWidth; ++x) {
                // The file's rows run bottom-up, eight bytes each; a pixel's colour is its
                // colour table entry (blue, green, red).
                const int bit = rows[size_t((kNameTagHeight - 1 - y) * 8 + x / 8)] >> (7 - x % 8) & 1;
                const uint8_t* entry = palette + bit * 4;
                const bool white = entry[0] == 0xFF && entry[1] == 0xFF && entry[2] == 0xFF;
                ink += white;
                wrong += TagPixel(1, x, y) != (white ? kRed : 0);
            }
        EXPECT_EQ(wrong, 0);
        // Letters on a ground: ink, but far less of it than ground.
        EXPECT_GT(ink, 50);
        EXPECT_LT(ink, kNameTagWidth * kNameTagHeight / 2);
    }
}

TEST_F(NameTagTest, OnlyObjectsWithinAHundredUnitsGetATagOrABox) {
    NameTags& tags = NameTags_Instance();
    tags.Startup();
    Net_AddPlayer(40, "A");
    Net_AddPlayer(44, "B");
    Publish(44, true);
    const struct {
        float z;
        uint16_t owner;
        int red, box;  // pixels expected of each: -1 some, 0 none
    } cases[] = {
        {99.5f, 44, -1, 0},    // the peer's craft: its tag
        {100.5f, 44, 0, 0},    // just out of range
        {20.0f, 48, 0, -1},    // an owner without a record: the team-colour box
        {20.0f, 40, 0, 0},     // the local player's own other object gets its (empty) tag
    };
    GameObject* last = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        if (last) last->entity->flags |= 0x200u;  // the last case's object has died
        last = Object({0, 0, c.z}, 2, c.owner);
        Frame();
        EXPECT_EQ(Count(kRed) > 0, c.red != 0);
        EXPECT_EQ(Count(kBox) > 0, c.box != 0);
    }
    // A neutral object and a dead one get nothing.
    last->entity->flags |= 0x200u;
    Object({0, 0, 20}, 0, 44);
    GameObject* dead = Object({0, 0, 30}, 2, 44);
    dead->entity->flags |= 0x200u;
    Frame();
    EXPECT_EQ(Count(kRed), 0);
}

// A game started at the main menu is no network game when the program starts; the missions it
// then plays from the lobby draw the peers' names, not boxes. A mission whose start dropped the
// sprites appended after the program's own (the table's reset) makes them again; one that kept
// them adds none.
TEST_F(NameTagTest, AGameThatBecameANetworkGameInTheLobbyDrawsTagsInItsMissions) {
    NameTags& tags = NameTags_Instance();
    Net_SetNetworkGame(false);
    tags.Startup();
    ASSERT_EQ(tags.firstTagSprite, 0);
    Sprite_MarkStartupEnd();  // what the program has when its missions begin
    Net_SetNetworkGame(true);
    tags.MissionSetup();
    ASSERT_NE(tags.firstTagSprite, 0);
    Net_AddPlayer(40, "A");
    Net_AddPlayer(44, "B");
    Publish(44, true);
    Object({0, 0, 20}, 2, 44);
    Frame();
    EXPECT_GT(Count(kRed), 0);
    EXPECT_EQ(Count(kBox), 0);

    const int32_t sprites = SpriteCount;
    tags.MissionSetup();
    EXPECT_EQ(SpriteCount, sprites) << "a mission that kept the tags adds none";
    Sprite_ResetTables();  // the next mission's start keeps only the program's own sprites
    tags.MissionSetup();
    ASSERT_NE(tags.firstTagSprite, 0);
    Frame();
    EXPECT_GT(Count(kRed), 0);
    EXPECT_EQ(Count(kBox), 0);
}

TEST_F(NameTagTest, ASinglePlayerGameShowsBoxesOnlyBelowObjectDetailTwo) {
    Net_SetNetworkGame(false);
    NameTags& tags = NameTags_Instance();
    tags.Startup();  // no pages outside a network game
    EXPECT_EQ(tags.firstTagSprite, 0);
    Object({0, 0, 20}, 2, kNetNoPlayer);
    for (const auto& [detail, shown] : std::vector<std::pair<int, bool>>{{0, true}, {1, true}, {2, false}, {3, false}}) {
        PlayerDef_Record()[kPlayerDefOffObjectDetail] = static_cast<uint8_t>(detail);
        Frame();
        EXPECT_EQ(Count(kBox) > 0, shown) << detail;
    }
}
