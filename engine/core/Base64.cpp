#include "engine/core/Base64.h"

namespace engine::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kGroupsPerLine = 18;  // 72 characters

std::size_t groupCount(std::size_t byteCount) {
    return byteCount / 3 + (byteCount % 3 != 0 ? 1 : 0);
}

}  // namespace

std::int32_t encodedLength(std::size_t byteCount) {
    return static_cast<std::int32_t>(4 * groupCount(byteCount));
}

bool encode(const void* data, std::size_t byteCount, char* out, std::size_t& outSize) {
    return encodeWithMode(data, byteCount, out, outSize, NoLineBreaks);
}

bool encodeWithMode(const void* data, std::size_t byteCount, char* out, std::size_t& outSize, int mode) {
    if (mode != NoLineBreaks && mode != LineBreaks) {
        return false;
    }
    const std::size_t groups = groupCount(byteCount);
    const std::size_t needed = 4 * groups + (mode == LineBreaks ? 2 * (groups / kGroupsPerLine) : 0);
    if (outSize < needed) {
        return false;
    }
    outSize = needed;

    const auto* bytes = static_cast<const unsigned char*>(data);
    char* o = out;
    for (std::size_t group = 0; group < groups; ++group) {
        const unsigned char* in = bytes + 3 * group;
        const std::size_t remaining = byteCount - 3 * group;
        const std::uint32_t b0 = in[0];
        const std::uint32_t b1 = remaining > 1 ? in[1] : 0;
        const std::uint32_t b2 = remaining > 2 ? in[2] : 0;
        const std::uint32_t bits = (b0 << 16) | (b1 << 8) | b2;
        o[0] = kAlphabet[(bits >> 18) & 0x3F];
        o[1] = kAlphabet[(bits >> 12) & 0x3F];
        o[2] = remaining > 1 ? kAlphabet[(bits >> 6) & 0x3F] : '=';
        o[3] = remaining > 2 ? kAlphabet[bits & 0x3F] : '=';
        o += 4;
        if (mode == LineBreaks && (group + 1) % kGroupsPerLine == 0) {
            *o++ = '\r';
            *o++ = '\n';
        }
    }
    return true;
}

}  // namespace engine::base64
