// The render component system: records in front of their components, the sub-system map, the static
// and dynamic lists, capture once per fixed step and interpolation every frame (against numpy), snaps,
// static objects captured once into the static tree, and the dynamic tree.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/DefaultRenderComponentSubSystem.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/SkyplaneRenderComponent.h"
#include "engine/hydra/SpriteRenderComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "tests/engine/hydra/RenderFixture.h"
#include "tests/engine/math/MathTestUtil.h"
#include "tests/support/Python.h"

namespace kr::test {

// Writes the object's local transform in fixed phase 30 of every step: the state of step n (the
// world's game frame) is states[n].
class Mover : public engine::hydra::ComponentSystem {
    KR_CLASS(Mover, engine::hydra::ComponentSystem)

    void getUpdatePhases(std::vector<engine::hydra::UpdatePhase>& out) override { out.push_back({30, 100}); }
    void getComponentTypes(std::vector<const engine::casting::class_info*>& /*out*/) override {}
    engine::hydra::Component* createComponent(const engine::casting::class_info& /*cls*/) override {
        return nullptr;
    }
    void destroyComponent(engine::hydra::Component* /*component*/) override {}
    void update(std::uint32_t /*phase*/, float /*dt*/) override {
        const std::size_t n = std::min<std::size_t>(getWorld()->getGameFrame(), states.size() - 1);
        object->ensureTransform()->setLocalTransform(states[n]);
    }

    engine::hydra::GameObject* object = nullptr;
    std::vector<engine::hydra::Transform> states;
};

}  // namespace kr::test

KR_CLASS_IMPL(kr::test::Mover, engine::hydra::ComponentSystem, "test::Mover")

namespace kr::test {
namespace {

using engine::BoundingBox;
using engine::Matrix4;
using engine::hydra::GameObject;
using engine::hydra::RenderComponentRecord;
using engine::hydra::Transform;

void append(std::vector<float>& data, const Transform& t) {
    data.insert(data.end(), {t.position.x, t.position.y, t.position.z, t.rotation.x, t.rotation.y,
                             t.rotation.z, t.rotation.w});
    data.insert(data.end(), t.linear.m, t.linear.m + 9);
}

void expectMatrixNear(const Matrix4& got, const double* expected, double tolerance) {
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(got.m[k], expected[k], tolerance * (1.0 + std::fabs(expected[k]))) << "element " << k;
    }
}

Vector3<float> translationOf(const Matrix4& m) {
    return {m(0, 3), m(1, 3), m(2, 3)};
}

// Blending a state with itself may round in the last place.
void expectAt(const Matrix4& m, const Vector3<float>& position) {
    EXPECT_NEAR(m(0, 3), position.x, 1e-5F * (1 + std::fabs(position.x)));
    EXPECT_NEAR(m(1, 3), position.y, 1e-5F * (1 + std::fabs(position.y)));
    EXPECT_NEAR(m(2, 3), position.z, 1e-5F * (1 + std::fabs(position.z)));
}

class RenderComponentSystemTest : public RenderTest {};

TEST_F(RenderComponentSystemTest, TheRecordSitsRightInFrontOfItsComponent) {
    Tile* const t = tile(make("t"), false);
    const RenderComponentRecord& record = recordOf(t);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(t) - reinterpret_cast<const unsigned char*>(&record),
              static_cast<std::ptrdiff_t>(sizeof(RenderComponentRecord)));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&record) % 16, 0U);
    EXPECT_EQ(record.component(), t);
    EXPECT_EQ(record.index, -1);
    EXPECT_EQ(record.sub_system_slot, -1);
    EXPECT_EQ(record.flags, RenderComponentRecord::kSnap | RenderComponentRecord::kCullable);
    EXPECT_EQ(record.sub_system, tiles);
    EXPECT_EQ(record.tree_leaf, nullptr);
    EXPECT_EQ(render->getComponentCount(), 1);
}

