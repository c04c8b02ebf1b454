#include "engine/lua/bindings/LStringBindings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/localization/FormatOptions.h"
#include "engine/localization/NumberFormat.h"
#include "engine/localization/lstring.h"
#include "engine/lua/bindings/TableReader.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

using localization::FormatOptions;
using localization::lstring;

lstring fromKey(const std::string& key) {
    return lstring(key);
}
lstring copyOf(const lstring& other) {
    return lstring(other);
}
lstring formatted(const std::string& bytes) {
    return lstring::fromBytes(bytes);
}

// Keys of another type keep their defaults; a precision truncates toward zero and saturates.
FormatOptions readFormatOptions(lua_State* L, int index) {
    const TableReader table(L, index);
    FormatOptions options;
    options.plus_sign = table.boolean("plus_sign", options.plus_sign).value_or(options.plus_sign);
    options.scientific = table.boolean("scientific", options.scientific).value_or(options.scientific);
    const double precision = table.number("precision", options.precision).value_or(options.precision);
    if (!std::isnan(precision)) {
        constexpr double low = std::numeric_limits<std::int32_t>::min();
        constexpr double high = std::numeric_limits<std::int32_t>::max();
        options.precision = static_cast<std::int32_t>(std::clamp(std::trunc(precision), low, high));
    }
    return options;
}

lstring& argText(lstring& s, int index, const std::string& utf8) {
    s.setArgument(index, utf8);
    return s;
}
lstring& argNumberWithOptions(lua_State* L, lstring& s, int index, float value,
                              const krlb::Table& /*options*/) {
    s.setArgument(index, localization::fromScriptNumber(value), readFormatOptions(L, 4));
    return s;
}
lstring& argNumber(lstring& s, int index, float value) {
    s.setArgument(index, localization::fromScriptNumber(value));
    return s;
}
lstring& argString(lstring& s, int index, const lstring& other) {
    s.setArgument(index, other);
    return s;
}

// A negative count is compared as unsigned, so it keeps the whole text; a missing or non-numeric one
// reads as 0 and empties it.
void resize(lstring& s, std::int32_t count) {
    s.resize(static_cast<std::size_t>(static_cast<std::uint32_t>(count)));
}

}  // namespace

void registerLStringBindings(lua_State* L) {
    using krlb::Exactly;
    using krlb::Factory;
    using krlb::Fn;
    using krlb::Params;
    krlb::ClassBinder<lstring>(L, "lstring")
        .constructor(
            krlb::overloads<krlb::Ctor<lstring>, Factory<&copyOf>, Factory<&fromKey, Exactly<std::string>>>)
        .method("arg", krlb::overloads<Fn<&argText, Params<lstring&, int, Exactly<std::string>>>,
                                       Fn<&argNumberWithOptions>, Fn<&argNumber>, Fn<&argString>>)
        .defStatic<&formatted>("format")
        .readOnly<&lstring::isInvalid>("is_invalid")
        .method<&resize>("resize");
}

}  // namespace engine::lua
