#include "engine/core/regex/CompiledRegex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/dbg/Print.h"
#include "engine/core/regex/Program.h"
#include "engine/core/regex/StreamingSearch.h"

// How the cost of a search is bounded.
//
// The matcher never revisits a choice, so where a node ends when it is matched at a position with a
// given continuation depends on nothing else: not on the start of the attempt, not on what was
// matched before (groups are recorded on the side and change no position). Compiling turns the pattern
// into a program of ops, one per (compound node, continuation) that the matcher can reach, with what a
// call of it needs worked out. A search first walks the program directly at each start whose byte can
// begin a match, for positions only (Matcher::runEnd and Matcher::wholeScansAhead say how it shares
// the reading of runs between attempts). Once that has cost more than a few visits per byte of the
// text and op of the program, the starts left go to the streaming search (StreamingSearch.cpp), which
// runs them all at once in one pass over the text; the groups of the match it finds come from walking
// that one attempt directly.
//
// Where the streaming search would pass its bounds, the remembering walk answers when the text is short
// enough for its tables: each op gets a table over the text's positions, so no answer is worked out
// twice, whichever start asks for it. A repetition also remembers, per position, where its walk ends
// once its count no longer matters, and keeps jump pointers (a skew-binary level-ancestor scheme) over
// the positions its element steps through, for the counts where a bound cuts the walk short. Every
// table entry then costs a bounded amount of work (a jump, the logarithm of the text's length), so a
// search costs about the text's length times the pattern's size. The groups of the match found come
// from walking the direct matcher once more at its start, asking the tables instead of walking
// anything that fails or only probes ahead. Past both, the search gives up with a warning and says so.

namespace engine::regex {

namespace {

using detail::ByteSet;
using detail::isBoundary;
using detail::isSpace;
using detail::kAlternation;
using detail::kAnyByte;
using detail::kBranchEnd;
using detail::kClass;
using detail::kEnd;
using detail::kGroup;
using detail::kLiteralRun;
using detail::kNegatedClass;
using detail::kNonCapturingGroup;
using detail::kNone;
using detail::kRange;
using detail::kRepetition;
using detail::kRepetitionLimit;
using detail::kShorthand;
using detail::kStart;
using detail::kUnbounded;
using detail::kWordBoundary;
using detail::Op;
using detail::Primitive;
using detail::primitiveOf;
using detail::primitiveRef;
using detail::Program;

// Parsing recurses once per level of parentheses, the recursive walks once per level and once per
// repetition whose following node they try. Both are bounded so that no pattern can exhaust the stack;
// a walk that would go deeper leaves the text to the streaming search, which keeps no stack.
constexpr int kMaxGroupDepth = 256;
constexpr int kMaxMatchDepth = 2000;

// Node visits a direct search may spend before it changes to the streaming search: enough that the
// patterns the engine and scripts use on names never leave the direct walk.
constexpr std::int64_t kDirectWork = 4096;
constexpr std::int64_t kDirectWorkPerByte = 4;
// The direct walk of the one attempt whose groups a streaming search's match needs.
constexpr std::int64_t kGroupWorkPerByte = 16;
// Iterations of one repetition that the direct walk runs before it looks for them among those it
// followed before (Matcher::followChain).
constexpr std::int32_t kChainAfter = 16;
// The remembering walk's tables are one answer per op and position: they serve only where the
// streaming search had to give up, on texts that keep them below this size.
constexpr std::size_t kMemoLimitBytes = std::size_t{16} << 20;
// Tables up to this size stay with the expression for its next search; larger ones are given back.
constexpr std::size_t kMemoKeptBytes = std::size_t{1} << 20;

struct Node {
    std::int32_t kind;
    std::int32_t left;
    std::int32_t right;
    std::int32_t next;
};

// What compiling works out per node for the matchers' fast paths.
struct NodeExtra {
    // A node that takes one byte (a byte, '.', a class, a shorthand class): its byte set in the
    // program's sets.
    std::int32_t set = -1;
    // A byte node of a sequence: how many byte nodes follow one another from it, where their bytes
    // stand in the program's literals, and the node after them.
    std::int32_t run = 0;
    std::int32_t literal = 0;
    std::int32_t after = -1;
};

// The tables of the remembering walk, kept between searches: a search allocates only for a text longer
// than any before it. A table is filled when a search first touches it (its stamp then equals the
// search's generation).
struct MemoTables {
    std::unique_ptr<std::int32_t[]> values;
    std::size_t capacity = 0;
    std::vector<std::uint32_t> stamps;
    std::uint32_t generation = 0;
    std::vector<std::int32_t> stack;
};

// The run of a byte set's bytes that the direct walk read last: [begin, end) are bytes of the set, and
// end is the end of the text or a byte that is not. Valid in the search whose generation it carries.
struct RunSpan {
    const char* begin = nullptr;
    const char* end = nullptr;
    std::uint32_t generation = 0;
};

// The positions that one repetition's iterations reach, one per count from `base` on, as the direct
// walk found them (Matcher::followChain); `ends`: where they stop by themselves, when found.
// Positions are offsets in the text, in a ring of the bound's worth of them plus one.
struct IterationChain {
    std::uint32_t generation = 0;
    std::unique_ptr<std::uint32_t[]> ring;
    std::size_t capacity = 0;
    std::size_t first = 0;
    std::size_t size = 0;
    std::int64_t base = 0;
    std::int64_t end_count = -1;
    std::int64_t hint = 0;  // the count where an attempt joined last
    // The loop ends at end_count; otherwise the iteration after it matches nothing, which the loop
    // works out itself.
    bool ends = false;

    [[nodiscard]] std::size_t slot(std::size_t i) const {
        const std::size_t at = first + i;
        return at < capacity ? at : at - capacity;
    }
    [[nodiscard]] std::uint32_t at(std::size_t i) const { return ring[slot(i)]; }
    [[nodiscard]] std::uint32_t back() const { return at(size - 1); }
    void push(std::uint32_t position) {
        if (size == capacity) {
            first = slot(1);
            ++base;
            --size;
        }
        ring[slot(size)] = position;
        ++size;
    }
    void restart(std::size_t positions, std::uint32_t search, std::uint32_t position, std::int64_t count) {
        if (capacity != positions) {
            ring = std::make_unique_for_overwrite<std::uint32_t[]>(positions);
            capacity = positions;
        }
        generation = search;
        first = 0;
        size = 0;
        base = count;
        end_count = -1;
        push(position);
    }
};

}  // namespace

struct CompiledRegex {
    const char* m_end_of_text = nullptr;
    const char* m_start_of_text = nullptr;
    const char* m_cursor = nullptr;
    std::int32_t m_first = 0;
    std::vector<Node> m_nodes;
    std::int32_t m_sub_exp_count = 0;
    // Groups of the last successful match; the attempt in progress fills m_work.
    std::vector<SubExp> m_matches;
    std::vector<SubExp> m_work;
    std::int32_t m_current_group = 0;

    // Worked out when compiling.
    std::vector<NodeExtra> m_extras;
    Program m_program;
    Strategy m_strategy = Strategy::Automatic;
    MemoTables m_tables;
    std::unique_ptr<detail::StreamingSearch> m_streaming;
    // Per distinct byte set of the program (run_slot: the slot of each of its sets): the run read last
    // (Matcher::runEnd), and the search it belongs to.
    std::vector<std::int32_t> m_run_slot;
    // Per byte set: the set of every other byte (its runs end where a byte of the first one stands).
    std::vector<std::int32_t> m_complement;
    std::vector<RunSpan> m_runs;
    std::uint32_t m_run_generation = 0;
    // Per op (repetitions only): the iterations that the direct walk followed last.
    std::vector<IterationChain> m_chains;
};

namespace {

bool isDigit(unsigned c) {
    return c >= '0' && c <= '9';
}
bool isUpper(unsigned c) {
    return c >= 'A' && c <= 'Z';
}
bool isLower(unsigned c) {
    return c >= 'a' && c <= 'z';
}
bool isAlpha(unsigned c) {
    return isUpper(c) || isLower(c);
}
bool isControl(unsigned c) {
    return c < 0x20 || c == 0x7F;
}
bool isPrintable(unsigned c) {
    return c >= 0x20 && c <= 0x7E;
}
bool isPunct(unsigned c) {
    return isPrintable(c) && c != ' ' && !isAlpha(c) && !isDigit(c);
}
bool isHexDigit(unsigned c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool isWord(unsigned c) {
    return isAlpha(c) || isDigit(c) || c == '_';
}

bool isShorthandLetter(unsigned c) {
    return c != 0 && std::strchr("aAcCdDlpPsSuwWxX", static_cast<int>(c)) != nullptr;
}

bool shorthandMatches(std::int32_t letter, unsigned c) {
    switch (letter) {
        case 'a':
            return isAlpha(c);
        case 'A':
            return !isAlpha(c);
        case 'c':
            return isControl(c);
        case 'C':
            return !isControl(c);
        case 'd':
            return isDigit(c);
        case 'D':
            return !isDigit(c);
        case 'l':
            return isLower(c);
        case 'p':
            return isPunct(c);
        case 'P':
            return !isPunct(c);
        case 's':
            return isSpace(c);
        case 'S':
            return !isSpace(c);
        case 'u':
            return isUpper(c);
        case 'w':
            return isWord(c);
        case 'W':
            return !isWord(c);
        case 'x':
            return isHexDigit(c);
        case 'X':
            return !isHexDigit(c);
        default:
            return false;
    }
}

// The control escapes; any other byte after a backslash stands for itself.
unsigned escapedByte(unsigned c) {
    switch (c) {
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'v':
            return '\v';
        default:
            return c;
    }
}

std::int32_t minimumOf(const Node& repetition) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(repetition.right) >> 16);
}

std::int32_t maximumOf(const Node& repetition) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(repetition.right) & 0xFFFFU);
}

bool isCompound(std::int32_t kind) {
    return kind == kGroup || kind == kNonCapturingGroup || kind == kAlternation || kind == kRepetition;
}

