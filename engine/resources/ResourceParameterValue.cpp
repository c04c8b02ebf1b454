/*
 * Turns the alternative held by a load option into the type a loader asks for. The two scalar
 * readers switch on the index, so their case numbers must follow the order of the variant; the
 * vector and pointer readers accept exactly one alternative and convert nothing.
 */
#include "engine/resources/ResourceParameterValue.h"

#include <cmath>
#include <limits>

namespace engine::detail {

namespace {

// A float cast to int is undefined outside the int's range; script numbers can be anything.
template <class Real>
std::int32_t truncate(Real value) {
    // NaN compares false with both limits below and would otherwise reach the cast.
    if (std::isnan(value)) {
        return 0;
    }
    constexpr auto kLowest = static_cast<Real>(std::numeric_limits<std::int32_t>::min());
    // The bound is 2 to the power 31 because a float holds it exactly; 2147483647 has no float of
    // its own and would round up to it.
    constexpr auto kBeyond = static_cast<Real>(2147483648.0);
    if (value <= kLowest) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (value >= kBeyond) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::int32_t variantToInt(const ResourceParameterValue& value) {
    switch (value.index()) {
        case 0:
            return std::get<0>(value);
        case 1:
            return truncate(std::get<1>(value));
        case 2:
            return truncate(std::get<2>(value));
        case 3:
            return std::get<3>(value) ? 1 : 0;
        // Vectors, strings, option records and pointers end here, as does a variant left without a
        // value.
        default:
            return 0;
    }
}

bool variantToBool(const ResourceParameterValue& value) {
    switch (value.index()) {
        case 0:
            return std::get<0>(value) != 0;
        case 1:
            return std::get<1>(value) != 0.0F;
        case 2:
            return std::get<2>(value) != 0.0;
        case 3:
            return std::get<3>(value);
        default:
            return false;
    }
}

Vector3<float> variantToVector3(const ResourceParameterValue& value) {
    const auto* vector = std::get_if<6>(&value);
    return vector != nullptr ? *vector : Vector3<float>();
}

Vector4<float> variantToVector4(const ResourceParameterValue& value) {
    const auto* vector = std::get_if<7>(&value);
    return vector != nullptr ? *vector : Vector4<float>();
}

void* variantToPointer(const ResourceParameterValue& value) {
    const auto* pointer = std::get_if<10>(&value);
    return pointer != nullptr ? *pointer : nullptr;
}

}  // namespace engine::detail
