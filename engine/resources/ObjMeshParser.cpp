/*
 * Turns Wavefront OBJ text into static mesh data in two passes. The first collects positions,
 * texture coordinates, normals and faces line by line; the second looks up the face corners in the
 * finished lists, merges equal vertices and numbers them with 16-bit indices. A face may therefore
 * name entries that come later in the text. Lines with other keywords are skipped. A failure
 * returns false with an error that starts with the line number, and leaves the output without
 * vertices or indices.
 */
#include "engine/resources/ObjMeshParser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/core/MurmurHash3.h"

namespace engine {

namespace {

// Three position, three normal and two texture floats. The key doubles as the vertex that is
// written out, so this count, the key's order and the string in layout() must change together.
constexpr std::size_t kVertexFloats = 8;
using VertexKey = std::array<float, kVertexFloats>;

// One face corner: numbers into the position, texture-coordinate and normal lists, 0 when not given.
struct Corner {
    // Signed, so a negative number still reads and is then refused by the range check. A written 0
    // is the same as not given, which is an error for the position alone.
    std::int64_t position = 0;
    std::int64_t tex_coord = 0;
    std::int64_t normal = 0;
};

struct Triangle {
    Corner corners[3];
    // Range errors show up only in the second pass, when the text line is no longer at hand.
    std::size_t line = 0;
};

bool isBlank(char c) {
    // isspace is undefined for negative values, which a plain char above 127 may have. A carriage
    // return counts as blank, so lines ending in CR LF read the same.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The words of a line, up to the first "#".
std::vector<std::string_view> wordsOf(std::string_view line) {
    if (const std::size_t comment = line.find('#'); comment != std::string_view::npos) {
        line = line.substr(0, comment);
    }
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && !isBlank(line[at])) {
            ++at;
        }
        if (at > start) {
            words.push_back(line.substr(start, at - start));
        }
    }
    return words;
}

// A whole word as a decimal float, in any locale.
std::optional<float> floatOf(std::string_view word) {
    // from_chars takes a leading minus but no plus.
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
    }
    float value = 0.0F;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The end must be reached too, or "1.5x" would read as 1.5.
    if (error != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

// The first `count` words after the keyword as floats; none when fewer are there or one does not read.
template <std::size_t N>
std::optional<std::array<float, N>> floatsOf(const std::vector<std::string_view>& words, std::size_t count) {
    // Extra words are ignored: "v 1 2 3 1" with a count of 3 gives 1, 2, 3.
    if (words.size() < 1 + count) {
        return std::nullopt;
    }
    // Zeroed, so entries past the count stay 0: "vt 0.5" gives 0.5 and 0.
    std::array<float, N> values{};
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<float> value = floatOf(words[1 + i]);
        if (!value) {
            return std::nullopt;
        }
        values[i] = *value;
    }
    return values;
}

// A decimal number of a face corner; anything else, and a number too long to matter, is none.
std::optional<std::int64_t> numberOf(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// "v", "v/vt", "v//vn" or "v/vt/vn".
std::optional<Corner> cornerOf(std::string_view word) {
    std::string_view parts[3];
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = word.find('/', start);
        // Tested before the write, which keeps a fourth part as in "1/2/3/4" out of the
        // three-entry array.
        if (count == 3) {
            return std::nullopt;
        }
        parts[count++] =
            word.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    Corner corner;
    const std::optional<std::int64_t> position = numberOf(parts[0]);
    if (!position) {
        return std::nullopt;
    }
    corner.position = *position;
    // Only the middle part may be empty, and only with a third part after it: "7//3" gives
    // position 7, texture coordinate 0 and normal 3, while "7/" and "7/2/" fail.
    if (count >= 2 && !(count == 3 && parts[1].empty())) {
        const std::optional<std::int64_t> texCoord = numberOf(parts[1]);
        if (!texCoord) {
            return std::nullopt;
        }
        corner.tex_coord = *texCoord;
    }
    if (count == 3) {
        const std::optional<std::int64_t> normal = numberOf(parts[2]);
        if (!normal) {
            return std::nullopt;
        }
        corner.normal = *normal;
    }
    return corner;
}

// Float equality as the comparison of vertices has it: -0 equals 0, and a NaN equals nothing.
struct KeyHash {
    std::size_t operator()(const VertexKey& key) const {
        std::uint32_t words[kVertexFloats];
        for (std::size_t i = 0; i < kVertexFloats; ++i) {
            // -0 and 0 compare equal but differ in their bits. Keys that are equal must hash alike
            // for the map to find them, so both are hashed as 0.
            words[i] = std::bit_cast<std::uint32_t>(key[i] == 0.0F ? 0.0F : key[i]);
        }
        std::uint32_t h = 0;
        MurmurHash3_x86_32(words, sizeof words, 0, &h);
        return h;
    }
};

// A key with a NaN does not even equal itself, so a lookup could never find it; the parser keeps
// such keys out of the map.
bool hasNaN(const VertexKey& key) {
    return std::any_of(key.begin(), key.end(), [](float f) { return std::isnan(f); });
}

std::string describeLine(std::size_t line) {
    return "line " + std::to_string(line) + ": ";
}

template <class T>
void appendBytes(std::vector<std::uint8_t>& out, const T* values, std::size_t count) {
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(values);
    out.insert(out.end(), bytes, bytes + count * sizeof(T));
}

// A number into a list of `size` entries, 1-based; none for 0 (not given).
bool inRange(std::int64_t number, std::size_t size) {
    // The lower bound is tested first, because a negative number cast to unsigned would become
    // huge. With 4 entries, 1 to 4 pass.
    return number >= 1 && static_cast<std::uint64_t>(number) <= size;
}

}  // namespace

const VertexDescription& ObjMeshParser::layout() {
    static const VertexDescription description =
        VertexDescription::fromString("vertex<f32,3>|normal<f32,3>|tex_coord<f32,2>");
    return description;
}

bool ObjMeshParser::parse(std::string_view text, StaticMeshResource::Data& out, std::string& error) {
    out = StaticMeshResource::Data{};
    out.description = layout();
    out.index_type = 2;

    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 2>> texCoords;
    std::vector<std::array<float, 3>> normals;
    std::vector<Triangle> triangles;

    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::vector<std::string_view> words = wordsOf(text.substr(start, end - start));
        // For a last line without a newline this lands past the end of the text, which ends the
        // loop.
        start = end + 1;
        // Counted before empty lines are skipped, so error messages give the line's place in the
        // text.
        ++lineNumber;
        if (words.empty()) {
            continue;
        }
        const std::string_view keyword = words[0];
        if (keyword == "v") {
            // A line whose numbers do not read is passed over without an error and takes no number
            // in the list.
            if (const auto values = floatsOf<3>(words, 3)) {
                positions.push_back(*values);
            }
        } else if (keyword == "vt") {
            // One or two coordinates are read; a third is ignored.
            const std::size_t given = std::min<std::size_t>(words.size() - 1, 2);
            if (given >= 1) {
                if (const auto values = floatsOf<2>(words, given)) {
                    texCoords.push_back(*values);
                }
            }
        } else if (keyword == "vn") {
            if (const auto values = floatsOf<3>(words, 3)) {
                normals.push_back(*values);
            }
        } else if (keyword == "f") {
            std::vector<Corner> corners;
            corners.reserve(words.size() - 1);
            for (std::size_t i = 1; i < words.size(); ++i) {
                const std::optional<Corner> corner = cornerOf(words[i]);
                if (!corner) {
                    error = describeLine(lineNumber) + "the face corner '" + std::string(words[i]) +
                            "' is not v, v/vt, v//vn or v/vt/vn";
                    return false;
                }
                corners.push_back(*corner);
            }
            // Splits a polygon into a fan around its first corner: a, b, c, d becomes a b c and a
            // c d. Fewer than three corners give no triangle. Writing i + 1 on the left avoids
            // subtracting from an unsigned size that may be 0.
            for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
                triangles.push_back({{corners[0], corners[i], corners[i + 1]}, lineNumber});
            }
        }
    }

    std::vector<float> vertices;
    std::vector<std::uint16_t> indices;
    indices.reserve(triangles.size() * 3);
    // Maps each distinct vertex to its index. Two triangles a b c and a c d with matching corners
    // store four vertices and the indices 0 1 2 0 2 3.
    std::unordered_map<VertexKey, std::uint16_t, KeyHash> known;
    std::size_t vertexCount = 0;
    for (const Triangle& triangle : triangles) {
        for (const Corner& corner : triangle.corners) {
            // The position is required, while 0 passes for the other two. This check has to come
            // before the lookups below, which subtract 1 and index directly.
            if (!inRange(corner.position, positions.size()) ||
                (corner.tex_coord != 0 && !inRange(corner.tex_coord, texCoords.size())) ||
                (corner.normal != 0 && !inRange(corner.normal, normals.size()))) {
                error = describeLine(triangle.line) + "a face refers to position " +
                        std::to_string(corner.position) + ", texture coordinate " +
                        std::to_string(corner.tex_coord) + " and normal " + std::to_string(corner.normal) +
                        " of " + std::to_string(positions.size()) + ", " + std::to_string(texCoords.size()) +
                        " and " + std::to_string(normals.size());
                return false;
            }
            const auto& p = positions[static_cast<std::size_t>(corner.position - 1)];
            // A missing normal or texture coordinate becomes zeros, so such a corner merges with
            // one that gives zeros explicitly.
            const std::array<float, 3> n = corner.normal != 0
                                               ? normals[static_cast<std::size_t>(corner.normal - 1)]
                                               : std::array<float, 3>{};
            const std::array<float, 2> t = corner.tex_coord != 0
                                               ? texCoords[static_cast<std::size_t>(corner.tex_coord - 1)]
                                               : std::array<float, 2>{};
            const VertexKey key = {p[0], p[1], p[2], n[0], n[1], n[2], t[0], t[1]};
            const bool comparable = !hasNaN(key);
            if (comparable) {
                if (const auto found = known.find(key); found != known.end()) {
                    indices.push_back(found->second);
                    continue;
                }
            }
            // Reached only when a new vertex is needed, so a mesh with exactly the maximum passes,
            // and its later corners may still reuse known vertices.
            if (vertexCount == kMaxVertices) {
                error = describeLine(triangle.line) + "the mesh has more than " +
                        std::to_string(kMaxVertices) +
                        " distinct vertices, more than 16-bit indices can number";
                return false;
            }
            const auto index = static_cast<std::uint16_t>(vertexCount++);
            // A vertex with a NaN is stored afresh for each corner that uses it.
            if (comparable) {
                known.emplace(key, index);
            }
            vertices.insert(vertices.end(), key.begin(), key.end());
            indices.push_back(index);
        }
    }

    // Text without faces still succeeds, with zero counts and no bounds set; reading the first
    // vertex would then be out of range.
    if (vertexCount != 0) {
        // Starts from the first vertex and not from zero, so the origin is not drawn into the box:
        // x values of 5 and 7 give 5 to 7, not 0 to 7.
        BoundingBox bounds({vertices[0], vertices[1], vertices[2]}, {vertices[0], vertices[1], vertices[2]});
        for (std::size_t v = 0; v < vertexCount; ++v) {
            const float* const p = &vertices[v * kVertexFloats];
            bounds.min = {std::min(bounds.min.x, p[0]), std::min(bounds.min.y, p[1]),
                          std::min(bounds.min.z, p[2])};
            bounds.max = {std::max(bounds.max.x, p[0]), std::max(bounds.max.y, p[1]),
                          std::max(bounds.max.z, p[2])};
        }
        out.bounds = bounds;
        appendBytes(out.vertices, vertices.data(), vertices.size());
        appendBytes(out.indices, indices.data(), indices.size());
    }
    out.triangle_count = static_cast<std::uint32_t>(triangles.size());
    // Three times the triangle count, since each corner adds exactly one index, whether new or
    // reused.
    out.index_count = static_cast<std::uint32_t>(indices.size());
    return true;
}

}  // namespace engine
