// Every module that keeps mutable state at namespace scope registers, beside that state, the
// function that puts it back to how a fresh process starts. One call runs them all, so a test
// never sees what an earlier one left, and a module cannot be forgotten by a list kept elsewhere.
// The registry lives in the lowest layer so that every folder, the platform's own included, can
// register.
#pragma once
#include <cstddef>
#include <cstdint>

// Stages run in this order; within a stage, resets run in the order of their file paths and
// lines, so the order does not hang on how the program happened to be linked.
enum class ResetStage : uint8_t {
    SoundUsers,  // whatever holds playing sounds lets go of them, while the mixer still runs
    Sound,       // the mixer, movies and the disc close
    Tables,      // function tables and hooks back to their defaults, before any state is rebuilt
    State,       // every module's own state
};

struct StateResetRegistration {
    StateResetRegistration(ResetStage stage, const char* file, int line, void (*reset)());
};

#define GV_STATE_RESET_JOIN2(a, b) a##b
#define GV_STATE_RESET_JOIN(a, b) GV_STATE_RESET_JOIN2(a, b)
// At namespace scope in the module's .cpp, beside its state:
//   GV_STATE_RESET(State, Scrap_Reset);
#define GV_STATE_RESET(stage, reset)                                                          \
    static const StateResetRegistration GV_STATE_RESET_JOIN(kStateReset_, __LINE__)(      \
        ResetStage::stage, __FILE__, __LINE__, reset)

// Runs every registered reset, stage by stage.
void StateResets_RunAll();
// How many are registered (the program's own, and any a test adds).
size_t StateResets_Count();
