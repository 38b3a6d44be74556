// The walk's steps that take no frame, one function each: the frame step and the clocks, keys,
// decrees on objects (move, kill, orders, builds, scrap), saves, and the network game's steps.
// Do picks the step's function.
#include "automation/walkrun.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Terrain/terrheight.h"
#include "ai/aipath.h"
#include "automation/headlessplay.h"
#include "automation/lobbywalk.h"
#include "core/clock.h"
#include "core/helpers.h"
#include "fun3d/craft.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/person.h"
#include "fun3d/teamrecord.h"
#include "interface/commandmenu.h"
#include "interface/objectivepanel.h"
#include "interface/hudbasic.h"
#include "missions/scripthelpers.h"
#include "net/netchat.h"
#include "net/netglobals.h"
#include "net/nethandlers.h"
#include "net/netplayers.h"
#include "net/netsession.h"
#include "net/netwire.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/system.h"

namespace walk {
namespace {

const char* kSavepointFile = "walk-savepoint.sav";

// A line of the log at this frame and game time.
void LogNow(const std::string& what) {
    Log(std::to_string(g_walk.result->frames) + " " + TimeText(Clock_GetTime()) + " " + what);
}

void PutOnGround(GameObject* object, const DVector& at) {
    Matrix m = object->entity->local;
    m.posit = DVector{at.x, Terrain_GetHeight(at.x, at.z), at.z};
    object->SetMatrix(m);
    object->SetVelocity(Vector{0.0f, 0.0f, 0.0f});
}

void SetFrameStep(const Step& s) {
    HeadlessPlay_SetFrameMs(static_cast<int>(s.value));
    // On the running game the step is the virtual clock's, when the game runs on one.
    if (g_walk.live && Plat_FrameStepMs() > 0) Plat_SetFrameStepMs(static_cast<uint32_t>(s.value));
}

void SkipClocks(const Step& s) {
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
}

bool TakeSavepoint(const Step& s, std::string* why) {
    if (g_walk.live && g_walk.shellSlot > 0) {
        BeginShellSavepoint(s);
        return true;
    }
    if (!g_walk.options->save) return true;
    if (!SaveGame(kSavepointFile)) return *why = "the savepoint could not be saved", false;
    LoadGame(kSavepointFile);
    return true;
}

// "key" presses the key and lets it go a frame later; "keydown" holds it until its "keyup".
bool PressKey(const Step& s, std::string* why) {
    if (s.op == Op::Key) return HeadlessPlay_Queue("1 keydown " + s.name + "\n2 keyup " + s.name + "\n", why);
    if (s.op == Op::KeyDown) {
        g_walk.keysDown.insert(s.name);
        return HeadlessPlay_Queue("1 keydown " + s.name + "\n", why);
    }
    // The keyboard reads a key's name in any case: a keyup lets go of the key however it was held.
    for (auto it = g_walk.keysDown.begin(); it != g_walk.keysDown.end();)
        it = Text_CompareNoCase(it->c_str(), s.name.c_str()) == 0 ? g_walk.keysDown.erase(it) : std::next(it);
    return HeadlessPlay_Queue("1 keyup " + s.name + "\n", why);
}

bool MoveObjects(const Step& s, const std::vector<GameObject*>& objects, std::string* why) {
    DVector at{};
    if (!Point(s.b, &at)) return *why = "no point " + RefText(s.b), false;
    for (GameObject* o : objects) PutOnGround(o, at);
    return true;
}

bool KillObjects(const Step& s, const std::vector<GameObject*>& objects, std::string* why) {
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

bool DeployObjects(const Step& s, const std::vector<GameObject*>& objects, std::string* why) {
    for (GameObject* o : objects) {
        auto* craft = dynamic_cast<Craft*>(o);
        if (!craft || !craft->IsDeployable()) return *why = RefText(s.a) + " does not deploy", false;
        craft->RequestDeploy();
    }
    return true;
}

bool TargetWith(GameObject* object, std::string* why) {
    GameObject* user = GameObject_GetUser();
    if (!Live(user)) return *why = "the user has no object to target with", false;
    user->SetTarget(object);
    return true;
}

// The information panel shows the object.
void ShowInfo(GameObject* object) {
    ObjectivePanel& panel = ObjectivePanel_Instance();
    panel.infoMode = 1;
    panel.infoObject = object->GetObjHandle();
}

bool BoardCraft(const Step& s, GameObject* object, std::string* why) {
    // The user climbs out and takes over the craft, as a pilot takes an empty one.
    auto* craft = dynamic_cast<Craft*>(object);
    if (!craft) return *why = RefText(s.a) + " is not a craft", false;
    GameObject* user = GameObject_GetUser();
    if (craft == user) return true;
    if (!Net_IsNetworkGame()) {
        craft->MakeUser();
        return true;
    }
    // In a network game the other machines must see the take-over: it goes the way of a pilot's
    // own. The user's craft is left as a hop out leaves it (the pilot on foot registered), and
    // the pilot boards as by its contact, which registers the craft (another machine's copy
    // claimed from its owner, who is told). The others take it only once they have seen the pilot
    // beside the craft, so a walk hops out and waits a moment first, as a person walks up to it.
    auto* pilot = dynamic_cast<Person*>(user);
    if (auto* driven = dynamic_cast<Craft*>(user); driven && !pilot) {
        driven->HopOut();
        pilot = dynamic_cast<Person*>(GameObject_GetUser());
    }
    if (!pilot || pilot == craft) return *why = "the user has no pilot on foot to board " + RefText(s.a) + " with", false;
    pilot->Board(craft);
    return true;
}

bool OrderUnits(const Step& s, const std::vector<GameObject*>& objects, std::string* why) {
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

bool BuildObject(const Step& s, std::string* why) {
    // Built as a script builds: at a path's point on the ground, or beside an object.
    if (!GameObjectClass::Find(s.name.c_str())) return *why = "no class " + s.name, false;
    DVector at{};
    const bool place = s.b.kind == Ref::Path || s.b.kind == Ref::At;
    const std::vector<GameObject*> beside = place ? std::vector<GameObject*>{} : Objects(s.b);
    if (place ? !Point(s.b, &at) : beside.empty())
        return *why = "no point " + RefText(s.b), false;
    g_walk.walkBuilds = true;
    const int notMadeBefore = GameObject_NotMadeCount();
    uint32_t made = 0;
    if (beside.empty()) {
        AiPath spot(nullptr, 1);
        spot.points[0] = Vector2D{static_cast<float>(at.x), static_cast<float>(at.z)};
        made = BuildObjectAtPathRecord(s.name.c_str(), s.team, &spot);
    } else {
        made = BuildObjectAtObject(s.name.c_str(), s.team, beside.front()->GetObjHandle());
    }
    g_walk.walkBuilds = false;
    if (!made && GameObject_NotMadeCount() > notMadeBefore) {
        // As a script's build into a full pool (or past the room a network game leaves this
        // machine's own objects): nothing is made and the walk goes on.
        LogNow("build " + s.name + " not made: the object pool is full");
        return true;
    }
    if (!made) return *why = s.name + " could not be built", false;
    return true;
}

bool SetScrap(const Step& s, std::string* why) {
    TeamRecord* team = TeamRecord::Get(s.team);
    if (!team) return *why = "no team " + std::to_string(s.team), false;
    team->AddScrap(s.count - team->GetScrap());
    return true;
}

[[noreturn]] void Crash() {
    // The process ends as a crash would: at once, nothing saved, no goodbye to the peers.
    LogNow("crash");
    Plat_KillSelf();
}

bool LobbyBegan(std::string* why) {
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
}

bool LeaveForLobby(const Step& s, std::string* why) {
    if (!g_walk.live) return *why = "leave plays on the running game, back to its lobby", false;
    if (!Net_IsNetworkGame() && !Net_GetSession()) return *why = "leave needs a network game", false;
    LogNow("leave");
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

bool Say(const Step& s, std::string* why) {
    // Typed into the chat entry and entered, as the player sends a line.
    if (!Net_GetSession() || !Net_GetSessionHandle()) return *why = "say needs a network game", false;
    LogNow("say " + s.name);
    Chat_Entered(s.name.c_str());
    return true;
}

bool Tell(const Step& s, std::string* why) {
    // As the player does it: the chat line opened, its recipient moved on (Down) until it names
    // the player, the line entered; a slash command then acts on that player ("/kick" kicks it).
    // The next line goes to everyone again, as "say" sends it.
    if (!Net_GetSession() || !Net_GetSessionHandle()) return *why = "tell needs a network game", false;
    Chat_Open();
    bool chosen = false;
    for (int turn = 0; turn < Chat_RecipientCount() && !chosen; ++turn) {
        Chat_CycleRecipient(0);
        const uint16_t player = Chat_Recipient(Chat_Selected()).player;
        const char* name = player != 0 ? Net_GetPlayerName(player) : nullptr;
        chosen = name && s.a.name == name;
    }
    if (!chosen) {
        Chat_Entered("");  // closes the line unsent
        Chat_Select(0);
        return *why = "no player " + s.a.name + " to choose in the chat line", false;
    }
    LogNow("tell " + s.a.name + " " + s.name);
    Chat_Entered(s.name.c_str());
    Chat_Select(0);
    return true;
}

bool PublishKillLimit(const Step& s, std::string* why) {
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

}  // namespace

void Kill(GameObject* object, uint16_t killer) {
    if (!Live(object)) return;
    DamageInfo hit{};
    hit.playerId = killer;
    hit.amount = 1e7f;
    object->TakeDamage(&hit, nullptr);
}

bool Do(const Step& s, std::string* why) {
    std::vector<GameObject*> objects;
    if (s.op >= Op::Move && s.op <= Op::Order) {
        objects = Objects(s.a);
        if (objects.empty()) return *why = "no live object " + RefText(s.a), false;
    }
    switch (s.op) {
        case Op::Step:
            SetFrameStep(s);
            return true;
        case Op::Skip:
            SkipClocks(s);
            return true;
        case Op::Savepoint:
            return TakeSavepoint(s, why);
        case Op::Play:
            return true;
        case Op::Key:
        case Op::KeyDown:
        case Op::KeyUp:
            return PressKey(s, why);
        case Op::Move:
            return MoveObjects(s, objects, why);
        case Op::Kill:
            return KillObjects(s, objects, why);
        case Op::Remove:
            for (GameObject* o : objects) o->TearDown();
            return true;
        case Op::Select:
            for (GameObject* o : objects) CommandMenu_Instance().AddToSelection(o);
            return true;
        case Op::Deselect:
            for (GameObject* o : objects) CommandMenu_Instance().RemoveFromSelection(o);
            return true;
        case Op::Target:
            return TargetWith(objects.front(), why);
        case Op::Deploy:
            return DeployObjects(s, objects, why);
        case Op::Info:
            ShowInfo(objects.front());
            return true;
        case Op::Board:
            return BoardCraft(s, objects.front(), why);
        case Op::Order:
            return OrderUnits(s, objects, why);
        case Op::Build:
            return BuildObject(s, why);
        case Op::Scrap:
            return SetScrap(s, why);
        case Op::Save:
            if (!SaveGame(s.name)) return *why = "the game could not be saved as " + s.name, false;
            return true;
        case Op::Load:
            LoadGame(s.name);
            return true;
        case Op::Crash:
            // Only a game of its own may go so (a walk played inside a test would take the test).
            if (!g_walk.live) return *why = "crash ends a game process only", false;
            Crash();
        case Op::Lobby:
            return LobbyBegan(why);
        case Op::Leave:
            return LeaveForLobby(s, why);
        case Op::Say:
            return Say(s, why);
        case Op::Tell:
            return Tell(s, why);
        case Op::LimitKills:
            return PublishKillLimit(s, why);
        default:
            return true;
    }
}

}  // namespace walk
