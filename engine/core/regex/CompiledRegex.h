#pragma once
// The engine's own small regular-expression engine over byte strings.
//
// A pattern compiles into an array of nodes that the matcher walks recursively. Repetitions and
// alternatives are never revisited once they succeed: a repetition stops as soon as the node after it
// fits, an alternation keeps its left branch whenever that branch matches. Scripts hand patterns to
// it (resource groups, unloading by pattern, finding game objects by label), so this syntax and this
// matching order are what scripts see.
//
// A search walks the pattern directly while that stays cheap: that walk finds where the match begins
// and ends, keeping the last run of each byte set's bytes that it read, so the attempts from the starts
// inside a run read it once between them and a repetition of a group that only scans counts the run's
// whole scans at once; the groups come from walking the one attempt that matched again. Once the walk
// has cost a few times the text's length times the pattern's size, it runs the attempts of all the
// starts left at once, byte after byte, which costs the text's length times the pattern's size and
// holds memory bounded by the pattern, not the text (StreamingSearch.cpp). Start positions whose byte cannot
// begin a match are skipped. A search that would pass the streaming search's bounds (patterns whose
// look-aheads stay undecided over long stretches of a text past 64 KB, or nest deeper than it keeps apart)
// answers from tables of 16 MB at the most when the text is short enough for them, and otherwise gives up
// with a warning: its result then says so (Result::gaveUp()), and it is never taken for no match.
//
// Syntax: literals (printable bytes), '.', '[...]' and '[^...]' with ranges, the escapes \a \A \c \C
// \d \D \l \p \P \s \S \u \w \W \x \X (classes), \b \B (boundaries), \f \n \r \t \v, '^' at the start
// of an alternative, '$', groups '(...)' and '(?:...)', '|', and the quantifiers * + ? {n} {n,} {n,m}.

#include <cstdint>
#include <memory>

#include "engine/core/regex/Result.h"

namespace engine::regex {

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
[[nodiscard]] Result match(CompiledRegex& expression, const char* text);

// The leftmost match inside the zero-terminated text.
[[nodiscard]] Result search(CompiledRegex& expression, const char* text, const char** outBegin = nullptr,
                            const char** outEnd = nullptr);

// The leftmost match starting inside [begin, end). Nothing at or past end is read.
[[nodiscard]] Result searchRange(CompiledRegex& expression, const char* begin, const char* end,
                                 const char** outBegin = nullptr, const char** outEnd = nullptr);

// Group n (0 is the whole match) of the last successful match or search; false when there is no
// group n.
[[nodiscard]] bool getSubExp(const CompiledRegex& expression, std::int32_t n, SubExp* out);

// Number of capturing groups, the whole pattern included.
[[nodiscard]] std::int32_t subExpCount(const CompiledRegex& expression);

// How matches and searches spend their work; the results are the same either way. Automatic walks
// the pattern directly and changes to the streaming search once that has cost a few times the text's
// length; Remembering answers from tables from the start where the text is short enough for them, and
// Streaming runs the streaming search from the start (tests compare the three).
enum class Strategy : std::uint8_t { Automatic, Remembering, Streaming };
void setStrategy(CompiledRegex& expression, Strategy strategy);

}  // namespace engine::regex
