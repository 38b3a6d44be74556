/*
 * Builds the events and conditions that tour steps are made of, and plays the steps. Tour_Play
 * wraps options.everyFrame so that, once the platform's event script has run out, each frame tests
 * the next step's ready condition. When it passes, the step's events become script lines at
 * absolute ticks, are parsed into the platform, and the firing frame's index is recorded. Steps
 * fire in order, at most one per frame. Between, Index and Fired read the recorded indices after
 * the run.
 */
#include "frontend_tour.h"

#include <string>
#include <utility>

#include "platform/input.h"
#include "platform/system.h"

namespace {
// A marker line that ClickOn returns when no widget has the caption; Tour_Play stops on it instead
// of sending it.
constexpr const char* kMissing = "#missing ";
}

// Shifts each of more's offsets by this list's last frame. Lines ending at 3, followed by more at
// 1 and 2, give 4 and 5; an empty list has base 0 and keeps more as is.
TourEvents& TourEvents::Then(const TourEvents& more) {
    const int base = Last();
    for (const auto& [frame, line] : more.lines) lines.emplace_back(base + frame, line);
    return *this;
}

TourEvents Click(int x, int y) {
    return TourEvents{{{1, "mouseto " + std::to_string(x) + " " + std::to_string(y)}, {2, "mousedown left"}, {3, "mouseup left"}}};
}

TourEvents Press(const char* key) { return Hold(key, 1); }

// Key down on the next frame, up `frames` later; Press("Space") is down at 1 and up at 2.
TourEvents Hold(const char* key, int frames) {
    return TourEvents{{{1, std::string("keydown ") + key}, {1 + frames, std::string("keyup ") + key}}};
}

TourEvents Type(const std::string& letters) {
    TourEvents typed;
    // Each press is chained after the previous one, so "AB" gives A down 1, up 2, then B down 3,
    // up 4.
    for (char c : letters) typed.Then(Press(std::string(1, c).c_str()));
    return typed;
}

std::function<bool(const GameRunFrame&, int)> OnScreen(uint32_t screen, int settle) {
    return [=](const GameRunFrame& f, int waited) { return f.shell && f.shellScreen == screen && waited >= settle; };
}

std::function<bool(const GameRunFrame&, int)> OnTemplate(int templateId, int settle) {
    return [=](const GameRunFrame& f, int waited) { return f.shell && f.shellTemplate == templateId && waited >= settle; };
}

std::function<bool(const GameRunFrame&, int)> InMission(int settle) {
    return [=](const GameRunFrame& f, int waited) { return !f.shell && f.hasUser && waited >= settle; };
}

std::function<TourEvents(const GameRunFrame&)> ClickOn(const std::string& caption) {
    return [caption](const GameRunFrame& f) {
        // Clicks the centre of the first non-label widget whose caption matches exactly; left 40
        // and right 120 give x 80.
        for (const GameRunWidget& w : f.widgets)
            if (!w.label && w.caption == caption) return Click((w.left + w.right) / 2, (w.top + w.bottom) / 2);
        return TourEvents{{{0, kMissing + caption}}};
    };
}

std::function<TourEvents(const GameRunFrame&)> Send(TourEvents events) {
    return [events = std::move(events)](const GameRunFrame&) { return events; };
}

std::vector<const GameRunFrame*> TourResult::Between(int from, int to) const {
    std::vector<const GameRunFrame*> frames;
    for (size_t i = 0; i < run.frames.size(); ++i)
        if (stepOf[i] >= from && (to < 0 || stepOf[i] < to)) frames.push_back(&run.frames[i]);
    return frames;
}

int TourResult::Index(const std::string& name) const {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return int(i);
    return -1;
}

size_t TourResult::Fired(const std::string& name) const {
    const int index = Index(name);
    // npos both for an unknown name and for a step that never fired.
    return index < 0 ? std::string::npos : firedAt[size_t(index)];
}

TourResult Tour_Play(GameRunOptions options, const std::vector<TourStep>& steps) {
    TourResult result;
    result.firedAt.assign(steps.size(), std::string::npos);
    for (const TourStep& s : steps) result.names.push_back(s.name);
    size_t next = 0;
    // 0 until the first script is done; then it is read once from the platform, so the options'
    // own events count as the step before the first.
    long quietFrom = 0;  // the frame of the last event sent so far
    bool stopped = false;
    int lastFired = -1;
    std::function<void(const GameRunFrame&)> also = options.everyFrame;
    // The frames are counted here as they come: run.frames is not ours to read until the end.
    size_t seen = 0;
    options.everyFrame = [&](const GameRunFrame& f) {
        if (also) also(f);
        const size_t index = seen++;
        // Waiting for the script to finish keeps a step from firing while the previous step's
        // events are still pending.
        if (!stopped && next < steps.size() && Plat_EventScriptDone()) {
            if (quietFrom == 0) quietFrom = Plat_EventScriptLastFrame();
            const int waited = int(f.tick - quietFrom);
            const TourStep& step = steps[next];
            if (step.ready(f, waited)) {
                const TourEvents events = step.events ? step.events(f) : TourEvents{};
                std::string script;
                for (const auto& [frame, line] : events.lines) {
                    // A missing button ends the tour: no later step fires, and missed names this
                    // step.
                    if (line.rfind(kMissing, 0) == 0) {
                        result.missed = step.name + ": no button " + line.substr(std::string(kMissing).size());
                        stopped = true;
                        break;
                    }
                    // Offsets become absolute ticks; offset 1 lands on the next frame.
                    script += std::to_string(f.tick + frame) + " " + line + "\n";
                }
                if (!stopped) {
                    std::string error;
                    if (!Plat_ParseEventScript(script, &error)) {
                        result.missed = step.name + ": " + error;
                        stopped = true;
                    } else {
                        result.firedAt[next] = index;
                        lastFired = int(next);
                        // The next step's wait counts from this step's last event; with no events,
                        // Last() is 0, so it counts from this frame.
                        quietFrom = f.tick + events.Last();
                        ++next;
                    }
                }
            }
        }
        // Pushed on every call, -1 before any step fires, so stepOf holds one entry per frame
        // seen.
        result.stepOf.push_back(lastFired);
    };
    result.run = GameRun_Play(options);
    // Set only when no earlier step stopped the tour.
    if (result.missed.empty() && next < steps.size()) result.missed = steps[next].name + ": never reached";
    return result;
}
