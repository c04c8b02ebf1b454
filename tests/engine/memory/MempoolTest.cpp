/*
 * Tests a thread-caching memory pool through its C-style calls, from creation to destruction. The
 * tests share a fixture that records how many arena bytes are mapped before a test and expects the
 * same number after the pool is destroyed, so blocks left allocated must disappear with their
 * pool. Behaviour is observed from outside: returned addresses, usable sizes, arena counts and the
 * calling thread's cache statistics. Several checks depend on the exact order of earlier
 * allocations and frees, because a freed block goes into the cache and decides what the next
 * request gets. With AddressSanitizer, further tests cover poisoning and leak detection.
 */
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/memory/Mempool.h"
#include "engine/memory/MempoolArena.h"
#include "tests/support/ProcessMaps.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr std::size_t kKiB = 1024;

struct PoolFixture : ::testing::Test {
    void SetUp() override {
        // The default pool, which holds the pool records, maps its arena on first use and keeps it.
        mempool_destroy(mempool_create(0, 1));
        // Read after the warm-up above, so the difference in TearDown counts what the test's own
        // pools mapped and not the default pool's lasting arena.
        mappedBefore = arena_mapped_bytes();
    }
    void TearDown() override {
        // Runs for tests that never set the pool as well; destroying a null pool is accepted.
        mempool_destroy(pool);
        EXPECT_EQ(arena_mapped_bytes(), mappedBefore);
    }
    // A test that destroys this pool itself must set it back to nullptr, or TearDown would destroy
    // it a second time.
    mempool* pool = nullptr;
    std::size_t mappedBefore = 0;
};

using PoolCreation = PoolFixture;

TEST_F(PoolCreation, AWorldPoolMapsOneArenaOf512KiB) {
    pool = mempool_create(512000, 1);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(mempool_arena_count(pool), 1);
    // 512000 bytes are 500 KiB, so the footprint shows the requested size rounded up to 524288
    // bytes.
    EXPECT_EQ(mempool_footprint(pool), 512 * kKiB);
    EXPECT_EQ(arena_mapped_bytes() - mappedBefore, 512 * kKiB);
    // A world's initial objects need no further mappings.
    std::vector<void*> blocks;
    // The sizes cycle through 48, 148, ... 748. In power-of-two classes one cycle takes 64 + 2 *
    // 256 + 2 * 512 + 3 * 1024 = 4672 bytes, so 50 cycles take 233600 bytes and leave ample room
    // in the arena.
    for (int i = 0; i < 400; ++i) {
        blocks.push_back(mempool_malloc(pool, 48 + (i % 8) * 100));
    }
    EXPECT_EQ(mempool_footprint(pool), 512 * kKiB);
    for (void* block : blocks) {
        mempool_free(pool, block);
    }
}

// While another thread holds the pool's arena, a pool limited to one arena waits for it; a pool
// allowed more opens a second arena instead. No window of time decides it: the limited pool's holder
// lets go when the allocation starts, which can then only come back after it; the other holder keeps
// the arena until the allocation is back, which must not have needed it.
TEST_F(PoolCreation, ArenasAreAddedOnlyUpToTheLimit) {
    for (const int threads : {1, 4}) {
        mempool* const p = mempool_create(0, threads);
        // This small block makes sure an arena is in use and, through arena_of, tells which one
        // the holder has to lock.
        void* const first = mempool_malloc(p, 100);
        mempool_arena* const arena = arena_of(first);
        std::atomic<bool> held{false};
        std::atomic<bool> letGo{false};
        std::atomic<bool> released{false};
        // The flag released is set before the unlock. An allocation that had to wait for the lock
        // therefore sees it as true; set afterwards, the allocation could return first and read
        // false.
        std::thread holder([&] {
            arena_lock(arena);
            held = true;
            held.notify_one();
            // Returns at once if letGo is already true, so a release granted before this thread
            // gets here is not lost.
            letGo.wait(false);
            released = true;
            arena_unlock(arena);
        });
        // Without this wait the allocation below could take the arena before the holder does, and
        // nothing would be contended.
        held.wait(false);
        const auto allowRelease = [&] {
            letGo = true;
            letGo.notify_one();
        };
        // With one arena the release must be granted before the allocation: the allocation waits
        // for the lock, and the holder waits for letGo, so the other order would hang.
        if (threads == 1) {
            allowRelease();
        }
        void* const large = mempool_malloc(p, 20000);  // past the cache: needs an arena
        // For four threads released is still false here, since the holder is let go only after
        // this check; a true value would mean the allocation had waited.
        EXPECT_EQ(released.load(), threads == 1) << threads;
        if (threads != 1) {
            allowRelease();
        }
        holder.join();
        ASSERT_NE(large, nullptr);
        EXPECT_EQ(mempool_arena_count(p), threads == 1 ? 1 : 2) << threads;
        // The count alone would not show where the block came from. This ties it to the locked
        // arena for a limit of one and to a different arena for a limit of four.
        EXPECT_EQ(arena_of(large) == arena, threads == 1) << threads;
        mempool_free(p, large);
        mempool_free(p, first);
        mempool_destroy(p);
    }
}