struct CompileError {
    const char* message;
};

class Parser {
public:
    explicit Parser(CompiledRegex& expression) : m_rx(expression) {}

    void parsePattern() {
        const std::int32_t root = addNode(kGroup, kNone, m_rx.m_sub_exp_count++);
        const std::int32_t content = parseAlternatives();
        m_rx.m_nodes[static_cast<std::size_t>(root)].left = content;
        if (peek() != 0) {
            fail("unexpected character");
        }
        m_rx.m_first = root;
    }

private:
    [[noreturn]] static void fail(const char* message) { throw CompileError{message}; }

    [[nodiscard]] unsigned peek() const { return static_cast<unsigned char>(*m_rx.m_cursor); }
    void advance() { ++m_rx.m_cursor; }

    Node& node(std::int32_t index) { return m_rx.m_nodes[static_cast<std::size_t>(index)]; }

    std::int32_t addNode(std::int32_t kind, std::int32_t left = kNone, std::int32_t right = kNone) {
        auto& nodes = m_rx.m_nodes;
        if (nodes.size() == nodes.capacity()) {
            nodes.reserve(nodes.capacity() * 2);
        }
        nodes.push_back(Node{kind, left, right, kNone});
        return static_cast<std::int32_t>(nodes.size() - 1);
    }

    // 'a|b|c' becomes a or (b or c); built in a loop so that long lists cost no stack.
    std::int32_t parseAlternatives() {
        const std::int32_t head = parseAlternative();
        if (peek() != '|') {
            return head;
        }
        const std::int32_t root = addNode(kAlternation, head);
        std::int32_t alternation = root;
        for (;;) {
            advance();  // '|'
            const std::int32_t branch = parseAlternative();
            if (peek() != '|') {
                node(alternation).right = branch;
                return root;
            }
            const std::int32_t nested = addNode(kAlternation, branch);
            node(alternation).right = nested;
            alternation = nested;
        }
    }

    std::int32_t parseAlternative() {
        if (peek() != '^') {
            return parseSequence();
        }
        advance();
        const std::int32_t start = addNode(kStart);
        const std::int32_t sequence = parseSequence();
        node(start).next = sequence;
        return start;
    }

    std::int32_t parseSequence() {
        const std::int32_t head = parseQuantified();
        std::int32_t tail = head;
        for (;;) {
            const unsigned c = peek();
            if (c == 0 || c == ')' || c == '*' || c == '+' || c == '|') {
                return head;
            }
            const std::int32_t element = parseQuantified();
            node(tail).next = element;
            tail = element;
        }
    }

    std::int32_t parseQuantified() {
        const std::int32_t element = parseElement();
        std::int32_t minimum = 0;
        std::int32_t maximum = 0;
        switch (peek()) {
            case '*':
                advance();
                minimum = 0;
                maximum = kUnbounded;
                break;
            case '+':
                advance();
                minimum = 1;
                maximum = kUnbounded;
                break;
            case '?':
                advance();
                minimum = 0;
                maximum = 1;
                break;
            case '{':
                advance();
                parseBounds(minimum, maximum);
                break;
            default:
                return element;
        }
        const auto bounds = (static_cast<std::uint32_t>(minimum) << 16) | static_cast<std::uint32_t>(maximum);
        return addNode(kRepetition, element, static_cast<std::int32_t>(bounds));
    }

    void parseBounds(std::int32_t& minimum, std::int32_t& maximum) {
        if (!isDigit(peek())) {
            fail("number expected");
        }
        minimum = parseNumber();
        if (peek() == '}') {
            advance();
            maximum = minimum;
            return;
        }
        if (peek() != ',') {
            fail(", or } expected");
        }
        advance();
        if (peek() == '}') {
            advance();
            maximum = kUnbounded;
            return;
        }
        if (!isDigit(peek())) {
            fail("expected paren");
        }
        maximum = parseNumber();
        if (peek() != '}') {
            fail("expected paren");
        }
        advance();
    }

    // Bounds are kept in 16 bits; a larger bound is refused rather than cut down to a different one.
    std::int32_t parseNumber() {
        std::int64_t value = 0;
        int digits = 0;
        while (isDigit(peek())) {
            if (++digits >= 10) {
                fail("overflow in numeric constant");
            }
            value = value * 10 + (peek() - '0');
            advance();
        }
        if (value > 0xFFFF) {
            fail("overflow in numeric constant");
        }
        return static_cast<std::int32_t>(value);
    }

    std::int32_t parseElement() {
        switch (peek()) {
            case '$':
                advance();
                return addNode(kEnd);
            case '(':
                return parseGroup();
            case '.':
                advance();
                return addNode(kAnyByte);
            case '[':
                return parseClass();
            default:
                return parseSingle(false);
        }
    }

    std::int32_t parseGroup() {
        advance();  // '('
        if (++m_depth > kMaxGroupDepth) {
            fail("groups nested too deeply");
        }
        std::int32_t group = kNone;
        if (peek() == '?') {
            advance();
            if (peek() != ':') {
                fail("expected paren");
            }
            advance();
            group = addNode(kNonCapturingGroup);
        } else {
            group = addNode(kGroup, kNone, m_rx.m_sub_exp_count++);
        }
        const std::int32_t content = parseAlternatives();
        node(group).left = content;
        if (peek() != ')') {
            fail("expected paren");
        }
        advance();
        --m_depth;
        return group;
    }

    std::int32_t parseSingle(bool inClass) {
        const unsigned c = peek();
        if (c == '\\') {
            advance();
            const unsigned escaped = peek();
            if (escaped == 0) {
                fail("letter expected");
            }
            advance();
            if (isShorthandLetter(escaped)) {
                return addNode(kShorthand, static_cast<std::int32_t>(escaped));
            }
            if (!inClass && (escaped == 'b' || escaped == 'B')) {
                return addNode(kWordBoundary, static_cast<std::int32_t>(escaped));
            }
            return addNode(static_cast<std::int32_t>(escapedByte(escaped)));
        }
        if (!isPrintable(c)) {
            fail("letter expected");
        }
        advance();
        return addNode(static_cast<std::int32_t>(c));
    }

    unsigned parseRangeEnd() {
        const unsigned c = peek();
        if (c == '\\') {
            advance();
            const unsigned escaped = peek();
            if (escaped == 0) {
                fail("letter expected");
            }
            advance();
            return escapedByte(escaped);
        }
        if (!isPrintable(c)) {
            fail("letter expected");
        }
        advance();
        return c;
    }

    std::int32_t parseClass() {
        advance();  // '['
        bool negated = false;
        if (peek() == '^') {
            advance();
            negated = true;
        }
        const std::int32_t cls = addNode(negated ? kNegatedClass : kClass);
        if (peek() == ']') {
            fail("empty class");
        }
        std::int32_t tail = kNone;
        while (peek() != ']') {
            const std::int32_t member = parseSingle(true);
            if (peek() == '-') {
                advance();
                if (peek() == ']') {
                    fail("unfinished range");
                }
                if (node(member).kind == kShorthand) {
                    fail("cannot use character classes in ranges");
                }
                const std::int32_t first = node(member).kind;
                const auto last = static_cast<std::int32_t>(parseRangeEnd());
                if (last < first) {
                    fail("invalid range");
                }
                node(member) = Node{kRange, first, last, kNone};
            }
            if (tail == kNone) {
                node(cls).left = member;
            } else {
                node(tail).next = member;
            }
            tail = member;
        }
        advance();  // ']'
        return cls;
    }

    CompiledRegex& m_rx;
    int m_depth = 0;
};

// ---------------------------------------------------------------------------------------------
// What compiling works out for the matchers.

ByteSet shorthandSet(std::int32_t letter) {
    ByteSet set;
    for (unsigned c = 0; c < 256; ++c) {
        if (shorthandMatches(letter, c)) {
            set.add(c);
        }
    }
    return set;
}

void buildExtras(CompiledRegex& rx) {
    const std::vector<Node>& nodes = rx.m_nodes;
    const std::size_t count = nodes.size();
    rx.m_extras.assign(count, NodeExtra{});
    // Per node: a member of a class (bit 0), a byte node that continues a run (bit 1).
    std::vector<std::uint8_t> marks(count, 0);
    const auto member = [&](std::size_t i) { return (marks[i] & 1U) != 0; };
    for (const Node& n : nodes) {
        if (n.kind == kClass || n.kind == kNegatedClass) {
            for (std::int32_t m = n.left; m != kNone; m = nodes[static_cast<std::size_t>(m)].next) {
                marks[static_cast<std::size_t>(m)] |= 1U;
            }
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Node& n = nodes[i];
        if (member(i) || (n.kind >= 256 && n.kind != kAnyByte && n.kind != kClass &&
                          n.kind != kNegatedClass && n.kind != kShorthand)) {
            continue;
        }
        ByteSet set;
        if (n.kind < 256) {
            set.add(static_cast<unsigned>(n.kind));
        } else if (n.kind == kAnyByte) {
            set.invert();
        } else if (n.kind == kShorthand) {
            set = shorthandSet(n.left);
        } else {
            for (std::int32_t m = n.left; m != kNone; m = nodes[static_cast<std::size_t>(m)].next) {
                const Node& item = nodes[static_cast<std::size_t>(m)];
                if (item.kind < 256) {
                    set.add(static_cast<unsigned>(item.kind));
                } else if (item.kind == kRange) {
                    for (std::int32_t c = item.left; c <= item.right; ++c) {
                        set.add(static_cast<unsigned>(c));
                    }
                } else if (item.kind == kShorthand) {
                    set.addAll(shorthandSet(item.left));
                }
            }
            if (n.kind == kNegatedClass) {
                set.invert();
            }
        }
        rx.m_extras[i].set = static_cast<std::int32_t>(rx.m_program.sets.size());
        rx.m_program.sets.push_back(set);
    }
    // Runs of byte nodes, from the back: the parser adds a sequence's nodes in order, so a node's next
    // comes after it.
    const auto isByte = [&](std::int32_t i) {
        return i != kNone && nodes[static_cast<std::size_t>(i)].kind < 256 &&
               !member(static_cast<std::size_t>(i));
    };
    for (std::size_t i = count; i-- > 0;) {
        if (!isByte(static_cast<std::int32_t>(i))) {
            continue;
        }
        NodeExtra& extra = rx.m_extras[i];
        const std::int32_t next = nodes[i].next;
        if (isByte(next) && static_cast<std::size_t>(next) > i) {
            extra.run = 1 + rx.m_extras[static_cast<std::size_t>(next)].run;
            extra.after = rx.m_extras[static_cast<std::size_t>(next)].after;
            marks[static_cast<std::size_t>(next)] |= 2U;
        } else {
            extra.run = 1;
            extra.after = next;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!isByte(static_cast<std::int32_t>(i)) || (marks[i] & 2U) != 0 || rx.m_extras[i].run < 2) {
            continue;
        }
        for (auto k = static_cast<std::int32_t>(i); k != rx.m_extras[i].after;
             k = nodes[static_cast<std::size_t>(k)].next) {
            rx.m_extras[static_cast<std::size_t>(k)].literal =
                static_cast<std::int32_t>(rx.m_program.literals.size());
            rx.m_program.literals += static_cast<char>(nodes[static_cast<std::size_t>(k)].kind);
        }
    }
}

// The bytes a successful match of a node can consume first, whether it can succeed consuming
// nothing, and the fewest bytes it consumes (kNeverMatches for a node that cannot succeed). A node's
// match is its children's matches one after another, so this follows the syntax.
constexpr std::int32_t kNeverMatches = std::int32_t{1} << 30;

struct NodeFacts {
    ByteSet first;
    bool nullable = false;
    std::int32_t min_length = 0;
};

std::int32_t addLengths(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(kNeverMatches, std::int64_t{a} + b));
}

