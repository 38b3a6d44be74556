// The walk runner: the step machine that plays a walk's steps frame by frame, a headless game of
// its own (Walk_Run) or the running game (Walk_Attach). What it reads, sees, hears and does, and
// its hands, are in the files walkrun.h names.
#include "automation/walkthrough.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "ai/aimission.h"
#include "automation/headlessplay.h"
#include "automation/lobbywalk.h"
#include "automation/walkrun.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/game.h"
#include "core/savegame.h"
#include "fun3d/gameobject.h"
#include "interface/camera.h"
#include "interface/commandmenu.h"
#include "interface/hudelement.h"
#include "interface/objectivepanel.h"
#include "missions/scriptevents.h"
#include "net/netchat.h"
#include "net/netglobals.h"
#include "net/netobjects.h"
#include "net/netsession.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/system.h"
#include "shell/shelldriver.h"

namespace walk {

Run g_walk;

uint64_t NowMs() { return Clock_GetTimeMs(); }
uint64_t Ms(double seconds) { return static_cast<uint64_t>(std::llround(seconds * 1000.0)); }

std::string TimeText(float t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(t));
    return text;
}

void Log(const std::string& line) {
    g_walk.result->log.push_back(line);
    if (g_walk.options->out) {
        std::fprintf(g_walk.options->out, "%s\n", line.c_str());
        std::fflush(g_walk.options->out);
    }
}

// The result, the log's last line: nothing is logged after it.
void Finish(const std::string& line, WalkStatus status) {
    if (g_walk.finished) return;
    g_walk.finished = true;
    g_walk.result->status = status;
    Log(line);
}

void Stop() {
    if (g_walk.live) return;  // the player carries on from where the walk ended
    if (Game_GetState() == kStateRun) Game_SetState(kStateQuit);
}

void Stuck(const Step& step, const std::string& why) {
    g_walk.result->error = "line " + std::to_string(step.line) + ": " + why;
    if (g_walk.options->out) std::fprintf(stderr, "walk: %s\n", g_walk.result->error.c_str());
    Finish("stuck " + std::to_string(step.line) + " " + std::to_string(g_walk.result->frames), WalkStatus::Stuck);
    Stop();
}

