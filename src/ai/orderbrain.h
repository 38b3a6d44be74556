// The base of the brains driven by orders and numbered states (the scavenger's, the tug's and the
// producers'): each says how it answers an order and what entering, leaving and stepping one of
// its states does; the frame that calls them in turn is the base's.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "ai/aiprocess.h"

class GameObject;

class OrderBrain : public AiProcess {
public:
    OrderBrain(int32_t start, int32_t next) : curState(start), nextState(next) {}

    // Whether the pending order starts a state (nextState holds it); the voice reply is said here.
    virtual bool CheckCommand(int32_t code) = 0;
    // Reads the accepted order's route and target for the state it starts.
    virtual void TakeCommand() = 0;
    virtual void Enter(int32_t state) = 0;
    virtual void Leave(int32_t state) = 0;
    virtual void Step(int32_t state) = 0;

    int32_t curState;
    int32_t nextState;
    GameObject* craft = nullptr;

protected:
    // One frame: the state asked for last frame is entered; then a pending order that starts a
    // state is accepted and that state entered (a state that at once asks for another ends the
    // frame there, so it is entered before anything steps it); then the current state steps.
    // `none` is the brain's "no next state".
    void Frame(int32_t none);
    // The producers' frame: they keep nextState equal to curState for "no change", so a state
    // asked for at entry is entered only on the next frame, and the current state steps every
    // frame.
    void FrameKeepingNext();

private:
    // The frame of either kind: none points at the brain's "no next state", or is null for the
    // producers' kind.
    void RunFrame(const int32_t* none);
};

// A row of a brain's order table: the order code, the voice reply (-1 none) and the state.
struct OrderReply {
    int32_t code;
    int32_t say;
    int32_t state;
};

// An order the table answers: the craft says the row's reply and the row's state is next. A
// code the table lacks says nothing and leaves the current state to be entered again. True (the
// order starts a state).
bool OrderBrain_Answer(GameObject* craft, int32_t code, std::initializer_list<OrderReply> table, int32_t curState,
                       int32_t* nextState);
