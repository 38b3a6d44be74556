// The session library's byte layouts: what is written out of line.
#include "platform/netlib/wire.h"

namespace netwire {

void Writer::Bytes(const void* data, size_t size) {
    if (size == 0) return;
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
}

}  // namespace netwire