namespace {

bool g_networkDecrees = false;  // Walk_AllowNetworkDecrees

// Nothing is drawn, but the command menu still takes the player's keys in each frame the game
// would draw it: its input handling runs where its drawing would (selecting rows, building from
// a producer's list), without the painting.
void FrameUndrawn() {
    CommandMenu& menu = CommandMenu_Instance();
    if (Hud_IsOn() && HudElement_CountInDraw(&menu, Camera_ViewKind()) > 0) menu.Step();
    // Information mode names what the camera looks at as the panel is drawn: a player's walk
    // inspects by looking. (A decreed "info" stays as the step set it.)
    ObjectivePanel& panel = ObjectivePanel_Instance();
    if (g_walk.play && Hud_IsOn() && HudElement_CountInDraw(&panel, Camera_ViewKind()) > 0) panel.UpdateInfo();
    if (g_walk.kept.undrawn) g_walk.kept.undrawn();
}

void EndScreen(bool won) {
    if (g_walk.finished) return;
    const std::string name = Mission_DebriefName();
    Finish(std::string(won ? "won " : "lost ") + name + " " + TimeText(Clock_GetTime()) + " " +
               std::to_string(g_walk.result->frames),
           WalkStatus::Ran);
}
// The mission's end: a walk of its own ends there, without the result screens; on the running
// game they show as the walk ends.
bool MissionEnd(int32_t state) {
    if (state == kStateFailed || state == kStateFailedToo) EndScreen(false);
    if (state == kStateWon) EndScreen(true);
    if (g_walk.kept.missionEnd && !g_walk.kept.missionEnd(state)) return false;
    return g_walk.live;
}

void ExitLine(int code) {
    Finish("exit " + std::to_string(code) + " " + TimeText(Clock_GetTime()) + " " + std::to_string(g_walk.result->frames),
           WalkStatus::Ran);
}

void OnExit(int code) {
    if (g_walk.result) ExitLine(code);
    if (g_walk.exitHook) g_walk.exitHook(code);
}

// What a step waiting on frames does this frame: true once it is done; false with *why empty
// while it goes on, or with the reason it is stuck.
bool WaitFrame(const Step& s, std::string* why) {
    switch (s.op) {
        case Op::Wait: return NowMs() >= g_walk.waitEndMs;
        case Op::Until:
            if (Reacted(Holds(s.cond), &g_walk.condSeen, &g_walk.condSeenMs)) return true;
            // Seen to hold in time: the player goes on once he has reacted, past the most seconds.
            if (NowMs() >= g_walk.waitEndMs && !g_walk.condSeen) *why = "the condition did not come true";
            return false;
        case Op::Fight:
            if (FightFrame(s, why)) return true;
            if (why->empty() && NowMs() >= g_walk.waitEndMs && !g_walk.condSeen)
                *why = "the fight with " + RefText(s.b) + " did not bring its condition in " +
                       TimeText(static_cast<float>(s.value)) + " s";
            return false;
        default:
            break;
    }
    // A player's step on an object out of sight waits for it to come into view.
    if (Unseen(s.b)) {
        LetGo();
        if (NowMs() >= g_walk.waitEndMs)
            *why = RefText(s.b) + " did not come into the user's team's sight in " + TimeText(static_cast<float>(s.value)) + " s";
        return false;
    }
    if (s.op == Op::Click || s.op == Op::RightClick) {
        if (ClickFrame(s)) return true;
        if (NowMs() >= g_walk.waitEndMs)
            *why = "the cursor did not come onto " + RefText(s.b) + " in " + TimeText(static_cast<float>(kClickMax)) + " s";
        return false;
    }
    const bool driving = s.op == Op::Drive || s.op == Op::Steer;
    // A pilot whose craft was lost far from the drive's point gets one again before he drives on.
    const bool regaining = s.op == Op::Drive && RegainOnTheWay(s, why);
    const bool there = !regaining && (driving ? DriveFrame(s, why) : AimFrame(s, why));
    if (there || !why->empty() || NowMs() < g_walk.waitEndMs) return there;
    *why = driving ? std::string("the ") + VerbOf(s.op).word + " did not come within " +
                         TimeText(static_cast<float>(s.distance)) + " m of " + RefText(s.b) + " in " +
                         TimeText(static_cast<float>(s.value)) + " s"
                   : "the aim did not bring " + RefText(s.b) + " under the reticle in " +
                         TimeText(static_cast<float>(s.value)) + " s";
    return false;
}

bool KeyStep(Op op) { return op == Op::Key || op == Op::KeyDown || op == Op::KeyUp; }

// A block's opener or end: where the walk goes on. False when the walk is stuck or the frame is
// over (an until block whose pass took no time goes round again in the next frame).
bool BlockStep(const Step& s) {
    const uint64_t now = NowMs();
    if (s.op == Op::Repeat) {
        if (s.count == 0) {
            g_walk.next = s.jump + 1;
        } else {
            g_walk.blocks.push_back(Run::Block{g_walk.next, s.count, now, now});
            ++g_walk.next;
        }
        return true;
    }
    if (s.op == Op::RepeatUntil) {
        const bool again = !g_walk.blocks.empty() && g_walk.blocks.back().opener == g_walk.next;
        if (!again) g_walk.blocks.push_back(Run::Block{g_walk.next, 0, now, now});
        Run::Block& block = g_walk.blocks.back();
        if (Reacted(block.condSeen || Holds(s.cond), &block.condSeen, &block.condSeenMs)) {
            g_walk.blocks.pop_back();
            g_walk.next = s.jump + 1;
            return true;
        }
        // Seen to hold: the player is about to leave the block, and starts no pass in the meantime.
        if (block.condSeen) return false;
        if (now >= block.startMs + Ms(s.value)) {
            Stuck(s, "the condition did not come true");
            return false;
        }
        if (again && now == block.passMs) return false;
        block.passMs = now;
        ++g_walk.next;
        return true;
    }
    // The end: a repeat goes round while it has passes left, an until block back to its test.
    const Step& opener = g_walk.steps[s.jump];
    if (opener.op == Op::RepeatUntil) {
        g_walk.next = s.jump;
        return true;
    }
    if (--g_walk.blocks.back().left > 0) {
        g_walk.next = s.jump + 1;
    } else {
        g_walk.blocks.pop_back();
        ++g_walk.next;
    }
    return true;
}

// The way back to the lobby: the game plays on until Escape has opened the in-game dialog (a
// game that is over opens it itself).
void LeaveTick() {
    LobbyWalk_LeaveTick();
    if (!g_walk.finished && !LobbyWalk_LeaveInDialog() && !Net_Globals().gameOver && ++g_walk.leaveFrames % 120 == 0)
        HeadlessPlay_Queue("1 keydown Esc\n2 keyup Esc\n");
}

// This frame of the step waited on: true once it is done and the walk goes on to the next step.
bool WaitDone() {
    const Step& s = g_walk.steps[g_walk.next];
    std::string why;
    if (!WaitFrame(s, &why)) {
        if (!why.empty()) {
            LetGo();
            if (s.op == Op::Fight) FightFire(false);
            Stuck(s, why);
        }
        return false;
    }
    LetGo();
    if (s.op == Op::Fight) FightFire(false);
    g_walk.waiting = false;
    ++g_walk.next;
    return true;
}

// After the last step: the game plays on for the limit, then the result is "running".
void RunOutTheLimit() {
    if (!g_walk.limitRunning) {
        g_walk.limitRunning = true;
        g_walk.limitEndMs = NowMs() + Ms(g_walk.options->limit);
    }
    if (NowMs() >= g_walk.limitEndMs) {
        Finish("running " + TimeText(Clock_GetTime()) + " " + std::to_string(g_walk.result->frames), WalkStatus::Ran);
        Stop();
    }
}

// A step that takes frames begins: the hands start afresh and the wait's end is set.
void BeginWait(const Step& s) {
    g_walk.clickFrames = -1;
    FreshDriveMeasures();
    // A tap under way when the step before ended was let go then: the finger rests a
    // moment before the next.
    if (!g_walk.tapKey.empty()) g_walk.nextTapMs = NowMs() + kTapGapMs;
    g_walk.tapKey.clear();
    g_walk.fightTarget = 0;
    g_walk.regainObject = 0;
    g_walk.regainShotMs = 0;
    g_walk.regainBack = RegainBack::None;
    g_walk.fightCraftSeen = false;
    g_walk.regainLetBe.clear();
    g_walk.waiting = true;
    g_walk.waitStartMs = NowMs();
    g_walk.waitEndMs = NowMs() + Ms(s.value);
    g_walk.condSeen = false;
    g_walk.condSeenMs = 0;
    g_walk.checkpointsAtWait = NetObject_CheckpointBlocks();
}

// A decree refused in a player's network game: one line on standard error, and the walk goes on.
bool RefusedInNetworkGame(const Step& s) {
    if (!g_walk.live || g_networkDecrees || !VerbOf(s.op).worldDecree || !(Net_IsNetworkGame() || Net_GetSession()))
        return false;
    std::fprintf(stderr, "walk: line %d: %s refused: a network game takes no decree steps\n", s.line,
                 s.op == Op::Kill && !s.name.empty() ? "kill ... by" : s.op == Op::LimitKills ? "limit kills" : VerbOf(s.op).word);
    return true;
}

// Runs steps until one needs frames; true while the frame is the walk's to play.
void Advance() {
    if (g_walk.backToLobby && !g_walk.finished) return LeaveTick();
    for (;;) {
        if (g_walk.finished || g_walk.leaving || g_walk.shelled != Run::Shelled::None) return;
        if (g_walk.waiting) {
            if (!WaitDone()) return;
            continue;
        }
        if (g_walk.next >= g_walk.steps.size()) return RunOutTheLimit();
        const Step& s = g_walk.steps[g_walk.next];
        // The player's late start: the game runs that long with no input before the first step.
        if (g_walk.delayPending && s.op != Op::Play && s.op != Op::Lobby) {
            g_walk.delayPending = false;
            g_walk.delayEndMs = NowMs() + Ms(g_walk.options->delay);
        }
        if (NowMs() < g_walk.delayEndMs) return;
        if (g_walk.play && KeyStep(s.op)) {
            if (g_walk.keyed && Plat_Milliseconds() - g_walk.keyedMs < kKeyGapMs) return;
            g_walk.keyed = true;
            g_walk.keyedMs = Plat_Milliseconds();
        }
        if (g_walk.options->beforeStep) g_walk.options->beforeStep(s.line);
        if (s.op == Op::Repeat || s.op == Op::RepeatUntil || s.op == Op::End) {
            if (!BlockStep(s)) return;
            continue;
        }
        if (VerbOf(s.op).frames) {
            BeginWait(s);
            continue;
        }
        if (RefusedInNetworkGame(s)) {
            ++g_walk.next;
            continue;
        }
        std::string why;
        if (!Do(s, &why)) {
            Stuck(s, why);
            return;
        }
        ++g_walk.next;
        // The way back to the lobby has begun: the walk's result comes at its end.
        if (g_walk.backToLobby) return;
    }
}

void FrameStart() {
    if (g_walk.finished) return;
    // The first frame of a loaded game: its conditions hold on what its own game showed.
    const bool loaded = g_walk.leaving || g_walk.shelled == Run::Shelled::Loading;
    if (loaded) g_walk.timeline = std::move(g_walk.resumed);
    WatchSight(loaded);
    WatchVoices(loaded);
    WatchUserCraft(loaded);
    // The first frame of a loaded game: the walk goes on in it.
    g_walk.leaving = false;
    if (!g_walk.started) {
        g_walk.started = true;
        const AiMission* mission = AiMission::GetCurrent();
        const FactoryReg* reg = mission ? mission->GetFactory() : nullptr;
        Log(std::string("mission ") + (reg && reg->name ? reg->name : "none"));
        for (const std::string& line : g_walk.beforeStart) Log(line);
        g_walk.beforeStart.clear();
        g_walk.result->started = true;
    }
    if (g_walk.killUser) {
        GameObject* user = GameObject_GetUser();
        if (Live(user)) {
            Kill(user);
        } else if (!user) {
            g_walk.killUser = false;
        }
    }
    WatchSession();
    MissionFrameDuringSavepoint();
    if (g_walk.options->everyFrame) g_walk.options->everyFrame();
    Advance();
    if (!g_walk.finished && !g_walk.leaving) ++g_walk.result->frames;
}

// The running game's frame: the walk's step comes before the frame reads its input, as in a
// headless run. The walk begins with the first frame of a mission.
void LiveFrame() {
    if (g_walk.started || AiMission::GetCurrent()) FrameStart();
    if (g_walk.kept.frameStart) g_walk.kept.frameStart();
}

// The in-game dialog of a network game: when the game's end opens it, no game frame comes to
// the walk while it is up, so the walk has its turn as it opens (the game over is logged, an
// "until net over" holds and the steps after it that take no frame are done).
int32_t NetGameDialog() {
    if (g_walk.live && g_walk.started && !g_walk.finished && Net_Globals().gameOver) {
        WatchSession();
        Advance();
    }
    return g_walk.netGameDialog ? g_walk.netGameDialog() : 0;
}

WalkOptions g_liveOptions;
WalkResult g_liveResult;

// The most frames the walk can play: its game time (waits, the untils' limits, the limit after
// the last step) at the smallest frame step it uses, and some to spare for loads. A walk that
// plays more is held up where no game frame comes (a paused game, a screen over the mission):
// the backend's frame limit ends the program there rather than let it hang.
// The game seconds and the steps the walk plays from `from` up to `to` at most, its blocks' passes
// counted.
void Cost(const std::vector<Step>& steps, size_t from, size_t to, double* seconds, double* count, int* smallest) {
    for (size_t i = from; i < to; ++i) {
        const Step& s = steps[i];
        *count += 1.0;
        if (s.op == Op::Repeat || s.op == Op::RepeatUntil) {
            double inner = 0.0, innerCount = 0.0;
            Cost(steps, i + 1, s.jump, &inner, &innerCount, smallest);
            // An until block ends at its most seconds, its last pass begun just before.
            const double passes = s.op == Op::Repeat ? s.count : 1.0;
            *seconds += passes * inner + (s.op == Op::RepeatUntil ? s.value : 0.0);
            *count += passes * (innerCount + 1.0);
            i = s.jump;
            continue;
        }
        if (VerbOf(s.op).frames) *seconds += s.value;
        if (KeyStep(s.op)) *seconds += kKeyGapMs / 1000.0;
        if (s.op == Op::Step) *smallest = std::min(*smallest, static_cast<int>(s.value));
    }
}

long FrameCap(const std::vector<Step>& steps, double limit) {
    double seconds = limit, count = 0.0;
    int smallest = 33;
    Cost(steps, 0, steps.size(), &seconds, &count, &smallest);
    const double frames = seconds * 1000.0 / smallest + 100.0 * count + 1000.0;
    return frames < 1e9 ? static_cast<long>(frames) : 1000000000L;
}

// The walk listens to the script's events, the chat and the program's exit (the old hooks kept
// to be put back).
void HookTheGame() {
    g_walk.listener = ScriptEvents_Listen(Heard);
    g_walk.chatHook = Chat_SetLineHook(HeardChat);
    g_walk.exitHook = Plat_SetExitHook(OnExit);
}

}  // namespace
}  // namespace walk

