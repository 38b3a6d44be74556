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

// The read state of one voice while it is mixed. The cursor is where the read started (or where
// a loop last ran back to) plus a whole number of steps, not a running sum: a voice moved on
// unmixed by the same frames lands on the same cursor and ends in the same frame.
struct VoiceRead {
    const int16_t* samples;
    uint32_t count;
    bool looped;
    double origin, cursor;
    uint32_t steps;
    float left, right, step;
    uint32_t held;
    float a0, a1, b0, b1;
    bool holding;
};

VoiceRead StartRead(const PlatSoundVoice& v, const VoiceMix& m) {
    return VoiceRead{v.samples.data(), v.frames, v.looped, v.cursor, v.cursor, 0, m.left, m.right, m.step, 0,
                     0.0f, 0.0f, 0.0f, 0.0f, false};
}

// Adds one voice's next frame into frame[0] and frame[1] (left and right), linearly interpolated
// between its samples, and moves its cursor on; false when a one-shot sound ended with it.
// Channels is the voice's channel count.
template <int Channels>
inline bool AddFrame(VoiceRead& r, float* frame) {
    auto at = [&r](uint32_t i, int c) { return float(r.samples[size_t(i) * Channels + c]) / 32768.0f; };
    const uint32_t i0 = uint32_t(r.cursor);
    // The two samples each channel is interpolated between, read again only when the cursor
    // passes into another sample (a sound played below the output rate spans several frames).
    if (!r.holding || i0 != r.held) {
        uint32_t i1 = i0 + 1;
        if (i1 >= r.count) i1 = r.looped ? 0 : i0;
        r.a0 = at(i0, 0), r.a1 = at(i1, 0);
        if (Channels == 2) r.b0 = at(i0, 1), r.b1 = at(i1, 1);
        r.held = i0;
        r.holding = true;
    }
    const float t = float(r.cursor - double(i0));
    const float a = r.a0 + (r.a1 - r.a0) * t;
    const float b = Channels == 2 ? r.b0 + (r.b1 - r.b0) * t : a;
    frame[0] += a * r.left;
    frame[1] += b * r.right;
    r.cursor = r.origin + double(++r.steps) * double(r.step);
    if (r.cursor >= double(r.count)) {
        if (!r.looped) {
            r.cursor = 0.0;
            return false;
        }
        r.cursor = r.origin = std::fmod(r.cursor, double(r.count));
        r.steps = 0;
    }
    return true;
}

void EndRead(PlatSoundVoice& v, const VoiceRead& r, bool playing) {
    v.cursor = r.cursor;
    if (!playing) v.playing = false;
}

template <int Channels>
void MixVoice(PlatSoundVoice& v, const VoiceMix& m, int frames, float* mix) {
    VoiceRead r = StartRead(v, m);
    bool on = true;
    for (int f = 0; f < frames && on; ++f) on = AddFrame<Channels>(r, mix + 2 * size_t(f));
    EndRead(v, r, on);
}

// Two voices in one pass: each frame gets the first voice's share and then the second's (the same
// sums in the same order as two passes) while the two cursors step side by side.
template <int ChannelsA, int ChannelsB>
void MixTwoVoices(PlatSoundVoice& va, const VoiceMix& ma, PlatSoundVoice& vb, const VoiceMix& mb, int frames,
                  float* mix) {
    VoiceRead a = StartRead(va, ma), b = StartRead(vb, mb);
    bool aOn = true, bOn = true;
    int f = 0;
    for (; f < frames && aOn && bOn; ++f) {
        float* const frame = mix + 2 * size_t(f);
        aOn = AddFrame<ChannelsA>(a, frame);
        bOn = AddFrame<ChannelsB>(b, frame);
    }
    for (; f < frames && aOn; ++f) aOn = AddFrame<ChannelsA>(a, mix + 2 * size_t(f));
    for (; f < frames && bOn; ++f) bOn = AddFrame<ChannelsB>(b, mix + 2 * size_t(f));
    EndRead(va, a, aOn);
    EndRead(vb, b, bOn);
}

void MixOne(PlatSoundVoice& v, const VoiceMix& m, int frames, float* mix) {
    if (v.format.channels == 2) MixVoice<2>(v, m, frames, mix);
    else MixVoice<1>(v, m, frames, mix);
}

void MixTwo(PlatSoundVoice& va, const VoiceMix& ma, PlatSoundVoice& vb, const VoiceMix& mb, int frames, float* mix) {
    const bool a2 = va.format.channels == 2, b2 = vb.format.channels == 2;
    if (!a2 && !b2) MixTwoVoices<1, 1>(va, ma, vb, mb, frames, mix);
    else if (!a2) MixTwoVoices<1, 2>(va, ma, vb, mb, frames, mix);
    else if (!b2) MixTwoVoices<2, 1>(va, ma, vb, mb, frames, mix);
    else MixTwoVoices<2, 2>(va, ma, vb, mb, frames, mix);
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
        if (PlatSound_KeepsRecord()) render(int(total / 1000), voices, l, out);
        else skip(int(total / 1000), voices, l);
    }

    // Nobody reads the record: each playing voice moves on by the frames as mixing would move
    // it (a one-shot sound that runs out stops), and the media stream likewise.
    void skip(int frames, const std::vector<PlatSoundVoice*>& voices, const PlatSoundListener& l) {
        if (frames <= 0) return;
        for (PlatSoundVoice* v : voices) {
            if (!v->playing || v->frames == 0) continue;
            const double count = double(v->frames);
            const double at = v->cursor + double(frames) * double(Gains(*v, l, outputRate).step);
            if (at < count) {
                v->cursor = at;
            } else if (v->looped) {
                v->cursor = std::fmod(at, count);
            } else {
                v->cursor = 0.0;
                v->playing = false;
            }
        }
        PlatMedia_SkipFrames(frames, outputRate);
    }

    void render(int frames, const std::vector<PlatSoundVoice*>& voices, const PlatSoundListener& l,
                std::vector<int16_t>& out) override {
        if (frames <= 0) return;
        std::vector<float> mix(size_t(frames) * 2, 0.0f);
        // The voices two at a time (a voice's gains depend on it and the listener alone).
        PlatSoundVoice* waiting = nullptr;
        VoiceMix waitingMix{};
        for (PlatSoundVoice* v : voices) {
            if (!v->playing || v->frames == 0) continue;
            const VoiceMix m = Gains(*v, l, outputRate);
            if (!waiting) {
                waiting = v;
                waitingMix = m;
                continue;
            }
            MixTwo(*waiting, waitingMix, *v, m, frames, mix.data());
            waiting = nullptr;
        }
        if (waiting) MixOne(*waiting, waitingMix, frames, mix.data());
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
