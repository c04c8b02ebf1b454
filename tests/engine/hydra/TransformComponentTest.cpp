/*
 * Checks local and world transforms along trees of game objects, where a transform links to its
 * nearest ancestor that has one and passes over objects without. Expected values come from numpy
 * scripts fed with the same random inputs, or from sums of whole numbers that single precision
 * holds exactly. Changes to the tree must repair the links at once, while memory is freed only by
 * a flush, so several tests read positions both before and after one. World positions are
 * recomputed on each read except in the rendering phases, which tests enter through a TraceSystem
 * callback at phase 240.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/DefaultComponentSystem.h"
#include "engine/hydra/GameObject_GatherPropertiesMessage.h"
#include "engine/hydra/GameObject_onWillChangeHierarchy.h"
#include "engine/hydra/Property.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/TransformComponentSystem.h"
#include "engine/hydra/TransformTeleportedMessage.h"
#include "engine/memory/Mempool.h"
#include "tests/engine/hydra/HydraFixture.h"
#include "tests/engine/math/MathTestUtil.h"
#include "tests/support/Python.h"

namespace kr::test {

// Notes every teleport of its object.
class TeleportListener : public engine::hydra::Component {
    KR_CLASS(TeleportListener, engine::hydra::Component)

    static void registerMessageHandlers(std::vector<engine::hydra::MessageHandlerEntry>& out) {
        // The handler entry is built from the member function, whose parameter type selects the
        // message it receives.
        out.push_back(
            engine::hydra::MessageHandlerEntry::make<TeleportListener, &TeleportListener::onTeleported>());
    }
    void onTeleported(engine::hydra::TransformTeleportedMessage& /*message*/) { ++teleports; }

    int teleports = 0;
};

// Destroys the new owner of the first move it hears of.
class OwnerWrecker : public engine::hydra::Component {
    KR_CLASS(OwnerWrecker, engine::hydra::Component)

    static void registerMessageHandlers(std::vector<engine::hydra::MessageHandlerEntry>& out) {
        out.push_back(engine::hydra::MessageHandlerEntry::make<OwnerWrecker, &OwnerWrecker::onMove>());
    }
    // A move to no owner is passed over and leaves `done` unset, so the first move to a real owner
    // is still caught. The flag is set before destroy(), so a further move message caused by the
    // destruction would not destroy again.
    void onMove(engine::hydra::GameObject_onWillChangeHierarchy& message) {
        if (!done && message.getNewOwner() != nullptr) {
            done = true;
            message.getNewOwner()->destroy();
        }
    }

    bool done = false;
};

// A transform of a larger class: its block cannot take a standard transform's place.
class WideTransform : public engine::hydra::TransformComponent {
    KR_CLASS(WideTransform, engine::hydra::TransformComponent)

    unsigned char padding[200] = {};
};

}  // namespace kr::test

// The registration macros name the classes in full and stand outside the namespace, which is why
// it is closed above and opened again below. WideTransform registers the message handlers of
// TransformComponent, so it answers the same messages as its base class.
KR_CLASS_IMPL(kr::test::OwnerWrecker, engine::hydra::Component, "test::OwnerWrecker")
KR_CLASS_METADATA(kr::test::OwnerWrecker, engine::hydra::ClassMetadata::forComponent<kr::test::OwnerWrecker>(
                                              false, &kr::test::OwnerWrecker::registerMessageHandlers))
KR_CLASS_IMPL(kr::test::WideTransform, engine::hydra::TransformComponent, "test::WideTransform")
KR_CLASS_METADATA(kr::test::WideTransform,
                  engine::hydra::ClassMetadata::forComponent<kr::test::WideTransform>(
                      true, &engine::hydra::TransformComponent::registerMessageHandlers))
KR_CLASS_IMPL(kr::test::TeleportListener, engine::hydra::Component, "test::TeleportListener")
KR_CLASS_METADATA(kr::test::TeleportListener,
                  engine::hydra::ClassMetadata::forComponent<kr::test::TeleportListener>(
                      false, &kr::test::TeleportListener::registerMessageHandlers))

namespace kr::test {
namespace {

using engine::Matrix3;
using engine::Matrix4;
using engine::Property;
using engine::hydra::GameObject;
using engine::hydra::GameObjectHandle;
using engine::hydra::Transform;
using engine::hydra::TransformComponent;
using engine::hydra::TransformComponentSystem;

constexpr float kPi = std::numbers::pi_v<float>;

// Quaternion algebra and 4x4 matrices from the definitions: the rotation of q is q v q* applied to
// the unit vectors, a transform maps p to R(q) (L p) + position.
const char* const kNumpyPrelude =
    "import numpy as np\n"
    "def qmul(a, b):\n"
    "    (ax, ay, az, aw), (bx, by, bz, bw) = a, b\n"
    "    return np.array([aw*bx + ax*bw + ay*bz - az*by, aw*by - ax*bz + ay*bw + az*bx,\n"
    "                     aw*bz + ax*by - ay*bx + az*bw, aw*bw - ax*bx - ay*by - az*bz])\n"
    "def conj(q): return np.array([-q[0], -q[1], -q[2], q[3]])\n"
    "def rot(q):\n"
    "    q = np.asarray(q, dtype=np.float64)\n"
    "    cols = [qmul(qmul(q, np.append(e, 0.0)), conj(q))[:3] for e in np.eye(3)]\n"
    "    return np.array(cols).T\n"
    "def mat(t):\n"
    "    m = np.eye(4)\n"
    "    m[:3, :3] = rot(t[3:7]) @ np.asarray(t[7:16]).reshape(3, 3).T\n"
    "    m[:3, 3] = t[0:3]\n"
    "    return m\n"
    "def axisangle(n, a): n = n / np.linalg.norm(n); return np.append(n * np.sin(a / 2), np.cos(a / 2))\n"
    "def rx(a): c, s = np.cos(a), np.sin(a); return np.array([[1,0,0],[0,c,-s],[0,s,c]])\n"
    "def ry(a): c, s = np.cos(a), np.sin(a); return np.array([[c,0,s],[0,1,0],[-s,0,c]])\n"
    "def rz(a): c, s = np.cos(a), np.sin(a); return np.array([[c,-s,0],[s,c,0],[0,0,1]])\n"
    "out = lambda m: print(' '.join(repr(float(x)) for x in np.ravel(m)))\n";

// Four random components divided by their length give a unit quaternion. The braces fix the order
// in which the numbers are drawn from left to right, so one seed gives the same quaternion with
// every compiler.
Vector4<float> randomRotation(FloatSource& source) {
    const Vector4<float> q{source.next(-1, 1), source.next(-1, 1), source.next(-1, 1), source.next(-1, 1)};
    return q * (1.0F / std::sqrt(q.lengthSqrd()));
}

Vector3<float> randomVector(FloatSource& source, float range) {
    return {source.next(-range, range), source.next(-range, range), source.next(-range, range)};
}

// Scale and shear, kept well away from singular.
Transform randomTransform(FloatSource& source) {
    // The diagonal of the linear part lies between 0.5 and 2 and the rest within 0.3 of zero, so
    // the axes are stretched unevenly and sheared as well. Code that treats the linear part as a
    // plain scale would not match numpy.
    Transform t;
    t.position = randomVector(source, 5.0F);
    t.rotation = randomRotation(source);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            t.linear(r, c) = r == c ? source.next(0.5F, 2.0F) : source.next(-0.3F, 0.3F);
        }
    }
    return t;
}

