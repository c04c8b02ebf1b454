#include "os/particles/graphics/IVertexBuffer2.h"

namespace PyroParticles::PyroGraphics {

IVertexBuffer2::~IVertexBuffer2() = default;

}  // namespace PyroParticles::PyroGraphics
