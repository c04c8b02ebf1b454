/*
 * Exercises a memory arena that maps address space in 256 KiB granules, hands out 16-byte aligned
 * blocks and gives large requests a mapping of their own. The tests look at it through returned
 * addresses, its statistics, its self-check and the process's memory map. A shared fixture
 * verifies and destroys the arena after a test and requires the count of mapped bytes to return to
 * its starting value. Two helpers control which addresses are free around an arena, so that
 * growing, merging and releasing segments can be provoked on purpose.
 */
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mman.h>

#include "engine/memory/MempoolArena.h"
#include "tests/support/ProcessMaps.h"

namespace {

constexpr std::size_t kKiB = 1024;
// The unit in which the arenas here grow and shrink; expected footprints are multiples of it.
constexpr std::size_t kGranule = 256 * kKiB;

bool aligned16(const void* p) {
    return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0;
}

// Fills a block with a pattern of its own and checks it later: catches blocks that overlap.
void fill(void* block, std::size_t size, std::uint32_t seed) {
    auto* bytes = static_cast<unsigned char*>(block);
    for (std::size_t i = 0; i < size; ++i) {
        // The seed shifts the whole pattern, so neighbouring blocks with different seeds differ.
        // With seed 1 the first bytes are 131 >> 3 = 16 and 138 >> 3 = 17. intact() repeats this
        // formula and has to change together with it.
        bytes[i] = static_cast<unsigned char>((seed * 131u + i * 7u) >> 3);
    }
}

// A byte's value depends on its index and the seed but not on the size, so a shorter prefix can be
// checked after a block has shrunk or moved.
bool intact(const void* block, std::size_t size, std::uint32_t seed) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != static_cast<unsigned char>((seed * 131u + i * 7u) >> 3)) {
            return false;
        }
    }
    return true;
}

// A test stores its arena in the member and leaves the destruction to TearDown, which also
// releases blocks still allocated. A test that destroys the arena itself must set the member back
// to null, or TearDown would use it again.
struct ArenaFixture : ::testing::Test {
    // Taken as a baseline, so that the final check measures what this test mapped and left behind.
    void SetUp() override { mappedBefore = arena_mapped_bytes(); }
    void TearDown() override {
        if (arena != nullptr) {
            EXPECT_TRUE(arena_verify(arena));
            arena_destroy(arena);
        }
        EXPECT_EQ(arena_mapped_bytes(), mappedBefore);
    }
    mempool_arena* arena = nullptr;
    std::size_t mappedBefore = 0;
};

using ArenaSizes = ArenaFixture;

TEST_F(ArenaSizes, RequestsGetChunksOfTheirClass) {
    arena = arena_create(0, true);
    ASSERT_NE(arena, nullptr);
    // {request, usable}: 16 bytes of overhead per chunk, 32-byte chunks at least, 16-byte steps.
    const std::vector<std::pair<std::size_t, std::size_t>> cases = {
        {0, 16},    {1, 16},    {8, 16},    {16, 16},     {17, 32},     {100, 112},
        {480, 480}, {481, 496}, {496, 496}, {4000, 4000}, {4001, 4016},
    };
    // Usable size is the request plus 16, rounded up to 16 and at least 32, less the 16 again. For
    // 17: 33 becomes 48, leaving 32. For 481: 497 becomes 512, leaving 496.
    for (const auto& [request, usable] : cases) {
        void* const block = arena_malloc(arena, request);
        ASSERT_NE(block, nullptr) << request;
        EXPECT_TRUE(aligned16(block)) << request;
        EXPECT_EQ(arena_usable_size(block), usable) << request;
        EXPECT_EQ(arena_of(block), arena);
        // Writes all requested bytes, so that a block reaching into its neighbour's bookkeeping
        // would upset the check in TearDown.
        fill(block, request, static_cast<std::uint32_t>(request));
    }
    EXPECT_EQ(arena_usable_size(nullptr), 0U);
}

