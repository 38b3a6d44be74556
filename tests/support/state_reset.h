// Puts the program's global state back to how a fresh process starts: every seam table and
// service table to its stand-ins, the hooks to their defaults, and each module's state through
// its own reset. The test main calls it before every test, so no test sees what an earlier one
// (in any order) left behind; fixtures need not undo what they replaced.
#pragma once

void ResetProgramStateForTest();

// The resets of modules whose whole state their own interface reaches (the game has no use for
// them, so they live here); ResetProgramStateForTest calls each.
void ResetTerrainForTest();        // no map, bounds, zones or base height
void ResetAvoidanceForTest();      // no grid or stuck pairs, the settings at their start
void ResetPathRegionsForTest();    // no sectors, the pool limit and the serial numbers back
void ResetSmokeForTest();          // no smoke kinds, an empty kind table and hover dust
void ResetSpriteEffectsForTest();  // every sprite effect's buffer empty, no fireball trail
