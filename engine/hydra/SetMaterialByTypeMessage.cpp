#include "engine/hydra/SetMaterialByTypeMessage.h"

#include <utility>

#include "engine/core/URI.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/resources/Material.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::hydra::SetMaterialByTypeMessage, engine::hydra::Message,
              "engine::hydra::SetMaterialByTypeMessage")
KR_CLASS_METADATA(engine::hydra::SetMaterialByTypeMessage,
                  engine::hydra::ClassMetadata::forMessage<engine::hydra::SetMaterialByTypeMessage>())

namespace engine::hydra {

SetMaterialByTypeMessage::SetMaterialByTypeMessage(const std::string& opaqueUri,
                                                   const std::string& transparentUri)
    : m_opaque_material(Resources::instance().get<Material>(URI(opaqueUri))),
      m_transparent_material(Resources::instance().get<Material>(URI(transparentUri))) {}

SetMaterialByTypeMessage::SetMaterialByTypeMessage(std::shared_ptr<Material> opaque,
                                                   std::shared_ptr<Material> transparent)
    : m_opaque_material(std::move(opaque)), m_transparent_material(std::move(transparent)) {}

SetMaterialByTypeMessage::~SetMaterialByTypeMessage() = default;

}  // namespace engine::hydra
