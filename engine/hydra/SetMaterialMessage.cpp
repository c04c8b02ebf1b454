#include "engine/hydra/SetMaterialMessage.h"

#include <utility>

#include "engine/core/URI.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/resources/Material.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::hydra::SetMaterialMessage, engine::hydra::Message, "engine::hydra::SetMaterialMessage")
KR_CLASS_METADATA(engine::hydra::SetMaterialMessage,
                  engine::hydra::ClassMetadata::forMessage<engine::hydra::SetMaterialMessage>())

namespace engine::hydra {

SetMaterialMessage::SetMaterialMessage(const std::string& uri)
    : m_material(Resources::instance().get<Material>(URI(uri))) {}

SetMaterialMessage::SetMaterialMessage(std::shared_ptr<Material> material)
    : m_material(std::move(material)) {}

SetMaterialMessage::~SetMaterialMessage() = default;

}  // namespace engine::hydra
