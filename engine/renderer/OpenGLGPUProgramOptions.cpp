/*
 * Carries the two shaders from which a program is to be linked, and derives a hash from their
 * URIs. The hash ignores m_verbose, so options that differ only in that flag hash alike.
 */
#include "engine/renderer/OpenGLGPUProgramOptions.h"

#include "engine/core/MurmurHash3.h"
#include "engine/renderer/OpenGLShader.h"

KR_CLASS_IMPL(engine::OpenGLGPUProgramOptions, engine::class_base, "engine::OpenGLGPUProgramOptions")

namespace engine {

namespace {

// Feeding the previous result in as the seed makes the final value depend on all texts so far and
// their order. The length is passed as a signed 32-bit number, so a text must stay below 2 GiB.
std::uint32_t chain(const std::string& text, std::uint32_t seed) {
    std::uint32_t out = 0;
    MurmurHash3_x86_32(text.data(), static_cast<std::int32_t>(text.size()), seed, &out);
    return out;
}

}  // namespace

OpenGLGPUProgramOptions::OpenGLGPUProgramOptions(std::shared_ptr<OpenGLShader> vertexShader,
                                                 std::shared_ptr<OpenGLShader> fragmentShader, bool verbose)
    : m_vertex_shader(std::move(vertexShader)),
      m_fragment_shader(std::move(fragmentShader)),
      m_verbose(verbose) {}

OpenGLGPUProgramOptions::~OpenGLGPUProgramOptions() = default;

std::uint32_t OpenGLGPUProgramOptions::hash() const {
    const URI& vertex = m_vertex_shader->getURI();
    const URI& fragment = m_fragment_shader->getURI();
    // Swapping the two shaders changes the input order, and so normally the hash.
    std::uint32_t h = chain(vertex.scheme(), 0);
    h = chain(vertex.path(), h);
    h = chain(fragment.scheme(), h);
    return chain(fragment.path(), h);
}

}  // namespace engine