void append(std::vector<float>& out, const Vector3<float>& v) {
    out.insert(out.end(), {v.x, v.y, v.z});
}

// w goes last, as in the scripts, where q[3] is the real part.
void append(std::vector<float>& out, const Vector4<float>& q) {
    out.insert(out.end(), {q.x, q.y, q.z, q.w});
}

// 16 numbers: position, rotation, the linear part as stored (column by column).
void append(std::vector<float>& out, const Transform& t) {
    // The nine linear values go out in storage order, so the scripts reshape them to 3 by 3 and
    // transpose. A change of this layout must be made in `mat` of the prelude too.
    append(out, t.position);
    append(out, t.rotation);
    out.insert(out.end(), t.linear.m, t.linear.m + 9);
}

// The expected values are numpy's row-by-row flattening, so Matrix4 is compared row by row, with
// the translation in elements 3, 7 and 11, unlike the columns of the linear part. The tolerance
// grows with the value: 2e-5 at an expected 9 allows 2e-4.
void expectNear(const Matrix4& got, const double* expected, double tolerance) {
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(got.m[k], expected[k], tolerance * (1.0 + std::fabs(expected[k]))) << "element " << k;
    }
}

void expectNear(const Vector3<float>& got, const double* expected, double tolerance) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(got[k], expected[k], tolerance * (1.0 + std::fabs(expected[k]))) << "component " << k;
    }
}

// Quaternions q and -q are the same rotation.
void expectSameRotation(const Vector4<float>& got, const double* expected, double tolerance) {
    // A negative dot product means that the two quaternions lie on opposite sides, so the result
    // is flipped before the comparison. For example (0, 0, 0, -1) against (0, 0, 0, 1) gives -1,
    // and after the flip both are equal.
    const double sign =
        got.x * expected[0] + got.y * expected[1] + got.z * expected[2] + got.w * expected[3] < 0.0 ? -1.0
                                                                                                    : 1.0;
    EXPECT_NEAR(got.x * sign, expected[0], tolerance);
    EXPECT_NEAR(got.y * sign, expected[1], tolerance);
    EXPECT_NEAR(got.z * sign, expected[2], tolerance);
    EXPECT_NEAR(got.w * sign, expected[3], tolerance);
}

// The tolerance is absolute here. Callers pass 0.0F where the sums are exact, and then only equal
// components pass.
void expectNear(const Vector3<float>& got, const Vector3<float>& expected, float tolerance) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
}

class TransformComponentTest : public HydraTest {
protected:
    // The base fixture must set the world up before world.created() can run, and the system is
    // looked up after both. Stopping here on a null system spares the tests a null pointer later.
    void SetUp() override {
        HydraTest::SetUp();
        world.created();
        transforms = world.getComponentSystem<TransformComponentSystem>();
        ASSERT_NE(transforms, nullptr);
    }

    // Also works on an object that already has a transform, because ensureTransform() returns the
    // existing one and its local values are then replaced.
    TransformComponent* transformed(GameObject* object, const Transform& local) {
        TransformComponent* const transform = object->ensureTransform();
        transform->setLocalTransform(local);
        return transform;
    }
    // The plain pointer is good until a flush frees the object. Tests that destroy objects drop
    // such pointers or check their own records before using them.
    static GameObject* child(GameObject* owner) { return owner->spawn().get(); }
    // The world position of `object` through the system, read outside the caching window.
    static Vector3<float> worldPosition(GameObject* object) {
        // The object must have a transform, since the component pointer is used unchecked.
        return object->getTransformComponent()->getWorldPosition();
    }

    TransformComponentSystem* transforms = nullptr;
};

// The world transform is the product of the local transforms of the transformed ancestors, skipping
// objects without one; the world-space setters give the local values that numpy finds from the
// inverse of the parent's world matrix.
TEST_F(TransformComponentTest, WorldTransformsAndWorldSettersAgreeWithNumpy) {
    constexpr int kTrials = 20;
    FloatSource source(34);
    std::vector<float> data;
    struct Trial {
        TransformComponent* leaf;
        TransformComponent* sibling;
        TransformComponent* placed;
        TransformComponent* moved;
        TransformComponent* turned;
        TransformComponent* oriented;
    };
    std::vector<Trial> trials;
    std::vector<Vector3<float>> points;
    for (int n = 0; n < kTrials; ++n) {
        // a(T) -> b -> c(T) -> {leaf, placed, moved, turned, oriented}(T); b -> sibling(T).
        const Transform a = randomTransform(source);
        const Transform c = randomTransform(source);
        const Transform leaf = randomTransform(source);
        const Transform sibling = randomTransform(source);
        // Four siblings start from this one local transform, and each then gets a different
        // world-space operation. What a setter changes can so be compared with the same starting
        // values.
        const Transform rest = randomTransform(source);
        GameObject* const objectA = make();
        transformed(objectA, a);
        GameObject* const objectB = child(objectA);
        GameObject* const objectC = child(objectB);
        transformed(objectC, c);
        Trial trial{};
        trial.leaf = transformed(child(objectC), leaf);
        trial.sibling = transformed(child(objectB), sibling);
        trial.placed = transformed(child(objectC), rest);
        trial.moved = transformed(child(objectC), rest);
        trial.turned = transformed(child(objectC), rest);
        trial.oriented = transformed(child(objectC), rest);

        const Vector3<float> point = randomVector(source, 8.0F);
        const Vector3<float> vector = randomVector(source, 2.0F);
        const float amount = source.next(-3.0F, 3.0F);
        const Vector3<float> axis = randomVector(source, 3.0F);
        const float angle = source.next(-3.0F, 3.0F);
        const Vector4<float> orientation = randomRotation(source);
        // The setters need the parent's inverse in different ways: a point takes the full inverse
        // matrix, a movement vector and a rotation axis only its 3 by 3 part, and an orientation
        // only the ancestors' rotations, without their scale or shear.
        trial.placed->setWorldPosition(point);
        points.push_back(point);
        trial.moved->moveAlongWorldVector(vector, amount);
        trial.turned->rotateUsingWorldAxisAngle(axis, angle);
        trial.oriented->setWorldOrientation(orientation);
        trials.push_back(trial);

        // A record is 5 transforms of 16 numbers, then 3 + 3 + 1 + 3 + 1 + 4 more, 95 in all. The
        // order must match the slices in the script, where the point starts at 80 and the
        // orientation at 91.
        for (const Transform* t : {&a, &c, &leaf, &sibling, &rest}) {
            append(data, *t);
        }
        append(data, point);
        append(data, vector);
        data.push_back(amount);
        append(data, axis);
        data.push_back(angle);
        append(data, orientation);
    }
    // The object between the two transformed ancestors adds nothing, so the parent matrix is
    // mat(A) @ mat(C). The sibling hangs below that middle object and is therefore placed by A
    // alone. The world-axis turn is multiplied on the left of the old rotation, and the world
    // orientation is the inverse of the ancestors' combined rotation times the wanted one.
    const std::string script = std::string(kNumpyPrelude) + "data = np.array(" + pythonList(data) +
                               ", dtype=np.float64)\n"
                               "for rec in data.reshape(-1, 95):\n"
                               "    A, C, LEAF, SIB, REST = (rec[16*k:16*k+16] for k in range(5))\n"
                               "    p, v, amount, axis, angle, q = rec[80:83], rec[83:86], rec[86], "
                               "rec[87:90], rec[90], rec[91:95]\n"
                               "    parent = mat(A) @ mat(C)\n"
                               "    out(parent @ mat(LEAF)); out(mat(A) @ mat(SIB))\n"
                               "    inv = np.linalg.inv(parent)\n"
                               "    out((inv @ np.append(p, 1.0))[:3])\n"
                               "    out(REST[0:3] + inv[:3, :3] @ v * amount)\n"
                               "    out(qmul(axisangle(inv[:3, :3] @ axis, angle), REST[3:7]))\n"
                               "    out(qmul(conj(qmul(A[3:7], C[3:7])), q))\n";
    const std::vector<double> ref = parseNumbers(runPython(script));
    // One trial prints two matrices, two positions and two quaternions, 46 numbers, found at
    // offsets 0, 16, 32, 35, 38 and 42. The count is asserted first because the loop below reads
    // through a bare pointer.
    constexpr std::size_t kPerTrial = 16 + 16 + 3 + 3 + 4 + 4;
    ASSERT_EQ(ref.size(), kTrials * kPerTrial);
    for (int n = 0; n < kTrials; ++n) {
        SCOPED_TRACE(n);
        const double* expected = &ref[n * kPerTrial];
        const Trial& trial = trials[n];
        expectNear(trial.leaf->getWorldTransform().toMatrix(), expected, 2e-5);
        expectNear(trial.sibling->getWorldTransform().toMatrix(), expected + 16, 2e-5);
        expectNear(trial.placed->getLocalPosition(), expected + 32, 5e-5);
        // Besides the local value from numpy, the way back is checked: reading the world position
        // returns the point that was set.
        expectNear(trial.placed->getWorldPosition(), points[n], 1e-4F);
        expectNear(trial.moved->getLocalPosition(), expected + 35, 5e-5);
        expectSameRotation(trial.turned->getOrientation(), expected + 38, 2e-5);
        expectSameRotation(trial.oriented->getOrientation(), expected + 42, 2e-5);
    }
}

