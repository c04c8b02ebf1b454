#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/renderer/DefaultMaterialProperties.h"

namespace {

using engine::MaterialProperties;
using engine::renderer::DefaultMaterialProperties;

TEST(DefaultMaterialProperties, TheElevenPresets) {
    struct Case {
        const MaterialProperties& preset;
        const char* name;
        std::uint32_t cull_faces;
        bool z_write;
        std::uint32_t z_test;
        std::uint32_t blend_mode;
        std::uint32_t render_queue;
    };
    DefaultMaterialProperties::build();
    const std::vector<Case> cases = {
        {DefaultMaterialProperties::background(), "default/background", 0, true, 3, 0, 40},
        {DefaultMaterialProperties::opaque(), "default/opaque", 2, true, 3, 0, 80},
        {DefaultMaterialProperties::opaqueNoCulling(), "default/opaque_no_culling", 0, true, 3, 0, 80},
        {DefaultMaterialProperties::opaqueOverlay(), "default/opaque_overlay", 2, false, 0, 0, 240},
        {DefaultMaterialProperties::sky(), "default/sky", 0, false, 3, 0, 120},
        {DefaultMaterialProperties::transparent(), "default/transparent", 0, false, 3, 1, 200},
        {DefaultMaterialProperties::transparentOverlay(), "default/transparent_overlay", 0, false, 3, 1, 240},
        {DefaultMaterialProperties::transparentAdditive(), "default/transparent_additive", 0, false, 3, 3,
         200},
        {DefaultMaterialProperties::transparentBackfaceCulling(), "default/transparent_backface_culling", 2,
         false, 3, 1, 200},
        {DefaultMaterialProperties::transparentSplitAlphaChannel(),
         "default/default_transparent_splitalphachannel", 0, false, 3, 1, 200},
        {DefaultMaterialProperties::pointSprite(), "default/transparent", 0, false, 3, 1, 200},
    };
    const MaterialProperties fresh;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.preset.name, c.name);
        EXPECT_EQ(c.preset.cull_faces, c.cull_faces);
        EXPECT_EQ(c.preset.z_write, c.z_write);
        EXPECT_EQ(c.preset.z_test, c.z_test);
        EXPECT_EQ(c.preset.blend_mode, c.blend_mode);
        EXPECT_EQ(c.preset.render_queue, c.render_queue);
        // Everything else keeps the value of a new record.
        MaterialProperties rest = c.preset;
        rest.name = fresh.name;
        rest.cull_faces = fresh.cull_faces;
        rest.z_write = fresh.z_write;
        rest.z_test = fresh.z_test;
        rest.blend_mode = fresh.blend_mode;
        rest.render_queue = fresh.render_queue;
        EXPECT_EQ(rest, fresh);
    }
    // The point-sprite preset is a record of its own.
    EXPECT_NE(&DefaultMaterialProperties::pointSprite(), &DefaultMaterialProperties::transparent());
    EXPECT_EQ(DefaultMaterialProperties::pointSprite(), DefaultMaterialProperties::transparent());
}

TEST(MaterialProperties, ANewRecordHasTheDocumentedDefaults) {
    const MaterialProperties p;
    EXPECT_EQ(p.name, "");
    EXPECT_EQ(p.cull_faces, 0U);
    EXPECT_FALSE(p.z_write);
    EXPECT_EQ(p.z_test, 3U);
    EXPECT_EQ(p.z_depth_offset, 0.0F);
    EXPECT_EQ(p.blend_mode, 1U);
    EXPECT_EQ(p.blend_mode_operand_source, 0U);
    EXPECT_EQ(p.blend_mode_operand_destination, 0U);
    EXPECT_EQ(p.render_queue, 200U);
    EXPECT_FALSE(p.stencil_test);
    EXPECT_EQ(p.stencil_op_fail, 0U);
    EXPECT_EQ(p.stencil_op_depth_fail, 0U);
    EXPECT_EQ(p.stencil_op_pass, 0U);
    EXPECT_EQ(p.stencil_mask, 0xFFFFFFFFU);
    EXPECT_EQ(p.stencil_func, 7U);
    EXPECT_EQ(p.stencil_func_reference, 0U);
    EXPECT_EQ(p.stencil_func_mask, 0xFFFFFFFFU);
}

}  // namespace
