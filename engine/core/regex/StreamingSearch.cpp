#include "engine/core/regex/StreamingSearch.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

// How a search keeps linear in the text with memory bounded by the pattern.
//
// The matcher's walk is deterministic: an attempt at a start has one outcome. The recursive walks
// compute it depth first and look ahead as they please; this search instead runs the attempts of all
// starts together, one byte at a time, each as threads: a thread is a stack of frames (a sequence and
// where it stands, a repetition and its count, a literal and how much of it is taken) that rests on
// the byte it takes next. Where the walk would look ahead and come back (an alternation's branch that
// may fail, a repetition's element that may fail, a repetition's test of the node after it), the
// thread forks into one thread per possible answer, each carrying the answers it assumes as
// literals over *tests*: the branch, element or probe whose outcome is not known yet. A test succeeds
// when a thread inside it comes out with all its own literals true, and fails when no thread is left
// inside; a thread whose literal turns out false is dropped. So a thread's literals are its world, and
// at most one world of an attempt survives: the walk's. Where the byte at hand decides (a branch or an
// element that cannot begin with it, an alternation of single bytes, a node after a repetition that
// takes one byte), nothing forks.
//
// Threads that rest in the same state (the same frames, the same literals) have the same future, so
// they merge, and threads that fork in the same state share their tests, so that what they fork into
// merges too; their attempts become members of one thread, and only the leftmost member matters where
// the thread matches. Counts of repetitions are part of the state except where they can no longer
// matter (a count within range whose repetition cannot reach its cap before the text ends, or before
// its run of element bytes ends); where they can, a merged thread holds them per member, in runs of
// attempts that began one after another (or a cap's worth of repetitions apart) and differ by one in
// each count, sorted so that the members that reach the cap first leave in one step. A thread costs a
// constant per byte whatever its number of members, and the threads are as many as the pattern's
// states, so a search costs the text's length times the pattern's size; past 64 KB, where attempts
// begin to reach their caps and part ways, each part is a thread of its own, as many as the pattern
// has repetitions that the text lets reach their caps. What a search holds at any time is bounded by
// the pattern: its threads, their tests and their runs of members (a run per count that can still
// reach its cap, at the most). Past the bounds below it gives up and says which bound it passed: a
// pattern whose look-aheads stay undecided over long stretches ('(?:a*b|a)*c', 'a*(?:a*b)' on a long
// run of 'a') keeps a test open per position, each at its own count.

namespace engine::regex::detail {

namespace {

enum FrameKind : std::uint8_t {
    kRootFrame,     // an attempt's bottom: returning into it is a match
    kProbeFrame,    // a probe's bottom (b: its test): returning into it is the probe's success
    kSeqFrame,      // refs [a, b) of op, a the next one
    kLitFrame,      // a literal run being taken, checked already; a: the next byte
    kByteFrame,     // a byte checked already, taken at the next step
    kRepFrame,      // a repetition; a: its count, or kCountPerMember or kCountFar. On top of a resting
                    // thread: its one-byte element, checked already
    kElementFrame,  // a repetition's compound element runs above it (b: its test, or -1)
    kBranchFrame,   // an alternation's branch runs above it (b: its test, or -1)
};

constexpr std::int32_t kCountPerMember = -2;
constexpr std::int32_t kCountFar = -3;

struct Frame {
    FrameKind kind = kSeqFrame;
    bool moved = false;  // repetitions: a byte went by since the iteration began
    std::int32_t op = -1;
    std::int32_t a = 0;
    std::int32_t b = -1;
};

[[nodiscard]] bool isLevel(FrameKind kind) {
    return kind == kProbeFrame || kind == kElementFrame || kind == kBranchFrame;
}

// "The test succeeds" or "the test fails", assumed by a thread since the frame at `level` (the
// innermost branch, element or probe frame when it was assumed; -1 below all of them).
struct Literal {
    std::int32_t test = 0;
    std::int32_t level = -1;
    bool success = false;

    [[nodiscard]] bool operator<(const Literal& other) const {
        if (level != other.level) {
            return level < other.level;
        }
        if (test != other.test) {
            return test < other.test;
        }
        return static_cast<int>(success) < static_cast<int>(other.success);
    }
    [[nodiscard]] bool operator==(const Literal& other) const = default;
};

// Counts per member are kept for at most this many repetitions of one thread's stack; a member's
// slot s is the count of the stack's s-th repetition frame from the bottom.
constexpr int kSlots = 3;
constexpr std::int32_t kNoStart = std::numeric_limits<std::int32_t>::max();
// A member's stored count that can never reach a cap, however far it is moved.
constexpr std::int32_t kFarCount = std::numeric_limits<std::int32_t>::min() / 2;

// Members in runs: member i of a run is the attempt at start + i * stride, with count[s] + i * delta[s]
// stored in slot s. Attempts that began one after another and went the same way differ in exactly
// that manner, so a thread of thousands of members mostly holds a few runs.
struct Run {
    std::int32_t start = kNoStart;
    std::int32_t stride = 0;
    std::int32_t length = 1;
    std::array<std::int32_t, kSlots> count{};
    std::array<std::int32_t, kSlots> delta{};

    [[nodiscard]] std::int32_t startAt(std::int32_t i) const { return start + i * stride; }
    [[nodiscard]] std::int32_t countAt(std::int32_t i, std::size_t s) const {
        return count[s] + i * delta[s];
    }
    [[nodiscard]] std::int32_t leftmost() const { return stride >= 0 ? start : startAt(length - 1); }

    // Member i becomes the first.
    void dropFirst(std::int32_t i) {
        start = startAt(i);
        for (std::size_t s = 0; s < kSlots; ++s) {
            count[s] = countAt(i, s);
        }
        length -= i;
    }

    // The member with the highest count in slot s comes first.
    void orient(std::size_t s) {
        if (delta[s] <= 0 || length == 1) {
            return;
        }
        const std::int32_t last = length - 1;
        start = startAt(last);
        stride = -stride;
        for (std::size_t t = 0; t < kSlots; ++t) {
            count[t] = countAt(last, t);
            delta[t] = -delta[t];
        }
    }
};

// A thread's members: runs that forks of the thread share until one of them changes them. A member's
// count in slot s is its stored count plus offset[s]; sorted_by: the slot by whose counts the runs
// stand from the highest first count down (each run from its highest down), or -1.
// Runs, one of them held in place (most threads' members are one run), more on the heap; the front
// gives way without moving the rest (a thread's members leave from the front, at their cap, every step).
class RunList {
public:
    using iterator = Run*;
    using const_iterator = const Run*;

    RunList() = default;
    RunList(std::size_t n, const Run& run) { assign(n, run); }
    RunList(const RunList& other) { append(other.begin(), other.end()); }
    RunList& operator=(const RunList& other) {
        if (this != &other) {
            m_size = m_head = 0;
            append(other.begin(), other.end());
        }
        return *this;
    }
    RunList(RunList&& other) noexcept { take(other); }
    RunList& operator=(RunList&& other) noexcept {
        if (this != &other) {
            take(other);
        }
        return *this;
    }
    ~RunList() = default;

    [[nodiscard]] iterator begin() { return data() + m_head; }
    [[nodiscard]] iterator end() { return data() + m_size; }
    [[nodiscard]] const_iterator begin() const { return data() + m_head; }
    [[nodiscard]] const_iterator end() const { return data() + m_size; }
    [[nodiscard]] std::size_t size() const { return m_size - m_head; }
    [[nodiscard]] Run& front() { return *begin(); }
    [[nodiscard]] const Run& front() const { return *begin(); }
    [[nodiscard]] Run& operator[](std::size_t i) { return begin()[i]; }

