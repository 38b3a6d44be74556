#include "support/game_run.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "Objkr/entity.h"
#include "Terrain/terrheight.h"
#include "ai/unitprocess.h"
#include "ai/unittask.h"
#include "collision/collision.h"
#include "conductor/game.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/game.h"
#include "core/seams/cockpit.h"
#include "Schedule/aiteam.h"
#include "Schedule/aiteamproc.h"
#include "Schedule/schedglue.h"
#include "Schedule/scheduler.h"
#include "Schedule/stratmap.h"
#include "Schedule/teamdata.h"
#include "fun3d/craft.h"
#include "fun3d/producer.h"
#include "fun3d/scavenger.h"
#include "fun3d/teamrecord.h"
#include "interface/commandcursor.h"
#include "interface/commandmenu.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "interface/camera.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/hubmenus.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"
#include "startup/startup.h"
#include "automation/headlessplay.h"
#include "automation/walkthrough.h"
#include "weapons/chunkeffect.h"
#include "weapons/explosion.h"
#include "weapons/ordnance.h"
#include "render/graphicdriver.h"

namespace {

struct RunState {
    GameRunResult* result = nullptr;
    bool keepFrames = false;
    uint32_t lastPresented = 0;
    std::function<void(GameObject*)> atStart;
    bool keepObjects = false;
    bool forgetObjects = false;
    bool forgetFrames = false;
    bool keepSound = false;
    bool keepLastFrame = true;
    // The window and present count lastFrame was copied at (no window has handle 0).
    WindowHandle lastFrameWindow = 0;
    uint32_t lastFramePresents = 0;
    std::function<void(const GameRunFrame&)> everyFrame;
    // The drawing the run asked for.
    std::function<bool(int)> draw;
    bool drawThisFrame = true;
    KeepAliveHook keepAlive = nullptr;  // the game's own, chained with LookWhileLoading
    WindowHandle loadedWindow = 0;      // the window and present count `loaded` was copied at
    uint32_t loadedPresents = 0;
    std::function<void(const char*)> afterLoad;
    FrameObserver keptObserver;  // the observer the run found, when afterLoad laid its own over it
    bool loadWatched = false;
    bool loadedSeen = false;
    // What the last frame saw, to tell what happened since.
    bool baseline = false;
    std::map<uint32_t, std::pair<float, bool>> objects;  // handle: health, dead
    std::set<std::pair<const Ordnance*, float>> shots;    // a pooled shot is new again at each launch
    std::map<const Explosion*, float> explosions;         // a pooled explosion restarts its frames
};
RunState g_run;

std::string ClassText(const GameObjectClass* cls) {
    char name[kClassNameSize + 1] = {};
    if (cls) cls->GetDefName(name);
    return name;
}

template <typename Record>
std::string RecordText(const Record* record) {
    return record ? std::string(record->nameText) : std::string();
}

uint32_t OwnerHandle(const Entity* owner) {
    return owner ? GameObject::GetObjHandle(GameObject_FromEntity(owner)) : 0;
}

GameRunObject Snapshot(GameObject* object) {
    GameRunObject o;
    o.handle = object->GetObjHandle();
    o.cls = ClassText(object->objClass);
    o.team = object->team;
    o.teamSlot = object->teamSlot;
    o.category = object->objClass ? object->objClass->category : 0;
    if (object->entity) o.position = object->entity->local.posit;
    o.speed = object->euler.speed;
    o.health = object->curHealth;
    o.maxHealth = object->maxHealth;
    o.ammo = object->curAmmo;
    o.maxAmmo = object->maxAmmo;
    o.command = object->curCmd.what;
    o.commandTarget = object->curCmd.who;
    if (object->aiProcess && object->aiProcess->GetFactory()) o.process = object->aiProcess->GetFactory()->name;
    if (auto* unit = dynamic_cast<UnitProcess*>(object->aiProcess)) {
        o.state = unit->curState;
        if (unit->task && unit->task->GetFactory()) o.task = unit->task->GetFactory()->name;
    }
    o.target = object->target;
    o.lastShooter = object->lastShooter;
    o.dead = object->entity && (object->entity->flags & kEntityDead);
    o.user = object == GameObject_GetUser();
    if (auto* producer = dynamic_cast<Producer*>(object)) {
        o.producerState = producer->State();
        o.job = ClassText(producer->job);
        o.buildRemaining = producer->buildRemaining;
    }
    if (auto* scavenger = dynamic_cast<Scavenger*>(object)) o.scrapHeld = scavenger->scrapHeld;
    return o;
}

void ObservePlanner(const AI_Team& team, GameRunTeam& seen) {
    seen.planned = true;
    seen.credit = team.aibuild.credit[0];
    seen.prespent = team.aibuild.prespentCredits;
    if (team.teamId >= 0 && team.teamId < kPlannerTeams) seen.plannerCredits = teamdata[team.teamId].credits;
    for (const Squad* squad : LinklistItems<Squad>(team.squads)) {
        if (!squad) continue;
        GameRunSquad s;
        s.number = squad->number;
        for (const UnitRecord* unit : LinklistItems<UnitRecord>(squad->units))
            if (unit) s.units.push_back(unit->handle);
        if (const Goal* goal = squad->goal) {
            s.goal = goal->Name();
            s.goalKind = goal->kind;
            if (auto* cell = dynamic_cast<const MapCell*>(goal)) {
                s.row = cell->row;
                s.column = cell->column;
            }
            if (auto* escort = dynamic_cast<const EscortGoal*>(goal)) s.escorted = escort->escorted;
        }
        seen.squads.push_back(std::move(s));
    }
}

// The teams' stock, the command menu and view, and the planner's clock.
void ObserveCommand(GameRunFrame& seen) {
    for (int32_t team = 0; team < kTeamCount; ++team) {
        const TeamRecord* record = TeamRecord::Get(team);
        GameRunTeam t;
        if (record) {
            t.scrap = record->GetScrap();
            t.maxScrap = record->GetMaxScrap();
            t.pilots = record->GetPilots();
            t.maxPilots = record->GetMaxPilots();
        }
        if (AI_map && team < kAiTeamCount && AI_map->team[team]) ObservePlanner(*AI_map->team[team], t);
        seen.teams.push_back(t);
    }
    seen.plannerTick = ScheduleGlue_Tick();
    // The menu and the cursor are HUD elements that join the HUD's lists as they are made: the
    // harness looks at them only once the mission runs, so that it never makes them first.
    if (!seen.hasUser) return;
    const CommandMenu& menu = CommandMenu_Instance();
    seen.menuState = menu.state;
    seen.selection.assign(menu.selection, menu.selection + std::clamp(menu.selectionCount, 0, kMenuSelectionMax));
    for (int g = 0; g < kMenuGroupCount; ++g)
        seen.groups.emplace_back(menu.groups[g], menu.groups[g] + std::clamp(menu.groupCount[g], 0, kMenuGroupMax));
    const CommandCursor& cursor = CommandCursor_Instance();
    seen.commandZoom = cursor.zoom;
    seen.commandCentre = cursor.centre;
}

// Every object's state, and the events since the last frame: new and removed objects, health
// lost, deaths, new shots and new explosions.
void ObserveObjects(GameRunFrame& seen) {
    std::vector<GameRunEvent>& events = g_run.result->events;
    auto event = [&](GameRunEventKind kind, uint32_t object, const std::string& what, const DVector& at) {
        GameRunEvent e;
        e.frame = seen.frame;
        e.time = seen.time;
        e.kind = kind;
        e.object = object;
        e.what = what;
        e.position = at;
        events.push_back(e);
        return &events.back();
    };
    const bool report = g_run.baseline;
    std::map<uint32_t, std::pair<float, bool>> objects;
    for (GameObject* object : GameObject_List()) {
        if (!object) continue;
        GameRunObject o = Snapshot(object);
        objects[o.handle] = {o.health, o.dead};
        const auto before = g_run.objects.find(o.handle);
        if (report && before == g_run.objects.end()) {
            event(GameRunEventKind::Created, o.handle, o.cls, o.position);
        } else if (report) {
            if (o.health < before->second.first) {
                GameRunEvent* e = event(GameRunEventKind::Hit, o.handle, o.cls, o.position);
                e->other = o.lastShooter;
                e->amount = before->second.first - o.health;
            }
            if (o.dead && !before->second.second) event(GameRunEventKind::Died, o.handle, o.cls, o.position);
        }
        seen.objects.push_back(std::move(o));
    }
    if (report)
        for (const auto& [handle, state] : g_run.objects)
            if (!objects.count(handle)) event(GameRunEventKind::Removed, handle, std::string(), DVector{});
    g_run.objects = std::move(objects);

    std::set<std::pair<const Ordnance*, float>> shots;
    for (const Ordnance* shot : Ordnance_LiveList()) {
        shots.insert({shot, shot->launchTime});
        if (report && !g_run.shots.count({shot, shot->launchTime}))
            event(GameRunEventKind::Shot, OwnerHandle(shot->owner), RecordText(shot->ordnanceClass),
                  shot->launchMatrix.posit);
    }
    g_run.shots = std::move(shots);

    std::map<const Explosion*, float> explosions;
    for (const Explosion* blast : Explosion_LiveList()) {
        explosions[blast] = blast->frame;
        const auto before = g_run.explosions.find(blast);
        if (report && (before == g_run.explosions.end() || blast->frame < before->second))
            event(GameRunEventKind::Explosion, OwnerHandle(blast->owner), RecordText(blast->explosionClass),
                  blast->entity ? blast->entity->local.posit : DVector{});
    }
    g_run.explosions = std::move(explosions);
    seen.debris = Chunk_Effect().LiveCount();
    g_run.baseline = seen.hasUser;
}

// What the mixer mixed since the last frame; the record is emptied so that it never fills.
void ObserveSound(GameRunFrame& seen) {
    const std::vector<int16_t>& mixed = PlatSound_Record();
    const size_t frames = mixed.size() / 2;
    double left = 0.0, right = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        left += double(mixed[2 * i]) * mixed[2 * i];
        right += double(mixed[2 * i + 1]) * mixed[2 * i + 1];
    }
    seen.soundFrames = int(frames);
    if (frames) {
        seen.soundLeft = float(std::sqrt(left / double(frames)));
        seen.soundRight = float(std::sqrt(right / double(frames)));
    }
    if (g_run.keepSound) {
        g_run.result->sound.insert(g_run.result->sound.end(), mixed.begin(), mixed.end());
        g_run.result->soundRate = PlatSound_OutputRate();
        seen.soundEnd = g_run.result->sound.size();
    }
    PlatSound_ClearRecord();
}

