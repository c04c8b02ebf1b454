#include <gtest/gtest.h>

#include "os/model/Matrix.h"
#include "os/model/Transform.h"

namespace {

using os::model::Matrix4x4;
using os::model::Transform;

// Composing transforms is composing their matrices (row vectors: the child's first).
TEST(TransformTest, MultiplyingMatchesTheMatrices) {
    Transform parent;
    parent.position = {1, 2, 3};
    parent.orientation = {0.2f, -0.4f, 0.1f, 0.8888194f};
    parent.scale_shear = {2, 0.5f, 0, 0, 1, 0, 0, 0.25f, 3};
    parent.flags = Transform::HasPosition | Transform::HasOrientation | Transform::HasScaleShear;
    Transform child;
    child.position = {-1, 0.5f, 4};
    child.orientation = {0, 0.6f, 0, 0.8f};
    child.flags = Transform::HasPosition | Transform::HasOrientation;
    const Matrix4x4 expected = os::model::multiply(child.toMatrix(), parent.toMatrix());
    const Matrix4x4 product = os::model::multiply(parent, child).toMatrix();
    Transform moved = child;
    moved.preMultiplyBy(parent);
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(product[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(k)], 1e-5) << k;
        EXPECT_NEAR(moved.toMatrix()[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(k)],
                    1e-5)
            << k;
    }
    EXPECT_EQ(moved.flags, parent.flags);
    const Matrix4x4 inverse = os::model::invertAffine(expected);
    const Matrix4x4 identity = os::model::multiply(expected, inverse);
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(identity[static_cast<std::size_t>(k)],
                    os::model::identityMatrix()[static_cast<std::size_t>(k)], 1e-5);
    }
}

}  // namespace
