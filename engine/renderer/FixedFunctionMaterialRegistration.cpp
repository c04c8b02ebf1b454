#include "engine/renderer/FixedFunctionMaterialRegistration.h"

namespace engine::renderer {

// No fixed-function material loader is built in yet, so there is nothing to register.
void registerFixedFunctionMaterials() {}

}  // namespace engine::renderer
