/*
 * Builds a resource from just a URI, with the shared NullLoader as its loader.
 */
#include "engine/resources/NullResource.h"

#include "engine/resources/NullLoader.h"

KR_CLASS_IMPL(engine::NullResource, engine::Resource, "engine::NullResource")

namespace engine {

NullResource::NullResource(URI uri) : Resource(&NullLoader::instance(), std::move(uri)) {}

NullResource::~NullResource() = default;

}  // namespace engine
