#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/legacy/ParticleSystemComponent.h"
#include "engine/hydra/legacy/ParticleSystemComponentSystem.h"
#include "engine/resources/DynamicMeshResource.h"
#include "tests/engine/hydra/BindingFixture.h"
#include "tests/engine/hydra/HydraFixture.h"

namespace kr::test {
namespace {

using engine::DynamicMeshResource;
using engine::hydra::GameObject;
using engine::hydra::MeshRenderComponent;
using engine::hydra::legacy::ParticleSystemComponent;
using engine::hydra::legacy::ParticleSystemComponentSystem;

class ParticleSystemComponentTest : public HydraTest {
protected:
    void SetUp() override {
        HydraTest::SetUp();
        world.created();
        ASSERT_NE(world.addComponentSystem(std::make_unique<ParticleSystemComponentSystem>()), nullptr);
        object = make("emitter");
        emitter = object->addComponent<ParticleSystemComponent>();
        ASSERT_NE(emitter, nullptr);
    }
    [[nodiscard]] DynamicMeshResource& mesh() const {
        return *DynamicMeshResource::exact_cast(emitter->getMesh().get());
    }
    // The vertices the last update wrote: x, y, z, r, g, b, a, u, v each.
    [[nodiscard]] std::vector<float> vertices() const {
        const std::vector<std::uint8_t>& bytes = mesh().getVertexData();
        std::vector<float> out(bytes.size() / sizeof(float));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
        return out;
    }

