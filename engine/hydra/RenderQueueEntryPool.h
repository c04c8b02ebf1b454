#pragma once
// The render-queue entries that render sub-systems hold for their components while these stay
// renderable: fixed-size blocks from a pool that starts with 32 of them and grows without bound, so
// that filing and unfiling components does not reach the general allocator once warm.

#include <cstddef>

#include <boost/pool/pool.hpp>

#include "engine/renderer/RenderQueueEntry.h"

namespace engine::hydra {

class RenderQueueEntryPool {
public:
    static constexpr std::size_t kFirstBlock = 32;

    RenderQueueEntryPool();
    RenderQueueEntryPool(const RenderQueueEntryPool&) = delete;
    RenderQueueEntryPool& operator=(const RenderQueueEntryPool&) = delete;
    ~RenderQueueEntryPool();

    // A fresh entry: no binding, material, mesh or object, the identity matrix, sort depth FLT_MAX,
    // colour (1, 1, 1, 1), every key 0.
    [[nodiscard]] renderer::RenderQueueEntry* acquire();
    // Null is ignored.
    void release(renderer::RenderQueueEntry* entry);

    [[nodiscard]] std::size_t getLiveCount() const { return m_live; }

private:
    boost::pool<> m_pool;
    std::size_t m_live = 0;
};

}  // namespace engine::hydra