TEST_F(ArenaSizes, CapacityIsRoundedToWholeGranules) {
    // The arena's own data needs room besides the capacity. 512000 bytes leave 12288 spare in two
    // granules, but a capacity of exactly two granules needs a third.
    const std::vector<std::pair<std::size_t, std::size_t>> cases = {
        {0, kGranule}, {1, kGranule}, {512000, 2 * kGranule}, {2 * kGranule, 3 * kGranule}};
    for (const auto& [capacity, mapped] : cases) {
        const std::size_t before = arena_mapped_bytes();
        // Kept out of the fixture's member, because the loop destroys it itself to check the
        // returned byte count.
        mempool_arena* const a = arena_create(capacity, false);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(arena_statistics(a).footprint, mapped) << capacity;
        EXPECT_EQ(arena_statistics(a).segments, 1U);
        EXPECT_EQ(arena_mapped_bytes() - before, mapped);
        // The whole capacity is there at once: one block of it fits without growing.
        void* const block = arena_malloc(a, capacity);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(arena_statistics(a).footprint, mapped) << capacity;
        EXPECT_TRUE(kr::test::mappingContaining(block).has_value());
        EXPECT_EQ(arena_destroy(a), mapped);
        // The old address is only looked up in the memory map here, never read through.
        EXPECT_FALSE(kr::test::mappingContaining(block).has_value());
    }
    errno = 0;
    // Adding overhead and rounding up to a granule would pass SIZE_MAX and wrap to a small number,
    // so the size has to be rejected first.
    EXPECT_EQ(arena_create(SIZE_MAX - 100, true), nullptr);
    EXPECT_EQ(errno, ENOMEM);
}

