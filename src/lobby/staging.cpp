#include "lobby/staging.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/bytes.h"
#include "core/checksum.h"
#include "core/game.h"
#include "lobby/lobbyclient.h"
#include "lobby/lobbycommands.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbysettings.h"
#include "lobby/netgame.h"
#include "missions/selectors.h"
#include "net/netglobals.h"
#include "net/sessiondesc.h"
#include "platform/netlib/netlib.h"
#include "platform/clock.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"

namespace {

// The staging players' enumeration: its answers come from a later library call (the pump).
bool g_enumerating = false;
void OnStagingPlayer(void*, const DpPlayerRecord* player) {
    if (!g_enumerating) return;
    LobbyPlayerList& list = Lobby_StagingPlayers();
    if (player && player->id != kDpNoPlayer) return list.Report(*player);
    g_enumerating = false;
    list.EndPass();
}

void EnumerateStep(DpHandle* handle) {
    if (g_enumerating) return;
    uint8_t desc[kDpDescSize] = {};
    uint32_t size = sizeof desc;
    if (NetLib().getSessionDesc(handle, desc, &size) != kDpOk) return;
    LobbyPlayerList& list = Lobby_StagingPlayers();
    g_enumerating = true;
    list.BeginPass();
    if (NetLib().enumPlayersEx(handle, desc, OnStagingPlayer, nullptr, 0) != kDpOk) {
        g_enumerating = false;
        list.EndPass();
    }
}

std::string Multi(const char* section, const char* key, const char* english) {
    if (std::strcmp(section, "multi_error") == 0) return Net_ErrorText(key, english);
    return Net_Text(key, english);
}

}  // namespace

void Staging_LeaveSession() { Net_Close(false); }
void Staging_EnumeratePlayers() { EnumerateStep(Net_GetSessionHandle()); }

// The player is made under the name he has in the lobby (see LobbyClientState::playerName), which
// he keeps: a game hosted by the second of two "Ann"s does not make him "Ann" and the first "Ann
// (2)" there and back in the room.
static void OnGamePlayerCreated(void* context, uint16_t id) {
    Staging_OnPlayerCreated(context, id);
    if (id != kDpNoPlayer) Lobby_KeepGivenName(Net_GetSessionHandle(), id);
}

void Staging_CreatePlayer() {
    StagingFlags& flags = Staging_Flags();
    if (flags.creatingPlayer) return;
    Chat_Printf(Lobby_ChatBox(), "%s", Net_Text("creating_player", "Creating Player .").c_str());
    flags.creatingPlayer = true;
    const std::string& kept = Lobby_Client().playerName;
    if (NetLib().createPlayer(Net_GetSessionHandle(), OnGamePlayerCreated, nullptr,
                              kept.empty() ? NetDef_Globals().playerName : kept.c_str()) != kDpOk) {
        // The room's next pass leaves the session and says so.
        flags.creatingPlayer = false;
        flags.creationFailed = true;
    }
}

void Staging_Reset() {
    g_enumerating = false;
}

std::string Staging_GameTimeText(const std::string& status, const std::string& gameTime, float seconds) {
    if (!(seconds >= 0.0f && seconds <= 216000.0f)) return "";
    const int total = int(seconds);
    char text[256];
    std::snprintf(text, sizeof text, "%s      %s %2.2d:%2.2d:%2.2d", status.c_str(), gameTime.c_str(), total / 3600,
                  total / 60 % 60, total % 60);
    return text;
}

uint32_t Staging_PingColour(int32_t ping) { return ping > 1000 ? kRowRed : ping > 500 ? kRowYellow : kRowGreen; }
uint32_t Staging_LossColour(int32_t loss) { return loss > 50 ? kRowRed : loss > 25 ? kRowYellow : kRowGreen; }

