#include "engine/hydra/BillboardMatrix.h"

#include "engine/hydra/RenderComponent.h"

namespace engine::hydra {

namespace {

// `rotation` times the upper 3x3 of `world`; translation and last row stay those of `world`.
Matrix4 turned(const Matrix3& rotation, const Matrix4& world) {
    Matrix4 out = world;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out(r, c) =
                (rotation(r, 0) * world(0, c) + rotation(r, 1) * world(1, c)) + rotation(r, 2) * world(2, c);
        }
    }
    return out;
}

}  // namespace

Matrix4 billboardedObjectMatrix(std::uint32_t mode, const Matrix4& world,
                                const renderer::TransformBlock& block, const Matrix3& billboard) {
    switch (mode) {
        case RenderComponent::ViewplaneAligned:
            return turned(billboard, world);
        case RenderComponent::ViewpointAligned: {
            const Vector3<float> camera(block.position[0], block.position[1], block.position[2]);
            const Vector3<float> up(block.up[0], block.up[1], block.up[2]);
            const Vector3<float> d =
                (camera - Vector3<float>(world(0, 3), world(1, 3), world(2, 3))).normalized();
            const Vector3<float> s = Vector3<float>::cross(up, d);
            const Vector3<float> t = Vector3<float>::cross(d, s);
            Matrix3 rotation;
            for (int r = 0; r < 3; ++r) {
                rotation(r, 0) = s[r];
                rotation(r, 1) = t[r];
                rotation(r, 2) = d[r];
            }
            return turned(rotation, world);
        }
        default:
            // Modes without a meaning draw as they stand.
            return world;
    }
}

}  // namespace engine::hydra
