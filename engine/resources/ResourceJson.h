#pragma once
// The one JSON parse of the resource loaders: JsonCpp's reader without comments kept. Its answer to
// a document nested past the reader's depth limit is a failed parse, like any other bad document.

#include <string>

namespace Json {
class Value;
}

namespace engine::detail {

[[nodiscard]] bool parseResourceJson(const std::string& bytes, Json::Value& root);

// A JSON integer within the range of int (a real such as 512.0 is none).
[[nodiscard]] bool jsonInt(const Json::Value& value, int& out);

}  // namespace engine::detail
