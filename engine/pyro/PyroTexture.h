#pragma once
// A texture the particle kit holds for a shape of an effect file: the engine's texture, let go when the
// kit lets the shape's texture go.

#include <memory>

#include "os/particles/graphics/ITexture.h"

namespace engine {
class TextureResource;
}

namespace engine::pyro {

class PyroTexture final : public PyroParticles::PyroGraphics::ITexture {
public:
    explicit PyroTexture(std::shared_ptr<TextureResource> texture);
    ~PyroTexture() override;

    [[nodiscard]] const std::shared_ptr<TextureResource>& getTexture() const { return m_texture; }

private:
    std::shared_ptr<TextureResource> m_texture;
};

}  // namespace engine::pyro
