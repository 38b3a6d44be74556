// "base.qmn" ends as its objective ("base.otf") says: the enemy base gone (its recycler, factory,
// armory and construction rig) wins; the player's own base gone, or the player's pilot lost,
// loses. Each run kills what it names a second into the mission and waits for the result screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/app.h"
#include "Objkr/entity.h"
#include "fun3d/damageinfo.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "shell/shelldriver.h"
#include "support/app_fixture.h"
#include "support/game_run.h"

namespace {

class FirstBaseEnd : public AppFixture {};

constexpr int kKillFrom = 30;     // frames: the mission's objects exist
constexpr int kFrameLimit = 900;  // the end comes 5 s after the decision (10 s without a pilot)

// A hit far beyond the hull, as a weapon deals it.
void Kill(GameObject* object) {
    if (!object || !object->entity || (object->entity->flags & kEntityDead)) return;
    DamageInfo hit{};
    hit.playerId = kNoPlayer;
    hit.amount = 1e7f;
    object->TakeDamage(&hit, nullptr);
}

// Every object of the team that holds a team slot 1 to 4 (recycler, factory, armory, rig).
void KillBase(int32_t team) {
    for (GameObject* object : GameObject_List())
        if (object->team == team && object->teamSlot >= 1 && object->teamSlot <= 4) Kill(object);
}

struct Ending {
    int resultScreen = 0;  // the result screen's template; 0 while none showed
    int frames = 0;
    bool userAtEnd = false;
};

Ending Play(const std::function<void()>& kill) {
    Ending out;
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = kFrameLimit;
    int frame = 0;
    options.everyFrame = [&](const GameRunFrame& f) {
        if (f.shell) {
            if (!out.resultScreen) {
                out.resultScreen = f.shellTemplate;
                GameRun_LeaveResultScreen(f.shellTemplate);
            }
            return;
        }
        out.userAtEnd = f.hasUser;
        if (++frame >= kKillFrom) kill();
    };
    const GameRunResult run = GameRun_Play(options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.scriptError.empty()) << run.scriptError;
    out.frames = int(run.frames.size());
    return out;
}

TEST_F(FirstBaseEnd, DestroyingTheEnemyBaseWinsAndLosingOwnBaseOrPilotLoses) {
    struct Case {
        const char* what;
        std::function<void()> kill;
        int screen;
    } cases[] = {
        {"team 2's recycler, factory, armory and rig", [] { KillBase(2); }, kTemplateWon},
        {"team 1's recycler, armory and rig", [] { KillBase(1); }, kTemplateFailed},
        // The craft dies and its pilot ejects; the pilot is then the user and is killed too.
        {"the player's craft and pilot", [] { Kill(GameObject_GetUser()); }, kTemplateFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ending end = Play(c.kill);
        EXPECT_EQ(end.resultScreen, c.screen);
        EXPECT_LT(end.frames, kFrameLimit) << "the mission did not end by itself";
    }
    // Killing only the enemy's recycler leaves its factory, armory and rig: the battle goes on.
    const Ending partial = Play([] {
        for (GameObject* object : GameObject_List())
            if (object->team == 2 && object->teamSlot == 1) Kill(object);
    });
    EXPECT_EQ(partial.resultScreen, 0);
    EXPECT_TRUE(partial.userAtEnd);
}

}  // namespace
