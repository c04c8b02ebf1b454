#pragma once
// An independent reading of the engine's regular expressions, for the tests to compare the engine
// with: the pattern is parsed into a tree (sequences of nodes that hold their children), and a match
// is the plainest walk of that tree, following the syntax and the matching order as they are
// specified, with nothing remembered and nothing skipped. It shares no code with the engine, so a
// fault in the engine's parser or in any of its matchers shows as a difference. Its walk can cost the
// cube of the text or more, so every call takes a bound on its work.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kr::test {

class ReferenceMatcher {
public:
    // Positions in the text; a group that took no part in the match has begin -1.
    struct Span {
        std::ptrdiff_t begin = -1;
        std::ptrdiff_t end = -1;
    };

    struct Answer {
        enum class Kind : std::uint8_t { NoMatch, Match, OutOfWork };
        Kind kind = Kind::NoMatch;
        // Match: group 0 is the match itself.
        std::vector<Span> groups;
    };

    // The compiled pattern, or the compile error's message.
    [[nodiscard]] static std::variant<ReferenceMatcher, std::string> parse(std::string_view pattern);

    ReferenceMatcher(ReferenceMatcher&&) noexcept;
    ReferenceMatcher& operator=(ReferenceMatcher&&) noexcept;
    ~ReferenceMatcher();

    // Capturing groups, the whole pattern included.
    [[nodiscard]] int groupCount() const;

    // The leftmost match starting inside [from, to) of the text, which is all the walk sees: '^', '$'
    // and the boundaries measure from the range. At most `work` node visits (0: any number).
    [[nodiscard]] Answer search(std::string_view text, std::size_t from, std::size_t to,
                                std::int64_t work) const;

    // A match of the whole text.
    [[nodiscard]] Answer wholeMatch(std::string_view text, std::int64_t work) const;

    struct Tree;

private:
    explicit ReferenceMatcher(std::unique_ptr<Tree> tree);

    std::unique_ptr<Tree> m_tree;
};

}  // namespace kr::test
