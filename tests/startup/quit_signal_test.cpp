// SIGTERM, SIGINT and SIGHUP (the terminal it ran in closed) end the headless game as closing its
// window does: the normal shutdown and exit code 0 (the network runs end their games this way; the windowed game is tested in
// tests/gl/window_close_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "game_processes.h"
#include "support/net_fixture.h"
#include "support/sample_world.h"

TEST(QuitSignal, SigtermSigintAndSighupEndTheHeadlessGameWithZero) {
    const std::string root = ::testing::TempDir() + "quit_signal_" + std::to_string(getpid());
    std::string error;
    ASSERT_TRUE(SampleWorld_CopyTo(root + "/data", &error)) << error;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP");
        content::GameProcesses games(GRAVENHOLT_EXE, root + "/data", nettest::ProcessPortBase());
        content::GameProcessSpec spec;
        spec.name = "game";
        spec.args = {"-nointro"};
        spec.profileDir = root + "/profile";
        spec.env = {{"GRAVENHOLT_HEADLESS", "1"}, {"GRAVENHOLT_TRACE", "1"}};
        const int game = games.Start(spec, &error);
        ASSERT_GE(game, 0) << error;
        // Its window is up: the shell runs and takes its messages.
        ASSERT_TRUE(games.WaitForLine(game, "WM_ACTIVATEAPP: hWnd(1) wParam(1) lParam(0)", 60000, &error)) << error;
        ASSERT_TRUE(games.Signal(game, sig));
        EXPECT_EQ(games.WaitForExit(game, 60000), 0) << games.Tail(game);
    }
    std::filesystem::remove_all(root);
}