// Keeps what a frame started from, lets the test look, and keeps what the window presents.
void KeepFrame(GameRunFrame&& seen) {
    if (g_run.forgetFrames && !g_run.result->frames.empty()) g_run.result->frames.erase(g_run.result->frames.begin());
    g_run.result->frames.push_back(std::move(seen));
    if (g_run.everyFrame) g_run.everyFrame(g_run.result->frames.back());
    if (g_run.forgetObjects) {
        g_run.result->frames.back().objects = {};
        g_run.result->frames.back().teams = {};
    }
    const WindowHandle window = App_Globals().mainWindow;
    const uint32_t presented = static_cast<uint32_t>(Plat_SurfacePresentCount(window));
    if (g_run.keepFrames && presented != g_run.lastPresented) {
        PlatFrame frame;
        if (Plat_SurfaceLastFrame(window, &frame)) g_run.result->presented.push_back(frame.rgb);
    }
    g_run.lastPresented = presented;
    // The window's picture changes only as it presents: copy it then (converting the whole
    // picture at every frame took a fifth of a long drawn run's time under the sanitizers).
    if (g_run.keepLastFrame && (window != g_run.lastFrameWindow || presented != g_run.lastFramePresents) &&
        Plat_SurfaceLastFrame(window, &g_run.result->lastFrame)) {
        g_run.lastFrameWindow = window;
        g_run.lastFramePresents = presented;
    }
}

