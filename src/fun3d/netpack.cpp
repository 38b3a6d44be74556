/*
 * Packs object placements for network messages into fixed-width bit fields, counted from the low
 * bit of byte 0 upward, and unpacks them. Positions go in fixed steps from the terrain's centre in
 * x and z and from its lowest point in y, so heights are unsigned. Ordnance carries a yaw and
 * pitch direction, and full transforms carry a three-component quaternion. The writers saturate
 * out-of-range values instead of wrapping.
 */
#include "fun3d/netpack.h"

#include <cmath>

#include "Terrain/terramap.h"
#include "core/bytes.h"

namespace {

// 4095 / pi: an angle in radians to the packed units.
constexpr float kAngleScale = 1303.479f;
// The inverse of kAngleScale. A yaw of pi packs to 4095, the top of a 13-bit signed field, and a
// pitch of pi/2 packs to 2047, the top of 12 bits.
constexpr float kAngleUnit = 3.14159265358979f / 4095.0f;
constexpr float kQuatScale = 16383.0f;
constexpr float kQuatUnit = 1.0f / 16383.0f;  // the single-precision constant nearest to it

// Gathers bytes little-endian. At most five are needed, since a 32-bit field starting at bit 7
// spans (7 + 32 + 7) / 8 = 5 bytes.
uint64_t Window(const uint8_t* record, int byte, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(record[byte + i]) << (8 * i);
    return v;
}

// The bytes a field at (offset, width) touches.
int Span(int offset, int width) { return (offset % 8 + width + 7) / 8; }

// Not-a-number fails v == v and packs as 0 instead of an undefined integer.
double Clamp(double v, double lo, double hi) {
    if (!(v == v)) return 0.0;
    return v < lo ? lo : v > hi ? hi : v;
}

void WorldOrigin(double* x, double* y, double* z) {
    *x = (static_cast<double>(TerrainBounds.minXm) + TerrainBounds.maxXm) / 2.0;
    *y = TerrainBounds.lowest;
    *z = (static_cast<double>(TerrainBounds.minZm) + TerrainBounds.maxZm) / 2.0;
}

}  // namespace

uint32_t NetPack_ReadBits(const uint8_t* record, int offset, int width) {
    const int byte = offset / 8;
    const uint64_t v = Window(record, byte, Span(offset, width)) >> (offset % 8);
    const uint64_t mask = width >= 32 ? 0xFFFFFFFFull : (1ull << width) - 1;
    return static_cast<uint32_t>(v & mask);
}

// Sign extension by flipping and subtracting the top bit: for width 4, bits 1111 give 15 ^ 8 = 7,
// and 7 - 8 = -1.
int32_t NetPack_ReadSignedBits(const uint8_t* record, int offset, int width) {
    const uint32_t v = NetPack_ReadBits(record, offset, width);
    if (width >= 32) return static_cast<int32_t>(v);
    const uint32_t sign = 1u << (width - 1);
    return static_cast<int32_t>((v ^ sign)) - static_cast<int32_t>(sign);
}

