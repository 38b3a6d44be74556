// The walkthrough runner: plays a map headless (automation/headlessplay.h: fixed seed, virtual clock,
// nothing drawn) from a walkthrough file, one step per line, to the mission's end, and writes a
// log of what the script did.
//
// Steps ("#" starts a comment; A is an object, B a point). The verbs are kept in one table in
// walkreader.cpp whose columns say which are a player's (held by a play walk) and which are
// decrees (refused there), which change the world (refused in a player's network game too), and
// which take game frames:
//   wait S                  run S game seconds
//   until COND [max S]      run until COND holds; stuck after S game seconds (default 600)
//   repeat N ... end        the lines up to the matching "end" played N times (0 to 100000)
//   repeat until COND [max S] ... end
//                           the lines up to the matching "end" played again and again while
//                           COND does not hold (tested before each pass); stuck when it still
//                           does not after S seconds (600). Blocks nest
//   fight A until COND [max S]
//                           as a player fights: the sight laid on A (the aim step's hands) and
//                           the fire key (Insert) held while A is under it, until COND holds;
//                           A, once picked, is held until it dies or leaves sight, then picked
//                           again (a nearest: reference finds the next nearest, and turns at
//                           once on one that comes within half the held one's distance); stuck
//                           after S seconds (600). A fire key the walk holds down itself is left
//                           alone
//   step MS                 the frame step from here on (default 33, at most 200)
//   skip S                  game and platform clocks jump S seconds with no frame (the mission
//                           timer counts them too)
//   savepoint               with -save: save, load through the game's own save and load, play on
//                           (attached, with Walk_SaveThroughShell: through the escape menu)
//   key NAME | keydown NAME | keyup NAME    keyboard channel names as in the event scripts; the
//                           key reaches the game in the next frame (a key is down for one frame)
//   move A B                A put on the ground at B
//   kill A | remove A | select A | deselect A | target A | deploy A
//   info A                  the information panel shows A
//   board A                 the user takes over the craft A (as a pilot takes an empty one; in
//                           a network game the user's craft is left as by a hop out and its
//                           pilot boards A as by contact, so the other machines see the take-over)
//   order A goto|attack|follow B | order A stop
//                           as a script orders, at priority 1: goto a path runs the whole path
//                           (path:LABEL, no index), goto an object heads for it
//   build CLASS TEAM B | scrap TEAM N
//                           built as a script builds: at a path's point on the ground, or beside
//                           an object (ahead of it for craft and buildings); into a full object
//                           pool nothing is made, "F T build CLASS not made: the object pool is
//                           full" is logged and the walk goes on
//   save FILE | load FILE   a saved game "save\FILE" in the profile directory, through the game's
//                           own save and load; the loaded game's conditions hold on what was
//                           seen and heard before its save, nothing of the game left behind
//   limit kills N           on the host of a network game: the game settings (key 12) with the
//                           kill limit N, applied and published as the staging room does
//   crash                   the game process ends itself by SIGKILL, as a crash would (logged
//                           "F T crash" first; only in the running game, not in gvtool walk)
//   lobby host|join NAME lan|internet GAME MAP PLAYERS [server NAME] [kills N] [max S]
//                           the first step only, on the running game started at its main menu:
//                           through the connection screen, the lobby and the staging room into
//                           the game (automation/lobbywalk.h); the steps after it begin with the
//                           mission's first frame. Each stage is logged ("lobby STAGE"); one that
//                           takes longer than S seconds (120), or an error popup, leaves the
//                           walk stuck on this line with the stage named
//   leave [hold S] [room N] the last step, in a network game the walk's lobby step led into:
//                           back to the lobby as a player goes (Escape, then LEAVE GAME in the
//                           in-game dialog; a game that is over opens the dialog itself, which
//                           is kept open S real seconds (0) once it says so). Logged: "F T
//                           leave", the dialog's caption and RETURN TO GAME as they change
//                           ("lobby dialog CAPTION; [no ]RETURN TO GAME"), "lobby back in the
//                           lobby", and the game's row in the games list as it changes ("lobby
//                           game GAME N of M open|locked", "lobby game GAME gone"). The result,
//                           "running T FR", comes once this player is in a room showing N
//                           players (1) and the game is listed locked or not at all; the main
//                           menu on the way,
//                           or a stage longer than the lobby step's S, leaves the walk stuck
//                           here
//   say TEXT                in a network game: the rest of the line typed into the chat entry
//                           and entered (logged "F T say TEXT"; a slash command runs as typed)
//   tell NAME TEXT          as say, but the chat line's recipient first moved on (Down) until it
//                           is the player NAME, as a player chooses whom a line goes to: TEXT
//                           goes to NAME alone, and "/kick", "/mute" and "/unmute" act on NAME
//                           (logged "F T tell NAME TEXT"); the next line goes to everyone again.
//                           Stuck when no player NAME is listed there
//   drive B [D] [max S]     as a player's hands: the mouse steers, Q thrusts, W (turbo) on a
//                           long straight, S (back), E (jump) and A/D (strafe) when held, until the
//                           user is within D metres of B along the ground (20); stuck after S
//                           game seconds (300); an object no longer there ends it at once
//   steer B [D] [max S]     as drive, but the arrow keys turn the craft, tapped as a person taps
//                           them (a quarter second at most, let go between taps); the mouse
//                           stays still
//   aim B [max S]           the mouse turns and pitches until B is under the reticle (the sight
//                           rests on the object, or the point is within about a degree); stuck
//                           after S seconds (30); an object no longer there ends it at once.
//                           "keydown Insert" then fires
//   click B | rclick B      a left or right click where B is drawn on the screen (the command
//                           view): the mouse moves the cursor onto B frame by frame, then the
//                           button goes down and up; nothing when B is not on the screen; stuck
//                           when the cursor is not on B within 5 s
//   play                    the first step only: a play walk (as -play), which holds only what
//                           a player can do: wait, until, repeat, end, fight, savepoint, save,
//                           load, key, keydown, keyup, say, tell, drive, aim, click and rclick. As the
//                           file is read a play walk refuses, with the line named ("play walk
//                           refuses WHAT at line N"): every other step (step and skip among
//                           them); a script's path (path:LABEL, which no screen shows); a key
//                           pressed while Control and Shift are held, but for F1, F2, F3 and the
//                           digits (the developer keys, such as the won and failed chords
//                           Control+Shift+F10 and F9, and the cheat words, which are typed with
//                           Control and Shift held); F5 to F9 with Shift alone held (the debug
//                           text screen); say or tell of a cheat word; load of a saved game the walk did
//                           not save before. The keys held and the games saved are followed in
//                           the order the steps play: a block that may play no pass lets go of
//                           no key and saves nothing, a key held at the end of a pass is held
//                           in the next. Its steps and conditions reach only the objects the
//                           user's team sees or senses now (its own always): nearest: picks the
//                           nearest of those; alive and near count only those; dead holds once
//                           one was seen to die and none the team saw is left in or out of
//                           sight or died out of it (a death not seen is not known; what the
//                           team never saw counts for nothing); a drive, aim, click or fight on
//                           an object none of which is in sight waits (up to its most seconds)
//                           until one comes into view, the same whether one is there out of
//                           sight or none is, and ends at once only on one the player saw die;
//                           a point (at:X,Z) needs no sight. Its key steps come at least 0.1 s
//                           apart (a person's pace). Its hands move the mouse at most 400 pixels a second
// Run options (WalkOptions, and gvtool walk's switches): seed (-seed N) the game's random seed;
// delay (-delay S) the game runs S seconds with no input before the first step after "play";
// nofire (-nofire) every fire input the walk makes is dropped, the special weapon's too (Insert
// and the keys bound to fire and to the special weapon, both mouse buttons, the first joystick
// button: a fight aims and never fires, a click or rclick never presses its button).
// Conditions (COND or COND ... holds while any of them does; a not is its own condition's, and a
// chat condition, whose text runs to the line's end, comes last): time T | voice NAME |
// objective NAME | near A B D | dead A | alive A | not COND (holds
// while COND does not, seen with the same eyes: in a play walk "not alive A" is none of A in the
// user's team's sight, the radar clear of them, whether one lives out of sight or not) | camera on |
// camera off (a camera scene has run and is over; never before the first scene) | hull below F |
// ammo below F (the status panel's gauge of the user's own object is under F of full) | ended | net state N | net players N (the session's state, its player count) |
// net over (the network game is over for this machine; the walk has its turn as the in-game
// dialog opens, where no game frame comes) | chat TEXT (a chat line holding TEXT was shown) |
// net gone NAME (the player seen under NAME has no record here and no object of its own lives
// on) | net synced (this machine's game time is the network's: a joiner's clock jumps to the
// host's once, and the steps after it can count on their times) | net checkpoint (this
// machine has written a checkpoint block since the wait began). "kill A by NAME" destroys A as the network player NAME's shot would, credited to that
// player. The session's state and player count are logged as they change ("F T net state N",
// "F T net players N"), the game's end ("F T net over", then the scoreboard as this machine has
// it, a line "F T net score RANK NAME KILLS DEATHS" a row), each chat line ("F T chat TEXT"),
// the user's craft standing on the spawn point this machine was given ("F T net spawn X Z",
// once) and, on the host, each player's point as it is given ("F T net spawn of NAME X Z"). A voice or objective counts once it was reported
// at any time of the walk.
// Objects: a label, user, new:CLASS (the newest live one), all:CLASS (every live one),
// nearest:CLASS (the live one nearest the user's craft, as a player picks the closest attacker;
// none while the user has no craft); each takes a team too (new:CLASS:TEAM, all:CLASS:TEAM,
// nearest:CLASS:TEAM: that team's only). Points: an object,
// path:LABEL[:INDEX] or at:X,Z (the ground at those map coordinates, in metres; not for order).
//
// The log's first line is "mission CLASS"; then one line per script event, "F T ..." with the
// frame and the game time; the last line is the result: "won NAME T FR", "lost NAME T FR",
// "exit CODE T FR", "running T FR" or "stuck LINE FR" (FR the frames played).
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct WalkOptions {
    std::string map;    // the mission file (a bare name is found through the data index)
    std::string walk;   // the walkthrough's text
    bool save = false;  // savepoints save and load
    bool play = false;  // a play walk: only a player's steps (as a first step "play")
    double limit = 120.0;  // game seconds played after the last step before "running"
    uint32_t seed = 1;     // the game's random seed
    double delay = 0.0;     // game seconds the game runs with no input before the first step after "play"
    bool nofire = false;    // every fire input of the walk dropped (keys, mouse buttons, joystick)
    std::string switches;  // more command-line switches for the game ("-nods": no sound device)
    void (*install)() = nullptr;  // the start-up wiring
    FILE* out = nullptr;          // each log line as it comes, when given
    // For tests: each frame before its steps, and before each step (its line number).
    std::function<void()> everyFrame;
    std::function<void(int line)> beforeStep;
    // For tests: each input event the walk plays into the game as it is played ("mousemove 5 -2").
    std::function<void(const std::string& event)> eachEvent;
};