    GameObject* object = nullptr;
    ParticleSystemComponent* emitter = nullptr;
};

TEST_F(ParticleSystemComponentTest, DrawsThroughAMeshRenderComponentOfItsObject) {
    auto* const drawn = object->getComponent<MeshRenderComponent>();
    ASSERT_NE(drawn, nullptr);
    ASSERT_TRUE(emitter->getMesh());
    EXPECT_EQ(drawn->getMesh(), emitter->getMesh());
    EXPECT_EQ(mesh().getVertexDescription().getStride(), 36U);
    EXPECT_EQ(mesh().getPrimitiveType(), engine::MeshResource::TriangleList);
    EXPECT_EQ(mesh().getMaxVertices(), 6U * 256);
    emitter->setMaxParticles(10);
    EXPECT_EQ(mesh().getMaxVertices(), 60U);
    // Unique per object.
    EXPECT_EQ(object->addComponent<ParticleSystemComponent>(), emitter);
}

// Bursts: at once, then each time the countdown runs out; (0, 0) bursts every frame; a count range of
// (0, 0) never spawns; an inverted one is refused.
TEST_F(ParticleSystemComponentTest, BurstsFollowTheFrequencyAndTheCount) {
    emitter->lifetime_range = {10.0F, 10.0F};
    ASSERT_TRUE(emitter->setParticlesPerSpawnRange({3, 3}));
    emitter->spawn_frequency_range = {0.5F, 0.5F};
    const struct {
        float dt;
        std::size_t live;
    } frames[] = {{0.1F, 3}, {0.3F, 3}, {0.19F, 3}, {0.02F, 6}, {0.5F, 9}};
    for (const auto& f : frames) {
        emitter->onParticlesUpdate(f.dt, 0.0F);
        EXPECT_EQ(emitter->getParticles().size(), f.live) << f.dt;
    }
    emitter->spawn_frequency_range = {0.0F, 0.0F};
    emitter->onParticlesUpdate(0.5F, 0.0F);
    emitter->onParticlesUpdate(0.01F, 0.0F);
    EXPECT_EQ(emitter->getParticles().size(), 15U);

    EXPECT_FALSE(emitter->setParticlesPerSpawnRange({4, 2}));
    EXPECT_EQ(emitter->getParticlesPerSpawnRange(), (Vector2<int>{3, 3}));
    ASSERT_TRUE(emitter->setParticlesPerSpawnRange({0, 0}));
    emitter->onParticlesUpdate(0.01F, 0.0F);
    EXPECT_EQ(emitter->getParticles().size(), 15U);
    // A range of (2, 5) draws counts of 2 to 5 only.
    ASSERT_TRUE(emitter->setParticlesPerSpawnRange({2, 5}));
    for (int i = 0; i < 50; ++i) {
        const std::size_t before = emitter->getParticles().size();
        emitter->onParticlesUpdate(0.001F, 0.0F);
        const std::size_t added = emitter->getParticles().size() - before;
        EXPECT_GE(added, 2U);
        EXPECT_LE(added, 5U);
    }
}

// Sphere directions: every particle starts at distance 1 and flies straight outward; particles die
// when their life reaches 0 and go to the pool for reuse.
TEST_F(ParticleSystemComponentTest, SphereParticlesFlyOutward) {
    emitter->lifetime_range = {1.0F, 1.0F};
    ASSERT_TRUE(emitter->setParticlesPerSpawnRange({20, 20}));
    emitter->spawn_frequency_range = {100.0F, 100.0F};
    emitter->position_range = {1.0F, 1.0F};
    emitter->speed_range = {2.0F, 2.0F};
    emitter->onParticlesUpdate(0.25F, 0.0F);
    ASSERT_EQ(emitter->getParticles().size(), 20U);
    for (const auto& p : emitter->getParticles()) {
        EXPECT_NEAR(std::hypot(p->position.x, p->position.y), 1.0F, 1e-5F);
    }
    emitter->onParticlesUpdate(0.25F, 0.0F);
    for (const auto& p : emitter->getParticles()) {
        EXPECT_NEAR(std::hypot(p->position.x, p->position.y), 1.5F, 1e-5F);
        EXPECT_NEAR(p->position.x * p->velocity.y - p->position.y * p->velocity.x, 0.0F, 1e-5F);
    }
    emitter->onParticlesUpdate(0.5F, 0.0F);
    EXPECT_EQ(emitter->getParticles().size(), 20U);
    emitter->onParticlesUpdate(0.25F, 0.0F);  // the life reaches exactly 0
    EXPECT_EQ(emitter->getParticles().size(), 0U);
    EXPECT_EQ(emitter->getPooledCount(), 20U);
}

// Keys: scale 1 at spawn, 2 after a quarter of the life, 3 from half of it on; colours likewise, and
// without colour keys the mesh render component's colour.
TEST_F(ParticleSystemComponentTest, KeysShareTheLifeEvenly) {
    emitter->lifetime_range = {2.0F, 2.0F};
    ASSERT_TRUE(emitter->setParticlesPerSpawnRange({1, 1}));
    emitter->spawn_frequency_range = {100.0F, 100.0F};
    emitter->addScaleRange({1.0F, 1.0F});
    emitter->addScaleRange({3.0F, 3.0F});
    emitter->addColorRange({1.0F, 0.0F, 0.0F, 1.0F});
    emitter->addColorRange({0.0F, 0.0F, 1.0F, 0.0F});
    emitter->onParticlesUpdate(0.0F, 0.0F);
    ASSERT_EQ(emitter->getParticles().size(), 1U);
    const auto& p = *emitter->getParticles().front();
    EXPECT_FLOAT_EQ(p.scale, 1.0F);
    emitter->onParticlesUpdate(0.5F, 0.0F);
    EXPECT_FLOAT_EQ(p.scale, 2.0F);
    EXPECT_FLOAT_EQ(p.color.r, 0.5F);
    EXPECT_FLOAT_EQ(p.color.b, 0.5F);
    emitter->onParticlesUpdate(0.5F, 0.0F);
    EXPECT_FLOAT_EQ(p.scale, 3.0F);
    emitter->onParticlesUpdate(0.5F, 0.0F);
    EXPECT_FLOAT_EQ(p.scale, 3.0F);
    EXPECT_FLOAT_EQ(p.color.a, 0.0F);

    GameObject* const plain = make("plain");
    auto* const other = plain->addComponent<ParticleSystemComponent>();
    ASSERT_NE(other, nullptr);
    plain->getComponent<MeshRenderComponent>()->setColor({0.25F, 0.5F, 0.75F, 1.0F});
    other->lifetime_range = {1.0F, 1.0F};
    ASSERT_TRUE(other->setParticlesPerSpawnRange({1, 1}));
    other->onParticlesUpdate(0.1F, 0.0F);
    ASSERT_EQ(other->getParticles().size(), 1U);
    plain->getComponent<MeshRenderComponent>()->setColor({1.0F, 1.0F, 1.0F, 1.0F});
    other->onParticlesUpdate(0.1F, 0.0F);
    EXPECT_FLOAT_EQ(other->getParticles().front()->color.g, 0.5F);
}

// The quads: each particle's six corners turned, scaled and moved; at most max_particles drawn, the
// oldest; the box holds the origin and is 0.0002 deep.
TEST_F(ParticleSystemComponentTest, WritesOneQuadPerDrawnParticle) {
    emitter->lifetime_range = {10.0F, 10.0F};
    ASSERT_TRUE(emitter->setParticlesPerSpawnRange({1, 1}));
    emitter->spawn_frequency_range = {100.0F, 100.0F};
    emitter->shape = ParticleSystemComponent::Cone;
    emitter->cone_angle_range = {0.0F, 0.0F};
    emitter->position_range = {4.0F, 4.0F};
    emitter->initial_rotation_range = {90.0F, 90.0F};
    emitter->particle_size = {2.0F, 1.0F};
    emitter->onParticlesUpdate(0.1F, 0.0F);
    const std::vector<float> v = vertices();
    ASSERT_EQ(v.size(), 6U * 9);
    // Corner 1 (-0.5, 0.5) scaled to (-1, 0.5), turned a quarter to (-0.5, -1), moved to (3.5, -1).
    EXPECT_NEAR(v[0], 3.5F, 1e-5F);
    EXPECT_NEAR(v[1], -1.0F, 1e-5F);
    EXPECT_EQ(v[2], 0.0F);
    EXPECT_EQ(v[7], 0.0F);
    EXPECT_EQ(v[8], 1.0F);
    // Corner 6 (0.5, 0.5) -> (1, 0.5) -> (-0.5, 1) -> (3.5, 1).
    EXPECT_NEAR(v[5 * 9 + 0], 3.5F, 1e-5F);
    EXPECT_NEAR(v[5 * 9 + 1], 1.0F, 1e-5F);
    const std::optional<engine::BoundingBox> box = mesh().getBounds();
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->min.x, 0.0F, 1e-6F);
    EXPECT_NEAR(box->max.x, 4.0F + 0.70710677F, 1e-5F);
    EXPECT_FLOAT_EQ(box->max.z - box->min.z, 0.0002F);
    EXPECT_EQ(object->getComponent<MeshRenderComponent>()->getBounds(), *box);

