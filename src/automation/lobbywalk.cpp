#include "automation/lobbywalk.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "core/helpers.h"
#include "lobby/connectscreen.h"
#include "lobby/lobbyclient.h"
#include "lobby/lobbycommands.h"
#include "lobby/lobbycontrols.h"
#include "lobby/lobbypopups.h"
#include "lobby/lobbyscreen.h"
#include "lobby/lobbyservers.h"
#include "lobby/netdialogs.h"
#include "net/netglobals.h"
#include "net/netwire.h"
#include "net/sessiondesc.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "shell/hubmenus.h"
#include "shell/shelldriver.h"
#include "automation/headlessplay.h"

namespace {

// Shell frames before the screen is looked at again after a click (its three events have played
// and what it opens has come), and after one that should have changed the screen: a click the
// screen did not take is repeated after that.
constexpr int kClickSettles = 6;
constexpr int kClickRetry = 30;
// Kill limit option steps before the wanted value counts as missing from the box.
constexpr int kMaxLimitClicks = 12;
constexpr uint32_t kLimitClickShows = 1500;  // ms a kill-limit click may take to show
// ms a ready joiner waits, its own row gone from the staging room, for its game to begin.
constexpr uint32_t kOwnRowGoneWait = 10000;

struct Walk {
    bool active = false;
    bool hooked = false;
    void (*previous)() = nullptr;
    LobbyWalkPlan plan;
    std::function<void(const std::string&)> log, fail;
    LobbyStage stage = LobbyStage::Done;
    uint32_t stageStart = 0;
    int delay = 0;
    int settle = 0;        // frames the current screen has shown
    WindowHandle seen = 0;  // the top dialog last looked at
    int limitClicks = 0;
    uint32_t limitBeforeClick = 0;  // the kill limit the room showed when its box was last clicked
    uint32_t limitClickAt = 0;      // when (milliseconds)
    uint32_t ownGoneAt = 0;         // when the player's own row left the staging room (0: it is there)
    std::string waiting;  // what the stage waits for now, for the give-up's reason
    bool missionsRead = false;
    MissionList missions;
    // The way back after the game (LobbyWalk_Leave).
    double holdSeconds = 0.0;
    int roomPlayers = 1;
    std::function<void()> done;
    bool inDialog = false;      // the in-game dialog has shown
    bool holding = false;       // the ended game's dialog is kept open until holdEnd
    uint32_t holdEnd = 0;
    std::string dialogShown;    // its caption and RETURN TO GAME as last logged
    std::string gameRow;        // the game's row in the games list as last logged
    bool gameListed = false;    // the games list has shown the game since the lobby came back
};
Walk g_walk;

void Frame();

uint32_t KillLimitShown() {
    const uint8_t* p = Net_Globals().gameSettings + kSettingsKillLimitAt;
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
}

void Reach(LobbyStage stage) {
    g_walk.stage = stage;
    g_walk.stageStart = Plat_Milliseconds();
    g_walk.delay = 0;
    g_walk.ownGoneAt = 0;
    g_walk.waiting.clear();
    if (stage != LobbyStage::Done && g_walk.log) g_walk.log(std::string("lobby ") + LobbyWalk_StageName(stage));
}

void Fail(const std::string& why) {
    if (!g_walk.active) return;
    const std::string text = std::string("the lobby stage \"") + LobbyWalk_StageName(g_walk.stage) + "\": " + why;
    auto fail = g_walk.fail;
    LobbyWalk_Stop();
    if (fail) fail(text);
}

void Queue(const std::string& events) { HeadlessPlay_Queue(events); }

void Click(const PlatRect& r, int settle = kClickSettles) {
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    Queue("1 mouseto " + std::to_string(x) + " " + std::to_string(y) + "\n2 mousedown left\n3 mouseup left\n");
    g_walk.delay = settle;
}

// Into the popup's first edit, a key a frame: what it holds rubbed out (End, then Backspace for
// each character and a few more), then the characters (letters and digits); once the edit holds
// the text, Enter.
void Type(WindowHandle popup, const std::string& text) {
    static const char* const kDigits[] = {"Zero", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
    std::string keys;
    int at = 1;
    auto key = [&](const std::string& name) {
        keys += std::to_string(at) + " keydown " + name + "\n" + std::to_string(at) + " keyup " + name + "\n";
        ++at;
    };
    const std::string held = Plat_GetDlgItemText(popup, kControlPopupEdit1);
    if (held == text) {
        key("Enter");
    } else {
        key("End");
        for (size_t i = 0; i < held.size() + 4; ++i) key("Backspace");
        for (char c : text)
            key(std::isdigit(static_cast<unsigned char>(c)) ? kDigits[c - '0'] : std::string(1, char(std::toupper(c))));
    }
    Queue(keys);
    g_walk.delay = at + kClickSettles;
}

const ShellButton* Button(const ShellScreen& screen, const std::string& caption, const char* key = nullptr) {
    for (const ShellScreen::Button& b : screen.buttons)
        if (b.widget && b.widget->visible && (key ? b.key == key : caption == b.widget->caption)) return b.widget.get();
    return nullptr;
}

// Clicks the button; false when the screen shows none such.
bool Press(const ShellScreen& screen, const std::string& caption, const char* key = nullptr, int settle = kClickRetry) {
    const ShellButton* b = Button(screen, caption, key);
    if (!b || !b->enabled) return false;
    Click(b->rect, settle);
    return true;
}

// The row of the list box whose item data is the value, chosen as the player's click chooses it.
bool ChooseRow(WindowHandle dialog, int list, LResult data) {
    const LResult count = Plat_SendDlgItemMessage(dialog, list, LB_GETCOUNT, 0, 0);
    for (LResult row = 0; row < count; ++row)
        if (Plat_SendDlgItemMessage(dialog, list, LB_GETITEMDATA, WParam(row), 0) == data) {
            Plat_SendDlgItemMessage(dialog, list, LB_SETCURSEL, WParam(row), 0);
            Plat_SendMessage(dialog, WM_COMMAND, WParam(list) | (WParam(LBN_SELCHANGE) << 16), 0);
            g_walk.delay = kClickSettles;
            return true;
        }
    return false;
}

bool SameName(const std::string& a, const std::string& b) { return Text_CompareNoCase(a.c_str(), b.c_str()) == 0; }

// ---- the screens ------------------------------------------------------------------------------

void OnConnection(ConnectScreen& screen) {
    const LobbyWalkPlan& plan = g_walk.plan;
    // The character: chosen when listed, else made with New.
    const int selected = screen.names.Selected();
    if (selected < 0 || !SameName(screen.names.entries[size_t(selected)].name, plan.character)) {
        for (size_t i = 0; i < screen.names.entries.size(); ++i)
            if (SameName(screen.names.entries[i].name, plan.character)) {
                Plat_SendDlgItemMessage(screen.dialog, kControlConnectCharacters, LB_SETCURSEL, WParam(i), 0);
                Plat_SendMessage(screen.dialog, WM_COMMAND,
                                 WParam(kControlConnectCharacters) | (WParam(LBN_SELCHANGE) << 16), 0);
                g_walk.delay = kClickSettles;
                return;
            }
        if (!Press(screen, ShellScreen::TextIn("multi_common", "new", "New")))
            return Fail("the connection screen shows no New");
        return;
    }
    // The transport.
    const int wanted = plan.internet ? kConnectInternet : kConnectLan;
    if (screen.kind != wanted) {
        for (size_t i = 0; i < screen.transports.size(); ++i)
            if (Connect_KindOf(screen.transports[i].name, 0) == wanted) {
                if (!ChooseRow(screen.dialog, kControlConnectTransports, LResult(i)))
                    return Fail("the transport " + screen.transports[i].name + " has no row");
                return;
            }
        return Fail(std::string("the library offers no ") + (plan.internet ? "Internet" : "TCP/IP LAN") + " transport");
    }
    // The lobby server, once the search lists it.
    if (plan.internet) {
        LobbyServerList* servers = screen.servers.get();
        g_walk.waiting = "the lobby server " + plan.server + " in the server list";
        if (!servers) return;
        std::string name;
        if (servers->selected >= 0 && size_t(servers->selected) < servers->entries.size() &&
            LobbyServerList::RowName(LobbyServerList::RowText(servers->entries[size_t(servers->selected)]), &name) &&
            name == plan.server) {
            // Chosen: NEXT below.
        } else {
            for (size_t i = 0; i < servers->entries.size(); ++i)
                if (LobbyServerList::RowName(LobbyServerList::RowText(servers->entries[i]), &name) && name == plan.server) {
                    Plat_SendDlgItemMessage(screen.dialog, kControlConnectServers, LB_SETCURSEL, WParam(i), 0);
                    Plat_SendMessage(screen.dialog, WM_COMMAND,
                                     WParam(kControlConnectServers) | (WParam(LBN_SELCHANGE) << 16), 0);
                    g_walk.delay = kClickSettles;
                    return;
                }
            return;  // not listed yet
        }
    }
    if (!Press(screen, ShellScreen::TextIn("multi_common", "next", "NEXT")))
        return Fail("the connection screen shows no NEXT");
}

bool InRoom() {
    const uint16_t local = Net_GetLocalPlayerId();
    if (local == kNetNoPlayer) return false;
    for (const PlayerEntry& e : Lobby_RoomPlayers().entries)
        if (e.id == local) return true;
    return false;
}

const SessionEntry* HostsGame() {
    for (const auto& entry : Lobby_Games().entries)
        if (entry && entry->Name() == g_walk.plan.game) return entry.get();
    return nullptr;
}

void OnLobby(ShellScreen& screen) {
    if (g_walk.stage == LobbyStage::Room) {
        g_walk.waiting = "this player in a room of the lobby";
        if (InRoom()) Reach(g_walk.plan.host ? LobbyStage::CreateGame : LobbyStage::JoinGame);
        return;
    }
    if (g_walk.stage == LobbyStage::CreateGame) {
        if (!Press(screen, ShellScreen::TextIn("multi_two", "create_game", "CREATE GAME")))
            Fail("the lobby shows no CREATE GAME");
        return;
    }
    if (g_walk.stage != LobbyStage::JoinGame) return Fail("the lobby showed again");
    const SessionEntry* game = HostsGame();
    if (!game) {
        std::string listed;
        for (const auto& entry : Lobby_Games().entries)
            if (entry) listed += (listed.empty() ? "" : ", ") + entry->Name();
        g_walk.waiting = "the game " + g_walk.plan.game + " in the games list (listed: " + (listed.empty() ? "none" : listed) + ")";
        return;
    }
    // A game just created names its mission once its host's staging room has picked one: until
    // then the lobby would refuse it as a mission this machine lacks.
    const std::string mission = LobbyScreen_MissionName(game->desc);
    if (!SameName(mission, g_walk.plan.map)) {
        g_walk.waiting = "the game " + g_walk.plan.game + " on the map " + g_walk.plan.map + " (it names \"" + mission + "\")";
        return;
    }
    const SessionEntry* chosen = Lobby_Games().Selected();
    if (chosen != game) {
        g_walk.waiting = "the game " + g_walk.plan.game + " chosen in the games list";
        ChooseRow(screen.dialog, kControlLobbyGames, LResult(game->Key()));
        return;
    }
    // Its turn: the players meant to come first are in (the chosen game's players list shows them).
    if (g_walk.plan.after > 0) {
        std::string why;
        const LobbyJoinTurn turn = LobbyWalk_JoinTurn(*game, Lobby_GamePlayers(), g_walk.plan.after, &why);
        if (turn == LobbyJoinTurn::Fail) return Fail(why);
        if (turn == LobbyJoinTurn::Wait) {
            g_walk.waiting = why;
            return;
        }
    }
    g_walk.waiting = "JOIN GAME to open the staging room";
    if (!Press(screen, ShellScreen::TextIn("multi_two", "join_game", "JOIN GAME"))) Fail("the lobby shows no JOIN GAME");
}

PlayerEntry* OwnStagingEntry() {
    const uint16_t local = Net_GetLocalPlayerId();
    return local == kNetNoPlayer ? nullptr : Lobby_StagingPlayers().Find(local);
}

void OnStaging(ShellScreen& screen) {
    const LobbyWalkPlan& plan = g_walk.plan;
    LobbyPlayerList& players = Lobby_StagingPlayers();
    PlayerEntry* own = OwnStagingEntry();
    switch (g_walk.stage) {
        case LobbyStage::CreateGame:
        case LobbyStage::JoinGame:
            if (plan.host != Net_IsHost()) return Fail(plan.host ? "the staging room opened as joiner" : "the staging room opened as host");
            Reach(LobbyStage::Staging);
            return;
        case LobbyStage::Staging: {
            if (!own) return;  // the player is still being made
            if (!plan.host) return Reach(LobbyStage::Ready);
            // The map.
            const char* mission = Net_GetMissionName(Net_GetSessionHandle());
            if (!mission || !SameName(mission, plan.map)) {
                if (!g_walk.missionsRead) {
                    g_walk.missions.pump = [] {};
                    g_walk.missions.Load("netmis.txt");
                    g_walk.missionsRead = true;
                }
                const int index = g_walk.missions.IndexOf(plan.map.c_str());
                if (index < 0 || !ChooseRow(screen.dialog, kStagingMapList, LResult(index)))
                    return Fail("the staging room lists no map " + plan.map);
                return;
            }
            // The kill limit, stepped through its box.
            if (plan.killLimit >= 0 && (!Net_Globals().gameSettingsKnown || KillLimitShown() != uint32_t(plan.killLimit))) {
                if (!Net_Globals().gameSettingsKnown) return;  // the room's first pass publishes them
                // A click shows once the room publishes its settings again, which a busy machine
                // can take longer than a click's settling frames for: the next click waits for it
                // (or for a second and a half, should a click have been lost), or it would step past
                // the value it wants.
                if (g_walk.limitClicks > 0 && KillLimitShown() == g_walk.limitBeforeClick &&
                    Plat_Milliseconds() - g_walk.limitClickAt < kLimitClickShows) {
                    g_walk.waiting = "the kill limit's last click in the staging room";
                    return;
                }
                if (++g_walk.limitClicks > kMaxLimitClicks)
                    return Fail("the kill limit " + std::to_string(plan.killLimit) + " is not among the room's");
                g_walk.limitBeforeClick = KillLimitShown();
                g_walk.limitClickAt = Plat_Milliseconds();
                if (!Press(screen, "", "kill_limit", kClickSettles)) return Fail("the staging room shows no Kill Limit");
                return;
            }
            if (int(players.entries.size()) < plan.players) {
                g_walk.waiting = std::to_string(plan.players) + " players in the staging room (there are " +
                                 std::to_string(players.entries.size()) + ")";
                return;
            }
            if (int(players.entries.size()) > plan.players)
                return Fail(std::to_string(players.entries.size()) + " players came, not " + std::to_string(plan.players));
            return Reach(LobbyStage::Ready);
        }
        case LobbyStage::Ready: {
            if (!own) {
                // The host's launch can take a joiner's room down, its own row first, a moment
                // before the joiner's game begins (which moves the walk on, LobbyWalk_Began); a
                // busy machine draws that moment. A row gone for longer is a player gone.
                const uint32_t now = Plat_Milliseconds();
                if (!g_walk.ownGoneAt) g_walk.ownGoneAt = now ? now : 1;
                if (!plan.host && now - g_walk.ownGoneAt < kOwnRowGoneWait) {
                    g_walk.waiting = "the game to begin, its own row gone from the staging room";
                    return;
                }
                return Fail("this player left the staging room's list");
            }
            g_walk.ownGoneAt = 0;
            if (!plan.host) {
                if (own->ready) return Reach(LobbyStage::Launch);
                // Ready once the room shows the host's kill limit: a player launched before the
                // host's settings reached it would begin its game without them.
                if (plan.killLimit >= 0 && (!Net_Globals().gameSettingsKnown || KillLimitShown() != uint32_t(plan.killLimit))) {
                    g_walk.waiting = "the host's kill limit " + std::to_string(plan.killLimit) + " in the staging room";
                    return;
                }
                if (!Press(screen, "", "launch")) return Fail("the staging room shows no LAUNCH");
                return;
            }
            // The host launches once every other player is ready.
            for (const PlayerEntry& e : players.entries)
                if (e.id != own->id && !e.ready) {
                    g_walk.waiting = "the player " + e.name + " to be ready";
                    return;
                }
            if (!Press(screen, "", "launch")) return Fail("the staging room shows no LAUNCH");
            return Reach(LobbyStage::Launch);
        }
        case LobbyStage::Launch:
            // A host's launch the room did not take is pressed again; a joiner waits for the host.
            if (plan.host && Net_GetSessionHandle() && !Net_GetGameLaunched(Net_GetSessionHandle()))
                Press(screen, "", "launch");
            return;
        default:
            return Fail("the staging room showed again");
    }
}

// ---- the way back after the game ------------------------------------------------------------

void OnNetGameDialog(ShellScreen& screen) {
    g_walk.inDialog = true;
    // The dialog's caption over its statistics is its first label: "Game Stats" while the game
    // runs, the game's end and result once it is over.
    const std::string caption = screen.labels.empty() ? std::string() : std::string(screen.labels.front()->text);
    const std::string returnCaption = ShellScreen::TextIn("escape", "return_to_game", "RETURN TO GAME");
    const bool offersReturn = Button(screen, returnCaption) != nullptr;
    const std::string shown = "lobby dialog " + caption + (offersReturn ? "; " : "; no ") + returnCaption;
    if (shown != g_walk.dialogShown) {
        g_walk.dialogShown = shown;
        if (g_walk.log) g_walk.log(shown);
    }
    if (Net_Globals().gameOver != 0) {
        if (offersReturn || caption == screen.Text("game_stats", "Game Stats")) {
            g_walk.waiting = "the in-game dialog to say that the game has ended";
            return;
        }
        if (!g_walk.holding) {
            g_walk.holding = true;
            g_walk.holdEnd = Plat_Milliseconds() + uint32_t(std::lround(g_walk.holdSeconds * 1000.0));
        }
        if (int32_t(Plat_Milliseconds() - g_walk.holdEnd) < 0) {
            g_walk.waiting = "the ended game's dialog to have been shown long enough";
            return;
        }
    }
    g_walk.waiting = "LEAVE GAME to take the player to the lobby";
    if (!Press(screen, "", "leave_game")) Fail("the in-game dialog shows no LEAVE GAME");
}

void OnWayBack(const ShellRunning& top, ShellScreen& screen) {
    if (top.templateId == kTemplateConnection || top.screen == kScreenMain)
        return Fail("the game went back to the " + std::string(top.templateId == kTemplateConnection ? "connection screen" : "main menu") +
                    ", not the lobby");
    if (g_walk.stage == LobbyStage::Leave) {
        if (top.templateId == kTemplateNetGame) return OnNetGameDialog(screen);
        if (top.templateId == kTemplateLobby) {
            if (!g_walk.inDialog) return Fail("the lobby showed before the in-game dialog");
            Reach(LobbyStage::Back);
        }
        return;
    }
    if (top.templateId != kTemplateLobby) {
        g_walk.waiting = "the lobby's screen";
        return;
    }
    const SessionEntry* game = HostsGame();
    std::string row;
    if (game) {
        g_walk.gameListed = true;
        row = "lobby game " + g_walk.plan.game + " " + std::to_string(game->CurrentPlayers()) + " of " +
              std::to_string(game->MaxPlayers()) + (game->Joinable() ? " open" : " locked");
    } else if (g_walk.gameListed) {
        row = "lobby game " + g_walk.plan.game + " gone";
    }
    if (!row.empty() && row != g_walk.gameRow) {
        g_walk.gameRow = row;
        if (g_walk.log) g_walk.log(row);
    }
    // The listing shows the game ended once it is locked or gone (a row that has lost its session
    // stays, locked, until its passes age it out).
    const bool ended = !game || !game->Joinable();
    const int inRoom = InRoom() ? int(Lobby_RoomPlayers().entries.size()) : 0;
    if (!ended || inRoom < g_walk.roomPlayers) {
        g_walk.waiting = std::to_string(g_walk.roomPlayers) + " players in this player's room (it shows " +
                         std::to_string(inRoom) + ")" +
                         (ended ? "" : " and the game " + g_walk.plan.game + " locked or gone from the games list");
        return;
    }
    Reach(LobbyStage::Done);
    auto done = std::move(g_walk.done);
    LobbyWalk_Stop();
    if (done) done();
}

void Frame() {
    if (g_walk.previous) g_walk.previous();
    if (!g_walk.active || g_walk.stage == LobbyStage::Done) return;
    const uint32_t limitMs = uint32_t(std::lround(g_walk.plan.stageSeconds * 1000.0));
    if (Plat_Milliseconds() - g_walk.stageStart > limitMs) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", g_walk.plan.stageSeconds);
        return Fail(std::string("it did not end within ") + seconds + " s" +
                    (g_walk.waiting.empty() ? "" : "; it waited for " + g_walk.waiting));
    }
    const int count = Shell_RunningCount();
    if (count <= 0) return;
    const ShellRunning top = Shell_Running(count - 1);
    if (top.dialog != g_walk.seen) {
        // Another screen or popup: the click took, so the wait for a repeat ends; the new one
        // gets its first frames below.
        g_walk.seen = top.dialog;
        g_walk.settle = 0;
        g_walk.delay = 0;
    }
    ++g_walk.settle;
    if (g_walk.delay > 0) {
        --g_walk.delay;
        return;
    }
    if (g_walk.settle < 3) return;  // a screen just made: its first paint and timers first
    ShellScreen* screen = Shell_ScreenOf(top.dialog);
    if (!screen) return;
    if (top.templateId == LobbyPopup_Template(LobbyPopupKind::Error))
        return Fail("an error popup says \"" + Plat_GetDlgItemText(top.dialog, kControlPopupText) + "\"");
    switch (g_walk.stage) {
        case LobbyStage::MainMenu:
            if (top.screen == kScreenConnection) return Reach(LobbyStage::Connection);
            if (top.screen != kScreenMain) return;
            if (!Press(*screen, "", "multi_player")) Fail("the main menu shows no MULTI PLAYER");
            return;
        case LobbyStage::Connection:
            if (top.templateId == kTemplateLobby) return Reach(LobbyStage::Room);
            if (top.templateId == LobbyPopup_Template(LobbyPopupKind::PlayerName)) return Type(top.dialog, g_walk.plan.character);
            if (auto* connect = dynamic_cast<ConnectScreen*>(screen); connect && top.templateId == kTemplateConnection)
                OnConnection(*connect);
            return;
        case LobbyStage::Leave:
        case LobbyStage::Back:
            return OnWayBack(top, *screen);
        default:
            break;
    }
    if (top.templateId == LobbyPopup_Template(LobbyPopupKind::CreateGame)) {
        if (g_walk.stage != LobbyStage::CreateGame) return Fail("the create game popup opened");
        return Type(top.dialog, g_walk.plan.game);
    }
    if (top.templateId == kTemplateLobby) return OnLobby(*screen);
    if (top.templateId == kTemplateStaging) return OnStaging(*screen);
    if (top.templateId == kTemplateConnection || top.screen == kScreenMain)
        return Fail("the game went back to the " + std::string(top.templateId == kTemplateConnection ? "connection screen" : "main menu"));
}

// The walk plays from here on: the shell's frame goes through it (and back at the stop).
void TakeTheFrames() {
    g_walk.active = true;
    g_walk.seen = 0;
    ShellDriverServices& services = ShellDriver_Services();
    g_walk.previous = services.frame;
    services.frame = Frame;
    g_walk.hooked = true;
}

bool Word(const std::string& text, bool digitsToo) {
    if (text.empty() || text.size() > 24) return false;
    for (char c : text)
        if (!(std::islower(static_cast<unsigned char>(c)) || (digitsToo && std::isdigit(static_cast<unsigned char>(c)))))
            return false;
    return true;
}

}  // namespace

