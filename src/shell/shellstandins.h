// The screens that later work builds, as plain stand-ins in one place, so the shell's graph stays
// whole in between: each opener does at once what leaves the player somewhere sensible.
#pragma once
#include <cstdint>

#include "platform/window.h"

int32_t Shell_RunLobbyScreen();       // screen 14
