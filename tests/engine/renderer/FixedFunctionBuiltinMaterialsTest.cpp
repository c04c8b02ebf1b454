#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/FixedFunctionBuiltinMaterials.h"
#include "engine/renderer/FixedFunctionOpenGLRenderer.h"
#include "engine/renderer/GLFunctions.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLFixedFunctionMaterial.h"
#include "engine/renderer/OpenGLFixedFunctionMaterialBinding.h"
#include "engine/renderer/OpenGLFixedFunctionMaterialLoader.h"
#include "engine/renderer/OpenGLShaderMaterial.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/ManualStaticMeshResource.h"
#include "engine/resources/Resources.h"
#include "os/display/Pixels.h"
#include "tests/support/FixedFunctionFixtures.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Python.h"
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
    std::string text = p.name + " " + std::to_string(p.cull_faces) + " " + std::to_string(p.z_write ? 1 : 0) +
                       " " + std::to_string(p.z_test) + " " + std::to_string(p.blend_mode) + " " +
                       std::to_string(p.render_queue);
    if (material.getFog()) {
        text += " fog";
    }
    const auto& constants = material.getNamedConstants();
    for (std::size_t i = 0; i < constants.size(); ++i) {
        if (!constants[i].name.empty()) {
            text += " " + std::to_string(i) + ":" + constants[i].name + "=" +
                    valueText(constants[i].default_value);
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
        engine::setNamedConstantOn(*binding, name, value);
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
    const Lines text_combined = join({{"unit 0 02001015/02121233 1 1 1 1"},
                                      kBind2,
                                      {"unit 1 32001045/02120230 1 1 1 1", "bind 2"},
                                      {"unit 2 32301245/02120200 1 1 1 1"},
                                      kBind1,
                                      {"unit 3 22303115/02121220", "bind 2", "above 3"},
                                      kMesh});
    const Lines text_two_pass =
        join({{"units reset", "color 0.5 1 1 0.8"}, kBind2, kMesh, {"color 0.5 1 1 0.8"}, kBind1, kMesh});
    const Case cases[] = {
        {Material::DefaultBackground, "default/background 0 1 3 0 40", join({kHead, kDefault})},
        {Material::DefaultOpaque, "default/opaque 2 1 3 0 80", join({kHead, kDefault})},
        {Material::DefaultOpaqueNoCulling, "default/opaque_no_culling 0 1 3 0 80", join({kHead, kDefault})},
        {Material::DefaultSky, "default/sky 0 0 3 0 120", join({kHead, kDefault})},
        {Material::DefaultTransparent, "default/transparent 0 0 3 1 200", join({kHead, kDefault})},
        {Material::DefaultTransparentOverlay, "default/transparent_overlay 0 0 3 1 240",
         join({kHead, kDefault})},
        {Material::DefaultTransparentAdditive, "default/transparent_additive 0 0 3 3 200",
         join({kHead, kDefault})},
        {Material::DefaultTransparentBackfaceCulling, "default/transparent_backface_culling 2 0 3 1 200",
         join({kHead, kDefault})},
        {Material::DefaultTransparentSplitAlphaChannel,
         "default/default_transparent_splitalphachannel 0 0 3 1 200",
         join({kHead, {"unit 0"}, kBind1, {"unit 1 32003105/02121230"}, kBind2, kMesh})},
        {Material::DefaultOpaqueOverlay, "default/opaque_overlay 2 0 0 0 240", join({kHead, kDefault})},
        {Material::DefaultLines, "default/lines 0 0 3 1 200 0:width=f32 1",
         join({kHead, {"linewidth 1"}, kDefault})},
        {Material::DefaultLinesSmooth,
         "default/lines_smooth 0 0 3 1 200 0:width=f32 1 1:stipple_pattern=i32 0 2:stipple_factor=i32 1",
         join({{"disable 8", "offset 0 0", "enable 5", "mv M", "color 0.5 1 1 0.8", "linewidth 1"},
               kDefault,
               {"disable 5", "disable 4"}})},
        {Material::DefaultBasicWireframe, "default/basic_wireframe 0 0 3 1 200",
         join({{"disable 8", "offset 0 0", "enable 6", "linewidth 1", "mv M", "color 0.5 1 1 0.8"},
               kDefault,
               {"disable 6"}})},
        {Material::DefaultPointSprites,
         "default/transparent 0 0 3 1 200 0:attenuation=v3f 1 0 0 1:point_size=f32 1",
         join({{"disable 8", "offset 0 0", "enable 7", "mv M", "color 0.5 1 1 0.8", "units reset"},
               kBind1,
               {"points 4 0 0 1"},
               kMesh,
               {"disable 7"}})},
        {Material::DefaultPointSpritesAdditive,
         "default/default_pointsprites_additive 0 0 3 3 200 0:attenuation=v3f 1 0 0 1:point_size=f32 1",
         join({{"disable 8", "offset 0 0", "enable 7", "mv M", "color 0.5 1 1 0.8", "units reset"},
               kBind1,
               {"points 4 0 0 1"},
               kMesh,
               {"disable 7"}})},
        {Material::DefaultSkyPlane, "default/default_skyplane 0 0 3 0 120",
         join({{"disable 8", "offset 0 0", "transforms P=I iP=I", "mv M", "color 0.5 1 1 0.8", "mv I"},
               kDefault,
               {"transforms P=(0,0,-1) iP=(0,0,1)"}})},
        {Material::DefaultOpaqueFog,
         "default/opaque_fog 2 1 3 0 80 fog 0:fog_falloff_mode=i32 0 1:fog_density=f32 1 2:fog_distances=v2f "
         "0 1 "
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
         "default/transparent_backface_culling_fog 2 0 3 1 200 fog 0:fog_falloff_mode=i32 0 "
         "1:fog_density=f32 1 "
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
    const Lines shadow_combined = join({{"color 0 0 0 0.4", "unit 0 32000114/02121230"},
                                        kBind1,
                                        {"unit 1 32303205/02121200"},
                                        kBind2,
                                        {"unit 2 32202105/02121230", "bind 2", "above 2", "mv (3,4,-5)"},
                                        kMesh,
                                        {"color 0.5 1 1 0.8", "mv M"}});
    const Lines shadow_single = join(
        {{"color 0 0 0 0.4", "units reset"}, kBind1, {"mv (3,4,-5)"}, kMesh, {"color 0.5 1 1 0.8", "mv M"}});
    const Lines text_combined_after_shadow = join(
        {{"unit 0 02001015/02121233 0 0 1 1", "bind 2", "unit 1 32001045/02120230 0 0 1 1", "bind 2",
          "unit 2 32301245/02120200 3 0.5 0 1", "bind 1", "unit 3 22303115/02121220", "bind 2", "above 3"},
         kMesh});
    const Lines text_two_pass =
        join({{"units reset", "color 0 0 1 0.8"}, kBind2, kMesh, {"color 1 0.5 0 0.8"}, kBind1, kMesh});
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
        {"stippled lines",
         Material::DefaultLinesSmooth,
         8,
         {true,
          false,
          {{"stipple_pattern", std::int32_t{0x0F0F}}, {"stipple_factor", std::int32_t{2}}, {"width", 3.0F}}},
         join({{"disable 8", "offset 0 0", "enable 5", "mv M", "color 0.5 1 1 0.8", "enable 4",
                "stipple 2 3855", "linewidth 3"},
               kDefault,
               {"disable 4", "disable 5", "disable 4"}})},
        {"point sprite without texture",
         Material::DefaultPointSprites,
         8,
         {false, false, {}},
         {"disable 8", "offset 0 0", "enable 7", "mv M", "color 0.5 1 1 0.8", "disable 7"}},
        {"split alpha without alpha",
         Material::DefaultTransparentSplitAlphaChannel,
         8,
         {true, false, {}},
         join({kHead, kDefault})},
        {"split alpha without colour",
         Material::DefaultTransparentSplitAlphaChannel,
         8,
         {false, true, {}},
         kHead},
        {"fog constants",
         Material::DefaultOpaqueFog,
         2,
         {true,
          false,
          {{"fog_falloff_mode", std::int32_t{2}},
           {"fog_density", 0.5F},
           {"fog_distances", Vector2<float>(1.0F, 9.0F)},
           {"fog_color", Color<float>(0.25F, 0.5F, 0.75F, 1.0F)}}},
         join({kFogHead, {"fog 2 0.5 1 9 0.25 0.5 0.75 1"}, kDefault})},
        {"text without outline, 8 units",
         Material::DefaultText,
         8,
         {true, false, colors},
         join({kHead, glyph_only})},
        {"text without outline, 2 units",
         Material::DefaultText,
         2,
         {true, false, colors},
         join({kHead, glyph_only})},
        {"text without glyphs", Material::DefaultText, 8, {false, true, colors}, kHead},
        {"shadowed text, 8 units",
         Material::DefaultTextShadowed,
         8,
         {true, true, colors},
         join({kHead, shadow_combined, text_combined_after_shadow})},
        {"shadowed text without outline, 8 units",
         Material::DefaultTextShadowed,
         8,
         {true, false, colors},
         join({kHead, shadow_single, {"color 1 0.5 0 0.8", "units reset", "bind 1"}, kMesh})},
        {"shadowed text without outline, 2 units",
         Material::DefaultTextShadowed,
         2,
         {true, false, colors},
         join({kHead, shadow_single, {"color 1 0.5 0 0.8", "units reset", "bind 1"}, kMesh})},
        // Both textures need both units for the text itself: no shadow.
        {"shadowed text, 2 units",
         Material::DefaultTextShadowed,
         2,
         {true, true, colors},
         join({kHead, text_two_pass})},
    };
    for (const Special& c : cases) {
        const kr::test::ScopedDeviceSetting setting("opengl.textures.num_units", c.units);
        const auto material = makeBuiltin(c.builtin);
        ASSERT_TRUE(material);
        EXPECT_EQ(recordSprite(*material, c.setup), c.expected) << c.what;
    }
}

// A material whose constant has another type than its drawing reads (a factory of someone else's)
// reports the entry and draws nothing of it, rather than reading another type's bytes.
TEST(FixedFunctionBuiltinMaterials, AConstantOfAnotherTypeIsReportedAndNotDrawn) {
    const auto lines = makeBuiltin(Material::DefaultLines);
    ASSERT_TRUE(lines);
    ASSERT_TRUE(lines->setNamedConstant(0, "width", std::int32_t{2}));
    dbg::PrintCapture capture;
    EXPECT_EQ(recordSprite(*lines, {true, false, {}}), kHead);
    EXPECT_EQ(capture.messages(),
              (std::vector<std::string>{"OpenGLFixedFunctionMaterial::render - WARNING - constant 0 of "
                                        "'default/lines' holds an 'i32' value; the entry is not drawn"}));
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

// -- the same scene through the ES 1.1 renderer, with combiners and with two passes ---------------------

namespace scene {

using engine::ManualStaticMeshResource;
using engine::OpenGLTexture;
using engine::OpenGLTextureInstance;

constexpr int kWidth = 48;
constexpr int kHeight = 40;
// Far enough down the view axis that a fragment's distance from the eye and its depth agree to well
// within a step of 8 bits: ES 2.0 fogs by the one, GL ES 1.1 may fog by the other.
constexpr float kDepth = -500.0F;

// An 8-bit RGBA picture, rows bottom first as GL takes them.
struct Picture {
    int width;
    int height;
    std::vector<std::uint8_t> rgba;
};

Picture makePicture(int width, int height, std::uint8_t (*texel)(int x, int y, int channel)) {
    Picture picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c) {
                picture.rgba.push_back(texel(x, y, c));
            }
        }
    }
    return picture;
}

const Picture& checker() {
    static const Picture picture = makePicture(8, 8, [](int x, int y, int c) -> std::uint8_t {
        const int values[4] = {32 * x, 32 * y, 200, (x + y) % 2 != 0 ? 255 : 128};
        return static_cast<std::uint8_t>(values[c]);
    });
    return picture;
}
const Picture& splitColour() {
    static const Picture picture = makePicture(4, 4, [](int x, int y, int c) -> std::uint8_t {
        const int values[4] = {60 * x, 255 - 60 * y, 100, 255};
        return static_cast<std::uint8_t>(values[c]);
    });
    return picture;
}
// Grey, so that its alpha and its red channel agree: the ES 2.0 shader reads the one, the combiners
// the other.
const Picture& splitAlpha() {
    static const Picture picture = makePicture(4, 4, [](int x, int y, int /*c*/) -> std::uint8_t {
        return static_cast<std::uint8_t>(50 + 40 * x + 10 * y);
    });
    return picture;
}
// The glyph a square, its outline the ring around it: the masks do not overlap.
const Picture& glyph() {
    static const Picture picture = makePicture(8, 8, [](int x, int y, int c) -> std::uint8_t {
        const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 5;
        return static_cast<std::uint8_t>(c < 3 || inside ? 255 : 0);
    });
    return picture;
}
// An outline that covers its glyph as well: the glyph must stay on top.
const Picture& coveringOutline() {
    static const Picture picture = makePicture(8, 8, [](int x, int y, int c) -> std::uint8_t {
        return static_cast<std::uint8_t>(c < 3 || (x >= 1 && x <= 6 && y >= 1 && y <= 6) ? 255 : 0);
    });
    return picture;
}
const Picture& outline() {
    static const Picture picture = makePicture(8, 8, [](int x, int y, int c) -> std::uint8_t {
        const bool ring = x >= 1 && x <= 6 && y >= 1 && y <= 6 && !(x >= 2 && x <= 5 && y >= 2 && y <= 5);
        return static_cast<std::uint8_t>(c < 3 || ring ? 255 : 0);
    });
    return picture;
}

std::string pictureText(const Picture& picture) {
    return "(" + std::to_string(picture.width) + "," + std::to_string(picture.height) + ",'" +
           kr::test::toHex(picture.rgba.data(), picture.rgba.size()) + "')";
}

// What the scene draws, back to front, in pixels; the reference rasteriser reads the same table.
struct Sprite {
    Material::Builtin material;
    float x, y, w, h;
    Color<float> color;
    const Picture* slot0;
    const Picture* slot1;
    std::vector<std::pair<std::string, ShaderConstantValue>> constants;
};

const Color<float> kClear(0.2F, 0.3F, 0.4F, 1.0F);
const Color<float> kFogColor(0.9F, 0.1F, 0.5F, 1.0F);
const Color<float> kGlyphColor(1.0F, 0.3F, 0.2F, 1.0F);
const Color<float> kOutlineColor(0.1F, 0.2F, 0.9F, 1.0F);

std::vector<Sprite> sprites() {
    return {
        {Material::DefaultTransparent, 2, 2, 16, 16, {1.0F, 0.8F, 0.6F, 0.75F}, &checker(), nullptr, {}},
        {Material::DefaultTransparentSplitAlphaChannel,
         12,
         8,
         12,
         12,
         {0.9F, 1.0F, 0.7F, 0.6F},
         &splitColour(),
         &splitAlpha(),
         {}},
        // Centred on the view axis (see kDepth).
        {Material::DefaultTransparentFog,
         20,
         16,
         8,
         8,
         {1.0F, 1.0F, 1.0F, 0.9F},
         &checker(),
         nullptr,
         {{"fog_distances", Vector2<float>(0.0F, 1000.0F)}, {"fog_color", kFogColor}}},
        {Material::DefaultText,
         4,
         20,
         16,
         16,
         {0.9F, 0.8F, 1.0F, 0.8F},
         &glyph(),
         &outline(),
         // The combiners ignore it; the ES 2.0 material draws glyphs and outlines apart only with it.
         {{"glyph_color", kGlyphColor},
          {"outline_color", kOutlineColor},
          {"atlased_rendering", std::int32_t{1}}}},
        {Material::DefaultText,
         30,
         22,
         16,
         16,
         {0.7F, 0.9F, 1.0F, 1.0F},
         &glyph(),
         &coveringOutline(),
         {{"glyph_color", kGlyphColor},
          {"outline_color", kOutlineColor},
          {"atlased_rendering", std::int32_t{1}}}},
    };
}
// A horizontal line through the middle of row 37, from x = 2 to 46.
const Color<float> kLineColor(1.0F, 1.0F, 0.0F, 0.5F);

std::string colorText(const Color<float>& c) {
    return "(" + number(c.r) + "," + number(c.g) + "," + number(c.b) + "," + number(c.a) + ")";
}

// Rasterises the scene with numpy: pixel centres inside each quad, nearest texels, the built-ins'
// texture arithmetic, fog by eye depth and source-alpha blending, rounded to 8 bits after each draw.
// Prints the expected RGB and a mask of the pixels to compare (the pixels around the line's ends are
// left out: which of them a line covers is the rasteriser's choice).
std::string reference() {
    std::string table = "[";
    for (const Sprite& s : sprites()) {
        table += "('" + std::to_string(s.material) + "'," + number(s.x) + "," + number(s.y) + "," +
                 number(s.w) + "," + number(s.h) + "," + colorText(s.color) + "," + pictureText(*s.slot0) +
                 "," + (s.slot1 != nullptr ? pictureText(*s.slot1) : "None") + "),";
    }
    table += "]";
    return kr::test::runPython(R"(
import numpy as np
W, H = )" + std::to_string(kWidth) +
                               ", " + std::to_string(kHeight) + R"(
SPLIT, FOG, TEXT = ')" + std::to_string(Material::DefaultTransparentSplitAlphaChannel) +
                               "', '" + std::to_string(Material::DefaultTransparentFog) + "', '" +
                               std::to_string(Material::DefaultText) + R"('
clear = np.array()" + colorText(kClear) +
                               R"()
fog_color = np.array()" + colorText(kFogColor) +
                               R"()
glyph_color = np.array()" + colorText(kGlyphColor) +
                               R"()
outline_color = np.array()" + colorText(kOutlineColor) +
                               R"()
line_color = np.array()" + colorText(kLineColor) +
                               R"()
sprites = )" + table + R"(
def picture(p):
    w, h, data = p
    return np.frombuffer(bytes.fromhex(data), dtype=np.uint8).reshape(h, w, 4) / 255.0
fb = np.tile(clear, (H, W, 1))
def blend(region, rgba):
    a = rgba[..., 3:4]
    fb[region] = np.round(np.clip(rgba * a + fb[region] * (1 - a), 0, 1) * 255) / 255
for kind, x, y, w, h, color, slot0, slot1 in sprites:
    color = np.array(color)
    ys, xs = np.mgrid[0:H, 0:W]
    cx, cy = xs + 0.5, ys + 0.5
    inside = (cx > x) & (cx < x + w) & (cy > y) & (cy < y + h)
    u, v = (cx[inside] - x) / w, (cy[inside] - y) / h
    def sample(p):
        t = picture(p)
        th, tw = t.shape[:2]
        return t[np.minimum((v * th).astype(int), th - 1), np.minimum((u * tw).astype(int), tw - 1)]
    t0 = sample(slot0)
    if kind == SPLIT:
        out = np.concatenate([t0[:, :3] * color[:3], sample(slot1)[:, 3:4] * t0[:, 3:4] * color[3]], axis=1)
    elif kind == TEXT:
        ag, ao = t0[:, 3:4], sample(slot1)[:, 3:4]
        rgb = np.clip(glyph_color[:3] * color[:3], 0, 1) * ag + np.clip(outline_color[:3] * color[:3], 0, 1) * ao * (1 - ag)
        out = np.concatenate([rgb, color[3] * np.maximum(ag, ao)], axis=1)
    else:
        out = t0 * color
        if kind == FOG:
            f = np.clip((1000.0 - 500.0) / (1000.0 - 0.0), 0, 1)
            out[:, :3] = f * out[:, :3] + (1 - f) * fog_color[:3]
    blend(inside, out)
row = 37
line = np.zeros((H, W), dtype=bool)
line[row, 2:46] = True
blend(line, np.tile(line_color, (44, 1)))
mask = np.ones((H, W), dtype=np.uint8)
mask[row, 0:3] = mask[row, 44:47] = 0
print((np.round(fb[..., :3] * 255).astype(np.uint8)).tobytes().hex())
print(mask.tobytes().hex())
)");
}

