// The base battle saved in its middle and loaded again: producers building, team 2's squads on
// their way, rounds in flight, the send-point process part-way through its cells. The loaded game
// holds every object, process, task, path, area and send-point mask as saved; two fresh programs
// loading the one file run on alike, bit for bit and picture for picture; a file saved at once
// after its load is a fixed point; and team 2's planner, which a save does not carry, is built
// again at the load and sends its squads again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Schedule/aiteam.h"
#include "Schedule/aiteamproc.h"
#include "Schedule/schedglue.h"
#include "Schedule/scheduler.h"
#include "Schedule/sendpoints.h"
#include "Schedule/stratmap.h"
#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/aoi.h"
#include "ai/unitprocess.h"
#include "ai/unittask.h"
#include "core/app.h"
#include "core/clock.h"
#include "core/factory.h"
#include "core/savegame.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/producer.h"
#include "fun3d/scavenger.h"
#include "fun3d/teamrecord.h"
#include "interface/gamekeys.h"
#include "platform/filedialog.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "support/app_fixture.h"
#include "support/game_run.h"
#include "support/profile_files.h"
#include "support/state_reset.h"
#include "support/trace_capture.h"
#include "weapons/explosion.h"
#include "weapons/ordnance.h"

namespace {

constexpr uint32_t kSeed = 7;
constexpr int kEarliestSave = 600;     // frames: team 2's planner has had time to form squads
constexpr int kLongestRun = 9000;      // five minutes: the save and the squads sent again fit well inside
constexpr int kFramesAfterLoad = 40;   // what the two loading programs run and draw

// ---- the game's state as text: equal text is equal state, floats to the bit ----------------

std::string Bits(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}
std::string Bits(const Vector& v) { return Bits(v.x) + "," + Bits(v.y) + "," + Bits(v.z); }
std::string Bits(const DVector& v) { return Bits(v.x) + "," + Bits(v.y) + "," + Bits(v.z); }

std::string FactoryName(const sObject* object) {
    const FactoryReg* reg = object ? object->GetFactory() : nullptr;
    return reg && reg->name ? reg->name : "-";
}

std::string ClassName(const GameObjectClass* cls) {
    return cls ? std::string(cls->defName, strnlen(cls->defName, sizeof cls->defName)) : "-";
}

// Objects by their serial: a loaded object takes the serial it was saved with, while the rest of
// its handle may name another slot of the object pool. A handle whose object is gone is saved as
// none.
std::string Serial(uint32_t handle) {
    return GameObject::FromHandle(handle) ? std::to_string(handle & kHandleSerialMask) : "0";
}
uint32_t HandleOf(const GameObject* o) { return o ? o->GetObjHandle() : 0; }

// A path as its place in the one path list (the order a load re-creates them in); -1 for none.
long PathIndex(const AiPath* path) {
    if (!path) return -1;
    const std::vector<AiPath*>& list = AiPaths();
    const auto at = std::find(list.begin(), list.end(), path);
    return at == list.end() ? -2 : static_cast<long>(at - list.begin());
}

std::string Command(const AiCmdInfo& c) {
    return std::to_string(c.what) + "/" + Serial(c.who) + "/" + std::to_string(c.priority) + "/" +
           std::to_string(c.param) + "/" + Bits(c.value) + "/path " + std::to_string(PathIndex(c.where));
}

std::string UnitTaskText(const AiTask* task) {
    std::string text = FactoryName(task) + " owner " + Serial(HandleOf(task ? task->owner : nullptr));
    if (const auto* unit = dynamic_cast<const UnitTask*>(task)) text += " state " + std::to_string(unit->curState);
    return text;
}

// An axis's direction to two decimals.
std::string Direction(const Vector& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    char text[64];
    std::snprintf(text, sizeof text, "%.2f,%.2f,%.2f", double(v.x / length), double(v.y / length), double(v.z / length));
    return text;
}

// exact: the orientation to the bit; else each axis's direction (the load squares the axes of an
// object whose axes drifted apart, such as a pilot tumbling after a bail-out).
std::string ObjectText(const GameObject* o, bool exact) {
    std::string t = ClassName(o->objClass) + " #" + Serial(HandleOf(o)) + " team " + std::to_string(o->team);
    if (o->entity) {
        const Matrix& m = o->entity->local;
        if (exact)
            t += " at " + Bits(m.right) + " " + Bits(m.up) + " " + Bits(m.front) + " " + Bits(m.posit);
        else
            t += " at " + Direction(m.right) + " " + Direction(m.up) + " " + Direction(m.front) + " " + Bits(m.posit);
    }
    t += " v " + Bits(o->euler.velocity) + " w " + Bits(o->euler.angularVelocity);
    t += " health " + Bits(o->curHealth) + " ammo " + std::to_string(o->curAmmo);
    t += " cmd " + Command(o->curCmd) + " next " + Command(o->nextCmd) + " target " + Serial(o->target);
    t += " brain " + FactoryName(o->aiProcess);
    if (const auto* unit = dynamic_cast<const UnitProcess*>(o->aiProcess)) {
        t += " state " + std::to_string(unit->curState);
        if (unit->task) t += " task " + UnitTaskText(unit->task);
    }
    if (const auto* producer = dynamic_cast<const Producer*>(o)) {
        // A deployed producer loads as one whose deploy completes on its next update (covering its
        // geyser again): it counts as deployed. An idle one's build time means nothing.
        int32_t state = producer->State();
        if (state == kProducerDeploying && producer->delayTimer <= 0.0f) state = kProducerDeployed;
        t += " producer " + std::to_string(state) + " job " + ClassName(producer->job);
        if (producer->job) t += " " + Bits(producer->buildRemaining);
    }
    if (const auto* scavenger = dynamic_cast<const Scavenger*>(o)) t += " hold " + std::to_string(scavenger->scrapHeld);
    return t;
}

struct World {
    std::string clock;
    std::vector<std::string> objects, processes, tasks, paths, areas;
    std::string sendPoints, teams;
    size_t rounds = 0, blasts = 0;

