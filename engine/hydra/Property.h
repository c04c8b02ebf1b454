#pragma once
// One node of the tree of editable properties that components build when their game object is asked
// to gather them (GameObject_GatherPropertiesMessage): the root holds one category node per
// component, and a category one node per property, with the property's current value, an optional
// setter that writes a new value back, and features that tell an editor how to present it.
//
// A node owns its children and its features. The tree lives as long as the message that gathered it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/hydra/Feature.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

class Resource;

namespace hydra {
class Component;
}

class Property {
public:
    struct Button {
        constexpr bool operator==(const Button&) const = default;
    };
    using Plain = std::variant<bool, int, unsigned int, float, double, Vector2<int>, Vector2<float>,
                               Vector3<float>, Vector4<float>>;
    using Optional =
        std::variant<std::optional<int>, std::optional<unsigned int>, std::optional<float>,
                     std::optional<double>, std::optional<Vector2<int>>, std::optional<Vector2<float>>,
                     std::optional<Vector3<float>>, std::optional<Vector4<float>>>;
    using Value = std::variant<Plain, Optional, Color<float>, std::string, std::shared_ptr<Resource>, Button,
                               std::monostate>;
    // Answers whether it wrote the value; false for a value of another kind or a target that is gone.
    using Setter = std::function<bool(const Value&)>;

    explicit Property(std::string name = {});
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;
    // Children first, then the features.
    ~Property();

    // Appends a child with the value and, for a writable property, the setter; returns it.
    Property& addChild(std::string name, Value value = std::monostate{}, Setter setter = {});
    void addFeature(std::unique_ptr<Feature> feature);

    // Offers the value to the setter; false for a read-only property.
    bool set(const Value& value) const { return m_setter ? m_setter(value) : false; }

    [[nodiscard]] const std::string& getName() const { return m_name; }
    [[nodiscard]] const Value& getValue() const { return m_value; }
    [[nodiscard]] bool isWritable() const { return static_cast<bool>(m_setter); }
    // The component a category node describes; null for other nodes.
    [[nodiscard]] const hydra::Component* getOwner() const { return m_owner; }
    void setOwner(const hydra::Component* owner) { m_owner = owner; }
    [[nodiscard]] const std::vector<std::unique_ptr<Property>>& getChildren() const { return m_children; }
    [[nodiscard]] const std::vector<std::unique_ptr<Feature>>& getFeatures() const { return m_features; }
    // The first child of that name, or null.
    [[nodiscard]] const Property* findChild(const std::string& name) const;

private:
    // Destroyed in reverse: children, features, setter, value, name.
    std::string m_name;
    Value m_value = std::monostate{};
    const hydra::Component* m_owner = nullptr;
    Setter m_setter;
    std::vector<std::unique_ptr<Feature>> m_features;
    std::vector<std::unique_ptr<Property>> m_children;
};

}  // namespace engine
