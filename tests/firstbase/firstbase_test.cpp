// The player's base on "base.qmn", headless, on a fixed seed and the virtual clock: the player
// builds a scavenger and a factory from the recycler's menu, puts the factory on a free geyser
// through the command view, has it build tanks, and commands them. Every key and mouse event
// travels the whole input path through the event script; the script is written as the run goes
// (GameRun_Queue), each step once the game shows what the step needs (a producer idle, a row on
// the menu's page, the cursor over a unit). One run serves every check.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Terrain/terrheight.h"
#include "ai/unitprocess.h"
#include "base_world.h"
#include "constructionrig.h"
#include "core/app.h"
#include "fun3d/buildingkinds.h"
#include "fun3d/constructionrig.h"
#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "fun3d/objectpool.h"
#include "fun3d/producer.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "interface/commandcursor.h"
#include "interface/commandmenu.h"
#include "interface/hudelement.h"
#include "interface/mappanel.h"
#include "interface/objectivepanel.h"
#include "platform/window.h"
#include "support/app_fixture.h"
#include "support/game_run.h"

namespace {

class FirstBase : public AppFixture {};

const char* const kRowKeys[kMenuItemRows] = {"One", "Two", "Three", "Four", "Five",
                                             "Six", "Seven", "Eight", "Nine", "Zero"};

std::string Press(const char* key, int delay = 1) {
    return std::to_string(delay) + " keydown " + key + "\n" + std::to_string(delay + 1) + " keyup " + key + "\n";
}

GameObject* FindOf(const char* cls, int32_t team, std::function<bool(GameObject*)> also = nullptr) {
    for (GameObject* object : GameObject_List())
        if (object && object->team == team && object->objClass && std::string(object->objClass->defName) == cls &&
            (!also || also(object)))
            return object;
    return nullptr;
}

Producer* Recycler() { return dynamic_cast<Producer*>(FindOf("avrecy", 1)); }

bool Idle(Producer* producer) { return producer && producer->State() == kProducerDeployed && !producer->job; }

// The row of the open page that shows the object (or, with cls, offers the class).
int RowOf(uint32_t object, const GameObjectClass* cls) {
    const CommandMenu& menu = CommandMenu_Instance();
    for (int i = 0; i < menu.pageEntries && i < kMenuItemRows; ++i) {
        const CommandMenu::ItemRow& row = menu.items[i];
        if (!row.filled) continue;
        if (object && row.object == object) return i;
        if (cls && row.entry == cls->classId) return i;
    }
    return -1;
}

template <typename A, typename B>
float Flat(const A& a, const B& b) {
    return float(std::hypot(double(a.x) - double(b.x), double(a.z) - double(b.z)));
}

// The walk, one step at a time: each step waits for what it needs, queues its input, and says
// when it is done. A step that never finishes leaves the rest undone; the checks then say which.
struct Walk {
    int frame = 0;      // the run's frame, counted by everyFrame
    std::map<uint32_t, float> startDistance, closest;  // the sent tanks' distances to the point
    size_t step = 0;
    int waitUntil = 0;  // no step runs before this frame (the queued input is played first)
    int drawUntil = 0;  // the frames up to this one are drawn
    std::vector<uint32_t> known;  // the handles of every object there when a build was ordered
    int32_t scrapBefore = -1, cost = -1;

