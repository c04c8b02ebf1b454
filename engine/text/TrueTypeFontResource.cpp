#include "engine/text/TrueTypeFontResource.h"

KR_CLASS_IMPL(engine::TrueTypeFontResource, engine::Resource, "engine::TrueTypeFontResource")

namespace engine {

TrueTypeFontResource::~TrueTypeFontResource() = default;

}  // namespace engine
