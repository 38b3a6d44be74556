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

// The one watcher of the frames from above the game: the headless player, the walk runner and
// the benchmarks (and tests) see and steer each frame here. Every hook may be left empty.
struct FrameObserver {
    // Every frame, paused or not, after its clock tick and before its input is read.
    void (*frameStart)() = nullptr;
    // A frame the world steps in: its input read and its collisions done, before the game keys
    // act on them.
    void (*beforeKeys)() = nullptr;
    // A frame whose lock failed (a lost surface, or frames not drawn): nothing of it is drawn.
    void (*undrawn)() = nullptr;
    // A stepped frame's end, before the window's messages are taken.
    void (*frameEnd)() = nullptr;
    // The mission ended in this state; false keeps its result screen from showing.
    bool (*missionEnd)(int32_t state) = nullptr;
    // A load of a mission file, saved game or bare map ended (loaded: it succeeded), before the
    // loaded game runs a frame, or before a failed one is taken back.
    void (*loadEnd)(const char* path, bool loaded) = nullptr;
};
// Puts the observer in place (an empty one: none) and returns the one it replaces.
FrameObserver Game_SetFrameObserver(const FrameObserver& observer);
// Puts in place the observer there now with the hooks `own` sets in place of its own, and
// returns the one it replaces: `own`'s hooks pass each call on to it, and it is put back when
// the watch ends.
FrameObserver Game_OverlayFrameObserver(const FrameObserver& own);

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
