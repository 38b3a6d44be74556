// Generated music: a small composer that turns a seed into a tune of its own (key, tempo, scale,
// chord loop, bass, pad, melody and drums), for the music disc's tracks and the clips' sound.
#pragma once
#include <cstdint>
#include <vector>

namespace content {

// The music disc's tracks are 8-bit mono at this rate, each at least this long, so that a
// mission's music carries from one slow re-check of the drive to the next.
constexpr int kMusicRate = 11025;
constexpr float kMusicTrackSeconds = 32.0f;

// A tune of the given length for the seed, samples in -1..1. The last second fades out.
std::vector<float> ComposeTune(int seed, float seconds, int rate);

}  // namespace content
