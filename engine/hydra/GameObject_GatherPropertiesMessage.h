#pragma once
// Asks the components of a game object to describe their editable state: each appends a category of
// properties, named after its class, to the collection the message points at.

#include "engine/hydra/Message.h"

namespace engine {
class Property;
}

namespace engine::hydra {

class GameObject_GatherPropertiesMessage : public Message {
    KR_CLASS(GameObject_GatherPropertiesMessage, Message)

    explicit GameObject_GatherPropertiesMessage(Property* properties) : m_properties(properties) {}

    [[nodiscard]] Property* getProperties() const { return m_properties; }
    // Scripts may call it; a gathered collection is not merged from another message.
    void populateFrom(const GameObject_GatherPropertiesMessage& /*other*/) {}

private:
    Property* m_properties;
};

}  // namespace engine::hydra
