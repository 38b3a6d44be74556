// What the display tests share: a fresh object pool and team records to build hand-made units
// in, the sample art the demo pictures are drawn with, and one teardown that takes every object,
// entity and piece of display state back, so a test's leftovers never reach the next test.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/factory.h"
#include "support/data_root_fixture.h"
#include "support/readable_font.h"
#include "terrain_writer.h"

struct Entity;
class GameObject;
struct GraphicBuffer;

// An empty object pool and list, serials from 1, no user, and the teams made.
void HudWorld_Begin();

// Deletes the objects (their entities let go of them first), removes every entity and releases
// the roots the test made itself that are still alive, destroys the teams, frees the screen
// (when given) and puts the display's context, the input sinks, the combat display and the
// command menu back, unpauses the game and puts the real platform clock back.
void HudWorld_End(const std::vector<GameObject*>& objects, const std::vector<Entity*>& roots = {},
                  GraphicBuffer* screen = nullptr);

// The ground the display tests stand on: the map "hud", 1280 m square from the origin (cells
// 0..128 on both axes; a map has no negative coordinates), each vertex at its height word (0.1 m
// steps), flat at 0 when none is given.
content::TerrainMapSpec HudGround_Spec(std::function<uint16_t(int i, int k)> height = nullptr);
// Loads "hud" from the installed records and makes the frame's object grid over it, filled with
// the live objects (HudWorld_End frees it). A failure is a test failure.
void HudGround_Load();
// Opens the scratch root, installs the map's records and loads it.
void HudGround_Open(ScratchDataRoot& scratch, std::function<uint16_t(int i, int k)> height = nullptr);
// The vertices of the inclusive cell rectangle raised or lowered to the height, as the map
// editor sets them.
void HudGround_Set(int i0, int k0, int i1, int k1, float metres);

// The readable font (support/readable_font.h, glyphs 2 pixels wide) written as "kolta.fnt" into
// the directory and loaded as the main font.
void HudFont_LoadReadable(const std::string& dir);

// The sprite as the display draws it with these arguments (CombatHud_DrawSprite) shows on the
// buffer: drawn alone into a blank buffer of the same size and clip rectangle it inks at least one
// pixel, and the buffer holds the same value at each of them.
bool HudSprite_Shows(const GraphicBuffer* buffer, int sprite, int x, int y, uint32_t flags, int colour);

// The game's language: Japanese as a Japanese system locale makes it, else none chosen (which
// reads as not Japanese).
void HudWorld_SetJapanese(bool japanese);

// The game clock at the time, to the millisecond (the next frame's tick moves it on).
void HudWorld_SetTime(float seconds);
// The platform clock still at ms until advanced, the frame count back near its start, and the
// game clock at the time.
void HudWorld_SetClock(float seconds, uint32_t ms = 0);

// The player settings' flag word (the player record's, as the options screens write it).
void HudWorld_SetPlayerFlags(uint32_t flags);

// A unit's own brain: the command menu and the map panel order only units that have one.
class UnitBrain : public sObject {
public:
    bool Load() override { return true; }
    bool Save(FILE*) override { return true; }
    const FactoryReg* GetFactory() const override { return nullptr; }
};

// The user's settings record: bit 0 of its flags pauses a single-player game.
void HudWorld_SetPaused(bool paused);

// The game clock on a virtual platform clock, ticked at a steady step until its smoothed frame
// time has settled on the step (HudWorld_End puts the real clock back). The steps end at the
// game time given, or, when it is earlier than they reach, as far as they reach from 0.
void HudWorld_SetFrameTime(uint32_t ms, float seconds = 0.0f);

// A scratch data root holding the sample sprites (and, when asked, the font), with the world's
// palette set and the display's colours made from it.
class HudArtTest : public DataRootTest {
protected:
    // Installs and loads the sample sprite table and sets the palette; false when the table
    // does not load. The extra records go into the same archive.
    bool InstallArt(bool withFont, const std::vector<content::ArchiveRecord>& extra = {});

    std::vector<uint8_t> palette_;
};

// A hand-made land for the map displays: zones of 1280 m from the origin (one by default, else
// as many as width x depth metres cover), its ground at height 0. The ground kind (0..7) of each
// square of 2 x 2 cells comes from kind(x, z) at the square's even corner; kind k is textured by
// "kindK.map", a side x side image of the given texels (so its map colour is k and its colour
// entry their average). Install the records (a blank light map shipped with them), then load
// the land: its light bytes come from shade(x, z) for the zones' cells. A second land in the same archive passes no texels and uses
// the first one's textures.
std::vector<content::ArchiveRecord> HandLandRecords(const std::function<int(int x, int z)>& kind,
                                                    const std::vector<std::vector<uint8_t>>& kindTexels, int side,
                                                    const std::string& name = "land", int width = 1280,
                                                    int depth = 1280, int kinds = 0);
// Loads the installed land at the highest terrain detail and writes its light bytes; a failure
// is a test failure (wrap the call in ASSERT_NO_FATAL_FAILURE to stop there).
void HandLand_Load(const std::function<uint8_t(int x, int z)>& shade, const std::string& name = "land");
