#include "os/particles/graphics/IDevice.h"

namespace PyroParticles::PyroGraphics {

IDevice::~IDevice() = default;

}  // namespace PyroParticles::PyroGraphics