// Euler angles (x, y, z) mean Rx(x) Ry(y) Rz(z): angles set give that rotation, and a rotation set
// reads back as angles of that product; the axis vectors are the rotation's columns.
TEST_F(TransformComponentTest, EulerAnglesRoundTripThroughNumpy) {
    constexpr int kCount = 50;
    FloatSource source(7);
    GameObject* const object = make();
    TransformComponent* const transform = object->ensureTransform();
    std::vector<float> data;
    std::vector<Vector4<float>> fromAngles;
    std::vector<Vector3<float>> angles;
    std::vector<Vector4<float>> rotations;
    std::vector<Vector3<float>> readBack;
    std::vector<Vector3<float>> axes;
    for (int n = 0; n < kCount; ++n) {
        // y stays within 1.5, just short of a quarter turn (1.571), where x and z would turn about
        // the same line and the angles would no longer be unique.
        angles.emplace_back(source.next(-3.1F, 3.1F), source.next(-1.5F, 1.5F), source.next(-3.1F, 3.1F));
        transform->setEulerOrientation(angles.back());
        EXPECT_EQ(transform->getEulerOrientation(), angles.back()) << "the given angles are the cache";
        fromAngles.push_back(transform->getOrientation());

        rotations.push_back(randomRotation(source));
        // Setting a quaternion must discard the angles cached by setEulerOrientation() above. If
        // it did not, the next read would return the old angles, and the product in the script
        // would not match this rotation.
        transform->setOrientation(rotations.back());
        readBack.push_back(transform->getEulerOrientation());
        axes.push_back(transform->getUpVector());
        axes.push_back(transform->getForwardVector());
        axes.push_back(transform->getSideVector());

        append(data, angles.back());
        append(data, fromAngles.back());
        append(data, rotations.back());
        append(data, readBack.back());
    }
    // Angles are compared through the rotation matrices they make, because different triples can
    // stand for one rotation. The script prints differences for the set and the read-back angles,
    // then the rotated y, -z and x axes in the order in which `axes` was filled.
    const std::string script =
        std::string(kNumpyPrelude) + "data = np.array(" + pythonList(data) +
        ", dtype=np.float64)\n"
        "for rec in data.reshape(-1, 14):\n"
        "    a, qa, q, e = rec[0:3], rec[3:7], rec[7:11], rec[11:14]\n"
        "    out(rx(a[0]) @ ry(a[1]) @ rz(a[2]) - rot(qa))\n"
        "    out(rx(e[0]) @ ry(e[1]) @ rz(e[2]) - rot(q))\n"
        "    out(rot(q) @ [0, 1, 0]); out(rot(q) @ [0, 0, -1]); out(rot(q) @ [1, 0, 0])\n";
    const std::vector<double> ref = parseNumbers(runPython(script));
    // A record yields 9 + 9 + 9 numbers: two difference matrices, which must be zero, and three
    // axis vectors starting at 18.
    ASSERT_EQ(ref.size(), static_cast<std::size_t>(kCount) * 27);
    for (int n = 0; n < kCount; ++n) {
        SCOPED_TRACE(n);
        for (int k = 0; k < 18; ++k) {
            EXPECT_NEAR(ref[n * 27 + k], 0.0, 1e-5) << "element " << k;
        }
        for (int k = 0; k < 3; ++k) {
            expectNear(axes[3 * n + k], &ref[n * 27 + 18 + 3 * k], 2e-6);
        }
    }
}

// The facing operations against the direction numpy computes: the forward axis (-z) ends on the
// target in world space, also under a rotated owner and for a second target; with an up vector the
// world rotation is the frame (side, up, -direction).
TEST_F(TransformComponentTest, FacingAgreesWithNumpy) {
    constexpr int kTrials = 20;
    FloatSource source(21);
    std::vector<float> data;
    std::vector<TransformComponent*> parents;
    std::vector<TransformComponent*> pointed;
    std::vector<TransformComponent*> framed;
    for (int n = 0; n < kTrials; ++n) {
        // Only position and rotation are set, so the parent does not shear and the child's world
        // rotation is simply the parent's times its own. The script relies on that.
        Transform parent;
        parent.position = randomVector(source, 5.0F);
        parent.rotation = randomRotation(source);
        GameObject* const owner = make();
        parents.push_back(transformed(owner, parent));
        Transform local;
        local.position = randomVector(source, 3.0F);
        local.rotation = randomRotation(source);
        TransformComponent* const a = transformed(child(owner), local);
        TransformComponent* const b = transformed(child(owner), local);
        const Vector3<float> first = randomVector(source, 10.0F);
        const Vector3<float> second = randomVector(source, 10.0F);
        // Its y component lies between 1 and 3, so the up vector is never zero and the fallbacks
        // for a missing up do not come into play.
        const Vector3<float> up = randomVector(source, 1.0F) + Vector3<float>(0.0F, 2.0F, 0.0F);
        // The second call starts from an orientation that already faces the first target, so it
        // shows that the result depends on the target and not on the turn before. `b` starts from
        // the same local values and uses the version with an up vector.
        a->lookAt(first);
        a->lookAt(second);
        b->lookAt(first, up);
        pointed.push_back(a);
        framed.push_back(b);
        // The second target goes before the first, because the script takes `target` for `a` from
        // 10 to 13 and `first` for `b` from 13 to 16. Together the record has 27 numbers.
        append(data, parent.position);
        append(data, parent.rotation);
        append(data, local.position);
        append(data, second);
        append(data, first);
        append(data, up);
        append(data, a->getOrientation());
        append(data, b->getOrientation());
    }
    // Without an up vector the roll about the view direction is left open, so only the forward
    // axis of `a` is compared. With one the whole frame is fixed: side is direction cross up, the
    // true up is side cross direction, and all nine elements are compared. That makes 3 + 9 = 12
    // numbers a trial.
    const std::string script =
        std::string(kNumpyPrelude) + "data = np.array(" + pythonList(data) +
        ", dtype=np.float64)\n"
        "for rec in data.reshape(-1, 27):\n"
        "    pp, pq, lp, target, first, up, qa, qb = rec[0:3], rec[3:7], rec[7:10], rec[10:13], "
        "rec[13:16], rec[16:19], rec[19:23], rec[23:27]\n"
        "    w = pp + rot(pq) @ lp\n"
        "    d = (target - w) / np.linalg.norm(target - w)\n"
        "    out(rot(pq) @ rot(qa) @ [0, 0, -1] - d)\n"
        "    d = (first - w) / np.linalg.norm(first - w)\n"
        "    s = np.cross(d, up); s /= np.linalg.norm(s)\n"
        "    u = np.cross(s, d)\n"
        "    out(rot(pq) @ rot(qb) - np.column_stack([s, u, -d]))\n";
    const std::vector<double> ref = parseNumbers(runPython(script));
    ASSERT_EQ(ref.size(), static_cast<std::size_t>(kTrials) * 12);
    for (std::size_t k = 0; k < ref.size(); ++k) {
        EXPECT_NEAR(ref[k], 0.0, 2e-5) << "trial " << k / 12 << ", element " << k % 12;
    }
}