const char* LobbyWalk_StageName(LobbyStage stage) {
    switch (stage) {
        case LobbyStage::MainMenu: return "main menu";
        case LobbyStage::Connection: return "connection";
        case LobbyStage::Room: return "room";
        case LobbyStage::CreateGame: return "create game";
        case LobbyStage::JoinGame: return "join game";
        case LobbyStage::Staging: return "staging room";
        case LobbyStage::Ready: return "ready";
        case LobbyStage::Launch: return "launch";
        case LobbyStage::Leave: return "leave";
        case LobbyStage::Back: return "back in the lobby";
        case LobbyStage::Done: return "done";
    }
    return "?";
}

LobbyJoinTurn LobbyWalk_JoinTurn(const SessionEntry& game, const LobbyPlayerList& players, int after, std::string* why) {
    const int inSession = game.CurrentPlayers();
    if (inSession > after) {
        *why = std::to_string(inSession) + " players are in the game " + game.Name() + " before this one, which comes after " +
               std::to_string(after);
        return LobbyJoinTurn::Fail;
    }
    const int listed = static_cast<int>(players.entries.size());
    const bool settled = !players.enumerating && std::all_of(players.entries.begin(), players.entries.end(),
                                                             [](const PlayerEntry& e) { return e.seen; });
    if (listed == after && settled) return LobbyJoinTurn::Join;
    *why = std::to_string(after) + " players in the game " + game.Name() + " before joining it (its players list shows " +
           std::to_string(listed) + (settled ? "" : ", not all seen by its last pass") + ")";
    return LobbyJoinTurn::Wait;
}

