#pragma once
// An actor that emits and simulates flat sprite particles and draws them as one dynamic mesh of
// textured quads, two triangles per particle, with the actor's own material and textures.
//
// Every ranged property is a (min, max) pair drawn from the engine's shared random generator, one
// draw per value. A continuous system spawns on its first tick and then after every drawn interval;
// an explosion spawns only while its lifetime lasts and destroys itself once its last particle has
// died. Particles live in the system's own space and move with it (follow_system), or in the space
// of a reference actor, where they stay as the system moves. Particle records are pooled and reused
// for the life of the system.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/scene/ActorBase.h"

namespace engine {

class ParticleSystem : public ActorBase {
    KR_CLASS(ParticleSystem, ActorBase)

    enum Shape : int { Sphere = 0, Cone = 1 };

    struct ScaleKey {
        float value = 0.0F;
        float duration = 0.0F;
        float remaining = 0.0F;
    };

    struct ColorKey {
        Color<float> color;
        float duration = 0.0F;
        float remaining = 0.0F;
    };

    struct Particle {
        float lifetime = 0.0F;
        float remaining = 0.0F;
        Vector2<float> position;
        float scale = 1.0F;
        std::deque<ScaleKey> scale_keys;
        Color<float> color{1.0F, 1.0F, 1.0F, 1.0F};
        std::deque<ColorKey> color_keys;
        Vector2<float> velocity;
        Vector2<float> acceleration;
        float rotation = 0.0F;        // degrees
        float rotation_speed = 0.0F;  // degrees per second

        void reset();
    };

    ParticleSystem();
    ~ParticleSystem() override;

    // The actor's, then the defaults: 256 particles of size (1, 1), no explosion, auto-destroy,
    // lifetimes 0, the sphere shape, following the system.
    void initialize() override;
    // The actor's, then a dynamic mesh of its own for max_particles quads; the owner becomes the
    // reference actor.
    void created() override;
    // Gives every particle record back, then the actor's.
    void destroy() override;
    // The actor's tick, then: move the particles, spawn, fill the mesh, and count an explosion down.
    void tick(float dt) override;

    [[nodiscard]] int getMaxParticles() const { return m_max_particles; }
    // Also lays the dynamic mesh out anew for that many quads.
    void setMaxParticles(int count);
    [[nodiscard]] const Vector2<float>& getParticleSize() const { return m_particle_size; }
    void setParticleSize(const Vector2<float>& size) { m_particle_size = size; }
    [[nodiscard]] bool getExplosion() const { return m_explosion; }
    void setExplosion(bool explosion) { m_explosion = explosion; }
    [[nodiscard]] bool getAutoDestroy() const { return m_auto_destroy; }
    void setAutoDestroy(bool autoDestroy) { m_auto_destroy = autoDestroy; }
    [[nodiscard]] float getLifetime() const { return m_lifetime; }
    // Sets the remaining lifetime too.
    void setLifetime(float lifetime);
    [[nodiscard]] float getRemainingLifetime() const { return m_remaining_lifetime; }
    [[nodiscard]] int getShape() const { return m_shape; }
    void setShape(int shape) { m_shape = shape; }
    [[nodiscard]] const Vector2<float>& getLifetimeRange() const { return m_lifetime_range; }
    void setLifetimeRange(const Vector2<float>& range) { m_lifetime_range = range; }
    [[nodiscard]] const Vector2<int>& getParticlesPerSpawnRange() const {
        return m_particles_per_spawn_range;
    }
    void setParticlesPerSpawnRange(const Vector2<int>& range) { m_particles_per_spawn_range = range; }
    [[nodiscard]] const Vector2<float>& getSpawnFrequencyRange() const { return m_spawn_frequency_range; }
    void setSpawnFrequencyRange(const Vector2<float>& range) { m_spawn_frequency_range = range; }
    [[nodiscard]] float getSpawnTimer() const { return m_spawn_timer; }
    [[nodiscard]] const Vector2<float>& getSpeedRange() const { return m_speed_range; }
    void setSpeedRange(const Vector2<float>& range) { m_speed_range = range; }
    [[nodiscard]] const Vector2<float>& getAccelerationRangeX() const { return m_acceleration_range_x; }
    void setAccelerationRangeX(const Vector2<float>& range) { m_acceleration_range_x = range; }
    [[nodiscard]] const Vector2<float>& getAccelerationRangeY() const { return m_acceleration_range_y; }
    void setAccelerationRangeY(const Vector2<float>& range) { m_acceleration_range_y = range; }
    [[nodiscard]] const Vector2<float>& getPositionRange() const { return m_position_range; }
    void setPositionRange(const Vector2<float>& range) { m_position_range = range; }
    [[nodiscard]] const Vector2<float>& getInitialRotationRange() const { return m_initial_rotation_range; }
    void setInitialRotationRange(const Vector2<float>& range) { m_initial_rotation_range = range; }
    [[nodiscard]] const Vector2<float>& getRotationSpeedRange() const { return m_rotation_speed_range; }
    void setRotationSpeedRange(const Vector2<float>& range) { m_rotation_speed_range = range; }
    [[nodiscard]] const Vector2<float>& getSpawnRectangleSize() const { return m_spawn_rectangle_size; }
    void setSpawnRectangleSize(const Vector2<float>& size) { m_spawn_rectangle_size = size; }
    [[nodiscard]] const Vector2<float>& getConeAngleRange() const { return m_cone_angle_range; }
    void setConeAngleRange(const Vector2<float>& range) { m_cone_angle_range = range; }
    [[nodiscard]] bool getFollowSystem() const { return m_follow_system; }
    void setFollowSystem(bool follow) { m_follow_system = follow; }