TEST_F(TransformComponentTest, FacingFallsBackWhereTheDirectionsDegenerate) {
    // An empty `up` selects the one-argument lookAt(), which is a different case from an up vector
    // of zero length.
    struct Case {
        const char* name;
        Vector3<float> target;
        std::optional<Vector3<float>> up;
        // The forward and up axes afterwards; nothing turns when they are the start's.
        Vector3<float> forward;
        Vector3<float> upAxis;
    };
    const float h = std::sqrt(0.5F);
    // The objects stand at (1, 2, 3) unturned, so their forward axis is (0, 0, -1). A target at
    // (2, 2, 2) gives the direction (1, 0, -1), of length 1.414, hence the two components of h. In
    // the vertical case a quarter turn about x takes forward to (0, 1, 0) and up to (0, 0, 1).
    const std::vector<Case> cases = {
        {"own position", {1, 2, 3}, std::nullopt, {0, 0, -1}, {0, 1, 0}},
        {"own position with up", {1, 2, 3}, Vector3<float>{0, 1, 0}, {0, 0, -1}, {0, 1, 0}},
        // An up along the view direction is replaced by (0, 1, 0).
        {"up along the view", {2, 2, 3}, Vector3<float>{3, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"zero up", {1, 2, 2}, Vector3<float>{0, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"long up", {1, 2, 2}, Vector3<float>{0, 5, 0}, {0, 0, -1}, {0, 1, 0}},
        // Looking straight up with an up along it: the least rotation, about x.
        {"vertical", {1, 7, 3}, Vector3<float>{0, 1, 0}, {0, 1, 0}, {0, 0, 1}},
        {"diagonal", {2, 2, 2}, std::nullopt, {h, 0, -h}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* const object = make();
        TransformComponent* const transform = object->ensureTransform();
        transform->setLocalPosition({1, 2, 3});
        if (c.up) {
            transform->lookAt(c.target, *c.up);
        } else {
            transform->lookAt(c.target);
        }
        expectNear(transform->getForwardVector(), c.forward, 1e-6F);
        expectNear(transform->getUpVector(), c.upAxis, 1e-6F);
        // A division by a zero length would leave NaN in the quaternion, and NaN fails this
        // comparison too.
        EXPECT_NEAR(transform->getOrientation().lengthSqrd(), 1.0F, 1e-6F);
    }
}

TEST_F(TransformComponentTest, RotateTurnsAboutTheNormalisedAxisInTheParentsFrame) {
    GameObject* const object = make();
    TransformComponent* const transform = object->ensureTransform();
    transform->setEulerOrientation({kPi / 2, 0, 0});  // forward now (0, 1, 0)
    transform->rotate({0, 0, 2}, kPi / 2);            // about the parent's z: forward to (-1, 0, 0)
    expectNear(transform->getForwardVector(), {-1, 0, 0}, 1e-6F);
    EXPECT_NEAR(transform->getOrientation().lengthSqrd(), 1.0F, 1e-6F) << "a long axis does not scale";
    // The cached angles must be those of the new quaternion, exactly: rotate() may not leave the
    // angles set at the start behind.
    expectNear(transform->getEulerOrientation(), transform->getLocalTransform().getEulerAngles(), 0.0F);

    const Vector4<float> before = transform->getOrientation();
    // Neither axis can be normalised. A turn made from either would spoil the quaternion for good,
    // so the orientation must stay equal bit for bit in value, not merely close.
    transform->rotate({0, 0, 0}, 1.0F);
    transform->rotate({NAN, 0, 0}, 1.0F);
    EXPECT_EQ(transform->getOrientation(), before) << "no axis, no turn";
}

// Adding a transform to an object between a transformed ancestor and transformed descendants makes
// those descendants follow it; removing it hands them back. Descendants below another transform keep
// their link.
TEST_F(TransformComponentTest, InsertingOrRemovingAMiddleTransformRelinksItsDescendants) {
    // Each transform shifts along an axis of its own: x shows the root, y the middle one, and z
    // counts the transforms passed below. A wrong link can be read off the position.
    Transform shift;
    shift.position = {10, 0, 0};
    Transform lift;
    lift.position = {0, 100, 0};
    Transform step;
    step.position = {0, 0, 1};
    GameObject* const root = make();
    transformed(root, shift);
    GameObject* const middle = child(root);
    GameObject* const below = child(middle);
    transformed(below, step);
    GameObject* const deeper = child(below);
    transformed(deeper, step);
    GameObject* const bare = child(middle);
    GameObject* const underBare = child(bare);
    transformed(underBare, step);

    // The middle object has no transform yet, so both descendants link straight to the root: 10
    // from it and 1 of their own.
    expectNear(worldPosition(below), {10, 0, 1}, 0.0F);
    expectNear(worldPosition(underBare), {10, 0, 1}, 0.0F);

    // The new transform must take over the links of `below` and of `underBare`, which is reached
    // through an object without a transform. `deeper` follows by way of `below`, hence z = 2.
    transformed(middle, lift);
    expectNear(worldPosition(below), {10, 100, 1}, 0.0F);
    expectNear(worldPosition(deeper), {10, 100, 2}, 0.0F);
    expectNear(worldPosition(underBare), {10, 100, 1}, 0.0F);
    EXPECT_EQ(TransformComponentSystem::prefixOf(deeper->getTransformComponent())->parent,
              TransformComponentSystem::prefixOf(below->getTransformComponent()))
        << "below a transformed descendant nothing moves";

    // The component is gone from its object at once, but its memory stays until the flush. The
    // links must already be handed back here, since a link kept until the flush would then point
    // at freed memory.
    middle->removeComponent(middle->getTransformComponent());
    EXPECT_EQ(middle->getTransformComponent(), nullptr);
    expectNear(worldPosition(below), {10, 0, 1}, 0.0F);
    expectNear(worldPosition(deeper), {10, 0, 2}, 0.0F);
    expectNear(worldPosition(underBare), {10, 0, 1}, 0.0F);
    world.flushDestroyed();  // frees the removed transform
    expectNear(worldPosition(deeper), {10, 0, 2}, 0.0F);
    // Root, below, deeper and underBare are left.
    EXPECT_EQ(transforms->getComponentCount(), 4);
}

TEST_F(TransformComponentTest, ReparentingFollowsTheNearestTransformedAncestor) {
    Transform at1;
    at1.position = {1, 0, 0};
    Transform at2;
    at2.position = {2, 0, 0};
    Transform step;
    step.position = {0, 1, 0};
    GameObject* const first = make();
    transformed(first, at1);
    GameObject* const second = make();
    transformed(second, at2);
    GameObject* const bare = child(first);
    GameObject* const x = child(bare);
    transformed(x, step);
    GameObject* const y = child(x);
    transformed(y, step);

    // An object without a transform moves: the transforms linked through it follow the new owner.
    ASSERT_TRUE(bare->setOwner(GameObjectHandle(second)));
    // Now x takes 2 from the second owner in place of 1 from the first. y keeps its link to x and
    // moves along without any change of its own.
    expectNear(worldPosition(x), {2, 1, 0}, 0.0F);
    expectNear(worldPosition(y), {2, 2, 0}, 0.0F);
    // A transformed object moves: it takes the new link; its subtree keeps linking to it.
    ASSERT_TRUE(x->setOwner(GameObjectHandle()));
    // Without an owner no ancestor adds to x, so only its own step is left.
    expectNear(worldPosition(x), {0, 1, 0}, 0.0F);
    expectNear(worldPosition(y), {0, 2, 0}, 0.0F);
    // Here x hangs directly under `first`, without the object that stood between them at the
    // start.
    ASSERT_TRUE(x->setOwner(GameObjectHandle(first)));
    expectNear(worldPosition(y), {1, 2, 0}, 0.0F);
}

// A handler that destroys the new owner calls the move off; the links it had already moved come
// back before the owner's transform is freed.
TEST_F(TransformComponentTest, AMoveCalledOffByAHandlerKeepsTheOldLinks) {
    // The component type must be known to a system before addComponent() can create one.
    world.getComponentSystem<engine::hydra::DefaultComponentSystem>()->addComponentType<OwnerWrecker>();
    Transform at;
    at.position = {1, 0, 0};
    GameObject* const first = make();
    transformed(first, at);
    GameObject* const second = make();
    transformed(second, at);
    GameObject* const moved = child(first);
    transformed(moved, at);
    moved->addComponent<OwnerWrecker>();
    // The handler destroys `second` while the move is in progress, and setOwner() reports the
    // failure and leaves the owner unchanged.
    EXPECT_FALSE(moved->setOwner(GameObjectHandle(second)));
    EXPECT_EQ(moved->getOwnerPointer(), first);
    // This frees the transform of `second`. A link still pointing to it would be read from freed
    // memory in the next line; the expected x is 1 from `first` plus 1 of its own.
    world.flushDestroyed();
    expectNear(worldPosition(moved), {2, 0, 0}, 0.0F);
}

TEST_F(TransformComponentTest, WorldSettersGiveAnOwnerWithoutTransformOne) {
    Transform shift;
    shift.position = {5, 0, 0};
    GameObject* const root = make();
    transformed(root, shift);
    GameObject* const owner = child(root);
    GameObject* const object = child(owner);
    TransformComponent* const transform = object->ensureTransform();
    // The direct owner has no transform, so the setter gives it one with default values, which
    // moves nothing. The local position is then found against the root's shift: (6, 1, 0) minus
    // (5, 0, 0) is (1, 1, 0).
    transform->setWorldPosition({6, 1, 0});
    ASSERT_NE(owner->getTransformComponent(), nullptr);
    EXPECT_EQ(owner->getTransformComponent()->getLocalTransform(), Transform());
    EXPECT_EQ(transform->getLocalPosition(), Vector3<float>(1, 1, 0));
    expectNear(transform->getWorldPosition(), {6, 1, 0}, 0.0F);
}

// Reads in the rendering phases (239 to 254) come from the cache, computed at most once per frame;
// a local change is seen at once everywhere else, and in the next frame's window even when that
// frame takes no fixed step.
TEST_F(TransformComponentTest, TheCacheServesTheRenderingPhasesAndMissesNoWrite) {
    GameObject* const root = make();
    TransformComponent* const parent = root->ensureTransform();
    GameObject* const object = child(root);
    TransformComponent* const transform = object->ensureTransform();
    transform->setLocalPosition({0, 1, 0});

    // Phase 210 writes as a script's variable_tick would; phase 240 reads twice around a write, as
    // a renderer and a late writer would; phase 100 writes and reads in the fixed step.
    auto traced = std::make_unique<TraceSystem>();
    // The three phases stand for a fixed step, a variable phase before the rendering window, and
    // the window itself. The system belongs to the world after it is added, and the plain pointer
    // is kept to set the callback.
    traced->phases = {{100, 1}, {210, 1}, {240, 1}};
    auto* const trace = static_cast<TraceSystem*>(world.addComponentSystem(std::move(traced)));
    std::vector<float> renderedX;
    std::vector<float> secondRead;
    float next = 0.0F;
    // Each phase writes a different x to the parent: -1 in a step, a rising number before
    // rendering, -50 during it. A value read later therefore tells which write it saw.
    trace->onPhase = [&](std::uint32_t phase) {
        if (phase == 100) {
            parent->setLocalPosition({-1, 0, 0});
            EXPECT_EQ(transform->getWorldPosition().x, -1.0F) << "seen at once in a fixed step";
        } else if (phase == 210) {
            next += 1.0F;
            parent->setLocalPosition({next, 0, 0});
        } else if (phase == 240) {
            // The first read fills the cache with the number written in phase 210. The write of
            // -50 after it must not show in the second read, although the local value has changed.
            EXPECT_TRUE(transforms->isCaching());
            renderedX.push_back(transform->getWorldPosition().x);
            parent->setLocalPosition({-50, 0, 0});
            secondRead.push_back(transform->getWorldPosition().x);
        }
    };
    const float half = world.getDt() * 0.5F;
    std::vector<std::uint32_t> frames;
    for (int frame = 0; frame < 8; ++frame) {
        // The first frame takes a whole step and the later ones half a step each, so frames with
        // and without a fixed step alternate.
        world.tick(frame == 0 ? world.getDt() : half);
        frames.push_back(world.getGameFrame());
        EXPECT_FALSE(transforms->isCaching());
        // The window is closed after the tick, so the -50 that was hidden during rendering shows
        // now.
        EXPECT_EQ(transform->getWorldPosition().x, -50.0F) << "outside the window every read recomputes";
    }
    ASSERT_EQ(renderedX.size(), 8U);
    for (std::size_t frame = 0; frame < renderedX.size(); ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(renderedX[frame], static_cast<float>(frame + 1)) << "the frame's own write is drawn";
        EXPECT_EQ(secondRead[frame], renderedX[frame]) << "cached within the window";
    }
    // Two neighbouring equal step counts prove that a frame without a step occurred. Without one
    // the loop would not have tested that case.
    EXPECT_NE(std::adjacent_find(frames.begin(), frames.end()), frames.end()) << "some frames took no step";

    // A write between frames (input) on a frame without a step, and no write at all.
    trace->onPhase = [&](std::uint32_t phase) {
        if (phase == 240) {
            renderedX.push_back(transform->getWorldPosition().x);
        }
    };
    renderedX.clear();
    world.tick(world.getDt());  // a step, then frames without one
    parent->setLocalPosition({7, 0, 0});
    const std::uint32_t steps = world.getGameFrame();
    // The first of these frames must notice the write made before it although no step ran. The
    // second follows no write and must still give 7. The unchanged step count confirms that a
    // millisecond was too short for a step.
    world.tick(0.001F);
    world.tick(0.001F);
    EXPECT_EQ(world.getGameFrame(), steps);
    ASSERT_EQ(renderedX.size(), 3U);
    EXPECT_EQ(renderedX[1], 7.0F);
    EXPECT_EQ(renderedX[2], 7.0F);
}

// Links deeper than any recursion could follow on the native stack: world transforms compose
// through all of them, in and outside the caching window, and a move of the top reaches the bottom.
TEST_F(TransformComponentTest, WorldTransformsComposeThroughAChainOfAnyDepth) {
    constexpr int kDepth = 200000;
    GameObject* const top = make();
    top->ensureTransform()->setLocalPosition({1, 0, 0});
    GameObject* bottom = top;
    // Each object is spawned under the one before, so the bottom transform has 200000 ancestors
    // with a shift of 1 each and one of its own: 200001, well below 2^24, up to which single
    // precision holds every whole number.
    for (int i = 0; i < kDepth; ++i) {
        bottom = child(bottom);
        bottom->ensureTransform()->setLocalPosition({1, 0, 0});
    }
    // Sums of whole numbers, exact in single precision.
    EXPECT_EQ(worldPosition(bottom).x, static_cast<float>(kDepth + 1));

    auto traced = std::make_unique<TraceSystem>();
    traced->phases = {{240, 1}};
    auto* const trace = static_cast<TraceSystem*>(world.addComponentSystem(std::move(traced)));
    std::vector<float> cached;
    trace->onPhase = [&](std::uint32_t /*phase*/) {
        // The bottom is read first, while nothing in the chain is cached for this frame. The top
        // must still give its own 1 afterwards.
        cached.push_back(worldPosition(bottom).x);
        cached.push_back(worldPosition(top).x);
    };
    world.tick(world.getDt());
    EXPECT_EQ(cached, (std::vector<float>{static_cast<float>(kDepth + 1), 1.0F}));

    GameObject* const base = make();
    base->ensureTransform()->setLocalPosition({0.5F, 0, 0});
    // Only the top gets a new link, yet the bottom must see the added 0.5. The sum 200001.5 is
    // still exact in single precision.
    ASSERT_TRUE(top->setOwner(GameObjectHandle(base)));
    EXPECT_EQ(worldPosition(bottom).x, static_cast<float>(kDepth) + 1.5F);
    // Destroying the base takes the whole chain along, so the destruction has to cope with the
    // same depth.
    base->destroy();
    world.flushDestroyed();
    EXPECT_EQ(transforms->getComponentCount(), 0);
}

// Transforms destroyed in several patterns and made again, read in the rendering window in creation
// order and backwards: every world position is still its chain's sum (whole numbers, exact).
TEST_F(TransformComponentTest, WorldTransformsHoldAcrossDestructionsAndNewTransforms) {
    auto traced = std::make_unique<TraceSystem>();
    traced->phases = {{240, 1}};
    auto* const trace = static_cast<TraceSystem*>(world.addComponentSystem(std::move(traced)));
    struct Pair {
        GameObject* root;
        GameObject* leaf;
        float expected;
    };
    std::vector<Pair> pairs;
    int made = 0;
    // Each root stands at its running number and each leaf 1000 further, so the fourth pair
    // expects 3 + 1000 = 1003. The numbers do not repeat, and a leaf linked to a wrong root gives
    // a wrong sum.
    const auto add = [&]() {
        GameObject* const root = make();
        root->ensureTransform()->setLocalPosition({static_cast<float>(made), 0, 0});
        GameObject* const leaf = child(root);
        leaf->ensureTransform()->setLocalPosition({1000.0F, 0, 0});
        pairs.push_back({root, leaf, static_cast<float>(made) + 1000.0F});
        ++made;
    };
    bool backwards = false;
    std::vector<float> read;
    std::vector<float> expected;
    // The expected values are collected in the same loop and order as the reads, so the two lists
    // stay comparable in both directions.
    trace->onPhase = [&](std::uint32_t /*phase*/) {
        read.clear();
        expected.clear();
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            const Pair& p = pairs[backwards ? pairs.size() - 1 - k : k];
            read.push_back(worldPosition(p.leaf).x);
            expected.push_back(p.expected);
        }
    };
    // An x destroys the pair at that place: scattered ones, the older or the newer part of the
    // batch, every second one, and finally all twelve.
    for (const char* pattern :
         {"x..x..x..x..", "xxxxxxxx....", "....xxxxxxxx", ".x.x.x.x.x.x", "xxxxxxxxxxxx"}) {
        SCOPED_TRACE(pattern);
        for (std::size_t i = 0; pattern[i] != '\0'; ++i) {
            add();
        }
        // Destroys among the newest pairs, by the pattern.
        const std::size_t first = pairs.size() - std::string(pattern).size();
        std::vector<Pair> kept(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(first));
        for (std::size_t i = first; i < pairs.size(); ++i) {
            if (pattern[i - first] == 'x') {
                // The leaf goes with its root, so only the root has to be destroyed.
                pairs[i].root->destroy();
            } else {
                kept.push_back(pairs[i]);
            }
        }
        // The list must be replaced before the next tick, because the callback reads every pair in
        // it and would otherwise follow pointers to destroyed objects.
        pairs = kept;
        for (const bool order : {false, true}) {
            backwards = order;
            world.tick(world.getDt());
            EXPECT_EQ(read, expected) << (order ? "backwards" : "in creation order");
        }
        // The newcomer is made after the destroyed transforms have been dealt with by two ticks,
        // so it may take a place one of them had.
        add();
        world.tick(world.getDt());
        EXPECT_EQ(read, expected) << "with a newcomer";
    }
    // Of each twelve, 8, 4, 4, 6 and 0 pairs are kept, and each round adds a newcomer: 27 pairs,
    // so 54 transforms.
    EXPECT_EQ(transforms->getComponentCount(), static_cast<int>(2 * pairs.size()));
}

// Forests big enough to fill many of the system's chunks, cut down in patterns that free single
// places and whole chunks, grown again into the freed places, with trees moved under others and
// transforms of a larger class among them. Every live object's world position, read in the
// rendering window (in creation order and backwards) and outside it, is the sum of the local
// positions along its chain of transformed ancestors, which a model of the tree gives by a plain
// walk (whole numbers, exact in single precision).
TEST_F(TransformComponentTest, WorldPositionsHoldWhileTheStorageIsReused) {
    // Sends the creation of WideTransform to the same system, so both sizes live among each other
    // and are counted together.
    world.addComponentSystemTypeMapping(transforms, WideTransform::staticClassInfo());
    auto traced = std::make_unique<TraceSystem>();
    traced->phases = {{240, 1}};
    auto* const trace = static_cast<TraceSystem*>(world.addComponentSystem(std::move(traced)));

    struct Node {
        GameObject* object;
        int parent;  // model index of the owner; -1 for a root
        int x;       // the local x; 0 without a transform
        bool transformed;
        bool destroyed;
    };
    std::vector<Node> nodes;
    std::vector<int> roots;  // model index of each tree's root
    // Ten objects a tree: a root, three children (the second without a transform), two grandchildren
    // under each child.
    const auto grow = [&](bool wideLeaves) {
        // Slots 1 to 3 are children of the root. Slots 4 to 9 go in pairs under them by the
        // integer division: slot 7 gives (7 - 4) / 2 = 1 and so the owner base + 2. Indices are
        // kept instead of references because nodes may be reallocated as it grows.
        const int base = static_cast<int>(nodes.size());
        roots.push_back(base);
        for (int slot = 0; slot < 10; ++slot) {
            const int parent = slot == 0 ? -1 : (slot <= 3 ? base : base + 1 + (slot - 4) / 2);
            GameObject* const object =
                parent < 0 ? make() : nodes[static_cast<std::size_t>(parent)].object->spawn().get();
            const int index = static_cast<int>(nodes.size());
            // Slot 2 has no transform, so its two grandchildren must link past it to the root.
            const bool transformed = slot != 2;
            // x runs from 1 to 89 and is never 0, so an ancestor left out of the chain or counted
            // twice changes the sum. Without a transform x is 0 and the walk in expectedX needs no
            // special case.
            const int x = transformed ? index % 89 + 1 : 0;
            if (transformed) {
                // Only grandchildren are made wide, and only where the index divides by three, so
                // standard and larger transforms are mixed within a tree.
                TransformComponent* const transform = wideLeaves && slot >= 4 && index % 3 == 0
                                                          ? object->addComponent<WideTransform>()
                                                          : object->ensureTransform();
                EXPECT_NE(transform, nullptr);
                transform->setLocalPosition({static_cast<float>(x), 0, 0});
            }
            nodes.push_back({object, parent, x, transformed, false});
        }
    };
    // Only the root of a cut tree is marked as destroyed. Its descendants, and trees moved under
    // it, count as gone because the walk upwards meets the mark.
    const auto alive = [&](int i) {
        for (; i >= 0; i = nodes[static_cast<std::size_t>(i)].parent) {
            if (nodes[static_cast<std::size_t>(i)].destroyed) {
                return false;
            }
        }
        return true;
    };
    const auto expectedX = [&](int i) {
        int sum = 0;
        for (; i >= 0; i = nodes[static_cast<std::size_t>(i)].parent) {
            sum += nodes[static_cast<std::size_t>(i)].x;
        }
        return static_cast<float>(sum);
    };
    bool backwards = false;
    std::vector<float> read;
    // The check with alive() comes before the object is touched, since the pointer of a dead node
    // may lead to freed memory.
    const auto readAll = [&]() {
        read.clear();
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            const int i = static_cast<int>(backwards ? nodes.size() - 1 - k : k);
            if (nodes[static_cast<std::size_t>(i)].transformed && alive(i)) {
                read.push_back(worldPosition(nodes[static_cast<std::size_t>(i)].object).x);
            }
        }
    };
    trace->onPhase = [&](std::uint32_t /*phase*/) { readAll(); };
    // The ticks also carry out pending destructions, so the count at the end can be compared with
    // the living nodes. The last read uses creation order and takes place after the tick, where
    // each position is computed anew.
    const auto check = [&](const char* stage) {
        SCOPED_TRACE(stage);
        std::vector<float> expected;
        int live = 0;
        for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
            if (nodes[static_cast<std::size_t>(i)].transformed && alive(i)) {
                expected.push_back(expectedX(i));
                ++live;
            }
        }
        std::vector<float> reversed(expected.rbegin(), expected.rend());
        for (const bool order : {false, true}) {
            backwards = order;
            world.tick(world.getDt());
            EXPECT_EQ(read, order ? reversed : expected) << (order ? "backwards" : "in creation order");
        }
        backwards = false;
        readAll();
        EXPECT_EQ(read, expected) << "outside the window";
        EXPECT_EQ(transforms->getComponentCount(), live);
    };
    // A tree moved under another may already have been destroyed with it, and its object pointer
    // must then not be used. The mark is set in either case, so a second call for the same tree
    // does no harm.
    const auto destroyTree = [&](std::size_t tree) {
        Node& root = nodes[static_cast<std::size_t>(roots[tree])];
        if (alive(roots[tree])) {
            root.object->destroy();
        }
        root.destroyed = true;
    };

    struct Case {
        const char* name;
        int trees;
        // Tree t goes when t % cutEvery == cutAt (cutEvery 0: trees cutFrom to cutTo go).
        int cutEvery;
        int cutAt;
        int cutFrom;
        int cutTo;
        int regrown;
        // The root of every moveEvery-th new tree goes under a grandchild of the tree before it.
        int moveEvery;
        bool wideLeaves;
    };
    // In the first case cutFrom and cutTo are both 0, so nothing is cut and the single new tree
    // goes under the second one. In the third, trees 10 to 89 go, 800 objects in a row. In the
    // fourth, t % 1 == 0 holds for every tree, and moveEvery 0 means that no new tree is moved.
    const Case cases[] = {
        {"a few in the first chunk", 2, 0, 0, 0, 0, 1, 1, false},
        {"every third tree of many chunks", 120, 3, 1, 0, 0, 40, 7, false},
        {"whole chunks emptied in the middle", 120, 0, 0, 10, 90, 60, 3, false},
        {"all of them, then as many again", 50, 1, 0, 0, 0, 50, 0, false},
        {"larger transforms in blocks of their own among them", 60, 2, 0, 0, 0, 30, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The model starts empty for each case. That is correct only because the case before
        // destroyed all its trees and found a component count of 0.
        nodes.clear();
        roots.clear();
        for (int t = 0; t < c.trees; ++t) {
            grow(c.wideLeaves);
        }
        check("grown");
        for (int t = 0; t < c.trees; ++t) {
            const bool cut = c.cutEvery > 0 ? t % c.cutEvery == c.cutAt : (t >= c.cutFrom && t < c.cutTo);
            if (cut) {
                destroyTree(static_cast<std::size_t>(t));
            }
        }
        check("cut");
        for (int t = 0; t < c.regrown; ++t) {
            grow(c.wideLeaves);
            const std::size_t tree = roots.size() - 1;
            // With moveEvery 7 the new trees 6, 13, 20 and so on are moved. The tree before must
            // be alive, as it becomes the new owner.
            if (c.moveEvery > 0 && t % c.moveEvery == c.moveEvery - 1 && alive(roots[tree - 1])) {
                // Slot 4 is the first grandchild and has a transform, so a moved root adds three
                // levels above itself: the grandchild, its owner and that tree's root.
                const int target = roots[tree - 1] + 4;
                // The reference is taken after grow(), which may move the elements of nodes. The
                // model's parent changes only once setOwner() has succeeded, and from then on
                // expectedX and alive follow the new chain.
                Node& root = nodes[static_cast<std::size_t>(roots[tree])];
                ASSERT_TRUE(
                    root.object->setOwner(GameObjectHandle(nodes[static_cast<std::size_t>(target)].object)));
                root.parent = target;
            }
        }
        check("regrown and moved");
        // The older trees go, the moved newcomers with their new owners.
        for (std::size_t tree = 0; tree < roots.size(); tree += 2) {
            destroyTree(tree);
        }
        check("older cut again");
        // Trees already gone are only marked again, so this pass destroys what is left. A count
        // other than 0 after the flush would mean that a transform outlived its tree.
        for (std::size_t tree = 0; tree < roots.size(); ++tree) {
            destroyTree(tree);
        }
        world.flushDestroyed();
        EXPECT_EQ(transforms->getComponentCount(), 0);
    }

    // Freed places are taken again: a forest of 200 trees that loses every other one and grows as
    // many new ones, round after round, settles to one size of the pool; and what is left goes back
    // to it with the last transforms.
    std::vector<std::size_t> footprints;
    nodes.clear();
    roots.clear();
    for (int t = 0; t < 200; ++t) {
        grow(false);
    }
    // Of the living trees the first stays, the second goes, and so on: 100 of 200. The same number
    // grows again, so each round ends with 200 living trees, while the lists also keep the dead
    // ones.
    for (int round = 0; round < 8; ++round) {
        bool cut = false;
        int cuts = 0;
        for (std::size_t tree = 0; tree < roots.size(); ++tree) {
            if (alive(roots[tree])) {
                if (cut) {
                    destroyTree(tree);
                    ++cuts;
                }
                cut = !cut;
            }
        }
        // The flush has to come before the growing, since places of destroyed transforms are free
        // for new ones only after it.
        world.flushDestroyed();
        for (int t = 0; t < cuts; ++t) {
            grow(false);
        }
        footprints.push_back(mempool_footprint(world.getPool()));
    }
    check("after rounds of cutting and growing");
    // The third round is the yardstick, so the pool may still grow in the first rounds while the
    // gaps spread. After that, five more rounds of the same load may not end with a larger
    // footprint.
    EXPECT_LE(footprints.back(), footprints[2]) << "the pool grows round by round";
    for (std::size_t tree = 0; tree < roots.size(); ++tree) {
        destroyTree(tree);
    }
    world.flushDestroyed();
    EXPECT_EQ(transforms->getComponentCount(), 0);
}

TEST_F(TransformComponentTest, TeleportMovesAndTellsTheObject) {
    world.getComponentSystem<engine::hydra::DefaultComponentSystem>()->addComponentType<TeleportListener>();
    GameObject* const object = make();
    auto* const listener = object->addComponent<TeleportListener>();
    TransformComponent* const transform = object->ensureTransform();
    transform->teleport({1, 2, 3});
    EXPECT_EQ(listener->teleports, 1);
    EXPECT_EQ(transform->getLocalPosition(), Vector3<float>(1, 2, 3));
    // This version sets the Euler angles as well and still sends a single message. A quarter turn
    // about y takes the forward axis from (0, 0, -1) to (-1, 0, 0).
    transform->teleport({4, 5, 6}, {0, kPi / 2, 0});
    EXPECT_EQ(listener->teleports, 2);
    EXPECT_EQ(transform->getEulerOrientation(), Vector3<float>(0, kPi / 2, 0));
    expectNear(transform->getForwardVector(), {-1, 0, 0}, 1e-6F);
    // The vector counts in the parent's frame: x goes from 4 to 6. Along the object's own turned x
    // axis the move would have changed z instead.
    transform->moveAlongVector({1, 0, 0}, 2.0F);
    EXPECT_EQ(transform->getLocalPosition(), Vector3<float>(6, 5, 6));
    EXPECT_EQ(listener->teleports, 2) << "only teleports tell";
}

TEST_F(TransformComponentTest, EnsureTransformIsNeverNullAndOnePerObject) {
    GameObject* const object = make();
    TransformComponent* const transform = object->ensureTransform();
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(object->ensureTransform(), transform);
    EXPECT_EQ(object->addComponent<TransformComponent>(), transform) << "unique per object";
    EXPECT_EQ(transform->getLocalTransform(), Transform());
    EXPECT_EQ(transform->getEulerOrientation(), Vector3<float>());

    // The object is marked for destruction but not yet freed, and it gets no new transform.
    // ensureTransform() then returns the object of standIn(), so callers may use the result
    // without a null check.
    object->destroy();
    TransformComponent* const standIn = object->ensureTransform();
    EXPECT_EQ(standIn, TransformComponentSystem::standIn());
    // The shared transform accepts writes and, having no parent, returns the world position as
    // set. It belongs to no system, which is why the count below is 0.
    standIn->setWorldPosition({1, 2, 3});
    EXPECT_EQ(standIn->getWorldPosition(), Vector3<float>(1, 2, 3)) << "a transform of no system";
    world.flushDestroyed();
    EXPECT_EQ(transforms->getComponentCount(), 0);
}

TEST_F(TransformComponentTest, GatheredPropertiesWriteBackUntilTheComponentIsGone) {
    GameObject* const root = make();
    TransformComponent* const rootTransform = root->ensureTransform();
    GameObject* const object = child(root);
    TransformComponent* const transform = object->ensureTransform();
    rootTransform->setLocalPosition({1, 0, 0});
    transform->setLocalPosition({0, 2, 0});
    transform->setScale({2, 3, 4});

    // Both messages add to this one tree, one category per component, in the order in which they
    // are sent.
    Property tree;
    engine::hydra::GameObject_GatherPropertiesMessage gather(&tree);
    object->sendMessage(&gather);
    root->sendMessage(&gather);
    ASSERT_EQ(tree.getChildren().size(), 2U);
    const Property& category = *tree.getChildren()[0];
    EXPECT_EQ(category.getName(), "engine::hydra::TransformComponent");
    EXPECT_EQ(category.getOwner(), transform);
    ASSERT_EQ(category.getFeatures().size(), 1U);
    std::vector<std::string> names;
    for (const auto& property : category.getChildren()) {
        names.push_back(property->getName());
        EXPECT_TRUE(property->isWritable());
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"World Position", "Local Position", "Euler Orientation", "Scale"}));
    // The root's category lacks one of the four entries, since without an owner its local and
    // world position are the same.
    EXPECT_EQ(tree.getChildren()[1]->getChildren().size(), 3U) << "a root has no local position";
    using Plain = Property::Plain;
    EXPECT_EQ(category.findChild("World Position")->getValue(),
              Property::Value(Plain(Vector3<float>(1, 2, 0))));
    EXPECT_EQ(category.findChild("Scale")->getValue(), Property::Value(Plain(Vector3<float>(2, 3, 4))));

    // The write goes through the world setter: (5, 5, 5) less the root's (1, 0, 0) leaves (4, 5,
    // 5) as the local position.
    EXPECT_TRUE(category.findChild("World Position")->set(Plain(Vector3<float>(5, 5, 5))));
    EXPECT_EQ(transform->getLocalPosition(), Vector3<float>(4, 5, 5));
    EXPECT_TRUE(category.findChild("Scale")->set(Plain(Vector3<float>(1, 1, 1))));
    EXPECT_EQ(transform->getLocalTransform().linear, Matrix3::identity());
    // set() reports a value of the wrong type by returning false. Neither a single number nor a
    // text with three numbers is converted to a vector.
    EXPECT_FALSE(category.findChild("Scale")->set(Plain(1.0F))) << "a value of another kind";
    EXPECT_FALSE(category.findChild("Scale")->set(Property::Value(std::string("1 1 1"))));

    // Gathering again finds the existing category and appends to it, so its 4 entries become 8
    // while the tree keeps two categories.
    object->sendMessage(&gather);
    EXPECT_EQ(tree.getChildren().size(), 2U) << "a component's properties go to its one category";
    EXPECT_EQ(category.getChildren().size(), 8U);

    // The properties outlive their component. Here it is removed but not yet freed, while the root
    // below is flushed and its memory gone; in both states set() must refuse and return false
    // instead of writing through the old pointer.
    object->removeComponent(transform);
    EXPECT_FALSE(category.findChild("Euler Orientation")->set(Plain(Vector3<float>(1, 0, 0))));
    const Property& rootCategory = *tree.getChildren()[1];
    root->destroy();
    world.flushDestroyed();
    EXPECT_FALSE(rootCategory.findChild("Scale")->set(Plain(Vector3<float>(1, 1, 1))));
}

}  // namespace
}  // namespace kr::test
