#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "engine/renderer/FixedFunctionBuiltinMaterials.h"
#include "engine/renderer/OpenGLFixedFunctionMaterial.h"
#include "engine/renderer/OpenGLFixedFunctionMaterialBinding.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "tests/support/FixedFunctionFixtures.h"
#include "tests/support/ScopedDeviceSetting.h"

namespace {

using engine::Material;
using engine::Matrix4;
using engine::OpenGLFixedFunctionMaterial;
using engine::ShaderConstantValue;
using engine::VertexDescription;
using engine::renderer::RenderBatch;
using engine::renderer::RenderPassState;
using engine::renderer::RenderQueueEntry;
using Lines = std::vector<std::string>;

const Matrix4 kModelView = Matrix4::translation(1.0F, 2.0F, -5.0F);

std::shared_ptr<OpenGLFixedFunctionMaterial> makeBuiltin(Material::Builtin builtin) {
    for (const auto& entry : engine::renderer::fixedFunctionBuiltinMaterials()) {
        if (entry.builtin == builtin) {
            return entry.make(nullptr);
        }
    }
    ADD_FAILURE() << "no built-in " << builtin;
    return nullptr;
}

std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string valueText(const ShaderConstantValue& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        return "i32 " + std::to_string(*i);
    }
    if (const auto* f = std::get_if<float>(&value)) {
        return "f32 " + number(*f);
    }
    if (const auto* c = std::get_if<Color<float>>(&value)) {
        return "colorf " + number(c->r) + " " + number(c->g) + " " + number(c->b) + " " + number(c->a);
    }
    if (const auto* v = std::get_if<Vector2<float>>(&value)) {
        return "v2f " + number(v->x) + " " + number(v->y);
    }
    if (const auto* v = std::get_if<Vector3<float>>(&value)) {
        return "v3f " + number(v->x) + " " + number(v->y) + " " + number(v->z);
    }
    return "?";
}

// "name cull z_write z_test blend queue [fog] [slot:name=value ...]"
std::string summary(const OpenGLFixedFunctionMaterial& material) {
    const auto& p = material.properties;
    std::string text = p.name + " " + std::to_string(p.cull_faces) + " " + std::to_string(p.z_write ? 1 : 0) + " " +
                       std::to_string(p.z_test) + " " + std::to_string(p.blend_mode) + " " +
                       std::to_string(p.render_queue);
    if (material.getFog()) {
        text += " fog";
    }
    const auto& constants = material.getNamedConstants();
    for (std::size_t i = 0; i < constants.size(); ++i) {
        if (!constants[i].name.empty()) {
            text += " " + std::to_string(i) + ":" + constants[i].name + "=" + valueText(constants[i].default_value);
        }
    }
    return text;
}

struct BindingSetup {
    bool slot0 = true;
    bool slot1 = true;
    // Constants set on the binding before drawing.
    std::vector<std::pair<std::string, ShaderConstantValue>> constants;
};

// Everything one sprite entry of the material records after its material state.
Lines recordSprite(OpenGLFixedFunctionMaterial& material, const BindingSetup& setup) {
    kr::test::NamedTextures textures;
    kr::test::IdMesh mesh(9, VertexDescription::predefinedVertexTexCoords());
    const auto binding = material.createBinding();
    if (setup.slot0) {
        binding->setTexture(0, textures.make());
    }
    if (setup.slot1) {
        auto alpha = textures.make();
        if (!setup.slot0) {
            alpha = textures.make();  // keep name 2 for slot 1
        }
        binding->setTexture(1, alpha);
    }
    for (const auto& [name, value] : setup.constants) {
        std::visit([&, name = name](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, engine::ShaderConstantArray>) {
                ADD_FAILURE();
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                binding->setNamedConstant(name, static_cast<int>(v));
            } else {
                binding->setNamedConstant(name, v);
            }
        }, value);
    }
    RenderQueueEntry entry;
    entry.binding = binding.get();
    entry.material = &material;
    entry.mesh = &mesh;
    entry.model_view = kModelView;
    entry.color = {0.5F, 1.0F, 1.0F, 0.8F};
    RenderPassState pass;
    pass.transforms.projection[11] = -1.0F;
    pass.transforms.inverse_projection[11] = 1.0F;
    for (int i = 0; i < 4; ++i) {
        pass.transforms.projection[i * 5] = 1.0F;
        pass.transforms.inverse_projection[i * 5] = 1.0F;
    }
    pass.transforms.pixels_to_world_units_ratio[0] = 0.5F;
    pass.transforms.pixels_to_world_units_ratio[1] = 0.5F;

    RenderBatch batch;
    material.render(batch, pass, {&entry});
    Lines lines = kr::test::describeAll(kr::test::commandsOf(batch), kModelView);
    std::size_t first = 0;
    while (first < lines.size() && lines[first] != "disable 8" && lines[first] != "enable 8") {
        ++first;
    }
    return {lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end()};
}

