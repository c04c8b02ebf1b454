/*
 * Tests the actor tree from the outside: transforms, ownership and depth, ticking, lifetime,
 * materials and script hooks. Transform tests let a numpy script work out the expected matrices,
 * while the others compare with values worked out by hand. Tests without scripts use loose actors
 * or a Tree whose root game has no engine, and call tickActorTree or purgeDestroyed themselves;
 * the script tests run on a fixture with a Lua state and an engine, and advance it with step.
 * Destroying has two stages throughout: destroy marks an actor and its subtree, and a later purge
 * deletes them. ActorLink is used to watch actors across that point, because it reads null once
 * its actor is gone.
 */
#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/AnimatedTextureData.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/NullMaterialBinding.h"
#include "engine/resources/TextureAnimation.h"
#include "engine/resources/TextureResource.h"
#include "engine/scene/ActorBase.h"
#include "engine/scene/Game.h"
#include "engine/scene/RootGame.h"
#include "engine/scene/SpriteActor.h"
#include "krlb/ClassBinder.h"
#include "tests/engine/scene/SceneFixture.h"
#include "tests/support/Python.h"
#include "tests/support/RecordingMaterial.h"

namespace {

using engine::ActorBase;
using engine::ActorLink;
using engine::Matrix4;

// A tree built from actors that are not under any engine, deleted whole at the end of a test.
class Tree {
public:
    Tree() = default;
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    // Takes the root and what is still under it, so a test must not delete an actor that it left
    // in the tree. Pointers returned by add end here too.
    ~Tree() { ActorBase::deleteWithSubtree(std::move(m_root)); }

    [[nodiscard]] engine::RootGame* root() const { return m_root.get(); }

    template <class T = ActorBase>
    T* add(ActorBase* owner, const engine::ActorDescription& description = {}) {
        // The tree becomes the owner and the caller gets a plain pointer, valid until the actor is
        // purged or the Tree ends.
        return ActorBase::spawn(owner, std::make_unique<T>(), description);
    }

private:
    std::unique_ptr<engine::RootGame> m_root = std::make_unique<engine::RootGame>();
};

// An empty rotation or scale means that the setter is not called at all, which is a different case
// from setting zeros or ones. The Python side gets None for it and leaves the step out.
struct TransformCase {
    Vector3<float> location;
    std::optional<Vector3<float>> rotation;  // degrees
    std::optional<Vector3<float>> scale;
};

std::string pythonVector(const std::optional<Vector3<float>>& v) {
    if (!v) {
        return "None";
    }
    std::ostringstream out;
    // Nine significant digits are enough for a float to survive the trip through text, so Python's
    // float32 gets exactly the value that the actor was given.
    out.precision(9);
    out << "(" << v->x << ", " << v->y << ", " << v->z << ")";
    return out.str();
}

// The local matrix T Rx Ry Rz S from its definition, in numpy: angles are kept in float radians,
// sine and cosine are taken in double and rounded to float, the product is taken in double.
const char* kLocalMatrixPython = R"(
import numpy as np
f32 = np.float32
def local(loc, rot, scale):
    m = np.identity(4)
    m[0, 3], m[1, 3], m[2, 3] = (float(f32(v)) for v in loc)
    if rot is not None:
        r = [f32(d) * f32(0.017453292) for d in rot]
        def sc(a):
            return float(f32(np.sin(float(a)))), float(f32(np.cos(float(a))))
        if r[0] != 0:
            s, c = sc(r[0]); m = m @ np.array([[1,0,0,0],[0,c,-s,0],[0,s,c,0],[0,0,0,1]])
        if r[1] != 0:
            s, c = sc(r[1]); m = m @ np.array([[c,0,s,0],[0,1,0,0],[-s,0,c,0],[0,0,0,1]])
        if r[2] != 0:
            s, c = sc(r[2]); m = m @ np.array([[c,-s,0,0],[s,c,0,0],[0,0,1,0],[0,0,0,1]])
    if scale is not None:
        m = m @ np.diag([float(f32(scale[0])), float(f32(scale[1])), float(f32(scale[2])), 1.0])
    return m
def show(m):
    print(' '.join(repr(float(x)) for x in m.reshape(16)))
)";

// One matrix per line of output, in the order of the show calls. A line that holds no numbers
// still adds an empty entry, which the size check in expectMatrixNear then reports.
std::vector<std::vector<double>> readMatrices(const std::string& output) {
    std::vector<std::vector<double>> matrices;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream numbers(line);
        std::vector<double> m;
        double x = 0;
        while (numbers >> x) {
            m.push_back(x);
        }
        matrices.push_back(m);
    }
    return matrices;
}

void expectMatrixNear(const Matrix4& actual, const std::vector<double>& expected, const std::string& what) {
    // A failed ASSERT leaves this helper but not the calling test. Here it keeps the loop from
    // reading past the end of a short row.
    ASSERT_EQ(expected.size(), 16U) << what;
    for (int i = 0; i < 16; ++i) {
        // Relative for large elements and absolute for small ones: an expected 30 allows 6e-5,
        // while an expected 0.5 or 0 allows 2e-6. A purely relative bound would demand exact
        // zeros.
        const double tolerance = 2e-6 * std::max(1.0, std::fabs(expected[static_cast<std::size_t>(i)]));
        EXPECT_NEAR(actual.m[i], expected[static_cast<std::size_t>(i)], tolerance)
            << what << " element " << i;
    }
}