bool LobbyWalk_Parse(const std::string& words, LobbyWalkPlan* plan, std::string* error) {
    std::istringstream in(words);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    const char* form =
        "expected \"lobby host|join NAME lan|internet GAME MAP PLAYERS [server NAME] [kills N] [after N] [max S]\"";
    if (w.size() < 6 || w.size() % 2 != 0) return *error = form, false;
    LobbyWalkPlan p;
    if (w[0] != "host" && w[0] != "join") return *error = form, false;
    p.host = w[0] == "host";
    if (!Word(w[1], true)) return *error = "a player's name is 1 to 24 lower case letters and digits: " + w[1], false;
    p.character = w[1];
    if (w[2] != "lan" && w[2] != "internet") return *error = "the lobby is lan or internet: " + w[2], false;
    p.internet = w[2] == "internet";
    if (!Word(w[3], true)) return *error = "a game's name is 1 to 24 lower case letters and digits: " + w[3], false;
    p.game = w[3];
    if (!Lobby_MissionNameSafe(w[4])) return *error = "not a map's name: " + w[4], false;
    p.map = w[4];
    char* end = nullptr;
    const long players = std::strtol(w[5].c_str(), &end, 10);
    if (*end != '\0' || players < 1 || players > 8) return *error = "the players are 1 to 8: " + w[5], false;
    p.players = int(players);
    for (size_t i = 6; i + 1 < w.size(); i += 2) {
        const std::string& value = w[i + 1];
        if (w[i] == "server") {
            if (!Word(value, true)) return *error = "a server's name is 1 to 24 lower case letters and digits: " + value, false;
            p.server = value;
        } else if (w[i] == "kills") {
            const long n = std::strtol(value.c_str(), &end, 10);
            // What the staging room's box offers: OFF or 10 to 100 in tens.
            if (*end != '\0' || n < 0 || n > 100 || n % 10 != 0)
                return *error = "the staging room's kill limit is 0 (off) or 10 to 100 in tens: " + value, false;
            p.killLimit = int(n);
        } else if (w[i] == "after") {
            const long n = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || n < 1 || n >= p.players)
                return *error = "a joiner comes after 1 to " + std::to_string(p.players - 1) + " players: " + value, false;
            if (p.host) return *error = "the host comes first: after is a joiner's", false;
            p.after = int(n);
        } else if (w[i] == "max") {
            const double s = std::strtod(value.c_str(), &end);
            if (*end != '\0' || !(s > 0.0 && s <= 3600.0)) return *error = "not a number of seconds: " + value, false;
            p.stageSeconds = s;
        } else {
            return *error = form, false;
        }
    }
    if (p.internet && p.server.empty()) return *error = "an internet lobby names its server: server NAME", false;
    *plan = p;
    return true;
}

