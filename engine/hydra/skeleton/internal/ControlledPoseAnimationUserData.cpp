#include "engine/hydra/skeleton/internal/ControlledPoseAnimationUserData.h"

namespace engine::hydra::internal {

ControlledPoseAnimationUserData::ControlledPoseAnimationUserData() : m_pose_name(kPoseName) {
    m_track_mask = 1;
}

ControlledPoseAnimationUserData::~ControlledPoseAnimationUserData() = default;

}  // namespace engine::hydra::internal