// Covers each step alone and in combination, with negative and uneven scales and an angle beyond a
// full turn. In case 3, for example, the rotation of 30 degrees about y and the scale of 2 give
// element 0 as 2 * cos 30 = 1.732, and element 3 is the x of the location, -4.
TEST(ActorBaseTransform, LocalMatrixEqualsTheProductOfItsSteps) {
    const std::vector<TransformCase> cases = {
        {{1, 2, 3}, std::nullopt, std::nullopt},
        {{1, 2, 3}, Vector3<float>(0, 0, 0), std::nullopt},
        {{0, 0, 0}, Vector3<float>(90, 0, 0), std::nullopt},
        {{-4, 5, 0.5F}, Vector3<float>(0, 30, 0), Vector3<float>(2, 2, 2)},
        {{10, -20, 30}, Vector3<float>(15, -40, 75), Vector3<float>(1.5F, -0.5F, 3)},
        {{0.25F, 0, 0}, Vector3<float>(0, 0, 180), Vector3<float>(1, 4, 1)},
        {{3, 3, 3}, std::nullopt, Vector3<float>(0.1F, 10, -2)},
        {{0, 1, 0}, Vector3<float>(-720, 45, 0.001F), std::nullopt},
    };
    std::string script = kLocalMatrixPython;
    Tree tree;
    std::vector<ActorBase*> actors;
    for (const auto& c : cases) {
        // One show call per case, in step with the actors, so that output line i belongs to
        // actors[i]. Python is then started once for the whole list.
        script += "show(local(" + pythonVector(c.location) + ", " + pythonVector(c.rotation) + ", " +
                  pythonVector(c.scale) + "))\n";
        ActorBase* actor = tree.add(tree.root());
        actor->setLocation(c.location);
        if (c.rotation) {
            actor->setRotation(*c.rotation);
        }
        if (c.scale) {
            actor->setScale(*c.scale);
        }
        actors.push_back(actor);
    }
    const auto expected = readMatrices(kr::test::runPython(script));
    // Without this check a script that stopped early would make the loop below read past the end
    // of expected.
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        expectMatrixNear(actors[i]->getLocalTransform(), expected[i], "case " + std::to_string(i));
    }
}

// from -> to across the tree: up from `from` to the common ancestor, then down into `to`.
TEST(ActorBaseTransform, TransformBetweenActorsEqualsTheChainOfLocalMatrices) {
    Tree tree;
    ActorBase* a = tree.add(tree.root());
    a->setLocation({5, -2, 1});
    a->setRotation({0, 0, 30});
    a->setScale({2, 2, 1});
    ActorBase* b = tree.add(a);
    b->setLocation({1, 1, 0});
    b->setRotation({10, 20, 0});
    ActorBase* c = tree.add(tree.root());
    c->setLocation({-3, 4, 2});
    c->setRotation({0, 0, -60});
    c->setScale({0.5F, 1, 1});
    const std::string script = std::string(kLocalMatrixPython) +
                               "A = local((5, -2, 1), (0, 0, 30), (2, 2, 1))\n"
                               "B = local((1, 1, 0), (10, 20, 0), None)\n"
                               "C = local((-3, 4, 2), (0, 0, -60), (0.5, 1, 1))\n"
                               "show(A @ B)\n"
                               "show(np.linalg.inv(C) @ A @ B)\n"
                               "show(np.linalg.inv(A @ B) @ C)\n"
                               "show(np.linalg.inv(B))\n";
    const auto expected = readMatrices(kr::test::runPython(script));
    ASSERT_EQ(expected.size(), 4U);
    // A matrix takes points from the first actor's space into the second's. From b to the root
    // that is A * B, because b lies under a; towards c the way down adds the inverse of C on the
    // left.
    expectMatrixNear(ActorBase::getTransformBetween(b, tree.root()), expected[0], "b -> root");
    expectMatrixNear(ActorBase::getTransformBetween(b, c), expected[1], "b -> c");
    expectMatrixNear(ActorBase::getTransformBetween(c, b), expected[2], "c -> b");
    // Here a is itself the common ancestor, so there is no way up and the result is just the
    // inverse of b's local matrix.
    expectMatrixNear(ActorBase::getTransformBetween(a, b), expected[3], "a -> b");
    // Compared exactly and not within a tolerance: for the same actor there must be no matrix
    // multiplied with its own inverse, which could leave rounding errors.
    EXPECT_EQ(ActorBase::getTransformBetween(b, b), Matrix4::identity());
}

TEST(ActorBaseTransform, RotationIsKeptInRadiansAndReadInDegrees) {
    Tree tree;
    ActorBase* actor = tree.add(tree.root());
    // An actor that was never rotated or scaled still answers with neutral values, zeros for the
    // rotation and ones for the scale, so callers need not ask hasRotation first.
    EXPECT_FALSE(actor->hasRotation());
    EXPECT_EQ(actor->getRotation(), Vector3<float>(0, 0, 0));
    EXPECT_EQ(actor->getScale(), Vector3<float>(1, 1, 1));
    actor->setRotation({90, 0, 0});
    // 90 * 0.017453292 = 1.5707964. Reading it back in degrees converts a second time, which is
    // why the next check allows a small difference.
    EXPECT_FLOAT_EQ(actor->getRotationRadians()->x, 1.5707964F);
    EXPECT_NEAR(actor->getRotation().x, 90.0F, 1e-4F);

    // An all-zero rotation is present but adds no rotation step.
    actor->setLocation({1, 2, 3});
    actor->setRotation({0, 0, 0});
    EXPECT_TRUE(actor->hasRotation());
    Matrix4 translation;
    translation(0, 3) = 1;
    translation(1, 3) = 2;
    translation(2, 3) = 3;
    // Exact equality holds because no sine or cosine enters the product.
    EXPECT_EQ(actor->getLocalTransform(), translation);
}