    void push_back(const Run& run) {
        grow(1);
        data()[m_size++] = run;
    }
    iterator insert(iterator at, const Run& run) {
        const auto i = static_cast<std::size_t>(at - begin());
        grow(1);
        Run* items = begin();
        std::copy_backward(items + i, end(), end() + 1);
        items[i] = run;
        ++m_size;
        return items + i;
    }
    void assign(std::size_t n, const Run& run) {
        m_size = m_head = 0;
        grow(n);
        std::fill(data(), data() + n, run);
        m_size = n;
    }
    void erase(iterator first, iterator last) {
        if (first == begin()) {
            m_head += static_cast<std::size_t>(last - first);
            return;
        }
        std::copy(last, end(), first);
        m_size -= static_cast<std::size_t>(last - first);
    }

private:
    [[nodiscard]] Run* data() { return m_heap ? m_heap.get() : &m_inline; }
    [[nodiscard]] const Run* data() const { return m_heap ? m_heap.get() : &m_inline; }

    void append(const_iterator first, const_iterator last) {
        grow(static_cast<std::size_t>(last - first));
        std::copy(first, last, data() + m_size);
        m_size += static_cast<std::size_t>(last - first);
    }

    // Room for n more; a dead front of half the room is given back first.
    void grow(std::size_t n) {
        if (m_size + n > m_capacity && 2 * m_head >= m_capacity) {
            std::copy(begin(), end(), data());
            m_size -= m_head;
            m_head = 0;
        }
        if (m_size + n <= m_capacity) {
            return;
        }
        const std::size_t capacity = std::max(2 * m_capacity, m_size + n);
        auto heap = std::make_unique_for_overwrite<Run[]>(capacity);
        std::copy(data(), data() + m_size, heap.get());
        m_heap = std::move(heap);
        m_capacity = capacity;
    }

    void take(RunList& other) {
        m_heap = std::move(other.m_heap);
        m_inline = other.m_inline;
        m_capacity = other.m_capacity;
        m_size = other.m_size;
        m_head = other.m_head;
        other.m_capacity = 1;
        other.m_size = other.m_head = 0;
    }

    Run m_inline;
    std::unique_ptr<Run[]> m_heap;
    std::size_t m_capacity = 1;
    std::size_t m_size = 0;
    std::size_t m_head = 0;
};

// A thread's members: runs that forks of the thread share until one of them changes them. A member's
// count in slot s is its stored count plus offset[s]; sorted_by: the slot by whose counts the runs
// stand from the highest first count down (each run from its highest down), or -1.

class Members {
public:
    static Members one(std::int32_t start) {
        Members m;
        m.m_local.push_back(Run{start});
        m.m_size = 1;
        return m;
    }

    std::array<std::int32_t, kSlots> offset{};

    [[nodiscard]] std::int32_t size() const { return m_size; }
    [[nodiscard]] std::size_t runs() const { return list().size(); }

    [[nodiscard]] std::int32_t leftmost() const {
        std::int32_t start = kNoStart;
        for (const Run& r : list()) {
            start = std::min(start, r.leftmost());
        }
        return start;
    }

    void sortBy(std::int32_t slot) {
        if (m_sorted_by == slot || slot < 0 || list().size() == 0) {
            return;
        }
        RunList& runs = own();
        const auto s = static_cast<std::size_t>(slot);
        for (Run& r : runs) {
            r.orient(s);
        }
        std::stable_sort(runs.begin(), runs.end(),
                         [s](const Run& l, const Run& r) { return l.count[s] > r.count[s]; });
        m_sorted_by = slot;
    }

    // The highest actual count in the slot.
    [[nodiscard]] std::int32_t highest(std::int32_t slot) {
        sortBy(slot);
        const auto s = static_cast<std::size_t>(slot);
        return list().front().count[s] + offset[s];
    }

    // The members whose actual count in the slot has reached `cap` leave into the result.
    Members takeReached(std::int32_t slot, std::int32_t cap) {
        sortBy(slot);
        Members reached;
        reached.offset = offset;
        const auto s = static_cast<std::size_t>(slot);
        const std::int32_t stored = cap - offset[s];
        if (list().front().count[s] < stored) {
            return reached;
        }
        RunList& runs = own();
        RunList out;
        std::size_t i = 0;
        for (; i < runs.size() && runs[i].count[s] >= stored; ++i) {
            Run& r = runs[i];
            std::int32_t n = r.length;
            if (r.delta[s] < 0) {
                n = std::min(r.length, (r.count[s] - stored) / -r.delta[s] + 1);
            }
            Run taken = r;
            taken.length = n;
            out.push_back(taken);
            r.dropFirst(n);
        }
        for (const Run& r : out) {
            reached.m_size += r.length;
        }
        reached.adopt(std::move(out));
        m_size -= reached.m_size;
        reached.m_sorted_by = slot;
        const auto examined = runs.begin() + static_cast<std::ptrdiff_t>(i);
        const auto left = std::remove_if(runs.begin(), examined, [](const Run& r) { return r.length == 0; });
        const auto changed = left - runs.begin();
        runs.erase(left, examined);
        // Runs that gave up their first member now begin lower; most often they still stand in order.
        const auto higher = [s](const Run& l, const Run& r) { return l.count[s] > r.count[s]; };
        const auto end = runs.begin() + changed;
        std::stable_sort(runs.begin(), end, higher);
        if (end != runs.begin() && end != runs.end() && higher(*end, *(end - 1))) {
            std::stable_sort(runs.begin(), runs.end(), higher);
        }
        return reached;
    }

    // Every member holds this stored count in the slot.
    void setSlot(std::int32_t slot, std::int32_t stored) {
        const auto s = static_cast<std::size_t>(slot);
        for (Run& r : own()) {
            r.count[s] = stored;
            r.delta[s] = 0;
        }
    }

    // Only the slots in `kept` still tell members apart: a run that differs in no other is its leftmost
    // member, and with no slot left the leftmost member of all stands for them.
    void keepSlots(const std::vector<std::int32_t>& kept) {
        if (m_size <= 1 && list().size() <= 1) {
            return;
        }
        RunList& runs = own();
        if (kept.empty()) {
            const std::int32_t start = leftmost();
            runs.assign(1, Run{start});
            m_size = 1;
            m_sorted_by = -1;
            return;
        }
        m_size = 0;
        for (Run& r : runs) {
            bool differs = false;
            for (const std::int32_t s : kept) {
                differs = differs || r.delta[static_cast<std::size_t>(s)] != 0;
            }
            if (!differs && r.length > 1) {
                const std::int32_t start = r.leftmost();
                r.start = start;
                r.length = 1;
                r.stride = 0;
                r.delta = {};
            }
            m_size += r.length;
        }
        m_sorted_by = -1;
        sortBy(kept.back());
    }

