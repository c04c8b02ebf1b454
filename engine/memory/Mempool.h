#pragma once
// Memory pools: private heaps of up to sixteen arenas (engine/MempoolArena.h) with a cache of
// recently freed small blocks per thread in front of them. An entity world owns one pool of 512000
// bytes with one arena; destroying the pool gives all of its memory back at once, so every block
// still allocated from it is gone with it.
//
// A null pool means the process-wide default pool, which also holds the pool records. Every block is
// 16-byte aligned and has at least 32 usable bytes. Allocation failure gives null (errno ENOMEM).
// Pools are safe for use from several threads; a block may be freed by any thread, through the pool
// it came from.

#include <cstddef>
#include <cstdint>

struct mempool;

// A pool whose first arena holds `capacity` bytes; `threads` (1 to 16, else 16) limits how many
// arenas the pool may spread its threads over. Null when the pool cannot be made.
[[nodiscard]] mempool* mempool_create(std::size_t capacity, int threads);
void mempool_destroy(mempool* pool);

[[nodiscard]] void* mempool_malloc(mempool* pool, std::size_t size);
[[nodiscard]] void* mempool_calloc(mempool* pool, std::size_t count, std::size_t size);
[[nodiscard]] void* mempool_realloc(mempool* pool, void* block, std::size_t size);
[[nodiscard]] void* mempool_memalign(mempool* pool, std::size_t alignment, std::size_t size);
void mempool_free(mempool* pool, void* block);

// A block's capacity, in any pool (0 for null). Callers use only the bytes they asked for;
// address-sanitizer builds poison the rest.
[[nodiscard]] std::size_t mempool_usable_size(const void* block);

// An opaque value for the pool's owner.
[[nodiscard]] void* mempool_user_value(const mempool* pool);
void mempool_set_user_value(mempool* pool, void* value);

[[nodiscard]] int mempool_arena_count(const mempool* pool);
// Bytes mapped by the pool's arenas.
[[nodiscard]] std::size_t mempool_footprint(const mempool* pool);

// The calling thread's cache of a pool; all zero when the thread has none (yet).
struct mempool_cache_stats {
    bool present = false;
    std::uint32_t attempts = 0;
    std::uint32_t frees = 0;
    std::uint32_t hits = 0;
    std::size_t bytesHeld = 0;
};
[[nodiscard]] mempool_cache_stats mempool_thread_cache_stats(const mempool* pool);
