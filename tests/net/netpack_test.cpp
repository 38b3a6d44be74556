// The packed forms that travel between machines: what a receiver rebuilds, and where each form
// saturates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "Terrain/terramap.h"
#include "core/mathlib.h"
#include "core/seams/net.h"
#include "fun3d/netpack.h"

namespace {

class NetPack : public ::testing::Test {
protected:
    void SetUp() override {
        // A 2 km world centred on (100, -200), its ground at 10 m.
        TerrainBounds.minXm = -900.0f;
        TerrainBounds.maxXm = 1100.0f;
        TerrainBounds.minZm = -1200.0f;
        TerrainBounds.maxZm = 800.0f;
        TerrainBounds.lowest = 10.0f;
        TerrainBounds.highest = 200.0f;
    }
    // Put the shared global back to its defaults so that no later test sees this 2 km world.
    void TearDown() override { TerrainBounds = TerrainBoundsInfo{}; }
};

// Builds a test transform: the rotation comes from the quaternion and the position is set in
// double precision.
Matrix Placed(const Quaternion& q, double x, double y, double z) {
    Matrix m = Quaternion_ToMatrix(q);
    m.posit = DVector{x, y, z};
    return m;
}

// Returns the largest absolute component difference over the right, up and front rows. It ignores
// posit, so it measures orientation error only.
float RowError(const Matrix& a, const Matrix& b) {
    float worst = 0.0f;
    const Vector* ra[3] = {&a.right, &a.up, &a.front};
    const Vector* rb[3] = {&b.right, &b.up, &b.front};
    for (int i = 0; i < 3; ++i) {
        worst = std::max(worst, std::fabs(ra[i]->x - rb[i]->x));
        worst = std::max(worst, std::fabs(ra[i]->y - rb[i]->y));
        worst = std::max(worst, std::fabs(ra[i]->z - rb[i]->z));
    }
    return worst;
}

// Each case pairs a label with its check. All cases run inside one test, and SCOPED_TRACE names
// the one that fails.
struct Case {
    const char* what;
    std::function<void()> check;
};

TEST_F(NetPack, QuantisationRoundTripsAndClamps) {
    const Case cases[] = {
        {"a transform comes back within a field step",
         [&] {
             const Matrix m = Placed(Quaternion{0.1f, 0.7f, -0.1f, 0.7f}, 345.678, 55.25, -987.5);
             uint8_t r[kNetPackTransformSize];
             NetPack_PackTransform(r, m);
             Matrix back;
             NetPack_UnpackTransform(back, r);
             // The rows are rebuilt from 15-bit quaternion components, so they match only to
             // within 2e-3, not exactly.
             EXPECT_LT(RowError(m, back), 2e-3f);
             EXPECT_NEAR(back.posit.x, 345.678, 1.0 / 1024);
             EXPECT_NEAR(back.posit.y, 55.25, 1.0 / 1024);
             EXPECT_NEAR(back.posit.z, -987.5, 1.0 / 1024);
         }},
        {"a quaternion with w < 0 goes out negated: the same rotation, w rebuilt >= 0",
         [&] {
             const Quaternion q{0.5f, -0.5f, 0.5f, -0.5f};
             uint8_t r[kNetPackTransformSize];
             NetPack_PackTransform(r, Placed(q, 100, 10, -200));
             // Here w is -0.5, so the packer sends {-0.5, 0.5, -0.5, 0.5}. The three 15-bit fields
             // at bits 0, 15 and 30 therefore read -8191, 8191 and -8191, and w is rebuilt on
             // unpacking.
             EXPECT_EQ(NetPack_ReadSignedBits(r, 0, 15), -8191);
             EXPECT_EQ(NetPack_ReadSignedBits(r, 15, 15), 8191);
             EXPECT_EQ(NetPack_ReadSignedBits(r, 30, 15), -8191);
             Matrix back;
             NetPack_UnpackTransform(back, r);
             EXPECT_LT(RowError(Quaternion_ToMatrix(q), back), 2e-3f);
         }},
        {"a position more than 8192 units from the centre clamps to the field",
         [&] {
             uint8_t r[kNetPackTransformSize];
             NetPack_PackTransform(r, Placed(Quaternion{0, 0, 0, 1}, 100 + 9000.0, 10, -200 - 9000.0));
             // Signed 24-bit fields at bit 45 (x) and bit 88 (z) top out at (1<<23)-1 and
             // -(1<<23). At 1/1024 per step that is about 8192 units from the centre (100, -200),
             // so an offset of 9000 clamps there.
             EXPECT_EQ(NetPack_ReadSignedBits(r, 45, 24), (1 << 23) - 1);
             EXPECT_EQ(NetPack_ReadSignedBits(r, 88, 24), -(1 << 23));
             Matrix back;
             NetPack_UnpackTransform(back, r);
             EXPECT_NEAR(back.posit.x, 100 + 8192.0, 1e-2);
             EXPECT_NEAR(back.posit.z, -200 - 8192.0, 1e-2);
         }},
        {"a height below the base gives 0",
         [&] {
             uint8_t r[kNetPackTransformSize];
             NetPack_PackTransform(r, Placed(Quaternion{0, 0, 0, 1}, 100, -5.0, -200));
             // The 19-bit unsigned height at bit 69 counts up from TerrainBounds.lowest (10 m). A
             // y of -5 is below that base, so it clamps to 0.
             EXPECT_EQ(NetPack_ReadBits(r, 69, 19), 0u);
         }},
        {"straight up gives pitch -2048",
         [&] {
             uint8_t r[kNetPackOrdnanceSize];
             NetPack_PackOrdnance(r, DVector{100, 20, -200}, Vector{0, 1, 0});
             // The 12-bit signed pitch at bit 68 bottoms out at -2048, and straight up lands
             // exactly there.
             EXPECT_EQ(NetPack_ReadSignedBits(r, 68, 12), -2048);
         }},
        {"a write across a word edge leaves the neighbouring bits unchanged",
         [&] {
             uint8_t r[8];
             // With every byte set to 0xFF, any neighbouring bit that is wrongly cleared shows at
             // once.
             std::memset(r, 0xFF, sizeof r);
             NetPack_WriteBits(0, r, 28, 8);  // bits 28..35: the top of word 0, the bottom of word 1
             EXPECT_EQ(r[3], 0x0F);
             EXPECT_EQ(r[4], 0xF0);
             EXPECT_EQ(r[2], 0xFF);
             EXPECT_EQ(r[5], 0xFF);
             // Re-running the write with a negative value checks that sign extension on reading
             // stays inside the 8-bit field.
             NetPack_WriteSigned(-3, r, 28, 8);
             EXPECT_EQ(NetPack_ReadSignedBits(r, 28, 8), -3);
             EXPECT_EQ(r[2], 0xFF);
             EXPECT_EQ(r[3] & 0x0F, 0x0F);
             EXPECT_EQ(r[4] & 0xF0, 0xF0);
         }},
        {"the 8.8 vector clamps at +-127 and keeps 1/256 below it",
         [&] {
             uint8_t r[6];
             // 300 and -1000 clamp to +127 and -127. 1.5 + 1/256 is exact in 8.8, so it must come
             // back unchanged.
             NetPack_EncodeFixed8Vec(Vector{300.0f, -1000.0f, 1.5f + 1.0f / 256}, r);
             const Vector back = NetPack_DecodeFixed8Vec(r);
             EXPECT_FLOAT_EQ(back.x, 127.0f);
             EXPECT_FLOAT_EQ(back.y, -127.0f);
             EXPECT_FLOAT_EQ(back.z, 1.5f + 1.0f / 256);
             // x and y share the first little-endian word, low half first.
             EXPECT_EQ(r[0] | r[1] << 8, 127 * 256);
             EXPECT_EQ(static_cast<int16_t>(r[2] | r[3] << 8), -127 * 256);
         }},
        {"the unit byte rounds half up and clamps",
         [&] {
             const struct {
                 float in;
                 int8_t out;
             } units[] = {{1.0f, 127}, {2.0f, 127}, {-1.0f, -127}, {-7.0f, -127}, {0.5f, 64}, {-0.5f, -63},
                          {0.0f, 0}, {NAN, 0}, {0.0039f, 0}, {0.004f, 1}};
             for (const auto& u : units) {
                 EXPECT_EQ(static_cast<int8_t>(NetPack_EncodeUnit8(u.in)), u.out) << u.in;
                 // Decoding divides the byte by 127, so ±127 returns exactly ±1.
                 EXPECT_FLOAT_EQ(NetPack_DecodeUnit8(NetPack_EncodeUnit8(u.in)), u.out / 127.0f);
             }
         }},
    };
    // Cases run in order, each one packing into its own local buffer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
    }
}

}  // namespace
