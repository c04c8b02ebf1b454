/*
 * Carves 16-byte-aligned blocks out of mapped memory for an arena, whose own record lives in the
 * first chunk of its first mapping. Depending on size, a request tries the small bins, the tree
 * bins, the designated victim (dv) and top, and sysAlloc maps more when these fail. Freeing finds
 * the arena again through a footer behind the block, merges the chunk with free neighbours and may
 * hand mappings back. Bins, dv, top and segments are shared state, changed under ArenaLock if the
 * arena was created with locking. arena_create has to come first, since it sets up the page size
 * and magic used everywhere else.
 */
#include "engine/memory/MempoolArena.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#if defined(KR_MEMPOOL_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using std::size_t;

constexpr size_t kWord = sizeof(size_t);
constexpr size_t kAlignment = 2 * kWord;
constexpr size_t kAlignMask = kAlignment - 1;
constexpr size_t kChunkOverhead = 2 * kWord;  // head and footer
constexpr size_t kMinChunk = 4 * kWord;       // room for the two bin links of a free chunk
constexpr size_t kMinRequest = kMinChunk - kChunkOverhead;
// Unsigned wraparound makes this 2^64 - 128 with 8-byte words. Any request below it can be padded
// by up to 31 bytes without overflowing.
constexpr size_t kMaxRequest = (~kMinChunk + 1) << 2;

// In a chunk's head, kPinuse says that the chunk before it in memory is in use and kCinuse that
// the chunk itself is. Together they decide what the chunk's prevFoot word means: the size of a
// free predecessor, the footer of a used one, or the offset of a direct chunk.
constexpr size_t kPinuse = 1;
constexpr size_t kCinuse = 2;
constexpr size_t kInuseBits = kPinuse | kCinuse;
constexpr size_t kFlagBits = 7;
// Chunk sizes and mapping offsets are multiples of 16, so bit 0 of the previous-size word is free
// to carry this mark.
constexpr size_t kDirectBit = 1;  // in the previous-size word
// Reads as an in-use chunk of one word, which is below kMinChunk and so cannot be confused with a
// real chunk. Merging stops at it because it counts as in use.
constexpr size_t kFenceHead = kInuseBits | kWord;

constexpr unsigned kSmallBins = 32;
constexpr unsigned kTreeBins = 32;
constexpr unsigned kSmallShift = 4;  // small bins are one alignment step apart
constexpr unsigned kTreeShift = 9;
constexpr size_t kMinLargeSize = size_t{1} << kTreeShift;
constexpr size_t kMaxSmallSize = kMinLargeSize - 1;
// Comes to 480 with 8-byte words: 480 bytes pad to a 496-byte chunk, the last small bin, while 481
// pad to 512, the first tree size.
constexpr size_t kMaxSmallRequest = kMaxSmallSize - kAlignMask - kChunkOverhead;

constexpr size_t kGranularity = size_t{256} * 1024;
constexpr size_t kDirectThreshold = size_t{256} * 1024;
constexpr size_t kTrimThreshold = size_t{2} * 1024 * 1024;
// Counts frees that end in a tree bin; after this many, freeLocked looks for older segments that
// have become empty.
constexpr size_t kReleaseChecks = 4095;

constexpr uint32_t kSegmentMapped = 1;

static_assert(kAlignment == alignof(std::max_align_t), "blocks must keep malloc's alignment");

// prevFoot describes the chunk before this one and is written on its behalf. The caller's data
// starts at fd, so fd and bk mean something only while the chunk is free and listed in a bin.
struct Chunk {
    size_t prevFoot;
    size_t head;
    Chunk* fd;
    Chunk* bk;
};

// Laid over free chunks of 512 bytes or more, which leaves ample room for the extra links. Chunks
// of equal size form a ring through fd and bk, and one of them is the trie node that carries valid
// child and parent links.
struct TreeChunk : Chunk {
    TreeChunk* child[2];
    TreeChunk* parent;
    uint32_t index;
    uint32_t inTrie;  // 0 for a chunk that only hangs in the ring of an equal-sized trie node
};

struct Segment {
    char* base;
    size_t size;
    Segment* next;
    uint32_t flags;
};

// Front of every direct mapping: the arena keeps them listed so that destroying it unmaps them too.
struct DirectLink {
    DirectLink* next;
    DirectLink* prev;
    size_t size;   // of the whole mapping
    Chunk* chunk;  // moves up when an aligned allocation gives back the front of the mapping
};
constexpr size_t kDirectHeader = sizeof(DirectLink);
constexpr size_t kDirectTrailer = 4 * kWord;  // footer, fence head, and a zero head behind it
static_assert(kDirectHeader % kAlignment == 0);

// Adds the overhead and rounds up to 16. For example, 100 bytes give (100 + 16 + 15) & ~15 = 128,
// of which 112 are usable.
constexpr size_t padRequest(size_t n) {
    return (n + kChunkOverhead + kAlignMask) & ~kAlignMask;
}
constexpr size_t requestToSize(size_t n) {
    return n < kMinRequest ? kMinChunk : padRequest(n);
}

// The tail a segment keeps behind top: when a newer segment takes over as top, the record of this
// one and the fences that close it are written there.
constexpr size_t kSegmentRecordChunk = padRequest(sizeof(Segment));
// With 8-byte words this is 48 + 32 = 80 bytes. The last 32 hold the footer of the record chunk
// and three fence heads.
constexpr size_t kTopFootSize = kSegmentRecordChunk + kMinChunk;
// The extra alignment step makes top strictly larger than the request after a new mapping, since
// carving from top must leave a non-empty top behind.
constexpr size_t kSysAllocPadding = kTopFootSize + kAlignment;

struct Params {
    size_t magic = 0;
    size_t pageSize = 0;
};
Params g_params;
std::once_flag g_params_once;
std::atomic<size_t> g_mapped_bytes{0};

// Runs once per process, before an arena exists. It insists on a power-of-two page size because
// alignUp rounds with a mask.
void initParams() {
    std::call_once(g_params_once, [] {
        const long page = sysconf(_SC_PAGESIZE);
        if (page <= 0 || (static_cast<size_t>(page) & (static_cast<size_t>(page) - 1)) != 0) {
            std::abort();
        }
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        size_t magic = static_cast<size_t>(now.tv_sec) * 1000000007ULL + static_cast<size_t>(now.tv_nsec);
        magic ^= 0x9e3779b97f4a7c15ULL;
        magic ^= magic >> 29;
        // Bit 3 ends up set and bits 0 to 2 clear. An arena address is 16-byte aligned, so XOR
        // with the magic gives a footer with bit 3 set, whereas the size stored behind a free
        // chunk has that bit clear.
        magic |= 8;
        magic &= ~size_t{7};
        g_params.pageSize = static_cast<size_t>(page);
        g_params.magic = magic;
    });
}

[[noreturn]] void corrupted() {
    std::abort();
}

// ---- Mappings ---------------------------------------------------------------------------------

void registerRoot([[maybe_unused]] const void* base, [[maybe_unused]] size_t size) {
#if defined(KR_MEMPOOL_ASAN)
    // Objects of the rest of the program may be referenced only from pool memory.
    __lsan_register_root_region(base, size);
#endif
}

void unregisterRoot([[maybe_unused]] const void* base, [[maybe_unused]] size_t size) {
#if defined(KR_MEMPOOL_ASAN)
    __lsan_unregister_root_region(base, size);
#endif
}

// The hint is only a wish: without MAP_FIXED the kernel may place the mapping elsewhere, so
// callers must look at the address they get. Sanitizer builds start with the whole range poisoned,
// and blocks are opened up one by one as they are handed out.
char* mapPages(void* hint, size_t size) {
    void* mem = mmap(hint, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) {
        return nullptr;
    }
    g_mapped_bytes.fetch_add(size, std::memory_order_relaxed);
    mempool_detail::poison(mem, size);
    return static_cast<char*>(mem);
}

bool unmapPages(void* mem, size_t size) {
    // Clean shadow, so that whoever maps this range next starts unpoisoned.
    mempool_detail::unpoison(mem, size);
    // On failure the range is still mapped and still counted, so the poison is put back and the
    // caller has to restore its own bookkeeping.
    if (munmap(mem, size) != 0) {
        mempool_detail::poison(mem, size);
        return false;
    }
    g_mapped_bytes.fetch_sub(size, std::memory_order_relaxed);
    return true;
}

// Requires a power-of-two unit. Returns false instead of wrapping: with unit 4096, any value above
// SIZE_MAX - 4095 is refused.
bool alignUp(size_t value, size_t unit, size_t& out) {
    if (value > SIZE_MAX - (unit - 1)) {
        return false;
    }
    out = (value + unit - 1) & ~(unit - 1);
    return true;
}