    // What the run saw.
    bool objectiveAtStart = false;
    bool scavengerStarted = false;
    int32_t scavengerCost = -1, scavengerPaid = -1;
    uint32_t newScavenger = 0;
    int32_t carried = 0;     // the new scavenger's fullest hold
    int32_t delivered = -1;  // team 1's scrap gain in the frame its hold emptied
    bool factoryStarted = false;
    uint32_t factory = 0, geyser = 0;
    int32_t factoryCommand = -1;
    uint32_t factoryCommandTarget = 0;
    bool factoryDeployedOnGeyser = false;
    int tankJobs = 0;
    int32_t tankCost = -1;
    std::vector<int32_t> tankPaid;
    std::vector<uint32_t> tanks;
    uint32_t rig = 0;
    DVector plantAt{-1, -1, -1};
    std::vector<uint32_t> group1, recalled;
    Vector centreBeforeJump{}, centreAfterJump{};
    Vector sendPoint{};
    bool sent = false;
};
Walk g_walk;

// The menu and the cursor read their input as they draw: the frames that play queued input are
// drawn, the others (waiting for a producer, a drive) are not.
void Queue(const std::string& events) {
    GameRun_Queue(events);
    g_walk.drawUntil = g_walk.frame + 12;
}

void KnowAll(const GameRunFrame& f) {
    g_walk.known.clear();
    for (const GameRunObject& o : f.objects) g_walk.known.push_back(o.handle);
}

// A team-1 object of the class that was not there when the build was ordered.
uint32_t Fresh(const GameRunFrame& f, const char* cls) {
    for (const GameRunObject& o : f.objects)
        if (o.team == 1 && o.cls == cls && std::find(g_walk.known.begin(), g_walk.known.end(), o.handle) == g_walk.known.end())
            return o.handle;
    return 0;
}

// Queues a mouse move toward the screen point; true once the cursor is within 2 pixels. The
// cursor answers about half the mouse's motion across and a third down, so the move asked is
// that much larger; the cursor shows a move two frames after it is queued, so the walk looks
// again only then.
bool WalkCursorTo(int x, int y) {
    const HudContext& hud = Hud_Context();
    const int dx = x - hud.cursorX, dy = y - hud.cursorY;
    if (std::abs(dx) <= 2 && std::abs(dy) <= 2) return true;
    Queue("1 mousemove " + std::to_string(std::clamp(2 * dx, -300, 300)) + " " +
                  std::to_string(std::clamp(3 * dy, -300, 300)) + "\n");
    g_walk.waitUntil = g_walk.frame + 3;
    return false;
}

HudScreenPoint ScreenOf(const Vector& point) {
    return Hud_WorldToScreen(point, Camera_MainView(), nullptr);
}

void WatchScavenger(const GameRunFrame& f) {
    Walk& w = g_walk;
    if (!w.newScavenger || w.delivered >= 0) return;
    const GameRunObject* scav = f.Find(w.newScavenger);
    if (!scav) return;
    static int32_t lastHold = 0, lastScrap = 0;
    if (scav->scrapHeld > w.carried) w.carried = scav->scrapHeld;
    if (w.carried > 0 && scav->scrapHeld == 0 && lastHold > 0) w.delivered = f.teams[1].scrap - lastScrap;
    lastHold = scav->scrapHeld;
    lastScrap = f.teams[1].scrap;
}

bool Pressed(const char* key) {
    Queue(Press(key));
    return true;
}

// Clicks the object in the command view: the cursor walked onto it, then the left button.
bool ClickOn(uint32_t handle) {
    GameObject* object = GameObject::FromHandle(handle);
    if (!object || !Camera_MainView()) return false;
    const HudScreenPoint p = ScreenOf(object->GetPosition());
    if (!WalkCursorTo(p.x, p.y)) return false;
    Queue("1 mousedown left\n3 mouseup left\n");
    return true;
}

bool Selected(std::initializer_list<uint32_t> handles) {
    const CommandMenu& menu = CommandMenu_Instance();
    if (menu.selectionCount != int(handles.size())) return false;
    for (uint32_t h : handles)
        if (!menu.IsSelected(GameObject::FromHandle(h))) return false;
    return true;
}

// With the producer selected (a click on it first when it is not), its entry for the class.
bool OrderBuild(const GameRunFrame& f, uint32_t producer, const char* cls) {
    Walk& w = g_walk;
    if (!Selected({producer})) return ClickOn(producer) && false;
    const int row = RowOf(0, GameObjectClass::Find(cls));
    if (row < 0) return false;
    KnowAll(f);
    w.scrapBefore = f.teams[1].scrap;
    w.cost = GameObjectClass_GetScrapCost(1, GameObjectClass::Find(cls));
    return Pressed(kRowKeys[row]);
}

// Moves the command view to the ground point by a click on the map panel.
bool LookAt(float x, float z) {
    int px = 0, py = 0;
    MapPanel_WorldToMap(x, z, &px, &py);
    if (!WalkCursorTo(px, py)) return false;
    Queue("1 mousedown left\n3 mouseup left\n");
    return true;
}

bool OnScreen(const Vector& point) {
    const HudScreenPoint p = ScreenOf(point);
    return p.x > 20 && p.x < 620 && p.y > 20 && p.y < 460;
}

// The factory's geyser: one no producer stands on or beside.
uint32_t FreeGeyser() {
    for (GameObject* object : GameObject_List()) {
        auto* geyser = dynamic_cast<Geyser*>(object);
        if (!geyser || geyser->claimed) continue;
        bool taken = false;
        for (GameObject* other : GameObject_List())
            taken = taken || (dynamic_cast<Producer*>(other) && Flat(other->GetPosition(), geyser->GetPosition()) < 20.0f);
        if (!taken) return geyser->GetObjHandle();
    }
    return 0;
}

const Vector kSite{(content::kBuildSiteX0 + content::kBuildSiteX1) / 2, 0.0f, (content::kBuildSiteZ0 + content::kBuildSiteZ1) / 2};
// Beyond the southern pass, on team 2's side of the ridge.
const Vector kBeyondPass{content::kBaseRidgeX + 160.0f, 0.0f, content::kBasePassZ[0]};

using StepFn = std::function<bool(const GameRunFrame&)>;

std::vector<StepFn> Steps() {
    Walk& w = g_walk;
    std::vector<StepFn> steps;
    // The recycler's row, once it stands idle (its first scavenger done), then its scavenger
    // entry; the new scavenger is the first team-1 scavenger that was not there before.
    steps.push_back([&](const GameRunFrame&) { return Idle(Recycler()) && Pressed("Five"); });
    steps.push_back([&](const GameRunFrame& f) {
        const int row = RowOf(0, GameObjectClass::Find("avscav"));
        if (row < 0) return false;
        KnowAll(f);
        w.scrapBefore = f.teams[1].scrap;
        w.scavengerCost = GameObjectClass_GetScrapCost(1, GameObjectClass::Find("avscav"));
        return Pressed(kRowKeys[row]);
    });
    steps.push_back([&](const GameRunFrame& f) {
        Producer* recycler = Recycler();
        if (!recycler->job) return false;
        w.scavengerStarted = std::string(recycler->job->defName) == "avscav";
        w.scavengerPaid = w.scrapBefore - f.teams[1].scrap;
        return true;
    });
    steps.push_back([&](const GameRunFrame& f) { return (w.newScavenger = Fresh(f, "avscav")) != 0; });
    // The factory entry once the recycler is idle again (the page shows the recycler's list
    // still, or the top page).
    steps.push_back([&](const GameRunFrame&) {
        if (!Idle(Recycler())) return false;
        Queue(CommandMenu_Instance().state == kMenuCommands ? Press("Tab") + Press("Five", 4) : Press("Five"));
        return true;
    });
    steps.push_back([&](const GameRunFrame& f) {
        const int row = RowOf(0, GameObjectClass::Find("abfact"));
        if (row < 0) return false;
        KnowAll(f);
        return Pressed(kRowKeys[row]);
    });
    steps.push_back([&](const GameRunFrame&) {
        Producer* recycler = Recycler();
        if (!recycler->job) return false;
        w.factoryStarted = std::string(recycler->job->defName) == "abfact";
        return true;
    });
    steps.push_back([&](const GameRunFrame& f) { return (w.factory = Fresh(f, "abfact")) != 0; });
    // The command view, and the radar off so that the map panel shows.
    steps.push_back([&](const GameRunFrame&) {
        Queue(Press("F10") + Press("F12", 3));
        return true;
    });
    // The factory selected by a click on it, then a click on a free geyser.
    steps.push_back([&](const GameRunFrame&) { return ClickOn(w.factory); });
    steps.push_back([&](const GameRunFrame&) { return Selected({w.factory}) && (w.geyser = FreeGeyser()) != 0; });
    steps.push_back([&](const GameRunFrame&) { return ClickOn(w.geyser); });
    steps.push_back([&](const GameRunFrame& f) {
        const GameRunObject* factory = f.Find(w.factory);
        if (!factory || factory->command == 0) return false;
        w.factoryCommand = factory->command;
        w.factoryCommandTarget = factory->commandTarget;
        return true;
    });
    steps.push_back([&](const GameRunFrame&) {
        auto* factory = dynamic_cast<Producer*>(GameObject::FromHandle(w.factory));
        if (!factory || factory->State() != kProducerDeployed) return false;
        Geyser* held = factory->HeldGeyser();
        w.factoryDeployedOnGeyser = held && held->GetObjHandle() == w.geyser;
        return true;
    });
    // Two tanks from the factory, each paid for as it is ordered.
    for (int k = 0; k < 2; ++k) {
        steps.push_back([&](const GameRunFrame& f) {
            auto* factory = dynamic_cast<Producer*>(GameObject::FromHandle(w.factory));
            return Idle(factory) && OrderBuild(f, w.factory, "avtank");
        });
        steps.push_back([&](const GameRunFrame& f) {
            auto* factory = dynamic_cast<Producer*>(GameObject::FromHandle(w.factory));
            if (!factory || !factory->job) return false;
            w.tankJobs += std::string(factory->job->defName) == "avtank";
            w.tankPaid.push_back(w.scrapBefore - f.teams[1].scrap);
            w.tankCost = w.cost;
            return true;
        });
        steps.push_back([&](const GameRunFrame& f) {
            const uint32_t tank = Fresh(f, "avtank");
            if (tank) w.tanks.push_back(tank);
            return tank != 0;
        });
    }
    // The rig: selected by a click, its power plant entry, the view moved to "build_site" on
    // the map panel, and a click there.
    steps.push_back([&](const GameRunFrame& f) {
        const GameRunObject* rig = nullptr;
        for (const GameRunObject& o : f.objects)
            if (o.cls == "avcnst" && o.team == 1) rig = &o;
        if (!rig) return false;
        w.rig = rig->handle;
        return true;
    });
    steps.push_back([&](const GameRunFrame& f) {
        if (!Selected({w.rig})) return ClickOn(w.rig) && false;
        const int row = RowOf(0, GameObjectClass::Find("ablpow"));
        if (row < 0) return false;
        KnowAll(f);
        return Pressed(kRowKeys[row]);
    });
    // (The site first to the middle of the view: on its way to a site near the left edge the
    // cursor would cross the menu's rows and pick another building.)
    steps.push_back([&](const GameRunFrame&) { return LookAt(kSite.x, kSite.z); });
    steps.push_back([&](const GameRunFrame&) {
        if (!OnScreen(kSite)) return false;
        const HudScreenPoint p = ScreenOf(Vector{kSite.x, Terrain_GetHeight(kSite.x, kSite.z), kSite.z});
        if (!WalkCursorTo(p.x, p.y)) return false;
        Queue("1 mousedown left\n3 mouseup left\n");
        return true;
    });
    steps.push_back([&](const GameRunFrame& f) {
        const uint32_t plant = Fresh(f, "ablpow");
        if (!plant) return false;
        w.plantAt = f.Find(plant)->position;
        return true;
    });
    // The two tanks: selected by a band, stored as group 1 (its key
    // with "cmd_multi" held), the selection cleared and group 1 recalled.
    steps.push_back([&](const GameRunFrame&) {
        GameObject* tank = w.tanks.size() == 2 ? GameObject::FromHandle(w.tanks[0]) : nullptr;
        return tank && LookAt(tank->GetPosition().x, tank->GetPosition().z);
    });
    // A band round the two tanks: pressed above-left of them, dragged below-right, released. It
    // reaches only a hair past them: a wider one may take in the factory they were launched
    // beside.
    auto bandCorner = [&](int sign) {
        int x = sign > 0 ? -100000 : 100000, y = x;
        for (uint32_t h : w.tanks) {
            const HudScreenPoint p = ScreenOf(GameObject::FromHandle(h)->GetPosition());
            x = sign > 0 ? std::max(x, p.x) : std::min(x, p.x);
            y = sign > 0 ? std::max(y, p.y) : std::min(y, p.y);
        }
        return HudScreenPoint{x + sign * 2, y + sign * 2};
    };
    steps.push_back([&, bandCorner](const GameRunFrame&) {
        const HudScreenPoint p = bandCorner(-1);
        if (!WalkCursorTo(p.x, p.y)) return false;
        Queue("1 mousedown left\n");
        return true;
    });
    steps.push_back([&, bandCorner](const GameRunFrame&) {
        const HudScreenPoint p = bandCorner(1);
        if (!WalkCursorTo(p.x, p.y)) return false;
        Queue("2 mouseup left\n");
        return true;
    });
    steps.push_back([&](const GameRunFrame&) {
        if (!Selected({w.tanks[0], w.tanks[1]})) return false;
        Queue("1 keydown LeftShift\n2 keydown LeftControl\n3 keydown One\n4 keyup One\n5 keyup LeftControl\n"
              "6 keyup LeftShift\n9 keydown Tab\n10 keyup Tab\n");
        return true;
    });
    steps.push_back([&](const GameRunFrame& f) {
        if (!f.selection.empty()) return false;
        w.group1 = f.groups[1];
        Queue("1 keydown LeftControl\n2 keydown One\n3 keyup One\n4 keyup LeftControl\n");
        return true;
    });
    steps.push_back([&](const GameRunFrame& f) {
        if (f.selection.empty()) return false;
        w.recalled = f.selection;
        return true;
    });
    // The view jumped beyond the pass by a click on the map panel; a short drag there, released
    // on the point, sends the group.
    steps.push_back([&](const GameRunFrame& f) {
        w.centreBeforeJump = f.commandCentre;
        return LookAt(kBeyondPass.x, kBeyondPass.z);
    });
    steps.push_back([&](const GameRunFrame& f) {
        if (Flat(f.commandCentre, w.centreBeforeJump) < 1.0f) return false;
        w.centreAfterJump = f.commandCentre;
        return true;
    });
    steps.push_back([&](const GameRunFrame&) {
        const HudScreenPoint p = ScreenOf(Vector{kBeyondPass.x, Terrain_GetHeight(kBeyondPass.x, kBeyondPass.z), kBeyondPass.z});
        if (!WalkCursorTo(p.x - 8, p.y)) return false;
        Queue("1 mousedown left\n3 mousemove 8 0\n4 mousemove 8 0\n7 mouseup left\n");
        w.sendPoint = CommandCursor_Instance().cursorPoint;
        return true;
    });
    steps.push_back([&](const GameRunFrame& f) {
        for (uint32_t tank : w.tanks)
            if (const GameRunObject* o = f.Find(tank); !o || o->command != kCmdCodeGo) return false;
        w.sent = true;
        w.sendPoint = CommandCursor_Instance().cursorPoint;
        return true;
    });
    // Each tank arrives within 60 m of the point, or, under the enemy's fire on the way, is
    // destroyed after it covered at least half the way there.
    steps.push_back([&](const GameRunFrame& f) {
        bool all = true;
        for (uint32_t tank : w.tanks) {
            const GameRunObject* o = f.Find(tank);
            if (o && !o->dead) {
                const float d = Flat(o->position, w.sendPoint);
                if (!w.startDistance.count(tank)) w.startDistance[tank] = d;
                w.closest[tank] = std::min(w.closest.count(tank) ? w.closest[tank] : d, d);
                all = all && d <= 60.0f;
            } else {
                all = all && w.startDistance.count(tank) && w.closest[tank] < 0.5f * w.startDistance[tank];
            }
        }
        return all;
    });
    return steps;
}

}  // namespace