TEST_F(RenderComponentSystemTest, SubSystemsMapTheirClassesOnceAndTheFirstKeepsThem) {
    std::vector<engine::hydra::UpdatePhase> phases;
    render->getUpdatePhases(phases);
    EXPECT_EQ(phases,
              (std::vector<engine::hydra::UpdatePhase>{{1, 255}, {240, 255}, {245, 255}, {247, 255}}));
    std::vector<const engine::casting::class_info*> types;
    render->getComponentTypes(types);
    for (const engine::casting::class_info* cls : {&engine::hydra::MeshRenderComponent::staticClassInfo(),
                                                   &engine::hydra::SpriteRenderComponent::staticClassInfo(),
                                                   &engine::hydra::SkyplaneRenderComponent::staticClassInfo(),
                                                   &Tile::staticClassInfo(), &Slab::staticClassInfo()}) {
        EXPECT_NE(std::find(types.begin(), types.end(), cls), types.end()) << cls->m_name;
    }
    ASSERT_NE(render->getDefaultSubSystem(), nullptr);
    EXPECT_EQ(render->getSubSystemFor(engine::hydra::SpriteRenderComponent::staticClassInfo()),
              render->getDefaultSubSystem());

    const std::size_t before = render->getSubSystems().size();
    EXPECT_EQ(render->addSubSystem(std::make_unique<TileSubSystem>()), tiles) << "one of a class";
    EXPECT_EQ(render->addSubSystem(std::make_unique<engine::hydra::DefaultRenderComponentSubSystem>()),
              render->getDefaultSubSystem());
    EXPECT_EQ(render->getSubSystems().size(), before);

    dbg::PrintCapture capture;
    auto* const rival = render->addSubSystem(std::make_unique<RivalSubSystem>());
    EXPECT_NE(rival, tiles);
    EXPECT_EQ(render->getSubSystems().size(), before + 1);
    EXPECT_TRUE(
        capture.contains("RenderComponentSystem::addSubSystem - 'test::Tile' is already managed by "
                         "'test::TileSubSystem', but 'test::RivalSubSystem' is also trying to provide it"));
    EXPECT_TRUE(capture.contains("'test::Slab' is already managed by 'test::TileSubSystem'"));
    EXPECT_EQ(render->getSubSystemFor(Tile::staticClassInfo()), tiles);
    EXPECT_EQ(tile(make("t"))->getSubSystem(), tiles);
    EXPECT_EQ(rival->getRenderSystem(), render);
}

TEST_F(RenderComponentSystemTest, ListsStayDenseAsRecordsComeAndGo) {
    std::vector<Tile*> all;
    for (const char* label : {"a", "b", "c", "d"}) {
        all.push_back(tile(make(label)));
    }
    const auto dense = [this]() {
        const auto& list = render->getDynamicRecords();
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i]->index, static_cast<std::int32_t>(i));
            EXPECT_TRUE(list[i]->has(RenderComponentRecord::kListed));
        }
        for (std::size_t i = 0; i < tiles->records.size(); ++i) {
            EXPECT_EQ(tiles->records[i]->sub_system_slot, static_cast<std::int32_t>(i));
        }
    };
    dense();
    all[0]->setHidden(true);
    EXPECT_EQ(render->getDynamicRecords().size(), 3U);
    EXPECT_EQ(render->getDynamicRecords()[0], &recordOf(all[3])) << "the last one takes the gap";
    EXPECT_EQ(recordOf(all[0]).index, -1);
    dense();
    all[2]->setRenderable(false);
    dense();
    all[0]->setHidden(false);
    EXPECT_EQ(recordOf(all[0]).index, 2);
    dense();
}

