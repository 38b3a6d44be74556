// The front end's fonts, handed to the platform's text drawing at start-up.
#pragma once

// Reads "shell14.fnt" and "shell12.fnt" (the shell's face, "Arial", at its two sizes) and
// "system.fnt" ("System") from the data root and registers each with the platform; a file that
// is missing or malformed is left out. Returns how many were registered.
int ShellFonts_Register();
