/*
 * Connects the network layer to the rest of the game in both directions. Net_InstallSeam fills the
 * net seam and the service tables of persons, craft, game keys, missions and the shell driver with
 * the network's functions, so those callers reach the network only through these entries.
 * FillUpwardHandlers points the network's own handler table and chat window calls back up into the
 * lobby, the shell and the message windows. Net_Reset returns every network, lobby, chat and
 * scoreboard module to its start state and then refills the upward handlers.
 */
#include "lobby/netinstall.h"

#include <algorithm>
#include <cstdio>

#include "core/bytes.h"
#include "core/clock.h"
#include "core/seams/net.h"
#include "fun3d/craftservices.h"
#include "fun3d/gameobject.h"
#include "fun3d/person.h"
#include "interface/gamekeys.h"
#include "missions/services.h"
#include "lobby/connectscreen.h"
#include "lobby/lobbyclient.h"
#include "lobby/lobbycommands.h"
#include "lobby/lobbyscreen.h"
#include "net/nametags.h"
#include "net/netchat.h"
#include "net/netclock.h"
#include "lobby/netdialogs.h"
#include "lobby/netgame.h"
#include "net/netglobals.h"
#include "net/netkills.h"
#include "net/nethandlers.h"
#include "net/netscore.h"
#include "net/netstats.h"
#include "net/netplayers.h"
#include "net/netobjects.h"
#include "net/netprotocol.h"
#include "net/netsession.h"
#include "net/sessiondesc.h"
#include "lobby/staging.h"
#include "platform/clock.h"
#include "platform/netlib/netlib.h"
#include "shell/messagewindow.h"
#include "shell/shelldriver.h"
#include "platform/statereset.h"

namespace {

// The objects' one door: 0 is every other player, anyone else one player; reliable, from here.
int SendMessage(uint16_t to, const uint8_t* data, int size) {
    // Returns 3 without sending when no session handle exists; otherwise player 0 means a
    // broadcast, and any other id gets a send from the local player with flags 1.
    DpHandle* handle = Net_GetSessionHandle();
    if (!handle) return 3;
    if (to == 0) return Net_Broadcast(data, size);
    return Net_Send(handle, Net_GetLocalPlayerId(), to, 1, data, size);
}

// The entries of the game's network that reach up into the lobby and the shell.
void FillUpwardHandlers() {
    // Shared by Net_InstallSeam and Net_Reset, so the upward entries come back each time the
    // handler table is reset.
    NetHandlers& h = Net_Handlers();
    // "NL" and "SL" in play keep the staging list's ready and launched flags current; a joining
    // player gets the launch value this machine knows.
    h.lobbyMessage = Lobby_StagingMessage;
    // These lambdas read the staging state when they are called, so they always see its current
    // launch value and active flag rather than the values at install time.
    h.lobbyValue = [] { return Lobby_Staging().lastLaunchValue; };
    h.lobbyRoomActive = [] { return Lobby_Staging().active; };
    h.lobbyTakeKept = Lobby_TakeKept;
    h.lobbyForgetKept = Lobby_ForgetKept;
    h.isMuted = Net_IsMuted;
    h.mute = Net_Mute;
    h.unmute = Net_Unmute;
    h.runInGameMenu = Shell_RunInGameMenu;
    // True while at least one shell run is going on; netRunInGameShell checks it before opening
    // the in-game menu.
    h.shellActive = [] { return Shell_RunningCount() > 0; };
    ChatWindowCalls& chat = Chat_WindowCalls();
    // Copies the chat window description field by field into a message window description;
    // snprintf truncates the font name to the size of m.font and always terminates it.
    chat.create = [](const ChatWindowDesc& d) {
        MessageWindowDesc m;
        m.x = d.x;
        m.y = d.y;
        m.width = d.width;
        m.height = d.height;
        std::snprintf(m.font, sizeof m.font, "%s", d.font);
        m.colour = d.colour;
        m.lifetime = d.lifetime;
        m.flags = d.flags;
        return MessageWindow_Create(m);
    };
    chat.setFlags = MessageWindow_SetFlags;
    chat.setVisible = MessageWindow_SetVisible;
    chat.addColoredLine = MessageWindow_AddColoredLine;
    chat.destroy = MessageWindow_Destroy;
    chat.isListed = MessageWindow_IsListed;
}

}  // namespace

