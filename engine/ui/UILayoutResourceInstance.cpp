/*
 * Turns a layout's control descriptions into live widgets in the actor tree. The public calls meet
 * in one private spawn, which marks the layout as under way and walks its controls in file order
 * through a Spawner. For each control the Spawner resolves a parent by name, builds the widget
 * through a factory or a built-in builder, applies the properties common to all types and enters
 * the widget in the names map. That map is both result and working state: owners and scroll views
 * are looked up in it, so a control must come after those it refers to. Nested layouts run the
 * same path again with maps of their own, merged back under a prefix.
 */
#include "engine/ui/UILayoutResourceInstance.h"

#include <algorithm>
#include <iostream>

#include "engine/core/dbg/Print.h"
#include "engine/localization/lstring.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "engine/scene/RootWindow.h"
#include "engine/scene/Window.h"
#include "engine/ui/Button.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/ScrollbarHandle.h"
#include "engine/ui/StretchWindow.h"
#include "engine/ui/Text.h"
#include "engine/ui/UILayoutControlFactory.h"
#include "engine/ui/UILayoutResource.h"

KR_CLASS_IMPL(engine::UILayoutResourceInstance, engine::Resource, "engine::UILayoutResourceInstance")

namespace engine {

UILayoutControlFactory::~UILayoutControlFactory() = default;

namespace {

using UILayout::UIDescription;
using WidgetMap = UILayoutResourceInstance::WidgetMap;
using Factories = UILayoutResourceInstance::Factories;

// The layouts whose spawning is under way, innermost last: a layout that holds itself, directly or
// through others, would otherwise nest without end.
std::vector<const UILayoutResource*>& spawning() {
    // One chain serves every instance, because a nested layout is spawned through a different
    // instance than the one holding it.
    static std::vector<const UILayoutResource*> chain;
    return chain;
}

// Keeps a layout on the chain for exactly one scope, so every way out of a spawn takes it off
// again. Copying is deleted because a copy would pop an entry it never pushed.
class SpawningLayout {
public:
    explicit SpawningLayout(const UILayoutResource* layout) { spawning().push_back(layout); }
    SpawningLayout(const SpawningLayout&) = delete;
    SpawningLayout& operator=(const SpawningLayout&) = delete;
    ~SpawningLayout() { spawning().pop_back(); }
};

// A texture by its path without the extension, in every mounted database; the manager tries the
// extensions of every texture loader.
std::shared_ptr<TextureResource> lookUpTexture(const std::string& path) {
    // "ui/panel.png" becomes "ui/panel"; a path without a dot is used as it is.
    std::string stem = path;
    if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos) {
        stem.erase(dot);
    }
    // An empty path, or one such as ".png" with nothing before the dot, never reaches the resource
    // manager.
    if (stem.empty()) {
        return nullptr;
    }
    return Resources::instance().get<TextureResource>(URI("?", stem));
}

void applyTexture(ActorBase& widget, const std::string& path) {
    // When the lookup finds nothing, the widget keeps whatever texture it already has.
    if (std::shared_ptr<TextureResource> texture = lookUpTexture(path)) {
        widget.setTexture(0, std::move(texture));
    }
}

ActorBase* find(const WidgetMap& names, const std::string& name) {
    const auto found = names.find(name);
    return found != names.end() ? found->second : nullptr;
}

// The scroll view a scrollbar or content control names; the not-found line otherwise. A widget of
// that name that is no scroll view counts as none.
ScrollView* findScrollView(const WidgetMap& names, const std::string& view, const std::string& control) {
    // An unknown name makes find return null, so the cast is relied on to pass null through.
    ScrollView* const found = ScrollView::fast_cast(find(names, view));
    if (found == nullptr) {
        std::cout << "Error: Could not find " << view << " for " << control << std::endl;
    }
    return found;
}

// The owner is matched against control names, not labels. A named owner that is not in the map
// gives null rather than the given parent, and the builders then skip the control.
ActorBase* resolveParent(const UIDescription& d, ActorBase* given, const WidgetMap& names) {
    return d.owner.empty() ? given : find(names, d.owner);
}

// Writes the properties every control type shares. The order matters: the description's size and
// position go in first, background sizing then adjusts them, and hiding on start has the last
// word. `given` serves only for background sizing and may differ from the widget's real parent.
void applyCommon(ActorBase& widget, const UIDescription& d, ActorBase* given) {
    widget.setLabel(d.label.empty() ? d.name : d.label);
    widget.setLocation(d.position);
    if (d.rotation != widget.getRotation()) {
        widget.setRotation(d.rotation);
    }
    if (d.scale != widget.getScale()) {
        widget.setScale(d.scale);
    }
    widget.setHidden(d.hidden);
    widget.setHiddenRecursive(d.hidden_recursive);
    widget.setColor(d.color);
    widget.setForceColor(d.force_color);
    auto* const sprite = SpriteActor::fast_cast(&widget);
    // A text is a sprite too, but the description's size is not applied to it.
    if (sprite != nullptr && Text::fast_cast(&widget) == nullptr) {
        sprite->setSize(d.size);
    }
    if (auto* const window = Window::fast_cast(&widget)) {
        window->setAnchor(d.anchor);
        window->setReceiveInput(d.receives_input);
        window->setBlocksInputToChildren(d.blocks_input);
        window->setDraggable(d.is_draggable);
        window->setDragBehavior(d.drag_behavior);
    }
    // Sized against the parent of the spawn call; a parent without a size, or a widget without one,
    // has nothing to size by.
    const auto* const parentSprite = SpriteActor::fast_cast(given);
    if (d.background_type != UIDescription::BackgroundNone && parentSprite != nullptr && sprite != nullptr) {
        const Vector2<float> parent = parentSprite->getSize();
        // Size and location are read back from the widget, so an axis that the chosen mode leaves
        // alone keeps the value set above.
        Vector2<float> size = sprite->getSize();
        Vector3<float> at = widget.getLocation();
        // With a parent of 800 by 600, the top half becomes 800 by 300 at y 150 and the bottom
        // half 800 by 300 at y -150. Filling takes 800 by 600 at the origin. Every mode keeps z,
        // and so the depth from the description.
        switch (d.background_type) {
            case UIDescription::BackgroundFill:
                size = parent;
                at = {0.0F, 0.0F, at.z};
                break;
            case UIDescription::BackgroundWidth:
                size = {parent.x, size.y};
                at = {0.0F, at.y, at.z};
                break;
            case UIDescription::BackgroundHeight:
                size = {size.x, parent.y};
                at = {at.x, 0.0F, at.z};
                break;
            case UIDescription::BackgroundTopHalf:
                size = {parent.x, parent.y * 0.5F};
                at = {0.0F, parent.y * 0.25F, at.z};
                break;
            case UIDescription::BackgroundBottomHalf:
                size = {parent.x, parent.y * 0.5F};
                at = {0.0F, parent.y * -0.25F, at.z};
                break;
            // An unknown mode writes the same size and location back.
            default:
                break;
        }
        widget.setLocation(at);
        sprite->setSize(size);
    }
    // Overrides both hidden flags written earlier; when false, those flags stand as described.
    if (d.hide_on_start) {
        widget.setHidden(true);
        widget.setHiddenRecursive(true);
    }
}

// Makes a widget of class W under `parent` with the texture step and the common properties.
template <class W>
W* make(ActorBase* parent, const UIDescription& d, ActorBase* given, bool textureStep = true) {
    // Ownership passes to the spawn call, and the pointer kept here is only a reference to the
    // widget. The cast relies on getting back the same object that was handed over.
    W* const widget = static_cast<W*>(ActorBase::spawnWithDefaults(parent, std::make_unique<W>()));
    if (widget == nullptr) {
        return nullptr;
    }
    // Callers pass false for `textureStep` when the control's texture path is not to be used, as
    // for texts, scroll views and nested layouts.
    if (textureStep && d.apply_texture && !d.texture_path.empty()) {
        applyTexture(*widget, d.texture_path);
    }
    applyCommon(*widget, d, given);
    return widget;
}

// Does the work of one spawn call. It holds references to the caller's maps and factories, so it
// must not outlive that call, and each control sees the names entered by those before it.
class Spawner {
public:
    Spawner(ActorBase* given, WidgetMap& names, WidgetMap& auxiliary, const Factories& factories)
        : m_given(given), m_names(names), m_auxiliary(auxiliary), m_factories(factories) {}