TEST(ActorBaseTransform, LocationsInOtherSpaces) {
    Tree tree;
    auto* game = tree.add<engine::Game>(tree.root());
    game->setLocation({100, 100, 0});  // the game's own placement does not count in its space
    ActorBase* parent = tree.add(game);
    parent->setLocation({5, 5, 0});
    parent->setScale({2, 2, 1});
    ActorBase* actor = tree.add(parent);
    actor->setLocation({1, 2, 3});
    // The point (1, 2, 3) is scaled by (2, 2, 1) to (2, 4, 3) and then moved by (5, 5, 0) to (7,
    // 9, 3). The game's own (100, 100, 0) does not show up.
    EXPECT_EQ(actor->getWorldLocation(), Vector3<float>(7, 9, 3));
    EXPECT_EQ(actor->getRelativeLocation(parent), Vector3<float>(1, 2, 3));
    // The way back through the parent: (9, 11) less (5, 5) is (4, 6), and halved it is (2, 3). The
    // local z of 3 is kept, since only x and y are given.
    actor->setWorldLocation2D({9, 11});
    EXPECT_EQ(actor->getLocation(), Vector3<float>(2, 3, 3));

    // Without an owner there is nothing to convert through, so world and local location are the
    // same.
    ActorBase loose;
    loose.setLocation({4, 5, 6});
    EXPECT_EQ(loose.getWorldLocation(), Vector3<float>(4, 5, 6));
    loose.setWorldLocation2D({-1, -2});
    EXPECT_EQ(loose.getLocation(), Vector3<float>(-1, -2, 6));
}

// An actor counts as its own ancestor, so a pair on one branch gives the upper of the two. Actors
// of different trees have no common ancestor and give null, as does a null argument.
TEST(ActorBaseTree, LowestCommonAncestor) {
    Tree tree;
    Tree other;
    ActorBase* a = tree.add(tree.root());
    ActorBase* child = tree.add(a);
    ActorBase* grandchild = tree.add(child);
    ActorBase* sibling = tree.add(tree.root());
    ActorBase* stranger = other.add(other.root());
    struct Case {
        ActorBase* a;
        ActorBase* b;
        ActorBase* expected;
    };
    const std::vector<Case> cases = {
        {a, grandchild, a},
        {grandchild, a, a},
        {grandchild, grandchild, grandchild},
        {grandchild, sibling, tree.root()},
        {a, stranger, nullptr},
        {nullptr, a, nullptr},
        {child, sibling, tree.root()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ActorBase::getLowestCommonAncestor(c.a, c.b), c.expected);
    }
    // The location makes sure that the identity below comes from the missing common ancestor and
    // not from an actor that happens to sit at the origin.
    stranger->setLocation({3, 3, 3});
    EXPECT_EQ(ActorBase::getTransformBetween(stranger, grandchild), Matrix4::identity());
}

TEST(ActorBaseTree, OwnersDepthsAndMoves) {
    Tree tree;
    ActorBase* a = tree.add(tree.root());
    ActorBase* b = tree.add(tree.root());
    ActorBase* child = tree.add(a);
    ActorBase* grandchild = tree.add(child);
    // Depth counts the owners above an actor: the root has 0, a has 1, child has 2 and grandchild
    // has 3.
    EXPECT_EQ(grandchild->getDepth(), 3);

    child->setOwner(b);
    EXPECT_EQ(a->getNumOwned(), 1U);  // the moved child leaves an empty slot until the purge
    EXPECT_EQ(a->getOwned(0), nullptr);
    EXPECT_EQ(b->getOwned(0), child);
    // Indices outside the list give null, on both sides, just as an emptied slot does. A caller
    // walking the slots has to expect null anyway.
    EXPECT_EQ(b->getOwned(-1), nullptr);
    EXPECT_EQ(b->getOwned(1), nullptr);
    grandchild->setOwner(tree.root());
    // The depth follows the new owner at once; it does not wait for a purge.
    EXPECT_EQ(grandchild->getDepth(), 1);

    // An actor under its own subtree would make every walk endless: refused.
    dbg::PrintCapture capture;
    // child is under b by now, so this would close a ring. The refused move has to leave both
    // owners as they were.
    b->setOwner(child);
    EXPECT_EQ(b->getOwner(), tree.root());
    EXPECT_EQ(child->getOwner(), b);
    EXPECT_TRUE(capture.contains(
        "ActorBase::setOwner - WARNING - an actor cannot be placed under itself or its own children"));

    // The purge also closes slots emptied by a move, not just those of destroyed actors, so a's
    // count falls from 1 to 0.
    tree.root()->purgeDestroyed();
    EXPECT_EQ(a->getNumOwned(), 0U);
}

// Far deeper than the thread's stack would allow a walk that recursed: building it leaf by leaf,
// moving it whole (every depth below changes), refusing a cycle from its leaf and deleting it must
// each be one pass.
TEST(ActorBaseTree, ATreeFarDeeperThanTheStack) {
    constexpr int kDepth = 200000;
    Tree tree;
    ActorBase* const top = tree.add(tree.root());
    ActorBase* leaf = top;
    for (int i = 1; i < kDepth; ++i) {
        leaf = tree.add(leaf);
    }
    // top sits at depth 1 and the loop adds 199999 actors below it, which puts the leaf at 200000.
    ASSERT_EQ(leaf->getDepth(), kDepth);

    // The shelf is at depth 2, so top goes from 1 to 3 and each depth in the chain rises by 2.
    ActorBase* const shelf = tree.add(tree.add(tree.root()));
    top->setOwner(shelf);
    EXPECT_EQ(top->getDepth(), 3);
    EXPECT_EQ(leaf->getDepth(), kDepth + 2);
    EXPECT_EQ(leaf->getOwner()->getDepth(), kDepth + 1);

    dbg::PrintCapture capture;
    // The leaf is the worst case for the ring check, because top is found only after climbing the
    // whole chain.
    top->setOwner(leaf);
    EXPECT_EQ(top->getOwner(), shelf);
    EXPECT_TRUE(capture.contains(
        "ActorBase::setOwner - WARNING - an actor cannot be placed under itself or its own children"));

    // A move within the chain (the leaf's owner to the top) renumbers what it takes along.
    leaf->getOwner()->setOwner(top);
    // top is at 3, the leaf's owner now right below it at 4, and the leaf at 5. The long stretch
    // between them stays under top as a branch of its own.
    EXPECT_EQ(leaf->getDepth(), 5);
}

