// The conductor's own short steps over the subsystems: the few places where what a mission or
// the program needs of a subsystem is two of its functions, or one with a fixed argument.
#pragma once
#include <cstdint>

#include "platform/window.h"

struct RenderView;

// The palette index the driver's mode is reset to between screens and missions.
constexpr int kBlackIndex = 0;

// Sound: the voices and the mission's voice messages moved on; the mission's own disc track;
// the disc's gain as the program found it.
void Conductor_UpdateSound();
void Conductor_PlayMissionTrack();
void Conductor_RestoreMusicVolume();
// Movies: true when the file opened; plays the open one in the rectangle.
bool Conductor_OpenMovie(const char* name);
void Conductor_PlayOpenMovie(const PlatRect& rect);

// The network session: still being joined or waiting for players (false once every player is
// synchronised); the session closed under the game; polled (true without a session).
bool Conductor_PlayersSyncPending();
bool Conductor_LinkLost();
bool Conductor_PollSession();
// The network player's start in the current mission, if there is one.
void Conductor_StartNetworkPlayer();

// The cockpit: force feedback requested and started, enabled or disabled; the camera reset
// (a full reset takes back the view a saved game kept); whether the camera draws the user's own
// entity; the current camera mode's step.
void Conductor_StartForceFeedback();
void Conductor_EnableForceFeedback(bool on);
void Conductor_ResetCamera(int full);
bool Conductor_OwnEntityDrawn();
void Conductor_RunCameraStep();
// The HUD's elements built for a mission (the kept view forgotten first).
void Conductor_InitHud();
// The map pictures the command line asked for.
void Conductor_WriteMapImages();

// Drawing on the screen buffer: the clip rectangle, the main font's text and height and width,
// a filled rectangle, a sprite; the whole palette to the display.
PlatRect Conductor_ScreenClip();
void Conductor_DrawText(int x, int y, const char* text, int colour);
int Conductor_FontHeight();
int Conductor_TextWidth(const char* text);
void Conductor_FillRect(int left, int top, int right, int bottom, int colour);
void Conductor_DrawSprite(int sprite, int x, int y, uint32_t flags);
void Conductor_SetWholePalette();
// The caches a mission's world starts from: textures and animated textures; the BSP cache and
// the render settings (the world light kept, the detail levels taken again).
void Conductor_ResetTextures();
void Conductor_ResetBspCache();
// The fonts: the main bitmap font and the shell's.
void Conductor_LoadFonts();
