#pragma once
// The base of the components that make a game object visible. A game object holds at most one and
// keeps a pointer to it. What every drawn thing shares: an optional scale, a colour that can be
// inherited down the object tree (colour tasks read and write it), a hidden switch, a billboard mode,
// and the visibility rule by which the world's RenderComponentSystem files the component and hands
// it to the sub-system that draws its class.
//
// Render components are made only by the RenderComponentSystem, which places its record right in
// front of each of them in the same block of the world's pool. A component that another system
// made (a test's, say) has no record: it keeps its flags, but nothing files it.
//
// Visibility is derived: visible = has content AND NOT (hidden AND hideable). Only setHidden and
// setRenderable recompute it; when it changes the render system files or unfiles the component at
// once, before they return.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/hydra/Component.h"
#include "engine/math/BoundingBox.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace engine::hydra {

class GameObject_GatherPropertiesMessage;
class GameObject_onStaticChanged;
class RenderComponentSetPropertyMessage;
class RenderComponentSubSystem;
class RenderComponentSystem;
class TransformTeleportedMessage;
struct MessageHandlerEntry;

class RenderComponent : public Component {
    KR_CLASS(RenderComponent, Component)

    // The bits of the flags word.
    static constexpr std::uint16_t kInheritsColor = 1U << 0;
    static constexpr std::uint16_t kHidden = 1U << 1;
    static constexpr std::uint16_t kHasContent = 1U << 2;
    static constexpr std::uint16_t kVisible = 1U << 3;
    static constexpr std::uint16_t kHideable = 1U << 4;
    static constexpr std::uint16_t kBillboardShift = 8;
    static constexpr std::uint16_t kBillboardMask = 0x0F00;
    // What the constructor owns of the word; the other bits are left as they were.
    static constexpr std::uint16_t kConstructedMask = 0x001F | kBillboardMask;

    enum BillboardMode : std::uint32_t {
        NoBillboarding = 0,
        ViewplaneAligned = 1,
        ViewpointAligned = 2,
    };
    // The editable properties' names of the modes.
    [[nodiscard]] static const char* billboardModeName(std::uint32_t mode);

    static void registerMessageHandlers(std::vector<MessageHandlerEntry>& out);

    RenderComponent();
    ~RenderComponent() override = default;

    void attached(const class_base* initialData) override;
    // Leaves the render lists before the component base's detached.
    void detached() override;

    // The class's bounding box in object space, scale included.
    virtual void getLocalBounds(BoundingBox& out) const = 0;
    // After the scale changed.
    virtual void boundsChanged();
    // Adds "Scale", "Color", "Billboard Mode" and "Inherits Color" to the component's category.
    virtual void gatherProperties(GameObject_GatherPropertiesMessage& message);

    void setHidden(bool hidden);
    // Concrete classes call it when they get or lose what they draw.
    void setRenderable(bool renderable);
    // Takes effect at the next setHidden or setRenderable.
    void setHideable(bool hideable);
    void updateVisibility();

    // Stores the scale, then boundsChanged.
    void setScale(const Vector3<float>& scale);
    // Empties the scale without boundsChanged.
    void clearScale();
    // The stored scale; for editors and their setters (no boundsChanged).
    void setOptionalScale(const std::optional<Vector3<float>>& scale) { m_scale = scale; }
    [[nodiscard]] bool hasScale() const { return m_scale.has_value(); }
    // (1, 1, 1) while no scale is set.
    [[nodiscard]] Vector3<float> getScale() const {
        return m_scale.value_or(Vector3<float>(1.0F, 1.0F, 1.0F));
    }
    [[nodiscard]] const std::optional<Vector3<float>>& getOptionalScale() const { return m_scale; }

    [[nodiscard]] const Color<float>& getColor() const { return m_color; }
    // Changes nothing about visibility; the render system samples the colour at its next capture.
    void setColor(const Color<float>& color) { m_color = color; }
    // The own colour, times the own colours of the ancestors' render components up to and including
    // the first one that does not inherit, each step clamped to [0, 1]; just the own colour when this
    // one does not inherit.
    [[nodiscard]] Color<float> getGlobalColor() const;

    [[nodiscard]] bool getInheritsColor() const { return (m_flags & kInheritsColor) != 0; }
    void setInheritsColor(bool inherits) { setFlag(kInheritsColor, inherits); }
    // Keeps the low four bits of the mode.
    void setBillboardMode(std::int32_t mode);
    [[nodiscard]] std::uint32_t getBillboardMode() const {
        return static_cast<std::uint32_t>(m_flags & kBillboardMask) >> kBillboardShift;
    }

    [[nodiscard]] bool isHidden() const { return (m_flags & kHidden) != 0; }
    [[nodiscard]] bool isRenderable() const { return (m_flags & kHasContent) != 0; }
    [[nodiscard]] bool isVisible() const { return (m_flags & kVisible) != 0; }
    [[nodiscard]] bool isHideable() const { return (m_flags & kHideable) != 0; }
    [[nodiscard]] std::uint16_t getFlags() const { return m_flags; }

    // The system that made the component when it is a render component system; null otherwise.
    [[nodiscard]] RenderComponentSystem* getRenderSystem() const;
    // The sub-system that draws the component's class; null without a render system.
    [[nodiscard]] RenderComponentSubSystem* getSubSystem() const;

    // Message handlers; each lets the dispatch go on.
    void onStaticChanged(GameObject_onStaticChanged& message);
    void onTeleported(TransformTeleportedMessage& message);
    void onSetProperty(RenderComponentSetPropertyMessage& message);

private:
    void setFlag(std::uint16_t bit, bool on) {
        m_flags = static_cast<std::uint16_t>(on ? (m_flags | bit) : (m_flags & ~bit));
    }

    std::optional<Vector3<float>> m_scale;
    Color<float> m_color{1.0F, 1.0F, 1.0F, 1.0F};
    std::uint16_t m_flags = 0;
};

}  // namespace engine::hydra
