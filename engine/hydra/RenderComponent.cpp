#include "engine/hydra/RenderComponent.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <variant>

#include "engine/hydra/ChoiceFeature.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObject_GatherPropertiesMessage.h"
#include "engine/hydra/GameObject_onStaticChanged.h"
#include "engine/hydra/GatherProperties.h"
#include "engine/hydra/MessageHandlerEntry.h"
#include "engine/hydra/RenderComponentRecord.h"
#include "engine/hydra/RenderComponentSetPropertyMessage.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "engine/hydra/TransformTeleportedMessage.h"

KR_CLASS_IMPL(engine::hydra::RenderComponent, engine::hydra::Component, "engine::hydra::RenderComponent")
// Unique: an object's one render component is the one its pointer caches.
KR_CLASS_METADATA(engine::hydra::RenderComponent,
                  engine::hydra::ClassMetadata::forComponent<engine::hydra::RenderComponent>(
                      true, &engine::hydra::RenderComponent::registerMessageHandlers))

namespace engine::hydra {

namespace {

float unit(float v) {
    return std::clamp(v, 0.0F, 1.0F);
}

}  // namespace

const char* RenderComponent::billboardModeName(std::uint32_t mode) {
    switch (mode) {
        case NoBillboarding:
            return "No Billboarding";
        case ViewplaneAligned:
            return "Viewplane Aligned";
        case ViewpointAligned:
            return "Viewpoint Aligned";
        default:
            return "";
    }
}

void RenderComponent::registerMessageHandlers(std::vector<MessageHandlerEntry>& out) {
    out.push_back(MessageHandlerEntry::make<RenderComponent, &RenderComponent::onStaticChanged>());
    out.push_back(MessageHandlerEntry::make<RenderComponent, &RenderComponent::onTeleported>());
    out.push_back(MessageHandlerEntry::make<RenderComponent, &RenderComponent::gatherProperties>());
    out.push_back(MessageHandlerEntry::make<RenderComponent, &RenderComponent::onSetProperty>());
}

RenderComponent::RenderComponent() {
    m_flags = static_cast<std::uint16_t>((m_flags & ~kConstructedMask) | kInheritsColor | kHideable);
}

void RenderComponent::attached(const class_base* initialData) {
    Component::attached(initialData);
    // A class that found its content before it was attached is filed now, when it has an object.
    if (isVisible()) {
        if (RenderComponentSystem* const system = getRenderSystem()) {
            system->visibilityChanged(*this, true);
        }
    }
}

void RenderComponent::detached() {
    if (RenderComponentSystem* const system = getRenderSystem()) {
        system->becameInvisible(*RenderComponentRecord::of(this));
    }
    Component::detached();
}

void RenderComponent::boundsChanged() {}

RenderComponentSystem* RenderComponent::getRenderSystem() const {
    return RenderComponentSystem::fast_cast(getSystem());
}

RenderComponentSubSystem* RenderComponent::getSubSystem() const {
    return getRenderSystem() != nullptr ? RenderComponentRecord::of(this)->sub_system : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Visibility

void RenderComponent::setHidden(bool hidden) {
    setFlag(kHidden, hidden);
    updateVisibility();
}

void RenderComponent::setRenderable(bool renderable) {
    setFlag(kHasContent, renderable);
    updateVisibility();
}

void RenderComponent::setHideable(bool hideable) {
    setFlag(kHideable, hideable);
}

void RenderComponent::updateVisibility() {
    const bool visible = isRenderable() && !(isHidden() && isHideable());
    if (visible == isVisible()) {
        return;
    }
    setFlag(kVisible, visible);
    if (RenderComponentSystem* const system = getRenderSystem()) {
        system->visibilityChanged(*this, visible);
    }
}

// ---------------------------------------------------------------------------------------------
// Values

void RenderComponent::setScale(const Vector3<float>& scale) {
    m_scale = scale;
    boundsChanged();
}

void RenderComponent::clearScale() {
    m_scale.reset();
}

void RenderComponent::setBillboardMode(std::int32_t mode) {
    const auto bits =
        static_cast<std::uint16_t>((static_cast<std::uint32_t>(mode) & 0x0FU) << kBillboardShift);
    m_flags = static_cast<std::uint16_t>((m_flags & ~kBillboardMask) | bits);
}

Color<float> RenderComponent::getGlobalColor() const {
    Color<float> result = m_color;
    if (!getInheritsColor()) {
        return result;
    }
    const GameObject* const object = getGameObjectPointer();
    for (const GameObject* owner = object == nullptr ? nullptr : object->getOwnerPointer(); owner != nullptr;
         owner = owner->getOwnerPointer()) {
        const RenderComponent* const above = owner->getRenderComponent();
        if (above == nullptr) {
            continue;
        }
        const Color<float>& c = above->m_color;
        result = {unit(result.r * c.r), unit(result.g * c.g), unit(result.b * c.b), unit(result.a * c.a)};
        if (!above->getInheritsColor()) {
            break;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Messages

void RenderComponent::onStaticChanged(GameObject_onStaticChanged& /*message*/) {
    if (RenderComponentSystem* const system = getRenderSystem()) {
        system->onStaticChanged(*this);
    }
}

void RenderComponent::onTeleported(TransformTeleportedMessage& /*message*/) {
    if (RenderComponentSystem* const system = getRenderSystem()) {
        system->onTeleported(*this);
    }
}

void RenderComponent::onSetProperty(RenderComponentSetPropertyMessage& message) {
    const RenderComponentSetPropertyMessage::Value& value = message.getValue();
    switch (message.getProperty()) {
        case RenderComponentSetPropertyMessage::Hidden:
            if (const bool* const hidden = std::get_if<bool>(&value)) {
                setHidden(*hidden);
            }
            break;
        case RenderComponentSetPropertyMessage::ColorProperty:
            if (const Color<float>* const color = std::get_if<Color<float>>(&value)) {
                m_color = *color;
            }
            break;
        default:
            break;
    }
}

void RenderComponent::gatherProperties(GameObject_GatherPropertiesMessage& message) {
    Property* const category = getPropertyCategory(message, *this);
    if (category == nullptr) {
        return;
    }
    category->addChild("Scale", Property::Optional(m_scale),
                       makeDataMemberSetter(this, &RenderComponent::m_scale));
    category->addChild("Color", m_color, makeDataMemberSetter(this, &RenderComponent::m_color));
    Property& mode =
        category->addChild("Billboard Mode", Property::Plain(static_cast<int>(getBillboardMode())),
                           makeValidatedSetter(this, &RenderComponent::setBillboardMode));
    auto choices = std::make_unique<ChoiceFeature<int>>();
    for (const std::uint32_t m : {NoBillboarding, ViewplaneAligned, ViewpointAligned}) {
        choices->addChoice(billboardModeName(m), static_cast<int>(m));
    }
    mode.addFeature(std::move(choices));
    category->addChild("Inherits Color", Property::Plain(getInheritsColor()),
                       makeValidatedSetter(this, &RenderComponent::setInheritsColor));
}

}  // namespace engine::hydra
