/*
 * Holds a game object's local transform and carries out the moves, turns and facing operations on
 * it. Each operation reduces to a local write that ends in written(), so the system learns that
 * world transforms are stale. Operations given in world space first map their input into the
 * parent's frame with the inverse of the owner's world transform, then use the local setters. The
 * system pointer is set in attached(); without it, writes notify nobody and the world transform is
 * the local one.
 */
#include "engine/hydra/TransformComponent.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>

#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObject_GatherPropertiesMessage.h"
#include "engine/hydra/GameObject_onWillChangeHierarchy.h"
#include "engine/hydra/GatherProperties.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/hydra/TransformComponentSystem.h"
#include "engine/hydra/TransformTeleportedMessage.h"
#include "engine/math/Matrix3.h"

KR_CLASS_IMPL(engine::hydra::TransformComponent, engine::hydra::Component,
              "engine::hydra::TransformComponent")
KR_CLASS_METADATA(engine::hydra::TransformComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::TransformComponent>(
                      true, &engine::hydra::TransformComponent::registerMessageHandlers))

namespace engine::hydra {

// Forward is -Z, which makes side, up and minus forward a right-handed basis. The two-argument
// lookAt builds its matrix on this, so the axes and that matrix must change together.
const Vector3<float> TransformComponent::kUp{0.0F, 1.0F, 0.0F};
const Vector3<float> TransformComponent::kForward{0.0F, 0.0F, -1.0F};
const Vector3<float> TransformComponent::kSide{1.0F, 0.0F, 0.0F};

namespace {

// Below this, a squared distance counts as none: relative to the smaller of the two points' squared
// lengths, as the points may lie far from the origin.
constexpr float kSamePointRatio = 1e-10F;
// Two unit directions whose |cos| lies this close to 1 (relative) count as parallel.
constexpr float kParallelTolerance = 1e-5F;

Eigen::Vector3d toEigen(const Vector3<float>& v) {
    return {v.x, v.y, v.z};
}

Vector4<float> fromEigen(const Eigen::Quaterniond& q) {
    return {static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()),
            static_cast<float>(q.w())};
}

// The squared length decides, so extreme sizes fail too: components near 1e20 overflow to infinity
// and those near 1e-23 underflow to zero. NaN fails the first comparison.
bool isUsableDirection(const Vector3<float>& v) {
    const float lengthSqrd = v.lengthSqrd();
    return lengthSqrd > 0.0F && std::isfinite(lengthSqrd);
}

// A cosine of 0.999995 passes and 0.9999 does not; the limit is an angle of about 0.26 degrees.
// NaN gives false, so callers must catch it separately.
bool nearlyOne(float k) {
    return std::fabs(k - 1.0F) <= kParallelTolerance * std::min(1.0F, k);
}

Matrix3 diagonal(const Vector3<float>& d) {
    Matrix3 m;
    m(0, 0) = d.x;
    m(1, 1) = d.y;
    m(2, 2) = d.z;
    return m;
}

}  // namespace

void TransformComponent::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(
        MessageHandlerEntry::make<TransformComponent, &TransformComponent::onWillChangeHierarchy>());
    out.push_back(MessageHandlerEntry::make<TransformComponent, &TransformComponent::gatherProperties>());
}

// The base class goes first, as getSystem() is asked right after it. A system of another kind
// leaves the pointer null.
void TransformComponent::attached(const class_base* initialData) {
    Component::attached(initialData);
    m_transform_system = TransformComponentSystem::fast_cast(getSystem());
    if (m_transform_system != nullptr) {
        m_transform_system->onComponentAttached(*this);
    }
}

// The reverse of attached: the transform system lets go of the component before the base class
// detaches it.
void TransformComponent::detached() {
    if (m_transform_system != nullptr) {
        m_transform_system->onComponentDetached(*this);
    }
    Component::detached();
}

void TransformComponent::onWillChangeHierarchy(GameObject_onWillChangeHierarchy& message) {
    if (m_transform_system != nullptr) {
        m_transform_system->onWillChangeHierarchy(*this, message);
    }
}

// ---------------------------------------------------------------------------------------------
// Local values

void TransformComponent::refreshEuler() {
    // Must run after the rotation is stored, since it reads m_local. Setters that already know the
    // angles fill m_euler themselves.
    m_euler = m_local.getEulerAngles();
}

Vector3<float> TransformComponent::getScale() const {
    return {m_local.linear(0, 0), m_local.linear(1, 1), m_local.linear(2, 2)};
}

void TransformComponent::setLocalTransform(const Transform& transform) {
    m_local = transform;
    refreshEuler();
    written();
}

void TransformComponent::setScale(const Vector3<float>& scale) {
    setLinear(diagonal(scale));
}

// Touches neither the rotation nor m_euler, so no Euler refresh is needed.
void TransformComponent::setLinear(const Matrix3& linear) {
    m_local.linear = linear;
    written();
}

// The quaternion is stored as given, without normalising; rotateVector and Transform::invert count
// on unit length.
void TransformComponent::setOrientation(const Vector4<float>& rotation) {
    m_local.rotation = rotation;
    refreshEuler();
    written();
}

