// The render component system: records in front of their components, the sub-system map, the static
// and dynamic lists, capture once per fixed step and interpolation every frame (against numpy), snaps,
// static objects captured once into the static tree, the dynamic tree, and the camera pass's half:
// culling against random frusta and ray picking with random segments (both against numpy's brute
// force over every record), and the debug boxes.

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
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/Material.h"
#include "engine/resources/Resources.h"
#include "tests/engine/hydra/RenderFixture.h"
#include "tests/engine/math/MathTestUtil.h"
#include "tests/support/Python.h"
#include "tests/support/RecordingMaterial.h"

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
using engine::hydra::RenderComponentSystem;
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

// ---------------------------------------------------------------------------------------------
// Camera passes

// An OpenGL-style projection looking down -z, row-major.
Matrix4 perspective(float fovY, float aspect, float n, float f) {
    const float top = n * std::tan(fovY * 0.5F);
    Matrix4 m = {{}};
    m(0, 0) = n / (top * aspect);
    m(1, 1) = n / top;
    m(2, 2) = -(f + n) / (f - n);
    m(2, 3) = -2.0F * f * n / (f - n);
    m(3, 2) = -1.0F;
    return m;
}

Matrix4 orthographic(float l, float r, float b, float t, float n, float f) {
    Matrix4 m;
    m(0, 0) = 2.0F / (r - l);
    m(1, 1) = 2.0F / (t - b);
    m(2, 2) = -2.0F / (f - n);
    m(0, 3) = -(r + l) / (r - l);
    m(1, 3) = -(t + b) / (t - b);
    m(2, 3) = -(f + n) / (f - n);
    return m;
}

engine::renderer::RenderPassState passOf(const Matrix4& projection, const Matrix4& view) {
    engine::renderer::RenderPassState pass;
    std::copy(projection.m, projection.m + 16, pass.transforms.projection);
    std::copy(view.m, view.m + 16, pass.transforms.view);
    pass.transforms.viewport_width = 64;
    pass.transforms.viewport_height = 32;
    pass.transforms.update();
    return pass;
}

class RenderPassTest : public RenderComponentSystemTest {
protected:
    // `count` tiles of random boxes at random places and turns, a quarter of them on static objects,
    // a few without bounds ("bare", never culled) and a few billboards; random layer bits.
    void scatter(int count, std::uint32_t seed) {
        FloatSource random(seed);
        for (int i = 0; i < count; ++i) {
            const bool bare = i % 17 == 5;
            GameObject* const object = make((bare ? "bare" : "t") + std::to_string(i));
            object->setStatic(i % 4 == 1);
            object->setLayers(static_cast<std::uint32_t>(random.next(0, 8)));
            engine::hydra::TransformComponent* const transform = object->ensureTransform();
            transform->setLocalPosition({random.next(-40, 40), random.next(-40, 40), random.next(-40, 40)});
            transform->setEulerOrientation({random.next(-3, 3), random.next(-3, 3), random.next(-3, 3)});
            Tile* const t = tile(object, false);
            const Vector3<float> half(random.next(0.2F, 4), random.next(0.2F, 4), random.next(0.2F, 4));
            const Vector3<float> centre(random.next(-1, 1), random.next(-1, 1), random.next(-1, 1));
            t->box = {centre - half, centre + half};
            if (i % 11 == 3) {
                t->setBillboardMode(1 + i % 2);
            }
            t->setRenderable(true);
            placed.push_back(t);
        }
        frame(1, 0.0);
    }

    std::vector<RenderComponentRecord*> records() const {
        std::vector<RenderComponentRecord*> all;
        for (const Tile* t : placed) {
            all.push_back(&recordOf(t));
        }
        return all;
    }

    // The box a brute force tests: the record's tree leaf, flagged 0 when the record has none or,
    // for culling, when it is not cullable (a static record has a leaf either way).
    static void appendLeaf(std::vector<float>& data, const RenderComponentRecord& record, bool culling) {
        const bool tested =
            record.tree_leaf != nullptr && (!culling || record.has(RenderComponentRecord::kCullable));
        const BoundingBox box = record.tree_leaf != nullptr ? record.tree_leaf->box : BoundingBox();
        data.insert(data.end(),
                    {tested ? 1.0F : 0.0F, box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z});
    }