    // The members of `other` join these; `perMember` are the slots that hold counts per member.
    void absorb(const Members& other, const std::vector<std::int32_t>& perMember) {
        RunList& runs = own();
        const auto top = static_cast<std::size_t>(perMember.back());
        sortBy(perMember.back());
        const auto insert = [&](const Run& r) {
            const auto at = std::upper_bound(runs.begin(), runs.end(), r, [top](const Run& l, const Run& e) {
                return l.count[top] > e.count[top];
            });
            runs.insert(at, r);
            m_size += r.length;
        };
        for (Run r : other.list()) {
            for (const std::int32_t slot : perMember) {
                const auto s = static_cast<std::size_t>(slot);
                if (r.count[s] > kFarCount / 2) {
                    r.count[s] += other.offset[s] - offset[s];
                }
            }
            r.orient(top);
            if (r.length > kSplitRuns) {
                insert(r);
                continue;
            }
            // A short run is taken member by member: they may follow on from different runs here.
            for (std::int32_t i = 0; i < r.length; ++i) {
                Run member{r.startAt(i)};
                for (std::size_t s = 0; s < kSlots; ++s) {
                    member.count[s] = r.countAt(i, s);
                }
                std::int32_t added = 1;
                if (extend(runs, member, perMember, added)) {
                    m_size += added;
                } else {
                    insert(member);
                }
            }
        }
        share();
    }

    // Keeps the members that began before `bound`; false when none is left.
    bool keepStartsBelow(std::int32_t bound) {
        if (leftmost() >= bound) {
            m_size = 0;
            return false;
        }
        RunList& runs = own();
        m_size = 0;
        for (Run& r : runs) {
            std::int32_t keep = 0;
            if (r.stride > 0) {
                keep = r.start < bound ? std::min(r.length, (bound - 1 - r.start) / r.stride + 1) : 0;
                r.length = keep;
            } else if (r.stride < 0) {
                std::int32_t first = 0;
                while (first < r.length && r.startAt(first) >= bound) {
                    ++first;
                }
                r.dropFirst(first);
            } else if (r.start >= bound) {
                r.length = 0;
            }
            m_size += r.length;
        }
        runs.erase(std::remove_if(runs.begin(), runs.end(), [](const Run& r) { return r.length == 0; }),
                   runs.end());
        return m_size > 0;
    }

private:
    static constexpr std::int32_t kSplitRuns = 8;
    static constexpr std::ptrdiff_t kNearRuns = 16;

    // Lists of a few runs are copied with their thread; longer ones are shared until one changes.
    static constexpr std::size_t kShared = 4;

    [[nodiscard]] const RunList& list() const { return m_shared ? *m_shared : m_local; }

    RunList& own() {
        if (!m_shared) {
            return m_local;
        }
        if (m_shared.use_count() > 1) {
            m_shared = std::make_shared<RunList>(*m_shared);
        }
        return *m_shared;
    }

    void adopt(RunList runs) {
        if (runs.size() > kShared) {
            m_shared = std::make_shared<RunList>(std::move(runs));
            m_local = RunList();
        } else {
            m_shared.reset();
            m_local = std::move(runs);
        }
    }

    // A local list that grew long moves where forks can share it.
    void share() {
        if (!m_shared && m_local.size() > kShared) {
            m_shared = std::make_shared<RunList>(std::move(m_local));
            m_local = RunList();
        }
    }

    // A new member joins a run where it can: as a member it repeats (the leftmost of the two stays);
    // at the end of a run whose members count alike in the sort slot (they began a cap's worth of
    // repetitions apart), or beside a lone member that counts alike; at the end of a run whose members
    // count one less each, or beside a lone member that counts one more. Members that count alike
    // reach the cap together, so the first kind is taken in one step there. False when it joins none.
    static bool extend(RunList& runs, const Run& m, const std::vector<std::int32_t>& perMember,
                       std::int32_t& added) {
        const auto top = static_cast<std::size_t>(perMember.back());
        const auto same = [&](const Run& r, std::int32_t i, bool exceptTop) {
            for (const std::int32_t slot : perMember) {
                const auto s = static_cast<std::size_t>(slot);
                if ((!exceptTop || s != top) && m.count[s] != r.countAt(i, s)) {
                    return false;
                }
            }
            return true;
        };
        const auto byFirst = [top](const Run& l, std::int32_t c) { return l.count[top] > c; };
        const auto first = std::lower_bound(runs.begin(), runs.end(), m.count[top], byFirst);
        auto alike = first;
        for (; alike != runs.end() && alike->count[top] == m.count[top]; ++alike) {
            Run& r = *alike;
            if (r.length == 1 && same(r, 0, false)) {
                r.start = std::min(r.start, m.start);
                added = 0;
                return true;
            }
        }
        for (auto r = first; r != alike; ++r) {
            if (r->length > 1 && r->delta[top] == 0 && m.start == r->startAt(r->length) &&
                same(*r, r->length, false)) {
                ++r->length;
                added = 1;
                return true;
            }
        }
        for (auto it = first; it != alike; ++it) {
            Run& r = *it;
            if (r.length == 1 && m.start != r.start) {
                pair(r, m);
                added = 1;
                return true;
            }
        }
        const auto from = runs.size() > kNearRuns ? runs.end() - kNearRuns : runs.begin();
        for (auto r = from; r != runs.end(); ++r) {
            if (r->length > 1 && r->delta[top] < 0 && m.start == r->startAt(r->length) &&
                same(*r, r->length, false)) {
                ++r->length;
                added = 1;
                return true;
            }
        }
        for (auto it = from; it != runs.end(); ++it) {
            Run& r = *it;
            if (r.length == 1 && m.start > r.start && m.count[top] == r.count[top] - 1 && same(r, 0, true)) {
                pair(r, m);
                added = 1;
                return true;
            }
        }
        return false;
    }

    static void pair(Run& r, const Run& m) {
        r.stride = m.start - r.start;
        for (std::size_t s = 0; s < kSlots; ++s) {
            r.delta[s] = m.count[s] - r.count[s];
        }
        r.length = 2;
    }

    RunList m_local;
    std::shared_ptr<RunList> m_shared;
    std::int32_t m_size = 0;
    std::int32_t m_sorted_by = -1;
};

struct Thread {
    std::vector<Frame> frames;
    std::vector<Literal> guard;  // sorted, no repeats
    Members members;
    // A frame that held counts per member is gone: members that differ only there are one now, which
    // rest() sees to (a thread dropped before it rests never pays for it).
    bool repeats = false;
};

enum class TestKind : std::uint8_t { Branch, Element, Probe };
enum class TestState : std::uint8_t { Free, Pending, Succeeded, Failed, Dissolved };

struct Test {
    TestKind kind = TestKind::Branch;
    TestState state = TestState::Free;
    // Recounted at every pass: threads inside, literals about it, exits of it still open.
    std::int32_t inside = 0;
    std::int32_t holders = 0;
    std::int32_t exits = 0;
};

// A thread that came out of a test, with the literals it assumed inside: the test succeeds once they
// hold.
struct Exit {
    std::int32_t test = 0;
    std::vector<Literal> literals;
};

// A thread that came out of an attempt at `end`; its members match there once its literals hold.
struct MatchEvent {
    Members members;
    std::int32_t end = 0;
    std::vector<Literal> literals;
};

// How a thread taken from the work list goes on: it took the byte before x; it calls ref; its top
// repetition exits; its top frame, a sequence, goes on.
enum class Start : std::uint8_t { Resume, Call, ExitRepetition, Run };

struct Work {
    Thread thread;
    Start start = Start::Resume;
    std::int32_t ref = 0;
};

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6U) + (h >> 2U);
    return h;
}

}  // namespace

