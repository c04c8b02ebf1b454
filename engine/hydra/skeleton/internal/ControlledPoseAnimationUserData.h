#pragma once
// The record of a frozen pose played as a control (SkeletonComponent::crossfadeFromFrozenPose): its
// notifications carry the name "controlled_pose". The kit keeps its own copy of the pose.

#include <string>

#include "engine/hydra/skeleton/internal/AnimationUserData.h"

namespace engine::hydra::internal {

class ControlledPoseAnimationUserData final : public AnimationUserData {
public:
    static constexpr const char* kPoseName = "controlled_pose";

    ControlledPoseAnimationUserData();
    ~ControlledPoseAnimationUserData() override;

    [[nodiscard]] const std::string& name() const override { return m_pose_name; }

    std::string m_pose_name;
    // How long the pose plays.
    float m_duration = 0.0F;
};

}  // namespace engine::hydra::internal