TEST_F(PoolCreation, UserValueAndNullPoolsAreKept) {
    // Zero for both the size and the thread count is accepted and still gives a usable pool.
    pool = mempool_create(0, 0);
    int owner = 0;
    EXPECT_EQ(mempool_user_value(pool), nullptr);
    mempool_set_user_value(pool, &owner);
    EXPECT_EQ(mempool_user_value(pool), &owner);
    mempool_destroy(nullptr);
    // A null pool still serves requests. The block has to be given back with the same null pool,
    // as it does not belong to the pool created above.
    void* const block = mempool_malloc(nullptr, 64);
    ASSERT_NE(block, nullptr);
    mempool_free(nullptr, block);
    mempool_free(pool, nullptr);
}

using PoolCache = PoolFixture;

TEST_F(PoolCache, RequestsAreServedInPowerOfTwoClasses) {
    pool = mempool_create(1024 * kKiB, 1);
    // {request, usable size, goes through the cache}
    struct Case {
        std::size_t request;
        std::size_t usable;
        bool cached;
    };
    // Requests up to 8192 round up to a power of two, with 32 as the smallest class, even for 0
    // bytes. Beyond that they round up to a multiple of 16: 8193 becomes 8208, while 20000 is
    // already 1250 * 16. The ascending order matters, because an empty class takes from the one
    // above: a 128-byte block freed before the 33-byte request could be handed to it and break the
    // expected 64.
    const std::vector<Case> cases = {
        {0, 32, true},      {5, 32, true},       {17, 32, true},        {32, 32, true},
        {33, 64, true},     {100, 128, true},    {1000, 1024, true},    {4097, 8192, true},
        {8192, 8192, true}, {8193, 8208, false}, {20000, 20000, false},
    };
    for (const Case& c : cases) {
        const mempool_cache_stats before = mempool_thread_cache_stats(pool);
        void* const block = mempool_malloc(pool, c.request);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0U);
        EXPECT_EQ(mempool_usable_size(block), c.usable) << c.request;
        // Taken before the free, so the difference covers the allocation alone. An attempt is
        // counted whether or not the cache had a block, hence 1 even for the first request of a
        // class.
        const mempool_cache_stats after = mempool_thread_cache_stats(pool);
        EXPECT_EQ(after.attempts - before.attempts, c.cached ? 1U : 0U) << c.request;
        mempool_free(pool, block);
    }
}

TEST_F(PoolCache, AFreedBlockIsReusedOnTheSameThread) {
    pool = mempool_create(512000, 1);
    void* const block = mempool_malloc(pool, 100);
    mempool_free(pool, block);
    // The cache counts the size of the block's class, 128, and not the 100 bytes requested.
    EXPECT_EQ(mempool_thread_cache_stats(pool).bytesHeld, 128U);
    EXPECT_EQ(mempool_malloc(pool, 100), block);
    EXPECT_EQ(mempool_thread_cache_stats(pool).hits, 1U);
    // An empty class takes from the class above it.
    mempool_free(pool, block);
    EXPECT_EQ(mempool_malloc(pool, 50), block);
    // Zeroed, resized and 16-aligned requests share the cache.
    std::memset(block, 0xCD, 50);
    mempool_free(pool, block);
    // 10 * 10 bytes need class 128, so getting the same block back shows that it was filed under
    // its own size after serving a 50-byte request. The 0xCD bytes written before make a missing
    // clear visible.
    auto* const zeroed = static_cast<unsigned char*>(mempool_calloc(pool, 10, 10));
    ASSERT_EQ(zeroed, block);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(zeroed[i], 0);
    }
    mempool_free(pool, zeroed);
    EXPECT_EQ(mempool_memalign(pool, 16, 120), block);
    mempool_free(pool, block);
    // The first allocation found an empty cache. The hits are the requests for 100, 50, 10 * 10
    // and 120 bytes.
    EXPECT_EQ(mempool_thread_cache_stats(pool).hits, 4U);
}

