#pragma once
// Sent to a game object whose layer bits changed.

#include <cstdint>

#include "engine/hydra/Message.h"

namespace engine::hydra {

class GameObject_onLayerChanged : public Message {
    KR_CLASS(GameObject_onLayerChanged, Message)

    GameObject_onLayerChanged(std::uint32_t oldLayers, std::uint32_t newLayers)
        : m_old_layers(oldLayers), m_new_layers(newLayers) {}

    [[nodiscard]] std::uint32_t getOldLayers() const { return m_old_layers; }
    [[nodiscard]] std::uint32_t getNewLayers() const { return m_new_layers; }

private:
    std::uint32_t m_old_layers;
    std::uint32_t m_new_layers;
};

}  // namespace engine::hydra