// Shows what the upward searches return when they find nothing: null for the root game, the game
// and the engine alike. A root game does not count as its own root game, so callers that may hold
// the root need to handle null.
TEST(ActorBaseTree, RootGameGameAndEngineOfDetachedActors) {
    Tree tree;
    auto* game = tree.add<engine::Game>(tree.root());
    ActorBase* actor = tree.add(game);
    EXPECT_EQ(actor->getRootGame(), tree.root());
    EXPECT_EQ(tree.root()->getRootGame(), nullptr);
    EXPECT_EQ(actor->getGame(), game);
    EXPECT_EQ(game->getGame(), tree.root());  // never the actor itself
    // The root game was never given an engine; an actor outside any root game has none either.
    EXPECT_EQ(actor->getEngine(), nullptr);
    ActorBase loose;
    EXPECT_EQ(loose.getRootGame(), nullptr);
    EXPECT_EQ(loose.getEngine(), nullptr);
    EXPECT_EQ(loose.getGame(), nullptr);
}

TEST(ActorBaseTree, HiddenFlags) {
    Tree tree;
    ActorBase* parent = tree.add(tree.root());
    ActorBase* child = tree.add(parent);
    parent->setHidden(true);
    EXPECT_TRUE(parent->isHidden());
    // isHidden reports the actor's own flag and does not look at its owners, so a child of a
    // hidden parent still reads as visible.
    EXPECT_FALSE(child->isHidden());
    parent->setHidden(false);
    // The recursive form writes the flag into the subtree, the actor included, and leaves the
    // owners above alone.
    parent->setHiddenRecursive(true);
    EXPECT_TRUE(child->isHidden());
    EXPECT_FALSE(tree.root()->isHidden());
}

// Records its ticks; can spawn a child under a given owner on its first tick.
class TickRecorder : public ActorBase {
public:
    void tick(float dt) override {
        // The base tick runs first, so whatever it does for the actor is done before a child is
        // spawned.
        ActorBase::tick(dt);
        ticks.push_back(dt);
        // The second condition limits this to one spawn, however many frames are run. The spawned
        // recorder has no spawn_under of its own, so the chain ends there.
        if (spawn_under != nullptr && spawned == nullptr) {
            spawned = ActorBase::spawn(spawn_under, std::make_unique<TickRecorder>());
        }
    }
    std::vector<float> ticks;
    ActorBase* spawn_under = nullptr;
    TickRecorder* spawned = nullptr;
};

TEST(ActorBaseTick, TimeIsScaledDownTheTree) {
    Tree tree;
    engine::ActorDescription fast;
    fast.delta_time_factor = 2.0F;
    engine::ActorDescription slow;
    slow.delta_time_factor = 0.5F;
    auto* owner = tree.add<TickRecorder>(tree.root(), fast);
    auto* child = tree.add<TickRecorder>(owner, slow);
    auto* skipped = tree.add<TickRecorder>(tree.root());
    auto* belowSkipped = tree.add<TickRecorder>(skipped);
    skipped->destroy();
    // Called directly, since this tree has no engine to run a frame for it.
    engine::tickActorTree(tree.root(), 0.02F);
    // An actor's factor already applies to its own tick: 0.02 * 2 = 0.04. The child starts from
    // that scaled time and gets 0.04 * 0.5 = 0.02.
    EXPECT_EQ(owner->ticks, std::vector<float>{0.04F});
    EXPECT_EQ(child->ticks, std::vector<float>{0.02F});
    // A destroyed actor is passed over together with everything below it, even though it is still
    // in the tree until the purge.
    EXPECT_TRUE(skipped->ticks.empty());
    EXPECT_TRUE(belowSkipped->ticks.empty());
}

// The children are counted after the actor's own tick: one it spawns under itself is ticked in the
// same frame, one that a child appends to it waits for the next.
TEST(ActorBaseTick, ChildrenAppendedWhileTheChildrenTickWaitForTheNextFrame) {
    Tree tree;
    auto* parent = tree.add<TickRecorder>(tree.root());
    parent->spawn_under = parent;
    auto* child = tree.add<TickRecorder>(parent);
    child->spawn_under = parent;
    // The parent ticks first and appends its own recorder after child, so two children are
    // counted. When child then ticks, it appends a third, which lies beyond that count and is left
    // for the next frame.
    engine::tickActorTree(tree.root(), 0.1F);
    ASSERT_NE(parent->spawned, nullptr);
    ASSERT_NE(child->spawned, nullptr);
    EXPECT_EQ(parent->spawned->ticks.size(), 1U);
    EXPECT_TRUE(child->spawned->ticks.empty());
    engine::tickActorTree(tree.root(), 0.1F);
    EXPECT_EQ(child->spawned->ticks.size(), 1U);
}