TEST_F(PoolCache, EveryThreadHasItsOwnCache) {
    pool = mempool_create(512000, 1);
    void* const block = mempool_malloc(pool, 200);
    void* seen = nullptr;
    mempool_cache_stats other;
    // The statistics describe the calling thread's cache, so they are read inside the thread, and
    // before its last free. Joining at once makes seen and other ready for the checks below.
    std::thread([&] {
        mempool_free(pool, block);  // into this thread's cache
        seen = mempool_malloc(pool, 200);
        other = mempool_thread_cache_stats(pool);
        mempool_free(pool, seen);
    }).join();
    EXPECT_EQ(seen, block);
    EXPECT_EQ(other.hits, 1U);
    EXPECT_EQ(mempool_thread_cache_stats(pool).bytesHeld, 0U);
    EXPECT_NE(mempool_malloc(pool, 200), block);  // still in the other thread's cache
}

// Frees fill the cache until it holds 512 KiB; then the blocks freed longest ago go back to their
// arena: those at least 64 frees old, else 32, 16, ... until less than 512 KiB is held.
TEST_F(PoolCache, CachedFreesFlushOldestFirstAtTheThreshold) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::size_t>> frees;  // {count, size class} in order
        std::size_t heldAfter;
        std::vector<std::pair<std::size_t, int>> stillCached;  // {size class, blocks}
    };
    // The limit of 524288 bytes equals 64 * 8192, so the 64th large free reaches it exactly and
    // triggers the flush. At that moment the oldest block is 63 frees old, so age 64 finds nothing
    // and age 32 removes the first 32. In the mixed case the 68th free triggers it: the four
    // oldest small blocks are at least 64 frees old, and dropping them leaves 507904 bytes, which
    // ends the flush.
    const std::vector<Case> cases = {
        {"one block short", {{63, 8192}}, 63 * 8192, {{8192, 63}}},
        {"one class: the older half goes", {{64, 8192}}, 32 * 8192, {{8192, 32}}},
        {"age 64 first, across classes",
         {{8, 4096}, {60, 8192}},
         4 * 4096 + 60 * 8192,
         {{4096, 4}, {8192, 60}}},
        // Past age 64 the cache still holds 512 KiB: age 32 takes the older half of the large ones too.
        {"down to age 32", {{100, 32}, {64, 8192}}, 32 * 8192, {{8192, 32}}},
    };
    for (const Case& c : cases) {
        mempool* const p = mempool_create(2048 * kKiB, 1);
        std::vector<void*> blocks;
        std::map<std::size_t, std::vector<void*>> byClass;
        // All blocks are allocated before the first free, otherwise later requests would take
        // cached blocks back. Freeing in allocation order then makes the position in the list the
        // block's age.
        for (const auto& [count, size] : c.frees) {
            for (int i = 0; i < count; ++i) {
                blocks.push_back(mempool_malloc(p, size));
                byClass[size].push_back(blocks.back());
            }
        }
        for (void* block : blocks) {
            mempool_free(p, block);
        }
        const mempool_cache_stats stats = mempool_thread_cache_stats(p);
        EXPECT_EQ(stats.bytesHeld, c.heldAfter) << c.name;
        // Counts blocks that were flushed again as well as those still cached.
        EXPECT_EQ(stats.frees, blocks.size()) << c.name;
        // The newest blocks of each class are the ones still cached; they come back newest first.
        for (const auto& [size, count] : c.stillCached) {
            const std::vector<void*>& freed = byClass[size];
            for (int i = 0; i < count; ++i) {
                // With 64 blocks freed and 32 kept, i = 0 expects freed[63] and i = 31 expects
                // freed[32].
                EXPECT_EQ(mempool_malloc(p, size), freed[freed.size() - 1 - static_cast<std::size_t>(i)])
                    << c.name << " class " << size << " #" << i;
            }
        }
        // Taking out exactly the listed blocks must empty the cache, so a block kept beyond those
        // in stillCached would show up here.
        EXPECT_EQ(mempool_thread_cache_stats(p).bytesHeld, 0U) << c.name;
        mempool_destroy(p);
    }
}

