// The options screens: graphics (template 121), audio (124), play (125) and joystick maps
// (272), and the key binding screen (131). Each change goes into the player settings record at
// once, and where it can into the running game; BACK writes the record to its file. A new key
// binding rewrites the profile's "input.map" at once.
#pragma once
#include <cstdint>

#include "platform/window.h"

class ShellOptionBox;

LResult Shell_GraphicOptionsProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam);
LResult Shell_AudioOptionsProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam);
LResult Shell_PlayOptionsProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam);
LResult Shell_JoystickOptionsProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam);
LResult Shell_InputConfigProc(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam);

// Fills the resolution box from the display-mode table: the modes in use of the renderer the 3D
// card setting names (switching the setting when that renderer has none), "%dx%d" each, valued
// by the mode's index. With rebuild the first mode becomes the stored resolution; without, the
// stored one is selected, or the first when it is not in the list (answer 0). No mode at all is
// a fatal error.
int read_video_mode(ShellOptionBox* box, bool rebuild);

// The key binding screen's two steps, on the screen that runs now (nothing without one).
// BeginKeyCapture: the action of the button with the caption key waits for a key.
void Shell_BeginKeyCapture(const char* captionKey);
// KeyPressed: the short key name the player pressed; false when it was refused.
bool Shell_KeyPressed(const char* keyName);

// The sounds of the arrows and of the key binding buttons.
constexpr const char* kOptionRollOverSound = "cfigon.wav";
constexpr const char* kOptionClickSound = "cfigclk.wav";

