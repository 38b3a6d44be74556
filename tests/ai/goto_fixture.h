// Go-to and follow tasks on hand-placed craft: with no map loaded nothing lies in the way, so the
// route planner's routes are the straight two points, until a test loads ground of its own.
#pragma once
#include <cmath>

#include "ai/aimission.h"
#include "ai/aipath.h"
#include "ai/attacktask.h"
#include "ai/avoidsettings.h"
#include "ai/followtask.h"
#include "ai/gototask.h"
#include "ai/unitservices.h"
#include "ai/unittask.h"
#include "core/clock.h"
#include "core/registration.h"
#include "core/seams/audio.h"
#include "fun3d/objectpool.h"
#include "process_fixture.h"

class GotoFixture : public ProcessFixture {
protected:
    void SetUp() override {
        ProcessFixture::SetUp();
        UnitAi_ResetServices();  // the real tasks, not the process tests' fakes
        Seam_Audio().radioVoiceQueue = [](const char* wave, Entity*, int) {
            Said().emplace_back(wave);
            return 1;
        };
        Avoidance_ResetSettings();
        Registration_Init();
        Ai_InstallTasks();
        cls_ = &NewCraftClass();
        unit_ = NewCraft(*cls_, 1, Vector{100, 0, 100});
        Clock_SetTime(50.0f);
    }
    void TearDown() override {
        Mission_Shutdown();
        AiTasks_Clear();
        FollowRegistry_Reset();
        AttackRegistry_Reset();
        AiPaths_Reset();
        Avoidance_ResetSettings();
        ProcessFixture::TearDown();
    }
    static void Place(GameObject* object, Vector at, float headingRadians = 0.0f) {
        Matrix m = kIdentityMatrix;
        m.front = Vector{std::sin(headingRadians), 0.0f, std::cos(headingRadians)};
        m.right = Vector{std::cos(headingRadians), 0.0f, -std::sin(headingRadians)};
        m.posit = DVector{at.x, at.y, at.z};
        object->entity->local = m;
        object->pos = at;
    }
    static void Kill(GameObject* object) { object->entity->flags |= kEntityDead; }
    // Updates until the task drives in GOTO (at most a few frames).
    static void ToGoto(UnitTask* task) {
        for (int i = 0; i < 4 && !(task->curState == kTaskGoto && task->nextState == -1); ++i) task->Update();
    }
    CraftClass* cls_ = nullptr;
    Craft* unit_ = nullptr;
};
