#include "netcheck_tool.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace content {

namespace {

constexpr double kSettle = 2.0;         // ownership and presence settle within 2 s
constexpr double kHealthSettle = 1.0;   // health settles within 1 s of its last change
constexpr double kPositionSlack = 1.0;  // metres, plus 300 ms of the owner's travel
constexpr double kTravelWindow = 0.3;
constexpr double kHealthTolerance = 0.01;
constexpr double kTimeEpsilon = 1e-6;
// How far two machines' network clocks may disagree.
constexpr double kClockSpread = 0.01;
// Faster than any craft drives: the owner put the object somewhere else (a respawn, a round's
// reset), and a copy may still show it where it stood for one checkpoint.
constexpr double kJumpSpeed = 60.0;

struct Position {
    double x, y, z;
};

double Apart(const Position& a, const Position& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
Position At(const NetCheckObject& o) { return Position{o.x, o.y, o.z}; }

// Whether the owner's step between two of its blocks is faster than any craft drives.
bool IsJump(const std::pair<const double, Position>& from, const std::pair<const double, Position>& to) {
    const double dt = to.first - from.first;
    return dt >= kTimeEpsilon && Apart(from.second, to.second) > kJumpSpeed * dt;
}

double Distance(const NetCheckObject& a, const NetCheckObject& b) { return Apart(At(a), At(b)); }

// What the comparison remembers of one object between checkpoints.
struct Track {
    int owner = -1;             // the file that owned it at the last checkpoint, -1 none
    double ownerSince = 0.0;    // since when that file owns it
    double badSince = -1.0;     // since when it has not exactly one owner
    double goneSince = -1.0;    // since when its owner no longer has it
    int goneOwner = -1;
    double health = -1.0;
    double healthSince = 0.0;
    // The owner's team at the last checkpoint, and since when: a change (a pilot boarding or
    // leaving) reaches the copies with the owner's next update, a lag that a busy machine can
    // stretch past a checkpoint. A team that differs from the owner's first block on is no lag.
    int team = 0;
    bool teamKnown = false;
    double teamSince = -1e30;
    bool reported[8] = {};
};

// Locale-independent: the whole text must be the number.
bool Num_ParseDouble(const char* text, double* out) {
    const char* end = text + std::strlen(text);
    const auto r = std::from_chars(text, end, *out);
    return r.ec == std::errc() && r.ptr == end && end != text;
}

enum Rule { kMissing, kStillThere, kClass, kTeam, kPosition, kHealth, kOwnership, kRuleCount };

}  // namespace

bool ParseNetCheck(const std::string& text, NetCheckFile* out, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "checkpoint" || first == "end") {
            std::string t, w, extra;
            words >> t >> w >> extra;
            NetCheckBlock block;
            block.end = first == "end";
            bool ok = Num_ParseDouble(t.c_str(), &block.time) && extra.empty();
            block.written = block.time;
            if (ok && !w.empty()) ok = Num_ParseDouble(w.c_str(), &block.written) && block.written >= block.time;
            if (!ok) {
                *error = "line " + std::to_string(number) + ": bad time";
                return false;
            }
            out->blocks.push_back(block);
            continue;
        }
        std::vector<std::string> f{first};
        for (std::string w; words >> w;) f.push_back(w);
        if (out->blocks.empty() || f.size() < 9 || f.size() > 11) {
            *error = "line " + std::to_string(number) + ": not an object line";
            return false;
        }
        NetCheckObject o;
        double id = 0, owner = 0, state = 0, team = 0;
        bool ok = Num_ParseDouble(f[0].c_str(), &id) && Num_ParseDouble(f[1].c_str(), &owner) &&
                  Num_ParseDouble(f[2].c_str(), &state) && Num_ParseDouble(f[4].c_str(), &team) &&
                  Num_ParseDouble(f[5].c_str(), &o.health) && Num_ParseDouble(f[6].c_str(), &o.x) &&
                  Num_ParseDouble(f[7].c_str(), &o.y) && Num_ParseDouble(f[8].c_str(), &o.z);
        if (ok && f.size() >= 10 && f[9] != "-")
            ok = Num_ParseDouble(f[9].c_str(), &o.speed) && std::isfinite(o.speed) && o.speed >= 0.0;
        double shown = -1;
        if (ok && f.size() == 11) ok = Num_ParseDouble(f[10].c_str(), &shown) && shown >= 0 && shown <= 255;
        if (!ok || id < 0 || id > 4294967295.0) {
            *error = "line " + std::to_string(number) + ": bad number";
            return false;
        }
        o.owner = static_cast<unsigned>(owner);
        o.state = static_cast<int>(state);
        o.cls = f[3];
        o.team = static_cast<int>(team);
        o.shownTeam = static_cast<int>(shown);
        out->blocks.back().objects[static_cast<unsigned>(id)] = o;
    }
    return true;
}

