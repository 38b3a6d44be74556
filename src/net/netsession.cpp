#include "net/netsession.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/seams/core.h"
#include "core/app.h"
#include "core/bytes.h"
#include "core/clock.h"
#include "core/cmdline.h"
#include "core/debug.h"
#include "core/exitcodes.h"
#include "core/game.h"
#include "core/playerdef.h"
#include "net/netchat.h"
#include "net/netclock.h"
#include "net/netkills.h"
#include "net/netscore.h"
#include "fun3d/gameobject.h"
#include "fun3d/spawnlist.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "net/netobjects.h"
#include "net/netplayers.h"
#include "net/netprotocol.h"
#include "net/netstats.h"
#include "net/netwire.h"
#include "net/sessiondesc.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/ini.h"
#include "platform/msgbox.h"
#include "platform/netlib/netlib.h"
#include "platform/paths.h"

namespace {

std::unique_ptr<NetSession> g_session;
uint8_t g_receive[1024];

constexpr uint32_t kOnceMs = 1000;
constexpr uint32_t kSpawnHandOutMs = 2000;
constexpr uint32_t kSettingsMs = 20000;
constexpr uint32_t kObjectReadMs = 60000;
constexpr uint32_t kPingIntervalMax = 3000;
constexpr uint32_t kKeepAlivePumpMs = 50;

// Every change of state goes through here (and shows in the trace).
void SetState(NetSession& s, int state) {
    if (s.state == state) return;
    s.state = state;
    Debug_Trace("net: state %d\n", state);
}

bool Due(uint32_t now, uint32_t last, uint32_t every) { return now - last > every; }

int IniInt(const char* file, const char* section, const char* key, int value) {
    const std::string path = Plat_DataPath(file);
    return Plat_IniGetInt(section, key, value, path.c_str());
}

void ReadConfig(NetSession& s) {
    NetSessionConfig& c = s.config;
    NetPlayerConfig& p = Net_PlayerConfig();
    c.maxPing = IniInt("net.ini", "Net", "MaxPing", c.maxPing);
    c.upCount = IniInt("net.ini", "Net", "UpCount", c.upCount);
    c.minBandwidth = IniInt("net.ini", "Net", "MinBandwidth", c.minBandwidth);
    c.maxBandwidth = IniInt("net.ini", "Net", "MaxBandwidth", c.maxBandwidth);
    c.useCompression = IniInt("net.ini", "Net", "UseCompression", c.useCompression);
    c.combinedPing = IniInt("net.ini", "Net", "CombinedPing", c.combinedPing);
    Net_Bandwidth().combinedPing = c.combinedPing != 0;
    p.autoKickStart = static_cast<uint32_t>(IniInt("net.ini", "Net", "AutoKickStart", static_cast<int>(p.autoKickStart)));
    p.autoKickPing = static_cast<uint32_t>(IniInt("net.ini", "Net", "AutoKickPing", static_cast<int>(p.autoKickPing)));
    p.autoKickLoss = static_cast<uint32_t>(IniInt("net.ini", "Net", "AutoKickLoss", static_cast<int>(p.autoKickLoss)));
    p.autoKickTime = static_cast<uint32_t>(IniInt("net.ini", "Net", "AutoKickTime", static_cast<int>(p.autoKickTime)));
}

void ReadTransport(NetSession& s) {
    char file[260] = {}, description[128] = {};
    if (NetLib().getCurrentTransportInfo(Net_GetSessionHandle(), file, sizeof file, description, sizeof description) != 0) {
        Net_Globals().internetTransport = 1;
        return;
    }
    Net_Globals().internetTransport = std::strcmp(description, "Internet") == 0 ? 1 : 0;
    std::string ini = file;
    const size_t dot = ini.find_last_of('.');
    const size_t slash = ini.find_last_of("\\/");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ini.erase(dot);
    ini += ".ini";
    NetSessionConfig& c = s.config;
    c.limitLowNPPI = IniInt(ini.c_str(), "Net", "LimitLowNPPI", c.limitLowNPPI);
    c.limitHiNPPI = IniInt(ini.c_str(), "Net", "LimitHiNPPI", c.limitHiNPPI);
    c.divisorMPPI2NPPI = IniInt(ini.c_str(), "Net", "DivisorMPPI2NPPI", c.divisorMPPI2NPPI);
    c.divisorPing2NPPI = IniInt(ini.c_str(), "Net", "DivisorPing2NPPI", c.divisorPing2NPPI);
}

// ---- library callbacks -------------------------------------------------------------------------

void OnPlayerListed(void*, const DpPlayerRecord* player) {
    if (!g_session) return;
    if (!player || player->id == kNetNoPlayer) {
        SetState(*g_session, kSessionPlayerReady);
        return;
    }
    NetPlayer* record = Net_AddPlayerWithSlot(player->id, player->name, player->blob[kBlobTeamAt] & 7);
    if (player->flags & 1) {
        Net_SetLocalPlayerId(player->id);
        Net_SetPlayerName(player->name);
        if (Net_GetTeamSlot() == -1 && record) Net_SetTeamSlot(record->teamSlot);
    }
}

// The enumeration before play: a record for every player (the list's end changes nothing).
void OnPlayerEnumerated(void*, const DpPlayerRecord* player) {
    if (!player || player->id == kNetNoPlayer) return;
    Net_AddPlayerWithSlot(player->id, player->name, player->blob[kBlobTeamAt] & 7);
}

void OnSessionFound(void*, const uint8_t* desc) {
    if (!g_session) return;
    if (!desc) {
        SetState(*g_session, kSessionJoining);
        return;
    }
    char name[kDescGameNameSize + 1] = {};
    std::memcpy(name, desc + kDescGameNameAt, kDescGameNameSize);
    if (std::strcmp(name, Net_GetGameName()) == 0) Net_ChooseSession(desc);
}

void OnOpened(void*, const uint8_t* desc) {
    if (!g_session) return;
    SetState(*g_session, desc ? kSessionOpened : kSessionFailed);
    if (desc) std::memcpy(Net_Globals().sessionDesc, desc, kDescSize);
    if (desc || Net_IsHost()) return;
    // A refusal the player can act on is said, not left to look like a lost connection.
    const int why = NetLib().openFailure ? NetLib().openFailure(Net_GetSessionHandle()) : 0;
    const char* reason = why == kDpBadPassword    ? "its host refused the password"
                         : why == kDpOtherVersion ? "it runs another version of Gravenholt"
                         : why == kDpGameFull     ? "it is full"
                         : why == kDpGameClosed   ? "it takes no new players"
                         : why == kDpKickedOut    ? "you were kicked out of it and cannot rejoin"
                                                  : nullptr;
    if (!reason) return;
    const std::string text = std::string("Failed to join game ") + Net_GetGameName() + ": " + reason;
    Plat_MessageBox(0, text.c_str(), "Network", 0);
}

void OnPlayerCreated(void*, uint16_t id) {
    if (!g_session) return;
    if (id == kNetNoPlayer) {
        Error_Fatal("Create player failed");
        return;
    }
    Net_SetLocalPlayerId(id);
    SetState(*g_session, kSessionPlayerReady);
    if (Net_IsHost()) {
        NetPlayer* record = Net_AddPlayer(id, Net_GetPlayerName());
        if (Net_GetTeamSlot() == -1 && record) Net_SetTeamSlot(record->teamSlot);
        Net_Globals().hostPlayer = id;
    }
}

// The host's description of a new session.
void FillDescription() {
    uint8_t* d = Net_Globals().sessionDesc;
    std::memset(d, 0, kDescSize);
    d[kDescClassAt] = '_';
    d[kDescTypeAt] = static_cast<uint8_t>(Net_Globals().gameType & 0xFF);
    d[kDescTypeAt + 1] = static_cast<uint8_t>(Net_Globals().gameType >> 8);
    d[kDescLimitAt] = 30;
    d[kDpDescFlags] = 65;
    std::strncpy(reinterpret_cast<char*>(d + kDescGameNameAt), Net_GetGameName(), kDescGameNameSize - 1);
    Desc_SetMissionName(d, Net_GetMissionFile());
    // A game started from the command line has no staging room: it allows what the staging
    // room allows until its host says otherwise (comm towers, barracks, the splinter weapon).
    Desc_SetFlag(d, kDescCommSatAt, true);
    Desc_SetFlag(d, kDescBarracksAt, true);
    Desc_SetFlag(d, kDescSplinterAt, true);
    Bytes_SetU32(d + kDescChecksumAt, Net_GetExpectedChecksum());
}

// ---- the state step ----------------------------------------------------------------------------

// False when the poll must return 0 (state 9).
bool StateStep(NetSession& s) {
    DpHandle* handle = Net_GetSessionHandle();
    switch (s.state) {
    case kSessionEnumerating:
        if (Net_IsHost()) {
            FillDescription();
            SetState(s, kSessionOpening);
            if (NetLib().open(handle, Net_Globals().sessionDesc, OnOpened, nullptr) != 0)
                Error_Fatal("Failed to open network connection");
        } else {
            if (!s.searching) {
                s.searching = true;
                s.searchStart = Plat_Milliseconds();
            }
            SetState(s, kSessionWaitingForSessions);
            uint8_t filter[kDescSize] = {};
            std::memcpy(filter, Net_Globals().sessionDesc, kDescSize);
            if (NetLib().enumSessions(handle, filter, 0, s.enumTimeout, OnSessionFound, nullptr) != 0)
                Error_Fatal("Failed to enum sessions");
        }
        return true;
    case kSessionJoining:
        if (!Net_Globals().sessionChosen) {
            // A pass ends once the answers stop, well before the time-out: a joiner started before
            // its host's game is open (or whose pass lost every answer) looks again, as a player
            // watching the games list would, and gives up only when none came in that time.
            if (s.searching && Plat_Milliseconds() - s.searchStart < s.enumTimeout) {
                Debug_Trace("net: no game %s listed yet: searching again\n", Net_GetGameName());
                SetState(s, kSessionEnumerating);
                return true;
            }
            const std::string text = std::string("Failed to join game ") + Net_GetGameName();
            Plat_MessageBox(0, text.c_str(), "Network", 0);
            Plat_Exit(kExitJoinFailed);
        }
        SetState(s, kSessionOpening);
        if (NetLib().open(handle, Net_Globals().sessionDesc, OnOpened, nullptr) != 0)
            Error_Fatal("Open connection to network for joining");
        return true;
    case kSessionPlayerReady:
        SetState(s, Net_IsHost() ? kSessionInGame : kSessionWaitingForSpawn);
        NetObject_SetOwnerId(Net_GetLocalPlayerId());
        // A joiner loads from here to the end of its play phase's start, for seconds between
        // keep-alives on a slow machine: the others wait for it as for any load.
        if (!Net_IsHost() && handle) NetLib().setLoading(handle, 1);
        return true;
    case kSessionOpened:
        SetState(s, kSessionCreatingPlayer);
        if (NetLib().createPlayer(handle, OnPlayerCreated, nullptr, Net_GetPlayerName()) != 0)
            Error_Fatal("Create player failed");
        return true;
    case kSessionWaitingForSpawn:
        if (Net_SpawnState().received) SetState(s, kSessionInGame);
        return true;
    case kSessionFailed:
        return false;
    default: return true;  // waiting for a callback
    }
}

// The user's craft to the spawn position, once it is known and a craft is there.
void PlaceUser(NetSession& s) {
    const NetSpawnState& spawn = Net_SpawnState();
    GameObject* user = GameObject_GetUser();
    if (!spawn.known || !user) return;
    user->SetPosition(spawn.position);
    s.placeUser = false;
    Debug_Trace("net: spawn %.0f %.0f %.0f\n", spawn.position.x, spawn.position.y, spawn.position.z);
}

// The objects each other player announced, read from their player data.
void ReadOtherPlayersObjects() {
    if (!g_session) return;
    for (uint16_t id = Net_FirstPlayer(nullptr, nullptr, nullptr, nullptr); id != kNetNoPlayer;
         id = Net_NextPlayer(nullptr, nullptr, nullptr, nullptr))
        if (id != Net_GetLocalPlayerId()) {
            NetObject_ReadPlayerObjects(id);
            Net_KeepAlive();
        }
}

}  // namespace

