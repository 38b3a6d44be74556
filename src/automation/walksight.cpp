// What the walk sees: the objects and points its references name, and its conditions. A play
// walk looks with the player's eyes: only what the user's team sees or senses now, and of deaths
// only those it saw.
#include "automation/walkrun.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Objkr/entity.h"
#include "Terrain/terrheight.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "core/helpers.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/visibility.h"
#include "net/netclock.h"
#include "net/netglobals.h"
#include "net/netobjects.h"
#include "net/netplayers.h"
#include "net/netsession.h"

namespace walk {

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

// A building (or producer) of the reference that the team has seen, out of sight now or not: a
// building stands where the player saw it.
GameObject* KnownBuilding(const Ref& ref) {
    std::vector<GameObject*> objects;
    {
        const WholeWorld whole;
        objects = Objects(ref);
    }
    for (GameObject* object : objects) {
        if (!object->objClass || object->objClass->category == kCategoryCraft || object->objClass->category == kCategoryPerson)
            continue;
        const auto seen = g_walk.timeline.seen.find(object->GetObjHandle());
        if (!g_walk.play || (seen != g_walk.timeline.seen.end() && seen->second.known)) return object;
    }
    return nullptr;
}

bool KnownDead(const Ref& ref);

// An object reference of a play walk with none of its objects in the user's team's sight that
// the player does not know to be gone: the step waits for one to come into view. Whether one is
// there out of sight, or ever was, makes no difference, so the wait tells the walk nothing the
// screen does not (a network player's craft the team cannot follow out of sight: it waits).
bool Unseen(const Ref& ref) {
    if (!g_walk.play || g_walk.wholeWorld || !IsObjectRef(ref) || !Objects(ref).empty()) return false;
    return ref.kind == Ref::Player || !KnownDead(ref);
}

std::string RefText(const Ref& ref) {
    std::string team;  // one team's only: ":TEAM"
    if (ref.team >= 0) team.append(":").append(std::to_string(ref.team));
    switch (ref.kind) {
        case Ref::Handle: return ref.name;
        case Ref::User: return "user";
        case Ref::Newest: return "new:" + ref.name + team;
        case Ref::All: return "all:" + ref.name + team;
        case Ref::Nearest: return "nearest:" + ref.name + team;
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

// Whether an object of the reference that the user's team had seen died out of its sight.
bool DiedUnseen(const Ref& ref) {
    for (const Run::Seen& dead : g_walk.timeline.diedUnseen)
        if (RefNames(ref, dead)) return true;
    return false;
}

// Whether the player has seen an object of the reference die.
bool SawDie(const Ref& ref) {
    for (const Run::Seen& dead : g_walk.timeline.diedInSight)
        if (RefNames(ref, dead)) return true;
    return false;
}

// Whether the player knows of an object of the reference that lives out of sight now: seen
// before, then lost from sight.
bool KnownOutOfSight(const Ref& ref) {
    for (const auto& entry : g_walk.timeline.seen)
        if (entry.second.known && !entry.second.inSight && RefNames(ref, entry.second)) return true;
    return false;
}

// What a player knows of a death: one of the reference's objects was seen to die, and none is
// in sight, none was seen and lost from sight, none the team saw died out of its sight. Objects
// the team never saw count for nothing either way.
bool KnownDead(const Ref& ref) {
    if (!Objects(ref).empty()) return false;
    if (!g_walk.play || g_walk.wholeWorld || !IsObjectRef(ref)) return true;
    if (ref.kind == Ref::User) {
        const WholeWorld whole;
        return Objects(ref).empty();
    }
    // Another player's death is known by a kill line shown naming him, or by seeing it.
    if (ref.kind == Ref::Player) {
        const auto known = g_walk.players.find(ref.name);
        if (known == g_walk.players.end()) return false;
        const WholeWorld whole;
        return known->second.KnownDead(!Objects(ref).empty());
    }
    return SawDie(ref) && !KnownOutOfSight(ref) && !DiedUnseen(ref);
}

// Each frame of a play walk: each network player's craft as the team sees it.
void WatchPlayers() {
    for (const auto& [name, id] : g_walk.netIds) {
        GameObject* craft = static_cast<GameObject*>(NetObject_FindPlayerCraft(id));
        const bool live = Live(craft);
        g_walk.players[name].Frame(live ? craft->GetObjHandle() : 0, live && Sensed(craft));
    }
}

// Each frame of a play walk: what the team sees of every object, and the deaths it did not see
// (an object gone whose last frame was out of sight). A loaded game goes on from the record its
// save kept: its objects may stand in other pool slots, so each record finds its object again by
// the serial the save keeps.
void WatchSight(bool loaded) {
    if (!g_walk.play) return;
    std::map<uint32_t, Run::Seen>& seen = g_walk.timeline.seen;
    if (loaded) {
        std::map<uint32_t, Run::Seen> bySerial;
        for (auto& entry : seen) bySerial.emplace(entry.first & kHandleSerialMask, std::move(entry.second));
        seen.clear();
        for (GameObject* object : GameObject_List()) {
            if (!Live(object)) continue;
            const uint32_t handle = object->GetObjHandle();
            const auto found = bySerial.find(handle & kHandleSerialMask);
            if (found == bySerial.end()) continue;
            found->second.handle = handle;
            seen.emplace(handle, std::move(found->second));
        }
    }
    std::set<uint32_t> live;
    for (GameObject* object : GameObject_List()) {
        if (!Live(object)) continue;
        const uint32_t handle = object->GetObjHandle();
        live.insert(handle);
        auto [it, fresh] = seen.try_emplace(handle);
        if (fresh) {
            char cls[kClassNameSize + 1] = {};
            if (object->objClass) object->objClass->GetDefName(cls);
            it->second.cls = cls;
            it->second.label = object->label ? object->label : "";
            it->second.team = object->GetTeam();
            it->second.handle = handle;
            it->second.player = object->IsRemote() ? object->GetPlayerId() : 0;
        }
        it->second.inSight = Sensed(object);
        it->second.known = it->second.known || it->second.inSight;
    }
    for (auto it = seen.begin(); it != seen.end();) {
        if (live.count(it->first)) {
            ++it;
            continue;
        }
        // One the team never saw leaves nothing the player knows of.
        if (it->second.inSight) g_walk.timeline.diedInSight.push_back(it->second);
        else if (it->second.known) g_walk.timeline.diedUnseen.push_back(it->second);
        it = seen.erase(it);
    }
    WatchPlayers();
}

namespace {

// A play walk's conditions look with the player's eyes: an object counts while the user's team
// sees it (near, alive), and dead holds on what the player knows (KnownDead): one seen to die and
// none left that it saw, since it cannot know of a death not seen. A script walk's look at the
// whole world.
bool HoldsAsWritten(const Cond& c) {
    switch (c.kind) {
        case CondKind::Time: return NowMs() >= Ms(c.value);
        case CondKind::Voice: return Reported(g_walk.timeline.voices, c.name);
        case CondKind::Objective: return Reported(g_walk.timeline.objectives, c.name);
        case CondKind::Near: {
            DVector b{};
            if (!Point(c.b, &b)) return false;
            for (GameObject* a : Objects(c.a)) {
                const DVector p = a->entity->local.posit;
                if (std::hypot(p.x - b.x, p.z - b.z) <= c.value) return true;
            }
            return false;
        }
        // The status panel's hull and ammunition gauges, which show the user's own object (the
        // craft, or the pilot on foot); with none the panel is empty and neither holds.
        case CondKind::HullBelow:
        case CondKind::AmmoBelow: {
            GameObject* user = GameObject_GetUser();
            if (!Live(user)) return false;
            const float ratio = c.kind == CondKind::HullBelow ? user->GetHealthRatio() : user->GetAmmoRatio();
            return ratio < c.value;
        }
        case CondKind::Dead: return KnownDead(c.a);
        case CondKind::Alive: return !Objects(c.a).empty();
        case CondKind::CameraOn: return g_walk.timeline.cameraOn;
        // Over once a scene has run and ended: before any scene there is none to wait out.
        case CondKind::CameraOff: return g_walk.timeline.cameraSeen && !g_walk.timeline.cameraOn;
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
            // The player seen under the name has no record here (the board and the leave line
            // show it) and none of its objects lives on. A play walk knows the last only of what
            // it saw: none of them in sight, none seen and lost from sight, none the team saw
            // that died out of its sight.
            const auto seen = g_walk.netIds.find(c.name);
            if (seen == g_walk.netIds.end() || Net_FindPlayer(seen->second)) return false;
            const uint16_t id = seen->second;
            if (g_walk.play && !g_walk.wholeWorld) return LeaverKnownGone(g_walk.timeline, id);
            for (GameObject* object : GameObject_List())
                if (Live(object) && object->IsRemote() && object->GetPlayerId() == id) return false;
            return true;
        }
        case CondKind::Chat:
            for (const std::string& line : g_walk.chat)
                if (line.find(c.name) != std::string::npos) return true;
            return false;
    }
    return false;
}

}  // namespace

// "not COND" holds while COND does not: it looks with the same eyes, so "not alive A" is the radar
// showing none of A, whether or not one lives out of sight. "A or B" holds while either does: the
// step's reaction time runs from the frame the first of them was seen to hold.
bool Holds(const Cond& c) {
    if (HoldsAsWritten(c) != c.negated) return true;
    return std::any_of(c.orElse.begin(), c.orElse.end(), [](const Cond& other) { return Holds(other); });
}

bool LeaverKnownGone(const Run::Timeline& timeline, uint16_t player) {
    for (const auto& entry : timeline.seen)
        if (entry.second.player == player && entry.second.known) return false;
    for (const Run::Seen& dead : timeline.diedUnseen)
        if (dead.player == player) return false;
    return true;
}

bool Reacted(bool holds, bool* seen, uint64_t* seenMs) {
    if (!g_walk.play) return holds;
    if (!*seen) {
        if (!holds) return false;
        *seen = true;
        *seenMs = NowMs();
    }
    return NowMs() >= *seenMs + kReactionMs;
}

}  // namespace walk