NodeFacts nodeFacts(const CompiledRegex& rx, std::int32_t index);

NodeFacts sequenceFacts(const CompiledRegex& rx, std::int32_t first) {
    NodeFacts facts;
    facts.nullable = true;
    for (std::int32_t i = first; i != kNone; i = rx.m_nodes[static_cast<std::size_t>(i)].next) {
        const NodeFacts f = nodeFacts(rx, i);
        if (facts.nullable) {
            facts.first.addAll(f.first);
            facts.nullable = f.nullable;
        }
        facts.min_length = addLengths(facts.min_length, f.min_length);
    }
    return facts;
}

NodeFacts nodeFacts(const CompiledRegex& rx, std::int32_t index) {
    const Node& n = rx.m_nodes[static_cast<std::size_t>(index)];
    NodeFacts facts;
    if (n.kind < 256) {
        facts.first.add(static_cast<unsigned>(n.kind));
        facts.min_length = 1;
        return facts;
    }
    switch (n.kind) {
        case kAnyByte:
        case kClass:
        case kNegatedClass:
        case kShorthand:
            facts.first =
                rx.m_program.sets[static_cast<std::size_t>(rx.m_extras[static_cast<std::size_t>(index)].set)];
            facts.min_length = 1;
            return facts;
        case kStart:
        case kEnd:
        case kWordBoundary:
            facts.nullable = true;
            return facts;
        case kGroup:
        case kNonCapturingGroup:
            return sequenceFacts(rx, n.left);
        case kAlternation:
            facts.min_length = kNeverMatches;
            for (std::int32_t a = index;;) {
                const Node& alternation = rx.m_nodes[static_cast<std::size_t>(a)];
                const NodeFacts left = sequenceFacts(rx, alternation.left);
                facts.first.addAll(left.first);
                facts.nullable = facts.nullable || left.nullable;
                facts.min_length = std::min(facts.min_length, left.min_length);
                const Node& rest = rx.m_nodes[static_cast<std::size_t>(alternation.right)];
                if (rest.kind != kAlternation || rest.next != kNone) {
                    const NodeFacts right = sequenceFacts(rx, alternation.right);
                    facts.first.addAll(right.first);
                    facts.nullable = facts.nullable || right.nullable;
                    facts.min_length = std::min(facts.min_length, right.min_length);
                    return facts;
                }
                a = alternation.right;
            }
        case kRepetition: {
            const std::int32_t minimum = minimumOf(n);
            const std::int32_t maximum = maximumOf(n);
            if (maximum != kUnbounded && minimum > maximum) {
                facts.min_length = kNeverMatches;
                return facts;  // never succeeds
            }
            if (maximum == 0) {
                facts.nullable = true;
                return facts;
            }
            facts = nodeFacts(rx, n.left);
            facts.nullable = facts.nullable || minimum == 0;
            facts.min_length = static_cast<std::int32_t>(
                std::min<std::int64_t>(kNeverMatches, std::int64_t{minimum} * facts.min_length));
            return facts;
        }
        default:
            return facts;
    }
}

// Whether every match of the sequence must begin at the start of the text.
bool anchoredAtStart(const CompiledRegex& rx, std::int32_t first) {
    const Node& n = rx.m_nodes[static_cast<std::size_t>(first)];
    switch (n.kind) {
        case kStart:
            return true;
        case kGroup:
        case kNonCapturingGroup:
            return anchoredAtStart(rx, n.left);
        case kAlternation:
            for (std::int32_t a = first;;) {
                const Node& alternation = rx.m_nodes[static_cast<std::size_t>(a)];
                if (!anchoredAtStart(rx, alternation.left)) {
                    return false;
                }
                const Node& rest = rx.m_nodes[static_cast<std::size_t>(alternation.right)];
                if (rest.kind != kAlternation || rest.next != kNone) {
                    return anchoredAtStart(rx, alternation.right);
                }
                a = alternation.right;
            }
        default:
            return false;
    }
}

// The program, built from the root the way the matcher calls nodes: each node of a sequence with the
// node after it as continuation (the last one with the sequence's own), alternation branches with
// none, a repetition's element with the repetition's stop node, and the stop node with the node after
// it (else the one after the continuation).
class ProgramBuilder {
public:
    explicit ProgramBuilder(CompiledRegex& expression)
        : m_rx(expression),
          m_program(expression.m_program),
          m_first_op(expression.m_nodes.size(), -1),
          m_primitive_of(expression.m_nodes.size(), -1) {}

    void build() {
        const std::size_t nodes = m_rx.m_nodes.size();
        m_program.ops.reserve(nodes);
        m_program.primitives.reserve(nodes);
        m_program.refs.reserve(nodes + 8);
        m_same_node.reserve(nodes);
        m_pending.reserve(nodes);
        m_program.root = refOf(m_rx.m_first, kNone);
        while (!m_pending.empty()) {
            const std::int32_t id = m_pending.back();
            m_pending.pop_back();
            fill(id);
        }
        for (Op& op : m_program.ops) {
            if (op.kind != kLiteralRun) {
                op.table = m_program.tables;
                m_program.tables += op.kind == kRepetition ? 5 : 1;
            }
        }
    }

private:
    [[nodiscard]] const Node& node(std::int32_t index) const {
        return m_rx.m_nodes[static_cast<std::size_t>(index)];
    }
    [[nodiscard]] const NodeExtra& extra(std::int32_t index) const {
        return m_rx.m_extras[static_cast<std::size_t>(index)];
    }

    std::int32_t refOf(std::int32_t index, std::int32_t continuation) {
        const std::int32_t kind = node(index).kind;
        if (!isCompound(kind)) {
            return primitiveRef(primitiveFor(index));
        }
        if (kind == kAlternation) {
            continuation = kNone;  // branches are matched without one
        }
        for (std::int32_t id = m_first_op[static_cast<std::size_t>(index)]; id != kNone;
             id = m_same_node[static_cast<std::size_t>(id)]) {
            if (m_program.ops[static_cast<std::size_t>(id)].continuation == continuation) {
                return id;
            }
        }
        const auto id = static_cast<std::int32_t>(m_program.ops.size());
        Op op;
        op.kind = kind;
        op.node = index;
        op.continuation = continuation;
        m_program.ops.push_back(op);
        m_same_node.push_back(m_first_op[static_cast<std::size_t>(index)]);
        m_first_op[static_cast<std::size_t>(index)] = id;
        m_pending.push_back(id);
        return id;
    }

    std::int32_t primitiveFor(std::int32_t index) {
        std::int32_t& known = m_primitive_of[static_cast<std::size_t>(index)];
        if (known < 0) {
            const Node& n = node(index);
            Primitive primitive{n.kind, n.left};
            if (n.kind >= 256 && extra(index).set >= 0) {
                primitive = Primitive{kAnyByte, extra(index).set};
            }
            known = static_cast<std::int32_t>(m_program.primitives.size());
            m_program.primitives.push_back(primitive);
        }
        return known;
    }

    void addSequence(std::int32_t first, std::int32_t continuation) {
        for (std::int32_t i = first; i != kNone;) {
            const NodeExtra& run = extra(i);
            if (run.run > 1) {
                Op op;
                op.kind = kLiteralRun;
                op.node = i;
                op.literal = run.literal;
                op.length = run.run;
                m_program.refs.push_back(static_cast<std::int32_t>(m_program.ops.size()));
                m_program.ops.push_back(op);
                m_same_node.push_back(kNone);
                i = run.after;
                continue;
            }
            const std::int32_t next = node(i).next;
            m_program.refs.push_back(refOf(i, next != kNone ? next : continuation));
            i = next;
        }
    }