// One looping animation of key frames of `durations` seconds; key frame i shows frame i.
std::unique_ptr<engine::TextureAnimation> animationOf(const std::vector<float>& durations,
                                                      float speed = 1.0F) {
    auto data = std::make_shared<engine::AnimatedTextureData>(nullptr);
    engine::AnimatedTextureData::Animation animation;
    animation.name = "a";
    for (std::size_t i = 0; i < durations.size(); ++i) {
        data->frames.push_back({"f" + std::to_string(i), {}, {}, {}});
        // A key frame names its frame both by index and by name; the two have to agree with the
        // entry pushed just above. With equal indices, getFrameIndex tells directly which key
        // frame is showing.
        animation.key_frames.push_back({static_cast<std::int32_t>(i), "f" + std::to_string(i), durations[i]});
    }
    data->animations.push_back(animation);
    auto player = std::make_unique<engine::TextureAnimation>(nullptr, data);
    player->setSpeed(speed);
    return player;
}

// setTexture without a unit means unit 0. One tick has to advance the animations on both units,
// each at its own speed.
TEST(ActorBaseTick, TextureAnimationsOfBothUnitsAdvance) {
    Tree tree;
    ActorBase* actor = tree.add(tree.root());
    auto first = std::make_shared<engine::TextureResource>();
    first->setTextureAnimation(animationOf({0.1F, 0.1F, 0.1F}));
    auto second = std::make_shared<engine::TextureResource>();
    second->setTextureAnimation(animationOf({1.0F, 1.0F}, 2.0F));
    actor->setTexture(first);
    actor->setTexture(1, second);
    actor->tick(0.15F);
    // 0.15 s lies in the second key frame, which lasts from 0.1 to 0.2 s.
    EXPECT_EQ(first->getTextureAnimation()->getFrameIndex(), 1);
    actor->tick(0.25F);  // with speed 2: 0.8 s in all
    EXPECT_EQ(second->getTextureAnimation()->getFrameIndex(), 0);
    actor->tick(0.25F);
    // 0.65 s at speed 2 is 1.3 s, past the first key frame's full second.
    EXPECT_EQ(second->getTextureAnimation()->getFrameIndex(), 1);
}

TEST(ActorBaseLife, DestroyMarksTheSubtreeAndThePurgeDeletesIt) {
    Tree tree;
    ActorBase* keep = tree.add(tree.root());
    ActorBase* doomed = tree.add(tree.root());
    ActorBase* child = tree.add(doomed);
    ActorBase* grandchild = tree.add(child);
    ActorBase* moved = tree.add(keep);
    // The links replace raw pointers after the purge, when doomed and grandchild may no longer be
    // touched.
    const ActorLink doomedLink(doomed);
    const ActorLink grandchildLink(grandchild);
    const ActorLink keepLink(keep);
    // Leaves an empty slot in keep, so the one purge below has two jobs: closing this slot and
    // deleting the doomed branch.
    moved->setOwner(tree.root());

    doomed->destroy();
    // Destroying twice must be harmless, since several callers may want the same actor gone.
    doomed->destroy();
    EXPECT_TRUE(child->isDestroyed());
    EXPECT_TRUE(grandchild->isDestroyed());
    EXPECT_EQ(doomed->getOwned(0), child);  // still reachable until the purge
    EXPECT_EQ(keep->getNumOwned(), 1U);

    tree.root()->purgeDestroyed();
    EXPECT_EQ(doomedLink.get(), nullptr);
    EXPECT_EQ(grandchildLink.get(), nullptr);
    EXPECT_EQ(keepLink.get(), keep);
    EXPECT_EQ(keep->getNumOwned(), 0U);
    // The root held keep, doomed and moved, in this order. With doomed gone the other two close up
    // and keep their order.
    EXPECT_EQ(tree.root()->getNumOwned(), 2U);
    EXPECT_EQ(tree.root()->getOwned(0), keep);
    EXPECT_EQ(tree.root()->getOwned(1), moved);
}

// An actor that destroys another one as it is deleted, as a script's hook may.
class DestroysOnDelete : public ActorBase {
public:
    ~DestroysOnDelete() override {
        // Goes through a link because the other actor may have been deleted earlier; the link then
        // reads null and there is nothing to do.
        if (ActorBase* const other = m_other.get()) {
            other->destroy();
        }
    }
    ActorLink m_other;
};

