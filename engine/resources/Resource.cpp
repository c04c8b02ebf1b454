#include "engine/resources/Resource.h"

KR_CLASS_IMPL(engine::Resource, engine::class_base, "engine::Resource")

namespace engine {

Resource::~Resource() = default;

}  // namespace engine
