#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <gtest/gtest.h>

#include "engine/core/Random.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/resources/DynamicMeshResource.h"

namespace {

using engine::ActorBase;
using engine::DynamicMeshResource;
using engine::ParticleSystem;

constexpr float kSeconds = 0.25F;

class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        engine::random::instance().seed(2024);
        m_world = std::make_unique<ActorBase>();
        world = m_world.get();
        system = ActorBase::spawn(world, std::make_unique<ParticleSystem>());
        // One particle per spawn, straight along x, living long, spawning rarely.
        system->setShape(ParticleSystem::Cone);
        system->setParticlesPerSpawnRange({1, 1});
        system->setSpawnFrequencyRange({100, 100});
        system->setLifetimeRange({10, 10});
    }

    void TearDown() override { ActorBase::deleteWithSubtree(std::move(m_world)); }

    [[nodiscard]] DynamicMeshResource& mesh() const {
        auto* const m = DynamicMeshResource::fast_cast(system->getMesh().get());
        EXPECT_NE(m, nullptr);
        return *m;
    }

    // The mesh's vertices as floats, nine per vertex.
    [[nodiscard]] std::vector<float> vertices() const {
        const auto& bytes = mesh().getVertexData();
        std::vector<float> out(bytes.size() / sizeof(float));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
        return out;
    }

    [[nodiscard]] const ParticleSystem::Particle& particle(std::size_t i) const {
        return *system->getParticles().at(i);
    }

    std::unique_ptr<ActorBase> m_world;
    ActorBase* world = nullptr;
    ParticleSystem* system = nullptr;
};

TEST_F(Particles, DefaultsAndTheMeshLayout) {
    auto* fresh = ActorBase::spawn(world, std::make_unique<ParticleSystem>());
    EXPECT_EQ(fresh->getMaxParticles(), 256);
    EXPECT_EQ(fresh->getParticleSize(), Vector2<float>(1, 1));
    EXPECT_FALSE(fresh->getExplosion());
    EXPECT_TRUE(fresh->getAutoDestroy());
    EXPECT_TRUE(fresh->getFollowSystem());
    EXPECT_EQ(fresh->getShape(), ParticleSystem::Sphere);
    EXPECT_EQ(fresh->getReferenceActor(), world);
    auto* m = DynamicMeshResource::fast_cast(fresh->getMesh().get());
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m, &mesh());  // every system fills a mesh of its own
    using engine::VertexDescription;
    VertexDescription expected;
    expected.setStride(36);
    expected.setElement(VertexDescription::Slot_Vertex,
                        VertexDescription::Element::make(VertexDescription::DataType_F32, 3, 0));
    expected.setElement(VertexDescription::Slot_Color,
                        VertexDescription::Element::make(VertexDescription::DataType_F32, 4, 12));
    expected.setElement(VertexDescription::Slot_TexCoord,
                        VertexDescription::Element::make(VertexDescription::DataType_F32, 2, 28));
    EXPECT_EQ(m->getVertexDescription(), expected);
    EXPECT_EQ(m->getPrimitiveType(), engine::MeshResource::TriangleList);
    EXPECT_EQ(m->getMaxVertices(), 256U * 6U);

    // Every range is (0, 0): no particle per spawn.
    for (int i = 0; i < 5; ++i) {
        fresh->tick(kSeconds);
    }
    EXPECT_TRUE(fresh->getParticles().empty());
    EXPECT_TRUE(m->isFlushed());
    EXPECT_EQ(m->getVertexCount(), 0U);
}

TEST_F(Particles, SpawnsOnTheFirstTickAndWhenTheTimerRunsOutDroppingTheExcess) {
    system->setParticlesPerSpawnRange({3, 3});
    system->setSpawnFrequencyRange({0.5F, 0.5F});
    std::vector<std::size_t> counts;
    for (int i = 0; i < 8; ++i) {
        system->tick(0.2F);
        counts.push_back(system->getParticles().size());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{3, 3, 3, 6, 6, 6, 9, 9}));
    EXPECT_EQ(mesh().getVertexCount(), 9U * 6U);
}

