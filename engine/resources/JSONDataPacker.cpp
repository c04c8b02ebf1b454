/*
 * Turns a named entry of a JSON object into a pixel corner and a matrix that maps the unit square
 * onto the entry's part of the atlas. A lookup forms the key from the URI path, reads size and
 * origin as whole numbers, flips y for top-left origins and divides by the atlas size. Both the
 * flip and the division use that size, so setAtlasSize has to come before getFrame.
 */
#include "engine/resources/JSONDataPacker.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <json/value.h>

#include "engine/resources/ResourceJson.h"

namespace engine {

namespace {

// One coordinate of an entry: null (absent) reads as 0.
bool readCoordinate(const Json::Value& value, std::int64_t& out) {
    int integer = 0;
    if (detail::jsonInt(value, integer)) {
        out = integer;
        return true;
    }
    switch (value.type()) {
        case Json::nullValue:
            out = 0;
            return true;
        case Json::booleanValue:
            out = value.asBool() ? 1 : 0;
            return true;
        case Json::realValue: {
            const double real = std::trunc(value.asDouble());
            // Written as a negated range test so that NaN, which fails both comparisons, is
            // refused too. It has to precede the cast, which is undefined for values the integer
            // type cannot hold. Truncation comes first, so 2147483647.9 still passes.
            if (!(real >= std::numeric_limits<int>::min() && real <= std::numeric_limits<int>::max())) {
                return false;
            }
            out = static_cast<std::int64_t>(real);
            return true;
        }
        default:
            return false;
    }
}

// "x" and "y" of a member of the entry; an absent member reads as (0, 0).
bool readPair(const Json::Value& entry, const char* key, std::int64_t& x, std::int64_t& y) {
    const Json::Value* pair = entry.find(key, key + std::char_traits<char>::length(key));
    if (pair == nullptr || pair->isNull()) {
        x = 0;
        y = 0;
        return true;
    }
    if (!pair->isObject()) {
        return false;
    }
    // Indexing a const object by a missing name gives a null value, which readCoordinate takes as
    // 0: {"x": 5} reads as (5, 0).
    return readCoordinate((*pair)["x"], x) && readCoordinate((*pair)["y"], y);
}

}  // namespace

JSONDataPacker::JSONDataPacker(std::string prefix, const Json::Value& frames, bool topLeft)
    : m_top_left(topLeft), m_prefix(std::move(prefix)), m_frames(&frames) {}

JSONDataPacker::~JSONDataPacker() = default;

std::optional<TexturePackingStrategy::Frame> JSONDataPacker::getFrame(const URI& uri) const {
    if (!m_frames->isObject()) {
        return std::nullopt;
    }
    const std::string& path = uri.path();
    // The prefix is cut by its length without being compared, so callers should pass only paths
    // that begin with it. A path shorter than the prefix gives the empty key.
    const std::string key = m_prefix.size() <= path.size() ? path.substr(m_prefix.size()) : std::string();
    const Json::Value* entry = m_frames->find(key.data(), key.data() + key.size());
    if (entry == nullptr || !entry->isObject()) {
        return std::nullopt;
    }
    std::int64_t w = 0;
    std::int64_t h = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
    if (!readPair(*entry, "size", w, h) || !readPair(*entry, "origin", x, y)) {
        return std::nullopt;
    }
    // Only a JSON true turns the frame; a number such as 1 counts as false.
    const Json::Value& rotatedValue = (*entry)["rotated"];
    const bool rotated = rotatedValue.isBool() && rotatedValue.asBool();
    if (m_top_left) {
        // Converts a corner counted from the top into one counted from the bottom: height 256, y
        // 10 and h 32 give 214. The 64-bit sum cannot overflow before the range test below.
        y = std::int64_t{m_atlas_size.y} - y - h;
        if (y < std::numeric_limits<int>::min() || y > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
    }

    const auto width = static_cast<float>(m_atlas_size.x);
    const auto height = static_cast<float>(m_atlas_size.y);
    // The right-hand factor acts first, so the unit square is scaled and then moved: x 32 and w 64
    // in an atlas 256 wide map u from 0..1 to 0.125..0.375.
    Matrix4 matrix =
        Matrix4::translation(static_cast<float>(x) / width, static_cast<float>(y) / height, 0.0F) *
        Matrix4::scaling(static_cast<float>(w) / width, static_cast<float>(h) / height, 1.0F);
    if (rotated) {
        // A quarter turn about the square's centre, with the cosine as single precision rounds it,
        // so that (u, v) becomes (v, 1 - u).
        const float c = std::cos(1.57079632679489661923F);
        Matrix4 turn;
        turn(0, 0) = c;
        turn(0, 1) = 1.0F;
        turn(1, 0) = -1.0F;
        turn(1, 1) = c;
        // Multiplied on the right, the turn happens inside the unit square, before scaling and
        // offset; (0, 0) goes to (0, 1).
        matrix =
            matrix * Matrix4::translation(0.5F, 0.5F, 0.0F) * turn * Matrix4::translation(-0.5F, -0.5F, 0.0F);
    }
    return Frame{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), matrix};
}

}  // namespace engine
