#include "tools/walkthrough.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "Objkr/entity.h"
#include "Terrain/terrheight.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/unitprocess.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/cmdline.h"
#include "core/factory.h"
#include "core/game.h"
#include "core/fieldarchive.h"
#include "core/helpers.h"
#include "core/registration.h"
#include "core/savegame.h"
#include "core/seams/ai.h"
#include "core/seams/cockpit.h"
#include "core/seams/render.h"
#include "core/seams/shell.h"
#include "fun3d/craft.h"
#include "fun3d/damageinfo.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/hardpoints.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "interface/combathud.h"
#include "interface/commandmenu.h"
#include "interface/hudelement.h"
#include "interface/hudbasic.h"
#include "interface/inputdevices.h"
#include "interface/objectivepanel.h"
#include "missions/scriptevents.h"
#include "missions/scripthelpers.h"
#include "net/netchat.h"
#include "net/netclock.h"
#include "platform/process.h"
#include "net/netglobals.h"
#include "net/netobjects.h"
#include "net/nethandlers.h"
#include "net/netplayers.h"
#include "net/netscore.h"
#include "net/netsession.h"
#include "net/netwire.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/hubmenus.h"
#include "shell/shelldriver.h"
#include "weapons/weapon.h"
#include "tools/headlessplay.h"
#include "tools/lobbywalk.h"

