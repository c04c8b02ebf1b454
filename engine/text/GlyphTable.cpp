#include "engine/text/GlyphTable.h"

#include <algorithm>
#include <stdexcept>

namespace engine {
namespace {

bool before(const GlyphTable::value_type& entry, std::uint32_t codePoint) {
    return entry.first < codePoint;
}

}  // namespace

GlyphTable::iterator GlyphTable::lowerBound(std::uint32_t codePoint) {
    if (m_entries.empty() || m_entries.back().first < codePoint) {
        return m_entries.end();
    }
    return std::lower_bound(m_entries.begin(), m_entries.end(), codePoint, before);
}

GlyphTable::const_iterator GlyphTable::find(std::uint32_t codePoint) const {
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), codePoint, before);
    return found != m_entries.end() && found->first == codePoint ? found : m_entries.end();
}

GlyphTable::iterator GlyphTable::find(std::uint32_t codePoint) {
    const auto found = lowerBound(codePoint);
    return found != m_entries.end() && found->first == codePoint ? found : m_entries.end();
}

const GlyphInfo& GlyphTable::at(std::uint32_t codePoint) const {
    const auto found = find(codePoint);
    if (found == end()) {
        throw std::out_of_range("GlyphTable::at - no glyph of that code point");
    }
    return found->second;
}

GlyphInfo& GlyphTable::operator[](std::uint32_t codePoint) {
    auto found = lowerBound(codePoint);
    if (found == m_entries.end() || found->first != codePoint) {
        found = m_entries.insert(found, {codePoint, GlyphInfo{}});
    }
    return found->second;
}

bool GlyphTable::emplace(std::uint32_t codePoint, const GlyphInfo& info) {
    const auto found = lowerBound(codePoint);
    if (found != m_entries.end() && found->first == codePoint) {
        return false;
    }
    m_entries.insert(found, {codePoint, info});
    return true;
}

}  // namespace engine
