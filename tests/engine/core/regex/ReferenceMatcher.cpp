/*
 * Parses a regex pattern into a tree of nodes and matches it against text by walking that tree
 * recursively. ReferenceMatcher::parse runs a Reader, which either yields the tree or throws a
 * ParseError whose message is returned instead. search and wholeMatch each build a Walk, which
 * holds the text range, the work budget and the group spans, and start it with attempt. The walk
 * does not backtrack: a node gives one end position, and the next node starts from there or the
 * sequence fails. A repeat therefore needs to know what follows it, which is why an `after` place
 * is handed down through the calls.
 */
#include "tests/engine/core/regex/ReferenceMatcher.h"

#include <bitset>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kr::test {

namespace {

// A node of the tree. A sequence is a vector of nodes; an alternation holds one sequence per branch;
// a group holds its content as its single sequence; a repeat holds its element as a sequence of one.
struct Node {
    // The first five take no parts; the walk decides them from the position alone. The last three
    // hold sequences in parts and recurse.
    enum class Type : std::uint8_t { Bytes, TextStart, TextEnd, Boundary, NoBoundary, Group, Either, Repeat };

    // Bytes is the default type, and atom, single and byteClass rely on it: they only fill in the
    // bitset. A Bytes node with no bit set matches nothing.
    Type type = Type::Bytes;
    std::bitset<256> bytes;  // Bytes: the bytes it takes
    int number = -1;         // Group: its number, -1 for '(?:'
    std::vector<std::vector<Node>> parts;
    int least = 1;  // Repeat
    int most = 1;   // Repeat, unless endless
    bool endless = false;
};

using Sequence = std::vector<Node>;

// Where a node stands: its sequence and its index there, so that "the node after it" is defined.
struct Place {
    // Points into the parsed tree, so the tree must stay unchanged and in place while a walk runs.
    // The index must be valid, which holds for index 0 because branch never yields an empty
    // sequence.
    const Sequence* sequence = nullptr;
    std::size_t index = 0;

    [[nodiscard]] const Node& node() const { return (*sequence)[index]; }
    [[nodiscard]] std::optional<Place> following() const {
        if (index + 1 < sequence->size()) {
            return Place{sequence, index + 1};
        }
        return std::nullopt;
    }
};

// One byte of the byte classes, in the C locale's classification.
bool inShorthand(char letter, int c) {
    // Bytes from 128 up belong to no lower-case class, so they belong to each negated one: 'w'
    // rejects byte 200 and 'W' accepts it.
    const bool ascii = c < 128;
    switch (letter) {
        case 'a':
            return ascii && std::isalpha(c) != 0;
        case 'c':
            return ascii && std::iscntrl(c) != 0;
        case 'd':
            return ascii && std::isdigit(c) != 0;
        case 'l':
            return ascii && std::islower(c) != 0;
        case 'p':
            return ascii && std::ispunct(c) != 0;
        case 's':
            return ascii && std::isspace(c) != 0;
        case 'u':
            return ascii && std::isupper(c) != 0;
        case 'w':
            return ascii && (std::isalnum(c) != 0 || c == '_');
        case 'x':
            return ascii && std::isxdigit(c) != 0;
        default:
            // Only upper-case letters may reach this point. The call below lowers the letter and
            // expects to hit a case above, so a lower-case letter without a case would recurse
            // without end.
            break;
    }
    // The upper-case letters negate their lower-case ones.
    return !inShorthand(static_cast<char>(std::tolower(letter)), c);
}

std::bitset<256> shorthand(char letter) {
    std::bitset<256> set;
    for (int c = 0; c < 256; ++c) {
        set[static_cast<std::size_t>(c)] = inShorthand(letter, c);
    }
    return set;
}

// What a backslash turns the next byte into, outside the shorthand classes and the boundaries.
char controlEscape(char c) {
    static const std::string_view from = "fnrtv";
    static const std::string_view to = "\f\n\r\t\v";
    // The two strings are paired by index: 'n' is at 1 in the first and the newline is at 1 in the
    // second. A byte not listed stands for itself, so an escaped '.' is a plain dot.
    const std::size_t at = from.find(c);
    return at == std::string_view::npos ? c : to[at];
}

// Carries the message that parse hands to its caller. The Reader throws it from whatever depth it
// has reached, so no parsing method needs to return an error.
class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Recursive descent with one byte of lookahead: choice calls branch, branch calls quantified,
// quantified calls atom, and atom returns to choice through group. The position only moves
// forward, so a Reader serves for one call of whole.
class Reader {
public:
    explicit Reader(std::string_view pattern) : m_text(pattern) {}

