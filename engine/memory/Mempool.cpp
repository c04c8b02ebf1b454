/*
 * Serves allocations from two levels: a per-thread cache of freed blocks in power-of-two bins,
 * used without a lock, and a set of arenas shared by the pool's threads. An allocation resolves a
 * null pool to the default one, binds the thread to its cache, and turns to an arena when the
 * request is too large or finds no cached block. Freed blocks of cacheable size enter the freeing
 * thread's cache, whichever arena they came from, and trimming passes the oldest on. A pool must
 * be idle in all other threads when it is destroyed.
 */
#include "engine/memory/Mempool.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <pthread.h>
#include <unistd.h>

#include "engine/memory/MempoolArena.h"

namespace {

using std::size_t;

#if defined(KR_MEMPOOL_ASAN)
constexpr bool kPoison = true;
#else
constexpr bool kPoison = false;
#endif

constexpr size_t kAlignment = 16;
// A cached block holds {stamp, bin size, next, previous} in its first bytes; no block is smaller.
constexpr size_t kMinBlock = 32;
// Log2 of kMinBlock; the bin arithmetic subtracts it, so the two must change together.
constexpr unsigned kMinBlockShift = 5;
constexpr unsigned kCacheBins = 9;  // 32, 64, ... 8192 bytes
constexpr size_t kMaxCachedRequest = kMinBlock << (kCacheBins - 1);
// A block may keep a split remainder too small to stand alone: one alignment step more.
constexpr size_t kMaxCachedUsable = kMaxCachedRequest + kAlignment;
constexpr size_t kCacheLimit = 0x80000;
constexpr unsigned kCacheSlots = 256;
constexpr int kMaxArenas = 16;

struct CachedBlock {
    std::uint32_t stamp;  // the cache's free counter when the block came in
    // The size of the bin, not of the block, so that bytesHeld falls by exactly what it rose by.
    std::uint32_t binSize;
    CachedBlock* next;
    CachedBlock* prev;
};
static_assert(sizeof(CachedBlock) <= kMinBlock);

// Touched only by its own thread, without a lock, until mempool_destroy empties it. `frees`
// doubles as the clock by which cached blocks age.
struct ThreadCache {
    unsigned arenaIndex;
    pid_t thread;
    std::uint32_t attempts;
    std::uint32_t frees;
    std::uint32_t hits;
    size_t bytesHeld;
    struct Bin {
        CachedBlock* head;  // newest
        CachedBlock* tail;  // oldest
    } bins[kCacheBins];
};

}  // namespace

struct mempool {
    std::recursive_mutex lock;  // cache slots and arena slots
    std::uint64_t serial = 0;   // tells a pool from an earlier one at the same address
    void* userValue = nullptr;
    int arenaLimit = 1;
    // The thread key has no destructor, so a slot stays taken after its thread ends, until
    // mempool_destroy clears it.
    ThreadCache* caches[kCacheSlots] = {};
    // Per thread: 0 not seen yet, k > 0 owns cache slot k - 1, -(n + 1) no cache and uses arena n.
    pthread_key_t key{};
    // Filled from the front; a new arena is published with one store once it is built.
    std::atomic<mempool_arena*> arenas[kMaxArenas + 1] = {};
};

