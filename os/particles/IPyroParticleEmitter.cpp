#include "os/particles/IPyroParticleEmitter.h"

namespace PyroParticles {

IPyroParticleEmitter::~IPyroParticleEmitter() = default;

}  // namespace PyroParticles
