#include "support/state_reset.h"

#include "platform/sound.h"
#include "platform/statereset.h"

void ResetProgramStateForTest() {
    StateResets_RunAll();
    // Tests read what was played, so the sound layer keeps its record (a test's choice, not a
    // state the game starts with).
    PlatSound_KeepRecord(true);
}