Lines join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Shared pieces: the head of every run and entry, the default entry with texture 1, a bind of
// texture n with its first wrap and filter, and the mesh's draw.
const Lines kHead = {"disable 8", "offset 0 0", "mv M", "color 0.5 1 1 0.8"};
const Lines kFogHead = {"enable 8", "offset 0 0", "mv M", "color 0.5 1 1 0.8"};
const Lines kMesh = {"layout 20", "vbuf 9", "draw 9"};
const Lines kBind1 = {"bind 1", "wrap 1", "filter 1"};
const Lines kBind2 = {"bind 2", "wrap 1", "filter 1"};
const Lines kDefault = join({{"units reset"}, kBind1, kMesh});

struct Case {
    Material::Builtin builtin;
    std::string summary;
    Lines eight_units;
    // Where the recipe differs with 2 units.
    std::optional<Lines> two_units;
};

TEST(FixedFunctionBuiltinMaterials, EachRecordsItsRecipeForOneSprite) {
    const Lines fog = join({kFogHead, {"fog 0 1 0 1 0 0 0 0"}, kDefault});
    const Lines text_combined =
        join({{"unit 0 02001015/02121233 1 1 1 1"}, kBind2, {"unit 1 32001045/02120230 1 1 1 1", "bind 2"},
              {"unit 2 32301245/02120200 1 1 1 1"}, kBind1, {"unit 3 22303115/02121220", "bind 2", "above 3"}, kMesh});
    const Lines text_two_pass = join({{"units reset", "color 0.5 1 1 0.8"}, kBind1, kMesh, {"color 0.5 1 1 0.8"},
                                      kBind2, kMesh});
    const Case cases[] = {
        {Material::DefaultBackground, "default/background 0 1 3 0 40", join({kHead, kDefault})},
        {Material::DefaultOpaque, "default/opaque 2 1 3 0 80", join({kHead, kDefault})},
        {Material::DefaultOpaqueNoCulling, "default/opaque_no_culling 0 1 3 0 80", join({kHead, kDefault})},
        {Material::DefaultSky, "default/sky 0 0 3 0 120", join({kHead, kDefault})},
        {Material::DefaultTransparent, "default/transparent 0 0 3 1 200", join({kHead, kDefault})},
        {Material::DefaultTransparentOverlay, "default/transparent_overlay 0 0 3 1 240", join({kHead, kDefault})},
        {Material::DefaultTransparentAdditive, "default/transparent_additive 0 0 3 3 200", join({kHead, kDefault})},
        {Material::DefaultTransparentBackfaceCulling, "default/transparent_backface_culling 2 0 3 1 200",
         join({kHead, kDefault})},
        {Material::DefaultTransparentSplitAlphaChannel, "default/default_transparent_splitalphachannel 0 0 3 1 200",
         join({kHead, {"unit 0"}, kBind1, {"unit 1 32003005/02121230"}, kBind2, kMesh})},
        {Material::DefaultOpaqueOverlay, "default/opaque_overlay 2 0 0 0 240", join({kHead, kDefault})},
        {Material::DefaultLines, "default/lines 0 0 3 1 200 0:width=f32 1", join({kHead, {"linewidth 1"}, kDefault})},
        {Material::DefaultLinesSmooth,
         "default/lines_smooth 0 0 3 1 200 0:width=f32 1 1:stipple_pattern=i32 0 2:stipple_factor=i32 1",
         join({{"disable 8", "offset 0 0", "enable 5", "mv M", "color 0.5 1 1 0.8", "linewidth 1"}, kDefault,
               {"disable 5", "disable 4"}})},
        {Material::DefaultBasicWireframe, "default/basic_wireframe 0 0 3 1 200",
         join({{"disable 8", "offset 0 0", "enable 6", "linewidth 1", "mv M", "color 0.5 1 1 0.8"}, kDefault,
               {"disable 6"}})},
        {Material::DefaultPointSprites, "default/transparent 0 0 3 1 200 0:attenuation=v3f 1 0 0 1:point_size=f32 1",
         join({{"disable 8", "offset 0 0", "enable 7", "mv M", "color 0.5 1 1 0.8", "units reset"}, kBind1,
               {"points 4 0 0 1"}, kMesh, {"disable 7"}})},
        {Material::DefaultPointSpritesAdditive,
         "default/default_pointsprites_additive 0 0 3 3 200 0:attenuation=v3f 1 0 0 1:point_size=f32 1",
         join({{"disable 8", "offset 0 0", "enable 7", "mv M", "color 0.5 1 1 0.8", "units reset"}, kBind1,
               {"points 4 0 0 1"}, kMesh, {"disable 7"}})},
        {Material::DefaultSkyPlane, "default/default_skyplane 0 0 3 0 120",
         join({{"disable 8", "offset 0 0", "transforms P=I iP=I", "mv M", "color 0.5 1 1 0.8", "mv I"}, kDefault,
               {"transforms P=(0,0,-1) iP=(0,0,1)"}})},
        {Material::DefaultOpaqueFog,
         "default/opaque_fog 2 1 3 0 80 fog 0:fog_falloff_mode=i32 0 1:fog_density=f32 1 2:fog_distances=v2f 0 1 "
         "3:fog_color=colorf 0 0 0 0",
         fog},
        {Material::DefaultTransparentFog,
         "default/transparent_fog 0 0 3 1 200 fog 0:fog_falloff_mode=i32 0 1:fog_density=f32 1 "
         "2:fog_distances=v2f 0 1 3:fog_color=colorf 0 0 0 0",
         fog},
        {Material::DefaultTransparentAdditiveFog,
         "default/transparent_additive_fog 0 0 3 3 200 fog 0:fog_falloff_mode=i32 0 1:fog_density=f32 1 "
         "2:fog_distances=v2f 0 1 3:fog_color=colorf 0 0 0 0",
         fog},
        {Material::DefaultTransparentBackfaceCullingFog,
         "default/transparent_backface_culling_fog 2 0 3 1 200 fog 0:fog_falloff_mode=i32 0 1:fog_density=f32 1 "
         "2:fog_distances=v2f 0 1 3:fog_color=colorf 0 0 0 0",
         fog},
        {Material::DefaultText,
         "default/text 0 0 3 1 200 0:glyph_color=colorf 1 1 1 1 1:outline_color=colorf 1 1 1 1 "
         "4:atlased_rendering=i32 0",
         join({kHead, text_combined}), join({kHead, text_two_pass})},
        {Material::DefaultTextShadowed,
         "default/text_shadowed 0 0 3 1 200 0:glyph_color=colorf 1 1 1 1 1:outline_color=colorf 1 1 1 1 "
         "2:shadow_color=colorf 0 0 0 0 3:shadow_offset=v2f 2 2 4:atlased_rendering=i32 0",
         join({kHead, text_combined}), join({kHead, text_two_pass})},
    };
    ASSERT_EQ(std::size(cases), engine::renderer::fixedFunctionBuiltinMaterials().size());
    for (const int units : {8, 2}) {
        const kr::test::ScopedDeviceSetting setting("opengl.textures.num_units", units);
        for (const Case& c : cases) {
            const auto material = makeBuiltin(c.builtin);
            ASSERT_TRUE(material);
            EXPECT_EQ(summary(*material), c.summary);
            const Lines& expected = units == 2 && c.two_units ? *c.two_units : c.eight_units;
            EXPECT_EQ(recordSprite(*material, {}), expected) << c.summary << ", " << units << " units";
        }
    }
}

