/*
 * Checks the built-in ES 2.0 materials at three levels. First a hand-written table gives the
 * expected properties, constants, passes and shader combos of each material, and loaded materials
 * are compared with it by readable names such as "text.vert[] text.frag[]". Then materials render
 * into a batch that is only recorded, which shows which passes draw and when the line width is
 * set. Last, one quad is really drawn and its pixels are compared with a numpy calculation. A
 * fixture subclass swaps in shaders that do not compile to test failure handling.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/DefaultMaterialProperties.h"
#include "engine/renderer/OpenGLES20Commands.h"
#include "engine/renderer/OpenGLES20GPUProgram.h"
#include "engine/renderer/OpenGLES20Materials.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLES20Shader.h"
#include "engine/renderer/OpenGLShaderMaterial.h"
#include "engine/renderer/OpenGLShaderMaterialBinding.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/renderer/OpenGLTextureInstance.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/Resources.h"
#include "os/display/Pixels.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Pictures.h"
#include "tests/support/Python.h"
#include "tests/support/RenderStream.h"
#include "tests/support/TempDir.h"

namespace {

using engine::MaterialProperties;
using engine::OpenGLES20GPUProgram;
using engine::OpenGLShaderMaterial;
using engine::Resources;
using engine::ShaderConstantValue;
using engine::URI;
using engine::VertexDescription;
using engine::renderer::RenderBatch;
using engine::renderer::RenderQueueEntry;
using Presets = engine::renderer::DefaultMaterialProperties;
namespace r = engine::renderer;

const std::string kShaderDir = "engine://shader/es20/";

// "default.vert[VARYING_COLOR,SPLIT_ALPHA]" for a shader of the engine's es20 folder.
std::string shaderName(const engine::OpenGLES20Shader& shader) {
    std::string file = shader.getURI().getURI();
    // Cuts off the query part, so "default.vert?defines=FOG" becomes "default.vert". Without a
    // question mark find returns npos and substr keeps the whole string.
    file = file.substr(0, file.find('?'));
    // rfind with position 0 can only match at the start, which makes this a prefix test. A shader
    // from elsewhere keeps its full URI and so cannot be mistaken for one of the engine's.
    if (file.rfind(kShaderDir, 0) == 0) {
        file = file.substr(kShaderDir.size());
    }
    std::string defines;
    // The defines keep the order they were given in, so the same set in another order gives
    // another name and fails a comparison.
    for (const std::string& define : shader.getDefines()) {
        defines += (defines.empty() ? "" : ",") + define;
    }
    return file + "[" + defines + "]";
}

// Gives 0, GL's name for no program, when the pointer is null or the program is of another kind.
std::uint32_t glName(const engine::OpenGLGPUProgramResource* program) {
    const auto* const es20 = OpenGLES20GPUProgram::fast_cast(program);
    return es20 != nullptr ? es20->getGLName() : 0;
}

// The text has the same form as combo() builds for the expected side. "(none)" covers a null
// program as well as one without both shaders.
std::string comboName(const engine::OpenGLGPUProgramResource* program) {
    const auto* const es20 = OpenGLES20GPUProgram::fast_cast(program);
    if (es20 == nullptr || es20->getVertexShader() == nullptr || es20->getFragmentShader() == nullptr) {
        return "(none)";
    }
    return shaderName(*es20->getVertexShader()) + " " + shaderName(*es20->getFragmentShader());
}

// A mesh of a given layout whose binding and drawing record ops 18 and 19.
class LayoutMesh final : public engine::MeshResource {
public:
    explicit LayoutMesh(const VertexDescription& layout) { setVertexDescription(layout); }
    // The mesh owns no buffers. Its commands only mark the places in the recorded stream where
    // binding and drawing happen, so a batch that contains them is for inspection and not for
    // execution.
    void bind(RenderBatch& batch) override { (void)batch.push(r::BindVertexBufferCommand{}); }
    void draw(RenderBatch& batch) override { (void)batch.push(r::DrawArraysCommand{}); }
    [[nodiscard]] std::optional<engine::BoundingBox> getBounds() const override { return std::nullopt; }
};

// The engine package's shaders, and the built-in materials installed, as the shader renderer does.
class ES20Materials : public kr::test::HeadlessGLTest {
protected:
    // The order matters: GL has to be up and the shader folder mounted before a material is asked
    // for, because loading one compiles its shaders.
    void SetUp() override {
        HeadlessGLTest::SetUp();
        mountEngine(std::string(kr::test::sourceDir()) + "/demo/engine");
        engine::OpenGLShaderMaterialLoader::instance().installBuiltinLoaders(Resources::instance());
    }
    void TearDown() override {
        // The test's own references go first. While they are held, the materials and the programs
        // they depend on still count as referenced and would survive the unloading of unreferenced
        // resources below.
        held.clear();
        Resources& resources = Resources::instance();
        resources.unload("builtin", "material/default_.*");
        resources.unload("engine", "shader/.*");
        resources.unload("instance", "es20program/.*");
        resources.unloadUnreferencedResources();
        resources.flush();
        HeadlessGLTest::TearDown();
    }

    // A later database takes the name "engine" over from the earlier ones.
    static void mountEngine(const std::string& folder) {
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("engine", folder));
    }

    // Fetches a built-in material through the resource system, as engine code would, and keeps a
    // reference to it until TearDown. A failed load is reported here and returned as null, so
    // callers still have to check the pointer.
    std::shared_ptr<OpenGLShaderMaterial> material(const std::string& path) {
        auto found = engine::casting::fast_cast<OpenGLShaderMaterial>(
            Resources::instance().get<engine::Material>(URI("builtin", path)));
        EXPECT_NE(found, nullptr) << path;
        if (found) {
            held.push_back(found);
        }
        return found;
    }

    // Keeps loaded materials alive for the whole test. Tests compare raw program pointers across
    // materials, and a program freed in between could have its address reused by another one.
    std::vector<std::shared_ptr<OpenGLShaderMaterial>> held;
};

// ---------------------------------------------------------------------------------------------
// The table of the 22 materials

// The vertex layouts L1-L16 the passes register programs for, as the materials' documentation
// tables them: each element's kind, type and count, packed one after another, and the stride the
// table gives, which the packing must reach.
struct LayoutElement {
    // One of VertexDescription's Slot_ values, which also serves as the index that layout.has()
    // takes.
    std::size_t slot;
    VertexDescription::DataType type;
    std::uint32_t count;
};
struct LayoutRow {
    std::vector<LayoutElement> elements;
    std::uint32_t stride;
};

using V = VertexDescription;
constexpr LayoutElement kPosition3{V::Slot_Vertex, V::DataType_F32, 3};
constexpr LayoutElement kPosition2{V::Slot_Vertex, V::DataType_F32, 2};
constexpr LayoutElement kUV{V::Slot_TexCoord, V::DataType_F32, 2};
constexpr LayoutElement kColorF{V::Slot_Color, V::DataType_F32, 4};
constexpr LayoutElement kColorB{V::Slot_Color, V::DataType_U8, 4};
constexpr LayoutElement kPointSize{V::Slot_PointSize, V::DataType_F32, 1};

// Layout L1 is the first row. The stride is written out by hand as a check on the elements: the
// skinned layout L6 has 12 bytes of position, 8 of texture coordinates, 4 of weights and 4 of
// indices, 28 in all.
const LayoutRow kLayoutRows[] = {
    {{kPosition3, kUV}, 20},
    {{kPosition2, kUV}, 16},
    {{kPosition2, kUV, kColorF}, 32},
    {{kPosition3, kUV, kColorF}, 36},
    {{kPosition3, kUV, kColorB}, 24},
    {{kPosition3, kUV, {V::Slot_BoneWeights, V::DataType_U16, 2}, {V::Slot_BoneIndices, V::DataType_U16, 2}},
     28},
    {{kPosition3}, 12},
    {{kPosition2}, 8},
    {{kPosition3, kColorF}, 28},
    {{kPosition2, kColorF}, 24},
    {{kPosition3, kColorB}, 16},
    {{kPosition2, kColorB}, 12},
    {{kPosition3, kPointSize}, 16},
    {{kPosition2, kPointSize}, 12},
    {{kPosition3, kColorF, kPointSize}, 32},
    {{kPosition3, kColorB, kPointSize}, 20},
};

std::uint32_t bytesPerComponent(VertexDescription::DataType type) {
    switch (type) {
        case V::DataType_U8:
            return 1;
        case V::DataType_U16:
            return 2;
        default:
            return 4;  // the tables use no other type than f32
    }
}

// Layout `number` (1-16).
VertexDescription layoutNumber(int number) {
    // Layouts are numbered from 1 and the array from 0; numbers outside 1 to 16 are not checked
    // for.
    const LayoutRow& row = kLayoutRows[number - 1];
    VertexDescription layout;
    std::uint32_t offset = 0;
    for (const LayoutElement& element : row.elements) {
        // Each element starts where the one before it ended. For L6 the offsets are 0, 12, 20 and
        // 24. They matter because the result is used as a lookup key in a pass's program map and
        // has to compare equal to the registered layout.
        layout.setElement(element.slot,
                          VertexDescription::Element::make(element.type, element.count, offset));
        offset += element.count * bytesPerComponent(element.type);
    }
    // Guards the table itself: a mistyped element or stride is reported here under its layout
    // number, and not only as a puzzling failed lookup later.
    EXPECT_EQ(offset, row.stride) << "L" << number;
    layout.setStride(offset);
    return layout;
}

// What one render pass of a material should look like. An initialiser may stop early: the
// remaining members then mean no layout variants, no line width hook and no filter.
struct ExpectedPass {
    std::string default_combo;                   // "(none)" for no default program
    std::map<int, std::string> combo_by_layout;  // layout number (1-16) to combo
    // Whether the pass's pre_draw hook is applyLineWidth.
    bool line_width = false;
    std::string filter;  // "", "unatlased", "outlined", "atlased"
};

std::string combo(const std::string& vertex, const std::string& fragment) {
    return vertex + " " + fragment;
}

// The default recipe's pass with the extra define `extra` (empty for none) on both textured stages.
ExpectedPass defaultPass(const std::string& extra) {
    // The extra define stands alone in some lists and follows another define in others, so it is
    // needed with and without a leading comma. With "FOG" the second combo's vertex part is
    // "default.vert[VARYING_COLOR,FOG]"; with an empty extra it is "default.vert[VARYING_COLOR]".
    const std::string tail = extra.empty() ? "" : "," + extra;
    const std::string alone = extra;
    const std::string t1 = combo("default.vert[" + alone + "]", "default.frag[" + alone + "]");
    const std::string t2 =
        combo("default.vert[VARYING_COLOR" + tail + "]", "default.frag[VARYING_COLOR" + tail + "]");
    // Skinning only concerns the vertex stage, so the fragment shader is the same as in the plain
    // combo.
    const std::string t3 = combo("default.vert[USE_SKINNING" + tail + "]", "default.frag[" + alone + "]");
    // The untextured combos do not take the extra define. Fog and split alpha materials therefore
    // share these two programs with the plain ones.
    const std::string t4 = combo("default_notex.vert[]", "default_notex.frag[]");
    const std::string t5 = combo("default_notex.vert[VARYING_COLOR]", "default_notex.frag[VARYING_COLOR]");
    // The plain textured program doubles as the default. The four layouts with a point size, L13
    // to L16, do not appear in this recipe.
    return {t1,
            {{1, t1},
             {2, t1},
             {3, t2},
             {4, t2},
             {5, t2},
             {6, t3},
             {7, t4},
             {8, t4},
             {9, t5},
             {10, t5},
             {11, t5},
             {12, t5}}};
}

// Differs from the default recipe in that L7, position alone, gets a point sprite program too. A
// point size in the layout adds HAS_POINTSIZE_ATTRIBUTE to the vertex stage, and a colour switches
// both stages to VARYING_COLOR.
ExpectedPass pointSpritePass() {
    const std::string p1 = combo("default_pointsprites.vert[]", "default_pointsprites.frag[CONSTANT_COLOR]");
    const std::string p2 = combo("default_pointsprites.vert[HAS_POINTSIZE_ATTRIBUTE]",
                                 "default_pointsprites.frag[CONSTANT_COLOR]");
    const std::string p3 = combo("default_pointsprites.vert[HAS_POINTSIZE_ATTRIBUTE,VARYING_COLOR]",
                                 "default_pointsprites.frag[VARYING_COLOR]");
    return {p1, {{7, p1}, {13, p2}, {14, p2}, {15, p3}, {16, p3}}};
}

// Text passes have a default program and no variants per layout. Which of them draw is decided for
// each entry by the filter named last.
std::vector<ExpectedPass> textPasses() {
    return {{combo("text.vert[]", "text.frag[]"), {}, false, "unatlased"},
            {combo("text_outline.vert[]", "text_outline.frag[]"), {}, false, "outlined"},
            {combo("text.vert[]", "text_glyph.frag[]"), {}, false, "atlased"}};
}

using Constants = std::vector<std::pair<std::string, ShaderConstantValue>>;

// The order in these lists counts, because the test compares constants by index. The bone matrices
// default to an empty array.
const Constants kBones = {{"bone_matrices", engine::ShaderConstantArray{}}};
// The fog constants come after the bone matrices, since the fog materials use the default recipe
// with its skinned variant.
const Constants kFog = {{"bone_matrices", engine::ShaderConstantArray{}},
                        {"fog_falloff_mode", std::int32_t{0}},
                        {"fog_density", 1.0F},
                        {"fog_distances", Vector2<float>{0, 1}},
                        {"fog_color", Color<float>{0, 0, 0, 0}}};
const Constants kText = {{"atlased_rendering", std::int32_t{0}},
                         {"glyph_color", Color<float>{1, 1, 1, 1}},
                         {"outline_color", Color<float>{1, 1, 1, 1}}};

// One material of the table: its path in the "builtin" database and what loading that path should
// produce.
struct MaterialRow {
    const char* path;
    MaterialProperties properties;
    Constants constants;
    std::vector<ExpectedPass> passes;
};

MaterialProperties named(const char* name, const MaterialProperties& preset) {
    return {name, preset};
}

// Builds the expected side by composing recipes, so a change to a shared recipe shows up in each
// material that uses it. The passes are listed in drawing order.
std::vector<MaterialRow> materialTable() {
    const ExpectedPass plain = defaultPass("");
    ExpectedPass lines = plain;
    lines.line_width = true;
    MaterialProperties additive = named("default/default_pointsprites_additive", Presets::pointSprite());
    additive.blend_mode = MaterialProperties::BlendMode_Additive;
    Constants linesSmooth = kBones;
    linesSmooth.emplace_back("width", 1.0F);
    // This copy has to be taken at exactly this point: default_lines has the bone matrices and the
    // width, while the stipple constants added next belong to default_lines_smooth only.
    const Constants linesConstants = linesSmooth;
    linesSmooth.emplace_back("stipple_pattern", std::int32_t{0});
    linesSmooth.emplace_back("stipple_factor", std::int32_t{1});
    Constants shadowed = kText;
    shadowed.emplace_back("shadow_color", Color<float>{0, 0, 0, 0});
    shadowed.emplace_back("shadow_offset", Vector2<float>{2, 2});
    // The shadow pass comes first and has no filter, so it draws for any text entry. The three
    // passes of the plain text material follow it in their usual order.
    std::vector<ExpectedPass> shadowedPasses = {{combo("text_shadowed.vert[]", "text_shadowed.frag[]"), {}}};
    for (const ExpectedPass& pass : textPasses()) {
        shadowedPasses.push_back(pass);
    }
    const ExpectedPass fog = defaultPass("FOG");
    // Two rows stand out. The basic wireframe has properties but neither constants nor passes, and
    // the sky plane pairs its own vertex shader with the default fragment shader and has no layout
    // variants.
    return {
        {"material/default_background", Presets::background(), kBones, {plain}},
        {"material/default_opaque", Presets::opaque(), kBones, {plain}},
        {"material/default_opaque_no_culling", Presets::opaqueNoCulling(), kBones, {plain}},
        {"material/default_sky", Presets::sky(), kBones, {plain}},
        {"material/default_transparent", Presets::transparent(), kBones, {plain}},
        {"material/default_transparent_overlay", Presets::transparentOverlay(), kBones, {plain}},
        {"material/default_transparent_additive", Presets::transparentAdditive(), kBones, {plain}},
        {"material/default_transparent_backface_culling",
         Presets::transparentBackfaceCulling(),
         kBones,
         {plain}},
        {"material/default_transparent_splitalphachannel",
         Presets::transparentSplitAlphaChannel(),
         kBones,
         {defaultPass("SPLIT_ALPHA")}},
        {"material/default_opaque_overlay", Presets::opaqueOverlay(), kBones, {plain}},
        {"material/default_lines", named("default/lines", Presets::transparent()), linesConstants, {lines}},
        {"material/default_lines_smooth",
         named("default/lines_smooth", Presets::transparent()),
         linesSmooth,
         {lines}},
        {"material/default_basic_wireframe", Presets::transparent(), {}, {}},
        {"material/default_pointsprites",
         Presets::pointSprite(),
         {{"attenuation", Vector3<float>{1, 0, 0}}, {"point_size", 1.0F}},
         {pointSpritePass()}},
        {"material/default_pointsprites_additive",
         additive,
         {{"attenuation", Vector3<float>{1, 0, 0}}, {"point_size", 1.0F}},
         {pointSpritePass()}},
        {"material/default_skyplane",
         named("default/default_skyplane", Presets::sky()),
         {},
         {{combo("skyplane.vert[]", "default.frag[]"), {}}}},
        {"material/default_opaque_fog", named("default/opaque_fog", Presets::opaque()), kFog, {fog}},
        {"material/default_transparent_fog",
         named("default/transparent_fog", Presets::transparent()),
         kFog,
         {fog}},
        {"material/default_transparent_additive_fog",
         named("default/transparent_additive_fog", Presets::transparentAdditive()),
         kFog,
         {fog}},
        {"material/default_transparent_backface_culling_fog",
         named("default/transparent_backface_culling_fog", Presets::transparentBackfaceCulling()),
         kFog,
         {fog}},
        {"material/default_text", named("default/text", Presets::transparent()), kText, textPasses()},
        {"material/default_text_shadowed", named("default/text_shadowed", Presets::transparent()), shadowed,
         shadowedPasses},
    };
}

// Hooks are plain function pointers, so they are recognised by address. An unknown one becomes
// "(other)", which matches no expected name and makes the comparison fail instead of passing as
// unfiltered.
std::string filterName(OpenGLShaderMaterial::FilterHook filter) {
    if (filter == nullptr) {
        return "";
    }
    if (filter == &engine::isUnatlasedText) {
        return "unatlased";
    }
    if (filter == &engine::isOutlinedAtlasedText) {
        return "outlined";
    }
    return filter == &engine::isAtlasedText ? "atlased" : "(other)";
}

// The option lines "// glslang: -DA -DB" of a shader of demo/engine/shader/es20/, as define lists.
std::set<std::string> checkedDefineLists(const std::string& file) {
    std::ifstream in(std::string(kr::test::sourceDir()) + "/demo/engine/shader/es20/" + file);
    std::set<std::string> lists = {""};  // the shader as it stands
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t at = line.find("// glslang:");
        if (at == std::string::npos) {
            continue;
        }
        // Skips the 11 characters of "// glslang:". A line "// glslang: -DUSE_SKINNING -DFOG" then
        // ends up in the set as "USE_SKINNING,FOG", the form shaderName puts between its brackets.
        std::istringstream words(line.substr(at + 11));
        std::string word;
        std::string list;
        while (words >> word) {
            list += (list.empty() ? "" : ",") + word.substr(2);  // without "-D"
        }
        lists.insert(list);
    }
    return lists;
}

TEST_F(ES20Materials, EveryBuiltinLoadsWithItsPropertiesConstantsPassesAndPrograms) {
    // Remembers the first program seen for each combo over all the materials, so that sharing
    // between materials can be checked and not just sharing within one.
    std::map<std::string, const engine::OpenGLGPUProgramResource*> programByCombo;
    for (const MaterialRow& row : materialTable()) {
        SCOPED_TRACE(row.path);
        const auto made = material(row.path);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getURI(), URI("builtin", row.path));
        EXPECT_EQ(made->getLoader(), &engine::OpenGLShaderMaterialLoader::instance());
        EXPECT_EQ(made->properties, row.properties) << made->properties.name;

        const auto& constants = made->getNamedConstants();
        // The sizes are asserted first because the loop below indexes both lists with the same
        // counter. The same goes for the passes.
        ASSERT_EQ(constants.size(), row.constants.size());
        for (std::size_t i = 0; i < constants.size(); ++i) {
            EXPECT_EQ(constants[i].name, row.constants[i].first);
            EXPECT_EQ(constants[i].default_value, row.constants[i].second) << constants[i].name;
        }

        auto& passes = made->getRenderPasses();
        ASSERT_EQ(passes.size(), row.passes.size());
        for (std::size_t p = 0; p < passes.size(); ++p) {
            SCOPED_TRACE("pass " + std::to_string(p));
            const ExpectedPass& want = row.passes[p];
            EXPECT_EQ(comboName(passes[p].default_program), want.default_combo);
            // Compares two truth values, so the check works both ways: a line material must have
            // the hook and any other must not.
            EXPECT_EQ(passes[p].pre_draw == &engine::applyLineWidth, want.line_width);
            EXPECT_EQ(passes[p].post_draw, nullptr);
            EXPECT_EQ(filterName(passes[p].filter), want.filter);
            // With equal sizes and each expected layout found below, the pass cannot hold a
            // variant that the table does not name.
            ASSERT_EQ(passes[p].programs.size(), want.combo_by_layout.size());
            for (const auto& [number, expected] : want.combo_by_layout) {
                const auto found = passes[p].programs.find(layoutNumber(number));
                ASSERT_NE(found, passes[p].programs.end()) << "L" << number;
                EXPECT_EQ(comboName(found->second), expected) << "L" << number;
            }
            // Gathers the default program and the layout variants, so that both go through the
            // same checks. A program serving several layouts occurs more than once, which does no
            // harm.
            std::vector<const engine::OpenGLGPUProgramResource*> programs = {passes[p].default_program};
            for (const auto& [layout, program] : passes[p].programs) {
                programs.push_back(program);
            }
            for (const auto* program : programs) {
                if (program == nullptr) {
                    continue;
                }
                EXPECT_TRUE(program->isLinked());
                // Passes refer to programs by raw pointer, so the material must list each one as a
                // dependency. The cast is needed because shared_from_this on a const program
                // yields a pointer to const.
                EXPECT_TRUE(made->hasDependency(
                    std::const_pointer_cast<engine::Resource>(program->shared_from_this())));
                // Equal combos are one program, whichever material asked for them.
                const auto [at, fresh] = programByCombo.emplace(comboName(program), program);
                // emplace leaves an existing entry alone, so "at" is the program first seen with
                // this combo. A second program object for the same shaders and defines would
                // differ from it.
                EXPECT_EQ(at->second, program) << at->first;
                // Every variant the materials build is one the shader check validates.
                const auto* const es20 = OpenGLES20GPUProgram::fast_cast(program);
                for (const auto* shader : {es20->getVertexShader(), es20->getFragmentShader()}) {
                    const std::string name = shaderName(*shader);
                    const std::string file = name.substr(0, name.find('['));
                    // Takes the part between the brackets. For "default.frag[FOG]", 17 characters
                    // with a file name of 12, it starts at 13 and is 17 - 12 - 2 = 3 characters
                    // long.
                    const std::string defines = name.substr(file.size() + 1, name.size() - file.size() - 2);
                    EXPECT_EQ(checkedDefineLists(file).count(defines), 1U)
                        << name << " has no \"// glslang:\" line";
                }
            }
        }
    }
    // Five programs from the plain recipe, three more each for split alpha and fog, three for
    // point sprites, one for the sky plane, three for text and one for its shadow: 5 + 3 + 3 + 3 +
    // 1 + 3 + 1 = 19.
    EXPECT_EQ(programByCombo.size(), 19U);
}

// The vertex data a linked program reads, by the kinds of vertex data its active attributes are fed
// from (GL's own report of the program, whatever the sources declare).
std::set<std::size_t> slotsRead(std::uint32_t program) {
    // Maps the attribute names used in the shaders to the slots of a vertex layout. An attribute
    // missing here is reported below and left out of the result, so a new shader input needs a
    // line in this map.
    const std::map<std::string, std::size_t> slotOf = {
        {"v_position", V::Slot_Vertex},
        {"v_normal", V::Slot_Normal},
        {"v_color", V::Slot_Color},
        {"v_tex_coord_0", V::Slot_TexCoord},
        {"v_tex_coord_1", V::Slot_TexCoord2},
        {"v_point_size", V::Slot_PointSize},
        {"v_bone_weights", V::Slot_BoneWeights},
        {"v_bone_indices", V::Slot_BoneIndices},
    };
    GLint count = 0;
    // GL counts an attribute as active only if the linked program really uses it. One that is
    // declared and then ignored is not listed, which is what makes the comparison with a layout
    // strict.
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    std::set<std::size_t> slots;
    for (GLint i = 0; i < count; ++i) {
        char name[64] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        const auto found = slotOf.find(name);
        EXPECT_NE(found, slotOf.end()) << name;
        if (found != slotOf.end()) {
            slots.insert(found->second);
        }
    }
    return slots;
}

// A pass's program for a layout is the variant that reads what the layout holds: colours where it has
// them, bone data for the skinned layout, point sizes where they come per vertex, texture coordinates
// only where there are some.
TEST_F(ES20Materials, EachLayoutsProgramReadsExactlyTheVertexDataItHolds) {
    // Counts the comparisons, so that the test cannot pass merely because the loops had nothing to
    // go through.
    int checked = 0;
    for (const MaterialRow& row : materialTable()) {
        SCOPED_TRACE(row.path);
        const auto made = material(row.path);
        ASSERT_NE(made, nullptr);
        for (const auto& pass : made->getRenderPasses()) {
            for (const auto& [layout, program] : pass.programs) {
                std::set<std::size_t> inLayout;
                // Turns the layout into the same kind of set as slotsRead returns. Only the
                // presence of a slot counts here, so float and byte colours give equal sets.
                for (std::size_t slot = 0; slot < V::SlotCount; ++slot) {
                    if (layout.has(slot)) {
                        inLayout.insert(slot);
                    }
                }
                EXPECT_EQ(slotsRead(glName(program)), inLayout) << comboName(program);
                ++checked;
            }
        }
    }
    // 12 layouts in each of the 16 default-recipe materials, 5 in each point-sprite one.
    EXPECT_EQ(checked, 16 * 12 + 2 * 5);
}

TEST_F(ES20Materials, AMeshLayoutPicksItsVariantOrTheBestScoringOne) {
    const auto opaque = material("material/default_opaque");
    ASSERT_NE(opaque, nullptr);
    auto& pass = opaque->getRenderPasses()[0];
    // The first layout is registered as L5 and is found directly. No registered layout has
    // normals, so the other two get the closest match: with texture coordinates the plain textured
    // program, without them the untextured one.
    const struct {
        const char* layout;
        const char* combo;
    } cases[] = {
        {"vertex<f32,3>|tex_coord<f32,2>|color<u8,4>",
         "default.vert[VARYING_COLOR] default.frag[VARYING_COLOR]"},
        {"vertex<f32,3>|normal<f32,3>|tex_coord<f32,2>", "default.vert[] default.frag[]"},
        {"vertex<f32,3>|normal<f32,3>", "default_notex.vert[] default_notex.frag[]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(comboName(pass.programFor(VertexDescription::fromString(c.layout))), c.combo) << c.layout;
    }
}

// A copy of the engine's shaders in which two variants do not compile.
class ES20MaterialsBrokenShaders : public ES20Materials {
protected:
    // The base class mounts the real shaders first. The altered copy is mounted afterwards under
    // the same name and takes over, before any material has been loaded, so the shaders' URIs stay
    // the same as usual.
    void SetUp() override {
        ES20Materials::SetUp();
        const std::string source = std::string(kr::test::sourceDir()) + "/demo/engine/shader/es20/";
        for (const char* file : {"default.vert", "default.frag", "default_notex.vert", "default_notex.frag",
                                 "text.vert", "text.frag", "text_glyph.frag", "text_outline.vert",
                                 "text_outline.frag", "text_shadowed.vert", "text_shadowed.frag"}) {
            std::ifstream in(source + file);
            std::stringstream text;
            text << in.rdbuf();
            std::string contents = text.str();
            // The bad line sits inside the #ifdef, so only the variant with VARYING_COLOR fails to
            // compile. The variant without defines, built from the same file, still works.
            if (std::string(file) == "default_notex.frag") {
                contents += "#ifdef VARYING_COLOR\nnot glsl;\n#endif\n";
            } else if (std::string(file) == "text_outline.frag") {
                contents += "not glsl;\n";
            }
            dir.write(std::string("shader/es20/") + file, contents);
        }
        // Mounted only after the loop has written the files, so the folder is complete when
        // shaders are first looked up in it.
        mountEngine(dir.path());
    }

    // A member and not a local of SetUp, so the folder belongs to the fixture and lasts through
    // the test and its TearDown.
    kr::test::TempDir dir;
};

TEST_F(ES20MaterialsBrokenShaders, AFailingComboIsReportedOnceAndLeavesItsLayoutsOut) {
    // The message names the two shader files without their defines, so a failing variant is
    // reported under the same text as any other variant of that pair.
    const std::string notex =
        "OpenGLES20 Materials - Unable to load shader combo (vertex/fragment): "
        "\"engine://shader/es20/default_notex.vert\"/\"engine://shader/es20/default_notex.frag\"";
    const std::string outline =
        "OpenGLES20 Materials - Unable to load shader combo (vertex/fragment): "
        "\"engine://shader/es20/text_outline.vert\"/\"engine://shader/es20/text_outline.frag\"";
    // Counts messages equal to the whole text and not those that merely contain it, so extra words
    // in the message would count as a miss.
    const auto count = [](const dbg::PrintCapture& capture, const std::string& text) {
        const std::vector<std::string> messages = capture.messages();
        return std::count(messages.begin(), messages.end(), text);
    };

    dbg::PrintCapture capture;
    const auto made = engine::buildDefaultMaterial(nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    // Four layouts ask for the failing combo, yet it is reported a single time.
    EXPECT_EQ(count(capture, notex), 1);
    const auto& programs = made->getRenderPasses()[0].programs;
    EXPECT_EQ(programs.size(), 8U);  // L9 to L12 are left out
    for (int number = 9; number <= 12; ++number) {
        EXPECT_EQ(programs.count(layoutNumber(number)), 0U) << "L" << number;
    }
    // The untextured variant without colours comes from the same two files and must not be dragged
    // along by its sibling's failure.
    EXPECT_EQ(comboName(programs.at(layoutNumber(7))), "default_notex.vert[] default_notex.frag[]");

    // The text materials leave out the outline pass; the shadowed one copies what the text one has.
    capture.clear();
    const auto text = material("material/default_text");
    const auto shadowed = material("material/default_text_shadowed");
    ASSERT_TRUE(text && shadowed);
    // Both text materials have been loaded by now, but the shadowed one takes over the finished
    // passes and does not try the outline shaders again. One message is therefore expected and not
    // two.
    EXPECT_EQ(count(capture, outline), 1);
    ASSERT_EQ(text->getRenderPasses().size(), 2U);
    // With the outline pass gone, the glyph pass moves up from index 2 to index 1.
    EXPECT_EQ(filterName(text->getRenderPasses()[1].filter), "atlased");
    ASSERT_EQ(shadowed->getRenderPasses().size(), 3U);
    // The shadow pass holds index 0, so the copied passes begin at index 1 with the unatlased one.
    EXPECT_EQ(filterName(shadowed->getRenderPasses()[1].filter), "unatlased");
}

// ---------------------------------------------------------------------------------------------
// Hooks, recorded

struct Recorded {
    // The commands in the order in which they were recorded, which drawnPrograms relies on.
    std::vector<kr::test::RecordedCommand> commands;

    // The program in use at each draw.
    [[nodiscard]] std::vector<std::uint32_t> drawnPrograms() const {
        // Replays the stream as GL would see it: a program stays in use until the next
        // Op_UseProgram, so two draws in a row without one in between list the same program twice.
        // A draw before any program is listed as 0.
        std::vector<std::uint32_t> names;
        std::uint32_t current = 0;
        for (const auto& command : commands) {
            if (command.opcode == r::Op_UseProgram) {
                current = command.as<r::UseProgramCommand>().program;
            } else if (command.opcode == r::Op_DrawArrays) {
                names.push_back(current);
            }
        }
        return names;
    }
};

Recorded recordOne(OpenGLShaderMaterial& material, engine::MaterialBinding& binding,
                   const VertexDescription& layout) {
    // The entry only holds addresses, so the mesh, the binding and the material have to live until
    // render has returned. The commands are copied out of the batch before the mesh goes away.
    LayoutMesh mesh(layout);
    RenderQueueEntry entry;
    entry.binding = &binding;
    entry.material = &material;
    entry.mesh = &mesh;
    entry.sort_depth = 1.0F;
    RenderBatch batch;
    material.render(batch, {}, {&entry});
    return {kr::test::commandsOf(batch)};
}

// Calls the three hooks directly, without rendering. Together the cases show that unatlased text
// uses the first pass alone, and that atlased text uses the glyph pass and, if a texture is set on
// unit 1, the outline pass too.
TEST_F(ES20Materials, TextPassesFilterOnAtlasingAndTheOutlineTexture) {
    const auto text = material("material/default_text");
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->getRenderPasses().size(), 3U);
    const struct {
        // Non-zero means atlased; the value 3 is there to show that the hooks do not test for
        // exactly 1.
        int atlased;
        bool outline_texture;
        bool unatlased_pass, outline_pass, glyph_pass;
    } cases[] = {
        {0, false, true, false, false}, {0, true, true, false, false}, {1, false, false, false, true},
        {1, true, false, true, true},   {3, true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("atlased " + std::to_string(c.atlased) + (c.outline_texture ? ", unit 1" : ""));
        const auto binding = text->createBinding();
        binding->setNamedConstant("atlased_rendering", c.atlased);
        if (c.outline_texture) {
            // An empty texture resource is enough, because what counts is that something is set on
            // the unit and not what it holds.
            binding->setTexture(1, std::make_shared<engine::TextureResource>());
        }
        RenderQueueEntry entry;
        entry.binding = binding.get();
        EXPECT_EQ(engine::isUnatlasedText(*text, text->getRenderPasses()[0], entry), c.unatlased_pass);
        EXPECT_EQ(engine::isOutlinedAtlasedText(*text, text->getRenderPasses()[1], entry), c.outline_pass);
        EXPECT_EQ(engine::isAtlasedText(*text, text->getRenderPasses()[2], entry), c.glyph_pass);
    }
}

TEST_F(ES20Materials, ShadowedTextDrawsItsShadowBeforeTheCopiedTextPasses) {
    const auto text = material("material/default_text");
    const auto shadowed = material("material/default_text_shadowed");
    ASSERT_TRUE(text && shadowed);
    // The order is shadow, unatlased, outline, glyph. The indices used below depend on it.
    ASSERT_EQ(shadowed->getRenderPasses().size(), 4U);
    const auto& passes = shadowed->getRenderPasses();
    const auto binding = shadowed->createBinding();
    binding->setNamedConstant("atlased_rendering", 1);
    binding->setTexture(1, std::make_shared<engine::TextureResource>());
    const Recorded recorded = recordOne(*shadowed, *binding, VertexDescription::predefinedVertexTexCoords());
    // Shadow, outline, glyph: the plain text pass rejects atlased text.
    EXPECT_EQ(recorded.drawnPrograms(), (std::vector<std::uint32_t>{glName(passes[0].default_program),
                                                                    glName(passes[2].default_program),
                                                                    glName(passes[3].default_program)}));
    // The copied pass must refer to the very program of the text material, and not to a second one
    // built from the same shaders.
    EXPECT_EQ(passes[2].default_program, text->getRenderPasses()[1].default_program);
}

TEST_F(ES20Materials, LinesRecordTheBindingsWidthBeforeEachDraw) {
    for (const char* path : {"material/default_lines", "material/default_lines_smooth"}) {
        SCOPED_TRACE(path);
        const auto lines = material(path);
        ASSERT_NE(lines, nullptr);
        const auto binding = lines->createBinding();
        // Differs from the default width of 1, so finding 3.5 in the stream proves that the value
        // came from the binding.
        binding->setNamedConstant("width", 3.5F);
        const Recorded recorded = recordOne(*lines, *binding, VertexDescription::predefinedVertex());
        const auto width = std::find_if(recorded.commands.begin(), recorded.commands.end(),
                                        [](const auto& c) { return c.opcode == r::Op_LineWidth; });
        const auto draw = std::find_if(recorded.commands.begin(), recorded.commands.end(),
                                       [](const auto& c) { return c.opcode == r::Op_DrawArrays; });
        // Both must have been found before they are dereferenced in the checks that follow.
        ASSERT_NE(width, recorded.commands.end());
        ASSERT_NE(draw, recorded.commands.end());
        // The hook has to record the width ahead of the draw, since a later command would only
        // affect what is drawn after it.
        EXPECT_LT(width->offset, draw->offset);
        EXPECT_EQ(width->as<r::LineWidthCommand>().width, 3.5F);
    }
}

// ---------------------------------------------------------------------------------------------
// A textured quad on llvmpipe

class ES20MaterialsPixels : public ES20Materials {
protected:
    void SetUp() override {
        ES20Materials::SetUp();
        // A unit quad with texture coordinates from (0, 0) at the bottom left to (1, 1).
        dir.write("quad.obj",
                  "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\n"
                  "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n");
        // The array shape is rows, columns, channels, so the picture is 8 texels wide and 4 high,
        // with random values in all four channels, alpha included.
        picture = kr::test::writePicture(dir.file("texels.png"), "rng.integers(0, 256, (4, 8, 4))", "PNG32:");
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("materialpixels", dir.path()));
    }
    void TearDown() override {
        // Drops the quad and the texture while the base fixture, and GL with it, is still in
        // place.
        Resources::instance().unload("materialpixels", ".*");
        ES20Materials::TearDown();
    }

    kr::test::TempDir dir;
    kr::test::ReferencePicture picture;
};

// default_transparent blends the texture times the entry's colour over the cleared frame; numpy
// samples the same texels (nearest) at pixel centres and blends them the same way.
TEST_F(ES20MaterialsPixels, ATexturedQuadOfDefaultTransparentReadsBackAsNumpyBlendsIt) {
    const auto transparent = material("material/default_transparent");
    const auto quad = Resources::instance().get<engine::MeshResource>(URI("materialpixels://quad.obj"));
    const auto texture =
        Resources::instance().get<engine::OpenGLTextureInstance>(URI("materialpixels://texels.png"));
    ASSERT_TRUE(transparent && quad && texture);
    ASSERT_EQ(picture.width, 8);
    // The numpy code takes exactly one texel for each pixel and does not interpolate, so the
    // texture has to be sampled in the same way for the pixels to be comparable.
    texture->setFilter(0);
    texture->setWrap(0);
    const auto binding = transparent->createBinding();
    binding->setTexture(0, texture);

    // The quad covers pixels 8-39 by 8-23 of the 64 x 32 frame: texels of 4 x 4 pixels.
    RenderQueueEntry entry;
    entry.binding = binding.get();
    entry.material = transparent.get();
    entry.mesh = quad.get();
    entry.sort_depth = 1.0F;
    // Each channel has a different factor, so a mix-up of channels would change the picture. The
    // alpha of 0.75 scales the texture's own alpha before blending.
    entry.color = {1.0F, 0.5F, 0.25F, 0.75F};
    // With an identity projection the quad spans x from -0.75 to 0.25 and y from -0.5 to 0.5 in
    // clip space. On 64 by 32 pixels that is (-0.75 + 1) / 2 * 64 = 8 up to 40, and 8 up to 24.
    entry.model_view = engine::Matrix4::translation(-0.25F, 0.0F, 0.0F);
    r::RenderPassState pass;
    const engine::Matrix4 identity;
    std::memcpy(pass.transforms.projection, &identity, sizeof pass.transforms.projection);

    RenderBatch batch;
    (void)batch.push(r::BindDefaultFramebufferCommand{});
    r::ViewportCommand viewport;
    viewport.width = kWidth;
    viewport.height = kHeight;
    (void)batch.push(viewport);
    r::ClearCommand clear;
    clear.clear_color = 1;
    // These must stay equal to the background colour in the Python code below, since the quad is
    // blended over it.
    clear.red = 0.2F;
    clear.green = 0.4F;
    clear.blue = 0.6F;
    clear.alpha = 1.0F;
    clear.clear_depth = 1;
    clear.depth = 1.0F;
    (void)batch.push(clear);
    // Only appends commands to the batch. Nothing reaches GL until the renderer executes it, after
    // the framebuffer, viewport and clear commands that were pushed first.
    transparent->render(batch, pass, {&entry});
    engine::renderer::OpenGLES20Renderer renderer;
    renderer.execute(batch);
    const os::display::Pixels pixels = os::display::readFramebuffer(0, 0, kWidth, kHeight);
    ASSERT_EQ(pixels.width, kWidth);

    const std::string texels = kr::test::referenceBytes(picture, "rgba");
    // Repeats the blend in floating point. For pixel x = 12 the centre is 12.5, so u = 4.5 / 32 =
    // 0.14 and the texel is column 1. The colour is texel times entry colour, weighted by its
    // alpha a, plus the background times 1 - a.
    const std::string expected = kr::test::runPython(R"(
import numpy as np
W, H = )" + std::to_string(kWidth) + ", " + std::to_string(kHeight) +
                                                     R"(
tex = np.frombuffer(bytes.fromhex(')" + kr::test::toHex(texels.data(), texels.size()) +
                                                     R"('), np.uint8).reshape(4, 8, 4) / 255.0
out = np.zeros((H, W, 4))
out[:, :] = [0.2, 0.4, 0.6, 1.0]
ys, xs = np.mgrid[0:H, 0:W] + 0.5
u = (xs - 8) / 32.0
v = (ys - 8) / 16.0
inside = (u > 0) & (u < 1) & (v > 0) & (v < 1)
tx = np.clip((u * 8).astype(int), 0, 7)
ty = np.clip((v * 4).astype(int), 0, 3)
src = tex[ty, tx] * np.array([1.0, 0.5, 0.25, 0.75])
a = src[..., 3:4]
blend = src * a + out * (1 - a)
out = np.where(inside[..., None], blend, out)
print(np.rint(np.clip(out, 0, 1) * 255).astype(np.uint8).tobytes().hex())
)");
    const std::string want = kr::test::fromHex(expected);
    // Checks that the script returned four bytes for each pixel, 64 * 32 * 4 = 8192, before the
    // loop indexes into them.
    ASSERT_EQ(want.size(), static_cast<std::size_t>(kWidth * kHeight * 4));
    // Bad channel values are counted and checked once at the end, so a broken picture gives one
    // failure and not thousands.
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* p = pixels.at(x, y);
            for (int c = 0; c < 3; ++c) {  // GL's destination alpha follows its own blend of alpha
                // A char may be signed, in which case a byte of 200 would read as -56. The cast
                // brings it back to the range 0 to 255 before the subtraction.
                const auto reference =
                    static_cast<std::uint8_t>(want[static_cast<std::size_t>((y * kWidth + x) * 4 + c)]);
                // Allows a difference of two steps out of 255, since GL blends and rounds in its
                // own precision while numpy rounds once at the end.
                if (std::abs(p[c] - reference) > 2) {
                    ++wrong;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