    Sequence whole(int& groups) {
        // Number 0 is the whole pattern, so the first '(' gets 1. The count given back includes
        // group 0: '(a(b))(c)' has groups 1, 2 and 3 and reports 4, which is the size the span
        // vector needs.
        m_groups = 1;
        Node top;
        top.type = Node::Type::Group;
        top.number = 0;
        top.parts.push_back(choice());
        // branch also stops at a ')' or a quantifier it cannot use, so input left over here is an
        // error, as in 'a)' or 'a**'.
        if (!done()) {
            throw ParseError("unexpected character");
        }
        groups = m_groups;
        return Sequence{std::move(top)};
    }

private:
    [[nodiscard]] bool done() const { return m_at >= m_text.size(); }
    // The end of the pattern reads as a zero byte.
    [[nodiscard]] char ahead() const { return done() ? '\0' : m_text[m_at]; }
    // Does not check for the end; the caller must have seen a byte with ahead or done first.
    char take() { return m_text[m_at++]; }
    // Bytes from 0x80 up fail whether char is signed (they are negative) or unsigned (they exceed
    // 0x7e). They can still be written after a backslash, where this test is not made.
    static bool printable(char c) { return c >= 0x20 && c <= 0x7e; }

    // Branches one after another; a single branch is just its sequence.
    Sequence choice() {
        std::vector<Sequence> branches;
        branches.push_back(branch());
        while (ahead() == '|') {
            take();
            branches.push_back(branch());
        }
        if (branches.size() == 1) {
            return std::move(branches.front());
        }
        Node either;
        either.type = Node::Type::Either;
        either.parts = std::move(branches);
        return Sequence{std::move(either)};
    }

    Sequence branch() {
        Sequence items;
        // '^' is an anchor only here, at the start of a branch. Anywhere later it goes through
        // atom and becomes a literal byte.
        if (ahead() == '^') {
            take();
            Node start;
            start.type = Node::Type::TextStart;
            items.push_back(std::move(start));
        }
        for (;;) {
            // An item is read before the stop bytes are tested, so a branch has at least one item
            // and 'a|' fails with "letter expected". It also makes a leading '*' a literal.
            items.push_back(quantified());
            const char c = ahead();
            // '?' and '{' are not in this list, so after a finished quantifier they start a new
            // item: 'a*?' is a repeat of 'a' followed by a literal '?'. The done test is needed
            // because the zero byte from ahead is not a stop byte.
            if (done() || c == ')' || c == '*' || c == '+' || c == '|') {
                return items;
            }
        }
    }

    // Reads one atom and wraps it in a Repeat if a quantifier follows. '*' gives 0 and endless,
    // '+' gives 1 and endless, '?' gives 0 to 1. When endless is set, most is not consulted.
    Node quantified() {
        Node element = atom();
        int least = 0;
        int most = 0;
        bool endless = false;
        switch (ahead()) {
            case '*':
                take();
                endless = true;
                break;
            case '+':
                take();
                least = 1;
                endless = true;
                break;
            case '?':
                take();
                most = 1;
                break;
            case '{':
                take();
                bounds(least, most, endless);
                break;
            default:
                return element;
        }
        Node repeat;
        repeat.type = Node::Type::Repeat;
        repeat.least = least;
        repeat.most = most;
        // Bounds are kept in 16 bits, where the largest value stands for no bound.
        repeat.endless = endless || most == 0xFFFF;
        repeat.parts.push_back(Sequence{std::move(element)});
        return repeat;
    }

    // After '{': "n}", "n,}" or "n,m}". A bad first number or separator has its own message; whatever
    // goes wrong after the comma reads as an unclosed brace.
    void bounds(int& least, int& most, bool& endless) {
        const auto digitAhead = [this] { return std::isdigit(static_cast<unsigned char>(ahead())) != 0; };
        if (!digitAhead()) {
            throw ParseError("number expected");
        }
        // '{3}' leaves both bounds at 3. For '{3,}' most also stays 3 but is ignored, because
        // endless is set below.
        least = number();
        most = least;
        const char separator = ahead();
        if (separator != '}' && separator != ',') {
            throw ParseError(", or } expected");
        }
        take();
        if (separator == '}') {
            return;
        }
        endless = ahead() == '}';
        if (!endless && digitAhead()) {
            most = number();
        } else if (!endless) {
            throw ParseError("expected paren");
        }
        if (ahead() != '}') {
            throw ParseError("expected paren");
        }
        take();
    }

