#include "engine/localization/NumberFormat.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

namespace engine::localization {

namespace {

template <class Integer>
std::string formatInteger(Integer value, bool plusSign) {
    if (value == 0) {
        return plusSign ? "+0" : "0";
    }
    std::string text = std::to_string(value);
    if constexpr (std::is_signed_v<Integer>) {
        if (plusSign && value > 0) {
            text.insert(text.begin(), '+');
        }
    }
    return text;
}

// printf's conversions are what a C++ stream with default settings writes for fixed and scientific
// notation and the show-positive-sign flag, in the "C" locale that number text needs whatever the
// process's locale is: formatting here keeps the locale out and the text's size bounded.
std::string formatFloating(double value, const FormatOptions& options) {
    const int precision = options.precision < 0 ? 6 : std::min(options.precision, kMaxPrecision);
    char format[8] = {'%', 0};
    std::size_t at = 1;
    if (options.plus_sign) {
        format[at++] = '+';
    }
    format[at++] = '.';
    format[at++] = '*';
    format[at++] = options.scientific ? 'e' : 'f';
    format[at] = 0;
    const int length = std::snprintf(nullptr, 0, format, precision, value);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, precision, value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

bool writesDecimalComma(Archon::Region region) {
    return region == Archon::Region::DE || region == Archon::Region::ES || region == Archon::Region::FR;
}

}  // namespace

std::string formatNumber(const ArgumentValue& value, const FormatOptions& options, Archon::Region region) {
    std::string text = std::visit(
        [&options](auto number) -> std::string {
            using Number = decltype(number);
            if constexpr (std::is_floating_point_v<Number>) {
                return formatFloating(static_cast<double>(number), options);
            } else {
                return formatInteger(number, options.plus_sign);
            }
        },
        value);
    if (!options.scientific && writesDecimalComma(region)) {
        const std::size_t point = text.rfind('.');
        if (point != std::string::npos) {
            text[point] = ',';
        }
    }
    return text;
}

std::string formatNumber(const ArgumentValue& value, const FormatOptions& options) {
    return formatNumber(value, options, Archon::instance().getRegion());
}

ArgumentValue fromScriptNumber(float number) {
    // Outside these bounds (and for NaN) the conversion to 32 bits is undefined; such numbers are not
    // integers of that range anyway.
    if (number >= -2147483648.0F && number < 2147483648.0F) {
        const auto integer = static_cast<std::int32_t>(number);
        if (static_cast<float>(integer) == number) {
            return integer;
        }
    }
    return number;
}

}  // namespace engine::localization
