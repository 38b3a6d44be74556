// The session library's own functions, one for each entry of the door's table
// (platform/netlib/netlib.h says what each does). Only the library's folder, the door and the
// library's own tests call them; everything else goes through NetLib().
#pragma once
#include "platform/netlib/netlib.h"

// Each prototype here repeats its net.h declaration, so the door's table and the public header
// share one signature. This one calls back inside the call.
int dpEnumTransports(const char* folder, DpTransportCallback callback, void* context);
int dpEnumPorts(const char* path, DpPort* ports, int capacity, int* count);
// An unknown driver path returns kDpBadTransport; params may be null.
int dpCreate(DpHandle** out, const char* driverPath, const uint8_t* params, const char* resume);
int dpDestroy(DpHandle* handle, int flags);
int dpGetCurrentTransportInfo(DpHandle* handle, char* file, size_t fileSize, char* description, size_t descriptionSize);
// The callback runs inside a later dpReceive, never inside this call. A null desc means the end of
// the list or a failure.
int dpEnumSessions(DpHandle* handle, const uint8_t* filter, int flags, uint32_t timeoutMs, DpSessionCallback callback, void* context);
// As with dpEnumSessions, completion arrives inside a later dpReceive, with a null desc on
// failure.
int dpOpen(DpHandle* handle, const uint8_t* desc, DpSessionCallback callback, void* context);
// Fills a 40-byte DpCaps in which flags bit 0 marks this machine as the master.
int dpGetCaps(DpHandle* handle, DpCaps* caps, int flags);
int dpGetSessionDesc(DpHandle* handle, uint8_t* desc, uint32_t* size);
int dpSetSessionDesc(DpHandle* handle, const uint8_t* desc, int flags);
int dpEnableNewPlayers(DpHandle* handle, int enable);
int dpClose(DpHandle* handle);
// The id callback comes inside a later dpReceive and gives kDpNoPlayer on failure.
int dpCreatePlayer(DpHandle* handle, DpPlayerIdCallback callback, void* context, const char* name);
// Calls back inside the call. A record whose id is kDpNoPlayer ends the enumeration.
int dpEnumPlayers(DpHandle* handle, const uint8_t* desc, DpPlayerCallback callback, void* context, uint32_t timeoutMs);
int dpEnumPlayersEx(DpHandle* handle, const uint8_t* desc, DpPlayerCallback callback, void* context, uint32_t timeoutMs);
int dpNumPlayers(DpHandle* handle);
int dpGetPlayerName(DpHandle* handle, uint16_t id, char* buffer, size_t size);
int dpGetPlayerBlob(DpHandle* handle, uint16_t id, uint8_t* blob, uint32_t* size);
int dpSetPlayerBlob(DpHandle* handle, uint16_t id, const uint8_t* blob, uint32_t size);
int dpGetPlayerData(DpHandle* handle, uint16_t id, uint16_t key, void* buffer, uint32_t* size, int flags);
int dpSetPlayerData(DpHandle* handle, uint16_t id, uint16_t key, const void* data, uint32_t size, int flags);
int dpDestroyPlayer(DpHandle* handle, uint16_t id);
int dpPingUser(DpHandle* handle, uint16_t id, uint16_t sequence, DpPingCallback callback);
// Flags 1 sends reliably, 0 unreliably. Over kDpMaxMessage bytes returns kDpMessageTooBig and
// nothing is sent.
int dpSend(DpHandle* handle, uint16_t from, uint16_t to, int flags, const void* data, uint32_t size);
// Gives the oldest message, with from 0 for notices. A short buffer gets only the first bytes and
// *size is what was copied. Returns kDpNoMessage when nothing is queued and kDpSessionLost once
// the session is gone.
int dpReceive(DpHandle* handle, uint16_t* from, uint16_t* to, int flags, void* buffer, uint32_t* size);
int dpReadyToFreeze(DpHandle* handle);
int dpMarkOutput(DpHandle* handle, DpOutputMark* mark);
int dpReadyToFreezeSince(DpHandle* handle, const DpOutputMark& mark);
int dpSetLoading(DpHandle* handle, int loading);
uint32_t dpLivenessMs();
int dpPlayerLoading(DpHandle* handle, uint16_t id);
int dpGetStats(DpHandle* handle, int kind, uint32_t* record, uint32_t size);
int dpSetGameServer(DpHandle* handle, const char* address);
int dpSetGameServerEx(DpHandle* handle, const char* name, uint16_t species);
int dpEnumServersEx(DpHandle* handle, uint32_t timeoutMs, uint16_t species, DpServerCallback callback, void* context);
int dpEnumServers(DpHandle* handle, uint32_t timeoutMs, DpServerCallback callback, void* context);
bool dpServe(DpHandle* handle, const char* name, std::string* error);
bool dpValidServerName(const char* name);
int _dax7(DpHandle* handle, int flags);
int _dax8(DpHandle* handle, uint16_t id, int code, int32_t value);
int _dax9(DpHandle* handle);
int _daoot(DpHandle* handle);
// Reads "loss=P,dup=P,reorder=P,delay=MS,garbage=P,seed=N" with P in percent.
bool dpParseFaults(const char* text, DpFaults* faults, std::string* error);
int dpSetFaults(DpHandle* handle, const DpFaults& faults);
int dpGetCounters(DpHandle* handle, DpCounters* counters);
int dpLocalPort(DpHandle* handle);
// Returns kDpNoPlayer until dpCreatePlayer has completed.
uint16_t dpLocalPlayer(DpHandle* handle);
int dpOpenFailure(DpHandle* handle);
void dpSetTraceHook(void (*hook)(const char* line));
void dpSetRelayJudge(DpHandle* handle, DpRelayJudge judge, void* context);
// Does the socket pumping that every other call does first.
void dpPump(DpHandle* handle);
void dpInjectDatagram(DpHandle* handle, uint16_t fromPort, const uint8_t* data, size_t size);
// As from the member of that index (at a master; past the end, a joined phantom) or from the
// master; a negative member is a machine not yet joined (at a master) or not the master (at a
// member).
void dpInjectMessage(DpHandle* handle, int member, int channel, const uint8_t* data, size_t size);
// Defined in net_samples.cpp: one valid datagram or message of each kind.
std::vector<DpSample> dpSamples();