namespace {

// ---- the file ---------------------------------------------------------------------------------

enum class Op {
    Wait, Until, Step, Skip, Savepoint, Key, KeyDown, KeyUp, Move, Kill, Remove, Select, Deselect,
    Target, Deploy, Info, Board, Order, Build, Scrap, Save, Load, LimitKills, Crash, Lobby, Say, Play, Drive, Aim,
    Click, RightClick
};

enum class CondKind {
    Time, Voice, Objective, Near, Dead, Alive, CameraOn, CameraOff, Ended, NetState, NetPlayers, Chat, NetOver,
    NetGone, NetSynced, NetCheckpoint
};

// An object (label, user, new:CLASS, all:CLASS, nearest:CLASS, player:NAME) or, for points, also
// path:LABEL[:INDEX].
struct Ref {
    enum Kind { Label, User, Newest, All, Nearest, Path, At, Player } kind = Label;
    std::string name;
    int index = 0;
    int team = -1;  // new:, all: and nearest: of one team only (-1: any)
    double x = 0.0, z = 0.0;  // at:X,Z
};

struct Cond {
    CondKind kind = CondKind::Time;
    double value = 0.0;
    std::string name;
    Ref a, b;
};

struct Step {
    int line = 0;
    Op op = Op::Wait;
    double value = 0.0;  // seconds, milliseconds, the until's max
    std::string name;    // key, class, file, order verb
    int team = 0;
    int count = 0;
    double distance = 0.0;  // drive: how near is there
    Ref a, b;
    Cond cond;
};

constexpr double kDefaultUntilMax = 600.0;
constexpr double kDefaultDriveDistance = 20.0;
constexpr double kDefaultDriveMax = 300.0;
constexpr double kDefaultAimMax = 30.0;
// What one chat message carries of a typed line.
constexpr size_t kChatSayMax = static_cast<size_t>(kMsgChatMax - 3);
constexpr int kMaxFrameStep = 200;
constexpr double kMaxSeconds = 1e6;  // about 11 days of game time: beyond it a number is a typo
constexpr double kMaxPlace = 1e6;    // metres from the map's origin

bool Number(const std::string& text, double* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool Seconds(const std::string& text, double* out) { return Number(text, out) && *out >= 0.0 && *out <= kMaxSeconds; }

bool Integer(const std::string& text, int lo, int hi, int* out) {
    double v = 0.0;
    if (!Number(text, &v) || v != std::floor(v) || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

bool ParseRef(const std::string& text, bool point, Ref* out, std::string* why) {
    auto after = [&](const char* prefix) { return text.substr(std::strlen(prefix)); };
    if (text == "user") {
        out->kind = Ref::User;
    } else if (text.rfind("new:", 0) == 0 || text.rfind("all:", 0) == 0 || text.rfind("nearest:", 0) == 0) {
        out->kind = text.rfind("nearest:", 0) == 0 ? Ref::Nearest : text[0] == 'n' ? Ref::Newest : Ref::All;
        out->name = out->kind == Ref::Nearest ? after("nearest:") : after("new:");
        // CLASS:TEAM: only that team's.
        const size_t colon = out->name.find(':');
        if (colon != std::string::npos) {
            if (!Integer(out->name.substr(colon + 1), 0, kTeamCount - 1, &out->team)) {
                *why = "a team is 0 to 7: " + text;
                return false;
            }
            out->name.resize(colon);
        }
    } else if (text.rfind("player:", 0) == 0) {
        // The craft (or pilot) of the network player of that name, as this machine has it.
        out->kind = Ref::Player;
        out->name = after("player:");
    } else if (text.rfind("at:", 0) == 0) {
        // A place on the ground by its coordinates (metres, as the map's tables give them).
        if (!point) {
            *why = "a place is no object: " + text;
            return false;
        }
        out->kind = Ref::At;
        const std::string rest = after("at:");
        const size_t comma = rest.find(',');
        if (comma == std::string::npos || !Number(rest.substr(0, comma), &out->x) ||
            !Number(rest.substr(comma + 1), &out->z) || std::fabs(out->x) > kMaxPlace || std::fabs(out->z) > kMaxPlace) {
            *why = "a place is at:X,Z, each within 1000000 metres: " + text;
            return false;
        }
        out->name = rest;
    } else if (text.rfind("path:", 0) == 0) {
        if (!point) {
            *why = "a path is no object: " + text;
            return false;
        }
        out->kind = Ref::Path;
        std::string rest = after("path:");
        const size_t colon = rest.find(':');
        if (colon != std::string::npos) {
            if (!Integer(rest.substr(colon + 1), 0, 1 << 20, &out->index)) {
                *why = "a path point's index is a whole number from 0: " + text;
                return false;
            }
            rest.resize(colon);
        }
        out->name = rest;
    } else {
        out->kind = Ref::Label;
        out->name = text;
    }
    if (out->kind != Ref::User && out->name.empty()) {
        *why = "a name is missing: " + text;
        return false;
    }
    return true;
}

bool KeyName(const std::string& name) {
    if (name == "Pause") return true;
    int scan = 0;
    bool extended = false;
    return Keyboard_KeyOfName(name.c_str(), &scan, &extended);
}

// One line's words into a step; false with the problem.
bool ParseStep(const std::vector<std::string>& w, Step* s, std::string* why) {
    const std::string& op = w[0];
    const size_t n = w.size();
    auto want = [&](size_t count, const char* form) {
        if (n == count) return true;
        *why = std::string("expected \"") + form + "\"";
        return false;
    };
    auto ref = [&](size_t i, bool point, Ref* r) { return ParseRef(w[i], point, r, why); };
    if (op == "wait" || op == "skip") {
        s->op = op == "wait" ? Op::Wait : Op::Skip;
        if (!want(2, op == "wait" ? "wait S" : "skip S")) return false;
        if (!Seconds(w[1], &s->value)) return *why = "not a number of seconds: " + w[1], false;
        return true;
    }
    if (op == "step") {
        s->op = Op::Step;
        if (!want(2, "step MS")) return false;
        int ms = 0;
        if (!Integer(w[1], 1, kMaxFrameStep, &ms)) return *why = "a frame step is 1 to 200 ms: " + w[1], false;
        s->value = ms;
        return true;
    }
    if (op == "savepoint") {
        s->op = Op::Savepoint;
        return want(1, "savepoint");
    }
    if (op == "crash") {
        s->op = Op::Crash;
        return want(1, "crash");
    }
    if (op == "say") {
        // The rest of the line, typed into the chat entry and entered.
        s->op = Op::Say;
        if (n < 2) return *why = "expected \"say TEXT\"", false;
        for (size_t i = 1; i < n; ++i) s->name += (i > 1 ? " " : "") + w[i];
        if (s->name.size() > kChatSayMax) return *why = "a chat line is at most " + std::to_string(kChatSayMax) + " characters", false;
        return true;
    }
    if (op == "key" || op == "keydown" || op == "keyup") {
        s->op = op == "key" ? Op::Key : op == "keydown" ? Op::KeyDown : Op::KeyUp;
        if (!want(2, "key NAME")) return false;
        if (!KeyName(w[1])) return *why = "no keyboard channel is called " + w[1], false;
        s->name = w[1];
        return true;
    }
    if (op == "play") {
        s->op = Op::Play;
        return want(1, "play");
    }
    if (op == "drive" || op == "aim") {
        // drive B [D] [max S] | aim B [max S]
        const bool drive = op == "drive";
        s->op = drive ? Op::Drive : Op::Aim;
        s->value = drive ? kDefaultDriveMax : kDefaultAimMax;
        s->distance = kDefaultDriveDistance;
        const char* form = drive ? "drive B [D] [max S]" : "aim B [max S]";
        size_t end = n;
        if (n >= 4 && w[n - 2] == "max") {
            if (!Seconds(w[n - 1], &s->value)) return *why = "not a number of seconds: " + w[n - 1], false;
            end = n - 2;
        }
        if (end < 2 || end > (drive ? 3u : 2u)) return *why = std::string("expected \"") + form + "\"", false;
        if (end == 3 && (!Number(w[2], &s->distance) || s->distance < 0.0 || s->distance > kMaxPlace))
            return *why = "not a distance: " + w[2], false;
        return ref(1, true, &s->b);
    }
    if (op == "click" || op == "rclick") {
        s->op = op == "click" ? Op::Click : Op::RightClick;
        return want(2, (op + " B").c_str()) && ref(1, true, &s->b);
    }
    if (op == "move") {
        s->op = Op::Move;
        return want(3, "move A B") && ref(1, false, &s->a) && ref(2, true, &s->b);
    }
    static const std::pair<const char*, Op> kOnObject[] = {{"kill", Op::Kill},         {"remove", Op::Remove},
                                                           {"select", Op::Select},     {"deselect", Op::Deselect},
                                                           {"target", Op::Target},     {"deploy", Op::Deploy},
                                                           {"info", Op::Info},         {"board", Op::Board}};
    if (op == "kill" && n == 4 && w[2] == "by") {
        // Destroyed as the named network player's shot would: the kill is that player's.
        s->op = Op::Kill;
        s->name = w[3];
        return ref(1, false, &s->a);
    }
    for (const auto& [word, code] : kOnObject)
        if (op == word) {
            s->op = code;
            return want(2, (op + " A").c_str()) && ref(1, false, &s->a);
        }
    if (op == "order") {
        s->op = Op::Order;
        if (n == 3 && w[2] == "stop") {
            s->name = "stop";
            return ref(1, false, &s->a);
        }
        if (!want(4, "order A goto|attack|follow B | order A stop")) return false;
        if (w[2] != "goto" && w[2] != "attack" && w[2] != "follow")
            return *why = "an order is goto, attack, follow or stop: " + w[2], false;
        s->name = w[2];
        if (!ref(1, false, &s->a) || !ref(3, w[2] == "goto", &s->b)) return false;
        if (s->b.kind == Ref::At) return *why = "a unit goes to a path or an object, not a place: " + w[3], false;
        // A unit sent along a path runs the whole path, as a script's Goto sends it.
        if (s->b.kind == Ref::Path && s->b.index != 0)
            return *why = "a goto runs a whole path, from its first point: path:" + s->b.name, false;
        return true;
    }
    if (op == "build") {
        s->op = Op::Build;
        if (!want(4, "build CLASS TEAM B")) return false;
        s->name = w[1];
        if (!Integer(w[2], 0, kTeamCount - 1, &s->team)) return *why = "a team is 0 to 7: " + w[2], false;
        return ref(3, true, &s->b);
    }
    if (op == "scrap") {
        s->op = Op::Scrap;
        if (!want(3, "scrap TEAM N")) return false;
        if (!Integer(w[1], 0, kTeamCount - 1, &s->team)) return *why = "a team is 0 to 7: " + w[1], false;
        if (!Integer(w[2], 0, 1 << 30, &s->count)) return *why = "scrap is a whole number from 0: " + w[2], false;
        return true;
    }
    if (op == "limit") {
        // The host's kill limit, as the staging room publishes it.
        s->op = Op::LimitKills;
        if (n != 3 || w[1] != "kills") return *why = "expected \"limit kills N\"", false;
        if (!Integer(w[2], 0, 99999, &s->count)) return *why = "a kill limit is 0 to 99999: " + w[2], false;
        return true;
    }
    if (op == "lobby") {
        // The way from the main menu into the game, played on the shell's screens.
        s->op = Op::Lobby;
        for (size_t i = 1; i < n; ++i) s->name += (i > 1 ? " " : "") + w[i];
        LobbyWalkPlan plan;
        return LobbyWalk_Parse(s->name, &plan, why);
    }
    if (op == "save" || op == "load") {
        s->op = op == "save" ? Op::Save : Op::Load;
        if (!want(2, op == "save" ? "save FILE" : "load FILE")) return false;
        if (w[1].find_first_of("/\\:") != std::string::npos || w[1] == "." || w[1] == "..")
            return *why = "a saved game is a plain file name: " + w[1], false;
        s->name = w[1];
        return true;
    }
    if (op == "until") {
        s->op = Op::Until;
        s->value = kDefaultUntilMax;
        size_t end = n;
        if (n >= 4 && w[n - 2] == "max") {
            if (!Seconds(w[n - 1], &s->value)) return *why = "not a number of seconds: " + w[n - 1], false;
            end = n - 2;
        }
        if (end < 2) return *why = "expected \"until COND [max S]\"", false;
        Cond& c = s->cond;
        const std::string& kind = w[1];
        const size_t words = end - 1;  // the condition's words
        auto cwant = [&](size_t count, const char* form) {
            if (words == count) return true;
            *why = std::string("expected \"until ") + form + " [max S]\"";
            return false;
        };
        if (kind == "time") {
            c.kind = CondKind::Time;
            if (!cwant(2, "time T")) return false;
            if (!Seconds(w[2], &c.value)) return *why = "not a number of seconds: " + w[2], false;
            return true;
        }
        if (kind == "voice" || kind == "objective") {
            c.kind = kind == "voice" ? CondKind::Voice : CondKind::Objective;
            if (!cwant(2, kind == "voice" ? "voice NAME" : "objective NAME")) return false;
            c.name = w[2];
            return true;
        }
        if (kind == "near") {
            c.kind = CondKind::Near;
            if (!cwant(4, "near A B D")) return false;
            if (!Number(w[4], &c.value) || c.value < 0.0) return *why = "not a distance: " + w[4], false;
            return ParseRef(w[2], false, &c.a, why) && ParseRef(w[3], true, &c.b, why);
        }
        if (kind == "dead" || kind == "alive") {
            c.kind = kind == "dead" ? CondKind::Dead : CondKind::Alive;
            return cwant(2, kind == "dead" ? "dead A" : "alive A") && ParseRef(w[2], false, &c.a, why);
        }
        if (kind == "camera") {
            if (!cwant(2, "camera on|off")) return false;
            if (w[2] != "on" && w[2] != "off") return *why = "the camera is on or off: " + w[2], false;
            c.kind = w[2] == "on" ? CondKind::CameraOn : CondKind::CameraOff;
            return true;
        }
        if (kind == "ended") {
            c.kind = CondKind::Ended;
            return cwant(1, "ended");
        }
        if (kind == "net") {
            if (words == 2 && w[2] == "over") {
                c.kind = CondKind::NetOver;
                return true;
            }
            if (words == 2 && w[2] == "synced") {
                c.kind = CondKind::NetSynced;
                return true;
            }
            if (words == 2 && w[2] == "checkpoint") {
                c.kind = CondKind::NetCheckpoint;
                return true;
            }
            if (words == 3 && w[2] == "gone") {
                c.kind = CondKind::NetGone;
                c.name = w[3];
                return true;
            }
            if (words != 3 || (w[2] != "state" && w[2] != "players"))
                return *why = "expected \"until net state N [max S]\", \"until net players N [max S]\", "
                              "\"until net over [max S]\", \"until net synced [max S]\", "
                              "\"until net checkpoint [max S]\" or \"until net gone NAME [max S]\"",
                       false;
            c.kind = w[2] == "state" ? CondKind::NetState : CondKind::NetPlayers;
            int v = 0;
            if (!Integer(w[3], 0, 64, &v)) return *why = "not a count: " + w[3], false;
            c.value = v;
            return true;
        }
        if (kind == "chat") {
            // The rest of the line, as one text.
            if (words < 2) return *why = "expected \"until chat TEXT [max S]\"", false;
            c.kind = CondKind::Chat;
            for (size_t i = 2; i < end; ++i) c.name += (i > 2 ? " " : "") + w[i];
            return true;
        }
        *why = "no such condition: " + kind;
        return false;
    }
    *why = "no such step: " + op;
    return false;
}

// What a player can do: watch, wait, save and load, and the keys, mouse and chat. A play walk
// holds nothing else.
bool PlayersStep(Op op) {
    switch (op) {
        case Op::Play: case Op::Wait: case Op::Until: case Op::Step: case Op::Savepoint: case Op::Save:
        case Op::Load: case Op::Key: case Op::KeyDown: case Op::KeyUp: case Op::Say: case Op::Drive:
        case Op::Aim: case Op::Click: case Op::RightClick:
            return true;
        default:
            return false;
    }
}

const char* OpWord(Op op) {
    switch (op) {
        case Op::Move: return "move";
        case Op::Kill: return "kill";
        case Op::Build: return "build";
        case Op::Scrap: return "scrap";
        case Op::Skip: return "skip";
        case Op::Board: return "board";
        case Op::Remove: return "remove";
        case Op::LimitKills: return "limit kills";
        default: return "step";
    }
}

bool Parse(const std::string& text, std::vector<Step>* steps, std::string* error, bool play = false) {
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        Step step;
        step.line = number;
        std::string why;
        if (!ParseStep(w, &step, &why)) {
            if (error) *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        if ((step.op == Op::Lobby || step.op == Op::Play) && !steps->empty()) {
            if (error) *error = "line " + std::to_string(number) + ": a " + w[0] + " step comes before every other";
            return false;
        }
        if (step.op == Op::Play) play = true;
        if (play && !PlayersStep(step.op)) {
            if (error) *error = "play walk refuses " + w[0] + " at line " + std::to_string(number);
            return false;
        }
        steps->push_back(std::move(step));
    }
    return true;
}

// ---- the run ----------------------------------------------------------------------------------

struct Run {
    const WalkOptions* options = nullptr;
    WalkResult* result = nullptr;
    std::vector<Step> steps;
    size_t next = 0;
    bool started = false;
    bool finished = false;
    // A load is on its way: the rest of this frame belongs to the game being left.
    bool leaving = false;
    // The step being waited on (wait, until) and when it started or ends, in game milliseconds.
    bool waiting = false;
    uint64_t waitStartMs = 0;
    int checkpointsAtWait = 0;  // blocks this machine had written as the wait began
    uint64_t waitEndMs = 0;
    // After the last step: the end of the limit.
    bool limitRunning = false;
    uint64_t limitEndMs = 0;
    // What the script has reported.
    std::vector<std::string> voices, objectives;
    bool cameraOn = false;
    bool cameraSeen = false;  // a camera scene has started during the walk
    std::vector<std::string> beforeStart;  // events heard before the first frame
    // "kill user": whatever the user takes next (the pilot it ejects) dies too.
    bool killUser = false;
    // The network session as last logged, and the chat lines shown.
    int netState = -1;
    int netPlayers = 0;
    bool netOver = false;  // the network game is over (logged once)
    // Every player's id by the name it was seen under (a leaver's objects are found by it), the
    // user's place at its spawn point (logged once), and on the host each player's point given.
    std::map<std::string, uint16_t> netIds;
    bool spawnLogged = false;
    std::set<uint16_t> spawnsGiven;
    // The in-game dialog the game's end opens: no game frame reaches the walk while it is up.
    int32_t (*netGameDialog)() = nullptr;
    std::vector<std::string> chat;
    ChatLineHook chatHook = nullptr;
    // A build step of the walk's own is building: its report is no script's doing.
    bool walkBuilds = false;
    int listener = 0;
    void (*failureScreen)() = nullptr;
    void (*successScreen)() = nullptr;
    ExitHook exitHook = nullptr;
    bool (*undrawnLock)() = nullptr;  // the frame lock it stands in front of
    // Played on the running game (Walk_Attach): it draws, shows its result screens and goes on
    // after the walk ends.
    bool live = false;
    bool play = false;  // a play walk: only a player's steps
    void (*inputRead)() = nullptr;  // the frame's own input read, which the walk's step precedes
    // On the running game, savepoints taken as a player takes them: through the escape menu into
    // this slot and back through the load screen (0: not taken). The walk holds while one is
    // under way; the shell's screens are looked at in the shell runner's frames.
    int shellSlot = 0;
    enum class Shelled { None, Escape, Save, Saved, Load, Loading } shelled = Shelled::None;
    int shellDelay = 0;   // shell frames before the screen is looked at again (input on its way)
    int shellFrames = 0;  // frames the savepoint has taken so far
    bool typed = false;   // the description is typed and Ok pressed
    std::string description;
    int savepointLine = 0;
    void (*shellFrame)() = nullptr;  // the shell runner's frame hook before the walk's
    bool shellHooked = false;
    // The keys a drive or aim holds down now (let go as it ends), and how the drive gets on: the
    // nearest it came and when, and until when it jumps and strafes free of what holds it.
    std::set<std::string> held;
    double driveBest = 0.0;
    uint64_t driveBestMs = 0;
    uint64_t unstickEndMs = 0;
    int unstickSide = 1;
    // The last frame's angles to the point (radians) and its time: how fast they change.
    double lastSide = 0.0, lastUp = 0.0;
    uint64_t lastAngleMs = 0;
    // The hand on a sniper's scope: the aim step it holds, the mouse's steady upward push in
    // pixels a frame, and the frames since that push last changed.
    const Step* scopeStep = nullptr;
    int scopeLift = 0;
    int scopeSteady = 0;
    // A click under way: frames left after its press (-1 while the mouse is still on its way).
    int clickFrames = -1;
};
Run g_walk;
bool g_networkDecrees = false;  // Walk_AllowNetworkDecrees

// The steps that change the world by decree rather than by the player's input.
bool IsDecree(Op op) {
    switch (op) {
        case Op::Move: case Op::Kill: case Op::Build: case Op::Scrap: case Op::Skip: case Op::Board:
        case Op::Remove: case Op::LimitKills:
            return true;
        default:
            return false;
    }
}

// Nothing is drawn, but the command menu still takes the player's keys in each frame the game
// would draw it: its input handling runs where its drawing would (selecting rows, building from
// a producer's list), without the painting.
bool LockFrameUndrawn() {
    const bool locked = g_walk.undrawnLock ? g_walk.undrawnLock() : false;
    CockpitSeam& cockpit = Seam_Cockpit();
    CommandMenu& menu = CommandMenu_Instance();
    if (!locked && cockpit.hudIsOn() && HudElement_CountInDraw(&menu, cockpit.cameraViewState()) > 0) menu.Step();
    // Information mode names what the camera looks at as the panel is drawn: a player's walk
    // inspects by looking. (A decreed "info" stays as the step set it.)
    ObjectivePanel& panel = ObjectivePanel_Instance();
    if (!locked && g_walk.play && cockpit.hudIsOn() && HudElement_CountInDraw(&panel, cockpit.cameraViewState()) > 0)
        panel.UpdateInfo();
    return locked;
}

uint64_t NowMs() { return Clock_GetTimeMs(); }
uint64_t Ms(double seconds) { return static_cast<uint64_t>(std::llround(seconds * 1000.0)); }

std::string TimeText(float t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(t));
    return text;
}

void Log(const std::string& line) {
    g_walk.result->log.push_back(line);
    if (g_walk.options->out) {
        std::fprintf(g_walk.options->out, "%s\n", line.c_str());
        std::fflush(g_walk.options->out);
    }
}

// The result, the log's last line: nothing is logged after it.
void Finish(const std::string& line, WalkStatus status) {
    if (g_walk.finished) return;
    g_walk.finished = true;
    g_walk.result->status = status;
    Log(line);
}

void Stop() {
    if (g_walk.live) return;  // the player carries on from where the walk ended
    if (Game_GetState() == kStateRun) Game_SetState(kStateQuit);
}

void Stuck(const Step& step, const std::string& why) {
    g_walk.result->error = "line " + std::to_string(step.line) + ": " + why;
    if (g_walk.options->out) std::fprintf(stderr, "walk: %s\n", g_walk.result->error.c_str());
    Finish("stuck " + std::to_string(step.line) + " " + std::to_string(g_walk.result->frames), WalkStatus::Stuck);
    Stop();
}

void EndScreen(bool won) {
    if (g_walk.finished) return;
    const std::string name = Mission_DebriefName();
    Finish(std::string(won ? "won " : "lost ") + name + " " + TimeText(Clock_GetTime()) + " " +
               std::to_string(g_walk.result->frames),
           WalkStatus::Ran);
}
void FailureScreen() {
    EndScreen(false);
    if (g_walk.live && g_walk.failureScreen) g_walk.failureScreen();
}
void SuccessScreen() {
    EndScreen(true);
    if (g_walk.live && g_walk.successScreen) g_walk.successScreen();
}

void ExitLine(int code) {
    Finish("exit " + std::to_string(code) + " " + TimeText(Clock_GetTime()) + " " + std::to_string(g_walk.result->frames),
           WalkStatus::Ran);
}

void OnExit(int code) {
    if (g_walk.result) ExitLine(code);
    if (g_walk.exitHook) g_walk.exitHook(code);
}

void Heard(const ScriptEvent& event) {
    if (g_walk.finished || g_walk.leaving) return;
    if (event.kind == ScriptEventKind::Build && g_walk.walkBuilds) return;
    if (event.kind == ScriptEventKind::Voice) g_walk.voices.push_back(event.name);
    if (event.kind == ScriptEventKind::Objective) g_walk.objectives.push_back(event.name);
    if (event.kind == ScriptEventKind::Camera) {
        g_walk.cameraOn = event.on;
        g_walk.cameraSeen = g_walk.cameraSeen || event.on;
    }
    // The frame now playing was counted as it started. What the map's load did comes after the
    // mission's line, as frame 0.
    const std::string line =
        std::to_string(g_walk.result->frames) + " " + TimeText(Clock_GetTime()) + " " + ScriptEvent_Text(event);
    if (g_walk.started) {
        Log(line);
    } else {
        g_walk.beforeStart.push_back(line);
    }
}

// A reported name matches the walk's with or without its extension, in any case.
bool Reported(const std::vector<std::string>& names, const std::string& wanted) {
    for (const std::string& name : names) {
        if (Text_CompareNoCase(name.c_str(), wanted.c_str()) == 0) return true;
        const std::string stem = name.substr(0, name.rfind('.'));
        if (Text_CompareNoCase(stem.c_str(), wanted.c_str()) == 0) return true;
    }
    return false;
}

bool Live(const GameObject* object) {
    return object && object->entity && !(object->entity->flags & kEntityDead) && object->GetObjHandle() != 0;
}

bool IsClass(const GameObject* object, const std::string& name) {
    if (!object->objClass) return false;
    char cls[kClassNameSize + 1] = {};
    object->objClass->GetDefName(cls);
    return Text_CompareNoCase(cls, name.c_str()) == 0;
}

bool OnTeam(GameObject* object, int team) { return team < 0 || object->GetTeam() == team; }

std::vector<GameObject*> Objects(const Ref& ref) {
    std::vector<GameObject*> found;
    if (ref.kind == Ref::User) {
        if (GameObject* user = GameObject_GetUser(); Live(user)) found.push_back(user);
        return found;
    }
    if (ref.kind == Ref::Player) {
        const uint16_t id = Net_GetSession() ? Net_GetPlayerIdByName(ref.name.c_str()) : 0;
        if (id == 0) return found;
        if (GameObject* craft = static_cast<GameObject*>(NetObject_FindPlayerCraft(id)); Live(craft))
            found.push_back(craft);
        return found;
    }
    GameObject* newest = nullptr;
    // The nearest to the user's craft along the ground (none while the user has no craft).
    GameObject* const user = ref.kind == Ref::Nearest ? GameObject_GetUser() : nullptr;
    if (ref.kind == Ref::Nearest && !Live(user)) return found;
    const Vector from = user ? user->GetPosition() : Vector{};
    double nearestSq = 0.0;
    for (GameObject* object : GameObject_List()) {
        if (!Live(object)) continue;
        switch (ref.kind) {
            case Ref::Label:
                if (object->label && Text_CompareNoCase(object->label, ref.name.c_str()) == 0) found.push_back(object);
                break;
            case Ref::All:
                if (IsClass(object, ref.name) && OnTeam(object, ref.team)) found.push_back(object);
                break;
            case Ref::Nearest:
                if (object != user && IsClass(object, ref.name) && OnTeam(object, ref.team)) {
                    const Vector at = object->GetPosition();
                    const double dx = at.x - from.x, dz = at.z - from.z, sq = dx * dx + dz * dz;
                    if (!newest || sq < nearestSq) newest = object, nearestSq = sq;
                }
                break;
            case Ref::Newest:
                // The serial grows with every object made: the highest is the newest.
                if (IsClass(object, ref.name) && OnTeam(object, ref.team) &&
                    (!newest || (object->GetObjHandle() & kHandleSerialMask) > (newest->GetObjHandle() & kHandleSerialMask)))
                    newest = object;
                break;
            default:
                break;
        }
    }
    if (newest) found.push_back(newest);
    if (ref.kind == Ref::Label && found.size() > 1) found.resize(1);
    return found;
}

std::string RefText(const Ref& ref) {
    switch (ref.kind) {
        case Ref::User: return "user";
        case Ref::Newest: return "new:" + ref.name + (ref.team >= 0 ? ":" + std::to_string(ref.team) : "");
        case Ref::All: return "all:" + ref.name + (ref.team >= 0 ? ":" + std::to_string(ref.team) : "");
        case Ref::Nearest: return "nearest:" + ref.name + (ref.team >= 0 ? ":" + std::to_string(ref.team) : "");
        case Ref::Path: return "path:" + ref.name + ":" + std::to_string(ref.index);
        case Ref::At: return "at:" + ref.name;
        case Ref::Player: return "player:" + ref.name;
        default: return ref.name;
    }
}

// A point on the ground plane (y the terrain's height); false when it names nothing there.
bool Point(const Ref& ref, DVector* out) {
    if (ref.kind == Ref::At) {
        *out = DVector{ref.x, Terrain_GetHeight(ref.x, ref.z), ref.z};
        return true;
    }
    if (ref.kind == Ref::Path) {
        const AiPath* path = AiPath_Find(ref.name.c_str());
        if (!path || ref.index >= path->PointCount()) return false;
        const Vector2D p = path->points[static_cast<size_t>(ref.index)];
        *out = DVector{p.x, Terrain_GetHeight(p.x, p.z), p.z};
        return true;
    }
    const std::vector<GameObject*> objects = Objects(ref);
    if (objects.empty()) return false;
    *out = objects.front()->entity->local.posit;
    return true;
}

bool Holds(const Cond& c) {
    switch (c.kind) {
        case CondKind::Time: return NowMs() >= Ms(c.value);
        case CondKind::Voice: return Reported(g_walk.voices, c.name);
        case CondKind::Objective: return Reported(g_walk.objectives, c.name);
        case CondKind::Near: {
            DVector b{};
            if (!Point(c.b, &b)) return false;
            for (GameObject* a : Objects(c.a)) {
                const DVector p = a->entity->local.posit;
                if (std::hypot(p.x - b.x, p.z - b.z) <= c.value) return true;
            }
            return false;
        }
        case CondKind::Dead: return Objects(c.a).empty();
        case CondKind::Alive: return !Objects(c.a).empty();
        case CondKind::CameraOn: return g_walk.cameraOn;
        // Over once a scene has run and ended: before any scene there is none to wait out.
        case CondKind::CameraOff: return g_walk.cameraSeen && !g_walk.cameraOn;
        case CondKind::Ended: {
            const AiMission* mission = AiMission::GetCurrent();
            return mission && mission->done;
        }
        case CondKind::NetState: return Net_GetSession() && Net_GetSessionState() == static_cast<int>(c.value);
        case CondKind::NetPlayers: return Net_GetSession() && Net_PlayerCount() == static_cast<int>(c.value);
        case CondKind::NetOver: return Net_Globals().gameOver != 0;
        case CondKind::NetSynced: return Net_GetSession() && Net_ClockSynchronised();
        // A block written since the wait began: waits in a row see successive blocks, so steps
        // between them (a move) show in the blocks after.
        case CondKind::NetCheckpoint:
            return Net_GetSession() && NetObject_CheckpointWritten() && NetObject_CheckpointBlocks() > g_walk.checkpointsAtWait;
        case CondKind::NetGone: {
            // The player seen under the name has no record here and none of its objects lives on.
            const auto seen = g_walk.netIds.find(c.name);
            if (seen == g_walk.netIds.end() || Net_FindPlayer(seen->second)) return false;
            for (GameObject* object : GameObject_List())
                if (Live(object) && object->IsRemote() && object->GetPlayerId() == seen->second) return false;
            return true;
        }
        case CondKind::Chat:
            for (const std::string& line : g_walk.chat)
                if (line.find(c.name) != std::string::npos) return true;
            return false;
    }
    return false;
}

// The session's state and player count, logged as they change; a chat line as it is shown.
void WatchSession() {
    const int state = Net_GetSession() ? Net_GetSessionState() : -1;
    const int players = Net_GetSession() ? Net_PlayerCount() : 0;
    const std::string at = std::to_string(g_walk.result->frames) + " " + TimeText(Clock_GetTime());
    if (state != g_walk.netState) {
        g_walk.netState = state;
        if (state >= 0) Log(at + " net state " + std::to_string(state));
    }
    if (players != g_walk.netPlayers) {
        g_walk.netPlayers = players;
        Log(at + " net players " + std::to_string(players));
    }
    if (Net_GetSession()) {
        const char* name = nullptr;
        for (uint16_t id = Net_FirstPlayer(&name, nullptr, nullptr, nullptr); id != kNetNoPlayer;
             id = Net_NextPlayer(&name, nullptr, nullptr, nullptr))
            if (name && *name) g_walk.netIds[name] = id;
        auto place = [](const Vector& p) {
            char text[48];
            std::snprintf(text, sizeof text, "%.0f %.0f", static_cast<double>(p.x), static_cast<double>(p.z));
            return std::string(text);
        };
        // The user's craft stands on the spawn point this machine was given (by the host's
        // hand-out, or the host's own choice).
        const NetSpawnState& spawn = Net_SpawnState();
        const GameObject* user = GameObject_GetUser();
        if (!g_walk.spawnLogged && spawn.known && Live(user)) {
            const DVector p = user->entity->local.posit;
            if (std::hypot(p.x - spawn.position.x, p.z - spawn.position.z) <= 1.0) {
                g_walk.spawnLogged = true;
                Log(at + " net spawn " + place(spawn.position));
            }
        }
        // The host: each player's point as it is handed out.
        if (Net_IsHost())
            for (uint16_t id = Net_FirstPlayer(&name, nullptr, nullptr, nullptr); id != kNetNoPlayer;
                 id = Net_NextPlayer(&name, nullptr, nullptr, nullptr)) {
                const NetPlayer* p = Net_FindPlayer(id);
                if (!p || !p->spawnPoint || g_walk.spawnsGiven.count(id)) continue;
                g_walk.spawnsGiven.insert(id);
                Log(at + " net spawn of " + (name ? name : "") + " " + place(p->spawnPoint->GetPosition()));
            }
    }
    if (Net_Globals().gameOver && !g_walk.netOver) {
        g_walk.netOver = true;
        Log(at + " net over");
        // The final board as this machine has it: rank, name, kills, deaths.
        std::vector<ScoreRow> rows = Scoreboard_CollectRows();
        Scoreboard_Sort(rows);
        for (size_t i = 0; i < rows.size(); ++i)
            Log(at + " net score " + std::to_string(i + 1) + " " + rows[i].name + " " + std::to_string(rows[i].kills) +
                " " + std::to_string(rows[i].deaths));
    }
}

void HeardChat(const char* text) {
    if (!g_walk.result || g_walk.finished) return;
    g_walk.chat.emplace_back(text);
    const std::string line =
        std::to_string(g_walk.result->frames) + " " + TimeText(Clock_GetTime()) + " chat " + text;
    if (g_walk.started) {
        Log(line);
    } else {
        g_walk.beforeStart.push_back(line);
    }
}

void Kill(GameObject* object, uint16_t killer = kNoPlayer) {
    if (!Live(object)) return;
    DamageInfo hit{};
    hit.playerId = killer;
    hit.amount = 1e7f;
    object->TakeDamage(&hit, nullptr);
}

void PutOnGround(GameObject* object, const DVector& at) {
    Matrix m = object->entity->local;
    m.posit = DVector{at.x, Terrain_GetHeight(at.x, at.z), at.z};
    object->SetMatrix(m);
    object->SetVelocity(Vector{0.0f, 0.0f, 0.0f});
}

// The saved game's path, relative to the profile directory.
std::string SavePath(const std::string& file) { return "save\\" + file; }

bool SaveGame(const std::string& file) {
    Plat_CreateDirectories(Plat_ProfilePath("save"));
    SaveGame_SetMissionFile(false);
    Field_SetBinary(CmdLine_Globals().binarySave);
    const bool ok = SaveGame_Write(SavePath(file).c_str(), 0);
    Field_SetBinary(false);
    return ok;
}

// As the game's load dialog: the outer loop tears this mission down and loads the file.
void LoadGame(const std::string& file) {
    CmdLine_Globals().loadPath = SavePath(file);
    CmdLine_Globals().loadRequested = false;
    App_Globals().loadRequestAside = true;
    Game_SetState(kStateLoadPath);
    g_walk.leaving = true;
}

const char* kSavepointFile = "walk-savepoint.sav";

// ---- savepoints through the shell -------------------------------------------------------------
// On the running game a savepoint can go the player's way: Escape, SAVE GAME into the walk's
// slot, BACK, LOAD GAME, the slot on the load screen. The walk holds its steps meanwhile and
// goes on in the first frame of the loaded game. Each screen is looked at in the shell runner's
// frames and answered with mouse and keys through the event script, as a player's input comes.

// Mission frames the Escape key may take to open the menu, and shell frames the whole round
// may take, before the walk counts as stuck on its savepoint.
constexpr int kEscapeFramesMax = 30;
constexpr int kShellFramesMax = 600;
// Shell frames after a click before the screen is looked at again: the click's three events
// have played and the screen it opens has come.
constexpr int kClickSettles = 6;
// The slot buttons' column on the save and load screens: slot i's top is at 80 + 30 (i - 1).
constexpr int kSlotLeft = 60, kSlotTop = 80, kSlotPitch = 30;

void ShellFrame();

void StuckOnSavepoint(const std::string& why) {
    Step at;
    at.line = g_walk.savepointLine;
    g_walk.shelled = Run::Shelled::None;
    Stuck(at, why);
}

void Unhook() {
    if (!g_walk.shellHooked) return;
    ShellDriverServices& services = ShellDriver_Services();
    if (services.frame == ShellFrame) services.frame = g_walk.shellFrame;
    g_walk.shellHooked = false;
}

// The slot's description differs from the one it holds, so a save that did not happen shows.
std::string FreshDescription(int slot) {
    char held[kSaveDescriptionSize] = {};
    SaveSlot_ReadDescription(slot, held);
    return std::string(held) == "walka" ? "walkb" : "walka";
}

void BeginShellSavepoint(const Step& s) {
    g_walk.savepointLine = s.line;
    g_walk.shelled = Run::Shelled::Escape;
    g_walk.shellDelay = 0;
    g_walk.shellFrames = 0;
    g_walk.typed = false;
    g_walk.description = FreshDescription(g_walk.shellSlot);
    if (!g_walk.shellHooked) {
        ShellDriverServices& services = ShellDriver_Services();
        g_walk.shellFrame = services.frame;
        services.frame = ShellFrame;
        g_walk.shellHooked = true;
    }
    HeadlessPlay_Queue("1 keydown Esc\n2 keyup Esc\n");
}

void Click(const PlatRect& r) {
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    HeadlessPlay_Queue("1 mouseto " + std::to_string(x) + " " + std::to_string(y) +
                       "\n2 mousedown left\n3 mouseup left\n");
    g_walk.shellDelay = kClickSettles;
}

const ShellButton* Button(const ShellScreen& screen, const std::function<bool(const ShellScreen::Button&)>& which) {
    for (const ShellScreen::Button& b : screen.buttons)
        if (b.widget && b.widget->visible && which(b)) return b.widget.get();
    return nullptr;
}
const ShellButton* KeyedButton(const ShellScreen& screen, const char* key) {
    return Button(screen, [key](const ShellScreen::Button& b) { return b.key == key; });
}
const ShellButton* SlotButton(const ShellScreen& screen, int slot) {
    return Button(screen, [slot](const ShellScreen::Button& b) {
        return b.widget->rect.left == kSlotLeft && b.widget->rect.top == kSlotTop + kSlotPitch * (slot - 1);
    });
}

// The save screen: the slot, the description typed and Enter; Enter again while Ok still shows
// (the question whether to overwrite the slot's old game); once Ok has gone the save is read
// back from the slot and BACK returns to the escape menu.
void OnSaveScreen(const ShellScreen& screen) {
    if (!g_walk.typed) {
        const ShellButton* slot = SlotButton(screen, g_walk.shellSlot);
        if (!slot) return StuckOnSavepoint("the save screen shows no slot " + std::to_string(g_walk.shellSlot));
        Click(slot->rect);
        // The edit box comes with the slot's old description: it is rubbed out first.
        char held[kSaveDescriptionSize] = {};
        SaveSlot_ReadDescription(g_walk.shellSlot, held);
        std::string keys;
        int at = 5;
        for (char c : std::string(std::strlen(held), '\b') + g_walk.description + "\r") {
            const std::string name = c == '\r'   ? std::string("Enter")
                                     : c == '\b' ? std::string("Backspace")
                                                 : std::string(1, char(std::toupper(c)));
            // A key a frame, pressed and let go in it.
            keys += std::to_string(at) + " keydown " + name + "\n" + std::to_string(at) + " keyup " + name + "\n";
            ++at;
        }
        HeadlessPlay_Queue(keys);
        g_walk.shellDelay = at + 3;
        g_walk.typed = true;
        return;
    }
    const std::string ok = ShellScreen::TextIn("multi_popup", "ok_button", "Ok");
    if (Button(screen, [&](const ShellScreen::Button& b) { return ok == b.widget->caption; })) {
        HeadlessPlay_Queue("1 keydown Enter\n2 keyup Enter\n");
        g_walk.shellDelay = kClickSettles;
        return;
    }
    char saved[kSaveDescriptionSize] = {};
    if (!SaveSlot_ReadDescription(g_walk.shellSlot, saved) || g_walk.description != saved)
        return StuckOnSavepoint("the savepoint could not be saved into slot " + std::to_string(g_walk.shellSlot));
    const ShellButton* back = KeyedButton(screen, "back");
    if (!back) return StuckOnSavepoint("the save screen shows no BACK");
    Click(back->rect);
    g_walk.shelled = Run::Shelled::Saved;
}

// Each frame of the shell's screen runner while a savepoint is under way.
void ShellFrame() {
    if (g_walk.shellFrame) g_walk.shellFrame();
    if (g_walk.shelled == Run::Shelled::None || g_walk.shelled == Run::Shelled::Loading || g_walk.finished) return;
    if (++g_walk.shellFrames > kShellFramesMax)
        return StuckOnSavepoint("the savepoint did not get through the escape menu and the load screen");
    if (g_walk.shellDelay > 0) {
        --g_walk.shellDelay;
        return;
    }
    const int count = Shell_RunningCount();
    if (count <= 0) return;
    const ShellRunning top = Shell_Running(count - 1);
    const ShellScreen* screen = Shell_ScreenOf(top.dialog);
    if (!screen) return;
    const auto press = [&](const char* key, Run::Shelled then) {
        const ShellButton* button = KeyedButton(*screen, key);
        if (!button) return StuckOnSavepoint(std::string("the escape menu shows no ") + key);
        Click(button->rect);
        g_walk.shelled = then;
    };
    switch (g_walk.shelled) {
        case Run::Shelled::Escape:
            if (top.screen == kScreenEscape) press("save_game", Run::Shelled::Save);
            break;
        case Run::Shelled::Save:
            if (top.templateId == kTemplateSaveLoad && top.screen != kScreenLoadGame) OnSaveScreen(*screen);
            break;
        case Run::Shelled::Saved:
            if (top.screen == kScreenEscape) press("load_game", Run::Shelled::Load);
            break;
        case Run::Shelled::Load:
            if (top.screen == kScreenLoadGame) {
                const ShellButton* slot = SlotButton(*screen, g_walk.shellSlot);
                if (!slot) return StuckOnSavepoint("the load screen shows no slot " + std::to_string(g_walk.shellSlot));
                Click(slot->rect);
                g_walk.shelled = Run::Shelled::Loading;
                // What the rest of the left game's frame does belongs to it.
                g_walk.leaving = true;
            }
            break;
        default:
            break;
    }
}

// A mission frame while a savepoint is under way: the loaded game's first frame ends it; until
// the escape menu opens the old game plays on.
void MissionFrameDuringSavepoint() {
    switch (g_walk.shelled) {
        case Run::Shelled::None:
            return;
        case Run::Shelled::Loading:
            g_walk.shelled = Run::Shelled::None;
            Unhook();
            return;
        case Run::Shelled::Escape:
            if (++g_walk.shellFrames > kEscapeFramesMax) StuckOnSavepoint("Escape did not open the escape menu");
            return;
        default:
            StuckOnSavepoint("the game went on before the savepoint was loaded");
            return;
    }
}

// ---- a player's hands ---------------------------------------------------------------------------
// drive, aim and click act as hands on the keys and the mouse: each frame they press, let go and
// move through the event script, which plays into the window as a device's messages do; the
// devices, the input map and the craft's own controls take it from there, a frame later.

// Mouse pixels a frame that turn the craft as far as it turns (the cursor's distance from the
// centre, per second, times the sensitivity factor 100, is a full axis of 65536).
int FullTurnPixels() { return std::max(1, static_cast<int>(std::lround(65536.0 * HeadlessPlay_FrameMs() / 1000.0 / 100.0))); }

void Hold(const std::string& key, bool down) {
    if (down == (g_walk.held.count(key) > 0)) return;
    if (down) g_walk.held.insert(key);
    else g_walk.held.erase(key);
    HeadlessPlay_Queue(std::string("1 ") + (down ? "keydown " : "keyup ") + key + "\n");
}

void LetGo() {
    const std::set<std::string> held = g_walk.held;
    for (const std::string& key : held) Hold(key, false);
}

// The mouse moved by a share (-1 to 1) of a full turn sideways and up: to the right turns right,
// and, as the default controls have it, pushed forward (up the screen) lifts the sight.
void MoveMouse(double turn, double lift) {
    const int full = FullTurnPixels();
    const int dx = static_cast<int>(std::lround(std::clamp(turn, -1.0, 1.0) * full));
    const int dy = static_cast<int>(std::lround(-std::clamp(lift, -1.0, 1.0) * full));
    if (dx != 0 || dy != 0) HeadlessPlay_Queue("1 mousemove " + std::to_string(dx) + " " + std::to_string(dy) + "\n");
}

// The angle (radians) from the frame's front to the point sideways (positive: to the right) and
// up (positive: above), and the point's distance along the ground.
void Bearing(const Matrix& frame, const DVector& at, double* side, double* up, double* ground) {
    const double dx = at.x - frame.posit.x, dy = at.y - frame.posit.y, dz = at.z - frame.posit.z;
    const double x = dx * frame.right.x + dy * frame.right.y + dz * frame.right.z;
    const double y = dx * frame.up.x + dy * frame.up.y + dz * frame.up.z;
    const double z = dx * frame.front.x + dy * frame.front.y + dz * frame.front.z;
    *side = std::atan2(x, z);
    *up = std::atan2(y, std::hypot(x, z));
    *ground = std::hypot(dx, dz);
}

bool IsObjectRef(const Ref& ref) { return ref.kind != Ref::Path && ref.kind != Ref::At; }

// The angles as they will be after `ahead` seconds at the rate they change now: a hand that eases
// off before the point is under it rather than swinging past.
void Lead(double* side, double* up, double ahead) {
    const uint64_t now = NowMs();
    const double s = *side, u = *up;
    if (g_walk.lastAngleMs != 0 && now > g_walk.lastAngleMs) {
        const double dt = static_cast<double>(now - g_walk.lastAngleMs) / 1000.0;
        // Across the back the angle jumps by a whole turn: no rate from that.
        if (std::fabs(s - g_walk.lastSide) < 1.0) *side = s + ahead * (s - g_walk.lastSide) / dt;
        *up = u + ahead * (u - g_walk.lastUp) / dt;
    }
    g_walk.lastSide = s;
    g_walk.lastUp = u;
    g_walk.lastAngleMs = now;
}

// One frame of a drive: true once the user's craft is within the distance of the point.
bool DriveFrame(const Step& s, std::string* why) {
    GameObject* user = GameObject_GetUser();
    DVector at{};
    if (!Live(user)) return *why = "the user has nothing to drive", false;
    // As with aim: an object already gone leaves nothing to drive to, and the player goes on.
    if (IsObjectRef(s.b) && Objects(s.b).empty()) return true;
    if (!Point(s.b, &at)) return *why = "no point " + RefText(s.b), false;
    Matrix level{};
    AimSight_LevelFrame(user->entity->local, &level);
    double side = 0.0, up = 0.0, ground = 0.0;
    Bearing(level, at, &side, &up, &ground);
    if (ground <= s.distance) return true;
    const uint64_t now = NowMs();
    if (g_walk.driveBestMs == 0 || ground < g_walk.driveBest - 4.0) {
        g_walk.driveBest = ground;
        g_walk.driveBestMs = now;
    }
    // Not 4 m nearer in three seconds: held by something. A second and a half of backing off
    // with a jump and a sidestep, the other side next time.
    if (now >= g_walk.unstickEndMs && now - g_walk.driveBestMs > 3000) {
        g_walk.unstickEndMs = now + 1500;
        g_walk.unstickSide = -g_walk.unstickSide;
        g_walk.driveBestMs = now;
    }
    const bool unsticking = now < g_walk.unstickEndMs;
    const double bend = std::fabs(side);
    // Full turn at 20 degrees off; forward while roughly facing it, the turbo on a long straight.
    double turn = side, lift = up;
    Lead(&turn, &lift, 0.4);
    MoveMouse(turn / 0.35, 0.0);
    Hold("Q", bend < 0.8 && !unsticking);
    Hold("S", unsticking);
    Hold("W", !unsticking && bend < 0.15 && ground > 150.0);
    Hold("E", unsticking);
    Hold("A", unsticking && g_walk.unstickSide < 0);
    Hold("D", unsticking && g_walk.unstickSide > 0);
    return false;
}

// The selected sniper weapon of the user's pilot on foot, whose scope the player looks through,
// or none.
Weapon* ScopeWeapon(GameObject* user) {
    if (!user->objClass || user->objClass->category != kCategoryPerson || !user->hardpoints) return nullptr;
    const HardpointList& list = *user->hardpoints;
    for (int i = 0; i < kHardpointCount; ++i) {
        Weapon* weapon = list.weapons[i];
        if ((list.selected >> i & 1u) && weapon && weapon->weaponClass &&
            weapon->weaponClass->signature == Signature("SNIP"))
            return weapon;
    }
    return nullptr;
}

// One frame of an aim through the sniper scope: the view along the rifle's muzzle, its sight
// laid on the mark the cockpit shows where the rifle must point at the object (a craft's pilot),
// to within a fifth of a metre at the object's distance; there the hand squeezes the trigger.
// Sideways the mouse turns the pilot, at least a pixel while the sight is off. The mouse's
// forward push lifts the rifle only while the mouse moves, so the hand keeps it moving up at a
// steady few pixels a frame, one more or one less each 0.8 s while the sight stays
// below or above the mark, and squeezes while it moves: the shot leaves with the sight where it
// rests. A mark that no whole number of pixels reaches is missed: the player kneels elsewhere.
bool ScopeAimFrame(const Step& s, Weapon* rifle, GameObject* object) {
    if (g_walk.scopeStep != &s) {
        g_walk.scopeStep = &s;
        g_walk.scopeLift = g_walk.scopeSteady = 0;
    }
    Vector mark{};
    rifle->GetAimPoint(&mark, object);
    // The muzzle as the round leaves it: the gun's placement, turned by the aim, on its mount.
    Matrix muzzle;
    Matrix_Multiply(muzzle, rifle->entity->local, rifle->mountMatrix);
    double side = 0.0, up = 0.0, ground = 0.0;
    Bearing(muzzle, DVector{mark.x, mark.y, mark.z}, &side, &up, &ground);
    const double within = std::min(0.015, 0.2 / std::max(ground, 1.0));
    double turn = side, lift = up;
    Lead(&turn, &lift, 0.5);
    const int full = FullTurnPixels();
    double px = std::clamp(turn / 0.17, -1.0, 1.0) * full;
    if (std::fabs(side) <= within) px = 0.0;
    else if (std::fabs(px) < 1.0) px = side > 0.0 ? 1.0 : -1.0;
    ++g_walk.scopeSteady;
    const bool on = std::fabs(side) <= within && std::fabs(up) <= within;
    if (!on && std::fabs(up) > within && g_walk.scopeSteady >= 24) {
        g_walk.scopeLift += up > 0.0 ? 1 : -1;
        g_walk.scopeSteady = 0;
    }
    MoveMouse(px / full, static_cast<double>(g_walk.scopeLift) / full);
    if (!on || g_walk.scopeSteady < 24) return false;
    // The trigger squeezed while the hand goes on moving for a few frames: the rifle fires with
    // the sight where it rests.
    const std::string move = " mousemove 0 " + std::to_string(-g_walk.scopeLift) + "\n";
    HeadlessPlay_Queue("1 keydown Insert\n2 keyup Insert\n2" + move + "3" + move + "4" + move);
    return true;
}

// One frame of an aim: true once the point (or the object) lies under the reticle.
bool AimFrame(const Step& s, std::string* why) {
    GameObject* user = GameObject_GetUser();
    DVector at{};
    if (!Live(user)) return *why = "the user has nothing to aim with", false;
    // An object already gone leaves nothing to aim at: the player goes on to the next thing.
    if (IsObjectRef(s.b) && Objects(s.b).empty()) return true;
    if (!Point(s.b, &at)) return *why = "no point " + RefText(s.b), false;
    if (Weapon* rifle = ScopeWeapon(user); rifle && IsObjectRef(s.b)) return ScopeAimFrame(s, rifle, Objects(s.b).front());
    const AimSight& sight = AimSight_Instance();
    double side = 0.0, up = 0.0, ground = 0.0;
    Bearing(sight.aim, at, &side, &up, &ground);
    const double off = std::hypot(side, up);
    double within = 0.015;  // about a degree
    if (IsObjectRef(s.b)) {
        const std::vector<GameObject*> objects = Objects(s.b);
        if (!objects.empty() && sight.aimObject == objects.front()) return true;
        if (!objects.empty()) within = std::max(within, std::atan2(0.5 * objects.front()->radius, std::max(ground, 1.0)));
    }
    if (off <= within) return true;
    // Full at ten degrees off, by where the point will be half a second on: it settles rather
    // than swings.
    double turn = side, lift = up;
    Lead(&turn, &lift, 0.5);
    MoveMouse(turn / 0.17, lift / 0.17);
    return false;
}

// Seconds a click may take to bring the cursor onto its point.
constexpr double kClickMax = 3.0;
// The cursor's pixels from the point at which the button goes down.
constexpr int kClickNear = 2;
// Cursor pixels a mouse pixel moves the command view's cursor by, at first: the mouse reads
// motion, not places, and its sensitivity scales it; each frame corrects by what is left.
constexpr double kCursorGain = 0.5;

// One frame of a click where the point is drawn in the command view, as a hand on the mouse
// makes it: the mouse moves the cursor toward the point until it is on it, then the button goes
// down and up there. True once the click is over, or at once when the point is not on the screen
// (nothing is clicked).
bool ClickFrame(const Step& s) {
    if (g_walk.clickFrames >= 0) return g_walk.clickFrames-- == 0;
    DVector at{};
    if (!Point(s.b, &at)) return true;
    const RenderView* view = CombatHud_Services().view ? CombatHud_Services().view() : nullptr;
    const GraphicBuffer* buffer = Hud_Context().buffer;
    if (!view || !buffer) return true;
    const int width = buffer->clipRight - buffer->clipLeft + 1, height = buffer->clipBottom - buffer->clipTop + 1;
    float scale = 0.0f;
    const HudScreenPoint p = Hud_WorldToScreenD(at, view, &scale);
    if (!(scale > 0.0f) || scale >= 1e29f || p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) return true;
    const int dx = p.x - Hud_Context().cursorX, dy = p.y - Hud_Context().cursorY;
    if (std::abs(dx) <= kClickNear && std::abs(dy) <= kClickNear) {
        const char* button = s.op == Op::Click ? "left" : "right";
        HeadlessPlay_Queue(std::string("1 mousedown ") + button + "\n2 mouseup " + button + "\n");
        // The press, the release and the frame that reads it.
        g_walk.clickFrames = 3;
        return false;
    }
    // Half the way a frame: the cursor answers a frame later, so a full step would overshoot.
    const int mx = static_cast<int>(std::lround(0.5 * dx / kCursorGain));
    const int my = static_cast<int>(std::lround(0.5 * dy / kCursorGain));
    HeadlessPlay_Queue("1 mousemove " + std::to_string(mx != 0 ? mx : (dx > 0) - (dx < 0)) + " " +
                       std::to_string(my != 0 ? my : (dy > 0) - (dy < 0)) + "\n");
    return false;
}

// Does one step that takes no frame; false when it cannot be done (the walk is stuck).
bool Do(const Step& s, std::string* why) {
    std::vector<GameObject*> objects;
    if (s.op >= Op::Move && s.op <= Op::Order) {
        objects = Objects(s.a);
        if (objects.empty()) return *why = "no live object " + RefText(s.a), false;
    }
    switch (s.op) {
        case Op::Step:
            HeadlessPlay_SetFrameMs(static_cast<int>(s.value));
            // On the running game the step is the virtual clock's, when the game runs on one.
            if (g_walk.live && Plat_FrameStepMs() > 0) Plat_SetFrameStepMs(static_cast<uint32_t>(s.value));
            return true;
        case Op::Skip: {
            // Both clocks jump: deadlines on the game clock and sounds on the platform clock
            // see the time pass. The game time lands on the millisecond, with no tick added.
            const uint32_t ms = static_cast<uint32_t>(Ms(s.value));
            const bool paused = Clock_IsPaused();
            Plat_AdvanceVirtualClock(ms);
            Clock_RestorePaused(static_cast<float>((static_cast<double>(NowMs()) + ms) / 1000.0));
            if (!paused) Clock_Resume();
            // The mission timer counts at most one second a frame: the skipped seconds are
            // counted here, so a countdown sees them pass as the deadlines do.
            MissionTimer& timer = MissionTimer_Instance();
            for (uint32_t left = ms; left > 0;) {
                const uint32_t part = std::min<uint32_t>(left, 1000);
                timer.Update(static_cast<float>(part) / 1000.0f);
                left -= part;
            }
            return true;
        }
        case Op::Savepoint:
            if (g_walk.live && g_walk.shellSlot > 0) {
                BeginShellSavepoint(s);
                return true;
            }
            if (!g_walk.options->save) return true;
            if (!SaveGame(kSavepointFile)) return *why = "the savepoint could not be saved", false;
            LoadGame(kSavepointFile);
            return true;
        case Op::Play:
            return true;
        case Op::Key:
            return HeadlessPlay_Queue("1 keydown " + s.name + "\n2 keyup " + s.name + "\n", why);
        case Op::KeyDown:
            return HeadlessPlay_Queue("1 keydown " + s.name + "\n", why);
        case Op::KeyUp:
            return HeadlessPlay_Queue("1 keyup " + s.name + "\n", why);
        case Op::Move: {
            DVector at{};
            if (!Point(s.b, &at)) return *why = "no point " + RefText(s.b), false;
            for (GameObject* o : objects) PutOnGround(o, at);
            return true;
        }
        case Op::Kill: {
            uint16_t killer = kNoPlayer;
            if (!s.name.empty()) {
                killer = Net_GetSession() ? Net_GetPlayerIdByName(s.name.c_str()) : 0;
                if (killer == 0) return *why = "no network player " + s.name, false;
            }
            for (GameObject* o : objects) {
                // A player's kill is one shot: the pilot the craft lets out lives on.
                if (o == GameObject_GetUser() && s.name.empty()) g_walk.killUser = true;
                Kill(o, killer);
            }
            return true;
        }
        case Op::Remove:
            for (GameObject* o : objects) o->TearDown();
            return true;
        case Op::Select:
            for (GameObject* o : objects) CommandMenu_Instance().AddToSelection(o);
            return true;
        case Op::Deselect:
            for (GameObject* o : objects) CommandMenu_Instance().RemoveFromSelection(o);
            return true;
        case Op::Target: {
            GameObject* user = GameObject_GetUser();
            if (!Live(user)) return *why = "the user has no object to target with", false;
            user->SetTarget(objects.front());
            return true;
        }
        case Op::Deploy:
            for (GameObject* o : objects) {
                auto* craft = dynamic_cast<Craft*>(o);
                if (!craft || !craft->IsDeployable()) return *why = RefText(s.a) + " does not deploy", false;
                craft->RequestDeploy();
            }
            return true;
        case Op::Info: {
            ObjectivePanel& panel = ObjectivePanel_Instance();
            panel.infoMode = 1;
            panel.infoObject = objects.front()->GetObjHandle();
            return true;
        }
        case Op::Board: {
            // The user climbs out and takes over the craft, as a pilot takes an empty one.
            auto* craft = dynamic_cast<Craft*>(objects.front());
            if (!craft) return *why = RefText(s.a) + " is not a craft", false;
            if (craft != GameObject_GetUser()) craft->MakeUser();
            return true;
        }
        case Op::Order: {
            // Orders go as a script gives them, at priority 1.
            if (s.name == "stop") {
                for (GameObject* o : objects) ::Stop(o->GetObjHandle(), 1);
                return true;
            }
            if (s.name == "goto" && s.b.kind == Ref::Path) {
                if (!AiPath_Find(s.b.name.c_str())) return *why = "no path " + s.b.name, false;
                for (GameObject* o : objects) Goto(o->GetObjHandle(), s.b.name.c_str(), 1);
                return true;
            }
            const std::vector<GameObject*> targets = Objects(s.b);
            if (targets.empty()) return *why = "no live object " + RefText(s.b), false;
            const uint32_t target = targets.front()->GetObjHandle();
            for (GameObject* o : objects) {
                const uint32_t unit = o->GetObjHandle();
                if (s.name == "goto") GotoObject(unit, target, 1);
                else if (s.name == "attack") Attack(unit, target, 1);
                else Follow(unit, target, 1);
            }
            return true;
        }
        case Op::Build: {
            // Built as a script builds: at a path's point on the ground, or beside an object.
            if (!GameObjectClass::Find(s.name.c_str())) return *why = "no class " + s.name, false;
            DVector at{};
            const bool place = s.b.kind == Ref::Path || s.b.kind == Ref::At;
            const std::vector<GameObject*> beside = place ? std::vector<GameObject*>{} : Objects(s.b);
            if (place ? !Point(s.b, &at) : beside.empty())
                return *why = "no point " + RefText(s.b), false;
            g_walk.walkBuilds = true;
            uint32_t made = 0;
            if (beside.empty()) {
                AiPath spot(nullptr, 1);
                spot.points[0] = Vector2D{static_cast<float>(at.x), static_cast<float>(at.z)};
                made = BuildObjectAtPathRecord(s.name.c_str(), s.team, &spot);
            } else {
                made = BuildObjectAtObject(s.name.c_str(), s.team, beside.front()->GetObjHandle());
            }
            g_walk.walkBuilds = false;
            if (!made) return *why = "the object pool is full", false;
            return true;
        }
        case Op::Scrap: {
            TeamRecord* team = TeamRecord::Get(s.team);
            if (!team) return *why = "no team " + std::to_string(s.team), false;
            team->AddScrap(s.count - team->GetScrap());
            return true;
        }
        case Op::Save:
            if (!SaveGame(s.name)) return *why = "the game could not be saved as " + s.name, false;
            return true;
        case Op::Load:
            LoadGame(s.name);
            return true;
        case Op::Crash:
            // The process ends as a crash would: at once, nothing saved, no goodbye to the peers.
            // Only a game of its own may go so (a walk played inside a test would take the test).
            if (!g_walk.live) return *why = "crash ends a game process only", false;
            Log(std::to_string(g_walk.result->frames) + " " + TimeText(Clock_GetTime()) + " crash");
            Plat_KillSelf();
        case Op::Lobby:
            // The game began: the shell's part is over.
            if (!g_walk.live) return *why = "a lobby step plays on the running game from its main menu", false;
            // A joiner's game may start in the frame after its LAUNCH, before the shell looked again.
            if (LobbyWalk_Stage() != LobbyStage::Launch && LobbyWalk_Stage() != LobbyStage::Ready) {
                const std::string stage = LobbyWalk_StageName(LobbyWalk_Stage());
                LobbyWalk_Stop();
                return *why = "a mission began before the lobby's launch (at the stage \"" + stage + "\")", false;
            }
            LobbyWalk_Began();
            LobbyWalk_Stop();
            return true;
        case Op::Say:
            // Typed into the chat entry and entered, as the player sends a line.
            if (!Net_GetSession() || !Net_GetSessionHandle()) return *why = "say needs a network game", false;
            Log(std::to_string(g_walk.result->frames) + " " + TimeText(Clock_GetTime()) + " say " + s.name);
            Chat_Entered(s.name.c_str());
            return true;
        case Op::LimitKills: {
            // The game-settings record (key 12) with the kill limit, applied here and published.
            if (!Net_GetSession() || !Net_IsHost()) return *why = "only the host of a network game sets limits", false;
            NetGlobals& g = Net_Globals();
            uint8_t record[kSettingsSize] = {};
            if (g.gameSettingsKnown) std::memcpy(record, g.gameSettings, sizeof record);
            for (int i = 0; i < 4; ++i)
                record[kSettingsKillLimitAt + i] = static_cast<uint8_t>(static_cast<uint32_t>(s.count) >> (8 * i));
            Net_ApplyGameSettings(record, kSettingsSize);
            const uint16_t local = Net_GetLocalPlayerId();
            if (local == kNetNoPlayer ||
                NetLib().setPlayerData(Net_GetSessionHandle(), local, kKeyGameSettings, record, kSettingsSize, 0) != 0)
                return *why = "the game settings could not be published", false;
            return true;
        }
        default:
            return true;
    }
}

// Runs steps until one needs frames; true while the frame is the walk's to play.
void Advance() {
    for (;;) {
        if (g_walk.finished || g_walk.leaving || g_walk.shelled != Run::Shelled::None) return;
        if (g_walk.waiting) {
            const Step& s = g_walk.steps[g_walk.next];
            if (s.op == Op::Click || s.op == Op::RightClick) {
                if (!ClickFrame(s)) {
                    if (NowMs() >= g_walk.waitEndMs) {
                        Stuck(s, "the cursor did not come onto " + RefText(s.b) + " in " + TimeText(static_cast<float>(kClickMax)) + " s");
                        return;
                    }
                    return;
                }
            } else if (s.op == Op::Drive || s.op == Op::Aim) {
                std::string why;
                const bool there = s.op == Op::Drive ? DriveFrame(s, &why) : AimFrame(s, &why);
                if (!there) {
                    if (why.empty() && NowMs() >= g_walk.waitEndMs)
                        why = s.op == Op::Drive ? "the drive did not come within " + TimeText(static_cast<float>(s.distance)) +
                                                      " m of " + RefText(s.b) + " in " + TimeText(static_cast<float>(s.value)) + " s"
                                                : "the aim did not bring " + RefText(s.b) + " under the reticle in " +
                                                      TimeText(static_cast<float>(s.value)) + " s";
                    if (!why.empty()) {
                        LetGo();
                        Stuck(s, why);
                    }
                    return;
                }
                LetGo();
            } else if (s.op == Op::Wait) {
                if (NowMs() < g_walk.waitEndMs) return;
            } else if (!Holds(s.cond)) {
                if (NowMs() >= g_walk.waitEndMs) {
                    Stuck(s, "the condition did not come true");
                    return;
                }
                return;
            }
            g_walk.waiting = false;
            ++g_walk.next;
            continue;
        }
        if (g_walk.next >= g_walk.steps.size()) {
            if (!g_walk.limitRunning) {
                g_walk.limitRunning = true;
                g_walk.limitEndMs = NowMs() + Ms(g_walk.options->limit);
            }
            if (NowMs() >= g_walk.limitEndMs) {
                Finish("running " + TimeText(Clock_GetTime()) + " " + std::to_string(g_walk.result->frames), WalkStatus::Ran);
                Stop();
            }
            return;
        }
        const Step& s = g_walk.steps[g_walk.next];
        if (g_walk.options->beforeStep) g_walk.options->beforeStep(s.line);
        if (s.op == Op::Click || s.op == Op::RightClick) {
            g_walk.clickFrames = -1;
            g_walk.waiting = true;
            g_walk.waitStartMs = NowMs();
            g_walk.waitEndMs = NowMs() + Ms(kClickMax);
            continue;
        }
        if (s.op == Op::Wait || s.op == Op::Until || s.op == Op::Drive || s.op == Op::Aim) {
            g_walk.driveBest = 0.0;
            g_walk.driveBestMs = 0;
            g_walk.unstickEndMs = 0;
            g_walk.lastAngleMs = 0;
            g_walk.waiting = true;
            g_walk.waitStartMs = NowMs();
            g_walk.waitEndMs = NowMs() + Ms(s.value);
            g_walk.checkpointsAtWait = NetObject_CheckpointBlocks();
            continue;
        }
        if (g_walk.live && !g_networkDecrees && IsDecree(s.op) && (Net_IsNetworkGame() || Net_GetSession())) {
            std::fprintf(stderr, "walk: line %d: %s refused: a network game takes no decree steps\n", s.line,
                         s.op == Op::Kill && !s.name.empty() ? "kill ... by" : OpWord(s.op));
            ++g_walk.next;
            continue;
        }
        std::string why;
        if (!Do(s, &why)) {
            Stuck(s, why);
            return;
        }
        ++g_walk.next;
    }
}

void FrameStart() {
    if (g_walk.finished) return;
    // The first frame of a loaded game: the walk goes on in it.
    g_walk.leaving = false;
    if (!g_walk.started) {
        g_walk.started = true;
        const AiMission* mission = AiMission::GetCurrent();
        const FactoryReg* reg = mission ? mission->GetFactory() : nullptr;
        Log(std::string("mission ") + (reg && reg->name ? reg->name : "none"));
        for (const std::string& line : g_walk.beforeStart) Log(line);
        g_walk.beforeStart.clear();
        g_walk.result->started = true;
    }
    if (g_walk.killUser) {
        GameObject* user = GameObject_GetUser();
        if (Live(user)) {
            Kill(user);
        } else if (!user) {
            g_walk.killUser = false;
        }
    }
    WatchSession();
    MissionFrameDuringSavepoint();
    if (g_walk.options->everyFrame) g_walk.options->everyFrame();
    Advance();
    if (!g_walk.finished && !g_walk.leaving) ++g_walk.result->frames;
}

}  // namespace

// The running game's frame: the walk's step comes before the frame reads its input, as in a
// headless run. The walk begins with the first frame of a mission.
void LiveFrame() {
    if (!g_walk.started && !AiMission::GetCurrent()) {
        if (g_walk.inputRead) g_walk.inputRead();
        return;
    }
    FrameStart();
    if (g_walk.inputRead) g_walk.inputRead();
}

// The in-game dialog of a network game: when the game's end opens it, no game frame comes to
// the walk while it is up, so the walk has its turn as it opens (the game over is logged, an
// "until net over" holds and the steps after it that take no frame are done).
int32_t NetGameDialog() {
    if (g_walk.live && g_walk.started && !g_walk.finished && Net_Globals().gameOver) {
        WatchSession();
        Advance();
    }
    return g_walk.netGameDialog ? g_walk.netGameDialog() : 0;
}

WalkOptions g_liveOptions;
WalkResult g_liveResult;

bool Walk_Check(const std::string& text, std::string* error, bool play) {
    std::vector<Step> steps;
    return Parse(text, &steps, error, play);
}

namespace {

// The most frames the walk can play: its game time (waits, the untils' limits, the limit after
// the last step) at the smallest frame step it uses, and some to spare for loads. A walk that
// plays more is held up where no game frame comes (a paused game, a screen over the mission):
// the backend's frame limit ends the program there rather than let it hang.
long FrameCap(const std::vector<Step>& steps, double limit) {
    double seconds = limit;
    int smallest = 33;
    for (const Step& s : steps) {
        if (s.op == Op::Wait || s.op == Op::Until || s.op == Op::Drive || s.op == Op::Aim) seconds += s.value;
        if (s.op == Op::Click || s.op == Op::RightClick) seconds += kClickMax;
        if (s.op == Op::Step) smallest = std::min(smallest, static_cast<int>(s.value));
    }
    const double frames = seconds * 1000.0 / smallest + 100.0 * static_cast<double>(steps.size()) + 1000.0;
    return frames < 1e9 ? static_cast<long>(frames) : 1000000000L;
}

}  // namespace

WalkResult Walk_Run(const WalkOptions& options) {
    Walk_Detach();
    WalkResult result;
    std::vector<Step> steps;
    if (!Parse(options.walk, &steps, &result.error, options.play)) return result;
    g_walk = Run{};
    g_walk.options = &options;
    g_walk.result = &result;
    g_walk.steps = std::move(steps);
    g_walk.play = options.play || (!g_walk.steps.empty() && g_walk.steps.front().op == Op::Play);
    result.status = WalkStatus::Ran;

    HeadlessPlay play;
    play.commandLine = "-nointro " + (options.switches.empty() ? "" : options.switches + " ") + options.map;
    play.seed = options.seed;
    play.frames = FrameCap(g_walk.steps, options.limit);
    play.install = options.install;
    play.drawNothing = true;
    play.prepare = [] {
        ShellSeam& shell = Seam_Shell();
        g_walk.failureScreen = shell.failureScreen;
        g_walk.successScreen = shell.successScreen;
        // The walk ends at the end state: no result screens.
        shell.failureScreen = FailureScreen;
        shell.successScreen = SuccessScreen;
        g_walk.listener = ScriptEvents_Listen(Heard);
        g_walk.chatHook = Chat_SetLineHook(HeardChat);
        g_walk.exitHook = Plat_SetExitHook(OnExit);
        g_walk.undrawnLock = Seam_Render().lockFrame;
        Seam_Render().lockFrame = LockFrameUndrawn;
    };
    play.frameStart = FrameStart;
    play.finish = [] {
        Plat_SetExitHook(g_walk.exitHook);
        Seam_Render().lockFrame = g_walk.undrawnLock;
        ScriptEvents_Unlisten(g_walk.listener);
        Chat_SetLineHook(g_walk.chatHook);
        Seam_Shell().failureScreen = g_walk.failureScreen;
        Seam_Shell().successScreen = g_walk.successScreen;
    };
    const HeadlessPlayResult played = HeadlessPlay_Run(play);
    result.exitCode = played.exitCode;
    if (!g_walk.finished) {
        if (Plat_FrameTicks() >= play.frames) {
            // Stuck where it waited: the game time stood still (a paused game) or no game frame
            // came (a screen over the mission) for longer than the whole walk could take.
            const Step* at = g_walk.next < g_walk.steps.size() ? &g_walk.steps[g_walk.next]
                             : g_walk.steps.empty()            ? nullptr
                                                               : &g_walk.steps.back();
            Stuck(at ? *at : Step{}, "the game stood still: the program was stopped after " +
                                         std::to_string(play.frames) + " frames");
        } else {
            ExitLine(played.exitCode);
        }
    }
    g_walk = Run{};
    return result;
}

bool Walk_Attach(const std::string& text, FILE* out, std::string* error, double limit) {
    std::vector<Step> steps;
    if (!Parse(text, &steps, error)) return false;
    Walk_Detach();
    g_liveOptions = WalkOptions{};
    g_liveOptions.walk = text;
    g_liveOptions.out = out;
    g_liveOptions.limit = limit;
    g_liveResult = WalkResult{};
    g_liveResult.status = WalkStatus::Ran;
    g_walk = Run{};
    g_walk.live = true;
    g_walk.options = &g_liveOptions;
    g_walk.result = &g_liveResult;
    g_walk.steps = std::move(steps);
    ShellSeam& shell = Seam_Shell();
    g_walk.failureScreen = shell.failureScreen;
    g_walk.successScreen = shell.successScreen;
    shell.failureScreen = FailureScreen;
    shell.successScreen = SuccessScreen;
    g_walk.listener = ScriptEvents_Listen(Heard);
    g_walk.chatHook = Chat_SetLineHook(HeardChat);
    g_walk.exitHook = Plat_SetExitHook(OnExit);
    CockpitSeam& cockpit = Seam_Cockpit();
    g_walk.inputRead = cockpit.inputRead;
    cockpit.inputRead = LiveFrame;
    // A frame the running game leaves undrawn (a headless run that draws nothing) still runs the
    // command menu's input step, as in a walk of its own: the walk's menu keys act either way.
    g_walk.undrawnLock = Seam_Render().lockFrame;
    Seam_Render().lockFrame = LockFrameUndrawn;
    ShellDriverServices& shellDriver = ShellDriver_Services();
    if (shellDriver.runNetGameDialog) {
        g_walk.netGameDialog = shellDriver.runNetGameDialog;
        shellDriver.runNetGameDialog = NetGameDialog;
    }
    if (!g_walk.steps.empty() && g_walk.steps.front().op == Op::Lobby) {
        LobbyWalkPlan plan;
        LobbyWalk_Parse(g_walk.steps.front().name, &plan, error);
        LobbyWalk_Start(
            plan, [](const std::string& line) { Log(line); },
            [](const std::string& why) { Stuck(g_walk.steps.front(), why); });
    }
    return true;
}

const WalkResult* Walk_Attached() { return g_walk.live ? &g_liveResult : nullptr; }

bool Walk_SaveThroughShell(int slot) {
    if (!g_walk.live || slot < 0 || slot > kSaveSlotCount) return false;
    g_walk.shellSlot = slot;
    return true;
}

void Walk_AllowNetworkDecrees(bool allowed) { g_networkDecrees = allowed; }

void Walk_Detach() {
    if (!g_walk.live) return;
    LobbyWalk_Stop();
    Unhook();
    Plat_SetExitHook(g_walk.exitHook);
    ScriptEvents_Unlisten(g_walk.listener);
    Chat_SetLineHook(g_walk.chatHook);
    Seam_Shell().failureScreen = g_walk.failureScreen;
    Seam_Shell().successScreen = g_walk.successScreen;
    Seam_Cockpit().inputRead = g_walk.inputRead;
    Seam_Render().lockFrame = g_walk.undrawnLock;
    if (ShellDriver_Services().runNetGameDialog == NetGameDialog) ShellDriver_Services().runNetGameDialog = g_walk.netGameDialog;
    g_walk = Run{};
}