namespace {

std::atomic<std::uint64_t> g_next_serial{1};

// The last pool the thread used and what its thread key says, so that the key is read only when the
// thread turns to another pool.
struct BindingMemo {
    const mempool* pool;
    std::uint64_t serial;
    ThreadCache* cache;
    unsigned arena;
};
thread_local BindingMemo t_memo __attribute__((tls_model("initial-exec"))) = {};

// Built once, on first use, in static storage: it cannot come from a pool, as mempool_create takes
// its own records from this one. A failed set-up aborts, since a null pool has nothing else to
// fall back on.
mempool* defaultPool() {
    static mempool* const pool = [] {
        alignas(mempool) static unsigned char storage[sizeof(mempool)];
        auto* const p = new (storage) mempool();
        p->serial = g_next_serial.fetch_add(1, std::memory_order_relaxed);
        if (pthread_key_create(&p->key, nullptr) != 0) {
            std::abort();
        }
        mempool_arena* const arena = arena_create(0, true);
        if (arena == nullptr) {
            std::abort();
        }
        arena_set_owner(arena, p);
        p->arenas[0].store(arena, std::memory_order_release);
        p->arenaLimit = kMaxArenas;
        return p;
    }();
    return pool;
}

inline mempool* resolve(mempool* pool) {
    return pool != nullptr ? pool : defaultPool();
}

int arenaCount(const mempool* pool) {
    int count = 0;
    // The array is one longer than kMaxArenas, so a null entry ends the scan even when every arena
    // exists. The acquire load pairs with the release store that publishes an arena, so its set-up
    // is visible here.
    while (pool->arenas[count].load(std::memory_order_acquire) != nullptr) {
        ++count;
    }
    return count;
}

struct Binding {
    ThreadCache* cache;
    unsigned arena;  // for a thread without a cache; one with a cache keeps its arena there
};

// Writes key and memo together; if only the key changed, bind would go on answering from the old
// memo.
void setThreadValue(const mempool* pool, intptr_t value, const Binding& binding) {
    // The thread key holds a number, not an address: a cache slot + 1, or -(arena index + 1).
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (pthread_setspecific(pool->key, reinterpret_cast<void*>(value)) != 0) {
        std::abort();
    }
    t_memo = BindingMemo{pool, pool->serial, binding.cache, binding.arena};
}

// Gives a thread its first binding: the first free slot with a zeroed cache, whose bins are
// thereby empty, or no cache and arena 0 when the slots or the memory run out. The cache is taken
// from arena 0 directly, as mempool_calloc would bind the thread again and recurse without end.
Binding firstContact(mempool* pool) {
    ThreadCache* cache = nullptr;
    unsigned slot = 0;
    {
        std::lock_guard guard(pool->lock);
        while (slot < kCacheSlots && pool->caches[slot] != nullptr) {
            ++slot;
        }
        if (slot < kCacheSlots) {
            cache = static_cast<ThreadCache*>(
                arena_calloc(pool->arenas[0].load(std::memory_order_acquire), 1, sizeof(ThreadCache)));
            if (cache != nullptr) {
                cache->thread = gettid();
                // Spreads new threads over the arenas that exist now: thread 1003 with 4 arenas
                // starts at arena 3.
                cache->arenaIndex =
                    static_cast<unsigned>(cache->thread) % static_cast<unsigned>(arenaCount(pool));
                pool->caches[slot] = cache;
            }
        }
    }
    if (cache == nullptr) {
        setThreadValue(pool, -1, Binding{nullptr, 0});
        return Binding{nullptr, 0};
    }
    setThreadValue(pool, static_cast<intptr_t>(slot) + 1, Binding{cache, 0});
    return Binding{cache, 0};
}

// The slow path of bind: decodes the thread's number, so 3 means cache slot 2 and -3 means no
// cache and arena 2, and refreshes the memo.
__attribute__((noinline)) Binding bindFromKey(mempool* pool) {
    const auto value = reinterpret_cast<intptr_t>(pthread_getspecific(pool->key));
    if (value == 0) {
        return firstContact(pool);
    }
    Binding binding{nullptr, 0};
    if (value > 0) {
        // Read without the lock: this thread filled the slot itself, and it stays put while the
        // pool lives.
        binding.cache = pool->caches[value - 1];
    } else {
        binding.arena = static_cast<unsigned>(-value - 1);
    }
    t_memo = BindingMemo{pool, pool->serial, binding.cache, binding.arena};
    return binding;
}

inline Binding bind(mempool* pool) {
    const BindingMemo& memo = t_memo;
    if (memo.pool == pool && memo.serial == pool->serial) {
        return Binding{memo.cache, memo.arena};
    }
    return bindFromKey(pool);
}

// Returns the arena locked. Threads spread over the arenas by try-locking rather than waiting.
mempool_arena* chooseArena(mempool* pool, Binding binding, size_t size) {
    const int count = arenaCount(pool);
    const auto preferred =
        static_cast<int>(binding.cache != nullptr ? binding.cache->arenaIndex : binding.arena);
    const int own = preferred < count ? preferred : 0;
    mempool_arena* arena = pool->arenas[own].load(std::memory_order_acquire);
    if (arena_try_lock(arena)) {
        return arena;
    }
    int found = -1;
    // Tries the others once round in a ring: with own = 2 and 4 arenas, 3, 0 and 1.
    for (int step = 1; step < count && found < 0; ++step) {
        const int index = (own + step) % count;
        mempool_arena* const other = pool->arenas[index].load(std::memory_order_acquire);
        if (arena_try_lock(other)) {
            arena = other;
            found = index;
        }
    }
    if (found < 0 && count < pool->arenaLimit) {
        // Built before the pool lock is taken, so other threads are not held up meanwhile.
        mempool_arena* const fresh = arena_create(size, true);
        if (fresh != nullptr) {
            arena_set_owner(fresh, pool);
            bool entered = false;
            {
                std::lock_guard guard(pool->lock);
                // Counted again under the lock, as other threads may have added arenas since;
                // without this the limit could be passed or a slot overwritten.
                const int slot = arenaCount(pool);
                if (slot < pool->arenaLimit) {
                    // Locked before it is published, so no other thread can take it first and the
                    // caller gets it locked as promised.
                    arena_lock(fresh);
                    pool->arenas[slot].store(fresh, std::memory_order_release);
                    arena = fresh;
                    found = slot;
                    entered = true;
                }
            }
            if (!entered) {
                arena_destroy(fresh);
            }
        }
    }
    if (found < 0) {
        arena = pool->arenas[own].load(std::memory_order_acquire);
        arena_lock(arena);
        return arena;
    }
    // The thread moves to the arena that answered and tries it first next time.
    if (binding.cache != nullptr) {
        binding.cache->arenaIndex = static_cast<unsigned>(found);
    } else {
        setThreadValue(pool, -(static_cast<intptr_t>(found) + 1),
                       Binding{nullptr, static_cast<unsigned>(found)});
    }
    return arena;
}

// The bin of the smallest power of two, 32 at least, that holds `size` (at most 8192) bytes.
inline unsigned binOfRequest(size_t size) {
    // Taking 1 off first keeps exact powers in their own bin: 64 gives 63, six bits, bin 1, while
    // 100 gives 99, seven bits, bin 2 of 128 bytes.
    return size <= kMinBlock ? 0 : static_cast<unsigned>(64 - __builtin_clzll(size - 1)) - kMinBlockShift;
}

inline size_t binSize(unsigned bin) {
    return kMinBlock << bin;
}

// Rounds down where binOfRequest rounds up, so every block in a bin holds at least the bin's size:
// 100 usable bytes go to bin 1, 64 bytes. Needs at least 32 bytes; up to 8208 the result stays
// within the last bin.
inline unsigned binOfUsable(size_t usable) {
    return 63u - static_cast<unsigned>(__builtin_clzll(usable)) - kMinBlockShift;
}

inline void unpoison(const void* begin, size_t size) {
    if constexpr (kPoison) {
        mempool_detail::unpoison(begin, size);
    }
}

// The caller sees exactly the bytes it asked for; the rest of the block stays poisoned.
inline void exposeBlock(void* block, size_t requested) {
    if constexpr (kPoison) {
        mempool_detail::poison(block, mempool_detail::usableSize(block));
        mempool_detail::unpoison(block, requested);
    }
}

// Pops the newest block of the bin or, if that is empty, of the next larger one: a 64-byte request
// may get a 128-byte block. Null means a miss, and the caller goes to an arena.
inline void* takeCached(ThreadCache* cache, unsigned bin) {
    ++cache->attempts;
    CachedBlock* block = cache->bins[bin].head;
    if (block == nullptr && bin + 1 < kCacheBins) {
        ++bin;
        block = cache->bins[bin].head;
    }
    if (block == nullptr) {
        return nullptr;
    }
    ThreadCache::Bin& list = cache->bins[bin];
    // The head's back link is never followed, so it is left as it is.
    list.head = block->next;
    if (list.head == nullptr) {
        list.tail = nullptr;
    } else {
        // The next request of this class reads it; the caller is busy with this block meanwhile.
        __builtin_prefetch(list.head, 1);
    }
    ++cache->hits;
    cache->bytesHeld -= block->binSize;
    return block;
}

// Gives back, from the oldest end of every bin, the blocks cached at least `age` frees ago.
void releaseAged(ThreadCache* cache, std::uint32_t age) {
    for (ThreadCache::Bin& list : cache->bins) {
        // Stamps fall towards the tail, so the first young block ends the search. The unsigned
        // difference survives a wrap of the counter: frees 1 minus stamp 0xFFFFFFFE is 3.
        while (list.tail != nullptr && cache->frees - list.tail->stamp >= age) {
            CachedBlock* const block = list.tail;
            if (block == list.head) {
                list.head = list.tail = nullptr;
            } else {
                list.tail = block->prev;
                list.tail->next = nullptr;
            }
            cache->bytesHeld -= block->binSize;
            arena_free(block);
        }
    }
}

// Lowers the age through 64, 32 and so on to 1 and stops once the cache is below the limit, so old
// blocks go first. Even at age 1 the block just put in stays, since its stamp equals `frees`.
__attribute__((noinline)) void trimCache(ThreadCache* cache) {
    for (std::uint32_t age = 64; age != 0 && cache->bytesHeld >= kCacheLimit; age >>= 1) {
        releaseAged(cache, age);
    }
}

inline void cachePut(ThreadCache* cache, void* block, size_t usable) {
    const unsigned bin = binOfUsable(usable);
    ThreadCache::Bin& list = cache->bins[bin];
    // The bin's newest block coming back means a second free in a row; linking it would make the
    // block its own successor.
    if (list.head == block) {
        std::fprintf(stderr, "Attempt to free already freed memory block %p - aborting!\n", block);
        std::abort();
    }
    auto* const cached = static_cast<CachedBlock*>(block);
    cached->stamp = ++cache->frees;
    cached->binSize = static_cast<std::uint32_t>(binSize(bin));
    cached->prev = nullptr;
    cached->next = list.head;
    if (list.head != nullptr) {
        list.head->prev = cached;
    } else {
        list.tail = cached;
    }
    list.head = cached;
    cache->bytesHeld += cached->binSize;
    if constexpr (kPoison) {
        mempool_detail::poison(block, usable);
    }
    if (cache->bytesHeld >= kCacheLimit) {
        trimCache(cache);
    }
}

inline bool cacheable(size_t usable) {
    return usable >= kMinBlock && usable <= kMaxCachedUsable;
}

__attribute__((noinline)) void* allocateFromArena(mempool* pool, Binding binding, size_t size,
                                                  size_t requested) {
    mempool_arena* const arena = chooseArena(pool, binding, size);
    void* const block = arena_malloc(arena, size);
    arena_unlock(arena);
    if (block != nullptr) {
        exposeBlock(block, requested);
    }
    return block;
}

}  // namespace

