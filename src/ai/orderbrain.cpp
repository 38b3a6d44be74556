#include "ai/orderbrain.h"

#include "ai/unitprocess.h"
#include "fun3d/gameobject.h"

void OrderBrain::Frame(int32_t none) {
    if (nextState != none) {
        Leave(curState);
        curState = nextState;
        nextState = none;
        Enter(curState);
    }
    if (CheckCommand(craft->nextCmd.what)) {
        Leave(curState);
        craft->AcceptCommand();
        TakeCommand();
        curState = nextState;
        nextState = none;
        Enter(curState);
        if (nextState != none) return;
    }
    Step(curState);
}

void OrderBrain::FrameKeepingNext() {
    if (nextState != curState) {
        Leave(curState);
        curState = nextState;
        Enter(curState);
    }
    if (CheckCommand(craft->nextCmd.what)) {
        Leave(curState);
        craft->AcceptCommand();
        TakeCommand();
        curState = nextState;
        Enter(curState);
    }
    Step(curState);
}

bool OrderBrain_Answer(GameObject* craft, int32_t code, std::initializer_list<OrderReply> table, int32_t curState,
                       int32_t* nextState) {
    int32_t state = curState;
    int32_t say = -1;
    for (const OrderReply& row : table) {
        if (row.code != code) continue;
        say = row.say;
        state = row.state;
        break;
    }
    if (say >= 0) UnitProcess_Say(craft, say);
    *nextState = state;
    return true;
}
