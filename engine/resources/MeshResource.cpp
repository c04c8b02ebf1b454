#include "engine/resources/MeshResource.h"

KR_CLASS_IMPL(engine::MeshResource, engine::Resource, "engine::MeshResource")

namespace engine {

MeshResource::~MeshResource() = default;

}  // namespace engine
