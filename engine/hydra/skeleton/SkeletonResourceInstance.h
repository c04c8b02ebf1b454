#pragma once
// One skeleton brought to life: the model instance of a skeleton resource's model that every control
// of the skeleton plays on, its model clock (the fixed-step time every control's start is expressed
// on) and the world pose others read it in: the resource's rest pose, shared, until someone needs a
// private one (a ragdoll writes its own). The object's skeleton component and its skeleton render
// component share it.

#include <cstdint>
#include <memory>

#include "engine/core/casting/ClassInfo.h"

namespace os::model {
class ModelInstance;
class WorldPose;
}  // namespace os::model

namespace engine {
class SkeletonResource;
}

namespace engine::hydra {

class SkeletonResourceInstance : public class_base {
    KR_CLASS(SkeletonResourceInstance, class_base)

    // The resource must hold a model (GrannyModel::model).
    explicit SkeletonResourceInstance(std::shared_ptr<SkeletonResource> resource);
    SkeletonResourceInstance(const SkeletonResourceInstance&) = delete;
    SkeletonResourceInstance& operator=(const SkeletonResourceInstance&) = delete;
    // Frees the model instance (and with it any control still bound to it) and a private pose.
    ~SkeletonResourceInstance() override;

    [[nodiscard]] const std::shared_ptr<SkeletonResource>& getResource() const { return m_resource; }
    [[nodiscard]] os::model::ModelInstance& getModelInstance() const { return *m_model_instance; }

    [[nodiscard]] float getClock() const { return m_clock; }
    // The model clock, which every bound control follows.
    void setClock(float time);
    void advanceClock(float dt);

    // Null until the skeleton system takes the component in; then the rest pose or a private pose.
    [[nodiscard]] const os::model::WorldPose* getWorldPose() const { return m_world_pose; }
    // The resource's rest pose (shared) or a pose the instance then owns; null forgets the pose.
    void setWorldPose(const os::model::WorldPose* restPose);
    void setWorldPose(std::unique_ptr<os::model::WorldPose> ownPose);
    // The pose the instance owns, made as a copy of the rest pose (its matrices and composites) on the
    // first call; null while the resource has no rest pose.
    [[nodiscard]] os::model::WorldPose* getPrivateWorldPose();

    // A private pose stands: it is drawn as it is, instead of the sampled animations.
    [[nodiscard]] bool hasPrivateWorldPose() const { return m_own_pose != nullptr; }

    // Bone count * 64: one array of 4x4 float matrices for every bone.
    [[nodiscard]] std::int32_t getBoneMatrixBytes() const { return m_bone_matrix_bytes; }
    // Some animation of the model carries visibility curves / texture-coordinate curves.
    [[nodiscard]] bool hasVisibilityTracks() const { return m_has_visibility_tracks; }
    [[nodiscard]] bool hasTextureTracks() const { return m_has_texture_tracks; }

private:
    std::shared_ptr<SkeletonResource> m_resource;
    std::unique_ptr<os::model::ModelInstance> m_model_instance;
    float m_clock = 0.0F;
    const os::model::WorldPose* m_world_pose = nullptr;
    std::unique_ptr<os::model::WorldPose> m_own_pose;
    std::int32_t m_bone_matrix_bytes = 0;
    bool m_has_visibility_tracks = false;
    bool m_has_texture_tracks = false;
};

}  // namespace engine::hydra