TEST_F(ArenaSizes, ImpossibleRequestsFailWithEnomem) {
    arena = arena_create(0, true);
    const std::size_t footprint = arena_statistics(arena).footprint;
    // These products do not fit in size_t. With 64 bits, 2^32 * 2^32 wraps to 0, and an unchecked
    // product would pass for a tiny request.
    const std::vector<std::pair<std::size_t, std::size_t>> callocs = {
        {SIZE_MAX, 2}, {SIZE_MAX / 2 + 1, 2}, {std::size_t{1} << 32, std::size_t{1} << 32}};
    for (const auto& [count, size] : callocs) {
        errno = 0;
        EXPECT_EQ(arena_calloc(arena, count, size), nullptr);
        EXPECT_EQ(errno, ENOMEM);
    }
    for (const std::size_t bytes : {SIZE_MAX, SIZE_MAX - 64, SIZE_MAX - 200}) {
        errno = 0;
        EXPECT_EQ(arena_malloc(arena, bytes), nullptr);
        EXPECT_EQ(errno, ENOMEM);
        errno = 0;
        EXPECT_EQ(arena_memalign(arena, 64, bytes), nullptr);
        EXPECT_EQ(errno, ENOMEM);
    }
    errno = 0;
    // SIZE_MAX / 2 + 2 is one more than the largest power of two in size_t, so there is no larger
    // power to round it up to.
    EXPECT_EQ(arena_memalign(arena, SIZE_MAX / 2 + 2, 16), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    void* const block = arena_malloc(arena, 100);
    errno = 0;
    EXPECT_EQ(arena_realloc(arena, block, SIZE_MAX - 10), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    // A failed resize leaves the old block allocated at its old size, and the caller still has to
    // free it.
    EXPECT_EQ(arena_usable_size(block), 112U);
    arena_free(block);
    // Shows that no failed request left a mapping behind.
    EXPECT_EQ(arena_statistics(arena).footprint, footprint);
}

using ArenaReuse = ArenaFixture;

TEST_F(ArenaReuse, FreedBlocksAreReusedAndMerged) {
    arena = arena_create(0, true);
    void* const a = arena_malloc(arena, 100);
    void* const b = arena_malloc(arena, 100);
    // Lies between b and top, so that b, once freed, stays a chunk of its own instead of joining
    // top.
    void* const c = arena_malloc(arena, 100);
    arena_free(b);
    EXPECT_EQ(arena_malloc(arena, 100), b);  // exact fit from its small bin
    arena_free(b);
    arena_free(a);  // merges with b into one 224-byte chunk
    // With overhead, 200 bytes need a 224-byte chunk, more than the 128 bytes that a or b takes
    // alone. Getting a's address back therefore shows that the two were joined.
    void* const merged = arena_malloc(arena, 200);
    EXPECT_EQ(merged, a);
    EXPECT_TRUE(arena_verify(arena));
    arena_free(merged);
    arena_free(c);  // everything flows back into top
    const arena_stats stats = arena_statistics(arena);
    // If merging had missed a neighbour, its bytes would count as free without being part of top.
    EXPECT_EQ(stats.freeBytes, stats.topSize);
}

TEST_F(ArenaReuse, CallocClearsReusedMemory) {
    arena = arena_create(0, true);
    void* const guard = arena_malloc(arena, 16);
    void* const block = arena_malloc(arena, 3000);
    // The blocks on either side stay allocated, so the freed 3000 bytes neither merge with a
    // neighbour nor flow into top.
    void* const after = arena_malloc(arena, 16);
    // Dirties the memory, so that zeros found later can only come from calloc.
    std::memset(block, 0xAB, 3000);
    arena_free(block);
    auto* const zeroed = static_cast<unsigned char*>(arena_calloc(arena, 30, 100));
    // Without the same address the loop below would say nothing about reused memory.
    ASSERT_EQ(zeroed, block);
    for (std::size_t i = 0; i < 3000; ++i) {
        ASSERT_EQ(zeroed[i], 0) << i;
    }
    arena_free(zeroed);
    arena_free(guard);
    arena_free(after);
}

TEST_F(ArenaReuse, ResizingGrowsIntoTopAndShrinksInPlace) {
    arena = arena_create(0, true);
    auto* const block = static_cast<unsigned char*>(arena_malloc(arena, 100));
    fill(block, 100, 1);
    // Nothing lies between the block and top, so the chunk can take what it needs from top and
    // keep its address.
    void* const grown = arena_realloc(arena, block, 50000);
    EXPECT_EQ(grown, block);
    EXPECT_TRUE(intact(grown, 100, 1));
    EXPECT_GE(arena_usable_size(grown), 50000U);
    void* const shrunk = arena_realloc(arena, grown, 40);
    EXPECT_EQ(shrunk, block);
    // 40 + 16 = 56 rounds up to 64, which leaves 48; the rest of the big chunk has been given up.
    EXPECT_EQ(arena_usable_size(shrunk), 48U);
    // With a neighbour behind it the block has to move, keeping its contents.
    void* const neighbour = arena_malloc(arena, 100);
    fill(shrunk, 40, 2);
    void* const moved = arena_realloc(arena, shrunk, 1000);
    EXPECT_NE(moved, shrunk);
    EXPECT_TRUE(intact(moved, 40, 2));
    // Resizing a null pointer works as a plain allocation.
    void* const fresh = arena_realloc(arena, nullptr, 10);
    EXPECT_EQ(arena_usable_size(fresh), 16U);
    arena_free(fresh);
    arena_free(moved);
    arena_free(neighbour);
}

using ArenaLarge = ArenaFixture;

TEST_F(ArenaLarge, LargeRequestsGetAMappingOfTheirOwn) {
    arena = arena_create(0, true);
    const std::size_t footprint = arena_statistics(arena).footprint;
    // More than the single granule of this arena can hold, and large enough not to be served by
    // growing top.
    void* const block = arena_malloc(arena, 300 * kKiB);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(arena_statistics(arena).directMappings, 1U);
    EXPECT_GE(arena_statistics(arena).footprint, footprint + 300 * kKiB);
    std::memset(block, 1, 300 * kKiB);
    const auto mapping = kr::test::mappingContaining(block);
    ASSERT_TRUE(mapping.has_value());
    arena_free(block);
    EXPECT_EQ(arena_statistics(arena).directMappings, 0U);
    // The separate mapping goes back to the system on free instead of being kept for reuse.
    EXPECT_EQ(arena_statistics(arena).footprint, footprint);
    EXPECT_FALSE(kr::test::mappingContaining(block).has_value());
}

TEST_F(ArenaLarge, TheSameRequestIsCarvedFromTopWhenItFits) {
    // The 4 KiB held back leave room for the arena's own data, so the total comes to exactly two
    // granules. Top can then hold 300 KiB, and the free space wins over the size of the request.
    arena = arena_create(512 * kKiB - 4 * kKiB, true);
    ASSERT_EQ(arena_statistics(arena).footprint, 512 * kKiB);
    void* const block = arena_malloc(arena, 300 * kKiB);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(arena_statistics(arena).directMappings, 0U);
    EXPECT_EQ(arena_statistics(arena).footprint, 512 * kKiB);
    arena_free(block);
}

TEST_F(ArenaLarge, CallocOfAFreshMappingIsZero) {
    arena = arena_create(0, true);
    auto* const block = static_cast<unsigned char*>(arena_calloc(arena, 1000, 1000));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(arena_statistics(arena).directMappings, 1U);
    // A step of 997 is shorter than a page, so all pages are sampled, at shifting offsets.
    for (std::size_t i = 0; i < 1000 * 1000; i += 997) {
        ASSERT_EQ(block[i], 0);
    }
    arena_free(block);
}

TEST_F(ArenaLarge, MappedBlocksResizeInPlaceWhileLittleIsIdle) {
    arena = arena_create(0, true);
    // From a mapping of about 1000 KiB, shrinking to 600 leaves some 400 KiB idle, under the limit
    // of 512. Shrinking to 400 would leave about 600, so the block moves.
    void* const block = arena_malloc(arena, 1000 * kKiB);
    fill(block, 4000, 3);
    // {new size, stays}: in place while the mapping keeps at most two granules idle.
    const std::vector<std::pair<std::size_t, bool>> cases = {
        {900 * kKiB, true}, {600 * kKiB, true}, {400 * kKiB, false}};
    void* current = block;
    for (const auto& [size, stays] : cases) {
        void* const resized = arena_realloc(arena, current, size);
        ASSERT_NE(resized, nullptr);
        EXPECT_EQ(resized == current, stays) << size;
        EXPECT_TRUE(intact(resized, 4000, 3));
        current = resized;
    }
    // At 100 bytes the block goes back to an ordinary chunk and its own mapping is dropped, which
    // the count of direct mappings confirms.
    void* const small = arena_realloc(arena, current, 100);
    EXPECT_NE(small, current);
    EXPECT_TRUE(intact(small, 100, 3));
    EXPECT_EQ(arena_statistics(arena).directMappings, 0U);
    arena_free(small);
}

// Takes the granule-sized ranges around an arena's segment so that the next segment can neither
// continue it nor end where it begins.
class Fence {
public:
    // Looks up the mapping that holds the given address and blocks one granule behind it and one
    // in front. If the lookup fails, nothing is taken.
    explicit Fence(const void* inside) {
        const auto mapping = kr::test::mappingContaining(inside);
        if (!mapping) {
            return;
        }
        take(mapping->end);
        take(mapping->begin - kGranule);
    }
    // Copying is ruled out because two owners would unmap the same ranges twice, possibly hitting
    // a mapping placed there in between.
    Fence(const Fence&) = delete;
    Fence& operator=(const Fence&) = delete;
    ~Fence() {
        for (void* p : m_taken) {
            munmap(p, kGranule);
        }
    }

private:
    void take(std::uintptr_t at) {
        // PROT_NONE reserves the addresses without making them accessible. MAP_FIXED_NOREPLACE
        // fails when something already occupies the range instead of replacing it, and an occupied
        // range blocks the arena just as well.
        void* const p = mmap(reinterpret_cast<void*>(at), kGranule, PROT_NONE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p != MAP_FAILED && reinterpret_cast<std::uintptr_t>(p) == at) {
            m_taken.push_back(p);
        } else if (p != MAP_FAILED) {
            munmap(p, kGranule);  // an old kernel took the address as a hint only
        }
    }
    std::vector<void*> m_taken;
};

TEST_F(ArenaLarge, SegmentsThatTouchNothingAreClosedAndReleasedWhenEmpty) {
    arena = arena_create(0, true);
    // 200 KiB out of a 256 KiB granule leave too little for a second such block, so each of the
    // three needs a segment of its own.
    void* const first = arena_malloc(arena, 200 * kKiB);
    // Has to be in place before the next allocation, which could otherwise extend the first
    // segment.
    const Fence fence0(first);
    void* const second = arena_malloc(arena, 200 * kKiB);  // needs a new segment
    ASSERT_EQ(arena_statistics(arena).segments, 2U);
    const Fence fence1(second);
    void* const third = arena_malloc(arena, 200 * kKiB);
    ASSERT_EQ(arena_statistics(arena).segments, 3U);
    ASSERT_TRUE(arena_verify(arena));
    fill(first, 200 * kKiB, 1);
    fill(second, 200 * kKiB, 2);
    fill(third, 200 * kKiB, 3);
    EXPECT_TRUE(intact(first, 200 * kKiB, 1));
    EXPECT_TRUE(intact(second, 200 * kKiB, 2));

    // The middle segment empties: it is unmapped, the others stay.
    const std::size_t footprint = arena_statistics(arena).footprint;
    arena_free(second);
    ASSERT_TRUE(arena_verify(arena));
    // A threshold of 0 asks for everything that can be given back; the first and third segments
    // still hold live blocks and stay.
    arena_trim(arena, 0);
    EXPECT_EQ(arena_statistics(arena).segments, 2U);
    EXPECT_EQ(arena_statistics(arena).footprint, footprint - kGranule);
    EXPECT_FALSE(kr::test::mappingContaining(second).has_value());
    EXPECT_TRUE(intact(first, 200 * kKiB, 1));
    EXPECT_TRUE(intact(third, 200 * kKiB, 3));
    arena_free(first);
    arena_free(third);
}

// An arena placed inside a reservation, with `below` and `above` granules of it on either side that
// a test opens when it wants the arena's next mapping to land there. New mappings take the highest
// hole that fits: arenas that land elsewhere keep those holes filled while the placement lives.
class ArenaPlacement {
public:
    // Reserves below + 1 + above granules in one inaccessible piece, then opens a hole of one
    // granule and creates arenas of minimum size until one lands in it.
    ArenaPlacement(std::size_t below, std::size_t above)
        : m_below(below * kGranule), m_above(above * kGranule) {
        void* const reserved =
            mmap(nullptr, m_below + kGranule + m_above, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (reserved == MAP_FAILED) {
            return;
        }
        m_reserved = static_cast<char*>(reserved);
        m_hole = m_reserved + m_below;
        char* const hole = m_hole;
        munmap(hole, kGranule);
        // Arenas that land elsewhere are kept, because destroying one would reopen its gap and the
        // next attempt could fall into it again. After 256 tries m_arena stays null and the test
        // skips.
        for (int attempt = 0; attempt < 256 && m_arena == nullptr; ++attempt) {
            mempool_arena* const a = arena_create(0, true);
            // The arena record lies in the first page of the arena's first mapping.
            if ((reinterpret_cast<std::uintptr_t>(a) & ~std::uintptr_t{4095}) ==
                reinterpret_cast<std::uintptr_t>(hole)) {
                m_arena = a;
            } else {
                m_misplaced.push_back(a);
            }
        }
    }
    ArenaPlacement(const ArenaPlacement&) = delete;
    ArenaPlacement& operator=(const ArenaPlacement&) = delete;
    // Releases what is left of the reservation and the misplaced arenas. The placed arena is left
    // alone, since the fixture destroys it later in TearDown.
    ~ArenaPlacement() {
        openBelow();
        openAbove();
        for (mempool_arena* a : m_misplaced) {
            arena_destroy(a);
        }
    }

    // Null when the arena could not be placed; the caller owns it.
    [[nodiscard]] mempool_arena* arena() const { return m_arena; }
    // Only an address to compare with: it stays the same after openBelow() has unmapped the range.
    [[nodiscard]] const char* below() const { return m_reserved; }
    void openBelow() {
        if (m_reserved != nullptr && m_below != 0) {
            munmap(m_reserved, m_below);
            // Clearing the size makes a second call do nothing. That matters because by the time
            // the destructor runs, the arena may have mapped this very range for itself.
            m_below = 0;
        }
    }
    void openAbove() {
        if (m_reserved != nullptr && m_above != 0) {
            munmap(m_hole + kGranule, m_above);
            // Cleared for the same reason as the size below: the destructor must not unmap what
            // the arena has since placed here.
            m_above = 0;
        }
    }

private:
    std::size_t m_below;
    std::size_t m_above;
    char* m_reserved = nullptr;
    char* m_hole = nullptr;  // where the arena goes
    mempool_arena* m_arena = nullptr;
    std::vector<mempool_arena*> m_misplaced;
};

TEST_F(ArenaLarge, ASegmentRightBehindTopExtendsIt) {
    ArenaPlacement placement(0, 4);
    arena = placement.arena();
    if (arena == nullptr) {
        GTEST_SKIP() << "could not place an arena";
    }
    // Opened only after the arena is placed, so the hole was one granule wide while the arenas
    // were being created.
    placement.openAbove();
    void* const first = arena_malloc(arena, 200 * kKiB);
    void* const second = arena_malloc(arena, 200 * kKiB);
    // Two blocks of 200 KiB need two granules. A single segment shows that the new granule
    // continued the old one.
    EXPECT_EQ(arena_statistics(arena).segments, 1U);
    EXPECT_EQ(arena_statistics(arena).footprint, 2 * kGranule);
    EXPECT_GT(second, first);
    arena_free(first);
    arena_free(second);
}

TEST_F(ArenaLarge, ASegmentRightInFrontIsMergedWithTheFirst) {
    // The granule above stays reserved, which prevents top from growing upwards, and the one below
    // is opened as the place for the new segment.
    ArenaPlacement placement(1, 1);
    arena = placement.arena();
    if (arena == nullptr) {
        GTEST_SKIP() << "could not place an arena";
    }
    placement.openBelow();
    void* const first = arena_malloc(arena, 200 * kKiB);
    void* const second = arena_malloc(arena, 200 * kKiB);  // too large for what top has left
    // The kernel picks the address. If it chose another place, the test has nothing to show and
    // gives its blocks back before skipping.
    if (static_cast<const char*>(second) < placement.below() ||
        static_cast<const char*>(second) >= placement.below() + kGranule) {
        arena_free(first);
        arena_free(second);
        GTEST_SKIP() << "the new segment did not land in front of the arena";
    }
    EXPECT_EQ(arena_statistics(arena).segments, 1U);
    EXPECT_EQ(arena_statistics(arena).footprint, 2 * kGranule);
    EXPECT_TRUE(arena_verify(arena));
    // What the front leaves over is a free chunk in the bins, before the arena's own record.
    void* const third = arena_malloc(arena, 40 * kKiB);
    // The front granule has somewhat under 56 KiB left behind the second block, enough for 40 KiB.
    // The two comparisons show that the block came from there and not from top.
    EXPECT_GT(third, second);
    EXPECT_LT(static_cast<const char*>(third), placement.below() + kGranule);
    arena_free(second);
    arena_free(third);
    // Verified again because freeing both blocks has just merged chunks within the joined front
    // part.
    EXPECT_TRUE(arena_verify(arena));
    arena_free(first);
}

TEST_F(ArenaLarge, TopBeyondTheTrimThresholdIsGivenBack) {
    // Room for 33 granules, or 8448 KiB, well above the 4800 KiB requested below.
    ArenaPlacement placement(0, 32);
    arena = placement.arena();
    if (arena == nullptr) {
        GTEST_SKIP() << "could not place an arena";
    }
    placement.openAbove();
    std::vector<void*> blocks;
    for (int i = 0; i < 24; ++i) {
        blocks.push_back(arena_malloc(arena, 200 * kKiB));  // below the threshold for own mappings
        ASSERT_NE(blocks.back(), nullptr);
    }
    // One segment that grew granule by granule, packed without gaps.
    const std::size_t grown = arena_statistics(arena).footprint;
    // 24 * (204800 + 16) = 4915584 bytes come to 18.75 granules, rounded up to 19. The spare 65152
    // bytes hold the arena's own data.
    EXPECT_EQ(grown, (24 * (200 * kKiB + 16) + kGranule - 1) / kGranule * kGranule);
    EXPECT_EQ(arena_statistics(arena).segments, 1U);
    EXPECT_EQ(arena_statistics(arena).directMappings, 0U);
    // Freed from the lowest address up, so the free space reaches top only with the last block,
    // which then grows in one go.
    for (void* block : blocks) {
        arena_free(block);
        ASSERT_TRUE(arena_verify(arena));
    }
    // The last free left top past 2 MiB: all but the granule that top may keep went back.
    EXPECT_LE(arena_statistics(arena).footprint, 2 * kGranule);
    // The peak is remembered after memory has been returned.
    EXPECT_EQ(arena_statistics(arena).maxFootprint, grown);
    EXPECT_FALSE(kr::test::mappingContaining(blocks.back()).has_value());
}

using ArenaAlignment = ArenaFixture;

TEST_F(ArenaAlignment, AlignedBlocksHonourAnyAlignment) {
    arena = arena_create(0, true);
    // {alignment asked, alignment guaranteed}
    const std::vector<std::pair<std::size_t, std::size_t>> alignments = {
        {0, 16}, {8, 16}, {16, 16}, {32, 32}, {48, 64}, {64, 64}, {100, 128}, {4096, 4096}, {65536, 65536}};
    const std::vector<std::size_t> sizes = {1, 40, 500, 5000, 300 * kKiB};
    std::vector<void*> blocks;
    std::uint32_t seed = 0;
    for (const auto& [alignment, guaranteed] : alignments) {
        for (const std::size_t size : sizes) {
            void* const block = arena_memalign(arena, alignment, size);
            ASSERT_NE(block, nullptr) << alignment << " " << size;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % guaranteed, 0U) << alignment << " " << size;
            EXPECT_GE(arena_usable_size(block), size);
            fill(block, size, ++seed);
            blocks.push_back(block);
        }
        ASSERT_TRUE(arena_verify(arena)) << alignment;
    }
    // The seeds are counted again in the order of allocation. The inner loop ran over the sizes,
    // so block i has size i modulo 5.
    seed = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_TRUE(intact(blocks[i], sizes[i % sizes.size()], ++seed)) << i;
        arena_free(blocks[i]);
    }
    // The 300 KiB blocks may have had their own mappings; none may remain after the frees.
    EXPECT_EQ(arena_statistics(arena).directMappings, 0U);
}

using ArenaStress = ArenaFixture;

// Random allocations, resizes and frees of every size range, checked against their contents and
// the arena's own consistency.
TEST_F(ArenaStress, RandomOperationsKeepTheArenaConsistent) {
    arena = arena_create(0, true);
    // What the test remembers about a block: enough to recompute its pattern at any later step.
    struct Live {
        void* block;
        std::size_t size;
        std::uint32_t seed;
    };
    std::vector<Live> live;
    // The standard fixes the output of mt19937 for a given seed, so a failing step can be reached
    // again.
    std::mt19937 random(12345);
    // Of the requests, 60% are under 500 bytes, 30% lie between 500 and 8499, 8% reach up to
    // 207999 and 2% start at 256 KiB, so small chunks, large chunks and mappings mix.
    const auto pickSize = [&]() -> std::size_t {
        const unsigned kind = random() % 100;
        if (kind < 60) {
            return random() % 500;
        }
        if (kind < 90) {
            return 500 + random() % 8000;
        }
        if (kind < 98) {
            return 8000 + random() % 200000;
        }
        return 256 * kKiB + random() % (300 * kKiB);
    };
    std::uint32_t seed = 0;
    for (int step = 0; step < 6000; ++step) {
        const unsigned op = random() % 10;
        // Half of the draws allocate, two in ten resize and three in ten free. An empty list
        // forces an allocation, since the other branches pick an entry by modulo of the list's
        // size.
        if (op < 5 || live.empty()) {
            const std::size_t size = pickSize();
            // Draw 1 asks for an alignment between 32 and 32 << 7 = 4096.
            void* const block = (op == 1) ? arena_memalign(arena, std::size_t{32} << (random() % 8), size)
                                          : arena_malloc(arena, size);
            ASSERT_NE(block, nullptr);
            ++seed;
            fill(block, size, seed);
            live.push_back(Live{block, size, seed});
        } else if (op < 7) {
            Live& item = live[random() % live.size()];
            const std::size_t size = pickSize();
            void* const resized = arena_realloc(arena, item.block, size);
            ASSERT_NE(resized, nullptr);
            // Only the shorter of the two lengths is preserved by a resize; bytes beyond the old
            // size have no defined contents.
            ASSERT_TRUE(intact(resized, std::min(size, item.size), item.seed));
            // A new seed and a full refill bring the record and all bytes of the resized block
            // back in step.
            item = Live{resized, size, ++seed};
            fill(resized, size, seed);
        } else {
            const std::size_t index = random() % live.size();
            ASSERT_TRUE(intact(live[index].block, live[index].size, live[index].seed));
            arena_free(live[index].block);
            // Moves the last entry into the gap, which avoids shifting the list; the order of live
            // blocks does not matter.
            live[index] = live.back();
            live.pop_back();
        }
        // The check runs only now and then, while the contents are compared at each resize and
        // free.
        if (step % 97 == 0) {
            ASSERT_TRUE(arena_verify(arena)) << step;
        }
    }
    for (const Live& item : live) {
        ASSERT_TRUE(intact(item.block, item.size, item.seed));
        arena_free(item.block);
    }
    ASSERT_TRUE(arena_verify(arena));
    EXPECT_EQ(arena_statistics(arena).directMappings, 0U);
}

TEST_F(ArenaStress, DestroyUnmapsEverythingStillAllocated) {
    arena = arena_create(0, true);
    std::vector<void*> samples;
    for (int i = 0; i < 40; ++i) {
        samples.push_back(arena_malloc(arena, 100 * kKiB));  // grows by segments
    }
    // These two are large enough to get their own mappings, so destroying the arena has to find
    // those besides its segments.
    samples.push_back(arena_malloc(arena, 2000 * kKiB));
    samples.push_back(arena_memalign(arena, 4096, 700 * kKiB));
    ASSERT_GE(arena_statistics(arena).directMappings, 2U);
    const std::size_t footprint = arena_statistics(arena).footprint;
    // The return value counts the bytes unmapped, which must be the whole footprint, although no
    // block was freed.
    EXPECT_EQ(arena_destroy(arena), footprint);
    // Stops TearDown from verifying and destroying the arena a second time.
    arena = nullptr;
    for (void* block : samples) {
        EXPECT_FALSE(kr::test::mappingContaining(block).has_value());
    }
}

using ArenaDeathTest = ArenaFixture;

// EXPECT_DEATH runs its statement in a child process, so the damage done there does not reach the
// parent. Both blocks are still allocated afterwards and are freed normally at the end.
TEST_F(ArenaDeathTest, CorruptionAndForeignPointersAbort) {
    arena = arena_create(0, true);
    void* const block = arena_malloc(arena, 100);
    void* const keep = arena_malloc(arena, 100);
    EXPECT_DEATH(
        {
            arena_free(block);
            arena_free(block);
        },
        "");
    // Static storage that no arena handed out, aligned to 16 so that alignment alone does not give
    // the pointer away.
    alignas(16) static unsigned char foreign[256] = {};
    EXPECT_DEATH(arena_free(foreign + 64), "");
    // The first block has 112 usable bytes and its neighbour starts 128 bytes on, so keep - 16 is
    // the first byte past the block. Freeing the block must notice the changed word. The empty
    // pattern accepts any output.
    EXPECT_DEATH(
        {
            // An overrun that rewrites the next chunk's footer word.
            std::memset(static_cast<unsigned char*>(keep) - 16, 0x5A, 8);
            arena_free(block);
        },
        "");
    arena_free(block);
    arena_free(keep);
}

}  // namespace
