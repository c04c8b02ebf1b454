// Regular expressions from scripts: a pattern and a text chosen by the fuzzer, compiled and searched
// by the engine under each strategy and by the reference matcher, which must agree on every result,
// position and group. The input is the pattern, a zero byte, then the text (its first 96 bytes).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/engine/core/regex/RegexDifferential.h"

namespace {

// The reference's walk can cost the cube of the text or more; inputs that cost it more are skipped.
constexpr std::int64_t kReferenceWork = 200000;
constexpr std::size_t kMaxText = 96;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(bytes, 0, size);
    const std::size_t patternSize =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : size;
    const std::string pattern(bytes, patternSize);
    std::string text;
    if (patternSize < size) {
        text.assign(bytes + patternSize + 1, std::min(size - patternSize - 1, kMaxText));
    }
    const kr::test::RegexComparison comparison =
        kr::test::compareWithReference(pattern, text, kReferenceWork);
    if (!comparison.difference.empty()) {
        std::fprintf(stderr, "regex_fuzzer: %s\n", comparison.difference.c_str());
        std::abort();
    }
    return 0;
}
