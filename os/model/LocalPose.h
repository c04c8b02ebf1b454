#pragma once
// A transform for each bone, relative to its parent: what sampling animations gives.

#include <span>
#include <vector>

#include "os/model/Transform.h"

namespace os::model {

class LocalPose {
public:
    explicit LocalPose(int boneCount);

    [[nodiscard]] int boneCount() const { return static_cast<int>(m_transforms.size()); }
    // Bone indices outside the pose answer null.
    [[nodiscard]] Transform* boneTransform(int bone);
    [[nodiscard]] const Transform* boneTransform(int bone) const;
    [[nodiscard]] std::span<Transform> transforms() { return m_transforms; }
    [[nodiscard]] std::span<const Transform> transforms() const { return m_transforms; }

    // The blend weights a sampling gathers for each entry; scratch of the kit.
    [[nodiscard]] std::span<float> weights() { return m_weights; }

private:
    std::vector<Transform> m_transforms;
    std::vector<float> m_weights;
};

}  // namespace os::model
