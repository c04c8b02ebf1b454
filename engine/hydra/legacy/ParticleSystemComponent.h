#pragma once
// A simple 2D particle emitter of a game object, simulated on the CPU: bursts of particles that move,
// turn, scale and change colour over their life, rewritten every frame as one textured quad each into
// a dynamic mesh. It draws nothing itself: attaching it gives its object a MeshRenderComponent with
// that mesh, whose material, texture, transform and visibility the particles take.
//
// Options are plain values that scripts set (ParticleSystemComponent). An explosion emits only while
// its lifetime runs, and once it has run out and the last particle has died, the object is
// destroyed. Random numbers come from the process-wide generator. Dead particles are kept for reuse.

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <vector>

#include "engine/hydra/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"

namespace engine {
class MeshResource;
class VertexDescription;
}  // namespace engine

namespace engine::hydra::legacy {

class ParticleSystemComponent : public Component {
    KR_CLASS(ParticleSystemComponent, Component)

    enum Shape : std::int32_t { Sphere = 0, Cone = 1 };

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
        float life = 0.0F;
        float remaining_life = 0.0F;
        Vector2<float> position;
        float scale = 1.0F;
        std::deque<ScaleKey> scale_keys;
        Color<float> color{1.0F, 1.0F, 1.0F, 1.0F};
        std::deque<ColorKey> color_keys;
        Vector2<float> velocity;
        Vector2<float> acceleration;
        float rotation = 0.0F;
        float rotation_speed = 0.0F;
    };

    // Position, colour as four floats and texture coordinate: 36 bytes a vertex.
    [[nodiscard]] static const VertexDescription& vertexDescription();

    ParticleSystemComponent();
    ~ParticleSystemComponent() override;

    // Adds the object's mesh render component and gives it a fresh dynamic mesh.
    void attached(const class_base* initialData) override;
    // Lets every particle go.
    void detached() override;
    // The frame's simulation, emission and mesh; nothing without a mesh render component.
    virtual void onParticlesUpdate(float dt, float alpha);

    [[nodiscard]] std::int32_t getMaxParticles() const { return m_max_particles; }
    // Resizes the mesh (emptied) to six vertices a particle; a negative count draws none.
    void setMaxParticles(std::int32_t count);
    [[nodiscard]] float getLifetime() const { return m_lifetime; }
    // Restarts an explosion.
    void setLifetime(float lifetime);
    [[nodiscard]] float getRemainingLifetime() const { return m_remaining_lifetime; }

    // A spawn range whose maximum is below its minimum is refused (the burst size would be taken
    // modulo a count of zero or less): the range stays as it was, and the answer is false.
    bool setParticlesPerSpawnRange(const Vector2<int>& range);
    [[nodiscard]] const Vector2<int>& getParticlesPerSpawnRange() const {
        return m_particles_per_spawn_range;
    }

    void clearScaleRanges() { m_scale_ranges.clear(); }
    void addScaleRange(const Vector2<float>& range) { m_scale_ranges.push_back(range); }
    void clearColorRanges() { m_color_ranges.clear(); }
    void addColorRange(const Color<float>& color) { m_color_ranges.push_back(color); }
    [[nodiscard]] const std::vector<Vector2<float>>& getScaleRanges() const { return m_scale_ranges; }
    [[nodiscard]] const std::vector<Color<float>>& getColorRanges() const { return m_color_ranges; }

    [[nodiscard]] const std::list<std::unique_ptr<Particle>>& getParticles() const { return m_particles; }
    [[nodiscard]] std::size_t getPooledCount() const { return m_pool.size(); }
    [[nodiscard]] const std::shared_ptr<MeshResource>& getMesh() const { return m_mesh; }

    // Plain options.
    Vector2<float> particle_size{1.0F, 1.0F};
    bool explosion = false;
    std::int32_t shape = Sphere;
    Vector2<float> lifetime_range;
    Vector2<float> spawn_frequency_range;
    Vector2<float> speed_range;
    Vector2<float> acceleration_range_x;
    Vector2<float> acceleration_range_y;
    Vector2<float> position_range;
    Vector2<float> initial_rotation_range;
    Vector2<float> rotation_speed_range;
    Vector2<float> spawn_rectangle_size;
    Vector2<float> cone_angle_range;
    bool follow_system = true;

private:
    void resetMesh();
    void spawn(const Color<float>& ownColor);
    void rebuildMesh();

    std::int32_t m_max_particles = 256;
    bool m_destroy_when_finished = true;
    float m_lifetime = 0.0F;
    float m_remaining_lifetime = 0.0F;
    float m_spawn_countdown = 0.0F;
    Vector2<int> m_particles_per_spawn_range;
    std::list<std::unique_ptr<Particle>> m_particles;
    std::vector<Vector2<float>> m_scale_ranges;
    std::vector<Color<float>> m_color_ranges;
    std::shared_ptr<MeshResource> m_mesh;
    std::vector<std::unique_ptr<Particle>> m_pool;
};

}  // namespace engine::hydra::legacy
