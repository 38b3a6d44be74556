// The walk runner's state and the parts its files share: the runner (walkthrough.cpp), what it
// sees (walksight.cpp), hears (walkheard.cpp) and does (walksteps.cpp), its hands
// (walkhands.cpp) and the savepoints (walksavepoint.cpp). Inside the walk runner only.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "automation/walkfile.h"
#include "automation/walkthrough.h"
#include "conductor/game.h"
#include "core/mathlib.h"
#include "fun3d/damageinfo.h"
#include "net/netchat.h"
#include "platform/exit.h"

class GameObject;
struct ScriptEvent;

namespace walk {

// ---- the run ----------------------------------------------------------------------------------

// A pilot getting a craft again: not at it, on foot, driving the craft got back to where the
// last was lost, then on up to the building fought (in a fight; a drive goes on in it at once).
enum class RegainBack { None, OnFoot, ToLoss, ToBuilding };

struct Run {
    const WalkOptions* options = nullptr;
    WalkResult* result = nullptr;
    std::vector<Step> steps;
    size_t next = 0;
    bool started = false;
    bool finished = false;
    // A load is on its way: the rest of this frame belongs to the game being left.
    bool leaving = false;
    // The step being waited on (wait, until) and when it started or ends, in game milliseconds.
    bool waiting = false;
    uint64_t waitStartMs = 0;
    int checkpointsAtWait = 0;  // blocks this machine had written as the wait began
    uint64_t waitEndMs = 0;
    // The step's condition as the player saw it: whether it has been seen to hold, and when.
    bool condSeen = false;
    uint64_t condSeenMs = 0;
    // After the last step: the end of the limit.
    bool limitRunning = false;
    uint64_t limitEndMs = 0;
    std::vector<std::string> beforeStart;  // events heard before the first frame
    // "kill user": whatever the user takes next (the pilot it ejects) dies too.
    bool killUser = false;
    // The network session as last logged, and the chat lines shown.
    int netState = -1;
    int netPlayers = 0;
    bool netOver = false;  // the network game is over (logged once)
    // The leave step's way back to the lobby is under way: the walk has no step left but waits
    // for it, pressing Escape again should the game not have taken it (mission frames since).
    bool backToLobby = false;
    int leaveFrames = 0;
    // Every player's id by the name it was seen under (a leaver's objects are found by it), the
    // user's place at its spawn point (logged once), and on the host each player's point given.
    std::map<std::string, uint16_t> netIds;
    bool spawnLogged = false;
    std::set<uint16_t> spawnsGiven;
    // The in-game dialog the game's end opens: no game frame reaches the walk while it is up.
    int32_t (*netGameDialog)() = nullptr;
    std::vector<std::string> chat;
    ChatLineHook chatHook = nullptr;
    // A build step of the walk's own is building: its report is no script's doing.
    bool walkBuilds = false;
    int listener = 0;
    ExitHook exitHook = nullptr;
    // Played on the running game (Walk_Attach): it draws, shows its result screens and goes on
    // after the walk ends.
    bool live = false;
    bool play = false;  // a play walk: only a player's steps
    FrameObserver kept;  // the frame observer the walk found, after whose frame start it steps
    // On the running game, savepoints taken as a player takes them: through the escape menu into
    // this slot and back through the load screen (0: not taken). The walk holds while one is
    // under way; the shell's screens are looked at in the shell runner's frames.
    int shellSlot = 0;
    enum class Shelled { None, Escape, Save, Saved, Load, Loading } shelled = Shelled::None;
    int shellDelay = 0;   // shell frames before the screen is looked at again (input on its way)
    int shellFrames = 0;  // frames the savepoint has taken so far
    bool typed = false;   // the description is typed and Ok pressed
    std::string description;
    int savepointLine = 0;
    void (*shellFrame)() = nullptr;  // the shell runner's frame hook before the walk's
    bool shellHooked = false;
    // The keys a drive or aim holds down now (let go as it ends), and how the drive gets on: the
    // nearest it came and when, and until when it jumps and strafes free of what holds it.
    std::set<std::string> held;
    double driveBest = 0.0;
    uint64_t driveBestMs = 0;
    uint64_t unstickEndMs = 0;
    int unstickSide = 1;
    // A steer's finger on the arrow keys: the key it taps now (empty between taps), when that tap
    // ends, and when the next may start.
    std::string tapKey;
    uint64_t tapEndMs = 0;
    uint64_t nextTapMs = 0;
    // The last frame's angles to the point (radians) and its time: how fast they change.
    double lastSide = 0.0, lastUp = 0.0;
    uint64_t lastAngleMs = 0;
    // The hand on a sniper's scope: the aim step it holds, the mouse's steady upward push in
    // pixels a frame, and the frames since that push last changed.
    const Step* scopeStep = nullptr;
    int scopeLift = 0;
    int scopeSteady = 0;
    // The hand laying the cockpit's sight: the mouse's steady push up the screen in pixels a frame
    // (the guns stay raised only while the mouse moves), and the push it goes on giving for a few
    // frames past the aim (queued), until aimHoldEndMs.
    double aimLift = 0.0, aimHeld = 0.0;
    uint64_t aimHoldEndMs = 0;
    // The direction from the eye to the object last aimed at, when, and which object it was: how
    // fast the player sees it cross the view.
    Vector aimSeenDir{};
    uint64_t aimSeenMs = 0;
    uint32_t aimSeenHandle = 0;
    // A click under way: frames left after its press (-1 while the mouse is still on its way).
    int clickFrames = -1;
    // The blocks being played, innermost last: the opener's step, the passes left of a repeat,
    // when an until block began and when its pass did.
    struct Block {
        size_t opener = 0;
        int left = 0;
        uint64_t startMs = 0;
        uint64_t passMs = 0;
        bool condSeen = false;  // an until block's condition seen to hold, and when
        uint64_t condSeenMs = 0;
    };
    std::vector<Block> blocks;
    // A fight: the object it has picked (its handle; 0: none yet), the aim step that lays the
    // sight on it, and whether the fight holds the fire key down now.
    uint32_t fightTarget = 0;
    Step fightAim;
    bool fightFiring = false;
    // A pilot on foot getting a craft again in a fight: the drive that walks him to a craft or to
    // his base (and drives the craft back), the scope's aim at an enemy craft's pilot, the object
    // each is on (a change starts the hands afresh), when the weapon key may go in again and when
    // the rifle is loaded again.
    // Where the pilot stood when he set out for a craft (the fight's ground he drives back to once
    // in one), and whether he is on his way there.
    Step regainDrive, regainAim;
    RegainBack regainBack = RegainBack::None;
    DVector regainFrom{};
    // Where the user's craft last stood in this fight.
    bool fightCraftSeen = false;
    DVector fightCraftAt{};
    uint32_t regainObject = 0;
    uint64_t regainSinceMs = 0;
    // Enemy craft whose pilot the scope did not bring down in its time, each let be until then.
    std::map<uint32_t, uint64_t> regainLetBe;
    uint64_t regainKeyMs = 0;
    // When a drive first found the pilot on foot holding the sniper rifle (0: it did not).
    uint64_t rifleHeldMs = 0;
    uint64_t regainShotMs = 0;
    // The craft the user was last in (0: none known in this game): one no longer alive was lost
    // under him, where one left standing the pilot hopped out of.
    uint32_t userCraft = 0;
    // The keys the walk's own keydown steps hold (a fight leaves a held fire key alone).
    std::set<std::string> keysDown;
    // A play walk's steps and conditions reach only what the user's team sees while this is off
    // (the runner's own look, such as whether an object is there at all, turns it on).
    bool wholeWorld = false;
    // What the player has seen and heard of the game being played, the conditions' ground: the
    // script's reports, and in a play walk what the team has seen of each object as it stood in
    // the last frame (by handle: its kind, whether it was in the team's sight then and whether it
    // ever was). One that dies out of sight after the team saw it is kept among the deaths the
    // player has not seen, so that no condition learns of it; one that dies in sight among the
    // deaths seen. A saved game keeps its own, and a loaded one goes on from it: nothing of the
    // game left behind holds in it.
    struct Seen {
        std::string cls, label;
        uint32_t handle = 0;
        int team = -1;
        uint16_t player = 0;  // the network player whose remote object it is (0: none)
        bool inSight = false;
        bool known = false;
    };
    struct Timeline {
        // The voices heard (in a play walk: once each began to play) and the objectives shown;
        // the voices the script queued that the player has not heard yet.
        std::vector<std::string> voices, objectives, voicesQueued;
        bool cameraOn = false;
        bool cameraSeen = false;  // a camera scene has started
        std::map<uint32_t, Seen> seen;
        std::vector<Seen> diedUnseen, diedInSight;
    };
    Timeline timeline;
    // Each game the walk saved, by its file, as it stood then; the one a load goes on from.
    std::map<std::string, Timeline> saved;
    Timeline resumed;
    // What a play walk knows of each network player's craft, by the name it was seen under: its
    // object as the last frame stood (0: none lived), whether the team saw it then, and whether
    // the player knows it died (seen going in sight, or a kill line shown naming him).
    struct PlayerSight {
        uint32_t craft = 0;
        bool inSight = false;
        bool deathKnown = false;
        // Each frame: his craft now (0: none lives) and whether the team sees it. One seen in
        // the last frame that no longer lives was seen to die; a new craft (the pilot out of a
        // lost ship, or a new one after a death) starts again from nothing known of its end.
        void Frame(uint32_t liveCraft, bool seen);
        // A line the chat window showed: a kill line naming him tells of his death.
        void Shown(const std::string& line, const std::string& name);
        // Whether the player knows him dead: no craft of his lives, and its end was seen or told.
        bool KnownDead(bool craftLives) const { return !craftLives && deathKnown; }
    };
    std::map<std::string, PlayerSight> players;
    // The voice message playing as the last frame began (its id; 0: none).
    int voicePlaying = 0;
    // When a play walk's last key step went in, on the platform's clock (a person's pace).
    bool keyed = false;
    uint32_t keyedMs = 0;
    // The player's first step comes this late (-delay): pending until the first step after
    // "play", then the game millisecond it ends.
    bool delayPending = false;
    uint64_t delayEndMs = 0;
};
extern Run g_walk;

// Longest and shortest tap of an arrow key and the least gap between two, in milliseconds: a
// finger's taps, never a long hold.
constexpr uint64_t kTapLongestMs = 250;
constexpr uint64_t kTapShortestMs = 60;
constexpr uint64_t kTapGapMs = 150;
// Least time from one key step of a play walk to the next (pressed, held or let go): a finger
// moves from key to key at a person's pace, however many steps a block plays at once.
constexpr uint32_t kKeyGapMs = 100;
// A person acts on what he sees no sooner than this, in game milliseconds: a play walk's
// condition ends its wait this long after the frame in which it was first seen to hold.
constexpr uint64_t kReactionMs = 300;

// ---- the runner (walkthrough.cpp) ---------------------------------------------------------------
uint64_t NowMs();
uint64_t Ms(double seconds);
std::string TimeText(float t);
void Log(const std::string& line);
// The result, the log's last line: nothing is logged after it.
void Finish(const std::string& line, WalkStatus status);
// Ends the headless game (the running game carries on from where the walk ended).
void Stop();
void Stuck(const Step& step, const std::string& why);

// ---- what the walk sees (walksight.cpp) ---------------------------------------------------------
bool Live(const GameObject* object);
bool IsObjectRef(const Ref& ref);
// The objects the reference reaches now (a play walk's: only those the user's team sees).
std::vector<GameObject*> Objects(const Ref& ref);
// The first object the reference reaches now, null for none.
GameObject* FirstObject(const Ref& ref);
// A building of the reference the user's team has seen (in a play walk), in sight now or not.
GameObject* KnownBuilding(const Ref& ref);
// Whether a play walk may see the object now (the user's team's sight and its own objects).
bool Sensed(const GameObject* object);
// An object reference of a play walk with none of its objects in the user's team's sight that
// the player does not know to be gone: the step waits for one to come into view, whether or not
// one is there.
bool Unseen(const Ref& ref);
std::string RefText(const Ref& ref);
// A point on the ground plane (y the terrain's height); false when it names nothing there.
bool Point(const Ref& ref, DVector* out);
// Each frame of a play walk: what the team sees of every object (a loaded game goes on from the
// record its save kept).
void WatchSight(bool loaded);
bool Holds(const Cond& c);
// Whether the player knows that every object of the network player (by id) that left is gone:
// none of them the team has seen lives on in sight or out of it, and none it saw died out of
// its sight (which the screen never showed).
bool LeaverKnownGone(const Run::Timeline& timeline, uint16_t player);
// Whether a step waiting on a condition goes on this frame: at once when it holds in a script
// walk; in a play walk a reaction time after the frame it was first seen to hold (*seen and
// *seenMs keep that frame; it goes on then whether or not the condition still holds).
bool Reacted(bool holds, bool* seen, uint64_t* seenMs);

// ---- what the walk hears (walkheard.cpp) --------------------------------------------------------
void Heard(const ScriptEvent& event);
// The session's state and player count, logged as they change, and the game's end.
void WatchSession();
void HeardChat(const char* text);
// Whether the shown line is a kill line of the player of that name (his ship, pilot or ejection).
bool KillLineOf(const std::string& line, const std::string& name);
// Each frame of a play walk: a voice the script queued counts as heard once it plays.
void WatchVoices(bool loaded);

// ---- the steps that take no frame (walksteps.cpp) -----------------------------------------------
void Kill(GameObject* object, uint16_t killer = kNoPlayer);
// Does one step that takes no frame; false when it cannot be done (the walk is stuck).
bool Do(const Step& s, std::string* why);

// ---- savepoints and saved games (walksavepoint.cpp) ---------------------------------------------
bool SaveGame(const std::string& file);
// As the game's load dialog: the outer loop tears this mission down and loads the file.
void LoadGame(const std::string& file);
// A savepoint taken through the escape menu and the load screen on the running game.
void BeginShellSavepoint(const Step& s);
// Puts back the shell runner's frame hook.
void Unhook();
void MissionFrameDuringSavepoint();

// ---- a player's hands (walkhands.cpp) -----------------------------------------------------------
// Lets go of every key a drive or aim holds down.
void LetGo();
// The drive's and the aim's measures (the nearest it came, the unsticking, the angles' pace)
// start afresh: a new step, a new craft, a new point.
void FreshDriveMeasures();
bool DriveFrame(const Step& s, std::string* why);
bool AimFrame(const Step& s, std::string* why);
bool ClickFrame(const Step& s);
// Holds the fire key down or lets it go for a fight, unless the walk's own keydown holds it.
void FightFire(bool on);
bool FightFrame(const Step& s, std::string* why);
// A drive's frame given to getting a craft again: true while it holds the hands.
bool RegainOnTheWay(const Step& s, std::string* why);
// Each frame: the craft the user is in, the one whose loss leaves the pilot on foot.
void WatchUserCraft(bool loaded);
// An event of the walk's hands that fires.
bool FireEvent(const std::string& event);

}  // namespace walk
