#pragma once
// Arenas: independent heaps carved from anonymous memory mappings. A boundary-tag allocator with
// exact-fit small bins, bitwise tries for larger free chunks, a designated victim that keeps
// consecutive small blocks together, a top chunk that grows by whole granules and mappings of their
// own for very large requests. The memory pools (engine/Mempool.h) own one or more arenas each.
//
// Chunk layout (64-bit words, every block 16-byte aligned as malloc's are):
//   word 0  previous size: the previous chunk's size when it is free, else its footer; for a
//           directly mapped chunk, the chunk's offset from the start of its mapping with bit 0 set
//   word 1  head: chunk size | bit 0 previous chunk in use | bit 1 this chunk in use
//   block   starts at word 2; the first word after an in-use chunk is its footer, the arena's
//           address XOR a per-process magic, through which a block leads back to its arena
// A request of n bytes takes a chunk of (n + 31) rounded down to 16, at least 32 bytes: the
// usable size of a block is its chunk size less 16.
//
// Corruption, a foreign pointer or a block freed twice stops the process at once (abort).

#include <cstddef>

struct mempool;
struct mempool_arena;

// A new arena, or null. Capacity 0 maps one granule (256 KiB); otherwise the capacity plus room for
// the arena record is rounded up to whole granules. `locked` makes every operation take the
// arena's recursive mutex.
[[nodiscard]] mempool_arena* arena_create(std::size_t capacity, bool locked);
// Unmaps all of the arena's memory, its large blocks' mappings included; returns the bytes unmapped.
std::size_t arena_destroy(mempool_arena* arena);

// Null with errno ENOMEM when no memory can be had; the arena is then unchanged.
[[nodiscard]] void* arena_malloc(mempool_arena* arena, std::size_t bytes);
[[nodiscard]] void* arena_calloc(mempool_arena* arena, std::size_t count, std::size_t size);
// Resizes in the block's own arena (`arena` serves a null block only).
[[nodiscard]] void* arena_realloc(mempool_arena* arena, void* block, std::size_t bytes);
[[nodiscard]] void* arena_memalign(mempool_arena* arena, std::size_t alignment, std::size_t bytes);
// Frees into the block's own arena; null is ignored.
void arena_free(void* block);
// Gives free memory at the end of the top segment back to the system, keeping `pad` bytes.
// True when anything was released.
bool arena_trim(mempool_arena* arena, std::size_t pad);

// A block's capacity: its chunk size less 16 while it is in use, else 0. Callers use only the bytes
// they asked for; address-sanitizer builds poison the rest.
[[nodiscard]] std::size_t arena_usable_size(const void* block);
// The arena a block belongs to, found from its footer.
[[nodiscard]] mempool_arena* arena_of(const void* block);

// The owning pool (the arena does not interpret it).
[[nodiscard]] mempool* arena_owner(const mempool_arena* arena);
void arena_set_owner(mempool_arena* arena, mempool* owner);

// The arena's own mutex, for callers that spread threads over several arenas.
[[nodiscard]] bool arena_try_lock(mempool_arena* arena);
void arena_lock(mempool_arena* arena);
void arena_unlock(mempool_arena* arena);

struct arena_stats {
    std::size_t footprint = 0;  // bytes mapped now, segments and large blocks
    std::size_t maxFootprint = 0;
    std::size_t segments = 0;
    std::size_t directMappings = 0;  // large blocks with a mapping of their own
    std::size_t topSize = 0;
    std::size_t freeBytes = 0;  // in bins, the designated victim and top
};
[[nodiscard]] arena_stats arena_statistics(mempool_arena* arena);

// Walks every chunk, bin and mapping of the arena and checks that they agree. For tests and tools.
[[nodiscard]] bool arena_verify(mempool_arena* arena);

// Bytes currently mapped by all arenas of the process.
[[nodiscard]] std::size_t arena_mapped_bytes();

namespace mempool_detail {
// Address-sanitizer poisoning of memory the allocator holds back; no-ops in other builds.
void poison(const void* begin, std::size_t size);
void unpoison(const void* begin, std::size_t size);

// arena_usable_size for the allocator's own units, which read headers without the sanitizer's checks.
inline std::size_t usableSize(const void* block) {
    const std::size_t head = static_cast<const std::size_t*>(block)[-1];
    return (head & 2) != 0 ? (head & ~std::size_t{7}) - 2 * sizeof(std::size_t) : 0;
}
}  // namespace mempool_detail