// Every frame, paused or not, reads the input right after its clock tick: record there what the
// frame starts from (what the frame before it left), then let 1/30 s pass on the virtual clock
// for the next tick.
void ObserveFrame() {
    g_run.loadedSeen = true;
    GameRunFrame seen;
    seen.frame = Clock_GetFrameCount();
    seen.tick = Plat_FrameTicks();
    seen.time = Clock_GetTime();
    seen.paused = Game_IsPaused();
    seen.screenMode = App_Globals().screenMode;
    if (GameObject* user = GameObject_GetUser(); user && user->entity && g_run.atStart) {
        g_run.atStart(user);
        g_run.atStart = nullptr;
    }
    if (GameObject* user = GameObject_GetUser(); user && user->entity) {
        seen.hasUser = true;
        const Matrix& m = user->entity->local;
        seen.position = m.posit;
        seen.front = m.front;
        seen.speed = user->euler.speed;
        Vector normal{};
        Collision_GetFloorHeight(m.posit.x, m.posit.y, m.posit.z, &seen.floor, &normal);
        if (auto* craft = dynamic_cast<Craft*>(user)) {
            seen.throttle = craft->controls.throttle;
            seen.steering = craft->controls.steering;
            seen.pitch = craft->controls.pitch;
            seen.strafe = craft->controls.strafe;
            seen.boost = craft->controls.boost;
            seen.jump = craft->controls.jump;
        }
        if (user->hardpoints) seen.weaponMask = user->hardpoints->selected;
    }
    g_run.drawThisFrame = g_run.draw && g_run.draw(static_cast<int>(g_run.result->frames.size()) + 1);
    // A frame the run does not draw: the driver refuses the lock, as a lost device does, so the
    // frame's drawing is skipped whole.
    Graphic_SetFramesDrawn(g_run.drawThisFrame);
    seen.cameraMode = Camera_ModeId();
    seen.cameraPosition = Camera_Current().view.cameraPosition;
    if (g_run.keepObjects) ObserveObjects(seen);
    ObserveCommand(seen);
    ObserveSound(seen);
    KeepFrame(std::move(seen));
}

