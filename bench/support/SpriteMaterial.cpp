/*
 * Builds a sprite material from the demo's ES 2.0 shader sources and starts an engine on a
 * headless GL context to use it. Each shader pair is compiled, linked into a program and then
 * assigned to the vertex layouts it can draw. Compiling and linking are GL calls, so a context
 * must be current first, which startSpriteEngine() sees to. Failures travel upwards as null
 * pointers and end as false. The caller's list keeps the shader objects alive beside the material.
 */
#include "bench/support/SpriteMaterial.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <GLES2/gl2.h>

#include "engine/renderer/DefaultMaterialProperties.h"
#include "engine/renderer/OpenGLES20GPUProgram.h"
#include "engine/renderer/OpenGLES20ResourceLoader.h"
#include "engine/renderer/OpenGLES20Shader.h"
#include "engine/renderer/OpenGLShaderMaterial.h"
#include "engine/resources/VertexDescription.h"

namespace kr::bench {

namespace {

using engine::renderer::DefaultMaterialProperties;

// Null when the source does not compile. The defines go into the text before compiling, so one
// file yields several variants: default.frag is built once plain and once with VARYING_COLOR.
std::shared_ptr<engine::OpenGLES20Shader> compile(const std::string& sourceDir, const char* file,
                                                  std::int32_t stage,
                                                  const std::vector<std::string>& defines) {
    std::ifstream in(sourceDir + "/demo/engine/shader/es20/" + file);
    std::stringstream text;
    text << in.rdbuf();
    const auto name = engine::OpenGLES20ResourceLoader::compileShader(
        stage, engine::OpenGLES20ResourceLoader::injectDefines(text.str(), defines));
    if (!name) {
        return nullptr;
    }
    // The GL object already exists at this point, so the wrapper gets empty URIs and is given the
    // name by hand.
    auto shader = std::make_shared<engine::OpenGLES20Shader>(nullptr, engine::URI(), stage, engine::URI(),
                                                             "main", defines);
    shader->setGLName(*name);
    return shader;
}

// A combo of the built-in sources, as the built-in materials link them.
std::shared_ptr<engine::OpenGLES20GPUProgram> combo(const std::string& sourceDir, const char* vertex,
                                                    const char* fragment,
                                                    const std::vector<std::string>& defines,
                                                    std::vector<std::shared_ptr<engine::Resource>>& keep) {
    const auto v = compile(sourceDir, vertex, engine::OpenGLShader::Stage_Vertex, defines);
    const auto f = compile(sourceDir, fragment, engine::OpenGLShader::Stage_Fragment, defines);
    auto program = std::make_shared<engine::OpenGLES20GPUProgram>(nullptr, engine::URI());
    program->setGLName(glCreateProgram());
    // The null checks come first, so neither shader is dereferenced unless both compiled. A failed
    // compile and a failed link end in the same message.
    if (!v || !f || !program->attachAndLink(false, *v, *f)) {
        std::fprintf(stderr, "cannot link %s/%s: %s\n", vertex, fragment, program->getInfoLog().c_str());
        return nullptr;
    }
    // Reached only after a successful link. Nothing is shared between combos, so the four in
    // spriteMaterial() add eight shaders.
    keep.insert(keep.end(), {v, f});
    return program;
}

}  // namespace

// Returns null when one of the four programs is missing; `keep` may then already hold the shaders
// of those that linked.
std::shared_ptr<engine::OpenGLShaderMaterial> spriteMaterial(
    const std::string& sourceDir, std::vector<std::shared_ptr<engine::Resource>>& keep) {
    DefaultMaterialProperties::build();
    engine::MaterialProperties properties = DefaultMaterialProperties::transparent();
    // Changed on a local copy, and before the material is constructed from it.
    properties.z_test = 0;
    auto material = std::make_shared<engine::OpenGLShaderMaterial>(nullptr, properties);
    // This is the pass that index 0 refers to in the program assignments below.
    material->addRenderPass();
    material->addNamedConstant(
        engine::OpenGLShaderMaterial::makeNamedConstant("bone_matrices", engine::ShaderConstantArray{}));
    const auto textured = combo(sourceDir, "default.vert", "default.frag", {}, keep);
    const auto colored = combo(sourceDir, "default.vert", "default.frag", {"VARYING_COLOR"}, keep);
    const auto flat = combo(sourceDir, "default_notex.vert", "default_notex.frag", {}, keep);
    const auto flatColored =
        combo(sourceDir, "default_notex.vert", "default_notex.frag", {"VARYING_COLOR"}, keep);
    // Checked only after all four attempts, so one run prints a message for every combo that
    // fails.
    if (!textured || !colored || !flat || !flatColored) {
        return nullptr;
    }
    using engine::VertexDescription;
    // Positions with two and three components share a program, since GL fills a missing z with 0.
    for (const char* layout : {"vertex<f32,3>|tex_coord<f32,2>", "vertex<f32,2>|tex_coord<f32,2>"}) {
        (void)material->setPassProgram(0, VertexDescription::fromString(layout), textured);
    }
    (void)material->setPassDefaultProgram(0, textured);
    // A colour in the layout selects the VARYING_COLOR variant, whether it is stored as floats or
    // as bytes.
    for (const char* layout :
         {"vertex<f32,2>|tex_coord<f32,2>|color<f32,4>", "vertex<f32,3>|tex_coord<f32,2>|color<f32,4>",
          "vertex<f32,3>|tex_coord<f32,2>|color<u8,4>"}) {
        (void)material->setPassProgram(0, VertexDescription::fromString(layout), colored);
    }
    // Without texture coordinates the notex sources are used, split below by colour in the same
    // way.
    for (const char* layout : {"vertex<f32,3>", "vertex<f32,2>"}) {
        (void)material->setPassProgram(0, VertexDescription::fromString(layout), flat);
    }
    for (const char* layout : {"vertex<f32,3>|color<f32,4>", "vertex<f32,2>|color<f32,4>",
                               "vertex<f32,3>|color<u8,4>", "vertex<f32,2>|color<u8,4>"}) {
        (void)material->setPassProgram(0, VertexDescription::fromString(layout), flatColored);
    }
    return material;
}

// The order matters: the context is made current before the engine is initialised and before
// shaders compile. Without a context `out.engine` is left untouched; when only the material fails,
// context and engine are already set in `out` although the result is false.
bool startSpriteEngine(SpriteEngine& out, const std::string& sourceDir, int width, int height) {
    std::string error;
    os::display::GLContextOptions options;
    options.width = width;
    options.height = height;
    out.context = os::display::HeadlessGLContext::create(options, error);
    if (!out.context || !out.context->makeCurrent()) {
        std::fprintf(stderr, "no headless GL context: %s\n", error.c_str());
        return false;
    }
    out.engine = std::make_unique<engine::Engine>();
    out.engine->setViewSize({width, height});
    out.engine->initialize();
    out.engine->created();
    out.material = spriteMaterial(sourceDir, out.shaders);
    return out.material != nullptr;
}

}  // namespace kr::bench
