/*
 * Tests the binding that holds per-use values for a fixed-function material: named constants, a
 * bone palette and textures. A binding starts with the constants its material declares; later
 * writes are checked against the declared names and types, and refused ones leave the old value
 * and are logged, except for an array write, which passes silently. The palette is set through the
 * same call under its own name and has a serial that tells users when its rows changed. Copying to
 * another binding goes through the same checks, so the target's material decides which constants
 * arrive.
 */
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/OpenGLFixedFunctionMaterial.h"
#include "engine/renderer/OpenGLFixedFunctionMaterialBinding.h"
#include "tests/support/FixedFunctionFixtures.h"

namespace {

using engine::OpenGLFixedFunctionMaterial;
using engine::OpenGLFixedFunctionMaterialBinding;
using engine::ShaderConstantValue;
using Messages = std::vector<std::string>;

// Fills slots 0, 2 and 4 with three different types and leaves 1 and 3 unnamed, so lookups have to
// pass over gaps. Index 5 is past the last slot and is refused.
std::shared_ptr<OpenGLFixedFunctionMaterial> lineMaterial() {
    engine::MaterialProperties properties;
    properties.name = "lines";
    auto material = std::make_shared<OpenGLFixedFunctionMaterial>(nullptr, properties);
    EXPECT_TRUE(material->setNamedConstant(0, "width", 1.0F));
    EXPECT_TRUE(material->setNamedConstant(2, "tint", Color<float>(1.0F, 0.0F, 0.0F, 1.0F)));
    EXPECT_TRUE(material->setNamedConstant(4, "offset", Vector2<float>(2.0F, 3.0F)));
    EXPECT_FALSE(material->setNamedConstant(5, "past", 1.0F));
    return material;
}

// The cast is unchecked; it holds because this kind of material creates this kind of binding.
std::shared_ptr<OpenGLFixedFunctionMaterialBinding> bindingOf(
    const std::shared_ptr<OpenGLFixedFunctionMaterial>& m) {
    return std::static_pointer_cast<OpenGLFixedFunctionMaterialBinding>(m->createBinding());
}

TEST(OpenGLFixedFunctionMaterialBinding, ConstantsTakeOnlyTheirOwnNameAndType) {
    const auto material = lineMaterial();
    const auto binding = bindingOf(material);
    EXPECT_EQ(binding->value(0), ShaderConstantValue(1.0F));
    EXPECT_EQ(binding->value(4), ShaderConstantValue(Vector2<float>(2.0F, 3.0F)));

    dbg::PrintCapture capture;
    binding->setNamedConstant("width", 2.5F);
    // An integer is not converted to the declared float; it is refused, and 2.5 stays.
    binding->setNamedConstant("width", 3);
    binding->setNamedConstant("tint", Vector3<float>(1.0F, 1.0F, 1.0F));
    binding->setNamedConstant("offset", Vector2<float>(-1.0F, 0.5F));
    binding->setNamedConstant("height", 1.0F);
    binding->setNamedConstant("", 1.0F);  // empty slots have no name to match
    const Vector4<float> values[1] = {{1.0F, 2.0F, 3.0F, 4.0F}};
    // An array aimed at a plain constant changes nothing and logs nothing, which is why the exact
    // list below has four messages.
    binding->setNamedConstant("width", values, 1);
    EXPECT_EQ(binding->value(0), ShaderConstantValue(2.5F));
    EXPECT_EQ(binding->value(2), ShaderConstantValue(Color<float>(1.0F, 0.0F, 0.0F, 1.0F)));
    EXPECT_EQ(binding->value(4), ShaderConstantValue(Vector2<float>(-1.0F, 0.5F)));
    EXPECT_EQ(
        capture.messages(),
        (Messages{
            "OpenGLFixedFunctionMaterialBinding::setNamedConstant - 'width' does not expect an 'i32' value",
            "OpenGLFixedFunctionMaterialBinding::setNamedConstant - 'tint' does not expect an 'v3f' value",
            "OpenGLFixedFunctionMaterialBinding::setNamedConstant - 'height' not a valid constant for "
            "material 'lines'",
            "OpenGLFixedFunctionMaterialBinding::setNamedConstant - '' not a valid constant for "
            "material 'lines'"}));
}

// The palette of a skinned mesh: its serial moves only when the rows do, so a pose that holds still
// is not blended again; an empty or missing array empties it.
TEST(OpenGLFixedFunctionMaterialBinding, TheBonePaletteChangesItsSerialOnlyWithItsRows) {
    const auto binding = bindingOf(lineMaterial());
    EXPECT_TRUE(binding->palette().empty());
    const Vector4<float> bent[3] = {
        {1.0F, 0.0F, 0.0F, 0.5F}, {0.0F, 1.0F, 0.0F, 0.0F}, {0.0F, 0.0F, 1.0F, 0.0F}};
    Vector4<float> moved[3] = {bent[0], bent[1], bent[2]};
    // Changes a single component of the last row, the smallest difference that must still move the
    // serial.
    moved[2].w = -1.0F;

    struct Step {
        const char* what;
        const Vector4<float>* rows;
        std::size_t count;
        std::size_t size;
        bool changes;
    };
    // The steps depend on their order, as each is compared with the palette left by the one
    // before. "Fewer rows" passes two rows equal to those already held, so the count alone must
    // register as a change. A null array counts as empty even with a count of 5, and since the
    // palette is already empty by then, the serial stays.
    const Step steps[] = {
        {"the first palette", bent, 3, 3, true},
        {"the same rows again", bent, 3, 3, false},
        {"one row moved", moved, 3, 3, true},
        {"fewer rows", moved, 2, 2, true},
        {"no rows", moved, 0, 0, true},
        {"no rows again", nullptr, 5, 0, false},
        {"a palette once more", bent, 3, 3, true},
    };
    for (const Step& step : steps) {
        // Only a difference from this value is tested, so the serial may move by any amount.
        const std::uint64_t before = binding->paletteSerial();
        binding->setNamedConstant("bone_matrices", step.rows, step.count);
        EXPECT_EQ(binding->palette().size(), step.size) << step.what;
        EXPECT_EQ(binding->paletteSerial() != before, step.changes) << step.what;
        // An empty palette has no last row, and the rows may be null in that case.
        if (step.size > 0) {
            EXPECT_EQ(binding->palette().back(), step.rows[step.size - 1]) << step.what;
        }
    }
}

TEST(OpenGLFixedFunctionMaterialBinding, CopyGivesTexturesAndTheConstantsTheOtherMaterialHas) {
    const auto material = lineMaterial();
    const auto source = bindingOf(material);
    kr::test::NamedTextures textures;
    const auto texture = textures.make();
    // Slot 1 holds a texture though constant slot 1 is unnamed; the two are numbered apart.
    source->setTexture(1, texture);
    source->setNamedConstant("width", 4.0F);
    source->setNamedConstant("tint", Color<float>(0.0F, 1.0F, 0.0F, 0.5F));

    // The same kind of material: every value arrives.
    const auto same = bindingOf(lineMaterial());
    source->copyTexturesTo(*same);
    EXPECT_EQ(same->value(0), ShaderConstantValue(4.0F));
    EXPECT_EQ(same->value(2), ShaderConstantValue(Color<float>(0.0F, 1.0F, 0.0F, 0.5F)));
    ASSERT_TRUE(same->getTexture(1));
    EXPECT_NE(same->getTexture(1), texture);  // an instance of its own
    // The copy has a separate instance, but both refer to the same GL texture, so no image is
    // duplicated.
    EXPECT_EQ(static_cast<engine::OpenGLTextureInstance&>(*same->getTexture(1)).getGLTexture(),
              texture->getGLTexture());

    // A material without constants: the textures, and one report per named constant.
    engine::MaterialProperties properties;
    properties.name = "bare";
    const auto bare = bindingOf(std::make_shared<OpenGLFixedFunctionMaterial>(nullptr, properties));
    dbg::PrintCapture capture;
    source->copyTexturesTo(*bare);
    EXPECT_TRUE(bare->getTexture(1));
    // Three reports for "width", "tint" and "offset": the last was never set on the source, so
    // values inherited from the material are copied too. The refusals do not stop the texture from
    // arriving.
    EXPECT_EQ(capture.messages().size(), 3U);
    EXPECT_TRUE(capture.contains("'offset' not a valid constant for material 'bare'"));
}

}  // namespace