    void fill(std::int32_t id) {
        Op op = m_program.ops[static_cast<std::size_t>(id)];
        const Node& n = node(op.node);
        op.first_ref = static_cast<std::int32_t>(m_program.refs.size());
        switch (op.kind) {
            case kAlternation:
                for (std::int32_t a = op.node;;) {
                    const Node& alternation = node(a);
                    addSequence(alternation.left, kNone);
                    m_program.refs.push_back(kBranchEnd);
                    const Node& rest = node(alternation.right);
                    if (rest.kind != kAlternation || rest.next != kNone) {
                        addSequence(alternation.right, kNone);
                        m_program.refs.push_back(kBranchEnd);
                        break;
                    }
                    a = alternation.right;
                }
                break;
            case kRepetition: {
                op.minimum = minimumOf(n);
                op.maximum = maximumOf(n);
                op.unbounded = op.maximum == kUnbounded;
                op.cap = op.unbounded ? kRepetitionLimit : op.maximum;
                const std::int32_t stop = n.next != kNone ? n.next : op.continuation;
                op.tests_stop =
                    stop != kNone && !(node(stop).kind == kRepetition && minimumOf(node(stop)) == 0);
                std::int32_t stopContinuation = kNone;
                if (stop != kNone) {
                    stopContinuation = node(stop).next;
                    if (stopContinuation == kNone && op.continuation != kNone) {
                        stopContinuation = node(op.continuation).next;
                    }
                }
                op.element = refOf(n.left, stop);
                op.element_set = extra(n.left).set;
                if (op.tests_stop) {
                    op.stop = refOf(stop, stopContinuation);
                    op.stop_set = extra(stop).set;
                    op.stop_at_end = node(stop).kind == kEnd;
                    // A repetition of one byte with minimum 1 fits exactly where its first step does.
                    const Node& s = node(stop);
                    if (s.kind == kRepetition && minimumOf(s) == 1 && maximumOf(s) >= 1) {
                        op.stop_first_set = extra(s.left).set;
                    }
                }
                break;
            }
            case kGroup:
                op.number = n.right;
                addSequence(n.left, op.continuation);
                break;
            default:
                addSequence(n.left, op.continuation);
                break;
        }
        op.end_ref = static_cast<std::int32_t>(m_program.refs.size());
        m_program.ops[static_cast<std::size_t>(id)] = op;
    }

    CompiledRegex& m_rx;
    Program& m_program;
    std::vector<std::int32_t> m_first_op;      // per node: its latest op
    std::vector<std::int32_t> m_same_node;     // per op: the op before it of the same node
    std::vector<std::int32_t> m_primitive_of;  // per node: its primitive
    std::vector<std::int32_t> m_pending;
};

// The deepest call below the root that any text can cause, by a walk in post-order; every ref leads
// into a node or past its end, so there is no cycle to meet.
std::int32_t programHeight(const Program& program) {
    const auto children = [&](std::int32_t id) {
        const Op& op = program.ops[static_cast<std::size_t>(id)];
        std::vector<std::int32_t> list(program.refs.begin() + op.first_ref,
                                       program.refs.begin() + op.end_ref);
        if (op.kind == kRepetition) {
            list.push_back(op.element);
            if (op.tests_stop) {
                list.push_back(op.stop);
            }
        }
        return list;
    };
    std::vector<std::int32_t> height(program.ops.size(), -1);
    std::vector<std::pair<std::int32_t, std::size_t>> walk{{program.root, 0}};
    std::vector<std::vector<std::int32_t>> lists{children(program.root)};
    while (!walk.empty()) {
        const std::int32_t id = walk.back().first;
        const std::size_t cursor = walk.back().second++;
        if (cursor < lists.back().size()) {
            const std::int32_t child = lists.back()[cursor];
            if (child >= 0 && height[static_cast<std::size_t>(child)] < 0) {
                walk.emplace_back(child, 0);
                lists.push_back(children(child));
            }
            continue;
        }
        std::int32_t h = 0;
        for (const std::int32_t child : lists.back()) {
            if (child != kBranchEnd) {
                h = std::max(h, 1 + (child >= 0 ? height[static_cast<std::size_t>(child)] : 0));
            }
        }
        height[static_cast<std::size_t>(id)] = h;
        walk.pop_back();
        lists.pop_back();
    }
    return height[static_cast<std::size_t>(program.root)];
}

detail::Facts factsOf(Program& program, const NodeFacts& facts) {
    const auto set = static_cast<std::int32_t>(program.sets.size());
    program.sets.push_back(facts.first);
    return detail::Facts{set, facts.nullable, facts.min_length};
}

// Every op's facts, and those of every alternation's branches, in the order of the op's branches.
void addFacts(CompiledRegex& rx) {
    Program& program = rx.m_program;
    for (Op& op : program.ops) {
        if (op.kind == kLiteralRun) {
            NodeFacts run;
            run.first.add(static_cast<unsigned char>(program.literals[static_cast<std::size_t>(op.literal)]));
            run.min_length = op.length;
            op.facts = factsOf(program, run);
            continue;
        }
        op.facts = factsOf(program, nodeFacts(rx, op.node));
        if (op.kind != kAlternation) {
            continue;
        }
        op.branch_facts = static_cast<std::int32_t>(program.branch_facts.size());
        for (std::int32_t a = op.node;;) {
            const Node& alternation = rx.m_nodes[static_cast<std::size_t>(a)];
            program.branch_facts.push_back(factsOf(program, sequenceFacts(rx, alternation.left)));
            const Node& rest = rx.m_nodes[static_cast<std::size_t>(alternation.right)];
            if (rest.kind != kAlternation || rest.next != kNone) {
                program.branch_facts.push_back(factsOf(program, sequenceFacts(rx, alternation.right)));
                break;
            }
            a = alternation.right;
        }
    }
}

// The byte set of a ref that takes exactly one byte of it or fails, or -1.
class OneByteRefs {
public:
    explicit OneByteRefs(Program& program) : m_program(program), m_known(program.ops.size(), kUnknownSet) {}

    std::int32_t of(std::int32_t ref) {
        if (ref < 0) {
            const Primitive& p = m_program.primitives[static_cast<std::size_t>(primitiveOf(ref))];
            if (p.kind == kAnyByte) {
                return p.arg;
            }
            if (p.kind < 256) {
                ByteSet one;
                one.add(static_cast<unsigned>(p.kind));
                return add(one);
            }
            return -1;
        }
        std::int32_t& known = m_known[static_cast<std::size_t>(ref)];
        if (known == kUnknownSet) {
            known = -1;  // a ref met again on its own way down takes more than one byte
            known = compute(m_program.ops[static_cast<std::size_t>(ref)]);
        }
        return known;
    }

private:
    static constexpr std::int32_t kUnknownSet = -2;

    std::int32_t add(const ByteSet& set) {
        m_program.sets.push_back(set);
        return static_cast<std::int32_t>(m_program.sets.size() - 1);
    }

    std::int32_t compute(const Op& op) {
        const std::vector<std::int32_t>& refs = m_program.refs;
        const auto refAt = [&](std::int32_t i) { return refs[static_cast<std::size_t>(i)]; };
        switch (op.kind) {
            case kGroup:
            case kNonCapturingGroup:
                return op.end_ref - op.first_ref == 1 ? of(refAt(op.first_ref)) : -1;
            case kAlternation: {
                ByteSet all;
                for (std::int32_t i = op.first_ref; i < op.end_ref; i += 2) {
                    if (i + 1 >= op.end_ref || refAt(i + 1) != kBranchEnd || refAt(i) == kBranchEnd) {
                        return -1;  // a branch of more than one ref, or of none
                    }
                    const std::int32_t set = of(refAt(i));
                    if (set < 0) {
                        return -1;
                    }
                    all.addAll(m_program.sets[static_cast<std::size_t>(set)]);
                }
                return add(all);
            }
            default:
                return -1;
        }
    }

    Program& m_program;
    std::vector<std::int32_t> m_known;
};

void analyse(CompiledRegex& rx) {
    buildExtras(rx);
    ProgramBuilder(rx).build();
    addFacts(rx);
    OneByteRefs oneByte(rx.m_program);
    for (std::size_t i = 0; i < rx.m_program.ops.size(); ++i) {
        const std::int32_t set = oneByte.of(static_cast<std::int32_t>(i));
        rx.m_program.ops[i].facts.one_byte = set;
    }
    // A path of calls meets each node at most once, so a pattern of few nodes cannot go deep.
    rx.m_program.deep = rx.m_nodes.size() > static_cast<std::size_t>(kMaxMatchDepth) &&
                        programHeight(rx.m_program) >= kMaxMatchDepth;
    const NodeFacts root = nodeFacts(rx, rx.m_first);
    rx.m_program.first_bytes = root.first;
    rx.m_program.skips = !root.nullable;
    rx.m_program.single_first = rx.m_program.skips && root.first.count() == 1 ? root.first.lowest() : -1;
    rx.m_program.anchored = anchoredAtStart(rx, rx.m_first);
    // Sets of the same bytes share their runs: the element of 'a*a*' reads a run of 'a' once.
    const std::size_t sets = rx.m_program.sets.size();
    rx.m_complement.resize(sets);
    for (std::size_t i = 0; i < sets; ++i) {
        ByteSet others = rx.m_program.sets[i];
        others.invert();
        rx.m_complement[i] = static_cast<std::int32_t>(rx.m_program.sets.size());
        rx.m_program.sets.push_back(others);
    }
    std::map<std::array<std::uint64_t, 4>, std::int32_t> slots;
    rx.m_run_slot.resize(rx.m_program.sets.size());
    for (std::size_t i = 0; i < rx.m_program.sets.size(); ++i) {
        const auto known =
            slots.emplace(rx.m_program.sets[i].words(), static_cast<std::int32_t>(slots.size()));
        rx.m_run_slot[i] = known.first->second;
    }
    rx.m_runs.assign(slots.size(), RunSpan{});
    rx.m_chains.resize(rx.m_program.ops.size());
}

// ---------------------------------------------------------------------------------------------
// Matching.

// The position after a primitive matched at p, or null.
const char* matchPrimitive(const CompiledRegex& rx, std::int32_t ref, const char* p) {
    const char* endOfText = rx.m_end_of_text;
    const Primitive& primitive = rx.m_program.primitives[static_cast<std::size_t>(primitiveOf(ref))];
    if (primitive.kind < 256) {
        return p < endOfText && static_cast<unsigned char>(*p) == static_cast<unsigned>(primitive.kind)
                   ? p + 1
                   : nullptr;
    }
    switch (primitive.kind) {
        case kAnyByte:
            return p < endOfText && rx.m_program.sets[static_cast<std::size_t>(primitive.arg)].has(
                                        static_cast<unsigned char>(*p))
                       ? p + 1
                       : nullptr;
        case kStart:
            return p == rx.m_start_of_text ? p : nullptr;
        case kEnd:
            return p == endOfText ? p : nullptr;
        default:
            return isBoundary(p, rx.m_start_of_text, endOfText) == (primitive.arg == 'b') ? p : nullptr;
    }
}