// The purge keeps the survivors in order, each still finding its own slot afterwards, and reaches
// what dies deep in one branch and what dies while it runs (at the next purge).
TEST(ActorBaseLife, ThePurgeCompactsInOrderAndSlotsFollow) {
    Tree tree;
    ActorBase* const branch = tree.add(tree.root());
    ActorBase* const owner = tree.add(branch);
    ActorBase* const elsewhere = tree.add(tree.root());
    std::vector<ActorBase*> children;
    for (int i = 0; i < 8; ++i) {
        // Number 6 is the one that destroys another actor from its destructor, so it acts while
        // the purge is already working through this very list.
        children.push_back(i == 6 ? tree.add<DestroysOnDelete>(owner) : tree.add(owner));
    }
    auto* const trigger = static_cast<DestroysOnDelete*>(children[6]);
    // Aims backwards, at a slot before the trigger's own, which is the place the purge has already
    // passed.
    trigger->m_other = ActorLink(children[2]);
    children[0]->destroy();
    trigger->destroy();
    // Moved away instead of destroyed: the purge has to close this slot without deleting the
    // actor, which is now owned elsewhere.
    children[4]->setOwner(elsewhere);
    tree.root()->purgeDestroyed();
    // children[2] was destroyed while the purge ran, after its place was passed: it waits for the
    // next purge.
    const auto owned = [owner] {
        std::vector<ActorBase*> left;
        for (std::size_t i = 0; i < owner->getNumOwned(); ++i) {
            left.push_back(owner->getOwned(static_cast<int>(i)));
        }
        return left;
    };
    EXPECT_EQ(owned(),
              (std::vector<ActorBase*>{children[1], children[2], children[3], children[5], children[7]}));
    EXPECT_TRUE(children[2]->isDestroyed());
    tree.root()->purgeDestroyed();
    EXPECT_EQ(owned(), (std::vector<ActorBase*>{children[1], children[3], children[5], children[7]}));

    // Moving and deleting after the compaction empty the right slots.
    children[5]->setOwner(elsewhere);
    // children[5] began in slot 5 and sits in slot 2 after the purges. If it still remembered the
    // old number, the move would empty a wrong slot or reach past the end.
    EXPECT_EQ(owned(), (std::vector<ActorBase*>{children[1], children[3], nullptr, children[7]}));
    // Taken out of the tree first, which hands the actor back to the test; the delete is then the
    // test's to do.
    children[7]->setOwner(nullptr);
    delete children[7];
    tree.root()->purgeDestroyed();
    EXPECT_EQ(owned(), (std::vector<ActorBase*>{children[1], children[3]}));
    // These are children[4] and children[5], both moved here and untouched by the purges of their
    // former owner's list.
    EXPECT_EQ(elsewhere->getNumOwned(), 2U);

    // A branch that is moved while it has something for the purge brings it along.
    children[3]->destroy();
    branch->setOwner(elsewhere);
    // The purge starts at the root and now reaches children[3] by way of elsewhere, so the pending
    // work has to be known along that new path and not just the old one.
    tree.root()->purgeDestroyed();
    EXPECT_EQ(owned(), std::vector<ActorBase*>{children[1]});
}

TEST(ActorBaseLife, SpawnReturnsNullForNoActor) {
    Tree tree;
    // With no actor to place there is nothing to set up, and the owner's list must not gain an
    // empty slot.
    EXPECT_EQ(ActorBase::spawnWithDefaults(tree.root(), nullptr), nullptr);
    EXPECT_EQ(tree.root()->getNumOwned(), 0U);
}

// The tree owns its actors; outside it an actor is its maker's, and nothing is left behind however
// it ends.
TEST(ActorBaseLife, OwnershipFollowsTheTree) {
    dbg::PrintCapture capture;
    auto orphan = std::make_unique<ActorBase>();
    const ActorLink orphanLink(orphan.get());
    // Spawn takes the actor over by unique_ptr, so refusing it also means deleting it. The caller
    // gets null plus the warning and has nothing to free.
    EXPECT_EQ(ActorBase::spawn(nullptr, std::move(orphan)), nullptr);
    EXPECT_EQ(orphanLink.get(), nullptr);
    EXPECT_TRUE(
        capture.contains("ActorBase::spawn - WARNING - an actor without an owner has nobody to keep it"));

    auto top = std::make_unique<ActorBase>();
    ActorBase* child = ActorBase::spawn(top.get(), std::make_unique<ActorBase>());
    ActorBase* grandchild = ActorBase::spawn(child, std::make_unique<ActorBase>());
    ActorBase* detached = ActorBase::spawn(top.get(), std::make_unique<ActorBase>());
    const ActorLink childLink(child);
    const ActorLink grandchildLink(grandchild);
    const ActorLink detachedLink(detached);

    // Taken out of the tree, it is the caller's again, and can go back in.
    detached->setOwner(nullptr);
    // Once its owner is null the actor belongs to whoever took it out, so a unique_ptr may hold
    // it.
    std::unique_ptr<ActorBase> held(detached);
    // For a moment both the tree and held own the actor. The release has to follow before held
    // goes out of scope or is reset, or the actor would be deleted under the tree.
    detached->setOwner(child);
    (void)held.release();
    // Slot 1, because grandchild already has slot 0.
    EXPECT_EQ(child->getOwned(1), detached);
    // Taken out again before the reset, so that the delete does not concern the tree.
    detached->setOwner(nullptr);
    held.reset(detached);
    held.reset();
    EXPECT_EQ(detachedLink.get(), nullptr);

    // Deleted directly with its children still under it: they go with it.
    top.reset();
    EXPECT_EQ(childLink.get(), nullptr);
    EXPECT_EQ(grandchildLink.get(), nullptr);
}

// An actor whose set-up throws: before its owner has it the actor goes with the exception, after
// that the tree keeps it. LeakSanitizer checks that nothing is left over either way.
class ThrowingActor : public ActorBase {
public:
    // The two moments lie on either side of the hand-over: initialize runs while spawn still holds
    // the actor, created once the owner has it.
    enum class When { Initialize, Created };
    explicit ThrowingActor(When when) : m_when(when) {}
    void initialize() override {
        // The base class is called before throwing, so the actor is as far set up as it can be
        // when the exception leaves.
        ActorBase::initialize();
        if (m_when == When::Initialize) {
            throw std::runtime_error("initialize failed");
        }
    }
    void created() override {
        ActorBase::created();
        if (m_when == When::Created) {
            throw std::runtime_error("created failed");
        }
    }

private:
    When m_when;
};

