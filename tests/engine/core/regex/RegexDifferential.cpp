/*
 * Turns each answer of the engine and of the reference into text and compares the texts, so a
 * reported difference is already in words. The pattern is compiled once by the reference and once
 * per engine strategy, and when all refuse it with the same message the run ends in agreement.
 * Otherwise the calls run in a fixed order on the same compiled expressions. These keep the groups
 * of their last match, so what one call leaves behind is part of what the next is checked for.
 */
#include "tests/engine/core/regex/RegexDifferential.h"

#include <array>
#include <cstddef>
#include <sstream>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/regex/CompiledRegex.h"
#include "tests/engine/core/regex/ReferenceMatcher.h"

namespace kr::test {

namespace {

namespace rx = engine::regex;

// What one call answered. Positions count from the start of the text even when a narrower range
// was searched, and stay -1 without a match.
struct Outcome {
    bool found = false;
    std::ptrdiff_t begin = -1;
    std::ptrdiff_t end = -1;
    std::string groups;
};

// Writes a group as its offset from base and its length: group 1 starting 2 bytes in and 3 bytes
// long becomes " [1 2+3]". The wording must stay the same as in describeGroups, character for
// character, since the two texts are compared as they are.
std::string groupsOf(const rx::CompiledRegex& expression, std::int32_t count, const char* base) {
    std::ostringstream out;
    for (std::int32_t g = 0; g < count; ++g) {
        rx::SubExp sub;
        if (!rx::getSubExp(expression, g, &sub)) {
            out << " [" << g << " missing]";
        } else if (sub.begin == nullptr) {
            // The length is printed rather than assumed, so an absent group with a length other
            // than 0 counts as a difference.
            out << " [" << g << " none " << sub.length << "]";
        } else {
            out << " [" << g << " " << (sub.begin - base) << "+" << sub.length << "]";
        }
    }
    return out.str();
}

// The reference's groups in the engine's words: a group that took no part is "none" of length 0.
std::string describeGroups(const std::vector<ReferenceMatcher::Span>& spans, std::int32_t count) {
    std::ostringstream out;
    for (std::int32_t g = 0; g < count; ++g) {
        const auto i = static_cast<std::size_t>(g);
        // A list shorter than count reads as groups that took no part, so an empty list describes
        // an expression that has not matched yet.
        if (i >= spans.size() || spans[i].begin < 0) {
            out << " [" << g << " none 0]";
        } else {
            out << " [" << g << " " << spans[i].begin << "+" << (spans[i].end - spans[i].begin) << "]";
        }
    }
    return out.str();
}

std::string describe(const Outcome& o) {
    std::ostringstream out;
    if (o.found) {
        out << "found " << o.begin << ".." << o.end;
    } else {
        out << "none";
    }
    out << " groups" << o.groups;
    return out.str();
}

std::string printable(const std::string& bytes) {
    std::ostringstream out;
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up is negative, and shifting it would give a
        // negative index into digits.
        const auto u = static_cast<unsigned char>(c);
        // The backslash is escaped too, so an escape in the output cannot be confused with the
        // same characters in the input. A line feed comes out as \x0a: high half 0, low half 10,
        // the digit a.
        if (u >= 0x20 && u < 0x7F && u != '\\') {
            out << c;
        } else {
            static const char* digits = "0123456789abcdef";
            out << "\\x" << digits[u >> 4U] << digits[u & 15U];
        }
    }
    return out.str();
}

}  // namespace

