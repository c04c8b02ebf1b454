// Attachments following bones: against numpy's bone matrices of the glTF chain at a table of steps,
// and the binding rules (failed binds, offsets set before binding, position-only tracking, the list
// that keeps a skeleton's attachments together).

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/GameObject.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/skeleton/SkeletonAttachmentComponent.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonComponentSystem.h"
#include "engine/hydra/skeleton/SkeletonResourceInstance.h"
#include "engine/math/Matrix3.h"
#include "tests/engine/hydra/skeleton/SkeletonFixture.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"
#include "tools/model/GltfConverter.h"

namespace {

using engine::Matrix3;
using engine::hydra::AnimationOptions;
using engine::hydra::GameObject;
using engine::hydra::SkeletonAttachmentComponent;
using engine::hydra::SkeletonComponent;

// Runs in two modes here. "write" with a directory leaves chain.gltf in it. "attach" with an
// animation, a bone, three offset numbers and a list of steps prints, for each step, the step
// number, three position values and nine matrix values.
const std::string kScript =
    std::string(kr::test::sourceDir()) + "/tests/engine/hydra/skeleton/skeleton_poses.py";

class SkeletonAttachmentTest : public kr::test::SkeletonTest {
protected:
    // Each call puts a fresh, unbound component on an object of its own, so a test has to bind it
    // before it follows anything.
    SkeletonAttachmentComponent* attachment(const std::string& label = "a") {
        GameObject* const object = make(label);
        return object->addComponent<SkeletonAttachmentComponent>();
    }

    // The rotation stands on the left, so the linear part acts on a vector first. Comparing whole
    // matrices also avoids the sign question of quaternions, where q and -q are the same rotation.
    static Matrix3 linearOf(const engine::hydra::Transform& t) {
        return engine::quaternionToMatrix3(t.rotation) * t.linear;
    }
};

TEST_F(SkeletonAttachmentTest, FollowsTheBoneThroughTheAnimationAsNumpySamplesIt) {
    kr::test::TempDir dir;
    const kr::test::ProcessResult written =
        kr::test::runCommand(kr::test::shellQuote(kr::test::pythonPath()) + " " +
                             kr::test::shellQuote(kScript) + " write " + kr::test::shellQuote(dir.path()));
    ASSERT_EQ(written.exit_code, 0) << written.output;
    // The skeleton is built from the converter's output, not from a ready-made model, so the glTF
    // conversion is part of what is compared with numpy. The script must have written chain.gltf
    // by now.
    const auto converted =
        kr::tools::GltfConverter::convertFile(dir.file("chain.gltf"), os::model::FileEncoding::Plain);
    ASSERT_TRUE(converted.ok) << converted.error;
    const auto resource = skeletonOfBytes(converted.file);
    ASSERT_NE(resource, nullptr);

    // With setOffset false the component keeps its default offset, while the empty offset still
    // goes to the script as 0 0 0. The default is thus checked to be zero as well.
    struct Case {
        const char* bone;
        Vector3<float> offset;
        bool setOffset;
    };
    // Two on the walking skeleton and one on another, bound in interleaved order.
    const std::vector<Case> cases = {
        {"neck", {0.1F, 0.5F, 0.0F}, true}, {"hip", {}, false}, {"head", {}, false}};
    SkeletonComponent* const walker = skeleton(resource, "walker");
    // Both skeletons share one resource but play different animations, so an attachment that read
    // the other skeleton's instance would get the wrong pose.
    SkeletonComponent* const runner = skeleton(resource, "runner");
    AnimationOptions looping;
    // Looping keeps both animations going up to the table's last step, 52.
    looping.loop_count = 0;
    ASSERT_GT(walker->play("walk", looping), 0);
    ASSERT_GT(runner->play("run", looping), 0);
    std::vector<SkeletonAttachmentComponent*> attached;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SkeletonAttachmentComponent* const a = attachment("a" + std::to_string(i));
        if (cases[i].setOffset) {
            a->setOffset(cases[i].offset);
        }
        // Index 1, the hip, goes to the runner between the walker's two. The script's command
        // below picks "run" by the same index, so the two conditions must change together.
        ASSERT_TRUE(a->bindToSkeletonAndBone(i == 1 ? *runner : *walker, cases[i].bone));
        attached.push_back(a);
    }
    // The walker's two lie together, whichever order they were bound in.
    const auto& list = system->getAttachments();
    ASSERT_EQ(list.size(), 3U);
    // Plain binding order would be walker, runner, walker and fail here. The expected order is
    // walker, walker, runner.
    EXPECT_EQ(list[0]->getInstance(), list[1]->getInstance());
    EXPECT_NE(list[1]->getInstance(), list[2]->getInstance());