// ---- Chunk helpers ----------------------------------------------------------------------------

inline Chunk* chunkAt(void* base, size_t offset) {
    return reinterpret_cast<Chunk*>(static_cast<char*>(base) + offset);
}
inline Chunk* chunkBefore(void* base, size_t offset) {
    return reinterpret_cast<Chunk*>(static_cast<char*>(base) - offset);
}
inline char* chunkToMem(Chunk* p) {
    return reinterpret_cast<char*>(p) + 2 * kWord;
}
inline Chunk* memToChunk(const void* mem) {
    return reinterpret_cast<Chunk*>(const_cast<char*>(static_cast<const char*>(mem)) - 2 * kWord);
}
inline size_t chunkSize(const Chunk* p) {
    return p->head & ~kFlagBits;
}
inline bool cinuse(const Chunk* p) {
    return (p->head & kCinuse) != 0;
}
inline bool pinuse(const Chunk* p) {
    return (p->head & kPinuse) != 0;
}
// The in-use bit of the predecessor is tested first because prevFoot is a size or an offset only
// while that bit is clear. A free predecessor's size has bit 0 clear, so it does not pass as
// direct.
inline bool isDirect(const Chunk* p) {
    return (p->head & kPinuse) == 0 && (p->prevFoot & kDirectBit) != 0;
}
inline Chunk* nextChunk(Chunk* p) {
    return chunkAt(p, chunkSize(p));
}
inline bool isSmall(size_t s) {
    return (s >> kSmallShift) < kSmallBins;
}
inline size_t smallIndexSize(unsigned i) {
    return static_cast<size_t>(i) << kSmallShift;
}
inline char* asChars(void* p) {
    return static_cast<char*>(p);
}

inline uint32_t indexBit(unsigned i) {
    return uint32_t{1} << i;
}
// Gives all bits strictly above the given one: for 8 it yields bits 4 to 31. For bit 31 the shift
// drops out and the result is 0, meaning no higher bin.
inline uint32_t bitsAbove(uint32_t bit) {
    return (bit << 1) | (~(bit << 1) + 1);
}
inline uint32_t lowestBit(uint32_t x) {
    return x & (~x + 1);
}
inline unsigned bitIndex(uint32_t x) {
    return static_cast<unsigned>(__builtin_ctz(x));
}

// Two bins cover each power of two, split at its midpoint: 512 to 767 go to bin 0, 768 to 1023 to
// bin 1, 1024 to 1535 to bin 2. The last bin takes everything from 24 MiB upwards.
unsigned treeIndex(size_t s) {
    const size_t x = s >> kTreeShift;
    if (x == 0) {
        return 0;
    }
    if (x > 0xFFFF) {
        return kTreeBins - 1;
    }
    const unsigned k = 63u - static_cast<unsigned>(__builtin_clzll(x));
    return (k << 1) + static_cast<unsigned>((s >> (k + kTreeShift - 1)) & 1);
}

// Shifts a size so that the first bit a bin's trie branches on is the top bit.
unsigned trieShift(unsigned index) {
    // For bin 0 the shift is 56, which moves bit 7 to the top: among sizes 512 to 767 that is the
    // first bit that can differ. The last bin has no upper limit, so it branches from bit 63 down.
    return index == kTreeBins - 1 ? 0 : 63u - ((index >> 1) + kTreeShift - 2);
}

inline TreeChunk* leftmostChild(const TreeChunk* t) {
    return t->child[0] != nullptr ? t->child[0] : t->child[1];
}

}  // namespace

// Holds the free space of one arena in three forms: the bins, the designated victim dv (a
// remainder that small requests are cut from) and top (the end of the newest segment). dv and top
// are in no bin. A set bit in smallMap or treeMap means exactly that the bin is non-empty, which
// lets searches skip empty bins.
struct mempool_arena {
    uint32_t smallMap = 0;
    uint32_t treeMap = 0;
    size_t dvSize = 0;
    size_t topSize = 0;
    // Lowest address mapped so far; it is lowered by new mappings and not raised again when memory
    // is returned.
    char* leastAddr = nullptr;
    Chunk* dv = nullptr;
    Chunk* top = nullptr;
    size_t trimCheck = kTrimThreshold;
    size_t releaseChecks = kReleaseChecks;
    size_t footprint = 0;
    size_t maxFootprint = 0;
    Chunk smallBins[kSmallBins];
    TreeChunk* treeBins[kTreeBins] = {};
    bool useLock = true;
    bool useDirect = true;
    // Recursive, so a thread that already holds it through arena_lock can still call arena_malloc
    // or arena_free on the same arena.
    std::recursive_mutex mutex;
    Segment seg{};  // the newest segment, which holds top; older ones are listed behind it
    DirectLink* direct = nullptr;
    size_t magic = 0;
    mempool* owner = nullptr;
};