struct StreamingSearch::State {
    explicit State(const Program& p) : program(p) {
        std::int32_t repetitions = 0;
        segment_of.assign(program.ops.size(), -1);
        segment_count.assign(program.ops.size(), 0);
        element_byte.assign(program.ops.size(), -1);
        stop_byte.assign(program.ops.size(), -1);
        for (std::size_t i = 0; i < program.ops.size(); ++i) {
            const Op& op = program.ops[i];
            if (op.kind == kRepetition) {
                ++repetitions;
                element_byte[i] = op.element_set >= 0 ? op.element_set : oneByte(op.element);
                if (op.tests_stop) {
                    stop_byte[i] = op.stop_set >= 0 ? op.stop_set : oneByte(op.stop);
                }
            }
            if (op.kind != kAlternation) {
                continue;
            }
            segment_of[i] = static_cast<std::int32_t>(segments.size());
            std::int32_t begin = op.first_ref;
            for (std::int32_t r = op.first_ref; r < op.end_ref; ++r) {
                if (program.refs[static_cast<std::size_t>(r)] == kBranchEnd) {
                    segments.emplace_back(begin, r);
                    ++segment_count[i];
                    begin = r + 1;
                }
            }
        }
        const auto ops = static_cast<std::size_t>(program.ops.size());
        max_threads = 1024 + 8 * ops;
        max_tests = 4 * max_threads;
        max_members =
            std::min<std::size_t>(std::size_t{1} << 20, std::size_t{kRepetitionLimit} *
                                                            (2 + static_cast<std::size_t>(repetitions)));
    }

    const Program& program;
    std::vector<std::pair<std::int32_t, std::int32_t>> segments;  // alternation branches' refs
    std::vector<std::int32_t> segment_of;                         // per op: its first branch's segment
    std::vector<std::int32_t> segment_count;                      // per op: its number of branches
    // Per repetition: the byte set of its element, and of the node after it that it tests, where that
    // takes exactly one byte of the set or fails; else -1.
    std::vector<std::int32_t> element_byte;
    std::vector<std::int32_t> stop_byte;

    [[nodiscard]] std::int32_t oneByte(std::int32_t ref) const {
        if (ref >= 0) {
            return program.ops[static_cast<std::size_t>(ref)].facts.one_byte;
        }
        const Primitive& p = program.primitives[static_cast<std::size_t>(primitiveOf(ref))];
        return p.kind == kAnyByte ? p.arg : -1;
    }

    // Bounds of what a search may hold.
    static constexpr std::size_t kMaxFrames = 4096;
    static constexpr std::size_t kMaxLiterals = 512;
    std::size_t max_threads = 0;
    std::size_t max_tests = 0;
    std::size_t max_members = 0;

    // The text and the position of the byte the resting threads take next.
    const unsigned char* text = nullptr;
    std::int32_t length = 0;
    std::int32_t x = 0;
    bool whole = false;

    std::vector<Work> work;
    std::vector<Thread> resting;
    std::vector<Thread> previous;
    std::vector<Test> tests;
    std::vector<std::int32_t> free_tests;
    std::size_t tests_in_use = 0;
    std::vector<Exit> exits;
    std::vector<MatchEvent> events;
    std::int32_t best_start = -1;
    std::int32_t best_end = -1;
    bool best_changed = false;
    const char* bound = nullptr;

    // Where the run of a byte set's bytes that covers `from` ends, as far as it was read.
    struct Run {
        std::int32_t set = -1;
        std::int32_t from = 0;
        std::int32_t end = 0;
        bool complete = false;
    };
    std::vector<Run> run_ends;

    // This step's forks (sharedTests).
    struct Fork {
        std::uint64_t key = 0;
        std::int32_t op = 0;
        TestKind kind = TestKind::Branch;
        Thread state;
        std::vector<std::int32_t> tests;
    };
    std::vector<Fork> forks;

    // Buffers of threads that ended, for the threads that forks and new attempts make: a step then
    // allocates nothing once the search has run a while.
    std::vector<std::vector<Frame>> spare_frames;
    std::vector<std::vector<Literal>> spare_guards;

    Thread blank() {
        Thread t;
        if (!spare_frames.empty()) {
            t.frames = std::move(spare_frames.back());
            spare_frames.pop_back();
        }
        if (!spare_guards.empty()) {
            t.guard = std::move(spare_guards.back());
            spare_guards.pop_back();
        }
        return t;
    }

    Thread copyOf(const Thread& t) {
        Thread u = blank();
        u.frames.assign(t.frames.begin(), t.frames.end());
        u.guard.assign(t.guard.begin(), t.guard.end());
        u.members = t.members;
        u.repeats = t.repeats;
        return u;
    }

    void recycle(Thread& t) {
        if (t.frames.capacity() > 0 && spare_frames.size() < 256) {
            t.frames.clear();
            spare_frames.push_back(std::move(t.frames));
        }
        if (t.guard.capacity() > 0 && spare_guards.size() < 256) {
            t.guard.clear();
            spare_guards.push_back(std::move(t.guard));
        }
        t.members = Members{};
    }

    // -----------------------------------------------------------------------------------------
    // Facts.

    [[nodiscard]] const Op& opAt(std::int32_t i) const { return program.ops[static_cast<std::size_t>(i)]; }
    [[nodiscard]] const ByteSet& set(std::int32_t i) const {
        return program.sets[static_cast<std::size_t>(i)];
    }
    [[nodiscard]] bool byteIn(std::int32_t s) const { return x < length && set(s).has(text[x]); }

    // Whether a call of ref at x can succeed, as far as the byte at x tells.
    [[nodiscard]] bool mayBegin(std::int32_t ref) const {
        if (ref >= 0) {
            const Facts& f = opAt(ref).facts;
            return f.nullable || byteIn(f.first);
        }
        const Primitive& p = program.primitives[static_cast<std::size_t>(primitiveOf(ref))];
        if (p.kind < 256) {
            return x < length && text[x] == static_cast<unsigned>(p.kind);
        }
        return p.kind != kAnyByte || byteIn(p.arg);
    }

    [[nodiscard]] std::int32_t minLength(std::int32_t ref) const {
        if (ref >= 0) {
            return opAt(ref).facts.min_length;
        }
        const Primitive& p = program.primitives[static_cast<std::size_t>(primitiveOf(ref))];
        return p.kind < 256 || p.kind == kAnyByte ? 1 : 0;
    }

    [[nodiscard]] static bool inRange(const Op& op, std::int32_t count) {
        return count >= op.minimum && (op.unbounded || count <= op.maximum);
    }

    // How many bytes of set s follow one another from x, read as far as `need` at the most.
    std::int32_t runLength(std::int32_t s, std::int32_t need) {
        Run* run = nullptr;
        for (Run& r : run_ends) {
            if (r.set == s) {
                run = &r;
            }
        }
        if (run == nullptr) {
            run = &run_ends.emplace_back();
            run->set = s;
            run->from = x;
            run->end = x;
        }
        if (x < run->from || x > run->end || (x == run->end && run->complete)) {
            run->from = x;
            run->end = x;
            run->complete = false;
        }
        const ByteSet& bytes = set(s);
        while (!run->complete && run->end - x < need) {
            if (run->end >= length || !bytes.has(text[run->end])) {
                run->complete = true;
            } else {
                ++run->end;
            }
        }
        return std::min(need, run->end - x);
    }

    // Whether a repetition at its iteration's end here, with this count, can no longer reach its cap.
    bool far(const Op& op, std::int32_t count) {
        const std::int64_t need = std::int64_t{op.cap} - count;
        if (need <= 0) {
            return false;
        }
        if (need > length - x) {
            return true;  // each further iteration takes a byte at least
        }
        const std::int32_t elementByte = op.element_set >= 0 ? op.element_set : oneByte(op.element);
        if (elementByte >= 0) {
            return runLength(elementByte, static_cast<std::int32_t>(need)) < need;
        }
        const std::int64_t step = std::max<std::int32_t>(1, minLength(op.element));
        return (length - x) / step < need;
    }

