/*
 * Checks Matrix3 and the rotation helpers around it. Storage order is settled first, since the
 * later literals rely on it. Quaternions are then converted to matrices and their products
 * compared, and Euler angles are recovered from matrices built for known turns.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/math/Matrix3.h"

namespace {

using engine::Matrix3;

TEST(Matrix3, ColumnByColumnStorage) {
    // The values fill columns, so (0, 1) is the fourth entry, 4, and multiplying by the x unit
    // vector returns the first column. The final 10 matters: with 9 the determinant would be 0 and
    // no inverse would exist.
    Matrix3 m = Matrix3{{1, 2, 3, 4, 5, 6, 7, 8, 10}};
    EXPECT_EQ(m(0, 1), 4.0F);
    EXPECT_EQ(m(2, 0), 3.0F);
    EXPECT_EQ(m * Vector3<float>(1, 0, 0), Vector3<float>(1, 2, 3));
    EXPECT_EQ(m.transposed()(0, 1), 2.0F);
    EXPECT_EQ(m.determinant(), -3.0F);

    const Matrix3 product = m * m.inverse();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(product(r, c), r == c ? 1.0F : 0.0F, 1e-5F) << r << "," << c;
        }
    }
}

TEST(Matrix3, QuaternionRotations) {
    // Both the sine and cosine of 45 degrees, half the quarter turn. The scalar part of the
    // quaternion comes last.
    const float h = std::sqrt(0.5F);
    // A quarter turn about z takes x to y.
    const Matrix3 rz = engine::quaternionToMatrix3({0, 0, h, h});
    const Vector3<float> v = rz * Vector3<float>(1, 0, 0);
    EXPECT_NEAR(v.x, 0.0F, 1e-6F);
    EXPECT_NEAR(v.y, 1.0F, 1e-6F);
    EXPECT_EQ(engine::quaternionToMatrix3({0, 0, 0, 1}), Matrix3::identity());

    // The product of quaternions is the product of their rotations.
    const Vector4<float> a{0.1F, -0.5F, 0.3F, 0.8F};
    const Vector4<float> b{-0.6F, 0.2F, 0.7F, 0.3F};
    // Scaled to unit length, as a quaternion needs to be to stand for a pure rotation.
    const Vector4<float> an = a * (1.0F / std::sqrt(a.lengthSqrd()));
    const Vector4<float> bn = b * (1.0F / std::sqrt(b.lengthSqrd()));
    // The factors keep their order on both sides; rotations do not commute in general, so swapping
    // one side would break the match.
    const Matrix3 lhs = engine::quaternionToMatrix3(engine::quaternionMultiply(an, bn));
    const Matrix3 rhs = engine::quaternionToMatrix3(an) * engine::quaternionToMatrix3(bn);
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(lhs.m[k], rhs.m[k], 1e-6F) << k;
    }
}

TEST(Matrix3, EulerAnglesOfKnownRotations) {
    const float c = std::cos(0.7F);
    const float s = std::sin(0.7F);
    struct Case {
        Matrix3 r;
        Vector3<float> angles;
    };
    // The literals list columns, so each looks like the transpose of the usual written form.
    const std::vector<Case> cases = {
        {Matrix3{{1, 0, 0, 0, c, s, 0, -s, c}}, {0.7F, 0, 0}},  // Rx
        {Matrix3{{c, 0, -s, 0, 1, 0, s, 0, c}}, {0, 0.7F, 0}},  // Ry
        {Matrix3{{c, s, 0, -s, c, 0, 0, 0, 1}}, {0, 0, 0.7F}},  // Rz
        // Ry(pi/2) Rz(0.7): x is 0 and z takes the whole turn.
        {Matrix3{{0, s, -c, 0, c, s, 1, 0, 0}}, {0, 1.5707964F, 0.7F}},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        // Axes are passed in the order x, y, z. In the last case y is a quarter turn, where x and
        // z turn about the same line and only their combination is determined, so the expected
        // split is a convention callers may rely on.
        const Vector3<float> got = engine::matrixToEulerAngles(cases[n].r, 0, 1, 2);
        EXPECT_NEAR(got.x, cases[n].angles.x, 1e-6F) << n;
        EXPECT_NEAR(got.y, cases[n].angles.y, 1e-6F) << n;
        EXPECT_NEAR(got.z, cases[n].angles.z, 1e-6F) << n;
    }
}

}  // namespace
