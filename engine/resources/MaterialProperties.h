#pragma once
// How a material is culled, depth-tested, blended and layered. Every material carries one; the
// renderer turns it into state commands before the material's draws. Field names are the ones
// scripts see. The fields are signed 32-bit, so a script reads back the -1 it wrote, except the two
// stencil masks, which are bit masks.

#include <cstdint>
#include <string>

#include "engine/core/LifeTracked.h"
#include "engine/core/casting/ClassInfo.h"

namespace engine {

// Life-tracked: scripts hold views of a material's record, which read as gone with the material.
class MaterialProperties : public class_base, public LifeTracked {
    KR_CLASS(MaterialProperties, class_base)

    // Values of cull_faces.
    enum Cull : std::int32_t { Cull_None = 0, Cull_Front = 1, Cull_Back = 2 };
    // Values of z_test and stencil_func; Test_Never in z_test turns the depth test off.
    enum Test : std::int32_t {
        Test_Never = 0,
        Test_Less = 1,
        Test_Greater = 2,
        Test_LEqual = 3,
        Test_GEqual = 4,
        Test_Equal = 5,
        Test_NotEqual = 6,
        Test_Always = 7,
    };
    // Values of blend_mode, with the (source, destination) factors the renderer blends with.
    enum BlendMode : std::int32_t {
        BlendMode_None = 0,                        // blending off
        BlendMode_Default = 1,                     // (source alpha, one minus source alpha)
        BlendMode_PremultipliedAlpha = 2,          // (one, one minus source alpha)
        BlendMode_Additive = 3,                    // (source alpha, one)
        BlendMode_AdditivePremultipliedAlpha = 4,  // (one, one)
        BlendMode_Subtractive = 5,                 // (one minus source alpha, one)
        BlendMode_Custom = 6,                      // the two blend_mode_operand_ fields
    };
    // Values of blend_mode_operand_source and blend_mode_operand_destination.
    enum BlendModeOperand : std::int32_t {
        BlendModeOperand_Zero = 0,
        BlendModeOperand_One = 1,
        BlendModeOperand_SourceColor = 2,
        BlendModeOperand_OneMinusSourceColor = 3,
        BlendModeOperand_DestColor = 4,
        BlendModeOperand_OneMinusDestColor = 5,
        BlendModeOperand_SourceAlpha = 6,
        BlendModeOperand_OneMinusSourceAlpha = 7,
        BlendModeOperand_DestAlpha = 8,
        BlendModeOperand_OneMinusDestAlpha = 9,
    };
    // Values of the three stencil_op_ fields.
    enum StencilOp : std::int32_t {
        StencilOp_Keep = 0,
        StencilOp_Zero = 1,
        StencilOp_Replace = 2,
        StencilOp_Increment = 3,
        StencilOp_Decrement = 4,
        StencilOp_Invert = 5,
    };
    // Layers of render_queue, drawn lowest first: 160 and above are sorted back to front, 240 and
    // above drawn without depth test. Any other number is a layer too.
    enum RenderQueue : std::int32_t {
        RenderQueue_Background = 40,
        RenderQueue_Opaque = 80,
        RenderQueue_Sky = 120,
        RenderQueue_TransparentStart = 160,
        RenderQueue_Transparent = 200,
        RenderQueue_Overlay = 240,
    };

    MaterialProperties() = default;
    // Every field of `source`, under another name.
    MaterialProperties(std::string name_, const MaterialProperties& source);
    MaterialProperties(const MaterialProperties&) = default;
    MaterialProperties& operator=(const MaterialProperties&) = default;
    ~MaterialProperties() override;

    bool operator==(const MaterialProperties& other) const;

    std::string name;
    std::int32_t cull_faces = Cull_None;
    bool z_write = false;
    std::int32_t z_test = Test_LEqual;
    float z_depth_offset = 0.0F;  // applied by shader materials
    std::int32_t blend_mode = BlendMode_Default;
    std::int32_t blend_mode_operand_source = BlendModeOperand_Zero;
    std::int32_t blend_mode_operand_destination = BlendModeOperand_Zero;
    std::int32_t render_queue = RenderQueue_Transparent;
    bool stencil_test = false;
    std::int32_t stencil_op_fail = StencilOp_Keep;
    std::int32_t stencil_op_depth_fail = StencilOp_Keep;
    std::int32_t stencil_op_pass = StencilOp_Keep;
    std::uint32_t stencil_mask = 0xFFFFFFFFU;
    std::int32_t stencil_func = Test_Always;
    std::int32_t stencil_func_reference = 0;
    std::uint32_t stencil_func_mask = 0xFFFFFFFFU;
};

}  // namespace engine
