// Keeps a window's presents at most at the display's rate: a game in a window that draws faster
// than the display shows waits before each present until one display period has passed since the
// last, instead of burning a core on frames nobody sees. Headless runs never present to a display
// and are not paced.
#pragma once
#include <cstdint>

class PresentPacer {
public:
    static constexpr int kDefaultRate = 60;  // when the display does not say

    // The display's refresh rate in presents a second; 0 or less takes the default.
    void SetRate(int perSecond);
    int Rate() const { return rate_; }
    // Called just before a present at nowMs (a monotonic clock): the milliseconds to wait first.
    // A present that comes later than its turn waits nothing, and a long pause starts the count
    // afresh rather than letting a burst of frames catch up.
    double WaitBefore(double nowMs);
    // Presents seen, and the milliseconds from the first to the last.
    long Presents() const { return presents_; }
    double Span() const { return presents_ > 1 ? last_ - first_ : 0.0; }

private:
    int rate_ = kDefaultRate;
    double period_ = 1000.0 / kDefaultRate;
    double due_ = 0.0;  // the earliest time of the next present
    double first_ = 0.0, last_ = 0.0;
    long presents_ = 0;
};
