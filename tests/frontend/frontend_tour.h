// A player's way through the menus and missions as a list of steps, played into the headless game
// through the event script: each step waits until the game shows what it needs (a screen, a
// mission frame, a file written) and then sends its keys and clicks, timed from the frame it saw.
// A step never fires on a fixed frame number, so the tour holds whatever a screen or a load
// costs in frames; a step the game never reaches is named when the run ends.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "support/game_run.h"

// What one step sends: events at frames counted from the frame the step fires on (1 is the next).
struct TourEvents {
    std::vector<std::pair<int, std::string>> lines;
    TourEvents& Then(const TourEvents& more);  // more, after the last of these
    int Last() const { return lines.empty() ? 0 : lines.back().first; }
};
TourEvents Click(int x, int y);
TourEvents Press(const char* key);              // down, then up on the next frame
TourEvents Hold(const char* key, int frames);   // down for this many frames
TourEvents Type(const std::string& letters);    // one key press per letter (A to Z)

struct TourStep {
    std::string name;
    // Whether the step may fire on this frame; `waited` counts the frames since the step before
    // it sent its last event.
    std::function<bool(const GameRunFrame& frame, int waited)> ready;
    // What to send, given that frame (a click on a widget the frame lists, say).
    std::function<TourEvents(const GameRunFrame& frame)> events;
    // With nothing to send, the step ends as it fires (a wait for the game to get somewhere).
};

// Conditions and actions the steps are made of.
std::function<bool(const GameRunFrame&, int)> OnScreen(uint32_t screen, int settle = 2);
std::function<bool(const GameRunFrame&, int)> OnTemplate(int templateId, int settle = 2);
std::function<bool(const GameRunFrame&, int)> InMission(int settle);
std::function<TourEvents(const GameRunFrame&)> ClickOn(const std::string& caption);  // a visible button
std::function<TourEvents(const GameRunFrame&)> Send(TourEvents events);

struct TourResult {
    GameRunResult run;
    std::vector<int> stepOf;      // per frame of run.frames: the index of the last step fired (-1 before)
    std::vector<size_t> firedAt;  // per step: the frame index it fired on (npos when it never did)
    std::string missed;           // the first step never reached, empty when all fired
    std::vector<std::string> names;

    // The frames from step `from` firing up to step `to` firing (to = -1: the end of the run).
    std::vector<const GameRunFrame*> Between(int from, int to = -1) const;
    size_t Fired(const std::string& name) const;  // the frame index the named step fired on
    int Index(const std::string& name) const;
};

// Plays the steps in order in one run (options.events may start it off: the intro's Escape,
// sent before the first shell frame). options.everyFrame still runs, before the steps.
TourResult Tour_Play(GameRunOptions options, const std::vector<TourStep>& steps);
