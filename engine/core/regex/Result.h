#pragma once
// What a match or a search of a compiled expression answers: a match, no match, or that it gave up at
// one of its bounds (CompiledRegex.h says which), which says nothing about the text. It reads as true
// for a match only; a caller that must not take a search that gave up for one without a match asks
// gaveUp().

#include <cstdint>

namespace engine::regex {

class Result {
public:
    enum class Code : std::uint8_t { NoMatch, Match, GaveUp };

    // Implicit, so that a result reads as the truth value it was before searches could give up.
    constexpr Result(Code code = Code::NoMatch) : m_code(code) {}

    [[nodiscard]] constexpr Code code() const { return m_code; }
    [[nodiscard]] constexpr bool matched() const { return m_code == Code::Match; }
    [[nodiscard]] constexpr bool gaveUp() const { return m_code == Code::GaveUp; }
    constexpr operator bool() const { return matched(); }

    [[nodiscard]] constexpr bool operator==(const Result& other) const = default;

private:
    Code m_code;
};

}  // namespace engine::regex
