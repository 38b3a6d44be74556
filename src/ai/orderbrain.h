// The frame of a brain driven by orders and numbered states (the scavenger's and the tug's).
#pragma once
#include <cstdint>
#include <initializer_list>

class GameObject;

// One frame: the state asked for last frame is entered; then a pending order that starts a
// state is accepted and that state entered (a state that at once asks for another ends the
// frame there); then the current state steps. `none` is the brain's "no next state".
// The producers' brains keep nextState equal to curState instead and always step: they run
// their own loop.
template <class Brain>
void OrderBrain_Frame(Brain& brain, int32_t none) {
    if (brain.nextState != none) {
        brain.Leave(brain.curState);
        brain.curState = brain.nextState;
        brain.nextState = none;
        brain.Enter(brain.curState);
    }
    if (brain.CheckCommand(brain.craft->nextCmd.what)) {
        brain.Leave(brain.curState);
        brain.craft->AcceptCommand();
        brain.TakeCommand();
        brain.curState = brain.nextState;
        brain.nextState = none;
        brain.Enter(brain.curState);
        if (brain.nextState != none) return;
    }
    brain.Step(brain.curState);
}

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