void Net_KeepAlive() {
    if (!g_session) {
        // The staging room's session, and a game's launched from it, are open before the game
        // makes its own state: long work there (the mission's checksum at the launch, the
        // mission's set-up) keeps them answered too.
        static uint32_t lastPump = 0;
        DpHandle* handle = Net_GetSessionHandle();
        const uint32_t now = Plat_Milliseconds();
        const bool open = Net_Globals().lobbyLaunched || Net_Handlers().lobbyRoomActive();
        if (!handle || !open || now - lastPump < kKeepAlivePumpMs) return;
        lastPump = now;
        NetLib().pump(handle);
        return;
    }
    DpHandle* handle = Net_GetSessionHandle();
    const uint32_t now = Plat_Milliseconds();
    if (!handle || now - g_session->lastKeepAlive < kKeepAlivePumpMs) return;
    g_session->lastKeepAlive = now;
    NetLib().pump(handle);
}

void Net_StartPlayPhase() {
    // Building this machine's world holds it for seconds on a slow machine, between keep-alives:
    // the others are told it loads, so that they wait for it as for any load. A joiner from the
    // staging room said so at its launch; one from the command line says it only here.
    if (DpHandle* handle = Net_GetSessionHandle()) NetLib().setLoading(handle, 1);
    Seam_Core().startPlay();
    // What the others built before this machine's world was there (the host's power-ups).
    ReadOtherPlayersObjects();
    if (g_session && g_session->placeUser) PlaceUser(*g_session);
    // Only now does this machine answer every frame: said before the copies were built, the
    // others judged it by the short time-out while a slow machine was still building them, and
    // dropped it before its first frame.
    if (DpHandle* handle = Net_GetSessionHandle()) NetLib().setLoading(handle, 0);
}