// Born in the first tick and moved from the second on, with the new velocity each step:
// after m steps, v = v0 + a m dt and p = p0 + dt (m v0 + a dt m (m + 1) / 2).
TEST_F(Particles, MotionAndSpinFollowTheFixedStepTable) {
    system->setConeAngleRange({90, 90});
    system->setPositionRange({2, 2});
    system->setSpeedRange({3, 3});
    system->setAccelerationRangeX({1, 1});
    system->setAccelerationRangeY({-2, -2});
    system->setInitialRotationRange({10, 10});
    system->setRotationSpeedRange({90, 90});
    const double dt = kSeconds;
    for (int tick = 1; tick <= 6; ++tick) {
        system->tick(kSeconds);
        SCOPED_TRACE(tick);
        ASSERT_EQ(system->getParticles().size(), 1U);
        const ParticleSystem::Particle& p = particle(0);
        const double m = tick - 1;
        const double ax = 1;
        const double ay = -2;
        EXPECT_NEAR(p.velocity.x, ax * m * dt, 1e-5);
        EXPECT_NEAR(p.velocity.y, 3 + ay * m * dt, 1e-5);
        const double x = dt * (ax * dt * m * (m + 1) / 2);
        const double y = 2 + dt * (m * 3 + ay * dt * m * (m + 1) / 2);
        EXPECT_NEAR(p.position.x, x, 1e-5);
        EXPECT_NEAR(p.position.y, y, 1e-5);
        const double rotation = 10 + 90 * m * dt;
        EXPECT_NEAR(p.rotation, rotation, 1e-4);
        EXPECT_EQ(p.remaining, 10.0F - static_cast<float>(m) * kSeconds);

        // The quad's first corner (-0.5, 0.5), turned by the rotation and moved to the particle;
        // white, at texture coordinate (0, 1).
        const std::vector<float> v = vertices();
        ASSERT_EQ(v.size(), 6U * 9U);
        const double r = rotation * M_PI / 180;
        EXPECT_NEAR(v[0], x - 0.5 * std::cos(r) - 0.5 * std::sin(r), 1e-5);
        EXPECT_NEAR(v[1], y - 0.5 * std::sin(r) + 0.5 * std::cos(r), 1e-5);
        EXPECT_EQ(v[2], 0.0F);
        EXPECT_EQ(std::vector<float>(v.begin() + 3, v.begin() + 9), (std::vector<float>{1, 1, 1, 1, 0, 1}));
    }
}

TEST_F(Particles, ScaleKeysSplitTheLifeIntoEqualParts) {
    system->setLifetimeRange({1.5F, 1.5F});
    system->addScaleRange({1, 1});
    system->addScaleRange({2, 2});
    system->addScaleRange({0, 0});
    std::vector<float> scales;
    for (int tick = 1; tick <= 6; ++tick) {
        system->tick(kSeconds);
        scales.push_back(particle(0).scale);
        if (tick == 3) {
            // Scale 2: the quad's first corner at (-1, 1).
            const std::vector<float> v = vertices();
            EXPECT_NEAR(v[0], -1.0F, 1e-6);
            EXPECT_NEAR(v[1], 1.0F, 1e-6);
        }
    }
    EXPECT_EQ(scales, (std::vector<float>{1, 1.5F, 2, 1, 0, 0}));
    system->tick(kSeconds);
    EXPECT_TRUE(system->getParticles().empty());
    EXPECT_EQ(mesh().getVertexCount(), 0U);  // a dead particle is not drawn again
}

