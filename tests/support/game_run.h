// Plays the real game loop, headless, on the generated sample world: a fixed random seed, frames
// of 1/30 s on the virtual clock, a timed event script fed in through the headless backend (so
// keys travel the whole input path), and the player's object, the camera and the last presented
// frame read back at the start of every frame (paused frames too). Use it inside an AppFixture test (profile and data root set).
// The frame driving itself is the game's own headless player (automation/headlessplay.h), which the
// walkthrough runner shares.
// For fights it can also keep every object's state each frame, the events between frames
// (shots, hits, explosions, deaths, new and removed objects) and the sound mixed headless.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/mathlib.h"
#include "platform/surface.h"

// One game object as a frame starts.
struct GameRunObject {
    uint32_t handle = 0;
    std::string cls;  // the class's definition name
    int32_t team = 0;
    int32_t teamSlot = -1;
    int32_t category = 0;  // the class's category
    DVector position{};
    float speed = 0.0f;
    float health = 0.0f, maxHealth = 0.0f;
    int32_t ammo = 0, maxAmmo = 0;
    int32_t command = 0;           // the current command's code
    uint32_t commandTarget = 0;    // and its target's handle
    std::string process;           // the AI process's factory name; empty for none
    int32_t state = -1;            // the unit process's state; -1 without one
    std::string task;              // the unit task's factory name; empty for none
    uint32_t target = 0;           // the selected target's handle
    uint32_t lastShooter = 0;
    bool dead = false;             // the entity carries the dead flag
    bool user = false;
    // A producer's deploy state (-1 for anything else), its job's class (empty when idle) and
    // the build time its job has left.
    int32_t producerState = -1;
    std::string job;
    float buildRemaining = 0.0f;
    int32_t scrapHeld = -1;  // a scavenger's hold; -1 for anything else
};

// A squad of a computer-led team: its number, its goal (the goal's name, "" for none: "ESCORT"
// or a map cell's kind; for a cell its row and column, for an escort the escorted object) and
// its units' handles.
struct GameRunSquad {
    int32_t number = 0;
    std::string goal;
    int32_t goalKind = 0;
    int32_t row = -1, column = -1;
    uint32_t escorted = 0;
    std::vector<uint32_t> units;
};

// A team's stock and room as a frame starts; for a team the planner leads, its squads and its
// credit state (the spendable total, what is spent ahead, and the planner's copy of the scrap).
struct GameRunTeam {
    int32_t scrap = 0, maxScrap = 0;
    int32_t pilots = 0, maxPilots = 0;
    bool planned = false;
    std::vector<GameRunSquad> squads;
    int32_t credit = 0, prespent = 0, plannerCredits = 0;
};

enum class GameRunEventKind {
    Created,    // object: the new object; what: its class
    Shot,       // object: the shooter (0 when none); what: the ordnance class (a round launched
                // and spent within one frame is not seen)
    Hit,        // object: the object hit; other: its last shooter; amount: the health it lost
    Explosion,  // object: the owner (0 when none); what: the explosion class
    Died,       // object: the dead object (its entity took the dead flag)
    Removed,    // object: the object gone from the object list
};

// Something that happened during the frame before `frame` (seen as `frame` starts).
struct GameRunEvent {
    uint32_t frame = 0;
    float time = 0.0f;
    GameRunEventKind kind = GameRunEventKind::Created;
    uint32_t object = 0;
    uint32_t other = 0;
    std::string what;
    float amount = 0.0f;
    DVector position{};
};

// A widget of the shell screen that a shell frame shows.
struct GameRunWidget {
    std::string caption;  // "NULL" for a button without one; a label's text
    int left = 0, top = 0, right = 0, bottom = 0;
    int state = 0;  // a button's: 0 normal, 1 highlighted, 2 pressed
    bool label = false;
};