// The record comes from the default pool and goes back there on destruction. Each failure undoes
// the earlier steps in reverse and returns null.
mempool* mempool_create(size_t capacity, int threads) {
    void* const record = mempool_calloc(nullptr, 1, sizeof(mempool));
    if (record == nullptr) {
        return nullptr;
    }
    auto* const pool = new (record) mempool();
    pool->serial = g_next_serial.fetch_add(1, std::memory_order_relaxed);
    if (pthread_key_create(&pool->key, nullptr) != 0) {
        pool->~mempool();
        mempool_free(nullptr, record);
        return nullptr;
    }
    mempool_arena* const arena = arena_create(capacity, true);
    if (arena == nullptr) {
        pthread_key_delete(pool->key);
        pool->~mempool();
        mempool_free(nullptr, record);
        // Set last, so that the clean-up calls cannot overwrite it.
        errno = ENOMEM;
        return nullptr;
    }
    arena_set_owner(arena, pool);
    pool->arenas[0].store(arena, std::memory_order_release);
    pool->arenaLimit = threads >= 1 && threads <= kMaxArenas ? threads : kMaxArenas;
    return pool;
}

// Ignores null and the default pool. The order matters: cached blocks go back first, then each
// cache record, then the arenas, and the pool's own record returns to the default pool last.
void mempool_destroy(mempool* pool) {
    if (pool == nullptr || pool == defaultPool()) {
        return;
    }
    {
        std::lock_guard guard(pool->lock);
        for (ThreadCache*& cache : pool->caches) {
            if (cache == nullptr) {
                continue;
            }
            ++cache->frees;
            // Age 0 matches every block, so the whole cache is emptied.
            releaseAged(cache, 0);
            cache->arenaIndex = ~0u;
            cache->thread = 0;
            arena_free(cache);
            cache = nullptr;
        }
        for (auto& slot : pool->arenas) {
            if (mempool_arena* const arena = slot.load(std::memory_order_acquire)) {
                arena_destroy(arena);
                slot.store(nullptr, std::memory_order_release);
            }
        }
    }
    if (pthread_key_delete(pool->key) != 0) {
        std::abort();
    }
    pool->~mempool();
    mempool_free(nullptr, pool);
}

