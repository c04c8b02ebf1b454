/*
 * Reads JSON text and narrows its integers to int, reporting bad input as false so that callers
 * need no exception handling.
 */
#include "engine/resources/ResourceJson.h"

#include <limits>
#include <memory>

#include <json/reader.h>
#include <json/value.h>

namespace engine::detail {

bool parseResourceJson(const std::string& bytes, Json::Value& root) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // JsonCpp throws when nesting passes its limit, while a syntax error makes parse return false;
    // the catch gives both the same answer.
    try {
        return reader->parse(bytes.data(), bytes.data() + bytes.size(), &root, &errors);
    } catch (const Json::Exception&) {
        return false;
    }
}

bool jsonInt(const Json::Value& value, int& out) {
    if (value.type() == Json::intValue) {
        const Json::Int64 v = value.asInt64();
        // Tested before the cast: 3000000000 exceeds 2147483647, so it is refused and out keeps
        // its old value.
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
            return false;
        }
        out = static_cast<int>(v);
        return true;
    }
    if (value.type() == Json::uintValue) {
        const Json::UInt64 v = value.asUInt64();
        if (v > static_cast<Json::UInt64>(std::numeric_limits<int>::max())) {
            return false;
        }
        out = static_cast<int>(v);
        return true;
    }
    return false;
}

}  // namespace engine::detail
