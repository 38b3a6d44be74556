// What a saved game keeps of the player's view beside the world: the camera (the view chosen,
// its zooms and angles), the command view's place and the head-up display's toggles (the radar
// or the map, information mode). Each owner writes and reads its own fields; this module puts
// them in one block at the end of the mission script state and holds a loaded block until the
// loaded mission starts, when the camera's full reset has entered the cockpit.
#pragma once
#include <cstdio>

// The block of the running game; false at the first refused write.
bool KeptView_Save(FILE* stream);
// Reads a block and holds it for the mission start; nothing changes in play. False at the first
// failed field (nothing is held then).
bool KeptView_Load();
// Drops a held block (every mission set-up, before its load: a block belongs to one load).
void KeptView_Forget();
// At the mission start, after the camera's full reset: the held block, if any, is taken back
// and dropped.
void KeptView_Take();
// Whether a block is held (tests).
bool KeptView_Held();
