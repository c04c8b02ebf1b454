/*
 * Checks the order in which a render list draws its entries and how it groups them into calls to
 * materials. Each case builds entries over recording materials, submits them once and compares the
 * log of runs with the expected one. The materials write nothing to the batch, so what it holds
 * afterwards comes from the list itself. A last test covers the squared view distance.
 */
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderList.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/Material.h"
#include "engine/resources/NullMaterialBinding.h"
#include "tests/support/RenderStream.h"
#include "tests/support/ScopedDeviceSetting.h"

namespace {

using engine::Matrix4;
using engine::renderer::RenderBatch;
using engine::renderer::RenderPassState;
using Entry = engine::renderer::RenderQueueEntry;

// A material that records each run it is handed: its entries' order keys and the state it saw.
class RunMaterial final : public engine::Material {
public:
    // Equality covers all four fields, and materials compare by address, so two materials of the
    // same queue stay distinct.
    struct Run {
        const RunMaterial* material;
        std::vector<std::int32_t> keys;
        std::uint32_t sort_mode;
        std::optional<std::uint32_t> depth_test_override;
        bool operator==(const Run&) const = default;
    };

    RunMaterial(std::int32_t queue, std::vector<Run>* log) : Material(nullptr), m_log(log) {
        properties.render_queue = queue;
    }
    [[nodiscard]] std::shared_ptr<engine::MaterialBinding> createBinding() override {
        return std::make_shared<engine::NullMaterialBinding>();
    }
    void apply(RenderBatch& /*batch*/, const RenderPassState& /*pass*/,
               const engine::MaterialBinding& /*binding*/) override {}
    [[nodiscard]] std::shared_ptr<engine::Material> clone() override { return nullptr; }
    void render(RenderBatch& /*batch*/, const RenderPassState& pass,
                const std::vector<Entry*>& entries) override {
        // The keys are copied out in the order received, so the log does not depend on the entries
        // afterwards. The sort mode and depth override come from the pass as handed to the
        // material, which shows what the list set for that layer.
        Run run{this, {}, pass.sort_mode, pass.depth_test_override};
        for (const Entry* entry : entries) {
            run.keys.push_back(entry->order_key);
        }
        m_log->push_back(run);
    }

private:
    // Not owned: the log must outlive each render() call.
    std::vector<Run>* m_log;
};

// Layers draw lowest first after one op 0; each layer sorts by its rule and hands each material its
// consecutive entries in one call.
TEST(RenderList, SortsLayersByTheirRulesAndHandsEachMaterialItsRun) {
    using Run = RunMaterial::Run;
    struct Spec {
        int material;  // index into the materials
        float depth;
        std::int32_t key;
    };
    struct Case {
        const char* name;
        bool solids_unsorted;
        std::uint32_t tie_break;
        std::vector<Spec> entries;
        std::vector<std::tuple<int, std::vector<std::int32_t>, std::uint32_t, std::optional<std::uint32_t>>>
            runs;
    };
    // Materials 0 and 1 are transparent (200), 2 opaque (80), 3 background (40), 4 overlay (240);
    // materials of one layer are made in address order.
    const std::vector<Case> cases = {
        {"back to front", false, 1, {{0, 3, 1}, {0, 7, 2}, {0, 5, 3}}, {{0, {2, 3, 1}, 2, std::nullopt}}},
        {"depth ties by material",
         false,
         1,
         {{1, 5, 1}, {0, 5, 2}, {1, 9, 3}},
         {{1, {3}, 2, std::nullopt}, {0, {2}, 2, std::nullopt}, {1, {1}, 2, std::nullopt}}},
        {"depth ties by order key",
         false,
         0,
         {{1, 5, 4}, {0, 5, 2}, {0, 5, 3}},
         {{0, {2, 3}, 2, std::nullopt}, {1, {4}, 2, std::nullopt}}},
        {"layers lowest first",
         false,
         1,
         {{2, 1, 1}, {4, 1, 2}, {3, 1, 3}},
         {{3, {3}, 1, std::nullopt}, {2, {1}, 1, std::nullopt}, {4, {2}, 2, 0U}}},
        {"solids front to back",
         false,
         1,
         {{2, 9, 1}, {2, 2, 2}, {2, 4, 3}},
         {{2, {2, 3, 1}, 1, std::nullopt}}},
        {"solids grouped without sorting",
         true,
         1,
         {{2, 9, 1}, {3, 2, 2}, {2, 4, 3}},
         {{3, {2}, 0, std::nullopt}, {2, {1, 3}, 0, std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Run> log;
        std::vector<std::unique_ptr<RunMaterial>> materials;
        for (const std::int32_t queue : {200, 200, 80, 40, 240}) {
            materials.push_back(std::make_unique<RunMaterial>(queue, &log));
        }
        // Separate allocations have no promised address order, while ties are broken by address.
        // Both materials have queue 200, so swapping them changes nothing else.
        if (materials[1].get() < materials[0].get()) {
            std::swap(materials[0], materials[1]);
        }
        // Sized up front, because the pointers taken below would dangle if the vector grew.
        std::vector<Entry> storage(c.entries.size());
        std::vector<Entry*> entries;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            storage[i].material = materials[static_cast<std::size_t>(c.entries[i].material)].get();
            // The layer is the queue narrowed to 8 bits; the largest one here, 240, still fits.
            storage[i].layer = static_cast<std::uint8_t>(storage[i].material->properties.render_queue);
            storage[i].sort_depth = c.entries[i].depth;
            storage[i].order_key = c.entries[i].key;
            entries.push_back(&storage[i]);
        }
        const kr::test::ScopedDeviceSetting setting("opengl.solids_renderable_without_sorting",
                                                    c.solids_unsorted);
        engine::renderer::RenderList list;
        RenderPassState pass;
        pass.tie_break = c.tie_break;
        RenderBatch batch;
        list.submit(batch, pass, entries);
        // Op 0 appears once per submit, even when the entries span several layers.
        EXPECT_EQ(kr::test::opcodesOf(kr::test::commandsOf(batch)), (std::vector<std::uint16_t>{0}));
        std::vector<Run> expected;
        for (const auto& [material, keys, mode, override] : c.runs) {
            expected.push_back({materials[static_cast<std::size_t>(material)].get(), keys, mode, override});
        }
        EXPECT_EQ(log, expected);
    }
    // Nothing to draw records nothing, not even op 0.
    engine::renderer::RenderList list;
    std::vector<Entry*> none;
    RenderBatch batch;
    list.submit(batch, RenderPassState(), none);
    EXPECT_TRUE(batch.empty());
}

TEST(RenderList, SquaredViewDistanceIsTheSquaredLengthOfThePointSeen) {
    Matrix4 modelView;
    modelView(0, 3) = 1;
    modelView(1, 3) = 2;
    modelView(2, 3) = 3;
    // The point is moved to (1 + 1, 2, 3) = (2, 2, 3), whose squared length is 17; no square root
    // is taken.
    EXPECT_FLOAT_EQ(engine::renderer::squaredViewDistance(modelView, {1, 0, 0}), 4 + 4 + 9);
}

}  // namespace