using PoolResize = PoolFixture;

TEST_F(PoolResize, ReallocKeepsContentsAcrossClassesAndArenas) {
    pool = mempool_create(512000, 1);
    // A null block makes realloc behave like an allocation; 5 bytes land in the smallest class.
    EXPECT_EQ(mempool_usable_size(mempool_realloc(pool, nullptr, 5)), 32U);
    // Grows within the cached classes, past them at 9000 and up to 400 KiB, then shrinks back. The
    // final 0 must still return a block, which is freed after the loop.
    const std::vector<std::size_t> sizes = {10, 100, 3000, 8192, 9000, 70000, 400 * kKiB, 2000, 40, 0};
    void* block = mempool_malloc(pool, 1);
    // Matches the pattern 0x11 + i * 3 at i = 0, so the first resize already has one byte to
    // verify.
    static_cast<unsigned char*>(block)[0] = 0x11;
    std::size_t previous = 1;
    for (const std::size_t size : sizes) {
        void* const resized = mempool_realloc(pool, block, size);
        ASSERT_NE(resized, nullptr) << size;
        EXPECT_GE(mempool_usable_size(resized), size);
        const auto* bytes = static_cast<const unsigned char*>(resized);
        // Just the common part is guaranteed: 8192 to 9000 keeps 8192 bytes, 400 KiB to 2000 keeps
        // 2000.
        const std::size_t kept = std::min(previous, size);
        for (std::size_t i = 0; i < kept; ++i) {
            ASSERT_EQ(bytes[i], static_cast<unsigned char>(0x11 + i * 3)) << size << " at " << i;
        }
        auto* writable = static_cast<unsigned char*>(resized);
        // Fills the whole new size, so the next round also verifies the bytes gained in this one.
        for (std::size_t i = 0; i < size; ++i) {
            writable[i] = static_cast<unsigned char>(0x11 + i * 3);
        }
        block = resized;
        previous = size;
    }
    mempool_free(pool, block);
}

TEST_F(PoolResize, CallocRejectsOverflowingProducts) {
    pool = mempool_create(512000, 1);
    // With a 64-bit size_t these products wrap to SIZE_MAX - 1, 0 and 2^63 - 3. The wrapped 0 is
    // the treacherous one, since it would pass for a small valid request.
    const std::vector<std::pair<std::size_t, std::size_t>> cases = {
        {SIZE_MAX, 2}, {std::size_t{1} << 32, std::size_t{1} << 32}, {3, SIZE_MAX / 2}};
    for (const auto& [count, size] : cases) {
        // Cleared for each case, so that ENOMEM must come from this call and not from the one
        // before.
        errno = 0;
        EXPECT_EQ(mempool_calloc(pool, count, size), nullptr);
        EXPECT_EQ(errno, ENOMEM);
    }
    // 20000 bytes are past the cache, so this checks zeroing for a block that comes directly from
    // an arena.
    auto* const large = static_cast<unsigned char*>(mempool_calloc(pool, 1000, 20));
    ASSERT_NE(large, nullptr);
    for (int i = 0; i < 20000; ++i) {
        ASSERT_EQ(large[i], 0);
    }
    mempool_free(pool, large);
}

TEST_F(PoolResize, AlignedBlocksAreAligned) {
    pool = mempool_create(512000, 1);
    for (const std::size_t alignment : {16, 32, 64, 256, 4096}) {
        for (const std::size_t size : {1, 100, 5000, 300 * 1024}) {
            void* const block = mempool_memalign(pool, alignment, size);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0U);
            // Writes the full requested size, so a block that lost room to its alignment would
            // damage its neighbours, which the arena check at the end can notice.
            std::memset(block, 0x77, size);
            mempool_free(pool, block);
        }
    }
    EXPECT_TRUE(arena_verify(arena_of(mempool_malloc(pool, 10))));
}