    // -----------------------------------------------------------------------------------------
    // Tests and literals.

    std::int32_t newTest(TestKind kind) {
        std::int32_t id = 0;
        if (!free_tests.empty()) {
            id = free_tests.back();
            free_tests.pop_back();
        } else {
            id = static_cast<std::int32_t>(tests.size());
            tests.emplace_back();
        }
        tests[static_cast<std::size_t>(id)] = Test{kind, TestState::Pending, 0, 0, 0};
        ++tests_in_use;
        return id;
    }

    // Threads that fork in the same state at the same step fork alike: they share the tests, so that
    // the threads they fork into rest in the same states and merge. (Their members differ only in the
    // counts of repetitions below the fork, which nothing above it uses.) Second: the tests are new.
    std::pair<std::vector<std::int32_t>, bool> sharedTests(const Thread& t, std::int32_t op, TestKind kind,
                                                           std::int32_t count) {
        const std::uint64_t key =
            mix(mix(keyOf(t), static_cast<std::uint32_t>(op)), static_cast<std::uint64_t>(kind));
        for (const Fork& fork : forks) {
            if (fork.key == key && fork.op == op && fork.kind == kind && sameState(fork.state, t)) {
                return {fork.tests, false};
            }
        }
        Fork& fork = forks.emplace_back();
        fork.key = key;
        fork.op = op;
        fork.kind = kind;
        fork.state.frames = t.frames;
        fork.state.guard = t.guard;
        fork.tests.resize(static_cast<std::size_t>(count));
        for (std::int32_t& id : fork.tests) {
            id = newTest(kind);
        }
        return {fork.tests, true};
    }

    void freeTest(std::int32_t id) {
        tests[static_cast<std::size_t>(id)].state = TestState::Free;
        free_tests.push_back(id);
        --tests_in_use;
    }

    // The index of the innermost branch, element or probe frame below `below`, or -1.
    [[nodiscard]] static std::int32_t innermostLevel(const Thread& t, std::size_t below) {
        for (std::size_t i = below; i-- > 0;) {
            if (isLevel(t.frames[i].kind)) {
                return static_cast<std::int32_t>(i);
            }
        }
        return -1;
    }

    // False when the thread now assumes both outcomes of one test.
    static bool assume(Thread& t, std::int32_t test, bool success, std::int32_t level) {
        const Literal literal{test, level, success};
        for (const Literal& l : t.guard) {
            if (l.test == test) {
                return l.success == success;
            }
        }
        t.guard.insert(std::upper_bound(t.guard.begin(), t.guard.end(), literal), literal);
        return true;
    }

    static bool assume(Thread& t, std::int32_t test, bool success) {
        return assume(t, test, success, innermostLevel(t, t.frames.size()));
    }

    // The literals assumed inside the level frame at k now belong to the frame below it.
    static void relevel(Thread& t, std::size_t k) {
        const std::int32_t outer = innermostLevel(t, k);
        bool changed = false;
        for (Literal& l : t.guard) {
            if (l.level >= static_cast<std::int32_t>(k)) {
                l.level = outer;
                changed = true;
            }
        }
        if (changed) {
            std::sort(t.guard.begin(), t.guard.end());
        }
    }

    void recordExit(const Thread& t, std::int32_t test, std::size_t k) {
        Exit& exit = exits.emplace_back();
        exit.test = test;
        for (const Literal& l : t.guard) {
            if (l.level >= static_cast<std::int32_t>(k)) {
                exit.literals.push_back(l);
            }
        }
    }

    // -----------------------------------------------------------------------------------------
    // Members.

    [[nodiscard]] static std::int32_t rankOf(const Thread& t, std::size_t k) {
        std::int32_t rank = 0;
        for (std::size_t i = 0; i < k; ++i) {
            rank += t.frames[i].kind == kRepFrame ? 1 : 0;
        }
        return rank;
    }

    // The slots of the repetitions whose counts are held per member, from the bottom.
    [[nodiscard]] static std::vector<std::int32_t> perMemberSlots(const Thread& t) {
        std::vector<std::int32_t> slots;
        std::int32_t rank = 0;
        for (const Frame& f : t.frames) {
            if (f.kind == kRepFrame) {
                if (f.a == kCountPerMember) {
                    slots.push_back(rank);
                }
                ++rank;
            }
        }
        return slots;
    }

    // The members that differ only in counts no frame holds any longer are one: the leftmost stays.
    static void dropRepeats(Thread& t) { t.members.keepSlots(perMemberSlots(t)); }

    // The repetition frame at k holds its count per member from now on.
    static void spreadCount(Thread& t, std::size_t k) {
        Frame& f = t.frames[k];
        if (f.a == kCountPerMember) {
            return;
        }
        const std::int32_t slot = rankOf(t, k);
        const std::int32_t stored =
            f.a == kCountFar ? kFarCount : f.a - t.members.offset[static_cast<std::size_t>(slot)];
        t.members.setSlot(slot, stored);
        f.a = kCountPerMember;
    }

    // -----------------------------------------------------------------------------------------
    // Running a thread at x until it rests on a byte, ends or is dropped. Each step returns whether
    // the thread goes on with its top frame.

    void rest(Thread& t) {
        if (t.frames.size() > kMaxFrames || t.guard.size() > kMaxLiterals) {
            bound = "frames or assumptions per thread";
        }
        if (t.repeats) {
            dropRepeats(t);
            t.repeats = false;
        }
        resting.push_back(std::move(t));
    }

    void drive(Work& item) {
        Thread& t = item.thread;
        bool going = false;
        switch (item.start) {
            case Start::Resume:
                going = resume(t);
                break;
            case Start::Call:
                going = call(t, item.ref);
                break;
            case Start::ExitRepetition:
                going = exitRepetition(t, true);
                break;
            case Start::Run:
                going = true;
                break;
        }
        while (going) {
            Frame& top = t.frames.back();
            assert(top.kind == kSeqFrame);
            if (top.a == top.b) {
                t.frames.pop_back();
                going = returnTo(t);
            } else {
                const std::int32_t ref = program.refs[static_cast<std::size_t>(top.a++)];
                going = call(t, ref);
            }
        }
    }

    // The thread took the byte before x.
    bool resume(Thread& t) {
        for (std::size_t i = t.frames.size(); i-- > 0;) {
            Frame& f = t.frames[i];
            if (f.kind == kRepFrame) {
                if (f.moved) {
                    break;
                }
                f.moved = true;
            }
        }
        Frame& top = t.frames.back();
        switch (top.kind) {
            case kByteFrame:
                t.frames.pop_back();
                return returnTo(t);
            case kLitFrame:
                if (++top.a == opAt(top.op).length) {
                    t.frames.pop_back();
                    return returnTo(t);
                }
                rest(t);
                return false;
            default:
                return afterIteration(t);
        }
    }