enum class WalkStatus {
    Ran,       // the walk ran to a result (won, lost, exit or running)
    Stuck,     // an until timed out, or a step could not be done
    Unusable,  // the file did not parse (nothing ran)
};

struct WalkResult {
    WalkStatus status = WalkStatus::Unusable;
    std::vector<std::string> log;
    std::string error;    // an unusable file's first problem, or why the walk stuck
    uint32_t frames = 0;  // frames played
    bool started = false; // the map loaded and its first frame came
    int exitCode = -1;    // the program's
};

// Checks a walkthrough without playing it: false with the first problem ("line N: ...").
// play: as a play walk (a walk whose first step is "play" is one anyway).
bool Walk_Check(const std::string& text, std::string* error, bool play = false);

// Plays the map along the walkthrough.
WalkResult Walk_Run(const WalkOptions& options);

// Plays the walkthrough on the game about to run (the program's own start-up, a window or not):
// its steps from the first frame of a mission on, each log line written to out as it comes. The
// result screens show as usual and the game goes on after the walk's last line ("stuck" and
// "running" stop nothing). False, with the first problem, for a file that does not parse.
// limit: the game seconds played after the last step before the result "running".
bool Walk_Attach(const std::string& text, FILE* out, std::string* error, double limit = 120.0);
// The attached walk's savepoints taken as a player takes them (for tests of the whole game):
// Escape opens the escape menu, SAVE GAME saves into the slot (1 to 10; described "walka", or
// "walkb" when the slot held "walka"), BACK, LOAD GAME, and the slot on the load screen loads
// it; the walk goes on in the loaded game from the step after the savepoint, keeping what it
// heard. A round the screens do not let through leaves the walk stuck on its savepoint. 0 (as
// Walk_Attach leaves it): savepoints are not taken. False with no walk attached or a slot
// outside 0 to 10.
bool Walk_SaveThroughShell(int slot);
// The attached walk's result so far; null when none is attached.
const WalkResult* Walk_Attached();
// Puts back what Walk_Attach hooked.
void Walk_Detach();
// The steps that change the world by decree (move, kill, build, scrap, skip, board, remove,
// limit kills) are refused in a network game played with an attached walk unless the run is
// the network walk runner's (the game's switch -walkdecrees, which it gives every copy): a
// player's game must not obey a file that teleports, kills or credits kills. A refused step is
// one line on standard error, and the walk and the game go on. Off by default; kept across
// Walk_Attach and Walk_Detach.
void Walk_AllowNetworkDecrees(bool allowed);
