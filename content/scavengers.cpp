#include "scavengers.h"

#include <algorithm>

#include "base_world.h"
#include "fun3d/gameobject.h"
#include "placement.h"
#include "sound_writer.h"

namespace content {

namespace {
constexpr uint32_t kScrapCapacityKey = 0x0005424Eu;
constexpr uint32_t kPickupSoundKey = 0xC7620108u;

// A short fade at both ends, so that no sound starts or stops with a click.
std::vector<float> Soft(std::vector<float> s, int rate) {
    const size_t n = std::min(s.size() / 2, static_cast<size_t>(rate / 100));
    for (size_t i = 0; i < n; ++i) {
        const float k = static_cast<float>(i) / static_cast<float>(n);
        s[i] *= k;
        s[s.size() - 1 - i] *= k;
    }
    return s;
}
}  // namespace

void ScavengerScoopAnimation(ModelDef& model) {
    // The scoop swings out while it lowers (key 0) and back while it rises (key 1), 0.8 s each.
    model.animation = AnimationData({"svscoop"}, {AnimSequence{0, 8, 1, 10.0f, 0.35f}, AnimSequence{1, 8, 1, 10.0f, -0.35f}});
}

void ScavengerKeys(OdfWriter& writer) {
    writer.Section("ScavengerClass").Int(kScrapCapacityKey, 3).String(kPickupSoundKey, "suck.wav");
}

std::vector<std::pair<const char*, std::vector<uint8_t>>> ScavengerSounds(int r) {
    return {
        // The scoop sucking a piece up: a short rising hiss.
        {"suck.wav", WaveBytes(Soft(NoiseBurst(0.4f, r, 41, 0.4f), r), r, 8)},
        // "No scrap left" falls, "no drop-off" wavers, a little lower on the second side.
        {"avscavh.wav", WaveBytes(Soft(Chirp(660, 330, 0.5f, r, 0.4f), r), r, 16)},
        {"avscavi.wav", WaveBytes(Soft(Chirp(440, 520, 0.5f, r, 0.4f), r), r, 16)},
        {"svscavh.wav", WaveBytes(Soft(Chirp(560, 280, 0.5f, r, 0.4f), r), r, 16)},
        {"svscavi.wav", WaveBytes(Soft(Chirp(380, 450, 0.5f, r, 0.4f), r), r, 16)},
    };
}

bool PlaceBaseScavengers(std::string* error) {
    for (int32_t team : {1, 2}) {
        const float cx = team == 1 ? kBaseWestX : kBaseEastX;
        const float mirror = team == 1 ? 1.0f : -1.0f;
        for (float dx : {-15.0f, 15.0f}) {
            GameObject* scav = PlaceOnGround("base", "avscav", team, cx + mirror * dx, kBaseZ + 35.0f, 180.0f, false, error);
            if (!scav) return false;
            scav->aiProcessPending = true;
        }
    }
    return true;
}

}  // namespace content
