#pragma once
// A game object's place: position, rotation and scale relative to the nearest ancestor object that
// has a transform of its own ("local"), and the world transform composed from the chain of them. At
// most one per object; the object keeps a pointer to it (GameObject::ensureTransform). The world's
// TransformComponentSystem makes it, links it and caches its world transform.
//
// The local transform is written only through the operations here, which keep the Euler-angle cache
// (radians; rotation = qX(x) qY(y) qZ(z)) in step with the rotation and tell the system that the
// world transforms must be recomputed.

#include <cstdint>
#include <vector>

#include "engine/hydra/Component.h"
#include "engine/hydra/Transform.h"
#include "engine/hydra/TransformComponentSystem.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine::hydra {

class GameObject_GatherPropertiesMessage;
class GameObject_onWillChangeHierarchy;
struct MessageHandlerEntry;

class TransformComponent : public Component {
    KR_CLASS(TransformComponent, Component)

    // The axes of the local frame: up, forward and side.
    static const Vector3<float> kUp;
    static const Vector3<float> kForward;
    static const Vector3<float> kSide;

    static void registerMessageHandlers(std::vector<MessageHandlerEntry>& out);

    TransformComponent() = default;
    ~TransformComponent() override = default;

    void attached(const class_base* initialData) override;
    void detached() override;

    [[nodiscard]] const Transform& getLocalTransform() const { return m_local; }
    [[nodiscard]] const Vector3<float>& getLocalPosition() const { return m_local.position; }
    [[nodiscard]] const Vector4<float>& getOrientation() const { return m_local.rotation; }
    [[nodiscard]] const Vector3<float>& getEulerOrientation() const { return m_euler; }
    // The diagonal of the local linear part.
    [[nodiscard]] Vector3<float> getScale() const;

    // The whole local transform; the Euler cache follows the rotation.
    void setLocalTransform(const Transform& transform);
    // Inline: the tweens write it once a step for every object.
    void setLocalPosition(const Vector3<float>& position) {
        m_local.position = position;
        written();
    }
    // Replaces the local linear part by the diagonal matrix of `scale` (shear is dropped).
    void setScale(const Vector3<float>& scale);
    void setLinear(const Matrix3& linear);
    void setOrientation(const Vector4<float>& rotation);
    // The rotation from the angles, which become the cache as given.
    void setEulerOrientation(const Vector3<float>& angles);
    // Position (0, 0, 0), rotation (0, 0, 0, 1), identity linear part, Euler cache (0, 0, 0).
    void setIdentity();
    void setIdentityScale();
    void setIdentityOrientation();

    // The world transform, brought up to date first (it writes the cache even when read).
    // Inline: the renderers ask for every transform once a frame.
    [[nodiscard]] const Transform& getWorldTransform() const {
        // One of no transform system (the stand-in of destroyed objects) has no parent.
        return m_transform_system != nullptr ? m_transform_system->getWorldTransform(*this) : m_local;
    }
    [[nodiscard]] Vector3<float> getWorldPosition() const { return getWorldTransform().position; }
    // The local values that make the world position, or rotation, the given one. The owner object's
    // world transform is the reference; an owner without a transform is given one first.
    void setWorldPosition(const Vector3<float>& position);
    void setWorldOrientation(const Vector4<float>& rotation);

    // Sets the local position (and the rotation from Euler angles) and sends
    // TransformTeleportedMessage to the own object, so that nothing interpolates across the jump.
    void teleport(const Vector3<float>& position);
    void teleport(const Vector3<float>& position, const Vector3<float>& eulerAngles);

    // Turns the forward axis towards a world point by the least rotation; nothing when the point is
    // (nearly) the object's own world position.
    void lookAt(const Vector3<float>& target);
    // Turns the forward axis towards a world point with the up axis towards `up` (world space); an
    // up along the view direction falls back to (0, 1, 0), and a vertical view direction to the least
    // rotation.
    void lookAt(const Vector3<float>& target, const Vector3<float>& up);
    // Turns the forward axis towards a direction of the parent's frame by the least rotation.
    void faceDirection(const Vector3<float>& direction);
    // Turns about an axis of the parent's frame; the axis is normalised, and a zero axis changes
    // nothing.
    void rotate(const Vector3<float>& axis, float angle);
    void rotateUsingWorldAxisAngle(const Vector3<float>& axis, float angle);
    // Local position += vector x amount.
    void moveAlongVector(const Vector3<float>& vector, float amount);
    void moveAlongWorldVector(const Vector3<float>& vector, float amount);

    // The local rotation applied to kUp, kForward and kSide.
    [[nodiscard]] Vector3<float> getUpVector() const;
    [[nodiscard]] Vector3<float> getForwardVector() const;
    [[nodiscard]] Vector3<float> getSideVector() const;

    // Message handlers.
    void onWillChangeHierarchy(GameObject_onWillChangeHierarchy& message);
    // "World Position", "Local Position" (only with an owner), "Euler Orientation" and "Scale".
    void gatherProperties(GameObject_GatherPropertiesMessage& message);

    // v rotated by the unit quaternion q.
    [[nodiscard]] static Vector3<float> rotateVector(const Vector4<float>& q, const Vector3<float>& v);

private:
    void written() {
        if (m_transform_system != nullptr) {
            m_transform_system->noteWrite();
        }
    }
    void refreshEuler();
    // The inverse of the owner object's world transform, the owner getting a transform when it has
    // none; false for a root.
    bool ownerInverse(Transform& out);
    // A world vector in the parent's frame: mapped by the owner's inverse rotation and linear part.
    [[nodiscard]] Vector3<float> toParentVector(const Vector3<float>& v);

    // The system that made it, known from `attached` on; null for a transform of no transform
    // system (the stand-in of destroyed objects). First, in the room the local transform's
    // alignment leaves after the component.
    TransformComponentSystem* m_transform_system = nullptr;
    Transform m_local;
    Vector3<float> m_euler;
};

}  // namespace engine::hydra
