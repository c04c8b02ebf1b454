#include "os/particles/CPyroParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <utility>

#include "os/particles/PyroDrawingContext.h"
#include "os/particles/graphics/IDevice.h"
#include "os/particles/graphics/IVertexBuffer2.h"
#include "os/particles/graphics/VertexFormat.h"

namespace PyroParticles {

namespace {

using Vec3 = PyroFileData::Vec3;
using Layer = PyroFileData::Layer;

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0F;

bool usable(float elapsed) {
    return elapsed > 0.0F && std::isfinite(elapsed);
}

float valueAt(const std::vector<PyroFileData::FloatKey>& keys, float t, float fallback) {
    if (keys.empty()) {
        return fallback;
    }
    if (t <= keys.front().t) {
        return keys.front().value;
    }
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (t < keys[i].t) {
            const PyroFileData::FloatKey& a = keys[i - 1];
            const PyroFileData::FloatKey& b = keys[i];
            const float f = (t - a.t) / (b.t - a.t);
            return a.value + (b.value - a.value) * f;
        }
    }
    return keys.back().value;
}

PyroFileData::Rgba colorAt(const std::vector<PyroFileData::ColorKey>& keys, float t) {
    if (keys.empty()) {
        return {1.0F, 1.0F, 1.0F, 1.0F};
    }
    if (t <= keys.front().t) {
        return keys.front().color;
    }
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (t < keys[i].t) {
            const PyroFileData::ColorKey& a = keys[i - 1];
            const PyroFileData::ColorKey& b = keys[i];
            const float f = (t - a.t) / (b.t - a.t);
            PyroFileData::Rgba c;
            for (std::size_t k = 0; k < 4; ++k) {
                c[k] = a.color[k] + (b.color[k] - a.color[k]) * f;
            }
            return c;
        }
    }
    return keys.back().color;
}

std::uint8_t toByte(float value) {
    // Written so that NaN, which fails both tests, gives 0.
    if (value >= 1.0F) {
        return 255;
    }
    if (value > 0.0F) {
        return static_cast<std::uint8_t>(std::lround(value * 255.0F));
    }
    return 0;
}

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 normalised(const Vec3& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0F)) {
        return v;
    }
    return {v[0] / length, v[1] / length, v[2] / length};
}

// A direction in the cone of half-angle `spread` (degrees) about the unit `axis`: cos(theta) uniform
// between cos(spread) and 1 (uniform over the cap), turned by `turn` x 2 pi about the axis.
Vec3 inCone(const Vec3& axis, float spread, float along, float turn) {
    const float cosSpread = std::cos(spread * kDegrees);
    const float cosTheta = 1.0F - along * (1.0F - cosSpread);
    const float sinTheta = std::sqrt(std::max(0.0F, 1.0F - cosTheta * cosTheta));
    const Vec3 helper = std::fabs(axis[0]) < 0.9F ? Vec3{1.0F, 0.0F, 0.0F} : Vec3{0.0F, 1.0F, 0.0F};
    const Vec3 e1 = normalised(cross(helper, axis));
    const Vec3 e2 = cross(axis, e1);
    const float phi = 2.0F * std::numbers::pi_v<float> * turn;
    const float c = std::cos(phi) * sinTheta;
    const float s = std::sin(phi) * sinTheta;
    return {axis[0] * cosTheta + e1[0] * c + e2[0] * s, axis[1] * cosTheta + e1[1] * c + e2[1] * s,
            axis[2] * cosTheta + e1[2] * c + e2[2] * s};
}

// Kit factor codes of each blend mode (IDevice.h).
std::pair<int, int> blendFactors(PyroFileData::Blend blend) {
    using PyroGraphics::BlendFactor_Alpha;
    using PyroGraphics::BlendFactor_One;
    switch (blend) {
        case PyroFileData::Blend::Additive:
            return {BlendFactor_Alpha, BlendFactor_One};
        case PyroFileData::Blend::Premultiplied:
            return {BlendFactor_One, BlendFactor_Alpha};
        case PyroFileData::Blend::BrightAdditive:
            return {BlendFactor_One, BlendFactor_One};
        case PyroFileData::Blend::Alpha:
            break;
    }
    return {BlendFactor_Alpha, BlendFactor_Alpha};
}

// Births still due at `clock` for a layer whose emission has not ended.
bool due(const Layer& layer, float clock) {
    if (layer.rate > 0.0F && (layer.duration == 0.0F || clock < layer.start + layer.duration)) {
        return true;
    }
    return std::any_of(layer.bursts.begin(), layer.bursts.end(), [&](const PyroFileData::Burst& burst) {
        return burst.count > 0 && layer.start + burst.time >= clock;
    });
}

}  // namespace

