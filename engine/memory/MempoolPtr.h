#pragma once
// An owned memory pool: its owner's going destroys it, and with it every block still allocated
// from it.

#include <memory>

#include "engine/memory/Mempool.h"

namespace engine {

struct MempoolDestroyer {
    void operator()(mempool* pool) const noexcept { mempool_destroy(pool); }
};

using MempoolPtr = std::unique_ptr<mempool, MempoolDestroyer>;

}  // namespace engine