void* mempool_malloc(mempool* pool, size_t size) {
    pool = resolve(pool);
    const size_t requested = size;
    const Binding binding = bind(pool);
    if (binding.cache != nullptr && size <= kMaxCachedRequest) {
        const unsigned bin = binOfRequest(size);
        if (void* const block = takeCached(binding.cache, bin)) {
            exposeBlock(block, requested);
            return block;
        }
        // Asking for the full bin size lets the block return to this bin when freed: 100 becomes
        // 128.
        size = binSize(bin);
    } else if (size < kMinBlock) {
        size = kMinBlock;
    }
    return allocateFromArena(pool, binding, size, requested);
}

void* mempool_calloc(mempool* pool, size_t count, size_t size) {
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    pool = resolve(pool);
    const size_t requested = total;
    if (total < kMinBlock) {
        total = kMinBlock;
    }
    const Binding binding = bind(pool);
    if (binding.cache != nullptr && total <= kMaxCachedRequest) {
        const unsigned bin = binOfRequest(total);
        total = binSize(bin);
        if (void* const block = takeCached(binding.cache, bin)) {
            unpoison(block, total);
            // A cached block still holds old data and links, so the whole bin size is cleared, not
            // just the request.
            std::memset(block, 0, total);
            exposeBlock(block, requested);
            return block;
        }
    }
    mempool_arena* const arena = chooseArena(pool, binding, total);
    void* const block = arena_calloc(arena, total, 1);
    arena_unlock(arena);
    if (block != nullptr) {
        exposeBlock(block, requested);
    }
    return block;
}