    void spawn(const UIDescription& original) {
        // Works on a copy, so a factory or widget that changes the layout's description meanwhile
        // does not alter this control halfway. The sub-descriptions are still shared.
        const UIDescription d = original;
        if (d.is_dummy) {
            return;
        }
        // Factories come before the built-in builders, so one of type 3 replaces the button. The
        // first match decides: if it makes no widget, neither a later factory nor the built-in
        // builder is tried.
        for (const std::shared_ptr<UILayoutControlFactory>& factory : m_factories) {
            if (factory && factory->type() == d.type) {
                spawnByFactory(*factory, d);
                return;
            }
        }
        switch (d.type) {
            case UIDescription::WindowType:
            case UIDescription::PlainWindowType:
                simple<Window>(d);
                break;
            case UIDescription::ButtonType:
                simple<Button>(d);
                break;
            case UIDescription::ProgressBarType:
                progressBar(d);
                break;
            case UIDescription::TextType:
                text(d);
                break;
            case UIDescription::ScrollViewType:
                scrollView(d);
                break;
            case UIDescription::ScrollbarType:
                scrollbar(d);
                break;
            case UIDescription::LayoutControlType:
                layoutControl(d);
                break;
            case UIDescription::ScrollContentType:
                scrollContent(d);
                break;
            case UIDescription::StretchWindowType:
                stretchWindow(d);
                break;
            default:
                break;
        }
    }

private:
    // Resolved when the control's turn comes, so only names already entered count.
    ActorBase* parentOf(const UIDescription& d) const { return resolveParent(d, m_given, m_names); }

