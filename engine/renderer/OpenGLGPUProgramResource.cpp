/*
 * Requests linked GPU programs from the resource manager and looks up their variables. load wraps
 * the caller's options for the manager; the find functions search the program's uniform and
 * attribute tables.
 */
#include "engine/renderer/OpenGLGPUProgramResource.h"

#include <algorithm>

#include "engine/renderer/OpenGLGPUProgramOptions.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::OpenGLGPUProgramResource, engine::GPUProgramResource,
              "engine::OpenGLGPUProgramResource")

namespace engine {

OpenGLGPUProgramResource::~OpenGLGPUProgramResource() = default;

std::shared_ptr<OpenGLGPUProgramResource> OpenGLGPUProgramResource::load(
    Resources& resources, const OpenGLGPUProgramOptions& options) {
    // The pointer is converted to class_base before its type is lost in void*, because a void* may
    // only be cast back to the type it came from.
    const auto* const base = static_cast<const class_base*>(&options);
    std::unique_ptr<LoadOptions> list =
        Resources::createLoadOptions(const_cast<void*>(static_cast<const void*>(base)));
    // The URI is the shared EMPTY one, so it is the options that tell which program is wanted.
    std::shared_ptr<OpenGLGPUProgramResource> program = casting::fast_cast<OpenGLGPUProgramResource>(
        resources.get<GPUProgramResource>(GPUProgramResource::EMPTY, list.get()));
    // The list is released only after get has returned, since get reads it through a raw pointer.
    Resources::destroyLoadOptions(std::move(list));
    return program;
}

// Exact, case-sensitive linear search; null when nothing matches. The result points into
// m_uniforms, so do not keep it across changes to that table.
const OpenGLGPUProgramResource::UniformInfo* OpenGLGPUProgramResource::findUniform(
    const std::string& name) const {
    const auto found = std::find_if(m_uniforms.begin(), m_uniforms.end(),
                                    [&name](const UniformInfo& uniform) { return uniform.name == name; });
    return found != m_uniforms.end() ? &*found : nullptr;
}

// Works as findUniform does, but by semantic number; if several attributes share one, the first is
// returned.
const OpenGLGPUProgramResource::AttributeInfo* OpenGLGPUProgramResource::findAttribute(
    std::int32_t semantic) const {
    const auto found =
        std::find_if(m_attributes.begin(), m_attributes.end(),
                     [semantic](const AttributeInfo& attribute) { return attribute.semantic == semantic; });
    return found != m_attributes.end() ? &*found : nullptr;
}

}  // namespace engine