const char* matchLiteral(const CompiledRegex& rx, const Op& op, const char* p) {
    const auto length = static_cast<std::size_t>(op.length);
    if (static_cast<std::size_t>(rx.m_end_of_text - p) < length) {
        return nullptr;
    }
    const char* literal = rx.m_program.literals.data() + op.literal;
    if (length > 16) {
        return std::memcmp(p, literal, length) == 0 ? p + length : nullptr;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (p[i] != literal[i]) {
            return nullptr;
        }
    }
    return p + length;
}

bool inRange(const Op& repetition, std::int32_t count) {
    return count >= repetition.minimum && (repetition.unbounded || count <= repetition.maximum);
}

constexpr std::int32_t kFails = -1;
constexpr std::int32_t kUnknown = -2;

// The remembering walk. Positions are offsets from the start of the text; an answer is the offset
// where a call ends, or kFails.
class Memo {
public:
    Memo(CompiledRegex& expression, std::size_t length)
        : m_rx(expression),
          m_program(expression.m_program),
          m_tables(expression.m_tables),
          m_length(static_cast<std::int32_t>(length)),
          m_width(length + 1) {
        MemoTables& t = m_tables;
        const std::size_t cells = static_cast<std::size_t>(m_program.tables) * m_width;
        if (t.capacity < cells) {
            t.values = std::make_unique_for_overwrite<std::int32_t[]>(cells);
            t.capacity = cells;
        }
        t.stamps.resize(static_cast<std::size_t>(m_program.tables), 0);
        if (++t.generation == 0) {
            std::fill(t.stamps.begin(), t.stamps.end(), 0);
            t.generation = 1;
        }
    }

    [[nodiscard]] std::int32_t eval(std::int32_t id, std::int32_t p) {
        const Op& op = m_program.ops[static_cast<std::size_t>(id)];
        if (op.kind == kLiteralRun) {
            const char* end = matchLiteral(m_rx, op, m_rx.m_start_of_text + p);
            return end != nullptr ? p + op.length : kFails;
        }
        std::int32_t* slot = table(op.table) + p;
        if (*slot != kUnknown) {
            return *slot;
        }
        std::int32_t end = kFails;
        switch (op.kind) {
            case kRepetition:
                end = repetition(op, p);
                break;
            case kAlternation:
                end = alternation(op, p);
                break;
            default:
                end = sequence(op.first_ref, op.end_ref, p);
                break;
        }
        *slot = end;
        return end;
    }

    [[nodiscard]] std::int32_t sequence(std::int32_t first, std::int32_t end, std::int32_t p) {
        for (std::int32_t i = first; i < end && p >= 0; ++i) {
            p = evalRef(m_program.refs[static_cast<std::size_t>(i)], p);
        }
        return p;
    }

private:
    std::int32_t* table(std::int32_t t) {
        std::int32_t* values = m_tables.values.get() + static_cast<std::size_t>(t) * m_width;
        std::uint32_t& stamp = m_tables.stamps[static_cast<std::size_t>(t)];
        if (stamp != m_tables.generation) {
            std::fill(values, values + m_width, kUnknown);
            stamp = m_tables.generation;
        }
        return values;
    }

    [[nodiscard]] std::int32_t evalRef(std::int32_t ref, std::int32_t p) {
        if (ref >= 0) {
            return eval(ref, p);
        }
        const char* end = matchPrimitive(m_rx, ref, m_rx.m_start_of_text + p);
        return end != nullptr ? static_cast<std::int32_t>(end - m_rx.m_start_of_text) : kFails;
    }

    std::int32_t alternation(const Op& op, std::int32_t p) {
        std::int32_t q = p;
        for (std::int32_t i = op.first_ref; i < op.end_ref; ++i) {
            const std::int32_t ref = m_program.refs[static_cast<std::size_t>(i)];
            if (ref == kBranchEnd) {
                if (q >= 0) {
                    return q;
                }
                q = p;
            } else if (q >= 0) {
                q = evalRef(ref, q);
            }
        }
        return kFails;
    }

    // A repetition at p, counting from zero. Its walk steps from position to position through its
    // element; from the minimum count on, it ends at the first position where the stop node fits or the
    // text ends, or where the element fails or matches nothing, unless the maximum comes first. Chain
    // tables 1 and 2 hold where the walk from a position ends when no bound cuts it short, and after
    // how many steps; tables 3 and 4 the steps until the element fails or matches nothing, and a jump
    // pointer per position for finding the position a given number of steps on.
    std::int32_t repetition(const Op& op, std::int32_t p) {
        if (!op.unbounded && op.minimum > op.maximum) {
            return kFails;
        }
        std::int32_t q = p;
        std::int32_t count = 0;
        if (op.minimum >= 2) {
            // The steps below the minimum test nothing; they fail at the end of the text.
            const std::int32_t steps = op.minimum - 1;
            const std::int32_t depth = stepDepth(op, q);
            if (depth < steps) {
                const std::int32_t last = ancestor(op, q, 0);
                if (last == m_length || step(op, last) < 0) {
                    return kFails;
                }
                return last;  // an empty repetition makes up the count
            }
            q = ancestor(op, q, depth - steps);
            if (q == m_length) {
                return kFails;
            }
            count = steps;
        }
        if (op.minimum >= 1) {
            const std::int32_t r = step(op, q);
            if (r < 0) {
                return kFails;
            }
            if (r == q) {
                return q;
            }
            q = r;
            count = op.minimum;
            if (q == m_length || stopFits(op, q) || count == op.cap) {
                return q;
            }
        }
        if (count >= op.cap) {
            return q;
        }
        const std::int32_t reach = op.cap - count;
        naturalEnd(op, q);
        if (table(op.table + 2)[q] <= reach) {
            return table(op.table + 1)[q];
        }
        return ancestor(op, q, stepDepth(op, q) - reach);
    }

    std::int32_t step(const Op& op, std::int32_t q) {
        if (op.element_set >= 0) {
            return q < m_length && m_rx.m_program.sets[static_cast<std::size_t>(op.element_set)].has(
                                       static_cast<unsigned char>(m_rx.m_start_of_text[q]))
                       ? q + 1
                       : kFails;
        }
        return evalRef(op.element, q);
    }

    bool stopFits(const Op& op, std::int32_t q) { return op.tests_stop && evalRef(op.stop, q) >= 0; }

    // Steps through the element from q until a position whose entry is known or where `ends` (given
    // the position and the step's answer there) settles the walk, then fills in the positions passed,
    // last first.
    template <typename Ends, typename Fill>
    void walkSteps(const Op& op, std::int32_t q, const std::int32_t* known, const Ends& ends,
                   const Fill& fill) {
        std::vector<std::int32_t>& stack = m_tables.stack;
        const std::size_t base = stack.size();
        for (std::int32_t x = q; known[x] == kUnknown;) {
            const std::int32_t r = step(op, x);
            if (ends(x, r)) {
                break;
            }
            stack.push_back(x);
            x = r;
        }
        while (stack.size() > base) {
            const std::int32_t x = stack.back();
            stack.pop_back();
            fill(x, step(op, x));
        }
    }

    void naturalEnd(const Op& op, std::int32_t q) {
        std::int32_t* end = table(op.table + 1);
        std::int32_t* steps = table(op.table + 2);
        const auto ends = [&](std::int32_t x, std::int32_t r) {
            if (r < 0 || r == x) {
                end[x] = x;
                steps[x] = 0;
                return true;
            }
            if (r == m_length || stopFits(op, r)) {
                end[x] = r;
                steps[x] = 1;
                return true;
            }
            return false;
        };
        walkSteps(op, q, end, ends, [&](std::int32_t x, std::int32_t r) {
            end[x] = end[r];
            steps[x] = steps[r] + 1;
        });
    }

    std::int32_t stepDepth(const Op& op, std::int32_t q) {
        std::int32_t* depth = table(op.table + 3);
        std::int32_t* jump = table(op.table + 4);
        const auto ends = [&](std::int32_t x, std::int32_t r) {
            if (r < 0 || r == x) {
                depth[x] = 0;
                jump[x] = x;
                return true;
            }
            return false;
        };
        walkSteps(op, q, depth, ends, [&](std::int32_t x, std::int32_t parent) {
            const std::int32_t hop = jump[parent];
            depth[x] = depth[parent] + 1;
            jump[x] = depth[parent] - depth[hop] == depth[hop] - depth[jump[hop]] ? jump[hop] : parent;
        });
        return depth[q];
    }

    // The position on the walk from q whose step depth is `depth` (at most q's).
    std::int32_t ancestor(const Op& op, std::int32_t q, std::int32_t depth) {
        const std::int32_t* depths = table(op.table + 3);
        if (op.element_set >= 0) {
            return q + (depths[q] - depth);  // each step takes one byte
        }
        const std::int32_t* jump = table(op.table + 4);
        while (depths[q] > depth) {
            q = depths[jump[q]] < depth ? step(op, q) : jump[q];
        }
        return q;
    }

    CompiledRegex& m_rx;
    const Program& m_program;
    MemoTables& m_tables;
    std::int32_t m_length;
    std::size_t m_width;
};

enum class Stop : std::uint8_t { None, TooDeep, OutOfWork };