NetCheckResult CompareNetCheck(const std::vector<NetCheckFile>& files, double timeoutSeconds) {
    NetCheckResult result;
    const int n = static_cast<int>(files.size());
    // Each file's checkpoint blocks by time, and the time its last block was written.
    std::vector<std::map<double, const NetCheckBlock*>> at(files.size());
    std::vector<double> last(files.size(), -1.0), first(files.size(), -1.0);
    std::set<double> times;
    for (int i = 0; i < n; ++i) {
        for (const NetCheckBlock& b : files[i].blocks) {
            if (first[i] < 0.0 || b.time < first[i]) first[i] = b.time;
            last[i] = std::max(last[i], b.time);
            if (b.end) continue;
            at[i][b.time] = &b;
            times.insert(b.time);
        }
    }
    auto blockOf = [&](int i, double t) -> const NetCheckBlock* {
        const auto it = at[i].find(t);
        return it == at[i].end() ? nullptr : it->second;
    };
    // A file that stops without its end block has left at its last block.
    auto departed = [&](int i, double t) { return !files[i].Ended() && t > last[i] + kTimeEpsilon; };
    auto live = [&](int i, double t) { return blockOf(i, t) != nullptr; };

    // The owner's positions by time, for the distance an object covers, and the speeds its lines
    // give (below 0: unknown).
    std::map<unsigned, std::map<double, Position>> ownerPath;
    std::map<unsigned, std::map<double, double>> ownerLineSpeed;
    for (int i = 0; i < n; ++i)
        for (const auto& [t, b] : at[i])
            for (const auto& [id, o] : b->objects)
                if (o.state == 1) {
                    ownerPath[id][t] = Position{o.x, o.y, o.z};
                    ownerLineSpeed[id][t] = o.speed;
                }
    // Whether the owner put the object somewhere new by t: a jump from its block before, or its
    // first block (what it did just before that, none of its blocks shows).
    auto jumpedInto = [&](unsigned id, double t) {
        const auto& path = ownerPath[id];
        const auto it = path.find(t);
        if (it == path.end()) return false;
        return it == path.begin() || IsJump(*std::prev(it), *it);
    };
    // The owner's block before t, when the object jumped from there to where it is at t; null
    // otherwise.
    auto jumpedFrom = [&](unsigned id, double t) -> const std::pair<const double, Position>* {
        const auto& path = ownerPath[id];
        const auto it = path.find(t);
        if (it == path.end() || it == path.begin() || !IsJump(*std::prev(it), *it)) return nullptr;
        return &*std::prev(it);
    };
    // Where the owner put the object right after t, when it jumped there before its next block;
    // null otherwise.
    auto jumpsRightAfter = [&](unsigned id, double t) -> const Position* {
        const auto& path = ownerPath[id];
        const auto it = path.find(t);
        if (it == path.end() || std::next(it) == path.end() || !IsJump(*it, *std::next(it))) return nullptr;
        return &std::next(it)->second;
    };
    auto rate = [](const std::pair<const double, Position>& a, const std::pair<const double, Position>& b) {
        const double dt = std::fabs(b.first - a.first);
        return dt < kTimeEpsilon ? 0.0 : Apart(a.second, b.second) / dt;
    };
    // The faster of a path's rates into and out of t, a jump being no travel; -1 when none.
    auto pathSpeed = [&](const std::map<double, Position>& path, double t) {
        const auto it = path.find(t);
        if (it == path.end()) return -1.0;
        double speed = -1.0;
        if (it != path.begin() && !IsJump(*std::prev(it), *it)) speed = std::max(speed, rate(*std::prev(it), *it));
        if (std::next(it) != path.end() && !IsJump(*it, *std::next(it)))
            speed = std::max(speed, rate(*it, *std::next(it)));
        return speed;
    };
    // How fast the owner moved the object around t: its path between blocks, and the speed its
    // line gives, since the path averages out a burst (a pilot thrown up who slows and falls
    // again); 0 when neither is known. A copy's own movement never counts: a copy that runs off
    // would widen its own allowance.
    auto speedAround = [&](unsigned id, double t) {
        double line = -1.0;
        if (const auto speeds = ownerLineSpeed.find(id); speeds != ownerLineSpeed.end())
            if (const auto it = speeds->second.find(t); it != speeds->second.end()) line = it->second;
        return std::max({pathSpeed(ownerPath[id], t), line, 0.0});
    };
    // Whether file q's next block after t (its end block too) has its copy where the owner had
    // the object then: at the owner's block of that time, else where it was at t plus its travel.
    auto caughtUpNext = [&](int q, int owner, unsigned id, double t, const NetCheckObject& own, double allowed) {
        const NetCheckBlock* next = nullptr;
        for (const NetCheckBlock& b : files[q].blocks)
            if (b.time > t + kTimeEpsilon && (!next || b.time < next->time)) next = &b;
        if (!next) return false;
        const auto copy = next->objects.find(id);
        if (copy == next->objects.end()) return false;
        if (const NetCheckBlock* same = blockOf(owner, next->time)) {
            const auto there = same->objects.find(id);
            return there != same->objects.end() && Distance(copy->second, there->second) <= allowed;
        }
        return Distance(copy->second, own) <= allowed + speedAround(id, t) * (next->time - t);
    };

    // File i's first block after t (its end block too); null when none.
    auto nextBlock = [&](int i, double t) -> const NetCheckBlock* {
        const NetCheckBlock* next = nullptr;
        for (const NetCheckBlock& b : files[i].blocks)
            if (b.time > t + kTimeEpsilon && (!next || b.time < next->time)) next = &b;
        return next;
    };
    // A block is written in the first frame past its time, later on a busy machine, and shows
    // the world of that frame: whether file q wrote its block of t after file p did, so that it
    // may show what p's owner did after writing (a jump, a kill) and had sent by then.
    auto wroteLater = [&](int q, int p, double t) {
        return blockOf(q, t)->written > blockOf(p, t)->written - kClockSpread;
    };
    // Each file's player ids: the owner field of the objects it owns.
    std::vector<std::set<unsigned>> playerIds(files.size());
    for (int i = 0; i < n; ++i)
        for (const auto& [t, b] : at[i])
            for (const auto& [id, o] : b->objects)
                if (o.state == 1) playerIds[i].insert(o.owner);
    // Whether the object's owner, as the copies at t name it, is a process that writes its first
    // block only after t: a joiner writes none until it has been in play for a while, and what it
    // owned before then shows nowhere as owned.
    auto ownerNotYetWriting = [&](unsigned id, double t) {
        for (int i = 0; i < n; ++i) {
            if (first[i] <= t + kTimeEpsilon) continue;
            for (int q = 0; q < n; ++q) {
                const NetCheckBlock* b = blockOf(q, t);
                if (!b) continue;
                const auto it = b->objects.find(id);
                if (it != b->objects.end() && playerIds[i].count(it->second.owner)) return true;
            }
        }
        return false;
    };

    // The copies name as owner a player none of the files is (a member that writes no file, such
    // as the network walks' forger): there is no owner's line to judge them against.
    auto ownerWritesNoFile = [&](unsigned id, double t) {
        bool named = false;
        for (int q = 0; q < n; ++q) {
            const NetCheckBlock* b = blockOf(q, t);
            if (!b) continue;
            const auto it = b->objects.find(id);
            if (it == b->objects.end()) continue;
            named = true;
            for (int i = 0; i < n; ++i)
                if (playerIds[i].count(it->second.owner)) return false;
        }
        return named;
    };

    std::map<unsigned, Track> tracks;
    char line[256];
    auto report = [&](Track& track, Rule rule, const std::string& text) {
        if (track.reported[rule]) return;
        track.reported[rule] = true;
        result.desyncs.push_back(text);
    };
    for (double t : times) {
        // A time is compared only when every process that ran then wrote its block for it.
        int liveCount = 0;
        bool whole = true;
        for (int i = 0; i < n; ++i) {
            liveCount += live(i, t) ? 1 : 0;
            if (!live(i, t) && first[i] >= 0.0 && first[i] <= t && t <= last[i]) whole = false;
        }
        if (liveCount == 0 || !whole) continue;
        ++result.checkpoints;
        std::set<unsigned> ids;
        for (int i = 0; i < n; ++i)
            if (const NetCheckBlock* b = blockOf(i, t))
                for (const auto& entry : b->objects) ids.insert(entry.first);
        for (auto& [id, track] : tracks) ids.insert(id);
        for (unsigned id : ids) {
            Track& track = tracks[id];
            std::vector<int> owners, holders;
            for (int i = 0; i < n; ++i) {
                const NetCheckBlock* b = blockOf(i, t);
                if (!b) continue;
                const auto it = b->objects.find(id);
                if (it == b->objects.end()) continue;
                holders.push_back(i);
                if (it->second.state == 1) owners.push_back(i);
            }
            // The grace for an object whose last owner left without its end block.
            double grace = kSettle;
            if (track.owner >= 0 && departed(track.owner, t)) grace = timeoutSeconds + kSettle;
            if (owners.size() == 1) {
                const int owner = owners[0];
                if (track.owner != owner) track.ownerSince = t;
                track.owner = owner;
                track.badSince = -1.0;
                track.goneSince = -1.0;
                const NetCheckObject& own = blockOf(owner, t)->objects.at(id);
                if (track.teamKnown && own.team != track.team) track.teamSince = t;
                track.team = own.team;
                track.teamKnown = true;
                if (track.health < 0.0 || std::fabs(own.health - track.health) > kHealthTolerance) {
                    track.health = own.health;
                    track.healthSince = t;
                }
                // The travel a copy's lag may show, from the owner's movement only.
                const double ownerSpeed = speedAround(id, t);
                for (int q = 0; q < n; ++q) {
                    if (q == owner || !live(q, t)) continue;
                    const auto it = blockOf(q, t)->objects.find(id);
                    if (it == blockOf(q, t)->objects.end()) {
                        // A process that joined late may still be hearing what was there before it.
                        // A block written after the owner's may miss what the owner destroyed
                        // after writing its own (its next block no longer has it).
                        const NetCheckBlock* ownerNext = nextBlock(owner, t);
                        const bool destroyedRightAfter =
                            ownerNext && !ownerNext->objects.count(id) && wroteLater(q, owner, t);
                        if (t - track.ownerSince >= kSettle - kTimeEpsilon && t - first[q] >= kSettle - kTimeEpsilon &&
                            !destroyedRightAfter) {
                            std::snprintf(line, sizeof line, "%.3f %u missing on %s (owner %s)", t, id,
                                          files[q].name.c_str(), files[owner].name.c_str());
                            report(track, kMissing, line);
                        }
                        continue;
                    }
                    const NetCheckObject& copy = it->second;
                    const double allowed = kPositionSlack + ownerSpeed * kTravelWindow;
                    if (copy.cls != own.cls) {
                        std::snprintf(line, sizeof line, "%.3f %u class %s on %s, %s on %s", t, id, copy.cls.c_str(),
                                      files[q].name.c_str(), own.cls.c_str(), files[owner].name.c_str());
                        report(track, kClass, line);
                    }
                    if (copy.team != own.team && t - track.teamSince >= kSettle - kTimeEpsilon) {
                        std::snprintf(line, sizeof line, "%.3f %u team %d on %s, %d on %s", t, id, copy.team,
                                      files[q].name.c_str(), own.team, files[owner].name.c_str());
                        report(track, kTeam, line);
                    }
                    const double off = Distance(copy, own);
                    // A copy is placed by its owner's updates alone, each putting it where the
                    // owner had it when sending, so a jump (a respawn, a round's reset) shows on
                    // a copy only once the next update after it arrives. Between the owner's
                    // block before the jump and its next one, the copy may still show where the
                    // object jumped from, or where an update caught it on the way; a new object's
                    // copy stands where its owner built it until then. By the owner's next block
                    // it must be where the owner put it.
                    // Where it jumped from: its owner's place at the block before, plus what
                    // it may have travelled from there before the jump.
                    const auto* from = off > allowed ? jumpedFrom(id, t) : nullptr;
                    const bool stillWhereItJumpedFrom =
                        from && Apart(At(copy), from->second) <=
                                    kPositionSlack + speedAround(id, from->first) * (t - from->first + kTravelWindow);
                    const bool caughtUp = off > allowed && !stillWhereItJumpedFrom && jumpedInto(id, t) &&
                                          caughtUpNext(q, owner, id, t, own, allowed);
                    // A block written after the owner's may show the jump the owner made after
                    // writing its own.
                    const Position* to = off > allowed ? jumpsRightAfter(id, t) : nullptr;
                    const bool alreadyWhereItJumpsTo = to && Apart(At(copy), *to) <= allowed && wroteLater(q, owner, t);
                    if (off > allowed && !stillWhereItJumpedFrom && !caughtUp && !alreadyWhereItJumpsTo) {
                        std::snprintf(line, sizeof line, "%.3f %u position %.3f m off on %s (allowed %.3f)", t, id, off,
                                      files[q].name.c_str(), allowed);
                        report(track, kPosition, line);
                    }
                    if (t - track.healthSince >= kHealthSettle - kTimeEpsilon &&
                        std::fabs(copy.health - own.health) > kHealthTolerance) {
                        std::snprintf(line, sizeof line, "%.3f %u health %.3f on %s, %.3f on %s", t, id, copy.health,
                                      files[q].name.c_str(), own.health, files[owner].name.c_str());
                        report(track, kHealth, line);
                    }
                }
                continue;
            }
            if (holders.empty()) continue;  // gone everywhere
            // Its owner, still here, destroyed it: the copies must follow within 2 s.
            const bool ownerDropped = owners.empty() && track.owner >= 0 && live(track.owner, t) &&
                                      std::find(holders.begin(), holders.end(), track.owner) == holders.end();
            if (ownerDropped) {
                if (track.goneSince < 0.0 || track.goneOwner != track.owner) {
                    track.goneSince = t;
                    track.goneOwner = track.owner;
                }
                if (t - track.goneSince >= kSettle - kTimeEpsilon) {
                    std::snprintf(line, sizeof line, "%.3f %u still on %s after %s destroyed it", t, id,
                                  files[holders[0]].name.c_str(), files[track.owner].name.c_str());
                    report(track, kStillThere, line);
                }
                continue;
            }
            // No owner in sight, the copies naming a process that has yet to write its first
            // block: it is judged from the time that process writes.
            if (owners.empty() && (ownerNotYetWriting(id, t) || ownerWritesNoFile(id, t))) continue;
            if (track.badSince < 0.0) track.badSince = t;
            if (t - track.badSince > grace + kTimeEpsilon ||
                (grace > kSettle && track.owner >= 0 && t > last[track.owner] + grace + kTimeEpsilon)) {
                std::snprintf(line, sizeof line, "%.3f %u owned by %zu processes", t, id, owners.size());
                report(track, kOwnership, line);
            }
        }
    }
    return result;
}

