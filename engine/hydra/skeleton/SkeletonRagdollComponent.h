#pragma once
// The skeleton side of a physics ragdoll: the instance of the object's skeleton, whose private world
// pose the ragdoll writes, and the skeleton resource's rest world pose it writes it relative to. Both
// are taken from the object's skeleton component when this one is attached; without one both stay
// empty, and no ragdoll may use the component. Made by the skeleton component system; at most one per
// game object.

#include <memory>

#include "engine/hydra/Component.h"

namespace os::model {
class WorldPose;
}

namespace engine::hydra {

class SkeletonResourceInstance;

class SkeletonRagdollComponent : public Component {
    KR_CLASS(SkeletonRagdollComponent, Component)

    SkeletonRagdollComponent();
    ~SkeletonRagdollComponent() override;

    void attached(const class_base* initialData) override;

    [[nodiscard]] const std::shared_ptr<SkeletonResourceInstance>& getInstance() const { return m_instance; }
    // The instance's own pose, made from the rest pose on the first call and drawn from then on
    // instead of the sampled one; null without an instance.
    [[nodiscard]] os::model::WorldPose* getWorldPose();
    // Rebuilds the composites of every bone of that pose from its world matrices.
    void commitWorldPose();
    [[nodiscard]] const os::model::WorldPose* getRestWorldPose() const { return m_rest_world_pose; }

private:
    std::shared_ptr<SkeletonResourceInstance> m_instance;
    // The skeleton resource's, which the instance keeps alive.
    const os::model::WorldPose* m_rest_world_pose = nullptr;
};

}  // namespace engine::hydra