std::shared_ptr<OpenGLTextureInstance> upload(const Picture& picture,
                                              std::vector<std::shared_ptr<OpenGLTexture>>& keep) {
    auto texture = std::make_shared<OpenGLTexture>(nullptr);
    texture->setSize({picture.width, picture.height});
    texture->setMemorySize({picture.width, picture.height});
    auto& gl = engine::renderer::gl();
    gl.bindTexture(0x0DE1, texture->getGLName());                                       // GL_TEXTURE_2D
    gl.texImage2D(0x0DE1, 0, 0x1908, picture.width, picture.height, 0, 0x1908, 0x1401,  // RGBA, UNSIGNED_BYTE
                  picture.rgba.data());
    gl.bindTexture(0x0DE1, 0);
    keep.push_back(texture);
    auto instance = std::make_shared<OpenGLTextureInstance>(nullptr, texture);
    instance->refresh();
    instance->setWrap(0);
    instance->setFilter(0);  // nearest: texels land on pixels exactly
    return instance;
}

std::shared_ptr<ManualStaticMeshResource> quad() {
    const float vertices[] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1};
    const std::uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    auto mesh = std::make_shared<ManualStaticMeshResource>(nullptr, engine::URI());
    mesh->setData(engine::MeshResource::TriangleList, VertexDescription::predefinedVertexTexCoords(),
                  vertices, sizeof vertices, indices, sizeof indices, 6, 2);
    return mesh;
}