int RunNetCheck(const std::vector<std::string>& profiles, FILE* out) {
    std::vector<NetCheckFile> files;
    for (const std::string& profile : profiles) {
        const std::string path = profile + "/netcheck.txt";
        std::ifstream in(path, std::ios::binary);
        NetCheckFile file;
        file.name = profile;
        if (!in) {
            std::fprintf(out, "%s: cannot read\n", path.c_str());
            files.push_back(file);
            continue;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!ParseNetCheck(text.str(), &file, &error)) {
            std::fprintf(out, "%s: %s\n", path.c_str(), error.c_str());
            return 2;
        }
        files.push_back(file);
    }
    double timeout = 20.0;
    if (const char* ms = std::getenv("GRAVENHOLT_NET_TIMEOUT_MS")) {
        double value = 0.0;
        if (Num_ParseDouble(ms, &value) && value > 0.0) timeout = value / 1000.0;
    }
    const NetCheckResult r = CompareNetCheck(files, timeout);
    for (const std::string& d : r.desyncs) std::fprintf(out, "desync %s\n", d.c_str());
    std::fprintf(out, "checkpoints %d desyncs %zu\n", r.checkpoints, r.desyncs.size());
    return r.desyncs.empty() && r.checkpoints >= 1 ? 0 : 1;
}

}  // namespace content
