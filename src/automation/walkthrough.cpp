#include "automation/walkthrough.h"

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
#include "fun3d/visibility.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/commandmenu.h"
#include "interface/hudelement.h"
#include "interface/hudbasic.h"
#include "interface/gamekeys.h"
#include "interface/inputdevices.h"
#include "interface/inputmap.h"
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
#include "render/view.h"
#include "shell/hubmenus.h"
#include "shell/shelldriver.h"
#include "weapons/ordnance.h"
#include "weapons/weapon.h"
#include "automation/headlessplay.h"
#include "automation/lobbywalk.h"

namespace {

// ---- the file ---------------------------------------------------------------------------------

enum class Op {
    Wait, Until, Step, Skip, Savepoint, Key, KeyDown, KeyUp, Move, Kill, Remove, Select, Deselect,
    Target, Deploy, Info, Board, Order, Build, Scrap, Save, Load, LimitKills, Crash, Lobby, Leave, Say, Play, Drive, Steer, Aim,
    Click, RightClick, Fight, Repeat, RepeatUntil, End
};

enum class CondKind {
    Time, Voice, Objective, Near, Dead, Alive, CameraOn, CameraOff, Ended, NetState, NetPlayers, Chat, NetOver,
    NetGone, NetSynced, NetCheckpoint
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
    int count = 0;       // scrap, kill limit, a repeat's passes
    size_t jump = 0;     // a block's other end: the opener's end line, the end's opener
    double distance = 0.0;  // drive: how near is there
    Ref a, b;
    Cond cond;
};

constexpr double kDefaultUntilMax = 600.0;
constexpr double kDefaultDriveDistance = 20.0;
constexpr double kDefaultDriveMax = 300.0;
constexpr double kDefaultAimMax = 30.0;
// Seconds a click may take to bring the cursor onto its point.
constexpr double kClickMax = 5.0;
// The passes of one repeat: beyond it a count is a typo.
constexpr int kMaxRepeat = 100000;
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

// ---- the verbs ----------------------------------------------------------------------------------
// Each verb reads its words through one function; the table below says what the runner needs to
// know of it besides.

using Words = std::vector<std::string>;

bool Want(const Words& w, size_t count, const std::string& form, std::string* why) {
    if (w.size() == count) return true;
    *why = "expected \"" + form + "\"";
    return false;
}

// "max S" at the end of the words: the seconds into *max and the words before it into *end.
bool TakeMax(const Words& w, size_t* end, double* max, std::string* why) {
    *end = w.size();
    if (w.size() >= 4 && w[w.size() - 2] == "max") {
        if (!Seconds(w.back(), max)) return *why = "not a number of seconds: " + w.back(), false;
        *end = w.size() - 2;
    }
    return true;
}

std::string Joined(const Words& w, size_t from, size_t end) {
    std::string text;
    for (size_t i = from; i < end; ++i) text += (i > from ? " " : "") + w[i];
    return text;
}

// The condition in the words [at, end); `lead` names the words before it in a message.
bool ParseCond(const Words& w, size_t at, size_t end, const std::string& lead, Cond* c, std::string* why) {
    if (end <= at) return *why = "expected \"" + lead + " COND [max S]\"", false;
    const std::string& kind = w[at];
    const size_t words = end - at;  // the condition's words
    auto cwant = [&](size_t count, const char* form) {
        if (words == count) return true;
        *why = "expected \"" + lead + " " + form + " [max S]\"";
        return false;
    };
    if (kind == "time") {
        c->kind = CondKind::Time;
        if (!cwant(2, "time T")) return false;
        if (!Seconds(w[at + 1], &c->value)) return *why = "not a number of seconds: " + w[at + 1], false;
        return true;
    }
    if (kind == "voice" || kind == "objective") {
        c->kind = kind == "voice" ? CondKind::Voice : CondKind::Objective;
        if (!cwant(2, kind == "voice" ? "voice NAME" : "objective NAME")) return false;
        c->name = w[at + 1];
        return true;
    }
    if (kind == "near") {
        c->kind = CondKind::Near;
        if (!cwant(4, "near A B D")) return false;
        if (!Number(w[at + 3], &c->value) || c->value < 0.0) return *why = "not a distance: " + w[at + 3], false;
        return ParseRef(w[at + 1], false, &c->a, why) && ParseRef(w[at + 2], true, &c->b, why);
    }
    if (kind == "dead" || kind == "alive") {
        c->kind = kind == "dead" ? CondKind::Dead : CondKind::Alive;
        return cwant(2, kind == "dead" ? "dead A" : "alive A") && ParseRef(w[at + 1], false, &c->a, why);
    }
    if (kind == "camera") {
        if (!cwant(2, "camera on|off")) return false;
        if (w[at + 1] != "on" && w[at + 1] != "off") return *why = "the camera is on or off: " + w[at + 1], false;
        c->kind = w[at + 1] == "on" ? CondKind::CameraOn : CondKind::CameraOff;
        return true;
    }
    if (kind == "ended") {
        c->kind = CondKind::Ended;
        return cwant(1, "ended");
    }
    if (kind == "net") {
        const std::string what = words >= 2 ? w[at + 1] : std::string();
        if (words == 2 && (what == "over" || what == "synced" || what == "checkpoint")) {
            c->kind = what == "over" ? CondKind::NetOver : what == "synced" ? CondKind::NetSynced : CondKind::NetCheckpoint;
            return true;
        }
        if (words == 3 && what == "gone") {
            c->kind = CondKind::NetGone;
            c->name = w[at + 2];
            return true;
        }
        if (words != 3 || (what != "state" && what != "players"))
            return *why = "expected \"" + lead + " net state N [max S]\", \"" + lead + " net players N [max S]\", \"" +
                          lead + " net over [max S]\", \"" + lead + " net synced [max S]\", \"" + lead +
                          " net checkpoint [max S]\" or \"" + lead + " net gone NAME [max S]\"",
                   false;
        c->kind = what == "state" ? CondKind::NetState : CondKind::NetPlayers;
        int v = 0;
        if (!Integer(w[at + 2], 0, 64, &v)) return *why = "not a count: " + w[at + 2], false;
        c->value = v;
        return true;
    }
    if (kind == "chat") {
        // The rest of the line, as one text.
        if (words < 2) return *why = "expected \"" + lead + " chat TEXT [max S]\"", false;
        c->kind = CondKind::Chat;
        c->name = Joined(w, at + 1, end);
        return true;
    }
    return *why = "no such condition: " + kind, false;
}

bool ParseSeconds(const Words& w, Step* s, std::string* why) {
    if (!Want(w, 2, w[0] + " S", why)) return false;
    if (!Seconds(w[1], &s->value)) return *why = "not a number of seconds: " + w[1], false;
    return true;
}

bool ParseFrameStep(const Words& w, Step* s, std::string* why) {
    if (!Want(w, 2, "step MS", why)) return false;
    int ms = 0;
    if (!Integer(w[1], 1, kMaxFrameStep, &ms)) return *why = "a frame step is 1 to 200 ms: " + w[1], false;
    s->value = ms;
    return true;
}

bool ParseBare(const Words& w, Step*, std::string* why) { return Want(w, 1, w[0], why); }

bool ParseSay(const Words& w, Step* s, std::string* why) {
    // The rest of the line, typed into the chat entry and entered.
    if (w.size() < 2) return *why = "expected \"say TEXT\"", false;
    s->name = Joined(w, 1, w.size());
    if (s->name.size() > kChatSayMax) return *why = "a chat line is at most " + std::to_string(kChatSayMax) + " characters", false;
    return true;
}

bool ParseKey(const Words& w, Step* s, std::string* why) {
    if (!Want(w, 2, "key NAME", why)) return false;
    if (!KeyName(w[1])) return *why = "no keyboard channel is called " + w[1], false;
    s->name = w[1];
    return true;
}

// drive B [D] [max S] | steer B [D] [max S] | aim B [max S]
bool ParseHeading(const Words& w, Step* s, std::string* why) {
    const bool drive = s->op == Op::Drive || s->op == Op::Steer;
    s->value = drive ? kDefaultDriveMax : kDefaultAimMax;
    s->distance = kDefaultDriveDistance;
    size_t end = 0;
    if (!TakeMax(w, &end, &s->value, why)) return false;
    if (end < 2 || end > (drive ? 3u : 2u))
        return *why = std::string("expected \"") + (drive ? w[0] + " B [D] [max S]" : std::string("aim B [max S]")) + "\"", false;
    if (end == 3 && (!Number(w[2], &s->distance) || s->distance < 0.0 || s->distance > kMaxPlace))
        return *why = "not a distance: " + w[2], false;
    return ParseRef(w[1], true, &s->b, why);
}

bool ParseClick(const Words& w, Step* s, std::string* why) {
    s->value = kClickMax;
    return Want(w, 2, w[0] + " B", why) && ParseRef(w[1], true, &s->b, why);
}

bool ParseMove(const Words& w, Step* s, std::string* why) {
    return Want(w, 3, "move A B", why) && ParseRef(w[1], false, &s->a, why) && ParseRef(w[2], true, &s->b, why);
}

bool ParseOnObject(const Words& w, Step* s, std::string* why) {
    if (s->op == Op::Kill && w.size() == 4 && w[2] == "by") {
        // Destroyed as the named network player's shot would: the kill is that player's.
        s->name = w[3];
        return ParseRef(w[1], false, &s->a, why);
    }
    return Want(w, 2, w[0] + " A", why) && ParseRef(w[1], false, &s->a, why);
}

bool ParseOrder(const Words& w, Step* s, std::string* why) {
    if (w.size() == 3 && w[2] == "stop") {
        s->name = "stop";
        return ParseRef(w[1], false, &s->a, why);
    }
    if (!Want(w, 4, "order A goto|attack|follow B | order A stop", why)) return false;
    if (w[2] != "goto" && w[2] != "attack" && w[2] != "follow")
        return *why = "an order is goto, attack, follow or stop: " + w[2], false;
    s->name = w[2];
    if (!ParseRef(w[1], false, &s->a, why) || !ParseRef(w[3], w[2] == "goto", &s->b, why)) return false;
    if (s->b.kind == Ref::At) return *why = "a unit goes to a path or an object, not a place: " + w[3], false;
    // A unit sent along a path runs the whole path, as a script's Goto sends it.
    if (s->b.kind == Ref::Path && s->b.index != 0)
        return *why = "a goto runs a whole path, from its first point: path:" + s->b.name, false;
    return true;
}

bool ParseBuild(const Words& w, Step* s, std::string* why) {
    if (!Want(w, 4, "build CLASS TEAM B", why)) return false;
    s->name = w[1];
    if (!Integer(w[2], 0, kTeamCount - 1, &s->team)) return *why = "a team is 0 to 7: " + w[2], false;
    return ParseRef(w[3], true, &s->b, why);
}

bool ParseScrap(const Words& w, Step* s, std::string* why) {
    if (!Want(w, 3, "scrap TEAM N", why)) return false;
    if (!Integer(w[1], 0, kTeamCount - 1, &s->team)) return *why = "a team is 0 to 7: " + w[1], false;
    if (!Integer(w[2], 0, 1 << 30, &s->count)) return *why = "scrap is a whole number from 0: " + w[2], false;
    return true;
}

bool ParseLimit(const Words& w, Step* s, std::string* why) {
    // The host's kill limit, as the staging room publishes it.
    if (w.size() != 3 || w[1] != "kills") return *why = "expected \"limit kills N\"", false;
    if (!Integer(w[2], 0, 99999, &s->count)) return *why = "a kill limit is 0 to 99999: " + w[2], false;
    return true;
}

bool ParseLobby(const Words& w, Step* s, std::string* why) {
    // The way from the main menu into the game, played on the shell's screens.
    s->name = Joined(w, 1, w.size());
    LobbyWalkPlan plan;
    return LobbyWalk_Parse(s->name, &plan, why);
}

bool ParseLeave(const Words& w, Step* s, std::string* why) {
    // Back to the lobby through the in-game dialog: how long an ended game's dialog stays open,
    // and how many players the room must show at the end.
    s->value = 0.0;
    s->count = 1;
    if (w.size() % 2 != 1) return *why = "expected \"leave [hold S] [room N]\"", false;
    for (size_t i = 1; i + 1 < w.size(); i += 2) {
        if (w[i] == "hold") {
            if (!Seconds(w[i + 1], &s->value) || s->value > 600.0)
                return *why = "a hold is 0 to 600 seconds: " + w[i + 1], false;
        } else if (w[i] == "room") {
            if (!Integer(w[i + 1], 1, 64, &s->count)) return *why = "a room holds 1 to 64 players: " + w[i + 1], false;
        } else {
            return *why = "expected \"leave [hold S] [room N]\"", false;
        }
    }
    return true;
}

bool ParseSaveLoad(const Words& w, Step* s, std::string* why) {
    if (!Want(w, 2, w[0] + " FILE", why)) return false;
    if (w[1].find_first_of("/\\:") != std::string::npos || w[1] == "." || w[1] == "..")
        return *why = "a saved game is a plain file name: " + w[1], false;
    s->name = w[1];
    return true;
}

bool ParseUntil(const Words& w, Step* s, std::string* why) {
    s->value = kDefaultUntilMax;
    size_t end = 0;
    return TakeMax(w, &end, &s->value, why) && ParseCond(w, 1, end, "until", &s->cond, why);
}

// fight REF until COND [max S]
bool ParseFight(const Words& w, Step* s, std::string* why) {
    s->value = kDefaultUntilMax;
    size_t end = 0;
    if (!TakeMax(w, &end, &s->value, why)) return false;
    if (end < 4 || w[2] != "until") return *why = "expected \"fight A until COND [max S]\"", false;
    return ParseRef(w[1], false, &s->b, why) && ParseCond(w, 3, end, "fight A until", &s->cond, why);
}

// repeat N | repeat until COND [max S]: the lines up to the matching "end" are its body.
bool ParseRepeat(const Words& w, Step* s, std::string* why) {
    if (w.size() >= 2 && w[1] == "until") {
        s->op = Op::RepeatUntil;
        s->value = kDefaultUntilMax;
        size_t end = 0;
        return TakeMax(w, &end, &s->value, why) && ParseCond(w, 2, end, "repeat until", &s->cond, why);
    }
    if (!Want(w, 2, "repeat N | repeat until COND [max S]", why)) return false;
    if (!Integer(w[1], 0, kMaxRepeat, &s->count)) return *why = "a repeat is 0 to 100000 passes: " + w[1], false;
    return true;
}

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

const Verb kVerbs[] = {
    //  word        op                player worldDecree frames  parse
    {"play",       Op::Play,        true,  false, false, ParseBare},
    {"wait",       Op::Wait,        true,  false, true,  ParseSeconds},
    {"until",      Op::Until,       true,  false, true,  ParseUntil},
    {"repeat",     Op::Repeat,      true,  false, false, ParseRepeat},
    {"end",        Op::End,         true,  false, false, ParseBare},
    {"savepoint",  Op::Savepoint,   true,  false, false, ParseBare},
    {"save",       Op::Save,        true,  false, false, ParseSaveLoad},
    {"load",       Op::Load,        true,  false, false, ParseSaveLoad},
    {"key",        Op::Key,         true,  false, false, ParseKey},
    {"keydown",    Op::KeyDown,     true,  false, false, ParseKey},
    {"keyup",      Op::KeyUp,       true,  false, false, ParseKey},
    {"say",        Op::Say,         true,  false, false, ParseSay},
    {"drive",      Op::Drive,       true,  false, true,  ParseHeading},
    {"steer",      Op::Steer,       true,  false, true,  ParseHeading},
    {"aim",        Op::Aim,         true,  false, true,  ParseHeading},
    {"fight",      Op::Fight,       true,  false, true,  ParseFight},
    {"click",      Op::Click,       true,  false, true,  ParseClick},
    {"rclick",     Op::RightClick,  true,  false, true,  ParseClick},
    {"step",       Op::Step,        false, false, false, ParseFrameStep},
    {"skip",       Op::Skip,        false, true,  false, ParseSeconds},
    {"move",       Op::Move,        false, true,  false, ParseMove},
    {"kill",       Op::Kill,        false, true,  false, ParseOnObject},
    {"remove",     Op::Remove,      false, true,  false, ParseOnObject},
    {"board",      Op::Board,       false, true,  false, ParseOnObject},
    {"select",     Op::Select,      false, false, false, ParseOnObject},
    {"deselect",   Op::Deselect,    false, false, false, ParseOnObject},
    {"target",     Op::Target,      false, false, false, ParseOnObject},
    {"deploy",     Op::Deploy,      false, false, false, ParseOnObject},
    {"info",       Op::Info,        false, false, false, ParseOnObject},
    {"order",      Op::Order,       false, false, false, ParseOrder},
    {"build",      Op::Build,       false, true,  false, ParseBuild},
    {"scrap",      Op::Scrap,       false, true,  false, ParseScrap},
    {"limit",      Op::LimitKills,  false, true,  false, ParseLimit},
    {"crash",      Op::Crash,       false, false, false, ParseBare},
    {"lobby",      Op::Lobby,       false, false, false, ParseLobby},
    {"leave",      Op::Leave,       true,  false, false, ParseLeave},
};

const Verb* VerbOfWord(const std::string& word) {
    for (const Verb& v : kVerbs)
        if (word == v.word) return &v;
    return nullptr;
}

// The table's row of a step (a "repeat until" is the repeat's row).
const Verb& VerbOf(Op op) {
    if (op == Op::RepeatUntil) op = Op::Repeat;
    for (const Verb& v : kVerbs)
        if (v.op == op) return v;
    return kVerbs[0];
}

// One line's words into a step; false with the problem.
bool ParseStep(const Words& w, Step* s, std::string* why) {
    const Verb* verb = VerbOfWord(w[0]);
    if (!verb) return *why = "no such step: " + w[0], false;
    s->op = verb->op;
    return verb->parse(w, s, why);
}

// ---- what a play walk refuses beyond the decrees -------------------------------------------------
// The developer's keys are chords of Control and Shift (ending a mission won or failed, the tuning
// list, the editor, the network statistics), and the words that switch on cheats are typed with
// Control and Shift held. Of those chords a player only uses the network prompts, the scoreboard
// and storing a unit group (Control, Shift and a digit). The debug text screen's keys are Shift
// and F5 to F9.

enum Modifier { kControl = 1, kShift = 2, kAlt = 4 };

int ModifierOf(const std::string& key) {
    if (key == "LeftControl" || key == "RightCtrl" || key == "Control") return kControl;
    if (key == "LeftShift" || key == "RightShift" || key == "Shift") return kShift;
    if (key == "LeftAlt" || key == "RightAlt" || key == "Alt") return kAlt;
    return 0;
}

// What a play walk holds as it plays, step by step: the keys held (keydown until keyup; a key
// pressed with "key" until the next step that takes frames, since presses queued in one frame come
// together) and the games it has surely saved. Blocks are followed as they play, so a block that may
// play no pass, or many, can neither let go of a key nor save a game for the steps after it.
struct PlayState {
    std::map<std::string, bool> down;  // key: held by keydown (true) or only pressed (false)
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
    static const std::set<std::string> keys = {"F1",  "F2",  "F3",    "One",   "Two",   "Three", "Four",
                                               "Five", "Six", "Seven", "Eight", "Nine",  "Zero"};
    return keys.count(key) != 0;
}

bool DebugScreenKey(const std::string& key) {
    return key == "F5" || key == "F6" || key == "F7" || key == "F8" || key == "F9";
}

// Why a play walk refuses the step as the state stands before it, or empty when it takes it (the
// state then moves past the step). Decrees are refused wherever they stand, in Parse.
std::string PlayRefusal(const Step& s, PlayState* state) {
    const Verb& verb = VerbOf(s.op);
    const std::string word = verb.word;
    switch (s.op) {
        case Op::Key:
        case Op::KeyDown: {
            const int mods = state->Modifiers() | ModifierOf(s.name);
            const bool chord = (mods & (kControl | kShift)) == (kControl | kShift);
            if (chord && !ModifierOf(s.name) && !PlayersChordKey(s.name))
                return word + " " + s.name + " with Control and Shift held (a developer key or a typed cheat)";
            if (mods == kShift && DebugScreenKey(s.name))
                return word + " " + s.name + " with Shift held (the debug text screen)";
            if (s.op == Op::KeyDown) state->down[s.name] = true;
            else if (!state->down.count(s.name)) state->down[s.name] = false;
            return std::string();
        }
        case Op::KeyUp:
            state->down.erase(s.name);
            return std::string();
        case Op::Say:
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

bool Parse(const std::string& text, std::vector<Step>* steps, std::string* error, bool play = false) {
    std::istringstream in(text);
    int number = 0;
    std::vector<size_t> open;  // the blocks not yet ended, innermost last
    auto fail = [&](int line, const std::string& why) {
        if (error) *error = "line " + std::to_string(line) + ": " + why;
        return false;
    };
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        Words w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        Step step;
        step.line = number;
        std::string why;
        if (!ParseStep(w, &step, &why)) return fail(number, why);
        if ((step.op == Op::Lobby || step.op == Op::Play) && !steps->empty())
            return fail(number, "a " + w[0] + " step comes before every other");
        if (step.op == Op::Play) play = true;
        if (play && !VerbOf(step.op).player) {
            if (error) *error = "play walk refuses " + w[0] + " at line " + std::to_string(number);
            return false;
        }
        // A script's paths are drawn nowhere on the screen: a player goes by the ground's own
        // places (at:X,Z) and what is in sight.
        if (play)
            for (const Ref* ref : {&step.a, &step.b, &step.cond.a, &step.cond.b})
                if (ref->kind == Ref::Path) {
                    if (error)
                        *error = "play walk refuses path:" + ref->name + " (a script's path, which the screen does not show) at line " +
                                 std::to_string(number);
                    return false;
                }
        if (step.op == Op::Repeat || step.op == Op::RepeatUntil) open.push_back(steps->size());
        if (step.op == Op::End) {
            if (open.empty()) return fail(number, "an end with no repeat before it");
            step.jump = open.back();
            (*steps)[open.back()].jump = steps->size();
            open.pop_back();
        }
        steps->push_back(std::move(step));
    }
    if (!open.empty()) return fail((*steps)[open.back()].line, "a repeat with no end");
    // The way back ends the walk in the lobby: no game frame comes after it.
    for (size_t i = 0; i + 1 < steps->size(); ++i)
        if ((*steps)[i].op == Op::Leave) return fail((*steps)[i + 1].line, "a step after leave, which ends the walk in the lobby");
    if (play) {
        PlayState state;
        int line = 0;
        if (const std::string refused = PlayRefusalIn(*steps, 0, steps->size(), &state, &line); !refused.empty()) {
            if (error) *error = "play walk refuses " + refused + " at line " + std::to_string(line);
            return false;
        }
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
    // The leave step's way back to the lobby is under way: the walk has no step left but waits
    // for it, pressing Escape again should the game not have taken it (mission frames since).
    bool backToLobby = false;
    int leaveFrames = 0;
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
    // A steer's finger on the arrow keys: the key it taps now (empty between taps), when that tap
    // ends, and when the next may start.
    std::string tapKey;
    uint64_t tapEndMs = 0;
    uint64_t nextTapMs = 0;
    // The last frame's angles to the point (radians) and its time: how fast they change.
    double lastSide = 0.0, lastUp = 0.0;
    uint64_t lastAngleMs = 0;
    // The hand on a sniper's scope: the aim step it holds, the mouse's steady upward push in
    // pixels a frame, and the frames since that push last changed.
    const Step* scopeStep = nullptr;
    int scopeLift = 0;
    int scopeSteady = 0;
    // The hand laying the cockpit's sight: the mouse's steady push up the screen in pixels a frame
    // (the guns stay raised only while the mouse moves), and the push it goes on giving for a few
    // frames past the aim (queued), until aimHoldEndMs.
    double aimLift = 0.0, aimHeld = 0.0;
    uint64_t aimHoldEndMs = 0;
    // The direction from the eye to the object last aimed at, when, and which object it was: how
    // fast the player sees it cross the view.
    Vector aimSeenDir{};
    uint64_t aimSeenMs = 0;
    uint32_t aimSeenHandle = 0;
    // A click under way: frames left after its press (-1 while the mouse is still on its way).
    int clickFrames = -1;
    // The blocks being played, innermost last: the opener's step, the passes left of a repeat,
    // when an until block began and when its pass did.
    struct Block {
        size_t opener = 0;
        int left = 0;
        uint64_t startMs = 0;
        uint64_t passMs = 0;
    };
    std::vector<Block> blocks;
    // A fight: the object it has picked (its handle; 0: none yet), the aim step that lays the
    // sight on it, and whether the fight holds the fire key down now.
    uint32_t fightTarget = 0;
    Step fightAim;
    bool fightFiring = false;
    // The keys the walk's own keydown steps hold (a fight leaves a held fire key alone).
    std::set<std::string> keysDown;
    // A play walk's steps and conditions reach only what the user's team sees while this is off
    // (the runner's own look, such as whether an object is there at all, turns it on).
    bool wholeWorld = false;
    // What a play walk's player has seen of each object as it stood in the last frame (by handle):
    // its kind, whether it was in the team's sight then and whether it ever was. One that dies
    // out of sight is kept among the deaths the player has not seen, so that no condition learns
    // of it; one that dies in sight among the deaths seen.
    struct Seen {
        std::string cls, label;
        uint32_t handle = 0;
        int team = -1;
        bool inSight = false;
        bool known = false;
    };
    std::map<uint32_t, Seen> seen;
    std::vector<Seen> diedUnseen, diedInSight;
    // The player's first step comes this late (-delay): pending until the first step after
    // "play", then the game millisecond it ends.
    bool delayPending = false;
    uint64_t delayEndMs = 0;
};
Run g_walk;
bool g_networkDecrees = false;  // Walk_AllowNetworkDecrees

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

bool IsObjectRef(const Ref& ref) { return ref.kind != Ref::Path && ref.kind != Ref::At; }

// What the user's team sees or senses now (its radar and sensors, as the game's visibility marks
// them), and the team's own units and buildings, which a player always finds on the map and in
// the command menu however far off they stand: a play walk's steps and conditions reach nothing
// else.
bool Sensed(const GameObject* object) {
    if (!g_walk.play || g_walk.wholeWorld || object == GameObject_GetUser()) return true;
    if (object->team == GameObject_GetUserTeam()) return true;
    return (object->isVisible & Visibility_TeamBit(GameObject_GetUserTeam())) != 0;
}

// The world as it is, for as long as it lives.
struct WholeWorld {
    bool was = g_walk.wholeWorld;
    WholeWorld() { g_walk.wholeWorld = true; }
    ~WholeWorld() { g_walk.wholeWorld = was; }
    WholeWorld(const WholeWorld&) = delete;
    WholeWorld& operator=(const WholeWorld&) = delete;
};

std::vector<GameObject*> Objects(const Ref& ref) {
    std::vector<GameObject*> found;
    if (ref.kind == Ref::Handle) {
        if (GameObject* object = GameObject::FromHandle(ref.handle); Live(object) && Sensed(object)) found.push_back(object);
        return found;
    }
    if (ref.kind == Ref::User) {
        if (GameObject* user = GameObject_GetUser(); Live(user)) found.push_back(user);
        return found;
    }
    if (ref.kind == Ref::Player) {
        const uint16_t id = Net_GetSession() ? Net_GetPlayerIdByName(ref.name.c_str()) : 0;
        if (id == 0) return found;
        if (GameObject* craft = static_cast<GameObject*>(NetObject_FindPlayerCraft(id)); Live(craft) && Sensed(craft))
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
        if (!Live(object) || !Sensed(object)) continue;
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
    if (ref.kind == Ref::Label && found.size() > 1) found.erase(found.begin() + 1, found.end());
    return found;
}

// The first object the reference reaches now, null for none.
GameObject* FirstObject(const Ref& ref) {
    const std::vector<GameObject*> objects = Objects(ref);
    return objects.empty() ? nullptr : objects.front();
}

// The object is there, seen or not.
bool Exists(const Ref& ref) {
    const WholeWorld whole;
    return !Objects(ref).empty();
}

bool DiedUnseen(const Ref& ref, bool known = false);

// An object reference of a play walk whose object is there but out of the user's team's sight,
// or died there: the step waits for it to come into view (a death not seen is not known).
bool Unseen(const Ref& ref) {
    if (!g_walk.play || g_walk.wholeWorld || !IsObjectRef(ref)) return false;
    return Objects(ref).empty() && (Exists(ref) || DiedUnseen(ref));
}

std::string RefText(const Ref& ref) {
    switch (ref.kind) {
        case Ref::Handle: return ref.name;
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

// Whether the record is of an object the reference names.
bool RefNames(const Ref& ref, const Run::Seen& record) {
    switch (ref.kind) {
        case Ref::Label: return Text_CompareNoCase(record.label.c_str(), ref.name.c_str()) == 0;
        case Ref::All:
        case Ref::Newest:
        case Ref::Nearest:
            return Text_CompareNoCase(record.cls.c_str(), ref.name.c_str()) == 0 && (ref.team < 0 || ref.team == record.team);
        case Ref::Handle: return record.handle == ref.handle;
        default: return false;
    }
}

// Whether an object of the reference died out of the user's team's sight during the walk; with
// `known`, only one the team had seen before (one it never saw it knows nothing of).
bool DiedUnseen(const Ref& ref, bool known) {
    for (const Run::Seen& dead : g_walk.diedUnseen)
        if ((!known || dead.known) && RefNames(ref, dead)) return true;
    return false;
}

// Whether the player has seen an object of the reference die.
bool SawDie(const Ref& ref) {
    for (const Run::Seen& dead : g_walk.diedInSight)
        if (RefNames(ref, dead)) return true;
    return false;
}

// Whether the player knows of an object of the reference that lives out of sight now: seen
// before, then lost from sight.
bool KnownOutOfSight(const Ref& ref) {
    for (const auto& entry : g_walk.seen)
        if (entry.second.known && !entry.second.inSight && RefNames(ref, entry.second)) return true;
    return false;
}

// What a player knows of a death: one of the reference's objects was seen to die, and none is
// in sight, none was seen and lost from sight, none the team saw died out of its sight. Objects
// the team never saw count for nothing either way.
bool KnownDead(const Ref& ref) {
    if (!Objects(ref).empty()) return false;
    if (!g_walk.play || g_walk.wholeWorld || !IsObjectRef(ref)) return true;
    if (ref.kind == Ref::User || ref.kind == Ref::Player) {
        const WholeWorld whole;
        return Objects(ref).empty();
    }
    return SawDie(ref) && !KnownOutOfSight(ref) && !DiedUnseen(ref, true);
}

// Each frame of a play walk: what the team sees of every object, and the deaths it did not see
// (an object gone whose last frame was out of sight). A loaded game starts the record again.
void WatchSight(bool loaded) {
    if (!g_walk.play) return;
    if (loaded) g_walk.seen.clear();
    std::set<uint32_t> live;
    for (GameObject* object : GameObject_List()) {
        if (!Live(object)) continue;
        const uint32_t handle = object->GetObjHandle();
        live.insert(handle);
        auto [it, fresh] = g_walk.seen.try_emplace(handle);
        if (fresh) {
            char cls[kClassNameSize + 1] = {};
            if (object->objClass) object->objClass->GetDefName(cls);
            it->second.cls = cls;
            it->second.label = object->label ? object->label : "";
            it->second.team = object->GetTeam();
            it->second.handle = handle;
        }
        it->second.inSight = Sensed(object);
        it->second.known = it->second.known || it->second.inSight;
    }
    for (auto it = g_walk.seen.begin(); it != g_walk.seen.end();) {
        if (live.count(it->first)) {
            ++it;
            continue;
        }
        (it->second.inSight ? g_walk.diedInSight : g_walk.diedUnseen).push_back(it->second);
        it = g_walk.seen.erase(it);
    }
}

// A play walk's conditions look with the player's eyes: an object counts while the user's team
// sees it (near, alive), and dead holds on what the player knows (KnownDead): one seen to die and
// none left that it saw, since it cannot know of a death not seen. A script walk's look at the
// whole world.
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
        case CondKind::Dead: return KnownDead(c.a);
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

// Mouse pixels a second a hand moves the mouse at most, whatever it does (steers, lays a sight,
// brings the cursor onto a point): a quick, steady push, not a flick.
constexpr double kHandPixelsPerSecond = 400.0;

// The mouse pixels a hand moves in one frame at most.
double HandPixels() { return kHandPixelsPerSecond * HeadlessPlay_FrameMs() / 1000.0; }

// A mouse move held to the hand's pace: the push up and down kept as far as it goes (a sight is
// raised by a steady push), the sideways part cut to what is left.
void HandPace(int* dx, int* dy) {
    const double most = HandPixels();
    const int up = static_cast<int>(std::floor(most));
    *dy = std::clamp(*dy, -up, up);
    const int side = static_cast<int>(std::floor(std::sqrt(std::max(0.0, most * most - double(*dy) * *dy))));
    *dx = std::clamp(*dx, -side, side);
}

// The mouse moved by a share (-1 to 1) of a full turn sideways and up: to the right turns right,
// and, as the default controls have it, pushed forward (up the screen) lifts the sight.
void MoveMouse(double turn, double lift) {
    const int full = FullTurnPixels();
    int dx = static_cast<int>(std::lround(std::clamp(turn, -1.0, 1.0) * full));
    int dy = static_cast<int>(std::lround(-std::clamp(lift, -1.0, 1.0) * full));
    HandPace(&dx, &dy);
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

// Longest and shortest tap of an arrow key and the least gap between two, in milliseconds: a
// finger's taps, never a long hold.
constexpr uint64_t kTapLongestMs = 250;
constexpr uint64_t kTapShortestMs = 60;
constexpr uint64_t kTapGapMs = 150;

// The arrow keys tapped toward the angle (radians, positive: to the right) as a person taps them:
// a tap as long as the turn wanted (a quarter second at most), then the key let go for a moment
// before the next; no tap while the craft heads within about three degrees.
void TapArrows(double turn, uint64_t now) {
    if (!g_walk.tapKey.empty()) {
        // Let go in the last frame that keeps the key down no longer than the tap.
        if (now + static_cast<uint64_t>(HeadlessPlay_FrameMs()) <= g_walk.tapEndMs) return;
        Hold(g_walk.tapKey, false);
        g_walk.tapKey.clear();
        g_walk.nextTapMs = now + kTapGapMs;
    }
    if (now < g_walk.nextTapMs || std::fabs(turn) < 0.05) return;
    const double share = std::min(std::fabs(turn) / 0.6, 1.0);
    const uint64_t length = kTapShortestMs + static_cast<uint64_t>(std::lround(share * double(kTapLongestMs - kTapShortestMs)));
    g_walk.tapKey = turn > 0.0 ? "GreyRightArrow" : "GreyLeftArrow";
    g_walk.tapEndMs = now + length;
    Hold(g_walk.tapKey, true);
}

// One frame of a drive (or a steer): true once the user's craft is within the distance of the
// point.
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
    if (s.op == Op::Steer) {
        // The keys' turn builds while a key is held and the swing carries on after it: the finger
        // looks further ahead than the mouse hand.
        Lead(&turn, &lift, 0.8);
        TapArrows(turn, now);
    } else {
        Lead(&turn, &lift, 0.4);
        MoveMouse(turn / 0.35, 0.0);
    }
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

// Metres within which the sight names what it rests on.
constexpr double kSightReach = 200.0;
// Seconds the hand goes on holding the sight where an aim laid it.
constexpr double kAimHoldSeconds = 0.1;

// The angles (radians) from the drawn reticle to where the point is drawn, sideways (positive: to
// the right) and up, as the view shows them; false when the point is not in front of the eye,
// where the hand turns toward the side it lies on (by `side` alone).
bool ScreenOffset(const RenderView& view, float sx, float sy, const DVector& at, double* side, double* up) {
    Vector c{};
    View_TransformPoint(&c, &view, at.x, at.y, at.z);
    if (!(c.z > 1.0f)) {
        *side = c.x >= 0.0f ? 1.0 : -1.0;
        *up = 0.0;
        return false;
    }
    const HudScreenPoint p = Hud_WorldToScreenD(at, &view, nullptr);
    *side = std::atan((p.x - sx) / std::fabs(view.scaleX));
    *up = -std::atan((p.y - sy) / std::fabs(view.scaleY));
    return true;
}

// The middle of an object's drawn body in the world (its position when it has no geometry).
DVector DrawnMiddle(GameObject* object, const DVector& position) {
    float c[4] = {};
    if (!object->entity) return position;
    EntityRec_GetCentreAndRadius(c, object->entity);
    if (!(c[3] > 0.0f)) return position;
    return DVector{c[0], c[1], c[2]};
}

// Moves `at` (the object's position) by the angle the object crosses, seen from the eye, in the
// time a round of the weapon takes to reach it.
void LeadBySight(const RenderView& view, Weapon* weapon, GameObject* object, DVector* at) {
    const DVector& eye = view.cameraPosition;
    const Vector d{float(at->x - eye.x), float(at->y - eye.y), float(at->z - eye.z)};
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(distance > 1.0f)) return;
    const Vector dir{d.x / distance, d.y / distance, d.z / distance};
    const uint64_t now = NowMs();
    const uint32_t handle = object->GetObjHandle();
    const bool seen = g_walk.aimSeenHandle == handle && g_walk.aimSeenMs != 0 && now > g_walk.aimSeenMs;
    const Vector last = g_walk.aimSeenDir;
    const double dt = seen ? static_cast<double>(now - g_walk.aimSeenMs) / 1000.0 : 0.0;
    g_walk.aimSeenDir = dir;
    g_walk.aimSeenMs = now;
    g_walk.aimSeenHandle = handle;
    const float speed = weapon && weapon->ordnanceClass ? weapon->ordnanceClass->ordFloatParam : 0.0f;
    if (!seen || !(speed > 0.0f) || dt > 0.5) return;
    const double flight = distance / speed;
    const double k = flight / dt * distance;
    at->x += (dir.x - last.x) * k;
    at->y += (dir.y - last.y) * k;
    at->z += (dir.z - last.z) * k;
}

// Whether the ground leaves the line from the eye to the point open: an object behind a hill is
// not drawn where the sight would put it.
bool InView(const DVector& eye, const DVector& at) {
    float t = 1.0f;
    return Terrain_RayCast(eye.x, eye.y, eye.z, static_cast<float>(at.x - eye.x), static_cast<float>(at.y - eye.y),
                           static_cast<float>(at.z - eye.z), &t, nullptr) == 0;
}

// One frame of an aim: true once the point (or the object) is drawn under the drawn reticle. The
// hand sees both on the screen and moves the mouse toward the point at a pace a hand gives; what
// it leads by is only how the point moves on the screen.
bool AimFrame(const Step& s, std::string* why) {
    GameObject* user = GameObject_GetUser();
    DVector at{};
    if (!Live(user)) return *why = "the user has nothing to aim with", false;
    // The object aimed at, looked up once a frame (a `nearest:` one scans the world).
    const bool isObject = IsObjectRef(s.b);
    GameObject* const object = isObject ? FirstObject(s.b) : nullptr;
    // An object already gone leaves nothing to aim at: the player goes on to the next thing.
    if (isObject && !object) return true;
    if (isObject) {
        at = object->entity->local.posit;
    } else if (!Point(s.b, &at)) {
        return *why = "no point " + RefText(s.b), false;
    }
    if (Weapon* rifle = ScopeWeapon(user); rifle && isObject) return ScopeAimFrame(s, rifle, object);
    const RenderView* view = Camera_MainView();
    float sx = 0.0f, sy = 0.0f;
    // No reticle drawn (a camera of the script's, a view without the sight): the hand waits.
    if (!view || !AimSight_ScreenPoint(&sx, &sy)) return false;
    DVector body{};
    if (isObject) {
        // An object is aimed at where its body shows, the middle of its geometry, not at its base.
        at = body = DrawnMiddle(object, at);
        // A moving object is led as a player leads it: by how fast it crosses the view against the
        // ground behind it, for as long as a round takes to get there.
        LeadBySight(*view, CombatHud_SightWeapon(user), object, &at);
    }
    double side = 0.0, up = 0.0;
    const bool ahead = ScreenOffset(*view, sx, sy, at, &side, &up);
    // An object: about a degree, or a quarter of its breadth. A point on the ground: a pixel or two, since
    // at the grazing angle the eye sees the ground at, a little off on the screen is far off on
    // the ground.
    double within = isObject ? 0.015 : 0.004;
    // An object is under the sight once it is drawn there and, within the sight's reach, the game
    // marks it aimed at too (the bracket the player sees): only then does an aimed order go to it.
    bool marked = true;
    if (isObject) {
        const double ground = std::hypot(at.x - view->cameraPosition.x, at.z - view->cameraPosition.z);
        within = std::max(within, std::atan2(0.25 * object->radius, std::max(ground, 1.0)));
        marked = AimSight_Instance().aimObject == object || (ground > kSightReach && InView(view->cameraPosition, body));
    }
    const double full = FullTurnPixels();
    // What an earlier aim's follow-through still pushes this frame.
    const double held = NowMs() < g_walk.aimHoldEndMs ? g_walk.aimHeld : 0.0;
    if (ahead && std::hypot(side, up) <= within && marked) {
        // The hand holds the sight where it laid it while the next keys go in: the push goes on
        // for a few frames.
        const int dy = static_cast<int>(std::lround(-g_walk.aimLift));
        if (dy != 0 && held == 0.0) {
            std::string follow;
            const int frames = std::max(1, static_cast<int>(std::lround(kAimHoldSeconds * 1000.0 / HeadlessPlay_FrameMs())));
            for (int i = 1; i <= frames; ++i) follow += std::to_string(i) + " mousemove 0 " + std::to_string(dy) + "\n";
            HeadlessPlay_Queue(follow);
            g_walk.aimHeld = -dy;
            g_walk.aimHoldEndMs = NowMs() + static_cast<uint64_t>(frames * HeadlessPlay_FrameMs());
        }
        return true;
    }
    // Sideways the mouse turns the craft: full at ten degrees off, by where the point will be drawn
    // half a second on, so that it settles rather than swings. Up and down the mouse's push
    // raises the guns only while it moves, as far as it moves: the hand keeps a steady push and
    // changes it a little each frame by how far the point is drawn above or below the reticle.
    double turn = side, lift = up;
    if (ahead) Lead(&turn, &lift, 0.5);
    if (ahead) g_walk.aimLift += 0.02 * up * std::fabs(view->scaleY);
    const double most = HandPixels();
    g_walk.aimLift = std::clamp(g_walk.aimLift, -most, most);
    double px = std::clamp(turn / 0.17, -1.0, 1.0) * full, py = g_walk.aimLift - held;
    // The push is held to a hand's pace.
    const double push = std::hypot(px, py);
    if (push > most) px *= most / push, py *= most / push;
    MoveMouse(px / full, py / full);
    return false;
}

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
    const RenderView* view = Camera_MainView();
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
    // Half the way a frame, at a hand's pace: the cursor answers a frame later, so a full step
    // would overshoot.
    int mx = static_cast<int>(std::lround(0.5 * dx / kCursorGain));
    int my = static_cast<int>(std::lround(0.5 * dy / kCursorGain));
    if (mx == 0) mx = (dx > 0) - (dx < 0);
    if (my == 0) my = (dy > 0) - (dy < 0);
    const double most = HandPixels(), push = std::hypot(mx, my);
    if (push > most) {
        mx = static_cast<int>(std::trunc(mx * most / push));
        my = static_cast<int>(std::trunc(my * most / push));
        if (mx == 0 && my == 0) mx = (dx > 0) - (dx < 0), my = (dy > 0) - (dy < 0);
    }
    HeadlessPlay_Queue("1 mousemove " + std::to_string(mx) + " " + std::to_string(my) + "\n");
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
            g_walk.keysDown.insert(s.name);
            return HeadlessPlay_Queue("1 keydown " + s.name + "\n", why);
        case Op::KeyUp:
            g_walk.keysDown.erase(s.name);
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
            if (!made && GameObject_PoolFreeCount() == 0) {
                // As a script's build into a full pool: nothing is made and the walk goes on.
                Log(std::to_string(g_walk.result->frames) + " " + TimeText(Clock_GetTime()) + " build " + s.name +
                    " not made: the object pool is full");
                return true;
            }
            if (!made) return *why = s.name + " could not be built", false;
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
        case Op::Leave: {
            if (!g_walk.live) return *why = "leave plays on the running game, back to its lobby", false;
            if (!Net_IsNetworkGame() && !Net_GetSession()) return *why = "leave needs a network game", false;
            Log(std::to_string(g_walk.result->frames) + " " + TimeText(Clock_GetTime()) + " leave");
            g_walk.backToLobby = true;
            g_walk.leaveFrames = 0;
            // A game that is over opens the dialog itself (this step runs as it opens).
            if (!Net_Globals().gameOver) HeadlessPlay_Queue("1 keydown Esc\n2 keyup Esc\n");
            const Step at = s;
            LobbyWalk_Leave(
                s.value, s.count, [](const std::string& line) { Log(line); },
                [] {
                    Finish("running " + TimeText(Clock_GetTime()) + " " + std::to_string(g_walk.result->frames),
                           WalkStatus::Ran);
                },
                [at](const std::string& reason) { Stuck(at, reason); });
            return true;
        }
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

// Holds the fire key down or lets it go for a fight, unless the walk's own keydown holds it.
void FightFire(bool on) {
    if (g_walk.keysDown.count("Insert")) return;
    if (on == g_walk.fightFiring) return;
    g_walk.fightFiring = on;
    HeadlessPlay_Queue(std::string("1 ") + (on ? "keydown" : "keyup") + " Insert\n");
}

// One frame of a fight, as a player fights: the sight laid on the object picked (the nearest
// again once it is gone, for a nearest: reference) and the fire key held while it is under the
// sight. True once the condition holds.
bool FightFrame(const Step& s, std::string* why) {
    if (Holds(s.cond)) return true;
    GameObject* target = GameObject::FromHandle(g_walk.fightTarget);
    Ref held;
    held.kind = Ref::Handle;
    held.handle = g_walk.fightTarget;
    if (!Live(target) || Objects(held).empty()) {
        const std::vector<GameObject*> picked = Objects(s.b);
        g_walk.fightTarget = picked.empty() ? 0 : picked.front()->GetObjHandle();
        g_walk.lastAngleMs = 0;
    } else if (s.b.kind == Ref::Nearest) {
        // A player turns on the one that has come close rather than chase one far off (the
        // target once picked stays in sight at any range); at half the distance or less, so two
        // at much the same range do not pull the hand back and forth.
        const std::vector<GameObject*> picked = Objects(s.b);
        GameObject* user = GameObject_GetUser();
        if (!picked.empty() && picked.front() != target && Live(user)) {
            const Vector from = user->GetPosition(), held = target->GetPosition(), near = picked.front()->GetPosition();
            const double heldSq = (held.x - from.x) * (held.x - from.x) + (held.z - from.z) * (held.z - from.z);
            const double nearSq = (near.x - from.x) * (near.x - from.x) + (near.z - from.z) * (near.z - from.z);
            if (nearSq * 4.0 <= heldSq) {
                g_walk.fightTarget = picked.front()->GetObjHandle();
                g_walk.lastAngleMs = 0;
            }
        }
    }
    if (g_walk.fightTarget == 0) {
        // Nothing of it in sight: the player looks on until something comes.
        FightFire(false);
        return false;
    }
    g_walk.fightAim.line = s.line;
    g_walk.fightAim.op = Op::Aim;
    g_walk.fightAim.value = s.value;
    g_walk.fightAim.b.kind = Ref::Handle;
    g_walk.fightAim.b.handle = g_walk.fightTarget;
    g_walk.fightAim.b.name = RefText(s.b);
    const bool on = AimFrame(g_walk.fightAim, why);
    FightFire(on && why->empty());
    return false;
}

// What a step waiting on frames does this frame: true once it is done; false with *why empty
// while it goes on, or with the reason it is stuck.
bool WaitFrame(const Step& s, std::string* why) {
    switch (s.op) {
        case Op::Wait: return NowMs() >= g_walk.waitEndMs;
        case Op::Until:
            if (Holds(s.cond)) return true;
            if (NowMs() >= g_walk.waitEndMs) *why = "the condition did not come true";
            return false;
        case Op::Fight:
            if (FightFrame(s, why)) return true;
            if (why->empty() && NowMs() >= g_walk.waitEndMs)
                *why = "the fight with " + RefText(s.b) + " did not bring its condition in " +
                       TimeText(static_cast<float>(s.value)) + " s";
            return false;
        default:
            break;
    }
    // A player's step on an object out of sight waits for it to come into view.
    if (Unseen(s.b)) {
        LetGo();
        if (NowMs() >= g_walk.waitEndMs)
            *why = RefText(s.b) + " did not come into the user's team's sight in " + TimeText(static_cast<float>(s.value)) + " s";
        return false;
    }
    if (s.op == Op::Click || s.op == Op::RightClick) {
        if (ClickFrame(s)) return true;
        if (NowMs() >= g_walk.waitEndMs)
            *why = "the cursor did not come onto " + RefText(s.b) + " in " + TimeText(static_cast<float>(kClickMax)) + " s";
        return false;
    }
    const bool driving = s.op == Op::Drive || s.op == Op::Steer;
    const bool there = driving ? DriveFrame(s, why) : AimFrame(s, why);
    if (there || !why->empty() || NowMs() < g_walk.waitEndMs) return there;
    *why = driving ? std::string("the ") + VerbOf(s.op).word + " did not come within " +
                         TimeText(static_cast<float>(s.distance)) + " m of " + RefText(s.b) + " in " +
                         TimeText(static_cast<float>(s.value)) + " s"
                   : "the aim did not bring " + RefText(s.b) + " under the reticle in " +
                         TimeText(static_cast<float>(s.value)) + " s";
    return false;
}

// A block's opener or end: where the walk goes on. False when the walk is stuck or the frame is
// over (an until block whose pass took no time goes round again in the next frame).
bool BlockStep(const Step& s) {
    const uint64_t now = NowMs();
    if (s.op == Op::Repeat) {
        if (s.count == 0) {
            g_walk.next = s.jump + 1;
        } else {
            g_walk.blocks.push_back(Run::Block{g_walk.next, s.count, now, now});
            ++g_walk.next;
        }
        return true;
    }
    if (s.op == Op::RepeatUntil) {
        const bool again = !g_walk.blocks.empty() && g_walk.blocks.back().opener == g_walk.next;
        if (!again) g_walk.blocks.push_back(Run::Block{g_walk.next, 0, now, now});
        Run::Block& block = g_walk.blocks.back();
        if (Holds(s.cond)) {
            g_walk.blocks.pop_back();
            g_walk.next = s.jump + 1;
            return true;
        }
        if (now >= block.startMs + Ms(s.value)) {
            Stuck(s, "the condition did not come true");
            return false;
        }
        if (again && now == block.passMs) return false;
        block.passMs = now;
        ++g_walk.next;
        return true;
    }
    // The end: a repeat goes round while it has passes left, an until block back to its test.
    const Step& opener = g_walk.steps[s.jump];
    if (opener.op == Op::RepeatUntil) {
        g_walk.next = s.jump;
        return true;
    }
    if (--g_walk.blocks.back().left > 0) {
        g_walk.next = s.jump + 1;
    } else {
        g_walk.blocks.pop_back();
        ++g_walk.next;
    }
    return true;
}

// Runs steps until one needs frames; true while the frame is the walk's to play.
void Advance() {
    if (g_walk.backToLobby && !g_walk.finished) {
        // The game plays on until Escape has opened the in-game dialog (a game that is over
        // opens it itself).
        LobbyWalk_LeaveTick();
        if (!g_walk.finished && !LobbyWalk_LeaveInDialog() && !Net_Globals().gameOver && ++g_walk.leaveFrames % 120 == 0)
            HeadlessPlay_Queue("1 keydown Esc\n2 keyup Esc\n");
        return;
    }
    for (;;) {
        if (g_walk.finished || g_walk.leaving || g_walk.shelled != Run::Shelled::None) return;
        if (g_walk.waiting) {
            const Step& s = g_walk.steps[g_walk.next];
            std::string why;
            if (!WaitFrame(s, &why)) {
                if (!why.empty()) {
                    LetGo();
                    if (s.op == Op::Fight) FightFire(false);
                    Stuck(s, why);
                }
                return;
            }
            LetGo();
            if (s.op == Op::Fight) FightFire(false);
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
        // The player's late start: the game runs that long with no input before the first step.
        if (g_walk.delayPending && s.op != Op::Play && s.op != Op::Lobby) {
            g_walk.delayPending = false;
            g_walk.delayEndMs = NowMs() + Ms(g_walk.options->delay);
        }
        if (NowMs() < g_walk.delayEndMs) return;
        if (g_walk.options->beforeStep) g_walk.options->beforeStep(s.line);
        if (s.op == Op::Repeat || s.op == Op::RepeatUntil || s.op == Op::End) {
            if (!BlockStep(s)) return;
            continue;
        }
        if (VerbOf(s.op).frames) {
            g_walk.clickFrames = -1;
            g_walk.driveBest = 0.0;
            g_walk.driveBestMs = 0;
            g_walk.unstickEndMs = 0;
            g_walk.lastAngleMs = 0;
            // A tap under way when the step before ended was let go then: the finger rests a
            // moment before the next.
            if (!g_walk.tapKey.empty()) g_walk.nextTapMs = NowMs() + kTapGapMs;
            g_walk.tapKey.clear();
            g_walk.fightTarget = 0;
            g_walk.waiting = true;
            g_walk.waitStartMs = NowMs();
            g_walk.waitEndMs = NowMs() + Ms(s.value);
            g_walk.checkpointsAtWait = NetObject_CheckpointBlocks();
            continue;
        }
        if (g_walk.live && !g_networkDecrees && VerbOf(s.op).worldDecree && (Net_IsNetworkGame() || Net_GetSession())) {
            std::fprintf(stderr, "walk: line %d: %s refused: a network game takes no decree steps\n", s.line,
                         s.op == Op::Kill && !s.name.empty() ? "kill ... by" : s.op == Op::LimitKills ? "limit kills" : VerbOf(s.op).word);
            ++g_walk.next;
            continue;
        }
        std::string why;
        if (!Do(s, &why)) {
            Stuck(s, why);
            return;
        }
        ++g_walk.next;
        // The way back to the lobby has begun: the walk's result comes at its end.
        if (g_walk.backToLobby) return;
    }
}

void FrameStart() {
    if (g_walk.finished) return;
    WatchSight(g_walk.leaving || g_walk.shelled == Run::Shelled::Loading);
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
// The game seconds and the steps the walk plays from `from` up to `to` at most, its blocks' passes
// counted.
void Cost(const std::vector<Step>& steps, size_t from, size_t to, double* seconds, double* count, int* smallest) {
    for (size_t i = from; i < to; ++i) {
        const Step& s = steps[i];
        *count += 1.0;
        if (s.op == Op::Repeat || s.op == Op::RepeatUntil) {
            double inner = 0.0, innerCount = 0.0;
            Cost(steps, i + 1, s.jump, &inner, &innerCount, smallest);
            // An until block ends at its most seconds, its last pass begun just before.
            const double passes = s.op == Op::Repeat ? s.count : 1.0;
            *seconds += passes * inner + (s.op == Op::RepeatUntil ? s.value : 0.0);
            *count += passes * (innerCount + 1.0);
            i = s.jump;
            continue;
        }
        if (VerbOf(s.op).frames) *seconds += s.value;
        if (s.op == Op::Step) *smallest = std::min(*smallest, static_cast<int>(s.value));
    }
}

long FrameCap(const std::vector<Step>& steps, double limit) {
    double seconds = limit, count = 0.0;
    int smallest = 33;
    Cost(steps, 0, steps.size(), &seconds, &count, &smallest);
    const double frames = seconds * 1000.0 / smallest + 100.0 * count + 1000.0;
    return frames < 1e9 ? static_cast<long>(frames) : 1000000000L;
}

}  // namespace

// An event of the walk's hands that fires: the fire keys (Insert, its grey twin, and the key the
// input map binds to firing), the left mouse button, the first joystick button.
bool FireEvent(const std::string& event) {
    std::istringstream in(event);
    std::string kind, what, more;
    in >> kind >> what;
    if (kind == "keydown" || kind == "keyup") {
        char bound[64] = {};
        InputMap_GetKeyboardBinding("weapon_fire", bound, sizeof bound);
        return what == "Insert" || what == "GreyInsert" || (bound[0] && what == bound);
    }
    if (kind == "mousedown" || kind == "mouseup") return what == "left";
    if (kind == "joystick") {
        in >> more;
        std::string button;
        in >> button;
        return more == "button" && button == "1";
    }
    return false;
}

// The walk listens to the script's events, the chat and the program's exit, and takes the
// result screens' place (the old hooks kept to be put back).
static void HookTheGame() {
    ShellSeam& shell = Seam_Shell();
    g_walk.failureScreen = shell.failureScreen;
    g_walk.successScreen = shell.successScreen;
    shell.failureScreen = FailureScreen;
    shell.successScreen = SuccessScreen;
    g_walk.listener = ScriptEvents_Listen(Heard);
    g_walk.chatHook = Chat_SetLineHook(HeardChat);
    g_walk.exitHook = Plat_SetExitHook(OnExit);
}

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
    g_walk.delayPending = options.delay > 0.0;
    result.status = WalkStatus::Ran;

    HeadlessPlay play;
    play.commandLine = "-nointro " + (options.switches.empty() ? "" : options.switches + " ") + options.map;
    play.seed = options.seed;
    play.frames = FrameCap(g_walk.steps, options.limit + options.delay);
    play.install = options.install;
    play.drawNothing = true;
    play.prepare = [] {
        // The walk ends at the end state: no result screens.
        HookTheGame();
        g_walk.undrawnLock = Seam_Render().lockFrame;
        Seam_Render().lockFrame = LockFrameUndrawn;
    };
    play.frameStart = FrameStart;
    play.keepEvent = [](const std::string& event) {
        if (g_walk.options->nofire && FireEvent(event)) return false;
        if (g_walk.options->eachEvent) g_walk.options->eachEvent(event);
        return true;
    };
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
    g_walk.play = !g_walk.steps.empty() && g_walk.steps.front().op == Op::Play;
    HookTheGame();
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