    std::vector<Tile*> placed;
};

// A leaf is culled when its box lies outside one plane of the frustum. numpy finds the planes from
// the frustum's corners (the clip cube through the inverse of projection times view) and calls a box
// outside a plane when all eight corners lie strictly beyond it; boxes within 1e-3 of deciding
// otherwise are left out of the comparison.
TEST_F(RenderPassTest, CullingMarksTheRecordsABruteForcePlaneTestFindsOutside) {
    scatter(300, 4242);
    render->setCullingMode(RenderComponentSystem::FrustumCulling);
    std::vector<float> data;
    const std::vector<RenderComponentRecord*> all = records();
    FloatSource random(99);
    constexpr int kFrusta = 60;
    std::vector<std::vector<bool>> culled;
    std::vector<engine::renderer::RenderQueueEntry*> list;
    for (int f = 0; f < kFrusta; ++f) {
        if (f >= kFrusta / 3) {
            // Later passes see a scene that changed since the pass before: objects moved out of
            // their leaves, some hidden, some shown again.
            for (Tile* const t : placed) {
                if (random.next(0, 1) < 0.3F) {
                    engine::hydra::TransformComponent* const transform =
                        t->getGameObjectPointer()->ensureTransform();
                    transform->setLocalPosition(
                        transform->getLocalPosition() +
                        Vector3<float>(random.next(-6, 6), random.next(-6, 6), random.next(-6, 6)));
                }
                if (random.next(0, 1) < 0.05F) {
                    t->setHidden(!t->isHidden());
                }
            }
            frame(1, 0.0);
            frame(1, 0.0);
        }
        for (const RenderComponentRecord* record : all) {
            appendLeaf(data, *record, true);
        }
        Transform camera;
        camera.position = {random.next(-30, 30), random.next(-30, 30), random.next(-30, 30)};
        camera.setEulerAngles({random.next(-3, 3), random.next(-3, 3), random.next(-3, 3)});
        Matrix4 view = camera.toMatrix();
        ASSERT_TRUE(view.invert());
        const Matrix4 projection =
            f % 3 == 0 ? orthographic(random.next(-40, -5), random.next(5, 40), random.next(-30, -5),
                                      random.next(5, 30), random.next(-5, 5), random.next(20, 80))
                       : perspective(random.next(0.4F, 1.8F), random.next(0.5F, 2), random.next(0.1F, 5),
                                     random.next(20, 120));
        data.insert(data.end(), projection.m, projection.m + 16);
        data.insert(data.end(), view.m, view.m + 16);
        list.clear();
        render->render(list, passOf(projection, view), 0.0F);
        std::vector<bool> marks;
        for (const RenderComponentRecord* record : all) {
            // An unlisted record is drawn by nobody, whatever its marks.
            marks.push_back(record->has(RenderComponentRecord::kListed) &&
                            record->has(RenderComponentRecord::kCulled));
        }
        culled.push_back(marks);
    }
    const std::string script =
        "import numpy as np, itertools\n"
        "d = np.array(" +
        pythonList(data) +
        ", dtype=np.float64)\n"
        "n = " +
        std::to_string(all.size()) +
        "\n"
        "passes = d.reshape(-1, n * 7 + 32)\n"
        R"(
cube = np.array(list(itertools.product((-1, 1), repeat=3)), dtype=np.float64)
for row in passes:
    boxes = row[:n * 7].reshape(n, 7)
    P, V = row[n * 7:].reshape(2, 4, 4)
    inv = np.linalg.inv(P @ V)
    h = np.hstack([cube, np.ones((8, 1))]) @ inv.T
    c = h[:, :3] / h[:, 3:]
    centre = c.mean(axis=0)
    planes = []
    for axis in range(3):
        for side in (-1, 1):
            face = c[cube[:, axis] == side]
            normal = np.cross(face[1] - face[0], face[2] - face[0])
            normal /= np.linalg.norm(normal)
            d0 = -normal @ face[0]
            if normal @ centre + d0 > 0:
                normal, d0 = -normal, -d0
            planes.append((normal, d0))
    out = []
    for b in boxes:
        if b[0] == 0:
            out.append('0')
            continue
        corners = np.array(list(itertools.product(*zip(b[1:4], b[4:7]))))
        nearest = [np.min(corners @ nrm + d0) for nrm, d0 in planes]
        if min(abs(x) for x in nearest) < 1e-3:
            out.append('?')
        else:
            out.append('1' if max(nearest) > 0 else '0')
    print(''.join(out))
)";
    std::istringstream expected(runPython(script));
    int compared = 0;
    int outside = 0;
    for (int f = 0; f < kFrusta; ++f) {
        std::string line;
        ASSERT_TRUE(static_cast<bool>(expected >> line));
        ASSERT_EQ(line.size(), all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (line[i] == '?') {
                continue;
            }
            ++compared;
            outside += line[i] == '1' ? 1 : 0;
            EXPECT_EQ(culled[f][i], line[i] == '1') << "frustum " << f << ", record " << i;
        }
    }
    EXPECT_GT(compared, kFrusta * static_cast<int>(all.size()) * 95 / 100);
    EXPECT_GT(outside, compared / 4) << "the table culls a fair share";
    EXPECT_LT(outside, compared * 9 / 10);
    // Culling off: everything listed is drawn at once, and stays so whatever a pass sees.
    render->setCullingMode(RenderComponentSystem::CullingOff);
    for (int pass = 0; pass < 2; ++pass) {
        for (const RenderComponentRecord* record : all) {
            EXPECT_FALSE(record->has(RenderComponentRecord::kListed) &&
                         record->has(RenderComponentRecord::kCulled));
        }
        list.clear();
        render->render(list, passOf(perspective(0.1F, 1, 1, 2), Matrix4()), 0.0F);
    }
}