using namespace walk;

bool Walk_Check(const std::string& text, std::string* error, bool play) {
    std::vector<Step> steps;
    return Parse(text, &steps, error, play);
}

WalkResult Walk_Run(const WalkOptions& options) {
    Walk_Detach();
    WalkResult result;
    std::vector<Step> steps;
    if (!Parse(options.walk, &steps, &result.error, options.play)) return result;
    g_walk = Run{};
    g_walk.options = &options;
    g_walk.result = &result;
    g_walk.steps = std::move(steps);
    g_walk.play = options.play || (!g_walk.steps.empty() && g_walk.steps.front().op == Op::Play);
    g_walk.delayPending = options.delay > 0.0;
    result.status = WalkStatus::Ran;

    HeadlessPlay play;
    play.commandLine = "-nointro " + (options.switches.empty() ? "" : options.switches + " ") + options.map;
    play.seed = options.seed;
    play.frames = FrameCap(g_walk.steps, options.limit + options.delay);
    play.install = options.install;
    play.drawNothing = true;
    play.prepare = [] {
        // The walk ends at the end state: no result screens.
        HookTheGame();
        g_walk.kept = Game_OverlayFrameObserver({.undrawn = FrameUndrawn, .missionEnd = MissionEnd});
    };
    play.frameStart = FrameStart;
    play.keepEvent = [](const std::string& event) {
        if (g_walk.options->nofire && FireEvent(event)) return false;
        if (g_walk.options->eachEvent) g_walk.options->eachEvent(event);
        return true;
    };
    play.finish = [] {
        Plat_SetExitHook(g_walk.exitHook);
        Game_SetFrameObserver(g_walk.kept);
        ScriptEvents_Unlisten(g_walk.listener);
        Chat_SetLineHook(g_walk.chatHook);
    };
    const HeadlessPlayResult played = HeadlessPlay_Run(play);
    result.exitCode = played.exitCode;
    if (!g_walk.finished) {
        if (Plat_FrameTicks() >= play.frames) {
            // Stuck where it waited: the game time stood still (a paused game) or no game frame
            // came (a screen over the mission) for longer than the whole walk could take.
            const Step* at = g_walk.next < g_walk.steps.size() ? &g_walk.steps[g_walk.next]
                             : g_walk.steps.empty()            ? nullptr
                                                               : &g_walk.steps.back();
            Stuck(at ? *at : Step{}, "the game stood still: the program was stopped after " +
                                         std::to_string(play.frames) + " frames");
        } else {
            ExitLine(played.exitCode);
        }
    }
    g_walk = Run{};
    return result;
}

