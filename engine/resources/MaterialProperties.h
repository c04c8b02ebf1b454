#pragma once
// How a material is culled, depth-tested, blended and layered. Every material carries one; the
// renderer turns it into state commands before the material's draws. Field names are the ones
// scripts see.

#include <cstdint>
#include <string>

#include "engine/core/casting/ClassInfo.h"

namespace engine {

class MaterialProperties : public class_base {
    KR_CLASS(MaterialProperties, class_base)

    // Values of cull_faces.
    enum Cull : std::uint32_t { Cull_None = 0, Cull_Front = 1, Cull_Back = 2 };
    // Values of blend_mode; 4 (one, one) has no name of its own.
    enum BlendMode : std::uint32_t {
        BlendMode_None = 0,
        BlendMode_Default = 1,
        BlendMode_PremultipliedAlpha = 2,
        BlendMode_Additive = 3,
        BlendMode_Subtractive = 5,
        BlendMode_Custom = 6,
    };
    // Layers of render_queue: 160 and above are sorted back to front, 240 and above drawn without
    // depth test.
    enum RenderQueue : std::uint32_t {
        RenderQueue_Background = 40,
        RenderQueue_Opaque = 80,
        RenderQueue_Sky = 120,
        RenderQueue_TransparentStart = 160,
        RenderQueue_Transparent = 200,
        RenderQueue_Overlay = 240,
    };

    MaterialProperties() = default;
    MaterialProperties(const MaterialProperties&) = default;
    MaterialProperties& operator=(const MaterialProperties&) = default;
    ~MaterialProperties() override;

    bool operator==(const MaterialProperties& other) const;

    std::string name;
    std::uint32_t cull_faces = Cull_None;
    bool z_write = false;
    std::uint32_t z_test = 3;  // a depth-function index (3 LEQUAL); 0 turns the depth test off
    float z_depth_offset = 0.0F;
    std::uint32_t blend_mode = BlendMode_Default;
    std::uint32_t blend_mode_operand_source = 0;       // blend-factor index, for BlendMode_Custom
    std::uint32_t blend_mode_operand_destination = 0;  // blend-factor index, for BlendMode_Custom
    std::uint32_t render_queue = RenderQueue_Transparent;
    std::uint32_t stencil_test = 0;
    std::uint32_t stencil_op_fail = 0;
    std::uint32_t stencil_op_depth_fail = 0;
    std::uint32_t stencil_op_pass = 0;
    std::uint32_t stencil_mask = 0xFFFFFFFFU;
    std::uint32_t stencil_func = 7;
    std::uint32_t stencil_func_reference = 0;
    std::uint32_t stencil_func_mask = 0xFFFFFFFFU;
};

}  // namespace engine
