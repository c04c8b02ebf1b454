/*
 * Simulates a 2D particle emitter and writes its particles as quads into a dynamic mesh. attached
 * creates the mesh and hands it to the object's render component; after that each
 * onParticlesUpdate ages the living particles, emits a burst when the countdown runs out, rebuilds
 * the mesh and finally checks whether an explosion is over. Particles move between m_particles and
 * m_pool by ownership transfer, so each belongs to one of them at a time. Angles are in degrees
 * until they reach the sine and cosine.
 */
#include "engine/hydra/legacy/ParticleSystemComponent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <utility>

#include "engine/core/Random.h"
#include "engine/core/URI.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/math/BoundingBox.h"
#include "engine/resources/DynamicMeshResource.h"
#include "engine/resources/DynamicMeshVertex.h"
#include "engine/resources/Resources.h"
#include "engine/resources/VertexDescription.h"

KR_CLASS_IMPL(engine::hydra::legacy::ParticleSystemComponent, engine::hydra::Component,
              "engine::hydra::legacy::ParticleSystemComponent")
KR_CLASS_METADATA(
    engine::hydra::legacy::ParticleSystemComponent,
    engine::hydra::ClassMetadata::forComponent<engine::hydra::legacy::ParticleSystemComponent>(true))

namespace engine::hydra::legacy {

namespace {

constexpr float kDegrees = 0.017453292F;
// Distance from the centre of a unit square to a corner, the square root of 0.5.
constexpr float kHalfDiagonal = 0.70710677F;

// A fresh draw as a float in [0, 1).
float unit() {
    // The factor is 2 to the power of -31, so a draw of 1073741824 gives 0.5.
    return static_cast<float>(random::instance().draw()) * 4.656612873077393e-10F;
}

// Interpolates from x to y by one draw: (2, 6) with a draw of 0.25 gives 3. An inverted range
// works too, and equal bounds still use up a draw.
float within(const Vector2<float>& range) {
    return range.x + (range.y - range.x) * unit();
}

// A unit square around the origin as two triangles sharing a diagonal, six vertices because the
// mesh is a triangle list without indices. Texture coordinates are the corner position plus 0.5.
// Built once, on first use.
const std::array<DynamicMeshVertex, 6>& quadTemplate() {
    static const std::array<DynamicMeshVertex, 6> quad = [] {
        const Vector3<float> normal;
        const Color<float> white{1.0F, 1.0F, 1.0F, 1.0F};
        return std::array<DynamicMeshVertex, 6>{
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

MeshRenderComponent* meshComponentOf(const GameObject* object) {
    return object != nullptr ? MeshRenderComponent::fast_cast(object->getComponent<MeshRenderComponent>())
                             : nullptr;
}

}  // namespace

// The offsets add up from the sizes before them: three floats end at 12, four more at 28, two more
// at the stride of 36. The template's normal has no slot here.
const VertexDescription& ParticleSystemComponent::vertexDescription() {
    static const VertexDescription description = [] {
        VertexDescription d;
        d.setElement(VertexDescription::Slot_Vertex,
                     VertexDescription::Element::make(VertexDescription::DataType_F32, 3, 0));
        d.setElement(VertexDescription::Slot_Color,
                     VertexDescription::Element::make(VertexDescription::DataType_F32, 4, 12));
        d.setElement(VertexDescription::Slot_TexCoord,
                     VertexDescription::Element::make(VertexDescription::DataType_F32, 2, 28));
        d.setStride(36);
        return d;
    }();
    return description;
}

ParticleSystemComponent::ParticleSystemComponent() = default;

ParticleSystemComponent::~ParticleSystemComponent() = default;

void ParticleSystemComponent::attached(const class_base* initialData) {
    Component::attached(initialData);
    GameObject* const object = getGameObjectPointer();
    if (object == nullptr) {
        return;
    }
    // Without a render component the emitter stays without a mesh, and updates return early as
    // long as the object has none.
    auto* const meshComponent = object->addComponent<MeshRenderComponent>();
    if (meshComponent == nullptr) {
        return;
    }
    const auto options = Resources::createLoadOptions(true);
    m_mesh = Resources::instance().get<DynamicMeshResource>(DynamicMeshResource::builtinURI(), options.get());
    // Layout and capacity are set before the render component receives the mesh.
    resetMesh();
    meshComponent->setMesh(m_mesh);
}

void ParticleSystemComponent::detached() {
    for (std::unique_ptr<Particle>& particle : m_particles) {
        // Moving leaves empty pointers in the list, which the clear below drops; clearing the pool
        // then frees the particles themselves.
        m_pool.push_back(std::move(particle));
    }
    m_particles.clear();
    m_pool.clear();
    Component::detached();
}

void ParticleSystemComponent::resetMesh() {
    if (auto* const mesh = DynamicMeshResource::exact_cast(m_mesh.get())) {
        // A negative count becomes 0 before the conversion, as -1 would otherwise turn into
        // 4294967295. The default of 256 particles gives 1536 vertices.
        const std::uint32_t count = m_max_particles > 0 ? static_cast<std::uint32_t>(m_max_particles) : 0;
        mesh->reset(vertexDescription(), MeshResource::TriangleList, 6 * count);
    }
}

// Limits how many particles are drawn, not how many live: spawn does not look at this number, and
// particles already alive stay.
void ParticleSystemComponent::setMaxParticles(std::int32_t count) {
    m_max_particles = count;
    resetMesh();
}

// An explosion needs this before its first update. With the default of 0 it never emits, and an
// update that finds no particles destroys the object.
void ParticleSystemComponent::setLifetime(float lifetime) {
    m_lifetime = lifetime;
    m_remaining_lifetime = lifetime;
}

bool ParticleSystemComponent::setParticlesPerSpawnRange(const Vector2<int>& range) {
    // Negative bounds are accepted; a burst size of zero or less simply spawns nothing.
    if (range.y < range.x) {
        return false;
    }
    m_particles_per_spawn_range = range;
    return true;
}

void ParticleSystemComponent::onParticlesUpdate(float dt, float /*alpha*/) {
    GameObject* const object = getGameObjectPointer();
    MeshRenderComponent* const meshComponent = meshComponentOf(object);
    if (meshComponent == nullptr) {
        return;
    }
    for (auto it = m_particles.begin(); it != m_particles.end();) {
        Particle& p = **it;
        p.remaining_life -= dt;
        // Velocity changes before position, so the new velocity already counts in this step: from
        // rest, an acceleration of 10 over 0.1 gives velocity 1 and a move of 0.1.
        p.velocity = p.velocity + p.acceleration * dt;
        p.position = p.position + p.velocity * dt;
        // Blends from the front key to the one behind it. With values 1 and 3, duration 1 and 0.75
        // remaining, t is 0.25 and the scale 1.5. The last key has no successor, so its value is
        // held until the particle dies.
        if (p.scale_keys.size() >= 2) {
            ScaleKey& front = p.scale_keys[0];
            front.remaining -= dt;
            const float t = std::clamp(1.0F - front.remaining / front.duration, 0.0F, 1.0F);
            const float next = p.scale_keys[1].value;
            p.scale = front.value + (next - front.value) * t;
            if (front.remaining <= 0.0F) {
                // Lands exactly on the next value and makes that key the front. At most one key is
                // passed per update, and time beyond its end is not carried over.
                p.scale = next;
                p.scale_keys.pop_front();
            }
        }
        if (p.color_keys.size() >= 2) {
            ColorKey& front = p.color_keys[0];
            front.remaining -= dt;
            const float t = std::clamp(1.0F - front.remaining / front.duration, 0.0F, 1.0F);
            // Refers into the front key, so it must not be read after pop_front.
            const Color<float>& a = front.color;
            const Color<float> b = p.color_keys[1].color;
            p.color = {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                       a.a + (b.a - a.a) * t};
            if (front.remaining <= 0.0F) {
                p.color = b;
                p.color_keys.pop_front();
            }
        }
        p.rotation += p.rotation_speed * dt;
        if (p.remaining_life <= 0.0F) {
            // The particle is moved out first, so erase removes only an empty pointer and returns
            // the next position.
            m_pool.push_back(std::move(*it));
            it = m_particles.erase(it);
        } else {
            ++it;
        }
    }

    if (!explosion || m_remaining_lifetime > 0.0F) {
        // The countdown starts at 0, so the first update that may emit does so at once.
        m_spawn_countdown -= dt;
        if (m_spawn_countdown <= 0.0F) {
            // Despite its name, the range holds the wait between bursts, in the unit of dt. At
            // most one burst happens per update, and a range of zeros gives one every update.
            m_spawn_countdown = within(spawn_frequency_range);
            const std::int32_t low = m_particles_per_spawn_range.x;
            const std::int32_t high = m_particles_per_spawn_range.y;
            // The range is never inverted (the setter refuses it), so the modulus is at least 1; a span
            // beyond the int range is taken as the whole range.
            const std::int64_t span = std::int64_t{high} - low + 1;
            // For the range (2, 5) the span is 4, so a draw of 10 leaves 2 and the burst has 4
            // particles.
            const std::int64_t count =
                low + (std::int64_t{random::instance().draw()} % std::max<std::int64_t>(span, 1));
            const Color<float> own = meshComponent->getColor();
            for (std::int64_t i = 0; i < count; ++i) {
                spawn(own);
            }
        }
    }

    // Runs even when nothing lives, so that the quads of dead particles disappear. The bounds are
    // refreshed afterwards because the rebuild sets them.
    rebuildMesh();
    meshComponent->refreshBounds();

    if (explosion) {
        // Counted down after emission, so an explosion whose lifetime is shorter than one frame
        // still gets a burst. Destroying the object comes last, with no member used after it.
        m_remaining_lifetime -= dt;
        if (m_remaining_lifetime <= 0.0F && m_particles.empty() && m_destroy_when_finished) {
            object->destroy();
        }
    }
}

void ParticleSystemComponent::spawn(const Color<float>& ownColor) {
    std::unique_ptr<Particle> particle;
    if (!m_pool.empty()) {
        // A reused particle is reset to defaults below; otherwise its leftover keys would stay in
        // front of the new ones.
        particle = std::move(m_pool.back());
        m_pool.pop_back();
        *particle = Particle();
    } else {
        particle = std::make_unique<Particle>();
    }
    Particle& p = *particle;
    p.life = within(lifetime_range);
    p.remaining_life = p.life;
    const float degrees = shape == Sphere ? 360.0F * unit() : within(cone_angle_range);
    const float radians = degrees * kDegrees;
    Vector2<float> direction(std::cos(radians), std::sin(radians));
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    direction = length > 0.0F ? Vector2<float>(direction.x / length, direction.y / length) : Vector2<float>();
    // Separate statements fix the order of the draws, so the same generator state gives the same
    // particle.
    const float u1 = unit();
    const float u2 = unit();
    const float u3 = unit();
    const float u4 = unit();
    const float distance = position_range.x + (position_range.y - position_range.x) * u1;
    const float speed = speed_range.x + (speed_range.y - speed_range.x) * u2;
    const float w = spawn_rectangle_size.x;
    const float h = spawn_rectangle_size.y;
    // A point along the direction, shifted evenly within a rectangle centred on it: for a width of
    // 10, a draw of 0.25 shifts x by -2.5.
    p.position = {direction.x * distance - w / 2.0F + w * u3, direction.y * distance - h / 2.0F + h * u4};
    p.velocity = {direction.x * speed, direction.y * speed};
    const float ax = within(acceleration_range_x);
    const float ay = within(acceleration_range_y);
    p.acceleration = {ax, ay};
    if (!m_scale_ranges.empty()) {
        // The life is split evenly over the keys. With a life of 3 and three ranges, the scale
        // blends during the first two seconds and holds the third value for the last.
        const float step = p.life / static_cast<float>(m_scale_ranges.size());
        for (const Vector2<float>& range : m_scale_ranges) {
            p.scale_keys.push_back({within(range), step, step});
        }
        p.scale = p.scale_keys.front().value;
    }
    if (!m_color_ranges.empty()) {
        const float step = p.life / static_cast<float>(m_color_ranges.size());
        for (const Color<float>& color : m_color_ranges) {
            p.color_keys.push_back({color, step, step});
        }
        p.color = p.color_keys.front().color;
    } else {
        // Without colour ranges the particle keeps the render component's colour from the moment
        // of its birth.
        p.color = ownColor;
    }
    p.rotation = within(initial_rotation_range);
    p.rotation_speed = within(rotation_speed_range);
    m_particles.push_back(std::move(particle));
}

void ParticleSystemComponent::rebuildMesh() {
    auto* const mesh = DynamicMeshResource::exact_cast(m_mesh.get());
    if (mesh == nullptr) {
        return;
    }
    mesh->clear();
    Vector2<float> low;
    Vector2<float> high;
    std::int32_t written = 0;
    for (const std::unique_ptr<Particle>& particle : m_particles) {
        // New particles join at the end of the list, so beyond the limit it is the youngest that
        // go undrawn.
        if (written >= m_max_particles) {
            break;
        }
        const Particle& p = *particle;
        const float angle = p.rotation * kDegrees;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        const float sx = particle_size.x * p.scale;
        const float sy = particle_size.y * p.scale;
        for (const DynamicMeshVertex& corner : quadTemplate()) {
            DynamicMeshVertex vertex = corner;
            const float x = corner.location.x * sx;
            const float y = corner.location.y * sy;
            // Scaled first, then turned, then moved. A scaled corner at (1, 1) turned by 90
            // degrees lands at (-1, 1) before the particle's position is added.
            vertex.location = {c * x - s * y + p.position.x, s * x + c * y + p.position.y, corner.location.z};
            vertex.color = p.color;
            mesh->addVertex(vertex);
        }
        const float reach = kHalfDiagonal * p.scale;
        low = {std::min(low.x, p.position.x - reach), std::min(low.y, p.position.y - reach)};
        high = {std::max(high.x, p.position.x + reach), std::max(high.y, p.position.y + reach)};
        ++written;
    }
    mesh->flush();
    // The small depth keeps the box of the flat quads from having zero thickness.
    mesh->setBounds(BoundingBox({low.x, low.y, -0.0001F}, {high.x, high.y, 0.0001F}));
}

}  // namespace engine::hydra::legacy
