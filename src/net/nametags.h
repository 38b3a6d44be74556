// Player name tags: in a network game a small picture of the owning player's name floats above
// each nearby visible object, green for the local player, light blue for allies, red for the
// rest; an object whose owner has no tag gets a small box in its team colour. The names come as
// the one-bit pictures every player publishes (player data key 13); they are copied into 24 tag
// sprites (three 128 x 128 pages of eight 64 x 32 tags) whenever the players or their teams
// change.
#pragma once
#include <cstdint>

#include "core/phasehook.h"

constexpr int kNameTagCount = 24;
constexpr int kNameTagWidth = 64;
constexpr int kNameTagHeight = 32;
constexpr int kNameTagPageSide = 128;
constexpr int kNameTagPageHeader = 8;  // 16-bit width, 16-bit 0, 32-bit height
constexpr int kNameTagPageBytes = kNameTagPageHeader + kNameTagPageSide * kNameTagPageSide;
// Objects farther than this from the camera get nothing.
constexpr float kNameTagRange = 100.0f;

class NameTags : public PhaseHook {
public:
    // In a network game: the three pages and their 24 sprites (none when the sprite table is
    // nearly full or a page cannot be had: every object then gets the box).
    void Startup() override;
    // A game started at the main menu becomes a network game only in the lobby, after the
    // program's start: its missions make the pages when they have none (or when a mission's
    // reset of the sprite table took their sprites).
    void MissionSetup() override;
    void Shutdown() override;
    void Render(RenderView* view) override;

    // Renumbers every player's tag in player order and draws its name in its colour.
    void Rebuild();
    // The pages and their sprites appended to the sprite table (firstTagSprite stays 0 when
    // they cannot be had).
    void MakePages();

    uint8_t* tagImages[3] = {};
    int32_t firstTagSprite = 0;
    uint32_t dirty = 0;
};

NameTags& NameTags_Instance();
PhaseHook& NameTags_Member();
// The tags are drawn again before the next frame that shows them.
void NameTags_Invalidate();