void LobbyWalk_Start(const LobbyWalkPlan& plan, std::function<void(const std::string&)> log,
                     std::function<void(const std::string&)> fail) {
    LobbyWalk_Stop();
    g_walk.plan = plan;
    g_walk.log = std::move(log);
    g_walk.fail = std::move(fail);
    g_walk.limitClicks = 0;
    g_walk.missionsRead = false;
    TakeTheFrames();
    Reach(LobbyStage::MainMenu);
}

LobbyStage LobbyWalk_Stage() { return g_walk.stage; }

void LobbyWalk_Began() {
    if (!g_walk.active) return;
    // A joiner's game may start before its room showed it ready: the launch came all the same.
    if (g_walk.stage == LobbyStage::Ready) Reach(LobbyStage::Launch);
    // The settings this machine plays with: the host's, as they stood when its game launched (a
    // joiner ready earlier may have seen the host still choosing).
    if (g_walk.stage == LobbyStage::Launch && Net_Globals().gameSettingsKnown && g_walk.log)
        g_walk.log("lobby kill limit " + std::to_string(KillLimitShown()));
}

void LobbyWalk_Leave(double holdSeconds, int roomPlayers, std::function<void(const std::string&)> log,
                     std::function<void()> done, std::function<void(const std::string&)> fail) {
    LobbyWalk_Stop();
    if (g_walk.plan.game.empty()) {
        if (fail) fail("the walk came through no lobby to go back to");
        return;
    }
    g_walk.log = std::move(log);
    g_walk.fail = std::move(fail);
    g_walk.done = std::move(done);
    g_walk.holdSeconds = holdSeconds;
    g_walk.roomPlayers = roomPlayers;
    g_walk.inDialog = g_walk.holding = g_walk.gameListed = false;
    g_walk.dialogShown.clear();
    g_walk.gameRow.clear();
    TakeTheFrames();
    Reach(LobbyStage::Leave);
}

bool LobbyWalk_LeaveInDialog() { return g_walk.inDialog; }

void LobbyWalk_LeaveTick() {
    if (!g_walk.active || g_walk.stage != LobbyStage::Leave) return;
    const uint32_t limitMs = uint32_t(std::lround(g_walk.plan.stageSeconds * 1000.0));
    if (Plat_Milliseconds() - g_walk.stageStart > limitMs) Fail("Escape did not open the in-game dialog");
}

void LobbyWalk_Stop() {
    if (g_walk.hooked) {
        ShellDriverServices& services = ShellDriver_Services();
        if (services.frame == Frame) services.frame = g_walk.previous;
        g_walk.hooked = false;
    }
    g_walk.active = false;
    g_walk.log = nullptr;
    g_walk.fail = nullptr;
    g_walk.done = nullptr;
}
