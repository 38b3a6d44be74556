// Whether the window backend plays the event script. It does for its own GRAVENHOLT_EVENTS, and
// when whoever feeds the script while the game runs asks it to (a walk on the running game
// queues its key steps there). The headless backend always plays it.
#pragma once

void Plat_SetWindowPlaysEventScript(bool plays);
bool Plat_WindowPlaysEventScript();