// A null block makes this mempool_malloc, and size 0 keeps a minimum block instead of freeing.
// With a cached block at hand the content always moves, even when the old block would do;
// otherwise the block's own arena resizes it, whichever arena the thread is bound to.
void* mempool_realloc(mempool* pool, void* block, size_t size) {
    if (block == nullptr) {
        return mempool_malloc(pool, size);
    }
    pool = resolve(pool);
    const size_t requested = size;
    if (size < kMinBlock) {
        size = kMinBlock;
    }
    const Binding binding = bind(pool);
    if (binding.cache != nullptr && size <= kMaxCachedRequest) {
        const unsigned bin = binOfRequest(size);
        const size_t sizeClassBytes = binSize(bin);
        if (void* const moved = takeCached(binding.cache, bin)) {
            const size_t oldUsable = mempool_detail::usableSize(block);
            const size_t copied = oldUsable < sizeClassBytes ? oldUsable : sizeClassBytes;
            unpoison(block, oldUsable);
            unpoison(moved, copied);
            std::memcpy(moved, block, copied);
            if (oldUsable <= kMaxCachedRequest && cacheable(oldUsable)) {
                cachePut(binding.cache, block, oldUsable);
            } else {
                arena_free(block);
            }
            exposeBlock(moved, requested);
            return moved;
        }
    }
    void* const resized = arena_realloc(arena_of(block), block, size);
    if (resized != nullptr) {
        exposeBlock(resized, requested);
    }
    return resized;
}

