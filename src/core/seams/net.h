// What the core calls of multiplayer.
#pragma once
#include <cstdint>

#include "core/mathlib.h"

class NetObject;

// One object chosen for this frame's state sends, with the priority it asked for.
struct NetSendEntry {
    NetObject* object;
    float priority;
};

struct NetSeam {
    bool (*isNetworkGame)();
    bool (*isInternetGame)();  // a network game over the transport named "Internet"
    bool (*isDeathmatch)();
    // The network game's settings: sniper weapons ('SNIP') and the weapon "gsplint" allowed.
    bool (*allowSniperWeapons)();
    bool (*allowSplinterWeapon)();
    // Producers' and armories' build lists: barracks ('BARR'), comm towers ('COMM') and the
    // weapon power-ups "apspln" and "spspln" allowed.
    bool (*allowBarracks)();
    bool (*allowCommTowers)();
    bool (*allowSplinterPowerups)();

    // The content checksum: services the lobby's game-start exchange once, before each file,
    // so that a waiting session keeps answering.
    void (*signalGameStart)();

    // Game objects' network identities.
    void (*publishState)(NetObject* object);  // packs the object's state and sends it at once
    void (*forgetRemote)(NetObject* object);  // leaves the map of remotely owned objects
    void (*identityGone)(NetObject* object);  // the identity is destroyed: no map may keep it
    // Packs and sends the states of the chosen objects (at most 20, highest priority first).
    void (*sendObjectStates)(const NetSendEntry* entries, int count);

    // The ordnance exchange.
    uint16_t (*localPlayerId)();  // 64001 when there is none
    // Reliable send to one player (0 = every player).
    void (*sendReliable)(uint16_t to, uint32_t flags, const uint8_t* data, int size);
    int (*maxMessageSize)();  // the session's largest message in bytes
    bool (*debugFlag)();      // the verbose network log is on
    void (*debugLog)(const char* text);
    // The message's body (after its two letters) becomes the prefix of the next object update,
    // when the bandwidth allows; the kept body is emptied by clearQueuedOrdnance.
    int (*queueOrdnance)(const uint8_t* message, int size);
    void (*clearQueuedOrdnance)();
    // Gives a newly built object its network identity; the object of a network id, or null.
    void (*registerObject)(NetObject* object);
    NetObject* (*findObject)(uint32_t netId);
    // Whether this machine may make one more object of its own (its class name; playersOwn: the
    // player's own craft or pilot): every other machine's copies of its objects take slots in
    // their pools too.
    bool (*roomForOwnObject)(const char* name, bool playersOwn);
    // Why a received round is not its sender's to launch (its owner's id and where it starts), or
    // null when it is; the network layer's rule, nothing refused without one. An empty reason drops
    // the round without a line (its owner, a craft of the sender's, died while firing).
    const char* (*launchRefusal)(uint16_t sender, uint32_t ownerNetId, const DVector& start);
    // One of the player's own objects here stands on or beside a stretch of a round's path (a
    // round another machine says hit one of its objects): within margin plus the object's own
    // radius of the segment from-to. The network layer's, true without one.
    bool (*playerObjectBeside)(uint16_t player, const DVector& from, const DVector& to, float margin);
    // A whole message, reliably, to one player (0: every player): 0 when sent, else the
    // session's error (3: no session).
    int (*sendMessage)(uint16_t to, const uint8_t* data, int size);
    // The session's byte-rate statistic is brought up to date (after sends).
    void (*refreshByteRate)();
    // A player's name, or null when there is no such player.
    const char* (*playerName)(uint16_t player);
    // The kill tally: the victim's owner and the killer's player (64001 for none).
    void (*reportKill)(uint16_t victimOwner, uint16_t killer);
    // A sniper shot here killed the pilot of a craft another machine owns: its owner is told
    // (the shooter's object, or null).
    void (*sendSniped)(NetObject* craft, NetObject* shooter);
    // Raises the object-update sender's force flag: its next send goes out whatever the budget
    // (every send clears the flag).
    void (*forceObjectUpdate)();
    // An object another machine owns was taken here (a scavenger's scrap): its owner is told
    // that it is gone.
    void (*sendRemoved)(NetObject* object);
    // An object changed its team or its owner: the players' name tags are built again.
    void (*nameTagsInvalidate)();
};

NetSeam& Seam_Net();
