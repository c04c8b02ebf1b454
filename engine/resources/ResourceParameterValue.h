#pragma once
// One value of a load option. Code tests the alternative by its index, so the order is fixed:
//   0 int32 (the default, 0)   1 float   2 double   3 bool
//   4 Vector2<int32>            5 Vector2<float>     (kept only for the indices after them)
//   6 Vector3<float>            7 Vector4<float> (effect parameters and colours)
//   8 std::string               9 TextureOptions (a whole texture-option record)
//  10 void*, a caller-owned object handed through to a loader (never owned by the option)

#include <cstdint>
#include <string>
#include <variant>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "engine/resources/TextureOptions.h"

namespace engine {

using ResourceParameterValue =
    std::variant<std::int32_t, float, double, bool, Vector2<std::int32_t>, Vector2<float>, Vector3<float>,
                 Vector4<float>, std::string, TextureOptions, void*>;

// The value-or-default readers loaders use: each reads what makes sense of the alternative held and
// gives the type's zero otherwise.
namespace detail {

// Integers as they are; floats and doubles truncated toward zero (NaN gives 0, values beyond the
// 32-bit range the nearest limit); bools 1 or 0; anything else 0.
[[nodiscard]] std::int32_t variantToInt(const ResourceParameterValue& value);
// Numbers are true when not zero (NaN is true); bools as they are; anything else false.
[[nodiscard]] bool variantToBool(const ResourceParameterValue& value);
[[nodiscard]] Vector3<float> variantToVector3(const ResourceParameterValue& value);
[[nodiscard]] Vector4<float> variantToVector4(const ResourceParameterValue& value);
[[nodiscard]] void* variantToPointer(const ResourceParameterValue& value);

}  // namespace detail
}  // namespace engine
