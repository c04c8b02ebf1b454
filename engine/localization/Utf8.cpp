#include "engine/localization/Utf8.h"

namespace engine::localization {

namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

}  // namespace

bool decodeUtf8(std::string_view text, std::vector<std::uint32_t>& out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80U) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // The second byte's range depends on the lead byte: these bounds exclude overlong forms
        // (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
        std::size_t count = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        std::uint32_t value = 0;
        if (lead >= 0xC2U && lead <= 0xDFU) {
            count = 2;
            value = lead & 0x1FU;
        } else if (lead >= 0xE0U && lead <= 0xEFU) {
            count = 3;
            value = lead & 0x0FU;
            if (lead == 0xE0U) {
                low = 0xA0;
            } else if (lead == 0xEDU) {
                high = 0x9F;
            }
        } else if (lead >= 0xF0U && lead <= 0xF4U) {
            count = 4;
            value = lead & 0x07U;
            if (lead == 0xF0U) {
                low = 0x90;
            } else if (lead == 0xF4U) {
                high = 0x8F;
            }
        } else {
            return false;
        }
        if (size - i < count) {
            return false;
        }
        const unsigned char second = bytes[i + 1];
        if (second < low || second > high) {
            return false;
        }
        value = (value << 6U) | (second & 0x3FU);
        for (std::size_t k = 2; k < count; ++k) {
            const unsigned char next = bytes[i + k];
            if (!isContinuation(next)) {
                return false;
            }
            value = (value << 6U) | (next & 0x3FU);
        }
        out.push_back(value);
        i += count;
    }
    return true;
}

}  // namespace engine::localization