RegexComparison compareWithReference(const std::string& pattern, const std::string& text,
                                     std::int64_t referenceWork) {
    RegexComparison result;
    const std::string where = "pattern '" + printable(pattern) + "' text '" + printable(text) + "': ";

    auto parsed = ReferenceMatcher::parse(pattern);
    const auto* referenceError = std::get_if<std::string>(&parsed);
    std::array<rx::CompiledRegexPtr, 3> engines;
    const std::array<rx::Strategy, 3> strategies = {rx::Strategy::Automatic, rx::Strategy::Remembering,
                                                    rx::Strategy::Streaming};
    for (std::size_t e = 0; e < engines.size(); ++e) {
        const char* error = nullptr;
        engines[e] = rx::compile(pattern.c_str(), &error);
        // The second half is reached only when both sides compiled or both refused, so error is
        // turned into a string only after a failed compile.
        if ((engines[e] == nullptr) != (referenceError != nullptr) ||
            (referenceError != nullptr && std::string(error) != *referenceError)) {
            result.compared = true;
            result.difference = where + "compile: engine '" + (error != nullptr ? error : "ok") +
                                "', reference '" + (referenceError != nullptr ? *referenceError : "ok") + "'";
            return result;
        }
        if (engines[e]) {
            rx::setStrategy(*engines[e], strategies[e]);
        }
    }
    result.compared = true;
    if (referenceError != nullptr) {
        return result;
    }
    const ReferenceMatcher& reference = std::get<ReferenceMatcher>(parsed);
    const std::int32_t count = reference.groupCount();
    for (const auto& engine : engines) {
        if (rx::subExpCount(*engine) != count) {
            result.difference = where + "group counts differ";
            return result;
        }
    }

    const char* base = text.data();
    const std::size_t size = text.size();
    // The calls that take a zero-terminated text see less than the range calls: for the five bytes
    // a b \0 c d, toZero is 2 while size stays 5.
    const std::size_t zero = std::string_view(base, size).find('\0');
    const std::size_t toZero = zero == std::string_view::npos ? size : zero;
    // A call that finds nothing leaves the groups of the last one that found a match.
    std::string lastGroups = describeGroups({}, count);
    // The values index calls[] below, so the order must be the same in both places.
    enum class Call { SearchWhole, SearchInside, Match, Search };
    for (const Call call : {Call::SearchWhole, Call::SearchInside, Call::Match, Call::Search}) {
        std::size_t from = 0;
        std::size_t to = size;
        if (call == Call::SearchInside) {
            // The range from 1 to size - 1 needs two bytes: for an empty text size - 1 would wrap
            // round, and for one byte the range would run from 1 to 0. Two bytes give the empty
            // range at 1.
            if (size < 2) {
                continue;
            }
            from = 1;
            to = size - 1;
        }
        ReferenceMatcher::Answer answer;
        switch (call) {
            case Call::SearchWhole:
            case Call::SearchInside:
                answer = reference.search(std::string_view(base, size), from, to, referenceWork);
                break;
            case Call::Match:
                answer = reference.wholeMatch(std::string_view(base, toZero), referenceWork);
                break;
            case Call::Search:
                answer = reference.search(std::string_view(base, size), 0, toZero, referenceWork);
                break;
        }
        if (answer.kind == ReferenceMatcher::Answer::Kind::OutOfWork) {
            result.compared = call != Call::SearchWhole;
            return result;  // the reference cannot tell; the groups the engine keeps would now lag
        }
        Outcome expected;
        expected.found = answer.kind == ReferenceMatcher::Answer::Kind::Match;
        if (expected.found) {
            expected.begin = answer.groups[0].begin;
            expected.end = answer.groups[0].end;
            lastGroups = describeGroups(answer.groups, count);
        }
        expected.groups = lastGroups;

        for (std::size_t n = 0; n < engines.size(); ++n) {
            rx::CompiledRegex& engine = *engines[n];
            Outcome actual;
            const char* b = nullptr;
            const char* e = nullptr;
            rx::Result found;
            switch (call) {
                case Call::SearchWhole:
                case Call::SearchInside:
                    found = rx::searchRange(engine, base + from, base + to, &b, &e);
                    break;
                case Call::Match:
                    found = rx::match(engine, base);
                    break;
                case Call::Search:
                    found = rx::search(engine, base, &b, &e);
                    break;
            }
            if (found.gaveUp()) {
                result.difference = where + "the engine gave up";
                return result;
            }
            actual.found = found.matched();
            if (actual.found) {
                // match reports no positions; when it succeeds it covers the text from its start
                // to the first zero byte.
                if (call == Call::Match) {
                    b = base;
                    e = base + toZero;
                }
                actual.begin = b - base;
                actual.end = e - base;
            }
            actual.groups = groupsOf(engine, count, base);
            if (describe(actual) != describe(expected)) {
                static const char* const calls[] = {"search", "search inside", "match", "search to zero"};
                static const char* const names[] = {" (automatic)", " (remembering)", " (streaming)"};
                result.difference = where + calls[static_cast<int>(call)] + names[n] + ": engine " +
                                    describe(actual) + ", reference " + describe(expected);
                return result;
            }
        }
    }
    return result;
}

}  // namespace kr::test
