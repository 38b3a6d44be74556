// The world's own key maps in a running mission: the keys a player presses reach the game keys
// and camera controls the README lists, and the track view's orbit keys leave the craft alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/camera.h"
#include "interface/gamekeys.h"
#include "render/renderstats.h"
#include "support/app_fixture.h"
#include "support/game_run.h"

namespace {

class SampleKeysRun : public AppFixture {};

std::string Press(int frame, const char* key) {
    return std::to_string(frame) + " keydown " + key + "\n" + std::to_string(frame + 1) + " keyup " + key + "\n";
}

struct Seen {
    int lastKey = 0;
    bool frameRate = false;
    float yawTarget = 0.0f, pitchTarget = 0.0f, steering = 0.0f;
};

}  // namespace

TEST_F(SampleKeysRun, RepeatFrameRateAndTheTrackOrbitAnswerTheirKeys) {
    GameRunOptions options;
    options.frames = 40;
    // R repeats the radio; Control+F12 shows the frame rate (the statistics overlay); F5 the track view, in which [ and
    // Page Up swing and raise the camera for ten frames each.
    options.events = Press(5, "R") + "8 keydown LeftControl\n" + Press(9, "F12") + "11 keyup LeftControl\n" +
                     Press(14, "F5") + "18 keydown LeftBracket\n28 keyup LeftBracket\n" +
                     "28 keydown GreyPageUp\n38 keyup GreyPageUp\n";
    options.draw = GameRun_DrawLast(options.frames);
    static std::vector<Seen> seen;
    seen.clear();
    options.everyFrame = [](const GameRunFrame& frame) {
        const CameraState& camera = Camera_Current();
        seen.push_back(Seen{GameKey_Last(), RenderStats_State().on, camera.yawTarget, camera.pitchTarget,
                            frame.steering});
    };
    const GameRunResult run = GameRun_Play(options);
    ASSERT_TRUE(run.scriptError.empty()) << run.scriptError;
    ASSERT_GE(seen.size(), 39u);
    // Each entry is read at the start of a frame: the state the frame before left.
    EXPECT_EQ(seen[7].lastKey, kGameKeyRepeatAudio);
    EXPECT_FALSE(seen[7].frameRate);
    EXPECT_EQ(seen[12].lastKey, kGameKeyToggleFramerate);
    EXPECT_TRUE(seen[12].frameRate);
    EXPECT_GT(RenderStats_State().frames, 0) << "the overlay counts the frames drawn while it is on";
    EXPECT_EQ(seen[17].lastKey, kGameKeyTrackView);
    EXPECT_NE(seen[27].yawTarget, seen[17].yawTarget) << "[ swings the track camera";
    EXPECT_GT(seen[38].pitchTarget, seen[28].pitchTarget) << "Page Up raises it";
    for (size_t i = 17; i < seen.size(); ++i) EXPECT_EQ(seen[i].steering, 0.0f) << "frame " << i;
}
