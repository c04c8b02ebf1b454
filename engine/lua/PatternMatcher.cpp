#include "engine/lua/PatternMatcher.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace engine::lua {

namespace {

constexpr char kEscape = '%';

enum CharClass : unsigned {
    kAlpha = 1,
    kControl = 2,
    kDigit = 4,
    kGraph = 8,
    kLower = 16,
    kPunct = 32,
    kSpace = 64,
    kUpper = 128,
    kAlnum = 256,
    kHexDigit = 512,
};

// The classes of a byte, by ASCII alone as the VM has them (bytes from 128 are in none).
constexpr unsigned computeClasses(unsigned c) {
    unsigned classes = 0;
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    if (upper) {
        classes |= kUpper | kAlpha | kAlnum;
    }
    if (lower) {
        classes |= kLower | kAlpha | kAlnum;
    }
    if (digit) {
        classes |= kDigit | kAlnum | kHexDigit;
    }
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) {
        classes |= kHexDigit;
    }
    if (c < 32 || c == 127) {
        classes |= kControl;
    }
    if ((c >= 9 && c <= 13) || c == ' ') {
        classes |= kSpace;
    }
    if (c >= 33 && c <= 126) {
        classes |= kGraph;
        if (!upper && !lower && !digit) {
            classes |= kPunct;
        }
    }
    return classes;
}

constexpr auto kClasses = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned c = 0; c < table.size(); ++c) {
        table[c] = static_cast<std::uint16_t>(computeClasses(c));
    }
    return table;
}();

unsigned classesOf(unsigned c) {
    return kClasses[c & 0xffU];
}

// The class a letter after "%" names (by its low five bits, either case), or 0.
unsigned classNamed(unsigned letter) {
    switch (letter & 0x1fU) {
        case 'a' & 0x1f:
            return kAlpha;
        case 'c' & 0x1f:
            return kControl;
        case 'd' & 0x1f:
            return kDigit;
        case 'g' & 0x1f:
            return kGraph;
        case 'l' & 0x1f:
            return kLower;
        case 'p' & 0x1f:
            return kPunct;
        case 's' & 0x1f:
            return kSpace;
        case 'u' & 0x1f:
            return kUpper;
        case 'w' & 0x1f:
            return kAlnum;
        case 'x' & 0x1f:
            return kHexDigit;
        default:
            return 0;
    }
}

unsigned uchar(char c) {
    return static_cast<unsigned char>(c);
}

// "%x" against byte c: a lower-case class letter matches its class, an upper-case one the rest;
// any other character stands for itself.
bool matchClass(unsigned c, unsigned cl) {
    if ((cl & 0xc0U) == 0x40U) {
        const unsigned named = classNamed(cl);
        if (named != 0) {
            const bool in = (classesOf(c) & named) != 0;
            return (cl & 0x20U) != 0 ? in : !in;
        }
        if (cl == 'z') {
            return c == 0;
        }
        if (cl == 'Z') {
            return c != 0;
        }
    }
    return cl == c;
}

// A set "[...]" from p (at "[") to ec (at its "]").
bool matchBracketClass(unsigned c, const char* p, const char* ec) {
    bool in = true;
    if (p[1] == '^') {
        in = false;
        ++p;
    }
    while (++p < ec) {
        if (*p == kEscape) {
            ++p;
            if (matchClass(c, uchar(*p))) {
                return in;
            }
        } else if (p[1] == '-' && p + 2 < ec) {
            p += 2;
            if (uchar(p[-2]) <= c && c <= uchar(*p)) {
                return in;
            }
        } else if (uchar(*p) == c) {
            return in;
        }
    }
    return !in;
}

bool singleMatch(unsigned c, const char* p, const char* ep) {
    switch (*p) {
        case '.':
            return true;
        case kEscape:
            return matchClass(c, uchar(p[1]));
        case '[':
            return matchBracketClass(c, p, ep - 1);
        default:
            return uchar(*p) == c;
    }
}

}  // namespace

