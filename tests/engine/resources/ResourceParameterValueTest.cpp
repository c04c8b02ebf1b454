/*
 * Checks the variant that carries load options: which alternative each kind of value lands in, and
 * what the reader functions make of each alternative. The readers do not throw on a kind they
 * cannot use but give zero, false or null. The last test wraps one value in an option list and
 * hands the list back to be destroyed.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/resources/ResourceParameterValue.h"
#include "engine/resources/Resources.h"

namespace {

using engine::ResourceParameterValue;
using engine::detail::variantToBool;
using engine::detail::variantToInt;
using engine::detail::variantToPointer;
using engine::detail::variantToVector3;
using engine::detail::variantToVector4;

// The indices are fixed here, so a reordered or inserted alternative shows up as a failure. The
// bare "text" literal must land in the string alternative, although a pointer would also convert
// to bool.
TEST(ResourceParameterValue, AlternativesKeepTheirIndices) {
    int object = 0;
    const std::vector<std::pair<ResourceParameterValue, std::size_t>> cases = {
        {ResourceParameterValue(), 0},
        {std::int32_t{3}, 0},
        {1.5F, 1},
        {1.5, 2},
        {true, 3},
        {Vector2<std::int32_t>(1, 2), 4},
        {Vector2<float>(1, 2), 5},
        {Vector3<float>(1, 2, 3), 6},
        {Vector4<float>(1, 2, 3, 4), 7},
        {std::string("text"), 8},
        {"text", 8},
        {engine::TextureOptions{5, true, false}, 9},
        {static_cast<void*>(&object), 10},
    };
    for (const auto& [value, index] : cases) {
        EXPECT_EQ(value.index(), index);
    }
    EXPECT_EQ(std::get<0>(ResourceParameterValue()), 0);
}

TEST(ResourceParameterValue, ReadersTakeWhatFitsAndZeroOtherwise) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        ResourceParameterValue value;
        std::int32_t asInt;
        bool asBool;
    };
    // Reading as an int cuts toward zero, so -3.99 gives -3, clamps what is out of range and turns
    // NaN into 0. Reading as a bool tests the number itself and not its int form: 0.5 is 0 as an
    // int yet true, and NaN is true because it differs from zero. Strings, vectors and texture
    // options give 0 and false.
    const std::vector<Case> cases = {
        {std::int32_t{0}, 0, false},
        {std::int32_t{-7}, -7, true},
        {2.9F, 2, true},
        {-2.9F, -2, true},
        {0.5F, 0, true},
        {0.0F, 0, false},
        {-0.0F, 0, false},
        {nan, 0, true},
        {1e20F, std::numeric_limits<std::int32_t>::max(), true},
        {-1e20F, std::numeric_limits<std::int32_t>::min(), true},
        {-2147483648.0, std::numeric_limits<std::int32_t>::min(), true},
        {2147483647.9, std::numeric_limits<std::int32_t>::max(), true},
        {-3.99, -3, true},
        {0.0, 0, false},
        {std::numeric_limits<double>::quiet_NaN(), 0, true},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int32_t>::max(), true},
        {true, 1, true},
        {false, 0, false},
        {std::string("1"), 0, false},
        {Vector3<float>(1, 1, 1), 0, false},
        {engine::TextureOptions{5, true, true}, 0, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(variantToInt(cases[i].value), cases[i].asInt);
        EXPECT_EQ(variantToBool(cases[i].value), cases[i].asBool);
    }

    int object = 0;
    EXPECT_EQ(variantToVector3(Vector3<float>(1, 2, 3)), Vector3<float>(1, 2, 3));
    // Vector readers do not convert between sizes: a four-part vector read as three parts gives
    // zeros, not its first three.
    EXPECT_EQ(variantToVector3(Vector4<float>(1, 2, 3, 4)), Vector3<float>());
    EXPECT_EQ(variantToVector4(Vector4<float>(1, 2, 3, 4)), Vector4<float>(1, 2, 3, 4));
    EXPECT_EQ(variantToVector4(Vector3<float>(1, 2, 3)), Vector4<float>());
    EXPECT_EQ(variantToPointer(static_cast<void*>(&object)), &object);
    // An integer is not reinterpreted as an address; a pointer comes only from the pointer
    // alternative.
    EXPECT_EQ(variantToPointer(std::int32_t{5}), nullptr);
}

TEST(ResourceParameterValue, ALoadOptionListOfOneUnnamedValue) {
    auto options = engine::Resources::createLoadOptions(2.5F);
    ASSERT_EQ(options->size(), 1U);
    EXPECT_EQ((*options)[0].first, "");
    EXPECT_EQ((*options)[0].second, ResourceParameterValue(2.5F));
    // The list is moved in, so options must not be used after this call.
    engine::Resources::destroyLoadOptions(std::move(options));
}

}  // namespace
