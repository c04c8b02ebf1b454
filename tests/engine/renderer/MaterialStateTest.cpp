/*
 * Checks which state commands appendMaterialState adds to a render batch for a material's culling,
 * depth test and blending. stateOf builds one batch from a properties record and a pass, and
 * describe turns each recorded command into a short text such as "op8(1,3)". The tests compare
 * whole lists of these texts, so a missing, extra or reordered command fails them just as a wrong
 * argument does.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/renderer/DefaultMaterialProperties.h"
#include "engine/renderer/MaterialState.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderPassState.h"
#include "tests/support/RenderStream.h"

namespace {

using engine::MaterialProperties;
using engine::renderer::DefaultMaterialProperties;
using namespace engine::renderer;

// A command as "op(argument, ...)", from its payload words as the stream format lays them out.
std::string describe(const kr::test::RecordedCommand& command) {
    std::string text = "op" + std::to_string(command.opcode);
    switch (command.opcode) {
        case Op_DepthState: {
            const auto c = command.as<DepthStateCommand>();
            return text + "(" + std::to_string(c.write_mask) + "," + std::to_string(c.function) + ")";
        }
        case Op_BlendFunc: {
            const auto c = command.as<BlendFuncCommand>();
            return text + "(" + std::to_string(c.source) + "," + std::to_string(c.destination) + ")";
        }
        // One payload word is wanted from each of these, so all three are read through
        // EnableCommand. For Op_CullFace that word is the face, which makes "op16(1)" a cull face
        // command and not a capability switch.
        case Op_Enable:
        case Op_Disable:
        case Op_CullFace:
            return text + "(" + std::to_string(command.as<EnableCommand>().capability) + ")";
        default:
            return text;
    }
}

std::vector<std::string> stateOf(const MaterialProperties& properties, const RenderPassState& pass = {}) {
    RenderBatch batch;
    appendMaterialState(batch, properties, pass);
    std::vector<std::string> commands;
    for (const auto& command : kr::test::commandsOf(batch)) {
        commands.push_back(describe(command));
    }
    return commands;
}

MaterialProperties with(MaterialProperties p, std::int32_t cull, std::int32_t zTest, std::int32_t blend) {
    p.cull_faces = cull;
    p.z_test = zTest;
    p.blend_mode = blend;
    return p;
}

TEST(MaterialState, CullDepthAndBlendCommandsOfAPropertiesRecord) {
    struct Case {
        const char* name;
        MaterialProperties properties;
        std::vector<std::string> commands;
    };
    // Blend mode 6 takes its factors from the record itself, so the operands 8 and 9 come back as
    // op9(8,9).
    MaterialProperties custom;
    custom.blend_mode = 6;
    custom.blend_mode_operand_source = 8;
    custom.blend_mode_operand_destination = 9;
    const MaterialProperties base;
    // In the transparent row op15(3) switches culling off, op8(0,3) sets no depth writes with
    // function 3, op14(0) and op14(1) enable depth test and blending, and op9(6,7) gives the
    // factors. An unknown cull value records no cull command, and a blend mode above 6 enables
    // blending without setting factors.
    const std::vector<Case> cases = {
        {"opaque", DefaultMaterialProperties::opaque(), {"op16(1)", "op8(1,3)", "op14(0)", "op15(1)"}},
        {"transparent",
         DefaultMaterialProperties::transparent(),
         {"op15(3)", "op8(0,3)", "op14(0)", "op14(1)", "op9(6,7)"}},
        {"opaque overlay", DefaultMaterialProperties::opaqueOverlay(), {"op16(1)", "op15(0)", "op15(1)"}},
        {"custom blend", custom, {"op15(3)", "op8(0,3)", "op14(0)", "op14(1)", "op9(8,9)"}},
        {"front faces, premultiplied",
         with(base, 1, 5, 2),
         {"op16(0)", "op8(0,5)", "op14(0)", "op14(1)", "op9(1,7)"}},
        {"an unknown cull value, additive",
         with(base, 3, 3, 3),
         {"op8(0,3)", "op14(0)", "op14(1)", "op9(6,1)"}},
        {"blend mode 4", with(base, 0, 3, 4), {"op15(3)", "op8(0,3)", "op14(0)", "op14(1)", "op9(1,1)"}},
        {"subtractive", with(base, 0, 3, 5), {"op15(3)", "op8(0,3)", "op14(0)", "op14(1)", "op9(7,1)"}},
        {"a blend mode above 6", with(base, 0, 3, 7), {"op15(3)", "op8(0,3)", "op14(0)", "op14(1)"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stateOf(c.properties), c.commands) << c.name;
    }
}

TEST(MaterialState, APassThatOverridesTheDepthTestReplacesTheMaterials) {
    MaterialProperties overlay = DefaultMaterialProperties::transparent();
    overlay.render_queue = 240;
    RenderPassState pass;
    // An override of 0 turns the depth test off: op15(0) replaces the pair op8 and op14(0), while
    // culling and blending stay the material's.
    pass.depth_test_override = 0U;
    EXPECT_EQ(stateOf(overlay, pass),
              (std::vector<std::string>{"op15(3)", "op15(0)", "op14(1)", "op9(6,7)"}));
    // A non-zero override becomes the depth function and enables the test, even for this overlay,
    // whose own state disables it with op15(0).
    pass.depth_test_override = 7U;
    EXPECT_EQ(stateOf(DefaultMaterialProperties::opaqueOverlay(), pass),
              (std::vector<std::string>{"op16(1)", "op8(0,7)", "op14(0)", "op15(1)"}));
}

}  // namespace
