#pragma once
// A parsed UI layout file (engine/ui/UILayoutResourceJsonParser.h): its control descriptions in file
// order, its layers, named points, named strings and animations. Loaded once per URI and shared by
// every instance that spawns from it (engine/ui/UILayoutResourceInstance.h).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Vector2.h"
#include "engine/resources/Resource.h"
#include "engine/ui/AnimationDescription.h"
#include "engine/ui/LayerDescription.h"
#include "engine/ui/UIDescription.h"

namespace engine {

class UILayoutResource : public Resource {
    KR_CLASS(UILayoutResource, Resource)

    explicit UILayoutResource(ResourceLoader* loader) : Resource(loader) {}
    ~UILayoutResource() override;

    // The loader names the layout by the URI it was requested under.
    using Resource::setURI;

    void addControl(std::shared_ptr<UILayout::UIDescription> control) {
        m_controls.push_back(std::move(control));
    }
    void addLayer(std::shared_ptr<UILayout::LayerDescription> layer) { m_layers.push_back(std::move(layer)); }
    void setPoint(const std::string& name, const Vector2<float>& point) { m_points[name] = point; }
    void setString(const std::string& name, std::string value) { m_strings[name] = std::move(value); }
    void addAnimation(UILayout::AnimationDescription animation) {
        m_animations.push_back(std::move(animation));
    }

    [[nodiscard]] const std::vector<std::shared_ptr<UILayout::UIDescription>>& getControls() const {
        return m_controls;
    }
    [[nodiscard]] const std::vector<std::shared_ptr<UILayout::LayerDescription>>& getLayers() const {
        return m_layers;
    }
    [[nodiscard]] const std::map<std::string, Vector2<float>>& getPoints() const { return m_points; }
    [[nodiscard]] const std::map<std::string, std::string>& getStrings() const { return m_strings; }
    [[nodiscard]] const std::vector<UILayout::AnimationDescription>& getAnimations() const {
        return m_animations;
    }

private:
    std::vector<std::shared_ptr<UILayout::UIDescription>> m_controls;
    std::vector<std::shared_ptr<UILayout::LayerDescription>> m_layers;
    std::map<std::string, Vector2<float>> m_points;
    std::map<std::string, std::string> m_strings;
    std::vector<UILayout::AnimationDescription> m_animations;
};

}  // namespace engine
