/*
 * Unit tests for the math library: the inverse square root table and approximation, normalising,
 * rotation constructors, quaternion conversion and slerp, matrix composition and inversion, plane
 * transforms, shadow projection, angle helpers, FPU rounding-mode switching and the 64-byte save
 * form. A local xorshift generator gives reproducible random inputs, and helpers compare vectors
 * and matrices within tolerances, check orthonormality, or compare exact bit patterns through the
 * save form. Most tests check properties such as round trips, identities and orthonormality over
 * many random cases rather than fixed outputs. The random-rotation test fills the shared random
 * table and reads its index, so it depends on that global state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/helpers.h"
#include "core/mathlib.h"
#include "core/shake.h"

namespace {

// Float approximation of pi, used only for expected angles that are checked within a tolerance.
constexpr float kPi = 3.14159265358979f;

// A small deterministic generator for test inputs (independent of the game's generator).
struct TestRng {
    // Generator state. It must be nonzero, because every xorshift step maps 0 to 0; all seeds used
    // here are nonzero.
    uint32_t s;
    explicit TestRng(uint32_t seed) : s(seed) {}
    // Xorshift step with shifts 13, 17 and 5. Each call replaces s and returns the new value, so
    // the sequence depends only on the seed.
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Next() % 1000001 lies in 0..1000000, so dividing by 1e6 gives a fraction in [0, 1] with both
    // ends reachable. For example, a remainder of 500000 gives lo + (hi - lo) * 0.5, the midpoint.
    float Uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() % 1000001u) / 1000000.0f; }
};

// Angles in [-3, 3] radians, x and z positions up to ±1e5, and y up to ±100. The large positions
// exercise the double-precision posit field.
Matrix RandomPlacement(TestRng& rng) {
    Matrix m = Matrix_FromEuler(rng.Uniform(-3, 3), rng.Uniform(-3, 3), rng.Uniform(-3, 3), rng.Uniform(-1e5f, 1e5f),
                                rng.Uniform(-100, 100), rng.Uniform(-1e5f, 1e5f));
    return m;
}

// Rejection sampling. Points from the cube [-1, 1]^4 are kept only when their length is between
// 0.2 and 1, so directions come out even over the sphere and dividing by a near-zero length cannot
// happen.
Quaternion RandomUnitQuaternion(TestRng& rng) {
    Quaternion q;
    float len;
    do {
        q = Quaternion{rng.Uniform(-1, 1), rng.Uniform(-1, 1), rng.Uniform(-1, 1), rng.Uniform(-1, 1)};
        len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    } while (len < 0.2f || len > 1.0f);
    return Quaternion{q.x / len, q.y / len, q.z / len, q.w / len};
}

// Per-component absolute comparison; what labels which row failed.
void ExpectVecNear(const Vector& a, const Vector& b, float tol, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Rows are float and compared with rowTol. Positions are double and can reach 1e5, where absolute
// rounding is larger, so they take their own tolerance.
void ExpectMatrixNear(const Matrix& a, const Matrix& b, float rowTol, double positTol) {
    ExpectVecNear(a.right, b.right, rowTol, "right");
    ExpectVecNear(a.up, b.up, rowTol, "up");
    ExpectVecNear(a.front, b.front, rowTol, "front");
    EXPECT_NEAR(a.posit.x, b.posit.x, positTol);
    EXPECT_NEAR(a.posit.y, b.posit.y, positTol);
    EXPECT_NEAR(a.posit.z, b.posit.z, positTol);
}

// Rows of unit length, mutually perpendicular, right x up = front.
void ExpectOrthonormal(const Matrix& m, float tol) {
    EXPECT_NEAR(Vec3_Dot(m.right, m.right), 1.0f, tol);
    EXPECT_NEAR(Vec3_Dot(m.up, m.up), 1.0f, tol);
    EXPECT_NEAR(Vec3_Dot(m.front, m.front), 1.0f, tol);
    EXPECT_NEAR(Vec3_Dot(m.right, m.up), 0.0f, tol);
    EXPECT_NEAR(Vec3_Dot(m.right, m.front), 0.0f, tol);
    EXPECT_NEAR(Vec3_Dot(m.up, m.front), 0.0f, tol);
    // The dot checks alone would also pass a reflection; this cross check requires a right-handed
    // basis.
    ExpectVecNear(Vec3_Cross(m.right, m.up), m.front, tol, "right x up");
}

// Bitwise comparison through the save form, including the gap field. It is stricter than ==: +0
// and -0 differ, and no rounding difference is allowed.
bool SameMatrix(const Matrix& a, const Matrix& b) {
    uint8_t x[64], y[64];
    Matrix_WriteBytes(a, x);
    Matrix_WriteBytes(b, y);
    return std::memcmp(x, y, 64) == 0;
}

// ---- inverse square root ----

TEST(InvSqrt, TableHoldsRoundedTopMantissaBits) {
    const uint8_t* table = Math_GetInvSqrtTable();
    // 1/sqrt(0.5) = 1.41421 -> .41421 * 256 = 106.04; 1/sqrt(1 + 127/128) = 0.70848 -> 106.7 rounds down
    // through the +1024 bias at the 12th bit; argument 1.0 is the special entry.
    EXPECT_EQ(table[0], 106);
    EXPECT_EQ(table[1], 104);
    EXPECT_EQ(table[127], 0);
    EXPECT_EQ(table[128], 255);
    EXPECT_EQ(table[129], 254);
    EXPECT_EQ(table[255], 106);
    // Rebuilding gives the same table.
    std::vector<uint8_t> before(table, table + 256);
    // Rebuilding in place through the same pointer checks that the builder is deterministic and
    // that Math_GetInvSqrtTable points at the storage it fills.
    Math_InitInvSqrtTable();
    EXPECT_EQ(std::vector<uint8_t>(table, table + 256), before);
}

TEST(InvSqrt, RelativeErrorOfTheOrderOf1e5AcrossMantissasAndExponents) {
    double worst = 0.0;
    // Every table index in both exponent parities, across a wide span of magnitudes.
    for (int e = -60; e <= 60; ++e) {
        for (int step = 0; step < 512; ++step) {
            double x = std::ldexp(1.0 + step / 512.0, e);
            // The exact product of 1/sqrt(x) and sqrt(x) is 1, so the distance from 1 is the
            // relative error. For x = 4, a result of 0.5 gives 0.5 * 2 - 1 = 0.
            double rel = std::fabs(Math_InvSqrt(x) * std::sqrt(x) - 1.0);
            if (rel > worst) worst = rel;
        }
    }
    EXPECT_LT(worst, 2e-5);
    EXPECT_NEAR(Math_InvSqrt(4.0), 0.5, 0.5 * 2e-5);
    EXPECT_NEAR(Math_InvSqrt(1.0), 1.0, 2e-5);
    // 1e-300 lies far outside float range, so this checks that the double input path works. The
    // exact answer is 1e150, which the factor 1e-150 scales back to 1.
    EXPECT_NEAR(Math_InvSqrt(1e-300) * 1e-150, 1.0, 2e-5);
}

TEST(Normalize, EdgeCasesAndMagnitudes) {
    // Tolerance 0: a zero vector must come back exactly zero, not NaN.
    ExpectVecNear(Vec3_Normalize(Vector{0, 0, 0}), Vector{0, 0, 0}, 0.0f);
    ExpectVecNear(Vec3_Normalize(Vector{3, 0, 4}), Vector{0.6f, 0, 0.8f}, 1e-4f);
    // Squared lengths that overflow or underflow a float still normalise.
    ExpectVecNear(Vec3_Normalize(Vector{3e30f, 0, -4e30f}), Vector{0.6f, 0, -0.8f}, 1e-4f);
    ExpectVecNear(Vec3_Normalize(Vector{0, 3e-30f, 4e-30f}), Vector{0, 0.6f, 0.8f}, 1e-4f);
    const Vector v = Vec3_Normalize(Vector{1, 2, 3});  // off every axis
    // The loose 5e-5 matches the approximate inverse square root.
    EXPECT_NEAR(Vec3_Dot(v, v), 1.0f, 5e-5f);
}

// ---- constructors ----

TEST(Rotation, ConstructorsGiveOrthonormalPlacements) {
    // Angles up to ±7 exceed one full turn, so argument wrapping is exercised too.
    TestRng rng(11);
    for (int i = 0; i < 200; ++i) {
        float p = rng.Uniform(-7, 7), y = rng.Uniform(-7, 7), r = rng.Uniform(-7, 7);
        // Adds the iteration number to any failure message.
        SCOPED_TRACE(i);
        ExpectOrthonormal(Matrix_RotationX(p), 1e-6f);
        ExpectOrthonormal(Matrix_RotationY(y), 1e-6f);
        ExpectOrthonormal(Matrix_RotationZ(r), 1e-6f);
        ExpectOrthonormal(Matrix_FromTwoAngles(p, y), 1e-6f);
        ExpectOrthonormal(Matrix_FromEuler(p, y, r, 0, 0, 0), 1e-6f);
    }
}

TEST(Rotation, NamedAnglesGiveTheDocumentedRows) {
    const float h = kPi / 2;
    Matrix y = Matrix_RotationY(h);  // turns right to -z, front to +x
    ExpectVecNear(y.right, Vector{0, 0, -1}, 1e-6f);
    ExpectVecNear(y.front, Vector{1, 0, 0}, 1e-6f);
    Matrix x = Matrix_RotationX(h);  // up turns to +z
    ExpectVecNear(x.up, Vector{0, 0, 1}, 1e-6f);
    ExpectVecNear(x.front, Vector{0, -1, 0}, 1e-6f);
    Matrix z = Matrix_RotationZ(h);  // right turns to +y
    ExpectVecNear(z.right, Vector{0, 1, 0}, 1e-6f);
    ExpectVecNear(z.up, Vector{-1, 0, 0}, 1e-6f);
    // Pure rotation constructors are expected to leave the position exactly zero.
    for (const Matrix& m : {x, y, z}) {
        EXPECT_EQ(m.posit.x, 0.0);
        EXPECT_EQ(m.posit.y, 0.0);
        EXPECT_EQ(m.posit.z, 0.0);
    }
}

TEST(Rotation, EulerIsRollWithinPitchWithinYawAndMatchesTwoAnglesWithoutRoll) {
    TestRng rng(5);
    for (int i = 0; i < 100; ++i) {
        float p = rng.Uniform(-3, 3), y = rng.Uniform(-3, 3), r = rng.Uniform(-3, 3);
        Matrix e = Matrix_FromEuler(p, y, r, 1.5, -2.0, 1e6);
        Matrix composed;
        // Matrix_Multiply(out, a, b) applies a first and then b, as the composition test below
        // shows. Roll is therefore applied innermost, then pitch, then yaw. The second call
        // aliases its output with its first input.
        Matrix_Multiply(composed, Matrix_RotationZ(r), Matrix_RotationX(p));
        Matrix_Multiply(composed, composed, Matrix_RotationY(y));
        composed.posit = DVector{1.5, -2.0, 1e6};
        // Position tolerance 0: FromEuler must store the given position unchanged.
        ExpectMatrixNear(e, composed, 2e-6f, 0.0);

        // Equal values (a zero may differ in sign).
        ExpectMatrixNear(Matrix_FromEuler(p, y, 0.0f, 0, 0, 0), Matrix_FromTwoAngles(p, y), 0.0f, 0.0);
    }
}

TEST(Rotation, AxisAngleTurnsTheOppositeWayToTheAxisConstructors) {
    // The quaternion matrix form is the transpose of the row form of the same turn, so a turn
    // of a about an axis matches the axis constructor of -a.
    for (float a : {0.3f, -1.2f, 2.9f}) {
        ExpectMatrixNear(Matrix_FromAxisAngle(a, 1, 0, 0), Matrix_RotationX(-a), 2e-6f, 0.0);
        ExpectMatrixNear(Matrix_FromAxisAngle(a, 0, 1, 0), Matrix_RotationY(-a), 2e-6f, 0.0);
        ExpectMatrixNear(Matrix_FromAxisAngle(a, 0, 0, 1), Matrix_RotationZ(-a), 2e-6f, 0.0);
    }
    // The axis itself is left in place.
    Vector axis = Vec3_Normalize(Vector{1, 2, -2});
    // The position is zero, so TransformPoint returns only the rotated axis, which must equal the
    // axis itself.
    Matrix m = Matrix_FromAxisAngle(0.7f, axis.x, axis.y, axis.z);
    DVector turned = Matrix_TransformPoint(axis, m);
    ExpectVecNear(Vector{float(turned.x), float(turned.y), float(turned.z)}, axis, 1e-6f);
}

TEST(Rotation, FrontUpAndPositionDirection) {
    // Whatever the parameter names say, the first argument becomes the up row and the second the
    // front row. (0,2,0) and (0,0,5) normalise to up (0,1,0) and front (0,0,1), the identity,
    // which also shows the inputs need not be unit length.
    Matrix fu = Matrix_FromFrontUp(Vector{0, 2, 0}, Vector{0, 0, 5});
    ExpectMatrixNear(fu, kIdentityMatrix, 3e-5f, 0.0);
    // A tilted up and a front not perpendicular to it: up is kept, front is made perpendicular.
    Matrix tilted = Matrix_FromFrontUp(Vector{0.2f, 1, 0.1f}, Vector{0.3f, 0.2f, 1});
    ExpectOrthonormal(tilted, 5e-5f);
    ExpectVecNear(tilted.up, Vec3_Normalize(Vector{0.2f, 1, 0.1f}), 1e-6f);

    // Looking straight down, right is expected to stay exactly (1,0,0) and up to become +z. The
    // position is copied exactly.
    Matrix down = Matrix_FromPositionDirection(DVector{1, 2, 3}, Vector{0, -1, 0});
    ExpectVecNear(down.right, Vector{1, 0, 0}, 0.0f);
    ExpectVecNear(down.front, Vector{0, -1, 0}, 1e-5f);
    ExpectVecNear(down.up, Vector{0, 0, 1}, 1e-5f);
    EXPECT_EQ(down.posit.z, 3.0);

    // A direction of length 3 along +z gives the identity, so directions need not be unit.
    Matrix ahead = Matrix_FromPositionDirection(DVector{0, 0, 0}, Vector{0, 0, 3});
    ExpectMatrixNear(ahead, kIdentityMatrix, 3e-5f, 0.0);

    // Random directions, and directions close to straight up or down.
    TestRng rng(3);
    for (int i = 0; i < 200; ++i) {
        Vector d{rng.Uniform(-1, 1), rng.Uniform(-1, 1), rng.Uniform(-1, 1)};
        // Odd iterations make near-vertical directions with x and z of at most 0.1 in size. y is
        // +1 when i % 4 == 1, so i = 1 gives +1 and i = 3 gives -1.
        if (i % 2) d = Vector{d.x * 0.1f, i % 4 == 1 ? 1.0f : -1.0f, d.z * 0.1f};
        // Skips random directions shorter than 0.1, which have no reliable direction.
        // Near-vertical ones always have length at least 1.
        if (Vec3_Dot(d, d) < 0.01f) continue;
        Matrix m = Matrix_FromPositionDirection(DVector{0, 0, 0}, d);
        ExpectOrthonormal(m, 5e-5f);
        ExpectVecNear(m.front, Vec3_Normalize(d), 1e-6f);
    }
}

// The rotation axis of an orthonormal matrix (through its quaternion) and its turn angle.
void AxisOf(const Matrix& m, Vector& axis, float& angle) {
    // q and -q are the same rotation. Forcing w >= 0 puts 2 * atan2(s, w) in [0, pi]: a 0.5 radian
    // turn gives w = cos 0.25 and s = sin 0.25, hence 0.5. Callers must pass a non-identity turn,
    // or s is 0.
    Quaternion q = Matrix_ToQuaternion(m);
    if (q.w < 0) q = Quaternion{-q.x, -q.y, -q.z, -q.w};
    float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    axis = Vector{q.x / s, q.y / s, q.z / s};
    angle = 2.0f * std::atan2(s, q.w);
}

TEST(Rotation, RandomRotationAxisStaysInTheConeAndUsesTwoTableValues) {
    int seed = 1;
    // Fills the shared random table from a local linear congruential generator returning 15-bit
    // values. The static state in the lambda carries across calls, so the table contents are the
    // same on every run.
    Random_FillTableFrom([]() -> int {
        static uint32_t s = 12345;
        s = s * 1103515245u + 12345u;
        return static_cast<int>((s >> 16) & 0x7FFF);
    });
    (void)seed;
    const float spread = 0.3f;
    // Every direction here has unit length, so the dot product below is the cosine of the angle
    // between the axis and the direction.
    const Vector directions[] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {0.6f, 0.0f, -0.8f}, {0.36f, 0.48f, 0.8f}};
    for (const Vector& d : directions) {
        for (int i = 0; i < 40; ++i) {
            uint8_t before = RandomTable_GetIndex();
            Matrix m = Matrix_RandomRotation(0.5f, d.x, d.y, d.z, spread);
            // Each random rotation advances the shared table index by exactly two. The uint8_t
            // cast accepts wraparound, so a start of 254 expects 0.
            EXPECT_EQ(static_cast<uint8_t>(before + 2), RandomTable_GetIndex());
            ExpectOrthonormal(m, 1e-5f);
            Vector axis;
            float angle;
            AxisOf(m, axis, angle);
            EXPECT_NEAR(angle, 0.5f, 1e-4f);
            // The axis (up to sign, as the turn direction is the constructor's) lies within the
            // spread of the direction.
            float c = std::fabs(Vec3_Dot(axis, d));
            // |cos| >= cos(0.3) means the axis lies within 0.3 radians of the direction; 1e-4
            // allows for rounding.
            EXPECT_GE(c, std::cos(spread) - 1e-4f) << d.x << "," << d.y << "," << d.z;
        }
    }
}

// ---- conversions ----

TEST(Quaternion, MatrixRoundTripGivesQOrMinusQ) {
    TestRng rng(21);
    // Fixed cases include the identity and its negative, half-turns about each axis where w is 0,
    // and an even split across all four components.
    std::vector<Quaternion> cases = {
        {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, -1}, {0.5f, 0.5f, 0.5f, 0.5f},
        {0.70710677f, 0, 0, -0.70710677f}, {0, -0.6f, 0.8f, 0},
    };
    for (int i = 0; i < 300; ++i) cases.push_back(RandomUnitQuaternion(rng));
    for (const Quaternion& q : cases) {
        Matrix m = Quaternion_ToMatrix(q);
        ExpectOrthonormal(m, 2e-6f);
        Quaternion r = Matrix_ToQuaternion(m);
        // The matrix cannot tell q from -q, so r is flipped whenever it points away from q before
        // comparing.
        float sign = (r.x * q.x + r.y * q.y + r.z * q.z + r.w * q.w) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(r.x * sign, q.x, 2e-6f);
        EXPECT_NEAR(r.y * sign, q.y, 2e-6f);
        EXPECT_NEAR(r.z * sign, q.z, 2e-6f);
        EXPECT_NEAR(r.w * sign, q.w, 2e-6f);
    }
}

TEST(Quaternion, SlerpEndsMidpointAndBranches) {
    Quaternion q1{0, 0, 0, 1};
    Quaternion q2{0, std::sin(0.5f), 0, std::cos(0.5f)};  // a turn of 1 radian about y
    Quaternion a = Quaternion_Slerp(q1, q2, 0.0f);
    Quaternion b = Quaternion_Slerp(q1, q2, 1.0f);
    EXPECT_NEAR(a.w, 1.0f, 1e-6f);
    EXPECT_NEAR(a.y, 0.0f, 1e-6f);
    EXPECT_NEAR(b.y, q2.y, 1e-6f);
    EXPECT_NEAR(b.w, q2.w, 1e-6f);
    Quaternion mid = Quaternion_Slerp(q1, q2, 0.5f);
    // The midpoint of a 1 radian turn is 0.5 radians, so the half-angle terms are sin 0.25 and cos
    // 0.25.
    EXPECT_NEAR(mid.y, std::sin(0.25f), 1e-6f);
    EXPECT_NEAR(mid.w, std::cos(0.25f), 1e-6f);

    // Equal ends take the linear branch and give the same rotation for every t.
    Quaternion q{0.5f, -0.5f, 0.5f, 0.5f};
    for (float t : {0.0f, 0.25f, 0.9f, 1.0f}) {
        Quaternion r = Quaternion_Slerp(q, q, t);
        EXPECT_NEAR(r.x, q.x, 1e-6f);
        EXPECT_NEAR(r.w, q.w, 1e-6f);
    }

    // A result shorter than 0.9999 is lengthened to 0.9999.
    Quaternion shortQ{0.5f, 0, 0, 0};
    Quaternion s = Quaternion_Slerp(shortQ, shortQ, 0.0f);
    EXPECT_NEAR(s.x, 0.9999f, 1e-6f);
}

// Opposite ends have a dot product of -1 but describe one rotation. The test requires only unit
// length along the way and q itself at t = 0, not a particular path.
TEST(Quaternion, SlerpOfOppositeEndsStaysAUnitRotation) {
    TestRng rng(8);
    for (int i = 0; i < 50; ++i) {
        Quaternion q = RandomUnitQuaternion(rng);
        Quaternion opposite{-q.x, -q.y, -q.z, -q.w};
        for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
            Quaternion r = Quaternion_Slerp(q, opposite, t);
            float len = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
            EXPECT_NEAR(len, 1.0f, 1e-4f) << "t " << t;
        }
        Quaternion start = Quaternion_Slerp(q, opposite, 0.0f);
        EXPECT_NEAR(start.x, q.x, 1e-6f);
        EXPECT_NEAR(start.w, q.w, 1e-6f);
    }
}

// ---- transforms ----

TEST(Transform, MultiplyByIdentityAndAliasing) {
    TestRng rng(2);
    for (int i = 0; i < 20; ++i) {
        Matrix a = RandomPlacement(rng);
        Matrix out;
        // Bitwise, not within a tolerance: the identity must leave every component, position
        // included, exactly unchanged on either side.
        Matrix_Multiply(out, a, kIdentityMatrix);
        EXPECT_TRUE(SameMatrix(out, a));
        Matrix_Multiply(out, kIdentityMatrix, a);
        EXPECT_TRUE(SameMatrix(out, a));

        Matrix b = RandomPlacement(rng);
        Matrix expected;
        Matrix_Multiply(expected, a, b);
        Matrix inPlaceA = a, inPlaceB = b;
        // An output aliasing either input must give the same bits as a separate output, so the
        // inputs have to be fully read before the result is stored.
        Matrix_Multiply(inPlaceA, inPlaceA, b);
        Matrix_Multiply(inPlaceB, a, inPlaceB);
        EXPECT_TRUE(SameMatrix(inPlaceA, expected));
        EXPECT_TRUE(SameMatrix(inPlaceB, expected));
    }
}

TEST(Transform, MultiplyComposesTransformsAndInvertUndoesThem) {
    TestRng rng(9);
    for (int i = 0; i < 100; ++i) {
        Matrix local = RandomPlacement(rng), parent = RandomPlacement(rng), grand = RandomPlacement(rng);
        Vector p{rng.Uniform(-50, 50), rng.Uniform(-50, 50), rng.Uniform(-50, 50)};
        Matrix world;
        Matrix_Multiply(world, local, parent);
        DVector inLocal = Matrix_TransformPoint(p, local);
        // Going through local and then parent must match world = Multiply(local, parent). The
        // tolerance is 0.05 because inLocal is cast to float, and float spacing near 1e5 is 2^-7,
        // about 0.0078.
        DVector viaParent = Matrix_TransformPoint(Vector{float(inLocal.x), float(inLocal.y), float(inLocal.z)}, parent);
        DVector direct = Matrix_TransformPoint(p, world);
        EXPECT_NEAR(direct.x, viaParent.x, 0.05);
        EXPECT_NEAR(direct.y, viaParent.y, 0.05);
        EXPECT_NEAR(direct.z, viaParent.z, 0.05);

        // Associativity within rounding.
        Matrix ab_c, a_bc, bc;
        Matrix_Multiply(ab_c, world, grand);
        Matrix_Multiply(bc, parent, grand);
        Matrix_Multiply(a_bc, local, bc);
        // Looser position tolerance, 0.1, for chains of three placements whose positions each
        // reach 1e5.
        ExpectMatrixNear(ab_c, a_bc, 1e-5f, 0.1);

        // Inverse on both sides gives the identity.
        Matrix inv, id1, id2;
        Matrix_Invert(inv, world);
        Matrix_Multiply(id1, world, inv);
        Matrix_Multiply(id2, inv, world);
        ExpectMatrixNear(id1, kIdentityMatrix, 1e-5f, 0.1);
        ExpectMatrixNear(id2, kIdentityMatrix, 1e-5f, 0.1);
        Matrix twice;
        Matrix_Invert(twice, inv);
        ExpectMatrixNear(twice, world, 1e-6f, 0.05);
        Matrix self = world;
        // Inverting in place must give exactly the same bits as inverting into a separate matrix.
        Matrix_Invert(self, self);
        EXPECT_TRUE(SameMatrix(self, inv));
    }
}

TEST(Transform, PositionKeepsDoublePrecision) {
    Matrix m = kIdentityMatrix;
    m.posit = DVector{16777216.0, 0.0, -33554432.0};  // 2^24 and 2^25: beyond float's unit steps
    DVector p = Matrix_TransformPoint(Vector{0.25f, 0.5f, 0.75f}, m);
    // Exact equality: 2^24 + 0.25 is representable in double, but float would round it to 2^24.
    // Likewise -2^25 + 0.75 gives -33554431.25.
    EXPECT_EQ(p.x, 16777216.25);
    EXPECT_EQ(p.z, -33554431.25);
    Matrix child = kIdentityMatrix;
    child.posit = DVector{0.125, 0, 0};
    Matrix out;
    Matrix_Multiply(out, child, m);
    // The child position 0.125 is carried into m's double position with no float rounding.
    EXPECT_EQ(out.posit.x, 16777216.125);
}

TEST(Transform, TransformPointsMatchesSinglePointsAndReturnsTheEnd) {
    TestRng rng(4);
    Matrix m = RandomPlacement(rng);
    m.posit = DVector{10, 20, 30};
    std::vector<Vector> in(7);
    for (Vector& v : in) v = Vector{rng.Uniform(-5, 5), rng.Uniform(-5, 5), rng.Uniform(-5, 5)};
    std::vector<Vector> out(7);
    // The return value points just past the last input, in.data() + 7, not into the output.
    EXPECT_EQ(Matrix_TransformPoints(out.data(), in.data(), 7, m), in.data() + 7);
    for (int i = 0; i < 7; ++i) {
        DVector d = Matrix_TransformPoint(in[i], m);
        // Exact equality: the batch path must round the same double result to float that the
        // single-point path gives.
        EXPECT_EQ(out[i].x, float(d.x));
        EXPECT_EQ(out[i].y, float(d.y));
        EXPECT_EQ(out[i].z, float(d.z));
    }
    std::vector<Vector> same = in;
    Matrix_TransformPoints(same.data(), same.data(), 7, m);  // in place
    for (int i = 0; i < 7; ++i) EXPECT_EQ(same[i].x, out[i].x);
    // A count of zero returns the input pointer unchanged.
    EXPECT_EQ(Matrix_TransformPoints(out.data(), in.data(), 0, m), in.data());
}

TEST(Transform, UnrotateUndoesTheRotation) {
    TestRng rng(6);
    for (int i = 0; i < 50; ++i) {
        Matrix m = RandomPlacement(rng);
        Vector local{rng.Uniform(-3, 3), rng.Uniform(-3, 3), rng.Uniform(-3, 3)};
        // Builds a world vector as local.x * right + local.y * up + local.z * front. Both Unrotate
        // overloads must recover local.
        Vector world{local.x * m.right.x + local.y * m.up.x + local.z * m.front.x,
                     local.x * m.right.y + local.y * m.up.y + local.z * m.front.y,
                     local.x * m.right.z + local.y * m.up.z + local.z * m.front.z};
        ExpectVecNear(Vec3_Unrotate(world, m), local, 1e-5f);
        Vector out;
        Vec3_Unrotate(out, world, m);
        ExpectVecNear(out, local, 1e-5f);
    }
}

TEST(Planes, FromPointsAndTransformKeepPointsOnThePlane) {
    Plane ground = Plane_FromPoints(Vector{0, 2, 0}, Vector{1, 2, 0}, Vector{0, 2, 1});
    // (b - a) x (c - a) = x-axis x z-axis = -y.
    ExpectVecNear(ground.normal, Vector{0, -1, 0}, 1e-5f);
    // Planes satisfy normal . v + d = 0: for y = 2 with normal -y, -2 + 2 = 0.
    EXPECT_NEAR(ground.d, 2.0f, 1e-4f);
    // Same winding as Plane_FromPoints: (0,0,1) x (1,0,0) = (0,1,0).
    ExpectVecNear(Vec3_TriangleNormal(Vector{0, 0, 0}, Vector{0, 0, 1}, Vector{1, 0, 0}), Vector{0, 1, 0}, 1e-5f);

    TestRng rng(12);
    for (int i = 0; i < 50; ++i) {
        Vector a{rng.Uniform(-9, 9), rng.Uniform(-9, 9), rng.Uniform(-9, 9)};
        Vector b{rng.Uniform(-9, 9), rng.Uniform(-9, 9), rng.Uniform(-9, 9)};
        Vector c{rng.Uniform(-9, 9), rng.Uniform(-9, 9), rng.Uniform(-9, 9)};
        Plane p = Plane_FromPoints(a, b, c);
        // A non-degenerate triangle yields a unit normal, so a squared length below 0.5 marks
        // collinear or coincident points.
        if (Vec3_Dot(p.normal, p.normal) < 0.5f) continue;  // degenerate triangle
        for (const Vector& v : {a, b, c}) EXPECT_NEAR(Vec3_Dot(p.normal, v) + p.d, 0.0f, 1e-3f);

        Matrix m = RandomPlacement(rng);
        // The position is reset to at most ±100, so plane offsets stay within the 5e-3 check
        // below.
        m.posit = DVector{rng.Uniform(-100, 100), rng.Uniform(-100, 100), rng.Uniform(-100, 100)};
        Plane moved, movedB;
        Plane_Transform(moved, p, m);
        Plane_TransformB(movedB, p, m);
        // Both transform routines must give bitwise-equal offsets; only d is compared here.
        EXPECT_EQ(moved.d, movedB.d);
        for (const Vector& v : {a, b, c}) {
            DVector w = Matrix_TransformPoint(v, m);
            double side = moved.normal.x * w.x + moved.normal.y * w.y + moved.normal.z * w.z + moved.d;
            EXPECT_NEAR(side, 0.0, 5e-3);
        }
        Plane inPlace = p;
        // An output aliasing the input plane gives the same offset.
        Plane_Transform(inPlace, inPlace, m);
        EXPECT_EQ(inPlace.d, moved.d);
    }
}

TEST(Planes, ShadowProjectionDropsPointsAlongTheDirection) {
    // Normal +y with d = -1 gives y - 1 = 0, the plane y = 1.
    Plane ground{{0, 1, 0}, -1.0f};  // y = 1
    Matrix sentinel = Matrix_RotationY(0.4f);
    Matrix out = sentinel;
    // A direction almost parallel to the plane (normal part 0.05) is refused with 0, and the
    // output matrix is left untouched, as the sentinel shows.
    EXPECT_EQ(Matrix_ShadowProjection(out, ground, Vector{1, 0.05f, 0}), 0);
    EXPECT_TRUE(SameMatrix(out, sentinel));
    // A direction whose part along the normal is -1 is refused too, while (0.3, 1, -0.2) with part
    // 1 is accepted.
    EXPECT_EQ(Matrix_ShadowProjection(out, ground, Vector{1, -1, 0}), 0);

    Vector v{0.3f, 1.0f, -0.2f};
    ASSERT_EQ(Matrix_ShadowProjection(out, ground, v), 1);
    TestRng rng(14);
    for (int i = 0; i < 30; ++i) {
        Vector p{rng.Uniform(-20, 20), rng.Uniform(-20, 20), rng.Uniform(-20, 20)};
        DVector s = Matrix_TransformPoint(p, out);
        EXPECT_NEAR(s.y, 1.0, 1e-4);
        // The move from p to its shadow runs along v.
        Vector move{float(s.x - p.x), float(s.y - p.y), float(s.z - p.z)};
        Vector cross = Vec3_Cross(move, v);
        // A zero cross product means the move from a point to its shadow is parallel to v.
        EXPECT_NEAR(Vec3_Dot(cross, cross), 0.0f, 1e-4f);
    }
}

TEST(Vectors, SplitAlongSeparatesTheParts) {
    Vector along, rest;
    // The direction need not be unit: (3,4,5) . (0,2,0) = 8 and |d|^2 = 4, so along = 2 * (0,2,0)
    // = (0,4,0) and rest = (3,0,5).
    Vec3_SplitAlong(Vector{3, 4, 5}, Vector{0, 2, 0}, along, rest);
    ExpectVecNear(along, Vector{0, 4, 0}, 1e-6f);
    ExpectVecNear(rest, Vector{3, 0, 5}, 1e-6f);
    // A zero direction has nothing along it (no division by zero).
    Vec3_SplitAlong(Vector{3, 4, 5}, Vector{0, 0, 0}, along, rest);
    ExpectVecNear(along, Vector{0, 0, 0}, 0.0f);
    ExpectVecNear(rest, Vector{3, 4, 5}, 0.0f);
    // Outputs may alias the input.
    Vector p{1, 1, 0};
    // The rest output aliases the input: (1,1,0) gives along (1,0,0) and rest (0,1,0), so along
    // must be computed before p is overwritten.
    Vec3_SplitAlong(p, Vector{1, 0, 0}, along, p);
    ExpectVecNear(p, Vector{0, 1, 0}, 1e-6f);
}

// ---- scalars ----

TEST(Scalars, AngleHelpers) {
    EXPECT_NEAR(Math_Atan2(0.0f, 1.0f), kPi / 2, 1e-6f);  // atan2(y = 1, x = 0)
    // With x = -1 and y = 0 the angle is pi, which confirms the x-first argument order.
    EXPECT_NEAR(Math_Atan2(-1.0f, 0.0f), kPi, 1e-6f);
    EXPECT_NEAR(Math_Acos(0.0f), kPi / 2, 1e-6f);
    EXPECT_NEAR(Math_Acos(0.5f), std::acos(0.5f), 1e-6f);
    EXPECT_NEAR(Math_Acos(-1.0f), kPi, 1e-6f);
    // A dot product of unit vectors that rounds past 1 gives 0 or pi, not NaN.
    EXPECT_EQ(Math_Acos(1.0000001f), 0.0f);
    EXPECT_NEAR(Math_Acos(-1.0000001f), kPi, 1e-6f);
    float s, c;
    Math_SinCos(kPi / 6, s, c);
    EXPECT_NEAR(s, 0.5f, 1e-6f);
    EXPECT_NEAR(c, std::sqrt(3.0f) / 2, 1e-6f);
}

TEST(Scalars, RoundingModeSwitchAndRestore) {
    // Marked volatile so the compiler cannot fold nearbyint at compile time; nearbyint must use
    // the rounding mode set at run time.
    volatile double half = 2.5, negHalf = -2.5, more = 2.6;
    uint16_t previous = Fpu_SetRoundingMode(kFpuRoundDown);
    // The test assumes round-to-nearest is in force when it starts; only the rounding bits are
    // compared.
    EXPECT_EQ(previous & kFpuRoundMask, kFpuRoundNearest);
    EXPECT_EQ(std::nearbyint(half), 2.0);
    // Rounding down sends -2.5 to -3 and 2.6 to 2.
    EXPECT_EQ(std::nearbyint(negHalf), -3.0);
    EXPECT_EQ(std::nearbyint(more), 2.0);
    uint16_t down = Fpu_SetRoundingMode(kFpuRoundUp | 0x0300);  // other bits ignored
    EXPECT_EQ(down, 0x077F);
    EXPECT_EQ(std::nearbyint(half), 3.0);
    // Restores the saved word so later tests run under round-to-nearest again; the returned word
    // must show round-up was in force.
    uint16_t up = Fpu_SetRoundingMode(previous);
    EXPECT_EQ(up & kFpuRoundMask, kFpuRoundUp);
    EXPECT_EQ(std::nearbyint(half), 2.0);  // to nearest, halves to even
    EXPECT_EQ(std::nearbyint(more), 3.0);
}

// ---- save form ----

TEST(SaveForm, SixtyFourBytesInFieldOrderLittleEndian) {
    // The save form is three float rows (36 bytes), a 4-byte gap at byte 36 and three doubles at
    // bytes 40, 48 and 56, 64 bytes in all.
    Matrix m = kIdentityMatrix;
    m.right = {1.5f, -2.0f, 0.25f};
    m.up = {3.0f, 4.0f, 5.0f};
    m.front = {6.0f, 7.0f, -0.0f};
    m.gap = 0xA1B2C3D4u;
    m.posit = {1.0, -2.0, 1e100};
    uint8_t bytes[kMatrixSaveSize];
    // Pre-filled so that stale bytes cannot match by chance.
    std::memset(bytes, 0xEE, sizeof bytes);
    Matrix_WriteBytes(m, bytes);
    const uint8_t rightX[4] = {0x00, 0x00, 0xC0, 0x3F};  // 1.5f
    EXPECT_EQ(std::memcmp(bytes + 0, rightX, 4), 0);
    const uint8_t rightY[4] = {0x00, 0x00, 0x00, 0xC0};  // -2.0f
    EXPECT_EQ(std::memcmp(bytes + 4, rightY, 4), 0);
    const uint8_t upX[4] = {0x00, 0x00, 0x40, 0x40};  // 3.0f at byte 12
    EXPECT_EQ(std::memcmp(bytes + 12, upX, 4), 0);
    const uint8_t frontX[4] = {0x00, 0x00, 0xC0, 0x40};  // 6.0f at byte 24
    EXPECT_EQ(std::memcmp(bytes + 24, frontX, 4), 0);
    const uint8_t frontZ[4] = {0x00, 0x00, 0x00, 0x80};  // -0.0f at byte 32
    EXPECT_EQ(std::memcmp(bytes + 32, frontZ, 4), 0);
    const uint8_t gap[4] = {0xD4, 0xC3, 0xB2, 0xA1};
    EXPECT_EQ(std::memcmp(bytes + 36, gap, 4), 0);
    const uint8_t positX[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};  // 1.0 at byte 40
    EXPECT_EQ(std::memcmp(bytes + 40, positX, 8), 0);
    const uint8_t positY[8] = {0, 0, 0, 0, 0, 0, 0x00, 0xC0};  // -2.0 at byte 48
    EXPECT_EQ(std::memcmp(bytes + 48, positY, 8), 0);

    Matrix back;
    // Reading and writing again must reproduce all 64 bytes. The gap, a value beyond float range
    // and the sign of -0 survive the round trip.
    Matrix_ReadBytes(bytes, back);
    uint8_t again[kMatrixSaveSize];
    Matrix_WriteBytes(back, again);
    EXPECT_EQ(std::memcmp(bytes, again, sizeof bytes), 0);
    EXPECT_EQ(back.gap, 0xA1B2C3D4u);
    EXPECT_EQ(back.posit.z, 1e100);
    EXPECT_TRUE(std::signbit(back.front.z));

    // A fresh matrix saves a zero gap.
    Matrix fresh = Matrix_RotationY(1.0f);
    Matrix_WriteBytes(fresh, bytes);
    // ORs bytes 36 to 39 together: the result is 0 only if the whole gap is zero.
    EXPECT_EQ(bytes[36] | bytes[37] | bytes[38] | bytes[39], 0);
}

}  // namespace
