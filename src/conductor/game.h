// The outer game-state loop and the frame.
//
// One pass of the loop shows the front-end shell, sets every subsystem up for a mission, loads
// the mission or saved game, runs frames while the state stays 5, shows the end screen and
// tears every subsystem down again.
#pragma once
#include <cstdint>

#include "core/game.h"

struct RenderView;

// Runs the outer loop; returns when the program must shut down.
void Game_OuterLoop();

void Game_Frame();
void Game_Simulate();
void Game_PostUpdate();
void Game_InactiveFrame(bool active);
// A network game's frame without drawing (a lobby dialog over the running mission).
void Game_NetBackgroundFrame();
void Game_DrawPausedScreen();
void Game_RenderFrame(RenderView* view);
void Game_InitFpsCounter();
void Game_UpdateFpsCounter();

// The paused banner's colour index at a millisecond time (period 2048 ms).
int Game_PausedBannerColour(uint32_t ms);
// The set-up and start steps of a mission pass, exposed for tests.
void Game_MissionSetup();
void Game_MissionStart();
void Game_MissionTeardown();
// The mission's play begins: the camera mode's first step, the palette, the simulation started,
// force feedback on and the frame clock running. A network game's play phase runs it too.
void Game_StartPlay();