std::shared_ptr<ManualStaticMeshResource> line() {
    const float vertices[] = {2.0F, 37.5F, 0.0F, 46.0F, 37.5F, 0.0F};
    const std::uint16_t indices[] = {0, 1};
    auto mesh = std::make_shared<ManualStaticMeshResource>(nullptr, engine::URI());
    mesh->setData(engine::MeshResource::LineList, VertexDescription::predefinedVertex(), vertices,
                  sizeof vertices, indices, sizeof indices, 2, 2);
    return mesh;
}

using MaterialSource = std::function<std::shared_ptr<Material>(Material::Builtin)>;

// Records the scene with the materials `source` gives, executes it with `renderer` and reads the frame.
os::display::Pixels drawWith(engine::renderer::Renderer& renderer, const MaterialSource& source) {
    std::vector<std::shared_ptr<OpenGLTexture>> textures;
    const auto mesh = quad();
    const auto line_mesh = line();
    RenderPassState pass;
    pass.sort_mode = RenderPassState::BackToFront;
    // The eye looks at the frame's centre; depth -500 lands at 0.5.
    const float projection[16] = {
        2.0F / kWidth, 0, 0, 0, 0, 2.0F / kHeight, 0, 0, 0, 0, -0.001F, 0, 0, 0, 0, 1};
    std::memcpy(pass.transforms.projection, projection, sizeof projection);
    pass.transforms.viewport_width = kWidth;
    pass.transforms.viewport_height = kHeight;
    pass.transforms.update();

    RenderBatch batch;
    (void)batch.push(engine::renderer::BindDefaultFramebufferCommand{});
    engine::renderer::ViewportCommand viewport;
    viewport.width = kWidth;
    viewport.height = kHeight;
    (void)batch.push(viewport);
    engine::renderer::ClearCommand clear;
    clear.clear_color = 1;
    clear.red = kClear.r;
    clear.green = kClear.g;
    clear.blue = kClear.b;
    clear.alpha = kClear.a;
    clear.clear_depth = 1;
    clear.depth = 1.0F;
    (void)batch.push(clear);
    engine::renderer::SetTransformsCommand transforms;
    transforms.block = pass.transforms;
    (void)batch.push(transforms);

    std::vector<std::shared_ptr<Material>> materials;
    std::vector<std::shared_ptr<engine::MaterialBinding>> bindings;
    std::vector<RenderQueueEntry> entries;
    const std::vector<Sprite> scene = sprites();
    entries.reserve(scene.size() + 1);
    const auto add = [&](Material::Builtin builtin, engine::MeshResource& m, const Matrix4& modelView,
                         const Color<float>& color) -> engine::MaterialBinding* {
        materials.push_back(source(builtin));
        if (!materials.back()) {
            ADD_FAILURE() << "no material " << builtin;
            return nullptr;
        }
        bindings.push_back(materials.back()->createBinding());
        RenderQueueEntry entry;
        entry.binding = bindings.back().get();
        entry.material = materials.back().get();
        entry.mesh = &m;
        entry.model_view = modelView;
        entry.sort_depth = -kDepth;
        entry.color = color;
        entries.push_back(entry);
        return bindings.back().get();
    };
    for (const Sprite& s : scene) {
        Matrix4 modelView;
        Matrix4::multiply(modelView.m,
                          Matrix4::translation(s.x - kWidth / 2.0F, s.y - kHeight / 2.0F, kDepth).m,
                          Matrix4::scaling(s.w, s.h, 1.0F).m);
        engine::MaterialBinding* binding = add(s.material, *mesh, modelView, s.color);
        if (binding == nullptr) {
            return {};
        }
        binding->setTexture(0, upload(*s.slot0, textures));
        if (s.slot1 != nullptr) {
            binding->setTexture(1, upload(*s.slot1, textures));
        }
        for (const auto& [name, value] : s.constants) {
            engine::setNamedConstantOn(*binding, name, value);
        }
    }
    if (add(Material::DefaultLines, *line_mesh, Matrix4::translation(-kWidth / 2.0F, -kHeight / 2.0F, kDepth),
            kLineColor) == nullptr) {
        return {};
    }
    for (RenderQueueEntry& entry : entries) {
        entry.material->render(batch, pass, {&entry});
    }
    renderer.execute(batch);
    return os::display::readFramebuffer(0, 0, kWidth, kHeight);
}

