/*
 * Checks the 4x4 float matrix code against numpy and against small rotation, scaling and
 * translation builders defined here. Products, inverses and the matrix factories are compared by
 * sending the same floats to a Python script and reading its printed numbers back in a fixed
 * order. The remaining tests use hand-made matrices for singular input, overlapping arguments,
 * scale extraction and Euler angles. The local builders are separate from the Matrix4 factories,
 * so the Euler tests can build a matrix, extract its angles and rebuild the rotation without
 * relying on those factories.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/math/Matrix4.h"
#include "tests/engine/math/MathTestUtil.h"
#include "tests/support/Python.h"

namespace {

using engine::Matrix4;

constexpr float kPi = std::numbers::pi_v<float>;

// Rotations built as the actors build them: sine and cosine in double, rounded to float.
Matrix4 rotationX(float a) {
    const auto c = static_cast<float>(std::cos(static_cast<double>(a)));
    const auto s = static_cast<float>(std::sin(static_cast<double>(a)));
    return {{1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1}};
}
// The signs are mirrored against the x and z rotations: +s stands in row 0, column 2. A quarter
// turn about y therefore puts 1 in m[2], or the z scale once scaling is applied, which is the case
// the quarter-turn test below is built around.
Matrix4 rotationY(float a) {
    const auto c = static_cast<float>(std::cos(static_cast<double>(a)));
    const auto s = static_cast<float>(std::sin(static_cast<double>(a)));
    return {{c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1}};
}
Matrix4 rotationZ(float a) {
    const auto c = static_cast<float>(std::cos(static_cast<double>(a)));
    const auto s = static_cast<float>(std::sin(static_cast<double>(a)));
    return {{c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}
Matrix4 scaling(float x, float y, float z) {
    return {{x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}};
}
// Matrices are stored row by row and act on column vectors, so the offset sits in m[3], m[7] and
// m[11].
Matrix4 translation(float x, float y, float z) {
    return {{1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1}};
}

// Read from the right: a point is scaled, turned about z, y and x, then moved. Scaling multiplies
// whole columns of the rotation, so the length of column 0, 1 or 2 is the x, y or z scale for
// positive scales.
Matrix4 actorMatrix(const Vector3<float>& angles, const Vector3<float>& scale, const Vector3<float>& at) {
    return translation(at.x, at.y, at.z) * rotationX(angles.x) * rotationY(angles.y) * rotationZ(angles.z) *
           scaling(scale.x, scale.y, scale.z);
}

// Looks at the upper left 3x3 part only. A NaN difference would be dropped, because std::max keeps
// its first argument when the comparison is false, so callers must check for finite angles first.
double maxRotationDifference(const Matrix4& a, const Matrix4& b) {
    double worst = 0.0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            worst = std::max(worst, std::fabs(static_cast<double>(a(r, c)) - b(r, c)));
        }
    }
    return worst;
}

// Products are checked bit for bit against the same left-to-right float32 sums done by numpy's
// scalars, and both products and inverses against float64 linear algebra on the same inputs.
TEST(Matrix4, MatchesNumpyOnRandomMatrices) {
    constexpr int kCount = 200;
    kr::test::FloatSource source(20240611);
    std::vector<float> as;
    std::vector<float> bs;
    std::vector<Matrix4> products;
    std::vector<Matrix4> inverses;
    for (int n = 0; n < kCount; ++n) {
        Matrix4 a;
        Matrix4 b;
        for (int k = 0; k < 16; ++k) {
            a.m[k] = source.next(-2.0F, 2.0F);
            b.m[k] = source.next(-2.0F, 2.0F);
        }
        // Both lists grow by 16 floats per pair, in step, which lets the script's reshape(-1, 4,
        // 4) restore matrix n at index n.
        as.insert(as.end(), a.m, a.m + 16);
        bs.insert(bs.end(), b.m, b.m + 16);
        products.push_back(a * b);
        Matrix4 inverse = a;
        // A failed invert leaves the matrix as it was, so going on would compare the input itself
        // with numpy's inverse.
        ASSERT_TRUE(inverse.invert());
        inverses.push_back(inverse);
    }

    // For each pair the script prints 65 numbers: 16 emulated float32 products, 16 float64
    // products, 16 products of absolute values, 16 inverse elements and the condition number. The
    // f() around each multiplication and addition rounds after that single step. repr() prints
    // enough digits for a double to be read back unchanged.
    const std::string script =
        "import numpy as np\n"
        "A = np.array(" +
        kr::test::pythonList(as) +
        ", dtype=np.float64).reshape(-1, 4, 4)\n"
        "B = np.array(" +
        kr::test::pythonList(bs) +
        ", dtype=np.float64).reshape(-1, 4, 4)\n"
        "f = np.float32\n"
        "for a, b in zip(A, B):\n"
        "    a32 = a.astype(np.float32); b32 = b.astype(np.float32)\n"
        "    for i in range(4):\n"
        "        for j in range(4):\n"
        "            s = f(a32[i,0]*b32[0,j])\n"
        "            for k in range(1, 4):\n"
        "                s = f(s + f(a32[i,k]*b32[k,j]))\n"
        "            print(repr(float(s)))\n"
        "    print(' '.join(repr(float(x)) for x in (a @ b).ravel()))\n"
        "    print(' '.join(repr(float(x)) for x in (np.abs(a) @ np.abs(b)).ravel()))\n"
        "    print(' '.join(repr(float(x)) for x in np.linalg.inv(a).ravel()))\n"
        "    print(repr(float(np.linalg.cond(a))))\n";
    const std::vector<double> ref = kr::test::parseNumbers(kr::test::runPython(script));
    // 200 pairs of 65 numbers make 13000. The loop below walks raw pointers through ref, so a
    // short reply has to stop the test here.
    ASSERT_EQ(ref.size(), static_cast<std::size_t>(kCount) * (16 * 4 + 1));

    // Half the gap between 1 and the next larger float: the largest relative error of one rounding
    // to nearest.
    constexpr double kUnit = 0x1p-24;
    std::size_t at = 0;
    for (int n = 0; n < kCount; ++n) {
        SCOPED_TRACE(n);
        // The four pointers mirror the print order of the script, 16 values apart. The condition
        // number follows the inverse directly, hence inverse[16].
        const double* emulated = &ref[at];
        const double* exact = emulated + 16;
        const double* magnitude = exact + 16;
        const double* inverse = magnitude + 16;
        const double cond = inverse[16];
        at += 16 * 4 + 1;
        // The tolerance uses the largest element of the inverse, since small elements can inherit
        // absolute errors made on the large ones.
        double inverseNorm = 0.0;
        for (int k = 0; k < 16; ++k) {
            inverseNorm = std::max(inverseNorm, std::fabs(inverse[k]));
        }
        for (int k = 0; k < 16; ++k) {
            // Exact equality ties multiply to this order of sums with a rounding after each step;
            // fusing or reordering them could change the last bit.
            EXPECT_EQ(products[n].m[k], static_cast<float>(emulated[k])) << "element " << k;
            // Rounding bound of a four-term dot product, plus the final rounding.
            EXPECT_NEAR(products[n].m[k], exact[k], 5.0 * kUnit * magnitude[k]) << "element " << k;
            // The error of an inverse grows with the condition number. With cond 100 and a largest
            // element of 3, the allowed gap is 16 * 2^-24 * 300, about 2.9e-4.
            EXPECT_NEAR(inverses[n].m[k], inverse[k], 16.0 * kUnit * cond * inverseNorm) << "element " << k;
        }
    }
}

// The affine factories against numpy: each rotation is the identity with one plane turned by the
// float32 rounding of the double sine and cosine of the angle.
TEST(Matrix4, FactoriesMatchNumpy) {
    // At the multiples of a quarter turn the float angle is slightly off, so the sine or cosine
    // that ought to vanish is a tiny non-zero number, which must match as well. The 10 lies beyond
    // a full turn.
    const std::vector<float> angles = {0.0F, 0.5F, -1.25F, kPi / 2.0F, kPi, 3.0F * kPi / 2.0F, 10.0F};
    // turn(i, j, a) writes -s at [i, j] and s at [j, i]; passing (2, 0) for y gives the mirrored
    // signs of that rotation. Each angle yields five matrices of 16 numbers, 560 in all.
    const std::string script =
        "import numpy as np\n"
        "def turn(i, j, a):\n"
        "    m = np.eye(4, dtype=np.float32)\n"
        "    c, s = np.float32(np.cos(np.float64(a))), np.float32(np.sin(np.float64(a)))\n"
        "    m[i, i], m[i, j], m[j, i], m[j, j] = c, -s, s, c\n"
        "    return m\n"
        "def show(m):\n"
        "    print(' '.join(repr(float(x)) for x in m.ravel()))\n"
        "for a in np.array(" +
        kr::test::pythonList(angles) +
        ", dtype=np.float32):\n"
        "    show(turn(1, 2, a)); show(turn(2, 0, a)); show(turn(0, 1, a))\n"
        "    t = np.eye(4, dtype=np.float32); t[:3, 3] = (a, -a, 2 * a); show(t)\n"
        "    show(np.diag(np.array((a, -a, 2 * a, 1), dtype=np.float32)))\n";
    const std::vector<double> ref = kr::test::parseNumbers(kr::test::runPython(script));
    ASSERT_EQ(ref.size(), angles.size() * 5 * 16);
    std::size_t at = 0;
    for (const float a : angles) {
        SCOPED_TRACE(a);
        // The order must stay that of the show() calls in the script, as the results are matched
        // by position alone.
        const Matrix4 built[] = {Matrix4::rotationX(a), Matrix4::rotationY(a), Matrix4::rotationZ(a),
                                 Matrix4::translation(a, -a, 2 * a), Matrix4::scaling(a, -a, 2 * a)};
        for (const Matrix4& m : built) {
            for (int k = 0; k < 16; ++k) {
                // Equality lets 0 and -0 match, which the angle 0 needs because its -s is -0.
                EXPECT_EQ(m.m[k], static_cast<float>(ref[at + k]))
                    << "matrix " << (at / 16) % 5 << " element " << k;
            }
            at += 16;
        }
    }
}

TEST(Matrix4, InvertOfSingularMatrixReportsAndLeavesItUnchanged) {
    // The fourth matrix is invertible on paper, but 1e-20 * 1e-20 is about 1e-40 and its
    // reciprocal, 1e40, is beyond the float maximum of about 3.4e38. It has to be reported like a
    // zero determinant.
    const std::vector<Matrix4> singular = {
        {{1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 5, 2, 7, 1, 0, 3}},            // two equal rows
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},            // zero
        {{2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},            // a zero scale
        {{1e-20F, 0, 0, 0, 0, 1e-20F, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},  // 1/det overflows
        {{NAN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (std::size_t n = 0; n < singular.size(); ++n) {
        SCOPED_TRACE(n);
        dbg::PrintCapture capture;
        Matrix4 m = singular[n];
        EXPECT_FALSE(m.invert());
        // Compared as bytes because the NaN in the last matrix is unequal even to itself.
        EXPECT_EQ(std::memcmp(m.m, singular[n].m, sizeof m.m), 0);
        // Read before the static invert is called below, so the list holds the report of the
        // member call alone.
        EXPECT_EQ(capture.messages(),
                  std::vector<std::string>{"Error: Trying to inverse matrix with determinant 0\n"});

        // The output starts with recognisable contents, so a partial write by the failing call
        // would show.
        Matrix4 out = translation(1, 2, 3);
        EXPECT_FALSE(Matrix4::invert(out.m, singular[n].m));
        EXPECT_EQ(out, translation(1, 2, 3));
    }
}

TEST(Matrix4, InvertKnownMatrices) {
    // Getting the identity back also shows that a default-constructed Matrix4 is the identity.
    Matrix4 identity;
    ASSERT_TRUE(identity.invert());
    EXPECT_EQ(identity, Matrix4::identity());

    // Alive across the inversion below, to show that a successful one prints nothing.
    dbg::PrintCapture capture;
    const Matrix4 affine = actorMatrix({0.3F, -0.7F, 1.1F}, {2.0F, 0.5F, 4.0F}, {5.0F, -6.0F, 7.0F});
    Matrix4 inverse;
    ASSERT_TRUE(Matrix4::invert(inverse.m, affine.m));
    const Matrix4 product = inverse * affine;
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(product.m[k], Matrix4::identity().m[k], 1e-5F) << k;
    }
    EXPECT_TRUE(capture.messages().empty());
}

TEST(Matrix4, MultiplyAndTransformMayWriteOverTheirInputs) {
    const Matrix4 a = actorMatrix({0.1F, 0.2F, 0.3F}, {1.0F, 2.0F, 3.0F}, {4.0F, 5.0F, 6.0F});
    const Matrix4 b = actorMatrix({-0.4F, 0.5F, -0.6F}, {0.5F, 1.5F, 2.5F}, {-1.0F, 0.0F, 1.0F});
    // Computed into a separate matrix first, as the reference for both overlapping calls.
    const Matrix4 expected = a * b;

    Matrix4 intoA = a;
    // Output and left operand are the same array. Writing element 0 straight into it would spoil
    // element 1, which still needs the old value.
    Matrix4::multiply(intoA.m, intoA.m, b.m);
    EXPECT_EQ(intoA, expected);
    Matrix4 intoB = b;
    Matrix4::multiply(intoB.m, a.m, intoB.m);
    EXPECT_EQ(intoB, expected);

    float v[4] = {1.0F, -2.0F, 3.0F, 1.0F};
    float out[4];
    // This call has to come first, since the next one overwrites v.
    Matrix4::transform(out, a.m, v);
    Matrix4::transform(v, a.m, v);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i], out[i]);
    }
    const Vector3<float> p = Matrix4::transformPoint(a.m, {1.0F, -2.0F, 3.0F});
    // An affine matrix keeps w at 1, so the point needs no division and equals the first three
    // components above.
    EXPECT_EQ(p, Vector3<float>(out[0], out[1], out[2]));
}

TEST(Matrix4, MatrixScaleIsTheColumnLengths) {
    // The translation of 9 per axis would show up in the result if the fourth column or row
    // entered the lengths.
    const Matrix4 m = actorMatrix({0.4F, -0.2F, 2.0F}, {2.0F, 3.0F, 0.25F}, {9.0F, 9.0F, 9.0F});
    const Vector3<float> scale = engine::matrixScale(m);
    EXPECT_NEAR(scale.x, 2.0F, 1e-6F);
    EXPECT_NEAR(scale.y, 3.0F, 1e-6F);
    EXPECT_NEAR(scale.z, 0.25F, 1e-6F);
}

TEST(Matrix4, EulerAnglesFromScaledMatrix) {
    const Vector3<float> angles = engine::eulerAnglesFromMatrix(
        actorMatrix({0.3F, 0.2F, -0.4F}, {2.0F, 2.0F, 2.0F}, {0.0F, 0.0F, 0.0F}));
    EXPECT_NEAR(angles.x, 0.3F, 1e-6F);
    EXPECT_NEAR(angles.y, 0.2F, 1e-6F);
    EXPECT_NEAR(angles.z, -0.4F, 1e-6F);

    // A column of length 0 has no direction to take an angle from; the expected answer is all
    // zeros, not NaN.
    EXPECT_EQ(engine::eulerAnglesFromMatrix(scaling(1.0F, 0.0F, 1.0F)), Vector3<float>());
}

// Random rotations and scales, including quarter turns about y under scale, come back as angles that
// rebuild the same rotation.
TEST(Matrix4, EulerAnglesRoundTrip) {
    kr::test::FloatSource source(7);
    for (int n = 0; n < 400; ++n) {
        SCOPED_TRACE(n);
        // y stays inside ±pi/2, about 1.5708, where one set of angles belongs to one rotation.
        Vector3<float> angles{source.next(-3.0F, 3.0F), source.next(-1.5F, 1.5F), source.next(-3.0F, 3.0F)};
        if (n % 4 == 0) {
            // Cases 0, 8, 16 and so on turn by +90 degrees about y, cases 4, 12, 20 by -90.
            angles.y = (n % 8 == 0) ? kPi * 0.5F : -kPi * 0.5F;
        }
        // Kept positive, because a column length cannot show a negative scale.
        const Vector3<float> scale{source.next(0.1F, 10.0F), source.next(0.1F, 10.0F),
                                   source.next(0.1F, 10.0F)};
        const Matrix4 m = actorMatrix(angles, scale, {source.next(-9.0F, 9.0F), 0.0F, 1.0F});
        const Vector3<float> got = engine::eulerAnglesFromMatrix(m);
        ASSERT_TRUE(std::isfinite(got.x) && std::isfinite(got.y) && std::isfinite(got.z))
            << got.x << " " << got.y << " " << got.z;
        // At a quarter turn different x and z give the same matrix, so the rotations are compared
        // instead of the angles.
        const Matrix4 rebuilt = rotationX(got.x) * rotationY(got.y) * rotationZ(got.z);
        const Matrix4 expected = rotationX(angles.x) * rotationY(angles.y) * rotationZ(angles.z);
        EXPECT_LT(maxRotationDifference(rebuilt, expected), 2e-4);
        // Away from the quarter turn cos y is above about 0.17 and the angles themselves can be
        // compared. Closer in, x and z can trade against each other under rounding.
        if (std::fabs(angles.y) < 1.4F) {
            EXPECT_NEAR(got.x, angles.x, 1e-4F);
            EXPECT_NEAR(got.y, angles.y, 1e-4F);
            EXPECT_NEAR(got.z, angles.z, 1e-4F);
        }
    }
}

// Exact quarter turns about y under a scale: M[2] equals the column length rather than 1, and cos y
// is 0, so the angles must come from the rest of the matrix (x folded into z).
TEST(Matrix4, EulerAnglesAtScaledQuarterTurns) {
    const float c = std::cos(0.3F);
    const float s = std::sin(0.3F);
    struct Case {
        Matrix4 m;
        Vector3<float> angles;
    };
    // In the third matrix, row 1 starts with 2s and 2c. Their common factor 2 cancels in the arc
    // tangent, which gives z = 0.3 with x held at 0. In the fourth the same places hold -4s and
    // 4c, giving -0.3.
    const std::vector<Case> cases = {
        {{{0, 0, 3, 0, 0, 3, 0, 0, -3, 0, 0, 0, 0, 0, 0, 1}}, {0.0F, kPi * 0.5F, 0.0F}},
        {{{0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1}}, {0.0F, -kPi * 0.5F, 0.0F}},
        // Rx(0.3) Ry(pi/2) scaled by 2 and 5: only x + z = 0.3 is determined.
        {{{0, 0, 5, 0, 2 * s, 2 * c, 0, 0, -2 * c, 2 * s, 0, 0, 0, 0, 0, 1}}, {0.0F, kPi * 0.5F, 0.3F}},
        // Rx(0.3) Ry(-pi/2): only z - x = -0.3 is determined.
        {{{0, 0, -4, 0, -4 * s, 4 * c, 0, 0, 4 * c, 4 * s, 0, 0, 0, 0, 0, 1}}, {0.0F, -kPi * 0.5F, -0.3F}},
        // Column 2 = (5, 1e-4, 0): its length rounds to exactly 5.
        {{{0, 0, 5, 0, 0, 1, 1e-4F, 0, -1, 0, 0, 0, 0, 0, 0, 1}}, {0.0F, kPi * 0.5F, 0.0F}},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        const Vector3<float> got = engine::eulerAnglesFromMatrix(cases[n].m);
        // x and y must come out as exact constants, while z passes through the arc tangent and
        // gets a tolerance.
        EXPECT_EQ(got.x, cases[n].angles.x);
        EXPECT_EQ(got.y, cases[n].angles.y);
        EXPECT_NEAR(got.z, cases[n].angles.z, 1e-6F);
    }
}

}  // namespace
