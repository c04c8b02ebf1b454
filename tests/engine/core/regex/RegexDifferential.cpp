#include "tests/engine/core/regex/RegexDifferential.h"

#include <array>
#include <cstddef>
#include <sstream>

#include "engine/core/regex/CompiledRegex.h"
#include "tests/engine/core/regex/ReferenceRegex.h"

namespace kr::test {

namespace {

namespace rx = engine::regex;
namespace ref = kr::test::reference;

struct Outcome {
    bool found = false;
    std::ptrdiff_t begin = -1;
    std::ptrdiff_t end = -1;
    std::string groups;
};

template <typename Expression, typename SubExp, typename GetSubExp>
std::string groupsOf(const Expression& expression, std::int32_t count, const char* base,
                     GetSubExp getSubExp) {
    std::ostringstream out;
    for (std::int32_t g = 0; g < count; ++g) {
        SubExp sub;
        if (!getSubExp(expression, g, &sub)) {
            out << " [" << g << " missing]";
        } else if (sub.begin == nullptr) {
            out << " [" << g << " none " << sub.length << "]";
        } else {
            out << " [" << g << " " << (sub.begin - base) << "+" << sub.length << "]";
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
        const auto u = static_cast<unsigned char>(c);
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

    const char* referenceError = nullptr;
    auto reference = ref::compile(pattern.c_str(), &referenceError);
    std::array<rx::CompiledRegexPtr, 3> engines;
    const std::array<rx::Strategy, 3> strategies = {rx::Strategy::Automatic, rx::Strategy::Remembering,
                                                    rx::Strategy::Streaming};
    for (std::size_t e = 0; e < engines.size(); ++e) {
        const char* error = nullptr;
        engines[e] = rx::compile(pattern.c_str(), &error);
        if ((engines[e] == nullptr) != (reference == nullptr) ||
            (reference == nullptr && std::string(error) != referenceError)) {
            result.compared = true;
            result.difference = where + "compile: engine '" + (error != nullptr ? error : "ok") +
                                "', reference '" + (referenceError != nullptr ? referenceError : "ok") + "'";
            return result;
        }
        if (engines[e]) {
            rx::setStrategy(*engines[e], strategies[e]);
        }
    }
    result.compared = true;
    if (!reference) {
        return result;
    }
    ref::setWorkLimit(*reference, referenceWork);
    const std::int32_t count = ref::subExpCount(*reference);
    for (const auto& engine : engines) {
        if (rx::subExpCount(*engine) != count) {
            result.difference = where + "group counts differ";
            return result;
        }
    }

    const char* base = text.data();
    const std::size_t size = text.size();
    enum class Call { SearchWhole, SearchInside, Match, Search };
    for (const Call call : {Call::SearchWhole, Call::SearchInside, Call::Match, Call::Search}) {
        const char* rangeBegin = base;
        const char* rangeEnd = base + size;
        if (call == Call::SearchInside) {
            if (size < 2) {
                continue;
            }
            ++rangeBegin;
            --rangeEnd;
        }
        Outcome expected;
        const char* b = nullptr;
        const char* e = nullptr;
        switch (call) {
            case Call::SearchWhole:
            case Call::SearchInside:
                expected.found = ref::searchRange(*reference, rangeBegin, rangeEnd, &b, &e);
                break;
            case Call::Match:
                expected.found = ref::match(*reference, base);
                break;
            case Call::Search:
                expected.found = ref::search(*reference, base, &b, &e);
                break;
        }
        if (ref::gaveUp(*reference)) {
            result.compared = call != Call::SearchWhole;
            return result;  // the reference's groups now lag behind
        }
        if (expected.found && b != nullptr) {
            expected.begin = b - base;
            expected.end = e - base;
        }
        expected.groups = groupsOf<ref::CompiledRegex, ref::SubExp>(*reference, count, base, ref::getSubExp);

        for (std::size_t n = 0; n < engines.size(); ++n) {
            rx::CompiledRegex& engine = *engines[n];
            Outcome actual;
            b = nullptr;
            e = nullptr;
            switch (call) {
                case Call::SearchWhole:
                case Call::SearchInside:
                    actual.found = rx::searchRange(engine, rangeBegin, rangeEnd, &b, &e);
                    break;
                case Call::Match:
                    actual.found = rx::match(engine, base);
                    break;
                case Call::Search:
                    actual.found = rx::search(engine, base, &b, &e);
                    break;
            }
            if (actual.found && b != nullptr) {
                actual.begin = b - base;
                actual.end = e - base;
            }
            actual.groups = groupsOf<rx::CompiledRegex, rx::SubExp>(engine, count, base, rx::getSubExp);
            if (describe(actual) != describe(expected)) {
                static const char* const calls[] = {"search", "search inside", "match", "search to zero"};
                result.difference = where + calls[static_cast<int>(call)] +
                                    (n == 0 ? " (automatic)" : n == 1 ? " (remembering)" : " (streaming)") + ": engine " +
                                    describe(actual) + ", reference " + describe(expected);
                return result;
            }
        }
    }
    return result;
}

}  // namespace kr::test