void TransformComponent::setEulerOrientation(const Vector3<float>& angles) {
    m_local.setEulerAngles(angles);
    // Kept as given instead of derived from the quaternion, which cannot tell 7 radians from
    // 0.717. An angle that a caller keeps increasing therefore reads back without jumps.
    m_euler = angles;
    written();
}

void TransformComponent::setIdentity() {
    m_local = Transform();
    m_euler = {};
    written();
}

void TransformComponent::setIdentityScale() {
    setLinear(Matrix3::identity());
}

void TransformComponent::setIdentityOrientation() {
    m_local.rotation = Transform().rotation;
    m_euler = {};
    written();
}

// The vector is taken in the parent's frame; the object's own rotation does not turn it.
void TransformComponent::moveAlongVector(const Vector3<float>& vector, float amount) {
    setLocalPosition(m_local.position + vector * amount);
}

// ---------------------------------------------------------------------------------------------
// World values

bool TransformComponent::ownerInverse(Transform& out) {
    // Without an object or an owner, `out` stays untouched and callers use their world values
    // directly as local ones.
    GameObject* const object = getGameObjectPointer();
    GameObject* const owner = object == nullptr ? nullptr : object->getOwnerPointer();
    if (owner == nullptr) {
        return false;
    }
    // Copies the world transform before inverting, so the owner's cached one stays intact.
    out = owner->ensureTransform()->getWorldTransform();
    out.invert();
    return true;
}

Vector3<float> TransformComponent::toParentVector(const Vector3<float>& v) {
    Transform inverse;
    if (!ownerInverse(inverse)) {
        return v;
    }
    // The inverse's position is left out because a direction has no place. Under an unrotated
    // owner of scale 2 at (10, 0, 0), the vector (4, 0, 0) becomes (2, 0, 0), wherever the owner
    // stands.
    return quaternionToMatrix3(inverse.rotation) * (inverse.linear * v);
}

// With an unrotated owner of scale 2 at (10, 0, 0), world (14, 0, 0) becomes local (2, 0, 0),
// since 2 x 2 + 10 = 14.
void TransformComponent::setWorldPosition(const Vector3<float>& position) {
    Transform inverse;
    setLocalPosition(ownerInverse(inverse) ? inverse.transformPoint(position) : position);
}

void TransformComponent::setWorldOrientation(const Vector4<float>& rotation) {
    Transform inverse;
    // World rotation is owner rotation times local rotation, so the owner's inverse goes on the
    // left.
    setOrientation(ownerInverse(inverse) ? quaternionMultiply(inverse.rotation, rotation) : rotation);
}

void TransformComponent::moveAlongWorldVector(const Vector3<float>& vector, float amount) {
    moveAlongVector(toParentVector(vector), amount);
}

void TransformComponent::rotate(const Vector3<float>& axis, float angle) {
    if (!isUsableDirection(axis)) {
        return;
    }
    // A unit axis makes r a unit quaternion, so repeated turns do not scale the stored rotation. A
    // half turn about y gives s = 1 and r = (0, 1, 0, 0), up to rounding.
    const Vector3<float> unit = axis.normalized();
    const float s = std::sin(angle * 0.5F);
    const Vector4<float> r{unit.x * s, unit.y * s, unit.z * s, std::cos(angle * 0.5F)};
    // On the left: the axis is one of the parent's frame.
    setOrientation(quaternionMultiply(r, m_local.rotation));
}

void TransformComponent::rotateUsingWorldAxisAngle(const Vector3<float>& axis, float angle) {
    // A uniformly scaled owner changes only the axis's length here, which rotate() normalises
    // away.
    rotate(toParentVector(axis), angle);
}

void TransformComponent::teleport(const Vector3<float>& position) {
    setLocalPosition(position);
    // Sent after the write, so that handlers find the new position; a component without an object
    // sends nothing.
    TransformTeleportedMessage teleported;
    if (GameObject* const object = getGameObjectPointer()) {
        object->sendMessage(&teleported);
    }
}

void TransformComponent::teleport(const Vector3<float>& position, const Vector3<float>& eulerAngles) {
    // Written directly because setEulerOrientation calls written() for both changes; the message
    // then goes out once, with position and rotation in place.
    m_local.position = position;
    setEulerOrientation(eulerAngles);
    TransformTeleportedMessage teleported;
    if (GameObject* const object = getGameObjectPointer()) {
        object->sendMessage(&teleported);
    }
}

// ---------------------------------------------------------------------------------------------
// Facing

Vector3<float> TransformComponent::rotateVector(const Vector4<float>& q, const Vector3<float>& v) {
    // Computes v + w t + a x t with a = (x, y, z) and t = 2 (a x v), without building a matrix.
    // For q = (0, 0, 0.707, 0.707) and v = (1, 0, 0), t is (0, 1.414, 0) and the sum is (0, 1, 0).
    const Vector3<float> axis{q.x, q.y, q.z};
    const Vector3<float> t = Vector3<float>::cross(axis, v) * 2.0F;
    return v + t * q.w + Vector3<float>::cross(axis, t);
}