// Through a fresh ES 1.1 context and fixed-function renderer with `units` texture units.
os::display::Pixels drawES11(int units) {
    const kr::test::ScopedDeviceSetting setting("opengl.textures.num_units", units);
    const kr::test::ScopedDeviceSetting version("opengl.version.major", 1);
    auto context = kr::test::makeCurrentGLContext(kWidth, kHeight, 1);
    if (!context) {
        return {};
    }
    os::display::Pixels pixels;
    {
        engine::renderer::FixedFunctionOpenGLRenderer renderer;
        // Constructing the renderer registered the built-ins with the manager.
        EXPECT_TRUE(engine::OpenGLFixedFunctionMaterialLoader::instance().isRegistered());
        pixels = drawWith(renderer, [](Material::Builtin builtin) {
            // Each load makes a material for the unit count of the moment; the manager would hand
            // back the first one it filed.
            auto result = engine::OpenGLFixedFunctionMaterialLoader::instance().load(
                engine::Resources::instance(), {}, Material::builtinURI(builtin), engine::URI(), {},
                Material::staticClassInfo());
            return std::static_pointer_cast<Material>(result.resource);
        });
    }
    engine::Resources::instance().flush();
    return pixels;
}

// Through an ES 2.0 context and renderer with the built-in GLSL materials of the engine package.
os::display::Pixels drawES20() {
    const kr::test::ScopedDeviceSetting version("opengl.version.major", 2);
    auto context = kr::test::makeCurrentGLContext(kWidth, kHeight, 2);
    if (!context) {
        return {};
    }
    engine::Resources& resources = engine::Resources::instance();
    os::display::Pixels pixels;
    {
        EXPECT_TRUE(kr::test::FolderArchonDb::mountFolder(
            "engine", std::string(kr::test::sourceDir()) + "/demo/engine"));
        engine::renderer::OpenGLES20Renderer renderer;
        pixels = drawWith(renderer, [&](Material::Builtin builtin) {
            return engine::casting::fast_cast<engine::OpenGLShaderMaterial>(
                resources.get<Material>(Material::builtinURI(builtin)));
        });
    }
    resources.unload("builtin", "material/default_.*");
    resources.unload("engine", "shader/.*");
    resources.unload("instance", "es20program/.*");
    resources.unloadUnreferencedResources();
    resources.flush();
    return pixels;
}

