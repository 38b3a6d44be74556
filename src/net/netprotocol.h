// The two-letter messages between players and the library's notices: what each does on arrival,
// and the small senders of lock, unlock, kick, auto-kick, "PK", keep-alive and "sniped".
#pragma once
#include <cstdint>

class NetObject;

// What the session's receive loop does after a message.
enum NetDispatchResult : int {
    kNetGoOn = 0,       // read the next message
    kNetPollReturn0,    // the session ended for this machine: the poll returns 0
    kNetPollReturn1,    // the poll returns 1 at once (the session closed, or the game ended)
};

// Sees each coded player message and its size before the built-in dispatch; non-zero consumes
// it. The flag game installs one for its round end; null for none.
using NetMessageHook = int (*)(const uint8_t* message, int size);
void Net_SetMessageHook(NetMessageHook hook);

// One received message (sender 0: the library's notice). Every field is checked against size
// before it is read; a message too short for its code is dropped.
NetDispatchResult Net_Dispatch(uint16_t sender, const uint8_t* data, int size);
// A member's sniper claim ("ns") that came before its round's launch record waits for it up to
// 3 s of game time: each call judges the waiting claims again, kills the pilot for one whose
// round has come and passes the craft, and drops (with its trace line) one whose time is up.
void Net_JudgeWaitingSnipes();

// The small senders; each sends as the local player.
void Net_SendLock();
void Net_SendUnlock();
// A kick ("KK", or "AK" for lag) tells the player, names it to all ("KS", "AS") and removes it
// from the session (the host's library closes its link; every copy hears it leave).
void Net_Kick(uint16_t player);
void Net_AutoKick(uint16_t player);
int Net_SendPK(uint16_t from, uint16_t to);
int Net_SendKeepAlive(uint16_t to);
void Net_SendSniped(NetObject* craft, NetObject* shooter);