// The direct walk, call by call as the pattern is written. Deep: the pattern can reach the depth limit,
// so the walk counts its depth (for others the count cannot reach it). With an oracle (the remembering
// walk of the same text) it records the groups of a match found there: it asks the oracle before walking
// a compound call or an alternation branch, skips what fails (a failed part leaves no groups behind:
// whatever catches the failure rolls them back), and takes the oracle's answer for probes, which record
// nothing. Positions only: the walk records no groups at all (as if every call were a probe), which
// lets a repetition scan an element that takes one byte of a set as that set, even where the element
// is a group or an alternation of single bytes.
template <bool Deep, bool WithOracle>
class Matcher {
public:
    Matcher(CompiledRegex& expression, std::int64_t budget, Memo* oracle = nullptr,
            bool positionsOnly = false)
        : m_rx(expression),
          m_program(expression.m_program),
          m_budget(budget),
          m_oracle(oracle),
          m_base_probing(positionsOnly ? 1 : 0) {}

    // One attempt of the whole pattern at p; the groups of a successful attempt are in m_work.
    const char* attempt(const char* p) {
        for (std::int32_t g = 0; g < m_rx.m_current_group; ++g) {
            m_rx.m_work[static_cast<std::size_t>(g)] = SubExp{};
        }
        m_rx.m_current_group = 0;
        m_probing = m_base_probing;
        m_depth = 0;
        const char* end = call(m_program.root, p);
        return m_stop == Stop::None ? end : nullptr;
    }

    [[nodiscard]] Stop stopped() const { return m_stop; }
    [[nodiscard]] std::int64_t budget() const { return m_budget; }

private:
    const char* call(std::int32_t ref, const char* p) {
        // A stopped walk has no budget left, so every further call ends here.
        if (--m_budget < 0) {
            if (m_stop == Stop::None) {
                m_stop = Stop::OutOfWork;
            }
            return nullptr;
        }
        if (Deep && m_depth >= kMaxMatchDepth) {
            m_stop = Stop::TooDeep;
            m_budget = 0;
            return nullptr;
        }
        if (ref < 0) {
            return matchPrimitive(m_rx, ref, p);
        }
        const Op& op = m_program.ops[static_cast<std::size_t>(ref)];
        if (op.kind == kLiteralRun) {
            // Byte nodes one after another, all tried at this depth.
            return matchLiteral(m_rx, op, p);
        }
        if (WithOracle) {
            const std::int32_t known = m_oracle->eval(ref, offset(p));
            if (known == kFails) {
                return nullptr;
            }
            if (m_probing > 0) {
                return m_rx.m_start_of_text + known;
            }
        }
        if (Deep) {
            ++m_depth;
        }
        const char* end = nullptr;
        switch (op.kind) {
            case kGroup:
                end = matchGroup(op, p);
                break;
            case kNonCapturingGroup:
                end = matchSequence(op.first_ref, op.end_ref, p);
                break;
            case kAlternation:
                end = matchAlternation(op, p);
                break;
            default:
                end = matchRepetition(op, p);
                break;
        }
        if (Deep) {
            --m_depth;
        }
        return end;
    }

    [[nodiscard]] std::int32_t offset(const char* p) const {
        return static_cast<std::int32_t>(p - m_rx.m_start_of_text);
    }

    [[nodiscard]] std::int32_t ref(std::int32_t i) const {
        return m_program.refs[static_cast<std::size_t>(i)];
    }

    const char* matchSequence(std::int32_t first, std::int32_t end, const char* p) {
        for (std::int32_t i = first; i < end && p != nullptr; ++i) {
            p = call(ref(i), p);
        }
        return p;
    }

    const char* matchGroup(const Op& op, const char* p) {
        // A group records on its first entry in an attempt only; trial runs record nothing.
        const std::int32_t number = op.number;
        const bool records = m_probing == 0 && number >= m_rx.m_current_group;
        SubExp& entry = m_rx.m_work[static_cast<std::size_t>(number)];
        if (records) {
            entry.begin = p;
            m_rx.m_current_group = number + 1;
        }
        const char* end = matchSequence(op.first_ref, op.end_ref, p);
        if (records) {
            if (end == nullptr) {
                entry = SubExp{};
            } else {
                entry.length = static_cast<std::int32_t>(end - p);
            }
        }
        return end;
    }

    // Groups recorded by a part of the match that failed did not take part in the match.
    void rollBack(std::int32_t savedGroup) {
        for (std::int32_t g = savedGroup; g < m_rx.m_current_group; ++g) {
            m_rx.m_work[static_cast<std::size_t>(g)] = SubExp{};
        }
        m_rx.m_current_group = savedGroup;
    }

    // The left branch wins whenever it matches; the last one's failure is the alternation's own.
    const char* matchAlternation(const Op& op, const char* p) {
        for (std::int32_t first = op.first_ref; first < op.end_ref;) {
            std::int32_t end = first;
            while (ref(end) != kBranchEnd) {
                ++end;
            }
            const bool last = end + 1 == op.end_ref;
            if (!WithOracle || m_oracle->sequence(first, end, offset(p)) != kFails) {
                const std::int32_t saved = m_rx.m_current_group;
                if (const char* matched = matchSequence(first, end, p)) {
                    return matched;
                }
                if (!last) {
                    rollBack(saved);
                }
            }
            first = end + 1;
        }
        return nullptr;
    }

    // The byte set that decides the repetition's test of the node after it, where that node takes one
    // byte of a set or fails, or is a repetition whose first step decides; else -1.
    [[nodiscard]] std::int32_t stopSetOf(const Op& op) const {
        if (!op.tests_stop) {
            return -1;
        }
        if (op.stop_set >= 0) {
            return op.stop_set;
        }
        if (op.stop_first_set >= 0) {
            return op.stop_first_set;
        }
        return op.stop >= 0 ? m_program.ops[static_cast<std::size_t>(op.stop)].facts.one_byte : -1;
    }

    bool stopFits(const Op& op, const char* at) {
        const std::int32_t set = stopSetOf(op);
        if (set >= 0) {
            return at < m_rx.m_end_of_text &&
                   m_rx.m_program.sets[static_cast<std::size_t>(set)].has(static_cast<unsigned char>(*at));
        }
        if (op.stop_at_end) {
            return at == m_rx.m_end_of_text;
        }
        ++m_probing;
        const bool fits = call(op.stop, at) != nullptr;
        --m_probing;
        return fits;
    }

    // Where the run of bytes of set s that covers p ends (p when the byte at p is not of the set). The
    // run read last is kept per set, so the attempts from the starts inside one run, and the walks that
    // come back into it, read it once between them; the walk pays only for the bytes it reads.
    const char* runEnd(std::int32_t s, const ByteSet& takes, const char* p) {
        RunSpan& known = m_rx.m_runs[static_cast<std::size_t>(m_rx.m_run_slot[static_cast<std::size_t>(s)])];
        const bool valid = known.generation == m_rx.m_run_generation;
        if (valid && known.begin <= p && p <= known.end) {
            --m_budget;
            return known.end;
        }
        const char* endOfText = m_rx.m_end_of_text;
        const char* q = p;
        while (q < endOfText && takes.has(static_cast<unsigned char>(*q))) {
            if (valid && q == known.begin) {
                q = known.end;  // the rest of the run was read before
                break;
            }
            ++q;
        }
        m_budget -= 1 + (q - p);
        known = RunSpan{p, q, m_rx.m_run_generation};
        return q;
    }

    // The byte set of the repetition's element when the walk may take it as one byte of that set.
    [[nodiscard]] std::int32_t elementSet(const Op& op) const {
        if (op.element_set >= 0 || m_probing == 0 || op.element < 0) {
            return op.element_set;
        }
        return m_program.ops[static_cast<std::size_t>(op.element)].facts.one_byte;
    }

    [[nodiscard]] const ByteSet& set(std::int32_t s) const {
        return m_program.sets[static_cast<std::size_t>(s)];
    }

    // Whether the repetition's test of the node after it cannot fit where the next byte is of `bytes`
    // and the text goes on: '$', a node of one byte that is none of them, or no test at all.
    [[nodiscard]] bool stopNeverFitsAmong(const Op& op, const ByteSet& bytes) const {
        const std::int32_t stopSet = stopSetOf(op);
        return !op.tests_stop || op.stop_at_end || (stopSet >= 0 && !bytes.intersects(set(stopSet)));
    }

    // The first position from `from` on that holds a byte of set s, or the end of the text.
    const char* nextOf(std::int32_t s, const char* from) {
        const std::int32_t others = m_rx.m_complement[static_cast<std::size_t>(s)];
        return runEnd(others, set(others), from);
    }

    // Repetitions of a group whose refs are all repetitions of one byte of the same set, inside a run of
    // that set's bytes where none of their tests and not the repetition's own can stop them early: a
    // ref whose test cannot fit among the run's bytes takes its bound, one whose test fits at every one
    // of them takes its minimum (one at least). Every repetition of the group then takes the same
    // bytes, so all but the last one that the run holds in whole are counted at once. How many bytes
    // they take (step: one repetition's), or 0.
    std::int64_t wholeScansAhead(const Op& op, const char* position, std::int64_t& step) {
        if (op.element < 0) {
            return 0;
        }
        const Op& group = m_program.ops[static_cast<std::size_t>(op.element)];
        if ((group.kind != kGroup && group.kind != kNonCapturingGroup) || group.end_ref == group.first_ref) {
            return 0;
        }
        std::int32_t runSet = -1;
        for (std::int32_t i = group.first_ref; i < group.end_ref; ++i) {
            if (ref(i) < 0) {
                return 0;
            }
            const Op& inner = m_program.ops[static_cast<std::size_t>(ref(i))];
            if (inner.kind != kRepetition || inner.cap <= 0) {
                return 0;
            }
            const std::int32_t s = elementSet(inner);
            if (s < 0 || (runSet >= 0 && m_rx.m_run_slot[static_cast<std::size_t>(s)] !=
                                             m_rx.m_run_slot[static_cast<std::size_t>(runSet)])) {
                return 0;
            }
            runSet = s;
        }
        const ByteSet& bytes = set(runSet);
        const char* limit = runEnd(runSet, bytes, position);
        if (limit == position) {
            return 0;
        }
        const auto boundBy = [&](const Op& rep) {
            if (!stopNeverFitsAmong(rep, bytes)) {
                limit = std::min(limit, nextOf(stopSetOf(rep), position + 1));
            }
        };
        step = 0;
        for (std::int32_t i = group.first_ref; i < group.end_ref; ++i) {
            const Op& inner = m_program.ops[static_cast<std::size_t>(ref(i))];
            const std::int32_t stopSet = stopSetOf(inner);
            std::int32_t takes = inner.cap;
            if (!stopNeverFitsAmong(inner, bytes)) {
                if (stopSet < 0) {
                    return 0;
                }
                ByteSet outside = set(stopSet);
                outside.invert();
                if (!bytes.intersects(outside)) {
                    takes = std::max(1, inner.minimum);
                } else {
                    boundBy(inner);
                }
            }
            if (!inRange(inner, takes)) {
                return 0;
            }
            step += takes;
        }
        if (!stopNeverFitsAmong(op, bytes)) {
            if (stopSetOf(op) < 0) {
                return 0;
            }
            boundBy(op);
        }
        if (step <= 0) {
            return 0;
        }
        // A ref that stops at its minimum reads the byte after it too.
        const std::int64_t whole = (limit - position - 1) / step;
        const std::int64_t counted = std::min<std::int64_t>(whole - 1, op.cap - 1);
        return counted > 0 ? counted * step : 0;
    }