// An orthographic frustum whose planes are exact in floats: x from -16 to 16, y from -8 to 8, view z
// from -1 to -65. A box that touches a plane from outside counts as crossing it and stays drawn.
TEST_F(RenderPassTest, ABoxOnAPlaneIsNotOutsideIt) {
    struct Case {
        BoundingBox box;
        bool culled;
    };
    const std::vector<Case> cases = {
        {{{16, -1, -10}, {17, 1, -9}}, false},           // on the right plane
        {{{16.5F, -1, -10}, {17, 1, -9}}, true},         // beyond it
        {{{-20, -1, -10}, {-16, 1, -9}}, false},         // on the left plane
        {{{-20, 8, -10}, {0, 9, -9}}, false},            // on the top plane
        {{{-20, 8.25F, -10}, {0, 9, -9}}, true},         // above it
        {{{-1, -1, -1}, {1, 1, 3}}, false},              // on the near plane
        {{{-1, -1, -0.5F}, {1, 1, 3}}, true},            // in front of it
        {{{-1, -1, -70}, {1, 1, -65}}, false},           // on the far plane
        {{{-1, -1, -70}, {1, 1, -66}}, true},            // beyond it
        {{{-100, -100, -100}, {100, 100, 100}}, false},  // around everything
    };
    std::vector<Tile*> tilesMade;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Tile* const t = tile(make("c" + std::to_string(i)), false);
        t->box = cases[i].box;
        t->setRenderable(true);
        tilesMade.push_back(t);
    }
    frame(1, 0.0);
    render->setCullingMode(RenderComponentSystem::FrustumCulling);
    std::vector<engine::renderer::RenderQueueEntry*> list;
    render->render(list, passOf(orthographic(-16, 16, -8, 8, 1, 65), Matrix4()), 0.0F);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(recordOf(tilesMade[i]).has(RenderComponentRecord::kCulled), cases[i].culled)
            << "case " << i;
    }
    // A mode without a meaning neither culls nor clears; switching to 0 clears.
    render->setCullingMode(7);
    render->render(list, passOf(orthographic(100, 101, 100, 101, 1, 2), Matrix4()), 0.0F);
    EXPECT_TRUE(recordOf(tilesMade[1]).has(RenderComponentRecord::kCulled));
    EXPECT_FALSE(recordOf(tilesMade[0]).has(RenderComponentRecord::kCulled));
    // A record hidden while culled and shown again once culling is off is drawn.
    tilesMade[1]->setHidden(true);
    render->setCullingMode(RenderComponentSystem::CullingOff);
    tilesMade[1]->setHidden(false);
    EXPECT_FALSE(recordOf(tilesMade[1]).has(RenderComponentRecord::kCulled));
}