// An empty view may have no data at all; the matcher's pointers always point somewhere.
PatternMatcher::PatternMatcher(std::string_view subject, Check check, void* context)
    : m_begin(subject.data() != nullptr ? subject.data() : ""),
      m_end(m_begin + subject.size()),
      m_check(check),
      m_context(context) {}

PatternMatcher::Result PatternMatcher::matchAt(std::size_t start, const char* pattern) {
    m_level = 0;
    m_depth = 0;
    m_result = Result::NoMatch;
    const char* const e = match(m_begin + start, pattern);
    if (m_result == Result::NoMatch && e != nullptr) {
        m_result = Result::Match;
        m_end_of_match = static_cast<std::size_t>(e - m_begin);
    }
    return m_result;
}

bool PatternMatcher::step(unsigned cost) {
    if (m_result != Result::NoMatch) {
        return false;
    }
    const unsigned before = m_steps;
    m_steps += cost;
    if (m_check != nullptr && before / kCheckInterval != m_steps / kCheckInterval && !m_check(m_context)) {
        m_result = Result::Stopped;
        return false;
    }
    return true;
}

void PatternMatcher::fail(const char* message) {
    if (m_result == Result::NoMatch) {
        m_result = Result::Error;
        m_error = message;
    }
}

const char* PatternMatcher::classEnd(const char* p) {
    switch (*p++) {
        case kEscape:
            if (*p == '\0') {
                fail("malformed pattern (ends with '%')");
                return nullptr;
            }
            return p + 1;
        case '[':
            if (*p == '^') {
                ++p;
            }
            // The first character is part of the set even when it is "]".
            do {
                if (*p == '\0') {
                    fail("malformed pattern (missing ']')");
                    return nullptr;
                }
                if (*(p++) == kEscape && *p != '\0') {
                    ++p;
                }
            } while (*p != ']');
            return p + 1;
        default:
            return p;
    }
}

// Single characters and their plain repetitions loop here; only the items that may have to be
// undone ("?", "*", "+", "-", captures) recurse, which is what the depth counts.
const char* PatternMatcher::match(const char* s, const char* p) {
    if (++m_depth > kMaxDepth) {
        fail("pattern too complex");
        return nullptr;
    }
    for (;;) {
        if (!step()) {
            return nullptr;
        }
        switch (*p) {
            case '(':
                s = p[1] == ')' ? startCapture(s, p + 2, kPosition) : startCapture(s, p + 1, kUnfinished);
                break;
            case ')':
                s = endCapture(s, p + 1);
                break;
            case kEscape:
                if (p[1] == 'b') {
                    s = matchBalance(s, p + 2);
                    if (s != nullptr) {
                        p += 4;
                        continue;
                    }
                    break;
                }
                if (p[1] == 'f') {
                    p += 2;
                    if (*p != '[') {
                        fail("missing '[' after '%f' in pattern");
                        return nullptr;
                    }
                    const char* const ep = classEnd(p);
                    if (ep == nullptr) {
                        return nullptr;
                    }
                    const unsigned previous = s == m_begin ? 0 : uchar(s[-1]);
                    const unsigned current = s < m_end ? uchar(*s) : 0;
                    if (matchBracketClass(previous, p, ep - 1) || !matchBracketClass(current, p, ep - 1)) {
                        s = nullptr;
                        break;
                    }
                    p = ep;
                    continue;
                }
                if (p[1] >= '0' && p[1] <= '9') {
                    s = matchCapture(s, p[1]);
                    if (s != nullptr) {
                        p += 2;
                        continue;
                    }
                    break;
                }
                [[fallthrough]];
            default: {
                if (*p == '\0') {
                    break;  // the end of the pattern: a match
                }
                if (*p == '$' && p[1] == '\0') {
                    if (s != m_end) {
                        s = nullptr;
                    }
                    break;
                }
                const char* const ep = classEnd(p);
                if (ep == nullptr) {
                    return nullptr;
                }
                const bool matches = s < m_end && singleMatch(uchar(*s), p, ep);
                if (*ep == '?') {
                    if (matches) {
                        const char* const res = match(s + 1, ep + 1);
                        if (res != nullptr) {
                            s = res;
                            break;
                        }
                        if (m_result != Result::NoMatch) {
                            return nullptr;
                        }
                    }
                    p = ep + 1;
                    continue;
                }
                if (*ep == '*') {
                    s = maxExpand(s, p, ep);
                } else if (*ep == '+') {
                    s = matches ? maxExpand(s + 1, p, ep) : nullptr;
                } else if (*ep == '-') {
                    s = minExpand(s, p, ep);
                } else if (matches) {
                    ++s;
                    p = ep;
                    continue;
                } else {
                    s = nullptr;
                }
                break;
            }
        }
        break;
    }
    --m_depth;
    return m_result == Result::NoMatch ? s : nullptr;
}

