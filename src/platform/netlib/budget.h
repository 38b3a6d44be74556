// How many datagrams one remote handle may bring in a second: a window of a second per link,
// opened by its first datagram, in which the first `limit` pass and the rest are dropped. A
// window that opens straight after one that brought more than `limit` (less than a window's
// length after its end) passes only `afterOverrun`: a link that keeps flooding costs this side
// that many relay hops and ENet reads a second, not the whole budget, while a link that never
// brought more than the budget (every honest one) never meets the lower figure. What decides is
// what came, not what was dropped: a link squeezed once that then brings no more than the budget
// has it whole again the second after, however low the share, so the share may lie below what an
// honest link sends. What a window brought in and dropped is given back once, when it has ended,
// for the one trace line a second the drops make. Pure arithmetic on the millisecond clock, so it
// is tested apart.
#pragma once
#include <cstdint>

namespace netinternal {

class DatagramBudget {
public:
    static constexpr uint32_t kWindowMs = 1000;

    // A window that has ended: its datagrams (passed and dropped alike), the dropped ones and
    // the most it passed.
    struct Window {
        uint32_t arrived = 0;
        uint32_t dropped = 0;
        uint32_t limit = 0;
    };

    // One datagram at `now`: true when it passes. A window that ended before it is given in
    // `ended` (arrived 0 when none had).
    bool Take(uint32_t now, uint32_t limit, uint32_t afterOverrun, Window* ended) {
        *ended = Window{};
        End(now, ended);
        if (!open_) {
            open_ = true;
            start_ = now;
            const bool squeezed = overran_ && now - endedAt_ < kWindowMs;
            current_.limit = squeezed && afterOverrun < limit ? afterOverrun : limit;
            budget_ = limit;
        }
        if (current_.arrived - current_.dropped < current_.limit) {
            ++current_.arrived;
            return true;
        }
        ++current_.arrived;
        ++current_.dropped;
        return false;
    }

    // The window, when it has ended by `now` (also without a datagram to end it): true and the
    // window in `ended`; the next datagram opens a new one.
    bool End(uint32_t now, Window* ended) {
        if (!open_ || now - start_ < kWindowMs) return false;
        *ended = current_;
        overran_ = current_.arrived > budget_;
        endedAt_ = start_ + kWindowMs;
        current_ = Window{};
        open_ = false;
        return true;
    }

    // The open window so far (what a link closed in the middle of it leaves).
    Window Current() const { return current_; }

private:
    bool open_ = false;
    uint32_t start_ = 0;
    bool overran_ = false;  // the last window that ended brought more than the whole budget
    uint32_t budget_ = 0;   // the whole budget of the open window (its limit when not squeezed)
    uint32_t endedAt_ = 0;  // when it ended (a window's length after its start)
    Window current_;
};

}  // namespace netinternal
