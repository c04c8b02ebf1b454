#pragma once
// Glyph records by code point, in ascending order: a sorted vector with the map operations the
// layout uses. Clearing keeps its storage, so that a text measured again allocates nothing once its
// table has grown. Insertions keep the order (at the end for code points that come in order, as a
// style's characters do).

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/text/GlyphInfo.h"

namespace engine {

class GlyphTable {
public:
    using value_type = std::pair<std::uint32_t, GlyphInfo>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    [[nodiscard]] const_iterator begin() const { return m_entries.begin(); }
    [[nodiscard]] const_iterator end() const { return m_entries.end(); }
    [[nodiscard]] iterator begin() { return m_entries.begin(); }
    [[nodiscard]] iterator end() { return m_entries.end(); }
    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    [[nodiscard]] bool empty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }

    // end() when the table has no record of the code point.
    [[nodiscard]] const_iterator find(std::uint32_t codePoint) const;
    [[nodiscard]] iterator find(std::uint32_t codePoint);
    [[nodiscard]] bool contains(std::uint32_t codePoint) const { return find(codePoint) != end(); }
    // The record of a code point the table holds; std::out_of_range otherwise.
    [[nodiscard]] const GlyphInfo& at(std::uint32_t codePoint) const;
    // The record of the code point, made empty when missing.
    GlyphInfo& operator[](std::uint32_t codePoint);
    // Adds the record unless the code point has one; true when it was added.
    bool emplace(std::uint32_t codePoint, const GlyphInfo& info);

private:
    [[nodiscard]] iterator lowerBound(std::uint32_t codePoint);

    std::vector<value_type> m_entries;
};

}  // namespace engine
