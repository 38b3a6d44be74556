// The network layer's entries in the tables the rest of the game reaches it through.
#pragma once

// Fills the net seam's flags, send and respawn entries, the pilot's vehicle name, the shell's
// network-game switch, the craft's respawn timer and local player, and the game keys' time limit.
void Net_InstallSeam();

// The network layer's state, its hand-on table and its message hook back to their start.
void Net_ResetForTests();
