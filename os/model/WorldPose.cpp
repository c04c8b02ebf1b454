#include "os/model/WorldPose.h"

#include <algorithm>

#include "os/model/LocalPose.h"
#include "os/model/Skeleton.h"

namespace os::model {

WorldPose::WorldPose(int boneCount)
    : m_world(static_cast<std::size_t>(std::max(0, boneCount)), identityMatrix()),
      m_composites(static_cast<std::size_t>(std::max(0, boneCount)), identityMatrix()) {}

void buildWorldPose(const Skeleton& skeleton, int first, int count, const LocalPose& local,
                    const Matrix4x4* offset, WorldPose& result) {
    const int last =
        std::min({first + std::max(0, count), skeleton.boneCount(), local.boneCount(), result.boneCount()});
    const std::span<Matrix4x4> world = result.worldMatrices();
    const std::span<Matrix4x4> composites = result.composites();
    for (int b = std::max(0, first); b < last; ++b) {
        const Bone& bone = skeleton.bones[static_cast<std::size_t>(b)];
        const Matrix4x4 matrix = local.transforms()[static_cast<std::size_t>(b)].toMatrix();
        if (bone.parent >= 0) {
            world[static_cast<std::size_t>(b)] =
                multiply(matrix, world[static_cast<std::size_t>(bone.parent)]);
        } else {
            world[static_cast<std::size_t>(b)] = offset != nullptr ? multiply(matrix, *offset) : matrix;
        }
        composites[static_cast<std::size_t>(b)] =
            multiply(bone.inverse_world, world[static_cast<std::size_t>(b)]);
    }
}

void buildCompositeMatrices(const Skeleton& skeleton, int first, int count, WorldPose& pose) {
    const int last = std::min({first + std::max(0, count), skeleton.boneCount(), pose.boneCount()});
    for (int b = std::max(0, first); b < last; ++b) {
        const auto i = static_cast<std::size_t>(b);
        pose.composites()[i] = multiply(skeleton.bones[i].inverse_world, pose.worldMatrices()[i]);
    }
}

void buildIndexedComposites3x4(const WorldPose& pose, std::span<const int> bones, std::span<Matrix3x4> out) {
    const std::size_t count = std::min(bones.size(), out.size());
    for (std::size_t i = 0; i < count; ++i) {
        const int bone = bones[i];
        out[i] = bone >= 0 && bone < pose.boneCount()
                     ? transposed3x4(pose.composites()[static_cast<std::size_t>(bone)])
                     : transposed3x4(identityMatrix());
    }
}

Matrix4x4 worldMatrixOfBone(const Skeleton& skeleton, int bone, const LocalPose& local,
                            const Matrix4x4* offset, std::span<const int> boneToSparse) {
    Matrix4x4 result = identityMatrix();
    // Parents always have lower indices, so the walk ends.
    for (int b = bone; b >= 0 && b < skeleton.boneCount();
         b = skeleton.bones[static_cast<std::size_t>(b)].parent) {
        int entry = b;
        if (!boneToSparse.empty()) {
            entry = static_cast<std::size_t>(b) < boneToSparse.size()
                        ? boneToSparse[static_cast<std::size_t>(b)]
                        : -1;
        }
        if (const Transform* transform = local.boneTransform(entry)) {
            result = multiply(result, transform->toMatrix());
        }
    }
    return offset != nullptr ? multiply(result, *offset) : result;
}

}  // namespace os::model
