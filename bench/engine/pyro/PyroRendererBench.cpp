// A frame of 10,000 live particles through the engine's particle path: the emitter's update (births at
// 10,000 a second, each living a second, with drag, gravity, size and colour keys) and the renderer's
// drawing pass (sorting, the kit's quads into the library's vertex memory, the batch with its texture
// and mesh proxy, and the upload of the whole vertex memory into the renderer's vertex buffer), against
// a baseline in the same run that moves 10,000 plain particles by Euler steps, writes as many quads of
// the same layout and copies them into a buffer once. The library here takes 16,384 particles a pass
// so that one pass draws them all. "engine_ratio" is the engine's frame time over the baseline's;
// "ns_per_particle" its frame time over its live particles; "allocations_per_frame" the operator-new
// calls of a frame once the effect is full.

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
#include "engine/core/URI.h"
#include "engine/math/Matrix4.h"
#include "engine/pyro/PyroBatch.h"
#include "engine/pyro/PyroEmitter.h"
#include "engine/pyro/PyroFileIO.h"
#include "engine/pyro/PyroFileResource.h"
#include "engine/pyro/PyroLibraryResourceImpl.h"
#include "engine/pyro/PyroRendererImpl.h"
#include "engine/pyro/PyroResourceLoader.h"
#include "engine/resources/Resources.h"
#include "engine/serialization/Serialization.h"
#include "engine/serialization/protobuf/pyro.pb.h"
#include "os/particles/IPyroFile.h"
#include "os/particles/IPyroParticleEmitter.h"
#include "os/particles/IPyroParticleLibrary.h"
#include "tests/support/RecordingTextureLoader.h"

namespace {

namespace pb = engine::serialization::protobuf::pyro;

constexpr std::uint32_t kParticles = 10000;
constexpr std::uint32_t kPerPass = 16384;
constexpr float kStep = 1.0F / 60.0F;

std::string effect() {
    pb::PyroFile file;
    pb::Shape* shape = file.add_shapes();
    shape->set_name("dot");
    shape->mutable_texture()->mutable_disc()->set_size(8);
    pb::Emitter* emitter = file.add_emitters();
    emitter->set_name("fire");
    emitter->set_seed(1);
    pb::Layer* layer = emitter->add_layers();
    layer->set_shape("dot");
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
    for (const float t : {0.0F, 1.0F}) {
        pb::ColorKey* key = layer->add_color();
        key->set_t(t);
        key->mutable_color()->set_r(1.0F);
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

void BM_PyroRenderedFrame(benchmark::State& state) {
    engine::Resources& resources = engine::Resources::instance();
    kr::test::RecordingTextureLoader::install(resources);
    const auto library = engine::pyro::PyroLibraryResourceImpl::create(
        resources, &engine::pyro::PyroResourceLoader::instance(), engine::URI("bench", "library"), kPerPass);
    if (!library) {
        state.SkipWithError("no particle library");
        return;
    }
    const std::string bytes = effect();
    engine::pyro::PyroFileIO io(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    auto file = std::make_shared<engine::pyro::PyroFileResource>(
        nullptr, engine::URI("bench", "fire.pyro"), library->getKitLibrary().loadFile(io), library.get());
    file->getKitFile().createTextures();
    const std::shared_ptr<engine::pyro::PyroEmitter> emitter = file->createEmitter("fire");
    const std::shared_ptr<engine::pyro::PyroRenderer> renderer = library->createRenderer();
    if (!emitter || !renderer) {
        state.SkipWithError("no emitter or renderer");
        return;
    }
    engine::pyro::PyroDrawItem item{emitter.get(), 0, 0.0F, nullptr};
    const engine::Matrix4 view;
    const float basis[9] = {1, 0, 0, 0, 1, 0, 0, 0, -1};
    std::size_t batches = 0;
    const auto frame = [&] {
        emitter->update(kStep, {0.5F, 0.0F, 0.0F});
        emitter->getKitEmitter()->setCameraBasis(basis);
        renderer->drawEmitters(&item, 1, view);
        batches = renderer->getBatches().second;
        benchmark::DoNotOptimize(batches);
    };
    for (int i = 0; i < 70; ++i) {
        frame();
    }
    if (batches != 1) {
        state.SkipWithError("the pass made no batch");
        return;
    }

    std::vector<PlainParticle> plain(kParticles);
    for (std::uint32_t i = 0; i < kParticles; ++i) {
        plain[i] = {{0.0F, 0.0F, 0.0F}, {0.001F * static_cast<float>(i % 100), -2.0F, 0.0F}};
    }
    std::vector<std::uint8_t> vertices(std::size_t{kPerPass} * 4 * 24);
    std::vector<std::uint8_t> uploaded(vertices.size());
    const auto baseline = [&] {
        std::uint8_t* out = vertices.data();
        for (PlainParticle& p : plain) {
            for (std::size_t c = 0; c < 3; ++c) {
                p.velocity[c] += (c == 1 ? 4.0F : 0.0F) * kStep;
                p.position[c] += p.velocity[c] * kStep;
            }
            for (int v = 0; v < 4; ++v) {
                const float corner[3] = {p.position[0] + (v < 2 ? -0.5F : 0.5F),
                                         -p.position[1] + ((v == 0 || v == 3) ? 0.5F : -0.5F), p.position[2]};
                const std::uint8_t color[4] = {255, 255, 255, 255};
                const float uv[2] = {v < 2 ? 0.0F : 1.0F, (v == 0 || v == 3) ? 1.0F : 0.0F};
                std::memcpy(out, corner, 12);
                std::memcpy(out + 12, color, 4);
                std::memcpy(out + 16, uv, 8);
                out += 24;
            }
        }
        std::memcpy(uploaded.data(), vertices.data(), vertices.size());
        benchmark::DoNotOptimize(uploaded.data());
    };

    std::uint64_t allocations = 0;
    std::uint64_t frames = 0;
    std::uint64_t live = 0;
    const kr::bench::AlternatingTimes times = kr::bench::alternate(
        state,
        [&] {
            const std::uint64_t before = kr::bench::allocationCount();
            frame();
            allocations += kr::bench::allocationCount() - before;
            live += emitter->getKitEmitter()->getLiveParticleCount();
            ++frames;
        },
        baseline);
    state.counters["engine_ratio"] = times.first / times.second;
    state.counters["ns_per_particle"] = times.first * 1e9 / static_cast<double>(live);
    state.counters["live_particles"] = static_cast<double>(live) / static_cast<double>(frames);
    state.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["engine_ms"] = times.first * 1e3 / static_cast<double>(frames);
    state.counters["baseline_ms"] = times.second * 1e3 / static_cast<double>(frames);
}
BENCHMARK(BM_PyroRenderedFrame)->Unit(benchmark::kMillisecond);

}  // namespace
