// The drawn sight against the rounds, in the real game loop: a target put where the reticle is
// drawn (on the eye's line through the reticle's pixel) is hit by the round fired next, in the
// craft and on foot, at rest and while the turn that just ended still carries the craft round.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "fun3d/gameobject.h"
#include "fun3d/gameobjectclass.h"
#include "interface/camera.h"
#include "interface/combathud.h"
#include "render/view.h"
#include "support/app_fixture.h"
#include "support/game_run.h"
#include "support/state_reset.h"

namespace {

class SightShot : public AppFixture {};

struct ShotCase {
    const char* name;
    bool onFoot;
    bool turned;
};

// The world point `distance` along the eye's line through the view's pixel (x, y).
DVector AlongPixel(const RenderView* view, float x, float y, double distance) {
    const Matrix& v = view->viewMatrix;
    Matrix camera{};
    camera.right = Vector{v.right.x, v.up.x, v.front.x};
    camera.up = Vector{v.right.y, v.up.y, v.front.y};
    camera.front = Vector{v.right.z, v.up.z, v.front.z};
    const Vector d = Vec3_Normalize(View_PixelDirection(view, camera, x, y));
    const DVector& c = view->cameraPosition;
    return DVector{c.x + d.x * distance, c.y + d.y * distance, c.z + d.z * distance};
}

TEST_F(SightShot, ARoundFiredWithTheSightOnATargetHitsIt) {
    const ShotCase cases[] = {
        {"in the craft, at rest", false, false},
        {"in the craft, after a turn", false, true},
        {"on foot, at rest", true, false},
        {"on foot, after a turn", true, true},
    };
    for (const ShotCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) {
            TearDown();
            ResetProgramStateForTest();
            SetUp();
        }
        // On foot the pilot leaves the craft at once and lands; the aim starts once it stands.
        const int aimFrom = c.onFoot ? 220 : 40;
        std::string events;
        if (c.onFoot) events += "5 keydown B\n7 keyup B\n";
        if (c.turned) {
            events += std::to_string(aimFrom - 30) + " keydown RightArrow\n" + std::to_string(aimFrom) + " keyup RightArrow\n";
        }
        uint32_t target = 0;
        int placed = 0;
        bool fired = false, hit = false;
        float firedAtYaw = 0.0f, yawNow = 0.0f;
        GameRunOptions o;
        o.commandLine = "-nointro fight.qmn";
        o.events = events;
        o.frames = aimFrom + 150;
        o.keepLastFrame = false;
        o.everyFrame = [&](const GameRunFrame& f) {
            GameObject* user = GameObject_GetUser();
            RenderView* view = Camera_MainView();
            if (!user || !view || static_cast<int>(f.tick) < aimFrom) return;
            const float yawBefore = yawNow;
            yawNow = std::atan2(user->entity->local.front.x, user->entity->local.front.z);
            // After a turn the hand waits until the craft has nearly stopped turning (what is
            // left of the turn still carries it round as it fires).
            if (c.turned && !fired && std::fabs(yawNow - yawBefore) > 0.2f * f.time / std::max(1u, f.frame)) return;
            GameObject* mark = target ? GameObject::FromHandle(target) : nullptr;
            if (mark && mark->playerShot > -1e20f) hit = true;
            if (fired) return;
            float x = 0, y = 0;
            if (!AimSight_ScreenPoint(&x, &y)) return;
            // 50 m out on the eye's line through the reticle; the target's middle sits on it. A
            // player lays the sight, sees it settle on the target, lays it again, then fires: the
            // frame after the third placing the trigger goes down.
            const DVector at = AlongPixel(view, x, y, 50.0);
            if (!mark) {
                GameObjectClass* cls = GameObjectClass::Find("avtank");
                ASSERT_NE(cls, nullptr);
                Matrix m = kIdentityMatrix;
                m.posit = at;
                mark = GameObjectClass::Build(cls, m, 2, false, 0, nullptr);
                ASSERT_NE(mark, nullptr);
                target = mark->GetObjHandle();
            }
            Matrix m = mark->entity->local;
            m.posit = DVector{at.x, at.y - 0.75, at.z};
            mark->SetMatrix(m);
            mark->SetVelocity(Vector{0.0f, 0.0f, 0.0f});
            if (++placed == 3) {
                GameRun_Queue("1 keydown Insert\n2 keyup Insert\n");
                fired = true;
                firedAtYaw = yawNow;
            }
        };
        GameRunResult r = GameRun_Play(o);
        ASSERT_TRUE(fired) << "the sight was never drawn";
        if (c.turned) {
            EXPECT_GT(std::fabs(yawNow - firedAtYaw), 0.001f) << "the craft still turned as it fired";
        }
        EXPECT_TRUE(hit) << "the round missed the target under the sight";
    }
}

}  // namespace
