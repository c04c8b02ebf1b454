/*
 * Fixes the integer types of the MaterialProperties fields at compile time, and at run time checks
 * the constructor that copies a set of properties under another name. The types are part of what
 * scripts see, so a changed one stops the build before any test runs. The copy is compared with
 * its source as a whole, after the name is set back.
 */
#include <cstdint>
#include <type_traits>

#include <gtest/gtest.h>

#include "engine/resources/MaterialProperties.h"

namespace {

using engine::MaterialProperties;

// Scripts read back what they wrote: every number is signed except the two bit masks.
template <class Field>
constexpr bool kSigned = std::is_same_v<Field, std::int32_t>;
// decltype gives the declared type of a member without an object. The test is for exactly
// std::int32_t, so even an enum stored in 32 bits would fail it.
static_assert(kSigned<decltype(MaterialProperties::cull_faces)> &&
              kSigned<decltype(MaterialProperties::z_test)> &&
              kSigned<decltype(MaterialProperties::blend_mode)> &&
              kSigned<decltype(MaterialProperties::blend_mode_operand_source)> &&
              kSigned<decltype(MaterialProperties::blend_mode_operand_destination)> &&
              kSigned<decltype(MaterialProperties::render_queue)> &&
              kSigned<decltype(MaterialProperties::stencil_op_fail)> &&
              kSigned<decltype(MaterialProperties::stencil_op_depth_fail)> &&
              kSigned<decltype(MaterialProperties::stencil_op_pass)> &&
              kSigned<decltype(MaterialProperties::stencil_func)> &&
              kSigned<decltype(MaterialProperties::stencil_func_reference)>);
// A mask uses all 32 bits, and as a signed number one with the top bit set would read back as
// negative.
static_assert(std::is_same_v<decltype(MaterialProperties::stencil_mask), std::uint32_t> &&
              std::is_same_v<decltype(MaterialProperties::stencil_func_mask), std::uint32_t>);

TEST(MaterialProperties, ACopyUnderANewNameKeepsEveryOtherField) {
    // Fields of like meaning get different values, such as the three stencil operations, the two
    // blend operands and the masks 0x0F and 0xF0. A copy that swapped two of them would therefore
    // not compare equal.
    MaterialProperties source;
    source.name = "source";
    source.cull_faces = MaterialProperties::Cull_Front;
    source.z_write = true;
    source.z_test = MaterialProperties::Test_Greater;
    source.z_depth_offset = -0.5F;
    source.blend_mode = MaterialProperties::BlendMode_Custom;
    source.blend_mode_operand_source = MaterialProperties::BlendModeOperand_DestAlpha;
    source.blend_mode_operand_destination = MaterialProperties::BlendModeOperand_OneMinusDestColor;
    source.render_queue = -1;
    source.stencil_test = true;
    source.stencil_op_fail = MaterialProperties::StencilOp_Invert;
    source.stencil_op_depth_fail = MaterialProperties::StencilOp_Zero;
    source.stencil_op_pass = MaterialProperties::StencilOp_Replace;
    source.stencil_mask = 0x0F;
    source.stencil_func = MaterialProperties::Test_Equal;
    source.stencil_func_reference = -9;
    source.stencil_func_mask = 0xF0;

    const MaterialProperties copy("copy", source);
    EXPECT_EQ(copy.name, "copy");
    EXPECT_EQ(copy.render_queue, -1);
    EXPECT_EQ(copy.stencil_func_reference, -9);
    // Once the name is restored no difference may remain, which spares a check per field. It
    // covers a field only if the comparison does, so a new field must take part in the equality
    // and be given a value above.
    MaterialProperties renamed = copy;
    renamed.name = source.name;
    EXPECT_EQ(renamed, source);
    // The name alone makes two sets of properties unequal.
    EXPECT_NE(copy, source);
    EXPECT_EQ(MaterialProperties::staticClassInfo().m_base, &engine::class_base::staticClassInfo());
}

}  // namespace