using PoolRelease = PoolFixture;

TEST_F(PoolRelease, DestroyingAPoolReleasesAllOfItsMemory) {
    pool = mempool_create(512000, 1);
    std::vector<void*> samples;
    for (int i = 0; i < 2000; ++i) {
        void* const block = mempool_malloc(pool, 16 + static_cast<std::size_t>(i % 50) * 40);
        // Every third block is freed and mostly sits in the cache or is reused. Samples are drawn
        // from the others, so they are still allocated when the pool goes: i = 1 and 101 are kept,
        // 201 is divisible by 3 and is freed.
        if (i % 3 == 0) {
            mempool_free(pool, block);
        } else if (i % 100 == 1) {
            samples.push_back(block);
        }
    }
    // These three requests add up to 1400 KiB, far more than the pool's initial size, so the pool
    // must map more memory and later release that too.
    samples.push_back(mempool_malloc(pool, 900 * kKiB));
    samples.push_back(mempool_memalign(pool, 4096, 300 * kKiB));
    samples.push_back(mempool_malloc(pool, 200 * kKiB));
    EXPECT_GT(arena_mapped_bytes(), mappedBefore + 1400 * kKiB);
    mempool_destroy(pool);
    pool = nullptr;
    EXPECT_EQ(arena_mapped_bytes(), mappedBefore);
    // The pointers serve as plain addresses here and are not dereferenced. Looking them up in the
    // process's mappings checks the release independently of the arena's own byte counter.
    for (void* block : samples) {
        EXPECT_FALSE(kr::test::mappingContaining(block).has_value());
    }
}