// Random segments, some starting inside boxes, with and without layer masks. numpy's brute force
// over every record: a candidate is a record whose tree leaf the segment's slab test passes (enters
// before the end, leaves after the start); a hit is a candidate whose world bounds the unbounded ray
// enters (0 when it starts inside) and whose object shares a layer bit with a mask other than 0;
// hits sorted by entry distance, then component id. Segments with a decision or an order within 1e-4
// of going the other way are left out.
TEST_F(RenderPassTest, RayPickingFindsWhatABruteForceSlabTestFinds) {
    scatter(200, 777);
    const std::vector<RenderComponentRecord*> all = records();
    std::vector<float> data;
    for (const RenderComponentRecord* record : all) {
        appendLeaf(data, *record, false);
        const BoundingBox& b = record->world_bounds;
        const GameObject* const object = record->component()->getGameObjectPointer();
        data.insert(data.end(),
                    {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z,
                     static_cast<float>(object->getLayers()), static_cast<float>(record->component()->id())});
    }
    FloatSource random(31337);
    struct Segment {
        Vector3<float> start;
        Vector3<float> end;
        std::uint32_t mask;
    };
    std::vector<Segment> segments;
    for (int i = 0; i < 120; ++i) {
        Vector3<float> start(random.next(-50, 50), random.next(-50, 50), random.next(-50, 50));
        if (i % 3 == 0) {
            // From inside a box: entry 0, ties ordered by id.
            const RenderComponentRecord& inside = *all[static_cast<std::size_t>(random.next(0, 199.99F))];
            start = (inside.world_bounds.min + inside.world_bounds.max) * 0.5F;
        }
        Vector3<float> end(random.next(-50, 50), random.next(-50, 50), random.next(-50, 50));
        if (i % 10 == 7) {
            end = {start.x, start.y, end.z};  // along one axis: the others use the large inverse
        }
        const std::uint32_t mask = i % 2 == 0 ? 0U : static_cast<std::uint32_t>(random.next(1, 8));
        segments.push_back({start, end, mask});
        data.insert(data.end(), {start.x, start.y, start.z, end.x, end.y, end.z, static_cast<float>(mask)});
    }
    const std::string script =
        "import numpy as np\n"
        "d = np.array(" +
        pythonList(data) +
        ", dtype=np.float64)\n"
        "n = " +
        std::to_string(all.size()) +
        "\n"
        "recs = d[:n * 15].reshape(n, 15)\n"
        "segs = d[n * 15:].reshape(-1, 7)\n"
        R"(
E = 1e-4
def slab(o, inv, lo, hi):
    t1, t2 = (lo - o) * inv, (hi - o) * inv
    return np.max(np.minimum(t1, t2)), np.min(np.maximum(t1, t2))
for s in segs:
    a, b, mask = s[0:3], s[3:6], int(s[6])
    dirn = (b - a) / np.linalg.norm(b - a)
    length = (b - a) @ dirn
    with np.errstate(divide='ignore'):
        inv = np.where(dirn == 0, 1e18, 1.0 / np.where(dirn == 0, 1, dirn))
    doubt, hits = False, []
    for r in recs:
        if r[0] == 0:
            continue
        near, far = slab(a, inv, r[1:4], r[4:7])
        margin = min(abs(length - near), abs(far), abs(far - near))
        if margin < E:
            doubt = True
        if not (near < length and far > 0 and near <= far):
            continue
        if mask != 0 and (int(r[13]) & mask) == 0:
            continue
        lo, hi = r[7:10], r[10:13]
        t0, t1, ok = 0.0, np.inf, True
        for k in range(3):
            if abs(dirn[k]) < 2.0 ** -23:
                if a[k] < lo[k] or a[k] > hi[k]: ok = False
                if min(abs(a[k] - lo[k]), abs(a[k] - hi[k])) < E: doubt = True
            else:
                u, v = (lo[k] - a[k]) / dirn[k], (hi[k] - a[k]) / dirn[k]
                t0, t1 = max(t0, min(u, v)), min(t1, max(u, v))
        if ok and abs(t1 - t0) < E: doubt = True
        if ok and t0 <= t1:
            hits.append((t0, int(r[14]), t1))
    hits.sort()
    for x, y in zip(hits, hits[1:]):
        if 0 < y[0] - x[0] < E: doubt = True
    print('doubt' if doubt else ' '.join('%d:%.6f:%.6f' % (i, t0, t1) for t0, i, t1 in hits) or '-')
)";
    std::istringstream expected(runPython(script));
    int compared = 0;
    int hits = 0;
    int tiedAtZero = 0;
    std::vector<RenderComponentSystem::RayPickResult> results;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        std::string line;
        ASSERT_TRUE(static_cast<bool>(std::getline(expected, line)));
        if (line == "doubt") {
            continue;
        }
        ++compared;
        const Segment& segment = segments[s];
        render->rayPick(segment.start, segment.end, results, segment.mask);
        std::vector<std::string> want;
        std::istringstream fields(line == "-" ? std::string() : line);
        for (std::string field; fields >> field;) {
            want.push_back(field);
        }
        ASSERT_EQ(results.size(), want.size()) << "segment " << s << ": " << line;
        const Vector3<float> direction = (segment.end - segment.start).normalized();
        for (std::size_t i = 0; i < want.size(); ++i) {
            int id = 0;
            double entry = 0;
            double exit = 0;
            ASSERT_EQ(std::sscanf(want[i].c_str(), "%d:%lf:%lf", &id, &entry, &exit), 3);
            const RenderComponentSystem::RayPickResult& hit = results[i];
            EXPECT_EQ(hit.record->component()->id(), id) << "segment " << s << " hit " << i;
            EXPECT_NEAR(hit.entry_distance, entry, 1e-3 * (1 + entry));
            EXPECT_NEAR(hit.exit_distance, exit, 1e-3 * (1 + exit));
            EXPECT_EQ(hit.origin, segment.start);
            EXPECT_EQ(hit.direction, direction);
            EXPECT_EQ(hit.getGameObject(), hit.record->component()->getGameObjectPointer());
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(hit.hit_point[k], segment.start[k] + direction[k] * hit.entry_distance, 1e-4F);
            }
            if (entry == 0) {
                EXPECT_EQ(hit.hit_point, segment.start) << "a start inside gives its own point";
                tiedAtZero += i > 0 && results[i - 1].entry_distance == 0.0F ? 1 : 0;
            }
        }
        hits += static_cast<int>(results.size());
    }
    EXPECT_GT(compared, static_cast<int>(segments.size()) * 8 / 10);
    EXPECT_GT(hits, compared);
    EXPECT_GT(tiedAtZero, 0) << "the table has starts inside two boxes";
}

