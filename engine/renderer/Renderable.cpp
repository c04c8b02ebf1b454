/*
 * Defines Renderable's class registration and its out-of-line destructor, with RenderTarget's
 * header included.
 */
#include "engine/renderer/Renderable.h"

#include "engine/resources/RenderTarget.h"

KR_CLASS_IMPL(engine::renderer::Renderable, engine::class_base, "engine::renderer::Renderable")

namespace engine::renderer {

Renderable::~Renderable() = default;

}  // namespace engine::renderer
