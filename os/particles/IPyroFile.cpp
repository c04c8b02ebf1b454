#include "os/particles/IPyroFile.h"

namespace PyroParticles {

IPyroFile::~IPyroFile() = default;

}  // namespace PyroParticles