    // A repeated name points to the newest widget from here on, for owner lookups as well; the
    // earlier widget stays in the tree.
    void enter(const std::string& name, ActorBase* widget) { m_names[name] = widget; }

    void spawnByFactory(UILayoutControlFactory& factory, const UIDescription& d) {
        ActorBase* const parent = parentOf(d);
        if (parent == nullptr) {
            return;
        }
        ActorBase* const widget = factory.create(d, parent);
        if (widget == nullptr) {
            return;
        }
        // Common properties go between create and finish, so finish sees them in place and can
        // override them. Create gets the resolved parent, while these two steps get the parent of
        // the spawn call.
        applyCommon(*widget, d, m_given);
        factory.finish(widget, d, m_given);
        enter(d.name, widget);
    }

    template <class W>
    void simple(const UIDescription& d) {
        if (ActorBase* const parent = parentOf(d)) {
            if (W* const widget = make<W>(parent, d, m_given)) {
                enter(d.name, widget);
            }
        }
    }

    void progressBar(const UIDescription& d) {
        ActorBase* const parent = parentOf(d);
        // Without its sub-description the control is skipped before anything is built, so no
        // half-made widget is left in the tree. The other builders that need one do the same.
        if (parent == nullptr || !d.progress_bar) {
            return;
        }
        ProgressBar* const bar = make<ProgressBar>(parent, d, m_given);
        if (bar == nullptr) {
            return;
        }
        const UILayout::ProgressBarDescription& p = *d.progress_bar;
        // The bar's own texture was handled in make. The fill is a separate window with its own
        // texture and colour, and `apply_texture` does not govern it.
        if (Window* const fill = bar->getProgressWindow()) {
            applyTexture(*fill, p.texture_path);
            fill->setColor(p.color);
            fill->setForceColor(p.force_color);
        }
        bar->setProgress(p.progress);
        enter(d.name, bar);
    }

    void text(const UIDescription& d) {
        ActorBase* const parent = parentOf(d);
        if (parent == nullptr || !d.text) {
            return;
        }
        // For a text, `apply_texture` decides whether the string is set, so the texture step is
        // turned off here.
        Text* const widget = make<Text>(parent, d, m_given, false);
        if (widget == nullptr) {
            return;
        }
        const UILayout::TextDescription& t = *d.text;
        // Style, effects and options go in before the text. Layout needs both text and options, so
        // the first one already has the right style.
        widget->setStyle(t.style);
        widget->setFx(t.effects);
        widget->setOptions(t.options);
        if (d.apply_texture) {
            // A literal is taken as UTF-8; otherwise the key goes to the localized string.
            widget->setText(t.use_custom ? localization::lstring::fromUtf8(t.custom)
                                         : localization::lstring(t.text_key));
        }
        enter(d.name, widget);
    }

