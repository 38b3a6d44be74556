// Reading and writing saved games and mission files: the header, then each section through the
// subsystem that owns it. The shared state, the slots and the dialogs are the core's
// (core/savegame.h); they reach this writer and reader through the core seam.
#pragma once
#include <cstdint>

// Writes a mission file when the mission-file flag is set, else a saved game. A run type of 0
// with a ".TRN" path saves only the terrain. False (after the warning "Failed to save game\n"
// followed by the file, the system's reason and whether an earlier save there is kept) when the
// file cannot be written whole; the previous file at the path is then unchanged.
bool SaveGame_Write(const char* path, int32_t runType);
// Loads a mission file or saved game, or starts a new mission on a bare terrain (a ".TRN" name,
// a file that cannot be read, or the switch "nobodyhome"). A bare name is read through the data
// index, a path with a directory from disk (relative to the profile directory).
bool SaveGame_Load(const char* path);

// Network identities for the objects of a loaded mission (nothing outside a network game).
void Net_RegisterLoadedObjects();

// Fills the core seam's saved-game entries (start-up).
void SaveGame_InstallSeam();
