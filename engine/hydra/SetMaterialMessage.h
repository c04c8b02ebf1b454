#pragma once
// Asks the mesh and sprite render components of a game object to draw with another material.

#include <memory>
#include <string>

#include "engine/hydra/Message.h"

namespace engine {
class Material;
}

namespace engine::hydra {

class SetMaterialMessage : public Message {
    KR_CLASS(SetMaterialMessage, Message)

    // Loads the material through the resource manager; one that does not load leaves the message
    // without a material.
    explicit SetMaterialMessage(const std::string& uri);
    explicit SetMaterialMessage(std::shared_ptr<Material> material);
    SetMaterialMessage(const SetMaterialMessage&) = default;
    SetMaterialMessage& operator=(const SetMaterialMessage&) = default;
    ~SetMaterialMessage() override;

    [[nodiscard]] const std::shared_ptr<Material>& getMaterial() const { return m_material; }

private:
    std::shared_ptr<Material> m_material;
};

}  // namespace engine::hydra