TEST(ActorBaseLife, AThrowingInitialiserLeaksNothing) {
    Tree tree;
    auto early = std::make_unique<ThrowingActor>(ThrowingActor::When::Initialize);
    // The actor is moved into spawn, so the link is the one way left to see whether it survived.
    const ActorLink earlyLink(early.get());
    EXPECT_THROW((void)ActorBase::spawn(tree.root(), std::move(early)), std::runtime_error);
    // Deleted on the way out, and the root never got a slot for it.
    EXPECT_EQ(earlyLink.get(), nullptr);
    EXPECT_EQ(tree.root()->getNumOwned(), 0U);

    auto late = std::make_unique<ThrowingActor>(ThrowingActor::When::Created);
    const ActorLink lateLink(late.get());
    EXPECT_THROW((void)ActorBase::spawn(tree.root(), std::move(late)), std::runtime_error);
    // Spawn returned nothing, yet the actor is in the tree. Code that catches such an exception
    // has to expect it there, and the Tree deletes it at the end.
    EXPECT_EQ(tree.root()->getOwned(0), lateLink.get());
    EXPECT_NE(lateLink.get(), nullptr);
}

// A new actor has a material and a binding from the start, so code using them need not wait for a
// first setMaterial. The mesh is different: it begins as null, and then there are no bounds
// either.
TEST(ActorBaseMaterial, NewActorsHaveTheTransparentDefault) {
    ActorBase actor;
    ASSERT_NE(actor.getMaterial(), nullptr);
    EXPECT_EQ(actor.getMaterial()->getURI(), engine::URI("builtin", "material/default_transparent"));
    ASSERT_NE(actor.getMaterialBinding(), nullptr);
    EXPECT_EQ(actor.getMaterialBinding()->getMaterial(), actor.getMaterial());
    EXPECT_EQ(actor.getMaterialBinding()->getTexture(0), nullptr);
    EXPECT_EQ(actor.getMaterialBinding()->getTexture(1), nullptr);
    EXPECT_EQ(actor.getMesh(), nullptr);
    EXPECT_FALSE(actor.getMeshBounds().has_value());
    ActorBase other;
    EXPECT_EQ(other.getMaterial(), actor.getMaterial());  // one shared resource
    // The binding belongs to the one actor because it carries that actor's textures; sharing it
    // would make one actor's setTexture show on the others.
    EXPECT_NE(other.getMaterialBinding(), actor.getMaterialBinding());
    EXPECT_NE(other.getId(), actor.getId());
}

TEST(ActorBaseMaterial, ChangingTheMaterialKeepsTheTextures) {
    ActorBase actor;
    auto texture0 = std::make_shared<engine::TextureResource>();
    auto texture1 = std::make_shared<engine::TextureResource>();
    actor.setTexture(texture0);
    actor.setTexture(1, texture1);
    const auto firstBinding = actor.getMaterialBinding();

    actor.setMaterial(actor.getMaterial());  // the same material: nothing changes
    EXPECT_EQ(actor.getMaterialBinding(), firstBinding);

    // Without a material there is still a binding, of the null kind. It holds the textures until a
    // real material comes, which is what the two texture checks show.
    actor.setMaterial(std::shared_ptr<engine::Material>());
    ASSERT_NE(engine::NullMaterialBinding::exact_cast(actor.getMaterialBinding().get()), nullptr);
    EXPECT_EQ(actor.getMaterialBinding()->getTexture(0), texture0);
    EXPECT_EQ(actor.getMaterialBinding()->getTexture(1), texture1);

    // The binding is replaced by one that suits the new material, and the textures have to be
    // carried over from the null binding. Dropping them on either change would lose what the user
    // set.
    actor.setMaterial(std::make_shared<kr::test::RecordingMaterial>());
    EXPECT_EQ(engine::NullMaterialBinding::exact_cast(actor.getMaterialBinding().get()), nullptr);
    EXPECT_EQ(actor.getMaterialBinding()->getTexture(1), texture1);

    // Nothing loads from "nowhere://": a null material and a null binding, textures kept.
    actor.setMaterial(engine::URI("nowhere", "material.mat"));
    EXPECT_EQ(actor.getMaterial(), nullptr);
    EXPECT_EQ(actor.getMaterialBinding()->getTexture(0), texture0);
    // A failed texture load does not keep the previous texture: unit 0 becomes null.
    actor.setTexture(engine::URI("nowhere", "missing.png"));
    EXPECT_EQ(actor.getMaterialBinding()->getTexture(0), nullptr);
}

TEST(ActorBaseMaterial, MeshBoundsComeFromTheMesh) {
    ActorBase actor;
    // The bounds reach from the centre half a unit to each side and are almost flat in z, though
    // not quite of zero thickness.
    actor.setMesh(engine::URI("builtin", "sprite"));
    ASSERT_TRUE(actor.getMeshBounds().has_value());
    EXPECT_EQ(actor.getMeshBounds()->max, Vector3<float>(0.5F, 0.5F, 0.00001F));
    // The bounds must go with the mesh, or the actor would keep the size of something it no longer
    // has.
    actor.setMesh(std::shared_ptr<engine::MeshResource>());
    EXPECT_FALSE(actor.getMeshBounds().has_value());
}

// ---------------------------------------------------------------------------------------------
// Script hooks

float spriteWidth(const engine::SpriteActor& sprite) {
    return sprite.getSize().x;
}

class ActorScripts : public kr::test::ScriptedSceneFixture {
protected:
    void SetUp() override {
        // The fixture has to be set up first, because the binder below needs its Lua state.
        kr::test::ScriptedSceneFixture::SetUp();
        // Kept small on purpose of the checks: depth and label are bound on ActorBase alone, width
        // on SpriteActor alone, so a call tells which class the script's value was seen as.
        krlb::ClassBinder<ActorBase>(L, "ActorBase")
            .readOnly<&ActorBase::getLabel>("label")
            .readOnly<&ActorBase::isDestroyed>("destroyed")
            .method<&ActorBase::getDepth>("depth")
            .method<&ActorBase::destroy>("destroy");
        krlb::ClassBinder<engine::SpriteActor>(L, "SpriteActor").method<&spriteWidth>("width");
        // The hooks append to this global table, and calls() joins it with spaces. One string then
        // shows which hooks ran and also their order.
        ASSERT_EQ(run("calls = {}"), "");
    }

