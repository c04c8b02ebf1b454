// A frame of 10,000 live particles in the particle kit: the emitter's update (births at 10,000 a
// second, each living a second; drag, gravity and air; size and colour keys) and its draw of every
// particle as a quad into the vertex buffer of a device that keeps the bytes, against a baseline in
// the same run that moves 10,000 plain particles by Euler steps and writes the same number of quads
// of the same layout. "kit_ratio" is the kit's frame time over the baseline's; "ns_per_particle" the
// kit's frame time over its live particles; "allocations_per_frame" the operator-new calls of a kit
// frame once the particles have filled the effect (goal: none).

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/AllocationCounter.h"
#include "bench/support/Alternating.h"
#include "engine/serialization/Serialization.h"
#include "engine/serialization/protobuf/pyro.pb.h"
#include "os/particles/CPyroParticleLibrary.h"
#include "os/particles/IPyroFile.h"
#include "os/particles/IPyroFileIO.h"
#include "os/particles/IPyroParticleEmitter.h"
#include "os/particles/graphics/CBitmap.h"
#include "os/particles/graphics/IDevice.h"
#include "os/particles/graphics/ITexture.h"
#include "os/particles/graphics/IVertexBuffer2.h"
#include "os/particles/graphics/VertexFormat.h"

namespace {

namespace graphics = PyroParticles::PyroGraphics;
namespace pb = engine::serialization::protobuf::pyro;

// Births per second, with a life of one second, so the live count settles near this number. The
// baseline moves exactly as many particles, which keeps the two sides comparable; change it here
// and both follow.
constexpr std::uint32_t kParticles = 10000;
// Passed both to the library's init and to each draw. It stays above the layer's cap of 10,100
// particles.
constexpr std::uint32_t kPerPass = 16384;
constexpr float kStep = 1.0F / 60.0F;

// Stands in for video memory with a plain byte array sized once at construction. Each write is a
// real copy, so the kit's frame pays for moving its vertex bytes just as the baseline pays for its
// own. Offset plus size has to stay within the constructed size.
class Buffer final : public graphics::IVertexBuffer2 {
public:
    explicit Buffer(std::size_t size) : m_memory(size) {}
    int write(const void* source, std::uint32_t offset, std::uint32_t size) override {
        std::memcpy(m_memory.data() + offset, source, size);
        return 0;
    }

private:
    std::vector<std::uint8_t> m_memory;
};

// Drawing costs almost nothing here: state calls succeed without effect and drawQuads only adds to
// a tally, so the measured time is the kit's own work plus the vertex copies. Only vertex buffers
// can be created.
class Device final : public graphics::IDevice {
public:
    int setBlendMode(int /*source*/, int /*destination*/) override { return 0; }
    int createVertexBuffer(std::unique_ptr<graphics::IVertexBuffer2>& out, std::uint32_t vertexCount,
                           std::uint32_t /*usage*/, std::uint32_t formatFlags) override {
        // The count is widened to size_t before the multiplication, so the byte size is not
        // computed in 32 bits where size_t is wider.
        out = std::make_unique<Buffer>(std::size_t{vertexCount} * graphics::vertexStride(formatFlags));
        return 0;
    }
    int createTexture(std::unique_ptr<graphics::ITexture>& /*out*/,
                      const graphics::CBitmap& /*bitmap*/) override {
        // Reports failure and leaves the out pointer untouched. The effect built below names no
        // texture.
        return -1;
    }
    int createBitmap(std::unique_ptr<graphics::CBitmap>& /*out*/, const void* /*data*/,
                     std::uint32_t /*length*/, std::uint32_t /*height*/, std::uint32_t /*flags*/) override {
        return -1;
    }
    int setTexture(int /*stage*/, graphics::ITexture* /*texture*/) override { return 0; }
    int drawQuads(graphics::IVertexBuffer2& /*buffer*/, std::uint32_t /*first*/,
                  std::uint32_t count) override {
        m_quads += count;
        return 0;
    }
    int isRGBA() override { return 1; }

