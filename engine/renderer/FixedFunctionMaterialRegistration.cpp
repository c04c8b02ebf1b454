/*
 * Hands the process-wide resource manager to the fixed-function material loader, which registers
 * its built-in materials there.
 */
#include "engine/renderer/FixedFunctionMaterialRegistration.h"

#include "engine/renderer/OpenGLFixedFunctionMaterialLoader.h"
#include "engine/resources/Resources.h"

namespace engine::renderer {

void registerFixedFunctionMaterials() {
    OpenGLFixedFunctionMaterialLoader::instance().registerBuiltinMaterials(Resources::instance());
}

}  // namespace engine::renderer
