#include "platform/presentpacer.h"

void PresentPacer::SetRate(int perSecond) {
    rate_ = perSecond > 0 ? perSecond : kDefaultRate;
    period_ = 1000.0 / rate_;
}

double PresentPacer::WaitBefore(double nowMs) {
    double at = nowMs;
    double wait = 0.0;
    if (presents_ > 0 && nowMs < due_) {
        wait = due_ - nowMs;
        at = due_;
    }
    // On time or waited: the next turn is one period on; late by more than a period: from now.
    due_ = (presents_ > 0 && at - due_ < period_) ? due_ + period_ : at + period_;
    if (presents_ == 0) first_ = at;
    last_ = at;
    ++presents_;
    return wait;
}
