#pragma once
// Asks the mesh and sprite render components of a game object to draw with one of two materials:
// the opaque one when their present material is opaque, the transparent one otherwise.

#include <memory>
#include <string>

#include "engine/hydra/Message.h"

namespace engine {
class Material;
}

namespace engine::hydra {

class SetMaterialByTypeMessage : public Message {
    KR_CLASS(SetMaterialByTypeMessage, Message)

    // Loads both through the resource manager, the opaque one first; one that does not load stays
    // empty.
    SetMaterialByTypeMessage(const std::string& opaqueUri, const std::string& transparentUri);
    SetMaterialByTypeMessage(std::shared_ptr<Material> opaque, std::shared_ptr<Material> transparent);
    SetMaterialByTypeMessage(const SetMaterialByTypeMessage&) = default;
    SetMaterialByTypeMessage& operator=(const SetMaterialByTypeMessage&) = default;
    ~SetMaterialByTypeMessage() override;

    [[nodiscard]] const std::shared_ptr<Material>& getOpaqueMaterial() const { return m_opaque_material; }
    [[nodiscard]] const std::shared_ptr<Material>& getTransparentMaterial() const {
        return m_transparent_material;
    }

private:
    std::shared_ptr<Material> m_opaque_material;
    std::shared_ptr<Material> m_transparent_material;
};

}  // namespace engine::hydra
