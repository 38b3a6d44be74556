// Plays the real game headless and reproducibly: the headless backend, a fixed random seed,
// the platform's virtual clock moved by a fixed step each frame, an event script played through
// the backend (so keys travel the whole input path), and, when asked, nothing drawn. The caller
// hands in the start-up wiring (it lies above this layer) and looks at every frame as it
// starts, right after the clock's tick and before the input is read. The walkthrough runner
// and the tests' game runs both drive their frames through here.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct HeadlessPlay {
    std::string commandLine;
    std::string events;  // the event script's text; empty for none
    long frames = 0;     // the backend closes the window after this many frames; 0: no limit
    uint32_t seed = 1;
    int frameMs = 33;    // the virtual clock's step per frame
    void (*install)() = nullptr;  // the start-up wiring
    bool drawNothing = false;     // the software driver draws and presents nothing
    // After the wiring, before the program runs: the caller's own hooks.
    std::function<void()> prepare;
    // Each game frame (paused ones too) after the clock's tick, before the input is read.
    std::function<void()> frameStart;
    // After the program ran, before the run's own hooks go back: the caller's hooks go back.
    std::function<void()> finish;
    // Each event queued while the run plays (its words after the delay) is played only when this
    // keeps it; none: every event is played.
    std::function<bool(const std::string& event)> keepEvent;
};

struct HeadlessPlayResult {
    int exitCode = -1;
    std::string scriptError;  // a script that did not parse plays nothing
};

// Runs the program once (App_Main) under the options; the platform clock is the real one again
// afterwards.
HeadlessPlayResult HeadlessPlay_Run(const HeadlessPlay& play);

// The virtual clock's step per frame from the next frame on (1 to 1000 ms), while a run plays.
void HeadlessPlay_SetFrameMs(int ms);
int HeadlessPlay_FrameMs();

// While a run plays: adds events to its script, each line "DELAY event" played DELAY frames (1
// or more) after the frame now playing. Events queued earlier and not yet played stay. False,
// with the problem, on a bad line (nothing is queued then).
bool HeadlessPlay_Queue(const std::string& events, std::string* error = nullptr);

// From now on the software driver draws and presents nothing (the caller puts the render seam
// back when it needs drawing again).
void HeadlessPlay_DrawNothing();