    // Must ascend, because the loop below only steps forwards by the difference from the previous
    // entry: 0, 1, 6, 8, 7, 9, 14 and 7 steps, 52 in all.
    const std::vector<int> table = {0, 1, 7, 15, 22, 31, 45, 52};
    // One stream per case, read on from step to step. Each table entry takes 13 numbers from it,
    // so a case's output holds 8 * 13 = 104.
    std::vector<std::istringstream> expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // All steps go into one command, so Python starts once per case and not once per step.
        std::ostringstream command;
        command << kr::test::shellQuote(kr::test::pythonPath()) << " " << kr::test::shellQuote(kScript)
                << " attach " << (i == 1 ? "run" : "walk") << " " << cases[i].bone << " " << cases[i].offset.x
                << " " << cases[i].offset.y << " " << cases[i].offset.z;
        for (const int k : table) {
            command << " " << k;
        }
        const kr::test::ProcessResult out = kr::test::runCommand(command.str());
        ASSERT_EQ(out.exit_code, 0) << out.output;
        expected.emplace_back(out.output);
    }
    int done = 0;
    int compared = 0;
    for (const int k : table) {
        steps(k - done);
        done = k;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // An exhausted stream leaves this at -1, which is not in the table, so missing output
            // stops the test. The check also catches a reader that has lost its place among the 13
            // numbers.
            int step = -1;
            expected[i] >> step;
            ASSERT_EQ(step, k);
            const engine::hydra::Transform& got =
                attached[i]->getGameObjectPointer()->ensureTransform()->getLocalTransform();
            Vector3<float> want;
            expected[i] >> want.x >> want.y >> want.z;
            EXPECT_NEAR(got.position.x, want.x, 2e-4) << cases[i].bone << " step " << k;
            EXPECT_NEAR(got.position.y, want.y, 2e-4) << cases[i].bone << " step " << k;
            EXPECT_NEAR(got.position.z, want.z, 2e-4) << cases[i].bone << " step " << k;
            const Matrix3 linear = linearOf(got);
            // Rows outside, columns inside: the script's nine numbers are read in this order, so
            // swapping the loops would compare with the transpose.
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    float m = 0.0F;
                    expected[i] >> m;
                    EXPECT_NEAR(linear(r, c), m, 2e-4) << cases[i].bone << " step " << k << " " << r << c;
                }
            }
            ++compared;
        }
    }
    // 8 steps times 3 cases, 24 comparisons; an emptied table or case list would not pass
    // unnoticed through this count, only through both being empty together.
    EXPECT_EQ(compared, static_cast<int>(table.size() * cases.size()));
}

TEST_F(SkeletonAttachmentTest, BindingRules) {
    const auto resource = skeletonOf(kr::test::animatedModelFile());
    SkeletonComponent* const component = skeleton(resource);
    // Default options play the animation once. It lasts 2 s, or 60 steps, and this test takes 30 +
    // 3 + 3 = 36, so it is still running at the end.
    AnimationOptions once;
    ASSERT_GT(component->play("a", once), 0);
    steps(30);  // Root's x at 1 s of 2: 1.

    // No instance, or no such bone: false, nothing moved, not followed.
    SkeletonComponent* const empty = make("empty")->addComponent<SkeletonComponent>();
    SkeletonAttachmentComponent* const a = attachment();
    // A place that neither the origin nor the root's position could produce, so any write by a
    // failed bind would show.
    a->getGameObjectPointer()->ensureTransform()->setLocalPosition({5.0F, 5.0F, 5.0F});
    EXPECT_FALSE(a->bindToSkeletonAndBone(*empty, "Root"));
    EXPECT_FALSE(a->bindToSkeletonAndBone(*component, "Elbow"));
    EXPECT_FALSE(a->isBound());
    EXPECT_TRUE(system->getAttachments().empty());
    EXPECT_EQ(a->getGameObjectPointer()->ensureTransform()->getLocalPosition(),
              Vector3<float>(5.0F, 5.0F, 5.0F));

    // An offset set while unbound waits for the binding; then it applies at once. The root's own
    // sampled transform, plus the offset.
    EXPECT_EQ(a->getOffset(), Vector3<float>());
    a->setOffset({0.0F, 0.0F, 2.0F});
    EXPECT_EQ(a->getGameObjectPointer()->ensureTransform()->getLocalPosition(),
              Vector3<float>(5.0F, 5.0F, 5.0F));
    // No step runs between the binding and the read: binding itself has to place the object, at x
    // 1 from the root and z 2 from the offset.
    ASSERT_TRUE(a->bindToSkeletonAndBone(*component, "Root"));
    Vector3<float> at = a->getGameObjectPointer()->ensureTransform()->getLocalPosition();
    EXPECT_NEAR(at.x, 1.0F, 1e-4);
    EXPECT_NEAR(at.z, 2.0F, 1e-4);
    // A new offset replaces the old one and moves a bound object without a step: y becomes 1 and z
    // falls back from 2 to 0.
    a->setOffset({0.0F, 1.0F, 0.0F});
    at = a->getGameObjectPointer()->ensureTransform()->getLocalPosition();
    EXPECT_NEAR(at.y, 1.0F, 1e-4);
    EXPECT_NEAR(at.z, 0.0F, 1e-4);

    // The hand is two units above the root.
    ASSERT_TRUE(a->bindToSkeletonAndBone(*component, "Hand"));
    // 33 steps are 1.1 s, which gives x 1.1. The hand's height of 2 plus the offset's 1 gives y 3.
    steps(3);
    at = a->getGameObjectPointer()->ensureTransform()->getLocalPosition();
    EXPECT_NEAR(at.x, 1.1F, 1e-4);
    EXPECT_NEAR(at.y, 3.0F, 1e-4);

    // Rebinding to an absent bone leaves it where it was and stops following.
    EXPECT_FALSE(a->bindToSkeletonAndBone(*component, "nothing"));
    // An object still following the hand would move on to x 1.2 in these steps, so the exact
    // comparison shows that the old binding is gone.
    steps(3);
    EXPECT_EQ(a->getGameObjectPointer()->ensureTransform()->getLocalPosition(), at);
    EXPECT_TRUE(system->getAttachments().empty());
}