    // The caller must have seen a digit, or stol would get an empty string.
    int number() {
        std::string digits;
        while (std::isdigit(static_cast<unsigned char>(ahead()))) {
            digits += take();
            // Stopping at the tenth digit keeps the value at or below 999999999, which fits a
            // 32-bit long, so stol cannot overflow. Leading zeros count as digits here.
            if (digits.size() == 10) {
                throw ParseError("overflow in numeric constant");
            }
        }
        const long value = std::stol(digits);
        if (value > 0xFFFF) {
            throw ParseError("overflow in numeric constant");
        }
        return static_cast<int>(value);
    }

    Node atom() {
        Node node;
        switch (ahead()) {
            case '$':
                take();
                node.type = Node::Type::TextEnd;
                return node;
            case '.':
                take();
                // Sets all 256 bits, so '.' takes a newline or a zero byte too.
                node.bytes.set();
                return node;
            case '(':
                return group();
            case '[':
                return byteClass();
            default:
                return single(false);
        }
    }

    Node group() {
        take();
        // Limits how far the parser recurses. The counter goes down again only when the group
        // closes properly; after a throw the Reader is not used further.
        if (++m_depth > 256) {
            throw ParseError("groups nested too deeply");
        }
        Node node;
        node.type = Node::Type::Group;
        if (ahead() == '?') {
            take();
            if (ahead() != ':') {
                throw ParseError("expected paren");
            }
            take();
        } else {
            // The number is taken before the content is read, so groups are numbered by their
            // opening parenthesis and an outer group is always lower than those inside it. The
            // group method of Walk depends on this order.
            node.number = m_groups++;
        }
        node.parts.push_back(choice());
        if (ahead() != ')') {
            throw ParseError("expected paren");
        }
        take();
        --m_depth;
        return node;
    }

    // A literal byte, an escape, or (in a class) a class member. isShorthand tells the caller that a
    // range cannot start here.
    Node single(bool inClass, bool* isShorthand = nullptr) {
        if (isShorthand != nullptr) {
            *isShorthand = false;
        }
        Node node;
        char c = ahead();
        if (c == '\\') {
            take();
            if (done()) {
                throw ParseError("letter expected");
            }
            c = take();
            // 'L' and 'U' are not in this list, so their escapes give the plain letters.
            if (std::string_view("aAcCdDlpPsSuwWxX").find(c) != std::string_view::npos) {
                node.bytes = shorthand(c);
                if (isShorthand != nullptr) {
                    *isShorthand = true;
                }
                return node;
            }
            // In a class these two are not boundaries and fall through to the literal bytes 'b'
            // and 'B'.
            if (!inClass && (c == 'b' || c == 'B')) {
                node.type = c == 'b' ? Node::Type::Boundary : Node::Type::NoBoundary;
                return node;
            }
            node.bytes.set(static_cast<unsigned char>(controlEscape(c)));
            return node;
        }
        if (done() || !printable(c)) {
            throw ParseError("letter expected");
        }
        node.bytes.set(static_cast<unsigned char>(take()));
        return node;
    }

    // Gives a single byte even after a backslash. Shorthand letters are not looked up, so in
    // '[a-\w]' the range ends at the letter 'w'.
    unsigned char rangeEnd() {
        if (ahead() == '\\') {
            take();
            if (done()) {
                throw ParseError("letter expected");
            }
            return static_cast<unsigned char>(controlEscape(take()));
        }
        if (done() || !printable(ahead())) {
            throw ParseError("letter expected");
        }
        return static_cast<unsigned char>(take());
    }

