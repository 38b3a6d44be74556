// The loading screen shown while a mission loads (its picture and narration), the shell
// background, shell sounds and the shell font, the lobby buttons' help line, pictures loaded
// into bitmaps, and the pointer settings kept at start.
#pragma once
#include <cstdint>

#include "platform/draw.h"
#include "platform/window.h"

class ShellButton;
class ShellText;

struct LoadingPicture {
    const char* picture;
    int32_t side;
    int32_t index;
};
constexpr int kLoadingPictureCount = 28;
// The entry the loading screen shows for the shell state now.
int Loading_ChoosePicture();

// Draws the loading picture of the mission about to load into the main window, starts its
// narration and clears the saved-game flag; returns 1.
int Loading_ShowScreen();
// The picture and narration the last Loading_ShowScreen chose (narration "none" when it
// started none).
const char* Loading_LastPicture();
const char* Loading_LastNarration();

void Shell_LoadBackground(PlatDC dc);
void Shell_FreeBackground();
void Shell_DrawBackground();
bool Shell_HasBackground();

// Plays a sound file from the data and answers its bytes, which identify the playing sample;
// null when the file is not there. The bytes stay locked in the file cache until the sample
// has ended (Shell_ReleaseEndedSamples) or been stopped.
const void* Shell_PlaySound(const char* name, int volume, int pan, int flags);
int Shell_PlayMusicSample(const char* name);
// Lets the cache have the bytes of every sample that is no longer playing.
void Shell_ReleaseEndedSamples();
// Stops the sample when it plays and lets its bytes go.
void Shell_ReleaseSample(const void* sample);

// Outside Japanese mode at 96 dots per inch nothing changes and the answer is 96.
int Shell_SetupFont(WindowHandle window);
void Shell_ApplyFont(WindowHandle dialog);
PlatGdiObj Shell_Font();
// The shell font, made on first use from the font settings and kept for the rest of the run.
PlatGdiObj Shell_MakeFont();

// Keeps the help label in step with the button's highlight; 1 while highlighted.
int Shell_ShowButtonHelp(ShellButton* button, ShellText* label, const char* english, const char* key);

// A bitmap holding the picture, owned by the caller; 0 when it cannot be read.
PlatGdiObj Shell_DrawPicture(WindowHandle window, const char* name);

// The loading screen's and the samples' state back as at start (the shared test fixture).
void Loading_Reset();
