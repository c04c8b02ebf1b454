/*
 * Turns a material's properties into cull, depth and blend commands, pushed to the batch in that
 * order through three small helpers. The groups do not depend on each other, and blending comes
 * last because its off case returns early. Push results are dropped, so a refused command does not
 * stop the later ones.
 */
#include "engine/renderer/MaterialState.h"

#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderPassState.h"

namespace engine::renderer {

namespace {

// Factors are numbered by the blend command's own table, not by GL's enums, where GL_SRC_ALPHA is
// 770.
enum BlendFactor : std::uint32_t {
    Zero = 0,
    One = 1,
    SrcAlpha = 6,
    OneMinusSrcAlpha = 7,
};

void enable(RenderBatch& batch, std::uint32_t capability) {
    EnableCommand command;
    command.capability = capability;
    (void)batch.push(command);
}

void disable(RenderBatch& batch, std::uint32_t capability) {
    DisableCommand command;
    command.capability = capability;
    (void)batch.push(command);
}

void blendFunc(RenderBatch& batch, std::uint32_t source, std::uint32_t destination) {
    BlendFuncCommand command;
    command.source = source;
    command.destination = destination;
    (void)batch.push(command);
}

}  // namespace

void appendMaterialState(RenderBatch& batch, const MaterialProperties& properties,
                         const RenderPassState& pass) {
    switch (properties.cull_faces) {
        case MaterialProperties::Cull_Back:
        case MaterialProperties::Cull_Front: {
            CullFaceCommand cull;
            cull.face = properties.cull_faces == MaterialProperties::Cull_Back ? 1U : 0U;
            (void)batch.push(cull);
            break;
        }
        case MaterialProperties::Cull_None:
            disable(batch, Capability_CullFace);
            break;
        // An unlisted value leaves whatever culling state earlier commands set.
        default:
            break;
    }

    // A negative function reaches the command as a value outside its table, which the executor skips.
    const std::uint32_t depthFunction =
        pass.depth_test_override.value_or(static_cast<std::uint32_t>(properties.z_test));
    // An override of 0 counts as an override: with z_test 3 and an override of 0 the test goes
    // off, while an empty override keeps 3.
    if (depthFunction != 0) {
        DepthStateCommand depth;
        depth.write_mask = properties.z_write ? 1 : 0;
        depth.function = depthFunction;
        (void)batch.push(depth);
        enable(batch, Capability_DepthTest);
    } else {
        // With the test off GL writes no depth either, so z_write needs no command here.
        disable(batch, Capability_DepthTest);
    }

    if (properties.blend_mode == MaterialProperties::BlendMode_None) {
        disable(batch, Capability_Blend);
        return;
    }
    enable(batch, Capability_Blend);
    switch (properties.blend_mode) {
        case MaterialProperties::BlendMode_Default:
            // A source alpha of 0.25 gives a quarter of the source plus three quarters of the
            // destination.
            blendFunc(batch, SrcAlpha, OneMinusSrcAlpha);
            break;
        case MaterialProperties::BlendMode_PremultipliedAlpha:
            blendFunc(batch, One, OneMinusSrcAlpha);
            break;
        case MaterialProperties::BlendMode_Additive:
            blendFunc(batch, SrcAlpha, One);
            break;
        case MaterialProperties::BlendMode_AdditivePremultipliedAlpha:
            blendFunc(batch, One, One);
            break;
        case MaterialProperties::BlendMode_Subtractive:
            blendFunc(batch, OneMinusSrcAlpha, One);
            break;
        case MaterialProperties::BlendMode_Custom:
            blendFunc(batch, static_cast<std::uint32_t>(properties.blend_mode_operand_source),
                      static_cast<std::uint32_t>(properties.blend_mode_operand_destination));
            break;
        // Blending is already on here, so an unlisted mode draws with the factors last in force.
        default:
            break;
    }
}

}  // namespace engine::renderer