    void scrollView(const UIDescription& d) {
        ActorBase* const parent = parentOf(d);
        if (parent == nullptr || !d.scroll_view) {
            return;
        }
        ScrollView* const view = make<ScrollView>(parent, d, m_given, false);
        if (view == nullptr) {
            return;
        }
        const UILayout::ScrollViewDescription& s = *d.scroll_view;
        view->setBackgroundColor(s.background_color);
        // A later content control naming this view replaces this size with its own window's.
        view->setContentSize(s.content_size);
        view->setAllowsHorizontalMovement(s.allow_horizontal_movement);
        view->setAllowsVerticalMovement(s.allow_vertical_movement);
        enter(d.name, view);
    }

    void scrollbar(const UIDescription& d) {
        ActorBase* const parent = parentOf(d);
        if (parent == nullptr || !d.scroll_bar) {
            return;
        }
        const UILayout::ScrollBarDescription& s = *d.scroll_bar;
        // The view is looked up before the bar is made, so a wrong name leaves no stray bar
        // behind.
        ScrollView* const view = findScrollView(m_names, s.view_name, d.name);
        if (view == nullptr) {
            return;
        }
        Scrollbar* const bar = make<Scrollbar>(parent, d, m_given);
        if (bar == nullptr) {
            return;
        }
        ScrollbarHandle* const handle = bar->getHandle();
        if (handle == nullptr) {
            return;
        }
        applyTexture(*handle, s.handle_texture_path);
        handle->setSize(s.handle_size);
        bar->setHandleInset(s.inset);
        // Attaches the bar to the view along one axis; the bar's place in the actor tree still
        // comes from its own owner.
        if (s.vertical) {
            view->setVerticalScrollbar(bar);
        } else {
            view->setHorizontalScrollbar(bar);
        }
        enter(d.name, bar);
    }

    void layoutControl(const UIDescription& d) {
        ActorBase* const parent = parentOf(d);
        if (parent == nullptr || !d.layout_control) {
            return;
        }
        Window* const window = make<Window>(parent, d, m_given, false);
        if (window == nullptr) {
            return;
        }
        // Must follow make, which has just applied the description's own input setting.
        window->setReceiveInput(false);
        // The instance is needed only while spawning; the widgets it makes belong to the actor
        // tree.
        const std::shared_ptr<UILayoutResourceInstance> nested =
            Resources::instance().get<UILayoutResourceInstance>(URI("?", d.layout_control->archon_path));
        if (!nested) {
            return;
        }
        std::vector<const UILayoutResource*>& chain = spawning();
        // Comparing pointers works because a layout is loaded once per URI and shared by its
        // instances. If A holds B and B holds A, the chain is A, B when A turns up again, and it
        // is refused. Two copies of B side by side in A are fine, since the first has left the
        // chain by then.
        if (std::find(chain.begin(), chain.end(), nested->getLayout()) != chain.end()) {
            dbg::print(
                "UILayoutResourceInstance::spawn - WARNING - '%s' holds the layout '%s' it is part of; "
                "it stays empty",
                d.name.c_str(), d.layout_control->archon_path.c_str());
            return;
        }
        // Fresh maps keep the nested names apart, so an owner inside the nested layout can only be
        // one of its own controls. The new window is the given parent there, so nested backgrounds
        // size against it.
        WidgetMap names;
        WidgetMap auxiliary;
        (void)nested->spawnAll(window, &names, &auxiliary, m_factories);
        enter(d.name, window);
        // A nested "ok" inside the control "menu" is entered as "menu_ok", and one level deeper as
        // "menu_sub_ok". Later controls of this layout can name these as owners.
        const std::string prefix = d.name + "_";
        for (const auto& [name, widget] : auxiliary) {
            m_auxiliary[prefix + name] = widget;
        }
        for (const auto& [name, widget] : names) {
            m_names[prefix + name] = widget;
        }
    }

    void scrollContent(const UIDescription& d) {
        // The parent is only a condition here: the content window already exists inside its view
        // and is not moved.
        ActorBase* const parent = parentOf(d);
        if (parent == nullptr || !d.scroll_view) {
            return;
        }
        ScrollView* const view = findScrollView(m_names, d.scroll_view->content_view_name, d.name);
        if (view == nullptr) {
            return;
        }
        RootWindow* const content = view->getContentView();
        if (content == nullptr) {
            return;
        }
        applyCommon(*content, d, m_given);
        // Read after the common properties, so it includes any background sizing and the view
        // scrolls over the window's final size.
        view->setContentSize(content->getSize());
        enter(d.name, content);
    }

