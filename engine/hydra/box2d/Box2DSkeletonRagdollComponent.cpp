#include "engine/hydra/box2d/Box2DSkeletonRagdollComponent.h"

#include <cmath>
#include <span>

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObject_onComponentRemoved.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/hydra/box2d/CompositePhysicsComponent.h"
#include "engine/hydra/skeleton/SkeletonRagdollComponent.h"
#include "engine/hydra/skeleton/SkeletonResourceInstance.h"
#include "engine/models/SkeletonResource.h"
#include "os/model/WorldPose.h"

KR_CLASS_IMPL(engine::hydra::box2d::Box2DSkeletonRagdollComponent, engine::hydra::box2d::RagdollComponent,
              "engine::hydra::box2d::Box2DSkeletonRagdollComponent")
KR_CLASS_METADATA(
    engine::hydra::box2d::Box2DSkeletonRagdollComponent,
    engine::hydra::ClassMetadata::forComponent<engine::hydra::box2d::Box2DSkeletonRagdollComponent>(
        true, &engine::hydra::box2d::Box2DSkeletonRagdollComponent::registerMessageHandlers))

namespace engine::hydra::box2d {

namespace {

// A body's placement in the kit's row-vector layout: rotation rows, then the translation row.
os::model::Matrix4x4 bodyMatrix(const Vector2<float>& position, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {c, s, 0.0F, 0.0F, -s, c, 0.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, position.x, position.y, 0.0F, 1.0F};
}

// The inverse of that placement as a rigid transform: transposed rotation, translation -R^T p.
os::model::Matrix4x4 inverseBodyMatrix(const Vector2<float>& position, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float tx = -((c * position.x) + (s * position.y));
    const float ty = -((-s * position.x) + (c * position.y));
    return {c, -s, 0.0F, 0.0F, s, c, 0.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, tx, ty, 0.0F, 1.0F};
}

}  // namespace

Box2DSkeletonRagdollComponent::Box2DSkeletonRagdollComponent() = default;

Box2DSkeletonRagdollComponent::~Box2DSkeletonRagdollComponent() = default;

void Box2DSkeletonRagdollComponent::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<Box2DSkeletonRagdollComponent,
                                            &Box2DSkeletonRagdollComponent::onComponentRemoved>());
}

void Box2DSkeletonRagdollComponent::attached(const class_base* initialData) {
    RagdollComponent::attached(initialData);
    GameObject* const object = getGameObjectPointer();
    if (object == nullptr) {
        return;
    }
    const auto* const composite = object->getComponent<CompositePhysicsComponent>();
    const auto* const skeleton = object->addComponent<SkeletonRagdollComponent>();
    if (composite != nullptr && skeleton != nullptr && skeleton->getInstance()) {
        setRagdollActive(true);
    }
}

void Box2DSkeletonRagdollComponent::onComponentRemoved(const GameObject_onComponentRemoved& message) {
    const casting::class_info* const cls = message.getComponentClass();
    if (cls == nullptr || (!cls->isA(SkeletonRagdollComponent::staticClassInfo()) &&
                           !cls->isA(CompositePhysicsComponent::staticClassInfo()))) {
        return;
    }
    if (GameObject* const object = getGameObjectPointer()) {
        object->removeComponent(this);
    }
}

bool Box2DSkeletonRagdollComponent::addBone(const std::string& bone, const RigidBody& body) {
    GameObject* const object = getGameObjectPointer();
    const auto* const skeleton =
        object == nullptr ? nullptr : object->getComponent<SkeletonRagdollComponent>();
    if (skeleton == nullptr || !skeleton->getInstance() || !body.isValid()) {
        return false;
    }
    const GrannyModel::BoneLookup found = skeleton->getInstance()->getResource()->getModel().findBone(bone);
    if (!found.found) {
        return false;
    }
    m_bones.push_back({found.index, body});
    return true;
}

void Box2DSkeletonRagdollComponent::ragdollUpdate(float /*dt*/) {
    GameObject* const object = getGameObjectPointer();
    if (object == nullptr) {
        return;
    }
    auto* const skeleton = object->getComponent<SkeletonRagdollComponent>();
    const auto* const composite = object->getComponent<CompositePhysicsComponent>();
    if (skeleton == nullptr || composite == nullptr || skeleton->getRestWorldPose() == nullptr) {
        return;
    }
    const RigidBody& main = composite->getBody();
    if (!main.isValid()) {
        return;
    }
    const os::model::Matrix4x4 inverse = inverseBodyMatrix(main.getPosition(), main.getRotation());
    os::model::WorldPose* const pose = skeleton->getWorldPose();
    if (pose == nullptr) {
        return;
    }
    const std::span<os::model::Matrix4x4> w = pose->worldMatrices();
    const std::span<const os::model::Matrix4x4> s = skeleton->getRestWorldPose()->worldMatrices();
    for (const BoneEntry& entry : m_bones) {
        const auto k = static_cast<std::size_t>(entry.bone);
        // A body destroyed since it was listed poses nothing.
        if (k >= w.size() || k >= s.size() || !entry.body.isValid()) {
            continue;
        }
        const os::model::Matrix4x4 l =
            os::model::multiply(bodyMatrix(entry.body.getPosition(), entry.body.getRotation()), inverse);
        const os::model::Matrix4x4& rest = s[k];
        os::model::Matrix4x4& out = w[k];
        for (std::size_t row = 0; row < 4; ++row) {
            for (std::size_t column = 0; column < 3; ++column) {
                float sum = 0.0F;
                for (std::size_t i = 0; i < 4; ++i) {
                    sum += rest[(row * 4) + i] * l[(i * 4) + column];
                }
                out[(row * 4) + column] = sum;
            }
            out[(row * 4) + 3] = rest[(row * 4) + 3];
        }
    }
    skeleton->commitWorldPose();
}

}  // namespace engine::hydra::box2d