CPyroParticleEmitter::CPyroParticleEmitter(std::shared_ptr<PyroDrawingContext> context,
                                           std::shared_ptr<const PyroFileData> data, std::size_t emitterIndex,
                                           std::shared_ptr<const Textures> textures, std::uint32_t seed)
    : m_context(std::move(context)),
      m_data(std::move(data)),
      m_prototype(m_data->emitters.at(emitterIndex)),
      m_textures(std::move(textures)),
      m_random(seed),
      m_window_end(std::numeric_limits<double>::quiet_NaN()) {
    m_layers.resize(m_prototype.layers.size());
    for (std::size_t i = 0; i < m_layers.size(); ++i) {
        m_layers[i].reserve(m_prototype.layers[i].max_particles);
    }
}

CPyroParticleEmitter::~CPyroParticleEmitter() = default;

void CPyroParticleEmitter::setTransformHook(TransformHook hook, void* userData) {
    m_hook = hook;
    m_hook_data = hook != nullptr ? userData : nullptr;
}

void CPyroParticleEmitter::setAir(float x, float y, float z) {
    m_air = {x, y, z};
}

void CPyroParticleEmitter::moveAndEmit(float clock, float elapsed, float x, float y, float z,
                                       bool allowNewParticles) {
    const Vec3 from = m_placed ? m_position : Vec3{x, y, z};
    const Vec3 to{x, y, z};
    m_position = to;
    m_placed = true;
    m_allow_new = allowNewParticles;
    m_clock = clock;
    const double end = clock;
    if (!usable(elapsed) || !std::isfinite(clock)) {
        m_window_end = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    double start = end - double{elapsed};
    // A clock stepped in floats does not subtract back to exactly where the last window ended; within
    // a few units of the last place it counts as the same instant, so that no birth falls between two
    // windows or into both.
    const double tolerance = 4.0 * std::fabs(end) * std::numeric_limits<float>::epsilon() + 1.0e-9;
    if (std::fabs(start - m_window_end) <= tolerance) {
        start = m_window_end;
    }
    m_window_end = end;
    if (!allowNewParticles || !(end > start)) {
        return;
    }
    for (std::size_t i = 0; i < m_layers.size(); ++i) {
        emitLayer(i, start, end, from, to);
    }
}

void CPyroParticleEmitter::emitLayer(std::size_t layerIndex, double from, double to, const Vec3& start,
                                     const Vec3& end) {
    const Layer& layer = m_prototype.layers[layerIndex];
    const std::vector<Particle>& particles = m_layers[layerIndex];
    for (const PyroFileData::Burst& burst : layer.bursts) {
        const double at = double{layer.start} + burst.time;
        if (at < from || at >= to) {
            continue;
        }
        const std::size_t room = layer.max_particles - particles.size();
        const std::size_t count = std::min<std::size_t>(burst.count, room);
        for (std::size_t n = 0; n < count; ++n) {
            bear(layerIndex, at, from, to, start, end);
        }
    }
    if (!(layer.rate > 0.0F)) {
        return;
    }
    const double begin = std::max(from, double{layer.start});
    double finish = to;
    if (layer.duration > 0.0F) {
        finish = std::min(finish, double{layer.start} + layer.duration);
    }
    if (!(finish > begin)) {
        return;
    }
    // Birth k falls at start + k / rate; those in [begin, finish).
    const double rate = layer.rate;
    const double first = std::ceil((begin - layer.start) * rate);
    const double last = std::ceil((finish - layer.start) * rate);
    const double room = static_cast<double>(layer.max_particles - particles.size());
    const auto count = static_cast<std::size_t>(std::min(last - first, room));
    for (std::size_t k = 0; k < count; ++k) {
        bear(layerIndex, layer.start + (first + static_cast<double>(k)) / rate, from, to, start, end);
    }
}

void CPyroParticleEmitter::bear(std::size_t layerIndex, double birth, double from, double to,
                                const Vec3& start, const Vec3& end) {
    const Layer& layer = m_prototype.layers[layerIndex];
    Particle p;
    p.life = layer.life.at(m_random.uniform());

    Vec3 offset{0.0F, 0.0F, 0.0F};
    if (layer.region == PyroFileData::Region::Sphere) {
        const float radius = layer.radius.at(m_random.uniform());
        const float z = 1.0F - 2.0F * m_random.uniform();
        const float phi = 2.0F * std::numbers::pi_v<float> * m_random.uniform();
        const float ring = std::sqrt(std::max(0.0F, 1.0F - z * z));
        offset = {radius * ring * std::cos(phi), radius * ring * std::sin(phi), radius * z};
    } else if (layer.region == PyroFileData::Region::Box) {
        for (std::size_t k = 0; k < 3; ++k) {
            offset[k] = (m_random.uniform() - 0.5F) * layer.box[k];
        }
    }

    const float along = m_random.uniform();
    const float turn = m_random.uniform();
    Vec3 direction = inCone(layer.direction, layer.spread, along, turn);
    if (layer.radial && (offset[0] != 0.0F || offset[1] != 0.0F || offset[2] != 0.0F)) {
        direction = normalised(offset);
    }
    if (m_hook != nullptr) {
        m_hook(m_hook_data, direction.data());
    }
    const float speed = layer.speed.at(m_random.uniform());
    p.size_scale = layer.size_scale.at(m_random.uniform());
    p.rotation = layer.rotation.at(m_random.uniform());
    p.spin = layer.spin.at(m_random.uniform());

    const double span = to - from;
    const float f = span > 0.0 ? static_cast<float>((birth - from) / span) : 1.0F;
    for (std::size_t k = 0; k < 3; ++k) {
        p.position[k] = start[k] + (end[k] - start[k]) * f + offset[k];
        p.velocity[k] = direction[k] * speed;
    }
    p.tint = m_tint;
    p.head_start = static_cast<float>(to - birth);
    m_layers[layerIndex].push_back(p);
}

void CPyroParticleEmitter::advance(float /*clock*/, float elapsed) {
    const float step = usable(elapsed) ? elapsed : 0.0F;
    for (std::size_t i = 0; i < m_layers.size(); ++i) {
        const Layer& layer = m_prototype.layers[i];
        std::vector<Particle>& particles = m_layers[i];
        const float k = layer.drag;
        // The velocity's pull: towards air + gravity / drag with drag, straight gravity without.
        Vec3 target{0.0F, 0.0F, 0.0F};
        if (k > 0.0F) {
            for (std::size_t c = 0; c < 3; ++c) {
                target[c] = m_air[c] + layer.gravity[c] / k;
            }
        }
        // Every particle but those just born moves by the whole step: its factors once for all.
        const float stepDecay = k > 0.0F ? std::exp(-k * step) : 1.0F;
        const float stepReach = k > 0.0F ? -std::expm1(-k * step) / k : 0.0F;
        for (Particle& p : particles) {
            const bool born = p.head_start >= 0.0F;
            const float s = born ? p.head_start : step;
            p.head_start = -1.0F;
            if (!(s > 0.0F)) {
                continue;
            }
            if (k > 0.0F) {
                // Exact over the step for constant air: v relaxes towards the target at rate k.
                const float decay = born ? std::exp(-k * s) : stepDecay;
                const float reach = born ? -std::expm1(-k * s) / k : stepReach;
                for (std::size_t c = 0; c < 3; ++c) {
                    const float away = p.velocity[c] - target[c];
                    p.position[c] += target[c] * s + away * reach;
                    p.velocity[c] = target[c] + away * decay;
                }
            } else {
                for (std::size_t c = 0; c < 3; ++c) {
                    p.position[c] += p.velocity[c] * s + 0.5F * layer.gravity[c] * s * s;
                    p.velocity[c] += layer.gravity[c] * s;
                }
            }
            p.age += s;
        }
        // Oldest first stays the order: the survivors close up in place.
        std::erase_if(particles, [](const Particle& p) { return !(p.age < p.life); });
    }
}

bool CPyroParticleEmitter::hasLiveParticles() const {
    for (std::size_t i = 0; i < m_layers.size(); ++i) {
        if (!m_layers[i].empty() || (m_allow_new && due(m_prototype.layers[i], m_clock))) {
            return true;
        }
    }
    return false;
}

void CPyroParticleEmitter::setColor(float r, float g, float b, float a) {
    m_color = {r, g, b, a};
}

void CPyroParticleEmitter::setTint(float r, float g, float b, float a) {
    m_tint = {r, g, b, a};
}

void CPyroParticleEmitter::setCameraBasis(const float basis[9]) {
    std::copy_n(basis, 9, m_basis);
}

std::uint32_t CPyroParticleEmitter::getLiveParticleCount() const {
    std::size_t count = 0;
    for (const std::vector<Particle>& particles : m_layers) {
        count += particles.size();
    }
    return static_cast<std::uint32_t>(count);
}

void CPyroParticleEmitter::writeQuad(const Layer& layer, const Particle& p, std::uint8_t* out) const {
    const float t = p.life > 0.0F ? std::min(p.age / p.life, 1.0F) : 1.0F;
    const float half = 0.5F * valueAt(layer.size, t, 1.0F) * p.size_scale;
    const float angle = (p.rotation + p.spin * p.age) * kDegrees;
    const float cosine = std::cos(angle);
    const float sine = std::sin(angle);
    const float* right = m_basis;
    const float* up = m_basis + 3;
    Vec3 across;
    Vec3 upwards;
    for (std::size_t c = 0; c < 3; ++c) {
        across[c] = (cosine * right[c] + sine * up[c]) * half;
        upwards[c] = (cosine * up[c] - sine * right[c]) * half;
    }
    const Vec3 centre{p.position[0], -p.position[1], p.position[2]};

    PyroFileData::Rgba color = colorAt(layer.color, t);
    for (std::size_t c = 0; c < 4; ++c) {
        color[c] *= p.tint[c] * m_color[c];
    }
    if (layer.blend == PyroFileData::Blend::Premultiplied) {
        for (std::size_t c = 0; c < 3; ++c) {
            color[c] *= color[3];
        }
    }
    const std::uint8_t bytes[4] = {toByte(color[0]), toByte(color[1]), toByte(color[2]), toByte(color[3])};
    const std::uint8_t ordered[4] = {m_context->isRGBA() ? bytes[0] : bytes[2], bytes[1],
                                     m_context->isRGBA() ? bytes[2] : bytes[0], bytes[3]};

    // Top left, bottom left, bottom right, top right: counter-clockwise as the camera sees them.
    constexpr float kSides[4][2] = {{-1.0F, 1.0F}, {-1.0F, -1.0F}, {1.0F, -1.0F}, {1.0F, 1.0F}};
    const std::uint32_t flags = m_context->getFormatFlags();
    for (const auto& side : kSides) {
        if ((flags & PyroGraphics::kVertexPosition) != 0) {
            float position[3];
            for (std::size_t c = 0; c < 3; ++c) {
                position[c] = centre[c] + side[0] * across[c] + side[1] * upwards[c];
            }
            std::memcpy(out, position, sizeof position);
            out += sizeof position;
        }
        if ((flags & PyroGraphics::kVertexReserved) != 0) {
            std::memset(out, 0, 4);
            out += 4;
        }
        if ((flags & PyroGraphics::kVertexNormal) != 0) {
            // Facing the camera.
            const float normal[3] = {-m_basis[6], -m_basis[7], -m_basis[8]};
            std::memcpy(out, normal, sizeof normal);
            out += sizeof normal;
        }
        if ((flags & PyroGraphics::kVertexColor) != 0) {
            std::memcpy(out, ordered, sizeof ordered);
            out += sizeof ordered;
        }
        if ((flags & PyroGraphics::kVertexTexCoord) != 0) {
            const float uv[2] = {side[0] > 0.0F ? 1.0F : 0.0F, side[1] > 0.0F ? 1.0F : 0.0F};
            std::memcpy(out, uv, sizeof uv);
            out += sizeof uv;
        }
    }
}

std::uint32_t CPyroParticleEmitter::draw(std::uint32_t maxParticles, std::uint32_t /*flags*/) {
    PyroGraphics::IDevice* const device = m_context->getDevice();
    PyroGraphics::IVertexBuffer2* const buffer = m_context->getVertexBuffer();
    if (device == nullptr || buffer == nullptr) {
        return 0;
    }
    const std::uint32_t stride = m_context->getStride();
    const std::uint32_t quadBytes = 4 * stride;
    std::uint32_t budget = std::min(maxParticles, m_context->getCapacity() - m_context->getUsed());
    std::uint32_t drawn = 0;
    for (std::size_t i = 0; i < m_layers.size() && budget > 0; ++i) {
        const std::vector<Particle>& particles = m_layers[i];
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(particles.size(), budget));
        if (count == 0) {
            continue;
        }
        const Layer& layer = m_prototype.layers[i];
        const auto [source, destination] = blendFactors(layer.blend);
        device->setBlendMode(source, destination);
        PyroGraphics::ITexture* texture = nullptr;
        if (layer.shape >= 0 && static_cast<std::size_t>(layer.shape) < m_textures->size()) {
            texture = (*m_textures)[static_cast<std::size_t>(layer.shape)].get();
        }
        device->setTexture(0, texture);
        const std::uint32_t first = m_context->getUsed();
        std::uint8_t* const staging = m_context->getStaging() + std::size_t{first} * quadBytes;
        for (std::uint32_t n = 0; n < count; ++n) {
            writeQuad(layer, particles[n], staging + std::size_t{n} * quadBytes);
        }
        if (buffer->write(staging, first * quadBytes, count * quadBytes) != 0) {
            break;
        }
        device->drawQuads(*buffer, first, count);
        m_context->addUsed(count);
        drawn += count;
        budget -= count;
    }
    return drawn;
}

const std::string& CPyroParticleEmitter::getName() const {
    return m_prototype.name;
}

float CPyroParticleEmitter::getContainerRadius() const {
    return m_prototype.container_radius;
}

bool CPyroParticleEmitter::isVolumetric() const {
    return m_prototype.volumetric;
}

}  // namespace PyroParticles
