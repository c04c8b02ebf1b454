/*
 * Class registration macro and out-of-line destructor of the layout resource.
 */
#include "engine/ui/UILayoutResource.h"

KR_CLASS_IMPL(engine::UILayoutResource, engine::Resource, "engine::UILayoutResource")

namespace engine {

UILayoutResource::~UILayoutResource() = default;

}  // namespace engine