void Net_InstallSeam() {
    FillUpwardHandlers();
    NetSeam& net = Seam_Net();
    net.isNetworkGame = Net_IsNetworkGame;
    net.isDeathmatch = Net_IsDeathmatch;
    net.allowSniperWeapons = Net_SniperAllowed;
    // The splinter weapon and the splinter powerups both read the same session setting, so one
    // switch allows or forbids both.
    net.allowSplinterWeapon = [] { return Net_GetSplinterAllowed(Net_GetSessionHandle()) != 0; };
    net.allowBarracks = [] { return Net_GetBarracksAllowed(Net_GetSessionHandle()) != 0; };
    net.allowCommTowers = [] { return Net_GetCommSatAllowed(Net_GetSessionHandle()) != 0; };
    net.allowSplinterPowerups = [] { return Net_GetSplinterAllowed(Net_GetSessionHandle()) != 0; };
    net.sendMessage = SendMessage;
    net.playerName = [](uint16_t player) { return Net_GetPlayerName(player); };
    net.sendSniped = Net_SendSniped;
    net.isInternetGame = Net_IsInternetGame;
    // A map's load keeps the session answered (the others' liveness time-out may be short).
    Plat_SetKeepAliveHook(Net_KeepAlive);
    // The verbose network log is on while the network debug display is.
    net.debugFlag = [] { return Net_Globals().statsShown; };
    net.localPlayerId = Net_GetLocalPlayerId;
    net.sendReliable = [](uint16_t to, uint32_t flags, const uint8_t* data, int size) {
        Net_Send(Net_GetSessionHandle(), Net_GetLocalPlayerId(), to, static_cast<int>(flags), data, size);
    };
    // Asks the network library for the session's caps and uses their maxMessage when a handle
    // exists and getCaps returns 0; with no session, or when the query fails, the limit is 512.
    net.maxMessageSize = [] {
        DpCaps caps{};
        DpHandle* handle = Net_GetSessionHandle();
        return handle && NetLib().getCaps(handle, &caps, 0) == 0 ? static_cast<int>(caps.maxMessage) : 512;
    };
    net.reportKill = Net_RecordKill;
    net.nameTagsInvalidate = NameTags_Invalidate;
    net.signalGameStart = Lobby_PumpMessages;

    PersonServices& person = Person_Services();
    person.playerVehicleName = Net_GetVehicleName;
    person.setPendingVehicle = Net_SetPendingVehicle;

    ShellDriver_Services().runNetGameDialog = NetGame_RunDialog;
    ShellDriver_Services().runConnectionScreen = Connect_RunScreen;
    ShellDriver_Services().runLobbyScreen = LobbyScreen_Run;

    CraftServices& craft = Craft_Services();
    craft.netStartRespawnTimer = Net_StartRespawnTimer;
    // A null victim is reported as kNetNoPlayer instead of being dereferenced for its player id.
    craft.netSendKillMessage = [](uint16_t killer, GameObject* victim, int kind, bool ownObject) {
        Net_SendKillMessage(victim ? victim->playerId : kNetNoPlayer, killer, kind, ownObject);
    };
    craft.netReportKill = [](GameObject* object, uint16_t killer) { object->ReportKill(killer); };

    GameKey_Actions().scoreToggle = Scoreboard_Toggle;
    GameKey_Actions().firstGameSetting = Net_GetTimeLimit;
    GameKey_Actions().netDebugToggle = Net_ToggleStats;
    GameKey_Actions().chatToggle = Chat_Toggle;
    GameKey_Actions().chatToAll = Chat_OpenToAll;
    GameKey_Actions().allyToggle = [] { Chat_OpenAllyPrompt(1); };
    GameKey_Actions().unallyToggle = [] { Chat_OpenAllyPrompt(0); };
    craft.netRegister = [](GameObject* object) { NetObject_Register(object); };
    craft.netMarkPlayerObject = [](GameObject* pilot) {
        pilot->playerObject = 1;
        NetObject_Register(pilot);
    };
    NetObjects_Install();
    NetClock_Install();

    MissionServices& scripts = Mission_Services();
    scripts.netIsHost = [] { return Net_IsHost(); };
    // A team slot below 1 is reported as team 1: slot 0 gives 1, slot 3 gives 3.
    scripts.netLocalTeam = [] {
        const int32_t slot = Net_GetTeamSlot();
        return slot >= 1 ? slot : int32_t{1};
    };
    scripts.netSetDeathmatch = Net_SetDeathmatchFlag;
    scripts.netSetScoring = [](bool byTime, bool byLives) {
        ScoreByTime = byTime;
        ScoreByLives = byLives;
    };
    // Any nonzero value is stored as 1 and zero as 0.
    scripts.netSetOutOfLives = [](int value) { Net_Globals().outOfLives = static_cast<uint8_t>(value != 0); };
    scripts.netHostTakeSpawnPoint = Net_HostTakeSpawnPoint;
    scripts.netSpawnPosition = Net_GetSpawnPosition;
    scripts.netPlaceUserAtSpawn = Net_PlaceUserAtSpawn;
    scripts.netLivesLeft = [] { return Net_Globals().livesLeft; };
    // The in-game menu opens only when no shell run is active, so a script cannot stack a second
    // shell on top of one that is already up.
    scripts.netRunInGameShell = [] {
        if (!Net_Handlers().shellActive()) Net_Handlers().runInGameMenu();
    };
    scripts.netHasSession = [] { return Net_GetSession() != nullptr; };
    scripts.netSetMessageHook = Net_SetMessageHook;
    scripts.netAnnounce = [](const char* text) {
        Net_BroadcastText("%s", text);
        Net_Printf("%s", text);
    };
    scripts.netSetLocalTeam = Net_SetTeamSlot;
    scripts.netClearSpawnMark = [] {
        if (NetPlayer* self = Net_FindPlayer(Net_GetLocalPlayerId())) self->status = 0;
    };
    // False with no session, outside a network game, or with no team slot. A host knows its place
    // once its own player record exists; a client knows it from the spawn state.
    scripts.netPlayerPlaceKnown = [] {
        if (!Net_GetSession() || !Net_IsNetworkGame() || Net_GetTeamSlot() < 1) return false;
        return Net_IsHost() ? Net_FindPlayer(Net_GetLocalPlayerId()) != nullptr : Net_SpawnState().known;
    };
    scripts.netIsNetworkGame = Net_IsNetworkGame;
    scripts.netLocalPlayer = Net_GetLocalPlayerId;
    // Reads the kill limit as a 32-bit value at offset kSettingsKillLimitAt in the raw game
    // settings bytes.
    scripts.netKillLimit = [] { return Bytes_I32(Net_Globals().gameSettings + kSettingsKillLimitAt); };
    scripts.netTimeLimit = Net_GetTimeLimit;
    scripts.netTopKills = Scoreboard_GetTopKills;
    // The game ends at the session's next poll, by its end-of-game rule (the flag, then the in-game
    // dialog unless the shell is up): the dialog plays frames of its own, which must not run
    // inside the mission's walk over its processes, where the script asks.
    scripts.netGameOver = [] {
        // Only the first call counts: once the game is over or an end time is pending, later calls
        // change nothing.
        NetGlobals& g = Net_Globals();
        if (g.gameOver || g.sessionEndTime != 0.0f) return;
        // A nonzero end time marks the end as pending, so a clock reading of 0.0 is stored as
        // 0.001; otherwise an end requested at time zero would look unset.
        g.sessionEndTime = std::max(Clock_GetTime(), 0.001f);
    };
    scripts.netBroadcast = [](const uint8_t* data, int size) { Net_Broadcast(data, size); };
    scripts.netAddLocalZoneTime = [](float seconds) {
        // A time outside what the counter holds is no time in the zone.
        if (seconds >= 0.0f && seconds <= kZoneTimeMax) Net_AddLocalScoreTime(seconds);
    };
    // Uses the same bound as the local zone time, and the score is stamped with the current
    // millisecond clock.
    scripts.netAddPlayerZoneTime = [](uint16_t player, float seconds) {
        if (seconds >= 0.0f && seconds <= kZoneTimeMax) NetStats_AddScore(player, seconds, Plat_Milliseconds());
    };
}

// Resets globals, handlers, objects, clock, stats, chat, lobby, staging, the in-game dialog state
// and the scoreboard; the net seam and the service tables filled by Net_InstallSeam are not
// touched here.
void Net_Reset() {
    Net_ResetGlobals();
    Net_ResetHandlers();
    Chat_ResetWindowCalls();
    // Runs right after the handler table and chat window calls have been reset, so the lobby,
    // shell and message window entries are installed again.
    FillUpwardHandlers();
    Net_SetMessageHook(nullptr);
    NetObject_Reset();
    Net_ResetExpectedChecksum();
    // Bandwidth goes back to the built-in profile, and the expected checksum and message hook are
    // cleared.
    Net_UseBandwidthProfile(kNetProfileBuiltIn);
    Net_ResetClock();
    NetStats_Clear();
    Chat_Reset();
    LobbyCommands_Reset();
    LobbyClient_Reset();
    Staging_Reset();
    NetGame_Reset();
    Scoreboard_Reset();
    Scoreboard_Hide();
    // Both scoring modes are cleared so the next mission starts with neither time nor lives
    // scoring until its script sets one.
    ScoreByTime = ScoreByLives = false;
}
GV_STATE_RESET(State, Net_Reset);