const char* PatternMatcher::maxExpand(const char* s, const char* p, const char* ep) {
    std::ptrdiff_t i = 0;
    while (s + i < m_end && singleMatch(uchar(s[i]), p, ep)) {
        ++i;
        if (!step()) {
            return nullptr;
        }
    }
    // The longest run first, one repetition fewer at each failure.
    for (; i >= 0; --i) {
        const char* const res = match(s + i, ep + 1);
        if (res != nullptr || m_result != Result::NoMatch) {
            return res;
        }
    }
    return nullptr;
}

const char* PatternMatcher::minExpand(const char* s, const char* p, const char* ep) {
    for (;;) {
        const char* const res = match(s, ep + 1);
        if (res != nullptr || m_result != Result::NoMatch) {
            return res;
        }
        // s is a position in the subject: match only ever hands its callers positions.
        // NOLINTNEXTLINE(clang-analyzer-core.NullDereference)
        if (s < m_end && singleMatch(uchar(*s), p, ep)) {
            ++s;
        } else {
            return nullptr;
        }
    }
}

const char* PatternMatcher::startCapture(const char* s, const char* p, std::ptrdiff_t what) {
    if (m_level >= kMaxCaptures) {
        fail("too many captures");
        return nullptr;
    }
    m_captures[m_level] = {static_cast<std::size_t>(s - m_begin), what};
    ++m_level;
    const char* const res = match(s, p);
    if (res == nullptr) {
        --m_level;
    }
    return res;
}

const char* PatternMatcher::endCapture(const char* s, const char* p) {
    int open = m_level - 1;
    while (open >= 0 && m_captures[open].length != kUnfinished) {
        --open;
    }
    if (open < 0) {
        fail("invalid pattern capture");
        return nullptr;
    }
    m_captures[open].length = s - (m_begin + m_captures[open].start);
    const char* const res = match(s, p);
    if (res == nullptr) {
        m_captures[open].length = kUnfinished;
    }
    return res;
}

const char* PatternMatcher::matchBalance(const char* s, const char* p) {
    if (p[0] == '\0' || p[1] == '\0') {
        fail("unbalanced pattern");
        return nullptr;
    }
    if (s >= m_end || *s != p[0]) {
        return nullptr;
    }
    const char open = p[0];
    const char close = p[1];
    int depth = 1;
    while (++s < m_end) {
        if (!step()) {
            return nullptr;
        }
        if (*s == close) {
            if (--depth == 0) {
                return s + 1;
            }
        } else if (*s == open) {
            ++depth;
        }
    }
    return nullptr;
}

const char* PatternMatcher::matchCapture(const char* s, int digit) {
    const int l = digit - '1';
    if (l < 0 || l >= m_level || m_captures[l].length == kUnfinished) {
        fail("invalid capture index");
        return nullptr;
    }
    // A position capture has no text; as a length it is too long to match anything.
    const auto length = static_cast<std::size_t>(m_captures[l].length);
    if (static_cast<std::size_t>(m_end - s) < length) {
        return nullptr;
    }
    if (!step(static_cast<unsigned>(length / 64))) {
        return nullptr;
    }
    return std::memcmp(m_begin + m_captures[l].start, s, length) == 0 ? s + length : nullptr;
}

}  // namespace engine::lua
