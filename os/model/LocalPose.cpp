#include "os/model/LocalPose.h"

#include <algorithm>

namespace os::model {

LocalPose::LocalPose(int boneCount)
    : m_transforms(static_cast<std::size_t>(std::max(0, boneCount))),
      m_weights(static_cast<std::size_t>(std::max(0, boneCount)), 0.0f) {}

Transform* LocalPose::boneTransform(int bone) {
    return bone >= 0 && bone < boneCount() ? &m_transforms[static_cast<std::size_t>(bone)] : nullptr;
}

const Transform* LocalPose::boneTransform(int bone) const {
    return bone >= 0 && bone < boneCount() ? &m_transforms[static_cast<std::size_t>(bone)] : nullptr;
}

}  // namespace os::model