struct GameRunFrame {
    uint32_t frame = 0;  // the game clock's frame count (this frame's; the state is the last one's)
    long tick = 0;       // the platform's frame count, movie frames included: the event script's
    float time = 0.0f;   // game seconds
    bool hasUser = false;
    DVector position{};   // the user's object
    Vector front{};       // its facing, in the world
    float speed = 0.0f;
    float floor = 0.0f;   // the collision floor under it
    float throttle = 0.0f, steering = 0.0f;  // its craft controls (0 for other objects)
    float pitch = 0.0f, strafe = 0.0f;
    int32_t boost = 0, jump = 0;
    uint32_t weaponMask = 0;  // the mounts its weapon selection holds
    int32_t cameraMode = 0;
    DVector cameraPosition{};
    int screenMode = 0;  // 2 while the Pause key holds the game
    bool paused = false;  // the player's pause setting
    // With GameRunOptions::keepObjects: every listed object, in list order, and the live debris
    // chunks.
    std::vector<GameRunObject> objects;
    int debris = 0;
    // The sound the headless mixer mixed during the frame before, shell frames too (16-bit stereo): its samples
    // per channel and each channel's root mean square.
    int soundFrames = 0;
    float soundLeft = 0.0f, soundRight = 0.0f;
    size_t soundEnd = 0;  // with keepSound: GameRunResult::sound's size after this frame's samples
    // Every team's scrap and pilots (index = team; 0 is the neutral team).
    std::vector<GameRunTeam> teams;
    // The command menu: its page state (CommandMenuState), the selected objects' handles and
    // the ten unit groups' handles.
    int32_t menuState = 0;
    std::vector<uint32_t> selection;
    std::vector<std::vector<uint32_t>> groups;
    // The command view's zoom and the ground point it looks at.
    float commandZoom = 0.0f;
    Vector commandCentre{};
    // The strategic planner's tick count.
    int32_t plannerTick = 0;
    // A shell frame (a 1/30 s tick of the screen runner, no game frame): the innermost screen's
    // number (0 for a sub-screen such as the options menu) and template, the next screen, the
    // game state and the screen's visible widgets. `frame` is then the run's frame count.
    bool shell = false;
    uint32_t shellScreen = 0;
    int shellTemplate = 0;
    uint32_t nextScreen = 0;
    int32_t gameState = 0;
    std::vector<GameRunWidget> widgets;
    std::string panelText;  // the screen's text panel while it shows; empty otherwise

    // The object of the handle in `objects`, or null.
    const GameRunObject* Find(uint32_t handle) const;
};

struct GameRunOptions {
    std::string commandLine = "-nointro sample.qmn";
    std::string events;  // the event script's text (see docs/eventscripts.md); empty for none
    int frames = 90;     // the window closes after this many frames
    uint32_t seed = 1;
    int frameMs = 33;
    // Runs once, at the start of the first frame with the user's object (to place it, say).
    std::function<void(class GameObject* user)> atStart;
    // Keeps every object's state in each frame and the events between frames.
    bool keepObjects = false;
    // A long run that looks at each frame only in everyFrame: every frame's objects and teams are
    // let go once everyFrame has seen them (the events stay), so that minutes of game time do not
    // hold every object of every frame.
    bool forgetObjects = false;
    // A run that looks at its frames only in everyFrame and must not grow as it goes (one that
    // counts the program's own allocations): the result keeps the last frame alone.
    bool forgetFrames = false;
    // Keeps the whole mixed sound (GameRunResult::sound).
    bool keepSound = false;
    // Keeps GameRunResult::lastFrame, copied from the window each frame; a long run that looks at
    // no picture turns it off and saves that copy in every frame.
    bool keepLastFrame = true;
    // Runs at the start of every frame, after the frame was read, with the game's state at hand
    // (its objects through GameObject_List): to script what the event script cannot.
    std::function<void(const GameRunFrame& frame)> everyFrame;
    // Runs once after the start-up wiring, before the program starts: to put a test's own hooks
    // over the wiring's seams (AppFixture's TearDown puts the seams it keeps back).
    std::function<void()> prepare;
    // Which frames the software driver draws, by the run's frame number (the event script's:
    // 1 to `frames`). Drawing is much of a frame's cost and the simulation runs the same without
    // it, so a run draws only what its test looks at: null draws nothing (the window presents
    // nothing), GameRun_DrawEvery() every frame, GameRun_DrawLast() only the frame that ends up as
    // GameRunResult::lastFrame. A frame that is not drawn is not presented either.
    // Some of the picture moves on only in the frames drawn (the clouds drift, the radar sweeps,
    // dust puffs age): a test that checks a picture as the player sees it draws every frame up to
    // it; one that looks only at what each frame draws whole (the head-up display, the sky plane)
    // may draw the last frame alone.
    std::function<bool(int frame)> draw;
    // Runs right after every load that succeeded (the map's mission as the run starts, a saved
    // game the save keys or "-load" asked for), before the loaded game runs a frame: to look at
    // what was loaded, or to save it again at once.
    std::function<void(const char* path)> afterLoad;
    // A walkthrough's text, played on the run's missions as GRAVENHOLT_WALKTHROUGH plays it
    // (Walk_Attach): its steps from the first mission frame on, the result screens as usual.
    // Walk_Attached() reads its log while the run plays; the result keeps it.
    std::string walk;
    // With a walk: the save slot (1 to 10) its savepoints save into through the escape menu and
    // load from through the load screen (Walk_SaveThroughShell); 0 leaves savepoints untaken.
    int walkSaveSlot = 0;
    // The game seconds the walk plays after its last step before its result "running".
    double walkLimit = 120.0;
};

