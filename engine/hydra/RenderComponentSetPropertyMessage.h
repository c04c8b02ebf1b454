#pragma once
// Sets one property of the render component of a game object: whether it is hidden, or its colour.

#include <cstdint>
#include <variant>

#include "engine/hydra/Message.h"
#include "engine/math/Color.h"

namespace engine::hydra {

class RenderComponentSetPropertyMessage : public Message {
    KR_CLASS(RenderComponentSetPropertyMessage, Message)

    enum PropertyId : std::int32_t {
        Hidden = 0,
        ColorProperty = 1,
    };
    // Hidden takes the bool, ColorProperty the colour; any other pairing changes nothing.
    using Value = std::variant<bool, Color<float>>;

    RenderComponentSetPropertyMessage(std::int32_t property, const Value& value)
        : m_property(property), m_value(value) {}

    [[nodiscard]] std::int32_t getProperty() const { return m_property; }
    [[nodiscard]] const Value& getValue() const { return m_value; }

private:
    std::int32_t m_property;
    Value m_value;
};

}  // namespace engine::hydra
