/*
 * Exercises the binding that carries one renderable's values for the constants its shader material
 * declares. Each test builds a material from a list of constants, asks it for a binding, sets
 * values by name and reads them back by position. Refusals do not throw: they are printed, so the
 * tests hold a PrintCapture around the calls and check both the message and that the old value
 * survived. The last test passes values from one binding to another whose material declares other
 * constants.
 */
#include <memory>
#include <variant>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/OpenGLShaderMaterial.h"
#include "engine/renderer/OpenGLShaderMaterialBinding.h"

namespace {

using engine::OpenGLShaderMaterial;
using engine::OpenGLShaderMaterialBinding;
using engine::ShaderConstantArray;

// Constants are added in list order, and the tests rely on that: position i here is index i in
// getNamedConstants() and in the binding's getValues().
std::shared_ptr<OpenGLShaderMaterial> materialWith(
    std::vector<OpenGLShaderMaterial::NamedConstant> constants) {
    engine::MaterialProperties properties;
    properties.name = "test/constants";
    auto material = std::make_shared<OpenGLShaderMaterial>(nullptr, properties);
    for (auto& constant : constants) {
        material->addNamedConstant(std::move(constant));
    }
    return material;
}

// The cast is unchecked, so it holds only while createBinding() of this material yields an
// OpenGLShaderMaterialBinding.
std::shared_ptr<OpenGLShaderMaterialBinding> bindingOf(
    const std::shared_ptr<OpenGLShaderMaterial>& material) {
    return std::static_pointer_cast<OpenGLShaderMaterialBinding>(material->createBinding());
}

TEST(OpenGLShaderMaterialBinding, StartsFromTheDefaultsAndRefusesOtherTypesAndNames) {
    auto material = materialWith({OpenGLShaderMaterial::makeNamedConstant("count", std::int32_t{3}),
                                  OpenGLShaderMaterial::makeNamedConstant("tint", Color<float>{1, 0, 0, 1}),
                                  OpenGLShaderMaterial::makeNamedConstant("tint", Color<float>{0, 1, 0, 1})});
    EXPECT_EQ(material->getNamedConstants()[0].value_type, engine::ShaderValueType_I32);
    EXPECT_EQ(material->getNamedConstants()[1].value_type, engine::ShaderValueType_V4F);
    auto binding = bindingOf(material);
    ASSERT_EQ(binding->getValues().size(), 3U);
    EXPECT_EQ(std::get<std::int32_t>(binding->getValues()[0]), 3);

    dbg::PrintCapture capture;
    // A float for an i32 constant is refused, not converted: the value stays 3 instead of turning
    // into 2.
    binding->setNamedConstant("count", 2.5F);
    binding->setNamedConstant("missing", 1);
    EXPECT_EQ(std::get<std::int32_t>(binding->getValues()[0]), 3);
    EXPECT_TRUE(capture.contains(
        "OpenGLShaderMaterialBinding::setNamedConstant - 'count' does not expect an 'f32' value"));
    EXPECT_TRUE(capture.contains(
        "OpenGLShaderMaterialBinding::setNamedConstant - 'missing' not a valid constant for material "
        "'test/constants'"));

    // Of two constants of one name, the first one changes.
    binding->setNamedConstant("tint", Color<float>{0, 0, 1, 1});
    EXPECT_EQ(std::get<Color<float>>(binding->getValues()[1]), (Color<float>{0, 0, 1, 1}));
    EXPECT_EQ(std::get<Color<float>>(binding->getValues()[2]), (Color<float>{0, 1, 0, 1}));
}

TEST(OpenGLShaderMaterialBinding, AMaterialWithoutConstantsReportsEveryName) {
    auto binding = bindingOf(materialWith({}));
    EXPECT_TRUE(binding->getValues().empty());
    dbg::PrintCapture capture;
    binding->setNamedConstant("anything", Vector2<float>{1, 2});
    EXPECT_EQ(capture.messages().size(), 1U);
}

TEST(OpenGLShaderMaterialBinding, ArraysCopyTheirElements) {
    auto binding =
        bindingOf(materialWith({OpenGLShaderMaterial::makeNamedConstant("weights", ShaderConstantArray{})}));
    {
        // Heap storage in an inner scope, so it is freed before the binding is read. Zeroing the
        // first element beforehand exposes a binding that kept the pointer, even if the freed
        // memory still held its old contents.
        auto elements = std::make_unique<Vector4<float>[]>(2);
        elements[0] = {1, 2, 3, 4};
        elements[1] = {5, 6, 7, 8};
        binding->setNamedConstant("weights", elements.get(), 2);
        elements[0] = {0, 0, 0, 0};
    }  // the caller's storage is gone
    const auto& array = std::get<ShaderConstantArray>(binding->getValues()[0]);
    ASSERT_EQ(array.elements.size(), 2U);
    EXPECT_EQ(array.elements[0], (Vector4<float>{1, 2, 3, 4}));
    EXPECT_EQ(array.elements[1], (Vector4<float>{5, 6, 7, 8}));

    // More elements than one command may carry are refused whole.
    std::vector<Vector4<float>> many(ShaderConstantArray::kMaxElements + 1);
    dbg::PrintCapture capture;
    binding->setNamedConstant("weights", many.data(), many.size());
    // The two elements set earlier remain; the oversized array is neither cut to the limit nor
    // stored empty.
    EXPECT_EQ(std::get<ShaderConstantArray>(binding->getValues()[0]).elements.size(), 2U);
    EXPECT_EQ(capture.messages().size(), 1U);
}

TEST(OpenGLShaderMaterialBinding, CopyingSetsTheConstantsByNameAndReportsThoseTheOtherLacks) {
    auto source = materialWith({OpenGLShaderMaterial::makeNamedConstant("scale", 1.0F),
                                OpenGLShaderMaterial::makeNamedConstant("weights", ShaderConstantArray{}),
                                OpenGLShaderMaterial::makeNamedConstant("only_here", std::int32_t{0})});
    // The shared constants stand in the opposite order, so a copy by index instead of by name
    // would meet the wrong types.
    auto target = materialWith({OpenGLShaderMaterial::makeNamedConstant("weights", ShaderConstantArray{}),
                                OpenGLShaderMaterial::makeNamedConstant("scale", 2.0F)});
    auto from = bindingOf(source);
    auto to = bindingOf(target);
    from->setNamedConstant("scale", 4.0F);
    const Vector4<float> element{9, 8, 7, 6};
    from->setNamedConstant("weights", &element, 1);

    dbg::PrintCapture capture;
    // Despite its name this call carries constants too. "only_here" was never set on `from`, yet
    // it is reported, so once a binding has set values it offers its whole list and not just the
    // changed entries.
    from->copyTexturesTo(*to);
    EXPECT_EQ(std::get<float>(to->getValues()[1]), 4.0F);
    EXPECT_EQ(std::get<ShaderConstantArray>(to->getValues()[0]).elements,
              std::vector<Vector4<float>>{element});
    // A constant the other material lacks is reported by the other binding, once, and changes nothing.
    EXPECT_EQ(capture.messages().size(), 1U);
    EXPECT_TRUE(
        capture.contains("OpenGLShaderMaterialBinding::setNamedConstant - 'only_here' not a valid "
                         "constant for material '" +
                         target->properties.name + "'"));

    // A binding that still holds its material's defaults (a renderable given another material before
    // anything set a value) offers nothing: the other keeps its own defaults and nothing is reported.
    auto untouched = bindingOf(source);
    auto fresh = bindingOf(target);
    dbg::PrintCapture quiet;
    untouched->copyTexturesTo(*fresh);
    // The source's default for "scale" is 1 and the target's is 2, so reading 2 shows that nothing
    // was carried over.
    EXPECT_EQ(std::get<float>(fresh->getValues()[1]), 2.0F);
    EXPECT_EQ(quiet.messages(), std::vector<std::string>{});
}

}  // namespace