void Net_HostTakeSpawnPoint() {
    if (!g_session || !Net_IsNetworkGame() || !Net_IsHost()) return;
    NetPlayer* self = Net_FindPlayer(Net_GetLocalPlayerId());
    if (SpawnListPoint* point = SpawnList_PickRandom()) {
        Net_SetSpawnPosition(point->GetPosition());
        if (self) point->SetClaimant(self);
    }
    if (self) self->status = 0;
}

void Net_PlaceUserAtSpawn() {
    if (!g_session) return;
    g_session->placeUser = true;
    PlaceUser(*g_session);
}

bool Net_EveryExpectedPlayerIn() {
    const char* text = std::getenv("GRAVENHOLT_NET_EXPECT_PLAYERS");
    if (!text || !g_session) return false;
    char* end = nullptr;
    const long expected = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || expected < 1) return false;
    return Net_PlayerCount() >= expected;
}

void Net_RewriteDescription() {
    DpHandle* handle = Net_GetSessionHandle();
    uint8_t* d = Net_Globals().sessionDesc;
    uint32_t size = kDescSize;
    if (!handle || NetLib().getSessionDesc(handle, d, &size) != 0) return;
    // The limit the game's host chose (the map's players) stays: only a game without one gets the
    // new session's 30.
    if (Desc_GetPlayerLimit(d) <= 0) Desc_SetPlayerLimit(d, 30);
    std::memset(d + kDescGameNameAt, 0, kDescGameNameSize);
    std::strncpy(reinterpret_cast<char*>(d + kDescGameNameAt), Net_GetGameName(), kDescGameNameSize - 1);
    Desc_SetMissionName(d, Net_GetMissionFile());
    Desc_SetFlag(d, kDescGameLaunchedAt, true);
    // A joiner never computed the checksum a host publishes: it is taken from this machine's
    // mission files now (they matched the game's when it joined), or every later join is refused
    // as a version mismatch.
    Desc_SetChecksum(d, Net_TakeMissionChecksum(Net_GetMissionFile()));
    NetLib().setSessionDesc(handle, d, 0);
}