    bool call(Thread& t, std::int32_t ref) {
        if (ref < 0) {
            const Primitive& p = program.primitives[static_cast<std::size_t>(primitiveOf(ref))];
            bool holds = false;
            if (p.kind < 256) {
                holds = x < length && text[x] == static_cast<unsigned>(p.kind);
            } else {
                switch (p.kind) {
                    case kAnyByte:
                        holds = byteIn(p.arg);
                        break;
                    case kStart:
                        return x == 0 && returnTo(t);
                    case kEnd:
                        return x == length && returnTo(t);
                    default: {
                        const auto* at = reinterpret_cast<const char*>(text);
                        return isBoundary(at + x, at, at + length) == (p.arg == 'b') && returnTo(t);
                    }
                }
            }
            if (holds) {
                t.frames.push_back(Frame{kByteFrame});
                rest(t);
            }
            return false;
        }
        const Op& op = opAt(ref);
        if (op.facts.one_byte >= 0) {
            if (byteIn(op.facts.one_byte)) {
                t.frames.push_back(Frame{kByteFrame});
                rest(t);
            }
            return false;
        }
        switch (op.kind) {
            case kLiteralRun: {
                const auto size = static_cast<std::size_t>(op.length);
                if (static_cast<std::size_t>(length - x) >= size &&
                    std::memcmp(text + x, program.literals.data() + op.literal, size) == 0) {
                    t.frames.push_back(Frame{kLitFrame, false, ref, 0});
                    rest(t);
                }
                return false;
            }
            case kAlternation:
                return alternation(t, ref);
            case kRepetition:
                t.frames.push_back(Frame{kRepFrame, false, ref, 0});
                return repetitionStart(t);
            default:
                t.frames.push_back(Frame{kSeqFrame, false, ref, op.first_ref, op.end_ref});
                return true;
        }
    }

    // Only the branches that the byte at x lets begin are tried; where two or more may, each gets a
    // test, and a branch assumes that every branch before it fails.
    bool alternation(Thread& t, std::int32_t ref) {
        const Op& op = opAt(ref);
        const auto first = static_cast<std::size_t>(segment_of[static_cast<std::size_t>(ref)]);
        std::array<std::int32_t, 8> few{};
        std::vector<std::int32_t> many;
        std::int32_t candidates = 0;
        const std::int32_t branches = segment_count[static_cast<std::size_t>(ref)];
        for (std::int32_t j = 0; j < branches; ++j) {
            const Facts& f = program.branch_facts[static_cast<std::size_t>(op.branch_facts + j)];
            if (f.nullable || byteIn(f.first)) {
                if (candidates < static_cast<std::int32_t>(few.size())) {
                    few[static_cast<std::size_t>(candidates)] = j;
                } else {
                    if (many.empty()) {
                        many.assign(few.begin(), few.end());
                    }
                    many.push_back(j);
                }
                ++candidates;
            }
        }
        const auto branchAt = [&](std::int32_t i) {
            return many.empty() ? few[static_cast<std::size_t>(i)] : many[static_cast<std::size_t>(i)];
        };
        if (candidates == 0) {
            return false;
        }
        const auto enter = [&](Thread& u, std::int32_t branch, std::int32_t test) {
            const auto& seg = segments[first + static_cast<std::size_t>(branch)];
            u.frames.push_back(Frame{kBranchFrame, false, ref, 0, test});
            u.frames.push_back(Frame{kSeqFrame, false, ref, seg.first, seg.second});
        };
        if (candidates == 1) {
            enter(t, branchAt(0), -1);
            return true;
        }
        const std::vector<std::int32_t> ids = sharedTests(t, ref, TestKind::Branch, candidates).first;
        const std::int32_t level = innermostLevel(t, t.frames.size());
        for (std::int32_t i = candidates; i-- > 0;) {
            Thread u = i == 0 ? std::move(t) : copyOf(t);
            bool possible = true;
            for (std::int32_t lower = 0; lower < i; ++lower) {
                possible = assume(u, ids[static_cast<std::size_t>(lower)], false, level) && possible;
            }
            if (!possible) {
                continue;
            }
            enter(u, branchAt(i), ids[static_cast<std::size_t>(i)]);
            if (i == 0) {
                t = std::move(u);
                return true;
            }
            work.push_back(Work{std::move(u), Start::Run, 0});
        }
        return false;
    }

    // Whether a thread whose top repetition exits here could go on, as far as the node after the
    // repetition in its sequence and the byte at x tell (a thread that could not is not made).
    [[nodiscard]] bool exitMayGoOn(const Thread& t) const {
        if (t.frames.size() < 2) {
            return true;
        }
        const Frame& below = t.frames[t.frames.size() - 2];
        return below.kind != kSeqFrame || below.a == below.b ||
               mayBegin(program.refs[static_cast<std::size_t>(below.a)]);
    }

    // The repetition on top begins an iteration at x.
    bool repetitionStart(Thread& t) {
        const std::size_t k = t.frames.size() - 1;
        t.frames[k].moved = false;
        const Op& op = opAt(t.frames[k].op);
        if (t.frames[k].a >= op.minimum && t.frames[k].a >= 0 && far(op, t.frames[k].a)) {
            t.frames[k].a = kCountFar;
        }
        const std::int32_t count = t.frames[k].a;
        if (count >= 0) {
            if (count == op.cap) {
                return exitRepetition(t, inRange(op, count));
            }
        } else if (count == kCountPerMember) {
            Members capped = t.members.takeReached(rankOf(t, k), op.cap);
            if (capped.size() > 0) {
                if (t.members.size() == 0) {
                    t.members = std::move(capped);
                    return exitRepetition(t, true);
                }
                if (exitMayGoOn(t)) {
                    Thread done = copyOf(t);
                    done.members = std::move(capped);
                    work.push_back(Work{std::move(done), Start::ExitRepetition, 0});
                }
            }
        }
        const bool within = count >= 0 ? inRange(op, count) : true;
        const std::int32_t elementByte = element_byte[static_cast<std::size_t>(t.frames[k].op)];
        if (elementByte >= 0) {
            if (byteIn(elementByte)) {
                rest(t);
                return false;
            }
            return exitRepetition(t, within);
        }
        if (!mayBegin(op.element)) {
            return exitRepetition(t, within);
        }
        std::int32_t test = -1;
        if (within && exitMayGoOn(t)) {
            test = sharedTests(t, t.frames[k].op, TestKind::Element, 1).first.front();
            Thread out = copyOf(t);
            assume(out, test, false);
            work.push_back(Work{std::move(out), Start::ExitRepetition, 0});
        }
        t.frames.push_back(Frame{kElementFrame, false, -1, 0, test});
        return call(t, op.element);
    }

    // The repetition on top finished an iteration at x.
    bool afterIteration(Thread& t) {
        const std::size_t k = t.frames.size() - 1;
        const Op& op = opAt(t.frames[k].op);
        std::int32_t& count = t.frames[k].a;
        if (count >= 0) {
            ++count;
        } else if (count == kCountPerMember) {
            ++t.members.offset[static_cast<std::size_t>(rankOf(t, k))];
        }
        const bool within = count >= 0 ? inRange(op, count) : true;
        if (!t.frames[k].moved) {
            // An empty iteration: every further one would match the same empty text again.
            return exitRepetition(t, x == length ? within : op.unbounded || op.minimum <= op.maximum);
        }
        markFar(t, k);
        if (op.tests_stop && within) {
            bool fits = false;
            const std::int32_t stopByte = stop_byte[static_cast<std::size_t>(t.frames[k].op)];
            if (stopByte >= 0) {
                fits = byteIn(stopByte);
            } else if (op.stop_at_end) {
                fits = x == length;
            } else if (op.stop_first_set >= 0) {
                fits = byteIn(op.stop_first_set);
            } else if (mayBegin(op.stop)) {
                const auto [probeTests, fresh] = sharedTests(t, t.frames[k].op, TestKind::Probe, 1);
                const std::int32_t test = probeTests.front();
                if (fresh) {
                    Thread probe = blank();
                    probe.frames.push_back(Frame{kProbeFrame, false, -1, 0, test});
                    probe.members = Members::one(kNoStart);
                    work.push_back(Work{std::move(probe), Start::Call, op.stop});
                }
                Thread stopped = copyOf(t);
                assume(stopped, test, true);
                work.push_back(Work{std::move(stopped), Start::ExitRepetition, 0});
                assume(t, test, false);
            }
            if (fits) {
                return exitRepetition(t, true);
            }
        }
        if (x == length) {
            return exitRepetition(t, within);
        }
        return repetitionStart(t);
    }

