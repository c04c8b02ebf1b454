/*
 * Gives the abstract builder's virtual destructor its single out-of-line definition.
 */
#include "engine/renderer/ShaderMaterialBuilder.h"

namespace engine {

ShaderMaterialBuilder::~ShaderMaterialBuilder() = default;

}  // namespace engine