    Node byteClass() {
        take();
        bool negated = false;
        if (ahead() == '^') {
            take();
            negated = true;
        }
        if (ahead() == ']') {
            throw ParseError("empty class");
        }
        Node node;
        // The loop tests only for ']'. If the pattern ends first, single throws, so it cannot run
        // on past the end.
        while (ahead() != ']') {
            bool isShorthand = false;
            const Node member = single(true, &isShorthand);
            // A '-' is a range sign only after a member. In '[-a]' single has already taken it as
            // a literal.
            if (ahead() != '-') {
                node.bytes |= member.bytes;
                continue;
            }
            take();
            if (ahead() == ']') {
                throw ParseError("unfinished range");
            }
            if (isShorthand) {
                throw ParseError("cannot use character classes in ranges");
            }
            std::size_t first = 0;
            // Recovers the byte from the bitset. A member that is not a shorthand has exactly one
            // bit set, so the search ends and finds that byte.
            while (!member.bytes[first]) {
                ++first;
            }
            const unsigned char last = rangeEnd();
            if (last < first) {
                throw ParseError("invalid range");
            }
            // The counter is wider than a byte, so a range ending at 255 still terminates.
            for (std::size_t c = first; c <= last; ++c) {
                node.bytes.set(c);
            }
        }
        take();
        // Flipping comes after all members are merged: '[^a-c]' ends up with the other 253 bytes.
        if (negated) {
            node.bytes.flip();
        }
        return node;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    int m_groups = 0;
    int m_depth = 0;
};

// Thrown to leave the recursion from any depth when the budget or the depth limit is reached;
// search and wholeMatch turn it into an answer.
struct OutOfWork {};

// Replaces the upper bound of an endless repeat, so 'a*' takes at most 65536 bytes in one go.
constexpr int kRepeatLimit = 65536;
// The walk recurses; deeper than this it answers that it ran out of work instead of the stack.
constexpr int kDeepest = 2500;

// One walk over one text range; groups live here and are recorded as the walk goes.
class Walk {
public:
    Walk(std::string_view text, std::size_t from, std::size_t to, std::int64_t work, int groups)
        : m_text(text), m_from(from), m_to(to), m_work(work), m_spans(static_cast<std::size_t>(groups)) {}

    // Tries the pattern at one position and returns where the match ends. Spans and group state
    // start fresh each time, but the work budget does not, so it covers the sum of the attempts.
    std::optional<std::size_t> attempt(const Sequence& top, std::size_t at) {
        std::fill(m_spans.begin(), m_spans.end(), ReferenceMatcher::Span{});
        m_next_group = 0;
        m_probing = 0;
        return visit(Place{&top, 0}, at, std::nullopt);
    }

    // Meaningful only after an attempt that succeeded; a failed one may leave partial spans
    // behind.
    [[nodiscard]] const std::vector<ReferenceMatcher::Span>& spans() const { return m_spans; }

private:
    // What a failed branch or repetition must undo. The next group number belongs with the spans:
    // if it stayed raised, the groups entered during the failure could not record afterwards.
    struct Saved {
        std::vector<ReferenceMatcher::Span> spans;
        int next_group;
    };
    [[nodiscard]] Saved save() const { return Saved{m_spans, m_next_group}; }
    void restore(Saved saved) {
        m_spans = std::move(saved.spans);
        m_next_group = saved.next_group;
    }

    // A position at or past the end of the range counts as not a space, so callers may ask about
    // it without reading the text.
    [[nodiscard]] bool space(std::size_t at) const {
        return at < m_to && std::isspace(static_cast<unsigned char>(m_text[at])) != 0;
    }

    [[nodiscard]] bool boundary(std::size_t at) const {
        if (at == m_from && !space(at)) {
            return true;
        }
        if (at == m_to && at > m_from && !space(at - 1)) {
            return true;
        }
        return at < m_to && space(at) != space(at + 1);
    }

    // Runs the items in order, each from the end of the one before. An item is told its right
    // neighbour as the place after it; the last one gets the caller's `after` instead.
    std::optional<std::size_t> sequence(const Sequence& items, std::size_t at, std::optional<Place> after) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Place place{&items, i};
            const std::optional<Place> next = place.following();
            const std::optional<std::size_t> end = visit(place, at, next ? next : after);
            if (!end) {
                return std::nullopt;
            }
            at = *end;
        }
        return at;
    }

    std::optional<std::size_t> visit(Place place, std::size_t at, std::optional<Place> after) {
        // A budget of zero or less means no limit. Otherwise each visit costs one and the visit
        // that brings it to zero throws, so a budget of 1 allows no node at all.
        if (m_work > 0 && --m_work == 0) {
            throw OutOfWork{};
        }
        // Trials add to the nesting of groups: in 'a+b+c+' the trial of 'b+' inside the first
        // repeat runs the trial of 'c+' inside it. Visits that return restore the counter, so it
        // is zero again between attempts.
        if (++m_depth > kDeepest) {
            throw OutOfWork{};
        }
        const std::optional<std::size_t> end = visitNode(place, at, after);
        --m_depth;
        return end;
    }

