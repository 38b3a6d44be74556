#include "platform/statereset.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/random.h"
#include "support/state_reset.h"

namespace {

std::string g_order;

// Registered out of stage order on purpose: the run must sort them by stage, then by line.
void LateState() { g_order += "state2 "; }
void EarlyState() { g_order += "state1 "; }
void Tables() { g_order += "tables "; }
void Mixer() { g_order += "sound "; }
void Voices() { g_order += "users "; }

GV_STATE_RESET(State, EarlyState);
GV_STATE_RESET(State, LateState);
GV_STATE_RESET(Tables, Tables);
GV_STATE_RESET(Sound, Mixer);
GV_STATE_RESET(SoundUsers, Voices);

}  // namespace

TEST(StateResetTest, StagesRunInOrderAndWithinAStageByPlace) {
    g_order.clear();
    StateResets_RunAll();
    EXPECT_EQ(g_order, "users sound tables state1 state2 ");
}

TEST(StateResetTest, TheTestResetPutsAModulesOwnStateBack) {
    // The generator's state is registered by its own module, not by any list in the tests.
    const int first = Random_Next();
    for (int i = 0; i < 5; ++i) Random_Next();
    ResetProgramStateForTest();
    EXPECT_EQ(Random_Next(), first);
}