int Net_OrdnanceBudgetFor(int players) { return (10 - std::clamp(players, 2, 8)) * 20; }

NetSession* Net_GetSession() { return g_session.get(); }

void Net_CreateSession() {
    g_session = std::make_unique<NetSession>();
    NetSession& s = *g_session;
    // The connection set-up's profile, which "net.ini" may override.
    s.config.minBandwidth = Net_BandwidthProfile().minimum;
    s.config.maxBandwidth = Net_BandwidthProfile().maximum;
    NetGlobals& g = Net_Globals();
    GameGlobals& game = Game_Globals();
    Net_ResetClock();
    NetStats_Clear();
    game.netTimeLimitArmed = false;
    g.sessionEndTime = 0.0f;
    g.gameOver = 0;
    g.outOfLives = 0;
    // Without the host's settings record the lives are the default the scoreboard shows; the
    // record, when it comes, sets them.
    if (!g.gameSettingsKnown) g.livesLeft = kNetDefaultLives;
    Net_SetMessageHook(nullptr);
    const uint32_t now = Plat_Milliseconds();
    s.nextOnce = now;
    s.lastSettings = now;
    s.lastObjectRead = now;

    {
        const uint8_t* def = PlayerDef_Record();
        s.settingsKept = true;
        s.keptFlags = Bytes_U32(def + kPlayerDefOffFlags);
        s.keptDifficulty = Bytes_U32(def + kPlayerDefOffDifficulty);
    }
    // The state the session starts in: the lobby's sessions are ready, a thawed one creates its
    // player, a chosen one is joined, any other is looked for (or opened by the host).
    const bool lobby = g.lobbyLaunched || g.lobbyLaunchedToo;
    s.state = -1;  // so the first state shows in the trace too
    SetState(s, lobby    ? kSessionPlayerReady
                : g.thaw ? kSessionCreatingPlayer
                : g.sessionChosen ? kSessionJoining
                                  : kSessionEnumerating);
    Net_SpawnState() = NetSpawnState{};
    Net_SetLocalPlayerId(kNetNoPlayer);

    bool listPlayers = false;
    // Only a game launched from a staging room plays on that room's session and reads what the
    // room kept for it.
    if (!lobby) Net_Handlers().lobbyForgetKept();
    if (lobby) {
        listPlayers = true;
        // The lobby's players are all there: each tells the others at once that it has started.
        // A joiner waits for its spawn point (state 7) before its own wait for all players, and
        // the host hands spawn points out only from its mission, after its wait for every
        // joiner's "SS": without this the two would wait for each other for ever.
        Net_RestartHandshake();
    } else if (g.thaw) {
        DpHandle* handle = nullptr;
        if (NetLib().create(&handle, nullptr, nullptr, "freeze.dat") == 0) Net_SetSessionHandle(handle);
        listPlayers = true;
    } else {
        if (!Net_GetSessionHandle()) {
            if (!g.sessionChosen) {
                std::memset(g.sessionDesc, 0, kDescSize);
                g.sessionDesc[kDescClassAt] = '_';
                g.sessionDesc[kDescTypeAt] = static_cast<uint8_t>(g.gameType & 0xFF);
                g.sessionDesc[kDescTypeAt + 1] = static_cast<uint8_t>(g.gameType >> 8);
            }
            DpHandle* handle = nullptr;
            // A transport that cannot be made is a failed connection, not a crash further on.
            if (NetLib().create(&handle, Net_GetTransportPath(), g.transportParams, nullptr) != 0 || !handle) {
                SetState(s, kSessionFailed);
                ReadConfig(s);
                return;
            }
            Net_SetSessionHandle(handle);
            const std::string path = Net_GetTransportPath();
            if (!g.gameServer.empty() &&
                (path.find("winet") != std::string::npos || path.find("WINET") != std::string::npos))
                NetLib().setGameServer(handle, g.gameServer.c_str());
        }
        DpCaps caps{};
        NetLib().getCaps(Net_GetSessionHandle(), &caps, 0);
    }
    if (listPlayers) {
        uint32_t size = kDescSize;
        NetLib().getSessionDesc(Net_GetSessionHandle(), g.sessionDesc, &size);
        NetLib().enumPlayers(Net_GetSessionHandle(), g.sessionDesc, OnPlayerListed, nullptr, 1750);
        DpCaps caps{};
        if (NetLib().getCaps(Net_GetSessionHandle(), &caps, 0) == 0 && (caps.flags & 1)) Net_SetHost(true);
    }
    NetObject_SetSession(Net_GetSessionHandle());
    s.pingInterval = 300;
    Scoreboard_Reset();
    Scoreboard_LoadTexts();
    Chat_Create();
    Chat_CreateAllyPrompt();
    ReadConfig(s);
    ReadTransport(s);
}