// An object moved by fixed steps (position, rotation with sign flips between steps, a sheared
// linear part) under a component scale, over frames of zero to three steps and various alphas. numpy
// builds each drawn matrix from the two captured states: positions and linear parts (the scale
// applied to the mesh first) blended linearly, rotations by the normalised blend along the shorter
// arc, the rotation matrix from quaternion products.
TEST_F(RenderComponentSystemTest, DrawnTransformsAreTheCapturesInterpolatedByAlpha) {
    FloatSource source(48);
    auto* const mover = static_cast<Mover*>(world.addComponentSystem(std::make_unique<Mover>()));
    GameObject* const object = make("moving");
    mover->object = object;
    for (int n = 0; n < 40; ++n) {
        Transform t;
        t.position = {source.next(-10, 10), source.next(-10, 10), source.next(-10, 10)};
        Vector4<float> q{source.next(-1, 1), source.next(-1, 1), source.next(-1, 1), source.next(-1, 1)};
        q = q * (1.0F / std::sqrt(q.lengthSqrd()));
        if (n > 0 && Vector4<float>::dot(q, mover->states.back().rotation) > 0.0F && n % 2 == 0) {
            q = q * -1.0F;
        }
        t.rotation = q;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                t.linear(r, c) =
                    r == c ? source.next(0.5F, 2) : (n % 3 == 0 ? 0.0F : source.next(-0.3F, 0.3F));
            }
        }
        mover->states.push_back(t);
    }
    Tile* const t = tile(object);
    t->setScale({1.5F, 0.5F, 2.0F});

    struct Frame {
        int steps;
        double alpha;
    };
    const std::vector<Frame> frames = {{1, 0.0},  {0, 0.25}, {0, 0.6},  {1, 0.1},  {0, 0.5},  {1, 0.9},
                                       {2, 0.3},  {0, 0.75}, {1, 0.5},  {3, 0.2},  {0, 0.95}, {1, 0.05},
                                       {1, 0.45}, {0, 0.55}, {2, 0.65}, {1, 0.35}, {0, 0.85}};
    std::vector<float> data;
    std::vector<Matrix4> drawn;
    std::size_t previous = 0;
    std::size_t current = 0;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const std::uint32_t before = world.getGameFrame();
        frame(frames[f].steps, frames[f].alpha);
        const std::uint32_t after = world.getGameFrame();
        ASSERT_EQ(after - before, static_cast<std::uint32_t>(frames[f].steps)) << "frame " << f;
        if (f == 0) {
            previous = current = after;
        } else if (after != before) {
            // One capture however many steps the frame took.
            previous = current;
            current = after;
        }
        const auto alpha = static_cast<float>(world.getAlpha());
        append(data, mover->states[previous]);
        append(data, mover->states[current]);
        data.push_back(f == 0 ? 0.0F : alpha);
        data.insert(data.end(), {1.5F, 0.5F, 2.0F});
        drawn.push_back(recordOf(t).world_matrix);
    }
    const std::string script =
        "import numpy as np\n"
        "data = np.array(" +
        pythonList(data) +
        ", dtype=np.float64)\n"
        "def qmul(a, b):\n"
        "    (ax, ay, az, aw), (bx, by, bz, bw) = a, b\n"
        "    return np.array([aw*bx + ax*bw + ay*bz - az*by, aw*by - ax*bz + ay*bw + az*bx,\n"
        "                     aw*bz + ax*by - ay*bx + az*bw, aw*bw - ax*bx - ay*by - az*bz])\n"
        "def rot(q):\n"
        "    conj = np.array([-q[0], -q[1], -q[2], q[3]])\n"
        "    return np.array([qmul(qmul(q, np.append(e, 0.0)), conj)[:3] for e in np.eye(3)]).T\n"
        "for rec in data.reshape(-1, 36):\n"
        "    a, s = rec[32], np.diag(rec[33:36])\n"
        "    pa, qa, La = rec[0:3], rec[3:7], rec[7:16].reshape(3, 3).T @ s\n"
        "    pb, qb, Lb = rec[16:19], rec[19:23], rec[23:32].reshape(3, 3).T @ s\n"
        "    if np.dot(qa, qb) < 0: qb = -qb\n"
        "    q = (1 - a) * qa + a * qb\n"
        "    q = q / np.linalg.norm(q)\n"
        "    m = np.eye(4)\n"
        "    m[:3, :3] = rot(q) @ ((1 - a) * La + a * Lb)\n"
        "    m[:3, 3] = pa + a * (pb - pa)\n"
        "    print(' '.join(repr(float(x)) for x in m.ravel()))\n";
    const std::vector<double> expected = parseNumbers(runPython(script));
    ASSERT_EQ(expected.size(), frames.size() * 16);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE(f);
        expectMatrixNear(drawn[f], &expected[f * 16], 2e-5);
    }
}

