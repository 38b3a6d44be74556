// The software mixer of the headless backend: the voices are mixed on the platform clock into
// a record (interleaved 16-bit stereo), so a buffer ends when its samples run out and tests
// hear what would have been played.
#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "platform/sound_device.h"

namespace {

constexpr double kSpeedOfSound = 343.3;  // metres per second
constexpr uint32_t kMaxCatchUpMs = 5000;  // a longer stall is not mixed whole
constexpr size_t kRecordSeconds = 30;

PlatSoundVec Sub(const PlatSoundVec& a, const PlatSoundVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const PlatSoundVec& a, const PlatSoundVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
PlatSoundVec Cross(const PlatSoundVec& a, const PlatSoundVec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct VoiceMix {
    float left, right, step;
};

VoiceMix Gains(const PlatSoundVoice& v, const PlatSoundListener& l, int outputRate) {
    const float gain = PlatSound_Gain(v.volume);
    float step = float(v.frequency) / float(outputRate);
    if (!v.positional) {
        const float left = v.pan > 0 ? PlatSound_Gain(-v.pan) : 1.0f;
        const float right = v.pan < 0 ? PlatSound_Gain(v.pan) : 1.0f;
        return {gain * left, gain * right, step};
    }
    const PlatSoundVec rel = Sub(v.position, l.position);
    const float d = std::sqrt(Dot(rel, rel));
    const float g = gain * PlatSound_DistanceGain(d, v.minDistance, v.maxDistance, l.rolloffFactor);
    // Left-handed: the listener's right is top x front.
    PlatSoundVec right = Cross(l.top, l.front);
    const float rl = std::sqrt(Dot(right, right));
    float side = 0.0f;
    if (d > 1e-6f && rl > 1e-6f) side = std::clamp(Dot(rel, right) / (d * rl), -1.0f, 1.0f);
    if (d > 1e-6f && l.dopplerFactor > 0.0f) {
        const double ss = kSpeedOfSound / std::max(1e-6f, l.distanceFactor);
        const double limit = ss / l.dopplerFactor;
        const double vls = std::min<double>(Dot(l.velocity, rel) / d, limit);
        const double vss = std::min<double>(Dot(v.velocity, rel) / d, limit);
        const double den = ss - l.dopplerFactor * vss;
        const double num = ss - l.dopplerFactor * vls;
        if (den > 1e-6 && num > 0.0) step *= float(num / den);
    }
    return {g * std::sqrt((1.0f - side) * 0.5f), g * std::sqrt((1.0f + side) * 0.5f), step};
}

// Adds one voice's next frames into the mix (interleaved stereo), linearly interpolated
// between its samples, and moves its cursor on. Channels is the voice's channel count when the
// compiler may know it (1 or 2), else 0 and the voice's own count is read.
template <int Channels>
void MixVoice(PlatSoundVoice& v, const VoiceMix& m, int frames, float* mix) {
    const int ch = Channels ? Channels : v.format.channels;
    const int16_t* samples = v.samples.data();
    const uint32_t count = v.frames;
    const bool looped = v.looped;
    double cursor = v.cursor;
    // Held apart from the mix, whose stores could otherwise be read as changing them.
    const float left = m.left, right = m.right, step = m.step;
    auto at = [&](uint32_t i, int c) { return float(samples[size_t(i) * ch + c]) / 32768.0f; };
    // The two samples each channel is interpolated between, read again only when the cursor
    // passes into another sample (a sound played below the output rate spans several frames).
    uint32_t held = 0;
    float a0 = 0.0f, a1 = 0.0f, b0 = 0.0f, b1 = 0.0f;
    bool holding = false;
    for (int f = 0; f < frames; ++f) {
        const uint32_t i0 = uint32_t(cursor);
        if (!holding || i0 != held) {
            uint32_t i1 = i0 + 1;
            if (i1 >= count) i1 = looped ? 0 : i0;
            a0 = at(i0, 0), a1 = at(i1, 0);
            if (ch == 2) b0 = at(i0, 1), b1 = at(i1, 1);
            held = i0;
            holding = true;
        }
        const float t = float(cursor - double(i0));
        const float a = a0 + (a1 - a0) * t;
        const float b = ch == 2 ? b0 + (b1 - b0) * t : a;
        mix[2 * size_t(f)] += a * left;
        mix[2 * size_t(f) + 1] += b * right;
        cursor += step;
        if (cursor >= double(count)) {
            if (looped) {
                cursor = std::fmod(cursor, double(count));
            } else {
                cursor = 0.0;
                v.playing = false;
                break;
            }
        }
    }
    v.cursor = cursor;
}

class MixerSound final : public PlatSoundDeviceImpl {
public:
    explicit MixerSound(int rate) {
        outputRate = rate > 0 ? rate : 22050;
        maxVoices = 0;  // no limit of its own
        lastMs_ = Plat_Milliseconds();
    }
    bool create(PlatSoundVoice&) override { return true; }
    void release(PlatSoundVoice&) override {}
    void applyVolume(PlatSoundVoice&) override {}
    void applyPan(PlatSoundVoice&) override {}
    void applyFrequency(PlatSoundVoice&) override {}
    void play(PlatSoundVoice& v) override { v.playing = true; }
    void stop(PlatSoundVoice& v) override { v.playing = false; }
    bool isPlaying(const PlatSoundVoice& v) override { return v.playing; }
    void commit(const std::vector<PlatSoundVoice*>&, const PlatSoundListener&) override {}

    void advanceClock(const std::vector<PlatSoundVoice*>& voices, const PlatSoundListener& l,
                      std::vector<int16_t>& out) override {
        const uint32_t now = Plat_Milliseconds();
        const uint32_t elapsed = std::min(now - lastMs_, kMaxCatchUpMs);
        lastMs_ = now;
        const uint64_t total = uint64_t(elapsed) * uint64_t(outputRate) + carry_;
        carry_ = total % 1000;
        render(int(total / 1000), voices, l, out);
    }

    void render(int frames, const std::vector<PlatSoundVoice*>& voices, const PlatSoundListener& l,
                std::vector<int16_t>& out) override {
        if (frames <= 0) return;
        std::vector<float> mix(size_t(frames) * 2, 0.0f);
        for (PlatSoundVoice* v : voices) {
            if (!v->playing || v->frames == 0) continue;
            const VoiceMix m = Gains(*v, l, outputRate);
            switch (v->format.channels) {
            case 1: MixVoice<1>(*v, m, frames, mix.data()); break;
            case 2: MixVoice<2>(*v, m, frames, mix.data()); break;
            default: MixVoice<0>(*v, m, frames, mix.data()); break;
            }
        }
        PlatMedia_MixInto(mix.data(), frames, outputRate);
        const size_t cap = kRecordSeconds * size_t(outputRate) * 2;
        // The record's whole room is taken once: growing it by doubling copied megabytes (and
        // touched fresh pages) in the middle of a frame. Room not yet written costs no memory.
        if (out.capacity() < cap) out.reserve(cap);
        if (out.size() + mix.size() > cap) out.erase(out.begin(), out.begin() + std::min(out.size(), mix.size() + cap / 2));
        const size_t at = out.size();
        out.resize(at + mix.size());
        int16_t* to = out.data() + at;
        for (size_t i = 0; i < mix.size(); ++i)
            to[i] = int16_t(std::lround(std::clamp(mix[i], -1.0f, 32767.0f / 32768.0f) * 32768.0f));
    }

private:
    uint32_t lastMs_ = 0;
    uint64_t carry_ = 0;
};

}  // namespace

std::unique_ptr<PlatSoundDeviceImpl> Plat_MakeMixerSound(int outputRate) {
    return std::make_unique<MixerSound>(outputRate);
}
