#pragma once
// The ragdoll of a skinned skeleton: after every world step the bones in its list are posed from the
// bodies they were given, relative to the main body of the object's composite physics component, on
// top of the skeleton's rest pose; the rest of the bones keep their rest pose. The pose is the
// skeleton instance's private one, which is then drawn instead of the animations.
//
// Attaching it adds the object's SkeletonRagdollComponent (or takes the one there); it is active
// when the object has a composite physics component and a skeleton. Removing either of the two
// removes the ragdoll as well. Bones are listed with addBone.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/hydra/box2d/RagdollComponent.h"
#include "engine/hydra/box2d/RigidBody.h"

namespace engine::hydra {
class GameObject_onComponentRemoved;
struct MessageHandlerEntry;
}  // namespace engine::hydra

namespace engine::hydra::box2d {

class Box2DSkeletonRagdollComponent : public RagdollComponent {
    KR_CLASS(Box2DSkeletonRagdollComponent, RagdollComponent)

    struct BoneEntry {
        std::int32_t bone = -1;
        RigidBody body;
    };

    Box2DSkeletonRagdollComponent();
    ~Box2DSkeletonRagdollComponent() override;

    static void registerMessageHandlers(std::vector<MessageHandlerEntry>& out);

    void attached(const class_base* initialData) override;
    void ragdollUpdate(float dt) override;
    void onComponentRemoved(const GameObject_onComponentRemoved& message);

    // Lets the body pose the bone of that name from the next step on. False, listing nothing, without
    // a skeleton, for a bone it lacks or a body that is gone.
    bool addBone(const std::string& bone, const RigidBody& body);
    void clearBones() { m_bones.clear(); }
    [[nodiscard]] const std::vector<BoneEntry>& getBones() const { return m_bones; }

private:
    std::vector<BoneEntry> m_bones;
};

}  // namespace engine::hydra::box2d