// Each tick of the shell's screen runner is a frame of the run: record the screen it shows.
void ObserveShellFrame() {
    GameRunFrame seen;
    seen.shell = true;
    seen.frame = static_cast<uint32_t>(g_run.result->frames.size()) + 1;
    seen.tick = Plat_FrameTicks();
    seen.time = Clock_GetTime();
    seen.screenMode = App_Globals().screenMode;
    const ShellState& s = Shell_State();
    seen.nextScreen = s.nextScreen;
    seen.gameState = Game_GetState();
    if (const int count = Shell_RunningCount(); count > 0) {
        const ShellRunning running = Shell_Running(count - 1);
        seen.shellScreen = running.screen;
        seen.shellTemplate = running.templateId;
        if (const ShellScreen* screen = Shell_ScreenOf(running.dialog)) {
            for (const ShellScreen::Button& b : screen->buttons) {
                if (!b.widget->visible) continue;
                const PlatRect& r = b.widget->rect;
                seen.widgets.push_back(GameRunWidget{b.widget->caption, r.left, r.top, r.right, r.bottom, b.widget->state, false});
            }
            for (const auto& label : screen->labels) {
                if (!label->visible) continue;
                const PlatRect& r = label->rect;
                seen.widgets.push_back(GameRunWidget{label->text, r.left, r.top, r.right, r.bottom, 0, true});
            }
            if (const ShellTextPanel* panel = screen->TextPanel(); panel && panel->visible) seen.panelText = panel->text;
        }
    }
    ObserveSound(seen);
    KeepFrame(std::move(seen));
}

// A load keeps the program alive between its long steps, the last time once the loading
// screen shows its full bar: the picture kept from the last of those calls, while the outer
// loop still counts the mission as loading, is what a player saw as the load ended. Only the
// first mission's load is kept: its first frame closes the watch.
void LookWhileLoading() {
    if (g_run.keepAlive) g_run.keepAlive();
    if (g_run.loadedSeen || !App_Globals().loading) return;
    // Copied only as the window presents anew (a load keeps alive far more often).
    const WindowHandle window = App_Globals().mainWindow;
    const uint32_t presented = static_cast<uint32_t>(Plat_SurfacePresentCount(window));
    if (window == g_run.loadedWindow && presented == g_run.loadedPresents) return;
    if (Plat_SurfaceLastFrame(window, &g_run.result->loaded)) {
        g_run.loadedWindow = window;
        g_run.loadedPresents = presented;
    }
}

