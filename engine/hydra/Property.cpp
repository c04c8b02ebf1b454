#include "engine/hydra/Property.h"

#include <algorithm>
#include <utility>

namespace engine {

Property::Property(std::string name) : m_name(std::move(name)) {}

Property::~Property() = default;

Property& Property::addChild(std::string name, Value value, Setter setter) {
    auto child = std::make_unique<Property>(std::move(name));
    child->m_value = std::move(value);
    child->m_setter = std::move(setter);
    m_children.push_back(std::move(child));
    return *m_children.back();
}

void Property::addFeature(std::unique_ptr<Feature> feature) {
    if (feature) {
        m_features.push_back(std::move(feature));
    }
}

const Property* Property::findChild(const std::string& name) const {
    const auto found = std::find_if(m_children.begin(), m_children.end(),
                                    [&name](const auto& child) { return child->m_name == name; });
    return found == m_children.end() ? nullptr : found->get();
}

}  // namespace engine
