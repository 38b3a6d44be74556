// What a play walk refuses beyond the decrees, found as the file is read.
#include <cctype>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "automation/walkfile.h"
#include "interface/gamekeys.h"

namespace walk {
namespace {

// The developer's keys are chords of Control and Shift (ending a mission won or failed, the tuning
// list, the editor, the network statistics), and the words that switch on cheats are typed with
// Control and Shift held. Of those chords a player only uses the network prompts, the scoreboard
// and storing a unit group (Control, Shift and a digit). The debug text screen's keys are Shift
// and F5 to F9.

enum Modifier { kControl = 1, kShift = 2, kAlt = 4 };

// The keyboard takes a key's name in any case ("leftcontrol", "LEFTCONTROL"), so the rules judge
// every key by one spelling of it: its name in lower case.
std::string KeyOf(const std::string& name) {
    std::string key = name;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

int ModifierOf(const std::string& key) {
    if (key == "leftcontrol" || key == "rightctrl" || key == "control") return kControl;
    if (key == "leftshift" || key == "rightshift" || key == "shift") return kShift;
    if (key == "leftalt" || key == "rightalt" || key == "alt") return kAlt;
    return 0;
}

// What a play walk holds as it plays, step by step: the keys held (keydown until keyup; a key
// pressed with "key" until the next step that takes frames, since presses queued in one frame come
// together) and the games it has surely saved. Blocks are followed as they play, so a block that may
// play no pass, or many, can neither let go of a key nor save a game for the steps after it.
struct PlayState {
    std::map<std::string, bool> down;  // key (KeyOf): held by keydown (true) or only pressed (false)
    std::set<std::string> saved;
    int Modifiers() const {
        int held = 0;
        for (const auto& [key, byKeydown] : down) held |= ModifierOf(key);
        return held;
    }
    bool operator==(const PlayState&) const = default;
};

// What holds after either of two ways through: a key held on either, a game saved on both.
PlayState Either(const PlayState& a, const PlayState& b) {
    PlayState both = a;
    for (const auto& [key, byKeydown] : b.down) both.down[key] = both.down[key] || byKeydown;
    both.saved.clear();
    for (const std::string& file : a.saved)
        if (b.saved.count(file)) both.saved.insert(file);
    return both;
}

bool PlayersChordKey(const std::string& key) {
    static const std::set<std::string> keys = {"f1",   "f2",  "f3",    "one",   "two",  "three", "four",
                                               "five", "six", "seven", "eight", "nine", "zero"};
    return keys.count(key) != 0;
}

bool DebugScreenKey(const std::string& key) {
    return key == "f5" || key == "f6" || key == "f7" || key == "f8" || key == "f9";
}

// Why a play walk refuses the step as the state stands before it, or empty when it takes it (the
// state then moves past the step). Decrees are refused wherever they stand, in Parse.
std::string PlayRefusal(const Step& s, PlayState* state) {
    const Verb& verb = VerbOf(s.op);
    const std::string word = verb.word;
    switch (s.op) {
        case Op::Key:
        case Op::KeyDown: {
            const std::string key = KeyOf(s.name);
            const int mods = state->Modifiers() | ModifierOf(key);
            const bool chord = (mods & (kControl | kShift)) == (kControl | kShift);
            if (chord && !ModifierOf(key) && !PlayersChordKey(key))
                return word + " " + s.name + " with Control and Shift held (a developer key or a typed cheat)";
            if (mods == kShift && DebugScreenKey(key))
                return word + " " + s.name + " with Shift held (the debug text screen)";
            if (s.op == Op::KeyDown) state->down[key] = true;
            else if (!state->down.count(key)) state->down[key] = false;
            return std::string();
        }
        case Op::KeyUp:
            state->down.erase(KeyOf(s.name));
            return std::string();
        case Op::Say:
        case Op::Tell:
            if (const char* typed = GameKey_TypedWordIn(s.name.c_str())) return word + " of the cheat word " + typed;
            return std::string();
        case Op::Save:
            state->saved.insert(s.name);
            return std::string();
        case Op::Load:
            if (!state->saved.count(s.name)) return word + " of " + s.name + ", which the walk did not save before";
            return std::string();
        default:
            // A step that takes frames lets go of the keys only pressed.
            if (verb.frames)
                for (auto it = state->down.begin(); it != state->down.end();)
                    it = it->second ? std::next(it) : state->down.erase(it);
            return std::string();
    }
}

// Follows steps [from, to) in the order they play, a block's body as often as it may play, until
// the first step refused: its refusal, with *line its line, or empty.
std::string PlayRefusalIn(const std::vector<Step>& steps, size_t from, size_t to, PlayState* state, int* line) {
    for (size_t i = from; i < to; ++i) {
        const Step& s = steps[i];
        if (s.op == Op::Repeat || s.op == Op::RepeatUntil) {
            const size_t end = s.jump;
            const PlayState before = *state;
            if (s.op == Op::Repeat && s.count == 1) {
                if (std::string why = PlayRefusalIn(steps, i + 1, end, state, line); !why.empty()) return why;
            } else {
                // A pass starts from what stood before the block or from the end of a pass before;
                // played again until that start no longer grows.
                PlayState start = before, after;
                for (;;) {
                    after = start;
                    if (std::string why = PlayRefusalIn(steps, i + 1, end, &after, line); !why.empty()) return why;
                    PlayState next = Either(before, after);
                    if (next == start) break;
                    start = std::move(next);
                }
                // A repeat of no pass, or one until a condition that may hold at once, may play none.
                *state = s.op == Op::RepeatUntil || s.count == 0 ? Either(before, after) : after;
            }
            i = end;
            continue;
        }
        if (std::string why = PlayRefusal(s, state); !why.empty()) {
            *line = s.line;
            return why;
        }
    }
    return std::string();
}

}  // namespace

std::string PlayWalkRefusal(const std::vector<Step>& steps, int* line) {
    PlayState state;
    return PlayRefusalIn(steps, 0, steps.size(), &state, line);
}

}  // namespace walk
