// The game keys' reach into the floors above: until the shell puts in its escape menu and the
// network layer its chat, alliance, scoreboard, statistics and time-limit entries, each does
// nothing (and the time limit is none).
#include "interface/gamekeys.h"

namespace {
void Nothing() {}
}  // namespace

const GameKeyActions& GameKey_PendingActions() {
    static const GameKeyActions actions = {
        Nothing,                                  // the in-game menu: the shell fills it
        Nothing,                                  // the chat entry: the network layer fills it
        Nothing,                                  // chat to all: the network layer fills it
        Nothing,                                  // ally: the network layer fills it
        Nothing,                                  // end the alliance: the network layer fills it
        Nothing,                                  // the scoreboard: the network layer fills it
        Nothing,                                  // the network debug display: the network layer fills it
        [] { return int32_t{0}; },                // the time limit: the network layer fills it
    };
    return actions;
}