// The local ray undoes the object's world transform but not the component's scale.
TEST_F(RenderPassTest, TheLocalRayIsInTheObjectsOwnSpace) {
    GameObject* const object = make("o");
    engine::hydra::TransformComponent* const transform = object->ensureTransform();
    transform->setLocalPosition({10, 0, 0});
    transform->setEulerOrientation({0, 0, std::numbers::pi_v<float> / 2});
    Tile* const t = tile(object);
    t->setScale({2, 4, 1});
    frame(1, 0.0);
    std::vector<RenderComponentSystem::RayPickResult> results;
    // The world box is x 8..12 (the scaled y turned onto x), y -1..1, z -0.5..0.5.
    render->rayPick({10, -20, 0}, {10, 20, 0}, results);
    ASSERT_EQ(results.size(), 1U);
    EXPECT_NEAR(results[0].entry_distance, 19, 1e-4F);
    EXPECT_NEAR(results[0].exit_distance, 21, 1e-4F);
    const engine::Ray local = results[0].getLocalRay();
    // World (10, -1, 0) is the object's (-1, 0, 0); the ray runs along the object's +x.
    EXPECT_NEAR(local.origin.x, -1, 1e-5F);
    EXPECT_NEAR(local.origin.y, 0, 1e-5F);
    EXPECT_NEAR(local.direction.x, 1, 1e-5F);
    EXPECT_NEAR(local.direction.y, 0, 1e-5F);
    EXPECT_NEAR(local.direction.length(), 1, 1e-6F);
    // A segment that misses every leaf finds nothing; one of length 0 finds what holds its point.
    render->rayPick({0, 0, 50}, {0, 0, 60}, results);
    EXPECT_TRUE(results.empty());
    render->rayPick({10, 5, 0}, {10, 5, 0}, results);
    EXPECT_TRUE(results.empty());
    render->rayPick({10, 0, 0}, {10, 0, 0}, results);
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].entry_distance, 0.0F);
    EXPECT_EQ(results[0].hit_point, Vector3<float>(10, 0, 0));
}

