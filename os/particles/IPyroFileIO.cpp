#include "os/particles/IPyroFileIO.h"

namespace PyroParticles {

IPyroFileIO::~IPyroFileIO() = default;

}  // namespace PyroParticles