    emitter = make("crowd")->addComponent<ParticleSystemComponent>();
    ASSERT_NE(emitter, nullptr);
    emitter->lifetime_range = {10.0F, 10.0F};
    ASSERT_TRUE(emitter->setParticlesPerSpawnRange({300, 300}));
    emitter->onParticlesUpdate(0.1F, 0.0F);
    EXPECT_EQ(emitter->getParticles().size(), 300U);
    EXPECT_EQ(vertices().size(), 256U * 6 * 9);
}

// An explosion of lifetime 0 emits nothing and destroys its object in the first update.
TEST_F(ParticleSystemComponentTest, AnEndedExplosionDestroysItsObject) {
    emitter->explosion = true;
    ASSERT_TRUE(emitter->setParticlesPerSpawnRange({5, 5}));
    emitter->onParticlesUpdate(0.1F, 0.0F);
    EXPECT_TRUE(emitter->getParticles().empty());
    EXPECT_TRUE(object->isDestroyed());
}

using ParticleSystemBindingsTest = BindingTest;

TEST_F(ParticleSystemBindingsTest, ScriptsSetTheOptions) {
    ASSERT_EQ(run("world:addComponentSystem(ParticleSystemComponentSystem.class_info())\n"
                  "p = world:createGameObject():addComponent(ParticleSystemComponent.class_info())"),
              "");
    EXPECT_EQ(eval("return ParticleSystemComponent.Sphere .. ',' .. ParticleSystemComponent.Cone"), "0,1");
    EXPECT_EQ(eval("p.max_particles = 12; return p.max_particles"), "12");
    EXPECT_EQ(eval("p.lifetime = 2; return p.lifetime"), "2");
    EXPECT_EQ(eval("p.explosion = true; return p.explosion"), "true");
    EXPECT_EQ(eval("p.speed_range = v2f(1, 2); return p.speed_range.y"), "2");
    EXPECT_EQ(eval("p.particles_per_spawn_range = v2i(1, 3); return p.particles_per_spawn_range.y"), "3");
    EXPECT_NE(run("p.particles_per_spawn_range = v2i(3, 1)"), "");
    EXPECT_EQ(eval("return p.particles_per_spawn_range.x"), "1");
    EXPECT_EQ(run("p:addScaleRange(v2f(1, 2)); p:addColorRange(colorf(1, 1, 1, 1)); p:clearScaleRanges()"),
              "");
    for (const char* bad :
         {"p.speed_range = 5", "p:addScaleRange(nil)", "p:addColorRange(v2f(0, 0))",
          "p.particles_per_spawn_range = {}", "ParticleSystemComponent.clearScaleRanges(5)"}) {
        EXPECT_NE(run(bad), "") << bad;
    }
    steps(2);
}

}  // namespace
}  // namespace kr::test
