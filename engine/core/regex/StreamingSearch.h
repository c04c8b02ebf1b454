#pragma once
// The search that runs the attempts of every start at once, byte after byte, in memory bounded by
// the pattern instead of the text (see StreamingSearch.cpp). Not for other libraries: the compiled
// expression calls it once its direct walk has cost more than a few visits per byte.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/regex/Program.h"

namespace engine::regex::detail {

class StreamingSearch {
public:
    enum class Outcome : std::uint8_t { NoMatch, Match, GaveUp };

    struct Found {
        Outcome outcome = Outcome::NoMatch;
        const char* begin = nullptr;
        const char* end = nullptr;
        // GaveUp: which bound the search would have passed, as words for the warning.
        const char* bound = nullptr;
    };

    explicit StreamingSearch(const Program& program);
    StreamingSearch(const StreamingSearch&) = delete;
    StreamingSearch& operator=(const StreamingSearch&) = delete;
    ~StreamingSearch();

    // The leftmost match of the text [startOfText, endOfText) that starts at firstStart or later (whole:
    // the match that starts at startOfText and ends at endOfText). Groups are not worked out.
    [[nodiscard]] Found run(const char* startOfText, const char* endOfText, const char* firstStart,
                            bool whole);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace engine::regex::detail
