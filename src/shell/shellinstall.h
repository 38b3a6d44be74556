// Fills the shell seam with the shell's services: cursors, the narration, the pointer
// settings, the shell font, the controller profile, the message windows and the loading screen.
#pragma once

void Shell_InstallServices();