Vector3<float> TransformComponent::getUpVector() const {
    return rotateVector(m_local.rotation, kUp);
}

// Uses the local rotation alone, which puts the result in the parent's frame; faceDirection needs
// it there to compare it with its argument.
Vector3<float> TransformComponent::getForwardVector() const {
    return rotateVector(m_local.rotation, kForward);
}

Vector3<float> TransformComponent::getSideVector() const {
    return rotateVector(m_local.rotation, kSide);
}

// The direction need not be a unit vector, as FromTwoVectors normalises both inputs. Roll is not
// controlled: the object keeps whatever the shortest arc leaves.
void TransformComponent::faceDirection(const Vector3<float>& direction) {
    if (!isUsableDirection(direction)) {
        return;
    }
    // In double precision: the shortest arc between nearly opposite vectors divides by the small
    // 1 + cos, which single precision leaves with errors of 1e-4. Eigen turns exactly opposite
    // vectors about an axis found from their null space.
    const Eigen::Quaterniond r =
        Eigen::Quaterniond::FromTwoVectors(toEigen(getForwardVector()), toEigen(direction));
    // On the left: both vectors are of the parent's frame, so the turn applies after the present
    // rotation.
    setOrientation(quaternionMultiply(fromEigen(r), m_local.rotation));
}

void TransformComponent::lookAt(const Vector3<float>& target) {
    const Vector3<float> from = getWorldPosition();
    const Vector3<float> offset = target - from;
    // For two points about 1000 from the origin the limit is 1e-10 x 1e6 = 1e-4, a distance of
    // 0.01. If either point is the origin the limit is 0 and only exact coincidence returns. NaN
    // passes this test and is stopped in faceDirection.
    if (offset.lengthSqrd() <= kSamePointRatio * std::min(target.lengthSqrd(), from.lengthSqrd())) {
        return;
    }
    faceDirection(toParentVector(offset));
}

void TransformComponent::lookAt(const Vector3<float>& target, const Vector3<float>& up) {
    const Vector3<float> from = getWorldPosition();
    const Vector3<float> offset = target - from;
    if (offset.lengthSqrd() <= kSamePointRatio * std::min(target.lengthSqrd(), from.lengthSqrd())) {
        return;
    }
    const Vector3<float> d = offset.normalized();
    // The up vector's length says nothing about its direction, so the parallel test uses the cosine.
    Vector3<float> upward = up.normalized();
    const float k = std::fabs(Vector3<float>::dot(d, upward));
    // Rejects an up that is zero, not finite or parallel to the view. The negated comparison also
    // catches a NaN cosine and one that rounding has pushed above 1.
    if (!isUsableDirection(upward) || !(k <= 1.0F) || nearlyOne(k)) {
        // kUp can only stand in when the view is not vertical itself; otherwise the cross product
        // below would be close to zero and its direction meaningless.
        if (nearlyOne(std::fabs(d.y))) {
            faceDirection(toParentVector(d));
            return;
        }
        upward = kUp;
    }
    // Needs normalising because d and upward are rarely perpendicular. For d = (0, 0, -1) and
    // upward = (0, 1, 0) it gives s = (1, 0, 0), which is kSide.
    const Vector3<float> s = Vector3<float>::cross(d, upward).normalized();
    // Up made perpendicular to the view; it has unit length already, as s and d are perpendicular
    // unit vectors.
    const Vector3<float> u = Vector3<float>::cross(s, d);
    // The columns are where the local x, y and z axes end up in the world. The third is -d because
    // forward is -Z, and this sign also keeps the matrix a proper rotation, which the quaternion
    // conversion requires.
    Eigen::Matrix3d axes;
    axes.col(0) = toEigen(s);
    axes.col(1) = toEigen(u);
    axes.col(2) = toEigen(-d);
    // The axes are in world space, so the owner's rotation has to be taken off before storing.
    setWorldOrientation(fromEigen(Eigen::Quaterniond(axes).normalized()));
}

// ---------------------------------------------------------------------------------------------
// Editable properties

void TransformComponent::gatherProperties(GameObject_GatherPropertiesMessage& message) {
    Property* const category = getPropertyCategory(message, *this);
    if (category == nullptr) {
        return;
    }
    using Plain = Property::Plain;
    category->addChild("World Position", Plain(getWorldPosition()),
                       makeValidatedSetter(this, &TransformComponent::setWorldPosition));
    const GameObject* const object = getGameObjectPointer();
    // For an object without an owner the local position equals the world position, so a second
    // entry would repeat the first.
    if (object != nullptr && object->getOwnerPointer() != nullptr) {
        category->addChild("Local Position", Plain(getLocalPosition()),
                           makeValidatedSetter(this, &TransformComponent::setLocalPosition));
    }
    category->addChild("Euler Orientation", Plain(getEulerOrientation()),
                       makeValidatedSetter(this, &TransformComponent::setEulerOrientation));
    // Shows only the diagonal of the linear part; editing it replaces the whole part and drops
    // shear.
    category->addChild("Scale", Plain(getScale()), makeValidatedSetter(this, &TransformComponent::setScale));
}

}  // namespace engine::hydra