TEST_F(FirstBase, ThePlayerBuildsHisBaseAndCommandsItFromTheMenuTheCommandViewAndTheMapPanel) {
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 9000;
    options.keepObjects = true;
    options.draw = [](int frame) { return frame <= g_walk.drawUntil; };
    g_walk = Walk{};
    static std::vector<StepFn> steps;
    steps = Steps();
    options.everyFrame = [](const GameRunFrame& f) {
        Walk& w = g_walk;
        ++w.frame;
        if (w.frame == 12) {
            const ObjectivePanel& panel = ObjectivePanel_Instance();
            w.objectiveAtStart = panel.Shown(f.time) && !panel.objectives.empty() &&
                                 panel.objectives[0].text.find("enemy\nbase: its recycler") != std::string::npos;
        }
        WatchScavenger(f);
        if (w.step >= steps.size()) {
            // Done: the window closes.
            if (w.frame == w.waitUntil) Plat_PostMessage(App_Globals().mainWindow, WM_CLOSE, 0, 0);
            return;
        }
        if (w.frame < w.waitUntil) return;
        if (steps[w.step](f)) {
            ++w.step;
            w.waitUntil = w.frame + 6;
        }
    };
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_TRUE(run.scriptError.empty()) << run.scriptError;
    const Walk& w = g_walk;
    EXPECT_EQ(w.step, steps.size()) << "the walk stopped at step " << w.step << " (frame " << w.frame << ")";
    EXPECT_TRUE(w.objectiveAtStart) << "the objectives panel shows \"base.otf\" at the start";

    EXPECT_TRUE(w.scavengerStarted) << "the recycler's row and scavenger keys start a scavenger";
    EXPECT_EQ(w.scavengerPaid, w.scavengerCost);
    EXPECT_NE(w.newScavenger, 0u) << "the new scavenger is launched";
    EXPECT_GT(w.carried, 0) << "it scoops scrap";
    EXPECT_EQ(w.delivered, w.carried) << "team 1's scrap rises by what it carried";

    EXPECT_TRUE(w.factoryStarted) << "the recycler's factory entry builds the factory";
    EXPECT_EQ(w.factoryCommand, kCmdCodeGo) << "a click on the geyser sends the factory there";
    EXPECT_EQ(w.factoryCommandTarget, w.geyser);
    EXPECT_TRUE(w.factoryDeployedOnGeyser) << "the factory deploys on the geyser";

    EXPECT_EQ(w.tankJobs, 2);
    EXPECT_EQ(w.tankPaid, (std::vector<int32_t>{w.tankCost, w.tankCost})) << "each tank is paid from team 1's scrap";
    ASSERT_EQ(w.tanks.size(), 2u);

    EXPECT_GE(w.plantAt.x, content::kBuildSiteX0 - 10.0f) << "the rig raises the plant at \"build_site\"";
    EXPECT_LE(w.plantAt.x, content::kBuildSiteX1 + 10.0f);
    EXPECT_GE(w.plantAt.z, content::kBuildSiteZ0 - 10.0f);
    EXPECT_LE(w.plantAt.z, content::kBuildSiteZ1 + 10.0f);

    std::vector<uint32_t> tanks = w.tanks, group = w.group1, recalled = w.recalled;
    std::sort(tanks.begin(), tanks.end()), std::sort(group.begin(), group.end()), std::sort(recalled.begin(), recalled.end());
    EXPECT_EQ(group, tanks) << "the two tanks stored as group 1";
    EXPECT_EQ(recalled, tanks) << "and recalled with its key";

    EXPECT_LT(Flat(w.centreAfterJump, kBeyondPass), 30.0f) << "the map panel's click moves the command view there";
    EXPECT_TRUE(w.sent);
    EXPECT_LT(Flat(w.sendPoint, kBeyondPass), 15.0f) << "the release point";
}
