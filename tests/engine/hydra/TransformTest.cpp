#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/Transform.h"
#include "tests/engine/math/MathTestUtil.h"
#include "tests/support/Python.h"

namespace {

using engine::Matrix3;
using engine::Matrix4;
using engine::hydra::Transform;

constexpr float kPi = std::numbers::pi_v<float>;

Transform randomTransform(kr::test::FloatSource& source) {
    Transform t;
    t.position = {source.next(-10.0F, 10.0F), source.next(-10.0F, 10.0F), source.next(-10.0F, 10.0F)};
    Vector4<float> q{source.next(-1.0F, 1.0F), source.next(-1.0F, 1.0F), source.next(-1.0F, 1.0F),
                     source.next(-1.0F, 1.0F)};
    t.rotation = q * (1.0F / std::sqrt(q.lengthSqrd()));
    // Scale and shear, kept well away from singular.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            t.linear(r, c) = r == c ? source.next(0.5F, 2.0F) : source.next(-0.3F, 0.3F);
        }
    }
    return t;
}

void expectMatrixNear(const Matrix4& got, const double* expected, double tolerance) {
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(got.m[k], expected[k], tolerance * (1.0 + std::fabs(expected[k]))) << "element " << k;
    }
}

void expectMatrixNear(const Matrix4& got, const Matrix4& expected, double tolerance) {
    double values[16];
    for (int k = 0; k < 16; ++k) {
        values[k] = expected.m[k];
    }
    expectMatrixNear(got, values, tolerance);
}

TEST(Transform, LayoutIsSixteenAlignedFloats) {
    EXPECT_EQ(sizeof(Transform), 64U);
    EXPECT_EQ(alignof(Transform), 16U);
    const Transform identity;
    EXPECT_EQ(identity.position, Vector3<float>());
    EXPECT_EQ(identity.rotation, Vector4<float>(0, 0, 0, 1));
    EXPECT_EQ(identity.toMatrix(), Matrix4::identity());

    Transform t;
    t.linear(0, 1) = 7.0F;
    EXPECT_EQ(t.linear.m[3], 7.0F);  // column by column
    t.linear = Matrix3{{2, 0, 0, 0, 3, 0, 0, 0, 4}};
    t.position = {1, 2, 3};
    EXPECT_EQ(t.transformPoint({1, 1, 1}), Vector3<float>(3, 5, 7));
}