    std::uint64_t m_quads = 0;
};

// Serves the serialized effect from memory, so loading needs no file on disk. It owns its bytes,
// and read, seek and tell share one position.
class Bytes final : public PyroParticles::IPyroFileIO {
public:
    explicit Bytes(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::size_t read(void* buffer, std::size_t size) override {
        // A read near the end is cut short: with 100 bytes held and the position at 90, a request
        // for 64 copies 10 and returns 10, and the next one returns 0.
        const std::size_t count = std::min(size, m_bytes.size() - static_cast<std::size_t>(m_position));
        std::memcpy(buffer, m_bytes.data() + m_position, count);
        m_position += static_cast<std::int64_t>(count);
        return count;
    }
    std::size_t write(const void* /*buffer*/, std::size_t /*size*/) override { return 0; }
    int seek(std::int64_t offset, int origin) override {
        // Origin_End counts from the size, so seeking there with offset 0 makes tell() give the
        // length; other origins count from the start.
        m_position = (origin == Origin_End ? static_cast<std::int64_t>(m_bytes.size()) : 0) + offset;
        return 0;
    }
    std::int64_t tell() override { return m_position; }

private:
    std::string m_bytes;
    std::int64_t m_position = 0;
};

std::string effect() {
    pb::PyroFile file;
    pb::Emitter* emitter = file.add_emitters();
    emitter->set_name("fire");
    emitter->set_seed(1);
    pb::Layer* layer = emitter->add_layers();
    // The cap sits 100 above the expected steady count of 10,000 (rate times life).
    layer->set_max_particles(kParticles + 100);
    layer->mutable_emission()->set_rate(static_cast<float>(kParticles));
    layer->mutable_life()->set_min(1.0F);
    layer->mutable_birth()->set_region(pb::REGION_SPHERE);
    layer->mutable_birth()->mutable_radius()->set_max(0.5F);
    pb::Motion* motion = layer->mutable_motion();
    motion->set_spread(30.0F);
    motion->mutable_speed()->set_min(1.0F);
    motion->mutable_speed()->set_max(3.0F);
    motion->mutable_gravity()->set_x(0.0F);
    motion->mutable_gravity()->set_y(4.0F);
    motion->mutable_gravity()->set_z(0.0F);
    motion->set_drag(0.5F);
    for (const auto& [t, value] : {std::pair{0.0F, 0.2F}, std::pair{0.5F, 1.0F}, std::pair{1.0F, 0.1F}}) {
        pb::FloatKey* key = layer->add_size();
        key->set_t(t);
        key->set_value(value);
    }
    layer->mutable_spin()->set_min(-90.0F);
    layer->mutable_spin()->set_max(90.0F);
    for (const float t : {0.0F, 1.0F}) {
        pb::ColorKey* key = layer->add_color();
        key->set_t(t);
        key->mutable_color()->set_r(1.0F);
        // Green climbs from 0.5 to 1 while alpha falls from 1 to 0, so the colour goes from opaque
        // (1, 0.5, 0.2) to fully transparent (1, 1, 0.2).
        key->mutable_color()->set_g(0.5F + 0.5F * t);
        key->mutable_color()->set_b(0.2F);
        key->mutable_color()->set_a(1.0F - t);
    }
    std::string bytes;
    (void)engine::serialization::serializeToString(file, bytes);
    return bytes;
}

struct PlainParticle {
    std::array<float, 3> position;
    std::array<float, 3> velocity;
};

void BM_PyroEmitterFrame(benchmark::State& state) {
    // Declared before the library, which is handed its address: locals are destroyed in reverse,
    // so the emitter, file and library go before the device.
    Device device;
    PyroParticles::CPyroParticleLibrary library(PyroParticles::CPyroParticleLibrary::kVersion, 3);
    library.init(&device, kPerPass);
    Bytes io(effect());
    std::unique_ptr<PyroParticles::IPyroFile> file = library.loadFile(io);
    // The name must match the one set in effect().
    std::unique_ptr<PyroParticles::IPyroParticleEmitter> emitter = file->createEmitter("fire");
    float clock = 0.0F;
    const auto frame = [&] {
        // The clock is captured by reference and runs on from the warm-up into the measured
        // frames, so the effect never restarts. It moves first, so emission and update see the
        // same time.
        clock += kStep;
        emitter->setAir(0.5F, 0.0F, 0.0F);
        emitter->moveAndEmit(clock, kStep, 0.0F, 0.0F, 0.0F, true);
        emitter->advance(clock, kStep);
        library.beginFrame();
        benchmark::DoNotOptimize(emitter->draw(kPerPass, 0));
    };
    // A second and a bit: the effect is full.
    for (int i = 0; i < 70; ++i) {
        // 70 steps of 1/60 s make about 1.17 s, longer than one life, so by then deaths offset
        // births. Storage that grows while the effect fills does so before allocations are
        // counted.
        frame();
    }

    std::vector<PlainParticle> plain(kParticles);
    for (std::uint32_t i = 0; i < kParticles; ++i) {
        // Sideways speeds repeat every 100 particles, from 0 to 0.099. Particles are never reborn,
        // so they drift on for the whole run, but the work per particle stays the same.
        plain[i] = {{0.0F, 0.0F, 0.0F}, {0.001F * static_cast<float>(i % 100), -2.0F, 0.0F}};
    }
    // Four vertices of 24 bytes per particle, 960,000 bytes in all, allocated once outside the
    // timed code.
    std::vector<std::uint8_t> vertices(std::size_t{kParticles} * 4 * 24);
    const auto baseline = [&] {
        std::uint8_t* out = vertices.data();
        for (PlainParticle& p : plain) {
            for (std::size_t c = 0; c < 3; ++c) {
                // Velocity is updated before position, so the move uses the new speed: the first
                // step takes y speed from -2 to about -1.933 and y to about -0.032. The 4.0
                // matches the effect's gravity.
                p.velocity[c] += (c == 1 ? 4.0F : 0.0F) * kStep;
                p.position[c] += p.velocity[c] * kStep;
            }
            for (int v = 0; v < 4; ++v) {
                // Corners go round the quad: v = 0 to 3 gives x offsets -0.5, -0.5, 0.5, 0.5 and y
                // offsets 0.5, -0.5, -0.5, 0.5, with texture coordinates following the same
                // pattern.
                const float corner[3] = {p.position[0] + (v < 2 ? -0.5F : 0.5F),
                                         -p.position[1] + ((v == 0 || v == 3) ? 0.5F : -0.5F), p.position[2]};
                const std::uint8_t color[4] = {255, 255, 255, 255};
                const float uv[2] = {v < 2 ? 0.0F : 1.0F, (v == 0 || v == 3) ? 1.0F : 0.0F};
                // Position takes bytes 0 to 11, colour 12 to 15 and texture coordinates 16 to 23;
                // these offsets, the stride and the size of the vertex array must change together.
                std::memcpy(out, corner, 12);
                std::memcpy(out + 12, color, 4);
                std::memcpy(out + 16, uv, 8);
                out += 24;
            }
        }
        // Makes the array count as used, so the compiler cannot drop the vertex writes.
        benchmark::DoNotOptimize(vertices.data());
    };

    std::uint64_t allocations = 0;
    std::uint64_t frames = 0;
    std::uint64_t live = 0;
    const kr::bench::AlternatingTimes times = kr::bench::alternate(
        state,
        [&] {
            // Read right around the kit's frame, so the baseline's turns never enter the count.
            const std::uint64_t before = kr::bench::allocationCount();
            frame();
            allocations += kr::bench::allocationCount() - before;
            // Summed over frames, so the division below gives nanoseconds per particle per frame,
            // not per particle over the whole run.
            live += emitter->getLiveParticleCount();
            ++frames;
        },
        baseline);
    state.counters["kit_ratio"] = times.first / times.second;
    // times.first is the kit's total in seconds: 0.06 s over 60 frames of 10,000 live particles is
    // 600,000 particle updates, or 100 ns each.
    state.counters["ns_per_particle"] = times.first * 1e9 / static_cast<double>(live);
    state.counters["live_particles"] = static_cast<double>(live) / static_cast<double>(frames);
    state.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["kit_ms"] = times.first * 1e3 / static_cast<double>(frames);
    // Divides by the kit's frame count, which relies on both sides having run equally often.
    state.counters["baseline_ms"] = times.second * 1e3 / static_cast<double>(frames);
}
BENCHMARK(BM_PyroEmitterFrame)->Unit(benchmark::kMillisecond);

}  // namespace
