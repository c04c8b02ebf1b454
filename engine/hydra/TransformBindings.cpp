/*
 * Gives Lua scripts a transform value to compute with and the operations of a game object's
 * transform component. Small free functions adapt the C++ calls to plain function signatures, and
 * registerTransformBindings hands them to the binder as properties, methods and constants.
 * Functions on a Transform change that value alone, whereas those on a component go through its
 * own setters, which keep the Euler cache in step and tell the transform system of the write.
 */
#include "engine/hydra/TransformBindings.h"

#include <cmath>

#include "engine/hydra/BindingHelpers.h"
#include "engine/hydra/Transform.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/math/Matrix3.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "krlb/ClassBinder.h"

namespace engine::hydra {

namespace {

using V2 = Vector2<float>;
using V3 = Vector3<float>;
using TC = TransformComponent;

// Writes only the diagonal: a default Matrix3 is the identity and already has zeros elsewhere.
Matrix3 diagonal(const V3& v) {
    Matrix3 m;
    m(0, 0) = v.x;
    m(1, 1) = v.y;
    m(2, 2) = v.z;
    return m;
}

// Leaves out the off-diagonal terms, so reading a scale and writing it back through diagonal()
// loses any shear.
V3 scaleOf(const Matrix3& m) {
    return {m(0, 0), m(1, 1), m(2, 2)};
}

// Transform values.
V3 position(const Transform& t) {
    return t.position;
}
void setPosition(Transform& t, const V3& v) {
    t.position = v;
}
// Worked out from the quaternion on each read, so whole turns are lost: angles set as (0, 0, 7)
// and as (0, 0, 0.717) give the same rotation matrix and read alike.
V3 eulerAngles(const Transform& t) {
    return t.getEulerAngles();
}
void setEulerAngles(Transform& t, const V3& v) {
    t.setEulerAngles(v);
}
V3 scale(const Transform& t) {
    return scaleOf(t.linear);
}
void setScale(Transform& t, const V3& v) {
    t.linear = diagonal(v);
}
void setIdentity(Transform& t) {
    t = Transform();
}
// Works in place. With no rotation, scale 2 and position (4, 0, 0) become scale 0.5 and position
// (-2, 0, 0); a scale with a zero component has no finite inverse.
void inverse(Transform& t) {
    t.invert();
}
// R (L v): the linear part as stored, then the rotation, the quaternion used as stored.
V3 transformVector(const Transform& t, const V3& v) {
    return quaternionToMatrix3(t.rotation) * (t.linear * v);
}
// Differs from transformVector only by the translation: with scale 2, no rotation and position (1,
// 0, 0), the input (1, 0, 0) gives (3, 0, 0) here and (2, 0, 0) there.
V3 transformPoint(const Transform& t, const V3& p) {
    return transformVector(t, p) + t.position;
}

// Transform components.
V3 localPosition(const TC& c) {
    return c.getLocalPosition();
}
void setLocalPosition(TC& c, const V3& v) {
    c.setLocalPosition(v);
}
// Returns the cached angles, so a script reads back exactly what it set, unlike the same property
// of a Transform value.
V3 eulerOrientation(const TC& c) {
    return c.getEulerOrientation();
}
void setEulerOrientation(TC& c, const V3& v) {
    c.setEulerOrientation(v);
}
V3 localScale(const TC& c) {
    return scaleOf(c.getLocalTransform().linear);
}
void setLocalScale(TC& c, const V3& v) {
    c.setScale(v);
}
V3 worldPosition(const TC& c) {
    return c.getWorldPosition();
}
void setWorldPosition(TC& c, const V3& v) {
    c.setWorldPosition(v);
}
void lookAt(TC& c, const V3& target) {
    c.lookAt(target);
}
// Has a name of its own because an overloaded function name could not serve as the template
// argument of Fn; the script still sees one lookAt.
void lookAtWithUp(TC& c, const V3& target, const V3& up) {
    c.lookAt(target, up);
}
void teleport(TC& c, const V3& position) {
    c.teleport(position);
}
void teleportWithAngles(TC& c, const V3& position, const V3& angles) {
    c.teleport(position, angles);
}
void setIdentityTransform(TC& c) {
    c.setIdentity();
}
void setIdentityScale(TC& c) {
    c.setIdentityScale();
}
void setIdentityOrientation(TC& c) {
    c.setIdentityOrientation();
}
// Places the object in its parent's XY plane: z and the linear part stay, while any tilt about x
// or y is replaced.
void set2DTransform(TC& c, const V2& position, float angle) {
    const V3& local = c.getLocalPosition();
    c.setLocalPosition({position.x, position.y, local.z});
    // A turn about z in radians, as a half-angle quaternion: an angle of pi/2 gives (0, 0, 0.707,
    // 0.707).
    c.setOrientation({0.0F, 0.0F, std::sin(angle / 2.0F), std::cos(angle / 2.0F)});
}
void rotate(TC& c, const V3& axis, float angle) {
    c.rotate(axis, angle);
}
void rotateUsingWorldAxisAngle(TC& c, const V3& axis, float angle) {
    c.rotateUsingWorldAxisAngle(axis, angle);
}
void moveAlongWorldVector(TC& c, const V3& v, float amount) {
    c.moveAlongWorldVector(v, amount);
}
// The vector's length counts as well as the amount: (0, 0, 2) with amount 3 moves by 6.
void moveAlongVector(TC& c, const V3& v, float amount) {
    c.moveAlongVector(v, amount);
}
// Follows the local rotation only, so under a rotated owner this is a direction of the parent's
// frame, not of the world.
V3 upVector(const TC& c) {
    return c.getUpVector();
}
V3 forwardVector(const TC& c) {
    return c.getForwardVector();
}
V3 sideVector(const TC& c) {
    return c.getSideVector();
}

// A v3f owned by the class table, a copy of the axis: changing it changes nothing the component uses.
void axisConstant(const krlb::Scope& scope, const char* name, const V3& axis) {
    scope.beginConstant(name);
    krlb::push(scope.state(), axis);
    scope.endConstant();
}

}  // namespace

void registerTransformBindings(lua_State* L) {
    using krlb::Fn;
    using krlb::ReturnTop;
    // Without an argument the script gets the identity; with a Transform it gets a copy that can
    // be changed independently.
    krlb::defineClass<Transform>(krlb::Scope(krlb::globals(L)), "Transform")
        .constructor(krlb::overloads<krlb::Ctor<Transform>, krlb::Ctor<Transform, const Transform&>>)
        .property<&position, &setPosition>("position")
        .property<&eulerAngles, &setEulerAngles>("euler_orientation")
        .property<&scale, &setScale>("scale")
        .method<&setIdentity, ReturnTop>("setIdentity")
        .method<&inverse, ReturnTop>("inverse")
        .method<&transformVector>("transformVector")
        .method<&transformPoint>("transformPoint");
    auto component = detail::bindClass<TC>(L, "TransformComponent");
    // The three writable properties are local values; the world position is reached through the
    // getWorldPosition and setWorldPosition methods.
    component.property<&localPosition, &setLocalPosition>("position")
        .property<&eulerOrientation, &setEulerOrientation>("euler_orientation")
        .property<&localScale, &setLocalScale>("scale")
        .method<&worldPosition>("getWorldPosition")
        .method<&setWorldPosition, ReturnTop>("setWorldPosition")
        .operation("lookAt", krlb::overloads<Fn<&lookAt, ReturnTop>, Fn<&lookAtWithUp, ReturnTop>>)
        .operation("teleport", krlb::overloads<Fn<&teleport, ReturnTop>, Fn<&teleportWithAngles, ReturnTop>>)
        .method<&setIdentityTransform, ReturnTop>("setIdentity")
        .method<&setIdentityScale, ReturnTop>("setIdentityScale")
        .method<&setIdentityOrientation, ReturnTop>("setIdentityOrientation")
        .method<&set2DTransform, ReturnTop>("set2DTransform")
        .method<&rotate, ReturnTop>("rotate")
        .method<&rotateUsingWorldAxisAngle, ReturnTop>("rotateUsingWorldAxisAngle")
        .method<&moveAlongWorldVector, ReturnTop>("moveAlongWorldVector")
        .method<&moveAlongVector, ReturnTop>("moveAlongVector")
        .readOnly<&upVector>("up_vector")
        .readOnly<&forwardVector>("forward_vector")
        .readOnly<&sideVector>("side_vector");
    if (component.bound()) {
        axisConstant(component.scope(), "UP", TC::kUp);
        axisConstant(component.scope(), "SIDE", TC::kSide);
        axisConstant(component.scope(), "FORWARD", TC::kForward);
    }
}

}  // namespace engine::hydra
