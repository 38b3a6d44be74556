// A pitched battle of hover tanks with their brains on, headless and undrawn, on the map of
// "fight.qmn": the mission is loaded, its player's tank put far from the fight (so that the
// mission goes on), and count tanks are built on a square of the open middle of the map, team 1
// on its west half facing east and team 2 on its east half facing west, each sent to attack the
// tank built beside it. The square grows with the count so that the density stays that of 512
// craft on 1000 x 1000 m. Frames run as the game runs them: the collision pass, the mission's
// step with every unit's process and task, the objects' updates and post-updates. For the battle
// benchmark and the tests of the unit brains' searches.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace content {

class HeadlessWorld;

struct BattleOptions {
    int count = 128;
    uint32_t seed = 5;
};

class Battle {
public:
    // The world over the data in dataDir (written by WriteWorld), its logs in profileDir.
    Battle(const std::string& dataDir, const std::string& profileDir, const BattleOptions& options);
    ~Battle();
    Battle(const Battle&) = delete;
    Battle& operator=(const Battle&) = delete;

    // False when the mission could not be loaded or not every tank could be built.
    bool Ready() const { return ready_; }
    // One frame of 1/30 s.
    void Frame();
    // The tanks built, by handle (a handle stops resolving when its tank is gone).
    const std::vector<uint32_t>& Tanks() const { return tanks_; }
    // The tanks still there.
    int Alive() const;

private:
    HeadlessWorld* world_ = nullptr;
    std::vector<uint32_t> tanks_;
    int32_t stateBefore_ = 0;
    bool begun_ = false;
    bool ready_ = false;
};

}  // namespace content
