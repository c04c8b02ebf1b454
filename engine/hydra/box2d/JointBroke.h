#pragma once
// Sent to the objects of a joint's bodies when the joint broke, after the joint's own signal. Its
// Joint is tracked, so it reads invalid once the record is marked destroyed.

#include "engine/hydra/Message.h"
#include "engine/hydra/box2d/Joint.h"

namespace engine::hydra::box2d {

class JointBroke : public Message {
    KR_CLASS(JointBroke, Message)

    JointBroke() = default;
    explicit JointBroke(const Joint& joint) : m_joint(joint) {}

    [[nodiscard]] const Joint& getJoint() const { return m_joint; }

private:
    Joint m_joint;
};

}  // namespace engine::hydra::box2d