// Eight threads allocate, free and hand blocks to each other; every block carries its owner's
// pattern and a canary behind its requested bytes.
TEST_F(PoolRelease, EightThreadStressWithCanaries) {
    pool = mempool_create(512000, 8);
    // The size leaves out the canary; allocations ask for size + 8 bytes. The byte at position i
    // holds the low eight bits of tag + i.
    struct Block {
        unsigned char* data;
        std::size_t size;
        std::uint32_t tag;
    };
    constexpr std::uint64_t kCanary = 0xC0FFEE0DDBA11ULL;
    const auto stamp = [&](const Block& b) {
        for (std::size_t i = 0; i < b.size; ++i) {
            b.data[i] = static_cast<unsigned char>(b.tag + i);
        }
        // Copied with memcpy because data + size can be any address, not just one aligned for a
        // 64-bit value.
        std::memcpy(b.data + b.size, &kCanary, sizeof(kCanary));
    };
    std::atomic<int> damaged{0};
    const auto check = [&](const Block& b) {
        std::uint64_t canary = 0;
        std::memcpy(&canary, b.data + b.size, sizeof(canary));
        bool ok = canary == kCanary;
        for (std::size_t i = 0; i < b.size && ok; ++i) {
            ok = b.data[i] == static_cast<unsigned char>(b.tag + i);
        }
        if (!ok) {
            ++damaged;
        }
    };
    std::mutex exchangeMutex;
    std::vector<Block> exchange;
    const auto worker = [&](unsigned id) {
        // Seeds of 1, 7920 and so on give the threads different but fixed number streams. What a
        // thread does with them still depends on scheduling, through the state of the exchange.
        std::mt19937 random(id * 7919u + 1);
        std::vector<Block> mine;
        for (int step = 0; step < 4000; ++step) {
            const unsigned op = random() % 16;
            // Half of the steps allocate, and so does any step with no blocks in hand. The
            // branches below can therefore take a remainder by mine.size() without dividing by
            // zero.
            if (op < 8 || mine.empty()) {
                const unsigned kind = random() % 100;
                std::size_t size = random() % 200;
                // 3 percent are 256 to 320 KiB, 17 percent run from 200 to 12199 bytes across the
                // cache limit, and the rest stay below 200.
                if (kind >= 97) {
                    size = 256 * kKiB + random() % (64 * kKiB);
                } else if (kind >= 80) {
                    size = 200 + random() % 12000;
                }
                const unsigned mode = random() % 4;
                void* raw = nullptr;
                if (mode == 0) {
                    raw = mempool_calloc(pool, 1, size + 8);
                } else if (mode == 1) {
                    raw = mempool_memalign(pool, 64, size + 8);
                } else {
                    raw = mempool_malloc(pool, size + 8);
                }
                if (raw == nullptr) {
                    ++damaged;
                    continue;
                }
                mine.push_back(Block{static_cast<unsigned char*>(raw), size, id * 1000003u + step});
                stamp(mine.back());
            } else if (op < 10) {
                Block& b = mine[random() % mine.size()];
                // Has to come before the resize, which may move the block and invalidate the old
                // pointer.
                check(b);
                const std::size_t size = random() % 3000;
                void* const raw = mempool_realloc(pool, b.data, size + 8);
                // On failure b is left as it was and stays in the list, so it is checked and freed
                // later.
                if (raw == nullptr) {
                    ++damaged;
                    continue;
                }
                // The changed tag shifts the pattern, so bytes left from the previous stamp no
                // longer pass the check.
                b = Block{static_cast<unsigned char*>(raw), size, b.tag + 1};
                stamp(b);
            } else if (op < 12) {
                const std::size_t index = random() % mine.size();
                // The mutex also orders memory: a thread that pops this block sees the bytes
                // stamped by the thread that pushed it.
                std::lock_guard lock(exchangeMutex);
                exchange.push_back(mine[index]);
                // The last entry fills the gap, which removes the block without shifting the rest;
                // order in the list does not matter.
                mine[index] = mine.back();
                mine.pop_back();
            } else {
                // A null data pointer means nothing was taken. Only op 15 tries the exchange, and
                // the inner scope drops the mutex before the slower check and free.
                Block b{};
                {
                    std::lock_guard lock(exchangeMutex);
                    if (!exchange.empty() && op == 15) {
                        b = exchange.back();
                        exchange.pop_back();
                    }
                }
                if (b.data == nullptr) {
                    const std::size_t index = random() % mine.size();
                    b = mine[index];
                    mine[index] = mine.back();
                    mine.pop_back();
                }
                check(b);
                // A block from the exchange is usually freed by another thread than the one that
                // allocated it, which mixes blocks from different owners in the caches.
                mempool_free(pool, b.data);
            }
        }
        for (const Block& b : mine) {
            check(b);
            mempool_free(pool, b.data);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned id = 0; id < 8; ++id) {
        threads.emplace_back(worker, id);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // The workers have been joined, so the list can be read without the mutex.
    for (const Block& b : exchange) {
        check(b);
        mempool_free(pool, b.data);
    }
    EXPECT_EQ(damaged.load(), 0);
    EXPECT_GE(mempool_arena_count(pool), 1);
    // The upper bound is the thread count given at creation.
    EXPECT_LE(mempool_arena_count(pool), 8);
    // Blocks of every kind, alive when the pool goes.
    std::vector<void*> samples;
    // Sizes run from 64 to 12034 bytes, on both sides of the 8192-byte cache limit. Verifying the
    // arena after each allocation looks for damage left behind by the threads.
    for (int i = 0; i < 64; ++i) {
        samples.push_back(mempool_malloc(pool, 64 + static_cast<std::size_t>(i) * 190));
        EXPECT_TRUE(arena_verify(arena_of(samples.back())));
    }
    samples.push_back(mempool_malloc(pool, 600 * kKiB));
    mempool_destroy(pool);
    pool = nullptr;
    EXPECT_EQ(arena_mapped_bytes(), mappedBefore);
    for (const void* sample : samples) {
        EXPECT_FALSE(kr::test::mappingContaining(sample).has_value());
    }
}

using PoolDeathTest = PoolFixture;

TEST_F(PoolDeathTest, FreeingACachedBlockTwiceAborts) {
    pool = mempool_create(512000, 1);
    void* const block = mempool_malloc(pool, 100);
    // The death check runs its statements in a child process. The parent's block stays allocated,
    // so the frees at the end of the test are its first ones.
    EXPECT_DEATH(
        {
            mempool_free(pool, block);
            mempool_free(pool, block);
        },
        "Attempt to free already freed memory block 0x[0-9a-f]+ - aborting!");
    // A block past the cache goes straight back to its arena, which catches the second free.
    void* const large = mempool_malloc(pool, 20000);
    EXPECT_DEATH(
        {
            mempool_free(pool, large);
            mempool_free(pool, large);
        },
        "");
    mempool_free(pool, large);
    mempool_free(pool, block);
}

#if defined(__SANITIZE_ADDRESS__)

using PoolSanitizerDeathTest = PoolFixture;

// Memory the pool holds back is poisoned: freed and cached blocks, and the slack behind a request.
TEST_F(PoolSanitizerDeathTest, UseAfterFreeAndOverrunsInsideThePoolAreCaught) {
    pool = mempool_create(512000, 1);
    // Volatile keeps the compiler from dropping writes whose results are never read, such as those
    // after a free.
    auto* const small = static_cast<volatile unsigned char*>(mempool_malloc(pool, 100));
    auto* const large = static_cast<volatile unsigned char*>(mempool_malloc(pool, 20000));
    small[99] = 1;
    large[19999] = 1;
    // A 100-byte request gets a 128-byte block, so byte 100 is inside the block but not part of
    // the request. The sanitizer tracks groups of eight bytes; 100 is 12 * 8 + 4, so it must mark
    // just the first four bytes of the last group as usable.
    EXPECT_DEATH(small[100] = 1, "use-after-poison");
    // Here the usable size equals the request, so byte 20000 already lies behind the block.
    EXPECT_DEATH(large[20000] = 1, "use-after-poison");
    EXPECT_DEATH(
        {
            mempool_free(pool, const_cast<unsigned char*>(small));
            small[40] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            mempool_free(pool, const_cast<unsigned char*>(large));
            large[40] = 1;
        },
        "use-after-poison");
    // The rest of the program is still checked as before.
    EXPECT_DEATH(
        {
            auto* volatile heap = new unsigned char[10];
            heap[10] = 1;
        },
        "heap-buffer-overflow");
    mempool_free(pool, const_cast<unsigned char*>(small));
    mempool_free(pool, const_cast<unsigned char*>(large));
}

// Kept out of line so that the new pointers pass through this function's own frame and not the
// test's, where a leftover copy would count as a reference.
__attribute__((noinline)) void stashHeapObjects(void** slots, int count) {
    for (int i = 0; i < count; ++i) {
        slots[i] = new int[8];
    }
}

// Out of line as well, so its buffer gets a frame over the stack area that stashHeapObjects used
// just before.
__attribute__((noinline)) void scrubStack() {
    volatile char buffer[8192];
    for (char& c : const_cast<char(&)[8192]>(buffer)) {
        c = 0;
    }
}

using PoolLeakCheck = PoolFixture;

// Heap objects that only pool memory points to are alive to the leak checker.
TEST_F(PoolLeakCheck, HeapObjectsReferencedFromThePoolAreNotLeaks) {
    pool = mempool_create(512000, 1);
    constexpr int kCount = 64;
    // With 8-byte pointers this takes 512 bytes, a cached class, while the 40000 slots below take
    // 320000 bytes directly from an arena. Both start zeroed, so they hold no stray pointers.
    auto** const slots = static_cast<void**>(mempool_calloc(pool, kCount, sizeof(void*)));
    auto** const large = static_cast<void**>(mempool_calloc(pool, 40000, sizeof(void*)));
    stashHeapObjects(slots, kCount);
    // Starts 312000 bytes into the block, so the leak checker has to look deep inside it and not
    // just at its beginning.
    stashHeapObjects(large + 39000, kCount);
    scrubStack();
    // Zero means no leak was found. The recoverable form returns to the test, which can then clean
    // up.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    for (int i = 0; i < kCount; ++i) {
        // The objects must be deleted before the pool blocks are freed, because the slots hold the
        // pointers to them.
        delete[] static_cast<int*>(slots[i]);
        delete[] static_cast<int*>(large[39000 + i]);
    }
    mempool_free(pool, slots);
    mempool_free(pool, large);
}

#endif

}  // namespace
