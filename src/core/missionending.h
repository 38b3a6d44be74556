// What runs first as a mission's world is torn down, while its objects are still there: the
// network checkpoints' end block (the network layer installs it).
#pragma once

// Replaces the step (null: none).
void Game_SetMissionEnding(void (*step)());
// Runs it, if any (Game_MissionTeardown calls it first).
void Game_RunMissionEnding();
