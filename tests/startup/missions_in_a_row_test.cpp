// The shell runs one mission after another in one process: each mission's teardown must give
// back all that its set-up and its run took, or a long session grows without end. The game
// restarts the base battle from the escape menu twice; at the same frame of each run it counts
// the entity table's slots, the entity records kept for reuse, the object pool's free slots and
// (built with the address sanitizer) the program's live heap blocks. A leak grows the heap on
// every restart; a cache the process fills once may fill a block late, on one restart of several,
// where the machine's own libraries happen to allocate (seen once on another machine: one block
// more on the third run and none after), so the heap is judged over three restarts, not one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "fun3d/objectpool.h"
#include "support/app_fixture.h"
#include "support/game_run.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GV_COUNT_HEAP_BLOCKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GV_COUNT_HEAP_BLOCKS 1
#endif
#ifdef GV_COUNT_HEAP_BLOCKS
// The sanitizer runtime's hooks; declared here, as g++ ships the runtime without clang's header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

#ifdef GV_COUNT_HEAP_BLOCKS
std::atomic<int64_t> g_liveBlocks{0};
void CountAllocation(const volatile void*, size_t) { g_liveBlocks.fetch_add(1, std::memory_order_relaxed); }
void CountFree(const volatile void*) { g_liveBlocks.fetch_sub(1, std::memory_order_relaxed); }
// Heap blocks allocated and not freed since the first call (the sanitizer's hooks stay for the
// process: installed once). -1 without the sanitizer.
int64_t LiveHeapBlocks() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountAllocation, CountFree) != 0;
    return installed ? g_liveBlocks.load() : -1;
}
#else
int64_t LiveHeapBlocks() { return -1; }
#endif

struct Held {
    int entities = 0;           // entity table slots in use
    int spareEntityRecords = 0;  // records kept for reuse
    int freeObjectSlots = 0;
    int64_t heapBlocks = 0;
};

class MissionsInARowTest : public AppFixture {};

TEST_F(MissionsInARowTest, AMissionRunAgainLeavesNoMoreBehindThanTheRunBefore) {
    LiveHeapBlocks();
    constexpr int kMeasuredFrame = 12;  // of each run of the mission: settled, before the menu
    // Escape, then RESTART MISSION, once the measured frame of a run has passed.
    const std::string restart = "1 keydown Esc\n2 keyup Esc\n10 mouseto 320 279\n11 mousedown left\n12 mouseup left\n";
    constexpr size_t kRuns = 4;
    GameRunOptions options;
    options.commandLine = "-nointro base.qmn";
    options.frames = 170;
    options.forgetFrames = true;  // the harness itself holds no more as the run goes on
    std::vector<Held> held;       // per run of the mission
    float lastTime = -1.0f;
    int runFrame = 0;
    options.everyFrame = [&](const GameRunFrame& f) {
        if (f.shell || !f.hasUser) return;
        if (f.time < lastTime) runFrame = 0;  // the mission started again
        lastTime = f.time;
        if (++runFrame != kMeasuredFrame) return;
        held.push_back(Held{Entities_UsedCount(), EntityAlloc_FreeCount(), GameObject_PoolFreeCount(), LiveHeapBlocks()});
        if (held.size() < kRuns) { ASSERT_TRUE(GameRun_Queue(restart)); }
    };
    const GameRunResult run = GameRun_Play(options);
    ASSERT_EQ(run.scriptError, "");
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(held.size(), kRuns) << "the mission ran four times";
    for (size_t i = 0; i < held.size(); ++i)
        std::printf("run %zu, frame %d: entities %d, spare entity records %d, free object slots %d, live heap blocks %lld\n",
                    i + 1, kMeasuredFrame, held[i].entities, held[i].spareEntityRecords, held[i].freeObjectSlots,
                    static_cast<long long>(held[i].heapBlocks));
    for (size_t i = 1; i < held.size(); ++i) {
        EXPECT_EQ(held[i].entities, held[0].entities) << "run " << i + 1;
        EXPECT_EQ(held[i].spareEntityRecords, held[0].spareEntityRecords) << "run " << i + 1;
        EXPECT_EQ(held[i].freeObjectSlots, held[0].freeObjectSlots) << "run " << i + 1;
    }
    if (held[0].heapBlocks < 0) return;  // counted only under the address sanitizer
    // The first run also fills what a process keeps once (the escape menu's pictures, caches):
    // the later runs together add less than that.
    EXPECT_LT(held[3].heapBlocks - held[1].heapBlocks, held[1].heapBlocks - held[0].heapBlocks);
    const bool grewEachTime = held[2].heapBlocks > held[1].heapBlocks && held[3].heapBlocks > held[2].heapBlocks;
    EXPECT_FALSE(grewEachTime) << "every run left heap blocks behind";
}

}  // namespace