    // Attempts from different starts often reach one position at the same stage of a repetition, at
    // counts that no longer matter but through the bound: from there on their iterations pass through
    // the same positions. The iterations followed last are kept, so an attempt that reaches one of
    // their positions with a count of at least the minimum takes its answer from them (the chain is
    // extended as far as its bound needs, up to the bound's worth of positions). False when the chain
    // ends with an iteration that matches nothing: the loop goes on from `position` and `count` then.
    [[nodiscard]] std::uint32_t offset32(const char* p) const {
        return static_cast<std::uint32_t>(p - m_rx.m_start_of_text);
    }

    [[nodiscard]] bool chainCovers(std::int32_t id, const char* position) const {
        const IterationChain& chain = m_rx.m_chains[static_cast<std::size_t>(id)];
        return chain.generation == m_rx.m_run_generation && chain.size > 0 &&
               chain.at(0) <= offset32(position) && offset32(position) <= chain.back();
    }

    bool followChain(std::int32_t id, const Op& op, const char*& position, std::int32_t& count) {
        IterationChain& chain = m_rx.m_chains[static_cast<std::size_t>(id)];
        const std::uint32_t here = offset32(position);
        std::int64_t joined = -1;
        if (chain.generation == m_rx.m_run_generation && chain.size > 0) {
            std::size_t low = 0;
            std::size_t high = chain.size;
            // Attempts from starts close together join close together: look from the last join on.
            if (chain.hint >= chain.base && chain.hint - chain.base < static_cast<std::int64_t>(chain.size) &&
                chain.at(static_cast<std::size_t>(chain.hint - chain.base)) <= here) {
                low = static_cast<std::size_t>(chain.hint - chain.base);
                std::size_t step = 1;
                while (low + step < chain.size && chain.at(low + step) < here) {
                    step *= 2;
                }
                high = std::min(chain.size, low + step + 1);
            }
            while (low < high) {
                const std::size_t middle = low + (high - low) / 2;
                if (chain.at(middle) < here) {
                    low = middle + 1;
                } else {
                    high = middle;
                }
            }
            if (low < chain.size && chain.at(low) == here) {
                joined = chain.base + static_cast<std::int64_t>(low);
            }
        }
        --m_budget;
        if (joined < 0) {
            chain.restart(static_cast<std::size_t>(op.cap) + 1, m_rx.m_run_generation, here, count);
            joined = count;
        }
        chain.hint = joined;
        const std::int64_t target = joined + (op.cap - count);
        const char* endOfText = m_rx.m_end_of_text;
        for (;;) {
            const std::int64_t last = chain.base + static_cast<std::int64_t>(chain.size) - 1;
            if (chain.end_count >= 0 || last >= target || m_stop != Stop::None) {
                break;
            }
            const char* from = m_rx.m_start_of_text + chain.back();
            const char* end = call(op.element, from);
            if (end == nullptr || end == from) {
                chain.end_count = last;
                chain.ends = end == nullptr;
                break;
            }
            chain.push(offset32(end));  // drops a position below any that an attempt joining on needs
            if ((op.tests_stop && stopFits(op, end)) || end == endOfText) {
                chain.end_count = last + 1;
                chain.ends = true;
            }
        }
        if (m_stop != Stop::None) {
            return true;  // the walk is over; the answer no longer counts
        }
        const std::int64_t stop =
            chain.end_count >= 0 && chain.end_count <= target ? chain.end_count : target;
        position = m_rx.m_start_of_text + chain.at(static_cast<std::size_t>(stop - chain.base));
        count = static_cast<std::int32_t>(count + (stop - joined));
        return stop != chain.end_count || chain.ends;
    }

    const char* matchRepetition(const Op& op, const char* p) {
        std::int32_t count = 0;
        const char* position = p;
        const char* endOfText = m_rx.m_end_of_text;
        if (const std::int32_t elementSetIndex = elementSet(op); elementSetIndex >= 0) {
            // The element takes one byte, so the walk is a scan. Below the bound every count from the
            // minimum on is in range; a stop of '$' fits only where the scan ends anyway, and so does a
            // stop of one byte that the element never takes.
            const ByteSet& takes = m_rx.m_program.sets[static_cast<std::size_t>(elementSetIndex)];
            const char* limit = position + std::min<std::ptrdiff_t>(op.cap, endOfText - position);
            const std::int32_t stopSet = stopSetOf(op);
            if (stopNeverFitsAmong(op, takes)) {
                position = std::min(runEnd(elementSetIndex, takes, position), limit);
                return inRange(op, static_cast<std::int32_t>(position - p)) ? position : nullptr;
            }
            if (stopSet >= 0) {
                // The scan ends where the run or the bound does, or at the first byte of the stop once
                // the minimum is taken.
                position = std::min(runEnd(elementSetIndex, takes, position), limit);
                if (position > p) {
                    const std::ptrdiff_t least = std::max(1, op.minimum);
                    position = std::min(position, nextOf(stopSet, p + std::min(least, endOfText - p)));
                }
                return inRange(op, static_cast<std::int32_t>(position - p)) ? position : nullptr;
            }
            while (position < limit && takes.has(static_cast<unsigned char>(*position))) {
                ++position;
                if (position - p >= op.minimum && stopFits(op, position)) {
                    break;
                }
            }
            count = static_cast<std::int32_t>(position - p);
            m_budget -= count;
            return inRange(op, count) ? position : nullptr;
        }
        if (m_probing > 0) {
            std::int64_t step = 0;
            if (const std::int64_t taken = wholeScansAhead(op, position, step); taken > 0) {
                count = static_cast<std::int32_t>(taken / step);
                position += taken;
            }
        }
        for (std::int32_t iterations = 0; count < op.cap; ++iterations) {
            const auto id = static_cast<std::int32_t>(&op - m_program.ops.data());
            if (m_probing > 0 && count >= op.minimum && m_chains_allowed &&
                (iterations >= kChainAfter || chainCovers(id, position))) {
                if (followChain(id, op, position, count)) {
                    break;
                }
                iterations = std::numeric_limits<std::int32_t>::min();  // on to the empty iteration
            }
            const std::int32_t saved = m_rx.m_current_group;
            const char* end = call(op.element, position);
            if (end == nullptr) {
                rollBack(saved);
                break;
            }
            ++count;
            if (end == position) {
                // Every further repetition would match the same empty text again, so the count at
                // which the loop would stop follows without running them.
                if (position == endOfText) {
                    break;
                }
                const std::int32_t atLeast = count > op.minimum ? count : op.minimum;
                count = op.tests_stop && inRange(op, atLeast) && stopFits(op, position) ? atLeast : op.cap;
                break;
            }
            position = end;
            if (op.tests_stop && inRange(op, count) && stopFits(op, position)) {
                break;
            }
            if (position == endOfText) {
                break;
            }
        }
        return inRange(op, count) ? position : nullptr;
    }

    CompiledRegex& m_rx;
    const Program& m_program;
    std::int64_t m_budget;
    Memo* m_oracle;
    // Above zero while a repetition tries the node after it: such trial runs record no groups.
    int m_probing = 0;
    int m_base_probing = 0;
    // Chains hold offsets of 32 bits.
    bool m_chains_allowed = static_cast<std::uint64_t>(m_rx.m_end_of_text - m_rx.m_start_of_text) <
                            std::numeric_limits<std::uint32_t>::max();
    int m_depth = 0;
    Stop m_stop = Stop::None;
};

// The next start at or after `from` where a match can begin, or null.
const char* nextStart(const CompiledRegex& rx, const char* from) {
    const char* end = rx.m_end_of_text;
    if (from >= end) {
        return nullptr;
    }
    if (rx.m_program.anchored) {
        return from == rx.m_start_of_text ? from : nullptr;
    }
    if (!rx.m_program.skips) {
        return from;
    }
    if (rx.m_program.single_first >= 0) {
        return static_cast<const char*>(
            std::memchr(from, rx.m_program.single_first, static_cast<std::size_t>(end - from)));
    }
    for (; from < end; ++from) {
        if (rx.m_program.first_bytes.has(static_cast<unsigned char>(*from))) {
            return from;
        }
    }
    return nullptr;
}

bool canRemember(const CompiledRegex& rx, std::size_t length) {
    if (rx.m_program.deep ||
        length >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2)) {
        return false;
    }
    const auto cells = static_cast<std::size_t>(rx.m_program.tables) * (length + 1);
    return cells <= kMemoLimitBytes / sizeof(std::int32_t);
}

// The groups of the attempt that matched become the match's. The next attempt starts from the old ones
// and clears them all.
void keepGroups(CompiledRegex& rx) {
    rx.m_matches.swap(rx.m_work);
    rx.m_current_group = rx.m_sub_exp_count;
}

