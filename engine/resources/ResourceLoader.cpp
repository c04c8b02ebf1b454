/*
 * Gives the loader interface its class record and out-of-line destructor.
 */
#include "engine/resources/ResourceLoader.h"

KR_CLASS_IMPL(engine::ResourceLoader, engine::class_base, "engine::ResourceLoader")

namespace engine {

ResourceLoader::~ResourceLoader() = default;

}  // namespace engine
