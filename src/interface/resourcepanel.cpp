/*
 * Draws the player team's scrap and pilot counts at fixed positions right of a base column. Each
 * count gets a panel sprite on wide screens, an icon drawn in the resource's colour, and
 * current/maximum text below it. Sprite numbers come from Init's lookups, while the team record is
 * fetched fresh on every Draw. ResourcePanel_Instance calls Hud_CreateElements and then returns
 * whatever panel was last passed to ResourcePanel_Register.
 */
#include "interface/resourcepanel.h"

#include <cstdio>

#include "fun3d/gameobject.h"
#include "fun3d/teamrecord.h"
#include "interface/hudbasic.h"
#include "interface/hudcolors.h"
#include "render/blit.h"
#include "render/font.h"
#include "render/sprite.h"
#include "render/view.h"

namespace {

// One base column; everything sits to its right.
constexpr int kBase = 156;
constexpr int kPanelX = kBase + 10;
constexpr int kItemX = kBase + 15;
// The icon sits 11 px below its panel's top and the text 10 px below the icon. The pilot block
// repeats the pattern from y 34.
constexpr int kScrapPanelY = 0, kScrapIconY = 11, kScrapTextY = 21;
constexpr int kPilotPanelY = 34, kPilotIconY = 38, kPilotTextY = 48;

// A sprite at the overlay depth raised by depthRaise.
void DrawSprite(GraphicBuffer* buffer, int sprite, int x, int y, int mode, float depthRaise) {
    // Saving and restoring the depth keeps the raise from affecting later draws.
    const float depth = OverlayDepth;
    OverlayDepth = depth + depthRaise;
    Sprite_Draw(buffer, sprite, x, y, static_cast<uint32_t>(mode));
    OverlayDepth = depth;
}

void DrawText(GraphicBuffer* buffer, int x, int y, const char* text, int colour) {
    BitmapFont* font = Font_Main();
    if (!font) return;
    Font_SetColor(font, colour);
    Font_DrawText(font, buffer, x, y, text);
}

ResourcePanel* g_panel = nullptr;

}  // namespace

ResourcePanel::ResourcePanel() { PlaceLayers(); }

void ResourcePanel::PlaceLayers() {
    // Layers 0, 1, 2, 3 and 7 at priority 2.
    for (int layer : {0, 1, 2, 3, 7}) SetLayer(layer, 2);
}

void ResourcePanel::Init() {
    scrapIcon = Sprite_Find("Scrap");
    scrapPanel = Sprite_Find("scrap_panel");
    pilotIcon = Sprite_Find("Pilot");
    pilotPanel = Sprite_Find("pilot_panel");
}

void ResourcePanel_Format(char* out, size_t size, int32_t current, int32_t capacity) {
    // Zero-padded to two digits each, so 7 of 40 reads "07/40". Larger numbers simply widen, well
    // within the 32-byte buffer.
    std::snprintf(out, size, "%02d/%02d", static_cast<int>(current), static_cast<int>(capacity));
}

void ResourcePanel::Draw() {
    GraphicBuffer* buffer = Hud_Context().buffer;
    TeamRecord* team = GameObject_GetUserTeamRecord();
    if (!buffer || !team) return;
    // Panel sprites are drawn only when the clip is wider than 400 px; icons and text always are.
    const bool panels = Graphic_ClipWidth(buffer) > 400;
    char text[32];
    if (panels) DrawSprite(buffer, scrapPanel, kPanelX, kScrapPanelY, 1, 0.1f);
    // The icons are drawn in one colour (the single-colour draw's): the colour the text under
    // them is written in.
    TextColour = HudColors.blue;
    DrawSprite(buffer, scrapIcon, kItemX, kScrapIconY, 5, 0.0f);
    ResourcePanel_Format(text, sizeof text, team->GetScrap(), team->GetMaxScrap());
    DrawText(buffer, kItemX, kScrapTextY, text, HudTextColors.blue);
    if (panels) DrawSprite(buffer, pilotPanel, kPanelX, kPilotPanelY, 1, 0.1f);
    TextColour = HudColors.green;
    DrawSprite(buffer, pilotIcon, kItemX, kPilotIconY, 5, 0.0f);
    ResourcePanel_Format(text, sizeof text, team->GetPilots(), team->GetMaxPilots());
    DrawText(buffer, kItemX, kPilotTextY, text, HudTextColors.green);
}

ResourcePanel& ResourcePanel_Instance() {
    Hud_CreateElements();
    return *g_panel;
}

void ResourcePanel_Register(ResourcePanel* panel) { g_panel = panel; }

void ResourcePanel_Reset() {
    if (g_panel) g_panel->PlaceLayers();
}