TEST_F(RenderComponentSystemTest, ASnapIsNeverInterpolatedAcross) {
    GameObject* const object = make("jumper");
    engine::hydra::TransformComponent* const transform = object->ensureTransform();
    Tile* const t = tile(object);
    t->setScale({2, 2, 2});
    frame(1, 0.0);
    transform->setLocalPosition({1, 0, 0});
    frame(1, 0.5);
    expectAt(recordOf(t).world_matrix, {0.5F, 0, 0});

    struct Step {
        const char* what;
        bool teleport;
        Vector3<float> position;
        int steps;
        double alpha;
        Vector3<float> drawn;
    };
    const std::vector<Step> steps = {
        {"a teleport between steps shows at once", true, {50, 0, 0}, 0, 0.7, {50, 0, 0}},
        {"the next capture starts there", false, {50, 0, 0}, 1, 0.5, {50, 0, 0}},
        {"a teleport before a step", true, {80, 0, 0}, 1, 0.5, {80, 0, 0}},
        {"motion blends again", false, {90, 0, 0}, 1, 0.5, {85, 0, 0}},
        {"a teleport and a move in one step", true, {200, 0, 0}, 0, 0.8, {200, 0, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.teleport) {
            transform->teleport(s.position);
            EXPECT_EQ(recordOf(t).previous, recordOf(t).current);
        } else {
            transform->setLocalPosition(s.position);
        }
        frame(s.steps, s.alpha);
        const Matrix4& m = recordOf(t).world_matrix;
        EXPECT_NEAR(m(0, 3), s.drawn.x, 1e-4F);
        EXPECT_FLOAT_EQ(m(0, 0), 2.0F) << "the scale stays in the frames before the next capture";
    }
    // A move right after the teleport within the same frame's step: from the teleported place on.
    transform->setLocalPosition({210, 0, 0});
    frame(1, 0.5);
    EXPECT_NEAR(recordOf(t).world_matrix(0, 3), 205.0F, 1e-3F);
}

TEST_F(RenderComponentSystemTest, ANewlyVisibleComponentStartsWhereItIs) {
    GameObject* const object = make("late");
    object->ensureTransform()->setLocalPosition({5, 0, 0});
    Tile* const t = tile(object, false);
    frame(1, 0.0);
    frame(1, 0.5);
    t->setRenderable(true);
    frame(0, 0.9);
    expectAt(recordOf(t).world_matrix, {5, 0, 0});
    frame(1, 0.5);
    expectAt(recordOf(t).world_matrix, {5, 0, 0});
    // Hidden, moved and shown again: it starts at the new place, not from where it was hidden.
    t->setHidden(true);
    object->ensureTransform()->setLocalPosition({9, 0, 0});
    frame(1, 0.5);
    t->setHidden(false);
    frame(1, 0.5);
    expectAt(recordOf(t).world_matrix, {9, 0, 0});
}

TEST_F(RenderComponentSystemTest, ColoursAreCapturedWithTheTransforms) {
    GameObject* const parent = make("parent");
    GameObject* const child = parent->spawn().get();
    child->setLabel("child");
    tile(parent)->setColor({0.5F, 0.5F, 0.5F, 1});
    Tile* const t = tile(child);
    frame(1, 0.0);
    EXPECT_EQ(recordOf(t).draw_color, Color<float>(0.5F, 0.5F, 0.5F, 1)) << "the inherited colour";
    t->setColor({1, 0, 0, 1});
    frame(0, 0.5);
    EXPECT_EQ(recordOf(t).draw_color, Color<float>(0.5F, 0.5F, 0.5F, 1)) << "not before the next capture";
    frame(1, 0.5);
    EXPECT_EQ(recordOf(t).captured_color, Color<float>(0.5F, 0, 0, 1));
    EXPECT_EQ(recordOf(t).draw_color, recordOf(t).captured_color);
}

// A static object is captured once, when it is filed: with its own colour, its world transform and
// bounds, and a leaf in the static tree, which the next frame rebuilds. Moving the object afterwards
// changes nothing drawn until the record is filed again.
TEST_F(RenderComponentSystemTest, StaticObjectsAreCapturedOnceIntoTheStaticTree) {
    GameObject* const parent = make("red");
    tile(parent)->setColor({1, 0, 0, 1});
    GameObject* const object = parent->spawn().get();
    object->setLabel("statue");
    object->setStatic(true);
    engine::hydra::TransformComponent* const transform = object->ensureTransform();
    transform->setLocalPosition({3, 4, 5});
    transform->setEulerOrientation({0, 0, std::numbers::pi_v<float> / 2});
    Tile* const t = tile(object, false);
    t->setScale({2, 1, 1});
    t->setColor({0.5F, 0.25F, 1, 1});
    t->setRenderable(true);

    RenderComponentRecord& record = recordOf(t);
    ASSERT_EQ(render->getStaticRecords().size(), 1U);
    EXPECT_EQ(render->getStaticRecords()[0], &record);
    EXPECT_TRUE(record.has(RenderComponentRecord::kStatic));
    EXPECT_EQ(record.draw_color, Color<float>(0.5F, 0.25F, 1, 1)) << "no inherited colour for static objects";
    EXPECT_EQ(record.captured_color, record.draw_color);
    // The box [-1, 1] x [-0.5, 0.5] x [-0.5, 0.5] turned a quarter about z, at (3, 4, 5).
    const BoundingBox expected({2.5F, 3, 4.5F}, {3.5F, 5, 5.5F});
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(record.world_bounds.min[i], expected.min[i], 1e-5F);
        EXPECT_NEAR(record.world_bounds.max[i], expected.max[i], 1e-5F);
    }
    EXPECT_NEAR(record.world_matrix(1, 0), 2.0F, 1e-6F) << "the scale, turned";
    EXPECT_EQ(translationOf(record.world_matrix), Vector3<float>(3, 4, 5));
    EXPECT_EQ(render->getStaticTree().getLeafCount(), 1);
    ASSERT_NE(record.tree_leaf, nullptr);
    EXPECT_EQ(record.tree_leaf->box, record.world_bounds);
    EXPECT_TRUE(render->hasStaticTreeChanged());

    frame(1, 0.0);
    EXPECT_FALSE(render->hasStaticTreeChanged()) << "rebuilt in phase 245";
    const Matrix4 first = record.world_matrix;
    transform->setLocalPosition({30, 0, 0});
    transform->teleport({40, 0, 0});
    frame(1, 0.5);
    frame(2, 0.25);
    EXPECT_EQ(record.world_matrix, first) << "captured once";
    EXPECT_EQ(render->getDynamicTree().getLeafCount(), 1) << "the parent's only";

    // Its static flag changing files it again, now among the dynamic records.
    object->setStatic(false);
    EXPECT_TRUE(render->getStaticRecords().empty());
    EXPECT_EQ(render->getStaticTree().getLeafCount(), 0);
    EXPECT_EQ(render->getDynamicRecords().at(static_cast<std::size_t>(record.index)), &record);
    frame(1, 0.5);
    expectAt(record.world_matrix, {40, 0, 0});
    EXPECT_EQ(record.draw_color, Color<float>(0.5F, 0, 0, 1)) << "dynamic objects inherit";
    EXPECT_EQ(render->getDynamicTree().getLeafCount(), 2);
}

