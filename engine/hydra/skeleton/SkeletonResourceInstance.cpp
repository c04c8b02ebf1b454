#include "engine/hydra/skeleton/SkeletonResourceInstance.h"

#include <algorithm>

#include "engine/models/SkeletonResource.h"
#include "os/model/ModelInstance.h"
#include "os/model/WorldPose.h"

KR_CLASS_IMPL(engine::hydra::SkeletonResourceInstance, engine::class_base,
              "engine::hydra::SkeletonResourceInstance")

namespace engine::hydra {

SkeletonResourceInstance::SkeletonResourceInstance(std::shared_ptr<SkeletonResource> resource)
    : m_resource(std::move(resource)),
      m_model_instance(std::make_unique<os::model::ModelInstance>(*m_resource->getModel().model)),
      m_bone_matrix_bytes(m_resource->boneCount() * 64),
      m_has_visibility_tracks(m_resource->getModel().hasVisibilityTracks()),
      m_has_texture_tracks(m_resource->getModel().hasTextureTracks()) {}

// The model instance goes before the resource whose model it points into.
SkeletonResourceInstance::~SkeletonResourceInstance() {
    m_model_instance.reset();
    m_own_pose.reset();
}

void SkeletonResourceInstance::setClock(float time) {
    m_clock = time;
    m_model_instance->setClock(time);
}

void SkeletonResourceInstance::advanceClock(float dt) {
    m_clock += dt;
    m_model_instance->setClock(m_clock);
}

void SkeletonResourceInstance::setWorldPose(const os::model::WorldPose* restPose) {
    m_own_pose.reset();
    m_world_pose = restPose;
}

void SkeletonResourceInstance::setWorldPose(std::unique_ptr<os::model::WorldPose> ownPose) {
    m_own_pose = std::move(ownPose);
    m_world_pose = m_own_pose.get();
}

os::model::WorldPose* SkeletonResourceInstance::getPrivateWorldPose() {
    if (m_own_pose) {
        return m_own_pose.get();
    }
    const os::model::WorldPose* const rest = m_resource->getRestWorldPose();
    if (rest == nullptr) {
        return nullptr;
    }
    auto pose = std::make_unique<os::model::WorldPose>(m_resource->boneCount());
    const auto copy = [](auto from, auto to) {
        std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
    };
    copy(rest->worldMatrices(), pose->worldMatrices());
    copy(rest->composites(), pose->composites());
    setWorldPose(std::move(pose));
    return m_own_pose.get();
}

}  // namespace engine::hydra