TEST_F(SkeletonAttachmentTest, PositionOnlyKeepsTheObjectsOwnOrientationAndScale) {
    const auto resource = skeletonOf(kr::test::animatedModelFile());
    SkeletonComponent* const component = skeleton(resource);
    ASSERT_GT(component->play("a", {}), 0);
    SkeletonAttachmentComponent* const a = attachment();
    engine::hydra::TransformComponent* const transform = a->getGameObjectPointer()->ensureTransform();
    transform->setEulerOrientation({0.0F, 0.0F, 0.5F});
    transform->setScale({2.0F, 2.0F, 2.0F});
    // A copy, taken before binding. The later "after" is a reference to the live transform, so the
    // two can differ.
    const engine::hydra::Transform before = transform->getLocalTransform();
    // Set before binding, because binding already writes the transform once and would otherwise
    // overwrite the rotation and scale.
    a->setTracksPositionOnly(true);
    ASSERT_TRUE(a->bindToSkeletonAndBone(*component, "Arm"));
    // 60 steps are 2 s: the root has moved to x 2, and the arm sits one unit above it.
    steps(60);
    const engine::hydra::Transform& after = transform->getLocalTransform();
    // Exact equality, with no tolerance: the rotation and linear part must be left alone, not
    // recomputed to nearly the same values.
    EXPECT_EQ(after.rotation, before.rotation);
    EXPECT_EQ(after.linear, before.linear);
    EXPECT_NEAR(after.position.x, 2.0F, 1e-4);
    EXPECT_NEAR(after.position.y, 1.0F, 1e-4);
}

TEST_F(SkeletonAttachmentTest, LeavesTheListWhenRemovedOrDestroyed) {
    const auto resource = skeletonOf(kr::test::animatedModelFile());
    SkeletonComponent* const one = skeleton(resource, "one");
    SkeletonComponent* const two = skeleton(resource, "two");
    SkeletonAttachmentComponent* const a = attachment("a");
    SkeletonAttachmentComponent* const b = attachment("b");
    SkeletonAttachmentComponent* const c = attachment("c");
    // Bound in the order one, two, one, so that removing b has to leave two entries of the same
    // instance side by side.
    ASSERT_TRUE(a->bindToSkeletonAndBone(*one, "Arm"));
    ASSERT_TRUE(b->bindToSkeletonAndBone(*two, "Arm"));
    ASSERT_TRUE(c->bindToSkeletonAndBone(*one, "Hand"));
    ASSERT_EQ(system->getAttachments().size(), 3U);
    // Removing the component takes it off the list at once; the size is read before any step runs.
    b->getGameObjectPointer()->removeComponent(b);
    ASSERT_EQ(system->getAttachments().size(), 2U);
    EXPECT_EQ(system->getAttachments()[0]->getInstance(), system->getAttachments()[1]->getInstance());
    // The skeleton's object goes; the attachment keeps the instance and follows its last clock.
    one->getGameObjectPointer()->destroy();
    // The second way out of the list: here the whole object goes, not just the component.
    c->getGameObjectPointer()->destroy();
    // The system now updates a, whose skeleton object no longer exists. It must get through these
    // steps and keep a in the list.
    steps(2);
    ASSERT_EQ(system->getAttachments().size(), 1U);
    EXPECT_EQ(system->getAttachments()[0], a);
}

}  // namespace
