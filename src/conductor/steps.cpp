/*
 * Thin wrappers that let the conductor drive sound, movies, the network session, the cockpit, the
 * screen and the render caches without calling each subsystem directly. Most pair two calls of one
 * subsystem in a fixed order or pass one a fixed argument. They keep no state of their own; the
 * drawing wrappers work on the graphic driver's screen buffer and the main font.
 */
#include "conductor/steps.h"

#include "Objkr/bspcache.h"
#include "Objkr/rendersettings.h"
#include "ai/aimission.h"
#include "audio/audiomessage.h"
#include "audio/audiosys.h"
#include "audio/cdaudio.h"
#include "audio/movie.h"
#include "interface/camera.h"
#include "interface/hudelement.h"
#include "interface/inputdevices.h"
#include "interface/keptview.h"
#include "interface/mappanel.h"
#include "core/cmdline.h"
#include "core/seams/audio.h"
#include "core/seams/net.h"
#include "net/netglobals.h"
#include "net/netsession.h"
#include "render/draw2d.h"
#include "render/drawpass.h"
#include "render/font.h"
#include "render/graphicdriver.h"
#include "render/palette.h"
#include "render/renderstats.h"
#include "render/shellfonts.h"
#include "render/sprite.h"
#include "render/texmgr.h"

void Conductor_UpdateSound() {
    AudioSys_Update(1);
    AudioMessage_EndDue();
}

void Conductor_PlayMissionTrack() { CDAudio_PlayTrack(-1, false); }
void Conductor_RestoreMusicVolume() { CDAudio_SetVolume(kCdVolumeRestore); }
// Only a result of 1 from movie_open counts as opened; any other value is reported as failure.
bool Conductor_OpenMovie(const char* name) { return movie_open(name) == 1; }
void Conductor_PlayOpenMovie(const PlatRect& rect) { movie_play(0, &rect); }

// While still connecting this returns true at once, so a caller polls it; once connected it calls
// Net_WaitForAllPlayers and returns false.
bool Conductor_PlayersSyncPending() {
    if (Net_IsConnecting()) return true;
    Net_WaitForAllPlayers();
    return false;
}

// Any nonzero sessionClosed value counts as a lost link.
bool Conductor_LinkLost() { return Net_Globals().sessionClosed != 0; }
// Without a session there is nothing to pump and nothing lost.
bool Conductor_PollSession() { return !Net_GetSession() || Net_Poll(); }

// Does nothing when no mission is current.
void Conductor_StartNetworkPlayer() {
    if (AiMission* mission = AiMission::GetCurrent()) mission->StartNetworkPlayer();
}

void Conductor_StartForceFeedback() {
    ForceFeedback_Request();
    ForceFeedback_Start();
}

void Conductor_EnableForceFeedback(bool on) {
    if (on)
        ForceFeedback_Enable(1);
    else
        ForceFeedback_Disable();
}

// The kept view is taken only on a full (nonzero) reset, after the camera reset.
void Conductor_ResetCamera(int full) {
    Camera_Reset(full);
    if (full) KeptView_Take();
}

bool Conductor_OwnEntityDrawn() { return Camera_Current().ownEntity != 0; }

void Conductor_RunCameraStep() {
    // A camera mode without a step function is skipped.
    if (void (*step)() = Camera_Current().step) step();
}

// The kept view is forgotten before the HUD elements are built.
void Conductor_InitHud() {
    KeptView_Forget();
    HudElement_InitAll();
}

void Conductor_WriteMapImages() {
    const std::string mission = CmdLine_Globals().mapName;
    if (CmdLine_Globals().shellMap) MapImage_WriteSmall(mission);
    if (CmdLine_Globals().largeMap) MapImage_WriteLarge(mission);
}

PlatRect Conductor_ScreenClip() {
    const GraphicBuffer& screen = g_graphicDriver.screen;
    return PlatRect{screen.clipLeft, screen.clipTop, screen.clipRight, screen.clipBottom};
}

void Conductor_DrawText(int x, int y, const char* text, int colour) {
    Font_SetColor(Font_Main(), colour);
    Font_DrawText(Font_Main(), &g_graphicDriver.screen, x, y, text);
}

// Returns 0 when no main font is loaded, instead of reading a null font's height.
int Conductor_FontHeight() { return Font_Main() ? Font_Main()->height : 0; }
int Conductor_TextWidth(const char* text) { return Font_TextWidth(Font_Main(), text); }

void Conductor_FillRect(int left, int top, int right, int bottom, int colour) {
    Graphic_FillRect(&g_graphicDriver.screen, left, top, right, bottom, colour, 0);
}

void Conductor_DrawSprite(int sprite, int x, int y, uint32_t flags) {
    Sprite_Draw(&g_graphicDriver.screen, sprite, x, y, flags);
}

// Sets palette entries from index 0, 256 of them, which is the whole palette.
void Conductor_SetWholePalette() { Graphic_SetPalette(0, 256); }

void Conductor_ResetTextures() {
    TexMgr_Init();
    TexAnim_Init();
}

void Conductor_ResetBspCache() {
    BspCache_Reset();
    RenderSettings_ResetKeepingWorldLight();
    RenderSettings_TakeLodInfo();
}

void Conductor_LoadFonts() {
    Font_LoadMain();
    ShellFonts_Register();
}