    std::string Joined() const {
        std::string all = clock + "\n" + sendPoints + "\n" + teams + "\n";
        for (const auto* list : {&objects, &processes, &tasks, &paths, &areas})
            for (const std::string& line : *list) all += line + "\n";
        return all + std::to_string(rounds) + " rounds " + std::to_string(blasts) + " blasts";
    }
};

World Look(bool exact) {
    World w;
    w.clock = Bits(Clock_GetTime());
    for (GameObject* o : GameObject_List()) w.objects.push_back(ObjectText(o, exact));
    if (AiMission* mission = AiMission::GetCurrent()) {
        for (const AiProcess* p : mission->processes) {
            std::string t = FactoryName(p) + " owner " + Serial(HandleOf(p->fOwner)) +
                            (p->exited ? " exited" : "");
            if (const auto* finder = dynamic_cast<const SendPointProcess*>(p))
                t += " cell " + std::to_string(finder->row) + "," + std::to_string(finder->col) + " point " +
                     std::to_string(finder->next);
            w.processes.push_back(t);
        }
    }
    for (const AiTask* task : AiTasks()) w.tasks.push_back(UnitTaskText(task));
    for (const AiPath* path : AiPaths()) {
        std::string t = "'" + path->label + "' kind " + std::to_string(path->pathType) + ":";
        for (const Vector2D& p : path->points) {
            t += ' ';
            t += Bits(p.x);
            t += ',';
            t += Bits(p.z);
        }
        w.paths.push_back(t);
    }
    for (const AOI* a : AOIs())
        w.areas.push_back("path " + std::to_string(PathIndex(a->area)) + " team " + std::to_string(a->team) +
                          (a->interesting ? " interesting" : " boring") + (a->inside ? " inside " : " outside ") +
                          std::to_string(a->value) + " " + std::to_string(a->force));
    w.sendPoints = std::to_string(SendPoints_Rows()) + "x" + std::to_string(SendPoints_Columns()) + ":";
    for (int32_t r = 0; r < SendPoints_Rows(); ++r)
        for (int32_t c = 0; c < SendPoints_Columns(); ++c) {
            w.sendPoints += ' ';
            w.sendPoints += std::to_string(SendPoints_Mask(r, c));
        }
    for (int32_t team = 0; team < 3; ++team)
        if (const TeamRecord* record = TeamRecord::Get(team))
            w.teams += std::to_string(record->GetScrap()) + "/" + std::to_string(record->GetPilots()) + " ";
    w.rounds = Ordnance_LiveList().size();
    w.blasts = Explosion_LiveList().size();
    return w;
}

// Each list equal, line for line; the first line that differs is shown.
void ExpectSame(const char* what, const std::vector<std::string>& saved, const std::vector<std::string>& loaded) {
    EXPECT_EQ(loaded.size(), saved.size()) << what;
    int shown = 0;
    for (size_t i = 0; i < std::min(saved.size(), loaded.size()) && shown < 4; ++i)
        if (saved[i] != loaded[i]) {
            ADD_FAILURE() << what << " " << i << " differs\n saved:  " << saved[i] << "\n loaded: " << loaded[i];
            ++shown;
        }
}

// ---- what the save waits for -------------------------------------------------------------

AI_Team* Team2() { return AI_map && AI_map->team[2] ? AI_map->team[2] : nullptr; }

bool ProducerBuilding() {
    for (GameObject* o : GameObject_List())
        if (auto* producer = dynamic_cast<Producer*>(o); producer && producer->job && producer->buildRemaining > 0.0f)
            return true;
    return false;
}

// A squad with a goal and a unit driving to it under an order.
bool SquadOnItsWay() {
    const AI_Team* team = Team2();
    if (!team) return false;
    for (const Squad* squad : LinklistItems<Squad>(team->squads)) {
        if (!squad || !squad->goal) continue;
        for (const UnitRecord* unit : LinklistItems<UnitRecord>(squad->units)) {
            const GameObject* o = unit ? GameObject::FromHandle(unit->handle) : nullptr;
            if (o && o->curCmd.what != 0 && o->euler.speed > 1.0f) return true;
        }
    }
    return false;
}

int MasksWorkedOut() {
    int known = 0;
    for (int32_t r = 0; r < SendPoints_Rows(); ++r)
        for (int32_t c = 0; c < SendPoints_Columns(); ++c) known += SendPoints_Mask(r, c) != -1;
    return known;
}

// ---- the run that saves and loads ----------------------------------------------------------

struct Battle {
    std::string savePath, resavePath;
    int frame = 0;
    bool saved = false, loaded = false;
    World atSave, atLoad;
    float savedAt = 0.0f;
    int masks = 0;
    bool cellUnderWay = false;
    // After the load: each object's command path as the load left it, the first team-2 frame
    // with a plan, and the first squad sent again into its goal cell.
    std::map<uint32_t, const AiPath*> pathAtLoad;
    int framesAfterLoad = 0;
    bool plannedAgain = false;
    std::string resent;
    int closeAt = -1;
};
Battle g_battle;

// A unit of a team-2 squad whose goal is a map cell, under an order given after the load that
// sends it to one of the cell's send points.
std::string SquadSentAgain() {
    const AI_Team* team = Team2();
    if (!team) return "";
    for (const Squad* squad : LinklistItems<Squad>(team->squads)) {
        const auto* cell = squad ? dynamic_cast<const MapCell*>(squad->goal) : nullptr;
        if (!cell) continue;
        for (const UnitRecord* unit : LinklistItems<UnitRecord>(squad->units)) {
            const GameObject* o = unit ? GameObject::FromHandle(unit->handle) : nullptr;
            const AiPath* path = o ? o->curCmd.where : nullptr;
            if (!path || path->points.empty()) continue;
            const auto before = g_battle.pathAtLoad.find(unit->handle);
            if (before != g_battle.pathAtLoad.end() && before->second == path) continue;
            const Vector2D end = path->points.back();
            for (int p = 0; p < kSendPoints; ++p) {
                const Vector at = SendPoints_Position(cell->row, cell->column, p);
                if (std::hypot(end.x - at.x, end.z - at.z) < 1.0f)
                    return std::string(cell->Name()) + " squad " + std::to_string(squad->number) + ": " +
                           ClassName(o->objClass) + " #" + std::to_string(unit->handle) + " command " +
                           std::to_string(o->curCmd.what) + " to cell " + std::to_string(cell->row) + "," +
                           std::to_string(cell->column) + " point " + std::to_string(p);
            }
        }
    }
    return "";
}

void BattleFrame(const GameRunFrame&) {
    Battle& b = g_battle;
    ++b.frame;
    if (!b.saved) {
        if (b.frame < kEarliestSave) return;
        const SendPointProcess* finder = SendPoints_Process();
        if (!ProducerBuilding() || !SquadOnItsWay() || Ordnance_LiveList().empty() || MasksWorkedOut() == 0 || !finder)
            return;
        b.saved = true;
        b.masks = MasksWorkedOut();
        b.cellUnderWay = finder->row >= 0;
        b.atSave = Look(false);
        b.savedAt = Clock_GetTime();
        // The save key, then the load key, as a player in a window presses them.
        Plat_SetFileDialogAnswer(b.savePath);
        const bool fullScreen = App_Globals().fullScreen;
        App_Globals().fullScreen = false;
        GameKey_Dispatch(kGameKeySaveGame);
        GameKey_Dispatch(kGameKeyLoadGame);
        App_Globals().fullScreen = fullScreen;
        return;
    }
    if (!b.loaded) return;
    ++b.framesAfterLoad;
    if (const AI_Team* team = Team2(); team && team->aip) b.plannedAgain = true;
    if (b.resent.empty()) {
        b.resent = SquadSentAgain();
        if (!b.resent.empty()) b.closeAt = b.frame + 2;
    }
    if (b.frame == b.closeAt) Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
}

void BattleLoaded(const char*) {
    Battle& b = g_battle;
    if (!b.saved || b.loaded) return;  // the map's own mission as the run starts
    b.loaded = true;
    b.atLoad = Look(false);
    for (GameObject* o : GameObject_List()) b.pathAtLoad[HandleOf(o)] = o->curCmd.where;
    Plat_SetFileDialogAnswer(b.resavePath);
    SaveGame_SaveDialog(0);
}

// ---- a fresh program that loads the file --------------------------------------------------

struct Loader {
    std::string resavePath;
    bool loaded = false;
    std::vector<std::string> worlds;  // every frame after the load
    float firstTime = -1.0f;
};
Loader g_loader;

struct LoadedRun {
    GameRunResult run;
    int assertions = 0;  // the planner's broken expectations reported
    std::vector<std::string> worlds;
    float firstTime = -1.0f;
    std::string resaved;
};

class FirstBaseSave : public AppFixture {
protected:
    // A program of its own, started afresh, that loads the file and runs a few frames, drawing
    // each; it saves the game again right after the load.
    LoadedRun LoadInAFreshProgram(const std::string& file) {
        TearDown();
        ResetProgramStateForTest();
        SetUp();
        EXPECT_TRUE(Plat_CreateDirectories(Plat_ProfilePath("save")));
        const std::string path = Plat_ProfilePath("save") + "/battle.sav";
        File_WriteAll(path, file);
        g_loader = Loader{};
        g_loader.resavePath = Plat_ProfilePath("save") + "/again.sav";
        GameRunOptions options;
        options.commandLine = "-nointro -load " + path;
        options.frames = kFramesAfterLoad;
        options.seed = kSeed;
        options.draw = GameRun_DrawEvery();
        options.afterLoad = [](const char*) {
            if (g_loader.loaded) return;
            g_loader.loaded = true;
            Plat_SetFileDialogAnswer(g_loader.resavePath);
            SaveGame_SaveDialog(0);
        };
        options.everyFrame = [](const GameRunFrame& frame) {
            if (g_loader.worlds.empty()) g_loader.firstTime = frame.time;
            g_loader.worlds.push_back(Look(true).Joined());
        };
        LoadedRun out;
        TraceCapture trace;
        out.run = GameRun_Play(options, true);
        out.assertions = trace.Count("ASSERTION FAILED");
        out.worlds = std::move(g_loader.worlds);
        out.firstTime = g_loader.firstTime;
        out.resaved = File_ReadAll(g_loader.resavePath);
        return out;
    }
};

}  // namespace

