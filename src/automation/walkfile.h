// The walk file as the reader gives it to the runner: its steps, their conditions, the
// references to objects and points, and the table of verbs. Inside the walk runner only: callers
// use automation/walkthrough.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace walk {

// ---- the file ---------------------------------------------------------------------------------

enum class Op {
    Wait, Until, Step, Skip, Savepoint, Key, KeyDown, KeyUp, Move, Kill, Remove, Select, Deselect,
    Target, Deploy, Info, Board, Order, Build, Scrap, Save, Load, LimitKills, Crash, Lobby, Leave, Say, Tell, Play, Drive, Steer, Aim,
    Click, RightClick, Fight, Repeat, RepeatUntil, End
};

enum class CondKind {
    Time, Voice, Objective, Near, Dead, Alive, CameraOn, CameraOff, Ended, NetState, NetPlayers, Chat, NetOver,
    NetGone, NetSynced, NetCheckpoint, HullBelow, AmmoBelow
};

// An object (label, user, new:CLASS, all:CLASS, nearest:CLASS, player:NAME) or, for points, also
// path:LABEL[:INDEX]. A fight's target, once picked, is held by its handle (Handle, never written).
struct Ref {
    enum Kind { Label, User, Newest, All, Nearest, Path, At, Player, Handle } kind = Label;
    std::string name;
    int index = 0;
    int team = -1;  // new:, all: and nearest: of one team only (-1: any)
    double x = 0.0, z = 0.0;  // at:X,Z
    uint32_t handle = 0;      // Handle
};

struct Cond {
    CondKind kind = CondKind::Time;
    bool negated = false;  // "not COND": holds while COND does not
    double value = 0.0;
    std::string name;
    Ref a, b;
    // "COND or COND ...": the conditions after the first; the whole holds while any one does.
    std::vector<Cond> orElse;
};

struct Step {
    int line = 0;
    Op op = Op::Wait;
    double value = 0.0;  // seconds, milliseconds, the until's max
    std::string name;    // key, class, file, order verb
    int team = 0;
    int count = 0;       // scrap, kill limit, a repeat's passes
    size_t jump = 0;     // a block's other end: the opener's end line, the end's opener
    double distance = 0.0;  // drive: how near is there
    Ref a, b;
    Cond cond;
};

// Seconds a click may take to bring the cursor onto its point.
constexpr double kClickMax = 5.0;

using Words = std::vector<std::string>;

// Every verb of a walk, and what the runner must know of it.
struct Verb {
    const char* word;
    Op op;
    // A player's step, which a play walk holds; any other is a decree there and refused.
    bool player;
    // Changes the world by decree (moves, kills, builds, credits): refused in a player's network
    // game too, unless the network walk runner plays it.
    bool worldDecree;
    // Takes game frames: the walk waits on it until it is done or its most seconds (value) pass.
    bool frames;
    bool (*parse)(const Words& w, Step* s, std::string* why);
};

// The table's row of a step (a "repeat until" is the repeat's row).
const Verb& VerbOf(Op op);

// The walk's text read into its steps; false with the first problem ("line N: ..."). play: as
// a play walk (a walk whose first step is "play" is one anyway).
bool Parse(const std::string& text, std::vector<Step>* steps, std::string* error, bool play = false);

// What a play walk refuses beyond the decrees, its steps followed in the order they play from
// what holds at its start: the refusal, with *line its line, or empty (walkplayrules.cpp).
std::string PlayWalkRefusal(const std::vector<Step>& steps, int* line);

}  // namespace walk
