// The time of one call of a reference, averaged over rounds of 20 calls for at least 0.2 s: the
// baseline a benchmark divides its subject's time by, measured in the same run.
#pragma once
#include <chrono>

template <class Fn>
double SecondsPerRound(Fn fn) {
    auto start = std::chrono::steady_clock::now();
    int rounds = 0;
    double seconds = 0.0;
    do {
        for (int i = 0; i < 20; ++i) fn();
        rounds += 20;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (seconds < 0.2);
    return seconds / rounds;
}