// toMatrix, compose and invert against 4x4 float64 algebra, with the rotation matrix built by numpy
// from quaternion products (q v q*) rather than from the closed formula; Euler angles against the
// product Rx Ry Rz.
TEST(Transform, MatchesNumpy) {
    constexpr int kCount = 100;
    kr::test::FloatSource source(99);
    std::vector<Transform> ts;
    std::vector<Transform> us;
    std::vector<float> inputs;
    std::vector<Vector3<float>> angles;
    for (int n = 0; n < kCount; ++n) {
        ts.push_back(randomTransform(source));
        if (n % 3 == 0) {
            // A uniform scale composes on a path of its own.
            const float s = source.next(0.5F, 2.0F);
            ts.back().linear = Matrix3{{s, 0, 0, 0, s, 0, 0, 0, s}};
        }
        us.push_back(randomTransform(source));
        angles.emplace_back(source.next(-3.0F, 3.0F), source.next(-1.5F, 1.5F), source.next(-3.0F, 3.0F));
        for (const Transform* t : {&ts.back(), &us.back()}) {
            const Vector3<float>& p = t->position;
            const Vector4<float>& q = t->rotation;
            inputs.insert(inputs.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
            inputs.insert(inputs.end(), t->linear.m, t->linear.m + 9);
        }
        inputs.insert(inputs.end(), {angles.back().x, angles.back().y, angles.back().z});
    }
    const std::string script =
        "import numpy as np\n"
        "data = np.array(" +
        kr::test::pythonList(inputs) +
        ", dtype=np.float64)\n"
        "def qmul(a, b):\n"
        "    (ax, ay, az, aw), (bx, by, bz, bw) = a, b\n"
        "    return np.array([aw*bx + ax*bw + ay*bz - az*by, aw*by - ax*bz + ay*bw + az*bx,\n"
        "                     aw*bz + ax*by - ay*bx + az*bw, aw*bw - ax*bx - ay*by - az*bz])\n"
        "def rot(q):\n"
        "    conj = np.array([-q[0], -q[1], -q[2], q[3]])\n"
        "    cols = [qmul(qmul(q, np.append(e, 0.0)), conj)[:3] for e in np.eye(3)]\n"
        "    return np.array(cols).T\n"
        "def mat(t):\n"
        "    m = np.eye(4)\n"
        "    m[:3, :3] = rot(t[3:7]) @ t[7:16].reshape(3, 3).T\n"
        "    m[:3, 3] = t[0:3]\n"
        "    return m\n"
        "def rx(a): c, s = np.cos(a), np.sin(a); return np.array([[1,0,0],[0,c,-s],[0,s,c]])\n"
        "def ry(a): c, s = np.cos(a), np.sin(a); return np.array([[c,0,s],[0,1,0],[-s,0,c]])\n"
        "def rz(a): c, s = np.cos(a), np.sin(a); return np.array([[c,-s,0],[s,c,0],[0,0,1]])\n"
        "out = lambda m: print(' '.join(repr(float(x)) for x in np.ravel(m)))\n"
        "for rec in data.reshape(-1, 35):\n"
        "    T, U, a = mat(rec[0:16]), mat(rec[16:32]), rec[32:35]\n"
        "    out(T); out(T @ U); out(np.linalg.inv(T)); out(rx(a[0]) @ ry(a[1]) @ rz(a[2]))\n";
    const std::vector<double> ref = kr::test::parseNumbers(kr::test::runPython(script));
    ASSERT_EQ(ref.size(), static_cast<std::size_t>(kCount) * (16 * 3 + 9));

    for (int n = 0; n < kCount; ++n) {
        SCOPED_TRACE(n);
        const double* matrix = &ref[static_cast<std::size_t>(n) * 57];
        expectMatrixNear(ts[n].toMatrix(), matrix, 2e-6);

        Transform composed = ts[n];
        composed.compose(us[n]);
        expectMatrixNear(composed.toMatrix(), matrix + 16, 1e-5);

        Transform inverse = ts[n];
        inverse.invert();
        expectMatrixNear(inverse.toMatrix(), matrix + 32, 2e-5);

        Transform rotated;
        rotated.setEulerAngles(angles[n]);
        const Matrix3 r = engine::quaternionToMatrix3(rotated.rotation);
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                EXPECT_NEAR(r(row, col), matrix[48 + 3 * row + col], 1e-6) << row << "," << col;
            }
        }
    }
}

TEST(Transform, ComposeAndInvertRoundTrip) {
    kr::test::FloatSource source(5);
    for (int n = 0; n < 200; ++n) {
        SCOPED_TRACE(n);
        const Transform t = randomTransform(source);
        const Transform u = randomTransform(source);
        Transform uInverse = u;
        uInverse.invert();

        Transform back = t;
        back.compose(u);
        back.compose(uInverse);
        expectMatrixNear(back.toMatrix(), t.toMatrix(), 1e-4);

        Transform twice = t;
        twice.invert();
        twice.invert();
        expectMatrixNear(twice.toMatrix(), t.toMatrix(), 1e-4);

        // A point goes out through t and comes back through its inverse.
        const Vector3<float> p{source.next(-5, 5), source.next(-5, 5), source.next(-5, 5)};
        Transform tInverse = t;
        tInverse.invert();
        const Vector3<float> q = tInverse.transformPoint(t.transformPoint(p));
        EXPECT_NEAR(q.x, p.x, 1e-4F);
        EXPECT_NEAR(q.y, p.y, 1e-4F);
        EXPECT_NEAR(q.z, p.z, 1e-4F);
    }
}