void* mempool_memalign(mempool* pool, size_t alignment, size_t size) {
    // Every block is aligned this far already, cached ones included.
    if (alignment <= kAlignment) {
        return mempool_malloc(pool, size);
    }
    // Larger alignments bypass the cache, whose blocks promise only 16 bytes; once freed, such a
    // block can still enter it like any other.
    pool = resolve(pool);
    const size_t requested = size;
    if (size < kMinBlock) {
        size = kMinBlock;
    }
    const Binding binding = bind(pool);
    mempool_arena* const arena = chooseArena(pool, binding, size);
    void* const block = arena_memalign(arena, alignment, size);
    arena_unlock(arena);
    if (block != nullptr) {
        exposeBlock(block, requested);
    }
    return block;
}

// `pool` must be the one the block came from, as a cached block is handed out again under that
// pool. Blocks outside the cacheable range, and those freed by a thread without a cache, go
// straight to arena_free.
void mempool_free(mempool* pool, void* block) {
    if (block == nullptr) {
        return;
    }
    pool = resolve(pool);
    const Binding binding = bind(pool);
    const size_t usable = mempool_detail::usableSize(block);
    if (binding.cache != nullptr && cacheable(usable)) {
        cachePut(binding.cache, block, usable);
        return;
    }
    arena_free(block);
}

size_t mempool_usable_size(const void* block) {
    return arena_usable_size(block);
}

void* mempool_user_value(const mempool* pool) {
    return resolve(const_cast<mempool*>(pool))->userValue;
}

void mempool_set_user_value(mempool* pool, void* value) {
    resolve(pool)->userValue = value;
}

int mempool_arena_count(const mempool* pool) {
    return arenaCount(resolve(const_cast<mempool*>(pool)));
}

size_t mempool_footprint(const mempool* pool) {
    const mempool* const p = resolve(const_cast<mempool*>(pool));
    size_t footprint = 0;
    // Arenas are asked one after another without the pool lock, so the sum may mix moments while
    // other threads allocate.
    for (const auto& slot : p->arenas) {
        if (mempool_arena* const arena = slot.load(std::memory_order_acquire)) {
            footprint += arena_statistics(arena).footprint;
        }
    }
    return footprint;
}

// Reads the thread key rather than calling bind, so asking never creates a cache. A thread the
// pool has not seen, or one without a cache, gets the default-initialised stats.
mempool_cache_stats mempool_thread_cache_stats(const mempool* pool) {
    const mempool* const p = resolve(const_cast<mempool*>(pool));
    mempool_cache_stats stats;
    const auto value = reinterpret_cast<intptr_t>(pthread_getspecific(p->key));
    if (value <= 0) {
        return stats;
    }
    const ThreadCache* const cache = p->caches[value - 1];
    stats.present = true;
    stats.attempts = cache->attempts;
    stats.frees = cache->frees;
    stats.hits = cache->hits;
    stats.bytesHeld = cache->bytesHeld;
    return stats;
}
