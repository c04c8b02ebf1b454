#pragma once
// Turns GLSL files into OpenGLES20Shaders and pairs of shaders into OpenGLES20GPUPrograms.
//
// A shader is asked for by its file URI ("vert", "frag" or "glsl"; priority 50) with
// OpenGLShaderOptions. Its defines are written in front of the source, after the line of the
// "#version" directive when the file begins with one, followed by a "#line" directive so that the
// compiler's line numbers are the file's own. Each define list gives its own shader, filed under the
// canonical URI: the file's path followed by "?defines=" and the defines joined by "|" ("|" and "%" inside a
// define written as "%7C" and "%25"), nothing after "=" without defines.
//
// A program is asked for at "builtin://gpu_program/empty" with OpenGLGPUProgramOptions naming the two
// shaders; it is filed under "instance://es20program/" followed by the length of the vertex shader's
// canonical URI, ":", that URI, "|" and the fragment shader's, so the same pair is linked once.
//
// When "platform.suspend.nukes_opengl_context" is true, suspending deletes every GL shader and program
// and resuming compiles the shaders again from their files and relinks the programs, which refills
// their tables; a shader or program that fails then is left without its GL object.
//
// Main thread only, with the GL context current.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/resources/BasicResourceLoader.h"

namespace engine {

class OpenGLES20Shader;

class OpenGLES20ResourceLoader final : public BasicResourceLoader {
    KR_CLASS(OpenGLES20ResourceLoader, BasicResourceLoader)

    [[nodiscard]] static OpenGLES20ResourceLoader& instance();

    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;
    void suspend(Resources& resources, const ResourceFetchFunction& fetch,
                 const std::shared_ptr<Resource>& resource) override;
    void resume(Resources& resources, const ResourceFetchFunction& fetch,
                const std::shared_ptr<Resource>& resource) override;

    // The source of `file` with the defines written in; false when the file is missing or empty.
    [[nodiscard]] static bool readShaderSource(std::string& text, const URI& file,
                                               const std::vector<std::string>& defines);
    // The defines written in front of `source` (see the top of this file).
    [[nodiscard]] static std::string injectDefines(const std::string& source,
                                                   const std::vector<std::string>& defines);
    // The canonical path of `file`'s shader with these defines.
    [[nodiscard]] static std::string makeShaderPath(const URI& file, const std::vector<std::string>& defines);
    // The URI a program of these two shaders is filed under.
    [[nodiscard]] static URI makeProgramUri(const URI& vertexShader, const URI& fragmentShader);
    // Compiles one stage (0 vertex, 1 fragment); none, with GL's log (or the source when GL gives no
    // log) reported, when it does not compile.
    [[nodiscard]] static std::optional<std::uint32_t> compileShader(std::int32_t stage,
                                                                    const std::string& text);

    // The semantic of a uniform or attribute name (21 and 9 for names that are not built in).
    [[nodiscard]] std::int32_t uniformSemanticOf(const std::string& name) const;
    [[nodiscard]] std::int32_t attributeSemanticOf(const std::string& name) const;

private:
    OpenGLES20ResourceLoader();
    void fillSemanticTables();
    [[nodiscard]] LoadResult loadProgram(const ResourceFetchFunction& fetch, const LoadOptions& options);
    [[nodiscard]] LoadResult loadShader(const ResourceFetchFunction& fetch, const URI& file,
                                        const LoadOptions& options);
    [[nodiscard]] static bool compileInto(OpenGLES20Shader& shader);

    std::unordered_map<std::string, std::int32_t> m_uniform_semantics;
    std::unordered_map<std::string, std::int32_t> m_attribute_semantics;
};

}  // namespace engine