    // A count that can no longer reach the cap is no longer kept.
    void markFar(Thread& t, std::size_t k) {
        Frame& f = t.frames[k];
        const Op& op = opAt(f.op);
        if (f.a >= op.minimum && f.a >= 0) {
            if (far(op, f.a)) {
                f.a = kCountFar;
            }
        } else if (f.a == kCountPerMember) {
            if (far(op, t.members.highest(rankOf(t, k)))) {
                f.a = kCountFar;
                t.repeats = true;
            }
        }
    }

    bool exitRepetition(Thread& t, bool ok) {
        if (!ok) {
            return false;
        }
        t.repeats = t.repeats || t.frames.back().a == kCountPerMember;
        t.frames.pop_back();
        return returnTo(t);
    }

    bool returnTo(Thread& t) {
        const std::size_t k = t.frames.size() - 1;
        Frame& top = t.frames[k];
        switch (top.kind) {
            case kSeqFrame:
                return true;
            case kRootFrame:
                matched(t);
                return false;
            case kProbeFrame:
                if (top.b >= 0) {
                    recordExit(t, top.b, 0);
                }
                return false;
            case kElementFrame:
            case kBranchFrame: {
                const bool element = top.kind == kElementFrame;
                if (top.b >= 0) {
                    recordExit(t, top.b, k);
                }
                relevel(t, k);
                t.frames.pop_back();
                return element ? afterIteration(t) : returnTo(t);
            }
            default:
                assert(false);
                return false;
        }
    }

    void matched(Thread& t) {
        if (whole && x != length) {
            return;
        }
        if (t.guard.empty()) {
            found(t.members, x);
            return;
        }
        events.push_back(MatchEvent{std::move(t.members), x, std::move(t.guard)});
    }

    void found(const Members& m, std::int32_t end) {
        const std::int32_t start = m.leftmost();
        if (start != kNoStart && (best_start < 0 || start < best_start)) {
            best_start = start;
            best_end = end;
            best_changed = true;
        }
    }

    // -----------------------------------------------------------------------------------------
    // Deciding tests, after every step: a pass recounts what refers to each test, decides the tests
    // that it can, and applies their outcomes; until a pass decides nothing.

    static bool updateLiterals(std::vector<Literal>& literals, const std::vector<Test>& tests) {
        bool holds = true;
        literals.erase(std::remove_if(literals.begin(), literals.end(),
                                      [&](const Literal& l) {
                                          const TestState s = tests[static_cast<std::size_t>(l.test)].state;
                                          if (s != TestState::Succeeded && s != TestState::Failed) {
                                              return false;
                                          }
                                          if ((s == TestState::Succeeded) != l.success) {
                                              holds = false;
                                          }
                                          return true;
                                      }),
                       literals.end());
        return holds;
    }

    void decide() {
        if (tests_in_use == 0) {
            return;
        }
        for (;;) {
            for (Test& test : tests) {
                test.inside = 0;
                test.holders = 0;
                test.exits = 0;
            }
            for (const Thread& t : resting) {
                for (const Frame& f : t.frames) {
                    if (isLevel(f.kind) && f.b >= 0) {
                        ++tests[static_cast<std::size_t>(f.b)].inside;
                    }
                }
                for (const Literal& l : t.guard) {
                    ++tests[static_cast<std::size_t>(l.test)].holders;
                }
            }
            for (const Exit& e : exits) {
                ++tests[static_cast<std::size_t>(e.test)].exits;
                for (const Literal& l : e.literals) {
                    ++tests[static_cast<std::size_t>(l.test)].holders;
                }
            }
            for (const MatchEvent& e : events) {
                for (const Literal& l : e.literals) {
                    ++tests[static_cast<std::size_t>(l.test)].holders;
                }
            }
            bool decided = false;
            for (const Exit& e : exits) {
                Test& test = tests[static_cast<std::size_t>(e.test)];
                if (e.literals.empty() && test.state == TestState::Pending) {
                    test.state = TestState::Succeeded;
                    decided = true;
                }
            }
            for (Test& test : tests) {
                if (test.state != TestState::Pending) {
                    continue;
                }
                if (test.inside == 0 && test.exits == 0) {
                    test.state = TestState::Failed;
                    decided = true;
                } else if (test.holders == 0) {
                    test.state = TestState::Dissolved;
                    decided = true;
                }
            }
            if (!decided) {
                return;
            }
            apply();
        }
    }

    void apply() {
        std::size_t kept = 0;
        for (Thread& t : resting) {
            bool alive = true;
            for (Frame& f : t.frames) {
                if (!isLevel(f.kind) || f.b < 0) {
                    continue;
                }
                const TestState s = tests[static_cast<std::size_t>(f.b)].state;
                if (s == TestState::Succeeded || (s == TestState::Dissolved && f.kind == kProbeFrame)) {
                    alive = false;
                } else if (s == TestState::Dissolved) {
                    f.b = -1;
                }
            }
            alive = alive && updateLiterals(t.guard, tests);
            if (!alive) {
                recycle(t);
                continue;
            }
            if (&resting[kept] != &t) {
                resting[kept] = std::move(t);
            }
            ++kept;
        }
        resting.resize(kept);
        exits.erase(std::remove_if(exits.begin(), exits.end(),
                                   [&](Exit& e) {
                                       const TestState s = tests[static_cast<std::size_t>(e.test)].state;
                                       return s != TestState::Pending || !updateLiterals(e.literals, tests);
                                   }),
                    exits.end());
        events.erase(std::remove_if(events.begin(), events.end(),
                                    [&](MatchEvent& e) {
                                        if (!updateLiterals(e.literals, tests)) {
                                            return true;
                                        }
                                        if (e.literals.empty()) {
                                            found(e.members, e.end);
                                            return true;
                                        }
                                        return false;
                                    }),
                     events.end());
        for (std::size_t i = 0; i < tests.size(); ++i) {
            const TestState s = tests[i].state;
            if (s == TestState::Succeeded || s == TestState::Failed || s == TestState::Dissolved) {
                freeTest(static_cast<std::int32_t>(i));
            }
        }
    }

    // -----------------------------------------------------------------------------------------
    // Merging the threads that rest in the same state.

    // Counts that are part of the state only through their cap: they are left out of the key, and the
    // members of merged threads hold them. A repetition of a small cap keeps its counts in the state
    // instead (as many states as its cap), so that no thread sorts its members again each time such a
    // repetition ends.
    static constexpr std::int32_t kSmallCap = 64;

    [[nodiscard]] bool masked(const Frame& f) const {
        if (f.kind != kRepFrame) {
            return false;
        }
        const Op& op = opAt(f.op);
        return f.a < 0 || (f.a >= op.minimum && op.cap > kSmallCap);
    }

