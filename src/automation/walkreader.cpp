// The walk reader: a walk file's lines into steps, each verb's words read through the table of
// verbs, blocks matched with their ends, and a play walk's refusals.
#include "automation/walkfile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

#include "automation/lobbywalk.h"
#include "fun3d/teamrecord.h"
#include "interface/inputdevices.h"
#include "net/netwire.h"

namespace walk {
namespace {

constexpr double kDefaultUntilMax = 600.0;
constexpr double kDefaultDriveDistance = 20.0;
constexpr double kDefaultDriveMax = 300.0;
constexpr double kDefaultAimMax = 30.0;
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

// One condition in the words [at, end); `lead` names the words before it in a message.
bool ParseOne(const Words& w, size_t at, size_t end, const std::string& lead, Cond* c, std::string* why) {
    if (end <= at) return *why = "expected \"" + lead + " COND [max S]\"", false;
    // "not COND": a player's "none of them left on the radar" is "not alive A".
    if (w[at] == "not") {
        if (!ParseOne(w, at + 1, end, lead + " not", c, why)) return false;
        c->negated = !c->negated;
        return true;
    }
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
    if (kind == "hull" || kind == "ammo") {
        // The user's own gauges, as the status panel shows them: a fraction of full.
        c->kind = kind == "hull" ? CondKind::HullBelow : CondKind::AmmoBelow;
        if (!cwant(3, kind == "hull" ? "hull below F" : "ammo below F")) return false;
        if (w[at + 1] != "below") return *why = "expected \"" + lead + " " + kind + " below F [max S]\"", false;
        if (!Number(w[at + 2], &c->value) || c->value < 0.0 || c->value > 1.0)
            return *why = "not a fraction of a full gauge (0 to 1): " + w[at + 2], false;
        return true;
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

// The condition in the words [at, end): one, or several joined by "or", which holds while any of
// them does (a player watching the clock and a gauge at once: "time 1000 or ammo below 0.3").
// A "not" is its own condition's ("not alive A or hull below F"), and a chat's text runs to the
// line's end, so a chat condition is the last.
bool ParseCond(const Words& w, size_t at, size_t end, const std::string& lead, Cond* c, std::string* why) {
    for (size_t from = at;;) {
        size_t kind = from;
        while (kind < end && w[kind] == "not") ++kind;
        size_t to = from;
        if (kind < end && w[kind] == "chat") to = end;
        while (to < end && w[to] != "or") ++to;
        const std::string before = from == at ? lead : lead + " " + Joined(w, at, from);
        Cond* part = from == at ? c : &c->orElse.emplace_back();
        if (!ParseOne(w, from, to, before, part, why)) return false;
        if (to == end) return true;
        from = to + 1;
    }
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

// tell NAME TEXT: the chat line's recipient chosen, then the rest of the line entered.
bool ParseTell(const Words& w, Step* s, std::string* why) {
    if (w.size() < 3) return *why = "expected \"tell NAME TEXT\"", false;
    s->a.kind = Ref::Player;
    s->a.name = w[1];
    s->name = Joined(w, 2, w.size());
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
    {"tell",       Op::Tell,        true,  false, false, ParseTell},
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

}  // namespace

// The table's row of a step (a "repeat until" is the repeat's row).
const Verb& VerbOf(Op op) {
    if (op == Op::RepeatUntil) op = Op::Repeat;
    for (const Verb& v : kVerbs)
        if (v.op == op) return v;
    return kVerbs[0];
}

namespace {

// One line's words into a step; false with the problem.
bool ParseStep(const Words& w, Step* s, std::string* why) {
    const Verb* verb = VerbOfWord(w[0]);
    if (!verb) return *why = "no such step: " + w[0], false;
    s->op = verb->op;
    return verb->parse(w, s, why);
}

}  // namespace

bool Parse(const std::string& text, std::vector<Step>* steps, std::string* error, bool play) {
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
        std::vector<const Ref*> refs = {&step.a, &step.b, &step.cond.a, &step.cond.b};
        for (const Cond& other : step.cond.orElse) refs.insert(refs.end(), {&other.a, &other.b});
        if (play)
            for (const Ref* ref : refs)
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
        int line = 0;
        if (const std::string refused = PlayWalkRefusal(*steps, &line); !refused.empty()) {
            if (error) *error = "play walk refuses " + refused + " at line " + std::to_string(line);
            return false;
        }
    }
    return true;
}

}  // namespace walk
