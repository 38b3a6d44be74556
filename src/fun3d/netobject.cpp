#include "fun3d/netobject.h"

#include "core/seams/net.h"

NetObject::~NetObject() { Seam_Net().identityGone(this); }

namespace {
// Far beyond any wait a priority meets in play (a resting craft waits seconds), so the object
// ranks ahead of everything that merely waits.
constexpr float kSendSoonAge = 1000.0f;
}  // namespace

void NetObject::SendSoon(float time) { lastSendTime = time - kSendSoonAge; }
