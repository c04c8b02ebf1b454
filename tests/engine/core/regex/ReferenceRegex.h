#pragma once
// The regular-expression matcher as the engine had it before its search became linear, kept as the
// reference that the engine's results are compared with (tests and the differential fuzzer). Its
// results are what scripts have always seen; its cost grows with the square of the text (and worse)
// on some patterns, so callers bound its work.
//
// A pattern compiles into an array of nodes that the matcher walks recursively. Repetitions and
// alternatives are never revisited once they succeed: a repetition stops as soon as the node after it
// fits, an alternation keeps its left branch whenever that branch matches. Scripts hand patterns to
// it (resource groups, unloading by pattern, finding game objects by label), so this syntax and this
// matching order are what scripts see.
//
// Syntax: literals (printable bytes), '.', '[...]' and '[^...]' with ranges, the escapes \a \A \c \C
// \d \D \l \p \P \s \S \u \w \W \x \X (classes), \b \B (boundaries), \f \n \r \t \v, '^' at the start
// of an alternative, '$', groups '(...)' and '(?:...)', '|', and the quantifiers * + ? {n} {n,} {n,m}.

#include <cstdint>
#include <memory>

namespace kr::test::reference {

struct CompiledRegex;

void free(CompiledRegex* expression);

struct CompiledRegexDeleter {
    void operator()(CompiledRegex* expression) const { free(expression); }
};
using CompiledRegexPtr = std::unique_ptr<CompiledRegex, CompiledRegexDeleter>;

// One capturing group of the last successful match or search; begin is null for a group that it did
// not take part in.
struct SubExp {
    const char* begin = nullptr;
    std::int32_t length = 0;
};

// Null when the pattern does not compile; then *error (when given) points at a static message.
[[nodiscard]] CompiledRegexPtr compile(const char* pattern, const char** error = nullptr);

// The whole zero-terminated text, from its first byte to its end.
[[nodiscard]] bool match(CompiledRegex& expression, const char* text);

// The leftmost match inside the zero-terminated text.
[[nodiscard]] bool search(CompiledRegex& expression, const char* text, const char** outBegin = nullptr,
                          const char** outEnd = nullptr);

// The leftmost match starting inside [begin, end). Nothing at or past end is read.
[[nodiscard]] bool searchRange(CompiledRegex& expression, const char* begin, const char* end,
                               const char** outBegin = nullptr, const char** outEnd = nullptr);

// Group n (0 is the whole match) of the last successful match or search; false when there is no
// group n.
[[nodiscard]] bool getSubExp(const CompiledRegex& expression, std::int32_t n, SubExp* out);

// Number of capturing groups, the whole pattern included.
[[nodiscard]] std::int32_t subExpCount(const CompiledRegex& expression);

// Bounds the node visits of each following match or search (0: no bound). A call that runs out
// gives up as no match, and gaveUp() tells so until the next call.
void setWorkLimit(CompiledRegex& expression, std::int64_t limit);
[[nodiscard]] bool gaveUp(const CompiledRegex& expression);

}  // namespace kr::test::reference
