#pragma once
// Runs the engine's regular expressions and the reference matcher (ReferenceMatcher.h) side by side on
// one pattern and one text and says where they differ (the differential tests and the differential
// fuzzer).

#include <cstdint>
#include <string>

namespace kr::test {

struct RegexComparison {
    // False when the reference ran out of work before the first comparison.
    bool compared = false;
    // Empty when the two agree; otherwise the first difference, in words.
    std::string difference;
};

// Compiles the pattern with the reference and with the engine under each of its strategies, then runs
// the same calls on each: a search over the whole text, one over the text without its first and last
// bytes (anchors and boundaries measure from the range), a whole match and a search of the text up to
// its first zero byte. After every call the result, the positions and every group must agree (a call
// that finds nothing leaves the groups of the last match), and the engine must not give up. The
// reference gives up after referenceWork node visits per call (0: never); the comparison stops there.
[[nodiscard]] RegexComparison compareWithReference(const std::string& pattern, const std::string& text,
                                                   std::int64_t referenceWork = 0);

}  // namespace kr::test
