// The small overhead map shown in the radar's corner while the radar is switched off: the
// mission's terrain rendered once at world start, a dot for every live object, the player's
// heading, the command view's footprint and the lines that tie the command menu's rows to the
// units they stand for. A click on it moves the command view. The same terrain sampling writes
// the map as a 24-bit bitmap file ("shellmap", "largemap").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "interface/hudelement.h"

class GameObject;

constexpr int kMapImageSize = 128;
constexpr int kMapSmallWidth = 108, kMapSmallHeight = 89;
constexpr int kMapSpriteLimit = 2047;
constexpr int kMapStateCount = 6;

class MapPanel : public HudElement {
public:
    MapPanel();
    // Layers 0, 2, 1, 7 and 3 at priority 2 (again after the layers were emptied).
    void PlaceLayers();
    void Init() override;
    void Start() override;
    void End() override;
    void Draw() override;

    // The rectangle and origin for a screen of height H.
    void Layout(int H);
    // The terrain into image (palette indexes); false when there is no area to show.
    bool RenderTerrain();

    float scale = 0;
    int32_t originX = 0, originZ = 0;
    std::vector<uint8_t> image;  // 128 x 128 palette indexes, row by row from the far (max z) edge
    int imageSprite = 0;
    int mapRect[4] = {};  // left, top, right, bottom
    int stateColours[kMapStateCount] = {};
    int digitSprites[11] = {};  // circ_1 .. circ_0, then the map's mouse cursor
    int rangeSprites[8] = {};
    float nextGrowl = -1e30f;
    int linkX = 0, linkY = 0;
};

MapPanel& MapPanel_Instance();
void MapPanel_Create();

// The map's screen rectangle (left, top, right, bottom, inclusive) on a screen of height H.
void MapPanel_RectFor(int H, int out[4]);
// Map pixels per world unit for the bounds; 0 for an area of no extent.
float MapPanel_ScaleFor(const float bounds[4]);
void MapPanel_WorldToMap(float x, float z, int* px, int* py);
void MapPanel_MapToWorld(int px, int py, float* x, float* z);
// The palette entry nearest to (r, g, b), the first of equal ones; -1 for an empty palette.
int MapPanel_FindNearestColour(const uint8_t* palette, int count, int r, int g, int b);
// The 32-step ramp of a colour: step j is the palette entry nearest the colour scaled by
// (9 + j) / 32; an empty palette gives index 0.
void MapPanel_BuildRamp(const uint8_t rgb[3], const uint8_t* palette, int count, uint8_t out[32]);
// The team-slot range row of a slot (0..7), -1 for none.
int MapPanel_RangeRow(int slot);
const char* MapPanel_RangeSpriteName(int row);
// The digit icon of a menu row: row 0 "circ_1" .. row 9 "circ_0".
const char* MapPanel_DigitSpriteName(int row);
// A hit of an own unit growls unless one sounded within the second before; true when it sounds.
bool MapPanel_GrowlDue(float hitTime, float* nextGrowl);

// The bitmap file's name: the mission file's name with the text from its last '.' on replaced
// by ".BMP" (".BMP" appended without one).
std::string MapImage_FileName(const std::string& mission);
// The bytes of a 24-bit bitmap of rgb rows top-down; rows padded to 4 bytes.
std::vector<uint8_t> MapImage_Encode(int width, int height, const std::vector<uint8_t>& rgbTopDown);
// Both write into the output directory; a file that cannot be opened is skipped.
bool MapImage_WriteSmall(const std::string& mission);
bool MapImage_WriteLarge(const std::string& mission);
// The pictures themselves (top-down rgb rows) and their sizes.
std::vector<uint8_t> MapImage_Small();
std::vector<uint8_t> MapImage_Large(int* width, int* height);

// The cockpit seam's map image writer (start-up).
void MapPanel_InstallSeam();
// The panel's state back to program start.
void MapPanel_Reset();