// The frame's RGB against the reference wherever the mask says so, within 3 of 255; the largest
// difference, or -1 when the frame is missing.
int compare(const os::display::Pixels& pixels, const std::string& expected, const std::string& mask,
            const std::string& what) {
    if (pixels.width != kWidth || pixels.height != kHeight) {
        ADD_FAILURE() << what << ": no frame";
        return -1;
    }
    int worst = 0;
    int differing = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const auto i = static_cast<std::size_t>(y * kWidth + x);
            if (mask[i] == 0) {
                continue;
            }
            for (std::size_t c = 0; c < 3; ++c) {
                const int want = static_cast<std::uint8_t>(expected[i * 3 + c]);
                const int got = pixels.at(x, y)[c];
                worst = std::max(worst, std::abs(want - got));
                if (std::abs(want - got) > 3 && ++differing <= 5) {
                    ADD_FAILURE() << what << ": pixel (" << x << "," << y << ") channel " << c << " is "
                                  << got << ", expected " << want;
                }
            }
        }
    }
    EXPECT_EQ(differing, 0) << what << ", worst difference " << worst;
    return worst;
}

std::string rgbOf(const os::display::Pixels& pixels) {
    std::string rgb;
    for (std::size_t i = 0; i + 3 < pixels.rgba.size(); i += 4) {
        rgb.append(reinterpret_cast<const char*>(pixels.rgba.data() + i), 3);
    }
    return rgb;
}

}  // namespace scene