namespace {

using Arena = mempool_arena;

// Holds the arena's mutex for a scope, or does nothing if the arena was created without locking;
// then the caller has to keep other threads out. release may be called early, and the destructor
// does not unlock a second time.
class ArenaLock {
public:
    explicit ArenaLock(Arena* m) : m_arena(m->useLock ? m : nullptr) {
        if (m_arena != nullptr) {
            m_arena->mutex.lock();
        }
    }
    ArenaLock(const ArenaLock&) = delete;
    ArenaLock& operator=(const ArenaLock&) = delete;
    ~ArenaLock() { release(); }
    void release() {
        if (m_arena != nullptr) {
            m_arena->mutex.unlock();
            m_arena = nullptr;
        }
    }

private:
    Arena* m_arena;
};

inline void checkArena(const Arena* m) {
    if (m->magic != g_params.magic) {
        corrupted();
    }
}

// A cheap plausibility test against the lower bound only. It says nothing about whether the
// address lies in one of the arena's segments.
inline bool okAddress(const Arena* m, const void* p) {
    return static_cast<const char*>(p) >= m->leastAddr;
}

// The footer goes into the word behind the chunk, which is the prevFoot of its successor. It is
// valid while this chunk is in use; freeing overwrites it with the chunk's size.
inline void setFoot(const Arena* m, Chunk* p, size_t s) {
    chunkAt(p, s)->prevFoot = reinterpret_cast<size_t>(m) ^ g_params.magic;
}

// Recovers the arena from a block alone, without a lock, so the block must still be in use. The
// alignment test comes before the pointer is followed, and checkArena then compares the magic in
// the record.
Arena* arenaFromFooter(const Chunk* p) {
    const size_t footer = chunkAt(const_cast<Chunk*>(p), chunkSize(p))->prevFoot ^ g_params.magic;
    // Footers of free chunks and stray words fail this test through the magic's bit 3.
    if ((footer & kAlignMask) != 0 || footer == 0) {
        corrupted();
    }
    Arena* m = reinterpret_cast<Arena*>(footer);  // NOLINT(performance-no-int-to-ptr): footers hold addresses
    checkArena(m);
    return m;
}

// Keeps the chunk's own kPinuse bit, so it suits chunks whose predecessor may be free, such as
// blocks being resized or split.
inline void setInuse(const Arena* m, Chunk* p, size_t s) {
    p->head = (p->head & kPinuse) | s | kCinuse;
    chunkAt(p, s)->head |= kPinuse;
    setFoot(m, p, s);
}
// For taking a whole free chunk. Its predecessor must be in use, which holds because two
// neighbouring free chunks are merged, and the successor now has to learn that its predecessor is
// used.
inline void setInuseAndPinuse(const Arena* m, Chunk* p, size_t s) {
    p->head = s | kPinuse | kCinuse;
    chunkAt(p, s)->head |= kPinuse;
    setFoot(m, p, s);
}
// For cutting the front off a larger free chunk. It leaves the successor's head alone, because the
// caller writes the head of the remainder itself.
inline void setSizeAndPinuseOfInuse(const Arena* m, Chunk* p, size_t s) {
    p->head = s | kPinuse | kCinuse;
    setFoot(m, p, s);
}
// Assumes that the successor already has kPinuse clear. When the chunk was in use until now,
// setFreeWithPinuse is needed instead.
inline void setSizeAndPinuseOfFree(Chunk* p, size_t s) {
    p->head = s | kPinuse;
    chunkAt(p, s)->prevFoot = s;
}
inline void setFreeWithPinuse(Chunk* p, size_t s, Chunk* next) {
    next->head &= ~kPinuse;
    setSizeAndPinuseOfFree(p, s);
}

// ---- Bins -------------------------------------------------------------------------------------

inline Chunk* smallBin(Arena* m, unsigned i) {
    return &m->smallBins[i];
}

// Inserts at the front, where takeFirstSmall also takes from, so the most recently freed chunk of
// a size is reused first. The bin head is the ring's sentinel.
void insertSmall(Arena* m, Chunk* p, size_t s) {
    const auto i = static_cast<unsigned>(s >> kSmallShift);
    Chunk* b = smallBin(m, i);
    Chunk* f = b;
    if ((m->smallMap & indexBit(i)) == 0) {
        m->smallMap |= indexBit(i);
    } else {
        f = b->fd;
        if (!okAddress(m, f)) {
            corrupted();
        }
    }
    b->fd = p;
    f->bk = p;
    p->fd = f;
    p->bk = b;
}

void unlinkSmall(Arena* m, Chunk* p, size_t s) {
    const auto i = static_cast<unsigned>(s >> kSmallShift);
    Chunk* const b = smallBin(m, i);
    Chunk* const f = p->fd;
    Chunk* const k = p->bk;
    if ((f != b && (!okAddress(m, f) || f->bk != p)) || (k != b && (!okAddress(m, k) || k->fd != p))) {
        corrupted();
    }
    // Both neighbours are equal only when both are the sentinel, so the bin becomes empty and its
    // bit must go.
    if (f == k) {
        m->smallMap &= ~indexBit(i);
    }
    f->bk = k;
    k->fd = f;
}

Chunk* takeFirstSmall(Arena* m, unsigned i) {
    Chunk* const b = smallBin(m, i);
    Chunk* const p = b->fd;
    Chunk* const f = p->fd;
    if (!okAddress(m, p) || (f != b && (!okAddress(m, f) || f->bk != p))) {
        corrupted();
    }
    if (f == b) {
        m->smallMap &= ~indexBit(i);
    }
    b->fd = f;
    f->bk = b;
    return p;
}

// Adds a free chunk to the trie of its bin. The path follows the bits of the size from the top
// down and ends at the first empty child slot, so a node shares its leading bits with the sizes
// below it but may be larger or smaller than they are.
void insertLarge(Arena* m, TreeChunk* x, size_t s) {
    const unsigned i = treeIndex(s);
    x->index = i;
    x->child[0] = x->child[1] = nullptr;
    x->inTrie = 1;
    if ((m->treeMap & indexBit(i)) == 0) {
        m->treeMap |= indexBit(i);
        m->treeBins[i] = x;
        x->parent = nullptr;
        x->fd = x->bk = x;
        return;
    }
    TreeChunk* t = m->treeBins[i];
    // In bin 0 with a 512-byte root, a chunk of 640 has bit 7 set and goes to child[1], while 576
    // goes to child[0] and would branch on bit 6 one level further down.
    size_t k = s << trieShift(i);
    for (;;) {
        if (chunkSize(t) != s) {
            TreeChunk** c = &t->child[(k >> 63) & 1];
            k <<= 1;
            if (*c != nullptr) {
                t = *c;
                continue;
            }
            if (!okAddress(m, t)) {
                corrupted();
            }
            *c = x;
            x->parent = t;
            x->fd = x->bk = x;
            return;
        }
        TreeChunk* const f = static_cast<TreeChunk*>(t->fd);
        if (!okAddress(m, t) || !okAddress(m, f)) {
            corrupted();
        }
        // An equal-sized chunk joins the ring behind the trie node. Its inTrie of 0 tells
        // unlinkLarge that no parent or bin points at it.
        t->fd = f->bk = x;
        x->fd = f;
        x->bk = t;
        x->parent = nullptr;
        x->inTrie = 0;
        return;
    }
}

void unlinkLarge(Arena* m, TreeChunk* x) {
    TreeChunk* const xp = x->parent;
    TreeChunk* r = nullptr;
    if (x->bk != x) {
        TreeChunk* const f = static_cast<TreeChunk*>(x->fd);
        r = static_cast<TreeChunk*>(x->bk);
        if (!okAddress(m, f) || f->bk != x || r->fd != x) {
            corrupted();
        }
        f->bk = r;
        r->fd = f;
    } else {
        TreeChunk** rp = &x->child[1];
        r = *rp;
        if (r == nullptr) {
            rp = &x->child[0];
            r = *rp;
        }
        if (r != nullptr) {
            // Any leaf of x's subtree may stand in x's place: its size fits every bit above it.
            for (;;) {
                TreeChunk** cp = &r->child[1];
                if (*cp == nullptr) {
                    cp = &r->child[0];
                }
                if (*cp == nullptr) {
                    break;
                }
                rp = cp;
                r = *rp;
            }
            if (!okAddress(m, rp)) {
                corrupted();
            }
            *rp = nullptr;
        }
    }
    // A plain ring member held no place in the trie, so unlinking it from the ring was enough.
    if (x->inTrie == 0) {
        return;
    }
    if (xp == nullptr) {
        m->treeBins[x->index] = r;
        if (r == nullptr) {
            m->treeMap &= ~indexBit(x->index);
        }
    } else {
        if (!okAddress(m, xp)) {
            corrupted();
        }
        xp->child[xp->child[0] == x ? 0 : 1] = r;
    }
    if (r == nullptr) {
        return;
    }
    r->parent = xp;
    r->inTrie = 1;
    r->index = x->index;
    for (int c = 0; c < 2; ++c) {
        r->child[c] = x->child[c];
        if (r->child[c] != nullptr) {
            r->child[c]->parent = r;
        }
    }
}

void insertChunk(Arena* m, Chunk* p, size_t s) {
    if (isSmall(s)) {
        insertSmall(m, p, s);
    } else {
        insertLarge(m, static_cast<TreeChunk*>(p), s);
    }
}

void unlinkChunk(Arena* m, Chunk* p, size_t s) {
    if (isSmall(s)) {
        unlinkSmall(m, p, s);
    } else {
        unlinkLarge(m, static_cast<TreeChunk*>(p));
    }
}

// The new remainder becomes the victim and the old one moves to a bin, which may be a small or a
// tree bin because merging can make the victim large. The chunk's head and size word must already
// be written.
void replaceDv(Arena* m, Chunk* p, size_t s) {
    if (m->dvSize != 0) {
        insertChunk(m, m->dv, m->dvSize);
    }
    m->dv = p;
    m->dvSize = s;
}

// ---- Segments ---------------------------------------------------------------------------------

void initTop(Arena* m, Chunk* p, size_t psize) {
    // Top carries kPinuse because a free chunk in front of it would have been merged into it. The
    // reserved tail lies behind top and is not counted in topSize.
    m->top = p;
    m->topSize = psize;
    p->head = psize | kPinuse;
    chunkAt(p, psize)->head = kTopFootSize;
    // Re-arms trimming, which sysTrim switches off when it finds nothing to return.
    m->trimCheck = kTrimThreshold;
}

void noteFootprint(Arena* m, size_t added) {
    m->footprint += added;
    if (m->footprint > m->maxFootprint) {
        m->maxFootprint = m->footprint;
    }
}

Segment* segmentHolding(Arena* m, const void* addr) {
    for (Segment* sp = &m->seg; sp != nullptr; sp = sp->next) {
        if (static_cast<const char*>(addr) >= sp->base &&
            static_cast<const char*>(addr) < sp->base + sp->size) {
            return sp;
        }
    }
    return nullptr;
}

void resizeSegment(Segment* sp, char* base, size_t size) {
    // The old range has to be unregistered before base and size change, since the sanitizer knows
    // the region by its former bounds.
    unregisterRoot(sp->base, sp->size);
    sp->base = base;
    sp->size = size;
    registerRoot(base, size);
}

// A new segment that touches no other becomes top; the old top is closed: the old segment's
// record and fences go into its reserved tail and what remains of old top goes into the bins.
void addSegment(Arena* m, char* tbase, size_t tsize) {
    Chunk* const oldTop = m->top;
    const size_t oldTopSize = m->topSize;
    char* const oldEnd = m->seg.base + m->seg.size;
    // A rest of old top too small to be a chunk is swallowed by the record. Otherwise the record
    // goes exactly into the reserved tail behind old top.
    Chunk* const sp = oldTopSize >= kMinChunk ? chunkAt(oldTop, oldTopSize) : oldTop;

    initTop(m, reinterpret_cast<Chunk*>(tbase), tsize - kTopFootSize);

    setSizeAndPinuseOfInuse(m, sp, kSegmentRecordChunk);
    // Copies the description of the old segment into that segment before m->seg is overwritten.
    // The list therefore needs no allocation, but unmapping a segment also destroys its list node.
    auto* const record = new (chunkToMem(sp)) Segment(m->seg);
    m->seg = Segment{tbase, tsize, record, kSegmentMapped};
    registerRoot(tbase, tsize);

    // Fills the rest of the tail with fence heads one word apart. With the usual 80-byte tail the
    // record chunk takes 48 bytes, and the heads land 56, 64 and 72 bytes behind its start, just
    // short of the segment's end.
    for (Chunk* fence = chunkAt(sp, kSegmentRecordChunk);;) {
        Chunk* const following = chunkAt(fence, kWord);
        fence->head = kFenceHead;
        if (reinterpret_cast<char*>(&following->head) >= oldEnd) {
            break;
        }
        fence = following;
    }
    if (sp != oldTop) {
        setFreeWithPinuse(oldTop, oldTopSize, sp);
        insertChunk(m, oldTop, oldTopSize);
    }
}

// The new space ends where segment `oldBase` begins: allocate from its front and merge the rest
// with the old segment's first chunk.
void* prependAlloc(Arena* m, char* newBase, char* oldBase, size_t nb) {
    Chunk* const p = reinterpret_cast<Chunk*>(newBase);
    Chunk* oldFirst = reinterpret_cast<Chunk*>(oldBase);
    const size_t psize = static_cast<size_t>(oldBase - newBase);
    Chunk* const q = chunkAt(p, nb);
    size_t qsize = psize - nb;
    setSizeAndPinuseOfInuse(m, p, nb);
    // Top and the designated victim are tracked outside the bins, so in these two cases their
    // start and size are moved down instead of inserting a new chunk.
    if (oldFirst == m->top) {
        m->topSize += qsize;
        m->top = q;
        q->head = m->topSize | kPinuse;
    } else if (oldFirst == m->dv) {
        m->dvSize += qsize;
        m->dv = q;
        setSizeAndPinuseOfFree(q, m->dvSize);
    } else {
        // A free first chunk must leave its bin under its old size before it is absorbed. The
        // chunk behind it is then the one whose head has to record a free predecessor.
        if (!cinuse(oldFirst)) {
            const size_t nsize = chunkSize(oldFirst);
            unlinkChunk(m, oldFirst, nsize);
            oldFirst = chunkAt(oldFirst, nsize);
            qsize += nsize;
        }
        setFreeWithPinuse(q, qsize, oldFirst);
        insertChunk(m, q, qsize);
    }
    return chunkToMem(p);
}

// Unmaps older segments that hold nothing but one free chunk and returns the number of bytes given
// back. The newest segment is skipped because top lives there, and the segment with the arena
// record stays because that record's chunk is in use.
size_t releaseUnusedSegments(Arena* m) {
    size_t released = 0;
    size_t segments = 0;
    Segment* pred = &m->seg;
    Segment* sp = pred->next;
    while (sp != nullptr) {
        char* const base = sp->base;
        const size_t size = sp->size;
        // The list node lies inside the segment it describes, so the successor must be read before
        // unmapping.
        Segment* const next = sp->next;
        ++segments;
        if ((sp->flags & kSegmentMapped) != 0) {
            Chunk* const p = reinterpret_cast<Chunk*>(base);
            const size_t psize = chunkSize(p);
            // The first chunk has to be free and reach at least to the reserved tail, so that no
            // used block can lie between them.
            if (!cinuse(p) && asChars(p) + psize >= base + size - kTopFootSize) {
                if (p == m->dv) {
                    m->dv = nullptr;
                    m->dvSize = 0;
                } else {
                    unlinkChunk(m, p, psize);
                }
                unregisterRoot(base, size);
                if (unmapPages(base, size)) {
                    released += size;
                    m->footprint -= size;
                    pred->next = next;
                    sp = next;
                    continue;
                }
                // Unmapping failed, so the segment stays in the list and its chunk goes back to a
                // bin. If it was the designated victim before, it is an ordinary binned chunk from
                // now on.
                registerRoot(base, size);
                insertChunk(m, p, psize);
            }
        }
        pred = sp;
        sp = next;
    }
    m->releaseChecks = segments > kReleaseChecks ? segments : kReleaseChecks;
    return released;
}

// Cutting off a range that contains a list node of an older segment would break the segment list,
// so sysTrim checks the range first.
bool holdsSegmentRecord(Arena* m, const char* begin, const char* end) {
    for (Segment* sp = m->seg.next; sp != nullptr; sp = sp->next) {
        const char* const record = reinterpret_cast<const char*>(sp);
        if (record >= begin && record < end) {
            return true;
        }
    }
    return false;
}

// Returns memory from the end of top and from empty older segments, keeping at least pad bytes in
// top; true if something was unmapped. The caller must hold the lock.
bool sysTrim(Arena* m, size_t pad) {
    size_t released = 0;
    if (pad < kMaxRequest && m->top != nullptr) {
        pad += kTopFootSize;
        if (m->topSize > pad) {
            // Rounds up to whole granules and then keeps one back, so top never becomes empty.
            // With topSize 2100000 and pad 80 this is (9 - 1) * 262144 = 2097152 bytes, which
            // leaves 2848 in top.
            const size_t extra = ((m->topSize - pad + (kGranularity - 1)) / kGranularity - 1) * kGranularity;
            Segment* const sp = segmentHolding(m, m->top);
            if (extra != 0 && sp != nullptr && (sp->flags & kSegmentMapped) != 0 && sp->size >= extra) {
                const size_t newSize = sp->size - extra;
                char* const tail = sp->base + newSize;
                if (!holdsSegmentRecord(m, tail, sp->base + sp->size)) {
                    char* const base = sp->base;
                    const size_t oldSize = sp->size;
                    unregisterRoot(base, oldSize);
                    if (unmapPages(tail, extra)) {
                        released = extra;
                        sp->size = newSize;
                        m->footprint -= extra;
                        // Shrinks top to the new end and writes the tail marker there, because the
                        // previous one has been unmapped.
                        initTop(m, m->top, m->topSize - extra);
                    }
                    registerRoot(base, sp->size);
                }
            }
        }
        released += releaseUnusedSegments(m);
        // Nothing could be returned although top is over the limit. Raising the limit to the
        // maximum stops every later free from trying again until initTop resets it.
        if (released == 0 && m->topSize > m->trimCheck) {
            m->trimCheck = SIZE_MAX;
        }
    }
    return released != 0;
}

// ---- Allocation -------------------------------------------------------------------------------

void* directAlloc(Arena* m, size_t nb) {
    // The mapping consists of the link, the chunk and the trailer, rounded up to pages. With
    // 4096-byte pages a chunk size of 262144 needs 262208 bytes, so 266240 are mapped and the
    // chunk gets 266176.
    size_t mmsize = 0;
    if (nb > SIZE_MAX - (kDirectHeader + kDirectTrailer) ||
        !alignUp(nb + kDirectHeader + kDirectTrailer, g_params.pageSize, mmsize)) {
        return nullptr;
    }
    char* const mm = mapPages(nullptr, mmsize);
    if (mm == nullptr) {
        return nullptr;
    }
    Chunk* const p = chunkAt(mm, kDirectHeader);
    auto* const link = new (mm) DirectLink{m->direct, nullptr, mmsize, p};
    if (m->direct != nullptr) {
        m->direct->prev = link;
    }
    m->direct = link;
    registerRoot(mm, mmsize);

    const size_t psize = mmsize - kDirectHeader - kDirectTrailer;
    // The clear kPinuse bit together with kDirectBit marks the chunk as direct, and the rest of
    // prevFoot is its distance from the start of the mapping.
    p->prevFoot = kDirectHeader | kDirectBit;
    p->head = psize | kCinuse;
    setFoot(m, p, psize);
    // The fence makes the usual look at a following chunk valid here too: resizeInPlace expects
    // the successor to have kPinuse set.
    chunkAt(p, psize)->head = kFenceHead;
    chunkAt(p, psize + kWord)->head = 0;
    if (m->leastAddr == nullptr || mm < m->leastAddr) {
        m->leastAddr = mm;
    }
    noteFootprint(m, mmsize);
    return chunkToMem(p);
}

void directFree(Arena* m, Chunk* p) {
    // The offset can exceed the header size after an aligned allocation has moved the chunk up.
    // Offset, chunk size and trailer still add up to the whole mapping.
    const size_t offset = p->prevFoot & ~kDirectBit;
    char* const mm = asChars(p) - offset;
    const size_t mmsize = chunkSize(p) + offset + kDirectTrailer;
    auto* const link = reinterpret_cast<DirectLink*>(mm);
    if (link->prev != nullptr) {
        link->prev->next = link->next;
    } else {
        m->direct = link->next;
    }
    if (link->next != nullptr) {
        link->next->prev = link->prev;
    }
    unregisterRoot(mm, mmsize);
    if (unmapPages(mm, mmsize)) {
        m->footprint -= mmsize;
    }
}

// Gets memory from the system when neither bins, dv nor top can serve nb. Large requests try a
// mapping of their own first and fall back to a segment if that fails. Otherwise the new space
// extends the newest segment, is joined to the front of an existing one, or becomes a new segment
// with its own top.
void* sysAlloc(Arena* m, size_t nb) {
    if (nb >= kMaxRequest) {
        errno = ENOMEM;
        return nullptr;
    }
    if (m->useDirect && nb >= kDirectThreshold) {
        if (void* mem = directAlloc(m, nb)) {
            return mem;
        }
    }
    // Rounds up to 256 KiB, so a small request also brings in a stock of free space that later
    // calls cut from top.
    size_t asize = 0;
    if (!alignUp(nb + kSysAllocPadding, kGranularity, asize)) {
        errno = ENOMEM;
        return nullptr;
    }
    Segment* const head = &m->seg;
    // Asking for the range right behind top lets the segment simply grow when it is free.
    char* const tbase = mapPages(head->base + head->size, asize);
    if (tbase == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    noteFootprint(m, asize);
    if (tbase == head->base + head->size && (head->flags & kSegmentMapped) != 0) {
        resizeSegment(head, head->base, head->size + asize);
        // Top keeps its start and now swallows the former tail; a new tail is reserved at the new
        // end.
        initTop(m, m->top, m->topSize + asize);
    } else {
        if (tbase < m->leastAddr) {
            m->leastAddr = tbase;
        }
        // The mapping may happen to end where a segment begins. Joining the two saves a list entry
        // and lets the rest merge with that segment's first chunk; top is left alone unless it is
        // that chunk.
        for (Segment* sp = head; sp != nullptr; sp = sp->next) {
            if (sp->base == tbase + asize && (sp->flags & kSegmentMapped) != 0) {
                char* const oldBase = sp->base;
                resizeSegment(sp, tbase, sp->size + asize);
                return prependAlloc(m, tbase, oldBase, nb);
            }
        }
        addSegment(m, tbase, asize);
    }
    if (nb < m->topSize) {
        const size_t rsize = m->topSize -= nb;
        Chunk* const p = m->top;
        Chunk* const r = m->top = chunkAt(p, nb);
        r->head = rsize | kPinuse;
        setSizeAndPinuseOfInuse(m, p, nb);
        return chunkToMem(p);
    }
    errno = ENOMEM;
    return nullptr;
}

// The smallest chunk of the smallest non-empty tree bin, for a small request.
void* treeMallocSmall(Arena* m, size_t nb) {
    const unsigned i = bitIndex(lowestBit(m->treeMap));
    TreeChunk* v = m->treeBins[i];
    TreeChunk* t = v;
    size_t rsize = chunkSize(t) - nb;
    // Going left whenever possible passes the smallest chunk of the bin, but it may sit at any
    // level of that path, so every node on it is compared.
    while ((t = leftmostChild(t)) != nullptr) {
        const size_t trem = chunkSize(t) - nb;
        if (trem < rsize) {
            rsize = trem;
            v = t;
        }
    }
    if (!okAddress(m, v)) {
        corrupted();
    }
    Chunk* const r = chunkAt(v, nb);
    unlinkLarge(m, v);
    // A rest below 32 bytes cannot be a chunk, so the block gets the whole chunk. A larger rest
    // becomes the new victim, which lets following small requests be cut from neighbouring memory.
    if (rsize < kMinChunk) {
        setInuseAndPinuse(m, v, rsize + nb);
    } else {
        setSizeAndPinuseOfInuse(m, v, nb);
        setSizeAndPinuseOfFree(r, rsize);
        replaceDv(m, r, rsize);
    }
    return chunkToMem(v);
}

// Best fit from the tree bins, unless the designated victim fits at least as tightly.
void* treeMallocLarge(Arena* m, size_t nb) {
    TreeChunk* v = nullptr;
    // Equals 2^64 - nb. A chunk smaller than nb wraps to an even larger difference and is rejected
    // by the same comparison: for nb 1024, a chunk of 768 gives 2^64 - 256 against 2^64 - 1024.
    size_t rsize = ~nb + 1;  // larger than any remainder
    const unsigned idx = treeIndex(nb);
    TreeChunk* t = m->treeBins[idx];
    if (t != nullptr) {
        size_t sizeBits = nb << trieShift(idx);
        TreeChunk* rst = nullptr;  // the deepest subtree passed on the right: all of it is larger
        // Follows the bits of nb down the trie and notes the best fit met on the way. If the path
        // ends, the smallest remaining candidates are in the last subtree noted in rst, because it
        // shares the longest prefix with nb.
        for (;;) {
            const size_t trem = chunkSize(t) - nb;
            if (trem < rsize) {
                v = t;
                rsize = trem;
                if (rsize == 0) {
                    break;
                }
            }
            TreeChunk* const rt = t->child[1];
            t = t->child[(sizeBits >> 63) & 1];
            if (rt != nullptr && rt != t) {
                rst = rt;
            }
            if (t == nullptr) {
                t = rst;
                break;
            }
            sizeBits <<= 1;
        }
    }
    // Higher bins matter only if this one offers nothing, since their sizes are larger than any in
    // this bin. The lowest non-empty one is then enough.
    if (t == nullptr && v == nullptr) {
        const uint32_t above = bitsAbove(indexBit(idx)) & m->treeMap;
        if (above != 0) {
            t = m->treeBins[bitIndex(lowestBit(above))];
        }
    }
    while (t != nullptr) {
        const size_t trem = chunkSize(t) - nb;
        if (trem < rsize) {
            rsize = trem;
            v = t;
        }
        t = leftmostChild(t);
    }
    // If the victim is smaller than nb, the subtraction wraps to a value above any real remainder,
    // so v wins. On a tie or a tighter victim, null sends mallocLocked on to the victim.
    if (v == nullptr || rsize >= m->dvSize - nb) {
        return nullptr;
    }
    if (!okAddress(m, v)) {
        corrupted();
    }
    Chunk* const r = chunkAt(v, nb);
    unlinkLarge(m, v);
    if (rsize < kMinChunk) {
        setInuseAndPinuse(m, v, rsize + nb);
    } else {
        setSizeAndPinuseOfInuse(m, v, nb);
        setSizeAndPinuseOfFree(r, rsize);
        insertChunk(m, r, rsize);
    }
    return chunkToMem(v);
}

// Picks a chunk for the request with the lock already held. Small requests first look for a nearly
// exact small bin, then use the victim if it is large enough, and only otherwise split a bigger
// binned chunk. Larger requests look for the best fit in the tree bins before turning to the
// victim. Both end at top and finally sysAlloc.
void* mallocLocked(Arena* m, size_t bytes) {
    size_t nb = 0;
    if (bytes <= kMaxSmallRequest) {
        nb = requestToSize(bytes);
        auto idx = static_cast<unsigned>(nb >> kSmallShift);
        const uint32_t smallBits = m->smallMap >> idx;
        // Looks at the exact bin and the next one. A request of 40 bytes needs a 64-byte chunk,
        // bin 4; if only bin 5 is filled, its 80-byte chunk is given out whole, as the 16 bytes
        // left over could not stand alone.
        if ((smallBits & 0x3u) != 0) {
            idx += ~smallBits & 1u;
            Chunk* const p = takeFirstSmall(m, idx);
            setInuseAndPinuse(m, p, smallIndexSize(idx));
            return chunkToMem(p);
        }
        if (nb > m->dvSize) {
            if (smallBits != 0) {
                // The two nearest bins are known to be empty here, so the lowest set bit belongs
                // to a chunk at least 32 bytes larger than needed.
                const uint32_t above = (smallBits << idx) & bitsAbove(indexBit(idx));
                const unsigned i = bitIndex(lowestBit(above));
                Chunk* const p = takeFirstSmall(m, i);
                const size_t rsize = smallIndexSize(i) - nb;
                if (rsize < kMinChunk) {
                    setInuseAndPinuse(m, p, smallIndexSize(i));
                } else {
                    setSizeAndPinuseOfInuse(m, p, nb);
                    Chunk* const r = chunkAt(p, nb);
                    setSizeAndPinuseOfFree(r, rsize);
                    replaceDv(m, r, rsize);
                }
                return chunkToMem(p);
            }
            if (m->treeMap != 0) {
                return treeMallocSmall(m, nb);
            }
        }
    } else if (bytes >= kMaxRequest) {
        // No victim or top can hold this size, so the request falls through to sysAlloc, which
        // refuses it and sets errno.
        nb = SIZE_MAX;
    } else {
        nb = padRequest(bytes);
        if (m->treeMap != 0) {
            if (void* mem = treeMallocLarge(m, nb)) {
                return mem;
            }
        }
    }

    if (nb <= m->dvSize) {
        const size_t rsize = m->dvSize - nb;
        Chunk* const p = m->dv;
        if (rsize >= kMinChunk) {
            Chunk* const r = m->dv = chunkAt(p, nb);
            m->dvSize = rsize;
            setSizeAndPinuseOfFree(r, rsize);
            setSizeAndPinuseOfInuse(m, p, nb);
        } else {
            // The rest would be too small for a chunk, so the block takes the whole victim and the
            // arena is left without one.
            const size_t dvs = m->dvSize;
            m->dvSize = 0;
            m->dv = nullptr;
            setInuseAndPinuse(m, p, dvs);
        }
        return chunkToMem(p);
    }
    // Strictly less, so that top keeps at least 16 bytes and its head stays valid.
    if (nb < m->topSize) {
        const size_t rsize = m->topSize -= nb;
        Chunk* const p = m->top;
        Chunk* const r = m->top = chunkAt(p, nb);
        r->head = rsize | kPinuse;
        setSizeAndPinuseOfInuse(m, p, nb);
        return chunkToMem(p);
    }
    return sysAlloc(m, nb);
}

// ---- Freeing ----------------------------------------------------------------------------------

void freeLocked(Arena* m, Chunk* p) {
    if (!okAddress(m, p) || !cinuse(p)) {
        corrupted();
    }
    size_t psize = chunkSize(p);
    Chunk* const next = chunkAt(p, psize);
    if (!pinuse(p)) {
        const size_t prevSize = p->prevFoot;
        if ((prevSize & kDirectBit) != 0) {
            directFree(m, p);
            return;
        }
        // The predecessor is free, so prevFoot holds its size and leads straight to its start.
        Chunk* const prev = chunkBefore(p, prevSize);
        psize += prevSize;
        p = prev;
        if (!okAddress(m, prev)) {
            corrupted();
        }
        // A binned predecessor leaves its bin because its size changes. If it is the victim and
        // nothing free follows, growing the victim finishes the job; with a free successor the
        // merge goes on below.
        if (p != m->dv) {
            unlinkChunk(m, p, prevSize);
        } else if (cinuse(next)) {
            m->dvSize = psize;
            setFreeWithPinuse(p, psize, next);
            return;
        }
    }
    if (!(asChars(p) < asChars(next)) || !pinuse(next)) {
        corrupted();
    }
    if (!cinuse(next)) {
        if (next == m->top) {
            const size_t tsize = m->topSize += psize;
            m->top = p;
            p->head = tsize | kPinuse;
            // The victim was the predecessor and has now gone into top, so it must not be handed
            // out a second time.
            if (p == m->dv) {
                m->dv = nullptr;
                m->dvSize = 0;
            }
            if (tsize > m->trimCheck) {
                sysTrim(m, 0);
            }
            return;
        }
        if (next == m->dv) {
            const size_t dsize = m->dvSize += psize;
            m->dv = p;
            setSizeAndPinuseOfFree(p, dsize);
            return;
        }
        const size_t nsize = chunkSize(next);
        psize += nsize;
        unlinkChunk(m, next, nsize);
        setSizeAndPinuseOfFree(p, psize);
        // The predecessor was the victim and has absorbed a binned successor as well. It stays the
        // victim and must not be put into a bin.
        if (p == m->dv) {
            m->dvSize = psize;
            return;
        }
    } else {
        setFreeWithPinuse(p, psize, next);
    }
    if (isSmall(psize)) {
        insertSmall(m, p, psize);
    } else {
        insertLarge(m, static_cast<TreeChunk*>(p), psize);
        if (--m->releaseChecks == 0) {
            releaseUnusedSegments(m);
        }
    }
}

// Frees a piece split off an in-use chunk (marked in use with its footer), outside the lock.
void freeSplitOff(Arena* m, Chunk* p) {
    // Goes through the ordinary free path, so the piece merges with whatever free memory follows
    // it. Null means that nothing was split off.
    if (p == nullptr) {
        return;
    }
    ArenaLock lock(m);
    freeLocked(m, p);
}

size_t usableOf(const Chunk* p) {
    return cinuse(p) ? chunkSize(p) - kChunkOverhead : 0;
}

// The caller sees exactly the bytes it asked for; the rest of the block stays poisoned.
void expose(void* mem, size_t requested) {
    // Poisons first and then opens the requested bytes, so a block that shrank loses access to its
    // former tail.
    mempool_detail::poison(mem, usableOf(memToChunk(mem)));
    mempool_detail::unpoison(mem, requested);
}

// In-place resize; returns false when the block has to move. A split-off tail is handed back.
bool resizeInPlace(Arena* m, Chunk* p, size_t nb, Chunk*& splitOff) {
    const size_t oldSize = chunkSize(p);
    Chunk* const next = chunkAt(p, oldSize);
    if (!okAddress(m, p) || !cinuse(p) || !(asChars(p) < asChars(next)) || !pinuse(next)) {
        corrupted();
    }
    // A direct block is not changed, only judged: it stays if nb still fits, is no small size and
    // wastes at most 512 KiB. In other cases arena_realloc copies it to a new block.
    if (isDirect(p)) {
        return !isSmall(nb) && oldSize >= nb + kWord && oldSize - nb <= 2 * kGranularity;
    }
    if (oldSize >= nb) {
        const size_t rsize = oldSize - nb;
        // A smaller surplus simply stays with the block. The split-off piece is marked as in use
        // with a footer of its own, because freeLocked accepts only such chunks.
        if (rsize >= kMinChunk) {
            Chunk* const r = chunkAt(p, nb);
            setInuse(m, p, nb);
            setInuse(m, r, rsize);
            splitOff = r;
        }
        return true;
    }
    // Growing in place works only into top; a free chunk or the victim behind the block is not
    // used. The strict comparison again keeps top non-empty.
    if (next == m->top && oldSize + m->topSize > nb) {
        const size_t newTopSize = oldSize + m->topSize - nb;
        Chunk* const newTop = chunkAt(p, nb);
        setInuse(m, p, nb);
        newTop->head = newTopSize | kPinuse;
        m->top = newTop;
        m->topSize = newTopSize;
        return true;
    }
    return false;
}

}  // namespace

namespace mempool_detail {

void poison([[maybe_unused]] const void* begin, [[maybe_unused]] size_t size) {
#if defined(KR_MEMPOOL_ASAN)
    if (size != 0) {
        __asan_poison_memory_region(begin, size);
    }
#endif
}

void unpoison([[maybe_unused]] const void* begin, [[maybe_unused]] size_t size) {
#if defined(KR_MEMPOOL_ASAN)
    if (size != 0) {
        __asan_unpoison_memory_region(begin, size);
    }
#endif
}

}  // namespace mempool_detail

// ---- Interface --------------------------------------------------------------------------------

mempool_arena* arena_create(size_t capacity, bool locked) {
    initParams();
    // The arena record is itself an in-use chunk at the start of the first segment. Its space and
    // the tail are added to the capacity: 512000 bytes grow to two granules, 524288. A capacity of
    // 0 gives one granule.
    const size_t recordChunk = padRequest(sizeof(Arena));
    const size_t room = recordChunk + kTopFootSize;
    if (capacity >= SIZE_MAX - (room + g_params.pageSize)) {
        errno = ENOMEM;
        return nullptr;
    }
    size_t tsize = kGranularity;
    if (capacity != 0 && !alignUp(capacity + room, kGranularity, tsize)) {
        errno = ENOMEM;
        return nullptr;
    }
    char* const tbase = mapPages(nullptr, tsize);
    if (tbase == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    Chunk* const msp = reinterpret_cast<Chunk*>(tbase);
    msp->head = recordChunk | kInuseBits;
    char* const record = chunkToMem(msp);
    // The mapping starts out poisoned, and the record has to stay accessible for as long as the
    // arena lives.
    mempool_detail::unpoison(record, sizeof(Arena));
    auto* const m = new (record) Arena();
    for (unsigned i = 0; i < kSmallBins; ++i) {
        // A sentinel linked to itself is an empty ring, which is what the unlink functions and
        // verifyBins compare against.
        m->smallBins[i].fd = m->smallBins[i].bk = &m->smallBins[i];
    }
    m->useLock = locked;
    m->leastAddr = tbase;
    m->seg = Segment{tbase, tsize, nullptr, kSegmentMapped};
    m->magic = g_params.magic;
    noteFootprint(m, tsize);
    // The footer also encodes the magic, and the first chunk behind the record, top, takes this
    // word as its prevFoot.
    setFoot(m, msp, recordChunk);
    Chunk* const first = chunkAt(msp, recordChunk);
    initTop(m, first, static_cast<size_t>(tbase + tsize - asChars(first)) - kTopFootSize);
    registerRoot(tbase, tsize);
    return m;
}

// Returns the number of bytes unmapped. No other thread may use the arena or hold its lock, since
// the mutex is destroyed here without being taken.
size_t arena_destroy(mempool_arena* m) {
    if (m == nullptr) {
        return 0;
    }
    checkArena(m);
    size_t freed = 0;
    for (DirectLink* link = m->direct; link != nullptr;) {
        // The link lies inside the mapping, so its successor and size are read before that memory
        // goes away.
        DirectLink* const next = link->next;
        const size_t mmsize = link->size;
        unregisterRoot(link, mmsize);
        if (unmapPages(link, mmsize)) {
            freed += mmsize;
        }
        link = next;
    }
    // Every older segment's record sits inside that segment, and the arena record (with the newest
    // segment's) inside the oldest one, the last of the list: copy each record before unmapping.
    Segment current = m->seg;
    m->magic = 0;
    m->mutex.~recursive_mutex();
    for (;;) {
        const Segment sp = current;
        if (sp.next != nullptr) {
            current = *sp.next;
        }
        if ((sp.flags & kSegmentMapped) != 0) {
            unregisterRoot(sp.base, sp.size);
            if (unmapPages(sp.base, sp.size)) {
                freed += sp.size;
            }
        }
        if (sp.next == nullptr) {
            break;
        }
    }
    return freed;
}

void* arena_malloc(mempool_arena* m, size_t bytes) {
    checkArena(m);
    void* mem = nullptr;
    {
        ArenaLock lock(m);
        mem = mallocLocked(m, bytes);
    }
    if (mem != nullptr) {
        expose(mem, bytes);
    }
    return mem;
}

void* arena_calloc(mempool_arena* m, size_t count, size_t size) {
    size_t total = 0;
    // An overflowing product would otherwise yield a block far smaller than the caller expects.
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    checkArena(m);
    void* mem = nullptr;
    {
        ArenaLock lock(m);
        mem = mallocLocked(m, total);
    }
    if (mem == nullptr) {
        return nullptr;
    }
    expose(mem, total);
    // A fresh mapping comes zeroed from the system.
    if (!isDirect(memToChunk(mem))) {
        std::memset(mem, 0, total);
    }
    return mem;
}

// Takes no arena, because the footer names the one the block came from. A block can thus be freed
// by any thread without knowing its arena.
void arena_free(void* block) {
    if (block == nullptr) {
        return;
    }
    Chunk* const p = memToChunk(block);
    Arena* const m = arenaFromFooter(p);
    ArenaLock lock(m);
    if (!okAddress(m, p) || !cinuse(p)) {
        corrupted();
    }
    // Has to happen before freeLocked, which may unmap the memory or hand it over to a merged
    // chunk.
    mempool_detail::poison(block, usableOf(p));
    freeLocked(m, p);
}

// The arena argument counts only for a null block; otherwise the block stays in its own arena,
// even when it has to move. Zero bytes are an ordinary small request and do not free the block. On
// failure null is returned and the old block is unchanged.
void* arena_realloc(mempool_arena* arena, void* block, size_t bytes) {
    if (block == nullptr) {
        return arena_malloc(arena, bytes);
    }
    if (bytes >= kMaxRequest) {
        errno = ENOMEM;
        return nullptr;
    }
    Chunk* const p = memToChunk(block);
    Arena* const m = arenaFromFooter(p);
    const size_t nb = requestToSize(bytes);
    Chunk* splitOff = nullptr;
    bool inPlace = false;
    {
        ArenaLock lock(m);
        inPlace = resizeInPlace(m, p, nb, splitOff);
    }
    if (inPlace) {
        if (splitOff != nullptr) {
            mempool_detail::poison(chunkToMem(splitOff), usableOf(splitOff));
        }
        freeSplitOff(m, splitOff);
        expose(block, bytes);
        return block;
    }
    void* const moved = arena_malloc(m, bytes);
    if (moved == nullptr) {
        return nullptr;
    }
    const size_t oldUsable = usableOf(p);
    // The usable size can be larger than what the caller once asked for, so the poisoned rest must
    // be opened before copying up to that size. arena_free poisons it again.
    mempool_detail::unpoison(block, oldUsable);
    std::memcpy(moved, block, oldUsable < bytes ? oldUsable : bytes);
    arena_free(block);
    return moved;
}

// Allocates enough extra to find an aligned spot inside, then gives back the pieces before and
// behind it. An alignment that is no power of two is rounded up, so 48 becomes 64 and 100 becomes
// 128.
void* arena_memalign(mempool_arena* m, size_t alignment, size_t bytes) {
    if (alignment <= kAlignment) {
        return arena_malloc(m, bytes);
    }
    checkArena(m);
    if (alignment < kMinChunk) {
        alignment = kMinChunk;
    }
    if ((alignment & (alignment - 1)) != 0) {
        if (alignment > (SIZE_MAX >> 1)) {
            errno = ENOMEM;
            return nullptr;
        }
        size_t a = kMinChunk << 1;
        while (a < alignment) {
            a <<= 1;
        }
        alignment = a;
    }
    if (alignment >= kMaxRequest || bytes >= kMaxRequest - alignment) {
        errno = ENOMEM;
        return nullptr;
    }
    const size_t nb = requestToSize(bytes);
    // Allows for the worst case, in which the aligned spot moves up by one more alignment step.
    // For alignment 64 and 100 bytes, nb is 128 and req 208, which yields a 224-byte chunk.
    const size_t req = nb + alignment + kMinChunk - kChunkOverhead;
    Chunk* leader = nullptr;
    Chunk* trailer = nullptr;
    char* mem = nullptr;
    {
        ArenaLock lock(m);
        mem = static_cast<char*>(mallocLocked(m, req));
        if (mem == nullptr) {
            return nullptr;
        }
        Chunk* p = memToChunk(mem);
        if ((reinterpret_cast<uintptr_t>(mem) & (alignment - 1)) != 0) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): rounding an address up
            char* const aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(mem) + alignment - 1) &
                                                          ~(static_cast<uintptr_t>(alignment) - 1));
            char* br = asChars(memToChunk(aligned));
            // The piece in front must itself be a chunk. With p at 0x1020 the first aligned block
            // would be 0x1040, leaving only 16 bytes in front; moving on to 0x1080 leaves 80 and
            // still 144 for the block, enough for 128.
            if (static_cast<size_t>(br - asChars(p)) < kMinChunk) {
                br += alignment;
            }
            Chunk* const newp = reinterpret_cast<Chunk*>(br);
            const size_t leadSize = static_cast<size_t>(br - asChars(p));
            const size_t newSize = chunkSize(p) - leadSize;
            if (isDirect(p)) {
                // The offset grows by what the size loses, so directFree still computes the same
                // mapping. The footer need not be rewritten because the chunk's end does not move.
                newp->prevFoot = p->prevFoot + leadSize;
                newp->head = newSize | kCinuse;
                reinterpret_cast<DirectLink*>(asChars(p) - (p->prevFoot & ~kDirectBit))->chunk = newp;
            } else {
                setInuse(m, newp, newSize);
                setInuse(m, p, leadSize);
                leader = p;
            }
            p = newp;
        }
        if (!isDirect(p)) {
            const size_t size = chunkSize(p);
            // Cuts off the surplus behind the block. Direct chunks keep theirs, as they have no
            // neighbours to merge a piece with.
            if (size > nb + kMinChunk) {
                const size_t remainderSize = size - nb;
                Chunk* const remainder = chunkAt(p, nb);
                setInuse(m, p, nb);
                setInuse(m, remainder, remainderSize);
                trailer = remainder;
            }
        }
        mem = chunkToMem(p);
    }
    // Both pieces are marked as in use until here, so other threads cannot be given them between
    // the two locked sections.
    freeSplitOff(m, leader);
    freeSplitOff(m, trailer);
    expose(mem, bytes);
    return mem;
}

