/*
 * Runs an order-driven state brain one frame at a time: a pending state request or an accepted
 * command leaves the old state and enters the new one before the current state steps; a table maps
 * an order code to a reply and a state.
 */
#include "ai/orderbrain.h"

#include "ai/unitprocess.h"
#include "fun3d/gameobject.h"

void OrderBrain::Frame(int32_t none) { RunFrame(&none); }

void OrderBrain::FrameKeepingNext() { RunFrame(nullptr); }

void OrderBrain::RunFrame(const int32_t* none) {
    auto asked = [&] { return none ? nextState != *none : nextState != curState; };
    auto enterNext = [&] {
        curState = nextState;
        // Resetting to *none clears the request so the next frame does not enter the state again;
        // with none null, nextState already equals curState after the copy.
        if (none) nextState = *none;
        Enter(curState);
    };
    if (asked()) {
        Leave(curState);
        enterNext();
    }
    if (CheckCommand(craft->nextCmd.what)) {
        Leave(curState);
        craft->AcceptCommand();
        TakeCommand();
        enterNext();
        if (none && asked()) return;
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
