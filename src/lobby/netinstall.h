// The network's entries in the tables the rest of the game reaches it through, and the entries of
// the game's network (src/net/) that reach up into the lobby and the shell. It sits in the lobby's
// room, the top of the network, because it wires both rooms and the shell together.
#pragma once

// Fills the game network's lobby, shell and chat window entries, the net seam's flags, send and respawn entries, the pilot's vehicle name, the shell's
// network-game switch, the craft's respawn timer and local player, and the game keys' time limit.
void Net_InstallSeam();

// The network layer's state, its hand-on table (with the lobby's and the shell's entries filled
// again) and its message hook back to their start.
void Net_Reset();