TEST_F(Particles, ColourKeysAreInterpolatedAndClampedAndWithoutKeysTheSystemColourIsKept) {
    system->setLifetimeRange({1, 1});
    system->addColorRange({3, 0, 0, 1});
    system->addColorRange({0, 0, 1, 0.5F});
    std::vector<Color<float>> colors;
    for (int tick = 1; tick <= 4; ++tick) {
        system->tick(kSeconds);
        colors.push_back(particle(0).color);
    }
    EXPECT_EQ(colors, (std::vector<Color<float>>{
                          {3, 0, 0, 1}, {1, 0, 0.5F, 0.75F}, {0, 0, 1, 0.5F}, {0, 0, 1, 0.5F}}));
    const std::vector<float> v = vertices();
    EXPECT_EQ(std::vector<float>(v.begin() + 3, v.begin() + 7), (std::vector<float>{0, 0, 1, 0.5F}));

    auto* plain = ActorBase::spawn(world, std::make_unique<ParticleSystem>());
    plain->setParticlesPerSpawnRange({1, 1});
    plain->setSpawnFrequencyRange({100, 100});
    plain->setLifetimeRange({10, 10});
    plain->setColor({0.2F, 0.4F, 0.6F, 1});
    plain->tick(kSeconds);
    plain->setColor({1, 1, 1, 1});
    plain->tick(kSeconds);
    EXPECT_EQ(plain->getParticles().at(0)->color, Color<float>(0.2F, 0.4F, 0.6F, 1));
}

TEST_F(Particles, OnlyTheOldestMaxParticlesAreDrawn) {
    system->setMaxParticles(2);
    system->setParticlesPerSpawnRange({5, 5});
    system->setPositionRange({0, 10});
    system->tick(kSeconds);
    ASSERT_EQ(system->getParticles().size(), 5U);
    EXPECT_EQ(mesh().getVertexCount(), 12U);
    const std::vector<float> v = vertices();
    for (std::size_t i = 0; i < 2; ++i) {
        // The first corner of quad i belongs to particle i.
        EXPECT_FLOAT_EQ(v[i * 6 * 9], particle(i).position.x - 0.5F);
        EXPECT_FLOAT_EQ(v[i * 6 * 9 + 1], particle(i).position.y + 0.5F);
    }
    EXPECT_NE(particle(0).position.x, particle(1).position.x);

    system->setMaxParticles(-3);
    EXPECT_EQ(mesh().getMaxVertices(), 0U);
    system->tick(kSeconds);
    EXPECT_EQ(mesh().getVertexCount(), 0U);
}

TEST_F(Particles, FollowingTheSystemParticlesMoveWithIt) {
    system->tick(kSeconds);
    system->setLocation({5, 0, 0});
    system->tick(kSeconds);
    const std::vector<float> v = vertices();
    EXPECT_EQ(particle(0).position, Vector2<float>(0, 0));
    EXPECT_EQ(v[0], -0.5F);
    EXPECT_EQ(v[1], 0.5F);
}

TEST_F(Particles, NotFollowingTheSystemParticlesStayWhereTheyWereEmitted) {
    system->setFollowSystem(false);
    system->setLocation({3, 1, 0});
    system->tick(kSeconds);
    // Emitted at the system's place in the reference actor's space, drawn in the system's.
    EXPECT_EQ(particle(0).position, Vector2<float>(3, 1));
    std::vector<float> v = vertices();
    EXPECT_FLOAT_EQ(v[0], -0.5F);
    EXPECT_FLOAT_EQ(v[1], 0.5F);
    system->setLocation({5, 1, 0});
    system->tick(kSeconds);
    v = vertices();
    EXPECT_FLOAT_EQ(v[0], -2.5F);
    EXPECT_FLOAT_EQ(v[1], 0.5F);
}

TEST_F(Particles, NotFollowingTheSystemEmissionTurnsWithIt) {
    system->setFollowSystem(false);
    system->setConeAngleRange({0, 0});
    system->setSpeedRange({1, 1});
    system->setRotation({0, 0, 90});
    system->tick(kSeconds);
    EXPECT_NEAR(particle(0).velocity.x, 0.0F, 1e-6);
    EXPECT_NEAR(particle(0).velocity.y, 1.0F, 1e-6);
}

