/*
 * Gives the abstract program base its out-of-line definitions.
 */
#include "engine/resources/GPUProgramResource.h"

KR_CLASS_IMPL(engine::GPUProgramResource, engine::Resource, "engine::GPUProgramResource")

namespace engine {

// Built during static initialisation, so other files' static initialisers must not rely on it.
const URI GPUProgramResource::EMPTY("builtin", "gpu_program/empty");

GPUProgramResource::GPUProgramResource(ResourceLoader* loader, URI uri) : Resource(loader, std::move(uri)) {}

GPUProgramResource::~GPUProgramResource() = default;

}  // namespace engine
