#include "os/particles/graphics/ITexture.h"

namespace PyroParticles::PyroGraphics {

ITexture::~ITexture() = default;

}  // namespace PyroParticles::PyroGraphics
