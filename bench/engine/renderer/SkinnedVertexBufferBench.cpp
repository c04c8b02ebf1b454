// Skinning a mesh of 2,000 vertices on the CPU once a frame, as the fixed-function renderer does for
// a skinned mesh whose pose moved: SkinnedVertexBuffer::blend over the default skeleton layout
// (position, texture coordinates, two u16 weights and two u16 bone indices) with a palette of 32
// bones. Against the baseline of the same blend written by hand for exactly that layout, in the same
// run, in turns: "us_per_frame" is the blend's time for one mesh, "ratio" its time over the
// baseline's.

#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/Alternating.h"
#include "engine/math/Vector4.h"
#include "engine/renderer/SkinnedVertexBuffer.h"
#include "engine/resources/VertexDescription.h"

namespace {

using engine::VertexDescription;
using engine::renderer::SkinnedVertexBuffer;

constexpr std::uint32_t kVertices = 2000;
constexpr std::size_t kBones = 32;
constexpr std::uint32_t kStride = 28;

VertexDescription skeletonLayout() {
    VertexDescription layout;
    layout.setStride(kStride);
    layout.setElement(VertexDescription::Slot_Vertex,
                      VertexDescription::Element::make(VertexDescription::DataType_F32, 3, 0));
    layout.setElement(VertexDescription::Slot_TexCoord,
                      VertexDescription::Element::make(VertexDescription::DataType_F32, 2, 12));
    layout.setElement(VertexDescription::Slot_BoneWeights,
                      VertexDescription::Element::make(VertexDescription::DataType_U16, 2, 20));
    layout.setElement(VertexDescription::Slot_BoneIndices,
                      VertexDescription::Element::make(VertexDescription::DataType_U16, 2, 24));
    return layout;
}

std::vector<std::uint8_t> meshVertices() {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kVertices) * kStride);
    for (std::uint32_t v = 0; v < kVertices; ++v) {
        std::uint8_t* at = bytes.data() + static_cast<std::size_t>(v) * kStride;
        const std::uint32_t row = v / 40;
        const float position[5] = {static_cast<float>(v % 40) * 0.1F, static_cast<float>(row) * 0.1F, 0.5F,
                                   0.25F, 0.75F};
        std::memcpy(at, position, sizeof position);
        const auto w0 = static_cast<std::uint16_t>((v * 977U) % 65536U);
        const std::uint16_t weights[2] = {w0, static_cast<std::uint16_t>(65535U - w0)};
        const std::uint16_t bones[2] = {static_cast<std::uint16_t>(v % kBones),
                                        static_cast<std::uint16_t>((v / 7) % kBones)};
        std::memcpy(at + 20, weights, sizeof weights);
        std::memcpy(at + 24, bones, sizeof bones);
    }
    return bytes;
}

std::vector<Vector4<float>> palette() {
    std::vector<Vector4<float>> rows;
    for (std::size_t b = 0; b < kBones; ++b) {
        const float t = static_cast<float>(b) * 0.01F;
        rows.emplace_back(1.0F - t, t, 0.0F, 0.5F * t);
        rows.emplace_back(-t, 1.0F - t, 0.0F, -t);
        rows.emplace_back(0.0F, 0.0F, 1.0F, 0.0F);
    }
    return rows;
}

// The blend for the one layout, every offset and type known: position at 0, texture coordinates at
// 12, weights at 20 and indices at 24 in; position at 0 and texture coordinates at 12 out.
void blendByHand(const std::uint8_t* in, const Vector4<float>* rows, std::uint8_t* out) {
    for (std::uint32_t v = 0; v < kVertices; ++v) {
        const std::uint8_t* from = in + static_cast<std::size_t>(v) * kStride;
        std::uint8_t* to = out + static_cast<std::size_t>(v) * 20;
        float p[3];
        std::uint16_t w[2];
        std::uint16_t i[2];
        std::memcpy(p, from, sizeof p);
        std::memcpy(w, from + 20, sizeof w);
        std::memcpy(i, from + 24, sizeof i);
        float blended[3] = {0.0F, 0.0F, 0.0F};
        for (int k = 0; k < 2; ++k) {
            const float weight = static_cast<float>(w[k]) / 65535.0F;
            const Vector4<float>* bone = rows + static_cast<std::size_t>(i[k]) * 3;
            for (int r = 0; r < 3; ++r) {
                blended[r] +=
                    (((bone[r].x * p[0] + bone[r].y * p[1]) + bone[r].z * p[2]) + bone[r].w) * weight;
            }
        }
        std::memcpy(to, blended, sizeof blended);
        std::memcpy(to + 12, from + 12, 8);
    }
}

void BM_CpuSkinningFrame(benchmark::State& state) {
    const VertexDescription layout = skeletonLayout();
    const std::vector<std::uint8_t> vertices = meshVertices();
    const std::vector<Vector4<float>> rows = palette();
    std::vector<std::uint8_t> blended(static_cast<std::size_t>(kVertices) *
                                      SkinnedVertexBuffer::blendedLayout(layout).getStride());
    std::vector<std::uint8_t> byHand(static_cast<std::size_t>(kVertices) * 20);
    const kr::bench::AlternatingTimes times = kr::bench::alternate(
        state,
        [&] {
            SkinnedVertexBuffer::blend(vertices.data(), layout, kVertices, rows, blended.data());
            benchmark::DoNotOptimize(blended.data());
            benchmark::ClobberMemory();
        },
        [&] {
            blendByHand(vertices.data(), rows.data(), byHand.data());
            benchmark::DoNotOptimize(byHand.data());
            benchmark::ClobberMemory();
        });
    const auto frames = static_cast<double>(state.iterations());
    state.counters["us_per_frame"] = times.first / frames * 1e6;
    state.counters["baseline_us_per_frame"] = times.second / frames * 1e6;
    state.counters["ratio"] = times.second > 0 ? times.first / times.second : 0.0;
}

BENCHMARK(BM_CpuSkinningFrame);

}  // namespace
