/*
 * Accepts every kind of named constant and does nothing with it, so callers can set constants
 * without first asking whether there is a material. Textures are not overridden here and still go
 * to the base class.
 */
#include "engine/resources/NullMaterialBinding.h"

KR_CLASS_IMPL(engine::NullMaterialBinding, engine::MaterialBinding, "engine::NullMaterialBinding")

namespace engine {

NullMaterialBinding::~NullMaterialBinding() = default;

// Nothing is stored, so a value set here cannot be recovered from this binding later.
void NullMaterialBinding::setNamedConstant(const std::string& /*name*/, int /*value*/) {}
void NullMaterialBinding::setNamedConstant(const std::string& /*name*/, float /*value*/) {}
void NullMaterialBinding::setNamedConstant(const std::string& /*name*/, const Color<float>& /*value*/) {}
void NullMaterialBinding::setNamedConstant(const std::string& /*name*/, const Vector2<float>& /*value*/) {}
void NullMaterialBinding::setNamedConstant(const std::string& /*name*/, const Vector3<float>& /*value*/) {}
void NullMaterialBinding::setNamedConstant(const std::string& /*name*/, const Vector4<float>* /*values*/,
                                           std::size_t /*count*/) {}

}  // namespace engine
