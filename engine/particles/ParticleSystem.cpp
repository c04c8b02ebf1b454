#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/Random.h"
#include "engine/math/Matrix4.h"
#include "engine/resources/DynamicMeshResource.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::ParticleSystem, engine::ActorBase, "engine::ParticleSystem")

namespace engine {

namespace {

constexpr float kDegreesToRadians = 0.017453292F;
constexpr float kInverse2Pow31 = 4.656612873077392578125e-10F;  // 2^-31
constexpr std::size_t kQuadVertices = 6;

// The shared generator's draw as a fraction of 2^31, in single precision.
float fraction(std::int32_t draw) {
    return static_cast<float>(draw) * kInverse2Pow31;
}

float drawReal(const Vector2<float>& range) {
    return range.x + (range.y - range.x) * fraction(random::instance().draw());
}

// An integer between the range's two values, both included, whichever of them is the larger.
std::int32_t drawInteger(const Vector2<int>& range) {
    const std::int64_t low = std::min(range.x, range.y);
    const std::int64_t high = std::max(range.x, range.y);
    const std::int64_t draw = random::instance().draw();
    return static_cast<std::int32_t>(low + draw % (high - low + 1));
}

const VertexDescription& particleLayout() {
    static const VertexDescription layout =
        VertexDescription::fromString("vertex<f32,3>|color<f32,4>|tex_coord<f32,2>");
    return layout;
}

std::uint32_t vertexCapacity(int maxParticles) {
    const std::int64_t vertices = std::max(maxParticles, 0) * static_cast<std::int64_t>(kQuadVertices);
    return static_cast<std::uint32_t>(std::min<std::int64_t>(vertices, UINT32_MAX));
}

// Two triangles of a unit quad centred on the origin.
const std::array<DynamicMeshVertex, kQuadVertices>& quadTemplate() {
    static const std::array<DynamicMeshVertex, kQuadVertices> quad = [] {
        const Vector3<float> normal;
        const Color<float> white(1.0F, 1.0F, 1.0F, 1.0F);
        return std::array<DynamicMeshVertex, kQuadVertices>{
            DynamicMeshVertex({-0.5F, 0.5F, 0.0F}, normal, white, {0.0F, 1.0F}),
            DynamicMeshVertex({-0.5F, -0.5F, 0.0F}, normal, white, {0.0F, 0.0F}),
            DynamicMeshVertex({0.5F, -0.5F, 0.0F}, normal, white, {1.0F, 0.0F}),
            DynamicMeshVertex({-0.5F, 0.5F, 0.0F}, normal, white, {0.0F, 1.0F}),
            DynamicMeshVertex({0.5F, -0.5F, 0.0F}, normal, white, {1.0F, 0.0F}),
            DynamicMeshVertex({0.5F, 0.5F, 0.0F}, normal, white, {1.0F, 1.0F}),
        };
    }();
    return quad;
}

// How far a key has run, 0 to 1; a NaN (a key of no duration) reads as 0.
float keyProgress(float remaining, float duration) {
    const float t = 1.0F - remaining / duration;
    return t > 0.0F ? std::min(t, 1.0F) : 0.0F;
}

float clamp01(float v) {
    return std::clamp(v, 0.0F, 1.0F);
}

}  // namespace

void ParticleSystem::Particle::reset() {
    lifetime = 0.0F;
    remaining = 0.0F;
    position = {};
    scale = 1.0F;
    scale_keys.clear();
    color = Color<float>(1.0F, 1.0F, 1.0F, 1.0F);
    color_keys.clear();
    rotation = 0.0F;
    rotation_speed = 0.0F;
}

ParticleSystem::ParticleSystem() = default;

ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::initialize() {
    ActorBase::initialize();
    m_max_particles = 256;
    m_particle_size = {1.0F, 1.0F};
    m_explosion = false;
    m_auto_destroy = true;
    m_lifetime = 0.0F;
    m_remaining_lifetime = 0.0F;
    m_shape = Sphere;
    m_spawn_timer = 0.0F;
    m_follow_system = true;
}

void ParticleSystem::created() {
    ActorBase::created();
    const auto options = Resources::createLoadOptions(true);
    const std::shared_ptr<DynamicMeshResource> mesh =
        Resources::instance().get<DynamicMeshResource>(URI("builtin", "dynamic_mesh"), options.get());
    if (mesh) {
        mesh->reset(particleLayout(), MeshResource::TriangleList, vertexCapacity(m_max_particles));
    }
    setMesh(mesh);
    m_reference_actor = ActorLink(getOwner());
}

void ParticleSystem::setMaxParticles(int count) {
    m_max_particles = count;
    if (auto* const mesh = DynamicMeshResource::fast_cast(getMesh().get())) {
        mesh->reset(particleLayout(), MeshResource::TriangleList, vertexCapacity(count));
    }
}

void ParticleSystem::setLifetime(float lifetime) {
    m_lifetime = lifetime;
    m_remaining_lifetime = lifetime;
}

void ParticleSystem::setReferenceActor(ActorBase* actor) {
    m_reference_actor = ActorLink(actor != nullptr ? actor : getOwner());
}

void ParticleSystem::releaseParticles() {
    for (auto& particle : m_particles) {
        m_pool.push_back(std::move(particle));
    }
    m_particles.clear();
    m_pool.clear();
}

void ParticleSystem::destroy() {
    releaseParticles();
    ActorBase::destroy();
}

void ParticleSystem::tick(float dt) {
    ActorBase::tick(dt);
    // Its own script may have destroyed it; a destroyed system holds no particles.
    if (isDestroyed()) {
        return;
    }

    // Without a reference actor (it was deleted) the transform is the identity: the particles stay
    // in the system's own space.
    const Matrix4 toReference = getTransformBetween(this, m_reference_actor.get());
    const float tx = toReference(0, 3);
    const float ty = toReference(1, 3);
    const float tz = toReference(2, 3);
    const float ez = eulerAnglesFromMatrix(toReference).z;

    updateParticles(dt);
    if (!m_explosion || m_remaining_lifetime > 0.0F) {
        spawn(dt, tx, ty, ez);
    }
    if (m_follow_system) {
        fillMesh(Matrix4::identity(), 0.0F);
    } else {
        Matrix4 fromReference = toReference;
        // A system squashed to nothing shows nothing wherever its particles are.
        if (!fromReference.invert()) {
            fromReference = Matrix4::identity();
        }
        fillMesh(fromReference, tz);
    }

    if (m_explosion) {
        m_remaining_lifetime -= dt;
        if (m_remaining_lifetime <= 0.0F && m_particles.empty() && m_auto_destroy) {
            destroy();
        }
    }
}

void ParticleSystem::updateParticles(float dt) {
    // Compacts the live list in place, keeping the order of emission.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_particles.size(); ++i) {
        Particle& p = *m_particles[i];
        p.remaining -= dt;
        p.velocity += p.acceleration * dt;
        p.position += p.velocity * dt;

        if (p.scale_keys.size() >= 2) {
            ScaleKey& k0 = p.scale_keys[0];
            const ScaleKey& k1 = p.scale_keys[1];
            k0.remaining -= dt;
            const float t = keyProgress(k0.remaining, k0.duration);
            p.scale = k0.value + (k1.value - k0.value) * t;
            if (k0.remaining <= 0.0F) {
                p.scale = k1.value;
                p.scale_keys.pop_front();
            }
        }
        if (p.color_keys.size() >= 2) {
            ColorKey& k0 = p.color_keys[0];
            const ColorKey& k1 = p.color_keys[1];
            k0.remaining -= dt;
            const float t = keyProgress(k0.remaining, k0.duration);
            const Color<float>& a = k0.color;
            const Color<float>& b = k1.color;
            p.color = {clamp01(a.r + (b.r - a.r) * t), clamp01(a.g + (b.g - a.g) * t),
                       clamp01(a.b + (b.b - a.b) * t), clamp01(a.a + (b.a - a.a) * t)};
            if (k0.remaining <= 0.0F) {
                p.color = k1.color;
                p.color_keys.pop_front();
            }
        }
        p.rotation += p.rotation_speed * dt;

        if (p.remaining <= 0.0F) {
            m_pool.push_back(std::move(m_particles[i]));
        } else {
            if (kept != i) {
                m_particles[kept] = std::move(m_particles[i]);
            }
            ++kept;
        }
    }
    m_particles.resize(kept);
}