TEST_F(FirstBaseSave, MidBattleSaveLoadsWholeTwoProgramsRunAlikeAndThePlannerSendsItsSquadsAgain) {
    ASSERT_TRUE(Plat_CreateDirectories(Plat_ProfilePath("save")));
    g_battle = Battle{};
    g_battle.savePath = Plat_ProfilePath("save") + "/battle.sav";
    g_battle.resavePath = Plat_ProfilePath("save") + "/again.sav";
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = kLongestRun;
    options.seed = kSeed;
    // The player's tank fires its cannon all along: rounds are in flight whenever the save comes.
    options.events = "30 keydown Insert\n";
    options.everyFrame = BattleFrame;
    options.afterLoad = BattleLoaded;
    const GameRunResult run = GameRun_Play(options);
    const Battle& b = g_battle;
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_TRUE(b.saved) << "no frame had a producer building, a squad on its way, rounds in flight and masks known";
    ASSERT_TRUE(b.loaded) << "the load key loaded nothing";
    std::cout << "saved at frame " << b.frame - b.framesAfterLoad << " (" << b.atSave.clock << "), " << b.masks
              << " masks known, cell under way " << b.cellUnderWay << ", " << b.atSave.rounds << " rounds\n";

    // What was saved comes back whole.
    EXPECT_EQ(b.atLoad.clock, b.atSave.clock);
    ExpectSame("object", b.atSave.objects, b.atLoad.objects);
    ExpectSame("process", b.atSave.processes, b.atLoad.processes);
    ExpectSame("task", b.atSave.tasks, b.atLoad.tasks);
    ExpectSame("path", b.atSave.paths, b.atLoad.paths);
    ExpectSame("area", b.atSave.areas, b.atLoad.areas);
    EXPECT_EQ(b.atLoad.sendPoints, b.atSave.sendPoints);
    EXPECT_EQ(b.atLoad.teams, b.atSave.teams);

    // Team 2 takes its plan again, and its rebuilt planner forms squads and sends them.
    EXPECT_TRUE(b.plannedAgain) << "team 2 has no plan after the load";
    EXPECT_FALSE(b.resent.empty()) << "no squad was sent into its goal cell in " << b.framesAfterLoad
                                   << " frames after the load";
    std::cout << "sent again " << b.framesAfterLoad << " frames after the load: " << b.resent << "\n";

    // Two fresh programs load the file saved right after the load.
    const std::string resaved = File_ReadAll(b.resavePath);
    ASSERT_FALSE(resaved.empty()) << "the game just loaded was not saved again";
    const LoadedRun first = LoadInAFreshProgram(resaved);
    const LoadedRun second = LoadInAFreshProgram(resaved);
    ASSERT_EQ(first.run.exitCode, 0);
    ASSERT_EQ(second.run.exitCode, 0);
    // The planner starts on the loaded game without a broken expectation (a pilot on foot in the
    // file once got a unit type past every table).
    EXPECT_EQ(first.assertions, 0);
    EXPECT_TRUE(first.resaved == resaved) << "a save loaded and saved again at once is another file";
    EXPECT_TRUE(second.resaved == resaved) << "the second program saved another file";
    ASSERT_GT(first.worlds.size(), size_t(kFramesAfterLoad / 2)) << "the loaded game did not run on";
    // The clock goes on from the saved time.
    EXPECT_GE(first.firstTime, b.savedAt);
    EXPECT_LT(first.firstTime, b.savedAt + 0.1f);
    ASSERT_EQ(second.worlds.size(), first.worlds.size());
    for (size_t i = 0; i < first.worlds.size(); ++i)
        ASSERT_TRUE(first.worlds[i] == second.worlds[i]) << "the programs part at frame " << i + 1 << " after the load";
    ASSERT_EQ(second.run.presented.size(), first.run.presented.size());
    ASSERT_GT(first.run.presented.size(), size_t(kFramesAfterLoad / 2)) << "too few frames presented";
    for (size_t i = 0; i < first.run.presented.size(); ++i)
        ASSERT_TRUE(first.run.presented[i] == second.run.presented[i]) << "the pictures part at frame " << i + 1;
    EXPECT_NE(first.run.presented.front(), first.run.presented.back()) << "the pictures never changed";
}