TEST(FixedFunctionBuiltinMaterials, ConstantsAndMissingTexturesChangeTheRecipe) {
    const Color<float> glyph(3.0F, 0.5F, 0.0F, 1.0F);  // red clamps once tinted by the entry
    const Color<float> outline(0.0F, 0.0F, 1.0F, 1.0F);
    const Color<float> shadow(0.0F, 0.0F, 0.0F, 0.5F);
    const Lines glyph_only = join({{"color 1 0.5 0 0.8", "units reset"}, kBind1, kMesh});
    const Lines shadow_combined =
        join({{"color 0 0 0 0.4", "unit 0 32000114/02121230"}, kBind1, {"unit 1 32303205/02121200"}, kBind2,
              {"unit 2 32202105/02121230", "bind 2", "above 2", "mv (3,4,-5)"}, kMesh,
              {"color 0.5 1 1 0.8", "mv M"}});
    const Lines shadow_single = join({{"color 0 0 0 0.4", "units reset"}, kBind1, {"mv (3,4,-5)"}, kMesh,
                                      {"color 0.5 1 1 0.8", "mv M"}});
    const Lines text_combined_after_shadow =
        join({{"unit 0 02001015/02121233 0 0 1 1", "bind 2", "unit 1 32001045/02120230 0 0 1 1", "bind 2",
               "unit 2 32301245/02120200 3 0.5 0 1", "bind 1", "unit 3 22303115/02121220", "bind 2", "above 3"},
              kMesh});
    const Lines text_two_pass = join({{"units reset", "color 1 0.5 0 0.8"}, kBind1, kMesh, {"color 0 0 1 0.8"},
                                      kBind2, kMesh});
    const std::vector<std::pair<std::string, ShaderConstantValue>> colors = {
        {"glyph_color", glyph}, {"outline_color", outline}, {"shadow_color", shadow}};
    struct Special {
        const char* what;
        Material::Builtin builtin;
        int units;
        BindingSetup setup;
        Lines expected;
    };
    const Special cases[] = {
        {"stippled lines", Material::DefaultLinesSmooth, 8,
         {true, false, {{"stipple_pattern", std::int32_t{0x0F0F}}, {"stipple_factor", std::int32_t{2}},
                        {"width", 3.0F}}},
         join({{"disable 8", "offset 0 0", "enable 5", "mv M", "color 0.5 1 1 0.8", "enable 4", "stipple 2 3855",
                "linewidth 3"},
               kDefault, {"disable 4", "disable 5", "disable 4"}})},
        {"point sprite without texture", Material::DefaultPointSprites, 8, {false, false, {}},
         {"disable 8", "offset 0 0", "enable 7", "mv M", "color 0.5 1 1 0.8", "disable 7"}},
        {"split alpha without alpha", Material::DefaultTransparentSplitAlphaChannel, 8, {true, false, {}},
         join({kHead, kDefault})},
        {"split alpha without colour", Material::DefaultTransparentSplitAlphaChannel, 8, {false, true, {}}, kHead},
        {"fog constants", Material::DefaultOpaqueFog, 2,
         {true, false, {{"fog_falloff_mode", std::int32_t{2}}, {"fog_density", 0.5F},
                        {"fog_distances", Vector2<float>(1.0F, 9.0F)},
                        {"fog_color", Color<float>(0.25F, 0.5F, 0.75F, 1.0F)}}},
         join({kFogHead, {"fog 2 0.5 1 9 0.25 0.5 0.75 1"}, kDefault})},
        {"text without outline, 8 units", Material::DefaultText, 8, {true, false, colors}, join({kHead, glyph_only})},
        {"text without outline, 2 units", Material::DefaultText, 2, {true, false, colors}, join({kHead, glyph_only})},
        {"text without glyphs", Material::DefaultText, 8, {false, true, colors}, kHead},
        {"shadowed text, 8 units", Material::DefaultTextShadowed, 8, {true, true, colors},
         join({kHead, shadow_combined, text_combined_after_shadow})},
        {"shadowed text without outline, 8 units", Material::DefaultTextShadowed, 8, {true, false, colors},
         join({kHead, shadow_single, {"color 1 0.5 0 0.8", "units reset", "bind 1"}, kMesh})},
        {"shadowed text without outline, 2 units", Material::DefaultTextShadowed, 2, {true, false, colors},
         join({kHead, shadow_single, {"color 1 0.5 0 0.8", "units reset", "bind 1"}, kMesh})},
        // Both textures need both units for the text itself: no shadow.
        {"shadowed text, 2 units", Material::DefaultTextShadowed, 2, {true, true, colors},
         join({kHead, text_two_pass})},
    };
    for (const Special& c : cases) {
        const kr::test::ScopedDeviceSetting setting("opengl.textures.num_units", c.units);
        const auto material = makeBuiltin(c.builtin);
        ASSERT_TRUE(material);
        EXPECT_EQ(recordSprite(*material, c.setup), c.expected) << c.what;
    }
}

TEST(FixedFunctionBuiltinMaterials, UnitCountFollowsTheDevice) {
    struct UnitCase {
        std::optional<int> setting;
        int units;
    };
    for (const UnitCase& c : {UnitCase{std::nullopt, 2}, UnitCase{4, 4}, UnitCase{12, 8}, UnitCase{0, 1}}) {
        std::optional<kr::test::ScopedDeviceSetting> setting;
        if (c.setting) {
            setting.emplace("opengl.textures.num_units", *c.setting);
        }
        EXPECT_EQ(engine::renderer::fixedFunctionTextureUnitCount(), c.units);
    }
}

}  // namespace
