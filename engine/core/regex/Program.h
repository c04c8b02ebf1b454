#pragma once
// What a compiled expression holds for its matchers (CompiledRegex.cpp and StreamingSearch.cpp): the
// program of ops that compiling derives from the pattern's nodes, and the facts about it that the
// matchers' fast paths use. Not for other libraries.
//
// An op stands for one (compound node, continuation) that the matcher can reach, with what a call of
// it needs worked out, or for a run of byte nodes in a sequence. A ref names an op (>= 0) or a
// primitive, a node that calls no other (primitiveRef); alternation branches end with kBranchEnd.

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace engine::regex::detail {

// Node kinds 0..255 match that byte; everything else is an operator.
enum Kind : std::int32_t {
    kRepetition = 256,   // left: element; right: minimum << 16 | maximum (0xFFFF: no upper bound)
    kAlternation,        // left: first node of the left branch; right: first node of the other branches
    kGroup,              // left: first node of the content; right: group number
    kNonCapturingGroup,  // left: first node of the content
    kAnyByte,
    kClass,         // left: first member (members chain through next)
    kShorthand,     // left: the class letter
    kNegatedClass,  // left: first member
    kRange,         // class member; left: first byte; right: last byte
    kEnd,
    kStart,
    kWordBoundary,  // left: 'b' or 'B'
    kLiteralRun,    // ops only: byte nodes one after another
};

constexpr std::int32_t kNone = -1;
constexpr std::int32_t kUnbounded = 0xFFFF;
// An unbounded repetition gives up after this many repetitions.
constexpr std::int32_t kRepetitionLimit = 65536;
constexpr std::int32_t kBranchEnd = -1;

constexpr std::int32_t primitiveRef(std::int32_t primitive) {
    return -2 - primitive;
}
constexpr std::int32_t primitiveOf(std::int32_t ref) {
    return -2 - ref;
}

class ByteSet {
public:
    void add(unsigned c) { m_bits[c >> 6U] |= std::uint64_t{1} << (c & 63U); }
    [[nodiscard]] bool has(unsigned c) const { return ((m_bits[c >> 6U] >> (c & 63U)) & 1U) != 0; }
    void addAll(const ByteSet& other) {
        for (std::size_t i = 0; i < m_bits.size(); ++i) {
            m_bits[i] |= other.m_bits[i];
        }
    }
    void invert() {
        for (std::uint64_t& word : m_bits) {
            word = ~word;
        }
    }
    [[nodiscard]] bool intersects(const ByteSet& other) const {
        for (std::size_t i = 0; i < m_bits.size(); ++i) {
            if ((m_bits[i] & other.m_bits[i]) != 0) {
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] const std::array<std::uint64_t, 4>& words() const { return m_bits; }
    [[nodiscard]] int count() const {
        int n = 0;
        for (const std::uint64_t word : m_bits) {
            n += std::popcount(word);
        }
        return n;
    }
    [[nodiscard]] int lowest() const {
        for (std::size_t i = 0; i < m_bits.size(); ++i) {
            if (m_bits[i] != 0) {
                return static_cast<int>(i * 64) + std::countr_zero(m_bits[i]);
            }
        }
        return -1;
    }

private:
    std::array<std::uint64_t, 4> m_bits{};
};

// A primitive: a byte (kind 0..255), a node that takes one byte of a set (kAnyByte stands for all of
// them; arg: the set), '^', '$', or a word boundary (arg: 'b' or 'B').
struct Primitive {
    std::int32_t kind = 0;
    std::int32_t arg = 0;
};

// What a successful call of a ref can begin with: a byte of `first` (an index into Program::sets), or
// nothing at all when `nullable`; and the fewest bytes it takes. one_byte: the call takes exactly one
// byte, of this set, or fails (a group or an alternation of such bytes: '(a|b)' as '[ab]'), or -1.
struct Facts {
    std::int32_t first = -1;
    bool nullable = true;
    std::int32_t min_length = 0;
    std::int32_t one_byte = -1;
};

struct Op {
    std::int32_t kind = 0;  // kGroup, kNonCapturingGroup, kAlternation, kRepetition or kLiteralRun
    std::int32_t node = 0;
    std::int32_t continuation = kNone;
    // Groups: the refs of their content; alternations: their branches.
    std::int32_t first_ref = 0;
    std::int32_t end_ref = 0;
    // The op's table of answers in the remembering walk (repetitions: also the four chain tables after
    // it); literal runs have none.
    std::int32_t table = -1;
    // Capturing groups: their number. Literal runs: where their bytes stand in Program::literals, and
    // how many.
    std::int32_t number = -1;
    std::int32_t literal = 0;
    std::int32_t length = 0;
    // Repetitions: their bounds; the element (element_set: its byte set when it takes one byte); the
    // node after them that each repetition tests, when tests_stop (stop_set: its byte set when it takes
    // one byte; stop_at_end: it is '$'; stop_first_set: the stop is a repetition whose first byte decides
    // whether it fits, and these are the bytes that do).
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t cap = 0;
    bool unbounded = false;
    std::int32_t element = 0;
    std::int32_t element_set = -1;
    bool tests_stop = false;
    std::int32_t stop = 0;
    std::int32_t stop_set = -1;
    bool stop_at_end = false;
    std::int32_t stop_first_set = -1;
    // The op's own facts; alternations: the facts of their branches from branch_facts on, in order.
    Facts facts;
    std::int32_t branch_facts = 0;
};

struct Program {
    std::vector<Op> ops;
    std::vector<Primitive> primitives;
    std::vector<std::int32_t> refs;
    std::int32_t root = 0;
    std::int32_t tables = 0;
    std::vector<Facts> branch_facts;
    // Byte sets of the nodes that take one byte (and of the facts); the bytes of the literal runs.
    std::vector<ByteSet> sets;
    std::string literals;
    // A match that cannot be empty begins with a byte of first_bytes (single_first: its only byte, or
    // -1); anchored: a match can begin only at the start of the text; deep: some text can take the
    // recursive walks deeper than they may go (only the streaming search takes such a text).
    ByteSet first_bytes;
    bool skips = false;
    int single_first = -1;
    bool anchored = false;
    bool deep = false;
};

[[nodiscard]] inline bool isSpace(unsigned c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A boundary lies between white space and anything else; the start and the end of the text count as
// white space only on their outer side, and the end reads as a zero byte, which is not white space.
[[nodiscard]] inline bool isBoundary(const char* p, const char* startOfText, const char* endOfText) {
    const auto at = [endOfText](const char* q) {
        return q < endOfText ? static_cast<unsigned char>(*q) : 0U;
    };
    if (p == startOfText && !isSpace(at(p))) {
        return true;
    }
    if (p == endOfText && p > startOfText && !isSpace(static_cast<unsigned char>(p[-1]))) {
        return true;
    }
    if (p < endOfText) {
        return isSpace(at(p)) != isSpace(at(p + 1));
    }
    return false;
}

}  // namespace engine::regex::detail
