// The window's present pacing: a game that draws faster than the display presents at most at the
// display's rate; one that draws slower is never held back.
#include <gtest/gtest.h>

#include <vector>

#include "platform/presentpacer.h"

namespace {

// Presents `count` frames that each take `drawMs` to draw, waiting as the pacer says; returns
// the times of the presents.
std::vector<double> PresentFrames(PresentPacer& pacer, int count, double drawMs, double startMs = 1000.0) {
    std::vector<double> at;
    double now = startMs;
    for (int i = 0; i < count; ++i) {
        now += drawMs;
        now += pacer.WaitBefore(now);
        at.push_back(now);
    }
    return at;
}

TEST(PresentPacerTest, AFastGamePresentsAtTheDisplaysRateAndASlowOneAtItsOwn) {
    struct Case {
        int rate;
        double drawMs;
        double expectedPerSecond;
    };
    // 0 stands for a display that does not say its rate: 60.
    const Case cases[] = {{60, 3.5, 60.0}, {75, 1.0, 75.0}, {0, 0.0, 60.0}, {60, 40.0, 25.0}, {144, 5.0, 144.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.drawMs << " ms a frame");
        PresentPacer pacer;
        pacer.SetRate(c.rate);
        const std::vector<double> at = PresentFrames(pacer, 301, c.drawMs);
        const double perSecond = 300.0 * 1000.0 / (at.back() - at.front());
        EXPECT_NEAR(perSecond, c.expectedPerSecond, c.expectedPerSecond * 0.01);
        for (size_t i = 1; i < at.size(); ++i) ASSERT_GE(at[i] - at[i - 1], 1000.0 / pacer.Rate() - 1e-9) << i;
        EXPECT_EQ(pacer.Presents(), 301);
        EXPECT_NEAR(pacer.Span(), at.back() - at.front(), 1e-6);
    }
}

// A long pause (the window in the background, a load) does not let a burst of frames through
// afterwards: the next turn counts from the late present.
TEST(PresentPacerTest, APauseStartsTheCountAfresh) {
    PresentPacer pacer;
    pacer.SetRate(50);
    PresentFrames(pacer, 10, 1.0);
    EXPECT_EQ(pacer.WaitBefore(5000.0), 0.0);
    EXPECT_NEAR(pacer.WaitBefore(5001.0), 19.0, 1e-9);
    EXPECT_NEAR(pacer.WaitBefore(5021.0), 19.0, 1e-9);
}

}  // namespace