const char* nextAttempt(const CompiledRegex& rx, bool whole, const char* start) {
    return whole ? nullptr : nextStart(rx, start + 1);
}

// What a search found: its code, and for a match its start and end (the groups are in m_matches).
// Stopped: the direct walk ran out of work or depth at `begin`, which it has not decided.
struct Found {
    enum class How : std::uint8_t { NoMatch, Match, GaveUp, Stopped };
    How how = How::NoMatch;
    const char* begin = nullptr;
    const char* end = nullptr;
};

Found withGroups(CompiledRegex& rx, const char* begin, const char* end, const char* operation,
                 std::int64_t extraWork = 0);

// The direct walk from `start` on, within a few visits per byte of the text and per op of the program.
// It looks for where the match begins and ends only; the groups come from walking the attempt that
// matched once more.
template <bool Deep>
Found walkDirectly(CompiledRegex& rx, bool whole, const char* start, const char* operation) {
    const auto length = static_cast<std::int64_t>(rx.m_end_of_text - rx.m_start_of_text);
    const auto size = static_cast<std::int64_t>(rx.m_program.ops.size() + rx.m_program.primitives.size());
    Matcher<Deep, false> direct(rx, kDirectWork + (kDirectWorkPerByte + 2 * size) * length, nullptr, true);
    for (; start != nullptr; start = nextAttempt(rx, whole, start)) {
        const std::int64_t before = direct.budget();
        const char* end = direct.attempt(start);
        if (direct.stopped() != Stop::None) {
            return Found{Found::How::Stopped, start, nullptr};
        }
        if (end != nullptr && (!whole || end == rx.m_end_of_text)) {
            // Walking the attempt with its groups costs what walking it without them did, a few times
            // over, and never more than the whole walk used to be allowed.
            const std::int64_t spent = before - direct.budget();
            return withGroups(rx, start, end, operation, 4 * spent + kDirectWorkPerByte * length);
        }
    }
    return Found{};
}

// The remembering walk from `start` on, and the groups of the match it finds.
Found walkRemembering(CompiledRegex& rx, bool whole, const char* start) {
    const auto length = static_cast<std::size_t>(rx.m_end_of_text - rx.m_start_of_text);
    Found found;
    {
        Memo memo(rx, length);
        for (; start != nullptr; start = nextAttempt(rx, whole, start)) {
            const std::int32_t end =
                memo.eval(rx.m_program.root, static_cast<std::int32_t>(start - rx.m_start_of_text));
            if (end < 0 || (whole && static_cast<std::size_t>(end) != length)) {
                continue;
            }
            Matcher<false, true> recorder(rx, std::numeric_limits<std::int64_t>::max(), &memo);
            found = Found{Found::How::Match, start, recorder.attempt(start)};
            keepGroups(rx);
            break;
        }
    }
    if (rx.m_tables.capacity * sizeof(std::int32_t) > kMemoKeptBytes) {
        rx.m_tables.values.reset();
        rx.m_tables.capacity = 0;
    }
    return found;
}

Found gaveUp(const CompiledRegex& rx, const char* operation, const char* what) {
    dbg::print(
        "%s - WARNING - gave up on a text of %zu bytes: the search would pass its bound of %s; no answer "
        "about the text",
        operation, static_cast<std::size_t>(rx.m_end_of_text - rx.m_start_of_text), what);
    return Found{Found::How::GaveUp};
}

// The groups of the match found at [begin, end), from the direct walk of that one attempt (asking
// tables where that walk costs too much); extraWork: what that walk may cost beyond a few visits per
// byte from the match on.
Found withGroups(CompiledRegex& rx, const char* begin, const char* end, const char* operation,
                 std::int64_t extraWork) {
    if (rx.m_sub_exp_count == 1) {
        rx.m_work[0] = SubExp{begin, static_cast<std::int32_t>(end - begin)};
        keepGroups(rx);
        return Found{Found::How::Match, begin, end};
    }
    const auto rest = static_cast<std::int64_t>(rx.m_end_of_text - begin);
    const std::int64_t budget = kDirectWork + kGroupWorkPerByte * rest + extraWork;
    const char* walked = nullptr;
    bool stopped = false;
    if (rx.m_program.deep) {
        Matcher<true, false> direct(rx, budget);
        walked = direct.attempt(begin);
        stopped = direct.stopped() != Stop::None;
    } else {
        Matcher<false, false> direct(rx, budget);
        walked = direct.attempt(begin);
        stopped = direct.stopped() != Stop::None;
    }
    if (!stopped) {
        assert(walked == end);
        keepGroups(rx);
        return Found{Found::How::Match, begin, walked};
    }
    const auto length = static_cast<std::size_t>(rx.m_end_of_text - rx.m_start_of_text);
    if (!canRemember(rx, length)) {
        return gaveUp(rx, operation, "work for the groups of its match");
    }
    return walkRemembering(rx, false, begin);
}

Found stream(CompiledRegex& rx, bool whole, const char* start, const char* operation) {
    const auto length = static_cast<std::size_t>(rx.m_end_of_text - rx.m_start_of_text);
    if (length >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return gaveUp(rx, operation, "text length");
    }
    if (!rx.m_streaming) {
        rx.m_streaming = std::make_unique<detail::StreamingSearch>(rx.m_program);
    }
    const detail::StreamingSearch::Found found =
        rx.m_streaming->run(rx.m_start_of_text, rx.m_end_of_text, start, whole);
    switch (found.outcome) {
        case detail::StreamingSearch::Outcome::NoMatch:
            return Found{};
        case detail::StreamingSearch::Outcome::Match:
            return withGroups(rx, found.begin, found.end, operation);
        case detail::StreamingSearch::Outcome::GaveUp:
            break;
    }
    if (canRemember(rx, length)) {
        return walkRemembering(rx, whole, start);
    }
    return gaveUp(rx, operation, found.bound);
}

// The leftmost match over the text bounds set in rx (whole: one that begins at the start of the text
// and reaches its end), with its groups in m_matches.
Found find(CompiledRegex& rx, bool whole, const char* operation) {
    const char* startOfText = rx.m_start_of_text;
    const auto length = static_cast<std::size_t>(rx.m_end_of_text - startOfText);
    if (whole && rx.m_program.skips &&
        (length == 0 || !rx.m_program.first_bytes.has(static_cast<unsigned char>(*startOfText)))) {
        return Found{};  // the one start cannot begin a match
    }
    const char* start = whole ? startOfText : nextStart(rx, startOfText);
    if (start == nullptr) {
        return Found{};
    }
    // The runs read by an earlier search belong to its text.
    if (++rx.m_run_generation == 0) {
        std::fill(rx.m_runs.begin(), rx.m_runs.end(), RunSpan{});
        rx.m_run_generation = 1;
    }
    switch (rx.m_strategy) {
        case Strategy::Remembering:
            if (canRemember(rx, length)) {
                return walkRemembering(rx, whole, start);
            }
            break;
        case Strategy::Streaming:
            return stream(rx, whole, start, operation);
        case Strategy::Automatic:
            break;
    }
    const Found direct = rx.m_program.deep ? walkDirectly<true>(rx, whole, start, operation)
                                           : walkDirectly<false>(rx, whole, start, operation);
    if (direct.how != Found::How::Stopped) {
        return direct;
    }
    return stream(rx, whole, direct.begin, operation);
}

Result resultOf(const Found& found) {
    switch (found.how) {
        case Found::How::Match:
            return Result::Code::Match;
        case Found::How::GaveUp:
            return Result::Code::GaveUp;
        default:
            return Result::Code::NoMatch;
    }
}

}  // namespace

CompiledRegexPtr compile(const char* pattern, const char** error) {
    if (pattern == nullptr) {
        pattern = "";
    }
    CompiledRegexPtr rx(new CompiledRegex);
    rx->m_cursor = pattern;
    const std::size_t length = std::strlen(pattern);
    rx->m_nodes.reserve(length > 0 ? length : 1);
    try {
        Parser(*rx).parsePattern();
    } catch (const CompileError& failure) {
        if (error != nullptr) {
            *error = failure.message;
        }
        return nullptr;
    }
    rx->m_cursor = nullptr;
    rx->m_matches.assign(static_cast<std::size_t>(rx->m_sub_exp_count), SubExp{});
    rx->m_work.assign(static_cast<std::size_t>(rx->m_sub_exp_count), SubExp{});
    analyse(*rx);
    return rx;
}

void free(CompiledRegex* expression) {
    delete expression;
}

Result match(CompiledRegex& expression, const char* text) {
    expression.m_start_of_text = text;
    expression.m_end_of_text = text + std::strlen(text);
    return resultOf(find(expression, true, "CompiledRegex::match"));
}

Result search(CompiledRegex& expression, const char* text, const char** outBegin, const char** outEnd) {
    return searchRange(expression, text, text + std::strlen(text), outBegin, outEnd);
}

Result searchRange(CompiledRegex& expression, const char* begin, const char* end, const char** outBegin,
                   const char** outEnd) {
    if (begin == nullptr || end == nullptr || begin >= end) {
        return Result::Code::NoMatch;
    }
    expression.m_start_of_text = begin;
    expression.m_end_of_text = end;
    const Found found = find(expression, false, "CompiledRegex::search");
    if (found.how == Found::How::Match) {
        if (outBegin != nullptr) {
            *outBegin = found.begin;
        }
        if (outEnd != nullptr) {
            *outEnd = found.end;
        }
    }
    return resultOf(found);
}

bool getSubExp(const CompiledRegex& expression, std::int32_t n, SubExp* out) {
    if (n < 0 || n >= expression.m_sub_exp_count) {
        return false;
    }
    if (out != nullptr) {
        *out = expression.m_matches[static_cast<std::size_t>(n)];
    }
    return true;
}

std::int32_t subExpCount(const CompiledRegex& expression) {
    return expression.m_sub_exp_count;
}

void setStrategy(CompiledRegex& expression, Strategy strategy) {
    expression.m_strategy = strategy;
}

}  // namespace engine::regex
