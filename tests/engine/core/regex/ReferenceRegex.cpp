/*
 * Compiles a pattern into a vector of nodes linked by index and matches text by walking those
 * nodes recursively. compile runs Parser, which appends the nodes and numbers the groups; match
 * makes one attempt at the start of the text, while searchRange makes one from each position in
 * turn, each with a fresh Matcher. Once a branch or a repetition count has matched it stands: a
 * later failure fails the enclosing sequence instead of trying another count. Text bounds, groups
 * and work counters live in the CompiledRegex, so one expression serves one call at a time.
 */
#include "tests/engine/core/regex/ReferenceRegex.h"

#include <cstring>
#include <vector>

namespace kr::test::reference {

namespace {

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
};

constexpr std::int32_t kNone = -1;
constexpr std::int32_t kUnbounded = 0xFFFF;
// An unbounded repetition gives up after this many repetitions.
constexpr std::int32_t kRepetitionLimit = 65536;
// Parsing recurses once per level of parentheses, matching once per level and once per repetition
// whose following node it tries. Both are bounded so that no pattern can exhaust the stack; a match
// that would go deeper is given up as no match.
constexpr int kMaxGroupDepth = 256;
constexpr int kMaxMatchDepth = 2000;

// Links are indexes into m_nodes, because the vector may move its storage while the parser is
// still adding nodes. next leads to the following element of a sequence, or to the following
// member inside a class, and kNone ends the chain.
struct Node {
    std::int32_t kind;
    std::int32_t left;
    std::int32_t right;
    std::int32_t next;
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
    // Entries at or above m_current_group are empty during an attempt, so a group that was never
    // reached needs no clearing before m_work is copied to m_matches.
    std::vector<SubExp> m_work;
    // The lowest group number that may still be recorded in this attempt.
    std::int32_t m_current_group = 0;
    // Above zero while a repetition tries the node after it: such trial runs record no groups.
    int m_probing = 0;
    // Node visits allowed per call (0: any number), visits made by the call in progress, and whether
    // the last call ran out of them.
    std::int64_t m_work_limit = 0;
    std::int64_t m_work_done = 0;
    bool m_gave_up = false;
};

namespace {

// These byte tests take values from 0 to 255 and, unlike their <cctype> counterparts, do not
// depend on the locale. The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed
// and carriage return.
bool isSpace(unsigned c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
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

// strchr also finds the terminating zero, hence the separate test of c. The letters have to agree
// with the cases of shorthandMatches, where a letter without a case never matches. 'L' and 'U' are
// not among them, so '\L' is a plain 'L'.
bool isShorthandLetter(unsigned c) {
    return c != 0 && std::strchr("aAcCdDlpPsSuwWxX", static_cast<int>(c)) != nullptr;
}

// The positive classes hold ASCII bytes only: 0xE9 matches none of them, but does match the
// negated 'A', 'C', 'D', 'P', 'S', 'W' and 'X'.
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

struct CompileError {
    const char* message;
};

// Recursive descent over the zero-terminated pattern: alternatives read sequences, sequences read
// quantified elements, and a group reads alternatives again. Methods leave the cursor just after
// what they read. They hand each other node indexes, since a Node reference kept across addNode
// could dangle.
class Parser {
public:
    explicit Parser(CompiledRegex& expression) : m_rx(expression) {}

    // The whole pattern is wrapped in capturing group 0, so its span is recorded by the same code
    // as any other group's. Parsing stops at a character that cannot continue the pattern, such as
    // the ')' in 'a)', and that is an error.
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
        // '^' is an anchor only as the first character of an alternative; later in a sequence
        // parseSingle takes it as a literal. A sequence has to follow it, so '^*' is the anchor
        // and then a literal '*'.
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
        // '{2,5}' is stored as 2 << 16 | 5 = 131077. The shift is unsigned because a minimum from
        // 0x8000 up reaches the sign bit; minimumOf shifts back unsigned for the same reason.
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
            // Leading zeros count too, so a tenth digit fails whatever the value. Nine digits
            // reach at most 999999999, which value holds easily, and the check after the loop then
            // applies the real bound of 65535.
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
            // The number is taken before the content is parsed, so groups count by their opening
            // parentheses: in '((a)b)(c)' the outer group is 1, '(a)' is 2 and '(c)' is 3.
            // Recording and rolling back in Matcher rely on this order.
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
            // Inside a class, '\b' and '\B' stand for the bytes 'b' and 'B': a boundary consumes
            // no text, so it could not be a member tested against one byte.
            if (!inClass && (escaped == 'b' || escaped == 'B')) {
                return addNode(kWordBoundary, static_cast<std::int32_t>(escaped));
            }
            return addNode(static_cast<std::int32_t>(escapedByte(escaped)));
        }
        // This also catches the end of the pattern, whose zero byte is not printable; an unclosed
        // class such as '[ab' fails here. Control bytes and bytes above 0x7E need a backslash
        // before them.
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
                // Apart from shorthands, parseSingle(true) makes only byte nodes, whose kind is
                // the byte itself. For '[a-f]' the node of 'a' is rewritten in place as a range
                // with left 97 and right 102; it is not linked yet, so no chain is lost.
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

// Lives for one attempt, so depth and m_too_deep start afresh at each start position, while the
// work count in CompiledRegex runs on through the whole call. The matching methods return the
// position after their part, or null; an empty match returns p itself and is a success.
class Matcher {
public:
    explicit Matcher(CompiledRegex& expression) : m_rx(expression) {}

    // The position after the node matched at p, or null.
    const char* matchNode(std::int32_t index, const char* p, std::int32_t continuation) {
        // m_too_deep is never lowered again, so once a bound is hit each later visit in the
        // attempt fails at once and the walk unwinds quickly.
        if (m_too_deep || m_depth >= kMaxMatchDepth) {
            m_too_deep = true;
            return nullptr;
        }
        // With a limit of 100, the 101st visit gives up; trial visits count as well. Raising
        // m_too_deep too makes the attempt and the search around it end, and m_gave_up tells this
        // cause from the depth bound.
        if (m_rx.m_work_limit > 0 && ++m_rx.m_work_done > m_rx.m_work_limit) {
            m_rx.m_gave_up = true;
            m_too_deep = true;
            return nullptr;
        }
        ++m_depth;
        const char* end = matchAt(index, p, continuation);
        --m_depth;
        return end;
    }

    [[nodiscard]] bool tooDeep() const { return m_too_deep; }

private:
    const char* matchAt(std::int32_t index, const char* p, std::int32_t continuation) {
        const Node& n = node(index);
        if (n.kind < 256) {
            return p < m_rx.m_end_of_text && static_cast<unsigned char>(*p) == n.kind ? p + 1 : nullptr;
        }
        switch (n.kind) {
            case kAnyByte:
                return p < m_rx.m_end_of_text ? p + 1 : nullptr;
            case kClass:
            case kNegatedClass:
                if (p >= m_rx.m_end_of_text) {
                    return nullptr;
                }
                return classMatches(n.left, static_cast<unsigned char>(*p)) != (n.kind == kNegatedClass)
                           ? p + 1
                           : nullptr;
            case kShorthand:
                return p < m_rx.m_end_of_text && shorthandMatches(n.left, static_cast<unsigned char>(*p))
                           ? p + 1
                           : nullptr;
            case kStart:
                return p == m_rx.m_start_of_text ? p : nullptr;
            case kEnd:
                return p == m_rx.m_end_of_text ? p : nullptr;
            case kWordBoundary:
                return isBoundary(p) == (n.left == 'b') ? p : nullptr;
            case kGroup:
                return matchGroup(n, p, continuation);
            case kNonCapturingGroup:
                return matchSequence(n.left, p, continuation);
            case kAlternation:
                return matchAlternation(index, p);
            case kRepetition:
                return matchRepetition(index, p, continuation);
            default:
                return nullptr;
        }
    }

    [[nodiscard]] const Node& node(std::int32_t index) const {
        return m_rx.m_nodes[static_cast<std::size_t>(index)];
    }

    const char* matchSequence(std::int32_t first, const char* p, std::int32_t continuation) {
        for (std::int32_t index = first; index != kNone && p != nullptr;) {
            const std::int32_t next = node(index).next;
            // The last node of a sequence is told which node follows the enclosing group, so that
            // a repetition there knows where to stop: in '(a*)a' on 'aa', the inner 'a*' stops
            // after one 'a' and leaves the other.
            p = matchNode(index, p, next != kNone ? next : continuation);
            index = next;
        }
        return p;
    }

    const char* matchGroup(const Node& n, const char* p, std::int32_t continuation) {
        // A group records on its first entry in an attempt only; trial runs record nothing.
        const std::int32_t number = n.right;
        // In '(ab)*' on 'abab' the first repetition records group 1 and raises m_current_group to
        // 2, so the second one fails this test and the group keeps the first 'ab'.
        const bool records = m_rx.m_probing == 0 && number >= m_rx.m_current_group;
        SubExp& entry = m_rx.m_work[static_cast<std::size_t>(number)];
        if (records) {
            entry.begin = p;
            m_rx.m_current_group = number + 1;
        }
        const char* end = matchSequence(n.left, p, continuation);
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
        // With '(?:(a)b|ac)' on 'ac', group 1 is recorded over 'a' before 'b' fails. This empties
        // it and lowers m_current_group from 2 to 1, which also opens the group for recording
        // again.
        for (std::int32_t g = savedGroup; g < m_rx.m_current_group; ++g) {
            m_rx.m_work[static_cast<std::size_t>(g)] = SubExp{};
        }
        m_rx.m_current_group = savedGroup;
    }

    // The first branch that matches is final, even if what follows then fails: '(a|ab)c' finds
    // nothing in 'abc'. Nested alternations are followed in a loop, so a long list costs no depth.
    // Branches are given no continuation, so a repetition at the end of one takes all it can:
    // '(?:a*|b)a' finds nothing in 'aa', though 'a*a' matches it.
    const char* matchAlternation(std::int32_t index, const char* p) {
        for (;;) {
            const Node& n = node(index);
            const std::int32_t saved = m_rx.m_current_group;
            if (const char* end = matchSequence(n.left, p, kNone)) {
                return end;
            }
            rollBack(saved);
            const Node& rest = node(n.right);
            if (rest.kind != kAlternation || rest.next != kNone) {
                return matchSequence(n.right, p, kNone);
            }
            index = n.right;
        }
    }

    // Counts upward and never gives a repetition back. After each repetition that brings the count
    // into range, the following node is tried, and the loop stops where it fits. Only that one
    // node is tried, not the rest of the pattern: '.*bc' from the start of 'xbxbc' stops before
    // the first 'b' and then fails on the second 'x', so the match found is 'bxbc', from position
    // 1.
    const char* matchRepetition(std::int32_t index, const char* p, std::int32_t continuation) {
        const Node& n = node(index);
        const std::int32_t minimum = minimumOf(n);
        const std::int32_t maximum = static_cast<std::int32_t>(static_cast<std::uint32_t>(n.right) & 0xFFFFU);
        const bool unbounded = maximum == kUnbounded;
        const std::int32_t cap = unbounded ? kRepetitionLimit : maximum;
        const auto inRange = [&](std::int32_t count) {
            return count >= minimum && (unbounded || count <= maximum);
        };

        const std::int32_t stop = n.next != kNone ? n.next : continuation;
        // A following repetition that may match nothing fits everywhere, so testing it would end
        // this loop at the first count in range. For 'a*b*' on 'aab' the test is skipped and 'a*'
        // takes both 'a's.
        const bool testsStop =
            stop != kNone && !(node(stop).kind == kRepetition && minimumOf(node(stop)) == 0);
        std::int32_t stopContinuation = kNone;
        if (stop != kNone) {
            stopContinuation = node(stop).next;
            if (stopContinuation == kNone && continuation != kNone) {
                stopContinuation = node(continuation).next;
            }
        }
        const auto stopFits = [&](const char* at) {
            // A counter and not a flag, because the trial may reach another repetition with trials
            // of its own, whose end must not turn recording back on. The node's groups are
            // recorded when the sequence matches it for real.
            ++m_rx.m_probing;
            const bool fits = matchNode(stop, at, stopContinuation) != nullptr;
            --m_rx.m_probing;
            return fits;
        };

        std::int32_t count = 0;
        const char* position = p;
        while (count < cap) {
            const std::int32_t saved = m_rx.m_current_group;
            const char* end = matchNode(n.left, position, stop);
            if (end == nullptr) {
                rollBack(saved);
                break;
            }
            ++count;
            if (end == position) {
                // Every further repetition would match the same empty text again, so the count at
                // which the loop would stop follows without running them.
                if (position == m_rx.m_end_of_text) {
                    break;
                }
                // For '{2,5}' over an element that matched empty text at once, count is 1 and
                // atLeast is 2: the count becomes 2 if the following node fits here and 5 if not.
                // The position is the same either way.
                const std::int32_t atLeast = count > minimum ? count : minimum;
                count = testsStop && inRange(atLeast) && stopFits(position) ? atLeast : cap;
                break;
            }
            position = end;
            if (testsStop && inRange(count) && stopFits(position)) {
                break;
            }
            if (position == m_rx.m_end_of_text) {
                break;
            }
        }
        // Reaching kRepetitionLimit without an upper bound still counts as a match, which then
        // ends after 65536 repetitions. '{0}' runs no round and returns p, an empty match.
        return inRange(count) ? position : nullptr;
    }

    [[nodiscard]] bool classMatches(std::int32_t member, unsigned c) const {
        for (; member != kNone; member = node(member).next) {
            const Node& m = node(member);
            if (m.kind < 256) {
                if (static_cast<unsigned>(m.kind) == c) {
                    return true;
                }
            } else if (m.kind == kRange) {
                if (static_cast<unsigned>(m.left) <= c && c <= static_cast<unsigned>(m.right)) {
                    return true;
                }
            } else if (m.kind == kShorthand && shorthandMatches(m.left, c)) {
                return true;
            }
        }
        return false;
    }

    // The end of the text reads as a zero byte, which is not white space.
    [[nodiscard]] unsigned byteAt(const char* p) const {
        return p < m_rx.m_end_of_text ? static_cast<unsigned char>(*p) : 0U;
    }

    [[nodiscard]] bool isBoundary(const char* p) const {
        if (p == m_rx.m_start_of_text && !isSpace(byteAt(p))) {
            return true;
        }
        if (p == m_rx.m_end_of_text && p > m_rx.m_start_of_text &&
            !isSpace(static_cast<unsigned char>(p[-1]))) {
            return true;
        }
        if (p < m_rx.m_end_of_text) {
            return isSpace(byteAt(p)) != isSpace(byteAt(p + 1));
        }
        return false;
    }

    CompiledRegex& m_rx;
    int m_depth = 0;
    bool m_too_deep = false;
};

// Runs one attempt of the whole pattern at p; the groups of a successful attempt become the match.
// tooDeep: the match went too deep, and the search gives up.
const char* attempt(CompiledRegex& rx, const char* p, bool& tooDeep) {
    // Only entries below m_current_group can hold anything: matchGroup raises it above each group
    // it records, and rollBack empties entries before lowering it. Clearing these therefore
    // empties all of m_work.
    for (std::int32_t g = 0; g < rx.m_current_group; ++g) {
        rx.m_work[static_cast<std::size_t>(g)] = SubExp{};
    }
    rx.m_current_group = 0;
    rx.m_probing = 0;
    Matcher matcher(rx);
    const char* end = matcher.matchNode(rx.m_first, p, kNone);
    tooDeep = matcher.tooDeep();
    // An end reached after a bound was hit is dropped, because a trial cut short reads as a misfit
    // and may have changed where a repetition stopped.
    return tooDeep ? nullptr : end;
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
    // No node points into the pattern, so from here on the expression does not refer to the
    // caller's string.
    rx->m_cursor = nullptr;
    rx->m_matches.assign(static_cast<std::size_t>(rx->m_sub_exp_count), SubExp{});
    rx->m_work.assign(static_cast<std::size_t>(rx->m_sub_exp_count), SubExp{});
    return rx;
}

void free(CompiledRegex* expression) {
    delete expression;
}

bool match(CompiledRegex& expression, const char* text) {
    expression.m_work_done = 0;
    expression.m_gave_up = false;
    expression.m_start_of_text = text;
    expression.m_end_of_text = text + std::strlen(text);
    bool tooDeep = false;
    const char* end = attempt(expression, text, tooDeep);
    // There is one attempt and no second try for a longer match: 'a|ab' on 'ab' ends after 'a' and
    // returns false. On failure m_matches still holds the groups of the last success.
    if (end == nullptr || end != expression.m_end_of_text) {
        return false;
    }
    expression.m_matches = expression.m_work;
    return true;
}

bool search(CompiledRegex& expression, const char* text, const char** outBegin, const char** outEnd) {
    return searchRange(expression, text, text + std::strlen(text), outBegin, outEnd);
}

bool searchRange(CompiledRegex& expression, const char* begin, const char* end, const char** outBegin,
                 const char** outEnd) {
    // Reset before the range is checked, so that gaveUp does not report an earlier call after an
    // empty range.
    expression.m_work_done = 0;
    expression.m_gave_up = false;
    if (begin == nullptr || end == nullptr || begin >= end) {
        return false;
    }
    expression.m_start_of_text = begin;
    expression.m_end_of_text = end;
    bool tooDeep = false;
    // Starts run upward and the first success returns, which makes the match the leftmost. No
    // attempt starts at end itself, so an empty match there is not found. A bound that was hit
    // ends the loop with the later starts untried.
    for (const char* start = begin; start < end && !tooDeep; ++start) {
        if (const char* matchEnd = attempt(expression, start, tooDeep)) {
            expression.m_matches = expression.m_work;
            if (outBegin != nullptr) {
                *outBegin = start;
            }
            if (outEnd != nullptr) {
                *outEnd = matchEnd;
            }
            return true;
        }
    }
    return false;
}

// True says only that the group exists: one that took no part in the match gives a default SubExp,
// as does each group before the first success. Recorded spans point into the text of the last
// successful call, which must still be alive when they are read.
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

// Holds for later calls until it is set again, and only a value above zero limits anything. The
// limit covers a whole search, not each start position.
void setWorkLimit(CompiledRegex& expression, std::int64_t limit) {
    expression.m_work_limit = limit;
}

// Stays false when the depth bound ended the call, so a failed match with false here does not
// prove that all of the text was tried.
bool gaveUp(const CompiledRegex& expression) {
    return expression.m_gave_up;
}

}  // namespace kr::test::reference