// Read-modify-write over the touched bytes, so the bits of neighbouring fields sharing those bytes
// are kept.
void NetPack_WriteBits(uint32_t value, uint8_t* record, int offset, int width) {
    const int byte = offset / 8;
    const int shift = offset % 8;
    const int bytes = Span(offset, width);
    const uint64_t mask = (width >= 32 ? 0xFFFFFFFFull : (1ull << width) - 1) << shift;
    uint64_t v = Window(record, byte, bytes);
    v = (v & ~mask) | ((uint64_t(value) << shift) & mask);
    for (int i = 0; i < bytes; ++i) record[byte + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Saturates to the width's signed range, e.g. -524288..524287 for 20 bits; the mask in WriteBits
// cuts a negative value's bits to width.
void NetPack_WriteSigned(double value, uint8_t* record, int offset, int width) {
    const double hi = std::ldexp(1.0, width - 1) - 1.0;
    const auto v = static_cast<int64_t>(Clamp(value, -hi - 1.0, hi));
    NetPack_WriteBits(static_cast<uint32_t>(v), record, offset, width);
}

void NetPack_WriteUnsigned(double value, uint8_t* record, int offset, int width) {
    const double hi = std::ldexp(1.0, width) - 1.0;
    const auto v = static_cast<int64_t>(Clamp(value, 0.0, hi));
    NetPack_WriteBits(static_cast<uint32_t>(v), record, offset, width);
}

void NetPack_PackOrdnance(uint8_t out[kNetPackOrdnanceSize], const DVector& position, const Vector& direction) {
    for (int i = 0; i < kNetPackOrdnanceSize; ++i) out[i] = 0;
    double cx, base, cz;
    WorldOrigin(&cx, &base, &cz);
    // Steps of 1/64 unit: 20 signed bits reach about ±8192 from the centre, and 15 unsigned bits
    // reach about 512 above the lowest point.
    NetPack_WriteSigned(std::floor((position.x - cx) * 64.0 + 0.5), out, 0, 20);
    NetPack_WriteUnsigned(std::floor((position.y - base) * 64.0 + 0.5), out, 20, 15);
    NetPack_WriteSigned(std::floor((position.z - cz) * 64.0 + 0.5), out, 35, 20);
    Vector d = Vec3_Normalize(direction);
    // Clamping keeps asin within its domain when normalising leaves a component just past ±1.
    d.x = d.x < -1.0f ? -1.0f : d.x > 1.0f ? 1.0f : d.x;
    d.y = d.y < -1.0f ? -1.0f : d.y > 1.0f ? 1.0f : d.y;
    const float yaw = std::atan2(d.x, d.z);
    const float pitch = -std::asin(d.y);
    NetPack_WriteSigned(std::floor(yaw * kAngleScale + 0.5f), out, 55, 13);
    NetPack_WriteSigned(std::floor(pitch * kAngleScale + 0.5f), out, 68, 12);
}

void NetPack_UnpackOrdnance(Matrix& out, const uint8_t in[kNetPackOrdnanceSize]) {
    double cx, base, cz;
    WorldOrigin(&cx, &base, &cz);
    const DVector position{NetPack_ReadSignedBits(in, 0, 20) / 64.0 + cx, NetPack_ReadBits(in, 20, 15) / 64.0 + base,
                           NetPack_ReadSignedBits(in, 35, 20) / 64.0 + cz};
    const float yaw = static_cast<float>(NetPack_ReadSignedBits(in, 55, 13)) * kAngleUnit;
    const float pitch = static_cast<float>(NetPack_ReadSignedBits(in, 68, 12)) * kAngleUnit;
    // Rebuilds a unit direction from yaw and pitch; any roll of the sent matrix is not carried.
    const Vector direction{std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    out = Matrix_FromPositionDirection(position, direction);
}

Matrix NetPack_RoundTripOrdnance(const Matrix& m) {
    uint8_t record[kNetPackOrdnanceSize];
    NetPack_PackOrdnance(record, m.posit, m.front);
    Matrix out;
    NetPack_UnpackOrdnance(out, record);
    return out;
}

namespace {

// Scales q to unit length; false (and q unchanged) for a zero or not-a-number length.
bool Normalise(Quaternion& q) {
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(length > 0.0f)) return false;
    q.x /= length;
    q.y /= length;
    q.z /= length;
    q.w /= length;
    return true;
}

}  // namespace

void NetPack_PackTransform(uint8_t out[kNetPackTransformSize], const Matrix& m) {
    for (int i = 0; i < kNetPackTransformSize; ++i) out[i] = 0;
    Quaternion q = Matrix_ToQuaternion(m);
    Normalise(q);
    // The receiver rebuilds w as the non-negative root, so the sender turns w < 0 round.
    if (q.w < 0.0f) q = Quaternion{-q.x, -q.y, -q.z, -q.w};
    // trunc rounds toward zero, so a component shrinks slightly; the receiver renormalises after
    // rebuilding w.
    NetPack_WriteSigned(std::trunc(q.x * kQuatScale), out, 0, 15);
    NetPack_WriteSigned(std::trunc(q.y * kQuatScale), out, 15, 15);
    NetPack_WriteSigned(std::trunc(q.z * kQuatScale), out, 30, 15);
    double cx, base, cz;
    WorldOrigin(&cx, &base, &cz);
    // Steps of 1/1024 unit: 24 signed bits again reach about ±8192, and 19 unsigned bits about 512
    // above the lowest point.
    NetPack_WriteSigned(std::floor((m.posit.x - cx) * 1024.0 + 0.5), out, 45, 24);
    NetPack_WriteUnsigned(std::floor((m.posit.y - base) * 1024.0 + 0.5), out, 69, 19);
    NetPack_WriteSigned(std::floor((m.posit.z - cz) * 1024.0 + 0.5), out, 88, 24);
}

void NetPack_UnpackTransform(Matrix& out, const uint8_t in[kNetPackTransformSize]) {
    Quaternion q{static_cast<float>(NetPack_ReadSignedBits(in, 0, 15)) * kQuatUnit,
                 static_cast<float>(NetPack_ReadSignedBits(in, 15, 15)) * kQuatUnit,
                 static_cast<float>(NetPack_ReadSignedBits(in, 30, 15)) * kQuatUnit, 0.0f};
    // w comes from the unit length. Rounding can push the sum of squares past 1, and w then
    // becomes 0.
    const float rest = 1.0f - q.x * q.x - q.y * q.y - q.z * q.z;
    q.w = rest > 0.0f ? std::sqrt(rest) : 0.0f;
    // When all four components are zero, the identity rotation is used.
    if (!Normalise(q)) q.w = 1.0f;
    out = Quaternion_ToMatrix(q);
    double cx, base, cz;
    WorldOrigin(&cx, &base, &cz);
    out.posit = DVector{NetPack_ReadSignedBits(in, 45, 24) / 1024.0 + cx, NetPack_ReadBits(in, 69, 19) / 1024.0 + base,
                        NetPack_ReadSignedBits(in, 88, 24) / 1024.0 + cz};
}

// Maps [-1, 1] to -127..127 stored as a byte: 0.5 gives floor(63.5 + 0.5) = 64, and not-a-number
// gives 0.
uint8_t NetPack_EncodeUnit8(float value) {
    if (!(value == value)) return 0;
    const float clamped = value < -1.0f ? -1.0f : value > 1.0f ? 1.0f : value;
    return static_cast<uint8_t>(static_cast<int8_t>(std::floor(clamped * 127.0f + 0.5f)));
}

// The byte 64 decodes to 64 / 127 ≈ 0.504, and 0x80 decodes to about -1.008.
float NetPack_DecodeUnit8(uint8_t byte) { return static_cast<float>(static_cast<int8_t>(byte)) / 127.0f; }

void NetPack_EncodeFixed8Vec(const Vector& v, uint8_t out[6]) { Bytes_SetFixed8Vec(v, out); }
Vector NetPack_DecodeFixed8Vec(const uint8_t in[6]) { return Bytes_Fixed8Vec(in); }
