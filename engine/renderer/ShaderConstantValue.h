#pragma once
// The value of one named constant of a shader material: an i32, an f32, a colour, a 2- or 3-vector
// or an array of 4-vectors. Its alternative is its type: the bindings refuse values of another one.
//
// Type names (in messages) and the uniform value type each alternative feeds:
//   0 "i32" -> 5, 1 "f32" -> 0, 2 "colorf" -> 3, 3 "v2f" -> 1, 4 "v3f" -> 2, 5 "v4f[]" -> 4.
//
// An array owns a copy of its elements: the caller's storage may go as soon as the value is set, and
// a recorded frame never reads memory that the setter has since freed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "engine/renderer/ShaderSemantics.h"
#include "engine/resources/MaterialBinding.h"

namespace engine {

struct ShaderConstantArray {
    // 16 bytes of command plus 16 per element stay within one append of the batch.
    static constexpr std::size_t kMaxElements = 1023;

    std::vector<Vector4<float>> elements;

    bool operator==(const ShaderConstantArray&) const = default;
};

using ShaderConstantValue =
    std::variant<std::int32_t, float, Color<float>, Vector2<float>, Vector3<float>, ShaderConstantArray>;

enum ShaderConstantTag : std::size_t {
    ShaderConstantTag_I32 = 0,
    ShaderConstantTag_F32 = 1,
    ShaderConstantTag_Color = 2,
    ShaderConstantTag_V2F = 3,
    ShaderConstantTag_V3F = 4,
    ShaderConstantTag_V4FArray = 5,
};

[[nodiscard]] constexpr const char* shaderConstantTypeName(std::size_t tag) {
    constexpr const char* kNames[] = {"i32", "f32", "colorf", "v2f", "v3f", "v4f[]"};
    return tag < 6 ? kNames[tag] : "(invalid)";
}

[[nodiscard]] constexpr std::int32_t shaderConstantValueType(std::size_t tag) {
    constexpr std::int32_t kTypes[] = {ShaderValueType_I32, ShaderValueType_F32, ShaderValueType_V4F,
                                       ShaderValueType_V2F, ShaderValueType_V3F, ShaderValueType_V4FArray};
    return tag < 6 ? kTypes[tag] : ShaderValueType_Invalid;
}

// Sets `value` on `binding` as the constant `name`, through the overload of its type; the binding
// applies its own rules (names it lacks, types it refuses). What copyTexturesTo hands over.
inline void setNamedConstantOn(MaterialBinding& binding, const std::string& name,
                               const ShaderConstantValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, ShaderConstantArray>) {
                binding.setNamedConstant(name, v.elements.data(), v.elements.size());
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                binding.setNamedConstant(name, static_cast<int>(v));
            } else {
                binding.setNamedConstant(name, v);
            }
        },
        value);
}

}  // namespace engine
