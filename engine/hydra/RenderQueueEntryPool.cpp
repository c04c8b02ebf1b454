#include "engine/hydra/RenderQueueEntryPool.h"

#include <new>
#include <type_traits>

namespace engine::hydra {

static_assert(std::is_trivially_destructible_v<renderer::RenderQueueEntry>,
              "entries left in the pool at its end are not destroyed one by one");

RenderQueueEntryPool::RenderQueueEntryPool() : m_pool(sizeof(renderer::RenderQueueEntry), kFirstBlock) {}

RenderQueueEntryPool::~RenderQueueEntryPool() = default;

renderer::RenderQueueEntry* RenderQueueEntryPool::acquire() {
    void* const memory = m_pool.malloc();
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    ++m_live;
    return new (memory) renderer::RenderQueueEntry();
}

void RenderQueueEntryPool::release(renderer::RenderQueueEntry* entry) {
    if (entry == nullptr) {
        return;
    }
    --m_live;
    m_pool.free(entry);
}

}  // namespace engine::hydra