    std::optional<std::size_t> visitNode(Place place, std::size_t at, std::optional<Place> after) {
        const Node& node = place.node();
        switch (node.type) {
            case Node::Type::Bytes:
                if (at < m_to && node.bytes[static_cast<unsigned char>(m_text[at])]) {
                    return at + 1;
                }
                return std::nullopt;
            case Node::Type::TextStart:
                // Compared with the start of the range, not of the text, so '^' can match in the
                // middle of a larger text.
                return at == m_from ? std::optional<std::size_t>(at) : std::nullopt;
            case Node::Type::TextEnd:
                return at == m_to ? std::optional<std::size_t>(at) : std::nullopt;
            case Node::Type::Boundary:
            case Node::Type::NoBoundary:
                if (boundary(at) == (node.type == Node::Type::Boundary)) {
                    return at;
                }
                return std::nullopt;
            case Node::Type::Group:
                return group(node, at, after);
            case Node::Type::Either:
                // The first branch that fits is final, even if what follows the alternation then
                // fails: '(a|ab)c' finds nothing in 'abc'. Branches get no `after`, so a repeat at
                // the end of one has no node to stop for.
                for (const Sequence& branch : node.parts) {
                    Saved saved = save();
                    if (const std::optional<std::size_t> end = sequence(branch, at, std::nullopt)) {
                        return end;
                    }
                    restore(std::move(saved));
                }
                return std::nullopt;
            case Node::Type::Repeat:
                return repeat(place, at, after);
        }
        return std::nullopt;
    }

    // A capturing group records where it began on its first entry of the attempt, that is when no
    // group numbered as high has recorded yet; trial runs after a repeat record nothing.
    std::optional<std::size_t> group(const Node& node, std::size_t at, std::optional<Place> after) {
        // With '(a|b)*' on 'ab', the first round records 0 to 1 for group 1 and raises the next
        // number to 2; the second round enters group 1 again but records nothing, so the span
        // stays 0 to 1.
        const bool records = node.number >= 0 && m_probing == 0 && node.number >= m_next_group;
        if (records) {
            // The end stays -1 while the content runs and is filled in below, or the span is reset
            // if the content fails.
            m_spans[static_cast<std::size_t>(node.number)] = {static_cast<std::ptrdiff_t>(at), -1};
            m_next_group = node.number + 1;
        }
        const std::optional<std::size_t> end = sequence(node.parts.front(), at, after);
        if (records) {
            m_spans[static_cast<std::size_t>(node.number)] =
                end ? ReferenceMatcher::Span{static_cast<std::ptrdiff_t>(at),
                                             static_cast<std::ptrdiff_t>(*end)}
                    : ReferenceMatcher::Span{};
        }
        return end;
    }

    // The repeat takes its element again and again; after each time that took something, once the
    // count is in range, it stops if the node after it fits (tried alone, with the node after that
    // one, or else the one after `after`); it also stops at the end of the text, when the element
    // fails, and at the bound. It is never tried with another count.
    std::optional<std::size_t> repeat(Place place, std::size_t at, std::optional<Place> after) {
        const Node& node = place.node();
        const int bound = node.endless ? kRepeatLimit : node.most;
        const auto counts = [&](int n) { return n >= node.least && (node.endless || n <= node.most); };
        const std::optional<Place> own = place.following();
        const std::optional<Place> stop = own ? own : after;
        bool tested = stop.has_value();
        if (tested) {
            const Node& s = stop->node();
            // A repeat that may take nothing would fit anywhere and end this one after its first
            // valid count. In 'a*b*' the first repeat is therefore not tested and takes as many as
            // it can.
            tested = !(s.type == Node::Type::Repeat && s.least == 0);
        }
        std::optional<Place> stopAfter;
        if (stop) {
            stopAfter = stop->following();
            if (!stopAfter && after) {
                stopAfter = after->following();
            }
        }
        const auto fits = [&](std::size_t where) {
            // A counter rather than a flag, because a trial can contain another one. The trial's
            // end position is dropped; the enclosing sequence visits that node again for real.
            ++m_probing;
            const bool ok = visit(*stop, where, stopAfter).has_value();
            --m_probing;
            return ok;
        };
        const Place element{&node.parts.front(), 0};
        int count = 0;
        std::size_t position = at;
        // There is no trial before the first round, so '.*b' on 'bab' takes the first 'b' and
        // matches 0 to 3, while on 'abab' it stops at the first 'b' after a round and matches 0 to
        // 2. For the same reason 'a?ab' does not match 'ab'.
        while (count < bound) {
            Saved saved = save();
            const std::optional<std::size_t> end = visit(element, position, stop);
            if (!end) {
                // Drops what the failed round recorded; the rounds before it keep their count,
                // position and spans.
                restore(std::move(saved));
                break;
            }
            ++count;
            if (*end == position) {
                // Taking nothing again and again ends where it is: at the bound, unless the node
                // after it fits right away.
                if (position == m_to) {
                    break;
                }
                // The remaining rounds would not move either, so the count is set without running
                // them. With '\b{3}' at the start of 'ab', one round succeeds, nothing follows to
                // test, and the count becomes the bound 3.
                const int least = std::max(count, node.least);
                count = tested && counts(least) && fits(position) ? least : bound;
                break;
            }
            position = *end;
            if ((tested && counts(count) && fits(position)) || position == m_to) {
                break;
            }
        }
        // Reached from each way out of the loop, so a run cut short by the end of the text still
        // fails when it is too few: 'a{3}' on 'aa' stops at 2.
        if (!counts(count)) {
            return std::nullopt;
        }
        return position;
    }

