#include "music_tracks.h"

#include <algorithm>
#include <cmath>

namespace content {

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

// A small generator of our own: the same seed gives the same tune on every machine.
struct Dice {
    uint32_t state;
    explicit Dice(int seed) : state(uint32_t(seed) * 2654435761u + 12345u) {}
    int Roll(int sides) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 16) % uint32_t(sides));
    }
};

double NoteHz(int midi) { return 440.0 * std::pow(2.0, double(midi - 69) / 12.0); }

// One sine period looked up by phase: a tune adds up millions of samples, and a table keeps the
// whole disc's generation well under a second.
const std::vector<float>& SineTable() {
    static const std::vector<float> table = [] {
        std::vector<float> t(4096);
        for (size_t i = 0; i < t.size(); ++i) t[i] = float(std::sin(kTwoPi * double(i) / double(t.size())));
        return t;
    }();
    return table;
}
float Sine(double phase) {
    const std::vector<float>& t = SineTable();
    const double turns = phase - std::floor(phase);
    return t[size_t(turns * double(t.size())) & (t.size() - 1)];
}

enum class Voice { Bass, Pad, Lead, Kick, Hat };

// Adds one note into the buffer: an attack of a few milliseconds, then the voice's own decay.
void AddNote(std::vector<float>& out, int rate, double startSeconds, double seconds, double hz, float level, Voice voice,
             uint32_t& noise) {
    const size_t from = size_t(startSeconds * rate);
    const size_t count = size_t(seconds * rate);
    const double attack = 0.004 * rate;
    for (size_t i = 0; i < count && from + i < out.size(); ++i) {
        const double t = double(i) / rate;
        const double left = double(count - i) / rate;  // a short release at the end avoids clicks
        double envelope = std::min({1.0, double(i) / attack, left / 0.01});
        float s = 0.0f;
        switch (voice) {
            case Voice::Bass:
                envelope *= std::exp(-2.5 * t);
                s = Sine(hz * t) + 0.35f * Sine(2.0 * hz * t) + 0.15f * Sine(3.0 * hz * t);
                break;
            case Voice::Pad:
                envelope *= std::min(1.0, t / 0.25);
                s = Sine(hz * t) + 0.2f * Sine(hz * 1.003 * t);
                break;
            case Voice::Lead:
                envelope *= std::exp(-4.0 * t);
                s = Sine(hz * t + 0.15 * Sine(hz * 2.0 * t));
                break;
            case Voice::Kick:
                envelope *= std::exp(-18.0 * t);
                s = Sine(hz * t * (1.0 + 1.5 * std::exp(-30.0 * t)));
                break;
            case Voice::Hat:
                envelope *= std::exp(-60.0 * t);
                noise = noise * 1103515245u + 12345u;
                s = float(int32_t(noise >> 8) & 0xFFFF) / 32768.0f - 1.0f;
                break;
        }
        out[from + i] += level * float(envelope) * s;
    }
}

}  // namespace

std::vector<float> ComposeTune(int seed, float seconds, int rate) {
    static const int kScales[][7] = {
        {0, 2, 3, 5, 7, 8, 10},  // minor
        {0, 2, 3, 5, 7, 9, 10},  // a brighter minor
        {0, 2, 4, 5, 7, 9, 11},  // major
        {0, 2, 4, 7, 9, 12, 14},  // pentatonic, the last two an octave up
    };
    static const int kLoops[][4] = {{0, 5, 3, 4}, {0, 3, 4, 0}, {0, 6, 5, 4}, {0, 4, 5, 3}, {0, 2, 3, 4}, {0, 5, 6, 4}};
    Dice dice(seed);
    const int* scale = kScales[dice.Roll(4)];
    const int* loop = kLoops[dice.Roll(6)];
    const int root = 40 + dice.Roll(12);                 // the bass's key note, E2 to D#3
    const double beat = 60.0 / double(84 + dice.Roll(50));  // 84 to 133 beats a minute
    const bool drums = dice.Roll(5) != 0;
    const bool halfTimeBass = dice.Roll(2) == 0;
    auto degree = [scale](int d) { return scale[((d % 7) + 7) % 7] + 12 * (d >= 0 ? d / 7 : (d - 6) / 7); };

    std::vector<float> out(size_t(seconds * float(rate)), 0.0f);
    uint32_t noise = uint32_t(seed) * 7919u + 1u;
    int lead = 7;  // the melody walks on scale degrees from the octave above the key
    int bars = 0;
    for (double bar = 0.0; bar < seconds; bar += 4.0 * beat, ++bars) {
        const int chord = loop[bars % 4];
        // Pad: the chord's three notes held through the bar.
        for (int third = 0; third < 3; ++third)
            AddNote(out, rate, bar, 4.0 * beat, NoteHz(root + 12 + degree(chord + 2 * third)), 0.07f, Voice::Pad, noise);
        // Bass: the chord's root on each beat or every other.
        for (int b = 0; b < 4; b += halfTimeBass ? 2 : 1)
            AddNote(out, rate, bar + b * beat, (halfTimeBass ? 2.0 : 1.0) * beat, NoteHz(root + degree(chord)), 0.22f,
                    Voice::Bass, noise);
        // From the third bar on: drums and a melody of eighth notes round the chord.
        if (bars < 2) continue;
        if (drums) {
            for (int b = 0; b < 4; ++b) {
                if (b % 2 == 0) AddNote(out, rate, bar + b * beat, 0.25, 55.0, 0.35f, Voice::Kick, noise);
                AddNote(out, rate, bar + (b + 0.5) * beat, 0.08, 0.0, 0.06f, Voice::Hat, noise);
            }
        }
        for (int eighth = 0; eighth < 8; ++eighth) {
            if (dice.Roll(4) == 0) continue;  // a rest now and then
            const int step = dice.Roll(5) - 2;
            lead = std::clamp(lead + step, 4, 13);
            // On the bar's first note, land on a note of the chord.
            if (eighth == 0) lead = 7 + chord % 7;
            AddNote(out, rate, bar + eighth * beat / 2.0, beat * (dice.Roll(3) == 0 ? 1.0 : 0.5),
                    NoteHz(root + 12 + degree(lead)), 0.16f, Voice::Lead, noise);
        }
    }
    float peak = 0.0f;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    const float gain = peak > 0.0f ? 0.8f / peak : 1.0f;
    const size_t fade = std::min(out.size(), size_t(rate));
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t toEnd = out.size() - i;
        out[i] *= gain * (toEnd < fade ? float(toEnd) / float(fade) : 1.0f);
    }
    return out;
}

}  // namespace content
