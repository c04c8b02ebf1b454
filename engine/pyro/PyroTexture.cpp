#include "engine/pyro/PyroTexture.h"

#include <utility>

#include "engine/resources/TextureResource.h"

namespace engine::pyro {

PyroTexture::PyroTexture(std::shared_ptr<TextureResource> texture) : m_texture(std::move(texture)) {}

PyroTexture::~PyroTexture() = default;

}  // namespace engine::pyro
