#pragma once
// The 22 built-in materials of the ES 2.0 path, served under "builtin://material/default_...". None is
// read from a file: each has a factory that starts from one of the render-state presets, adds its
// named constants and fills its passes with programs linked from the GLSL files under
// "engine://shader/es20/", one program per vertex layout the pass expects.
//
// A shader combo (vertex file, vertex defines, fragment file, fragment defines) is linked once: equal
// files and equal define lists, in the same order, give the same shaders and program, whichever
// material asks. A combo that does not load is reported and leaves its layouts out of the pass, so a
// pass never holds an empty program; the material is still made.
//
// Main thread only, with the GL context current.

#include <memory>

#include "engine/renderer/OpenGLShaderMaterial.h"

namespace engine {

class OpenGLES20GPUProgram;
class OpenGLShaderMaterialLoader;
class URI;

// Enters the 22 factories into the loader's table, in their fixed order.
void registerOpenGLES20Materials(OpenGLShaderMaterialLoader& loader);

// The program of one combo; each define list is null or ends with a null pointer. Empty, with
// "OpenGLES20 Materials - Unable to load shader combo (vertex/fragment): ..." printed, when either
// stage does not compile or the pair does not link.
[[nodiscard]] std::shared_ptr<OpenGLES20GPUProgram> loadShaderCombo(const URI& vertex,
                                                                    const char* const* vertexDefines,
                                                                    const URI& fragment,
                                                                    const char* const* fragmentDefines);

// The default recipe: "default/transparent" with one pass of the default shaders, the textured
// variants taking one extra define each (null for none).
[[nodiscard]] std::shared_ptr<OpenGLShaderMaterial> buildDefaultMaterial(const char* vertexDefine,
                                                                         const char* fragmentDefine);

// Pre-draw hook of the lines materials: the binding's "width" (constant 1) as the GL line width.
void applyLineWidth(OpenGLShaderMaterial& material, const OpenGLShaderMaterial::RenderPass& pass,
                    renderer::RenderQueueEntry& entry, renderer::RenderBatch& batch,
                    const ShaderRenderContext& context);

// Filters of the text passes, on the binding's "atlased_rendering" (constant 0): text rendered into
// one texture (0), atlased glyphs (above 0), and atlased glyphs with an outline atlas in unit 1.
[[nodiscard]] bool isUnatlasedText(OpenGLShaderMaterial& material,
                                   const OpenGLShaderMaterial::RenderPass& pass,
                                   const renderer::RenderQueueEntry& entry);
[[nodiscard]] bool isOutlinedAtlasedText(OpenGLShaderMaterial& material,
                                         const OpenGLShaderMaterial::RenderPass& pass,
                                         const renderer::RenderQueueEntry& entry);
[[nodiscard]] bool isAtlasedText(OpenGLShaderMaterial& material, const OpenGLShaderMaterial::RenderPass& pass,
                                 const renderer::RenderQueueEntry& entry);

}  // namespace engine