    [[nodiscard]] std::uint64_t keyOf(const Thread& t) const {
        std::uint64_t h = t.frames.size();
        for (const Frame& f : t.frames) {
            h = mix(h, (static_cast<std::uint64_t>(f.kind) << 1U) | static_cast<std::uint64_t>(f.moved));
            h = mix(h, static_cast<std::uint32_t>(f.op));
            h = mix(h, masked(f) ? 0xFFFFFFFFU : static_cast<std::uint32_t>(f.a));
            h = mix(h, static_cast<std::uint32_t>(f.b));
        }
        for (const Literal& l : t.guard) {
            h = mix(h, (static_cast<std::uint64_t>(static_cast<std::uint32_t>(l.test)) << 33U) |
                           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(l.level + 1)) << 1U) |
                           static_cast<std::uint64_t>(l.success));
        }
        return h;
    }

    [[nodiscard]] bool sameState(const Thread& l, const Thread& r) const {
        if (l.frames.size() != r.frames.size() || l.guard != r.guard) {
            return false;
        }
        for (std::size_t i = 0; i < l.frames.size(); ++i) {
            const Frame& a = l.frames[i];
            const Frame& b = r.frames[i];
            if (a.kind != b.kind || a.moved != b.moved || a.op != b.op || a.b != b.b) {
                return false;
            }
            if (masked(a) != masked(b) || (!masked(a) && a.a != b.a)) {
                return false;
            }
        }
        return true;
    }

    // `from` rests in the state of `into`: its members join those of `into`.
    void mergeInto(Thread& into, Thread& from) {
        for (std::size_t k = 0; k < into.frames.size(); ++k) {
            Frame& a = into.frames[k];
            Frame& b = from.frames[k];
            if (a.kind != kRepFrame || !masked(a) || a.a == b.a) {
                continue;
            }
            if (a.a == kCountFar && b.a == kCountFar) {
                continue;
            }
            spreadCount(into, k);
            spreadCount(from, k);
        }
        const std::vector<std::int32_t> slots = perMemberSlots(into);
        if (slots.empty()) {
            // Nothing tells the members apart: the leftmost one stands for them all.
            if (from.members.leftmost() < into.members.leftmost()) {
                into.members = from.members;
            }
            return;
        }
        into.members.absorb(from.members, slots);
    }

    void merge() {
        if (resting.size() <= 1) {
            return;
        }
        keys.resize(resting.size());
        order.resize(resting.size());
        for (std::size_t i = 0; i < resting.size(); ++i) {
            keys[i] = keyOf(resting[i]);
            order[i] = i;
        }
        std::sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
            return keys[l] != keys[r] ? keys[l] < keys[r] : l < r;
        });
        dropped.assign(resting.size(), 0);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::size_t a = order[i];
            if (dropped[a]) {
                continue;
            }
            for (std::size_t j = i + 1; j < order.size() && keys[order[j]] == keys[a]; ++j) {
                const std::size_t b = order[j];
                if (dropped[b] || !sameState(resting[a], resting[b])) {
                    continue;
                }
                // The smaller set of members joins the larger one, which then need not be copied.
                if (resting[b].members.size() > resting[a].members.size()) {
                    std::swap(resting[a], resting[b]);
                }
                mergeInto(resting[a], resting[b]);
                dropped[b] = 1;
            }
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < resting.size(); ++i) {
            if (dropped[i]) {
                recycle(resting[i]);
                continue;
            }
            if (kept != i) {
                resting[kept] = std::move(resting[i]);
            }
            ++kept;
        }
        resting.resize(kept);
    }

    std::vector<std::uint64_t> keys;
    std::vector<std::size_t> order;
    std::vector<std::uint8_t> dropped;

    // Once an attempt is known to match, no later one can win.
    void prune() {
        const auto keep = [&](Members& m) { return m.keepStartsBelow(best_start); };
        resting.erase(std::remove_if(
                          resting.begin(), resting.end(),
                          [&](Thread& t) { return t.frames.front().kind == kRootFrame && !keep(t.members); }),
                      resting.end());
        events.erase(
            std::remove_if(events.begin(), events.end(), [&](MatchEvent& e) { return !keep(e.members); }),
            events.end());
    }

    [[nodiscard]] bool attemptsPending() const {
        if (!events.empty()) {
            return true;
        }
        return std::any_of(resting.begin(), resting.end(),
                           [](const Thread& t) { return t.frames.front().kind == kRootFrame; });
    }

    [[nodiscard]] bool mayStartAt(std::int32_t at) const {
        if (at >= length || best_start >= 0) {
            return false;
        }
        if (program.anchored && at != 0) {
            return false;
        }
        return !program.skips || program.first_bytes.has(text[at]);
    }

    // The next start at or after `from` where a match may begin, or length when there is none.
    [[nodiscard]] std::int32_t nextStart(std::int32_t from) const {
        if (program.anchored && from > 0) {
            return length;
        }
        if (!program.skips) {
            return from;
        }
        if (program.single_first >= 0) {
            const void* at =
                std::memchr(text + from, program.single_first, static_cast<std::size_t>(length - from));
            return at != nullptr ? static_cast<std::int32_t>(static_cast<const unsigned char*>(at) - text)
                                 : length;
        }
        while (from < length && !program.first_bytes.has(text[from])) {
            ++from;
        }
        return from;
    }

    void checkBounds() {
        if (bound != nullptr) {
            return;
        }
        if (resting.size() > max_threads) {
            bound = "threads";
        } else if (tests_in_use > max_tests) {
            bound = "open tests";
        } else {
            std::size_t held = 0;
            for (const Thread& t : resting) {
                held += t.members.runs();
            }
            for (const MatchEvent& e : events) {
                held += e.members.runs();
            }
            if (held > max_members) {
                bound = "members";
            }
        }
    }

    Found search(const char* startOfText, const char* endOfText, const char* firstStart, bool wholeText) {
        text = reinterpret_cast<const unsigned char*>(startOfText);
        length = static_cast<std::int32_t>(endOfText - startOfText);
        whole = wholeText;
        x = static_cast<std::int32_t>(firstStart - startOfText);
        previous.clear();
        resting.clear();
        work.clear();
        tests.clear();
        free_tests.clear();
        tests_in_use = 0;
        exits.clear();
        events.clear();
        run_ends.clear();
        best_start = -1;
        best_end = -1;
        bound = nullptr;
        bool fresh = true;
        for (;;) {
            forks.clear();
            for (Thread& t : previous) {
                work.push_back(Work{std::move(t), Start::Resume, 0});
            }
            previous.clear();
            if (whole ? fresh : mayStartAt(x)) {
                Thread attempt = blank();
                attempt.frames.push_back(Frame{kRootFrame});
                attempt.members = Members::one(x);
                work.push_back(Work{std::move(attempt), Start::Call, program.root});
            }
            fresh = false;
            while (!work.empty()) {
                Work item = std::move(work.back());
                work.pop_back();
                drive(item);
                recycle(item.thread);
            }
            decide();
            merge();
            if (best_changed) {
                best_changed = false;
                prune();
            }
            checkBounds();
            if (bound != nullptr) {
                return Found{Outcome::GaveUp, nullptr, nullptr, bound};
            }
            if (x == length ||
                (!attemptsPending() && (whole || best_start >= 0 || nextStart(x + 1) >= length))) {
                break;
            }
            if (resting.empty() && events.empty()) {
                x = nextStart(x + 1);  // nothing pending: on to where an attempt may begin
                continue;
            }
            ++x;
            std::swap(previous, resting);
        }
        if (best_start < 0) {
            return Found{};
        }
        return Found{Outcome::Match, startOfText + best_start, startOfText + best_end, nullptr};
    }
};

StreamingSearch::StreamingSearch(const Program& program) : m_state(std::make_unique<State>(program)) {}

StreamingSearch::~StreamingSearch() = default;

StreamingSearch::Found StreamingSearch::run(const char* startOfText, const char* endOfText,
                                            const char* firstStart, bool whole) {
    return m_state->search(startOfText, endOfText, firstStart, whole);
}

}  // namespace engine::regex::detail