bool arena_trim(mempool_arena* m, size_t pad) {
    checkArena(m);
    ArenaLock lock(m);
    return sysTrim(m, pad);
}

size_t arena_usable_size(const void* block) {
    return block == nullptr ? 0 : usableOf(memToChunk(block));
}

mempool_arena* arena_of(const void* block) {
    return arenaFromFooter(memToChunk(block));
}

mempool* arena_owner(const mempool_arena* m) {
    return m->owner;
}

void arena_set_owner(mempool_arena* m, mempool* owner) {
    m->owner = owner;
}

bool arena_try_lock(mempool_arena* m) {
    // This and the next two functions work on the mutex whatever the arena's locking mode is. In
    // an arena created without locking, holding it does not keep out calls such as arena_malloc.
    return m->mutex.try_lock();
}

void arena_lock(mempool_arena* m) {
    m->mutex.lock();
}

void arena_unlock(mempool_arena* m) {
    m->mutex.unlock();
}

// Sums over every arena in the process, direct mappings included. Relaxed order is enough for a
// plain counter, but the value may already be outdated when it is returned.
size_t arena_mapped_bytes() {
    return g_mapped_bytes.load(std::memory_order_relaxed);
}

namespace {

// The inverse of treeIndex for the lower bound: bin 3 starts at 1024 + 512 = 1536. verifyBins uses
// the next bin's start as the exclusive upper bound.
size_t minSizeForTreeIndex(unsigned i) {
    return (size_t{1} << ((i >> 1) + kTreeShift)) |
           (static_cast<size_t>(i & 1) << ((i >> 1) + kTreeShift - 1));
}

struct Walk {
    bool ok = true;
    size_t freeChunks = 0;  // outside the designated victim and top
    size_t freeBytes = 0;
    size_t segments = 0;
};

// Every chunk of every segment, in address order.
Walk walkSegments(Arena* m) {
    // Steps from head to head and checks that neighbours agree on their state: used chunks have
    // the arena's footer, free ones have their size behind them, and no two free chunks touch. A
    // segment ends at top or at a fence. The walk stops at the first mismatch, so the totals are
    // complete only if ok is true.
    Walk walk;
    bool sawTop = false;
    bool sawDv = m->dv == nullptr;
    const size_t footer = reinterpret_cast<size_t>(m) ^ g_params.magic;
    for (Segment* sp = &m->seg; sp != nullptr && walk.ok; sp = sp->next) {
        ++walk.segments;
        char* const end = sp->base + sp->size;
        Chunk* p = reinterpret_cast<Chunk*>(sp->base);
        bool prevFree = false;
        for (;;) {
            if (p == m->top) {
                walk.ok = chunkSize(p) == m->topSize && asChars(p) + m->topSize == end - kTopFootSize &&
                          pinuse(p) && !prevFree && !cinuse(p);
                walk.freeBytes += m->topSize;
                sawTop = true;
                break;
            }
            if (p->head == kFenceHead) {
                break;
            }
            const size_t s = chunkSize(p);
            // The last 32 bytes of a segment are reserved for its closing words, so a chunk that
            // reaches into them is damaged. The final test compares kPinuse with what was actually
            // found just before.
            if (s < kMinChunk || (s & kAlignMask) != 0 || asChars(p) + s > end - 4 * kWord ||
                pinuse(p) == prevFree) {
                walk.ok = false;
                break;
            }
            Chunk* const next = chunkAt(p, s);
            if (cinuse(p)) {
                walk.ok = next->prevFoot == footer;
                prevFree = false;
            } else {
                walk.ok = !prevFree && next->prevFoot == s && !pinuse(next);
                walk.freeBytes += s;
                if (p == m->dv) {
                    walk.ok = walk.ok && s == m->dvSize;
                    sawDv = true;
                } else {
                    ++walk.freeChunks;
                }
                prevFree = true;
            }
            if (!walk.ok) {
                break;
            }
            p = next;
        }
    }
    walk.ok = walk.ok && sawTop && sawDv;
    return walk;
}

bool inSomeSegment(Arena* m, const void* p) {
    return segmentHolding(m, p) != nullptr;
}

// Checks the lists against the rules of insertSmall and insertLarge and adds up the chunks found,
// ring members included. The total lets arena_verify notice a free chunk that is in no bin.
bool verifyBins(Arena* m, size_t& listed) {
    for (unsigned i = 0; i < kSmallBins; ++i) {
        Chunk* const b = smallBin(m, i);
        const bool marked = (m->smallMap & indexBit(i)) != 0;
        if (marked != (b->fd != b)) {
            return false;
        }
        for (Chunk* p = b->fd; p != b; p = p->fd) {
            if (!inSomeSegment(m, p) || chunkSize(p) != smallIndexSize(i) || cinuse(p) || p->fd->bk != p ||
                p == m->dv) {
                return false;
            }
            ++listed;
        }
    }
    struct Item {
        TreeChunk* node;
        unsigned depth;
        size_t path;
    };
    for (unsigned i = 0; i < kTreeBins; ++i) {
        TreeChunk* const root = m->treeBins[i];
        if (((m->treeMap & indexBit(i)) != 0) != (root != nullptr)) {
            return false;
        }
        if (root == nullptr) {
            continue;
        }
        if (root->parent != nullptr) {
            return false;
        }
        const size_t low = minSizeForTreeIndex(i);
        const size_t high = i + 1 < kTreeBins ? minSizeForTreeIndex(i + 1) : SIZE_MAX;
        const unsigned shift = trieShift(i);
        // The trie is at most 64 levels deep, and a depth-first walk leaves about one waiting
        // sibling per level, so a fixed stack suffices without allocating from the arena under
        // test.
        Item stack[130];
        size_t top = 0;
        stack[top++] = Item{root, 0, 0};
        while (top != 0) {
            const Item item = stack[--top];
            TreeChunk* const t = item.node;
            const size_t s = chunkSize(t);
            // The leading bits of the shifted size must spell the path from the root, for example
            // 01 for left and then right. The root is excluded because a shift by 64 would be
            // undefined.
            if (!inSomeSegment(m, t) || cinuse(t) || t->inTrie != 1 || t->index != i || s < low ||
                s >= high || (item.depth != 0 && ((s << shift) >> (64 - item.depth)) != item.path) ||
                item.depth > 64) {
                return false;
            }
            ++listed;
            for (TreeChunk* r = static_cast<TreeChunk*>(t->fd); r != t; r = static_cast<TreeChunk*>(r->fd)) {
                if (chunkSize(r) != s || r->inTrie != 0 || cinuse(r) || r->fd->bk != r) {
                    return false;
                }
                ++listed;
            }
            for (unsigned c = 0; c < 2; ++c) {
                if (t->child[c] != nullptr) {
                    if (t->child[c]->parent != t || top == sizeof(stack) / sizeof(stack[0])) {
                        return false;
                    }
                    stack[top++] = Item{t->child[c], item.depth + 1, (item.path << 1) | c};
                }
            }
        }
    }
    return true;
}

}  // namespace