// Phase 247 files every cullable dynamic record's bounds in the dynamic tree: a billboard's as the
// cube of its largest extent; a leaf only grows until its record moves out of it.
TEST_F(RenderComponentSystemTest, TheDynamicTreeFollowsTheBoundsOfCullableRecords) {
    GameObject* const a = make("a");
    GameObject* const b = make("board");
    GameObject* const c = make("bare");
    Tile* const ta = tile(a);
    Tile* const tb = tile(b);
    tb->box = {{-0.5F, -1, -2}, {0.5F, 1, 2}};
    tb->setBillboardMode(1);
    tile(c);
    b->ensureTransform()->setLocalPosition({10, 0, 0});
    frame(1, 0.0);
    EXPECT_EQ(tiles->prepares, 1);
    EXPECT_EQ(render->getDynamicTree().getLeafCount(), 2) << "the bare one has no bounds";
    ASSERT_NE(recordOf(ta).tree_leaf, nullptr);
    EXPECT_EQ(recordOf(ta).tree_leaf->box, BoundingBox({-0.5F, -0.5F, -0.5F}, {0.5F, 0.5F, 0.5F}));
    EXPECT_EQ(recordOf(ta).tree_leaf->user, &recordOf(ta));
    EXPECT_EQ(recordOf(tb).tree_leaf->box, BoundingBox({8, -2, -2}, {12, 2, 2}));

    // At alpha 0 a frame draws the capture before the last: two frames bring the move in.
    a->ensureTransform()->setLocalPosition({0, 3, 0});
    frame(1, 0.0);
    frame(1, 0.0);
    EXPECT_EQ(recordOf(ta).tree_leaf->box, BoundingBox({-0.5F, 2.5F, -0.5F}, {0.5F, 3.5F, 0.5F}));
    ta->box = {{-0.25F, -0.25F, -0.25F}, {0.25F, 0.25F, 0.25F}};
    frame(1, 0.0);
    EXPECT_EQ(recordOf(ta).world_bounds, BoundingBox({-0.25F, 2.75F, -0.25F}, {0.25F, 3.25F, 0.25F}));
    EXPECT_EQ(recordOf(ta).tree_leaf->box, BoundingBox({-0.5F, 2.5F, -0.5F}, {0.5F, 3.5F, 0.5F}))
        << "a shrinking object keeps its larger leaf";

    std::vector<engine::hydra::AabbTree::Node*> found;
    render->getDynamicTree().querySegment({0, -10, 0}, {0, 10, 0}, found);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0]->user, &recordOf(ta));

    ta->setHidden(true);
    EXPECT_EQ(recordOf(ta).tree_leaf, nullptr);
    EXPECT_EQ(render->getDynamicTree().getLeafCount(), 1);
    b->destroy();
    EXPECT_EQ(render->getDynamicTree().getLeafCount(), 0);
}

}  // namespace
}  // namespace kr::test
