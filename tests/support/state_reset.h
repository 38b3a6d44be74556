// Puts the program's global state back to how a fresh process starts. Every module registers its
// own reset beside its state (platform/statereset.h); the test main calls this before every test,
// so no test sees what an earlier one (in any order) left behind, and fixtures need not undo what
// they replaced.
#pragma once

void ResetProgramStateForTest();