void LookAfterLoad(const char* path, bool loaded) {
    if (g_run.keptObserver.loadEnd) g_run.keptObserver.loadEnd(path, loaded);
    if (loaded && g_run.afterLoad) g_run.afterLoad(path);
}

}  // namespace

bool GameRun_Queue(const std::string& events, std::string* error) { return HeadlessPlay_Queue(events, error); }

void GameRun_DrawNothing() { HeadlessPlay_DrawNothing(); }

std::function<bool(int)> GameRun_DrawEvery() {
    return [](int) { return true; };
}

std::function<bool(int)> GameRun_DrawFrom(int first) {
    return [first](int frame) { return frame >= first; };
}

std::function<bool(int)> GameRun_DrawLast(int frames) {
    return [frames](int frame) { return frame == frames - 2; };
}

void GameRun_LeaveResultScreen(int shellTemplate) {
    const LParam at = shellTemplate == kTemplateWon ? LParam(17 << 16 | 560) : LParam(17 << 16 | 50);
    const WindowHandle dialog = Shell_GetCurrentDialog();
    for (uint32_t message : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP})
        Plat_PostMessage(dialog, message, message == WM_LBUTTONDOWN ? 1 : 0, at);
}

GameRunResult GameRun_Play(const GameRunOptions& options, bool keepFrames) {
    GameRunResult result;
    HeadlessPlay play;
    play.commandLine = options.commandLine;
    play.events = options.events;
    play.frames = options.frames;
    play.seed = options.seed;
    play.frameMs = options.frameMs;
    play.install = Startup_InstallAll;
    play.prepare = [&] {
        g_run = RunState{};
        g_run.result = &result;
        g_run.keepFrames = keepFrames;
        g_run.atStart = options.atStart;
        g_run.keepObjects = options.keepObjects;
        g_run.forgetObjects = options.forgetObjects;
        g_run.forgetFrames = options.forgetFrames;
        g_run.keepSound = options.keepSound;
        g_run.keepLastFrame = options.keepLastFrame;
        g_run.everyFrame = options.everyFrame;
        g_run.draw = options.draw;
        g_run.drawThisFrame = true;  // what is drawn before the first frame (start-up screens) stays
        ShellDriver_Services().frame = ObserveShellFrame;
        g_run.keepAlive = Plat_SetKeepAliveHook(LookWhileLoading);
        g_run.afterLoad = options.afterLoad;
        if (options.afterLoad) {
            g_run.keptObserver = Game_OverlayFrameObserver({.loadEnd = LookAfterLoad});
            g_run.loadWatched = true;
        }
        if (options.prepare) options.prepare();
        // Attached last: the walk's step comes at the frame's start, after the headless
        // player's own.
        if (!options.walk.empty() && Walk_Attach(options.walk, nullptr, &result.walkError, options.walkLimit) && options.walkSaveSlot > 0)
            Walk_SaveThroughShell(options.walkSaveSlot);
    };
    play.frameStart = ObserveFrame;
    play.finish = [&] {
        if (const WalkResult* walked = Walk_Attached()) result.walkLog = walked->log;
        Walk_Detach();
        if (g_run.loadWatched) Game_SetFrameObserver(g_run.keptObserver);
        Plat_SetKeepAliveHook(g_run.keepAlive);
        Graphic_SetFramesDrawn(true);
        g_run = RunState{};
    };
    const HeadlessPlayResult played = HeadlessPlay_Run(play);
    result.exitCode = played.exitCode;
    result.scriptError = played.scriptError;
    return result;
}

const GameRunObject* GameRunFrame::Find(uint32_t handle) const {
    for (const GameRunObject& o : objects)
        if (o.handle == handle) return &o;
    return nullptr;
}

std::function<void(GameObject*)> GameRun_PlaceAt(float x, float z, float fx, float fz) {
    return [=](GameObject* user) {
        Matrix m{};
        m.up = Vector{0.0f, 1.0f, 0.0f};
        m.front = Vector{fx, 0.0f, fz};
        m.right = Vector{fz, 0.0f, -fx};  // up x front
        m.posit = DVector{x, Terrain_GetHeight(x, z) + 1.0f, z};
        user->SetMatrix(m);
    };
}