bool Walk_Attach(const std::string& text, FILE* out, std::string* error, double limit) {
    std::vector<Step> steps;
    if (!Parse(text, &steps, error)) return false;
    Walk_Detach();
    g_liveOptions = WalkOptions{};
    g_liveOptions.walk = text;
    g_liveOptions.out = out;
    g_liveOptions.limit = limit;
    g_liveResult = WalkResult{};
    g_liveResult.status = WalkStatus::Ran;
    g_walk = Run{};
    g_walk.live = true;
    g_walk.options = &g_liveOptions;
    g_walk.result = &g_liveResult;
    g_walk.steps = std::move(steps);
    g_walk.play = !g_walk.steps.empty() && g_walk.steps.front().op == Op::Play;
    HookTheGame();
    // A frame the running game leaves undrawn (a headless run that draws nothing) still runs the
    // command menu's input step, as in a walk of its own: the walk's menu keys act either way.
    g_walk.kept = Game_OverlayFrameObserver({.frameStart = LiveFrame, .undrawn = FrameUndrawn, .missionEnd = MissionEnd});
    ShellDriverServices& shellDriver = ShellDriver_Services();
    if (shellDriver.runNetGameDialog) {
        g_walk.netGameDialog = shellDriver.runNetGameDialog;
        shellDriver.runNetGameDialog = NetGameDialog;
    }
    if (!g_walk.steps.empty() && g_walk.steps.front().op == Op::Lobby) {
        LobbyWalkPlan plan;
        LobbyWalk_Parse(g_walk.steps.front().name, &plan, error);
        LobbyWalk_Start(
            plan, [](const std::string& line) { Log(line); },
            [](const std::string& why) { Stuck(g_walk.steps.front(), why); });
    }
    return true;
}

const WalkResult* Walk_Attached() { return g_walk.live ? &g_liveResult : nullptr; }

bool Walk_SaveThroughShell(int slot) {
    if (!g_walk.live || slot < 0 || slot > kSaveSlotCount) return false;
    g_walk.shellSlot = slot;
    return true;
}

void Walk_AllowNetworkDecrees(bool allowed) { g_networkDecrees = allowed; }

void Walk_Detach() {
    if (!g_walk.live) return;
    LobbyWalk_Stop();
    Unhook();
    Plat_SetExitHook(g_walk.exitHook);
    ScriptEvents_Unlisten(g_walk.listener);
    Chat_SetLineHook(g_walk.chatHook);
    Game_SetFrameObserver(g_walk.kept);
    if (ShellDriver_Services().runNetGameDialog == NetGameDialog) ShellDriver_Services().runNetGameDialog = g_walk.netGameDialog;
    g_walk = Run{};
}