    std::string calls() { return eval("return table.concat(calls, ' ')"); }
};

TEST_F(ActorScripts, HooksRunAtTheirMomentsWithTheTableAndTheActor) {
    auto made = std::make_unique<engine::SpriteActor>();
    // Taken before the unique_ptr is moved into spawn, which leaves made empty.
    engine::SpriteActor* const actor = made.get();
    // The table is attached before spawn, because the initialize hook runs inside it and would
    // otherwise be missed.
    actor->setLua(table(R"({
        initialize = function(self, a) calls[#calls + 1] = 'init:' .. a.label .. ':' .. tostring(self == t) end,
        created = function(self, a) calls[#calls + 1] = 'created:' .. a.label .. ':' .. a:depth() end,
        tick = function(self, a, dt) calls[#calls + 1] = string.format('tick:%.3f:%g', dt, a:width()) end,
        destroy = function(self, a) calls[#calls + 1] = 'destroy:' .. tostring(a.destroyed) end,
    })"));
    engine::ActorDescription description;
    description.label = "hero";
    ActorBase::spawn(root(), std::move(made), description);
    // Set after spawn and before the step, so that the tick hook reads a width of 12.
    actor->setSize({12, 4});
    step(0.25);  // capped at 0.04
    // The destroy hook still sees destroyed as false, so it runs before the mark is set. The
    // second call adds nothing to the list.
    actor->destroy();
    actor->destroy();
    step(0.01);  // destroyed: no tick
    // The actor reaches the script as a SpriteActor (its "width" works) while "label" comes from
    // ActorBase; "initialize" runs before the description is applied, "created" after setOwner.
    EXPECT_EQ(calls(), "init::true created:hero:1 tick:0.040:12 destroy:false");
    EXPECT_TRUE(s_scriptErrors.empty());
}

TEST_F(ActorScripts, MethodsFoundThroughTheMetatableAndErrorsDoNotStopTheFrame) {
    ASSERT_EQ(run(R"(
        Mover = {}
        Mover.__index = Mover
        function Mover:tick(actor, dt) calls[#calls + 1] = 'tick' end
    )"),
              "");
    ActorBase* mover = spawn<ActorBase>(root());
    // The table itself is empty, so tick can be found only through the metatable's __index.
    mover->setLua(table("setmetatable({}, Mover)"));
    ActorBase* broken = spawn<ActorBase>(root());
    broken->setLua(table("{ tick = function() error('boom') end }"));
    ActorBase* plain = spawn<ActorBase>(root());
    plain->setLua(table("{ tick = 42 }"));  // not a function: no call
    step(0.016);
    step(0.016);
    EXPECT_EQ(calls(), "tick tick");
    // Two steps with one error each. The frame goes on past the failing hook, and the hook is
    // tried again in the next frame instead of being switched off.
    ASSERT_EQ(s_scriptErrors.size(), 2U);
    EXPECT_NE(s_scriptErrors[0].find("boom"), std::string::npos);
    EXPECT_EQ(engine.getFrameCount(), 2U);
}

TEST_F(ActorScripts, DestroyFromItsOwnDestroyHookRunsTheHookOnce) {
    ActorBase* actor = spawn<ActorBase>(root());
    ActorBase* child = spawn<ActorBase>(actor);
    // The hook calls destroy on its own actor while destroyed still reads false, so the mark alone
    // cannot stop the second run. Something has to note that destroying has begun before the hook
    // is entered, or this would call itself without end.
    actor->setLua(table("{ destroy = function(self, a) calls[#calls + 1] = 'destroy'; a:destroy() end }"));
    child->setLua(table("{ destroy = function(self, a) calls[#calls + 1] = 'child' end }"));
    actor->destroy();
    actor->destroy();
    // The owner's hook comes before the child's, and the child's runs once although destroy is
    // called three times on the owner.
    EXPECT_EQ(calls(), "destroy child");
    EXPECT_TRUE(actor->isDestroyed());
    EXPECT_TRUE(child->isDestroyed());
    EXPECT_TRUE(s_scriptErrors.empty());
}

// A script that keeps its actor past the purge holds a value that reads as destroyed; using it is an
// error of the script, not a read of freed memory.
TEST_F(ActorScripts, AScriptThatKeepsAnActorPastItsPurgeGetsAnError) {
    ActorBase* actor = spawn<ActorBase>(root());
    // The global kept outlives the call, so the script still holds the value when the actor is
    // deleted.
    actor->setLua(table("{ tick = function(self, a) kept = a end }"));
    step(0.016);
    EXPECT_EQ(eval("return kept.destroyed"), "false");
    actor->destroy();
    step(0.016);  // purged
    // This one question still works on a dead value; a script can ask it before using an actor it
    // has kept.
    EXPECT_EQ(eval("return kept:_isDestroyed()"), "true");
    // pcall turns the error into a return value, so the test can read the message instead of
    // having the script fail.
    const std::string error = eval("local ok, e = pcall(function() return kept.label end) return e");
    EXPECT_NE(error.find(
                  "bad argument 1.000000 to 'ActorBase.label' (ActorBase expected, got destroyed ActorBase)"),
              std::string::npos)
        << error;
    EXPECT_NE(
        eval("local ok, e = pcall(function() kept:destroy() end) return e").find("got destroyed ActorBase"),
        std::string::npos);
    // Drops the script's last hold on the value, so that collecting it after its actor's deletion
    // is part of the test as well.
    ASSERT_EQ(run("kept = nil"), "");
    collect();
}

}  // namespace