TEST_F(Particles, AReferenceActorThatIsDeletedLeavesTheParticlesInTheSystemsSpace) {
    auto* other = ActorBase::spawn(world, std::make_unique<ActorBase>());
    other->setLocation({10, 0, 0});
    system->setFollowSystem(false);
    system->setReferenceActor(other);
    EXPECT_EQ(system->getReferenceActor(), other);
    system->tick(kSeconds);
    EXPECT_EQ(particle(0).position, Vector2<float>(-10, 0));
    other->destroy();
    world->purgeDestroyed();
    EXPECT_EQ(system->getReferenceActor(), nullptr);
    system->tick(kSeconds);
    EXPECT_EQ(system->getParticles().size(), 1U);
    system->setReferenceActor(nullptr);
    EXPECT_EQ(system->getReferenceActor(), world);
}

TEST_F(Particles, AnExplosionDestroysItselfOnceItsTimeIsUpAndItsLastParticleHasDied) {
    struct Case {
        float lifetime;
        float particleLifetime;
        bool autoDestroy;
        int destroyedInTick;  // 0: never within 20 ticks
    } cases[] = {{1, 2, true, 12}, {0, 2, true, 1}, {1, 2, false, 0}, {2, 0.25F, true, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lifetime << " " << c.particleLifetime << " " << c.autoDestroy);
        auto* explosion = ActorBase::spawn(world, std::make_unique<ParticleSystem>());
        explosion->setExplosion(true);
        explosion->setLifetime(c.lifetime);
        explosion->setAutoDestroy(c.autoDestroy);
        explosion->setParticlesPerSpawnRange({1, 1});
        explosion->setSpawnFrequencyRange({0.25F, 0.25F});
        explosion->setLifetimeRange({c.particleLifetime, c.particleLifetime});
        int destroyedIn = 0;
        std::size_t emitted = 0;
        for (int tick = 1; tick <= 20 && destroyedIn == 0; ++tick) {
            explosion->tick(kSeconds);
            emitted = std::max(emitted, explosion->getParticles().size());
            if (explosion->isDestroyed()) {
                destroyedIn = tick;
            }
        }
        EXPECT_EQ(destroyedIn, c.destroyedInTick);
        EXPECT_EQ(emitted == 0, c.lifetime == 0);
    }
}

TEST_F(Particles, DeadRecordsAreReusedNewestFirst) {
    system->setParticlesPerSpawnRange({2, 2});
    system->setLifetimeRange({0.25F, 0.25F});
    system->setSpawnFrequencyRange({0.5F, 0.5F});
    system->tick(kSeconds);
    const ParticleSystem::Particle* a = &particle(0);
    const ParticleSystem::Particle* b = &particle(1);
    system->tick(kSeconds);
    EXPECT_TRUE(system->getParticles().empty());
    EXPECT_EQ(system->getPooledParticles(), 2U);
    system->tick(kSeconds);
    ASSERT_EQ(system->getParticles().size(), 2U);
    EXPECT_EQ(&particle(0), b);
    EXPECT_EQ(&particle(1), a);
    EXPECT_EQ(system->getPooledParticles(), 0U);

    system->destroy();
    EXPECT_TRUE(system->getParticles().empty());
    EXPECT_EQ(system->getPooledParticles(), 0U);
}

