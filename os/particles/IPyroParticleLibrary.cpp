#include "os/particles/IPyroParticleLibrary.h"

namespace PyroParticles {

IPyroParticleLibrary::~IPyroParticleLibrary() = default;

}  // namespace PyroParticles