// A billboard's leaf is the cube of its largest extent: a segment may touch it and still miss the
// billboard's own bounds, and then nothing is reported.
TEST_F(RenderPassTest, ABillboardsCubeAloneIsNoHit) {
    Tile* const t = tile(make("board"), false);
    t->box = {{-0.5F, -4, -0.5F}, {0.5F, 4, 0.5F}};
    t->setBillboardMode(1);
    t->setRenderable(true);
    frame(1, 0.0);
    ASSERT_NE(recordOf(t).tree_leaf, nullptr);
    EXPECT_EQ(recordOf(t).tree_leaf->box, BoundingBox({-4, -4, -4}, {4, 4, 4}));
    std::vector<RenderComponentSystem::RayPickResult> results;
    render->rayPick({3, 0, -20}, {3, 0, 20}, results);
    EXPECT_TRUE(results.empty());
    render->rayPick({0, 3, -20}, {0, 3, 20}, results);
    EXPECT_EQ(results.size(), 1U);
}

class DebugBoxTest : public RenderPassTest {
protected:
    void SetUp() override {
        RenderPassTest::SetUp();
        lines->properties.render_queue = 0x1F0;
        ASSERT_TRUE(engine::Resources::instance().fileLoaded(
            engine::Material::builtinURI(engine::Material::DefaultLinesSmooth), lines, nullptr));
    }
    void TearDown() override {
        engine::Resources::instance().unload(
            engine::Material::builtinURI(engine::Material::DefaultLinesSmooth), true);
    }

    std::shared_ptr<RecordingMaterial> lines = std::make_shared<RecordingMaterial>();
};