void Net_DestroySession() {
    if (!g_session) return;
    Net_Handlers().lobbyForgetKept();
    Net_CloseNow();
    Chat_Destroy();
    Chat_DestroyAllyPrompt();
    Scoreboard_Hide();
    Net_RemoveAllPlayers();
    NetObject_SetSession(nullptr);
    Net_SetHost(false);
    Net_SetNetworkGame(false);
    Net_Globals().sessionChosen = false;  // a later session looks for its game again
    // Nothing of this game's end holds the next room or game: a staging room seeing the old game
    // over closed at once ("The game has ended."), and a lost link ended the next game at once.
    Net_Globals().gameOver = 0;
    Net_Globals().sessionClosed = 0;
    Net_Globals().sessionEndTime = 0.0f;
    Net_Globals().endReason = 0;
    // The next game's record gives the team slot (a player coming back is a new player).
    Net_SetTeamSlot(-1);
    // The lobby launches the next game again, if it is the lobby's.
    Net_Globals().lobbyLaunched = Net_Globals().lobbyLaunchedToo = 0;
    DpHandle* handle = Net_GetSessionHandle();
    if (Net_Globals().handleToLobby) {
        Net_Globals().handleToLobby = false;  // closed above; the lobby's again
    } else {
        Net_SetSessionHandle(nullptr);
        if (handle) NetLib().destroy(handle, 0);
    }
    if (g_session->settingsKept) {
        uint8_t* def = PlayerDef_Record();
        const uint32_t forced = Bytes_U32(def + kPlayerDefOffFlags);
        Bytes_SetU32(def + kPlayerDefOffFlags, (forced & ~0x0Fu) | (g_session->keptFlags & 0x0Fu));
        Bytes_SetU32(def + kPlayerDefOffDifficulty, g_session->keptDifficulty);
        PlayerDef_Write();
    }
    g_session.reset();
}