// Walks every chunk while holding the lock, so its cost grows with the number of chunks. freeBytes
// includes top and the designated victim.
arena_stats arena_statistics(mempool_arena* m) {
    checkArena(m);
    ArenaLock lock(m);
    arena_stats stats;
    stats.footprint = m->footprint;
    stats.maxFootprint = m->maxFootprint;
    stats.topSize = m->topSize;
    const Walk walk = walkSegments(m);
    stats.segments = walk.segments;
    stats.freeBytes = walk.freeBytes;
    for (DirectLink* link = m->direct; link != nullptr; link = link->next) {
        ++stats.directMappings;
    }
    return stats;
}

// Compares independent views of the same memory: chunks found in the segments against chunks
// listed in bins, and the sizes of segments and direct mappings against the footprint. Corrupt
// magic or a bad footer ends the process instead of returning false.
bool arena_verify(mempool_arena* m) {
    checkArena(m);
    ArenaLock lock(m);
    const Walk walk = walkSegments(m);
    if (!walk.ok) {
        return false;
    }
    size_t listed = 0;
    if (!verifyBins(m, listed) || listed != walk.freeChunks) {
        return false;
    }
    if (m->dv != nullptr && (cinuse(m->dv) || chunkSize(m->dv) != m->dvSize)) {
        return false;
    }
    size_t mapped = 0;
    for (Segment* sp = &m->seg; sp != nullptr; sp = sp->next) {
        if (sp->base < m->leastAddr || (sp->size % kGranularity) != 0) {
            return false;
        }
        mapped += sp->size;
    }
    for (DirectLink* link = m->direct; link != nullptr; link = link->next) {
        // The chunk pointer comes from the link, which arena_memalign keeps up to date, and must
        // lead back to the same link through the chunk's own offset.
        Chunk* const p = link->chunk;
        if (!isDirect(p) || !cinuse(p) || arenaFromFooter(p) != m ||
            (link->next != nullptr && link->next->prev != link) ||
            asChars(p) - (p->prevFoot & ~kDirectBit) != reinterpret_cast<char*>(link) ||
            chunkSize(p) + (p->prevFoot & ~kDirectBit) + kDirectTrailer != link->size) {
            return false;
        }
        mapped += link->size;
    }
    return mapped == m->footprint;
}
