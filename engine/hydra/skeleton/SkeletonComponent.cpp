/*
 * Turns requests made by animation name, handle or bone name into calls on the skeleton component
 * system, which does the work. On attaching, the component builds its own model instance around
 * the shared skeleton resource and has the system list it, so that its clock advances; on
 * detaching it is taken off the list again. The operations need both that instance and a system of
 * the right class, and otherwise do nothing or answer with their none value. Starts look the name
 * up in the model first, then clear the channel, then start the new animation, in that order.
 */
#include "engine/hydra/skeleton/SkeletonComponent.h"

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/skeleton/SkeletonComponentSystem.h"
#include "engine/hydra/skeleton/SkeletonResourceInstance.h"
#include "engine/models/SkeletonResource.h"

KR_CLASS_IMPL(engine::hydra::SkeletonComponent, engine::hydra::Component, "engine::hydra::SkeletonComponent")
KR_CLASS_METADATA(engine::hydra::SkeletonComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::SkeletonComponent>(true))

namespace engine::hydra {

SkeletonComponent::SkeletonComponent() = default;

SkeletonComponent::~SkeletonComponent() = default;

SkeletonComponentSystem* SkeletonComponent::getSkeletonSystem() const {
    // A null answer makes the operations below do nothing, just as a missing instance does.
    return SkeletonComponentSystem::fast_cast(getSystem());
}

void SkeletonComponent::attached(const class_base* initialData) {
    Component::attached(initialData);
    const SkeletonResource* const resource = SkeletonResource::fast_cast(initialData);
    if (resource == nullptr) {
        return;
    }
    // The instance shares the resource: one that no shared pointer holds could go while it is drawn.
    std::shared_ptr<SkeletonResource> shared = std::static_pointer_cast<SkeletonResource>(
        std::const_pointer_cast<Resource>(resource->weak_from_this().lock()));
    // Locking the weak pointer gives an empty result for a resource that no shared pointer owns,
    // where shared_from_this would throw.
    if (!shared) {
        dbg::print(
            "SkeletonComponent::attached - WARNING - the skeleton resource '%s' is not held by a shared "
            "pointer; the component stays without a skeleton",
            resource->getURI().getURI().c_str());
        return;
    }
    if (shared->getModel().model == nullptr) {
        dbg::print("SkeletonComponent::attached - WARNING - the skeleton resource '%s' holds no model",
                   resource->getURI().getURI().c_str());
        return;
    }
    // Set before the registration, because registerSkeleton returns at once for a component
    // without an instance.
    m_instance = std::make_shared<SkeletonResourceInstance>(std::move(shared));
    if (SkeletonComponentSystem* const system = getSkeletonSystem()) {
        system->registerSkeleton(*this);
    }
}

// Off the system's list, the skeleton's clock no longer advances and no events or completions are
// found for it. The instance and its controls stay until destroyComponent frees them.
void SkeletonComponent::detached() {
    if (SkeletonComponentSystem* const system = getSkeletonSystem()) {
        system->unregisterSkeleton(*this);
    }
    Component::detached();
}

std::int32_t SkeletonComponent::play(const std::string& name, const AnimationOptions& options) {
    SkeletonComponentSystem* const system = getSkeletonSystem();
    if (!m_instance || system == nullptr) {
        return InvalidAnimationHandle;
    }
    const GrannyModel::AnimationRecord* const animation =
        m_instance->getResource()->getModel().findAnimation(name);
    if (animation == nullptr) {
        return InvalidAnimationHandle;
    }
    // This marks the old animations as stopping and queues their WillStop; their controls run on
    // until the deliver phase. It has to come before the start, or the new animation, which has
    // the same channel bits, would be stopped with them.
    system->stopChannel(*this, options.channel_mask);
    return system->startAnimation(*this, *animation, options, 0.0F);
}

std::int32_t SkeletonComponent::crossfade(const std::string& name, const AnimationOptions& options,
                                          float duration) {
    SkeletonComponentSystem* const system = getSkeletonSystem();
    if (!m_instance || system == nullptr) {
        return InvalidAnimationHandle;
    }
    const GrannyModel::AnimationRecord* const animation =
        m_instance->getResource()->getModel().findAnimation(name);
    if (animation == nullptr) {
        return InvalidAnimationHandle;
    }
    // Before the start for the same reason as in play: afterwards, the new animation would be live
    // on the channel and would be faded out too.
    system->fadeOutChannel(*this, options.channel_mask, duration);
    return system->startAnimation(*this, *animation, options, duration);
}

std::int32_t SkeletonComponent::crossfadeFromFrozenPose(const std::string& name,
                                                        const AnimationOptions& options, float duration) {
    SkeletonComponentSystem* const system = getSkeletonSystem();
    // The name is tested here although crossfade tests it again: without this, an unknown name
    // would freeze the pose and stop the channel before the crossfade failed.
    if (!m_instance || system == nullptr ||
        m_instance->getResource()->getModel().findAnimation(name) == nullptr) {
        return InvalidAnimationHandle;
    }
    (void)system->startFrozenPose(*this, options.channel_mask, duration);
    // The frozen pose now plays on the same channel bits, so crossfade finds it live and fades it
    // out. The animations it replaced are already stopping and are passed over.
    return crossfade(name, options, duration);
}

void SkeletonComponent::stop() {
    if (SkeletonComponentSystem* const system = getSkeletonSystem(); m_instance && system != nullptr) {
        // With -1 all bits are set, so a record with at least one channel bit is met.
        system->stopChannel(*this, -1);
    }
}

void SkeletonComponent::stopSingleAnimation(std::int32_t handle) {
    if (SkeletonComponentSystem* const system = getSkeletonSystem(); m_instance && system != nullptr) {
        system->stopHandle(*this, handle);
    }
}

void SkeletonComponent::pause(std::int32_t handle) {
    if (SkeletonComponentSystem* const system = getSkeletonSystem(); m_instance && system != nullptr) {
        system->pauseHandle(*this, handle);
    }
}

void SkeletonComponent::resume(std::int32_t handle) {
    if (SkeletonComponentSystem* const system = getSkeletonSystem(); m_instance && system != nullptr) {
        system->resumeHandle(*this, handle);
    }
}

std::string SkeletonComponent::getCurrentAnimationName(std::int32_t channelMask) const {
    const SkeletonComponentSystem* const system = getSkeletonSystem();
    if (!m_instance || system == nullptr) {
        return {};
    }
    return system->currentAnimationName(*this, channelMask);
}

void SkeletonComponent::setAnimationClockToEvent(std::int32_t handle, const std::string& event,
                                                 float offset) {
    if (SkeletonComponentSystem* const system = getSkeletonSystem(); m_instance && system != nullptr) {
        system->setClockToEvent(*this, handle, event, offset);
    }
}

Vector3<float> SkeletonComponent::getBoneLocation(const std::string& bone) const {
    SkeletonComponentSystem* const system = getSkeletonSystem();
    if (!m_instance || system == nullptr) {
        return {};
    }
    const GrannyModel::BoneLookup found = m_instance->getResource()->getModel().findBone(bone);
    if (!found.found) {
        return {};
    }
    return system->sampleBoneLocation(*this, found.index);
}

Vector3<float> SkeletonComponent::getBoneWorldLocation(const std::string& bone) const {
    const Vector3<float> local = getBoneLocation(bone);
    GameObject* const object = getGameObjectPointer();
    if (object == nullptr) {
        return local;
    }
    // A bone that is not found has the local origin, so the answer is then the object's own world
    // position: an object at (5, 0, 0) gives (5, 0, 0).
    return object->ensureTransform()->getWorldTransform().transformPoint(local);
}

}  // namespace engine::hydra