    // Null means the system's owner at the time of the call. Null once that actor has been deleted,
    // which leaves the particles in the system's own space.
    void setReferenceActor(ActorBase* actor);
    [[nodiscard]] ActorBase* getReferenceActor() const { return m_reference_actor.get(); }

    // Key definitions for particles emitted from now on.
    void addScaleRange(const Vector2<float>& range) { m_scale_ranges.push_back(range); }
    void clearScaleRanges() { m_scale_ranges.clear(); }
    [[nodiscard]] const std::vector<Vector2<float>>& getScaleRanges() const { return m_scale_ranges; }
    void addColorRange(const Color<float>& color) { m_color_keys.push_back(color); }
    void clearColorRanges() { m_color_keys.clear(); }
    [[nodiscard]] const std::vector<Color<float>>& getColorRanges() const { return m_color_keys; }

    // The live particles in order of emission, and the records kept for reuse.
    [[nodiscard]] const std::vector<std::unique_ptr<Particle>>& getParticles() const { return m_particles; }
    [[nodiscard]] std::size_t getPooledParticles() const { return m_pool.size(); }

private:
    void updateParticles(float dt);
    void spawn(float dt, float tx, float ty, float ez);
    void fillMesh(const Matrix4& inverse, float depth);
    void releaseParticles();

    int m_max_particles = 0;
    Vector2<float> m_particle_size;
    bool m_explosion = false;
    bool m_auto_destroy = false;
    float m_lifetime = 0.0F;
    float m_remaining_lifetime = 0.0F;
    std::vector<std::unique_ptr<Particle>> m_particles;
    int m_shape = Sphere;
    Vector2<float> m_lifetime_range;
    Vector2<int> m_particles_per_spawn_range;
    Vector2<float> m_spawn_frequency_range;
    float m_spawn_timer = 0.0F;
    Vector2<float> m_speed_range;
    Vector2<float> m_acceleration_range_x;
    Vector2<float> m_acceleration_range_y;
    Vector2<float> m_position_range;
    Vector2<float> m_initial_rotation_range;
    Vector2<float> m_rotation_speed_range;
    Vector2<float> m_spawn_rectangle_size;
    Vector2<float> m_cone_angle_range;
    bool m_follow_system = false;
    ActorLink m_reference_actor;
    std::vector<Vector2<float>> m_scale_ranges;
    std::vector<Color<float>> m_color_keys;
    std::vector<std::unique_ptr<Particle>> m_pool;
};

}  // namespace engine
