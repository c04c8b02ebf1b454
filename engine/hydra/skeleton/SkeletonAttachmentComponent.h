#pragma once
// Makes its game object follow one bone of a skeleton (a weapon in a hand, an effect on a foot): once
// a fixed step, after the skeleton clocks advanced, the object's local transform becomes the bone's
// transform in the skeleton's model space (moved by the offset when one was set), or only its
// position does. The result is in model space, so the object belongs under the skeleton's object.
// The skeleton component system makes it and keeps the bound attachments in one list, those of one
// skeleton side by side so that they share one sample a step. At most one per game object.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/hydra/Component.h"
#include "engine/math/Vector3.h"

namespace os::model {
struct Bone;
}

namespace engine::hydra {

class SkeletonComponent;
class SkeletonComponentSystem;
class SkeletonResourceInstance;

class SkeletonAttachmentComponent : public Component {
    KR_CLASS(SkeletonAttachmentComponent, Component)

    SkeletonAttachmentComponent();
    ~SkeletonAttachmentComponent() override;

    void detached() override;

    // Follows the bone of that name of the skeleton's instance and moves the object there at once.
    // False (the object stays where it is and is no longer moved) when the skeleton has no instance or
    // no such bone.
    bool bindToSkeletonAndBone(const SkeletonComponent& skeleton, const std::string& bone);

    // (0, 0, 0) until one was set.
    [[nodiscard]] Vector3<float> getOffset() const { return m_has_offset ? m_offset : Vector3<float>(); }
    // Applies at once when bound, else at the next binding.
    void setOffset(const Vector3<float>& offset);
    [[nodiscard]] bool hasOffset() const { return m_has_offset; }

    [[nodiscard]] bool getTracksPositionOnly() const { return m_tracks_position_only; }
    // Only the position follows; the object's orientation and scale stay its own.
    void setTracksPositionOnly(bool only) { m_tracks_position_only = only; }

    [[nodiscard]] bool isBound() const { return m_bound; }
    [[nodiscard]] std::int32_t getBoneIndex() const { return m_bone_index; }
    [[nodiscard]] const os::model::Bone* getBone() const { return m_bone; }
    [[nodiscard]] const std::shared_ptr<SkeletonResourceInstance>& getInstance() const { return m_instance; }

private:
    friend class SkeletonComponentSystem;

    [[nodiscard]] SkeletonComponentSystem* getSkeletonSystem() const;
    void unbind();

    bool m_has_offset = false;
    Vector3<float> m_offset;
    std::shared_ptr<SkeletonResourceInstance> m_instance;
    bool m_bound = false;
    std::int32_t m_bone_index = -1;
    const os::model::Bone* m_bone = nullptr;
    bool m_tracks_position_only = false;
};

}  // namespace engine::hydra