int Net_GetSessionState() { return g_session ? g_session->state : kSessionInGame; }
void Net_SetSessionState(int state) {
    if (g_session) SetState(*g_session, state);
}
bool Net_IsConnecting() { return g_session && g_session->state != kSessionInGame; }
Vector Net_GetSpawnPosition() { return Net_SpawnState().position; }
void Net_SetSpawnPosition(const Vector& at) {
    Net_SpawnState().position = at;
    Net_SpawnState().known = true;
}

bool Net_Poll() {
    if (!g_session) return false;
    NetSession& s = *g_session;
    NetGlobals& g = Net_Globals();
    DpHandle* handle = Net_GetSessionHandle();
    uint32_t now = Plat_Milliseconds();

    // 1. No pause, cheats or difficulty of one's own in a network game.
    {
        uint8_t* def = PlayerDef_Record();
        Bytes_SetU32(def + kPlayerDefOffFlags, Bytes_U32(def + kPlayerDefOffFlags) & ~0x0Fu);
        Bytes_SetU32(def + kPlayerDefOffDifficulty, 2);
    }
    // 2. The ordnance budget by the number of players.
    s.ordnanceBudget = Net_OrdnanceBudgetFor(handle ? NetLib().numPlayers(handle) : 0);
    // 3. Once a second: the host is the lowest id.
    if (static_cast<int32_t>(now - s.nextOnce) >= 0) {
        s.nextOnce = now + kOnceMs;
        Scoreboard_Refresh();
        const uint16_t local = Net_GetLocalPlayerId();
        if (local != kNetNoPlayer && Net_LowestPlayerId() != kNetNoPlayer) Net_SetHost(Net_LowestPlayerId() == local);
    }
    // 5. The receive loop.
    int empty = 0;
    uint32_t t = now;
    for (;;) {
        if (!StateStep(s)) {
            Plat_MessageBox(0, "Could not connect to game", "Network", 0);
            return false;
        }
        handle = Net_GetSessionHandle();
        uint16_t from = 0, to = 0;
        uint32_t size = sizeof g_receive;
        // What the staging room kept for the game came first: it is read first, in its order.
        int result = kDpOk;
        if (!Net_Handlers().lobbyTakeKept(&from, &to, g_receive, &size))
            result = handle ? NetLib().receive(handle, &from, &to, 0, g_receive, &size) : kDpNoMessage;
        t = Plat_Milliseconds();
        if (result == kDpNoMessage) {
            if (++empty >= 3) break;
            continue;
        }
        if (result == kDpSessionLost) {
            NetObject_SetSession(nullptr);
            if (!g.gameOver) {
                g.gameOver = 1;
                g.sessionClosed = 1;
                Net_Handlers().runInGameMenu();
            }
            return true;
        }
        if (result == kDpServerLost) {
            Net_Printf("Connection to game server lost.");
            continue;
        }
        if (result != kDpOk) break;
        empty = 0;
        const int length = static_cast<int>(size);
        // An object update outside play is dropped; the loop reads on, so reliable messages
        // behind it ("PS" among them) are not held up.
        if (from != 0 && length >= 1 && (g_receive[0] == '*' || g_receive[0] == '_') &&
            (from == Net_GetLocalPlayerId() || s.state != kSessionInGame || !Game_Globals().missionRunning))
            continue;
        const NetDispatchResult r = Net_Dispatch(from, g_receive, length);
        if (r == kNetPollReturn0) return false;
        if (r == kNetPollReturn1) return true;
        if (!g_session) return false;
    }
    // Sniper claims that came ahead of their rounds.
    Net_JudgeWaitingSnipes();
    // The host adapts the bandwidth to the pings.
    if (Net_IsHost()) Net_BandwidthStep(now);
    // The user's craft waits for its spawn position ("PS") on a joiner.
    if (s.placeUser) PlaceUser(s);
    // 6. The host's settings every 20 s.
    if (Due(now, s.lastSettings, kSettingsMs)) {
        s.lastSettings = now;
        if (Net_GetLocalPlayerId() != kNetNoPlayer && Net_LowestPlayerId() == Net_GetLocalPlayerId() &&
            g.gameSettingsKnown)
            NetLib().setPlayerData(handle, Net_GetLocalPlayerId(), kKeyGameSettings, g.gameSettings, kSettingsSize, 0);
    }
    // 7. The start-up handshake.
    Net_StartupHandshake(t);
    if (s.waitForAll && s.state == kSessionInGame && Net_AllPlayersStarted()) s.waitForAll = false;
    // 8. The host's spawn hand-out, once its own record is in play.
    if (Net_IsHost() && Due(now, s.lastSpawnHandOut, kSpawnHandOutMs)) {
        const NetPlayer* self = Net_FindPlayer(Net_GetLocalPlayerId());
        if (self && self->status == 0) {
            s.lastSpawnHandOut = now;
            Net_HandOutSpawnPoints();
        }
    }
    // 9. The ping-interval round: lag check and player bitmaps.
    if (!s.waitForAll && Due(now, s.lastPingRound, s.pingInterval) && Net_GetLocalPlayerId() != kNetNoPlayer) {
        s.lastPingRound = now;
        if (s.pingInterval < kPingIntervalMax) s.pingInterval += 10;
        Net_CheckLag(Clock_GetTimeMs());
        Net_PingRound();
        Net_PlayerBitmaps();
    }
    // 10. In play, the objects of every player are read again once a minute.
    if (Game_GetState() == kStateRun && s.state == kSessionInGame && Game_Globals().missionRunning &&
        Due(now, s.lastObjectRead, kObjectReadMs)) {
        s.lastObjectRead = now;
        for (uint16_t id = Net_FirstPlayer(nullptr, nullptr, nullptr, nullptr); id != kNetNoPlayer;
             id = Net_NextPlayer(nullptr, nullptr, nullptr, nullptr))
            if (id != Net_GetLocalPlayerId()) NetObject_ReadPlayerObjects(id);
    }
    // 11. The end of the game: the last player with lives left wins, also when everyone else left.
    // A game that never had company (a host alone launched it) is not over before it began.
    if (Net_PlayerCount() > 1) s.hadCompany = true;
    if (g.sessionEndTime == 0.0f && (g.lobbyLaunched || g.lobbyLaunchedToo) && s.hadCompany &&
        Net_IsLastPlayerStanding()) {
        s.closedAtEnd = NetLib().enableNewPlayers(handle, 0) == kDpOk;
        g.sessionEndTime = Clock_GetTime() + 5.0f;
    }
    if (g.sessionEndTime != 0.0f && Clock_GetTime() > g.sessionEndTime && !g.gameOver) {
        g.gameOver = 1;
        if (!Net_Handlers().shellActive()) Net_Handlers().runInGameMenu();
        return true;
    }
    // 12. After the game: the host tells everyone and closes the session to newcomers.
    if (!g.gameOver) return true;
    // An ended game is closed to newcomers, and its listing says so, as soon as this copy may
    // close it: the one left may have been elected master only after the end began (a master's
    // own fall), and by then the mission's frames have stopped.
    if (!s.closedAtEnd && handle) s.closedAtEnd = NetLib().enableNewPlayers(handle, 0) == kDpOk;
    if (Net_IsHost() && Game_GetState() == kStateRun) {
        const uint8_t message[kMsgGSSize] = {'G', 'S', 0, 0};
        Net_Broadcast(message, kMsgGSSize);
        NetLib().enableNewPlayers(handle, 0);
    }
    return false;
}

void Net_WaitForAllPlayers() {
    if (!g_session) return;
    // Every player of the session has its record from here on, this machine's own among them.
    if (DpHandle* handle = Net_GetSessionHandle())
        NetLib().enumPlayers(handle, Net_Globals().sessionDesc, OnPlayerEnumerated, nullptr, 1750);
    // A joiner's own record is made here, after its "PS": its spawn is known, so it is in play.
    NetPlayer* self = Net_FindPlayer(Net_GetLocalPlayerId());
    if (self && Net_SpawnState().received) self->status = 0;
    // And the objects each player announced are read, once there is a world to put them in: a
    // copy made before the map loads is placed against no terrain and taken for one of the map's
    // own objects. The play phase's start reads them otherwise.
    if (Game_Globals().missionRunning) ReadOtherPlayersObjects();
    NetGlobals& g = Net_Globals();
    if (!(g.lobbyLaunched || g.lobbyLaunchedToo)) return;
    g_session->waitForAll = true;
    Net_RestartHandshake();
    while (g_session && g_session->waitForAll)
        if (!Net_Poll()) break;
}