TEST_F(DebugBoxTest, BoundsAreDrawnInWhiteFromEntriesReusedEveryPass) {
    Tile* const a = tile(make("a"), false);
    a->box = {{-1, -2, -3}, {1, 2, 3}};
    a->setRenderable(true);
    GameObject* const fixed = make("s");
    fixed->setStatic(true);
    fixed->ensureTransform()->setLocalPosition({5, 0, 0});
    Tile* const b = tile(fixed);
    frame(1, 0.0);
    render->setRenderAabbs(true);
    Matrix4 view = Matrix4::translation(0, 0, -10);
    std::vector<engine::renderer::RenderQueueEntry*> list;
    render->render(list, passOf(perspective(1, 1, 1, 100), view), 0.0F);
    ASSERT_EQ(list.size(), 2U) << "the dynamic record's box, then the static one's";
    ASSERT_NE(render->getDebugMaterial(), nullptr);
    EXPECT_NE(render->getDebugMaterial(), lines) << "a copy of the built-in";
    EXPECT_EQ(render->getDebugMaterial()->properties.z_depth_offset, 0.05F);
    EXPECT_EQ(lines->properties.z_depth_offset, 0.0F);
    const Tile* const drawn[] = {a, b};
    for (std::size_t i = 0; i < 2; ++i) {
        const engine::renderer::RenderQueueEntry& entry = *list[i];
        const BoundingBox& box = recordOf(drawn[i]).world_bounds;
        const Vector3<float> c = (box.min + box.max) * 0.5F;
        const Vector3<float> size = box.max - box.min;
        EXPECT_EQ(entry.color, Color<float>(1, 1, 1, 1));
        EXPECT_EQ(entry.model_view,
                  view * Matrix4::translation(c.x, c.y, c.z) * Matrix4::scaling(size.x, size.y, size.z));
        EXPECT_EQ(entry.order_key, (drawn[i]->id() << 8) | static_cast<int>(i));
        EXPECT_EQ(entry.material, render->getDebugMaterial().get());
        EXPECT_EQ(entry.layer, 0xF0);
        ASSERT_NE(entry.mesh, nullptr);
        EXPECT_EQ(entry.sort_depth, engine::renderer::squaredViewDistance(entry.model_view, {0, 0, 0}));
    }
    EXPECT_EQ(list[0]->mesh->getVertexDescription(), engine::VertexDescription::predefinedVertex());
    const std::vector<engine::renderer::RenderQueueEntry*> first = list;
    const std::size_t live = render->getEntryPool().getLiveCount();
    list.clear();
    render->render(list, passOf(perspective(1, 1, 1, 100), view), 0.0F);
    EXPECT_EQ(list, first) << "the same entries again";
    EXPECT_EQ(render->getEntryPool().getLiveCount(), live);
    EXPECT_EQ(render->getDebugBoxCount(), 2U);
}

TEST_F(DebugBoxTest, TheTreesAreDrawnNodeByNodeParentsFirst) {
    tile(make("a"));
    render->setRenderAabbTree(true);
    frame(1, 0.0);
    std::vector<engine::renderer::RenderQueueEntry*> list;
    render->render(list, passOf(perspective(1, 1, 1, 100), Matrix4()), 0.0F);
    ASSERT_EQ(list.size(), 1U) << "one leaf in the dynamic tree, none in the static one";
    EXPECT_EQ(list[0]->color, Color<float>(1, 0, 1, 1));

    for (int i = 0; i < 3; ++i) {
        tile(make("d" + std::to_string(i)))->box.min.x -= static_cast<float>(i);
    }
    GameObject* const fixed = make("s");
    fixed->setStatic(true);
    tile(fixed);
    frame(1, 0.0);
    list.clear();
    render->render(list, passOf(perspective(1, 1, 1, 100), Matrix4()), 0.0F);
    std::vector<Color<float>> expected;
    std::vector<BoundingBox> boxes;
    render->getDynamicTree().visitPreOrder(
        [&](const engine::hydra::AabbTree::Node& node, std::int32_t, bool leaf) {
            expected.emplace_back(1, 0, 1, leaf ? 1.0F : 0.5F);
            boxes.push_back(node.box);
        });
    expected.emplace_back(1, 1, 0, 1);
    boxes.push_back(render->getStaticTree().getRoot()->box);
    ASSERT_EQ(list.size(), expected.size());
    EXPECT_EQ(expected.size(), 8U) << "four leaves and three internal nodes, then the static leaf";
    std::vector<int> keys;
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->color, expected[i]) << i;
        const Vector3<float> c = (boxes[i].min + boxes[i].max) * 0.5F;
        EXPECT_EQ(list[i]->model_view(0, 3), c.x);
        keys.push_back(list[i]->order_key >> 8);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "every node its own key";
}

}  // namespace
}  // namespace kr::test