uint32_t Staging_Hash(const std::string& text) {
    uint32_t h = 0x811c9dc5u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

LobbyPlayerList& StagingModel::List() const { return players ? *players : Lobby_StagingPlayers(); }

std::string StagingModel::Mission() const {
    const char* name = maps ? maps->FileName(maps->selected) : nullptr;
    return name ? name : "";
}

char StagingModel::MapType() const { return maps ? maps->SelectedType() : 'D'; }

bool StagingModel::OffersLimits() const {
    if (MapType() == 'S') return false;
    const std::string mission = Mission();
    return mission.empty() || Missions_ScriptReadsNetLimits(mission.c_str());
}

void StagingModel::Open(bool asHost, bool withSwitch) {
    host = asHost;
    setupSwitch = withSwitch;
    Staging_Flags().joining = !host && !setupSwitch;
    Net_Globals().livesLeft = -1;
    // The limits are this room's host's to give. A record kept from a game before would make the
    // host's record, the same when a player comes back to the game he left, no news: his lives
    // would stay unset, and in play his game would count every other player out of lives and
    // end with him as the last player standing.
    Net_Globals().gameSettingsKnown = false;
    settings.commSat = settings.barracks = settings.splinter = 1;
    // Nothing of a room before this one (a game played from it, a kick, a lost link, a player not
    // made) counts here: its host's launch and this player's ready flag under the same ids would
    // start this machine at once on whatever map the new host has not yet chosen. The players
    // come from this room's listing; the creation or join the room waits for is answered by the
    // library only from a later call.
    List().Clear();
    lineupSeen = List().lineupChanges;
    statusText.clear();
    shownClock.clear();
    LobbyStagingState& lobby = Lobby_Staging();
    lobby.status = 0;
    lobby.gameStart = lobby.sessionLost = lobby.modemSilent = lobby.hostSilent = false;
    lobby.lastPacketValue = 0.0f;
    lobby.gameBegun = false;
    Lobby_ForgetKept();
    Staging_Flags().creationFailed = Staging_Flags().end = false;
    lobby.active = true;
}

StagingEnd StagingModel::Close(const std::string& text, StagingEnd how) {
    // No game follows this room: what was kept for one goes.
    if (how == StagingEnd::Closed) Lobby_ForgetKept();
    if (error && !text.empty()) error(text);
    end = how;
    return how;
}

void StagingModel::PressLaunch() {
    const uint16_t local = Net_GetLocalPlayerId();
    if (local == kNetNoPlayer || Staging_Flags().creatingPlayer || blobTeam < 0) return;
    if (PlayerEntry* e = List().Find(local)) e->ready = true;
    else readyPending = true;
    if (settings.syncStart || !host) readyShown = true;
    else launchRequested = true;
}

void StagingModel::CancelReady() {
    if (PlayerEntry* e = List().Find(Net_GetLocalPlayerId())) e->ready = false;
    readyShown = false;
    readyPending = false;
}

void StagingModel::Launch(DpHandle* handle) {
    // Every machine now loads the mission (this one first reads its files for the checksum):
    // the others wait for each one's load; the notice goes ahead of the launch.
    NetLib().setLoading(handle, 1);
    const std::string mission = Mission();
    Net_SetMissionName(handle, mission.c_str());
    Net_SetMissionFile((mission + ".qmn").c_str());
    Net_SetVehicleName(vehicle.c_str());
    Net_SetNetworkGame(true);
    Net_SetHost(true);
    // The game plays on the room's session and players: it starts ready (state 4) instead of
    // opening a session of its own.
    Net_Globals().lobbyLaunched = 1;
    syncAtLaunch = settings.syncStart != 0;
    Net_LaunchedSynchronous() = syncAtLaunch;
    Net_SetGameLaunched(handle, 1);
    uint8_t message[kMsgSLSize] = {'S', 'L'};
    Bytes_SetU32(message + 2, Net_GetMissionChecksum(handle));  // what the joiners compare with
    Net_Broadcast(message, sizeof message);
    NetLib().enableNewPlayers(handle, syncAtLaunch ? 0 : 1);
    Game_SetState(kStateRun);
    Net_WaitFreeze(handle);
}

StagingEnd StagingModel::StartJoined(DpHandle* handle) {
    // This machine loads the mission from here, the checksum of its files first.
    NetLib().setLoading(handle, 1);
    const std::string mission = Net_GetMissionName(handle);
    const std::string file = mission + ".qmn";
    Net_SetMissionFile(file.c_str());
    // Only the checksum the host published decides: a game whose files differ never starts.
    const uint32_t own = CRC32_GameContent(mission.c_str());
    const uint32_t published = Net_GetMissionChecksum(handle);
    if (mission.empty() || own != published) {
        Staging_LeaveSession();
        Shell_State().nextScreen = kScreenLobby;
        if (!mission.empty() && NetGame_MissionExists(file.c_str()))
            return Close(Net_ErrorText("version_mismatch", "Network error; Mission Version Mismatch"), StagingEnd::Closed);
        return Close(Net_FillPattern(Net_ErrorText("mission_not_found", "Mission %s not found"), mission),
                     StagingEnd::Closed);
    }
    // The game's own name, as its host listed it: this player's settings hold the name of the last
    // game it created, which a session this machine comes to host would be listed under.
    const std::string listed = Net_GetSessionName(handle);
    Net_SetGameName(listed.empty() ? NetDef_Globals().gameName : listed.c_str());
    Net_SetVehicleName(vehicle.c_str());
    Net_SetNetworkGame(true);
    Net_SetHost(false);
    Net_Globals().lobbyLaunched = 1;  // the room's session, as the host's
    Net_LaunchedSynchronous() = settings.syncStart != 0;
    Game_SetState(kStateRun);
    end = StagingEnd::Started;
    return end;
}

void StagingModel::HostSettings(DpHandle* handle) {
    uint8_t record[20];
    // A map that offers no limits plays without them, whatever the boxes held for another map.
    const bool limits = OffersLimits();
    Bytes_SetU32(record + 0, uint32_t(limits ? settings.timeLimit : 0));
    Bytes_SetU32(record + 4, uint32_t(limits ? settings.killLimit : 0));
    Bytes_SetU32(record + 8, uint32_t(settings.flagLimit));
    Bytes_SetU32(record + 12, uint32_t(settings.lives));
    Bytes_SetU32(record + 16, uint32_t(settings.sniper));
    Net_Globals().livesLeft = settings.lives;
    // Published when it changed: every machine applies a record as it arrives.
    if (settingsPublished && std::memcmp(record, publishedSettings, sizeof record) == 0) return;
    Net_ApplyGameSettings(record, sizeof record);
    const uint16_t local = Net_GetLocalPlayerId();
    if (local == kNetNoPlayer || !handle) return;
    if (NetLib().setPlayerData(handle, local, kKeyGameSettings, record, sizeof record, 0) == kDpOk) {
        std::memcpy(publishedSettings, record, sizeof record);
        settingsPublished = true;
    }
}

void StagingModel::TakeHostSettings(DpHandle* handle) {
    const NetGlobals& g = Net_Globals();
    if (g.gameSettingsKnown) {
        settings.timeLimit = int(Bytes_U32(g.gameSettings + 0));
        settings.killLimit = int(Bytes_U32(g.gameSettings + 4));
        settings.flagLimit = int(Bytes_U32(g.gameSettings + 8));
        settings.lives = int(Bytes_U32(g.gameSettings + 12));
        settings.sniper = int(Bytes_U32(g.gameSettings + 16));
    }
    settings.syncStart = Net_GetSyncStart(handle);
    settings.commSat = Net_GetCommSatAllowed(handle);
    settings.barracks = Net_GetBarracksAllowed(handle);
    settings.splinter = Net_GetSplinterAllowed(handle);
    const std::string mission = Net_GetMissionName(handle);
    if (!maps || mission.empty()) return;
    const uint32_t hash = Staging_Hash(mission);
    int index = -1;
    for (size_t i = 0; i < maps->entries.size() && index < 0; ++i) {
        std::string stem = maps->entries[i].file.substr(0, maps->entries[i].file.find('.'));
        if (Staging_Hash(stem) == hash) index = int(i);
    }
    if (index < 0) return;
    const int maximum = maps->MaxPlayers(index);
    if (settings.playerLimit > maximum) settings.playerLimit = maximum;
    if (hash != shownMissionHash) {
        shownMissionHash = hash;
        maps->selected = index;
        if (mapChanged) mapChanged();
    }
}

void StagingModel::TeamAndBlob(DpHandle* handle) {
    const uint16_t local = Net_GetLocalPlayerId();
    if (local == kNetNoPlayer) return;
    const int free = List().FreeTeam(local);
    int team = free > 0 ? (free & 7) : 0;
    if (team == 0) team = 1;
    teamShown = team;
    StagingFlags& flags = Staging_Flags();
    if (!flags.blobDirty && team == blobTeam && vehicle == blobVehicle) return;
    Net_SetPlayerBlob(handle, local, vehicle.c_str(), team);
    if (PlayerEntry* e = List().Find(local)) Net_MakePlayerBlob(e->blob, vehicle.c_str(), team);
    blobTeam = team;
    blobVehicle = vehicle;
    flags.blobDirty = false;
}

StagingEnd StagingModel::Pass() {
    if (end != StagingEnd::None) return end;
    DpHandle* handle = Net_GetSessionHandle();
    StagingFlags& flags = Staging_Flags();
    LobbyStagingState& lobby = Lobby_Staging();
    LobbyPlayerList& list = List();

    // 1. the joining dots (until this machine's player exists), the lobby's messages, the players:
    // the one pinged longest ago is pinged again (the answer is its row's ping and loss), then a
    // step of the listing.
    if (flags.joining && Net_GetLocalPlayerId() != kNetNoPlayer && !flags.creatingPlayer) flags.joining = false;
    if ((flags.joining || flags.creatingPlayer) && chat) chat(". ");
    const uint32_t now = Plat_Milliseconds();
    Lobby_StagingPlayers().PingOldest(handle, now);
    EnumerateStep(handle);
    Lobby_PumpMessages();
    if (readyPending)
        if (PlayerEntry* e = list.Find(Net_GetLocalPlayerId())) {
            e->ready = true;
            readyPending = false;
        }
    list.SendReadyState(handle, Net_GetLocalPlayerId(), now);
    // Another player changed his name, team or vehicle (what the listing brought in): the line-up
    // is not settled.
    if (list.lineupChanges != lineupSeen) {
        lineupSeen = list.lineupChanges;
        statusText = "Waiting";
    }

    // 2. the ends that need no host.
    if (Net_Globals().gameOver) return Close(Net_ErrorText("ended", "The game has ended."), StagingEnd::Closed);
    if (lobby.sessionLost) {
        Game_SetState(kStateShell);
        return Close(Net_ErrorText("disconnected", "You have lost connection to game."), StagingEnd::Closed);
    }
    if (flags.creationFailed) {
        Staging_LeaveSession();
        return Close(Net_ErrorText("fail_create_player", "Failed creating player"), StagingEnd::Closed);
    }
    // The library could not create or join the game (its popup said so): there is no room to
    // wait in.
    if (flags.end) return Close("", StagingEnd::Closed);

    if (host) {
        // 3. the host's settings and launch.
        HostSettings(handle);
        const bool anyone = !list.entries.empty();
        const bool allReady = anyone && list.AllReady();
        const int count = int(list.entries.size());
        const bool mapSelected = !Mission().empty();
        if (allReady && settings.playerLimit < count && !launchRequested) {
            if (error) error(Net_ErrorText("too_many_players", "Too many players for map."));
            list.ClearAllReady();
        } else if (((allReady && count >= 2) || launchRequested) && mapSelected) {
            Launch(handle);
            end = StagingEnd::Started;
            return end;
        } else if (allReady && count < 2 && !launchRequested) {
            if (error) error(Net_ErrorText("need_two_players", "You need at least 2 players."));
            list.ClearAllReady();
            readyShown = false;
        }
    } else {
        // 4. a joiner takes the host's settings and map.
        TakeHostSettings(handle);
    }

    // 5. team and blob.
    TeamAndBlob(handle);

    // 6. the modem.
    if (lobby.modemSilent) {
        Game_SetState(kStateShell);
        return Close(Net_ErrorText("no_modem_response", "Modem is not responding"), StagingEnd::Closed);
    }

    // 8. the host silent.
    if (lobby.hostSilent) return Close(Net_ErrorText("no_host_response", "Host is not responding"), StagingEnd::Closed);

    // 7. the host responds.
    const float elapsed = lobby.lastPacketValue;
    const std::string time = Staging_GameTimeText(Multi("multi_common", "player_status", "Player Status"),
                                                  Multi("multi_common", "game_time", "Game Time"), elapsed);
    if (!time.empty() && time != shownClock) {
        shownClock = time;
        statusText = time;
    }

    if (lobby.status != 0) {
        Staging_LeaveSession();
        Shell_State().kickedOrEnded = true;
        return Close(lobby.status == 2 ? Net_ErrorText("player_drop", "You have been auto-kicked due to lag")
                                       : Net_ErrorText("player_kick", "You have been kicked out"),
                     StagingEnd::Closed);
    }
    const uint16_t local = Net_GetLocalPlayerId();
    const PlayerEntry* own = list.Find(local);
    const bool begun = elapsed > 0.0f || Net_GetGameLaunched(handle) || list.HostLaunched();
    if (!host && own && own->ready && begun) return StartJoined(handle);
    return StagingEnd::None;
}