    std::string_view m_text;
    std::size_t m_from;
    std::size_t m_to;
    std::int64_t m_work;
    std::vector<ReferenceMatcher::Span> m_spans;
    int m_next_group = 0;
    int m_probing = 0;
    int m_depth = 0;
};

}  // namespace

struct ReferenceMatcher::Tree {
    Sequence top;
    int groups = 0;
};

ReferenceMatcher::ReferenceMatcher(std::unique_ptr<Tree> tree) : m_tree(std::move(tree)) {}
// A moved-from matcher has a null tree, so it may only be destroyed or assigned to. These members
// are defined here, after Tree, because unique_ptr needs the complete type to delete it.
ReferenceMatcher::ReferenceMatcher(ReferenceMatcher&&) noexcept = default;
ReferenceMatcher& ReferenceMatcher::operator=(ReferenceMatcher&&) noexcept = default;
ReferenceMatcher::~ReferenceMatcher() = default;

// The pattern is needed only during this call, since the nodes hold bitsets and numbers and no
// views into it.
std::variant<ReferenceMatcher, std::string> ReferenceMatcher::parse(std::string_view pattern) {
    auto tree = std::make_unique<Tree>();
    try {
        tree->top = Reader(pattern).whole(tree->groups);
    } catch (const ParseError& error) {
        return std::string(error.what());
    }
    return ReferenceMatcher(std::move(tree));
}

int ReferenceMatcher::groupCount() const {
    return m_tree->groups;
}

// Tries each start from left to right and returns the first that matches, with spans as offsets
// into the whole text. `to` must not exceed the text's size, as the walk reads bytes below it
// unchecked. If `from` equals `to`, no attempt is made.
ReferenceMatcher::Answer ReferenceMatcher::search(std::string_view text, std::size_t from, std::size_t to,
                                                  std::int64_t work) const {
    Answer answer;
    Walk walk(text, from, to, work, m_tree->groups);
    try {
        for (std::size_t start = from; start < to; ++start) {
            if (const std::optional<std::size_t> end = walk.attempt(m_tree->top, start)) {
                answer.kind = Answer::Kind::Match;
                answer.groups = walk.spans();
                answer.groups[0] = {static_cast<std::ptrdiff_t>(start), static_cast<std::ptrdiff_t>(*end)};
                return answer;
            }
        }
    } catch (const OutOfWork&) {
        answer.kind = Answer::Kind::OutOfWork;
    }
    return answer;
}

ReferenceMatcher::Answer ReferenceMatcher::wholeMatch(std::string_view text, std::int64_t work) const {
    Answer answer;
    Walk walk(text, 0, text.size(), work, m_tree->groups);
    try {
        const std::optional<std::size_t> end = walk.attempt(m_tree->top, 0);
        // The walk offers one end only and is not asked for a longer one: 'a|ab' on 'ab' ends at
        // 1, so it is not a whole match. Unlike search, an empty text still gets its one attempt.
        if (end && *end == text.size()) {
            answer.kind = Answer::Kind::Match;
            answer.groups = walk.spans();
            answer.groups[0] = {0, static_cast<std::ptrdiff_t>(text.size())};
        }
    } catch (const OutOfWork&) {
        answer.kind = Answer::Kind::OutOfWork;
    }
    return answer;
}

}  // namespace kr::test