void ParticleSystem::spawn(float dt, float tx, float ty, float ez) {
    m_spawn_timer -= dt;
    if (m_spawn_timer > 0.0F) {
        return;
    }
    // What the timer ran over by is dropped, not carried into the next interval.
    m_spawn_timer = drawReal(m_spawn_frequency_range);
    const std::int32_t count = drawInteger(m_particles_per_spawn_range);
    for (std::int32_t n = 0; n < count; ++n) {
        std::unique_ptr<Particle> particle;
        if (m_pool.empty()) {
            particle = std::make_unique<Particle>();
        } else {
            particle = std::move(m_pool.back());
            m_pool.pop_back();
        }
        Particle& p = *particle;
        p.reset();

        // The order of the draws is part of the sequence scripts see.
        p.lifetime = drawReal(m_lifetime_range);
        p.remaining = p.lifetime;
        float angle = m_shape == Sphere
                          ? static_cast<float>(random::instance().draw()) * 360.0F * kInverse2Pow31
                          : drawReal(m_cone_angle_range);
        angle *= kDegreesToRadians;
        if (!m_follow_system) {
            angle += ez;
        }
        const Vector2<float> direction(static_cast<float>(std::cos(static_cast<double>(angle))),
                                       static_cast<float>(std::sin(static_cast<double>(angle))));
        const float distance = drawReal(m_position_range);
        const float speed = drawReal(m_speed_range);
        const float rx = m_spawn_rectangle_size.x * (fraction(random::instance().draw()) - 0.5F);
        const float ry = m_spawn_rectangle_size.y * (fraction(random::instance().draw()) - 0.5F);
        p.position = direction * distance + Vector2<float>(rx, ry);
        if (!m_follow_system) {
            p.position += Vector2<float>(tx, ty);
        }
        p.velocity = direction * speed;
        p.acceleration = {drawReal(m_acceleration_range_x), drawReal(m_acceleration_range_y)};

        if (!m_scale_ranges.empty()) {
            const float duration = p.lifetime / static_cast<float>(m_scale_ranges.size());
            for (const Vector2<float>& range : m_scale_ranges) {
                p.scale_keys.push_back({drawReal(range), duration, duration});
            }
            p.scale = p.scale_keys.front().value;
        }
        if (!m_color_keys.empty()) {
            const float duration = p.lifetime / static_cast<float>(m_color_keys.size());
            for (const Color<float>& color : m_color_keys) {
                p.color_keys.push_back({color, duration, duration});
            }
            p.color = p.color_keys.front().color;
        } else {
            p.color = getColor();
        }
        p.rotation = drawReal(m_initial_rotation_range);
        p.rotation_speed = drawReal(m_rotation_speed_range);
        m_particles.push_back(std::move(particle));
    }
}

void ParticleSystem::fillMesh(const Matrix4& space, float depth) {
    auto* const mesh = DynamicMeshResource::fast_cast(getMesh().get());
    if (mesh == nullptr) {
        return;
    }
    // Emptied first, so that a system whose particles have all died shows none rather than the
    // last ones it drew.
    mesh->clear();
    const auto& quad = quadTemplate();
    const std::size_t drawn =
        std::min(m_particles.size(), static_cast<std::size_t>(std::max(m_max_particles, 0)));
    for (std::size_t i = 0; i < drawn; ++i) {
        const Particle& p = *m_particles[i];
        const Matrix4 f = space * Matrix4::translation(p.position.x, p.position.y, depth) *
                          Matrix4::rotationZ(p.rotation * kDegreesToRadians) *
                          Matrix4::scaling(m_particle_size.x * p.scale, m_particle_size.y * p.scale, 1.0F);
        for (const DynamicMeshVertex& corner : quad) {
            DynamicMeshVertex vertex = corner;
            vertex.location = Matrix4::transformPoint(f.data(), corner.location);
            vertex.color = p.color;
            mesh->addVertex(vertex);
        }
    }
    mesh->flush();
}

}  // namespace engine