// The draws, in the order the shared generator gives them, with an independent generator of the
// same seed: the spawn interval, the count, then per particle lifetime, angle, distance, speed,
// the rectangle's x and y, the accelerations, one per scale range, rotation and spin.
TEST_F(Particles, EachRangedValueTakesOneDrawInAFixedOrder) {
    engine::random::instance().seed(99);
    system->setSpawnFrequencyRange({0.5F, 1.5F});
    system->setParticlesPerSpawnRange({1, 1});
    system->setLifetimeRange({1, 3});
    system->setConeAngleRange({10, 50});
    system->setPositionRange({-1, 1});
    system->setSpeedRange({2, 4});
    system->setSpawnRectangleSize({4, 6});
    system->setAccelerationRangeX({-3, 3});
    system->setAccelerationRangeY({5, 7});
    system->addScaleRange({0.5F, 1});
    system->addScaleRange({2, 3});
    system->setInitialRotationRange({0, 360});
    system->setRotationSpeedRange({-10, 10});
    system->tick(kSeconds);

    boost::random::mt11213b generator(99);
    boost::random::uniform_int_distribution<std::int32_t> distribution(0, 2147483647);
    const auto u = [&] { return static_cast<float>(distribution(generator)) * 0x1p-31F; };
    const auto real = [&](float lo, float hi) { return lo + (hi - lo) * u(); };
    const float interval = real(0.5F, 1.5F);
    (void)distribution(generator);  // the count
    const float lifetime = real(1, 3);
    const float angle = real(10, 50) * 0.017453292F;
    const float distance = real(-1, 1);
    const float speed = real(2, 4);
    const float rx = 4 * (u() - 0.5F);
    const float ry = 6 * (u() - 0.5F);
    const float ax = real(-3, 3);
    const float ay = real(5, 7);
    const float scale0 = real(0.5F, 1);
    const float scale1 = real(2, 3);
    const float rotation = real(0, 360);
    const float spin = real(-10, 10);

    const ParticleSystem::Particle& p = particle(0);
    EXPECT_EQ(system->getSpawnTimer(), interval);
    EXPECT_EQ(p.lifetime, lifetime);
    EXPECT_EQ(p.remaining, lifetime);
    const auto cx = static_cast<float>(std::cos(static_cast<double>(angle)));
    const auto sy = static_cast<float>(std::sin(static_cast<double>(angle)));
    EXPECT_EQ(p.position, Vector2<float>(cx * distance + rx, sy * distance + ry));
    EXPECT_EQ(p.velocity, Vector2<float>(cx * speed, sy * speed));
    EXPECT_EQ(p.acceleration, Vector2<float>(ax, ay));
    ASSERT_EQ(p.scale_keys.size(), 2U);
    EXPECT_EQ(p.scale_keys[0].value, scale0);
    EXPECT_EQ(p.scale_keys[1].value, scale1);
    EXPECT_EQ(p.scale_keys[0].duration, lifetime / 2);
    EXPECT_EQ(p.scale, scale0);
    EXPECT_EQ(p.rotation, rotation);
    EXPECT_EQ(p.rotation_speed, spin);
    // Nothing else was drawn.
    EXPECT_EQ(engine::random::instance().draw(), distribution(generator));
}

// A count range whose upper bound is below its lower one is taken between its two values; with
// the upper bound one below, the remainder would otherwise be taken modulo zero.
TEST_F(Particles, ACountRangeTheWrongWayRoundDrawsBetweenItsValues) {
    const struct {
        Vector2<int> range;
        int low;
        int high;
    } cases[] = {{{5, 4}, 4, 5}, {{3, 1}, 1, 3}, {{2, 2}, 2, 2}, {{-5, -10}, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range.x << ", " << c.range.y);
        auto* s = ActorBase::spawn(world, std::make_unique<ParticleSystem>());
        s->setParticlesPerSpawnRange(c.range);
        s->setSpawnFrequencyRange({0.25F, 0.25F});
        s->setLifetimeRange({0.1F, 0.1F});
        std::vector<bool> seen(static_cast<std::size_t>(c.high + 1), false);
        for (int i = 0; i < 40; ++i) {
            s->tick(kSeconds);
            const auto n = static_cast<int>(s->getParticles().size());
            ASSERT_GE(n, c.low);
            ASSERT_LE(n, c.high);
            seen[static_cast<std::size_t>(n)] = true;
        }
        EXPECT_TRUE(seen[static_cast<std::size_t>(c.low)]);
        EXPECT_TRUE(seen[static_cast<std::size_t>(c.high)]);
    }
}

}  // namespace