// Translucent, split-alpha, fogged and outlined-text sprites and a line: with 8 units the text is one
// pass of four combiners, with 2 it is two passes; both frames read back as numpy draws the scene, and
// as the ES 2.0 renderer draws it with its own built-in materials.
TEST(FixedFunctionBuiltinMaterials, SceneDrawsAsComputedWithCombinersWithTwoPassesAndOnES20) {
    const std::string output = scene::reference();
    const std::size_t newline = output.find('\n');
    ASSERT_NE(newline, std::string::npos);
    const std::string expected = kr::test::fromHex(output.substr(0, newline));
    const std::string mask =
        kr::test::fromHex(output.substr(newline + 1, output.find('\n', newline + 1) - newline - 1));
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(scene::kWidth * scene::kHeight * 3));
    ASSERT_EQ(mask.size(), static_cast<std::size_t>(scene::kWidth * scene::kHeight));
    const os::display::Pixels combiners = scene::drawES11(8);
    const os::display::Pixels two_passes = scene::drawES11(2);
    (void)scene::compare(combiners, expected, mask, "8 units");
    (void)scene::compare(two_passes, expected, mask, "2 units");
    const os::display::Pixels es20 = scene::drawES20();
    (void)scene::compare(es20, scene::rgbOf(combiners), mask, "ES 2.0 against ES 1.1 with 8 units");
}
