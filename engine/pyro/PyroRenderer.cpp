#include "engine/pyro/PyroRenderer.h"

KR_CLASS_IMPL(engine::pyro::PyroRenderer, engine::Resource, "engine::pyro::PyroRenderer")

namespace engine::pyro {

PyroRenderer::~PyroRenderer() = default;

}  // namespace engine::pyro