    void stretchWindow(const UIDescription& d) {
        ActorBase* const parent = parentOf(d);
        if (parent == nullptr || !d.stretch_window) {
            return;
        }
        // Spawned directly rather than through make, because the options have to be set between
        // the texture and the common properties.
        auto* const window = ActorBase::spawn(parent, std::make_unique<StretchWindow>(), ActorDescription{});
        if (window == nullptr) {
            return;
        }
        if (d.apply_texture && !d.texture_path.empty()) {
            applyTexture(*window, d.texture_path);
        }
        const UILayout::StretchWindowDescription& s = *d.stretch_window;
        StretchWindow::Options o;
        o.window_size = d.size;
        o.nominal_texture_size = s.nominal_texture_size;
        o.left_width = s.left_width;
        o.mid_width = s.mid_width;
        o.right_width = s.right_width;
        o.top_height = s.top_height;
        o.mid_height = s.mid_height;
        o.bottom_height = s.bottom_height;
        o.fill_center = s.fill_center;
        o.horizontal_only = s.horizontal_only;
        o.auto_tile_edges = s.auto_tile_edges;
        o.suppress_warnings = true;
        window->setOptions(o);
        // Runs after the options, so a size changed by background sizing is written last.
        applyCommon(*window, d, m_given);
        enter(d.name, window);
    }

    // Parent for controls without an owner, and the reference for background sizing.
    ActorBase* m_given;
    // The caller's map, so entries it already holds can serve as owners.
    WidgetMap& m_names;
    WidgetMap& m_auxiliary;
    const Factories& m_factories;
};

}  // namespace

UILayoutResourceInstance::UILayoutResourceInstance(ResourceLoader* loader,
                                                   const std::shared_ptr<UILayoutResource>& layout)
    : Resource(loader), m_layout(layout.get()) {
    if (m_layout == nullptr) {
        return;
    }
    for (const std::shared_ptr<UIDescription>& control : m_layout->getControls()) {
        if (control && control->is_dummy) {
            // Copied by value, but sub-descriptions stay shared: a new position set on a dummy
            // affects this instance alone, while an edit through its text pointer shows in the
            // layout and every other instance.
            m_dummies.push_back(*control);
        }
    }
}

UILayoutResourceInstance::~UILayoutResourceInstance() = default;

bool UILayoutResourceInstance::spawnAll(ActorBase* parent, WidgetMap* names, WidgetMap* auxiliary,
                                        const Factories& factories) {
    return spawn(parent, nullptr, names, auxiliary, factories);
}

bool UILayoutResourceInstance::spawnLayer(ActorBase* parent, const std::string& layer, WidgetMap* names,
                                          WidgetMap* auxiliary, const Factories& factories) {
    return spawn(parent, &layer, names, auxiliary, factories);
}

// A null layer means every control, while an empty string picks only controls whose layer is
// empty. An owner in another layer is found only if the caller passes the map an earlier call
// filled.
bool UILayoutResourceInstance::spawn(ActorBase* parent, const std::string* layer, WidgetMap* names,
                                     WidgetMap* auxiliary, const Factories& factories) {
    if (parent == nullptr || m_layout == nullptr || names == nullptr || auxiliary == nullptr) {
        return false;
    }
    // Must be in place before the loop, since nested layouts check the chain while it runs.
    const SpawningLayout spawningThis(m_layout);
    Spawner spawner(parent, *names, *auxiliary, factories);
    for (const std::shared_ptr<UIDescription>& control : m_layout->getControls()) {
        if (control && (layer == nullptr || control->layer == *layer)) {
            spawner.spawn(*control);
        }
    }
    return true;
}

UILayout::UIDescription* UILayoutResourceInstance::getDummy(const std::string& name) {
    // Dummies keep file order, so the first of several with the same name wins. The vector is
    // filled only in the constructor, which keeps the returned pointer valid.
    const auto found = std::find_if(m_dummies.begin(), m_dummies.end(),
                                    [&name](const UIDescription& d) { return d.name == name; });
    return found != m_dummies.end() ? &*found : nullptr;
}

}  // namespace engine
