#pragma once
// One use of a UI layout: spawns the layout's widgets under a parent actor, all of them or those of
// one layer, and reports them by control name. Every request for a layout's instance makes a new one;
// each keeps the layout alive and holds its own copies of the layout's dummy descriptions.
//
// Controls spawn in file order. A control that names an owner attaches to the widget entered under
// that name so far (an owner must come first in the file), else to the given parent; without either
// it is skipped, as a dummy is. Every widget is entered in the names map under its control name (a
// later one of the same name replaces it); a nested layout's widgets follow as "<control>_<name>".
// Textures are found by their path without its extension in every mounted asset database.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/resources/Resource.h"
#include "engine/ui/UIDescription.h"

namespace engine {

class ActorBase;
class UILayoutControlFactory;
class UILayoutResource;

class UILayoutResourceInstance : public Resource {
    KR_CLASS(UILayoutResourceInstance, Resource)

    // Not owned: the widgets belong to the actor tree.
    using WidgetMap = std::map<std::string, ActorBase*>;
    using Factories = std::vector<std::shared_ptr<UILayoutControlFactory>>;

    // Copies the layout's dummies; the loader makes the layout a dependency, which keeps it alive.
    UILayoutResourceInstance(ResourceLoader* loader, const std::shared_ptr<UILayoutResource>& layout);
    ~UILayoutResourceInstance() override;

    // Spawns every control under `parent`. False for a null parent, no layout or a missing map;
    // true otherwise, also when nothing spawned.
    [[nodiscard]] bool spawnAll(ActorBase* parent, WidgetMap* names, WidgetMap* auxiliary,
                                const Factories& factories = {});
    // The same for the controls whose layer is exactly `layer`.
    [[nodiscard]] bool spawnLayer(ActorBase* parent, const std::string& layer, WidgetMap* names,
                                  WidgetMap* auxiliary, const Factories& factories = {});

    // The instance's own copy of the first dummy of that name; null when there is none. Valid while
    // the instance lives.
    [[nodiscard]] UILayout::UIDescription* getDummy(const std::string& name);

    [[nodiscard]] UILayoutResource* getLayout() const { return m_layout; }
    [[nodiscard]] const std::vector<UILayout::UIDescription>& getDummies() const { return m_dummies; }

private:
    [[nodiscard]] bool spawn(ActorBase* parent, const std::string* layer, WidgetMap* names,
                             WidgetMap* auxiliary, const Factories& factories);

    UILayoutResource* m_layout = nullptr;
    std::vector<UILayout::UIDescription> m_dummies;
};

}  // namespace engine
