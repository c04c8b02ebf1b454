/*
 * Binds the component to a bone and keeps the skeleton system's list of attachments in step. The
 * bound flag mirrors membership of that list: it is set just before linking and cleared after
 * unlinking. The system works out where the object goes, and is asked for an update at every
 * successful binding and at offset changes while bound.
 */
#include "engine/hydra/skeleton/SkeletonAttachmentComponent.h"

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonComponentSystem.h"
#include "engine/hydra/skeleton/SkeletonResourceInstance.h"
#include "engine/models/SkeletonResource.h"

KR_CLASS_IMPL(engine::hydra::SkeletonAttachmentComponent, engine::hydra::Component,
              "engine::hydra::SkeletonAttachmentComponent")
KR_CLASS_METADATA(
    engine::hydra::SkeletonAttachmentComponent,
    engine::hydra::ClassMetadata::forComponent<engine::hydra::SkeletonAttachmentComponent>(true))

namespace engine::hydra {

SkeletonAttachmentComponent::SkeletonAttachmentComponent() = default;

SkeletonAttachmentComponent::~SkeletonAttachmentComponent() {
    // Does not unlink: detached does that, and has to run before a bound component is destroyed.
    m_bound = false;
    m_instance.reset();
}

SkeletonComponentSystem* SkeletonAttachmentComponent::getSkeletonSystem() const {
    return SkeletonComponentSystem::fast_cast(getSystem());
}

void SkeletonAttachmentComponent::unbind() {
    if (!m_bound) {
        return;
    }
    if (SkeletonComponentSystem* const system = getSkeletonSystem()) {
        system->unlinkAttachment(*this);
    }
    m_bound = false;
}

void SkeletonAttachmentComponent::detached() {
    unbind();
    Component::detached();
}

bool SkeletonAttachmentComponent::bindToSkeletonAndBone(const SkeletonComponent& skeleton,
                                                        const std::string& bone) {
    // The old link is dropped first, so a failure below leaves the component unbound. The bone
    // index and pointer then keep their former values and mean something only while isBound is
    // true.
    m_instance.reset();
    unbind();
    m_instance = skeleton.getInstance();
    SkeletonComponentSystem* const system = getSkeletonSystem();
    if (!m_instance || system == nullptr) {
        return false;
    }
    const GrannyModel::BoneLookup found = m_instance->getResource()->getModel().findBone(bone);
    if (!found.found) {
        return false;
    }
    m_bone_index = found.index;
    m_bone = found.bone;
    m_bound = true;
    system->linkAttachment(*this);
    system->updateAttachment(*this);
    return true;
}

void SkeletonAttachmentComponent::setOffset(const Vector3<float>& offset) {
    m_offset = offset;
    m_has_offset = true;
    if (m_bound) {
        if (SkeletonComponentSystem* const system = getSkeletonSystem()) {
            system->updateAttachment(*this);
        }
    }
}

}  // namespace engine::hydra