struct GameRunResult {
    int exitCode = -1;
    std::string scriptError;  // a script that did not parse plays nothing
    std::vector<GameRunFrame> frames;
    PlatFrame lastFrame;      // the last frame presented before the window closed
    PlatFrame loaded;         // what the window showed once the first mission had loaded (the loading screen)
    std::vector<std::vector<uint8_t>> presented;  // every frame presented, when kept
    std::vector<GameRunEvent> events;  // with keepObjects, in the order seen
    std::vector<int16_t> sound;        // with keepSound: interleaved stereo at soundRate
    int soundRate = 0;
    // With a walk: its log and, for a file that does not parse, its first problem.
    std::vector<std::string> walkLog;
    std::string walkError;
};

// Runs the program once with the start-up wiring installed; keepFrames keeps every presented
// frame (for comparing two runs).
GameRunResult GameRun_Play(const GameRunOptions& options, bool keepFrames = false);

// From inside everyFrame: adds events to the running script, each line "DELAY event" played
// DELAY frames (1 or more) after the frame now playing, so that input can answer what the game
// shows (a cursor walked onto a unit, a key pressed once a producer is idle). Events queued
// earlier and not yet played stay. False, with the problem, on a bad line.
bool GameRun_Queue(const std::string& events, std::string* error = nullptr);

// From inside everyFrame, on the shell frame of a mission's result screen: leaves it as a player
// would, clicking its top-right button (NEXT MISSION) after a win, else its top-left one (END
// MISSION).
void GameRun_LeaveResultScreen(int shellTemplate);

// Draws every frame (for runs that keep or compare all the frames presented).
std::function<bool(int frame)> GameRun_DrawEvery();
// Draws the frames from `first` on.
std::function<bool(int frame)> GameRun_DrawFrom(int first);
// Draws only the frame that the window shows last in a run of `frames` frames: the one drawn two
// frames before the window closes (a frame is presented as the next one starts, and the window
// closes within the last frame).
std::function<bool(int frame)> GameRun_DrawLast(int frames);

// For a test that runs the program itself and looks at no picture: from now on the software
// driver draws and presents nothing (AppFixture's TearDown puts the render seam back).
void GameRun_DrawNothing();

// An atStart that puts the user's craft on the ground at (x, z), facing along (fx, 0, fz), at rest.
std::function<void(class GameObject* user)> GameRun_PlaceAt(float x, float z, float fx, float fz);
