/*
 * Gives a ragdoll a world pose to write on the skeleton instance of its object. On attach the
 * component takes that instance from the SkeletonComponent and the rest pose from the instance's
 * resource. The ragdoll then writes bone matrices through getWorldPose and calls commitWorldPose
 * afterwards. The instance is read only at attach, so the skeleton component must already hold one
 * by then.
 */
#include "engine/hydra/skeleton/SkeletonRagdollComponent.h"

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonResourceInstance.h"
#include "engine/models/SkeletonResource.h"
#include "os/model/ModelInstance.h"
#include "os/model/WorldPose.h"

KR_CLASS_IMPL(engine::hydra::SkeletonRagdollComponent, engine::hydra::Component,
              "engine::hydra::SkeletonRagdollComponent")
KR_CLASS_METADATA(engine::hydra::SkeletonRagdollComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::SkeletonRagdollComponent>(true))

namespace engine::hydra {

SkeletonRagdollComponent::SkeletonRagdollComponent() = default;

SkeletonRagdollComponent::~SkeletonRagdollComponent() = default;

void SkeletonRagdollComponent::attached(const class_base* initialData) {
    Component::attached(initialData);
    GameObject* const object = getGameObjectPointer();
    const SkeletonComponent* const skeleton =
        object == nullptr ? nullptr : object->getComponent<SkeletonComponent>();
    if (skeleton == nullptr || !skeleton->getInstance()) {
        return;
    }
    m_instance = skeleton->getInstance();
    m_rest_world_pose = m_instance->getResource()->getRestWorldPose();
}

os::model::WorldPose* SkeletonRagdollComponent::getWorldPose() {
    return m_instance ? m_instance->getPrivateWorldPose() : nullptr;
}

void SkeletonRagdollComponent::commitWorldPose() {
    // Going through getWorldPose means that a commit with no earlier call creates the private pose
    // too.
    os::model::WorldPose* const pose = getWorldPose();
    if (pose == nullptr) {
        return;
    }
    const os::model::Skeleton& skeleton = m_instance->getModelInstance().skeleton();
    // The range starts at bone 0 and spans the whole pose, even if only one bone was written.
    os::model::buildCompositeMatrices(skeleton, 0, pose->boneCount(), *pose);
}

}  // namespace engine::hydra
