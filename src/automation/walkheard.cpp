// What the walk hears and logs as it comes: the script's events, the network session's state,
// players, spawn points and end, and the chat lines shown.
#include "automation/walkrun.h"

#include <cmath>
#include <cstdio>

#include "audio/audiomessage.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "fun3d/gameobject.h"
#include "missions/scriptevents.h"
#include "net/netglobals.h"
#include "net/netkills.h"
#include "net/netplayers.h"
#include "net/netscore.h"
#include "net/netsession.h"

namespace walk {

void Heard(const ScriptEvent& event) {
    if (g_walk.finished || g_walk.leaving) return;
    if (event.kind == ScriptEventKind::Build && g_walk.walkBuilds) return;
    Run::Timeline& heard = g_walk.timeline;
    // A script walk counts a voice as the script queues it; a player hears it when it plays, after
    // the messages queued before it.
    if (event.kind == ScriptEventKind::Voice) (g_walk.play ? heard.voicesQueued : heard.voices).push_back(event.name);
    if (event.kind == ScriptEventKind::Objective) heard.objectives.push_back(event.name);
    if (event.kind == ScriptEventKind::Camera) {
        heard.cameraOn = event.on;
        heard.cameraSeen = heard.cameraSeen || event.on;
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

void WatchVoices(bool loaded) {
    if (!g_walk.play) return;
    if (loaded) g_walk.voicePlaying = 0;
    const int playing = AudioMessage_PlayingId();
    if (playing == 0 || playing == g_walk.voicePlaying) {
        g_walk.voicePlaying = playing;
        return;
    }
    g_walk.voicePlaying = playing;
    // The message queued first of those of its name (a name may be queued more than once).
    std::vector<std::string>& queued = g_walk.timeline.voicesQueued;
    const char* name = AudioMessage_PlayingName();
    for (auto it = queued.begin(); it != queued.end(); ++it)
        if (Text_CompareNoCase(it->c_str(), name) == 0) {
            g_walk.timeline.voices.push_back(*it);
            queued.erase(it);
            return;
        }
}

bool KillLineOf(const std::string& line, const std::string& name) {
    if (name.empty()) return false;
    // Each kind of a player's loss as the chat window shows it, by no killer or by one (whose name
    // follows); a building's loss is no death of the player, nor an ejection (the pilot lives on).
    for (const int kind : {'P', 'S', 'D'})
        for (const bool own : {false, true})
            for (const bool known : {false, true}) {
                std::string shown = KillText_Compose(name.c_str(), "", kind, own, known);
                while (!shown.empty() && shown.back() == ' ') shown.pop_back();
                if (line.compare(0, shown.size(), shown) == 0 && (line.size() == shown.size() || line[shown.size()] == ' ' ||
                                                                 line[shown.size()] == '\n' || line[shown.size()] == '\r'))
                    return true;
            }
    return false;
}

void Run::PlayerSight::Frame(uint32_t liveCraft, bool seen) {
    if (liveCraft == 0 && craft != 0 && inSight) deathKnown = true;
    if (liveCraft != 0 && liveCraft != craft) deathKnown = false;
    craft = liveCraft;
    inSight = liveCraft != 0 && seen;
}

void Run::PlayerSight::Shown(const std::string& line, const std::string& name) {
    if (KillLineOf(line, name)) deathKnown = true;
}

void HeardChat(const char* text) {
    if (!g_walk.result || g_walk.finished) return;
    g_walk.chat.emplace_back(text);
    for (auto& [name, sight] : g_walk.players) sight.Shown(text, name);
    const std::string line =
        std::to_string(g_walk.result->frames) + " " + TimeText(Clock_GetTime()) + " chat " + text;
    if (g_walk.started) {
        Log(line);
    } else {
        g_walk.beforeStart.push_back(line);
    }
}

}  // namespace walk