TEST(Transform, SetEulerAngles) {
    Transform t;
    t.position = {1, 2, 3};
    t.linear(1, 1) = 5.0F;
    t.setEulerAngles({0.5F, 0.0F, 0.0F});
    EXPECT_NEAR(t.rotation.x, 0.247404F, 1e-6F);
    EXPECT_EQ(t.rotation.y, 0.0F);
    EXPECT_EQ(t.rotation.z, 0.0F);
    EXPECT_NEAR(t.rotation.w, 0.968912F, 1e-6F);
    EXPECT_EQ(t.position, Vector3<float>(1, 2, 3));
    EXPECT_EQ(t.linear(1, 1), 5.0F);
}

TEST(Transform, EulerAnglesRoundTrip) {
    kr::test::FloatSource source(11);
    for (int n = 0; n < 500; ++n) {
        SCOPED_TRACE(n);
        const Vector3<float> angles{source.next(-3.1F, 3.1F), source.next(-1.55F, 1.55F),
                                    source.next(-3.1F, 3.1F)};
        Transform t;
        t.setEulerAngles(angles);
        EXPECT_NEAR(t.rotation.lengthSqrd(), 1.0F, 1e-6F);
        const Vector3<float> got = t.getEulerAngles();
        EXPECT_NEAR(got.x, angles.x, 2e-4F);
        EXPECT_NEAR(got.y, angles.y, 2e-4F);
        EXPECT_NEAR(got.z, angles.z, 2e-4F);
    }
}

// At y = ±pi/2 only x + z (or z - x) is determined: the angles read back may split it differently
// but must give the same rotation, with x = 0.
TEST(Transform, EulerAnglesAtQuarterTurns) {
    const std::vector<Vector3<float>> cases = {{0.3F, kPi * 0.5F, 0.2F},
                                               {-1.0F, kPi * 0.5F, 0.4F},
                                               {0.3F, -kPi * 0.5F, 0.2F},
                                               {2.0F, -kPi * 0.5F, -1.0F}};
    for (const Vector3<float>& angles : cases) {
        SCOPED_TRACE(angles.x);
        Transform t;
        t.setEulerAngles(angles);
        const Vector3<float> got = t.getEulerAngles();
        EXPECT_EQ(got.x, 0.0F);
        Transform rebuilt;
        rebuilt.setEulerAngles(got);
        const Matrix3 a = engine::quaternionToMatrix3(t.rotation);
        const Matrix3 b = engine::quaternionToMatrix3(rebuilt.rotation);
        for (int k = 0; k < 9; ++k) {
            EXPECT_NEAR(a.m[k], b.m[k], 1e-5F) << k;
        }
    }
}

TEST(Transform, Lerp) {
    Transform a;
    a.position = {0, 0, 0};
    a.rotation = {0, 0, 0, 2};  // not normalised
    a.linear(0, 0) = 1.0F;
    Transform b;
    b.position = {10, -20, 30};
    b.setEulerAngles({0, 0, 1.0F});
    b.linear(0, 0) = 3.0F;

    const Transform start = Transform::lerp(a, b, 0.0F);
    EXPECT_EQ(start.position, a.position);
    EXPECT_EQ(start.rotation, Vector4<float>(0, 0, 0, 1));
    EXPECT_EQ(start.linear, a.linear);

    a.rotation = {0, 0, 0, 1};

    const Transform half = Transform::lerp(a, b, 0.5F);
    EXPECT_EQ(half.position, Vector3<float>(5, -10, 15));
    EXPECT_EQ(half.linear(0, 0), 2.0F);
    EXPECT_NEAR(half.getEulerAngles().z, 0.5F, 1e-6F);  // nlerp is exact at the midpoint

    // -q is the same rotation: blending towards it takes the same short way.
    Transform flipped = b;
    flipped.rotation = -b.rotation;
    for (const float t : {0.25F, 0.5F, 0.75F, 1.0F}) {
        const Transform viaQ = Transform::lerp(a, b, t);
        const Transform viaMinusQ = Transform::lerp(a, flipped, t);
        EXPECT_EQ(viaQ.rotation, viaMinusQ.rotation) << t;
    }
    const Transform end = Transform::lerp(a, b, 1.0F);
    EXPECT_NEAR(end.rotation.z, b.rotation.z, 1e-6F);
    EXPECT_NEAR(end.rotation.w, b.rotation.w, 1e-6F);
}

}  // namespace
