/*
 * Turns one pass's entry list into material render calls. submit orders the list by layer and cuts
 * it into stretches of equal layer; submitLayer re-sorts each stretch by its layer's rule, then
 * walks it and hands neighbours of one material to that material together. The stretches are
 * pointers into the caller's vector, so its order changes in place. m_run is scratch space reused
 * for each call to a material.
 */
#include "engine/renderer/RenderList.h"

#include <algorithm>
#include <functional>

#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/Material.h"
#include "engine/resources/iPhoneDeviceInfo.h"

namespace engine::renderer {

namespace {

constexpr std::size_t kReservedRun = 64;
constexpr std::uint8_t kFirstSortedLayer = 160;
constexpr std::uint8_t kFirstOverlayLayer = 240;

// Materials compare by address: a stable grouping within one pass.
bool materialBefore(const RenderQueueEntry* a, const RenderQueueEntry* b) {
    // std::less gives a total order even for pointers to unrelated objects, which the built-in <
    // does not promise.
    return std::less<const Material*>()(a->material, b->material);
}

// Scenes are often built in the order they draw in (one layer, back to front): a sorted run costs
// one pass instead of a sort. Equal entries keep their order, which an unstable sort allows.
template <class Less>
void sortUnlessSorted(RenderQueueEntry** first, RenderQueueEntry** last, Less less) {
    if (!std::is_sorted(first, last, less)) {
        std::sort(first, last, less);
    }
}

}  // namespace

bool solidsSortedByDepth() {
    return !iPhoneDeviceInfo::instance().is("opengl.solids_renderable_without_sorting");
}

float squaredViewDistance(const Matrix4& modelView, const Vector3<float>& point) {
    // Squared lengths order like lengths, so no root is needed: a seen point (0, 3, 4) gives 25.
    const Vector3<float> seen = Matrix4::transformPoint(modelView.data(), point);
    return seen.x * seen.x + seen.y * seen.y + seen.z * seen.z;
}

// The device setting is read once here; a later change does not reach this list.
RenderList::RenderList() : m_sort_solids(solidsSortedByDepth()) {
    m_run.reserve(kReservedRun);
}

void RenderList::submit(RenderBatch& batch, const RenderPassState& pass,
                        std::vector<RenderQueueEntry*>& entries) {
    const auto byLayer = [](const RenderQueueEntry* a, const RenderQueueEntry* b) {
        return a->layer < b->layer;
    };
    sortUnlessSorted(entries.data(), entries.data() + entries.size(), byLayer);
    if (entries.empty()) {
        return;
    }
    SetTransformsCommand transforms;
    transforms.block = pass.transforms;
    (void)batch.push(transforms);
    RenderQueueEntry** const end = entries.data() + entries.size();
    RenderQueueEntry** first = entries.data();
    while (first != end) {
        RenderQueueEntry** last = first + 1;
        // Layers 10, 10, 200 give two calls: entries 0 to 1, then entry 2.
        while (last != end && (*last)->layer == (*first)->layer) {
            ++last;
        }
        submitLayer(batch, pass, first, last);
        first = last;
    }
}

void RenderList::submitLayer(RenderBatch& batch, const RenderPassState& pass, RenderQueueEntry** first,
                             RenderQueueEntry** last) {
    // A copy per layer keeps one layer's sort mode and depth override from leaking into the next.
    RenderPassState state = pass;
    const std::uint8_t layer = (*first)->layer;
    if (layer >= kFirstSortedLayer) {
        const bool byMaterial = pass.tie_break == 1;
        sortUnlessSorted(first, last, [byMaterial](const RenderQueueEntry* a, const RenderQueueEntry* b) {
            if (a->sort_depth != b->sort_depth) {
                return a->sort_depth > b->sort_depth;
            }
            return byMaterial ? materialBefore(a, b) : a->order_key < b->order_key;
        });
        state.sort_mode = RenderPassState::BackToFront;
    } else if (m_sort_solids) {
        sortUnlessSorted(first, last, [](const RenderQueueEntry* a, const RenderQueueEntry* b) {
            if (a->sort_depth != b->sort_depth) {
                return a->sort_depth < b->sort_depth;
            }
            return materialBefore(a, b);
        });
        state.sort_mode = RenderPassState::FrontToBack;
    } else {
        sortUnlessSorted(first, last, materialBefore);
        state.sort_mode = RenderPassState::GroupedByMaterial;
    }
    // Such a layer is also above the sorted threshold, so it has already been ordered back to
    // front.
    if (layer >= kFirstOverlayLayer) {
        state.depth_test_override = 0;
    }

    m_run.clear();
    for (RenderQueueEntry** it = first; it != last; ++it) {
        // Only neighbours are joined: where depth puts materials in the order A, B, A, A is
        // rendered twice, because merging its entries would break the depth order.
        if (!m_run.empty() && m_run.front()->material != (*it)->material) {
            m_run.front()->material->render(batch, state, m_run);
            m_run.clear();
        }
        m_run.push_back(*it);
    }
    // No change of material follows the last run, so it is rendered here.
    if (!m_run.empty()) {
        m_run.front()->material->render(batch, state, m_run);
        m_run.clear();
    }
}

}  // namespace engine::renderer
